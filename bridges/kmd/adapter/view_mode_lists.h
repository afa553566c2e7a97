// View mode lists: the modes a video present source may take on the
// devices it drives, built and cached per view, chosen per device, and
// enumerated as video-port mode records.
#pragma once

#include <ntddk/ntddk.h>

#include "mode_records.h"
#include "view_info.h"

// Declares the functions that build the mode lists held in ViewInfo and those that read them.
// Generation or a rebuild has to come before any lookup, since the selecting and finding functions
// just read what is stored. The functions that take a views pointer work on any pair of views,
// while those without one use the adapter's own. Functions returning uint32_t mostly give 1 or a
// count on success and 0 on failure.
struct AdapterContext;
struct DeviceContext;

uint32_t ZtgmGenerateViewModeList(AdapterContext* adapter, ViewInfo* views, uint32_t samm, uint32_t clone,
                                  uint32_t view, uint32_t devices, uint32_t igaDevices);
// The block handed back in modes belongs to the caller, who must free it or store it in a view.
uint32_t ZtgmBuildViewModeList(AdapterContext* adapter, uint32_t view, const uint32_t parameters[4], uint32_t* count,
                               ZtMode** modes);
uint32_t ZtgmPrepareParametersForGenerateModeList(AdapterContext* adapter, uint32_t devices, uint32_t igaDevices,
                                                  uint32_t samm, uint32_t clone, uint32_t* primary,
                                                  uint32_t* secondary);
void ZtgmRebuildViewModeLists(AdapterContext* adapter, ViewInfo* views, uint32_t firstView);
void ZtgmRebuildViewModeList(AdapterContext* adapter, uint32_t firstView);
void ZtgmInvalidateViewModeList(AdapterContext* adapter, uint32_t view);
void ZtgmFreeModeLists(ViewInfo* views, uint32_t count);
// The list is lent, not copied: the pointer holds until the chosen view is regenerated or freed.
NTSTATUS ZtgmSelectModeList(AdapterContext* adapter, ViewInfo* views, uint32_t device, ZtMode** modes, uint32_t* count);
NTSTATUS ZtgmGetAdapterViewModeList(AdapterContext* adapter, uint32_t device, ZtMode** modes, uint32_t* count);
uint32_t ZtgmFindViewMode(AdapterContext* adapter, ViewInfo* views, uint32_t width, uint32_t height, uint32_t refresh,
                          uint32_t device, ZtMode* out);
uint32_t ZtgmFindAdapterViewMode(AdapterContext* adapter, uint32_t width, uint32_t height, uint32_t refresh,
                                 uint32_t device, ZtMode* out);
uint32_t ZtgmDecidePrimaryDevice(AdapterContext* adapter, uint32_t set);
uint32_t ZtgmAddCustomModesToViewList(AdapterContext* adapter, DeviceContext* context, ZtMode* out);
uint32_t ZtgmTrimViewModesToChipLimit(AdapterContext* adapter, ZtMode* modes, uint32_t count, uint32_t device);
// The input modes are copied, so the caller keeps its own array.
uint32_t ZtgmMergeModesIntoDeviceList(AdapterContext* adapter, DeviceContext* context, const ZtMode* modes,
                                      uint32_t count);
uint32_t ZtgmCountViewModeVariants(AdapterContext* adapter, uint32_t view);
// Unlike its neighbours this returns a status code, where 0 means success.
uint32_t ZtgmFillVideoModeInformation(AdapterContext* adapter, uint32_t view, void* output, uint32_t outputLength);
uint32_t ZtgmCompareViewResolution(AdapterContext* adapter, uint32_t view, uint32_t packedSize);
void ZtgmFillIdentityGammaRamps(AdapterContext* adapter, uint32_t* ramp1, uint32_t* ramp2);
NTSTATUS ZtgmStoreGammaLut(AdapterContext* adapter, uint32_t* iga1Table, uint32_t* iga2Table, const uint32_t* source,
                           uint32_t iga1, uint32_t save, PCWSTR iga1Name, PCWSTR iga2Name);
