// The clear values packed per target format, the half floats they use, and
// the clear rectangle of a scissored or unscissored clear.
#include "hw/pixels/hw_clears.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "context/drawable_device.h"
#include "context/gl_context.h"

namespace zticd {
namespace {

// Copies the bit pattern without converting the value, so 1.0f becomes 0x3F800000. The copy
// through memcpy avoids reading a float through an integer pointer, which the language leaves
// undefined.
uint32_t f(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

TEST(HwClearPacking, EachFormatPacksTheClearColourAsItsLayoutSays) {
  struct Row {
    uint32_t format;
    float colour[4];
    // Matters for the float rows: with it, 1.5 and -2.0 in format 2 pack as 1.0 and 0. Format 28
    // limits 2.0 and -1.0 to 0xFF and 0 even without it.
    bool clamp;
    uint32_t packed[4];
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Fractions are cut, not rounded: in format 24 green 0.5 * 1023 = 511.5 gives 0x1FF, which
  // shifted by 10 and joined with red 0x3FF and alpha 3 << 30 makes 0xC007FFFF. The one-bit alpha
  // of format 84 differs: 0.4 clears it and 0.5 sets it. Format 67 shares one exponent: 0x80010100
  // holds exponent 16, red 256 and green 128, so red is 256 / 512 * 2 = 1.0, and the word is
  // repeated three times.
  const Row rows[] = {
      {2, {1.5f, -2.0f, 0.25f, 1.0f}, false, {0x3FC00000, 0xC0000000, 0x3E800000, 0x3F800000}},
      {2, {1.5f, -2.0f, 0.25f, 1.0f}, true, {0x3F800000, 0, 0x3E800000, 0x3F800000}},
      {6, {1.0f, 2.0f, 3.0f, 4.0f}, false, {0x3F800000, 0x40000000, 0x40400000, 0}},
      {10, {1.0f, 0.5f, -2.0f, 100000.0f}, false, {0x38003C00, 0x7BFFC000, 0, 0}},
      {11, {1.0f, 0.5f, 0.0f, 0.25f}, false, {0x7FFFFFFF, 0x3FFF0000, 0, 0}},
      {16, {1.0f, 0.5f, 9.0f, 9.0f}, false, {0x3F800000, 0x3F000000, 0, 0}},
      {24, {1.0f, 0.5f, 0.0f, 1.0f}, false, {0xC007FFFF, 0, 0, 0}},
      {26, {1.0f, -1.0f, 0.5f, 0.0f}, false, {0x700003C0, 0x700003C0, 0x700003C0, 0}},
      {26, {100000.0f, inf, std::nanf(""), 0.0f}, false, {0xF87E07BF, 0xF87E07BF, 0xF87E07BF, 0}},
      {28, {1.0f, 0.5f, 0.0f, 1.0f}, false, {0xFF007FFF, 0, 0, 0}},
      {29, {0.5f, 0.5f, 0.5f, 0.5f}, false, {0x7F7F7F7F, 0, 0, 0}},
      {28, {2.0f, -1.0f, 0.0f, 1.0f}, false, {0xFF0000FF, 0, 0, 0}},
      {34, {1.0f, -1.0f, 0.0f, 0.0f}, false, {0xBC003C00, 0, 0, 0}},
      {35, {1.0f, 0.5f, 0.0f, 0.0f}, false, {0x7FFFFFFF, 0, 0, 0}},
      {41, {0.75f, 1.0f, 1.0f, 1.0f}, false, {0x3F400000, 0, 0, 0}},
      {49, {1.0f, 0.5f, 1.0f, 1.0f}, false, {0x7FFF, 0, 0, 0}},
      {54, {-0.5f, 0.0f, 0.0f, 0.0f}, false, {0xB800, 0, 0, 0}},
      {56, {0.5f, 0.0f, 0.0f, 0.0f}, false, {0x7FFF, 0, 0, 0}},
      {61, {0.5f, 1.0f, 1.0f, 1.0f}, false, {0x7F, 0, 0, 0}},
      {67, {1.0f, 0.5f, 0.0f, 0.0f}, false, {0x80010100, 0x80010100, 0x80010100, 0}},
      {67, {0.0f, 0.0f, 0.0f, 0.0f}, false, {0, 0, 0, 0}},
      {80, {1.0f, 0.5f, 0.0f, 1.0f}, false, {0xFFFF7F00, 0, 0, 0}},
      {82, {1.0f, 0.5f, 0.0f, 1.0f}, false, {0xFBE0, 0, 0, 0}},
      {84, {1.0f, 0.0f, 1.0f, 0.4f}, false, {0x7C1F, 0, 0, 0}},
      {84, {0.0f, 0.0f, 0.0f, 0.5f}, false, {0x8000, 0, 0, 0}},
      {85, {1.0f, 0.0f, 0.5f, 1.0f}, false, {0xFF07, 0, 0, 0}},
      {88, {1.0f, 0.0f, 0.5f, 1.0f}, false, {0xFFF001FF, 0, 0, 0}},
      {99, {1.0f, 1.0f, 1.0f, 1.0f}, false, {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "format " << row.format << " red " << row.colour[0]);
    // The packer takes raw 32-bit words for float and integer formats alike, so float colours go
    // in as their bits.
    const uint32_t raw[4] = {f(row.colour[0]), f(row.colour[1]), f(row.colour[2]), f(row.colour[3])};
    // Starts nonzero so that a word the packer leaves unwritten fails against an expected 0.
    uint32_t packed[4] = {1, 1, 1, 1};
    hwPackClearValue(row.format, raw, row.clamp, packed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(packed[i], row.packed[i]) << "word " << i;
  }
}

TEST(HwClearPacking, IntegerFormatsTakeTheLowBitsOfTheRawValues) {
  struct Row {
    uint32_t format;
    uint32_t packed[4];
  };
  // Each value is wider than a narrow channel, so masking and saturating give different results:
  // 0x102 must become 0x02 in an 8-bit channel, not 0xFF. Format 30 thus packs the low bytes 78,
  // 81, 02, 03 as 0x03028178.
  const uint32_t raw[4] = {0x12345678, 0xFFFFFF81, 0x00000102, 0x80000003};
  const Row rows[] = {
      {3, {0x12345678, 0xFFFFFF81, 0x102, 0x80000003}},  {4, {0x12345678, 0xFFFFFF81, 0x102, 0x80000003}},
      {12, {0xFF815678, 0x00030102, 0, 0}},              {14, {0xFF815678, 0x00030102, 0, 0}},
      {17, {0x12345678, 0xFFFFFF81, 0, 0}},              {18, {0x12345678, 0xFFFFFF81, 0, 0}},
      {30, {0x03028178, 0, 0, 0}},                       {32, {0x03028178, 0, 0, 0}},
      {36, {0xFF815678, 0, 0, 0}},                       {38, {0xFF815678, 0, 0, 0}},
      {42, {0x12345678, 0, 0, 0}},                       {43, {0x12345678, 0, 0, 0}},
      {50, {0x8178, 0, 0, 0}},                           {52, {0x8178, 0, 0, 0}},
      {57, {0x5678, 0, 0, 0}},                           {59, {0x5678, 0, 0, 0}},
      {62, {0x78, 0, 0, 0}},                             {64, {0x78, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "format " << row.format);
    uint32_t packed[4] = {1, 1, 1, 1};
    // Clamping is requested here, yet the integer results must not change.
    hwPackClearValue(row.format, raw, true, packed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(packed[i], row.packed[i]) << "word " << i;
  }
}

TEST(HwClearPacking, HalfFloatsTruncateAndSaturate) {
  struct Row {
    float value;
    uint16_t half;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Finite values beyond 65504 stop at 0x7BFF, while infinity stays infinity. 3 * 2^-25 is 1.5
  // times the smallest subnormal half and is cut to 0x0001. 1/3 has the mantissa 0.3333 * 1024 =
  // 341.3, cut to 0x155, which gives 0x3555.
  const Row rows[] = {
      {1.0f, 0x3C00},        {-2.0f, 0xC000},     {65504.0f, 0x7BFF},   {70000.0f, 0x7BFF},
      {-70000.0f, 0xFBFF},   {inf, 0x7C00},       {-inf, 0xFC00},       {1.0009765f, 0x3C00},
      {0.33333334f, 0x3555}, {std::ldexp(1.0f, -14), 0x0400}, {std::ldexp(1.0f, -15), 0x0200},
      {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(3.0f, -25), 0x0001},
      {1e-12f, 0},           {0.0f, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(hwFloatToHalf(row.value), row.half);
  }
  // Any NaN encoding will do: all exponent bits set and a nonzero mantissa, which tells it from
  // infinity.
  const uint16_t nan = hwFloatToHalf(std::nanf(""));
  EXPECT_EQ(nan & 0x7C00, 0x7C00);
  EXPECT_NE(nan & 0x3FF, 0);
}

TEST(HwClearRectangle, ScissorBoxClampedAndFlippedForAnUpsideDownWindow) {
  struct Row {
    const char* name;
    uint8_t scissor;
    // Origin and size, whereas the expected rectangle holds edges.
    GcRect box;
    int32_t yInverted;
    uint32_t framebuffer;
    CilRect rect;
    bool whole;
  };
  // The flip needs both yInverted and framebuffer 0: y 2 with height 6 on 32 rows gives top 32 - 8
  // = 24 and bottom 32 - 2 = 30. A box outside the surface collapses to an empty rectangle. A
  // scissored clear still counts as whole when the clamped box covers the surface.
  const Row rows[] = {
      {"no scissor", 0, {10, 10, 5, 5}, 1, 0, {0, 0, 64, 32}, true},
      {"window, upside down", 1, {4, 2, 10, 6}, 1, 0, {4, 24, 14, 30}, false},
      {"window, not upside down", 1, {4, 2, 10, 6}, 0, 0, {4, 2, 14, 8}, false},
      {"framebuffer object", 1, {4, 2, 10, 6}, 1, 5, {4, 2, 14, 8}, false},
      {"box past the surface", 1, {-5, -3, 100, 100}, 0, 0, {0, 0, 64, 32}, true},
      {"box below the surface", 1, {2, 40, 4, 4}, 1, 0, {2, 0, 6, 0}, false},
      {"box covering exactly", 1, {0, 0, 64, 32}, 1, 0, {0, 0, 64, 32}, true},
  };
  auto gc = std::make_unique<GlContext>();
  DrawableDevice draw = {};
  // The context keeps a pointer, so setting draw.yInverted in the loop reaches it.
  gc->drawDevice = &draw;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gc->enables.scissorTest = row.scissor;
    gc->scissor = row.box;
    gc->drawFramebufferName = row.framebuffer;
    draw.yInverted = row.yInverted;
    // Starts as the opposite of the expected answer, so the check fails if the call does not write
    // it.
    bool whole = !row.whole;
    const CilRect r = hwClearRectangle(gc.get(), 64, 32, &whole);
    EXPECT_EQ(r.left, row.rect.left);
    EXPECT_EQ(r.top, row.rect.top);
    EXPECT_EQ(r.right, row.rect.right);
    EXPECT_EQ(r.bottom, row.rect.bottom);
    EXPECT_EQ(whole, row.whole);
  }
}

}  // namespace
}  // namespace zticd
