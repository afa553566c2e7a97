// The object pool: fixed-size records in a ring of growing pages from the
// DLL heap. Each slot is a link word followed by the item; a page that runs
// out is followed by one with twice as many items.
#pragma once

#include <cstdint>

namespace zticd {

constexpr uint32_t kObjPoolNoSlot = 0xFFFFFFFFu;
// The link in front of each item is 8 bytes so that items stay 8-aligned.
constexpr uint32_t kObjPoolLinkBytes = 8;

struct ObjectPoolPage {
  ObjectPoolPage* next;  // ring
  ObjectPoolPage* prev;
  uint32_t zero;
  uint8_t* firstSlot;
  uint32_t pageSize;     // bytes, header included
  uint32_t itemsInUse;
  uint32_t itemsPerPage;
  uint32_t itemSize;
  uint32_t freeHead;     // slot index or kObjPoolNoSlot
};

// The pool is its first page. Null when out of memory or the sizes are 0.
ObjectPoolPage* osObjPoolCreate(uint32_t itemCount, uint32_t itemSize);
// Zeroed item, or null when no page can be added.
void* osObjPoolAlloc(ObjectPoolPage* pool);
// Gives an item back (null, or an address in no page of the pool, ignored).
void osObjPoolFree(void* item, ObjectPoolPage* pool);
// Frees every page (null ignored).
void osObjPoolDestroy(ObjectPoolPage* pool);

}  // namespace zticd
