// Rectangle overlap used to pick the monitor of a window.
#include <gtest/gtest.h>

#include "cil/os/os_monitor.h"

#include <win32/user32_control.h>

using namespace zticd;

namespace {

TEST(OsRectOverlapArea, Cases) {
  const struct {
    RECT a, b;
    int64_t area;
  } cases[] = {
      {{0, 0, 100, 100}, {50, 50, 150, 150}, 2500},
      {{0, 0, 100, 100}, {0, 0, 100, 100}, 10000},
      {{0, 0, 100, 100}, {100, 0, 200, 100}, 0},  // touching edges
      {{0, 0, 100, 100}, {200, 200, 300, 300}, 0},
      {{-1920, 0, 0, 1080}, {-100, 10, 100, 20}, 1000},
      {{10, 10, 20, 20}, {0, 0, 100, 100}, 100},  // contained
      {{0, 0, 65536, 65536}, {0, 0, 65536, 65536}, int64_t{65536} * 65536},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(osRectOverlapArea(&c.a, &c.b), c.area);
    EXPECT_EQ(osRectOverlapArea(&c.b, &c.a), c.area);
  }
}

// Two displays side by side; each window picks the display it overlaps most.
class OsFindWindowMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::user32Reset();
    ztplat::DisplayDevice left = ztplat::user32DefaultDisplay();
    ztplat::DisplayDevice right = left;
    right.name = "\\\\.\\DISPLAY2";
    right.primary = false;
    right.x = 1024;
    ASSERT_TRUE(ztplat::user32SetDisplays({left, right}));
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtMonitorTest";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override { ztplat::user32Reset(); }
};

TEST_F(OsFindWindowMonitorTest, PicksTheDisplayWithTheLargestOverlap) {
  const struct {
    int x, y, w, h;
    const char* display;
  } cases[] = {
      {100, 100, 200, 200, "\\\\.\\DISPLAY1"},
      {900, 100, 400, 200, "\\\\.\\DISPLAY2"},   // 124 px left of the seam, 276 right of it
      {924, 100, 200, 200, "\\\\.\\DISPLAY1"},   // equal overlap: the earlier display
      {5000, 5000, 50, 50, "\\\\.\\DISPLAY1"},   // overlaps nothing: the first display
  };
  const uint32_t dcsBefore = ztplat::user32Counts().dcs;
  for (const auto& c : cases) {
    HWND window = CreateWindowExA(0, "ZtMonitorTest", "w", WS_POPUP, c.x, c.y, c.w, c.h, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(window, nullptr);
    HDC windowDc = GetDC(window);
    HDC found = osFindWindowMonitor(windowDc);
    ASSERT_NE(found, nullptr) << c.x;
    EXPECT_EQ(ztplat::gdiDcDisplayDevice(found), c.display) << c.x;
    EXPECT_TRUE(DeleteDC(found));
    ReleaseDC(window, windowDc);
    DestroyWindow(window);
  }
  // Only the returned DC was kept: every other display DC was deleted.
  EXPECT_EQ(ztplat::user32Counts().dcs, dcsBefore);
}

}  // namespace

