// Mode records and the adapter mode list: the library's 44-byte entries
// converted, the list built at start through the library, the filter, the
// order, the duplicate merge and the searches.
#include <cstring>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/mode_list.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

// The trailing arguments run scan, formats, kind, flags. Aspect is fixed at 0x2 and preferred at 0
// unless a test overrides them on the returned entry.
CBiosModeEntry Entry(uint32_t w, uint32_t h, uint32_t refresh, uint32_t devices, uint32_t scan = 1,
                     uint32_t formats = 0x1, uint32_t kind = 0, uint32_t flags = 0) {
  CBiosModeEntry e{};
  e.Size = 44;
  e.Width = w, e.Height = h, e.Refresh = refresh, e.Scan = scan, e.TimingKind = kind, e.Devices = devices;
  e.ColorFormats = formats, e.Aspect = 0x2, e.Preferred = 0, e.ModeFlags = flags;
  return e;
}

// Builds a finished record without the library. The refresh is stored in both refresh fields, as
// for an unpatched entry. Scan is the last argument here, unlike in Entry.
ZtMode Mode(uint32_t w, uint32_t h, uint32_t refresh, uint32_t formats = 0x1, uint32_t kind = 0, uint32_t flags = 0,
            uint32_t scan = 1) {
  ZtMode m{};
  m.width = w, m.height = h, m.refresh = refresh, m.libraryRefresh = refresh, m.scan = scan, m.timingKind = kind;
  m.colorFormats = formats, m.modeFlags = flags, m.devices = 0x1;
  return m;
}

// Fixture for the adapter's own list. Tests of the pure list functions call Build alone; Boot also
// binds the library, for tests that fetch modes through it.
class ModeList : public BareAdapter {
 protected:
  void TearDown() override {
    // Needs the adapter, so it comes before the base class teardown.
    if (adapter) ZtgmFreeAdapterModeList(adapter);
    BareAdapter::TearDown();
  }
  void Boot(std::vector<CBiosModeEntry> modes) {
    // The modes are on the board before the library is bound and before a test asks for the
    // adapter list.
    ztplat::biosBoard().adapterModes = std::move(modes);
    Build(ztplat::adapterDefaultBoard());
    ASSERT_TRUE(Bind());
  }
};

TEST_F(ModeList, RecordsAreFifteenDwordsInOrderAndEntriesFortyFour) {
  // Fifteen dwords of four bytes. The 60-byte comparisons against plain dword arrays in these
  // tests rely on this size and on the order checked below.
  static_assert(sizeof(ZtMode) == 60);
  static_assert(sizeof(CBiosModeEntry) == 44);
  // The dword order a stored record keeps.
  ZtMode m{};
  uint32_t* words = reinterpret_cast<uint32_t*>(&m);
  m.width = 1, m.height = 2, m.refresh = 3, m.libraryRefresh = 4, m.scan = 5, m.timingKind = 6, m.devices = 7;
  m.colorFormats = 8, m.bytesPerPixel = 9, m.aspect = 10, m.preferred = 11, m.modeFlags = 12, m.rotation = 13;
  m.customWidth = 14, m.customHeight = 15;
  // Every field received its own position as its value, so two swapped fields would both fail.
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(words[i], i + 1);
}

// One row per library entry: what the record holds on the plain board and on
// the board of subsystem vendor 0x1B35 (whose LCD refreshes near 60 Hz are
// patched).
struct ConvertRow {
  // Refresh values are in hundredths of a hertz, and devices is a set of bits in which 0x2 is the
  // panel.
  uint32_t devices, refresh, scan;
  uint32_t refreshPlain, refreshPatched, scanOut;
  bool message;
};
// The patch window is open at both ends: 5901 and 6199 become 6000, while 5900 and 6200 stay. The
// panel bit is enough, so 0x3 is patched and 0x1 is not. A value that is already 6000 gives no
// message. A scan of 0 is converted to 1 on either board.
const ConvertRow kConvertRows[] = {
    {0x2, 5994, 1, 5994, 6000, 1, true},   {0x2, 6200, 1, 6200, 6200, 1, false},
    {0x2, 5900, 1, 5900, 5900, 1, false},  {0x1, 5994, 1, 5994, 5994, 1, false},
    {0x3, 6100, 2, 6100, 6000, 2, true},   {0x2, 6000, 0, 6000, 6000, 1, false},
    {0x2, 5901, 3, 5901, 6000, 3, true},   {0x2, 6199, 1, 6199, 6000, 1, true},
};

TEST_F(ModeList, ConversionCopiesEachEntryAndPatchesThePanelRefreshOnOneBoard) {
  Build(ztplat::adapterDefaultBoard());
  for (uint16_t vendor : {uint16_t{0x1106}, uint16_t{0x1B35}}) {
    adapter->subsystemVendorId = vendor;
    for (const ConvertRow& r : kConvertRows) {
      // Packs the row and the board into one number for the failure text: 5994 on device 0x2 with
      // the patched vendor reads 10205994.
      SCOPED_TRACE(r.refresh + 100000 * r.devices + 10000000u * (vendor == 0x1B35));
      ClearPrinted();
      CBiosModeEntry e = Entry(1366, 768, r.refresh, r.devices, r.scan, 0x5, 7, 0x14);
      e.Aspect = 0x3, e.Preferred = 1;
      ZtMode out[2];
      // A nonzero pattern shows two things: the first record has each of its dwords written, zeros
      // included, and the second is left alone.
      std::memset(out, 0xAB, sizeof(out));
      ASSERT_EQ(ZtgmConvertCBiosModeListToZtModeList(adapter, out, &e, 1), 1u);
      const uint32_t want = vendor == 0x1B35 ? r.refreshPatched : r.refreshPlain;
      // The fourth dword keeps the library's own refresh even when the third is patched, so the
      // original value is not lost.
      const uint32_t expected[15] = {1366, 768, want, r.refresh, r.scanOut, 7, r.devices, 0x5, 0, 0x3, 1, 0x14, 0, 0, 0};
      EXPECT_EQ(std::memcmp(&out[0], expected, 60), 0);
      EXPECT_EQ(out[1].width, 0xABABABABu);  // nothing past the one record
      const bool printed = Printed().find("ZtgmConvertCBiosModeListToZtModeList: XQJ panel, patch refresh " +
                                          std::to_string(r.refresh) + " => 60\n") != std::string::npos;
      EXPECT_EQ(printed, vendor == 0x1B35 && r.message);
    }
  }
  ZtMode one{};
  const CBiosModeEntry e = Entry(800, 600, 6000, 1);
  // A null output or a null entry array gives a count of 0.
  EXPECT_EQ(ZtgmConvertCBiosModeListToZtModeList(adapter, nullptr, &e, 1), 0u);
  EXPECT_EQ(ZtgmConvertCBiosModeListToZtModeList(adapter, &one, nullptr, 1), 0u);
}

TEST_F(ModeList, PackedPixelBoardsOfClassTwoListPortraitEntriesInLandscape) {
  Build(ztplat::adapterDefaultBoard());
  // The same size upright and lying, so one call shows the swap and that a landscape entry is left
  // as it is.
  const CBiosModeEntry e[2] = {Entry(1200, 1600, 6000, 0x20), Entry(1600, 1200, 6000, 0x20)};
  ZtMode out[2];
  // The swap needs both conditions: the packed-pixel feature and board class 2. The second and
  // third rows each take one away, and 1200 x 1600 stays upright.
  struct {
    uint8_t feature;
    uint32_t boardClass;
    uint32_t firstWidth;
  } rows[] = {{kFeaturePackedPixel, 2, 1600}, {kFeaturePackedPixel, 1, 1200}, {0, 2, 1200}};
  for (const auto& r : rows) {
    adapter->featureByte = r.feature;
    adapter->boardClass = r.boardClass;
    ZtgmConvertCBiosModeListToZtModeList(adapter, out, e, 2);
    EXPECT_EQ(out[0].width, r.firstWidth);
    EXPECT_EQ(out[0].height, r.firstWidth == 1600 ? 1200u : 1600u);
    EXPECT_EQ(out[1].width, 1600u);
  }
}

TEST_F(ModeList, AdapterListComesFromTheLibraryFilteredAndUnsorted) {
  // Four of the eight go: 640 x 400, the refresh of 15001, the width of 0 and the refresh of 0.
  // 15000 is still allowed. 640 x 480 comes with scan 0, which conversion turns into 1.
  Boot({Entry(1024, 768, 6000, 0x21), Entry(640, 400, 7000, 0x1), Entry(800, 600, 15001, 0x1),
        Entry(640, 480, 6000, 0x1, 0), Entry(0, 480, 6000, 0x1), Entry(1920, 1080, 6000, 0x8, 3),
        Entry(800, 600, 0, 0x1), Entry(800, 600, 15000, 0x1)});
  EXPECT_EQ(ZtgmInitAdapterSupportedModeList(adapter), 1u);
  ASSERT_EQ(adapter->adapterModes.count, 4u);
  const ZtMode* m = adapter->adapterModes.modes;
  // The order is the library's, with 640 x 480 after 1024 x 768, since this list is not sorted
  // when it is built.
  const uint32_t expected[4][5] = {
      {1024, 768, 6000, 1, 0x21}, {640, 480, 6000, 1, 0x1}, {1920, 1080, 6000, 2, 0x8}, {800, 600, 15000, 1, 0x1}};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m[i].width, expected[i][0]);
    EXPECT_EQ(m[i].height, expected[i][1]);
    EXPECT_EQ(m[i].refresh, expected[i][2]);
    EXPECT_EQ(m[i].scan, expected[i][3]);  // the HDTV 1080 record lost its progressive bit
    EXPECT_EQ(m[i].devices, expected[i][4]);
  }
  EXPECT_NE(Printed().find("ZtgmFilterInvalidModeList filtered 1080p in HDTV!\n"), std::string::npos);
  // With no registry value the field stays 0 and nothing is printed about it.
  EXPECT_EQ(adapter->largeDesktop, 0);
  EXPECT_EQ(Printed().find("LargeDesktop"), std::string::npos);
}

TEST_F(ModeList, LargeDesktopValueIsReadWhateverItsValue) {
  Boot({Entry(1024, 768, 6000, 0x1)});
  // The message depends on the value being present, so it appears for 0 too. Only the low byte is
  // stored: 0x102 becomes 2.
  for (uint32_t value : {0u, 1u, 0x102u}) {
    SCOPED_TRACE(value);
    ClearPrinted();
    SetDword(u"ZTGDW_LargeDesktop", value);
    ZtgmInitAdapterSupportedModeList(adapter);
    EXPECT_EQ(adapter->largeDesktop, value & 0xFF);
    EXPECT_NE(Printed().find("ZtgmInitAdapterSupportedModeList: support LargeDesktop 4K mode from registry !!!!\n"),
              std::string::npos);
    EXPECT_EQ(adapter->adapterModes.count, 1u);  // a rebuild does not pile up
  }
}

TEST_F(ModeList, EmptyOrFailedLibraryListGivesAnEmptyAdapterList) {
  Boot({});
  ZtgmInitAdapterSupportedModeList(adapter);
  EXPECT_EQ(adapter->adapterModes.count, 0u);
  EXPECT_EQ(adapter->adapterModes.modes, nullptr);
  // No library bound at all.
  void* extension = adapter->cbiosExtension;
  adapter->cbiosExtension = nullptr;
  // The function returns 1 even without a library. A caller has to look at the count to learn
  // whether there are modes.
  EXPECT_EQ(ZtgmInitAdapterSupportedModeList(adapter), 1u);
  EXPECT_EQ(adapter->adapterModes.count, 0u);
  adapter->cbiosExtension = extension;
}

TEST_F(ModeList, FilterRemovesInPlaceAndZeroesFreedSlots) {
  Build(ztplat::adapterDefaultBoard());
  // maxSize packs width and height as high and low 16 bits, and 0 sets no maximum. In the last row
  // the width limit of 4096 would admit each mode, but a height of 767 is below 768 and nothing is
  // left.
  struct Row {
    uint32_t surroundOn, views, maxSize;
    std::vector<uint32_t> widthsLeft;
  } rows[] = {
      {0, 0, 0, {1024, 2730, 2731, 4096}},
      {1, 3, 0, {1024, 2730}},               // 8191 / 3 = 2730
      {1, 3, (1024u << 16) | 768, {1024, 2730}},  // the surround limit replaces the maximum
      {0, 0, (2730u << 16) | 768, {1024, 2730}},
      {0, 0, (4096u << 16) | 767, {}},
  };
  for (const Row& r : rows) {
    // Built anew for each row because the filter edits the array. The two 640 x 400 records, one
    // in the middle and one at the end, are removed in every row.
    ZtMode modes[6] = {Mode(1024, 768, 6000), Mode(640, 400, 7000), Mode(2730, 768, 6000), Mode(2731, 768, 6000),
                       Mode(4096, 768, 6000), Mode(640, 400, 8500)};
    adapter->surroundingViewOn = r.surroundOn;
    adapter->surroundingViewCount = r.views;
    const uint32_t n = ZtgmFilterInvalidModeList(adapter, modes, 6, r.maxSize);
    ASSERT_EQ(n, r.widthsLeft.size());
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(modes[i].width, r.widthsLeft[i]);
    const ZtMode zero{};
    for (uint32_t i = n; i < 6; ++i) EXPECT_EQ(std::memcmp(&modes[i], &zero, 60), 0);
  }
  // With the 1080p setting on, the HDTV record keeps its progressive scan;
  // devices other than exactly HDTV keep it anyway.
  ZtMode hd[2] = {Mode(1920, 1080, 6000, 1, 0, 0, 3), Mode(1920, 1080, 6000, 1, 0, 0, 3)};
  hd[0].devices = 0x8, hd[1].devices = 0x9;
  adapter->surroundingViewOn = 0;
  // This bit of the state word is the 1080p setting. It is cleared again below, and the same
  // records are filtered a second time.
  adapter->tvControlStateWord = 0x20000000;
  EXPECT_EQ(ZtgmFilterInvalidModeList(adapter, hd, 2, 0), 2u);
  EXPECT_EQ(hd[0].scan, 3u);
  // One view: 8191 is the limit itself.
  ZtMode wide[2] = {Mode(8191, 768, 6000), Mode(8192, 768, 6000)};
  adapter->surroundingViewOn = 1;
  adapter->surroundingViewCount = 1;
  EXPECT_EQ(ZtgmFilterInvalidModeList(adapter, wide, 2, 0), 1u);
  EXPECT_EQ(wide[0].width, 8191u);
  adapter->surroundingViewOn = 0;
  EXPECT_EQ(ZtgmFilterInvalidModeList(adapter, nullptr, 2, 0), 0u);
  EXPECT_EQ(ZtgmMergeDuplicateModes(adapter, nullptr, 2), 0u);
  adapter->tvControlStateWord = 0;
  EXPECT_EQ(ZtgmFilterInvalidModeList(adapter, hd, 2, 0), 2u);
  // Losing the progressive bit turns 3 into 2. The record itself stays in the list, so the count
  // is still two.
  EXPECT_EQ(hd[0].scan, 2u);
  EXPECT_EQ(hd[1].scan, 3u);
}

TEST_F(ModeList, OrderIsWidthHeightRefreshWithinFiveAsEqual) {
  Build(ztplat::adapterDefaultBoard());
  ZtMode pair[2];
  // The tolerance applies to refresh after width and height are equal: a difference of 5 compares
  // as 0, a difference of 6 as -1.
  struct {
    ZtMode a, b;
    int want;
  } rows[] = {
      {Mode(800, 600, 6000), Mode(1024, 768, 6000), -1}, {Mode(1024, 600, 6000), Mode(1024, 768, 5000), -1},
      {Mode(1024, 768, 6000), Mode(1024, 768, 6005), 0}, {Mode(1024, 768, 6000), Mode(1024, 768, 6006), -1},
      {Mode(1024, 768, 7500), Mode(1024, 768, 6000), 1}, {Mode(1024, 768, 5995), Mode(1024, 768, 6000), 0},
  };
  for (const auto& r : rows) {
    pair[0] = r.a, pair[1] = r.b;
    EXPECT_EQ(ZtgmCompareModes(adapter, pair, 0, 1), r.want);
    // Swapping the indexes must flip the sign, or the sort would depend on the order in which it
    // compares.
    EXPECT_EQ(ZtgmCompareModes(adapter, pair, 1, 0), -r.want);
  }
  // The same index twice is refused with 0. The pair still holds the last row, 5995 and 6000, so
  // the real swap brings 6000 to the front.
  EXPECT_EQ(ZtgmSwapModes(adapter, pair, 1, 1), 0u);
  EXPECT_EQ(ZtgmSwapModes(adapter, pair, 0, 1), 1u);
  EXPECT_EQ(pair[0].refresh, 6000u);
  // Selection sort keeps the first of equal records first.
  ZtMode list[5] = {Mode(1280, 1024, 6000), Mode(800, 600, 7500, 0x2), Mode(800, 600, 6000), Mode(800, 600, 7502, 0x4),
                    Mode(640, 480, 6000)};
  EXPECT_EQ(ZtgmSortModeList(adapter, list, 5), 1u);
  const uint32_t order[5][3] = {{640, 6000, 1}, {800, 6000, 1}, {800, 7500, 2}, {800, 7502, 4}, {1280, 6000, 1}};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(list[i].width, order[i][0]);
    EXPECT_EQ(list[i].refresh, order[i][1]);
    EXPECT_EQ(list[i].colorFormats, order[i][2]);
  }
}

TEST_F(ModeList, DuplicateMergeKeepsTheRightRecordAndJoinsItsSets) {
  Build(ztplat::adapterDefaultBoard());
  struct Row {
    const char* what;
    ZtMode a, b;
    // The values expected of the first record after the merge. count leaves out the 1280 x 1024
    // record that is added behind each pair.
    uint32_t count, refresh, formats, scan;
  };
  ZtMode customB = Mode(1024, 768, 6003, 0x2);
  customB.customWidth = 1000, customB.customHeight = 700;
  // 0x8000000 marks a specific timing. It outranks the rule that the lower refresh stays, and the
  // survivor keeps its own formats, 0x2, without the other's 0x1.
  ZtMode specificB = Mode(1024, 768, 6003, 0x2, 0, 0x8000000);
  // At 85 Hz the refresh rounded to whole hertz decides: 8549 and 8460 both give 85 and merge
  // although they are 89 apart, while 8550 gives 86 and stays. With differing kinds the one with
  // bit 0 set survives, even at the higher refresh of 6003, and the formats are still joined to
  // 0x3.
  Row rows[] = {
      {"equal kinds: lower library refresh stays, sets joined", Mode(1024, 768, 6000, 0x1), Mode(1024, 768, 6003, 0x2),
       1, 6000, 0x3, 1},
      {"equal kinds, the higher first", Mode(1024, 768, 6003, 0x1, 0, 0, 2), Mode(1024, 768, 6000, 0x2), 1, 6000, 0x3,
       3},
      {"specific timing of i wins, nothing joined", Mode(1024, 768, 6003, 0x1, 0, 0x8000000), Mode(1024, 768, 6000, 0x2),
       1, 6003, 0x1, 1},
      {"specific timing of j wins", Mode(1024, 768, 6000, 0x1), specificB, 1, 6003, 0x2, 1},
      {"kinds differ: the bit-0 kind wins", Mode(1024, 768, 6000, 0x1, 2), Mode(1024, 768, 6003, 0x2, 1), 1, 6003, 0x3, 1},
      {"kinds differ: j without bit 0 goes", Mode(1024, 768, 6003, 0x1, 1), Mode(1024, 768, 6000, 0x2, 2), 1, 6003, 0x3,
       1},
      {"both 85 Hz: the higher goes", Mode(1024, 768, 8500), Mode(1024, 768, 8512), 1, 8500, 0x1, 1},
      {"both 85 Hz, higher first", Mode(1024, 768, 8549), Mode(1024, 768, 8460), 1, 8460, 0x1, 1},
      {"85 and 86 Hz stay", Mode(1024, 768, 8500), Mode(1024, 768, 8550), 2, 8500, 0x1, 1},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The third record has another size, so it must survive and move down into the freed place.
    ZtMode list[3] = {r.a, r.b, Mode(1280, 1024, 6000)};
    const uint32_t n = ZtgmMergeDuplicateModes(adapter, list, 3);
    ASSERT_EQ(n, r.count + 1);
    EXPECT_EQ(list[0].refresh, r.refresh);
    EXPECT_EQ(list[0].colorFormats, r.formats);
    EXPECT_EQ(list[0].scan, r.scan);
    EXPECT_EQ(list[n - 1].width, 1280u);
    if (n == 2) EXPECT_EQ(list[2].width, 0u);  // freed slot zeroed
  }
  // The custom size of a removed record moves to the survivor.
  ZtMode list[2] = {Mode(1024, 768, 6000), customB};
  ASSERT_EQ(ZtgmMergeDuplicateModes(adapter, list, 2), 1u);
  EXPECT_EQ(list[0].customWidth, 1000u);
  EXPECT_EQ(list[0].customHeight, 700u);
  // Three of one size at 85 Hz leave the lowest; a run of equal records
  // leaves one.
  ZtMode many[5] = {Mode(800, 600, 8500), Mode(800, 600, 8520), Mode(800, 600, 8540), Mode(1024, 768, 6000),
                    Mode(1024, 768, 6001)};
  ASSERT_EQ(ZtgmMergeDuplicateModes(adapter, many, 5), 2u);
  EXPECT_EQ(many[0].refresh, 8500u);
  EXPECT_EQ(many[1].refresh, 6000u);
}

TEST_F(ModeList, SearchesMatchSizeRefreshAndScan) {
  Build(ztplat::adapterDefaultBoard());
  // 1024 x 768 appears at indexes 1, 2 and 4, separated by 1280 x 1024, and its 60 Hz record is
  // interlaced only.
  ZtMode list[5] = {Mode(800, 600, 6000), Mode(1024, 768, 6000, 1, 0, 0, 2), Mode(1024, 768, 7500),
                    Mode(1280, 1024, 6000), Mode(1024, 768, 8500)};
  EXPECT_EQ(ZtgmIsSizeInModeList(list, 5, 1280, 1024), 1u);
  // Width 1280 and height 768 both occur, but not in the same record.
  EXPECT_EQ(ZtgmIsSizeInModeList(list, 5, 1280, 768), 0u);
  EXPECT_EQ(ZtgmIsSizeInModeList(nullptr, 5, 800, 600), 0u);
  EXPECT_EQ(ZtgmIsSizeInModeList(list, 0, 800, 600), 0u);
  uint32_t run = 99;
  EXPECT_EQ(ZtgmFindModesOfSize(list, 5, 1024, 768, &run), &list[1]);
  // Indexes 1 and 2 form the run; 1280 x 1024 ends it, so index 4 is not counted. On a miss the
  // count is set to 0, which replaces the earlier value.
  EXPECT_EQ(run, 2u);  // the first run only
  EXPECT_EQ(ZtgmFindModesOfSize(list, 5, 640, 480, &run), nullptr);
  EXPECT_EQ(run, 0u);
  // 6005 is within 5 of 6000, and scan 3 shares the interlaced bit with the record. One common
  // scan bit is enough.
  ZtMode q = Mode(1024, 768, 6005, 1, 0, 0, 3);
  EXPECT_EQ(ZtgmFindMatchingMode(list, 5, &q), &list[1]);
  q.scan = 1, q.refresh = 7495;
  EXPECT_EQ(ZtgmFindMatchingMode(list, 5, &q), &list[2]);
  q.refresh = 6000;  // the 60 Hz record is interlaced only
  EXPECT_EQ(ZtgmFindMatchingMode(list, 5, &q), nullptr);
  // Six away from 7500, so just past the tolerance.
  q.refresh = 7506;
  EXPECT_EQ(ZtgmFindMatchingMode(list, 5, &q), nullptr);
  // Ignoring the refresh still leaves the scan to be matched: 9000 with scan 1 is found through
  // the progressive 75 Hz record. Ignoring the scan leaves the refresh: 7494 is six away and
  // fails, 7495 passes.
  struct {
    uint32_t refresh, scan;
    BOOLEAN ignoreRefresh, ignoreScan;
    ULONG want;
  } rows[] = {{6005, 1, 0, 0, 0}, {6005, 1, 0, 1, 1}, {6005, 2, 0, 0, 1}, {6006, 2, 0, 0, 0},
              {9000, 1, 1, 0, 1}, {7505, 1, 0, 0, 1}, {7494, 2, 0, 1, 0}, {7495, 2, 0, 1, 1}};
  for (const auto& r : rows) {
    q.refresh = r.refresh, q.scan = r.scan;
    EXPECT_EQ(ZtgmIsModeInList(adapter, list, 5, &q, r.ignoreRefresh, r.ignoreScan), r.want) << r.refresh;
  }
  // An empty list has no match even when refresh and scan are both ignored.
  EXPECT_EQ(ZtgmIsModeInList(adapter, list, 0, &q, 1, 1), 0u);
  ZtMode copy[2];
  EXPECT_EQ(ZtgmCopyModes(adapter, copy, &list[1], 2), 1u);
  // Two records of 60 bytes.
  EXPECT_EQ(std::memcmp(copy, &list[1], 120), 0);
  // Rotation swaps the size on the quarter turns only.
  for (uint32_t rotation = 0; rotation <= 4; ++rotation) {
    ZtMode r = Mode(1024, 768, 6000);
    r.rotation = rotation;
    ZtgmSwapModeSizeForRotation(&r);
    // Values 2 and 4 are the quarter turns that exchange width and height; 0, 1 and 3 leave the
    // size as it is.
    EXPECT_EQ(r.width, rotation == 2 || rotation == 4 ? 768u : 1024u);
  }
}

TEST_F(ModeList, SpanWidensViewModesOnlyOnThePrimaryOfASurround) {
  Build(ztplat::adapterDefaultBoard());
  // The first row meets all three conditions, and the others break one each: surround off, not the
  // primary adapter, or the chained list being regenerated. The view count stays 3 throughout, so
  // it does not widen anything by itself.
  struct {
    uint32_t on, primary, regenerating, want;
  } rows[] = {{1, 1, 0, 3072}, {0, 1, 0, 1024}, {1, 0, 0, 1024}, {1, 1, 1, 1024}};
  for (const auto& r : rows) {
    ZtMode m[2] = {Mode(1024, 768, 6000), Mode(800, 600, 6000)};
    adapter->surroundingViewOn = r.on;
    adapter->surroundingViewCount = 3;
    adapter->primaryAdapter = r.primary;
    adapter->regeneratingChainedList = r.regenerating;
    // Widths are multiplied by the view count, 1024 x 3 = 3072 and 800 x 3 = 2400, while the
    // heights stay. The records are changed in place, so they are built anew for each row.
    ZtgmSpanModeWidths(adapter, m, 2);
    EXPECT_EQ(m[0].width, r.want);
    EXPECT_EQ(m[1].width, r.want == 1024 ? 800u : 2400u);
    EXPECT_EQ(m[0].height, 768u);
  }
}

}  // namespace
}  // namespace k3_test
