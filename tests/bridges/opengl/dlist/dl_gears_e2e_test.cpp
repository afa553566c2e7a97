// The gears scene (tests/scenes/gears_scene.h) drawn from its display lists
// through the GL entry points on a 64 x 64 window of the adapter the process
// opened over the built kernel driver, the chip running the submitted
// buffers: the frame read back matches the one the system's software GL
// draws in the reference program (a process of its own).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridges/opengl/icd/wgl_make_current_support.h"
#include "dispatch/gl_entry_decls.h"
#include "gears_scene.h"
#include "icd/icd_context.h"
#include "kernel_submission_probe.h"

namespace zticd_test {
namespace {

constexpr size_t kFrameBytes = size_t{zttest::kGearsSize} * zttest::kGearsSize * 4;

std::vector<unsigned char> referenceFrame() {
  // The reference GL keeps blocks until exit that the leak check would
  // count against the reference program.
  const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + ZT_OSMESA_GEARS_REFERENCE + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::vector<unsigned char> frame(kFrameBytes + 1);
  const size_t got = std::fread(frame.data(), 1, frame.size(), pipe);
  if (pclose(pipe) != 0 || got != kFrameBytes) return {};
  frame.pop_back();
  return frame;
}

void runChip() {
  for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();
}
// glFinish, then the chip runs what was submitted, as the installed machine's
// chip would by itself.
void finishAndRun() {
  zticd::glFinish();
  runChip();
}

class DlGearsE2eTest : public MakeCurrentTest {
 protected:
  void SetUp() override {
    chipAtGart_ = true;  // the chip runs the submitted buffers
    MakeCurrentTest::SetUp();
    w_ = makeWindow(kFormatA, 40, 30, zttest::kGearsSize, zttest::kGearsSize, WS_POPUP | WS_VISIBLE);
    handle_ = zticd::icdCreateLayerContext(w_.hdc, 0);
    ASSERT_NE(handle_, 0u);
    ASSERT_NE(makeCurrent(w_.hdc, handle_), nullptr);
    gc_ = contextOf(handle_)->glContext;
    ASSERT_NE(gc_, nullptr);
  }
  void TearDown() override {
    zticd::icdDrvReleaseContext(0);
    if (handle_) zticd::icdDeleteContext(handle_);
    closeWindow(w_);
    MakeCurrentTest::TearDown();
  }
  TestWindow w_;
  uint32_t handle_ = 0;
  zticd::GlContext* gc_ = nullptr;
};

// Per channel within 8 of 255 (the two renderers light a face's vertices in
// different float orders and round differently), and at most 2% of the
// pixels beyond that (pixels on the faces' edges, which the two rasterisers
// may assign to either face). Each gear has its own modelview matrix and
// material: a back end that sent only the first draw's constants shows one
// red gear with its bore filled (677 of 4096 pixels beyond 8).
TEST_F(DlGearsE2eTest, TheGearsFrameMatchesTheSoftwareGl) {
  const std::vector<unsigned char> reference = referenceFrame();
  ASSERT_EQ(reference.size(), kFrameBytes) << "the reference program drew no frame";
  size_t lit = 0;
  for (size_t p = 0; p < kFrameBytes; p += 4) lit += reference[p] + reference[p + 1] + reference[p + 2] > 0;
  ASSERT_GT(lit, kFrameBytes / 4 / 4) << "the reference frame shows little of the gears";

  static const zttest::GearsGl gl = {
      zticd::glGenLists, zticd::glNewList, zticd::glEndList, zticd::glCallList, zticd::glDeleteLists,
      zticd::glBegin, zticd::glEnd, zticd::glVertex3f, zticd::glNormal3f, zticd::glEnable, zticd::glLightfv,
      zticd::glMaterialfv, zticd::glViewport, zticd::glMatrixMode, zticd::glLoadIdentity, zticd::glFrustum,
      zticd::glTranslatef, zticd::glRotatef, zticd::glPushMatrix, zticd::glPopMatrix, zticd::glClearColor,
      zticd::glClear, zticd::glReadPixels, finishAndRun};
  std::vector<unsigned char> ours(kFrameBytes, 0xEE);
  zttest::renderGears(gl, ours.data());
  EXPECT_EQ(gc_->errorLatch, 0u);
  std::string status;
  EXPECT_EQ(probeChipStatus(&status), 0u) << status;

  size_t differ = 0, beyond = 0;
  std::string first;
  for (size_t p = 0; p < kFrameBytes; p += 4) {
    bool d = false, b = false;
    for (size_t c = 0; c < 4; ++c) {
      const int delta = std::abs(int{ours[p + c]} - int{reference[p + c]});
      d |= delta != 0;
      b |= delta > 8;
    }
    differ += d;
    if (b && beyond++ == 0) {
      const size_t i = p / 4;
      first = "(" + std::to_string(i % zttest::kGearsSize) + "," + std::to_string(i / zttest::kGearsSize) + ") ours " +
              std::to_string(ours[p]) + " " + std::to_string(ours[p + 1]) + " " + std::to_string(ours[p + 2]) +
              ", reference " + std::to_string(reference[p]) + " " + std::to_string(reference[p + 1]) + " " +
              std::to_string(reference[p + 2]);
    }
  }
  std::printf("gears: %zu of %zu pixels differ, %zu beyond 8\n", differ, kFrameBytes / 4, beyond);
  EXPECT_LE(beyond, kFrameBytes / 4 / 50) << "first: " << first;
}

}  // namespace
}  // namespace zticd_test
