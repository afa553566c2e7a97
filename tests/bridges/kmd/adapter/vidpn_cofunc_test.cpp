// DxgkDdiEnumVidPnCofuncModality on a started adapter, through the DDI
// table and the graphics kernel's VidPN objects: the mode sets it offers
// for a path to the CRT, what it leaves alone around pinned modes and
// pivots, and the path support it reports.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "adapter/adapter_context.h"
#include "adapter/device_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/driver_entry.h"
#include "adapter/mode_list.h"
#include "adapter/trace_log.h"
#include "adapter/view_mode_lists.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "dxgkrnl_vidpn_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

// The controller carries no context pointer, so the callback gathers text in this global, which
// SetUp empties after the adapter has started.
std::string g_printed;
void Collect(PVOID, const ZtgmWppMessage* message) {
  if (message->Text) g_printed += message->Text;
}
// Every flag bit and level 255 are enabled so that filtering hides no text. TearDown does not
// detach the controller itself, so it lives at namespace scope and outlasts each test.
const ZtgmWppController g_controller = {Collect, nullptr, 0xFFFFFFFFu, 255};

// Each test gets a started adapter and an empty VidPN. The usual path is to add paths, enumerate,
// pin a mode by its id and enumerate again.
class Cofunc : public ::testing::Test {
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
    vidPn = dxgkVidPnCreate();
    dxgkVidPnClearMisuse();
    // Starting the adapter may already have printed through the controller; clearing here leaves
    // only text from the test itself.
    g_printed.clear();
  }
  void TearDown() override {
    // Checked after every test: whatever the driver acquired from the VidPN must be released
    // again, on refused calls as well, and no interface rule may have been broken.
    EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 0u);
    EXPECT_TRUE(dxgkVidPnMisuse().empty());
    dxgkVidPnDestroy(vidPn);
    dxgkUnloadDriver();
  }
  // Calls the driver through its DDI table, as the graphics kernel would, with the current vidPn
  // member as the constraint. The source and target ids matter only for a pivot that names one.
  NTSTATUS Enum(D3DKMDT_ENUMCOFUNCMODALITY_PIVOT_TYPE pivot, uint32_t source = 0, uint32_t target = 0) {
    DXGKARG_ENUMVIDPNCOFUNCMODALITY args{};
    args.hConstrainingVidPn = vidPn;
    args.EnumPivotType = pivot;
    args.EnumPivot = {source, target};
    return dxgkDriverTable()->DxgkDdiEnumVidPnCofuncModality(adapter, &args);
  }
  // Finds the id of the source mode on source 0 with this exact size and format, or
  // D3DDDI_ID_UNINITIALIZED if there is none. Look ids up after an enumeration, since it can
  // replace the mode set they belong to.
  uint32_t SourceModeId(uint32_t w, uint32_t h, D3DDDIFORMAT f) {
    for (const auto& m : dxgkVidPnSourceModes(vidPn, 0))
      if (m.Format.Graphics.PrimSurfSize.cx == w && m.Format.Graphics.PrimSurfSize.cy == h &&
          m.Format.Graphics.PixelFormat == f)
        return m.Id;
    return D3DDDI_ID_UNINITIALIZED;
  }

  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
  D3DKMDT_HVIDPN vidPn = nullptr;
};

TEST_F(Cofunc, UnpinnedPathOffersTheViewsModesAndTheCrtsTimings) {
  // The device bit doubles as the VidPN target id, which is why the trace below shows target
  // 0x00000001 for the CRT.
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
  ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
  EXPECT_NE(g_printed.find("EnumVidPnCofuncModality() entered.\n"), std::string::npos);
  EXPECT_NE(g_printed.find("path = 0x00000000, VidPnSourceId = 0x00000000,VidPnTargetId = 0x00000001 \n"),
            std::string::npos);
  // Source modes: one per size of the view list and colour format of it.
  const ViewInfo& v = adapter->views[0];
  ASSERT_GT(v.modes.count, 0u);
  std::set<std::pair<uint32_t, uint32_t>> sizes;
  // The view list can repeat a size with another refresh rate or depth; the set keeps each size
  // once, to compare with the offered sizes.
  for (uint32_t i = 0; i < v.modes.count; ++i) sizes.insert({v.modes.modes[i].width, v.modes.modes[i].height});
  const auto sources = dxgkVidPnSourceModes(vidPn, 0);
  std::set<std::pair<uint32_t, uint32_t>> offered;
  for (const auto& m : sources) {
    const auto& f = m.Format.Graphics;
    offered.insert({f.PrimSurfSize.cx, f.PrimSurfSize.cy});
    EXPECT_EQ(f.VisibleRegionSize.cx, f.PrimSurfSize.cx);
    EXPECT_EQ(f.ColorBasis, D3DKMDT_CB_SRGB);
    // Bytes per pixel by format number: 2 for 23, 1 for 41, 8 for 113, otherwise 4. A 1024-wide
    // mode in format 21 therefore needs a stride of 4096.
    const uint32_t bytes = f.PixelFormat == 23 ? 2 : f.PixelFormat == 41 ? 1 : f.PixelFormat == 113 ? 8 : 4;
    EXPECT_EQ(f.Stride, f.PrimSurfSize.cx * bytes);
  }
  EXPECT_EQ(offered, sizes);
  EXPECT_NE(SourceModeId(800, 600, 21), D3DDDI_ID_UNINITIALIZED);
  EXPECT_NE(SourceModeId(1024, 768, 21), D3DDDI_ID_UNINITIALIZED);
  // Target modes: every CRT mode and scan.
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(ZtgmGetDeviceModeList(adapter, kDevCrt, &modes, &count), STATUS_SUCCESS);
  uint32_t scans = 0;
  // Each of the two low scan bits stands for a target mode of its own, so a mode with scan 3 adds
  // two to the expected count.
  for (uint32_t i = 0; i < count; ++i) scans += __builtin_popcount(modes[i].scan & 3);
  const auto targets = dxgkVidPnTargetModes(vidPn, kDevCrt);
  EXPECT_EQ(targets.size(), scans);
  // The numerator is compared in thousandths of a hertz, so 60000 means 60 Hz. The device's own
  // mode list counts in hundredths, where the same rate is 6000.
  bool has800at60 = false;
  for (const auto& t : targets)
    has800at60 |= t.VideoSignalInfo.ActiveSize.cx == 800 && t.VideoSignalInfo.ActiveSize.cy == 600 &&
                  t.VideoSignalInfo.VSyncFreq.Numerator == 60000;
  EXPECT_TRUE(has800at60);
  // The CRT does not scale: identity only, and no rotation but identity
  // unless the adapter rotates.
  const auto paths = dxgkVidPnPaths(vidPn);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].ContentTransformation.ScalingSupport.Bits, D3DKMDT_SCALING_SUPPORT_IDENTITY);
  EXPECT_NE(paths[0].ContentTransformation.RotationSupport.Bits & D3DKMDT_ROTATION_SUPPORT_IDENTITY, 0u);
  EXPECT_EQ(adapter->bandwidth.paths, nullptr);  // only while the call runs
  EXPECT_EQ(adapter->bandwidth.displayType, 1u);
}

TEST_F(Cofunc, APinnedSourceNarrowsTheTargetsAndPivotsKeepTheirSets) {
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
  ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
  const uint32_t id = SourceModeId(800, 600, 21);
  ASSERT_NE(id, D3DDDI_ID_UNINITIALIZED);
  ASSERT_EQ(dxgkVidPnPinSourceMode(vidPn, 0, id), STATUS_SUCCESS);
  // The source set is counted after the pin and before the pivot call, as the size that the later
  // enumerations must preserve.
  const size_t sourceCount = dxgkVidPnSourceModes(vidPn, 0).size();
  // With the source as pivot its set and pin stay untouched, while the target set is rebuilt to
  // suit the pinned 800 x 600.
  ASSERT_EQ(Enum(D3DKMDT_EPT_VIDPNSOURCE, 0), STATUS_SUCCESS);
  uint32_t pinned = 0;
  EXPECT_EQ(dxgkVidPnSourceModes(vidPn, 0, &pinned).size(), sourceCount);  // the pivot keeps its set
  EXPECT_EQ(pinned, id);
  auto targets = dxgkVidPnTargetModes(vidPn, kDevCrt);
  ASSERT_FALSE(targets.empty());
  // The 60 Hz id is taken from the narrowed set, because that is the set in which it will be
  // pinned.
  uint32_t at60 = D3DDDI_ID_UNINITIALIZED;
  for (const auto& t : targets) {
    EXPECT_EQ(t.VideoSignalInfo.ActiveSize.cx, 800u);  // the CRT shows the source size
    EXPECT_EQ(t.VideoSignalInfo.ActiveSize.cy, 600u);
    if (t.VideoSignalInfo.VSyncFreq.Numerator == 60000) at60 = t.Id;
  }
  ASSERT_NE(at60, D3DDDI_ID_UNINITIALIZED);
  ASSERT_EQ(dxgkVidPnPinTargetMode(vidPn, kDevCrt, at60), STATUS_SUCCESS);
  // Now source and target are both pinned and the target is the pivot; its set must keep its size
  // and its pin.
  ASSERT_EQ(Enum(D3DKMDT_EPT_VIDPNTARGET, 0, kDevCrt), STATUS_SUCCESS);
  uint32_t pinnedTarget = 0;
  EXPECT_EQ(dxgkVidPnTargetModes(vidPn, kDevCrt, &pinnedTarget).size(), targets.size());
  EXPECT_EQ(pinnedTarget, at60);
  // Both pinned, no pivot: neither set changes.
  ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
  EXPECT_EQ(dxgkVidPnSourceModes(vidPn, 0).size(), sourceCount);
  EXPECT_EQ(dxgkVidPnTargetModes(vidPn, kDevCrt).size(), targets.size());
}

TEST_F(Cofunc, APinnedTargetLeavesOnlyItsSizeAndRefreshAmongTheSources) {
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
  ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
  uint32_t chosen = D3DDDI_ID_UNINITIALIZED;
  // Only width and refresh are matched here. The height of 768 is checked at the end, on the
  // source modes that remain.
  for (const auto& t : dxgkVidPnTargetModes(vidPn, kDevCrt))
    if (t.VideoSignalInfo.ActiveSize.cx == 1024 && t.VideoSignalInfo.VSyncFreq.Numerator == 60000) chosen = t.Id;
  ASSERT_NE(chosen, D3DDDI_ID_UNINITIALIZED);
  ASSERT_EQ(dxgkVidPnPinTargetMode(vidPn, kDevCrt, chosen), STATUS_SUCCESS);
  // The target pivot itself changes nothing; the next enumeration narrows.
  const size_t all = dxgkVidPnSourceModes(vidPn, 0).size();
  ASSERT_EQ(Enum(D3DKMDT_EPT_VIDPNTARGET, 0, kDevCrt), STATUS_SUCCESS);
  EXPECT_EQ(dxgkVidPnSourceModes(vidPn, 0).size(), all);
  // Without a pivot the source set is open to change again, so the pinned target now cuts it down
  // to 1024 x 768.
  ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
  const auto sources = dxgkVidPnSourceModes(vidPn, 0);
  ASSERT_FALSE(sources.empty());
  for (const auto& m : sources) {
    EXPECT_EQ(m.Format.Graphics.PrimSurfSize.cx, 1024u);
    EXPECT_EQ(m.Format.Graphics.PrimSurfSize.cy, 768u);
  }
}

// A device with a fixed native timing (ScalingCaps 0x40) shows a smaller
// source scaled to its native size: the targets of a pinned 800 x 600 are
// the source size and the native size at the native refresh only.
TEST_F(Cofunc, AFixedTimingDeviceOffersTheSourceSizeAndItsNativeTiming) {
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  ASSERT_NE(crt, nullptr);
  // The expected set below depends on this native timing, so a different preferred mode stops the
  // test here instead of failing later with a confusing difference.
  ASSERT_EQ(crt->preferredMode.width, 1280u);
  ASSERT_EQ(crt->preferredMode.refresh, 6000u);
  const uint32_t caps = crt->scalingCaps;
  crt->scalingCaps |= 0x40;
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
  ASSERT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_SUCCESS);
  // Unpinned, every scaling is offered.
  EXPECT_EQ(dxgkVidPnPaths(vidPn)[0].ContentTransformation.ScalingSupport.Bits, 0xFu);
  const uint32_t id = SourceModeId(800, 600, 21);
  ASSERT_NE(id, D3DDDI_ID_UNINITIALIZED);
  ASSERT_EQ(dxgkVidPnPinSourceMode(vidPn, 0, id), STATUS_SUCCESS);
  ASSERT_EQ(Enum(D3DKMDT_EPT_VIDPNSOURCE, 0), STATUS_SUCCESS);
  // Dividing the numerator by 1000 gives whole hertz. The set also merges targets that differ only
  // in scan or in other timing fields.
  std::set<std::pair<uint32_t, uint32_t>> offered;  // (width, hertz)
  for (const auto& t : dxgkVidPnTargetModes(vidPn, kDevCrt))
    offered.insert({t.VideoSignalInfo.ActiveSize.cx, t.VideoSignalInfo.VSyncFreq.Numerator / 1000});
  // 800 appears at both of its rates because it is the source size. 1280 appears only at 60, the
  // native 6000 / 100, so no other native-width refresh may be offered.
  const std::set<std::pair<uint32_t, uint32_t>> expected = {{800, 60}, {800, 75}, {1280, 60}};
  EXPECT_EQ(offered, expected);
  crt->scalingCaps = caps;
}

TEST_F(Cofunc, RefusedTopologiesAndPivots) {
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevCrt), STATUS_SUCCESS);
  // The valid pivot types run from 1 to 5, so 6 and 0 test the values just outside both ends.
  EXPECT_EQ(Enum(static_cast<D3DKMDT_ENUMCOFUNCMODALITY_PIVOT_TYPE>(6)), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Enum(static_cast<D3DKMDT_ENUMCOFUNCMODALITY_PIVOT_TYPE>(0)), STATUS_INVALID_PARAMETER);
  // More paths than sources.
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 1, kDevDvi), STATUS_SUCCESS);
  // This third path exceeds the number of sources, and the topology is refused whatever modes its
  // devices have.
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 1, kDevLcd), STATUS_SUCCESS);
  EXPECT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_GRAPHICS_INVALID_VIDPN_TOPOLOGY);
  // A device that had no set-up has no view list.
  D3DKMDT_HVIDPN other = dxgkVidPnCreate();
  // Enum works on the vidPn member, so the swap puts the empty object there. The three-path one
  // moves to "other" and is checked and destroyed by this test, while TearDown handles the new
  // one.
  std::swap(other, vidPn);
  // The refusal below relies on this device never having been set up, so that is confirmed first.
  ASSERT_EQ(adapter->initialisedDevices & kDevDvi2, 0u);
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, kDevDvi2), STATUS_SUCCESS);
  EXPECT_EQ(Enum(D3DKMDT_EPT_NOPIVOT), STATUS_GRAPHICS_VIDPN_TOPOLOGY_NOT_SUPPORTED);
  EXPECT_NE(g_printed.find("EnumVidPnCofuncModality: device combination 0x00000010 not supported, return!\n"),
            std::string::npos);
  EXPECT_EQ(dxgkVidPnOutstanding(other), 0u);
  dxgkVidPnDestroy(other);
}

}  // namespace
