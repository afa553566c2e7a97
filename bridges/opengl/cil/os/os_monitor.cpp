// Window and monitor queries of the OS layer.
#include "os_monitor.h"

#include <algorithm>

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

}  // namespace zticd
