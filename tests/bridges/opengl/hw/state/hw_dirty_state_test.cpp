// The dirty-state mapping: which hardware dirty bits and derived values each
// GL dirty bit gives, the depth/stencil word of the output-state key, the
// emulated features, the stage control words and the user clip planes.
#include "hw/state/hw_dirty_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "glcore/matrix_routines.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

namespace zticd {
namespace {

// These are the GL enum values for the compare functions (GL_NEVER to GL_ALWAYS) and the stencil
// operations, so GL state can be set up here without the GL headers. GL_ZERO is plain 0.
constexpr uint32_t kNever = 0x200, kLess = 0x201, kEqual = 0x202, kGreater = 0x204, kAlways = 0x207;
constexpr uint32_t kKeep = 0x1E00, kZero = 0, kReplace = 0x1E01, kIncr = 0x1E02;

// The tests write GL state into `gc_`, call one mapping function with a hand-made dirty word and
// read the result from `hw_`. The mapping acts on the bits it is given, so changing a `gc_` field
// without passing its bit shows nothing.
class HwDirtyStateTest : public HwStateFixture {
 protected:
  // Gives every stencil face the same state, so the depth/stencil word cannot depend on which face
  // the mapping looks at. The second and third values stay fixed at 0 and 0xFF in all rows.
  void setStencil(uint32_t func, uint32_t fail, uint32_t depthFail, uint32_t depthPass, uint32_t writeMask) {
    for (StencilFaceState& f : gc_->fragment.effectiveStencil) f = {func, 0, 0xFF, fail, depthFail, depthPass, writeMask};
  }
};

TEST_F(HwDirtyStateTest, EachFragmentBitRaisesItsRasterOutputAndTargetBits) {
  // Two colour targets are in use. The rows for blend enables, logic op enable and colour masks
  // expect this mask moved up eight bits: 0x3 << 8 = 0x300.
  hw_->colorTargetMask = 0x3;
  // A zero is an expectation too: the bit must leave that word alone. Bits 27 and 30 have no row,
  // so a change to their mapping would go unnoticed here.
  struct Case {
    int bit;
    uint32_t raster, output, targets;
  } const cases[] = {
      {0, 0x80000, 0, 0},           // viewport
      {1, 0x100000, 0, 0},          // depth range
      {2, 0, 0x20000000, 0},        // alpha function
      {3, 0, 0x40000000, 0},        // alpha test enable
      {4, 0, 0x100, 0},             // blend colour
      {5, 0, 0x200, 0},             // blend factors
      {6, 0, 0x400, 0},             // blend equations
      {7, 0, 0x800, 0x300},         // blend enables
      {8, 0, 0x1000, 0},            // logic op
      {9, 0, 0x2000, 0x300},        // logic op enable
      {10, 0, 0, 0},                // clear colour: not mapped
      {11, 0, 0x10000, 0x300},      // colour masks
      {12, 0, 0x4000, 0},           // dither, on its own too
      {13, 0, 0x20000, 0},          // depth function
      {14, 0, 0x40000, 0},          // depth write mask
      {15, 0, 0x80000, 0},          // depth test
      {16, 0, 0, 0},                // clear depth: not mapped
      {17, 0, 0x200000, 0},         // front stencil function
      {18, 0, 0x400000, 0},         // front stencil operations
      {19, 0, 0x800000, 0},         // back stencil function
      {20, 0, 0x1000000, 0},        // back stencil operations
      {21, 0, 0x2000000, 0},        // front stencil write mask
      {22, 0, 0x4000000, 0},        // back stencil write mask
      {23, 0, 0x8000000, 0},        // stencil test
      {24, 0, 0, 0},                // clear stencil: not mapped
      {25, 0x800000, 0, 0},         // scissor box
      {26, 0x800000, 0, 0},         // scissor test
      {28, 0, 0x10000000, 0},       // depth bounds
      {29, 0, 0, 0},                // depth bounds test: the key only
      {31, 0, 0x8000, 0},           // clamp bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    hw_->dirty = {};
    // One bit per call with exact comparisons, so a GL bit that leaks into a neighbour's hardware
    // bit fails under its own number.
    hwMapFragmentState(gc_, hw_, 1u << c.bit);
    EXPECT_EQ(hw_->dirty.rasterDirty, c.raster);
    EXPECT_EQ(hw_->dirty.outputDirty, c.output);
    EXPECT_EQ(hw_->dirty.renderTargetDirty, c.targets);
  }
}

// GL bit n gives raster bit n - 8 where it is mapped: bit 19 gives 1 << 11 = 0x800. Bits such as
// 18, 20 and 22 give nothing, and bit 23, the point size, asks for constant 0 to be sent again
// instead of raising a raster bit.
TEST_F(HwDirtyStateTest, RasterBitsMoveDownEightAndPointSizeAsksForItsConstant) {
  struct Case {
    int bit;
    uint32_t raster;
    uint8_t reemit;
  } const cases[] = {
      {8, 0x1, 0},      {9, 0x2, 0},      {10, 0x4, 0},     {11, 0x8, 0},     {12, 0x10, 0},
      {13, 0x20, 0},    {14, 0x40, 0},    {15, 0x80, 0},    {16, 0x100, 0},   {17, 0x200, 0},
      {18, 0, 0},       {19, 0x800, 0},   {20, 0, 0},       {21, 0x2000, 0},  {22, 0, 0},
      {23, 0, 1},       {24, 0, 0},       {25, 0x20000, 0}, {26, 0x40000, 0}, {27, 0, 0},
      {28, 0, 0},       {29, 0x200000, 0}, {30, 0x400000, 0}, {0, 0, 0},       {6, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    hw_->dirty = {};
    hwMapRasterState(gc_, hw_, 1u << c.bit);
    EXPECT_EQ(hw_->dirty.rasterDirty, c.raster);
    EXPECT_EQ(hw_->dirty.constantReemit, c.reemit);
    EXPECT_EQ(hw_->dirty.drawStateDirty, 0u);
    // `drawEncoderDirty` lies outside `dirty` and is not reset in this loop, so a bit raised by
    // one row would fail that row and those after it.
    EXPECT_EQ(hw_->drawEncoderDirty, 0u);
  }
}

// Bits 5 to 9 move down five into the output word (bit 7 gives 1 << 2 = 0x4), and bit 6 raises a
// raster bit as well. Bit 2 queues all six user clip planes for transformation: 0x3F.
TEST_F(HwDirtyStateTest, TransformBitsGiveMultisampleDiscardTargetAndEncoderBits) {
  // Bit 16 returns this mask unshifted (0x5), unlike the fragment bits, which move it up by eight.
  // The gap at bit 1 shows that the mask itself is used and not a count of targets.
  hw_->colorTargetMask = 0x5;
  gc_->enables.rasterizerDiscard = 1;
  struct Case {
    int bit;
    uint32_t output, raster, geometry, targets, encoder, planes;
  } const cases[] = {
      {0, 0, 0, 0, 0, 0x4, 0},     {2, 0, 0, 0, 0, 0, 0x3F},     {5, 0x1, 0, 0, 0, 0, 0},
      {6, 0x2, 0x800, 0, 0, 0, 0}, {7, 0x4, 0, 0, 0, 0, 0},       {8, 0x8, 0, 0, 0, 0, 0},
      {9, 0x10, 0, 0, 0, 0, 0},    {15, 0, 0, 0x10, 0, 0, 0},     {16, 0, 0, 0, 0x5, 0, 0},
      {1, 0, 0, 0, 0, 0, 0},       {13, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    hw_->dirty = {};
    // The encoder bits and the queue of planes are not part of `dirty`, so clearing that record
    // alone would carry them into the next row.
    hw_->drawEncoderDirty = 0;
    hw_->clipPlanesToTransform = 0;
    hwMapTransformState(gc_, hw_, 1u << c.bit);
    EXPECT_EQ(hw_->dirty.outputDirty, c.output);
    EXPECT_EQ(hw_->dirty.rasterDirty, c.raster);
    EXPECT_EQ(hw_->dirty.geometryStageDirty, c.geometry);
    EXPECT_EQ(hw_->dirty.renderTargetDirty, c.targets);
    EXPECT_EQ(hw_->drawEncoderDirty, c.encoder);
    EXPECT_EQ(hw_->clipPlanesToTransform, c.planes);
  }
  // Checked once after the loop: some row has copied the GL enable into the hardware state, but
  // this does not tell which bit did it.
  EXPECT_EQ(hw_->rasterizerDiscard, 1);
}

// Comparing rows shows the low bits: 0 follows the depth test, 1 the stencil test, 2 the depth
// bounds test, 3 that depth is read and 4 that depth can be written. GL_ALWAYS therefore drops bit
// 3 (0x11 against 0x19 in the low byte), GL_NEVER drops bits 3 and 4, and depth bounds alone give
// bits 2 and 3: 0xC.
TEST_F(HwDirtyStateTest, DepthStencilWordFollowsTheTestsOperationsAndChipClass) {
  struct Case {
    const char* what;
    uint8_t depthTest, depthMask, stencilTest, bounds;
    uint32_t depthFunc, stencilFunc, fail, depthFail, depthPass, writeMask, chipClass;
    uint32_t word;
  } const cases[] = {
      {"stencil keeps everything, both always", 1, 1, 1, 0, kLess, kAlways, kKeep, kKeep, kKeep, 0xFF, 13, 0x1B},
      {"the same without a depth test", 0, 1, 1, 0, kLess, kAlways, kKeep, kKeep, kKeep, 0xFF, 13, 0x2},
      {"depth never drops the depth-pass increments", 1, 1, 1, 0, kNever, kLess, kIncr, kIncr, kIncr, 0xFF, 13,
       0x10E3},
      {"depth never: the depth-pass op never happens", 1, 1, 1, 0, kNever, kAlways, kKeep, kKeep, kIncr, 0xFF, 13,
       0x4003},
      {"zero everywhere, always, no depth writes", 0, 0, 1, 0, kLess, kAlways, kZero, kZero, kZero, 0xFF, 13,
       0xC3C2},
      {"zero everywhere, always, depth writes on", 0, 1, 1, 0, kLess, kAlways, kZero, kZero, kZero, 0xFF, 13,
       0xC0C2},
      {"replace through a half write mask", 0, 1, 1, 0, kLess, kAlways, kReplace, kReplace, kReplace, 0x0F, 13,
       0x40C2},
      {"stencil writes masked off", 1, 1, 1, 0, kLess, kLess, kIncr, kIncr, kIncr, 0, 13, 0x103B},
      {"depth bounds alone read depth", 0, 0, 0, 1, kLess, kAlways, kKeep, kKeep, kKeep, 0xFF, 13, 0xC},
      {"class 14, greater", 1, 1, 0, 0, kGreater, kAlways, kKeep, kKeep, kKeep, 0xFF, 14, 0x80019},
      {"class 14, always", 1, 1, 0, 0, kAlways, kAlways, kKeep, kKeep, kKeep, 0xFF, 14, 0x120011},
      {"class 14, equal", 1, 1, 0, 0, kEqual, kAlways, kKeep, kKeep, kKeep, 0xFF, 14, 0x140019},
      {"class 14, a depth-fail op", 1, 1, 1, 0, kLess, kLess, kKeep, kIncr, kKeep, 0xFF, 14, 0x110FB},
      {"class 13 has no bits above 15", 1, 1, 1, 0, kLess, kLess, kKeep, kIncr, kKeep, 0xFF, 13, 0x10FB},
  };
  // Each row sets every input the table names, so no row depends on the one before it. The word is
  // returned by the function and not merged into the key, which the next test covers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gc_->enables.depthTest = c.depthTest;
    gc_->depthWriteMask = c.depthMask;
    gc_->enables.stencilTest = c.stencilTest;
    gc_->enables.depthBoundsTest = c.bounds;
    gc_->depthFunc = c.depthFunc;
    setStencil(c.stencilFunc, c.fail, c.depthFail, c.depthPass, c.writeMask);
    EXPECT_EQ(hwDepthStencilKeyWord(gc_, c.chipClass), c.word) << std::hex << hwDepthStencilKeyWord(gc_, c.chipClass);
  }
}

// The key word is updated in parts. Bits 0, 3, 4 and 17-20 belong to the depth part, the stencil
// part reaches the bits from 5 to 16 and those above 20, and bit 2 belongs to the depth bounds
// test.
TEST_F(HwDirtyStateTest, DepthBitsRecomputeOnlyTheDepthPartOfTheKeyWord) {
  gc_->enables.depthTest = 1;
  gc_->depthWriteMask = 1;
  gc_->enables.stencilTest = 1;
  setStencil(kAlways, kKeep, kKeep, kKeep, 0xFF);  // full word 0x1B
  struct Case {
    uint32_t dirty, word;
  } const cases[] = {
      {1u << 13, 0x1F},        // depth function: both parts; bit 2 waits for its own bit
      {1u << 17, 0x1E001F},    // front stencil function: the stencil part only
      {1u << 29, 0xFFE1FFFB},  // depth bounds test: the depth part and bit 2
      {1u << 10, 0xFFFFFFFF},  // not read by the mapping
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Starting from all ones makes untouched bits visible. With the full word 0x1B, GL bit 29
    // clears bits 17-20 and bit 2 and leaves the rest: 0xFFE1FFFB. The depth function bit rewrites
    // both parts but keeps the old bit 2, so 0x1B becomes 0x1F.
    hw_->outputKey.depthStencil = 0xFFFFFFFF;
    hwMapFragmentState(gc_, hw_, cases[i].dirty);
    EXPECT_EQ(hw_->outputKey.depthStencil, cases[i].word) << std::hex << hw_->outputKey.depthStencil;
  }
}

// Bit 2 of `flags0` means an alpha test that can reject something, so GL_ALWAYS counts as no test.
// Bit 0 of `flags1` is set when target 0 writes red or alpha, one of them being enough.
TEST_F(HwDirtyStateTest, FragmentKeyBitsAndTheReversedDepthRange) {
  struct Case {
    const char* what;
    uint8_t alphaTest;
    uint32_t alphaFunc;
    uint8_t red, alpha;
    uint8_t flags0, flags1;
  } const cases[] = {
      {"alpha test with less", 1, kLess, 0, 0, 0x4, 0x0},
      {"alpha test with always", 1, kAlways, 1, 0, 0x0, 0x1},
      {"alpha test off", 0, kLess, 0, 1, 0x0, 0x1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gc_->enables.alphaTest = c.alphaTest;
    gc_->fragment.alphaFunc = c.alphaFunc;
    gc_->fragment.colorMasks[0][0] = c.red;
    gc_->fragment.colorMasks[0][3] = c.alpha;
    // Only the alpha function and colour mask bits are passed. The last row still expects the test
    // to be off, so the function's bit must make the mapping look at the enable as well.
    hwMapFragmentState(gc_, hw_, 0x4 | 0x800);
    EXPECT_EQ(hw_->outputKey.flags0, c.flags0);
    EXPECT_EQ(hw_->outputKey.flags1, c.flags1);
  }

  // far < near: vertex control bit 11, only on chips with a bit of 0x300.
  gc_->depthRange[0] = 1.0f;
  gc_->depthRange[1] = 0.0f;
  hwMapFragmentState(gc_, hw_, 0x2);
  EXPECT_EQ(hw_->vertexStageControl.word, 0u);
  // The first call had the same reversed range without this chip flag and left the control word at
  // 0; the flag alone makes the difference.
  caps_.flags = 0x100;
  hwMapFragmentState(gc_, hw_, 0x2);
  EXPECT_EQ(hw_->vertexStageControl.word, 0x800u);
  EXPECT_EQ(hw_->vertexStageControl.changeMask, 0x1000u);
  // The control word keeps 0x800 and just its change mask is cleared, so the next call finds the
  // value already in place. Marking it again would make an unchanged stage look changed.
  hw_->vertexStageControl.changeMask = 0;
  hwMapFragmentState(gc_, hw_, 0x2);
  EXPECT_EQ(hw_->vertexStageControl.changeMask, 0u) << "unchanged: not marked again";
}

// GL_FRONT (0x404) gives bit 1 of `flags1`, GL_BACK (0x405) bit 2 and GL_FRONT_AND_BACK (0x408)
// both. With culling disabled the mode is ignored.
TEST_F(HwDirtyStateTest, CulledFacesGoToTheKeyAndAskForANewEncoderOnlyWhenTheyChange) {
  struct Case {
    uint8_t cull;
    uint32_t mode;
    uint8_t flags1;
  } const cases[] = {
      {1, 0x404, 0x2}, {1, 0x405, 0x4}, {1, 0x408, 0x6}, {0, 0x408, 0x0}, {0, 0x404, 0x0},
  };
  // The rows form a sequence, so their order matters: 0x2, 0x4, 0x6 and 0 each differ from the
  // value before and raise encoder bit 0x8. The last row changes the mode while culling is off, 0
  // stays 0 and no bit is raised.
  uint8_t previous = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    gc_->enables.cullFace = c.cull;
    gc_->cullFaceMode = c.mode;
    hw_->drawEncoderDirty = 0;
    hwMapRasterState(gc_, hw_, 1u << 10);
    EXPECT_EQ(hw_->outputKey.flags1, c.flags1);
    EXPECT_EQ(hw_->drawEncoderDirty, c.flags1 != previous ? 0x8u : 0u);
    previous = c.flags1;
  }
}

TEST_F(HwDirtyStateTest, PolygonStippleEmulationFollowsThePrimitiveClass) {
  gc_->enables.polygonStipple = 1;
  hwMapRasterState(gc_, hw_, 1u << 17);
  EXPECT_EQ(hw_->featureFlags, 0x4u);
  EXPECT_EQ(hw_->outputKey.flags0, 0x20);
  EXPECT_EQ(hw_->pixelStageControl.word, 0x20000u);
  EXPECT_EQ(hw_->pixelStageControl.changeMask, 0x1000u);
  // Masked because GL bit 17 raises its own raster bit 0x200 in the same call; 0x400 is the extra
  // one that comes from switching the emulation.
  EXPECT_EQ(hw_->dirty.rasterDirty & 0x400, 0x400u);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0x100u);

  // Triangles to lines: the emulation goes off, the draw-state bit 8 again.
  hw_->dirty = {};
  gc_->currentDrawMode = 1;
  // Bit 31 stands for a new primitive. The stipple state is not marked dirty here, so the
  // primitive alone must be enough to take the emulation off again.
  hwMapRasterState(gc_, hw_, 1u << 31);
  EXPECT_EQ(hw_->featureFlags, 0u);
  EXPECT_EQ(hw_->outputKey.flags0, 0);
  EXPECT_EQ(hw_->dirty.drawStateDirty & 0x100, 0x100u);
  EXPECT_EQ(hw_->primitiveCode, 2u);

  // A polygon primitive again with a pattern of all ones: nothing to emulate,
  // but a new polygon-class primitive still sets bit 8.
  hw_->dirty = {};
  std::memset(gc_->polygonStipple, 0xFF, sizeof gc_->polygonStipple);
  gc_->currentDrawMode = 9;
  // Both bits are needed: one makes the mapping scan the new pattern, the other reports the change
  // from lines back to a polygon-class primitive. The scan result is kept in
  // `polygonStippleAllSet`.
  hwMapRasterState(gc_, hw_, (1u << 17) | (1u << 31));
  EXPECT_EQ(hw_->featureFlags, 0u);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0x100u);
  EXPECT_EQ(hw_->polygonStippleAllSet, 1);
  // Polygon modes other than fill take it off too.
  gc_->polygonStipple[77] = 0xEF;  // one clear bit
  // With one bit clear the pattern no longer rules the emulation out, so it is GL_LINE (0x1B01) as
  // the back polygon mode that keeps it off.
  gc_->polygonBackMode = 0x1B01;
  hwMapRasterState(gc_, hw_, 1u << 17);
  EXPECT_EQ(hw_->featureFlags & 0x4, 0u);
  EXPECT_EQ(hw_->polygonStippleAllSet, 0);
}

TEST_F(HwDirtyStateTest, LineStippleAndLineSmoothEmulation) {
  // A GLSL program in use; with a geometry stage its linked output type
  // (GL_POINTS 0, GL_LINE_STRIP 3, GL_TRIANGLE_STRIP 5) is the primitive.
  constexpr uint32_t kNoProgram = 0xFFFFFFFF, kNoGeometry = 0xFFFFFFFE;
  // `glslInUse` points at this local object during the loop, which is why the pointer is cleared
  // again before the test returns.
  GlslProgramObject program = {};
  struct Case {
    const char* what;
    uint32_t primitive, backMode;
    uint8_t stipple, smooth;
    uint32_t geometryOutput;
    uint32_t features, pixelControl;
  } const cases[] = {
      {"stippled lines", 1, 0x1B02, 1, 0, kNoProgram, 0x2, 0x20},
      {"stippled smooth lines: stipple wins", 3, 0x1B02, 1, 1, kNoProgram, 0x2, 0x20},
      {"smooth lines", 0xA, 0x1B02, 0, 1, kNoProgram, 0x8, 0x2},
      {"triangles drawn as lines", 4, 0x1B01, 0, 1, kNoProgram, 0x8, 0x2},
      {"filled triangles", 4, 0x1B02, 1, 1, kNoProgram, 0x0, 0x0},
      {"points", 0, 0x1B02, 1, 1, kNoProgram, 0x0, 0x1},
      {"triangles through a geometry program that writes line strips", 4, 0x1B02, 1, 0, 3, 0x2, 0x20},
      {"lines through a geometry program that writes triangle strips", 1, 0x1B02, 1, 1, 5, 0x0, 0x0},
      {"lines through a geometry program that writes points", 1, 0x1B02, 1, 1, 0, 0x0, 0x1},
      {"lines through a program without a geometry stage", 1, 0x1B02, 1, 0, kNoGeometry, 0x2, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both markers lie above every real output type, so the test against `kNoGeometry` sorts three
    // cases: no program, a program without a geometry stage, and one whose output type replaces
    // the drawn primitive.
    gc_->glslInUse = {c.geometryOutput == kNoProgram ? nullptr : &program, 1,
                      static_cast<uint8_t>(c.geometryOutput < kNoGeometry ? 1 : 0), 1};
    // Without a geometry stage the output type is set to triangle strips on purpose. A mapping
    // that read it regardless would treat the lines of the last row as triangles and lose the
    // stipple feature 0x2.
    gc_->glsl.programOutputType = c.geometryOutput < kNoGeometry ? c.geometryOutput : 5;
    // Feature, pixel and variant bits outlive a call, so they are cleared to make each row start
    // without an emulation from the row before.
    hw_->featureFlags = 0;
    hw_->pixelStageControl = {};
    hw_->variantKey.shading = 0;
    gc_->currentDrawMode = c.primitive;
    gc_->polygonBackMode = c.backMode;
    gc_->enables.lineStippleActive = c.stipple;
    gc_->enables.lineSmooth = c.smooth;
    hwMapRasterState(gc_, hw_, 1u << 31);
    EXPECT_EQ(hw_->featureFlags, c.features);
    EXPECT_EQ(hw_->pixelStageControl.word, c.pixelControl);
  }
  gc_->glslInUse = {};
}

// Smooth points are emulated only for sizes other than 1.0 and not for sprites. Variant bit 0x40
// marks points, and 0x20 is added for emulated points and for sprites alike.
TEST_F(HwDirtyStateTest, PointsAndSmoothPointEmulation) {
  gc_->currentDrawMode = 0;
  gc_->enables.pointSmooth = 1;
  struct Case {
    float size;
    uint8_t sprite;
    uint32_t features;
    uint16_t variant;
  } const cases[] = {
      {1.0f, 0, 0x0, 0x40},  // exactly 1.0: no emulation
      {1.01f, 0, 0x1, 0x60},
      {4.0f, 1, 0x0, 0x60},  // sprites: no emulation, but the sprite variant
  };
  // The rows run on shared state: the second turns feature 0x1 on, and the third must take it off
  // again when sprites are enabled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    gc_->pointSize = c.size;
    gc_->enables.pointSprite = c.sprite;
    hwMapRasterState(gc_, hw_, 1u << 23);
    EXPECT_EQ(hw_->featureFlags, c.features);
    EXPECT_EQ(hw_->variantKey.shading, c.variant);
  }
  // Points came on once: the pixel, vertex and geometry words know it.
  EXPECT_EQ(hw_->pixelStageControl.word & 0x1, 0x1u);
  // These words and change masks have built up over the three calls above, so they show the switch
  // to points as a whole and not the effect of the last row.
  EXPECT_EQ(hw_->vertexStageControl.word, 0x40u);
  EXPECT_EQ(hw_->geometryStageControl.changeMask, 0x2u);
  EXPECT_EQ(hw_->pixelStageControl.changeMask, 0x4001u);
  EXPECT_EQ(hw_->dirty.rasterDirty & 0x210000, 0x210000u);
  // Both polygon modes GL_POINT rasterise polygons as points.
  hw_->variantKey.shading = 0;
  // Quads (7) take the place of points, and the variant was just cleared, so bit 0x40 can come
  // back only through the two polygon modes.
  gc_->currentDrawMode = 7;
  gc_->polygonFrontMode = gc_->polygonBackMode = 0x1B00;
  hwMapRasterState(gc_, hw_, 1u << 11);
  EXPECT_EQ(hw_->variantKey.shading & 0x40, 0x40);
}

// `stageChange` compares each row with the one before, so the order matters. There are three
// classes: no adjacency, line adjacency (0xA, 0xB) and triangle adjacency (0xC, 0xD). Going from
// 0xB to 0xC therefore counts as a change, and from 0xC to 0xD does not.
TEST_F(HwDirtyStateTest, ThePrimitiveCodeAndTheAdjacencyClassChange) {
  struct Case {
    uint32_t mode, code;
    uint8_t change;
  } const cases[] = {
      {4, 4, 0}, {0xA, 9, 2}, {0xB, 10, 0}, {0xC, 11, 2}, {0xD, 11, 0}, {2, 0, 2}, {3, 15, 0},
      {5, 13, 0}, {6, 14, 0}, {9, 14, 0}, {7, 7, 0}, {8, 8, 0}, {0, 1, 0}, {1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    hw_->stageChange = 0;
    hw_->drawEncoderDirty = 0;
    gc_->currentDrawMode = c.mode;
    hwMapRasterState(gc_, hw_, 1u << 31);
    EXPECT_EQ(hw_->primitiveCode, c.code);
    EXPECT_EQ(hw_->stageChange, c.change);
    // Raised for every new primitive, even where the code stays the same, as from triangle fan (6)
    // to polygon (9), which share code 14.
    EXPECT_EQ(hw_->drawEncoderDirty & 0x2, 0x2u);
  }
}

// GL_FLAT (0x1D00) gives pixel bit 0x40 and variant 0x100, GL_SMOOTH (0x1D01) gives 0x80 and
// 0x200. Each replaces the other's bit and leaves the points bit alone: 0x1 becomes 0x41.
TEST_F(HwDirtyStateTest, ShadingTwoSidedColourAndFogDepthGoToTheVariantAndPixelWord) {
  gc_->shadeModel = 0x1D00;
  hw_->pixelStageControl.word = 0x1;  // points: not the shading's bits
  hwMapLightingState(gc_, hw_, 0x1);
  EXPECT_EQ(hw_->pixelStageControl.word, 0x41u);
  // Drops the points bit, so that the next exact comparison with 0x80 also shows the flat bit 0x40
  // being removed.
  hw_->pixelStageControl.word = 0x40;
  EXPECT_EQ(hw_->variantKey.shading, 0x100);
  EXPECT_EQ(hw_->dirty.rasterDirty, 0x8000u);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0x2u);
  gc_->shadeModel = 0x1D01;
  hwMapLightingState(gc_, hw_, 0x1);
  EXPECT_EQ(hw_->pixelStageControl.word, 0x80u);
  EXPECT_EQ(hw_->variantKey.shading, 0x200);
  EXPECT_EQ(hw_->pixelStageControl.changeMask, 0x20u);
  hw_->dirty = {};
  hwMapLightingState(gc_, hw_, 0x1);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0u) << "the same shading again";

  // Two-sided colour: the light model with fixed function, the program
  // enable otherwise.
  gc_->lighting.twoSide = 1;
  hwMapLightingState(gc_, hw_, 0x10);
  EXPECT_EQ(hw_->variantKey.shading & 0x4, 0x4);
  gc_->lighting.twoSide = 0;
  // Mode 2 stands for a vertex program. The light model is now off, yet the variant bit must stay
  // until the program state is mapped, because the program's own enable decides from here on.
  hw_->vertexPipelineMode = 2;
  hwMapLightingState(gc_, hw_, 0x10);
  EXPECT_EQ(hw_->variantKey.shading & 0x4, 0x4) << "ignored with a program";
  hwMapProgramState(gc_, hw_, 0x4);
  EXPECT_EQ(hw_->variantKey.shading & 0x4, 0) << "GL_VERTEX_PROGRAM_TWO_SIDE is off";

  // 0x8452 is GL_FRAGMENT_DEPTH as the source of the fog coordinate. Raster bit 6 raises no dirty
  // word of its own; its effect shows only in the pixel control word.
  gc_->fogCoordSource = 0x8452;
  hwMapRasterState(gc_, hw_, 1u << 6);
  EXPECT_EQ(hw_->pixelStageControl.word & 0x200000, 0x200000u);
  EXPECT_EQ(hw_->pixelStageControl.changeMask & 0x200000, 0x200000u);
}

TEST_F(HwDirtyStateTest, ClipPlanesAreEnabledInBothStagesAndTransformedByTheInverseProjection) {
  MatrixRecord projection = {};
  gcMatrixIdentity(&projection.matrix);
  projection.matrix.m[0] = projection.matrix.m[5] = projection.matrix.m[10] = 2.0f;
  // A general kind, a stale inverse and the invert routine are all set, so the mapping has to
  // compute the inverse before it transforms a plane. The stale flag must be 0 afterwards.
  projection.matrix.kind = MK_GENERAL;
  projection.inverseStale = 1;
  gc_->transform.projection.top = &projection;
  gc_->transform.matrixInvert = gcMatrixInvert;
  const float plane[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  std::memcpy(gc_->clipPlanes[2], plane, sizeof plane);
  gc_->enables.clipPlanes = 0x5;

  *glWord(6) = (1u << 2) | (1u << 18);
  hwMapDirtyState(gc_);
  EXPECT_EQ(hw_->vertexStageControl.word & 0x3F, 0x5u);
  EXPECT_EQ(hw_->geometryStageControl.word & 0x3F, 0x5u);
  EXPECT_EQ(hw_->vertexStageControl.changeMask, 0x1u);
  EXPECT_EQ(hw_->eyeClipPlanes[2].equation[3], 4.0f);
  const float transformed[4] = {0.5f, 1.0f, 1.5f, 4.0f};
  // The projection scales x, y and z by 2, so its inverse scales them by 0.5 and leaves w: (1, 2,
  // 3, 4) becomes (0.5, 1, 1.5, 4). The eye-space copy keeps the equation as given.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(hw_->programClipPlanes[2].equation[i], transformed[i]) << i;
  EXPECT_EQ(projection.inverseStale, 0);
  // Plane n uses constant bit n + 1, since bit 0 belongs to the point size: plane 2 gives 1 << 3 =
  // 0x8.
  EXPECT_EQ(hw_->dirty.constantReemit, 0x8);
  EXPECT_EQ(hw_->clipPlanesToTransform, 0u);

  // A projection change re-transforms every plane; with no plane enabled
  // they wait.
  gc_->enables.clipPlanes = 0;
  clearGlDirty();
  *glWord(3) = 0x4;
  hwMapDirtyState(gc_);
  // Nothing is transformed while no plane is enabled, but the request is kept; losing it would
  // leave planes from the old projection in use once one is enabled.
  EXPECT_EQ(hw_->clipPlanesToTransform, 0x3Fu);
  gc_->enables.clipPlanes = 0x1;
  hw_->dirty.constantReemit = 0;
  clearGlDirty();
  *glWord(6) = 1u << 16;
  hwMapDirtyState(gc_);
  // Enabling plane 0 handles the whole waiting queue, not just that plane: planes 0 to 5 give bits
  // 1 to 6, 0x7E.
  EXPECT_EQ(hw_->dirty.constantReemit, 0x7E);
}

// With no GL bit raised, the mapping must neither mark hardware state nor call into the
// neighbouring modules. The encoder bits are checked separately because they are not part of
// `dirty`.
TEST_F(HwDirtyStateTest, ZeroWordsLeaveTheHardwareStateAlone) {
  hwMapDirtyState(gc_);
  const GlDirtyState zero = {};
  EXPECT_EQ(std::memcmp(&hw_->dirty, &zero, sizeof zero), 0);
  EXPECT_TRUE(hwStateNeighbourCalls.empty());
  EXPECT_EQ(hw_->drawEncoderDirty, 0u);
}

}  // namespace
}  // namespace zticd
