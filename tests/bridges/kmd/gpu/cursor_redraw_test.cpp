// The software cursor's vertical-blank hook: a converted buffer goes on its
// packed-pixel output once the fence passes its sequence, slots the fence
// passed are retired, a source whose pointer moved is asked for a redraw
// once a blank has passed since its last one (and the DPC wakes the
// redraw thread), and four-part pictures show one part per blank without
// the fence.
#include <cstring>

#include "adapter_control.h"
#include "gpu/cursor_redraw.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/submission.h"
#include "gpu_fixture.h"
#include "ntos_control.h"

namespace {

using namespace ztplat;

constexpr uint32_t kOutputRegister = 0x81C0;
constexpr uint32_t kBuffer = 0x2000000;

class CursorRedrawTest : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    ASSERT_EQ(ZtgmAllocCursorFlipQueues(adapter()), 1u);
    r_ = adapter()->gpu.cursorRedraw;
    ASSERT_NE(r_, nullptr);
    // Source 0 leaves IGA1 (0x81C0).
    adapter()->gpu.present.packedPixelSourceMask = 0x1;
    adapter()->gpu.present.views[0].igaWord = 0;
    adapterRegPoke(adapterDefault(), kAdapterMmio, kOutputRegister, 4, 0);
  }
  void TearDown() override {
    ZtgmFreeCursorFlipQueues(adapter());
    GpuAdapterTest::TearDown();
  }
  void fence(uint32_t value) { ZtgmFencePage(adapter())[0x30 / 4] = value; }
  uint32_t shown() { return adapterRegPeek(adapterDefault(), kAdapterMmio, kOutputRegister, 4); }
  // A conversion in slot `slot` with sequence `sequence`, as the redraw leaves it.
  void written(uint32_t slot, uint32_t sequence, uint32_t address, uint32_t quarter = 0) {
    r_->ring.slots[slot].sequence = sequence;
    r_->ring.lastAssigned = sequence;
    r_->ring.writeIndex = (slot + 1) % 10;
    InterlockedIncrement(&r_->ring.inFlight);
    CursorFlipEntry e{};
    e.address = address;
    e.sequence = sequence;
    e.quarter = quarter;
    ZtgmCursorFlipQueuePush(&r_->queues[0], &e);
  }
  CursorRedraw* r_ = nullptr;
};

TEST_F(CursorRedrawTest, ABufferIsShownOnceTheFencePassesItsConversion) {
  fence(0);
  written(0, 1, kBuffer);
  written(1, 2, kBuffer + 0x400000);
  ZtgmSoftwareCursorVblank(adapter(), 0x1);
  EXPECT_EQ(shown(), 0u);
  EXPECT_EQ(r_->blankCount[0], 1u);
  EXPECT_EQ(r_->ring.inFlight, 2);
  // A fence word past every sequence assigned is not believed.
  fence(7);
  ZtgmSoftwareCursorVblank(adapter(), 0x4);
  EXPECT_EQ(r_->ring.lastFenceSeen, 0u);
  EXPECT_EQ(r_->ring.inFlight, 2);
  // The fence passes the first conversion: its buffer goes on the output
  // and its slot retires.
  fence(1);
  ZtgmSoftwareCursorVblank(adapter(), 0x1);
  EXPECT_EQ(shown(), (kBuffer >> 2) | 0x80000000u);
  EXPECT_EQ(r_->ring.inFlight, 1);
  EXPECT_EQ(r_->ring.lastFenceSeen, 1u);
  EXPECT_EQ(r_->ring.readIndex, 1u);
  // The second controller's blank counts apart and shows nothing new.
  fence(2);
  ZtgmSoftwareCursorVblank(adapter(), 0x4);
  EXPECT_EQ(r_->blankCount[1], 2u);
  EXPECT_EQ(r_->blankCount[0], 2u);
  EXPECT_EQ(shown(), ((kBuffer + 0x400000) >> 2) | 0x80000000u);  // taken at any interrupt
  EXPECT_EQ(r_->queues[0].count, 2);  // released only at its own controller's blank
  ZtgmSoftwareCursorVblank(adapter(), 0x1);
  EXPECT_EQ(r_->queues[0].count, 1);
  EXPECT_EQ(r_->ring.inFlight, 0);
  // A source without a packed-pixel monitor is left alone.
  adapter()->gpu.present.packedPixelSourceMask = 0x2;
  written(2, 3, kBuffer);
  fence(3);
  ZtgmSoftwareCursorVblank(adapter(), 0x1);
  EXPECT_EQ(shown(), ((kBuffer + 0x400000) >> 2) | 0x80000000u);
  EXPECT_EQ(r_->ring.inFlight, 0);  // the ring still retires
}

TEST_F(CursorRedrawTest, WithoutItsStateTheHookDoesNothing) {
  ZtgmFreeCursorFlipQueues(adapter());
  ntosFailPoolAllocation(1);
  EXPECT_EQ(ZtgmAllocCursorFlipQueues(adapter()), 0u);
  ntosFailPoolAllocation(0);
  EXPECT_EQ(adapter()->gpu.cursorRedraw, nullptr);
  ZtgmSoftwareCursorVblank(adapter(), 0x5);
  EXPECT_EQ(shown(), 0u);
  EXPECT_EQ(ntosQueuedDpcCount(), 0u);
}

TEST_F(CursorRedrawTest, AMovedPointerAsksForOneRedrawPerBlank) {
  fence(0);
  adapter()->gpu.cursorMovedFlags[0] = 0x4;
  r_->blankCount[0] = 5;
  r_->lastRedrawBlank[0] = 3;
  ZtgmSoftwareCursorVblank(adapter(), 0x4);  // another controller's blank
  EXPECT_EQ(r_->redrawRequest, 0);
  EXPECT_EQ(ntosQueuedDpcCount(), 0u);
  ZtgmSoftwareCursorVblank(adapter(), 0x1);
  EXPECT_EQ(r_->redrawRequest, 1);
  EXPECT_EQ(ntosQueuedDpcCount(), 1u);
  EXPECT_EQ(KeReadStateEvent(&r_->wake), 0);
  ntosRunDpcs();
  EXPECT_EQ(KeReadStateEvent(&r_->wake), 1);
  // Right after a redraw at this count no blank has passed: no request.
  r_->redrawRequest = 0;
  KeClearEvent(&r_->wake);
  r_->lastRedrawBlank[0] = r_->blankCount[0] + 1;
  ZtgmSoftwareCursorVblank(adapter(), 0x1);
  EXPECT_EQ(r_->redrawRequest, 0);
  // Requested but nothing moved: no wake.
  adapter()->gpu.cursorMovedFlags[0] = 0;
  ZtgmSoftwareCursorVblank(adapter(), 0x1);
  EXPECT_EQ(r_->redrawRequest, 1);
  EXPECT_EQ(ntosQueuedDpcCount(), 0u);
  // The blank count wraps past 0xFFFFFFFF: a redraw two blanks back is
  // still behind it.
  r_->redrawRequest = 0;
  adapter()->gpu.cursorMovedFlags[0] = 0x4;
  r_->blankCount[0] = 0xFFFFFFFFu;
  r_->lastRedrawBlank[0] = 0xFFFFFFFEu;
  ZtgmSoftwareCursorVblank(adapter(), 0x1);
  EXPECT_EQ(r_->blankCount[0], 0u);
  EXPECT_EQ(r_->redrawRequest, 1);
}

TEST_F(CursorRedrawTest, FourPartPicturesShowAPartPerBlankWithoutTheFence) {
  fence(0);
  r_->fourPart[0] = 1;
  adapter()->gpu.cursorMovedFlags[0] = 0x1;  // a whole-surface request stays
  constexpr uint32_t kPart = 0x300000;
  for (uint32_t k = 0; k < 4; ++k) {
    CursorFlipEntry e{};
    e.address = kBuffer + k * kPart;
    e.sequence = 1;
    e.quarter = k + 1;
    ZtgmCursorFlipQueuePush(&r_->queues[0], &e);
  }
  for (uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    ZtgmSoftwareCursorVblank(adapter(), 0x1);
    EXPECT_EQ(shown(), ((kBuffer + k * kPart) >> 2) | 0x80000000u);
    // The first part asks for the next picture and marks the retry; the
    // later parts clear the retry mark.
    EXPECT_EQ(adapter()->gpu.cursorMovedFlags[0], k == 0 ? 0x11u : 0x1u);
    EXPECT_EQ(r_->redrawRequest, k == 0 ? 1 : 0);
    r_->redrawRequest = 0;
  }
  // Nothing left to take: a redraw is asked for again.
  r_->redrawRequest = 0;
  ZtgmSoftwareCursorVblank(adapter(), 0x1);
  EXPECT_EQ(r_->redrawRequest, 1);
  EXPECT_EQ(adapter()->gpu.cursorMovedFlags[0] & 0x10, 0x10u);
}

}  // namespace
