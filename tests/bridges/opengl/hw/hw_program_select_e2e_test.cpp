// Per-draw program selection through the GL entry points on the adapter the
// process opened over the built kernel driver: a stage whose program kind
// has no hardware program yet draws nothing (never with another stage's
// program) and draws again once the GL state gives it back to fixed
// function.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <vector>
#include <string>

#include "dispatch/gl_entry_decls.h"
#include "ffshader/ffe_pixel_cache.h"
#include "hw/hw_context.h"
#include "hw_window_context_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

// The tests change GL state, draw one triangle with drawTriangle, and then read from the hardware
// context what that draw selected. The selection fields are therefore looked at after a draw, not
// straight after the state change.
class HwProgramSelect : public zticd_test::HwWindowContextTest {
 protected:
  void SetUp() override {
    // Set ahead of the base SetUp, so that the flag already holds while the base class does its
    // own set-up.
    chipAtGart_ = true;  // the chip runs the submitted buffers
    zticd_test::HwWindowContextTest::SetUp();
    hw_ = gc_->hw.device.hwContext;
    // A fatal failure in SetUp keeps the test body from running, so the tests use hw_ without
    // checking it again.
    ASSERT_NE(hw_, nullptr);
    // What make-current left in the command buffer runs first.
    glFinish();
    runChip();
    // Forgets whatever the set-up made the chip log, so that the tests start from empty logs.
    probeClearChipLogs();
  }
  // Runs the chip until the completed fence reaches the submitted one. The limit of 16 rounds
  // keeps a fence that never catches up from hanging the test.
  void runChip() {
    for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();
    std::string status;
    EXPECT_EQ(probeChipStatus(&status), 0u) << status;
  }
  // The chip draws of one glBegin/glEnd triangle.
  size_t drawTriangle() {
    // The count returned below is the size of the whole draw log, so draws of an earlier call have
    // to go first.
    probeClearChipLogs();
    glBegin(GL_TRIANGLES);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    // Commands may still sit in the command buffer after glEnd; they have to be submitted before
    // the chip is run, or the triangle would be missing from the count.
    glFinish();
    runChip();
    return probeDraws().size();
  }
  // Borrowed from the GL context gc_; the fixture does not free it.
  HwContext* hw_ = nullptr;
};

TEST_F(HwProgramSelect, AStageWithoutAHardwareProgramDrawsNothing) {
  // The baseline: without this one draw, the zero counts below would prove nothing about the
  // program kind.
  ASSERT_EQ(drawTriangle(), 1u) << "fixed function draws";
  EXPECT_EQ(hw_->vertexPipelineMode, 0u);
  EXPECT_EQ(hw_->fragmentPipelineMode, 0u);

  struct Case {
    const char* what;
    GLenum cap;
    GLboolean on;
    uint32_t vertexMode, fragmentMode;
    // One bit per stage that had no program for the draw: 0x1 for the vertex stage, 0x4 for the
    // fragment stage.
    uint8_t missing;
    size_t draws;
  } const cases[] = {
      {"ARB vertex programs on", GL_VERTEX_PROGRAM_ARB, GL_TRUE, 2, 0, 0x1, 0},
      {"ARB vertex programs off again", GL_VERTEX_PROGRAM_ARB, GL_FALSE, 0, 0, 0, 1},
      {"ARB fragment programs on", GL_FRAGMENT_PROGRAM_ARB, GL_TRUE, 0, 2, 0x4, 0},
      {"ARB fragment programs off again", GL_FRAGMENT_PROGRAM_ARB, GL_FALSE, 0, 0, 0, 1},
  };
  // The cases build on each other: each "off again" row undoes the row before it, so the fragment
  // rows start from fixed function in both stages.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.on)
      glEnable(c.cap);
    else
      glDisable(c.cap);
    // Rules out a rejected enable or disable as the reason for the draw count that follows.
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(drawTriangle(), c.draws);
    EXPECT_EQ(hw_->vertexPipelineMode, c.vertexMode);
    EXPECT_EQ(hw_->fragmentPipelineMode, c.fragmentMode);
    EXPECT_EQ(hw_->programSelection.missingStages, c.missing);
  }
  // Back to fixed function, the generated programs' constants go to the
  // constant files again.
  EXPECT_EQ(hw_->ffeVertex.constants, hw_->vertexConstantFile);
  EXPECT_EQ(hw_->ffeFragment.constantFile, hw_->pixelConstantFile);
}

TEST_F(HwProgramSelect, EachDrawFindsThePixelProgramOfItsOwnFragmentKey) {
  // Context creation made the pixel program cache.
  ASSERT_NE(hw_->ffeFragment.pool, nullptr);
  // Fragment colour clamping is on by default: bit 27 in every key.
  struct Case {
    const char* what;
    // Each function changes only what differs from the case before, so the order of the rows
    // matters: "exp fog" sets just the mode and relies on GL_FOG still being enabled.
    void (*state)();
    // On top of 0x08000000, linear fog adds 0x02000000 and exp fog 0x04000000; exp2 fog and colour
    // sum together add 0x07000000, which gives 0x0F000000.
    uint32_t control;  // the fragment key's control word
    // An index into entries, so it must be smaller than the row's own: row 4 finds the program of
    // row 0 again, and row 5 that of row 1.
    int sameAs;        // the earlier case whose program the draw finds again, else -1
  } const cases[] = {
      {"unlit, coloured", [] {}, 0x08000000u, -1},
      {"linear fog", [] { glEnable(GL_FOG); glFogi(GL_FOG_MODE, GL_LINEAR); }, 0x0A000000u, -1},
      {"exp fog", [] { glFogi(GL_FOG_MODE, GL_EXP); }, 0x0C000000u, -1},
      {"exp2 fog with colour sum", [] {
         glFogi(GL_FOG_MODE, GL_EXP2);
         glEnable(GL_COLOR_SUM);
       }, 0x0F000000u, -1},
      {"unlit again", [] {
         glDisable(GL_FOG);
         glDisable(GL_COLOR_SUM);
       }, 0x08000000u, 0},
      {"linear fog again", [] { glEnable(GL_FOG); glFogi(GL_FOG_MODE, GL_LINEAR); }, 0x0A000000u, 1},
  };
  std::vector<const FfeFragmentCacheEntry*> entries;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.state();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(drawTriangle(), 1u);
    const FfeFragmentState& f = hw_->ffeFragment;
    EXPECT_EQ(f.key.control, c.control);
    const FfeFragmentCacheEntry* e = f.currentEntry;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::memcmp(&e->key, &f.key, sizeof f.key), 0) << "the entry of the draw's own key";
    // The draw has to leave the change mark cleared once the entry matches the key.
    EXPECT_EQ(f.keyChanged, 0u);
    EXPECT_NE(e->shader, nullptr) << "the generated program compiled";
    // The choice and the binding are separate fields, checked one by one: a program could be
    // chosen for the draw and yet not be bound.
    EXPECT_EQ(hw_->drawStages.pixel.chosen, e->shader);
    EXPECT_EQ(hw_->drawStages.pixel.bound, e->shader) << "and the draw bound it";
    if (c.sameAs >= 0) {
      EXPECT_EQ(e, entries[c.sameAs]) << "found again in the cache";
    } else {
      for (const FfeFragmentCacheEntry* before : entries) EXPECT_NE(e, before) << "a program of its own";
    }
    // Stored for repeated programs too, so that position in entries and row number stay equal for
    // sameAs.
    entries.push_back(e);
  }
}

// Textured environments: the generated pixel programs sample unit 0 and
// compile, each into a program of its own.
TEST_F(HwProgramSelect, TheGeneratedPixelProgramsOfTexturedStatesCompile) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // The default minification filter uses mipmaps. With level 0 alone the texture would be
  // incomplete, and GL would treat the unit as if texturing were disabled, leaving no textured
  // program to test.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glEnable(GL_TEXTURE_2D);
  struct Case {
    const char* what;
    GLint mode;
  } const cases[] = {
      {"modulate", GL_MODULATE}, {"decal", GL_DECAL}, {"replace", GL_REPLACE},
      {"blend", GL_BLEND},       {"add", GL_ADD},
  };
  std::vector<const FfeFragmentCacheEntry*> entries;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The environment mode is the only state that changes between the draws, so a different cache
    // entry can come only from the mode being part of the key.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.mode);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(drawTriangle(), 1u);
    const FfeFragmentCacheEntry* e = hw_->ffeFragment.currentEntry;
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->shader, nullptr) << "the generated program compiled";
    EXPECT_EQ(hw_->drawStages.pixel.bound, e->shader) << "and the draw bound it";
    for (const FfeFragmentCacheEntry* before : entries) EXPECT_NE(e, before) << "a program of its own";
    entries.push_back(e);
  }
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &name);
}

TEST_F(HwProgramSelect, TheGeneratedVertexProgramsOfCommonStatesCompile) {
  struct Case {
    const char* what;
    void (*state)();
    // Bit 0 stands for GL_LIGHT0. The mask follows GL_LIGHTING as well: the fog rows expect 0
    // although GL_LIGHT0 itself is never disabled.
    uint32_t lightKinds;  // active light mask
  } const cases[] = {
      {"unlit, coloured", [] {}, 0x0},
      {"one directional light", [] {
         // A fourth component of 0 makes the light directional; the 1 in the next case gives it a
         // position, which a spot light needs.
         const GLfloat direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
         glLightfv(GL_LIGHT0, GL_POSITION, direction);
       }, 0x1},
      {"two-sided spot light", [] {
         const GLfloat position[4] = {0.0f, 0.0f, 2.0f, 1.0f};
         const GLfloat direction[3] = {0.0f, 0.0f, -1.0f};
         // GL_LIGHTING and GL_LIGHT0 are still enabled from the case before.
         glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
         glLightfv(GL_LIGHT0, GL_POSITION, position);
         glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
         // The default cutoff of 180 degrees means no cone at all; any value from 0 to 90 makes
         // the light a spot light.
         glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 30.0f);
         glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 2.0f);
       }, 0x1},
      {"unlit with linear fog", [] {
         glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
         glDisable(GL_LIGHTING);
         glEnable(GL_FOG);
         glFogi(GL_FOG_MODE, GL_LINEAR);
       }, 0x0},
      {"unlit with exp fog", [] { glFogi(GL_FOG_MODE, GL_EXP); }, 0x0},
      {"sphere-map coordinates", [] {
         glDisable(GL_FOG);
         glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
         glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
         glEnable(GL_TEXTURE_GEN_S);
         glEnable(GL_TEXTURE_GEN_T);
       }, 0x0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.state();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(drawTriangle(), 1u);
    const FfeCacheEntry* e = hw_->ffeVertex.currentEntry;
    ASSERT_NE(e, nullptr);
    // Unlike the pixel program tests, this one does not ask for a different entry in each case,
    // only for one that matches the draw's own key byte for byte.
    EXPECT_EQ(std::memcmp(&e->key, &hw_->ffeVertex.key, sizeof e->key), 0) << "the entry of the draw's own key";
    EXPECT_NE(e->shader, nullptr) << "the generated program compiled";
    EXPECT_EQ(hw_->drawStages.vertex.chosen, e->shader);
    EXPECT_EQ(hw_->ffeVertex.activeLightMask, c.lightKinds);
  }
}

}  // namespace
}  // namespace zticd
