// The byte-wise texture stages on literal pixels: base-format forcing,
// layout conversions, 16-bit packings, the plain copy and the red-scale
// shortcuts of GL_LUMINANCE images.
#include <initializer_list>

#include "pixel/pixel_pipeline.h"
#include "pixel_test_support.h"

namespace zticd {
namespace {

// Takes plain ints so that pixel literals need no casts. Each value keeps its low 8 bits, which
// leaves 0 to 255 unchanged.
std::vector<uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}
// Stores each 16-bit value low byte first, so 0x1234 becomes the bytes 0x34, 0x12. That is how a
// little-endian host lays out a 16-bit word in memory, so the expected bytes can be compared
// directly with what a stage writes. One value adds two bytes to the vector.
std::vector<uint8_t> words(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x)), out.push_back(static_cast<uint8_t>(x >> 8));
  return out;
}

// One stage call on literal data. The span length is given in pixels, because bytes per pixel
// differ between stages and between the two sides of one stage: two RGB8 pixels are 6 bytes in,
// and 8 bytes out once they become RGBX.
struct ByteCase {
  const char* what;
  PxStageFn stage;
  int32_t pixels;
  std::vector<uint8_t> in, out;
};

using TextureBytes = PixelFixture;

TEST_F(TextureBytes, BaseFormatForcing) {
  // Two pixels whose four channels all differ, so taking the wrong source byte shows up in the
  // result.
  const auto px = bytes({10, 20, 30, 40, 200, 150, 100, 50});
  // The source byte depends on the layout. The RGBA8 luminance cases take byte 0 (10 in the first
  // pixel) and the BGRA8 ones byte 2 (30). The ARGB8 layouts hold alpha in byte 0, and their
  // luminance comes from byte 3 (40), or from byte 1 (20) in the rev stages. Where the base format
  // has no alpha, a four-byte pixel gets 255 there.
  const ByteCase cases[] = {
      {"L from RGBA8", pxBytesLuminanceFromRgba8, 2, px, bytes({10, 10, 10, 255, 200, 200, 200, 255})},
      {"LA from RGBA8", pxBytesLuminanceAlphaFromRgba8, 2, px, bytes({10, 10, 10, 40, 200, 200, 200, 50})},
      {"I from RGBA8", pxBytesIntensityFromRgba8, 2, px, bytes({10, 10, 10, 10, 200, 200, 200, 200})},
      {"RGB from RGBA8", pxBytesRgbFromRgba8, 2, px, bytes({10, 20, 30, 255, 200, 150, 100, 255})},
      {"A from RGBA8", pxBytesAlphaFromRgba8, 2, px, bytes({0, 0, 0, 40, 0, 0, 0, 50})},
      {"L from BGRA8", pxBytesLuminanceFromBgra8, 2, px, bytes({30, 30, 30, 255, 100, 100, 100, 255})},
      {"LA from BGRA8", pxBytesLuminanceAlphaFromBgra8, 2, px, bytes({30, 30, 30, 40, 100, 100, 100, 50})},
      {"I from BGRA8", pxBytesIntensityFromBgra8, 2, px, bytes({30, 30, 30, 30, 100, 100, 100, 100})},
      {"L from RGB8", pxBytesLuminanceFromRgb8, 2, bytes({10, 20, 30, 40, 50, 60}), bytes({10, 10, 10, 40, 40, 40})},
      {"L from BGR8", pxBytesLuminanceFromBgr8, 2, bytes({10, 20, 30, 40, 50, 60}), bytes({30, 30, 30, 60, 60, 60})},
      {"RGB from ARGB8", pxBytesRgbFromArgb8, 2, px, bytes({255, 20, 30, 40, 255, 150, 100, 50})},
      {"A from ARGB8", pxBytesAlphaFromArgb8, 2, px, bytes({10, 0, 0, 0, 200, 0, 0, 0})},
      {"L from ARGB8", pxBytesLuminanceFromArgb8, 2, px, bytes({255, 40, 40, 40, 255, 50, 50, 50})},
      {"LA from ARGB8", pxBytesLuminanceAlphaFromArgb8, 2, px, bytes({10, 40, 40, 40, 200, 50, 50, 50})},
      {"I from ARGB8", pxBytesIntensityFromArgb8, 2, px, bytes({40, 40, 40, 40, 50, 50, 50, 50})},
      {"L from ARGB8 rev", pxBytesLuminanceFromArgb8Rev, 2, px, bytes({255, 20, 20, 20, 255, 150, 150, 150})},
      {"LA from ARGB8 rev", pxBytesLuminanceAlphaFromArgb8Rev, 2, px, bytes({10, 20, 20, 20, 200, 150, 150, 150})},
      {"I from ARGB8 rev", pxBytesIntensityFromArgb8Rev, 2, px, bytes({20, 20, 20, 20, 150, 150, 150, 150})},
  };
  for (const ByteCase& c : cases) {
    // The output is four bytes longer than the expected span, and the expected vector gets four
    // 0xCD bytes appended. A stage that runs one pixel too far therefore fails the same comparison
    // that checks its values.
    EXPECT_EQ(run(c.stage, c.in.data(), c.pixels, 4, c.out.size() + 4),
              [&] { auto w = c.out; w.insert(w.end(), 4, 0xCD); return w; }())
        << c.what;
    // In place gives the same.
    std::vector<uint8_t> span = c.in;
    // The direct call below does not go through run, so the span length has to be set here.
    t->spanPixels = c.pixels;
    // Source and destination are the same buffer. The cases of this test keep the pixel size, so
    // the result fills exactly the bytes it was read from.
    c.stage(gc.get(), t.get(), span.data(), span.data());
    EXPECT_EQ(span, c.out) << c.what << " in place";
  }
}

TEST_F(TextureBytes, LayoutConversions) {
  const auto px = bytes({10, 20, 30, 40, 200, 150, 100, 50});
  // The packings truncate and do not round. For 565, 0x87, 0x47, 0x0F give 16, 17 and 1, and 16 <<
  // 11 | 17 << 5 | 1 is 0x8221. The 1555 alpha bit is the top bit of the byte, so 127 gives 0 and
  // 128 gives 1. For 4444, a byte of 15 gives 0 and 16 gives 1. The 16-bit sources keep their high
  // byte: 0x1234 becomes 0x12.
  const ByteCase cases[] = {
      {"R from RGBA8", pxBytesRedFromRgba8, 2, px, bytes({10, 200})},
      {"RGB from RGBA8 drop", pxBytesRgbFromRgba8Drop, 2, px, bytes({10, 20, 30, 200, 150, 100})},
      {"BGR from RGB8", pxBytesBgrFromRgb8, 2, bytes({1, 2, 3, 4, 5, 6}), bytes({3, 2, 1, 6, 5, 4})},
      {"RGBX from RGB8", pxBytesRgbxFromRgb8, 2, bytes({1, 2, 3, 4, 5, 6}), bytes({1, 2, 3, 255, 4, 5, 6, 255})},
      {"BGRX from RGB8", pxBytesBgrxFromRgb8, 2, bytes({1, 2, 3, 4, 5, 6}), bytes({3, 2, 1, 255, 6, 5, 4, 255})},
      {"BGRA from RGBA8", pxBytesBgraFromRgba8, 2, px, bytes({30, 20, 10, 40, 100, 150, 200, 50})},
      {"RGBA from ARGB8", pxBytesRgbaFromArgb8, 2, px, bytes({20, 30, 40, 10, 150, 100, 50, 200})},
      {"BGRA from ARGB8", pxBytesBgraFromArgb8, 2, px, bytes({40, 30, 20, 10, 50, 100, 150, 200})},
      {"RGBA from RGBA16", pxBytesRgbaFromRgba16, 1, words({0x1234, 0x5678, 0x9ABC, 0xDEF0}), bytes({0x12, 0x56, 0x9A, 0xDE})},
      {"BGRA from RGBA16", pxBytesBgraFromRgba16, 1, words({0x1234, 0x5678, 0x9ABC, 0xDEF0}), bytes({0x9A, 0x56, 0x12, 0xDE})},
      {"RGBX from RGB16", pxBytesRgbxFromRgb16, 1, words({0x1234, 0x5678, 0x9ABC}), bytes({0x12, 0x56, 0x9A, 255})},
      {"BGRX from RGB16", pxBytesBgrxFromRgb16, 1, words({0x1234, 0x5678, 0x9ABC}), bytes({0x9A, 0x56, 0x12, 255})},
      // Red and blue all ones, green 0; then a pixel that keeps top bits.
      {"565 from RGB8", pxBytes565FromRgb8, 2, bytes({255, 0, 255, 0x87, 0x47, 0x0F}), words({0xF81F, 0x8221})},
      {"565 from BGR8", pxBytes565FromBgr8, 2, bytes({255, 0, 0, 0x0F, 0x47, 0x87}), words({0x001F, 0x8221})},
      {"1555 from RGBA8", pxBytes1555FromRgba8, 3, bytes({255, 255, 255, 127, 0, 0, 0, 128, 0x80, 0x40, 0x08, 0}),
       words({0x7FFF, 0x8000, 0x4101})},
      {"1555 from BGRA8", pxBytes1555FromBgra8, 1, bytes({0x08, 0x40, 0x80, 255}), words({0xC101})},
      {"4444 from RGBA8", pxBytes4444FromRgba8, 2, bytes({0x12, 0x34, 0x56, 0x78, 255, 0, 15, 16}), words({0x7135, 0x1F00})},
      {"4444 from BGRA8", pxBytes4444FromBgra8, 1, bytes({0x12, 0x34, 0x56, 0x78}), words({0x7531})},
  };
  for (const ByteCase& c : cases) {
    const std::vector<uint8_t> got = run(c.stage, c.in.data(), c.pixels, 4, c.out.size() + 2);
    // The spare bytes behind the span are cut off here; the next check looks at the first of them.
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + static_cast<long>(c.out.size())), c.out) << c.what;
    EXPECT_EQ(got[c.out.size()], 0xCD) << c.what << " wrote past the span";
  }
}

TEST_F(TextureBytes, PlainCopyCountsGroupsOfTheSource) {
  const auto in = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  // A group is 2 bytes x 3 components = 6 bytes, so two pixels copy 12 of the 13 bytes and the
  // last output byte must stay 0xCD.
  t->srcElementBytes = 2, t->srcComponents = 3;
  t->spanPixels = 2;
  std::vector<uint8_t> out(13, 0xCD);
  pxCopySpan(gc.get(), t.get(), in.data(), out.data());
  EXPECT_EQ(out, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xCD}));
  // The float-and-stencil pair: one 8-byte group a pixel.
  const auto pairs = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
  // Element size times components would give 4 bytes a pixel here, yet 16 bytes must arrive for
  // two pixels. The source type has to override the product.
  t->srcType = GL_FLOAT_32_UNSIGNED_INT_24_8_REV, t->srcElementBytes = 4, t->srcComponents = 1;
  std::vector<uint8_t> pairOut(17, 0xCD);
  pxCopySpan(gc.get(), t.get(), pairs.data(), pairOut.data());
  EXPECT_EQ(pairOut, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xCD}));
  // Clears the pair type so that the empty span below runs with the ordinary group size. With zero
  // pixels, not one byte may be written.
  t->srcType = 0;
  t->spanPixels = 0;
  std::vector<uint8_t> none(4, 0xCD);
  pxCopySpan(gc.get(), t.get(), in.data(), none.data());
  EXPECT_EQ(none, bytes({0xCD, 0xCD, 0xCD, 0xCD}));
}

TEST_F(TextureBytes, LuminanceRedScaleShortcuts) {
  struct Case {
    const char* what;
    PxStageFn stage;
    float scale;
    std::vector<uint8_t> in, out;
  } cases[] = {
      // Saturates instead of wrapping.
      {"16 to 8, s 2", pxScaleLuminance16To8, 2.0f, words({65535, 0, 1000, 32768}), bytes({255, 0, 8, 255})},
      {"16 to 8, s 0.5", pxScaleLuminance16To8, 0.5f, words({65535, 257, 514}), bytes({128, 1, 1})},
      {"8 to 16, s 0.5", pxScaleLuminance8To16, 0.5f, bytes({255, 0, 2}), words({32768, 0, 257})},
      {"8 to 16, s 3", pxScaleLuminance8To16, 3.0f, bytes({100, 85}), words({65535, 65535})},
      {"8, s 2", pxScaleLuminance8, 2.0f, bytes({0, 1, 100, 127, 128, 255}), bytes({0, 2, 200, 254, 255, 255})},
      {"8, s 1.5 keeps the fraction", pxScaleLuminance8, 1.5f, bytes({3, 100}), bytes({5, 150})},
      {"16, s 2", pxScaleLuminance16, 2.0f, words({1, 30000, 40000}), words({2, 60000, 65535})},
      // A negative scale gives 0, as the general path's clamp does.
      {"8, s -1", pxScaleLuminance8, -1.0f, bytes({0, 200}), bytes({0, 0})},
      {"16 to 8, s -2", pxScaleLuminance16To8, -2.0f, words({1000}), bytes({0})},
      {"8 to 16, s -2", pxScaleLuminance8To16, -2.0f, bytes({10}), words({0})},
  };
  for (const Case& c : cases) {
    gc->pixel.transfer.scale[kPixelRed] = c.scale;
    // The pixel count is derived from the expected output: one sample a pixel, two bytes each for
    // the stages that write 16 bits. Six expected bytes of an 8 to 16 case mean three pixels. A
    // new stage with 16-bit output must be added to this condition.
    const std::vector<uint8_t> got = run(c.stage, c.in.data(), static_cast<int32_t>(c.out.size() / (c.stage == pxScaleLuminance8To16 || c.stage == pxScaleLuminance16 ? 2 : 1)), 1, c.out.size() + 1);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end() - 1), c.out) << c.what;
    EXPECT_EQ(got.back(), 0xCD) << c.what;
  }
  // 8 to 16 widens in place.
  gc->pixel.transfer.scale[kPixelRed] = 0.5f;
  // The two source bytes sit at the front of a buffer sized for two words. A plain front-to-back
  // loop would write the first word over bytes 0 and 1 and destroy the 2 before reading it, so the
  // stage must work from the end or read ahead.
  std::vector<uint8_t> span = bytes({255, 2, 0, 0});
  t->spanPixels = 2;
  pxScaleLuminance8To16(gc.get(), t.get(), span.data(), span.data());
  EXPECT_EQ(span, words({32768, 257}));
}

}  // namespace
}  // namespace zticd
