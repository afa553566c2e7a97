// glRasterPos on the installed machine when the vertex stage has work to do
// (lighting, fog, texturing, user clip planes, selection): the chip
// processes the point and the raster state is read back through opengl32.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

#include "gl_state_support.h"
#include "scene_window.h"

namespace {

using Vec4 = std::array<float, 4>;

Vec4 get4(GLenum pname) {
  Vec4 v = {-99, -99, -99, -99};
  glGetFloatv(pname, v.data());
  return v;
}

GLboolean rasterValid() {
  GLboolean b = 7;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &b);
  return b;
}

#define EXPECT_NEAR4(actual, x, y, z, w)   \
  do {                                     \
    const Vec4 a_ = (actual);              \
    EXPECT_NEAR(a_[0], (x), 1e-5f) << "x"; \
    EXPECT_NEAR(a_[1], (y), 1e-5f) << "y"; \
    EXPECT_NEAR(a_[2], (z), 1e-5f) << "z"; \
    EXPECT_NEAR(a_[3], (w), 1e-5f) << "w"; \
  } while (0)

// A 64 x 64 viewport at the window's origin, identity matrices, depth range
// (0, 1): window = (32 x + 32, 32 y + 32, z / 2 + 1 / 2).
class RasterRoad : public SceneWindow {
 protected:
  void SetUp() override {
    SceneWindow::SetUp();
    if (HasFatalFailure()) return;
    glViewport(0, 0, 64, 64);
    glDepthRange(0.0, 1.0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

// Lit: scene ambient (0, 0, 0, 1) and a green LIGHT0 along +z give the
// default material's diffuse 0.8 in green, whatever glColor says; the
// position and clip coordinates are the processed point's, GL window y
// counted from the bottom of the top-down window; a bitmap then draws in
// that colour.
TEST_F(RasterRoad, ALitRasterPositionTakesTheLitColour) {
  const float ambient[4] = {0, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, green);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glColor3f(1, 0, 0);
  glRasterPos3f(0, 0, 0);
  EXPECT_EQ(rasterValid(), GL_TRUE);
  EXPECT_NEAR4(get4(GL_CURRENT_RASTER_COLOR), 0.0f, 0.8f, 0.0f, 1.0f);
  EXPECT_NEAR4(get4(GL_CURRENT_RASTER_POSITION), 32.0f, 32.0f, 0.5f, 1.0f);
  gc_->rasterPos.flags = 7;  // a flag an earlier pixel operation left
  glRasterPos4f(0.25f, -0.5f, 0.5f, 2.0f);
  EXPECT_NEAR4(get4(GL_CURRENT_RASTER_POSITION), 36.0f, 24.0f, 0.625f, 2.0f);
  const float* clip = gc_->rasterPos.clipPosition;
  EXPECT_NEAR4((Vec4{clip[0], clip[1], clip[2], clip[3]}), 0.25f, -0.5f, 0.5f, 2.0f);
  EXPECT_EQ(gc_->rasterPos.flags, 0u) << "cleared whenever the position is set";
  EXPECT_NEAR4(get4(GL_CURRENT_RASTER_COLOR), 0.0f, 0.8f, 0.0f, 1.0f);

  glRasterPos2f(-0.5f, 0.25f);  // window (16, 40)
  const unsigned char bits[1] = {0x80};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBitmap(1, 1, 0, 0, 0, 0, bits);
  glFinish();
  uint32_t pixel = 0xEEEEEEEEu;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(16, 40, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  EXPECT_EQ(pixel, 0xFF00CC00u) << "green 204, little-endian RGBA";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A processed point outside the clip volume or behind an enabled user
// clip plane makes the position invalid and keeps everything else; a
// visible one is valid again.
TEST_F(RasterRoad, AClippedProcessedPointMakesThePositionInvalid) {
  glEnable(GL_LIGHTING);
  const double plane[4] = {1, 1, 1, -1};  // keeps x + y + z >= 1
  glClipPlane(GL_CLIP_PLANE4, plane);
  const struct {
    const char* what;
    bool clipPlane;
    Vec4 point;
    GLboolean valid;
    Vec4 window;
  } rows[] = {
      {"inside", false, {0.5f, 0, 0, 1}, GL_TRUE, {48, 32, 0.5f, 1}},
      {"right of the volume", false, {1.5f, 0, 0, 1}, GL_FALSE, {}},
      {"beyond the far plane", false, {0, 0, 1.25f, 1}, GL_FALSE, {}},
      {"negative w", false, {0, 0, 0, -1}, GL_FALSE, {}},
      {"in front of the plane", true, {0.5f, 0.25f, 0.5f, 1}, GL_TRUE, {48, 40, 0.75f, 1}},
      {"behind the plane", true, {0.5f, 0.25f, 0.125f, 1}, GL_FALSE, {}},
      {"behind it through w", true, {0.5f, 0.5f, 0.5f, 2}, GL_FALSE, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    glDisable(GL_CLIP_PLANE4);
    glRasterPos3f(-0.5f, -0.5f, 0);
    ASSERT_EQ(rasterValid(), GL_TRUE);
    if (r.clipPlane) glEnable(GL_CLIP_PLANE4);
    glRasterPos4fv(r.point.data());
    EXPECT_EQ(rasterValid(), r.valid);
    if (r.valid) EXPECT_NEAR4(get4(GL_CURRENT_RASTER_POSITION), r.window[0], r.window[1], r.window[2], r.window[3]);
    else EXPECT_NEAR4(get4(GL_CURRENT_RASTER_POSITION), 16.0f, 16.0f, 0.5f, 1.0f);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Fog takes the magnitude of eye z, GL's allowed approximation of the eye
// distance, as the raster distance, and the fog coordinate when that is
// the fog source; a texture on unit 0
// takes the texture coordinates through the texture matrix; in GL_SELECT
// a visible position is a hit at its window z and a clipped one is none.
TEST_F(RasterRoad, DistanceTextureCoordinatesAndSelectionComeFromTheProcessedPoint) {
  glEnable(GL_FOG);
  const struct {
    Vec4 point;
    float distance;
  } fogRows[] = {
      {{0.5f, 0.5f, 0, 1}, 0.0f},
      {{0.6f, 0, 0.8f, 1}, 0.8f},
      {{0, 0.25f, -0.5f, 1}, 0.5f},
  };
  for (const auto& r : fogRows) {
    glRasterPos4fv(r.point.data());
    EXPECT_NEAR(get4(GL_CURRENT_RASTER_DISTANCE)[0], r.distance, 1e-6f) << r.point[2];
  }
  glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
  proc<PFNGLFOGCOORDFPROC>("glFogCoordf")(7.5f);
  glRasterPos3f(0.5f, 0.5f, 0);
  EXPECT_NEAR(get4(GL_CURRENT_RASTER_DISTANCE)[0], 7.5f, 1e-6f);
  glFogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
  glDisable(GL_FOG);

  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint32_t white = 0xFFFFFFFFu;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glEnable(GL_TEXTURE_2D);
  glMatrixMode(GL_TEXTURE);
  glTranslatef(1.0f, 2.0f, 0.0f);
  glMatrixMode(GL_MODELVIEW);
  glTexCoord4f(0.25f, 0.5f, 0.75f, 2.0f);
  glRasterPos3f(0, 0, 0);
  EXPECT_EQ(rasterValid(), GL_TRUE);
  EXPECT_NEAR4(get4(GL_CURRENT_RASTER_TEXTURE_COORDS), 2.25f, 4.5f, 0.75f, 2.0f);
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDeleteTextures(1, &texture);

  GLuint select[16] = {};
  glSelectBuffer(16, select);
  glRenderMode(GL_SELECT);
  glRasterPos3f(0, 0, 2.0f);  // beyond the far plane: no hit
  EXPECT_EQ(gc_->selection.hit, 0);
  glRasterPos3f(0, 0, 0.5f);
  EXPECT_EQ(gc_->selection.hit, 1);
  EXPECT_EQ(gc_->selection.minDepth, 0.75f);
  EXPECT_EQ(gc_->selection.maxDepth, 0.75f);
  EXPECT_EQ(glRenderMode(GL_RENDER), 1);
  EXPECT_EQ(select[0], 0u) << "no names";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
