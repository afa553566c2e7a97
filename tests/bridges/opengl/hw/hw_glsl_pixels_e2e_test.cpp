// GLSL programs drawing on the adapter the process opened over the built
// kernel driver, through the GL entry points: the pixels each program
// computes, read back with glReadPixels.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cil/cil_resource.h"
#include "cil/svc_allocation.h"
#include "compiler/sc_shader_object.h"
#include "context/records/hw_surface_records.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/hw_glsl_program.h"
#include "hw/hw_context.h"
#include "hw_window_context_fixture.h"
#include "kernel_submission_probe.h"
#include "shaderfe/glsl_objects.h"

namespace zticd {
namespace {

constexpr uint32_t kGreen = 0xFF00FF00u;  // the clear colour, little-endian RGBA

class HwGlslPixels : public zticd_test::HwWindowContextTest {
 protected:
  void SetUp() override {
    chipAtGart_ = true;  // the chip runs the submitted buffers
    zticd_test::HwWindowContextTest::SetUp();
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    glFinish();
    runChip();
    probeClearChipLogs();
  }
  void TearDown() override {
    imUseProgram(0);
    for (GLuint n : names_) imDeleteObjectARB(n);
    zticd_test::HwWindowContextTest::TearDown();
  }
  void runChip() {
    for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();
    std::string status;
    EXPECT_EQ(probeChipStatus(&status), 0u) << status;
  }
  GLuint compiled(GLenum type, const char* text) {
    const GLuint s = imCreateShader(type);
    imShaderSource(s, 1, &text, nullptr);
    imCompileShader(s);
    names_.push_back(s);
    return s;
  }
  // A linked program of the two texts, attributes bound at the given
  // locations; its name (0 when it did not link).
  GLuint link(const char* vertex, const char* fragment, std::vector<std::pair<GLuint, const char*>> locations = {}) {
    const GLuint p = imCreateProgram();
    names_.push_back(p);
    imAttachShader(p, compiled(GL_VERTEX_SHADER, vertex));
    imAttachShader(p, compiled(GL_FRAGMENT_SHADER, fragment));
    for (const auto& [index, attribute] : locations) imBindAttribLocation(p, index, attribute);
    imLinkProgram(p);
    GLint status = 0;
    imGetProgramiv(p, GL_LINK_STATUS, &status);
    if (!status) {
      auto* program = static_cast<GlslProgramObject*>(glslLookupObject(gc_, p));
      ADD_FAILURE() << (program ? OGL_Compiler_GetInfoLog(program->compilerHandle) : "no program");
      return 0;
    }
    return p;
  }
  void clearGreen() {
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void finish() {
    glFinish();
    runChip();
  }
  // The window's pixels as glReadPixels returns them (RGBA bytes, row 0 at
  // the bottom).
  std::vector<uint32_t> readWindow() {
    std::vector<uint32_t> pixels(16 * 8, 0xEEEEEEEEu);
    glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  HwContext* hw_ = nullptr;
  std::vector<GLuint> names_;
};

// The lower left half of the window, (0, 0), (16, 0) and (0, 8) in window
// coordinates; pixel (x, y) is covered when x + 0.5 + 2 (y + 0.5) < 16.
bool lowerLeft(int x, int y) { return x + 0.5 + 2 * (y + 0.5) < 16; }

constexpr float kLowerLeft[12] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1};

constexpr const char* kUniformColour = R"(#version 120
uniform vec4 colour;
void main() { gl_FragColor = colour; }
)";

// gl_Vertex and a generic attribute at location 0 (the position's slot) each
// carry the corners; the uniform colour fills the triangle.
TEST_F(HwGlslPixels, ConventionalAndGenericPositionsDrawTheUniformColour) {
  struct Case {
    const char* what;
    const char* vertex;
    bool generic;  // the corners through glVertexAttribPointer(0)
  };
  const Case cases[] = {
      {"gl_Vertex", "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n", false},
      {"attribute at location 0", "#version 120\nattribute vec4 corner;\nvoid main() { gl_Position = corner; }\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GLuint p = link(c.vertex, kUniformColour, {{0, "corner"}});
    ASSERT_NE(p, 0u);
    imUseProgram(p);
    imUniform4f(imGetUniformLocation(p, "colour"), 1.0f, 0.0f, 1.0f, 1.0f);
    clearGreen();
    if (c.generic) {
      imVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, kLowerLeft);
      imEnableVertexAttribArray(0);
    } else {
      glVertexPointer(4, GL_FLOAT, 0, kLowerLeft);
      glEnableClientState(GL_VERTEX_ARRAY);
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    if (c.generic) imDisableVertexAttribArray(0);
    else glDisableClientState(GL_VERTEX_ARRAY);
    finish();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> px = readWindow();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(px[y * 16 + x], lowerLeft(x, y) ? 0xFFFF00FFu : kGreen) << x << "," << y;
  }
}

constexpr float kRedGreenBlue[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};

constexpr const char* kVaryingColour = R"(#version 120
varying vec4 shade;
void main() { gl_FragColor = shade; }
)";

// A colour per corner, red, green and blue, interpolated: pixel (4, 2),
// centre (4.5, 2.5), weighs the corners 0.40625, 0.28125, 0.3125, so
// (104, 72, 80, 255) within 1. The colour comes before the position in the
// shader text, so its input register is not its attribute's number.
TEST_F(HwGlslPixels, AVaryingColourIsInterpolatedBetweenTheCorners) {
  struct Case {
    const char* what;
    const char* vertex;
    int generic;  // location of the colour's generic array, -1: glColorPointer
  };
  const Case cases[] = {
      {"gl_Color", "#version 120\nvarying vec4 shade;\nvoid main() { shade = gl_Color; gl_Position = gl_Vertex; }\n",
       -1},
      {"generic attribute at location 1",
       "#version 120\nattribute vec4 tint;\nvarying vec4 shade;\n"
       "void main() { shade = tint; gl_Position = gl_Vertex; }\n",
       1},
      {"generic attribute at location 6",
       "#version 120\nattribute vec4 tint;\nvarying vec4 shade;\n"
       "void main() { shade = tint; gl_Position = gl_Vertex; }\n",
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<GLuint, const char*>> locations;
    if (c.generic >= 0) locations.push_back({static_cast<GLuint>(c.generic), "tint"});
    const GLuint p = link(c.vertex, kVaryingColour, locations);
    ASSERT_NE(p, 0u);
    imUseProgram(p);
    clearGreen();
    glVertexPointer(4, GL_FLOAT, 0, kLowerLeft);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (c.generic >= 0) {
      imVertexAttribPointer(c.generic, 4, GL_FLOAT, GL_FALSE, 0, kRedGreenBlue);
      imEnableVertexAttribArray(c.generic);
    } else {
      glColorPointer(4, GL_FLOAT, 0, kRedGreenBlue);
      glEnableClientState(GL_COLOR_ARRAY);
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    if (c.generic >= 0) imDisableVertexAttribArray(c.generic);
    else glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    finish();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> px = readWindow();
    const int want[4] = {104, 72, 80, 255};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(static_cast<int>(px[16 * 2 + 4] >> (8 * k) & 0xFF), want[k], 1) << k;
    // Pixel (0, 0) weighs the red corner 0.90625.
    EXPECT_NEAR(static_cast<int>(px[0] & 0xFF), 231, 1) << std::hex << px[0];
    EXPECT_EQ(px[16 * 7 + 15], kGreen);
  }
}

// The GPU address the chip reads a shader's code from, as the kernel placed
// it.
uint32_t codeAddress(const HwShader* shader) {
  const CilAllocRecord* a = shader->state->codeAllocation;
  return static_cast<uint32_t>(probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset);
}

// After a fixed-function draw, each GLSL draw hands the chip the GLSL
// programs' code (vertex at 10:82, pixel at 13:14) and leaves their pixels;
// a fixed-function draw after it is the fixed-function one again.
TEST_F(HwGlslPixels, SwitchingFromFixedFunctionDrawsTheProgramsCode) {
  const GLuint p = link("#version 120\nvoid main() { gl_Position = gl_Vertex; }\n", kUniformColour);
  ASSERT_NE(p, 0u);
  bool immediate = false;
  auto draw = [&] {
    clearGreen();
    probeClearChipLogs();
    if (immediate) {
      glBegin(GL_TRIANGLES);
      for (int v = 0; v < 3; ++v) glVertex4fv(&kLowerLeft[4 * v]);
      glEnd();
    } else {
      glVertexPointer(4, GL_FLOAT, 0, kLowerLeft);
      glEnableClientState(GL_VERTEX_ARRAY);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glDisableClientState(GL_VERTEX_ARRAY);
    }
    finish();
    const std::vector<ProbeDraw> draws = probeDraws();
    return draws.empty() ? ProbeDraw{} : draws.back();
  };
  for (bool each : {false, true}) {
  immediate = each;
  SCOPED_TRACE(immediate ? "glBegin/glEnd" : "glDrawArrays");
  glColor4f(0.2f, 0.4f, 0.8f, 1.0f);
  ProbeDraw d = draw();
  EXPECT_EQ(d.stop, "");
  EXPECT_EQ(readWindow()[0], 0xFFCC6633u);
  imUseProgram(p);
  imUniform4f(imGetUniformLocation(p, "colour"), 1.0f, 0.0f, 1.0f, 1.0f);
  const GlslHwProgram* r = static_cast<GlslProgramObject*>(glslLookupObject(gc_, p))->hwProgram;
  ASSERT_NE(r, nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "second GLSL draw" : "first GLSL draw");
    d = draw();
    EXPECT_EQ(d.stop, "");
    ASSERT_FALSE(d.registers.empty());
    EXPECT_EQ(d.registers[10 * 256 + 82], codeAddress(r->vertexShader));
    EXPECT_EQ(d.registers[13 * 256 + 14], codeAddress(r->pixelShader));
    EXPECT_EQ(d.fragments, 64u);
    const std::vector<uint32_t> px = readWindow();
    EXPECT_EQ(px[0], 0xFFFF00FFu);
    EXPECT_EQ(px[16 * 7 + 15], kGreen);
  }
  imUseProgram(0);
  d = draw();
  EXPECT_EQ(d.fragments, 64u);
  EXPECT_EQ(readWindow()[0], 0xFFCC6633u);
  }
}

// gl_ModelViewProjectionMatrix follows the GL matrices: an orthographic
// projection of the window's pixels puts the corners (0, 0), (16, 0), (0, 8)
// on the lower left half; a modelview that mirrors them about the window's
// centre, set while the program stays in use, moves them to the upper right
// half, for ftransform() too; a program of the projection alone ignores it.
TEST_F(HwGlslPixels, BuiltInMatricesFollowTheGlMatrices) {
  const GLuint p = link(
      "#version 120\nuniform mat4 own;\n"
      "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex + own * vec4(0.0); }\n",
      kUniformColour);
  ASSERT_NE(p, 0u);
  const GLuint q = link("#version 120\nvoid main() { gl_Position = gl_ProjectionMatrix * gl_Vertex; }\n",
                        kUniformColour);
  ASSERT_NE(q, 0u);
  const GLuint f = link("#version 120\nvoid main() { gl_Position = ftransform(); }\n", kUniformColour);
  ASSERT_NE(f, 0u);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 16, 0, 8, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  static const float kWindowCorners[12] = {0, 0, 0, 1, 16, 0, 0, 1, 0, 8, 0, 1};
  auto draw = [&] {
    clearGreen();
    glVertexPointer(4, GL_FLOAT, 0, kWindowCorners);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableClientState(GL_VERTEX_ARRAY);
    finish();
    return readWindow();
  };
  auto expectHalf = [&](const std::vector<uint32_t>& px, bool mirrored) {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool in = mirrored ? lowerLeft(15 - x, 7 - y) : lowerLeft(x, y);
        EXPECT_EQ(px[y * 16 + x], in ? 0xFFFF00FFu : kGreen) << x << "," << y;
      }
  };
  imUseProgram(p);
  imUniform4f(imGetUniformLocation(p, "colour"), 1.0f, 0.0f, 1.0f, 1.0f);
  {
    SCOPED_TRACE("identity modelview");
    expectHalf(draw(), false);
  }
  glTranslatef(16, 8, 0);
  glScalef(-1, -1, 1);
  {
    SCOPED_TRACE("mirrored by the modelview");
    expectHalf(draw(), true);
  }
  imUseProgram(f);
  imUniform4f(imGetUniformLocation(f, "colour"), 1.0f, 0.0f, 1.0f, 1.0f);
  {
    SCOPED_TRACE("ftransform with the mirroring modelview");
    expectHalf(draw(), true);
  }
  imUseProgram(q);
  imUniform4f(imGetUniformLocation(q, "colour"), 1.0f, 0.0f, 1.0f, 1.0f);
  {
    SCOPED_TRACE("the projection alone");
    expectHalf(draw(), false);
  }
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace zticd
