/*
 * Checks the format tables, the tile address arithmetic and the number conversions of cil_format.h
 * against tables of inputs and expected results. The tests call plain functions, need no device
 * and share no state, so they can run in any order. Where the exact encoding of a float matters,
 * results go through bitsOf and are compared as words, with no tolerance. The tiling tests build
 * on each other in meaning: one fixes offsets for chosen pixels, one measures how much of a block
 * a run of bytes covers, and one feeds computed offsets back to recover x and y.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "cil/cil_format.h"

using namespace zticd;

namespace {

// Comparing words instead of floats tells -0 from +0 and lets a NaN match itself, which a float
// comparison cannot do. memcpy reads the bits without breaking the aliasing rules.
uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
float floatOf(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

}  // namespace

TEST(CilFormat, BitsPerElementCoversEveryCodeOnce) {
  // Total of the table, and samples from every row.
  struct Case {
    uint32_t format, bits;
  };
  // The last row, 154, is the first code past the table and pins down that an unknown code yields
  // 0. The count below relies on that meaning of 0.
  const Case cases[] = {{66, 1},  {1, 4},     {142, 4},  {0, 8},    {65, 8},  {143, 8}, {49, 16},
                        {137, 16}, {60, 24},  {148, 24}, {19, 32},  {47, 32}, {153, 32}, {10, 64},
                        {133, 64}, {6, 96},   {129, 96}, {2, 128},  {128, 128}, {154, 0}};
  for (const Case& c : cases) EXPECT_EQ(cilBitsPerElement(c.format), c.bits) << c.format;
  uint32_t unknown = 0;
  for (uint32_t f = 0; f < kCilFormatCount; ++f)
    if (cilBitsPerElement(f) == 0) ++unknown;
  EXPECT_EQ(unknown, 0u) << "every code from 0 to 153 has a size";
}

TEST(CilFormat, ClassSetsAndMappings) {
  struct SetCase {
    bool (*predicate)(uint32_t);
    uint32_t member, nonMember;
  };
  // Each row holds a code inside the set and one outside it. The code 1000, tried on each
  // predicate in the loop, checks that a value far beyond the table is rejected too.
  const SetCase sets[] = {
      {cilFormatIsBlockCompressed, 141, 80}, {cilFormatIsVideo, 119, 104}, {cilFormatIsPacked422, 69, 67},
      {cilFormatIs96Bit, 129, 9},            {cilFormatIsClass29, 151, 28}, {cilFormatIsClassA, 107, 24},
      {cilFormatIsClassB, 94, 13},           {cilFormatIsClassC, 150, 11},  {cilFormatIsClassD, 87, 85},
  };
  for (const SetCase& s : sets) {
    EXPECT_TRUE(s.predicate(s.member)) << s.member;
    EXPECT_FALSE(s.predicate(s.nonMember)) << s.nonMember;
    EXPECT_FALSE(s.predicate(1000));
  }
  struct MapCase {
    uint32_t (*map)(uint32_t);
    uint32_t from, to;
  };
  // Codes without a mapping come back unchanged from the strip and remap functions, as with 30 and
  // 44. Since 113 maps to 44 and 44 to itself, remapping that result again is harmless. The class
  // and group lookups answer 0 for a code in none of their classes, such as 28 or 105.
  const MapCase maps[] = {
      {cilDepthStencilClass, 133, 9}, {cilDepthStencilClass, 146, 8}, {cilDepthStencilClass, 45, 4},
      {cilDepthStencilClass, 149, 5}, {cilDepthStencilClass, 136, 2}, {cilDepthStencilClass, 132, 1},
      {cilDepthStencilClass, 28, 0},  {cilStripSrgbFormat, 151, 81},  {cilStripSrgbFormat, 73, 72},
      {cilStripSrgbFormat, 30, 30},   {cilRemapCopyFormat, 113, 44},  {cilRemapCopyFormat, 25, 104},
      {cilRemapCopyFormat, 44, 44},   {cilFormatGroupOf, 127, 1},     {cilFormatGroupOf, 66, 1},
      {cilFormatGroupOf, 63, 2},      {cilFormatGroupOf, 105, 0},
  };
  for (const MapCase& m : maps) EXPECT_EQ(m.map(m.from), m.to) << m.from;
}

TEST(CilFormat, Logarithms) {
  // 5 lies between 4 and 8, so its logarithm is 3 rounded up and 2 rounded down; 8 gives 3 both
  // ways. Zero has no logarithm: the ceiling reports -1 and the floor 0. 0x80000001 needs a
  // ceiling of 32, one more than the highest bit index.
  const struct {
    uint32_t x;
    int32_t ceil;
    uint32_t floor;
  } cases[] = {{0, -1, 0}, {1, 0, 0}, {2, 1, 1}, {5, 3, 2}, {8, 3, 3}, {0x80000001u, 32, 31}};
  for (const auto& c : cases) {
    EXPECT_EQ(cilCeilLog2(c.x), c.ceil) << c.x;
    EXPECT_EQ(cilFloorLog2(c.x), c.floor) << c.x;
  }
}

TEST(CilFormat, TiledOffsets) {
  // y comes before x here, as in the call. The pitch counts tiles of 16384 bytes, not pixels or
  // bytes: at 1 bit a tile is 256 rows high, so y = 256 with pitch 3 lands at 3 * 16384. In the
  // first case x0 adds 4 and y0 adds 16, giving 20.
  struct Case {
    uint32_t y, x, bits, pitch, flags, offset;
  };
  const Case cases[] = {
      {1, 1, 32, 4, 0, 20},         // x0 and y0
      {0, 64, 32, 4, 0, 16384},     // next tile to the right
      {64, 0, 32, 4, 0, 4 * 16384}, // next tile row
      {0, 1, 8, 1, 0, 1},
      {1, 0, 8, 1, 0, 8},
      {0, 8, 8, 1, 0, 64},         // x3 after y0..y2
      {0, 1, 16, 1, 0, 2},
      {1, 0, 16, 1, 0, 16},
      {0, 8, 16, 1, 0, 128},
      {0, 16, 16, 1, 0, 256},      // x4 right behind x3
      {0, 4, 64, 1, 0, 128},       // x2 after y0, y1
      {0, 2, 64, 1, kCilLayoutBlockCompressed, 32},  // x1 after y0 in the block form
      {1, 0, 64, 1, kCilLayoutBlockCompressed, 16},
      {1, 0, 128, 1, 0, 32},
      {0, 8, 1, 1, 0, 1},          // x3 is the first byte bit
      {1, 0, 1, 1, 0, 2},
      {256, 0, 1, 3, 0, 3 * 16384},
      {0, 4, 4, 1, 0, 8},          // x2 after the three byte bits
      {0x10000 + 1, 1, 32, 4, 0, 20},  // y is taken as 16 bits
      {3, 3, 12, 1, 0, 0},         // no tiling for 12 bits
  };
  for (const Case& c : cases)
    EXPECT_EQ(cilTiledOffset(c.y, c.x, c.bits, c.pitch, c.flags), c.offset)
        << "bits " << c.bits << " x " << c.x << " y " << c.y;
}

TEST(CilFormat, ATiledRunCoversTheBlockUpToItsLastByte) {
  // Index of the run's last byte -> width - 1 and height - 1 of the block.
  const struct {
    // The index is that of the last byte, so a run of n bytes is entered as n - 1. For 4095 at 32
    // bits, 4096 bytes hold 1024 pixels, a 32 x 32 block, and both results are 31.
    uint32_t byteIndex, bits, flags, widthMinus1, heightMinus1;
  } cases[] = {
      {63, 32, 0, 3, 3},       // 4 x 4 pixels of 4 bytes
      {4095, 32, 0, 31, 31},   // 32 x 32
      {4095, 24, 0, 31, 31},   // 24-bit pixels take the 32-bit tile
      {4095, 8, 0, 63, 63},
      {2047, 16, 0, 63, 15},
      {255, 128, 0, 3, 3},
      {1023, 64, 0, 15, 7},
      {31, 64, 0, 3, 0},                          // two x bits first
      {31, 64, kCilLayoutBlockCompressed, 1, 1},  // x and y alternate
      {7, 4, 0, 3, 3},         // one 4 x 4 block of eight bytes
      {2047, 4, 0, 127, 31},
      {0, 4, 0, 1, 0},         // the first byte's two pixels
      {4095, 12, 0, 0, 0},     // no tiling for 12 bits
  };
  for (const auto& c : cases) {
    // The start value 99 occurs in no row, so an output that is left unwritten shows up, even for
    // 12 bits, where both results must be set to 0.
    uint32_t w = 99, h = 99;
    cilTiledBlockExtent(c.byteIndex, c.bits, c.flags, &w, &h);
    EXPECT_EQ(w, c.widthMinus1) << "bits " << c.bits << " index " << c.byteIndex;
    EXPECT_EQ(h, c.heightMinus1) << "bits " << c.bits << " index " << c.byteIndex;
  }
}

TEST(CilFormat, TiledOffsetToXYInvertsInsideATile) {
  const struct {
    // Width and height span exactly one tile: 128 x 64 pixels of 2 bytes, or 512 x 256 single
    // bits, make 16384 bytes. The 24-bit shape equals the 32-bit one because its pixels occupy
    // four bytes there.
    uint32_t bits, flags, width, height;
  } shapes[] = {{8, 0, 128, 128}, {16, 0, 128, 64}, {32, 0, 64, 64}, {24, 0, 64, 64}, {64, 0, 64, 32},
                {64, kCilLayoutBlockCompressed, 64, 32}, {128, 0, 32, 32}, {1, 0, 512, 256}};
  for (const auto& s : shapes) {
    // An offset cannot say which of the eight pixels in a byte was meant, so at 1 bit only an x
    // that is a multiple of 8 can come back unchanged. The odd factors 3 and 5 below still reach
    // both even and odd rows and columns.
    const uint32_t step = s.bits == 1 ? 8 : 1;  // 1-bit offsets address bytes
    for (uint32_t y = 0; y < s.height; y += 3)
      for (uint32_t x = 0; x < s.width; x += step * 5) {
        uint32_t rx = 99, ry = 99;
        // Pitch 1 is enough because x and y stay inside the first tile. The offset must then be
        // below 16384, which is the range in which the inverse is tested.
        const uint32_t offset = cilTiledOffset(y, x, s.bits, 1, s.flags);
        ASSERT_LT(offset, 16384u);
        ASSERT_TRUE(cilTiledOffsetToXY(offset, s.bits, s.flags, &rx, &ry));
        ASSERT_EQ(rx, x) << s.bits;
        ASSERT_EQ(ry, y) << s.bits;
      }
  }
  uint32_t x, y;
  // 4-bit formats have a forward tiled offset, but the inverse declines them, so callers must
  // check the result before using x and y.
  EXPECT_FALSE(cilTiledOffsetToXY(0, 4, 0, &x, &y));
  // Pixel offsets: linear, 4:2:2 rounding and tiled with a slice row.
  EXPECT_EQ(cilPixelOffset(3, 2, 0, 256, 0, 32, 0), 2 * 256 + 12u);
  // For packed 4:2:2 the x of 3 drops to the even 2, the start of its pixel pair: 2 pixels of 2
  // bytes add 4, not 6.
  EXPECT_EQ(cilPixelOffset(3, 2, kCilLayoutPacked422, 256, 0, 16, 0), 2 * 256 + 4u);
  // The 1 in fifth place acts as a row added to y = 0. The pixel is therefore x = 1, row 1, with
  // offset 4 + 16 = 20, the same as the first case of TiledOffsets.
  EXPECT_EQ(cilPixelOffset(1, 0, kCilLayoutTiled, 0, 1, 32, 4), 20u);
}

TEST(CilFormat, FloatToIntegerEncodings) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    uint32_t got, expect;
  };
  // Halves round up in size: 0.5 * 255 = 127.5 gives 0x80, and -0.5 * 127 = -63.5 gives -64, or
  // 0xC0. Signed results stop at -127 (0x81), never -128. With the last argument of cilFloatToNorm
  // set, 16 bits hold 8.8 fixed point, so 1.0 is 255 * 256 = 0xFF00. NaN differs by function:
  // unorm16 follows its sign, while the others shown here return 0.
  const Case cases[] = {
      {"unorm16 0.5", cilFloatToUnorm16(0.5f), 0x8000},
      {"unorm16 1.0", cilFloatToUnorm16(1.0f), 0xFFFF},
      {"unorm16 2.0", cilFloatToUnorm16(2.0f), 0xFFFF},
      {"unorm16 -0.25", cilFloatToUnorm16(-0.25f), 0},
      {"unorm16 NaN", cilFloatToUnorm16(nan), 0xFFFF},
      {"unorm16 -NaN", cilFloatToUnorm16(-nan), 0},
      {"unorm24 0.5", cilFloatToUnorm24(0.5f), 0x800000},
      {"unorm24 1/3", cilFloatToUnorm24(1.0f / 3.0f), 0x555555},
      {"norm u8 1.0", cilFloatToNorm(1.0f, 8, 1, 0), 0xFF},
      {"norm u8 0.5", cilFloatToNorm(0.5f, 8, 1, 0), 0x80},
      {"norm u8 -1", cilFloatToNorm(-1.0f, 8, 1, 0), 0},
      {"norm u8 NaN", cilFloatToNorm(nan, 8, 1, 0), 0},
      {"norm u16 frac 1.0", cilFloatToNorm(1.0f, 16, 1, 1), 0xFF00},
      {"norm s8 1.0", cilFloatToNorm(1.0f, 8, 0, 0), 0x7F},
      {"norm s8 -1.0", cilFloatToNorm(-1.0f, 8, 0, 0), 0x81},
      {"norm s8 -5.0", cilFloatToNorm(-5.0f, 8, 0, 0), 0x81},
      {"norm s8 -0.5", cilFloatToNorm(-0.5f, 8, 0, 0), 0xC0},
      {"norm s8 tiny", cilFloatToNorm(1e-6f, 8, 0, 0), 0},
      {"norm s16 frac -1.0", cilFloatToNorm(-1.0f, 16, 0, 1), 0x8100},
      {"int sat 3.9", cilFloatToInt32Sat(3.9f, 0), 3},
      {"int sat -3.9", cilFloatToInt32Sat(-3.9f, 0), static_cast<uint32_t>(-3)},
      {"int sat 5e9 unsigned", cilFloatToInt32Sat(5e9f, 1), 0xFFFFFFFF},
      {"int sat -1 unsigned", cilFloatToInt32Sat(-1.0f, 1), 0},
      {"int sat -3e9", cilFloatToInt32Sat(-3e9f, 0), 0x80000000},
      {"int sat 3e9", cilFloatToInt32Sat(3e9f, 0), 0x7FFFFFFF},
      {"int sat NaN", cilFloatToInt32Sat(nan, 0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expect) << c.what;
}

TEST(CilFormat, HalfConversions) {
  struct ToHalf {
    float in;
    uint16_t out;
  };
  // 65504 is the largest finite half and 65536 already becomes infinity. A tiny negative input
  // loses its sign and gives plain 0. One step above 1.0 is 2^-10, so 1 + 2^-10 gives 0x3C01,
  // whereas the halfway value 1 + 2^-11 falls back to 0x3C00.
  const ToHalf toHalf[] = {{0.0f, 0},         {1.0f, 0x3C00},    {-2.0f, 0xC000},  {65536.0f, 0x7C00},
                           {-1e-6f, 0},       {-1e30f, 0xFC00},  {65504.0f, 0x7BFF}, {std::nanf(""), 0x7C01},
                           {1.0009765625f, 0x3C01}, {1.00048828125f, 0x3C00}};
  for (const ToHalf& c : toHalf) EXPECT_EQ(cilFloatToHalf(c.in), c.out) << c.in;
  struct FromHalf {
    uint16_t in;
    uint32_t out;
  };
  // This decoder departs from IEEE at both ends of the exponent range. 0x8000 is -2^-15 rather
  // than -0, and 0x0001 is 2^-15 + 2^-24; replacing it with a standard conversion would break
  // these rows.
  const FromHalf fromHalf[] = {{0x0000, 0},          {0x3C00, 0x3F800000}, {0xC000, 0xC0000000},
                               {0x7C00, 0x47800000},  // 65536, not infinity
                               {0x8000, 0xB8000000}, {0x0001, 0x38004000}};
  for (const FromHalf& c : fromHalf) EXPECT_EQ(bitsOf(cilHalfToFloat(c.in)), c.out) << c.in;
}

TEST(CilFormat, NormalizedToFloat) {
  struct Case {
    const char* what;
    float got, expect;
  };
  // The arguments are the value, its integer bits and its fraction bits. The divisor for 8.8 is
  // 255 * 256, so a fraction of 255 on top of 255 gives 1 + 255 / 65280 = 1.00390625: unsigned
  // results are not clamped at 1. Signed ones are held at -1, as 0x800000 shows.
  const Case cases[] = {
      {"unorm 8.8 max", cilUnormToFloat(255 * 256 + 255, 8, 8), 1.00390625f},
      {"unorm 8.8 one", cilUnormToFloat(255 * 256, 8, 8), 1.0f},
      // Three copies of 8 bits fall just short of the tie, so 128/255 rounds down.
      {"unorm 8.0 128", cilUnormToFloat(128, 8, 0), floatOf(0x3F008080)},
      {"unorm 16.8 one", cilUnormToFloat(0xFFFF00, 16, 8), 1.0f},
      {"unorm 24.8 one", cilUnormToFloat(0xFFFFFF00u, 24, 8), 1.0f},
      {"unorm 10.8 half", cilUnormToFloat(0x3FF00 / 2, 10, 8), 0.5f},
      // Masked to 8 bits; three copies of 255 give 2^24 - 1 units: just below 1.
      {"unorm masked", cilUnormToFloat(0x1FF, 8, 0), floatOf(0x3F7FFFFF)},
      {"unorm zero", cilUnormToFloat(0, 16, 8), 0.0f},
      {"snorm 16.8 one", cilSnormToFloat(0x7FFF00, 16, 8), 1.0f},
      {"snorm 16.8 minus one", cilSnormToFloat(static_cast<uint32_t>(-0x7FFF00) & 0xFFFFFF, 16, 8), -1.0f},
      {"snorm 16.8 most negative", cilSnormToFloat(0x800000, 16, 8), -1.0f},
      {"snorm 8.8 half", cilSnormToFloat(0x3F80, 8, 8), 0.5f},
      {"snorm 8.8 minus half", cilSnormToFloat(0x10000 - 0x3F80, 8, 8), -0.5f},
      {"snorm zero", cilSnormToFloat(0, 10, 8), 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(bitsOf(c.got), bitsOf(c.expect)) << c.what << " got " << c.got;
  // c = 0x10000 - v below 0x10000, v + 0xF0000 above; value (c * 0x404040 + c / 4) * 2^-38.
  EXPECT_EQ(bitsOf(cilBiased20ToFloat(0)), bitsOf(static_cast<float>((65536.0 * 0x404040 + 16384) / 274877906944.0)));
  // The upper branch gives c = 0x10000 + 0xF0000 = 0x100000, sixteen times the c of input 0. The
  // expected value is worked out in double and rounded to float once, at the end.
  EXPECT_EQ(bitsOf(cilBiased20ToFloat(0x10000)),
            bitsOf(static_cast<float>((1048576.0 * 0x404040 + 262144) / 274877906944.0)));
  EXPECT_EQ(bitsOf(cilBiased20ToFloat(0x80000 | 0xFFFF)), bitsOf(cilBiased20ToFloat(0xFFFF))) << "low 19 bits only";
}

TEST(CilFormat, ClearChannels) {
  // Each word is 1.0 or a marker in another encoding: unorm 16.8, snorm 16.8, half, and a negative
  // integer. One source can thus show which conversion a type applies to a channel.
  const uint32_t src[4] = {0xFFFF00, 0x7FFF00, 0x3C00, 0xFFFF8001u};
  float out[4];
  // The output may hold integers in float storage. 0xFFFFFF00 read as a float is a NaN and would
  // never equal itself, so the words are compared.
  auto words = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    EXPECT_EQ(bitsOf(out[0]), a);
    EXPECT_EQ(bitsOf(out[1]), b);
    EXPECT_EQ(bitsOf(out[2]), c);
    EXPECT_EQ(bitsOf(out[3]), d);
  };
  cilConvertClearChannels(nullptr, out, 13, 0);
  words(0, 0, 0, 0);
  // Type 1 sign-extends the low 16 bits: 0xFFFF00 and 0x7FFF00 both end in 0xFF00 and become
  // 0xFFFFFF00, while 0x3C00 stays positive.
  cilConvertClearChannels(src, out, 1, 0);
  words(0xFFFFFF00u, 0xFFFFFF00u, 0x3C00, 0xFFFF8001u);
  cilConvertClearChannels(src, out, 6, 0);
  EXPECT_EQ(out[2], 1.0f);
  cilConvertClearChannels(src, out, 12, 1);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(out[3], 1.0f);
  cilConvertClearChannels(src, out, 28, 0);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[2], 1.0f);
  EXPECT_EQ(out[3], 1.0f);
  // Type 23 clears the first three channels and passes the fourth word through bit for bit.
  cilConvertClearChannels(src, out, 23, 0);
  words(0, 0, 0, 0xFFFF8001u);
  const float before[4] = {9, 9, 9, 9};
  std::memcpy(out, before, sizeof out);
  cilConvertClearChannels(src, out, 9, 0);
  EXPECT_EQ(0, std::memcmp(out, before, sizeof out)) << "other types leave the output";
}

TEST(CilFormat, SoftFloatAdd) {
  struct Case {
    uint32_t a, b, sum;
  };
  // This adder must not be swapped for the host's +. It flushes denormals, returns the single NaN
  // 0x7FC00000, cuts off bits lost in alignment, yet rounds a carry half up: 1 + 2^-23 added to 1
  // gives 0x40000001, where IEEE rounding to even gives 0x40000000.
  const Case cases[] = {
      {0x3F800000, 0x3F800000, 0x40000000},  // 1 + 1
      {0x3F800000, 0xBF800000, 0x00000000},  // 1 - 1 = +0
      {0x80000000, 0x80000000, 0x80000000},  // -0 + -0
      {0x80000000, 0x00000000, 0x00000000},
      {0x00000001, 0x3F800000, 0x3F800000},  // denormal counts as zero
      {0x7F800000, 0xFF800000, 0x7FC00000},  // inf - inf
      {0x7FC00001, 0x3F800000, 0x7FC00000},  // NaN
      {0xFF800000, 0x3F800000, 0xFF800000},
      {0x7F7FFFFF, 0x7F7FFFFF, 0x7F800000},  // overflow
      {0x3F800001, 0x3F800000, 0x40000001},  // carry: the dropped bit rounds half up
      {0x3F800000, 0x33800000, 0x3F800000},  // 2^-24 is shifted out (truncated)
      {0x3F800000, 0x337FFFFF, 0x3F800000},  // truncated below the half
      // 2^-126 - (2^-126 + ulp): below the smallest exponent, a zero of the
      // result's sign.
      {0x00800000, 0x80800001, 0x80000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bitsOf(cilSoftFloatAdd(floatOf(c.a), floatOf(c.b))), c.sum) << std::hex << c.a << " + " << c.b;
  // The adjusted minimum never lets min + (max - min) exceed max.
  const float pairs[][2] = {{0.1f, 0.7f}, {0.3f, 0.30000001f}, {1e-3f, 0.999f}, {0.0f, 1.0f}};
  for (const auto& p : pairs) {
    // The adjustment may only lower the minimum. The range is then formed and added back with
    // cilSoftFloatAdd itself, since the bound is a property of that adder's rounding and not of
    // exact arithmetic.
    const float a = cilAdjustDepthBoundsMin(p[0], p[1]);
    EXPECT_LE(a, p[0]);
    EXPECT_LE(cilSoftFloatAdd(a, cilSoftFloatAdd(p[1], -a)), p[1]);
  }
}
