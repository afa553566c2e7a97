// Adapter lifecycle: AddDevice, StartDevice, StopDevice and RemoveDevice in
// the order the graphics kernel drives them, with the adapter's interrupt
// and DPC wired to the driver's InterruptRoutine and DpcRoutine.
#include <algorithm>
#include <cstdio>

#include "adapter_control.h"
#include "dxgk_state.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"

namespace ztplat {

namespace {

// Both prefixes end in a backslash, so a key name is appended directly. This one is UTF-16, like
// the registry path built from it, while the class prefix stays narrow for dxgkClassKeyOf.
const char16_t* const kVideoKeyPrefix = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\";
const char* const kClassKeyPrefix = "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class\\";
const char* const kDisplayClass = "{4d36e968-e325-11ce-bfc1-08002be10318}";

// Runs with the adapter as its context. It passes message number 0 and hands back the driver's
// answer; without a routine in the table it returns FALSE, which tells the kernel that the
// interrupt was not this device's.
BOOLEAN interruptThunk(PKINTERRUPT, PVOID context) {
  auto* a = static_cast<DxgkAdapter*>(context);
  const DRIVER_INITIALIZATION_DATA& t = dxgkState().table;
  return t.DxgkDdiInterruptRoutine ? t.DxgkDdiInterruptRoutine(a->miniportContext, 0) : FALSE;
}

void dpcThunk(PKDPC, PVOID context, PVOID, PVOID) {
  auto* a = static_cast<DxgkAdapter*>(context);
  const DRIVER_INITIALIZATION_DATA& t = dxgkState().table;
  if (t.DxgkDdiDpcRoutine) t.DxgkDdiDpcRoutine(a->miniportContext);
}

// Compares addresses only and never reads through a, so a pointer to an adapter that has been
// removed can be tested here. Null gives false. The callers hold pnpLock, which keeps the list
// still during the search.
bool live(DxgkState& s, const DxgkAdapter* a) {
  return a && std::any_of(s.adapters.begin(), s.adapters.end(), [&](const auto& p) { return p.get() == a; });
}

// The adapter's driver key name: the display class and an instance number
// from its PCI location (32 devices a bus), as "{class}\\0033".
std::string driverKeyNameFor(ZtAdapter* hw) {
  const AdapterBoard& b = adapterBoard(hw);
  char text[64];
  // Bus 1, device 1 gives 1 * 32 + 1 = 33, printed as 0033. The modulo keeps the number at four
  // digits, and the whole name takes 43 characters, which fits the buffer.
  std::snprintf(text, sizeof(text), "%s\\%04u", kDisplayClass, (uint32_t{b.bus} * 32u + b.device) % 10000u);
  return text;
}

// The adapter's key under the video key: a GUID derived from its PCI location.
std::u16string registryPathFor(ZtAdapter* hw, GUID* guid) {
  const AdapterBoard& b = adapterBoard(hw);
  *guid = GUID{0x5A740000u | (uint32_t{b.bus} << 8) | b.device, 0x1D0B, 0x4A7E, {0x80, 0x0D, 0, 0, 0, 0, b.bus, b.device}};
  char text[128];
  // Bus 1, device 0 gives Data1 0x5A740100 and the text
  // {5A740100-1D0B-4A7E-800D-000000000100}\0000. Bus and device fill separate bytes, so two
  // locations never share a GUID.
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\\0000", guid->Data1,
                guid->Data2, guid->Data3, guid->Data4[0], guid->Data4[1], guid->Data4[2], guid->Data4[3],
                guid->Data4[4], guid->Data4[5], guid->Data4[6], guid->Data4[7]);
  std::u16string path = kVideoKeyPrefix;
  for (const char* c = text; *c; ++c) path.push_back(static_cast<char16_t>(*c));
  return path;
}

// The interrupt goes first: once it is disconnected, the interrupt routine can no longer queue the
// DPC that is then taken off the queue. Clearing the pointer lets a removal after a stop call this
// again without disconnecting twice.
void disconnect(DxgkAdapter* a) {
  if (a->interrupt) {
    IoDisconnectInterrupt(a->interrupt);
    a->interrupt = nullptr;
  }
  KeRemoveQueueDpc(&a->dpc);
}

}  // namespace

NTSTATUS dxgkAddAdapter(ZtAdapter* hardware, DxgkAdapter** out) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  // Cleared before the other checks, so a caller that passes a valid out reads null after any
  // failure.
  if (out) *out = nullptr;
  if (!out) return STATUS_INVALID_PARAMETER;
  if (!s.registered) return STATUS_INVALID_DEVICE_STATE;
  if (!hardware) hardware = adapterDefault();
  if (!hardware) return STATUS_NO_SUCH_DEVICE;
  // One adapter per piece of hardware: a second add of the same one is refused until
  // dxgkRemoveAdapter takes the first out of the list.
  for (const auto& a : s.adapters)
    if (a->hardware == hardware) return STATUS_OBJECT_NAME_COLLISION;

  auto a = std::make_unique<DxgkAdapter>();
  a->hardware = hardware;
  const AdapterBoard& b = adapterBoard(hardware);
  // The device number goes in the high word of the PCI address; the low word, the function number,
  // is 0.
  a->pdo = ntosCreatePhysicalDevice(b.bus, static_cast<uint32_t>(b.device) << 16);
  if (!a->pdo) return STATUS_INSUFFICIENT_RESOURCES;
  // The first call only asks for the size and the second fills the list. The storage is counted in
  // units of 8 bytes, rounded up, so 20 bytes take 3 units.
  uint32_t bytes = adapterBuildResourceList(hardware, nullptr, 0);
  a->resourceList.assign((bytes + 7) / 8, 0);
  adapterBuildResourceList(hardware, reinterpret_cast<CM_RESOURCE_LIST*>(a->resourceList.data()), bytes);
  a->registryPath = registryPathFor(hardware, &a->guid);
  regCreateKey(dxgkRegistryPath(a.get()));  // the driver keeps its settings there
  KeInitializeDpc(&a->dpc, dpcThunk, a.get());

  // The key name is set before AddDevice is called, so the driver can already look up its key from
  // the device object inside that call.
  ntosSetDeviceDriverKeyName(a->pdo, driverKeyNameFor(hardware));
  s.pnpLog.push_back("AddDevice");
  NTSTATUS st = s.table.DxgkDdiAddDevice(a->pdo, &a->miniportContext);
  // The adapter is not in the list yet, so its unique_ptr frees it on return; only the device
  // object has to be deleted by hand.
  if (st < 0) {
    ntosDeleteDevice(a->pdo);
    return st;
  }
  // A driver that links adapters is asked for its adapter's place in a
  // linked set right after AddDevice; its answer is what the kernel knows
  // of the set. A failed query leaves the adapter on its own.
  if (s.table.DxgkDdiLinkDevice) {
    s.pnpLog.push_back("LinkDevice");
    LINKED_DEVICE linked{};
    if (s.table.DxgkDdiLinkDevice(a->pdo, a->miniportContext, &linked) >= 0) a->linked = linked;
  }
  // The video-BIOS library senses the monitors on this chip's connectors.
  biosWireChip(hardware);
  *out = a.get();
  // The list becomes the owner. The raw pointer in out stays valid because moving the unique_ptr
  // does not move the adapter, and it ends when dxgkRemoveAdapter erases the entry.
  s.adapters.push_back(std::move(a));
  return st;
}

NTSTATUS dxgkStartAdapter(DxgkAdapter* a) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!live(s, a)) return STATUS_INVALID_PARAMETER;
  // An adapter whose start failed is in neither state, so it can't be started again; it can still
  // be removed.
  if (a->state != DxgkPnpState::Added && a->state != DxgkPnpState::Stopped) return STATUS_INVALID_DEVICE_STATE;

  const AdapterBoard& b = adapterBoard(a->hardware);
  // Connected before StartDevice, because the driver may enable and receive interrupts while it
  // starts. From here on interruptThunk can run, even before StartDevice has returned. The line is
  // level triggered and may be shared.
  NTSTATUS st = IoConnectInterrupt(&a->interrupt, interruptThunk, a, nullptr, b.interruptVector, b.interruptIrql,
                                   b.interruptIrql, LevelSensitive, TRUE, 1, FALSE);
  if (st < 0) return st;

  DXGK_START_INFO info{};
  info.RequiredDmaQueueEntry = 0;
  info.AdapterGuid = a->guid;
  // The low word of Data1 holds bus and device, so the LUID differs for each location: bus 1,
  // device 0 gives 0x1000 + 0x0100 = 0x1100.
  info.AdapterLuid = LUID{static_cast<ULONG>(0x1000 + (a->guid.Data1 & 0xFFFF)), 0};
  dxgkFillInterface(a, &a->iface);
  a->sources = 0;
  a->children = 0;
  s.pnpLog.push_back("StartDevice");
  st = s.table.DxgkDdiStartDevice(a->miniportContext, &info, &a->iface, &a->sources, &a->children);
  if (st < 0) {
    // Undoes the connection made above, so no interrupt reaches a driver that did not start.
    disconnect(a);
    a->state = DxgkPnpState::StartFailed;
    return st;
  }
  a->state = DxgkPnpState::Started;
  dxgkLearnSegments(a);
  dxgkLearnChildren(a);
  dxgkRunBesidePrograms();
  return st;
}

NTSTATUS dxgkStopAdapter(DxgkAdapter* a) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!live(s, a)) return STATUS_INVALID_PARAMETER;
  if (a->state != DxgkPnpState::Started) return STATUS_INVALID_DEVICE_STATE;
  // The adapter's objects are released while the driver is still started, ahead of StopDevice.
  dxgkReleaseAdapterObjects(a);
  s.pnpLog.push_back("StopDevice");
  NTSTATUS st = s.table.DxgkDdiStopDevice(a->miniportContext);
  // Runs whatever StopDevice answered: the adapter ends up Stopped and without an interrupt, and
  // the driver's status only goes back to the caller.
  disconnect(a);
  a->state = DxgkPnpState::Stopped;
  return st;
}

NTSTATUS dxgkRemoveAdapter(DxgkAdapter* a) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!live(s, a)) return STATUS_INVALID_PARAMETER;
  // dxgkStopAdapter takes pnpLock again on the same thread, so that lock has to be recursive.
  if (a->state == DxgkPnpState::Started) dxgkStopAdapter(a);
  dxgkReleaseAdapterObjects(a);
  s.pnpLog.push_back("RemoveDevice");
  NTSTATUS st = s.table.DxgkDdiRemoveDevice(a->miniportContext);
  disconnect(a);
  // Mappings the driver left behind are released with the adapter.
  for (auto& [address, length] : a->mappings) MmUnmapIoSpace(address, length);
  a->mappings.clear();
  ntosDeleteDevice(a->pdo);
  dxgkForgetMonitors(a);
  biosUnwireChip(a->hardware);
  // Has to come last, since erasing the entry destroys the adapter and every step above still
  // reads it. The caller's pointer is dead afterwards.
  s.adapters.erase(std::find_if(s.adapters.begin(), s.adapters.end(), [&](const auto& p) { return p.get() == a; }));
  return st;
}

// This and the plain getters after it neither lock nor check the pointer, so the adapter must
// still be in the list. The interface pointer and the linked-device reference point into the
// adapter and end with it.
DxgkPnpState dxgkAdapterState(const DxgkAdapter* a) { return a->state; }
PVOID dxgkMiniportContext(const DxgkAdapter* a) { return a->miniportContext; }
ZtAdapter* dxgkAdapterHardware(const DxgkAdapter* a) { return a->hardware; }
const DXGKRNL_INTERFACE* dxgkAdapterInterface(const DxgkAdapter* a) { return &a->iface; }
ULONG dxgkSourceCount(const DxgkAdapter* a) { return a->sources; }
ULONG dxgkChildCount(const DxgkAdapter* a) { return a->children; }

const LINKED_DEVICE& dxgkLinkedDevice(const DxgkAdapter* a) { return a->linked; }

std::string dxgkClassKeyOf(ZtAdapter* hardware) { return kClassKeyPrefix + driverKeyNameFor(hardware); }

// Needs only the hardware, so the key can be named before an adapter has been added for it.
std::string dxgkVideoKeyOf(ZtAdapter* hardware) {
  GUID guid;
  std::u16string path = registryPathFor(hardware, &guid);
  path.resize(path.rfind(u'\\'));  // the instance "\0000" goes
  std::string narrow;
  for (char16_t c : path) narrow.push_back(static_cast<char>(c));
  return narrow;
}

// registryPathFor builds the path from ASCII text alone, so cutting each character to one byte
// loses nothing.
std::string dxgkRegistryPath(const DxgkAdapter* a) {
  std::string narrow;
  for (char16_t c : a->registryPath) narrow.push_back(static_cast<char>(c));
  return narrow;
}

// Returns a copy taken under logLock, so the caller can walk it while new entries arrive. The cast
// is there because locking changes the mutex of a const adapter.
std::vector<DXGK_CHILD_STATUS> dxgkChildStatusLog(const DxgkAdapter* a) {
  auto* m = const_cast<DxgkAdapter*>(a);
  std::lock_guard g(m->logLock);
  return a->childStatus;
}

std::vector<DXGKARGCB_NOTIFY_INTERRUPT_DATA> dxgkInterruptLog(const DxgkAdapter* a) {
  auto* m = const_cast<DxgkAdapter*>(a);
  std::lock_guard g(m->logLock);
  return a->interrupts;
}

uint32_t dxgkNotifyDpcCount(const DxgkAdapter* a) { return a->notifyDpcs; }

uint32_t dxgkLiveMappings(const DxgkAdapter* a) {
  auto* m = const_cast<DxgkAdapter*>(a);
  std::lock_guard g(m->logLock);
  return static_cast<uint32_t>(a->mappings.size());
}

NTSTATUS dxgkNotifyAcpiEvent(DxgkAdapter* a, DXGK_EVENT_TYPE type, ULONG event, PVOID argument, PULONG acpiFlags) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  // On this and the next two refusals acpiFlags keeps the caller's value; it is zeroed only just
  // before the driver is called.
  if (!live(s, a) || !acpiFlags) return STATUS_INVALID_PARAMETER;
  if (a->state != DxgkPnpState::Started) return STATUS_INVALID_DEVICE_STATE;
  if (!s.table.DxgkDdiNotifyAcpiEvent) return STATUS_NOT_SUPPORTED;
  *acpiFlags = 0;
  return s.table.DxgkDdiNotifyAcpiEvent(a->miniportContext, type, event, argument, acpiFlags);
}

}  // namespace ztplat
