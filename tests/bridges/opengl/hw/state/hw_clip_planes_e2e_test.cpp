// User clip planes through the GL entry points on the adapter the process
// opened over the built kernel driver: the vertex program's variant writes
// each enabled plane's distance, the variant block tells the chip how many
// distance registers and which components it has, and the chip's clipper
// keeps the part of each primitive where every distance is at least 0, read
// back with glReadPixels.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/driver/sc_shader_object.h"
#include "compiler/driver/sc_shader_stage.h"
#include "hw/device/hw_context.h"
#include "bridges/opengl/hw/hw_running_chip_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

constexpr uint32_t kGreen = 0xFF00FF00u;  // the clear colour, little-endian RGBA
constexpr uint32_t kBlue = 0xFFFF0000u;   // glColor3f(0, 0, 1)

class HwClipPlanes : public zticd_test::HwRunningChipTest {
 protected:
  // Expects blue exactly where `kept` holds for the pixel (x, y).
  void expectKept(const std::string& what, bool (*kept)(int x, int y)) {
    const std::vector<uint32_t> pixels = readWindow();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[16 * y + x], kept(x, y) ? kBlue : kGreen) << what << ": " << x << ", " << y;
  }
  void TearDown() override {
    for (int i = 0; i < 6; ++i) glDisable(GL_CLIP_PLANE0 + i);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    zticd_test::HwRunningChipTest::TearDown();
  }
};

// Pixel x of the 16-pixel-wide window has its centre at object x (x + 0.5)
// / 8 - 1 under identity matrices, y likewise with (y + 0.5) / 4 - 1.
//
// x > 0 (plane 1, 0, 0, 0) keeps columns 8-15; x > 0 and y > 0 (plane 2:
// 0, 1, 0, 0) the upper right quarter; -x + 0.5 > 0 (plane 5) the columns
// whose centre lies left of x = 0.5 (0-11). The chip clips by one distance
// register whose components 0 and 1 (3:161 bits 13-14) are distances
// (3:160 bits 19-20 count 1); one plane names component 0 only.
TEST_F(HwClipPlanes, EachEnabledPlaneKeepsItsPositiveSide) {
  struct Case {
    const char* what;
    GLenum planes[2];
    double equations[2][4];
    uint32_t components;  // 3:161 bits 13-16
    bool (*kept)(int x, int y);
  };
  const Case cases[] = {
      {"x > 0", {GL_CLIP_PLANE0, 0}, {{1, 0, 0, 0}}, 0x1, [](int x, int) { return x >= 8; }},
      {"x > 0 and y > 0",
       {GL_CLIP_PLANE0, GL_CLIP_PLANE2},
       {{1, 0, 0, 0}, {0, 1, 0, 0}},
       0x3,
       [](int x, int y) { return x >= 8 && y >= 4; }},
      {"0.5 - x > 0", {GL_CLIP_PLANE5, 0}, {{-1, 0, 0, 0.5}}, 0x1, [](int x, int) { return x < 12; }},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 2 && c.planes[i]; ++i) {
      glClipPlane(c.planes[i], c.equations[i]);
      glEnable(c.planes[i]);
    }
    const ProbeDraw d = drawBlueQuad();
    EXPECT_EQ(d.stop, "") << c.what;
    EXPECT_EQ(d.registers[3 * 256 + 160] >> 19 & 3, 1u) << c.what;
    EXPECT_EQ(d.registers[3 * 256 + 161] >> 13 & 0xFFFF, c.components) << c.what;
    expectKept(c.what, c.kept);
    for (int i = 0; i < 2 && c.planes[i]; ++i) glDisable(c.planes[i]);
  }
  // All planes off: the whole window again. The variant block writes no
  // distance register (3:160 bits 19-20 count 0); its masked write of
  // 3:161 has mask 0, so the last components stay and are not read.
  const ProbeDraw d = drawBlueQuad();
  EXPECT_EQ(d.fragments, 128u);
  EXPECT_EQ(d.registers[3 * 256 + 160] >> 19 & 3, 0u);
  expectKept("no plane", [](int, int) { return true; });
}

// Points are kept or dropped whole by their vertex: of two size-3 points at
// window (4.25, 4.25) and (12.25, 4.25), x > 0 keeps the second, its 3 x 3
// pixels round (12, 4). The linkage gives slot 1 to the point size and
// slot 2 to the distance (3:160 bits 19-20 count 1, bit 21 points).
TEST_F(HwClipPlanes, APointBehindAPlaneIsDroppedAndOneInFrontKeepsItsSize) {
  const double xPositive[4] = {1, 0, 0, 0};
  glClipPlane(GL_CLIP_PLANE0, xPositive);
  glEnable(GL_CLIP_PLANE0);
  glPointSize(3);
  clearToGreen();
  glColor3f(0, 0, 1);
  glBegin(GL_POINTS);
  glVertex2f(-0.46875f, 0.0625f);
  glVertex2f(0.53125f, 0.0625f);
  glEnd();
  const ProbeDraw d = finishDraw();
  glPointSize(1);
  EXPECT_EQ(d.stop, "");
  EXPECT_EQ(d.fragments, 9u);
  EXPECT_EQ(d.registers[3 * 256 + 160] & 0x380000, 0x280000u);
  expectKept("x > 0, points", [](int x, int y) { return x >= 11 && x <= 13 && y >= 3 && y <= 5; });
}

// GL keeps a plane in eye space as the modelview gives it when glClipPlane
// is called: x > 0 given under a translation by 0.5 in x is eye x > 0.5
// under the identity at draw time (columns 12-15); x > 0 given under the
// identity stays eye x > 0 when the quad is drawn translated by 0.5 (the
// quad covers columns 4-15, the plane keeps 8-15).
TEST_F(HwClipPlanes, APlaneStaysWhereTheModelviewPutItWhenGiven) {
  const double xPositive[4] = {1, 0, 0, 0};
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(0.5f, 0, 0);
  glClipPlane(GL_CLIP_PLANE0, xPositive);
  glLoadIdentity();
  glEnable(GL_CLIP_PLANE0);
  ProbeDraw d = drawBlueQuad();
  EXPECT_EQ(d.stop, "");
  expectKept("given translated, drawn under the identity", [](int x, int) { return x >= 12; });

  glClipPlane(GL_CLIP_PLANE0, xPositive);
  glTranslatef(0.5f, 0, 0);
  d = drawBlueQuad();
  EXPECT_EQ(d.stop, "");
  expectKept("given under the identity, drawn translated", [](int x, int) { return x >= 8; });
}

// Under the projection glOrtho(-2, 2, -1, 1, -1, 1) (clip x = eye x / 2)
// and a modelview that doubles x (the quad spans eye x -2 to 2), the plane
// eye x > 0.5 keeps the columns whose centre has clip x above 0.25 (10-15):
// with the fixed-function program, which measures its eye position, and
// with a position-invariant ARB program, which measures the clip-space
// position against the plane carried into clip space.
TEST_F(HwClipPlanes, UnderAProjectionTheEyeSpacePlaneClips) {
  const char program[] =
      "!!ARBvp1.0\n"
      "OPTION ARB_position_invariant;\n"
      "MOV result.color, vertex.color;\n"
      "END\n";
  const GLuint id = loadVertexProgram(program);
  const double eyeXAboveHalf[4] = {1, 0, 0, -0.5};
  glClipPlane(GL_CLIP_PLANE0, eyeXAboveHalf);
  glEnable(GL_CLIP_PLANE0);
  glMatrixMode(GL_PROJECTION);
  glOrtho(-2, 2, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glScalef(2, 1, 1);
  for (bool armProgram : {false, true}) {
    const char* what = armProgram ? "position-invariant program" : "fixed function";
    if (armProgram) glEnable(GL_VERTEX_PROGRAM_ARB);
    const ProbeDraw d = drawBlueQuad();
    glDisable(GL_VERTEX_PROGRAM_ARB);
    EXPECT_EQ(d.stop, "") << what;
    EXPECT_EQ(d.registers[3 * 256 + 160] >> 19 & 3, 1u) << what;
    expectKept(what, [](int x, int) { return x >= 10; });
  }
  glDeleteProgramsARB(1, &id);
}

// A GLSL program that writes gl_ClipVertex is clipped against the eye-space
// planes by that vertex. The cases run under the projection glOrtho(-2, 2,
// -1, 1, -1, 1) and a modelview doubling x (eye x -2 to 2 over the window,
// clip x half of it), so that a plane measured against the clip-space
// position would keep other columns: eye x > 0.5 keeps 10-15; eye x > 0.5
// and y > 0 the upper rows of those; a program writing the mirrored eye
// vertex keeps 0-5 under the same plane; with the planes disabled nothing is
// clipped.
class HwGlslClipVertex : public HwClipPlanes {
 protected:
  GLuint program(const char* vertexText) {
    static const char kBlueFragment[] = "#version 120\nvoid main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";
    const GLuint p = glCreateProgram();
    for (auto [type, text] : {std::pair{GLenum{GL_VERTEX_SHADER}, vertexText},
                              std::pair{GLenum{GL_FRAGMENT_SHADER}, static_cast<const char*>(kBlueFragment)}}) {
      const GLuint s = glCreateShader(type);
      glShaderSource(s, 1, &text, nullptr);
      glCompileShader(s);
      glAttachShader(p, s);
      glDeleteShader(s);
    }
    glLinkProgram(p);
    GLint linked = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    return p;
  }
  void TearDown() override {
    glUseProgram(0);
    HwClipPlanes::TearDown();
  }
};

constexpr const char kEyeClipVertex[] =
    "#version 120\n"
    "void main() {\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "  gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;\n"
    "}\n";
constexpr const char kMirroredClipVertex[] =
    "#version 120\n"
    "void main() {\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "  gl_ClipVertex = gl_ModelViewMatrix * vec4(-gl_Vertex.x, gl_Vertex.yzw);\n"
    "}\n";
constexpr const char kNoClipVertex[] =
    "#version 120\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";

TEST_F(HwGlslClipVertex, TheEyeSpacePlanesClipByTheWrittenClipVertex) {
  struct Case {
    const char* what;
    const char* vertex;
    int planes;  // 0: none enabled, 1: plane 0, 2: planes 0 and 3
    uint32_t distanceCount;  // 3:160 bits 19-20
    uint32_t components;     // 3:161 bits 13-16
    bool (*kept)(int x, int y);
  };
  const Case cases[] = {
      {"eye x > 0.5", kEyeClipVertex, 1, 1, 0x1, [](int x, int) { return x >= 10; }},
      {"eye x > 0.5 and y > 0", kEyeClipVertex, 2, 1, 0x3, [](int x, int y) { return x >= 10 && y >= 4; }},
      {"mirrored clip vertex, eye x > 0.5", kMirroredClipVertex, 1, 1, 0x1, [](int x, int) { return x < 6; }},
      {"planes disabled", kEyeClipVertex, 0, 0, 0, [](int, int) { return true; }},
  };
  const double eyeXAboveHalf[4] = {1, 0, 0, -0.5};
  const double yPositive[4] = {0, 1, 0, 0};
  glClipPlane(GL_CLIP_PLANE0, eyeXAboveHalf);
  glClipPlane(GL_CLIP_PLANE3, yPositive);
  glMatrixMode(GL_PROJECTION);
  glOrtho(-2, 2, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glScalef(2, 1, 1);
  for (const Case& c : cases) {
    const GLuint p = program(c.vertex);
    glUseProgram(p);
    if (c.planes >= 1) glEnable(GL_CLIP_PLANE0);
    if (c.planes >= 2) glEnable(GL_CLIP_PLANE3);
    const ProbeDraw d = drawBlueQuad();
    // The program's clip vertex reaches its output map (flag 0x10), so the
    // finalised program measures it against the eye-space plane table.
    const HwShader* vertex = hw_->shaderStages[0].boundShader;
    ASSERT_TRUE(vertex && vertex->compileState) << c.what;
    EXPECT_EQ(vertex->compileState->special.flags & 0x10, 0x10u) << c.what;
    if (c.planes) EXPECT_EQ(hw_->clipPlaneWords, &hw_->eyeClipPlanes[0].word0) << c.what;
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_CLIP_PLANE3);
    glUseProgram(0);
    glDeleteProgram(p);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
    EXPECT_EQ(d.stop, "") << c.what;
    EXPECT_EQ(d.registers[3 * 256 + 160] >> 19 & 3, c.distanceCount) << c.what;
    if (c.distanceCount) EXPECT_EQ(d.registers[3 * 256 + 161] >> 13 & 0xFFFF, c.components) << c.what;
    expectKept(c.what, c.kept);
  }
}

// GL leaves clipping undefined for a program that writes neither
// gl_ClipVertex nor gl_ClipDistance while planes are enabled; the GLSL
// library gives such a stage a clip vertex holding its position, so the
// planes measure gl_Position as given (the software GL does the same): one
// distance is written and the half at x < 0 of the 16 x 8 quad is clipped.
TEST_F(HwGlslClipVertex, AProgramWithoutAClipVertexIsClippedByItsPosition) {
  const double xPositive[4] = {1, 0, 0, 0};
  glClipPlane(GL_CLIP_PLANE0, xPositive);
  glEnable(GL_CLIP_PLANE0);
  const GLuint p = program(kNoClipVertex);
  glUseProgram(p);
  const ProbeDraw d = drawBlueQuad();
  glUseProgram(0);
  glDeleteProgram(p);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(d.stop, "");
  EXPECT_EQ(d.fragments, 64u);
  EXPECT_EQ(d.registers[3 * 256 + 160] >> 19 & 3, 1u);
  expectKept("no clip vertex", [](int x, int) { return x >= 8; });
}

}  // namespace
}  // namespace zticd
