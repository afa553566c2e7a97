// Sync objects of the chip-interface device: a 64-bit value in GPU memory
// that command packets overwrite and the CPU reads.
#include <cstring>

#include "cil/cil_device.h"
#include "cil/cil_packets.h"
#include "cil/cil_queries.h"
#include "cil/cil_slot_pool.h"
#include "cil/cm_context.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"

namespace zticd {

namespace {

// Manages an eight-byte value in GPU memory that the CPU reads directly and command packets
// overwrite. Creation either leaves the value mapped for the object's whole life or, on a device
// that maps on demand, takes no lasting lock; reading and destroying tell the two apart by
// `mapped`. The write emitter puts its packets at the caller's cursor or, without one, into space
// it reserves and commits itself.
constexpr uint32_t kValueBytes = 8;
constexpr uint32_t kValueFlags = 0x56;  // never sub-allocated; CPU-visible, as the CPU maps it
constexpr uint32_t kValuePlacement = 4;  // segment 2
constexpr uint32_t kValueKind = 100;
constexpr uint32_t kValueDriverId = 100;
constexpr uint32_t kFenceEngine = 5;

HRESULT lockValue(CilDevice* device, CilSyncObject* object, uint64_t** value) {
  MmLockRequest request = {};
  request.allocation = object->allocation.allocation;
  const HRESULT status = mmLock(device->cmContext, &request);
  *value = status < 0 ? nullptr : static_cast<uint64_t*>(request.cpuAddress);
  // A lock that succeeds without giving an address also counts as a failure, so callers need to
  // test only the status.
  return status < 0 ? status : (*value ? 0 : kCilFail);
}

void unlockValue(CilDevice* device, CilSyncObject* object) {
  SvcAllocation* allocation = object->allocation.allocation;
  MmUnlockRequest request = {1, &allocation};
  mmUnlock(device->cmContext, &request);
}

// One engine fence of the class-14 write: the next fence value of the
// engine, waited for and flushed.
void fenceSequence(CilDevice* device, uint32_t** cursor) {
  // The value is advanced first, so the wait and the flush work with the same new number: from 7,
  // two calls leave 9 in both arrays.
  device->flushValue[kFenceEngine] = ++device->fenceValue[kFenceEngine];
  cilEmitEngineWaitClass14(device, kFenceEngine, cursor);
  cilEmitEngineFlushClass14(device, kFenceEngine, cursor);
}

}  // namespace

// An output that already holds an object is refused: the caller's object is
// neither replaced (it would leak) nor touched.
HRESULT cilCreateSyncObject(CilDevice* device, CilSyncObject** object, uint32_t engine) {
  if (!object || *object) return kCilFail;
  void* memory = nullptr;
  if (osAllocMem(sizeof(CilSyncObject), kOsTagPool, &memory) != kOsMemOk) return kCilOutOfMemory;
  auto* sync = static_cast<CilSyncObject*>(memory);
  CilAllocDesc desc = {kValueBytes, kValueFlags, kValuePlacement, kValueKind, nullptr, &sync->allocation, 1, 0};
  const HRESULT status = cilAllocGpuMemory(&desc, device);
  if (status < 0) {
    osFreeMem(sync);
    return status;
  }
  if (!cilMapsOnDemand(device)) {
    if (lockValue(device, sync, &sync->mapped) < 0) {
      // The allocation record lies inside `sync`, so the GPU memory has to go before the object
      // that describes it.
      cilFreeGpuMemory(&sync->allocation, device);
      osFreeMem(sync);
      return kCilOutOfMemory;
    }
    osWriteChipWord(sync->mapped, 0);
    osWriteChipWord(reinterpret_cast<uint32_t*>(sync->mapped) + 1, 0);
  }
  sync->gpuAddress = sync->allocation.addressWord;
  sync->engine = engine;
  *object = sync;
  return 0;
}

HRESULT cilDestroySyncObject(CilDevice* device, CilSyncObject* object) {
  if (!object) return kCilFail;
  // Only the lasting lock from creation is released here; a read that locks on demand has already
  // unlocked.
  if (object->mapped) unlockValue(device, object);
  cilFreeGpuMemory(&object->allocation, device);
  osFreeMem(object);
  return 0;
}

HRESULT cilReadSyncObject(CilDevice* device, CilSyncObject* object, uint64_t* value) {
  if (!object || !value) return kCilFail;
  if (object->mapped) {
    *value = osReadChipValue64(object->mapped);
    return 0;
  }
  uint64_t* mapped = nullptr;
  const HRESULT status = lockValue(device, object, &mapped);
  if (status < 0) return status;
  *value = osReadChipValue64(mapped);
  // The unlock follows the copy, because the mapped address may not be used after it.
  unlockValue(device, object);
  return 0;
}

HRESULT cilEmitSyncWrite(CilDevice* device, CilSyncObject* object, uint32_t valueLow, uint32_t valueHigh,
                         uint32_t** cursor) {
  if (!object) return kCilFail;
  CmContext* context = device->cmContext;
  const bool c14 = cilChipClassOf(device) == kCilChipClass14;
  const uint32_t mask = context->engineMask;
  uint32_t* own = nullptr;
  uint32_t** at = cursor;
  if (!cursor) {
    // Space is reserved on the engine the mask selects, so the mask is narrowed to the object's
    // engine and put back on both the failure and the commit path.
    context->engineMask = 1u << object->engine;
    // Class 14 needs two three-dword writes, leaving four dwords for the two fences. The two patch
    // entries cover its two address dwords.
    CmSpaceRequest request = {0, c14 ? 10u : 4u, 1, 2, &own, {0, 0}};
    if (cmReserveSpace(context, &request) < 0) {
      context->engineMask = mask;
      return kCilFail;
    }
    at = &own;
  }
  uint32_t* start = *at;
  uint32_t* p = *at;
  const uint32_t address = static_cast<uint32_t>(object->gpuAddress);
  SvcAllocation* allocation = object->allocation.allocation;
  // Dword 1 of the packet about to be written at `p` is the address to patch; flag 1 marks the
  // allocation as written by the GPU.
  cmAddAllocationRef(context, kValueDriverId, p, allocation, 0, 1, 0, 1);
  if (!c14) {
    *p++ = 0x43000001;
    *p++ = address;
    *p++ = valueLow;
    *p++ = valueHigh;
  } else {
    *p++ = 0x42005801;
    *p++ = address;
    *p++ = valueLow;
    // The halves are separate packets here, and both fences stand between the low write and the
    // high one.
    fenceSequence(device, &p);
    fenceSequence(device, &p);
    // `p` has moved past the fences, so the second reference is taken from the new position, with
    // byte offset 4 matching `address + 4`.
    cmAddAllocationRef(context, kValueDriverId, p, allocation, 0, 1, 4, 1);
    *p++ = 0x42005801;
    *p++ = address + 4;
    *p++ = valueHigh;
  }
  *at = p;
  // A caller that passed a cursor gets it advanced and commits the dwords itself.
  if (!cursor) {
    CmSpaceRequest commit = {0, static_cast<uint32_t>(p - start), 0, 0, nullptr, {0, 0}};
    cmCommitSpace(context, &commit);
    context->engineMask = mask;
  }
  return 0;
}

}  // namespace zticd
