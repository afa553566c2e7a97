// Describing the driver's formats to GDI and querying their attributes.
#include <cstring>

#include "pixel_format_support.h"

namespace zticd_test {
namespace {

using zticd::icdDescribePixelFormat;
using zticd::wglGetPixelFormatAttribfvARB;
using zticd::wglGetPixelFormatAttribivARB;

// Checks the ways a format's data leaves the driver. Describing serves GDI: it returns the GDI
// count of 4, copies at most the requested bytes and may clear a flag in the copy. The lookup by
// number returns the full record, and the attribute queries answer from such a record or, for a
// generic number, from the system's description. Refusals differ in what they leave behind: a bad
// format number or layer plane sets the error below, while null pointers and a foreign DC leave
// the last error untouched.
constexpr DWORD kInvalidFormatError = 0xC00707D0u;  // 2000 with the driver's facility bits

using PixelFormatDescribe = PixelFormatTest;

TEST_F(PixelFormatDescribe, GdiSeesSupportOpenGlOnlyOnPlainFormats) {
  struct Case {
    int32_t format;
    bool supportOpenGl;
  };
  // Multisample (3) and sRGB (4) formats lose the flag so that GDI's own
  // choice never picks them.
  for (Case c : {Case{1, true}, Case{2, true}, Case{3, false}, Case{4, false}}) {
    PIXELFORMATDESCRIPTOR pfd = {};
    EXPECT_EQ(icdDescribePixelFormat(hdc_, c.format, sizeof pfd, &pfd), kFixtureGdiCount) << c.format;
    EXPECT_EQ((pfd.dwFlags & PFD_SUPPORT_OPENGL) != 0, c.supportOpenGl) << c.format;
    // Depths 24, 32, 16 and 24 show that the number picked the right record and that clearing the
    // flag left this field alone.
    EXPECT_EQ(pfd.cDepthBits, records_[c.format - 1].descriptor.cDepthBits) << c.format;
  }
  // The back end's own record keeps the flag.
  EXPECT_TRUE(records_[2].descriptor.dwFlags & PFD_SUPPORT_OPENGL);
}

TEST_F(PixelFormatDescribe, CopiesNoMoreThanAskedAndCountsWithoutBuffer) {
  // With no buffer and format 0 the call is a pure count request, so the number is not checked as
  // a format.
  EXPECT_EQ(icdDescribePixelFormat(hdc_, 0, 0, nullptr), kFixtureGdiCount);
  unsigned char buffer[64];
  memset(buffer, 0xCC, sizeof buffer);
  EXPECT_EQ(icdDescribePixelFormat(hdc_, 1, 10, reinterpret_cast<PIXELFORMATDESCRIPTOR*>(buffer)), kFixtureGdiCount);
  // The ten bytes include dwFlags at offset 4. The comparison with the raw record holds because
  // format 1 keeps its OpenGL flag; format 3 or 4 would differ here.
  EXPECT_EQ(memcmp(buffer, &records_[0], 10), 0);
  EXPECT_EQ(buffer[10], 0xCC);
  // The full extended record is 56 bytes; nothing past it is written.
  memset(buffer, 0xCC, sizeof buffer);
  icdDescribePixelFormat(hdc_, 1, sizeof buffer, reinterpret_cast<PIXELFORMATDESCRIPTOR*>(buffer));
  // The last byte of the record has replaced the 0xCC fill, so the copy goes beyond the 40 bytes
  // of a plain PIXELFORMATDESCRIPTOR when the caller gives room.
  EXPECT_EQ(buffer[55], 0);
  EXPECT_EQ(buffer[56], 0xCC);
}

TEST_F(PixelFormatDescribe, ForeignDcAndUnknownFormatFailQuietly) {
  PIXELFORMATDESCRIPTOR pfd = {};
  SetLastError(0);
  EXPECT_EQ(icdDescribePixelFormat(foreignDc(), 1, sizeof pfd, &pfd), 0);
  EXPECT_EQ(GetLastError(), 0u);
  // The describable numbers end at 4, the GDI count, even though the list's total is 8.
  EXPECT_EQ(icdDescribePixelFormat(hdc_, 5, sizeof pfd, &pfd), 0);  // a generic number: not the driver's
  EXPECT_TRUE(zticd::icdSetPixelFormat(hdc_, 1));
}

TEST_F(PixelFormatDescribe, FullRecordByNumber) {
  zticd::ExtendedPixelFormat record = {};
  ASSERT_TRUE(zticd::__wglGetPixelFormat(adapter_, 0, 3, &record));
  EXPECT_EQ(record.samples, 4u);
  // The full record keeps the flag that GDI's copy of format 3 loses.
  EXPECT_TRUE(record.descriptor.dwFlags & PFD_SUPPORT_OPENGL);
  // Number 8 is stored at index 5, because the generic numbers 5 and 6 take no records. Lookup by
  // number - 1 works just for the first four.
  ASSERT_TRUE(zticd::__wglGetPixelFormat(adapter_, 0, 8, &record));  // extra, found by its number
  EXPECT_EQ(record.descriptor.iPixelType, PFD_TYPE_COLORINDEX);
  // 0 and -1 lie below the range, 5 and 6 are generic numbers without a record, and 9 is past the
  // total.
  for (int32_t bad : {0, -1, 5, 6, 9}) EXPECT_FALSE(zticd::__wglGetPixelFormat(adapter_, 0, bad, &record)) << bad;
}

using PixelFormatQuery = PixelFormatTest;

TEST_F(PixelFormatQuery, AttributeValuesOfEachFormat) {
  struct Case {
    int32_t format;
    int32_t attribute;
    int32_t value;
  };
  // Several values are derived from the record: format 7 has 4 * 16 = 64 colour bits, format 1's
  // green shift equals its 8 red bits, and format 4's two overlays come from its reserved byte.
  const Case cases[] = {
      {1, WGL_NUMBER_PIXEL_FORMATS_ARB, kFixtureTotal},
      {1, WGL_DRAW_TO_WINDOW_ARB, 1},
      {1, WGL_DRAW_TO_BITMAP_ARB, 0},
      {4, WGL_DRAW_TO_BITMAP_ARB, 1},
      {1, WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB},
      {1, WGL_NEED_PALETTE_ARB, 0},
      {1, WGL_SWAP_METHOD_ARB, WGL_SWAP_EXCHANGE_ARB},
      {2, WGL_SWAP_METHOD_ARB, WGL_SWAP_COPY_ARB},
      {4, WGL_SWAP_METHOD_ARB, WGL_SWAP_UNDEFINED_ARB},
      {4, WGL_NUMBER_OVERLAYS_ARB, 2},
      {1, WGL_NUMBER_UNDERLAYS_ARB, 0},
      {1, WGL_SHARE_DEPTH_ARB, 1},
      {1, WGL_SHARE_ACCUM_ARB, 1},
      {4, WGL_SUPPORT_GDI_ARB, 1},
      {1, WGL_SUPPORT_GDI_ARB, 0},
      {3, WGL_SUPPORT_OPENGL_ARB, 1},  // although GDI's copy has the flag cleared
      {4, WGL_SUPPORT_OPENGL_ARB, 1},
      {1, WGL_DOUBLE_BUFFER_ARB, 1},
      {4, WGL_DOUBLE_BUFFER_ARB, 0},
      {1, WGL_STEREO_ARB, 0},
      {1, WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB},
      {7, WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_FLOAT_ARB},
      {8, WGL_PIXEL_TYPE_ARB, WGL_TYPE_COLORINDEX_ARB},
      {7, WGL_COLOR_BITS_ARB, 64},
      {1, WGL_GREEN_SHIFT_ARB, 8},
      {1, WGL_ALPHA_BITS_ARB, 8},
      {2, WGL_DEPTH_BITS_ARB, 32},
      {3, WGL_STENCIL_BITS_ARB, 0},
      {4, WGL_AUX_BUFFERS_ARB, 0},  // reported as 0 whatever the descriptor holds
      {1, WGL_DRAW_TO_PBUFFER_ARB, 1},
      {1, WGL_MAX_PBUFFER_PIXELS_ARB, 0x400000},
      {1, WGL_MAX_PBUFFER_HEIGHT_ARB, 2048},
      {1, WGL_TRANSPARENT_INDEX_VALUE_ARB, 0},
      {3, WGL_SAMPLE_BUFFERS_ARB, 1},
      {3, WGL_SAMPLES_ARB, 4},
      {1, WGL_SAMPLES_ARB, 0},
      {1, WGL_BIND_TO_TEXTURE_RGB_ARB, 1},
      {1, WGL_BIND_TO_TEXTURE_RGBA_ARB, 1},
      {2, WGL_BIND_TO_TEXTURE_RGBA_ARB, 0},
      {4, WGL_FRAMEBUFFER_SRGB_CAPABLE_EXT, 1},
      {1, WGL_FRAMEBUFFER_SRGB_CAPABLE_EXT, 0},
  };
  for (const Case& c : cases) {
    // No row expects -7, so an answer that is never written fails the comparison.
    int iv = -7;
    FLOAT fv = -7.0f;
    ASSERT_TRUE(wglGetPixelFormatAttribivARB(hdc_, c.format, 0, 1, &c.attribute, &iv)) << c.attribute;
    ASSERT_TRUE(wglGetPixelFormatAttribfvARB(hdc_, c.format, 0, 1, &c.attribute, &fv)) << c.attribute;
    EXPECT_EQ(iv, c.value) << "format " << c.format << " attribute 0x" << std::hex << c.attribute;
    // The float query must give the same number. The largest value here, 0x400000, is below 2^24
    // and so converts to FLOAT exactly.
    EXPECT_EQ(fv, static_cast<FLOAT>(c.value)) << "format " << c.format << " attribute 0x" << std::hex << c.attribute;
  }
}

TEST_F(PixelFormatQuery, SeveralAttributesInOrderWithAnUnlistedOne) {
  const int attributes[] = {WGL_DEPTH_BITS_ARB, 0x7777, WGL_STENCIL_BITS_ARB};
  int values[3] = {-1, -1, -1};
  ASSERT_TRUE(wglGetPixelFormatAttribivARB(hdc_, 2, 0, 3, attributes, values));
  EXPECT_EQ(values[0], 32);
  // An unlisted attribute answers 0 and the query goes on to the next one, whereas the same
  // attribute in a choose list rejects the format.
  EXPECT_EQ(values[1], 0);
  EXPECT_EQ(values[2], 8);
}

TEST_F(PixelFormatQuery, OutOfRangeFormatsAnswerOnlyTheCount) {
  const int count = WGL_NUMBER_PIXEL_FORMATS_ARB;
  const int countAndDepth[] = {WGL_NUMBER_PIXEL_FORMATS_ARB, WGL_DEPTH_BITS_ARB};
  // Below the range on both counts, and 9 as the first number past the total of 8.
  for (int format : {0, -3, kFixtureTotal + 1}) {
    int value = 0;
    SetLastError(0);
    ASSERT_TRUE(wglGetPixelFormatAttribivARB(hdc_, format, 0, 1, &count, &value)) << format;
    EXPECT_EQ(value, kFixtureTotal);
    // Asking for zero attributes succeeds even with a null result pointer and an invalid format.
    EXPECT_TRUE(wglGetPixelFormatAttribivARB(hdc_, format, 0, 0, &count, nullptr)) << format;
    int values[2] = {};
    // One attribute that needs a real format makes the whole call fail, although the count before
    // it could be answered.
    EXPECT_FALSE(wglGetPixelFormatAttribivARB(hdc_, format, 0, 2, countAndDepth, values)) << format;
    EXPECT_EQ(GetLastError(), kInvalidFormatError);
  }
}

TEST_F(PixelFormatQuery, RefusedCalls) {
  const int depth = WGL_DEPTH_BITS_ARB;
  int value = 0;
  SetLastError(0);
  EXPECT_FALSE(wglGetPixelFormatAttribivARB(hdc_, 1, 1, 1, &depth, &value));  // layer plane
  EXPECT_EQ(GetLastError(), kInvalidFormatError);
  // Clears the error left by the layer plane call, so the final check covers the three quiet
  // refusals below.
  SetLastError(0);
  EXPECT_FALSE(wglGetPixelFormatAttribivARB(hdc_, 1, 0, 1, nullptr, &value));
  EXPECT_FALSE(wglGetPixelFormatAttribivARB(hdc_, 1, 0, 1, &depth, nullptr));
  EXPECT_FALSE(wglGetPixelFormatAttribivARB(foreignDc(), 1, 0, 1, &depth, &value));
  EXPECT_EQ(GetLastError(), 0u);
}

// Generic formats come from the system's description: the runtime, loaded at
// start-up with the kernel thunks, describes number 5 as the adapter's own
// list has it (RGBA8 with depth 24, no stencil, double-buffered with exchange
// swaps), although the list above has no record 5.
TEST_F(PixelFormatQuery, GenericFormatsComeFromTheSystemsDescription) {
  struct Case {
    int attribute;
    int value;
  };
  // Depth 24 without stencil fits none of the fixture's records, so these answers cannot come from
  // a neighbouring one. The number of formats is still the fixture list's total.
  const Case cases[] = {
      {WGL_DEPTH_BITS_ARB, 24},
      {WGL_STENCIL_BITS_ARB, 0},
      {WGL_DOUBLE_BUFFER_ARB, 1},
      {WGL_SWAP_METHOD_ARB, WGL_SWAP_EXCHANGE_ARB},
      {WGL_NUMBER_PIXEL_FORMATS_ARB, kFixtureTotal},
      {WGL_FRAMEBUFFER_SRGB_CAPABLE_EXT, 0},  // the description carries no sRGB property
  };
  zticd::ExtendedPixelFormat record = {};
  // Confirms first that the driver has no record for number 5; otherwise the queries below would
  // not prove that the system's description was used.
  ASSERT_FALSE(zticd::__wglGetPixelFormat(adapter_, 0, 5, &record));
  for (const Case& c : cases) {
    int value = -7;
    ASSERT_TRUE(wglGetPixelFormatAttribivARB(hdc_, 5, 0, 1, &c.attribute, &value)) << std::hex << c.attribute;
    EXPECT_EQ(value, c.value) << "attribute 0x" << std::hex << c.attribute;
  }
}

}  // namespace
}  // namespace zticd_test
