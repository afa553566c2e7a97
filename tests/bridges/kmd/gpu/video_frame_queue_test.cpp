// The video frame queue: frames that video playback submits go into the
// flip queue (not into the ring), the queue starts once it holds the
// configured delay, its controller's vertical blank then queues the flip
// DPC, which shows the frame on the overlay address register; a reset frame
// or the overlay's destroy stops it.
#include <dxgk/dxgk_present.h>
#include <dxgk/dxgk_submit.h>
#include <sys/mman.h>

#include <atomic>
#include <thread>
#include <vector>

#include "adapter/ddi_table.h"
#include "adapter_control.h"
#include "control/control_state.h"
#include "gpu/engine_2d.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/render_patch.h"
#include "gpu/submission.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

constexpr uint64_t kDmaAddress = 0x300000;

class VideoFrameQueue : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    hw_ = adapterDefault();
    ASSERT_EQ(submit(0, 0, 1), STATUS_SUCCESS) << "the first submission starts the engine";
  }
  VideoFlipPacing& flip() { return adapter()->control.flip; }
  // Escape 21's set-up: delay, frame rate, validation, fixed rate.
  void setUpPacing(uint32_t delay, uint32_t fps) {
    const uint32_t words[4] = {delay, fps, 0, 1};
    ZtgmSetupVideoFlipPacing(adapter(), words);
  }
  // One DMA buffer whose dwords 4 and 5 hold the frame's two overlay words.
  // Returns the status; *called tells whether the ring calls the buffer.
  NTSTATUS submit(uint32_t privateFlags, UINT flags, UINT fence, uint32_t word4 = 0, uint32_t word5 = 0,
                  bool* called = nullptr) {
    uint32_t dma[16] = {};
    dma[4] = word4;
    dma[5] = word5;
    DmaBufferPrivateData pd{};
    pd.buffer = dma;
    pd.flags = privateFlags;
    DXGKARG_SUBMITCOMMAND args{};
    args.DmaBufferPhysicalAddress.QuadPart = kDmaAddress;
    args.DmaBufferSubmissionEndOffset = sizeof(dma);
    args.pDmaBufferPrivateData = &pd;
    args.DmaBufferPrivateDataSize = sizeof(pd);
    args.SubmissionFenceId = fence;
    args.Flags = flags;
    const GpuRing& ring = adapter()->gpu.ring;
    const uint32_t* from = ring.write;
    const NTSTATUS status = ZtgSubmitCommand(adapter(), &args);
    if (called) {
      *called = false;
      for (const uint32_t* w = from; w < ring.write; ++w) *called = *called || *w == kDmaAddress;
    }
    return status;
  }
  // The submission path's queue step for one frame (flags 0x40, the
  // frame's overlay address in dword 4), as a submission thread runs it.
  void queueFrame(uint32_t privateFlags, uint32_t address, UINT fence) {
    uint32_t dma[8] = {};
    dma[4] = address;
    DmaBufferPrivateData pd{};
    pd.buffer = dma;
    pd.flags = privateFlags;
    DXGKARG_SUBMITCOMMAND args{};
    args.SubmissionFenceId = fence;
    ZtgmQueueVideoFrame(adapter(), &args, &pd);
  }
  // One vertical blank's flip DPC at dispatch level, as a second processor
  // runs it; the overlay address register afterwards.
  uint32_t flipDpc() {
    KIRQL old = PASSIVE_LEVEL;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    ZtgmVideoFlipDpc(adapter()->videoFlipDpc, adapter(), nullptr, nullptr);
    KeLowerIrql(old);
    return adapterRegPeek(hw_, kAdapterMmio, 0x81D0, 4);
  }
  ZtAdapter* hw_ = nullptr;
};

// Bit 6 queues the frame {dword 4, fence, dword 5, ready} and the ring runs
// only its fence; the ready word needs bit 7 and a frame rate other than 24;
// the queue starts at the delay and only its controller's vertical blank
// counts; a full queue drops its oldest frame; bit 5 clears everything.
TEST_F(VideoFrameQueue, FramesGoIntoTheFlipQueueNotTheRing) {
  // Before the pacing is set up there is no queue to take the frame.
  bool early = true;
  ASSERT_EQ(submit(0x40, 0, 5, 0x0F00, 0, &early), STATUS_SUCCESS);
  EXPECT_FALSE(early);
  EXPECT_EQ(flip().writeIndex, 0u);
  EXPECT_EQ(flip().queue[0].overlayAddress, 0u);
  setUpPacing(3, 30);
  ASSERT_EQ(flip().size, 6u) << "delay 3: a six-entry queue";
  struct Row {
    uint32_t privateFlags, word4, word5, ready;
    bool startedAfter;
  } rows[] = {
      {0x40, 0x1000, 0x2000, 0, false},
      {0x40 | 0x80, 0x1100, 0x2100, 1, false},
      {0x40 | 0x80, 0x1200, 0x2200, 1, true},  // three queued: started
      {0x40, 0x1300, 0x2300, 0, true},
  };
  UINT fence = 10;
  for (uint32_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(i);
    bool called = true;
    ASSERT_EQ(submit(r.privateFlags, 0, ++fence, r.word4, r.word5, &called), STATUS_SUCCESS);
    EXPECT_FALSE(called) << "a queued frame's buffer is not called";
    EXPECT_EQ(adapter()->gpu.engine.lastSentDma, fence) << "its fence still goes through the ring";
    const VideoFlipEntry& e = flip().queue[i];
    EXPECT_EQ(e.overlayAddress, r.word4);
    EXPECT_EQ(e.fence, fence);
    EXPECT_EQ(e.second, r.word5);
    EXPECT_EQ(e.ready, r.ready);
    EXPECT_EQ(flip().writeIndex, i + 1);
    EXPECT_EQ(ZtgmVideoFrameQueueStarted(adapter(), 0x1) != FALSE, r.startedAfter);
  }
  EXPECT_FALSE(ZtgmVideoFrameQueueStarted(adapter(), 0x4)) << "the second controller's blank";
  EXPECT_EQ(flip().lastWrite, 3u) << "the tail at the start is bookmarked";
  flip().overlayIga = 1;
  EXPECT_TRUE(ZtgmVideoFrameQueueStarted(adapter(), 0x4));
  EXPECT_FALSE(ZtgmVideoFrameQueueStarted(adapter(), 0x1));
  flip().overlayIga = 0;

  // A plain buffer, and a frame submitted as a flip, run as buffers.
  bool called = false;
  ASSERT_EQ(submit(0, 0, ++fence, 0, 0, &called), STATUS_SUCCESS);
  EXPECT_TRUE(called);
  ASSERT_EQ(submit(0x40, 0x20, ++fence, 0x9999, 0, &called), STATUS_SUCCESS);
  EXPECT_TRUE(called);
  EXPECT_EQ(flip().writeIndex, 4u);

  // Five frames fill a six-entry ring; the sixth drops the oldest.
  ASSERT_EQ(submit(0x40, 0, ++fence, 0x1400, 0x2400), STATUS_SUCCESS);
  EXPECT_EQ(flip().writeIndex, 5u);
  EXPECT_EQ(flip().readIndex, 0u);
  ASSERT_EQ(submit(0x40, 0, ++fence, 0x1500, 0x2500), STATUS_SUCCESS);
  EXPECT_EQ(flip().writeIndex, 0u);
  EXPECT_EQ(flip().readIndex, 1u);
  EXPECT_EQ(flip().queue[0].overlayAddress, 0u) << "the oldest frame gave way";
  EXPECT_EQ(flip().queue[5].overlayAddress, 0x1500u);

  // Bit 5 clears the queue; a frame in the same buffer starts it again.
  ASSERT_EQ(submit(0x20, 0, ++fence, 0x7777, 0, &called), STATUS_SUCCESS);
  EXPECT_TRUE(called) << "a reset alone runs its buffer";
  EXPECT_EQ(flip().writeIndex, 0u);
  EXPECT_EQ(flip().readIndex, 0u);
  EXPECT_EQ(flip().queue[5].overlayAddress, 0u);
  EXPECT_FALSE(ZtgmVideoFrameQueueStarted(adapter(), 0x1));
  ASSERT_EQ(submit(0x20 | 0x40, 0, ++fence, 0x1600, 0), STATUS_SUCCESS);
  EXPECT_EQ(flip().writeIndex, 1u);
  EXPECT_EQ(flip().queue[0].overlayAddress, 0x1600u);
}

TEST_F(VideoFrameQueue, ATwentyFourFrameVideoIsNeverReady) {
  setUpPacing(21, 24);
  EXPECT_EQ(flip().size, 24u);
  ASSERT_EQ(submit(0x40 | 0x80, 0, 20, 0x1000), STATUS_SUCCESS);
  EXPECT_EQ(flip().queue[0].ready, 0u);
}

// At its controller's vertical blank the interrupt routine queues the flip
// DPC, which writes the first frame to 0x81D0 once the frame's fence is done.
TEST_F(VideoFrameQueue, TheVerticalBlankShowsTheQueuedFrame) {
  setUpPacing(1, 60);
  AdapterContext* a = adapter();
  ASSERT_EQ(submit(0x40, 0, 30, 0x00ABC000, 0x00DEF000), STATUS_SUCCESS);
  ASSERT_TRUE(ZtgmVideoFrameQueueStarted(a, 0x1));
  a->gpu.engine.mask1 |= 0x1;
  a->gpu.engine.lastCompletedDma = 30;
  a->gpu.engine.lastSentDma = 30;
  adapterRegPoke(hw_, kAdapterMmio, 0x81D0, 4, 0);
  ntosRunDpcs();
  adapterRaiseStatus(hw_, 0x1, 0);
  ZtgInterruptRoutine(a, 0);
  EXPECT_NE(a->videoFlipDpc->DpcData, nullptr) << "the flip DPC is queued";
  ntosRunDpcs();
  EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x81D0, 4), 0x00ABC000u);
  EXPECT_EQ(flip().readIndex, 1u);

  // The overlay's destroy stops the queue: the blank queues no flip DPC.
  void* low = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  ASSERT_NE(low, MAP_FAILED);
  uint32_t descriptor = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(low));
  DXGKARG_CREATEOVERLAY create{};
  create.OverlayInfo.pPrivateDriverData = &descriptor;
  create.OverlayInfo.PrivateDriverDataSize = sizeof(descriptor);
  ASSERT_EQ(ZtgCreateOverlay(a, &create), STATUS_SUCCESS);
  ASSERT_TRUE(ZtgmVideoFrameQueueStarted(a, 0x1));
  ASSERT_EQ(flip().lastWrite, 1u);
  EXPECT_EQ(ZtgDestroyOverlay(create.hOverlay), STATUS_SUCCESS);
  munmap(low, 4096);
  EXPECT_FALSE(ZtgmVideoFrameQueueStarted(a, 0x1));
  EXPECT_EQ(flip().lastWrite, 0u) << "its bookmark is cleared";
  adapterRaiseStatus(hw_, 0x1, 0);
  ZtgInterruptRoutine(a, 0);
  EXPECT_EQ(a->videoFlipDpc->DpcData, nullptr);
}

// The queue follows the controller that carries the overlay: the escape
// interface's overlay (video escape 4, the second controller) and an
// overlay created on either controller. Its frames are shown at that
// controller's vertical blank (0x1 the first, 0x4 the second) on its
// overlay address register (0x81D0, 0x81BC); the other blank queues no
// flip DPC.
TEST_F(VideoFrameQueue, TheQueueFollowsTheControllerThatCarriesTheOverlay) {
  AdapterContext* a = adapter();
  void* low = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  ASSERT_NE(low, MAP_FAILED);
  auto* d = static_cast<uint8_t*>(low);
  const D3DKMT_HANDLE device = this->device();
  struct Row {
    const char* how;
    bool escape;          // video escape 4, else DxgkDdiCreateOverlay on source 0
    uint32_t controller;  // the descriptor's controller word for source 0
    uint32_t blank, other, shownOn, untouched;
  } rows[] = {
      {"video escape 4", true, 0, 0x4, 0x1, 0x81BC, 0x81D0},
      {"overlay on the second controller", false, 1, 0x4, 0x1, 0x81BC, 0x81D0},
      {"overlay on the first controller", false, 0, 0x1, 0x4, 0x81D0, 0x81BC},
  };
  UINT fence = 40;
  uint32_t frame = 0x00A10000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.how);
    HANDLE overlay = nullptr;
    if (r.escape) {
      uint32_t on[8] = {4};
      ASSERT_EQ(dxgkEscape(hAdapter_, device, 0, 0, on, 32), STATUS_SUCCESS);
    } else {
      std::memset(d, 0, 4096);
      d[0x7A] = 1;  // filled by an earlier update
      std::memcpy(d + 0x70, &r.controller, 4);
      uint32_t descriptor = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(low));
      DXGKARG_CREATEOVERLAY create{};
      create.OverlayInfo.pPrivateDriverData = &descriptor;
      create.OverlayInfo.PrivateDriverDataSize = sizeof(descriptor);
      ASSERT_EQ(ZtgCreateOverlay(a, &create), STATUS_SUCCESS);
      overlay = create.hOverlay;
    }
    setUpPacing(1, 60);
    ASSERT_EQ(submit(0x20, 0, ++fence), STATUS_SUCCESS);  // an empty queue
    frame += 0x1000;
    ASSERT_EQ(submit(0x40, 0, ++fence, frame, 0), STATUS_SUCCESS);
    a->gpu.engine.mask1 |= 0x5;
    a->gpu.engine.lastCompletedDma = fence;
    a->gpu.engine.lastSentDma = fence;
    adapterRegPoke(hw_, kAdapterMmio, 0x81D0, 4, 0);
    adapterRegPoke(hw_, kAdapterMmio, 0x81BC, 4, 0);
    ntosRunDpcs();
    adapterRaiseStatus(hw_, r.other, 0);
    ZtgInterruptRoutine(a, 0);
    EXPECT_EQ(a->videoFlipDpc->DpcData, nullptr) << "the other controller's blank";
    ntosRunDpcs();
    adapterRaiseStatus(hw_, r.blank, 0);
    ZtgInterruptRoutine(a, 0);
    EXPECT_NE(a->videoFlipDpc->DpcData, nullptr) << "the overlay's controller's blank";
    ntosRunDpcs();
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, r.shownOn, 4), frame);
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, r.untouched, 4), 0u);
    if (r.escape) {
      uint32_t off[8] = {5};
      ASSERT_EQ(dxgkEscape(hAdapter_, device, 0, 0, off, 32), STATUS_SUCCESS);
    } else {
      ASSERT_EQ(ZtgDestroyOverlay(overlay), STATUS_SUCCESS);
    }
  }
  // Both controllers carry an overlay and the first one's goes: the queue
  // goes back to the second controller's blank.
  uint32_t on[8] = {4};
  ASSERT_EQ(dxgkEscape(hAdapter_, device, 0, 0, on, 32), STATUS_SUCCESS);
  std::memset(d, 0, 4096);
  d[0x7A] = 1;
  uint32_t descriptor = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(low));
  DXGKARG_CREATEOVERLAY create{};
  create.OverlayInfo.pPrivateDriverData = &descriptor;
  create.OverlayInfo.PrivateDriverDataSize = sizeof(descriptor);
  ASSERT_EQ(ZtgCreateOverlay(a, &create), STATUS_SUCCESS);
  ASSERT_EQ(ZtgDestroyOverlay(create.hOverlay), STATUS_SUCCESS);
  setUpPacing(1, 60);
  ASSERT_EQ(submit(0x40, 0, ++fence, frame + 0x1000, 0), STATUS_SUCCESS);
  EXPECT_FALSE(ZtgmVideoFrameQueueStarted(a, 0x1));
  EXPECT_TRUE(ZtgmVideoFrameQueueStarted(a, 0x4));
  munmap(low, 4096);
}

// Video playback submits on one processor while the flip DPC runs at each
// vertical blank on another: the full ring's drop of its oldest frame and
// the DPC's show move the same read index, and a reset clears the queue
// under the DPC. Frames 0x10001 to 0x14E20 go into a six-entry queue with
// a flip due at every blank, every 25th (from 0x1000D) with the reset
// bit: every frame the register shows is one of them (never a cleared
// entry, 0), each later than the one before (none shown again or out of
// order), the queue's count stays the number it holds, and the last frame
// is shown last.
TEST_F(VideoFrameQueue, AFullRingDropsItsOldestFrameWhileTheFlipDpcShowsFrames) {
  setUpPacing(3, 60);
  ASSERT_EQ(flip().size, 6u);
  AdapterContext* a = adapter();
  a->gpu.engine.lastCompletedDma = 0xFFFFFFFFu;
  adapterRegPoke(hw_, kAdapterMmio, 0x81D0, 4, 0);
  constexpr uint32_t kFirst = 0x10001, kLast = 0x14E20;
  std::atomic<bool> submitted{false};
  std::thread submission([&] {
    for (uint32_t id = kFirst; id <= kLast; ++id)
      queueFrame((id - kFirst) % 25 == 12 ? 0x20 | 0x40 : 0x40, id, id - kFirst + 1);
    submitted.store(true, std::memory_order_release);
  });
  uint32_t last = 0, shown = 0, cleared = 0, backwards = 0;
  auto look = [&](uint32_t value) {
    if (value == last) return;
    if (value < kFirst || value > kLast) ++cleared;
    if (value < last) ++backwards;
    last = value;
    ++shown;
  };
  while (!submitted.load(std::memory_order_acquire)) look(flipDpc());
  submission.join();
  for (uint32_t k = 0; k < 12; ++k) look(flipDpc());
  EXPECT_EQ(cleared, 0u) << "a cleared entry reached the overlay register";
  EXPECT_EQ(backwards, 0u) << "a frame was shown after a later one";
  EXPECT_GT(shown, 0u);
  EXPECT_EQ(last, kLast) << "the newest frame is never the one dropped";
  EXPECT_EQ(flip().readIndex, flip().writeIndex) << "the queue is empty";
  EXPECT_EQ(flip().queued, 0u) << "its count agrees";
}

}  // namespace
