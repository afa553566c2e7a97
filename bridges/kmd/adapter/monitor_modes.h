// DxgkDdiRecommendMonitorModes: the modes the driver adds to the monitor
// source mode set the graphics kernel built for a target, and the
// operating system's additional timings taken into the device's mode list.
#pragma once

#include <dxgk/dxgk_monitor.h>

#include "mode_records.h"

struct AdapterContext;

constexpr uint32_t kHugeMonitorMode = 3000;

NTSTATUS ZtgRecommendMonitorModes(const HANDLE hAdapter, const DXGKARG_RECOMMENDMONITORMODES* args);
NTSTATUS ZtgmAddMonitorSourceMode(AdapterContext* adapter, D3DKMDT_HMONITORSOURCEMODESET set,
                                  const DXGK_MONITORSOURCEMODESET_INTERFACE* si, uint32_t device, const ZtMode* mode,
                                  D3DKMDT_MODE_PREFERENCE preference);
void ZtgmSetEdidFromMonitorDescriptors(AdapterContext* adapter, const DXGKARG_RECOMMENDMONITORMODES* args);
NTSTATUS ZtgmAddTvMonitorModes(AdapterContext* adapter, const DXGKARG_RECOMMENDMONITORMODES* args);
NTSTATUS ZtgmAddEdidMonitorModes(AdapterContext* adapter, const DXGKARG_RECOMMENDMONITORMODES* args);
void ZtgmGetAdditionalTargetModeList(AdapterContext* adapter, uint32_t device);
