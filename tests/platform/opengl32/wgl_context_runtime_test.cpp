// The runtime's context functions over the real client driver: its own
// handles, never reused, and the driver's errors passed through.
#include <windows.h>

#include "runtime_test_support.h"
#include "win32/user32_control.h"

namespace ztplat {
// The runtime's map from its context handles to the driver's (exported for
// the driver as its callback 2).
extern "C" DWORD_PTR WINAPI runtimeDriverContextHandle(HGLRC context);
}  // namespace ztplat

namespace {

class RuntimeContexts : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ztplat::user32Reset();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "RuntimeContexts";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "RuntimeContexts", "t", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    dc_ = GetDC(window_);
    ASSERT_TRUE(ztplat::gdiSetDcPixelFormat(dc_, 1));
  }
  void TearDown() override {
    ReleaseDC(window_, dc_);
    RuntimeTest::TearDown();
    ztplat::user32Reset();
  }
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

TEST_F(RuntimeContexts, HandlesCountUpAndAreNeverReused) {
  HGLRC first = wglCreateContext(dc_);
  HGLRC second = wglCreateContext(dc_);
  ASSERT_NE(first, nullptr) << std::hex << GetLastError();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second), reinterpret_cast<uintptr_t>(first) + 1);
  EXPECT_NE(ztplat::runtimeDriverContextHandle(first), 0u);
  EXPECT_TRUE(wglDeleteContext(second));
  EXPECT_EQ(ztplat::runtimeDriverContextHandle(second), 0u);
  HGLRC third = wglCreateContext(dc_);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(third), reinterpret_cast<uintptr_t>(second) + 1);
  SetLastError(0);
  EXPECT_FALSE(wglDeleteContext(second));  // gone; its number names nothing
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(wglShareLists(first, third)) << std::hex << GetLastError();
  EXPECT_FALSE(wglCopyContext(first, third, 0x100000));
  EXPECT_EQ(GetLastError(), 0xC0070057u);  // the driver's System Error 87
  EXPECT_TRUE(wglDeleteContext(first));
  EXPECT_TRUE(wglDeleteContext(third));
}

TEST_F(RuntimeContexts, DriverErrorsPassThrough) {
  HWND bare = CreateWindowExA(0, "RuntimeContexts", "b", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                              nullptr);
  HDC dc = GetDC(bare);
  SetLastError(0);
  EXPECT_EQ(wglCreateContext(dc), nullptr);  // no pixel format
  EXPECT_EQ(GetLastError(), 0xC00707D0u);
  ReleaseDC(bare, dc);
  EXPECT_FALSE(wglShareLists(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
