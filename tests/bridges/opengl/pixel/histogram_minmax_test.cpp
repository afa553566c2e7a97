// Histogram and minmax through the exported GL functions: definitions and
// their errors, counts and extremes of literal spans run through the pixel
// pipeline, sinks, reads with reset, parameter queries and back-end
// notifications; and the stages and their selection on literal spans.
#include <algorithm>
#include <limits>

#include "imaging_test_support.h"
#include "pixel/transfer_summary.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Drives histogram and minmax at two levels. The ImagingTest cases define a record with
// glHistogram or glMinmax, set its enable field on the context, push a small RGBA image through
// transferRgba and read the result back with the GL calls. The state they share is the context's
// two records, its dirty words and error latch, and the global gHwCalls list that the recorders
// append to. The HistogramMinmaxStages cases make no GL calls: they fill a bare context by hand
// and call the stage functions, or the function that selects them, directly.
constexpr uint32_t kNoError = 0;
constexpr uint32_t kTooLarge = 0x8031;

// Lets floats be compared by bit pattern. A NaN never equals itself under ==, so a copied NaN can
// only be checked this way.
inline uint32_t bitsOfFloat(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
inline float floatFromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// The order of the cases matters, since they share one record. The 16384-bin RGBA case follows a
// successful 8192-bin one, so its width of 0 shows that a too-large request empties the record
// instead of keeping the old definition. The limit is on counters, not bins: 8192 x 4 = 32768 and
// 32768 x 1 pass, while 16384 x 4 = 65536 fails.
TEST_F(ImagingTest, HistogramDefinitionsCheckTargetFormatAndWidth) {
  gc->hw.histogram = recordCall<98, uint32_t, uint32_t, uint32_t, uint32_t>;
  const struct {
    const char* what;
    GLenum target;
    GLsizei width;
    GLenum internalFormat;
    uint32_t error;
    // -1 marks a target that has no record, for which the width query is skipped.
    GLint width_after;  // of the target's record
    // Whether the back end is notified. A refused, empty or proxy definition stays silent.
    bool told;
  } cases[] = {
      {"below the targets", GL_HISTOGRAM - 1, 4, GL_RGBA, GL_INVALID_ENUM, -1, false},
      {"above the targets", GL_PROXY_HISTOGRAM + 1, 4, GL_RGBA, GL_INVALID_ENUM, -1, false},
      {"intensity", GL_HISTOGRAM, 4, GL_INTENSITY, GL_INVALID_ENUM, 0, false},
      {"intensity 8", GL_HISTOGRAM, 4, GL_INTENSITY8, GL_INVALID_ENUM, 0, false},
      {"float format", GL_HISTOGRAM, 4, 0x8814, GL_INVALID_ENUM, 0, false},
      {"width 5", GL_HISTOGRAM, 5, GL_RGBA, GL_INVALID_VALUE, 0, false},
      {"width -2", GL_HISTOGRAM, -2, GL_RGBA, GL_INVALID_VALUE, 0, false},
      {"empty", GL_HISTOGRAM, 0, GL_RGBA, kNoError, 0, false},
      {"8192 RGBA bins", GL_HISTOGRAM, 8192, GL_RGBA, kNoError, 8192, true},
      {"16384 RGBA bins", GL_HISTOGRAM, 16384, GL_RGBA, kTooLarge, 0, false},
      {"32768 luminance bins", GL_HISTOGRAM, 32768, GL_LUMINANCE16, kNoError, 32768, true},
      {"R3_G3_B2", GL_HISTOGRAM, 2, GL_R3_G3_B2, kNoError, 2, true},
      {"proxy too large", GL_PROXY_HISTOGRAM, 16384, GL_RGBA, kNoError, 0, false},
      {"proxy", GL_PROXY_HISTOGRAM, 64, GL_LUMINANCE_ALPHA, kNoError, 64, false},
  };
  for (const auto& c : cases) {
    const size_t before = gHwCalls.size();
    zticd::glHistogram(c.target, c.width, c.internalFormat, GL_FALSE);
    EXPECT_EQ(takeError(), c.error) << c.what;
    // Counts only what this case added, because the list keeps growing over the whole table.
    EXPECT_EQ(gHwCalls.size() - before, c.told ? 1u : 0u) << c.what;
    if (c.width_after < 0) continue;
    GLint width = -1;
    zticd::glGetHistogramParameteriv(c.target, GL_HISTOGRAM_WIDTH, &width);
    EXPECT_EQ(width, c.width_after) << c.what;
  }
  // The last proxy definition succeeded with 64 bins, yet a proxy only records the parameters and
  // gets no counters.
  EXPECT_EQ(gc->pixel.proxyHistogram.counts, nullptr);
  // The three accepted non-proxy definitions with bins: 8192, 32768 and 2. The last call's
  // arguments are the target, the width, the internal format just as the caller gave it, and the
  // sink flag.
  ASSERT_EQ(gHwCalls.size(), 3u);
  EXPECT_EQ(gHwCalls.back().args, (std::vector<uint64_t>{GL_HISTOGRAM, 2, GL_R3_G3_B2, 0}));
  // Masked, because other bits of word 0 may be set as well; word 7 must match exactly.
  EXPECT_EQ(swWord(0) & 0x80u, 0x80u);
  EXPECT_EQ(swWord(7), 0x800u);

  // The queries: every pname in both forms.
  zticd::glHistogram(GL_HISTOGRAM, 16, GL_LUMINANCE8_ALPHA8, GL_TRUE);
  const struct {
    GLenum pname;
    GLint value;
  } queries[] = {
      {GL_HISTOGRAM_WIDTH, 16},      {GL_HISTOGRAM_FORMAT, GL_LUMINANCE8_ALPHA8}, {GL_HISTOGRAM_RED_SIZE, 0},
      {GL_HISTOGRAM_GREEN_SIZE, 0},  {GL_HISTOGRAM_BLUE_SIZE, 0},               {GL_HISTOGRAM_ALPHA_SIZE, 32},
      {GL_HISTOGRAM_LUMINANCE_SIZE, 32}, {GL_HISTOGRAM_SINK, 1},
  };
  for (const auto& q : queries) {
    // Both start at -1, which no query in the table returns, so a query that writes nothing is
    // caught.
    GLint i = -1;
    GLfloat f = -1;
    zticd::glGetHistogramParameteriv(GL_HISTOGRAM, q.pname, &i);
    zticd::glGetHistogramParameterfv(GL_HISTOGRAM, q.pname, &f);
    EXPECT_EQ(i, q.value) << q.pname;
    EXPECT_EQ(f, static_cast<float>(q.value)) << q.pname;
  }
  EXPECT_EQ(takeError(), kNoError);
  // The sizes of the colour formats.
  const struct {
    GLenum internalFormat;
    GLint sizes[5];  // red, green, blue, alpha, luminance
  } formats[] = {{GL_RGB5, {32, 32, 32, 0, 0}}, {GL_RGBA12, {32, 32, 32, 32, 0}}, {GL_ALPHA4, {0, 0, 0, 32, 0}}};
  const GLenum sizeNames[5] = {GL_HISTOGRAM_RED_SIZE, GL_HISTOGRAM_GREEN_SIZE, GL_HISTOGRAM_BLUE_SIZE,
                               GL_HISTOGRAM_ALPHA_SIZE, GL_HISTOGRAM_LUMINANCE_SIZE};
  // A component that the format has reports 32 bits whatever its own depth, because the counters
  // are 32-bit: GL_RGB5 gives 32, not 5. A component that it lacks reports 0. The proxy answers
  // these queries like the real target.
  for (const auto& f : formats) {
    zticd::glHistogram(GL_PROXY_HISTOGRAM, 8, f.internalFormat, GL_FALSE);
    for (int k = 0; k < 5; ++k) {
      GLint size = -1;
      zticd::glGetHistogramParameteriv(GL_PROXY_HISTOGRAM, sizeNames[k], &size);
      EXPECT_EQ(size, f.sizes[k]) << f.internalFormat << " size " << k;
    }
  }
  GLint v = -1;
  zticd::glGetHistogramParameteriv(GL_HISTOGRAM, GL_MINMAX_FORMAT, &v);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(v, 0) << "an unknown pname writes 0";
  // Set again because the query before wrote 0; otherwise the unknown target could not be told
  // from the unknown pname.
  v = -1;
  zticd::glGetHistogramParameteriv(GL_MINMAX, GL_HISTOGRAM_WIDTH, &v);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(v, -1) << "an unknown target writes nothing";
  // Target and pname are both valid here, so the error comes from the null result pointer alone.
  zticd::glGetHistogramParameterfv(GL_HISTOGRAM, GL_HISTOGRAM_WIDTH, nullptr);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
}

// A component is clamped to 0..1, multiplied by width - 1 and rounded to the nearest bin. With 4
// bins, 0.7 gives 2.1 and lands in bin 2, 0.9 gives 2.7 and lands in bin 3, and -1.0 and 1.2 land
// in the end bins.
TEST_F(ImagingTest, HistogramCountsALiteralSpanAndReadsWithReset) {
  zticd::glHistogram(GL_HISTOGRAM, 4, GL_RGBA, GL_FALSE);
  ASSERT_EQ(takeError(), kNoError);
  gc->enables.histogram = 1;
  // Bins of 4: 0.5 -> 2, 0.1 -> 0, 1.2 -> 3, -1.0 -> 0, 0.7 -> 2, 0.9 -> 3.
  const std::vector<float> image = {0.5f, 0.1f, 1.2f, -1.0f, 0.7f, 0.9f, 0.5f, 0.1f, 0.4f, 0.3f, 0.2f, 1.0f};
  const std::vector<float> out = transferRgba(image, 3, 1, 3, 1);
  EXPECT_EQ(out, image) << "the pass-on stage hands the pixels on";
  GLuint counts[4 * 4] = {};
  // GL_TRUE clears the counters after they are returned, which the next read relies on.
  zticd::glGetHistogram(GL_HISTOGRAM, GL_TRUE, GL_RGBA, GL_UNSIGNED_INT, counts);
  EXPECT_EQ(takeError(), kNoError);
  // counts[bin * 4 + component]: R 0.5, 0.7, 0.4 -> 2, 2, 1; G 0.1, 0.9, 0.3 -> 0, 3, 1; B 1.2, 0.5, 0.2 -> 3, 2, 1;
  // A -1.0, 0.1, 1.0 -> 0, 0, 3.
  EXPECT_EQ(std::vector<GLuint>(counts, counts + 16),
            (std::vector<GLuint>{0, 1, 0, 2, 1, 1, 1, 0, 2, 0, 1, 0, 0, 1, 1, 1}));
  GLfloat asFloat[16] = {};
  zticd::glGetHistogram(GL_HISTOGRAM, GL_FALSE, GL_RGBA, GL_FLOAT, asFloat);
  EXPECT_EQ(std::vector<GLfloat>(asFloat, asFloat + 16), std::vector<GLfloat>(16, 0.0f)) << "cleared by the reset";
  // Fills the cleared counters again. The two reads below pass GL_FALSE, so both see this one
  // transfer.
  transferRgba(image, 3, 1, 3, 1);
  // Luminance is read from the red counts alone: red fell into bins 2, 2 and 1, giving 0, 1, 2, 0.
  // A sum of red, green and blue would give 1, 3, 3, 2.
  zticd::glGetHistogram(GL_HISTOGRAM, GL_FALSE, GL_LUMINANCE, GL_FLOAT, asFloat);
  EXPECT_EQ(std::vector<GLfloat>(asFloat, asFloat + 4), (std::vector<GLfloat>{0, 1, 2, 0})) << "counts as numbers";
  uint16_t shorts[4] = {};
  // Integer reads return the plain count too: 2 arrives as 2 and is not scaled to the range of the
  // type.
  zticd::glGetHistogram(GL_HISTOGRAM, GL_FALSE, GL_ALPHA, GL_UNSIGNED_SHORT, shorts);
  EXPECT_EQ(std::vector<uint16_t>(shorts, shorts + 4), (std::vector<uint16_t>{2, 0, 0, 1}));

  // glResetHistogram clears and tells the back end.
  gc->hw.resetHistogram = recordCall<99, uint32_t>;
  // Defining the histogram has already marked dirty words. They are cleared so that the check of
  // word 7 sees only the reset.
  std::memset(&gc->dirty, 0, sizeof gc->dirty);
  zticd::glResetHistogram(GL_HISTOGRAM);
  // Index 3 is the alpha counter of bin 0, which held 2 before the reset. Index 0 was 0 already
  // and would prove nothing.
  EXPECT_EQ(gc->pixel.histogram.counts[3], 0u);
  ASSERT_EQ(gHwCalls.size(), 1u);
  EXPECT_EQ(gHwCalls[0].args, (std::vector<uint64_t>{GL_HISTOGRAM}));
  EXPECT_EQ(swWord(7), 0x800u);
  zticd::glResetHistogram(GL_PROXY_HISTOGRAM);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
}

// Unknown targets, formats and types give GL_INVALID_ENUM, and so does a type whose extension is
// off. A known packed type that does not fit the format gives GL_INVALID_OPERATION, except
// 10F_11F_11F with RGBA, which is an enum error. Minmax may be read into a matching packed type
// such as 5_6_5, while a histogram may not.
TEST_F(ImagingTest, HistogramAndMinmaxReadsCheckFormatAndType) {
  // The extension table is global. setExtension saves the old value and TearDown puts it back, so
  // the switches do not leak into other tests.
  setExtension(kExt_GL_EXT_packed_float, 1);
  setExtension(kExt_GL_EXT_texture_shared_exponent, 1);
  setExtension(kExt_GL_ARB_half_float_pixel, 0);
  zticd::glHistogram(GL_HISTOGRAM, 2, GL_RGB, GL_FALSE);
  zticd::glMinmax(GL_MINMAX, GL_RGB, GL_FALSE);
  const struct {
    GLenum target, format, type;
    uint32_t error;
  } cases[] = {
      {GL_PROXY_HISTOGRAM, GL_RGBA, GL_FLOAT, GL_INVALID_ENUM},
      {GL_HISTOGRAM, GL_COLOR_INDEX, GL_FLOAT, GL_INVALID_ENUM},
      {GL_HISTOGRAM, GL_RGBA, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_INVALID_ENUM},
      // A packed type that matches the format passes the checks, but the
      // counts cannot be packed into it: refused before anything is written.
      {GL_HISTOGRAM, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_INVALID_OPERATION},
      {GL_HISTOGRAM, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, GL_INVALID_OPERATION},
      {GL_HISTOGRAM, GL_BGR, GL_UNSIGNED_BYTE_2_3_3_REV, GL_INVALID_OPERATION},
      {GL_HISTOGRAM, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, GL_INVALID_OPERATION},
      {GL_HISTOGRAM, GL_ABGR_EXT, GL_UNSIGNED_INT_10_10_10_2, GL_INVALID_OPERATION},
      {GL_MINMAX, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kNoError},
      {GL_HISTOGRAM, GL_RGBA, GL_UNSIGNED_INT_5_9_9_9_REV, GL_INVALID_OPERATION},
      {GL_HISTOGRAM, GL_RGBA, GL_HALF_FLOAT, GL_INVALID_ENUM},
      {GL_HISTOGRAM, GL_RGBA, GL_BITMAP, GL_INVALID_ENUM},
      {GL_MINMAX + 1, GL_RGBA, GL_FLOAT, GL_INVALID_ENUM},
      {GL_MINMAX, GL_DEPTH_COMPONENT, GL_FLOAT, GL_INVALID_ENUM},
      {GL_MINMAX, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5_REV, GL_INVALID_OPERATION},
  };
  uint8_t sink[64] = {};
  for (const auto& c : cases) {
    // The target picks the function, so the bad target GL_MINMAX + 1 is tried on glGetMinmax.
    if (c.target == GL_HISTOGRAM || c.target == GL_PROXY_HISTOGRAM)
      zticd::glGetHistogram(c.target, GL_FALSE, c.format, c.type, sink);
    else
      zticd::glGetMinmax(c.target, GL_FALSE, c.format, c.type, sink);
    EXPECT_EQ(takeError(), c.error) << c.target << " " << c.format << " " << c.type;
  }
  // The same read gave GL_INVALID_OPERATION in the table. With the extension off, the type itself
  // is unknown and is refused earlier, as an enum error.
  setExtension(kExt_GL_EXT_packed_float, 0);
  zticd::glGetHistogram(GL_HISTOGRAM, GL_FALSE, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, sink);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  setExtension(kExt_GL_EXT_texture_shared_exponent, 0);
  zticd::glGetMinmax(GL_MINMAX, GL_FALSE, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, sink);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));

  // A histogram without counters writes nothing.
  zticd::glHistogram(GL_HISTOGRAM, 0, GL_RGB, GL_FALSE);
  // The fill must be a nonzero pattern, since 0 is a valid count and would hide a write.
  std::memset(sink, 0x5A, sizeof sink);
  zticd::glGetHistogram(GL_HISTOGRAM, GL_TRUE, GL_RGB, GL_UNSIGNED_BYTE, sink);
  EXPECT_EQ(takeError(), kNoError);
  EXPECT_EQ(sink[0], 0x5A);
}

// Minmax does not clamp as the histogram does: the blue values -2.0 and 3.0 come back as they are.
TEST_F(ImagingTest, MinmaxKeepsTheExtremesOfALiteralSpan) {
  gc->hw.minmax = recordCall<100, uint32_t, uint32_t, uint32_t>;
  gc->hw.resetMinmax = recordCall<101, uint32_t>;
  zticd::glMinmax(GL_MINMAX, GL_RGB8, GL_FALSE);
  ASSERT_EQ(takeError(), kNoError);
  ASSERT_EQ(gHwCalls.size(), 1u);
  EXPECT_EQ(gHwCalls[0].args, (std::vector<uint64_t>{GL_MINMAX, GL_RGB8, 0}));
  EXPECT_EQ(swWord(7), 0x1000u);
  gc->enables.minmax = 1;
  const std::vector<float> image = {0.5f, 0.25f, -2.0f, 0.3f, 0.75f, 0.125f, 3.0f, 0.9f, 0.6f, 0.5f, 0.0f, 0.1f};
  EXPECT_EQ(transferRgba(image, 3, 1, 3, 1), image);
  // The minima of all four components come first, then the four maxima.
  float mm[8] = {};
  zticd::glGetMinmax(GL_MINMAX, GL_TRUE, GL_RGBA, GL_FLOAT, mm);
  EXPECT_EQ(takeError(), kNoError);
  // Alpha comes from the pack expansion of an RGB record, not from the pixels.
  EXPECT_EQ(std::vector<float>(mm, mm + 8),
            (std::vector<float>{0.5f, 0.125f, -2.0f, 1.0f, 0.75f, 0.5f, 3.0f, 1.0f}));
  // After the reset, the extremes are the largest finite float and its negative.
  EXPECT_EQ(gc->pixel.minmax.values[0], floatFromBits(0x7F7FFFFF));
  // An RGB record is packed as three minima and then three maxima, so index 5 is the blue maximum.
  EXPECT_EQ(gc->pixel.minmax.values[5], floatFromBits(0xFF7FFFFF));

  // A luminance-alpha minmax: both maxima read back as the lowest float.
  zticd::glMinmax(GL_MINMAX, GL_LUMINANCE_ALPHA, GL_TRUE);
  // Drops the notification of glMinmax, so that the single call expected below is the reset's.
  gHwCalls.clear();
  zticd::glResetMinmax(GL_MINMAX);
  ASSERT_EQ(gHwCalls.size(), 1u);
  EXPECT_EQ(gHwCalls[0].slot, 101);
  EXPECT_EQ(gHwCalls[0].args, (std::vector<uint64_t>{GL_MINMAX}));
  float la[4] = {};
  zticd::glGetMinmax(GL_MINMAX, GL_FALSE, GL_LUMINANCE_ALPHA, GL_FLOAT, la);
  EXPECT_EQ(std::vector<float>(la, la + 4), (std::vector<float>{floatFromBits(0x7F7FFFFF), floatFromBits(0x7F7FFFFF),
                                                              floatFromBits(0xFF7FFFFF), floatFromBits(0xFF7FFFFF)}));

  // Parameters.
  GLint format = 0;
  GLfloat sink = 0;
  zticd::glGetMinmaxParameteriv(GL_MINMAX, GL_MINMAX_FORMAT, &format);
  zticd::glGetMinmaxParameterfv(GL_MINMAX, GL_MINMAX_SINK, &sink);
  EXPECT_EQ(format, GL_LUMINANCE_ALPHA);
  EXPECT_EQ(sink, 1.0f);
  // Both refused queries leave this value alone. The histogram query differs: it writes 0 for an
  // unknown pname.
  GLint untouched = -3;
  zticd::glGetMinmaxParameteriv(GL_MINMAX, GL_HISTOGRAM_SINK, &untouched);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  zticd::glGetMinmaxParameteriv(GL_HISTOGRAM, GL_MINMAX_FORMAT, &untouched);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(untouched, -3);
  const struct {
    GLenum target, internalFormat;
  } refused[] = {{GL_HISTOGRAM, GL_RGBA}, {GL_MINMAX, GL_INTENSITY}, {GL_MINMAX, 0x881A}, {GL_MINMAX, 3}};
  for (const auto& r : refused) {
    zticd::glMinmax(r.target, r.internalFormat, GL_FALSE);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM)) << r.internalFormat;
  }
  zticd::glResetMinmax(GL_HISTOGRAM);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  // None of the refused definitions above has touched the record.
  EXPECT_EQ(gc->pixel.minmax.internalFormat, static_cast<uint32_t>(GL_LUMINANCE_ALPHA));
}

// A sink consumes the span, so no later stage runs and nothing is stored. The target then keeps
// the -9.0 that transferRgba fills it with.
TEST_F(ImagingTest, AHistogramSinkEndsThePipelineBeforeMinmax) {
  zticd::glHistogram(GL_HISTOGRAM, 2, GL_LUMINANCE, GL_TRUE);
  zticd::glMinmax(GL_MINMAX, GL_RGBA, GL_FALSE);
  gc->enables.histogram = gc->enables.minmax = 1;
  const std::vector<float> image = {0.2f, 0.3f, 0.4f, 0.5f, 0.9f, 0.8f, 0.7f, 0.6f};
  const std::vector<float> out = transferRgba(image, 2, 1, 2, 1);
  EXPECT_EQ(out, std::vector<float>(8, -9.0f)) << "nothing is stored";
  // Red stands for luminance. With 2 bins, 0.2 falls into bin 0 and 0.9 into bin 1.
  EXPECT_EQ(gc->pixel.histogram.counts[0], 1u);
  EXPECT_EQ(gc->pixel.histogram.counts[1], 1u);
  EXPECT_EQ(gc->pixel.minmax.values[0], floatFromBits(0x7F7FFFFF)) << "minmax untouched";
  // A minmax sink stores nothing either; the histogram before it counts on.
  zticd::glHistogram(GL_HISTOGRAM, 2, GL_LUMINANCE, GL_FALSE);
  zticd::glMinmax(GL_MINMAX, GL_ALPHA, GL_TRUE);
  EXPECT_EQ(transferRgba(image, 2, 1, 2, 1), std::vector<float>(8, -9.0f));
  // The new definition started from zeroed counters, so two pixels make 2. Counters kept from the
  // first transfer would make 4.
  EXPECT_EQ(gc->pixel.histogram.counts[0] + gc->pixel.histogram.counts[1], 2u);
  EXPECT_EQ(gc->pixel.minmax.values[0], 0.5f);
  EXPECT_EQ(gc->pixel.minmax.values[1], 0.6f);
  // A histogram of width 0 installs no stage.
  zticd::glHistogram(GL_HISTOGRAM, 0, GL_RGBA, GL_TRUE);
  // Minmax has to stop being a sink as well, or it would still keep the pixels from the target.
  // The histogram's own sink flag has no effect at width 0.
  zticd::glMinmax(GL_MINMAX, GL_RGBA, GL_FALSE);
  EXPECT_EQ(transferRgba(image, 2, 1, 2, 1), image);
}

TEST(HistogramMinmaxStages, EachFamilyCountsItsComponents) {
  auto gc = std::make_unique<GlContext>();
  auto t = std::make_unique<PixelTransfer>();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Two RGBA pixels. The second has a NaN in green, which must be counted in bin 0 but must not
  // disturb the extremes.
  const float in[2 * 4] = {0.1f, 0.5f, 0.9f, 1.0f, 0.6f, nan, -0.5f, 0.3f};
  uint32_t counts[4 * 4];
  HistogramRecord& h = gc->pixel.histogram;
  // The record points at the test's own array, which has room for 4 bins of the largest family,
  // RGBA.
  h.counts = counts;
  h.width = 4;
  const struct {
    PxStageFn stage;
    bool sink;
    // The counters of one bin lie side by side. For luminance-alpha, index 0 is luminance bin 0,
    // index 1 is alpha bin 0 and index 2 is luminance bin 1.
    std::vector<uint32_t> counts;  // n x 4 bins
  } cases[] = {
      // bins: 0.1 -> 0, 0.5 -> 2, 0.9 -> 3, 1.0 -> 3, 0.6 -> 2, NaN -> 0, -0.5 -> 0, 0.3 -> 1
      {pxHistogramAlphaStage, false, {0, 1, 0, 1}},
      {pxHistogramSinkAlphaStage, true, {0, 1, 0, 1}},
      {pxHistogramLuminanceStage, false, {1, 0, 1, 0}},
      {pxHistogramSinkLuminanceStage, true, {1, 0, 1, 0}},
      {pxHistogramLuminanceAlphaStage, false, {1, 0, 0, 1, 1, 0, 0, 1}},
      {pxHistogramSinkLuminanceAlphaStage, true, {1, 0, 0, 1, 1, 0, 0, 1}},
      {pxHistogramRgbStage, false, {1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1}},
      {pxHistogramSinkRgbStage, true, {1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1}},
      {pxHistogramRgbaStage, false, {1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1}},
      {pxHistogramSinkRgbaStage, true, {1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    std::fill(std::begin(counts), std::end(counts), 0u);
    t->spanPixels = 2;
    float out[8];
    // -1 does not occur in the input, so it shows whether the stage copied the span or, as a sink,
    // left the output alone.
    std::fill(std::begin(out), std::end(out), -1.0f);
    c.stage(gc.get(), t.get(), in, out);
    EXPECT_EQ(std::vector<uint32_t>(counts, counts + c.counts.size()), c.counts);
    EXPECT_EQ(out[0], c.sink ? -1.0f : 0.1f);
    EXPECT_EQ(bitsOfFloat(out[5]), c.sink ? bitsOfFloat(-1.0f) : bitsOfFloat(nan));
  }
  // A counter wraps at 2^32; a histogram without counters counts nothing.
  counts[0] = 0xFFFFFFFFu;
  // With a single bin every value lands in counts[0], so one pixel takes it from 0xFFFFFFFF to 0.
  h.width = 1;
  t->spanPixels = 1;
  // A null output is allowed here because a sink stage does not write to it.
  pxHistogramSinkLuminanceStage(gc.get(), t.get(), in, nullptr);
  EXPECT_EQ(counts[0], 0u);
  // The width stays 1, so the stage has to go by the null pointer. The check is that the call
  // returns.
  h.counts = nullptr;
  pxHistogramSinkRgbaStage(gc.get(), t.get(), in, nullptr);

  // Minmax: strict tests, a NaN changes nothing.
  MinmaxRecord& m = gc->pixel.minmax;
  const struct {
    PxStageFn stage;
    uint32_t base;
    std::vector<float> values;
  } minmax[] = {
      {pxMinmaxAlphaStage, GL_ALPHA, {0.3f, 1.0f}},
      {pxMinmaxSinkLuminanceStage, GL_LUMINANCE, {0.1f, 0.6f}},
      {pxMinmaxLuminanceAlphaStage, GL_LUMINANCE_ALPHA, {0.1f, 0.3f, 0.6f, 1.0f}},
      {pxMinmaxSinkRgbStage, GL_RGB, {0.1f, 0.5f, -0.5f, 0.6f, 0.5f, 0.9f}},
      {pxMinmaxRgbaStage, GL_RGBA, {0.1f, 0.5f, -0.5f, 0.3f, 0.6f, 0.5f, 0.9f, 1.0f}},
  };
  for (const auto& c : minmax) {
    // Must come before the reset, because the base format decides which entries are minima and
    // which maxima: index 1 is the maximum for alpha but the green minimum for RGBA.
    m.baseFormat = c.base;
    pxResetMinmaxValues(&m);
    t->spanPixels = 2;
    float out[8] = {};
    c.stage(gc.get(), t.get(), in, out);
    EXPECT_EQ(std::vector<float>(m.values, m.values + c.values.size()), c.values) << c.base;
  }
}

// In the flags, 0x2000 asks for the histogram stage and 0x4000 for minmax. A histogram sink keeps
// minmax out even when both are set, but its sink flag is ignored when 0x2000 is clear.
// GL_INTENSITY has no histogram stage, so its sink does not end the pipeline and minmax is still
// added.
TEST(HistogramMinmaxStages, SelectionFollowsTheFlagsReadFormatsAndSinks) {
  auto gc = std::make_unique<GlContext>();
  auto t = std::make_unique<PixelTransfer>();
  const struct {
    uint32_t flags, histogramFormat;
    uint8_t histogramSink;
    uint32_t minmaxFormat;
    uint8_t minmaxSink;
    // The expected return value: true when a sink was installed and no stage may follow.
    bool ended;
    std::vector<PxStageFn> stages;
  } cases[] = {
      {0x2000, GL_ALPHA, 0, GL_RGBA, 0, false, {pxHistogramAlphaStage}},
      {0x2000, GL_LUMINANCE, 1, GL_RGBA, 0, true, {pxHistogramSinkLuminanceStage}},
      {0x6000, GL_LUMINANCE_ALPHA, 1, GL_RGBA, 0, true, {pxHistogramSinkLuminanceAlphaStage}},
      {0x6000, GL_RGB, 0, GL_RGBA, 1, true, {pxHistogramRgbStage, pxMinmaxSinkRgbaStage}},
      {0x4000, GL_RGB, 1, GL_LUMINANCE, 0, false, {pxMinmaxLuminanceStage}},
      {0x4000, GL_RGB, 1, GL_ALPHA, 1, true, {pxMinmaxSinkAlphaStage}},
      {0x4000, GL_RGB, 1, GL_LUMINANCE_ALPHA, 0, false, {pxMinmaxLuminanceAlphaStage}},
      {0x4000, GL_RGB, 1, GL_RGB, 1, true, {pxMinmaxSinkRgbStage}},
      {0x6000, GL_INTENSITY, 1, GL_RGBA, 0, false, {pxMinmaxRgbaStage}},
      {0x1FC0, GL_RGBA, 1, GL_RGBA, 1, false, {}},
  };
  for (const auto& c : cases) {
    gc->pixel.summary.imagingFlags = c.flags;
    gc->pixel.histogram.readFormat = c.histogramFormat;
    gc->pixel.histogram.sink = c.histogramSink;
    gc->pixel.minmax.readFormat = c.minmaxFormat;
    gc->pixel.minmax.sink = c.minmaxSink;
    // The function appends to the list, so the stages of the case before must be dropped first.
    t->stageCount = 0;
    EXPECT_EQ(pxAddHistogramMinmaxStages(gc.get(), t.get()), c.ended) << c.flags << " " << c.histogramFormat;
    EXPECT_EQ(std::vector<PxStageFn>(t->stages, t->stages + t->stageCount), c.stages) << c.flags;
  }
}

}  // namespace
}  // namespace zticd_test
