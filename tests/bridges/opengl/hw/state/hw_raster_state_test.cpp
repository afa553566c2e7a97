// The rasteriser register words: culling, polygon modes and offset, lines,
// points, shade model, viewport, depth range and scissor, and the pattern
// textures of the emulations.
#include "hw/state/hw_raster_state.h"

#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <vector>

#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;
using Names = std::vector<std::string>;

// These are OpenGL's own enum values, because the context fields the emitter reads hold API
// tokens, not register encodings.
constexpr uint32_t kFront = 0x404, kBack = 0x405, kCw = 0x900, kCcw = 0x901;
constexpr uint32_t kPoint = 0x1B00, kLine = 0x1B01, kFill = 0x1B02;

// Each test sets fields of gc_ and hw_, has one emission write into buffer_, and compares the
// words up to the cursor with a literal list. A masked write is three words: header, value and the
// mask of the bits it may change.
class HwRasterStateTest : public HwStateFixture {
 protected:
  // The base set-up runs first because the lines after it write through hw_ and gc_. The 64 by 48
  // target matters to the expected words: the viewport box is clamped to it, and a y flip mirrors
  // around its height of 48.
  void SetUp() override {
    HwStateFixture::SetUp();
    hw_->appFeatures = &features_;
    hw_->renderTargetWidth = 64;
    hw_->renderTargetHeight = 48;
    // In output mode 7 the multisample enable leaves the line width aliased; the line test
    // switches to mode 0 to see it take effect.
    hw_->outputMode = 7;
    gc_->cullFaceMode = kBack;
    gc_->frontFace = kCcw;
    // The device's command manager: only the descriptor-slot updates reach
    // it, and their target has no kernel allocation to reference.
    cm_ = static_cast<CmContext*>(std::calloc(1, sizeof(CmContext)));
    hw_->device.cmContext = cm_;
    rewind();
  }
  // The block came from calloc, so it goes back through free, and the base fixture is torn down
  // last.
  void TearDown() override {
    std::free(cm_);
    HwStateFixture::TearDown();
  }
  // Loops that emit once per case need this between emissions. Without it the cursor keeps
  // advancing, and the next comparison, which starts at buffer_, would also see the earlier words.
  // Recorded neighbour calls are dropped too, so callNames() covers one emission.
  void rewind() {
    std::memset(buffer_, 0, sizeof buffer_);
    hw_->cmdStart = hw_->cmdCursor = buffer_;
    hwStateNeighbourCalls.clear();
  }
  // Assigns the dirty word instead of adding to it, so that only the requested groups run, then
  // checks that the emitter has consumed the bits. The returned copy stays valid after the next
  // rewind.
  Words emit(uint32_t dirty) {
    rewind();
    hw_->dirty.rasterDirty = dirty;
    hwEmitRasterState(hw_, gc_);
    EXPECT_EQ(hw_->dirty.rasterDirty, 0u);
    return Words(static_cast<const uint32_t*>(buffer_), static_cast<const uint32_t*>(hw_->cmdCursor));
  }
  CmContext* cm_ = nullptr;
  HwAppFeatures features_ = {};
  uint32_t buffer_[512] = {};
};

// Each axis gets a scale of half the size and an offset at the centre. For x = -10 and width 100
// that is 50.0 (0x42480000) and 40.0 (0x42200000). The box word holds the inclusive maximum in the
// high half and the minimum in the low half, so the clamped x range 0 to 63 is 0x003F0000.
TEST_F(HwRasterStateTest, ViewportGivesScaleOffsetAndClampedBox) {
  struct Case {
    const char* name;
    // A y flip negates the y scale and mirrors the centre and the box. For y = 5 and height 10 on
    // the 48-line target, the centre is 48 - 10 = 38.0 (0x42180000) and the lines are 33 to 42
    // (0x002A0021). A box right of the target keeps its minimum of 100 with a maximum of 99, which
    // leaves it empty.
    GcRect viewport;
    uint8_t yFlip;
    Words want;
  } const cases[] = {
      {"starts left of the target", {-10, 0, 100, 48}, 0,
       {0x25000C00, 0x42480000, 0x25000C40, 0x42200000, 0x25000C80, 0x41C00000, 0x25000CC0, 0x41C00000,
        0x25000E00, 0x003F0000, 0x25000E40, 0x002F0000}},
      {"whole target, y-flipped", {0, 0, 64, 48}, 1,
       {0x25000C00, 0x42000000, 0x25000C40, 0x42000000, 0x25000C80, 0xC1C00000, 0x25000CC0, 0x41C00000,
        0x25000E00, 0x003F0000, 0x25000E40, 0x002F0000}},
      {"inner box, y-flipped", {10, 5, 20, 10}, 1,
       {0x25000C00, 0x41200000, 0x25000C40, 0x41A00000, 0x25000C80, 0xC0A00000, 0x25000CC0, 0x42180000,
        0x25000E00, 0x001D000A, 0x25000E40, 0x002A0021}},
      // An empty box at the origin passes nothing: maximum 0 below minimum 1.
      {"empty at the origin", {0, 0, 0, 0}, 0,
       {0x25000C00, 0, 0x25000C40, 0, 0x25000C80, 0, 0x25000CC0, 0, 0x25000E00, 0x00000001, 0x25000E40,
        0x00000001}},
      {"right of the target", {100, 0, 10, 10}, 0,
       {0x25000C00, 0x40A00000, 0x25000C40, 0x42D20000, 0x25000C80, 0x40A00000, 0x25000CC0, 0x40A00000,
        0x25000E00, 0x00630064, 0x25000E40, 0x00090000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gc_->viewport = c.viewport;
    hw_->yFlip = c.yFlip;
    // Bit 19 selects the viewport group alone.
    EXPECT_EQ(emit(1u << 19), c.want);
  }
}

// The near and far words are followed by a masked write of bit 0x20, which is set when the emitted
// near value is greater than the far one. Sorting 1.0 and 0.0 into 0.0 and 1.0 therefore clears
// it, while a near value fixed to 0.25 over a far value of 0.0 still sets it.
TEST_F(HwRasterStateTest, DepthRangeOrderDependsOnTheChip) {
  struct Case {
    const char* name;
    uint32_t caps;
    bool fixed;
    Words want;
    Names calls;
  } const cases[] = {
      {"plain chip keeps the order and sets reversed", 0, false,
       {0x25000D00, 0x3F800000, 0x25000D40, 0, 0x25000E95, 0x20, 0x20}, {}},
      {"0x300 chip sorts the range", 0x100, false,
       {0x25000D00, 0, 0x25000D40, 0x3F800000, 0x25000E95, 0, 0x20}, {"cilFixDepthRange"}},
      {"0x3030300 chip fixes the near value", 0x1000000, true,
       {0x25000D00, 0x3E800000, 0x25000D40, 0, 0x25000E95, 0x20, 0x20}, {"cilFixDepthRange"}},
  };
  gc_->depthRange[0] = 1.0f;
  gc_->depthRange[1] = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    caps_.flags = c.caps;
    hwStateStubs.depthRangeFixed = c.fixed;
    hwStateStubs.depthRangeNear = 0.25f;
    EXPECT_EQ(emit(1u << 20), c.want);
    EXPECT_EQ(callNames(), c.calls);
  }
  // In order: no reversed bit.
  caps_.flags = 0;
  gc_->depthRange[0] = 0.0f;
  gc_->depthRange[1] = 1.0f;
  EXPECT_EQ(emit(1u << 20), (Words{0x25000D00, 0, 0x25000D40, 0x3F800000, 0x25000E95, 0, 0x20}));
}

TEST_F(HwRasterStateTest, ScissorBoxAndEnable) {
  struct Case {
    const char* name;
    uint8_t enabled;
    // A negative start is cut to 0, so -5 with size 10 covers 0 to 4. Unlike the viewport box, a
    // large size is limited by the 16-bit field and not by the target, giving a maximum of 0xFFFE.
    // An empty box has its maximum one below its minimum; at 0 that would need -1, so minimum 1
    // and maximum 0 are used.
    GcRect box;
    uint8_t yFlip;
    Words want;
  } const cases[] = {
      {"disabled: one masked write", 0, {8, 4, 16, 8}, 0, {0x25000E95, 0, 0x2000}},
      {"inner box", 1, {8, 4, 16, 8}, 0, {0x25000D80, 0x00170008, 0x25000DC0, 0x000B0004, 0x25000E95, 0x2000, 0x2000}},
      {"inner box, y-flipped", 1, {8, 4, 16, 8}, 1,
       {0x25000D80, 0x00170008, 0x25000DC0, 0x002B0024, 0x25000E95, 0x2000, 0x2000}},
      {"negative start", 1, {-5, -5, 10, 10}, 0,
       {0x25000D80, 0x00040000, 0x25000DC0, 0x00040000, 0x25000E95, 0x2000, 0x2000}},
      {"beyond 16 bits", 1, {0, 0, 100000, 100000}, 0,
       {0x25000D80, 0xFFFE0000, 0x25000DC0, 0xFFFE0000, 0x25000E95, 0x2000, 0x2000}},
      // Empty boxes pass nothing, at the origin too.
      {"empty at the origin", 1, {0, 0, 0, 0}, 0,
       {0x25000D80, 0x00000001, 0x25000DC0, 0x00000001, 0x25000E95, 0x2000, 0x2000}},
      {"empty, y-flipped at the bottom", 1, {0, 48, 0, 0}, 1,
       {0x25000D80, 0x00000001, 0x25000DC0, 0x00000001, 0x25000E95, 0x2000, 0x2000}},
      {"empty inside", 1, {5, 7, 0, 0}, 0,
       {0x25000D80, 0x00040005, 0x25000DC0, 0x00060007, 0x25000E95, 0x2000, 0x2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gc_->enables.scissorTest = c.enabled;
    gc_->scissor = c.box;
    hw_->yFlip = c.yFlip;
    EXPECT_EQ(emit(1u << 23), c.want);
  }
}

// The write mask has to match the dirty bits, otherwise a partial update would overwrite cull
// state that did not change. Bit 0x4 controls the enable (0x40), 0x2 the culled face (0x80 for
// back) and 0x1 the winding (0x100). Together they merge into one write with mask 0x1C0.
TEST_F(HwRasterStateTest, CullStateWritesOnlyTheDirtyBits) {
  struct Case {
    uint32_t dirty;
    uint8_t cull;
    uint32_t cullFace, frontFace;
    // Mirroring y reverses the winding on screen, so the flip inverts the front-face bit:
    // clockwise with a flip gives the same 0x100 as counter-clockwise without one.
    uint8_t yFlip;
    Words want;
  } const cases[] = {
      {0x4, 1, kBack, kCcw, 0, {0x25000E85, 0x40, 0x40}},
      {0x4, 0, kBack, kCcw, 0, {0x25000E85, 0, 0x40}},
      {0x2, 1, kBack, kCcw, 0, {0x25000E85, 0x80, 0x80}},
      {0x2, 1, kFront, kCcw, 0, {0x25000E85, 0, 0x80}},
      {0x1, 0, kBack, kCcw, 0, {0x25000E85, 0x100, 0x100}},
      {0x1, 0, kBack, kCw, 0, {0x25000E85, 0, 0x100}},
      {0x1, 0, kBack, kCw, 1, {0x25000E85, 0x100, 0x100}},
      {0x1, 0, kBack, kCcw, 1, {0x25000E85, 0, 0x100}},
      {0x7, 1, kBack, kCcw, 0, {0x25000E85, 0x1C0, 0x1C0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dirty << " " << c.cullFace << " " << c.frontFace << " " << int(c.yFlip));
    gc_->enables.cullFace = c.cull;
    gc_->cullFaceMode = c.cullFace;
    gc_->frontFace = c.frontFace;
    hw_->yFlip = c.yFlip;
    // This calls the cull emitter directly with the dirty bits as an argument, bypassing emit(),
    // so the loop has to rewind by itself after each case.
    hwEmitCullState(hw_, gc_, c.dirty);
    Words got(buffer_, hw_->cmdCursor);
    EXPECT_EQ(got, c.want);
    rewind();
  }
}

TEST_F(HwRasterStateTest, PolygonModesOneSidedAndTwoSided) {
  struct Case {
    const char* name;
    uint32_t front, back;
    uint8_t cull;
    // A culled face has no say, so differing modes still take the one-sided path when culling
    // removes one of the faces.
    uint32_t cullFace;
    Words want;
    uint32_t drawState;
  } const cases[] = {
      {"fill", kFill, kFill, 0, kBack,
       {0x25000E95, 0, 1, 0x25000E85, 0, 0x80000200, 0x25001001, 0, 0x18000}, 0},
      {"line", kLine, kLine, 0, kBack,
       {0x25000E95, 0, 1, 0x25000E85, 0x200, 0x80000200, 0x25001001, 0x8000, 0x18000}, 0x100},
      {"point", kPoint, kPoint, 0, kBack,
       {0x25000E95, 0, 1, 0x25000E85, 0x80000000, 0x80000200, 0x25001001, 0x10000, 0x18000}, 0},
      {"line front, fill back, no culling: two-sided", kLine, kFill, 0, kBack,
       {0x25000E95, 0x3, 0x1F, 0x25000E85, 0, 0x80000200}, 0},
      {"point front, line back: two-sided", kPoint, kLine, 0, kBack,
       {0x25000E95, 0xD, 0x1F, 0x25000E85, 0, 0x80000200}, 0},
      {"front culled: the back mode decides", kLine, kPoint, 1, kFront,
       {0x25000E95, 0, 1, 0x25000E85, 0x80000000, 0x80000200, 0x25001001, 0x10000, 0x18000}, 0},
      {"back culled: the front mode decides", kLine, kPoint, 1, kBack,
       {0x25000E95, 0, 1, 0x25000E85, 0x200, 0x80000200, 0x25001001, 0x8000, 0x18000}, 0x100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gc_->polygonFrontMode = c.front;
    gc_->polygonBackMode = c.back;
    gc_->enables.cullFace = c.cull;
    gc_->cullFaceMode = c.cullFace;
    // Cleared for each case so that bit 0x100, expected where line mode covers the drawn faces, is
    // known to come from this call.
    hw_->dirty.drawStateDirty = 0;
    rewind();
    hwEmitPolygonMode(hw_, gc_);
    EXPECT_EQ(Words(buffer_, hw_->cmdCursor), c.want);
    EXPECT_EQ(hw_->dirty.drawStateDirty, c.drawState);
  }
}

// Bit 0x100000 enables the offset for front faces and 0x80000 for back faces, each looked up by
// that face's own polygon mode. With a line front, a fill back and only the line offset enabled,
// just the front bit is set. Dirty bits 0x80, 0x40 and 0x20 lead to the same write of both face
// bits.
TEST_F(HwRasterStateTest, PolygonOffsetEnablesFollowTheFaceModes) {
  struct Case {
    const char* name;
    uint32_t front, back;
    uint8_t point, line, fill;
    // With adapter flag 0x1000000, dirty bit 0x40 forces both enables off although fill offset is
    // on; dirty bit 0x80 gives the normal result under the same flag.
    uint32_t adapterFlags, dirty;
    uint32_t value;
  } const cases[] = {
      {"fill both", kFill, kFill, 0, 0, 1, 0, 0x80, 0x180000},
      {"line front only", kLine, kFill, 0, 1, 0, 0, 0x40, 0x100000},
      {"point back only", kFill, kPoint, 1, 0, 0, 0, 0x20, 0x80000},
      {"none", kFill, kFill, 1, 1, 0, 0, 0x80, 0},
      {"adapter 0x1000000 with the line bit", kFill, kFill, 0, 0, 1, 0x1000000, 0x40, 0},
      {"adapter 0x1000000 without it", kFill, kFill, 0, 0, 1, 0x1000000, 0x80, 0x180000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gc_->polygonFrontMode = c.front;
    gc_->polygonBackMode = c.back;
    gc_->enables.polygonOffsetPoint = c.point;
    gc_->enables.polygonOffsetLine = c.line;
    gc_->enables.polygonOffsetFill = c.fill;
    features_.flags = c.adapterFlags;
    EXPECT_EQ(emit(c.dirty), (Words{0x25001001, c.value, 0x180000}));
  }
}

// The units are divided by a step count chosen from the depth view's format, while the factor
// passes through unchanged as 2.0 (0x40000000). An unlisted format such as 7 writes zero units but
// still writes the factor.
TEST_F(HwRasterStateTest, PolygonOffsetScalesUnitsByTheDepthFormat) {
  CilViewDesc depth = {};
  struct Case {
    uint32_t format;
    // The fourfold units need both adapter flag 0x10000 and chip code 82; the two rows after it
    // drop one condition each and fall back to 1.0.
    uint32_t adapterFlags, chipCode;
    float units;
    uint32_t unitsWord;
  } const cases[] = {
      {20, 0, 0, 0x3FFF, 0x3F800000},       // 0x3FFF / 0x3FFF = 1
      {40, 0, 0, 0x3FFF * 2, 0x40000000},
      {55, 0, 0, 0xFFFF, 0x3F800000},
      {45, 0, 0, 0xFFFFFF, 0x3F800000},
      {149, 0, 0, 0xFFFFFF * 0.5f, 0x3F000000},
      {55, 0x10000, 82, 0xFFFF, 0x40800000},  // four per step on chip code 82
      {55, 0x10000, 81, 0xFFFF, 0x3F800000},
      {55, 0, 82, 0xFFFF, 0x3F800000},
      {7, 0, 0, 100.0f, 0},                   // other formats: no units
  };
  gc_->polygonOffsetFactor = 2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    depth.format = c.format;
    hw_->depthStencilView = &depth;
    features_.flags = c.adapterFlags;
    hw_->chipInformationCode = c.chipCode;
    gc_->polygonOffsetUnits = c.units;
    EXPECT_EQ(emit(0x10), (Words{0x25011014, c.unitsWord, 0x40000000}));
  }
  hw_->depthStencilView = nullptr;
  // Without a depth view there is no format to scale by, so nothing is written, yet emit() still
  // expects the dirty bit to be consumed.
  EXPECT_EQ(emit(0x10), Words{});
}

TEST_F(HwRasterStateTest, LineSmoothWidthAndStipple) {
  // The two widths differ on purpose for the test, since equal ones could not show which field the
  // emitter read.
  gc_->lineWidth = 2.5f;
  gc_->lineWidthInteger = 3;
  gc_->lineStippleRepeat = 2;
  struct Case {
    const char* name;
    // Toggling line smoothing must also rewrite the width, because the choice between exact and
    // integer width depends on it. The stipple factor is 1 / (16 * repeat), so a repeat of 2 gives
    // 1/32 (0x3D000000). The last register of the stipple toggle depends on the chip class:
    // 0x25002401 for 13 and 0x25002001 for 14.
    uint32_t features, dirty, outputMode;
    uint8_t multisample;
    uint32_t chipClass;
    Words want;
  } const cases[] = {
      {"line width, aliased", 0, 1u << 11, 7, 1, 13, {0x25000E89, 0x80800000, 0xFFFFFF00}},
      {"line width, multisampled", 0, 1u << 11, 0, 1, 13, {0x25000E89, 0x80400000, 0xFFFFFF00}},
      {"line width, multisample off", 0, 1u << 11, 0, 0, 13, {0x25000E89, 0x80800000, 0xFFFFFF00}},
      {"line smooth on", 0x8, 1u << 12, 7, 0, 13,
       {0x25000E85, 0x8, 0x8, 0x25001001, 0x20000, 0x20000, 0x25002401, 0x80000000, 0x80000000, 0x25002001,
        0x200000, 0x200000, 0x25000E89, 0x80400000, 0xFFFFFF00}},
      {"line smooth off", 0, 1u << 12, 7, 0, 13,
       {0x25000E85, 0, 0x8, 0x25001001, 0, 0x20000, 0x25002401, 0, 0x80000000, 0x25002001, 0, 0x200000,
        0x25000E89, 0x80800000, 0xFFFFFF00}},
      {"stipple factor", 0, 1u << 13, 7, 0, 13, {0x25000E90, 0x3D000000}},
      {"stipple on", 0x2, 1u << 14, 7, 0, 13,
       {0x25001001, 0x4000, 0x4000, 0x25000E81, 0x10000000, 0x10000000, 0x25002401, 0x2000000, 0x2000000,
        0x25034540, 0x10000000, 0, 0, 0, 0x25034640, 0, 0, 0, 0}},
      {"stipple off, class 14", 0, 1u << 14, 7, 0, 14,
       {0x25001001, 0, 0x4000, 0x25000E81, 0, 0x10000000, 0x25002001, 0, 0x4000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->featureFlags = c.features;
    hw_->outputMode = c.outputMode;
    gc_->enables.multisample = c.multisample;
    chip_.chipClass = c.chipClass;
    Words got = emit(c.dirty);
    // Without a view the stipple texture slot takes the null descriptor.
    EXPECT_EQ(got, c.want);
  }
}

// The three emulations share texture slot 15. Depending on the case, the binding appears as an
// update of the descriptor block in memory, as the slot's words in the command stream, or as both.
// The expected stream is assembled from the pieces that each case asks for.
TEST_F(HwRasterStateTest, EmulationTexturesBindIntoSlot15) {
  CilViewDesc view = {};
  view.words[kCilTexA] = 0xA1;
  view.words[kCilTexW] = 0xA2;
  view.words[kCilTexD] = 0xA3;
  view.words[kCilTexE] = 0xA4;
  CilResource resource = {};
  view.resource = &resource;
  CilAllocRecord block = {};
  block.addressWord = 0x7A000;
  hw_->pixelDescriptorBlock = &block;
  // The same view and sampler serve the three textures, so one pair of expected packets fits
  // whichever emulation is active.
  for (HwEmulationTexture* t : {&hw_->polygonStippleTexture, &hw_->lineStippleTexture, &hw_->smoothPointTexture}) {
    t->view = &view;
    t->sampler.word0 = 0xB0;
    t->sampler.word1 = 0xB1;
    t->sampler.word2 = 0xB2;
    t->sampler.word3 = 0xB3;
  }
  const Words sampler = {0x25034640, 0xB0, 0xB1, 0xB2, 0xB3};
  const Words slot = {0x25034540, 0xA1, 0xA2, 0xA3, 0xA4};
  // The slot's words get the texture's allocation reference (kind 35, slot
  // 15) at word A, the word after the packet header.
  static std::vector<std::array<uint32_t, 3>> references;  // kind, slot, word
  static const uint32_t* base = nullptr;
  cm_->referenceAllocation = [](CmContext*, const CmReference* r) -> uint32_t {
    // The slot is stored relative to its kind's base and the location as a word index into the
    // buffer, which makes both comparable with small constants.
    references.push_back({r->driverId, r->slot - cmSlotBase(r->driverId), static_cast<uint32_t>(r->location - base)});
    return 0;
  };
  hw_->cmContext = cm_;
  base = buffer_;
  struct Case {
    const char* name;
    uint32_t features, dirty, chipClass;
    Words want;
    bool bound;  // the slot's words follow
    uint32_t updates;
  } const cases[] = {
      // The block's invalidation in unit 14: the engine-5 wait and flush, one
      // piece of 256 bytes; the chip then samples the slot by its words.
      {"polygon stipple toggled", 0x4, 1u << 10, 13, {0x55000008, 1, 0x55360004, 1, 0x18040000, 0x56003448, 0x7A000, 0xFFFFFF00}, true, 1},
      {"polygon stipple pattern", 0x4, 1u << 9, 13, {0x55000008, 1, 0x55360004, 1, 0x18040000, 0x56003448, 0x7A000, 0xFFFFFF00}, true, 1},
      {"polygon stipple not emulated", 0, 1u << 10, 13, {}, false, 0},
      {"line stipple pattern, class 14", 0x2, 1u << 13, 14, {0x25000E90, 0x3D800000}, true, 1},
      {"line stipple pattern, class 13", 0x2, 1u << 13, 13, {0x25000E90, 0x3D800000}, true, 0},
      {"line stipple toggled, class 14", 0x2, 1u << 14, 14, {}, false, 1},
      {"smooth points, class 13", 0x1, 1u << 16, 13, {}, true, 0},
      {"smooth points, class 14", 0x1, 1u << 16, 14, {}, false, 1},
      {"smooth points not emulated", 0, 1u << 16, 13, {}, false, 0},
  };
  // The descriptor update: one inline memory write of 16 bytes at byte 240
  // of the block (0x7A000 + 0xF0), its data the view's four descriptor words.
  const Words update = {0x41440003, 0x7A0F0, 0xA1, 0xA2, 0xA3, 0xA4};
  // The range's end is inclusive: 16 descriptors of 16 bytes fill 256 bytes, 0x7A000 to 0x7A0FF.
  const Words range = {0x56003405, 0x7A000, 0x7A0FF};
  gc_->lineStippleRepeat = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->featureFlags = c.features;
    chip_.chipClass = c.chipClass;
    references.clear();
    Words got = emit(c.dirty);
    Words want = c.want;
    const bool stippleToggle = c.dirty == (1u << 14);
    if (stippleToggle) {
      // The table leaves this row's words empty; the stipple enables are filled in here, in their
      // class 14 form.
      want = {0x25001001, 0x4000, 0x4000, 0x25000E81, 0x10000000, 0x10000000, 0x25002001, 0x4000000, 0x4000000};
    }
    // The update goes first, or after the line stipple registers.
    ASSERT_LE(c.updates, 1u);
    const bool afterRegisters = (c.dirty & ((1u << 13) | (1u << 14))) != 0;
    if (c.updates) want.insert(afterRegisters ? want.end() : want.begin(), update.begin(), update.end());
    // Chip class 14 follows the update with the block's range packet.
    if (c.updates && c.chipClass == 14) want.insert(want.end(), range.begin(), range.end());
    // Taken after the registers, the update and the range packet are in place, since this is where
    // the slot's header lands. For a toggled polygon stipple that is 6 + 8 = 14, so the reference
    // must point at word 15.
    const uint32_t slotAt = static_cast<uint32_t>(want.size());
    if (c.bound) want.insert(want.end(), slot.begin(), slot.end());
    // Only the toggles (bits 10, 14 and 16) load the sampler; a new pattern (bits 9 and 13) keeps
    // the one already bound.
    if (c.features && (c.dirty & ((1u << 10) | (1u << 14) | (1u << 16)))) want.insert(want.end(), sampler.begin(), sampler.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(callNames(), Names{});
    if (c.bound) {
      ASSERT_EQ(references.size(), 1u);
      EXPECT_EQ(references[0], (std::array<uint32_t, 3>{35, 15, slotAt + 1}));
    } else {
      EXPECT_EQ(references.size(), 0u);
    }
  }
  // Detached before TearDown frees the context it points to.
  hw_->cmContext = nullptr;
}

// Slot 15 is bit 0x8000 of the mask, so 0x8003 becomes 0x0003 and draw-state bit 0x2 is raised.
// The second emission finds the bit already clear and must not raise it again, which avoids
// needless draw-state work.
TEST_F(HwRasterStateTest, SmoothPointsDropTheSlot15CoordinateKeep) {
  hw_->featureFlags = 0x1;
  hw_->variantKey.coordReplaceOffSlots = 0x8003;
  hw_->dirty.drawStateDirty = 0;
  emit(1u << 16);
  EXPECT_EQ(hw_->variantKey.coordReplaceOffSlots, 0x0003);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0x2u);
  hw_->dirty.drawStateDirty = 0;
  emit(1u << 16);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0u);
}

// Changing either size limit writes both, as they share one two-word packet. Sprites are switched
// on by the application's enable or by smooth-point emulation (feature bit 0x1). Flat and smooth
// shading differ in bit 0x10 under the mask 0x30.
TEST_F(HwRasterStateTest, PointsShadeModelAndSpriteOrigin) {
  gc_->pointSizeMin = 1.0f;
  gc_->pointSizeMax = 64.0f;
  struct Case {
    const char* name;
    uint32_t dirty, features;
    uint8_t sprite;
    uint32_t origin, shade;
    Words want;
  } const cases[] = {
      {"size limits", 1u << 17, 0, 0, 0x8CA1, 0x1D01, {0x25010E9C, 0x3F800000, 0x42800000}},
      {"size maximum", 1u << 18, 0, 0, 0x8CA1, 0x1D01, {0x25010E9C, 0x3F800000, 0x42800000}},
      {"sprite on", 1u << 21, 0, 1, 0x8CA1, 0x1D01, {0x25000E85, 2, 2, 0x25001001, 0x2000, 0x2000}},
      {"sprite by smooth points", 1u << 21, 1, 0, 0x8CA1, 0x1D01, {0x25000E85, 2, 2, 0x25001001, 0x2000, 0x2000}},
      {"sprite off", 1u << 21, 0, 0, 0x8CA1, 0x1D01, {0x25000E85, 0, 2, 0x25001001, 0, 0x2000}},
      {"origin lower left", 1u << 22, 0, 0, 0x8CA2, 0x1D01, {0x25001024, 0}},
      {"origin upper left", 1u << 22, 0, 0, 0x8CA1, 0x1D01, {0x25001024, 0xFFFFFFFF}},
      {"flat", 1u << 15, 0, 0, 0x8CA1, 0x1D00, {0x25000E85, 0x30, 0x30}},
      {"smooth", 1u << 15, 0, 0, 0x8CA1, 0x1D01, {0x25000E85, 0x20, 0x30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->featureFlags = c.features;
    gc_->enables.pointSprite = c.sprite;
    gc_->pointSpriteOrigin = c.origin;
    gc_->shadeModel = c.shade;
    EXPECT_EQ(emit(c.dirty), c.want);
  }
}

// With the 24 low dirty bits set at once, this fixes the order of the groups, which the tests of
// single groups cannot show. The polygon offset units are absent because no depth view is bound.
TEST_F(HwRasterStateTest, GroupsRunInTheirOrderAndNothingIsWrittenWhenClean) {
  EXPECT_EQ(emit(0), Words{});
  // A disabled scissor contributes a single masked write, so the stream ends with just one header
  // for that group.
  gc_->enables.scissorTest = 0;
  gc_->depthRange[1] = 1.0f;
  gc_->viewport = {0, 0, 64, 48};
  Words got = emit(0xFFFFFF);
  // Headers in order: cull, polygon mode (3), offset enables, line width,
  // stipple factor and toggle (3), point sizes, sprite (2), origin, shade,
  // viewport (6), depth range (3), scissor.
  Words headers;
  for (size_t i = 0; i < got.size();) {
    const uint32_t h = got[i];
    headers.push_back(h);
    // An odd header is a masked write of three words. Otherwise bits 16 to 23 hold the data word
    // count minus one: 0x25010E9C has 1 there, so header and two values make three words. A wrong
    // step would read data as headers.
    i += (h & 1) ? 3 : 2 + ((h >> 16) & 0xFF);
  }
  EXPECT_EQ(headers, (Words{0x25000E85, 0x25000E95, 0x25000E85, 0x25001001, 0x25001001,
                            0x25000E85, 0x25001001, 0x25002401, 0x25002001, 0x25000E89,
                            0x25000E90, 0x25001001, 0x25000E81, 0x25002401, 0x25010E9C,
                            0x25000E85, 0x25001001, 0x25001024, 0x25000E85, 0x25000C00, 0x25000C40,
                            0x25000C80, 0x25000CC0, 0x25000E00, 0x25000E40, 0x25000D00, 0x25000D40,
                            0x25000E95, 0x25000E95}));
}

}  // namespace
}  // namespace zticd
