// The fenced heap: a range heap whose blocks go back to the heap only after
// the GPU has passed every fence recorded on them. Blocks released while
// still busy wait in a ring until a reclaim finds them idle.
#pragma once

#include <cstdint>

#include "object_pool.h"
#include "range_heap.h"

namespace zticd {

constexpr uint32_t kFencedInlineSlots = 8;

// Owner callbacks. Ids and contexts are pointer-wide (an id is the context
// that recorded the use).
//   current fence: with a nonzero mode (context, 0); with mode 0 (id, slot)
//   current-id table: the id standing at each slot, and the slot count
typedef uint64_t (*FencedCurrentFenceProc)(uintptr_t contextOrId, uint32_t slot);
typedef const uintptr_t* (*FencedCurrentIdsProc)(uintptr_t context, uint32_t* slotCount);

struct FencedUseEntry {
  FencedUseEntry* link;
  uintptr_t id;
  uint32_t slot;
  uint32_t spare;
  uint64_t fence;
};

struct FencedBlock {
  FencedBlock* next;  // waiting ring
  FencedBlock* prev;
  RangeRecord* range;
  uint64_t fence;     // the latest fence recorded (nonzero mode)
  FencedUseEntry inlineUses[kFencedInlineSlots];
  uint32_t inlineMask;
  uint32_t workingMask;
  FencedUseEntry* overflow;  // slots above 7, from the DLL heap
  FencedUseEntry* cursor;
  // Set when a use could not be recorded (no memory for an overflow entry):
  // the block is then never taken for idle and keeps its range until the
  // heap is destroyed, so the GPU never sees its memory reused.
  uint32_t pinned;
};

struct FencedHeap {
  RangeHeap* heap;
  uint32_t waitingCount;
  FencedBlock waiting;       // sentinel of the waiting ring
  ObjectPoolPage* blockPool; // block records, 64 per page
  uint32_t mode;
  FencedCurrentFenceProc currentFence;
  FencedCurrentIdsProc currentIds;
};

constexpr uint32_t kFencedHeapGranularity = 4096;
constexpr uint32_t kFencedBlocksPerPage = 64;

// True when the GPU has passed `recorded`, given the fence it reports now:
// the signed 64-bit difference current - recorded is not negative. Both
// modes use it, so neither wraps at 2^32.
bool osFencePassed(uint64_t current, uint64_t recorded);

FencedHeap* osFencedHeapCreate(uint32_t mode, uint32_t size, FencedCurrentFenceProc currentFence,
                               FencedCurrentIdsProc currentIds);
// A zeroed block record holding its range, or null; reclaims waiting blocks
// and tries once more when the first attempt fails.
FencedBlock* osFencedHeapAlloc(FencedHeap* heap, uintptr_t context, uint32_t length, uint32_t alignment);
// Records a use of the block by slot `slot` at `fence` on behalf of `id`.
// 0, or 3 when an overflow entry could not be had (the block is then pinned).
uint32_t osFencedBlockRecordUse(FencedBlock* block, uint32_t slot, uint64_t fence, uintptr_t id);
// True when no use recorded on the block is still ahead of the GPU.
bool osFencedBlockIdle(const FencedHeap* heap, uintptr_t context, FencedBlock* block);
// An idle block goes back to the heap; a busy one waits (null ignored).
void osFencedHeapRelease(FencedHeap* heap, uintptr_t context, FencedBlock* block);
// Releases every waiting block that has become idle; 1 when any was freed.
uint32_t osFencedHeapReclaim(uintptr_t context, FencedHeap* heap);
void osFencedHeapDestroy(FencedHeap* heap);

}  // namespace zticd
