// Clear colours of the constant-colour clear path: one colour (four floats)
// packed at once into the values each kind of target format stores.
#pragma once

#include <cstdint>

namespace zticd {

constexpr uint32_t kCilPackedClearColorCount = 15;

// One four-word colour per format code of kCilClearColorFormats, in order.
struct CilPackedClearColors {
  uint32_t entries[kCilPackedClearColorCount][4];
};
static_assert(sizeof(CilPackedClearColors) == 240);

// The format code of each entry, then the closing 0.
extern const uint16_t kCilClearColorFormats[kCilPackedClearColorCount + 1];

// Converts the colour (red, green, blue, alpha) for every entry: 32-bit
// unsigned and signed integers, unsigned normalised 8, 10, 16, 24 bits and
// 16 bits with 8-bit precision, the same signed, half floats, the floats
// themselves and half floats clamped to [0, 1].
void cilPackClearColor(CilPackedClearColors* out, const float color[4]);

}  // namespace zticd
