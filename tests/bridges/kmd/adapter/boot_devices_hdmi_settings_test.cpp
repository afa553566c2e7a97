// HDMI settings and the HDMI format list: the four per-output values with
// their defaults and the signal check, the format word of the set-up, the
// records handed to the control utility and their count, and the size of a
// format.
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/hdmi_settings.h"
#include "adapter/mode_list.h"
#include "bios_binding_fixture.h"

namespace k3_test {
namespace {

constexpr uint32_t HDMI1 = 0x1000;

CBiosModeEntry Entry(uint32_t w, uint32_t h, uint32_t refresh, uint32_t scan, uint32_t aspect, uint32_t flags) {
  CBiosModeEntry e{};
  e.Size = 44;
  e.Width = w, e.Height = h, e.Refresh = refresh, e.Scan = scan, e.Devices = HDMI1;
  e.ColorFormats = 0x7, e.Aspect = aspect, e.ModeFlags = flags;
  return e;
}

class HdmiSettings : public BareAdapter {
 protected:
  void TearDown() override {
    if (adapter) ZtgmFreeDeviceModeLists(adapter);
    BareAdapter::TearDown();
  }
  // An HDMI1 output with the given library list and monitor signal kinds,
  // set up the way the start sets up an HDMI sink.
  DeviceContext* Start(std::vector<CBiosModeEntry> modes, uint32_t attributes = 0xE) {
    // The default board's HDMI1 output, with the test's list.
    ztplat::biosOutput(HDMI1)->modes = std::move(modes);
    ztplat::biosOutput(HDMI1)->connected = true;
    ztplat::biosBoard().supportedDevices |= HDMI1;
    Build(ztplat::adapterDefaultBoard());
    adapter->supportedDeviceMask = ztplat::biosBoard().supportedDevices;
    EXPECT_TRUE(Bind());
    ZtgmInitSupportedDeviceContexts(adapter);
    DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, HDMI1);
    c->monitorAttributes = attributes;
    ZtgmInitHdmiDeviceContext(adapter, c, HDMI1);
    return c;
  }
  uint32_t Stored(const char16_t* name) {
    ULONG value = 0xDEAD;
    if (ZtgmRegQueryDword(adapter, reinterpret_cast<PCWSTR>(name), &value) != 0) return 0xDEAD;
    return value;
  }
  void Store(const char16_t* name, ULONG value) {
    ASSERT_EQ(ZtgmRegSetValue(adapter, reinterpret_cast<PCWSTR>(name), &value, sizeof(value)), 0);
  }
};

// A 1080i/p CEA format in both aspects, a hidden CEA format, a 480p CEA
// format in 4:3 and a PC mode in both scans.
std::vector<CBiosModeEntry> MixedList() {
  return {Entry(1920, 1080, 6000, 0x3, 0x3, 0x1), Entry(1280, 720, 5000, 0x1, 0x2, 0x3),
          Entry(720, 480, 5994, 0x1, 0x1, 0x1), Entry(1024, 768, 7500, 0x3, 0x0, 0x0)};
}

TEST_F(HdmiSettings, FormatListHasCeaFormatsFirstThenPcModesAndTheCountCoversHiddenOnes) {
  DeviceContext* c = Start(MixedList());
  ASSERT_EQ(c->biosModeCount, 4u);
  // 4 + 1 (hidden) + 1 CEA, 2 PC.
  EXPECT_EQ(c->tail.hdmiCeaFormatCount, 6u);
  EXPECT_EQ(c->tail.hdmiPcFormatCount, 2u);
  EXPECT_EQ(ZtgmCountHdmiFormatListModes(adapter, c), 8u);

  HdmiFormatRecord records[9];
  std::memset(records, 0xCC, sizeof(records));
  ClearPrinted();
  EXPECT_EQ(ZtgmAddModesToHDMIFormatList(adapter, c, records), 1u);
  struct Row {
    uint32_t number;
    uint16_t w, h, interlaced, refresh, reserved, wide;
    uint32_t pc;
  } const want[] = {
      {0x10100, 1920, 1080, 0, 6000, 0, 0, 0}, {0x20100, 1920, 1080, 0, 6000, 0, 1, 0},
      {0x10200, 1920, 1080, 1, 6000, 0, 0, 0}, {0x20200, 1920, 1080, 1, 6000, 0, 1, 0},
      {0x10102, 720, 480, 0, 5994, 0, 0, 0},   {0x103, 1024, 768, 0, 7500, 0, 0, 1},
      {0x203, 1024, 768, 1, 7500, 0, 0, 1},
  };
  for (size_t i = 0; i < sizeof(want) / sizeof(want[0]); ++i) {
    SCOPED_TRACE(i);
    uint8_t bytes[20];
    std::memcpy(bytes, &want[i].number, 4);
    const uint16_t halves[6] = {want[i].w, want[i].h, want[i].interlaced, want[i].refresh, want[i].reserved,
                                want[i].wide};
    std::memcpy(bytes + 4, halves, 12);
    std::memcpy(bytes + 16, &want[i].pc, 4);
    EXPECT_EQ(std::memcmp(&records[i], bytes, 20), 0) << std::hex << records[i].number;
  }
  // The hidden format is written nowhere: the eighth slot is untouched.
  const uint8_t* tail = reinterpret_cast<const uint8_t*>(&records[7]);
  for (size_t i = 0; i < 2 * sizeof(HdmiFormatRecord); ++i) ASSERT_EQ(tail[i], 0xCC) << i;
  const std::string printed = Printed();
  const size_t cea = printed.find("ZtgmAddModesToHDMIFormatList: Add CEA861 mode first.\n");
  const size_t first = printed.find("Number = 0x00010100,X = 1920, Y = 1080, RefreshRate = 6000\n");
  const size_t pcText = printed.find("ZtgmAddModesToHDMIFormatList: Add PC mode then.\n");
  const size_t pc = printed.find("Number = 0x00000203,X = 1024, Y = 768, RefreshRate = 7500\n");
  ASSERT_NE(cea, std::string::npos);
  ASSERT_NE(pc, std::string::npos);
  EXPECT_LT(cea, first);
  EXPECT_LT(first, pcText);
  EXPECT_LT(pcText, pc);
}

TEST_F(HdmiSettings, AbsentValuesGetTheirDefaultsAndAreWrittenBack) {
  DeviceContext* c = Start(MixedList());
  EXPECT_EQ(c->tail.hdmiSignal, 1u);
  EXPECT_EQ(Stored(u"HDMI1Signal"), 1u);
  EXPECT_EQ(c->tail.hdmiAudioEnabled, 1u);
  EXPECT_EQ(Stored(u"HDMI1AudioEnabled"), 1u);

  // "Format" absent: the first CEA record, progressive before interlaced,
  // 4:3 before 16:9.
  c->tvFormat = 0x77;
  ZtgmReadHdmiFormat(adapter, c);
  EXPECT_EQ(c->tvFormat, 0x10100u);
  EXPECT_EQ(Stored(u"HDMI1Format"), 0x10100u);
  // A stored value is taken as it is.
  Store(u"HDMI1Format", 0x20202);
  ZtgmReadHdmiFormat(adapter, c);
  EXPECT_EQ(c->tvFormat, 0x20202u);

  // "AutoMode" absent is created as 1; a stored 0 stays in the registry,
  // yet the output follows its monitor.
  c->tail.hdmiAutoMode = 0;
  ZtgmReadHdmiAutoMode(adapter, c);
  EXPECT_EQ(Stored(u"HDMI1AutoMode"), 1u);
  EXPECT_EQ(c->tail.hdmiAutoMode, 1u);
  Store(u"HDMI1AutoMode", 0);
  c->tail.hdmiAutoMode = 0;
  ZtgmReadHdmiAutoMode(adapter, c);
  EXPECT_EQ(Stored(u"HDMI1AutoMode"), 0u);
  EXPECT_EQ(c->tail.hdmiAutoMode, 1u);

  // Stored values are kept.
  Store(u"HDMI1AudioEnabled", 0);
  Store(u"HDMI1Signal", 4);
  ZtgmInitHdmiDeviceSettings(adapter, c);
  EXPECT_EQ(c->tail.hdmiAudioEnabled, 0u);
  EXPECT_EQ(c->tail.hdmiSignal, 4u);
  EXPECT_EQ(Stored(u"HDMI1Signal"), 4u);
}

TEST_F(HdmiSettings, FirstCeaRecordGivesTheDefaultFormat) {
  // An interlaced-only 16:9 record at index 1, after a PC mode.
  DeviceContext* c = Start({Entry(1024, 768, 6000, 0x1, 0, 0), Entry(1920, 1080, 6000, 0x2, 0x2, 0x1)});
  ASSERT_EQ(c->biosModeCount, 2u);
  c->tvFormat = 0x55;
  ZtgmReadHdmiFormat(adapter, c);
  EXPECT_EQ(c->tvFormat, 0x20201u);
  EXPECT_EQ(Stored(u"HDMI1Format"), 0x20201u);
}

TEST_F(HdmiSettings, WithoutCeaRecordsTheFormatWordIsWrittenUnchanged) {
  DeviceContext* c = Start({Entry(1024, 768, 6000, 0x1, 0, 0), Entry(800, 600, 6000, 0x1, 0, 0)});
  ASSERT_EQ(c->biosModeCount, 2u);
  c->tvFormat = 0x55;
  ZtgmReadHdmiFormat(adapter, c);
  EXPECT_EQ(c->tvFormat, 0x55u);
  EXPECT_EQ(Stored(u"HDMI1Format"), 0x55u);
}

TEST_F(HdmiSettings, SignalMustBeNonZeroAndOneTheMonitorTakes) {
  struct Case {
    uint32_t stored, attributes, signal;
  } const cases[] = {
      {4, 0x2, 1},  // YCbCr 4:4:4 on an RGB-only monitor
      {0, 0xE, 1},  // no signal
      {4, 0xA, 4},  {6, 0xC, 6}, {2, 0xA, 1}, {3, 0x6, 3}, {1, 0x2, 1},
  };
  DeviceContext* c = Start(MixedList());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    Store(u"HDMI1Signal", k.stored);
    c->monitorAttributes = k.attributes;
    ZtgmReadHdmiSignal(adapter, c);
    EXPECT_EQ(c->tail.hdmiSignal, k.signal);
    EXPECT_EQ(Stored(u"HDMI1Signal"), k.signal);
  }
}

TEST_F(HdmiSettings, SetUpFormatWordTakesScanAndNativeAspectAndIsStoredWithAutoMode) {
  DeviceContext* c = Start(MixedList());
  c->preferredMode.width = 1280, c->preferredMode.height = 720, c->preferredMode.aspect = 0x2;
  struct Case {
    uint32_t before, interlaced, autoMode, after;
  } const cases[] = {
      {0x10105, 0, 0, 0x20100},  // aspect taken from the native mode
      {0x20105, 1, 0, 0x20200},  // aspect kept, interlaced
      {0x30007, 0, 1, 0x30100},  // the 16:9 bit is already there
      {0x1FF, 0, 1, 0x20100},
  };
  Store(u"HDMI1Format", 0xABCD);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.before);
    c->tvFormat = k.before;
    c->tvInterlaced = k.interlaced;
    c->tail.hdmiAutoMode = k.autoMode;
    ZtgmInitHdmiDeviceSettings(adapter, c);
    EXPECT_EQ(c->nativeSize, 0x50002D0u);
    EXPECT_EQ(c->tvFormat, k.after);
    EXPECT_EQ(Stored(u"HDMI1Format"), k.autoMode ? k.after : 0xABCDu);
    if (k.autoMode) Store(u"HDMI1Format", 0xABCD);
  }
}

TEST_F(HdmiSettings, FormatSizesAndSizeComparison) {
  DeviceContext* c = Start(MixedList());
  c->nativeSize = 0x5000400;
  EXPECT_EQ(ZtgmGetFormatDefaultSize(adapter, c, 0x20200), 0x7800438u);
  EXPECT_EQ(ZtgmGetFormatDefaultSize(adapter, c, 0x10102), 0x2D001E0u);
  // A number naming no record of the list.
  EXPECT_EQ(ZtgmGetFormatDefaultSize(adapter, c, 0x10109), 0x5000400u);
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  crt->nativeSize = 0x4000300;
  EXPECT_EQ(ZtgmGetFormatDefaultSize(adapter, crt, 0x10100), 0x4000300u);
  // The HDTV output: the size of its HDTV format, 720 x 480 for a code
  // outside the table.
  DeviceContext* hdtv = ZtgmGetDeviceContextFromDeviceType(adapter, kDevHdtv);
  hdtv->deviceType = kDevHdtv;
  const uint32_t hdtvSizes[][2] = {{0, 0x7800438}, {144, 0x7800438}, {160, 0x50002D0}, {64, 0x2D001E0},
                                   {176, 0x2D00240}, {7, 0x2D001E0}, {0x100, 0x2D001E0}};
  for (const auto& k : hdtvSizes) {
    hdtv->tvFormat = k[0];
    EXPECT_EQ(ZtgmGetFormatDefaultSize(adapter, hdtv, 0), k[1]) << k[0];
  }

  struct Case {
    uint32_t a, b, not_within;
  } const cases[] = {
      {1920u << 16 | 1080, 1920u << 16 | 1200, 0}, {1920u << 16 | 1200, 1920u << 16 | 1080, 1},
      {2048u << 16 | 1080, 1920u << 16 | 1200, 1}, {1920u << 16 | 1200, 1920u << 16 | 1200, 0},
      {1280u << 16 | 720, 1920u << 16 | 1080, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(ZtgmIsSizeNotWithin(k.a, k.b), k.not_within) << std::hex << k.a;
}

}  // namespace
}  // namespace k3_test
