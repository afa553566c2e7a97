// The packed-pixel outputs: a conversion's completion packet and sequence,
// the interrupt routine's flip of the converted buffer onto the output of
// the controller that blanked once the fence reached it, the output busy
// until the blank after that flip, and when another source's conversion is
// due for a present.
#include "adapter_control.h"
#include "gpu/engine_2d.h"
#include "gpu/submission.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

constexpr uint32_t kBuffer0 = 0x2000000, kBuffer1 = 0x2400000;
constexpr uint32_t kCrt = 0x1;

class PackedPixelOutputs : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    hw_ = adapterDefault();
    adapter()->featureByte |= kFeaturePackedPixel;
    adapter()->softwareCursorEnabled = 0;
    adapter()->gpu.reservedScanOut[0][0] = kBuffer0;
    adapter()->gpu.reservedScanOut[0][1] = kBuffer1;
    adapter()->gpu.engine.mask1 = 0x5;
  }
  void fence(uint32_t value) { ZtgmFencePage(adapter())[12] = value; }
  // A vertical blank of controller 1 (0x1) or 2 (0x4) through the interrupt routine.
  void blank(uint32_t status) {
    adapterRaiseStatus(hw_, status, 0);
    EXPECT_TRUE(ZtgInterruptRoutine(adapter(), 0));
  }
  uint32_t shown(uint32_t reg) { return adapterRegPeek(hw_, kAdapterMmio, reg, 4); }
  ZtAdapter* hw_ = nullptr;
};

// The packet is the fence write of four dwords to word 12 of the fence
// page; every conversion on any output takes the next sequence number.
TEST_F(PackedPixelOutputs, TheCompletionPacketWritesTheNextSequenceToTheFencePage) {
  struct Row {
    const char* name;
    uint32_t chip;
    uint32_t header;
  } rows[] = {{"chip 14", 14, 0x4300D801}, {"other chips", 5, 0x43008001}};
  AdapterContext* a = adapter();
  const uint32_t chip = a->genericChipId;
  const uint32_t fencePage = a->gpu.engine.fencePageGpu;
  uint32_t sequence = a->gpu.packedSequence;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    a->genericChipId = r.chip;
    uint32_t dma[8] = {};
    uint32_t* end = ZtgmQueuePackedPixelDone(a, 0, dma, 1);
    end = ZtgmQueuePackedPixelDone(a, 2, end, 0);
    ASSERT_EQ(end, dma + 8);
    const uint32_t want[8] = {r.header, fencePage + 0x30, sequence + 1, 0, r.header, fencePage + 0x30, sequence + 2, 0};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(dma[i], want[i]) << "dword " << i;
    sequence += 2;
  }
  EXPECT_EQ(a->gpu.packedOutputs[0].inFlight, 2);
  EXPECT_EQ(a->gpu.packedOutputs[0].sequence, sequence - 1);
  EXPECT_EQ(a->gpu.packedOutputs[0].nextIndex, 1);
  EXPECT_EQ(a->gpu.packedOutputs[2].inFlight, 2);
  EXPECT_EQ(a->gpu.packedOutputs[2].nextIndex, 0);
  // Under the software cursor its own redraw queues the buffers.
  a->softwareCursorEnabled = 1;
  uint32_t dma[4] = {};
  EXPECT_EQ(ZtgmQueuePackedPixelDone(a, 1, dma, 1), dma);
  EXPECT_EQ(dma[0], 0u);
  EXPECT_EQ(a->gpu.packedOutputs[1].inFlight, 0);
  EXPECT_EQ(a->gpu.packedSequence, sequence);
  a->softwareCursorEnabled = 0;
  a->genericChipId = chip;
}

// At a blank of its controller an output whose conversion the fence has
// reached shows the converted buffer ((address >> 2) | 0x80000000); the
// output counts as busy until the blank after that flip.
TEST_F(PackedPixelOutputs, AConvertedBufferIsShownAtItsControllersBlankOnceTheFenceReachedIt) {
  struct Row {
    const char* name;
    uint32_t reg, status;
    uint32_t fence;
    uint32_t index;
    uint32_t shows;  // 0: nothing written
  } rows[] = {
      {"IGA1 main output, controller 1", 0x81C0, 0x1, 5, 1, 0x80900000},
      {"IGA1 window, controller 1", 0x81D0, 0x1, 6, 0, 0x80800000},
      {"IGA2 main output, controller 2", 0x81B0, 0x4, 5, 1, 0x80900000},
      {"IGA2 window, controller 2", 0x81BC, 0x4, 5, 0, 0x80800000},
      {"IGA2 window, controller 1 blanked", 0x81BC, 0x1, 5, 1, 0},
      {"IGA1 main output, controller 2 blanked", 0x81C0, 0x4, 5, 1, 0},
      {"fence short of the conversion", 0x81C0, 0x1, 4, 1, 0},
  };
  AdapterContext* a = adapter();
  PackedPixelOutputState& o = a->gpu.packedOutputs[0];
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    o = PackedPixelOutputState{};
    a->gpu.packedSequence = 4;
    // The output's source on the controller and in the channel of its register.
    a->gpu.present.packedPixelSourceMask = 0x1;
    a->gpu.present.views[0].igaWord = r.reg == 0x81B0 || r.reg == 0x81BC ? 1 : 0;
    a->channelRecords[0] = {kCrt, r.reg == 0x81D0 || r.reg == 0x81BC ? 2u : 0u, 1};
    adapterRegPoke(hw_, kAdapterMmio, r.reg, 4, 0);
    uint32_t dma[4];
    ZtgmQueuePackedPixelDone(a, 0, dma, r.index);
    EXPECT_TRUE(ZtgmPackedPixelOutputBusy(a, 0)) << "in flight";
    fence(r.fence);
    blank(r.status);
    EXPECT_EQ(shown(r.reg), r.shows);
    if (!r.shows) {
      EXPECT_EQ(o.inFlight, 1);
      continue;
    }
    EXPECT_EQ(o.inFlight, 0);
    EXPECT_EQ(o.shownIndex, static_cast<int32_t>(r.index));
    EXPECT_EQ(o.nextIndex, -1);
    EXPECT_TRUE(ZtgmPackedPixelOutputBusy(a, 0)) << "flipped at the latest blank";
    blank(r.status);
    EXPECT_FALSE(ZtgmPackedPixelOutputBusy(a, 0));
    EXPECT_EQ(o.shownIndex, -1);
  }
}

// Each output scans out through the registers of its source's controller:
// the start address and stride of IGA1 (0x81C0, 0x81C8) or IGA2 (0x81B0,
// 0x81B8), or, committed as the second channel, the controller's
// second-channel address alone (0x81D0, 0x81BC); output 2 carries the second
// half of a two-output monitor on its source's second controller, or is
// source 2 itself; an output no packed-pixel source uses has none, and
// output 3 never has any. The window words are 0.
TEST_F(PackedPixelOutputs, EachOutputTakesTheRegistersOfItsControllerAndChannel) {
  struct Row {
    const char* name;
    uint32_t mask, output, iga, secondIga, channel, layoutKind, lutKind;
    uint32_t address, stride;
  } rows[] = {
      {"source 0 on IGA1", 0x1, 0, 0, 1, 0, 1, 1, 0x81C0, 0x81C8},
      {"source 0 on IGA2", 0x1, 0, 1, 0, 0, 1, 1, 0x81B0, 0x81B8},
      {"first channel on IGA1", 0x1, 0, 0, 1, 1, 1, 1, 0x81C0, 0x81C8},
      {"second channel on IGA1", 0x1, 0, 0, 1, 2, 1, 1, 0x81D0, 0},
      {"second channel on IGA2", 0x1, 0, 1, 0, 2, 1, 1, 0x81BC, 0},
      {"source 1 on IGA2", 0x2, 1, 1, 0, 0, 1, 1, 0x81B0, 0x81B8},
      {"source not packed-pixel", 0x2, 0, 0, 1, 0, 1, 1, 0, 0},
      {"second half on the second IGA", 0x1, 2, 0, 1, 2, 7, 1, 0x81B0, 0x81B8},
      {"second half on IGA1", 0x1, 2, 1, 0, 0, 6, 2, 0x81C0, 0x81C8},
      {"one output of a colour monitor", 0x1, 2, 0, 1, 0, 7, 3, 0, 0},
      {"source 2 itself", 0x4, 2, 1, 0, 0, 1, 1, 0x81B0, 0x81B8},
      {"output 3", 0xF, 3, 0, 1, 0, 1, 1, 0, 0},
  };
  AdapterContext* a = adapter();
  GpuPresentState& ps = a->gpu.present;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ps.packedPixelSourceMask = r.mask;
    const uint32_t source = r.output == 2 && !(r.mask & 0x4) ? 0 : r.output;
    ps.views[source].igaWord = r.iga;
    ps.views[source].secondIgaWord = r.secondIga;
    a->channelRecords[source] = {kCrt, r.channel, 1};
    PackedPixelRecord& record = a->gpu.packedRecords[source];
    record.valid = 1;
    record.layoutKind = r.layoutKind;
    record.lutKind = r.lutKind;
    PackedPixelOutputRegs regs = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
    ZtgmPackedPixelOutput(a, r.output, &regs);
    EXPECT_EQ(regs.addressRegister, r.address);
    EXPECT_EQ(regs.strideRegister, r.stride);
    EXPECT_EQ(regs.firstWord, 0u);
    EXPECT_EQ(regs.secondWord, 0u);
    record = PackedPixelRecord{};
    a->channelRecords[source] = {};
  }
  ps.packedPixelSourceMask = 0;
}

// Another source is converted with a present when it waits for one and
// more than max(80, 2 x 1000 / hertz) ms passed since its last conversion,
// or at once for a whole-surface request of any source.
TEST_F(PackedPixelOutputs, AnotherSourcesConversionIsDueAfterTwoOfItsFrames) {
  struct Row {
    const char* name;
    uint32_t mask, pending, fullRefresh, refresh;
    int64_t elapsedMs;
    BOOLEAN due;
  } rows[] = {
      {"60 Hz, 81 ms", 0x2, 1, 0, 6000, 81, TRUE},
      {"60 Hz, 80 ms", 0x2, 1, 0, 6000, 80, FALSE},
      {"20 Hz, 100 ms", 0x2, 1, 0, 2000, 100, FALSE},
      {"20 Hz, 101 ms", 0x2, 1, 0, 2000, 101, TRUE},
      {"below 1 Hz counts as 80 ms", 0x2, 1, 0, 50, 81, TRUE},
      {"not waiting", 0x2, 0, 0, 6000, 500, FALSE},
      {"no packed-pixel monitor", 0x1, 1, 0, 6000, 500, FALSE},
      {"whole-surface request, just converted", 0x2, 0, 1, 6000, 0, TRUE},
  };
  AdapterContext* a = adapter();
  GpuAdapterState& g = a->gpu;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g.present.packedPixelSourceMask = r.mask;
    g.present.conversionPending[1] = r.pending;
    g.fullRefresh[2] = r.fullRefresh;
    g.viewRefresh[1] = r.refresh;
    LARGE_INTEGER now;
    ZtgmQuerySystemTime(&now);
    g.present.conversionTime[1] = now.QuadPart - r.elapsedMs * 10000;
    EXPECT_EQ(ZtgmPackedPixelConversionDue(a, 1), r.due);
  }
  g.fullRefresh[2] = 0;
}

}  // namespace
