// The allocation manager: the one door through which the chip-interface
// layer creates, frees, locks and unlocks video memory, over the
// sub-allocator's heap blocks or dedicated kernel allocations.
#pragma once

#include <cstdint>

#include <windows.h>
#include <win/d3dkmthk.h>

#include "cm_context.h"
#include "cil/os/os_escape.h"
#include "svc_allocation.h"
#include "vidmem_suballoc.h"

namespace zticd {

constexpr uint32_t kMmMaxEntries = 51;
// A request above this size is never sub-allocated.
constexpr uint32_t kMmLargestSubAllocation = 0x400000;

struct MmAllocationEntry {
  SvcAllocation* allocation;  // in: 0 or an allocation to re-create; out: the record
  const void* systemMemory;
  uint32_t reserved;
  AllocationPrivateData* privateData;
  uint32_t privateDataSize;
};

struct MmAllocRequest {
  SvcResource* resource;
  const void* resourceData;
  uint32_t resourceDataSize;
  uint32_t count;  // at most 51
  MmAllocationEntry* entries;
  uint32_t useReserved;  // bit 0: blocks from the reserved range
  uint32_t dedicated;    // non-zero: never sub-allocate
};

struct MmCreateResult {
  uint32_t resourceHandle;
  uint32_t allocationIds[kMmMaxEntries];
  uint8_t subAllocated;
  uint64_t reservedAddress[kMmMaxEntries];
  uint8_t unlisted[kMmMaxEntries];
  D3DKMT_HANDLE kernelHandles[kMmMaxEntries];
  uint32_t offsets[kMmMaxEntries];
  int32_t* listIndexArrays[kMmMaxEntries];
};

struct MmFreeRequest {
  SvcResource* resource;
  uint32_t count;
  SvcAllocation** allocations;  // when resource is null
};

struct MmLockRequest {
  SvcAllocation* allocation;
  uint32_t privateWord;
  uint32_t pageCount;
  const UINT* pages;
  void* cpuAddress;  // out
  uint32_t flags;    // lock flag bits
  uint32_t storageChanged;  // out
};

struct MmUnlockRequest {
  uint32_t count;
  SvcAllocation** allocations;
};

struct MmOpenRequest {
  D3DKMT_HANDLE sharedHandle;  // in: 0 asks for the primary; out: the handle used
  uint32_t allocationCount;
  D3DKMT_HANDLE resourceHandle;
  uint32_t reserved;
  D3DDDI_OPENALLOCATIONINFO* allocationInfos;  // then the private driver data
};

// The shared lock counter at the start of a context's shared block.
struct MmSharedLockCounter {
  volatile LONG lock;
  volatile LONG count;
};

HRESULT mmAlloc(CmContext* context, MmAllocRequest* request);
HRESULT mmFree(CmContext* context, MmFreeRequest* request);
HRESULT mmLock(CmContext* context, MmLockRequest* request);
HRESULT mmUnlock(CmContext* context, MmUnlockRequest* request);
NTSTATUS mmAllocPrimary(CmContext* context, MmOpenRequest* request);
NTSTATUS mmFreeOpenedResource(MmOpenRequest* request, CmContext* context);
uint32_t mmCreateHeap(CmContext* context);
// The engine whose current buffer uses the allocation (the highest), or -1.
int32_t mmReferencingEngine(const CmContext* context, const SvcAllocation* allocation);

HRESULT mmiCreateHeapAllocations(CmContext* context, MmAllocRequest* request, MmCreateResult* result);
HRESULT mmiFreeAmAllocations(CmContext* context, uint32_t group, const uint32_t* ids, uint32_t count);
HRESULT mmiLockAmAllocation(CmContext* context, MmLockRequest* request, uint32_t* blockIndex);
// Before blocks that another context's open buffer may still name are
// freed (the block at `index` and those chained behind it): records on each
// a use by every other command context with fences, at the fence its open
// buffer will carry. Under the sub-allocator's lock.
void mmHoldForOpenBuffers(CmContext* context, MmHeap* heap, int32_t index);
HRESULT mmiUnlockAmAllocations(CmContext* context, MmUnlockRequest* request);

}  // namespace zticd
