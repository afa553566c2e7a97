// The software cursor's command-slot ring and flip queues: the wrapping
// windows of sequence numbers and blank counts, slot retirement by fence
// and by window, and the flip queue's push, has-buffer, take and release
// rules, also across a sequence counter that wraps past 0xFFFFFFFF.
#include <gtest/gtest.h>

#include "gpu/cursor_queues.h"

namespace {

TEST(CursorQueues, CountersWrapInsideTheirWindows) {
  struct Row {
    uint32_t now, then, elapsed;
  } elapsed[] = {{10, 4, 6}, {7, 7, 0}, {2, 0xFFFFFFFEu, 3}, {0, 0xFFFFFFFFu, 0}};
  for (const Row& r : elapsed) EXPECT_EQ(ZtgmCursorElapsed(r.now, r.then), r.elapsed) << r.now << " " << r.then;
  struct Window {
    uint32_t v, a, b;
    bool in;
  } windows[] = {
      {5, 4, 5, true},  {4, 4, 5, false}, {6, 4, 5, false},
      {0xFFFFFFFFu, 0xFFFFFFF0u, 3, true}, {2, 0xFFFFFFF0u, 3, true}, {4, 0xFFFFFFF0u, 3, false},
      {0xFFFFFFF0u, 0xFFFFFFF0u, 3, false}, {5, 5, 5, false},
  };
  for (const Window& w : windows) EXPECT_EQ(ZtgmCursorInWindow(w.v, w.a, w.b), w.in) << w.v << " " << w.a << " " << w.b;
}

TEST(CursorQueues, SlotsRetireInOrderOnceTheFencePassesThem) {
  CursorCommandRing ring{};
  ring.lastRetired = 0xFFFFFFFDu;
  for (uint32_t k = 0; k < 4; ++k) ring.slots[k].sequence = 0xFFFFFFFEu + k;  // ..FE, ..FF, 0, 1
  ring.inFlight = 4;
  ring.writeIndex = 4;
  ring.lastAssigned = 1;
  ring.lastFenceSeen = 0xFFFFFFFDu;
  EXPECT_EQ(ZtgmRetireCursorCommandSlot(&ring), nullptr);  // nothing passed yet
  ring.lastFenceSeen = 0;
  EXPECT_EQ(ZtgmRetireCursorCommandSlot(&ring), &ring.slots[0]);
  EXPECT_EQ(ZtgmRetireCursorCommandSlot(&ring), &ring.slots[1]);
  EXPECT_EQ(ZtgmRetireCursorCommandSlot(&ring), &ring.slots[2]);
  EXPECT_EQ(ZtgmRetireCursorCommandSlot(&ring), nullptr);  // sequence 1 is still ahead of the fence
  EXPECT_EQ(ring.inFlight, 1);
  EXPECT_EQ(ring.readIndex, 3u);
  EXPECT_EQ(ring.lastRetired, 0u);
  // A slot whose sequence is outside what was assigned retires at once.
  ring.slots[3].sequence = 7;
  EXPECT_EQ(ZtgmRetireCursorCommandSlot(&ring), &ring.slots[3]);
  EXPECT_EQ(ring.inFlight, 0);
  EXPECT_EQ(ZtgmRetireCursorCommandSlot(&ring), nullptr);
}

CursorFlipEntry entry(uint32_t address, uint32_t sequence, uint32_t quarter = 0) {
  return CursorFlipEntry{address, 0, sequence, 0, 0, quarter};
}

TEST(CursorQueues, PicturesAreTakenAfterTheirFenceAndReleasedABlankLater) {
  CursorFlipQueue q{};
  ZtgmCursorFlipQueueReset(&q);
  q.lastTaken = 0xFFFFFFFEu;
  const CursorFlipEntry a = entry(0x100000, 0xFFFFFFFFu), b = entry(0x200000, 0);
  ZtgmCursorFlipQueuePush(&q, &a);
  EXPECT_EQ(ZtgmCursorFlipQueueHasBuffer(&q, 0x100000), 0u);  // a single entry is the one shown
  ZtgmCursorFlipQueuePush(&q, &b);
  EXPECT_EQ(q.count, 2);
  EXPECT_EQ(ZtgmCursorFlipQueueHasBuffer(&q, 0x100000), 1u);
  EXPECT_EQ(ZtgmCursorFlipQueueHasBuffer(&q, 0x200000), 1u);
  EXPECT_EQ(ZtgmCursorFlipQueueHasBuffer(&q, 0x300000), 0u);
  // The fence has not reached the first picture's commands.
  EXPECT_EQ(ZtgmCursorFlipQueueTakeNext(&q, 0xFFFFFFFEu, 5, false), nullptr);
  CursorFlipEntry* first = ZtgmCursorFlipQueueTakeNext(&q, 0xFFFFFFFFu, 5, false);
  ASSERT_EQ(first, &q.entries[0]);
  EXPECT_EQ(first->taken, 1u);
  EXPECT_EQ(first->blankCount, 5u);
  EXPECT_EQ(ZtgmCursorFlipQueueTakeNext(&q, 0xFFFFFFFFu, 5, false), nullptr);
  CursorFlipEntry* second = ZtgmCursorFlipQueueTakeNext(&q, 0, 6, false);  // the counter wrapped
  ASSERT_EQ(second, &q.entries[1]);
  EXPECT_EQ(q.lastTaken, 0u);
  // The first goes once a blank passed since the second was taken.
  EXPECT_EQ(ZtgmCursorFlipQueueReleaseShown(&q, 6), nullptr);
  EXPECT_EQ(ZtgmCursorFlipQueueReleaseShown(&q, 7), &q.entries[0]);
  EXPECT_EQ(q.count, 1);
  EXPECT_EQ(q.readIndex, 1u);
  EXPECT_EQ(ZtgmCursorFlipQueueReleaseShown(&q, 9), nullptr);  // the picture on screen stays
}

TEST(CursorQueues, FourPartPicturesAreTakenWithoutTheFence) {
  CursorFlipQueue q{};
  ZtgmCursorFlipQueueReset(&q);
  for (uint32_t k = 0; k < 4; ++k) {
    const CursorFlipEntry e = entry(0x400000 + k * 0x1000, 3, k + 1);
    ZtgmCursorFlipQueuePush(&q, &e);
  }
  for (uint32_t k = 0; k < 4; ++k) {
    CursorFlipEntry* e = ZtgmCursorFlipQueueTakeNext(&q, 0, 10 + k, true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->quarter, k + 1);
    EXPECT_EQ(e->address, 0x400000 + k * 0x1000);
  }
  EXPECT_EQ(ZtgmCursorFlipQueueTakeNext(&q, 0, 14, true), nullptr);
  // Taken at the same blank: released without waiting.
  q.entries[1].blankCount = q.entries[0].blankCount;
  EXPECT_EQ(ZtgmCursorFlipQueueReleaseShown(&q, q.entries[0].blankCount), &q.entries[0]);
  // The ring of ten entries wraps.
  ZtgmCursorFlipQueueReset(&q);
  for (uint32_t k = 0; k < 12; ++k) {
    const CursorFlipEntry e = entry(k, k);
    ZtgmCursorFlipQueuePush(&q, &e);
    if (q.count > 2) {
      q.readIndex = (q.readIndex + 1) % kCursorFlipEntries;
      q.count = q.count - 1;
    }
  }
  EXPECT_EQ(q.writeIndex, 2u);
  EXPECT_EQ(ZtgmCursorFlipQueueHasBuffer(&q, 11), 1u);
  EXPECT_EQ(ZtgmCursorFlipQueueHasBuffer(&q, 9), 0u);
  // An emptied queue takes the first sequence after 0 again.
  ZtgmCursorFlipQueueReset(&q);
  EXPECT_EQ(q.size, 10u);
  const CursorFlipEntry first = entry(0x500000, 1);
  ZtgmCursorFlipQueuePush(&q, &first);
  EXPECT_NE(ZtgmCursorFlipQueueTakeNext(&q, 1, 20, false), nullptr);
}

}  // namespace
