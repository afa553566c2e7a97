// A minimal I/O manager and the notification services: named and physical
// device objects, device-control requests, named notification events, the
// callback objects, power-setting callbacks and process notifications.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "ntos_internal.h"

namespace ztplat {

namespace {

constexpr ULONG kIrpTag = 0x20707249;  // 'Irp '

// The driver and file objects live inside the record, so a device brings its own dispatch table
// and all the pointers handed out share one lifetime. The driver-visible DEVICE_OBJECT is a
// member, and recordOf steps back from it to the record.
struct DeviceRecord {
  NtosObjectHeader header;
  DEVICE_OBJECT device;
  DRIVER_OBJECT driver;
  FILE_OBJECT file;
  std::string name;
  uint32_t busNumber = 0;
  uint32_t address = 0;
  bool physical = false;
  std::u16string driverKeyName;  // the device's key under the device classes' key
};

struct NamedEvent {
  NtosObjectHeader header;
  KEVENT event;
};

struct CallbackRegistration {
  PCALLBACK_FUNCTION function;
  PVOID context;
};

// PCALLBACK_OBJECT values are pointers to this struct in disguise. Registrations are allocated one
// by one so that their addresses, which serve as handles, survive growth of the vector.
struct _CallbackObjectBody {
  std::string name;
  std::vector<CallbackRegistration*> registrations;
};

struct PowerSetting {
  GUID guid;
  PPOWER_SETTING_CALLBACK callback;
  PVOID context;
};

// A single lock covers every table. Routines that drivers registered are called from copies taken
// under it, with the lock already released, so that they may register or unregister themselves.
// Where the handle table's lock is also needed, this one is taken first.
struct IoState {
  std::mutex lock;
  std::map<std::string, DeviceRecord*> named;  // lower-case names
  std::vector<DeviceRecord*> devices;
  std::map<std::string, NamedEvent*> events;
  std::map<std::string, _CallbackObjectBody*> callbacks;
  std::vector<PowerSetting*> powerSettings;
  std::vector<PCREATE_PROCESS_NOTIFY_ROUTINE> processRoutines;
};

IoState& io() {
  static IoState* s = new IoState;
  return *s;
}

// Folds ASCII letters only; bytes of multi-byte UTF-8 characters pass unchanged. Names are folded
// before they are stored as map keys or looked up, which makes the lookups case-insensitive.
std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Used as destroy for devices and named events, whose storage does not depend on the reference
// count: a device is freed by ntosDeleteDevice, and an event stays with its name.
void keepAlive(NtosObjectHeader*) {}

// Pure address arithmetic that reads nothing. Callers can therefore look the result up in the
// device list first and dereference it only if it is found.
DeviceRecord* recordOf(PDEVICE_OBJECT device) {
  return reinterpret_cast<DeviceRecord*>(reinterpret_cast<char*>(device) - offsetof(DeviceRecord, device));
}

// Wires the three embedded objects to each other after zeroing them. The zeroed MajorFunction
// table matters: a device given no dispatch routine has its requests failed by IofCallDriver. The
// record is not in any list until the caller adds it.
DeviceRecord* newDevice() {
  DeviceRecord* record = new DeviceRecord;
  std::memset(&record->device, 0, sizeof record->device);
  std::memset(&record->driver, 0, sizeof record->driver);
  std::memset(&record->file, 0, sizeof record->file);
  record->header.kind = NtosObjectKind::kDevice;
  record->header.references = 1;
  record->header.destroy = keepAlive;
  record->header.body = &record->device;
  record->device.Type = 3;
  record->device.Size = sizeof(DEVICE_OBJECT);
  record->device.DriverObject = &record->driver;
  record->driver.Type = 4;
  record->driver.DeviceObject = &record->device;
  record->file.Type = 5;
  record->file.DeviceObject = &record->device;
  return record;
}

// Creates the object on demand, so it does not matter whether a driver opens it or a notification
// is sent first. It takes the I/O lock itself and must be called without it.
_CallbackObjectBody* powerStateCallback() {
  IoState& s = io();
  std::lock_guard<std::mutex> guard(s.lock);
  auto& slot = s.callbacks["\\callback\\powerstate"];
  if (!slot) {
    slot = new _CallbackObjectBody;
    slot->name = "\\Callback\\PowerState";
  }
  return slot;
}

}  // namespace

// One dispatch routine serves every major function, so it has to tell requests apart by the IRP.
// Returns null if the name is taken in any letter case: \Device\Foo and \DEVICE\foo collide.
PDEVICE_OBJECT ntosCreateNamedDevice(const std::string& name, PDRIVER_DISPATCH dispatch, void* extension) {
  DeviceRecord* record = newDevice();
  record->name = name;
  record->device.DeviceExtension = extension;
  for (PDRIVER_DISPATCH& slot : record->driver.MajorFunction) slot = dispatch;
  IoState& s = io();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.named.count(lower(name))) {
    delete record;
    return nullptr;
  }
  s.named[lower(name)] = record;
  s.devices.push_back(record);
  return &record->device;
}

// The device has no name, so IoGetDeviceObjectPointer cannot find it. The physical flag is what
// lets IoGetDeviceProperty answer for it.
PDEVICE_OBJECT ntosCreatePhysicalDevice(uint32_t busNumber, uint32_t address) {
  DeviceRecord* record = newDevice();
  record->physical = true;
  record->busNumber = busNumber;
  record->address = address;
  std::lock_guard<std::mutex> guard(io().lock);
  io().devices.push_back(record);
  return &record->device;
}

// Widens each char to one UTF-16 unit without decoding, so the name should be plain ASCII. A
// device that is not in the list is ignored.
void ntosSetDeviceDriverKeyName(PDEVICE_OBJECT device, const std::string& name) {
  if (!device) return;
  std::lock_guard<std::mutex> guard(io().lock);
  auto it = std::find(io().devices.begin(), io().devices.end(), recordOf(device));
  if (it == io().devices.end()) return;
  (*it)->driverKeyName.assign(name.begin(), name.end());
}

// Frees the record whatever its reference count, so device, driver and file object pointers
// obtained earlier are invalid afterwards. A pointer not in the list is ignored.
void ntosDeleteDevice(PDEVICE_OBJECT device) {
  if (!device) return;
  IoState& s = io();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = std::find(s.devices.begin(), s.devices.end(), recordOf(device));
  if (it == s.devices.end()) return;
  DeviceRecord* record = *it;
  s.devices.erase(it);
  if (!record->name.empty()) s.named.erase(lower(record->name));
  delete record;
}

// Does not create the event and adds no reference; the name's own reference keeps the returned
// pointer valid.
PKEVENT ntosFindNamedEvent(const std::string& name) {
  std::lock_guard<std::mutex> guard(io().lock);
  auto it = io().events.find(lower(name));
  return it == io().events.end() ? nullptr : &it->second->event;
}

void ntosNotifyProcess(uint32_t parentId, uint32_t processId, bool create) {
  std::vector<PCREATE_PROCESS_NOTIFY_ROUTINE> routines;
  {
    std::lock_guard<std::mutex> guard(io().lock);
    // The copy fixes who is called in this round: a routine removed meanwhile may still run once,
    // and one added meanwhile waits for the next event.
    routines = io().processRoutines;
  }
  for (PCREATE_PROCESS_NOTIFY_ROUTINE routine : routines) {
    routine(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(parentId)),
            reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(processId)), create ? TRUE : FALSE);
  }
}

// powerStateCallback has released the lock before ExNotifyCallback takes it.
void ntosNotifyPowerState(void* argument1, void* argument2) { ExNotifyCallback(powerStateCallback(), argument1, argument2); }

void ntosNotifyPowerSetting(const GUID& setting, const void* value, uint32_t length) {
  std::vector<PowerSetting> matches;
  {
    std::lock_guard<std::mutex> guard(io().lock);
    for (PowerSetting* p : io().powerSettings) {
      // Copied by value, because a callback may unregister its own setting, which deletes the
      // original.
      if (std::memcmp(&p->guid, &setting, sizeof setting) == 0) matches.push_back(*p);
    }
  }
  for (const PowerSetting& p : matches) {
    // Each callback gets a fresh copy, so one that writes to its buffer does not change what the
    // next one sees. A zero length is passed on as a null pointer.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + length);
    p.callback(&p.guid, copy.empty() ? nullptr : copy.data(), length, p.context);
  }
}

}  // namespace ztplat

using namespace ztplat;

// Adds no reference: both results point into the DeviceRecord and last only until
// ntosDeleteDevice.
NTSTATUS IoGetDeviceObjectPointer(PUNICODE_STRING objectName, ACCESS_MASK, PFILE_OBJECT* fileObject,
                                  PDEVICE_OBJECT* deviceObject) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "IoGetDeviceObjectPointer")) return STATUS_UNSUCCESSFUL;
  if (!objectName || !fileObject || !deviceObject) return STATUS_INVALID_PARAMETER;
  std::string name = lower(ntosUnicodeStringToUtf8(objectName));
  IoState& s = io();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.named.find(name);
  if (it == s.named.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  *fileObject = &it->second->file;
  *deviceObject = &it->second->device;
  return STATUS_SUCCESS;
}

// Builds a buffered request whatever transfer method the control code names. Nothing is sent yet;
// the caller passes the IRP to IofCallDriver. The output buffer, status block and event must
// outlive the request, because IofCompleteRequest writes to them.
PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT deviceObject, PVOID inputBuffer,
                                   ULONG inputBufferLength, PVOID outputBuffer, ULONG outputBufferLength,
                                   BOOLEAN internalDeviceIoControl, PKEVENT event, PIO_STATUS_BLOCK ioStatus) {
  if (!deviceObject || !ioStatus) return nullptr;
  if ((inputBufferLength && !inputBuffer) || (outputBufferLength && !outputBuffer)) return nullptr;
  PIRP irp = static_cast<PIRP>(ExAllocatePoolWithTag(NonPagedPool, sizeof(IRP), kIrpTag));
  if (!irp) return nullptr;
  std::memset(irp, 0, sizeof *irp);
  // Input and output share one buffer, sized for the larger. With 4 input and 16 output bytes it
  // is 16 long: the input, then 12 zero bytes. If both lengths are 0 no buffer is allocated.
  ULONG systemBytes = std::max(inputBufferLength, outputBufferLength);
  if (systemBytes) {
    irp->AssociatedIrp.SystemBuffer = ExAllocatePoolWithTag(NonPagedPool, systemBytes, kIrpTag);
    if (!irp->AssociatedIrp.SystemBuffer) {
      ExFreePoolWithTag(irp, kIrpTag);
      return nullptr;
    }
    std::memset(irp->AssociatedIrp.SystemBuffer, 0, systemBytes);
    if (inputBufferLength) std::memcpy(irp->AssociatedIrp.SystemBuffer, inputBuffer, inputBufferLength);
  }
  irp->Type = 6;
  irp->Size = sizeof(IRP);
  irp->UserIosb = ioStatus;
  irp->UserEvent = event;
  irp->UserBuffer = outputBuffer;
  irp->RequestorMode = KernelMode;
  irp->IoStatus.Status = STATUS_PENDING;
  irp->Stack.MajorFunction = internalDeviceIoControl ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
  irp->Stack.Parameters.DeviceIoControl.IoControlCode = ioControlCode;
  irp->Stack.Parameters.DeviceIoControl.InputBufferLength = inputBufferLength;
  irp->Stack.Parameters.DeviceIoControl.OutputBufferLength = outputBufferLength;
  irp->Stack.DeviceObject = deviceObject;
  return irp;
}

// There is one stack location, so forwarding an IRP to another device just replaces the device in
// it. The IRP may be complete and freed by the time this returns.
NTSTATUS IofCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp) {
  if (!deviceObject || !irp) return STATUS_INVALID_PARAMETER;
  irp->Stack.DeviceObject = deviceObject;
  PDRIVER_DISPATCH dispatch = deviceObject->DriverObject ? deviceObject->DriverObject->MajorFunction[irp->Stack.MajorFunction] : nullptr;
  if (!dispatch) {
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    // A device with no handler still completes the request, so the caller's status block is
    // filled, its event is set and the IRP is freed.
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_INVALID_DEVICE_REQUEST;
  }
  return dispatch(deviceObject, irp);
}

// Must be called once per IRP, which it frees; the driver may not touch the IRP afterwards.
void IofCompleteRequest(PIRP irp, CCHAR) {
  if (!irp) return;
  ULONG outputBytes = irp->Stack.Parameters.DeviceIoControl.OutputBufferLength;
  // Only a success status copies data back. Errors and warnings leave the caller's output buffer
  // as it was.
  if (irp->UserBuffer && irp->AssociatedIrp.SystemBuffer && NT_SUCCESS(irp->IoStatus.Status)) {
    // Information is the driver's claim of bytes produced, capped by the caller's buffer: a claim
    // of 100 with a 16-byte buffer copies 16.
    size_t n = std::min<size_t>(outputBytes, irp->IoStatus.Information);
    std::memcpy(irp->UserBuffer, irp->AssociatedIrp.SystemBuffer, n);
  }
  if (irp->UserIosb) *irp->UserIosb = irp->IoStatus;
  // Saved before the IRP is freed. The event is set last because a woken waiter may at once read
  // the status block or let its stack variables go.
  PKEVENT event = irp->UserEvent;
  if (irp->AssociatedIrp.SystemBuffer) ExFreePoolWithTag(irp->AssociatedIrp.SystemBuffer, kIrpTag);
  ExFreePoolWithTag(irp, kIrpTag);
  if (event) KeSetEvent(event, IO_NO_INCREMENT, FALSE);
}

namespace {
KSPIN_LOCK g_cancelLock;
}  // namespace

void IoAcquireCancelSpinLock(PKIRQL irql) { KeAcquireSpinLock(&g_cancelLock, irql); }

void IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&g_cancelLock, irql); }

// TRUE means a cancel routine was found and called, not that the request has completed. With no
// routine, only the Cancel flag is left for the driver to notice.
BOOLEAN IoCancelIrp(PIRP irp) {
  if (!irp) return FALSE;
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  irp->Cancel = TRUE;
  // Taking the routine out while holding the lock means a second cancel finds null and cannot call
  // it again.
  PDRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
  if (!routine) {
    IoReleaseCancelSpinLock(irql);
    return FALSE;
  }
  // The routine is entered with the cancel lock still held and must release it with this saved
  // level. The IRP may be gone once it returns, so it is not used again.
  irp->CancelIrql = irql;
  routine(irp->Stack.DeviceObject, irp);
  return TRUE;
}

NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT deviceObject, DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength,
                             PVOID propertyBuffer, PULONG resultLength) {
  if (!deviceObject || !resultLength) return STATUS_INVALID_PARAMETER;
  DeviceRecord* record;
  {
    IoState& s = io();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = std::find(s.devices.begin(), s.devices.end(), recordOf(deviceObject));
    // Fails both for a pointer not in the list and for a named device, which has no bus position
    // to report.
    if (it == s.devices.end() || !(*it)->physical) return STATUS_INVALID_DEVICE_REQUEST;
    record = *it;
  }
  if (property == DevicePropertyDriverKeyName) {
    // A NUL-terminated wide string; the length needed is told when the
    // buffer is too small, as for the numeric properties.
    if (record->driverKeyName.empty()) return STATUS_INVALID_PARAMETER;
    // The terminator counts: a three-character key name needs (3 + 1) * 2 = 8 bytes.
    const ULONG bytes = static_cast<ULONG>((record->driverKeyName.size() + 1) * sizeof(char16_t));
    *resultLength = bytes;
    if (bufferLength < bytes || !propertyBuffer) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(propertyBuffer, record->driverKeyName.c_str(), bytes);
    return STATUS_SUCCESS;
  }
  ULONG value;
  switch (property) {
    case DevicePropertyBusNumber: value = record->busNumber; break;
    case DevicePropertyAddress: value = record->address; break;
    default: return STATUS_INVALID_PARAMETER;
  }
  *resultLength = sizeof value;
  // The length has already been stored, so a caller can ask with a zero-length buffer first and
  // then allocate.
  if (bufferLength < sizeof value || !propertyBuffer) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(propertyBuffer, &value, sizeof value);
  return STATUS_SUCCESS;
}

// Opens the event if the name exists and creates it otherwise. Every call returns a new handle to
// the same KEVENT, which remains valid even after ZwClose because of the name's reference.
PKEVENT IoCreateNotificationEvent(PUNICODE_STRING eventName, PHANDLE eventHandle) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "IoCreateNotificationEvent")) return nullptr;
  if (!eventName || !eventHandle) return nullptr;
  std::string name = lower(ntosUnicodeStringToUtf8(eventName));
  if (name.empty()) return nullptr;
  NamedEvent* named;
  {
    IoState& s = io();
    std::lock_guard<std::mutex> guard(s.lock);
    auto& slot = s.events[name];
    if (!slot) {
      slot = new NamedEvent;
      slot->header.kind = NtosObjectKind::kEvent;
      slot->header.references = 1;  // the name keeps it
      slot->header.destroy = keepAlive;
      slot->header.body = &slot->event;
      KeInitializeEvent(&slot->event, NotificationEvent, TRUE);  // a new named event starts signalled
      // Lets ObfReferenceObject and ObfDereferenceObject find the header from the event pointer.
      // It takes the handle table's lock inside this one, so code holding that lock must not ask
      // for the I/O lock.
      ntosRegisterObjectBody(&slot->event, &slot->header);
    }
    named = slot;
  }
  // This reference belongs to the new handle and goes with ZwClose. After two opens the count is
  // 3: one for the name and one per handle.
  ntosReferenceObject(&named->header);
  *eventHandle = ntosCreateHandle(&named->header);
  return &named->event;
}

NTSTATUS ExCreateCallback(PCALLBACK_OBJECT* callbackObject, POBJECT_ATTRIBUTES attributes, BOOLEAN create, BOOLEAN) {
  if (!callbackObject || !attributes || !attributes->ObjectName) return STATUS_INVALID_PARAMETER;
  std::string name = lower(ntosUnicodeStringToUtf8(attributes->ObjectName));
  // Handled before the lock is taken, since powerStateCallback locks for itself. This object is
  // available even if create is FALSE.
  if (name == "\\callback\\powerstate") {
    *callbackObject = reinterpret_cast<PCALLBACK_OBJECT>(powerStateCallback());
    return STATUS_SUCCESS;
  }
  IoState& s = io();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.callbacks.find(name);
  if (it == s.callbacks.end()) {
    if (!create) return STATUS_OBJECT_NAME_NOT_FOUND;
    _CallbackObjectBody* body = new _CallbackObjectBody;
    body->name = name;
    it = s.callbacks.emplace(name, body).first;
  }
  *callbackObject = reinterpret_cast<PCALLBACK_OBJECT>(it->second);
  return STATUS_SUCCESS;
}

// The returned pointer is the only key to the registration and is what ExUnregisterCallback
// expects. Registering the same function twice gives two entries and two calls.
PVOID ExRegisterCallback(PCALLBACK_OBJECT callbackObject, PCALLBACK_FUNCTION function, PVOID context) {
  if (!callbackObject || !function) return nullptr;
  _CallbackObjectBody* body = reinterpret_cast<_CallbackObjectBody*>(callbackObject);
  CallbackRegistration* registration = new CallbackRegistration{function, context};
  std::lock_guard<std::mutex> guard(io().lock);
  body->registrations.push_back(registration);
  return registration;
}

void ExUnregisterCallback(PVOID registration) {
  if (!registration) return;
  std::lock_guard<std::mutex> guard(io().lock);
  // A registration does not record its callback object, so all objects are searched. The pointer
  // is only compared until it is found, so an unknown one does nothing.
  for (auto& entry : io().callbacks) {
    auto& list = entry.second->registrations;
    auto it = std::find(list.begin(), list.end(), static_cast<CallbackRegistration*>(registration));
    if (it != list.end()) {
      list.erase(it);
      delete static_cast<CallbackRegistration*>(registration);
      return;
    }
  }
}

void ExNotifyCallback(PVOID callbackObject, PVOID argument1, PVOID argument2) {
  if (!callbackObject) return;
  std::vector<CallbackRegistration> calls;
  {
    std::lock_guard<std::mutex> guard(io().lock);
    // Copies the entries, not the pointers, since a callback may delete its registration while the
    // loop below is running.
    for (CallbackRegistration* r : static_cast<_CallbackObjectBody*>(callbackObject)->registrations) calls.push_back(*r);
  }
  for (const CallbackRegistration& r : calls) r.function(r.context, argument1, argument2);
}

NTSTATUS PoRegisterPowerSettingCallback(PDEVICE_OBJECT, LPCGUID settingGuid, PPOWER_SETTING_CALLBACK callback,
                                        PVOID context, PVOID* handle) {
  if (!settingGuid || !callback || !handle) return STATUS_INVALID_PARAMETER;
  PowerSetting* setting = new PowerSetting{*settingGuid, callback, context};
  std::lock_guard<std::mutex> guard(io().lock);
  io().powerSettings.push_back(setting);
  *handle = setting;
  return STATUS_SUCCESS;
}

// The handle is matched by address before it is dereferenced, so a null or already removed one
// gets an error.
NTSTATUS PoUnregisterPowerSettingCallback(PVOID handle) {
  std::lock_guard<std::mutex> guard(io().lock);
  auto& list = io().powerSettings;
  auto it = std::find(list.begin(), list.end(), static_cast<PowerSetting*>(handle));
  if (it == list.end()) return STATUS_INVALID_PARAMETER;
  // Deletes before erasing, because erase invalidates the iterator that still holds the pointer.
  delete *it;
  list.erase(it);
  return STATUS_SUCCESS;
}

// The routine's address is its identity: it can be in the list only once, and adding it again or
// removing one that is absent is an error.
NTSTATUS PsSetCreateProcessNotifyRoutine(PCREATE_PROCESS_NOTIFY_ROUTINE routine, BOOLEAN remove) {
  if (!routine) return STATUS_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(io().lock);
  auto& list = io().processRoutines;
  auto it = std::find(list.begin(), list.end(), routine);
  if (remove) {
    if (it == list.end()) return STATUS_INVALID_PARAMETER;
    list.erase(it);
    return STATUS_SUCCESS;
  }
  if (it != list.end()) return STATUS_INVALID_PARAMETER;
  list.push_back(routine);
  return STATUS_SUCCESS;
}
