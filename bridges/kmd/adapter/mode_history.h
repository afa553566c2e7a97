// The modes last used per combination of display devices and monitors,
// kept under the adapter's key in "ModeHistory" so that the same
// arrangement comes back when the same monitors are connected again.
#pragma once

#include <ntddk/ntddk.h>

#include "mode_records.h"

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
