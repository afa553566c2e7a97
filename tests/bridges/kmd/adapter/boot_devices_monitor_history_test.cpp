// The packed-pixel monitor selection history in the registry, LUTs, the
// connected monitor's id, the first channel of a split picture, the mode
// dump and the split channels' target bits.
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/monitor_config.h"
#include "adapter/packed_pixel_history.h"
#include "bios_binding_fixture.h"
#include "registry_store.h"

namespace k3_test {
namespace {

// Checks what the driver keeps per output under one registry key: monitor names, types, modes,
// orientations, LUT states and the LUTs themselves. Tests go through the driver's write, read and
// delete calls and also look at the stored bytes directly, so the layout is checked as well as the
// round trip. The output's bit picks the subkey and the channel picks the value names, with a "Z"
// suffix for channel 1. The device contexts supply some of the written values and receive the
// orientations on reading. The last tests use no registry values: they cover the monitor id,
// channel order, mode dump and target bits.
constexpr NTSTATUS kFail = static_cast<NTSTATUS>(0xC0000001);
// The output with bit 0x20 has the subkey DVI1, and the one with the lower bit 0x10 has DVI2. Bit
// order and subkey order therefore differ.
constexpr uint32_t CRT = 0x1, LCD = 0x2, DVI2 = 0x10, DVI = 0x20, DVI3 = 0x400, DVI4 = 0x800, DP5 = 0x8000,
                   DP6 = 0x10000;
// Tests append an output's subkey such as "\\DVI1" to this path. Cutting it at the last backslash
// gives the adapter's class key.
const std::string kKey =
    "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}"
    "\\0000\\PackedPixelMonitorSelectHistory";

// Names are stored as a whole 256-byte field, so the buffer passed in must have that size and hold
// zeros after the text. The text itself must fit in 256 bytes.
std::string Text256(const char* text) {
  std::string s(256, '\0');
  std::memcpy(s.data(), text, std::strlen(text));
  return s;
}

class History : public BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    // Set before Build. The board has fewer outputs than the mask given to the adapter below.
    ztplat::biosBoard().supportedDevices = CRT | DVI | DVI2 | DP5;
    Build(ztplat::adapterDefaultBoard());
    // The display class key of the adapter, which the system keeps.
    ztplat::regCreateKey(kKey.substr(0, kKey.rfind('\\')));
    // Each test starts with no history key, which the first read in the read-back test and the key
    // checks after refused writes depend on.
    ztplat::regDeleteKey(kKey);
    // Adds DVI3, DVI4 and DP6, which the board does not list, so that each subkey name can be
    // tested. It must be set before the contexts are initialised from it. LCD is left out.
    adapter->supportedDeviceMask = CRT | DVI | DVI2 | DVI3 | DVI4 | DP5 | DP6;
    ZtgmInitSupportedDeviceContexts(adapter);
  }
  void TearDown() override {
    // The registry store is not part of the adapter, so the key would otherwise stay for the next
    // test.
    ztplat::regDeleteKey(kKey);
    BareAdapter::TearDown();
  }
  DeviceContext* Ctx(uint32_t bit) { return ZtgmGetDeviceContextFromDeviceType(adapter, bit); }
  bool Has(const std::string& text) const { return Printed().find(text) != std::string::npos; }
  // A missing value comes back as an empty vector, so a value stored with no bytes looks the same
  // as none.
  std::vector<uint8_t> Value(const std::string& subkey, const char* name) {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(kKey + subkey, name, &v)) return {};
    return std::vector<uint8_t>(v.data.begin(), v.data.end());
  }
};

// Little-endian bytes as stored in the registry: 0x10 becomes 10 00 00 00.
std::vector<uint8_t> Word(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
std::vector<uint8_t> Field(const char* text) {
  const std::string s = Text256(text);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Writes land in the output's subkey under the channel's names, with the
// type rules of DVI and DVI2 and the prints of each value.
TEST_F(History, WritesValuesPerOutputAndChannel) {
  struct Case {
    uint32_t bit;
    const char* subkey;
  };
  // DP5 and DP6 share the subkey "\\DP", so a write for one replaces what the other stored.
  const Case subkeys[] = {{CRT, "\\CRT"},   {DVI, "\\DVI1"}, {DVI2, "\\DVI2"}, {DVI3, "\\DVI3"},
                          {DVI4, "\\DVI4"}, {DP5, "\\DP"},   {DP6, "\\DP"}};
  Ctx(CRT)->monitorType = 0x1;
  // Both types sit in the DVI context, although the second one is written for DVI2.
  Ctx(DVI)->splitMonitorType = 0x10;
  Ctx(DVI)->secondChannelMonitorType = 0x20;
  Ctx(DVI)->lutEnabled[1] = 1;
  for (const Case& c : subkeys) {
    SCOPED_TRACE(c.subkey);
    // The last argument is a mask of parts: 1 is name and type, 2 the mode name, 4 the LUT state,
    // 8 the portrait text and 0x10 the landscape text.
    ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter, c.bit, 0, Text256("Mon").data(), "x", 7, 1), 0);
    EXPECT_EQ(Value(c.subkey, "MonitorConfigurationName"), Field("Mon"));
  }
  // Types: the caller's for CRT, the DVI's split type for DVI, its second channel's for DVI2.
  EXPECT_EQ(Value("\\CRT", "MonitorType"), Word(7));
  EXPECT_EQ(Value("\\DVI1", "MonitorType"), Word(0x10));
  EXPECT_EQ(Value("\\DVI2", "MonitorType"), Word(0x20));
  // With a type of 0 from the caller, the CRT falls back to its context's monitorType, set to 1
  // above.
  ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter, CRT, 0, Text256("Mon").data(), "x", 0, 1), 0);
  EXPECT_EQ(Value("\\CRT", "MonitorType"), Word(1));

  ClearPrinted();
  // The mask 0x1F writes all parts, and channel 1 puts "Z" after each name. The type 0 passed here
  // has no effect, since DVI2 takes 0x20 from the DVI context.
  ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter, DVI2, 1, Text256("Right").data(),
                                                     "Portrait(90  degree)", 0, 0x1F), 0);
  for (const char* name : {"MonitorConfigurationNameZ", "MonitorTypeZ", "MonitorModeNameZ", "LandscapeDegreeZ",
                           "PortraitDegreeZ", "LUTStateZ"})
    EXPECT_FALSE(Value("\\DVI2", name).empty()) << name;
  EXPECT_EQ(Value("\\DVI2", "PortraitDegreeZ"), Field("Portrait(90  degree)"));
  EXPECT_EQ(Value("\\DVI2", "LUTStateZ"), Word(1));  // the DVI context's Z LUT word
  for (const char* line : {"    Write Z channel monitor setting name: Right\n", "    Write Z channel monitor type: 0x20\n",
                           "    Write Z channel monitor mode name: Portrait(90  degree)\n",
                           "    Write LandscapeDegreeZ: Portrait(90  degree)\n",
                           "    Write PortraitDegreeZ: Portrait(90  degree)\n",
                           "    Write Z channel device LUT state: 1\n"})
    EXPECT_TRUE(Has(line)) << line;
  ClearPrinted();
  // The same write on channel 0 of the CRT uses the names without "Z". Its LUT state prints as 0
  // because the CRT context's word was not set.
  ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter, CRT, 0, Text256("A").data(), "Landscape", 3, 0x1F), 0);
  for (const char* line : {"    Write monitor setting name: A\n", "    Write  monitor type: 3\n",
                           "    Write monitor mode name: Landscape\n", "    Write LandscapeDegree: Landscape\n",
                           "    Write PortraitDegree: Landscape\n", "    Write LUT state: 0\n"})
    EXPECT_TRUE(Has(line)) << line;
  // Outputs without history.
  EXPECT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter, LCD, 0, Text256("A").data(), "x", 1, 1), kFail);
  // The refusal must come before any key is created.
  EXPECT_FALSE(ztplat::regKeyExists(kKey + "\\LCD"));
}

TEST_F(History, ReadsBackWhatWasWritten) {
  // Nothing has been written yet, so the read fails. The null destinations are allowed.
  EXPECT_EQ(ZtgmReadPackedPixelMonitorSelectHistory(adapter, CRT, 0, 7, nullptr, nullptr, nullptr, nullptr), kFail);
  Ctx(CRT)->lutEnabled[0] = 1;
  ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter, CRT, 0, Text256("Mon").data(), "Mode A", 9, 0x7), 0);
  char name[256], mode[256];
  // The filler shows whether a buffer was written at all and whether the text came back with its
  // NUL.
  std::memset(name, 'q', sizeof(name));
  std::memset(mode, 'q', sizeof(mode));
  uint32_t type = 0, lut = 0;
  EXPECT_EQ(ZtgmReadPackedPixelMonitorSelectHistory(adapter, CRT, 0, 7, name, &type, mode, &lut), 0);
  EXPECT_STREQ(name, "Mon");
  EXPECT_EQ(type, 9u);
  EXPECT_STREQ(mode, "Mode A");
  EXPECT_EQ(lut, 1u);
  // The Z channel holds nothing: the last part asked decides.
  std::memset(name, 'q', sizeof(name));
  // A missing name and type give the registry's own not-found status, while a missing mode name or
  // LUT state gives the general failure.
  EXPECT_EQ(ZtgmReadPackedPixelMonitorSelectHistory(adapter, CRT, 1, 1, name, &type, nullptr, nullptr),
            static_cast<NTSTATUS>(0xC0000034));
  EXPECT_EQ(name[0], 'q');  // a missing name leaves the buffer
  EXPECT_EQ(ZtgmReadPackedPixelMonitorSelectHistory(adapter, CRT, 1, 2, nullptr, nullptr, mode, nullptr), kFail);
  EXPECT_EQ(ZtgmReadPackedPixelMonitorSelectHistory(adapter, CRT, 1, 4, nullptr, nullptr, nullptr, &lut), kFail);
  // A mask of 0 asks for nothing, so nothing can be missing and the read succeeds.
  EXPECT_EQ(ZtgmReadPackedPixelMonitorSelectHistory(adapter, CRT, 1, 0, nullptr, nullptr, nullptr, nullptr), 0);

  // Orientation words from the texts.
  struct Orientation {
    // The text is matched exactly, blanks included: two blanks after 90 give 1, a single blank
    // gives 3.
    const char* text;
    ULONG part;
    uint32_t word, value;
  };
  const Orientation rows[] = {
      {"Landscape", 0x10, 0, 0}, {"Landscape(180 degree)", 0x10, 0, 2},
      {"Portrait(90  degree)", 0x08, 1, 1}, {"Portrait(90 degree)", 0x08, 1, 3},
  };
  for (const Orientation& r : rows) {
    SCOPED_TRACE(r.text);
    // Each channel owns two orientation words, landscape then portrait, so channel 1 starts at
    // index 2. The value 77 shows whether the read replaced the word.
    Ctx(DVI)->orientation[2 + r.word] = 77;
    ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter, DVI, 1, Text256("M").data(), r.text, 0, r.part | 2), 0);
    // Asking for the mode name (part 2) is also what refreshes the orientation words in the
    // context.
    EXPECT_EQ(ZtgmReadPackedPixelMonitorSelectHistory(adapter, DVI, 1, 2, nullptr, nullptr, mode, nullptr), 0);
    EXPECT_EQ(Ctx(DVI)->orientation[2 + r.word], r.value);
    EXPECT_STREQ(mode, r.text);  // the mode name written with the same text
  }
  // Texts stored by others without their NUL or 256-byte field still read.
  const char portrait[] = "Portrait(90  degree)";
  // The 20 bytes are the text without a NUL, as are the 9 of "Landscape" below. The reader has to
  // stop at the stored length instead of looking for a terminator.
  ztplat::regSetValue(kKey + "\\DVI1", "PortraitDegree", REG_BINARY, portrait, 20);
  ztplat::regSetValue(kKey + "\\DVI1", "LandscapeDegree", REG_BINARY, "Landscape", 9);
  Ctx(DVI)->orientation[0] = Ctx(DVI)->orientation[1] = 77;
  ZtgmReadPackedPixelMonitorSelectHistory(adapter, DVI, 0, 2, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Ctx(DVI)->orientation[0], 0u);
  EXPECT_EQ(Ctx(DVI)->orientation[1], 1u);
  // DP5 carrying a DisplayPort monitor reads no name and type.
  ASSERT_EQ(ZtgmWritePackedPixelMonitorSelectHistory(adapter, DP5, 0, Text256("DpMon").data(), "x", 5, 1), 0);
  // With this type in the context the read succeeds but clears the name and type, although "DpMon"
  // is stored.
  Ctx(DP5)->monitorType = 0x40;
  type = 9;
  EXPECT_EQ(ZtgmReadPackedPixelMonitorSelectHistory(adapter, DP5, 0, 1, name, &type, nullptr, nullptr), 0);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(type, 0u);

  // Deletion by parts.
  ASSERT_EQ(ZtgmDeletePackedPixelMonitorSelectHistory(adapter, 0, CRT, 1), 0);
  EXPECT_TRUE(Value("\\CRT", "MonitorConfigurationName").empty());
  EXPECT_TRUE(Value("\\CRT", "MonitorType").empty());
  EXPECT_FALSE(Value("\\CRT", "MonitorModeName").empty());
  ASSERT_EQ(ZtgmDeletePackedPixelMonitorSelectHistory(adapter, 0, CRT, 2), 0);
  EXPECT_TRUE(Value("\\CRT", "MonitorModeName").empty());
  EXPECT_FALSE(Value("\\CRT", "LUTState").empty());
  EXPECT_EQ(ZtgmDeletePackedPixelMonitorSelectHistory(adapter, 0, DVI3, 1), kFail);  // no subkey
  EXPECT_EQ(ZtgmDeletePackedPixelMonitorSelectHistory(adapter, 0, LCD, 1), kFail);
}

TEST_F(History, LutsByDepthCode) {
  // Depth codes are single bits. Grey LUTs hold one 32-bit word per level, so 10 bpp takes 1024 *
  // 4 = 4096 bytes. Colour LUTs hold four words per entry, so 24 bpp takes 256 * 16 = 4096 bytes.
  struct Case {
    uint32_t code;
    const char* name;
    uint32_t bytes;
    bool colour;
  };
  const Case cases[] = {{1, "_8bppLUT", 1024, false},   {2, "_10bppLUT", 4096, false}, {4, "_12bppLUT", 16384, false},
                        {8, "_24bppLUT", 4096, true},   {16, "_30bppLUT", 16384, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> lut(c.bytes / 4, 0xDEADBEEF);
    ZtgmFillIdentityLut(adapter, c.code, lut.data());
    if (c.colour) {
      // Entry 200 of a colour LUT starts at word 800. Its colour words hold the index and its
      // fourth word is 0.
      EXPECT_EQ(lut[4 * 200], 200u);
      EXPECT_EQ(lut[4 * 200 + 2], 200u);
      EXPECT_EQ(lut[4 * 200 + 3], 0u);
      // The 30 bpp LUT has room for 1024 entries, but the identity fill stops after 256 and leaves
      // the rest as it was.
      if (c.bytes > 4096) EXPECT_EQ(lut[4 * 256], 0xDEADBEEFu);  // only 256 colour entries
    } else {
      // In a grey identity LUT the last word equals its own index: 255, 1023 or 4095.
      EXPECT_EQ(lut.back(), c.bytes / 4 - 1);
    }
    ASSERT_EQ(ZtgmWritePackedPixelLut(adapter, DVI, 1, c.code, lut.data()), 0);
    EXPECT_EQ(Value("\\DVI1", (std::string(c.name) + "Z").c_str()).size(), c.bytes);
    // Four extra words behind the LUT would show a read that ran past its end.
    std::vector<uint32_t> back(c.bytes / 4 + 4, 0x55);
    ASSERT_EQ(ZtgmReadPackedPixelLut(adapter, DVI, 1, c.code, back.data()), 0);
    EXPECT_TRUE(std::equal(lut.begin(), lut.end(), back.begin()));
    EXPECT_EQ(back[c.bytes / 4], 0x55u);  // nothing past the LUT
    // The LUT was written for channel 1 only, so channel 0 has no value under its name.
    EXPECT_EQ(ZtgmReadPackedPixelLut(adapter, DVI, 0, c.code, back.data()), kFail);
  }
  // Depth code 3 writes and reads nothing.
  std::vector<uint32_t> lut(4096, 7);
  EXPECT_EQ(ZtgmWritePackedPixelLut(adapter, CRT, 0, 3, lut.data()), kFail);
  EXPECT_FALSE(ztplat::regKeyExists(kKey + "\\CRT"));
  EXPECT_EQ(ZtgmReadPackedPixelLut(adapter, DVI, 1, 3, lut.data()), kFail);
  // Outputs without a history subkey neither keep nor give LUTs.
  EXPECT_EQ(ZtgmWritePackedPixelLut(adapter, LCD, 0, 1, lut.data()), kFail);
  EXPECT_EQ(ZtgmReadPackedPixelLut(adapter, LCD, 0, 1, lut.data()), kFail);
  EXPECT_EQ(ZtgmReadPackedPixelMonitorSelectHistory(adapter, LCD, 0, 1, nullptr, nullptr, nullptr, nullptr), kFail);
  // A refused output has no subkey, and its values must not land directly in the history key
  // either.
  EXPECT_EQ(ztplat::regValueNames(kKey).size(), 0u);
  ZtgmFillIdentityLut(adapter, 3, lut.data());
  // An unknown depth code leaves the buffer unchanged.
  EXPECT_EQ(lut[5], 7u);
}

TEST_F(History, ConnectedMonitorId) {
  // The id comes from the bound library, so the query needs the binding first.
  ASSERT_TRUE(Bind());
  ztplat::BiosOutput* dvi = ztplat::biosOutput(DVI);
  ASSERT_NE(dvi, nullptr);
  ClearPrinted();
  ASSERT_EQ(ZtgmQueryConnectedMonitorId(adapter, DVI), 0);
  EXPECT_NE(Ctx(DVI)->monitorId[0], 0);
  // The id is at most seven characters followed by a NUL.
  EXPECT_EQ(Ctx(DVI)->monitorId[7], 0);
  EXPECT_TRUE(Has("****Device 0x00000020's MonitorID is ")) << Printed();
  // A monitor without an id.
  dvi->edid.clear();
  ClearPrinted();
  // A connected monitor without an EDID is not an error: the query succeeds with an empty id.
  ASSERT_EQ(ZtgmQueryConnectedMonitorId(adapter, DVI), 0);
  EXPECT_TRUE(Has("****Device 0x00000020's MonitorID is NULL!\n"));
  // No monitor, or no call in the library.
  dvi->connected = false;
  EXPECT_EQ(ZtgmQueryConnectedMonitorId(adapter, DVI), kFail);
  ztplat::biosRemoveFunction("CBiosQueryConnectedMonitorAttribute");
  // Connected again, so the failure below can come only from the removed library function.
  dvi->connected = true;
  EXPECT_EQ(ZtgmQueryConnectedMonitorId(adapter, DVI), kFail);
}

TEST_F(History, RedChannelFirstAndLayoutCodes) {
  struct Case {
    int32_t composition;
    uint32_t pos[4];
    uint32_t red, layout;
  };
  // Packs a position as the mode stores it, x in the high half and y in the low half: P(1, 0) is
  // 0x10000.
  auto P = [](uint32_t x, uint32_t y) { return x << 16 | y; };
  // For four-part layouts the low half of each result describes channels 0 and 1, the high half
  // channels 2 and 3. In the last row channels 0 and 1 lie at y 2 and 3, giving code 22 and no red
  // flag. Channels 2 and 3 lie at y 1 and 0, giving code 21 and, being in reverse order, the flag
  // 65536. A pair that fits no code gives 0 in its half.
  const Case cases[] = {
      {2, {P(1, 0), P(0, 0)}, 1, 0},
      {3, {P(0, 0), P(0, 1)}, 0, 0},
      {4, {P(0, 1), P(0, 0)}, 1, 0},
      {5, {P(1, 0), P(0, 0)}, 0, 0},  // opposed sideways: never
      {1, {P(1, 0), P(0, 0)}, 0, 0},
      {6, {P(0, 0), P(0, 1), P(1, 0), P(1, 1)}, 0, 9 + 65536 * 10},
      {6, {P(1, 0), P(0, 0), P(0, 1), P(1, 1)}, 1, 11 + 65536 * 12},
      {7, {P(1, 0), P(0, 0), P(3, 0), P(2, 0)}, 1 + 65536, 17 + 65536 * 18},
      {7, {P(0, 0), P(0, 1), P(2, 0), P(3, 0)}, 0, 0 + 65536 * 18},
      {8, {P(0, 1), P(0, 0), P(0, 3), P(0, 2)}, 1 + 65536, 21 + 65536 * 22},
      {8, {P(0, 0), P(1, 0), P(0, 4), P(0, 5)}, 0, 0},
      {8, {P(0, 2), P(0, 3), P(0, 1), P(0, 0)}, 65536, 22 + 65536 * 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.composition);
    MonitorConfigMode mode{};
    mode.displayPartComposition = c.composition;
    // Copies all four positions. Rows that list two leave the others at 0.
    std::memcpy(mode.inputChPartPos, c.pos, sizeof(c.pos));
    // The presets show that both results are written, even when the answer is 0.
    uint32_t red = 99, layout = 99;
    ZtgmGetRedChannelFirstInfo(adapter, DVI, &mode, &red, &layout);
    EXPECT_EQ(red, c.red);
    EXPECT_EQ(layout, c.layout);
  }
}

TEST_F(History, DumpOfAModeAnswer) {
  PackedPixelModeAnswer a{};
  a.inputSignalType = 2;
  a.scanlineDirection = 3;
  a.displayPartComposition = 6;
  // Printed under the same label as the composition, as the second of the two lines. In the second
  // answer it is 0 and the line is left out.
  a.layoutCodes = 9;
  a.redChannelFirstInformation = 0x10001;
  a.found = 1;
  ClearPrinted();
  ZtgmDumpMonitorConfigMode(&a);
  EXPECT_EQ(Printed(),
            "        ScanlineDirection:  UP_RIGHT\n"
            "        InputSignalType:  GRAY_SCALE_12BIT\n"
            "        DisplayPartComposition:  4PART_TILE\n"
            "        DisplayPartComposition:   9  \n"
            "      RedChannelFirstInformation: 0x00010001\n"
            "      Found Monitor Information in configuration file!\n");
  // Values without a name are printed as plain numbers. The red channel line appears even for 0,
  // while the line about the configuration file needs found to be set.
  a = PackedPixelModeAnswer{};
  a.inputSignalType = 7;
  a.scanlineDirection = 4;
  a.displayPartComposition = 9;
  ClearPrinted();
  ZtgmDumpMonitorConfigMode(&a);
  EXPECT_EQ(Printed(),
            "        ScanlineDirection is 4 \n"
            "        InputSignalType is 7 \n"
            "        DisplayPartComposition is 9  \n"
            "      RedChannelFirstInformation: 0x00000000\n");
}

TEST_F(History, SplitChannelTargetBits) {
  struct Case {
    uint32_t split;
    uint32_t bit, channel, target;
  };
  // Targets are handed out in the order 0x20, 0x10, 0x400, 0x800, 0x20000, 0x40000 to DVI, DVI2,
  // DVI3 and DVI4, a split output taking two. With mask 0x10 only DVI2 is split: DVI takes 0x20,
  // DVI2 takes 0x10 and 0x400, DVI3 moves to 0x800 and DVI4 to 0x20000.
  const Case cases[] = {
      {0x30, DVI, 1, 0x20},    {0x30, DVI, 2, 0x10},    {0x30, DVI2, 1, 0x400}, {0x30, DVI2, 2, 0x800},
      {0x30, DVI3, 1, 0x20000}, {0x30, DVI4, 1, 0x40000},
      {0x10, DVI, 1, 0x20},    {0x10, DVI2, 1, 0x10},   {0x10, DVI2, 2, 0x400}, {0x10, DVI3, 1, 0x800},
      {0x10, DVI4, 1, 0x20000}, {0x10, CRT, 1, CRT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.split) + "/" + std::to_string(c.bit) + "/" + std::to_string(c.channel));
    adapter->packedPixelDeviceMask = c.split;
    EXPECT_EQ(ZtgmDeviceChannelToTargetBit(adapter, c.bit, c.channel), c.target);
    // The CRT is outside this numbering and keeps its own bit, so the way back is not checked for
    // it.
    if (c.bit == CRT) continue;
    ULONG channel = 9;
    EXPECT_EQ(ZtgmTargetBitToDeviceChannel(adapter, c.target, &channel), c.bit);
    // The way back gives a channel number only for split outputs. An unsplit one reports 0,
    // although channel 1 was asked for on the way in.
    EXPECT_EQ(channel, (c.split & c.bit) ? c.channel : 0u);
  }
  adapter->packedPixelDeviceMask = 0x30;
  ULONG channel = 9;
  // A bit outside the numbering comes back unchanged, with the channel set to 0.
  EXPECT_EQ(ZtgmTargetBitToDeviceChannel(adapter, 0x80000, &channel), 0x80000u);  // no output owns it
  EXPECT_EQ(channel, 0u);
}

}  // namespace
}  // namespace k3_test
