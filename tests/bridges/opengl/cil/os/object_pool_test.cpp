// The object pool: pages double when the ring is full; empty pages other
// than the first are freed.
#include <gtest/gtest.h>

#include <vector>

#include "cil/os/object_pool.h"
#include "cil/os/os_memory.h"
#include "win32/win32_control.h"

using namespace zticd;

namespace {

std::vector<uint32_t> pageCounts(ObjectPoolPage* pool) {
  std::vector<uint32_t> counts;
  ObjectPoolPage* p = pool;
  do {
    counts.push_back(p->itemsPerPage);
    EXPECT_EQ(p->next->prev, p);
    p = p->next;
  } while (p != pool);
  return counts;
}

TEST(ObjectPool, GrowsByDoublingAndShrinksWhenPagesEmpty) {
  ztplat::win32Reset();
  ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  ObjectPoolPage* pool = osObjPoolCreate(2, 12);
  ASSERT_NE(pool, nullptr);
  std::vector<uint8_t*> items;
  for (int i = 0; i < 14; ++i) {
    auto* item = static_cast<uint8_t*>(osObjPoolAlloc(pool));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(item) % 8, 0u);
    for (int b = 0; b < 12; ++b) EXPECT_EQ(item[b], 0);
    std::fill(item, item + 12, 0x77);
    items.push_back(item);
  }
  EXPECT_EQ(pageCounts(pool), (std::vector<uint32_t>{2, 4, 8}));

  // Emptying the 4-item page frees it; the first page stays when empty.
  for (int i = 2; i < 6; ++i) osObjPoolFree(items[i], pool);
  EXPECT_EQ(pageCounts(pool), (std::vector<uint32_t>{2, 8}));
  osObjPoolFree(items[0], pool);
  osObjPoolFree(items[1], pool);
  EXPECT_EQ(pool->itemsInUse, 0u);
  EXPECT_EQ(pageCounts(pool), (std::vector<uint32_t>{2, 8}));

  // Free slots are reused before a page is added; a failed page gives null.
  EXPECT_EQ(osObjPoolAlloc(pool), items[1]);
  EXPECT_EQ(osObjPoolAlloc(pool), items[0]);
  for (int i = 6; i < 14; ++i) osObjPoolFree(items[i], pool);
  EXPECT_EQ(pageCounts(pool), (std::vector<uint32_t>{2}));
  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(osObjPoolAlloc(pool), nullptr);
  EXPECT_NE(osObjPoolAlloc(pool), nullptr);
  osObjPoolDestroy(pool);

  EXPECT_EQ(osObjPoolCreate(0, 8), nullptr);
  EXPECT_EQ(osObjPoolCreate(8, 0), nullptr);
  osDestroyHeap();
}

}  // namespace
