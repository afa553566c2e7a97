// Fixture of the window tests whose chip runs the buffers the drivers
// submit: what make-current left in the command buffer has run and the
// chip's logs are empty when a case starts.
#pragma once

#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_context.h"
#include "hw_window_context_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd_test {

class HwRunningChipTest : public HwWindowContextTest {
 protected:
  void SetUp() override {
    chipAtGart_ = true;  // the chip runs the submitted buffers
    HwWindowContextTest::SetUp();
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    zticd::glFinish();
    runChip();
    probeClearChipLogs();
  }
  // Runs the chip until it has completed every submitted buffer, and
  // expects it to have stopped on nothing.
  void runChip() {
    for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i)
      probeRunChip();
    std::string status;
    EXPECT_EQ(probeChipStatus(&status), 0u) << status;
  }
  // The 16 x 8 window cleared to green, with the chip's logs emptied; the
  // caller draws, then finishDraw runs the chip and gives its last draw.
  void clearToGreen() {
    zticd::glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    zticd::glClear(GL_COLOR_BUFFER_BIT);
    probeClearChipLogs();
  }
  ProbeDraw finishDraw() {
    zticd::glFinish();
    runChip();
    const std::vector<ProbeDraw> draws = probeDraws();
    return draws.empty() ? ProbeDraw{} : draws.back();
  }
  // The window cleared to green and covered by a blue quad from (-1, -1)
  // to (1, 1) in object coordinates; the chip's last draw.
  ProbeDraw drawBlueQuad() {
    clearToGreen();
    zticd::glColor3f(0, 0, 1);
    zticd::glBegin(GL_QUADS);
    zticd::glVertex2f(-1, -1);
    zticd::glVertex2f(1, -1);
    zticd::glVertex2f(1, 1);
    zticd::glVertex2f(-1, 1);
    zticd::glEnd();
    return finishDraw();
  }
  // A new ARB vertex program of `text`, left bound.
  GLuint loadVertexProgram(const char* text) {
    GLuint id = 0;
    zticd::glGenProgramsARB(1, &id);
    zticd::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, id);
    zticd::glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                              static_cast<GLsizei>(std::strlen(text)), text);
    return id;
  }
  // The 16 x 8 window's pixels as glReadPixels returns them (RGBA bytes, row
  // 0 at the bottom).
  std::vector<uint32_t> readWindow() {
    std::vector<uint32_t> pixels(16 * 8, 0xEEEEEEEEu);
    zticd::glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // Runs the chip and expects each pixel of the window read back to be `on`
  // where bit x of rows[y] is set and `off` elsewhere.
  void expectWindowRows(const uint16_t rows[8], uint32_t on, uint32_t off, const std::string& what) {
    const ProbeDraw d = finishDraw();
    EXPECT_EQ(d.stop, "") << what;
    const std::vector<uint32_t> pixels = readWindow();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[16 * y + x], (rows[y] >> x & 1) ? on : off) << what << ": " << x << ", " << y;
  }
  zticd::HwContext* hw_ = nullptr;
};

}  // namespace zticd_test
