// Second planes of paired targets: the auxiliary-data reset's packets, the
// switch of colour views into and out of second-plane-only mode (the colour
// resolve answered by a link-time double) and the drop of resolved marks.
#include "chip/cil_msaa_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chip/cil_views.h"
#include "cil_link_doubles.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// Each test starts with cleared link doubles, since that object is global and would otherwise
// carry recorded calls and set statuses over from the test before. The device points at the
// fixture's own caps, so a test changes capability bits by writing caps.flags and the pointer
// stays valid.
class CilMsaaPlanes : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    cilLinkDoubles = CilLinkDoubles{};
    device->caps = &caps;
  }
  // Submits what has been built since the last submit and returns its words. The recorded renders
  // are cleared first, so words of an earlier flush don't mix into the result.
  Words flushWords() {
    kernel.renders.clear();
    cmSubmitBuffer(&context);
    return submitted();
  }
  CilChipCaps caps = {};
};

// The words of part must stand side by side and in order, so a header counts as found only
// together with its values.
bool contains(const Words& w, const Words& part) {
  return std::search(w.begin(), w.end(), part.begin(), part.end()) != w.end();
}

TEST_F(CilMsaaPlanes, TheAuxiliaryResetFillsTheSubresourcesEntryOrTheWholeMemory) {
  struct Row {
    const char* name;
    uint32_t family;
    uint32_t capsFlags;
    // Picks the table entry. With whole set it has no effect on the range: the first row passes 1
    // and still expects the start of the memory.
    uint32_t n;
    uint32_t whole;
    uint32_t size;  // of the memory record
    Words expected;
  };
  const Row rows[] = {
      {"whole memory", 0xA0000, 0, 1, 1, 0x10000,
       {0x24000000, 53, 0x2400591C, 0x20000, 0x24005920, 0x2000, 0x54005840, 0, 0}},
      {"entry of subresource 1, family 0x40000", 0x40000, 0, 1, 0, 0x10000,
       {0x24000000, 52, 0x2400591C, 0x20100, 0x24005920, 0x108, 0x54005840, 0, 0}},
      {"entry of subresource 0, family 0x90000", 0x90000, 0, 0, 0, 0x10000,
       {0x24000000, 52, 0x2400591C, 0x20000, 0x24005920, 0x20, 0x54005840, 0, 0}},
      {"family 0x90001, capability bits 0x100", 0x90001, 0x100, 1, 0, 0x10000,
       {0x24000000, 52, 0x2400591C, 0x20100, 0x24005920, 0x108, 0x54005840, 0x2400581C, 0}},
      {"size count keeps 18 bits", 0x90000, 0x200, 0, 1, 0x2000008,
       {0x24000000, 52, 0x2400591C, 0x20000, 0x24005920, 0x1, 0x54005840, 0x2400581C, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device->clientKind = row.family;
    caps.flags = row.capsFlags;
    // Entries are offset and size in bytes. The packet takes the address shifted right by 5 and
    // the size by 3, so entry 1 gives (0x00400000 + 0x2000) >> 5 = 0x20100 and 0x840 >> 3 = 0x108.
    // In the last row 0x2000008 >> 3 = 0x400001, of which the low 18 bits leave 1.
    CilTableEntry entries[2] = {{0, 0x100}, {0x2000, 0x840}};
    CilAllocRecord m = {};
    m.addressWord = 0x00400000;
    m.size = row.size;
    m.entries = entries;
    ASSERT_EQ(cilClearAuxSubresource(device.get(), &m, row.n, row.whole), 0);
    const Words w = flushWords();
    // Stops the test on a short stream, as std::equal below would read past the end of w.
    ASSERT_GE(w.size(), row.expected.size());
    EXPECT_TRUE(std::equal(row.expected.begin(), row.expected.end(), w.begin())) << ::testing::PrintToString(w);
    // The default engine mode is restored behind the reset.
    Words rest(w.begin() + static_cast<long>(row.expected.size()), w.end());
    // The restored mode is 8 above the one the reset selected: 53 goes to 61 for family 0xA0000,
    // 52 to 60 for the other families in the table.
    EXPECT_TRUE(contains(rest, {0x24000000, row.family == 0xA0000 ? 61u : 60u})) << ::testing::PrintToString(w);
  }
}

TEST_F(CilMsaaPlanes, TheAuxiliaryResetFlushesThePipeFirstWhenAskedAndFailsWithoutSpace) {
  CilAllocRecord m = {};
  m.addressWord = 0x00400000;
  // The record has no entries, which is enough for a fill of the whole memory; its size 0x100
  // becomes 0x20 in the packet.
  m.size = 0x100;
  readSettings({{"ZTGDW_FlushPipePerDraw", 1}});
  ASSERT_EQ(cilClearAuxSubresource(device.get(), &m, 0, 1), 0);
  Words w = flushWords();
  ASSERT_FALSE(w.empty());
  EXPECT_NE(w[0], 0x24000000u) << "the pipeline flush comes first";
  EXPECT_TRUE(contains(w, {0x24000000, 53, 0x2400591C, 0x20000, 0x24005920, 0x20, 0x54005840}));

  // With the setting off again no pipeline flush precedes the reset, so the failure below belongs
  // to the reset's own reservation.
  readSettings({{"ZTGDW_FlushPipePerDraw", 0}});
  context.engines[0].bufferSize = 40;
  EXPECT_EQ(cilClearAuxSubresource(device.get(), &m, 0, 1), static_cast<HRESULT>(0x80004005u));
}

// A paired colour target with three array slices of two mip levels.
struct PairedTarget {
  // The resource, group, table and view point at members of this same object. Build it in place: a
  // copy would still point into the original.
  PairedTarget() {
    table.addressWord = 0x00400000;
    table.size = 0x600;
    // Six entries of 0x100 bytes fill the table's 0x600, so the data of subresource n starts at
    // 0x00400000 + 0x100 * n.
    for (uint32_t i = 0; i < 6; ++i) entries[i] = {0x100 * i, 0x100};
    table.entries = entries;
    group.msaaTable = &table;
    r.colourGroup = &group;
    r.usage = kCilUsageColour;
    r.layout = 0x2;
    r.mipLevels = 2;
    r.arraySize = 3;
    r.subresourceCount = 6;
    r.subresources = subs;
    view.resource = &r;
    view.subresource = 1;  // mip 1 of slices 0-2: subresources 1, 3, 5
    view.sliceCount = 3;
    view.words[0] = 1;
  }
  // Sets the subresources outside the view too, so that a test can tell whether a call strayed
  // beyond mip 1.
  void setAll(uint32_t flags) {
    for (CilSubresource& s : subs) s.flags = flags;
  }
  CilTableEntry entries[6] = {};
  CilAllocRecord table = {};
  CilColourGroup group = {};
  CilSubresource subs[6] = {};
  CilResource r = {};
  CilViewDesc view = {};
};

// The write state sits in the flags from bit 22 up. In the rows below 1 stands for nothing
// written, 2 for a whole clear and 3 for a draw.
constexpr uint32_t kState2 = 2u << 22;
constexpr uint32_t kState3 = 3u << 22;
constexpr uint32_t kState1 = 1u << 22;

TEST_F(CilMsaaPlanes, OneViewEntersAndSeveralViewsLeaveSecondPlaneOnlyMode) {
  struct Row {
    const char* name;
    uint32_t views;        // 1 or 2 (the second a plain paired target)
    // Bits as the rows use them: 0x4 auxiliary data present, 0x8 second-plane-only mode, 0x10
    // reset pending, 0x20 first plane resolved, 0x40 resolved while in the mode. The double
    // changes no flags, so the values after a call show the mode switch's own work; that is why
    // 0x10 outlasts a resolve with code 0x281.
    uint32_t flagsBefore;  // of every subresource of the first view
    // Entering the mode clears bit 3 (0x0F becomes 0x07), leaving it sets the bit (0x01 becomes
    // 0x09), and the other bits stay.
    uint32_t word5804;     // before
    uint32_t flagsAfter;   // of subresources 1, 3 and 5
    uint32_t word5804After;
    // Entering asks for 0x41 and leaving for 0x81, with 0x200 added when a reset is pending. Where
    // leaving needs no resolve, a pending reset is done by the auxiliary-data fill instead.
    uint32_t resolveCode;  // 0: no resolve
    bool auxReset;         // the auxiliary-data fill of subresources 1, 3, 5
  };
  const Row rows[] = {
      {"enter after a whole clear", 1, 0x4 | kState2, 0x0F, 0x4 | 0x8 | kState2, 0x07, 0x41, false},
      {"enter after a draw", 1, 0x4 | kState3, 0x08, 0x4 | 0x8 | kState3, 0x00, 0x41, false},
      {"enter with the first plane resolved", 1, 0x4 | 0x20 | kState3, 0x08, 0x4 | 0x8 | 0x20 | kState3, 0x00, 0,
       false},
      {"enter while nothing was written", 1, 0x4 | kState1, 0x08, 0x4 | 0x8 | kState1, 0x00, 0, false},
      {"already in the mode", 1, 0x4 | 0x8 | kState3, 0x01, 0x4 | 0x8 | kState3, 0x01, 0, false},
      {"leave after a draw", 2, 0x4 | 0x8 | kState3, 0x01, 0x4 | kState3, 0x09, 0x81, false},
      {"leave with a reset pending", 2, 0x4 | 0x8 | 0x10 | kState2, 0x00, 0x4 | 0x10 | kState2, 0x08, 0x281, false},
      {"leave resolved, reset pending", 2, 0x4 | 0x8 | 0x10 | 0x40 | kState3, 0x00, 0x4 | 0x40 | kState3, 0x08, 0,
       true},
      {"leave unwritten, reset pending", 2, 0x4 | 0x8 | 0x10 | kState1, 0x00, 0x4 | kState1, 0x08, 0, true},
      {"leave, nothing to do", 2, 0x4 | 0x8 | kState1, 0x00, 0x4 | kState1, 0x08, 0, false},
      {"not in the mode with two views", 2, 0x4 | kState3, 0x08, 0x4 | kState3, 0x08, 0, false},
      {"no auxiliary data", 1, kState3, 0x08, kState3, 0x08, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The recorded resolves would otherwise add up from row to row and break the counts below.
    cilLinkDoubles = CilLinkDoubles{};
    PairedTarget a, b;
    a.setAll(row.flagsBefore);
    a.view.words[kCilRtv5804Value] = row.word5804;
    CilViewDesc* views[2] = {&a.view, &b.view};
    EXPECT_EQ(cilSetTargetCompression(device.get(), views, row.views), 0);
    for (uint32_t n : {1u, 3u, 5u}) EXPECT_EQ(a.subs[n].flags, row.flagsAfter) << n;
    for (uint32_t n : {0u, 2u, 4u}) EXPECT_EQ(a.subs[n].flags, row.flagsBefore) << "outside the view " << n;
    EXPECT_EQ(a.view.words[kCilRtv5804Value], row.word5804After);
    if (row.resolveCode) {
      ASSERT_EQ(cilLinkDoubles.colourResolves.size(), 3u);
      for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cilLinkDoubles.colourResolves[i].code, row.resolveCode);
        EXPECT_EQ(cilLinkDoubles.colourResolves[i].resource, &a.r);
        // One resolve per array slice, in slice order: mip 1 plus slice times 2 levels gives 1, 3
        // and 5.
        EXPECT_EQ(cilLinkDoubles.colourResolves[i].subresource, 1 + 2 * i);
      }
    } else {
      EXPECT_TRUE(cilLinkDoubles.colourResolves.empty());
    }
    const Words w = flushWords();
    for (uint32_t n : {1u, 3u, 5u}) {
      // For subresource 3 the address word is 0x00400300 >> 5 = 0x20018, and 0x20 is the entry's
      // 0x100 bytes >> 3. Rows without a reset must not contain the fill at all.
      const Words fill = {0x2400591C, (0x00400000 + 0x100 * n) >> 5, 0x24005920, 0x20};
      EXPECT_EQ(contains(w, fill), row.auxReset) << n;
    }
  }
}

TEST_F(CilMsaaPlanes, TheModeSwitchAsksForAPairedFirstViewAndAnswersTheLastResolve) {
  PairedTarget a;
  a.setAll(0x4 | kState3);
  CilViewDesc* views[1] = {&a.view};
  a.view.words[0] = 0;  // not paired: nothing changes
  EXPECT_EQ(cilSetTargetCompression(device.get(), views, 1), 0);
  EXPECT_EQ(a.subs[1].flags, 0x4 | kState3);
  EXPECT_EQ(cilSetTargetCompression(device.get(), views, 0), 0);
  EXPECT_TRUE(cilLinkDoubles.colourResolves.empty());

  a.view.words[0] = 1;
  cilLinkDoubles.colourResolveStatus = static_cast<HRESULT>(0x80004005u);
  EXPECT_EQ(cilSetTargetCompression(device.get(), views, 1), static_cast<int>(0x80004005u));
  // A failing resolve doesn't end the loop: the other slices are still asked for, and the failure
  // is answered afterwards.
  EXPECT_EQ(cilLinkDoubles.colourResolves.size(), 3u);
}

TEST_F(CilMsaaPlanes, AResetWithoutCommandSpaceStaysPending) {
  PairedTarget a, b;
  // Leaving with nothing written needs no resolve, so the pending reset goes straight to the fill,
  // which finds no room in the small buffer. The call still answers 0 and drops 0x8, but keeps
  // 0x10 so that the reset isn't lost.
  a.setAll(0x4 | 0x8 | 0x10 | kState1);
  CilViewDesc* views[2] = {&a.view, &b.view};
  context.engines[0].bufferSize = 40;
  EXPECT_EQ(cilSetTargetCompression(device.get(), views, 2), 0);
  for (uint32_t n : {1u, 3u, 5u}) EXPECT_EQ(a.subs[n].flags, 0x4 | 0x10 | kState1) << n;
}

TEST_F(CilMsaaPlanes, ResolvedMarksAreDroppedAndSecondPlaneOnlyDataMarkedForReset) {
  struct Row {
    uint32_t before, after;
  };
  // Bits 0x20 and 0x40 go in each case, and 0x10 is added where 0x8 is set: 0x48 becomes 0x18,
  // while 0x24 becomes just 0x4. The write state and unrelated bits stay as they were.
  const Row rows[] = {
      {0x20 | 0x40, 0},
      {0x4 | 0x20, 0x4},
      {0x8 | 0x40, 0x8 | 0x10},
      {0x8 | 0x10 | 0x20 | 0x40 | kState2, 0x8 | 0x10 | kState2},
      {0x2 | 0x100, 0x2 | 0x100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.before);
    PairedTarget a;
    a.setAll(row.before);
    cilInvalidateResolveMarks(&a.view);
    for (uint32_t n : {1u, 3u, 5u}) EXPECT_EQ(a.subs[n].flags, row.after) << n;
    for (uint32_t n : {0u, 2u, 4u}) EXPECT_EQ(a.subs[n].flags, row.before) << n;
  }
}

}  // namespace
}  // namespace zticd
