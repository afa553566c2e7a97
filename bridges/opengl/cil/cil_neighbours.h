// Records and calls of the allocation manager, the GPU-memory thunks and the
// chip rendering layer that the chip-interface packets, slot pools, queries
// and sync objects use. Their owners define them; until their code lands,
// stub_cil_neighbours.cpp records the calls.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cm_neighbours.h"

namespace zticd {

struct CilDevice;
struct CmContext;

// One entry of an allocation record's instance array per device that uses
// the allocation: state 0xFF and value -2 at creation, {0xFF, -1} when free.
struct CilAllocInstance {
  uint8_t state;
  int32_t value;  // the device index
};
constexpr uint8_t kCilInstanceFree = 0xFF;

// One GPU allocation of the chip-interface layer, fields in order.
struct CilAllocRecord {
  uint32_t addressWord;  // private-data word 0; the kernel patches it
  uint32_t size;
  uint32_t alignmentClass;
  uint32_t firstSegment;
  uint32_t secondSegment;
  uint32_t flagsWord;
  SvcAllocation* allocation;  // the allocation handle (the allocation manager's record)
  uint32_t classCode;
  uint32_t allocationIndex;
  uint16_t flags;
  void* mapped;
  uint8_t lockCount;
  void* resource;  // the owning resource, or null
  uint32_t instanceCount;
  CilAllocInstance* instances;
};

// A request for one allocation of the chip-interface layer, fields in order.
struct CilAllocDesc {
  uint32_t size;
  uint32_t flags;  // 0x10: never sub-allocate
  uint32_t placement;
  uint32_t kind;
  void* resource;
  CilAllocRecord* privateData;  // the record to fill
  uint32_t instanceCount;
  uint32_t keepPlacement;
};

HRESULT cilAllocGpuMemory(const CilAllocDesc* desc, CilDevice* device);
HRESULT cilFreeGpuMemory(CilAllocRecord* record, CilDevice* device);

// Lock flags (D3DDDICB_LOCKFLAGS bits).
enum : uint32_t {
  kMmLockDonotWait = 1u << 2,
  kMmLockEntire = 1u << 4,
  kMmLockWriteOnly = 1u << 1,
  kMmLockDiscard = 1u << 7,
  kMmLockNoExistingReference = 1u << 8,
};

struct MmLockRequest {
  SvcAllocation* allocation;
  uint32_t privateWord;
  uint32_t pageCount;
  const uint32_t* pages;
  void* cpuAddress;  // out
  uint32_t flags;
  uint32_t storageChanged;  // out
};

struct MmUnlockRequest {
  uint32_t count;
  SvcAllocation** allocations;
};

HRESULT mmLock(CmContext* context, MmLockRequest* request);
HRESULT mmUnlock(CmContext* context, const MmUnlockRequest* request);

// The chip rendering layer's synchronisation block: at most 37 dwords at the
// cursor, which it advances.
void cilEmitSyncBlock(CilDevice* device, uint32_t flag, uint32_t** cursor);
// Chip class 14: the register packet of a query's state word and the
// pipeline flushes behind it; advances the cursor.
uint32_t cilEmitQueryClassState(CilDevice* device, uint32_t** cursor, uint32_t stateWord);

// The chip rendering layer's resource update: packets that copy the source
// bytes into the target allocation, at the cursor or in room of its own.
struct CilUpdateRequest {
  CilAllocRecord* target;
  uint32_t offset;
  uint32_t flags;  // 0x100 plus a stage code
  const void* source;
  uint32_t size;
};
HRESULT cilUpdateResourceData(const CilUpdateRequest* request, CilDevice* device, uint32_t** cursor);

// The shader compiler's constant-update packets of a stage (12 pixel
// shaders, 3 otherwise), within 28 + 3 x ((size + 256) / 256) dwords.
void scEmitConstantPackets(CilDevice* device, uint32_t stageCode, CilAllocRecord* constants, uint32_t size,
                           uint32_t zero, uint32_t** cursor);

}  // namespace zticd
