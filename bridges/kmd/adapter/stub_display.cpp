// Stand-in of the display-device code: the least that the adapter code
// calls. Services record their call; the child DDIs refuse their request
// with STATUS_NOT_IMPLEMENTED. Device contexts exist for the outputs that
// the video BIOS reports as supported, so that the boot-device choice works
// on the board's real outputs. The display-device code replaces this file.
#include "adapter_lifecycle.h"

namespace {

// Priority of the outputs when one device is picked from a set: the
// internal panels, then the library's device order.
const uint32_t kDevicePriority[kDeviceTypeCount] = {0x2,    0x100,  0x1,    0x20,   0x10,   0x200,
                                                    0x400,  0x800,  0x1000, 0x2000, 0x4000, 0x8000,
                                                    0x10000, 0x40,  0x4,    0x8};

// Index of a single DeviceType bit in the adapter's context table, or -1.
int contextIndex(uint32_t deviceType) {
  for (int i = 0; i < static_cast<int>(kDeviceTypeCount); ++i) {
    if (kDevicePriority[i] == deviceType) return i;
  }
  return -1;
}

}  // namespace

void ZtKHotPlugNotifyDpc(PKDPC, PVOID, PVOID, PVOID) {}
void ZtKHotPlugNotifyUtilityDpc(PKDPC, PVOID, PVOID, PVOID) {}
void ZtKHotPlugDpc(PKDPC, PVOID, PVOID, PVOID) {}
// The polling routine ends at once: the stand-in polls nothing. (It runs on
// its own thread, so it leaves the call log alone.)
void ZtgmNonInterruptDevicePollingThread(PVOID) {}
// Waits for the polling thread to end and drops the start's reference.
void ZtgmStopDevicePollingThread(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmStopDevicePollingThread");
  if (adapter && adapter->pollingThread) {
    KeWaitForSingleObject(adapter->pollingThread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(adapter->pollingThread);
    adapter->pollingThread = nullptr;
  }
  if (adapter) adapter->pollingThreadRunning = 0;
}
void ZtgmFreeHdmiModule(AdapterContext*) { ZtgmStubRecord("ZtgmFreeHdmiModule"); }
void ZtgmSaveSimulDeviceTable(AdapterContext*, ULONG) { ZtgmStubRecord("ZtgmSaveSimulDeviceTable"); }
void ZtgmLoadSimulDeviceTable(AdapterContext*) { ZtgmStubRecord("ZtgmLoadSimulDeviceTable"); }
void ZtgmReadDisplayOptions(AdapterContext*) { ZtgmStubRecord("ZtgmReadDisplayOptions"); }
void ZtgmEnableHdAudioController(AdapterContext*) { ZtgmStubRecord("ZtgmEnableHdAudioController"); }
void ZtgmInitHdmiModule(AdapterContext*) { ZtgmStubRecord("ZtgmInitHdmiModule"); }
void ZtgmInitHdmiPortOps(AdapterContext*) { ZtgmStubRecord("ZtgmInitHdmiPortOps"); }
void ZtgmBiosHpdEnableDisable(AdapterContext*) { ZtgmStubRecord("ZtgmBiosHpdEnableDisable"); }
void ZtgmInitAcpiChildIdTable(AdapterContext*) { ZtgmStubRecord("ZtgmInitAcpiChildIdTable"); }
void ZtgmIncSuspendCount(AdapterContext*) { ZtgmStubRecord("ZtgmIncSuspendCount"); }
void ZtgmInitDeviceInterfaceGuid(AdapterContext*) { ZtgmStubRecord("ZtgmInitDeviceInterfaceGuid"); }
void ZtgmInitSurroundingViewCount(AdapterContext*) { ZtgmStubRecord("ZtgmInitSurroundingViewCount"); }

// ---------------------------------------------------------------- device contexts
DeviceContext* ZtgmGetDeviceContextFromDeviceType(AdapterContext* adapter, uint32_t deviceType) {
  const int index = contextIndex(deviceType);
  if (!adapter || index < 0 || !(adapter->supportedDeviceMask & deviceType)) return nullptr;
  DeviceContext*& context = adapter->deviceContexts[index];
  if (!context) {
    context = static_cast<DeviceContext*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(DeviceContext), ZTGM_POOL_TAG));
    if (!context) return nullptr;
    context->deviceType = deviceType;
    context->hotPlugPort = 0xFFFFFFFFu;
    context->hotPlugMode = 1;
    context->pollingState = 1;
  }
  return context;
}

void ZtgmFreeDeviceContexts(AdapterContext* adapter) {
  for (DeviceContext*& context : adapter->deviceContexts) {
    ZtgmFreePool(context);
    context = nullptr;
  }
}

void ZtgmInitDeviceContext(AdapterContext*, DeviceContext* context, uint32_t) {
  ZtgmStubRecord("ZtgmInitDeviceContext");
  if (context) context->initialised = 1;
}

void ZtgmInitDeviceMonitorInfo(AdapterContext* adapter, uint32_t devices) {
  ZtgmStubRecord("ZtgmInitDeviceMonitorInfo");
  for (uint32_t bit : kDevicePriority) {
    if (!(devices & bit)) continue;
    if (DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, bit)) context->monitorInfoRead = 1;
  }
}

void ZtgmReadCrtRefreshRates(AdapterContext* adapter, DeviceContext* context, uint32_t device) {
  ZtgmStubRecord("ZtgmReadCrtRefreshRates");
  if (!context) return;
  ULONG refresh = 0;
  PCWSTR name = device == 0x40 ? ZT_WSTR("Crt2Refresh") : ZT_WSTR("CrtRefresh");
  if (ZtgmRegQueryDword(adapter, name, &refresh) == 0) context->refresh = refresh;
}

void ZtgmApplyDockingPrefix(AdapterContext*, PWSTR, ULONG) {
  // Until the ACPI status is known the machine counts as undocked: the name
  // stays as it is.
  ZtgmStubRecord("ZtgmApplyDockingPrefix");
}

// ---------------------------------------------------------------- device choice
uint32_t ZtgmPickDeviceByPriority(AdapterContext*, uint32_t devices, uint32_t) {
  for (uint32_t bit : kDevicePriority) {
    if (devices & bit) return bit;
  }
  return 0;
}

uint32_t ZtgmGetDefaultPrimaryDevice(AdapterContext* adapter, uint32_t connected) {
  if (uint32_t device = ZtgmPickDeviceByPriority(adapter, connected, 0)) return device;
  // Nothing connected: the panel when there is one, else the CRT, else the
  // first supported output.
  const uint32_t supported = adapter->supportedDeviceMask;
  if (uint32_t panel = ZtgmPickDeviceByPriority(adapter, supported & (0x2u | 0x100u), 0)) return panel;
  if (supported & 0x1) return 0x1;
  return ZtgmPickDeviceByPriority(adapter, supported, 0);
}

uint32_t ZtgmGetDefaultDeviceIfNone(AdapterContext* adapter, uint32_t devices) {
  if (uint32_t device = ZtgmPickDeviceByPriority(adapter, devices, 0)) return device;
  return adapter->defaultPrimaryDevice;
}

void ZtgmSetPrimaryDevices(AdapterContext* adapter, uint32_t device) {
  ZtgmStubRecord("ZtgmSetPrimaryDevices");
  adapter->primaryDevices = device;
}

ULONG ZtgmReadDeviceHistory(AdapterContext*, uint32_t, uint32_t*) {
  ZtgmStubRecord("ZtgmReadDeviceHistory");
  return static_cast<ULONG>(ZtgmStubResult("ZtgmReadDeviceHistory", 1));
}

void ZtgmReadBootPreference(AdapterContext*) { ZtgmStubRecord("ZtgmReadBootPreference"); }
void ZtgmInitDisplayDevices(AdapterContext*, uint32_t) { ZtgmStubRecord("ZtgmInitDisplayDevices"); }
void ZtgmInitDevicesAtBoot(AdapterContext*, uint32_t) { ZtgmStubRecord("ZtgmInitDevicesAtBoot"); }

// ---------------------------------------------------------------- faked EDIDs
ULONG ZtgmReadFakedEdid(AdapterContext*, uint32_t, UCHAR*, ULONG) {
  ZtgmStubRecord("ZtgmReadFakedEdid");
  return static_cast<ULONG>(ZtgmStubResult("ZtgmReadFakedEdid", 1));
}

void ZtgmSetEdid_OLM(AdapterContext*, const UCHAR*, ULONG, uint32_t, uint32_t, uint32_t, uint32_t) {
  ZtgmStubRecord("ZtgmSetEdid_OLM");
}

void ZtgmReadHdAudioDriverInstalled(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmReadHdAudioDriverInstalled");
  ULONG installed = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("HDAudioDriverInstalled"), &installed) == 0)
    adapter->hdAudioDriverInstalled = installed;
}

// ---------------------------------------------------------------- monitor files
ULONG ZtgmParseMonitorConfigurationFile(AdapterContext*, const char*, ULONG) {
  ZtgmStubRecord("ZtgmParseMonitorConfigurationFile");
  return static_cast<ULONG>(ZtgmStubResult("ZtgmParseMonitorConfigurationFile", 1));
}

ULONG ZtgmParsePackedPixelMonitorConfigurationFile(AdapterContext*, const char*, ULONG) {
  ZtgmStubRecord("ZtgmParsePackedPixelMonitorConfigurationFile");
  return static_cast<ULONG>(ZtgmStubResult("ZtgmParsePackedPixelMonitorConfigurationFile", 1));
}

NTSTATUS ZtgQueryChildRelations(const PVOID, struct _DXGK_CHILD_DESCRIPTOR*, ULONG) {
  ZTG_PRINT(2, "ZtgQueryChildRelations() entered.\n");
  return STATUS_NOT_IMPLEMENTED;
}

NTSTATUS ZtgQueryChildStatus(const PVOID, PDXGK_CHILD_STATUS, BOOLEAN) {
  ZTG_PRINT(2, "ZtgQueryChildStatus() entered.\n");
  return STATUS_NOT_IMPLEMENTED;
}

NTSTATUS ZtgQueryDeviceDescriptor(const PVOID, ULONG, struct _DXGK_DEVICE_DESCRIPTOR*) {
  ZTG_PRINT(2, "ZtgQueryDeviceDescriptor() entered.\n");
  return STATUS_NOT_IMPLEMENTED;
}
