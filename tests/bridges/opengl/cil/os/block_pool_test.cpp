// The block pool: bitmap pages for small items, list pages for large ones,
// pages added when full and freed when empty (all but the first).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cil/os/block_pool.h"
#include "cil/os/os_memory.h"
#include "win32/win32_control.h"

using namespace zticd;

namespace {

class BlockPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  }
  void TearDown() override { osDestroyHeap(); }
};

// Number of pages in a bitmap pool's ring.
int bitmapPages(BlockPoolPage* first) {
  auto* start = reinterpret_cast<BlockPoolBitmapPage*>(first);
  int n = 0;
  auto* p = start;
  do {
    ++n;
    p = p->next;
  } while (p != start);
  return n;
}

TEST_F(BlockPoolTest, FiveHundredthEightByteItemOpensSecondPageAndFreeingItClosesIt) {
  BlockPoolPage* pool = osBlockPoolCreatePages(0, 8);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->itemsPerPage, 499u);
  std::vector<uint8_t*> items;
  for (int i = 0; i < 499; ++i) {
    auto* item = static_cast<uint8_t*>(osBlockPoolAllocBitmap(pool));
    ASSERT_NE(item, nullptr);
    std::memset(item, 0xEE, 8);
    items.push_back(item);
  }
  EXPECT_EQ(bitmapPages(pool), 1);
  // Items are consecutive slots of the page.
  EXPECT_EQ(items[1] - items[0], 8);
  auto* extra = static_cast<uint8_t*>(osBlockPoolAllocBitmap(pool));
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(bitmapPages(pool), 2);

  osBlockPoolFreeBitmap(extra, pool);
  EXPECT_EQ(bitmapPages(pool), 1);

  // A freed slot of the first page is reused, zeroed, before any new page.
  osBlockPoolFreeBitmap(items[7], pool);
  osBlockPoolFreeBitmap(items[7], pool);  // a second free is ignored
  EXPECT_EQ(pool->itemsInUse, 498u);
  auto* again = static_cast<uint8_t*>(osBlockPoolAllocBitmap(pool));
  EXPECT_EQ(again, items[7]);
  for (int b = 0; b < 8; ++b) EXPECT_EQ(again[b], 0);
  EXPECT_EQ(bitmapPages(pool), 1);

  // The first page stays even when it empties.
  for (auto* item : items) osBlockPoolFreeBitmap(item, pool);
  EXPECT_EQ(pool->itemsInUse, 0u);
  osBlockPoolFreeBitmap(nullptr, pool);
  int foreign = 0;
  osBlockPoolFreeBitmap(&foreign, pool);  // not in any page: ignored
  osBlockPoolFreePages(pool);
}

TEST_F(BlockPoolTest, ListPagesBySize) {
  const struct {
    uint32_t itemSize;
    uint32_t pageBytes;
  } sizes[] = {{65, 16368}, {256, 16368}, {1000, 65520}, {4000, 131056}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.itemSize);
    BlockPoolPage* pool = osBlockPoolCreatePages(1, s.itemSize);
    ASSERT_NE(pool, nullptr);
    const uint32_t perPage = pool->itemsPerPage;
    EXPECT_EQ(perPage, (s.pageBytes - sizeof(BlockPoolListPage)) / (kBlockPoolListLinkBytes + ((s.itemSize + 7) & ~7u)));
    std::vector<void*> items;
    for (uint32_t i = 0; i <= perPage; ++i) {
      void* item = osBlockPoolAllocList(pool);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(item) % 8, 0u);
      std::memset(item, 0x33, s.itemSize);
      items.push_back(item);
    }
    auto* first = reinterpret_cast<BlockPoolListPage*>(pool);
    ASSERT_NE(first->next, first);  // the last item took a second page
    osBlockPoolFreeList(items.back(), pool);
    EXPECT_EQ(first->next, first);
    // Free list: the last freed slot comes back first, zeroed.
    osBlockPoolFreeList(items[3], pool);
    auto* reused = static_cast<uint8_t*>(osBlockPoolAllocList(pool));
    EXPECT_EQ(reused, items[3]);
    EXPECT_EQ(reused[0], 0);
    EXPECT_EQ(reused[s.itemSize - 1], 0);
    osBlockPoolFreePages(pool);
  }
  EXPECT_EQ(osBlockPoolCreatePages(0, 4), nullptr);  // below 8 bytes
}

TEST_F(BlockPoolTest, DriverPoolIsLockedAndFailsCleanly) {
  BlockPool* pool = osBlockPoolCreate();
  ASSERT_NE(pool, nullptr);
  EXPECT_NE(pool->lock, nullptr);
  EXPECT_EQ(pool->firstPage->itemSize, 64u);
  void* item = osBlockPoolAlloc(pool);
  ASSERT_NE(item, nullptr);
  osBlockPoolFreeBitmap(item, pool->firstPage);
  EXPECT_EQ(pool->firstPage->itemsInUse, 0u);

  // A full page whose successor cannot be allocated gives null.
  for (uint32_t i = 0; i < pool->firstPage->itemsPerPage; ++i) ASSERT_NE(osBlockPoolAlloc(pool), nullptr);
  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(osBlockPoolAlloc(pool), nullptr);
  osBlockPoolDestroy(pool);

  // Creation failures at each step leave nothing behind.
  for (uint32_t n = 1; n <= 3; ++n) {
    ztplat::win32FailHeapAlloc(n);
    EXPECT_EQ(osBlockPoolCreate(), nullptr) << n;
    ztplat::win32FailHeapAlloc(0);
  }
  ztplat::win32FailInitializeCriticalSection(1);
  EXPECT_EQ(osBlockPoolCreate(), nullptr);
}

}  // namespace
