// Points through the GL entry points on the adapter the process opened over
// the built kernel driver: the size glPointSize gives, or the one a vertex
// program writes, reaches the chip through the linkage's point-size slot,
// and each point covers the square of pixels GL defines, read back with
// glReadPixels.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_context.h"
#include "bridges/opengl/hw/hw_running_chip_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

constexpr uint32_t kGreen = 0xFF00FF00u;  // the clear colour, little-endian RGBA
constexpr uint32_t kBlue = 0xFFFF0000u;   // glColor3f(0, 0, 1)

// A vertex program that writes its point size from program.env[0].x.
const char kSizeProgram[] =
    "!!ARBvp1.0\n"
    "PARAM size = program.env[0];\n"
    "MOV result.position, vertex.position;\n"
    "MOV result.color, vertex.color;\n"
    "MOV result.pointsize, size.x;\n"
    "END\n";
// One that writes no point size: glPointSize gives it.
const char kNoSizeProgram[] =
    "!!ARBvp1.0\n"
    "MOV result.position, vertex.position;\n"
    "MOV result.color, vertex.color;\n"
    "END\n";

class HwPoints : public zticd_test::HwRunningChipTest {
 protected:
  // The window cleared to green, then `draw` in blue; the chip's last draw.
  ProbeDraw drawOnGreen(void (*draw)()) {
    clearToGreen();
    glColor3f(0, 0, 1);
    draw();
    return finishDraw();
  }
};

// One point at window (8.25, 4.25).
void onePoint() {
  glBegin(GL_POINTS);
  glVertex2f(0.03125f, 0.0625f);
  glEnd();
}

// A point of size n covers x and y in [c - floor(n / 2), c - floor(n / 2) +
// n - 1] with c = floor(8.25) = floor(8.75) = 8 and floor(4.25) =
// floor(4.75) = 4: sizes 1, 2, 3 and 7 by glPointSize, 5 written by a
// vertex program while glPointSize says 1, 3 by glPointSize under a vertex
// program that writes no size or writes 5 without
// GL_VERTEX_PROGRAM_POINT_SIZE, and 2.6 rounding to 3. The
// linkage gives slot 1 to the point size (three slots with the colour; the
// counts 2 in 3:160 and 1 in 4:0 differ by the fixed slot) and 3:160 bit 21
// says points are drawn.
TEST_F(HwPoints, EachSizeCoversTheSquareGlDefines) {
  struct Case {
    float glSize;
    float programSize;  // 0: no vertex program, -1: one that writes no size
    int covered;
    bool programPointSize = true;  // GL_VERTEX_PROGRAM_POINT_SIZE with a program that writes a size
  };
  const Case cases[] = {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {7, 0, 7}, {2.6f, 0, 3}, {1, 5, 5}, {3, -1, 3}, {3, 5, 3, false}};
  GLuint programs[2] = {};
  glGenProgramsARB(2, programs);
  const char* texts[2] = {kSizeProgram, kNoSizeProgram};
  for (int i = 0; i < 2; ++i) {
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, programs[i]);
    glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(texts[i])),
                       texts[i]);
    ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
  for (const Case& c : cases) {
    const std::string what = "size " + std::to_string(c.glSize) + ", program " + std::to_string(c.programSize) +
                             (c.programPointSize ? "" : " without the enable");
    glPointSize(c.glSize);
    if (c.programSize != 0) {
      glBindProgramARB(GL_VERTEX_PROGRAM_ARB, programs[c.programSize > 0 ? 0 : 1]);
      glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, c.programSize, 0, 0, 0);
      glEnable(GL_VERTEX_PROGRAM_ARB);
      if (c.programSize > 0 && c.programPointSize) glEnable(GL_VERTEX_PROGRAM_POINT_SIZE_ARB);
    }
    const ProbeDraw d = drawOnGreen(onePoint);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE_ARB);
    EXPECT_EQ(d.stop, "") << what;
    EXPECT_EQ(d.fragments, static_cast<uint64_t>(c.covered * c.covered)) << what;
    EXPECT_EQ(d.registers[10 * 256 + 72] >> 20 & 0x3F, 3u) << what;
    EXPECT_EQ(d.registers[3 * 256 + 160] & 0x20001F, 0x200002u) << what;
    EXPECT_EQ(d.registers[4 * 256 + 0] >> 8 & 0x1F, 1u) << what;
    EXPECT_EQ(d.registers[11 * 256 + 47], 0x24u) << what << ": the size's x at position 4, after the position";
    const std::vector<uint32_t> pixels = readWindow();
    const int from = 8 - c.covered / 2, fromY = 4 - c.covered / 2;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool in = x >= from && x < from + c.covered && y >= fromY && y < fromY + c.covered;
        EXPECT_EQ(pixels[16 * y + x], in ? kBlue : kGreen) << what << ": " << x << ", " << y;
      }
  }
  glDeleteProgramsARB(2, programs);
}

// A triangle drawn with both polygon modes GL_POINT at size 3 draws its
// three corners as 3 x 3 squares; back to GL_FILL the same triangle has two
// slots again and no points bit.
TEST_F(HwPoints, PolygonModePointDrawsTheCornersAsPoints) {
  glPointSize(3);
  glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
  auto triangle = [] {
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.625f, -0.375f);  // window (3, 2.5)
    glVertex2f(0.5f, -0.375f);     // (12, 2.5)
    glVertex2f(-0.625f, 0.5f);     // (3, 6)
    glEnd();
  };
  ProbeDraw d = drawOnGreen(triangle);
  EXPECT_EQ(d.stop, "");
  EXPECT_EQ(d.fragments, 27u);
  EXPECT_EQ(d.registers[3 * 256 + 160] >> 21 & 1, 1u);
  std::vector<uint32_t> pixels = readWindow();
  auto inSquare = [](int x, int y, int cx, int cy) { return x >= cx - 1 && x <= cx + 1 && y >= cy - 1 && y <= cy + 1; };
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool in = inSquare(x, y, 3, 2) || inSquare(x, y, 12, 2) || inSquare(x, y, 3, 6);
      EXPECT_EQ(pixels[16 * y + x], in ? kBlue : kGreen) << x << ", " << y;
    }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  d = drawOnGreen(triangle);
  EXPECT_EQ(d.stop, "");
  EXPECT_EQ(d.registers[10 * 256 + 72] >> 20 & 0x3F, 2u);
  EXPECT_EQ(d.registers[3 * 256 + 160] >> 21 & 1, 0u);
  glPointSize(1);
}

}  // namespace
}  // namespace zticd
