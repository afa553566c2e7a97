// GPU slot pools: small pieces of GPU memory that the GPU writes and the CPU
// reads (query results, counters, timestamps), carved in equal slots from
// blocks of one allocation each. Also the wait-for-idle touch of allocations,
// the fence test against a sync object and the (never enabled) upload ring.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_neighbours.h"

namespace zticd {

struct CilDevice;
struct CilSyncObject;

struct CilSlotBlock {
  CilAllocRecord allocation;
  uint8_t* mapped;   // CPU address while locked, else null
  uint8_t* inUse;    // one byte per slot
  uint32_t used;     // slots handed out
};

struct CilSlotPool {
  CilSlotBlock** blocks;
  uint32_t blockCount;
  uint32_t blockCapacity;
  uint32_t blockBytes;
  uint32_t slotsPerBlock;
  uint32_t slotBytes;
  int32_t currentBlock;  // the block that served the last slot; -1 at creation
};

constexpr HRESULT kCilOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT kCilFail = static_cast<HRESULT>(0x80004005u);

// Null when out of memory or for a pool without slots.
CilSlotPool* cilSlotPoolCreate(uint32_t blockBytes, uint32_t slotsPerBlock);
HRESULT cilSlotPoolDestroy(CilDevice* device, CilSlotPool** pool);
HRESULT cilSlotAlloc(CilDevice* device, CilSlotPool* pool, uint32_t* block, uint32_t* slot);
// Gives a slot back to its block.
void cilSlotFree(CilSlotPool* pool, uint32_t block, uint32_t slot);
// Maps the block when needed; the slot's CPU address, or null.
uint8_t* cilSlotAddress(CilDevice* device, CilSlotPool* pool, uint32_t block, uint32_t slot, uint8_t** address);
void cilSlotUnmap(CilSlotPool* pool, CilDevice* device, uint32_t block, uint8_t** address);

HRESULT cilTouchAllocations(CilDevice* device, CilAllocRecord* records, uint32_t count);
uint32_t cilFenceReached(CilDevice* device, CilSyncObject* fence, uint32_t valueLow, uint32_t valueHigh);

// The process-wide upload ring is never enabled: both fail with 0x80004005
// and callers take their other upload path.
struct CilUploadRequest {
  uint32_t size;
  uint32_t offset;  // out
};
HRESULT cilUploadRingAlloc(CilDevice* device, CilUploadRequest* request);
HRESULT cilUploadRingClose(CilDevice* device);

}  // namespace zticd
