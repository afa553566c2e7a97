// The transfer summary from literal context states, and the colour-matrix and
// scale-and-bias stages on literal pixels.
#include "pixel/imaging.h"
#include "pixel/framebuffer_access.h"
#include "pixel/transfer_summary.h"
#include "pixel_test_support.h"

namespace zticd {
namespace {

// Runs pxComputeTransferState on hand-built context states and reads back the summary it leaves in
// the context, then runs the stages that carry out the colour-matrix and scale-and-bias steps. The
// fixture starts with an identity colour matrix and reducing filter borders, so a test changes
// just the state it is about. The summary is derived data: after a state change it is stale until
// the function runs again, except where a test writes imagingFlags itself to choose stages.
class PixelSummary : public PixelFixture {
 protected:
  PixelSummary() {
    colorMatrix_ = {};
    // Elements 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix.
    for (int i = 0; i < 4; ++i) colorMatrix_.matrix.m[5 * i] = 1.0f;
    // The summary judges the matrix by this kind, while the matrix stages multiply by the
    // elements. Tests below can therefore raise the flag with identity elements, or load elements
    // without touching the kind.
    colorMatrix_.matrix.kind = MK_IDENTITY;
    gc->transform.color.top = &colorMatrix_;
    for (ConvolutionFilterRecord& f : gc->pixel.filters) f.borderMode = GL_REDUCE;
  }
  TransferSummary& summary() { return gc->pixel.summary; }
  MatrixRecord colorMatrix_;
};

TEST_F(PixelSummary, IdentityStateTransfersNothing) {
  PxLookupTables& lt = gc->pixel.lookupTables;
  // Primed to 1 so that a cleared flag is the function's own doing. The first two are dropped even
  // when no transfer is active; colorTransferValid survives unless colour transfer is on.
  lt.transferValid = lt.indexToColorValid = lt.colorTransferValid = 1;
  // A value the function would not produce, which proves the default colour is rewritten even for
  // identity state.
  summary().defaultColor[0] = 9.0f;
  pxComputeTransferState(gc.get());
  EXPECT_EQ(summary().colorTransfer, 0u);
  EXPECT_EQ(summary().depthTransfer, 0u);
  EXPECT_EQ(summary().indexTransfer, 0u);
  EXPECT_EQ(summary().imagingFlags, 0u);
  expectBits({summary().defaultColor, summary().defaultColor + 4}, {0.0f, 0.0f, 0.0f, 1.0f}, "default colour");
  EXPECT_EQ(gc->pixel.lookupTables.transferValid, 0);
  EXPECT_EQ(gc->pixel.lookupTables.indexToColorValid, 0);
  EXPECT_EQ(gc->pixel.lookupTables.colorTransferValid, 1) << "kept while colour transfer is off";
}

// Colour, depth and index transfer are judged separately, by comparison with scale 1, bias 0 and
// zero shift, offset and map switches. A NaN scale compares unequal to 1 and so counts as active.
TEST_F(PixelSummary, EachTransferStateTurnsItsGroupOn) {
  struct Case {
    const char* what;
    void (*set)(PixelTransferState& x);
    uint32_t color, depth, index;
  } cases[] = {
      {"GL_MAP_COLOR", [](PixelTransferState& x) { x.mapColor = 1; }, 1, 0, 0},
      {"red scale", [](PixelTransferState& x) { x.scale[kPixelRed] = 0.5f; }, 1, 0, 0},
      {"alpha scale NaN", [](PixelTransferState& x) { x.scale[kPixelAlpha] = floatOf(0x7FC00000u); }, 1, 0, 0},
      {"blue bias", [](PixelTransferState& x) { x.bias[kPixelBlue] = -0.25f; }, 1, 0, 0},
      {"depth scale", [](PixelTransferState& x) { x.scale[kPixelDepth] = 2.0f; }, 0, 1, 0},
      {"depth bias", [](PixelTransferState& x) { x.bias[kPixelDepth] = 0.5f; }, 0, 1, 0},
      {"GL_MAP_STENCIL", [](PixelTransferState& x) { x.mapStencil = 1; }, 0, 0, 1},
      {"index shift", [](PixelTransferState& x) { x.indexShift = -1; }, 0, 0, 1},
      {"index offset", [](PixelTransferState& x) { x.indexOffset = 3; }, 0, 0, 1},
      {"zoom and post-matrix scale do not count", [](PixelTransferState& x) { x.zoomX = 2.0f, x.postColorMatrixScale[0] = 3.0f; }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Cases must not add up, so the transfer state is put back after each one.
    PixelTransferState saved = gc->pixel.transfer;
    c.set(gc->pixel.transfer);
    // Set again in each round because a colour case clears it, and the depth and index cases have
    // to find it set to show that they leave it alone.
    gc->pixel.lookupTables.colorTransferValid = 1;
    pxComputeTransferState(gc.get());
    EXPECT_EQ(summary().colorTransfer, c.color) << c.what;
    EXPECT_EQ(summary().depthTransfer, c.depth) << c.what;
    EXPECT_EQ(summary().indexTransfer, c.index) << c.what;
    EXPECT_EQ(gc->pixel.lookupTables.colorTransferValid, c.color ? 0 : 1) << c.what;
    gc->pixel.transfer = saved;
  }
}

// The default colour is what a format's absent channels turn into: (0, 0, 0, 1) sent through
// scale, bias and then either a clamp or the colour maps. Alpha starts at 1, so scale 0.5 and bias
// 0.125 give 0.625, whereas for red, green and blue only the bias shows.
TEST_F(PixelSummary, DefaultColourIsScaledBiasedAndClampedOrMapped) {
  PixelTransferState& x = gc->pixel.transfer;
  x.bias[kPixelRed] = 0.25f;
  pxComputeTransferState(gc.get());
  expectBits({summary().defaultColor, summary().defaultColor + 4}, {0.25f, 0.0f, 0.0f, 1.0f}, "red bias 0.25");
  x.bias[kPixelRed] = 2.0f;
  x.bias[kPixelBlue] = -1.0f;
  x.scale[kPixelAlpha] = 0.5f;
  x.bias[kPixelAlpha] = 0.125f;
  pxComputeTransferState(gc.get());
  expectBits({summary().defaultColor, summary().defaultColor + 4}, {1.0f, 0.0f, 0.0f, 0.625f}, "clamped");

  // With the maps: index = (size - 1) x v + 0.5 rounded to even, clamped.
  float red[4] = {0.1f, 0.2f, 0.3f, 0.4f}, green[2] = {0.5f, 0.6f}, blue[4] = {0.7f, 0.8f, 0.9f, 1.0f},
        alpha[4] = {0.01f, 0.02f, 0.03f, 0.04f};
  PixelMap* maps = gc->pixel.maps;
  maps[GL_PIXEL_MAP_R_TO_R - GL_PIXEL_MAP_I_TO_I] = {4, red};
  maps[GL_PIXEL_MAP_G_TO_G - GL_PIXEL_MAP_I_TO_I] = {2, green};
  maps[GL_PIXEL_MAP_B_TO_B - GL_PIXEL_MAP_I_TO_I] = {4, blue};
  maps[GL_PIXEL_MAP_A_TO_A - GL_PIXEL_MAP_I_TO_I] = {4, alpha};
  x.mapColor = 1;
  x.bias[kPixelRed] = 0.5f;    // 3 x 0.5 + 0.5 = 2.0: entry 2
  x.bias[kPixelGreen] = 0.25f; // 0.75: entry 1
  x.bias[kPixelBlue] = -1.0f;  // -2.5: entry 0
  x.scale[kPixelAlpha] = 1.0f;
  x.bias[kPixelAlpha] = 0.0f;  // 3.5 rounds to 4, clamped to 3
  pxComputeTransferState(gc.get());
  expectBits({summary().defaultColor, summary().defaultColor + 4}, {0.3f, 0.6f, 0.7f, 0.04f}, "mapped");
  // This tells two rounding rules apart. Here 0.5 is added before rounding to even, so 3 x 1/6 +
  // 0.5 = 1 picks entry 1; rounding the product 0.5 to even directly, as the pixel stages do,
  // would pick entry 0.
  x.bias[kPixelRed] = 1.0f / 6.0f;  // 1.0 exactly: entry 1
  pxComputeTransferState(gc.get());
  EXPECT_EQ(summary().defaultColor[0], 0.2f);
}

// One bit per imaging step, rising in the order the steps are applied, from the colour table at
// 0x40 to minmax at 0x4000. Tables and the histogram need both the enable and a non-zero width.
// Convolution and minmax need the enable alone, and the scale-and-bias and matrix bits have no
// enable at all: a value or kind other than the identity raises them.
TEST_F(PixelSummary, ImagingFlagsFollowEnablesAndWidths) {
  struct Case {
    const char* what;
    void (*set)(GlContext* gc);
    uint32_t flags;
  } cases[] = {
      {"colour table of width 0", [](GlContext* gc) { gc->enables.colorTable = 1; }, 0},
      {"colour table", [](GlContext* gc) { gc->enables.colorTable = 1, gc->pixel.colorTables[0].width = 4; }, 0x40},
      {"colour table defined, not enabled", [](GlContext* gc) { gc->pixel.colorTables[0].width = 4; }, 0},
      {"post-convolution table", [](GlContext* gc) { gc->enables.postConvolutionColorTable = 1, gc->pixel.colorTables[1].width = 1; }, 0x200},
      {"post-convolution table of width 0", [](GlContext* gc) { gc->enables.postConvolutionColorTable = 1; }, 0},
      {"post-matrix table", [](GlContext* gc) { gc->enables.postColorMatrixColorTable = 1, gc->pixel.colorTables[2].width = 2; }, 0x1000},
      {"post-matrix table of width 0", [](GlContext* gc) { gc->enables.postColorMatrixColorTable = 1; }, 0},
      {"1D convolution", [](GlContext* gc) { gc->enables.convolution1D = 1; }, 0x80},
      {"2D convolution", [](GlContext* gc) { gc->enables.convolution2D = 1; }, 0x80},
      {"separable", [](GlContext* gc) { gc->enables.separable2D = 1; }, 0x80},
      {"post-convolution scale", [](GlContext* gc) { gc->pixel.transfer.postConvolutionScale[2] = 2.0f; }, 0x100},
      {"post-convolution bias", [](GlContext* gc) { gc->pixel.transfer.postConvolutionBias[3] = 0.5f; }, 0x100},
      {"loaded colour matrix", [](GlContext* gc) { gc->transform.color.top->matrix.kind = MK_GENERAL; }, 0x400},
      {"affine colour matrix", [](GlContext* gc) { gc->transform.color.top->matrix.kind = MK_AXIS_ALIGNED; }, 0x400},
      {"post-matrix scale", [](GlContext* gc) { gc->pixel.transfer.postColorMatrixScale[0] = 0.0f; }, 0x800},
      {"post-matrix bias", [](GlContext* gc) { gc->pixel.transfer.postColorMatrixBias[1] = -1.0f; }, 0x800},
      {"histogram", [](GlContext* gc) { gc->enables.histogram = 1, gc->pixel.histogram.width = 8; }, 0x2000},
      {"histogram of width 0", [](GlContext* gc) { gc->enables.histogram = 1; }, 0},
      {"minmax before any glMinmax", [](GlContext* gc) { gc->enables.minmax = 1; }, 0x4000},
  };
  for (const Case& c : cases) {
    // Enables and widths would pile up in a shared context, so each case gets its own. It borrows
    // the fixture's transfer values, which are known to raise no flag.
    auto fresh = std::make_unique<GlContext>();
    fresh->pixel.transfer = gc->pixel.transfer;
    fresh->transform.color.top = &colorMatrix_;
    // The matrix record is shared by all rounds and two cases change its kind through the context,
    // so it is reset before the case runs.
    colorMatrix_.matrix.kind = MK_IDENTITY;
    c.set(fresh.get());
    pxComputeTransferState(fresh.get());
    EXPECT_EQ(fresh->pixel.summary.imagingFlags, c.flags) << c.what;
  }
}

// A filter of n taps under GL_REDUCE loses n - 1 pixels, stored as a negative change in size:
// width 3 gives -2, and 5 x 2 gives -4 and -1. The constant and replicate borders keep the size,
// so their shrink is 0. With both 2D enables on, the plain 2D filter is chosen over the separable
// one.
TEST_F(PixelSummary, FiltersAndTheirShrinks) {
  ConvolutionFilterRecord* f = gc->pixel.filters;
  f[0].width = 3;
  f[1].width = 5;
  f[1].height = 2;
  f[2].width = 7;
  f[2].height = 4;
  struct Case {
    const char* what;
    uint8_t c1, c2, sep;
    uint32_t border1, border2;
    int f1, f2;  // filter index, -1 none
    int32_t shrink1, shrinkW, shrinkH;
  } cases[] = {
      {"1D under reduce", 1, 0, 0, GL_REDUCE, GL_REDUCE, 0, -1, -2, 0, 0},
      {"1D with a constant border", 1, 0, 0, GL_CONSTANT_BORDER, GL_REDUCE, 0, -1, 0, 0, 0},
      {"2D wins over separable", 0, 1, 1, GL_REDUCE, GL_REDUCE, -1, 1, 0, -4, -1},
      {"separable alone", 0, 0, 1, GL_REDUCE, GL_REDUCE, -1, 2, 0, -6, -3},
      {"separable with a replicate border", 0, 0, 1, GL_REDUCE, GL_REPLICATE_BORDER, -1, 2, 0, 0, 0},
      {"1D and 2D", 1, 1, 0, GL_REDUCE, GL_REDUCE, 0, 1, -2, -4, -1},
      {"none", 0, 0, 0, GL_REDUCE, GL_REDUCE, -1, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    gc->enables.convolution1D = c.c1;
    gc->enables.convolution2D = c.c2;
    gc->enables.separable2D = c.sep;
    f[0].borderMode = c.border1;
    f[1].borderMode = f[2].borderMode = c.border2;
    // A marker value, so that an expected 0 has to be written and cannot be left over from the
    // round before.
    summary().shrink1DWidth = summary().shrink2DWidth = summary().shrink2DHeight = 99;
    pxComputeTransferState(gc.get());
    EXPECT_EQ(summary().filter1D, c.f1 < 0 ? nullptr : &f[c.f1]) << c.what;
    EXPECT_EQ(summary().filter2D, c.f2 < 0 ? nullptr : &f[c.f2]) << c.what;
    EXPECT_EQ(summary().shrink1DWidth, c.shrink1) << c.what;
    EXPECT_EQ(summary().shrink2DWidth, c.shrinkW) << c.what;
    EXPECT_EQ(summary().shrink2DHeight, c.shrinkH) << c.what;
  }
  gc->enables.convolution2D = 1;
  f[1].borderMode = GL_REDUCE;
  // Width - 1 would be -1 here and the span would appear to grow by a pixel. Width and height are
  // handled apart, so height 2 still shrinks by 1.
  f[1].width = 0;
  pxComputeTransferState(gc.get());
  EXPECT_EQ(summary().shrink2DWidth, 0) << "a width of 0 shrinks nothing";
  EXPECT_EQ(summary().shrink2DHeight, -1);
}

// Matrix and post-matrix scale-and-bias merge into one combined stage when both bits are set, and
// the table stage comes after it. Bits 0x40 and 0x200 belong to earlier steps and add nothing
// here.
TEST_F(PixelSummary, ColourMatrixStagesAreAppendedAsTheFlagsAsk) {
  struct Case {
    uint32_t flags;
    std::vector<PxStageFn> stages;
  } cases[] = {
      {0, {}},
      {0x400, {pxColorMatrixStage}},
      {0x800, {pxPostMatrixScaleBiasStage}},
      {0xC00, {pxColorMatrixScaleBiasStage}},
      {0x1000, {pxPostMatrixColorTableStage}},
      {0x1C00, {pxColorMatrixScaleBiasStage, pxPostMatrixColorTableStage}},
      {0x1400 | 0x40 | 0x200, {pxColorMatrixStage, pxPostMatrixColorTableStage}},
  };
  for (const Case& c : cases) {
    t->stageCount = 0;
    summary().imagingFlags = c.flags;
    EXPECT_TRUE(pxAddColorMatrixStages(t.get(), gc.get())) << std::hex << c.flags;
    // Fatal on mismatch, because the loop below indexes the expected stages and the transfer's
    // stage list by the same count.
    ASSERT_EQ(t->stageCount, static_cast<int32_t>(c.stages.size())) << std::hex << c.flags;
    for (size_t i = 0; i < c.stages.size(); ++i) EXPECT_EQ(t->stages[i], c.stages[i]) << std::hex << c.flags;
  }
  // Leaves room for one stage out of the two needed, the limit being 14. The combined stage goes
  // in and the table stage is refused, so a false result can leave the list partly extended: the
  // count ends at 14, not back at 13.
  t->stageCount = 13;
  summary().imagingFlags = 0x1C00;
  EXPECT_FALSE(pxAddColorMatrixStages(t.get(), gc.get())) << "the table stage no longer fits";
  EXPECT_EQ(t->stageCount, 14);
}

TEST_F(PixelSummary, ColourMatrixOnLiteralPixels) {
  float* m = colorMatrix_.matrix.m;
  // Elements are stored by column, and distinct values make a transposed product visible. Red of
  // the first pixel is 1 x 1 + 5 x 0.5 + 9 x 0.25 + 13 x 2 = 31.75; the second pixel has alpha
  // alone and so returns the last column, 13 to 16.
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
  std::vector<float> span = {1.0f, 0.5f, 0.25f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  expectBits(runFloats(pxColorMatrixStage, span.data(), 2, 4, 8),
             {31.75f, 35.5f, 39.25f, 43.0f, 13.0f, 14.0f, 15.0f, 16.0f}, "general matrix");
  // In place.
  t->spanPixels = 2;
  // Source and destination are the same buffer, so the stage has to read all four channels of a
  // pixel before writing the first. Otherwise the new red would feed into green, blue and alpha.
  pxColorMatrixStage(gc.get(), t.get(), span.data(), span.data());
  expectBits(span, {31.75f, 35.5f, 39.25f, 43.0f, 13.0f, 14.0f, 15.0f, 16.0f}, "in place");

  // Red and blue swapped, post-matrix alpha bias 0.5.
  const float swap[16] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) m[i] = swap[i];
  gc->pixel.transfer.postColorMatrixBias[3] = 0.5f;
  gc->pixel.transfer.postColorMatrixScale[1] = 2.0f;
  // The swap gives (0, 0.25, 1, 0.25); green scale 2 and alpha bias 0.5 then make it (0, 0.5, 1,
  // 0.75). The stage without the matrix starts from the unswapped pixel, so red stays 1 and blue
  // 0.
  const float pixel[4] = {1.0f, 0.25f, 0.0f, 0.25f};
  expectBits(runFloats(pxColorMatrixScaleBiasStage, pixel, 1, 4, 4), {0.0f, 0.5f, 1.0f, 0.75f},
             "matrix then post-matrix scale and bias");
  expectBits(runFloats(pxPostMatrixScaleBiasStage, pixel, 1, 4, 4), {1.0f, 0.5f, 0.0f, 0.75f},
             "post-matrix scale and bias alone");
  gc->transform.color.top = nullptr;
  expectBits(runFloats(pxColorMatrixStage, pixel, 1, 4, 4), {1.0f, 0.25f, 0.0f, 0.25f},
             "no colour-matrix stack: the identity");
}

TEST_F(PixelSummary, PostConvolutionScaleAndBiasOverFourPixelsAndATail) {
  PixelTransferState& x = gc->pixel.transfer;
  const float scale[4] = {0.5f, 2.0f, 1.0f, 1.0f}, bias[4] = {0.25f, 0.0f, -1.0f, 0.0f};
  for (int i = 0; i < 4; ++i) x.postConvolutionScale[i] = scale[i], x.postConvolutionBias[i] = bias[i];
  std::vector<float> in, want;
  // Five pixels make one group of four and one left over. Pixel p has p in all its channels, so
  // pixel 3 gives (1.75, 6, 2, 3). Results are not clamped: blue of pixel 0 is -1 and green of
  // pixel 4 is 8.
  for (int p = 0; p < 5; ++p) {
    const float v = static_cast<float>(p);
    in.insert(in.end(), {v, v, v, v});
    want.insert(want.end(), {0.25f + 0.5f * v, 2.0f * v, v - 1.0f, v});
  }
  // Asks for one float more than the 20 that five pixels fill. It must still hold the fill pattern
  // afterwards, and is dropped before the comparison so that the lengths agree.
  std::vector<float> out = runFloats(pxPostConvScaleBiasStage, in.data(), 5, 4, 21);
  EXPECT_EQ(bitsOf(out[20]), 0xCDCDCDCDu) << "nothing past five pixels";
  out.pop_back();
  expectBits(out, want, "post-convolution");
}

}  // namespace
}  // namespace zticd
