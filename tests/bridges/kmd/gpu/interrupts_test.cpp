// The interrupt routine, its DPC and the interrupt masks: fence progress
// with wrapping fence ids, preemption fences held back behind DMA fences,
// vertical blanks from the adapter's vertical-blank source reaching their
// counters, ControlInterrupt, hot-plug debouncing and the power-state guard.
#include "adapter/hd_audio_codecs.h"
#include "adapter/hdmi_module.h"
#include "adapter/thermal_fan.h"
#include "adapter_control.h"
#include "gpu/submission.h"
#include "gpu_fixture.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

// Gives the cases three ways into one started adapter: the driver's own engine record, the fence
// page the driver reads, and the board's registers through hw_. A case sets a situation up
// directly in these, calls the driver's routine or raises a status bit, and then reads the same
// places back.
class Interrupts : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    // Fetched only after the base SetUp, which destroys the boards left by an earlier case; a
    // pointer taken before it could refer to a destroyed board. The pointer is borrowed, and the
    // fixture never destroys the board through it.
    hw_ = adapterDefault();
  }
  GpuEngineState& engine() { return adapter()->gpu.engine; }
  // The cases use three words of this page: word 0 holds the DMA fence reached, word 2 the
  // preemption fence and word 12 the sequence reached by packed-pixel output 0.
  uint32_t* page() { return ZtgmFencePage(adapter()); }
  // Counts over the whole interrupt log of the adapter, so a case that wants only its own entries
  // takes a count beforehand and compares the difference.
  uint32_t count(DXGK_INTERRUPT_TYPE type) {
    uint32_t n = 0;
    for (const auto& i : dxgkInterruptLog(dxgk_)) n += i.InterruptType == type;
    return n;
  }
  ZtAdapter* hw_ = nullptr;
};

// A page value counts as progress only when it lies after the last completed fence and not after
// the last sent one, counted modulo 2^32. With completed 0xFFFFFFF0 and sent 0x10 the interval is
// 0x20 long: page value 4 is 0x14 steps in and is taken, while 0xFFFFFF00 is 0xFFFFFF10 steps away
// and is ignored. A plain "greater than" comparison would fail the wrapped rows. When completed
// equals sent the interval is empty, so no page value is accepted.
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
      {"all complete, page behind", 5, 5, 3, false, 5},
      {"all complete, the start marker", 0, 0, 0xDEADBEEF, false, 0},
      {"page at the last sent fence", 5, 9, 9, true, 9},
      {"page just past the last completed fence", 5, 9, 6, true, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The DPC check at the end of the row compares the queue with zero and not with an earlier
    // count, so a DPC left by the previous row would make a row without progress fail.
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

// A preemption fence may be reported only once every DMA fence sent has completed. At first DMA
// fence 2 is still out (the page shows 1), so preemption fence 3 is held back although the page
// already shows it. When the page reaches 2, a single call completes the DMA fence and then
// releases the preemption.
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
  // The preemption report carries DMA fence 2, which completed in the same call, so the DMA
  // progress has to be recorded before the report is filled in.
  EXPECT_EQ(log.back().DmaPreempted.LastCompletedFenceId, 2u);
}

// The value 5 is bit 0 for controller 1's vertical blank and bit 2 for controller 2's; both are
// switched together. The driver keeps the mask in mask1 and mirrors it to register 0x8508, so the
// two must agree after each change.
TEST_F(Interrupts, ControlInterruptSwitchesTheVerticalBlank) {
  EXPECT_EQ(ZtgControlInterrupt(adapter(), DXGK_INTERRUPT_DMA_COMPLETED, TRUE), STATUS_NOT_IMPLEMENTED);
  const uint32_t before = engine().mask1;
  ASSERT_EQ(ZtgControlInterrupt(adapter(), DXGK_INTERRUPT_CRTC_VSYNC, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(engine().mask1, before | 5);
  EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x8508, 4), before | 5);
  EXPECT_EQ(engine().vblankRequested, 1u);
  // Not while a fence is outstanding.
  engine().lastSentDma = engine().lastCompletedDma + 1;
  // With one fence outstanding the call still succeeds and withdraws the request (vblankRequested
  // becomes 0), but both mask bits stay on. They go only when the call is repeated with no fence
  // outstanding.
  ASSERT_EQ(ZtgControlInterrupt(adapter(), DXGK_INTERRUPT_CRTC_VSYNC, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(engine().mask1 & 5, 5u);
  EXPECT_EQ(engine().vblankRequested, 0u);
  engine().lastSentDma = engine().lastCompletedDma;
  ASSERT_EQ(ZtgControlInterrupt(adapter(), DXGK_INTERRUPT_CRTC_VSYNC, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(engine().mask1 & 5, 0u);
  EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x8508, 4) & 5, 0u);
}

// With a period of 16 ms, advancing the clock by 50 ms gives blanks at 16, 32 and 48 ms, hence
// three reports, three log entries and three notify DPCs.
TEST_F(Interrupts, VerticalBlanksReachTheirCounters) {
  ZtgmEnableInterrupts(adapter());
  EXPECT_NE(adapterRegPeek(hw_, kAdapterMmio, 0x80C0, 4) & 0x10000, 0u) << "master enable";
  ASSERT_EQ(ZtgControlInterrupt(adapter(), DXGK_INTERRUPT_CRTC_VSYNC, TRUE), STATUS_SUCCESS);
  // Controller 1's device mask is what the report must carry as its VidPnTargetId. Controller 2
  // gets blanks at the same rate, but with no device and no multi-path flag they must not be
  // reported.
  adapter()->igaCurrentDevices[0] = 0x2;
  adapter()->igaCurrentDevices[1] = 0;
  adapter()->gpu.multiPathFlag = 0;
  // The scan-out register holds the address divided by four: 0x00040000 << 2 is 0x00100000, the
  // physical address expected in each report.
  adapterRegPoke(hw_, kAdapterMmio, 0x81C0, 4, 0x00040000);
  adapterSetVblankPeriod(hw_, 0, 16);
  adapterSetVblankPeriod(hw_, 1, 16);
  const uint32_t dpcs = dxgkNotifyDpcCount(dxgk_);
  ntosAdvanceClock(50);
  // A period of 0 stops the source, so the later advance of 50 ms must leave the counter at 3.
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
  // Mask 1 takes its hot-plug bits from hotPlugMask, so the masks are computed again after the
  // port is set; otherwise the port's status bit would not be enabled.
  ZtgmComputeInterruptMasks(adapter());
  ZtgmEnableInterrupts(adapter());
  // Moves the clock on by more than the whole span of the events below, so that nothing before the
  // case can hold back the first one.
  ntosAdvanceClock(200);
  g_gpuPrinted.clear();
  const uint32_t steps[] = {0, 50, 100};  // ms after the previous event
  const char* detected = "ZtgInterruptRoutine(): Hot Plug event detected.\n";
  // Running totals, because the printed text is not cleared between events. The event 50 ms after
  // the first is swallowed, so the total stays 1; the next comes 100 ms later, 150 ms after the
  // first, and is announced again.
  uint32_t expected[] = {1, 1, 2};
  for (uint32_t i = 0; i < 3; ++i) {
    ntosAdvanceClock(steps[i]);
    // With the interrupts enabled, raising the status bit is enough to run the interrupt routine,
    // so this case never calls it itself.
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
  // The value follows DEVICE_POWER_STATE, where 4 is D3 and 1 is D0. Outside D0 the routine
  // returns TRUE but leaves both the fence and the pending status alone, so the same interrupt is
  // served by the call made after the return to D0, and only the call after that finds nothing.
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

// Mask 1 from the hot-plug mask, the thermal sensor and the retrain setting;
// mask 2 by chip; family 5 without the setting.
TEST_F(Interrupts, EnableMasksPerChipAndFamily) {
  // Taken apart, 0x40047805 is 0x40000000 for the thermal sensor, 0x40000 for the hot-plug port,
  // 0x7800 for the four retrain errors and 5 for the vertical blanks. Family 5 loses only the
  // 0x7800. QT-driver mode leaves bit 0 alone in mask 1, whatever the other settings say. Chip 14
  // adds bit 1 to mask 2 (0x40C becomes 0x40E), but not in family 5.
  struct Row {
    const char* name;
    bool qt, thermal;
    uint32_t retrain, family, chip;
    uint32_t mask1, mask2;
  } rows[] = {
      {"hot plug, thermal, retrain", false, true, 1, 2, 13, 0x40047805, 0x40C},
      {"chip 14", false, true, 1, 2, 14, 0x40047805, 0x40E},
      {"no thermal sensor, no retrain", false, false, 0, 2, 13, 0x40005, 0x40C},
      {"family 5 ignores the setting, mask 2 0x40C on chip 14", false, true, 1, 5, 14, 0x40040005, 0x40C},
      {"QT-driver mode", true, true, 1, 2, 13, 1, 0x40C},
  };
  AdapterContext* a = adapter();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Written before the masks are computed, because the computation reads the setting afresh on
    // each call.
    regSetDword(key(), "ZTGDW_Force_Retrain_From_Correctable_Error", r.retrain);
    a->hotPlugMask = 0x40000;
    // This 0x40000 is the QT-driver bit of featureFlags. It only happens to equal the hot-plug
    // port bit set in the line above, and the two are independent.
    a->featureFlags = r.qt ? (a->featureFlags | 0x40000) : (a->featureFlags & ~0x40000u);
    a->thermal.sensorReady = r.thermal ? kThermalSensorReadyMarker : 0;
    a->chipFamily = r.family;
    a->genericChipId = r.chip;
    ZtgmComputeInterruptMasks(a);
    EXPECT_EQ(engine().mask1, r.mask1);
    EXPECT_EQ(engine().mask2, r.mask2);
  }
  a->featureFlags &= ~0x40000u;
  a->chipFamily = 2;
  a->genericChipId = 0;
}

// Writes to one register, in order.
std::vector<uint32_t> g_regWrites;
// Returns the value unchanged, so the register still takes what the driver wrote and the hook only
// observes.
uint32_t recordWrite(void*, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t, uint32_t value) {
  g_regWrites.push_back(value);
  return value;
}

// Each of the four error bits alone, or all of them together, causes exactly one pulse on 0x8A44:
// a 1 followed by a 0. The row with 0x7800 shows that four errors in one interrupt do not give
// four pulses. The vertical-blank row is still claimed as the adapter's interrupt, only without a
// pulse.
TEST_F(Interrupts, CorrectableErrorsRetrainTheLink) {
  struct Row {
    const char* name;
    uint32_t status;
    bool retrain;
  } rows[] = {{"0x800", 0x800, true},   {"0x1000", 0x1000, true}, {"0x2000", 0x2000, true},
              {"0x4000", 0x4000, true}, {"0x7800", 0x7800, true}, {"vertical blank only", 0x1, false}};
  const uint32_t hook = adapterAddHook(hw_, kAdapterMmio, 0x8A44, 4, nullptr, recordWrite, nullptr);
  engine().mask1 = 0x7805;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g_regWrites.clear();
    adapterRaiseStatus(hw_, r.status, 0);
    EXPECT_TRUE(ZtgInterruptRoutine(adapter(), 0));
    EXPECT_EQ(g_regWrites, r.retrain ? (std::vector<uint32_t>{1, 0}) : std::vector<uint32_t>{});
  }
  // Not enabled in mask 1: not serviced.
  engine().mask1 = 0x5;
  g_regWrites.clear();
  adapterRaiseStatus(hw_, 0x7800, 0);
  EXPECT_FALSE(ZtgInterruptRoutine(adapter(), 0));
  EXPECT_TRUE(g_regWrites.empty());
  adapterRemoveHook(hw_, hook);
}

// DisplayPort 5 on chip 16: the port's state in bits 30-31 of 0x8330; state
// 0 drops the bit, so no hot plug follows.
TEST_F(Interrupts, DisplayPort5StatesOnChip16) {
  // Indexed by the two-bit port state, so the line number in a row equals its state. The chip 13
  // row uses -1: there the state bits are not consulted, no line is printed and the hot plug goes
  // through even with state 0.
  const char* lines[] = {"ZtgInterruptRoutine(): DP5 Interrupts for nothing!!!\n",
                         "ZtgInterruptRoutine(): DP5 hot plug IN!!!\n",
                         "ZtgInterruptRoutine(): DP5 hot plug OUT!!!\n", "ZtgInterruptRoutine(): DP5 hot IRQ!!!\n"};
  struct Row {
    const char* name;
    uint32_t chip, state;
    int line;  // -1: none
    bool hotPlug;
  } rows[] = {{"state 0", 16, 0, 0, false}, {"state 1", 16, 1, 1, true}, {"state 2", 16, 2, 2, true},
              {"state 3", 16, 3, 3, true},  {"chip 13", 13, 0, -1, true}};
  AdapterContext* a = adapter();
  a->hotPlugMask = 0x1000000;
  engine().mask1 = 0x1000005;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    a->genericChipId = r.chip;
    // The shift binds tighter than the OR, so state 2 gives 0x80001234. The low bits are filler
    // and must not influence the decoded state.
    adapterRegPoke(hw_, kAdapterMmio, 0x8330, 4, r.state << 30 | 0x1234);
    g_gpuPrinted.clear();
    // The latch is cleared for each row, since a bit left by the previous row would look like a
    // hot plug in a row that expects none.
    engine().hotPlugInterrupt = 0;
    adapterRaiseStatus(hw_, 0x1000000, 0);
    EXPECT_TRUE(ZtgInterruptRoutine(a, 0));
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(g_gpuPrinted.find(lines[i]) != std::string::npos, i == r.line) << lines[i];
    // A hot plug of the DisplayPort port latches its bit.
    EXPECT_EQ(engine().hotPlugInterrupt == 0x1000000u, r.hotPlug);
  }
  a->genericChipId = 0;
}

// The DisplayPort ports (indices 4 and 5) queue the hot-plug DPC at once,
// without the debounce; the other ports queue the notify DPC.
TEST_F(Interrupts, DisplayPortHotPlugIsQueuedAtOnce) {
  struct Row {
    const char* name;
    uint32_t bit;  // the port's interrupt-status bit
    bool dpc, notify;
  } rows[] = {{"port 4", 0x1000000, true, false}, {"port 5", 0x2000000, true, false}, {"port 0", 0x40000, false, true}};
  AdapterContext* a = adapter();
  ASSERT_NE(a->hotPlugDpc, nullptr);
  ASSERT_NE(a->hotPlugNotifyDpc, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    a->hotPlugMask = r.bit;
    engine().mask1 = r.bit | 5;
    for (int twice = 0; twice < 2; ++twice) {
      // Empties the queue before and after the clock moves, so that a DPC found queued below comes
      // from this pass. The 200 ms also takes port 0 past its debounce time; without it the second
      // pass would see no new event there.
      ntosRunDpcs();
      ntosAdvanceClock(200);
      ntosRunDpcs();
      engine().hotPlugInterrupt = 0;
      adapterRaiseStatus(hw_, r.bit, 0);
      EXPECT_TRUE(ZtgInterruptRoutine(a, 0));
      // DpcData of a KDPC is non-null while the DPC sits in a queue, so it must be read before the
      // queue is run.
      EXPECT_EQ(a->hotPlugDpc->DpcData != nullptr, r.dpc) << twice;
      EXPECT_EQ(a->hotPlugNotifyDpc->DpcData != nullptr, r.notify) << twice;
      EXPECT_EQ(engine().hotPlugInterrupt, r.bit);
    }
  }
}

// Stereo type 16 alternates the eyes by the controller's vertical-blank
// counter (even: left); type 15 writes both addresses at every interrupt.
std::vector<std::pair<uint32_t, uint32_t>> g_scanOutWrites;
// Keeps the register offset with the value and shares one list between both hooks, so the order of
// writes across the two scan-out registers is checked as well.
uint32_t recordScanOut(void*, ZtAdapter*, AdapterRegSpace, uint32_t offset, uint32_t, uint32_t, uint32_t value) {
  g_scanOutWrites.emplace_back(offset, value);
  return value;
}

TEST_F(Interrupts, StereoEyesAtVerticalBlank) {
  AdapterContext* a = adapter();
  GpuAdapterState& g = a->gpu;
  KmdAllocation left{}, right{};
  left.rangeAddress = 0x100000;
  right.rangeAddress = 0x200000;
  g.leftEye.allocation = &left;
  g.rightEye.allocation = &right;
  g.stereoEnabled = 1;
  g.multiPathFlag = 0;
  a->igaCurrentDevices[0] = 0x2;
  a->igaCurrentDevices[1] = 0x8;
  engine().mask1 = 0x5;
  // No vertical-blank reports are requested, yet the eyes must still be switched: that work does
  // not depend on vblankRequested.
  engine().vblankRequested = 0;
  const uint32_t h1 = adapterAddHook(hw_, kAdapterMmio, 0x81B0, 4, nullptr, recordScanOut, nullptr);
  const uint32_t h2 = adapterAddHook(hw_, kAdapterMmio, 0x81C0, 4, nullptr, recordScanOut, nullptr);
  const uint32_t L = 0x80040000, R = 0x80080000;  // (address >> 2) | 0x80000000
  // Controller 1's glasses on stereo port 2 (register type 7, 0xC5),
  // controller 2's on port 1 (type 0, 0xAA): bit 4 follows the eye, bit 1
  // is cleared.
  g.stereoPorts[0] = 2;
  g.stereoPorts[1] = 1;
  struct Row {
    const char* name;
    uint32_t type, samm;
    uint32_t status;
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // over three interrupts
    uint64_t counter1, counter2;
    uint8_t port2[3], port1[3];  // the stereo registers after each interrupt
  } rows[] = {
      {"type 16, controller 1", 16, 0, 0x1, {{0x81C0, L}, {0x81C0, R}, {0x81C0, L}}, 3, 0,
       {0xED, 0xFD, 0xED}, {0xFF, 0xFF, 0xFF}},
      {"type 16, controller 2 without SAMM: not handled", 16, 0, 0x4, {}, 0, 0, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
      {"type 16, both with SAMM", 16, 1, 0x5,
       {{0x81C0, L}, {0x81B0, L}, {0x81C0, R}, {0x81B0, R}, {0x81C0, L}, {0x81B0, L}}, 3, 3,
       {0xED, 0xFD, 0xED}, {0xED, 0xFD, 0xED}},
      {"type 15", 15, 0, 0x1, {{0x81B0, L}, {0x81C0, R}, {0x81B0, L}, {0x81C0, R}, {0x81B0, L}, {0x81C0, R}}, 0, 0,
       {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g.stereoType = r.type;
    g.sammFlag = r.samm;
    // The parity of the counter picks the eye, so each row has to start from 0. Carrying over the
    // 3 of an earlier row would begin with the right eye.
    g.vblankCounters[0] = g.vblankCounters[1] = 0;
    g_scanOutWrites.clear();
    // Both stereo registers start at 0xFF so that cleared bits show. Clearing bit 1 gives 0xFD,
    // the right eye's value; clearing bit 4 as well gives 0xED, the left eye's. A register that
    // stays 0xFF was not touched, as for type 15.
    biosSetRegister(7, 0xC5, 0xFF);
    biosSetRegister(0, 0xAA, 0xFF);
    for (int i = 0; i < 3; ++i) {
      adapterRaiseStatus(hw_, r.status, 0);
      ZtgInterruptRoutine(a, 0);
      EXPECT_EQ(biosRegister(7, 0xC5), r.port2[i]) << i;
      EXPECT_EQ(biosRegister(0, 0xAA), r.port1[i]) << i;
    }
    EXPECT_EQ(g_scanOutWrites, r.writes);
    EXPECT_EQ(g.vblankCounters[0], r.counter1);
    EXPECT_EQ(g.vblankCounters[1], r.counter2);
  }
  adapterRemoveHook(hw_, h1);
  adapterRemoveHook(hw_, h2);
  g.stereoEnabled = 0;
  g.sammFlag = 0;
  g.stereoPorts[0] = g.stereoPorts[1] = 0;
  // The eye allocations are locals of this case, so the driver's pointers to them have to be
  // dropped before it returns and TearDown unloads the driver. For the same reason the loop uses
  // EXPECT: a failing ASSERT would return past this cleanup.
  g.leftEye.allocation = g.rightEye.allocation = nullptr;
}

// Status bit 0x20000000 checks the HDMI audio clock of each port whose audio
// is on (bit 4 of 0x82A0 / 0x33040): the control register (0x8380 / 0x33120)
// selects the status with 0x22 in its top byte and is restored; when the
// status's low nibbles differ, the first goes into bits 8-15 of the audio
// register (0x8330 / 0x330D0) and bit 1 of the control register is pulsed.
TEST_F(Interrupts, HdmiAudioClockFollowsItsStatus) {
  AdapterContext* a = adapter();
  ASSERT_TRUE(a->familyDeviceId == 0x900F || a->familyDeviceId == 0x6122);
  // Static because the hook must be a plain function pointer: a lambda converts to one only
  // without captures, and it can still use a static variable.
  static std::vector<std::pair<uint32_t, uint32_t>> writes;
  auto log = [](void*, ZtAdapter*, AdapterRegSpace, uint32_t offset, uint32_t, uint32_t, uint32_t value) {
    writes.push_back({offset, value});
    return value;
  };
  const uint32_t hooks[] = {adapterAddHook(hw_, kAdapterMmio, 0x8380, 4, nullptr, log, nullptr),
                            adapterAddHook(hw_, kAdapterMmio, 0x33120, 4, nullptr, log, nullptr),
                            adapterAddHook(hw_, kAdapterMmio, 0x8330, 4, nullptr, log, nullptr),
                            adapterAddHook(hw_, kAdapterMmio, 0x330D0, 4, nullptr, log, nullptr)};
  engine().mask1 = 0x20000000;
  struct Row {
    const char* name;
    uint32_t enable1, enable2, status1, status2;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    uint32_t audio1, audio2;
  } rows[] = {
      {"port 1 on, nibbles differ", 0x10, 0, 0x35, 0x35,
       {{0x8380, 0x22000101}, {0x8380, 0x11000101}, {0x8330, 0xAB1255CD}, {0x8380, 0x11000103}, {0x8380, 0x11000101}},
       0xAB1255CD, 0xAB1200CD},
      {"port 1 on, nibbles equal", 0x10, 0, 0x77, 0x35, {{0x8380, 0x22000101}, {0x8380, 0x11000101}}, 0xAB1200CD,
       0xAB1200CD},
      {"both ports on", 0x1F, 0x10, 0x77, 0x0C,
       {{0x8380, 0x22000101}, {0x8380, 0x11000101}, {0x33120, 0x22000101}, {0x33120, 0x11000101},
        {0x330D0, 0xAB12CCCD}, {0x33120, 0x11000103}, {0x33120, 0x11000101}},
       0xAB1200CD, 0xAB12CCCD},
      {"audio off on both", 0xEF, 0, 0x35, 0x35, {}, 0xAB1200CD, 0xAB1200CD},
  };
  // In the first row the status 0x35 has low nibbles 5 and 3; they differ, so 5 is doubled to 0x55
  // and 0xAB1200CD becomes 0xAB1255CD. Likewise 0x0C gives 0xCC, while 0x77 has equal nibbles and
  // leads only to the select and restore writes. The enable value 0xEF has every low bit but bit
  // 4, so nothing at all is written. With both ports on, port 1 is finished before port 2 begins.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    adapterRegPoke(hw_, kAdapterMmio, 0x82A0, 4, r.enable1);
    adapterRegPoke(hw_, kAdapterMmio, 0x33040, 4, r.enable2);
    adapterRegPoke(hw_, kAdapterMmio, 0x8384, 4, r.status1);
    adapterRegPoke(hw_, kAdapterMmio, 0x33124, 4, r.status2);
    for (uint32_t control : {0x8380u, 0x33120u}) adapterRegPoke(hw_, kAdapterMmio, control, 4, 0x11000101);
    for (uint32_t audio : {0x8330u, 0x330D0u}) adapterRegPoke(hw_, kAdapterMmio, audio, 4, 0xAB1200CD);
    // Cleared after the registers are preset, so the list holds only what the routine itself
    // writes.
    writes.clear();
    adapterRaiseStatus(hw_, 0x20000000, 0);
    ZtgInterruptRoutine(a, 0);
    EXPECT_EQ(writes, r.writes);
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x8330, 4), r.audio1);
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x330D0, 4), r.audio2);
  }
  for (uint32_t h : hooks) adapterRemoveHook(hw_, h);
}

// Status-2 bit 0x400 reads the fence from MMIO 0x300B0 when the chip is not
// chip 14, the engine clock is above 450 and the status block's word says so.
TEST_F(Interrupts, HardwareFenceRegister) {
  // The page says 3 and the register says 4, both inside the interval from 2 to 5, so every row
  // reports progress and the completed fence tells which source was read. The clock limit is
  // strict (450 is not enough), and the status byte must be exactly 1, since 2 is refused like 0.
  AdapterContext* a = adapter();
  uint32_t statusBlock[68] = {};
  uint32_t* savedShare = a->shareInfo;
  a->shareInfo = statusBlock;
  struct Row {
    const char* name;
    uint32_t status2, chip, eclk;
    uint8_t word;
    uint32_t completed;
  } rows[] = {
      {"all conditions: the register", 0x400, 13, 451, 1, 4},
      {"no status-2 bit", 0, 13, 451, 1, 3},
      {"chip 14", 0x400, 14, 451, 1, 3},
      {"engine clock 450", 0x400, 13, 450, 1, 3},
      {"status word 0", 0x400, 13, 451, 0, 3},
      {"status word 2", 0x400, 13, 451, 2, 3},
  };
  const uint32_t eclk = a->currentClockLevel.eclk;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    a->genericChipId = r.chip;
    a->currentClockLevel.eclk = r.eclk;
    reinterpret_cast<uint8_t*>(statusBlock)[36] = r.word;
    // The case calls ZtgmNotifyFenceProgress without going through the interrupt routine, so it
    // fills in the kept status-2 word by hand.
    engine().keptStatus2 = r.status2;
    engine().lastCompletedDma = 2;
    engine().lastSentDma = 5;
    page()[0] = 3;
    adapterRegPoke(hw_, kAdapterMmio, 0x300B0, 4, 4);
    EXPECT_TRUE(ZtgmNotifyFenceProgress(a));
    EXPECT_EQ(engine().lastCompletedDma, r.completed);
  }
  engine().keptStatus2 = 0;
  engine().lastCompletedDma = engine().lastSentDma = 0;
  a->currentClockLevel.eclk = eclk;
  a->genericChipId = 0;
  // The share pointer referred to a local array and must be put back before the case returns. Keep
  // the checks in the loop as EXPECT, so that a failure cannot skip this.
  a->shareInfo = savedShare;
}

// Controller 2 reports its vertical blank when it drives devices or the
// multi-path flag is set; controller 1 only with devices.
TEST_F(Interrupts, VerticalBlankReportsPerController) {
  struct Row {
    const char* name;
    uint32_t devices1, devices2, multiPath, samm, status;
    uint32_t reports1, reports2;
  } rows[] = {
      {"controller 2 with devices", 0x2, 0x8, 0, 0, 0x4, 0, 1},
      {"controller 2 without devices, multi-path (SAMM)", 0x2, 0, 1, 1, 0x4, 0, 1},
      {"controller 2 without devices", 0x2, 0, 0, 0, 0x4, 0, 0},
      {"controller 1 without devices", 0, 0x8, 0, 0, 0x1, 0, 0},
      {"controller 1 with devices", 0x2, 0, 0, 0, 0x1, 1, 0},
  };
  AdapterContext* a = adapter();
  engine().mask1 = 0x5;
  engine().vblankRequested = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    a->igaCurrentDevices[0] = r.devices1;
    a->igaCurrentDevices[1] = r.devices2;
    a->gpu.multiPathFlag = r.multiPath;
    a->gpu.sammFlag = r.samm;
    engine().vblankReports[0] = engine().vblankReports[1] = 0;
    adapterRaiseStatus(hw_, r.status, 0);
    // The routine claims the interrupt in every row, including those without a report: a blank on
    // a controller that drives nothing is still this adapter's interrupt.
    EXPECT_TRUE(ZtgInterruptRoutine(a, 0));
    EXPECT_EQ(engine().vblankReports[0], r.reports1);
    EXPECT_EQ(engine().vblankReports[1], r.reports2);
  }
  a->gpu.multiPathFlag = a->gpu.sammFlag = 0;
  engine().vblankRequested = 0;
}

// With packed-pixel support and no vertical blank, fence progress alone
// flips the converted outputs whose sequence was reached.
TEST_F(Interrupts, FenceProgressFlipsPackedPixelOutputs) {
  // Every row has the output's conversion finished (sequence 7 reached on the page), so only the
  // row's own condition decides. Without fence progress the finished conversion must stay in
  // flight, and a software cursor blocks the flip even with progress.
  struct Row {
    const char* name;
    bool packed, cursor;
    uint32_t page;
    uint32_t flips;
  } rows[] = {{"progress", true, false, 1, 1},
              {"no progress", true, false, 0, 0},
              {"no packed-pixel support", false, false, 1, 0},
              {"software cursor in force", true, true, 1, 0}};
  AdapterContext* a = adapter();
  const uint8_t feature = a->featureByte;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    a->featureByte = r.packed ? (feature | 0x4) : (feature & ~0x4);
    a->softwareCursorEnabled = r.cursor;
    engine().mask1 = 0x5;
    engine().mask2 = 0x40C;
    engine().lastCompletedDma = 0;
    engine().lastSentDma = 1;
    page()[0] = r.page;
    // Output 0's conversion of buffer 1 is done; nothing was shown at the
    // latest blank.
    PackedPixelOutputState& o = a->gpu.packedOutputs[0];
    o.inFlight = 1;
    o.sequence = 7;
    o.nextIndex = 1;
    o.shownIndex = -1;
    page()[12] = 7;
    // Entry [0][1] is buffer 1 of output 0, the one nextIndex selects. The flip writes (0x3000000
    // >> 2) | 0x80000000, which is 0x80C00000, to register 0x81D0.
    a->gpu.reservedScanOut[0][1] = 0x3000000;
    adapterRegPoke(hw_, kAdapterMmio, 0x81D0, 4, 0);
    // Source 0 leaves IGA1 through its second channel (0x81D0).
    a->gpu.present.packedPixelSourceMask = 0x1;
    a->gpu.present.views[0].igaWord = 0;
    a->channelRecords[0] = {0x1, 2, 1};
    // Only a status-2 bit is raised, so no vertical blank takes part and the fence path alone can
    // cause the flip.
    adapterRaiseStatus(hw_, 0, 0x400);
    EXPECT_TRUE(ZtgInterruptRoutine(a, 0));
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x81D0, 4), r.flips ? 0x80C00000u : 0u);
    EXPECT_EQ(o.inFlight, r.flips ? 0 : 1);
    a->gpu.present.packedPixelSourceMask = 0;
    a->channelRecords[0] = {};
    o = PackedPixelOutputState{};
  }
  a->featureByte = feature;
  a->softwareCursorEnabled = 0;
  engine().lastCompletedDma = engine().lastSentDma = 0;
}

}  // namespace

namespace {

// Each vertical-blank bit writes an interrupt time stamp (message 12) to the
// trace: the controller (1 or 2) and the adapter's chain index.
std::vector<ZtgmWppMessage> g_stamps;
void collectStamp(PVOID, const ZtgmWppMessage* m) {
  if (m->MessageNumber == 12) g_stamps.push_back(*m);
}
const ZtgmWppController kStampController = {collectStamp, nullptr, 0x1, 255};

TEST_F(Interrupts, VerticalBlanksWriteInterruptTimeStamps) {
  AdapterContext* a = adapter();
  ZtgmWppAttachController(&kStampController);
  engine().mask1 = 0x5;
  // When both blanks are pending in one interrupt, as with 0x5, two stamps are written, controller
  // 1 first. Status 0x2 is neither controller's blank bit and must leave no stamp.
  struct Row {
    uint32_t status;
    std::vector<uint32_t> controllers;
  } rows[] = {{0x1, {1}}, {0x4, {2}}, {0x5, {1, 2}}, {0x2, {}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.status);
    g_stamps.clear();
    adapterRaiseStatus(hw_, r.status, 0);
    ZtgInterruptRoutine(a, 0);
    // Has to be an ASSERT, because the loop below indexes the expected controllers by the number
    // of stamps collected.
    ASSERT_EQ(g_stamps.size(), r.controllers.size());
    for (size_t i = 0; i < g_stamps.size(); ++i) {
      EXPECT_EQ(g_stamps[i].Flag, 0x1u);
      EXPECT_EQ(g_stamps[i].NumberCount, 5u);
      EXPECT_EQ(g_stamps[i].Numbers[3], r.controllers[i]);
      EXPECT_EQ(g_stamps[i].Numbers[4], 0u) << "a stand-alone adapter: chain index 0";
    }
  }
  // Attaches the fixture's collector again, so that the case ends with the controller that SetUp
  // chose.
  ZtgmWppAttachController(&g_gpuController);
}

// Status bit 0x4000000 queues the HD-audio module's stream DPC while its
// audio is on (the HDMI escape's sub-command 17 switches it); the DPC then
// clears the stream bits of 0x8288.
TEST_F(Interrupts, HdAudioStreamInterruptQueuesTheModuleDpc) {
  AdapterContext* a = adapter();
  ASSERT_TRUE(a->familyDeviceId == 0x900F || a->familyDeviceId == 0x6122);
  ASSERT_NE(a->hdmiModule, nullptr);
  engine().mask1 = 0x4000000;
  // On comes before off, so the second pass shows that the sub-command really switches the audio
  // off again and does not just find it in that state.
  for (uint32_t on : {1u, 0u}) {
    SCOPED_TRACE(on);
    uint32_t request[13] = {17};
    // Word 0 of the request is the sub-command and word 12 the switch; the words between stay
    // zero.
    request[12] = on;
    ASSERT_TRUE(ZtgEscHdmiDispatch(a, request, sizeof(request), nullptr, 0));
    // Runs whatever the escape itself may have queued, so that a queued stream DPC below can only
    // come from the interrupt.
    ntosRunDpcs();
    adapterRegPoke(hw_, kAdapterMmio, 0x8288, 4, 0x6000001);
    adapterRaiseStatus(hw_, 0x4000000, 0);
    ZtgInterruptRoutine(a, 0);
    EXPECT_EQ(a->hdmiModule->streamDpc.DpcData != nullptr, on == 1);
    ntosRunDpcs();
    // The DPC clears 0x6000000 and keeps bit 0, turning 0x6000001 into 0x1. With the audio off no
    // DPC runs, and the register keeps its whole value.
    EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, 0x8288, 4), on ? 0x1u : 0x6000001u);
  }
}

}  // namespace
