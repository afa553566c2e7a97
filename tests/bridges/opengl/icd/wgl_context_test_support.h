// Shared support of the context and registry tests: an attached process on
// the stand-in displays, windows with a pixel format set, and a recorder of
// the GL context notifications.
//
// The formats are the adapter's list on a 32-bit display: format 1 is RGBA8
// with depth 24, no stencil, no accumulation, single-buffered; format 50 is
// RGBA8 with depth 24, stencil 8 and 64 accumulation bits, double-buffered
// with exchange swaps.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "context/gl_context.h"
#include "icd/wgl_registry.h"
#include "lifecycle_support.h"
#include "win32/user32_control.h"

namespace zticd_test {

struct Notification {
  zticd::GlContext* gc;
  uint32_t events;
};
inline std::vector<Notification>& notifications() {
  static std::vector<Notification> list;
  return list;
}
inline void recordNotify(zticd::GlContext* gc, uint32_t events, int32_t) { notifications().push_back({gc, events}); }

class WglContextTest : public AttachedProcessTest {
 protected:
  void SetUp() override {
    ztplat::user32Reset();
    notifications().clear();
    AttachedProcessTest::SetUp();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "WglContextTest";
    RegisterClassA(&wc);
  }
  void TearDown() override {
    AttachedProcessTest::TearDown();
    ztplat::user32Reset();
  }
  // A window whose DC has pixel format `format` (0: none set); by default
  // the double-buffered format with depth and stencil.
  HWND makeWindow(int format = 50, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    HWND window = CreateWindowExA(0, "WglContextTest", "t", style, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    if (format) {
      HDC dc = GetDC(window);
      EXPECT_TRUE(ztplat::gdiSetDcPixelFormat(dc, format));
      ReleaseDC(window, dc);
    }
    return window;
  }
  // A context on a window; the window's DC is released again.
  uint32_t makeContext(HWND window) {
    HDC dc = GetDC(window);
    uint32_t handle = zticd::icdCreateLayerContext(dc, 0);
    ReleaseDC(window, dc);
    return handle;
  }
  static uint32_t lastError() { return GetLastError(); }
  static uint32_t systemError(uint32_t code) { return code | 0xC0070000u; }
};

}  // namespace zticd_test
