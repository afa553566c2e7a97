// The thread-slot table: home entries by the low byte of the thread id,
// probing past taken entries, and no slot at all when every entry belongs to
// another thread.
#include <gtest/gtest.h>

#include <cstring>

#include "icd/icd_process.h"
#include "lifecycle_support.h"

namespace zticd {
namespace {

class ThreadSlotTest : public zticd_test::AttachedProcessTest {
 protected:
  void expectEntry(int index, uint32_t threadId) {
    EXPECT_EQ(ThreadSlotTable[index].slot, index);
    EXPECT_EQ(ThreadSlotTable[index].threadId, threadId);
  }
};

TEST_F(ThreadSlotTest, ThreadGetsItsHomeEntryAndKeepsIt) {
  EXPECT_EQ(icdGetThreadSlot(0x1234), 0x34);
  expectEntry(0x34, 0x1234);
  EXPECT_EQ(icdGetThreadSlot(0x1234), 0x34);
  EXPECT_EQ(icdGetThreadSlot(0x00), 0x00);  // id 0 is an ordinary id
  expectEntry(0x00, 0x00);
}

TEST_F(ThreadSlotTest, ThreadsSharingTheLowByteGetDifferentSlots) {
  EXPECT_EQ(icdGetThreadSlot(0x1234), 0x34);
  EXPECT_EQ(icdGetThreadSlot(0x5634), 0x35);
  EXPECT_EQ(icdGetThreadSlot(0x9934), 0x36);
  // A thread whose home is the probed-into entry goes on probing.
  EXPECT_EQ(icdGetThreadSlot(0x0035), 0x37);
  // Each finds its own entry again.
  EXPECT_EQ(icdGetThreadSlot(0x5634), 0x35);
  EXPECT_EQ(icdGetThreadSlot(0x9934), 0x36);
  EXPECT_EQ(icdGetThreadSlot(0x0035), 0x37);
  expectEntry(0x35, 0x5634);
}

TEST_F(ThreadSlotTest, ProbingWrapsAroundTheTable) {
  EXPECT_EQ(icdGetThreadSlot(0x01FF), 0xFF);
  EXPECT_EQ(icdGetThreadSlot(0x02FF), 0x00);
  EXPECT_EQ(icdGetThreadSlot(0x0100), 0x01);
  EXPECT_EQ(icdGetThreadSlot(0x02FF), 0x00);
}

TEST_F(ThreadSlotTest, ThreadKeepsItsProbedEntryWhenItsHomeFreesUp) {
  EXPECT_EQ(icdGetThreadSlot(0x1234), 0x34);
  EXPECT_EQ(icdGetThreadSlot(0x5634), 0x35);
  icdFreeThreadSlot(0x34);
  // The second thread must not end up holding two entries.
  EXPECT_EQ(icdGetThreadSlot(0x5634), 0x35);
  EXPECT_EQ(ThreadSlotTable[0x34].slot, kNoThreadSlot);
  // The freed home goes to the next thread that wants it.
  EXPECT_EQ(icdGetThreadSlot(0x7734), 0x34);
}

TEST_F(ThreadSlotTest, FullTableGivesNoSlotAndNeverAnotherThreadsSlot) {
  for (uint32_t i = 0; i < kThreadSlotCount; ++i) ASSERT_EQ(icdGetThreadSlot(0x10000 + i), static_cast<int32_t>(i));
  ThreadSlotEntry before[kThreadSlotCount];
  memcpy(before, ThreadSlotTable, sizeof(before));

  for (uint32_t stranger : {0x20034u, 0x20000u, 0x200FFu}) EXPECT_EQ(icdGetThreadSlot(stranger), kNoThreadSlot);
  EXPECT_EQ(memcmp(before, ThreadSlotTable, sizeof(before)), 0);

  // Owners still find their entries, and a freed entry is claimable again.
  EXPECT_EQ(icdGetThreadSlot(0x10080), 0x80);
  icdFreeThreadSlot(0x80);
  EXPECT_EQ(icdGetThreadSlot(0x20034), 0x80);
}

TEST_F(ThreadSlotTest, FreeingOutOfRangeSlotsIsIgnored) {
  EXPECT_EQ(icdGetThreadSlot(0x1234), 0x34);
  icdFreeThreadSlot(kNoThreadSlot);
  icdFreeThreadSlot(kThreadSlotCount);
  expectEntry(0x34, 0x1234);
}

}  // namespace
}  // namespace zticd
