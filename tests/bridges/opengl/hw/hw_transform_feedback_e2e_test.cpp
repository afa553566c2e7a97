// Transform feedback on the booted adapter. The adapter stand-in runs no
// vertex stage: its stream output passes each position of stream 0 through
// unchanged (16 bytes per vertex) into buffer 0, which is what these tests
// read back.
#include "hw_stream_output_probe.h"
#include "hw_draw_fixture.h"
#include "cil/os_memory.h"
#include "hw/hw_transform_feedback.h"

namespace zticd_test {
namespace {

constexpr uint32_t kGlRender = 0x1C00;

class HwFeedbackTest : public HwDrawTest {
 protected:
  void TearDown() override {
    if (gc_) {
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
  uint64_t blockAddress(uint32_t i) {
    const CilAllocRecord* a = hw_->tf.counters[i].block;
    return probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset;
  }

  HwBuffer* buffer_ = nullptr;
  BufferObject object_{};
};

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
