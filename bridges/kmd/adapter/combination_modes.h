// Source modes for a combination of one or two devices: whether a mode is in
// a device's view list, whether a device is a scaled secondary, whether two
// modes can be shown together, and the pair of modes a combination starts
// with.
#pragma once

#include <ntddk/ntddk.h>

#include "display_bandwidth.h"
#include "mode_records.h"
#include "view_info.h"

struct AdapterContext;

ULONG ZtgmIsModeInDeviceViewList(AdapterContext* adapter, ViewInfo* views, uint32_t device, const ZtMode* mode,
                                 BOOLEAN ignoreRefresh, BOOLEAN ignoreScan);
uint32_t ZtgmIsSecondaryScaledDevice(AdapterContext* adapter, uint32_t device);
uint32_t ZtgmCheckCombinationModes(AdapterContext* adapter, ViewInfo* views, uint32_t deviceA, const ZtMode* modeA,
                                   uint32_t deviceB, const ZtMode* modeB, DisplayBandwidthRecord* record,
                                   uint32_t samm, uint32_t bivista);
NTSTATUS ZtgmChooseCombinationModes(AdapterContext* adapter, ViewInfo* views, uint32_t deviceA, uint32_t deviceB,
                                    uint32_t displayType, uint32_t check, DisplayBandwidthRecord* record, ZtMode* outA,
                                    ZtMode* outB);
