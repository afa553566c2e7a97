// Feedback and selection through the GL entry points on a 16 x 8 window of
// the adapter the process opened over the built kernel driver: the chip's
// fixed-function vertex program transforms the vertices, the capture reads
// its outputs back and the software set writes the records and hits GL
// defines. The program runs nothing itself: the capture's read lock waits
// for the chip to finish the submitted work.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <string>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_context.h"
#include "bridges/opengl/hw/hw_window_context_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

class HwRenderModeWindow : public zticd_test::HwWindowContextTest {
 protected:
  void SetUp() override {
    chipAtGart_ = true;  // the chip runs the submitted buffers
    zticd_test::HwWindowContextTest::SetUp();
  }
  void TearDown() override {
    std::string status;
    EXPECT_EQ(probeChipStatus(&status), 0u) << status;
    zticd_test::HwWindowContextTest::TearDown();
  }
};

// The window is 16 x 8 and the matrices are the identity: window
// x = 8 (x + 1), y = 4 (y + 1), z = (z + 1) / 2. The triangle moves right by
// dx and along z by dz in object space.
void drawTriangle(bool arrays, float dx = 0, float dz = 0) {
  const GLfloat v[9] = {-0.5f + dx, -0.5f, -0.5f + dz, 0.5f + dx, -0.5f, dz, dx, 0.5f, 0.5f + dz};
  if (arrays) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, v);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFlush();  // a copied array draw waits in the open immediate batch
  } else {
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 3; ++k) glVertex3fv(v + 3 * k);
    glEnd();
    glFlush();
  }
}

// Each case moves the triangle right by dx with the modelview (8 dx window
// units) after the draws before it, and each changes the matrix or the
// colours the chip's vertex program reads, so that no case can pass with
// the vertices or the constants of the one before.
TEST_F(HwRenderModeWindow, FeedbackRecordsHoldTheWindowCoordinatesAndColoursGlDefines) {
  struct Case {
    const char* what;
    GLenum type;
    void (*state)();
    float dx;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"2D", GL_2D, [] {}, 0, {1795, 3, 4, 2, 12, 2, 8, 6}},
      {"3D", GL_3D, [] {}, 0.125f, {1795, 3, 5, 2, 0.25f, 13, 2, 0.5f, 9, 6, 0.75f}},
      {"3D colour", GL_3D_COLOR, [] {}, 0.25f,
       {1795, 3, 6, 2, 0.25f, 0.25f, 0.5f, 0.75f, 1, 14, 2, 0.5f, 0.25f, 0.5f, 0.75f, 1, 10, 6, 0.75f, 0.25f, 0.5f,
        0.75f, 1}},
      // The same place, another current colour: only the colour changed.
      {"3D colour, a new current colour", GL_3D_COLOR, [] { glColor4f(1.0f, 0.0f, 0.5f, 0.25f); }, 0.25f,
       {1795, 3, 6, 2, 0.25f, 1, 0, 0.5f, 0.25f, 14, 2, 0.5f, 1, 0, 0.5f, 0.25f, 10, 6, 0.75f, 1, 0, 0.5f, 0.25f}},
      // Light 0 from (0, 0.6, 0.8), normal (0, 0, 1): N.L = 0.8; diffuse
      // material (0.5, 0.25, 1, 1), the default ambient 0.2 x 0.2:
      // 0.04 + 0.8 x (0.5, 0.25, 1) = (0.44, 0.24, 0.84), alpha 1.
      {"3D colour, lit", GL_3D_COLOR,
       [] {
         const GLfloat direction[4] = {0.0f, 0.6f, 0.8f, 0.0f};
         const GLfloat diffuse[4] = {0.5f, 0.25f, 1.0f, 1.0f};
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
         glLightfv(GL_LIGHT0, GL_POSITION, direction);
         glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
         glNormal3f(0, 0, 1);
       },
       0.375f,
       {1795, 3, 7, 2, 0.25f, 0.44f, 0.24f, 0.84f, 1, 15, 2, 0.5f, 0.44f, 0.24f, 0.84f, 1, 11, 6, 0.75f, 0.44f, 0.24f,
        0.84f, 1}},
  };
  for (bool arrays : {false, true}) {
    glDisable(GL_LIGHTING);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (arrays ? ", glDrawArrays" : ", glBegin"));
      c.state();
      GLfloat fb[64];
      std::fill(std::begin(fb), std::end(fb), -7.0f);
      glFeedbackBuffer(64, c.type, fb);
      EXPECT_EQ(glRenderMode(GL_FEEDBACK), 0);
      // A case in the place of the one before leaves the matrix alone.
      if (&c == cases || c.dx != (&c - 1)->dx) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(c.dx, 0, 0);
      }
      drawTriangle(arrays);
      EXPECT_EQ(glRenderMode(GL_RENDER), static_cast<GLint>(c.want.size()));
      for (size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(fb[i], c.want[i], 1e-5f) << i;
      EXPECT_EQ(fb[c.want.size()], -7.0f);
      EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
  glLoadIdentity();
}

// The second triangle lies 0.5 further along z: window z 0.5 to 1. Depths
// are the window z times 2^32 - 1, rounded.
TEST_F(HwRenderModeWindow, SelectionHitsHoldTheNamesAndScaledDepthRanges) {
  for (bool arrays : {false, true}) {
    SCOPED_TRACE(arrays ? "glDrawArrays" : "glBegin");
    GLuint sb[64];
    std::fill(std::begin(sb), std::end(sb), 0xAAAAAAAAu);
    glSelectBuffer(64, sb);
    EXPECT_EQ(glRenderMode(GL_SELECT), 0);
    glInitNames();
    glPushName(5);
    drawTriangle(arrays);
    glLoadName(7);
    glPushName(9);
    drawTriangle(arrays, 0, 0.5f);
    EXPECT_EQ(glRenderMode(GL_RENDER), 2);
    const GLuint hits[] = {1, 0x40000000u, 0xBFFFFFFFu, 5, 2, 0x80000000u, 0xFFFFFFFFu, 7, 9, 0xAAAAAAAAu};
    for (size_t i = 0; i < std::size(hits); ++i) EXPECT_EQ(sb[i], hits[i]) << i;
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
}  // namespace zticd
