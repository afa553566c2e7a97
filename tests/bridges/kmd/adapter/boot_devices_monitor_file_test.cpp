// The packed-pixel monitor file: index, entry and monitor sections, key and
// keyword matching, numbers and pairs, dropped entries and modes, the sort,
// and the lookups on the table it builds.
#include <cstring>
#include <string>

#include "adapter/adapter_lifecycle.h"
#include "adapter/monitor_config.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

constexpr NTSTATUS kFail = static_cast<NTSTATUS>(0xC0000001);

class MonitorFile : public BareAdapter {
 protected:
  void SetUp() override {
    BareAdapter::SetUp();
    Build(ztplat::adapterDefaultBoard());
  }
  void TearDown() override {
    if (adapter) ZtgmFreeMonitorConfigTable(adapter);
    BareAdapter::TearDown();
  }
  NTSTATUS Parse(const std::string& text) {
    ZtgmFreeMonitorConfigTable(adapter);
    return ZtgmParsePackedPixelMonitorConfigurationFile(adapter, text.data(), static_cast<ULONG>(text.size()));
  }
  const MonitorConfigEntry& Entry(uint32_t i) { return adapter->monitorConfigTable[i]; }
  bool Has(const std::string& text) const { return Printed().find(text) != std::string::npos; }
};

// A name in the zero-filled 256-byte form the table's key takes.
std::string Key(const char* name) {
  std::string key(256, '\0');
  std::memcpy(key.data(), name, std::strlen(name));
  return key;
}

const char kFile[] =
    "; text ahead of the index is ignored\r\n"
    "[MonitorList]\r\n"
    "First=Panel1, ABC1234,\tDEF0A0B\r\n"
    "Second=Panel2\r\n"
    "Third=Missing\r\n"
    "Fourth=Panel3\r\n"
    "Fifth=Panel4\r\n"
    "[Panel1]\r\n"
    "Monitor=Mon1\r\n"
    "MonitorNameSuffix=Left\r\n"
    "[Panel2]\r\n"
    "MonitorNameSuffix = Left \r\n"
    "Monitor=Mon1\r\n"
    "[Panel3]\r\n"
    "Monitor\t= Mon1\r\n"
    "AvailableMonitorModes=0x5\r\n"
    "[Panel4]\r\n"
    "Monitor=Mon2\r\n"
    "[Mon1]\r\n"
    "Name=X\r\n"
    "Mode0_InputSignal=GRAYSCALE10\r\n"
    "Mode0_Name=Gray ten, spare text\r\n"
    "Mode0_DispPartComposition=MONO\r\n"
    "Mode0_ScanLineDirection=DOWN_LEFT\r\n"
    "Mode0_InputCh0_DispPartPos=1, 0\r\n"
    "Mode0_InputCh1_DispPartPos=0x0, 0b11\r\n"
    "Mode0_DispTmgType=CUSTOM\r\n"
    "Mode0_DispTmgIndex=2\r\n"
    "Mode0_DispAreaSize=1024, 768\r\n"
    "DispTmg2_DotClock=65000\r\n"
    "DispTmg2_HActive=1024\r\n"
    "DispTmg2_HBlanking=320\r\n"
    "DispTmg2_HSyncPolarity=0o7\r\n"
    "DispTmg2_VActive=768\r\n"
    "DispTmg2_VBlanking=38\r\n"
    "DispTmg2_DEPolarity=1\r\n"
    "Mode1_InputSignalX=COLOR\r\n"
    "Mode1_DispAreaSize=800, 600\r\n"
    "Mode1_DispTmgType=STANDARD\r\n"
    "Mode2_InputSignal=PACKEDPIX_2CH_GRAYSCALE12\r\n"
    "Mode2_DispAreaSize=1024, 600\r\n"
    "Mode2_ScanLineDirection=UP_RIGHT\r\n"
    "[Left]\r\n"
    "Name=Other\r\n"
    "Mode7_InputSignal=WHATEVER\r\n"
    "Mode7_DispAreaSize=1280\r\n"
    "[Mon2]\r\n"
    "Name=Y\r\n"
    "Mode0_InputSignal=DUALLINK_2X_COLOR24\r\n";

// The table of the file above: four lines name an entry that exists, one of
// which fails on its signal; the entries, ids and sorted modes, field by field.
TEST_F(MonitorFile, BuildsTheTableFromTheFile) {
  ASSERT_EQ(Parse(kFile), 0);
  ASSERT_EQ(adapter->monitorConfigCount, 3u);

  const MonitorConfigEntry& first = Entry(0);
  EXPECT_STREQ(first.name, "X(Left)");
  ASSERT_EQ(first.monitorIdCount, 2u);
  EXPECT_STREQ(first.monitorIds[0], "ABC1234");
  EXPECT_STREQ(first.monitorIds[1], "DEF0A0B");
  EXPECT_EQ(first.edid, nullptr);
  ASSERT_EQ(first.modeCount, 3u);
  // Sorted by size: 800x600, 1024x600, 1024x768.
  const uint32_t sizes[3] = {0x03200258, 0x04000258, 0x04000300};
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(first.modes[i].dispAreaSize, sizes[i]) << i;
  const MonitorConfigMode& m800 = first.modes[0];
  EXPECT_EQ(m800.inputSignalType, 3u);  // COLOR: a leading part of COLOR24; the key only begins so
  EXPECT_EQ(m800.dispTmgType, 2);
  EXPECT_EQ(m800.displayPartComposition, 0);  // absent keys leave 0
  const MonitorConfigMode& m600 = first.modes[1];
  EXPECT_EQ(m600.inputSignalType, 2u);
  EXPECT_EQ(m600.scanlineDirection, 3);
  const MonitorConfigMode& m768 = first.modes[2];
  EXPECT_STREQ(m768.name, "Gray ten");
  EXPECT_EQ(m768.inputSignalType, 1u);
  EXPECT_EQ(m768.displayPartComposition, 1);
  EXPECT_EQ(m768.scanlineDirection, 1);
  EXPECT_EQ(m768.inputChPartPos[0], 0x10000u);
  EXPECT_EQ(m768.inputChPartPos[1], 3u);
  EXPECT_EQ(m768.inputChPartPos[2], 0u);
  EXPECT_EQ(m768.dispTmgType, 1);
  const uint32_t timing[14] = {65000, 1024, 320, 0, 0, 0, 7, 768, 38, 0, 0, 0, 0, 1};
  for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(m768.deviceTmg[i], timing[i]) << i;

  // The suffix line ahead of "Monitor" names the monitor section.
  const MonitorConfigEntry& second = Entry(1);
  EXPECT_STREQ(second.name, "Other(Left)");
  EXPECT_EQ(second.monitorIdCount, 0u);
  ASSERT_EQ(second.modeCount, 1u);
  EXPECT_EQ(second.modes[0].inputSignalType, 3u);  // an unknown keyword
  EXPECT_EQ(second.modes[0].dispAreaSize, 0u);      // a pair without a comma

  // The mode mask 0x5: modes 0 and 2 only.
  const MonitorConfigEntry& third = Entry(2);
  EXPECT_STREQ(third.name, "X");
  ASSERT_EQ(third.modeCount, 2u);
  EXPECT_EQ(third.modes[0].dispAreaSize, 0x04000258u);
  EXPECT_EQ(third.modes[1].dispAreaSize, 0x04000300u);
}

TEST_F(MonitorFile, LookupsOnTheTable) {
  ASSERT_EQ(Parse(kFile), 0);
  MonitorConfigEntry found{};
  EXPECT_EQ(ZtgmFindMonitorConfigByName(adapter, Key("Other(Left)").data(), &found), 1u);
  EXPECT_EQ(found.modes, Entry(1).modes);  // copies share the arrays
  EXPECT_EQ(ZtgmFindMonitorConfigByName(adapter, Key("Other").data(), nullptr), 0u);
  // The key is the whole 256 bytes: a text after the NUL is no match.
  std::string dirty = Key("X");
  dirty[200] = 'z';
  EXPECT_EQ(ZtgmFindMonitorConfigByName(adapter, dirty.data(), nullptr), 0u);

  EXPECT_EQ(ZtgmFindMonitorConfigByMonitorId(adapter, "DEF0A0B", &found), 1u);
  EXPECT_STREQ(found.name, "X(Left)");
  EXPECT_EQ(ZtgmFindMonitorConfigByMonitorId(adapter, "DEF0A0C", &found), 0u);

  // By name from the end: index 0 is the last mode.
  MonitorConfigMode mode{};
  uint32_t index = 99;
  EXPECT_EQ(ZtgmFindMonitorModeByName(&Entry(0), "Gray ten", &mode, &index), 1u);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(mode.dispAreaSize, 0x04000300u);
  EXPECT_EQ(ZtgmFindMonitorModeByName(&Entry(0), "Gray", &mode, &index), 0u);

  struct SizeCase {
    uint32_t size;
    int32_t a, b;
    uint32_t signal;
    NTSTATUS result;
    uint32_t index;  // 99: left alone
    uint32_t outSize;
  };
  const SizeCase cases[] = {
      {0x04000258, 3, 3, 2, 0, 1, 0x04000258},           // size, direction and signal
      {0x04000258, 0, 1, 1, 0, 99, 0x03200258},          // size seen, direction not: the first mode
      {0x04000300, 1, 0, 9, 0, 2, 0x04000300},           // direction but another signal
      {0x05000400, 1, 0, 1, kFail, 99, 0x03200258},      // size never seen
      {0x04000258, 0, 0, 0, kFail, 99, 0},               // nothing asked
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.size);
    MonitorConfigMode out{};
    index = 99;
    EXPECT_EQ(ZtgmFindMonitorModeBySize(adapter, &Entry(0), c.size, c.a, c.b, c.signal, &out, &index), c.result);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(out.dispAreaSize, c.outSize);
  }
}

// The composition an EDID id's monitor gives, turned by a quarter for the
// portrait scan directions; four-part and unturnable modes are skipped.
TEST_F(MonitorFile, CompositionByEdidId) {
  struct Case {
    const char* composition;
    const char* direction;
    ULONG found;
    uint32_t answer;
  };
  const Case cases[] = {
      {"2PART_LENGTHWAYS", "RIGHT_DOWN", 1, 2},       {"2PART_LENGTHWAYS", "DOWN_LEFT", 1, 3},
      {"2PART_SIDEWAYS", "UP_RIGHT", 1, 2},           {"2PART_OPPOSED_LENGTHWAYS", "LEFT_UP", 1, 4},
      {"2PART_OPPOSED_LENGTHWAYS", "UP_RIGHT", 1, 5}, {"2PART_OPPOSED_SIDEWAYS", "DOWN_LEFT", 1, 4},
      {"MONOLITHIC", "DOWN_LEFT", 0, 0},              {"4PART_TILED", "RIGHT_DOWN", 0, 0},
      {"4PART_LENGTHWAYS", "LEFT_UP", 0, 0},          {"2PART_SIDEWAYS", "SIDEWAYS", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.composition) + " " + c.direction);
    const std::string text = std::string("[L]\r\nA=E, QQQ0001\r\n[E]\r\nMonitor=M\r\n[M]\r\nName=N\r\n") +
                             "Mode0_InputSignal=COLOR24\r\nMode0_DispPartComposition=" + c.composition +
                             "\r\nMode0_ScanLineDirection=" + c.direction + "\r\n";
    ASSERT_EQ(Parse(text), 0);
    uint32_t composition = 77;
    EXPECT_EQ(ZtgmFindMonitorConfigByEdidId(adapter, "QQQ0001", &composition), c.found);
    EXPECT_EQ(composition, c.answer);
  }
  uint32_t composition = 77;
  EXPECT_EQ(ZtgmFindMonitorConfigByEdidId(adapter, "QQQ0002", &composition), 0u);
  EXPECT_EQ(composition, 0u);
}

// Files that give no table: each fails, leaves the table empty and names
// the reason where the file has an index.
TEST_F(MonitorFile, BrokenFilesLeaveNoTable) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", nullptr},
      {"no ]", "[Index\r\nA=B\r\n", nullptr},
      {"no [ before ]", "Index]\r\nA=B\r\n", nullptr},
      {"empty index name", "[]\r\nA=B\r\n", nullptr},
      {"index without lines", "[Index]\r\nno lines\r\n[E]\r\nMonitor=M\r\n",
       "ZtgmParseMonitorConfigurationFile: there is no one monitor setting \n"},
      {"entry without Monitor", "[Index]\r\nA=E\r\n[E]\r\nOther=M\r\n[M]\r\nName=N\r\nMode0_InputSignal=COLOR24\r\n",
       nullptr},
      {"empty Monitor value", "[Index]\r\nA=E\r\n[E]\r\nMonitor= \r\n", nullptr},
      {"monitor without Name", "[Index]\r\nA=E\r\n[E]\r\nMonitor=M\r\n[M]\r\nMode0_InputSignal=COLOR24\r\n", nullptr},
      {"monitor without modes", "[Index]\r\nA=E\r\n[E]\r\nMonitor=M\r\n[M]\r\nName=N\r\n", nullptr},
      {"mask names a missing mode",
       "[Index]\r\nA=E\r\n[E]\r\nMonitor=M\r\nAvailableMonitorModes=3\r\n[M]\r\nName=N\r\nMode0_InputSignal=COLOR24\r\n",
       nullptr},
      {"the header is no key line", "[Index]\r\nA=E\r\n[E]Monitor=M\r\n[M]\r\nName=N\r\nMode0_InputSignal=COLOR24\r\n",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPrinted();
    EXPECT_EQ(Parse(c.text), kFail);
    EXPECT_EQ(adapter->monitorConfigCount, 0u);
    EXPECT_EQ(adapter->monitorConfigTable, nullptr);
    if (c.message) EXPECT_TRUE(Has(c.message)) << Printed();
  }
  // A value holding "=" starts one more entry line after it: "X=E" names no
  // section and is dropped, "E" is the entry.
  ASSERT_EQ(Parse("[Index]\r\nA=X=E\r\n[E]\r\nMonitor=M\r\n[M]\r\nName=N\r\nMode0_InputSignal=COLOR24\r\n"), 0);
  ASSERT_EQ(adapter->monitorConfigCount, 1u);
  EXPECT_STREQ(Entry(0).name, "N");
}

// Boards of subsystem 0x12EA:1 take the single-link colour and plain
// grey-scale signals only; other boards store 3 for unknown signals.
TEST_F(MonitorFile, SignalsOfTheRestrictedBoard) {
  struct Case {
    const char* signal;
    uint32_t other;       // stored type elsewhere; 0: dropped
    uint32_t restricted;  // on 0x12EA:1
  };
  const Case cases[] = {
      {"COLOR24", 3, 3},
      {"DUALDVI_2CH_COLOR24", 3, 3},
      {"GRAYSCALE12", 2, 2},
      {"GRAYSCALE8_SUBPIX", 4, 4},
      {"GRAYSCALE8", 4, 4},
      {"PACKEDPIX_2CH_GRAYSCALE10", 1, 0},
      {"PACKEDPIX_DUALDVI_4CH_GRAYSCALE12", 2, 0},
      {"DUALLINK_2X_COLOR24", 0, 0},
      {"OTHER", 3, 0},
  };
  for (const Case& c : cases) {
    for (bool restricted : {false, true}) {
      SCOPED_TRACE(std::string(c.signal) + (restricted ? " restricted" : ""));
      adapter->subsystemVendorId = restricted ? 0x12EA : 0x1106;
      adapter->subsystemId = 1;
      const std::string text =
          std::string("[I]\r\nA=E\r\n[E]\r\nMonitor=M\r\n[M]\r\nName=N\r\nMode0_InputSignal=") + c.signal + "\r\n";
      const uint32_t want = restricted ? c.restricted : c.other;
      ASSERT_EQ(Parse(text), want ? 0 : kFail);
      if (want) EXPECT_EQ(Entry(0).modes[0].inputSignalType, want);
    }
  }
}

// Without a mode mask, the digits before each "_InputSignal" give the mode
// numbers, also two-digit ones.
TEST_F(MonitorFile, ModeNumbersFromTheSignalKeys) {
  const std::string text =
      "[I]\r\nA=E\r\n[E]\r\nMonitor=M\r\n[M]\r\nName=N\r\nMode9_InputSignal=GRAYSCALE12\r\n"
      "Mode9_DispAreaSize=640, 480\r\nMode19_InputSignal=GRAYSCALE10\r\nMode19_DispAreaSize=800, 600\r\n";
  ASSERT_EQ(Parse(text), 0);
  ASSERT_EQ(Entry(0).modeCount, 2u);
  EXPECT_EQ(Entry(0).modes[0].inputSignalType, 2u);
  EXPECT_EQ(Entry(0).modes[0].dispAreaSize, 0x028001E0u);
  EXPECT_EQ(Entry(0).modes[1].inputSignalType, 1u);
  EXPECT_EQ(Entry(0).modes[1].dispAreaSize, 0x03200258u);
}

// Long names and suffixes are cut to the 256-byte field, NUL included.
TEST_F(MonitorFile, LongNamesStayInTheirField) {
  const std::string name(300, 'n');
  const std::string suffix(300, 's');
  const std::string text = "[I]\r\nA=E\r\n[E]\r\nMonitor=M\r\nMonitorNameSuffix=" + suffix + "\r\n[M]\r\nName=" + name +
                           "\r\nMode0_InputSignal=COLOR24\r\nMode0_Name=" + name + "\r\n";
  ASSERT_EQ(Parse(text), 0);
  EXPECT_EQ(std::strlen(Entry(0).name), 255u);
  EXPECT_EQ(Entry(0).name[254], 'n');
  EXPECT_EQ(std::strlen(Entry(0).modes[0].name), 255u);
}

}  // namespace
}  // namespace k3_test
