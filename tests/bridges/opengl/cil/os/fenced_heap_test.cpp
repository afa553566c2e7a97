// The fenced heap: busy blocks wait, idle and stale ones go back, and the
// fence compare takes the signed 64-bit difference in both modes.
#include <gtest/gtest.h>

#include "cil/os/fenced_heap.h"
#include "cil/os/os_memory.h"
#include "win32/win32_control.h"

using namespace zticd;

namespace {

// The owner's view: the fence each slot has reached and the id at each slot.
struct Owner {
  uint64_t fence[16];
  uintptr_t ids[16];
  int fenceReads;
};
Owner owner;

uint64_t currentFence(uintptr_t contextOrId, uint32_t slot) {
  ++owner.fenceReads;
  return contextOrId == 0xC0 ? owner.fence[0] : owner.fence[slot];
}
const uintptr_t* currentIds(uintptr_t, uint32_t* count) {
  *count = 16;
  return owner.ids;
}

class FencedHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    owner = {};
    for (uintptr_t s = 0; s < 16; ++s) owner.ids[s] = 0x1000 + s;
  }
  void TearDown() override { osDestroyHeap(); }
};

TEST(FencePassed, SignedSixtyFourBitDifferenceNeverWrapsAt32Bits) {
  const struct {
    uint64_t current, recorded;
    bool passed;
  } cases[] = {
      {10, 10, true},
      {11, 10, true},
      {9, 10, false},
      {1, 0x90000000u, false},          // 2^31 and more ahead: still ahead
      {0x90000000u, 1, true},
      {5, 0xFFFFFFF0u, false},          // no 32-bit wrap: 5 is behind
      {0xFFFFFFF0u, 5, true},
      {0x100000005ull, 0xFFFFFFF0u, true},  // the count went on past 2^32
      {0xFFFFFFF0u, 0x100000005ull, false},
      {0x100000000ull, 0x200000000ull, false},
      {0x300000000ull, 0x200000000ull, true},  // low words equal, 2^32 apart
      {0, 0xFFFFFFFFFFFFFFFFull, true},        // only the 64-bit difference wraps
  };
  for (const auto& c : cases) EXPECT_EQ(osFencePassed(c.current, c.recorded), c.passed) << c.current << " " << c.recorded;
}

// A block recorded at 0x90000000 stays busy while the GPU reports 1, in both
// modes, and goes once the fence is passed.
TEST_F(FencedHeapTest, FenceFarAheadKeepsTheBlockInBothModes) {
  for (uint32_t mode : {0u, 1u}) {
    FencedHeap* heap = osFencedHeapCreate(mode, 4096, currentFence, currentIds);
    ASSERT_NE(heap, nullptr);
    const uintptr_t context = mode ? 0xC0 : 0;
    FencedBlock* block = osFencedHeapAlloc(heap, context, 4096, 0);
    ASSERT_NE(block, nullptr);
    owner.fence[0] = 1;
    owner.fence[4] = 1;
    osFencedBlockRecordUse(block, 4, 0x90000000u, owner.ids[4]);
    osFencedHeapRelease(heap, context, block);
    EXPECT_EQ(heap->waitingCount, 1u) << mode;
    EXPECT_EQ(osFencedHeapAlloc(heap, context, 4096, 0), nullptr) << mode;  // not handed out again
    owner.fence[0] = 0x8FFFFFFFu;
    owner.fence[4] = 0x8FFFFFFFu;
    EXPECT_EQ(osFencedHeapReclaim(context, heap), 0u) << mode;
    owner.fence[0] = 0x90000000u;
    owner.fence[4] = 0x90000000u;
    EXPECT_EQ(osFencedHeapReclaim(context, heap), 1u) << mode;
    EXPECT_EQ(heap->heap->freeBytes, 4096u) << mode;
    osFencedHeapDestroy(heap);
  }
}

TEST_F(FencedHeapTest, BusyBlocksWaitStaleAndPassedOnesAreFreed) {
  FencedHeap* heap = osFencedHeapCreate(0, 4 * 4096, currentFence, currentIds);
  ASSERT_NE(heap, nullptr);
  FencedBlock* inlineUse = osFencedHeapAlloc(heap, 0, 4096, 0);
  FencedBlock* overflowUse = osFencedHeapAlloc(heap, 0, 4096, 0);
  FencedBlock* stale = osFencedHeapAlloc(heap, 0, 4096, 0);
  FencedBlock* unused = osFencedHeapAlloc(heap, 0, 4096, 0);
  ASSERT_TRUE(inlineUse && overflowUse && stale && unused);
  EXPECT_EQ(osFencedHeapAlloc(heap, 0, 1, 0), nullptr);  // full, nothing waiting

  owner.fence[2] = 100;
  owner.fence[9] = 100;
  osFencedBlockRecordUse(inlineUse, 2, 101, owner.ids[2]);
  osFencedBlockRecordUse(overflowUse, 9, 50, owner.ids[9]);
  osFencedBlockRecordUse(overflowUse, 9, 120, owner.ids[9]);  // same slot: entry reused
  EXPECT_NE(overflowUse->overflow, nullptr);
  EXPECT_EQ(overflowUse->overflow->link, nullptr);
  osFencedBlockRecordUse(stale, 3, 500, owner.ids[3]);

  osFencedHeapRelease(heap, 0, unused);  // no uses: idle at once
  osFencedHeapRelease(heap, 0, inlineUse);
  osFencedHeapRelease(heap, 0, overflowUse);
  osFencedHeapRelease(heap, 0, stale);
  EXPECT_EQ(heap->waitingCount, 3u);
  EXPECT_EQ(heap->heap->allocationsInUse, 3u);

  // The context at slot 3 went away: its use is stale and its fence unread.
  owner.ids[3] = 0x9999;
  owner.fenceReads = 0;
  owner.fence[2] = 101;
  EXPECT_EQ(osFencedHeapReclaim(0, heap), 1u);
  EXPECT_EQ(heap->waitingCount, 1u);  // the overflow use at 120 is still ahead
  EXPECT_EQ(owner.fenceReads, 2);     // slots 2 and 9 only
  EXPECT_EQ(osFencedHeapReclaim(0, heap), 0u);

  // An allocation that does not fit reclaims first.
  owner.fence[9] = 120;
  FencedBlock* big = osFencedHeapAlloc(heap, 0, 3 * 4096, 0);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(heap->waitingCount, 0u);
  osFencedHeapRelease(heap, 0, big);
  EXPECT_EQ(heap->heap->freeBytes, 4u * 4096);
  osFencedHeapDestroy(heap);
}

TEST_F(FencedHeapTest, ContextModeUsesTheLatestBlockFencePast32Bits) {
  FencedHeap* heap = osFencedHeapCreate(1, 2 * 4096, currentFence, nullptr);
  ASSERT_NE(heap, nullptr);
  FencedBlock* block = osFencedHeapAlloc(heap, 0xC0, 100, 0);
  ASSERT_NE(block, nullptr);
  owner.fence[0] = 0xFFFFFFF0u;
  osFencedBlockRecordUse(block, 0, 0xFFFFFFFEu, 0xC0);
  osFencedBlockRecordUse(block, 12, 0xFFFFFFFFu, 0xC0);  // the latest fence wins
  osFencedHeapRelease(heap, 0xC0, block);
  EXPECT_EQ(heap->waitingCount, 1u);
  owner.fence[0] = 0xFFFFFFFEu;
  EXPECT_EQ(osFencedHeapReclaim(0xC0, heap), 0u);
  owner.fence[0] = 3;  // not a wrap: 3 is behind both fences
  EXPECT_EQ(osFencedHeapReclaim(0xC0, heap), 0u);
  owner.fence[0] = 0x100000003ull;  // the count went on past 2^32
  EXPECT_EQ(osFencedHeapReclaim(0xC0, heap), 1u);
  EXPECT_EQ(heap->waitingCount, 0u);

  // Destroy frees waiting blocks' overflow entries too.
  block = osFencedHeapAlloc(heap, 0xC0, 100, 0);
  osFencedBlockRecordUse(block, 20, 0x100000050ull, 0xC0);
  osFencedHeapRelease(heap, 0xC0, block);
  EXPECT_EQ(heap->waitingCount, 1u);
  osFencedHeapDestroy(heap);
}

TEST_F(FencedHeapTest, UnrecordableUseKeepsTheBlockAndCreationFailsCleanly) {
  FencedHeap* heap = osFencedHeapCreate(0, 4096, currentFence, currentIds);
  ASSERT_NE(heap, nullptr);
  FencedBlock* block = osFencedHeapAlloc(heap, 0, 4096, 0);
  ASSERT_NE(block, nullptr);
  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(osFencedBlockRecordUse(block, 10, 7, owner.ids[10]), kOsMemOutOfMemory);
  owner.fence[10] = 1000;
  osFencedHeapRelease(heap, 0, block);
  EXPECT_EQ(osFencedHeapReclaim(0, heap), 0u);  // never reused under the GPU
  EXPECT_EQ(heap->waitingCount, 1u);
  osFencedHeapDestroy(heap);

  EXPECT_EQ(osFencedHeapCreate(0, 4096, currentFence, nullptr), nullptr);
  for (uint32_t n = 1; n <= 4; ++n) {
    ztplat::win32FailHeapAlloc(n);
    EXPECT_EQ(osFencedHeapCreate(0, 4096, currentFence, currentIds), nullptr) << n;
    ztplat::win32FailHeapAlloc(0);
  }
}

}  // namespace
