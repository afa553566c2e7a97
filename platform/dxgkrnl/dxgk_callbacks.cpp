// The graphics kernel's callback interface handed to StartDevice. Callbacks
// that later areas own (handles, VidPN and monitor interfaces, capture,
// adapter exclusion) answer STATUS_NOT_IMPLEMENTED or nothing; handle data
// comes from the memory side.
#include "acpi_control.h"
#include "adapter_control.h"
#include "dxgk_state.h"

namespace ztplat {

namespace {

// The handle only proves that the caller belongs to a live adapter. The evaluation itself goes by
// deviceUid, and the status of acpiEvaluate is returned unchanged.
NTSTATUS evalAcpiMethod(HANDLE handle, ULONG deviceUid, PVOID input, ULONG inputSize, PVOID output,
                        ULONG outputSize) {
  if (!dxgkFromHandle(handle)) return STATUS_INVALID_HANDLE;
  return acpiEvaluate(deviceUid, input, inputSize, output, outputSize);
}

NTSTATUS getDeviceInformation(HANDLE handle, PDXGK_DEVICE_INFO info) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return STATUS_INVALID_HANDLE;
  if (!info) return STATUS_INVALID_PARAMETER;
  *info = DXGK_DEVICE_INFO{};
  // The context, registry path and resource list handed out here point into the adapter's own
  // storage. Nothing is copied, so they hold only while the adapter keeps those buffers in place.
  info->MiniportDeviceContext = a->miniportContext;
  info->PhysicalDeviceObject = a->pdo;
  info->DeviceRegistryPath.Buffer = reinterpret_cast<PWSTR>(a->registryPath.data());
  // UNICODE_STRING lengths count bytes, not characters, and Length leaves out the terminator that
  // MaximumLength makes room for. A path of 10 characters gives Length 20 and MaximumLength 22.
  info->DeviceRegistryPath.Length = static_cast<USHORT>(a->registryPath.size() * sizeof(WCHAR));
  info->DeviceRegistryPath.MaximumLength = static_cast<USHORT>(info->DeviceRegistryPath.Length + sizeof(WCHAR));
  info->TranslatedResourceList = reinterpret_cast<PCM_RESOURCE_LIST>(a->resourceList.data());
  info->SystemMemorySize.QuadPart = 0x80000000LL;  // 2 GB of system memory
  info->HighestPhysicalAddress.QuadPart = 0xFFFFFFFFLL;
  info->AgpApertureBase.QuadPart = 0;
  info->AgpApertureSize = 0;
  info->DockingState = DockStateUnsupported;
  return STATUS_SUCCESS;
}

// Only queues the indication. The driver is not called back from here: dxgkProcessChildIndications
// later takes the queued entries and reads the EDID again.
NTSTATUS indicateChildStatus(HANDLE handle, PDXGK_CHILD_STATUS status) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return STATUS_INVALID_HANDLE;
  if (!status || (status->Type != StatusConnection && status->Type != StatusRotation))
    return STATUS_INVALID_PARAMETER;
  // One hold of the lock covers both the check against childDevices and the append, so the child
  // list cannot be replaced between them.
  std::lock_guard g(a->logLock);
  // Once the children are known, an indication must name one of them.
  if (!a->childDevices.empty()) {
    // With an empty child list this check is skipped and any ChildUid is accepted. Such early
    // entries stay in the log, but dxgkLearnChildren moves childStatusHandled past them, because
    // it has just asked for each video output's state itself.
    bool known = false;
    for (const DxgkChildDevice& child : a->childDevices) known |= child.descriptor.ChildUid == status->ChildUid;
    if (!known) return STATUS_INVALID_PARAMETER;
  }
  a->childStatus.push_back(*status);
  return STATUS_SUCCESS;
}

NTSTATUS mapMemory(HANDLE handle, PHYSICAL_ADDRESS address, ULONG length, BOOLEAN inIoSpace, BOOLEAN toUserMode,
                   MEMORY_CACHING_TYPE cacheType, PVOID* virtualAddress) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return STATUS_INVALID_HANDLE;
  if (!virtualAddress || length == 0) return STATUS_INVALID_PARAMETER;
  *virtualAddress = nullptr;
  // The port number is returned as the pointer value and no entry is made in mappings. Port 0x3C0
  // with length 0x20 ends at 0x3E0, within the 0x10000 ports, and comes back as the address 0x3C0.
  // unmapMemory later recognises such a value by its size.
  if (inIoSpace) {
    // I/O space is reached through the port functions with the port number
    // as the address.
    if (address.QuadPart < 0 || address.QuadPart + length > 0x10000) return STATUS_INVALID_PARAMETER;
    *virtualAddress = reinterpret_cast<PVOID>(static_cast<uintptr_t>(address.QuadPart));
    return STATUS_SUCCESS;
  }
  // The legacy VGA memory (0xA0000-0xFFFFF: frame buffer and ROM window) is
  // granted to the primary adapter only.
  const uint64_t end = static_cast<uint64_t>(address.QuadPart) + length;
  // Both ranges are half open, so a mapping that merely touches the window passes. Address 0x9F000
  // with length 0x1000 ends at 0xA0000 and is allowed; one byte more overlaps the window and is
  // refused on a secondary adapter.
  if (!adapterBoard(a->hardware).primary && static_cast<uint64_t>(address.QuadPart) < 0x100000 && end > 0xA0000) {
    return STATUS_CONFLICTING_ADDRESSES;
  }
  // One process holds kernel and user mode here: a user-mode mapping is the
  // same mapping.
  (void)toUserMode;
  PVOID va = MmMapIoSpace(address, length, cacheType);
  if (!va) return STATUS_INSUFFICIENT_RESOURCES;
  std::lock_guard g(a->logLock);
  // The length is kept because MmUnmapIoSpace needs it and the driver passes only the address when
  // it unmaps.
  a->mappings[va] = length;
  *virtualAddress = va;
  return STATUS_SUCCESS;
}

NTSTATUS unmapMemory(HANDLE handle, PVOID virtualAddress) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return STATUS_INVALID_HANDLE;
  ULONG length = 0;
  {
    // The entry is taken out under the lock before the memory is unmapped. In the other order,
    // another thread could be given the same address and record it, and the erase would then drop
    // the new entry.
    std::lock_guard g(a->logLock);
    auto it = a->mappings.find(virtualAddress);
    if (it == a->mappings.end()) {
      // I/O-space "mappings" are port numbers and need no release.
      return reinterpret_cast<uintptr_t>(virtualAddress) < 0x10000 && virtualAddress ? STATUS_SUCCESS
                                                                                      : STATUS_INVALID_PARAMETER;
    }
    length = it->second;
    a->mappings.erase(it);
  }
  MmUnmapIoSpace(virtualAddress, length);
  return STATUS_SUCCESS;
}

BOOLEAN queueDpc(HANDLE handle) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return FALSE;
  // FALSE also means that the DPC was already queued. The pending run then serves both requests,
  // so a driver need not treat it as an error.
  return KeInsertQueueDpc(&a->dpc, nullptr, nullptr);
}

NTSTATUS queryServices(HANDLE handle, DXGK_SERVICES type, PINTERFACE iface) {
  if (!dxgkFromHandle(handle)) return STATUS_INVALID_HANDLE;
  if (!iface) return STATUS_INVALID_PARAMETER;
  // The adapters are PCI Express boards: no AGP bus, and no debug-report or
  // timeout-reporting services in this stand-in.
  (void)type;
  // The answer is the same for each service type, and iface is left unwritten.
  return STATUS_NOT_SUPPORTED;
}

NTSTATUS readDeviceSpace(HANDLE handle, ULONG type, PVOID buffer, ULONG offset, ULONG length, PULONG bytesRead) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return STATUS_INVALID_HANDLE;
  if (!buffer || !bytesRead) return STATUS_INVALID_PARAMETER;
  *bytesRead = 0;
  if (type == DXGK_WHICHSPACE_CONFIG) {
    // The offset is tested first so that 256 - offset cannot wrap below zero. Offset 0xF0 with
    // length 0x10 just fits, while length 0x11 is refused. For the ROM, the range is left to
    // adapterRomRead.
    if (offset >= 256 || length > 256 - offset) return STATUS_INVALID_PARAMETER;
    *bytesRead = adapterPciConfigRead(a->hardware, offset, buffer, length);
  } else if (type == DXGK_WHICHSPACE_ROM) {
    *bytesRead = adapterRomRead(a->hardware, offset, buffer, length);
  } else {
    return STATUS_INVALID_PARAMETER;
  }
  // A transfer of zero bytes counts as a failure, while a short one succeeds, so the caller has to
  // look at bytesRead.
  return *bytesRead ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS writeDeviceSpace(HANDLE handle, ULONG type, PVOID buffer, ULONG offset, ULONG length, PULONG written) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return STATUS_INVALID_HANDLE;
  if (!buffer || !written) return STATUS_INVALID_PARAMETER;
  *written = 0;
  if (type != DXGK_WHICHSPACE_CONFIG) return STATUS_INVALID_PARAMETER;  // the ROM is read-only
  // The same wrap-free range test as in readDeviceSpace, here guarding the 256 bytes of
  // configuration space against a write past the end.
  if (offset >= 256 || length > 256 - offset) return STATUS_INVALID_PARAMETER;
  *written = adapterPciConfigWrite(a->hardware, offset, buffer, length);
  return *written ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS synchronizeExecution(HANDLE handle, PKSYNCHRONIZE_ROUTINE routine, PVOID context, ULONG messageNumber,
                              PBOOLEAN returnValue) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return STATUS_INVALID_HANDLE;
  // Message number 0 is the only one accepted, as for an adapter with a single interrupt message.
  if (!routine || messageNumber != 0) return STATUS_INVALID_PARAMETER;
  // KeSynchronizeExecution runs the routine under the interrupt's spin lock, which keeps the
  // service routine out. While no interrupt object exists there is no service routine to exclude,
  // so a direct call is enough. The routine's own result goes to returnValue; the status only says
  // that it ran.
  BOOLEAN r = a->interrupt ? KeSynchronizeExecution(a->interrupt, routine, context) : routine(context);
  if (returnValue) *returnValue = r;
  return STATUS_SUCCESS;
}

NTSTATUS isDevicePresent(HANDLE, struct _PCI_DEVICE_PRESENCE_PARAMETERS*, PBOOLEAN) { return STATUS_NOT_IMPLEMENTED; }
PVOID getHandleData(const DXGKARGCB_GETHANDLEDATA* args) {
  // A request with any flag set gets null, the same answer as null arguments.
  return args && args->Flags == 0 ? dxgkHandleData(args->hObject, args->Type) : nullptr;
}
D3DKMT_HANDLE getHandleParent(D3DKMT_HANDLE) { return 0; }
D3DKMT_HANDLE enumHandleChildren(const struct _DXGKARGCB_ENUMHANDLECHILDREN*) { return 0; }

void notifyInterrupt(HANDLE handle, const DXGKARGCB_NOTIFY_INTERRUPT_DATA* data) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a || !data) return;
  std::lock_guard g(a->logLock);
  // The log keeps the newest entries only.
  if (a->interrupts.size() >= kDxgkInterruptLogEntries)
    a->interrupts.erase(a->interrupts.begin(), a->interrupts.begin() + kDxgkInterruptLogEntries / 2);
  a->interrupts.push_back(*data);
  // The signed difference keeps the fence moving forward across wraparound. From 0xFFFFFFFE to 1
  // the difference is 3, so the fence advances; from 0xFFFFFFFE to 0xFFFFFFF0 it is -14, so a
  // late, older completion is ignored.
  if (data->InterruptType == DXGK_INTERRUPT_DMA_COMPLETED &&
      static_cast<int32_t>(data->DmaCompleted.SubmissionFenceId - a->completedFence) > 0)
    a->completedFence = data->DmaCompleted.SubmissionFenceId;
}

void notifyDpc(HANDLE handle) {
  DxgkAdapter* a = dxgkFromHandle(handle);
  if (!a) return;
  std::lock_guard g(a->logLock);
  ++a->notifyDpcs;
}

NTSTATUS queryMonitorInterface(HANDLE handle, ULONG version, const struct _DXGK_MONITOR_INTERFACE** out) {
  return dxgkQueryMonitorInterface(handle, version, out);
}

NTSTATUS getCaptureAddress(struct _DXGKARGCB_GETCAPTUREADDRESS*) { return STATUS_NOT_IMPLEMENTED; }
void logEtwEvent(const GUID*, UCHAR, USHORT, PVOID) {}
NTSTATUS excludeAdapterAccess(HANDLE, ULONG, void (*)(PVOID, NTSTATUS), PVOID) { return STATUS_NOT_IMPLEMENTED; }

}  // namespace

DxgkAdapter* dxgkFromHandle(HANDLE handle) {
  // Callbacks may run on the pump thread while a PnP call holds the lock on
  // another; the adapter list changes only under that lock, and an adapter's
  // callbacks cannot run once RemoveDevice has returned.
  DxgkState& s = dxgkState();
  // The handle is the adapter's own address, as dxgkFillInterface stores it. It is only compared,
  // never dereferenced, so a stale or foreign value yields null.
  for (const auto& a : s.adapters)
    if (a.get() == handle) return a.get();
  return nullptr;
}

void dxgkFillInterface(DxgkAdapter* a, DXGKRNL_INTERFACE* i) {
  *i = DXGKRNL_INTERFACE{};
  i->Size = sizeof(DXGKRNL_INTERFACE);
  i->Version = DXGKDDI_INTERFACE_VERSION_WIN7;
  // This value comes back as the first argument of the callbacks that take an adapter handle, and
  // dxgkFromHandle matches it against the adapter list.
  i->DeviceHandle = a;
  i->DxgkCbEvalAcpiMethod = evalAcpiMethod;
  i->DxgkCbGetDeviceInformation = getDeviceInformation;
  i->DxgkCbIndicateChildStatus = indicateChildStatus;
  i->DxgkCbMapMemory = mapMemory;
  i->DxgkCbQueueDpc = queueDpc;
  i->DxgkCbQueryServices = queryServices;
  i->DxgkCbReadDeviceSpace = readDeviceSpace;
  i->DxgkCbSynchronizeExecution = synchronizeExecution;
  i->DxgkCbUnmapMemory = unmapMemory;
  i->DxgkCbWriteDeviceSpace = writeDeviceSpace;
  i->DxgkCbIsDevicePresent = isDevicePresent;
  i->DxgkCbGetHandleData = getHandleData;
  i->DxgkCbGetHandleParent = getHandleParent;
  i->DxgkCbEnumHandleChildren = enumHandleChildren;
  i->DxgkCbNotifyInterrupt = notifyInterrupt;
  i->DxgkCbNotifyDpc = notifyDpc;
  i->DxgkCbQueryVidPnInterface = dxgkQueryVidPnInterface;
  i->DxgkCbQueryMonitorInterface = queryMonitorInterface;
  i->DxgkCbGetCaptureAddress = getCaptureAddress;
  i->DxgkCbLogEtwEvent = logEtwEvent;
  i->DxgkCbExcludeAdapterAccess = excludeAdapterAccess;
}

}  // namespace ztplat
