// First-fit allocation of offsets in a range, with coalescing on free; and
// the range ring, a growing arena of heap buffers carved by range heaps.
#pragma once

#include <cstdint>

#include "object_pool.h"

namespace zticd {

struct RangeRecord {
  RangeRecord* next;
  RangeRecord* prev;
  uint32_t size;          // bytes, alignment padding included
  uint32_t start;         // offset
  uint32_t alignedStart;  // start rounded up to the alignment
};

struct RangeHeap {
  uint32_t granularity;       // 4,096 or 16 (any power of two)
  uint32_t allocationsInUse;
  uint32_t freeBytes;
  RangeRecord freeList;       // sentinel; free ranges sorted by start
  ObjectPoolPage* recordPool; // range records, 64 per page
};

constexpr uint32_t kRangeRecordsPerPage = 64;

// A heap over [0, size). Null when out of memory or size is 0.
RangeHeap* osRangeHeapCreate(uint32_t size, uint32_t granularity);
// Frees the heap and all its records (allocated or free).
void osRangeHeapDelete(RangeHeap* heap);
// First fit of length bytes (rounded up to the granularity) at the larger of
// the alignment and the granularity. Null when nothing fits or length is 0.
RangeRecord* osRangeAlloc(uint32_t length, RangeHeap* heap, uint32_t alignment);
// Gives a range back and merges it with its free neighbours (null ignored).
void osRangeFree(RangeRecord* range, RangeHeap* heap);

// ---- range ring ----

struct RangeRingNode {
  RangeRingNode* next;
  RangeRingNode* prev;
  uint32_t totalSize;
  uint32_t lastFreeBytes;  // free bytes seen at the last allocation attempt
  RangeHeap* heap;         // null for the ring's sentinel
  uint8_t* buffer;
};

struct RangeRing {
  RangeRingNode sentinel;
  uint32_t firstSize;
  uint32_t totalSize;
};

// Header in front of every ring block: node, range record, requested length
// and the tag "PHCS". Pointer-wide fields make it 32 bytes so that the data
// behind it stays 16-byte aligned.
struct RangeRingBlockHeader {
  RangeRingNode* node;
  RangeRecord* range;
  uint32_t length;
  uint32_t tag;
  uint64_t spare;
};
static_assert(sizeof(RangeRingBlockHeader) == 32);
constexpr uint32_t kRangeRingAlignment = 16;

RangeRing* osRangeRingCreate(uint32_t firstSize);
// A node of `size` bytes (not yet in a ring), or null.
RangeRingNode* osRangeRingAddHeap(uint32_t size);
// 0 with a zeroed block of `length` bytes in *out; 1 when no memory.
uint32_t osRangeRingAlloc(RangeRing* ring, uint32_t length, void** out);
// Frees a node's buffer, range heap and the node (unlinking it from its
// ring). 1 when some range was still allocated, else 0.
uint32_t osRangeHeapDestroy(RangeRingNode* node);
// Destroys every node and the ring; 0.
uint32_t osRangeRingDestroy(RangeRing* ring);

// The header of a block handed out by osRangeRingAlloc.
inline RangeRingBlockHeader* osRangeRingHeader(void* block) {
  return static_cast<RangeRingBlockHeader*>(block) - 1;
}
// Gives a ring block back to its node's heap (null ignored).
void osRangeRingFree(void* block);

}  // namespace zticd
