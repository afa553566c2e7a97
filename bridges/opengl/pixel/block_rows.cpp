// Bands of four texel rows around block-compressed rows: gathering four
// separated source rows, scattering a band over four target rows, and the
// byte texels of a band to and from the working form. A band holds
// spanPixels texels (four rows of width); only the low 8 bits of a packed
// value are stored.
#include "pixel/block_rows.h"

#include <cstring>

#include "pixel/stub_pixel_neighbours.h"

namespace zticd {

namespace {

// Texel components of a block type: 3 for DXT1 RGB, 4 for the other DXT
// types, 1 for the one-channel and 2 for the two-channel types.
int32_t texelComponents(int32_t type) {
  switch (type) {
    case 0x1FFFFF: return 3;
    case 0x2FFFFF: case 0x3FFFFF: case 0x4FFFFF: return 4;
    case 0x5FFFFF: case 0x6FFFFF: case 0x9FFFFF: case 0xAFFFFF: return 1;
    case 0x7FFFFF: case 0x8FFFFF: case 0xBFFFFF: case 0xCFFFFF: return 2;
    default: return 0;
  }
}

inline int64_t trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

void unpackUnsigned(const PixelTransfer* t, const void* in, void* out) {
  const uint8_t* s = static_cast<const uint8_t*>(in);
  float* d = static_cast<float*>(out);
  const int64_t n = static_cast<int64_t>(t->spanPixels) * texelComponents(t->srcType);
  for (int64_t i = 0; i < n; ++i) d[i] = icdUbyteToFloatTable[s[i]];
}

void unpackSigned(const PixelTransfer* t, const void* in, void* out) {
  const int8_t* s = static_cast<const int8_t*>(in);
  float* d = static_cast<float*>(out);
  const int64_t n = static_cast<int64_t>(t->spanPixels) * texelComponents(t->srcType);
  for (int64_t i = 0; i < n; ++i) d[i] = s[i] == -128 ? -1.0f : static_cast<float>(s[i] / 127.0);
}

template <typename F>
void packBytes(const PixelTransfer* t, const void* in, void* out, F f) {
  const float* s = static_cast<const float*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  const int64_t n = static_cast<int64_t>(t->spanPixels) * texelComponents(t->targetType);
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(f(static_cast<double>(s[i])));
}

inline int64_t unsignedByte(double v) { return trunc64(v * 255.0 + 0.5); }
inline int64_t signedByte(double v) { return trunc64((v * 255.0 - 1.0) / 2.0); }

}  // namespace

void pxGatherFourRows(GlContext*, PixelTransfer* t, const void* in, void* out) {
  if (t->width <= 0) return;
  const size_t row = static_cast<size_t>(t->width) * t->srcComponents * t->srcElementBytes;
  for (int r = 0; r < 4; ++r)
    std::memcpy(static_cast<uint8_t*>(out) + r * row, static_cast<const uint8_t*>(in) + static_cast<ptrdiff_t>(r) * t->srcRowStride, row);
}

void pxScatterFourRows(GlContext*, PixelTransfer* t, const void* in, void* out) {
  if (t->width <= 0) return;
  const size_t row = static_cast<size_t>(t->width) * t->targetComponents * t->targetElementBytes;
  for (int r = 0; r < 4; ++r)
    std::memcpy(static_cast<uint8_t*>(out) + static_cast<ptrdiff_t>(r) * t->targetRowStride, static_cast<const uint8_t*>(in) + r * row, row);
}

void pxUnpackDxtBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { unpackUnsigned(t, in, out); }
void pxUnpackLatcBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { unpackUnsigned(t, in, out); }
void pxUnpackRgtcBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { unpackUnsigned(t, in, out); }
void pxUnpackSignedLatcBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { unpackSigned(t, in, out); }
void pxUnpackSignedRgtcBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { unpackSigned(t, in, out); }

void pxPackDxtBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { packBytes(t, in, out, unsignedByte); }
void pxPackOneChannelBytes(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packBytes(t, in, out, unsignedByte);
}
void pxPackTwoChannelBytes(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packBytes(t, in, out, unsignedByte);
}
void pxPackSignedOneChannelBytes(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packBytes(t, in, out, signedByte);
}
void pxPackSignedTwoChannelBytes(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packBytes(t, in, out, signedByte);
}

}  // namespace zticd
