// The first-fit range heap: granularity, alignment padding, exact fits and
// coalescing in any free order.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "cil/os/os_memory.h"
#include "cil/os/range_heap.h"
#include "win32/win32_control.h"

using namespace zticd;

namespace {

class RangeHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  }
  void TearDown() override { osDestroyHeap(); }
};

// The free list as (start, size) pairs, checked to be sorted.
std::vector<std::pair<uint32_t, uint32_t>> freeRanges(RangeHeap* heap) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (RangeRecord* r = heap->freeList.next; r != &heap->freeList; r = r->next) {
    EXPECT_EQ(r->next->prev, r);
    out.emplace_back(r->start, r->size);
  }
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
  return out;
}

TEST_F(RangeHeapTest, AlignmentPaddingAndGranularity) {
  RangeHeap* heap = osRangeHeapCreate(1024, 16);
  ASSERT_NE(heap, nullptr);
  RangeRecord* first = osRangeAlloc(10, heap, 0);  // rounded up to 16
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->start, 0u);
  EXPECT_EQ(first->size, 16u);
  RangeRecord* aligned = osRangeAlloc(32, heap, 256);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(aligned->start, 16u);
  EXPECT_EQ(aligned->alignedStart, 256u);
  EXPECT_EQ(aligned->size, 240u + 32u);
  EXPECT_EQ(heap->freeBytes, 1024u - 16 - 272);
  EXPECT_EQ(heap->allocationsInUse, 2u);

  // More than the free bytes, or nothing at all, fails without change.
  EXPECT_EQ(osRangeAlloc(heap->freeBytes + 1, heap, 0), nullptr);
  EXPECT_EQ(osRangeAlloc(0, heap, 0), nullptr);
  // Free bytes suffice but no range holds the padded size.
  EXPECT_EQ(osRangeAlloc(736, heap, 512), nullptr);
  EXPECT_EQ(heap->allocationsInUse, 2u);

  // An exact fit takes the free record itself.
  RangeRecord* rest = osRangeAlloc(heap->freeBytes, heap, 0);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->start, 288u);
  EXPECT_TRUE(freeRanges(heap).empty());
  osRangeFree(rest, heap);
  osRangeFree(aligned, heap);
  osRangeFree(first, heap);
  EXPECT_EQ(freeRanges(heap), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1024}}));
  osRangeFree(nullptr, heap);
  osRangeHeapDelete(heap);

  // Page-granular heaps round lengths up to 4,096.
  heap = osRangeHeapCreate(64 * 1024, 4096);
  ASSERT_NE(heap, nullptr);
  RangeRecord* page = osRangeAlloc(1, heap, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->size, 4096u);
  osRangeHeapDelete(heap);
  EXPECT_EQ(osRangeHeapCreate(0, 16), nullptr);
  EXPECT_EQ(osRangeHeapCreate(64, 3), nullptr);
}

TEST_F(RangeHeapTest, CoalescesWhateverTheFreeOrder) {
  const int orders[][3] = {{1, 0, 2}, {1, 2, 0}, {0, 1, 2}, {2, 1, 0}, {0, 2, 1}, {2, 0, 1}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    RangeHeap* heap = osRangeHeapCreate(4096, 16);
    ASSERT_NE(heap, nullptr);
    RangeRecord* r[3];
    for (auto& x : r) ASSERT_NE(x = osRangeAlloc(64, heap, 0), nullptr);
    for (int i : order) osRangeFree(r[i], heap);
    EXPECT_EQ(freeRanges(heap), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4096}}));
    EXPECT_EQ(heap->freeBytes, 4096u);
    EXPECT_EQ(heap->allocationsInUse, 0u);
    osRangeHeapDelete(heap);
  }

  // Non-adjacent frees stay separate ranges in offset order, then merge.
  RangeHeap* heap = osRangeHeapCreate(256, 16);
  RangeRecord* r[8];
  for (auto& x : r) ASSERT_NE(x = osRangeAlloc(32, heap, 0), nullptr);
  osRangeFree(r[5], heap);
  osRangeFree(r[1], heap);
  osRangeFree(r[3], heap);
  EXPECT_EQ(freeRanges(heap), (std::vector<std::pair<uint32_t, uint32_t>>{{32, 32}, {96, 32}, {160, 32}}));
  osRangeFree(r[2], heap);
  osRangeFree(r[4], heap);
  EXPECT_EQ(freeRanges(heap), (std::vector<std::pair<uint32_t, uint32_t>>{{32, 160}}));
  // First fit takes the lowest range that holds the request.
  RangeRecord* again = osRangeAlloc(64, heap, 64);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->alignedStart, 64u);
  EXPECT_EQ(again->size, 96u);
  osRangeHeapDelete(heap);
}

TEST_F(RangeHeapTest, RingCarvesHeaderedBlocksAndAddsHeaps) {
  RangeRing* ring = osRangeRingCreate(256);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->totalSize, 256u);
  void* a = nullptr;
  ASSERT_EQ(osRangeRingAlloc(ring, 100, &a), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  RangeRingBlockHeader* header = osRangeRingHeader(a);
  EXPECT_EQ(header->tag, 0x53434850u);
  EXPECT_EQ(header->length, 100u);
  EXPECT_EQ(header->node, ring->sentinel.next);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(static_cast<uint8_t*>(a)[i], 0);
  std::fill_n(static_cast<uint8_t*>(a), 100, 0xCC);

  // No room in the first heap: a second one of twice the ring's size.
  void* b = nullptr;
  ASSERT_EQ(osRangeRingAlloc(ring, 200, &b), 0u);
  EXPECT_EQ(ring->totalSize, 256u + 512u);
  EXPECT_NE(osRangeRingHeader(b)->node, header->node);
  // A large request gets a heap of its own size plus slack.
  void* c = nullptr;
  ASSERT_EQ(osRangeRingAlloc(ring, 5000, &c), 0u);
  EXPECT_EQ(osRangeRingHeader(c)->node->totalSize, 5000u + sizeof(RangeRingBlockHeader) + 32u);

  // Freeing returns the range; the first heap then serves again.
  osRangeRingFree(a);
  void* d = nullptr;
  ASSERT_EQ(osRangeRingAlloc(ring, 100, &d), 0u);
  EXPECT_EQ(d, a);
  EXPECT_EQ(static_cast<uint8_t*>(d)[0], 0);

  ztplat::win32FailHeapAlloc(1);
  void* e = nullptr;
  EXPECT_EQ(osRangeRingAlloc(ring, 100000, &e), 1u);
  EXPECT_EQ(e, nullptr);

  // Destroying a node reports ranges still allocated in it.
  RangeRingNode* lonely = osRangeRingAddHeap(64);
  ASSERT_NE(lonely, nullptr);
  EXPECT_EQ(osRangeHeapDestroy(lonely), 0u);
  EXPECT_EQ(osRangeHeapDestroy(osRangeRingHeader(c)->node), 1u);
  EXPECT_EQ(osRangeRingDestroy(ring), 0u);
}

}  // namespace
