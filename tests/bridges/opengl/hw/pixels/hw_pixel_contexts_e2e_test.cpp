// Two windows, each with a context of its own, on the adapter the process
// opened over the built kernel driver: stencil pixels drawn with
// glDrawPixels and copied with glCopyPixels (both by the software pixel
// path, over the locked surfaces) land in the window of the context that is
// current, read back with glReadPixels, whether the two contexts are made
// current in turn on one thread or work on two threads at once.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridges/opengl/hw/hw_running_chip_fixture.h"
#include "dispatch/gl_entry_decls.h"
#include "icd/icd_context.h"
#include "icd/wgl_ext_entries.h"

namespace zticd_test {
namespace {

// What each window is given: its stencil clear and the 2 x 2 stencil
// image drawn at window (1, 1), rows bottom first.
struct PaneValues {
  uint8_t clear;
  uint8_t image[4];
};
constexpr PaneValues kValues[2] = {{0x11, {0x01, 0x02, 0x03, 0x04}}, {0x22, {0x55, 0x66, 0x77, 0x88}}};

class HwPixelContexts : public HwRunningChipTest {
 protected:
  void SetUp() override {
    HwRunningChipTest::SetUp();
    if (HasFatalFailure()) return;
    for (int i = 0; i < 2; ++i) {
      panes_[i] = makeWindow(kFormatA, 80 + 40 * i, 30, 16, 8, WS_POPUP | WS_VISIBLE);
      ASSERT_NE(panes_[i].hdc, nullptr);
      handles_[i] = zticd::icdCreateLayerContext(panes_[i].hdc, 0);
      ASSERT_NE(handles_[i], 0u);
    }
  }
  void TearDown() override {
    zticd::icdDrvReleaseContext(0);
    for (int i = 0; i < 2; ++i) {
      if (handles_[i]) zticd::icdDeleteContext(handles_[i]);
      closeWindow(panes_[i]);
    }
    HwRunningChipTest::TearDown();
  }

  // Window (x, y) as a raster position under the identity matrices.
  static void rasterAt(int x, int y) { zticd::glRasterPos2f(-1.0f + x / 8.0f, -1.0f + y / 4.0f); }

  // The steps of pane i, each on the thread where its context is current.
  // A switch lets the thread's context go first, as the runtime does.
  void makeCurrentOn(int i) {
    zticd::icdDrvReleaseContext(0);
    ASSERT_NE(makeCurrent(panes_[i].hdc, handles_[i]), nullptr) << "pane " << i;
  }
  static void paint(int i) {
    zticd::glClearStencil(kValues[i].clear);
    zticd::glClear(GL_STENCIL_BUFFER_BIT);
    zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    rasterAt(1, 1);
    zticd::glDrawPixels(2, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, kValues[i].image);
    zticd::glFinish();
  }
  static void copy() {
    rasterAt(8, 4);
    zticd::glCopyPixels(1, 1, 2, 2, GL_STENCIL);
    zticd::glFinish();
  }
  static std::vector<uint8_t> read() {
    std::vector<uint8_t> s(16 * 8, 0xEE);
    zticd::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    zticd::glReadPixels(0, 0, 16, 8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.data());
    return s;
  }
  // Pane i's stencil: its image at (1, 1) and, copied, at (8, 4) pane
  // `copied`'s image (its own unless told); its clear elsewhere.
  static void expectPane(int i, const std::vector<uint8_t>& s, int copied = -1) {
    const PaneValues& v = kValues[i];
    const PaneValues& c = kValues[copied < 0 ? i : copied];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        uint8_t want = v.clear;
        if (x >= 1 && x < 3 && y >= 1 && y < 3) want = v.image[2 * (y - 1) + (x - 1)];
        if (x >= 8 && x < 10 && y >= 4 && y < 6) want = c.image[2 * (y - 4) + (x - 8)];
        EXPECT_EQ(s[16 * y + x], want) << "pane " << i << " at " << x << ", " << y;
      }
  }

  // Pane i's latched error, cleared (glGetError reports nothing while the
  // adapter's error-report switch is off).
  GLenum latchedOf(int i) {
    zticd::GlContext* gc = contextOf(handles_[i])->glContext;
    const GLenum e = gc->errorLatch;
    gc->errorLatch = GL_NO_ERROR;
    return e;
  }

  TestWindow panes_[2];
  uint32_t handles_[2] = {};
};

TEST_F(HwPixelContexts, TwoContextsMadeCurrentInTurnEachDrawCopyAndReadTheirOwnWindow) {
  // Each step goes to one context, then the other: every operation finds
  // the buffers of the context made current last.
  for (const std::function<void(int)>& step : std::vector<std::function<void(int)>>{
           [](int i) { paint(i); }, [](int) { copy(); }}) {
    for (int i = 0; i < 2; ++i) {
      makeCurrentOn(i);
      step(i);
      EXPECT_EQ(latchedOf(i), static_cast<GLenum>(GL_NO_ERROR)) << "pane " << i;
    }
    runChip();
  }
  for (int i = 0; i < 2; ++i) {
    makeCurrentOn(i);
    expectPane(i, read());
  }
}

TEST_F(HwPixelContexts, TwoThreadsEachDrawCopyAndReadTheirOwnWindowAtOnce) {
  zticd::icdDrvReleaseContext(0);
  ThreadHost hosts[2];
  std::vector<uint8_t> stencil[2];
  GLenum errors[2] = {~0u, ~0u};
  // Both threads run the same step at once; the chip runs in between.
  const auto both = [&](const std::function<void(int)>& step) {
    std::thread other([&] { hosts[1].run([&] { step(1); }); });
    hosts[0].run([&] { step(0); });
    other.join();
    runChip();
  };
  both([&](int i) { makeCurrentOn(i); });
  both([&](int i) { paint(i); });
  both([&](int) { copy(); });
  both([&](int i) {
    stencil[i] = read();
    errors[i] = latchedOf(i);
    zticd::icdDrvReleaseContext(0);
  });
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(errors[i], static_cast<GLenum>(GL_NO_ERROR)) << "pane " << i;
    expectPane(i, stencil[i]);
  }
}

// A context drawing to one window and reading the other: glCopyPixels
// reads the read window's stencil and writes the draw window's.
TEST_F(HwPixelContexts, ACopyReadsTheReadDrawableAndWritesTheDrawDrawable) {
  for (int i = 0; i < 2; ++i) {
    makeCurrentOn(i);
    paint(i);
  }
  runChip();
  zticd::icdDrvReleaseContext(0);
  ASSERT_TRUE(zticd::wglMakeContextCurrentARB(panes_[0].hdc, panes_[1].hdc,
                                              reinterpret_cast<HGLRC>(static_cast<uintptr_t>(handles_[0]))));
  copy();
  EXPECT_EQ(latchedOf(0), static_cast<GLenum>(GL_NO_ERROR));
  runChip();
  makeCurrentOn(0);
  expectPane(0, read(), 1);
  makeCurrentOn(1);
  const std::vector<uint8_t> untouched = read();
  for (int y = 4; y < 6; ++y)
    for (int x = 8; x < 10; ++x) EXPECT_EQ(untouched[16 * y + x], kValues[1].clear) << "the read window at " << x << ", " << y;
}

}  // namespace
}  // namespace zticd_test
