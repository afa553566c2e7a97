// Window and monitor queries of the OS layer.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

constexpr uint32_t kOsMaxMonitors = 8;

// The monitors the back end's window code knows: rectangle, kernel adapter
// index and video-present-source id of each; at most 8.
struct OsMonitorList {
  RECT rects[kOsMaxMonitors];
  uint8_t adapterIndex[kOsMaxMonitors];
  uint8_t sourceId[kOsMaxMonitors];
  uint32_t count;
};

// Area of the intersection of two rectangles; 0 when they do not overlap.
int64_t osRectOverlapArea(const RECT* a, const RECT* b);

// The window-to-monitor search (osFindWindowMonitor) and the monitor
// enumeration callback (osEnumMonitorProc) need the display-device and
// monitor enumeration of user32/gdi32 and come with them.

}  // namespace zticd
