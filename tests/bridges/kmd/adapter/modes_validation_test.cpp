// Mode validation per output, the EDID-section test, and the refresh rates
// an EDID base block lists for one size.
#include <cstring>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/display_neighbours.h"
#include "adapter/mode_list.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

ZtMode Mode(uint32_t w, uint32_t h, uint32_t refresh, uint32_t scan = 1, uint32_t flags = 0, uint32_t kind = 1) {
  ZtMode m{};
  m.width = w, m.height = h, m.refresh = m.libraryRefresh = refresh, m.scan = scan, m.modeFlags = flags;
  m.timingKind = kind;
  return m;
}

class ModeValidation : public BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    Build(ztplat::adapterDefaultBoard());
    adapter->supportedDeviceMask = ztplat::biosBoard().supportedDevices;
    ASSERT_TRUE(Bind());
    ZtgmInitSupportedDeviceContexts(adapter);
  }
  void TearDown() override {
    if (adapter) ZtgmFreeDeviceModeLists(adapter);
    BareAdapter::TearDown();
  }
  // Gives an output a built list of its own (pool block, freed with the lists).
  void SetList(uint32_t bit, std::vector<ZtMode> modes) {
    DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
    if (c->modes) ZtgmFreePoolBlock(c->modes);
    c->modes = static_cast<ZtMode*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, modes.size() * sizeof(ZtMode) + 1, ZTGM_POOL_TAG));
    std::memcpy(c->modes, modes.data(), modes.size() * sizeof(ZtMode));
    c->modeCount = static_cast<uint32_t>(modes.size());
    c->largestMode = modes.empty() ? ZtMode{} : modes.back();
  }
};

TEST_F(ModeValidation, InvalidRefreshIsRefusedBeforeAnyPolicy) {
  adapter->largeDesktop = 1;
  for (const ZtMode& m : {Mode(1024, 768, 0), Mode(1024, 768, 15001), Mode(0, 768, 6000), Mode(1024, 0, 6000)}) {
    ClearPrinted();
    EXPECT_EQ(ZtgmValidateMode(adapter, &m, kDevCrt, 0, nullptr), 0u);
    const std::string text = "ZtgmValidateMode: mode " + std::to_string(m.width) + " X " + std::to_string(m.height) +
                             " X " + std::to_string(m.refresh) + ", refresh rate is invalid, skip it\n";
    EXPECT_NE(Printed().find(text), std::string::npos) << text;
  }
  const ZtMode ok = Mode(4096, 2160, 15000);
  EXPECT_EQ(ZtgmValidateMode(adapter, &ok, kDevCrt, 0, nullptr), 1u);  // large desktop: valid everywhere
}

TEST_F(ModeValidation, PolicyFollowsTheScalingCapabilities) {
  SetList(kDevDvi, {Mode(1024, 768, 6000, 2), Mode(1920, 1080, 6000, 3)});
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(adapter, kDevDvi);
  dvi->preferredMode = Mode(1920, 1080, 6000, 3);
  dvi->edidValid = 1;
  struct Row {
    uint32_t caps, devices;
    ZtMode mode;
    uint32_t options;
    ULONG want;
    uint32_t scanOut;
  };
  const Row rows[] = {
      // the mode's own device: valid without a list
      {0x2, 0x20, Mode(800, 600, 7000), 0, 1, 0xEE},
      // own list only: exact refresh and a shared scan bit
      {0x2, 0x1, Mode(1024, 768, 6000, 3), 0, 1, 2},
      {0x2, 0x1, Mode(1024, 768, 6000, 1), 0, 0, 0xEE},
      {0x2, 0x1, Mode(1024, 768, 6003, 2), 0, 0, 0xEE},
      // no check
      {0x0, 0x1, Mode(800, 600, 7000), 0, 1, 0xEE},
      {0x8, 0x1, Mode(800, 600, 7000), 0, 1, 0xEE},
      // the library decides (its list for the DVI: the board's six 60 Hz sizes)
      {0xC, 0x1, Mode(1280, 720, 6000), 0, 1, 0xEE},
      {0xC, 0x1, Mode(1280, 720, 7500), 0, 0, 0xEE},
      // scaling: in the list
      {0x4, 0x1, Mode(1920, 1080, 6000, 2), 0, 1, 2},
      // scaling to the preferred size at the mode's refresh
      {0x4, 0x1, Mode(800, 600, 6000, 1), 0, 1, 1},
      {0x4, 0x1, Mode(800, 600, 7500, 1), 0, 0, 0xEE},
      {0x4, 0x1, Mode(800, 600, 7500, 1), 1, 1, 1},
      // no shared scan bit but timing kind 0: the preferred mode's scan
      {0x4, 0x1, Mode(800, 600, 6000, 0, 0, 0), 0, 1, 3},
      // larger than the preferred and the largest
      {0x4, 0x1, Mode(2560, 1440, 6000), 0, 0, 0xEE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.caps << " " << r.mode.width << "@" << r.mode.refresh);
    dvi->scalingCaps = r.caps;
    ZtMode m = r.mode;
    m.devices = r.devices;
    uint32_t scan = 0xEE;
    EXPECT_EQ(ZtgmValidateMode(adapter, &m, kDevDvi, r.options, &scan), r.want);
    EXPECT_EQ(scan, r.scanOut);
  }
  // Without EDID the library is not asked.
  dvi->scalingCaps = 0xC;
  dvi->edidValid = 0;
  const ZtMode odd = Mode(1280, 720, 7500);
  EXPECT_EQ(ZtgmValidateMode(adapter, &odd, kDevDvi, 0, nullptr), 1u);
  // A value that is not one device validates against the CRT's context.
  ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt)->scalingCaps = 0x2;
  EXPECT_EQ(ZtgmValidateMode(adapter, &odd, 0x21, 0, nullptr), 0u);
}

TEST_F(ModeValidation, ScalingRefusesWhatThePreferredSizeLacksAndFallsBackToTheLargest) {
  SetList(kDevLcd, {Mode(1024, 768, 6000), Mode(1366, 768, 6000)});
  DeviceContext* lcd = ZtgmGetDeviceContextFromDeviceType(adapter, kDevLcd);
  lcd->preferredMode = Mode(1366, 768, 6000);
  const ZtMode m75 = Mode(1024, 768, 7500);
  EXPECT_EQ(ZtgmValidateModeByScaling(adapter, lcd, &m75, 0, nullptr), 0u);
  // The preferred mode smaller than the mode: the largest decides.
  lcd->preferredMode = Mode(640, 480, 6000);
  SetList(kDevLcd, {Mode(1024, 768, 6000), Mode(1600, 1200, 7500)});
  uint32_t scan = 0;
  EXPECT_EQ(ZtgmValidateModeByScaling(adapter, lcd, &m75, 0, &scan), 1u);
  EXPECT_EQ(scan, 1u);
  // No preferred mode at all: the largest alone.
  lcd->preferredMode = ZtMode{};
  EXPECT_EQ(ZtgmValidateModeByScaling(adapter, lcd, &m75, 0, &scan), 1u);
  // The largest lacks its size at the mode's refresh: refused.
  const ZtMode m70 = Mode(1024, 768, 7000);
  EXPECT_EQ(ZtgmValidateModeByScaling(adapter, lcd, &m70, 0, &scan), 0u);
  EXPECT_EQ(ZtgmValidateModeByScaling(adapter, lcd, &m70, 1, &scan), 1u);  // unless the refresh is ignored
  lcd->largestMode = ZtMode{};
  EXPECT_EQ(ZtgmValidateModeByScaling(adapter, lcd, &m75, 0, &scan), 0u);
  EXPECT_EQ(ZtgmValidateModeByScaling(adapter, lcd, nullptr, 0, &scan), 0u);
  EXPECT_EQ(bModeInSpecifiedEDIDSection(adapter, kDevLcd, nullptr, 0x1C, TRUE), 0u);
  EXPECT_EQ(ZtgmValidateMode(adapter, nullptr, kDevLcd, 0, &scan), 0u);
}

TEST_F(ModeValidation, EdidSectionOfAMode) {
  const ZtMode own = Mode(1024, 768, 6000, 1, 0x8);
  EXPECT_EQ(bModeInSpecifiedEDIDSection(adapter, kDevDvi, &own, 0xC, FALSE), 1u);  // its own bits, no list
  const ZtMode plain = Mode(1024, 768, 6000);
  ClearPrinted();
  EXPECT_EQ(bModeInSpecifiedEDIDSection(adapter, kDevDvi, &plain, 0x1C, FALSE), 0u);
  EXPECT_NE(Printed().find("bModeInSpecifiedEDIDSection: The mode list of device 0x20 is empty!\n"), std::string::npos);
  SetList(kDevDvi, {Mode(1024, 768, 6000, 1, 0x4), Mode(1024, 768, 7500, 1, 0x10), Mode(1280, 800, 6000, 1, 0x10)});
  struct {
    uint32_t device, w, h, refresh, sections;
    BOOLEAN ignore;
    ULONG want;
  } rows[] = {
      {kDevDvi, 1024, 768, 6000, 0xC, 0, 1}, {kDevDvi, 1024, 768, 6000, 0x10, 0, 0},
      {kDevDvi, 1024, 768, 6000, 0x10, 1, 1}, {kDevDvi, 1024, 768, 7500, 0x1C, 0, 1},
      {kDevDvi, 800, 600, 6000, 0x1C, 1, 0},  {kDevDvi, 1280, 800, 6000, 0x8, 0, 0},
  };
  for (const auto& r : rows) {
    const ZtMode m = Mode(r.w, r.h, r.refresh);
    EXPECT_EQ(bModeInSpecifiedEDIDSection(adapter, r.device, &m, r.sections, r.ignore), r.want)
        << r.w << "@" << r.refresh << " " << r.sections;
  }
  // A panel: any detailed record at least as large answers for every section.
  SetList(kDevLcd, {Mode(1024, 768, 6000), Mode(1280, 800, 6000, 1, 0x10)});
  for (const ZtMode& m : {Mode(1024, 768, 7500), Mode(1280, 800, 5000), Mode(640, 480, 6000)})
    EXPECT_EQ(bModeInSpecifiedEDIDSection(adapter, kDevLcd, &m, 0xC, FALSE), 1u) << m.width;
  for (const ZtMode& m : {Mode(1366, 768, 6000), Mode(1280, 1024, 6000)})
    EXPECT_EQ(bModeInSpecifiedEDIDSection(adapter, kDevLcd, &m, 0xC, FALSE), 0u) << m.width;
  // The second panel has no such rule.
  SetList(kDevLcd2, {Mode(1024, 768, 6000), Mode(1280, 800, 6000, 1, 0x10)});
  const ZtMode below = Mode(1024, 768, 7500);
  EXPECT_EQ(bModeInSpecifiedEDIDSection(adapter, kDevLcd2, &below, 0xC, FALSE), 0u);
  EXPECT_EQ(bModeInSpecifiedEDIDSection(adapter, kDevLcd2, &below, 0x10, TRUE), 0u);
}

// A base block with the given standard timings, detailed descriptors and
// established bytes.
std::vector<uint8_t> Block(std::vector<std::pair<uint8_t, uint8_t>> standard, uint8_t est35, uint8_t est36) {
  std::vector<uint8_t> e(128, 0);
  for (uint32_t i = 0; i < 8; ++i) e[38 + 2 * i] = e[39 + 2 * i] = 0x01;
  for (size_t i = 0; i < standard.size(); ++i) e[38 + 2 * i] = standard[i].first, e[39 + 2 * i] = standard[i].second;
  e[35] = est35, e[36] = est36;
  return e;
}
// An 18-byte detailed timing: clock (10 kHz), active and blanking sizes.
void Detailed(std::vector<uint8_t>& e, uint32_t slot, uint32_t clock, uint32_t ha, uint32_t hb, uint32_t va, uint32_t vb) {
  uint8_t* d = &e[54 + 18 * slot];
  d[0] = clock & 0xFF, d[1] = clock >> 8;
  d[2] = ha & 0xFF, d[3] = hb & 0xFF, d[4] = static_cast<uint8_t>((ha >> 8) << 4 | (hb >> 8));
  d[5] = va & 0xFF, d[6] = vb & 0xFF, d[7] = static_cast<uint8_t>((va >> 8) << 4 | (vb >> 8));
}

std::vector<uint32_t> Refreshes(AdapterContext* adapter, const std::vector<uint8_t>& e, uint32_t w, uint32_t h) {
  uint32_t bytes = 0;
  EXPECT_EQ(ZtgmGetEdidRefreshListSize(adapter, e.data(), w << 16 | h, &bytes), STATUS_SUCCESS);
  std::vector<uint32_t> v(bytes / 4 + 1, 0xDEAD);
  if (bytes) EXPECT_EQ(ZtgmGetEdidRefreshList(adapter, e.data(), w << 16 | h, v.data(), bytes), STATUS_SUCCESS);
  EXPECT_EQ(v.back(), 0xDEADu);  // nothing past the size reported
  v.pop_back();
  return v;
}

TEST_F(ModeValidation, EdidRefreshListsOfASize) {
  // 0x81 0x40: 1280 x 960 at 60; 0x81 0xC0: 1280 x 720 at 60; 0x61 0x59:
  // 1024 x 768 at 85; 0x61 0x4F: 1024 x 768 at 75; 0xD1 0x00: 1920 x 1200
  // at 60 (16:10).
  auto e = Block({{0x81, 0x40}, {0x81, 0xC0}, {0x61, 0x59}, {0xD1, 0x00}, {0xA9, 0x80}}, 0x00, 0x0A);
  EXPECT_EQ(Refreshes(adapter, e, 1280, 960), (std::vector<uint32_t>{60}));
  EXPECT_EQ(Refreshes(adapter, e, 1280, 720), (std::vector<uint32_t>{60}));
  EXPECT_EQ(Refreshes(adapter, e, 1024, 768), (std::vector<uint32_t>{60, 75, 85}));  // 36.3, 36.1 and the standard
  EXPECT_EQ(Refreshes(adapter, e, 1920, 1200), (std::vector<uint32_t>{60}));
  EXPECT_EQ(Refreshes(adapter, e, 1600, 1280), (std::vector<uint32_t>{60}));  // 0xA9 0x80: 5:4
  EXPECT_EQ(Refreshes(adapter, e, 800, 600), (std::vector<uint32_t>{}));
  // Every established bit by its size; 35.5 and 35.4 are not reported.
  auto est = Block({}, 0xFF, 0xFF);
  EXPECT_EQ(Refreshes(adapter, est, 720, 400), (std::vector<uint32_t>{70, 88}));
  EXPECT_EQ(Refreshes(adapter, est, 640, 480), (std::vector<uint32_t>{72, 75}));
  EXPECT_EQ(Refreshes(adapter, est, 800, 600), (std::vector<uint32_t>{56, 60, 72, 75}));
  EXPECT_EQ(Refreshes(adapter, est, 832, 624), (std::vector<uint32_t>{75}));
  EXPECT_EQ(Refreshes(adapter, est, 1024, 768), (std::vector<uint32_t>{60, 70, 75, 87}));
  EXPECT_EQ(Refreshes(adapter, est, 1280, 1024), (std::vector<uint32_t>{75}));
  // Detailed timings: 148.5 MHz over 2200 x 1125 is 60 Hz; a zero total is
  // skipped; an empty descriptor is skipped.
  auto d = Block({{0xD1, 0xC0}}, 0, 0);
  Detailed(d, 0, 14850, 1920, 280, 1080, 45);
  Detailed(d, 1, 7425, 1920, 280, 1080, 45);
  Detailed(d, 2, 14850, 1920, 0, 0, 0);
  EXPECT_EQ(Refreshes(adapter, d, 1920, 1080), (std::vector<uint32_t>{30, 60, 60}));
  // Blanking above 255 lines: 1280 x 1024 over 1688 x 1324 at 134.1 MHz is 60 Hz.
  auto tall = Block({}, 0, 0);
  Detailed(tall, 3, 13410, 1280, 408, 1024, 300);
  EXPECT_EQ(Refreshes(adapter, tall, 1280, 1024), (std::vector<uint32_t>{60}));
  // Bad arguments.
  uint32_t bytes = 0, values[4];
  EXPECT_EQ(ZtgmGetEdidRefreshListSize(adapter, nullptr, 1, &bytes), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(ZtgmGetEdidRefreshListSize(adapter, d.data(), 1, nullptr), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(ZtgmGetEdidRefreshList(adapter, d.data(), 1920u << 16 | 1080u, values, 3), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(ZtgmGetEdidRefreshList(adapter, nullptr, 1920u << 16 | 1080u, values, 16), STATUS_UNSUCCESSFUL);
  // A buffer smaller than the list gets only what fits.
  values[1] = 0xDEAD;
  EXPECT_EQ(ZtgmGetEdidRefreshList(adapter, d.data(), 1920u << 16 | 1080u, values, 4), STATUS_SUCCESS);
  EXPECT_EQ(values[0], 30u);
  EXPECT_EQ(values[1], 0xDEADu);
}

TEST_F(ModeValidation, ModesOfAResolutionTheEdidAlsoLists) {
  auto e = Block({{0x61, 0x59}}, 0, 0x0A);  // 1024 x 768 at 60, 75, 85
  const ZtMode modes[] = {Mode(1024, 768, 6000), Mode(1024, 768, 7000), Mode(1024, 768, 8500, 2),
                          Mode(800, 600, 6000), Mode(1024, 768, 7500, 3), Mode(1024, 768, 6099)};
  uint32_t values[8] = {};
  uint32_t count = 1;  // appended after what the caller has
  values[0] = 0x1234;
  ASSERT_EQ(ZtgmGetModesOfResolution(adapter, kDevCrt, e.data(), modes, 6, 1024u << 16 | 768u, values, &count),
            STATUS_SUCCESS);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(values[0], 0x1234u);
  EXPECT_EQ(values[1], 60u);
  EXPECT_EQ(values[2], 0x80000000u | 85u);
  EXPECT_EQ(values[3], 0x80000000u | 75u);
  EXPECT_EQ(values[4], 60u);
  EXPECT_EQ(ZtgmGetModesOfResolution(adapter, kDevCrt, nullptr, modes, 6, 1, values, &count), STATUS_UNSUCCESSFUL);
}

}  // namespace
}  // namespace k3_test
