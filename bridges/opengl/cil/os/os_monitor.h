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

// A DC for the display device whose desktop rectangle overlaps the window of
// `hdc` most (the earlier device on equal overlap; the first device with a DC
// and a current mode even without overlap). The caller deletes the DC; null
// when no device qualifies.
HDC osFindWindowMonitor(HDC hdc);

// The EnumDisplayMonitors callback: appends the monitor to the OsMonitorList
// in `data` unless its rectangle is listed already, the list is full, or its
// display resolves to no kernel adapter and source. Always TRUE.
BOOL CALLBACK osEnumMonitorProc(HMONITOR monitor, HDC hdc, LPRECT rect, LPARAM data);

}  // namespace zticd
