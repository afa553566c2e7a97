// The runtime's swap and layer-plane calls reach the real driver's Drv*
// entry points.
#include <windows.h>

#include "runtime_test_support.h"

namespace {

using RuntimeSwap = RuntimeTest;

// The window gets neither a pixel format nor a context, so each result below is the answer for a
// bare DC.
TEST_F(RuntimeSwap, SwapAndLayerCallsReachTheDriver) {
  ASSERT_NE(ztplat::runtimeLoadDriver(), nullptr) << "error " << ztplat::runtimeLastLoadError();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ZtRuntimeSwapWindow";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "ZtRuntimeSwapWindow", "swap", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HDC hdc = GetDC(window);

  // No context ever drew to the window: nothing to swap, nothing presented.
  EXPECT_FALSE(SwapBuffers(hdc));
  EXPECT_FALSE(wglSwapLayerBuffers(hdc, WGL_SWAP_MAIN_PLANE | WGL_SWAP_OVERLAY1));
  // A null buffer of size 0 stores no records; only the returned count matters, and it covers both
  // refused swaps.
  EXPECT_EQ(ztplat::runtimePresentLog(nullptr, 0), 0u);

  LAYERPLANEDESCRIPTOR plane = {};
  // Cleared first, so that the error read below can't be a leftover from the failed swaps.
  SetLastError(0);
  EXPECT_FALSE(wglDescribeLayerPlane(hdc, 1, 0, sizeof plane, &plane));
  EXPECT_EQ(GetLastError(), 0xC00707D0u);
  EXPECT_TRUE(wglRealizeLayerPalette(hdc, 1, TRUE));
  COLORREF colours[2] = {};
  EXPECT_EQ(wglGetLayerPaletteEntries(hdc, 1, 0, 2, colours), 0);

  ReleaseDC(window, hdc);
  DestroyWindow(window);
  // Comes after DestroyWindow because a class can't be unregistered while a window of it exists.
  UnregisterClassA("ZtRuntimeSwapWindow", nullptr);
}

TEST_F(RuntimeSwap, WithoutADriverEverySwapAndLayerCallFails) {
  setDriverName("NoSuchDriver");
  EXPECT_FALSE(SwapBuffers(nullptr));
  EXPECT_FALSE(wglSwapLayerBuffers(nullptr, WGL_SWAP_MAIN_PLANE));
  EXPECT_FALSE(wglDescribeLayerPlane(nullptr, 1, 1, 0, nullptr));
  EXPECT_EQ(wglSetLayerPaletteEntries(nullptr, 1, 0, 0, nullptr), 0);
  // With the driver loaded, the test above gets TRUE for this plane and flag on a window's DC.
  EXPECT_FALSE(wglRealizeLayerPalette(nullptr, 1, TRUE));
}

}  // namespace
