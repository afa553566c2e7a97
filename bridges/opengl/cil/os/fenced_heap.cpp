// The fenced heap.
#include "fenced_heap.h"

#include "os_memory.h"
#include "os_tags.h"

namespace zticd {

namespace {

// Hands out ranges of a heap and holds each one back until the fences recorded on its block have
// passed. osFencedHeapAlloc pairs a range with a zeroed block record, osFencedBlockRecordUse notes
// uses on it, and osFencedHeapRelease either frees the block at once or queues it on the waiting
// ring. Reclaim, which a failed allocation also triggers, retests the queued blocks. A nonzero
// mode judges a block by its single latest fence; mode 0 checks one entry per slot, inline for low
// slots and in a linked list for the rest. No locks are taken here.
void freeOverflow(FencedBlock* block) {
  FencedUseEntry* entry = block->overflow;
  while (entry) {
    FencedUseEntry* next = entry->link;
    osFreeMem(entry);
    entry = next;
  }
  block->overflow = nullptr;
}

// An entry counts when the id standing at its slot is still the one that
// recorded it; a stale entry is ignored without reading its fence.
bool entryBusy(const FencedHeap* heap, const FencedUseEntry* entry, const uintptr_t* ids, uint32_t idCount) {
  // A missing table or a slot beyond its end also makes the entry stale, and this order keeps the
  // table from being read out of range.
  if (!ids || entry->slot >= idCount || ids[entry->slot] != entry->id) return false;
  return !osFencePassed(heap->currentFence(entry->id, entry->slot), entry->fence);
}

bool blockIdle(const FencedHeap* heap, uintptr_t context, FencedBlock* block) {
  if (block->pinned) return false;
  // The per-slot entries play no part in this mode.
  if (heap->mode) return osFencePassed(heap->currentFence(context, 0), block->fence);
  uint32_t idCount = 0;
  const uintptr_t* ids = heap->currentIds(context, &idCount);
  // Works on a copy, since the loop uses up its bits and inlineMask must survive for the next
  // test.
  block->workingMask = block->inlineMask;
  while (block->workingMask) {
    const uint32_t slot = static_cast<uint32_t>(__builtin_ctz(block->workingMask));
    // Clears the lowest set bit: a mask of binary 10010 yields slot 1, then slot 4.
    block->workingMask &= block->workingMask - 1;
    if (entryBusy(heap, &block->inlineUses[slot], ids, idCount)) return false;
  }
  for (block->cursor = block->overflow; block->cursor; block->cursor = block->cursor->link) {
    if (entryBusy(heap, block->cursor, ids, idCount)) return false;
  }
  return true;
}

void freeBlock(FencedHeap* heap, FencedBlock* block) {
  // The range and the overflow list are reached through the record, so the record goes back last.
  osRangeFree(block->range, heap->heap);
  freeOverflow(block);
  osObjPoolFree(block, heap->blockPool);
}

}  // namespace

bool osFencedBlockIdle(const FencedHeap* heap, uintptr_t context, FencedBlock* block) {
  return heap && block && blockIdle(heap, context, block);
}

// The signed reading decides: current 5 against recorded 7 gives -2, still busy; 7 against 7 gives
// 0, passed.
bool osFencePassed(uint64_t current, uint64_t recorded) {
  // Fences count up in 64 bits and never wrap in a process's life; judging
  // by the low 32 bits alone would call a fence 2^31 or more ahead passed.
  return static_cast<int64_t>(current - recorded) >= 0;
}

FencedHeap* osFencedHeapCreate(uint32_t mode, uint32_t size, FencedCurrentFenceProc currentFence,
                               FencedCurrentIdsProc currentIds) {
  // Mode 0 needs the id table as well, because blockIdle calls currentIds without a check.
  if (!currentFence || (mode == 0 && !currentIds)) return nullptr;
  void* block = nullptr;
  if (osAllocMem(sizeof(FencedHeap), kOsTagPool, &block) != kOsMemOk) return nullptr;
  auto* heap = static_cast<FencedHeap*>(block);
  heap->heap = osRangeHeapCreate(size, kFencedHeapGranularity);
  heap->blockPool = osObjPoolCreate(kFencedBlocksPerPage, sizeof(FencedBlock));
  if (!heap->heap || !heap->blockPool) {
    osRangeHeapDelete(heap->heap);
    osObjPoolDestroy(heap->blockPool);
    osFreeMem(heap);
    return nullptr;
  }
  // An empty ring is the sentinel linked to itself, so inserting and removing need no special
  // case.
  heap->waiting.next = &heap->waiting;
  heap->waiting.prev = &heap->waiting;
  heap->mode = mode;
  heap->currentFence = currentFence;
  heap->currentIds = currentIds;
  return heap;
}

FencedBlock* osFencedHeapAlloc(FencedHeap* heap, uintptr_t context, uint32_t length, uint32_t alignment) {
  if (!heap) return nullptr;
  RangeRecord* range = osRangeAlloc(length, heap->heap, alignment);
  if (!range) {
    osFencedHeapReclaim(context, heap);
    range = osRangeAlloc(length, heap->heap, alignment);
    if (!range) return nullptr;
  }
  auto* block = static_cast<FencedBlock*>(osObjPoolAlloc(heap->blockPool));
  if (!block) {
    // No use has been recorded on this range yet, so it can go back without a fence test.
    osRangeFree(range, heap->heap);
    return nullptr;
  }
  block->range = range;
  return block;
}

uint32_t osFencedBlockRecordUse(FencedBlock* block, uint32_t slot, uint64_t fence, uintptr_t id) {
  if (!block) return 0;
  // Stored without comparison, so in a nonzero mode the last fence given counts; callers must
  // record them in rising order.
  block->fence = fence;
  FencedUseEntry* entry = nullptr;
  if (slot < kFencedInlineSlots) {
    entry = &block->inlineUses[slot];
    block->inlineMask |= 1u << slot;
  } else {
    // Looks for the slot's existing entry first, so a repeated use overwrites it and the list
    // holds one entry per slot.
    for (entry = block->overflow; entry && entry->slot != slot; entry = entry->link) {
    }
    if (!entry) {
      void* node = nullptr;
      if (osAllocMem(sizeof(FencedUseEntry), kOsTagPool, &node) != kOsMemOk) {
        block->pinned = 1;
        return kOsMemOutOfMemory;
      }
      entry = static_cast<FencedUseEntry*>(node);
      entry->link = block->overflow;
      block->overflow = entry;
    }
  }
  entry->id = id;
  entry->slot = slot;
  entry->fence = fence;
  return 0;
}

void osFencedHeapRelease(FencedHeap* heap, uintptr_t context, FencedBlock* block) {
  if (!heap || !block) return;
  if (blockIdle(heap, context, block)) {
    freeBlock(heap, block);
    return;
  }
  // Joins at the tail, so reclaim meets blocks in the order they were released. The block's links
  // are set before its neighbours are changed.
  block->next = &heap->waiting;
  block->prev = heap->waiting.prev;
  heap->waiting.prev->next = block;
  heap->waiting.prev = block;
  heap->waitingCount++;
}

uint32_t osFencedHeapReclaim(uintptr_t context, FencedHeap* heap) {
  if (!heap) return 0;
  uint32_t freed = 0;
  FencedBlock* block = heap->waiting.next;
  while (block != &heap->waiting) {
    // Read before the block can be freed, because its record goes back to the pool.
    FencedBlock* next = block->next;
    if (blockIdle(heap, context, block)) {
      block->prev->next = block->next;
      block->next->prev = block->prev;
      heap->waitingCount--;
      freeBlock(heap, block);
      freed = 1;
    }
    block = next;
  }
  return freed;
}

void osFencedHeapDestroy(FencedHeap* heap) {
  if (!heap) return;
  // Overflow entries are separate allocations and must go before the pool pages that hold the
  // records pointing to them. No fence is tested here, so the GPU must already be done with the
  // heap.
  for (FencedBlock* block = heap->waiting.next; block != &heap->waiting; block = block->next) freeOverflow(block);
  osRangeHeapDelete(heap->heap);
  osObjPoolDestroy(heap->blockPool);
  osFreeMem(heap);
}

}  // namespace zticd
