// Depth textures with a compare mode in fixed-function texturing on the
// installed machine: the generated pixel program's key follows the
// texture's compare mode as the draws validate it through opengl32.
#include <gtest/gtest.h>

#include <cstdint>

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
