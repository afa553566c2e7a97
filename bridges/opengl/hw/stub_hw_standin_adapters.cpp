// STAND-IN adapters for a process in which the graphics kernel has no
// adapter of ours at all (no kernel driver runs: the WGL layer's and the
// runtime's tests). Start-up opens them only when no accepted display device
// reached a kernel adapter; with a kernel driver they are never used. One
// record per adapter registry key among the display devices, its display
// sources in device order, with the stand-in pixel formats, pbuffer set-up
// and present operations. This file goes when those tests boot the kernel
// driver.
#include <cstring>
#include <string>

#include "hw/hw_caps.h"
#include "hw/hw_driver.h"
#include "hw/hw_pixel_formats.h"
#include "hw/hw_present_stub.h"
#include "icd/pbuffer.h"

namespace zticd {

uint32_t hwStandInAdaptersOpen = 0;

namespace {

AdapterRecord standInAdapters[kMaxOpenAdapters];

struct LargestShare {
  HMONITOR monitor = nullptr;
  int64_t area = 0;
};

BOOL CALLBACK pickLargestShare(HMONITOR monitor, HDC, LPRECT shown, LPARAM data) {
  auto* best = reinterpret_cast<LargestShare*>(data);
  const int64_t area = static_cast<int64_t>(shown->right - shown->left) * (shown->bottom - shown->top);
  if (!best->monitor || area > best->area) {
    best->monitor = monitor;
    best->area = area;
  }
  return TRUE;
}

// Name of the display device ("\\.\DISPLAYn") that shows a DC: for a
// window DC the monitor that shows most of its window, for any other DC the
// monitor that shows most of what the DC shows, the primary one when none
// does. Empty for a handle that is no DC.
std::string dcDisplayDevice(HDC hdc) {
  if (!hdc || GetObjectType(hdc) == 0) return std::string();
  HMONITOR monitor = nullptr;
  if (HWND window = WindowFromDC(hdc)) {
    monitor = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
  } else {
    LargestShare best;
    EnumDisplayMonitors(hdc, nullptr, pickLargestShare, reinterpret_cast<LPARAM>(&best));
    monitor = best.monitor;
  }
  if (!monitor) {
    const RECT origin = {0, 0, 1, 1};
    monitor = MonitorFromRect(&origin, MONITOR_DEFAULTTOPRIMARY);
  }
  MONITORINFOEXA info = {};
  info.cbSize = sizeof(info);
  if (!monitor || !GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&info))) return std::string();
  return info.szDevice;
}

}  // namespace

void hwStubOpenStandInAdapters() {
  for (AdapterRecord& a : standInAdapters) a = AdapterRecord{};
  char keys[kMaxOpenAdapters][128] = {};
  int32_t opened = 0;
  DISPLAY_DEVICEA device = {};
  device.cb = sizeof(device);
  for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i, device.cb = sizeof(device)) {
    int32_t index = 0;
    while (index < opened && strncmp(keys[index], device.DeviceKey, sizeof(keys[index])) != 0) ++index;
    if (index == opened) {
      if (opened == kMaxOpenAdapters || hwOpenAdapters[index]) continue;
      memcpy(keys[index], device.DeviceKey, sizeof(keys[index]));
      keys[index][sizeof(keys[index]) - 1] = 0;
      ++opened;
    }
    AdapterRecord& adapter = standInAdapters[index];
    int32_t source = 0;
    while (source < kMaxDisplaySources && adapter.sources[source].deviceName[0]) ++source;
    if (source == kMaxDisplaySources) continue;
    DisplaySourceRecord& record = adapter.sources[source];
    memcpy(record.deviceName, device.DeviceName, sizeof(record.deviceName));
    record.deviceName[sizeof(record.deviceName) - 1] = 0;
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    if (EnumDisplaySettingsA(record.deviceName, ENUM_CURRENT_SETTINGS, &mode)) {
      record.width = mode.dmPelsWidth;
      record.height = mode.dmPelsHeight;
      record.bitsPerPixel = mode.dmBitsPerPel;
      record.frequency = mode.dmDisplayFrequency;
      record.positionSet = (mode.dmFields & DM_POSITION) ? 1 : 0;
    }
  }
  for (int32_t i = 0; i < opened; ++i) {
    standInAdapters[i].videoMemorySize = 0x10000000;
    hwStubFillPixelFormatOps(&standInAdapters[i]);
    hwStubFillPbufferOps(&standInAdapters[i]);
    hwStubFillPresentOps(&standInAdapters[i]);
    standInAdapters[i].contextOps.getCapabilities = hwGetCapabilities;
    hwOpenAdapters[i] = &standInAdapters[i];
  }
  hwStandInAdaptersOpen = opened > 0 ? 1 : 0;
}

void hwStubCloseStandInAdapters() {
  for (int32_t i = 0; i < kMaxOpenAdapters; ++i)
    if (hwOpenAdapters[i] == &standInAdapters[i]) hwOpenAdapters[i] = nullptr;
  hwStandInAdaptersOpen = 0;
}

void hwStubQueryHdcAdapter(HDC hdc, int32_t* adapterIndex, int32_t* displaySource) {
  const std::string name = dcDisplayDevice(hdc);
  if (name.empty()) return;
  for (int32_t i = 0; i < kMaxOpenAdapters; ++i) {
    const AdapterRecord* adapter = hwOpenAdapters[i];
    if (!adapter || adapter != &standInAdapters[i]) continue;
    for (int32_t s = 0; s < kMaxDisplaySources; ++s) {
      if (name == adapter->sources[s].deviceName) {
        *adapterIndex = i;
        *displaySource = s;
        return;
      }
    }
  }
}

}  // namespace zticd
