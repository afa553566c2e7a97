// The constant folder's primitives against literal results: the four
// roundings with ties and signed zeros, the special values of each
// operation, and the saturating conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "compiler/optimise/sc_fold.h"
#include "glcore/math_routines.h"

namespace zticd {
namespace {

// Reads the float's bytes as an integer, because float comparison would hide what these tests look
// for: -0.0f == 0.0f holds, and a NaN never equals itself.
uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Both NaNs carry payload bits and one has its sign set, so an operation that answered with a
// default NaN instead of its operand would fail the bit comparison.
constexpr uint32_t kInf = 0x7F800000u, kNegInf = 0xFF800000u, kNan = 0x7FC00123u, kNegNan = 0xFFC00042u;

TEST(ScFold, RoundingsGiveTheModesResults) {
  // The ties fix the nearest mode as round-half-to-even: 2.5 gives 2 but 3.5 gives 4. A negative
  // input that rounds to zero keeps its sign, so -0.3 gives 0x80000000. The last rows catch
  // shortcuts: 3.0e9 does not fit a signed 32-bit integer, and 8388609 is 2^23 + 1, where adding
  // 0.5 would already tie and round up to 8388610.
  struct Case {
    float x;
    uint32_t nearest, zero, up, down;  // result bit patterns
  } cases[] = {
      {2.5f, 0x40000000u, 0x40000000u, 0x40400000u, 0x40000000u},     // 2, 2, 3, 2
      {-2.5f, 0xC0000000u, 0xC0000000u, 0xC0000000u, 0xC0400000u},    // -2, -2, -2, -3
      {3.5f, 0x40800000u, 0x40400000u, 0x40800000u, 0x40400000u},     // 4, 3, 4, 3
      {0.5f, 0x00000000u, 0x00000000u, 0x3F800000u, 0x00000000u},     // 0, 0, 1, 0
      {-0.3f, 0x80000000u, 0x80000000u, 0x80000000u, 0xBF800000u},    // -0, -0, -0, -1
      {1.75f, 0x40000000u, 0x3F800000u, 0x40000000u, 0x3F800000u},    // 2, 1, 2, 1
      {-1.25f, 0xBF800000u, 0xBF800000u, 0xBF800000u, 0xC0000000u},   // -1, -1, -1, -2
      {3.0e9f, 0x4F32D05Eu, 0x4F32D05Eu, 0x4F32D05Eu, 0x4F32D05Eu},   // already integral
      {-3.0e9f, 0xCF32D05Eu, 0xCF32D05Eu, 0xCF32D05Eu, 0xCF32D05Eu},
      {8388609.0f, 0x4B000001u, 0x4B000001u, 0x4B000001u, 0x4B000001u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(bitsOf(scFoldRoundNearest(bitsOf(c.x))), c.nearest);
    EXPECT_EQ(bitsOf(scFoldRoundZero(bitsOf(c.x))), c.zero);
    EXPECT_EQ(bitsOf(scFoldRoundUp(bitsOf(c.x))), c.up);
    EXPECT_EQ(bitsOf(scFoldRoundDown(bitsOf(c.x))), c.down);
  }
  // Infinities and NaNs must come back bit for bit, sign and payload included, from all four
  // modes.
  for (uint32_t special : {kInf, kNegInf, kNan, kNegNan}) {
    EXPECT_EQ(bitsOf(scFoldRoundNearest(special)), special);
    EXPECT_EQ(bitsOf(scFoldRoundZero(special)), special);
    EXPECT_EQ(bitsOf(scFoldRoundUp(special)), special);
    EXPECT_EQ(bitsOf(scFoldRoundDown(special)), special);
  }
}

TEST(ScFold, TranscendentalsDecideSpecialValuesFirst) {
  // 2^x, through the power routine chosen by the processor's features (the
  // library's, then the x87 unit's): the routine sees finite exponents only.
  // Past the largest float the library gives infinity; the x87 unit,
  // storing while it rounds toward minus infinity, the largest float.
  for (auto [features, past] : {std::pair{0u, kInf}, std::pair{kCpuFeatureCpuid, 0x7F7FFFFFu}}) {
    SCOPED_TRACE(features);
    // The selection outlives this call and governs the scFoldExp2 calls that follow, so it has to
    // come before them.
    mathSelectRoutines(features);
    EXPECT_EQ(bitsOf(scFoldExp2(kInf)), kInf);
    EXPECT_EQ(bitsOf(scFoldExp2(kNegInf)), 0x00000000u);
    EXPECT_EQ(bitsOf(scFoldExp2(kNan)), kNan);
    EXPECT_EQ(scFoldExp2(bitsOf(3.0f)), 8.0f);
    EXPECT_EQ(scFoldExp2(bitsOf(-2.0f)), 0.25f);
    EXPECT_EQ(bitsOf(scFoldExp2(bitsOf(0.5f))), 0x3FB504F3u);  // sqrt 2 rounded
    EXPECT_EQ(bitsOf(scFoldExp2(bitsOf(200.0f))), past);
  }
  // Puts the library routine back, since the loop's last pass left the x87 one selected.
  mathSelectRoutines(0);
  // square root
  EXPECT_EQ(bitsOf(scFoldSqrt(kInf)), kInf);
  // For a negative operand any NaN will do, whereas a NaN operand must be handed through
  // unchanged, as the next line checks.
  EXPECT_TRUE(std::isnan(scFoldSqrt(kNegInf)));
  EXPECT_EQ(bitsOf(scFoldSqrt(kNegNan)), kNegNan);
  EXPECT_TRUE(std::isnan(scFoldSqrt(bitsOf(-4.0f))));
  EXPECT_EQ(scFoldSqrt(bitsOf(16.0f)), 4.0f);
  EXPECT_EQ(bitsOf(scFoldSqrt(bitsOf(2.0f))), 0x3FB504F3u);
  EXPECT_EQ(bitsOf(scFoldSqrt(0x80000000u)), 0x80000000u);  // -0 stays -0
  // base-2 logarithm
  EXPECT_EQ(bitsOf(scFoldLog2(kInf)), kInf);
  EXPECT_TRUE(std::isnan(scFoldLog2(kNegInf)));
  EXPECT_EQ(bitsOf(scFoldLog2(kNan)), kNan);
  EXPECT_EQ(bitsOf(scFoldLog2(0x00000000u)), kNegInf);
  // Negative zero counts as zero here, not as a negative number, so it gives minus infinity and no
  // NaN.
  EXPECT_EQ(bitsOf(scFoldLog2(0x80000000u)), kNegInf);
  EXPECT_TRUE(std::isnan(scFoldLog2(bitsOf(-1.0f))));
  EXPECT_EQ(scFoldLog2(bitsOf(1024.0f)), 10.0f);
  EXPECT_EQ(scFoldLog2(bitsOf(0.125f)), -3.0f);
  EXPECT_EQ(bitsOf(scFoldLog2(bitsOf(3.0f))), 0x3FCAE00Du);  // 1.5849625
}

TEST(ScFold, ConversionsTruncateAndSaturate) {
  // -3.7 gives -3, which tells truncation from rounding down. 2147483520 is 2^31 - 128, one float
  // step below the limit, and must convert exactly instead of saturating.
  struct IntCase {
    uint32_t x;
    int32_t expected;
  } ints[] = {
      {kNan, 0},
      {kInf, 0x7FFFFFFF},
      {kNegInf, static_cast<int32_t>(0x80000000u)},
      {bitsOf(-3.7f), -3},
      {bitsOf(3.7f), 3},
      {bitsOf(3.0e9f), 0x7FFFFFFF},
      {bitsOf(-2147483648.0f), static_cast<int32_t>(0x80000000u)},
      {bitsOf(-3.0e9f), static_cast<int32_t>(0x80000000u)},
      {bitsOf(2147483520.0f), 2147483520},  // the largest float below 2^31
      {bitsOf(-0.9f), 0},
  };
  for (const IntCase& c : ints) EXPECT_EQ(scFoldFloatToInt(c.x), c.expected) << std::hex << c.x;
  // Negative inputs stop at 0 instead of wrapping, and 4.0e9 lies above the signed range, so a
  // conversion by way of int32_t would fail. 4294967296 is 2^32, the first float that saturates.
  struct UintCase {
    uint32_t x;
    uint32_t expected;
  } uints[] = {
      {kNan, 0},
      {kInf, 0xFFFFFFFFu},
      {kNegInf, 0},
      {bitsOf(-0.5f), 0},
      {bitsOf(-7.0f), 0},
      {bitsOf(5.0e9f), 0xFFFFFFFFu},
      {bitsOf(4.0e9f), 4000000000u},
      {bitsOf(4294967040.0f), 4294967040u},  // the largest float below 2^32
      {bitsOf(4294967296.0f), 0xFFFFFFFFu},
      {bitsOf(7.99f), 7},
  };
  for (const UintCase& c : uints) EXPECT_EQ(scFoldFloatToUint(c.x), c.expected) << std::hex << c.x;
}

}  // namespace
}  // namespace zticd
