// Full batches: 8190 vertices stay in the batch, the 8191st is stored and
// flushes it, and the open primitive's needed vertices are carried into the
// next batch.
#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// The vertices 0 .. n-1 of an open primitive; vertex i at (i, 2i, 3i).
void vertices(int from, int to) {
  for (int i = from; i < to; ++i) zticd::glVertex3f(static_cast<float>(i), 2.0f * i, 3.0f * i);
}

TEST_F(ImmediateTest, ABatchOf8190IsKeptAndThe8191stFlushes) {
  current();
  zticd::glBegin(GL_POINTS);
  vertices(0, 8190);
  EXPECT_EQ(draws(), 0u);
  EXPECT_EQ(vertexCount(), 8190u);
  vertices(8190, 8191);
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(lastDraw().vertexCount, 8191u);
  EXPECT_EQ(word(lastDraw(), 8190, 0), 8190.0f);
  EXPECT_EQ(word(lastDraw(), 8190, 2), 24570.0f);
  EXPECT_EQ(vertexCount(), 0u);
  EXPECT_EQ(batch().DeferredMode, kDeferredInBegin) << "the primitive stays open";
  EXPECT_EQ(gc_->activeDispatchOffset, gcDispatchOffset(kDispatchB));
  vertices(8191, 8193);
  zticd::glEnd();
  zticd::glFlush();
  ASSERT_EQ(draws(), 2u);
  EXPECT_EQ(lastDraw().vertexCount, 2u);
  EXPECT_EQ(word(lastDraw(), 0, 0), 8191.0f);
}

// Per mode, what the flush at the 8191st vertex draws and carries.
TEST_F(ImmediateTest, TheFlushOfAFullBatchCarriesWhatTheOpenPrimitiveNeeds) {
  current();
  const struct {
    GLenum mode;
    uint32_t drawn;
    std::vector<float> carried;  // x of the carried vertices, in order
  } rows[] = {
      {GL_POINTS, 8191, {}},
      {GL_LINES, 8190, {8190}},
      {GL_LINE_STRIP, 8191, {8190}},
      {GL_LINE_LOOP, 8191, {0, 8190}},
      {GL_TRIANGLES, 8190, {8190}},
      {GL_TRIANGLE_STRIP, 8190, {8188, 8189, 8190}},
      {GL_TRIANGLE_FAN, 8191, {0, 8190}},
      {GL_QUADS, 8188, {8188, 8189, 8190}},
      {GL_QUAD_STRIP, 8190, {8188, 8189, 8190}},
      {GL_POLYGON, 8191, {0, 8190}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode);
    const uint32_t before = draws();
    zticd::glBegin(r.mode);
    vertices(0, 8191);
    ASSERT_EQ(draws(), before + 1);
    EXPECT_EQ(lastDraw().vertexCount, r.drawn);
    EXPECT_EQ(batch().heldBack, 0u) << "held back by the flushed batch, not by the new one";
    ASSERT_EQ(vertexCount(), r.carried.size());
    EXPECT_EQ(batch().carriedCount, r.carried.size());
    EXPECT_EQ(batch().carriedMode, r.mode);
    for (size_t i = 0; i < r.carried.size(); ++i) {
      EXPECT_EQ(stored(static_cast<uint32_t>(i), 0), r.carried[i]) << i;
      EXPECT_EQ(stored(static_cast<uint32_t>(i), 1), 2 * r.carried[i]) << i;
    }
    EXPECT_EQ(batch().vertexWrite, batch().vertexBuffer + r.carried.size() * batch().stride);
    zticd::glEnd();
    zticd::glFlush();
    EXPECT_EQ(batch().heldBack, 0u) << "a plain flush holds nothing back";
    EXPECT_EQ(batch().carriedCount, 0u);
    EXPECT_EQ(batch().carriedMode, 0u);
  }
}

TEST_F(ImmediateTest, ASplitStripKeepsItsWindingAndASplitFanItsCentre) {
  current();
  zticd::glBegin(GL_TRIANGLE_STRIP);
  vertices(0, 8193);
  zticd::glEnd();
  zticd::glFlush();
  ASSERT_EQ(draws(), 2u);
  const VcDrawRecord& first = draw(0);
  EXPECT_EQ(first.indexCount, 3u * 8188);
  // The first batch's last triangle and the second batch's triangles.
  EXPECT_EQ(std::vector<uint16_t>(first.indices + first.indexCount - 3, first.indices + first.indexCount),
            (std::vector<uint16_t>{8188, 8187, 8189}));
  const VcDrawRecord& second = draw(1);
  EXPECT_EQ(second.vertexCount, 5u);
  EXPECT_EQ(word(second, 0, 0), 8188.0f);
  EXPECT_EQ(word(second, 4, 0), 8192.0f);
  EXPECT_EQ(indices(second), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 2, 3, 4}));

  zticd::glBegin(GL_TRIANGLE_FAN);
  vertices(0, 8192);
  zticd::glEnd();
  zticd::glFlush();
  const VcDrawRecord& fan = lastDraw();
  EXPECT_EQ(fan.vertexCount, 3u);
  EXPECT_EQ(word(fan, 0, 0), 0.0f);
  EXPECT_EQ(word(fan, 1, 0), 8190.0f);
  EXPECT_EQ(word(fan, 2, 0), 8191.0f);
  EXPECT_EQ(indices(fan), (std::vector<uint16_t>{0, 1, 2}));
}

// A loop split by a full batch is drawn as one closed loop: its pieces are
// open, and the last piece closes it back to the loop's first vertex.
TEST_F(ImmediateTest, ASplitLineLoopDrawsOneClosedLoop) {
  current();
  for (uint8_t setting : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "redundant-vertices setting " << int{setting});
    hwSettings.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK = setting;
    const uint32_t before = draws();
    zticd::glBegin(GL_LINE_LOOP);
    vertices(0, 8193);
    zticd::glEnd();
    zticd::glFlush();
    ASSERT_EQ(draws(), before + 2);
    const VcDrawRecord& first = draw(before);
    EXPECT_EQ(first.vertexCount, 8191u);
    if (first.indexed) {
      EXPECT_EQ(first.mode, static_cast<uint32_t>(GL_LINES));
      ASSERT_EQ(first.indexCount, 2u * 8190) << "no closing edge";
      EXPECT_EQ(first.indices[first.indexCount - 1], 8190);
      EXPECT_EQ(first.indices[first.indexCount - 2], 8189);
    } else {
      EXPECT_EQ(first.mode, static_cast<uint32_t>(GL_LINE_STRIP)) << "an open piece";
    }
    const VcDrawRecord& last = draw(before + 1);
    ASSERT_EQ(last.vertexCount, 4u);
    EXPECT_EQ(word(last, 0, 0), 0.0f);
    EXPECT_EQ(word(last, 1, 0), 8190.0f);
    EXPECT_EQ(word(last, 3, 0), 8192.0f);
    EXPECT_EQ(last.mode, static_cast<uint32_t>(GL_LINES));
    // 8190-8191, 8191-8192, and 8192 back to 0; no edge from 0 to 8190.
    EXPECT_EQ(indices(last), (std::vector<uint16_t>{1, 2, 2, 3, 3, 0}));
  }
}

TEST_F(ImmediateTest, CarriedQuadVerticesCompleteTheNextQuad) {
  current();
  zticd::glBegin(GL_QUADS);
  vertices(0, 8192);
  zticd::glEnd();
  zticd::glFlush();
  const VcDrawRecord& last = lastDraw();
  ASSERT_EQ(last.vertexCount, 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(word(last, i, 0), 8188.0f + i);
}

}  // namespace
}  // namespace zticd_test
