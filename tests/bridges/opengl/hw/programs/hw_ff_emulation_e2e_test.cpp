// Fixed-function emulation state through the GL entry points on the adapter
// the process opened over the built kernel driver: the draw's control bits
// reach the pixel stage's key, and the window read back with glReadPixels
// keeps GL's picture.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "compiler/driver/sc_shader_stage.h"
#include "hw/device/hw_context.h"
#include "bridges/opengl/hw/hw_running_chip_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

constexpr uint32_t kGreen = 0xFF00FF00u;  // the clear colour, little-endian RGBA
constexpr uint32_t kBlue = 0xFFFF0000u;   // glColor3f(0, 0, 1)

class HwFfEmulation : public zticd_test::HwRunningChipTest {
 protected:
  uint32_t pixelKey() const { return hw_->shaderStages[2].tail.pixel.appliedKey[0]; }
};

// Pixel key word 0 takes the draw's control bits: bit 0 while points are
// drawn (GL_POINTS, or both polygon modes GL_POINT on a polygon), bit 21
// while the fog coordinate is the fragment depth. The picture stays GL's: a
// 4-pixel point covers the 4 x 4 pixels round the window's centre, a quad
// the whole window.
TEST_F(HwFfEmulation, ThePixelKeyTakesThePointsAndFogDepthBits) {
  struct Case {
    const char* what;
    GLenum mode;         // glBegin mode
    GLenum polygonMode;  // both faces
    GLenum fogSource;
    uint32_t key;        // pixel key word 0, bits 0 and 21
    bool (*blue)(int x, int y);
  };
  auto centre = [](int x, int y) { return x >= 6 && x < 10 && y >= 2 && y < 6; };
  auto all = [](int, int) { return true; };
  const Case cases[] = {
      {"points, depth fog", GL_POINTS, GL_FILL, GL_FRAGMENT_DEPTH, 0x200001, centre},
      {"points, fog coordinate", GL_POINTS, GL_FILL, GL_FOG_COORDINATE, 0x1, centre},
      {"quad, depth fog", GL_QUADS, GL_FILL, GL_FRAGMENT_DEPTH, 0x200000, all},
      {"quad, fog coordinate", GL_QUADS, GL_FILL, GL_FOG_COORDINATE, 0x0, all},
      {"quad as points", GL_QUADS, GL_POINT, GL_FOG_COORDINATE, 0x1, nullptr},
  };
  glPointSize(4);
  for (const Case& c : cases) {
    glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode);
    glFogi(GL_FOG_COORDINATE_SOURCE, static_cast<GLint>(c.fogSource));
    clearToGreen();
    glColor3f(0, 0, 1);
    glBegin(c.mode);
    if (c.mode == GL_POINTS) {
      glVertex2f(0, 0);
    } else {
      glVertex2f(-1, -1);
      glVertex2f(1, -1);
      glVertex2f(1, 1);
      glVertex2f(-1, 1);
    }
    glEnd();
    const ProbeDraw d = finishDraw();
    EXPECT_EQ(d.stop, "") << c.what;
    EXPECT_EQ(pixelKey() & 0x200001u, c.key) << c.what;
    if (!c.blue) continue;
    const std::vector<uint32_t> pixels = readWindow();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[16 * y + x], c.blue(x, y) ? kBlue : kGreen) << c.what << ": " << x << ", " << y;
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Vertex key word 1 bit 30 (the program writes the point size) is set while
// either face is drawn as points. With both faces in GL_POINT mode and
// glPointSize(3) the clockwise triangle's three vertices are 3 x 3 squares
// round the pixels (2, 1), (12, 1) and (7, 6).
TEST_F(HwFfEmulation, EitherFaceDrawnAsPointsWritesThePointSize) {
  struct Case {
    const char* what;
    GLenum front, back;
    uint32_t bit30;
  };
  const Case cases[] = {
      {"both faces points", GL_POINT, GL_POINT, 0x40000000},
      {"front points", GL_POINT, GL_FILL, 0x40000000},
      {"back points", GL_FILL, GL_POINT, 0x40000000},
      {"back lines", GL_FILL, GL_LINE, 0},
      {"both filled", GL_FILL, GL_FILL, 0},
  };
  glPointSize(3);
  for (const Case& c : cases) {
    glPolygonMode(GL_FRONT, c.front);
    glPolygonMode(GL_BACK, c.back);
    clearToGreen();
    glColor3f(0, 0, 1);
    glBegin(GL_TRIANGLES);  // window pixel centres (2, 1), (7, 6), (12, 1): clockwise
    glVertex2f(5.0f / 16 - 1, 3.0f / 8 - 1);
    glVertex2f(15.0f / 16 - 1, 13.0f / 8 - 1);
    glVertex2f(25.0f / 16 - 1, 3.0f / 8 - 1);
    glEnd();
    const ProbeDraw d = finishDraw();
    EXPECT_EQ(d.stop, "") << c.what;
    EXPECT_EQ(hw_->ffeVertex.key.words[1] & 0x40000000u, c.bit30) << c.what;
    if (c.front != GL_POINT || c.back != GL_POINT) continue;
    auto blue = [](int x, int y) {
      const int cx[3] = {2, 12, 7}, cy[3] = {1, 1, 6};
      for (int i = 0; i < 3; ++i)
        if (x >= cx[i] - 1 && x <= cx[i] + 1 && y >= cy[i] - 1 && y <= cy[i] + 1) return true;
      return false;
    };
    const std::vector<uint32_t> pixels = readWindow();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[16 * y + x], blue(x, y) ? kBlue : kGreen) << c.what << ": " << x << ", " << y;
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// The finalisation record's plane table holds the enabled planes, five
// words each (word 0, then a, b, c, d), in the space the vertex program's
// patch measures. The fixed-function program writes the eye position, so
// its table holds the eye-space planes as glClipPlane gave them: (1, 0, 0,
// 0) and plane 2's (0, -1, 0, 0.25). A position-invariant ARB program
// writes only the clip-space position, so its table holds the planes in
// clip space: under a projection that doubles x, (0.5, 0, 0, 0), and plane
// 2 unchanged.
TEST_F(HwFfEmulation, TheFinalisationRecordReadsThePlanesInThePatchSpace) {
  const char program[] =
      "!!ARBvp1.0\n"
      "OPTION ARB_position_invariant;\n"
      "MOV result.color, vertex.color;\n"
      "END\n";
  const GLuint id = loadVertexProgram(program);
  struct Case {
    const char* what;
    bool armProgram;
    float plane0[4];
  } const cases[] = {{"fixed function, eye space", false, {1, 0, 0, 0}},
                     {"position-invariant program, clip space", true, {0.5f, 0, 0, 0}}};
  const GLdouble right[4] = {1, 0, 0, 0};
  const GLdouble lower[4] = {0, -1, 0, 0.25};
  for (const Case& c : cases) {
    glClipPlane(GL_CLIP_PLANE0, right);
    glClipPlane(GL_CLIP_PLANE2, lower);
    glEnable(GL_CLIP_PLANE0);
    glEnable(GL_CLIP_PLANE2);
    if (c.armProgram) glEnable(GL_VERTEX_PROGRAM_ARB);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2, 1, 1);
    clearToGreen();
    glBegin(GL_TRIANGLES);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glEnd();
    finishDraw();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_CLIP_PLANE2);
    const uint32_t* const* table = hw_->finalizeContext.clipPlanes;
    ASSERT_NE(table, nullptr);
    ASSERT_NE(*table, nullptr);
    const float lowerPlane[4] = {0, -1, 0, 0.25f};
    const float* expected[3] = {c.plane0, nullptr, lowerPlane};
    for (int plane : {0, 2})
      for (int k = 0; k < 4; ++k) {
        float f;
        std::memcpy(&f, &(*table)[5 * plane + 1 + k], sizeof f);
        EXPECT_FLOAT_EQ(f, expected[plane][k]) << c.what << ": " << plane << ", " << k;
      }
  }
  glDeleteProgramsARB(1, &id);
}

}  // namespace
}  // namespace zticd
