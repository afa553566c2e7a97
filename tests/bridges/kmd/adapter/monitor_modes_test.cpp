// DxgkDdiRecommendMonitorModes as the graphics kernel calls it when a
// monitor arrives, on the booted default board (the CRT and the DVI
// connected): the driver's monitor modes, the system's additional timings
// taken into the output's mode list, and an EDID override of the registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/driver_entry.h"
#include "adapter/mode_list.h"
#include "adapter/monitor_modes.h"
#include "adapter/view_mode_lists.h"
#include "adapter/trace_log.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "dxgkrnl_vidpn_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

std::string g_printed;
void Collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_printed += message->Text;
}
const ZtgmWppController g_controller = {Collect, nullptr, 0xFFFFFFFFu, 255};

DXGK_TARGETMODE_DETAIL_TIMING Timing(uint32_t clock10kHz, bool interlaced, uint16_t width, uint16_t hBlank,
                                     uint16_t height, uint16_t vBlank) {
  DXGK_TARGETMODE_DETAIL_TIMING t{};
  t.DetailTiming.PixelClock = clock10kHz;
  t.DetailTiming.ScanningType = interlaced ? 1 : 0;
  t.DetailTiming.HorizontalActivePixels = width;
  t.DetailTiming.HorizontalBlankPixels = hBlank;
  t.DetailTiming.VerticalActiveLines = height;
  t.DetailTiming.VerticalBlankLines = vBlank;
  return t;
}

class MonitorModes : public ::testing::Test {
 protected:
  void SetUp() override {
    dxgkUnloadDriver();
    while (adapterCount() != 0) adapterDestroy(adapterAt(0));
    regReset();
    ntosReset();
    biosResetBoard();
    static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZtKmd";
    UNICODE_STRING registryPath;
    RtlInitUnicodeString(&registryPath, reinterpret_cast<PCWSTR>(path));
    ASSERT_EQ(ZtgDriverEntry(&driver_, &registryPath), STATUS_SUCCESS);
    ZtgmWppStart();
    ZtgmWppAttachController(&g_controller);
    g_printed.clear();
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
  }
  void Start() {
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
  }
  void TearDown() override {
    EXPECT_EQ(dxgkMonitorOutstanding(dxgk_), 0u);
    dxgkUnloadDriver();
  }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
};

TEST_F(MonitorModes, AnArrivedMonitorGetsTheOutputsEdidModesAndAHugeMode) {
  Start();
  // The DVI: every mode of its list, the EDID's preferred one preferred, then
  // 3000 x 3000 at its refresh; all the driver's, sRGB, 8 bits a channel.
  const std::vector<D3DKMDT_MONITOR_SOURCE_MODE> dvi = dxgkMonitorSourceModes(dxgk_, 0x20);
  struct Row {
    uint32_t width, height;
    D3DKMDT_MODE_PREFERENCE preference;
  } rows[] = {{1920, 1080, D3DKMDT_MP_PREFERRED}, {1280, 1024, D3DKMDT_MP_NOTPREFERRED},
              {1280, 720, D3DKMDT_MP_NOTPREFERRED},  {1024, 768, D3DKMDT_MP_NOTPREFERRED},
              {800, 600, D3DKMDT_MP_NOTPREFERRED},   {640, 480, D3DKMDT_MP_NOTPREFERRED},
              {3000, 3000, D3DKMDT_MP_NOTPREFERRED}};
  ASSERT_EQ(dvi.size(), std::size(rows));
  for (size_t i = 0; i < dvi.size(); ++i) {
    SCOPED_TRACE(i);
    const D3DKMDT_MONITOR_SOURCE_MODE& m = dvi[i];
    EXPECT_EQ(m.VideoSignalInfo.ActiveSize.cx, rows[i].width);
    EXPECT_EQ(m.VideoSignalInfo.ActiveSize.cy, rows[i].height);
    EXPECT_EQ(m.Preference, rows[i].preference);
    EXPECT_EQ(m.Origin, 5);
    EXPECT_EQ(m.ColorBasis, 2);
    EXPECT_EQ(m.ColorCoeffDynamicRanges.FirstChannel, 8u);
    EXPECT_EQ(m.ColorCoeffDynamicRanges.SecondChannel, 8u);
    EXPECT_EQ(m.ColorCoeffDynamicRanges.ThirdChannel, 8u);
    EXPECT_EQ(m.ColorCoeffDynamicRanges.FourthChannel, 0u);
    EXPECT_EQ(m.VideoSignalInfo.ScanLineOrdering, D3DDDI_VSSLO_PROGRESSIVE);
  }
  EXPECT_EQ(dvi.back().VideoSignalInfo.VSyncFreq.Numerator * 100 / dvi.back().VideoSignalInfo.VSyncFreq.Denominator,
            ZtgmGetDeviceContextFromDeviceType(adapter, 0x20)->refreshRate);
  EXPECT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter, 0x20)->refreshRate, 6000u);
  // The CRT: only modes its EDID sections list (none of its analogue
  // list's), and the huge one at its preferred refresh.
  const std::vector<D3DKMDT_MONITOR_SOURCE_MODE> crt = dxgkMonitorSourceModes(dxgk_, 0x1);
  ASSERT_EQ(crt.size(), 1u);
  EXPECT_EQ(crt[0].VideoSignalInfo.ActiveSize.cx, 3000u);
  EXPECT_EQ(crt[0].VideoSignalInfo.ActiveSize.cy, 3000u);
  EXPECT_EQ(crt[0].VideoSignalInfo.VSyncFreq.Numerator * 100 / crt[0].VideoSignalInfo.VSyncFreq.Denominator, 6000u);
  EXPECT_EQ(crt[0].Preference, D3DKMDT_MP_NOTPREFERRED);
  // The output was set up again by the arrival: its mode list exists.
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(ZtgmGetDeviceModeList(adapter, 0x20, &modes, &count), STATUS_SUCCESS);
  EXPECT_EQ(count, 6u);
  EXPECT_NE(g_printed.find("ZtgRecommendMonitorModes(): Device-0x20 \n"), std::string::npos);
  // No monitor, no set: the kernel does not ask.
  EXPECT_TRUE(dxgkMonitorSourceModes(dxgk_, 0x1000).empty());
  EXPECT_EQ(dxgkRecommendMonitorModes(dxgk_, 0x1000), STATUS_GRAPHICS_MONITOR_NOT_CONNECTED);
}

TEST_F(MonitorModes, TheSystemsAdditionalTimingsJoinTheOutputsModeList) {
  // 1440 x 480 interlaced at 27 MHz: 720 x 480 on half of 1716 x 525;
  // 656 x 496 never; 1280 x 800 at 71 MHz on 1440 x 823.
  dxgkSetAdditionalMonitorModes(dxgk_, 0x20,
                                {Timing(2700, true, 1440, 276, 480, 45), Timing(3150, false, 656, 184, 496, 29),
                                 Timing(7100, false, 1280, 160, 800, 23)});
  Start();
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, 0x20);
  ASSERT_EQ(c->supplementaryModeCount, 2u);
  struct Row {
    uint32_t width, height, refresh, scan;
  } rows[] = {{720, 480, 5994, kScanInterlaced}, {1280, 800, 5991, kScanProgressive}};
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ZtMode& m = c->supplementaryModes[i];
    EXPECT_EQ(m.width, rows[i].width);
    EXPECT_EQ(m.height, rows[i].height);
    EXPECT_EQ(m.refresh, rows[i].refresh);
    EXPECT_EQ(m.libraryRefresh, rows[i].refresh);
    EXPECT_EQ(m.scan, rows[i].scan);
    EXPECT_EQ(m.timingKind, 1u);
    EXPECT_EQ(m.devices, 0x20u);
    EXPECT_EQ(m.colorFormats, 0xFFu);
    EXPECT_EQ(m.modeFlags, 1u);
  }
  // Merged into the device's list.
  EXPECT_EQ(ZtgmIsSizeInModeList(c->modes, c->modeCount, 720, 480), 1u);
  EXPECT_EQ(ZtgmIsSizeInModeList(c->modes, c->modeCount, 1280, 800), 1u);
  EXPECT_EQ(ZtgmIsSizeInModeList(c->modes, c->modeCount, 656, 496), 0u);
  EXPECT_NE(g_printed.find("ZtgmGetAdditionalTargetModeList: TargetID = 20, Number of Additional Modes = 3\n"),
            std::string::npos);
  EXPECT_NE(g_printed.find("ZtgmGetAdditionalTargetModeList: TargetID = 20, Number of Additional Modes Accepted = 2\n"),
            std::string::npos);
  EXPECT_NE(g_printed.find("XRes = 720 YRes = 480 RefreshRate = 5994 InterlaceProgressiveCaps = 2\n"),
            std::string::npos);
  // Taken once per list: a second take keeps it.
  dxgkSetAdditionalMonitorModes(dxgk_, 0x20, {Timing(15400, false, 1920, 160, 1200, 35)});
  g_printed.clear();
  ZtgmGetAdditionalTargetModeList(adapter, 0x20);
  EXPECT_EQ(c->supplementaryModeCount, 2u);
  EXPECT_NE(g_printed.find("ZtgmGetAdditionalTargetModeList: return since VidPnTargetId(20) has already been init\n"),
            std::string::npos);
  // The monitor arriving again sets the output up anew (its lists rebuilt)
  // and takes the system's list of now: 1920 x 1200 at 154 MHz on 2080 x 1235.
  dxgkRecommendMonitorModes(dxgk_, 0x20);
  ASSERT_EQ(c->supplementaryModeCount, 1u);
  EXPECT_EQ(c->supplementaryModes[0].width, 1920u);
  EXPECT_EQ(c->supplementaryModes[0].refresh, 5995u);
  EXPECT_EQ(ZtgmIsSizeInModeList(c->modes, c->modeCount, 1280, 800), 0u);
}

TEST_F(MonitorModes, AnEdidOverrideOfTheRegistryBecomesTheOutputsEdid) {
  Start();
  // The CRT's monitor described for the DVI by the registry.
  std::vector<uint8_t> crtEdid;
  for (const DxgkChildDevice& child : dxgkChildDevices(dxgk_))
    if (child.descriptor.ChildUid == 0x1) crtEdid = child.edid;
  ASSERT_EQ(crtEdid.size(), 128u);
  dxgkSetMonitorEdidOverride(dxgk_, 0x20, crtEdid);
  biosClearCallLog();
  dxgkRecommendMonitorModes(dxgk_, 0x20);
  uint32_t device = 0, channel = 0;
  for (const BiosCall& call : biosCallLog())
    if (call.name == "CBiosSetEdid") device = call.arg0, channel = call.arg1;
  EXPECT_EQ(device, 0x20u);
  EXPECT_EQ(channel, 1u);
  // Without an override the monitor's own EDID is not handed back.
  dxgkSetMonitorEdidOverride(dxgk_, 0x20, {});
  biosClearCallLog();
  dxgkRecommendMonitorModes(dxgk_, 0x20);
  EXPECT_EQ(biosCallCount("CBiosSetEdid"), 0u);
}

// The arrival sets the DVI up: its refresh comes from "DVIRefresh", and a
// missing value stores the preferred refresh. The active output's arrival
// makes both view lists be built again.
TEST_F(MonitorModes, TheArrivalReadsTheOutputsRefreshAndDropsTheViewLists) {
  regSetDword(dxgkRegistryPath(dxgk_), "DVIRefresh", 7500);
  Start();
  const DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(adapter, 0x20);
  EXPECT_EQ(dvi->storedRefresh, 7500u);
  EXPECT_EQ(dvi->registryRefresh, 7500u);
  EXPECT_NE(g_printed.find("ZT: >> ZtgmUpdateDVIMonitorInfo\n"), std::string::npos);
  EXPECT_NE(g_printed.find("ZT: << ZtgmUpdateDVIMonitorInfo\n"), std::string::npos);
  ASSERT_EQ(ZtgmGenerateViewModeList(adapter, adapter->views, 0, 0, 0, 0x20, 0x20), 1u);
  ASSERT_NE(adapter->views[0].genPrimary, 0u);
  ASSERT_EQ(adapter->activeDevices & 0x20, 0x20u);
  dxgkRecommendMonitorModes(dxgk_, 0x20);
  EXPECT_EQ(adapter->views[0].genPrimary, 0u);
  EXPECT_EQ(dvi->storedRefresh, 7500u);  // read again before the first mode set
  // Once the first mode set is done an output set up before keeps the
  // refresh it is driven at; the value is not read again.
  regSetDword(dxgkRegistryPath(dxgk_), "DVIRefresh", 8500);
  adapter->firstModeSetDone = 1;
  dxgkRecommendMonitorModes(dxgk_, 0x20);
  EXPECT_EQ(dvi->storedRefresh, 6000u);
  EXPECT_EQ(dvi->refreshRate, 6000u);
}

TEST_F(MonitorModes, AMissingRefreshValueStoresThePreferredOne) {
  Start();
  RegValue value;
  ASSERT_TRUE(regGetValue(dxgkRegistryPath(dxgk_), "DVIRefresh", &value));
  EXPECT_EQ(value.data, (std::vector<uint8_t>{0x70, 0x17, 0, 0}));  // 6000
  EXPECT_FALSE(regGetValue(dxgkRegistryPath(dxgk_), "DVI2Refresh", &value));
}

}  // namespace
