// Services of the monitor, EDID, mode-list, HDMI, display-settings and
// device-combination code that the output records and the detection call.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

#include "device_combinations.h"
#include "display_settings.h"
#include "edid_synthesis.h"
#include "monitor_config.h"
#include "packed_pixel_history.h"

struct AdapterContext;

// Mode lists and LUT state of an output.
void ZtgmInitMonitorModesAndLuts(AdapterContext* adapter, uint32_t deviceBit);
void ZtgmInitDevicePreferredMode(AdapterContext* adapter, uint32_t deviceBit);
// One entry of an output's mode list as the preferred-mode choice reads it.
struct ZtgmModeSummary {
  uint32_t width;
  uint32_t height;
  uint32_t refresh;    // hundredths of a hertz
  uint32_t preferred;  // 1: the monitor's preferred mode
};
constexpr uint32_t kPreferredModeScan = 64;
// The output's mode list, at most `capacity` entries; FALSE when there is
// no list.
BOOLEAN ZtgmGetDeviceModeSummaries(AdapterContext* adapter, uint32_t deviceBit, ZtgmModeSummary* modes,
                                   uint32_t capacity, uint32_t* count);
// The digital output's refresh value.
void ZtgmUpdateDVIMonitorInfo(AdapterContext* adapter, uint32_t deviceBit);
// HDMI custom-mode slot of an HDMI sink.
void ZtgmInitHdmiUsedSlot(AdapterContext* adapter, uint32_t deviceBit);
// TV standards the TV (0x4) or HDTV (0x8) output supports.
ULONG ZtgmBiosQueryTvStandardSupport(AdapterContext* adapter, uint32_t deviceBit);

// Monitor configuration table and the packed-pixel monitor history.

// Display-settings records and device combinations.
uint32_t ZtgmDecidePrimaryDevice(AdapterContext* adapter, uint32_t set);
