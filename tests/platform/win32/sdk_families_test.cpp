// The families of calls that ported Windows programs use beside the window
// basics: waits on several objects and on the message queue, update regions,
// display settings on the headless display, fonts, regions and stock objects.
#include <gtest/gtest.h>
#include <win32/user32_control.h>
#include <windows.h>

#include <cstring>
#include <thread>

namespace {

class SdkFamilies : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::user32Reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtSdkFamilies";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override { ztplat::user32Reset(); }
  HWND window(DWORD style = WS_OVERLAPPEDWINDOW) {
    return CreateWindowExA(0, "ZtSdkFamilies", "t", style, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  }
};

TEST_F(SdkFamilies, WaitForMultipleObjectsTakesAnyOrAll) {
  HANDLE a = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  HANDLE ab[] = {a, b};
  // Any: the first signalled object's index; the manual-reset event stays set.
  EXPECT_EQ(WaitForMultipleObjects(2, ab, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  // All: not while a is clear, and a wait-all that fails takes nothing.
  EXPECT_EQ(WaitForMultipleObjects(2, ab, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(a);
  EXPECT_EQ(WaitForMultipleObjects(2, ab, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);  // the auto-reset event was taken
  // A mutex among them is owned by the waiter.
  HANDLE am[] = {a, m};
  EXPECT_EQ(WaitForMultipleObjects(2, am, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_TRUE(ReleaseMutex(m));
  // Another thread's signal ends an infinite wait.
  std::thread t([&] { SetEvent(a); });
  EXPECT_EQ(WaitForMultipleObjectsEx(1, &a, FALSE, INFINITE, TRUE), WAIT_OBJECT_0);
  t.join();
  // Errors: no handles, too many, a bad handle, one object twice in a wait-all.
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(0, ab, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WaitForMultipleObjects(65, ab, FALSE, 0), WAIT_FAILED);
  HANDLE bad[] = {a, reinterpret_cast<HANDLE>(0x7777)};
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE twice[] = {b, b};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A timed wait that ends without a signal moves the virtual clock by its time.
  const DWORD before = GetTickCount();
  HANDLE clear[] = {a};
  EXPECT_EQ(WaitForMultipleObjects(1, clear, FALSE, 5), WAIT_TIMEOUT);
  EXPECT_EQ(GetTickCount() - before, 5u);
  for (HANDLE h : {a, b, m}) CloseHandle(h);
}

TEST_F(SdkFamilies, MsgWaitEndsOnObjectsOrOnTheQueue) {
  HWND w = window();
  ASSERT_NE(w, nullptr);
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // A posted message is input of QS_POSTMESSAGE: index count.
  PostMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  // A mask without it does not see the message.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 0, QS_TIMER), WAIT_TIMEOUT);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  SetEvent(e);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, QS_ALLINPUT, 0), WAIT_OBJECT_0);
  // Waiting only for the queue with a timer running moves the clock to it.
  SetTimer(w, 1, 250, nullptr);
  const DWORD before = GetTickCount();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(GetTickCount() - before, 250u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  KillTimer(w, 1);
  CloseHandle(e);
  DestroyWindow(w);
}

TEST_F(SdkFamilies, UpdateRegionIsTheClientAreaWhileInvalid) {
  HWND w = window(WS_POPUP);
  ASSERT_NE(w, nullptr);
  RECT r{1, 2, 3, 4};
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));  // not shown: valid
  EXPECT_EQ(r.right, 0);
  InvalidateRect(w, nullptr, TRUE);
  EXPECT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 100);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(w, rgn, FALSE), SIMPLEREGION);
  RECT box;
  EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 200);
  EXPECT_TRUE(ValidateRgn(w, nullptr));
  EXPECT_EQ(GetUpdateRgn(w, rgn, FALSE), NULLREGION);
  EXPECT_EQ(GetQueueStatus(QS_PAINT), 0u);
  // RedrawWindow invalidates, validates and paints at once.
  EXPECT_TRUE(RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE));
  EXPECT_EQ(GetQueueStatus(QS_PAINT) & 0xFFFF, static_cast<DWORD>(QS_PAINT));
  EXPECT_TRUE(RedrawWindow(w, nullptr, nullptr, RDW_VALIDATE));
  EXPECT_EQ(GetQueueStatus(QS_PAINT), 0u);
  // An empty region invalidates nothing.
  HRGN empty = CreateRectRgn(5, 5, 5, 9);
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  EXPECT_EQ(box.left + box.top + box.right + box.bottom, 0);  // the empty region is all zeros
  EXPECT_TRUE(InvalidateRgn(w, empty, FALSE));
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
  // A window without width has an empty update region even while invalid.
  HWND thin = CreateWindowExA(0, "ZtSdkFamilies", "t", WS_POPUP, 0, 0, 0, 100, nullptr, nullptr, nullptr, nullptr);
  InvalidateRect(thin, nullptr, FALSE);
  EXPECT_FALSE(GetUpdateRect(thin, nullptr, FALSE));
  EXPECT_EQ(GetUpdateRgn(thin, rgn, FALSE), NULLREGION);
  DestroyWindow(thin);
  HWND flat = CreateWindowExA(0, "ZtSdkFamilies", "t", WS_POPUP, 0, 0, 100, 0, nullptr, nullptr, nullptr, nullptr);
  InvalidateRect(flat, nullptr, FALSE);
  EXPECT_FALSE(GetUpdateRect(flat, nullptr, FALSE));
  EXPECT_EQ(GetUpdateRgn(flat, rgn, FALSE), NULLREGION);
  DestroyWindow(flat);
  SetLastError(0);
  EXPECT_EQ(GetUpdateRgn(reinterpret_cast<HWND>(0x4444), rgn, FALSE), RGN_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DeleteObject(rgn);
  DeleteObject(empty);
  DestroyWindow(w);
}

TEST_F(SdkFamilies, DisplaySettingsKeepTheDisplaysMode) {
  DEVMODEA current{};
  current.dmSize = sizeof(current);
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current));
  DEVMODEA ask = current;
  ask.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
  struct Case {
    DWORD width, height, bits, flags;
    LONG expected;
  } cases[] = {
      {1024, 768, 32, CDS_FULLSCREEN, DISP_CHANGE_SUCCESSFUL},
      {1024, 768, 32, CDS_TEST, DISP_CHANGE_SUCCESSFUL},
      {1024, 768, 32, 0, DISP_CHANGE_SUCCESSFUL},
      {1024, 768, 32, CDS_FULLSCREEN | CDS_RESET, DISP_CHANGE_SUCCESSFUL},
      {800, 600, 32, CDS_FULLSCREEN, DISP_CHANGE_BADMODE},
      {800, 600, 32, CDS_FULLSCREEN | CDS_RESET, DISP_CHANGE_BADMODE},
      {1024, 768, 16, CDS_FULLSCREEN, DISP_CHANGE_BADMODE},
      {1024, 768, 32, CDS_TEST | CDS_UPDATEREGISTRY, DISP_CHANGE_BADFLAGS},
      {1024, 768, 32, 0x00000800, DISP_CHANGE_BADFLAGS},
  };
  for (const Case& c : cases) {
    ask.dmPelsWidth = c.width;
    ask.dmPelsHeight = c.height;
    ask.dmBitsPerPel = c.bits;
    EXPECT_EQ(ChangeDisplaySettingsA(&ask, c.flags), c.expected) << c.width << "x" << c.height << "x" << c.bits;
  }
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(ChangeDisplaySettingsExA("\\\\.\\DISPLAY9", &ask, nullptr, 0, nullptr), DISP_CHANGE_BADPARAM);
  // The mode never changed.
  DEVMODEA after{};
  after.dmSize = sizeof(after);
  ASSERT_TRUE(EnumDisplaySettingsExA(nullptr, ENUM_CURRENT_SETTINGS, &after, 0));
  EXPECT_EQ(after.dmPelsWidth, 1024u);
  EXPECT_EQ(after.dmPelsHeight, 768u);
  // The wide forms.
  DEVMODEW wide{};
  wide.dmSize = sizeof(wide);
  ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &wide));
  EXPECT_EQ(wide.dmSize, 220);
  EXPECT_EQ(wide.dmPelsWidth, 1024u);
  EXPECT_EQ(wide.dmBitsPerPel, 32u);
  EXPECT_EQ(wide.dmDisplayFrequency, 60u);
  const char16_t name[] = u"\\\\.\\DISPLAY1";
  EXPECT_EQ(std::memcmp(wide.dmDeviceName, name, sizeof(name)), 0);
  wide.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  EXPECT_EQ(ChangeDisplaySettingsW(&wide, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  wide.dmPelsWidth = 640;
  EXPECT_EQ(ChangeDisplaySettingsW(&wide, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
  DISPLAY_DEVICEW dd{};
  dd.cb = 8;  // too short to hold the state flags
  SetLastError(0);
  EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 0, &dd, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  dd.cb = sizeof(dd);
  ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &dd, 0));
  EXPECT_EQ(std::memcmp(dd.DeviceName, name, sizeof(name)), 0);
  EXPECT_NE(dd.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE, 0u);
  MONITORINFOEXW mi{};
  mi.cbSize = sizeof(mi);
  RECT origin{0, 0, 1, 1};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromRect(&origin, MONITOR_DEFAULTTOPRIMARY), reinterpret_cast<LPMONITORINFO>(&mi)));
  EXPECT_EQ(mi.rcMonitor.right, 1024);
  EXPECT_EQ(std::memcmp(mi.szDevice, name, sizeof(name)), 0);
}

TEST_F(SdkFamilies, FontsRegionsAndStockObjects) {
  HFONT font = CreateFontA(-12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                           CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_DONTCARE | DEFAULT_PITCH, "Courier New");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
  LOGFONTA lf{};
  EXPECT_EQ(GetObjectA(font, sizeof(lf), &lf), 60);
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfOutPrecision, 4);
  EXPECT_EQ(lf.lfQuality, 4);
  EXPECT_STREQ(lf.lfFaceName, "Courier New");
  LOGFONTW lw{};
  EXPECT_EQ(GetObjectW(font, sizeof(lw), &lw), 92);
  EXPECT_EQ(lw.lfFaceName[0], u'C');
  EXPECT_EQ(GetObjectA(font, 0, nullptr), 60);
  // Selecting into a DC hands back the system font first, then the font.
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  EXPECT_EQ(previous, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(SelectObject(dc, previous), font);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetObjectType(font), 0u);
  HFONT fromRecord = CreateFontIndirectA(&lf);
  ASSERT_NE(fromRecord, nullptr);
  EXPECT_TRUE(DeleteObject(fromRecord));
  // Stock objects: their kinds, selection and deletion that changes nothing.
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), static_cast<DWORD>(OBJ_PEN));
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_PALETTE)), static_cast<DWORD>(OBJ_PAL));
  EXPECT_EQ(GetObjectType(GetStockObject(ANSI_FIXED_FONT)), static_cast<DWORD>(OBJ_FONT));
  EXPECT_EQ(GetObjectType(GetStockObject(OEM_FIXED_FONT)), static_cast<DWORD>(OBJ_FONT));
  EXPECT_EQ(GetObjectType(GetStockObject(NULL_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(GetStockObject(NULL_PEN)), static_cast<DWORD>(OBJ_PEN));
  EXPECT_EQ(GetObjectType(GetStockObject(DC_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(GetStockObject(DC_PEN)), static_cast<DWORD>(OBJ_PEN));
  EXPECT_EQ(GetStockObject(9), nullptr);
  EXPECT_EQ(GetStockObject(20), nullptr);
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  ReleaseDC(nullptr, dc);
  // Regions are ordered rectangles.
  HRGN r = CreateRectRgn(30, 40, 10, 20);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 40);
  EXPECT_TRUE(SetRectRgn(r, 0, 0, 0, 0));
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  EXPECT_EQ(GetObjectType(r), static_cast<DWORD>(OBJ_REGION));
  EXPECT_TRUE(DeleteObject(r));
  EXPECT_EQ(GetRgnBox(r, &box), RGN_ERROR);
}

}  // namespace
