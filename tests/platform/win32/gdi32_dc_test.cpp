// Device contexts and bitmaps: DC kinds, own DCs, pixel formats and display
// devices of DCs, bitmap selection rules, BitBlt between screen and bitmaps.
#include <gtest/gtest.h>
#include <win32/user32_control.h>
#include <windows.h>

namespace {

// Windows, classes and device contexts live in state shared by the whole process. Resetting it
// before and after each test lets the same class names be registered again and lets the handle
// counts start from nothing.
class Gdi32Dc : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::user32Reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtCommonDc";
    ASSERT_NE(RegisterClassA(&wc), 0);
    // Same record with one style added: windows of this second class keep a DC of their own, those
    // of the first get one per GetDC.
    wc.style = CS_OWNDC;
    wc.lpszClassName = "ZtOwnDc";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override { ztplat::user32Reset(); }
  // WS_POPUP gives no border or caption, so the client area is the full 40 by 30 and starts at x,
  // y on the screen. The pixel checks further down depend on that.
  static HWND make(const char* cls, int x = 0, int y = 0) {
    return CreateWindowExA(0, cls, "", WS_POPUP, x, y, 40, 30, nullptr, nullptr, nullptr, nullptr);
  }
};

// Creates one DC of each kind and then ends each in the way its kind requires: ReleaseDC for those
// from GetDC, DeleteDC for created ones, CloseEnhMetaFile for the metafile.
TEST_F(Gdi32Dc, KindsAndWindowFromDc) {
  HWND w = make("ZtCommonDc");
  HDC window = GetDC(w);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(window);
  HDC display = CreateDCA(nullptr, "\\\\.\\DISPLAY1", nullptr, nullptr);
  HDC displayByDriver = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HDC meta = CreateEnhMetaFileA(window, nullptr, nullptr, nullptr);
  struct Case {
    HDC dc;
    DWORD type;
    HWND window;
  };
  // Drawing on the screen does not give a DC a window: GetDC(nullptr) belongs to the desktop
  // window, while the two from CreateDCA have none.
  const Case cases[] = {
      {window, OBJ_DC, w},           {screen, OBJ_DC, GetDesktopWindow()}, {memory, OBJ_MEMDC, nullptr},
      {display, OBJ_DC, nullptr},    {displayByDriver, OBJ_DC, nullptr},    {meta, OBJ_ENHMETADC, nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.dc, nullptr);
    EXPECT_EQ(GetObjectType(c.dc), c.type);
    EXPECT_EQ(WindowFromDC(c.dc), c.window);
    EXPECT_EQ(ztplat::gdiDcDisplayDevice(c.dc), "\\\\.\\DISPLAY1");
    // Describes the device and not the selected bitmap: the memory DC reports 32 here too,
    // although it starts with a 1-bit bitmap.
    EXPECT_EQ(GetDeviceCaps(c.dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(c.dc, HORZRES), 1024);
    EXPECT_EQ(GetDeviceCaps(c.dc, VERTRES), 768);
    EXPECT_EQ(GetDeviceCaps(c.dc, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(c.dc, VREFRESH), 60);
  }
  EXPECT_EQ(CreateDCA(nullptr, "\\\\.\\DISPLAY7", nullptr, nullptr), nullptr);
  EXPECT_FALSE(DeleteDC(window));  // window DCs are released, not deleted
  EXPECT_EQ(ReleaseDC(w, window), 1);
  // The first release ended the DC, so the same handle is refused the second time.
  EXPECT_EQ(ReleaseDC(w, window), 0);
  EXPECT_EQ(GetObjectType(window), 0u);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_TRUE(DeleteDC(display));
  EXPECT_TRUE(DeleteDC(displayByDriver));
  // Closing ends the metafile DC and returns a different handle for the finished metafile, which
  // needs its own delete.
  HENHMETAFILE mf = CloseEnhMetaFile(meta);
  EXPECT_EQ(GetObjectType(mf), static_cast<DWORD>(OBJ_ENHMETAFILE));
  EXPECT_TRUE(DeleteEnhMetaFile(mf));
  EXPECT_FALSE(DeleteDC(memory));
  // The window still exists, so this counts DCs that were not given back, not ones that died with
  // their window.
  EXPECT_EQ(ztplat::user32Counts().dcs, 0u);
}

// Contrasts the two classes: one DC for the window's whole life against a new one for each GetDC,
// with the pixel format kept by the window in the second case.
TEST_F(Gdi32Dc, OwnDcAndPixelFormatPerWindow) {
  HWND own = make("ZtOwnDc");
  HDC a = GetDC(own);
  EXPECT_EQ(GetDC(own), a);
  EXPECT_EQ(ReleaseDC(own, a), 1);
  EXPECT_EQ(GetObjectType(a), static_cast<DWORD>(OBJ_DC));  // kept for the window's life

  HWND common = make("ZtCommonDc");
  HDC c1 = GetDC(common);
  HDC c2 = GetDC(common);
  // The first DC has not been released, so the second call must hand out another one.
  EXPECT_NE(c1, c2);
  EXPECT_TRUE(ztplat::gdiSetDcPixelFormat(c1, 7));
  EXPECT_EQ(ztplat::gdiDcPixelFormat(c2), 7);  // the format belongs to the window
  HDC mem = CreateCompatibleDC(c1);
  // A memory DC has no window to take a format from, so it starts at 0 and not at the 7 of the DC
  // it was made from.
  EXPECT_EQ(ztplat::gdiDcPixelFormat(mem), 0);
  EXPECT_TRUE(ztplat::gdiSetDcPixelFormat(mem, 3));
  EXPECT_EQ(ztplat::gdiDcPixelFormat(mem), 3);

  ASSERT_TRUE(DestroyWindow(common));  // its DCs die with it
  EXPECT_EQ(GetObjectType(c1), 0u);
  // c2 was not released either; destroying the window ends both, after which setting a format
  // fails and reading it gives 0.
  EXPECT_FALSE(ztplat::gdiSetDcPixelFormat(c2, 1));
  EXPECT_EQ(ztplat::gdiDcPixelFormat(c2), 0);
  ASSERT_TRUE(DestroyWindow(own));
  EXPECT_EQ(GetObjectType(a), 0u);
}

TEST_F(Gdi32Dc, BitmapSelectionRules) {
  HDC screen = GetDC(nullptr);
  HDC m1 = CreateCompatibleDC(screen);
  HDC m2 = CreateCompatibleDC(screen);
  // A new memory DC already holds a stock bitmap. It is kept here because selecting it again is
  // how another bitmap is taken out of the DC.
  HGDIOBJ stock = GetCurrentObject(m1, OBJ_BITMAP);
  ASSERT_NE(stock, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(stock, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // Compatible with a fresh memory DC means monochrome; with the screen, its depth.
  HBITMAP mono = CreateCompatibleBitmap(m1, 8, 8);
  HBITMAP colour = CreateCompatibleBitmap(screen, 16, 4);
  ASSERT_TRUE(mono && colour);
  ASSERT_EQ(GetObjectA(mono, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  ASSERT_EQ(GetObjectA(colour, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidth, 16);
  // A bitmap made for a device has no memory the program can reach, unlike a DIB section.
  EXPECT_EQ(bm.bmBits, nullptr);

  EXPECT_EQ(SelectObject(m1, colour), stock);
  EXPECT_EQ(GetCurrentObject(m1, OBJ_BITMAP), colour);
  EXPECT_EQ(SelectObject(m2, colour), nullptr);  // one DC at a time
  EXPECT_EQ(SelectObject(screen, mono), nullptr);  // only memory DCs take bitmaps
  EXPECT_FALSE(DeleteObject(colour));              // still selected
  // SelectObject returns what was selected before. Putting the stock bitmap back frees colour, and
  // the delete that was refused above now works.
  EXPECT_EQ(SelectObject(m1, stock), colour);
  EXPECT_TRUE(DeleteObject(colour));
  EXPECT_EQ(GetObjectType(colour), 0u);
  EXPECT_EQ(CreateCompatibleBitmap(screen, -1, 4), nullptr);
  // At 4 bytes a pixel this would take 40,000,000,000 bytes.
  EXPECT_EQ(CreateCompatibleBitmap(screen, 100000, 100000), nullptr);  // refused, not attempted
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_TRUE(DeleteObject(mono));
  DeleteDC(m1);
  DeleteDC(m2);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(ztplat::user32Counts().bitmaps, 0u);
}

// Copies a small pattern from the screen into a bitmap and back to another place, for several
// depths and both row orders, then checks clipping and the refused calls.
TEST_F(Gdi32Dc, BitBltCopiesScreenIntoBitmapsOfEveryDepth) {
  ztplat::user32FillScreen(RECT{0, 0, 1024, 768}, 0x000000);
  ztplat::user32FillScreen(RECT{100, 100, 102, 101}, 0xFF8040);
  // Painted last because it overwrites the right half of the stripe above. Right and bottom edges
  // are exclusive, so pixel (100, 100) is 0xFF8040, (101, 100) is 0x00FF00 and row 101 stays
  // black.
  ztplat::user32FillScreen(RECT{101, 100, 102, 101}, 0x00FF00);
  HDC display = CreateDCA(nullptr, "\\\\.\\DISPLAY1", nullptr, nullptr);
  struct Case {
    WORD bits;
    int32_t height;  // negative: top-down
    int tolerance;   // per channel: 16-bit pixels keep 5 bits of each
  };
  // Cutting a channel to 5 bits drops its low three, which loses at most 7, so a tolerance of 8 is
  // enough for the 16-bit row.
  const Case cases[] = {{32, -2, 0}, {32, 2, 0}, {24, 2, 0}, {16, -2, 8}};
  // Compares the three low bytes one by one, because a difference taken over the whole number
  // would let a small error in one channel look like a large one.
  auto near = [](uint32_t a, uint32_t b, int tol) {
    for (int shift : {0, 8, 16}) {
      int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > tol || d < -tol) return false;
    }
    return true;
  };
  for (const Case& c : cases) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = c.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = c.bits;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    HDC mem = CreateCompatibleDC(display);
    HGDIOBJ old = SelectObject(mem, dib);
    ASSERT_TRUE(BitBlt(mem, 0, 0, 2, 2, display, 100, 100, SRCCOPY));
    if (c.bits == 32) {
      // Bottom-up DIBs keep the first screen row last in memory.
      const uint32_t* px = static_cast<const uint32_t*>(bits);
      // In units of pixels: the bitmap is 2 wide and 2 high, so the first screen row is at index 0
      // when top-down and at index 2 when bottom-up.
      size_t row = c.height < 0 ? 0 : 2;
      EXPECT_EQ(px[row], 0xFF8040u);
      EXPECT_EQ(px[row + 1], 0x00FF00u);
    }
    // And back to another place on the screen.
    ASSERT_TRUE(BitBlt(display, 10, 10, 2, 2, mem, 0, 0, SRCCOPY));
    EXPECT_TRUE(near(ztplat::user32ScreenPixel(10, 10), 0xFF8040u, c.tolerance)) << c.bits;
    // Has no tolerance even at 16 bits: a full channel is stored as 31 and must come back as 0xFF,
    // not as 0xF8.
    EXPECT_EQ(ztplat::user32ScreenPixel(11, 10), 0x00FF00u) << c.bits;
    // The second row is black. A copy that mixed up the row order would put the colours here.
    EXPECT_EQ(ztplat::user32ScreenPixel(10, 11), 0u) << c.bits;
    // A selected bitmap cannot be deleted, so the old one goes back in before DeleteObject.
    SelectObject(mem, old);
    DeleteDC(mem);
    EXPECT_TRUE(DeleteObject(dib));
  }
  // A window DC draws at its client origin; copies outside the target are clipped.
  HWND w = make("ZtCommonDc", 300, 200);
  HDC wdc = GetDC(w);
  HDC mem = CreateCompatibleDC(wdc);
  HBITMAP bmp = CreateCompatibleBitmap(wdc, 4, 4);
  SelectObject(mem, bmp);
  // WHITENESS reads no source, so a null source DC is accepted here, while SRCCOPY below is
  // refused without one.
  ASSERT_TRUE(BitBlt(mem, 0, 0, 4, 4, nullptr, 0, 0, WHITENESS));
  ASSERT_TRUE(BitBlt(wdc, 38, 28, 4, 4, mem, 0, 0, SRCCOPY));
  // The window starts at (300, 200), so the copy begins at (338, 228). Of its 4 by 4 pixels 2 by 2
  // fit, and (339, 229) is the last one inside.
  EXPECT_EQ(ztplat::user32ScreenPixel(339, 229), 0xFFFFFFu);
  EXPECT_EQ(ztplat::user32ScreenPixel(340, 229), 0u);  // right of the client area
  EXPECT_FALSE(BitBlt(wdc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(wdc, 0, 0, 1, 1, mem, 0, 0, 0x00EE0086));  // a raster operation not offered
  BITMAPINFO bad{};
  bad.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bad.bmiHeader.biWidth = 2;
  bad.bmiHeader.biHeight = 2;
  bad.bmiHeader.biBitCount = 12;
  // Not null beforehand, so the check below proves that a failed call clears the pointer.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

}  // namespace
