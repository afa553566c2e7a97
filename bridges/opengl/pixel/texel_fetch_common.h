// Helpers shared by the texel fetches of the plain and the block layouts:
// little-endian reads, the 5-bit scale and the border-colour bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace zticd {

// The single-precision value nearest 255 / 31, used in double precision.
constexpr double kPxScale5 = 8625383.0 / 1048576.0;
// The same for 255 / 63.
constexpr double kPxScale6 = 1061059.0 / 262144.0;

inline uint32_t pxRead16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
inline uint32_t pxRead32(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// A border channel in [0, 1] as a byte, truncated.
inline uint8_t pxBorderByte(float c) {
  return static_cast<uint8_t>(static_cast<int32_t>(static_cast<double>(c) * 255.0));
}
// The same for the signed layouts (127 for 1.0).
inline uint8_t pxBorderSignedByte(float c) {
  return static_cast<uint8_t>(static_cast<int8_t>(static_cast<int32_t>(static_cast<double>(c) * 127.0)));
}
inline void pxBorderRgb(const float* c, uint8_t* o) {
  o[0] = pxBorderByte(c[0]);
  o[1] = pxBorderByte(c[1]);
  o[2] = pxBorderByte(c[2]);
}
inline void pxBorderRgba(const float* c, uint8_t* o) {
  pxBorderRgb(c, o);
  o[3] = pxBorderByte(c[3]);
}
inline void pxBorderSignedRgba(const float* c, uint8_t* o) {
  for (int i = 0; i < 4; ++i) o[i] = pxBorderSignedByte(c[i]);
}

}  // namespace zticd
