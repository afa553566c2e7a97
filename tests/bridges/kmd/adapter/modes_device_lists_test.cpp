// Device mode lists: each output's list built through the video-BIOS
// library, its EDID timing summary, a test timing and the fixed lists; the
// preferred and largest modes; virtual-mode tables; and the lookups.
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/display_neighbours.h"
#include "adapter/hdmi_settings.h"
#include "adapter/mode_list.h"
#include "bios_binding_fixture.h"
#include "registry_store.h"

namespace k3_test {
namespace {

// Builds one library entry. Refresh is in hundredths of a hertz, so 6000 is 60 Hz. The trailing
// arguments are preferred, kind and scan, in that order, so a test that wants another scan value
// has to spell out the two before it.
CBiosModeEntry Entry(uint32_t w, uint32_t h, uint32_t refresh, uint32_t devices, uint32_t preferred = 0,
                     uint32_t kind = 0, uint32_t scan = 1) {
  // The braces zero the entry, so the fields not set below, Aspect and ModeFlags among them, reach
  // the code under test as 0.
  CBiosModeEntry e{};
  e.Size = 44;
  e.Width = w, e.Height = h, e.Refresh = refresh, e.Scan = scan, e.TimingKind = kind, e.Devices = devices;
  e.ColorFormats = 0x7, e.Preferred = preferred;
  return e;
}

// Fixture for the per-output lists. The tests change the simulated board or a device context first
// and then call the init function again, because a list shows such changes only after a rebuild.
class DeviceModeLists : public BareAdapter {
 protected:
  void TearDown() override {
    // The lists are freed through the adapter, so this has to come before the base class takes the
    // adapter down. The check covers a test that ends before an adapter exists.
    if (adapter) ZtgmFreeDeviceModeLists(adapter);
    BareAdapter::TearDown();
  }
  // The default board plus outputs of the test's own, with the library bound.
  void Boot(std::vector<ztplat::BiosOutput> extra = {}) {
    // The extra outputs go into the board first, because the adapter's device mask is copied from
    // the board further down and would otherwise miss them.
    for (auto& o : extra) {
      ztplat::biosBoard().supportedDevices |= o.device;
      ztplat::biosBoard().outputs.push_back(o);
    }
    Build(ztplat::adapterDefaultBoard());
    // Set after Build, which provides the adapter, and before the device contexts are initialised
    // for the supported devices.
    adapter->supportedDeviceMask = ztplat::biosBoard().supportedDevices;
    // A fatal assertion needs a function that returns void, which is why Boot hands nothing back.
    ASSERT_TRUE(Bind());
    ZtgmInitSupportedDeviceContexts(adapter);
  }
  DeviceContext* Context(uint32_t bit) { return ZtgmGetDeviceContextFromDeviceType(adapter, bit); }
  // Flattens a device's list into rows of width, height, refresh and mode flags, so that one
  // comparison checks the count, the order and the section bits together.
  std::vector<std::vector<uint32_t>> Listed(uint32_t bit) {
    std::vector<std::vector<uint32_t>> out;
    const DeviceContext* c = Context(bit);
    for (uint32_t i = 0; i < c->modeCount; ++i)
      out.push_back({c->modes[i].width, c->modes[i].height, c->modes[i].refresh, c->modes[i].modeFlags});
    return out;
  }
};

// A connected output with the given modes. The device bit is also stored in each entry, so callers
// pass the same bit here and to Entry.
ztplat::BiosOutput Output(uint32_t device, std::vector<CBiosModeEntry> modes) {
  ztplat::BiosOutput o;
  o.device = device;
  o.connected = true;
  o.modes = std::move(modes);
  return o;
}

TEST_F(DeviceModeLists, ListIsTheLibraryListSortedMergedAndLimitedWithoutEdid) {
  Boot();
  // Nine entries that reach four by different rules: 1920 x 1440 is too wide, 1600 x 1280 too tall
  // and 640 x 400 is dropped whatever the limit; 6003 merges into 6000 and 8512 into 8500. The
  // input is unsorted so that the order of the result means something.
  ztplat::biosOutput(CBIOS_DEVICE_CRT)->modes = {
      Entry(1920, 1440, 6000, 1), Entry(1024, 768, 7500, 1), Entry(640, 400, 7000, 1), Entry(1024, 768, 6003, 1),
      Entry(1024, 768, 6000, 1), Entry(1600, 1200, 6000, 1), Entry(1600, 1280, 6000, 1), Entry(800, 600, 8512, 1),
      Entry(800, 600, 8500, 1)};
  DeviceContext* crt = Context(kDevCrt);
  // Without EDID: nothing wider than 1600 or taller than 1200.
  crt->edidValid = 0;
  ZtgmInitMonitorModesAndLuts(adapter, kDevCrt);
  const std::vector<std::vector<uint32_t>> noEdid = {
      {800, 600, 8500, 0}, {1024, 768, 6000, 0}, {1024, 768, 7500, 0}, {1600, 1200, 6000, 0}};
  EXPECT_EQ(Listed(kDevCrt), noEdid);
  EXPECT_EQ(crt->largestMode.width, 1600u);
  EXPECT_EQ(crt->largestMode.height, 1200u);
  // The library's own list is kept whole (converted).
  EXPECT_EQ(crt->biosModeCount, 9u);
  // With an EDID the size limit goes; a rebuild replaces the list.
  crt->edidValid = 1;
  ZtgmInitMonitorModesAndLuts(adapter, kDevCrt);
  // The four modes from before plus 1600 x 1280 and 1920 x 1440. The order is by width and then
  // height, so 1600 x 1280 follows 1600 x 1200 at index 4.
  ASSERT_EQ(crt->modeCount, 6u);
  EXPECT_EQ(crt->modes[4].width, 1600u);
  EXPECT_EQ(crt->modes[4].height, 1280u);
  EXPECT_EQ(crt->modes[5].width, 1920u);
  EXPECT_EQ(crt->largestMode.width, 1920u);
  // With packed-pixel support the limit is 2560 x 1440, and a CRT without
  // EDID or configuration gets the fixed list.
  adapter->featureByte |= kFeaturePackedPixel;
  crt->edidValid = 0;
  ZtgmInitMonitorModesAndLuts(adapter, kDevCrt);
  // The fixed list takes the place of the library's modes: 1024 x 768 at 75 Hz, listed a moment
  // ago, is gone. The last column holds the same section bits that a timing summary sets: 0x4
  // established, 0x8 standard, 0x10 detailed.
  const std::vector<std::vector<uint32_t>> fixed = {
      {640, 480, 6000, 0x4},   {800, 600, 6000, 0x4},   {1024, 768, 6000, 0x10}, {1280, 1024, 6000, 0x8},
      {1440, 900, 6000, 0x8},  {1600, 900, 6000, 0x8},  {1600, 1200, 6000, 0x8}, {1680, 1050, 6000, 0x8},
      {1920, 1080, 6000, 0x8}, {1920, 1200, 6000, 0x8}, {2560, 1440, 3000, 0x8}};
  EXPECT_EQ(Listed(kDevCrt), fixed);
  for (uint32_t i = 0; i < crt->modeCount; ++i) {
    EXPECT_EQ(crt->modes[i].colorFormats, 5u);
    EXPECT_EQ(crt->modes[i].timingKind, 1u);
    EXPECT_EQ(crt->modes[i].devices, kDevCrt);
    EXPECT_EQ(crt->modes[i].scan, 1u);
  }
  // In this list 1 goes with 4:3 sizes such as 1024 x 768, 2 with 16:9 sizes such as 1600 x 900,
  // and 0 with the rest, for example 1280 x 1024 (5:4) and 1920 x 1200 (16:10).
  const uint32_t aspects[11] = {1, 1, 1, 0, 0, 2, 1, 0, 2, 0, 2};
  for (uint32_t i = 0; i < crt->modeCount; ++i) EXPECT_EQ(crt->modes[i].aspect, aspects[i]) << i;
}

TEST_F(DeviceModeLists, TestTimingAddsASpecificModeThatWinsTheMerge) {
  Boot();
  ztplat::biosOutput(CBIOS_DEVICE_DVI)->modes = {Entry(1920, 1080, 5994, 0x20), Entry(1280, 720, 6000, 0x20)};
  DeviceContext* dvi = Context(kDevDvi);
  dvi->edidValid = 1;
  // Index 10 is the record that the DVI build picks up. It needs both its own valid field and bit
  // 0x800 in the context's scalingCaps.
  SpecificTimingRecord& r = adapter->specificTimings[10];
  r.valid = 1;
  // A rate of 60 with a denominator of 1 comes out as 5994, that is 6000 x 1000 / 1001. With a
  // denominator of 0 the rate is plain hertz, as the 50 Hz case below shows.
  r.timing.Size = 88, r.timing.HorWidth = 1920, r.timing.VerWidth = 1080, r.timing.RefreshRate = 60;
  r.timing.RefreshDenominator = 1;
  // Without the capability bit the record is not used.
  dvi->scalingCaps &= ~0x800u;
  ZtgmInitMonitorModesAndLuts(adapter, kDevDvi);
  ASSERT_EQ(dvi->modeCount, 2u);
  EXPECT_EQ(dvi->modes[1].modeFlags, 0u);
  dvi->scalingCaps |= 0x800;
  ZtgmInitMonitorModesAndLuts(adapter, kDevDvi);
  // Still two: the added record has the size and refresh of the library's 1920 x 1080 entry, so
  // the merge leaves one of them.
  ASSERT_EQ(dvi->modeCount, 2u);
  const ZtMode& m = dvi->modes[1];
  // The fifteen dwords in ZtMode order. Timing kind 1, formats 0xFF and flag 0x8000000 show that
  // the survivor is the test timing, since the library's entry had kind 0, formats 0x7 and no
  // flags.
  const uint32_t expected[15] = {1920, 1080, 5994, 5994, 1, 1, 0x20, 0xFF, 0, 1, 0, 0x8000000, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&m, expected, 60), 0);
  // Interlaced, whole-hertz timing.
  r.timing.IsInterlaced = 1, r.timing.RefreshDenominator = 0, r.timing.RefreshRate = 50;
  ZtgmInitMonitorModesAndLuts(adapter, kDevDvi);
  // At 50 Hz the timing no longer duplicates the 5994 entry, so both stay. It sorts between 1280 x
  // 720 and 1920 x 1080 at 5994, hence index 1, and scan 2 stands for interlaced.
  ASSERT_EQ(dvi->modeCount, 3u);
  EXPECT_EQ(dvi->modes[1].refresh, 5000u);
  EXPECT_EQ(dvi->modes[1].scan, 2u);
}

TEST_F(DeviceModeLists, TimingSummaryMarksTheEdidSectionsOfPanelsAndOutputsWithoutEdid) {
  Boot({Output(CBIOS_DEVICE_LCD, {Entry(1366, 768, 6000, 0x2), Entry(1024, 768, 6000, 0x2),
                                  Entry(800, 600, 6000, 0x2), Entry(640, 480, 6000, 0x2)})});
  DeviceContext* lcd = Context(kDevLcd);
  // No summary: the message, and no section bits.
  lcd->edidValid = 1;
  ClearPrinted();
  ZtgmInitMonitorModesAndLuts(adapter, kDevLcd);
  // The missing summary is reported by message only. The mode list itself is still built.
  EXPECT_NE(Printed().find("ZtgmSyncDeviceModeTableWithFakedEdid: Device 0x2 has not pFakedEdidInfo!\n"),
            std::string::npos);
  // Each row gives height, then width, then refresh, and its last number tells whether the row is
  // in use. Swapping the first two would make the rows match none of the panel's modes.
  EdidTimingTable table{};
  table.detailed[1] = {768, 1366, 6000, 0, 1};
  // 1024 x 768 stands here and in the detailed section, so its mode collects both bits: 0x8 | 0x10
  // = 0x18.
  table.standard[0] = {768, 1024, 6000, 0, 1};
  table.established[3] = {600, 800, 6000, 0, 1};
  // Size and refresh match the panel's 640 x 480 mode, but the row is switched off. That mode
  // therefore ends with 0x8 from the standard row below and without 0x4.
  table.established[4] = {480, 640, 6000, 0, 0};  // not in use
  table.standard[1] = {480, 640, 6000, 0, 1};
  table.detailed[0] = {768, 1024, 6000, 0, 1};
  // The context now points at a local variable, so the pointer has to be cleared before the test
  // returns.
  lcd->edidTimingTable = &table;
  ZtgmInitMonitorModesAndLuts(adapter, kDevLcd);
  const std::vector<std::vector<uint32_t>> marked = {
      {640, 480, 6000, 0x8}, {800, 600, 6000, 0x4}, {1024, 768, 6000, 0x18}, {1366, 768, 6000, 0x10}};
  EXPECT_EQ(Listed(kDevLcd), marked);
  // A DVI with an EDID is not matched against its summary.
  DeviceContext* dvi = Context(kDevDvi);
  // The same table as for the panel, so the zero flags below come from the kind of output and its
  // valid EDID and not from a lack of matching rows.
  dvi->edidValid = 1;
  dvi->edidTimingTable = &table;
  ZtgmInitMonitorModesAndLuts(adapter, kDevDvi);
  for (uint32_t i = 0; i < dvi->modeCount; ++i) EXPECT_EQ(dvi->modes[i].modeFlags, 0u);
  lcd->edidTimingTable = nullptr;
  dvi->edidTimingTable = nullptr;
  // An empty list: the second message.
  ClearPrinted();
  DeviceContext* hdmi = Context(kDevHdmi1);
  hdmi->edidTimingTable = &table;
  // No list has been built for this output in this test. The table is set so that the call gets
  // past the missing-summary message and reports the empty list, returning 0.
  EXPECT_EQ(ZtgmSyncDeviceModeTableWithFakedEdid(adapter, kDevHdmi1), 0u);
  EXPECT_NE(Printed().find("ZtgmSyncDeviceModeTableWithFakedEdid: The mode list of device 0x1000 is empty!\n"),
            std::string::npos);
  hdmi->edidTimingTable = nullptr;
}

TEST_F(DeviceModeLists, PreferredModeFollowsTheFlagThenTheSectionsThenTheDefault) {
  Boot({Output(CBIOS_DEVICE_HDTV, {Entry(1280, 720, 6000, 0x8), Entry(1920, 1080, 6000, 0x8, 0, 0, 2),
                                   Entry(720, 480, 6000, 0x8), Entry(720, 480, 5000, 0x8),
                                   Entry(720, 576, 6000, 0x8), Entry(720, 576, 5000, 0x8)})});
  DeviceContext* crt = Context(kDevCrt);
  crt->edidValid = 1;
  ZtgmInitMonitorModesAndLuts(adapter, kDevCrt);  // the board's CRT: 1280 x 1024 at 60 preferred
  ZtgmInitDevicePreferredMode(adapter, kDevCrt);
  EXPECT_EQ(crt->preferredMode.width, 1280u);
  EXPECT_EQ(crt->preferredMode.refresh, 6000u);
  EXPECT_EQ(crt->preferredMode.bytesPerPixel, 4u);
  // Sizes are packed with the width in the high 16 bits and the height in the low 16, here
  // 0x05000400.
  EXPECT_EQ(crt->nativeSize, 1280u << 16 | 1024u);
  EXPECT_EQ(crt->defaultSize, 1280u << 16 | 1024u);
  EXPECT_EQ(crt->refreshRate, 6000u);
  ZtMode out{};
  EXPECT_EQ(ZtgmCopyDevicePreferredMode(adapter, kDevCrt, &out), STATUS_SUCCESS);
  EXPECT_EQ(out.height, 1024u);
  // No flag: the last record of the detailed section, then of the others.
  for (uint32_t i = 0; i < crt->modeCount; ++i) crt->modes[i].preferred = 0;
  // The detailed bit sits at the lowest index of the three, which shows that the section counts
  // before the position. Once it is cleared, index 6 beats index 5: among the other sections the
  // later record wins, although its bit 0x4 is the smaller one.
  crt->modes[1].modeFlags = 0x10, crt->modes[5].modeFlags = 0x8, crt->modes[6].modeFlags = 0x4;
  ZtgmInitDevicePreferredMode(adapter, kDevCrt);
  EXPECT_EQ(crt->preferredMode.width, crt->modes[1].width);
  EXPECT_EQ(crt->preferredMode.refresh, crt->modes[1].refresh);
  crt->modes[1].modeFlags = 0;
  ZtgmInitDevicePreferredMode(adapter, kDevCrt);
  EXPECT_EQ(crt->preferredMode.width, crt->modes[6].width);
  EXPECT_EQ(crt->preferredMode.refresh, crt->modes[6].refresh);
  // Nothing: 800 x 600 at 60; a native size already set stays.
  crt->modes[5].modeFlags = crt->modes[6].modeFlags = 0;
  ZtgmInitDevicePreferredMode(adapter, kDevCrt);
  EXPECT_EQ(crt->preferredMode.width, 800u);
  EXPECT_EQ(crt->preferredMode.height, 600u);
  EXPECT_EQ(crt->refreshRate, 6000u);
  // The size set by the previous call survives here. The 800 x 600 fallback fills the native size
  // only when it is 0, which the next step forces.
  EXPECT_EQ(crt->nativeSize, crt->modes[6].width << 16 | crt->modes[6].height);
  crt->nativeSize = 0;
  ZtgmInitDevicePreferredMode(adapter, kDevCrt);
  EXPECT_EQ(crt->nativeSize, 800u << 16 | 600u);
  // HDTV without "HDTVTechnology": technology 32, 1280 x 720 at 60.
  DeviceContext* hdtv = Context(kDevHdtv);
  hdtv->edidValid = 1;
  // The list is built first because choosing the preferred mode is a separate step that follows
  // it, as for the CRT above.
  ZtgmInitMonitorModesAndLuts(adapter, kDevHdtv);
  ZtgmInitDevicePreferredMode(adapter, kDevHdtv);
  EXPECT_EQ(hdtv->tvFormat, 32u);
  EXPECT_EQ(hdtv->preferredMode.width, 1280u);
  EXPECT_EQ(hdtv->nativeSize, 1280u << 16 | 720u);
  // Technology 16 (1920 x 1080 at 60).
  SetDword(u"HDTVTechnology", 16);
  // The registry value is read again on each call, so a new technology takes effect without
  // rebuilding the mode list.
  ZtgmInitDevicePreferredMode(adapter, kDevHdtv);
  EXPECT_EQ(hdtv->tvFormat, 16u);
  EXPECT_EQ(hdtv->preferredMode.width, 1920u);
  EXPECT_EQ(hdtv->defaultSize, 1920u << 16 | 1080u);
  // Technologies up to 64 are 60 Hz ones, the others 50 Hz. A technology
  // that names no format is told and taken as 720 x 480 (at 50 Hz): the
  // output's sizes do not become 0.
  const uint32_t technologies[4][5] = {{64, 480, 6000, 0x2D001E0, 0},
                                       {176, 576, 5000, 0x2D00240, 0},
                                       {48, 480, 6000, 0x2D001E0, 0},
                                       {99, 480, 5000, 0x2D001E0, 1}};
  for (const auto& t : technologies) {
    SetDword(u"HDTVTechnology", t[0]);
    // Without this the message of one row could still be found in the next.
    ClearPrinted();
    ZtgmInitDevicePreferredMode(adapter, kDevHdtv);
    EXPECT_EQ(hdtv->preferredMode.height, t[1]) << t[0];
    EXPECT_EQ(hdtv->preferredMode.refresh, t[2]) << t[0];
    EXPECT_EQ(hdtv->refreshRate, t[2]) << t[0];
    // Unlike the CRT fallback above, the native size here is replaced on each call although it was
    // already set.
    EXPECT_EQ(hdtv->nativeSize, t[3]) << t[0];
    EXPECT_EQ(hdtv->defaultSize, t[3]) << t[0];
    EXPECT_EQ(ZtgmGetFormatDefaultSize(adapter, hdtv, 0), t[3]) << t[0];
    EXPECT_EQ(Printed().find("ZT: Wrong HDTV Technology.\n") != std::string::npos, t[4] == 1) << t[0];
  }
  // Bad device values change nothing.
  ZtgmInitDevicePreferredMode(adapter, 0x3);
  ZtgmInitDevicePreferredMode(adapter, 0x80);
  EXPECT_EQ(ZtgmCopyDevicePreferredMode(adapter, 0x3, &out), STATUS_UNSUCCESSFUL);
}

TEST_F(DeviceModeLists, LookupsOverTheBuiltList) {
  Boot();
  DeviceContext* crt = Context(kDevCrt);
  crt->edidValid = 1;
  // After sorting, the indexes used below are 0: 640 x 480, 1: 800 x 600, 2: 1024 x 768 at 60
  // interlaced, 3: 1024 x 768 at 75, 4: 1280 x 1024, 5: 1600 x 1200.
  ztplat::biosOutput(CBIOS_DEVICE_CRT)->modes = {Entry(640, 480, 6000, 1), Entry(800, 600, 6000, 1),
                                                 Entry(1024, 768, 6000, 1, 0, 0, 2), Entry(1024, 768, 7500, 1),
                                                 Entry(1600, 1200, 6000, 1), Entry(1280, 1024, 8500, 1)};
  ZtgmInitMonitorModesAndLuts(adapter, kDevCrt);
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(ZtgmGetDeviceModeList(adapter, kDevCrt, &modes, &count), STATUS_SUCCESS);
  ASSERT_EQ(count, 6u);
  // No bit, two bits, and two single bits that yield no list.
  for (uint32_t bad : {0u, 0x3u, 0x80u, 0x20000u})
    EXPECT_EQ(ZtgmGetDeviceModeList(adapter, bad, &modes, &count), STATUS_UNSUCCESSFUL) << bad;
  EXPECT_EQ(ZtgmGetDeviceModeList(adapter, kDevLcd, &modes, &count), STATUS_UNSUCCESSFUL);  // empty
  // Largest within a limit.
  ZtMode out{};
  uint32_t index = 99;
  // The limit is one short of 1600 x 1200 in both directions, so the search falls back to 1280 x
  // 1024 at index 4.
  ASSERT_EQ(ZtgmFindLargestModeWithin(adapter, kDevCrt, 1599, 1199, &out, &index), STATUS_SUCCESS);
  EXPECT_EQ(out.width, 1280u);
  EXPECT_EQ(index, 4u);
  // No mode fits 320 x 200. The call still succeeds and gives the first record, the smallest, so
  // success does not promise a mode within the limit.
  ASSERT_EQ(ZtgmFindLargestModeWithin(adapter, kDevCrt, 320, 200, &out, &index), STATUS_SUCCESS);
  EXPECT_EQ(out.width, 640u);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(ZtgmGetDeviceLargestMode(adapter, kDevCrt, &out), STATUS_SUCCESS);
  EXPECT_EQ(out.width, 1600u);
  EXPECT_EQ(ZtgmGetDeviceLargestMode(adapter, kDevLcd, &out), STATUS_UNSUCCESSFUL);
  // Find a mode: refresh and scan required unless told otherwise.
  ZtMode q{};
  q.width = 1024, q.height = 768, q.refresh = 6000, q.scan = 1;
  // Option 1 ignores the refresh and option 2 the scan. shared is the common part of the two scan
  // sets: asking for 3 against the interlaced record gives 3 & 2 = 2. With option 1, index 2 is
  // still passed over because 1 & 2 = 0, and index 3 is found. Refresh has to match exactly here:
  // 7505 does not find 7500.
  struct {
    uint32_t refresh, scan, options;
    ULONG found;
    uint32_t index, shared;
  } rows[] = {{6000, 1, 0, 0, 0, 0},   {6000, 3, 0, 1, 2, 2}, {6000, 1, 2, 1, 2, 0},
              {6100, 1, 1, 1, 3, 1},   {7500, 1, 0, 1, 3, 1}, {7505, 1, 0, 0, 0, 0}};
  for (const auto& r : rows) {
    q.refresh = r.refresh, q.scan = r.scan;
    uint32_t shared = 0, at = 0;
    EXPECT_EQ(ZtgmFindDeviceMode(adapter, kDevCrt, &q, &shared, r.options, &at), r.found) << r.refresh << r.options;
    // Index and shared bits are compared on a hit only; the test expects nothing of them after a
    // miss.
    if (r.found) {
      EXPECT_EQ(at, r.index);
      EXPECT_EQ(shared, r.shared);
    }
  }
  // Refresh for a size and hertz.
  EXPECT_EQ(ZtgmFindModeRefreshRate(adapter, kDevCrt, 1024, 768, 75, 0), 7500u);
  EXPECT_EQ(ZtgmFindModeRefreshRate(adapter, kDevCrt, 1024, 768, 60, 2), 6000u);
  EXPECT_EQ(ZtgmFindModeRefreshRate(adapter, kDevCrt, 1024, 768, 60, 0), 6000u);  // rounded match
  // The list has no 70 Hz record of this size, so the request itself comes back in hundredths: 70
  // x 100 = 7000.
  EXPECT_EQ(ZtgmFindModeRefreshRate(adapter, kDevCrt, 1024, 768, 70, 0), 7000u);
  // EDID copy.
  uint8_t edid[128];
  // The fill pattern makes writes past the requested length visible: with a length of 2, byte 2
  // must still be 0xEE.
  std::memset(edid, 0xEE, sizeof(edid));
  crt->edid[0] = 0x00, crt->edid[1] = 0xFF;
  EXPECT_EQ(ZtgmCopyDeviceEdid(adapter, kDevCrt, edid, 2), STATUS_SUCCESS);
  EXPECT_EQ(edid[1], 0xFF);
  EXPECT_EQ(edid[2], 0xEE);
  // Without a valid EDID the copy still succeeds, but it zeroes the requested length, so a caller
  // cannot tell the two cases apart by status.
  crt->edidValid = 0;
  EXPECT_EQ(ZtgmCopyDeviceEdid(adapter, kDevCrt, edid, 128), STATUS_SUCCESS);
  EXPECT_EQ(edid[1], 0);
  EXPECT_EQ(edid[127], 0);
  // 257 is one byte more than two 128-byte EDID blocks. The refusal has to come before any write,
  // since the buffer here holds 128 bytes.
  EXPECT_EQ(ZtgmCopyDeviceEdid(adapter, kDevCrt, edid, 257), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(ZtgmCopyDeviceEdid(adapter, 0, edid, 2), STATUS_UNSUCCESSFUL);
  // The summaries the output records read come from the list, largest last.
  ZtgmModeSummary s[3];
  uint32_t n = 0;
  // Three of the six modes fit, and they are taken from the end of the sorted list: indexes 3, 4
  // and 5. That makes the first summary 1024 x 768 at 75 Hz.
  ASSERT_TRUE(ZtgmGetDeviceModeSummaries(adapter, kDevCrt, s, 3, &n));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(s[2].width, 1600u);
  EXPECT_EQ(s[0].refresh, 7500u);
}

TEST_F(DeviceModeLists, VirtualModesFromTheRegistryTables) {
  Boot();
  // 64-byte table: {packed size, 16-bit hertz, 16 unused} x 8.
  uint32_t table[16] = {1600u << 16 | 1200u, 60, 1024u << 16 | 768u, 60, 2048u << 16 | 1536u, 124,
                        1280u << 16 | 960u, 60};
  ASSERT_EQ(ZtgmRegSetValue(adapter, reinterpret_cast<PCWSTR>(u"VirtualModeTBLCRT"), table, 64), STATUS_SUCCESS);
  uint32_t other[16] = {1u << 16 | 1u, 1};
  ASSERT_EQ(ZtgmRegSetValue(adapter, reinterpret_cast<PCWSTR>(u"VirtualModeTBLDVI"), other, 64), STATUS_SUCCESS);
  EXPECT_EQ(ZtgmReadVirtualModeTables(adapter), 1u);
  DeviceContext* crt = Context(kDevCrt);
  EXPECT_EQ(std::memcmp(crt->virtualModeTable, table, 64), 0);
  EXPECT_EQ(std::memcmp(Context(kDevDvi)->virtualModeTable, other, 64), 0);
  // A virtual mode borrows refresh, scan and color formats from the preferred mode. The table's
  // hertz only decide whether an entry counts, so 1600 x 1200 with 60 in the table comes out at
  // 7500.
  crt->preferredMode.refresh = 7500, crt->preferredMode.scan = 3, crt->preferredMode.colorFormats = 0x5;
  ZtMode existing{};
  existing.width = 1024, existing.height = 768;
  ZtMode* out = nullptr;
  uint32_t n = 99;
  // Walk: 1600 x 1200 is taken, 1024 x 768 is already in the existing list, 2048 x 1536 at 124
  // ends the walk, and 1280 x 960 is never reached.
  ASSERT_EQ(ZtgmBuildVirtualModes(adapter, kDevCrt, &existing, 1, &out, &n), STATUS_SUCCESS);
  // Stops at the entry of 124 Hz; skips the size the list already has.
  ASSERT_EQ(n, 1u);
  const uint32_t expected[15] = {1600, 1200, 7500, 0, 3, 0, 0, 0x5, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, expected, 60), 0);
  // The caller receives the context's own array and not a copy.
  EXPECT_EQ(crt->virtualModes, out);
  EXPECT_EQ(crt->virtualModeCount, 1u);
  // A DVI has none; a table starting with 0 gives none.
  ASSERT_EQ(ZtgmBuildVirtualModes(adapter, kDevDvi, nullptr, 0, &out, &n), STATUS_SUCCESS);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(out, nullptr);
  std::memset(crt->virtualModeTable, 0, 64);
  ASSERT_EQ(ZtgmBuildVirtualModes(adapter, kDevCrt, nullptr, 0, &out, &n), STATUS_SUCCESS);
  EXPECT_EQ(n, 0u);
  // Duplicates within the table count once; an oversize entry ends the walk.
  uint32_t dup[16] = {800u << 16 | 600u, 60, 800u << 16 | 600u, 75, 640u << 16 | 480u, 60, 2049u << 16 | 480u, 60,
                      320u << 16 | 240u, 60};
  std::memcpy(crt->virtualModeTable, dup, 64);
  ASSERT_EQ(ZtgmBuildVirtualModes(adapter, kDevCrt, nullptr, 0, &out, &n), STATUS_SUCCESS);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(out[1].width, 640u);
  // A refresh of 0 ends the walk; 1 Hz is a valid entry.
  uint32_t stops[16] = {800u << 16 | 600u, 1, 640u << 16 | 480u, 0, 1024u << 16 | 768u, 60};
  std::memcpy(crt->virtualModeTable, stops, 64);
  ASSERT_EQ(ZtgmBuildVirtualModes(adapter, kDevCrt, nullptr, 0, &out, &n), STATUS_SUCCESS);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(out[0].width, 800u);
}

TEST_F(DeviceModeLists, FakedEdidsFromTheMachineKey) {
  Boot();
  // Larger than the longest successful read of 256 bytes, so that byte 256 can be checked for an
  // overrun.
  uint8_t buffer[300];
  // No key yet.
  EXPECT_EQ(ZtgmReadFakedEdid(adapter, kDevCrt, buffer, 128), STATUS_UNSUCCESSFUL);
  const std::string machineKey = "\\Registry\\Machine\\Software\\Zt\\FakedEDID";
  ASSERT_TRUE(ztplat::regCreateKey(machineKey));
  std::vector<uint8_t> edid(256);
  // Each byte holds its own offset, so a block copied to the wrong place would show.
  for (size_t i = 0; i < edid.size(); ++i) edid[i] = static_cast<uint8_t>(i);
  ztplat::regSetValue(machineKey, "DVI2EDID", REG_BINARY, edid.data(), 256);
  ztplat::regSetValue(machineKey, "HDMI1EDID", REG_BINARY, edid.data(), 128);
  // One byte short of a full EDID block, which is enough for the value to be refused.
  ztplat::regSetValue(machineKey, "CRTEDID", REG_BINARY, edid.data(), 127);
  std::vector<uint8_t> lcd(128, 1);
  // A complete block under the name a panel would have. The read for the panel below fails all the
  // same, so the device is what rules it out.
  ztplat::regSetValue(machineKey, "LCDEDID", REG_BINARY, lcd.data(), 128);
  std::memset(buffer, 0xEE, sizeof(buffer));
  ASSERT_EQ(ZtgmReadFakedEdid(adapter, kDevDvi2, buffer, 256), STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(buffer, edid.data(), 256), 0);
  EXPECT_EQ(buffer[256], 0xEE);  // nothing past the caller's length
  // A 128-byte value asked for 256: the second block is zero.
  std::memset(buffer, 0xEE, sizeof(buffer));
  ASSERT_EQ(ZtgmReadFakedEdid(adapter, kDevHdmi1, buffer, 256), STATUS_SUCCESS);
  EXPECT_EQ(buffer[127], 127);
  EXPECT_EQ(buffer[128], 0);
  EXPECT_EQ(buffer[255], 0);
  EXPECT_EQ(buffer[256], 0xEE);
  // Too short, no value, no name for panels and TVs, bad lengths.
  EXPECT_EQ(ZtgmReadFakedEdid(adapter, kDevCrt, buffer, 128), STATUS_UNSUCCESSFUL);
  // The DVI2 value does not serve the first DVI output, which has no value of its own here.
  EXPECT_EQ(ZtgmReadFakedEdid(adapter, kDevDvi, buffer, 128), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(ZtgmReadFakedEdid(adapter, kDevLcd, buffer, 128), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(ZtgmReadFakedEdid(adapter, kDevDvi2, buffer, 513), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(ZtgmReadFakedEdid(adapter, kDevDvi2, nullptr, 128), STATUS_UNSUCCESSFUL);
  // Removes the key so that it does not outlive this test.
  ztplat::regDeleteKey(machineKey);
}

TEST_F(DeviceModeLists, SmallMemoryFlagAtThirtyTwoMegabytes) {
  Boot();
  // 0x2000000 is exactly 32 MB and still counts as small; one byte more does not. Small and large
  // sizes alternate on the same adapter, so the bit has to be cleared as well as set.
  struct {
    uint32_t size;
    bool small;
  } rows[] = {{0x2000000, true}, {0x2000001, false}, {0x1000000, true}, {0x10000000, false}};
  for (const auto& r : rows) {
    adapter->videoMemorySize = r.size;
    EXPECT_EQ(ZtgmSetSmallMemoryFlag(adapter), 1u);
    EXPECT_EQ((adapter->modeStateWord & 0x400) != 0, r.small) << r.size;
  }
}

}  // namespace
}  // namespace k3_test
