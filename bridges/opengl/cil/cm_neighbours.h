// The allocation manager's and the sub-allocator's records and calls that the
// command manager works with. The allocation-manager code owns them; until it
// lands, stub_cm_neighbours.cpp records the calls.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct CmContext;
struct SvcResource;

// One allocation of the client driver, in record order.
struct SvcAllocation {
  SvcAllocation* next;  // links: the resource's list, or an engine's deferred list
  SvcAllocation* previous;
  uint32_t allocationId;  // kernel handle (dedicated) or the sub-allocator's block index
  SvcResource* resource;
  int32_t listIndex[4];     // own allocation-list indices per context index 0-3; -1 when not listed
  uint32_t referenceState;  // 0 unreferenced, 1 read, 3 written by the current buffer
  uint32_t segmentSet;
  uint8_t subAllocated;  // a block of the sub-allocator
  uint8_t unlisted;      // a block of the reserved range: never in the kernel's lists
  uint64_t reservedAddress;
  uint32_t kernelHandle;  // the handle that goes into the allocation list
  uint32_t baseOffset;    // bytes into that kernel allocation
  int32_t* listIndexArray;  // the pool's shared array, or listIndex
  int32_t referenceIndex[4];  // reference-table indices per context index 0-3; -1 when absent
};

struct SvcResource {
  SvcResource* next;  // links while its destruction is deferred
  SvcResource* previous;
  CmContext* context;
  uint32_t handle;
  uint32_t reserved;
  SvcAllocation* allocations;
};

struct MmFreeRequest {
  SvcResource* resource;  // or null
  uint32_t count;
  SvcAllocation** allocations;  // used when resource is null
};

// Destroys a resource or up to 51 allocations.
HRESULT mmFree(CmContext* context, const MmFreeRequest* request);

// The adapter's video-memory sub-allocator.
struct MmHeap;
// Records that the block is used by a submission until the fence value
// passes on the engine of `ownerId` (context index x 2 + engine).
void mmHeapMarkBlockFence(uint32_t ownerId, CmContext* context, MmHeap* heap, uint32_t blockIndex, uint64_t fence);

}  // namespace zticd
