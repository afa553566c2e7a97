// Draws with an ARB vertex and fragment program through the GL entry points
// on the adapter the process opened over the built kernel driver. The
// vertex program places the triangle by the bound modelview-projection
// matrix and passes a colour scaled by an environment parameter and a
// texture coordinate; the fragment program samples a bound 2 x 2 texture
// and mixes it with the colour and a local parameter (TEX, MAD, DP3, LRP).
// The window holds the pixels the programs compute: literal values, and
// the values the reference interpreter gives for the same token programs
// (the vertex program run at the three corners, its outputs interpolated
// at the pixel's centre, the fragment program run on them).
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "context/records/arb_programs.h"
#include "d3d9_token_interpreter.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/programs/hw_arb_programs.h"
#include "hw/device/hw_context.h"
#include "bridges/opengl/hw/hw_running_chip_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

const char kVertexText[] =
    "!!ARBvp1.0\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "PARAM scale = program.env[0];\n"
    "ATTRIB pos = vertex.position;\n"
    "DP4 result.position.x, mvp[0], pos;\n"
    "DP4 result.position.y, mvp[1], pos;\n"
    "DP4 result.position.z, mvp[2], pos;\n"
    "DP4 result.position.w, mvp[3], pos;\n"
    "MUL result.color, vertex.color, scale;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "END\n";

const char kFragmentText[] =
    "!!ARBfp1.0\n"
    "PARAM bias = program.local[1];\n"
    "PARAM k = {0.5, 0.25, 0.125, 0.0};\n"
    "TEMP s, t, d;\n"
    "TEX s, fragment.texcoord[0], texture[0], 2D;\n"
    "MAD t, fragment.color, k.x, bias;\n"
    "DP3 d, s, k;\n"
    "LRP result.color.xyz, k.x, t, s;\n"
    "MOV result.color.w, d.x;\n"
    "END\n";

// Texels (0, 0), (1, 0), (0, 1), (1, 1), RGBA.
const uint8_t kTexels[16] = {200, 40, 80, 255, 20, 220, 100, 255, 60, 120, 240, 255, 0, 0, 0, 0};

bool sampleTexels(void*, uint32_t, const float coord[4], uint32_t, float, float out[4]) {
  const auto wrap = [](float u) {
    const int32_t i = static_cast<int32_t>(std::floor(u * 2.0f));
    return static_cast<uint32_t>(((i % 2) + 2) % 2);
  };
  const uint8_t* t = kTexels + 8 * wrap(coord[1]) + 4 * wrap(coord[0]);
  for (uint32_t c = 0; c < 4; ++c) out[c] = static_cast<float>(t[c]) / 255.0f;
  return true;
}

// A declaration of the token program: usage, usage index, register type
// and number.
struct TokenDecl {
  uint32_t usage, index, type, number;
};

std::vector<TokenDecl> declarations(const uint32_t* tokens, uint32_t count) {
  std::vector<TokenDecl> out;
  for (uint32_t i = 1; i + 2 < count; ++i) {
    const uint32_t op = tokens[i] & 0xFFFF;
    if (op == 0xFFFF) break;
    if (op == 0xFFFE) {  // comment
      i += tokens[i] >> 16 & 0x7FFF;
      continue;
    }
    const uint32_t length = tokens[i] >> 24 & 0xF;
    if (op == 31) {
      const uint32_t r = tokens[i + 2];
      out.push_back({tokens[i + 1] & 0x1F, tokens[i + 1] >> 16 & 0xF, (r >> 28 & 7) | (r >> 8 & 0x18), r & 0x7FF});
    }
    i += length;
  }
  return out;
}

// One corner of the triangle: position, colour, texture coordinate.
struct Corner {
  float position[4], colour[4], texcoord[4];
};
// Corners in units the modelview matrix doubles and the projection
// glOrtho(0, 16, 0, 8) maps onto the 16 x 8 window.
const Corner kCorners[3] = {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}},
                            {{8, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}},
                            {{0, 4, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}}};

class HwArbProgramDraw : public zticd_test::HwRunningChipTest {
 protected:
  GLuint load(GLenum target, const char* text) {
    GLuint name = 0;
    glGenProgramsARB(1, &name);
    glBindProgramARB(target, name);
    glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)), text);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    return name;
  }
  void drawTriangle() {
    probeClearChipLogs();
    glBegin(GL_TRIANGLES);
    for (const Corner& c : kCorners) {
      glColor4fv(c.colour);
      glTexCoord2f(c.texcoord[0], c.texcoord[1]);
      glVertex2f(c.position[0], c.position[1]);
    }
    glEnd();
    glFinish();
    runChip();
  }
  // The reference interpreter's pixel (x, y) of the triangle, as bytes;
  // false when the pixel's centre lies outside it.
  bool referencePixel(uint32_t x, uint32_t y, uint8_t out[4]) {
    auto* vp = static_cast<const ArbHwProgram*>(gc_->arb.current[0]->hwRecord);
    auto* fp = static_cast<const ArbHwProgram*>(gc_->arb.current[1]->hwRecord);
    EXPECT_TRUE(vp && fp && vp->assembled && fp->assembled);
    if (!vp || !fp || !vp->assembled || !fp->assembled) return false;
    auto m = std::make_unique<zttest::TokenMachine>();
    float window[3][2], colour[3][4], texcoord[3][4];
    const std::vector<TokenDecl> inputs = declarations(vp->tokens, vp->tokenBytes / 4);
    for (uint32_t v = 0; v < 3; ++v) {
      *m = zttest::TokenMachine{};
      std::memcpy(m->reg[2], hw_->vertexConstantFile, sizeof hw_->vertexConstantFile);
      for (const TokenDecl& d : inputs) {
        if (d.type != 1) continue;
        const float* value = d.usage == 0    ? kCorners[v].position
                             : d.usage == 10 ? kCorners[v].colour
                             : d.usage == 5  ? kCorners[v].texcoord
                                             : nullptr;
        EXPECT_NE(value, nullptr) << "usage " << d.usage;
        if (value) std::memcpy(m->reg[1][d.number], value, 16);
      }
      EXPECT_TRUE(zttest::tokenRun(vp->tokens, vp->tokenBytes / 4, m.get())) << m->error;
      const float* p = m->reg[4][0];
      window[v][0] = (p[0] / p[3] + 1.0f) * 8.0f;
      window[v][1] = (p[1] / p[3] + 1.0f) * 4.0f;
      for (uint32_t k = 0; k < 4; ++k) colour[v][k] = std::clamp(m->reg[5][0][k], 0.0f, 1.0f);
      std::memcpy(texcoord[v], m->reg[6][0], 16);
    }
    // Barycentric weights of the pixel's centre.
    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
    const float area = (window[1][0] - window[0][0]) * (window[2][1] - window[0][1]) -
                       (window[2][0] - window[0][0]) * (window[1][1] - window[0][1]);
    const float b1 = ((px - window[0][0]) * (window[2][1] - window[0][1]) -
                      (window[2][0] - window[0][0]) * (py - window[0][1])) / area;
    const float b2 = ((window[1][0] - window[0][0]) * (py - window[0][1]) -
                      (px - window[0][0]) * (window[1][1] - window[0][1])) / area;
    const float b0 = 1.0f - b1 - b2;
    if (b0 < 0 || b1 < 0 || b2 < 0) return false;
    *m = zttest::TokenMachine{};
    std::memcpy(m->reg[2], hw_->pixelConstantFile, sizeof hw_->pixelConstantFile);
    for (uint32_t k = 0; k < 4; ++k) {
      m->reg[1][0][k] = b0 * colour[0][k] + b1 * colour[1][k] + b2 * colour[2][k];
      m->reg[3][0][k] = b0 * texcoord[0][k] + b1 * texcoord[1][k] + b2 * texcoord[2][k];
    }
    m->sampler.sample = sampleTexels;
    EXPECT_TRUE(zttest::tokenRun(fp->tokens, fp->tokenBytes / 4, m.get())) << m->error;
    for (uint32_t k = 0; k < 4; ++k)
      out[k] = static_cast<uint8_t>(std::lround(std::clamp(m->reg[8][0][k], 0.0f, 1.0f) * 255.0f));
    return true;
  }

};

struct PixelCase {
  uint32_t x, y;
  uint8_t rgba[4];
};

TEST_F(HwArbProgramDraw, TheWindowHoldsWhatTheProgramsCompute) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
  // GL_TEXTURE_2D stays disabled: the fragment program's texture[0], 2D
  // names the unit and its target.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 16.0, 0.0, 8.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScalef(2.0f, 2.0f, 1.0f);
  const GLuint vertex = load(GL_VERTEX_PROGRAM_ARB, kVertexText);
  const GLuint fragment = load(GL_FRAGMENT_PROGRAM_ARB, kFragmentText);
  const GLfloat scale[4] = {0.5f, 1.0f, 0.75f, 1.0f};
  glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 0, scale);
  const GLfloat bias[4] = {0.25f, 0.125f, 0.0f, 0.5f};
  glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 1, bias);
  glEnable(GL_VERTEX_PROGRAM_ARB);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  drawTriangle();
  auto* vp = static_cast<const ArbHwProgram*>(gc_->arb.current[0]->hwRecord);
  auto* fp = static_cast<const ArbHwProgram*>(gc_->arb.current[1]->hwRecord);
  ASSERT_NE(vp, nullptr);
  ASSERT_NE(fp, nullptr);
  EXPECT_NE(vp->shader, nullptr);
  EXPECT_NE(fp->shader, nullptr);
  EXPECT_EQ(hw_->drawStages.vertex.chosen, vp->shader);
  EXPECT_EQ(hw_->drawStages.pixel.chosen, fp->shader);


  // Pixel (x, y) of the window: s = (x + 0.5) / 16 and t = (y + 0.5) / 8
  // are both the texture coordinate and the weights of the second and third
  // corners' colours. Texels (0, 0), (1, 0), (0, 1); (12, 6) lies outside.
  const PixelCase kInside[] = {{2, 2, {149, 46, 55, 120}},
                               {9, 1, {49, 164, 59, 78}},
                               {2, 5, {67, 86, 153, 90}},
                               {5, 3, {139, 58, 61, 120}}};
  for (const PixelCase& c : kInside) {
    SCOPED_TRACE("pixel " + std::to_string(c.x) + ", " + std::to_string(c.y));
    uint8_t got[4] = {}, reference[4] = {};
    glReadPixels(static_cast<GLint>(c.x), static_cast<GLint>(c.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
    ASSERT_TRUE(referencePixel(c.x, c.y, reference));
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(got[k], c.rgba[k], 1) << "component " << k;
      EXPECT_NEAR(got[k], reference[k], 1) << "component " << k << " against the interpreter";
    }
  }
  uint8_t outside[4] = {1, 1, 1, 1}, unused[4];
  glReadPixels(12, 6, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
  EXPECT_FALSE(referencePixel(12, 6, unused));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(outside[k], 0u) << k;

  // A new environment parameter reaches the next draw: the colour's red
  // scale 0 moves pixel (2, 2)'s red to 0.5 x 0.25 + 0.5 x 200 / 255.
  const GLfloat noRed[4] = {0.0f, 1.0f, 0.75f, 1.0f};
  glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 0, noRed);
  glClear(GL_COLOR_BUFFER_BIT);
  drawTriangle();
  uint8_t got[4] = {}, reference[4] = {};
  glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
  ASSERT_TRUE(referencePixel(2, 2, reference));
  const uint8_t want[4] = {132, 46, 55, 120};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(got[k], want[k], 1) << k;
    EXPECT_NEAR(got[k], reference[k], 1) << k;
  }

  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glDeleteProgramsARB(1, &vertex);
  glDeleteProgramsARB(1, &fragment);
  glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace zticd
