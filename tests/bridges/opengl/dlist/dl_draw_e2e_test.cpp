// Display lists on a GL context of the adapter the process opened over the
// built kernel driver: a list that draws a quad, called directly and from
// another list, reaches the chip as the same draw the quad makes when it is
// drawn outside a list, with its vertices where the chip fetches them.
// (The chip model does not rasterise yet: the draws are read from its draw
// log and the vertices from the memory it fetches.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd_test {
namespace {

class DlDrawE2eTest : public HwDrawTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    // The batches are built by the immediate variants, as with the cache off.
    gc_->procs.notify(gc_, kGcChangeSwap, 0);
    gcApplyPendingChanges(gc_);
    ASSERT_EQ(gc_->batch.vertexCacheOn, 0u);
  }
  void flushAndRun() {
    zticd::glFlush();
    EXPECT_GT(probeRunChip(), 0u);
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
  }
  // Vertex v of the last draw's stream 0, as the chip fetches it.
  std::vector<float> fetched(uint32_t v) {
    HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
    const uint64_t base = addressOf(pair->vertexBuffer);
    const uint64_t at = base + probeChipRegister(23, 64) + uint64_t{v} * (probeChipRegister(23, 80) & 0xFFF) +
                        hw_->elementOffsets[0];
    std::vector<float> out(3);
    EXPECT_TRUE(probeChipRead(at, out.data(), 12));
    return out;
  }
  static void quad() {
    zticd::glBegin(GL_QUADS);
    for (const float* v : kQuad) zticd::glVertex3f(v[0], v[1], v[2]);
    zticd::glEnd();
  }
  static constexpr float kQuad[4][3] = {
      {-0.5f, -0.5f, 0.25f}, {0.5f, -0.5f, 0.25f}, {0.5f, 0.5f, 0.25f}, {-0.5f, 0.5f, 0.25f}};
};

TEST_F(DlDrawE2eTest, AQuadListDrawsAsTheQuadDoesWhenCalledAndFromAnotherList) {
  // The quad outside a list, for the draw it makes.
  quad();
  flushAndRun();
  const std::vector<ProbeDraw> direct = probeDraws();
  ASSERT_EQ(direct.size(), 1u);
  probeClearChipLogs();

  zticd::glNewList(1, GL_COMPILE);
  quad();
  zticd::glEndList();
  zticd::glNewList(2, GL_COMPILE);
  zticd::glCallList(1);
  zticd::glEndList();
  EXPECT_EQ(gc_->errorLatch, 0u);
  zticd::glFlush();
  probeRunChip();
  EXPECT_TRUE(probeDraws().empty()) << "compiling draws nothing";

  for (GLuint list : {1u, 2u}) {
    SCOPED_TRACE(list);
    probeClearChipLogs();
    zticd::glCallList(list);
    flushAndRun();
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].word, direct[0].word);
    EXPECT_EQ(draws[0].start, direct[0].start);
    EXPECT_EQ(draws[0].count, direct[0].count);
    EXPECT_EQ(draws[0].indices, direct[0].indices);
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(fetched(v), std::vector<float>(kQuad[v], kQuad[v] + 3)) << v;
  }
  EXPECT_EQ(gc_->errorLatch, 0u);
}

}  // namespace
}  // namespace zticd_test
