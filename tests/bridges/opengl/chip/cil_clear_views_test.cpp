// Clearing views: descriptors in, the clear's register words and draws, the
// fast-clear records and the CPU's pixel writes out.
#include "chip/cil_clear_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "chip/cil_fast_clear.h"
#include "chip/cil_packet_builders.h"
#include "cil/cm_context.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// One-subresource surface of up to four slices in process memory.
struct Surface {
  Surface(uint32_t width, uint32_t height, uint32_t bits, uint32_t format, uint32_t usage, uint32_t layout) {
    r.dimension = kCilDimTex2D;
    r.width = width;
    r.height = height;
    r.depth = 1;
    r.mipLevels = r.arraySize = r.subresourceCount = 1;
    r.usage = usage;
    r.layout = layout;
    r.format = format;
    r.bitsPerElement = bits;
    r.subresources = &sub;
    sub.width = width;
    sub.height = height;
    sub.sliceCount = 1;
    sub.rowPitch = width * bits / 8;
    sub.sizeInUnits = 4;
    sub.slices = slices;
    memory.assign(sub.rowPitch * height, 0);
    slices[0].cpuAddress = memory.data();
    view.resource = &r;
    view.kind = (usage & (kCilUsageDepth | kCilUsageStencil)) ? kCilViewDepthStencil : kCilViewRenderTarget;
    view.dimension = 2;
    view.mipCount = view.sliceCount = 1;
    view.format = format;
  }
  uint32_t pixel32(uint32_t x, uint32_t y) const {
    uint32_t v;
    std::memcpy(&v, &memory[y * sub.rowPitch + x * 4], 4);
    return v;
  }
  CilResource r = {};
  CilSubresource sub = {};
  CilSliceRecord slices[4] = {};
  CilViewDesc view = {};
  std::vector<uint8_t> memory;
};

bool contains(const Words& w, const Words& seq) {
  return std::search(w.begin(), w.end(), seq.begin(), seq.end()) != w.end();
}

size_t count(const Words& w, uint32_t word) { return static_cast<size_t>(std::count(w.begin(), w.end(), word)); }

class CilClearViewsTest : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    cilInitPacketTemplates(device.get());
    device->clientKind = 0xA0000;
  }
  Words clearAndFlush(const CilClearDesc& d, HRESULT want = 0) {
    kernel.renders.clear();
    EXPECT_EQ(cilClearViews(device.get(), &d), want);
    cmSubmitBuffer(&context);
    return submitted();
  }
};

CilClearDesc colourClear(Surface& s, CilRect rect, uint32_t flags, uint32_t colour) {
  CilClearDesc d = {};
  d.colorViews[0] = &s.view;
  d.rect = rect;
  d.flags = flags;
  d.colors[0][0] = colour;
  d.writeMasks[0] = 15;
  return d;
}

// The full slice state and the draw trigger of a one-slice clear, per
// descriptor.
TEST_F(CilClearViewsTest, ThreeDPathWritesTheSliceStateAndTheDraw) {
  struct Row {
    const char* name;
    uint32_t chipClass, flags;
    CilRect rect;
    float depth;
    uint32_t stencil;
    Words state;  // from the rectangle to the end of the slice state
  };
  const Row rows[] = {
      {"partial colour", kCilChipClass16, 0x1, {1, 2, 9, 12}, 0, 0,
       {0x24011404, 0x00020001, 0x000A0008, 0x24001400, 0, 0x54001408, 0x54001803, 0x54001808, 0x54001c03,
        0x24001814, 0, 0x24001800, 0, 0x24001804, 0xffff, 0x24001c00, 0xca000, 0x24001c10, 0, 0x24001c04, 0,
        0x54001c04, 0x54001804, 0x24005800, 2, 0x24005804, 0x800, 0x2400586c, 0, 0x24005868, 0, 0x24035924,
        0x11223344, 0x11223344, 0x11223344, 0x11223344, 0xd4401001}},
      {"partial 24-bit depth", kCilChipClass16, 0x2, {0, 0, 16, 8}, 0.5f, 0,
       {0x24011404, 0, 0x00080010, 0x24001400, 0, 0x54001408, 0x54001803, 0x54001808, 0x54001c03, 0x24001814, 0,
        0x24001800, 0x80000, 0x24001804, 0xffff, 0x24001c00, 0xc2c00, 0x24001c10, 14, 0x24001c04, 0, 0x24001c14,
        0x800000, 0x54001c04, 0x54001804, 0x24005804, 0, 0x2400586c, 0, 0x24005868, 0, 0xd4401001}},
      {"depth on chip class 14", kCilChipClass14, 0x2, {0, 0, 16, 8}, 1.5f, 0,
       {0x24001c10, 13, 0x24001c04, 0, 0x24001c14, 0xffffff}},
      {"stencil only", kCilChipClass16, 0x4, {4, 4, 8, 8}, 0, 0x15a,
       {0x24011404, 0x00040004, 0x00040004, 0x24001400, 0, 0x54001408, 0x54001803, 0x54001808, 0x54001c03,
        0x24001814, 0, 0x24001800, 0x70, 0x24001804, 0xffff, 0x24001c00, 0xc3400, 0x24001c10, 0x35a00,
        0x24001c04, 0, 0x54001c04, 0x54001804, 0x24005804, 0, 0x2400586c, 0, 0x24005868, 0, 0xd4401001}},
      {"depth and stencil", kCilChipClass16, 0x6, {0, 0, 16, 8}, 0.0f, 0x5a,
       {0x24001800, 0x80070, 0x24001804, 0xffff, 0x24001c00, 0xc3c00, 0x24001c10, 0x35a0e, 0x24001c04, 0,
        0x24001c14, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    useClass(row.chipClass);
    Surface colour(64, 32, 32, 5, kCilUsageColour, 0);
    Surface depth(64, 32, 32, 20, kCilUsageDepth | kCilUsageStencil, 4u << 19);
    CilClearDesc d = colourClear(colour, row.rect, row.flags, 0x11223344);
    if (row.flags & 0x6) {
      d.colorViews[0] = nullptr;
      d.depthView = &depth.view;
    }
    d.depth = row.depth;
    d.stencil = row.stencil;
    const Words w = clearAndFlush(d);
    EXPECT_TRUE(contains(w, {0x24000000, 53})) << "the clear mode";
    EXPECT_TRUE(contains(w, row.state));
    EXPECT_EQ(count(w, 0xd4401001), 1u);
  }
}

// A depth surface with a first-level companion under ZTGDW_ZL1Enable also
// takes the float depth and the companion's control values.
TEST_F(CilClearViewsTest, FirstLevelCompanionAddsTheFloatDepth) {
  struct Row {
    uint32_t zl1, chipClass;
    Words state;
  };
  const Row rows[] = {
      {1, kCilChipClass16,
       {0x24001400, 8, 0x54001408, 0x54001803, 0x54001808, 0x54001c03, 0x24001814, 8, 0x24001800, 0x2a000e,
        0x24001804, 0xffff, 0x24001828, 0x3f400000, 0x24001c00, 0xc2c00}},
      {1, kCilChipClass14, {0x24001800, 0xaa000e, 0x24001804, 0xffff, 0x24001828, 0x3f400000}},
      {0, kCilChipClass16, {0x24001814, 0, 0x24001800, 0x80000, 0x24001804, 0xffff, 0x24001c00}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.zl1 * 100 + row.chipClass);
    useClass(row.chipClass);
    readSettings({{"ZTGDW_ZL1Enable", row.zl1}});
    Surface depth(64, 32, 32, 20, kCilUsageDepth, 4u << 19);
    Surface summary(8, 4, 32, 20, 0, 0);
    CilDepthGroup group = {};
    group.summary = &summary.r;
    depth.r.depthGroup = &group;
    CilClearDesc d = {};
    d.depthView = &depth.view;
    d.rect = {0, 0, 16, 8};
    d.flags = 0x2;
    d.depth = 0.75f;
    const Words w = clearAndFlush(d);
    EXPECT_TRUE(contains(w, row.state));
    EXPECT_EQ(count(w, 0x24001828), row.zl1 ? 1u : 0u);
  }
}

// Each slice after the first writes the short state and its own draw; a
// paired colour target reads its companion mode into the state words.
TEST_F(CilClearViewsTest, SlicesAfterTheFirstWriteTheShortState) {
  Surface colour(64, 32, 32, 5, kCilUsageColour, 0);
  colour.view.dimension = 4;
  colour.view.sliceCount = 3;
  colour.sub.sliceCount = 3;
  CilClearDesc d = colourClear(colour, {0, 0, 8, 8}, 0x1, 0x01020304);
  const Words w = clearAndFlush(d);
  EXPECT_EQ(count(w, 0xd4401001), 3u);
  EXPECT_EQ(count(w, 0x24011404), 1u) << "one full state";
  EXPECT_TRUE(contains(w, {0x54001408, 0x54001803, 0x24001814, 0, 0x54001804, 0xd4401001}));
}

// Whole-surface colour clears of a fast-clear-capable target record the
// clear instead of drawing it; the rectangle is found whole after clamping.
TEST_F(CilClearViewsTest, WholeSurfaceColourClearsAreRecordedNotDrawn) {
  struct Row {
    const char* name;
    CilRect rect;
    uint32_t flags, writeMask, subFlags, inhibit;
    bool fast;
  };
  const Row rows[] = {
      {"rectangle equal to the subresource", {0, 0, 64, 32}, 0x1, 15, 0x2, 0, true},
      {"clamped to the subresource", {-5, -7, 100, 90}, 0x1, 15, 0x2, 0, true},
      {"whole flag with any rectangle", {3, 3, 4, 4}, 0x21, 15, 0x2, 0, true},
      {"write mask short of 15 draws", {0, 0, 64, 32}, 0x1, 7, 0x2, 0, false},
      {"no companion draws", {0, 0, 64, 32}, 0x1, 15, 0, 0, false},
      {"fast clears inhibited draws", {0, 0, 64, 32}, 0x1, 15, 0x2, 1, false},
      {"record-only of a partial rectangle", {0, 0, 8, 8}, 0x41, 3, 0x2, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface colour(64, 32, 32, 5, kCilUsageColour, 0);
    colour.sub.flags = row.subFlags;
    colour.view.words[kCilRtvFormat] = 0x100000;
    device->fastClearInhibit = row.inhibit;
    CilClearDesc d = colourClear(colour, row.rect, row.flags, 0xCAFEF00D);
    d.writeMasks[0] = row.writeMask;
    const Words w = clearAndFlush(d);
    EXPECT_EQ(count(w, 0xd4401001), row.fast ? 0u : 1u);
    EXPECT_EQ(contains(w, {0x54005803, 0x240059e4, 4, 0x240059a4, 0x143c01, 0x24005804, 0, 0x54005810}), row.fast);
    EXPECT_EQ(colour.slices[0].clearFlags, row.fast ? 0x1u : 0u);
    // Drawn or recorded, a whole-surface clear leaves its value and format
    // in the slice record.
    EXPECT_EQ(colour.slices[0].clearValues[0], 0xCAFEF00Du);
    EXPECT_EQ(colour.slices[0].clearFormat, 5u);
    // The caller's descriptor stays as it was.
    EXPECT_EQ(d.flags, row.flags);
    EXPECT_EQ(d.packedColors[0][0], 0u);
  }
}

// A partial clear of a slice holding a fast clear expands the old clear
// before drawing; a whole one replaces it.
TEST_F(CilClearViewsTest, PartialClearOverAFastClearExpandsItFirst) {
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole);
    Surface colour(64, 32, 32, 5, kCilUsageColour, 0);
    colour.sub.flags = 0x2;
    colour.slices[0].clearFlags = 0x1;
    colour.slices[0].clearValues[0] = 0x0BADBEEF;
    CilClearDesc d = colourClear(colour, whole ? CilRect{0, 0, 64, 32} : CilRect{0, 0, 8, 8}, 0x1, 0x12345678);
    const Words w = clearAndFlush(d);
    EXPECT_EQ(count(w, 0xd4401001), whole ? 0u : 1u);
    EXPECT_EQ(colour.slices[0].clearValues[0], whole ? 0x12345678u : 0x0BADBEEFu);
    // The expansion pass over the whole 64 x 32 subresource runs before the
    // partial draw and leaves no pending fast clear behind.
    EXPECT_EQ(contains(w, {0x24001408, 0x00200040}), !whole);
    if (whole) EXPECT_EQ(colour.slices[0].clearFlags, 0x1u);
    else EXPECT_NE(colour.slices[0].clearFlags, 0x1u);
  }
}

// Empty rectangles, or no reference view, do nothing.
TEST_F(CilClearViewsTest, EmptyClearsChangeNothing) {
  struct Row {
    const char* name;
    CilRect rect;
    uint32_t flags;
    bool withView;
  };
  const Row rows[] = {
      {"left equals right", {5, 0, 5, 8}, 0x1, true},
      {"clamped away", {70, 0, 90, 8}, 0x1, true},
      {"bottom above top", {0, 9, 8, 3}, 0x1, true},
      {"depth flag without a depth view", {0, 0, 8, 8}, 0x2, true},
      {"no views", {0, 0, 8, 8}, 0x1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface colour(64, 32, 32, 5, kCilUsageColour, 0);
    CilClearDesc d = colourClear(colour, row.rect, row.flags, 1);
    if (!row.withView) d.colorViews[0] = nullptr;
    EXPECT_TRUE(clearAndFlush(d).empty());
    EXPECT_EQ(colour.sub.flags, 0u);
  }
}

// Rotated surfaces of families 0x90000 and 0x20000 clamp right to the
// height and bottom to the width.
TEST_F(CilClearViewsTest, RotatedSurfacesSwapTheClampLimits) {
  struct Row {
    uint32_t family, rotation;
    uint32_t size;  // the rectangle-size word of the state
  };
  const Row rows[] = {{0x90000, 2, 0x00400020}, {0x20000, 4, 0x00400020}, {0x90000, 3, 0x00200040},
                      {0xA0000, 2, 0x00200040}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.family + row.rotation);
    device->clientKind = row.family;
    Surface colour(64, 32, 32, 5, kCilUsageColour, 0);
    colour.r.rotation = row.rotation;
    const Words w = clearAndFlush(colourClear(colour, {0, 0, 100, 100}, 0x1, 1));
    EXPECT_TRUE(contains(w, {0x24011404, 0, row.size}));
  }
}

// Bounded reservations: a clear that cannot reserve fails with 0x80004005
// instead of asking again for ever.
TEST_F(CilClearViewsTest, ReservationFailuresAreReported) {
  struct Row {
    const char* name;
    uint32_t bufferDwords;
  };
  // 600 dwords hold one slice by the batch rule, but not its 662 dwords;
  // 200 dwords do not hold the 234 dwords of the companion step.
  const Row rows[] = {{"a batch that never fits", 600}, {"the companion step", 200}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const uint32_t saved = context.engines[0].bufferSize;
    context.engines[0].bufferSize = row.bufferDwords;
    Surface colour(64, 32, 32, 5, kCilUsageColour, 0);
    kernel.renders.clear();
    const CilClearDesc d = colourClear(colour, {0, 0, 8, 8}, 0x1, 1);
    EXPECT_EQ(cilClearViews(device.get(), &d), static_cast<HRESULT>(0x80004005));
    context.engines[0].bufferSize = saved;
    cmSubmitBuffer(&context);
    EXPECT_EQ(count(submitted(), 0xd4401001), 0u);
  }
}

// The CPU path writes the packed pattern into the rectangle only.
TEST_F(CilClearViewsTest, CpuPathWritesTheRectangle) {
  readSettings({{"ZTGDW_UseCPUClearViews", 1}});
  struct Row {
    const char* name;
    uint32_t bits, colour;
    uint32_t want;  // the dword a cleared pixel holds (16 bits: two pixels)
  };
  const Row rows[] = {{"32-bit", 32, 0xAABBCCDD, 0xAABBCCDD}, {"16-bit", 16, 0x1234, 0x12341234},
                      {"8-bit", 8, 0x5C, 0x5C5C5C5C}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface colour(16, 4, row.bits, 5, kCilUsageColour, 0);
    colour.r.format = colour.view.format = 5;
    EXPECT_TRUE(clearAndFlush(colourClear(colour, {4, 1, 8, 3}, 0x1, row.colour)).empty()) << "nothing drawn";
    const uint32_t bytes = row.bits / 8;
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        const bool inside = x >= 4 && x < 8 && y >= 1 && y < 3;
        for (uint32_t b = 0; b < bytes; ++b) {
          const uint8_t got = colour.memory[y * colour.sub.rowPitch + x * bytes + b];
          EXPECT_EQ(got, inside ? static_cast<uint8_t>(row.want >> (8 * b)) : 0) << x << "," << y << "," << b;
        }
      }
  }
}

// A depth clear writes the encoded depth into 32-bit and 16-bit formats; a
// stencil-only clear writes the stencil surface and leaves the depth alone.
TEST_F(CilClearViewsTest, CpuPathDepthAndStencil) {
  readSettings({{"ZTGDW_UseCPUClearViews", 1}});
  Surface depth(4, 2, 32, 20, kCilUsageDepth, 4u << 19);
  Surface stencil(4, 2, 8, 0, kCilUsageStencil, 0);
  CilDepthGroup group = {};
  group.stencil = &stencil.r;
  depth.r.depthGroup = &group;
  CilClearDesc d = {};
  d.depthView = &depth.view;
  d.rect = {0, 0, 2, 2};
  d.flags = 0x2;
  d.depth = 1.0f;
  ASSERT_EQ(cilClearViews(device.get(), &d), 0);
  EXPECT_EQ(depth.pixel32(0, 0), 0xFFFFFFu);
  EXPECT_EQ(depth.pixel32(1, 1), 0xFFFFFFu);
  EXPECT_EQ(depth.pixel32(2, 0), 0u);
  EXPECT_EQ(stencil.memory[0], 0u);

  d.flags = 0x4;
  d.stencil = 0x1A7;
  d.depth = 0.0f;
  ASSERT_EQ(cilClearViews(device.get(), &d), 0);
  EXPECT_EQ(depth.pixel32(0, 0), 0xFFFFFFu) << "stencil-only keeps the depth";
  EXPECT_EQ(stencil.memory[0], 0xA7);
  EXPECT_EQ(stencil.memory[1 * 4 + 1], 0xA7);
  EXPECT_EQ(stencil.memory[2], 0);

  // Format 55 takes 16 bits; formats outside the list none.
  Surface depth16(4, 2, 16, 55, kCilUsageDepth, 2u << 19);
  d.depthView = &depth16.view;
  d.flags = 0x2;
  d.depth = 0.5f;
  ASSERT_EQ(cilClearViews(device.get(), &d), 0);
  EXPECT_EQ(depth16.memory[0], 0x00);
  EXPECT_EQ(depth16.memory[1], 0x80);
  EXPECT_EQ(depth16.memory[4], 0x00);
  Surface other(4, 2, 32, 3, kCilUsageDepth, 4u << 19);
  d.depthView = &other.view;
  ASSERT_EQ(cilClearViews(device.get(), &d), 0);
  EXPECT_EQ(other.pixel32(0, 0), 0u);
}

TEST(CilClearValues, DepthEncodings) {
  struct Row {
    const char* name;
    float depth;
    uint32_t encoding, preEncoded, previous, want;
  };
  const Row rows[] = {
      {"24-bit above one saturates", 1.5f, 4, 0, 0, 0xffffff},
      {"24-bit below zero", -1.0f, 5, 0, 0, 0},
      {"24-bit half rounds to nearest", 0.5f, 4, 0, 0, 0x800000},
      {"16-bit one", 1.0f, 2, 0, 0, 0xffff},
      {"16-bit half", 0.5f, 2, 0, 0, 0x8000},
      {"float clamped", 1.5f, 8, 0, 0, 0x3f800000},
      {"float quarter", 0.25f, 9, 0, 0, 0x3e800000},
      {"already encoded: passed through unclamped", 1.5f, 4, 1, 0, 0x3fc00000},
      {"other encodings keep the caller's bits", 0.5f, 3, 0, 0x1234, 0x1234},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(cilEncodeClearDepth(row.depth, row.encoding, row.preEncoded, row.previous), row.want);
  }
}

TEST(CilClearValues, ColourPackingBySize) {
  struct Row {
    uint32_t bits;
    uint32_t colour[4];
    uint32_t want[4];
  };
  const Row rows[] = {
      {8, {0x1AB}, {0xABABABAB, 0xABABABAB, 0xABABABAB, 0xABABABAB}},
      {16, {0x51234}, {0x12341234, 0x12341234, 0x12341234, 0x12341234}},
      {24, {0x00ABCDEF, 9}, {0x00ABCDEF, 0x00ABCDEF, 0x00ABCDEF, 0x00ABCDEF}},
      {32, {0x11223344, 9}, {0x11223344, 0x11223344, 0x11223344, 0x11223344}},
      {64, {1, 2, 3, 4}, {1, 2, 1, 2}},
      {96, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {128, {5, 6, 7, 8}, {5, 6, 7, 8}},
      {12, {5, 6, 7, 8}, {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bits);
    uint32_t packed[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    cilPackClearColour(row.colour, row.bits, packed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(packed[i], row.want[i]) << i;
  }
}

}  // namespace
}  // namespace zticd
