// Display settings of a program on the booted driver, through user32 only:
// EnumDisplaySettings lists what the driver's VidPN enumeration offers for
// the monitor on the CRT, and ChangeDisplaySettings refuses a mode the
// driver does not offer and keeps the display as it was when a change
// cannot be made.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "d3dkmt_boot_fixture.h"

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
  // A listed mode passes the driver's checks.
  DEVMODEA dm = Request(800, 600, 32, 60);
  EXPECT_EQ(ChangeDisplaySettingsA(&dm, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
  // The current mode is always accepted.
  DEVMODEA same = Request(1024, 768, 32, 0);
  EXPECT_EQ(ChangeDisplaySettingsA(&same, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  // The commit reaches the display controllers' mode set, which does not
  // set modes yet: the failure is reported and the display stays as it was.
  EXPECT_EQ(ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
  const Mode after = Current();
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
}

}  // namespace
