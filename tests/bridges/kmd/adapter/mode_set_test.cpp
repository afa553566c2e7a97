// Mode setting on the display controllers of the booted default board: the
// set-mode request reaches the video-BIOS library as the 184-byte block, a
// repeated request skips the controller, the large desktop is shown as
// 2048 x 1536, the refresh override rewrites the request and its registry
// value, the suppressed bit keeps the hardware untouched, the split of the
// lit devices over the two controllers, and the smaller rules (colour
// format offset, HDTV technology, specific timings, aspect-kept viewports).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_services.h"
#include "adapter/device_context.h"
#include "adapter/display_neighbours.h"
#include "adapter/display_options.h"
#include "adapter/hdmi_module.h"
#include "adapter/driver_entry.h"
#include "adapter/device_combinations.h"
#include "adapter/mode_set.h"
#include "adapter/monitor_config.h"
#include "adapter/shrink_state.h"
#include "adapter/trace_log.h"
#include "gpu/kmd_gpu.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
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

class ModeSet : public ::testing::Test {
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
    // What a commit of a path to the CRT leaves: the CRT is the lit set.
    adapter->currentDevices = kDevCrt;
    biosClearCallLog();
    g_printed.clear();
  }
  void TearDown() override {
    biosRestoreFunctions();
    dxgkUnloadDriver();
  }
  // A request for the CRT in slot 1: bits, size, refresh x 100.
  static void Request(uint32_t* r, uint32_t bits, uint32_t w, uint32_t h, uint32_t refresh) {
    std::memset(r, 0, 24 * 4);
    r[0] = bits, r[2] = w, r[3] = h, r[5] = refresh;
    r[10] = kDevCrt, r[11] = w << 16 | h, r[12] = refresh;
  }
  DeviceContext* crt() { return ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt); }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
};

TEST_F(ModeSet, ARequestReachesTheLibraryAndARepeatIsSkipped) {
  uint32_t r[24];
  Request(r, 32, 800, 600, 6000);
  crt()->scalingCaps |= 0x40;  // a fixed-timing output
  // IGA1 shows the DVI: the DVI is turned off (0x4F61) and the CRT, new on
  // the controller, is not turned off again before it is turned on (0x4F60).
  ASSERT_EQ(ZtgmBiosSetActiveDevices(adapter, kDevDvi, 0), 0u);
  biosClearCallLog();
  ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  auto calls = [](uint32_t ax) {
    uint32_t n = 0;
    for (const BiosCall& c : biosCallLog()) n += c.name == "CBiosInt10" && c.arg0 == ax;
    return n;
  };
  EXPECT_EQ(calls(0x4F61), 1u);
  EXPECT_EQ(calls(0x4F60), 1u);
  // Nothing was committed, so the view's sizes are equal (0 x 0): a
  // fixed-timing output without the expand bit leaves the scaler off.
  EXPECT_EQ(adapter->modeSet.igas[0].scalingState, 0u);
  const CBiosSetModeParams* b = biosLastSetMode(0);
  ASSERT_NE(b, nullptr);
  const uint32_t expected[25] = {184, 1, 20, 800, 600, 32, 0, 40, 800, 600, 6000, 0, 0, 0, 0, 0, 0,
                                 16,  800, 600, 0, 0, 0, 92, 0};
  uint32_t words[46];
  std::memcpy(words, b, sizeof(words));
  for (uint32_t i = 0; i < 25; ++i) EXPECT_EQ(words[i], expected[i]) << "dword " << i;
  EXPECT_EQ(adapter->igaCurrentDevices[0], kDevCrt);
  EXPECT_EQ(adapter->igaCurrentDevices[1], 0u);
  EXPECT_EQ(adapter->activeDevices, kDevCrt);
  EXPECT_EQ(adapter->views[0].litDevices[0], kDevCrt);
  EXPECT_EQ(adapter->views[0].lastRequest[2], 800u);
  EXPECT_EQ(adapter->views[0].bytesPerLine, 3200u);
  EXPECT_EQ(adapter->firstModeSetDone, 1u);
  EXPECT_EQ(adapter->modeSet.igas[0].lastSet.sourceWidth, 800u);
  EXPECT_EQ(adapter->modeSet.igas[0].inUse, 1u);
  EXPECT_EQ(adapter->modeSet.igas[0].code, 0x40u);
  EXPECT_EQ(adapter->modeSet.igas[1].code, 0x4Fu);
  EXPECT_EQ(adapter->modeSet.currentTargets[0][0].refresh, 6000u);
  EXPECT_EQ(biosCallCount("CBiosSetModeToIGA"), 1u);
  EXPECT_NE(g_printed.find("ZT: DestModeParameters: XRes =  800, YRes =  600, RefreshRate = 6000, InterlaceFlag = 0x0"),
            std::string::npos);
  EXPECT_EQ(adapter->modeSetInProgress, 0u);
  EXPECT_EQ(g_printed.find("return fail!"), std::string::npos);
  EXPECT_EQ(biosRegister(0, 0x65), 3u);
  EXPECT_NE(adapter->modeSet.igas[0].flagWord & 0x4, 0u);  // one view, not suppressed

  // The same request again: the controller is skipped.
  g_printed.clear();
  ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  EXPECT_EQ(biosCallCount("CBiosSetModeToIGA"), 1u);
  EXPECT_NE(g_printed.find("IgaIndex=0, Device=0x1, because the mode set is the same with last time, so skip this "
                           "time\n"),
            std::string::npos);
  // Nothing was handed to the library; the pass ends with the suppressed bit clear.
  EXPECT_EQ(adapter->hotPlugStatus & kHotPlugModeSetSuppressed, 0);

  // Expanded into a larger target: the controller up-scales.
  Request(r, 32, 800, 600, 6000);
  r[11] = 1024u << 16 | 768;
  crt()->centerExpandMode = 0x2;
  ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  // The expand bit of a fixed-timing output turns the scaler state to 4.
  EXPECT_EQ(adapter->modeSet.igas[0].scalingState, 4u);
  EXPECT_EQ(biosLastSetMode(0)->ViewportWidth, 1024u);
  EXPECT_EQ(biosCallCount("CBiosSetModeToIGA"), 2u);

  // A request the library refuses fails and keeps the last set.
  Request(r, 32, 1024, 768, 6000);
  biosRemoveFunction("CBiosSetModeToIGA");
  EXPECT_FALSE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  EXPECT_NE(g_printed.find("ZT: ZtSetModeParam: CBiosSetModeToIGA return fail!\n"), std::string::npos);
  EXPECT_NE(g_printed.find("ZtgmNewSetMode:set mode fail! return!\n"), std::string::npos);
  EXPECT_EQ(adapter->modeSet.igas[0].lastSet.targetWidth, 1024u);
  EXPECT_EQ(adapter->modeSetInProgress, 0u);
  // A view index past the two views is refused before anything is set.
  biosRestoreFunctions();
  Request(r, 32, 640, 480, 6000);
  r[7] = 2;
  biosClearCallLog();
  EXPECT_FALSE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  EXPECT_EQ(biosCallCount("CBiosSetModeToIGA"), 0u);
}

TEST_F(ModeSet, SuppressedBitLargeDesktopAndRefreshOverride) {
  uint32_t r[24];
  // Suppressed: nothing reaches the hardware and the pass clears the bit.
  InterlockedOr(&adapter->hotPlugStatus, kHotPlugModeSetSuppressed);
  Request(r, 32, 800, 600, 6000);
  EXPECT_EQ(ZtgmNewSetMode(adapter, 0, r, kDevCrt), 1u);
  EXPECT_EQ(biosCallCount("CBiosSetModeToIGA"), 0u);
  EXPECT_EQ(biosCallCount("CBiosGetMIUTimeout"), 0u);
  EXPECT_EQ(ZtSetDisplayDevices(adapter, r, 0), 1u);
  EXPECT_EQ(adapter->hotPlugStatus & kHotPlugModeSetSuppressed, 0);
  EXPECT_EQ(biosCallCount("CBiosSetModeToIGA"), 0u);

  // 4095 x 1536 on a large desktop reaches the controller as 2048 x 1536.
  adapter->largeDesktop = 1;
  Request(r, 32, 4095, 1536, 6000);
  ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  const CBiosSetModeParams* b = biosLastSetMode(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->SourceWidth, 2048u);
  EXPECT_EQ(b->SourceHeight, 1536u);
  EXPECT_EQ(b->TargetWidth, 2048u);
  EXPECT_EQ(b->ViewportWidth, 2048u);
  EXPECT_EQ(b->ViewportHeight, 1536u);
  EXPECT_EQ(adapter->modeSet.fourKDesktop, 1u);
  EXPECT_EQ(adapter->modeSet.igas[0].viewportWidth, 2048u);

  // The refresh override: 5994 becomes 5900 and the registry holds 59.
  ASSERT_TRUE(regCreateKey("\\Registry\\Machine\\Software\\Microsoft\\DirectDraw"));
  adapter->largeDesktop = 0;
  adapter->modeSet.refreshOverride = 0x1;
  Request(r, 32, 800, 600, 5994);
  ZtgmApplyForcedRefreshRate(adapter, 0, r);
  EXPECT_EQ(adapter->views[0].lastRequest[5], 5900u);
  RegValue value;
  ASSERT_TRUE(regGetValue("\\Registry\\Machine\\Software\\Microsoft\\DirectDraw", "ForceRefreshRate", &value));
  EXPECT_EQ(value.type, 4u);
  EXPECT_EQ(value.data, (std::vector<uint8_t>{59, 0, 0, 0}));
  // With bit 17 the forced refresh of the adapter is taken.
  adapter->modeSet.refreshOverride = 0x20002;
  adapter->modeSet.forcedRefresh = 7500;
  ZtgmApplyForcedRefreshRate(adapter, 0, r);
  EXPECT_EQ(adapter->views[0].lastRequest[5], 7500u);
}

TEST_F(ModeSet, DevicesSplitOverTheTwoControllers) {
  struct Row {
    const char* what;
    uint32_t set, iga1, iga2;  // current controller sets
    BOOLEAN ok;
    uint32_t out1, out2;
  } const rows[] = {
      // The CRT stays where it is, though the DVI comes first by priority.
      {"the device on IGA1 stays", kDevCrt | kDevDvi, kDevCrt, 0, TRUE, kDevCrt, kDevDvi},
      {"the device on IGA2 stays", kDevCrt | kDevDvi, 0, kDevDvi, TRUE, kDevCrt, kDevDvi},
      {"a new pair starts by priority", kDevCrt | kDevDvi, 0, 0, TRUE, kDevDvi, kDevCrt},
      {"a crowded controller: by priority", kDevCrt | kDevDvi, kDevCrt | kDevHdmi1, 0, TRUE, kDevDvi, kDevCrt},
      {"a crowded second controller: by priority", kDevCrt | kDevDvi, 0, kDevDvi | kDevHdmi1, TRUE, kDevDvi,
       kDevCrt},
      {"one device", kDevCrt, kDevDvi, 0, TRUE, kDevCrt, 0},
      {"three devices", kDevCrt | kDevHdmi1 | kDevDvi, 0, 0, FALSE, 0, 0},
      {"no device", 0, 0, 0, FALSE, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    adapter->igaCurrentDevices[0] = row.iga1;
    adapter->igaCurrentDevices[1] = row.iga2;
    uint32_t pair[2] = {0xDEAD, 0xDEAD};
    EXPECT_EQ(ZtgmSplitDevicesToIgas(adapter, row.set, pair), row.ok);
    if (row.ok) {
      EXPECT_EQ(pair[0], row.out1);
      EXPECT_EQ(pair[1], row.out2);
    }
  }
  // A pair the library cannot light together.
  adapter->igaCurrentDevices[0] = adapter->igaCurrentDevices[1] = 0;
  const uint32_t supported = biosBoard().supportedDevices;
  biosBoard().supportedDevices = supported & ~kDevDvi;
  EXPECT_FALSE(ZtgmSplitDevicesToIgas(adapter, kDevCrt | kDevDvi));
  biosBoard().supportedDevices = supported;
  // A set that cannot be split ends the mode set before any controller.
  adapter->currentDevices = kDevCrt | kDevHdmi1 | kDevDvi;
  uint32_t r[24];
  Request(r, 32, 800, 600, 6000);
  EXPECT_EQ(ZtSetDisplayDevices(adapter, r, 0), 0u);
  EXPECT_EQ(biosCallCount("CBiosSetModeToIGA"), 0u);
  EXPECT_EQ(adapter->modeSetInProgress, 0u);
}

TEST_F(ModeSet, SmallRules) {
  struct Offset {
    uint32_t bits, bit, offset;
  } const offsets[] = {{32, 0x8, 1}, {32, 0x10, 2}, {32, 0x20, 3}, {32, 0x1, 0}, {16, 0x10, 0}, {8, 0x20, 0}};
  for (const Offset& o : offsets) EXPECT_EQ(ZtgmColourFormatOffset(adapter, o.bits, o.bit), o.offset) << o.bits;

  struct Tech {
    uint32_t w, h, scan, refresh, tvWord, tech;
  } const techs[] = {
      {720, 480, 0x2, 6000, 0, 64},           {720, 480, 0, 6000, 0, 48},
      {720, 576, 0x2, 5000, 0, 192},          {720, 576, 0, 5000, 0, 176},
      {1280, 720, 0, 5000, 0, 160},           {1280, 720, 0, 6000, 0, 32},
      {1920, 1080, 0, 5000, 0, 144},          {1920, 1080, 0, 5000, 0x20000000, 128},
      {1920, 1080, 0x2, 5000, 0x20000000, 144}, {1920, 1080, 0, 6000, 0x20000000, 0},
      {1920, 1080, 0, 6000, 0, 16},           {1920, 1080, 0x2, 6000, 0x20000000, 16},
      // Only bit 29 of the TV word makes 1080 progressive.
      {1920, 1080, 0, 6000, 0xDFFFFFFF, 16},  {1920, 1080, 0, 5000, 0x1, 144},
  };
  for (const Tech& t : techs) {
    uint32_t r[24] = {};
    r[2] = t.w, r[3] = t.h, r[4] = t.scan, r[5] = t.refresh;
    adapter->tvControlStateWord = t.tvWord;
    EXPECT_EQ(ZtgmDecideTechnologyFromMode(adapter, kDevHdtv, r), t.tech) << t.w << "x" << t.h << " " << t.refresh;
  }
  adapter->hdtvTechnology = 0x55;
  uint32_t big[24] = {};
  big[2] = 2560, big[3] = 1600, big[5] = 6000;
  g_printed.clear();
  EXPECT_EQ(ZtgmDecideTechnologyFromMode(adapter, kDevHdtv, big), 0x55u);
  EXPECT_NE(g_printed.find("ZtgmDecideTechnologyFromMode failed!, just keep old default.\n"), std::string::npos);

  // A specific timing: the first nine fields as they are, the clock from
  // the totals and refresh (10010 with a denominator, else 10000).
  SpecificTiming t{};
  t.Size = 88, t.LinkRate = 2, t.LaneCount = 4, t.BitDepthPerComponet = 8;
  t.HorTotal = 1344, t.VerTotal = 806, t.RefreshRate = 60, t.HorWidth = 1024, t.VerWidth = 768;
  CBiosModeSetTiming l{};
  ZtgmSpecificTimingToLibraryTiming(&t, &l);
  EXPECT_EQ(l.Size, 88u);
  EXPECT_EQ(l.LaneCount, 4u);
  EXPECT_EQ(l.BitDepthPerComponet, 8u);
  EXPECT_EQ(l.HorTotal, 1344u);
  EXPECT_EQ(l.VerWidth, 768u);
  EXPECT_EQ(l.PixelClock, 6499u);  // 1344 * 806 * 60 / 10000
  t.RefreshDenominator = 1001;
  ZtgmSpecificTimingToLibraryTiming(&t, &l);
  EXPECT_EQ(l.PixelClock, 6493u);  // / 10010

  // The monitor timing: totals from active + blanking, the clock in 10 kHz.
  ZtSetModeParam p{};
  p.sourceWidth = p.targetWidth = p.viewportWidth = 1024;
  p.sourceHeight = p.targetHeight = p.viewportHeight = 768;
  p.colorDepth = 32, p.refresh = 6000, p.monitorTimingFlag = 1;
  const uint32_t monitor[14] = {65000, 1024, 320, 0, 24, 136, 1, 768, 38, 0, 3, 6, 1, 0};
  std::memcpy(p.monitor, monitor, sizeof(monitor));
  ASSERT_EQ(ZtgmBiosSetModeToIGA(adapter, adapter->cbiosExtension, &p), 0u);
  const CBiosSetModeParams* b = biosLastSetMode(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->SpecificTimingFlag, 1u);
  EXPECT_EQ(b->Timing.Size, 84u);
  EXPECT_EQ(b->Timing.HorTotal, 1344u);
  EXPECT_EQ(b->Timing.VerTotal, 806u);
  EXPECT_EQ(b->Timing.HorSyncStart, 1048u);
  EXPECT_EQ(b->Timing.VerSyncStart, 771u);
  EXPECT_EQ(b->Timing.HorSyncWidth, 136u);
  EXPECT_EQ(b->Timing.VerSyncWidth, 6u);
  EXPECT_EQ(b->Timing.HSyncPolarity, 1u);
  EXPECT_EQ(b->Timing.HorWidth, 1024u);
  EXPECT_EQ(b->Timing.PixelClock, 6500u);
}

TEST_F(ModeSet, ViewportsAndTheSpecificTimingOfADevice) {
  DeviceContext* c = crt();
  uint32_t r[24];
  // A CRT with an expand word: the viewport is the target size.
  Request(r, 32, 800, 600, 6000);
  r[11] = 1024u << 16 | 768;
  c->centerExpandMode = 0x2;
  ZtSetModeParam p{};
  ZtgmBuildSetModeParam(adapter, kDevCrt, r, 0, &p);
  EXPECT_EQ(p.sourceWidth, 800u);
  EXPECT_EQ(p.targetWidth, 1024u);
  EXPECT_EQ(p.viewportWidth, 1024u);
  EXPECT_EQ(p.viewportHeight, 768u);
  EXPECT_EQ(p.interlace, 0u);
  // An interlaced target (slot flag bit 1).
  r[13] = 0x2;
  p = ZtSetModeParam{};
  ZtgmBuildSetModeParam(adapter, kDevCrt, r, 0, &p);
  EXPECT_EQ(p.interlace, 1u);
  r[13] = 0;
  // Centred: the source size.
  c->centerExpandMode = 0x1;
  p = ZtSetModeParam{};
  ZtgmBuildSetModeParam(adapter, kDevCrt, r, 0, &p);
  EXPECT_EQ(p.viewportWidth, 800u);
  EXPECT_EQ(p.viewportHeight, 600u);

  // Aspect kept on a panel: the width from the fit height, made a multiple
  // of 8 (up from a remainder of 4, else (w - 7) down), 8 less when that
  // passes the fit width; a source too wide takes the fit width instead.
  DeviceContext* lcd = ZtgmGetDeviceContextFromDeviceType(adapter, kDevLcd);
  lcd->centerExpandMode = 0x4;
  struct Row {
    uint32_t sw, sh, tw, th, vw, vh;
  } const rows[] = {
      {800, 600, 1280, 1024, 1280, 960},    // 1365 is wider than 1280
      {640, 480, 1920, 1080, 1440, 1080},   // 1440, a multiple of 8
      {1280, 1024, 1920, 1080, 1352, 1080}, // 1350 up to 1352
      {1024, 600, 1920, 1080, 1832, 1080},  // 1843 to 1836 down to 1832
      {1280, 720, 1366, 768, 1360, 768},    // 1365 up to 1368, past 1366: 1360
      {720, 400, 1920, 1080, 1920, 1066},   // 1944 is wider than 1920
  };
  for (const Row& row : rows) {
    uint32_t q[24] = {};
    q[0] = 32, q[2] = row.sw, q[3] = row.sh, q[5] = 6000;
    q[10] = kDevLcd, q[11] = row.tw << 16 | row.th, q[12] = 6000;
    p = ZtSetModeParam{};
    ZtgmBuildSetModeParam(adapter, kDevLcd, q, 0, &p);
    EXPECT_EQ(p.viewportWidth, row.vw) << row.sw << "x" << row.sh << " on " << row.tw << "x" << row.th;
    EXPECT_EQ(p.viewportHeight, row.vh) << row.sw << "x" << row.sh << " on " << row.tw << "x" << row.th;
  }

  // The adapter's specific-timing record of the device: 96, the flag and
  // the record in the parameters.
  SpecificTimingRecord& s = adapter->specificTimings[c->deviceIndex & 15];
  s.valid = 1;
  s.timing.Size = 88;
  s.timing.HorTotal = 1056;
  c->centerExpandMode = 0x1;
  p = ZtSetModeParam{};
  ZtgmBuildSetModeParam(adapter, kDevCrt, r, 0, &p);
  EXPECT_EQ(p.timingSize, 96u);
  EXPECT_EQ(p.specificTimingFlag, 1u);
  EXPECT_EQ(p.timing.HorTotal, 1056u);
  // A colour-depth bit of a 32-bit format adds its offset.
  r[1] = 0x10;
  p = ZtSetModeParam{};
  ZtgmBuildSetModeParam(adapter, kDevCrt, r, 0, &p);
  EXPECT_EQ(p.colorDepth, 34u);
}

// The shrink state: the adjustable window of a device of the shrink-adjust
// set (the display option, here naming the CRT), the fixed-step flag, the
// window of a custom-mode device from its target, and the plain window of
// any other scaled device.
TEST_F(ModeSet, ShrinkStates) {
  regSetDword(dxgkRegistryPath(dxgk_), "UseShrinkAdjustSizeDevices", kDevCrt);
  ZtgmReadDisplayOptions(adapter);
  DeviceContext* tv = crt();
  ZtSetModeParam p{};
  p.sourceWidth = 800, p.sourceHeight = 600, p.targetWidth = 1024, p.targetHeight = 768;
  struct Row {
    uint32_t native, tvFormat, fixedStep;
    uint32_t hRange, hStart, vRange, vStart;
    float hStep, vStep;
    uint32_t hPos, vPos, hPosSteps, vPosSteps, hRangeSteps, vRangeSteps;
  } const rows[] = {
      {1024u << 16 | 768, 0, 0, 256, 768, 192, 576, 32.0f, 24.0f, 960, 720, 6, 6, 8, 8},
      {720u << 16 | 480, 0, 0, 192, 528, 128, 352, 24.0f, 16.0f, 672, 448, 6, 6, 8, 8},
      {640u << 16 | 480, 0, 0, 160, 480, 120, 360, 20.0f, 15.0f, 620, 465, 7, 7, 8, 8},
      {640u << 16 | 480, 1, 0, 160, 480, 120, 360, 20.0f, 15.0f, 600, 465, 6, 7, 8, 8},
      {1024u << 16 | 768, 0, 1, 256, 768, 192, 576, 2.0f, 2.0f, 960, 720, 96, 72, 128, 96},
      {1366u << 16 | 768, 0, 0, 320, 1046, 179, 589, 40.0f, 22.0f, 1286, 721, 6, 6, 8, 8},  // 341 down to 320
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.native >> 16);
    tv->nativeSize = r.native;
    tv->tvFormat = r.tvFormat;
    tv->scaling = DeviceScaling{};
    tv->scaling.needsScaling = 1;
    adapter->featureFlags = r.fixedStep ? (adapter->featureFlags | 0x1000u) : (adapter->featureFlags & ~0x1000u);
    ZtgmComputeScaling(adapter, &p, tv);
    const ShrinkState& s = tv->scaling.shrink;
    EXPECT_EQ(s.baseWidth, r.native >> 16);
    EXPECT_EQ(s.hSize, r.native >> 16);
    EXPECT_EQ(s.vSize, r.native & 0xFFFF);
    EXPECT_EQ(s.hRange, r.hRange);
    EXPECT_EQ(s.hStart, r.hStart);
    EXPECT_EQ(s.vRange, r.vRange);
    EXPECT_EQ(s.vStart, r.vStart);
    EXPECT_EQ(s.hStep, r.hStep);
    EXPECT_EQ(s.vStep, r.vStep);
    EXPECT_EQ(s.hPosition, r.hPos);
    EXPECT_EQ(s.vPosition, r.vPos);
    EXPECT_EQ(s.hPositionSteps, r.hPosSteps);
    EXPECT_EQ(s.vPositionSteps, r.vPosSteps);
    EXPECT_EQ(s.hRangeSteps, r.hRangeSteps);
    EXPECT_EQ(s.vRangeSteps, r.vRangeSteps);
  }
  adapter->featureFlags &= ~0x1000u;

  // A custom-mode device that needs no scaling: the window from the target.
  tv->customModesEnabled = 1;
  tv->nativeSize = 1024u << 16 | 768;
  tv->scaling = DeviceScaling{};
  tv->scaling.shrink.reserved27[0] = 0x77;  // cleared with the rest
  ZtgmComputeScaling(adapter, &p, tv);
  const ShrinkState& s = tv->scaling.shrink;
  EXPECT_EQ(s.baseWidth, 1024u);
  EXPECT_EQ(s.baseHeight, 768u);
  EXPECT_EQ(s.hStep, 16.0f);  // 1024 / 8 halved three times
  EXPECT_EQ(s.hStart, 896u);
  EXPECT_EQ(s.hRange, 128u);
  EXPECT_EQ(s.vRange, 96u);
  EXPECT_EQ(s.vStart, 672u);
  EXPECT_EQ(s.vStep, 12.0f);
  EXPECT_EQ(s.hRangeSteps, 8u);
  EXPECT_EQ(s.hPositionSteps, 8u);
  EXPECT_EQ(s.vPositionSteps, 8u);
  EXPECT_EQ(s.hStepsLeft, 0u);
  EXPECT_EQ(s.reserved27[0], 0u);

  // Any other scaled device: the window is the source.
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, kDevDvi);
  c->nativeSize = 1280u << 16 | 1024;
  c->scaling = DeviceScaling{};
  c->scaling.needsScaling = 1;
  ZtgmComputeScaling(adapter, &p, c);
  EXPECT_EQ(c->scaling.shrink.baseWidth, 800u);
  EXPECT_EQ(c->scaling.shrink.hSize, 800u);
  EXPECT_EQ(c->scaling.shrink.hStart, 800u);
  EXPECT_EQ(c->scaling.shrink.vSize, 600u);
  EXPECT_EQ(c->scaling.shrink.hStep, 0.0f);
  ZtgmStubLogReset();
}

}  // namespace

namespace {

// After the first mode set every set request stores which devices are lit
// for the connected set (the light-on record).
TEST_F(ModeSet, ASetRequestAfterTheFirstStoresTheLitDevicesOfTheConnection) {
  uint32_t r[24];
  Request(r, 32, 800, 600, 6000);
  ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  uint32_t lit = 0x77;
  if (ZtgmGetLightOnDevicesForConnection(adapter, adapter->connectedDevices, &lit) == 0)
    EXPECT_NE(lit, adapter->activeDevices) << "the first set stores nothing";
  Request(r, 32, 1024, 768, 6000);
  ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
  lit = 0;
  ASSERT_EQ(ZtgmGetLightOnDevicesForConnection(adapter, adapter->connectedDevices, &lit), 0);
  EXPECT_EQ(lit, adapter->activeDevices);
  EXPECT_NE(lit, 0u);
}

}  // namespace

// A mode set on the lead adapter of a linked set turns off, afterwards, the
// outputs lit on both display controllers of every other adapter of that set
// (read with 0x4F91, turned off with 0x4F61 per lit controller); a second lead,
// or an adapter of another set, keeps its outputs.
TEST_F(ModeSet, AModeSetOnALinkedSetTurnsOffTheOtherAdaptersOutputs) {
  AdapterBoard board = adapterDefaultBoard();  // a second board on its own bus and windows
  board.bus = board.rootPortDevice = 3;
  board.mmioBase = 0xFC100000u;
  board.videoMemoryBase = 0xD4000000u;
  board.memorySize = 64ull << 20;
  board.primary = false;
  board.interruptVector = 21;
  ZtAdapter* hw = adapterCreate(board);
  ASSERT_NE(hw, nullptr);
  ZtAdapter* first = dxgkAdapterHardware(dxgk_);
  DxgkAdapter* second = nullptr;
  ASSERT_EQ(dxgkAddAdapter(hw, &second), STATUS_SUCCESS);
  ASSERT_EQ(dxgkStartAdapter(second), STATUS_SUCCESS);
  AdapterContext* other = nullptr;
  struct Case {
    const char* name;
    uint32_t otherValue;  // the linked-set value LinkDevice reads for the second adapter
    bool turnedOff;
  } cases[] = {
      {"second adapter of the set", 0x01020002, true},
      {"another lead of the set", 0x00020003, false},
      {"second adapter of another set", 0x01020004, false},
  };
  uint32_t request[24];
  uint32_t width = 640;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two adapters are added again with their link values, so that
    // LinkDevice reads them: this one leads set 1 of two adapters.
    regSetDword(dxgkClassKeyOf(first), "ZTGDW_VISTA_CHAIN_INFO", 0x00020003);
    regSetDword(dxgkClassKeyOf(hw), "ZTGDW_VISTA_CHAIN_INFO", c.otherValue);
    ASSERT_EQ(dxgkRemoveAdapter(dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(dxgkRemoveAdapter(second), STATUS_SUCCESS);
    ASSERT_EQ(dxgkAddAdapter(first, &dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(dxgkAddAdapter(hw, &second), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(second), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
    other = static_cast<AdapterContext*>(dxgkMiniportContext(second));
    ASSERT_EQ(adapter->chainHead, other->chainHead);
    adapter->currentDevices = kDevCrt;
    // Both controllers lit before the set.
    ULONG both[2] = {kDevCrt, kDevDvi};
    ASSERT_EQ(ZtgmBiosSetActiveDevices(adapter, both[0], both[1]), 0u);
    Request(request, 32, width, 480, 6000);
    width += 160;  // a new size each time, so the controller is set
    biosClearCallLog();
    ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, request));
    // The calls after the last controller set.
    const auto& log = biosCallLog();
    size_t last = 0;
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].name == "CBiosSetModeToIGA") last = i;
    ASSERT_NE(last, 0u);
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    for (size_t i = last + 1; i < log.size(); ++i)
      if (log[i].name == "CBiosInt10" && (log[i].arg0 == 0x4F91 || log[i].arg0 == 0x4F61))
        calls.emplace_back(log[i].arg0, log[i].arg1);
    // The board's library is shared: the second adapter reads the CRT lit on
    // IGA1 and nothing on IGA2, which is skipped.
    const std::vector<std::pair<uint32_t, uint32_t>> off = {{0x4F91, 0}, {0x4F61, 0}};
    if (c.turnedOff) EXPECT_EQ(calls, off);
    else EXPECT_TRUE(calls.empty());
  }
  dxgkUnloadDriver();
  adapterDestroy(hw);
}

// Packed-pixel panels of board class 1: the monitor configuration's mode of
// the request's size and refresh says how the panel's parts split the
// picture, and the controller is set to one part; a custom timing of that
// mode reaches the library as the controller's timing. A matching mode
// whose refresh cannot be computed fails the set.
TEST_F(ModeSet, APackedPixelPanelIsSetToOnePartOfIt) {
  const std::string file =
      "[MonitorList]\r\nFirst=Panel\r\n[Panel]\r\nMonitor=Mon\r\n[Mon]\r\nName=P\r\n"
      "Mode0_InputSignal=COLOR24\r\nMode0_DispPartComposition=2PART_LENGTHWAYS\r\n"
      "Mode0_ScanLineDirection=RIGHT_DOWN\r\nMode0_DispTmgType=STANDARD\r\nMode0_DispAreaSize=1024, 768\r\n"
      "Mode1_InputSignal=COLOR24\r\nMode1_DispPartComposition=4PART_SIDEWAYS\r\n"
      "Mode1_ScanLineDirection=DOWN_LEFT\r\nMode1_DispTmgType=CUSTOM\r\nMode1_DispTmgIndex=1\r\n"
      "Mode1_DispAreaSize=800, 600\r\n"
      "DispTmg1_DotClock=40000\r\nDispTmg1_HActive=800\r\nDispTmg1_HBlanking=256\r\n"
      "DispTmg1_VActive=600\r\nDispTmg1_VBlanking=28\r\nDispTmg1_HSyncOffset=40\r\nDispTmg1_HSyncPulseWidth=128\r\n"
      "DispTmg1_VSyncOffset=1\r\nDispTmg1_VSyncPulseWidth=4\r\n"
      "Mode2_InputSignal=COLOR24\r\nMode2_DispPartComposition=2PART_SIDEWAYS\r\n"
      "Mode2_ScanLineDirection=RIGHT_DOWN\r\nMode2_DispTmgType=CUSTOM\r\nMode2_DispTmgIndex=2\r\n"
      "Mode2_DispAreaSize=1280, 1024\r\nDispTmg2_DotClock=1\r\n"
      "Mode3_InputSignal=COLOR24\r\nMode3_DispPartComposition=2PART_SIDEWAYS\r\n"
      "Mode3_ScanLineDirection=LEFT_UP\r\nMode3_DispTmgType=STANDARD\r\nMode3_DispAreaSize=1280, 720\r\n";
  ZtgmFreeMonitorConfigTable(adapter);
  ASSERT_EQ(ZtgmParsePackedPixelMonitorConfigurationFile(adapter, file.data(), static_cast<ULONG>(file.size())), 0);
  adapter->featureByte |= kFeaturePackedPixel;
  adapter->boardClass = 1;
  std::memset(crt()->monitorConfigName, 0, sizeof(crt()->monitorConfigName));
  std::memcpy(crt()->monitorConfigName, "P", 1);  // as detection names the attached panel
  crt()->inputSignalType[0] = 5;
  struct Case {
    const char* name;
    uint32_t w, h, refresh, rotation;
    ULONG result;
    uint32_t sourceW, sourceH, targetW, targetH;
    uint32_t timingFlag, horTotal, pixelClock;
  } cases[] = {
      {"two parts lengthways, across: half the lines", 1024, 768, 6000, 1, 1, 1024, 384, 1024, 384, 0, 0, 0},
      {"another refresh: the whole picture", 1024, 768, 7500, 1, 1, 1024, 768, 1024, 768, 0, 0, 0},
      {"four parts sideways, down: a quarter of the lines, the panel's timing", 800, 600, 6000, 1, 1, 800, 150,
       800, 150, 1, 1056, 4000},
      {"turned 90 degrees: listed with the sides exchanged", 600, 800, 6000, 2, 1, 600, 200, 600, 200, 1, 1056,
       4000},
      {"turned 270 degrees", 600, 800, 6000, 4, 1, 600, 200, 600, 200, 1, 1056, 4000},
      {"turned 180 degrees: listed as it is", 600, 800, 6000, 3, 1, 600, 800, 600, 800, 0, 0, 0},
      {"two parts sideways, across from the right: half the width", 1280, 720, 6000, 1, 1, 640, 720, 640, 720, 0, 0,
       0},
      {"a timing without a refresh", 1280, 1024, 6000, 1, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  uint32_t r[24];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request(r, 32, c.w, c.h, c.refresh);
    r[6] = c.rotation;
    adapter->modeSet.igas[0].lastSet = ZtSetModeParam{};
    biosClearCallLog();
    EXPECT_EQ(ZtgmApplyForcedRefreshRate(adapter, 0, r), c.result);
    if (!c.result) {
      EXPECT_EQ(biosCallCount("CBiosSetModeToIGA"), 0u);
      continue;
    }
    const CBiosSetModeParams* b = biosLastSetMode(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SourceWidth, c.sourceW);
    EXPECT_EQ(b->SourceHeight, c.sourceH);
    EXPECT_EQ(b->TargetWidth, c.targetW);
    EXPECT_EQ(b->TargetHeight, c.targetH);
    EXPECT_EQ(b->ViewportHeight, c.sourceH);
    EXPECT_EQ(b->SpecificTimingFlag, c.timingFlag);
    if (c.timingFlag) {
      EXPECT_EQ(b->Timing.HorTotal, c.horTotal);
      EXPECT_EQ(b->Timing.VerTotal, 628u);
      EXPECT_EQ(b->Timing.HorSyncStart, 840u);
      EXPECT_EQ(b->Timing.PixelClock, c.pixelClock);
    }
  }
  ZtgmFreeMonitorConfigTable(adapter);
}

// Packed-pixel DisplayPort panels of board class 1 without a configuration:
// a source whose sides exchanged are one of the panel's kept sizes is set
// at the kept size; a size as kept, a size past the count, another monitor
// type or board class keep the request's size.
TEST_F(ModeSet, ATurnedDisplayPortPanelIsSetAtItsKeptSize) {
  adapter->featureByte |= kFeaturePackedPixel;
  biosBoard().supportedDevices |= CBIOS_DEVICE_DP5 | CBIOS_DEVICE_DP6;
  for (uint32_t device : {kDevDp5, kDevDp6, kDevCrt}) {
    DeviceContext* d = ZtgmGetDeviceContextFromDeviceType(adapter, device);
    ASSERT_NE(d, nullptr);
    std::memset(d->monitorConfigName, 0, sizeof(d->monitorConfigName));
    d->tiledModes[0] = ZtMode{};
    d->tiledModes[0].width = 1080, d->tiledModes[0].height = 1920;
    d->tiledModes[1] = ZtMode{};
    d->tiledModes[1].width = 768, d->tiledModes[1].height = 1366;
  }
  struct Case {
    const char* name;
    uint32_t device, boardClass, monitorType, count, w, h;
    uint32_t setW, setH;
  } cases[] = {
      {"the first kept size turned", kDevDp5, 1, 0x40, 2, 1920, 1080, 1080, 1920},
      {"the second kept size turned", kDevDp6, 1, 0x40, 2, 1366, 768, 768, 1366},
      {"a kept size as it is", kDevDp5, 1, 0x40, 2, 1080, 1920, 1080, 1920},
      {"past the count", kDevDp5, 1, 0x40, 1, 1366, 768, 1366, 768},
      {"a DVI monitor", kDevDp5, 1, 0x10, 2, 1920, 1080, 1920, 1080},
      {"board class 2", kDevDp5, 2, 0x40, 2, 1920, 1080, 1920, 1080},
      {"a CRT", kDevCrt, 1, 0x40, 2, 1920, 1080, 1920, 1080},
  };
  uint32_t r[24];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceContext* d = ZtgmGetDeviceContextFromDeviceType(adapter, c.device);
    adapter->boardClass = c.boardClass;
    adapter->currentDevices = c.device;
    d->monitorType = c.monitorType;
    d->tiledModeCount = c.count;
    Request(r, 32, c.w, c.h, 6000);
    r[10] = c.device;
    for (IgaModeRecord& g : adapter->modeSet.igas) g.lastSet = ZtSetModeParam{};
    biosClearCallLog();
    EXPECT_EQ(ZtgmApplyForcedRefreshRate(adapter, 0, r), 1u);
    const CBiosSetModeParams* b = biosLastSetMode(0) ? biosLastSetMode(0) : biosLastSetMode(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SourceWidth, c.setW);
    EXPECT_EQ(b->SourceHeight, c.setH);
    EXPECT_EQ(b->TargetWidth, c.setW);
    EXPECT_EQ(b->TargetHeight, c.setH);
    EXPECT_EQ(b->ViewportWidth, c.setW);
    EXPECT_EQ(b->ViewportHeight, c.setH);
  }
  // A packed-pixel output runs at 32 bits unless a channel takes input
  // signal 5, which keeps the request's depth plus 2.
  DeviceContext* dp = ZtgmGetDeviceContextFromDeviceType(adapter, kDevDp5);
  adapter->currentDevices = kDevDp5;
  const struct {
    uint32_t first, second, depth;
  } depths[] = {{0, 0, 32}, {5, 0, 18}, {0, 5, 18}};
  for (const auto& d : depths) {
    dp->inputSignalType[0] = d.first, dp->inputSignalType[1] = d.second;
    Request(r, 16, 800, 600, 6000);
    r[10] = kDevDp5;
    for (IgaModeRecord& g : adapter->modeSet.igas) g.lastSet = ZtSetModeParam{};
    biosClearCallLog();
    EXPECT_EQ(ZtgmApplyForcedRefreshRate(adapter, 0, r), 1u);
    const CBiosSetModeParams* b = biosLastSetMode(0) ? biosLastSetMode(0) : biosLastSetMode(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SourceColorDepth, d.depth) << d.first << " " << d.second;
  }
  dp->inputSignalType[0] = dp->inputSignalType[1] = 0;
}

// Gray-scale DVI panels of board class 2 (EDID manufacturer bytes 0x41
// 0xD2) at their preferred 1920 x 1080: the source takes the shape the
// panel lists for the view's rotation, and the library's timing of that
// size becomes the controller's timing with two (10 and 12 bit) or three
// (8 bit) gray pixels in each colour pixel of the active width; a colour
// panel (text "Color24" or a non-zero display type) keeps its width.
TEST_F(ModeSet, AGrayscalePanelRunsItsOwnTimingAtItsPreferredSize) {
  adapter->featureByte |= kFeaturePackedPixel;
  adapter->currentDevices = kDevDvi;
  BiosOutput* out = biosOutput(CBIOS_DEVICE_DVI);
  ASSERT_NE(out, nullptr);
  ASSERT_GE(out->edid.size(), 128u);
  const std::vector<uint8_t> original = out->edid;
  const std::vector<CBiosModeEntry> modes = out->modes;
  // The panel's EDID, as its detection reads it.
  auto plug = [&](uint8_t maker, uint8_t displayType, uint8_t depthBits, bool colourText) {
    std::vector<uint8_t> e = original;
    e[8] = 0x41, e[9] = maker;
    e[24] = static_cast<uint8_t>((e[24] & ~0x18) | displayType);
    e[37] = depthBits;
    if (colourText) {
      const uint8_t text[18] = {0, 0, 0, 0xFE, 0, 'C', 'o', 'l', 'o', 'r', '2', '4', '\n', ' ', ' ', ' ', ' ', ' '};
      std::memcpy(e.data() + 108, text, 18);
    }
    uint8_t sum = 0;
    for (uint32_t i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + e[i]);
    e[127] = static_cast<uint8_t>(0x100 - sum);
    out->edid = e;
    ZtgmInitDisplayDevices(adapter, kDevDvi);
  };
  struct Case {
    const char* name;
    uint32_t boardClass;
    uint8_t maker, displayType, depthBits;
    bool colourText, portraitListed, timingOffered;
    uint32_t w, h, rotation;
    uint32_t sourceW, sourceH, timingFlag, horWidth, horTotal, verTotal, pixelClock;
  } cases[] = {
      {"12 bit, no portrait listed: turned, half width", 2, 0xD2, 0, 0x40, false, false, true, 1920, 1080, 1, 540,
       1920, 1, 540, 700, 1955, 8211},
      {"nothing said: as 12 bit", 2, 0xD2, 0, 0x00, false, false, true, 1920, 1080, 1, 540, 1920, 1, 540, 700, 1955,
       8211},
      {"10 bit", 2, 0xD2, 0, 0x20, false, false, true, 1920, 1080, 1, 540, 1920, 1, 540, 700, 1955, 8211},
      {"8 bit: a third", 2, 0xD2, 0, 0x10, false, false, true, 1920, 1080, 1, 360, 1920, 1, 360, 520, 1955, 6099},
      {"the colour text keeps the width", 2, 0xD2, 0, 0x40, true, false, true, 1920, 1080, 1, 1080, 1920, 1, 1080,
       1240, 1955, 14545},
      {"a colour display type keeps the width", 2, 0xD2, 0x08, 0x10, false, false, true, 1920, 1080, 1, 1080, 1920,
       1, 1080, 1240, 1955, 14545},
      {"portrait listed: kept", 2, 0xD2, 0, 0x40, false, true, true, 1920, 1080, 1, 960, 1080, 1, 960, 1120, 1115,
       7492},
      {"turned view, no portrait listed: kept", 2, 0xD2, 0, 0x40, false, false, true, 1920, 1080, 2, 960, 1080, 1,
       960, 1120, 1115, 7492},
      {"turned view, portrait listed: turned", 2, 0xD2, 0, 0x40, false, true, true, 1920, 1080, 4, 540, 1920, 1,
       540, 700, 1955, 8211},
      {"the preferred size turned, its other shape listed: kept", 2, 0xD2, 0, 0x40, false, false, true, 1080, 1920,
       1, 540, 1920, 1, 540, 700, 1955, 8211},
      {"no timing from the library: turned only", 2, 0xD2, 0, 0x40, false, false, false, 1920, 1080, 1, 1080, 1920,
       0, 0, 0, 0, 0},
      {"another size", 2, 0xD2, 0, 0x40, false, false, true, 1280, 1024, 1, 1280, 1024, 0, 0, 0, 0, 0},
      {"the preferred width only", 2, 0xD2, 0, 0x40, false, false, true, 1920, 1200, 1, 1920, 1200, 0, 0, 0, 0, 0},
      {"the preferred height only", 2, 0xD2, 0, 0x40, false, false, true, 1600, 1080, 1, 1600, 1080, 0, 0, 0, 0, 0},
      {"another maker", 2, 0xD3, 0, 0x40, false, false, true, 1920, 1080, 1, 1920, 1080, 0, 0, 0, 0, 0},
      {"board class 1", 1, 0xD2, 0, 0x40, false, false, true, 1920, 1080, 1, 1920, 1080, 0, 0, 0, 0, 0},
  };
  uint32_t r[24];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plug(c.maker, c.displayType, c.depthBits, c.colourText);
    DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(adapter, kDevDvi);
    ASSERT_EQ(dvi->edid[9], c.maker);
    out->modes = modes;
    if (c.portraitListed) {
      CBiosModeEntry portrait = modes.empty() ? CBiosModeEntry{} : modes[0];
      portrait.Width = 1080, portrait.Height = 1920, portrait.Refresh = 6000;
      out->modes.push_back(portrait);
    }
    biosRestoreFunctions();
    if (!c.timingOffered) biosRemoveFunction("CBiosGetModeTiming");
    adapter->boardClass = c.boardClass;
    Request(r, 32, c.w, c.h, 6000);
    r[6] = c.rotation;
    r[10] = kDevDvi;
    for (IgaModeRecord& g : adapter->modeSet.igas) g.lastSet = ZtSetModeParam{};
    biosClearCallLog();
    EXPECT_EQ(ZtgmApplyForcedRefreshRate(adapter, 0, r), 1u);
    const CBiosSetModeParams* b = biosLastSetMode(0) ? biosLastSetMode(0) : biosLastSetMode(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SourceWidth, c.sourceW);
    EXPECT_EQ(b->SourceHeight, c.sourceH);
    EXPECT_EQ(b->TargetWidth, c.sourceW);
    EXPECT_EQ(b->ViewportWidth, c.sourceW);
    EXPECT_EQ(b->ViewportHeight, c.sourceH);
    EXPECT_EQ(b->SpecificTimingFlag, c.timingFlag);
    if (!c.timingFlag) continue;
    EXPECT_EQ(b->Timing.HorWidth, c.horWidth);
    EXPECT_EQ(b->Timing.HorTotal, c.horTotal);
    EXPECT_EQ(b->Timing.VerTotal, c.verTotal);
    EXPECT_EQ(b->Timing.HorSyncStart, c.horWidth + 48);
    EXPECT_EQ(b->Timing.HorSyncWidth, 32u);
    EXPECT_EQ(b->Timing.VerSyncStart, c.verTotal - 32);
    EXPECT_EQ(b->Timing.VerSyncWidth, 5u);
    EXPECT_EQ(b->Timing.HSyncPolarity, 0u);
    EXPECT_EQ(b->Timing.VSyncPolarity, 1u) << "the library's negative vertical sync";
    EXPECT_EQ(b->Timing.PixelClock, c.pixelClock);
  }
  biosRestoreFunctions();
  out->edid = original;
  out->modes = modes;
}

namespace {

// The depth handed to the library: an input signal of type 5 adds 2 to the
// request's bits only on a packed-pixel board (feature byte bit 0x04).
TEST_F(ModeSet, SignalType5AddsTwoBitsOnlyOnAPackedPixelBoard) {
  struct Row {
    uint8_t featureByte;
    uint32_t signal0, signal1, depth;
  } const rows[] = {
      {0x00, 5, 0, 32}, {0xFB, 5, 5, 32}, {0x04, 5, 0, 34}, {0x04, 0, 5, 34}, {0x04, 4, 6, 32}, {0xFF, 0, 5, 34},
  };
  const uint8_t kept = adapter->featureByte;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "feature byte 0x" << std::hex << unsigned{row.featureByte});
    adapter->featureByte = row.featureByte;
    crt()->inputSignalType[0] = row.signal0;
    crt()->inputSignalType[1] = row.signal1;
    uint32_t r[24];
    Request(r, 32, 800, 600, 6000);
    ZtSetModeParam p{};
    ZtgmBuildSetModeParam(adapter, kDevCrt, r, 0, &p);
    EXPECT_EQ(p.colorDepth, row.depth);
  }
  adapter->featureByte = kept;
}

// A controller whose output scales takes bit 31 in its flag word when the
// output's state word has bit 27; the output's bits 22-27 replace the old ones.
TEST_F(ModeSet, AScalingOutputsBit27SetsBit31OfItsControllersFlagWord) {
  struct Row {
    uint32_t before, state, needsScaling, after;
  } const rows[] = {
      {0x00000001, 0x00000000, 1, 0x00000005},  // bit 0 alone is not bit 27
      {0x00000001, 0x08000000, 1, 0x88000005},
      {0x0FC00001, 0x08400000, 1, 0x88400005},
      {0x00000001, 0x08000000, 0, 0x08000005},  // no scaling: bit 31 stays clear
  };
  DeviceContext* c = crt();
  ASSERT_NE(c->monitorType & 0x27, 0u);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "state 0x" << std::hex << row.state);
    adapter->igaCurrentDevices[0] = kDevCrt;
    adapter->igaCurrentDevices[1] = 0;
    adapter->twoIndependentViews = 0;
    c->stateWord = row.state;
    c->scaling.needsScaling = row.needsScaling;
    adapter->modeSet.igas[0].flagWord = row.before;
    ZtgmUpdateIgaFlags(adapter);
    EXPECT_EQ(adapter->modeSet.igas[0].flagWord, row.after);
  }
}

// With the software shrink a custom mode smaller than the source shrinks the
// source to it; the shrink is exact when the viewport is the shrunk source.
TEST_F(ModeSet, ASoftwareShrinkIsExactWhenTheViewportIsTheShrunkSource) {
  struct Row {
    uint32_t srcW, srcH, customW, customH;
    uint32_t shrunkW, shrunkH, shrinking, exact;
  } const rows[] = {
      {1024, 768, 800, 600, 800, 600, 1, 1},
      {1024, 600, 1000, 800, 1000, 600, 1, 0},   // the height is not shrunk
      {800, 768, 1000, 600, 800, 600, 1, 0},     // the width is not shrunk
      {800, 600, 1024, 768, 800, 600, 0, 0},     // larger: no shrink
  };
  DeviceContext* c = crt();
  ZtMode* const keptModes = c->modes;
  const uint32_t keptCount = c->modeCount;
  const uint8_t keptFeature = adapter->featureByte;
  adapter->featureByte |= 0x02;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.srcW << "x" << row.srcH << " into " << row.customW << "x" << row.customH);
    ZtMode mode{};
    mode.width = 1280, mode.height = 1024, mode.customWidth = row.customW, mode.customHeight = row.customH;
    c->modes = &mode;
    c->modeCount = 1;
    c->scaling = DeviceScaling{};
    uint32_t r[24];
    Request(r, 32, row.srcW, row.srcH, 6000);
    r[11] = 1280u << 16 | 1024;
    ZtSetModeParam p{};
    ZtgmBuildSetModeParam(adapter, kDevCrt, r, 0, &p);
    EXPECT_EQ(p.sourceWidth, row.shrunkW);
    EXPECT_EQ(p.sourceHeight, row.shrunkH);
    EXPECT_EQ(p.viewportWidth, row.customW);
    EXPECT_EQ(p.viewportHeight, row.customH);
    EXPECT_EQ(c->scaling.shrinking, row.shrinking);
    EXPECT_EQ(c->scaling.shrinkExact, row.exact);
  }
  c->modes = keptModes;
  c->modeCount = keptCount;
  adapter->featureByte = keptFeature;
}

// A device's specific timing replaces the target by the source only on the
// DisplayPort outputs DP5 and DP6.
TEST_F(ModeSet, ASpecificTimingSetsOnlyADisplayPortOutputAtItsSource) {
  struct Row {
    uint32_t device, targetW, targetH;
  } const rows[] = {{kDevCrt, 1024, 768}, {kDevDvi, 1024, 768}, {kDevDp5, 800, 600}, {kDevDp6, 800, 600}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "device 0x" << std::hex << row.device);
    DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, row.device);
    if (!c) {
      adapter->supportedDeviceMask |= row.device;
      ZtgmInitSupportedDeviceContexts(adapter);
      c = ZtgmGetDeviceContextFromDeviceType(adapter, row.device);
    }
    ASSERT_NE(c, nullptr);
    c->centerExpandMode = 0x2;
    adapter->specificTimings[c->deviceIndex & 15].valid = 1;
    uint32_t r[24];
    Request(r, 32, 800, 600, 6000);
    r[10] = row.device, r[11] = 1024u << 16 | 768;
    ZtSetModeParam p{};
    ZtgmBuildSetModeParam(adapter, row.device, r, 0, &p);
    EXPECT_EQ(p.specificTimingFlag, 1u);
    EXPECT_EQ(p.targetWidth, row.targetW);
    EXPECT_EQ(p.targetHeight, row.targetH);
    EXPECT_EQ(p.viewportWidth, row.targetW);
    EXPECT_EQ(p.viewportHeight, row.targetH);
    adapter->specificTimings[c->deviceIndex & 15].valid = 0;
  }
}

// After the controllers are set: the chip of generic id 14 takes CRTC 0x88 =
// 0xC0 and 0xBC = 0x20, and on one view the controller without the view's
// device keeps no I2C port.
TEST_F(ModeSet, GenericChip14RegistersAndTheUnusedControllersI2cPort) {
  struct Row {
    uint32_t genericChipId;
    uint8_t cr88, crBC;
  } const rows[] = {{13, 0x00, 0x00}, {16, 0x00, 0x00}, {14, 0xC0, 0x20}};  // the chip 14 last: the registers stay
  const uint32_t kept = adapter->genericChipId;
  // The library's registers outlive the case: they are put back at the end.
  const uint8_t keptCr88 = biosRegister(0, 0x88), keptCrBC = biosRegister(0, 0xBC);
  crt()->i2cPort = 0x31;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.genericChipId);
    adapter->genericChipId = row.genericChipId;
    adapter->modeSet.igaI2cPorts[0] = adapter->modeSet.igaI2cPorts[1] = 0x55;
    for (IgaModeRecord& g : adapter->modeSet.igas) g.lastSet = ZtSetModeParam{};
    uint32_t r[24];
    Request(r, 32, 800, 600, 6000);
    ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
    EXPECT_EQ(biosRegister(0, 0x88), row.cr88);
    EXPECT_EQ(biosRegister(0, 0xBC), row.crBC);
    EXPECT_EQ(biosRegister(0, 0xBD), 0u);
    EXPECT_EQ(adapter->modeSet.igaI2cPorts[0], 0x31u);
    EXPECT_EQ(adapter->modeSet.igaI2cPorts[1], 0u);
  }
  adapter->genericChipId = kept;
  biosSetRegister(0, 0x88, keptCr88);
  biosSetRegister(0, 0xBC, keptCrBC);
}

// The refresh handed to the library is the output's listed refresh of the
// request's scan type (bit 1 of the request's scan word is interlaced).
TEST_F(ModeSet, TheRefreshIsTheListedOneOfTheRequestsScanType) {
  ZtMode modes[2] = {};
  modes[0].width = 1920, modes[0].height = 1080, modes[0].refresh = 5900, modes[0].scan = 0x1;
  modes[1].width = 1920, modes[1].height = 1080, modes[1].refresh = 5994, modes[1].scan = 0x2;
  struct Row {
    uint32_t scanWord, refresh;
  } const rows[] = {{0x0, 5900}, {0x1, 5900}, {0x2, 5994}, {0x3, 5994}};
  DeviceContext* c = crt();
  ZtMode* const keptModes = c->modes;
  const uint32_t keptCount = c->modeCount;
  c->modes = modes;
  c->modeCount = 2;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.scanWord);
    uint32_t r[24];
    Request(r, 32, 1920, 1080, 5994);  // 59 hertz: both modes match by rate
    r[4] = row.scanWord;
    ZtSetModeParam p{};
    ZtgmBuildSetModeParam(adapter, kDevCrt, r, 0, &p);
    EXPECT_EQ(p.refresh, row.refresh);
    EXPECT_EQ(adapter->modeSet.currentTargets[0][0].refresh, row.refresh);
  }
  c->modes = keptModes;
  c->modeCount = keptCount;
}

// On the chips 0x900F and 0x6122 each controller is told after the mode set
// whether it shares its line buffer; other chips are not told.
TEST_F(ModeSet, TwoChipsShareTheLineBufferAfterAModeSet) {
  struct Row {
    uint16_t deviceId;
    uint32_t bits;
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // (controller, on)
  } const rows[] = {
      {0x900F, 32, {{0, 1}, {1, 1}, {0, 1}}},
      {0x6122, 32, {{0, 1}, {1, 1}, {0, 1}}},
      // 8 bits per pixel: the set controller's flag word holds 64 (no
      // tiling), so it does not share, nor is it told again.
      {0x900F, 8, {{0, 0}, {1, 1}}},
      {0x9045, 32, {}},
      {0x6123, 32, {}},
  };
  const uint16_t kept = adapter->deviceId;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "chip 0x" << std::hex << row.deviceId << std::dec << ", " << row.bits << " bits");
    adapter->deviceId = row.deviceId;
    for (IgaModeRecord& g : adapter->modeSet.igas) g.lastSet = ZtSetModeParam{};
    biosClearCallLog();
    uint32_t r[24];
    Request(r, row.bits, 800, 600, 6000);
    ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    for (const BiosCall& call : biosCallLog())
      if (call.name == "CBiosMeridal2Meridal3LinebufferSharing") calls.emplace_back(call.arg0, call.arg1);
    EXPECT_EQ(calls, row.calls);
  }
  adapter->deviceId = kept;
}

}  // namespace

namespace {

// After a mode set the chip 0x900F, and the chip 0x6122 with its audio
// driver installed, reprograms the audio codec whose saved control has bit 4:
// the codec's control word 0x8280 takes bit 1 and loses bit 0.
TEST_F(ModeSet, TheAudioCodecIsReprogrammedAfterAModeSetOnTwoChips) {
  struct Row {
    uint16_t deviceId;
    uint32_t audioDriver, control;
  } const rows[] = {{0x9045, 1, 0x1}, {0x6122, 0, 0x1}, {0x900F, 0, 0x2}, {0x6122, 1, 0x2}};
  ZtAdapter* hw = adapterAt(0);
  const uint16_t kept = adapter->deviceId;
  adapterRegPoke(hw, kAdapterMmio, 0x82A0, 4, 0x10);  // the codec is on when the engines are set up
  adapter->familyDeviceId = 0x900F;
  adapter->osVersion = 0x601;
  adapter->supportedCaps = 0x800;
  ZtgmFreeHdmiModule(adapter);
  ASSERT_EQ(ZtgmInitHdmiModule(adapter), 0u);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "chip 0x" << std::hex << row.deviceId << " driver " << row.audioDriver);
    adapter->deviceId = row.deviceId;
    adapter->hdAudioDriverInstalled = row.audioDriver;
    adapterRegPoke(hw, kAdapterMmio, 0x8280, 4, 0x1);
    for (IgaModeRecord& g : adapter->modeSet.igas) g.lastSet = ZtSetModeParam{};
    uint32_t r[24];
    Request(r, 32, 800, 600, 6000);
    ASSERT_TRUE(ZtgmApplyForcedRefreshRate(adapter, 0, r));
    EXPECT_EQ(adapterRegPeek(hw, kAdapterMmio, 0x8280, 4) & 0x3, row.control);
  }
  ZtgmFreeHdmiModule(adapter);
  adapter->deviceId = kept;
}

}  // namespace
