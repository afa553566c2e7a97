// The block pool.
#include "block_pool.h"

#include <cstring>

#include "os_lock.h"
#include "os_memory.h"
#include "os_tags.h"

namespace zticd {

namespace {

// Hands out zeroed items of one size from a ring of pages and takes them back by address. The item
// size decides between bitmap and list pages, and osBlockPoolAlloc and osBlockPoolFreePages repeat
// that comparison to learn which page type they hold. Allocation walks the ring to a page with
// room and adds one when all are full. A free walks the same ring to the page whose item area
// holds the address, then drops that page if it became empty. osBlockPoolAlloc takes the lock; the
// page-level calls leave locking to their caller.
constexpr uint32_t kBitmapPageBytes = sizeof(BlockPoolBitmapPage) + kBlockPoolBitmapItemBytes;

void* allocPage(uint32_t allocatorWord, uint32_t bytes) {
  void* page = nullptr;
  const uint32_t rc = allocatorWord ? osAllocPoolMem(bytes, kOsTagPool, &page) : osAllocMem(bytes, kOsTagPool, &page);
  return rc == kOsMemOk ? page : nullptr;
}

uint32_t listPageBytes(uint32_t itemSize) {
  if (itemSize <= 256) return 16368;
  if (itemSize <= 1024) return 65520;
  return 131056;
}

// Rounds the item up to a multiple of 8 and adds the link, so each slot starts 8-byte aligned: 65
// bytes become 72, and the slot takes 80.
uint32_t listSlotBytes(uint32_t itemSize) {
  return kBlockPoolListLinkBytes + ((itemSize + 7u) & ~7u);
}

uint8_t* bitmapItems(BlockPoolBitmapPage* page) { return reinterpret_cast<uint8_t*>(page + 1); }
uint8_t* listSlots(BlockPoolListPage* page) { return reinterpret_cast<uint8_t*>(page + 1); }
uint32_t* slotLink(uint8_t* slot) { return reinterpret_cast<uint32_t*>(slot); }

BlockPoolBitmapPage* newBitmapPage(uint32_t allocatorWord, uint32_t itemSize) {
  auto* page = static_cast<BlockPoolBitmapPage*>(allocPage(allocatorWord, kBitmapPageBytes));
  if (!page) return nullptr;
  page->head.allocatorWord = allocatorWord;
  page->head.itemSize = itemSize;
  page->head.itemsPerPage = kBlockPoolBitmapItemBytes / itemSize;
  // Sets one bit per item and relies on the page arriving zero-filled. With 64-byte items there
  // are 3996 / 64 = 62 of them, so word 1 gets bits 0 to 29; the bits past the last item stay 0
  // and are never handed out.
  for (uint32_t k = 0; k < page->head.itemsPerPage; ++k) page->freeBits[k / 32] |= 1u << (k % 32);
  page->next = page;
  return page;
}

BlockPoolListPage* newListPage(uint32_t allocatorWord, uint32_t itemSize) {
  const uint32_t pageBytes = listPageBytes(itemSize);
  // Whole slots that fit behind the header: for 100-byte items the slot is 112 bytes, and (16368 -
  // 32) / 112 gives 145.
  const uint32_t perPage = (pageBytes - sizeof(BlockPoolListPage)) / listSlotBytes(itemSize);
  // An item of 131,016 bytes still gives one slot; one of 131,017 rounds up past the page and
  // gives none.
  if (perPage == 0) return nullptr;
  auto* page = static_cast<BlockPoolListPage*>(allocPage(allocatorWord, pageBytes));
  if (!page) return nullptr;
  page->head.allocatorWord = allocatorWord;
  page->head.itemSize = itemSize;
  page->head.itemsPerPage = perPage;
  const uint32_t stride = listSlotBytes(itemSize);
  // Chains the slots in index order, each link naming the next slot and the last one ending the
  // chain.
  for (uint32_t k = 0; k < perPage; ++k) {
    *slotLink(listSlots(page) + size_t{k} * stride) = (k + 1 < perPage) ? k + 1 : kBlockPoolNoSlot;
  }
  page->freeHead = 0;
  page->next = page;
  return page;
}

bool bitmapPageHasRoom(const BlockPoolBitmapPage* page) { return page->head.itemsInUse < page->head.itemsPerPage; }
bool listPageHasRoom(const BlockPoolListPage* page) { return page->freeHead != kBlockPoolNoSlot; }

// Both page kinds keep their pages in a ring through `next`, the first page
// standing for the pool.

// The first page of the ring with a free item; when every page is full a new
// one joins the ring behind the last. Null when no page can be had.
template <typename Page>
Page* pageWithRoom(Page* first, bool (*hasRoom)(const Page*), Page* (*newPage)(uint32_t, uint32_t)) {
  Page* page = first;
  Page* last = first;
  for (;;) {
    if (hasRoom(page)) return page;
    last = page;
    page = page->next;
    // Back at the start, so every page was full and `last` is the page whose `next` closes the
    // ring.
    if (page == first) {
      page = newPage(first->head.allocatorWord, first->head.itemSize);
      if (!page) return nullptr;
      // Takes over the closing link before `last` is redirected. With a single page, `last` is the
      // first page itself and the result is a ring of two.
      page->next = last->next;
      last->next = page;
      return page;
    }
  }
}

// A page other than the first leaves the ring and is freed once it is empty.
template <typename Page>
void releaseIfEmpty(Page* page, Page* prev, Page* first) {
  // The first page stays even when empty, because callers hold its address as the pool. The walk
  // starts there with a null `prev`, so any page that passes this test has a real predecessor.
  if (page->head.itemsInUse == 0 && page != first) {
    prev->next = page->next;
    osFreeMem(page);
  }
}

template <typename Page>
void freeRing(Page* first) {
  // Starts behind the first page and frees that one last, since its address is what ends the loop.
  Page* page = first->next;
  while (page != first) {
    Page* next = page->next;
    osFreeMem(page);
    page = next;
  }
  osFreeMem(first);
}

}  // namespace

BlockPoolPage* osBlockPoolCreatePages(uint32_t allocatorWord, uint32_t itemSize) {
  // The minimum keeps the bitmap large enough: 8-byte items give 499 per page, within the 512 bits
  // of 16 words, while 7-byte items would need 570.
  if (itemSize < kBlockPoolMinItem) return nullptr;
  if (itemSize <= kBlockPoolMaxBitmapItem) {
    BlockPoolBitmapPage* page = newBitmapPage(allocatorWord, itemSize);
    // The head is the first member of either page type, so its address is also the page's address
    // and can be cast back later.
    return page ? &page->head : nullptr;
  }
  BlockPoolListPage* page = newListPage(allocatorWord, itemSize);
  return page ? &page->head : nullptr;
}

void osBlockPoolFreePages(BlockPoolPage* firstPage) {
  if (!firstPage) return;
  if (firstPage->itemSize <= kBlockPoolMaxBitmapItem) {
    freeRing(reinterpret_cast<BlockPoolBitmapPage*>(firstPage));
  } else {
    freeRing(reinterpret_cast<BlockPoolListPage*>(firstPage));
  }
}

BlockPool* osBlockPoolCreate() {
  void* block = nullptr;
  if (osAllocMem(sizeof(BlockPool), kOsTagPool, &block) != kOsMemOk) return nullptr;
  auto* pool = static_cast<BlockPool*>(block);
  pool->firstPage = osBlockPoolCreatePages(0, kBlockPoolMaxBitmapItem);
  // The lock is tried only once a page exists. Either failure lands here, and osBlockPoolFreePages
  // accepts the null page of the first case.
  if (!pool->firstPage || osCreateLock(&pool->lock) != kOsMemOk) {
    osBlockPoolFreePages(pool->firstPage);
    osFreeMem(pool);
    return nullptr;
  }
  return pool;
}

// The lock is not taken here, so no other thread may still be using the pool.
void osBlockPoolDestroy(BlockPool* pool) {
  if (!pool) return;
  osBlockPoolFreePages(pool->firstPage);
  osDestroyLock(&pool->lock);
  osFreeMem(pool);
}

void* osBlockPoolAlloc(BlockPool* pool) {
  if (!pool || !pool->firstPage) return nullptr;
  if (pool->lock) EnterCriticalSection(pool->lock);
  // The lock covers the ring walk as well as the item, because a full pool links in a new page
  // during this call.
  void* item = pool->firstPage->itemSize <= kBlockPoolMaxBitmapItem ? osBlockPoolAllocBitmap(pool->firstPage)
                                                                     : osBlockPoolAllocList(pool->firstPage);
  if (pool->lock) LeaveCriticalSection(pool->lock);
  return item;
}

void* osBlockPoolAllocBitmap(BlockPoolPage* firstPage) {
  if (!firstPage) return nullptr;
  BlockPoolBitmapPage* page =
      pageWithRoom(reinterpret_cast<BlockPoolBitmapPage*>(firstPage), bitmapPageHasRoom, newBitmapPage);
  if (!page) return nullptr;
  for (uint32_t w = 0; w < kBlockPoolBitmapWords; ++w) {
    // A zero word has no free item, and __builtin_ctz is undefined for 0.
    if (page->freeBits[w] == 0) continue;
    const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(page->freeBits[w]));
    page->freeBits[w] &= ~(1u << bit);
    page->head.itemsInUse++;
    // Word and bit together give the item index: word 1, bit 3 is item 35, which with 64-byte
    // items lies 2,240 bytes into the item area.
    uint8_t* item = bitmapItems(page) + size_t{w * 32 + bit} * page->head.itemSize;
    std::memset(item, 0, page->head.itemSize);
    return item;
  }
  return nullptr;  // counts and bitmap disagree: the page is corrupt
}

void osBlockPoolFreeBitmap(void* item, BlockPoolPage* firstPage) {
  if (!item || !firstPage) return;
  auto* first = reinterpret_cast<BlockPoolBitmapPage*>(firstPage);
  const auto address = reinterpret_cast<uintptr_t>(item);
  BlockPoolBitmapPage* prev = nullptr;
  BlockPoolBitmapPage* page = first;
  do {
    const auto begin = reinterpret_cast<uintptr_t>(bitmapItems(page));
    // Ends after the last whole item, not at the end of the page: 62 items of 64 bytes cover 3,968
    // of the 3,996 bytes.
    const uintptr_t end = begin + uintptr_t{page->head.itemsPerPage} * page->head.itemSize;
    if (address >= begin && address < end) {
      const uint32_t offset = static_cast<uint32_t>(address - begin);
      if (offset % page->head.itemSize != 0) return;  // not an item address
      const uint32_t k = offset / page->head.itemSize;
      const uint32_t mask = 1u << (k % 32);
      if (page->freeBits[k / 32] & mask) return;  // already free
      page->freeBits[k / 32] |= mask;
      page->head.itemsInUse--;
      // May free the page, so nothing reads it afterwards.
      releaseIfEmpty(page, prev, first);
      return;
    }
    prev = page;
    page = page->next;
  } while (page != first);
}

void* osBlockPoolAllocList(BlockPoolPage* firstPage) {
  if (!firstPage) return nullptr;
  BlockPoolListPage* page = pageWithRoom(reinterpret_cast<BlockPoolListPage*>(firstPage), listPageHasRoom, newListPage);
  if (!page) return nullptr;
  const uint32_t stride = listSlotBytes(page->head.itemSize);
  uint8_t* slot = listSlots(page) + size_t{page->freeHead} * stride;
  // Takes the next free index out of the link before the memset below wipes it.
  page->freeHead = *slotLink(slot);
  page->head.itemsInUse++;
  std::memset(slot, 0, stride);
  return slot + kBlockPoolListLinkBytes;
}

void osBlockPoolFreeList(void* item, BlockPoolPage* firstPage) {
  if (!item || !firstPage) return;
  auto* first = reinterpret_cast<BlockPoolListPage*>(firstPage);
  // Steps back from the item to its slot, whose start is what the range and stride checks below
  // work on.
  const auto address = reinterpret_cast<uintptr_t>(item) - kBlockPoolListLinkBytes;
  BlockPoolListPage* prev = nullptr;
  BlockPoolListPage* page = first;
  do {
    const uint32_t stride = listSlotBytes(page->head.itemSize);
    const auto begin = reinterpret_cast<uintptr_t>(listSlots(page));
    const uintptr_t end = begin + uintptr_t{page->head.itemsPerPage} * stride;
    if (address >= begin && address < end) {
      const uint32_t offset = static_cast<uint32_t>(address - begin);
      if (offset % stride != 0) return;
      uint8_t* slot = reinterpret_cast<uint8_t*>(address);
      *slotLink(slot) = page->freeHead;
      // The freed slot becomes the head, so it is the next one handed out from this page. With a
      // stride of 80, offset 240 is slot 3.
      page->freeHead = offset / stride;
      page->head.itemsInUse--;
      releaseIfEmpty(page, prev, first);
      return;
    }
    prev = page;
    page = page->next;
  } while (page != first);
}

}  // namespace zticd
