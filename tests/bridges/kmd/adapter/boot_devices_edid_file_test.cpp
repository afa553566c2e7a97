// The EDID-list monitor file: sections of hexadecimal EDID bytes, the
// entries built from them (name, monitor id, grey-scale modes), the monitor
// name and id of an EDID, appending a section and learning a monitor.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/monitor_config.h"
#include "bios_binding_fixture.h"
#include "ntos_control.h"
#include "sandbox.h"

namespace k3_test {
namespace {

// These tests feed EDID-list text to the parser and check the table it leaves on the adapter, then
// run the other direction: appending an EDID to the file and learning a monitor from one. Edid
// makes a 128-byte block, Section turns it into the file's text, Parse rebuilds the adapter's
// table from that text, and Entry and FileText read back the results. The table belongs to the
// adapter and has to be released before the adapter goes. A reference from Entry lasts only until
// the next Parse or free. kFail is the result expected on refused or unusable input.
constexpr NTSTATUS kFail = static_cast<NTSTATUS>(0xC0000001);
const char kFilePath[] = "\\SystemRoot\\System32\\ZtPelmarMoniorEdid.ini";

class EdidFile : public BareAdapter {
 protected:
  // Build comes after the base SetUp because it gives the test its adapter. The file is removed so
  // that the first append finds number 0 free, and its directory is created because a fresh
  // sandbox need not have one.
  void SetUp() override {
    BareAdapter::SetUp();
    Build(ztplat::adapterDefaultBoard());
    std::filesystem::remove(ztplat::sandboxMapPath(kFilePath));
    std::filesystem::create_directories(std::filesystem::path(ztplat::sandboxMapPath(kFilePath)).parent_path());
  }
  // The table is freed while the adapter still exists, before the base TearDown. The test on
  // adapter covers a SetUp that stopped before Build made one. Removing the file keeps its
  // sections out of a later test's numbering.
  void TearDown() override {
    if (adapter) ZtgmFreeMonitorConfigTable(adapter);
    std::filesystem::remove(ztplat::sandboxMapPath(kFilePath));
    BareAdapter::TearDown();
  }
  // The earlier table is released first, so one test can parse several texts in a row and the
  // count reflects the last text alone.
  NTSTATUS Parse(const std::string& text) {
    ZtgmFreeMonitorConfigTable(adapter);
    return ZtgmParseMonitorConfigurationFile(adapter, text.data(), static_cast<ULONG>(text.size()));
  }
  // There is no range check, and the table is null after a failed parse, so a test asserts
  // monitorConfigCount before it reads an entry.
  const MonitorConfigEntry& Entry(uint32_t i) { return adapter->monitorConfigTable[i]; }
  // Binary mode keeps the mixed "\n\r\n" line ends byte for byte, which the comparisons with
  // Section depend on. A missing file reads as an empty string.
  std::string FileText() {
    std::ifstream in(ztplat::sandboxMapPath(kFilePath), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
};

// An EDID block with a maker, product, feature byte, depth byte and an
// optional monitor-name descriptor in the third block.
std::vector<uint8_t> Edid(uint8_t maker0, uint8_t maker1, uint16_t product, uint8_t feature, uint8_t depths,
                          const std::vector<uint8_t>& nameText = {}) {
  // The other bytes stay zero, the checksum included, so these blocks suit code that does not
  // verify the sum. The product number is stored low byte first: 0x1234 becomes 0x34, 0x12.
  std::vector<uint8_t> e(128, 0);
  const uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  std::memcpy(e.data(), header, 8);
  e[8] = maker0;
  e[9] = maker1;
  e[10] = static_cast<uint8_t>(product);
  e[11] = static_cast<uint8_t>(product >> 8);
  e[0x18] = feature;
  e[0x25] = depths;
  if (!nameText.empty()) {
    // Descriptors are 18 bytes long and begin at 54, so the third is at 54 + 2 * 18 = 90. Its tag
    // is byte 3 and its text bytes 5 to 17, hence 95 and the limit of 13. Text of zero bytes still
    // sets the tag, which differs from passing no text.
    e[90 + 3] = 0xFC;
    for (size_t i = 0; i < nameText.size() && i < 13; ++i) e[95 + i] = nameText[i];
  }
  return e;
}

std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

// Hex text of an EDID in the driver's line layout.
std::string Section(uint32_t n, const std::vector<uint8_t>& edid) {
  // The line ends are irregular on purpose, since AppendsSectionsThatReadBack compares this text
  // with the written file exactly. A byte is followed by a blank, except that the 16th, 32nd and
  // so on end the line.
  std::string s = "[Monitor" + std::to_string(n) + "]\n\r\n\n";
  char hex[4];
  for (size_t i = 0; i < edid.size(); ++i) {
    std::snprintf(hex, sizeof(hex), "%02x", edid[i]);
    s += hex;
    s += (i % 16 == 15) ? "\n\r\n" : " ";
  }
  return s;
}

TEST_F(EdidFile, MonitorIdAndName) {
  struct IdCase {
    uint8_t b8, b9, b10, b11;
    const char* id;
  };
  const IdCase ids[] = {
      {0x59, 0x2A, 0x34, 0x12, "VIJ1234"},
      {0x41, 0xD2, 0x0B, 0xA0, "PNRA00B"},
      {0x04, 0x21, 0xFF, 0x00, "AAA00FF"},
      {0x00, 0x00, 0x00, 0x00, "0000000"},
      {0x7F, 0xFF, 0x00, 0x00, "???0000"},  // letter codes above 26
      {0x6C, 0x21, 0x00, 0x00, "?AA0000"},  // 27, the first past the alphabet
  };
  for (const IdCase& c : ids) {
    SCOPED_TRACE(c.id);
    const uint8_t bytes[4] = {c.b8, c.b9, c.b10, c.b11};
    char id[8];
    // The fill of 'x' makes the comparison of eight characters prove that the terminating NUL is
    // written at index 7.
    std::memset(id, 'x', sizeof(id));
    EXPECT_EQ(ZtgmEdidToMonitorId(bytes, id), 1u);
    EXPECT_EQ(std::string(id, 8), std::string(c.id) + '\0');
  }
  char id[8];
  EXPECT_EQ(ZtgmEdidToMonitorId(nullptr, id), 0u);
  EXPECT_EQ(ZtgmEdidToMonitorId(reinterpret_cast<const uint8_t*>("abcd"), nullptr), 0u);

  struct NameCase {
    const char* label;
    std::vector<uint8_t> text;  // bytes 5 to 17 of the descriptor
    const char* name;
  };
  // The text ends at the line feed, zeros at either end are dropped, and at most 11 characters are
  // kept before " Monitor" is added: thirteen letters A to M come out as A to K.
  const NameCase names[] = {
      {"line feed and blanks", Text("ABC\n         "), "ABC Monitor"},
      {"thirteen characters", Text("ABCDEFGHIJKLM"), "ABCDEFGHIJK Monitor"},
      {"one character", Text("Q\n           "), "Q Monitor"},
      {"leading zeros skipped", {0, 0, 'Q', 'R', '\n', ' '}, "QR Monitor"},
      {"trailing zeros dropped", {'Z', 'T', 0, 0, 0}, "ZT Monitor"},
      {"empty text", {0, 0, 0}, " Monitor"},
  };
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.label);
    const std::vector<uint8_t> edid = Edid(0, 0, 0, 0, 0, c.text);
    char name[256];
    std::memset(name, 0x55, sizeof(name));
    ZtgmGetEdidMonitorName(edid.data(), 128, name);
    EXPECT_STREQ(name, c.name);
  }
  // No name descriptor: the field is left as it was.
  const std::vector<uint8_t> bare = Edid(0, 0, 0, 0, 0);
  char name[256] = "kept";
  ZtgmGetEdidMonitorName(bare.data(), 128, name);
  EXPECT_STREQ(name, "kept");
}

// Sections by number, the hex runs, and the entries built from each EDID.
TEST_F(EdidFile, BuildsEntriesFromTheSections) {
  const std::vector<uint8_t> grey = Edid(0x59, 0x2A, 0x1234, 0x00, 0x70, Text("GreyPanel\n  "));
  const std::vector<uint8_t> colour = Edid(0x41, 0xD2, 0x0001, 0x08, 0x70, Text("Colour\n "));
  // Section 3 is well formed but cannot be reached, because numbering has to run from 0 without a
  // gap.
  const std::string text = Section(0, grey) + Section(1, colour) + Section(3, grey);
  ASSERT_EQ(Parse(text), 0);
  ASSERT_EQ(adapter->monitorConfigCount, 2u);  // Monitor2 is missing: the count stops there

  const MonitorConfigEntry& g = Entry(0);
  EXPECT_STREQ(g.name, "GreyPanel Monitor");
  ASSERT_EQ(g.monitorIdCount, 1u);
  EXPECT_STREQ(g.monitorIds[0], "VIJ1234");
  ASSERT_NE(g.edid, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(g.edid, g.edid + 128), grey);
  struct ModeRow {
    const char* name;
    uint32_t type;
  };
  // The order matters, as the loop compares by index. The signal type does not follow that order:
  // the 8-bit grey mode has type 4, while 10 and 12 bits have 1 and 2.
  const ModeRow greyModes[] = {{"Color24", 3}, {"Grayscale  8 bit", 4}, {"Grayscale 10 bit", 1}, {"Grayscale 12 bit", 2}};
  ASSERT_EQ(g.modeCount, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(g.modes[i].name, greyModes[i].name);
    EXPECT_EQ(g.modes[i].inputSignalType, greyModes[i].type);
    EXPECT_EQ(g.modes[i].dispAreaSize, 0u);
  }
  // A colour display (display-type bits 01): no 10- or 12-bit grey modes.
  const MonitorConfigEntry& c = Entry(1);
  EXPECT_STREQ(c.name, "Colour Monitor");
  EXPECT_STREQ(c.monitorIds[0], "PNR0001");
  ASSERT_EQ(c.modeCount, 2u);
  EXPECT_STREQ(c.modes[1].name, "Grayscale  8 bit");

  MonitorConfigEntry found{};
  EXPECT_EQ(ZtgmFindMonitorConfigByMonitorId(adapter, "PNR0001", &found), 1u);
  // The found entry is a copy of the structure that shares the table's EDID pointer, so it must
  // not be used after the table is freed.
  EXPECT_EQ(found.edid, c.edid);
}

TEST_F(EdidFile, SectionsAndHexRuns) {
  struct Case {
    const char* label;
    std::string text;
    NTSTATUS result;
    uint32_t entries;
    std::vector<uint8_t> first;  // leading bytes of the first entry's EDID
  };
  // A run of hexadecimal digits ends at any other character, so "0x12" gives 0x00 and then 0x12.
  // From a longer run the last two digits count: "abcdef" gives 0xEF. A run that the end of the
  // text cuts off still counts, as "AB" shows. "[Monitor10]" is not taken for section 1, or that
  // case would have two entries.
  const Case cases[] = {
      {"only Monitor1", "[Monitor1]\n00 ff\n", kFail, 0, {}},
      {"sections 0 and 10", "[Monitor0]\n01\n[Monitor10]\n02\n", 0, 1, {0x01}},
      {"0x12 is two bytes", "[Monitor0]\n0x12 7\n", 0, 1, {0x00, 0x12, 0x07}},
      {"long runs keep their last two digits", "[Monitor0]\nabcdef,123\n", 0, 1, {0xEF, 0x23}},
      {"short section zero-filled", "[Monitor0]\nAB", 0, 1, {0xAB, 0x00, 0x00}},
      {"no monitor", "nothing here", kFail, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ClearPrinted();
    EXPECT_EQ(Parse(c.text), c.result);
    ASSERT_EQ(adapter->monitorConfigCount, c.entries);
    if (!c.entries) {
      EXPECT_EQ(adapter->monitorConfigTable, nullptr);
      EXPECT_NE(Printed().find("ZtgmParseMonitorConfigurationFile: there is no one monitor setting \n"),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(std::vector<uint8_t>(Entry(0).edid, Entry(0).edid + c.first.size()), c.first);
  }
  // No pool for the table: empty, with the message.
  ZtgmFreeMonitorConfigTable(adapter);
  ClearPrinted();
  // The failure hits one allocation, here the table's. It needs no reset, as the parse of the
  // 200-byte section below succeeds.
  ztplat::ntosFailPoolAllocation(1);
  const std::string one = "[Monitor0]\n01\n";
  EXPECT_EQ(ZtgmParseMonitorConfigurationFile(adapter, one.data(), static_cast<ULONG>(one.size())), kFail);
  EXPECT_EQ(adapter->monitorConfigCount, 0u);
  EXPECT_EQ(adapter->monitorConfigTable, nullptr);
  EXPECT_NE(Printed().find("ZtgmParseMonitorConfigurationFile: allocate buffer failed! \n"), std::string::npos);
  // More than 128 bytes: only the first 128 are taken.
  std::string big = "[Monitor0]\n";
  for (int i = 0; i < 200; ++i) big += "11 ";
  ASSERT_EQ(Parse(big), 0);
  EXPECT_EQ(Entry(0).edid[127], 0x11);
}

TEST_F(EdidFile, FindStringInBuffer) {
  const char buffer[] = "abcabc";
  struct Case {
    ULONG length, start;
    const char* string;
    ULONG found, offset;
  };
  // The offset counts from the start of the buffer, not from the start position: searching "bc"
  // from 2 gives 4. A match must end inside the length, so 3 + 3 = 6 just fits and 5 + 2 does not.
  // Case matters, and a failed search leaves the offset at its 99.
  const Case cases[] = {
      {6, 0, "bc", 1, 1}, {6, 2, "bc", 1, 4}, {6, 5, "bc", 0, 99}, {6, 6, "a", 0, 99},
      {0, 0, "a", 0, 99}, {2, 0, "abc", 0, 99}, {6, 0, "ABC", 0, 99}, {6, 3, "abc", 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.string) + " from " + std::to_string(c.start));
    ULONG offset = 99;
    EXPECT_EQ(ZtgmFindStringInBuffer(buffer, c.length, c.start, c.string, static_cast<ULONG>(std::strlen(c.string)),
                                     &offset),
              c.found);
    EXPECT_EQ(offset, c.offset);
  }
}

// Appending writes the header with the first free number and eight lines of
// sixteen lower-case bytes; the file then reads back as the same entries.
TEST_F(EdidFile, AppendsSectionsThatReadBack) {
  std::vector<uint8_t> edid(128);
  // The step of 3 gives bytes that differ along each line: byte 15 is 45 + 0xA0 = 0xCD, and from
  // byte 32 the value wraps past 0xFF to 0x00. A swapped or lost byte would therefore show.
  for (uint32_t i = 0; i < 128; ++i) edid[i] = static_cast<uint8_t>(i * 3 + 0xA0);
  // A length below 128 is refused before the file is created.
  EXPECT_EQ(ZtgmAppendMonitorEdidSection(adapter, edid.data(), 127), kFail);
  EXPECT_FALSE(std::filesystem::exists(ztplat::sandboxMapPath(kFilePath)));
  ASSERT_EQ(ZtgmAppendMonitorEdidSection(adapter, edid.data(), 128), 0);
  std::string want = "[Monitor0]\n\r\n\n";
  want += "a0 a3 a6 a9 ac af b2 b5 b8 bb be c1 c4 c7 ca cd\n\r\n";
  EXPECT_EQ(FileText().substr(0, want.size()), want);
  EXPECT_EQ(FileText(), Section(0, edid));
  // With a longer EDID just the first 128 bytes are written, so section 1 has the same text as
  // section 0.
  ASSERT_EQ(ZtgmAppendMonitorEdidSection(adapter, edid.data(), 256), 0);
  EXPECT_EQ(FileText(), Section(0, edid) + Section(1, edid));
  const std::string text = FileText();
  ASSERT_EQ(Parse(text), 0);
  ASSERT_EQ(adapter->monitorConfigCount, 2u);
  EXPECT_EQ(std::vector<uint8_t>(Entry(1).edid, Entry(1).edid + 128), edid);
}

// Detection's learning: a new name adds an entry without an EDID of its
// own; a name already listed is refused and the table stays.
TEST_F(EdidFile, AddsMonitorsFromDetection) {
  const std::vector<uint8_t> first = Edid(0x59, 0x2A, 0x1234, 0x00, 0x10, Text("One\n "));
  // Its depth byte is zero, which leaves the entry a single mode.
  const std::vector<uint8_t> second = Edid(0x41, 0xD2, 0x0002, 0x08, 0x00, Text("Two\n "));
  ASSERT_EQ(Parse(Section(0, first)), 0);
  ASSERT_EQ(ZtgmAddMonitorConfigFromEdid(adapter, second.data(), 128), 0);
  ASSERT_EQ(adapter->monitorConfigCount, 2u);
  EXPECT_STREQ(Entry(0).name, "One Monitor");
  EXPECT_NE(Entry(0).edid, nullptr);
  EXPECT_STREQ(Entry(1).name, "Two Monitor");
  EXPECT_STREQ(Entry(1).monitorIds[0], "PNR0002");
  EXPECT_EQ(Entry(1).modeCount, 1u);
  EXPECT_EQ(Entry(1).edid, nullptr);
  // The unchanged pointer shows that a refused name does not reallocate the table, so references
  // into it stay valid.
  const MonitorConfigEntry* table = adapter->monitorConfigTable;
  EXPECT_EQ(ZtgmAddMonitorConfigFromEdid(adapter, first.data(), 128), kFail);
  EXPECT_EQ(adapter->monitorConfigCount, 2u);
  EXPECT_EQ(adapter->monitorConfigTable, table);
  // An empty table takes its first entry.
  ZtgmFreeMonitorConfigTable(adapter);
  ASSERT_EQ(ZtgmAddMonitorConfigFromEdid(adapter, first.data(), 128), 0);
  EXPECT_EQ(adapter->monitorConfigCount, 1u);
}

}  // namespace
}  // namespace k3_test
