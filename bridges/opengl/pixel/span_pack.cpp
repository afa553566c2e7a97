// Span stages that write the working form in the target's GL type: the
// normalised and plain types, the packed types, the depth and stencil types,
// the float-encoded types, pack-side byte swapping and GL_BITMAP targets.
// Conversions truncate toward zero; an element keeps the low bits of its
// integer, so these stages neither clamp nor saturate by themselves.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "pixel/span_stages.h"

namespace zticd {

namespace {

// Truncation toward zero into 64 bits; a NaN gives 0 and values beyond the
// 64-bit range its ends, so no conversion is left undefined.
inline int64_t trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}
// The 32-bit truncation of the plain index stages.
inline int32_t trunc32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

template <typename T>
inline void store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

template <typename T>
inline T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t floatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// One element of type T per float.
template <typename T, typename F>
inline void packElements(const PixelTransfer* t, const void* in, void* out, F f) {
  const float* s = static_cast<const float*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  const int32_t n = t->spanPixels * t->targetComponents;
  for (int32_t i = 0; i < n; ++i) store<T>(d + i * sizeof(T), static_cast<T>(f(static_cast<double>(s[i]))));
}

// One element of type T per pixel from N floats.
template <typename T, int N, typename F>
inline void packPixels(const PixelTransfer* t, const void* in, void* out, F f) {
  const float* s = static_cast<const float*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i, s += N) store<T>(d + i * sizeof(T), static_cast<T>(f(s)));
}

// truncate(v x (2^bits - 1)), masked to the field and placed at lo.
inline uint32_t field(float v, int lo, int bits) {
  const uint32_t max = (1u << bits) - 1u;
  return (static_cast<uint32_t>(trunc64(static_cast<double>(v) * max)) & max) << lo;
}

// An unsigned float of a 5-bit exponent and n mantissa bits (shift 23 - n).
uint32_t smallFloat(float v, int n) {
  const int s = 23 - n;
  const uint32_t f = floatBits(v);
  const uint32_t expOnes = 31u << n;
  if (std::isnan(v)) return expOnes | 1u;
  if (std::isinf(v)) return v > 0 ? expOnes : 0u;
  if (f & 0x80000000u) return 0u;
  if (f > 0x477FE000u) return expOnes - 1u;  // largest finite
  if (f >= 0x38800000u) return (f - 0x38000000u) >> s;
  const uint32_t e = f >> 23;
  if (e < 90) return 0u;
  return (((f & 0x7FFFFFu) | 0x800000u) >> (113 - e)) >> s;
}

uint16_t floatToHalf(float v) {
  const uint32_t f = floatBits(v);
  const uint32_t sign = (f >> 16) & 0x8000u;
  if (((f >> 23) & 0xFFu) == 0xFFu) {
    if ((f & 0x7FFFFFu) == 0) return static_cast<uint16_t>(sign | 0x7C00u);
    return static_cast<uint16_t>(sign | 0x7C00u | ((f >> 13 | f >> 3 | f) & 0x3FFu));
  }
  const uint32_t a = f & 0x7FFFFFFFu;
  if (a > 0x477FE000u) return static_cast<uint16_t>(sign | 0x7BFFu);
  if (a >= 0x38800000u) return static_cast<uint16_t>(sign | ((a - 0x38000000u) >> 13));
  const uint32_t e = a >> 23;
  if (e < 90) return static_cast<uint16_t>(sign);
  return static_cast<uint16_t>(sign | ((((f & 0x7FFFFFu) | 0x800000u) >> (113 - e)) >> 13));
}

uint32_t pack5999(const float* c) {
  constexpr float kMin = 1.1920928955078125e-07f;  // 2^-23
  constexpr float kMax = 65408.0f;
  float v[3];
  for (int i = 0; i < 3; ++i) v[i] = !(c[i] >= kMin) ? 0.0f : (c[i] >= kMax ? kMax : c[i]);
  const float m = v[0] > v[1] ? (v[0] > v[2] ? v[0] : v[2]) : (v[1] > v[2] ? v[1] : v[2]);
  int32_t e = static_cast<int32_t>((floatBits(m) >> 23) & 0xFFu) - 127;
  if (e < -16) e = -16;
  int32_t E = e + 16;
  double d = std::ldexp(1.0, E - 24);
  if (std::floor(m / d + 0.5) == 512.0) {
    d *= 2.0;
    ++E;
  }
  uint32_t mant[3];
  for (int i = 0; i < 3; ++i) mant[i] = static_cast<uint32_t>(std::floor(v[i] / d + 0.5)) & 511u;
  return static_cast<uint32_t>(E) << 27 | mant[2] << 18 | mant[1] << 9 | mant[0];
}

template <int E>
void swapTargetElements(const PixelTransfer* t, const void* in, void* out) {
  if (t->targetElementBytes <= 0) return;
  const uint8_t* s = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  const int32_t n = t->spanPixels * (t->targetGroupBytes / t->targetElementBytes);
  uint8_t e[E];
  for (int32_t i = 0; i < n; ++i) {
    for (int b = 0; b < E; ++b) e[b] = s[i * E + E - 1 - b];
    std::memcpy(d + i * E, e, E);  // input and output may be the same span
  }
}

}  // namespace

namespace {

// A span of elements within +-2^23 (every clamped colour) needs none of the
// truncation's edge cases: each element's conversion fits 32 bits, whose low
// byte is that of the 64-bit one, and the loop can be widened (a 256-bit
// vector copy is chosen at load). False, writing nothing, when an element
// lies outside.
__attribute__((target_clones("avx2", "default"))) bool packUbytesWithin2To23(const float* s, uint8_t* d, int32_t n) {
  // By the bits: magnitude at most 2^23 (0x4B000000); a NaN or an infinity
  // lies above it.
  int32_t outside = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t bits;
    std::memcpy(&bits, s + i, 4);
    outside |= (bits & 0x7FFFFFFF) > 0x4B000000;
  }
  if (outside) return false;
  // The output may be the input span itself: each element is read before
  // any byte at or after its own place is written.
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(static_cast<int32_t>(static_cast<double>(s[i]) * 255.0 + 0.5));
  return true;
}

}  // namespace

void pxPackUbyte(GlContext*, PixelTransfer* t, const void* in, void* out) {
  const int32_t n = t->spanPixels * t->targetComponents;
  if (packUbytesWithin2To23(static_cast<const float*>(in), static_cast<uint8_t*>(out), n)) return;
  packElements<uint8_t>(t, in, out, [](double v) { return trunc64(v * 255.0 + 0.5); });
}
void pxPackByte(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<int8_t>(t, in, out, [](double v) { return trunc64((v * 255.0 - 1.0) / 2.0); });
}
void pxPackUshort(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<uint16_t>(t, in, out, [](double v) { return trunc64(v * 65535.0 + 0.5); });
}
void pxPackShort(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<int16_t>(t, in, out, [](double v) { return trunc64((v * 65535.0 - 1.0) / 2.0); });
}
void pxPackUint(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<uint32_t>(t, in, out, [](double v) { return trunc64(v * 4294967295.0 + 0.5); });
}
void pxPackInt(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<int32_t>(t, in, out, [](double v) { return trunc64((v * 4294967295.0 - 1.0) / 2.0); });
}

void pxPackUbyteRaw(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<uint8_t>(t, in, out, [](double v) { return trunc32(v) & 0xFF; });
}
void pxPackByteIndex(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<int8_t>(t, in, out, [](double v) { return trunc32(v) & 0x7F; });
}
void pxPackUshortRaw(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<uint16_t>(t, in, out, [](double v) { return trunc32(v) & 0xFFFF; });
}
void pxPackShortIndex(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<int16_t>(t, in, out, [](double v) { return trunc32(v) & 0x7FFF; });
}
void pxPackUintRaw(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<uint32_t>(t, in, out, [](double v) { return trunc64(v) & 0xFFFFFFFF; });
}
void pxPackIntIndex(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<int32_t>(t, in, out, [](double v) { return trunc32(v) & 0x7FFFFFFF; });
}
void pxPackBytesRawNoTransfer(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<uint8_t>(t, in, out, [](double v) { return trunc32(v) & 0xFF; });
}
void pxPackShortsRawNoTransfer(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<uint16_t>(t, in, out, [](double v) { return trunc32(v) & 0xFFFF; });
}
void pxPackUintRawNoTransfer(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<uint32_t>(t, in, out, [](double v) { return trunc64(v) & 0xFFFFFFFF; });
}
void pxPackIntRawNoTransfer(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packElements<int32_t>(t, in, out, [](double v) { return trunc32(v); });
}

void pxPack332(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint8_t, 3>(t, in, out, [](const float* c) { return field(c[0], 5, 3) | field(c[1], 2, 3) | field(c[2], 0, 2); });
}
void pxPack233Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint8_t, 3>(t, in, out, [](const float* c) { return field(c[0], 0, 3) | field(c[1], 3, 3) | field(c[2], 6, 2); });
}
void pxPack565(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint16_t, 3>(t, in, out,
                          [](const float* c) { return field(c[0], 11, 5) | field(c[1], 5, 6) | field(c[2], 0, 5); });
}
void pxPack565Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint16_t, 3>(t, in, out,
                          [](const float* c) { return field(c[0], 0, 5) | field(c[1], 5, 6) | field(c[2], 11, 5); });
}
void pxPack4444(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint16_t, 4>(t, in, out, [](const float* c) {
    return field(c[0], 12, 4) | field(c[1], 8, 4) | field(c[2], 4, 4) | field(c[3], 0, 4);
  });
}
void pxPack4444Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint16_t, 4>(t, in, out, [](const float* c) {
    return field(c[0], 0, 4) | field(c[1], 4, 4) | field(c[2], 8, 4) | field(c[3], 12, 4);
  });
}
void pxPack5551(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint16_t, 4>(t, in, out, [](const float* c) {
    return field(c[0], 11, 5) | field(c[1], 6, 5) | field(c[2], 1, 5) | (static_cast<uint32_t>(trunc64(c[3])) & 1u);
  });
}
void pxPack1555Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint16_t, 4>(t, in, out, [](const float* c) {
    return field(c[0], 0, 5) | field(c[1], 5, 5) | field(c[2], 10, 5) | (c[3] > 0.0f ? 0x8000u : 0u);
  });
}
void pxPack8888(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint32_t, 4>(t, in, out, [](const float* c) {
    return field(c[0], 24, 8) | field(c[1], 16, 8) | field(c[2], 8, 8) | field(c[3], 0, 8);
  });
}
void pxPack8888Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint32_t, 4>(t, in, out, [](const float* c) {
    return field(c[0], 0, 8) | field(c[1], 8, 8) | field(c[2], 16, 8) | field(c[3], 24, 8);
  });
}
void pxPack1010102(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint32_t, 4>(t, in, out, [](const float* c) {
    return field(c[0], 22, 10) | field(c[1], 12, 10) | field(c[2], 2, 10) | field(c[3], 0, 2);
  });
}
void pxPack2101010Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint32_t, 4>(t, in, out, [](const float* c) {
    return field(c[0], 0, 10) | field(c[1], 10, 10) | field(c[2], 20, 10) | field(c[3], 30, 2);
  });
}
void pxPackLuminance4Alpha4(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint8_t, 2>(t, in, out, [](const float* c) { return field(c[0], 0, 4) | field(c[1], 4, 4); });
}

namespace {
inline uint32_t depth24(float d) { return static_cast<uint32_t>(trunc64(static_cast<double>(d) * 16777215.0)); }
inline uint32_t stencil8(float s) { return static_cast<uint32_t>(trunc64(s)) & 255u; }
}  // namespace

void pxPackUint248(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint32_t, 2>(t, in, out, [](const float* c) { return depth24(c[0]) << 8 | stencil8(c[1]); });
}
void pxPackDepth24High(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint32_t, 1>(t, in, out, [](const float* c) { return depth24(c[0]) << 8; });
}
// Depth into the high 24 bits of texels that already hold their stencil:
// the low 8 bits of each target word stay.
void pxPackDepth24HighOverStencil(GlContext*, PixelTransfer* t, const void* in, void* out) {
  const float* s = static_cast<const float*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i, d += 4)
    store<uint32_t>(d, depth24(s[i]) << 8 | (load<uint32_t>(d) & 255u));
}
void pxPackUint32Unorm(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint32_t, 1>(t, in, out, [](const float* c) { return depth24(c[0]); });
}
void pxPackUint32UnormFromDepthStencil(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint32_t, 2>(t, in, out, [](const float* c) { return depth24(c[0]); });
}
void pxPackFloat32Uint248Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  // A depth-only source carries one float per pixel; its stencil word is 0,
  // or the texel's own in a sub-image.
  const int32_t n = t->srcFormat == GL_DEPTH_COMPONENT ? 1 : 2;
  const bool keep = n == 1 && t->targetKeepsStencil;
  const float* s = static_cast<const float*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i, s += n, d += 8) {
    store<uint32_t>(d, floatBits(s[0]));
    store<uint32_t>(d + 4, n == 2 ? stencil8(s[1]) : (keep ? load<uint32_t>(d + 4) : 0u));
  }
}

void pxPackHalf(GlContext*, PixelTransfer* t, const void* in, void* out) {
  const float* s = static_cast<const float*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  const int32_t n = t->spanPixels * t->targetComponents;
  for (int32_t i = 0; i < n; ++i) store<uint16_t>(d + 2 * i, floatToHalf(s[i]));
}
void pxPack10F11F11FRev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint32_t, 3>(t, in, out, [](const float* c) {
    return smallFloat(c[0], 6) | smallFloat(c[1], 6) << 11 | smallFloat(c[2], 5) << 22;
  });
}
void pxPack5999Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packPixels<uint32_t, 3>(t, in, out, pack5999);
}

void pxSwapBytes2Pack(GlContext*, PixelTransfer* t, const void* in, void* out) { swapTargetElements<2>(t, in, out); }
void pxSwapBytes4Pack(GlContext*, PixelTransfer* t, const void* in, void* out) { swapTargetElements<4>(t, in, out); }

void pxPackBitmap(GlContext*, PixelTransfer* t, const void* in, void* out) {
  const float* s = static_cast<const float*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  const bool lsbFirst = t->targetLsbFirst != 0;
  const int32_t offset = t->targetBitOffset;
  for (int32_t k = 0; k < t->spanPixels; ++k) {
    const int32_t pos = offset + k;
    const uint8_t mask = static_cast<uint8_t>(lsbFirst ? 1u << (pos & 7) : 0x80u >> (pos & 7));
    if (trunc64(s[k]) & 1) {
      d[pos >> 3] |= mask;
    } else {
      d[pos >> 3] &= static_cast<uint8_t>(~mask);
    }
  }
}

}  // namespace zticd
