// Stand-in of the display-device code: the least that the adapter code
// calls. Services record their call; the child DDIs refuse their request
// with STATUS_NOT_IMPLEMENTED. The display-device code replaces this file.
#include "adapter_lifecycle.h"

void ZtKHotPlugNotifyDpc(PKDPC, PVOID, PVOID, PVOID) {}
void ZtKHotPlugNotifyUtilityDpc(PKDPC, PVOID, PVOID, PVOID) {}
void ZtKHotPlugDpc(PKDPC, PVOID, PVOID, PVOID) {}
void ZtgmNonInterruptDevicePollingThread(PVOID) {}
void ZtgmStopDevicePollingThread(AdapterContext*) { ZtgmStubRecord("ZtgmStopDevicePollingThread"); }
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

// No device contexts exist until the display-device code lands.
void* ZtgmGetDeviceContextFromDeviceType(AdapterContext*, uint32_t) { return nullptr; }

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
