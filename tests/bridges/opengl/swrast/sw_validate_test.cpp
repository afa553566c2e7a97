// The software state validation: the rasterFlags bits for literal GL state,
// the selectors each change re-runs and their order, the alpha-test and
// stencil tables, the clamped colours, and the record it clears.
#include <string>

#include "sw_test_support.h"
#include "swrast/sw_fragment.h"
#include "swrast/sw_texture_sample.h"

namespace zticd {
namespace {

// Runs swValidateState against literal GL state and checks what it leaves in the software context,
// the colour, depth and stencil objects and the work area. A test sets fields of gc, marks the
// matching bits with mark(), calls validate() and then reads sw or the device's objects. Both
// parts matter: some steps change state without its mark, or mark without changing state, to see
// an old result stay or a selector run again. A validation empties the dirty record, so later
// steps must mark again, while the GL state and sw carry over within a test.
class SwValidate : public SwFixture {
 protected:
  // Alpha and stencil begin neutral: both functions pass, the stencil operations keep the value
  // and both stencil masks are 0xFF. Tests that need another function overwrite these fields and
  // mark them.
  SwValidate() {
    windowVisual(24, true, 1);
    gc->fragment.effectiveStencil[0] = {GL_ALWAYS, 0, 0xFF, GL_KEEP, GL_KEEP, GL_KEEP, 0xFF};
    gc->fragment.alphaFunc = GL_ALWAYS;
    install();
  }
  // Marks one word of the software dirty record as the GL core does.
  void mark(int word, uint32_t bits) {
    gc->dirty.sw.words[word] |= bits;
    // Word 0 is a summary in which bit n says that word n has changes: mark(4, 0x20) puts 0x20 in
    // word 4 and 0x10 in word 0. Calls add up until the next validation, and mark(0, 0) sets
    // nothing but bit 0 of the summary.
    gc->dirty.sw.words[0] |= 1u << word;
  }
  // The selectors run: the texture selector, the stand-ins in call order,
  // then the point and the line selector, each seen by the routines it
  // installs.
  std::vector<std::string> validate() {
    swStubCalls = {};
    // Both pointers are emptied so that a non-null value afterwards proves that the selector ran
    // in this validation and not in an earlier one.
    sw->pointRoutine = nullptr;
    sw->lineRoutine = nullptr;
    sw->texUnitRoutine[0] = swTexSampleMipmap;  // cleared by the texture chooser: no unit has a texture
    swValidateState(gc.get());
    std::vector<std::string> names;
    for (const char* n : stubCalls()) names.push_back(n);
    if (!sw->texUnitRoutine[0]) names.insert(names.begin(), "swChooseTextureRoutines");
    if (sw->pointRoutine) names.push_back("swChoosePointRoutine");
    if (sw->lineRoutine) names.push_back("swChooseLineRoutine");
    return names;
  }
};

using Names = std::vector<std::string>;

TEST_F(SwValidate, RasterFlagsFollowTheStateOfTheirDirtyBits) {
  struct Row {
    const char* what;
    int word;
    uint32_t bits;
    void (*set)(GlContext* gc);
    // The complete rasterFlags word, not just the bit under test, so an extra flag fails a row
    // too. The depth test, for one, sets two bits, 0x4000 and 0x4.
    uint32_t want;
  };
  const Row rows[] = {
      {"alpha test", 1, 0x8, [](GlContext* gc) { gc->enables.alphaTest = 1; }, 0x200},
      {"blend", 1, 0x80, [](GlContext* gc) { gc->enables.blend[0] = 1; }, 0x100},
      {"blend on buffer 1 only", 1, 0x80, [](GlContext* gc) { gc->enables.blend[1] = 1; }, 0x0},
      {"logic op", 1, 0x200, [](GlContext* gc) { gc->enables.colorLogicOp = 1; }, 0x80},
      {"dither", 1, 0x1000, [](GlContext* gc) { gc->enables.dither = 1; }, 0x40},
      {"depth test", 1, 0x8000, [](GlContext* gc) { gc->enables.depthTest = 1; }, 0x4004},
      {"stencil test", 1, 0x800000, [](GlContext* gc) { gc->enables.stencilTest = 1; }, 0x20},
      {"green write-masked", 1, 0x800, [](GlContext* gc) { gc->fragment.colorMasks[0][1] = 0; }, 0x800},
      {"alpha write-masked with alpha bits", 1, 0x800, [](GlContext* gc) { gc->fragment.colorMasks[0][3] = 0; },
       0x800},
      {"fog", 2, 0x80, [](GlContext* gc) { gc->enables.fog = 1; }, 0x2000},
      {"cull face", 2, 0x400, [](GlContext* gc) { gc->enables.cullFace = 1; }, 0x10000},
      {"polygon stipple", 2, 0x40000, [](GlContext* gc) { gc->enables.polygonStipple = 1; }, 0x10},
      {"line stipple 0x0F0F", 2, 0x400000,
       [](GlContext* gc) {
         gc->enables.lineStipple = 1;
         gc->lineStipplePattern = 0x0F0F;
       },
       0x8000},
      {"line stipple 0xFFFF is not in effect", 2, 0x400000,
       [](GlContext* gc) {
         // Sixteen ones draw each pixel of the line, so the same enable that gave 0x8000 for
         // 0x0F0F must give no flag here.
         gc->enables.lineStipple = 1;
         gc->lineStipplePattern = 0xFFFF;
       },
       0x0},
      {"smooth shading", 4, 0x1, [](GlContext* gc) { gc->shadeModel = GL_SMOOTH; }, 0x20002},
      {"flat shading", 4, 0x1, [](GlContext* gc) { gc->shadeModel = GL_FLAT; }, 0x0},
      {"two-sided lighting", 4, 0x10, [](GlContext* gc) { gc->lighting.twoSide = 1; }, 0x400},
      {"separate specular", 4, 0x20,
       [](GlContext* gc) { gc->lighting.colorControl = GL_SEPARATE_SPECULAR_COLOR; }, 0x200000},
      {"single colour", 4, 0x20, [](GlContext* gc) { gc->lighting.colorControl = GL_SINGLE_COLOR; }, 0x0},
      {"a texture unit enabled", 0, 0x0, [](GlContext* gc) { gc->enabledUnitsMask = 0x4; }, 0x2000008},
      {"viewport beyond the window clip", 1, 0x1, [](GlContext* gc) { gc->viewport = {0, 0, 5, 2}; }, 0x1},
      {"viewport inside the window clip", 1, 0x1, [](GlContext* gc) { gc->viewport = {1, 0, 3, 2}; }, 0x0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GlContext& g = *gc;
    const EnableGroup enables = g.enables;
    const auto masks = g.fragment.colorMasks[0][1];
    row.set(gc.get());
    mark(row.word, row.bits);
    // Starting from 0 leaves just what this validation sets. twoSide stays 1 after its row, yet
    // adds no 0x400 to the later rows, because its dirty bit is not marked again.
    sw->rasterFlags = 0;
    validate();
    // The window clip is the drawable's 4 x 2 pixels, recomputed by the GL core.
    EXPECT_EQ(sw->rasterFlags, row.want);
    // enabledUnitsMask has to go back to 0 because it is read without a mark: left at 0x4 it would
    // add 0x2000008 to the rows after it. Of the colour masks only green was saved; alpha is
    // simply set to 1 again.
    g.enables = enables;
    g.fragment.colorMasks[0][1] = masks;
    g.fragment.colorMasks[0][3] = 1;
    g.enabledUnitsMask = 0;
    // Back to the full drawable. A viewport counts as inside while its far edges stay within 4 x
    // 2: {1, 0, 3, 2} ends at x = 4 and gives 0, {0, 0, 5, 2} ends at x = 5 and gives 0x1.
    g.viewport = {0, 0, 4, 2};
  }
}

// Here rasterFlags is not reset between validations, because the point is which bits survive. The
// steps therefore depend on their order, and each check masks out the bits it is about.
TEST_F(SwValidate, FlagsWithoutTheirBuffersOrTheirBitsStayAsTheyWere) {
  // Depth and stencil enabled on a drawable without them.
  device->visual.haveDepth = 0;
  device->visual.haveStencil = 0;
  gc->enables.depthTest = gc->enables.stencilTest = 1;
  mark(1, 0x8000 | 0x800000);
  validate();
  // 0x4024 joins the depth-test bits 0x4004 and the stencil bit 0x20. The enables alone must not
  // set them when the visual has neither buffer.
  EXPECT_EQ(sw->rasterFlags & 0x4024, 0u);
  // Only alpha masked, on a drawable without alpha bits.
  device->visual.alphaBits = 0;
  // Without alpha bits a masked alpha channel withholds nothing that would be stored, so 0x800
  // stays clear. With alpha bits the same mask does set it, as the table test expects.
  gc->fragment.colorMasks[0][3] = 0;
  mark(1, 0x800);
  validate();
  EXPECT_EQ(sw->rasterFlags & 0x800, 0u);
  // Dither goes off with its bit; another fragment change leaves it.
  gc->enables.dither = 1;
  mark(1, 0x1000);
  validate();
  EXPECT_EQ(sw->rasterFlags & 0x40, 0x40u);
  gc->enables.dither = 0;
  // 0x8 is the alpha-test bit of the same word. It makes word 1 dirty without asking for dither,
  // so the flag keeps its old value although the enable is already off.
  mark(1, 0x8);
  validate();
  EXPECT_EQ(sw->rasterFlags & 0x40, 0x40u);
  mark(1, 0x1000);
  validate();
  EXPECT_EQ(sw->rasterFlags & 0x40, 0u);
  // Smooth seen stays after flat shading; the primitive bit is never cleared.
  gc->shadeModel = GL_SMOOTH;
  mark(4, 0x1);
  validate();
  sw->rasterFlags |= 0x400000;
  gc->shadeModel = GL_FLAT;
  mark(4, 0x1);
  validate();
  // The mask covers three bits. Smooth shading set 0x20002 and the test added 0x400000; flat
  // shading takes away just 0x2, which leaves 0x20000 + 0x400000 = 0x420000.
  EXPECT_EQ(sw->rasterFlags & 0x420002, 0x420000u);
}

// No GL value changes between the rows, so the marks alone decide what runs. Lists are compared
// whole: a selector that runs without need fails a row just as a missed one does.
TEST_F(SwValidate, EachChangeRerunsItsSelectorsInOrder) {
  const Names always = {"swChooseTextureRoutines"};
  const Names all = {"swChooseTextureRoutines", "swChoosePointRoutine", "swChooseLineRoutine"};
  // Appends the selectors to a copy of the base list, so with({"swChooseLineRoutine"}, always) is
  // the texture name followed by the line name.
  auto with = [](const Names& selectors, Names stubs) {
    stubs.insert(stubs.end(), selectors.begin(), selectors.end());
    return stubs;
  };
  struct Row {
    const char* what;
    int word;
    uint32_t bits;
    Names want;
  };
  const Row rows[] = {
      {"viewport", 1, 0x1, always},
      {"depth range", 1, 0x2, always},
      {"shade model", 4, 0x1, always},
      {"two-sided lighting", 4, 0x10, always},
      {"fog colour", 2, 0x1, all},
      {"fog enable", 2, 0x80, all},
      {"logic op", 1, 0x100, all},
      {"full transform", 3, 0x1, all},
      {"blend equation", 1, 0x40, always},
      {"cull face", 2, 0x400, always},
      {"line width", 2, 0x80000, with({"swChooseLineRoutine"}, always)},
      {"depth test enable", 1, 0x8000, with({"swChooseLineRoutine"}, always)},
      {"point size", 2, 0x800000, with({"swChoosePointRoutine"}, always)},
      {"point and polygon and line", 2, 0x800000 | 0x100 | 0x200000,
       with({"swChoosePointRoutine", "swChooseLineRoutine"}, always)},
      {"depth function", 1, 0x2000, always},
      {"draw buffer", 7, 0x1, always},
      {"projection", 3, 0x4, always},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    mark(row.word, row.bits);
    EXPECT_EQ(validate(), row.want);
  }
}

// Changes that mark no line choice still change a line's stages: alpha
// testing turned on (fragment bit 0x8), a texture unit enabled (read at
// every validation, here with a viewport change) and the separate specular
// colour (lighting bit 0x20) each put their stage into the line's list.
TEST_F(SwValidate, ALineTakesTheStagesOfChangesThatMarkNoLineChoice) {
  struct Row {
    const char* what;
    int word;
    uint32_t bits;
    void (*set)(GlContext*);
    SwSpanStageFn stage;
  };
  const Row rows[] = {
      {"alpha test on", 1, 0x8, [](GlContext* g) { g->enables.alphaTest = 1; }, swSpanAlphaTest},
      {"a texture unit enabled", 1, 0x1, [](GlContext* g) { g->enabledUnitsMask = 0x1; }, swSpanTexture},
      {"separate specular colour", 4, 0x20,
       [](GlContext* g) { g->lighting.colorControl = GL_SEPARATE_SPECULAR_COLOR; }, swSpanColorSum},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    mark(2, 0x1);  // a fog change redoes everything: the list starts without the stage
    validate();
    // Reads the list anew on each call, so it serves before and after the change. It stops at
    // lineStageCount because array entries beyond the count are not part of the list.
    auto holds = [&] {
      for (int32_t k = 0; k < sw->lineStageCount; ++k)
        if (sw->lineStages[k] == row.stage) return true;
      return false;
    };
    // Without this check a stage still present from before would let the row pass although the
    // second validation added nothing.
    ASSERT_FALSE(holds());
    row.set(gc.get());
    mark(row.word, row.bits);
    validate();
    EXPECT_TRUE(holds());
    gc->enables.alphaTest = 0;
    gc->enabledUnitsMask = 0;
    gc->lighting.colorControl = GL_SINGLE_COLOR;
    // The resets are marked but not validated here: the marks wait in the record until the first
    // validation of the next row consumes them. enabledUnitsMask needs no mark of its own.
    mark(1, 0x8);
    mark(4, 0x20);
  }
}

TEST_F(SwValidate, ChoicesTakeEffectInTheContextAndTheAccessObjects) {
  // Everything: the fog routine, the depth test index, the writer.
  gc->enables.depthTest = 1;
  gc->depthFunc = GL_LEQUAL;
  gc->depthWriteMask = 0;
  gc->drawBuffer = GL_BACK;
  // Word 1 carries the depth enable 0x8000 and the depth function 0x2000, word 7 the draw buffer.
  // The fog mark in word 2 redoes the rest, so one validation covers all the checks below.
  mark(1, 0x8000 | 0x2000);
  mark(7, 0x1);
  mark(2, 0x1);
  validate();
  EXPECT_EQ(sw->fogFragment, swFogFragment);
  // The context's depth test and the depth object's kernel must come from the same index, 27 for
  // GL_LEQUAL with the test on and writes off. Different indexes would make the two apply
  // different depth rules.
  EXPECT_EQ(sw->depthTestPixel, swDepthTestTable[27]);
  EXPECT_EQ(swDepthObject(device.get())->depthKernel, swDepthKernelTable[27]);
  EXPECT_EQ(sw->drawBuffer, swColorObject(device.get(), 2));
  EXPECT_EQ(sw->colorSpanWriter, swColorSpanWriterTable[4]);
  EXPECT_EQ(sw->lockMask, 0x20u);
  EXPECT_NE(swColorObject(device.get(), 0)->alphaTestTable, nullptr);
  // The record is empty afterwards.
  const GcDirtySide empty = {};
  // The whole record is compared byte by byte, so one leftover bit in any word, the summary
  // included, fails the test.
  EXPECT_EQ(std::memcmp(&gc->dirty.sw, &empty, sizeof empty), 0);
  // The read buffer and the write masks by their own bits.
  gc->readBuffer = GL_BACK;
  mark(7, 0x2);
  validate();
  EXPECT_EQ(sw->readBuffer, swColorObject(device.get(), 2));
  gc->fragment.colorMasks[0][0] = 0;
  mark(1, 0x800);
  validate();
  // Red lies in bits 16 to 23, so masking it off takes 0x00FF0000 out of the write mask. keepMask
  // is the exact complement and names the bits that must survive a write.
  EXPECT_EQ(swColorObject(device.get(), 2)->writeMask, 0xFF00FFFFu);
  EXPECT_EQ(swColorObject(device.get(), 2)->keepMask, 0x00FF0000u);
}

TEST_F(SwValidate, ColoursAreCopiedClampedWhenClampingIsOn) {
  struct Row {
    // GL_TRUE and GL_FALSE decide alone. GL_FIXED_ONLY_ARB depends on the format: with floating 0
    // the colour -0.5, 0.5, 1.5, 2 becomes 0, 0.5, 1, 1, and with floating 1 it passes unchanged.
    uint32_t clamp;
    uint32_t floating;
    float want[4];
  };
  const Row rows[] = {
      {GL_TRUE, 0, {0.0f, 0.5f, 1.0f, 1.0f}},
      {GL_FALSE, 0, {-0.5f, 0.5f, 1.5f, 2.0f}},
      {GL_FIXED_ONLY_ARB, 0, {0.0f, 0.5f, 1.0f, 1.0f}},
      {GL_FIXED_ONLY_ARB, 1, {-0.5f, 0.5f, 1.5f, 2.0f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.clamp + row.floating);
    const float c[4] = {-0.5f, 0.5f, 1.5f, 2.0f};
    for (int i = 0; i < 4; ++i) {
      gc->fogColor[i] = gc->fragment.blendColor[i] = gc->textureUnits[3].envColor[i] = c[i];
      gc->textureUnits[9].envColor[i] = c[i];
    }
    gc->fragment.fragmentClamp = row.clamp;
    device->visual.floatMode = row.floating;
    mark(7, 0x1);  // the draw-buffer choice notes the float format first
    // This validation stands apart from the next one so that the colours are clamped by this row's
    // format and not by the one noted for the previous row.
    validate();
    // 0x80000000 goes with the changed fragmentClamp and 0x10 with the blend colour; the fog
    // colour and the colour of unit 3 have marks of their own below.
    mark(1, 0x80000000 | 0x10);
    mark(2, 0x1);
    gcDirtyMarkUnit(gc->dirty.sw, 3, 0, 0x4000);
    validate();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(sw->fogColor[i], row.want[i]) << i;
      EXPECT_EQ(sw->blendColor[i], row.want[i]) << i;
      EXPECT_EQ(sw->texEnvColor[3][i], row.want[i]) << i;
    }
  }
}

TEST_F(SwValidate, AlphaTestTableMarksThePassingQuantisedAlphas) {
  struct Row {
    uint32_t func;
    // The expected counts follow from scaling the reference to 0..255 and dropping the fraction:
    // 0.5 gives 127.5 and so 127, 0.25 gives 63.75 and so 63. GL_LESS with 0.25 then passes
    // entries 0 to 62, which is 63 ones, and GL_GEQUAL with 0.5 passes 127 to 255, which is 129.
    float ref;
    // With clamping off the reference may lie outside 0 to 1. At 1.5 it is above each alpha in the
    // table, so GL_LESS passes all 256 entries; clamped to 1.0 it would lose entry 255.
    uint32_t clamp;
    int32_t ones;   // entries that are 1
    int32_t first;  // first entry that is 1 (-1: none)
  };
  const Row rows[] = {
      {GL_LESS, 0.0f, GL_TRUE, 0, -1},       {GL_LEQUAL, 1.0f, GL_TRUE, 256, 0},
      {GL_EQUAL, 0.5f, GL_TRUE, 1, 127},     {GL_GREATER, 0.5f, GL_TRUE, 128, 128},
      {GL_NOTEQUAL, 0.5f, GL_TRUE, 255, 0},  {GL_GEQUAL, 0.5f, GL_TRUE, 129, 127},
      {GL_NEVER, 0.5f, GL_TRUE, 0, -1},      {GL_ALWAYS, 0.5f, GL_TRUE, 256, 0},
      {GL_LESS, 0.25f, GL_TRUE, 63, 0},      {GL_LESS, 1.5f, GL_FALSE, 256, 0},
      {GL_GREATER, -0.5f, GL_FALSE, 256, 0}, {GL_GREATER, 1.5f, GL_FALSE, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.func << " " << row.ref);
    gc->fragment.fragmentClamp = row.clamp;
    gc->fragment.alphaFunc = row.func;
    gc->fragment.alphaRef = row.ref;
    mark(1, 0x80000000 | 0x4);
    validate();
    const uint8_t* t = swColorObject(device.get(), 0)->alphaTestTable;
    ASSERT_NE(t, nullptr);
    int32_t ones = 0, first = -1;
    for (int i = 0; i < 256; ++i) {
      // Entries have to be 0 or 1, otherwise the plain sum in ones would not be a count.
      EXPECT_LE(t[i], 1);
      if (t[i] && first < 0) first = i;
      ones += t[i];
    }
    // Count and first index work together: 128 ones that start at entry 128 must fill the table to
    // its end, as GL_GREATER with 0.5 requires.
    EXPECT_EQ(ones, row.ones);
    EXPECT_EQ(first, row.first);
  }
}

TEST_F(SwValidate, StencilTablesHoldTheTestAndTheOperationsUnderTheMasks) {
  struct Row {
    const char* what;
    uint32_t func;
    int32_t ref;
    uint32_t valueMask, op, writeMask;
    // Old stencil values, used as table indexes; test and result hold the expected entries for the
    // value at the same position.
    uint8_t v[4];
    // The reference stands on the left of the comparison, so GL_LESS with 0x10 passes 0x11 but not
    // 0x10. Both sides are masked first: with ref 0x15 and mask 0x0F the values 0x05, 0x15 and
    // 0xA5 all reduce to 5 and match, while 0x06 does not.
    uint8_t test[4];
    // The finished value to store, with the old bits outside writeMask already merged in.
    // Inverting 0xA5 gives 0x5A; under mask 0x0F that is 0xA0 | 0x0A = 0xAA.
    uint8_t result[4];
  };
  const Row rows[] = {
      {"incr keeps 255", GL_LESS, 0x10, 0xFF, GL_INCR, 0xFF, {0x00, 0x10, 0x11, 0xFF}, {0, 0, 1, 1},
       {0x01, 0x11, 0x12, 0xFF}},
      {"incr wrap", GL_EQUAL, 0x10, 0xFF, GL_INCR_WRAP, 0xFF, {0x00, 0x10, 0x11, 0xFF}, {0, 1, 0, 0},
       {0x01, 0x11, 0x12, 0x00}},
      {"decr keeps 0", GL_GREATER, 0x10, 0xFF, GL_DECR, 0xFF, {0x00, 0x10, 0x11, 0xFF}, {1, 0, 0, 0},
       {0x00, 0x0F, 0x10, 0xFE}},
      {"decr wrap", GL_GEQUAL, 0x10, 0xFF, GL_DECR_WRAP, 0xFF, {0x00, 0x10, 0x11, 0xFF}, {1, 1, 0, 0},
       {0xFF, 0x0F, 0x10, 0xFE}},
      {"invert under 0x0F", GL_NOTEQUAL, 0x10, 0xFF, GL_INVERT, 0x0F, {0x00, 0x10, 0xA5, 0xFF}, {1, 0, 1, 1},
       {0x0F, 0x1F, 0xAA, 0xF0}},
      {"replace under 0x0F", GL_LEQUAL, 0x3C, 0xFF, GL_REPLACE, 0x0F, {0x00, 0x3C, 0xA5, 0xFF}, {0, 1, 1, 1},
       {0x0C, 0x3C, 0xAC, 0xFC}},
      {"zero, value mask 0x0F", GL_EQUAL, 0x15, 0x0F, GL_ZERO, 0xFF, {0x05, 0x15, 0xA5, 0x06}, {1, 1, 1, 0},
       {0x00, 0x00, 0x00, 0x00}},
      {"keep, never", GL_NEVER, 0, 0xFF, GL_KEEP, 0xFF, {0x00, 0x10, 0xA5, 0xFF}, {0, 0, 0, 0},
       {0x00, 0x10, 0xA5, 0xFF}},
      {"always", GL_ALWAYS, 0, 0xFF, GL_KEEP, 0xFF, {0x00, 0x10, 0xA5, 0xFF}, {1, 1, 1, 1},
       {0x00, 0x10, 0xA5, 0xFF}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // One operation is used for all three outcomes, so the three operation tables must agree, and
    // they are filled for a value whether or not it passes the test.
    gc->fragment.effectiveStencil[0] = {row.func, row.ref, row.valueMask, row.op, row.op, row.op, row.writeMask};
    mark(1, 0x20000);
    validate();
    SwStencilBuffer* s = swStencilObject(device.get());
    for (int i = 0; i < 4; ++i) {
      const uint8_t v = row.v[i];
      EXPECT_EQ(s->stencilTestTable[v], row.test[i]) << int(v);
      EXPECT_EQ(s->stencilFailTable[v], row.result[i]) << int(v);
      EXPECT_EQ(s->depthFailTable[v], row.result[i]) << int(v);
      EXPECT_EQ(s->depthPassTable[v], row.result[i]) << int(v);
    }
  }
}

TEST_F(SwValidate, ClipPlaneChangesReachTheWorkAreaAndTheClipper) {
  SwWorkArea* wa = sw->workArea;
  ASSERT_EQ(wa, gc->swWorkArea);
  mark(6, 0x00010005);
  mark(3, 0x4);
  EXPECT_EQ(validate(), (Names{"swChooseTextureRoutines"})) << "no plane enabled";
  // Of the marked 0x00010005 just the low part, 0x5, arrives here. The work area has to remember
  // it, since the dirty record is emptied and will not report the change again once a plane is
  // enabled.
  EXPECT_EQ(wa->clipPlanesChanged, 0x5);
  EXPECT_EQ(wa->clipPlanesDirty, 1);
  // A viewport change maps the window again; with a plane enabled the
  // planes are carried into the clipper's space and the markers cleared.
  gc->viewport = {10, 20, 300, 200};
  gc->depthRange[0] = 0.25f, gc->depthRange[1] = 0.75f;
  gc->enables.clipPlanes = 0x1;
  gc->clipPlanes[0][0] = 1.0f, gc->clipPlanes[0][3] = 0.5f;  // x + 0.5 >= 0 in eye space
  mark(1, 0x1);
  validate();
  const SwWindowMap& m = wa->windowMap;
  // By the numbers: depthScale is 0.75 - 0.25 = 0.5, and yBase is y plus height, 20 + 200 = 220,
  // from which the negative yScale counts back down. drawableHeight is the drawable's 2 pixels,
  // not the viewport's 200.
  EXPECT_EQ(std::vector<float>({m.xScale, m.yScale, m.depthScale, m.xOffset, m.yBase, m.depthOffset, m.drawableHeight}),
            std::vector<float>({300, -200, 0.5f, 10, 220, 0.25f, 2}));
  EXPECT_EQ(wa->windowMapDirty, 0);
  EXPECT_EQ(wa->clipPlanesDirty, 0);
  EXPECT_EQ(wa->clipPlanesChanged, 0);
  // No projection: X = (x + w) / 2, so x = 2X - W and the plane is 2X - 0.5W.
  EXPECT_EQ(std::vector<float>(wa->userPlanes[0], wa->userPlanes[0] + 4), std::vector<float>({2, 0, 0, -0.5f}));
  // The polygon stipple pattern is copied.
  for (int i = 0; i < 128; ++i) gc->polygonStipple[i] = static_cast<uint8_t>(i);
  mark(2, 0x20000);
  validate();
  // Four pattern bytes go into one word with the first byte lowest: bytes 0 to 3 give 0x03020100,
  // and word 31 holds bytes 124 to 127, 0x7C to 0x7F.
  EXPECT_EQ(sw->polygonStipple[0], 0x03020100u);
  EXPECT_EQ(sw->polygonStipple[31], 0x7F7E7D7Cu);
}

}  // namespace
}  // namespace zticd
