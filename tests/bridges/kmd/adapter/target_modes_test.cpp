// Display bandwidth, the target-mode candidates for a source size and the
// best of them, and the scaling recommended for a new path, on a started
// adapter whose CRT lists 640 x 480 to 1280 x 1024 at 60 and 75 Hz.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/display_bandwidth.h"
#include "adapter/driver_entry.h"
#include "adapter/mode_list.h"
#include "adapter/target_modes.h"
#include "adapter/vidpn_scaling.h"
#include "adapter_control.h"
#include "dxgkrnl_control.h"
#include "ntos_control.h"
#include "registry_store.h"

namespace {

using namespace ztplat;

// The refresh is in hundredths of a hertz, so 6000 means 60 Hz, and scan is a bit mask in which 3
// covers both 1 and 2. Fields not set here, devices among them, stay zero.
ZtMode Mode(uint32_t w, uint32_t h, uint32_t refresh, uint32_t scan = 1, uint32_t bytes = 4) {
  ZtMode m{};
  m.width = w, m.height = h, m.refresh = m.libraryRefresh = refresh, m.scan = scan, m.bytesPerPixel = bytes;
  return m;
}

// These tests need a started adapter, because they use its views and device contexts and the mode
// list of its CRT.
class TargetModes : public ::testing::Test {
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
    ASSERT_EQ(dxgkAddAdapter(nullptr, &dxgk_), STATUS_SUCCESS);
    ASSERT_EQ(dxgkStartAdapter(dxgk_), STATUS_SUCCESS);
    adapter = static_cast<AdapterContext*>(dxgkMiniportContext(dxgk_));
  }
  void TearDown() override { dxgkUnloadDriver(); }
  DRIVER_OBJECT driver_{};
  DxgkAdapter* dxgk_ = nullptr;
  AdapterContext* adapter = nullptr;
};

TEST_F(TargetModes, BandwidthFiguresSharesAndChecks) {
  // Figure = bytes x 100000000 / 5000000 x pixel rate / 10.
  const ZtMode m = Mode(800, 600, 6000);
  const uint32_t pixel = ZtgmModePixelRate(adapter, kDevCrt, &m);
  ASSERT_NE(pixel, 0u);
  // The constant part is 100000000 / 5000000 = 20, times 4 bytes per pixel gives 80; the 2-byte
  // mode below gives 40.
  EXPECT_EQ(ZtgmGetModeBandwidth(adapter, kDevCrt, &m), 80u * pixel / 10);
  const ZtMode m16 = Mode(800, 600, 6000, 1, 2);
  EXPECT_EQ(ZtgmGetModeBandwidth(adapter, kDevCrt, &m16), 40u * pixel / 10);
  const uint32_t need = ZtgmGetModeBandwidth(adapter, kDevCrt, &m);
  DisplayBandwidthRecord r{};
  // The total holds exactly two such modes, while the second share is one unit short of a single
  // one, so each check below sits right at its limit.
  r.total = 2 * need;
  r.primary = kDevCrt;
  r.shares[0] = need;
  r.shares[1] = need - 1;
  EXPECT_EQ(ZtgmCheckModeBandwidth(adapter, kDevCrt, &m, 1, &r), 1u);
  EXPECT_EQ(ZtgmCheckModeBandwidth(adapter, kDevDvi, &m, 2, &r), 0u);  // the second share
  // The arrangement is the same as in the line before, but the CRT is the primary device and is
  // measured against the first share, which is large enough.
  EXPECT_EQ(ZtgmCheckModeBandwidth(adapter, kDevCrt, &m, 2, &r), 1u);
  EXPECT_EQ(ZtgmCheckModeBandwidth(adapter, kDevCrt, &m, 3, &r), 1u);  // no arrangement: passes
  r.shares[0] = need - 1;
  EXPECT_EQ(ZtgmCheckModeBandwidth(adapter, kDevCrt, &m, 1, &r), 0u);
  // With keep set the check passes although the first share is still one unit too small.
  r.keep = 1;
  EXPECT_EQ(ZtgmCheckModeBandwidth(adapter, kDevCrt, &m, 1, &r), 1u);
  r.keep = 0;
  // The first share is still need - 1, yet the pair passes: it is judged by the sum of both modes
  // against the total, and equality is enough.
  EXPECT_EQ(ZtgmCheckPairBandwidth(adapter, kDevCrt, &m, kDevDvi, &m, &r), 1u);
  r.total = 2 * need - 1;
  EXPECT_EQ(ZtgmCheckPairBandwidth(adapter, kDevCrt, &m, kDevDvi, &m, &r), 0u);
  EXPECT_EQ(ZtgmCheckPairBandwidth(adapter, kDevCrt, &m, 0, &m, &r), 1u);  // a missing device counts 0

  // One display takes the whole total; two split it by the first path's
  // pinned mode.
  adapter->ulCurrentMclk = 200, adapter->memoryBusWidth = 64;
  DisplayBandwidthRecord s{};
  s.displayType = kDisplayTypeSingle;
  ZtgmSplitDisplayBandwidth(adapter, kDevCrt, 0, &s);
  // With these clock and bus figures the total is 200 x 64 / 8 = 1600, times 2 and 100, which
  // makes 320000.
  EXPECT_EQ(s.total, 200u * 64 / 8 * 2 * 100);
  EXPECT_EQ(s.shares[0], s.total);
  // With a single display both shares hold the full total, so the result does not depend on which
  // share a later check reads.
  EXPECT_EQ(s.shares[1], s.total);
  EXPECT_EQ(s.primary, kDevCrt);
  PathModeInfo paths[2] = {};
  paths[0].sourceFormat.PrimSurfSize = {800, 600};
  paths[0].sourceFormat.PixelFormat = 21;
  paths[0].targetSignal.ActiveSize = {800, 600};
  // 60000 / 1000 is 60 Hz. Together with the size, the format and the progressive scan it
  // describes the same mode as m, which is why the first share must equal need.
  paths[0].targetSignal.VSyncFreq = {60000, 1000};
  paths[0].targetSignal.ScanLineOrdering = D3DDDI_VSSLO_PROGRESSIVE;
  s.displayType = kDisplayTypeBivista;
  s.paths = paths;
  s.pathCount = 2;
  ZtgmSplitDisplayBandwidth(adapter, kDevCrt, kDevDvi, &s);
  EXPECT_EQ(s.shares[0], need);
  // The second path gets what the first leaves, whatever its own mode would take.
  EXPECT_EQ(s.shares[1], s.total - need);
  // Only the second path pinned: its share first.
  paths[1] = paths[0];
  // Format 23 must count as two bytes per pixel, since the share is compared with the figure of
  // m16.
  paths[1].sourceFormat.PixelFormat = 23;
  // The first path is cleared after it has been copied into the second; in the other order no path
  // would be pinned.
  paths[0] = PathModeInfo{};
  ZtgmSplitDisplayBandwidth(adapter, kDevCrt, kDevCrt, &s);
  EXPECT_EQ(s.shares[1], ZtgmGetModeBandwidth(adapter, kDevCrt, &m16));
  EXPECT_EQ(s.shares[0], s.total - s.shares[1]);
}

TEST_F(TargetModes, CandidatesForSourceSizesOnTheCrt) {
  DisplayBandwidthRecord keep{};
  // keep switches the bandwidth check off, so the candidates below depend on the mode list alone.
  keep.keep = 1;
  struct Row {
    uint32_t w, h, refresh;
    std::vector<std::pair<uint32_t, uint32_t>> expected;  // (width, refresh)
  };
  // The source's refresh does not filter a listed size: 1280 x 1024 at 7500 still returns 6000
  // first. An unlisted size gives one mode, and there a refresh of 0 becomes 6000.
  const std::vector<Row> rows = {
      {800, 600, 6000, {{800, 6000}, {800, 7500}}},
      {1280, 1024, 7500, {{1280, 6000}, {1280, 7500}}},
      // Sizes the CRT does not list are shown at the source size.
      {1600, 1200, 6000, {{1600, 6000}}},
      {720, 400, 0, {{720, 6000}}},
  };
  for (const Row& r : rows) {
    ZtMode out[20] = {};
    uint32_t count = 0;
    const ZtMode source = Mode(r.w, r.h, r.refresh);
    ASSERT_EQ(ZtgmGetTargetModesForSource(adapter, adapter->views, kDevCrt, 1, &source, out, &count, 20, &keep, 0, 0),
              STATUS_SUCCESS);
    // This must stop the test on a mismatch, because the loop below indexes expected by count.
    ASSERT_EQ(count, r.expected.size()) << r.w;
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(out[i].width, r.expected[i].first) << r.w;
      EXPECT_EQ(out[i].refresh, r.expected[i].second) << r.w;
      EXPECT_EQ(out[i].bytesPerPixel, 4u);
    }
  }
  // The capacity bounds the candidates; a device value of two devices or
  // without a list is refused.
  ZtMode out[20] = {};
  uint32_t count = 0;
  const ZtMode source = Mode(800, 600, 6000);
  ASSERT_EQ(ZtgmGetTargetModesForSource(adapter, adapter->views, kDevCrt, 1, &source, out, &count, 1, &keep, 0, 0),
            STATUS_SUCCESS);
  // The same source gave two candidates with room for 20; with room for one the call still
  // succeeds and returns a shorter list.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(ZtgmGetTargetModesForSource(adapter, adapter->views, kDevCrt | kDevDvi, 1, &source, out, &count, 20, &keep,
                                        0, 0),
            STATUS_UNSUCCESSFUL);
  EXPECT_EQ(ZtgmGetTargetModesForSource(adapter, adapter->views, kDevLcd, 1, &source, out, &count, 20, &keep, 0, 0),
            STATUS_UNSUCCESSFUL);
  // Without room in the share no record fits: the source itself is offered.
  DisplayBandwidthRecord none{};
  ASSERT_EQ(ZtgmGetTargetModesForSource(adapter, adapter->views, kDevCrt, 1, &source, out, &count, 20, &none, 0, 0),
            STATUS_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(out[0].width, 800u);
  // The source leaves devices at zero, so the CRT bit was filled in by the call.
  EXPECT_EQ(out[0].devices, kDevCrt);
}

TEST_F(TargetModes, BestCandidateByRefreshAndScan) {
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  // Mode 0 keeps the centred and stretched rule, tested further down, out of the first two
  // choices.
  crt->centerExpandMode = 0;
  const ZtMode source = Mode(1024, 768, 6000, 1);
  // The refresh match without a shared scan is replaced by a later exact one.
  const ZtMode a[] = {Mode(1024, 768, 7500, 1), Mode(1024, 768, 6000, 2)};
  ZtMode out{};
  ASSERT_EQ(ZtgmChooseBestTargetMode(adapter, a, 2, kDevCrt, &source, &out), STATUS_SUCCESS);
  // Refresh outranks scan here: the 7500 entry shares scan bit 1 with the source but loses to the
  // 6000 entry, whose scan 2 is passed on as it is.
  EXPECT_EQ(out.refresh, 6000u);
  EXPECT_EQ(out.scan, 2u);
  // An exact refresh with a shared scan ends the choice with the source's scan.
  const ZtMode b[] = {Mode(1024, 768, 6003, 3), Mode(1024, 768, 6000, 1)};
  out = ZtMode{};
  ASSERT_EQ(ZtgmChooseBestTargetMode(adapter, b, 2, kDevCrt, &source, &out), STATUS_SUCCESS);
  // 6003 counts as a match for 6000, so the first entry wins over the equal one after it. Its scan
  // mask 3 is narrowed to 1, the bit it shares with the source.
  EXPECT_EQ(out.refresh, 6003u);
  EXPECT_EQ(out.scan, 1u);
  // Centred or stretched: never the source size itself; a larger one, else the first.
  crt->centerExpandMode = 2;
  const ZtMode c[] = {Mode(1024, 768, 6000), Mode(1280, 1024, 6000)};
  out = ZtMode{};
  ASSERT_EQ(ZtgmChooseBestTargetMode(adapter, c, 2, kDevCrt, &source, &out), STATUS_SUCCESS);
  EXPECT_EQ(out.width, 1280u);
  out = ZtMode{};
  // The count of 1 hides the larger entry, so the fallback to the first candidate is taken.
  ASSERT_EQ(ZtgmChooseBestTargetMode(adapter, c, 1, kDevCrt, &source, &out), STATUS_SUCCESS);
  EXPECT_EQ(out.width, 1024u);
  EXPECT_EQ(ZtgmChooseBestTargetMode(adapter, nullptr, 0, kDevCrt, &source, &out), STATUS_UNSUCCESSFUL);
  crt->centerExpandMode = 0;
}

TEST_F(TargetModes, RecommendedPathScaling) {
  DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter, kDevCrt);
  struct Row {
    // cem goes into centerExpandMode. In the rows 0x81 leads to centring, and 0x82 and 0 lead to
    // stretching, unless the sizes rule that out.
    uint32_t cem, sw, sh, tw, th;
    BOOLEAN identity;
    uint32_t scaling, support;
  };
  // Support bits are 1 identity, 2 centred, 4 stretched and 8 aspect-ratio centred, so 0xE is
  // everything but identity. A source 1600 wide or 1200 high may only be centred, whereas 1599 x
  // 1199 keeps the choice. A source larger than its target may only be stretched.
  const Row rows[] = {
      {0x81, 800, 600, 800, 600, TRUE, 1, 0x1},   {0x81, 800, 600, 1280, 1024, FALSE, 2, 0xE},
      {0x82, 800, 600, 1280, 1024, FALSE, 3, 0xE}, {0x00, 800, 600, 1280, 1024, FALSE, 3, 0xE},
      {0x82, 1600, 900, 1920, 1080, FALSE, 2, 0x2}, {0x82, 1599, 1199, 1920, 1200, FALSE, 3, 0xE},
      {0x82, 1280, 1024, 800, 600, FALSE, 3, 0x4},  {0x82, 1024, 1200, 1920, 1200, FALSE, 2, 0x2},
  };
  for (const Row& r : rows) {
    crt->centerExpandMode = r.cem;
    D3DKMDT_2DREGION s{r.sw, r.sh};
    D3DKMDT_VIDEO_SIGNAL_INFO t{};
    t.ActiveSize = {r.tw, r.th};
    D3DKMDT_VIDPN_PRESENT_PATH_TRANSFORMATION out{};
    ZtgmRecommendPathScaling(adapter, kDevCrt, &s, &t, r.identity, &out);
    EXPECT_EQ(static_cast<uint32_t>(out.Scaling), r.scaling) << r.cem << " " << r.sw;
    EXPECT_EQ(out.ScalingSupport.Bits, r.support) << r.cem << " " << r.sw;
  }
  D3DKMDT_VIDPN_PRESENT_PATH_TRANSFORMATION out{};
  // Without a source and a target size nothing can be chosen, so the scaling stays unpinned and
  // all four kinds are offered.
  ZtgmRecommendPathScaling(adapter, kDevCrt, nullptr, nullptr, FALSE, &out);
  EXPECT_EQ(out.Scaling, D3DKMDT_VPPS_UNPINNED);
  EXPECT_EQ(out.ScalingSupport.Bits, 0xFu);
  // The rotation routines.
  const uint32_t inverse[][2] = {{1, 1}, {2, 4}, {3, 3}, {4, 2}, {0, 1}, {9, 1}};
  // Quarter turns 2 and 4 undo each other, the half turn 3 undoes itself, and the values 0 and 9,
  // outside 1 to 4, fall back to 1.
  for (const auto& r : inverse) EXPECT_EQ(ZtgmGetInverseRotation(adapter, r[0]), r[1]);
  int32_t rect[4] = {10, 20, 110, 70};
  // The rectangle is left, top, right, bottom. Rotation 2 moves the old top and bottom to left and
  // right, and measures the new top and bottom from the width: 640 - 110 = 530 and 640 - 10 = 630.
  ZtgmRotateRect(640, 480, 2, rect);
  EXPECT_EQ(rect[0], 20);
  EXPECT_EQ(rect[1], 530);
  EXPECT_EQ(rect[2], 70);
  EXPECT_EQ(rect[3], 630);
  struct Turn {
    uint32_t rotation;
    int32_t out[4];
  };
  // Rotation 3 mirrors both axes, so left is 640 - 110 = 530 and top is 480 - 70 = 410. Rotation 4
  // takes left from the height, 480 - 70 = 410, and top from the old left, 10.
  for (const Turn& t : {Turn{3, {530, 410, 630, 460}}, Turn{4, {410, 10, 460, 110}}, Turn{1, {10, 20, 110, 70}}}) {
    int32_t r[4] = {10, 20, 110, 70};
    ZtgmRotateRect(640, 480, t.rotation, r);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], t.out[i]) << t.rotation << " " << i;
  }
  uint32_t w = 800, h = 600;
  ZtgmRotateSize(4, &w, &h);
  EXPECT_EQ(w, 600u);
  // A half turn keeps width and height, so w remains at the 600 that the quarter turn gave it.
  ZtgmRotateSize(3, &w, &h);
  EXPECT_EQ(w, 600u);
  const uint32_t codes[][2] = {{1, 2}, {2, 3}, {3, 4}, {0, 1}, {4, 1}};
  // Codes 0 to 3 map to path rotations 1 to 4, and the code 4 past the end falls back to 1, no
  // rotation.
  for (const auto& c : codes) EXPECT_EQ(ZtgmUtilityRotationToPath(adapter, c[0]), c[1]);
}

}  // namespace
