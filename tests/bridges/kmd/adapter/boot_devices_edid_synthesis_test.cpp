// EDIDs the driver builds: the timing and name builders, the EDID of a
// packed-pixel monitor configuration, the generic EDIDs by output, and the
// hand-over of an EDID to the library.
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/device_detection.h"
#include "adapter/edid_synthesis.h"
#include "adapter/mode_records.h"
#include "adapter/monitor_config.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

// The tests build EDIDs in plain byte buffers and compare them with expected bytes, together with
// the timing table that records what went where. The small builders for established, standard and
// detailed timings and for names are tried first, then the two full builds: one from a
// packed-pixel configuration entry, one generic for each kind of output. Boot must run before a
// test uses Ctx or Table, since it binds the library and sets up the device contexts and their
// tables. Library functions that a test removes change how a build works, so their state is part
// of a case. The constants are single-bit device masks.
constexpr uint32_t CRT = 0x1, LCD = 0x2, TV = 0x4, HDTV = 0x8, DVI = 0x20, HDMI1 = 0x1000, HDMI2 = 0x2000;

// The packed form the builders take: width in the high 16 bits, height in the low 16. 1024x768 is
// 0x04000300.
uint32_t Size(uint32_t w, uint32_t h) { return w << 16 | h; }

std::vector<uint8_t> Bytes(const uint8_t* at, size_t n) { return std::vector<uint8_t>(at, at + n); }

class EdidBuild : public BareAdapter {
 protected:
  // The configuration and timing tables hang on the adapter and its contexts, so they are freed
  // before the base TearDown.
  void TearDown() override {
    if (adapter) {
      ZtgmFreeMonitorConfigTable(adapter);
      ZtgmFreeEdidTimingTables(adapter);
    }
    BareAdapter::TearDown();
  }
  // A board with these outputs, bound, its contexts and timing tables set up.
  void Boot(std::vector<ztplat::BiosOutput> outputs, bool modeTiming = false) {
    // The board is described before Bind, and the supported mask is the union of the outputs'
    // bits, so the contexts are set up for exactly these outputs.
    ztplat::BiosBoard& board = ztplat::biosBoard();
    board.outputs = std::move(outputs);
    board.supportedDevices = 0;
    for (const ztplat::BiosOutput& o : board.outputs) board.supportedDevices |= o.device;
    Build(ztplat::adapterDefaultBoard());
    adapter->supportedDeviceMask = board.supportedDevices;
    // A failed assertion here leaves Boot alone, not the calling test, which would go on without
    // contexts.
    ASSERT_TRUE(Bind());
    // Without the library's timing function the driver computes its detailed timings itself, which
    // gives the tests fixed numbers. The function is removed after the binding, and
    // DetailedTimingsAndNames passes true to keep it.
    if (!modeTiming) ztplat::biosRemoveFunction("CBiosGetModeTiming");
    ZtgmInitSupportedDeviceContexts(adapter);
    // The contexts come first because each timing table is reached through its device's context.
    ZtgmAllocEdidTimingTables(adapter);
  }
  DeviceContext* Ctx(uint32_t bit) { return ZtgmGetDeviceContextFromDeviceType(adapter, bit); }
  EdidTimingTable* Table(uint32_t bit) { return static_cast<EdidTimingTable*>(Ctx(bit)->edidTimingTable); }
  bool Has(const std::string& text) const { return Printed().find(text) != std::string::npos; }
};

ztplat::BiosOutput Output(uint32_t device, uint32_t nativeWidth = 0, uint32_t nativeHeight = 0) {
  ztplat::BiosOutput o;
  o.device = device;
  o.nativeWidth = nativeWidth;
  o.nativeHeight = nativeHeight;
  return o;
}

// The last byte of an EDID block is chosen so that its 128 bytes add up to a multiple of 256.
bool SumsToZero(const uint8_t* edid) {
  uint32_t sum = 0;
  for (int i = 0; i < 128; ++i) sum += edid[i];
  return sum % 256 == 0;
}

// Width and height of a detailed-timing block.
uint32_t BlockSize(const uint8_t* edid, int block) {
  const uint8_t* d = edid + 54 + 18 * block;
  // The low eight bits of width and height are in bytes 2 and 5, the upper four in the high
  // nibbles of bytes 4 and 7. For 1024x768, byte 2 is 0x00 and byte 4 is 0x41: 4 << 8 = 1024.
  return static_cast<uint32_t>(d[2] | (d[4] >> 4) << 8) << 16 | static_cast<uint32_t>(d[5] | (d[7] >> 4) << 8);
}

std::string BlockName(const uint8_t* edid, int block) {
  const uint8_t* d = edid + 54 + 18 * block;
  if (d[0] || d[1] || d[2] || d[3] != 0xFC || d[4]) return "<none>";
  return std::string(reinterpret_cast<const char*>(d + 5), strnlen(reinterpret_cast<const char*>(d + 5), 13));
}

TEST_F(EdidBuild, EstablishedAndStandardTimings) {
  struct Established {
    uint32_t w, h, r;
    uint8_t byte, mask;
  };
  const Established bits[] = {
      {720, 400, 70, 0x23, 0x80},  {720, 400, 88, 0x23, 0x40},  {640, 480, 60, 0x23, 0x20},
      {640, 480, 67, 0x23, 0x10},  {640, 480, 72, 0x23, 0x08},  {640, 480, 75, 0x23, 0x04},
      {800, 600, 56, 0x23, 0x02},  {800, 600, 60, 0x23, 0x01},  {800, 600, 72, 0x24, 0x80},
      {800, 600, 75, 0x24, 0x40},  {832, 624, 75, 0x24, 0x20},  {1024, 768, 87, 0x24, 0x10},
      {1024, 768, 60, 0x24, 0x08}, {1024, 768, 70, 0x24, 0x04}, {1024, 768, 75, 0x24, 0x02},
      {1280, 1024, 75, 0x24, 0x01}, {1152, 864, 75, 0x25, 0x80},
  };
  for (const Established& b : bits) {
    SCOPED_TRACE(std::to_string(b.w) + "x" + std::to_string(b.h) + "@" + std::to_string(b.r));
    uint8_t edid[128] = {};
    EXPECT_EQ(ZtgmEdidAddEstablishedTiming(CRT, edid, Size(b.w, b.h), b.r, nullptr), 1u);
    EXPECT_EQ(edid[b.byte], b.mask);
    // Counting the set bits of the whole buffer shows that no other timing was marked and no other
    // byte written.
    uint32_t set = 0;
    for (uint8_t v : edid) set += __builtin_popcount(v);
    EXPECT_EQ(set, 1u);
  }
  uint8_t edid[128] = {};
  // The match is exact: 1280x1024 has a bit at 75 Hz but not at 60, and 61 Hz is not rounded to
  // 60. A refused timing leaves the buffer as it was.
  EXPECT_EQ(ZtgmEdidAddEstablishedTiming(CRT, edid, Size(1280, 1024), 60, nullptr), 0u);
  EXPECT_EQ(ZtgmEdidAddEstablishedTiming(CRT, edid, Size(640, 480), 61, nullptr), 0u);
  EXPECT_EQ(Bytes(edid, 128), std::vector<uint8_t>(128, 0));
  // The table keeps each pair once, in the first free item.
  EdidTimingTable table{};
  ZtgmEdidAddEstablishedTiming(CRT, edid, Size(800, 600), 60, &table);
  ZtgmEdidAddEstablishedTiming(CRT, edid, Size(800, 600), 60, &table);
  ZtgmEdidAddEstablishedTiming(CRT, edid, Size(640, 480), 75, &table);
  EXPECT_EQ(table.established[0].width, 800u);
  EXPECT_EQ(table.established[0].height, 600u);
  // The table holds refresh rates in hundredths of a hertz, while the builders take whole hertz:
  // 60 becomes 6000.
  EXPECT_EQ(table.established[0].refresh, 6000u);
  EXPECT_EQ(table.established[1].width, 640u);
  EXPECT_EQ(table.established[1].refresh, 7500u);
  EXPECT_EQ(table.established[2].inUse, 0u);

  struct Standard {
    uint32_t w, h, r;
    ULONG taken;
    uint8_t b0, b1;
  };
  // Byte 0 is width / 8 - 31 and byte 1 the aspect code in its top two bits with refresh - 60
  // below. 1600x1200 at 85 gives 200 - 31 = 0xA9 and 0x40 + 25 = 0x59. Six bits end at 63, so 123
  // Hz fits and 124 does not. Widths 256 and 2288 would give 0x01 and 0xFF and are refused;
  // 1366x768 and 1000x1000 have no fitting aspect code.
  const Standard standards[] = {
      {1280, 1024, 60, 1, 0x81, 0x80}, {1280, 800, 60, 1, 0x81, 0x00}, {1600, 1200, 85, 1, 0xA9, 0x59},
      {1920, 1080, 75, 1, 0xD1, 0xCF}, {2280, 1425, 123, 1, 0xFE, 0x3F}, {264, 165, 60, 1, 0x02, 0x00},
      {1366, 768, 60, 0, 1, 1},        {256, 160, 60, 0, 1, 1},          {2288, 1430, 60, 0, 1, 1},
      {1280, 1024, 59, 0, 1, 1},       {1280, 1024, 124, 0, 1, 1},       {1000, 1000, 60, 0, 1, 1},
  };
  for (const Standard& s : standards) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + "@" + std::to_string(s.r));
    uint8_t e[128] = {};
    // The byte pair 1, 1 marks a standard slot as free. A refused timing must leave that pair in
    // place, as the rows with taken 0 expect.
    for (int i = 38; i < 54; ++i) e[i] = 1;
    EXPECT_EQ(ZtgmEdidAddStandardTiming(CRT, e, Size(s.w, s.h), s.r, nullptr), s.taken);
    EXPECT_EQ(e[38], s.b0);
    EXPECT_EQ(e[39], s.b1);
  }
  // Slots fill in order and a full list takes no more; the table follows the slot.
  uint8_t e[128] = {};
  for (int i = 38; i < 54; ++i) e[i] = 1;
  e[38] = 0x31;  // slot 0 used
  EdidTimingTable t{};
  // Slot 0 is in use, so seven slots remain and the eighth call fails. Repeats are accepted here,
  // unlike in the table of established timings, and slot n is recorded in table item n, so item 0
  // stays unused.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ZtgmEdidAddStandardTiming(CRT, e, Size(1280, 1024), 60, &t), 1u);
  EXPECT_EQ(ZtgmEdidAddStandardTiming(CRT, e, Size(1280, 1024), 60, &t), 0u);
  EXPECT_EQ(t.standard[0].inUse, 0u);
  EXPECT_EQ(t.standard[1].width, 1280u);
  EXPECT_EQ(t.standard[7].height, 1024u);
}

// Detailed timings from the library's timing and without it; names.
TEST_F(EdidBuild, DetailedTimingsAndNames) {
  Boot({Output(CRT)}, true);
  struct Case {
    const char* label;
    bool library;
    uint32_t size, refresh;
    std::vector<uint8_t> block;  // bytes 0 to 17
  };
  // Without the library, blanking is a quarter of the active size and the clock, in 10 kHz units,
  // is the cut product plus one. 1024x768 at 60 Hz has totals 1280 and 960: 73,728,000 / 10,000
  // cuts to 7372, and 7373 is 0x1CCD. Bytes 12 and 13 are the picture size, 50 by 30 for the wide
  // mode and 40 by 30 otherwise.
  const Case cases[] = {
      {"computed 1024x768", false, Size(1024, 768), 60,
       {0xCD, 0x1C, 0x00, 0x00, 0x41, 0x00, 0xC0, 0x30, 0, 0, 0, 0, 40, 30, 0, 0, 0, 0}},
      {"computed 1280x720 is wide", false, Size(1280, 720), 60,
       {0xC1, 0x21, 0x00, 0x40, 0x51, 0xD0, 0xB4, 0x20, 0, 0, 0, 0, 50, 30, 0, 0, 0, 0}},
      {"library 800x600", true, Size(800, 600), 60,
       {0xA7, 0x0D, 0x20, 0x78, 0x30, 0x58, 0x21, 0x20, 0x30, 0x20, 0x35, 0x03, 40, 30, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case sets the library's state itself, so the rows do not depend on their order.
    if (c.library) ztplat::biosRestoreFunctions();
    else ztplat::biosRemoveFunction("CBiosGetModeTiming");
    uint8_t edid[128] = {};
    // A nonzero first byte is enough to make block 0 count as taken. The timing then goes to block
    // 1 at 54 + 18 = 72, and its table item is 1 as well.
    edid[54] = 1;  // block 0 taken
    EdidTimingTable table{};
    ASSERT_EQ(ZtgmEdidAddDetailedTiming(adapter, CRT, edid, c.size, c.refresh, &table), 1u);
    EXPECT_EQ(Bytes(edid + 72, 18), c.block);
    EXPECT_EQ(table.detailed[0].inUse, 0u);
    EXPECT_EQ(table.detailed[1].width, c.size >> 16);
    EXPECT_EQ(table.detailed[1].refresh, c.refresh * 100);
  }
  uint8_t full[128] = {};
  // A block with a zero clock but a tag in byte 3 also counts as taken. With four such blocks
  // neither a timing nor a name finds room.
  for (int b = 0; b < 4; ++b) full[54 + 18 * b + 3] = 0xFD;
  EXPECT_EQ(ZtgmEdidAddDetailedTiming(adapter, CRT, full, Size(640, 480), 60, nullptr), 0u);
  EXPECT_EQ(ZtgmEdidAddMonitorName(CRT, full, "X"), 0u);

  // Names: at most 13 characters, the NUL of a shorter one included.
  uint8_t edid[128];
  std::memset(edid, 0, sizeof(edid));
  edid[54 + 3] = 0xFD;
  // The filler shows how much a name writes: the text, its NUL and nothing after it. Byte 4 is set
  // to zero, and the block still counts as free although the filler is there.
  std::memset(edid + 72 + 4, 0x77, 14);
  ASSERT_EQ(ZtgmEdidAddMonitorName(CRT, edid, "Short"), 1u);
  EXPECT_EQ(Bytes(edid + 72, 12), (std::vector<uint8_t>{0, 0, 0, 0xFC, 0, 'S', 'h', 'o', 'r', 't', 0, 0x77}));
  ASSERT_EQ(ZtgmEdidAddMonitorName(CRT, edid, "ABCDEFGHIJKLMNOP"), 1u);
  EXPECT_EQ(BlockName(edid, 2), "ABCDEFGHIJKLM");
  // Byte 108 starts the next block. It must stay zero: a name cut to 13 characters fills its block
  // to the end and gets no NUL.
  EXPECT_EQ(edid[90 + 18], 0u);
}

// The EDID of a packed-pixel monitor from its configuration entry.
class Synthesis : public EdidBuild {
 protected:
  // Parses a one-entry packed-pixel file whose monitor has these mode lines.
  const MonitorConfigEntry& Entry(const std::string& modes) {
    // The file is a chain of sections: [I] lists the entry E, whose Monitor key names section M,
    // which holds the name and the mode lines. The returned reference is into the adapter's table,
    // so a test that parses again frees the table first and drops the old reference.
    const std::string text = "[I]\r\nA=E\r\n[E]\r\nMonitor=M\r\n[M]\r\nName=N\r\n" + modes;
    EXPECT_EQ(ZtgmParsePackedPixelMonitorConfigurationFile(adapter, text.data(), static_cast<ULONG>(text.size())), 0);
    return adapter->monitorConfigTable[0];
  }
  // The configuration is copied to the device context before the build. The buffer is input as
  // well as output: a monitor name already in it can be carried over into the new EDID.
  ULONG Synthesize(uint32_t bit, const MonitorConfigEntry& entry, uint8_t* edid) {
    ZtgmCopyMonitorConfigToDevice(adapter, Ctx(bit), &entry, 1);
    return ZtgmSynthesizeMonitorEdid(adapter, edid, Table(bit), 256, bit, &entry);
  }
};

// The result is the three lines of one mode. A mode of type CUSTOM made this way has no timing
// index or timing values, which BrokenTimings uses for a mode with zero totals.
std::string Mode(int k, uint32_t w, uint32_t h, const char* type = "STANDARD") {
  const std::string n = std::to_string(k);
  return "Mode" + n + "_InputSignal=COLOR24\r\nMode" + n + "_DispTmgType=" + type + "\r\nMode" + n +
         "_DispAreaSize=" + std::to_string(w) + ", " + std::to_string(h) + "\r\n";
}

TEST_F(Synthesis, BuildsTheEdidOfAConfiguration) {
  Boot({Output(DVI)});
  adapter->featureByte |= kFeaturePackedPixel;
  Ctx(DVI)->monitorType = 0x10;
  // The current EDID's name descriptor (block 2) is kept.
  uint8_t edid[256] = {};
  const uint8_t name[18] = {0, 0, 0, 0xFC, 0, 'P', 'a', 'n', 'e', 'l', 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
  // Byte 90 is block 2. The new EDID has one detailed timing, so the kept name moves up to block
  // 1, directly behind it.
  std::memcpy(edid + 90, name, sizeof(name));
  edid[200] = 0x99;
  // 1024x768 and its portrait twin (skipped), then 1280x1024 at 60: a standard timing.
  const MonitorConfigEntry& entry =
      Entry(Mode(0, 1024, 768) + Mode(1, 768, 1024) + Mode(2, 1280, 1024));
  ClearPrinted();
  ASSERT_EQ(Synthesize(DVI, entry, edid), 1u);
  EXPECT_TRUE(Has("    The third detail time block for Device 0x0020 is Panel\n")) << Printed();
  // The established bytes 35 to 37 at the end are zero: 1024x768 at 60 Hz has an established bit
  // but is given as the detailed timing in block 0 instead.
  const std::vector<uint8_t> head = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     1, 10, 1, 3, 0, 50, 30, 0, 0xEA, 0x78, 0xA0, 0x56, 0x48, 0x9A, 0x26, 0x12,
                                     0x48, 0x4C, 0xFF, 0, 0, 0};
  EXPECT_EQ(Bytes(edid, head.size()), head);
  // 1280 / 8 - 31 = 0x81, and the 5:4 aspect code with 60 Hz gives 0x80. The next pair, 1, 1, is a
  // free slot.
  EXPECT_EQ(Bytes(edid + 38, 4), (std::vector<uint8_t>{0x81, 0x80, 0x01, 0x01}));
  EXPECT_EQ(BlockSize(edid, 0), Size(1024, 768));
  EXPECT_EQ(Bytes(edid + 72, 18), Bytes(name, 18));  // the kept name in block 1
  EXPECT_EQ(edid[200], 0u);                          // the buffer was cleared
  EXPECT_EQ(edid[126], 0u);
  EXPECT_TRUE(SumsToZero(edid));
  EXPECT_EQ(Table(DVI)->detailed[0].width, 1024u);
  EXPECT_EQ(Table(DVI)->standard[0].height, 1024u);
}

TEST_F(Synthesis, DetailedLimitsNamesAndBrokenTimings) {
  Boot({Output(DVI)});
  adapter->featureByte |= kFeaturePackedPixel;
  Ctx(DVI)->monitorType = 0x10;
  // Three detailed timings: the monitor's name is not kept; a DVI monitor
  // gets "Generic DVI" in block 3.
  uint8_t edid[256] = {};
  const uint8_t kept[8] = {0, 0, 0, 0xFC, 0, 'O', 'l', 'd'};
  // The old name is in block 0 this time. Three timings fill blocks 0 to 2, and block 3 goes to
  // the generic name, so "Old" does not survive.
  std::memcpy(edid + 54, kept, sizeof(kept));
  const MonitorConfigEntry& three = Entry(Mode(0, 1366, 768) + Mode(1, 1360, 768) + Mode(2, 1000, 700));
  ASSERT_EQ(Synthesize(DVI, three, edid), 1u);
  // Sorted: 1000x700, 1360x768, 1366x768.
  EXPECT_EQ(BlockSize(edid, 0), Size(1000, 700));
  EXPECT_EQ(BlockSize(edid, 2), Size(1366, 768));
  EXPECT_EQ(Bytes(edid + 108, 18), (std::vector<uint8_t>{0, 0, 0, 0xFC, 0, 'G', 'e', 'n', 'e', 'r', 'i', 'c', ' ', 'D',
                                                        'V', 'I', 0x0A, 0x20}));
  // A fifth mode that needs a detailed timing is dropped; 1280x1024 at 75 Hz
  // (a custom timing) only sets its established bit.
  const std::string custom75 =
      "Mode5_InputSignal=COLOR24\r\nMode5_DispTmgType=CUSTOM\r\nMode5_DispTmgIndex=1\r\nMode5_DispAreaSize=1280, "
      "1024\r\nDispTmg1_DotClock=135000\r\nDispTmg1_HActive=1280\r\nDispTmg1_HBlanking=408\r\nDispTmg1_VActive="
      "1024\r\nDispTmg1_VBlanking=42\r\n";
  // Freeing the table ends the life of the reference three, which is not used from here on.
  ZtgmFreeMonitorConfigTable(adapter);
  const MonitorConfigEntry& five = Entry(Mode(0, 1000, 700) + Mode(1, 1010, 700) + Mode(2, 1020, 700) +
                                         Mode(3, 1030, 700) + Mode(4, 1040, 700) + custom75);
  ClearPrinted();
  // The buffer is cleared so that the name left by the previous build is not picked up as the
  // current monitor's.
  std::memset(edid, 0, sizeof(edid));
  ASSERT_EQ(Synthesize(DVI, five, edid), 1u);
  EXPECT_TRUE(Has("Can not Add mode to EDID: failed\n"));
  // 1000, 1010, 1020 and 1030 wide take the four blocks, so 1040 is the mode dropped. A dropped
  // mode does not fail the build, and no block is left for a name.
  EXPECT_EQ(BlockSize(edid, 3), Size(1030, 700));
  EXPECT_EQ(edid[0x24], 0x01);
  EXPECT_EQ(BlockName(edid, 3), "<none>");
  // A custom mode of zero total stops the build: 0, no checksum.
  ZtgmFreeMonitorConfigTable(adapter);
  const MonitorConfigEntry& broken = Entry(Mode(0, 1024, 768, "CUSTOM"));
  std::memset(edid, 0, sizeof(edid));
  // With zero totals no refresh can be worked out, so the build ends early. The header is already
  // in the buffer by then, as edid[1] shows, so a caller must go by the return value and not by
  // the contents.
  EXPECT_EQ(Synthesize(DVI, broken, edid), 0u);
  EXPECT_EQ(edid[127], 0u);
  EXPECT_EQ(edid[1], 0xFF);
}

// The generic EDIDs of outputs without a readable one.
TEST_F(EdidBuild, GenericEdidsByOutput) {
  Boot({Output(CRT), Output(LCD, 1280, 800), Output(TV), Output(HDTV), Output(DVI), Output(HDMI1), Output(HDMI2)});
  struct Case {
    const char* label;
    uint32_t bit;
    bool packed;
    uint8_t input;
    std::vector<uint8_t> identity;  // bytes 8 to 11
    std::vector<uint8_t> size;      // bytes 21, 22
    std::vector<uint8_t> established;  // bytes 35 to 37
    std::vector<uint8_t> standard;     // bytes 38 to 53
    std::vector<uint32_t> blocks;      // detailed sizes in blocks 0..
    int nameBlock;
    const char* name;
  };
  const std::vector<uint8_t> none = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // A size given in a detailed block is not also marked as established. The plain CRT has 800x600
  // in block 0 and lacks bit 0x01 of byte 35; with packed pixels 1024x768 is in block 0 and bit
  // 0x08 of byte 36 is gone. An empty name with a block number means a name block without text,
  // while -1 skips the check.
  const Case cases[] = {
      {"panel 1280x800", LCD, false, 0x80, {0x36, 0x7F, 0, 0}, {50, 30}, {0x21, 0x08, 0}, none,
       {Size(1280, 800)}, 1, "Digital Panel"},
      {"TV", TV, false, 0, {0x41, 0xD0, 0xFE, 0x09}, {40, 30}, {0, 0, 0}, none,
       {Size(1024, 768), Size(800, 600), Size(720, 480), Size(640, 480)}, -1, ""},
      {"HDTV", HDTV, false, 0, {0x41, 0xD0, 0xFF, 0x09}, {50, 30}, {0x21, 0x08, 0}, none,
       {Size(720, 483), Size(1280, 720), Size(1920, 1080), Size(720, 483)}, -1, ""},
      {"CRT", CRT, false, 0, {0, 0, 0, 0}, {40, 30}, {0x20, 0x08, 0},
       {0xA9, 0x40, 0x81, 0x80, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {Size(800, 600)}, 1, ""},
      {"CRT, packed pixel", CRT, true, 0, {0, 0, 0, 0}, {40, 30}, {0x21, 0, 0},
       {0xA9, 0x40, 0x81, 0x80, 0x95, 0x00, 0xB3, 0x00, 0xD1, 0xC0, 0xD1, 0x00, 0xA9, 0x40, 0xA9, 0xC0},
       {Size(1024, 768), Size(2560, 1600)}, 2, "Generic VGA"},
      {"DVI", DVI, false, 0x80, {0, 0, 0, 0}, {40, 30}, {0x20, 0x08, 0},
       {0xA9, 0x40, 0x81, 0x80, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {Size(800, 600)}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The adapter is shared by the rows, so the flag is set or cleared each time and does not leak
    // from the packed row into the DVI row.
    if (c.packed) adapter->featureByte |= kFeaturePackedPixel;
    else adapter->featureByte &= ~kFeaturePackedPixel;
    uint8_t edid[256];
    // The filler proves that the build clears the whole buffer, the second 128 bytes included.
    std::memset(edid, 0xEE, sizeof(edid));
    ASSERT_EQ(ZtgmBuildGenericEdid(adapter, edid, Table(c.bit), 256, c.bit, 1), 256u);
    EXPECT_EQ(Bytes(edid, 8), (std::vector<uint8_t>{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(Bytes(edid + 8, 4), c.identity);
    EXPECT_EQ(Bytes(edid + 16, 4), (std::vector<uint8_t>{1, 10, 1, 3}));
    EXPECT_EQ(edid[20], c.input);
    EXPECT_EQ(Bytes(edid + 21, 2), c.size);
    EXPECT_EQ(edid[24], 0xEA);
    EXPECT_EQ(Bytes(edid + 35, 3), c.established);
    EXPECT_EQ(Bytes(edid + 38, 16), c.standard);
    for (size_t b = 0; b < c.blocks.size(); ++b) EXPECT_EQ(BlockSize(edid, static_cast<int>(b)), c.blocks[b]) << b;
    // The clock bytes 0x01, 0x4B follow the same rule as the computed timings: 3200 * 2000 * 30 /
    // 10,000 = 19200, plus one is 0x4B01.
    if (c.packed) {
      // 2560x1600 at 30 Hz: blanking 640 and 400, their high bits in bytes 4 and 7.
      EXPECT_EQ(Bytes(edid + 72, 8), (std::vector<uint8_t>{0x01, 0x4B, 0x00, 0x80, 0xA2, 0x40, 0x90, 0x61}));
    }
    if (c.nameBlock >= 0) EXPECT_EQ(BlockName(edid, c.nameBlock), c.name);
    EXPECT_EQ(edid[126], 0u);
    EXPECT_TRUE(SumsToZero(edid));
    EXPECT_EQ(Bytes(edid + 128, 128), std::vector<uint8_t>(128, 0));
    EXPECT_EQ(Table(c.bit)->lead & 0xFF, 1u);
    EXPECT_EQ(Table(c.bit)->detailed[0].width, c.blocks[0] >> 16);
  }
  // The TV's PAL formats give 720x576; without fill only identity and name.
  Ctx(TV)->tvFormat = 1;
  uint8_t edid[256];
  ZtgmBuildGenericEdid(adapter, edid, nullptr, 256, TV, 1);
  EXPECT_EQ(BlockSize(edid, 2), Size(720, 576));
  ZtgmBuildGenericEdid(adapter, edid, nullptr, 256, TV, 0);
  EXPECT_EQ(BlockName(edid, 0), "Generic TV");
  EXPECT_EQ(Bytes(edid + 35, 3), (std::vector<uint8_t>{0, 0, 0}));
  // A 1024x768 panel has code 3; on boards of subsystem vendor 0x10CF no name.
  ztplat::biosOutput(LCD)->nativeWidth = 1024;
  ztplat::biosOutput(LCD)->nativeHeight = 768;
  // Either vendor id is enough to suppress the name: the first pass sets the host's, the second
  // the subsystem's, with the other one not matching.
  for (int board = 0; board < 2; ++board) {
    adapter->hostSubsystemVendorId = board ? 0 : 0x10CF;
    adapter->subsystemVendorId = board ? 0x10CF : 0x1106;
    ZtgmBuildGenericEdid(adapter, edid, nullptr, 256, LCD, 1);
    EXPECT_EQ(edid[10], 3u);
    EXPECT_EQ(BlockName(edid, 1), "<none>") << board;
  }
  adapter->subsystemVendorId = 0x1106;
  adapter->hostSubsystemVendorId = 0;
  // HDMI outputs copy the HDMI1 monitor's descriptor 2 into their block 1,
  // also when their no-EDID resolution table gives the timings.
  const uint8_t tvName[18] = {0, 0, 0, 0xFC, 0, 'H', 'D', 'M', 'I', ' ', 'T', 'V', 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20};
  // The name is put in HDMI1's context although the EDID is built for HDMI2. It lands in block 1,
  // behind the first timing, and HDMI2's own empty name block moves to block 2.
  std::memcpy(Ctx(HDMI1)->edid + 90, tvName, sizeof(tvName));
  ZtgmBuildGenericEdid(adapter, edid, nullptr, 256, HDMI2, 1);
  EXPECT_EQ(Bytes(edid + 72, 18), Bytes(tvName, 18));
  EXPECT_EQ(BlockName(edid, 2), "");
  // A row of the table is a packed size and a refresh in whole hertz. The first row becomes block
  // 0.
  Ctx(HDMI2)->noEdidResTable[0][0] = Size(1280, 720);
  Ctx(HDMI2)->noEdidResTable[0][1] = 60;
  Ctx(HDMI2)->noEdidResTable[1][0] = Size(1920, 1080);
  Ctx(HDMI2)->noEdidResTable[1][1] = 60;
  ZtgmBuildGenericEdid(adapter, edid, nullptr, 256, HDMI2, 1);
  EXPECT_EQ(BlockSize(edid, 0), Size(1280, 720));
  EXPECT_EQ(Bytes(edid + 72, 18), Bytes(tvName, 18)) << "the table's road copies it too";
  std::memset(Ctx(HDMI2)->noEdidResTable, 0, sizeof(Ctx(HDMI2)->noEdidResTable));
  // A short buffer gets no checksum; a value of two bits nothing.
  uint8_t small[128];
  // The result is 256 even for a buffer of 128 bytes, so it cannot be read as the number of bytes
  // written.
  ASSERT_EQ(ZtgmBuildGenericEdid(adapter, small, nullptr, 128, DVI, 1), 256u);
  EXPECT_EQ(small[127], 0u);
  std::memset(small, 0xEE, sizeof(small));
  // Zero and a mask of two devices are both rejected before the buffer is touched, which the
  // remaining 0xEE shows.
  EXPECT_EQ(ZtgmBuildGenericEdid(adapter, small, nullptr, 128, CRT | DVI, 1), 0u);
  EXPECT_EQ(ZtgmBuildGenericEdid(adapter, small, nullptr, 128, 0, 1), 0u);
  EXPECT_EQ(small[0], 0xEE);
}

// EDIDs handed to the library: the call's words, and the refusal message
// of a library without it.
TEST_F(EdidBuild, HandsEdidsToTheLibrary) {
  Boot({Output(DVI)});
  const std::vector<uint8_t> edid(128, 0x42);
  EXPECT_TRUE(ZtgmSetEdid_OLM(adapter, edid.data(), 128, DVI, 2, 1, 1));
  EXPECT_EQ(ztplat::biosInstalledEdid(DVI, 2), edid);
  // A null EDID of length 0 withdraws the one installed before. The fifth argument, 2 here, must
  // match the second of biosInstalledEdid for the lookup to find it.
  EXPECT_TRUE(ZtgmSetEdid_OLM(adapter, nullptr, 0, DVI, 2, 1, 0));
  EXPECT_TRUE(ztplat::biosInstalledEdid(DVI, 2).empty());
  // The function is removed after the successful calls, because it stays missing from then on. The
  // driver reports that with a false result and a message.
  ztplat::biosRemoveFunction("CBiosSetEdid");
  ClearPrinted();
  EXPECT_FALSE(ZtgmSetEdid_OLM(adapter, edid.data(), 128, DVI, 0, 0, 0));
  EXPECT_TRUE(Has("ZtgmSetEdid_OLM: CBiosSetEdid not supported by CBios!"));
  // The device-interface class of the adapter.
  ZtgmInitDeviceInterfaceGuid(adapter);
  EXPECT_EQ(adapter->deviceInterfaceGuid.Data1, 0x02C62061u);
  EXPECT_EQ(adapter->deviceInterfaceGuid.Data2, 0x1097u);
  EXPECT_EQ(adapter->deviceInterfaceGuid.Data3, 0x11D1u);
  EXPECT_EQ(std::vector<uint8_t>(adapter->deviceInterfaceGuid.Data4, adapter->deviceInterfaceGuid.Data4 + 8),
            (std::vector<uint8_t>{0x92, 0x0F, 0x00, 0xA0, 0x24, 0xDF, 0x15, 0x6E}));
}

}  // namespace
}  // namespace k3_test
