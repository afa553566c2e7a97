// The gray-scale monitor request through the I/O-request road (code
// 0x232140): modes and LUTs per input depth of an output's channels, the
// tables saved to the packed-pixel history and marked for the present path,
// the LUT state, the four-part-tiled query, the board's capabilities, and
// malformed requests refused with nothing changed.
#include <registry_store.h>
#include <sandbox.h>
#include <ztbios_control.h>

#include <filesystem>
#include <fstream>

#include "adapter/display_neighbours.h"
#include "adapter/monitor_config.h"
#include "adapter/packed_pixel_history.h"
#include "control_fixture.h"

namespace {

constexpr uint32_t kGrayIoctl = 0x232140;
const std::string kHistory =
    "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}"
    "\\0000\\PackedPixelMonitorSelectHistory";
// Utility bits: 0x1 the CRT; 0x10 the DVI output (DeviceType 0x20), 0x200
// its second channel when the DVI output is split (DeviceType 0x10).
constexpr uint32_t kUtilCrt = 0x1, kUtilDvi = 0x10, kUtilDviZ = 0x200;

class GrayscaleIoctl : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // The display class key of the adapter, which the system keeps.
    ztplat::regCreateKey(kHistory.substr(0, kHistory.rfind('\\')));
    ztplat::regDeleteKey(kHistory);
  }
  void TearDown() override {
    ztplat::regDeleteKey(kHistory);
    ControlTest::TearDown();
  }
  uint32_t send(std::vector<uint32_t> in, void* out = nullptr, uint32_t outLength = 0, int inLength = -1) {
    return ioctl(kGrayIoctl, in.data(), inLength < 0 ? uint32_t(in.size() * 4) : uint32_t(inLength), out, outLength)
        .status;
  }
  uint32_t getWord(uint32_t function, uint32_t device) {
    uint32_t out = 0xFEEDu;
    EXPECT_EQ(send({function, device}, &out, 4), 0u);
    return out;
  }
  std::vector<uint8_t> value(const std::string& subkey, const char* name) {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(kHistory + subkey, name, &v)) return {};
    return std::vector<uint8_t>(v.data.begin(), v.data.end());
  }
  bool printed(const char* text) const { return g_gpuPrinted.find(text) != std::string::npos; }
};

std::vector<uint32_t> setLut(uint32_t device, uint32_t save, uint32_t code, const std::vector<uint32_t>& table) {
  std::vector<uint32_t> in{3, device, save, code};
  in.insert(in.end(), table.begin(), table.end());
  return in;
}

// Each depth code wants its own mode and table size; a table set with the
// save flag lands in the output's history under the depth's value name and
// reads back whole.
TEST_F(GrayscaleIoctl, EachDepthTakesItsModeAndTableAndSavesIt) {
  struct Row {
    uint32_t code, mode, words;
    const char* valueName;
    const char* stored;
  } rows[] = {
      {1, 4, 256, "_8bppLUT", "      -->set 8BPP LUT, write to registry: 0001\n"},
      {2, 1, 1024, "_10bppLUT", "      -->set 10BPP LUT, write to registry: 0001\n"},
      {4, 2, 4096, "_12bppLUT", "      -->set 12BPP LUT, write to registry: 0001\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    g_gpuPrinted.clear();
    EXPECT_EQ(send({1, kUtilCrt, r.mode}), 0u);
    EXPECT_EQ(getWord(0, kUtilCrt), r.mode);
    std::vector<uint32_t> table(r.words);
    for (uint32_t i = 0; i < r.words; ++i) table[i] = r.words - 1 - i;
    EXPECT_EQ(send(setLut(kUtilCrt, 1, r.code, table)), 0u);
    EXPECT_TRUE(printed(r.stored));
    if (r.code == 1)
      EXPECT_TRUE(printed("      **LUT as following: \n"
                          "      0x      ff ,0x      fe, 0x      fd,0x      fc,0x      fb,0x      fa,0x      f9,0x      f8\n"
                          "      0x      f7 ,"));
    const std::vector<uint8_t> saved = value("\\CRT", r.valueName);
    ASSERT_EQ(saved.size(), r.words * 4);
    EXPECT_EQ(0, std::memcmp(saved.data(), table.data(), saved.size()));
    std::vector<uint32_t> back(r.words, 0xAAAAAAAAu);
    EXPECT_EQ(send({2, kUtilCrt, r.code}, back.data(), r.words * 4), 0u);
    EXPECT_EQ(back, table);
    // One byte short of the table: refused for both directions.
    EXPECT_EQ(send({2, kUtilCrt, r.code}, back.data(), r.words * 4 - 1), 87u);
    std::vector<uint32_t> shortSet = setLut(kUtilCrt, 0, r.code, table);
    EXPECT_EQ(send(shortSet, nullptr, 0, int(shortSet.size() * 4 - 1)), 87u);
  }
  // The present path is told to take the new table: slot 0 (the request's view).
  EXPECT_EQ(adapter()->control.grayscale.slotFlags[0], 0x8u);
  EXPECT_EQ(adapter()->control.grayscale.slotLutDirty[0], 1u);
}

// A colour table goes in as three planes, is kept as {R, G, B, 0} records
// and saved so, and comes back as the same three planes; without the save
// flag the registry is left alone.
TEST_F(GrayscaleIoctl, ColourTableTravelsAsThreePlanes) {
  for (uint32_t code : {8u, 16u}) {
    SCOPED_TRACE(code);
    ztplat::regDeleteKey(kHistory);
    EXPECT_EQ(send({1, kUtilCrt, code == 8 ? 3u : 5u}), 0u);
    std::vector<uint32_t> planes(768);
    for (uint32_t i = 0; i < 256; ++i) planes[i] = i, planes[256 + i] = 0x100 + i, planes[512 + i] = 0x200 + i;
    EXPECT_EQ(send(setLut(kUtilCrt, 0, code, planes)), 0u);
    EXPECT_TRUE(value("\\CRT", code == 8 ? "_24bppLUT" : "_30bppLUT").empty());
    EXPECT_EQ(send(setLut(kUtilCrt, 1, code, planes)), 0u);
    const std::vector<uint8_t> saved = value("\\CRT", code == 8 ? "_24bppLUT" : "_30bppLUT");
    ASSERT_GE(saved.size(), 4096u);
    uint32_t record[4];
    std::memcpy(record, saved.data() + 16 * 7, 16);
    EXPECT_EQ(record[0], 7u);
    EXPECT_EQ(record[1], 0x107u);
    EXPECT_EQ(record[2], 0x207u);
    EXPECT_EQ(record[3], 0u);
    std::vector<uint32_t> back(768, 0xAAAAAAAAu);
    EXPECT_EQ(send({2, kUtilCrt, code}, back.data(), 3072), 0u);
    EXPECT_EQ(back, planes);
  }
}

// Each depth keeps its own table across mode changes: writing the 24-bit
// colour table leaves the deep-colour table as it was.
TEST_F(GrayscaleIoctl, TablesOfOtherDepthsStayAcrossModeChanges) {
  std::vector<uint32_t> deep(768, 0x3FF), colour(768, 0x11);
  EXPECT_EQ(send({1, kUtilCrt, 5}), 0u);
  EXPECT_EQ(send(setLut(kUtilCrt, 0, 16, deep)), 0u);
  EXPECT_EQ(send({1, kUtilCrt, 3}), 0u);
  EXPECT_EQ(send(setLut(kUtilCrt, 0, 8, colour)), 0u);
  EXPECT_EQ(send({1, kUtilCrt, 5}), 0u);
  std::vector<uint32_t> back(768);
  EXPECT_EQ(send({2, kUtilCrt, 16}, back.data(), 3072), 0u);
  EXPECT_EQ(back, deep);
}

// A table of another depth than the mode's is refused with the depth's
// message and the mode, and the stored table stays.
TEST_F(GrayscaleIoctl, WrongModeIsRefusedWithItsMessage) {
  EXPECT_EQ(send({1, kUtilCrt, 2}), 0u);  // 12-bit gray
  std::vector<uint32_t> twelve(4096, 5);
  EXPECT_EQ(send(setLut(kUtilCrt, 1, 4, twelve)), 0u);
  adapter()->control.grayscale.slotFlags[0] = 0;
  g_gpuPrinted.clear();
  EXPECT_EQ(send(setLut(kUtilCrt, 1, 2, std::vector<uint32_t>(1024, 9))), 87u);
  EXPECT_TRUE(printed("!!!Input Signal Type 10bpp, but device input signal type:2\n"));
  EXPECT_TRUE(value("\\CRT", "_10bppLUT").empty());
  EXPECT_EQ(adapter()->control.grayscale.slotFlags[0], 0u);
  std::vector<uint32_t> out(1024, 0xAAAAAAAAu);
  EXPECT_EQ(send({2, kUtilCrt, 2}, out.data(), 4096), 87u);
  EXPECT_TRUE(printed("!!!Get 10bpp LUT, but device input signal type:2\n"));
  EXPECT_EQ(out, std::vector<uint32_t>(1024, 0xAAAAAAAAu));
  EXPECT_EQ(send({2, kUtilCrt, 4}, out.data(), 4096), 87u);
  EXPECT_TRUE(printed("!!!Get 12bpp LUT, but LUT size not large enough!\n"));
  std::vector<uint32_t> full(4096);
  EXPECT_EQ(send({2, kUtilCrt, 4}, full.data(), 16384), 0u);
  EXPECT_EQ(full, twelve);
}

// The LUT state is kept on the output, recorded in the history as
// "LUTState"; setting the value it already has leaves the slot untouched.
TEST_F(GrayscaleIoctl, LutStateIsKeptAndRecorded) {
  EXPECT_EQ(getWord(4, kUtilCrt), 0u);
  EXPECT_EQ(send({5, kUtilCrt, 1}), 0u);
  EXPECT_EQ(getWord(4, kUtilCrt), 1u);
  EXPECT_EQ(value("\\CRT", "LUTState"), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(adapter()->control.grayscale.slotFlags[0], 0x8u);
  adapter()->control.grayscale.slotFlags[0] = 0;
  adapter()->control.grayscale.slotLutDirty[0] = 0;
  EXPECT_EQ(send({5, kUtilCrt, 1}), 0u);
  EXPECT_EQ(adapter()->control.grayscale.slotFlags[0], 0u);
  EXPECT_EQ(adapter()->control.grayscale.slotLutDirty[0], 0u);
  EXPECT_TRUE(printed("      Set device LUT state to 0x0001\n"));
}

// On a packed-pixel board the build of an output's mode list gives each
// channel the tables its history keeps, one per depth, with a message per
// table read; a depth without a saved table starts as the identity, and a
// table the utility set stays through the next build. The history's LUT
// state becomes the channel's.
TEST_F(GrayscaleIoctl, AnOutputsModeListBuildLoadsItsSavedTables) {
  adapter()->featureByte |= kFeaturePackedPixel;
  std::vector<uint32_t> ten(1024);
  for (uint32_t i = 0; i < 1024; ++i) ten[i] = 1023 - i;
  const uint32_t state = 1;
  ztplat::regCreateKey(kHistory + "\\CRT");
  ztplat::regSetValue(kHistory + "\\CRT", "_10bppLUT", 3, ten.data(), 4096);
  ztplat::regSetValue(kHistory + "\\CRT", "LUTState", 3, &state, 4);
  g_gpuPrinted.clear();
  ZtgmInitMonitorModesAndLuts(adapter(), 0x1);
  EXPECT_TRUE(printed("****Get Monitor 0x00000001 10bpp initialized LUT success!!\n"));
  EXPECT_FALSE(printed("8bpp initialized LUT success"));
  EXPECT_TRUE(printed("****Get Monitor 0x00000001 LUT state success!!\n"));
  EXPECT_EQ(getWord(4, kUtilCrt), 1u);

  std::vector<uint32_t> back(1024);
  EXPECT_EQ(send({1, kUtilCrt, 1}), 0u);
  EXPECT_EQ(send({2, kUtilCrt, 2}, back.data(), 4096), 0u);
  EXPECT_EQ(back, ten);
  EXPECT_EQ(send({1, kUtilCrt, 4}), 0u);
  back.assign(256, 0xFEEDu);
  EXPECT_EQ(send({2, kUtilCrt, 1}, back.data(), 1024), 0u);
  for (uint32_t i : {0u, 1u, 128u, 255u}) EXPECT_EQ(back[i], i) << "identity";

  EXPECT_EQ(send(setLut(kUtilCrt, 0, 1, std::vector<uint32_t>(256, 0x33))), 0u);
  ZtgmInitMonitorModesAndLuts(adapter(), 0x1);
  EXPECT_EQ(send({2, kUtilCrt, 1}, back.data(), 1024), 0u);
  EXPECT_EQ(back, std::vector<uint32_t>(256, 0x33)) << "the utility's table is kept";

  // A split DVI output with both channels in use: each channel reads its own
  // copies ("Z" names for the second) and says which channel it loaded.
  adapter()->packedPixelDeviceMask = 0x20;
  ZtgmGetDeviceContextFromDeviceType(adapter(), 0x20)->splitChannels = 0x3;
  const std::vector<uint32_t> y(256, 0x11), z(256, 0x22);
  ztplat::regCreateKey(kHistory + "\\DVI1");
  ztplat::regSetValue(kHistory + "\\DVI1", "_8bppLUT", 3, y.data(), 1024);
  ztplat::regSetValue(kHistory + "\\DVI1", "_8bppLUTZ", 3, z.data(), 1024);
  ztplat::regSetValue(kHistory + "\\DVI1", "LUTStateZ", 3, &state, 4);
  g_gpuPrinted.clear();
  ZtgmInitMonitorModesAndLuts(adapter(), 0x20);
  EXPECT_TRUE(printed("****Get Monitor 0x00000020 Y channel device 8bpp initialized LUT success!!\n"));
  EXPECT_TRUE(printed("****Get Monitor 0x00000020 Z channel device 8bpp initialized LUT success!!\n"));
  EXPECT_TRUE(printed("****Get Monitor 0x00000020 Z channel device initialized LUT state success!!\n"));
  EXPECT_FALSE(printed("****Get Monitor 0x00000020 Y channel device initialized LUT state success!!\n"));
  EXPECT_EQ(getWord(4, kUtilDviZ), 1u);
  EXPECT_EQ(getWord(4, kUtilDvi), 0u);
  for (const auto& [bit, want] : {std::pair{kUtilDvi, y}, std::pair{kUtilDviZ, z}}) {
    EXPECT_EQ(send({1, bit, 4}), 0u);
    EXPECT_EQ(send({2, bit, 1}, back.data(), 1024), 0u);
    EXPECT_EQ(back, want) << bit;
  }
}

// A split DVI output: the second channel's requests read and write the Z
// copies only, under the "Z" value names, and mark the slot holding that channel.
TEST_F(GrayscaleIoctl, SecondChannelOfASplitOutputKeepsItsOwnCopies) {
  adapter()->packedPixelDeviceMask = 0x20;
  adapter()->deviceHistory[2] = DeviceHistoryRecord{0x20, 2, 1, {}};
  EXPECT_EQ(send({1, kUtilDviZ, 4}), 0u);
  EXPECT_EQ(getWord(0, kUtilDviZ), 4u);
  EXPECT_EQ(getWord(0, kUtilDvi), 0u) << "the first channel keeps its own mode";
  EXPECT_EQ(send(setLut(kUtilDviZ, 1, 1, std::vector<uint32_t>(256, 0x33))), 0u);
  EXPECT_EQ(value("\\DVI1", "_8bppLUTZ").size(), 1024u);
  EXPECT_TRUE(value("\\DVI1", "_8bppLUT").empty());
  EXPECT_EQ(adapter()->deviceHistory[2].location, 2u);
  EXPECT_EQ(adapter()->control.grayscale.slotFlags[2], 0x8u);
  EXPECT_EQ(adapter()->control.grayscale.slotFlags[0], 0u);
  EXPECT_EQ(send({5, kUtilDviZ, 1}), 0u);
  EXPECT_EQ(getWord(4, kUtilDviZ), 1u);
  EXPECT_EQ(getWord(4, kUtilDvi), 0u);
  // The four-part query answers 0 for the second channel.
  ZtgmGetDeviceContextFromDeviceType(adapter(), 0x20)->fourPartTiled = 1;
  EXPECT_EQ(getWord(17, kUtilDvi), 1u);
  EXPECT_EQ(getWord(17, kUtilDviZ), 0u);
}

// The capability words by board.
TEST_F(GrayscaleIoctl, CapabilitiesFollowTheBoard) {
  struct Row {
    uint16_t vendor, id;
    uint32_t boardClass;
    bool noForcedReboot;
    uint32_t word0, word1;
  } rows[] = {
      {0x12EA, 1, 0, false, 0x2, 3},   {0x12EA, 2, 0, true, 0x3, 3},    {0x12EA, 3, 0, false, 0x4, 3},
      {0x5A74, 0x06F3, 0, false, 0x4, 2}, {0x5A74, 0x06F6, 2, false, 0xC, 2}, {0x5A74, 0x06F7, 2, true, 0xD, 3},
      {0x1234, 0x06F3, 0, false, 0x4, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.vendor * 0x10000 + r.id);
    adapter()->subsystemVendorId = r.vendor;
    adapter()->subsystemId = r.id;
    adapter()->boardClass = r.boardClass;
    adapter()->featureByte = r.noForcedReboot ? (adapter()->featureByte | 0x40) : (adapter()->featureByte & ~0x40);
    uint32_t out[2] = {0xAA, 0xAA};
    EXPECT_EQ(send({18}, out, 8), 0u);
    EXPECT_EQ(out[0], r.word0);
    EXPECT_EQ(out[1], r.word1);
  }
}

std::vector<uint32_t> named(std::vector<uint32_t> head, const char* name) {
  std::vector<uint32_t> in = head;
  const size_t at = in.size();
  in.resize(at + 64, 0);
  std::memcpy(in.data() + at, name, std::strlen(name));
  return in;
}
std::string field(const std::vector<char>& out, uint32_t i) { return std::string(out.data() + i * 256); }

// The monitor types of the configuration table, the distinct mode names of
// a type (the generic types have the three orientations), the channel's
// mode name and whether the channel has a history.
TEST_F(GrayscaleIoctl, MonitorTypesModeNamesAndHistoryState) {
  MonitorConfigMode modes[3] = {};
  std::strcpy(modes[0].name, "Gray10");
  std::strcpy(modes[1].name, "Color24");
  std::strcpy(modes[2].name, "Gray10");
  MonitorConfigEntry entries[2] = {};
  std::strcpy(entries[0].name, "MedMon_A");
  entries[0].modeCount = 3, entries[0].modes = modes;
  std::strcpy(entries[1].name, "MedMon_B");
  MonitorConfigEntry* const saved = adapter()->monitorConfigTable;
  const uint32_t savedCount = adapter()->monitorConfigCount;
  adapter()->monitorConfigTable = entries;
  adapter()->monitorConfigCount = 2;

  EXPECT_EQ(getWord(6, 0), 2u);
  std::vector<char> names(512, 'x');
  EXPECT_EQ(send({7, 2}, names.data(), 512), 0u);
  EXPECT_EQ(field(names, 0), "MedMon_A");
  EXPECT_EQ(field(names, 1), "MedMon_B");
  EXPECT_EQ(send({7, 1}, names.data(), 512), 87u) << "N must be the table's count";
  EXPECT_EQ(send({7, 2}, names.data(), 511), 87u);

  struct Row {
    const char* type;
    uint32_t count;
    std::vector<std::string> names;
  } rows[] = {
      {"MedMon_A", 2, {"Gray10", "Color24"}},
      {"MedMon_B", 0, {}},
      {"NoSuchMon", 0, {}},
      {"generic_CRT", 3, {"Landscape", "Portrait(90  degree)", "Portrait(270 degree)"}},
      {"generic_native_DP", 3, {"Landscape", "Portrait(90  degree)", "Portrait(270 degree)"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    uint32_t count = 0xFEED;
    EXPECT_EQ(send(named({8}, r.type), &count, 4), 0u);
    EXPECT_EQ(count, r.count);
    std::vector<char> out(768, 0);
    EXPECT_EQ(send(named({9, 3}, r.type), out.data(), 768), 0u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(field(out, i), i < r.names.size() ? r.names[i] : "") << i;
  }
  std::vector<char> out(768, 0);
  EXPECT_EQ(send(named({9, 1}, "MedMon_A"), out.data(), 256), 0u) << "at most N names";
  EXPECT_EQ(field(out, 0), "Gray10");
  EXPECT_EQ(field(out, 1), "");
  EXPECT_EQ(send(named({9, 1}, "generic_CRT"), out.data(), 256), 122u);
  EXPECT_EQ(send(named({9, 2}, "MedMon_A"), out.data(), 511), 87u);
  std::vector<uint32_t> unterminated(66, 0x41414141u);
  unterminated[0] = 8;
  uint32_t count = 0xFEED;
  EXPECT_EQ(send(unterminated, &count, 4), 0u);
  EXPECT_EQ(count, 0u);
  adapter()->monitorConfigTable = saved;
  adapter()->monitorConfigCount = savedCount;

  // Mode name of the channel; history state.
  std::memcpy(ZtgmGetDeviceContextFromDeviceType(adapter(), 0x1)->channelMode[0], "Landscape", 10);
  std::vector<char> mode(256, 'x');
  EXPECT_EQ(send({14, kUtilCrt}, mode.data(), 256), 0u);
  EXPECT_EQ(field(mode, 0), "Landscape");
  EXPECT_TRUE(printed("    -->Device mode name is Landscape\n"));
  EXPECT_EQ(send({14, kUtilCrt}, mode.data(), 255), 87u);
  EXPECT_EQ(getWord(16, kUtilCrt), 0u);
  EXPECT_TRUE(printed("    -->Device history not exists in the registry\n"));
  ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter(), 0x1, 0, "MedMon_A", nullptr, 7, 1), 0);
  EXPECT_EQ(getWord(16, kUtilCrt), 1u);
  EXPECT_TRUE(printed("    -->Device history exists in the registry\n"));
}

// The monitor type: the output's own name while the channel has history;
// without history the entry that lists the monitor's id, or none; a split
// output's channel that is not in use has none.
TEST_F(GrayscaleIoctl, MonitorTypeComesFromTheHistoryOrTheMonitorId) {
  char ids[2][kMonitorIdBytes] = {"ZTA1234", "ZTB0007"};
  MonitorConfigEntry entries[2] = {};
  std::strcpy(entries[0].name, "MedMon_A");
  entries[0].monitorIdCount = 1, entries[0].monitorIds = &ids[0];
  std::strcpy(entries[1].name, "MedMon_B");
  entries[1].monitorIdCount = 1, entries[1].monitorIds = &ids[1];
  MonitorConfigEntry* const saved = adapter()->monitorConfigTable;
  const uint32_t savedCount = adapter()->monitorConfigCount;
  adapter()->monitorConfigTable = entries;
  adapter()->monitorConfigCount = 2;
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter(), 0x1);
  std::strcpy(crt->monitorConfigName, "OwnName");

  struct Row {
    const char* what;
    const char* monitorId;
    bool history;
    const char* type;
    const char* message;
  } rows[] = {
      {"id of the second entry", "ZTB0007", false, "MedMon_B", "  -->Current monitor type is MedMon_B\n"},
      {"id no entry lists", "ZTC0001", false, "", "  -->Current monitor type not exists!!\n"},
      {"history kept", "ZTB0007", true, "OwnName", "  -->Current monitor type is OwnName\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ztplat::regDeleteKey(kHistory);
    if (r.history) ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter(), 0x1, 0, "OwnName", nullptr, 7, 1), 0);
    std::memcpy(crt->monitorId, r.monitorId, 8);
    g_gpuPrinted.clear();
    std::vector<char> out(256, 'x');
    EXPECT_EQ(send({10, kUtilCrt}, out.data(), 256), 0u);
    EXPECT_EQ(field(out, 0), r.type);
    EXPECT_EQ(std::vector<char>(out.begin() + std::strlen(r.type), out.end()),
              std::vector<char>(256 - std::strlen(r.type), 0));
    EXPECT_TRUE(printed("  Get device: 0001 monitor type:"));
    EXPECT_TRUE(printed(r.message));
  }

  // The second channel of the split DVI output, not in use: no type even
  // with history.
  adapter()->packedPixelDeviceMask = 0x20;
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(adapter(), 0x20);
  std::strcpy(dvi->monitorConfigName, "OwnName");
  dvi->splitChannels = 0x1;
  ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter(), 0x20, 1, "OwnName", nullptr, 7, 1), 0);
  std::vector<char> out(256, 'x');
  EXPECT_EQ(send({10, kUtilDviZ}, out.data(), 256), 0u);
  EXPECT_EQ(out, std::vector<char>(256, 0));
  dvi->splitChannels = 0x3;
  EXPECT_EQ(send({10, kUtilDviZ}, out.data(), 256), 0u);
  EXPECT_EQ(field(out, 0), "OwnName");
  EXPECT_FALSE(stubCalled("ZtgmGrayscaleMonitorRequest"));
  adapter()->monitorConfigTable = saved;
  adapter()->monitorConfigCount = savedCount;
}

// Malformed requests get 87 and leave the output, the channel and the
// registry as they were.
// Deleting an output's monitor setting forgets its channel's history, and
// the other channel's when that names a four-part monitor (which spans both
// channels); with forced reboots on the utility is told to restart.
TEST_F(GrayscaleIoctl, DeletingAMonitorSettingForgetsItsHistory) {
  MonitorConfigMode modes[3] = {};
  modes[0].displayPartComposition = 6;  // 4PART_TILED
  modes[1].displayPartComposition = 1;
  modes[2].displayPartComposition = 8;  // 4PART_LENGTHWAYS
  MonitorConfigEntry entries[3] = {};
  std::strcpy(entries[0].name, "MedMon_A");
  entries[0].modeCount = 1, entries[0].modes = &modes[0];
  std::strcpy(entries[1].name, "MedMon_B");
  entries[1].modeCount = 1, entries[1].modes = &modes[1];
  std::strcpy(entries[2].name, "MedMon_C");
  entries[2].modeCount = 1, entries[2].modes = &modes[2];
  MonitorConfigEntry* const saved = adapter()->monitorConfigTable;
  const uint32_t savedCount = adapter()->monitorConfigCount;
  adapter()->monitorConfigTable = entries;
  adapter()->monitorConfigCount = 3;
  auto has = [&](uint32_t channel) {
    char name[256] = {};
    uint32_t type = 0;
    return ZtgmReadPackedPixelMonitorSelectHistory(adapter(), 0x1, channel, kHistoryReadName, name, &type, nullptr,
                                                   nullptr) == 0;
  };
  struct Row {
    const char* other;
    bool otherKept;
  } rows[] = {{"MedMon_A", false}, {"MedMon_B", true}, {"MedMon_C", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.other);
    ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter(), 0x1, 0, "MedMon_B", nullptr, 7, 1), 0);
    ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter(), 0x1, 1, r.other, nullptr, 7, 1), 0);
    g_gpuPrinted.clear();
    EXPECT_EQ(send({12, kUtilCrt}), 0u);
    EXPECT_TRUE(printed("    Delete device 0x0001 monitor setting!!\n"));
    EXPECT_FALSE(has(0));
    EXPECT_EQ(has(1), r.otherKept);
    EXPECT_EQ(adapter()->control.grayscale.rebootRequired, 1u);
  }
  EXPECT_FALSE(stubCalled("ZtgmGrayscaleMonitorRequest"));
  adapter()->monitorConfigTable = saved;
  adapter()->monitorConfigCount = savedCount;
}

// A table of two monitor types whose first modes carry the given input
// signal type and composition; installed for the test's lifetime.
struct TwoTypes {
  MonitorConfigMode modes[3] = {};
  MonitorConfigEntry entries[2] = {};
  AdapterContext* adapter;
  MonitorConfigEntry* saved;
  uint32_t savedCount;
  explicit TwoTypes(AdapterContext* a) : adapter(a), saved(a->monitorConfigTable), savedCount(a->monitorConfigCount) {
    std::strcpy(entries[0].name, "MedMon_A");
    entries[0].modeCount = 2, entries[0].modes = &modes[0];
    std::strcpy(entries[1].name, "MedMon_B");
    entries[1].modeCount = 1, entries[1].modes = &modes[2];
    std::strcpy(modes[0].name, "Gray10");
    std::strcpy(modes[1].name, "Portrait");
    std::strcpy(modes[2].name, "Wide");
    for (MonitorConfigMode& m : modes) m.displayPartComposition = 1, m.inputSignalType = 3;
    a->monitorConfigTable = entries;
    a->monitorConfigCount = 2;
  }
  ~TwoTypes() {
    adapter->monitorConfigTable = saved;
    adapter->monitorConfigCount = savedCount;
  }
};

// The monitor type an output can take: a CRT no colour or 10-bit gray
// input (signal types 1, 2, 4), a DP panel the adapter does not drive no
// four-part monitor (compositions 6-8, and its history type is 16), a DP
// panel it drives no colour input. A refusal leaves the type and history.
TEST_F(GrayscaleIoctl, MonitorTypeMustSuitTheOutput) {
  TwoTypes table(adapter());
  constexpr uint32_t kUtilDp5 = 0x100000;
  struct Row {
    const char* what;
    uint32_t utility, device;
    bool supported;
    uint32_t signal;
    int32_t composition;
    uint32_t status;
    const char* subkey;
    uint32_t historyType;  // 0xFFFF: none written
  } rows[] = {
      {"CRT, COLOR24", kUtilCrt, 0x1, true, 1, 1, 87, "\\CRT", 0xFFFF},
      {"CRT, dual-link colour", kUtilCrt, 0x1, true, 2, 1, 87, "\\CRT", 0xFFFF},
      {"CRT, GRAYSCALE10", kUtilCrt, 0x1, true, 4, 1, 87, "\\CRT", 0xFFFF},
      {"CRT, other signal", kUtilCrt, 0x1, true, 3, 6, 0, "\\CRT", 7},
      {"DP not driven, 4PART_TILED", kUtilDp5, 0x8000, false, 3, 6, 87, "\\DP", 0xFFFF},
      {"DP not driven, 4PART_LENGTHWAYS", kUtilDp5, 0x8000, false, 3, 8, 87, "\\DP", 0xFFFF},
      {"DP not driven, one part", kUtilDp5, 0x8000, false, 1, 1, 0, "\\DP", 16},
      {"DP driven, COLOR24", kUtilDp5, 0x8000, true, 1, 1, 87, "\\DP", 0xFFFF},
      {"DP driven, other signal", kUtilDp5, 0x8000, true, 3, 7, 0, "\\DP", 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ztplat::regDeleteKey(kHistory);
    DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter(), r.device);
    ASSERT_NE(c, nullptr);
    std::strcpy(c->monitorConfigName, "Before");
    c->monitorType = r.device == 0x1 ? 7 : 9;
    adapter()->supportedDeviceMask = r.supported ? r.device : 0;
    table.modes[0].inputSignalType = r.signal;
    table.modes[0].displayPartComposition = r.composition;
    EXPECT_EQ(send(named({11, r.utility}, "MedMon_A")), r.status);
    std::vector<uint8_t> type = value(r.subkey, "MonitorType");
    if (r.historyType == 0xFFFF) {
      EXPECT_TRUE(type.empty());
      EXPECT_STREQ(c->monitorConfigName, "Before");
      continue;
    }
    ASSERT_EQ(type.size(), 4u);
    uint32_t word = 0;
    std::memcpy(&word, type.data(), 4);
    EXPECT_EQ(word, r.historyType);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value(r.subkey, "MonitorConfigurationName").data())),
              "MedMon_A");
    EXPECT_STREQ(c->monitorConfigName, "MedMon_A");
  }
  EXPECT_FALSE(stubCalled("ZtgmGrayscaleMonitorRequest"));
}

// A new monitor type clears both channels' LUT states and keeps the slot's
// old record as "DeviceOld<slot>Info"; the same type again keeps both. The
// other channel with history follows the type, unless the monitor is
// four-part (its second channel's history goes). An empty name forgets the
// type.
TEST_F(GrayscaleIoctl, NewMonitorTypeResetsLutStatesAndKeepsTheOldSlot) {
  TwoTypes table(adapter());
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter(), 0x1);
  std::strcpy(crt->monitorConfigName, "MedMon_B");
  // The CRT holds slots 1 and 2 (no packed-pixel location): the last one
  // is kept.
  const DeviceHistoryRecord slot2{0x1, 0, 1, "ZTA1234"};
  adapter()->deviceHistory[0] = DeviceHistoryRecord{0x20, 1, 1, "ZTD0001"};
  adapter()->deviceHistory[1] = DeviceHistoryRecord{0x1, 0, 0, "ZTA0001"};
  adapter()->deviceHistory[2] = slot2;
  const PCWSTR kOld = ZT_WSTR("DeviceOld2Info");
  auto oldSlot = [&] {
    uint8_t back[32] = {};
    ULONG length = 0;
    if (ZtgmRegQueryBuffer(adapter(), kOld, REG_BINARY, back, sizeof(back), &length) != 0) return std::vector<uint8_t>{};
    return std::vector<uint8_t>(back, back + length);
  };
  const std::vector<uint8_t> expected(reinterpret_cast<const uint8_t*>(&slot2),
                                      reinterpret_cast<const uint8_t*>(&slot2) + 24);
  const std::vector<uint8_t> marker{0xAB, 0, 0, 0};
  ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter(), 0x1, 1, "MedMon_B", nullptr, 7, 1), 0);

  struct Row {
    const char* type;
    uint32_t lutStateAfter;
    bool oldSlotWritten;
  } rows[] = {{"MedMon_A", 0, true}, {"MedMon_A", 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lutStateAfter);
    crt->lutEnabled[0] = crt->lutEnabled[1] = 1;
    ULONG mark = 0xAB;
    ASSERT_EQ(ZtgmRegSetValue(adapter(), kOld, &mark, sizeof(mark)), 0);
    EXPECT_EQ(send(named({11, kUtilCrt}, r.type)), 0u);
    EXPECT_EQ(crt->lutEnabled[0], r.lutStateAfter);
    EXPECT_EQ(crt->lutEnabled[1], r.lutStateAfter);
    EXPECT_EQ(oldSlot(), r.oldSlotWritten ? expected : marker) << "the CRT's last slot";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value("\\CRT", "MonitorConfigurationNameZ").data())),
              "MedMon_A") << "the second channel follows";
  }
  EXPECT_EQ(value("\\CRT", "LUTState"), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(value("\\CRT", "LUTStateZ"), (std::vector<uint8_t>{0, 0, 0, 0}));

  // A four-part monitor spans both channels: the second channel's history goes.
  table.modes[2].displayPartComposition = 7;
  EXPECT_EQ(send(named({11, kUtilCrt}, "MedMon_B")), 0u);
  EXPECT_TRUE(value("\\CRT", "MonitorConfigurationNameZ").empty());
  EXPECT_STREQ(crt->monitorConfigName, "MedMon_B");

  // On a board of class 2 the type's EDID goes to the library for the
  // output's channel.
  std::vector<uint8_t> edid(128);
  for (uint32_t i = 0; i < 128; ++i) edid[i] = static_cast<uint8_t>(i * 3 + 1);
  table.entries[0].edid = edid.data();
  adapter()->boardClass = 2;
  EXPECT_EQ(send(named({11, kUtilCrt}, "MedMon_A")), 0u);
  EXPECT_EQ(ztplat::biosInstalledEdid(0x1, 1), edid);
  adapter()->boardClass = 0;
  table.entries[0].edid = nullptr;

  // The second channel of a split DVI output keeps the slot at its own
  // location.
  adapter()->packedPixelDeviceMask = 0x20;
  const DeviceHistoryRecord zSlot{0x20, 2, 1, "ZTZ0002"};
  adapter()->deviceHistory[1] = zSlot;
  std::strcpy(ZtgmGetDeviceContextFromDeviceType(adapter(), 0x20)->monitorConfigName, "MedMon_B");
  EXPECT_EQ(send(named({11, kUtilDviZ}, "MedMon_A")), 0u);
  uint8_t back[32] = {};
  ULONG length = 0;
  ASSERT_EQ(ZtgmRegQueryBuffer(adapter(), ZT_WSTR("DeviceOld1Info"), REG_BINARY, back, sizeof(back), &length), 0u);
  EXPECT_EQ(std::vector<uint8_t>(back, back + length),
            std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&zSlot), reinterpret_cast<const uint8_t*>(&zSlot) + 24));

  // No name: the type and the channel's history are forgotten.
  EXPECT_EQ(send(named({11, kUtilCrt}, "")), 0u);
  EXPECT_EQ(crt->monitorConfigName[0], 0);
  EXPECT_TRUE(value("\\CRT", "MonitorConfigurationName").empty());
  EXPECT_EQ(adapter()->control.grayscale.rebootRequired, 0u);
}

// The mode name: a CRT takes any name (the orientations); another output a
// mode of its monitor type, whose scan-line direction is the channel's
// portrait degree (1, 3) or landscape degree (0, 2). The channel's mode
// name changes at once only with forced reboots off.
TEST_F(GrayscaleIoctl, ModeNameOfTheOutputsMonitorType) {
  TwoTypes table(adapter());
  EXPECT_EQ(send(named({13, kUtilCrt}, "Portrait(90  degree)")), 0u);
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter(), 0x1);
  EXPECT_STREQ(reinterpret_cast<const char*>(crt->channelMode[0]), "Portrait(90  degree)");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value("\\CRT", "MonitorModeName").data())),
            "Portrait(90  degree)");
  EXPECT_TRUE(printed("    Set device 0x0001 mode name\n"));

  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(adapter(), 0x20);
  std::strcpy(dvi->monitorConfigName, "MedMon_A");
  std::strcpy(reinterpret_cast<char*>(dvi->channelMode[0]), "Gray10");
  table.modes[1].scanlineDirection = 3;
  table.modes[0].scanlineDirection = 2;
  struct Row {
    const char* mode;
    bool rebootsOff;
    uint32_t status;
    const char* degreeValue;  // null: none written
    uint32_t orientationIndex, orientation;
    const char* modeNameAfter;
  } rows[] = {
      {"NoSuchMode", true, 87, nullptr, 0, 0, "Gray10"},
      {"Portrait", false, 0, "PortraitDegree", 1, 3, "Gray10"},
      {"Gray10", false, 0, "LandscapeDegree", 0, 2, "Gray10"},
      {"Portrait", true, 0, "PortraitDegree", 1, 3, "Portrait"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    ztplat::regDeleteKey(kHistory);
    dvi->orientation[0] = dvi->orientation[1] = 0xEE;
    if (r.rebootsOff)
      adapter()->featureByte |= kFeatureForcedRebootDisabled;
    else
      adapter()->featureByte &= ~kFeatureForcedRebootDisabled;
    EXPECT_EQ(send(named({13, kUtilDvi}, r.mode)), r.status);
    EXPECT_STREQ(reinterpret_cast<const char*>(dvi->channelMode[0]), r.modeNameAfter);
    if (!r.degreeValue) {
      EXPECT_TRUE(value("\\DVI1", "MonitorModeName").empty());
      EXPECT_EQ(dvi->orientation[0], 0xEEu);
      EXPECT_EQ(dvi->orientation[1], 0xEEu);
      continue;
    }
    EXPECT_EQ(dvi->orientation[r.orientationIndex], r.orientation);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value("\\DVI1", r.degreeValue).data())), r.mode);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value("\\DVI1", "MonitorModeName").data())), r.mode);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value("\\DVI1", "MonitorConfigurationName").data())),
              "MedMon_A");
  }
  EXPECT_FALSE(stubCalled("ZtgmGrayscaleMonitorRequest"));
}

// A four-part tiled panel on DP5 turns its view's size (1024 x 768 here)
// when the orientation asks for the other shape than the one showing: a
// landscape of a size that one of its tiled records holds turned, or a
// portrait of one that none holds; a portrait switched to the other one
// writes its degree; each such change whose size one of the counted records
// holds, in either order, becomes the panel's mode name.
TEST_F(GrayscaleIoctl, TiledPanelTurnsItsViewForTheOrientation) {
  uint32_t mode[24] = {32, 0, 1024, 768, 0, 6000};
  mode[10] = 0x1, mode[11] = 1024u << 16 | 768, mode[12] = 6000;
  ASSERT_EQ(ioctl(0x23040C, mode, sizeof(mode), nullptr, 0).status, 0u);
  constexpr uint32_t kUtilDp5 = 0x100000;
  DeviceContext* dp = ZtgmGetDeviceContextFromDeviceType(adapter(), kDevDp5);
  ASSERT_NE(dp, nullptr);
  dp->fourPartTiled = 1;
  struct Row {
    const char* name;
    const char* storedOrientation;
    uint32_t recordW, recordH, count;
    const char* degreeValue;
    uint32_t orientationIndex, orientation;
    bool modeNamed;
    const char* orientationAfter;
  } rows[] = {
      {"Landscape", "", 768, 1024, 1, "LandscapeDegree", 0, 0, true, ""},
      {"Landscape", "", 1024, 768, 1, "LandscapeDegree", 0, 0, false, ""},
      {"Landscape", "", 768, 1024, 0, "LandscapeDegree", 0, 0, false, ""},
      {"Upside", "", 768, 1024, 1, "LandscapeDegree", 0, 2, true, ""},
      {"Portrait(90  degree)", "", 1024, 768, 1, "PortraitDegree", 1, 1, true, ""},
      {"Portrait(90  degree)", "", 768, 1024, 1, "PortraitDegree", 1, 1, false, ""},
      {"Portrait(270 degree)", "Portrait(90  degree)", 768, 1024, 1, "PortraitDegree", 1, 3, true,
       "Portrait(270 degree)"},
      {"Portrait(90  degree)", "Portrait(270 degree)", 768, 1024, 1, "PortraitDegree", 1, 1, true,
       "Portrait(90  degree)"},
      {"Portrait(270 degree)", "Landscape", 768, 1024, 1, "PortraitDegree", 1, 3, false, "Landscape"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.name << " after " << r.storedOrientation << " record " << r.recordW << "x"
                                    << r.recordH << " count " << r.count);
    ztplat::regDeleteKey(kHistory);
    for (ZtMode& m : dp->tiledModes) m = ZtMode{};
    dp->tiledModes[3].width = r.recordW, dp->tiledModes[3].height = r.recordH;
    dp->tiledModes[0].width = 640, dp->tiledModes[0].height = 480;
    dp->tiledModeCount = r.count ? 4 : 3;
    std::memset(dp->orientationName, 0, sizeof(dp->orientationName));
    std::strcpy(dp->orientationName, r.storedOrientation);
    std::memset(dp->channelMode[0], 0, sizeof(dp->channelMode[0]));
    std::strcpy(reinterpret_cast<char*>(dp->channelMode[0]), "Before");
    dp->orientation[0] = dp->orientation[1] = 0xEE;
    EXPECT_EQ(send(named({13, kUtilDp5}, r.name)), 0u);
    EXPECT_EQ(dp->orientation[r.orientationIndex], r.orientation);
    EXPECT_EQ(dp->orientation[1 - r.orientationIndex], 0xEEu);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value("\\DP", r.degreeValue).data())), r.name);
    EXPECT_STREQ(reinterpret_cast<const char*>(dp->channelMode[0]), r.modeNamed ? r.name : "Before");
    if (r.modeNamed)
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(value("\\DP", "MonitorModeName").data())), r.name);
    else
      EXPECT_TRUE(value("\\DP", "MonitorModeName").empty());
    EXPECT_STREQ(dp->orientationName, r.orientationAfter);
  }
}

TEST_F(GrayscaleIoctl, MalformedRequestsAreRefusedWithNothingWritten) {
  EXPECT_EQ(send({1, kUtilCrt, 4}), 0u);
  struct Row {
    const char* what;
    std::vector<uint32_t> in;
    int inLength;
    uint32_t outLength;
  } rows[] = {
      {"no input", {0}, 0, 4},
      {"get mode without a device", {0}, 4, 4},
      {"get mode, output of 3", {0, kUtilCrt}, -1, 3},
      {"set mode without the mode", {1, kUtilCrt}, -1, 0},
      {"get LUT without the depth", {2, kUtilCrt}, -1, 1024},
      {"get LUT, unknown depth", {2, kUtilCrt, 3}, -1, 16384},
      {"set LUT, header cut", {3, kUtilCrt, 1}, -1, 0},
      {"set LUT, unknown depth", {3, kUtilCrt, 1, 32, 0, 0, 0, 0}, -1, 0},
      {"set LUT, table cut", {3, kUtilCrt, 1, 1, 7, 7, 7, 7}, -1, 0},
      {"two devices", {1, kUtilCrt | kUtilDvi, 1}, -1, 0},
      {"no device", {1, 0, 1}, -1, 0},
      {"LUT state without the state", {5, kUtilCrt}, -1, 0},
      {"capabilities, output of 7", {18}, -1, 7},
      {"type count, output of 3", {6}, -1, 3},
      {"type names without N", {7}, -1, 4096},
      {"type names, N past the table", {7, 0x01000000}, -1, 16384},
      {"mode count, name cut", {8, 0, 0}, -1, 4},
      {"mode names, huge N", {9, 0x01000001, 0}, 8 + 256, 16384},
      {"mode name, output of 255", {14, kUtilCrt}, -1, 255},
      {"history state without output", {16, kUtilCrt}, -1, 0},
      {"monitor type, output of 255", {10, kUtilCrt}, -1, 255},
      {"monitor type without a device", {10}, 4, 256},
      {"slot, output of 3", {15, kUtilCrt}, -1, 3},
      {"slot without a device", {15}, 4, 4},
      {"view mode, output of 19", {19, 0}, -1, 19},
      {"view mode without the slot", {19}, 4, 20},
      {"view mode, slot 3", {19, 3}, -1, 20},
      {"delete without a device", {12}, 4, 0},
      {"monitor type, name cut", named({11, kUtilCrt}, "MedMon_A"), 8 + 255, 0},
      {"monitor type, two devices", named({11, kUtilCrt | kUtilDvi}, "MedMon_A"), -1, 0},
      {"mode name, name cut", named({13, kUtilCrt}, "Landscape"), 8 + 255, 0},
      {"mode name without a device", named({13, 0}, "Landscape"), -1, 0},
      {"unknown sub-function", {20, kUtilCrt, 1}, -1, 4},
      {"huge sub-function", {0xFFFFFFFFu, kUtilCrt, 1}, -1, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint32_t> out(4096, 0xAAAAAAAAu);
    EXPECT_EQ(send(r.in, out.data(), r.outLength, r.inLength), 87u);
    EXPECT_EQ(out, std::vector<uint32_t>(4096, 0xAAAAAAAAu));
  }
  EXPECT_EQ(getWord(0, kUtilCrt), 4u);
  EXPECT_EQ(getWord(4, kUtilCrt), 0u);
  EXPECT_EQ(ztplat::regGetValue(kHistory + "\\CRT", "_8bppLUT", nullptr), false);
  EXPECT_EQ(adapter()->control.grayscale.slotFlags[0], 0u);
  EXPECT_TRUE(value("\\CRT", "MonitorConfigurationName").empty());
  EXPECT_TRUE(value("\\CRT", "MonitorModeName").empty());
  EXPECT_FALSE(stubCalled("ZtgmGrayscaleMonitorRequest"));
}

}  // namespace

namespace {

// A packed-pixel adapter (its monitor configuration files present): at
// start the slot table holds the CRT (slot 0, enabled), the DVI output
// (slot 1, enabled) and the CRT again (slot 2, not enabled).
class GrayscaleSlots : public GrayscaleIoctl {
 protected:
  static constexpr const char* kFiles[] = {"\\SystemRoot\\System32\\kasmo_xyz.ini",
                                           "\\SystemRoot\\System32\\ZtPelmarMoniorEdid.ini"};
  void Configure() override {
    for (const char* file : kFiles) {
      const std::string host = ztplat::sandboxMapPath(file);
      std::filesystem::create_directories(std::filesystem::path(host).parent_path());
      std::ofstream(host, std::ios::binary)
          << "[Monitors]\r\nA=P1\r\n[P1]\r\nMonitor=M1\r\n[M1]\r\nName=M\r\nMode0_InputSignal=COLOR24\r\n";
    }
    ztplat::regSetDword(key(), "ZTGDW_PACKED_PIXEL_SUPPORT", 1);
    ztplat::regSetDword(key(), "ZTGDW_ForcePackedPixelSupport", 1);
    if (forcedRebootsOff()) ztplat::regSetDword(key(), "ZTGDW_DISABLE_FORCE_REBOOT", 1);
  }
  virtual bool forcedRebootsOff() const { return false; }
  void TearDown() override {
    GrayscaleIoctl::TearDown();
    for (const char* file : kFiles) std::filesystem::remove(ztplat::sandboxMapPath(file));
  }
  std::vector<uint32_t> viewMode(uint32_t slot) {
    std::vector<uint32_t> out(6, 0xAAAAAAAAu);
    EXPECT_EQ(send({19, slot}, out.data(), 20), 0u) << slot;
    return out;
  }
};

// The slot of an output's channel: the enabled slot that holds it, else
// the first slot not enabled (the DVI output's second channel is in none).
TEST_F(GrayscaleSlots, SlotOfAnOutputIsTheEnabledSlotThatHoldsIt) {
  const std::pair<uint32_t, uint32_t> rows[] = {{kUtilCrt, 0}, {kUtilDvi, 1}, {kUtilDviZ, 2}};
  for (const auto& [device, slot] : rows) EXPECT_EQ(getWord(15, device), slot) << device;
  EXPECT_FALSE(stubCalled("ZtgmGrayscaleMonitorRequest"));
}

// The mode a slot shows: the CRT its view's mode, the DVI output (no
// monitor type chosen) its preferred mode, a slot not enabled all 0.
TEST_F(GrayscaleSlots, CurrentViewModeOfEachSlot) {
  uint32_t mode[24] = {32, 0, 1024, 768, 0, 6000};
  mode[10] = 0x1, mode[11] = 1024u << 16 | 768, mode[12] = 6000;
  ASSERT_EQ(ioctl(0x23040C, mode, sizeof(mode), nullptr, 0).status, 0u);
  g_gpuPrinted.clear();
  EXPECT_EQ(viewMode(0), (std::vector<uint32_t>{1, 1024, 768, 6000, 32, 0xAAAAAAAAu}));
  EXPECT_TRUE(printed("      Escape function(Zt_GRAYSCALE_Sub_GetCurrentViewMode) Source 0000 enabled\n"));
  EXPECT_EQ(viewMode(1), (std::vector<uint32_t>{1, 1920, 1080, 6000, 32, 0xAAAAAAAAu}));
  EXPECT_EQ(viewMode(2), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0xAAAAAAAAu}));
  EXPECT_TRUE(printed("      Escape function(Zt_GRAYSCALE_Sub_GetCurrentViewMode) Source 0002 disabled\n"));
  EXPECT_FALSE(stubCalled("ZtgmGrayscaleMonitorRequest"));

  // A monitor type and mode name chosen for the DVI output: the mode's
  // active size and the refresh its timing gives (108 MHz over 1688 x 1066).
  MonitorConfigMode modes[1] = {};
  std::strcpy(modes[0].name, "Gray10");
  modes[0].dispTmgType = 2;
  modes[0].deviceTmg[0] = 108000, modes[0].deviceTmg[1] = 1280, modes[0].deviceTmg[2] = 408;
  modes[0].deviceTmg[7] = 1024, modes[0].deviceTmg[8] = 42;
  MonitorConfigEntry entries[1] = {};
  std::strcpy(entries[0].name, "MedMon_A");
  entries[0].modeCount = 1, entries[0].modes = modes;
  MonitorConfigEntry* const saved = adapter()->monitorConfigTable;
  const uint32_t savedCount = adapter()->monitorConfigCount;
  adapter()->monitorConfigTable = entries;
  adapter()->monitorConfigCount = 1;
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(adapter(), 0x20);
  std::memset(dvi->monitorConfigName, 0, sizeof(dvi->monitorConfigName));
  std::strcpy(dvi->monitorConfigName, "MedMon_A");
  std::memcpy(dvi->channelMode[0], "Gray10", 7);
  EXPECT_EQ(viewMode(1), (std::vector<uint32_t>{1, 1280, 1024, 6000, 32, 0xAAAAAAAAu}));
  std::memcpy(dvi->channelMode[0], "Gray12", 7);
  EXPECT_EQ(viewMode(1), (std::vector<uint32_t>{1, 1920, 1080, 6000, 32, 0xAAAAAAAAu}));
  adapter()->monitorConfigTable = saved;
  adapter()->monitorConfigCount = savedCount;
}

// A four-part tiled panel's slot: the view's size as its orientation has
// it when one of the panel's tiled records holds the size in either order,
// else the view's size.
TEST_F(GrayscaleSlots, CurrentViewModeOfATiledPanel) {
  uint32_t mode[24] = {32, 0, 1024, 768, 0, 6000};
  mode[10] = 0x1, mode[11] = 1024u << 16 | 768, mode[12] = 6000;
  ASSERT_EQ(ioctl(0x23040C, mode, sizeof(mode), nullptr, 0).status, 0u);
  // The panel on DP5 in slot 0, where the view shows 1024 x 768.
  adapter()->deviceHistoryCopy[0].device = kDevDp5;
  DeviceContext* dp = ZtgmGetDeviceContextFromDeviceType(adapter(), kDevDp5);
  dp->fourPartTiled = 1;
  struct Row {
    const char* orientation;
    uint32_t recordW, recordH;
    uint32_t w, h;
  } rows[] = {
      {"Landscape", 768, 1024, 768, 1024},
      {"Landscape", 1024, 768, 1024, 768},
      {"Portrait(90  degree)", 768, 1024, 1024, 768},
      {"Portrait(270 degree)", 1024, 768, 768, 1024},
      {"Upside", 768, 1024, 1024, 768},
      {"Landscape", 800, 600, 1024, 768},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.orientation << " " << r.recordW << "x" << r.recordH);
    for (ZtMode& m : dp->tiledModes) m = ZtMode{};
    dp->tiledModes[2].width = r.recordW, dp->tiledModes[2].height = r.recordH;
    std::memset(dp->orientationName, 0, sizeof(dp->orientationName));
    std::strcpy(dp->orientationName, r.orientation);
    EXPECT_EQ(viewMode(0), (std::vector<uint32_t>{1, r.w, r.h, 6000, 32, 0xAAAAAAAAu}));
  }
  // Without the tiled flag the records turn nothing: the panel's slot
  // shows its preferred mode.
  dp->fourPartTiled = 0;
  for (ZtMode& m : dp->tiledModes) m = ZtMode{};
  dp->tiledModes[0].width = 768, dp->tiledModes[0].height = 1024;
  std::strcpy(dp->orientationName, "Landscape");
  EXPECT_EQ(viewMode(0), (std::vector<uint32_t>{1, 1024, 768, 6000, 32, 0xAAAAAAAAu}));
}

// Every output of a packed-pixel adapter keeps its own mode and table,
// however many the adapter set up at start: the CRT, the DVI outputs and
// the DP panels each take a 10-bit table of their own and read it back.
TEST_F(GrayscaleSlots, EveryOutputKeepsItsOwnModeAndTable) {
  const uint32_t outputs[] = {kUtilCrt, kUtilDvi, 0x1000, 0x2000, 0x100000, 0x200000};
  for (uint32_t i = 0; i < std::size(outputs); ++i) {
    SCOPED_TRACE(testing::Message() << std::hex << outputs[i]);
    EXPECT_EQ(send({1, outputs[i], 1}), 0u);
    std::vector<uint32_t> table(1024, 0x300u + i);
    EXPECT_EQ(send(setLut(outputs[i], 0, 2, table)), 0u);
  }
  for (uint32_t i = 0; i < std::size(outputs); ++i) {
    SCOPED_TRACE(testing::Message() << std::hex << outputs[i]);
    EXPECT_EQ(getWord(0, outputs[i]), 1u);
    std::vector<uint32_t> back(1024, 0xAAAAAAAAu);
    EXPECT_EQ(send({2, outputs[i], 2}, back.data(), 4096), 0u);
    EXPECT_EQ(back, std::vector<uint32_t>(1024, 0x300u + i));
  }
}

// With forced reboots off the records are rebuilt from the devices now
// present: the CRT and the DVI output keep their slots.
class GrayscaleSlotsAtOnce : public GrayscaleSlots {
 protected:
  bool forcedRebootsOff() const override { return true; }
};

TEST_F(GrayscaleSlotsAtOnce, RecordsAreRebuiltFromThePresentDevices) {
  ASSERT_EQ(adapter()->featureByte & 0x40, 0x40);
  // A deleted setting takes effect at once: the output is detected and set
  // up again, no restart asked for.
  ztplat::biosClearCallLog();
  EXPECT_EQ(send({12, kUtilDvi}), 0u);
  size_t detections = 0;
  for (const ztplat::BiosCall& c : ztplat::biosCallLog())
    if (c.name == "CBiosInt10" && c.arg0 == 0x4F14 && c.arg1 == 0x0004) ++detections;
  EXPECT_GE(detections, 1u);
  EXPECT_EQ(adapter()->control.grayscale.rebootRequired, 0u);
  EXPECT_EQ(getWord(15, kUtilCrt), 0u);
  EXPECT_EQ(getWord(15, kUtilDvi), 1u);
  EXPECT_EQ(viewMode(1), (std::vector<uint32_t>{1, 1920, 1080, 6000, 32, 0xAAAAAAAAu}));
}

}  // namespace
