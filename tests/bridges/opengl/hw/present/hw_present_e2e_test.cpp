// Presents of a window drawable on the adapter the process opened over the
// built kernel driver: the swap through the WGL layer's present operation
// reaches D3DKMTPresent with the back buffer, as a copy into the window or,
// for an exclusive drawable, as a flip; the kernel's refusals mark the
// drawable; the monitor test decides whether a window may flip.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cil/cil_resource_destroy.h"
#include "cil/os/os_kernel.h"
#include "hw/present/hw_present.h"
#include "hw/surfaces/stub_hw_surface_neighbours.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "bridges/opengl/hw/hw_test_surfaces.h"
#include "icd/icd_drawable.h"
#include "icd/wgl_swap.h"
#include "user32_control.h"

namespace zticd_test {
namespace {

// What D3DKMTPresent was handed, and what it answered.
struct RecordedPresent {
  D3DKMT_PRESENT args;
  std::vector<RECT> subRects;
  NTSTATUS status;
};
std::vector<RecordedPresent> presents;
KmtPendingThunk realPresent = nullptr;
NTSTATUS forcedStatus = 0;  // non-zero: the kernel refuses with it

NTSTATUS recordingPresent(const VOID* p) {
  RecordedPresent r = {};
  std::memcpy(&r.args, p, sizeof r.args);
  for (UINT i = 0; i < r.args.SubRectCnt; ++i) r.subRects.push_back(r.args.pSrcSubRects[i]);
  r.status = forcedStatus ? forcedStatus : realPresent(p);
  presents.push_back(r);
  return r.status;
}

LRESULT CALLBACK windowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

class HwPresentTest : public HwDrawTest {
 protected:
  void SetUp() override {
    HwDrawTest::SetUp();
    hwResetSurfaceStubs();
    presents.clear();
    forcedStatus = 0;
    realPresent = osKernelThunks.D3DKMTPresent;
    osKernelThunks.D3DKMTPresent = recordingPresent;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = windowProc;
    wc.lpszClassName = "HwPresentTest";
    RegisterClassA(&wc);
  }
  void TearDown() override {
    if (realPresent) osKernelThunks.D3DKMTPresent = realPresent;
    hwSettings.ZTGDW_OGL_FORCEBLT = 0;
    hwSettings.ZTGDW_OGL_VMI = 0;
    // The drawable lets go of the test's surfaces before they go.
    for (SurfaceBufferDesc& b : draw_.surfaceBuffers) b.surface = nullptr;
    draw_.hwState = nullptr;
    if (hw_)
      for (auto& s : surfaces_) cilDestroyResource(&hw_->device, s->r());
    surfaces_.clear();
    hwResetSurfaceStubs();
    HwDrawTest::TearDown();
  }
  // A popup window whose client area is `width` x `height` at (x, y), and the
  // drawable's present state for it: a back buffer of that size filled with
  // `colour`.
  TestSurface* window(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
    HWND hwnd = CreateWindowExA(0, "HwPresentTest", "p", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                                nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    owner_ = {};
    owner_.window = hwnd;
    draw_.owner = &owner_;
    draw_.lastOriginX = x;
    draw_.lastOriginY = y;
    draw_.lastWidth = width;
    draw_.lastHeight = height;
    draw_.adapterRecord = hwOpenAdapters[0];
    draw_.adapterIndex = 0;
    draw_.displaySource = 0;
    state_ = {};
    state_.width = static_cast<uint32_t>(width);
    state_.height = static_cast<uint32_t>(height);
    state_.valid = 1;
    draw_.hwState = &state_;
    surfaces_.push_back(makeTestSurface(&hw_->device, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                        80, 32, kCilUsageColour | kCilUsageTexture, 0, kCilViewRenderTarget));
    TestSurface* back = surfaces_.back().get();
    fillSurface(&hw_->device, back, colour);
    // The chip runs what the set-up submitted, as it would while the
    // application went on: the kernel's present waits for the context's
    // last buffer.
    gc_->hw.flush(gc_);
    runChip();
    draw_.surfaceBuffers[kSurfBackLeft].surface = &back->surface;
    hwFillWindowPresentOps(&draw_, hwnd);
    return back;
  }
  // Lets the chip run until every submitted buffer completed.
  static void runChip() {
    for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();
  }
  // The WGL layer's present of a swap.
  uint8_t swap() {
    auto present = reinterpret_cast<DevicePresentOp>(draw_.ops.present);
    return present(gc_, &draw_, owner_.window, 0, 0, 0, 0, 0);
  }
  uint32_t shownPixel(int32_t x, int32_t y) {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(probeReadDisplay(0, &width, &height, &pixels));
    return pixels.size() > static_cast<size_t>(y) * width + x ? pixels[y * width + x] & 0xFFFFFF : 0xDEAD;
  }
  IcdDrawable owner_ = {};
  HwDrawableState state_ = {};
  std::vector<std::unique_ptr<TestSurface>> surfaces_;
};

TEST_F(HwPresentTest, SwapCopiesTheBackBufferIntoTheWindowThroughTheKernelsPresent) {
  TestSurface* back = window(100, 50, 64, 32, 0x00FF8000);
  const uint32_t before = probePresentCount();
  ASSERT_EQ(swap(), 1);
  ASSERT_EQ(presents.size(), 1u);
  const D3DKMT_PRESENT& p = presents[0].args;
  EXPECT_EQ(presents[0].status, 0);
  EXPECT_EQ(p.hWindow, owner_.window);
  EXPECT_EQ(p.hSource, back->allocation());
  EXPECT_EQ(p.hContext, hw_->cmContext->engines[0].kernelContext);
  EXPECT_EQ(p.Flags, 0x1u);
  EXPECT_EQ(p.FlipInterval, 0u);
  ASSERT_EQ(presents[0].subRects.size(), 1u);
  const RECT& r = presents[0].subRects[0];
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 64, 32}));
  EXPECT_EQ(probePresentCount(), before + 1);
  EXPECT_TRUE(hwSurfaceNeighbourCalls.empty()) << "no primary opened, no temporary copy";
  // Once the chip ran the kernel's copy, the display shows the back buffer
  // in the window's client area and nothing outside it.
  runChip();
  EXPECT_EQ(shownPixel(100, 50), 0xFF8000u);
  EXPECT_EQ(shownPixel(163, 81), 0xFF8000u);
  EXPECT_NE(shownPixel(164, 81), 0xFF8000u);
  EXPECT_NE(shownPixel(99, 50), 0xFF8000u);
  EXPECT_EQ(draw_.presentFailed, 0);
}

// A windowed swap first copies the back buffer into the front buffer, so
// that the front buffer holds what the swap shows (a read of GL_FRONT then
// gets it), whether the format swaps by copying or by exchange.
// With ZTGDW_OGL_VMI the present hands the kernel a shareable copy of the
// presented buffer instead of the buffer itself: made for the present, the
// window shows the buffer's pixels through it, and it is gone afterwards,
// leaving as many live allocations as before the present. (The copy's
// destruction also frees the staging buffers of earlier blits whose fences
// have passed, so those are settled first.)
TEST_F(HwPresentTest, WithTheShareableSourceSettingThePresentShowsATemporaryCopy) {
  TestSurface* back = window(100, 50, 64, 32, 0x00FF8000);
  auto present = reinterpret_cast<DevicePresentOp>(draw_.ops.present);
  // Without the setting the buffer itself is the source.
  EXPECT_EQ(present(gc_, &draw_, owner_.window, 1, 0, 0, 0, 0), 1) << "the GL core's present of the drawable";
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0].args.hSource, back->allocation());
  runChip();
  presents.clear();
  fillSurface(&hw_->device, back, 0x000080FF);
  runChip();
  cilRetireResources(&hw_->device, 0);
  const uint32_t live = probeLiveAllocations();
  hwSettings.ZTGDW_OGL_VMI = 1;
  EXPECT_EQ(present(gc_, &draw_, owner_.window, 1, 0, 0, 0, 0), 1);
  hwSettings.ZTGDW_OGL_VMI = 0;
  ASSERT_EQ(presents.size(), 1u);
  const D3DKMT_PRESENT& p = presents[0].args;
  EXPECT_EQ(presents[0].status, 0);
  EXPECT_NE(p.hSource, 0u);
  EXPECT_NE(p.hSource, back->allocation()) << "the copy, not the buffer";
  EXPECT_EQ(p.Flags, 0x1u);
  runChip();
  EXPECT_NE(probeAllocationAddress(back->allocation()), 0u);
  EXPECT_EQ(probeAllocationAddress(p.hSource), 0u) << "the copy goes after the present";
  EXPECT_EQ(probeLiveAllocations(), live);
  EXPECT_EQ(shownPixel(100, 50), 0x0080FFu);
  EXPECT_EQ(shownPixel(163, 81), 0x0080FFu);
  EXPECT_NE(shownPixel(164, 81), 0x0080FFu);
}

TEST_F(HwPresentTest, AWindowedSwapFirstCopiesTheBackBufferToTheFront) {
  struct Row {
    uint32_t swapCopy;
    uint32_t frontPixel;  // every pixel of the front buffer afterwards
  } const rows[] = {{1, 0x00FF8000}, {0, 0x00FF8000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.swapCopy);
    TestSurface* back = window(100, 50, 64, 32, 0x00FF8000);
    surfaces_.push_back(makeTestSurface(&hw_->device, 64, 32, 80, 32, kCilUsageColour | kCilUsageTexture, 0,
                                        kCilViewRenderTarget));
    TestSurface* front = surfaces_.back().get();
    fillSurface(&hw_->device, front, 0);
    draw_.surfaceBuffers[kSurfFrontLeft].surface = &front->surface;
    draw_.visual.doubleBuffer = 1;
    draw_.visual.swapCopy = r.swapCopy;
    gc_->hw.flush(gc_);
    runChip();
    ASSERT_EQ(swap(), 1);
    EXPECT_EQ(presents.back().args.hSource, back->allocation()) << "the back buffer shows";
    gc_->hw.flush(gc_);
    runChip();
    EXPECT_EQ(readRow(&hw_->device, front, 0, 64), std::vector<uint32_t>(64, r.frontPixel));
    EXPECT_EQ(readRow(&hw_->device, front, 31, 64), std::vector<uint32_t>(64, r.frontPixel));
    draw_.surfaceBuffers[kSurfFrontLeft].surface = nullptr;
    draw_.visual.swapCopy = 0;
  }
}

TEST_F(HwPresentTest, SwapRectangleLimitsTheCopyAndAnExclusiveDrawableFlips) {
  window(0, 0, 64, 32, 0x00123456);
  const int32_t swapRect[4] = {8, 4, 16, 10};
  state_.swapRectValid = 1;
  std::memcpy(state_.swapRect, swapRect, sizeof swapRect);
  ASSERT_EQ(swap(), 1);
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0].status, 0);
  ASSERT_EQ(presents[0].subRects.size(), 1u);
  const RECT& r = presents[0].subRects[0];
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{8, 4, 24, 14}));
  runChip();  // the kernel writes the context's next present once the chip read this one

  // A 1024 x 768 drawable holding the output exclusively flips to its back
  // buffer at the swap interval, with no rectangles.
  TestSurface* back = window(0, 0, 1024, 768, 0x00ABCDEF);
  draw_.exclusive = 1;
  hwOpenAdapters[0]->swapInterval = 0;
  presents.clear();
  ASSERT_EQ(swap(), 1);
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0].args.Flags, 0x4u);
  EXPECT_EQ(presents[0].args.SubRectCnt, 0u);
  EXPECT_EQ(presents[0].args.hSource, back->allocation());
  EXPECT_EQ(presents[0].status, 0);
  EXPECT_EQ(probeShownSurface(0), back->allocation());
}

TEST_F(HwPresentTest, KernelRefusalsMarkTheDrawableAndTheSwapStillSucceeds) {
  struct Row {
    NTSTATUS status;
    uint8_t failed, invalid;
  };
  const Row rows[] = {
      {static_cast<NTSTATUS>(0xC01E0106), 1, 1},
      {static_cast<NTSTATUS>(0xC01E0005), 1, 0},
      {static_cast<NTSTATUS>(0xC0000001), 0, 0},
  };
  window(10, 10, 32, 16, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.status);
    draw_.presentFailed = draw_.presentInvalid = 0;
    forcedStatus = row.status;
    EXPECT_EQ(swap(), 1);
    EXPECT_EQ(draw_.presentFailed, row.failed);
    EXPECT_EQ(draw_.presentInvalid, row.invalid);
  }
  // The present into the window reports the refusal as its result.
  forcedStatus = static_cast<NTSTATUS>(0xC01E0005);
  EXPECT_EQ(hwPresentToWindow(gc_, &draw_, 0, 1), 0);
  forcedStatus = 0;
  EXPECT_EQ(hwPresentToWindow(gc_, &draw_, 0, 1), 1);
}

TEST_F(HwPresentTest, ZeroSizedOrSurfacelessDrawablesPresentNothing) {
  window(10, 10, 32, 16, 0);
  state_.width = 0;
  EXPECT_EQ(swap(), 1);
  state_.width = 32;
  state_.height = 0;
  EXPECT_EQ(hwSwapBuffers(gc_, &draw_, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(hwPresentToWindow(gc_, &draw_, 0, 0), 0);
  state_.height = 16;
  draw_.surfaceBuffers[kSurfBackLeft].surface = nullptr;
  EXPECT_EQ(hwPresentToWindow(gc_, &draw_, 0, 0), 0);
  EXPECT_TRUE(presents.empty());
  EXPECT_TRUE(hwSurfaceNeighbourCalls.empty()) << "nothing was resolved";
}

TEST_F(HwPresentTest, PresentToWindowFlipsOnlyForAWantedAndAllowedFullScreenDrawable) {
  struct Row {
    const char* name;
    uint8_t fullScreen, allowed;
    uint32_t doubleBuffer;
    uint32_t flags;
  };
  const Row rows[] = {
      {"windowed", 0, 1, 1, 0x1},
      {"full screen, not allowed", 1, 0, 1, 0x1},
      {"full screen, allowed", 1, 1, 1, 0x4},
      {"full screen, allowed, single-buffered", 1, 1, 0, 0x1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestSurface* back = window(0, 0, 1024, 768, 0x00FFFFFF);
    draw_.surfaceBuffers[kSurfFrontLeft].surface = &back->surface;
    draw_.fullScreen = row.fullScreen;
    draw_.exclusiveAllowed = row.allowed;
    draw_.visual.doubleBuffer = row.doubleBuffer;
    presents.clear();
    EXPECT_EQ(hwPresentToWindow(gc_, &draw_, 0, 0), 1);
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_EQ(presents[0].status, 0);
    EXPECT_EQ(presents[0].args.Flags, row.flags);
    EXPECT_EQ(draw_.exclusive, row.flags == 0x4 ? 1 : 0);
    draw_.exclusive = 0;
    runChip();  // the kernel writes the context's next present once the chip read this one
  }
  draw_.visual.doubleBuffer = 1;
}

uint32_t twoRects(DrawableDevice*, RECT* rects, uint32_t capacity) {
  EXPECT_EQ(capacity, 16u);
  rects[0] = RECT{0, 0, 8, 8};
  rects[1] = RECT{16, 4, 32, 12};
  return 2;
}

TEST_F(HwPresentTest, TheWindowsRectanglesAndItsInterlacedOutputShapeThePresentToIt) {
  struct Row {
    const char* name;
    uint8_t exclusive;  // full screen wanted and allowed
    uint32_t interlaced;
    uint32_t flags;
    std::vector<LONG> rects;
  };
  const Row rows[] = {
      {"windowed, the provider's rectangles", 0, 0, 0x1, {0, 0, 8, 8, 16, 4, 32, 12}},
      {"windowed on an interlaced output", 0, 1, 0x2001, {0, 0, 8, 8, 16, 4, 32, 12}},
      {"exclusive: a flip takes no rectangles", 1, 0, 0x4, {}},
  };
  DisplayRecord* display = hwOpenAdapters[0]->displays[0];
  ASSERT_NE(display, nullptr);
  const uint32_t savedInterlaced = display->interlaced;
  forcedStatus = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    window(0, 0, 64, 32, 0);
    draw_.rectangleProvider = twoRects;
    draw_.fullScreen = draw_.exclusiveAllowed = row.exclusive;
    display->interlaced = row.interlaced;
    presents.clear();
    forcedStatus = static_cast<NTSTATUS>(0xC0000001);  // recorded, not run
    EXPECT_EQ(hwPresentToWindow(gc_, &draw_, 0, 1), 0);
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_EQ(presents[0].args.Flags, row.flags);
    std::vector<LONG> rects;
    for (const RECT& r : presents[0].subRects) rects.insert(rects.end(), {r.left, r.top, r.right, r.bottom});
    EXPECT_EQ(rects, row.rects);
    draw_.exclusive = 0;
  }
  display->interlaced = savedInterlaced;
  draw_.rectangleProvider = nullptr;
  draw_.fullScreen = draw_.exclusiveAllowed = 0;
}

TEST_F(HwPresentTest, AnExclusivePresentFlipsTheFrontBuffer) {
  TestSurface* back = window(0, 0, 64, 32, 0);
  draw_.surfaceBuffers[kSurfFrontLeft].surface = &back->surface;
  forcedStatus = static_cast<NTSTATUS>(0xC0000001);
  EXPECT_EQ(hwPresentExclusive(&draw_), 0) << "not exclusive";
  EXPECT_TRUE(presents.empty());
  draw_.exclusive = 1;
  AdapterRecord* adapter = draw_.adapterRecord;
  draw_.adapterRecord = nullptr;
  EXPECT_EQ(hwPresentExclusive(&draw_), 0) << "no adapter";
  draw_.adapterRecord = adapter;
  EXPECT_EQ(hwPresentExclusive(&draw_), 1);
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0].args.Flags, 0x4u);
  EXPECT_EQ(presents[0].args.hSource, back->allocation());
  EXPECT_EQ(presents[0].args.hContext, hwOpenAdapters[0]->info->adapterContext.cmContext->engines[0].kernelContext);
  draw_.exclusive = 0;
}

TEST_F(HwPresentTest, PresentThroughAnotherDrawableCopiesIntoItsWindowSurfaceAndPresentsThat) {
  TestSurface* source = window(0, 0, 64, 32, 0x00112233);
  DrawableDevice target = draw_;
  target.surfaceBuffers[kSurfBackLeft].surface = nullptr;
  target.hwState = nullptr;
  forcedStatus = static_cast<NTSTATUS>(0xC01E0005);
  EXPECT_EQ(hwPresentThroughDrawable(gc_, &draw_, &target, nullptr, 0), 0) << "no window surface";
  EXPECT_TRUE(presents.empty());
  surfaces_.push_back(makeTestSurface(&hw_->device, 64, 32, 80, 32, kCilUsageColour | kCilUsageTexture, 0,
                                      kCilViewRenderTarget));
  TestSurface* windowSurface = surfaces_.back().get();
  target.surfaceBuffers[kSurfFrontLeft].surface = &windowSurface->surface;
  EXPECT_EQ(hwPresentThroughDrawable(gc_, &draw_, &target, nullptr, 0), 0);
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0].args.Flags, 0x1u);
  EXPECT_EQ(presents[0].args.hSource, windowSurface->allocation());
  ASSERT_EQ(presents[0].subRects.size(), 1u);
  const RECT& r = presents[0].subRects[0];
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 64, 32}));
  EXPECT_EQ(target.presentFailed, 1) << "the refusal marks the target";
  // To the primary: the window surface is copied there, nothing is presented.
  presents.clear();
  EXPECT_EQ(hwPresentThroughDrawable(gc_, &draw_, &target, nullptr, 1), 1);
  EXPECT_TRUE(presents.empty());
  (void)source;
  // A present on an engine the context does not have goes through engine 0.
  const uint32_t engine = hw_->cmContext->currentEngine;
  hw_->cmContext->currentEngine = 7;
  EXPECT_EQ(hwPresentThroughDrawable(gc_, &draw_, &target, nullptr, 0), 0);
  hw_->cmContext->currentEngine = engine;
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0].args.hContext, hw_->cmContext->engines[0].kernelContext);
}

TEST_F(HwPresentTest, EnumeratingMonitorsClearsOnlyTheMonitorChangesItAnswers) {
  DisplayRecord* display = hwOpenAdapters[0]->displays[0];
  ASSERT_NE(display, nullptr);
  gc_->services.displaySource = 0;
  for (uint32_t change : {4u, 7u, 5u, 1u}) {
    SCOPED_TRACE(change);
    display->monitorChange = change;
    gc_->hw.device.enumWindowMonitors(gc_);
    EXPECT_EQ(display->monitorChange, change == 4 || change == 7 ? 0u : change);
    EXPECT_EQ(hwMonitorList.count, 1u);
  }
  display->monitorChange = 0;
}

TEST_F(HwPresentTest, AWindowMayFlipOnlyWhenItExactlyCoversEveryMonitorOnItsAdapter) {
  struct Row {
    const char* name;
    int32_t monitors;  // side by side, 1024 x 768 each
    RECT window;
    int32_t adapterIndex;
    uint32_t forceBlt;
    uint8_t flip;
    uint32_t relations;
  };
  const Row rows[] = {
      {"one monitor, covered exactly", 1, {0, 0, 1024, 768}, 0, 0, 1, 0xF},
      {"one monitor, covered with a pixel to spare", 1, {-1, -1, 1025, 769}, 0, 0, 0, 0x3},
      {"one monitor, partly", 1, {100, 100, 300, 300}, 0, 0, 0, 0x2},
      {"one monitor, forced blit", 1, {0, 0, 1024, 768}, 0, 1, 0, 0xF},
      {"one monitor, another adapter", 1, {0, 0, 1024, 768}, 1, 0, 0, 0xF},
      {"two monitors, the first covered", 2, {0, 0, 1024, 768}, 0, 0, 0, 0x1F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<ztplat::DisplayDevice> displays;
    for (int32_t i = 0; i < row.monitors; ++i) {
      ztplat::DisplayDevice d = ztplat::user32DefaultDisplay();
      d.name = "\\\\.\\DISPLAY" + std::to_string(i + 1);
      d.primary = i == 0;
      d.x = 1024 * i;
      displays.push_back(d);
    }
    ASSERT_TRUE(ztplat::user32SetDisplays(displays));
    draw_.lastOriginX = row.window.left;
    draw_.lastOriginY = row.window.top;
    draw_.lastWidth = row.window.right - row.window.left;
    draw_.lastHeight = row.window.bottom - row.window.top;
    draw_.adapterIndex = row.adapterIndex;
    hwSettings.ZTGDW_OGL_FORCEBLT = row.forceBlt;
    EXPECT_EQ(hwCanFlip(&draw_), row.flip);
    EXPECT_EQ(draw_.monitorRelations, row.relations);
    EXPECT_EQ(hwMonitorList.count, static_cast<uint32_t>(row.monitors));
  }
  ztplat::user32SetDisplays({ztplat::user32DefaultDisplay()});
}

TEST_F(HwPresentTest, MonitorRelationCodes) {
  struct Row {
    RECT window, monitor;
    uint32_t code;
  };
  const Row rows[] = {
      {{0, 0, 10, 10}, {0, 0, 0, 0}, 0},      {{0, 0, 10, 10}, {20, 0, 30, 10}, 1},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, 1},   {{0, 0, 10, 10}, {5, 5, 15, 15}, 2},
      {{0, 0, 10, 10}, {2, 2, 8, 8}, 3},      {{0, 0, 10, 10}, {0, 0, 10, 10}, 15},
  };
  for (const Row& row : rows) EXPECT_EQ(hwMonitorRelation(row.window, row.monitor), row.code);
}

}  // namespace
}  // namespace zticd_test
