// Fast clears: the companion fill's packets, the depth and stencil fast-clear
// records and words, the uniform-clear test and the expansion before a
// partial clear.
#include "chip/cil_fast_clear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cil/cil_chip_classes.h"
#include "chip/cil_packet_builders.h"
#include "chip/cil_surface_slots.h"
#include "cil/cm_context.h"
#include "cil_link_doubles.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// Matches only a contiguous run, so a sequence also proves that nothing was written between its
// words. An empty sequence matches any non-empty stream and proves nothing.
bool contains(const Words& w, const Words& seq) {
  return std::search(w.begin(), w.end(), seq.begin(), seq.end()) != w.end();
}
// Counts the value wherever it stands, operands included, so it suits headers and marker words
// that no operand in the test repeats.
size_t count(const Words& w, uint32_t word) { return static_cast<size_t>(std::count(w.begin(), w.end(), word)); }

class CilFastClearTest : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    // Must run before the markers are stored below, because it fills in the device's packet words
    // itself and would overwrite them.
    cilInitPacketTemplates(device.get());
    device->clientKind = 0xA0000;
    // Each template dword carries its own index, so the output shows which ones were copied and
    // which were replaced: 0xF000000A is dword 10.
    for (uint32_t i = 0; i < 15; ++i) device->fillTemplate[i] = 0xF0000000 + i;
    // The low 20 bits are all ones so that the test can tell whether the unit count replaces its
    // field or is merely ORed into the old bits.
    device->fillTemplate[14] = 0xF00FFFFF;
    for (uint32_t i = 0; i < 5; ++i) device->engine5SyncWords[i] = 0xE0000000 + i;
    companion.addressWord = 0x00800000;
    // 0x4000 bytes are 0x100 units of 64 bytes, the count expected when the whole companion is
    // filled.
    companion.size = 0x4000;
    companion.entries = entries;
    // Slice 0 starts 0x1000 bytes into the companion and each slice takes 0x100 bytes, or four
    // units. Slice 1 therefore starts at 0x00801100.
    entries[0] = {0x1000, 0x100};
    // The doubles are global and gather calls, so without this reset a test would see the resolves
    // of the one before.
    cilLinkDoubles = CilLinkDoubles{};
  }
  // Takes the descriptor by value and sets its device, companion and cursor, which is why callers
  // pass null for those three. With a cursor supplied, the words land in the local buffer and need
  // no submission.
  Words fill(uint32_t start, uint32_t size, CilClearStateFill f) {
    f.device = device.get();
    f.companion = &companion;
    uint32_t buffer[2048] = {};
    uint32_t* at = buffer;
    f.cursor = &at;
    EXPECT_EQ(cilFillClearState(0, start, size, &f), 0);
    return Words(buffer, at);
  }
  CilAllocRecord companion = {};
  CilTableEntry entries[2] = {};
};

// Builds one 32-byte edge write: the five sync markers, the header, the address and eight dwords
// of ones. Every edge repeats the sync words.
Words edge(uint32_t address) {
  Words w = {0xE0000000, 0xE0000001, 0xE0000002, 0xE0000003, 0xE0000004, 0x41440007, address};
  w.insert(w.end(), 8, 0xffffffff);
  return w;
}
// Template dwords 10 to 14, with dword 11 replaced by the address and the unit count put into bits
// 13 to 25 of dword 14. Clearing that field of 0xF00FFFFF leaves 0xF0001FFF, so four units give
// 0xF0009FFF.
Words packet(uint32_t address, uint32_t units) {
  return {0xF000000A, address, 0xF000000C, 0xF000000D, (0xF00FFFFFu & ~(0x1FFFu << 13)) | units << 13};
}

// Heads and tails of 32 bytes around 64-byte units; packets of at most 2048
// units.
TEST_F(CilFastClearTest, FillSplitsTheRangeIntoHeadUnitsAndTail) {
  struct Row {
    const char* name;
    // A size of 0 stands for the full extent of the chosen slices. A non-zero whole overrides
    // slice and byteOffset: the last row passes slice 1 and offset 32, yet expects the fill at the
    // companion's first byte.
    uint32_t start, size, slice, count, byteOffset, whole;
    uint32_t heads;  // 32-byte edge writes
    std::vector<Words> sequences;
  };
  // The offset moves the range without shortening it. Starting 32 bytes in, the 0x100 bytes run
  // from 0x00801020 to 0x00801120: a 32-byte head, three units of 64 bytes from 0x00801040, and a
  // 32-byte tail at 0x00801100. A size of 0xA0 is two units and a tail of 32.
  const Row rows[] = {
      {"one aligned slice", 0, 0, 0, 1, 0, 0, 0, {packet(0x00801000, 4)}},
      {"second slice", 0, 0, 1, 1, 0, 0, 0, {packet(0x00801100, 4)}},
      {"32 bytes in: head, bulk, tail", 0, 0, 0, 1, 32, 0, 2,
       {edge(0x00801020), packet(0x00801040, 3), edge(0x00801100)}},
      {"given size with a tail", 0, 0xA0, 0, 1, 0, 0, 1, {packet(0x00801000, 2), edge(0x00801080)}},
      {"over 2048 units: two packets", 0, 2049 * 64, 0, 1, 0, 0, 0,
       {packet(0x00801000, 2048), packet(0x00801000 + 2048 * 64, 1)}},
      {"whole companion", 0, 0, 1, 1, 32, 1, 0, {packet(0x00800000, 0x100)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Words w = fill(row.start, row.size, {nullptr, nullptr, row.slice, row.count, row.byteOffset, row.whole,
                                                nullptr});
    // Counting the edge header as well as searching for sequences catches edge writes that the row
    // does not list.
    EXPECT_EQ(count(w, 0x41440007), row.heads);
    Words all;
    for (const Words& s : row.sequences) {
      EXPECT_TRUE(contains(w, s));
      all.insert(all.end(), s.begin(), s.end());
    }
    // Dwords 0 to 9 are the set-up and 10 to 14 repeat for each packet, so even the two-packet row
    // must hold dword 9 once.
    EXPECT_EQ(count(w, 0xF0000009), 1u) << "the ten set-up dwords once";
    EXPECT_FALSE(contains(w, {0x24000000, 53})) << "a caller's cursor keeps its mode";
  }
}

// A range of just 32 bytes is one edge write and no bulk packet, at an
// aligned start as at an unaligned one.
TEST_F(CilFastClearTest, AThirtyTwoByteFillIsOneEdgeWrite) {
  for (uint32_t offset : {0u, 32u}) {
    SCOPED_TRACE(offset);
    const Words w = fill(0, 32, {nullptr, nullptr, 0, 1, offset, 0, nullptr});
    EXPECT_EQ(count(w, 0x41440007), 1u);
    EXPECT_TRUE(contains(w, edge(0x00801000 + offset)));
    // 0xF0000000 is the first set-up dword; its absence shows that the bulk path was not entered
    // at all.
    EXPECT_EQ(count(w, 0xF0000000), 0u) << "no bulk set-up";
  }
}

// Without a cursor the fill reserves its own space, sets the clear mode and
// restores the default mode; a failed reservation is reported.
TEST_F(CilFastClearTest, FillWithoutACursorReservesItsOwnSpace) {
  // The last member is the cursor; null makes the fill reserve and commit room in the device's
  // command buffer.
  CilClearStateFill f = {device.get(), &companion, 0, 1, 0, 0, nullptr};
  kernel.renders.clear();
  ASSERT_EQ(cilFillClearState(0, 0, 0, &f), 0);
  // The fill only adds to the command buffer, so it must be submitted before its words can be read
  // back.
  cmSubmitBuffer(&context);
  const Words w = submitted();
  // The mode has to be in place before the first set-up dword, so the two are checked as
  // neighbours.
  EXPECT_TRUE(contains(w, {0x24000000, 53, 0xF0000000}));
  EXPECT_TRUE(contains(w, packet(0x00801000, 4)));
  EXPECT_EQ(count(w, 0x24000000 | 0), 2u) << "the clear mode and the default mode";

  // A zeroed device has no command context to reserve from, so the call returns E_FAIL.
  CilDevice bare = {};
  f.device = &bare;
  EXPECT_EQ(cilFillClearState(0, 0, 0, &f), static_cast<HRESULT>(0x80004005));
}

// Families 0x40000, 0x90000 and 0x90001 run the fill in mode 52, others in
// 53; a companion without a table starts at its first byte.
TEST_F(CilFastClearTest, FillModeByFamilyAndUntabledCompanions) {
  const std::pair<uint32_t, uint32_t> rows[] = {{0x40000, 52}, {0x90000, 52}, {0x90001, 52}, {0xA0000, 53}};
  for (const auto& [family, mode] : rows) {
    SCOPED_TRACE(family);
    // The family is read from clientKind at the time of the fill, so changing it between rows is
    // enough.
    device->clientKind = family;
    CilClearStateFill f = {device.get(), &companion, 0, 1, 0, 0, nullptr};
    kernel.renders.clear();
    ASSERT_EQ(cilFillClearState(0, 0, 0, &f), 0);
    cmSubmitBuffer(&context);
    EXPECT_TRUE(contains(submitted(), {0x24000000, mode, 0xF0000000}));
  }
  // With no table there is no 0x1000 start offset, and the size is given explicitly: 128 bytes
  // from 0x00800000 are two units.
  companion.entries = nullptr;
  const Words w = fill(0, 128, {nullptr, nullptr, 0, 1, 0, 0, nullptr});
  EXPECT_EQ(count(w, 0x41440007), 0u);
  EXPECT_TRUE(contains(w, packet(0x00800000, 2)));
}

// Small colour targets on chips with capability bits 0x300 fill their
// companion instead of addressing it through registers; paired targets add
// their auxiliary size and the 0x5804 value.
TEST_F(CilFastClearTest, ColourFastClearFillsOrAddressesTheCompanion) {
  // The device keeps a pointer to this record, so changing caps.flags in each row takes effect
  // without further set-up.
  CilChipCaps caps = {};
  device->caps = &caps;
  struct Row {
    const char* name;
    uint32_t caps, sizeInUnits, layout, subFlags, meridal;
    std::vector<Words> sequences;
    uint32_t wantSubFlags;
  };
  // The fill needs both capability bits 0x300 and a size of one unit; with two units the size and
  // format go to registers again. In the paired row 5 is the auxiliary sizeInUnits, and 0x40000077
  // holds the view's 0x77 with bit 30 set. That row also starts with subresource flags 0x1A and
  // must end with 0x0A, so 0x10 is dropped and 0x8 is kept.
  const Row rows[] = {
      {"registers", 0, 1, 0, 0x2, 0,
       {{0x54005803, 0x240059e4, 1, 0x240059a4, 0x43c01 | 0x10}, {0x24005804, 0, 0x54005810}}, 0x2},
      {"small surface with 0x300: the companion is filled", 0x300, 1, 0, 0x2, 0,
       {{0x54005803}, packet(0x00801000, 4), {0x24005804, 0, 0x54005810}}, 0x2},
      {"two units with 0x300: registers", 0x300, 2, 0, 0x2, 0,
       {{0x54005803, 0x240059e4, 2, 0x240059a4, 0x43c01 | 0x10}, {0x24005804, 0, 0x54005810}}, 0x2},
      {"paired: auxiliary size and the 0x5804 value", 0, 9, 0x2, 0x2 | 0x8 | 0x10, 1,
       {{0x240059e4, 9, 0x240059a4, 0x43c11, 0x240058fc, 5}, {0x24005804, 0x40000077, 0x54005810}}, 0x2 | 0x8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    caps.flags = row.caps;
    readSettings({{"ZTGDW_DisableMeridal4SmallTrianglePerfFix", row.meridal}});
    CilResource r = {}, aux = {};
    CilSubresource sub = {}, auxSub = {};
    CilSliceRecord slice = {}, auxSlice = {};
    CilColourGroup group = {};
    group.autoClear = &companion;
    // The auxiliary resource is linked in every row, so its slice record may change only because
    // of layout 0x2, not because the link exists.
    group.samples = &aux;
    r.mipLevels = aux.mipLevels = r.subresourceCount = aux.subresourceCount = 1;
    r.subresources = &sub;
    r.layout = row.layout;
    r.colourGroup = &group;
    aux.subresources = &auxSub;
    sub.flags = row.subFlags;
    sub.sizeInUnits = row.sizeInUnits;
    sub.sliceCount = auxSub.sliceCount = 1;
    sub.slices = &slice;
    // Unlike any sizeInUnits in the rows, so a 5 in the words can only be the auxiliary size.
    auxSub.sizeInUnits = 5;
    auxSub.slices = &auxSlice;
    CilViewDesc view = {};
    view.resource = &r;
    view.dimension = 2;
    view.sliceCount = 1;
    view.format = 7;
    view.words[kCilRtvFormat] = 0x10;
    view.words[kCilRtvFiveEightZeroFour] = 0x77;
    CilClearDesc d = {};
    d.colorViews[0] = &view;
    d.flags = 0x1 | 0x100;
    d.sliceCount = 1;
    d.packedColors[0][0] = 0xABCD;
    uint32_t buffer[1024] = {};
    uint32_t* at = buffer;
    cilEmitColorFastClear(device.get(), &d, &at);
    const Words w(buffer, at);
    for (const Words& seq : row.sequences) EXPECT_TRUE(contains(w, seq));
    // The slice record is what later binds and resolves read, so the value, the view's format and
    // the pending flag must all be stored along with the packets.
    EXPECT_EQ(slice.clearValues[0], 0xABCDu);
    EXPECT_EQ(slice.clearFormat, 7u);
    EXPECT_EQ(slice.clearFlags, 0x1u);
    EXPECT_EQ(auxSlice.clearValues[0], row.layout ? 0xABCDu : 0u);
    EXPECT_EQ(sub.flags, row.wantSubFlags);
  }
}

struct DepthSurface {
  // Builds a one-slice 64 x 32 surface that can be fast cleared. Its members point at each other,
  // so it must stay in place. The group starts without a companion, so a clear changes only the
  // records until a test sets autoClear.
  DepthSurface(uint32_t bits) {
    r.dimension = kCilDimTex2D;
    r.width = 64;
    r.height = 32;
    r.mipLevels = r.arraySize = r.subresourceCount = 1;
    // Both usages are set, so one surface serves depth and stencil clears; tests that need
    // separate planes narrow this afterwards.
    r.usage = kCilUsageDepth | kCilUsageStencil;
    // The field at bit 19 is 2 for 16-bit surfaces and 4 for the others, including the 8-bit
    // stencil surface used further down.
    r.layout = (bits == 16 ? 2u : 4u) << 19;
    r.format = 20;
    r.bitsPerElement = bits;
    r.subresources = &sub;
    r.depthGroup = &group;
    sub.width = 64;
    sub.height = 32;
    sub.sliceCount = 1;
    sub.sizeInUnits = 4;
    sub.pitchInTiles = 3;
    sub.flags = 0x2;
    sub.slices = &slice;
    view.kind = kCilViewDepthStencil;
    view.resource = &r;
    view.dimension = 2;
    view.mipCount = view.sliceCount = 1;
    view.format = 20;
  }
  CilResource r = {};
  CilSubresource sub = {};
  CilSliceRecord slice = {};
  CilDepthGroup group = {};
  CilViewDesc view = {};
};

// Whole-surface depth and stencil clears of fast-clear-capable surfaces are
// recorded in the slice records, with the companion words of the stencil.
TEST_F(CilFastClearTest, DepthAndStencilFastClears) {
  readSettings({{"ZTGDW_ZAutoClear", 1}});
  struct Row {
    const char* name;
    uint32_t bits, flags;
    float depth;
    uint32_t stencil;
    uint32_t wantValue;
    bool draws;
  };
  // Half of 0xFFFFFF rounds up to 0x800000. Half of 0xFFFF rounds to 0x8000, which is stored in
  // both halves of the dword. The stencil byte 0x3C is stored four times.
  const Row rows[] = {
      {"24-bit depth", 32, 0x2, 0.5f, 0, 0x800000, false},
      {"16-bit depth repeated", 16, 0x2, 0.5f, 0, 0x80008000, false},
      {"stencil repeated", 32, 0x4, 0, 0x3C, 0x3C3C3C3C, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DepthSurface s(row.bits);
    CilClearDesc d = {};
    d.depthView = &s.view;
    // The rectangle must cover all of the 64 x 32 surface for the clear to count as a
    // whole-surface one.
    d.rect = {0, 0, 64, 32};
    d.flags = row.flags;
    d.depth = row.depth;
    d.stencil = row.stencil;
    kernel.renders.clear();
    ASSERT_EQ(cilClearViews(device.get(), &d), 0);
    cmSubmitBuffer(&context);
    const Words w = submitted();
    // 0xd4401001 occurs once for each drawn rectangle, so a count of zero shows that the clear was
    // only recorded.
    EXPECT_EQ(count(w, 0xd4401001), row.draws ? 1u : 0u);
    for (uint32_t v : s.slice.clearValues) EXPECT_EQ(v, row.wantValue);
    EXPECT_EQ(s.slice.clearFlags, 0x1u);
    // These register writes belong to the stencil fast clear alone and must be missing from the
    // depth rows.
    EXPECT_EQ(contains(w, {0x24001c20, 0x207, 0x24001c10, 32, 0x54001c08, 0x54001c04}), row.flags == 0x4);
  }
  // A depth fast clear fills the depth companion from its table's entry.
  {
    DepthSurface s(32);
    s.group.autoClear = &companion;
    CilClearDesc d = {};
    d.depthView = &s.view;
    d.rect = {0, 0, 64, 32};
    d.flags = 0x2;
    kernel.renders.clear();
    ASSERT_EQ(cilClearViews(device.get(), &d), 0);
    cmSubmitBuffer(&context);
    const Words w = submitted();
    // Entry 0 of the table gives the start 0x1000 and 0x100 bytes, which is four whole units and
    // therefore needs no edge write.
    EXPECT_TRUE(contains(w, packet(0x00801000, 4)));
    EXPECT_EQ(count(w, 0x41440007), 0u);
  }
  // Without ZTGDW_ZAutoClear a depth clear is drawn.
  readSettings({{"ZTGDW_ZAutoClear", 0}});
  DepthSurface s(32);
  CilClearDesc d = {};
  d.depthView = &s.view;
  d.rect = {0, 0, 64, 32};
  d.flags = 0x2;
  d.depth = 1.0f;
  kernel.renders.clear();
  ASSERT_EQ(cilClearViews(device.get(), &d), 0);
  cmSubmitBuffer(&context);
  const Words w = submitted();
  EXPECT_EQ(count(w, 0xd4401001), 1u);
  // Depth 1.0 scales to 0xffffff for the 24-bit format.
  EXPECT_TRUE(contains(w, {0x24001c14, 0xffffff}));
  // The flag decides whether a fast clear is pending. The value is stored even for a drawn clear,
  // so a value alone must not be read as a pending clear.
  EXPECT_EQ(s.slice.clearFlags, 0u);
  EXPECT_EQ(s.slice.clearValues[0], 0xffffffu) << "the whole-surface value is kept";
}

// A view is uniform only when every fast-clear-capable slice holds the same
// fast clear and the settings allow sampling it as one value.
TEST_F(CilFastClearTest, UniformClearNeedsEverySliceAlike) {
  struct Row {
    const char* name;
    uint32_t texAutoClear, state;
    uint32_t flags[2], values[2];
    uint32_t viewSlices;
    bool want;
  };
  // Flag 1 marks a slice as holding a clear. The single-slice row shows that only slices inside
  // the view count: slice 1 has no clear and another value, yet the answer is true. Two slices
  // without any clear are alike but not uniform.
  const Row rows[] = {
      {"two alike", 1, 0, {1, 1}, {7, 7}, 2, true},
      {"two differ", 1, 0, {1, 1}, {7, 8}, 2, false},
      {"one lacks a clear", 1, 0, {1, 0}, {7, 7}, 2, false},
      {"a single-slice view of a mixed resource", 1, 0, {1, 0}, {7, 8}, 1, true},
      {"none cleared", 1, 0, {0, 0}, {0, 0}, 2, false},
      {"state flag instead of the setting", 0, 0x40000, {1, 1}, {7, 7}, 2, true},
      {"neither setting nor state flag", 0, 0, {1, 1}, {7, 7}, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    readSettings({{"ZTGDW_TexAutoClear", row.texAutoClear}});
    CilResource r = {};
    CilSubresource subs[2] = {};
    CilSliceRecord slices[2] = {};
    // With one mip level, subresource i is array slice i, so each slice has its own subresource
    // and record.
    r.mipLevels = 1;
    r.subresourceCount = 2;
    r.subresources = subs;
    r.state = row.state;
    for (int i = 0; i < 2; ++i) {
      // Flag 0x2 makes the subresource able to hold a fast clear; without it the slice would not
      // take part in the comparison.
      subs[i].flags = 0x2;
      subs[i].sliceCount = 1;
      subs[i].slices = &slices[i];
      slices[i].clearFlags = row.flags[i];
      slices[i].clearValues[0] = row.values[i];
    }
    CilViewDesc view = {};
    view.resource = &r;
    view.dimension = 3;
    view.sliceCount = row.viewSlices;
    EXPECT_EQ(cilViewClearIsUniform(device.get(), &view), row.want);
  }
}

// Expansion does nothing without a fast clear and reports a failed
// reservation without touching the slice records.
TEST_F(CilFastClearTest, ResolveFastClearReservesOnlyForHeldClears) {
  // A new surface holds no clear, so the call must succeed without adding anything to the command
  // buffer.
  DepthSurface s(32);
  kernel.renders.clear();
  EXPECT_EQ(cilResolveFastClear(&s.view, device.get(), 2), 0);
  cmSubmitBuffer(&context);
  EXPECT_TRUE(submitted().empty());
  // Now that a clear is held the call needs room, and the zeroed device cannot give any. The flag
  // must survive the failure, because dropping it would lose the clear while the memory still
  // depends on it.
  s.slice.clearFlags = 0x1;
  CilDevice bare = {};
  EXPECT_EQ(cilResolveFastClear(&s.view, &bare, 2), static_cast<HRESULT>(0x80004005));
  EXPECT_EQ(s.slice.clearFlags, 0x1u);
}

// A tiled 32-bit colour target of 512 x 256 pixels (8 x 4 tiles of 64 x 64)
// whose companion the fixture's record is; slices[1] serves array views.
struct TiledTarget {
  // The sizes belong together: 512 pixels of 4 bytes make a row pitch of 2048, which is 8 tiles of
  // 256 bytes, and 8 x 4 tiles give sizeInUnits 32. Change one and the others must follow. The
  // members point at each other, so the object must not be copied.
  TiledTarget() {
    r.dimension = kCilDimTex2D;
    r.width = 512;
    r.height = 256;
    r.mipLevels = r.arraySize = r.depth = 1;
    // Two subresources exist although arraySize is 1; tests that view both as an array set
    // arraySize to 2 themselves.
    r.subresourceCount = 2;
    r.usage = kCilUsageColour;
    r.format = 5;
    r.bitsPerElement = 32;
    r.subresources = subs;
    // The group has no companion yet. Tests that expect a fill must set autoClear, and one leaves
    // it null to make the fill fail.
    r.colourGroup = &group;
    for (int i = 0; i < 2; ++i) {
      subs[i].width = 512;
      subs[i].height = 256;
      subs[i].sliceCount = 1;
      subs[i].rowPitch = 2048;
      subs[i].pitchInTiles = 8;
      subs[i].sizeInUnits = 32;
      subs[i].flags = 0x2;
      subs[i].slices = &slices[i];
    }
    view.resource = &r;
    view.kind = kCilViewRenderTarget;
    view.dimension = 2;
    view.mipCount = view.sliceCount = 1;
    view.format = 5;
  }
  CilResource r = {};
  CilSubresource subs[2] = {};
  CilSliceRecord slices[2] = {};
  CilColourGroup group = {};
  CilViewDesc view = {};
};

// The tile geometry the chip-class record carries: 16 KB tiles, per pixel
// size their width in bytes and their rows, and the narrowest tile.
TEST(CilTileGeometry, TheChipClassRecordsCarryTheTileTable) {
  for (uint32_t chipClass : {kCilChipClass13, kCilChipClass14, kCilChipClass16}) {
    SCOPED_TRACE(chipClass);
    CilChipClassRecord record = {};
    ASSERT_EQ(cilInitChipClassRecord(&record, chipClass, 0, false), 0);
    // A 32-bit pixel gets 256 bytes by 64 rows, which is the 64 x 64 tile the tests below count
    // with.
    const uint32_t want[5][2] = {{128, 128}, {256, 64}, {256, 64}, {512, 32}, {512, 32}};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(record.tileGeometry[i].widthBytes, want[i][0]) << i;
      EXPECT_EQ(record.tileGeometry[i].rows, want[i][1]) << i;
      // The width and row count trade off against each other: 128 x 128, 256 x 64 and 512 x 32 all
      // come to 16384 bytes.
      EXPECT_EQ(record.tileGeometry[i].widthBytes * record.tileGeometry[i].rows, 16384u) << i;
    }
    // Counted in pixels: 512 bytes hold 32 pixels of 16 bytes.
    EXPECT_EQ(record.tileMinimumWidth, 32u);
  }
}

// The tile-aligned path takes one plain two-dimensional colour target of a
// partial colour clear, wide enough and tiled over more than one tile.
TEST_F(CilFastClearTest, TileAlignedClearsNeedOnePlainWideTarget) {
  // The tile path reads its geometry from this record, so it has to be filled before the first
  // call.
  ASSERT_EQ(cilInitChipClassRecord(&chip, kCilChipClass16, 0, false), 0);
  struct Row {
    const char* name;
    uint32_t flags, inhibit, layout, dimension, arraySize, subFlags, pitchInTiles, width;
    bool noView, noChipClass, want;
  };
  // Each refused row differs from an accepted one in a single field, so a wrong answer points to
  // one condition. The width must exceed four times the narrowest tile: 4 x 32 is 128, so 129
  // passes and 128 does not.
  const Row rows[] = {
      {"a partial colour clear", 0x1, 0, 0, kCilDimTex2D, 1, 0x2, 8, 512, false, false, true},
      {"width 129 is above four minimum tiles", 0x1, 0, 0, kCilDimTex2D, 1, 0x2, 2, 129, false, false, true},
      {"width 128 is not", 0x1, 0, 0, kCilDimTex2D, 1, 0x2, 2, 128, false, false, false},
      {"one tile per row", 0x1, 0, 0, kCilDimTex2D, 1, 0x2, 1, 512, false, false, false},
      {"fast clears inhibited", 0x1, 1, 0, kCilDimTex2D, 1, 0x2, 8, 512, false, false, false},
      {"no colour flag", 0x0, 0, 0, kCilDimTex2D, 1, 0x2, 8, 512, false, false, false},
      {"with depth", 0x3, 0, 0, kCilDimTex2D, 1, 0x2, 8, 512, false, false, false},
      {"with stencil", 0x5, 0, 0, kCilDimTex2D, 1, 0x2, 8, 512, false, false, false},
      {"target 0 alone", 0x9, 0, 0, kCilDimTex2D, 1, 0x2, 8, 512, false, false, false},
      {"whole surface", 0x21, 0, 0, kCilDimTex2D, 1, 0x2, 8, 512, false, false, false},
      {"paired", 0x1, 0, 0x2, kCilDimTex2D, 1, 0x2, 8, 512, false, false, false},
      {"a cube", 0x1, 0, 0, kCilDimCube, 1, 0x2, 8, 512, false, false, false},
      {"an array", 0x1, 0, 0, kCilDimTex2D, 2, 0x2, 8, 512, false, false, false},
      {"no companion", 0x1, 0, 0, kCilDimTex2D, 1, 0, 8, 512, false, false, false},
      {"no view 0", 0x1, 0, 0, kCilDimTex2D, 1, 0x2, 8, 512, true, false, false},
      {"no chip-class record", 0x1, 0, 0, kCilDimTex2D, 1, 0x2, 8, 512, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TiledTarget t;
    t.r.layout = row.layout;
    t.r.dimension = row.dimension;
    t.r.arraySize = row.arraySize;
    t.subs[0].flags = row.subFlags;
    t.subs[0].pitchInTiles = row.pitchInTiles;
    t.subs[0].width = row.width;
    device->fastClearInhibit = row.inhibit;
    device->chipClass = row.noChipClass ? nullptr : &chip;
    CilClearDesc d = {};
    // For the noView rows the target moves to index 1, which shows that a target in another place
    // does not stand in for view 0.
    d.colorViews[row.noView ? 1 : 0] = &t.view;
    d.flags = row.flags;
    EXPECT_EQ(cilCanTileFastClear(&d, device.get()), row.want);
  }
  // The last row leaves the pointer null, so it is put back before the fixture is used again.
  device->chipClass = &chip;
}

// The inner whole tiles become fast clears (32 companion bytes per tile at
// its byte offset / 512, runs merged), the strips around them are drawn in
// the order left, right, top, bottom, and the slice record takes the new
// value.
TEST_F(CilFastClearTest, TileFastClearFillsInnerTilesAndDrawsTheStrips) {
  ASSERT_EQ(cilInitChipClassRecord(&chip, kCilChipClass16, 0, false), 0);
  struct Row {
    const char* name;
    CilRect rect;
    std::vector<Words> draws;  // the rectangle words of each draw, in order
    std::vector<Words> fills;
  };
  // In the first row the whole 64-pixel tiles inside 100..300 by 20..200 span 128..256 by 64..192,
  // columns 2 and 3 of tile rows 1 and 2. With 8 tiles to a row and 32 bytes to a tile, the runs
  // start at 10 x 32 = 320 and 18 x 32 = 576, each 64 bytes or one unit. The second row covers
  // tiles 8 to 23 without a gap: one run at 256 of 512 bytes, or eight units.
  const Row rows[] = {
      {"four strips around 2 x 2 tiles", {100, 20, 300, 200},
       {{20 << 16 | 100, 180 << 16 | 28}, {20 << 16 | 256, 180 << 16 | 44}, {20 << 16 | 128, 44 << 16 | 128},
        {192 << 16 | 128, 8 << 16 | 128}},
       {packet(0x00801000 + 320, 1), packet(0x00801000 + 576, 1)}},
      {"full rows merge into one run; empty strips are not drawn", {0, 10, 512, 200},
       {{10 << 16 | 0, 54 << 16 | 512}, {192 << 16 | 0, 8 << 16 | 512}},
       {packet(0x00801000 + 256, 8)}},
      {"no whole tile: the rectangle is drawn", {10, 10, 60, 60}, {{10 << 16 | 10, 50 << 16 | 50}}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TiledTarget t;
    // Without a companion the fill fails, and with it the whole tile path.
    t.group.autoClear = &companion;
    CilClearDesc d = {};
    d.colorViews[0] = &t.view;
    d.rect = row.rect;
    d.flags = 0x1 | 0x80000;
    d.writeMasks[0] = 15;
    d.sliceCount = 1;
    // All four words are set because the record keeps four; the check on clearValues[3] would miss
    // nothing but a copy of the first word.
    for (uint32_t& w : d.packedColors[0]) w = 0x00FF00FF;
    kernel.renders.clear();
    ASSERT_EQ(cilTileFastClear(device.get(), &d), 0);
    cmSubmitBuffer(&context);
    const Words w = submitted();
    EXPECT_EQ(count(w, 0xd4401001), row.draws.size());
    size_t from = 0;
    for (const Words& rect : row.draws) {
      // The rectangle follows this header as two words: top and left, then height and width, with
      // the vertical part in the upper half. The left strip is 20 << 16 | 100, then 180 << 16 |
      // 28.
      Words seq = {0x24011404};
      seq.insert(seq.end(), rect.begin(), rect.end());
      const auto at = std::search(w.begin() + static_cast<ptrdiff_t>(from), w.end(), seq.begin(), seq.end());
      ASSERT_NE(at, w.end()) << std::hex << rect[0] << " " << rect[1];
      // The next search starts after this match, so the strips must appear in the listed order and
      // not merely somewhere in the stream.
      from = static_cast<size_t>(at - w.begin()) + 1;
    }
    for (const Words& f : row.fills) EXPECT_TRUE(contains(w, f));
    // Dword 10 opens each bulk packet, so this counts the runs and fails if adjacent tiles were
    // not merged.
    EXPECT_EQ(count(w, 0xF000000A), row.fills.size()) << "one fill packet per run";
    EXPECT_EQ(count(w, 0x41440007), 0u) << "tile runs start and end on 64 bytes";
    // Holds for every row, even the one without a whole tile: the clear is recorded although
    // nothing was filled.
    EXPECT_EQ(t.slices[0].clearFlags, 0x1u);
    EXPECT_EQ(t.slices[0].clearValues[3], 0x00FF00FFu);
    EXPECT_EQ(t.slices[0].clearFormat, 5u);
    EXPECT_TRUE(cilLinkDoubles.colourResolves.empty()) << "no old fast clear to expand";
  }
}

// An old pending fast clear is expanded first: with the same value only
// around what is drawn (rounded out to tiles), with another value over
// everything outside the new whole tiles.
TEST_F(CilFastClearTest, TileFastClearExpandsTheOldFastClear) {
  ASSERT_EQ(cilInitChipClassRecord(&chip, kCilChipClass16, 0, false), 0);
  struct Row {
    const char* name;
    CilRect rect;
    uint32_t oldFlags, oldValue;
    std::vector<uint32_t> codes;
    std::vector<CilRect> rects;
  };
  // A slice record holds one value, so once it is replaced, tiles still relying on the old clear
  // would read the new one. With equal values that does no harm, and only tiles touched by a strip
  // are expanded: the left strip 100..128 by 20..200 rounds out to 64..128 by 0..256. With another
  // value the left and right areas reach the surface edges, 0..128 and 256..512. Code 0x448 comes
  // with a rectangle; 0x48 comes without one and covers everything.
  const Row rows[] = {
      {"same value: the strips rounded out", {100, 20, 300, 200}, 0x1, 0x00FF00FF, {0x448, 0x448, 0x448, 0x448},
       {{64, 0, 128, 256}, {256, 0, 320, 256}, {128, 0, 256, 64}, {128, 192, 256, 256}}},
      {"another value: out to the edges", {100, 20, 300, 200}, 0x1, 0x12345678, {0x448, 0x448, 0x448, 0x448},
       {{0, 0, 128, 256}, {256, 0, 512, 256}, {128, 0, 256, 64}, {128, 192, 256, 256}}},
      {"no whole tile, same value: the rectangle rounded out", {10, 10, 60, 60}, 0x1, 0x00FF00FF, {0x448},
       {{0, 0, 64, 64}}},
      {"no whole tile, another value: everywhere", {10, 10, 60, 60}, 0x1, 7, {0x48}, {}},
      {"an expanded old clear needs nothing", {100, 20, 300, 200}, 0x3, 7, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Resolves pile up in the global double, so each row needs an empty one for its counts to
    // hold.
    cilLinkDoubles = CilLinkDoubles{};
    TiledTarget t;
    t.group.autoClear = &companion;
    // 0x1 is a clear still to be expanded; 0x3 is one already expanded, which needs no further
    // resolve.
    t.slices[0].clearFlags = row.oldFlags;
    for (uint32_t& w : t.slices[0].clearValues) w = row.oldValue;
    CilClearDesc d = {};
    d.colorViews[0] = &t.view;
    d.rect = row.rect;
    d.flags = 0x1 | 0x80000;
    d.writeMasks[0] = 15;
    d.sliceCount = 1;
    for (uint32_t& w : d.packedColors[0]) w = 0x00FF00FF;
    ASSERT_EQ(cilTileFastClear(device.get(), &d), 0);
    // Stops here on a mismatch, since the loop below indexes the recorded calls by the expected
    // count.
    ASSERT_EQ(cilLinkDoubles.colourResolves.size(), row.codes.size());
    for (size_t i = 0; i < row.codes.size(); ++i) {
      EXPECT_EQ(cilLinkDoubles.colourResolves[i].code, row.codes[i]) << i;
      EXPECT_EQ(cilLinkDoubles.colourResolves[i].resource, &t.r);
      EXPECT_EQ(cilLinkDoubles.colourResolves[i].subresource, 0u);
    }
    ASSERT_EQ(cilLinkDoubles.colourResolveRects.size(), row.rects.size());
    for (size_t i = 0; i < row.rects.size(); ++i) {
      const CilRect& got = cilLinkDoubles.colourResolveRects[i];
      const CilRect& want = row.rects[i];
      EXPECT_EQ(got.left, want.left) << i;
      EXPECT_EQ(got.top, want.top) << i;
      EXPECT_EQ(got.right, want.right) << i;
      EXPECT_EQ(got.bottom, want.bottom) << i;
    }
    // The old flags, including the expanded state 0x3, give way to a plain pending clear with the
    // new value.
    EXPECT_EQ(t.slices[0].clearFlags, 0x1u);
    EXPECT_EQ(t.slices[0].clearValues[0], 0x00FF00FFu);
  }
}

// Through the view clear: ZTGDW_UseAutoClearForRtPartialClear takes the
// tile path; a tile path that fails (here: no companion to fill) falls back
// to the drawn clear of the whole rectangle.
TEST_F(CilFastClearTest, ViewClearTakesTheTilePathOrFallsBack) {
  ASSERT_EQ(cilInitChipClassRecord(&chip, kCilChipClass16, 0, false), 0);
  struct Row {
    const char* name;
    uint32_t setting;
    bool companion;
    uint32_t draws;
    uint32_t wantFlags;
  };
  // With the setting on, the four strips are drawn and the inner tiles are filled. If the fill
  // fails, the strips are already in the buffer, so the fallback adds the whole rectangle as a
  // fifth draw. Drawing over the strips again gives the same colour, and no fast clear may stay
  // recorded.
  const Row rows[] = {
      {"setting on", 1, true, 4, 0x1},
      {"setting off: one draw", 0, true, 1, 0},
      {"fill impossible: strips, then the whole rectangle", 1, false, 5, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    readSettings({{"ZTGDW_UseAutoClearForRtPartialClear", row.setting}});
    TiledTarget t;
    if (row.companion) t.group.autoClear = &companion;
    CilClearDesc d = {};
    d.colorViews[0] = &t.view;
    d.rect = {100, 20, 300, 200};
    d.flags = 0x1;
    d.writeMasks[0] = 15;
    d.colors[0][0] = 0x11223344;
    kernel.renders.clear();
    ASSERT_EQ(cilClearViews(device.get(), &d), 0);
    cmSubmitBuffer(&context);
    const Words w = submitted();
    EXPECT_EQ(count(w, 0xd4401001), row.draws);
    // The whole rectangle is 200 wide and 180 high. It must appear in both rows that end in a
    // drawn clear and be absent when the tile path succeeds.
    EXPECT_EQ(contains(w, {0x24011404, 20 << 16 | 100, 180 << 16 | 200}), row.draws != 4) << "the whole rectangle";
    EXPECT_EQ(t.slices[0].clearFlags, row.wantFlags);
  }
}

// A bound colour target takes its fast clear into the chip only when every
// slice of its view holds the same one; mixed slices are expanded first.
TEST_F(CilFastClearTest, BoundColourTargetsLoadUniformFastClears) {
  struct Row {
    const char* name;
    uint32_t target, viewSlices;
    uint32_t flags[2], values[2];
    bool readAux;
    Words words;  // from the masked write of the fast-clear bit on
    bool expanded;
    uint32_t wantFlags[2];
  };
  // The enable is a masked write, value then mask 0x40000, at a register that moves by 4 for each
  // target: 0x59a5 for target 0, 0x59b9 for target 5. The four colour words follow only when a
  // clear is loaded. Loading turns an expanded clear (0x3) back into a pending one (0x1);
  // expansion of mixed slices drops the flags to 0.
  const Row rows[] = {
      {"one slice holding a clear", 0, 1, {0x3, 0}, {0xA, 0xB}, false,
       {0x250059a5, 0x40000, 0x40000, 0x25035924, 0xA, 0xA, 0xA, 0xA}, false, {0x1, 0}},
      {"two alike, target 1", 1, 2, {0x1, 0x3}, {0xC, 0xC}, false,
       {0x250059a9, 0x40000, 0x40000, 0x25035934, 0xC, 0xC, 0xC, 0xC}, false, {0x1, 0x1}},
      {"two that differ are expanded", 0, 2, {0x1, 0x1}, {0xC, 0xD}, false, {0x250059a5, 0, 0x40000}, true, {0, 0}},
      {"one of two without a clear", 5, 2, {0x1, 0}, {0xC, 0xC}, false, {0x250059b9, 0, 0x40000}, true, {0, 0}},
      {"no clear at all", 0, 2, {0, 0}, {0, 0}, false, {0x250059a5, 0, 0x40000}, false, {0, 0}},
      {"a subresource without a companion reads the auxiliary resource", 0, 1, {0x1, 0}, {0xE, 0}, true,
       {0x250059a5, 0x40000, 0x40000, 0x25035924, 0xE, 0xE, 0xE, 0xE}, false, {0x1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TiledTarget t, aux;
    // The row's clears go into whichever resource the binding should read; the other keeps empty
    // records, so reading the wrong one finds no clear.
    TiledTarget& records = row.readAux ? aux : t;
    if (row.readAux) {
      t.subs[0].flags = 0;
      t.group.samples = &aux.r;
    }
    for (int i = 0; i < 2; ++i) {
      records.slices[i].clearFlags = row.flags[i];
      for (uint32_t& w : records.slices[i].clearValues) w = row.values[i];
    }
    // Dimension 3 makes this an array view, so sliceCount decides how many of the two slices are
    // compared.
    t.view.dimension = 3;
    t.view.sliceCount = row.viewSlices;
    t.r.arraySize = 2;
    // The 7 is a sentinel: only the bound target's entry may change. In the row for target 5
    // neither of the two entries checked is the target's, so both must keep it.
    device->fastClearEnables[0] = device->fastClearEnables[1] = 7;
    uint32_t buffer[2048] = {};
    uint32_t* at = buffer;
    const CilColorFastClearBinding binding = {device.get(), &t.view, row.target, &at};
    cilBindColorFastClear(&binding);
    const Words w(buffer, at);
    ASSERT_TRUE(contains(w, row.words));
    // The word after the header is the value of the masked write, so a non-zero one means that the
    // clear is loaded.
    const bool uniform = row.words[1] != 0;
    // The colour registers lie 16 apart for each target; without a loaded clear they must not be
    // written.
    if (!uniform) EXPECT_EQ(count(w, 0x25035924 + 16 * row.target), 0u);
    // 0x01000200 is the height 256 in the upper half and the width 512 in the lower half.
    EXPECT_EQ(contains(w, {0x24001408, 0x01000200}), row.expanded) << "the expansion pass over 512 x 256";
    for (int i = 0; i < 2; ++i) EXPECT_EQ(records.slices[i].clearFlags, row.wantFlags[i]) << i;
    for (uint32_t k = 0; k < 2; ++k)
      EXPECT_EQ(device->fastClearEnables[k], k == row.target ? (uniform ? 0x40000u : 0u) : 7u) << k;
  }
}

// Mixed slices of a paired target are expanded in the plane the single flag
// (subresource flag 0x8) names: without it the second plane, so the first
// plane is not marked resolved (subresource flag 0x20) by the expansion.
TEST_F(CilFastClearTest, PairedBoundTargetsExpandThePlaneTheirSingleFlagNames) {
  for (uint32_t single : {0u, 0x8u}) {
    SCOPED_TRACE(single);
    TiledTarget t, aux;
    t.r.layout = 0x2;
    t.group.samples = &aux.r;
    t.subs[0].flags = t.subs[1].flags = 0x2 | single;
    t.slices[0].clearFlags = t.slices[1].clearFlags = 0x1;
    // The values differ so that the view is not uniform and has to be expanded rather than loaded.
    t.slices[0].clearValues[0] = 1;
    t.slices[1].clearValues[0] = 2;
    t.view.dimension = 3;
    t.view.sliceCount = 2;
    t.r.arraySize = 2;
    uint32_t buffer[2048] = {};
    uint32_t* at = buffer;
    const CilColorFastClearBinding binding = {device.get(), &t.view, 0, &at};
    cilBindColorFastClear(&binding);
    EXPECT_EQ(t.subs[0].flags & 0x60, 0u);
    // Whichever plane was expanded, the target is bound with its fast-clear bit written as zero.
    EXPECT_TRUE(contains(Words(buffer, at), {0x250059a5, 0, 0x40000}));
  }
}

// A bound depth-stencil view: the fast-clear enables of register 0x1c10
// under ZTGDW_ZAutoClear and ZTGDW_SAutoClear, the stencil clear byte and
// the depth clear word.
TEST_F(CilFastClearTest, BoundDepthStencilViewsLoadTheirFastClears) {
  struct Row {
    const char* name;
    uint32_t zAuto, sAuto, bits;
    uint32_t depthFlags, depthValue, stencilFlags, stencilValue;
    Words words;
  };
  // Bit 0x10 enables the depth clear and 0x20 the stencil clear, whose byte sits in bits 8 to 15.
  // Value and mask cover just the planes whose setting is on: stencil 0x3C gives 0x3C20 with mask
  // 0xFF20, and both planes with 0x77 give 0x7730 with mask 0xFF30. A depth without a clear still
  // writes its bit as zero, so an enable from an earlier binding does not linger.
  const Row rows[] = {
      {"depth fast clear", 1, 0, 32, 0x3, 0x800000, 0, 0,
       {0x54001808, 0x54001c03, 0x25001c11, 0x10, 0x10, 0x25001c14, 0x800000, 0x54001c04}},
      {"16-bit depth: the low half", 1, 0, 16, 0x1, 0x80008000, 0, 0,
       {0x25001c11, 0x10, 0x10, 0x25001c14, 0x8000, 0x54001c04}},
      {"depth without a clear", 1, 0, 32, 0, 0, 0, 0, {0x54001808, 0x54001c03, 0x25001c11, 0, 0x10, 0x54001c04}},
      {"stencil fast clear", 0, 1, 32, 0, 0, 0x1, 0x3C3C3C3C, {0x25001c11, 0x3C20, 0xFF20, 0x54001c04}},
      {"both", 1, 1, 32, 0x1, 0x5, 0x1, 0x77777777,
       {0x25001c11, 0x7730, 0xFF30, 0x25001c14, 0x5, 0x54001c04}},
      {"neither setting writes nothing", 0, 0, 32, 0x1, 0x5, 0x1, 0x77, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    readSettings({{"ZTGDW_ZAutoClear", row.zAuto}, {"ZTGDW_SAutoClear", row.sAuto}});
    DepthSurface s(row.bits);
    // Depth only, because the stencil lives in a separate surface linked through the group; each
    // plane then has its own slice record.
    s.r.usage = kCilUsageDepth;
    DepthSurface stencil(8);
    stencil.r.usage = kCilUsageStencil;
    s.group.stencil = &stencil.r;
    s.slice.clearFlags = row.depthFlags;
    for (uint32_t& w : s.slice.clearValues) w = row.depthValue;
    stencil.slice.clearFlags = row.stencilFlags;
    for (uint32_t& w : stencil.slice.clearValues) w = row.stencilValue;
    uint32_t buffer[1024] = {};
    uint32_t* at = buffer;
    cilBindDepthStencilFastClear(device.get(), &s.view, &at);
    const Words w(buffer, at);
    // Kept apart because contains would accept an empty sequence in any non-empty stream, while
    // this row demands that nothing is written.
    if (row.words.empty()) {
      EXPECT_TRUE(w.empty());
    } else {
      EXPECT_TRUE(contains(w, row.words));
    }
    // The depth clear register is written only when the setting is on and the slice holds a clear.
    EXPECT_EQ(count(w, 0x25001c14), row.zAuto && (row.depthFlags & 1) ? 1u : 0u);
    // Slices whose clear is loaded are pending again.
    if (row.zAuto) EXPECT_EQ(s.slice.clearFlags, row.depthFlags & 1);
    // Only bit 0 survives, so an expanded clear, 0x3, becomes 0x1 once the chip works with it
    // again. With the setting off the record is not checked.
    if (row.sAuto) EXPECT_EQ(stencil.slice.clearFlags, row.stencilFlags & 1);
    EXPECT_TRUE(cilLinkDoubles.depthResolves.empty());
  }
  // A pending synchronisation is written first and forgotten: on chip class
  // 14 its two control dwords, elsewhere a fence of engine 1.
  for (uint32_t chipClass : {kCilChipClass14, kCilChipClass16}) {
    SCOPED_TRACE(chipClass);
    useClass(chipClass);
    readSettings({{"ZTGDW_ZAutoClear", 1}, {"ZTGDW_SAutoClear", 0}});
    device->syncPending = 1;
    DepthSurface s(32);
    s.slice.clearFlags = 0x1;
    uint32_t buffer[256] = {};
    uint32_t* at = buffer;
    cilBindDepthStencilFastClear(device.get(), &s.view, &at);
    const Words w(buffer, at);
    // The binding consumes the pending sync, unlike cilEmitDrawBindings, which leaves the field
    // set.
    EXPECT_EQ(device->syncPending, 0u);
    if (chipClass == kCilChipClass14) {
      EXPECT_TRUE(contains(w, {0x54005808, 0x54001c40, 0x54001808, 0x54001c03, 0x25001c11}));
    } else {
      // Only the packet's top byte is compared, and it must be the first word: the wait has to
      // come before the registers it protects.
      EXPECT_EQ(w[0] >> 24, 0x43u) << "the engine-1 wait";
      EXPECT_FALSE(contains(w, {0x54005808, 0x54001c40}));
    }
  }
  // Later code expects the class the fixture normally runs with, so the loop's last choice is set
  // again explicitly.
  useClass(kCilChipClass16);
}

// Depth slices whose fast clears disagree are expanded slice by slice first.
TEST_F(CilFastClearTest, BoundDepthViewsExpandMixedSlices) {
  readSettings({{"ZTGDW_ZAutoClear", 1}, {"ZTGDW_SAutoClear", 0}});
  DepthSurface s(32);
  s.r.usage = kCilUsageDepth;  // no stencil in the same surface
  // The copies share the slice pointer of s.sub, so each must be given its own record below;
  // otherwise the two slices could never disagree.
  CilSubresource subs[2] = {s.sub, s.sub};
  CilSliceRecord slices[2] = {};
  subs[0].slices = &slices[0];
  subs[1].slices = &slices[1];
  s.r.subresources = subs;
  s.r.subresourceCount = 2;
  s.r.arraySize = 2;
  s.view.dimension = 3;
  s.view.sliceCount = 2;
  // The slices differ in value and in state: slice 0 is pending, slice 1 already expanded. That
  // gives one resolve of each kind, told apart by bit 0x10 in the code.
  slices[0].clearFlags = 0x1;
  slices[0].clearValues[0] = 0x10;
  slices[1].clearFlags = 0x3;
  slices[1].clearValues[0] = 0x20;
  uint32_t buffer[256] = {};
  uint32_t* at = buffer;
  cilBindDepthStencilFastClear(device.get(), &s.view, &at);
  ASSERT_EQ(cilLinkDoubles.depthResolves.size(), 2u);
  EXPECT_EQ(cilLinkDoubles.depthResolves[0].code, 0x110u) << "an unexpanded depth clear";
  EXPECT_EQ(cilLinkDoubles.depthResolves[0].subresource, 0u);
  EXPECT_EQ(cilLinkDoubles.depthResolves[1].code, 0x100u) << "already expanded";
  EXPECT_EQ(cilLinkDoubles.depthResolves[1].subresource, 1u);
  EXPECT_EQ(cilLinkDoubles.depthResolves[1].resource, &s.r);
  // Alike slices are left for the chip.
  cilLinkDoubles = CilLinkDoubles{};
  // Both slices now hold 0x10. The cursor is rewound and the double emptied so that only the
  // second binding is judged.
  slices[1].clearValues[0] = 0x10;
  at = buffer;
  cilBindDepthStencilFastClear(device.get(), &s.view, &at);
  EXPECT_TRUE(cilLinkDoubles.depthResolves.empty());
}

// Before a view is read: views holding a fast clear, and views of paired
// resources, are resolved with the request of their kind.
TEST_F(CilFastClearTest, PreparingAViewForReadsResolvesItsFastClears) {
  struct Row {
    const char* name;
    uint32_t usage, layout, viewFlags, sliceFlags, planeSliceFlags;
    uint32_t colourCode, depthCode;  // the resolve the preparation asked for (0: none)
  };
  // View flag 0x4000 selects the second plane, whose own slice flags then matter. A colour view of
  // a paired resource is resolved even when no slice holds a clear, because its planes have to be
  // combined for reading. A single-plane colour view needs a resolve only while its clear is
  // unexpanded: 0x1 asks for one, 0x3 does not.
  const Row rows[] = {
      {"colour holding a fast clear", kCilUsageColour, 0, 0, 0x1, 0, 0x48, 0},
      {"colour without one", kCilUsageColour, 0, 0, 0, 0, 0, 0},
      {"an expanded colour clear needs no work", kCilUsageColour, 0, 0, 0x3, 0, 0, 0},
      {"paired colour", kCilUsageColour, 0x2, 0, 0, 0, 0x49, 0},
      {"paired colour, second plane", kCilUsageColour, 0x2, 0x4000, 0, 0x1, 0x89, 0},
      {"depth holding a fast clear", kCilUsageDepth, 0, 0, 0x1, 0, 0, 0x50},
      {"paired depth", kCilUsageDepth, 0x2, 0, 0x1, 0, 0, 0x52},
      {"paired stencil-only", kCilUsageStencil, 0x2, 0, 0x1, 0, 0, 0x64},
      {"paired depth, second plane", kCilUsageDepth, 0x2, 0x4000, 0, 0x1, 0, 0x90},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cilLinkDoubles = CilLinkDoubles{};
    TiledTarget t, plane;
    CilDepthGroup depthGroup = {};
    t.r.usage = row.usage;
    t.r.layout = row.layout;
    if (row.usage & kCilUsageColour) {
      t.group.samples = &plane.r;
    } else {
      // TiledTarget always links a colour group, so the depth rows must remove it and put a depth
      // group in its place.
      t.r.colourGroup = nullptr;
      t.r.depthGroup = &depthGroup;
      depthGroup.samples = &plane.r;
    }
    t.slices[0].clearFlags = row.sliceFlags;
    plane.slices[0].clearFlags = row.planeSliceFlags;
    t.view.words[0] = row.viewFlags;
    uint32_t buffer[256] = {};
    uint32_t* at = buffer;
    EXPECT_EQ(cilPrepareResourceForUse(device.get(), &t.view, &at), 0);
    if (row.colourCode) {
      ASSERT_EQ(cilLinkDoubles.colourResolves.size(), 1u);
      EXPECT_EQ(cilLinkDoubles.colourResolves[0].code, row.colourCode);
      EXPECT_EQ(cilLinkDoubles.colourResolves[0].resource, &t.r);
    } else {
      EXPECT_TRUE(cilLinkDoubles.colourResolves.empty());
    }
    if (row.depthCode) {
      ASSERT_EQ(cilLinkDoubles.depthResolves.size(), 1u);
      EXPECT_EQ(cilLinkDoubles.depthResolves[0].code, row.depthCode);
    } else {
      EXPECT_TRUE(cilLinkDoubles.depthResolves.empty());
    }
    // The resolves go through the doubles, so the caller's own stream must stay untouched here.
    EXPECT_EQ(at, buffer) << "nothing at the caller's cursor off chip class 14";
  }
  uint32_t* none = nullptr;
  // A null view is reported as E_INVALIDARG.
  EXPECT_EQ(cilPrepareResourceForUse(device.get(), nullptr, &none), static_cast<HRESULT>(0x80070057));
}

// On chip class 14 a depth surface with hierarchical data (subresource flag
// 0x100) is bound to a surface slot before it is read.
TEST_F(CilFastClearTest, PreparingADepthViewOnChipClass14BindsItsSlot) {
  // Class and flag are varied independently, so the check proves that both are needed: of the four
  // combinations only class 14 with 0x100 may write anything.
  for (uint32_t chipClass : {kCilChipClass14, kCilChipClass16})
    for (uint32_t subFlags : {0x100u, 0u}) {
      SCOPED_TRACE(chipClass * 1000 + subFlags);
      useClass(chipClass);
      // The number of slots depends on the chip class, so it is set anew after each change of
      // class.
      device->surfaceSlotCount = cilSurfaceSlotCountFor(chipClass);
      DepthSurface s(32);
      CilAllocInstance instances[1] = {{0xFF, -2}};
      // Binding a slot needs memory behind the surface, so the resource gets one allocation record
      // that points back to it.
      CilAllocRecord memory = {};
      memory.addressWord = 0x00400000;
      memory.instanceCount = 1;
      memory.instances = instances;
      memory.resource = &s.r;
      s.r.allocations = &memory;
      s.r.allocationRecordCount = 1;
      s.sub.flags = 0x2 | subFlags;  // a compressed surface the slot binding takes
      uint32_t buffer[256] = {};
      uint32_t* at = buffer;
      EXPECT_EQ(cilPrepareResourceForUse(device.get(), &s.view, &at), 0);
      EXPECT_EQ(at != buffer, chipClass == kCilChipClass14 && subFlags == 0x100);
    }
  useClass(kCilChipClass16);
}

// The engine-5 wait and flush a partial companion fill starts with.
TEST_F(CilFastClearTest, TheDeviceKeepsTheEngine5SyncWords) {
  // SetUp has replaced these words with markers, so the templates are initialised again to bring
  // back the real ones.
  cilInitPacketTemplates(device.get());
  const uint32_t want[5] = {0x55000008, 1, 0x55360004, 1, 0x18040000};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(device->engine5SyncWords[i], want[i]) << i;
}

}  // namespace
}  // namespace zticd
