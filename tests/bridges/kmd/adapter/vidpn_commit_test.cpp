// DxgkDdiCommitVidPn on a started adapter with VidPNs of the graphics
// kernel: the mode request a pinned path becomes, connectivity refusals,
// darkening, the failure of the mode set reported back, a custom mode and
// the saved topology kept across a power cycle of the adapter, the display
// settings of the first boot, the third source of a packed-pixel adapter
// and a wide desktop split over linked adapters.
#include <gtest/gtest.h>

#include <dxgk/dxgk_present.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <vector>
#include <string>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/custom_modes.h"
#include "adapter/display_options.h"
#include "adapter/device_context.h"
#include "adapter/driver_entry.h"
#include "adapter/trace_log.h"
#include "adapter/vidpn_commit.h"
#include "adapter/view_mode_lists.h"
#include "gpu/gart_buffers.h"
#include "gpu/kmd_gpu.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "dxgkrnl_vidpn_control.h"
#include "ntos_control.h"
#include "registry_store.h"
#include "sandbox.h"
#include "ztbios_control.h"

namespace {

using namespace ztplat;

std::string g_printed;
void Collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_printed += message->Text;
}
const ZtgmWppController g_controller = {Collect, nullptr, 0xFFFFFFFFu, 255};

class Commit : public ::testing::Test {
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
    Configure();
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
    vidPn = dxgkVidPnCreate();
    dxgkVidPnClearMisuse();
    ZtgmStubLogReset();
    g_printed.clear();
  }
  // Registry values and files the adapter finds at its start.
  virtual void Configure() {}
  void TearDown() override {
    EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 0u);
    EXPECT_TRUE(dxgkVidPnMisuse().empty());
    dxgkVidPnDestroy(vidPn);
    ZtgmStubLogReset();
    dxgkUnloadDriver();
  }
  NTSTATUS Enum(D3DKMDT_ENUMCOFUNCMODALITY_PIVOT_TYPE pivot) {
    DXGKARG_ENUMVIDPNCOFUNCMODALITY args{};
    args.hConstrainingVidPn = vidPn;
    args.EnumPivotType = pivot;
    return dxgkDriverTable()->DxgkDdiEnumVidPnCofuncModality(adapter, &args);
  }
  NTSTATUS CommitIt(D3DKMDT_MONITOR_CONNECTIVITY_CHECKS checks = D3DKMDT_MCC_ENFORCE, uint32_t source = 0) {
    DXGKARG_COMMITVIDPN args{};
    args.hFunctionalVidPn = vidPn;
    args.AffectedVidPnSourceId = source;
    args.MonitorConnectivityChecks = checks;
    args.hPrimaryAllocation = reinterpret_cast<HANDLE>(0x1234);
    return dxgkDriverTable()->DxgkDdiCommitVidPn(adapter, &args);
  }
  // A path to the CRT with 800 x 600 X8R8G8B8 pinned and 800 x 600 at 60 Hz.
  void PinCrt800() {
    ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
    ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
    for (const auto& m : dxgkVidPnSourceModes(vidPn, 0))
      if (m.Format.Graphics.PrimSurfSize.cx == 800 && m.Format.Graphics.PixelFormat == 21)
        ASSERT_EQ(dxgkVidPnPinSourceMode(vidPn, 0, m.Id), STATUS_SUCCESS);
    ASSERT_EQ(Enum(D3DKMDT_EPT_VIDPNSOURCE), STATUS_SUCCESS);
    for (const auto& t : dxgkVidPnTargetModes(vidPn, kDevCrt))
      if (t.VideoSignalInfo.VSyncFreq.Numerator == 60000 && t.VideoSignalInfo.ScanLineOrdering == 1)
        ASSERT_EQ(dxgkVidPnPinTargetMode(vidPn, kDevCrt, t.Id), STATUS_SUCCESS);
    ASSERT_EQ(dxgkVidPnSetPathTransformation(vidPn, 0, kDevCrt, D3DKMDT_VPPS_IDENTITY, D3DKMDT_VPPR_IDENTITY),
              STATUS_SUCCESS);
  }

  // Paths from source 0 to each target in order with a source of sw x sh
  // (X8R8G8B8) and, per target, a 60 Hz progressive target mode and the
  // scaling given.
  struct PathPin {
    uint32_t target, width, height;
    D3DKMDT_VIDPN_PRESENT_PATH_SCALING scaling;
  };
  void PinPaths(uint32_t sw, uint32_t sh, std::initializer_list<PathPin> pins) {
    for (const PathPin& p : pins) ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, p.target), STATUS_SUCCESS);
    ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
    for (const PathPin& p : pins)
      ASSERT_EQ(dxgkVidPnSetPathTransformation(vidPn, 0, p.target, p.scaling, D3DKMDT_VPPR_IDENTITY), STATUS_SUCCESS);
    bool pinned = false;
    for (const auto& m : dxgkVidPnSourceModes(vidPn, 0))
      if (!pinned && m.Format.Graphics.PrimSurfSize.cx == sw && m.Format.Graphics.PrimSurfSize.cy == sh &&
          m.Format.Graphics.PixelFormat == 21) {
        ASSERT_EQ(dxgkVidPnPinSourceMode(vidPn, 0, m.Id), STATUS_SUCCESS);
        pinned = true;
      }
    ASSERT_TRUE(pinned) << sw << "x" << sh;
    ASSERT_EQ(Enum(D3DKMDT_EPT_VIDPNSOURCE), STATUS_SUCCESS);
    for (const PathPin& p : pins) {
      pinned = false;
      for (const auto& t : dxgkVidPnTargetModes(vidPn, p.target))
        if (!pinned && t.VideoSignalInfo.ActiveSize.cx == p.width && t.VideoSignalInfo.ActiveSize.cy == p.height &&
            t.VideoSignalInfo.VSyncFreq.Numerator == 60000 && t.VideoSignalInfo.ScanLineOrdering == 1) {
          ASSERT_EQ(dxgkVidPnPinTargetMode(vidPn, p.target, t.Id), STATUS_SUCCESS);
          pinned = true;
        }
      ASSERT_TRUE(pinned) << p.target << ": " << p.width << "x" << p.height;
    }
  }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
  D3DKMDT_HVIDPN vidPn = nullptr;
};

TEST_F(Commit, APinnedPathBecomesTheViewsModeAndReachesTheModeSet) {
  PinCrt800();
  g_printed.clear();
  ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt)->centerExpandMode = 0x86;  // aspect kept before
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  // The set-mode request reached the display controller of the CRT.
  const CBiosSetModeParams* set = biosLastSetMode(0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->SourceWidth, 800u);
  EXPECT_EQ(set->SourceHeight, 600u);
  EXPECT_EQ(set->TargetRefresh, 6000u);
  EXPECT_EQ(set->IgaIndex, 0u);
  EXPECT_EQ(adapter->igaCurrentDevices[0], kDevCrt);
  const ViewInfo& v = adapter->views[0];
  EXPECT_EQ(v.pathDevices[0], kDevCrt);
  EXPECT_EQ(v.committedModes[0].width, 800u);
  EXPECT_EQ(v.committedModes[0].height, 600u);
  EXPECT_EQ(v.committedModes[0].refresh, 6000u);
  EXPECT_EQ(v.committedModes[0].bytesPerPixel, 4u);
  EXPECT_EQ(v.committedModes[0].rotation, 1u);
  EXPECT_EQ(v.committedTargets[0].width, 800u);
  EXPECT_EQ(v.committedSource.Format.Graphics.PixelFormat, 21u);
  EXPECT_EQ(v.primaryAllocation, reinterpret_cast<HANDLE>(0x1234));
  EXPECT_EQ(adapter->currentDevices, kDevCrt);
  EXPECT_EQ(adapter->committedVidPn, vidPn);
  EXPECT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt)->centerExpandMode & 0xFF, 0x01u);
  EXPECT_NE(g_printed.find("Scaling for Device 0x1 is IDENTITY\n"), std::string::npos);
  EXPECT_NE(g_printed.find("Source Mode: PrimSurfSize.cx = 800 PrimSurfSize.cy = 600 VisibleRegionSize.cx = 800, "
                           "VisibleRegionSize.cy = 600 bpp = 32\n"),
            std::string::npos);
  EXPECT_NE(g_printed.find("Target Mode: VideoSignalInfo.ActiveSize.cx = 800 VideoSignalInfo.ActiveSize.cy = 600 "
                           "RefreshRate = 6000 InterlaceProgressiveCaps = 0\n"),
            std::string::npos);
}

TEST_F(Commit, AFailedModeSetIsReportedAndUnconnectedTargetsAreRefusedFirst) {
  PinCrt800();
  biosRemoveFunction("CBiosSetModeToIGA");
  EXPECT_EQ(CommitIt(), STATUS_UNSUCCESSFUL);
  biosRestoreFunctions();
  EXPECT_NE(g_printed.find("ZT: ZtSetModeParam: CBiosSetModeToIGA return fail!\n"), std::string::npos);
  EXPECT_NE(g_printed.find("VidPnSetModeWrapper return FAIL! \n"), std::string::npos);
  EXPECT_EQ(adapter->committedVidPn, nullptr);

  // A target without a monitor, with the checks enforced: nothing is set.
  D3DKMDT_HVIDPN other = dxgkVidPnCreate();
  ASSERT_EQ(adapter->connectedDevices & kDevLcd, 0u);
  ASSERT_EQ(dxgkVidPnAddPath(other, 0, kDevLcd), STATUS_SUCCESS);
  std::swap(other, vidPn);
  ZtgmStubLogReset();
  biosClearCallLog();
  g_printed.clear();
  EXPECT_EQ(CommitIt(D3DKMDT_MCC_ENFORCE), STATUS_GRAPHICS_INVALID_VIDPN_TOPOLOGY);
  EXPECT_NE(g_printed.find("                                   Devices 0x2 are not connected!\n"), std::string::npos);
  EXPECT_EQ(biosCallCount("CBiosSetModeToIGA"), 0u);
  std::swap(other, vidPn);
  dxgkVidPnDestroy(other);
  EXPECT_EQ(CommitIt(D3DKMDT_MCC_ENFORCE, 3), STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE);
}

// The path's scaling sets the CRT's centre/expand bits (0x01 identity,
// 0x02 expand, 0x04 keep aspect, 0x80 scaled), names itself in the log and
// reaches the request's path word; a custom scaling leaves the bits alone.
TEST_F(Commit, ThePathsScalingSetsTheCentreExpandBits) {
  struct Case {
    D3DKMDT_VIDPN_PRESENT_PATH_SCALING scaling;
    uint32_t before, after;
    const char* line;
  } cases[] = {
      {D3DKMDT_VPPS_IDENTITY, 0x86, 0x01,
       "==================================> GetVideoModeInfoFromPresentPathInfo: Scaling for Device 0x1 is IDENTITY\n"},
      {D3DKMDT_VPPS_CENTERED, 0x06, 0x81,
       "=================================> GetVideoModeInfoFromPresentPathInfo: Scaling for Device 0x1 is CENTERED\n"},
      {D3DKMDT_VPPS_STRETCHED, 0x05, 0x82,
       "=================================> GetVideoModeInfoFromPresentPathInfo: Scaling for Device 0x1 is STRETCHED\n"},
      {D3DKMDT_VPPS_ASPECTRATIOCENTEREDMAX, 0x01, 0x86,
       "===============================> GetVideoModeInfoFromPresentPathInfo: Scaling for Device 0x1 is ASPECT RATIO "
       "CENTERED MAX\n"},
      {D3DKMDT_VPPS_CUSTOM, 0x45, 0x45, nullptr},
  };
  ASSERT_NE(adapter->osVersion, 0x600u);  // not the system that may keep the aspect bit when stretching
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scaling);
    dxgkVidPnDestroy(vidPn);
    vidPn = dxgkVidPnCreate();
    PinPaths(800, 600, {{kDevCrt, 800, 600, c.scaling}});
    DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
    crt->centerExpandMode = c.before;
    g_printed.clear();
    ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
    EXPECT_EQ(crt->centerExpandMode & 0xFF, c.after);
    EXPECT_EQ(adapter->views[0].lastRequest[15] & 0xFF, c.after);
    if (c.line) EXPECT_NE(g_printed.find(c.line), std::string::npos) << g_printed;
    else EXPECT_EQ(g_printed.find("GetVideoModeInfoFromPresentPathInfo: Scaling for Device"), std::string::npos);
  }
}

TEST_F(Commit, AHalfPinnedPathSaysWhatIsPinned) {
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
  ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
  ASSERT_EQ(dxgkVidPnPinSourceMode(vidPn, 0, dxgkVidPnSourceModes(vidPn, 0)[0].Id), STATUS_SUCCESS);
  ASSERT_EQ(dxgkVidPnSetPathTransformation(vidPn, 0, kDevCrt, D3DKMDT_VPPS_CENTERED, D3DKMDT_VPPR_ROTATE90),
            STATUS_SUCCESS);
  g_printed.clear();
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE), STATUS_SUCCESS);
  EXPECT_NE(g_printed.find("CommitVidPnPresentPath: MonitorConnectivityChecks == D3DKMDT_MCC_IGNORE\n"),
            std::string::npos);
  EXPECT_NE(g_printed.find("(pPinnedVidPnSourceModeInfo) = 0X1, pPinnedVidPnTargetModeInfo = 0X0\n"),
            std::string::npos);
  EXPECT_NE(g_printed.find("Scaling for Device 0x1 is CENTERED\n"), std::string::npos);
  EXPECT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt)->centerExpandMode & 0x87, 0x81u);
  EXPECT_EQ(adapter->views[0].committedModes[0].rotation, 2u);
  EXPECT_NE(g_printed.find("Scaling = 2 \n********\n"), std::string::npos);
}

// An empty VidPn after a lit CRT turns the CRT off (one 0x4F61 on IGA1);
// while the adapter resumes the outputs stay as they are. The same mode
// committed again switches the CRT on again.
TEST_F(Commit, AnEmptyVidPnDarkensTheControllersAndSucceeds) {
  PinCrt800();
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  ASSERT_EQ(adapter->igaCurrentDevices[0], 0x1u);
  ASSERT_EQ(biosOutput(kDevCrt)->powerState, 0u);
  for (uint32_t resumePending : {1u, 0u}) {
    SCOPED_TRACE(resumePending);
    dxgkVidPnDestroy(vidPn);
    vidPn = dxgkVidPnCreate();
    adapter->resumePendingWord = resumePending;
    biosClearCallLog();
    g_printed.clear();
    EXPECT_EQ(CommitIt(), STATUS_SUCCESS);
    EXPECT_NE(g_printed.find("CommitVidPnPresentPath: The Input VidPn is empty!\n"), std::string::npos);
    EXPECT_EQ(biosCallCount("CBiosSetModeToIGA"), 0u);
    EXPECT_EQ(adapter->committedVidPn, vidPn);
    uint32_t off = 0;
    for (const BiosCall& c : biosCallLog()) off += c.name == "CBiosInt10" && c.arg0 == 0x4F61 && c.arg1 == 0;
    EXPECT_EQ(off, resumePending ? 0u : 1u);
    EXPECT_EQ(biosOutput(kDevCrt)->powerState, resumePending ? 0u : 4u);
  }
  // The same mode again lights the CRT again (0x4F60 on IGA1).
  dxgkVidPnDestroy(vidPn);
  vidPn = dxgkVidPnCreate();
  PinCrt800();
  biosClearCallLog();
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  uint32_t on = 0;
  for (const BiosCall& c : biosCallLog()) on += c.name == "CBiosInt10" && c.arg0 == 0x4F60 && c.arg1 == 0;
  EXPECT_EQ(on, 1u);
  EXPECT_EQ(biosOutput(kDevCrt)->powerState, 0u);
}

// Two sources, one per output (the DVI, the primary output, on the first
// controller; the CRT on the second): a source that loses its path takes
// its output out of its controller's set and switches it off through that
// controller; the view forgets its devices and the other source stays lit.
TEST_F(Commit, ADarkenedSourcesOutputGoesOffOnItsController) {
  // Source 0 on the CRT and source 1 on the DVI, each at 800 x 600 and 60 Hz,
  // without the source named by `dark`.
  auto pin = [&](int dark) {
    dxgkVidPnDestroy(vidPn);
    vidPn = dxgkVidPnCreate();
    const uint32_t targets[2] = {kDevCrt, kDevDvi};
    for (uint32_t s = 0; s < 2; ++s)
      if (static_cast<int>(s) != dark) ASSERT_EQ(dxgkVidPnAddPath(vidPn, s, targets[s]), STATUS_SUCCESS);
    ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
    for (uint32_t s = 0; s < 2; ++s) {
      if (static_cast<int>(s) == dark) continue;
      for (const auto& m : dxgkVidPnSourceModes(vidPn, s))
        if (m.Format.Graphics.PrimSurfSize.cx == 800 && m.Format.Graphics.PixelFormat == 21) {
          ASSERT_EQ(dxgkVidPnPinSourceMode(vidPn, s, m.Id), STATUS_SUCCESS);
          break;
        }
    }
    ASSERT_EQ(Enum(D3DKMDT_EPT_VIDPNSOURCE), STATUS_SUCCESS);
    for (uint32_t s = 0; s < 2; ++s) {
      if (static_cast<int>(s) == dark) continue;
      for (const auto& m : dxgkVidPnTargetModes(vidPn, targets[s]))
        if (m.VideoSignalInfo.ActiveSize.cx == 800 && m.VideoSignalInfo.VSyncFreq.Numerator == 60000) {
          ASSERT_EQ(dxgkVidPnPinTargetMode(vidPn, targets[s], m.Id), STATUS_SUCCESS);
          break;
        }
    }
  };
  struct Case {
    uint32_t dark, controller, off, lit;
  } cases[] = {{1, 0, kDevDvi, kDevCrt}, {0, 1, kDevCrt, kDevDvi}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dark);
    pin(-1);
    ASSERT_EQ(CommitIt(D3DKMDT_MCC_ENFORCE, D3DDDI_ID_ALL), STATUS_SUCCESS);
    ASSERT_EQ(adapter->igaCurrentDevices[c.controller], c.off);
    ASSERT_EQ(adapter->views[c.dark].pathDevices[0], c.off);
    pin(static_cast<int>(c.dark));
    biosClearCallLog();
    ASSERT_EQ(CommitIt(D3DKMDT_MCC_ENFORCE, c.dark), STATUS_SUCCESS);
    std::vector<uint32_t> offs;  // controllers told to switch outputs off
    for (const BiosCall& b : biosCallLog())
      if (b.name == "CBiosInt10" && b.arg0 == 0x4F61) offs.push_back(b.arg1);
    EXPECT_EQ(offs, std::vector<uint32_t>{c.controller});
    EXPECT_EQ(biosOutput(c.off)->powerState, 4u);
    EXPECT_EQ(adapter->igaCurrentDevices[c.controller], 0u);
    EXPECT_EQ(adapter->igaCurrentDevices[1 - c.controller], c.lit);
    EXPECT_EQ(adapter->views[c.dark].pathDevices[0], 0u);
    EXPECT_EQ(adapter->views[c.dark].litDevices[0], 0u);
    EXPECT_EQ(adapter->currentDevices, c.lit);
  }
}

// The scan line of a committed CRT (IGA1, 600 active lines) from CRTC 0x3E
// (bits 3-10) and 0x3A (bits 0-2, bit 6 as bit 11); from line 600 on the
// target is in its vertical blank.
TEST_F(Commit, TheScanLineOfACommittedTarget) {
  PinCrt800();
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  struct Case {
    uint8_t r3e, r3a;
    uint32_t line;
    BOOLEAN blank;
  } cases[] = {
      {0x4A, 0x07, 599, FALSE}, {0x4B, 0x00, 600, TRUE}, {0x00, 0x05, 5, FALSE},
      {0x00, 0x40, 2048, TRUE}, {0xFF, 0x47, 4095, TRUE}, {0x20, 0x38, 256, FALSE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    biosSetRegister(0, 0x3E, k.r3e);
    biosSetRegister(0, 0x3A, k.r3a);
    biosSetRegister(10, 0x3E, 0x11);  // IGA2 is not read
    DXGKARG_GETSCANLINE args{};
    args.VidPnTargetId = kDevCrt;
    ASSERT_EQ(dxgkDriverTable()->DxgkDdiGetScanLine(adapter, &args), STATUS_SUCCESS);
    EXPECT_EQ(args.ScanLine, k.line);
    EXPECT_EQ(args.InVerticalBlank, k.blank);
  }
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiGetScanLine(adapter, nullptr), STATUS_INVALID_PARAMETER);
}

TEST_F(Commit, RequestWordsFromAModeRequest) {
  uint32_t r[24] = {};
  r[0] = 16, r[2] = 1280, r[3] = 1024, r[4] = 0x2, r[5] = 7500, r[6] = 2;
  ZtMode m{};
  ASSERT_EQ(ZtgmPathModeToTargetInfo(r, &m), STATUS_SUCCESS);
  EXPECT_EQ(m.width, 1280u);
  EXPECT_EQ(m.height, 1024u);
  EXPECT_EQ(m.refresh, 7500u);
  EXPECT_EQ(m.scan, 2u);
  EXPECT_EQ(m.bytesPerPixel, 2u);
  EXPECT_EQ(m.rotation, 2u);
  r[4] = 0;
  ZtgmPathModeToTargetInfo(r, &m);
  EXPECT_EQ(m.scan, 1u);
  EXPECT_EQ(ZtgmPathModeToTargetInfo(nullptr, &m), STATUS_UNSUCCESSFUL);
  adapter->igaCurrentDevices[0] = 0x21;
  EXPECT_TRUE(ZtgmRemoveDeviceFromIga(adapter, 0x20));
  EXPECT_EQ(adapter->igaCurrentDevices[0], 0x1u);
  EXPECT_FALSE(ZtgmRemoveDeviceFromIga(adapter, 0x20));
  EXPECT_FALSE(ZtgmRemoveDeviceFromIga(adapter, 0x3));
}

// Hiding a committed source turns its controller's outputs off (0x4F61)
// and the controller's screen off; showing it turns them on again. An
// output already off stays untouched while the source is hidden; a source
// with nothing lit succeeds without a call; an unknown source fails.
TEST_F(Commit, SourceVisibilitySwitchesTheOutputsOfTheSourcesController) {
  PinCrt800();
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  auto visibility = [&](uint32_t source, bool visible) {
    DXGKARG_SETVIDPNSOURCEVISIBILITY args{};
    args.VidPnSourceId = source;
    args.Visible = visible ? TRUE : FALSE;
    return dxgkDriverTable()->DxgkDdiSetVidPnSourceVisibility(adapter, &args);
  };
  auto powerCalls = [] {
    uint32_t n = 0;
    for (const BiosCall& c : biosCallLog())
      n += c.name == "CBiosInt10" && (c.arg0 == 0x4F60 || c.arg0 == 0x4F61);
    return n;
  };
  struct Step {
    const char* name;
    uint32_t source;
    bool visible;
    NTSTATUS status;
    uint32_t calls;        // 0x4F60 / 0x4F61 calls
    uint32_t crtPower;     // the CRT's power state after (0 on, 4 off)
    bool screenOn;         // IGA1's screen after
  } steps[] = {
      {"hide", 0, false, STATUS_SUCCESS, 1, 4, false},
      {"hide again: the CRT is already off", 0, false, STATUS_SUCCESS, 0, 4, false},
      {"show", 0, true, STATUS_SUCCESS, 1, 0, true},
      {"show again: the CRT is on", 0, true, STATUS_SUCCESS, 1, 0, true},
      {"a source with nothing lit", 1, false, STATUS_SUCCESS, 0, 0, true},
      {"no such source", 2, false, STATUS_UNSUCCESSFUL, 0, 0, true},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.name);
    biosClearCallLog();
    EXPECT_EQ(visibility(k.source, k.visible), k.status);
    EXPECT_EQ(powerCalls(), k.calls);
    EXPECT_EQ(biosOutput(kDevCrt)->powerState, k.crtPower);
    EXPECT_EQ(biosIgaScreenOn(0), k.screenOn);
  }
  EXPECT_EQ(dxgkDriverTable()->DxgkDdiSetVidPnSourceVisibility(adapter, nullptr), STATUS_INVALID_PARAMETER);
  // With packed-pixel support the screen switch is not there: nothing is
  // switched and the request fails.
  adapter->featureByte |= kFeaturePackedPixel;
  biosClearCallLog();
  EXPECT_EQ(visibility(0, false), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(powerCalls(), 0u);
  EXPECT_EQ(biosCallCount("CBiosSetIgaScreenOnOffState"), 0u);
  ASSERT_EQ(ZtgmStubLogCount(), 1u);
  EXPECT_STREQ(ZtgmStubLogEntry(0), "ZtgmSetPackedPixelSourceVisibility");
}

// The first commit after the first boot's topology recommendation leaves
// the committed mode for the next start: view 0's key of the current
// hardware profile (made, with its parent, when missing) and one "Mon"
// subkey per active device get the attachment, colour depth, refresh and
// size, and nothing else. Later commits write nothing.
TEST_F(Commit, TheFirstCommitAfterTheFirstBootWritesTheDisplaySettings) {
  const std::string profile =
      "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\System\\CurrentControlSet"
      "\\Control\\VIDEO";
  const std::string own = dxgkRegistryPath(dxgk_);
  const std::string view0 = profile + own.substr(own.find("Video") + 5);
  auto values = [](const std::string& key) {
    std::string out;
    for (const std::string& name : regValueNames(key)) {
      RegValue v;
      uint32_t word = 0xEEEEEEEE;
      if (regGetValue(key, name, &v) && v.type == 4 && v.data.size() == 4) std::memcpy(&word, v.data.data(), 4);
      out += name + "=" + std::to_string(word) + " ";
    }
    return out;
  };
  const std::string written =
      "Attach.ToDesktop=1 DefaultSettings.BitsPerPel=32 DefaultSettings.VRefresh=60 DefaultSettings.XResolution=800 "
      "DefaultSettings.YResolution=600 ";
  DXGKARG_RECOMMENDVIDPNTOPOLOGY recommend{};
  D3DKMDT_HVIDPN recommended = dxgkVidPnCreate();
  recommend.hVidPn = recommended;
  recommend.VidPnSourceId = 0;
  recommend.RequestReason = DXGK_RVT_INITIALIZATION_NOLKG;
  ASSERT_EQ(dxgkDriverTable()->DxgkDdiRecommendVidPnTopology(adapter, &recommend), STATUS_SUCCESS);
  dxgkVidPnDestroy(recommended);
  ASSERT_EQ(adapter->modeSet.settingsWritePending, 1u);
  // The profile's key of the adapters, without this adapter's keys.
  regDeleteKey(profile);
  regCreateKey(profile);
  PinCrt800();
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  ASSERT_EQ(adapter->activeDevices, kDevCrt);
  EXPECT_EQ(values(view0), written);
  EXPECT_EQ(values(view0 + "\\Mon00000001"), written);
  EXPECT_EQ(regSubKeys(view0), std::vector<std::string>{"Mon00000001"});
  EXPECT_EQ(adapter->modeSet.settingsWritePending, 0u);
  // Consumed: the next commit leaves the key alone.
  regDeleteKey(profile);
  regCreateKey(profile);
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  EXPECT_TRUE(regValueNames(view0).empty());
}

// A custom mode added by the driver's own road and the topology a commit
// saves are both found again after the adapter went to D3 and back to D0:
// in the registry as written, in the output's view list and on the view.
TEST_F(Commit, ACustomModeAndTheSavedTopologySurviveAPowerCycle) {
  adapter->featureFlags |= 0x10000;  // custom modes on
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  const CustomMode entry{kDevCrt, 0, 0, 0, 780u << 16 | 580, 4, 6000, 800u << 16 | 600};
  ASSERT_EQ(ZtgmAddOneCustomMode(adapter, crt, &entry, 0), 1u);
  PinCrt800();
  ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
  const std::string key = dxgkRegistryPath(dxgk_);
  auto value = [&](const char* name) {
    RegValue v;
    return regGetValue(key, name, &v) ? std::string(v.data.begin(), v.data.end()) : std::string("<absent>");
  };
  const std::string number = value("CRT.CustomModes.Number");
  const std::string table = value("CRT.CustomModes.Table");
  const std::string topology = value("   CRT(0)");
  EXPECT_EQ(number, std::string("\x02\0\0\0", 4));
  EXPECT_NE(table.find(".01.780.580.32BPP.06000HZ800.600.;"), std::string::npos) << table;
  EXPECT_EQ(topology.substr(0, topology.find(';') + 1), "SourceID0, 800, 600, 6000Hz,  32BPP,   0;");  // progressive: request word 4 is 0

  ASSERT_EQ(dxgkSetPowerState(dxgk_, 0xFFFFFFFFu, PowerDeviceD3, PowerActionNone), STATUS_SUCCESS);
  ASSERT_EQ(dxgkSetPowerState(dxgk_, 0xFFFFFFFFu, PowerDeviceD0, PowerActionNone), STATUS_SUCCESS);

  EXPECT_EQ(value("CRT.CustomModes.Number"), number);
  EXPECT_EQ(value("CRT.CustomModes.Table"), table);
  EXPECT_EQ(value("   CRT(0)"), topology);
  crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  ZtMode out[4] = {};
  ASSERT_EQ(ZtgmAddCustomModesToViewList(adapter, crt, out), 1u);
  EXPECT_EQ(out[0].width, 780u);
  EXPECT_EQ(out[0].height, 580u);
  EXPECT_EQ(out[0].customWidth, 800u);
  EXPECT_EQ(out[0].customHeight, 600u);
  EXPECT_EQ(out[0].modeFlags, 0x10000000u);
  EXPECT_EQ(adapter->currentDevices, kDevCrt);
  EXPECT_EQ(adapter->views[0].pathDevices[0], kDevCrt);
  EXPECT_EQ(adapter->views[0].committedModes[0].width, 800u);
  EXPECT_EQ(adapter->views[0].committedModes[0].height, 600u);
  EXPECT_EQ(adapter->views[0].committedModes[0].refresh, 6000u);
}

// After a commit each display controller's scaler state follows from its
// output's committed source and target sizes and timing policy, and the
// output records the source and target sizes that state calls for. The
// DVI (the primary output) has a fixed native timing; the CRT as the other
// output of a clone takes a timing of its own.
TEST_F(Commit, TheControllersScalerStateFollowsTheCommittedSizes) {
  constexpr auto kStretched = D3DKMDT_VPPS_STRETCHED, kCentred = D3DKMDT_VPPS_CENTERED,
                 kIdentity = D3DKMDT_VPPS_IDENTITY;
  constexpr uint32_t k800x600 = 0x03200258;
  enum Paths { kDviAlone, kCrtFirst, kCrtSecond };
  struct Case {
    const char* name;
    Paths paths;
    uint32_t options, shrinkAdjust;
    uint32_t tw, th;  // the DVI's target; the source is 800 x 600
    D3DKMDT_VIDPN_PRESENT_PATH_SCALING scaling;
    uint32_t dviState, dviTarget;
    uint32_t crtState;
  } cases[] = {
      {"fixed timing, stretched up: expand", kDviAlone, 0, 4, 1920, 1080, kStretched, 4, k800x600, 0},
      {"fixed timing, centred", kDviAlone, 0, 4, 1920, 1080, kCentred, 0, k800x600, 0},
      {"fixed timing, 1:1", kDviAlone, 0, 4, 800, 600, kIdentity, 0, k800x600, 0},
      {"own timing, first output", kCrtFirst, 0x20000000, 4, 1920, 1080, kStretched, 4, k800x600, 0},
      {"own timing, first output, shrink-adjusted", kCrtFirst, 0x20000000, 0x1, 1920, 1080, kStretched, 4, k800x600,
       0x80000001},
      {"own timing, second output, clone scaling", kCrtSecond, 0x20000000, 0x1, 800, 600, kIdentity, 0, k800x600, 1},
      {"own timing, second output", kCrtSecond, 0, 4, 800, 600, kIdentity, 0, k800x600, 0},
      {"own timing, second output, shrink-adjusted", kCrtSecond, 0, 0x1, 800, 600, kIdentity, 0, k800x600,
       0x80000001},
  };
  const std::string key = dxgkRegistryPath(dxgk_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    regSetDword(key, "UseShrinkAdjustSizeDevices", c.shrinkAdjust);
    ZtgmReadDisplayOptions(adapter);
    adapter->featureFlags |= c.options;
    const PathPin dvi{kDevDvi, c.tw, c.th, c.scaling}, crt{kDevCrt, 800, 600, kIdentity};
    if (c.paths == kDviAlone) PinPaths(800, 600, {dvi});
    else if (c.paths == kCrtFirst) PinPaths(800, 600, {crt, dvi});
    else PinPaths(800, 600, {dvi, crt});
    ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
    ASSERT_EQ(adapter->primaryDevices, kDevDvi);
    const DeviceContext* d = ZtgmGetDeviceContextFromDeviceType(adapter, kDevDvi);
    ASSERT_EQ(adapter->igaCurrentDevices[d->igaIndex ? 1 : 0], kDevDvi);
    EXPECT_EQ(adapter->modeSet.igas[d->igaIndex ? 1 : 0].scalingState, c.dviState);
    EXPECT_EQ(d->scalingSourceSize, k800x600);
    EXPECT_EQ(d->scalingTargetSize, c.dviTarget);
    if (c.paths != kDviAlone) {
      const DeviceContext* r = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
      ASSERT_EQ(adapter->igaCurrentDevices[r->igaIndex ? 1 : 0], kDevCrt);
      EXPECT_EQ(adapter->modeSet.igas[r->igaIndex ? 1 : 0].scalingState, c.crtState);
      EXPECT_EQ(r->scalingSourceSize, k800x600);
      EXPECT_EQ(r->scalingTargetSize, k800x600);
    }
  }
}

// What present, scan-out and the cursors read of source 0's view after a
// commit: the controllers of its first and second lit devices (2: none),
// the first lit device, depth, mode size, the large-surface flag and the
// path's rotation; each commit writes them again.
TEST_F(Commit, TheCommitFillsTheViewWordsPresentAndTheCursorsRead) {
  enum Paths { kCrtAlone, kDviAlone, kBoth };
  struct Case {
    const char* name;
    Paths paths;
    uint32_t width, height;
    PresentViewWords words;
  } const cases[] = {
      {"the CRT", kCrtAlone, 800, 600, {0, 2, kDevCrt, 32, 800, 600, 0, 1}},
      {"the CRT at 1024 x 768", kCrtAlone, 1024, 768, {0, 2, kDevCrt, 32, 1024, 768, 0, 1}},
      {"the DVI", kDviAlone, 800, 600, {0, 2, kDevDvi, 32, 800, 600, 0, 1}},
      {"both, one source: the primary DVI on IGA1", kBoth, 800, 600, {1, 0, kDevCrt, 32, 800, 600, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const PathPin crt{kDevCrt, c.width, c.height, D3DKMDT_VPPS_IDENTITY};
    const PathPin dvi{kDevDvi, c.width, c.height, D3DKMDT_VPPS_IDENTITY};
    if (c.paths == kCrtAlone) PinPaths(c.width, c.height, {crt});
    else if (c.paths == kDviAlone) PinPaths(c.width, c.height, {dvi});
    else PinPaths(c.width, c.height, {crt, dvi});
    ASSERT_EQ(CommitIt(), STATUS_SUCCESS);
    const PresentViewWords& w = adapter->gpu.present.views[0];
    EXPECT_EQ(w.igaWord, c.words.igaWord);
    EXPECT_EQ(w.secondIgaWord, c.words.secondIgaWord);
    EXPECT_EQ(w.firstLitDevice, c.words.firstLitDevice);
    EXPECT_EQ(w.bitsPerPixel, c.words.bitsPerPixel);
    EXPECT_EQ(w.modeWidth, c.words.modeWidth);
    EXPECT_EQ(w.modeHeight, c.words.modeHeight);
    EXPECT_EQ(w.largeSource, c.words.largeSource);
    EXPECT_EQ(w.rotation, c.words.rotation);
    // The IGA word names the controller that shows the first lit device.
    EXPECT_EQ(adapter->igaCurrentDevices[w.igaWord & 1], c.words.firstLitDevice);
  }
}

}  // namespace

namespace {

// A packed-pixel adapter (its monitor configuration files present): the
// commit works in channel mode.
size_t QueriesPrinted() {
  size_t n = 0;
  for (size_t at = 0; (at = g_printed.find("IOCTL_MULTI2_QUERY_PACKED_PIXEL_MONITOR_INFORMATION", at)) != std::string::npos;
       ++at)
    ++n;
  return n;
}

// The CRT's monitor (id ZTM0000) is a two-part sideways grey panel of
// 1024 x 768 whose first input channel carries the right half.
const char kMonitorFile[] =
    "[Monitors]\r\nA=P1, ZTM0000\r\n[P1]\r\nMonitor=M1\r\n[M1]\r\nName=M\r\n"
    "Mode0_InputSignal=GRAYSCALE10\r\nMode0_Name=Gray10\r\nMode0_DispPartComposition=2PART_SIDEWAYS\r\n"
    "Mode0_ScanLineDirection=RIGHT_DOWN\r\nMode0_InputCh0_DispPartPos=1, 0\r\nMode0_InputCh1_DispPartPos=0, 0\r\n"
    "Mode0_DispTmgType=STANDARD\r\nMode0_DispAreaSize=1024, 768\r\n";

const std::string kDisplayClassKey =
    "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000";

class CommitChannelMode : public Commit {
 protected:
  static constexpr const char* kFiles[] = {"\\SystemRoot\\System32\\kasmo_xyz.ini",
                                           "\\SystemRoot\\System32\\ZtPelmarMoniorEdid.ini"};
  void Configure() override {
    for (const char* file : kFiles) {
      const std::string host = sandboxMapPath(file);
      std::filesystem::create_directories(std::filesystem::path(host).parent_path());
      std::ofstream(host, std::ios::binary) << monitorFile();
    }
    regSetDword(dxgkRegistryPath(dxgk_), "ZTGDW_PACKED_PIXEL_SUPPORT", 1);
    regSetDword(dxgkRegistryPath(dxgk_), "ZTGDW_ForcePackedPixelSupport", 1);
    regCreateKey(kDisplayClassKey);  // the system's display class key
  }
  void TearDown() override {
    Commit::TearDown();
    for (const char* file : kFiles) std::filesystem::remove(sandboxMapPath(file));
  }
  virtual std::string monitorFile() const { return kMonitorFile; }
  // Pins, for each path, the first source mode of its source (the first of
  // w x h when w is given) and the first progressive 60 Hz target mode of
  // its target (of that size).
  void PinFirst(std::initializer_list<std::pair<uint32_t, uint32_t>> paths, uint32_t w = 0, uint32_t h = 0) {
    for (const auto& [source, target] : paths) ASSERT_EQ(dxgkVidPnAddPath(vidPn, source, target), STATUS_SUCCESS);
    ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
    for (const auto& [source, target] : paths) {
      for (const auto& m : dxgkVidPnSourceModes(vidPn, source))
        if (!w || (m.Format.Graphics.PrimSurfSize.cx == w && m.Format.Graphics.PrimSurfSize.cy == h)) {
          ASSERT_EQ(dxgkVidPnPinSourceMode(vidPn, source, m.Id), STATUS_SUCCESS);
          break;
        }
    }
    ASSERT_EQ(Enum(D3DKMDT_EPT_VIDPNSOURCE), STATUS_SUCCESS);
    for (const auto& [source, target] : paths) {
      for (const auto& t : dxgkVidPnTargetModes(vidPn, target))
        if (t.VideoSignalInfo.VSyncFreq.Numerator == 60000 && t.VideoSignalInfo.ScanLineOrdering == 1 &&
            (!w || (t.VideoSignalInfo.ActiveSize.cx == w && t.VideoSignalInfo.ActiveSize.cy == h))) {
          ASSERT_EQ(dxgkVidPnPinTargetMode(vidPn, target, t.Id), STATUS_SUCCESS);
          break;
        }
    }
  }
};

// Two sources on two outputs: each source's record names its output (no
// output is split: channel 0), the second source takes the second display
// controller, the commit asks the packed-pixel query about the source's
// monitor at the committed size and then at the exchanged size, and logs
// the surface it laid out. Darkening the source turns its output off and
// clears its record.
TEST_F(CommitChannelMode, EachSourceGetsTheRecordOfItsOutputAndItsSurface) {
  ASSERT_TRUE(adapter->featureByte & kFeaturePackedPixel);
  // 0x10 is the child id of the DVI output (0x20).
  PinFirst({{0, kDevCrt}, {1, 0x10}});
  g_printed.clear();
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 1), STATUS_SUCCESS);
  struct Rec {
    uint32_t device, channel, inUse;
  };
  const Rec expected[3] = {{0x1, 0, 1}, {0x20, 0, 1}, {0, 0, 0}};
  for (uint32_t s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(adapter->channelRecords[s].device, expected[s].device);
    EXPECT_EQ(adapter->channelRecords[s].channel, expected[s].channel);
    EXPECT_EQ(adapter->channelRecords[s].inUse, expected[s].inUse);
  }
  EXPECT_EQ(adapter->channelSourceMask, 0x3u);
  EXPECT_EQ(adapter->gpu.sammFlag, 1u);  // paths of two sources
  EXPECT_EQ(adapter->gpu.multiPathFlag, 1u);
  EXPECT_EQ(adapter->currentDevices, 0x21u);
  EXPECT_EQ(adapter->gpu.packedRecords[1].view, 1u);
  EXPECT_EQ(adapter->gpu.packedRecords[1].sourceWidth, 640u);
  EXPECT_EQ(adapter->gpu.packedRecords[1].sourceRefresh, 6000u);
  // The DVI output's monitor is not configured: asked at both sizes, it
  // is no packed-pixel monitor.
  EXPECT_EQ(QueriesPrinted(), 2u);
  EXPECT_EQ(adapter->gpu.packedRecords[1].valid, 0u);
  EXPECT_NE(g_printed.find("CommitVidPnPresentPath: SourceId-0x1  packed pixel surface information:\n"
                           "    Source Mode width                  -0x280\n"
                           "    Source Mode height                 -0x1e0\n"),
            std::string::npos)
      << g_printed;
  EXPECT_EQ(biosOutput(kDevDvi)->powerState, 0u);

  // Source 1 loses its path: its output goes off (through the first
  // controller, as that one's set is not the CRT alone) and its record is
  // empty, whether the commit names every source or source 1. For every
  // source, source 0's commit first switches off the outputs of both
  // controllers and rebuilds the records before source 1's commit; the
  // output source 1 drove still goes off once more as its own.
  struct Darken {
    uint32_t affected;
    std::vector<uint32_t> offControllers;
  };
  const Darken rows[] = {{D3DDDI_ID_ALL, {0, 1, 0}}, {1, {0}}};
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(rows[i].affected);
    if (i) {  // source 1 on the DVI output again
      dxgkVidPnDestroy(vidPn);
      vidPn = dxgkVidPnCreate();
      PinFirst({{0, kDevCrt}, {1, 0x10}});
      ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 1), STATUS_SUCCESS);
      ASSERT_EQ(adapter->channelRecords[1].device, 0x20u);
    }
    dxgkVidPnDestroy(vidPn);
    vidPn = dxgkVidPnCreate();
    PinFirst({{0, kDevCrt}});
    ASSERT_EQ(adapter->igaCurrentDevices[0], 0x20u);
    biosClearCallLog();
    ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, rows[i].affected), STATUS_SUCCESS);
    EXPECT_EQ(biosOutput(kDevDvi)->powerState, 4u);
    std::vector<uint32_t> offCalls;
    for (const BiosCall& c : biosCallLog())
      if (c.name == "CBiosInt10" && c.arg0 == 0x4F61) offCalls.push_back(c.arg1);
    EXPECT_EQ(offCalls, rows[i].offControllers);
    EXPECT_EQ(adapter->channelRecords[1].device, 0u);
    EXPECT_EQ(adapter->channelRecords[1].inUse, 0u);
    EXPECT_EQ(adapter->channelRecords[0].device, 0x1u);
    EXPECT_EQ(adapter->channelSourceMask, 0x1u);
    EXPECT_EQ(adapter->gpu.sammFlag, 0u);
  }
}

// A packed-pixel adapter whose registry asks for the software cursor.
class CommitChannelModeCursor : public CommitChannelMode {
 protected:
  void Configure() override {
    CommitChannelMode::Configure();
    regSetDword(dxgkRegistryPath(dxgk_), "ZTGDW_EnableFakeHwCursor", 1);
  }
};

// With the software cursor a mode set makes the shapes stale: every
// source's shape-valid word is cleared (the shapes themselves come through
// the pointer DDI only once the source is shown at its new mode).
TEST_F(CommitChannelModeCursor, AModeSetClearsTheCursorShapes) {
  ASSERT_NE(adapter->softwareCursorEnabled, 0u);
  PinFirst({{0, kDevCrt}});
  for (uint32_t s = 0; s < 3; ++s) adapter->gpu.pointer.shapeValid[s] = 1;
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 0), STATUS_SUCCESS);
  for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(adapter->gpu.pointer.shapeValid[s], 0u) << s;
  // Without the software cursor the shapes stay.
  adapter->softwareCursorEnabled = 0;
  for (uint32_t s = 0; s < 3; ++s) adapter->gpu.pointer.shapeValid[s] = 1;
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 0), STATUS_SUCCESS);
  for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(adapter->gpu.pointer.shapeValid[s], 1u) << s;
}

// A source lit again on the output its darkening switched off, in the same
// mode: the output's controller is set again and its output switched on
// (0x4F60 on the first controller, where the DVI output is); the CRT on
// the second controller is left as it was. After an empty VidPN both
// outputs come back the same way.
TEST_F(CommitChannelMode, ASourceLitAgainSwitchesItsOutputOnAgain) {
  PinFirst({{0, kDevCrt}, {1, 0x10}});
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 1), STATUS_SUCCESS);
  ASSERT_EQ(biosOutput(kDevDvi)->powerState, 0u);
  ASSERT_EQ(adapter->igaCurrentDevices[0], 0x20u);
  ASSERT_EQ(adapter->igaCurrentDevices[1], 0x1u);
  dxgkVidPnDestroy(vidPn);
  vidPn = dxgkVidPnCreate();
  PinFirst({{0, kDevCrt}});
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 1), STATUS_SUCCESS);
  ASSERT_EQ(biosOutput(kDevDvi)->powerState, 4u);
  dxgkVidPnDestroy(vidPn);
  vidPn = dxgkVidPnCreate();
  PinFirst({{0, kDevCrt}, {1, 0x10}});
  biosClearCallLog();
  g_printed.clear();
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 1), STATUS_SUCCESS);
  EXPECT_EQ(biosOutput(kDevDvi)->powerState, 0u);
  std::vector<std::pair<uint32_t, uint32_t>> power;  // (call, controller)
  for (const BiosCall& c : biosCallLog())
    if (c.name == "CBiosInt10" && (c.arg0 == 0x4F60 || c.arg0 == 0x4F61)) power.emplace_back(c.arg0, c.arg1);
  EXPECT_EQ(power, (std::vector<std::pair<uint32_t, uint32_t>>{{0x4F61, 0}, {0x4F60, 0}}));
  EXPECT_EQ(g_printed.find("because the mode set is the same with last time"), std::string::npos);
  EXPECT_EQ(adapter->channelRecords[1].device, 0x20u);
  EXPECT_EQ(adapter->channelSourceMask, 0x3u);

  // An empty VidPN darkens both controllers; the same paths again switch
  // both outputs on again, each on its own controller.
  dxgkVidPnDestroy(vidPn);
  vidPn = dxgkVidPnCreate();
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, D3DDDI_ID_ALL), STATUS_SUCCESS);
  ASSERT_EQ(biosOutput(kDevCrt)->powerState, 4u);
  ASSERT_EQ(biosOutput(kDevDvi)->powerState, 4u);
  dxgkVidPnDestroy(vidPn);
  vidPn = dxgkVidPnCreate();
  PinFirst({{0, kDevCrt}, {1, 0x10}});
  biosClearCallLog();
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, D3DDDI_ID_ALL), STATUS_SUCCESS);
  EXPECT_EQ(biosOutput(kDevCrt)->powerState, 0u);
  EXPECT_EQ(biosOutput(kDevDvi)->powerState, 0u);
  std::vector<uint32_t> onControllers;
  for (const BiosCall& c : biosCallLog())
    if (c.name == "CBiosInt10" && c.arg0 == 0x4F60) onControllers.push_back(c.arg1);
  std::sort(onControllers.begin(), onControllers.end());
  onControllers.erase(std::unique(onControllers.begin(), onControllers.end()), onControllers.end());
  EXPECT_EQ(onControllers, (std::vector<uint32_t>{0, 1}));
}

// The cofunctional enumeration in channel mode: every path may rotate
// (the adapter itself offers no rotation here), each source's modes are
// those of the output its target is a channel of, and a source with two
// targets or an output with no mode list is refused.
TEST_F(CommitChannelMode, TheEnumerationOffersEveryRotationAndOneTargetPerSource) {
  ASSERT_EQ(adapter->rotationSupport, 0u);
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 1, 0x10), STATUS_SUCCESS);  // the DVI output's child id
  ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
  for (const auto& p : dxgkVidPnPaths(vidPn)) EXPECT_EQ(p.ContentTransformation.RotationSupport.Bits, 0xFu);
  EXPECT_FALSE(dxgkVidPnSourceModes(vidPn, 1).empty());
  EXPECT_FALSE(dxgkVidPnTargetModes(vidPn, 0x10).empty());
  EXPECT_EQ(g_printed.find("not supported"), std::string::npos) << g_printed;
  // Each source's view list was built for its own output.
  EXPECT_EQ(adapter->views[0].primaryDevices, 0x1u);
  EXPECT_EQ(adapter->views[1].primaryDevices, 0x20u);

  dxgkVidPnDestroy(vidPn);
  vidPn = dxgkVidPnCreate();
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, 0x10), STATUS_SUCCESS);
  EXPECT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(dxgkVidPnSourceModes(vidPn, 0).empty());

  // An output that had no set-up has no mode list: the topology is refused.
  dxgkVidPnDestroy(vidPn);
  vidPn = dxgkVidPnCreate();
  ASSERT_EQ(adapter->initialisedDevices & kDevLcd, 0u);
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevLcd), STATUS_SUCCESS);
  g_printed.clear();
  EXPECT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_GRAPHICS_VIDPN_TOPOLOGY_NOT_SUPPORTED);
  EXPECT_NE(g_printed.find("EnumVidPnCofuncModality: device combination 0x00000002 not supported, return!\n"),
            std::string::npos)
      << g_printed;
  EXPECT_TRUE(dxgkVidPnSourceModes(vidPn, 0).empty());
}

// The CRT's configured monitor committed at its mode: the query answers
// the mode of the configuration (10-bit grey, two parts sideways, the
// first channel on the right, 60 Hz), which becomes the channel's mode in
// the device and the history; the source's surface is half as wide with a
// pitch of 2,048 bytes.
TEST_F(CommitChannelMode, AConfiguredMonitorGetsItsPackedPixelSurface) {
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  ASSERT_STREQ(crt->monitorConfigName, "M");  // bound at start by its monitor id
  PinFirst({{0, kDevCrt}}, 1024, 768);
  g_printed.clear();
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 0), STATUS_SUCCESS);
  EXPECT_EQ(QueriesPrinted(), 1u);
  EXPECT_EQ(adapter->gpu.sammFlag, 0u);  // one path
  EXPECT_EQ(adapter->gpu.multiPathFlag, 0u);
  const PackedPixelRecord& p = adapter->gpu.packedRecords[0];
  EXPECT_EQ(p.sourceWidth, 1024u);
  EXPECT_EQ(p.sourceHeight, 768u);
  EXPECT_EQ(p.valid, 1u);
  EXPECT_EQ(p.lutKind, 1u);
  EXPECT_EQ(p.orientation, 0u);
  EXPECT_EQ(p.layoutKind, 3u);
  EXPECT_EQ(p.passLayoutCodes, 0u);
  EXPECT_EQ(p.flipWord, 1u);
  EXPECT_EQ(p.answerWord5, 6000u);
  EXPECT_EQ(p.outputDevice, static_cast<uint32_t>(kDevCrt));
  EXPECT_EQ(p.secondOfPair, 0u);
  EXPECT_EQ(p.outputWidth, 512u);
  EXPECT_EQ(p.outputHeight, 768u);
  EXPECT_EQ(p.pitchBytes, 2048u);
  EXPECT_EQ(p.jobMode, 4u);
  EXPECT_EQ(p.view, 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(crt->channelMode[0]), "Gray10");
  EXPECT_EQ(crt->channelMode[0][255], 0u);  // the whole name field, ended
  RegValue v;
  ASSERT_TRUE(regGetValue(kDisplayClassKey + "\\PackedPixelMonitorSelectHistory\\CRT", "MonitorModeName", &v));
  ASSERT_EQ(v.data.size(), 256u);
  EXPECT_STREQ(reinterpret_cast<const char*>(v.data.data()), "Gray10");
  // The query itself, as the I/O request road takes it: the configured
  // mode at its size; nothing found at another size, for a source with no
  // output or for no source.
  D3DKMT_HANDLE h = 0;
  ASSERT_EQ(dxgkOpenAdapter(dxgk_, &h), STATUS_SUCCESS);
  struct Row {
    uint32_t source, size;
    std::vector<uint32_t> answer;
  } rows[] = {
      {0, 0x04000300, {1, 0, 3, 0, 1, 6000, 0x1, 0, 0, 1}},
      {0, 0x03000400, {0, 0, 0, 0, 0, 0, 0x1, 0, 0, 0}},
      {0, 0x03200258, {0, 0, 0, 0, 0, 0, 0x1, 0, 0, 0}},
      {1, 0x04000300, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {3, 0x04000300, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.source << " " << std::hex << r.size);
    uint32_t in[4] = {r.source, r.size, 0, 0};
    std::vector<uint32_t> out(10, 0xAAAAAAAAu);
    STATUS_BLOCK status{};
    VIDEO_REQUEST_PACKET packet{};
    packet.IoControlCode = 0x232D20;
    packet.StatusBlock = &status;
    packet.InputBuffer = in;
    packet.InputBufferLength = sizeof(in);
    packet.OutputBuffer = out.data();
    packet.OutputBufferLength = 40;
    ASSERT_EQ(dxgkDispatchIoRequest(h, 0, &packet), STATUS_SUCCESS);
    EXPECT_EQ(status.Status, 0);
    EXPECT_EQ(status.Information, 40u);
    EXPECT_EQ(out, r.answer);
  }
  for (const char* line : {"        InputSignalType:  GRAY_SCALE_10BIT\n", "      RedChannelFirstInformation: 0x00000001\n",
                           "      Found Monitor Information in configuration file!\n",
                           "    Display Buffer Width:              -0x200\n",
                           "    DisplayPart Composition            -0x3\n"})
    EXPECT_NE(g_printed.find(line), std::string::npos) << line;
}

}  // namespace

namespace {

// The DVI output's monitor (id ZTM3880) too: two 1920 x 1080 colour modes
// that scan up ("Up") and down ("Down").
class CommitChannelModeTwoMonitors : public CommitChannelMode {
 protected:
  std::string monitorFile() const override {
    std::string file = kMonitorFile;
    file.replace(file.find("\r\n[P1]"), 0, "\r\nB=P2, ZTM3880");
    return file + "[P2]\r\nMonitor=M2\r\n[M2]\r\nName=N\r\n"
                  "Mode0_InputSignal=COLOR24\r\nMode0_Name=Up\r\nMode0_ScanLineDirection=UP_RIGHT\r\n"
                  "Mode0_DispTmgType=STANDARD\r\nMode0_DispAreaSize=1920, 1080\r\n"
                  "Mode1_InputSignal=COLOR24\r\nMode1_Name=Down\r\nMode1_ScanLineDirection=DOWN_LEFT\r\n"
                  "Mode1_DispTmgType=STANDARD\r\nMode1_DispAreaSize=1920, 1080\r\n";
  }
};

// Choosing "Down" through the gray-scale request makes the DVI channel's
// portrait direction 1; the commit's query then takes the mode that scans
// down (the first mode of the size scans up).
TEST_F(CommitChannelModeTwoMonitors, TheQueryTakesTheModeOfTheChannelsDirections) {
  DeviceContext* dvi = ZtgmGetDeviceContextFromDeviceType(adapter, 0x20);
  ASSERT_STREQ(dvi->monitorConfigName, "N");
  D3DKMT_HANDLE h = 0;
  ASSERT_EQ(dxgkOpenAdapter(dxgk_, &h), STATUS_SUCCESS);
  auto send = [&](uint32_t code, void* in, uint32_t inBytes, void* out, uint32_t outBytes) {
    STATUS_BLOCK status{};
    VIDEO_REQUEST_PACKET packet{};
    packet.IoControlCode = code;
    packet.StatusBlock = &status;
    packet.InputBuffer = in;
    packet.InputBufferLength = inBytes;
    packet.OutputBuffer = out;
    packet.OutputBufferLength = outBytes;
    EXPECT_EQ(dxgkDispatchIoRequest(h, 0, &packet), STATUS_SUCCESS);
    return static_cast<uint32_t>(status.Status);
  };
  std::vector<uint32_t> setName(2 + 64, 0);
  setName[0] = 13;    // set the mode name
  setName[1] = 0x10;  // the DVI output in utility bits
  std::memcpy(&setName[2], "Down", 5);
  uint32_t reply[4] = {};
  ASSERT_EQ(send(0x232140, setName.data(), static_cast<uint32_t>(setName.size() * 4), reply, sizeof(reply)), 0u);
  EXPECT_EQ(dvi->orientation[1], 1u);
  // The commit's query finds "Down", which the channel keeps; asked again,
  // the query answers it by name.
  PinFirst({{0, 0x10}}, 1920, 1080);
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 0), STATUS_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<const char*>(dvi->channelMode[0]), "Down");
  uint32_t in[4] = {0, 1920u << 16 | 1080, 0, 0};
  std::vector<uint32_t> out(10, 0xAAAAAAAAu);
  ASSERT_EQ(send(0x232D20, in, sizeof(in), out.data(), 40), 0u);
  EXPECT_EQ(out, (std::vector<uint32_t>{3, 1, 0, 0, 0, 6000, 0x20, 0, 0, 1}));
  EXPECT_STREQ(reinterpret_cast<const char*>(dvi->channelMode[0]), "Down");
}

}  // namespace

namespace {

// A packed-pixel adapter whose DVI output carries a split monitor with both
// channels sensed (child ids 0x10 and 0x20 are its first and second
// channel): three sources.
class CommitChannelModeSplit : public CommitChannelMode {
 protected:
  void Configure() override {
    CommitChannelMode::Configure();
    biosBoard().packedPixelDevices = kDevDvi;
    biosOutput(kDevDvi)->splitResult = 3;
  }
  // The split output and the packed-pixel devices are the board's, which
  // outlives the case: later cases start on the default board.
  void TearDown() override {
    CommitChannelMode::TearDown();
    biosResetBoard();
  }
};

// The third source, on the second channel of the split output, is
// committed like the others, named alone or with every source: it takes
// the second controller (its output is source 1's), its record names the
// output and channel 2, its surface is laid out and its mode set; a fourth
// source does not exist.
TEST_F(CommitChannelModeSplit, TheThirdSourceOnTheSecondChannelIsCommitted) {
  ASSERT_EQ(adapter->sourceCount, 3u);
  PinFirst({{0, kDevCrt}, {1, 0x10}, {2, 0x20}});
  struct Rec {
    uint32_t device, channel, inUse;
  };
  const Rec expected[3] = {{0x1, 0, 1}, {0x20, 1, 1}, {0x20, 2, 1}};
  for (const uint32_t affected : {2u, static_cast<uint32_t>(D3DDDI_ID_ALL)}) {
    SCOPED_TRACE(affected);
    adapter->channelSourceMask = 0;
    adapter->gpu.packedRecords[2] = PackedPixelRecord{};
    adapter->primaryAllocations[2] = nullptr;
    g_printed.clear();
    ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, affected), STATUS_SUCCESS);
    for (uint32_t s = 0; s < 3; ++s) {
      SCOPED_TRACE(s);
      EXPECT_EQ(adapter->channelRecords[s].device, expected[s].device);
      EXPECT_EQ(adapter->channelRecords[s].channel, expected[s].channel);
      EXPECT_EQ(adapter->channelRecords[s].inUse, expected[s].inUse);
    }
    EXPECT_EQ(adapter->channelSourceMask, 0x7u);
    EXPECT_EQ(adapter->primaryAllocations[2], reinterpret_cast<HANDLE>(0x1234));
    EXPECT_EQ(adapter->gpu.packedRecords[2].view, 1u);
    EXPECT_EQ(adapter->gpu.packedRecords[2].sourceWidth, 640u);
    EXPECT_EQ(adapter->gpu.packedRecords[2].sourceRefresh, 6000u);
    EXPECT_NE(g_printed.find("CommitVidPnPresentPath: SourceId-0x2  packed pixel surface information:\n"),
              std::string::npos)
        << g_printed;
    EXPECT_NE(g_printed.find("pathIndex = 0 Source = 2 Target = 20\n"), std::string::npos);
    // The second controller's last mode set is source 2's, on the output.
    EXPECT_EQ(adapter->views[1].lastRequest[9], 2u);
    EXPECT_EQ(adapter->views[1].lastRequest[10], 0x20u);
    EXPECT_EQ(adapter->committedVidPn, vidPn);
  }
  EXPECT_EQ(adapter->views[1].pathDevices[0], 0x20u);
  EXPECT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 3), STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE);
}

}  // namespace

namespace {

// Three started adapters, chained by the link values the driver reads at
// LinkDevice, with surround modes asked for. The chain's adapter count of
// each case is the link values' count.
class CommitSurround : public Commit {
 protected:
  // The DVI's monitor also lists 3840 x 1024 at 60 Hz (on 4000 x 1054).
  void Configure() override {
    DXGK_TARGETMODE_DETAIL_TIMING wide{};
    wide.DetailTiming.PixelClock = 25296;
    wide.DetailTiming.HorizontalActivePixels = 3840;
    wide.DetailTiming.HorizontalBlankPixels = 160;
    wide.DetailTiming.VerticalActiveLines = 1024;
    wide.DetailTiming.VerticalBlankLines = 30;
    dxgkSetAdditionalMonitorModes(dxgk_, kDevDvi, {wide});
    dxgkSetAdditionalMonitorModes(dxgk_, kDevCrt, {wide});
  }
  void SetUp() override {
    Commit::SetUp();
    hardware_[0] = dxgkAdapterHardware(dxgk_);
    added_[0] = dxgk_;
    for (uint8_t i = 1; i < 3; ++i) {
      AdapterBoard board = adapterDefaultBoard();
      board.bus = static_cast<uint8_t>(2 + i);
      board.rootPortDevice = static_cast<uint8_t>(2 + i);
      board.mmioBase = 0xFC000000u + i * 0x100000u;
      board.videoMemoryBase = 0xD0000000u + i * 0x4000000u;
      board.memorySize = 64ull << 20;
      board.primary = false;
      board.interruptVector = 20 + i;
      hardware_[i] = boards_[i - 1] = adapterCreate(board);
      ASSERT_NE(boards_[i - 1], nullptr);
      ASSERT_EQ(dxgkAddAdapter(boards_[i - 1], &added_[i]), STATUS_SUCCESS);
      ASSERT_EQ(dxgkStartAdapter(added_[i]), STATUS_SUCCESS);
    }
  }
  void TearDown() override {
    Commit::TearDown();
    for (ZtAdapter* b : boards_)
      if (b) adapterDestroy(b);
  }
  // Makes the three adapters a linked set of `count` as the system does:
  // the link values go under their class keys (the first leads, the others
  // carry their index in the top byte), the adapters are added again, so
  // that LinkDevice reads them, and started, the lead after the others.
  void Link(uint32_t count) {
    for (uint32_t i = 0; i < 3; ++i)
      regSetDword(dxgkClassKeyOf(hardware_[i]), "ZTGDW_VISTA_CHAIN_INFO",
                  (i == 0 ? 0x1u : i << 24) | 5u << 1 | count << 16);
    for (DxgkAdapter* a : added_) ASSERT_EQ(dxgkRemoveAdapter(a), STATUS_SUCCESS);
    for (uint32_t i = 0; i < 3; ++i) {
      ASSERT_EQ(dxgkAddAdapter(hardware_[i], &added_[i]), STATUS_SUCCESS);
      regSetDword(dxgkRegistryPath(added_[i]), "ZTGDW_SurroundingModes", 1);
    }
    dxgk_ = added_[0];
    Configure();
    for (uint32_t i : {2u, 1u, 0u}) ASSERT_EQ(dxgkStartAdapter(added_[i]), STATUS_SUCCESS);
    for (uint32_t i = 0; i < 3; ++i) chained[i] = static_cast<AdapterContext*>(dxgkMiniportContext(added_[i]));
    adapter = chained[0];
    adapter->featureFlags |= 0x10000;  // custom modes on
    ZtgmStubLogReset();
  }
  NTSTATUS Visibility(bool visible) {
    DXGKARG_SETVIDPNSOURCEVISIBILITY args{};
    args.VidPnSourceId = 0;
    args.Visible = visible ? TRUE : FALSE;
    return dxgkDriverTable()->DxgkDdiSetVidPnSourceVisibility(adapter, &args);
  }
  // The screen states the display controllers were switched to, in order.
  static std::vector<uint32_t> ScreenSwitches() {
    std::vector<uint32_t> out;
    for (const BiosCall& call : biosCallLog())
      if (call.name == "CBiosSetIgaScreenOnOffState") out.push_back(call.arg0);
    return out;
  }
  ZtAdapter* boards_[2] = {};
  ZtAdapter* hardware_[3] = {};
  DxgkAdapter* added_[3] = {};
  AdapterContext* chained[3] = {};
};

}  // namespace

namespace {

// A desktop at least twice as wide as high on a surround set is split
// over the chained adapters: the request and path 0's size carry one
// adapter's part, a second output of this adapter takes its own mode for
// that part, and with three adapters the one with index 1 is set first
// with its own output at the part's size. A 1280 x 1024 desktop, or any
// desktop of adapters the link left alone, is not split. On three adapters
// the second also hides and shows its part.
TEST_F(CommitSurround, AWideDesktopIsSplitOverTheChainedAdapters) {
  struct Case {
    const char* name;
    uint32_t adapters;
    std::vector<uint32_t> targets;
    uint32_t sw, sh;
    uint32_t span, width, size0;
    std::vector<uint32_t> path1;  // device, size key, refresh, scan (empty: no second path)
    std::vector<uint32_t> second; // the index-1 adapter's request: width, source, device, size key, refresh
  } cases[] = {
      {"adapters not linked", 1, {kDevDvi}, 3840, 1024, 0, 3840, 0x0F000400, {}, {}},
      {"two adapters", 2, {kDevDvi}, 3840, 1024, 2, 1920, 0x0F000400, {}, {}},
      {"two adapters, two outputs", 2, {kDevDvi, kDevCrt}, 3840, 1024, 2, 1920, 0x0F000400,
       {0x1, 0x05000400, 6000, 0}, {}},
      {"not twice as wide as high", 2, {kDevDvi}, 1280, 1024, 0, 1280, 0x0A000400, {}, {}},
      {"three adapters", 3, {kDevDvi}, 3840, 1024, 3, 1280, 0x0F000400, {}, {1280, 0, 0x20, 0x05000400, 6000}},
  };
  // A new VidPN of source 0 on the targets, the source at sw x sh and each
  // target at its first mode, without scaling or rotation.
  auto pin = [&](const std::vector<uint32_t>& targets, uint32_t sw, uint32_t sh) {
    dxgkVidPnDestroy(vidPn);
    vidPn = dxgkVidPnCreate();
    for (uint32_t t : targets) ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, t), STATUS_SUCCESS);
    ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
    for (uint32_t t : targets)
      ASSERT_EQ(dxgkVidPnSetPathTransformation(vidPn, 0, t, D3DKMDT_VPPS_IDENTITY, D3DKMDT_VPPR_IDENTITY),
                STATUS_SUCCESS);
    bool pinned = false;
    for (const auto& m : dxgkVidPnSourceModes(vidPn, 0))
      if (!pinned && m.Format.Graphics.PrimSurfSize.cx == sw && m.Format.Graphics.PrimSurfSize.cy == sh &&
          m.Format.Graphics.PixelFormat == 21)
        pinned = dxgkVidPnPinSourceMode(vidPn, 0, m.Id) == STATUS_SUCCESS;
    ASSERT_TRUE(pinned);
    ASSERT_EQ(Enum(D3DKMDT_EPT_VIDPNSOURCE), STATUS_SUCCESS);
    for (uint32_t t : targets) {
      const auto modes = dxgkVidPnTargetModes(vidPn, t);
      ASSERT_FALSE(modes.empty());
      ASSERT_EQ(dxgkVidPnPinTargetMode(vidPn, t, modes.front().Id), STATUS_SUCCESS);
    }
  };
  // A failed mode set on the second adapter stops the commit before this
  // adapter's own mode set.
  Link(3);
  pin({kDevDvi}, 3840, 1024);
  biosRemoveFunction("CBiosSetModeToIGA");
  g_printed.clear();
  EXPECT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 0), STATUS_UNSUCCESSFUL);
  biosRestoreFunctions();
  EXPECT_NE(g_printed.find("VidPnSetMode on the 2nd adapter return FAIL! \n"), std::string::npos);
  EXPECT_EQ(g_printed.find("VidPnSetModeWrapper: Surroudingmode, 1st adapter!\n"), std::string::npos);
  EXPECT_EQ(adapter->views[0].lastRequest[2], 0u);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link(c.adapters);
    for (AdapterContext* a : chained) std::memset(a->views[0].lastRequest, 0, sizeof(a->views[0].lastRequest));
    pin(c.targets, c.sw, c.sh);
    g_printed.clear();
    ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 0), STATUS_SUCCESS);
    EXPECT_EQ(adapter->spanInUse, c.span);
    const uint32_t* r = adapter->views[0].lastRequest;
    EXPECT_EQ(r[2], c.width);
    EXPECT_EQ(r[3], c.sh);
    EXPECT_EQ(r[10], kDevDvi);
    EXPECT_EQ(r[11], c.size0);
    EXPECT_EQ(r[12], 6000u);
    if (c.path1.empty()) EXPECT_EQ(r[17], 0u);
    else EXPECT_EQ(std::vector<uint32_t>(r + 17, r + 21), c.path1);
    if (c.span) EXPECT_EQ(adapter->gpu.sammFlag, 0u);
    const size_t second = g_printed.find("VidPnSetModeWrapper: Surroudingmode, 2nd adapter! \n");
    const size_t first = g_printed.find("VidPnSetModeWrapper: Surroudingmode, 1st adapter!\n");
    const uint32_t* r2 = chained[1]->views[0].lastRequest;
    if (c.second.empty()) {
      EXPECT_EQ(second, std::string::npos);
      EXPECT_EQ(first, std::string::npos);
      EXPECT_EQ(r2[2], 0u);
      continue;
    }
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(first, std::string::npos);
    EXPECT_LT(second, first);
    EXPECT_EQ((std::vector<uint32_t>{r2[2], r2[9], r2[10], r2[11], r2[12]}), c.second);
    EXPECT_EQ(chained[1]->currentDevices, kDevDvi);
    EXPECT_EQ(chained[1]->gpu.sammFlag, 0u);
    EXPECT_EQ(chained[1]->gpu.multiPathFlag, 0u);
    // Hiding and showing the source hides and shows the second adapter's
    // part too: one screen switch on each adapter.
    for (const bool visible : {false, true}) {
      biosClearCallLog();
      EXPECT_EQ(Visibility(visible), STATUS_SUCCESS);
      EXPECT_EQ(ScreenSwitches(), (std::vector<uint32_t>{visible, visible}));
    }
  }
  // A desktop that does not span three adapters keeps the second one's
  // part dark when the source is shown.
  pin({kDevDvi}, 1280, 1024);
  ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, 0), STATUS_SUCCESS);
  ASSERT_EQ(adapter->spanInUse, 0u);
  biosClearCallLog();
  EXPECT_EQ(Visibility(true), STATUS_SUCCESS);
  EXPECT_EQ(ScreenSwitches(), (std::vector<uint32_t>{1, 0}));
}

}  // namespace

namespace {

// At start the device sets hold the boot choice (the DVI output of the
// CRT and DVI connected); the graphics kernel's first mode set puts source
// 0 on the CRT, and its commit moves both sets, the controller's devices
// and the stored preference to the CRT.
TEST_F(Commit, TheBootCommitMovesTheDeviceSetsToSourceZerosTarget) {
  ASSERT_EQ(adapter->connectedDevices, kDevCrt | kDevDvi);
  EXPECT_EQ(adapter->activeDevices, kDevDvi);
  EXPECT_EQ(adapter->currentDevices, kDevDvi);
  ASSERT_EQ(dxgkSourceTarget(dxgk_, 0), kDevCrt);
  ASSERT_EQ(dxgkSetDisplayMode(dxgk_, 0, DxgkDisplayMode{1024, 768, 32, 60}, false), STATUS_SUCCESS);
  EXPECT_EQ(adapter->activeDevices, kDevCrt);
  EXPECT_EQ(adapter->currentDevices, kDevCrt);
  EXPECT_EQ(adapter->igaCurrentDevices[0], kDevCrt);
  EXPECT_EQ(adapter->igaCurrentDevices[1], 0u);
  RegValue stored;
  ASSERT_TRUE(regGetValue(dxgkRegistryPath(dxgk_), "DisplaysActivePreference", &stored));
  ASSERT_EQ(stored.data.size(), 4u);
  EXPECT_EQ(stored.data[0], kDevCrt);
}

}  // namespace

namespace {

// The start of a packed-pixel adapter on the default board (256 MB, all of
// it visible, so the memory layout kept no packed-pixel places) takes the
// two scan-out buffers of each output from the top of the available memory:
// 20 MB for outputs 0 and 1, 16 MB for output 2, each on a 16 KB boundary.
// A commit then names the sources that show a packed-pixel monitor: the
// CRT's grey panel at its configured 1024 x 768, not at 640 x 480 (the
// query finds no monitor there), and no source after an empty VidPN.
TEST_F(CommitChannelMode, TheStartReservesTheOutputsBuffersAndTheCommitNamesThePackedPixelSources) {
  const uint32_t reserved[4][2] = {
      {0xE478000, 0xAC78000}, {0xD078000, 0x9878000}, {0xC078000, 0x8878000}, {0, 0}};
  for (uint32_t o = 0; o < 4; ++o) {
    SCOPED_TRACE(o);
    EXPECT_EQ(adapter->gpu.reservedScanOut[o][0], reserved[o][0]);
    EXPECT_EQ(adapter->gpu.reservedScanOut[o][1], reserved[o][1]);
  }
  EXPECT_EQ(adapter->gartBuffers.defaultStateOffset, 0xF87A000u) << "the top before the buffers";
  EXPECT_EQ(adapter->availableMemory, 0x8878000u);
  EXPECT_EQ(adapter->gpu.present.packedPixelSourceMask, 0u) << "nothing committed yet";

  struct Row {
    const char* what;
    uint32_t width, height;  // 0: an empty VidPN
    uint32_t mask;
  } const rows[] = {
      {"the grey panel at its size", 1024, 768, 0x1},
      {"an empty VidPN", 0, 0, 0},
      {"the grey panel again", 1024, 768, 0x1},
      {"a size the panel does not scan", 640, 480, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    dxgkVidPnDestroy(vidPn);
    vidPn = dxgkVidPnCreate();
    if (r.width) PinFirst({{0, kDevCrt}}, r.width, r.height);
    ASSERT_EQ(CommitIt(D3DKMDT_MCC_IGNORE, r.width ? 0 : D3DDDI_ID_ALL), STATUS_SUCCESS);
    EXPECT_EQ(adapter->gpu.present.packedPixelSourceMask, r.mask);
  }
}

}  // namespace
