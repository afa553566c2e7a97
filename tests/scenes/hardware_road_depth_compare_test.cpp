// Depth textures with a compare mode in fixed-function texturing on the
// installed machine: the generated pixel program's key follows the
// texture's compare mode as the draws validate it through opengl32.
#include <gtest/gtest.h>

#include <cstdint>

#include "gl_results_support.h"
#include "gl_state_support.h"
#include "hw/device/hw_context.h"
#include "scene_window.h"

namespace {

class DepthCompareRoad : public SceneWindow {
 protected:
  uint32_t unit0CompareBit() const { return gc_->hw.device.hwContext->ffeFragment.key.units[0][1] & 0x04000000u; }
};

void drawQuad() {
  glBegin(GL_QUADS);
  glTexCoord3f(0, 0, 0.5f);
  glVertex2f(-1, -1);
  glTexCoord3f(1, 0, 0.5f);
  glVertex2f(1, -1);
  glTexCoord3f(1, 1, 0.5f);
  glVertex2f(1, 1);
  glTexCoord3f(0, 1, 0.5f);
  glVertex2f(-1, 1);
  glEnd();
  glFinish();
}

// A 2 x 1 GL_DEPTH_COMPONENT texture on unit 0 with GL_TEXTURE_2D on: with
// GL_COMPARE_R_TO_TEXTURE unit 0's alpha word carries the depth-compare bit
// 0x04000000, with GL_NONE it is cleared; a disabled unit has none and,
// enabled again, takes its texture's bit back; a second texture bound
// brings its own mode.
TEST_F(DepthCompareRoad, UnitZerosDepthCompareBitFollowsTheTexturesCompareMode) {
  glViewport(0, 0, 64, 64);
  const float depths[2] = {0.25f, 0.75f};
  GLuint textures[2] = {};
  glGenTextures(2, textures);
  for (GLuint t : textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 2, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  glEnable(GL_TEXTURE_2D);
  const struct {
    const char* what;
    GLint mode;
    uint32_t bit;
  } rows[] = {
      {"compare", GL_COMPARE_R_TO_TEXTURE, 0x04000000u},
      {"none", GL_NONE, 0},
      {"compare again", GL_COMPARE_R_TO_TEXTURE, 0x04000000u},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, r.mode);
    drawQuad();
    EXPECT_EQ(unit0CompareBit(), r.bit);
  }
  glDisable(GL_TEXTURE_2D);
  drawQuad();
  EXPECT_EQ(unit0CompareBit(), 0u) << "disabled";
  glEnable(GL_TEXTURE_2D);
  drawQuad();
  EXPECT_EQ(unit0CompareBit(), 0x04000000u) << "enabled again";
  glBindTexture(GL_TEXTURE_2D, textures[1]);  // compare mode GL_NONE
  drawQuad();
  EXPECT_EQ(unit0CompareBit(), 0u) << "the other texture";
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  drawQuad();
  EXPECT_EQ(unit0CompareBit(), 0x04000000u) << "the first texture again";
  glDeleteTextures(2, textures);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

namespace {

// The comparison drawn: a 4 x 1 depth texture of 0.125, 0.375, 0.625 and
// 0.875 across a 64-pixel quad, each texel compared with r = 0.5 under
// GL_MODULATE of the colour (255, 128, 64, 255). A texel that passes gives
// the colour, one that fails black; the alpha stays 255 (the result is a
// luminance). With the compare mode GL_NONE the texel's depth itself is the
// luminance.
TEST_F(DepthCompareRoad, TheShadowComparisonDrawsTheColourWhereTheTexelPasses) {
  pixelSpace64();
  const float depths[4] = {0.125f, 0.375f, 0.625f, 0.875f};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 4, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  constexpr uint32_t kPass = 0xFF4080FFu, kFail = 0xFF000000u;
  const struct {
    const char* what;
    GLint mode, func;
    uint32_t texels[4];  // read at x = 8, 24, 40, 56
  } rows[] = {
      {"GL_LEQUAL", GL_COMPARE_R_TO_TEXTURE, GL_LEQUAL, {kFail, kFail, kPass, kPass}},
      {"GL_GEQUAL", GL_COMPARE_R_TO_TEXTURE, GL_GEQUAL, {kPass, kPass, kFail, kFail}},
      {"no comparison", GL_NONE, GL_LEQUAL, {0xFF081020u, 0xFF183060u, 0xFF28509Fu, 0xFF3870DFu}},
  };
  glColor4ub(255, 128, 64, 255);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, r.mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, r.func);
    glBegin(GL_QUADS);
    glTexCoord3f(0, 0.5f, 0.5f);
    glVertex2f(0, 0);
    glTexCoord3f(1, 0.5f, 0.5f);
    glVertex2f(64, 0);
    glTexCoord3f(1, 0.5f, 0.5f);
    glVertex2f(64, 64);
    glTexCoord3f(0, 0.5f, 0.5f);
    glVertex2f(0, 64);
    glEnd();
    glFinish();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rgbaAt(8 + 16 * k, 8), r.texels[k]) << "texel " << k;
  }
  glDisable(GL_TEXTURE_2D);
  glColor4ub(255, 255, 255, 255);
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
