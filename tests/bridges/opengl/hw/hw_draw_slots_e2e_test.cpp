// Draws through the back end's draw slots on a GL context of the adapter the
// process opened over the built kernel driver: the preparation, the encoder
// and the completion of the three-call protocol, then glFlush or glFinish.
// The chip's register file and draw log show where the vertices went.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/context/gc_test_support.h"
#include "cil/cil_resource.h"
#include "cil/svc_allocation.h"
#include "hw/hw_buffers.h"
#include "hw/hw_context.h"
#include "hw/hw_draw_slots.h"
#include "hw/hw_emit_state.h"
#include "hw/stub_hw_draw_neighbours.h"
#include "kernel_submission_probe.h"

namespace zticd_test {
namespace {

using namespace zticd;

constexpr uint32_t kGlTriangles = 4;
constexpr uint32_t kGlFloat = 0x1406;

class HwDrawSlotsTest : public GlContextTest {
 protected:
  // As the GL-context tests set up, with the chip pointed at the kernel
  // driver's GART before the process attaches (the adapter's opening
  // already runs the chip).
  void SetUp() override {
    resetProcessEnvironment();
    ASSERT_TRUE(probeBootDriver());
    booted_ = true;
    probePointChipAtGart();
    zttest::installDeviceProfile(ztplat::user32DefaultDisplay().deviceKey, sandbox_.hostPath("C:\\Windows\\System32"));
    ASSERT_TRUE(icdDllMain(fakeModule(), DLL_PROCESS_ATTACH, nullptr));
    attached_ = true;
    ASSERT_NE(hwOpenAdapters[0], nullptr);
    gLiveBlocks = 0;
    icdMakeCurrentCount = 1;
    gcFastEntryAllowance = 1;
    hwContextFlagAllowance = 1;
    visual_.doubleBuffer = 1;
    visual_.rgbaMode = 1;
    template_ = icdServiceTableTemplate;
    template_.alloc = countingAlloc;
    template_.calloc = countingCalloc;
    template_.free = countingFree;
    template_.adapter = hwOpenAdapters[0];
    template_.icdContext = &icdContext_;
    draw_.visual = visual_;
    draw_.lastWidth = 640;
    draw_.lastHeight = 480;
    draw_.geometrySerial = 1;
    draw_.yInverted = 1;
    draw_.initialised = 1;
    draw_.selfDevice = draw_.currentDevice = &draw_;
    hwResetDrawStubs();
    gc_ = create();
    ASSERT_NE(gc_, nullptr);
    ASSERT_EQ(bindAndMakeCurrent(gc_, 0), 1);
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    // What make-current left in the command buffer runs first.
    gc_->hw.flush(gc_);
    probeRunChip();
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
    probeClearChipLogs();
  }
  // The kernel patches the state buffer's address into the first word of
  // every command buffer, which the chip then reads as a header taking the
  // next four words; four zero words after the opening keep the test's
  // commands clear of it.
  void padBufferStart() {
    hwReserveCommandSpace(hw_, 4);
    for (int i = 0; i < 4; ++i) *hw_->cmdCursor++ = 0;
    hwCommitCommandSpace(hw_);
  }
  void TearDown() override {
    if (gc_) gc_->procs.loseCurrent(gc_, 0);
    hwResetDrawStubs();
    GlContextTest::TearDown();
  }

  // A client-array draw of `count` vertices with one float position group.
  void describeDraw(const float* positions, uint32_t components, uint32_t count) {
    DrawRequest& d = gc_->drawRequest;
    d = {};
    d.vertexSourceKind = kHwSourceClientArrays;
    d.firstVertex = 0;
    d.endVertex = count;
    d.groupCount = 1;
    DrawArrayGroup& g = d.groups[0];
    g.attributeCount = 1;
    g.attributes[0] = {components, kGlFloat, 0, 0, {}, 0, 0};
    g.stride = 4 * components;
    g.data = positions;
  }
  // The three calls of one client-array draw through the slots in force
  // (such a draw always takes the normal pair). A fixed-function draw
  // leaves the cached-batch pair open for the next cache batch.
  void drawThroughSlots(uint32_t mode) {
    gc_->batch.primitiveMode = mode;
    gc_->hw.drawFlag = kHwDrawPathNormal;
    gc_->hw.device.prepareDraw(gc_, mode);
    if (!gc_->noDraw) gc_->deviceProcs->drawEncoder(gc_);
    gc_->hw.finishDraws(gc_);
    EXPECT_EQ(gc_->hw.drawFlag, kHwDrawPathCached);
  }
  uint64_t addressOf(const HwBuffer* b) {
    const CilAllocRecord* a = hwBufferResource(b)->allocations;
    return probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset;
  }
  static uint32_t reg(const ProbeDraw& d, uint32_t group, uint32_t index) { return d.registers[group * 256 + index]; }

  GlContext* gc_ = nullptr;
  HwContext* hw_ = nullptr;
};

TEST_F(HwDrawSlotsTest, VertexStreamLandsInTheStreamBufferTheKernelPatchedIntoTheStreamRegisters) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  describeDraw(positions, 3, 3);
  padBufferStart();
  drawThroughSlots(kGlTriangles);
  ASSERT_EQ(gc_->noDraw, 0);
  // Nothing reaches the kernel before the flush.
  const size_t submitted = probeSubmissions().size();
  gc_->hw.flush(gc_);
  ASSERT_EQ(probeSubmissions().size(), submitted + 1);
  EXPECT_EQ(probeSubmissions().back().patchStatus, 0);
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  ASSERT_EQ(probeChipStatus(&text), 0u) << text;

  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_EQ(draws.size(), 1u);
  const ProbeDraw& d = draws[0];
  EXPECT_EQ(d.word, 0x09000004u);
  EXPECT_EQ(d.start, 0u);
  EXPECT_EQ(d.count, 3u);
  // Stream 0: base and last byte of the thread slot's vertex stream
  // buffer, the offset of the draw's vertices in it, their stride, and
  // element 0 fetched as three floats (format 6) from stream 0.
  HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
  ASSERT_NE(pair, nullptr);
  const uint64_t base = addressOf(pair->vertexBuffer);
  ASSERT_NE(base, 0u);
  EXPECT_EQ(reg(d, 23, 48), static_cast<uint32_t>(base));
  EXPECT_EQ(reg(d, 23, 88), static_cast<uint32_t>(base) + 0x3FFC00 - 1);
  const uint32_t offset = reg(d, 23, 64);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(reg(d, 23, 16), 12u);
  EXPECT_EQ(reg(d, 23, 8) & 0xFFFF, 0x0806u);
  float fetched[9] = {};
  ASSERT_TRUE(probeChipRead(base + offset, fetched, sizeof(fetched)));
  EXPECT_EQ(std::memcmp(fetched, positions, sizeof(fetched)), 0);
}

TEST_F(HwDrawSlotsTest, SecondDrawTakesTheNextPlaceOfTheRingAndByteIndicesAreWidened) {
  const float first[6] = {0, 0, 1, 0, 0, 1};
  const float second[6] = {2, 2, 3, 2, 2, 3};
  const uint8_t indices[4] = {2, 0, 1, 2};
  padBufferStart();
  describeDraw(first, 2, 3);
  drawThroughSlots(kGlTriangles);
  describeDraw(second, 2, 3);
  DrawRequest& d = gc_->drawRequest;
  d.indexType = 0x1401;  // GL_UNSIGNED_BYTE
  d.indexCount = 4;
  d.indexPointer = indices;
  drawThroughSlots(kGlTriangles);
  gc_->hw.flush(gc_);
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  ASSERT_EQ(probeChipStatus(&text), 0u) << text;

  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].count, 3u);
  EXPECT_EQ(draws[1].count, 4u);
  HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
  const uint64_t vertexBase = addressOf(pair->vertexBuffer);
  const uint64_t indexBase = addressOf(pair->indexBuffer);
  // 24 bytes of the first draw, then the second draw's vertices (an indexed
  // draw keeps them at firstVertex x stride from its stream offset).
  EXPECT_EQ(reg(draws[0], 23, 64), 0u);
  EXPECT_EQ(reg(draws[1], 23, 64), 24u);
  EXPECT_EQ(reg(draws[1], 23, 48), static_cast<uint32_t>(vertexBase));
  EXPECT_EQ(reg(draws[1], 23, 16), 8u);
  EXPECT_EQ(reg(draws[1], 23, 8) & 0xFFFF, 0x0810u);  // two floats: format 16
  float fetched[6] = {};
  ASSERT_TRUE(probeChipRead(vertexBase + 24, fetched, sizeof(fetched)));
  EXPECT_EQ(std::memcmp(fetched, second, sizeof(fetched)), 0);
  // The index buffer: the thread slot's index stream buffer at offset 0,
  // holding the indices as 16-bit values.
  EXPECT_EQ(reg(draws[1], 23, 3), static_cast<uint32_t>(indexBase));
  EXPECT_EQ(reg(draws[1], 23, 104), static_cast<uint32_t>(indexBase) + 0x3FFC00 - 1);
  EXPECT_EQ(reg(draws[1], 23, 0), 0u);
  uint16_t widened[4] = {};
  ASSERT_TRUE(probeChipRead(indexBase, widened, sizeof(widened)));
  EXPECT_EQ(std::vector<uint16_t>(widened, widened + 4), (std::vector<uint16_t>{2, 0, 1, 2}));
  EXPECT_EQ(hw_->indexElementSize, 2u);
}

TEST_F(HwDrawSlotsTest, FinishSubmitsWithoutWaitingForTheFence) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  padBufferStart();
  describeDraw(positions, 3, 3);
  drawThroughSlots(kGlTriangles);
  const uint32_t completedBefore = probeCompletedFence();
  const size_t submitted = probeSubmissions().size();
  gc_->hw.finish(gc_);
  // Submitted: the kernel holds the buffer and its fence, which has not
  // completed, because the chip has not run it yet.
  ASSERT_EQ(probeSubmissions().size(), submitted + 1);
  const uint32_t fence = probeSubmissions().back().fence;
  EXPECT_EQ(probeSubmittedFence(), fence);
  EXPECT_EQ(probeCompletedFence(), completedBefore);
  EXPECT_LT(static_cast<int32_t>(probeCompletedFence() - fence), 0);
  EXPECT_TRUE(probeDraws().empty());
  // Once the chip runs, the fence completes and the draw is in the log.
  EXPECT_GT(probeRunChip(), 0u);
  EXPECT_EQ(probeCompletedFence(), fence);
  ASSERT_EQ(probeDraws().size(), 1u);
  // A second finish with nothing new submits nothing.
  gc_->hw.finish(gc_);
  EXPECT_EQ(probeSubmissions().size(), submitted + 1);
}

}  // namespace
}  // namespace zticd_test
