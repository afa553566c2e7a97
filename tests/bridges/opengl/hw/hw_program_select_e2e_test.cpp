// Per-draw program selection through the GL entry points on the adapter the
// process opened over the built kernel driver: a stage whose program kind
// has no hardware program yet draws nothing (never with another stage's
// program) and draws again once the GL state gives it back to fixed
// function.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>

#include "dispatch/gl_entry_decls.h"
#include "hw/hw_context.h"
#include "hw_window_context_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

class HwProgramSelect : public zticd_test::HwWindowContextTest {
 protected:
  void SetUp() override {
    chipAtGart_ = true;  // the chip runs the submitted buffers
    zticd_test::HwWindowContextTest::SetUp();
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    // What make-current left in the command buffer runs first.
    glFinish();
    runChip();
    probeClearChipLogs();
  }
  void runChip() {
    for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();
    std::string status;
    EXPECT_EQ(probeChipStatus(&status), 0u) << status;
  }
  // The chip draws of one glBegin/glEnd triangle.
  size_t drawTriangle() {
    probeClearChipLogs();
    glBegin(GL_TRIANGLES);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    glFinish();
    runChip();
    return probeDraws().size();
  }
  HwContext* hw_ = nullptr;
};

TEST_F(HwProgramSelect, AStageWithoutAHardwareProgramDrawsNothing) {
  ASSERT_EQ(drawTriangle(), 1u) << "fixed function draws";
  EXPECT_EQ(hw_->vertexPipelineMode, 0u);
  EXPECT_EQ(hw_->fragmentPipelineMode, 0u);

  struct Case {
    const char* what;
    GLenum cap;
    GLboolean on;
    uint32_t vertexMode, fragmentMode;
    uint8_t missing;
    size_t draws;
  } const cases[] = {
      {"ARB vertex programs on", GL_VERTEX_PROGRAM_ARB, GL_TRUE, 2, 0, 0x1, 0},
      {"ARB vertex programs off again", GL_VERTEX_PROGRAM_ARB, GL_FALSE, 0, 0, 0, 1},
      {"ARB fragment programs on", GL_FRAGMENT_PROGRAM_ARB, GL_TRUE, 0, 2, 0x4, 0},
      {"ARB fragment programs off again", GL_FRAGMENT_PROGRAM_ARB, GL_FALSE, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.on)
      glEnable(c.cap);
    else
      glDisable(c.cap);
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

}  // namespace
}  // namespace zticd
