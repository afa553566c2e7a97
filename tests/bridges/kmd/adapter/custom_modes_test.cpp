// Custom modes on the booted default board: the registry text of an entry,
// parsing it back (a short table, the timing of the entry before, a
// malformed entry), the order of adds and removals in a table, its limit of
// 200 entries, the tables surviving a restart of the adapter, the HDMI
// monitor slots, and the custom modes a view list takes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/custom_modes.h"
#include "adapter/device_context.h"
#include "adapter/display_neighbours.h"
#include "adapter/driver_entry.h"
#include "adapter/mode_list.h"
#include "adapter/mode_set.h"
#include "adapter/trace_log.h"
#include "adapter/view_mode_lists.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

std::string g_printed;
void Collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_printed += message->Text;
}
const ZtgmWppController g_controller = {Collect, nullptr, 0xFFFFFFFFu, 255};

constexpr uint32_t kOption = 0x10000;

class CustomModes : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    ZtgmWppStart();
    ZtgmWppAttachController(&g_controller);
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
    adapter->featureFlags |= kOption;
    g_printed.clear();
  }
  void TearDown() override { dxgkUnloadDriver(); }
  std::string Value(const std::string& name) {
    RegValue v;
    if (!regGetValue(dxgkRegistryPath(dxgk_), name, &v)) return "<absent>";
    return std::string(v.data.begin(), v.data.end());
  }
  const CustomModeTable& Table(uint32_t device) {
    return adapter->modeSet.customModes[ZtgmGetDeviceContextFromDeviceType(adapter, device)->deviceIndex & 15];
  }
  static CustomMode Entry(uint32_t device, uint32_t format, uint32_t w, uint32_t h, uint32_t tw, uint32_t th) {
    return CustomMode{device, format, 0, 0, w << 16 | h, 4, 6000, tw << 16 | th};
  }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
};

TEST_F(CustomModes, TheTextOfAnEntryAndParsingItBack) {
  char text[64] = {};
  const CustomMode hdtv{kDevHdtv, 16, 1, 0, 1856u << 16 | 1044, 4, 6000, 1920u << 16 | 1080};
  const uint32_t n = ZtgmFormatCustomModeText(adapter, &hdtv, kDevHdtv, text, sizeof text);
  EXPECT_EQ(std::string(text), "1080I_60HZ.01.1856.1044.32BPP.06000HZ1920.1080.;");
  EXPECT_EQ(n, 48u);
  // An HDMI sink (its set-up gives it the format-list capability) names the
  // format in eight hexadecimal digits; any other output not at all; a code
  // with no name of its own is 576I.
  ZtgmGetDeviceContextFromDeviceType(adapter, kDevHdmi1)->scalingCaps = 0x2C4;
  const CustomMode hdmi{kDevHdmi1, 0x1A2B, 2, 0, 1280u << 16 | 700, 2, 5994, 1280u << 16 | 720};
  ZtgmFormatCustomModeText(adapter, &hdmi, kDevHdmi1, text, sizeof text);
  EXPECT_EQ(std::string(text), "00001A2B.02.1280.700.16BPP.05994HZ1280.720.;");
  const CustomMode crt{kDevCrt, 0, 1, 0, 1000u << 16 | 740, 4, 7500, 1024u << 16 | 768};
  ZtgmFormatCustomModeText(adapter, &crt, kDevCrt, text, sizeof text);
  EXPECT_EQ(std::string(text), ".01.1000.740.32BPP.07500HZ1024.768.;");
  const CustomMode odd{kDevHdtv, 999, 1, 0, 700u << 16 | 560, 4, 5000, 720u << 16 | 576};
  ZtgmFormatCustomModeText(adapter, &odd, kDevHdtv, text, sizeof text);
  EXPECT_EQ(std::string(text), "576I_50HZ.01.700.560.32BPP.05000HZ720.576.;");
  EXPECT_EQ(ZtgmFormatCustomModeText(adapter, &hdtv, kDevHdtv, text, 48), 0u);  // no room for the zero

  CustomMode table[4] = {};
  const char* two = "720P_50HZ.00.1200.680.32BPP.05000HZ1280.720.;720P_50HZ.01.1180.660.16BPP.05000HZ;";
  EXPECT_EQ(ZtgmReadCustomModeDataFromString(adapter, two, table, 3, kDevHdtv), 2u);
  EXPECT_NE(g_printed.find("ZtgmReadCustomModeDataFromString: custom mode number less!"), std::string::npos);
  EXPECT_EQ(table[0].format, 160u);
  EXPECT_EQ(table[0].size, 1200u << 16 | 680);
  EXPECT_EQ(table[0].timingSize, 1280u << 16 | 720);
  EXPECT_EQ(table[1].index, 1u);
  EXPECT_EQ(table[1].bytesPerPixel, 2u);
  EXPECT_EQ(table[1].timingSize, 1280u << 16 | 720);  // the entry before's
  EXPECT_EQ(table[2].device, 0u);
  struct Row {
    const char* text;
    uint32_t stored;
  } const rows[] = {
      {"1080P_50HZ.01.1800.1000.32BPP.05000HZ1920.1080.;", 1},
      {"1080P_50HZ.01.1800.1000.32BPP.05000HZ1920.1080;", 0},   // a timing height without its dot
      {"1080P_50HZ.01.1800x1000.32BPP.05000HZ1920.1080.;", 0},  // a separator missing
      {"1080P_50HZ.01.99999999999.1000.32BPP.05000HZ1920.1080.;", 0},  // past 32 bits
      {"", 0},
  };
  for (const Row& r : rows) {
    CustomMode one[1] = {};
    EXPECT_EQ(ZtgmReadCustomModeDataFromString(adapter, r.text, one, 1, kDevHdtv), r.stored) << r.text;
  }
  CustomMode none[1] = {};
  EXPECT_EQ(ZtgmReadCustomModeDataFromString(adapter, two, none, 0, kDevHdtv), 0u);
  EXPECT_EQ(none[0].size, 0u);
}

TEST_F(CustomModes, AddsAndRemovesKeepTheTableInOrder) {
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  // Without the option nothing changes.
  adapter->featureFlags &= ~kOption;
  CustomMode e = Entry(kDevCrt, 0, 1000, 740, 1024, 768);
  EXPECT_EQ(ZtgmAddOneCustomMode(adapter, c, &e, 0), 0u);
  EXPECT_EQ(Table(kDevCrt).count, 0u);
  adapter->featureFlags |= kOption;

  // A new format with a custom size: the default and index 1.
  ASSERT_EQ(ZtgmAddOneCustomMode(adapter, c, &e, 0), 1u);
  const CustomModeTable& t = Table(kDevCrt);
  ASSERT_EQ(t.count, 2u);
  EXPECT_EQ(t.entries[0].index, 0u);
  EXPECT_EQ(t.entries[1].index, 1u);
  EXPECT_EQ(t.entries[1].size, 1000u << 16 | 740);
  EXPECT_EQ(Value("CRT.CustomModes.Number"), std::string("\x02\0\0\0", 4));
  std::string table = Value("CRT.CustomModes.Table");
  EXPECT_EQ(table.size(), 2u * 57);
  EXPECT_EQ(table.substr(0, 72), ".00.1000.740.32BPP.06000HZ1024.768.;.01.1000.740.32BPP.06000HZ1024.768.;");
  // A larger size goes after with index 2; a smaller one before it, and the
  // others move up.
  CustomMode larger = Entry(kDevCrt, 0, 1010, 750, 1024, 768);
  ASSERT_EQ(ZtgmAddOneCustomMode(adapter, c, &larger, 0), 1u);
  CustomMode smaller = Entry(kDevCrt, 0, 980, 720, 1024, 768);
  ASSERT_EQ(ZtgmAddOneCustomMode(adapter, c, &smaller, 0), 1u);
  ASSERT_EQ(t.count, 4u);
  const uint32_t sizes[4] = {1000u << 16 | 740, 980u << 16 | 720, 1000u << 16 | 740, 1010u << 16 | 750};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t.entries[i].index, i) << i;
    EXPECT_EQ(t.entries[i].size, sizes[i]) << i;
  }
  // The same entry again is kept once.
  g_printed.clear();
  EXPECT_EQ(ZtgmAddOneCustomMode(adapter, c, &larger, 0), 1u);
  EXPECT_NE(g_printed.find("ZtgmAddOneCustomMode: mode already added!"), std::string::npos);
  EXPECT_EQ(t.count, 4u);
  // The native size is refused; kind 1 replaces the format's default.
  CustomMode native = Entry(kDevCrt, 0, c->nativeSize >> 16, c->nativeSize & 0xFFFF, 1024, 768);
  if (c->nativeSize) EXPECT_EQ(ZtgmAddOneCustomMode(adapter, c, &native, 0), 0u);
  ASSERT_EQ(ZtgmAddCustomModeForDevice(adapter, kDevCrt, 0, 900u << 16 | 700, 1024u << 16 | 768), 1u);
  EXPECT_EQ(t.count, 4u);
  EXPECT_EQ(t.entries[0].size, 900u << 16 | 700);

  uint16_t listed[16] = {};
  ASSERT_EQ(ZtgmEnumCustomModes(adapter, kDevCrt, 0, listed), 3u);
  EXPECT_EQ(listed[0], 980u);
  EXPECT_EQ(listed[1], 720u);
  EXPECT_EQ(listed[2], 32u);
  EXPECT_EQ(listed[3], 6000u);
  EXPECT_EQ(listed[8], 1010u);
  EXPECT_EQ(ZtgmEnumCustomModes(adapter, kDevCrt, 5, nullptr), 0u);
  uint32_t size = 0;
  EXPECT_EQ(ZtgmFindCustomModeForFormat(adapter, c, 0, &size), 1u);
  EXPECT_EQ(size, 900u << 16 | 700);

  // Removing: the others move down; the format's last custom size takes its
  // default with it.
  EXPECT_EQ(ZtgmRemoveOneCustomMode(adapter, c, &smaller), 1u);
  ASSERT_EQ(t.count, 3u);
  EXPECT_EQ(t.entries[1].size, 1000u << 16 | 740);
  EXPECT_EQ(t.entries[2].index, 2u);
  g_printed.clear();
  EXPECT_EQ(ZtgmRemoveOneCustomMode(adapter, c, &smaller), 0u);
  EXPECT_NE(g_printed.find("ZtgmRemoveOneCustomMode: mode not found!"), std::string::npos);
  EXPECT_EQ(ZtgmRemoveOneCustomMode(adapter, c, &larger), 1u);
  EXPECT_EQ(t.count, 2u);
  EXPECT_EQ(ZtgmRemoveOneCustomMode(adapter, c, &e), 1u);
  EXPECT_EQ(t.count, 0u);
  EXPECT_EQ(Value("CRT.CustomModes.Table"), std::string(2, '\0'));
  g_printed.clear();
  EXPECT_EQ(ZtgmRemoveOneCustomMode(adapter, c, &e), 0u);
  EXPECT_NE(g_printed.find("ZtgmRemoveOneCustomMode: overflow!"), std::string::npos);

  // Equal sizes keep the order they were added in.
  CustomMode y = e;
  y.refresh = 7500;
  ASSERT_EQ(ZtgmAddOneCustomMode(adapter, c, &e, 0), 1u);
  ASSERT_EQ(ZtgmAddOneCustomMode(adapter, c, &y, 0), 1u);
  ASSERT_EQ(t.count, 3u);
  EXPECT_EQ(t.entries[1].refresh, 6000u);
  EXPECT_EQ(t.entries[2].refresh, 7500u);
  EXPECT_EQ(t.entries[2].index, 2u);

  // A table of custom sizes without their default (a registry text can
  // hold one) is let go when one entry is left.
  const std::string text = ".01.980.720.32BPP.06000HZ1024.768.;.02.990.730.32BPP.06000HZ;";
  const uint32_t two = 2;
  regSetValue(dxgkRegistryPath(dxgk_), "CRT.CustomModes.Number", 3, &two, 4);
  regSetValue(dxgkRegistryPath(dxgk_), "CRT.CustomModes.Table", 3, text.data(), text.size());
  ASSERT_EQ(ZtgmInitCustomModeTable(adapter), 1u);
  ASSERT_EQ(t.count, 2u);
  CustomMode first = Entry(kDevCrt, 0, 980, 720, 1024, 768);
  EXPECT_EQ(ZtgmRemoveOneCustomMode(adapter, c, &first), 1u);
  EXPECT_EQ(t.count, 0u);
  EXPECT_EQ(t.entries, nullptr);
}

TEST_F(CustomModes, ATableHoldsTwoHundredEntries) {
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  CustomMode first = Entry(kDevCrt, 0, 600, 400, 640, 480);
  ASSERT_EQ(ZtgmAddOneCustomMode(adapter, c, &first, 0), 1u);
  for (uint32_t i = 1; i < 198; ++i) {
    CustomMode e = Entry(kDevCrt, 0, 600 + i, 400, 640, 480);
    ASSERT_EQ(ZtgmAddOneCustomMode(adapter, c, &e, 0), 1u) << i;
  }
  ASSERT_EQ(Table(kDevCrt).count, 199u);
  // A new format needs two places: refused with one left.
  CustomMode pair = Entry(kDevCrt, 1, 500, 400, 640, 480);
  g_printed.clear();
  EXPECT_EQ(ZtgmAddOneCustomMode(adapter, c, &pair, 0), 0u);
  EXPECT_NE(g_printed.find("ZtgmAddOneCustomMode: overflow!"), std::string::npos);
  CustomMode last = Entry(kDevCrt, 0, 900, 400, 640, 480);
  EXPECT_EQ(ZtgmAddOneCustomMode(adapter, c, &last, 0), 1u);
  EXPECT_EQ(Table(kDevCrt).count, 200u);
  EXPECT_EQ(Table(kDevCrt).entries[199].index, 199u);
  CustomMode more = Entry(kDevCrt, 0, 901, 400, 640, 480);
  EXPECT_EQ(ZtgmAddOneCustomMode(adapter, c, &more, 0), 0u);
  EXPECT_EQ(Table(kDevCrt).count, 200u);
}

// The tables are read back at boot from the registry text: after the
// adapter is stopped and started again the CRT's entries are there, its
// mode list's modes of the timing size carry the custom size, and the view
// list offers the custom modes.
TEST_F(CustomModes, TablesSurviveARestartAndReachTheModeLists) {
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  CustomMode a = Entry(kDevCrt, 0, 1000, 740, 1024, 768);
  CustomMode b = Entry(kDevCrt, 0, 780, 580, 800, 600);
  ASSERT_EQ(ZtgmAddOneCustomMode(adapter, c, &a, 0), 1u);
  ASSERT_EQ(ZtgmAddOneCustomMode(adapter, c, &b, 0), 1u);
  ASSERT_EQ(dxgkStopAdapter(dxgk_), STATUS_SUCCESS);
  ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
  adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
  ASSERT_NE(adapter->featureFlags & kOption, 0u);  // the board has the custom-mode option
  const CustomModeTable& t = Table(kDevCrt);
  ASSERT_EQ(t.count, 3u);
  EXPECT_EQ(t.entries[1].size, 780u << 16 | 580);
  EXPECT_EQ(t.entries[2].size, 1000u << 16 | 740);
  EXPECT_EQ(t.entries[2].timingSize, 1024u << 16 | 768);
  // Loading a table marks the modes of the output's list it finds (the
  // boot loads the tables before it builds the lists, so load again).
  ASSERT_EQ(ZtgmInitCustomModeTable(adapter), 1u);
  ASSERT_EQ(t.count, 3u);
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(ZtgmGetDeviceModeList(adapter, kDevCrt, &modes, &count), STATUS_SUCCESS);
  uint32_t marked = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (modes[i].width == 1024 && modes[i].height == 768) {
      EXPECT_EQ(modes[i].customWidth, 1000u);
      EXPECT_EQ(modes[i].customHeight, 740u);
      ++marked;
    }
  EXPECT_GT(marked, 0u);
  // The view list takes the custom entries (not the default).
  c = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  ZtMode out[4] = {};
  ASSERT_EQ(ZtgmAddCustomModesToViewList(adapter, c, out), 2u);
  EXPECT_EQ(out[0].width, 780u);
  EXPECT_EQ(out[0].modeFlags, 0x10000000u);
  EXPECT_EQ(out[0].colorFormats, 0xB9u);
  EXPECT_EQ(out[0].customWidth, 800u);
  EXPECT_EQ(out[1].customHeight, 768u);
  EXPECT_EQ(c->customModeCount, 2u);

  // A count past 200 loads nothing.
  const uint32_t big = 201;
  regSetValue(dxgkRegistryPath(dxgk_), "CRT.CustomModes.Number", 3, &big, 4);
  g_printed.clear();
  EXPECT_EQ(ZtgmInitCustomModeTable(adapter), 1u);
  EXPECT_EQ(Table(kDevCrt).count, 0u);
  EXPECT_NE(g_printed.find("ZtgmInitCustomModeTable: custom mode number too large"), std::string::npos);
}

TEST_F(CustomModes, HdmiMonitorsTakeSlotsInTurn) {
  DeviceContext* h = ZtgmGetDeviceContextFromDeviceType(adapter, kDevHdmi1);
  h->scalingCaps = 0x2C4;  // an HDMI sink
  ModeSetState& ms = adapter->modeSet;
  ms.hdmiRecentSlot = -1;
  std::memset(ms.hdmiSlotEdid, 0, sizeof(ms.hdmiSlotEdid));
  for (uint32_t monitor = 0; monitor < 11; ++monitor) {
    std::memset(h->edid, 0, sizeof(h->edid));
    h->edid[8] = static_cast<uint8_t>(0x40 + monitor);
    ZtgmInitHdmiUsedSlot(adapter, kDevHdmi1);
    EXPECT_EQ(h->tail.customModeSlot, monitor % 10) << monitor;
    EXPECT_EQ(ms.hdmiRecentSlot, static_cast<int32_t>(monitor % 10));
  }
  EXPECT_EQ(Value("HDMI_USED_RECENTLY"), std::string("\0\0\0\0", 4));
  EXPECT_EQ(static_cast<uint8_t>(Value("HDMI_USED_0.EDID")[8]), 0x4Au);
  // A monitor seen before gets its slot back, and its table.
  std::memset(h->edid, 0, sizeof(h->edid));
  h->edid[8] = 0x45;
  ZtgmInitHdmiUsedSlot(adapter, kDevHdmi1);
  EXPECT_EQ(h->tail.customModeSlot, 5u);
  EXPECT_EQ(ms.hdmiRecentSlot, 0);
  // An HDMI output's table is written under its slot's names.
  CustomMode e = Entry(kDevHdmi1, 0x10, 1240, 700, 1280, 720);
  ASSERT_EQ(ZtgmAddOneCustomMode(adapter, h, &e, 0), 1u);
  EXPECT_EQ(Value("HDMI_USED_5.CustomModes.Number"), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(Value("HDMI_USED_5.CustomModes.Table").size(), 2u * 55);
  EXPECT_EQ(Value("HDMI_USED_5.CustomModes.Table").substr(0, 42), "00000010.00.1240.700.32BPP.06000HZ1280.720");
}

TEST_F(CustomModes, SurroundModesNeedAChainOfAdapters) {
  const uint32_t one = 1;
  regSetValue(dxgkRegistryPath(dxgk_), "ZTGDW_SurroundingModes", 4, &one, 4);
  EXPECT_EQ(ZtgmIsSurroundingModesEnabled(adapter), 0u);
}

}  // namespace

namespace {

// A request for the CRT on view 0: 32 bits, size, 60 Hz.
void CrtRequest(uint32_t* r, uint32_t w, uint32_t h) {
  std::memset(r, 0, 24 * 4);
  r[0] = 32, r[2] = w, r[3] = h, r[5] = 6000;
  r[10] = kDevCrt, r[11] = w << 16 | h, r[12] = 6000;
}

TEST_F(CustomModes, TheCurrentModeAgainstTheFormatAndTheCustomTimingBit) {
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  uint32_t r[24];
  CrtRequest(r, 800, 600);
  ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  // The format's default custom size is 1024 x 768: not shown yet.
  const uint32_t format = crt->tvFormat;
  const CustomMode entry = Entry(kDevCrt, format, 1024, 768, 1024, 768);
  ASSERT_EQ(ZtgmAddOneCustomMode(adapter, crt, &entry, 0), 1u);
  EXPECT_EQ(ZtgmIsCurrentModeDefaultForFormat(adapter, crt), 0u);
  CrtRequest(r, 1024, 768);
  ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  EXPECT_EQ(ZtgmIsCurrentModeDefaultForFormat(adapter, crt), 1u);
  // An HDMI-class sink (monitor types 0x10, 0x20, 0x40 with attribute bit 0).
  CrtRequest(r, 800, 600);
  ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  EXPECT_EQ(ZtgmIsCurrentModeDefaultForFormat(adapter, crt), 0u);
  const uint32_t type = crt->monitorType, attributes = crt->monitorAttributes;
  for (uint32_t t : {0x10u, 0x20u, 0x40u}) {
    crt->monitorType = t, crt->monitorAttributes = 1;
    EXPECT_EQ(ZtgmIsCurrentModeDefaultForFormat(adapter, crt), 1u) << t;
    crt->monitorAttributes = 0;
    EXPECT_EQ(ZtgmIsCurrentModeDefaultForFormat(adapter, crt), 0u) << t;
  }
  crt->monitorType = 0x8, crt->monitorAttributes = 1;
  EXPECT_EQ(ZtgmIsCurrentModeDefaultForFormat(adapter, crt), 0u);
  crt->monitorType = type, crt->monitorAttributes = attributes;

  // The custom-timing bit 0x100 of the CRT's controller: set and applied
  // again while the view shows the output's current size, then cleared.
  // (No code keeps the output's own current size yet: it is set here.)
  crt->width = 800, crt->height = 600;
  // The output's controller, as it is after each call.
  auto customTiming = [&] { return adapter->modeSet.igas[crt->igaIndex ? 1 : 0].flagWord & 0x100u; };
  adapter->modeSet.igas[0].flagWord &= ~0x100u;
  adapter->modeSet.igas[1].flagWord &= ~0x100u;
  EXPECT_EQ(ZtgmToggleIgaCustomTiming(adapter, crt, kDevCrt, 1), 0u);
  EXPECT_EQ(customTiming(), 0x100u);
  EXPECT_EQ(ZtgmToggleIgaCustomTiming(adapter, crt, kDevCrt, 0), 0u);
  EXPECT_EQ(customTiming(), 0u);
  // Nothing when the view shows another size, or without the option.
  crt->width = 640;
  ZtgmToggleIgaCustomTiming(adapter, crt, kDevCrt, 1);
  EXPECT_EQ(customTiming(), 0u);
  crt->width = 800, crt->height = 480;
  ZtgmToggleIgaCustomTiming(adapter, crt, kDevCrt, 1);
  EXPECT_EQ(customTiming(), 0u);
  crt->height = 600;
  adapter->featureFlags &= ~kOption;
  ZtgmToggleIgaCustomTiming(adapter, crt, kDevCrt, 1);
  EXPECT_EQ(customTiming(), 0u);
}

}  // namespace
