// The constant folder's evaluation primitives: single-precision operations
// with the roundings and special values the chip's instructions have, so a
// folded constant equals what the instruction would compute. Each takes a
// float by its 32-bit pattern; non-finite inputs are decided before any
// arithmetic.
#pragma once

#include <cstdint>

namespace zticd {

// Round to an integral value: to nearest (ties to even), toward zero,
// toward +inf, toward -inf. Infinities and NaNs come back unchanged.
float scFoldRoundNearest(uint32_t bits);
float scFoldRoundZero(uint32_t bits);
float scFoldRoundUp(uint32_t bits);
float scFoldRoundDown(uint32_t bits);

// 2^x (+inf for +inf, +0 for -inf), the square root (NaN for -inf and for
// negative values) and the base-2 logarithm (-inf for zero, NaN for -inf and
// negative values); NaN inputs come back unchanged.
float scFoldExp2(uint32_t bits);
float scFoldSqrt(uint32_t bits);
float scFoldLog2(uint32_t bits);

// Truncating conversions that saturate: to a signed 32-bit integer (NaN 0)
// and to an unsigned one (NaN and negatives 0).
int32_t scFoldFloatToInt(uint32_t bits);
uint32_t scFoldFloatToUint(uint32_t bits);

}  // namespace zticd
