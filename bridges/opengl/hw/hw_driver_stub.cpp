// Stand-in for the back end's process start-up: only what the WGL layer's
// process and thread life needs until the back end lands. It creates the DLL
// heap and opens no adapters.
#include "hw/hw_driver.h"

#include <cstring>

#include "cil/os_memory.h"
#include "hw/hw_caps.h"
#include "hw/hw_pixel_formats.h"
#include "hw/hw_present_stub.h"
#include "icd/pbuffer.h"
#include "hw/hw_profiles.h"

namespace zticd {

AdapterRecord* hwOpenAdapters[kMaxOpenAdapters] = {};
HANDLE hwHeapHandle = nullptr;
DWORD hwProcessId = 0;
BlockPool* hwBlockPool = nullptr;
int32_t hwInitializeDriverFailure = 0;
uint32_t hwDisableVertexCaching = 0;
uint32_t hwContextFlagAllowance = 1;
uint8_t hwErrorReportSwitch = 0;
uint8_t hwShortExtensionSwitch = 0;

// STAND-IN adapters until the back end opens the real ones: one record per
// adapter registry key among the display devices, its display sources in
// device order, with the stand-in pixel formats, pbuffer set-up and present
// operations.
namespace {

AdapterRecord standInAdapters[kMaxOpenAdapters];

void openStandInAdapters() {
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
}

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
// monitor that shows most of what the DC shows (a display DC: its own
// display), the primary one when none does. Empty for a handle that is no
// DC. (The kernel adapter query replaces this when the thunk layer lands.)
std::string dcDisplayDevice(HDC hdc) {
  // Like the kernel query it stands for, it leaves the last error alone.
  struct KeepLastError {
    DWORD saved = GetLastError();
    ~KeepLastError() { SetLastError(saved); }
  } keep;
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

void osQueryHdcAdapter(HDC hdc, int32_t* adapterIndex, int32_t* displaySource) {
  *adapterIndex = -1;
  *displaySource = -1;
  const std::string name = dcDisplayDevice(hdc);
  if (name.empty()) return;
  for (int32_t i = 0; i < kMaxOpenAdapters; ++i) {
    const AdapterRecord* adapter = hwOpenAdapters[i];
    if (!adapter) continue;
    for (int32_t s = 0; s < kMaxDisplaySources; ++s) {
      if (name == adapter->sources[s].deviceName) {
        *adapterIndex = i;
        *displaySource = s;
        return;
      }
    }
  }
}

BOOL hwInitializeDriver(DWORD processId) {
  if (hwInitializeDriverFailure) return FALSE;
  OsHeapRequest request = {1, 0x40000, 0, &hwHeapHandle};
  if (osCreateHeap(&request) != kOsMemOk) return FALSE;
  hwProcessId = processId;
  hwLoadProfiles();
  openStandInAdapters();
  return TRUE;
}

BOOL hwCloseAllAdapters() {
  // The application profiles are released with the adapters at process detach.
  hwFreeProfiles();
  for (AdapterRecord*& adapter : hwOpenAdapters) adapter = nullptr;
  return TRUE;
}

}  // namespace zticd
