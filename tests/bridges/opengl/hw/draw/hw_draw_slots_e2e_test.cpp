// Draws through the back end's draw slots on a GL context of the adapter the
// process opened over the built kernel driver: the preparation, the encoder
// and the completion of the three-call protocol, then glFlush or glFinish.
// The chip's register file and draw log show where the vertices went.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "chip/cil_draw_bindings.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/draw/hw_draw_encoders.h"
#include "hw/device/hw_driver.h"
#include "hw/draw/hw_vertex_streams.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "bridges/opengl/hw/hw_test_surfaces.h"
#include "chip/cil_blt.h"
#include "cil/cil_resource_destroy.h"

// The completion's rendered-texture marks are counted here (the link wraps
// hwMarkRenderedTextures).
namespace {
uint32_t renderedMarks = 0;
}  // namespace
extern "C" void __wrap__ZN5zticd22hwMarkRenderedTexturesEPNS_9GlContextEPNS_9HwContextE(zticd::GlContext*,
                                                                                     zticd::HwContext*) {
  ++renderedMarks;
}

namespace zticd_test {
namespace {

using HwDrawSlotsTest = HwDrawTest;

// The opening words of a command buffer name the context-state buffer to
// the kernel, which keeps its address in the submission's private data and
// hands the chip four zero words: the first command after them runs.
// Every buffer a thread's command context submits ends in the write of its
// fence: the sync-write header, the value's address, the fence value (the
// context's last) and its high word. The words before it.
std::vector<uint32_t> beforeFenceWrite(std::vector<uint32_t> words, const HwContext* hw) {
  EXPECT_GE(words.size(), 4u);
  if (words.size() < 4) return words;
  const uint32_t* tail = words.data() + words.size() - 4;
  EXPECT_EQ(tail[0], 0x43000001u);
  EXPECT_EQ(tail[2], static_cast<uint32_t>(hw->cmContext->fenceValues[0]));
  EXPECT_EQ(tail[3], 0u);
  words.resize(words.size() - 4);
  return words;
}

TEST_F(HwDrawSlotsTest, CommandBufferReachesTheChipWithFourZeroHeaderWords) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  describeDraw(positions, 3, 3);
  drawThroughSlots(kGlTriangles);
  gc_->hw.flush(gc_);
  const std::vector<uint32_t> words = submittedWords();
  ASSERT_GE(words.size(), 5u);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 0u);
  EXPECT_EQ(words[3], 0u);
  EXPECT_NE(words[4], 0u);
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  ASSERT_EQ(probeChipStatus(&text), 0u) << text;
  EXPECT_EQ(probeDraws().size(), 1u);
}

// A 3D-engine blit loads the default state image over the engine's state:
// the next draw resends the whole state, here seen by the render-target size
// (the header of group 3 index 188), which a draw after a draw leaves out.
TEST_F(HwDrawSlotsTest, ADrawAfterAThreeDBlitResendsTheWholeState) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<uint32_t> size = {0x25000EF0};
  auto drawnWords = [&] {
    describeDraw(positions, 3, 3);
    drawThroughSlots(kGlTriangles);
    gc_->hw.flush(gc_);
    return submittedWords();
  };
  drawnWords();
  std::vector<uint32_t> words = drawnWords();
  EXPECT_EQ(find(words, size), words.size()) << "nothing changed since the last draw";
  auto source = makeTestSurface(&hw_->device, 16, 8, 28, 32, kCilUsageColour | kCilUsageTexture, 0,
                                kCilViewRenderTarget);
  auto target = makeTestSurface(&hw_->device, 16, 8, 28, 32, kCilUsageColour | kCilUsageTexture, 0,
                                kCilViewRenderTarget);
  CilBltDesc d = {};
  d.source = source->r();
  d.target = target->r();
  d.sourceBox = {0, 0, 16, 8, 0, 1};
  d.targetBox = {0, 0, 16, 8, 0, 1};
  d.sourceViewFormat = d.targetViewFormat = 28;
  const uint64_t counted = hw_->device.blt3dDrawCount;
  ASSERT_EQ(cilBlt3d(&hw_->device, &d), 0);
  EXPECT_EQ(hw_->device.blt3dDrawCount, counted + 1);
  words = drawnWords();
  EXPECT_LT(find(words, size), words.size()) << "the draw after the blit";
  words = drawnWords();
  EXPECT_EQ(find(words, size), words.size()) << "once only";
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  cilDestroyResource(&hw_->device, source->r());
  cilDestroyResource(&hw_->device, target->r());
}

// On a drawable with surfaces the first draw binds the back buffer as
// target 0 and loads its fast-clear state: without a fast clear in its
// slice the enable (bit 18 of 0x59a4) is written off, masked alone; a draw
// that changes no binding writes it no more.
class HwDrawSlotsSurfaceTest : public HwDrawTest {
 protected:
  HwDrawSlotsSurfaceTest() { withSurfaces_ = true; }
};

TEST_F(HwDrawSlotsSurfaceTest, TheFirstDrawLoadsTheBackBuffersFastClearEnable) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<uint32_t> enableOff = {0x250059A5, 0, 0x40000};
  for (bool first : {true, false}) {
    SCOPED_TRACE(first);
    describeDraw(positions, 3, 3);
    drawThroughSlots(kGlTriangles);
    gc_->hw.flush(gc_);
    const std::vector<uint32_t> words = submittedWords();
    EXPECT_EQ(find(words, enableOff) < words.size(), first);
  }
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  EXPECT_EQ(probeDraws().size(), 2u);
}

TEST_F(HwDrawSlotsTest, VertexStreamLandsInTheStreamBufferTheKernelPatchedIntoTheStreamRegisters) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  describeDraw(positions, 3, 3);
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

  // The sequential triangles packet of three vertices from 0 closes the
  // submission.
  const std::vector<uint32_t> words = beforeFenceWrite(submittedWords(), hw_);
  ASSERT_GE(words.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(words.end() - 3, words.end()), (std::vector<uint32_t>{0x8900000C, 0, 3}));
  // Stream 0: base and last byte of the thread slot's vertex stream
  // buffer as the kernel patched them into the words, the offset of the
  // draw's vertices in it, their stride, and element 0 fetched as three
  // floats (format 6) from stream 0; the chip's register file holds them
  // as the draw runs.
  HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
  ASSERT_NE(pair, nullptr);
  const uint64_t base = addressOf(pair->vertexBuffer);
  ASSERT_NE(base, 0u);
  const uint32_t low = static_cast<uint32_t>(base);
  EXPECT_LT(find(words, {0x25005CC0, low, 0x25005D60, low + 0x3FFC00 - 1}), words.size());
  EXPECT_EQ(probeChipRegister(23, 48), low);
  EXPECT_EQ(probeChipRegister(23, 88), low + 0x3FFC00 - 1);
  const uint32_t offset = probeChipRegister(23, 64);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(probeChipRegister(23, 16), 0u);  // the position at offset 0
  EXPECT_EQ(probeChipRegister(23, 80) & 0xFFFF, 0x800Cu);  // bound, 12 bytes a vertex
  EXPECT_EQ(probeChipRegister(23, 8) & 0xFFFF, 0x0806u);
  float fetched[9] = {};
  ASSERT_TRUE(probeChipRead(base + offset, fetched, sizeof(fetched)));
  EXPECT_EQ(std::memcmp(fetched, positions, sizeof(fetched)), 0);
  // The chip's draw log holds the draw as it ran: the triangles packet,
  // three vertices from 0.
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().word, 0x8900000Cu);
  EXPECT_EQ(draws.back().start, 0u);
  EXPECT_EQ(draws.back().count, 3u);
}

TEST_F(HwDrawSlotsTest, SecondDrawTakesTheNextPlaceOfTheRingAndByteIndicesAreWidened) {
  const float first[6] = {0, 0, 1, 0, 0, 1};
  const float second[6] = {2, 2, 3, 2, 2, 3};
  const uint8_t indices[4] = {2, 0, 1, 2};
  describeDraw(first, 2, 3);
  drawThroughSlots(kGlTriangles);
  describeDraw(second, 2, 3);
  DrawDescription& d = gc_->drawDescription;
  d.indexType = 0x1401;  // GL_UNSIGNED_BYTE
  d.indexCount = 4;
  d.indexPointer = indices;
  drawThroughSlots(kGlTriangles);
  gc_->hw.flush(gc_);
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  ASSERT_EQ(probeChipStatus(&text), 0u) << text;

  // The two packets in order: three vertices, then four 16-bit indices
  // from the bound index buffer.
  const std::vector<uint32_t> words = beforeFenceWrite(submittedWords(), hw_);
  const size_t firstPacket = find(words, {0x8900000C, 0, 3});
  ASSERT_LT(firstPacket, words.size());
  const size_t secondPacket = find(words, {0x89000014, 0, 4}, firstPacket + 3);
  ASSERT_LT(secondPacket, words.size());
  EXPECT_EQ(secondPacket + 3, words.size());
  HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
  const uint64_t vertexBase = addressOf(pair->vertexBuffer);
  const uint64_t indexBase = addressOf(pair->indexBuffer);
  // 24 bytes of the first draw, then the second draw's vertices (an indexed
  // draw keeps them at firstVertex x stride from its stream offset): the
  // second draw moves stream 0's offset between the two packets.
  EXPECT_LT(find(words, {0x25005D00, 24}, firstPacket + 3), secondPacket);
  EXPECT_EQ(probeChipRegister(23, 64), 24u);
  EXPECT_EQ(probeChipRegister(23, 48), static_cast<uint32_t>(vertexBase));
  EXPECT_EQ(probeChipRegister(23, 80) & 0xFFFF, 0x8008u);
  EXPECT_EQ(probeChipRegister(23, 8) & 0xFFFF, 0x0810u);  // two floats: format 16
  float fetched[6] = {};
  ASSERT_TRUE(probeChipRead(vertexBase + 24, fetched, sizeof(fetched)));
  EXPECT_EQ(std::memcmp(fetched, second, sizeof(fetched)), 0);
  // The index buffer: the thread slot's index stream buffer at offset 0,
  // holding the indices as 16-bit values.
  const uint32_t indexLow = static_cast<uint32_t>(indexBase);
  EXPECT_LT(find(words, {0x25005C0C, indexLow, 0x25005DA0, indexLow + 0x3FFC00 - 1}, firstPacket + 3), secondPacket);
  EXPECT_EQ(probeChipRegister(23, 3), static_cast<uint32_t>(indexBase));
  EXPECT_EQ(probeChipRegister(23, 104), static_cast<uint32_t>(indexBase) + 0x3FFC00 - 1);
  EXPECT_EQ(probeChipRegister(23, 0), 0u);
  uint16_t widened[4] = {};
  ASSERT_TRUE(probeChipRead(indexBase, widened, sizeof(widened)));
  EXPECT_EQ(std::vector<uint16_t>(widened, widened + 4), (std::vector<uint16_t>{2, 0, 1, 2}));
  EXPECT_EQ(hw_->indexElementSize, 2u);
}

TEST_F(HwDrawSlotsTest, FinishSubmitsWithoutWaitingForTheFence) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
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
  // The submission ends in the draw; once the chip runs it, the fence
  // completes and the register file holds the draw's stream.
  const std::vector<uint32_t> words = beforeFenceWrite(submittedWords(), hw_);
  ASSERT_GE(words.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(words.end() - 3, words.end()), (std::vector<uint32_t>{0x8900000C, 0, 3}));
  EXPECT_GT(probeRunChip(), 0u);
  EXPECT_EQ(probeCompletedFence(), fence);
  EXPECT_EQ(probeChipRegister(23, 80) & 0xFFFF, 0x800Cu);
  // A second finish with nothing new submits nothing.
  gc_->hw.finish(gc_);
  EXPECT_EQ(probeSubmissions().size(), submitted + 1);
}

// The per-draw diagnostics of the adapter key: ZTGDW_KickOffPerDraw submits
// the command buffer after every draw; ZTGDW_WaitChipIdlePerDraw flushes
// and submits it as well. Without either, two draws stay in the command
// buffer until glFlush.
struct PerDrawSubmitRow {
  const char* name;
  DWORD kickOff, waitIdle;
  size_t firstDraw, secondDraw;  // submissions after each draw, flushed nothing
};

class HwPerDrawSubmitTest : public HwDrawTest, public ::testing::WithParamInterface<PerDrawSubmitRow> {
 protected:
  void SetUp() override {
    adapterValues_ = {{"ZTGDW_KickOffPerDraw", GetParam().kickOff}, {"ZTGDW_WaitChipIdlePerDraw", GetParam().waitIdle}};
    HwDrawTest::SetUp();
  }
};

TEST_P(HwPerDrawSubmitTest, EachDrawIsSubmittedOnlyWhenTheSettingsAsk) {
  const PerDrawSubmitRow& row = GetParam();
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const size_t before = probeSubmissions().size();
  describeDraw(positions, 3, 3);
  drawThroughSlots(kGlTriangles);
  EXPECT_EQ(probeSubmissions().size() - before, row.firstDraw);
  describeDraw(positions, 3, 3);
  drawThroughSlots(kGlTriangles);
  EXPECT_EQ(probeSubmissions().size() - before, row.secondDraw);
  // Whatever was submitted, the chip draws both triangles.
  gc_->hw.flush(gc_);
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  EXPECT_EQ(probeDraws().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Settings, HwPerDrawSubmitTest,
                         ::testing::Values(PerDrawSubmitRow{"none", 0, 0, 0, 0}, PerDrawSubmitRow{"kickOff", 1, 0, 1, 2},
                                           PerDrawSubmitRow{"waitIdle", 0, 1, 1, 2},
                                           PerDrawSubmitRow{"both", 1, 1, 2, 4}),
                         [](const ::testing::TestParamInfo<PerDrawSubmitRow>& info) { return info.param.name; });

// A vertex-cache batch replayed through the cached-batch pair: the first
// replay uploads its vertices and indices into buffers kept in the entry's
// slots and marks the entry; later replays bind the kept buffers directly.
class HwCachedBatchTest : public HwDrawTest {
 protected:
  void describeBatch() {
    DrawDescription& d = gc_->drawDescription;
    d = {};
    d.kind = kDrawKindImmediate;
    d.firstVertex = 0;
    d.vertexCount = 3;
    d.indexType = 0x1403;  // GL_UNSIGNED_SHORT
    d.indexCount = 3;
    d.indexPointer = indices_;
    d.indexBuffer = &buffers_.indexBuffer;
    d.drawObject = &marker_;
    d.bufferCount = 1;
    DrawBufferRecord& g = d.buffers[0];
    g.streamCount = 1;
    g.streams[0] = {0, 0, 0, 3, 12, kGlFloat, 0, 0};
    g.stride = 12;
    g.data = positions_;
    g.vertexBuffer = &buffers_.vertexBuffer;
  }
  // One replay through the cached-batch pair; the words it wrote in front
  // of the draw packet.
  std::vector<uint32_t> replay() {
    gc_->hw.drawFlag = kHwDrawPathCached;
    CmEngine& e = hw_->cmContext->engines[hw_->cmContext->currentEngine];
    const uint32_t* before = e.cursor;
    gc_->hw.device.selectDrawEncoder(gc_, kGlTriangles);
    if (!gc_->noDraw) gc_->deviceProcs->drawEncoder(gc_);
    gc_->hw.submitDraws(gc_);
    return std::vector<uint32_t>(before, static_cast<const uint32_t*>(e.cursor));
  }
  static bool holds(const std::vector<uint32_t>& w, uint32_t word) {
    return std::find(w.begin(), w.end(), word) != w.end();
  }
  void TearDown() override {
    if (hw_) hwReleaseArrayObject(gc_, &buffers_, 1);
    if (marker_) gc_->services.free(gc_, marker_);
    HwDrawTest::TearDown();
  }
  const float positions_[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint16_t indices_[3] = {2, 1, 0};
  HwBatchBuffers buffers_ = {};
  void* marker_ = nullptr;
};

TEST_F(HwCachedBatchTest, FirstReplayUploadsAndMarksLaterOnesBindTheKeptBuffers) {
  describeBatch();
  const std::vector<uint32_t> first = replay();
  ASSERT_EQ(gc_->noDraw, 0);
  ASSERT_NE(marker_, nullptr);
  EXPECT_EQ(*static_cast<uint32_t*>(marker_), 1u);
  ASSERT_NE(buffers_.vertexBuffer, nullptr);
  ASSERT_NE(buffers_.indexBuffer, nullptr);
  EXPECT_EQ(buffers_.vertexBuffer->storageSize, 36u);
  EXPECT_EQ(buffers_.indexBuffer->storageSize, 6u);
  EXPECT_EQ(hw_->streamBindings[0].buffer, &buffers_.vertexBuffer->binding);
  EXPECT_EQ(hw_->indexBuffer, &buffers_.indexBuffer->binding);
  // The cached pair leaves the path as it found it.
  EXPECT_EQ(gc_->hw.drawFlag, kHwDrawPathCached);

  // The second replay finds the same buffers bound: no vertex- or
  // index-buffer registers, only the draw.
  const std::vector<uint32_t> second = replay();
  EXPECT_FALSE(holds(second, 0x25005CC0u));
  EXPECT_FALSE(holds(second, 0x25005C0Cu));
  EXPECT_FALSE(holds(second, 0x25005D00u));
  EXPECT_FALSE(holds(second, 0x25005C00u));
  // Triangles from the bound 16-bit index buffer: three indices from 0.
  const std::vector<uint32_t> packet = {0x89000014, 0, 3};
  ASSERT_GE(second.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(second.end() - 3, second.end()), packet);
  // Stream and index offsets other than 0 are set back to 0.
  hw_->streamBindings[0].offset = 24;
  hw_->indexBase = 8;
  const std::vector<uint32_t> offsets = replay();
  const auto stream = std::find(offsets.begin(), offsets.end(), 0x25005D00u);
  ASSERT_NE(stream, offsets.end());
  EXPECT_EQ(stream[1], 0u);
  const auto index = std::find(offsets.begin(), offsets.end(), 0x25005C00u);
  ASSERT_LT(index + 2, offsets.end());
  EXPECT_EQ(index[1], 0u);
  EXPECT_EQ(index[2], 0x54005C01u);
  EXPECT_EQ(hw_->streamBindings[0].offset, 0u);
  EXPECT_EQ(hw_->indexBase, 0u);

  // After a normal draw of the same layout bound the upload ring, a replay
  // writes stream 0's first and last byte again.
  const float other[9] = {0, 0, 1, 1, 0, 1, 0, 1, 1};
  describeDraw(other, 3, 3);
  drawThroughSlots(kGlTriangles);
  describeBatch();
  const std::vector<uint32_t> third = replay();
  const auto base = std::find(third.begin(), third.end(), 0x25005CC0u);
  ASSERT_NE(base, third.end());
  ASSERT_LT(base + 3, third.end());
  EXPECT_EQ(base[2], 0x25005D60u);
  EXPECT_EQ(base[3], base[1] + 35);

  gc_->hw.flush(gc_);
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  ASSERT_EQ(probeChipStatus(&text), 0u) << text;
  // Four replays of the kept buffers and the normal draw between them, in
  // one submission; the register file holds the kept buffers again, as the
  // last replay bound them.
  const std::vector<uint32_t> words = submittedWords();
  size_t replays = 0, plain = 0;
  for (size_t at = find(words, packet); at < words.size(); at = find(words, packet, at + 3)) ++replays;
  for (size_t at = find(words, {0x8900000C, 0, 3}); at < words.size(); at = find(words, {0x8900000C, 0, 3}, at + 3))
    ++plain;
  EXPECT_EQ(replays, 4u);
  EXPECT_EQ(plain, 1u);
  const uint32_t vertexLow = static_cast<uint32_t>(addressOf(buffers_.vertexBuffer));
  const uint32_t indexLow = static_cast<uint32_t>(addressOf(buffers_.indexBuffer));
  EXPECT_LT(find(words, {0x25005CC0, vertexLow, 0x25005D60, vertexLow + 35}), words.size());
  EXPECT_LT(find(words, {0x25005C0C, indexLow, 0x25005DA0, indexLow + 5}), words.size());
  EXPECT_EQ(probeChipRegister(23, 48), vertexLow);
  EXPECT_EQ(probeChipRegister(23, 88), vertexLow + 35);
  EXPECT_EQ(probeChipRegister(23, 64), 0u);
  EXPECT_EQ(probeChipRegister(23, 3), indexLow);
  EXPECT_EQ(probeChipRegister(23, 0), 0u);
  uint16_t kept[3] = {};
  ASSERT_TRUE(probeChipRead(addressOf(buffers_.indexBuffer), kept, 4));
  EXPECT_EQ(kept[0], 2u);
  EXPECT_EQ(kept[1], 1u);
}

// A replay that opens a new command buffer writes the draw bindings'
// address registers again (the kept vertex buffer at group 23 0x5cc0, the
// index buffer at 0x5c0c), with their allocation references, for the kernel
// to patch; the replay after it in the same buffer does not.
TEST_F(HwCachedBatchTest, AReplayInANewCommandBufferWritesTheBindingAddressesAgain) {
  describeBatch();
  replay();
  const std::vector<uint32_t> same = replay();
  EXPECT_FALSE(holds(same, 0x25005CC0u));
  EXPECT_FALSE(holds(same, 0x25005C0Cu));
  gc_->hw.flush(gc_);
  const std::vector<uint32_t> fresh = replay();
  EXPECT_TRUE(holds(fresh, 0x25005CC0u));
  EXPECT_TRUE(holds(fresh, 0x25005C0Cu));
  const std::vector<uint32_t> next = replay();
  EXPECT_FALSE(holds(next, 0x25005CC0u));
  EXPECT_FALSE(holds(next, 0x25005C0Cu));
  gc_->hw.flush(gc_);
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  EXPECT_EQ(probeDraws().size(), 4u);
}

TEST_F(HwCachedBatchTest, ReplaysChooseTheEncoderAndKeepTheBindingTable) {
  describeBatch();
  hw_->pipelineFlushPending = 1;
  const std::vector<uint32_t> first = replay();
  EXPECT_EQ(hw_->pipelineFlushPending, 0);
  // Triangles with indices: entry 4 + 14 of the encoder table, the bound
  // index packet of three 16-bit indices.
  EXPECT_EQ(gc_->hw.device.drawEncoder, &hwEncodeIndexedTriangles);
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(first.end() - 3, first.end()), (std::vector<uint32_t>{0x89000014, 0, 3}));
  // The binding table names the kept buffers: first and last byte.
  const auto* table = static_cast<const CilBindingEntry*>(hw_->drawBindingTable);
  ASSERT_NE(table, nullptr);
  struct Row {
    uint32_t kind;
    const HwBuffer* buffer;
    uint32_t offset;
  };
  const Row rows[] = {{14, buffers_.vertexBuffer, 0}, {15, buffers_.vertexBuffer, 35},
                      {16, buffers_.indexBuffer, 0},  {17, buffers_.indexBuffer, 5}};
  for (const Row& r : rows) {
    EXPECT_EQ(table[cmSlotBase(r.kind)].allocation, r.buffer->binding.allocation) << r.kind;
    EXPECT_EQ(table[cmSlotBase(r.kind)].offset, r.offset) << r.kind;
  }
  // A replay of the kept buffers after another binding names them again;
  // streams 1-15 are unbound.
  hwSetBufferBindingEntries(hw_, 14, 15, 0, nullptr);
  hwSetBufferBindingEntries(hw_, 16, 17, 0, nullptr);
  hwSetBufferBindingEntries(hw_, 14, 15, 1, &buffers_.vertexBuffer->binding);
  hw_->streamBindings[0].buffer = nullptr;
  hw_->indexBuffer = nullptr;
  CmEngine& e = hw_->cmContext->engines[hw_->cmContext->currentEngine];
  const uint32_t patches = e.patchCount;
  replay();
  for (const Row& r : rows) EXPECT_EQ(table[cmSlotBase(r.kind)].allocation, r.buffer->binding.allocation) << r.kind;
  EXPECT_EQ(table[cmSlotBase(14) + 1].allocation, nullptr);
  // The address words of the new binding are references of kinds 14-17,
  // each to slot 0 of its kind.
  std::vector<uint32_t> kinds;
  for (uint32_t k = patches; k < e.patchCount; ++k) {
    const uint32_t kind = e.patchList[k].DriverId;
    if (kind < 14 || kind > 17) continue;
    kinds.push_back(kind);
    EXPECT_EQ(e.patchList[k].Value, cmSlotBase(kind)) << kind;
  }
  EXPECT_EQ(kinds, (std::vector<uint32_t>{14, 15, 16, 17}));
  // Quads take the quad-triangle entry when the chip draws them as
  // triangles (capability 0x80000, filled smooth polygons), else entry
  // 7 + 14. Four indices 0-3 make one quad: as triangles the CPU writes
  // them inline (form 1, two 16-bit indices a word) as 0 1 3 1 2 3; else
  // the bound quads packet draws the four.
  static const uint16_t quad[4] = {0, 1, 2, 3};
  const uint32_t caps = hw_->device.caps->flags;
  gc_->polygonFrontMode = gc_->polygonBackMode = 0x1B02;
  gc_->shadeModel = 0x1D01;
  struct Case {
    bool triangles;
    HwDrawEncoder encoder;
    std::vector<uint32_t> words;
  };
  const Case cases[] = {
      {true, &hwEncodeIndexedQuadsAsTriangles, {0x890000C6, 0x00010000, 0x00000002, 0x00030002}},
      {false, &hwEncodeIndexedQuads, {0x89C00016, 0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.triangles);
    hw_->device.caps->flags = c.triangles ? caps | 0x80000 : caps & ~0x80000u;
    gc_->currentDrawMode = 7;
    ASSERT_EQ(hwQuadsAsTrianglesWanted(gc_), c.triangles);
    // A new batch: its first replay uploads the four indices.
    hwReleaseArrayObject(gc_, &buffers_, 1);
    gc_->services.free(gc_, marker_);
    marker_ = nullptr;
    describeBatch();
    gc_->drawDescription.indexCount = 4;
    gc_->drawDescription.indexPointer = quad;
    gc_->drawDescription.vertexCount = 4;
    gc_->hw.drawFlag = kHwDrawPathCached;
    CmEngine& e = hw_->cmContext->engines[hw_->cmContext->currentEngine];
    const uint32_t* before = e.cursor;
    gc_->hw.device.selectDrawEncoder(gc_, 7);
    EXPECT_EQ(gc_->hw.device.drawEncoder, c.encoder);
    EXPECT_EQ(hw_->drawParameters.quadTriangles, c.triangles ? 1 : 0);
    gc_->deviceProcs->drawEncoder(gc_);
    gc_->hw.submitDraws(gc_);
    const std::vector<uint32_t> words(before, static_cast<const uint32_t*>(e.cursor));
    ASSERT_GE(words.size(), c.words.size());
    EXPECT_EQ(std::vector<uint32_t>(words.end() - static_cast<std::ptrdiff_t>(c.words.size()), words.end()), c.words);
  }
  // Without indices quads go as triangles up to 65,536 vertices, numbered
  // in 16 bits; a longer batch keeps its quads (the kept buffers are bound,
  // nothing is uploaded).
  hw_->device.caps->flags = caps | 0x80000;
  gc_->currentDrawMode = 7;
  struct Long {
    uint32_t vertices;
    HwDrawEncoder encoder;
  } const longs[] = {{0x10000, &hwEncodeQuadsAsTriangles}, {0x10001, &hwEncodeDrawQuads}};
  for (const Long& c : longs) {
    SCOPED_TRACE(c.vertices);
    describeBatch();
    gc_->drawDescription.indexCount = 0;
    gc_->drawDescription.vertexCount = c.vertices;
    gc_->hw.drawFlag = kHwDrawPathCached;
    gc_->hw.device.selectDrawEncoder(gc_, 7);
    EXPECT_EQ(gc_->hw.device.drawEncoder, c.encoder);
    gc_->hw.submitDraws(gc_);
  }
  hw_->device.caps->flags = caps;
}

TEST_F(HwCachedBatchTest, ReplaysTakeTheEdgeFlagRowOfTheLastChoiceAndDrawNothingWithoutTables) {
  describeBatch();
  replay();
  gc_->currentDrawMode = 4;
  struct Case {
    const char* what;
    uint8_t edgeFlagRow;
    bool tables;
    uint32_t indexCount;
    HwDrawEncoder encoder;
  };
  // Entries 4 + 14 and 4 + 14 + 28; without indices 4 and 4 + 28.
  const Case cases[] = {
      {"indexed, row 0", 0, true, 3, &hwEncodeIndexedTriangles},
      {"indexed, edge-flag row", 1, true, 3, &hwEncodeIndexedEdgeFlagTriangles},
      {"sequential, row 0", 0, true, 0, &hwEncodeDrawTriangles},
      {"sequential, edge-flag row", 1, true, 0, &hwEncodeEdgeFlagTriangles},
      {"no encoder tables", 0, false, 3, &hwNoop1},
  };
  AdapterInfo* info = hwOpenAdapters[0]->info;
  const void* table = info->drawEncoderTable;
  const void* quadTable = info->quadTriangleTable;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hw_->drawParameters.edgeFlagRow = c.edgeFlagRow;
    hw_->drawParameters.drawIndexed = c.indexCount ? 0 : 1;
    info->drawEncoderTable = c.tables ? table : nullptr;
    info->quadTriangleTable = c.tables ? quadTable : nullptr;
    gc_->drawDescription.indexCount = c.indexCount;
    gc_->hw.drawFlag = kHwDrawPathCached;
    gc_->hw.device.selectDrawEncoder(gc_, 4);
    EXPECT_EQ(gc_->hw.device.drawEncoder, c.encoder);
    // The row stays; the index form is the batch's.
    EXPECT_EQ(hw_->drawParameters.edgeFlagRow, c.edgeFlagRow);
    EXPECT_EQ(hw_->drawParameters.drawIndexed, c.indexCount ? 1 : 0);
    gc_->hw.submitDraws(gc_);
  }
  info->drawEncoderTable = table;
  info->quadTriangleTable = quadTable;
  hw_->drawParameters.edgeFlagRow = 0;
}

TEST_F(HwCachedBatchTest, PerDrawTimestampsFollowTheDrawState) {
  describeBatch();
  replay();
  ASSERT_NE(hw_->appFeatures, nullptr);
  const uint32_t flags = hw_->appFeatures->flags;
  hw_->appFeatures->flags |= 0x400000;
  hw_->markerHeader = 0x43000001;
  hw_->markerValue = 0x1234;
  CmEngine& e = hw_->cmContext->engines[hw_->cmContext->currentEngine];
  const uint32_t patches = e.patchCount;
  const std::vector<uint32_t> words = replay();
  hw_->appFeatures->flags = flags;
  // The two prepared words in front of the draw packet; the address word
  // is a reference of kind 100, slot 0.
  const auto marker = std::find(words.begin(), words.end(), 0x43000001u);
  ASSERT_LT(marker + 2, words.end());
  EXPECT_EQ(marker[1], 0x1234u);
  EXPECT_EQ(marker[2], 0x89000014u);
  bool referenced = false;
  for (uint32_t k = patches; k < e.patchCount; ++k)
    if (e.patchList[k].DriverId == 100) {
      referenced = true;
      EXPECT_EQ(e.patchList[k].Value, cmSlotBase(100));
    }
  EXPECT_TRUE(referenced);
}

TEST_F(HwCachedBatchTest, PixelStageStateOnlyWhenItsGroupAsks) {
  // The first draw after make-current's blits resends everything.
  describeBatch();
  replay();
  describeBatch();
  hw_->dirty.pixelStageDirty = 0x1;
  replay();
  EXPECT_EQ(hw_->dirty.pixelStageDirty, 0x1u);
  describeBatch();
  hw_->dirty.pixelStageDirty = 0x10;
  replay();
  EXPECT_EQ(hw_->dirty.pixelStageDirty & 0x10u, 0u);
}

TEST_F(HwCachedBatchTest, ReleaseHooksFreeTheKeptBuffersAndTheHolder) {
  describeBatch();
  replay();
  ASSERT_NE(buffers_.vertexBuffer, nullptr);
  // Kind 1 (a display-list batch) releases both buffers; other kinds nothing.
  HwBatchBuffers copy = buffers_;
  EXPECT_EQ(hwReleaseArrayObject(gc_, &copy, 7), 1);
  EXPECT_NE(copy.vertexBuffer, nullptr);
  ASSERT_EQ(hw_->streamBindings[0].buffer, &buffers_.vertexBuffer->binding);
  ASSERT_EQ(hw_->indexBuffer, &buffers_.indexBuffer->binding);
  EXPECT_EQ(hwReleaseArrayObject(gc_, &buffers_, 1), 1);
  EXPECT_EQ(buffers_.vertexBuffer, nullptr);
  EXPECT_EQ(buffers_.indexBuffer, nullptr);
  // The context no longer binds the freed buffers, nor does its binding
  // table name their storage (kinds 14-17, entry 0).
  EXPECT_EQ(hw_->streamBindings[0].buffer, nullptr);
  EXPECT_EQ(hw_->indexBuffer, nullptr);
  const auto* table = static_cast<const CilBindingEntry*>(hw_->drawBindingTable);
  for (uint32_t kind : {14u, 15u, 16u, 17u}) EXPECT_EQ(table[cmSlotBase(kind)].allocation, nullptr) << kind;
  // Kind 0: a vertex-cache entry whose device buffer holds the pair.
  describeBatch();
  void* marker = marker_;
  replay();
  EXPECT_EQ(marker_, marker);
  VcCacheEntry entry = {};
  entry.vertexBuffer = &buffers_.vertexBuffer;
  entry.indexBuffer = &buffers_.indexBuffer;
  EXPECT_EQ(gc_->hw.releaseArrayObject(gc_, &entry, 0), 1);
  EXPECT_EQ(buffers_.vertexBuffer, nullptr);
  EXPECT_EQ(buffers_.indexBuffer, nullptr);

  // The holder of a vertex-array resource: its first word's buffer goes,
  // then the holder itself; a null holder does nothing.
  auto** holder = static_cast<HwBuffer**>(gc_->services.alloc(gc_, sizeof(HwBuffer*)));
  ASSERT_NE(holder, nullptr);
  *holder = nullptr;
  ASSERT_TRUE(hwFillNewBuffer(hw_, holder, kHwBindVertexData, 64, positions_, 36));
  const int live = gLiveBlocks;
  gc_->hw.releaseVertexArrayResource(gc_, holder);
  EXPECT_EQ(gLiveBlocks, live - 1);
  gc_->hw.releaseVertexArrayResource(gc_, nullptr);
  EXPECT_EQ(gLiveBlocks, live - 1);
}

TEST_F(HwDrawSlotsTest, FeedbackAndSelectionDrawsAskTheEmissionToDiscard) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  struct Case {
    uint32_t renderMode;
    uint8_t discard;  // while the draw is prepared
  };
  // Rasterising draws in feedback or selection mode (transform feedback
  // active) discard; the completion restores the GL enable (off).
  const Case cases[] = {{0x1C00, 0}, {0x1C01, 1}, {0x1C02, 1}};
  for (const Case& c : cases) {
    gc_->renderMode = c.renderMode;
    hw_->transformFeedbackActive = 1;
    hw_->rasterizerDiscard = 0;
    hw_->dirty.geometryStageDirty = 0;
    describeDraw(positions, 3, 3);
    gc_->hw.drawFlag = kHwDrawPathNormal;
    gc_->hw.device.prepareDraw(gc_, kGlTriangles);
    EXPECT_EQ(hw_->rasterizerDiscard, c.discard) << std::hex << c.renderMode;
    gc_->deviceProcs->drawEncoder(gc_);
    hw_->dirty.geometryStageDirty = 0;
    gc_->hw.finishDraws(gc_);
    EXPECT_EQ(hw_->rasterizerDiscard, 0) << std::hex << c.renderMode;
    EXPECT_EQ(hw_->dirty.geometryStageDirty & 0x10u, c.discard ? 0x10u : 0u) << std::hex << c.renderMode;
  }
  hw_->transformFeedbackActive = 0;
  gc_->renderMode = 0x1C00;
}

uint32_t swaps = 0;
uint8_t lastSwapMode = 0;
void recordSwap(GlContext*, uint8_t mode) {
  ++swaps;
  lastSwapMode = mode;
}

// A window with surfaces, whose draw buffer the test selects.
class HwFrontDrawSlotsTest : public HwDrawTest {
 protected:
  HwFrontDrawSlotsTest() { withSurfaces_ = true; }
};

TEST_F(HwFrontDrawSlotsTest, CompletionMarksTheTargetsAndFrontDrawsSyncWhenTheSettingAsks) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  gc_->services.swapDrawable = recordSwap;
  struct Case {
    const char* what;
    uint32_t framebuffer;
    bool front;
    uint8_t forceSync;
    bool marked;          // hwMarkRenderedTextures
    uint8_t frontWritten;  // after the draw
    uint32_t swaps;
    bool submitted;
  };
  const Case cases[] = {
      {"back buffer", 0, false, 0, false, 0, 0, false},
      {"front buffer", 0, true, 0, false, 1, 0, false},
      {"front buffer synced per draw", 0, true, 1, false, 0, 1, true},
      {"back buffer with the setting", 0, false, 1, false, 0, 0, false},
      {"framebuffer object", 5, false, 0, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    swaps = 0;
    selectDrawBuffer(c.front ? GL_FRONT : GL_BACK);
    hwSettings.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW = c.forceSync;
    gc_->drawFramebufferName = c.framebuffer;
    renderedMarks = 0;
    const size_t submitted = probeSubmissions().size();
    describeDraw(positions, 3, 3);
    drawThroughSlots(kGlTriangles);
    EXPECT_EQ(renderedMarks != 0, c.marked);
    EXPECT_EQ(draw_.hwState->frontDirty, c.frontWritten);
    EXPECT_EQ(swaps, c.swaps);
    if (c.swaps) EXPECT_EQ(lastSwapMode, 1);
    EXPECT_EQ(probeSubmissions().size() > submitted, c.submitted);
    gc_->hw.flush(gc_);
  }
  hwSettings.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW = 0;
  gc_->drawFramebufferName = 0;

  // Flush on the front buffer: only a written front is submitted and shown.
  selectDrawBuffer(GL_FRONT);
  gc_->hw.flush(gc_);
  swaps = 0;
  size_t submitted = probeSubmissions().size();
  gc_->hw.flush(gc_);
  EXPECT_EQ(probeSubmissions().size(), submitted);
  EXPECT_EQ(swaps, 0u);
  describeDraw(positions, 3, 3);
  drawThroughSlots(kGlTriangles);
  EXPECT_EQ(draw_.hwState->frontDirty, 1);
  submitted = probeSubmissions().size();
  gc_->hw.flush(gc_);
  EXPECT_EQ(probeSubmissions().size(), submitted + 1);
  EXPECT_EQ(swaps, 1u);
  EXPECT_EQ(draw_.hwState->frontDirty, 0);
  selectDrawBuffer(GL_BACK);
}

TEST(HwCallArrayHook, CallsTheRecordsFourthWordWithTheRecordAndTheArgument) {
  static void* seenRecord = nullptr;
  static uintptr_t seenArgument = 0;
  void* record[4] = {nullptr, nullptr, nullptr, nullptr};
  using Hook = void (*)(void*, uintptr_t);
  Hook hook = [](void* r, uintptr_t a) {
    seenRecord = r;
    seenArgument = a;
  };
  record[3] = reinterpret_cast<void*>(hook);
  hwCallArrayHook(record, 0x1234);
  EXPECT_EQ(seenRecord, static_cast<void*>(record));
  EXPECT_EQ(seenArgument, 0x1234u);
}

}  // namespace
}  // namespace zticd_test
