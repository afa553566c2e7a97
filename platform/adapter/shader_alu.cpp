// The shader core's arithmetic: per-component results of the operation
// classes on 32-bit words read as IEEE singles or as integers. Float results
// are computed in double precision and rounded to single once when stored;
// denormal sources of float words become zeros of their sign.
#include <cmath>
#include <cstring>

#include "shader_alu.h"

namespace ztplat {


namespace {

// The widening is exact, and a product of two singles needs at most 48 significant bits, so it is
// exact in double as well; rounding starts with the sum or with B.
inline double F(uint32_t v) { return static_cast<double>(shaderBitsToFloat(v)); }
inline uint32_t B(double d) { return shaderFloatToBits(static_cast<float>(d)); }
// An all-ones exponent with a zero fraction is an infinity, so 0x7F800000 fails this test and
// 0x7FC00000 passes.
inline bool isNan(uint32_t v) { return (v & 0x7F800000u) == 0x7F800000u && (v & 0x7FFFFFu) != 0; }
constexpr uint32_t kPosInf = 0x7F800000u;
constexpr uint32_t kNegInf = 0xFF800000u;
constexpr uint32_t kQuietNan = 0x7FC00000u;

// The four roundings to an integral value: infinities and NaNs unchanged,
// the sign kept (-0.5 rounds to -0.0, -0.0 stays -0.0).
uint32_t roundBy(uint32_t v, int mode) {
  // Returning the word itself keeps a NaN's payload bits.
  if ((v & 0x7F800000u) == 0x7F800000u) return v;
  double x = F(v);
  double r;
  switch (mode) {
    // Ties go to the even neighbour: 2.5 gives 2.0 and 3.5 gives 4.0.
    case 0: r = std::nearbyint(x); break;  // the default mode rounds to nearest even
    case 1: r = std::trunc(x); break;
    case 2: r = std::ceil(x); break;
    default: r = std::floor(x); break;
  }
  return B(r);
}

uint32_t sqrtBits(uint32_t v) {
  if (isNan(v)) return v;
  if (v == kPosInf) return kPosInf;
  if (v == kNegInf) return kQuietNan;
  double x = F(v);
  // -0.0 is not below zero, so it passes on and its root is -0.0.
  if (x < 0) return kQuietNan;
  return B(std::sqrt(static_cast<long double>(x)));
}

uint32_t log2Bits(uint32_t v) {
  if (isNan(v)) return v;
  if (v == kPosInf) return kPosInf;
  if (v == kNegInf) return kQuietNan;
  double x = F(v);
  // Equality holds for both zeros, so -0.0 gives negative infinity too and never reaches the test
  // for negatives.
  if (x == 0) return kNegInf;
  if (x < 0) return kQuietNan;
  return B(static_cast<double>(std::log2(static_cast<long double>(x))));
}

uint32_t exp2Bits(uint32_t v) {
  if (isNan(v)) return v;
  if (v == kPosInf) return kPosInf;
  if (v == kNegInf) return 0;
  return B(std::pow(2.0, F(v)));
}

// Truncation to a 32-bit integer, signed or unsigned; NaN and values
// outside the range give 0x80000000.
uint32_t ftoi(uint32_t v, bool s) {
  if (isNan(v)) return 0x80000000u;
  double x = F(v);
  // The range is tested before the cast because C++ leaves an out-of-range conversion undefined.
  // Values between -1 and 0 are allowed and truncate to 0, so -0.5 gives 0 while -1.0 gives
  // 0x80000000.
  if (!s) return x >= 4294967296.0 || x <= -1.0 ? 0x80000000u : static_cast<uint32_t>(x);
  if (x >= 2147483648.0 || x < -2147483648.0) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(x));
}

// The half is widened to 32 bits so that an ordinary 32-bit multiply gives the right product:
// 0xFFFF becomes 0xFFFFFFFF (-1) when signed and 65535 otherwise.
inline uint32_t low16(uint32_t v, bool s) { return s ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFF))) : v & 0xFFFF; }
inline uint32_t high16(uint32_t v, bool s) { return s ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v >> 16))) : v >> 16; }

// s1 by the 6-bit shift amount: positive left, otherwise right by its negation.
uint32_t shiftedLogical(uint32_t v, int32_t amount) {
  // The mask keeps the count below 32, as C++ requires. Amount 3 turns 1 into 8; amount -4 turns
  // 0x80000000 into 0x08000000, or into 0xF8000000 in the arithmetic variant below.
  if (amount > 0) return v << (amount & 31);
  return v >> ((-amount) & 31);
}
uint32_t shiftedArith(uint32_t v, int32_t amount) {
  if (amount > 0) return v << (amount & 31);
  return static_cast<uint32_t>(static_cast<int32_t>(v) >> ((-amount) & 31));
}
inline int32_t shiftAmount(const ShaderInstr& d) { return d.shiftAmount; }

uint32_t imax(uint32_t a, uint32_t b, bool s) {
  if (s) return static_cast<int32_t>(a) > static_cast<int32_t>(b) ? a : b;
  return a > b ? a : b;
}
uint32_t imin(uint32_t a, uint32_t b, bool s) {
  if (s) return static_cast<int32_t>(a) < static_cast<int32_t>(b) ? a : b;
  return a < b ? a : b;
}

}  // namespace

// Modifier 1 negates, 2 gives the magnitude and 3 the negated magnitude; other values pass the
// operand through. Integer operands are negated in unsigned arithmetic, so 0x80000000 wraps to
// itself without signed overflow.
uint32_t shaderApplySourceSlow(const ShaderInstr& d, uint32_t v, uint32_t mod) {
  if (d.integer) {
    int32_t x = static_cast<int32_t>(v);
    switch (mod) {
      case 1: return 0u - v;
      case 2: return x > 0 ? v : 0u - v;
      case 3: return x < 0 ? v : 0u - v;
      default: return v;
    }
  }
  // Denormals are flushed before the modifier is applied, so the modifier sees a signed zero. Copy
  // operations skip this and keep the bits.
  if (!d.copy && (v & 0x7F800000u) == 0 && (v & 0x7FFFFFu) != 0) v &= 0x80000000u;
  switch (mod) {
    case 1: return B(F(v) * -1.0);
    // Whatever does not compare greater than zero has its sign bit flipped: -2.0 becomes 2.0, and
    // +0.0 becomes -0.0.
    case 2: return F(v) > 0 ? v : v ^ 0x80000000u;
    case 3: return F(v) < 0 ? v : v ^ 0x80000000u;
    default: return v;
  }
}

// The condition is a mask of accepted outcomes: 1 greater, 2 equal, 4 less. Condition 6 on 1.0 and
// 2.0 yields outcome 4, and 6 & 4 is nonzero, so the result is 1. A NaN operand satisfies just 5
// (not equal) and 7 (always).
uint32_t shaderCompareFloat(uint32_t c, uint32_t a, uint32_t b) {
  if (isNan(a) || isNan(b)) return c == 5 || c == 7 ? 1 : 0;
  double x = F(a), y = F(b);
  uint32_t outcome = x > y ? 1 : x == y ? 2 : 4;
  return (c & outcome) ? 1 : 0;
}

// Uses the same outcome mask as the float compare. Signedness decides the order: 0xFFFFFFFF
// against 1 is less when signed, greater when unsigned.
uint32_t shaderCompareInt(uint32_t c, bool s, uint32_t a, uint32_t b) {
  uint32_t outcome;
  if (s) {
    int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    outcome = x > y ? 1 : x == y ? 2 : 4;
  } else {
    outcome = a > b ? 1 : a == b ? 2 : 4;
  }
  return (c & outcome) ? 1 : 0;
}

uint32_t shaderAluComponent(const ShaderInstr& d, uint32_t s0, uint32_t s1, uint32_t s2) {
  const bool sg = d.isSigned != 0;
  switch (d.op) {
    case 0x000: return B(F(s1) * F(s0) + F(s2));
    case 0x100: {
      // The sum is rounded to single before clamping to 0..1. The negated test also catches NaN,
      // which gives 0.
      double r = static_cast<float>(F(s1) * F(s0) + F(s2));
      if (!(r > 0)) return 0;
      return r < 1.0 ? B(r) : 0x3F800000u;
    }
    case 0x300: return s2 != 0 ? s0 : s1;
    case 0x800: return B(F(s1) + F(s0));
    case 0x801: return B(F(s1) * F(s0));
    case 0x802: return B(F(s1) * F(s0) + F(s2));  // s2: the previous word's value
    case 0x806: {
      // Clamps s0 between 0 and s1: with s1 at 6.0, -3.0 gives 0 and 9.0 gives 6.0. A NaN in s0
      // fails the comparison and becomes 0.
      uint32_t m = F(s0) > 0 ? s0 : 0;
      return F(s1) > F(m) ? m : s1;
    }
    // Maximum here, minimum in the next case. Comparisons with a NaN are false, so both return s1
    // if either operand is one.
    case 0x807: return F(s0) > F(s1) ? s0 : s1;
    case 0x808: return F(s1) > F(s0) ? s0 : s1;
    case 0x818: return shaderCompareFloat(d.condition, s0, s1);
    case 0x904: case 0x1005: return low16(s0, sg) * low16(s1, sg);
    case 0x906: case 0x1006: return high16(s0, sg) * low16(s1, sg);
    case 0x905: return low16(s0, sg) * high16(s1, sg);
    case 0x907: return high16(s0, sg) * high16(s1, sg);
    case 0x90A: case 0x1029: return s0 << (s1 & 31);
    case 0x90B: case 0x102A:
      return sg ? static_cast<uint32_t>(static_cast<int32_t>(s0) >> (s1 & 31)) : s0 >> (s1 & 31);
    // The signed form clamps s0 between 0 and s1; the unsigned form needs no lower bound and is a
    // plain minimum.
    case 0x90C: case 0x102B: return sg ? imin(static_cast<int32_t>(s0) > 0 ? s0 : 0, s1, true) : imin(s0, s1, false);
    case 0x90D: case 0x1032: return imax(s0, s1, sg);
    case 0x90E: case 0x1033: return imin(s0, s1, sg);
    case 0x920: case 0x1020: return shaderCompareInt(d.condition, sg, s0, s1);
    case 0xB00: case 0x1200: return ~(s0 | shiftedLogical(s1, shiftAmount(d)));
    case 0xB40: case 0x1240: return s0 & shiftedLogical(s1, shiftAmount(d));
    case 0xB80: case 0x1280: return s0 | shiftedLogical(s1, shiftAmount(d));
    case 0xBC0: case 0x12C0: return s0 ^ shiftedLogical(s1, shiftAmount(d));
    case 0xA00: case 0x1100: return s0 + shiftedArith(s1, shiftAmount(d));
    case 0xA40: case 0x1140:
      // Carry out of the 32-bit addition, found by adding in 64 bits: 0xFFFFFFFF + 1 gives 1.
      return static_cast<uint32_t>((uint64_t{s0} + shiftedArith(s1, shiftAmount(d))) >> 32);
    case 0xA80: case 0x1180: return s0 - shiftedArith(s1, shiftAmount(d));
    case 0x102F: case 0x132A: case 0x132B: return s0;
    case 0x1300: return B(1.0 / F(s0));
    // Going through sqrtBits gives a quiet NaN for negative input and 0 for positive infinity; 4.0
    // gives 0.5.
    case 0x1301: return B(1.0 / F(sqrtBits(s0)));
    case 0x1302: return log2Bits(s0);
    case 0x1303: return exp2Bits(s0);
    case 0x1320: {
      uint32_t fl = roundBy(s0, 3);
      // Subtracting the floor keeps the fraction non-negative: -0.25 has floor -1.0 and gives
      // 0.75. An infinity minus itself gives NaN.
      return B(F(s0) - F(fl));
    }
    case 0x1324: return roundBy(s0, 0);
    case 0x1325: return roundBy(s0, 1);
    case 0x1326: return roundBy(s0, 2);
    case 0x1327: return roundBy(s0, 3);
    case 0x1328: return sg ? B(static_cast<double>(static_cast<int32_t>(s0))) : B(static_cast<double>(s0));
    case 0x1329: return ftoi(s0, sg);
    default: return 0;
  }
}

// The scale by 2^shift comes before the clamp, so 0.4 with shift 2 becomes 1.6 and then saturates
// to 1.0. With saturate set, NaN gives 0; with neither field set, the word passes unchanged.
uint32_t shaderApplyResultSlow(const ShaderInstr& d, uint32_t v) {
  if (d.shift) v = B(F(v) * static_cast<double>(1u << d.shift));
  if (d.saturate) {
    double x = F(v);
    if (!(x > 0)) return 0;
    if (!(x < 1.0)) return 0x3F800000u;
  }
  return v;
}

}  // namespace ztplat
