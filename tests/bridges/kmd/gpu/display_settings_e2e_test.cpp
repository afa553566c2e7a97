// Display settings of a program on the booted driver, through user32 only:
// EnumDisplaySettings lists what the driver's VidPN enumeration offers for
// the monitor on the CRT, and ChangeDisplaySettings refuses a mode the
// driver does not offer and keeps the display as it was when a change
// cannot be made.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "d3dkmt_boot_fixture.h"
#include "ztbios_control.h"

namespace {

struct Mode {
  DWORD width, height, bits, hertz;
};

class DisplaySettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(d3dkmtBootDriver());
    gdi_ = LoadLibraryA("gdi32.dll");
    ASSERT_NE(gdi_, nullptr);
  }
  void TearDown() override {
    if (gdi_) FreeLibrary(gdi_);
    d3dkmtShutDownDriver();
  }
  static std::vector<Mode> Listed() {
    std::vector<Mode> out;
    DEVMODEA dm{};
    dm.dmSize = sizeof(dm);
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &dm); ++i)
      out.push_back({dm.dmPelsWidth, dm.dmPelsHeight, dm.dmBitsPerPel, dm.dmDisplayFrequency});
    return out;
  }
  static DEVMODEA Request(DWORD w, DWORD h, DWORD bits, DWORD hertz) {
    DEVMODEA dm{};
    dm.dmSize = sizeof(dm);
    dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | (hertz ? DM_DISPLAYFREQUENCY : 0);
    dm.dmPelsWidth = w, dm.dmPelsHeight = h, dm.dmBitsPerPel = bits, dm.dmDisplayFrequency = hertz;
    return dm;
  }
  static Mode Current() {
    DEVMODEA dm{};
    dm.dmSize = sizeof(dm);
    EXPECT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm));
    return {dm.dmPelsWidth, dm.dmPelsHeight, dm.dmBitsPerPel, dm.dmDisplayFrequency};
  }

  HMODULE gdi_ = nullptr;
};

TEST_F(DisplaySettings, TheListIsTheDriversModesForTheCrtMonitor) {
  // The CRT's monitor lists 640 x 480 to 1280 x 1024 at 60 and 75 Hz; the
  // view offers each at 8, 16 and 32 bits per pixel.
  std::vector<Mode> expected;
  for (const auto& size : {Mode{640, 480, 0, 0}, Mode{800, 600, 0, 0}, Mode{1024, 768, 0, 0}, Mode{1280, 1024, 0, 0}})
    for (DWORD bits : {8u, 16u, 32u})
      for (DWORD hertz : {60u, 75u}) expected.push_back({size.width, size.height, bits, hertz});
  const std::vector<Mode> listed = Listed();
  ASSERT_EQ(listed.size(), expected.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].width, expected[i].width) << i;
    EXPECT_EQ(listed[i].height, expected[i].height) << i;
    EXPECT_EQ(listed[i].bits, expected[i].bits) << i;
    EXPECT_EQ(listed[i].hertz, expected[i].hertz) << i;
  }
}

TEST_F(DisplaySettings, UnlistedModesAreRefusedAndAFailedChangeKeepsTheDisplay) {
  const Mode before = Current();
  EXPECT_EQ(before.width, 1024u);
  struct Row {
    DWORD w, h, bits, hertz;
  };
  for (const Row& r : {Row{801, 600, 32, 0}, Row{800, 600, 32, 85}, Row{1600, 1200, 32, 60}, Row{800, 600, 24, 60}}) {
    DEVMODEA dm = Request(r.w, r.h, r.bits, r.hertz);
    EXPECT_EQ(ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN), DISP_CHANGE_BADMODE) << r.w << "x" << r.h << "@" << r.hertz;
  }
  // A listed mode passes the driver's checks and changes nothing.
  DEVMODEA dm = Request(800, 600, 32, 60);
  EXPECT_EQ(ChangeDisplaySettingsA(&dm, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(Current().width, 1024u);
  // The current mode is always accepted.
  DEVMODEA same = Request(1024, 768, 32, 0);
  EXPECT_EQ(ChangeDisplaySettingsA(&same, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  // A display controller the library refuses: the failure is reported and
  // the display stays as it was.
  ztplat::biosRemoveFunction("CBiosSetModeToIGA");
  EXPECT_EQ(ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
  ztplat::biosRestoreFunctions();
  const Mode after = Current();
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(d3dkmtReadDisplay(0, &w, &h, &pixels));
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(h, 768u);
}

// A listed mode is set on the display controller of the CRT: the library
// gets the size, depth and refresh for IGA1, the display shows a primary of
// the new size, and a null mode returns to the mode the display started with.
TEST_F(DisplaySettings, AListedModeReachesTheControllerAndANullModeReturns) {
  DEVMODEA dm = Request(800, 600, 32, 0);
  ASSERT_EQ(ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  const Mode now = Current();
  EXPECT_EQ(now.width, 800u);
  EXPECT_EQ(now.height, 600u);
  EXPECT_EQ(now.hertz, 60u);  // the first the driver lists for the size
  const CBiosSetModeParams* set = ztplat::biosLastSetMode(0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->Size, 184u);
  EXPECT_EQ(set->Version, 1u);
  EXPECT_EQ(set->SourceSize, 20u);
  EXPECT_EQ(set->SourceWidth, 800u);
  EXPECT_EQ(set->SourceHeight, 600u);
  EXPECT_EQ(set->SourceColorDepth, 32u);
  EXPECT_EQ(set->TargetSize, 40u);
  EXPECT_EQ(set->TargetWidth, 800u);
  EXPECT_EQ(set->TargetRefresh, 6000u);
  EXPECT_EQ(set->ViewportSize, 16u);
  EXPECT_EQ(set->ViewportWidth, 800u);
  EXPECT_EQ(set->ViewportHeight, 600u);
  EXPECT_EQ(set->IgaIndex, 0u);
  EXPECT_EQ(set->TimingSize, 92u);
  EXPECT_EQ(set->SpecificTimingFlag, 0u);
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(d3dkmtReadDisplay(0, &w, &h, &pixels));
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 600u);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  // GDI's operations stay inside the smaller primary.
  const int32_t whole[4] = {0, 0, 800, 600}, old[4] = {0, 0, 1024, 768};
  EXPECT_TRUE(d3dkmtGdiAlphaBlend(whole, whole, 255, 0));
  EXPECT_FALSE(d3dkmtGdiAlphaBlend(old, old, 255, 0));

  // The same size at another refresh: one more controller mode set.
  ztplat::biosClearCallLog();
  DEVMODEA other = Request(800, 600, 32, 75);
  ASSERT_EQ(ChangeDisplaySettingsA(&other, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(ztplat::biosCallCount("CBiosSetModeToIGA"), 1u);
  EXPECT_EQ(ztplat::biosLastSetMode(0)->TargetRefresh, 7500u);

  ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  const Mode back = Current();
  EXPECT_EQ(back.width, 1024u);
  EXPECT_EQ(back.height, 768u);
  EXPECT_EQ(ztplat::biosLastSetMode(0)->SourceWidth, 1024u);
  ASSERT_TRUE(d3dkmtReadDisplay(0, &w, &h, &pixels));
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(h, 768u);
}

}  // namespace
