// Convolution of literal images: filters loaded through the exported GL
// functions, images run through the memory-to-memory transfer with the
// context's pixel-transfer operations; each border mode, each filter base
// format, separable filters (one taller than the ring's 16 rows), the 1D
// stage's exact width, and the stage selection.
#include <memory>

#include "imaging_test_support.h"
#include "pixel/pixel_pipeline.h"
#include "pixel/transfer_summary.h"

namespace zticd_test {
namespace {

using namespace zticd;

// A width x height image whose red is x + 10 y, green and blue 0, alpha 0.5.
std::vector<float> ramp(int32_t width, int32_t height) {
  std::vector<float> image;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) image.insert(image.end(), {static_cast<float>(x + 10 * y), 0.0f, 0.0f, 0.5f});
  return image;
}

// The red components of an RGBA image.
std::vector<float> reds(const std::vector<float>& image) {
  std::vector<float> r;
  for (size_t i = 0; i < image.size(); i += 4) r.push_back(image[i]);
  return r;
}

class ConvolutionTest : public ImagingTest {
 protected:
  void filter2D(GLenum internalFormat, int32_t width, int32_t height, GLenum format, const std::vector<float>& taps,
                GLenum mode) {
    zticd::glConvolutionFilter2D(GL_CONVOLUTION_2D, internalFormat, width, height, format, GL_FLOAT, taps.data());
    zticd::glConvolutionParameteri(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, static_cast<GLint>(mode));
    ASSERT_EQ(takeError(), 0u);
    gc->enables.convolution2D = 1;
  }
};

TEST_F(ConvolutionTest, EachBorderModeOnALiteralImage) {
  const std::vector<float> ones(9, 1.0f);
  const struct {
    const char* what;
    GLenum mode;
    int32_t outWidth, outHeight;
    std::vector<float> red;
  } cases[] = {
      // 9 x + 90 y + 99 for the windows that start at (x, y).
      {"reduce", GL_REDUCE, 3, 3, {99, 108, 117, 189, 198, 207, 279, 288, 297}},
      // The outer ring keeps the source; inside, 9 (x + 10 y).
      {"ignore", GL_IGNORE_BORDER_HP, 5, 5, {0,  1,  2,  3,  4,  10, 99,  108, 117, 14, 20, 189, 198,
                                             207, 24, 30, 279, 288, 297, 34, 40, 41,  42,  43,  44}},
      // Edges repeat the image's edge pixels.
      {"replicate", GL_REPLICATE_BORDER, 5, 5,
       {33,  39,  48,  57,  63,  93,  99,  108, 117, 123, 183, 189, 198,
        207, 213, 273, 279, 288, 297, 303, 333, 339, 348, 357, 363}},
      // Samples outside take the border colour (0 here).
      {"constant", GL_CONSTANT_BORDER, 5, 5,
       {22,  36,  42,  48,  34,  63,  99,  108, 117, 81,  123, 189, 198,
        207, 141, 183, 279, 288, 297, 201, 142, 216, 222, 228, 154}},
  };
  for (const auto& c : cases) {
    filter2D(GL_LUMINANCE, 3, 3, GL_LUMINANCE, ones, c.mode);
    const std::vector<float> out = transferRgba(ramp(5, 5), 5, 5, c.outWidth, c.outHeight);
    EXPECT_EQ(reds(out), c.red) << c.what;
    for (size_t i = 3; i < out.size(); i += 4) EXPECT_EQ(out[i], 0.5f) << c.what << " alpha passes";
  }
}

TEST_F(ConvolutionTest, BorderColourAndRowFiltersAtTheEdges) {
  // A filter of ones with border colour 1 on a black image: 5 at the
  // corners, 3 on the edges, 0 inside.
  filter2D(GL_RGBA, 3, 3, GL_RGBA, std::vector<float>(36, 1.0f), GL_CONSTANT_BORDER);
  const GLfloat white[4] = {1, 1, 1, 1};
  zticd::glConvolutionParameterfv(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_COLOR, white);
  std::vector<float> out = transferRgba(std::vector<float>(100, 0.0f), 5, 5, 5, 5);
  const std::vector<float> want = {5, 3, 3, 3, 5, 3, 0, 0, 0, 3, 3, 0, 0, 0, 3, 3, 0, 0, 0, 3, 5, 3, 3, 3, 5};
  EXPECT_EQ(reds(out), want);
  for (size_t i = 0; i < out.size(); i += 4) EXPECT_EQ(out[i + 3], out[i]) << "alpha is convolved too";

  // A 3 x 1 filter (0, 1, 0) under replicate returns the image unchanged.
  filter2D(GL_RGBA, 3, 1, GL_RGBA, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}, GL_REPLICATE_BORDER);
  const std::vector<float> image = ramp(4, 3);
  EXPECT_EQ(transferRgba(image, 4, 3, 4, 3), image);

  // A 1 x 2 filter (1, 2) in a border mode has no delay: output row o is
  // row o - 1 plus twice row o, the row above the image repeating row 0.
  filter2D(GL_LUMINANCE, 1, 2, GL_LUMINANCE, {1, 2}, GL_REPLICATE_BORDER);
  out = transferRgba({1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1}, 1, 3, 1, 3);
  EXPECT_EQ(reds(out), (std::vector<float>{3, 5, 8}));
}

TEST_F(ConvolutionTest, EachFilterBaseFormatConvolvesItsComponents) {
  // Rows (1, 2, 3, 4) x 10^y through a 1 x 2 filter under GL_REDUCE: output
  // row o is F0 row o + F1 row o + 1; passed components hold row o + 1.
  const std::vector<float> image = {1, 2, 3, 4, 10, 20, 30, 40, 100, 200, 300, 400};
  const struct {
    GLenum internalFormat, format;
    std::vector<float> taps;  // F0 then F1
    std::vector<float> out;
  } cases[] = {
      {GL_LUMINANCE, GL_LUMINANCE, {2, 3}, {32, 64, 96, 40, 320, 640, 960, 400}},
      {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, {2, 5, 3, 7}, {32, 64, 96, 300, 320, 640, 960, 3000}},
      {GL_ALPHA, GL_ALPHA, {5, 7}, {10, 20, 30, 300, 100, 200, 300, 3000}},
      {GL_INTENSITY, GL_LUMINANCE, {2, 3}, {32, 64, 96, 128, 320, 640, 960, 1280}},
      {GL_RGB, GL_RGB, {2, 2, 2, 3, 3, 3}, {32, 64, 96, 40, 320, 640, 960, 400}},
      {GL_RGBA, GL_RGBA, {2, 2, 2, 5, 3, 3, 3, 7}, {32, 64, 96, 300, 320, 640, 960, 3000}},
  };
  for (const auto& c : cases) {
    filter2D(c.internalFormat, 1, 2, c.format, c.taps, GL_REDUCE);
    EXPECT_EQ(transferRgba(image, 1, 3, 1, 2), c.out) << "general " << c.internalFormat;
    // The same filter as a separable one: a row of ones and the taps as
    // the column.
    gc->enables.convolution2D = 0;
    gc->enables.separable2D = 1;
    const int comps = static_cast<int>(c.taps.size() / 2);
    const std::vector<float> row(comps, 1.0f);
    zticd::glSeparableFilter2D(GL_SEPARABLE_2D, c.internalFormat, 1, 2, c.format, GL_FLOAT, row.data(),
                               c.taps.data());
    ASSERT_EQ(takeError(), 0u);
    EXPECT_EQ(transferRgba(image, 1, 3, 1, 2), c.out) << "separable " << c.internalFormat;
    gc->enables.separable2D = 0;
  }
}

TEST_F(ConvolutionTest, SeparableFiltersIncludingOneTallerThanTheRing) {
  // Row (1, 2, 1) and column (1, 0, -1) under GL_REDUCE on the ramp:
  // sum over k of V[k] (4 x + 4 + 40 (y + k)) = -80 for every window.
  gc->enables.separable2D = 1;
  const float row[3] = {1, 2, 1}, column[3] = {1, 0, -1};
  zticd::glSeparableFilter2D(GL_SEPARABLE_2D, GL_LUMINANCE, 3, 3, GL_LUMINANCE, GL_FLOAT, row, column);
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(reds(transferRgba(ramp(4, 4), 4, 4, 2, 2)), std::vector<float>(4, -80.0f));

  // A column of 17 ones: the ring grows to one row per filter row.
  const std::vector<float> tall(17, 1.0f);
  const float one = 1.0f;
  zticd::glSeparableFilter2D(GL_SEPARABLE_2D, GL_LUMINANCE, 1, 17, GL_LUMINANCE, GL_FLOAT, &one, tall.data());
  zticd::glConvolutionParameteri(GL_SEPARABLE_2D, GL_CONVOLUTION_BORDER_MODE, GL_REDUCE);
  ASSERT_EQ(takeError(), 0u);
  std::vector<float> image;
  for (int y = 0; y < 20; ++y) image.insert(image.end(), {static_cast<float>(y), 0, 0, 1});
  // Output row o sums rows o .. o + 16: 17 o + 136.
  EXPECT_EQ(reds(transferRgba(image, 1, 20, 1, 4)), (std::vector<float>{136, 153, 170, 187}));
  zticd::glConvolutionParameteri(GL_SEPARABLE_2D, GL_CONVOLUTION_BORDER_MODE, GL_REPLICATE_BORDER);
  const std::vector<float> out = reds(transferRgba(image, 1, 20, 1, 20));
  // Row 0: eight rows of 0 above and rows 0 .. 8; row 19: rows 11 .. 19 and eight more of 19.
  EXPECT_EQ(out[0], 36.0f);
  EXPECT_EQ(out[10], 170.0f);
  EXPECT_EQ(out[19], 287.0f);
}

TEST_F(ConvolutionTest, OneDimensionalFiltersWriteExactlyTheReducedWidth) {
  const float taps[3] = {1, 2, 3};
  zticd::glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_LUMINANCE, 3, GL_LUMINANCE, GL_FLOAT, taps);
  ASSERT_EQ(takeError(), 0u);
  gc->enables.convolution1D = 1;
  std::vector<float> image;
  for (int x = 1; x <= 5; ++x) image.insert(image.end(), {static_cast<float>(x), 0, 0, 1});
  // Two rows: the second starts again at the full width.
  std::vector<float> two = image;
  for (int x = 1; x <= 5; ++x) two.insert(two.end(), {static_cast<float>(10 * x), 0, 0, 1});
  const struct {
    GLenum mode;
    int32_t outWidth;
    std::vector<float> red;
  } cases[] = {
      {GL_REDUCE, 3, {14, 20, 26, 140, 200, 260}},
      {GL_CONSTANT_BORDER, 5, {8, 14, 20, 26, 14, 80, 140, 200, 260, 140}},
      {GL_REPLICATE_BORDER, 5, {9, 14, 20, 26, 29, 90, 140, 200, 260, 290}},
      {GL_IGNORE_BORDER_HP, 5, {1, 14, 20, 26, 5, 10, 140, 200, 260, 50}},
  };
  for (const auto& c : cases) {
    zticd::glConvolutionParameteri(GL_CONVOLUTION_1D, GL_CONVOLUTION_BORDER_MODE, static_cast<GLint>(c.mode));
    EXPECT_EQ(reds(transferRgba(two, 5, 2, c.outWidth, 2, 1)), c.red) << c.mode;
  }
  // The 2D filter is not used for a 1D image, nor the 1D filter for a 2D one.
  EXPECT_EQ(transferRgba(image, 5, 1, 5, 1, 2), image);
}

// Into a byte target the stages before the last work in the span buffers:
// a 5 x 3 ramp (red (x + 10 y) / 255) reduced by a 3 x 3 filter of ones
// leaves exactly three red bytes 99, 108 and 117 in a buffer of three.
TEST_F(ConvolutionTest, ReducedImageIntoAByteTargetOfItsOwnSize) {
  filter2D(GL_LUMINANCE, 3, 3, GL_LUMINANCE, std::vector<float>(9, 1.0f), GL_REDUCE);
  std::vector<float> image = ramp(5, 3);
  for (size_t i = 0; i < image.size(); i += 4) image[i] /= 255.0f;
  auto out = std::make_unique<uint8_t[]>(3);  // on the heap: a write past it is seen
  zticd::PixelTransfer* t = &gc->pixel.transferDescriptor;
  zticd::pxClearTransfer(t);
  t->zoomX = t->zoomY = 1.0f;
  zticd::pxSetSourceMemory(t, 5, 3, GL_RGBA, GL_FLOAT, image.data());
  zticd::pxSetTargetMemory(t, GL_RED, GL_UNSIGNED_BYTE, out.get());
  t->targetRowLength = 3;
  t->targetImageHeight = 1;
  zticd::pxComputeTargetAddressing(t);
  t->imageDimensions = 2;
  zticd::pxTransferImage(t, gc, 1);
  EXPECT_NEAR(out[0], 99, 1);
  EXPECT_NEAR(out[1], 108, 1);
  EXPECT_NEAR(out[2], 117, 1);
}

TEST_F(ConvolutionTest, PostConvolutionScaleBiasAndTableFollowTheFilter) {
  filter2D(GL_LUMINANCE, 1, 1, GL_LUMINANCE, {2}, GL_REDUCE);
  gc->pixel.transfer.postConvolutionScale[0] = 0.5f;
  gc->pixel.transfer.postConvolutionBias[0] = 0.25f;
  EXPECT_EQ(reds(transferRgba({0.5f, 0, 0, 1, 0.25f, 0, 0, 1}, 2, 1, 2, 1)), (std::vector<float>{0.75f, 0.5f}));
  const float table[2] = {0.125f, 0.875f};
  zticd::glColorTable(GL_POST_CONVOLUTION_COLOR_TABLE, GL_LUMINANCE, 2, GL_LUMINANCE, GL_FLOAT, table);
  gc->enables.postConvolutionColorTable = 1;
  EXPECT_EQ(reds(transferRgba({0.5f, 0, 0, 1, 0.0f, 0, 0, 1}, 2, 1, 2, 1)), (std::vector<float>{0.875f, 0.125f}));
  // The table applies without a filter too; the scale and bias do not.
  gc->enables.convolution2D = 0;
  EXPECT_EQ(reds(transferRgba({0.75f, 0, 0, 1, 0.25f, 0, 0, 1}, 2, 1, 2, 1)), (std::vector<float>{0.875f, 0.125f}));
}

// The span loops give the 2D stages a ring of 16 rows: a filter taller than
// that passes the source rows through and reads no ring row.
TEST(ConvolutionStages, AFilterTallerThanTheGivenRingPassesRowsThrough) {
  auto gc = std::make_unique<GlContext>();
  auto t = std::make_unique<PixelTransfer>();
  ConvolutionFilterRecord f = {};
  f.target = GL_SEPARABLE_2D, f.width = 1, f.height = 17, f.readFormat = GL_LUMINANCE;
  const struct {
    PxStageFn stage;
    int32_t row, ringRows;
    bool copied;
  } cases[] = {
      {pxConvolve2DBorderStage, 0, 0, true},  {pxConvolve2DBorderStage, 2, 16, true},
      {pxConvolve2DBorderStage, 3, 0, false}, {pxConvolve2DReduceStage, 2, 0, true},
      {pxConvolve2DReduceStage, 4, 0, false},
  };
  const float in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const auto& c : cases) {
    pxClearTransfer(t.get());
    t->hasDelayStage = &f;
    t->height = 3;
    t->spanPixels = 2;
    t->delayRow = c.row;
    t->ringRows = c.ringRows;
    std::vector<float> out(8, -1.0f);
    c.stage(gc.get(), t.get(), in, out.data());
    EXPECT_EQ(out, c.copied ? std::vector<float>(in, in + 8) : std::vector<float>(8, -1.0f)) << c.row;
    EXPECT_EQ(t->spanPixels, 2);
  }
}

TEST(ConvolutionStages, SelectionRecordsTheKernelAndTheDelays) {
  auto gc = std::make_unique<GlContext>();
  auto t = std::make_unique<PixelTransfer>();
  float storage[16 * 4] = {};
  const struct {
    const char* what;
    uint32_t target, mode, readFormat;
    int32_t width, height, dims;
    PxStageFn stage;
    PxConvKernelFn kernel;
    int32_t prime, flush;
  } cases[] = {
      {"1D reduce", GL_CONVOLUTION_1D, GL_REDUCE, GL_RGBA, 3, 1, 1, pxConvolve1DStage, pxConvKernelReduceRgba, 0, 0},
      {"1D constant", GL_CONVOLUTION_1D, GL_CONSTANT_BORDER, GL_ALPHA, 2, 1, 1, pxConvolve1DStage,
       pxConvKernelConstantAlpha, 0, 0},
      {"2D reduce 3 x 3", GL_CONVOLUTION_2D, GL_REDUCE, GL_LUMINANCE, 3, 3, 2, pxConvolve2DReduceStage,
       pxConvKernelReduceLuminance, 2, 0},
      {"2D ignore 3 x 3", GL_CONVOLUTION_2D, GL_IGNORE_BORDER_HP, GL_INTENSITY, 3, 3, 3, pxConvolve2DBorderStage,
       pxConvKernelIgnoreIntensity, 1, 1},
      {"2D replicate 2 rows", GL_CONVOLUTION_2D, GL_REPLICATE_BORDER, GL_LUMINANCE_ALPHA, 2, 2, 2,
       pxConvolve2DBorderStage, pxConvKernelReplicateLuminanceAlpha, 0, 0},
      {"separable constant 5 x 4", GL_SEPARABLE_2D, GL_CONSTANT_BORDER, GL_RGB, 5, 4, 2, pxConvolve2DBorderStage,
       pxSepKernelConstantRgb, 1, 1},
      {"separable reduce 1 x 16", GL_SEPARABLE_2D, GL_REDUCE, GL_RGBA, 1, 16, 2, pxConvolve2DReduceStage,
       pxSepKernelReduceRgba, 15, 0},
      {"separable replicate 5 x 5", GL_SEPARABLE_2D, GL_REPLICATE_BORDER, GL_ALPHA, 5, 5, 2, pxConvolve2DBorderStage,
       pxSepKernelReplicateAlpha, 2, 2},
      {"separable ignore", GL_SEPARABLE_2D, GL_IGNORE_BORDER_HP, GL_LUMINANCE, 1, 1, 2, pxConvolve2DBorderStage,
       pxSepKernelIgnoreLuminance, 0, 0},
  };
  for (const auto& c : cases) {
    ConvolutionFilterRecord f = {};
    f.target = c.target, f.borderMode = c.mode, f.readFormat = c.readFormat;
    f.width = c.width, f.height = c.height, f.image = storage;
    gc->pixel.summary = {};
    (c.dims == 1 ? gc->pixel.summary.filter1D : gc->pixel.summary.filter2D) = &f;
    pxClearTransfer(t.get());
    t->imageDimensions = c.dims;
    pxAppendStage(t.get(), pxCopySpan);
    pxAddConvolutionStages(gc.get(), t.get());
    ASSERT_EQ(t->stageCount, 2) << c.what;
    EXPECT_EQ(t->stages[1], c.stage) << c.what;
    EXPECT_EQ(reinterpret_cast<PxConvKernelFn>(t->convolutionKernel), c.kernel) << c.what;
    EXPECT_EQ(t->hasDelayStage, &f) << c.what;
    EXPECT_EQ(t->delayStage, 1) << c.what;
    EXPECT_EQ(t->primeRows, c.prime) << c.what;
    EXPECT_EQ(t->flushRows, c.flush) << c.what;
  }
  // No stage: a filter without storage, without entries, of an unknown
  // format or border mode, or an image of no dimension; the post-convolution
  // table is appended all the same, the scale and bias only after a filter.
  const struct {
    const char* what;
    bool storage;
    int32_t width;
    uint32_t readFormat, mode;
    int32_t dims;
  } none[] = {
      {"no storage", false, 3, GL_RGBA, GL_REDUCE, 2},   {"no entries", true, 0, GL_RGBA, GL_REDUCE, 2},
      {"red", true, 3, GL_RED, GL_REDUCE, 2},            {"wrap border", true, 3, GL_RGBA, 0x81D4, 2},
      {"memory image", true, 3, GL_RGBA, GL_REDUCE, 0},  {"rectangle", true, 3, GL_RGBA, GL_REDUCE, 5},
  };
  for (const auto& c : none) {
    ConvolutionFilterRecord f = {};
    f.target = GL_CONVOLUTION_2D, f.borderMode = c.mode, f.readFormat = c.readFormat;
    f.width = c.width, f.height = 3, f.image = c.storage ? storage : nullptr;
    gc->pixel.summary = {};
    gc->pixel.summary.filter2D = &f;
    gc->pixel.summary.imagingFlags = kPxImagingPostConvScaleBias | kPxImagingPostConvColorTable;
    pxClearTransfer(t.get());
    t->imageDimensions = c.dims;
    pxAddConvolutionStages(gc.get(), t.get());
    ASSERT_EQ(t->stageCount, 1) << c.what;
    EXPECT_EQ(t->stages[0], pxPostConvColorTableStage) << c.what;
    EXPECT_EQ(t->hasDelayStage, nullptr) << c.what;
  }
}

}  // namespace
}  // namespace zticd_test
