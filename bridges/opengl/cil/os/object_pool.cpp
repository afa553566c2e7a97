// The object pool.
#include "object_pool.h"

#include <cstring>

#include "os_memory.h"
#include "os_tags.h"

namespace zticd {

namespace {

// Keeps equal-sized items in a doubly linked ring of pages, each with its own chain of free slots
// linked by index. Allocation pops a slot from the first page that has one and appends a larger
// page when none has. A free finds the owning page by address, pushes the slot back and releases
// the page if it is empty and not the first. No locks are taken, so callers must serialize their
// calls.
uint32_t slotBytes(uint32_t itemSize) { return kObjPoolLinkBytes + ((itemSize + 7u) & ~7u); }
uint32_t* slotLink(uint8_t* slot) { return reinterpret_cast<uint32_t*>(slot); }

ObjectPoolPage* newPage(uint32_t itemCount, uint32_t itemSize) {
  if (itemCount == 0 || itemSize == 0) return nullptr;
  // Computed in 64 bits so that a large count cannot wrap before the check below. For 64 items of
  // 20 bytes the slot is 32 bytes and the slots take 2,048.
  const uint64_t bytes = sizeof(ObjectPoolPage) + uint64_t{itemCount} * slotBytes(itemSize);
  if (bytes > 0xFFFFFFFFu) return nullptr;
  void* block = nullptr;
  if (osAllocMem(static_cast<uint32_t>(bytes), kOsTagPool, &block) != kOsMemOk) return nullptr;
  auto* page = static_cast<ObjectPoolPage*>(block);
  page->next = page;
  page->prev = page;
  page->pageSize = static_cast<uint32_t>(bytes);
  page->firstSlot = reinterpret_cast<uint8_t*>(page + 1);
  page->itemsPerPage = itemCount;
  page->itemSize = itemSize;
  const uint32_t stride = slotBytes(itemSize);
  for (uint32_t k = 0; k < itemCount; ++k) {
    *slotLink(page->firstSlot + size_t{k} * stride) = k + 1 < itemCount ? k + 1 : kObjPoolNoSlot;
  }
  // The count was checked to be nonzero, so slot 0 exists.
  page->freeHead = 0;
  return page;
}

}  // namespace

ObjectPoolPage* osObjPoolCreate(uint32_t itemCount, uint32_t itemSize) { return newPage(itemCount, itemSize); }

void* osObjPoolAlloc(ObjectPoolPage* pool) {
  if (!pool) return nullptr;
  ObjectPoolPage* page = pool;
  while (page->freeHead == kObjPoolNoSlot) {
    page = page->next;
    if (page == pool) {
      // The search went round the ring: the new page doubles the last page's
      // item count and closes the ring (it goes in before the first page).
      ObjectPoolPage* last = pool->prev;
      // Doubling in 64 bits avoids wrapping, and the cap keeps the count within 32 bits. A pool
      // started with 64 items grows by 128, then 256.
      const uint64_t count = uint64_t{last->itemsPerPage} * 2;
      page = newPage(count > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(count), pool->itemSize);
      if (!page) return nullptr;
      page->next = pool;
      page->prev = last;
      last->next = page;
      pool->prev = page;
      break;
    }
  }
  const uint32_t stride = slotBytes(page->itemSize);
  uint8_t* slot = page->firstSlot + size_t{page->freeHead} * stride;
  // The link must be read before the memset clears the whole slot, link included.
  page->freeHead = *slotLink(slot);
  page->itemsInUse++;
  std::memset(slot, 0, stride);
  return slot + kObjPoolLinkBytes;
}

void osObjPoolFree(void* item, ObjectPoolPage* pool) {
  if (!item || !pool) return;
  // The slot begins at the link word in front of the item.
  const uintptr_t address = reinterpret_cast<uintptr_t>(item) - kObjPoolLinkBytes;
  ObjectPoolPage* page = pool;
  do {
    const uint32_t stride = slotBytes(page->itemSize);
    const auto begin = reinterpret_cast<uintptr_t>(page->firstSlot);
    const uintptr_t end = begin + uintptr_t{page->itemsPerPage} * stride;
    if (address >= begin && address < end) {
      const uintptr_t offset = address - begin;
      if (offset % stride != 0) return;
      *slotLink(reinterpret_cast<uint8_t*>(address)) = page->freeHead;
      page->freeHead = static_cast<uint32_t>(offset / stride);
      page->itemsInUse--;
      // The first page is the pool's handle and stays. If a dropped page was the last, the next
      // growth doubles the count of the page before it.
      if (page->itemsInUse == 0 && page != pool) {
        page->prev->next = page->next;
        page->next->prev = page->prev;
        osFreeMem(page);
      }
      return;
    }
    page = page->next;
  } while (page != pool);
}

void osObjPoolDestroy(ObjectPoolPage* pool) {
  if (!pool) return;
  // The first page is freed after the loop, which compares against its address.
  ObjectPoolPage* page = pool->next;
  while (page != pool) {
    ObjectPoolPage* next = page->next;
    osFreeMem(page);
    page = next;
  }
  osFreeMem(pool);
}

}  // namespace zticd
