// Edge flags on a GL context of the adapter the process opened over the
// built kernel driver: with both polygon modes GL_LINE, a glBegin/glEnd
// triangle pair whose vertices carry flags reaches the chip as an edge-flag
// index list in which every vertex whose flag is false has its top bit set,
// so the chip leaves out the edge that starts there; the same with the
// vertex cache on and off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_driver.h"

namespace zticd_test {
namespace {

class VcEdgeFlagE2eTest : public HwDrawTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    HwDrawTest::SetUp();
  }
  std::vector<ProbeDraw> flushAndRun() {
    zticd::glFlush();
    EXPECT_GT(probeRunChip(), 0u);
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
    std::vector<ProbeDraw> draws = probeDraws();
    probeClearChipLogs();
    return draws;
  }
};

TEST_F(VcEdgeFlagE2eTest, FlaggedEdgesAreMarkedInTheEdgeListWithTheCacheOnAndOff) {
  struct Case {
    const char* name;
    bool cache;
  };
  for (const Case& c : {Case{"cache on", true}, Case{"cache off", false}}) {
    SCOPED_TRACE(c.name);
    if (!c.cache) {
      // As when a second thread starts drawing: the cache goes off.
      gc_->procs.notify(gc_, zticd::kGcChangeSwap, 0);
      gcApplyPendingChanges(gc_);
    }
    ASSERT_EQ(gc_->batch.vertexCacheOn, c.cache ? 1u : 0u);
    zticd::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    zticd::glBegin(GL_TRIANGLES);
    const GLboolean kFlags[6] = {GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE};
    for (int v = 0; v < 6; ++v) {
      zticd::glEdgeFlag(kFlags[v]);
      zticd::glVertex3f(0.25f * v, v % 2 ? 0.5f : 0.0f, 0.5f);
    }
    zticd::glEnd();
    const std::vector<ProbeDraw> draws = flushAndRun();
    ASSERT_EQ(draws.size(), 1u);
    // Triangles (4) as an inline list of six 16-bit entries with the
    // edge-list bit 21; vertices 1, 3 and 4 have their top bit set.
    EXPECT_EQ(draws[0].word, 0x892000C4u);
    EXPECT_EQ(draws[0].count, 6u);
    EXPECT_EQ(draws[0].indices, (std::vector<uint32_t>{0x0000, 0x8001, 0x0002, 0x8003, 0x8004, 0x0005}));
    EXPECT_EQ(gc_->errorLatch, 0u);
    zticd::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
}

TEST_F(VcEdgeFlagE2eTest, ABatchFoundRecordedKeepsItsEdgeFlags) {
  ASSERT_EQ(gc_->batch.vertexCacheOn, 1u);
  zticd::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // A frame: points, which keep no flags, then 36 triangle vertices with
  // every third flag false. Frame 2 records the triangles; frame 3 finds
  // them recorded (a batch with flags is never replayed) and draws them
  // with the buffers kept for them.
  auto frame = [&] {
    zticd::glBegin(GL_POINTS);
    zticd::glVertex3f(0.0f, 0.0f, 0.5f);
    zticd::glEnd();
    zticd::glBegin(GL_TRIANGLES);
    for (int v = 0; v < 36; ++v) {
      zticd::glEdgeFlag(v % 3 == 2 ? GL_FALSE : GL_TRUE);
      zticd::glVertex3f(v / 36.0f, (v % 6) / 6.0f, 0.5f);
    }
    zticd::glEnd();
    std::vector<ProbeDraw> draws = flushAndRun();
    gc_->procs.notify(gc_, zticd::kGcChangeSwap, 1);
    gcApplyPendingChanges(gc_);
    return draws;
  };
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    const std::vector<ProbeDraw> draws = frame();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].word, 0x89200484u) << "36 inline 16-bit entries with the edge-list bit";
    ASSERT_EQ(draws[1].indices.size(), 36u);
    for (uint32_t v = 0; v < 36; ++v) EXPECT_EQ(draws[1].indices[v], v % 3 == 2 ? 0x8000u | v : v) << v;
  }
  EXPECT_EQ(gc_->batch.firstCacheBlock->entries[0].state, 4u);
  EXPECT_NE(gc_->batch.statusFlags & 0x8u, 0u) << "the third frame found the batch recorded";
  zticd::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

}  // namespace
}  // namespace zticd_test
