// Swap-hint rectangles, the swap interval and the print-screen capture.
#include "hw/device/hw_driver.h"
#include "icd/wgl_ext_entries.h"
#include "win32/user32_control.h"
#include "wgl_swap_test_support.h"

namespace zticd_test {
namespace {

const zticd::SwapHintHeader* hints(const zticd::IcdDrawable* d) {
  return static_cast<const zticd::SwapHintHeader*>(d->swapHintRegion);
}
const RECT* hintRects(const zticd::IcdDrawable* d) { return reinterpret_cast<const RECT*>(hints(d) + 1); }

TEST_F(SwapTest, FiveHintsDoubleTheCapacityFlipYAndASwapEmptiesTheRegion) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  addContext(main);
  for (int i = 0; i < 5; ++i) zticd::addSwapHintRect(&main->device, 10 * i, 5, 20, 30);
  ASSERT_NE(main->swapHintRegion, nullptr);
  EXPECT_EQ(main->swapHintCapacity, 8);
  EXPECT_EQ(hints(main)->size, 32u);
  EXPECT_EQ(hints(main)->count, 5u);
  EXPECT_EQ(hints(main)->rectBytes, 80u);
  // Drawable height 200: y 5 and height 30 become top 165, bottom 195.
  const RECT& fourth = hintRects(main)[4];
  EXPECT_EQ(fourth.left, 40);
  EXPECT_EQ(fourth.top, 165);
  EXPECT_EQ(fourth.right, 60);
  EXPECT_EQ(fourth.bottom, 195);
  const RECT& bound = hints(main)->bound;
  EXPECT_EQ(bound.left, 0);
  EXPECT_EQ(bound.right, 60);
  EXPECT_EQ(bound.top, 165);
  EXPECT_EQ(bound.bottom, 195);

  void* block = main->swapHintRegion;
  ASSERT_TRUE(zticd::icdSwapLayerBuffers(hdc_, zticd::kSwapMainPlane));
  EXPECT_EQ(main->swapHintRegion, block);
  EXPECT_EQ(hints(main)->count, 0u);
  EXPECT_EQ(hints(main)->rectBytes, 0u);
  EXPECT_EQ(hints(main)->bound.right, 0);
  EXPECT_EQ(countCalls("regionReset"), 1u);
}

TEST_F(SwapTest, HintAtTheEdgesOfTheIntegerRangeDoesNotOverflow) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  zticd::addSwapHintRect(&main->device, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX);
  ASSERT_EQ(hints(main)->count, 1u);
  EXPECT_EQ(hintRects(main)[0].right, INT32_MAX);
  EXPECT_EQ(hintRects(main)[0].bottom, INT32_MAX);
}

uint32_t gQueriedValue;
int32_t gQueriedSet;
uint8_t queryValue(zticd::GlContext*, uint32_t value, int32_t set) {
  gQueriedValue = value;
  gQueriedSet = set;
  return 1;
}

TEST_F(SwapTest, SwapIntervalIsCappedOnTheAdapterAndPassedWholeToTheContext) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  FakeContext* c = addContext(main);
  c->gc->procs.queryAdapterValue = queryValue;
  // Without a current context both fail with error 6; a negative interval with 13.
  EXPECT_FALSE(zticd::wglSwapIntervalEXT(1));
  EXPECT_EQ(GetLastError(), 0xC0070006u);
  EXPECT_EQ(zticd::wglGetSwapIntervalEXT(), 0);
  EXPECT_EQ(GetLastError(), 0xC0070006u);
  EXPECT_FALSE(zticd::wglSwapIntervalEXT(-1));
  EXPECT_EQ(GetLastError(), 0xC007000Du);

  makeCurrent(c);
  EXPECT_TRUE(zticd::wglSwapIntervalEXT(7));
  EXPECT_EQ(adapter_.swapInterval, 4u);
  EXPECT_EQ(gQueriedValue, 7u);
  EXPECT_EQ(gQueriedSet, 1);
  EXPECT_EQ(zticd::wglGetSwapIntervalEXT(), 1);
  EXPECT_EQ(gQueriedSet, 0);
}

int32_t gCaptureAnswer;
int32_t captureOp(zticd::DrawableDevice*) { return gCaptureAnswer; }

TEST_F(SwapTest, PrintScreenFillsTheClipboardOnlyWhenTheCaptureOperationAsks) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  main->device.ops.capture = captureOp;
  ztplat::user32FillScreen(RECT{0, 0, 4, 4}, 0x00ABCDEF);
  const uint32_t bitmapsBefore = ztplat::user32Counts().bitmaps;
  const uint32_t dcsBefore = ztplat::user32Counts().dcs;

  gCaptureAnswer = 0;
  zticd::icdCaptureScreen(&main->device);
  EXPECT_EQ(ztplat::user32Clipboard().setCount, 0u);

  gCaptureAnswer = 1;
  zticd::icdCaptureScreen(&main->device);
  ztplat::ClipboardContent clip = ztplat::user32Clipboard();
  EXPECT_EQ(clip.setCount, 1u);
  ASSERT_TRUE(clip.hasBitmap);
  EXPECT_EQ(clip.bitmapWidth, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(clip.bitmapHeight, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  const int32_t ox = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int32_t oy = GetSystemMetrics(SM_YVIRTUALSCREEN);
  EXPECT_EQ(clip.bitmapPixels[static_cast<size_t>((0 - oy) * clip.bitmapWidth + (0 - ox))] & 0xFFFFFF, 0xABCDEFu);
  EXPECT_FALSE(clip.open);
  // The clipboard holds the bitmap; every DC the capture made is gone.
  EXPECT_EQ(ztplat::user32Counts().bitmaps, bitmapsBefore + 1);
  EXPECT_EQ(ztplat::user32Counts().dcs, dcsBefore);
}

}  // namespace
}  // namespace zticd_test
