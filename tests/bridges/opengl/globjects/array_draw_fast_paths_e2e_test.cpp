// The copying array draws on a GL context of the adapter the process opened
// over the built kernel driver: float client arrays drawn with glDrawArrays
// and glDrawElements join the immediate batch and reach the chip as one draw
// whose fetched vertices are the arrays' values; a frame drawn three times
// is replayed from the kept buffer, and changed client data is fetched anew.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/array_draw_fast_paths.h"
#include "hw/device/hw_driver.h"
#include "immediate/vertex_batch.h"

namespace zticd_test {
namespace {

class ArrayDrawFastPathsE2eTest : public HwDrawTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(gc_->batch.vertexCacheAllowed, 1u);
    // 40 positions (i / 40, (i % 6) / 6, 0.5) and normals (0, 0, 1 - i / 40).
    for (int i = 0; i < 40; ++i) {
      positions_[i][0] = i / 40.0f, positions_[i][1] = (i % 6) / 6.0f, positions_[i][2] = 0.5f;
      normals_[i][0] = 0.0f, normals_[i][1] = 0.0f, normals_[i][2] = 1.0f - i / 40.0f;
    }
  }
  std::vector<ProbeDraw> endFrame() {
    zticd::glFlush();
    EXPECT_GT(probeRunChip(), 0u);
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
    std::vector<ProbeDraw> draws = probeDraws();
    probeClearChipLogs();
    gc_->procs.notify(gc_, zticd::kGcChangeSwap, 1);
    gcApplyPendingChanges(gc_);
    return draws;
  }
  HwBuffer* ring() { return hwOpenAdapters[0]->info->streamBuffers[0]->vertexBuffer; }
  // `floats` floats of attribute `attribute` of vertex v of the last draw,
  // as the chip fetches them from stream 0.
  std::vector<float> fetched(uint32_t v, int attribute, uint32_t floats) {
    const uint64_t at = addressOf(ring()) + probeChipRegister(23, 64) + uint64_t{v} * (probeChipRegister(23, 80) & 0xFFF) +
                        hw_->elementOffsets[attribute];
    std::vector<float> out(floats);
    EXPECT_TRUE(probeChipRead(at, out.data(), floats * 4));
    return out;
  }
  std::vector<float> position(int i) { return {positions_[i][0], positions_[i][1], positions_[i][2]}; }

  float positions_[40][3] = {};
  float normals_[40][3] = {};
};

TEST_F(ArrayDrawFastPathsE2eTest, ArrayDrawsOfEachLayoutReachTheChipAsOneDrawWithTheArraysValues) {
  zticd::glVertexPointer(3, GL_FLOAT, 0, positions_);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  // Positions only: two draws and the indexed one share one batch.
  static const uint16_t indices[3] = {9, 9, 2};
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  zticd::glDrawArrays(GL_TRIANGLES, 6, 3);
  zticd::glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
  EXPECT_EQ(gc_->clientArrays.chosen.drawElements, zticd::gcDrawElementsVertex3);
  EXPECT_TRUE(probeDraws().empty());
  std::vector<ProbeDraw> draws = endFrame();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].word, 0x8900000Cu);  // sequential triangles
  EXPECT_EQ(draws[0].count, 9u);
  const int elements[9] = {0, 1, 2, 6, 7, 8, 9, 9, 2};
  for (uint32_t v = 0; v < 9; ++v) EXPECT_EQ(fetched(v, 0, 3), position(elements[v])) << v;
  EXPECT_EQ(probeChipRegister(23, 80) & 0xFFF, 12u);  // three words per vertex

  // Normals and positions from their arrays, lighting on.
  zticd::glEnable(GL_LIGHTING);
  zticd::glEnable(GL_LIGHT0);
  zticd::glNormalPointer(GL_FLOAT, 0, normals_);
  zticd::glEnableClientState(GL_NORMAL_ARRAY);
  zticd::glDrawArrays(GL_TRIANGLES, 3, 3);
  EXPECT_EQ(gc_->clientArrays.chosen.drawArrays, zticd::gcDrawArraysVertex3Normal3);
  draws = endFrame();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].count, 3u);
  EXPECT_EQ(probeChipRegister(23, 80) & 0xFFF, 24u);  // six words per vertex
  for (uint32_t v = 0; v < 3; ++v) {
    EXPECT_EQ(fetched(v, 0, 3), position(3 + v)) << v;
    EXPECT_EQ(fetched(v, 2, 3), (std::vector<float>{0.0f, 0.0f, 1.0f - (3 + v) / 40.0f})) << v;
  }
}

TEST_F(ArrayDrawFastPathsE2eTest, AFrameOfArrayDrawsIsReplayedAndChangedClientDataIsFetchedAnew) {
  zticd::glVertexPointer(3, GL_FLOAT, 0, positions_);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  auto frame = [] {
    zticd::glClear(GL_COLOR_BUFFER_BIT);
    zticd::glDrawArrays(GL_TRIANGLES, 0, 36);
  };
  frame();
  const std::vector<ProbeDraw> first = endFrame();
  ASSERT_EQ(first.size(), 2u);  // the clear's draw, then the triangles
  EXPECT_EQ(first[1].count, 36u);
  frame();
  EXPECT_EQ(endFrame().size(), 2u);
  const zticd::VcCacheEntry& e = gc_->batch.firstCacheBlock->entries[0];
  ASSERT_EQ(e.state, 4u);
  ASSERT_EQ(gc_->batch.comparing, 1);

  // Frame 3 compares and draws the kept buffer: the same vertices.
  frame();
  const std::vector<ProbeDraw> third = endFrame();
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[1].word, first[1].word);
  EXPECT_EQ(third[1].count, 36u);
  EXPECT_EQ(gc_->drawDescription.buffers[0].vertexBuffer, e.vertexBuffer);
  EXPECT_NE(gc_->batch.statusFlags & 0x8u, 0u);

  // Frame 4: the same pointer, a changed position: the chip fetches it.
  positions_[7][0] = 0.875f;
  frame();
  const std::vector<ProbeDraw> fourth = endFrame();
  ASSERT_EQ(fourth.size(), 2u);
  EXPECT_EQ(fourth[1].count, 36u);
  EXPECT_EQ(fetched(7, 0, 3), (std::vector<float>{0.875f, 1.0f / 6.0f, 0.5f}));
  EXPECT_EQ(fetched(8, 0, 3), position(8));
}

}  // namespace
}  // namespace zticd_test
