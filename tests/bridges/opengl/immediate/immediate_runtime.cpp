// glBegin/glVertex/glEnd through the OpenGL runtime's exported functions,
// with the driver loaded as an application loads it: the copy in force, the
// entry check, trimming and the flush of a full batch, seen in the driver's
// records and in the draws its batch handed to the back end: the context's
// draw count and the description of its last draw.
#include "gl_state_support.h"

namespace {

class ImmediateRuntimeTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    drawsBefore_ = gc_->batch.drawCount;
  }
  // Draws since the test started, and the last one as it was described.
  uint32_t draws() const { return gc_->batch.drawCount - drawsBefore_; }
  const zticd::DrawDescription& lastDraw() const { return gc_->drawDescription; }
  uint32_t vertexCount() const { return gc_->batch.streams[zticd::kVcAttrPosition].count; }
  uint32_t drawsBefore_ = 0;
};

TEST_F(ImmediateRuntimeTest, BeginAndEndSwitchTheCopyInForce) {
  const uint32_t outside = zticd::gcDispatchOffset(zticd::kDispatchA);
  EXPECT_EQ(gc_->activeDispatchOffset, outside);
  glBegin(GL_TRIANGLES);
  EXPECT_EQ(gc_->activeDispatchOffset, gc_->inBeginDispatchOffset);
  EXPECT_NE(gc_->activeDispatchOffset, outside);
  EXPECT_EQ(gc_->batch.DeferredMode, zticd::kDeferredInBegin);
  glVertex3f(1, 2, 3);
  glVertex3f(4, 5, 6);
  glVertex3f(7, 8, 9);
  EXPECT_EQ(vertexCount(), 3u);
  glEnd();
  EXPECT_EQ(gc_->activeDispatchOffset, outside);
  EXPECT_EQ(gc_->batch.DeferredMode, zticd::kDeferredImmediateOpen);
  // Outside the pair a position does nothing.
  glVertex3f(10, 11, 12);
  EXPECT_EQ(vertexCount(), 3u);
  EXPECT_EQ(takeError(), 0u);
  glFlush();
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(lastDraw().vertexCount, 3u);
  EXPECT_EQ(gc_->currentDrawMode, static_cast<uint32_t>(GL_TRIANGLES));
  EXPECT_EQ(gc_->batch.DeferredMode, zticd::kDeferredNone);
}

TEST_F(ImmediateRuntimeTest, TheEntryCheckRefusesStateCallsInsideBeginEnd) {
  const struct {
    const char* what;
    bool inside;
    void (*call)();
    GLenum error;
  } rows[] = {
      {"glLineWidth inside", true, [] { glLineWidth(2.0f); }, GL_INVALID_OPERATION},
      {"glShadeModel inside", true, [] { glShadeModel(GL_FLAT); }, GL_INVALID_OPERATION},
      {"glBegin inside", true, [] { glBegin(GL_LINES); }, GL_INVALID_OPERATION},
      {"glEnd outside", false, [] { glEnd(); }, GL_INVALID_OPERATION},
      {"glBegin with mode 14", false, [] { glBegin(14); }, GL_INVALID_ENUM},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.inside) glBegin(GL_POINTS);
    r.call();
    if (r.inside) {
      EXPECT_EQ(gc_->batch.DeferredMode, zticd::kDeferredInBegin);
      glEnd();
    }
    EXPECT_EQ(takeError(), static_cast<uint32_t>(r.error));
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(ImmediateRuntimeTest, IncompletePrimitivesAreTrimmedAndFullBatchesFlush) {
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 7; ++i) glVertex2i(i, i);
  glEnd();
  glFlush();
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(lastDraw().vertexCount, 6u) << "the seventh vertex is dropped";
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 8191; ++i) glVertex3f(static_cast<float>(i), 0, 0);
  ASSERT_EQ(draws(), 2u) << "the 8191st vertex flushes";
  EXPECT_EQ(lastDraw().vertexCount, 8190u);
  EXPECT_EQ(vertexCount(), 3u) << "a strip carries its last three vertices";
  glEnd();
  glFlush();
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
