// Line stipple and smooth points through the GL entry points on the adapter
// the process opened over the built kernel driver: the chip fills one pixel
// input by sampling the texture in slot 15 (the line stipple at the
// distance along the line, the point disc at the point coordinate) and the
// pixel program discards where that input is below one half, so the window
// keeps GL's stipple pattern and the disc, read back with glReadPixels.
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

class HwLineStipple : public zticd_test::HwRunningChipTest {};

// Window x from 0 to 16 at y = 4.5 (row 4): one line, the same two halves
// as a strip, as two lines of a list, as two strips of one segment each,
// or as a strip after a line of row 1 (the line's batch does not take the
// strip in as lines).
enum class Shape { kLine, kStrip, kTwoLines, kTwoStrips, kLineThenStrip };

void drawRow(Shape shape) {
  glColor3f(0, 0, 1);
  if (shape == Shape::kLineThenStrip) {
    glBegin(GL_LINES);
    glVertex2f(-1, -0.625f);
    glVertex2f(1, -0.625f);
    glEnd();
    shape = Shape::kStrip;
  }
  if (shape == Shape::kTwoStrips) {
    const float x[3] = {-1, 0, 1};
    for (int k = 0; k < 2; ++k) {
      glBegin(GL_LINE_STRIP);
      glVertex2f(x[k], 0.125f);
      glVertex2f(x[k + 1], 0.125f);
      glEnd();
    }
    return;
  }
  glBegin(shape == Shape::kStrip ? GL_LINE_STRIP : GL_LINES);
  glVertex2f(-1, 0.125f);
  if (shape != Shape::kLine) {
    glVertex2f(0, 0.125f);
    if (shape == Shape::kTwoLines) glVertex2f(0, 0.125f);
  }
  glVertex2f(1, 0.125f);
  glEnd();
}

// Pixel x of the row is drawn when bit floor(x / factor) mod 16 of the
// pattern is set, counted from the line's first vertex: 0x00FF keeps x 0-7;
// 0x000F keeps x 0-3, and with factor 2 x 0-7; factor 3 with 0x0005 keeps x
// 0-2 and 6-8; a strip carries the count into its second segment (x 8-15
// stay clear), two lines and two strips start again (x 8-15 drawn). The
// other rows stay
// green, and without the stipple the whole row is drawn.
TEST_F(HwLineStipple, TheRowKeepsTheGlPattern) {
  struct Case {
    const char* what;
    GLint factor;
    GLushort pattern;
    Shape shape;
    uint16_t drawn;  // bit x: pixel x of row 4
  };
  const Case cases[] = {
      {"0x00FF", 1, 0x00FF, Shape::kLine, 0x00FF},
      {"0x000F", 1, 0x000F, Shape::kLine, 0x000F},
      {"0x000F, factor 2", 2, 0x000F, Shape::kLine, 0x00FF},
      {"0x0005, factor 3", 3, 0x0005, Shape::kLine, 0x01C7},
      {"0x00FF strip", 1, 0x00FF, Shape::kStrip, 0x00FF},
      {"0x00FF two lines", 1, 0x00FF, Shape::kTwoLines, 0xFFFF},
      {"0x00FF two strips", 1, 0x00FF, Shape::kTwoStrips, 0xFFFF},
      {"0x00FF strip after a line", 1, 0x00FF, Shape::kLineThenStrip, 0x00FF},
      {"0x0F0F strip, factor 2", 2, 0x0F0F, Shape::kStrip, 0x00FF},
  };
  glEnable(GL_LINE_STIPPLE);
  for (const Case& c : cases) {
    glLineStipple(c.factor, c.pattern);
    clearToGreen();
    drawRow(c.shape);
    const ProbeDraw d = finishDraw();
    EXPECT_EQ(d.stop, "") << c.what;
    const std::vector<uint32_t> pixels = readWindow();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool line = y == 1 && c.shape == Shape::kLineThenStrip && x < 8;
        const bool blue = line || (y == 4 && (c.drawn >> x & 1));
        EXPECT_EQ(pixels[16 * y + x], blue ? kBlue : kGreen) << c.what << ": " << x << ", " << y;
      }
  }
  glDisable(GL_LINE_STIPPLE);
  clearToGreen();
  drawRow(Shape::kLine);
  const ProbeDraw d = finishDraw();
  EXPECT_EQ(d.fragments, 16u);
  const std::vector<uint32_t> pixels = readWindow();
  for (int x = 0; x < 16; ++x) EXPECT_EQ(pixels[16 * 4 + x], kBlue) << x;
}

// Lines of one frame with different patterns, no finish between them: each
// row keeps the pattern set before its line (with factor 1 over 16 pixels,
// pixel x is drawn when bit x is set), although the chip runs the draws only
// at the finish: two patterns and the same two the other way round, then
// four in one frame.
TEST_F(HwLineStipple, EachLineOfAFrameKeepsItsOwnPattern) {
  struct Line {
    GLushort pattern;
    int row;
  };
  const std::vector<std::vector<Line>> frames = {
      {{0x00FF, 4}, {0x0F0F, 2}},
      {{0x0F0F, 4}, {0x00FF, 2}},
      {{0x00FF, 1}, {0x0F0F, 3}, {0x3333, 5}, {0x5555, 7}},
  };
  glEnable(GL_LINE_STIPPLE);
  for (const auto& frame : frames) {
    clearToGreen();
    glColor3f(0, 0, 1);
    for (const Line& l : frame) {
      glLineStipple(1, l.pattern);
      const float y = (static_cast<float>(l.row) + 0.5f) / 4.0f - 1.0f;
      glBegin(GL_LINES);
      glVertex2f(-1, y);
      glVertex2f(1, y);
      glEnd();
    }
    uint16_t rows[8] = {};
    for (const Line& l : frame) rows[l.row] = l.pattern;
    expectWindowRows(rows, kBlue, kGreen, std::to_string(frame[0].pattern));
  }
  glDisable(GL_LINE_STIPPLE);
}

// A smooth point at window (8, 4) keeps the pixels whose centre samples
// the inside of the disc texture (radius 31.5 of 64 texels): size 4 covers
// x 6-9, rows 2-5, without the corners; size 8 covers x 4-11, all rows,
// 4, 6, 8, 8, 8, 8, 6, 4 pixels wide. Size 1 is not emulated: one pixel.
TEST_F(HwLineStipple, SmoothPointsKeepTheDisc) {
  struct Case {
    float size;
    uint16_t rows[8];  // bit x of row y
  };
  const Case cases[] = {
      {4, {0, 0, 0x0180, 0x03C0, 0x03C0, 0x0180, 0, 0}},
      {8, {0x03C0, 0x07E0, 0x0FF0, 0x0FF0, 0x0FF0, 0x0FF0, 0x07E0, 0x03C0}},
      {1, {0, 0, 0, 0, 0x0100, 0, 0, 0}},
  };
  glEnable(GL_POINT_SMOOTH);
  for (const Case& c : cases) {
    glPointSize(c.size);
    clearToGreen();
    glColor3f(0, 0, 1);
    glBegin(GL_POINTS);
    glVertex2f(0, 0);
    glEnd();
    const ProbeDraw d = finishDraw();
    EXPECT_EQ(d.stop, "") << c.size;
    const std::vector<uint32_t> pixels = readWindow();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[16 * y + x], (c.rows[y] >> x & 1) ? kBlue : kGreen) << c.size << ": " << x << ", " << y;
  }
  glDisable(GL_POINT_SMOOTH);
  glPointSize(1);
}

}  // namespace
}  // namespace zticd
