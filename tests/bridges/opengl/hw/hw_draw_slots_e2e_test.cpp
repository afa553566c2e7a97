// Draws through the back end's draw slots on a GL context of the adapter the
// process opened over the built kernel driver: the preparation, the encoder
// and the completion of the three-call protocol, then glFlush or glFinish.
// The chip's register file and draw log show where the vertices went.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw_draw_fixture.h"

namespace zticd_test {
namespace {

using HwDrawSlotsTest = HwDrawTest;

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
