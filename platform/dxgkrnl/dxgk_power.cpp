// Power requests of the graphics-kernel stand-in: SetPowerState for a
// started adapter or one of its children, and the power-setting
// notification the power manager sends to the registered callbacks.
#include <algorithm>

#include "dxgk_state.h"
#include "ntos_control.h"

namespace ztplat {

namespace {

bool started(DxgkState& s, const DxgkAdapter* a) {
  for (const auto& p : s.adapters) {
    if (p.get() == a) return a->state == DxgkPnpState::Started;
  }
  return false;
}

}  // namespace

NTSTATUS dxgkSetPowerState(DxgkAdapter* a, ULONG deviceUid, DEVICE_POWER_STATE state, POWER_ACTION action) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!started(s, a)) return STATUS_INVALID_DEVICE_STATE;
  if (state < PowerDeviceD0 || state > PowerDeviceD3) return STATUS_INVALID_PARAMETER;
  if (!s.table.DxgkDdiSetPowerState) return STATUS_NOT_SUPPORTED;
  {
    std::lock_guard log(a->logLock);
    a->powerLog.push_back(DxgkPowerRequest{deviceUid, state, action});
  }
  // The graphics kernel calls the DDI at passive level.
  return s.table.DxgkDdiSetPowerState(a->miniportContext, deviceUid, state, action);
}

std::vector<DxgkPowerRequest> dxgkPowerLog(const DxgkAdapter* a) {
  std::lock_guard log(const_cast<DxgkAdapter*>(a)->logLock);
  return a->powerLog;
}

void dxgkNotifyPowerSetting(const GUID& setting, const void* value, uint32_t length) {
  ntosNotifyPowerSetting(setting, value, length);
}

}  // namespace ztplat
