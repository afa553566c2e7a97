// glWindowPos*: argument conversion, the stored form of window y, the depth
// mapping, and the colours, texture coordinates and distance taken from the
// current values; always valid.
#include <functional>

#include "raster_position_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

using WindowPosTest = RasterTest;

// Sets the raster position with the glWindowPos calls and reads it back both through glGet and
// from the context's rasterPos fields. The two views differ on a window, where y is stored from
// the top but reported from the bottom, so tests that compare stored y bind a framebuffer object
// or set a drawable height. Other tests plant current values in the context and check which of
// them the call copies. The rest cover selection mode, refusal inside glBegin/glEnd and the batch
// that must be drawn before the position changes.
TEST_F(WindowPosTest, EveryWindowPosFormConvertsItsArgumentsAndSetsZFromTheDepthRange) {
  bindFramebufferObject();
  window(100, 50);
  // Static, so that the captureless lambdas below can use the arrays. The third components 2 and
  // -1 lie outside 0 to 1 and must be clamped.
  static const GLdouble d2[] = {-3.5, 1e10}, d3[] = {5, 6, 2};
  static const GLfloat f2[] = {-7, 8}, f3[] = {9, 10, -1};
  static const GLint i2[] = {16777217, -5}, i3[] = {13, 14, 0};
  static const GLshort s2[] = {3, 4}, s3[] = {17, 18, -1};
  // A two-component form acts as z = 0 and so lands on the near end of the depth range, which is 0
  // here.
  const struct {
    const char* form;
    void (*call)();
    float x, y, z;
  } rows[] = {
      {"2d(0.1, 2.5)", [] { zticd::glWindowPos2d(0.1, 2.5); }, 0.1f, 2.5f, 0},
      {"2dv", [] { zticd::glWindowPos2dv(d2); }, -3.5f, 1e10f, 0},
      {"2f", [] { zticd::glWindowPos2f(1.5f, 2.25f); }, 1.5f, 2.25f, 0},
      {"2fv", [] { zticd::glWindowPos2fv(f2); }, -7, 8, 0},
      {"2i", [] { zticd::glWindowPos2i(10, 20); }, 10, 20, 0},
      {"2iv: the nearest float", [] { zticd::glWindowPos2iv(i2); }, 16777216.0f, -5, 0},
      {"2s", [] { zticd::glWindowPos2s(-32768, 32767); }, -32768, 32767, 0},
      {"2sv", [] { zticd::glWindowPos2sv(s2); }, 3, 4, 0},
      {"3d", [] { zticd::glWindowPos3d(1, 2, 0.25); }, 1, 2, 0.25f},
      {"3dv: z above 1", [] { zticd::glWindowPos3dv(d3); }, 5, 6, 1},
      {"3f", [] { zticd::glWindowPos3f(7, 8, 0.5f); }, 7, 8, 0.5f},
      {"3fv: z below 0", [] { zticd::glWindowPos3fv(f3); }, 9, 10, 0},
      {"3i", [] { zticd::glWindowPos3i(11, 12, 1); }, 11, 12, 1},
      {"3iv", [] { zticd::glWindowPos3iv(i3); }, 13, 14, 0},
      {"3s", [] { zticd::glWindowPos3s(15, 16, 1); }, 15, 16, 1},
      {"3sv", [] { zticd::glWindowPos3sv(s3); }, 17, 18, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.form);
    // Cleared before each call, so a 1 afterwards was set by this call and not left by the row
    // before.
    gc->rasterPos.valid = 0;
    r.call();
    EXPECT_VEC4(get4(GL_CURRENT_RASTER_POSITION), r.x, r.y, r.z, 1.0f);
    EXPECT_EQ(gc->rasterPos.windowPosition[1], r.y) << "an application framebuffer is not flipped";
    EXPECT_EQ(valid(), GL_TRUE);
    EXPECT_EQ(gc->rasterPos.valid, 1);
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(WindowPosTest, WindowPosMapsZIntoTheDepthRangeAndFlipsYOnTheWindow) {
  // The height that y is flipped against: 100 - 20 = 80 is what gets stored.
  draw_.lastHeight = 100;
  window(100, 100, 0.25, 0.75);
  // Window z is near + z * (far - near) after clamping z to 0 to 1. For 0.25 that is 0.25 + 0.25 *
  // 0.5 = 0.375, and 2 is clamped to 1 and gives 0.75.
  const struct {
    const char* what;
    std::function<void()> call;
    float z;
  } rows[] = {
      {"z = -1", [] { zticd::glWindowPos3f(10, 20, -1); }, 0.25f},
      {"z = 2", [] { zticd::glWindowPos3f(10, 20, 2); }, 0.75f},
      {"z = 0.5", [] { zticd::glWindowPos3f(10, 20, 0.5f); }, 0.5f},
      {"z = 0.25", [] { zticd::glWindowPos3d(10, 20, 0.25); }, 0.375f},
      {"two components", [] { zticd::glWindowPos2i(10, 20); }, 0.25f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    r.call();
    EXPECT_EQ(gc->rasterPos.windowPosition[1], 80.0f) << "stored from the top of a 100-pixel drawable";
    // The query turns the stored 80 back into the caller's 20.
    EXPECT_VEC4(get4(GL_CURRENT_RASTER_POSITION), 10.0f, 20.0f, r.z, 1.0f);
  }
  // With a framebuffer object bound y is stored unflipped, while the depth range still applies: z
  // = 0 gives 0.25.
  bindFramebufferObject();
  zticd::glWindowPos2i(10, 20);
  EXPECT_EQ(gc->rasterPos.windowPosition[1], 20.0f);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_POSITION), 10.0f, 20.0f, 0.25f, 1.0f);
}

TEST_F(WindowPosTest, WindowPosIsValidAfterAnInvalidPositionAndReportsClipW1) {
  bindFramebufferObject();
  window(100, 50);
  // Leaves a clip w of 4 behind, so the w of 1 seen later must come from glWindowPos.
  zticd::glRasterPos4f(0, 0, 0, 4);
  ASSERT_EQ(get4(GL_CURRENT_RASTER_POSITION)[3], 4.0f);
  // x = 5 lies outside the clip volume, which makes the position invalid.
  zticd::glRasterPos3f(5, 0, 0);
  ASSERT_EQ(valid(), GL_FALSE);
  // Far outside the 100 by 50 window, yet valid: a window position is not clipped.
  zticd::glWindowPos2f(1e6f, -1e6f);
  EXPECT_EQ(valid(), GL_TRUE);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_POSITION), 1e6f, -1e6f, 0.0f, 1.0f);
  // The clip coordinates map onto the new window z with w 1.
  zticd::glWindowPos3f(0, 0, 0.75f);
  // Depth 0.75 mapped from 0 to 1 onto -1 to 1: 2 * 0.75 - 1 = 0.5.
  EXPECT_EQ(gc->rasterPos.clipPosition[2], 0.5f);
  EXPECT_EQ(gc->rasterPos.clipPosition[3], 1.0f);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(WindowPosTest, WindowPosTakesTheCurrentColoursTextureCoordinatesAndFogCoordinate) {
  window(100, 50);
  zticd::glColor4f(0.25f, 0.5f, 0.75f, 0.125f);
  const float secondary[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  // Written straight into the context, with values that differ from the primary colour so that a
  // mix-up would show.
  std::memcpy(gc->currentSecondaryColor, secondary, sizeof secondary);
  for (int u = 0; u < 8; ++u)
    zticd::glMultiTexCoord4f(GL_TEXTURE0 + u, static_cast<float>(u), u + 0.5f, -static_cast<float>(u), 2.0f);
  // The texture matrix does not apply to a window position.
  zticd::glActiveTexture(GL_TEXTURE1);
  zticd::glMatrixMode(GL_TEXTURE);
  // Applied to unit 1, this would turn (1, 1.5, -1, 2) into (3, 5.5, -1, 2), because q = 2 scales
  // the translation. The loop below expects the untouched values.
  zticd::glTranslatef(1.0f, 2.0f, 0.0f);
  // A marker value: glWindowPos must leave the point size alone, as checked further down.
  gc->rasterPos.pointSize = 42.0f;
  gc->currentFogCoord = 3.5f;

  zticd::glWindowPos2i(5, 6);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_COLOR), 0.25f, 0.5f, 0.75f, 0.125f);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_SECONDARY_COLOR), 0.5f, 0.25f, 0.125f, 1.0f);
  // The current fog coordinate is already 3.5, so 0 shows that it is ignored until it is chosen as
  // the source.
  EXPECT_EQ(get1(GL_CURRENT_RASTER_DISTANCE), 0.0f) << "the fog source is the fragment depth";
  for (int u = 0; u < 8; ++u) {
    SCOPED_TRACE(u);
    zticd::glActiveTexture(GL_TEXTURE0 + u);
    EXPECT_VEC4(get4(GL_CURRENT_RASTER_TEXTURE_COORDS), static_cast<float>(u), u + 0.5f, -static_cast<float>(u),
                2.0f);
  }
  EXPECT_EQ(gc->rasterPos.pointSize, 42.0f);

  // The distance is taken when the position is set, so glWindowPos has to be called again after
  // the switch.
  zticd::glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
  zticd::glWindowPos2i(5, 6);
  EXPECT_EQ(get1(GL_CURRENT_RASTER_DISTANCE), 3.5f);
  double distance = 0;
  zticd::glGetDoublev(GL_CURRENT_RASTER_DISTANCE, &distance);
  EXPECT_EQ(distance, 3.5);

  // A latched colour becomes the current colour first.
  const float latched[4] = {0.125f, 0.25f, 0.375f, 0.5f};
  std::memcpy(gc->batch.pendingColor, latched, sizeof latched);
  // The flag marks pendingColor as newer than the current colour; the call must resolve it before
  // copying, or the raster colour would still be the earlier one.
  gc->batch.pendingStateFlags = kGcPendingCurrentColor;
  zticd::glWindowPos2i(5, 6);
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_COLOR), 0.125f, 0.25f, 0.375f, 0.5f);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(WindowPosTest, OnAColourIndexDrawableWindowPosTakesTheCurrentIndex) {
  window(100, 50);
  gc->visual.rgbaMode = 0;
  gc->currentIndex = 5.0f;
  // A green current colour, so that the white raster colour checked at the end proves it was not
  // copied.
  zticd::glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
  zticd::glWindowPos2i(1, 2);
  EXPECT_EQ(get1(GL_CURRENT_RASTER_INDEX), 5.0f);
  GLint index = -1;
  zticd::glGetIntegerv(GL_CURRENT_RASTER_INDEX, &index);
  EXPECT_EQ(index, 5);
  // The raster colour stays as it was.
  EXPECT_VEC4(get4(GL_CURRENT_RASTER_COLOR), 1.0f, 1.0f, 1.0f, 1.0f);
  // Put back so that whatever runs after this test finds an RGBA visual again.
  gc->visual.rgbaMode = 1;
}

TEST_F(WindowPosTest, InSelectionModeWindowPosWidensTheHitDepth) {
  window(100, 50);
  static GLuint select[16];
  // The buffer must be set before entering GL_SELECT, which GL otherwise refuses. It is static
  // because GL keeps writing to it after this call returns.
  zticd::glSelectBuffer(16, select);
  zticd::glRenderMode(GL_SELECT);
  zticd::glWindowPos3f(1, 2, 0.25f);
  // The second position adds no separate hit; it stretches the depth range of the first to 0.25 to
  // 0.75.
  zticd::glWindowPos3f(1, 2, 0.75f);
  EXPECT_EQ(gc->selection.hit, 1);
  EXPECT_EQ(gc->selection.minDepth, 0.25f);
  EXPECT_EQ(gc->selection.maxDepth, 0.75f);
  // Leaving selection mode returns the number of hit records: one for both positions.
  EXPECT_EQ(zticd::glRenderMode(GL_RENDER), 1);
  zticd::glWindowPos3f(1, 2, 0.5f);
  EXPECT_EQ(gc->selection.hit, 0) << "no hit outside selection mode";
}

TEST_F(WindowPosTest, InsideBeginEndWindowPosIsRefusedAndAPendingBatchIsDrawnFirstOutside) {
  bindFramebufferObject();
  window(100, 50);
  // A known position, read back after the refused calls to show that they changed nothing.
  zticd::glWindowPos2i(7, 8);
  const GLfloat fv[3] = {1, 2, 0};
  // The second round starts with an error already latched. GL keeps the first error, so
  // GL_INVALID_ENUM must survive the refused call; once it is taken, the next refusal reports
  // GL_INVALID_OPERATION.
  for (uint32_t pending : {0u, static_cast<uint32_t>(GL_INVALID_ENUM)}) {
    zticd::glBegin(GL_POINTS);
    gc->errorLatch = pending;
    zticd::glWindowPos3fv(fv);
    EXPECT_EQ(takeError(), pending ? pending : static_cast<uint32_t>(GL_INVALID_OPERATION));
    zticd::glWindowPos2s(3, 4);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
    zticd::glEnd();
    EXPECT_VEC4(get4(GL_CURRENT_RASTER_POSITION), 7.0f, 8.0f, 0.0f, 1.0f);
  }

  // Set by hand to pose as a pending display list batch; the call counter shows that it is flushed
  // exactly once.
  gc->batch.DeferredMode = kDeferredListBatch;
  const int32_t flushes = gcNeighbourCalls.flushPendingListBatch;
  zticd::glWindowPos2i(1, 1);
  EXPECT_EQ(gcNeighbourCalls.flushPendingListBatch - flushes, 1);
  primitive(GL_TRIANGLES, 3);
  ASSERT_EQ(gc->batch.DeferredMode, kDeferredImmediateOpen);
  // The batch is handed to the draw path (which skips the draw itself: the
  // bound framebuffer object is incomplete).
  const uint32_t before = gc->batch.drawCount;
  zticd::glWindowPos2i(1, 1);
  EXPECT_EQ(gc->batch.drawCount - before, 1u);
  // The batch is closed as well as drawn, so later vertices cannot join it.
  EXPECT_EQ(gc->batch.DeferredMode, kDeferredNone);
}

}  // namespace
}  // namespace zticd_test
