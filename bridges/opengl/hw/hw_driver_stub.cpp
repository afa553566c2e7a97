// Stand-in for the back end's process start-up: only what the WGL layer's
// process and thread life needs until the back end lands. It creates the DLL
// heap and opens no adapters.
#include "hw/hw_driver.h"

#include <cstring>

#include "cil/os_memory.h"
#include "hw/hw_pixel_formats.h"
#include "hw/hw_present_stub.h"
#include "icd/pbuffer.h"
#include "hw/hw_profiles.h"
#include "win32/user32_control.h"

namespace zticd {

AdapterRecord* hwOpenAdapters[kMaxOpenAdapters] = {};
HANDLE hwHeapHandle = nullptr;
DWORD hwProcessId = 0;
BlockPool* hwBlockPool = nullptr;
int32_t hwInitializeDriverFailure = 0;
uint32_t hwDisableVertexCaching = 0;
uint32_t hwContextFlagAllowance = 1;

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
    hwOpenAdapters[i] = &standInAdapters[i];
  }
}

}  // namespace

void osQueryHdcAdapter(HDC hdc, int32_t* adapterIndex, int32_t* displaySource) {
  *adapterIndex = -1;
  *displaySource = -1;
  const std::string name = ztplat::gdiDcDisplayDevice(hdc);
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

// The kernel thunks come with the OS layer's thunk loader, which replaces this
// stand-in (and removes it from here) when it lands: nothing is loaded yet, so
// there is nothing to unload.
uint32_t osUnloadKernelThunks() { return 1; }

}  // namespace zticd
