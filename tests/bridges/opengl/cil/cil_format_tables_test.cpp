// Every CIL format table over all 154 codes, the in-tile bit order of every
// element width and the conversions' boundary values, against the tables as
// the format list gives them.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "cil/cil_format.h"

using namespace zticd;

namespace {

// Valid codes run from 0 to 153. Some tests also ask for 154 or 155 to fix what happens just past
// the end.
constexpr uint32_t kCodes = 154;

// Code lists written as the format list writes them: single codes and
// inclusive ranges {first, last}.
struct Run {
  uint32_t first, last;
  // Has to stay implicit: it is what lets a bare 66 stand beside a braced {61, 65} in the same
  // list.
  Run(uint32_t code) : first(code), last(code) {}
  Run(uint32_t a, uint32_t b) : first(a), last(b) {}
};
// Expands the runs into a set, both ends included. A code listed twice within one call collapses
// silently, so the check for duplicates in the first test works between its rows, not inside one.
std::set<uint32_t> codes(std::initializer_list<Run> runs) {
  std::set<uint32_t> out;
  for (const Run& r : runs)
    for (uint32_t c = r.first; c <= r.last; ++c) out.insert(c);
  return out;
}

// Results are compared as bit patterns because float comparison treats 0 and -0 as equal and a NaN
// as unequal to itself, and because several conversions below store plain integers in float
// channels.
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

TEST(CilFormatTables, BitsPerElementOfEveryCode) {
  const struct {
    uint32_t bits;
    std::set<uint32_t> codes;
  } rows[] = {
      {1, codes({66})},
      {4, codes({1, 5, 70, 71, 76, 77, 139, 142})},
      {8, codes({0, 9, 15, 48, {61, 65}, {72, 75}, 78, 79, 89, 92, 95, 114, 118, 126, 132, 138, 140, 141, 143})},
      {16, codes({{49, 52}, {54, 59}, 68, 69, {82, 86}, 90, 91, {96, 99}, {115, 117}, 121, 127, 136, 137})},
      {24, codes({60, 122, 124, 148})},
      {32, codes({19, {23, 47}, 53, 67, 80, 81, 87, 88, 94, 100, 101, {103, 107}, {109, 111}, 113, 119, 120, 123,
                  125, 134, 135, {144, 147}, {149, 153}})},
      {64, codes({{10, 14}, {16, 18}, {20, 22}, 102, 108, 112, 130, 131, 133})},
      {96, codes({6, 7, 8, 129})},
      {128, codes({2, 3, 4, 93, 128})},
  };
  // Counts how often each code is listed. Exactly 1 for all 154 proves that the rows leave out no
  // code and that no two rows claim the same one, so the width check covers the whole table.
  std::vector<int> seen(kCodes, 0);
  for (const auto& row : rows) {
    for (uint32_t code : row.codes) {
      // Guards the index into `seen`; a mistyped code ends the test here instead of writing
      // outside the vector.
      ASSERT_LT(code, kCodes);
      ++seen[code];
      EXPECT_EQ(cilBitsPerElement(code), row.bits) << "code " << code;
    }
  }
  for (uint32_t code = 0; code < kCodes; ++code) EXPECT_EQ(seen[code], 1) << "code " << code << " listed once";
  EXPECT_EQ(cilBitsPerElement(154), 0u);
}

TEST(CilFormatTables, ClassSetsHoldExactlyTheirCodes) {
  // Each predicate is checked in both directions, for its members and for all other codes. The
  // sRGB members are the very codes that the linear-form mapping further down changes, so an edit
  // to one list calls for the same edit in the other.
  const struct {
    const char* name;
    bool (*predicate)(uint32_t);
    std::set<uint32_t> members;
  } sets[] = {
      {"block-compressed", cilFormatIsBlockCompressed, codes({1, 5, 9, 15, {70, 79}, {139, 143}})},
      {"video", cilFormatIsVideo, codes({48, {95, 103}, 114, 118, 119})},
      {"packed 4:2:2", cilFormatIsPacked422, codes({68, 69})},
      {"96-bit", cilFormatIs96Bit, codes({6, 7, 8, 129})},
      {"sRGB", cilFormatIsClass29, codes({29, 71, 73, 75, 150, 151})},
      {"class A", cilFormatIsClassA, codes({13, 23, 31, 37, 39, 51, 58, 63, 90, 105, 106, 107})},
      {"class B", cilFormatIsClassB, codes({11, 24, 28, 35, 49, 56, 61, {80, 88}, 94})},
      {"class C", cilFormatIsClassC, codes({10, 24, 26, 28, 29, 34, 49, 54, 61, 65, {80, 88}, 150, 151})},
      {"class D", cilFormatIsClassD, codes({33, 39, 44, 81, 83, 86, 87, 151})},
  };
  for (const auto& set : sets) {
    // Goes two codes past the end: 154 and 155 belong to no set, so each predicate has to answer
    // false for them.
    for (uint32_t code = 0; code < kCodes + 2; ++code)
      EXPECT_EQ(set.predicate(code), set.members.count(code) == 1) << set.name << ", code " << code;
  }
}

// A mapping given by its listed pairs; every other code maps to `other`
// (kSame: to itself).
constexpr uint32_t kSame = 0xFFFFFFFF;
// If a code stood in two listed sets, the later entry would win in the loop below, so the sets of
// one mapping have to stay disjoint.
struct Mapping {
  const char* name;
  uint32_t (*map)(uint32_t);
  std::vector<std::pair<std::set<uint32_t>, uint32_t>> listed;
  uint32_t other;
};

TEST(CilFormatTables, MappingsOfEveryCode) {
  // In the linear-form and copy mappings each listed pair keeps its bits per element, for example
  // 71 to 70 at 4 bits and 84 to 83 at 16. A linear result is itself unlisted and maps to itself,
  // so stripping twice changes nothing: 29 gives 28, and 28 stays 28.
  const Mapping mappings[] = {
      {"depth-stencil class",
       cilDepthStencilClass,
       {{codes({20, 21, 22, 133}), 9},
        {codes({40, 41, 146}), 8},
        {codes({45}), 4},
        {codes({46, 47, 144, 147, 149}), 5},
        {codes({55, 56, 136}), 2},
        {codes({132}), 1}},
       0},
      {"linear form",
       cilStripSrgbFormat,
       {{codes({29}), 28}, {codes({71}), 70}, {codes({73}), 72}, {codes({75}), 74}, {codes({150}), 80},
        {codes({151}), 81}},
       kSame},
      {"copy format",
       cilRemapCopyFormat,
       {{codes({19}), 33}, {codes({25}), 104}, {codes({28}), 87}, {codes({80}), 81}, {codes({84}), 83},
        {codes({85}), 86}, {codes({106}), 105}, {codes({113}), 44}},
       kSame},
      {"format group",
       cilFormatGroupOf,
       {{codes({11, 24, 28, 29, 35, 45, 46, 49, 55, 56, 60, 61, 65, 66, 68, 69, {80, 86}, 88, 89, 91, 92, 117,
                {120, 122}, 124, 126, 127, 144, 150, 151}),
         1},
        {codes({13, 31, 37, 51, 58, 63, 106, 107}), 2}},
       0},
  };
  for (const Mapping& m : mappings) {
    for (uint32_t code = 0; code < kCodes; ++code) {
      uint32_t expect = m.other == kSame ? code : m.other;
      for (const auto& entry : m.listed)
        if (entry.first.count(code)) expect = entry.second;
      EXPECT_EQ(m.map(code), expect) << m.name << ", code " << code;
    }
  }
}

// The in-tile address bits of each width from the lowest upward, after its
// byte bits: the offset of x = 1 << k is the bit where xk stands, and the
// same for y.
TEST(CilFormatTables, InTileBitOrderOfEveryWidth) {
  // Each order fills the bits from byteBits up to bit 13 without a gap, so the listed bits span a
  // tile of 16 KiB. At 32 bits x0 is byte 4, x1 byte 8 and y0 byte 16. The 24-bit row steps like
  // the 32-bit one and the 96-bit row like the 128-bit one. At 4 bits the list begins with x2,
  // because a 4 by 4 block takes 8 bytes. A new row must end at bit 13 too.
  const struct {
    uint32_t bits, flags, byteBits;
    const char* order;
  } widths[] = {
      {1, 0, 0, "x3 y0 y1 y2 y3 x4 y4 x5 x6 y5 x7 y6 x8 y7"},
      {4, 0, 3, "x2 y2 x3 y3 x4 x5 y4 x6 y5 x7 y6"},
      {8, 0, 0, "x0 x1 x2 y0 y1 y2 x3 y3 x4 y4 x5 y5 x6 y6"},
      {16, 0, 1, "x0 x1 x2 y0 y1 y2 x3 x4 y3 x5 y4 x6 y5"},
      {24, 0, 2, "x0 x1 y0 y1 x2 y2 x3 y3 x4 y4 x5 y5"},
      {32, 0, 2, "x0 x1 y0 y1 x2 y2 x3 y3 x4 y4 x5 y5"},
      {64, 0, 3, "x0 x1 y0 y1 x2 x3 y2 x4 y3 x5 y4"},
      {64, kCilLayoutBlockCompressed, 3, "x0 y0 x1 y1 x2 x3 y2 x4 y3 x5 y4"},
      {96, 0, 4, "x0 y0 x1 y1 x2 y2 x3 y3 x4 y4"},
      {128, 0, 4, "x0 y0 x1 y1 x2 y2 x3 y3 x4 y4"},
  };
  for (const auto& w : widths) {
    const char* p = w.order;
    // Walks the string one token at a time while `position` counts address bits. Only one
    // coordinate bit is set per call, so a failure names the exact bit that is out of place.
    for (uint32_t position = w.byteBits; *p; ++position) {
      const char axis = p[0];
      const uint32_t k = static_cast<uint32_t>(std::atoi(p + 1));
      const uint32_t x = axis == 'x' ? 1u << k : 0;
      const uint32_t y = axis == 'y' ? 1u << k : 0;
      // The call takes y before x; swapping the two would exchange the axes in every row.
      EXPECT_EQ(cilTiledOffset(y, x, w.bits, 1, w.flags), 1u << position)
          << w.bits << " bits (flags " << w.flags << "): " << axis << k;
      while (*p && *p != ' ') ++p;
      while (*p == ' ') ++p;
    }
  }
  // One bit per element: x0 to x2 select the bit inside the byte.
  for (uint32_t x : {1u, 2u, 4u}) EXPECT_EQ(cilTiledOffset(0, x, 1, 1, 0), 0u) << x;
}

TEST(CilFormatTables, HalfConversionAtTheExponentBoundaries) {
  // For exponents 112 to 142 the half is (exponent - 112) << 10 with the mantissa shifted right by
  // 13: 0x477FE000 has exponent 142 and mantissa 0x7FE000, giving 0x7800 | 0x3FF = 0x7BFF. In the
  // last two rows the shift alone would leave a mantissa of 0 and turn a NaN into infinity; the
  // expected low bit keeps it a NaN.
  const struct {
    uint32_t in;
    uint16_t half;
  } cases[] = {
      {0x37800000, 0x0000},  // exponent 111: zero
      {0x37FFFFFF, 0x0000},
      {0xB7800000, 0x0000},  // the sign is not kept
      {0x00000001, 0x0000},  // a float denormal
      {0x38000000, 0x0000},  // exponent 112: half exponent field 0
      {0x38200000, 0x0100},
      {0xB8200000, 0x8100},
      {0x47000000, 0x7800},  // exponent 142
      {0x477FE000, 0x7BFF},
      {0x477FFFFF, 0x7BFF},  // the mantissa is truncated
      {0x47800000, 0x7C00},  // exponent 143: infinity
      {0xC7800000, 0xFC00},
      {0x7F800001, 0x7C01},
      {0xFF800001, 0xFC01},
  };
  for (const auto& c : cases) EXPECT_EQ(cilFloatToHalf(floatOf(c.in)), c.half) << std::hex << c.in;
}

TEST(CilFormatTables, Biased20AroundItsBreak) {
  // c = 0x10000 - v up to 0xFFFF, v + 0xF0000 above; (c * 0x404040 + c / 4) * 2^-38.
  const struct {
    // The break lies between 0xFFFF, where c is 1 and the result about 2^-16, and 0x10000, where c
    // jumps to 0x100000 and the result to about 16. Input 0 gives c = 0x10000, slightly above 1.
    uint32_t in, out;
  } cases[] = {{0xFFFF, 0x37808080}, {0x10000, 0x41808080}, {0, 0x3F808080}, {0x7FFFF, 0x41B8B8B1}};
  for (const auto& c : cases) EXPECT_EQ(bitsOf(cilBiased20ToFloat(c.in)), c.out) << std::hex << c.in;
}

TEST(CilFormatTables, ClearChannelsOfEveryType) {
  constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000;
  // Types 2 and 4 fill the missing fourth channel with the integer 1, while the float results use
  // 0x3F800000. For types 7, 12 and 14 the flag turns the missing third channel from 1 into 0. The
  // lowest signed inputs, 0x800000 and 0x20000, must come out as exactly -1. The second rows of
  // types 19 and 28 put 0 in the first channel to show that it alone drives the first three
  // outputs while the fourth stays 1.
  const struct {
    uint32_t type, flag;
    uint32_t in[4];
    uint32_t out[4];
  } rows[] = {
      {0, 0, {0x12345, 0xFFFF, 0x18000, 7}, {0x2345, 0xFFFF, 0x8000, 7}},
      {1, 0, {0x8001, 0x7FFF, 0x1FFFF, 2}, {0xFFFF8001, 0x7FFF, 0xFFFFFFFF, 2}},
      {2, 0, {5, 6, 7, 8}, {5, 6, 0, 1}},
      {4, 0, {0xFFFFFFFF, 9, 7, 8}, {0xFFFFFFFF, 9, 0, 1}},
      {3, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {5, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {8, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {6, 0, {0x3C00, 0xC000, 0x3800, 0}, {kOne, 0xC0000000, 0x3F000000, 0}},
      {7, 0, {0x40400000, 0x40800000, 9, 9}, {0x40400000, 0x40800000, kOne, kOne}},
      {7, 1, {0x40400000, 0x40800000, 9, 9}, {0x40400000, 0x40800000, 0, kOne}},
      {11, 0, {0x3FF00, 0, 0x3FF00, 0}, {kOne, 0, kOne, 0}},
      {12, 0, {0xFFFF00, 0, 9, 9}, {kOne, 0, kOne, kOne}},
      {12, 1, {0, 0xFFFF00, 9, 9}, {0, kOne, 0, kOne}},
      {13, 0, {0xFFFF00, 0, 0xFFFF00, 0}, {kOne, 0, kOne, 0}},
      {14, 0, {0x7FFF00, 0x800000, 9, 9}, {kOne, kMinusOne, kOne, kOne}},
      {14, 1, {0x7FFF00, 0x800000, 9, 9}, {kOne, kMinusOne, 0, kOne}},
      {15, 0, {0x7FFF00, 0x800000, 0, 0x7FFF00}, {kOne, kMinusOne, 0, kOne}},
      {16, 0, {0xFFFFFF00, 9, 9, 9}, {kOne, 0, 0, kOne}},
      {17, 0, {0x1FF00, 0x20000, 0, 0x1FF00}, {kOne, kMinusOne, 0, kOne}},
      {18, 0, {0xFFFFFF00, 0, 0, 0}, {kOne, kOne, kOne, kOne}},
      {19, 0, {0xFFFFFF00, 0, 0, 0}, {kOne, kOne, kOne, kOne}},
      {19, 0, {0, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00}, {0, 0, 0, kOne}},
      {20, 0, {0xFFFFFF00, 0, 0xFFFFFF00, 0}, {kOne, 0, kOne, 0}},
      {21, 0, {0x12345678, 9, 9, 9}, {0x12345678, 0, 0, 0}},
      {22, 0, {0x12345678, 9, 9, 9}, {0x12345678, 0, 0, kOne}},
      {24, 0, {0x12345678, 9, 9, 9}, {0x12345678, 0, 0, kOne}},
      {23, 0, {9, 9, 9, 0x12345678}, {0, 0, 0, 0x12345678}},
      {25, 0, {0xFFFF00, 9, 9, 9}, {kOne, 0, 0, kOne}},
      {27, 0, {0xFFFF00, 0, 0, 0}, {kOne, kOne, kOne, kOne}},
      {28, 0, {0xFFFF00, 0, 0, 0}, {kOne, kOne, kOne, kOne}},
      {28, 0, {0, 0xFFFF00, 0xFFFF00, 0xFFFF00}, {0, 0, 0, kOne}},
      {29, 0, {0xFFFF00, 0, 0xFFFF00, 0}, {kOne, 0, kOne, 0}},
      {31, 0, {0xFFFF, 0x10000, 0, 0x3FF00}, {0x37808080, 0x41808080, 0x3F808080, kOne}},
  };
  for (const auto& row : rows) {
    // No row expects 0xDEAD, so a channel the conversion fails to write is reported instead of
    // passing by chance.
    float out[4] = {floatOf(0xDEAD), floatOf(0xDEAD), floatOf(0xDEAD), floatOf(0xDEAD)};
    cilConvertClearChannels(row.in, out, row.type, row.flag);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(bitsOf(out[i]), row.out[i]) << "type " << row.type << " flag " << row.flag << " channel " << i;
  }
  // Types without a row leave the output as it was.
  const uint32_t in[4] = {1, 2, 3, 4};
  // The output starts at 9.0, which matches none of the inputs, so even a plain copy of the
  // channels would be noticed.
  for (uint32_t type : {9u, 10u, 26u, 30u, 32u}) {
    float out[4] = {9, 9, 9, 9};
    cilConvertClearChannels(in, out, type, 0);
    for (float v : out) EXPECT_EQ(v, 9.0f) << "type " << type;
  }
}

// min + (max - min), added as the chip adds, must not exceed max; the exact
// adjusted minimum is the largest bit pattern at or below min that holds.
TEST(CilFormatTables, DepthBoundsMinimumExactValues) {
  // The adjustment is one or two steps in the last place, so the results are compared as bits;
  // EXPECT_FLOAT_EQ accepts a distance of four such steps and would pass an unadjusted minimum.
  const struct {
    uint32_t min, max, adjusted;
  } cases[] = {
      {0x3EFDA9AB, 0x3F38E43B, 0x3EFDA9AA},  // one step down
      {0x3E5DCC3B, 0x3F0C1AEC, 0x3E5DCC39},  // two steps down
      {0x3D0D6AF5, 0x3E89AB4C, 0x3D0D6AF3},
      {0x3DCCCCCD, 0x3F333333, 0x3DCCCCCD},  // 0.1 and 0.7 need none
      {0x00000000, 0x3F800000, 0x00000000},  // 0 is kept
  };
  for (const auto& c : cases)
    EXPECT_EQ(bitsOf(cilAdjustDepthBoundsMin(floatOf(c.min), floatOf(c.max))), c.adjusted) << std::hex << c.min;
}

}  // namespace
