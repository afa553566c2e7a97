// Convolution filters through the exported GL functions: argument errors,
// loads and reads of 1D, 2D and separable filters, the filter scale and bias
// of a load, parameters and their conversions, back-end notifications and
// dirty words.
#include <climits>

#include "imaging_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Calls the convolution filter entry points on the fixture's context and checks the outcome three
// ways: the GL error from takeError, the values the query functions return, and the records in
// gc->pixel.filters, where index 0 is the 1D filter, 1 the 2D and 2 the separable one. The tables
// run row by row on one context, so an accepted row replaces the state that later assertions read
// and a refused row must leave it alone; reordering rows can change what is expected. Back-end
// hooks are replaced by recordCall recorders that add their slot number and arguments to gHwCalls,
// and swWord reads the dirty words.
constexpr uint32_t kNoError = 0;

// Rows with two faults fix the order of the checks: a 2D call with a 1D target and a width of 9
// expects GL_INVALID_ENUM, so the target is judged before the size. The accepted rows matter after
// the loop as well, since the queries there read the last filter that each target accepted.
TEST_F(ImagingTest, FilterDefinitionsCheckTheirArgumentsInOrder) {
  // Holds for the whole table; the last row passes GL_HALF_FLOAT and expects GL_INVALID_ENUM
  // because of it.
  setExtension(kExt_GL_ARB_half_float_pixel, 0);
  const float data[7 * 5 * 4] = {};
  const struct {
    const char* what;
    int kind;  // 1: glConvolutionFilter1D, 2: 2D, 3: separable
    GLenum target, internalFormat;
    // Height is not passed on for kind 1, so those rows simply put 1. For the separable calls
    // width is the length of the row filter and height that of the column filter.
    GLsizei width, height;
    GLenum format, type;
    uint32_t error;
  } cases[] = {
      {"2D 3 x 3", 2, GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGBA, GL_FLOAT, kNoError},
      {"2D 4 x 3", 2, GL_CONVOLUTION_2D, GL_RGBA, 4, 3, GL_RGBA, GL_FLOAT, GL_INVALID_VALUE},
      {"2D 3 x 4", 2, GL_CONVOLUTION_2D, GL_RGBA, 3, 4, GL_RGBA, GL_FLOAT, GL_INVALID_VALUE},
      {"2D -1 wide", 2, GL_CONVOLUTION_2D, GL_RGBA, -1, 3, GL_RGBA, GL_FLOAT, GL_INVALID_VALUE},
      {"1D 4 wide", 1, GL_CONVOLUTION_1D, GL_RGBA, 4, 1, GL_RGBA, GL_FLOAT, GL_INVALID_VALUE},
      {"1D 3 wide", 1, GL_CONVOLUTION_1D, GL_LUMINANCE8, 3, 1, GL_LUMINANCE, GL_FLOAT, kNoError},
      {"2D 3 x 0", 2, GL_CONVOLUTION_2D, GL_RGBA, 3, 0, GL_RGBA, GL_FLOAT, kNoError},
      {"separable 7 x 0", 3, GL_SEPARABLE_2D, GL_RGB8, 7, 0, GL_RGB, GL_FLOAT, kNoError},
      {"separable 7 x 5", 3, GL_SEPARABLE_2D, GL_RGB8, 7, 5, GL_RGB, GL_FLOAT, kNoError},
      {"separable -1 high", 3, GL_SEPARABLE_2D, GL_RGB8, 7, -1, GL_RGB, GL_FLOAT, GL_INVALID_VALUE},
      {"2D call, 1D target, bad width", 2, GL_CONVOLUTION_1D, GL_RGBA, 9, 9, GL_RGBA, GL_FLOAT, GL_INVALID_ENUM},
      {"1D call, 2D target", 1, GL_CONVOLUTION_2D, GL_RGBA, 3, 1, GL_RGBA, GL_FLOAT, GL_INVALID_ENUM},
      {"separable call, 2D target", 3, GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGBA, GL_FLOAT, GL_INVALID_ENUM},
      {"float internal format", 2, GL_CONVOLUTION_2D, 0x8814, 3, 3, GL_RGBA, GL_FLOAT, GL_INVALID_ENUM},
      {"legacy count", 2, GL_CONVOLUTION_2D, 3, 3, 3, GL_RGBA, GL_FLOAT, GL_INVALID_ENUM},
      {"intensity", 2, GL_CONVOLUTION_2D, GL_INTENSITY4, 1, 1, GL_LUMINANCE, GL_FLOAT, kNoError},
      {"colour-index format", 2, GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_COLOR_INDEX, GL_FLOAT, GL_INVALID_ENUM},
      {"565 with RGBA", 2, GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, GL_INVALID_OPERATION},
      {"565 with BGR", 2, GL_CONVOLUTION_2D, GL_RGB, 1, 1, GL_BGR, GL_UNSIGNED_SHORT_5_6_5, kNoError},
      {"4444 with RGB", 2, GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, GL_INVALID_OPERATION},
      {"half floats off", 2, GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGBA, GL_HALF_FLOAT, GL_INVALID_ENUM},
  };
  for (const auto& c : cases) {
    if (c.kind == 1)
      zticd::glConvolutionFilter1D(c.target, c.internalFormat, c.width, c.format, c.type, data);
    else if (c.kind == 2)
      zticd::glConvolutionFilter2D(c.target, c.internalFormat, c.width, c.height, c.format, c.type, data);
    else
      zticd::glSeparableFilter2D(c.target, c.internalFormat, c.width, c.height, c.format, c.type, data, data);
    // Reading the error after each call keeps the rows apart: GL holds an error until it is read,
    // so an unread one would be charged to a later row.
    EXPECT_EQ(takeError(), c.error) << c.what;
  }
  // The 7 x 5 row is the last separable load accepted. The rows after it with height -1 and with
  // the 2D target are refused, and must not have touched the record.
  GLint v[2] = {};
  zticd::glGetConvolutionParameteriv(GL_SEPARABLE_2D, GL_CONVOLUTION_WIDTH, &v[0]);
  zticd::glGetConvolutionParameteriv(GL_SEPARABLE_2D, GL_CONVOLUTION_HEIGHT, &v[1]);
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[1], 5);
  // Comes from the 1 x 1 GL_BGR load in the 5_6_5 type, whose internal format is GL_RGB; the two
  // rows after it are refused. The query returns the internal format, not the GL_BGR of the client
  // data.
  zticd::glGetConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_FORMAT, &v[0]);
  EXPECT_EQ(v[0], GL_RGB) << "the last accepted 2D filter";
  // A 1D filter reports height 1 although its load takes no height.
  zticd::glGetConvolutionParameteriv(GL_CONVOLUTION_1D, GL_CONVOLUTION_HEIGHT, &v[0]);
  EXPECT_EQ(v[0], 1);
  // The copies check the target, the width and the format.
  const struct {
    int kind;
    GLenum target, internalFormat;
    GLsizei width, height;
    uint32_t error;
  } copies[] = {
      {1, GL_CONVOLUTION_2D, GL_RGBA, 3, 1, GL_INVALID_ENUM}, {1, GL_CONVOLUTION_1D, GL_RGBA, 4, 1, GL_INVALID_VALUE},
      {1, GL_CONVOLUTION_1D, GL_RGBA, -1, 1, GL_INVALID_VALUE}, {1, GL_CONVOLUTION_1D, 0x8815, 3, 1, GL_INVALID_ENUM},
      {1, GL_CONVOLUTION_1D, GL_ALPHA, 2, 1, kNoError},       {2, GL_CONVOLUTION_1D, GL_RGBA, 3, 3, GL_INVALID_ENUM},
      {2, GL_CONVOLUTION_2D, GL_RGBA, 3, 4, GL_INVALID_VALUE}, {2, GL_CONVOLUTION_2D, GL_RGB5, 2, 3, kNoError},
  };
  for (const auto& c : copies) {
    if (c.kind == 1)
      zticd::glCopyConvolutionFilter1D(c.target, c.internalFormat, 0, 0, c.width);
    else
      zticd::glCopyConvolutionFilter2D(c.target, c.internalFormat, 0, 0, c.width, c.height);
    EXPECT_EQ(takeError(), c.error) << c.kind << " " << c.width;
  }
  // The accepted GL_ALPHA copy of width 2 has replaced the 3 wide luminance filter that the first
  // table loaded, so copies and loads share one record per target.
  EXPECT_EQ(gc->pixel.filters[0].width, 2);
  EXPECT_EQ(gc->pixel.filters[0].format, static_cast<uint32_t>(GL_ALPHA));
  EXPECT_EQ(gc->pixel.filters[1].height, 3);
}

// Each step of the check before the next: a row with faults on both sides
// of a step boundary answers the earlier step's error.
TEST_F(ImagingTest, FilterChecksReportTheEarlierOfTwoFaults) {
  const float data[4 * 4 * 4] = {};
  const struct {
    const char* what;
    GLenum internalFormat;
    GLsizei width, height;
    GLenum format, type;
    // GL error codes as numbers: 0x500 is GL_INVALID_ENUM, 0x501 GL_INVALID_VALUE and 0x502
    // GL_INVALID_OPERATION.
    uint32_t error;
  } cases[] = {
      {"size before internal format", 0x8814, 4, 3, GL_RGBA, GL_FLOAT, 0x501},
      {"size before type", GL_RGBA, 4, 3, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, 0x501},
      {"internal format before type", 0x8814, 3, 3, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, 0x500},
      {"format before type", GL_RGBA, 3, 3, GL_COLOR_INDEX, GL_UNSIGNED_SHORT_5_6_5, 0x500},
      {"type alone", GL_RGBA, 3, 3, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, 0x502},
  };
  for (const auto& c : cases) {
    zticd::glConvolutionFilter2D(GL_CONVOLUTION_2D, c.internalFormat, c.width, c.height, c.format, c.type, data);
    EXPECT_EQ(takeError(), c.error) << c.what;
  }
  // Starts at -1 so that the expected 0 can only have been written by the query. No row in the
  // table is valid, so the record must still have its initial width.
  GLint width = -1;
  zticd::glGetConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_WIDTH, &width);
  EXPECT_EQ(width, 0) << "no refused filter was described";
}

// Packed floats follow the colour tables' rule in the filters: the wrong
// format is GL_INVALID_OPERATION, the extension off GL_INVALID_ENUM; the
// same for the loads and the reads.
TEST_F(ImagingTest, PackedFloatFiltersTakeOnlyRgb) {
  const uint32_t data[4] = {};
  const struct {
    const char* what;
    int extension;
    uint8_t on;
    GLenum format, type;
    uint32_t error;
  } cases[] = {
      {"10F_11F_11F with GL_RGBA", kExt_GL_EXT_packed_float, 1, GL_RGBA, GL_UNSIGNED_INT_10F_11F_11F_REV, 0x502},
      {"10F_11F_11F with GL_RGB", kExt_GL_EXT_packed_float, 1, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 0},
      {"10F_11F_11F, extension off", kExt_GL_EXT_packed_float, 0, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 0x500},
      {"5_9_9_9 with GL_RGBA", kExt_GL_EXT_texture_shared_exponent, 1, GL_RGBA, GL_UNSIGNED_INT_5_9_9_9_REV, 0x502},
  };
  for (const auto& c : cases) {
    // The setting stays in force for both calls of the row. The load and the read must see the
    // same extension state, as they share one expected error.
    setExtension(c.extension, c.on);
    zticd::glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGB, 1, 1, c.format, c.type, data);
    EXPECT_EQ(takeError(), c.error) << c.what << ": glConvolutionFilter2D";
    uint32_t out[4] = {};
    zticd::glGetConvolutionFilter(GL_CONVOLUTION_2D, c.format, c.type, out);
    EXPECT_EQ(takeError(), c.error) << c.what << ": glGetConvolutionFilter";
  }
}

// Stands in for gc->services.alloc and fails for every size, so its signature has to match that
// service pointer.
void* failAlloc(zticd::GlContext*, uint32_t) { return nullptr; }

// A failed allocation records GL_OUT_OF_MEMORY and leaves the filter
// described without storage, and the back end is not told; a copy from an
// incomplete read framebuffer changes nothing; a separable filter of width 0
// is no error and has no storage.
TEST_F(ImagingTest, FilterFailuresLeaveTheirRecordsAsTheyShould) {
  gc->hw.convolutionFilter2D = recordCall<103, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*>;
  gc->hw.copyConvolutionFilter = recordCall<105, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;
  const float data[3 * 3 * 4] = {};
  // The real allocator is kept here and put back straight after the one failing call, because the
  // 1D load further down needs storage.
  const auto alloc = gc->services.alloc;
  gc->services.alloc = failAlloc;
  zticd::glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGBA, GL_FLOAT, data);
  gc->services.alloc = alloc;
  EXPECT_EQ(takeError(), 0x505u);
  GLint width = 0;
  // The size was recorded before the allocation failed, so the query answers 3 while image is
  // null. Code that uses a filter therefore has to test image and not rely on the width.
  zticd::glGetConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_WIDTH, &width);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(gc->pixel.filters[1].image, nullptr);
  EXPECT_TRUE(gHwCalls.empty());
  // The -1 values show whether the read writes anything. Reading a filter without storage is no
  // error and leaves the caller's buffer as it was.
  float back[4] = {-1, -1, -1, -1};
  zticd::glGetConvolutionFilter(GL_CONVOLUTION_2D, GL_RGBA, GL_FLOAT, back);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(back[0], -1.0f) << "nothing to read back";

  // A valid filter for the failed copy to leave intact. No recorder is installed for 1D loads in
  // this test, so the empty gHwCalls checked below still speaks for the copy.
  zticd::glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_RGBA, 2, GL_RGBA, GL_FLOAT, data);
  ASSERT_EQ(takeError(), 0u);
  const void* image = gc->pixel.filters[0].image;
  // A non-zero framebuffer name together with a copyDispatch that returns 0 makes the copy fail
  // with 0x506, GL_INVALID_FRAMEBUFFER_OPERATION. The copy asks for GL_ALPHA and width 3, both
  // unlike the loaded filter, so a partial update of the record would show.
  gc->readFramebufferName = 3;
  gc->hw.copyDispatch = [](zticd::GlContext*, void*) -> uint8_t { return 0; };
  zticd::glCopyConvolutionFilter1D(GL_CONVOLUTION_1D, GL_ALPHA, 0, 0, 3);
  EXPECT_EQ(takeError(), 0x506u);
  EXPECT_EQ(gc->pixel.filters[0].width, 2);
  EXPECT_EQ(gc->pixel.filters[0].format, static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(gc->pixel.filters[0].image, image);
  EXPECT_TRUE(gHwCalls.empty());
  gc->readFramebufferName = 0;

  // Only the row filter is empty; the column still has 3 entries. The record keeps that height,
  // but no storage is made for the column alone.
  zticd::glSeparableFilter2D(GL_SEPARABLE_2D, GL_RGBA, 0, 3, GL_RGBA, GL_FLOAT, data, data);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc->pixel.filters[2].image, nullptr);
  EXPECT_EQ(gc->pixel.filters[2].height, 3);
}

TEST_F(ImagingTest, FiltersLoadAndReadBackWithTheirScaleAndBias) {
  const uint8_t bytes[3 * 2 * 3] = {0, 51, 102, 153, 204, 255, 255, 0, 51, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows of 9 bytes
  // At GL's default alignment of 4, each 9-byte row would take 12 bytes, and the second row would
  // end at byte 21, past the 18 of back.
  zticd::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  zticd::glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGB8, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, bytes);
  ASSERT_EQ(takeError(), kNoError);
  uint8_t back[18] = {};
  zticd::glGetConvolutionFilter(GL_CONVOLUTION_2D, GL_RGB, GL_UNSIGNED_BYTE, back);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 18), std::vector<uint8_t>(bytes, bytes + 18));
  float asFloat[18] = {};
  zticd::glGetConvolutionFilter(GL_CONVOLUTION_2D, GL_RGB, GL_FLOAT, asFloat);
  // Unsigned bytes are normalized by 255: entry 1 is 51 / 255 = 0.2 and entry 5 is 255 / 255 = 1.
  EXPECT_FLOAT_EQ(asFloat[1], 0.2f);
  EXPECT_EQ(asFloat[5], 1.0f);

  // Scale and bias apply at the load, without a clamp.
  const GLfloat scale[4] = {2.0f, 0.5f, -1.0f, 3.0f};
  const GLfloat bias[4] = {0.5f, 0.0f, 1.0f, -0.25f};
  // Has to come before the load, which works scale and bias into the stored entries. The second
  // tap (0.25, 4, 0.5, 0) becomes (0.25 * 2 + 0.5, 4 * 0.5, 0.5 * -1 + 1, 0 * 3 - 0.25) = (1, 2,
  // 0.5, -0.25). These values are exact in binary, which allows comparison without a tolerance.
  zticd::glConvolutionParameterfv(GL_CONVOLUTION_1D, GL_CONVOLUTION_FILTER_SCALE, scale);
  zticd::glConvolutionParameterfv(GL_CONVOLUTION_1D, GL_CONVOLUTION_FILTER_BIAS, bias);
  const float taps[3 * 4] = {1.0f, 1.0f, 1.0f, 1.0f, 0.25f, 4.0f, 0.5f, 0.0f, -1.0f, 2.0f, 3.0f, 0.5f};
  zticd::glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_RGBA, 3, GL_RGBA, GL_FLOAT, taps);
  ASSERT_EQ(takeError(), kNoError);
  float read[12] = {};
  zticd::glGetConvolutionFilter(GL_CONVOLUTION_1D, GL_RGBA, GL_FLOAT, read);
  EXPECT_EQ(std::vector<float>(read, read + 12),
            (std::vector<float>{2.5f, 0.5f, 0.0f, 2.75f, 1.0f, 2.0f, 0.5f, -0.25f, -1.5f, 1.0f, -2.0f, 1.25f}));
  // A luminance-alpha filter takes the red and alpha scale.
  const float la[2] = {1.0f, 1.0f};
  // Luminance gives 1 * 2 + 0.5 = 2.5 and alpha 1 * 3 - 0.25 = 2.75. The entry is stored as two
  // adjacent floats, so alpha's scale is chosen by component and not by position in storage.
  zticd::glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_LUMINANCE_ALPHA, 1, GL_LUMINANCE_ALPHA, GL_FLOAT, la);
  const float* e = static_cast<const float*>(gc->pixel.filters[0].image);
  EXPECT_EQ(e[0], 2.5f);
  EXPECT_EQ(e[1], 2.75f);

  // A separable filter: the row and the column each with their own length.
  const float row[3] = {0.25f, 0.5f, 0.125f};
  const float column[2] = {0.75f, 0.375f};
  zticd::glSeparableFilter2D(GL_SEPARABLE_2D, GL_LUMINANCE, 3, 2, GL_LUMINANCE, GL_FLOAT, row, column);
  ASSERT_EQ(takeError(), kNoError);
  // Each buffer is one float longer than its filter; the final -1 must survive, which shows that
  // the read stops at that filter's own length. The values also come back unscaled, as the scale
  // and bias set above belong to the 1D target.
  float r[4] = {-1, -1, -1, -1}, c[3] = {-1, -1, -1};
  zticd::glGetSeparableFilter(GL_SEPARABLE_2D, GL_LUMINANCE, GL_FLOAT, r, c, nullptr);
  EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{0.25f, 0.5f, 0.125f, -1.0f}));
  EXPECT_EQ(std::vector<float>(c, c + 3), (std::vector<float>{0.75f, 0.375f, -1.0f}));

  const struct {
    GLenum target, format, type;
    // Chooses the getter. The first two rows pair a target with the wrong getter, and the last two
    // a packed type with a format of the wrong component count: 3_3_2 needs three, 8_8_8_8 four.
    bool separable;
    uint32_t error;
  } refused[] = {
      {GL_SEPARABLE_2D, GL_RGBA, GL_FLOAT, false, GL_INVALID_ENUM},
      {GL_CONVOLUTION_2D, GL_RGBA, GL_FLOAT, true, GL_INVALID_ENUM},
      {GL_CONVOLUTION_1D, GL_INTENSITY, GL_FLOAT, false, GL_INVALID_ENUM},
      {GL_CONVOLUTION_1D, GL_RGBA, GL_UNSIGNED_BYTE_3_3_2, false, GL_INVALID_OPERATION},
      {GL_SEPARABLE_2D, GL_RGB, GL_UNSIGNED_INT_8_8_8_8, true, GL_INVALID_OPERATION},
  };
  for (const auto& x : refused) {
    if (x.separable)
      zticd::glGetSeparableFilter(x.target, x.format, x.type, r, c, nullptr);
    else
      zticd::glGetConvolutionFilter(x.target, x.format, x.type, r);
    EXPECT_EQ(takeError(), x.error) << x.target << " " << x.format;
  }
}

TEST_F(ImagingTest, FilterParametersAndTheirConversions) {
  // Border modes, in both forms; the float form truncates first.
  const struct {
    GLfloat value;
    uint32_t error;
    GLint mode;  // afterwards
  } modes[] = {
      {static_cast<float>(GL_CONSTANT_BORDER) + 0.75f, kNoError, GL_CONSTANT_BORDER},
      {static_cast<float>(GL_IGNORE_BORDER_HP), kNoError, 0x8150},
      {static_cast<float>(GL_REPLICATE_BORDER), kNoError, GL_REPLICATE_BORDER},
      {static_cast<float>(GL_REDUCE), kNoError, GL_REDUCE},
      {static_cast<float>(0x81D4), GL_INVALID_ENUM, GL_REDUCE},
      {0.0f, GL_INVALID_ENUM, GL_REDUCE},
  };
  // Order matters: the two refused values expect GL_REDUCE, left by the accepted row before them.
  // In the first row the added 0.75 is cut off, so the value still names GL_CONSTANT_BORDER.
  for (const auto& m : modes) {
    zticd::glConvolutionParameterf(GL_SEPARABLE_2D, GL_CONVOLUTION_BORDER_MODE, m.value);
    EXPECT_EQ(takeError(), m.error) << m.value;
    GLint mode = 0;
    zticd::glGetConvolutionParameteriv(GL_SEPARABLE_2D, GL_CONVOLUTION_BORDER_MODE, &mode);
    EXPECT_EQ(mode, m.mode) << m.value;
  }
  zticd::glConvolutionParameteri(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, GL_CONSTANT_BORDER);
  EXPECT_EQ(gc->pixel.filters[1].borderMode, static_cast<uint32_t>(GL_CONSTANT_BORDER));
  // The border colour, like the filter scale below, has four components, so the single-value forms
  // refuse it.
  zticd::glConvolutionParameteri(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_COLOR, 1);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  zticd::glConvolutionParameterf(GL_HISTOGRAM, GL_CONVOLUTION_FILTER_SCALE, 1.0f);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM)) << "the pname is checked first";

  // Border colour as integers: (2i + 1) / (2^32 - 1).
  const GLint icolor[4] = {INT_MAX, 0, -1, INT_MIN};
  // INT_MAX gives (2^32 - 1) / (2^32 - 1) = 1 and INT_MIN exactly -1. Zero has no exact image
  // under this mapping: 0 becomes 1 / (2^32 - 1), about 2.33e-10, and -1 its negative.
  zticd::glConvolutionParameteriv(GL_CONVOLUTION_1D, GL_CONVOLUTION_BORDER_COLOR, icolor);
  GLfloat color[4] = {};
  zticd::glGetConvolutionParameterfv(GL_CONVOLUTION_1D, GL_CONVOLUTION_BORDER_COLOR, color);
  EXPECT_EQ(color[0], 1.0f);
  EXPECT_FLOAT_EQ(color[1], 2.3283064e-10f);
  EXPECT_FLOAT_EQ(color[2], -2.3283064e-10f);
  EXPECT_EQ(color[3], -1.0f);
  const GLfloat fcolor[4] = {0.25f, 1.5f, -2.75f, 0.0f};
  zticd::glConvolutionParameterfv(GL_CONVOLUTION_1D, GL_CONVOLUTION_BORDER_COLOR, fcolor);
  GLint truncated[4] = {};
  // The integer query is not the inverse of the integer load: it truncates the stored float toward
  // zero, so -2.75 reads as -2. That 1.5 reads as 1 does not show a clamp, since truncation alone
  // gives it.
  zticd::glGetConvolutionParameteriv(GL_CONVOLUTION_1D, GL_CONVOLUTION_BORDER_COLOR, truncated);
  EXPECT_EQ(std::vector<GLint>(truncated, truncated + 4), (std::vector<GLint>{0, 1, -2, 0}));
  // Scale and bias convert by plain value, so 3 becomes 3.0, unlike the border colour, which is
  // mapped to the range -1 to 1.
  const GLint iscale[4] = {3, -2, 0, 1};
  zticd::glConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_FILTER_SCALE, iscale);
  zticd::glConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_FILTER_BIAS, iscale);
  GLfloat fscale[4] = {}, fbias[4] = {};
  zticd::glGetConvolutionParameterfv(GL_CONVOLUTION_2D, GL_CONVOLUTION_FILTER_SCALE, fscale);
  zticd::glGetConvolutionParameterfv(GL_CONVOLUTION_2D, GL_CONVOLUTION_FILTER_BIAS, fbias);
  EXPECT_EQ(std::vector<float>(fscale, fscale + 4), (std::vector<float>{3, -2, 0, 1}));
  EXPECT_EQ(std::vector<float>(fbias, fbias + 4), (std::vector<float>{3, -2, 0, 1}));
  // Covers all the parameter calls since the GL_HISTOGRAM check, as an error from any of them
  // would still be pending.
  EXPECT_EQ(takeError(), kNoError);

  // The limits of each filter.
  const struct {
    GLenum target;
    // The 1D target has a height limit of 0, although a loaded 1D filter reports height 1.
    GLint width, height;
  } limits[] = {{GL_CONVOLUTION_1D, 3, 0}, {GL_CONVOLUTION_2D, 3, 3}, {GL_SEPARABLE_2D, 65535, 65535}};
  for (const auto& l : limits) {
    GLint w = -1, h = -1;
    GLfloat fw = -1;
    zticd::glGetConvolutionParameteriv(l.target, GL_MAX_CONVOLUTION_WIDTH, &w);
    zticd::glGetConvolutionParameteriv(l.target, GL_MAX_CONVOLUTION_HEIGHT, &h);
    zticd::glGetConvolutionParameterfv(l.target, GL_MAX_CONVOLUTION_WIDTH, &fw);
    EXPECT_EQ(w, l.width) << l.target;
    EXPECT_EQ(h, l.height) << l.target;
    EXPECT_EQ(fw, static_cast<float>(l.width)) << l.target;
  }
  GLint v = -5;
  const struct {
    GLenum target, pname;
    GLint* params;
    uint32_t error;
  } refused[] = {
      {GL_CONVOLUTION_2D, GL_REDUCE, &v, GL_INVALID_ENUM},
      {GL_COLOR_TABLE, GL_CONVOLUTION_WIDTH, &v, GL_INVALID_ENUM},
      {GL_CONVOLUTION_2D, GL_CONVOLUTION_WIDTH, nullptr, GL_INVALID_VALUE},
  };
  // Each row goes to the getter and to the setter with one expected error. GL_CONVOLUTION_WIDTH
  // can be queried but not set, yet with a null pointer the setter also answers GL_INVALID_VALUE,
  // so the pointer is judged before the pname.
  for (const auto& r : refused) {
    zticd::glGetConvolutionParameteriv(r.target, r.pname, r.params);
    EXPECT_EQ(takeError(), r.error) << r.pname;
    zticd::glConvolutionParameteriv(r.target, r.pname, r.params);
    EXPECT_EQ(takeError(), r.error) << r.pname;
  }
  // Still the starting value: the refused queries wrote nothing through their pointer.
  EXPECT_EQ(v, -5);
}

TEST_F(ImagingTest, FilterChangesTellTheBackEndAndMarkTheirDirtyBits) {
  gc->hw.convolutionFilter1D = recordCall<102, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*>;
  gc->hw.convolutionFilter2D = recordCall<103, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*>;
  gc->hw.separableFilter2D =
      recordCall<104, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*, const void*>;
  gc->hw.copyConvolutionFilter = recordCall<105, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;
  // Despite its name, this hook receives the 2D copies: the last row expects slot 106 with target,
  // internal format, x, y, width and height. A parameter change calls no hook, as checked after
  // the loop.
  gc->hw.convolutionParameter = recordCall<106, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;
  const float data[9 * 4] = {};
  // The filter's image goes as a whole pointer (a stack address here, above
  // 4 GB), the second filter of a separable one just past the first.
  const uint64_t whole = reinterpret_cast<uintptr_t>(data);
  // Without a bit set above the low 32, a pointer cut to 32 bits on its way to the hook would
  // compare equal and go unnoticed.
  ASSERT_GT(whole, 0xFFFFFFFFu);
  const struct {
    void (*call)(const float*);
    int slot;
    // The loads report no height: the 3 x 2 filter passes 3 and the 5 x 4 separable one 5. The
    // column pointer is the row pointer plus 20, for 5 alpha floats of 4 bytes.
    std::vector<uint64_t> args;
    // Bits in dirty word 7 go by target: 0x100 for 1D, 0x200 for 2D and 0x400 for separable. A
    // load and a copy to the same target set the same bit.
    uint32_t word7;
  } cases[] = {
      {[](const float* d) { zticd::glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_RGBA, 3, GL_RGBA, GL_FLOAT, d); }, 102,
       {GL_CONVOLUTION_1D, GL_RGBA, 3, GL_RGBA, GL_FLOAT, whole}, 0x100},
      {[](const float* d) { zticd::glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGB, 3, 2, GL_RGB, GL_FLOAT, d); }, 103,
       {GL_CONVOLUTION_2D, GL_RGB, 3, GL_RGB, GL_FLOAT, whole}, 0x200},
      {[](const float* d) { zticd::glSeparableFilter2D(GL_SEPARABLE_2D, GL_ALPHA, 5, 4, GL_ALPHA, GL_FLOAT, d, d + 5); },
       104, {GL_SEPARABLE_2D, GL_ALPHA, 5, GL_ALPHA, GL_FLOAT, whole, whole + 20}, 0x400},
      {[](const float*) { zticd::glCopyConvolutionFilter1D(GL_CONVOLUTION_1D, GL_LUMINANCE, 4, 6, 2); }, 105,
       {GL_CONVOLUTION_1D, GL_LUMINANCE, 4, 6, 2}, 0x100},
      {[](const float*) { zticd::glCopyConvolutionFilter2D(GL_CONVOLUTION_2D, GL_INTENSITY, 7, 8, 3, 1); }, 106,
       {GL_CONVOLUTION_2D, GL_INTENSITY, 7, 8, 3, 1}, 0x200},
  };
  for (const auto& c : cases) {
    gHwCalls.clear();
    // Clears what earlier rows marked, so that the bits found afterwards come from this call.
    std::memset(&gc->dirty, 0, sizeof gc->dirty);
    c.call(data);
    EXPECT_EQ(takeError(), kNoError) << c.slot;
    ASSERT_EQ(gHwCalls.size(), 1u) << c.slot;
    EXPECT_EQ(gHwCalls[0].slot, c.slot);
    EXPECT_EQ(gHwCalls[0].args, c.args) << c.slot;
    // Word 0 is masked because it may carry other bits, while word 7 is compared whole: a bit for
    // a second filter there would fail the test.
    EXPECT_EQ(swWord(0) & 0x80u, 0x80u) << c.slot;
    EXPECT_EQ(swWord(7), c.word7) << c.slot;
  }
  // Parameter changes tell nobody.
  gHwCalls.clear();
  std::memset(&gc->dirty, 0, sizeof gc->dirty);
  zticd::glConvolutionParameteri(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, GL_REPLICATE_BORDER);
  EXPECT_TRUE(gHwCalls.empty());
  EXPECT_EQ(swWord(7), 0u);
  // Inside glBegin/glEnd nothing changes.
  gc->batch.DeferredMode = kDeferredInBegin;
  zticd::glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGBA, 1, 1, GL_RGBA, GL_FLOAT, data);
  zticd::glConvolutionParameteri(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, GL_REDUCE);
  // Begin/end mode ends before the error is read. The two refused calls leave one
  // GL_INVALID_OPERATION between them, and the border mode must still be the GL_REPLICATE_BORDER
  // set just above.
  gc->batch.DeferredMode = kDeferredNone;
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_TRUE(gHwCalls.empty());
  EXPECT_EQ(gc->pixel.filters[1].borderMode, static_cast<uint32_t>(GL_REPLICATE_BORDER));
  EXPECT_EQ(gc->pixel.filters[1].width, 3) << "from the copy";
}

}  // namespace
}  // namespace zticd_test
