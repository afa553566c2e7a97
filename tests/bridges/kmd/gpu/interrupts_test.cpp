// The interrupt routine, its DPC and the interrupt masks: fence progress
// with wrapping fence ids, preemption fences held back behind DMA fences,
// vertical blanks from the adapter's vertical-blank source reaching their
// counters, ControlInterrupt, hot-plug debouncing and the power-state guard.
#include "adapter_control.h"
#include "gpu/submission.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

class Interrupts : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    hw_ = adapterDefault();
  }
  GpuEngineState& engine() { return adapter()->gpu.engine; }
  uint32_t* page() { return ZtgmFencePage(adapter()); }
  uint32_t count(DXGK_INTERRUPT_TYPE type) {
    uint32_t n = 0;
    for (const auto& i : dxgkInterruptLog(dxgk_)) n += i.InterruptType == type;
    return n;
  }
  ZtAdapter* hw_ = nullptr;
};

TEST_F(Interrupts, FenceProgressWithinTheSentInterval) {
  struct Row {
    const char* name;
    uint32_t completed, sent, pageValue;
    bool reported;
    uint32_t completedAfter;
  } rows[] = {
      {"wrapped interval", 0xFFFFFFF0, 0x10, 0x4, true, 0x4},
      {"page equal to the last completed fence", 5, 9, 5, false, 5},
      {"page beyond the last sent fence", 5, 9, 10, false, 5},
      {"inside the interval", 5, 9, 7, true, 7},
      {"page behind a wrapped interval", 0xFFFFFFF0, 0x10, 0xFFFFFF00, false, 0xFFFFFFF0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ntosReset();
    const uint32_t before = count(DXGK_INTERRUPT_DMA_COMPLETED);
    engine().lastCompletedDma = r.completed;
    engine().lastSentDma = r.sent;
    engine().lastKind = 1;
    page()[0] = r.pageValue;
    EXPECT_EQ(ZtgmNotifyFenceProgress(adapter()) != FALSE, r.reported);
    EXPECT_EQ(engine().lastCompletedDma, r.completedAfter);
    EXPECT_EQ(count(DXGK_INTERRUPT_DMA_COMPLETED) - before, r.reported ? 1u : 0u);
    EXPECT_EQ(ntosQueuedDpcCount() > 0, r.reported) << "the graphics kernel's DPC is queued only on progress";
  }
}

TEST_F(Interrupts, PreemptionFenceWaitsForTheDmaFences) {
  engine().lastCompletedDma = 1;
  engine().lastSentDma = 2;
  engine().lastCompletedPreempt = 0;
  engine().lastSentPreempt = 3;
  page()[0] = 1;
  page()[2] = 3;
  EXPECT_FALSE(ZtgmNotifyFenceProgress(adapter()));
  EXPECT_EQ(engine().lastCompletedPreempt, 0u) << "a DMA fence is outstanding";
  EXPECT_EQ(count(DXGK_INTERRUPT_DMA_PREEMPTED), 0u);
  page()[0] = 2;
  EXPECT_TRUE(ZtgmNotifyFenceProgress(adapter()));
  EXPECT_EQ(engine().lastCompletedPreempt, 3u);
  const auto log = dxgkInterruptLog(dxgk_);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().InterruptType, DXGK_INTERRUPT_DMA_PREEMPTED);
  EXPECT_EQ(log.back().DmaPreempted.PreemptionFenceId, 3u);
  EXPECT_EQ(log.back().DmaPreempted.LastCompletedFenceId, 2u);
}

TEST_F(Interrupts, ControlInterruptSwitchesTheVerticalBlank) {
  EXPECT_EQ(ZtgControlInterrupt(adapter(), DXGK_INTERRUPT_DMA_COMPLETED, TRUE), STATUS_NOT_IMPLEMENTED);
  const uint32_t before = engine().mask1;
  ASSERT_EQ(ZtgControlInterrupt(adapter(), DXGK_INTERRUPT_CRTC_VSYNC, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(engine().mask1, before | 5);
  EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x8508, 4), before | 5);
  EXPECT_EQ(engine().vblankRequested, 1u);
  // Not while a fence is outstanding.
  engine().lastSentDma = engine().lastCompletedDma + 1;
  ASSERT_EQ(ZtgControlInterrupt(adapter(), DXGK_INTERRUPT_CRTC_VSYNC, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(engine().mask1 & 5, 5u);
  EXPECT_EQ(engine().vblankRequested, 0u);
  engine().lastSentDma = engine().lastCompletedDma;
  ASSERT_EQ(ZtgControlInterrupt(adapter(), DXGK_INTERRUPT_CRTC_VSYNC, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(engine().mask1 & 5, 0u);
  EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x8508, 4) & 5, 0u);
}

TEST_F(Interrupts, VerticalBlanksReachTheirCounters) {
  ZtgmEnableInterrupts(adapter());
  EXPECT_NE(adapterRegPeek(hw_, kAdapterMmio, 0x80C0, 4) & 0x10000, 0u) << "master enable";
  ASSERT_EQ(ZtgControlInterrupt(adapter(), DXGK_INTERRUPT_CRTC_VSYNC, TRUE), STATUS_SUCCESS);
  adapter()->igaCurrentDevices[0] = 0x2;
  adapter()->igaCurrentDevices[1] = 0;
  adapter()->gpu.multiPathFlag = 0;
  adapterRegPoke(hw_, kAdapterMmio, 0x81C0, 4, 0x00040000);
  adapterSetVblankPeriod(hw_, 0, 16);
  adapterSetVblankPeriod(hw_, 1, 16);
  const uint32_t dpcs = dxgkNotifyDpcCount(dxgk_);
  ntosAdvanceClock(50);
  adapterSetVblankPeriod(hw_, 0, 0);
  adapterSetVblankPeriod(hw_, 1, 0);
  EXPECT_EQ(engine().vblankReports[0], 3u);
  EXPECT_EQ(engine().vblankReports[1], 0u) << "controller 2 drives no device";
  uint32_t vsyncs = 0;
  for (const auto& i : dxgkInterruptLog(dxgk_)) {
    if (i.InterruptType != DXGK_INTERRUPT_CRTC_VSYNC) continue;
    ++vsyncs;
    EXPECT_EQ(i.CrtcVsync.VidPnTargetId, 0x2u);
    EXPECT_EQ(i.CrtcVsync.PhysicalAddress.QuadPart, 0x00100000);
  }
  EXPECT_EQ(vsyncs, 3u);
  EXPECT_EQ(dxgkNotifyDpcCount(dxgk_) - dpcs, 3u);
  ntosAdvanceClock(50);
  EXPECT_EQ(engine().vblankReports[0], 3u) << "the source stopped";
}

TEST_F(Interrupts, HotPlugOfAPortIsDebounced) {
  adapter()->hotPlugMask = 0x40000;
  ZtgmComputeInterruptMasks(adapter());
  ZtgmEnableInterrupts(adapter());
  ZtgmStubSetResult("ZtgmHotPlugPortIndex", 0);
  ntosAdvanceClock(200);
  g_gpuPrinted.clear();
  const uint32_t steps[] = {0, 50, 100};  // ms after the previous event
  const char* detected = "ZtgInterruptRoutine(): Hot Plug event detected.\n";
  uint32_t expected[] = {1, 1, 2};
  for (uint32_t i = 0; i < 3; ++i) {
    ntosAdvanceClock(steps[i]);
    adapterRaiseStatus(hw_, 0x40000, 0);
    ntosRunDpcs();
    size_t n = 0;
    for (size_t at = g_gpuPrinted.find(detected); at != std::string::npos; at = g_gpuPrinted.find(detected, at + 1)) ++n;
    EXPECT_EQ(n, expected[i]) << "event " << i;
  }
  EXPECT_EQ(engine().hotPlugInterrupt, 0x40000u);
}

TEST_F(Interrupts, OutsideD0TheInterruptIsClaimedWithoutService) {
  ZtgmEnableInterrupts(adapter());
  adapter()->adapterPowerState = 4;
  engine().lastSentDma = 1;
  page()[0] = 1;
  adapterRaiseStatus(hw_, 0, 0x4);
  EXPECT_TRUE(ZtgInterruptRoutine(adapter(), 0));
  EXPECT_EQ(engine().lastCompletedDma, 0u);
  adapter()->adapterPowerState = 1;
  EXPECT_TRUE(ZtgInterruptRoutine(adapter(), 0));
  EXPECT_EQ(engine().lastCompletedDma, 1u);
  EXPECT_FALSE(ZtgInterruptRoutine(adapter(), 0)) << "nothing pending: not this adapter's interrupt";
}

}  // namespace
