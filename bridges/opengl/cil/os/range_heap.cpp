// First-fit range heap with coalescing.
#include "range_heap.h"

#include "os_memory.h"
#include "os_tags.h"

namespace zticd {

namespace {

// Hands out offsets from a range by first fit, and builds on that a ring of memory buffers that
// grows on demand. A range heap keeps its free ranges in a circular list sorted by offset around a
// sentinel, while allocated records are off the list and held by the caller. Each ring node pairs
// one such heap with a buffer of the same size, and a header before each block leads back to its
// node and record, so a block can be freed from its pointer alone. There is no locking here, so
// callers must serialise access to a heap or ring.
void unlink(RangeRecord* r) {
  r->prev->next = r->next;
  r->next->prev = r->prev;
}

// Passing the sentinel as the second argument appends at the tail, which also works on an empty
// list.
void insertBefore(RangeRecord* r, RangeRecord* before) {
  r->next = before;
  r->prev = before->prev;
  before->prev->next = r;
  before->prev = r;
}

}  // namespace

RangeHeap* osRangeHeapCreate(uint32_t size, uint32_t granularity) {
  if (size == 0) return nullptr;
  // Rounding in osRangeAlloc uses a bit mask, which is right only for powers of two: 16 passes, 24
  // is refused.
  if (granularity == 0 || (granularity & (granularity - 1)) != 0) return nullptr;
  void* block = nullptr;
  if (osAllocMem(sizeof(RangeHeap), kOsTagPool, &block) != kOsMemOk) return nullptr;
  auto* heap = static_cast<RangeHeap*>(block);
  heap->granularity = granularity;
  heap->freeBytes = size;
  heap->freeList.next = &heap->freeList;
  heap->freeList.prev = &heap->freeList;
  heap->recordPool = osObjPoolCreate(kRangeRecordsPerPage, sizeof(RangeRecord));
  auto* whole = heap->recordPool ? static_cast<RangeRecord*>(osObjPoolAlloc(heap->recordPool)) : nullptr;
  if (!whole) {
    osObjPoolDestroy(heap->recordPool);
    osFreeMem(heap);
    return nullptr;
  }
  // The heap starts as one free range covering everything. Its start is not stored here, so the
  // record has to come from the pool zeroed.
  whole->size = size;
  insertBefore(whole, &heap->freeList);
  return heap;
}

// The records live in the pool, so every RangeRecord pointer still held by a caller becomes
// invalid.
void osRangeHeapDelete(RangeHeap* heap) {
  if (!heap) return;
  osObjPoolDestroy(heap->recordPool);
  osFreeMem(heap);
}

RangeRecord* osRangeAlloc(uint32_t length, RangeHeap* heap, uint32_t alignment) {
  if (!heap || length == 0) return nullptr;
  const uint64_t granularity = heap->granularity;
  // With granularity 16, a length of 100 becomes 112. The 64-bit sum keeps lengths near the 32-bit
  // limit from wrapping to a small value.
  const uint64_t needed = (uint64_t{length} + granularity - 1) & ~(granularity - 1);
  // A quick refusal only: freeBytes adds up all fragments, so passing this test does not promise
  // that one range is large enough.
  if (needed > heap->freeBytes) return nullptr;
  const uint64_t m = alignment > granularity ? alignment : granularity;
  for (RangeRecord* r = heap->freeList.next; r != &heap->freeList; r = r->next) {
    const uint64_t rem = r->start % m;
    // For a range starting at 112 and an alignment of 256, the padding is 144; 112 needed bytes
    // then take 256 in total, and alignedStart is 256.
    const uint64_t padding = rem ? m - rem : 0;
    const uint64_t total = needed + padding;
    if (r->size < total) continue;
    RangeRecord* taken;
    // An exact fit reuses the free record itself and needs nothing from the pool.
    if (r->size == total) {
      unlink(r);
      taken = r;
    } else {
      taken = static_cast<RangeRecord*>(osObjPoolAlloc(heap->recordPool));
      if (!taken) return nullptr;
      // The front is cut off and the rest keeps its record and list position, so the list stays
      // sorted. The pool allocation comes first, so its failure leaves the heap unchanged.
      taken->start = r->start;
      r->start += static_cast<uint32_t>(total);
      r->size -= static_cast<uint32_t>(total);
    }
    taken->next = nullptr;
    taken->prev = nullptr;
    // The padding belongs to the allocated range, so freeing returns it as well.
    taken->size = static_cast<uint32_t>(total);
    taken->alignedStart = static_cast<uint32_t>(taken->start + padding);
    heap->allocationsInUse++;
    heap->freeBytes -= taken->size;
    return taken;
  }
  return nullptr;
}

// The range must be a live one from this same heap, because the counters are adjusted without a
// check. The record is either put on the free list or returned to the pool, so the caller must not
// use it afterwards.
void osRangeFree(RangeRecord* range, RangeHeap* heap) {
  if (!range || !heap) return;
  heap->allocationsInUse--;
  heap->freeBytes += range->size;
  const uint64_t end = uint64_t{range->start} + range->size;
  RangeRecord* predecessor = nullptr;
  RangeRecord* follower = nullptr;
  // The list is sorted, so the search can stop at the first range starting beyond the end of the
  // freed one.
  for (RangeRecord* r = heap->freeList.next; r != &heap->freeList && r->start <= end; r = r->next) {
    if (r->start == end) follower = r;
    if (uint64_t{r->start} + r->size == range->start) predecessor = r;
  }
  // Freeing 64 to 128 between free ranges 0 to 64 and 128 to 256 leaves one range, 0 to 256, and
  // returns two records to the pool.
  if (predecessor && follower) {
    predecessor->size += range->size + follower->size;
    unlink(follower);
    osObjPoolFree(follower, heap->recordPool);
    osObjPoolFree(range, heap->recordPool);
  } else if (predecessor) {
    predecessor->size += range->size;
    osObjPoolFree(range, heap->recordPool);
  } else if (follower) {
    // Moving the start down keeps the order, since no free range lies between the two.
    follower->start = range->start;
    follower->size += range->size;
    osObjPoolFree(range, heap->recordPool);
  } else {
    // In offset order: before the first free range that starts behind it.
    RangeRecord* before = heap->freeList.next;
    while (before != &heap->freeList && before->start < range->start) before = before->next;
    insertBefore(range, before);
  }
}

// ---- range ring ----

RangeRingNode* osRangeRingAddHeap(uint32_t size) {
  void* block = nullptr;
  if (osAllocMem(sizeof(RangeRingNode), kOsTagPool, &block) != kOsMemOk) return nullptr;
  auto* node = static_cast<RangeRingNode*>(block);
  node->heap = osRangeHeapCreate(size, kRangeRingAlignment);
  void* buffer = nullptr;
  if (!node->heap || osAllocMem(size, kOsTagPool, &buffer) != kOsMemOk) {
    osRangeHeapDelete(node->heap);
    osFreeMem(node);
    return nullptr;
  }
  node->buffer = static_cast<uint8_t*>(buffer);
  node->totalSize = size;
  node->lastFreeBytes = size;
  return node;
}

namespace {

// Appends at the tail, so older nodes are searched first, and adds to the total from which the
// next node's size is derived.
void linkNode(RangeRing* ring, RangeRingNode* node) {
  node->next = &ring->sentinel;
  node->prev = ring->sentinel.prev;
  ring->sentinel.prev->next = node;
  ring->sentinel.prev = node;
  ring->totalSize += node->totalSize;
}

void* carve(RangeRingNode* node, uint32_t length, uint32_t blockLength) {
  RangeRecord* range = osRangeAlloc(blockLength, node->heap, kRangeRingAlignment);
  if (!range) return nullptr;
  auto* header = reinterpret_cast<RangeRingBlockHeader*>(node->buffer + range->alignedStart);
  header->node = node;
  header->range = range;
  header->length = length;
  header->tag = kOsTagRingBlock;
  header->spare = 0;
  uint8_t* data = reinterpret_cast<uint8_t*>(header + 1);
  // Cleared on each allocation because the space may hold data from a block freed earlier.
  __builtin_memset(data, 0, length);
  return data;
}

}  // namespace

RangeRing* osRangeRingCreate(uint32_t firstSize) {
  void* block = nullptr;
  if (osAllocMem(sizeof(RangeRing), kOsTagPool, &block) != kOsMemOk) return nullptr;
  auto* ring = static_cast<RangeRing*>(block);
  ring->sentinel.next = &ring->sentinel;
  ring->sentinel.prev = &ring->sentinel;
  ring->firstSize = firstSize;
  RangeRingNode* node = osRangeRingAddHeap(firstSize);
  if (!node) {
    osFreeMem(ring);
    return nullptr;
  }
  linkNode(ring, node);
  return ring;
}

uint32_t osRangeRingAlloc(RangeRing* ring, uint32_t length, void** out) {
  if (!ring || !out) return 1;
  const uint64_t blockLength = uint64_t{length} + sizeof(RangeRingBlockHeader);
  // Leaves room for the slack added below, so that the size wanted for a new node still fits in 32
  // bits.
  if (blockLength > 0xFFFFFFFFu - 2 * kRangeRingAlignment) return 1;
  for (RangeRingNode* node = ring->sentinel.next; node != &ring->sentinel; node = node->next) {
    node->lastFreeBytes = node->heap->freeBytes;
    if (node->lastFreeBytes < blockLength) continue;
    // Enough free bytes may still be scattered over fragments; carve then returns null and the
    // search moves on.
    if (void* data = carve(node, length, static_cast<uint32_t>(blockLength))) {
      *out = data;
      return 0;
    }
  }
  // No node has room: add one of max(block + slack, twice the ring's size).
  const uint64_t wanted = blockLength + 2 * kRangeRingAlignment;
  const uint64_t doubled = uint64_t{ring->totalSize} * 2;
  // A ring of 4,096 bytes grows by 8,192 to 12,288, and the next node is 24,576. A 10,000-byte
  // request on the first ring gets 10,064 instead, because that exceeds the doubled size.
  uint64_t size = wanted > doubled ? wanted : doubled;
  if (size > 0x80000000u) size = wanted;  // doubling stops where sizes stop fitting
  RangeRingNode* node = osRangeRingAddHeap(static_cast<uint32_t>(size));
  if (!node) return 1;
  linkNode(ring, node);
  void* data = carve(node, length, static_cast<uint32_t>(blockLength));
  if (!data) return 1;
  *out = data;
  return 0;
}

// The pointer must be exactly the one handed out, since the header is found just before it. The
// node and its buffer stay in the ring for reuse.
void osRangeRingFree(void* block) {
  if (!block) return;
  RangeRingBlockHeader* header = osRangeRingHeader(block);
  osRangeFree(header->range, header->node->heap);
}

uint32_t osRangeHeapDestroy(RangeRingNode* node) {
  if (!node) return 0;
  // Read before the heap is deleted. A busy node is destroyed all the same; the result only
  // reports it.
  const uint32_t busy = node->heap && node->heap->allocationsInUse ? 1 : 0;
  if (node->next && node->prev) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
  }
  osFreeMem(node->buffer);
  osRangeHeapDelete(node->heap);
  osFreeMem(node);
  return busy;
}

// Each pass destroys the first node, which unlinks itself, until only the sentinel is left. Blocks
// still in use become invalid, and the nodes' busy results are dropped.
uint32_t osRangeRingDestroy(RangeRing* ring) {
  if (!ring) return 0;
  while (ring->sentinel.next != &ring->sentinel) osRangeHeapDestroy(ring->sentinel.next);
  osFreeMem(ring);
  return 0;
}

}  // namespace zticd
