// Draws with an EXT_vertex_shader or ATI_fragment_shader object through the
// GL entry points on the adapter the process opened over the built kernel
// driver: the per-draw selection puts the object's shader on its stage, the
// values the shader reads (invariants, local constants and bound GL state;
// the fragment shader's constants) stand in the stage's constant buffer the
// chip reads, at selection and again after a change, and the window holds
// the pixels the two shaders place and colour.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "ffshader/afs_translate.h"
#include "ffshader/evs_translate.h"
#include "hw/device/hw_context.h"
#include "bridges/opengl/hw/hw_running_chip_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

class HwExtObjectsDraw : public zticd_test::HwRunningChipTest {
 protected:
  // One glBegin/glEnd triangle over the lower left half of the window; the
  // chip's last draw.
  ProbeDraw drawTriangle() {
    probeClearChipLogs();
    glBegin(GL_TRIANGLES);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glFinish();
    runChip();
    const std::vector<ProbeDraw> draws = probeDraws();
    if (draws.empty()) return {};
    return draws.back();
  }
  // Register `reg` of the constant buffer 0 whose address the draw's
  // register (group, index) holds.
  static void constantOf(const ProbeDraw& d, uint32_t group, uint32_t index, uint32_t reg, float out[4]) {
    std::memset(out, 0, 16);
    ASSERT_EQ(d.registers.size() > group * 256 + index, true);
    const uint32_t base = d.registers[group * 256 + index];
    ASSERT_NE(base, 0u);
    ASSERT_TRUE(probeChipRead(base + 16 * reg, out, 16));
  }
  static void expectConstant(const ProbeDraw& d, uint32_t group, uint32_t index, uint32_t reg,
                             const float (&want)[4]) {
    float got[4];
    constantOf(d, group, index, reg, got);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(got[c], want[c]) << "register " << reg << " component " << c;
  }
};

// The vertex stage's constant buffer 0 is group 10 index 128.
TEST_F(HwExtObjectsDraw, AnExtVertexShaderDrawSendsItsInvariantAndBoundState) {
  const GLuint name = glGenVertexShadersEXT(1);
  glBindVertexShaderEXT(name);
  const GLuint position = glBindParameterEXT(GL_CURRENT_VERTEX_EXT);
  const GLuint colour = glGenSymbolsEXT(GL_VECTOR_EXT, GL_INVARIANT_EXT, GL_FULL_RANGE_EXT, 1);
  const GLuint fogEnd = glBindParameterEXT(GL_FOG_END);
  EXPECT_EQ(fogEnd, 0xC0000000u);
  const GLuint scale = glGenSymbolsEXT(GL_VECTOR_EXT, GL_LOCAL_CONSTANT_EXT, GL_FULL_RANGE_EXT, 1);
  glBeginVertexShaderEXT();
  glShaderOp1EXT(GL_OP_MOV_EXT, GL_OUTPUT_VERTEX_EXT, position);
  glShaderOp1EXT(GL_OP_MOV_EXT, GL_OUTPUT_COLOR0_EXT, colour);
  glShaderOp1EXT(GL_OP_MOV_EXT, GL_OUTPUT_FOG_EXT, fogEnd);
  glShaderOp1EXT(GL_OP_MOV_EXT, GL_OUTPUT_TEXTURE_COORD0_EXT, scale);
  glEndVertexShaderEXT();
  ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  const GLfloat value[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  glSetInvariantEXT(colour, GL_FLOAT, value);
  const GLfloat scaleValue[4] = {3.0f, 5.0f, 7.0f, 9.0f};
  glSetLocalConstantEXT(scale, GL_FLOAT, scaleValue);
  glFogf(GL_FOG_END, 4.0f);
  glEnable(GL_VERTEX_SHADER_EXT);
  ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));

  const ProbeDraw first = drawTriangle();
  EXPECT_EQ(first.stop, "");
  EXPECT_EQ(hw_->vertexPipelineMode, 1u);
  auto* rec = static_cast<const EvsHwShaderRecord*>(gc_->evs.current->hwRecord);
  ASSERT_NE(rec, nullptr);
  ASSERT_NE(rec->shader, nullptr);
  EXPECT_EQ(hw_->drawStages.vertex.chosen, rec->shader);
  EXPECT_EQ(hw_->boundVertexShaderExt, gc_->evs.current);
  // c0 the invariant, c1 the fog parameters (density 1, start 0, end 4,
  // 1 / (end - start)), c2 the local constant.
  expectConstant(first, 10, 128, 0, {0.25f, 0.5f, 0.75f, 1.0f});
  expectConstant(first, 10, 128, 1, {1.0f, 0.0f, 4.0f, 0.25f});
  expectConstant(first, 10, 128, 2, {3.0f, 5.0f, 7.0f, 9.0f});

  // The next draw sends what changed.
  glFogf(GL_FOG_END, 8.0f);
  const GLfloat other[4] = {-1.0f, 2.0f, 0.5f, 0.0f};
  glSetInvariantEXT(colour, GL_FLOAT, other);
  const ProbeDraw second = drawTriangle();
  EXPECT_EQ(second.stop, "");
  expectConstant(second, 10, 128, 0, {-1.0f, 2.0f, 0.5f, 0.0f});
  expectConstant(second, 10, 128, 1, {1.0f, 0.0f, 8.0f, 0.125f});
  // And a local constant of its own.
  const GLfloat otherScale[4] = {-3.0f, 0.0f, 1.0f, 2.0f};
  glSetLocalConstantEXT(scale, GL_FLOAT, otherScale);
  const ProbeDraw third = drawTriangle();
  EXPECT_EQ(third.stop, "");
  expectConstant(third, 10, 128, 2, {-3.0f, 0.0f, 1.0f, 2.0f});
  expectConstant(third, 10, 128, 0, {-1.0f, 2.0f, 0.5f, 0.0f});
  glDisable(GL_VERTEX_SHADER_EXT);
  glDeleteVertexShaderEXT(name);
}

// The pixel stage's constant buffer 0 is group 13 index 52; the shader
// writes GL_CON_2_ATI, which the window then holds.
TEST_F(HwExtObjectsDraw, AnAtiFragmentShaderDrawSendsItsConstantAndLeavesItsColour) {
  const GLuint name = glGenFragmentShadersATI(1);
  glBindFragmentShaderATI(name);
  glBeginFragmentShaderATI();
  glColorFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_NONE, GL_CON_2_ATI, GL_NONE, GL_NONE);
  glAlphaFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_CON_2_ATI, GL_NONE, GL_NONE);
  glEndFragmentShaderATI();
  ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  const GLfloat value[4] = {0.5f, 0.25f, 1.0f, 0.75f};
  glSetFragmentShaderConstantATI(GL_CON_2_ATI, value);
  glEnable(GL_FRAGMENT_SHADER_ATI);
  ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  const ProbeDraw first = drawTriangle();
  EXPECT_EQ(first.stop, "");
  EXPECT_EQ(hw_->fragmentPipelineMode, 1u);
  auto* rec = static_cast<const AfsHwShaderRecord*>(gc_->afs.current->hwRecord);
  ASSERT_NE(rec, nullptr);
  ASSERT_NE(rec->shader, nullptr);
  EXPECT_EQ(hw_->drawStages.pixel.chosen, rec->shader);
  expectConstant(first, 13, 52, 2, {0.5f, 0.25f, 1.0f, 0.75f});

  const GLfloat other[4] = {1.0f, 0.0f, 0.5f, 1.0f};
  glSetFragmentShaderConstantATI(GL_CON_2_ATI, other);
  const ProbeDraw second = drawTriangle();
  EXPECT_EQ(second.stop, "");
  expectConstant(second, 13, 52, 2, {1.0f, 0.0f, 0.5f, 1.0f});
  // Inside the triangle (pixel 2, 2) the constant's colour; outside (14, 6)
  // the clear colour.
  uint8_t inside[4] = {}, outside[4] = {};
  glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
  glReadPixels(14, 6, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
  const uint8_t wantInside[4] = {255, 0, 128, 255}, wantOutside[4] = {0, 0, 0, 0};
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(inside[c], wantInside[c], 1) << c;
    EXPECT_EQ(outside[c], wantOutside[c]) << c;
  }
  glDisable(GL_FRAGMENT_SHADER_ATI);
  glDeleteFragmentShaderATI(name);
}

// Both kinds at once: the EXT shader places the triangle (its position is
// the current vertex, moved by an invariant), the ATI shader colours it.
TEST_F(HwExtObjectsDraw, AnExtVertexShaderPlacesWhatAnAtiFragmentShaderColours) {
  const GLuint vertexName = glGenVertexShadersEXT(1);
  glBindVertexShaderEXT(vertexName);
  const GLuint position = glBindParameterEXT(GL_CURRENT_VERTEX_EXT);
  const GLuint offset = glGenSymbolsEXT(GL_VECTOR_EXT, GL_INVARIANT_EXT, GL_FULL_RANGE_EXT, 1);
  glBeginVertexShaderEXT();
  glShaderOp2EXT(GL_OP_ADD_EXT, GL_OUTPUT_VERTEX_EXT, position, offset);
  glEndVertexShaderEXT();
  // Half a window to the right: the triangle's corners at (0, -1), (2, -1), (0, 1).
  const GLfloat shift[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  glSetInvariantEXT(offset, GL_FLOAT, shift);
  const GLuint fragmentName = glGenFragmentShadersATI(1);
  glBindFragmentShaderATI(fragmentName);
  glBeginFragmentShaderATI();
  glColorFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_NONE, GL_CON_2_ATI, GL_NONE, GL_NONE);
  glAlphaFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_CON_2_ATI, GL_NONE, GL_NONE);
  glEndFragmentShaderATI();
  const GLfloat colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  glSetFragmentShaderConstantATI(GL_CON_2_ATI, colour);
  glEnable(GL_VERTEX_SHADER_EXT);
  glEnable(GL_FRAGMENT_SHADER_ATI);
  ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const ProbeDraw d = drawTriangle();
  EXPECT_EQ(d.stop, "");
  EXPECT_EQ(hw_->vertexPipelineMode, 1u);
  EXPECT_EQ(hw_->fragmentPipelineMode, 1u);
  // Of the 16 x 8 window: pixel (10, 2) inside the moved triangle, (2, 2)
  // where it was before the move.
  uint8_t inside[4] = {}, before[4] = {};
  glReadPixels(10, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
  glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, before);
  const uint8_t green[4] = {0, 255, 0, 255}, clear[4] = {0, 0, 0, 0};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(inside[c], green[c]) << c;
    EXPECT_EQ(before[c], clear[c]) << c;
  }
  glDisable(GL_VERTEX_SHADER_EXT);
  glDisable(GL_FRAGMENT_SHADER_ATI);
  glDeleteVertexShaderEXT(vertexName);
  glDeleteFragmentShaderATI(fragmentName);
}

}  // namespace
}  // namespace zticd
