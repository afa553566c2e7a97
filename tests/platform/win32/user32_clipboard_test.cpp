// The clipboard as the print-screen capture uses it, and the desktop
// composition switch.
#include <gtest/gtest.h>
#include <win32/user32_control.h>
#include <windows.h>

#include <thread>

namespace {

// Gives each test a freshly reset window system with one registered class and one popup window,
// which serves as clipboard owner and as the source of device contexts. The reset comes first
// because the class and window would not survive it.
class User32Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::user32Reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtClipTest";
    ASSERT_NE(RegisterClassA(&wc), 0);
    window_ = CreateWindowExA(0, "ZtClipTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { ztplat::user32Reset(); }
  HWND window_ = nullptr;
};

TEST_F(User32Clipboard, ScreenCaptureSequenceLeavesTheBitmapOnTheClipboard) {
  // Two displays side by side: 1024x768 at the origin and 640x480 starting at x 1024. The virtual
  // screen is therefore 1024 + 640 = 1664 wide and 768 high, the taller of the two.
  std::vector<ztplat::DisplayDevice> displays = {ztplat::user32DefaultDisplay(), ztplat::user32DefaultDisplay()};
  displays[1].name = "\\\\.\\DISPLAY2";
  displays[1].primary = false;
  displays[1].x = 1024;
  displays[1].current = ztplat::DisplayMode{640, 480, 32, 60};
  ASSERT_TRUE(ztplat::user32SetDisplays(displays));
  // Marks the top left pixel of each display with its own colour, so the copied bitmap shows where
  // each display landed.
  ztplat::user32FillScreen(RECT{0, 0, 1, 1}, 0x112233);
  ztplat::user32FillScreen(RECT{1024, 0, 1025, 1}, 0x445566);

  // What the driver does on the print-screen key.
  HDC wdc = GetDC(window_);
  HDC mem = CreateCompatibleDC(wdc);
  // The virtual screen's origin can be negative when a display lies left of or above the primary.
  // Subtracting it from monitor positions turns them into bitmap coordinates; here it is 0, 0.
  int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
  HBITMAP bmp = CreateCompatibleBitmap(wdc, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
  ASSERT_NE(bmp, nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  struct Ctx {
    HDC mem;
    int vx, vy;
  } ctx{mem, vx, vy};
  ASSERT_TRUE(EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT, LPARAM data) -> BOOL {
        // The callback is a plain function pointer and cannot capture, so the target context and
        // the origin travel through the LPARAM.
        auto* c = reinterpret_cast<Ctx*>(data);
        MONITORINFOEXA info{};
        info.cbSize = sizeof(info);
        EXPECT_TRUE(GetMonitorInfoA(m, reinterpret_cast<LPMONITORINFO>(&info)));
        HDC d = CreateDCA(info.szDevice, info.szDevice, nullptr, nullptr);
        EXPECT_NE(d, nullptr);
        // The source starts at 0, 0 because the context covers one display, while the target is
        // offset: the second display goes to x 1024 - 0 = 1024.
        EXPECT_TRUE(BitBlt(c->mem, info.rcMonitor.left - c->vx, info.rcMonitor.top - c->vy,
                           info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top, d, 0,
                           0, SRCCOPY));
        DeleteDC(d);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx)));
  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  // Success passes ownership of the bitmap to the clipboard, so the cleanup below deselects it but
  // does not delete it.
  EXPECT_EQ(SetClipboardData(CF_BITMAP, bmp), bmp);
  ASSERT_TRUE(CloseClipboard());
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(window_, wdc);

  ztplat::ClipboardContent c = ztplat::user32Clipboard();
  EXPECT_FALSE(c.open);
  EXPECT_EQ(c.owner, window_);
  EXPECT_EQ(c.formats, (std::vector<UINT>{CF_BITMAP}));
  ASSERT_TRUE(c.hasBitmap);
  EXPECT_EQ(c.bitmapWidth, 1664);
  EXPECT_EQ(c.bitmapHeight, 768);
  EXPECT_EQ(c.bitmapBitsPerPixel, 32u);
  EXPECT_EQ(c.bitmapPixels[0], 0x112233u);
  // Index 1024 is still in the first row, which is 1664 pixels wide, and is the first pixel of the
  // second display.
  EXPECT_EQ(c.bitmapPixels[1024], 0x445566u);
  EXPECT_FALSE(DeleteObject(bmp));  // the clipboard owns it now
  EXPECT_EQ(GetObjectType(bmp), static_cast<DWORD>(OBJ_BITMAP));

  // Emptying the clipboard frees it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetObjectType(bmp), 0u);
  EXPECT_EQ(ztplat::user32Counts().bitmaps, 0u);
}

TEST_F(User32Clipboard, BitmapStillSelectedWhenEmptiedIsFreedOnDeselect) {
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(GetDC(window_), 2, 2);
  HGDIOBJ old = SelectObject(mem, bmp);
  ASSERT_TRUE(OpenClipboard(window_));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_NE(SetClipboardData(CF_BITMAP, bmp), nullptr);
  // The clipboard gives up the bitmap while it is still selected into mem. Freeing is put off
  // until the old object is selected back, which the two type checks below show.
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetObjectType(bmp), static_cast<DWORD>(OBJ_BITMAP));  // its DC still draws into it
  SelectObject(mem, old);
  EXPECT_EQ(GetObjectType(bmp), 0u);
  CloseClipboard();
  DeleteDC(mem);
}

TEST_F(User32Clipboard, OpeningRules) {
  struct Case {
    const char* what;
    BOOL (*call)();
  };
  const Case closed[] = {
      {"EmptyClipboard", [] { return EmptyClipboard(); }},
      {"SetClipboardData", [] { return static_cast<BOOL>(SetClipboardData(CF_TEXT, nullptr) != nullptr); }},
      {"CloseClipboard", [] { return CloseClipboard(); }},
  };
  for (const Case& c : closed) {
    // Clears the code left by the previous case, so a stale error cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN)) << c.what;
  }
  ASSERT_TRUE(OpenClipboard(window_));
  BOOL other = TRUE;
  DWORD error = 0;
  std::thread t([&] {
    other = OpenClipboard(nullptr);
    // Read inside the thread because the last error belongs to the thread that made the failing
    // call.
    error = GetLastError();
  });
  t.join();
  EXPECT_FALSE(other);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SetClipboardData(CF_BITMAP, reinterpret_cast<HANDLE>(0x1234)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A refused handle does not close the clipboard, so the close below still succeeds.
  EXPECT_TRUE(ztplat::user32Clipboard().open);
  ASSERT_TRUE(CloseClipboard());
}

TEST_F(User32Clipboard, CompositionSwitch) {
  BOOL on = FALSE;
  EXPECT_EQ(DwmIsCompositionEnabled(&on), 0);
  EXPECT_TRUE(on);
  EXPECT_EQ(DwmEnableCompositionOrdinal102(0), 0);
  EXPECT_EQ(DwmIsCompositionEnabled(&on), 0);
  EXPECT_FALSE(on);
  // Arms a failure for one call only: the next attempt fails and leaves composition off, and the
  // same request then succeeds.
  ztplat::dwmFailOrdinal102();
  EXPECT_EQ(DwmEnableCompositionOrdinal102(1), static_cast<HRESULT>(0x80004005u));
  EXPECT_FALSE(ztplat::dwmCompositionEnabled());
  EXPECT_EQ(DwmEnableCompositionOrdinal102(1), 0);
  EXPECT_TRUE(ztplat::dwmCompositionEnabled());
  EXPECT_EQ(DwmEnableCompositionOrdinal102(5), static_cast<HRESULT>(0x80070057u));
  // The log keeps the argument of every call, including the one made to fail and the refused 5.
  EXPECT_EQ(ztplat::dwmOrdinal102Log(), (std::vector<UINT>{0, 1, 1, 5}));
  EXPECT_EQ(DwmIsCompositionEnabled(nullptr), static_cast<HRESULT>(0x80070057u));
}

}  // namespace
