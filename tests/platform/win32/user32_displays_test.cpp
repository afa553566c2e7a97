// Display devices, modes, monitors and system metrics; a mode change tells
// every top-level window through WM_DISPLAYCHANGE.
#include <gtest/gtest.h>
#include <win32/user32_control.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Display change messages in the order the windows got them. No lock guards the list, so a test
// with a second thread must arrange that the two never use it at once.
std::vector<MSG> gSeen;

// Stores the id of the running thread in the time field of the record, which lets a test check
// where the procedure ran. All messages still get their default handling.
LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DISPLAYCHANGE) gSeen.push_back(MSG{w, m, wp, lp, GetCurrentThreadId(), {0, 0}});
  return DefWindowProcA(w, m, wp, lp);
}

class User32Displays : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::user32Reset();
    gSeen.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "ZtDisplayTest";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override { ztplat::user32Reset(); }
  // Three displays that differ in what the tests look at: the default primary at the origin, an
  // 800x600 one at -800, 100 with 16 bits and 75 Hz, and a detached one. The second lists its
  // current mode as its only mode.
  static std::vector<ztplat::DisplayDevice> twoDisplays() {
    ztplat::DisplayDevice a = ztplat::user32DefaultDisplay();
    ztplat::DisplayDevice b = a;
    b.name = "\\\\.\\DISPLAY2";
    b.primary = false;
    b.x = -800;
    b.y = 100;
    b.current = ztplat::DisplayMode{800, 600, 16, 75};
    b.modes = {b.current};
    b.deviceKey = ztplat::user32AdapterDeviceKey(2, 0);
    ztplat::DisplayDevice c = a;
    c.name = "\\\\.\\DISPLAY3";
    c.primary = false;
    c.attached = false;
    return {a, b, c};
  }
};

TEST_F(User32Displays, DefaultDisplayDevice) {
  DISPLAY_DEVICEA dd{};
  dd.cb = sizeof(dd);
  ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 0, &dd, 0));
  EXPECT_STREQ(dd.DeviceName, "\\\\.\\DISPLAY1");
  EXPECT_EQ(dd.StateFlags, static_cast<DWORD>(DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE));
  EXPECT_NE(std::string(dd.DeviceID).find("VEN_5A74"), std::string::npos);
  // The key the graphics-kernel stand-in creates for the default adapter.
  EXPECT_STREQ(dd.DeviceKey,
               "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\"
               "{5A740100-1D0B-4A7E-800D-000000000100}\\0000");
  // An index past the last adapter returns false, which is how a caller's enumeration ends.
  EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 1, &dd, 0));
  // The monitor on the adapter.
  ASSERT_TRUE(EnumDisplayDevicesA("\\\\.\\DISPLAY1", 0, &dd, 0));
  EXPECT_STREQ(dd.DeviceName, "\\\\.\\DISPLAY1\\Monitor0");

  DEVMODEA dm{};
  dm.dmSize = sizeof(dm);
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm));
  EXPECT_EQ(dm.dmPelsWidth, 1024u);
  EXPECT_EQ(dm.dmPelsHeight, 768u);
  EXPECT_EQ(dm.dmBitsPerPel, 32u);
  EXPECT_EQ(dm.dmDisplayFrequency, 60u);
  EXPECT_TRUE(dm.dmFields & DM_POSITION);
  struct Metric {
    int index;
    int value;
  };
  const Metric metrics[] = {{SM_CXSCREEN, 1024},      {SM_CYSCREEN, 768},        {SM_XVIRTUALSCREEN, 0},
                            {SM_YVIRTUALSCREEN, 0},   {SM_CXVIRTUALSCREEN, 1024}, {SM_CYVIRTUALSCREEN, 768},
                            {SM_CMONITORS, 1}};
  for (const Metric& m : metrics) EXPECT_EQ(GetSystemMetrics(m.index), m.value) << m.index;
}

TEST_F(User32Displays, ModeListAndBadRequests) {
  std::vector<ztplat::DisplayMode> listed;
  DEVMODEA dm{};
  dm.dmSize = sizeof(dm);
  // The lower-case name finds the display too, so device names match without regard to case. The
  // loop ends at the first index that has no mode.
  for (DWORD i = 0; EnumDisplaySettingsA("\\\\.\\display1", i, &dm); ++i) {
    // Listed modes carry no position; only the current settings of a display do.
    EXPECT_FALSE(dm.dmFields & DM_POSITION);
    listed.push_back(ztplat::DisplayMode{dm.dmPelsWidth, dm.dmPelsHeight, dm.dmBitsPerPel, dm.dmDisplayFrequency});
  }
  EXPECT_EQ(listed, ztplat::user32DefaultDisplay().modes);
  EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY9", ENUM_CURRENT_SETTINGS, &dm));
  dm.dmSize = 10;  // a record too small for the mode fields is refused, not overrun
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm));
  DISPLAY_DEVICEA dd{};
  dd.cb = 4;
  EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 0, &dd, 0));
}

TEST_F(User32Displays, SeveralDisplaysMonitorsAndVirtualScreen) {
  ASSERT_TRUE(ztplat::user32SetDisplays(twoDisplays()));
  // The detached third display does not count as a monitor.
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -800);
  EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
  // Spans from -800 to the primary's right edge at 1024, which makes 1824.
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1824);
  // The second display ends at 100 + 600 = 700, above the primary's bottom edge at 768, so the
  // primary sets the height.
  EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 768);
  // Zero because the attached displays differ in depth, 32 and 16 bits.
  EXPECT_EQ(GetSystemMetrics(SM_SAMEDISPLAYFORMAT), 0);

  DISPLAY_DEVICEA dd{};
  dd.cb = sizeof(dd);
  ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 2, &dd, 0));
  EXPECT_EQ(dd.StateFlags, 0u);  // detached
  DEVMODEA dm{};
  dm.dmSize = sizeof(dm);
  EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY3", ENUM_CURRENT_SETTINGS, &dm));

  struct Found {
    std::vector<std::string> names;
    std::vector<RECT> rects;
  } found;
  ASSERT_TRUE(EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT r, LPARAM data) -> BOOL {
        auto* f = reinterpret_cast<Found*>(data);
        MONITORINFOEXA info{};
        info.cbSize = sizeof(info);
        EXPECT_TRUE(GetMonitorInfoA(m, reinterpret_cast<LPMONITORINFO>(&info)));
        // The rectangle handed to the callback has to agree with the one the monitor reports about
        // itself.
        EXPECT_EQ(info.rcMonitor.left, r->left);
        f->names.push_back(info.szDevice);
        f->rects.push_back(*r);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found)));
  EXPECT_EQ(found.names, (std::vector<std::string>{"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY2"}));
  EXPECT_EQ(found.rects[1].left, -800);
  EXPECT_EQ(found.rects[1].bottom, 700);

  // A window belongs to the monitor that shows most of it.
  HWND w = CreateWindowExA(0, "ZtDisplayTest", "", WS_POPUP, -700, 200, 600, 100, nullptr, nullptr, nullptr, nullptr);
  // The window covers x from -700 to -100, which lies wholly inside the second display's range of
  // -800 to 0.
  HMONITOR m = MonitorFromWindow(w, MONITOR_DEFAULTTONULL);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoA(m, &info));
  EXPECT_EQ(info.rcMonitor.left, -800);
  EXPECT_EQ(info.dwFlags, 0u);
  HDC dc = GetDC(w);
  // The window's context follows the display it is on, so depth and refresh rate come from the
  // second display, not from the primary's 32 bits and 60 Hz.
  EXPECT_EQ(ztplat::gdiDcDisplayDevice(dc), "\\\\.\\DISPLAY2");
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
  EXPECT_EQ(GetDeviceCaps(dc, VREFRESH), 75);
  ReleaseDC(w, dc);
  // Off every monitor: the flags decide.
  ASSERT_TRUE(MoveWindow(w, 5000, 5000, 10, 10, FALSE));
  EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONULL), nullptr);
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), &info));
  EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
  // The monitor handle is still valid, so the refusal below comes from the size alone.
  info.cbSize = 12;
  EXPECT_FALSE(GetMonitorInfoA(m, &info));
}

TEST_F(User32Displays, DisplaySetValidation) {
  auto base = twoDisplays();
  struct Case {
    const char* what;
    void (*change)(std::vector<ztplat::DisplayDevice>&);
  };
  const Case cases[] = {
      {"no primary", [](std::vector<ztplat::DisplayDevice>& d) { d[0].primary = false; }},
      {"two primaries", [](std::vector<ztplat::DisplayDevice>& d) { d[1].primary = true; }},
      {"duplicate name", [](std::vector<ztplat::DisplayDevice>& d) { d[1].name = "\\\\.\\display1"; }},
      {"empty mode", [](std::vector<ztplat::DisplayDevice>& d) { d[1].current.width = 0; }},
      {"empty", [](std::vector<ztplat::DisplayDevice>& d) { d.clear(); }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so one change never carries over into the next. The duplicate
    // differs from the first name only in letter case and must still be refused.
    auto list = base;
    c.change(list);
    EXPECT_FALSE(ztplat::user32SetDisplays(list)) << c.what;
    // A refused list is not applied in part: the single default display stays in force.
    EXPECT_EQ(ztplat::user32Displays().size(), 1u) << c.what;
  }
}

TEST_F(User32Displays, ModeChangeSendsDisplayChangeToTopLevelWindows) {
  HWND a = CreateWindowExA(0, "ZtDisplayTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExA(0, "ZtDisplayTest", "", WS_CHILD, 0, 0, 5, 5, a, nullptr, nullptr, nullptr);
  ASSERT_TRUE(a && child);
  // Paints the corner first, so that the zero pixel read after the mode change proves the screen
  // was cleared.
  ztplat::user32FillScreen(RECT{0, 0, 10, 10}, 0x123456);
  ztplat::DisplayMode m16{800, 600, 16, 60};
  ASSERT_TRUE(ztplat::user32SetDisplayMode(0, m16));
  // The message has already arrived when the call returns, because the window belongs to the
  // calling thread.
  ASSERT_EQ(gSeen.size(), 1u);  // the child is not told
  EXPECT_EQ(gSeen[0].hwnd, a);
  // wParam carries the new depth, lParam the width in its low word and the height in its high
  // word.
  EXPECT_EQ(gSeen[0].wParam, 16u);
  EXPECT_EQ(gSeen[0].lParam, MAKELPARAM(800, 600));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(ztplat::user32ScreenPixel(0, 0), 0u);  // the screen was cleared
  DEVMODEA dm{};
  dm.dmSize = sizeof(dm);
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm));
  EXPECT_EQ(dm.dmBitsPerPel, 16u);
  // Modes outside the list and unknown displays are refused.
  EXPECT_FALSE(ztplat::user32SetDisplayMode(0, ztplat::DisplayMode{801, 600, 16, 60}));
  EXPECT_FALSE(ztplat::user32SetDisplayMode(5, m16));

  // Another thread's window hears of it when that thread pumps.
  gSeen.clear();
  HWND other = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  int stage = 0;
  std::thread t([&] {
    other = CreateWindowExA(0, "ZtDisplayTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The window exists before stage becomes 1, so the main thread can rely on it once it sees
    // that value.
    std::unique_lock<std::mutex> g(mu);
    stage = 1;
    cv.notify_all();
    cv.wait(g, [&] { return stage == 2; });
    // Released before pumping, so the window procedure does not run with the mutex held.
    g.unlock();
    ztplat::user32PumpMessages();
  });
  {
    std::unique_lock<std::mutex> g(mu);
    cv.wait(g, [&] { return stage == 1; });
  }
  // The other thread is blocked on the condition variable and cannot handle messages now. The call
  // must return without waiting for it, since stage 2 is set only afterwards.
  ASSERT_TRUE(ztplat::user32SetDisplayMode(0, ztplat::DisplayMode{1024, 768, 32, 60}));
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].hwnd, a);
  {
    std::lock_guard<std::mutex> g(mu);
    stage = 2;
    cv.notify_all();
  }
  // Joining first makes the second record complete and ends the other thread's use of gSeen before
  // it is read.
  t.join();
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[1].hwnd, other);
  EXPECT_NE(gSeen[1].time, GetCurrentThreadId());  // ran on its owner thread
}

}  // namespace
