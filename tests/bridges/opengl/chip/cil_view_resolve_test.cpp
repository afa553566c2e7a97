// View resolves, the multi-target colour resolve and edge margins over the
// recording kernel: which subresources a view resolves, what the
// multi-target pass writes at the caller's cursor (and that it writes
// nothing without work), and the margin copies of rounded-up levels.
#include "cil_link_doubles.h"
#include "chip/cil_view_resolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chip/cil_resolve.h"
#include "cil/cil_neighbours.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// `count` subresources of one slice record each.
struct Surface {
  // The view, resource and subresources point into this object and its vectors, so a Surface must
  // stay where it was built: a copy would still refer to the first one's record, group and slices.
  // Each level gets the same width and height; nothing is halved per level.
  Surface(uint32_t count, uint32_t levels, uint32_t usage, uint32_t width = 16, uint32_t height = 8) {
    record.addressWord = 0x00400000;
    record.size = 0x100000;
    r.dimension = kCilDimTex2D;
    r.usage = usage;
    r.mipLevels = levels;
    r.subresourceCount = count;
    r.allocations = &record;
    r.allocationRecordCount = 1;
    r.state = 0x20000000;
    // Both vectors take their final size before addresses are taken below. Growing either one
    // later could move its elements and leave the stored pointers dangling.
    subs.resize(count);
    slices.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      subs[i].width = width;
      subs[i].height = height;
      subs[i].sliceCount = 1;
      subs[i].slices = &slices[i];
    }
    r.subresources = subs.data();
    if (usage & kCilUsageColour) r.colourGroup = &group;
    view.resource = &r;
    view.dimension = 3;
    view.mipCount = 1;
    view.sliceCount = 1;
  }
  CilAllocRecord record = {};
  CilColourGroup group = {};
  std::vector<CilSliceRecord> slices;
  std::vector<CilSubresource> subs;
  CilResource r = {};
  CilViewDesc view = {};
};

// Matches whole words anywhere in the stream, payload words as well as command headers, so it
// suits only values that do not also turn up as data.
size_t count(const Words& w, uint32_t word) { return static_cast<size_t>(std::count(w.begin(), w.end(), word)); }

class CilViewResolve : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    // The doubles are global and outlive a test, so recorded blits and forced failure statuses
    // would otherwise carry over into the next one.
    cilLinkDoubles = CilLinkDoubles{};
    cilLinkDoubles = CilLinkDoubles{};
    device->surfaceSlotCount = 47;
  }
  Words submit() {
    // Clearing the recorded renders first keeps those of earlier submissions out of the result.
    kernel.renders.clear();
    cmSubmitBuffer(&context);
    return submitted();
  }
};

// Subresources are numbered slice * levels + level. With 2 levels, a one-element cube view of
// level 0 covers slices 0-5, hence indices 0, 2, 4, 6, 8 and 10; index 12 belongs to the seventh
// slice and keeps 1. A resolved slice goes from 0x1 to 0x3, while 0x3 and 0x0 come out unchanged.
TEST_F(CilViewResolve, ViewResolvesEverySubresourceItCovers) {
  struct Row {
    const char* name;
    uint32_t usage;
    uint32_t viewDimension, sliceCount, mipCount, first;
    uint32_t clearFlags;
    Words expandedAfter;  // clear flags of subresources 0-13 afterwards
  };
  // 14 subresources: 7 array slices of 2 levels.
  const Row rows[] = {
      {"cube view: six slices per array element", kCilUsageColour, 5, 1, 1, 0, 0x1,
       {3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 1, 1}},
      {"two array slices, both levels", kCilUsageColour, 3, 2, 2, 0, 0x1, {3, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"from level 1", kCilUsageColour, 3, 1, 1, 1, 0x1, {1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"depth", kCilUsageDepth, 3, 1, 2, 0, 0x1, {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"already expanded", kCilUsageColour, 5, 1, 1, 0, 0x3, Words(14, 3)},
      {"no fast clear", kCilUsageColour, 5, 1, 1, 0, 0x0, Words(14, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface s(14, 2, row.usage);
    for (CilSliceRecord& c : s.slices) c.clearFlags = row.clearFlags;
    s.view.dimension = row.viewDimension;
    s.view.sliceCount = row.sliceCount;
    s.view.mipCount = row.mipCount;
    s.view.subresource = row.first;
    CilViewResolveRequest q = {kCilResolveFirstPlane, &s.view};
    EXPECT_EQ(cilResolveViewSubresources(device.get(), &q), 0);
    Words flags;
    for (const CilSliceRecord& c : s.slices) flags.push_back(c.clearFlags);
    EXPECT_EQ(flags, row.expandedAfter);
    // Submitted while this row's Surface is still in scope; the returned words are not checked
    // here.
    submit();
  }
}

// Both surfaces have zero clear flags and zero subresource flags, so neither target needs
// anything. The null entry between them must be skipped.
TEST_F(CilViewResolve, MultiTargetResolveWithoutWorkLeavesTheCursorAlone) {
  Surface a(1, 1, kCilUsageColour), b(1, 1, kCilUsageColour);
  CilMultiTargetResolve q = {0x48, {&a.view, nullptr, &b.view}};
  uint32_t buffer[64] = {};
  uint32_t* cursor = buffer;
  EXPECT_EQ(cilResolveColorTargets(device.get(), &q, &cursor), 0);
  EXPECT_EQ(cursor, buffer);
  // Catches words written and then abandoned by putting the cursor back, which the pointer
  // comparison alone would miss.
  EXPECT_EQ(std::count(std::begin(buffer), std::end(buffer), 0u), 64);
}

TEST_F(CilViewResolve, EmptyRequestsDoNothing) {
  CilMultiTargetResolve none = {0x48, {}};
  uint32_t buffer[4] = {};
  uint32_t* cursor = buffer;
  EXPECT_EQ(cilResolveColorTargets(device.get(), &none, &cursor), 0);
  EXPECT_EQ(cursor, buffer);
  CilViewResolveRequest noView = {0x40, nullptr};
  EXPECT_EQ(cilResolveViewSubresources(device.get(), &noView), 0);
  EXPECT_TRUE(submit().empty());
}

TEST_F(CilViewResolve, MultiTargetResolveServesAllTargetsInOnePass) {
  struct Row {
    const char* name;
    uint32_t code;
    uint32_t clearA, clearB;
    size_t passes;         // clear-pass selections (group 22 index 1 writes)
    size_t auxResets;      // 0x54005840 words
    uint32_t afterA, afterB;
  };
  const Row rows[] = {
      {"second target needs expansion", 0x48, 0x0, 0x1, 1, 0, 0x0, 0x3},
      {"both need it: still one pass", 0x48, 0x1, 0x1, 1, 0, 0x3, 0x3},
      {"for write: clear flags dropped", 0x148, 0x1, 0x1, 1, 0, 0x0, 0x0},
      {"auxiliary data pending: resets", 0x200, 0x0, 0x0, 0, 1, 0x0, 0x0},
      {"auxiliary data pending, capability bits 0x300", 0x200, 0x0, 0x0, 0, 1, 0x0, 0x0},
  };
  // Static because the last row leaves device->caps pointing here, and the fixture still holds the
  // device when the test body has returned.
  static CilChipCaps caps = {};
  caps.flags = 0x300;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The two sizes differ so that the extent check can tell the targets apart: 16 x 8 packs as
    // height << 16 | width = 0x00080010, whereas the second target would give 0x00040020.
    Surface a(1, 1, kCilUsageColour), b(1, 1, kCilUsageColour, 32, 4);
    a.slices[0].clearFlags = row.clearA;
    b.slices[0].clearFlags = row.clearB;
    // Set in every row, but only codes containing 0x200 consume it: those rows expect one reset
    // and the bit cleared, the others no reset and the bit kept.
    a.subs[0].flags = b.subs[0].flags = 0x10;
    CilMultiTargetResolve q = {row.code, {&a.view, nullptr, &b.view}};
    // The row's name selects the capabilities, so the text "0x300" must stay in that name and out
    // of the others.
    const bool wide = std::string(row.name).find("0x300") != std::string::npos;
    device->caps = wide ? &caps : nullptr;
    std::vector<uint32_t> buffer(2048, 0);
    uint32_t* cursor = buffer.data();
    EXPECT_EQ(cilResolveColorTargets(device.get(), &q, &cursor), 0);
    // Only the words up to the advanced cursor count as output; the zeroed rest of the buffer is
    // left out.
    const Words w(buffer.data(), cursor);
    ASSERT_FALSE(w.empty());
    // The engine mode, and the extent of the first view's subresource.
    const auto mode = std::find(w.begin(), w.end(), 0x24000000u);
    ASSERT_NE(mode, w.end());
    EXPECT_EQ(*(mode + 1), 53u);
    const auto extent = std::find(w.begin(), w.end(), 0x24001408u);
    ASSERT_NE(extent, w.end());
    EXPECT_EQ(*(extent + 1), 0x00080010u);
    EXPECT_EQ(count(w, 0x54005840), row.auxResets);
    if (row.auxResets) {
      const auto reset = std::find(w.begin(), w.end(), 0x54005840u);
      // The word after the reset header depends on the capabilities: 0x2400581C with flags 0x300,
      // zero with no caps at all. The third word is zero either way.
      EXPECT_EQ(Words(reset, reset + 3), (Words{0x54005840, wide ? 0x2400581Cu : 0u, 0}));
    }
    EXPECT_EQ(count(w, 0x54401001), row.passes);
    EXPECT_EQ(a.slices[0].clearFlags, row.afterA);
    EXPECT_EQ(b.slices[0].clearFlags, row.afterB);
    EXPECT_EQ(a.subs[0].flags & 0x10, (row.code & 0x200) ? 0u : 0x10u);
    EXPECT_EQ(b.subs[0].flags & 0x10, (row.code & 0x200) ? 0u : 0x10u);
  }
}

// Sizes round up to a power of two, and the last real column or row is copied into the last padded
// one: width 5 pads to 8, so column 4 goes to column 7 and columns 5 and 6 are not written. Sizes
// that are already powers of two need no copy. For 3 x 3 the column copy comes first and spans the
// padded height; the row copy then spans the padded width and so fills the corner too.
TEST_F(CilViewResolve, EdgeMarginsTakeTheLastColumnAndRow) {
  struct Copy {
    CilBltBox source, target;
  };
  struct Row {
    const char* name;
    uint32_t width, height;
    std::vector<Copy> copies;
  };
  const Row rows[] = {
      {"3 x 3 padded to 4 x 4", 3, 3, {{{2, 0, 3, 4, 0, 1}, {3, 0, 4, 4, 0, 1}}, {{0, 2, 4, 3, 0, 1}, {0, 3, 4, 4, 0, 1}}}},
      {"5 wide: column 4 into column 7", 5, 4, {{{4, 0, 5, 4, 0, 1}, {7, 0, 8, 4, 0, 1}}}},
      {"12 x 6 padded to 16 x 8", 12, 6,
       {{{11, 0, 12, 8, 0, 1}, {15, 0, 16, 8, 0, 1}}, {{0, 5, 16, 6, 0, 1}, {0, 7, 16, 8, 0, 1}}}},
      {"width 1", 1, 4, {}},
      {"width 2", 2, 2, {}},
      {"width 4", 4, 8, {}},
      {"width 16, height 9", 16, 9, {{{0, 8, 16, 9, 0, 1}, {0, 15, 16, 16, 0, 1}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cilLinkDoubles = CilLinkDoubles{};
    Surface s(6, 3, kCilUsageColour, row.width, row.height);
    // Level 1 of the first slice. With 3 levels per slice, the same level of the second slice is
    // subresource 4.
    s.view.subresource = 1;
    s.view.sliceCount = 2;
    EXPECT_EQ(cilPadSubresourceEdges(device.get(), &s.view), 0);
    ASSERT_EQ(cilLinkDoubles.blts.size(), row.copies.size() * 2);
    for (size_t i = 0; i < cilLinkDoubles.blts.size(); ++i) {
      const CilBltDesc& d = cilLinkDoubles.blts[i];
      // Blits are grouped by copy, then by slice: i = 3 is the second copy on the second slice, so
      // copies[1] on subresource 4.
      const Copy& c = row.copies[i / 2];
      EXPECT_EQ(d.source, &s.r);
      EXPECT_EQ(d.target, &s.r);
      EXPECT_EQ(d.flags, 0x2u);
      EXPECT_EQ(d.sourceSubresource, 1 + (i % 2) * 3);  // one blit per array slice
      EXPECT_EQ(d.targetSubresource, d.sourceSubresource);
      const int32_t got[12] = {d.sourceBox.left, d.sourceBox.top, d.sourceBox.right, d.sourceBox.bottom,
                               d.sourceBox.front, d.sourceBox.back, d.targetBox.left, d.targetBox.top,
                               d.targetBox.right, d.targetBox.bottom, d.targetBox.front, d.targetBox.back};
      const int32_t want[12] = {c.source.left, c.source.top, c.source.right, c.source.bottom,
                                c.source.front, c.source.back, c.target.left, c.target.top,
                                c.target.right, c.target.bottom, c.target.front, c.target.back};
      EXPECT_TRUE(std::equal(got, got + 12, want)) << "copy " << i;
    }
    EXPECT_TRUE(cilLinkDoubles.regionBlts.empty());
  }
}

// Height 8 needs no padding, so one column copy remains. A volume takes a single region blit whose
// box covers the depth range, here from 2 to 2 + 3 = 5, instead of one blit per slice.
TEST_F(CilViewResolve, VolumeEdgeMarginsSpanTheViewsDepthSlices) {
  Surface s(1, 1, kCilUsageColour, 3, 8);
  s.r.dimension = kCilDimVolume;
  s.view.dimension = 4;
  s.view.firstSlice = 2;
  s.view.sliceCount = 3;
  EXPECT_EQ(cilPadSubresourceEdges(device.get(), &s.view), 0);
  EXPECT_TRUE(cilLinkDoubles.blts.empty());
  ASSERT_EQ(cilLinkDoubles.regionBlts.size(), 1u);
  const CilBltDesc& d = cilLinkDoubles.regionBlts[0];
  EXPECT_EQ(d.sourceBox.left, 2);
  EXPECT_EQ(d.targetBox.left, 3);
  EXPECT_EQ(d.sourceBox.front, 2);
  EXPECT_EQ(d.sourceBox.back, 5);
  EXPECT_EQ(d.targetBox.bottom, 8);

  cilLinkDoubles.regionStatus = static_cast<HRESULT>(0x80004005u);
  EXPECT_EQ(cilPadSubresourceEdges(device.get(), &s.view), static_cast<HRESULT>(0x80004005u));

  // 3 x 3: the column copy fails, the row copy after it does not; the
  // failure is what is reported.
  Surface c(1, 1, kCilUsageColour, 3, 3);
  c.r.dimension = kCilDimVolume;
  c.view.dimension = 4;
  c.view.sliceCount = 1;
  // Drops the forced status and the blits recorded above, so the count of 2 below belongs to this
  // call alone.
  cilLinkDoubles = CilLinkDoubles{};
  cilLinkDoubles.regionFailFirst = 1;
  EXPECT_EQ(cilPadSubresourceEdges(device.get(), &c.view), static_cast<HRESULT>(0x80004005u));
  EXPECT_EQ(cilLinkDoubles.regionBlts.size(), 2u);
}

// A margin copy that fails is reported; the other copies still run.
TEST_F(CilViewResolve, FailedMarginCopyIsReported) {
  Surface s(2, 1, kCilUsageColour, 3, 3);
  s.view.sliceCount = 2;
  cilLinkDoubles.bltStatus = static_cast<HRESULT>(0x80004005u);
  EXPECT_EQ(cilPadSubresourceEdges(device.get(), &s.view), static_cast<HRESULT>(0x80004005u));
  // A column and a row copy on each of two slices make four; stopping at the first failure would
  // record fewer.
  EXPECT_EQ(cilLinkDoubles.blts.size(), 4u);
}

}  // namespace
}  // namespace zticd
