// Fixture of the window tests whose chip runs the buffers the drivers
// submit: what make-current left in the command buffer has run and the
// chip's logs are empty when a case starts.
#pragma once

#include <gtest/gtest.h>
#include <GL/gl.h>

#include <string>

#include "dispatch/gl_entry_decls.h"
#include "hw/hw_context.h"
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
  zticd::HwContext* hw_ = nullptr;
};

}  // namespace zticd_test
