// The scene suite: every scene drawn through opengl32 on the installed
// machine, with the hardware declining so that the software rasteriser
// draws and reads, compared pixel by pixel with the frame the reference
// program draws with the system's software GL in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "context/drawable_device.h"
#include "context/records/hw_surface_records.h"
#include "gl_state_support.h"
#include "base/registry_store.h"
#include "scene_compare_fixture.h"
#include "scene_table.h"
#include "scene_window.h"

namespace {

// The hardware's part declined: reads and bitmaps go to the software set as
// draws of pixels and copies already do; the textured road of glDrawPixels
// and glCopyPixels is not taken.
void (*realBeginPixelOp)(zticd::GlContext*, uint32_t, uint32_t, int32_t, int32_t);
uint8_t declineRead(zticd::GlContext*, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*) { return 0; }
void beginPixelOpInSoftware(zticd::GlContext* gc, uint32_t op, uint32_t format, int32_t w, int32_t h) {
  realBeginPixelOp(gc, op, format, w, h);
  gc->hw.device.readPixels = declineRead;
  if (op == zticd::kPixelOpBitmap) gc->deviceProcs = &gc->swHooks;
}

// The scene window, the hardware's pixel part declined.
class SceneWindowTest : public SceneWindow {
 protected:
  void SetUp() override {
    SceneWindow::SetUp();
    if (HasFatalFailure()) return;
    saved_ = gc_->hw;
    realBeginPixelOp = gc_->hw.beginPixelOp;
    gc_->hw.beginPixelOp = beginPixelOpInSoftware;
    gc_->limits.drawPixelsViaTexture = gc_->limits.copyPixelsViaTexture = 0;
  }
  void TearDown() override {
    if (gc_) {
      gc_->hw = saved_;
      gc_->deviceProcs = &gc_->hw.device;
    }
    SceneWindow::TearDown();
  }
  zticd::HwFunctionTable saved_ = {};
};

class SceneSuiteTest : public SceneWindowTest, public ::testing::WithParamInterface<size_t> {
 protected:
  // Draws the scene, reads it back and compares it with the reference
  // frame. The reference frame is checked not to be blank, so two frames
  // that both lost the drawing do not pass as a match.
  void matchesReference(const char* road) {
    static const zttest::SceneGl gl = ZT_SCENE_GL(gl);
    const zttest::Scene& scene = zttest::kScenes[GetParam()];
    const std::vector<unsigned char> reference = zttest::referenceFrame(scene);
    ASSERT_FALSE(reference.empty()) << "the reference program drew no frame";
    ASSERT_NE(std::count(reference.begin(), reference.end(), 0), static_cast<long>(reference.size()))
        << "blank reference frame";
    auto* calls = static_cast<zticd::GcPixelPathCalls*>(driverSymbol("_ZN5zticd16gcPixelPathCallsE"));
    ASSERT_NE(calls, nullptr);
    *calls = {};
    std::vector<unsigned char> ours(zttest::sceneFrameBytes(scene), 0xEE);
    zttest::renderScene(gl, scene, ours.data());
    const GLenum error = glGetError();
    if (!scene.knownDifference) EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(calls->swRead, 1) << "the frame is read by the software set";
    EXPECT_GE(calls->swDraw, 1) << "the area's background is drawn by the software set";
    const zttest::SceneDifference d = zttest::compareFrames(scene, scene.tolerance, ours, reference);
    std::printf("scene %s (%s), tolerance %d: %zu pixels differ (largest %d), %zu beyond the tolerance, GL error 0x%X%s%s\n",
                scene.name, road, scene.tolerance, d.pixels, d.largest, d.beyond, error,
                scene.knownDifference ? "; known difference: " : "", scene.knownDifference ? scene.knownDifference : "");
    if (d.beyond) zttest::writeScenePictures(scene, road, scene.tolerance, ours, reference);
    if (!scene.knownDifference) EXPECT_EQ(d.beyond, 0u) << "first: " << d.firstBeyond;
  }
};

// One case a scene.
TEST_P(SceneSuiteTest, MatchesTheReferenceSoftwareGl) { matchesReference("software"); }

// The same scenes with the multithreaded command queue on: windowed
// contexts keep their queue under the device's window setting, so every
// call is encoded on this thread and runs on the context's render thread.
class SceneSuiteQueuedTest : public SceneSuiteTest {
 protected:
  void beforeDriverLoad() override {
    const std::string key = ztplat::user32DefaultDisplay().deviceKey;
    ztplat::regCreateKey(key);
    ztplat::regSetDword(key, "ZTGDW_OGL_ENABLEWINDOWMTON", 1);
  }
  void TearDown() override {
    SceneSuiteTest::TearDown();
    ztplat::regDeleteValue(ztplat::user32DefaultDisplay().deviceKey, "ZTGDW_OGL_ENABLEWINDOWMTON");
  }
};

TEST_P(SceneSuiteQueuedTest, MatchesTheReferenceSoftwareGlWithTheQueueOn) {
  auto* table = static_cast<const zticd::GlDispatchTable*>(driverSymbol("_ZN5zticd16icdMtClientTableE"));
  ASSERT_NE(table, nullptr);
  auto* context = static_cast<zticd::IcdContext*>(gc_->services.icdContext);
  ASSERT_EQ(context->clientTable, table) << "the queue is on";
  ASSERT_EQ(gc_->multithreadRunning, 1u);
  matchesReference("queued");
}

// The window's stencil buffer, locked for software as the software
// rectangles lock it: the bytes glDrawPixels stored, one byte a pixel, and a
// byte written through the lock that glReadPixels finds after the unlock.
TEST_F(SceneWindowTest, TheStencilBufferLockedForSoftwareHoldsTheDrawnBytes) {
  const unsigned char image[8] = {0x11, 0x22, 0x33, 0x44, 0xA1, 0xB2, 0xC3, 0xD4};
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glRasterPos2i(3, 5);
  glDrawPixels(4, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, image);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  zticd::SurfaceBufferDesc* stencil = &gc_->drawDevice->surfaceBuffers[zticd::kSurfStencil];
  void* data = nullptr;
  uint32_t pitch = 0;
  ASSERT_EQ(gc_->hw.lockSurfaceForSoftware(gc_, stencil, GL_STENCIL_INDEX, &data, &pitch), 0);
  ASSERT_NE(data, nullptr);
  ASSERT_GE(pitch, 300u);
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The window's rows are stored top first: GL row y is stored row h - 1 - y.
  const uint32_t h = stencil->height;
  ASSERT_EQ(h, 172u);
  const auto at = [&](uint32_t x, uint32_t y) { return bytes[(h - 1 - y) * pitch + x]; };
  EXPECT_EQ(std::vector<unsigned char>({at(2, 5), at(3, 5), at(4, 5), at(5, 5), at(6, 5), at(7, 5)}),
            (std::vector<unsigned char>{0x00, 0x11, 0x22, 0x33, 0x44, 0x00}));
  EXPECT_EQ(std::vector<unsigned char>({at(3, 6), at(4, 6), at(5, 6), at(6, 6)}),
            (std::vector<unsigned char>{0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(at(3, 4), 0x00);
  EXPECT_EQ(at(3, 7), 0x00);
  static_cast<unsigned char*>(data)[(h - 1 - 20) * pitch + 10] = 0x5A;
  gc_->hw.unlockSurfaceForSoftware(gc_, stencil);

  unsigned char read[3] = {0xEE, 0xEE, 0xEE};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(9, 20, 3, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, read);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(std::vector<unsigned char>(read, read + 3), (std::vector<unsigned char>{0x00, 0x5A, 0x00}));
}

// Clears the chip makes into the window's tiled back buffer, read by the
// software set through its lock: the CPU sees the rows linear, the
// scissored rectangle where GL puts it and the background around it, in
// the back buffer's own byte order (blue, green, red, alpha) through the
// lock.
TEST_F(SceneWindowTest, ChipClearsReadBySoftwareAreLinear) {
  auto* calls = static_cast<zticd::GcPixelPathCalls*>(driverSymbol("_ZN5zticd16gcPixelPathCallsE"));
  ASSERT_NE(calls, nullptr);
  *calls = {};
  glViewport(0, 0, 64, 64);
  glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(70, 9, 3, 2);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glFinish();
  unsigned char read[5 * 4 * 4];
  std::memset(read, 0xEE, sizeof read);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(69, 8, 5, 4, GL_RGBA, GL_UNSIGNED_BYTE, read);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(calls->swRead, 1) << "the frame is read by the software set";
  const std::vector<unsigned char> bg = {0x33, 0x66, 0x99, 0xCC}, red = {0xFF, 0x00, 0x00, 0xFF};
  // Rows from the bottom: y 8 and 11 background; y 9 and 10 red at x 70-72.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = y >= 1 && y <= 2 && x >= 1 && x <= 3;
      const std::vector<unsigned char> got(read + 4 * (5 * y + x), read + 4 * (5 * y + x) + 4);
      EXPECT_EQ(got, inside ? red : bg) << "x " << 69 + x << " y " << 8 + y;
    }

  // The same through the lock: GL row y is stored row h - 1 - y.
  zticd::SurfaceBufferDesc* back = &gc_->drawDevice->surfaceBuffers[zticd::kSurfBackLeft];
  void* data = nullptr;
  uint32_t pitch = 0;
  ASSERT_EQ(gc_->hw.lockSurfaceForSoftware(gc_, back, GL_BACK, &data, &pitch), 0);
  ASSERT_NE(data, nullptr);
  const uint32_t h = back->height;
  const auto* bytes = static_cast<const unsigned char*>(data);
  const auto at = [&](uint32_t x, uint32_t y) {
    const unsigned char* p = bytes + (h - 1 - y) * pitch + 4 * x;
    return std::vector<unsigned char>(p, p + 4);
  };
  EXPECT_EQ(at(70, 9), (std::vector<unsigned char>{0x00, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(at(72, 10), (std::vector<unsigned char>{0x00, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(at(69, 9), (std::vector<unsigned char>{0x99, 0x66, 0x33, 0xCC}));
  EXPECT_EQ(at(70, 11), (std::vector<unsigned char>{0x99, 0x66, 0x33, 0xCC}));
  EXPECT_EQ(at(0, 0), (std::vector<unsigned char>{0x99, 0x66, 0x33, 0xCC}));
  gc_->hw.unlockSurfaceForSoftware(gc_, back);
}

std::string sceneName(const ::testing::TestParamInfo<size_t>& info) { return zttest::kScenes[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Scenes, SceneSuiteTest, ::testing::Range<size_t>(0, zttest::kSceneCount), sceneName);
INSTANTIATE_TEST_SUITE_P(Scenes, SceneSuiteQueuedTest, ::testing::Range<size_t>(0, zttest::kSceneCount), sceneName);

}  // namespace
