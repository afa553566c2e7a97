// Fixture of the raster-position tests: a current context on a 640 x 480
// window drawable whose rows run top-down, and the raster state read back
// through the GL queries.
#pragma once

#include <array>

#include <GL/gl.h>
#include <GL/glext.h>

#include "immediate_test_support.h"

namespace zticd_test {

using Vec4 = std::array<float, 4>;

class RasterTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    gc = current();
    ASSERT_NE(gc, nullptr);
  }

  static Vec4 get4(GLenum pname) {
    Vec4 v = {-99, -99, -99, -99};
    zticd::glGetFloatv(pname, v.data());
    return v;
  }
  static float get1(GLenum pname) {
    float v = -99;
    zticd::glGetFloatv(pname, &v);
    return v;
  }
  static GLboolean valid() {
    GLboolean b = 7;
    zticd::glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &b);
    return b;
  }
  // An application framebuffer object bound for drawing and reading (it has
  // no attachments, so it is incomplete).
  void bindFramebufferObject() {
    GLuint name = 0;
    zticd::glGenFramebuffers(1, &name);
    zticd::glBindFramebuffer(GL_FRAMEBUFFER, name);
    ASSERT_NE(name, 0u);
  }
  // Viewport (0, 0, w, h), depth range (n, f), identity matrices.
  static void window(GLint w, GLsizei h, double n = 0.0, double f = 1.0) {
    zticd::glViewport(0, 0, w, h);
    zticd::glDepthRange(n, f);
    zticd::glMatrixMode(GL_PROJECTION);
    zticd::glLoadIdentity();
    zticd::glMatrixMode(GL_MODELVIEW);
    zticd::glLoadIdentity();
  }

  zticd::GlContext* gc = nullptr;
};

#define EXPECT_VEC4(actual, x, y, z, w)  \
  do {                                   \
    const Vec4 a_ = (actual);            \
    EXPECT_EQ(a_[0], (x)) << "x";        \
    EXPECT_EQ(a_[1], (y)) << "y";        \
    EXPECT_EQ(a_[2], (z)) << "z";        \
    EXPECT_EQ(a_[3], (w)) << "w";        \
  } while (0)

}  // namespace zticd_test
