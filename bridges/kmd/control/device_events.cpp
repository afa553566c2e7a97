// Completion events of client devices: a device registers an event of its
// process (escape code 10), deactivates it (code 11), and its destroy DDI
// releases it; the DPC queued at each completed DMA fence signals every
// active entry. The active word is written last on registration and first on
// release, so the DPC never signals an object that is not referenced.
#include "adapter/adapter_lifecycle.h"
#include "control/control_state.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/kmd_gpu.h"

namespace {

constexpr ACCESS_MASK kEventModifyState = 0x0002;

void deactivate(ControlAdapterState& control, uint32_t index) {
  DeviceEventEntry& entry = control.deviceEvents[index];
  if (!entry.active) return;
  entry.active = 0;
  if (index + 1 == control.deviceEventHighWater) control.deviceEventHighWater = control.deviceEventHighWater - 1;
}

int findEntry(const ControlAdapterState& control, const void* device) {
  for (uint32_t i = 0; i < kDeviceEventEntries; ++i)
    if (control.deviceEvents[i].device == device) return static_cast<int>(i);
  return -1;
}

}  // namespace

NTSTATUS ZtgmRegisterDeviceEvent(AdapterContext* adapter, void* device, uint64_t handle) {
  if (!device) return STATUS_UNSUCCESSFUL;
  PVOID object = nullptr;
  if (ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)), kEventModifyState,
                                *ExEventObjectType, UserMode, &object, nullptr) != STATUS_SUCCESS) {
    return STATUS_UNSUCCESSFUL;
  }
  ControlAdapterState& control = adapter->control;
  const int free = findEntry(control, nullptr);
  if (free < 0) {
    ObDereferenceObject(object);
    return STATUS_UNSUCCESSFUL;
  }
  DeviceEventEntry& entry = control.deviceEvents[free];
  entry.device = device;
  entry.object = static_cast<PKEVENT>(object);
  entry.handle = handle;
  if (static_cast<uint32_t>(free) + 1 > control.deviceEventHighWater) control.deviceEventHighWater = free + 1;
  __atomic_store_n(&entry.active, 1u, __ATOMIC_RELEASE);
  return STATUS_SUCCESS;
}

void ZtgmDeactivateDeviceEvent(AdapterContext* adapter, void* device, uint64_t handle) {
  ControlAdapterState& control = adapter->control;
  const int index = findEntry(control, device);
  if (index < 0 || control.deviceEvents[index].handle != handle) return;
  deactivate(control, static_cast<uint32_t>(index));
}

// The destroy DDI's release: the entry is deactivated, its reference dropped
// and the entry freed.
void ZtgmUnregisterDeviceEvent(KmdDevice* device, PVOID, PVOID) {
  if (!device || !device->adapter) return;
  ControlAdapterState& control = device->adapter->control;
  const int index = findEntry(control, device);
  if (index < 0) return;
  DeviceEventEntry& entry = control.deviceEvents[index];
  deactivate(control, static_cast<uint32_t>(index));
  if (entry.object) ObDereferenceObject(entry.object);
  entry.object = nullptr;
  entry.handle = 0;
  entry.device = nullptr;
}

void ZtgmSignalDeviceEventsDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* adapter = static_cast<AdapterContext*>(context);
  if (!adapter) return;
  ControlAdapterState& control = adapter->control;
  const uint32_t count = control.deviceEventHighWater;
  for (uint32_t i = 0; i < count && i < kDeviceEventEntries; ++i) {
    DeviceEventEntry& entry = control.deviceEvents[i];
    if (__atomic_load_n(&entry.active, __ATOMIC_ACQUIRE) && entry.object) KeSetEvent(entry.object, 0, FALSE);
  }
}
