// The read side: reads through the read drawable's access objects (plain
// and picked), the direct fetches from a locked source surface with their
// literal conversions, and the read fast path's byte fetches.
#include <cmath>

#include "framebuffer_test_support.h"

namespace zticd {
namespace {

using FramebufferRead = FramebufferFixture;

// Copies n floats out of untyped memory, so n counts floats while the copy length is n * 4 bytes.
// The vector is sized first because memcpy writes into existing elements, and p must hold at least
// n * 4 readable bytes.
std::vector<float> floats(const void* p, size_t n) {
  std::vector<float> v(n);
  std::memcpy(v.data(), p, n * 4);
  return v;
}

// Walks one stored row through the normalised, the picked and the raw reads. The fixture's 24-bit
// value sits in bits 8-31 of the word, so 0x80000000 stands for 0x800000, that is 8388608 of
// 16777215, a little more than one half.
TEST_F(FramebufferRead, DepthAndStencilThroughTheAccessObjects) {
  depthWords[2][0] = 0xFFFFFF00u;  // the largest 24-bit value
  depthWords[2][1] = 0x80000000u;
  depthWords[2][2] = 0;
  stencil[2][0] = 255, stencil[2][1] = 7, stencil[2][2] = 0;
  t->srcX = 0.9f, t->srcY = 2.5f, t->width = 3;  // truncated to (0, 2)
  float out[8];
  pxReadSpanDepth(gc.get(), t.get(), out);
  const float rcp = static_cast<float>(1.0 / 16777215.0);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], static_cast<float>(8388608.0 * rcp));
  EXPECT_EQ(out[2], 0.0f);
  pxReadSpanStencil(gc.get(), t.get(), out);
  expectBits(floats(out, 3), {255.0f, 7.0f, 0.0f}, "stencil");
  // Depth and stencil alternate in the output, two floats per pixel, so three pixels fill six of
  // the eight floats.
  pxReadSpanDepthStencil(gc.get(), t.get(), out);
  expectBits(floats(out, 6), {1.0f, 255.0f, static_cast<float>(8388608.0 * rcp), 7.0f, 0.0f, 0.0f}, "pairs");
  // Picked: runs (2, 2, 2) read columns 0, 2, 4.
  stencil[2][4] = 44;
  // Each run is the number of source columns to advance after a pixel. From column 0, column 2
  // gives the zeros stored above, and column 4 needs values of its own to be told apart from them.
  t->zoomRuns[0] = t->zoomRuns[1] = t->zoomRuns[2] = 2;
  pxReadSpanStencilPicked(gc.get(), t.get(), out);
  expectBits(floats(out, 3), {255.0f, 0.0f, 44.0f}, "picked stencil");
  depthWords[2][4] = 0xFFFFFF00u;
  pxReadSpanDepthPicked(gc.get(), t.get(), out);
  expectBits(floats(out, 3), {1.0f, 0.0f, 1.0f}, "picked depth");
  pxReadSpanDepthStencilPicked(gc.get(), t.get(), out);
  expectBits(floats(out, 6), {1.0f, 255.0f, 0.0f, 0.0f, 1.0f, 44.0f}, "picked pairs");
  // The raw read of the fast path: a 24-bit value in a 32-bit depth word
  // comes back unshifted; a 16-bit buffer's value moves to the top.
  uint32_t raw[3];
  // The runs are still 2 here, yet raw[1] comes from column 1: this read steps one column per
  // pixel and ignores them.
  pxReadSpanDepthRaw(gc.get(), t.get(), raw);
  EXPECT_EQ(raw[0], 0xFFFFFFu);
  EXPECT_EQ(raw[1], 0x800000u);
  // Describes the same words again as a 16-bit buffer, so only the record changes. 0x1234 then
  // comes back as 0x1234 << 16 = 0x12340000.
  pxTestDepthOverSurface(&buffers.depth, depthWords, kSize * 4, 16);
  depthWords[2][0] = 0xFFFF, depthWords[2][1] = 0x1234;
  pxReadSpanDepthRaw(gc.get(), t.get(), raw);
  EXPECT_EQ(raw[0], 0xFFFF0000u);
  EXPECT_EQ(raw[1], 0x12340000u);
}

TEST_F(FramebufferRead, ColourThroughTheAccessObjectAndTheReadScale) {
  uint8_t* p = color[1][2];
  p[0] = 30, p[1] = 20, p[2] = 10, p[3] = 255;  // B, G, R, A
  t->srcX = 2.0f, t->srcY = 1.0f, t->width = 1;
  float out[4];
  // The result is reordered to R, G, B, A but stays in the 0-255 range of the bytes; scaling is a
  // separate step.
  pxReadSpanRgba(gc.get(), t.get(), out);
  expectBits(floats(out, 4), {10.0f, 20.0f, 30.0f, 255.0f}, "buffer range");
  colorAccess.readScale[0] = 0.5f, colorAccess.readScale[1] = 0.25f;
  colorAccess.readScale[2] = 2.0f, colorAccess.readScale[3] = 1.0f / 255.0f;
  // Input and output are the same array, so the scaling has to work in place. Each component has
  // its own factor: 10 x 0.5 = 5, 20 x 0.25 = 5, 30 x 2 = 60 and 255 / 255 = 1.
  pxScaleSpanRgbaByReadScale(gc.get(), t.get(), out, out);
  expectBits(floats(out, 4), {5.0f, 5.0f, 60.0f, 1.0f}, "read scale");
  // A colour-index buffer reads one 32-bit value per pixel.
  SwColorBufferAccess index{};
  // The value encodes its own coordinates, so a wrong row or column shows in the result: row 2,
  // column 3 gives 203.
  index.readPixel = [](GlContext*, SwColorBufferAccess*, int32_t x, int32_t y, void* out) {
    const uint32_t v = static_cast<uint32_t>(100 * y + x);
    std::memcpy(out, &v, 4);
  };
  pxTestSoftware(gc.get())->readColorAccess = &index;
  t->srcX = 3.0f, t->srcY = 2.0f, t->width = 3;
  uint32_t values[3];
  pxReadSpanValue(gc.get(), t.get(), values);
  EXPECT_EQ(values[0], 203u);
  EXPECT_EQ(values[2], 205u);
  // From column 3, a run of 3 leads to column 6 and a run of 1 to column 7. The last pixel's run
  // has no influence on the three values, so it is not set here.
  t->zoomRuns[0] = 3, t->zoomRuns[1] = 1;
  pxReadSpanValuePicked(gc.get(), t.get(), values);
  EXPECT_EQ(values[0], 203u);
  EXPECT_EQ(values[1], 206u);
  EXPECT_EQ(values[2], 207u);
  // Without a read buffer nothing is read.
  pxTestSoftware(gc.get())->readColorAccess = nullptr;
  // The -1 fill makes an untouched output distinguishable from a pixel that was read as 0.
  float untouched[4] = {-1, -1, -1, -1};
  t->width = 1;
  pxReadSpanRgba(gc.get(), t.get(), untouched);
  EXPECT_EQ(untouched[0], -1.0f);
}

TEST_F(FramebufferRead, DirectFetchesFromALockedSurface) {
  // The expected values multiply by a float reciprocal in double and narrow once at the end.
  // Another order of rounding could change the last bit.
  const float t255 = 1.0f / 255.0f;
  auto u8 = [&](int i) { return static_cast<float>(i * static_cast<double>(t255)); };
  const float rcp65535 = 1.0f / 65535.0f;
  auto u16 = [&](int i) { return static_cast<float>(i * static_cast<double>(rcp65535)); };
  // Packed pixels are listed low byte first. For 4444, {0x21, 0x43} is the word 0x4321, with alpha
  // 4 on top, then red 3, green 2 and blue 1. For 2101010, 0x800003FF has red 1023 in the low ten
  // bits and alpha 2 of 3 in the top two.
  struct Row {
    const char* what;
    PxFetchFn fetch;
    std::vector<uint8_t> pixel;  // the one pixel at column 1 of row 1
    std::vector<float> want;
  } rows[] = {
      {"BGRA8", pxFetchSpanBgra8, {10, 20, 30, 40}, {u8(30), u8(20), u8(10), u8(40)}},
      {"RGBA8", pxFetchSpanRgba8, {10, 20, 30, 40}, {u8(10), u8(20), u8(30), u8(40)}},
      {"4444", pxFetchSpan4444, {0x21, 0x43}, {3.0f / 15, 2.0f / 15, 1.0f / 15, 4.0f / 15}},
      {"565 red", pxFetchSpan565, {0x00, 0xF8}, {1.0f, 0.0f, 0.0f, 1.0f}},
      {"565 green blue", pxFetchSpan565, {0xE1, 0x07}, {0.0f, 1.0f, 1.0f / 31, 1.0f}},
      {"1555", pxFetchSpan1555, {0x1F, 0x80}, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"1555 no alpha", pxFetchSpan1555, {0x00, 0x7C}, {1.0f, 0.0f, 0.0f, 0.0f}},
      {"2101010", pxFetchSpan2101010, {0xFF, 0x03, 0x00, 0x80}, {1.0f, 0.0f, 0.0f, 2.0f / 3}},
      {"R8", pxFetchSpanUbyte, {128}, {u8(128)}},
      {"RG8", pxFetchSpanUbyte2, {255, 1}, {1.0f, u8(1)}},
      {"R16", pxFetchUshortComponents, {0xFF, 0xFF}, {u16(65535)}},
      {"RG16", pxFetchSpanUshort2, {0x00, 0x80, 0x01, 0x00}, {u16(32768), u16(1)}},
      {"RGBA16", pxFetchSpanUshort4, {0, 0, 0xFF, 0xFF, 1, 0, 2, 0}, {0.0f, u16(65535), u16(1), u16(2)}},
      {"stencil bytes", pxFetchSpanUbyteRaw, {200}, {200.0f}},
      {"floats", pxFetchFloatComponents, {0x00, 0x00, 0x40, 0x3F}, {0.75f}},
      {"normalised stencil floats", pxFetchFloatScaledToBufferMax, {0x00, 0x00, 0x00, 0x3F}, {127.5f}},
      {"depth word", pxFetchSpanDepth, {0x00, 0xFF, 0xFF, 0xFF}, {1.0f}},
      {"depth word half", pxFetchSpanDepth, {0x55, 0x00, 0x00, 0x80}, {static_cast<float>(8388608.0 / 16777215.0)}},
      {"stencil word", pxFetchSpanStencil, {0x34, 0x12, 0, 0}, {52.0f}},
      {"depth-stencil words", pxFetchSpanDepthStencil, {0x00, 0xFF, 0xFF, 0xFF, 9, 1, 0, 0}, {1.0f, 9.0f}},
      {"float depth-stencil", pxFetchSpanFloatDepthStencil, {0x00, 0x00, 0x40, 0x3F, 0x07, 0xFF, 0, 0}, {0.75f, 7.0f}},
  };
  // The widest pixel is 8 bytes, so its copies at columns 1 and 2 end at byte 24 of a 32-byte row.
  alignas(8) uint8_t surface[3][32];
  for (const Row& r : rows) {
    // The pixel twice, at columns 1 and 2: the second shows the strides.
    std::memset(surface, 0xEE, sizeof surface);
    const size_t bytes = r.pixel.size();
    std::memcpy(&surface[1][bytes], r.pixel.data(), bytes);
    std::memcpy(&surface[1][2 * bytes], r.pixel.data(), bytes);
    t->srcSurface = surface, t->srcRowStride = 32, t->srcX = 1.0f, t->srcY = 1.0f, t->width = 2;
    // One extra float at the end serves as a guard against a fetch that writes too many
    // components.
    std::vector<float> out(2 * r.want.size() + 1, -7.0f);
    r.fetch(gc.get(), t.get(), out.data());
    std::vector<float> want = r.want;
    // The second copy is inserted from r.want, since vector::insert must not take a range from the
    // vector it modifies.
    want.insert(want.end(), r.want.begin(), r.want.end());
    expectBits(std::vector<float>(out.begin(), out.end() - 1), want, r.what);
    EXPECT_EQ(out.back(), -7.0f) << r.what << " wrote past the pixels";
  }
}

TEST_F(FramebufferRead, AlphaOfSurfacesWithoutAlphaAndTheByteFetches) {
  alignas(4) uint8_t surface[2][16] = {{10, 20, 30, 40, 50, 60, 70, 80}};
  t->srcSurface = surface, t->srcRowStride = 16, t->srcX = 0.0f, t->srcY = 0.0f, t->width = 2;
  // Two RGBA pixels take eight bytes; the ninth must keep its 0xCD fill.
  uint8_t out[9];
  std::memset(out, 0xCD, sizeof out);
  pxFetchSpanBgra8ToRgba8(gc.get(), t.get(), out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 9), (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80, 0xCD}));
  pxFetchSpanRgba8ToRgba8(gc.get(), t.get(), out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
  std::memset(out, 0xCD, sizeof out);
  pxFetchSpanBgrx8ToRgb8(gc.get(), t.get(), out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{30, 20, 10, 70, 60, 50, 0xCD}));
  // Without alpha in the read drawable: 255 and 1.0.
  buffers.hasAlpha = 0;
  // The surface still holds 40 and 80 in its fourth bytes, so a result of 255 shows that the
  // record's hasAlpha decides, not the stored data.
  pxFetchSpanBgra8ToRgba8(gc.get(), t.get(), out);
  EXPECT_EQ(out[3], 255);
  EXPECT_EQ(out[7], 255);
  pxFetchSpanRgba8ToRgba8(gc.get(), t.get(), out);
  EXPECT_EQ(out[3], 255);
  float f[8];
  pxFetchSpanBgra8(gc.get(), t.get(), f);
  EXPECT_EQ(f[3], 1.0f);
  EXPECT_EQ(f[7], 1.0f);
  pxFetchSpanRgba8(gc.get(), t.get(), f);
  EXPECT_EQ(f[3], 1.0f);
}

// The two planes have different row sizes: 16 bytes for depth, 6 for stencil. Pixel (2, 1) is at
// byte 16 + 2 x 4 = 24 of the first and at byte 6 + 2 = 8 of the second, so sharing one offset or
// stride would miss 17 and 18.
TEST_F(FramebufferRead, SeparateStencilPlaneKeepsItsOwnColumn) {
  alignas(4) uint32_t depth[2][4] = {{0, 0, 0, 0}, {0, 0, 0xFFFFFF00u, 0x80000000u}};
  uint8_t plane[2][6] = {{0}, {0, 0, 17, 18, 0, 0}};
  t->srcSurface = depth, t->srcRowStride = 16, t->srcStencilSurface = plane, t->srcRowLength = 6;
  t->srcX = 2.0f, t->srcY = 1.0f, t->width = 2;
  float out[4];
  pxFetchSpanDepthSeparateStencil(gc.get(), t.get(), out);
  expectBits(floats(out, 4), {1.0f, 17.0f, static_cast<float>(8388608.0 / 16777215.0), 18.0f}, "depth, stencil");
}

}  // namespace
}  // namespace zticd
