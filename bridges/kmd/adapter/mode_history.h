// The modes last used per combination of display devices and monitors,
// kept under the adapter's key in "ModeHistory" so that the same
// arrangement comes back when the same monitors are connected again.
#pragma once

#include <ntddk/ntddk.h>

#include "mode_records.h"
#include "view_info.h"

struct AdapterContext;

constexpr uint32_t kHistoryEdidBytes = 256;
constexpr uint32_t kHistoryValueBytes = 512;
constexpr uint32_t kHistoryMatchBytes = 250;

NTSTATUS ZtgmUpdateDeviceCombinationModeInfo(AdapterContext* adapter, uint32_t devices, const ZtMode* primaryMode,
                                             const ZtMode* secondaryMode);
NTSTATUS ZtgmGetDeviceCombinationMode(AdapterContext* adapter, uint32_t primary, uint32_t secondary,
                                      uint32_t primaryFlag, uint32_t displayType, ZtMode* out);
NTSTATUS ZtgmGetDeviceCombinationDisplayType(AdapterContext* adapter, uint32_t devices, uint32_t skipSamm,
                                             uint32_t* displayType, uint32_t* primary);
// The primary device the last-used record of a set names; 0 without one, and
// on an adapter of a linked set.
uint32_t ZtgmGetCombinationPrimaryDevice(AdapterContext* adapter, uint32_t set);
// The mode to show on device A of a combination with B (A the primary when
// `aIsPrimary`): the stored one while it still fits the devices' view lists,
// else one chosen anew. STATUS_INVALID_PARAMETER when `valid` is 0.
NTSTATUS ZtgmGetLastCombinationMode(AdapterContext* adapter, ViewInfo* views, uint32_t valid, ZtMode* out,
                                    uint32_t deviceA, uint32_t deviceB, uint32_t aIsPrimary, uint32_t displayType);
