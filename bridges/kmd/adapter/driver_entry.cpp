// DriverEntry: records the driver object and the service registry path,
// fills the driver-initialisation table and registers it, or offers it to
// the multi-adapter bridge first when the bridge switch is on.
#include "driver_entry.h"

#include <cstring>

#include "adapter_lifecycle.h"

namespace {

PDRIVER_OBJECT g_driverObject;
UNICODE_STRING g_registryPath;

// The bridge request's completion event and status block outlive DriverEntry:
// a bridge that completes after the bounded wait writes into them, and they
// stay valid while the driver image is loaded.
KEVENT g_bridgeEvent;
IO_STATUS_BLOCK g_bridgeIoStatus;

// Copies the service path into a paged block of its length plus 2 bytes.
void copyRegistryPath(PUNICODE_STRING registryPath) {
  if (!registryPath || !registryPath->Buffer) return;
  USHORT bytes = static_cast<USHORT>(registryPath->Length + sizeof(WCHAR));
  PWSTR buffer = static_cast<PWSTR>(ZtgmAllocPool(ZTGM_POOL_PAGED, bytes, ZTGM_POOL_TAG));
  if (!buffer) return;
  std::memcpy(buffer, registryPath->Buffer, registryPath->Length);
  buffer[registryPath->Length / sizeof(WCHAR)] = 0;
  g_registryPath.Buffer = buffer;
  g_registryPath.Length = registryPath->Length;
  g_registryPath.MaximumLength = bytes;
}

// The bridge must be a video-class device of another driver: the request
// carries the whole DDI table, so it is not handed to whatever device object
// happens to carry the name.
bool isExpectedBridge(PDEVICE_OBJECT device) {
  return device && device->DeviceType == FILE_DEVICE_VIDEO && device->DriverObject &&
         device->DriverObject != g_driverObject;
}

// What became of the hand-over.
enum class BridgeOutcome {
  kAccepted,         // the bridge registered the table: its status is the result
  kRequestNotBuilt,  // the request could not be built: the driver is not registered
  kFallBack,         // absent, not the expected device, refused or no answer: DxgkInitialize
};

// Waits for the pending request; false when the bound passes first.
bool waitForBridge() {
  LARGE_INTEGER limit;
  limit.QuadPart = kMammBridgeWait100ns;
  return KeWaitForSingleObject(&g_bridgeEvent, Executive, KernelMode, FALSE, &limit) != STATUS_TIMEOUT;
}

// Offers the table to the bridge. A bridge that has not answered within the
// bound has its request cancelled, so that it does not register the table
// after the driver registered itself; its answer to the cancellation
// decides, and an answer that comes later still is ignored (the event and
// the status block it writes outlive DriverEntry).
BridgeOutcome handTableToBridge(DRIVER_INITIALIZATION_DATA* table, NTSTATUS* accepted) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, ZT_WSTR(ZT_MAMM_BRIDGE_DEVICE));
  PFILE_OBJECT file = nullptr;
  PDEVICE_OBJECT device = nullptr;
  if (IoGetDeviceObjectPointer(&name, FILE_READ_DATA, &file, &device) < 0) return BridgeOutcome::kFallBack;
  ObDereferenceObject(file);
  if (!isExpectedBridge(device)) {
    ZTG_PRINT(0, "DriverEntry: the bridge device is not the expected device, not handed over\n");
    return BridgeOutcome::kFallBack;
  }
  KeInitializeEvent(&g_bridgeEvent, NotificationEvent, FALSE);
  std::memset(&g_bridgeIoStatus, 0, sizeof(g_bridgeIoStatus));
  PIRP irp = IoBuildDeviceIoControlRequest(kMammBridgeIoctl, device, table, sizeof(*table), nullptr, 0, TRUE,
                                           &g_bridgeEvent, &g_bridgeIoStatus);
  if (!irp) return BridgeOutcome::kRequestNotBuilt;
  NTSTATUS status = IoCallDriver(device, irp);
  if (status == STATUS_PENDING) {
    // The request still belongs to the bridge: past the bound it is touched
    // only through the cancellation, which the bridge answers by completing
    // it.
    const bool answered = waitForBridge() || (IoCancelIrp(irp) && waitForBridge());
    if (!answered) {
      ZTG_PRINT(0, "DriverEntry: the bridge did not answer, registering directly\n");
      return BridgeOutcome::kFallBack;
    }
    status = g_bridgeIoStatus.Status;
  }
  if (status < 0) return BridgeOutcome::kFallBack;
  *accepted = status;
  return BridgeOutcome::kAccepted;
}

}  // namespace

PDRIVER_OBJECT ZtgmDriverObject(void) { return g_driverObject; }
const UNICODE_STRING* ZtgmDriverRegistryPath(void) { return &g_registryPath; }

void ZtgmReleaseDriverRegistryPath(void) {
  ZtgmFreePool(g_registryPath.Buffer);
  std::memset(&g_registryPath, 0, sizeof(g_registryPath));
}

BOOLEAN ZtgmIsMammEnabled(void) {
  char16_t pathText[] = u"" ZT_MAMM_KEY_PATH;
  PWSTR path = reinterpret_cast<PWSTR>(pathText);
  if (ZtgmCheckRegistryKey(RTL_REGISTRY_ABSOLUTE, path) < 0) return FALSE;
  ULONG value = 0;
  ULONG defaultValue = 0;
  char16_t valueName[] = u"bMAMM";
  RTL_QUERY_REGISTRY_TABLE query[2];
  std::memset(query, 0, sizeof(query));
  query[0].Flags = RTL_QUERY_REGISTRY_DIRECT | RTL_QUERY_REGISTRY_TYPECHECK;
  query[0].Name = reinterpret_cast<PWSTR>(valueName);
  query[0].EntryContext = &value;
  query[0].DefaultType = (REG_DWORD << RTL_QUERY_REGISTRY_TYPECHECK_SHIFT) | REG_DWORD;
  query[0].DefaultData = &defaultValue;
  query[0].DefaultLength = sizeof(defaultValue);
  if (RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, path, query, nullptr, nullptr) < 0) return FALSE;
  return value == kMammEnabledValue ? TRUE : FALSE;
}

NTSTATUS ZtgDriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  g_driverObject = DriverObject;
  if (!g_registryPath.Buffer) copyRegistryPath(RegistryPath);
  ZTG_PRINT(2, "DriverEntry() entered.\n");

  DRIVER_INITIALIZATION_DATA table;
  ZtgmFillDdiTable(&table);

  if (ZtgmIsMammEnabled()) {
    NTSTATUS accepted = STATUS_SUCCESS;
    switch (handTableToBridge(&table, &accepted)) {
      case BridgeOutcome::kAccepted:
        return accepted;
      case BridgeOutcome::kRequestNotBuilt:
        return STATUS_INSUFFICIENT_RESOURCES;
      case BridgeOutcome::kFallBack:
        break;
    }
  }
  return DxgkInitialize(DriverObject, RegistryPath, &table);
}
