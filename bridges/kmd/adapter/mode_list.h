// Mode lists: the conversion of the video-BIOS library's mode entries, the
// adapter's mode list, the filter, order and duplicate merge every list
// builder applies, the shared searches, mode validation per output, the
// EDID-section test and refresh lists, and the pixel clocks of modes.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>
#include <ztbios/ztbios.h>

#include "mode_records.h"

struct AdapterContext;
struct DeviceContext;

// ---------------------------------------------------------------- records and the adapter list
uint32_t ZtgmConvertCBiosModeListToZtModeList(AdapterContext* adapter, ZtMode* out, const CBiosModeEntry* entries,
                                              uint32_t count);
// ZtgmInitAdapterSupportedModeList (adapter_lifecycle.h) builds the adapter
// mode list; ZtgmFreeAdapterModeList frees it at removal.
void ZtgmFreeAdapterModeList(AdapterContext* adapter);
// maxSize: width << 16 | height, 0 for no limit.
uint32_t ZtgmFilterInvalidModeList(AdapterContext* adapter, ZtMode* modes, uint32_t count, uint32_t maxSize);
ULONG ZtgmSortModeList(AdapterContext* adapter, ZtMode* modes, uint32_t count);
uint32_t ZtgmMergeDuplicateModes(AdapterContext* adapter, ZtMode* modes, uint32_t count);
int ZtgmCompareModes(AdapterContext* adapter, const ZtMode* modes, uint32_t i, uint32_t j);
ULONG ZtgmSwapModes(AdapterContext* adapter, ZtMode* modes, uint32_t i, uint32_t j);
void ZtgmSwapModeSizeForRotation(ZtMode* mode);

ULONG ZtgmIsSizeInModeList(const ZtMode* modes, uint32_t count, uint32_t width, uint32_t height);
// The first record of the first run of that size; *runLength its length.
ZtMode* ZtgmFindModesOfSize(ZtMode* modes, uint32_t count, uint32_t width, uint32_t height, uint32_t* runLength);
ZtMode* ZtgmFindMatchingMode(ZtMode* modes, uint32_t count, const ZtMode* mode);
ULONG ZtgmIsModeInList(AdapterContext* adapter, const ZtMode* modes, uint32_t count, const ZtMode* mode,
                       BOOLEAN ignoreRefresh, BOOLEAN ignoreScan);
ULONG ZtgmCopyModes(AdapterContext* adapter, ZtMode* target, const ZtMode* source, uint32_t count);
void ZtgmSpanModeWidths(AdapterContext* adapter, ZtMode* modes, uint32_t count);

// ---------------------------------------------------------------- device mode lists
// ZtgmInitMonitorModesAndLuts and ZtgmInitDevicePreferredMode (display_neighbours.h)
// build an output's list and choose its preferred mode.
void ZtgmMakeMode(AdapterContext* adapter, ZtMode* record, uint32_t packedSize, uint32_t refresh, uint32_t device,
                  uint32_t aspect, uint32_t formats, uint32_t flags, uint32_t scan);
void ZtgmMakeSpecificTimingMode(AdapterContext* adapter, ZtMode* record, const SpecificTiming* timing, uint32_t device);
// Replaces the output's library list; 1 when the library answered.
ULONG ZtgmBiosUpdateDeviceModeList(AdapterContext* adapter, uint32_t device);
ULONG ZtgmSyncDeviceModeTableWithFakedEdid(AdapterContext* adapter, uint32_t device);
NTSTATUS ZtgmGetDeviceModeList(AdapterContext* adapter, uint32_t device, ZtMode** modes, uint32_t* count);
NTSTATUS ZtgmCopyDevicePreferredMode(AdapterContext* adapter, uint32_t device, ZtMode* out);
NTSTATUS ZtgmGetDeviceLargestMode(AdapterContext* adapter, uint32_t device, ZtMode* out);
NTSTATUS ZtgmFindLargestModeWithin(AdapterContext* adapter, uint32_t device, uint32_t maxWidth, uint32_t maxHeight,
                                   ZtMode* out, uint32_t* index);
// options bit 0: any refresh; bit 1: no shared scan bit needed.
ULONG ZtgmFindDeviceMode(AdapterContext* adapter, uint32_t device, const ZtMode* mode, uint32_t* scanBits,
                         uint32_t options, uint32_t* index);
uint32_t ZtgmFindModeRefreshRate(AdapterContext* adapter, uint32_t device, uint32_t width, uint32_t height,
                                 uint32_t hertz, uint32_t scanFlags);
ULONG ZtgmIsSizeInSupplementaryList(AdapterContext* adapter, uint32_t device, uint32_t width, uint32_t height);
NTSTATUS ZtgmCopyDeviceEdid(AdapterContext* adapter, uint32_t device, void* buffer, uint32_t length);
// The list belongs to the output (replacing its previous one).
NTSTATUS ZtgmBuildVirtualModes(AdapterContext* adapter, uint32_t device, const ZtMode* existing, uint32_t existingCount,
                               ZtMode** out, uint32_t* outCount);
void ZtgmFreeDeviceModeLists(AdapterContext* adapter);
// ZtgmReadFakedEdid (adapter_lifecycle.h) reads an output's faked EDID.

// ---------------------------------------------------------------- validation and EDID timing sections
constexpr uint32_t kValidateIgnoreRefresh = 0x1;
ULONG ZtgmValidateMode(AdapterContext* adapter, const ZtMode* mode, uint32_t device, uint32_t options,
                       uint32_t* scanBits);
ULONG ZtgmValidateModeByScaling(AdapterContext* adapter, DeviceContext* context, const ZtMode* mode,
                                uint32_t options, uint32_t* scanBits);
ULONG bModeInSpecifiedEDIDSection(AdapterContext* adapter, uint32_t device, const ZtMode* mode, uint32_t sections,
                                  BOOLEAN ignoreRefresh);
// Refresh rates in hertz the 128-byte EDID base block lists for one size
// (width << 16 | height), ascending.
NTSTATUS ZtgmGetEdidRefreshListSize(AdapterContext* adapter, const uint8_t* edid, uint32_t packedSize,
                                    uint32_t* bytes);
NTSTATUS ZtgmGetEdidRefreshList(AdapterContext* adapter, const uint8_t* edid, uint32_t packedSize, uint32_t* values,
                                uint32_t bytes);
NTSTATUS ZtgmGetModesOfResolution(AdapterContext* adapter, uint32_t device, const uint8_t* edid, const ZtMode* modes,
                                  uint32_t modeCount, uint32_t packedSize, uint32_t* values, uint32_t* valueCount);
// A mode query (39 dwords, of which 26 to 30 are bits per pixel, width,
// height, scan flag 2 or 0 and refresh x 100) from the utility's 22-dword
// timing record.
constexpr uint32_t kModeQueryWords = 39, kTimingRecordWords = 22;
void ZtgmTimingToModeQuery(AdapterContext* adapter, const DeviceContext* context, const uint32_t* timing,
                           uint32_t* query);

// ---------------------------------------------------------------- pixel clocks (units of 10 kHz)
uint32_t ZtgmLookupModePixelClock(AdapterContext* adapter, uint32_t device, const ZtMode* mode);
uint32_t ZtgmModePixelRate(AdapterContext* adapter, uint32_t device, const ZtMode* mode);
struct ZtgmMemoryEfficiency {
  uint32_t perDepth[3];  // 1, 2 and 4 bytes per pixel
};
BOOLEAN ZtgmGetMemoryEfficiency(const void* request, ZtgmMemoryEfficiency* result);
// memoryClock x busBits / 8 x transfersPerClock x 100.
uint32_t ZtgmTotalDisplayBandwidth(uint32_t memoryClock, uint32_t busBits, uint32_t transfersPerClock);
