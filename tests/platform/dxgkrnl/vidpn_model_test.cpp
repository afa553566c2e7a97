// The graphics kernel's VidPN objects as a driver uses them through the
// four interfaces: topology walks, mode sets made, filled, assigned and
// pinned, and the checks on what the driver hands back.
#include <gtest/gtest.h>

#include "dxgkrnl_vidpn_control.h"
#include "dxgk_state.h"

using namespace ztplat;

namespace {

// Every test works on a fresh VidPN, whose interface and topology SetUp fetches before the body
// runs. The tests then act as the driver: they create an info, fill it and add it, which hands it
// over, or they acquire an existing one and must release it. Two control calls check that
// bookkeeping: dxgkVidPnOutstanding counts what the driver still holds, and dxgkVidPnMisuse lists
// the calls made with handles or infos that were not valid there.
struct VidPnFixture : ::testing::Test {
  D3DKMDT_HVIDPN vidPn = dxgkVidPnCreate();
  const DXGK_VIDPN_INTERFACE* vi = nullptr;
  D3DKMDT_HVIDPNTOPOLOGY topology = nullptr;
  const DXGK_VIDPNTOPOLOGY_INTERFACE* ti = nullptr;
  void SetUp() override {
    // The misuse log belongs to no single VidPN, so entries left by an earlier test would upset
    // the exact counts checked below.
    dxgkVidPnClearMisuse();
    ASSERT_EQ(dxgkQueryVidPnInterface(vidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &vi), STATUS_SUCCESS);
    ASSERT_EQ(vi->pfnGetTopology(vidPn, &topology, &ti), STATUS_SUCCESS);
  }
  void TearDown() override { dxgkVidPnDestroy(vidPn); }

  // Adds one 32-bit source mode of the given size to a set; returns its id.
  uint32_t addSourceMode(D3DKMDT_HVIDPNSOURCEMODESET set, const DXGK_VIDPNSOURCEMODESET_INTERFACE* si, UINT w, UINT h) {
    D3DKMDT_VIDPN_SOURCE_MODE* m = nullptr;
    EXPECT_EQ(si->pfnCreateNewModeInfo(set, &m), STATUS_SUCCESS);
    m->Type = D3DKMDT_RMT_GRAPHICS;
    auto& f = m->Format.Graphics;
    f.PrimSurfSize = f.VisibleRegionSize = {w, h};
    // Four bytes a pixel: a width of 800 gives 3200, the stride the duplicate mode in a later test
    // spells out.
    f.Stride = w * 4;
    f.PixelFormat = 21;
    f.ColorBasis = D3DKMDT_CB_SRGB;
    f.PixelValueAccessMode = D3DKMDT_PVAM_DIRECT;
    // Read before the add, because a successful pfnAddMode takes the info over and m must not be
    // used afterwards.
    const uint32_t id = m->Id;
    EXPECT_EQ(si->pfnAddMode(set, m), STATUS_SUCCESS);
    return id;
  }
};

TEST_F(VidPnFixture, TopologyWalksPathsAndRefusesASecondPathToOneTarget) {
  EXPECT_EQ(dxgkQueryVidPnInterface(vidPn, 2, &vi), STATUS_NOT_SUPPORTED);
  // The refused query above was given the fixture's own vi, so it is fetched again instead of
  // relying on its old value.
  ASSERT_EQ(dxgkQueryVidPnInterface(vidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &vi), STATUS_SUCCESS);
  const D3DKMDT_VIDPN_PRESENT_PATH* first = nullptr;
  EXPECT_EQ(ti->pfnAcquireFirstPathInfo(topology, &first), STATUS_GRAPHICS_DATASET_IS_EMPTY);
  EXPECT_EQ(first, nullptr);
  // This path comes from the control side and the next one from the driver's interface; the counts
  // and walks below must see both.
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, 0x1), STATUS_SUCCESS);
  D3DKMDT_VIDPN_PRESENT_PATH* p = nullptr;
  ASSERT_EQ(ti->pfnCreateNewPathInfo(topology, &p), STATUS_SUCCESS);
  p->VidPnSourceId = 0;
  p->VidPnTargetId = 0x20;
  ASSERT_EQ(ti->pfnAddPath(topology, p), STATUS_SUCCESS);
  // A target shows one source; the same path twice is a duplicate.
  ASSERT_EQ(ti->pfnCreateNewPathInfo(topology, &p), STATUS_SUCCESS);
  p->VidPnSourceId = 1;
  p->VidPnTargetId = 0x20;
  EXPECT_EQ(ti->pfnAddPath(topology, p), STATUS_GRAPHICS_INVALID_VIDPN_TOPOLOGY);
  // A refused add leaves p with the caller, so the same info is altered and offered again, and
  // finally released by hand.
  p->VidPnSourceId = 0;
  EXPECT_EQ(ti->pfnAddPath(topology, p), STATUS_GRAPHICS_PATH_ALREADY_IN_TOPOLOGY);
  EXPECT_EQ(ti->pfnReleasePathInfo(topology, p), STATUS_SUCCESS);

  SIZE_T n = 0;
  ASSERT_EQ(ti->pfnGetNumPaths(topology, &n), STATUS_SUCCESS);
  // Only 0 to 0x1 and 0 to 0x20 count; the two refused adds left nothing behind.
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(ti->pfnGetNumPathsFromSource(topology, 0, &n), STATUS_SUCCESS);
  EXPECT_EQ(n, 2u);
  // Source 1 occurred only in a refused path. A source without paths is reported as an error, not
  // as a count of 0.
  EXPECT_EQ(ti->pfnGetNumPathsFromSource(topology, 1, &n), STATUS_GRAPHICS_SOURCE_NOT_IN_TOPOLOGY);
  uint32_t target = 0;
  // The index counts from 0 in the order the paths were added: 1 is the second path, to target
  // 0x20, and 2 is past the end.
  ASSERT_EQ(ti->pfnEnumPathTargetsFromSource(topology, 0, 1, &target), STATUS_SUCCESS);
  EXPECT_EQ(target, 0x20u);
  EXPECT_EQ(ti->pfnEnumPathTargetsFromSource(topology, 0, 2, &target), STATUS_GRAPHICS_PATH_NOT_IN_TOPOLOGY);
  // Starts at 9 so that the expected 0 must have been written by the call.
  uint32_t source = 9;
  EXPECT_EQ(ti->pfnGetPathSourceFromTarget(topology, 0x20, &source), STATUS_SUCCESS);
  EXPECT_EQ(source, 0u);
  EXPECT_EQ(ti->pfnGetPathSourceFromTarget(topology, 0x4, &source), STATUS_GRAPHICS_TARGET_NOT_IN_TOPOLOGY);

  const D3DKMDT_VIDPN_PRESENT_PATH *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(ti->pfnAcquireFirstPathInfo(topology, &a), STATUS_SUCCESS);
  EXPECT_EQ(a->VidPnTargetId, 0x1u);
  EXPECT_EQ(a->ContentTransformation.Scaling, D3DKMDT_VPPS_UNPINNED);
  ASSERT_EQ(ti->pfnAcquireNextPathInfo(topology, a, &b), STATUS_SUCCESS);
  EXPECT_EQ(b->VidPnTargetId, 0x20u);
  EXPECT_EQ(ti->pfnAcquireNextPathInfo(topology, b, &c), STATUS_GRAPHICS_NO_MORE_ELEMENTS_IN_DATASET);
  // Support info changes reach the VidPN; the pinned choices do not.
  D3DKMDT_VIDPN_PRESENT_PATH update = *a;
  update.ContentTransformation.ScalingSupport.Bits = D3DKMDT_SCALING_SUPPORT_IDENTITY | D3DKMDT_SCALING_SUPPORT_CENTERED;
  update.ContentTransformation.Scaling = D3DKMDT_VPPS_STRETCHED;
  // The update is a copy the topology never handed out; its source and target ids are what name
  // the path to change.
  EXPECT_EQ(ti->pfnUpdatePathSupportInfo(topology, &update), STATUS_SUCCESS);
  // These are a and b. The acquire that ran off the end added nothing to release.
  EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 2u);
  EXPECT_EQ(ti->pfnReleasePathInfo(topology, a), STATUS_SUCCESS);
  EXPECT_EQ(ti->pfnReleasePathInfo(topology, b), STATUS_SUCCESS);
  EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 0u);
  const auto paths = dxgkVidPnPaths(vidPn);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].ContentTransformation.ScalingSupport.Bits, 0x3u);
  EXPECT_EQ(paths[0].ContentTransformation.Scaling, D3DKMDT_VPPS_UNPINNED);
  EXPECT_EQ(ti->pfnRemovePath(topology, 0, 0x1), STATUS_SUCCESS);
  EXPECT_EQ(ti->pfnRemovePath(topology, 0, 0x1), STATUS_GRAPHICS_PATH_NOT_IN_TOPOLOGY);
  // Refusals such as a duplicate path, an unknown target or a second removal are ordinary results
  // and are not logged as misuse.
  EXPECT_TRUE(dxgkVidPnMisuse().empty());
}

TEST_F(VidPnFixture, NewSourceModeSetIsFilledAssignedAndPinned) {
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, 0x1), STATUS_SUCCESS);
  D3DKMDT_HVIDPNSOURCEMODESET set = nullptr;
  const DXGK_VIDPNSOURCEMODESET_INTERFACE* si = nullptr;
  // Source 1 is in no path of this VidPN, so no mode set can be made for it.
  EXPECT_EQ(vi->pfnCreateNewSourceModeSet(vidPn, 1, &set, &si), STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE);
  ASSERT_EQ(vi->pfnCreateNewSourceModeSet(vidPn, 0, &set, &si), STATUS_SUCCESS);
  const uint32_t big = addSourceMode(set, si, 1024, 768);
  const uint32_t small = addSourceMode(set, si, 800, 600);
  EXPECT_NE(big, small);
  // The same description twice is one mode; the refused info stays the
  // driver's to release. A mode without a size is refused.
  D3DKMDT_VIDPN_SOURCE_MODE* dup = nullptr;
  ASSERT_EQ(si->pfnCreateNewModeInfo(set, &dup), STATUS_SUCCESS);
  dup->Type = D3DKMDT_RMT_GRAPHICS;
  dup->Format.Graphics.PrimSurfSize = dup->Format.Graphics.VisibleRegionSize = {800, 600};
  dup->Format.Graphics.Stride = 3200;
  dup->Format.Graphics.PixelFormat = 21;
  dup->Format.Graphics.ColorBasis = D3DKMDT_CB_SRGB;
  dup->Format.Graphics.PixelValueAccessMode = D3DKMDT_PVAM_DIRECT;
  EXPECT_EQ(si->pfnAddMode(set, dup), STATUS_GRAPHICS_MODE_ALREADY_IN_MODESET);
  // The info refused as a duplicate is still the test's, so it is reused here for the mode without
  // a size.
  dup->Format.Graphics.PrimSurfSize = {0, 0};
  EXPECT_EQ(si->pfnAddMode(set, dup), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(si->pfnReleaseModeInfo(set, dup), STATUS_SUCCESS);
  ASSERT_EQ(vi->pfnAssignSourceModeSet(vidPn, 0, set), STATUS_SUCCESS);
  // Nothing is outstanding although the set was never released: assigning it handed it over, as
  // adding did with its modes.
  EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 0u);

  uint32_t pinned = 0;
  auto modes = dxgkVidPnSourceModes(vidPn, 0, &pinned);
  ASSERT_EQ(modes.size(), 2u);
  // The value reported while no mode of the set is pinned. The modes themselves come back in the
  // order they were added.
  EXPECT_EQ(pinned, D3DDDI_ID_UNINITIALIZED);
  EXPECT_EQ(modes[1].Format.Graphics.PrimSurfSize.cx, 800u);

  // The driver reads it back: nothing pinned, then the pinned one.
  ASSERT_EQ(vi->pfnAcquireSourceModeSet(vidPn, 0, &set, &si), STATUS_SUCCESS);
  // A marker that is neither null nor a real mode; it is never dereferenced, and shows that the
  // failing call writes null.
  const D3DKMDT_VIDPN_SOURCE_MODE* m = reinterpret_cast<const D3DKMDT_VIDPN_SOURCE_MODE*>(1);
  EXPECT_EQ(si->pfnAcquirePinnedModeInfo(set, &m), STATUS_GRAPHICS_MODE_NOT_PINNED);
  EXPECT_EQ(m, nullptr);
  // 77 is the id of no mode in the set, so the pin is refused and the valid one follows.
  EXPECT_EQ(si->pfnPinMode(set, 77), STATUS_INVALID_PARAMETER);
  ASSERT_EQ(si->pfnPinMode(set, small), STATUS_SUCCESS);
  ASSERT_EQ(si->pfnAcquirePinnedModeInfo(set, &m), STATUS_SUCCESS);
  EXPECT_EQ(m->Format.Graphics.VisibleRegionSize.cy, 600u);
  EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 2u);  // the set and the info
  EXPECT_EQ(si->pfnReleaseModeInfo(set, m), STATUS_SUCCESS);
  EXPECT_EQ(si->pfnReleaseModeInfo(set, m), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(vi->pfnReleaseSourceModeSet(vidPn, set), STATUS_SUCCESS);
  EXPECT_EQ(vi->pfnReleaseSourceModeSet(vidPn, set), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 0u);
  // Only the pinned id matters here: it shows that a pin made on the acquired set reached the
  // VidPN itself.
  dxgkVidPnSourceModes(vidPn, 0, &pinned);
  EXPECT_EQ(pinned, small);
  const auto misuse = dxgkVidPnMisuse();
  // Just the two repeated releases are logged, in call order; the unknown pin id and the refused
  // adds are not.
  ASSERT_EQ(misuse.size(), 2u);
  EXPECT_EQ(misuse[0], "pfnReleaseModeInfo");
  EXPECT_EQ(misuse[1], "pfnReleaseSourceModeSet");
}

TEST_F(VidPnFixture, TargetModeSetWalkAndForeignHandlesAreRefused) {
  ASSERT_EQ(dxgkVidPnAddPath(vidPn, 0, 0x1), STATUS_SUCCESS);
  D3DKMDT_HVIDPNTARGETMODESET set = nullptr;
  const DXGK_VIDPNTARGETMODESET_INTERFACE* ti2 = nullptr;
  EXPECT_EQ(vi->pfnCreateNewTargetModeSet(vidPn, 0x2, &set, &ti2), STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_TARGET);
  ASSERT_EQ(vi->pfnCreateNewTargetModeSet(vidPn, 0x1, &set, &ti2), STATUS_SUCCESS);
  // Both modes share the 1056 x 628 total and differ in rate. At 60 Hz the line rate is 628 * 60 =
  // 37680 Hz and the pixel rate 1056 * 628 * 60 = 39790080; frequencies are stored as a numerator
  // over 1000.
  for (UINT hz : {60u, 75u}) {
    D3DKMDT_VIDPN_TARGET_MODE* m = nullptr;
    ASSERT_EQ(ti2->pfnCreateNewModeInfo(set, &m), STATUS_SUCCESS);
    auto& s = m->VideoSignalInfo;
    s.VideoStandard = D3DKMDT_VSS_OTHER;
    s.ActiveSize = {800, 600};
    s.TotalSize = {1056, 628};
    s.VSyncFreq = {hz * 1000, 1000};
    s.HSyncFreq = {628 * hz * 1000, 1000};
    s.PixelRate = 1056 * 628 * hz;
    s.ScanLineOrdering = D3DDDI_VSSLO_PROGRESSIVE;
    m->Preference = D3DKMDT_MP_NOTPREFERRED;
    ASSERT_EQ(ti2->pfnAddMode(set, m), STATUS_SUCCESS);
  }
  // A set of another kind or a set the VidPN never made is no set here.
  EXPECT_EQ(vi->pfnAssignTargetModeSet(vidPn, 0x2, set), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(vi->pfnAssignSourceModeSet(vidPn, 0, set), STATUS_INVALID_PARAMETER);
  // The two refused assignments did not consume the set, so it can still go to its own target.
  ASSERT_EQ(vi->pfnAssignTargetModeSet(vidPn, 0x1, set), STATUS_SUCCESS);
  ASSERT_EQ(vi->pfnAcquireTargetModeSet(vidPn, 0x1, &set, &ti2), STATUS_SUCCESS);
  SIZE_T n = 0;
  ASSERT_EQ(ti2->pfnGetNumModes(set, &n), STATUS_SUCCESS);
  EXPECT_EQ(n, 2u);
  const D3DKMDT_VIDPN_TARGET_MODE *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(ti2->pfnAcquireFirstModeInfo(set, &a), STATUS_SUCCESS);
  ASSERT_EQ(ti2->pfnAcquireNextModeInfo(set, a, &b), STATUS_SUCCESS);
  EXPECT_EQ(b->VideoSignalInfo.VSyncFreq.Numerator, 75000u);
  EXPECT_EQ(ti2->pfnAcquireNextModeInfo(set, b, &c), STATUS_GRAPHICS_NO_MORE_ELEMENTS_IN_DATASET);
  // Equal in content but at another address: an info is recognised by its pointer, so the copy
  // cannot stand in for a.
  D3DKMDT_VIDPN_TARGET_MODE stranger = *a;
  EXPECT_EQ(ti2->pfnReleaseModeInfo(set, &stranger), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ti2->pfnReleaseModeInfo(set, a), STATUS_SUCCESS);
  EXPECT_EQ(ti2->pfnReleaseModeInfo(set, b), STATUS_SUCCESS);
  EXPECT_EQ(vi->pfnReleaseTargetModeSet(vidPn, set), STATUS_SUCCESS);
  EXPECT_EQ(dxgkVidPnOutstanding(vidPn), 0u);

  D3DKMDT_HVIDPN other = dxgkVidPnCreate();
  dxgkVidPnDestroy(other);
  const DXGK_VIDPN_INTERFACE* none = nullptr;
  // The handle of a destroyed VidPN is refused with a status, and the output is set to null.
  EXPECT_EQ(dxgkQueryVidPnInterface(other, DXGK_VIDPN_INTERFACE_VERSION_V1, &none), STATUS_GRAPHICS_INVALID_VIDPN);
  EXPECT_EQ(none, nullptr);
  // The two refused assignments, the release of the copy and the query on the destroyed VidPN.
  EXPECT_EQ(dxgkVidPnMisuse().size(), 4u);
}

}  // namespace
