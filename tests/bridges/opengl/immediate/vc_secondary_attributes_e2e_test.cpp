// The secondary colour and the fog coordinate on a GL context of the adapter
// the process opened over the built kernel driver: with colour sum and fog
// from the fog coordinate on, a frame of 36 triangle vertices reaches the
// chip with each vertex's secondary colour, fog coordinate and position;
// with the vertex cache on, the replayed third frame is drawn from the kept
// buffer with the same words, and without the cache the chip fetches the
// same words from the streaming ring.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/hw/hw_draw_fixture.h"
// The GL headers come with the fixture's.
#include <GL/glext.h>

#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_driver.h"
#include "immediate/vertex_batch.h"

namespace zticd_test {
namespace {

// Vertex i: secondary colour (i, 255 - i, 128) as bytes, fog coordinate
// i / 4, position (i / 36, (i % 6) / 6, 0.5).
void frame() {
  zticd::glClear(GL_COLOR_BUFFER_BIT);
  zticd::glBegin(GL_TRIANGLES);
  for (int i = 0; i < 36; ++i) {
    zticd::glSecondaryColor3ub(static_cast<GLubyte>(i), static_cast<GLubyte>(255 - i), 128);
    zticd::glFogCoordf(i / 4.0f);
    zticd::glVertex3f(i / 36.0f, (i % 6) / 6.0f, 0.5f);
  }
  zticd::glEnd();
}

// The seven words of vertex i as the batch lays them out: the secondary
// colour's three floats, the fog coordinate, the position.
std::vector<float> expectedVertex(int i) {
  return {static_cast<float>(i) * (1.0f / 255.0f), static_cast<float>(255 - i) * (1.0f / 255.0f),
          128.0f * (1.0f / 255.0f), i / 4.0f, i / 36.0f, (i % 6) / 6.0f, 0.5f};
}

class VcSecondaryAttributesE2eTest : public HwDrawTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    zticd::glEnable(GL_COLOR_SUM);
    zticd::glEnable(GL_FOG);
    zticd::glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
  }
  // Submits the frame and runs the chip.
  void submit() {
    zticd::glFlush();
    EXPECT_GT(probeRunChip(), 0u);
  }
  std::vector<ProbeDraw> endFrame() {
    submit();
    return swap();
  }
  // The submitted frame's draws; then the buffer swap.
  std::vector<ProbeDraw> swap() {
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
    std::vector<ProbeDraw> draws = probeDraws();
    probeClearChipLogs();
    gc_->procs.notify(gc_, zticd::kGcChangeSwap, 1);
    gcApplyPendingChanges(gc_);
    return draws;
  }
  // The seven words of vertex v of the last draw's stream 0 as the chip
  // fetches them: from the stream's base plus offset, at its stride.
  std::vector<float> fetched(uint32_t v) {
    EXPECT_EQ(probeChipRegister(23, 80) & 0xFFF, 28u) << "a stride of seven words";
    const uint64_t at = uint64_t{probeChipRegister(23, 48)} + probeChipRegister(23, 64) +
                        uint64_t{v} * (probeChipRegister(23, 80) & 0xFFF);
    std::vector<float> out(7);
    EXPECT_TRUE(probeChipRead(at, out.data(), 28));
    return out;
  }
};

TEST_F(VcSecondaryAttributesE2eTest, WithoutTheCacheTheChipFetchesEveryVertexsWords) {
  gc_->procs.notify(gc_, kGcChangeSwap, 0);
  gcApplyPendingChanges(gc_);
  ASSERT_EQ(gc_->batch.vertexCacheOn, 0u);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    frame();
    EXPECT_EQ(gc_->batch.layoutMask, (uint64_t{1} << 32) | (uint64_t{1} << 33) | 2u);
    const std::vector<ProbeDraw> draws = endFrame();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].word, 0x8900000Cu);
    EXPECT_EQ(draws[1].count, 36u);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(fetched(static_cast<uint32_t>(i)), expectedVertex(i)) << i;
  }
  EXPECT_EQ(gc_->errorLatch, 0u);
}

TEST_F(VcSecondaryAttributesE2eTest, AReplayedFrameIsDrawnFromTheKeptBufferWithTheSameWords) {
  ASSERT_EQ(gc_->batch.vertexCacheOn, 1u);
  frame();
  submit();
  for (int i = 0; i < 36; ++i) EXPECT_EQ(fetched(static_cast<uint32_t>(i)), expectedVertex(i)) << i;
  const std::vector<ProbeDraw> first = swap();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].word, 0x8900000Cu);
  EXPECT_EQ(first[1].count, 36u);
  frame();
  const std::vector<ProbeDraw> second = endFrame();
  ASSERT_EQ(second.size(), 2u);
  const zticd::VcCacheEntry& e = gc_->batch.firstCacheBlock->entries[0];
  ASSERT_EQ(e.state, 4u);
  ASSERT_NE(e.vertexBuffer, nullptr);
  ASSERT_NE(*e.vertexBuffer, nullptr);
  // glBegin, per vertex the secondary colour (1056), the fog coordinate
  // (1057) and the position (1025), glEnd and the end record.
  ASSERT_EQ(e.recordBytes / sizeof(zticd::VcStreamRecord), 1u + 36 * 3 + 2);
  EXPECT_EQ(e.records[1].opcode, 1056u);
  EXPECT_EQ(e.records[2].opcode, 1057u);
  EXPECT_EQ(e.records[2].offset, 3u);
  EXPECT_EQ(e.records[3].opcode, 1025u);

  frame();
  EXPECT_EQ(gc_->batch.comparing, 1) << "every call matched";
  const std::vector<ProbeDraw> third = endFrame();
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[1].word, first[1].word);
  EXPECT_EQ(third[1].count, 36u);
  EXPECT_EQ(reg(third[1], 23, 48), static_cast<uint32_t>(addressOf(*e.vertexBuffer)));
  std::vector<float> kept(36 * 7);
  ASSERT_TRUE(probeChipRead(addressOf(*e.vertexBuffer), kept.data(), 36 * 28));
  for (int i = 0; i < 36; ++i)
    EXPECT_EQ(std::vector<float>(kept.begin() + i * 7, kept.begin() + i * 7 + 7), expectedVertex(i)) << i;
  EXPECT_EQ(gc_->errorLatch, 0u);
}

}  // namespace
}  // namespace zticd_test
