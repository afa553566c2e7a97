// The constant folder's evaluation primitives.
#include "compiler/optimise/sc_fold.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "glcore/math_routines.h"

namespace zticd {

namespace {

// Evaluates single-precision operations on bit patterns, so that NaNs and infinities are sorted
// out by integer tests before any arithmetic runs. The four rounding entry points share roundWith,
// while the others test their special inputs first and then call a library routine or cast. No
// state is kept between calls.
constexpr uint32_t kPositiveInfinity = 0x7F800000u;
constexpr uint32_t kNegativeInfinity = 0xFF800000u;

bool isNan(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0; }

float asFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

float quietNan() { return std::numeric_limits<float>::quiet_NaN(); }

enum class Rounding { Nearest, Zero, Up, Down };

// One conversion to an integral value in the given direction, as the
// floating-point unit rounds under that mode (the caller's mode is never
// changed). An integral result keeps the sign of x, so -0.3 rounds to -0.
float roundWith(uint32_t bits, Rounding mode) {
  if (isNan(bits) || bits == kPositiveInfinity || bits == kNegativeInfinity) return asFloat(bits);
  const float x = asFloat(bits);
  // Magnitudes of 2^31 and above are integral already.
  if (std::fabs(x) >= 2147483648.0f) return x;
  float r;
  switch (mode) {
    case Rounding::Zero: r = std::trunc(x); break;
    case Rounding::Up: r = std::ceil(x); break;
    case Rounding::Down: r = std::floor(x); break;
    default: {
      // Ties to even; x - floor(x) is exact below 2^31.
      const float below = std::floor(x);
      const float part = x - below;
      if (part > 0.5f || (part == 0.5f && std::fmod(below, 2.0f) != 0.0f)) r = below + 1.0f;
      else r = below;
      break;
    }
  }
  // For -0.3 the floor is -1 and the fraction about 0.7, so the sum is +0; the sign has to be put
  // back.
  return r == 0.0f ? std::copysign(0.0f, x) : r;
}

}  // namespace

float scFoldRoundNearest(uint32_t bits) { return roundWith(bits, Rounding::Nearest); }
float scFoldRoundZero(uint32_t bits) { return roundWith(bits, Rounding::Zero); }
float scFoldRoundUp(uint32_t bits) { return roundWith(bits, Rounding::Up); }
float scFoldRoundDown(uint32_t bits) { return roundWith(bits, Rounding::Down); }

float scFoldExp2(uint32_t bits) {
  if (isNan(bits)) return asFloat(bits);
  if (bits == kPositiveInfinity) return asFloat(kPositiveInfinity);
  if (bits == kNegativeInfinity) return 0.0f;
  return mathPowRoutine(2.0f, asFloat(bits));
}

float scFoldSqrt(uint32_t bits) {
  if (isNan(bits)) return asFloat(bits);
  if (bits == kPositiveInfinity) return asFloat(kPositiveInfinity);
  if (bits == kNegativeInfinity) return quietNan();
  const float x = asFloat(bits);
  if (x < 0.0f) return quietNan();
  // Computed in long double and narrowed once. A negative zero passes the test above and stays
  // negative zero.
  return static_cast<float>(std::sqrt(static_cast<long double>(x)));
}

float scFoldLog2(uint32_t bits) {
  if (isNan(bits)) return asFloat(bits);
  if (bits == kPositiveInfinity) return asFloat(kPositiveInfinity);
  if (bits == kNegativeInfinity) return quietNan();
  const float x = asFloat(bits);
  if (x < 0.0f) return quietNan();
  // Catches both zeros, since -0.0 compares equal to 0.
  if (x == 0.0f) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(std::log2(static_cast<long double>(x)));
}

int32_t scFoldFloatToInt(uint32_t bits) {
  if (isNan(bits)) return 0;
  if (bits == kPositiveInfinity) return 0x7FFFFFFF;
  if (bits == kNegativeInfinity) return static_cast<int32_t>(0x80000000u);
  const float x = asFloat(bits);
  if (x <= -2147483648.0f) return static_cast<int32_t>(0x80000000u);
  // 2^31 is exactly representable and the next float below it is 2147483520, so the cast below
  // stays in range.
  if (x >= 2147483648.0f) return 0x7FFFFFFF;
  return static_cast<int32_t>(x);
}

uint32_t scFoldFloatToUint(uint32_t bits) {
  if (isNan(bits)) return 0;
  if (bits == kPositiveInfinity) return 0xFFFFFFFFu;
  if (bits == kNegativeInfinity) return 0;
  const float x = asFloat(bits);
  if (x < 0.0f) return 0;
  // What remains is below 2^32 and fits the 64-bit cast; 3000000000, for instance, would not fit a
  // signed 32-bit one.
  if (x >= 4294967296.0f) return 0xFFFFFFFFu;
  // Through a 64-bit conversion, keeping the low 32 bits.
  return static_cast<uint32_t>(static_cast<int64_t>(x));
}

}  // namespace zticd
