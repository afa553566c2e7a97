// Transform feedback on the booted adapter. The adapter stand-in runs no
// vertex stage: its stream output passes each position of stream 0 through
// unchanged (16 bytes per vertex) into buffer 0, which is what these tests
// read back.
#include "bridges/opengl/hw/hw_stream_output_probe.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "cil/os/os_memory.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/draw/hw_transform_feedback.h"

namespace zticd_test {
namespace {

constexpr uint32_t kGlRender = 0x1C00;
constexpr uint32_t kGlInterleavedAttribs = 0x8C8C;

class HwFeedbackTest : public HwDrawTest {
 protected:
  void TearDown() override {
    if (gc_) {
      if (keptClass_) hw_->device.chipClass = keptClass_;
      gc_->glslInUse = {};
      gc_->transformFeedback = {};
      hw_->transformFeedbackActive = 0;
      for (HwStreamOutBuffer& b : hw_->streamOut.buffers) b = {};
      for (HwFeedbackBinding& b : hw_->tf.bindings) b = {};
      hwDestroyBuffer(hw_, &buffer_);
    }
    HwDrawTest::TearDown();
  }
  void makeBuffer(uint32_t size) {
    void* block = nullptr;
    ASSERT_EQ(osAllocMem(sizeof(HwBuffer), 0, &block), kOsMemOk);
    buffer_ = static_cast<HwBuffer*>(block);
    std::memset(buffer_, 0, sizeof(HwBuffer));
    buffer_->storageSize = size;
    buffer_->bindKind = kHwBindTransformFeedback;
    buffer_->placementCode = 2;
    ASSERT_TRUE(hwCreateBufferResource(hw_, &buffer_));
    object_ = {};
    object_.backEnd = buffer_;
    object_.size = static_cast<int32_t>(size);
  }
  void bindRange(uint32_t i, int32_t offset, int32_t size) {
    gc_->transformFeedback.bindings[i] = {1, &object_, offset, size};
  }
  // Interleaved transform feedback into buffer 0, as the start leaves it.
  void startInterleaved() {
    HwTransformFeedbackState& tf = hw_->tf;
    tf.record = {tf.decl, 1, 16, 1, 1, {}};
    tf.bound = &tf.record;
    tf.queryGenerated = tf.queryWritten = tf.saveAfterDraws = 1;
    gc_->transformFeedback.active = 1;
    hw_->transformFeedbackActive = 1;
    hwBindTransformFeedbackBuffers(gc_, hw_, 1);
  }
  // Interleaved transform feedback into a 256-byte buffer 0 of the identity
  // pipeline's only output, the position in register 0.
  void feedIdentityPositions() {
    makeBuffer(256);
    ASSERT_FALSE(HasFatalFailure());
    bindRange(0, 0, 0);
    useProgram(kGlInterleavedAttribs, 1);
    hw_->vertexOutputs = {};
    hw_->vertexOutputs.registers[0].writeMask = 0xF;
    hw_->tf.varyings[0] = {0, 0xF};
    hw_->tf.varyingCount = 1;
    gc_->renderMode = kGlRender;
  }
  // One triangle-list draw of the described vertices through the slots.
  void drawDescribedTriangles() {
    gc_->currentDrawMode = kGlTriangles;
    gc_->hw.drawFlag = kHwDrawPathNormal;
    gc_->hw.device.prepareDraw(gc_, kGlTriangles);
    ASSERT_EQ(gc_->noDraw, 0);
    gc_->deviceProcs->drawEncoder(gc_);
    gc_->hw.finishDraws(gc_);
  }
  uint64_t blockAddress(uint32_t i) {
    const CilAllocRecord* a = hw_->tf.counters[i].block;
    return probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset;
  }

  // A GLSL program in use whose varyings the last stage writes into
  // registers 1, 2 and 3 (xyzw, xyz, x) and register 4 (xy only).
  void useProgram(uint32_t bufferMode, uint32_t varyings, bool geometry = false) {
    program_ = {};
    program_.kind = kGlslObjectProgram;
    program_.hasVertexShader = 1;
    program_.hasGeometryShader = geometry ? 1 : 0;
    program_.linkStatus = 1;
    program_.feedbackBufferMode = bufferMode;
    program_.varyingCount = varyings;
    gc_->glslInUse = {&program_, 1, static_cast<uint8_t>(geometry ? 1 : 0), 0};
    HwVertexOutputs& outputs = geometry ? hw_->tf.geometryOutputs : hw_->vertexOutputs;
    outputs = {};
    const uint8_t masks[5] = {0xF, 0xF, 0x7, 0x1, 0x3};
    for (int r = 0; r < 5; ++r) outputs.registers[r].writeMask = masks[r];
  }
  void useChipClass(uint32_t chipClass) {
    if (!keptClass_) keptClass_ = hw_->device.chipClass;
    chip_ = *keptClass_;
    chip_.chipClass = chipClass;
    hw_->device.chipClass = &chip_;
  }
  uint32_t writeFlags(const HwBuffer* b) {
    const CilResource* r = hwBufferResource(b);
    return r && r->subresources ? r->subresources[0].writeFlags : 0;
  }

  HwBuffer* buffer_ = nullptr;
  BufferObject object_{};
  GlslProgramObject program_{};
  CilChipClassRecord chip_ = {};
  CilChipClassRecord* keptClass_ = nullptr;
};

constexpr uint32_t kGlSeparateAttribs = 0x8C8D;

TEST_F(HwFeedbackTest, StartDeclaresTheVaryingsWithTheirBuffersAndStrides) {
  makeBuffer(256);
  ASSERT_FALSE(HasFatalFailure());
  for (uint32_t i = 0; i < 4; ++i) bindRange(i, static_cast<int32_t>(64 * i), 64);
  struct Decl {
    uint32_t buffer, reg, mask;
  };
  struct Case {
    const char* what;
    uint32_t mode;
    bool geometry;
    uint32_t varyings;
    HwFeedbackVarying asked[4];
    uint32_t strides, bufferCount;
    uint8_t interleaved;
    Decl decl[4];
  } const cases[] = {
      // 4, 3 and 1 components in separate buffers: 16, 12 and 4 bytes,
      // five bits each.
      {"separate", kGlSeparateAttribs, false, 3, {{1, 0xF}, {2, 0x7}, {3, 0x1}, {}},
       16 | 12 << 5 | 4 << 10, 3, 0, {{0, 1, 0xF}, {1, 2, 0x7}, {2, 3, 0x1}, {}}},
      // Interleaved: one buffer and the running total; a varying asking
      // for components its register lacks counts only the written ones.
      {"interleaved", kGlInterleavedAttribs, false, 4, {{1, 0xF}, {2, 0x7}, {3, 0x1}, {4, 0xF}},
       16 + 12 + 4 + 8, 1, 1, {{0, 1, 0xF}, {0, 2, 0x7}, {0, 3, 0x1}, {0, 4, 0xF}}},
      // An unwritten register adds no bytes.
      {"unwritten", kGlInterleavedAttribs, false, 2, {{1, 0xF}, {9, 0xF}, {}, {}}, 16, 1, 1,
       {{0, 1, 0xF}, {0, 9, 0xF}, {}, {}}},
      // With a geometry stage its outputs count.
      {"geometry", kGlSeparateAttribs, true, 2, {{2, 0xF}, {4, 0x3}, {}, {}}, 12 | 8 << 5, 2, 0,
       {{0, 2, 0xF}, {1, 4, 0x3}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    useProgram(c.mode, c.varyings, c.geometry);
    HwTransformFeedbackState& tf = hw_->tf;
    for (uint32_t k = 0; k < 4; ++k) tf.varyings[k] = c.asked[k];
    tf.varyingCount = c.varyings;
    tf.queryGenerated = tf.queryWritten = tf.saveAfterDraws = 0;
    tf.offsetsSaved = 1;
    hw_->dirty.geometryStageDirty = 0;
    gc_->transformFeedback.active = 1;
    hwStartTransformFeedback(gc_);
    EXPECT_EQ(tf.record.strides, c.strides);
    EXPECT_EQ(tf.record.bufferCount, c.bufferCount);
    EXPECT_EQ(tf.record.interleaved, c.interleaved);
    EXPECT_EQ(tf.record.entries, tf.decl);
    ASSERT_EQ(tf.record.entryCount, c.varyings);
    for (uint32_t k = 0; k < c.varyings; ++k) {
      EXPECT_EQ(tf.decl[k].bufferIndex, c.decl[k].buffer) << k;
      EXPECT_EQ(tf.decl[k].outputRegister, c.decl[k].reg) << k;
      EXPECT_EQ(tf.decl[k].componentMask, c.decl[k].mask) << k;
    }
    EXPECT_EQ(tf.bound, &tf.record);
    EXPECT_EQ(tf.streamOutActive, 1);
    EXPECT_EQ(hw_->transformFeedbackActive, 1);
    EXPECT_EQ(tf.queryGenerated, 1);
    EXPECT_EQ(tf.queryWritten, 1);
    EXPECT_EQ(tf.offsetsSaved, 0);
    EXPECT_EQ(tf.saveAfterDraws, 1);
    EXPECT_EQ(hw_->dirty.geometryStageDirty & 0xE0u, 0xE0u);
    // One binding per buffer the record names, at the GL ranges.
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(tf.bindings[i].resource != nullptr, i < c.bufferCount) << i;
      if (i < c.bufferCount) EXPECT_EQ(tf.bindings[i].offset, 64 * i) << i;
    }
    hwStopTransformFeedback(gc_);
  }
}

TEST_F(HwFeedbackTest, StopMarksTheBuffersWrittenByStreamOutputAndQueriesKeepStreamOutputOn) {
  makeBuffer(100);
  ASSERT_FALSE(HasFatalFailure());
  bindRange(0, 0, 0);
  struct Case {
    uint32_t queries;
    uint8_t activeAfterStop;
    uint32_t queriesAfterEnd;
    uint8_t activeAfterEnd;
  } const cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queries);
    useProgram(kGlInterleavedAttribs, 1);
    hw_->tf.varyings[0] = {1, 0xF};
    hw_->tf.varyingCount = 1;
    hwStartTransformFeedback(gc_);
    HwTransformFeedbackState& tf = hw_->tf;
    tf.activePrimitiveQueries = c.queries;
    ASSERT_NE(tf.bindings[0].resource, nullptr);
    CilResource* resource = hwBufferResource(buffer_);
    resource->bufferWriteFlags = 0;
    hw_->dirty.geometryStageDirty = 0;
    hwStopTransformFeedback(gc_);
    // Written by stream output (0x20), so a later read waits for it; the
    // buffer's whole-resource record holds the write as well.
    EXPECT_EQ(writeFlags(buffer_) & 0x20u, 0x20u);
    EXPECT_EQ(resource->bufferWriteFlags, 0x20u);
    EXPECT_EQ(resource->bufferWriteSequence, hw_->writeSequence);
    EXPECT_EQ(tf.bindings[0].resource, nullptr);
    EXPECT_EQ(hw_->streamOut.buffers[0].allocation, nullptr);
    EXPECT_EQ(tf.bound, &tf.emptyRecord);
    EXPECT_EQ(tf.streamOutActive, c.activeAfterStop);
    EXPECT_EQ(hw_->transformFeedbackActive, 0);
    EXPECT_EQ(tf.queryWritten, 0);
    EXPECT_EQ(tf.saveAfterDraws, 0);
    EXPECT_EQ(hw_->dirty.geometryStageDirty & 0xE0u, 0xE0u);
    // The end of a query: stream output goes off with the last one.
    gc_->transformFeedback.active = 0;
    if (c.queries) hwEndPrimitiveQuery(gc_);
    EXPECT_EQ(tf.activePrimitiveQueries, c.queriesAfterEnd);
    EXPECT_EQ(tf.streamOutActive, c.activeAfterEnd);
    tf.activePrimitiveQueries = 0;
  }
  // While the application's transform feedback is active the last query's
  // end keeps stream output on.
  hw_->tf.activePrimitiveQueries = 1;
  hw_->tf.streamOutActive = 1;
  gc_->transformFeedback.active = 1;
  hwEndPrimitiveQuery(gc_);
  EXPECT_EQ(hw_->tf.activePrimitiveQueries, 0u);
  EXPECT_EQ(hw_->tf.streamOutActive, 1);
}

TEST_F(HwFeedbackTest, TheDevicesOffsetSlotPicksTheCounterWordOfEachBuffer) {
  makeBuffer(256);
  ASSERT_FALSE(HasFatalFailure());
  bindRange(0, 0, 0);
  startInterleaved();
  // o = 36 + 4 x the slot's three bits + 4 x the buffer.
  const struct {
    uint32_t slot, offset;
  } rows[] = {{0, 36}, {5, 56}, {7, 64}, {9, 40}};
  const uint32_t block = static_cast<uint32_t>(blockAddress(0));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.slot);
    hw_->tf.offsetSlot = r.slot;
    hwSaveTransformFeedbackOffsets(gc_, hw_);
    gc_->hw.flush(gc_);
    EXPECT_LT(find(submittedWords(), {0x4D012D44, block + r.offset}), submittedWords().size());
  }
  hw_->tf.offsetSlot = 0;
}

TEST_F(HwFeedbackTest, OnChipClass14TheOffsetStoreWaitsForAndFlushesEngine6) {
  makeBuffer(256);
  ASSERT_FALSE(HasFatalFailure());
  bindRange(0, 16, 0);
  startInterleaved();
  useChipClass(14);
  const uint32_t fence6 = hw_->device.fenceValue[6];
  hwSaveTransformFeedbackOffsets(gc_, hw_);
  EXPECT_EQ(hw_->device.fenceValue[6], fence6 + 1);
  EXPECT_EQ(hw_->device.flushValue[6], fence6 + 1);
  gc_->hw.flush(gc_);
  const std::vector<uint32_t> words = submittedWords();
  const uint32_t block = static_cast<uint32_t>(blockAddress(0));
  const uint32_t target = static_cast<uint32_t>(addressOf(buffer_)) + 16;
  // Engine 6's class-14 kind is 4: the wait and the flush of the new fence.
  const uint32_t f = (fence6 + 1) & 0xFFFF;
  const size_t save = find(words, {0x4D012D44, block + 36, 0x44000000u | 4u << 17 | f, 0x44010000u | 4u << 17 | f,
                                   0x43400001, block + 80, target, 0});
  EXPECT_LT(save, words.size());
}

TEST_F(HwFeedbackTest, DrawsBetweenBeginAndEndTransformFeedbackFollowOneAnother) {
  feedIdentityPositions();
  ASSERT_FALSE(HasFatalFailure());
  zticd::glBeginTransformFeedback(GL_TRIANGLES);
  ASSERT_EQ(gc_->errorLatch, 0u);
  ASSERT_EQ(hw_->transformFeedbackActive, 1);
  EXPECT_EQ(hw_->tf.record.strides, 16u);
  const float first[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const float second[9] = {-1, -2, -3, -4, -5, -6, -7, -8, -9};
  for (int d = 0; d < 2; ++d) {
    describeDraw(d == 0 ? first : second, 3, 3);
    drawDescribedTriangles();
    ASSERT_FALSE(HasFatalFailure());
    // Each draw stores its write offset: the next one reloads it.
    EXPECT_EQ(hw_->tf.offsetsSaved, 1) << d;
  }
  zticd::glEndTransformFeedback();
  EXPECT_EQ(hw_->transformFeedbackActive, 0);
  EXPECT_EQ(hw_->tf.bound, &hw_->tf.emptyRecord);
  gc_->hw.flush(gc_);
  const std::vector<uint32_t> words = submittedWords();
  const uint32_t block = static_cast<uint32_t>(blockAddress(0));
  // The store after the first draw comes before the reload of the second.
  const size_t store = find(words, {0x4D012D44, block + 36});
  ASSERT_LT(store, words.size());
  EXPECT_LT(find(words, {0x25002C06, block + 36}, store), words.size());
  probeRunChip();
  std::string text;
  ASSERT_EQ(probeChipStatus(&text), 0u) << text;
  const std::vector<ProbeStreamOutWrite> writes = probeStreamOutWrites();
  ASSERT_EQ(writes.size(), 2u);
  const uint32_t base = static_cast<uint32_t>(addressOf(buffer_));
  EXPECT_EQ(writes[0].base, base);
  EXPECT_EQ(writes[0].vertices, 3u);
  EXPECT_EQ(writes[1].base, base + 48);
  EXPECT_EQ(writes[1].vertices, 3u);
  float out[24] = {};
  ASSERT_TRUE(probeChipRead(addressOf(buffer_), out, sizeof(out)));
  const float want[24] = {1, 2, 3, 1, 4, 5, 6, 1, 7, 8, 9, 1, -1, -2, -3, 1, -4, -5, -6, 1, -7, -8, -9, 1};
  for (int i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
}

TEST_F(HwFeedbackTest, ABufferReadAsVerticesAfterStreamOutputIsFlushedFirst) {
  feedIdentityPositions();
  ASSERT_FALSE(HasFatalFailure());
  auto draw = [&](const float* positions, bool fromBuffer) {
    describeDraw(positions, fromBuffer ? 4 : 3, 3);
    if (fromBuffer) {
      DrawBufferRecord& g = gc_->drawDescription.buffers[0];
      g.data = nullptr;  // byte 0 of the buffer
      g.vertexBuffer = &buffer_;
    }
    drawDescribedTriangles();
  };
  const float positions[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  zticd::glBeginTransformFeedback(GL_TRIANGLES);
  ASSERT_EQ(gc_->errorLatch, 0u);
  draw(positions, false);
  ASSERT_FALSE(HasFatalFailure());
  zticd::glEndTransformFeedback();
  gc_->hw.flush(gc_);
  probeRunChip();
  ASSERT_EQ(cilChipClassOf(&hw_->device) == 14, false);

  // The first draw reading the buffer as its vertex array waits for the
  // stream-output write and flushes before its draw packet; a second one
  // without a new write does neither.
  struct Case {
    const char* what;
    size_t flushes, waits;
  };
  const Case cases[] = {{"first read after the stop", 1, 1}, {"second read", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    draw(nullptr, true);
    ASSERT_FALSE(HasFatalFailure());
    gc_->hw.flush(gc_);
    const std::vector<uint32_t> words = submittedWords();
    const size_t packet = find(words, {0x8900000C, 0, 3});
    ASSERT_LT(packet, words.size());
    const auto end = words.begin() + static_cast<std::ptrdiff_t>(packet);
    EXPECT_EQ(static_cast<size_t>(std::count(words.begin(), end, 0x18040000u)), c.flushes);
    EXPECT_EQ(find(words, {0x55000008, 1, 0x55360004, 1}) < packet ? 1u : 0u, c.waits);
    probeRunChip();
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
  }
}

TEST_F(HwFeedbackTest, BufferRangesStopAtTheStorageInWholeWords) {
  makeBuffer(100);
  ASSERT_FALSE(HasFatalFailure());
  struct Row {
    int32_t offset, size;
    bool bound;
    uint32_t boundOffset, boundSize;
  };
  const Row rows[] = {
      {8, 0, true, 8, 92},     // the whole buffer from 8
      {8, 200, true, 8, 92},   // past the end
      {8, 40, true, 8, 40},    // inside
      {10, 0, true, 10, 88},   // 90 bytes left, rounded down to words
      {100, 0, true, 100, 0},  // at the end: nothing left
      {120, 0, false, 0, 0},   // beyond the end binds nothing
  };
  for (const Row& r : rows) {
    bindRange(0, r.offset, r.size);
    hw_->dirty.geometryStageDirty = 0;
    hwBindTransformFeedbackBuffers(gc_, hw_, 1);
    const HwFeedbackBinding& b = hw_->tf.bindings[0];
    EXPECT_EQ(b.resource != nullptr, r.bound) << r.offset << "+" << r.size;
    EXPECT_EQ(b.offset, r.boundOffset) << r.offset << "+" << r.size;
    EXPECT_EQ(b.size, r.boundSize) << r.offset << "+" << r.size;
    EXPECT_EQ(hw_->streamOut.buffers[0].size, r.boundSize);
    EXPECT_EQ(hw_->streamOut.buffers[0].allocation != nullptr, r.bound);
    EXPECT_EQ(hw_->dirty.geometryStageDirty & 0xE0u, 0xE0u);
  }
  // A binding without a buffer object binds nothing.
  gc_->transformFeedback.bindings[1] = {};
  hwBindTransformFeedbackBuffers(gc_, hw_, 2);
  EXPECT_EQ(hw_->tf.bindings[1].resource, nullptr);
}

TEST_F(HwFeedbackTest, InternalDrawsSuspendAndResumeTheApplicationsTransformFeedback) {
  makeBuffer(100);
  ASSERT_FALSE(HasFatalFailure());
  bindRange(0, 8, 0);
  struct Case {
    int32_t keepGenerated, keepWritten;
    uint8_t generatedDuring, writtenDuring;
  };
  const Case cases[] = {{1, 1, 0, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 0, 1, 1}};
  for (const Case& c : cases) {
    startInterleaved();
    HwTransformFeedbackState& tf = hw_->tf;
    hwTransformFeedbackPreDraw(gc_, c.keepGenerated, c.keepWritten);
    EXPECT_EQ(tf.suspended, 1);
    EXPECT_EQ(tf.bound, &tf.emptyRecord);
    EXPECT_EQ(tf.bindings[0].resource, nullptr);
    EXPECT_EQ(hw_->streamOut.buffers[0].allocation, nullptr);
    EXPECT_EQ(tf.queryGenerated, c.generatedDuring);
    EXPECT_EQ(tf.queryWritten, c.writtenDuring);
    EXPECT_EQ(tf.saveAfterDraws, 0);
    EXPECT_EQ(gc_->transformFeedback.active, 0);
    EXPECT_EQ(hw_->transformFeedbackActive, 0);
    // A second suspension changes nothing.
    hwTransformFeedbackPreDraw(gc_, 1, 1);
    EXPECT_EQ(tf.queryGenerated, c.generatedDuring);
    hwTransformFeedbackPostDraw(gc_, c.keepGenerated, c.keepWritten);
    EXPECT_EQ(tf.suspended, 0);
    EXPECT_EQ(tf.bound, &tf.record);
    EXPECT_NE(tf.bindings[0].resource, nullptr);
    EXPECT_EQ(tf.bindings[0].offset, 8u);
    EXPECT_EQ(tf.bindings[0].size, 92u);
    EXPECT_EQ(tf.queryGenerated, 1);
    EXPECT_EQ(tf.queryWritten, 1);
    EXPECT_EQ(tf.saveAfterDraws, 1);
    EXPECT_EQ(gc_->transformFeedback.active, 1);
    EXPECT_EQ(hw_->transformFeedbackActive, 1);
    // Resuming what is not suspended does nothing.
    tf.queryGenerated = 0;
    hwTransformFeedbackPostDraw(gc_, 1, 1);
    EXPECT_EQ(tf.queryGenerated, 0);
  }
  // Without transform feedback nothing is suspended.
  gc_->transformFeedback.active = 0;
  hwTransformFeedbackPreDraw(gc_, 1, 1);
  EXPECT_EQ(hw_->tf.suspended, 0);
}

TEST_F(HwFeedbackTest, OffsetsAreStoredAfterADrawAndReloadedBeforeTheNext) {
  makeBuffer(256);
  ASSERT_FALSE(HasFatalFailure());
  bindRange(0, 16, 0);
  // The first binding allocates the four counter blocks.
  EXPECT_EQ(hw_->tf.counters[0].block, nullptr);
  startInterleaved();
  for (const HwStreamOutCounter& c : hw_->tf.counters) {
    ASSERT_NE(c.block, nullptr);
    EXPECT_EQ(c.block->size, 96u);
  }
  CmContext* cm = hw_->cmContext;
  ASSERT_NE(cm, nullptr);
  const uint64_t fenceBefore = cm->fenceValues[cm->currentEngine < 2 ? cm->currentEngine : 0];
  hwSaveTransformFeedbackOffsets(gc_, hw_);
  EXPECT_EQ(hw_->tf.offsetsSaved, 1);
  const uint32_t fence = hw_->tf.counters[0].fence;
  EXPECT_EQ(fence, static_cast<uint32_t>(fenceBefore + 1));
  hwReserveCommandSpace(hw_, 32);
  hwEmitTransformFeedbackOffsets(gc_, hw_);
  hwCommitCommandSpace(hw_);
  gc_->hw.flush(gc_);
  const std::vector<uint32_t> words = submittedWords();
  const uint32_t block = static_cast<uint32_t>(blockAddress(0));
  const uint32_t target = static_cast<uint32_t>(addressOf(buffer_)) + 16;
  // The save: the write offset of buffer 0 (324) into the block at 36, the
  // fence, and the copy into the block at 80.
  const size_t save = find(words, {0x4D012D44, block + 36, 0x55250020, fence, 0x43400001, block + 80, target, 0});
  EXPECT_LT(save, words.size());
  // The reload: the block at 88, then 36, 80, 88 into the counters and the
  // offset back into register 11:1.
  const size_t reload = find(words, {0x43400001, block + 88, target, 0, 0x51008000, 0}, save);
  EXPECT_LT(reload, words.size());
  const bool class14 = cilChipClassOf(&hw_->device) == kCilChipClass14;
  const size_t loads = find(words, {0x51408000, block + 36, 0x51C08000, block + 80, 0x51408000, block + 88,
                                    class14 ? 0x4D010004u : 0x4D010190u, block + 36, 0x25002C06, block + 36},
                            reload);
  EXPECT_LT(loads, words.size());
  // Nothing is reloaded before a save.
  hw_->tf.offsetsSaved = 0;
  uint32_t* before = hw_->cmdCursor;
  hwEmitTransformFeedbackOffsets(gc_, hw_);
  EXPECT_EQ(hw_->cmdCursor, before);
}

TEST_F(HwFeedbackTest, TwoDrawsAppendTheirPassThroughPositionsInTheBuffer) {
  makeBuffer(256);
  ASSERT_FALSE(HasFatalFailure());
  bindRange(0, 0, 0);
  startInterleaved();
  gc_->renderMode = kGlRender;
  const float first[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const float second[6] = {-1, -2, -3, -4, -5, -6};
  for (int d = 0; d < 2; ++d) {
    describeDraw(d == 0 ? first : second, 3, d == 0 ? 3 : 2);
    gc_->batch.primitiveMode = kGlTriangles;
    gc_->hw.drawFlag = kHwDrawPathNormal;
    gc_->hw.device.prepareDraw(gc_, kGlTriangles);
    ASSERT_EQ(gc_->noDraw, 0);
    gc_->deviceProcs->drawEncoder(gc_);
    gc_->hw.finishDraws(gc_);
  }
  gc_->hw.flush(gc_);
  probeRunChip();
  std::string text;
  ASSERT_EQ(probeChipStatus(&text), 0u) << text;
  const std::vector<ProbeStreamOutWrite> writes = probeStreamOutWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].base, static_cast<uint32_t>(addressOf(buffer_)));
  EXPECT_EQ(writes[0].offset, 0u);
  EXPECT_EQ(writes[0].vertices, 3u);
  // The offset stored after the first draw and loaded before the second
  // moves the second one's start 48 bytes (three vertices) into the buffer.
  EXPECT_EQ(writes[1].base, static_cast<uint32_t>(addressOf(buffer_)) + 48);
  EXPECT_EQ(writes[1].offset, 0u);
  EXPECT_EQ(writes[1].vertices, 2u);
  float out[20] = {};
  ASSERT_TRUE(probeChipRead(addressOf(buffer_), out, sizeof(out)));
  const float want[20] = {1, 2, 3, 1, 4, 5, 6, 1, 7, 8, 9, 1, -1, -2, -3, 1, -4, -5, -6, 1};
  for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
}

}  // namespace
}  // namespace zticd_test
