// The fifteen conversions of a clear colour.
#include "chip/cil_clear_color.h"

#include <cstring>

#include "cil/cil_format.h"

namespace zticd {

// Converts one float colour into the stored words of fifteen target formats by applying one rule
// per entry to all four channels. This table, kRules and the output share one index and must
// change together. Entry 10, the signed 24-bit rule, has code 0 as well, so the first 0 is not the
// end of the table.
const uint16_t kCilClearColorFormats[kCilPackedClearColorCount + 1] = {42, 43, 61, 24, 56, 46, 76, 63,
                                                                       106, 58, 0, 77, 54, 41, 29, 0};

namespace {

enum Conversion : uint8_t { kUint32, kSint32, kUnorm, kSnorm, kHalf, kFloat, kHalfClamped };

struct EntryRule {
  Conversion conversion;
  uint8_t bits;
  // For 16 bits the scale is 65280 unsigned and 32512 signed.
  uint8_t precision8;  // scale 2^n - 2^8 (signed: 2^(n-1) - 2^8)
};

constexpr EntryRule kRules[kCilPackedClearColorCount] = {
    {kUint32, 32, 0}, {kSint32, 32, 0}, {kUnorm, 8, 0},  {kUnorm, 10, 0},  {kUnorm, 16, 0},
    {kUnorm, 24, 0},  {kUnorm, 16, 1},  {kSnorm, 8, 0},  {kSnorm, 10, 0},  {kSnorm, 16, 0},
    {kSnorm, 24, 0},  {kSnorm, 16, 1},  {kHalf, 16, 0},  {kFloat, 32, 0},  {kHalfClamped, 16, 0},
};
static_assert(sizeof(kRules) / sizeof(kRules[0]) == kCilPackedClearColorCount);

uint32_t bitsOf(float x) {
  uint32_t b = 0;
  std::memcpy(&b, &x, 4);
  return b;
}

uint32_t convert(const EntryRule& rule, float x) {
  switch (rule.conversion) {
    case kUint32: return cilFloatToInt32Sat(x, 1);
    case kSint32: return cilFloatToInt32Sat(x, 0);
    case kUnorm: return cilFloatToNorm(x, rule.bits, 1, rule.precision8);
    case kSnorm: return cilFloatToNorm(x, rule.bits, 0, rule.precision8);
    case kHalf: return cilFloatToHalf(x);
    case kFloat: return bitsOf(x);
    case kHalfClamped: {
      // NaN and negative values (also -0.0) give 0.
      const uint32_t b = bitsOf(x);
      // The first test finds NaN, whose magnitude bits exceed those of infinity; the second finds
      // the sign bit.
      if ((b & 0x7FFFFFFFu) > 0x7F800000u || (b & 0x80000000u)) return 0;
      // Also catches positive infinity; 0x3C00 is 1.0 as a half float.
      if (x > 1.0f) return 0x3C00;
      return cilFloatToHalf(x);
    }
  }
  return 0;
}

}  // namespace

void cilPackClearColor(CilPackedClearColors* out, const float color[4]) {
  for (uint32_t e = 0; e < kCilPackedClearColorCount; ++e)
    for (uint32_t c = 0; c < 4; ++c) out->entries[e][c] = convert(kRules[e], color[c]);
}

}  // namespace zticd
