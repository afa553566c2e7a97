// The block pool: small fixed-size items in pages from the DLL heap.
// Items of at most 64 bytes live in bitmap pages, larger ones in list pages.
// The unlocked calls take the pool's first page; osBlockPoolAlloc takes the
// pool record and holds its lock when it has one.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

constexpr uint32_t kBlockPoolMaxBitmapItem = 64;
constexpr uint32_t kBlockPoolMinItem = 8;
// Bytes of items in a bitmap page (3,996 / item size items).
constexpr uint32_t kBlockPoolBitmapItemBytes = 3996;
constexpr uint32_t kBlockPoolBitmapWords = 16;

// The words every page starts with.
struct BlockPoolPage {
  uint32_t allocatorWord;  // 0 or nonzero: which zero-filling heap call takes pages
  uint32_t itemSize;
  uint32_t itemsPerPage;
  uint32_t itemsInUse;
};

// Bitmap page: a set bit marks a free item; items follow the header.
struct BlockPoolBitmapPage {
  BlockPoolPage head;
  uint32_t freeBits[kBlockPoolBitmapWords];
  BlockPoolBitmapPage* next;  // ring
};
static_assert(sizeof(BlockPoolBitmapPage) == 88);

// List page: slots of (link word + item); the link is the index of the next
// free slot (kBlockPoolNoSlot at the end). The link is 8 bytes wide so that
// items stay 8-byte aligned.
struct BlockPoolListPage {
  BlockPoolPage head;
  uint32_t freeHead;  // first free slot index
  uint32_t spare;
  BlockPoolListPage* next;  // ring
};
static_assert(sizeof(BlockPoolListPage) == 32);
constexpr uint32_t kBlockPoolNoSlot = 0xFFFFFFFFu;
constexpr uint32_t kBlockPoolListLinkBytes = 8;

// Pool record: the first page (never freed while the pool lives) and a lock.
struct BlockPool {
  BlockPoolPage* firstPage;
  CRITICAL_SECTION* lock;
};

// The driver's pool: 64-byte items, with a lock. Null when out of memory.
BlockPool* osBlockPoolCreate();
// Frees every page, the lock and the record (null ignored).
void osBlockPoolDestroy(BlockPool* pool);
// Zeroed item or null; holds the pool's lock when present.
void* osBlockPoolAlloc(BlockPool* pool);

// A first page for items of `itemSize` bytes (at least 8); bitmap page for
// items of at most 64 bytes, list page above. Null when out of memory or the
// item size is unusable.
BlockPoolPage* osBlockPoolCreatePages(uint32_t allocatorWord, uint32_t itemSize);
// Frees every page of the ring (null ignored).
void osBlockPoolFreePages(BlockPoolPage* firstPage);

// Unlocked forms: zeroed item or null.
void* osBlockPoolAllocBitmap(BlockPoolPage* firstPage);
void* osBlockPoolAllocList(BlockPoolPage* firstPage);
// Gives an item back (null, or an address in no page of the pool, is ignored).
void osBlockPoolFreeBitmap(void* item, BlockPoolPage* firstPage);
void osBlockPoolFreeList(void* item, BlockPoolPage* firstPage);

}  // namespace zticd
