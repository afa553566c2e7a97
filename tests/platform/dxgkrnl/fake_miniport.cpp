// A miniport driver library for the graphics-kernel stand-in's tests: it
// registers a table whose DDIs record their calls and exercise a few
// callbacks, so that the tests see what the stand-in does to a driver.
#include <string>
#include <vector>

#include <dxgk/dxgkrnl.h>

// DriverEntry hands the graphics kernel a table of DDIs, and each DDI appends its name to gLog, so
// the order of entries is the order of the calls. AddDevice allocates the Context that later DDIs
// get back as an opaque pointer, StartDevice fills it, and RemoveDevice frees it. The exported
// FakeMiniport functions give tests the log, the recorded values and control over the start
// status.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// State of one adapter, alive from addDevice to removeDevice. The accessors that take a context
// dereference it unchecked, so they must be called between those two.
struct Context {
  DXGKRNL_INTERFACE iface{};
  std::string registryPath;
  ULONG resourceCount = 0;
};

std::vector<std::string> gLog;
NTSTATUS gStartStatus = STATUS_SUCCESS;
// Stays at all ones until an ACPI evaluation succeeds, so a lid value of 0 can be told from no
// answer.
ULONG gAcpiLid = 0xFFFFFFFFu;

NTSTATUS addDevice(const PDEVICE_OBJECT pdo, PVOID* context) {
  gLog.push_back(pdo ? "AddDevice" : "AddDevice(no pdo)");
  *context = new Context;
  return STATUS_SUCCESS;
}

NTSTATUS startDevice(const PVOID context, PDXGK_START_INFO, PDXGKRNL_INTERFACE iface, PULONG sources,
                     PULONG children) {
  auto* c = static_cast<Context*>(context);
  gLog.push_back("StartDevice");
  // Copied, because the interrupt and DPC routines use the callbacks after this call has returned.
  c->iface = *iface;
  DXGK_DEVICE_INFO info{};
  if (iface->DxgkCbGetDeviceInformation(iface->DeviceHandle, &info) == STATUS_SUCCESS) {
    // Length counts bytes and each character takes two, so a Length of 10 gives 5 characters. The
    // narrowing cast keeps ASCII text intact.
    for (USHORT i = 0; i < info.DeviceRegistryPath.Length / 2; ++i)
      c->registryPath.push_back(static_cast<char>(info.DeviceRegistryPath.Buffer[i]));
    if (info.TranslatedResourceList) c->resourceCount = info.TranslatedResourceList->List[0].PartialResourceList.Count;
  }
  // Lid status through the ACPI callback, as the start sequence does.
  ACPI_EVAL_INPUT_BUFFER_COMPLEX in{};
  in.Signature = ACPI_EVAL_INPUT_BUFFER_PARAMS_SIGNATURE;
  in.MethodNameAsUlong = ACPI_METHOD_NAME('Z', 't', 'L', 'D');
  uint8_t out[148] = {};
  if (iface->DxgkCbEvalAcpiMethod(iface->DeviceHandle, DXGK_ACPI_DEVICE_ADAPTER, &in, 24, out, sizeof(out)) ==
      STATUS_SUCCESS)
    gAcpiLid = reinterpret_cast<ACPI_EVAL_OUTPUT_BUFFER*>(out)->Argument[0].Argument;
  *sources = 1;
  *children = 2;
  // Returned last, so the log, the context and both counts are filled even when a test asks for a
  // failing start.
  return gStartStatus;
}

NTSTATUS stopDevice(const PVOID) {
  gLog.push_back("StopDevice");
  return STATUS_SUCCESS;
}

NTSTATUS removeDevice(const PVOID context) {
  gLog.push_back("RemoveDevice");
  delete static_cast<Context*>(context);
  return STATUS_SUCCESS;
}

BOOLEAN interruptRoutine(const PVOID context, ULONG) {
  auto* c = static_cast<Context*>(context);
  gLog.push_back("InterruptRoutine");
  DXGKARGCB_NOTIFY_INTERRUPT_DATA d{};
  d.InterruptType = DXGK_INTERRUPT_DMA_COMPLETED;
  d.DmaCompleted.SubmissionFenceId = 7;
  // The completion is reported before the DPC is queued, so dpcRoutine's notification follows it.
  c->iface.DxgkCbNotifyInterrupt(c->iface.DeviceHandle, &d);
  c->iface.DxgkCbQueueDpc(c->iface.DeviceHandle);
  return TRUE;
}

void dpcRoutine(const PVOID context) {
  auto* c = static_cast<Context*>(context);
  gLog.push_back("DpcRoutine");
  c->iface.DxgkCbNotifyDpc(c->iface.DeviceHandle);
}

NTSTATUS notifyAcpiEvent(const PVOID, DXGK_EVENT_TYPE type, ULONG event, PVOID, PULONG flags) {
  // Both numbers are logged in decimal: type 1 with event 16 gives "NotifyAcpiEvent 1 16".
  gLog.push_back("NotifyAcpiEvent " + std::to_string(type) + " " + std::to_string(event));
  *flags = DXGK_ACPI_POLL_DISPLAY_CHILDREN;
  return STATUS_SUCCESS;
}

void unload() { gLog.push_back("Unload"); }

}  // namespace

FAKE_EXPORT NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath) {
  gLog.push_back("DriverEntry");
  DRIVER_INITIALIZATION_DATA t{};
  t.Version = DXGKDDI_INTERFACE_VERSION_WIN7;
  t.DxgkDdiAddDevice = addDevice;
  t.DxgkDdiStartDevice = startDevice;
  t.DxgkDdiStopDevice = stopDevice;
  t.DxgkDdiRemoveDevice = removeDevice;
  t.DxgkDdiInterruptRoutine = interruptRoutine;
  t.DxgkDdiDpcRoutine = dpcRoutine;
  t.DxgkDdiNotifyAcpiEvent = notifyAcpiEvent;
  t.DxgkDdiUnload = unload;
  return DxgkInitialize(driverObject, registryPath, &t);  // the table lives on this stack only
}

// Points at the live log, not a copy, so it is usable only while this library stays loaded.
FAKE_EXPORT std::vector<std::string>* FakeMiniportLog() { return &gLog; }
FAKE_EXPORT void FakeMiniportSetStartStatus(NTSTATUS status) { gStartStatus = status; }
FAKE_EXPORT ULONG FakeMiniportLid() { return gAcpiLid; }
FAKE_EXPORT std::string FakeMiniportRegistryPath(PVOID context) { return static_cast<Context*>(context)->registryPath; }
FAKE_EXPORT ULONG FakeMiniportResourceCount(PVOID context) { return static_cast<Context*>(context)->resourceCount; }
