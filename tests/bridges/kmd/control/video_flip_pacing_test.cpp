// Overlay flip pacing: the set-up escape, then the vertical-blank DPC
// writing queued flips to the overlay address register at the frame rate.
// The test plays the producer (the submission path's queue step) and the
// interrupt routine that runs the DPC at each vertical blank.
#include "control_fixture.h"

namespace {

class FlipPacing : public ControlTest {
 protected:
  void setUp(uint32_t delay, uint32_t fps, uint32_t fixed = 0, uint32_t refresh = 6000) {
    adapter()->gpu.viewRefresh[0] = refresh;  // the overlay's source, as the mode code keeps it
    LowBuffer in(64, 0);
    in.words()[0] = delay;
    in.words()[1] = fps;
    in.words()[2] = 0;
    in.words()[3] = fixed;
    uint32_t record[8] = {21, in.address(), 0, 16};
    ASSERT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, 0, 0, record, 32), STATUS_SUCCESS);
    p().enabled = 1;
  }
  VideoFlipPacing& p() { return adapter()->control.flip; }
  // An empty queue and counters, as the submission path leaves them when
  // pacing ends.
  void fresh() {
    VideoFlipPacing& f = p();
    f.readIndex = 0;
    f.writeIndex = 0;
    f.queued = 0;
    f.lastWrite = 0;
    f.arrivals = 0;
    f.measureTicks = 0;
  }
  // Queues one flip the way the submission path does.
  void produce(uint32_t fence, uint32_t ready = 0) {
    VideoFlipPacing& f = p();
    f.queue[f.writeIndex] = VideoFlipEntry{++value_, fence, 0, ready};
    f.writeIndex = (f.writeIndex + 1) % f.size;
    f.queued = f.queued + 1;
  }
  uint32_t queued() { return (p().writeIndex + p().size - p().readIndex) % p().size; }
  void vblank() { ZtgmVideoFlipDpc(nullptr, adapter(), nullptr, nullptr); }
  uint32_t overlayRegister() const {
    return *reinterpret_cast<volatile uint32_t*>(adapter()->mmioBase + 0x81D0);
  }
  uint32_t value_ = 0x1000;
};

TEST_F(FlipPacing, SetUpSizesTheQueueAndLogs) {
  const uint32_t sizes[][2] = {{1, 6}, {3, 6}, {5, 8}, {21, 24}, {30, 24}};
  for (const auto& s : sizes) {
    g_gpuPrintedErrors.clear();
    p().vblanks = 7;
    p().shown = 3;
    p().pending = 1;
    setUp(s[0], 30);
    EXPECT_EQ(p().vblanks, 0u);
    EXPECT_EQ(p().shown, 0u);
    EXPECT_EQ(p().pending, 0u);
    EXPECT_EQ(p().size, s[1]) << s[0];
    EXPECT_EQ(p().not24, 1u);
    EXPECT_NE(g_gpuPrintedErrors.find("ZtgEscape: VideoMMIOFlip ZtRefreshRate=6000, DelayDisplayNum=" +
                                      std::to_string(s[0]) + ", DisplayQueueSize=" + std::to_string(s[1]) +
                                      ", Fps=30, bBluRayDXVA=0, CheckEscOverlayValidation=0.\n"),
              std::string::npos);
  }
  LowBuffer in(64, 0);
  uint32_t record[8] = {21, in.address(), 0, 12};
  EXPECT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, 0, 0, record, 32), static_cast<NTSTATUS>(0xC01E0009u));
}

// 24 frames a second on a 60 Hz display: 24 flips in 60 vertical blanks.
TEST_F(FlipPacing, TwentyFourFramesOnSixtyHertz) {
  setUp(3, 24);
  adapter()->gpu.engine.lastCompletedDma = 1000;
  uint32_t produced = 0;
  for (uint32_t i = 0; i < 60; ++i) {
    while (queued() < 2) {
      produce(1);
      ++produced;
    }
    vblank();
  }
  EXPECT_EQ(produced - queued(), 24u);
  EXPECT_EQ(overlayRegister(), value_ - queued());
  EXPECT_EQ(p().fps, 24u) << "measured again at 24";
}

// A due flip held back: at 60 on 60 Hz a pending flip waits while fewer
// than Q - 2 entries are queued.
TEST_F(FlipPacing, PendingFlipWaitsForTheQueueToFill) {
  for (uint32_t depth : {3u, 4u}) {
    setUp(3, 60);
    value_ = 0x1000;
    fresh();
    adapter()->gpu.engine.lastCompletedDma = 0;
    for (uint32_t i = 0; i < depth; ++i) produce(100);
    vblank();  // due, but its fence has not completed: pending
    EXPECT_EQ(p().pending, 1u);
    EXPECT_EQ(queued(), depth);
    adapter()->gpu.engine.lastCompletedDma = 100;
    vblank();
    EXPECT_EQ(p().pending, 0u);
    // The rate rule shows one either way; the pending flip shows too only
    // with 4 queued.
    EXPECT_EQ(depth - queued(), depth == 3 ? 1u : 2u) << depth;
  }
}

TEST_F(FlipPacing, AnUnfinishedFenceIsNeverShown) {
  setUp(1, 60);
  adapter()->gpu.engine.lastCompletedDma = 10;
  const uint32_t before = overlayRegister();
  produce(50, 1);
  produce(50, 1);
  for (uint32_t i = 0; i < 200; ++i) vblank();
  EXPECT_EQ(queued(), 2u);
  EXPECT_EQ(overlayRegister(), before);
  adapter()->gpu.engine.lastCompletedDma = 50;
  vblank();  // the ready flip, then the due one
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(overlayRegister(), 0x1002u);
}

// Thirty arrivals within a second switch the rate to 30 and restart the
// counts, unless the rate is fixed.
TEST_F(FlipPacing, FrameRateIsMeasuredFromArrivals) {
  for (uint32_t fixed : {0u, 1u}) {
    setUp(20, 60, fixed);
    // A fresh queue, as the submission path leaves it when pacing ends.
    fresh();
    adapter()->gpu.engine.lastCompletedDma = 0;  // nothing shows: only arrivals count
    for (uint32_t i = 0; i < 60; ++i) {
      if (i % 2 == 0) produce(5);
      if (queued() >= 20) p().readIndex = (p().readIndex + 10) % p().size;  // keep room
      vblank();
    }
    EXPECT_EQ(p().fps, fixed ? 60u : 30u) << fixed;
    if (!fixed) {
      EXPECT_EQ(p().vblanks, 0u);
      EXPECT_EQ(p().shown, 0u);
    }
    EXPECT_EQ(p().arrivals, fixed ? 30u : 0u);
  }
}

// With both display controllers showing the desktop (SAMM off) the mirror
// register gets the same value; otherwise it is left alone.
TEST_F(FlipPacing, MirrorRegisterFollowsWithBothControllers) {
  auto* mirror = reinterpret_cast<volatile uint32_t*>(adapter()->mmioBase + 0x81BC);
  for (bool both : {false, true}) {
    setUp(1, 60);
    fresh();
    adapter()->igaCurrentDevices[0] = kDevCrt;
    adapter()->igaCurrentDevices[1] = both ? kDevDvi : 0;
    adapter()->gpu.sammFlag = 0;
    *mirror = 0x55;
    adapter()->gpu.engine.lastCompletedDma = 100;
    produce(1, 1);
    vblank();
    EXPECT_EQ(overlayRegister(), value_);
    EXPECT_EQ(*mirror, both ? value_ : 0x55u) << both;
  }
}

// Arrivals per second and the rate they measure.
TEST_F(FlipPacing, MeasuredRateBoundaries) {
  const uint32_t rows[][2] = {{26, 24}, {27, 30}, {34, 30}, {35, 50}, {54, 50}, {55, 60}};
  for (const auto& r : rows) {
    setUp(3, r[1] == 60 ? 24 : 60);
    fresh();
    adapter()->gpu.engine.lastCompletedDma = 0;
    for (uint32_t i = 0; i < 60; ++i) {
      p().arrivals = i == 59 ? r[0] : 0;  // the count the second ends with
      p().lastWrite = p().writeIndex;
      vblank();
    }
    EXPECT_EQ(p().fps, r[1]) << r[0];
  }
}

// When no flip is due a queue filled to Q - 2 (and past D) is drained by
// one entry.
TEST_F(FlipPacing, FullQueueIsDrainedWhenNoFlipIsDue) {
  for (uint32_t depth : {3u, 4u}) {
    setUp(1, 24);  // Q = 6
    fresh();
    adapter()->gpu.engine.lastCompletedDma = 0;
    produce(5);
    vblank();  // T = 0: due, fence not done: pending
    p().pending = 0;
    adapter()->gpu.engine.lastCompletedDma = 5;
    while (queued() < depth) produce(5);
    vblank();  // T = 1: not due
    EXPECT_EQ(depth - queued(), depth == 4 ? 1u : 0u) << depth;
  }
}

// Pacing off, or no real refresh rate: the DPC writes nothing and does
// not divide by zero.
TEST_F(FlipPacing, OffOrWithoutARefreshRateNothingHappens) {
  setUp(1, 60, 0, 0);
  adapter()->gpu.engine.lastCompletedDma = 100;
  produce(1);
  p().enabled = 0;
  vblank();
  EXPECT_EQ(queued(), 1u);
  p().enabled = 1;
  for (uint32_t i = 0; i < 5; ++i) vblank();
  EXPECT_EQ(queued(), 0u) << "the rate rule still runs";
}

}  // namespace
