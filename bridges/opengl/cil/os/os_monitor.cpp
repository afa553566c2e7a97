// Window and monitor queries of the OS layer.
#include "os_monitor.h"

#include <algorithm>
#include <cstring>

#include "os_kernel.h"

namespace zticd {

int64_t osRectOverlapArea(const RECT* a, const RECT* b) {
  const int64_t maxLeft = std::max(a->left, b->left);
  const int64_t minRight = std::min(a->right, b->right);
  const int64_t maxTop = std::max(a->top, b->top);
  const int64_t minBottom = std::min(a->bottom, b->bottom);
  if (maxLeft < minRight && maxTop < minBottom) return (maxLeft - minRight) * (maxTop - minBottom);
  return 0;
}

HDC osFindWindowMonitor(HDC hdc) {
  RECT window = {0, 0, 0, 0};
  GetWindowRect(WindowFromDC(hdc), &window);

  HDC best = nullptr;
  int64_t bestScore = -1;
  DISPLAY_DEVICEA device;
  for (DWORD index = 0;; ++index) {
    device = {};
    device.cb = sizeof(device);
    if (!EnumDisplayDevicesA(nullptr, index, &device, 0)) break;
    HDC deviceDc = CreateDCA(nullptr, device.DeviceName, nullptr, nullptr);
    if (!deviceDc) continue;
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) {
      DeleteDC(deviceDc);
      continue;
    }
    const RECT area = {mode.dmPosition.x, mode.dmPosition.y, mode.dmPosition.x + static_cast<LONG>(mode.dmPelsWidth),
                       mode.dmPosition.y + static_cast<LONG>(mode.dmPelsHeight)};
    const int64_t score = osRectOverlapArea(&window, &area);
    if (score > bestScore) {
      if (best) DeleteDC(best);
      best = deviceDc;
      bestScore = score;
    } else {
      DeleteDC(deviceDc);
    }
  }
  return best;
}

BOOL CALLBACK osEnumMonitorProc(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* list = reinterpret_cast<OsMonitorList*>(data);
  MONITORINFOEXA info = {};
  info.cbSize = sizeof info;
  if (!list || !GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&info))) return TRUE;
  const RECT& r = info.rcMonitor;
  for (uint32_t i = 0; i < list->count && i < kOsMaxMonitors; ++i)
    if (std::memcmp(&list->rects[i], &r, sizeof r) == 0) return TRUE;
  HDC dc = CreateDCA(nullptr, info.szDevice, nullptr, nullptr);
  if (!dc) return TRUE;
  KernelAdapterQuery query = {dc, -1, -1};
  osQueryHdcAdapter(&query);
  DeleteDC(dc);
  if (query.adapterIndex == -1 || query.sourceId == -1 || list->count >= kOsMaxMonitors) return TRUE;
  list->rects[list->count] = r;
  list->adapterIndex[list->count] = static_cast<uint8_t>(query.adapterIndex);
  list->sourceId[list->count] = static_cast<uint8_t>(query.sourceId);
  ++list->count;
  return TRUE;
}

}  // namespace zticd
