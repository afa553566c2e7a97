// Vertex capture for feedback and selection over the booted adapter. The
// adapter stand-in runs no vertex stage: for stream output it passes each
// position of stream 0 through unchanged (an identity pipeline whose only
// output is the position, 16 bytes per vertex), which is what these tests
// give the vertex stage's outputs.
#include <cmath>

#include "hw_stream_output_probe.h"
#include "hw_draw_fixture.h"
#include "hw/hw_capture_flush.h"
#include "hw/hw_vertex_capture.h"
#include "hw/hw_vertex_streams.h"
#include "hw/stub_hw_capture_neighbours.h"

namespace zticd_test {
namespace {

constexpr uint32_t kGlFeedbackMode = 0x1C01;
constexpr uint32_t kGlSelectMode = 0x1C02;
constexpr uint32_t kGlRenderMode = 0x1C00;

TEST(HwCaptureLayoutTest, SlotsOffsetsAndStrideFollowTheWrittenComponents) {
  // Register 0 position xyzw, register 1 colour 0 xyz, register 2 an
  // unlisted usage (normal, 3) in x, register 3 texture set 1 in xy, and
  // register 4 clip distance 2 (usage 20 index 2) in x.
  HwVertexOutputs outputs{};
  outputs.registers[0] = {0xF, {0, 0, 0, 0}, {0, 0, 0, 0}, {}};
  outputs.registers[1] = {0x7, {10, 10, 10, 0}, {0, 0, 0, 0}, {}};
  outputs.registers[2] = {0x1, {3, 0, 0, 0}, {0, 0, 0, 0}, {}};
  outputs.registers[3] = {0x3, {5, 5, 0, 0}, {1, 1, 0, 0}, {}};
  outputs.registers[4] = {0x1, {20, 0, 0, 0}, {2, 0, 0, 0}, {}};
  HwCaptureLayout l{};
  hwBuildCaptureLayout(&outputs, &l);
  EXPECT_EQ(l.stride, 44u);
  struct Row {
    int slot;
    uint8_t captured;
    uint32_t offset, bytes;
  };
  const Row rows[] = {{0, 1, 0, 16}, {1, 0, 0, 0}, {2, 1, 16, 12}, {3, 0, 0, 0}, {6, 0, 0, 0},
                      {7, 0, 0, 0},  {8, 1, 32, 8}, {17, 1, 40, 4}, {15, 0, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(l.captured[r.slot], r.captured) << r.slot;
    EXPECT_EQ(l.offset[r.slot], r.offset) << r.slot;
    EXPECT_EQ(l.bytes[r.slot], r.bytes) << r.slot;
  }
  // Fog and tangent share slot 6; usages outside the table have none.
  const int32_t slots[][3] = {{0, 0, 0},   {0, 1, -1}, {4, 0, 1},   {10, 3, 5},  {10, 4, -1}, {11, 0, 6}, {6, 0, 6},
                              {5, 7, 14}, {5, 8, -1}, {20, 5, 20}, {20, 6, -1}, {3, 0, -1}, {12, 0, -1}};
  for (const auto& s : slots) EXPECT_EQ(hwCaptureSlotOf(s[0], s[1]), s[2]) << s[0] << "/" << s[1];
}

TEST(HwCaptureLayoutTest, ClipCodesNameEachPlaneAndNegativeClipDistances) {
  struct Row {
    float p[4];
    float d[6];
    uint32_t distances;
    uint32_t code;
  };
  const Row rows[] = {
      {{0, 0, 0, 1}, {}, 0, 0x0},
      {{-2, 0, 0, 1}, {}, 0, 0x1},
      {{2, 0, 0, 1}, {}, 0, 0x2},
      {{0, 2, 0, 1}, {}, 0, 0x4},
      {{0, -2, 0, 1}, {}, 0, 0x8},
      {{0, 0, -2, 1}, {}, 0, 0x10},
      {{0, 0, 2, 1}, {}, 0, 0x20},
      {{1, 1, 1, 1}, {}, 0, 0x0},  // on the planes is inside
      {{0, 0, 0, -1}, {}, 0, 0x3F},  // w < 0: every plane
      {{0, 0, 0, 1}, {1, -1, 0, 0, 0, -0.5f}, 6, 0x80 | 0x800},
      {{0, 0, 0, 1}, {-1, -1, -1, -1, -1, -1}, 2, 0xC0},
  };
  for (const Row& r : rows) EXPECT_EQ(hwClipCode(r.p, r.d, r.distances), r.code) << r.p[0] << "," << r.p[3];
}

// The software input grows through the context's reallocation service:
// count its new blocks as the fixture counts allocations.
void* countingRealloc(GlContext* gc, void* block, uint32_t bytes) {
  void* p = icdRealloc(gc, block, bytes);
  if (p && !block) ++gLiveBlocks;
  return p;
}

class HwCaptureTest : public HwDrawTest {
 protected:
  void SetUp() override {
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    swCapturedDrawCalls.clear();
    hw_->vertexOutputs = {};
    hw_->vertexOutputs.registers[0] = {0xF, {0, 0, 0, 0}, {0, 0, 0, 0}, {}};
    gc_->viewport = {0, 0, 640, 480};
    gc_->depthRange[0] = 0.0f;
    gc_->depthRange[1] = 1.0f;
    gc_->swHooks.prepareDraw = swDrawCapturedVertices;
    gc_->services.realloc = countingRealloc;
  }
  void TearDown() override {
    if (gc_) gc_->renderMode = kGlRenderMode;
    swCapturedDrawCalls.clear();
    HwDrawTest::TearDown();
  }
  // The capture as the callers run it, with the chip run before the read;
  // flip >= 0: the read finds a 480-row target addressed upside down (1) or
  // not (0).
  void captureDirectly(int flip = -1) {
    hwBeginFeedbackCapture(gc_, hw_);
    hwEmitState(gc_, hw_);
    hwEncodeDrawPoints(gc_);
    hwCommitCommandSpace(hw_);
    gc_->hw.flush(gc_);
    probeRunChip();
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
    if (flip >= 0) {
      hw_->yFlip = static_cast<uint8_t>(flip);
      hw_->renderTargetHeight = 480;
    }
    hwReadFeedbackCapture(gc_, hw_);
  }
  void prepareThroughSlots(uint32_t mode) {
    gc_->batch.primitiveMode = mode;
    gc_->hw.drawFlag = kHwDrawPathNormal;
    gc_->hw.device.prepareDraw(gc_, mode);
  }
};

TEST_F(HwCaptureTest, FeedbackCaptureGivesWindowCoordinatesOfTheChipsPassThroughPositions) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0.5f, -1, 1};
  describeDraw(positions, 3, 3);
  gc_->renderMode = kGlFeedbackMode;
  hwChooseDrawEncoder(gc_, hw_);
  hwBindShaderStages(hw_, gc_);
  hwSetupVertexStreams(gc_, hw_);
  hwFinalizeShaderStages(hw_);
  captureDirectly(0);
  ASSERT_FALSE(HasFatalFailure());
  // The points draw of three vertices fed stream output at 0.
  const std::vector<ProbeStreamOutWrite> writes = probeStreamOutWrites();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().offset, 0u);
  EXPECT_EQ(writes.back().vertices, 3u);
  // The same captured vertices read for a target addressed normally and
  // for one addressed upside down (480 rows).
  struct Case {
    uint8_t yFlip;
    float y[3];
  };
  const Case cases[] = {{0, {240, 240, 0}}, {1, {240, 240, 480}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.yFlip));
    hw_->yFlip = c.yFlip;
    hw_->renderTargetHeight = 480;
    hwReadFeedbackCapture(gc_, hw_);
    const SwVertexInput& in = gc_->swInput;
    ASSERT_EQ(in.ready, 1);
    EXPECT_EQ(in.status & 1, 1u);
    ASSERT_EQ(in.count, 3u);
    EXPECT_EQ(in.stride, 16u);
    EXPECT_EQ(in.layoutFlags, 0x4u);
    const float x[3] = {320, 640, 480};
    const float z[3] = {0.5f, 0.5f, 1.0f};
    for (uint32_t v = 0; v < 3; ++v) {
      const float* w = reinterpret_cast<const float*>(in.vertices + 16 * v);
      EXPECT_FLOAT_EQ(w[0], x[v]) << v;
      EXPECT_FLOAT_EQ(w[1], c.y[v]) << v;
      EXPECT_FLOAT_EQ(w[2], z[v]) << v;
      EXPECT_FLOAT_EQ(w[3], 1.0f) << v;
    }
    // The raw copy holds the clip-space positions with w = 1.
    const float* raw = reinterpret_cast<const float*>(in.rawVertices);
    const float rawWant[12] = {0, 0, 0, 1, 1, 0, 0, 1, 0.5f, -1, 1, 1};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(raw[i], rawWant[i]) << i;
    // Every vertex lies inside or on the planes.
    EXPECT_EQ(in.clipOr, 0u);
  }
  hwEndFeedbackCapture(gc_, hw_);
  EXPECT_EQ(hw_->captureBinding, nullptr);
  EXPECT_EQ(hw_->streamOut.buffers[0].allocation, nullptr);
  EXPECT_EQ(hw_->captureStreamOut, 0);
}

TEST_F(HwCaptureTest, ClipCodesAndTheirAndOrComeFromTheCapturedPositions) {
  // All three right of x = w (w is 1), the last also above y = w: the AND
  // keeps bit 0x2.
  const float positions[9] = {2, 0, 0, 3, 0.5f, 0, 2, 2, 0};
  describeDraw(positions, 3, 3);
  gc_->renderMode = kGlSelectMode;
  hwChooseDrawEncoder(gc_, hw_);
  hwBindShaderStages(hw_, gc_);
  hwSetupVertexStreams(gc_, hw_);
  hwFinalizeShaderStages(hw_);
  captureDirectly();
  ASSERT_FALSE(HasFatalFailure());
  const SwVertexInput& in = gc_->swInput;
  ASSERT_EQ(in.count, 3u);
  EXPECT_EQ(in.clipCodes[0], 0x2u);
  EXPECT_EQ(in.clipCodes[1], 0x2u);
  EXPECT_EQ(in.clipCodes[2], 0x6u);
  EXPECT_EQ(in.clipAnd, 0x2u);
  EXPECT_EQ(in.clipOr, 0x6u);
  hwEndFeedbackCapture(gc_, hw_);
}

TEST_F(HwCaptureTest, FeedbackAndSelectionDrawsHandTheCaptureToTheSoftwareSetAndRestoreTheHardwareSet) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (uint32_t mode : {kGlFeedbackMode, kGlSelectMode}) {
    swCapturedDrawCalls.clear();
    describeDraw(positions, 3, 3);
    gc_->renderMode = mode;
    prepareThroughSlots(kGlTriangles);
    ASSERT_EQ(gc_->noDraw, 0);
    // The points draw went out with stream output at the capture buffer of
    // 3 × 16 bytes, and the software set is in force for the draw.
    EXPECT_EQ(gc_->deviceProcs, &gc_->swHooks);
    HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(pair->feedbackCapture, nullptr);
    EXPECT_GE(pair->feedbackCapture->storageSize, 48u);
    EXPECT_EQ(hw_->captureBinding, pair->feedbackCapture);
    EXPECT_EQ(hw_->captureStride, 16u);
    EXPECT_EQ(hw_->captureDeclCount, 1u);
    EXPECT_EQ(hw_->captureDecl[0].bufferIndex, 0u);
    EXPECT_EQ(hw_->captureDecl[0].outputRegister, 0u);
    EXPECT_EQ(hw_->captureDecl[0].componentMask, 0xFu);
    EXPECT_EQ(hw_->drawParameters.drawCount, 3u);
    EXPECT_EQ(hw_->rasterizerDiscard, 1);
    ASSERT_EQ(swCapturedDrawCalls.size(), 1u) << std::hex << mode;
    EXPECT_EQ(swCapturedDrawCalls[0].mode, kGlTriangles);
    EXPECT_EQ(swCapturedDrawCalls[0].count, 3u);
    EXPECT_EQ(swCapturedDrawCalls[0].ready, 1);
    EXPECT_EQ(swCapturedDrawCalls[0].stride, 16u);
    EXPECT_EQ(swCapturedDrawCalls[0].layoutFlags, 0x4u);
    gc_->hw.finishDraws(gc_);
    EXPECT_EQ(gc_->deviceProcs, &gc_->hw.device);
    EXPECT_EQ(hw_->captureBinding, nullptr);
    EXPECT_EQ(hw_->rasterizerDiscard, 0);
    gc_->hw.flush(gc_);
    probeRunChip();
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
    // The chip wrote the three positions where the capture buffer lies.
    float captured[12] = {};
    ASSERT_TRUE(probeChipRead(addressOf(pair->feedbackCapture), captured, sizeof(captured)));
    const float want[12] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(captured[i], want[i]) << i;
    probeClearChipLogs();
  }
}

TEST_F(HwCaptureTest, CaptureBufferThatCannotBeCreatedRecordsOutOfMemoryAndCapturesNothing) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  describeDraw(positions, 3, 3);
  gc_->renderMode = kGlFeedbackMode;
  gc_->errorLatch = 0;
  // 0x0C000000 vertices of 16 bytes: 3 GiB, more than the adapter holds.
  gc_->drawDescription.vertexCount = 0x0C000000;
  hwBeginFeedbackCapture(gc_, hw_);
  EXPECT_EQ(gc_->errorLatch, 0x505u);
  HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->feedbackCapture, nullptr);
  EXPECT_EQ(hw_->captureBinding, nullptr);
  hwReadFeedbackCapture(gc_, hw_);
  EXPECT_EQ(gc_->swInput.ready, 0);
  EXPECT_EQ(gc_->swInput.count, 0u);
  hwEndFeedbackCapture(gc_, hw_);
  // A capture that fits afterwards works again.
  gc_->errorLatch = 0;
  describeDraw(positions, 3, 3);
  hwBeginFeedbackCapture(gc_, hw_);
  EXPECT_EQ(gc_->errorLatch, 0u);
  ASSERT_NE(pair->feedbackCapture, nullptr);
  EXPECT_EQ(pair->feedbackCapture->storageSize, 48u);
  hwEndFeedbackCapture(gc_, hw_);
}

TEST_F(HwCaptureTest, BatchCaptureBufferGrowsKeepingTheCapturedVerticesAndAFailedGrowthLosesNothing) {
  hw_->captureLayout.stride = 16;
  hw_->capturedVertices = 0;
  gc_->errorLatch = 0;
  // The first segment creates the buffer at its least size.
  ASSERT_TRUE(hwReserveCaptureSpace(gc_, hw_, 3));
  HwBuffer* first = hw_->batchCapture;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->storageSize, 0x3FFC00u);
  EXPECT_EQ(hw_->captureBinding, first);
  EXPECT_EQ(hw_->captureBindingOffset, 0u);
  EXPECT_EQ(hw_->captureBindingSize, 0x3FFC00u);
  // Three vertices as the chip would have captured them.
  const uint32_t marks[12] = {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34};
  HwBufferLock lock = {first, 2, nullptr, 0};
  ASSERT_TRUE(hwLockBuffer(hw_, &lock));
  std::memcpy(lock.address, marks, sizeof(marks));
  HwBufferUnlock unlock = {first, 0};
  hwUnlockBuffer(hw_, &unlock);
  hw_->capturedVertices = 3;
  // A segment that fits binds after the captured vertices.
  ASSERT_TRUE(hwReserveCaptureSpace(gc_, hw_, 10));
  EXPECT_EQ(hw_->batchCapture, first);
  EXPECT_EQ(hw_->captureBindingOffset, 48u);
  EXPECT_EQ(hw_->captureBindingSize, 0x3FFC00u - 48);
  EXPECT_EQ(hw_->streamOut.buffers[0].offset, 48u);
  // A failed growth (3 GiB) keeps the buffer and its vertices and says so.
  EXPECT_FALSE(hwReserveCaptureSpace(gc_, hw_, 0x0C000000));
  EXPECT_EQ(gc_->errorLatch, 0x505u);
  EXPECT_EQ(hw_->batchCapture, first);
  // One vertex more than the least size holds: 0x3FFC10 bytes, the three
  // vertices copied.
  gc_->errorLatch = 0;
  ASSERT_TRUE(hwReserveCaptureSpace(gc_, hw_, 0x3FFC0 - 3 + 1));
  EXPECT_EQ(gc_->errorLatch, 0u);
  HwBuffer* grown = hw_->batchCapture;
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown->storageSize, 0x3FFC10u);
  EXPECT_EQ(hw_->captureBindingOffset, 48u);
  EXPECT_EQ(hw_->captureBindingSize, 0x3FFC10u - 48);
  HwBufferLock read = {grown, 1, nullptr, 0};
  ASSERT_TRUE(hwLockBuffer(hw_, &read));
  uint32_t kept[12] = {};
  std::memcpy(kept, read.address, sizeof(kept));
  HwBufferUnlock done = {grown, 0};
  hwUnlockBuffer(hw_, &done);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(kept[i], marks[i]) << i;
  hw_->capturedVertices = 0;
}

}  // namespace
}  // namespace zticd_test
