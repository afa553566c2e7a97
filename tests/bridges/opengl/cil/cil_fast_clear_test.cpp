// Fast clears: the companion fill's packets, the depth and stencil fast-clear
// records and words, the uniform-clear test and the expansion before a
// partial clear.
#include "cil/cil_fast_clear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cil/cil_packet_builders.h"
#include "cil/cm_context.h"
#include "cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// The match must be contiguous and in order, so a sequence pins which dwords stand next to each
// other, not just that they occur. The comparison is by value alone: an argument dword that
// happens to equal a header matches as well.
bool contains(const Words& w, const Words& seq) {
  return std::search(w.begin(), w.end(), seq.begin(), seq.end()) != w.end();
}
// Counts a dword wherever it stands, as header or as argument. The counts below mean something
// only because the words looked for do not also turn up as an address, size or value in the same
// stream.
size_t count(const Words& w, uint32_t word) { return static_cast<size_t>(std::count(w.begin(), w.end(), word)); }

// Supplies a device whose packet templates hold recognisable marker words and a companion with one
// table entry. With the base 0x00800000 and the entry {0x1000, 0x100}, slice 0 lies at 0x00801000
// and slice 1 at 0x00801100, each 256 bytes or four 64-byte units; the expected addresses in the
// tests follow from these numbers.
class CilFastClearTest : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    // Has to come before the marker words below, which replace whatever it put into the same
    // template dwords.
    cilInitPacketTemplates(device.get());
    device->clientKind = 0xA0000;
    // Each template dword carries its own index, so 0xF0000009 in the output can only be template
    // word 9, and a dropped or swapped word shows up at once.
    for (uint32_t i = 0; i < 15; ++i) device->fillTemplate[i] = 0xF0000000 + i;
    // Word 14 starts with bits 13 to 19 already set, inside the 13-bit unit count at bits 13 to
    // 25. A fill that only ORs its count in would leave those bits behind; clearing the field
    // first gives 0xF0009FFF for four units.
    device->fillTemplate[14] = 0xF00FFFFF;
    for (uint32_t i = 0; i < 5; ++i) device->engine5SyncWords[i] = 0xE0000000 + i;
    companion.addressWord = 0x00800000;
    companion.size = 0x4000;
    companion.entries = entries;
    entries[0] = {0x1000, 0x100};
  }
  // Runs the fill through a caller's cursor and returns just the dwords between the start of the
  // local buffer and where the cursor ended. The device, companion and cursor of `f` are
  // overwritten here, which is why callers pass nullptr for them. The buffer holds 2048 dwords, so
  // a test has to ask for a fill whose packets fit in that.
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

// One 32-byte edge write: the five engine 5 sync words, the header, the address and eight dwords
// of ones. The sync words belong to the expected sequence, so an edge emitted without them in
// front does not match.
Words edge(uint32_t address) {
  Words w = {0xE0000000, 0xE0000001, 0xE0000002, 0xE0000003, 0xE0000004, 0x41440007, address};
  w.insert(w.end(), 8, 0xffffffff);
  return w;
}
// One bulk packet of `units` 64-byte units. It is template words 10 to 14 with the address in
// place of word 11 and the count in bits 13 to 25 of word 14; 2048 units, the largest packet,
// still fit in that field.
Words packet(uint32_t address, uint32_t units) {
  return {0xF000000A, address, 0xF000000C, 0xF000000D, (0xF00FFFFFu & ~(0x1FFFu << 13)) | units << 13};
}

// Heads and tails of 32 bytes around 64-byte units; packets of at most 2048
// units.
TEST_F(CilFastClearTest, FillSplitsTheRangeIntoHeadUnitsAndTail) {
  struct Row {
    const char* name;
    uint32_t start, size, slice, count, byteOffset, whole;
    uint32_t heads;  // 32-byte edge writes
    std::vector<Words> sequences;
  };
  // A size of 0 takes the size from the table entry. With a byte offset of 32 the 256 bytes run
  // from 0x00801020 to 0x00801120: a 32-byte head up to 0x00801040, three units up to 0x00801100,
  // and a 32-byte tail. A size of 0xA0 is two units and a 32-byte tail. The whole-companion row
  // ignores both its slice 1 and its offset 32 and covers 0x4000 bytes, 0x100 units, from the
  // base.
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
    // Counted separately because the sequence search would not notice an extra edge write in a row
    // that expects none.
    EXPECT_EQ(count(w, 0x41440007), row.heads);
    Words all;
    for (const Words& s : row.sequences) {
      EXPECT_TRUE(contains(w, s));
      all.insert(all.end(), s.begin(), s.end());
    }
    EXPECT_EQ(count(w, 0xF0000009), 1u) << "the ten set-up dwords once";
    EXPECT_FALSE(contains(w, {0x24000000, 53})) << "a caller's cursor keeps its mode";
  }
}

// Without a cursor the fill reserves its own space, sets the clear mode and
// restores the default mode; a failed reservation is reported.
TEST_F(CilFastClearTest, FillWithoutACursorReservesItsOwnSpace) {
  CilClearStateFill f = {device.get(), &companion, 0, 1, 0, 0, nullptr};
  kernel.renders.clear();
  ASSERT_EQ(cilFillClearState(0, 0, 0, &f), 0);
  // The fill only queued its dwords in the context's command buffer; they become visible to
  // submitted() once that buffer is submitted.
  cmSubmitBuffer(&context);
  const Words w = submitted();
  EXPECT_TRUE(contains(w, {0x24000000, 53, 0xF0000000}));
  EXPECT_TRUE(contains(w, packet(0x00801000, 4)));
  EXPECT_EQ(count(w, 0x24000000 | 0), 2u) << "the clear mode and the default mode";

  // A zeroed device has no cmContext, so there is nothing to reserve space from and the fill has
  // to return the error.
  CilDevice bare = {};
  f.device = &bare;
  EXPECT_EQ(cilFillClearState(0, 0, 0, &f), static_cast<HRESULT>(0x80004005));
}

// Families 0x40000, 0x90000 and 0x90001 run the fill in mode 52, others in
// 53; a companion without a table starts at its first byte.
TEST_F(CilFastClearTest, FillModeByFamilyAndUntabledCompanions) {
  // 0x90000 and 0x90001 are separate rows because both have to select mode 52; a test for just one
  // of the two values would miss the other.
  const std::pair<uint32_t, uint32_t> rows[] = {{0x40000, 52}, {0x90000, 52}, {0x90001, 52}, {0xA0000, 53}};
  for (const auto& [family, mode] : rows) {
    SCOPED_TRACE(family);
    device->clientKind = family;
    CilClearStateFill f = {device.get(), &companion, 0, 1, 0, 0, nullptr};
    kernel.renders.clear();
    ASSERT_EQ(cilFillClearState(0, 0, 0, &f), 0);
    cmSubmitBuffer(&context);
    EXPECT_TRUE(contains(submitted(), {0x24000000, mode, 0xF0000000}));
  }
  // Without entries there is no table offset to add, so the address is the bare 0x00800000, and
  // the 128 bytes given make exactly two units with no edge writes.
  companion.entries = nullptr;
  const Words w = fill(0, 128, {nullptr, nullptr, 0, 1, 0, 0, nullptr});
  EXPECT_EQ(count(w, 0x41440007), 0u);
  EXPECT_TRUE(contains(w, packet(0x00800000, 2)));
}

// Small colour targets on chips with capability bits 0x300 fill their
// companion instead of addressing it through registers; paired targets add
// their auxiliary size and the 0x5804 value.
TEST_F(CilFastClearTest, ColourFastClearFillsOrAddressesTheCompanion) {
  CilChipCaps caps = {};
  device->caps = &caps;
  struct Row {
    const char* name;
    uint32_t caps, sizeInUnits, layout, subFlags, meridal;
    std::vector<Words> sequences;
    uint32_t wantSubFlags;
  };
  // The second and third rows differ only in the size, 1 against 2, and so fix the limit up to
  // which the 0x300 chips fill the companion. In the paired row the size 9 goes out with the
  // auxiliary size 5 behind it, the view's 0x77 appears as 0x40000077, and the subresource flags
  // drop from 0x1A to 0x0A, losing just 0x10.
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
    device->settings.ZTGDW_DisableMeridal4SmallTrianglePerfFix = row.meridal;
    // The auxiliary resource is attached in every row, yet only layout 0x2 brings it into the
    // clear. The other rows therefore check that its slice record stays at 0 although the pointer
    // to it is set.
    CilResource r = {}, aux = {};
    CilSubresource sub = {}, auxSub = {};
    CilSliceRecord slice = {}, auxSlice = {};
    CilColourGroup group = {};
    group.autoClear = &companion;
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
    EXPECT_EQ(slice.clearValues[0], 0xABCDu);
    EXPECT_EQ(slice.clearFormat, 7u);
    EXPECT_EQ(slice.clearFlags, 0x1u);
    EXPECT_EQ(auxSlice.clearValues[0], row.layout ? 0xABCDu : 0u);
    EXPECT_EQ(sub.flags, row.wantSubFlags);
  }
}

// A depth surface of one mip and one slice whose resource, subresource, slice record, group and
// view point at one another inside the same object. It must stay where it was built: a copy would
// still point into the source. Both widths use format 20; only the layout bits and bitsPerElement
// follow `bits`.
struct DepthSurface {
  DepthSurface(uint32_t bits) {
    r.dimension = kCilDimTex2D;
    r.width = 64;
    r.height = 32;
    r.mipLevels = r.arraySize = r.subresourceCount = 1;
    r.usage = kCilUsageDepth | kCilUsageStencil;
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
  device->settings.ZTGDW_ZAutoClear = 1;
  struct Row {
    const char* name;
    uint32_t bits, flags;
    float depth;
    uint32_t stencil;
    uint32_t wantValue;
    bool draws;
  };
  // Half of the 24-bit maximum 0xFFFFFF rounds to 0x800000, and half of 0xFFFF rounds to 0x8000,
  // which fills both halves of the word. Stencil 0x3C is repeated in all four bytes.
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
    // Matches the surface's 64 by 32 exactly, as a fast clear is recorded for the whole surface.
    d.rect = {0, 0, 64, 32};
    d.flags = row.flags;
    d.depth = row.depth;
    d.stencil = row.stencil;
    kernel.renders.clear();
    ASSERT_EQ(cilClearViews(device.get(), &d), 0);
    cmSubmitBuffer(&context);
    const Words w = submitted();
    EXPECT_EQ(count(w, 0xd4401001), row.draws ? 1u : 0u);
    for (uint32_t v : s.slice.clearValues) EXPECT_EQ(v, row.wantValue);
    EXPECT_EQ(s.slice.clearFlags, 0x1u);
    // Compares two booleans, so the stencil companion words must be present for the stencil row
    // and absent from both depth rows.
    EXPECT_EQ(contains(w, {0x24001c20, 0x207, 0x24001c10, 32, 0x54001c08, 0x54001c04}), row.flags == 0x4);
  }
  // A depth fast clear fills the depth companion from its table's entry.
  {
    // A fresh surface, since the loop's surfaces have no companion. The entry's 0x100 bytes are
    // four whole units, hence one bulk packet and no edge writes.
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
    EXPECT_TRUE(contains(w, packet(0x00801000, 4)));
    EXPECT_EQ(count(w, 0x41440007), 0u);
  }
  // Without ZTGDW_ZAutoClear a depth clear is drawn.
  device->settings.ZTGDW_ZAutoClear = 0;
  // Depth 1.0 reaches the drawn clear as 0xffffff. The slice record takes over that value while
  // its clear flag stays 0, so a known value alone does not mean that a fast clear is held.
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
  EXPECT_TRUE(contains(w, {0x24001c14, 0xffffff}));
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
  // The third row keeps both values at 7, so only the missing clear flag can make it fail; the
  // fifth has equal values and no flags at all. The single-slice view looks at slice 0 alone, and
  // the difference in slice 1 must not count.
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
    device->settings.ZTGDW_TexAutoClear = row.texAutoClear;
    CilResource r = {};
    CilSubresource subs[2] = {};
    CilSliceRecord slices[2] = {};
    r.mipLevels = 1;
    r.subresourceCount = 2;
    r.subresources = subs;
    r.state = row.state;
    for (int i = 0; i < 2; ++i) {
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
  DepthSurface s(32);
  kernel.renders.clear();
  EXPECT_EQ(cilResolveFastClear(&s.view, device.get(), 2), 0);
  cmSubmitBuffer(&context);
  EXPECT_TRUE(submitted().empty());
  // From here a clear is held, so the expansion needs command space, which the zeroed device
  // cannot give. The flag has to survive the failure, or the surface would count as expanded while
  // its clear was still pending.
  s.slice.clearFlags = 0x1;
  CilDevice bare = {};
  EXPECT_EQ(cilResolveFastClear(&s.view, &bare, 2), static_cast<HRESULT>(0x80004005));
  EXPECT_EQ(s.slice.clearFlags, 0x1u);
}

}  // namespace
}  // namespace zticd
