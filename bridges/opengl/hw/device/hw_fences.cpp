// The command contexts' fences: one GPU sync object per engine, written at
// the end of every submitted buffer with the engine's next fence value and
// read back by the sub-allocator's busy test, so that a block the GPU still
// reads is not reused or overwritten before the GPU has passed it.
#include <cstddef>

#include "cil/cil_device.h"
#include "cil/cil_queries.h"
#include "cil/cil_slot_pool.h"
#include "cil/os/os_debug.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"

namespace zticd {

namespace {

static_assert(offsetof(AdapterRecord, kernel) == 0, "the adapter record begins with its kernel part");

// The chip-interface device of the context's adapter, which owns the sync
// objects' memory.
CilDevice* adapterDeviceOf(const CmContext* cm) {
  if (!cm || !cm->adapter) return nullptr;
  AdapterInfo* info = reinterpret_cast<const AdapterRecord*>(cm->adapter)->info;
  return info ? &info->adapterContext.device : nullptr;
}

// The device whose command context is `cm`: the fence packet and its
// reference go into this context's buffer and lists. The bound hardware
// context's device while one is bound; the adapter's when it is the one on
// `cm`; null otherwise.
CilDevice* emittingDeviceOf(CmContext* cm) {
  if (cm->boundHwContext) {
    CilDevice* bound = &reinterpret_cast<HwContextHead*>(cm->boundHwContext)->device;
    if (bound->cmContext == cm) return bound;
  }
  CilDevice* adapter = adapterDeviceOf(cm);
  return adapter && adapter->cmContext == cm ? adapter : nullptr;
}

// The adapter's context, on which the sync objects are made and freed, is
// shared by every thread's detach and every present: that work is done
// under the adapter lock.
AdapterInfo* adapterInfoOf(const CmContext* cm) {
  return cm && cm->adapter ? reinterpret_cast<const AdapterRecord*>(cm->adapter)->info : nullptr;
}

}  // namespace

void* hwFenceCreate(CmContext* cm, uint32_t engine) {
  CilDevice* device = adapterDeviceOf(cm);
  CilSyncObject* fence = nullptr;
  if (!device) return nullptr;
  AdapterInfo* info = adapterInfoOf(cm);
  EnterCriticalSection(&info->adapterLock.cs);
  const int32_t rc = cilCreateSyncObject(device, &fence, engine);
  LeaveCriticalSection(&info->adapterLock.cs);
  return rc < 0 ? nullptr : fence;
}

void hwFenceEmit(CmContext* cm, void* fence, uint32_t valueLow, uint32_t valueHigh, uint32_t** cursor) {
  CilDevice* device = emittingDeviceOf(cm);
  if (!device) {
    osDebugPrint(1, "hwFenceEmit: no device on command context %u; fence %u not written\n", cm->contextIndex,
                 valueLow);
    return;
  }
  cilEmitSyncWrite(device, static_cast<CilSyncObject*>(fence), valueLow, valueHigh, cursor);
}

uint32_t hwFenceReached(CmContext* cm, void* fence, uint32_t valueLow, uint32_t valueHigh) {
  return cilFenceReached(adapterDeviceOf(cm), static_cast<CilSyncObject*>(fence), valueLow, valueHigh);
}

uint64_t hwFenceCompleted(CmContext* cm, void* fence) {
  uint64_t value = 0;
  if (cilReadSyncObject(adapterDeviceOf(cm), static_cast<CilSyncObject*>(fence), &value) < 0) return 0;
  return value;
}

void hwFenceDestroy(CmContext* cm, void* fence) {
  CilDevice* device = adapterDeviceOf(cm);
  if (!device) return;
  AdapterInfo* info = adapterInfoOf(cm);
  EnterCriticalSection(&info->adapterLock.cs);
  cilDestroySyncObject(device, static_cast<CilSyncObject*>(fence));
  LeaveCriticalSection(&info->adapterLock.cs);
}

BOOL hwInstallFences(CmContext* cm) {
  cm->fenceCreate = hwFenceCreate;
  cm->fenceEmit = hwFenceEmit;
  cm->fenceReached = hwFenceReached;
  cm->fenceCompleted = hwFenceCompleted;
  cm->fenceDestroy = hwFenceDestroy;
  for (uint32_t i = 0; i < cm->engineCount && i < kHwMaxEngines; ++i) {
    cm->fenceObjects[i] = cm->fenceCreate(cm, i);
    if (!cm->fenceObjects[i]) return FALSE;
  }
  return TRUE;
}

void hwRemoveFences(CmContext* cm) {
  for (void*& fence : cm->fenceObjects) {
    if (fence && cm->fenceDestroy) cm->fenceDestroy(cm, fence);
    fence = nullptr;
  }
}

}  // namespace zticd
