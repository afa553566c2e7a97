// Integer parts widened to 32-bit words, shared by the texture unit's
// integer views and the vertex fetch's integer elements. Not part of the
// control interface.
#pragma once

#include <cstdint>

namespace ztplat {

// `parts` little-endian parts of `partBytes` bytes each (1, 2 or 4) from
// `raw` into out[0..parts): unsigned parts zero-extended, signed ones
// sign-extended; the parts not stored read 0, 0, 0 and the integer 1.
inline void widenIntegerWords(const uint8_t* raw, uint32_t partBytes, uint32_t parts, bool isSigned,
                              uint32_t out[4]) {
  out[0] = out[1] = out[2] = 0;
  out[3] = 1;
  for (uint32_t i = 0; i < parts && i < 4; i++) {
    uint32_t v = 0;
    for (uint32_t b = 0; b < partBytes; b++) v |= uint32_t{raw[partBytes * i + b]} << (8 * b);
    if (isSigned && partBytes < 4 && (v >> (8 * partBytes - 1)) & 1) v |= ~0u << (8 * partBytes);
    out[i] = v;
  }
}

}  // namespace ztplat
