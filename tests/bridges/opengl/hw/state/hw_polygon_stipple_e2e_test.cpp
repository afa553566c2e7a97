// Polygon stipple through the GL entry points on the adapter the process
// opened over the built kernel driver: the pixel program discards the
// fragments whose bit of the stipple texture in slot 15 is clear at their
// window position, so the window keeps GL's pattern, read back with
// glReadPixels.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_context.h"
#include "bridges/opengl/hw/hw_running_chip_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

constexpr uint32_t kGreen = 0xFF00FF00u;  // the clear colour, little-endian RGBA
constexpr uint32_t kBlue = 0xFFFF0000u;   // glColor3f(0, 0, 1)

class HwPolygonStipple : public zticd_test::HwRunningChipTest {};

// Row y of the stipple is bytes 4y .. 4y + 3, the first byte's bit 7 its
// column 0 (window x mod 32, y mod 32). A checkerboard (0xAA on even rows,
// 0x55 on odd ones) leaves blue exactly where x + y is even; bytes 0xF0 and
// 0x0F on even rows (columns 0-3 and 12-15) and clear odd rows leave those
// columns of the even rows; disabling the stipple covers the window again.
TEST_F(HwPolygonStipple, TheWindowKeepsTheGlPattern) {
  struct Case {
    const char* what;
    uint8_t even[4], odd[4];
    bool (*blue)(int x, int y);
  };
  const Case cases[] = {
      {"checkerboard", {0xAA, 0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55, 0x55},
       [](int x, int y) { return (x + y) % 2 == 0; }},
      {"even rows, columns 0-3 and 12-15", {0xF0, 0x0F, 0, 0}, {0, 0, 0, 0},
       [](int x, int y) { return y % 2 == 0 && (x < 4 || x >= 12); }},
  };
  for (const Case& c : cases) {
    GLubyte pattern[128];
    for (int row = 0; row < 32; ++row)
      for (int k = 0; k < 4; ++k) pattern[4 * row + k] = row % 2 == 0 ? c.even[k] : c.odd[k];
    glPolygonStipple(pattern);
    glEnable(GL_POLYGON_STIPPLE);
    const ProbeDraw d = drawBlueQuad();
    EXPECT_EQ(d.stop, "") << c.what;
    const std::vector<uint32_t> pixels = readWindow();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[16 * y + x], c.blue(x, y) ? kBlue : kGreen) << c.what << ": " << x << ", " << y;
  }
  glDisable(GL_POLYGON_STIPPLE);
  const ProbeDraw d = drawBlueQuad();
  EXPECT_EQ(d.fragments, 128u);
  const std::vector<uint32_t> pixels = readWindow();
  for (uint32_t p : pixels) EXPECT_EQ(p, kBlue);
}

// Two quads of one frame with different patterns, no finish between them:
// the left half (x 0-7) keeps the checkerboard set before it, the right
// half (x 8-15) the even rows' columns 12-15 set before it, although the
// chip runs both draws only at the finish.
TEST_F(HwPolygonStipple, EachQuadOfAFrameKeepsItsOwnPattern) {
  GLubyte checkerboard[128], evenRows[128];
  for (int row = 0; row < 32; ++row)
    for (int k = 0; k < 4; ++k) {
      checkerboard[4 * row + k] = row % 2 == 0 ? 0xAA : 0x55;
      evenRows[4 * row + k] = row % 2 == 0 ? (k == 0 ? 0xF0 : k == 1 ? 0x0F : 0) : 0;
    }
  const GLubyte* patterns[2] = {checkerboard, evenRows};
  glEnable(GL_POLYGON_STIPPLE);
  clearToGreen();
  glColor3f(0, 0, 1);
  for (int half = 0; half < 2; ++half) {
    glPolygonStipple(patterns[half]);
    const float left = half == 0 ? -1.0f : 0.0f;
    glBegin(GL_QUADS);
    glVertex2f(left, -1);
    glVertex2f(left + 1, -1);
    glVertex2f(left + 1, 1);
    glVertex2f(left, 1);
    glEnd();
  }
  // Left: 0x55 on even rows, 0xAA on odd ones; right: x 12-15 of even rows.
  const uint16_t rows[8] = {0xF055, 0x00AA, 0xF055, 0x00AA, 0xF055, 0x00AA, 0xF055, 0x00AA};
  expectWindowRows(rows, kBlue, kGreen, "two patterns");
  glDisable(GL_POLYGON_STIPPLE);
}

}  // namespace
}  // namespace zticd
