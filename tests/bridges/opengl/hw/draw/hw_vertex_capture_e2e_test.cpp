// Vertex capture for feedback and selection over the booted adapter. The
// adapter stand-in runs no vertex stage: for stream output it passes each
// position of stream 0 through unchanged (an identity pipeline whose only
// output is the position, 16 bytes per vertex), which is what these tests
// give the vertex stage's outputs.
#include <cmath>
#include <filesystem>

#include "dispatch/gl_entry_decls.h"
#include "bridges/opengl/hw/hw_stream_output_probe.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "hw/draw/hw_capture_flush.h"
#include "hw/draw/hw_draw_encoders.h"
#include "hw/draw/hw_vertex_capture.h"
#include "hw/draw/hw_vertex_streams.h"
#include "swrast/sw_context.h"

namespace zticd_test {
namespace {

constexpr uint32_t kGlFeedbackMode = 0x1C01;
constexpr uint32_t kGlSelectMode = 0x1C02;
constexpr uint32_t kGlRenderMode = 0x1C00;
constexpr uint32_t kGlTriangleStrip = 5;

// A recorder in the software set's draw slot: the software vertex input it
// finds, vertex by vertex; it draws nothing.
struct SwCapturedDrawCall {
  uint32_t mode;
  uint32_t count;
  uint32_t layoutFlags;
  uint32_t stride;
  uint32_t clipAnd;
  uint32_t clipOr;
  uint8_t ready;
  std::vector<float> vertices;  // count x stride / 4 words
  std::vector<uint32_t> clipCodes;
};
std::vector<SwCapturedDrawCall> swCapturedDrawCalls;

void swDrawCapturedVertices(GlContext* gc, uint32_t mode) {
  const SwVertexInput& in = gc->swInput;
  SwCapturedDrawCall call{mode, in.count, in.layoutFlags, in.stride, in.clipAnd, in.clipOr, in.ready, {}, {}};
  if (in.ready && in.vertices && in.stride) {
    call.vertices.resize(in.count * in.stride / 4);
    std::memcpy(call.vertices.data(), in.vertices, call.vertices.size() * 4);
    call.clipCodes.assign(in.clipCodes, in.clipCodes + in.count);
  }
  swCapturedDrawCalls.push_back(std::move(call));
}

// The software set's draw slot for tests that read the captured vertices:
// the chip runs first (on the real system the read lock waits for it), the
// capture is read again, then the stand-in records it.
void drawAfterTheChipRan(GlContext* gc, uint32_t mode) {
  probeRunChip();
  hwReadFeedbackCapture(gc, gc->hw.device.hwContext);
  swDrawCapturedVertices(gc, mode);
}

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
  // Room for two captures of 48 bytes, taken in turn.
  EXPECT_EQ(pair->feedbackCapture->storageSize, 96u);
  hwEndFeedbackCapture(gc_, hw_);
  // 32 registers of four components are 512 bytes a vertex: 0x800001
  // vertices need more than 32 bits of bytes. Refused, and no points drawn.
  for (HwVertexOutputRegister& r : hw_->vertexOutputs.registers) r.writeMask = 0xF;
  describeDraw(positions, 3, 0x800001);
  hw_->drawParameters.drawCount = 99;
  hwBeginFeedbackCapture(gc_, hw_);
  EXPECT_EQ(gc_->errorLatch, 0x505u);
  EXPECT_EQ(hw_->captureStride, 512u);
  EXPECT_EQ(hw_->drawParameters.drawCount, 0u);
  EXPECT_EQ(hw_->captureBinding, nullptr);
  EXPECT_EQ(pair->feedbackCapture->storageSize, 96u);
  hwEndFeedbackCapture(gc_, hw_);
  hw_->vertexOutputs = {};
  hw_->vertexOutputs.registers[0] = {0xF, {0, 0, 0, 0}, {0, 0, 0, 0}, {}};
  gc_->errorLatch = 0;
  // A draw of no vertices needs no buffer: nothing is captured and no
  // error recorded.
  describeDraw(positions, 3, 0);
  hwBeginFeedbackCapture(gc_, hw_);
  EXPECT_EQ(gc_->errorLatch, 0u);
  EXPECT_EQ(hw_->captureBinding, nullptr);
  EXPECT_EQ(pair->feedbackCapture->storageSize, 96u);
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

TEST_F(HwCaptureTest, ReadBackTakesAnIndexedDrawsRangeFromItsIndicesAndPutsUserClipPlanesInWindowSpace) {
  // Vertices 2 to 7 of eight; the draw names 5, 2 and 7.
  float positions[24] = {};
  for (int v = 0; v < 8; ++v) positions[3 * v] = 0.125f * static_cast<float>(v);
  describeDraw(positions, 3, 0);
  static const uint16_t kIndices[3] = {5, 2, 7};
  DrawDescription& d = gc_->drawDescription;
  d.kind = kDrawKindImmediate;
  d.indexType = 0x1403;
  d.indexPointer = kIndices;
  d.indexCount = 3;
  d.firstVertex = 0;
  d.vertexCount = 0;
  // Planes 0 (x >= 0) and 2 (y <= 0.5 z) in eye space; plane 1 is off.
  gc_->enables.clipPlanes = 0x5;
  const float planes[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0.5f, 0}};
  for (int i = 0; i < 3; ++i) std::memcpy(gc_->clipPlanes[i], planes[i], sizeof(planes[i]));
  gc_->swInput.windowClipPlanes[1][0] = 7.0f;  // an unused plane is left alone
  gc_->renderMode = kGlSelectMode;
  hwBeginFeedbackCapture(gc_, hw_);
  EXPECT_EQ(d.firstVertex, 2u);
  EXPECT_EQ(d.vertexCount, 8u);
  EXPECT_EQ(hw_->drawParameters.drawCount, 6u);
  EXPECT_EQ(hw_->drawParameters.drawFirst, 2u);
  // Capture six pass-through positions by hand (the chip draws no
  // indexed points here) and read them.
  HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
  ASSERT_NE(pair->feedbackCapture, nullptr);
  EXPECT_EQ(pair->feedbackCapture->storageSize, 192u);
  float captured[24] = {};
  for (int v = 0; v < 6; ++v) {
    captured[4 * v] = 0.125f * static_cast<float>(v + 2);
    captured[4 * v + 3] = 1.0f;
  }
  ASSERT_TRUE(probeChipWrite(addressOf(pair->feedbackCapture), captured, sizeof(captured)));
  hwReadFeedbackCapture(gc_, hw_);
  const SwVertexInput& in = gc_->swInput;
  ASSERT_EQ(in.count, 6u);
  const float* w = reinterpret_cast<const float*>(in.vertices);
  EXPECT_FLOAT_EQ(w[0], 320 + 0.25f * 320);
  EXPECT_FLOAT_EQ(w[4 * 5], 320 + 0.875f * 320);
  // With the identity projection, the 640 x 480 viewport and depth 0 to 1:
  // x >= 0 is x_w - 320 w >= 0, and y <= 0.5 z is -(y_w - 240 w)/240 +
  // (z_w - 0.5 w) >= 0, both as written for the clipper and for the raster
  // position.
  const float want[3][4] = {{1.0f / 320, 0, 0, -1}, {7, 0, 0, 0}, {0, -1.0f / 240, 1, 0.5f}};
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(in.windowClipPlanes[i][c], want[i][c], 1e-6f) << i << "," << c;
      if (i != 1) EXPECT_NEAR(in.rasterClipPlanes[i][c], want[i][c], 1e-6f) << i << "," << c;
    }
  }
  hwEndFeedbackCapture(gc_, hw_);
  gc_->enables.clipPlanes = 0;
}

class HwBatchFlushTest : public HwCaptureTest {
 protected:
  // Vertices `first` to `end` of the batch's six positions.
  void segment(uint32_t first, uint32_t end) {
    describeDraw(strip_, 3, end);
    gc_->drawDescription.kind = kDrawKindImmediate;
    gc_->drawDescription.firstVertex = first;
  }
  void runChip() {
    gc_->hw.flush(gc_);
    probeRunChip();
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
  }
  const float strip_[18] = {0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0, 1, 0.5f, 0.5f, 1, 1};
};

TEST_F(HwBatchFlushTest, TwoSegmentsAreCapturedAsPointsAndTheStripIsDrawnOnceFromTheCaptureBuffer) {
  gc_->renderMode = kGlRenderMode;
  gc_->currentDrawMode = kGlTriangleStrip;
  gc_->hw.drawFlag = kHwDrawPathCached;
  segment(0, 3);
  gc_->hw.device.flushVertexBatch(gc_, 0);
  EXPECT_EQ(hw_->capturedVertices, 3u);
  ASSERT_NE(hw_->batchCapture, nullptr);
  EXPECT_EQ(hw_->batchCapture->storageSize, 0x3FFC00u);
  EXPECT_EQ(hw_->captureLayout.stride, 16u);
  EXPECT_EQ(hw_->captureDeclCount, 1u);
  EXPECT_EQ(hw_->drawParameters.hwRasterises, 1);
  const uint64_t capture = addressOf(hw_->batchCapture);
  gc_->dirty.gl.words[0] = gc_->dirty.gl.words[8] = 0;
  segment(3, 6);
  gc_->hw.device.flushVertexBatch(gc_, 1);
  // The run is over: nothing captured, no layout, the next draw takes the
  // normal pair and revalidates the fixed-function vertex stage.
  EXPECT_EQ(hw_->capturedVertices, 0u);
  EXPECT_EQ(hw_->captureLayout.stride, 0u);
  EXPECT_EQ(hw_->captureLayout.captured[0], 0);
  EXPECT_EQ(gc_->hw.drawFlag, kHwDrawPathNormal);
  EXPECT_EQ(hw_->ffeVertex.keyKind, 0u);
  EXPECT_EQ(hw_->ffeVertex.passThroughKey, 8u);
  EXPECT_EQ(hw_->drawStages.ffVertexKeyChanged, 1);
  EXPECT_EQ(gc_->dirty.gl.words[8] & 0x51811u, 0x51811u);
  EXPECT_EQ(gc_->dirty.gl.words[0] & 0x100u, 0x100u);
  EXPECT_EQ(hw_->batchCapture->storageSize, 0x3FFC00u);  // kept for the next run
  EXPECT_EQ(hw_->captureBinding, nullptr);
  EXPECT_EQ(hw_->rasterizerDiscard, 0);
  runChip();
  ASSERT_FALSE(HasFatalFailure());
  // Two capture draws of three points each, one after the other in the
  // capture buffer, then the strip of six from it, 16 bytes a vertex.
  const std::vector<ProbeStreamOutWrite> writes = probeStreamOutWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].base, static_cast<uint32_t>(capture));
  EXPECT_EQ(writes[0].vertices, 3u);
  EXPECT_EQ(writes[1].base, static_cast<uint32_t>(capture) + 48);
  EXPECT_EQ(writes[1].vertices, 3u);
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].count, 3u);
  EXPECT_EQ(draws[1].count, 3u);
  EXPECT_EQ(draws[2].count, 6u);
  EXPECT_EQ(reg(draws[2], 23, 48), static_cast<uint32_t>(capture));
  // The position at offset 0 of the 16-byte captured vertex: the stride in
  // stream 0's control half beside its bound bit.
  EXPECT_EQ(reg(draws[2], 23, 16), 0u);
  EXPECT_EQ(reg(draws[2], 23, 80) & 0xFFFF, 0x8010u);
  float captured[24] = {};
  ASSERT_TRUE(probeChipRead(capture, captured, sizeof(captured)));
  for (int v = 0; v < 6; ++v)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(captured[4 * v + c], c < 3 ? strip_[3 * v + c] : 1.0f) << v;
}

// Quads the chip draws as triangles are numbered in 16 bits: a split
// GL_QUADS whose capture holds 65,540 vertices keeps its quads (one quads
// packet of 65,540 vertices from the capture buffer, primitive code 7),
// though its last part holds one quad; a capture of 8 vertices is drawn as
// the triangles of its two quads (12 inline indices 0 1 2 0 2 3 4 5 6 4 6 7).
TEST_F(HwBatchFlushTest, ASplitQuadsDrawIsJudgedByItsWholeCaptureNotItsLastPart) {
  constexpr uint32_t kGlQuads = 7;
  const uint32_t caps = hw_->device.caps->flags;
  hw_->device.caps->flags = caps | 0x80000;
  gc_->polygonFrontMode = gc_->polygonBackMode = 0x1B02;
  gc_->shadeModel = 0x1D01;
  struct Case {
    uint32_t split, end;
    HwDrawEncoder encoder;
    uint32_t drawCount;
    std::vector<uint32_t> indices;
  } const cases[] = {
      {65536, 65540, &hwEncodeDrawQuads, 65540, {}},
      {4, 8, &hwEncodeQuadsAsTriangles, 12, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    std::vector<float> positions(3 * c.end, 0.0f);
    probeClearChipLogs();
    gc_->renderMode = kGlRenderMode;
    gc_->currentDrawMode = kGlQuads;
    gc_->hw.drawFlag = kHwDrawPathCached;
    describeDraw(positions.data(), 3, c.split);
    gc_->drawDescription.kind = kDrawKindImmediate;
    gc_->hw.device.flushVertexBatch(gc_, 0);
    ASSERT_EQ(hw_->capturedVertices, c.split);
    describeDraw(positions.data(), 3, c.end);
    gc_->drawDescription.kind = kDrawKindImmediate;
    gc_->drawDescription.firstVertex = c.split;
    gc_->hw.device.flushVertexBatch(gc_, 1);
    EXPECT_EQ(gc_->hw.device.drawEncoder, c.encoder);
    runChip();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[2].count, c.drawCount);
    EXPECT_EQ(draws[2].indices, c.indices);
  }
  hw_->device.caps->flags = caps;
}

// A split polygon drawn to the frame: flat and filled it is drawn as the
// indexed triangles (1, 2, 0), (2, 3, 0), whose last vertex, the one the
// chip colours each with, is the polygon's first; smooth or outlined it
// keeps its own mode without indices. Either way the primitive's mode is
// the polygon's again afterwards.
TEST_F(HwBatchFlushTest, AFlatFilledPolygonIsDrawnAsTrianglesEndingWithItsFirstVertex) {
  constexpr uint32_t kGlPolygon = 9;
  const struct {
    const char* what;
    uint32_t shade;
    uint32_t filled;
    uint32_t word;   // the draw's command word
    uint32_t count;  // vertices or indices it draws
    bool indexed;
  } rows[] = {
      {"flat, filled", 0x1D00, 1, 0x89000014u, 6, true},
      {"smooth, filled", 0x1D01, 1, 0x8BA0000Eu, 4, false},
      {"flat, outlined", 0x1D00, 0, 0x8BA0000Eu, 4, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    probeClearChipLogs();
    gc_->renderMode = kGlRenderMode;
    gc_->currentDrawMode = kGlPolygon;
    gc_->shadeModel = r.shade;
    gc_->bothFacesFilled = r.filled;
    gc_->hw.drawFlag = kHwDrawPathCached;
    segment(0, 2);
    gc_->hw.device.flushVertexBatch(gc_, 0);
    segment(2, 4);
    gc_->hw.device.flushVertexBatch(gc_, 1);
    EXPECT_EQ(gc_->currentDrawMode, kGlPolygon);
    runChip();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_EQ(draws.size(), 3u);  // two captures of two points, then the polygon
    EXPECT_EQ(draws[2].word, r.word);
    EXPECT_EQ(draws[2].count, r.count);
    EXPECT_EQ(draws[2].stop, "");
    if (!r.indexed) continue;
    HwStreamBufferPair* pair = hwStreamBuffersOf(gc_, hw_);
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(hw_->indexBuffer, &pair->indexBuffer->binding);
    EXPECT_EQ(hw_->indexElementSize, 2u);
    uint16_t indices[6] = {};
    ASSERT_TRUE(probeChipRead(addressOf(pair->indexBuffer) + hw_->indexBase, indices, sizeof(indices)));
    const uint16_t want[6] = {1, 2, 0, 2, 3, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(indices[k], want[k]) << k;
  }
  gc_->shadeModel = 0x1D01;
  gc_->bothFacesFilled = 1;
}

// No outputs declared by a translator (the fixed-function program's case):
// the batch's capture links the bound program's written outputs to stream
// output for the run and unlinks them when it ends.
TEST_F(HwBatchFlushTest, WithoutDeclaredOutputsTheBatchCaptureLinksTheProgramsOutputsForTheRun) {
  hw_->vertexOutputs = {};
  gc_->renderMode = kGlRenderMode;
  gc_->currentDrawMode = kGlTriangleStrip;
  gc_->hw.drawFlag = kHwDrawPathCached;
  const uint32_t builds = hw_->linkageBuilds;
  segment(0, 3);
  gc_->hw.device.flushVertexBatch(gc_, 0);
  EXPECT_EQ(hw_->capturedVertices, 3u);
  EXPECT_EQ(hw_->captureLinked, 1);
  EXPECT_GT(hw_->linkageBuilds, builds);
  // The fixed-function program writes the position, the colour and the
  // point size: 36 bytes a vertex in the order the chip writes them. The
  // capture draws points, so the linkage gives the point size the slot
  // after the position and the colour follows it.
  const uint32_t decl[3][2] = {{0, 0xF}, {1, 0x1}, {2, 0xF}};
  ASSERT_EQ(hw_->captureDeclCount, 3u);
  for (uint32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(hw_->captureDecl[r].outputRegister, decl[r][0]) << r;
    EXPECT_EQ(hw_->captureDecl[r].componentMask, decl[r][1]) << r;
  }
  const uint32_t slots[3][3] = {{0, 0, 16}, {1, 16, 4}, {2, 20, 16}};  // slot, offset, bytes
  for (const auto& k : slots) {
    EXPECT_EQ(hw_->captureLayout.captured[k[0]], 1) << k[0];
    EXPECT_EQ(hw_->captureLayout.offset[k[0]], k[1]) << k[0];
    EXPECT_EQ(hw_->captureLayout.bytes[k[0]], k[2]) << k[0];
  }
  EXPECT_EQ(hw_->captureLayout.stride, 36u);
  const uint64_t capture = addressOf(hw_->batchCapture);
  segment(3, 6);
  gc_->hw.device.flushVertexBatch(gc_, 1);
  // The run is over: the stages are linked as they are again.
  EXPECT_EQ(hw_->captureLinked, 0);
  for (const HwVertexOutputRegister& r : hw_->vertexOutputs.registers) EXPECT_EQ(r.writeMask, 0);
  runChip();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<ProbeStreamOutWrite> writes = probeStreamOutWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].vertices, 3u);
  EXPECT_EQ(writes[1].vertices, 3u);
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[2].count, 6u);
  // Each vertex's position at its start and the point size 1 at byte 32.
  float captured[54] = {};
  ASSERT_TRUE(probeChipRead(capture, captured, sizeof(captured)));
  for (int v = 0; v < 6; ++v) {
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(captured[9 * v + c], c < 3 ? strip_[3 * v + c] : 1.0f) << v;
    EXPECT_FLOAT_EQ(captured[9 * v + 8], 1.0f) << v;
  }
  // The strip is drawn from the capture buffer with the 36-byte stride.
  EXPECT_EQ(reg(draws[2], 23, 48), static_cast<uint32_t>(capture));
  EXPECT_EQ(reg(draws[2], 23, 80) & 0xFFFF, 0x8024u);
}

TEST_F(HwBatchFlushTest, InSelectionTheStripReachesTheSoftwareSetWithTheCapturedVertices) {
  gc_->renderMode = kGlSelectMode;
  gc_->currentDrawMode = kGlTriangleStrip;
  gc_->swHooks.prepareDraw = drawAfterTheChipRan;
  segment(0, 3);
  gc_->hw.device.flushVertexBatch(gc_, 0);
  segment(3, 6);
  gc_->hw.device.flushVertexBatch(gc_, 1);
  // The hardware set is in force again.
  EXPECT_EQ(gc_->deviceProcs, &gc_->hw.device);
  EXPECT_EQ(hw_->captureBinding, nullptr);
  ASSERT_EQ(swCapturedDrawCalls.size(), 1u);
  const SwCapturedDrawCall& call = swCapturedDrawCalls[0];
  EXPECT_EQ(call.mode, kGlTriangleStrip);
  ASSERT_EQ(call.count, 6u);
  EXPECT_EQ(call.stride, 16u);
  EXPECT_EQ(call.ready, 1);
  // Window coordinates of the six positions (640 x 480, depth 0 to 1).
  ASSERT_EQ(call.vertices.size(), 24u);
  for (int v = 0; v < 6; ++v) {
    EXPECT_FLOAT_EQ(call.vertices[4 * v], 320 + 320 * strip_[3 * v]) << v;
    EXPECT_FLOAT_EQ(call.vertices[4 * v + 1], 240 + 240 * strip_[3 * v + 1]) << v;
    EXPECT_FLOAT_EQ(call.vertices[4 * v + 2], 0.5f + 0.5f * strip_[3 * v + 2]) << v;
    EXPECT_FLOAT_EQ(call.vertices[4 * v + 3], 1.0f) << v;
  }
  // The last vertex lies on x = w and y = w: inside.
  EXPECT_EQ(call.clipOr, 0u);
}

TEST_F(HwBatchFlushTest, AFinalFlushWithoutPendingVerticesDrawsTheCapturedOnesAndDumpsTheImage) {
  gc_->renderMode = kGlRenderMode;
  gc_->currentDrawMode = kGlTriangleStrip;
  hw_->device.settings.ZTGDW_DumpChipImagePerDraw = 1;
  char* directory = hw_->device.settings.ZTGSZ_ChipImage_Command_Dump_Path;
  std::memset(directory, 0, kCilDumpPathSize);
  std::strncpy(directory, "c:\\", kCilDumpPathSize - 1);
  gc_->batch.drawCount = 17;
  // The image from plain memory, as the chip-image dump tests give it.
  std::vector<uint32_t> image(0x4200 / 4, 0x5EED0000u);
  CilAllocRecord plain = {};
  plain.size = 0x4200;
  plain.mapped = image.data();
  CilAllocRecord* kept = hw_->stateBuffer;
  hw_->stateBuffer = &plain;
  segment(0, 4);
  gc_->hw.device.flushVertexBatch(gc_, 0);
  segment(4, 4);
  gc_->hw.device.flushVertexBatch(gc_, 1);
  hw_->device.settings.ZTGDW_DumpChipImagePerDraw = 0;
  hw_->stateBuffer = kept;
  EXPECT_TRUE(std::filesystem::exists(sandbox_.hostPath("c:\\DRAW0017.IMG")));
  runChip();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].count, 4u);
  EXPECT_EQ(draws[1].count, 4u);
  // A final flush of a run that captured nothing draws nothing.
  probeClearChipLogs();
  segment(0, 0);
  gc_->hw.device.flushVertexBatch(gc_, 1);
  runChip();
  EXPECT_TRUE(probeDraws().empty());
}

TEST_F(HwBatchFlushTest, ASegmentTheCaptureBufferCannotTakeIsNotDrawnAndTheErrorIsRecorded) {
  gc_->renderMode = kGlRenderMode;
  gc_->currentDrawMode = kGlTriangleStrip;
  gc_->errorLatch = 0;
  segment(0, 3);
  gc_->hw.device.flushVertexBatch(gc_, 0);
  ASSERT_EQ(hw_->capturedVertices, 3u);
  // A segment needing 3 GiB more: the buffer cannot grow.
  hw_->capturedVertices = 0x0C000000;
  segment(3, 6);
  gc_->hw.device.flushVertexBatch(gc_, 0);
  EXPECT_EQ(gc_->errorLatch, 0x505u);
  EXPECT_EQ(hw_->capturedVertices, 0x0C000000u);  // not counted
  EXPECT_EQ(hw_->drawParameters.hwRasterises, 1);
  hw_->capturedVertices = 3;
  segment(6, 6);
  gc_->hw.device.flushVertexBatch(gc_, 1);
  runChip();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_EQ(draws.size(), 2u);  // the first segment and the strip of its three
  EXPECT_EQ(draws[1].count, 3u);
}

TEST_F(HwBatchFlushTest, CapturedStreamsFeedEachInputFromItsSlotAndTheRestFromTheDefaultVector) {
  // Two captured vertices of 52 bytes: the position (16 at 0), colour 0
  // (16 at 16), texture set 6 (8 at 32) and texture set 7 (12 at 40).
  HwCaptureLayout& l = hw_->captureLayout;
  l = {};
  const struct {
    int slot;
    uint32_t offset, bytes;
  } captured[] = {{0, 0, 16}, {2, 16, 16}, {13, 32, 8}, {14, 40, 12}};
  for (const auto& c : captured) {
    l.captured[c.slot] = 1;
    l.offset[c.slot] = c.offset;
    l.bytes[c.slot] = c.bytes;
  }
  l.stride = 52;
  hw_->capturedVertices = 0;
  ASSERT_TRUE(hwReserveCaptureSpace(gc_, hw_, 2));
  hw_->capturedVertices = 2;
  hwBindCapturedStreams(gc_, hw_);
  EXPECT_EQ(gc_->drawDescription.firstVertex, 0u);
  EXPECT_EQ(gc_->drawDescription.vertexCount, 2u);
  // Element e reads input e here. Float formats: 2 components 16, 3 are 6,
  // 4 are 2; stream 0 the capture buffer, stream 1 the default vector.
  const struct {
    int element;
    uint32_t format, offset;
  } rows[] = {
      {0, 2u << 16 | 0, 0},   {3, 2u << 16 | 0, 16},  {4, 2u << 16 | 1, 0},  {5, 2u << 16 | 1, 0},
      {8, 2u << 16 | 1, 0},   {12, 2u << 16 | 1, 0},  {13, 2u << 16 | 1, 0}, {14, 16u << 16 | 0, 32},
      {15, 6u << 16 | 0, 40},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(hw_->streamFormats[r.element].format, r.format) << r.element;
    EXPECT_EQ(hw_->elementOffsets[r.element], r.offset) << r.element;
    EXPECT_EQ(hw_->streamFormats[r.element].stride, r.offset) << r.element;
  }
  EXPECT_EQ(hw_->streamBindings[0].buffer, &hw_->batchCapture->binding);
  EXPECT_EQ(hw_->streamBindings[0].offset, 0u);
  EXPECT_EQ(hw_->streamBindings[0].control, 52u);
  HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
  ASSERT_EQ(hw_->streamBindings[1].buffer, &pair->vertexBuffer->binding);
  EXPECT_EQ(hw_->streamBindings[1].control, 0u);
  for (int s = 2; s < 16; ++s) EXPECT_EQ(hw_->streamBindings[s].buffer, nullptr) << s;
  gc_->hw.flush(gc_);
  float vector[4] = {9, 9, 9, 9};
  ASSERT_TRUE(probeChipRead(addressOf(pair->vertexBuffer) + hw_->streamBindings[1].offset, vector, sizeof(vector)));
  const float want[4] = {0, 0, 0, 1};
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(vector[c], want[c]) << c;
  hw_->capturedVertices = 0;
  l = {};
}

// The front-buffer present of the completion, counted.
int gPresents = 0;
uint8_t gPresentMode = 0;
void countPresent(GlContext*, uint8_t mode) {
  ++gPresents;
  gPresentMode = mode;
}

// The batch flush on a window with surfaces, whose draw buffer the test selects.
class HwFrontBatchFlushTest : public HwBatchFlushTest {
 protected:
  HwFrontBatchFlushTest() { withSurfaces_ = true; }
};

TEST_F(HwFrontBatchFlushTest, TheCompletedDrawPresentsTheFrontBufferUnlessAFramebufferObjectIsDrawnAndEndsTheWrites) {
  // A framebuffer object takes the texture marks instead of the present.
  struct Case {
    uint32_t framebuffer;
    bool front;
    int presents;
  } const cases[] = {{0, false, 0}, {3, true, 0}, {0, true, 1}};
  auto* keptSwap = gc_->services.swapDrawable;
  gc_->services.swapDrawable = countPresent;
  gc_->renderMode = kGlRenderMode;
  gc_->currentDrawMode = kGlTriangleStrip;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.framebuffer);
    selectDrawBuffer(c.front ? GL_FRONT : GL_BACK);
    gc_->drawFramebufferName = c.framebuffer;
    gPresents = 0;
    gPresentMode = 0;
    segment(0, 3);
    gc_->hw.device.flushVertexBatch(gc_, 1);
    EXPECT_EQ(gPresents, c.presents);
    if (c.presents) EXPECT_EQ(gPresentMode, 1);
  }
  gc_->drawFramebufferName = 0;
  selectDrawBuffer(GL_BACK);
  gc_->services.swapDrawable = keptSwap;
  // The end of the capture ends the chip's writes into the capture buffer:
  // 0x56002820 with the buffer's address (low 8 bits clear) and 0, in which
  // the kernel patched the range reference of the 0x3FFC00-byte buffer.
  gc_->hw.flush(gc_);
  const uint32_t capture = static_cast<uint32_t>(addressOf(hw_->batchCapture));
  size_t found = 0;
  for (const KernelSubmission& k : probeSubmissions()) {
    std::vector<uint32_t> words(k.dma.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), k.dma.data(), words.size() * 4);
    if (find(words, {0x56002820, capture & ~0xFFu, 0xFF800000}) < words.size()) ++found;
  }
  EXPECT_GE(found, 1u);
}

// The software set's draw entry, reached after its preparation: counted.
int gSoftwareDraws = 0;
void countSoftwareDraw(GlContext*) { ++gSoftwareDraws; }

// A context on a window with surfaces, driven through the GL functions.
class HwRenderModeTest : public HwCaptureTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    HwCaptureTest::SetUp();
    if (HasFatalFailure()) return;
    gc_->swHooks.prepareDraw = drawAfterTheChipRan;
    gc_->swHooks.drawEncoder = countSoftwareDraw;
    gSoftwareDraws = 0;
    gc_->clientArrays.draw = {};
  }
  void TearDown() override {
    if (gc_) gc_->clientArrays.draw = {};
    HwCaptureTest::TearDown();
  }
};

TEST_F(HwRenderModeTest, GlDrawArraysInFeedbackAndSelectionModesHandsTheChipsVerticesToTheSoftwareSet) {
  const float triangle[9] = {0, 0, 0.5f, 0.5f, 0, 0, -0.5f, 1, -1};
  zticd::glVertexPointer(3, GL_FLOAT, 12, triangle);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  GLfloat feedback[64] = {};
  GLuint selection[16] = {};
  zticd::glFeedbackBuffer(64, GL_3D, feedback);
  zticd::glSelectBuffer(16, selection);
  for (GLenum mode : {GLenum{GL_FEEDBACK}, GLenum{GL_SELECT}}) {
    SCOPED_TRACE(mode);
    swCapturedDrawCalls.clear();
    gSoftwareDraws = 0;
    zticd::glRenderMode(mode);
    zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
    zticd::glFlush();  // a copied array draw waits in the open immediate batch
    EXPECT_EQ(gc_->errorLatch, 0u);
    // The software set prepared and drew the triangle from the captured
    // vertices; the hardware set is back in force.
    ASSERT_EQ(swCapturedDrawCalls.size(), 1u);
    EXPECT_EQ(gSoftwareDraws, 1);
    EXPECT_EQ(gc_->deviceProcs, &gc_->hw.device);
    const SwCapturedDrawCall& call = swCapturedDrawCalls[0];
    EXPECT_EQ(call.mode, static_cast<uint32_t>(GL_TRIANGLES));
    ASSERT_EQ(call.count, 3u);
    EXPECT_EQ(call.ready, 1);
    EXPECT_EQ(call.layoutFlags, 0x4u);
    // The positions went through the chip unchanged (its stand-in's
    // identity pipeline) and were mapped to the 640 x 480 window, whose
    // rows run top first: y is turned into 480 - y.
    const float want[12] = {320, 240, 0.75f, 1, 480, 240, 0.5f, 1, 160, 0, 0, 1};
    ASSERT_EQ(call.vertices.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(call.vertices[i], want[i]) << i;
    EXPECT_EQ(call.clipOr, 0u);
    zticd::glRenderMode(GL_RENDER);
    probeClearChipLogs();
  }
  zticd::glDisableClientState(GL_VERTEX_ARRAY);
}

// The software set's own draw slot after the chip ran.
void swDrawAfterTheChipRan(GlContext* gc, uint32_t mode) {
  probeRunChip();
  hwReadFeedbackCapture(gc, gc->hw.device.hwContext);
  zticd::swDraw(gc, mode);
}

class HwSoftwareRenderModeTest : public HwCaptureTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    HwCaptureTest::SetUp();
    if (HasFatalFailure()) return;
    gc_->swHooks.prepareDraw = swDrawAfterTheChipRan;
    gc_->clientArrays.draw = {};
  }
  void TearDown() override {
    if (gc_) gc_->clientArrays.draw = {};
    HwCaptureTest::TearDown();
  }
};

// The road of a draw in feedback and selection mode: the chip transforms
// (its stand-in passes the positions through), the capture hands the
// window positions to the software set, whose primitive assembly writes
// the records and hits GL defines (640 x 480 window, depth range 0 to 1).
TEST_F(HwSoftwareRenderModeTest, TheCapturedTriangleGivesItsFeedbackRecordAndSelectionHit) {
  const float triangle[9] = {0, 0, 0.5f, 0.5f, 0, 0, -0.5f, 1, -1};
  zticd::glVertexPointer(3, GL_FLOAT, 12, triangle);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  GLfloat feedback[64];
  std::fill(std::begin(feedback), std::end(feedback), -7.0f);
  zticd::glFeedbackBuffer(64, GL_3D, feedback);
  EXPECT_EQ(zticd::glRenderMode(GL_FEEDBACK), 0);
  zticd::glPassThrough(9.0f);
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  zticd::glFlush();
  EXPECT_EQ(gc_->errorLatch, 0u);
  // The token, the count, then x, y, z of each vertex.
  const float want[] = {1792, 9, 1795, 3, 320, 240, 0.75f, 480, 240, 0.5f, 160, 480, 0};
  EXPECT_EQ(zticd::glRenderMode(GL_RENDER), static_cast<GLint>(std::size(want)));
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_FLOAT_EQ(feedback[i], want[i]) << i;
  EXPECT_EQ(feedback[std::size(want)], -7.0f);
  EXPECT_EQ(gc_->deviceProcs, &gc_->hw.device);

  // Selection: one hit under the name 5 with the depths 0 and 0.75.
  GLuint selection[16];
  std::fill(std::begin(selection), std::end(selection), 0xAAAAAAAAu);
  zticd::glSelectBuffer(16, selection);
  EXPECT_EQ(zticd::glRenderMode(GL_SELECT), 0);
  zticd::glInitNames();
  zticd::glPushName(5);
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  zticd::glFlush();
  EXPECT_EQ(zticd::glRenderMode(GL_RENDER), 1);
  const GLuint hit[] = {1, 0, 0xBFFFFFFFu, 5, 0xAAAAAAAAu};
  for (size_t i = 0; i < std::size(hit); ++i) EXPECT_EQ(selection[i], hit[i]) << i;

  // A select buffer too small for the hit: the count is negative.
  GLuint small[2] = {0xAAAAAAAAu, 0xAAAAAAAAu};
  zticd::glSelectBuffer(2, small);
  zticd::glRenderMode(GL_SELECT);
  zticd::glInitNames();
  zticd::glPushName(5);
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  zticd::glFlush();
  EXPECT_EQ(zticd::glRenderMode(GL_RENDER), -1);
  EXPECT_EQ(small[0], 1u);
  EXPECT_EQ(small[1], 0u);
  zticd::glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace
}  // namespace zticd_test
