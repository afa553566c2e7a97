// GPU slot pools, the touch of allocations and the fence test.
#include "cil/cil_slot_pool.h"

#include <cstring>

#include "cil/cil_device.h"
#include "cil/cil_queries.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"

namespace zticd {

namespace {

// Starting capacity of the pool's array of block pointers; takeBlock enlarges the array once it is
// full.
constexpr uint32_t kFirstBlocks = 16;
// Never sub-allocated, and CPU-visible: the CPU maps each block to read
// what the GPU wrote, and the kernel locks only CPU-visible allocations.
constexpr uint32_t kBlockFlags = 0x56;
constexpr uint32_t kBlockPlacement = 4;  // segment 2
constexpr uint32_t kBlockKind = 100;

// Puts null in *address on failure, so callers never see a stale pointer.
HRESULT lockRecord(CilDevice* device, CilAllocRecord* record, uint32_t flags, void** address) {
  MmLockRequest request = {};
  request.allocation = record->allocation;
  request.flags = flags;
  const HRESULT status = mmLock(device->cmContext, &request);
  *address = status < 0 ? nullptr : request.cpuAddress;
  return status;
}

HRESULT unlockRecord(CilDevice* device, CilAllocRecord* record) {
  SvcAllocation* allocation = record->allocation;
  MmUnlockRequest request = {1, &allocation};
  return mmUnlock(device->cmContext, &request);
}

// A block entry with a slot to hand out: an existing one in ring order from
// the current block, or a new one.
HRESULT takeBlock(CilDevice* device, CilSlotPool* pool, uint32_t* index) {
  // The search begins at the block that served the last slot, or at 0 while currentBlock is still
  // -1. With currentBlock 2 and four blocks the order is 2, 3, 0, 1. Nothing is reserved here;
  // cilSlotAlloc marks the slot.
  const uint32_t start = pool->currentBlock < 0 ? 0 : static_cast<uint32_t>(pool->currentBlock);
  for (uint32_t n = 0; n < pool->blockCount; ++n) {
    const uint32_t b = (start + n) % pool->blockCount;
    if (pool->blocks[b]->used < pool->slotsPerBlock) {
      *index = b;
      return 0;
    }
  }
  // The array holds pointers, so growing it leaves each CilSlotBlock where it was. Blocks are only
  // appended until the pool is destroyed, which keeps the indices held by callers valid.
  if (pool->blockCount == pool->blockCapacity) {
    if (osGrowArray(reinterpret_cast<void**>(&pool->blocks), &pool->blockCapacity, pool->blockCapacity,
                    sizeof(CilSlotBlock*)) != kOsMemOk)
      return kCilOutOfMemory;
  }
  void* memory = nullptr;
  if (osAllocMem(sizeof(CilSlotBlock), kOsTagPool, &memory) != kOsMemOk) return kCilOutOfMemory;
  // Nothing below sets `used`, `mapped` or the inUse bytes of the new block, so it depends on
  // osAllocMem returning zeroed memory.
  auto* block = static_cast<CilSlotBlock*>(memory);
  if (osAllocMem(pool->slotsPerBlock, kOsTagPool, &memory) != kOsMemOk) {
    osFreeMem(block);
    return kCilOutOfMemory;
  }
  block->inUse = static_cast<uint8_t*>(memory);
  CilAllocDesc desc = {pool->blockBytes, kBlockFlags, kBlockPlacement, kBlockKind, nullptr,
                             &block->allocation, 1, 0};
  HRESULT status = cilAllocGpuMemory(&desc, device);
  // Unless the device maps on demand, the block is locked once here and stays mapped until the
  // pool is destroyed. Otherwise `mapped` stays null until cilSlotAddress needs it.
  if (status >= 0 && !cilMapsOnDemand(device)) {
    void* address = nullptr;
    status = lockRecord(device, &block->allocation, 0, &address);
    if (status >= 0) block->mapped = static_cast<uint8_t*>(address);
    else cilFreeGpuMemory(&block->allocation, device);
  }
  // A failed lock has already released the GPU memory above, so only the CPU side is left to free.
  // The pool has not counted the block yet and stays as it was.
  if (status < 0) {
    osFreeMem(block->inUse);
    osFreeMem(block);
    return status;
  }
  pool->blocks[pool->blockCount] = block;
  *index = pool->blockCount++;
  return 0;
}

}  // namespace

CilSlotPool* cilSlotPoolCreate(uint32_t blockBytes, uint32_t slotsPerBlock) {
  if (slotsPerBlock == 0) return nullptr;
  void* memory = nullptr;
  if (osAllocMem(sizeof(CilSlotPool), kOsTagPool, &memory) != kOsMemOk) return nullptr;
  auto* pool = static_cast<CilSlotPool*>(memory);
  if (osAllocMem(kFirstBlocks * sizeof(CilSlotBlock*), kOsTagPool, &memory) != kOsMemOk) {
    osFreeMem(pool);
    return nullptr;
  }
  pool->blocks = static_cast<CilSlotBlock**>(memory);
  pool->blockCapacity = kFirstBlocks;
  pool->blockBytes = blockBytes;
  pool->slotsPerBlock = slotsPerBlock;
  // The division rounds down: 1000 bytes in 33 slots give 30 bytes a slot, and the 10 left over go
  // unused.
  pool->slotBytes = blockBytes / slotsPerBlock;
  pool->currentBlock = -1;
  return pool;
}

// Accepts a null pointer or an already destroyed pool. Clearing the caller's pointer makes a
// second call do nothing.
HRESULT cilSlotPoolDestroy(CilDevice* device, CilSlotPool** poolPointer) {
  if (!poolPointer || !*poolPointer) return 0;
  CilSlotPool* pool = *poolPointer;
  HRESULT status = 0;
  for (uint32_t b = 0; b < pool->blockCount; ++b) {
    CilSlotBlock* block = pool->blocks[b];
    // A block that is still mapped must be unlocked before its allocation is freed.
    if (block->mapped) status = unlockRecord(device, &block->allocation);
    status = cilFreeGpuMemory(&block->allocation, device);
    osFreeMem(block->inUse);
    osFreeMem(block);
  }
  osFreeMem(pool->blocks);
  osFreeMem(pool);
  *poolPointer = nullptr;
  return status;
}

HRESULT cilSlotAlloc(CilDevice* device, CilSlotPool* pool, uint32_t* blockIndex, uint32_t* slotIndex) {
  uint32_t b = 0;
  const HRESULT status = takeBlock(device, pool, &b);
  if (status < 0) return status;
  CilSlotBlock* block = pool->blocks[b];
  // takeBlock returned a block whose `used` is below slotsPerBlock, so a free byte turns up as
  // long as `used` equals the number of set bytes.
  for (uint32_t s = 0; s < pool->slotsPerBlock; ++s) {
    if (block->inUse[s]) continue;
    block->inUse[s] = 1;
    ++block->used;
    pool->currentBlock = static_cast<int32_t>(b);
    *blockIndex = b;
    *slotIndex = s;
    return 0;
  }
  return kCilOutOfMemory;
}

// The block stays in the pool with its GPU memory, ready for later slots, even when its last slot
// is given back.
void cilSlotFree(CilSlotPool* pool, uint32_t b, uint32_t s) {
  if (!pool || b >= pool->blockCount || s >= pool->slotsPerBlock) return;
  CilSlotBlock* block = pool->blocks[b];
  // Freeing a slot twice is ignored; a second decrement would make `used` disagree with the slot
  // bytes and could wrap it below zero.
  if (!block->inUse[s]) return;
  block->inUse[s] = 0;
  --block->used;
}

uint8_t* cilSlotAddress(CilDevice* device, CilSlotPool* pool, uint32_t b, uint32_t s, uint8_t** address) {
  uint8_t* result = nullptr;
  if (pool && b < pool->blockCount && s < pool->slotsPerBlock) {
    CilSlotBlock* block = pool->blocks[b];
    if (!block->mapped) {
      void* cpu = nullptr;
      if (lockRecord(device, &block->allocation, 0, &cpu) >= 0) block->mapped = static_cast<uint8_t*>(cpu);
    }
    // Slot offsets use the slot size rounded down to whole 32-bit words: with slotBytes 30 the
    // stride is 28, so slot 3 starts at byte 84.
    if (block->mapped) result = block->mapped + s * (pool->slotBytes / 4) * 4;
  }
  if (address) *address = result;
  return result;
}

// Unlocks the whole block, so addresses obtained for its other slots become invalid too. On
// devices that keep blocks mapped this does nothing and leaves *address alone.
void cilSlotUnmap(CilSlotPool* pool, CilDevice* device, uint32_t b, uint8_t** address) {
  if (!cilMapsOnDemand(device) || !pool || b >= pool->blockCount) return;
  CilSlotBlock* block = pool->blocks[b];
  if (!block->mapped) return;
  unlockRecord(device, &block->allocation);
  block->mapped = nullptr;
  if (address) *address = nullptr;
}

// Entries without an allocation are skipped, and the first lock or unlock that fails ends the loop
// with its code, leaving later records untouched.
HRESULT cilTouchAllocations(CilDevice* device, CilAllocRecord* records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!records[i].allocation) continue;
    void* address = nullptr;
    HRESULT status = lockRecord(device, &records[i], kLockEntire, &address);
    if (status < 0) return status;
    status = unlockRecord(device, &records[i]);
    if (status < 0) return status;
  }
  return 0;
}

uint32_t cilFenceReached(CilDevice* device, CilSyncObject* fence, uint32_t valueLow, uint32_t valueHigh) {
  uint64_t completed = 0;
  // A failed read counts as not reached.
  if (cilReadSyncObject(device, fence, &completed) < 0) return 0;
  // Widening the high half before the shift keeps its bits: high 1 and low 5 compare as
  // 0x100000005.
  return completed >= (uint64_t{valueHigh} << 32 | valueLow) ? 1 : 0;
}

HRESULT cilUploadRingAlloc(CilDevice*, CilUploadRequest*) { return kCilFail; }
HRESULT cilUploadRingClose(CilDevice*) { return kCilFail; }

}  // namespace zticd
