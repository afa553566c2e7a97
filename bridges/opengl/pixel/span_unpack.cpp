// Span stages that take source data of each GL type, packed type and driver
// pixel type into the working form: single-precision floats, one per
// component. Products and quotients are formed in double precision and
// rounded once to single precision.
#include <cstring>

#include "context/gl_context.h"
#include "pixel/span_stages.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

// Turns source pixels into floats through two loop templates, with a third group of stages that
// only rearranges bytes. Element stages run one conversion over spanPixels times srcComponents
// values, so the transfer sets how many floats come out. Packed stages read one word per pixel and
// write a number of floats fixed by the format, whatever srcComponents holds. The swap and pick
// stages output raw bytes, so they must run before the stage that decodes them.
constexpr double kRcp255 = static_cast<double>(1.0f / 255.0f);
// This reciprocal and the one for 255 are rounded to single precision before widening, so they
// differ slightly from the double quotients below. Full scale still comes out exact: 255 times the
// rounded 1/255 is 1 + 127/2^31, just under half a float step above 1, and rounds to 1.0f.
constexpr double kRcp65535 = static_cast<double>(1.0f / 65535.0f);
constexpr double kRcp2p32m1 = 1.0 / 4294967295.0;
constexpr double kRcp2p24m1 = 1.0 / 16777215.0;

// Copying the bytes lets p have any alignment, which a cast to T* and a read would not.
template <typename T>
inline T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline float bitsToFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A span of 0 or less gives a count of 0 or less, so the element loops do not run.
inline int32_t elementCount(const PixelTransfer* t) { return t->spanPixels * t->srcComponents; }

// One float per element of type T, f giving the value.
template <typename T, typename F>
inline void unpackElements(const PixelTransfer* t, const void* in, void* out, F f) {
  // For types narrower than a float, in and out must not overlap: with bytes, writing d[0] would
  // cover source elements 0 to 3 before 1 to 3 are read.
  const uint8_t* s = static_cast<const uint8_t*>(in);
  float* d = static_cast<float*>(out);
  const int32_t n = elementCount(t);
  for (int32_t i = 0; i < n; ++i) d[i] = f(load<T>(s + i * sizeof(T)));
}

// One packed element of type T per pixel, giving N floats.
template <typename T, int N, typename F>
inline void unpackPacked(const PixelTransfer* t, const void* in, void* out, F f) {
  const uint8_t* s = static_cast<const uint8_t*>(in);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i, d += N) f(static_cast<uint32_t>(load<T>(s + i * sizeof(T))), d);
}

// A field of bits lo..lo+bits-1 divided by its maximum.
inline float field(uint32_t w, int lo, int bits) {
  // bits must lie in 1 to 31: 0 would make the divisor zero, and 32 would be an invalid shift. For
  // example, w = 0x60, lo = 5, bits = 3 gives 3 / 7, about 0.429.
  const uint32_t max = (1u << bits) - 1u;
  return static_cast<float>(static_cast<double>((w >> lo) & max) / max);
}

// Byte reversal of every element; picked: one group per output pixel, then
// run[i] - 1 groups skipped.
template <int E>
inline void reverse(const uint8_t* s, uint8_t* d) {
  // s and d must be different memory; in place, the first bytes written would be read back as
  // source by the second half of the loop.
  for (int b = 0; b < E; ++b) d[b] = s[E - 1 - b];
}

template <int E>
void swapElements(const PixelTransfer* t, const void* in, void* out) {
  // Guards the division below; a transfer without an element size leaves out untouched.
  if (t->srcElementBytes <= 0) return;
  const uint8_t* s = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  // Elements per group times pixels: 3 pixels of 8-byte groups with 2-byte elements give 12 swaps.
  // The loop steps by E, so the caller must pair the stage with a matching srcElementBytes.
  const int32_t n = t->spanPixels * (t->srcGroupBytes / t->srcElementBytes);
  for (int32_t i = 0; i < n; ++i) reverse<E>(s + i * E, d + i * E);
}

// Packs the chosen groups tightly in out while the source position jumps by the run of each output
// pixel. Runs of 1, 3 and 2 take source groups 0, 1 and 4. E matters only when swapping, so the
// two plain pick stages behave alike.
template <int E>
void pickGroups(const PixelTransfer* t, const void* in, void* out, bool swap) {
  const uint8_t* s = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  const int32_t g = t->srcGroupBytes;
  for (int32_t i = 0; i < t->spanPixels; ++i) {
    if (swap) {
      // Stops before a partial element, so a group size that is no multiple of E leaves its last
      // bytes in out unwritten.
      for (int32_t b = 0; b + E <= g; b += E) reverse<E>(s + b, d + b);
    } else {
      std::memcpy(d, s, static_cast<size_t>(g));
    }
    d += g;
    s += static_cast<ptrdiff_t>(g) * pxZoomRun(t, i);
  }
}

// A half float: sign, 5-bit exponent, 10-bit mantissa.
float halfToFloat(uint16_t h) {
  const uint32_t sign = h >> 15, e = (h >> 10) & 0x1F, m = h & 0x3FF;
  if (e == 0 && m == 0) return sign ? -0.0f : 0.0f;
  // Infinity keeps its sign, while every NaN becomes one fixed pattern and loses its sign and
  // payload.
  if (e == 31) return m == 0 ? bitsToFloat(sign << 31 | 0x7F800000u) : bitsToFloat(0x7F800001u);
  double v;
  if (e == 0) {
    // Subnormal: no implied leading one and a fixed exponent of -14, so m = 1 gives 2^-24.
    v = m * (1.0 / 1024.0) * (1.0 / 16384.0);
  } else {
    // For e below 15 the unsigned subtraction wraps and adding 127 brings it back, leaving a float
    // exponent of 113 to 142. For example, 0x3C00 has e = 15 and m = 0 and gives 1.0.
    const float power = bitsToFloat((e - 15 + 127) << 23);  // 2^(e - 15), exact
    v = (1.0 + m * (1.0 / 1024.0)) * power;
  }
  const float f = static_cast<float>(v);
  return sign ? -f : f;
}

// An unsigned small float of a 5-bit exponent and an n-bit mantissa.
float smallFloat(uint32_t e, uint32_t m, int n) {
  if (e == 0 && m == 0) return 0.0f;
  const double scale = 1.0 / static_cast<double>(1u << n);
  if (e == 0) return static_cast<float>(m * scale * (1.0 / 16384.0));
  if (e == 31) return bitsToFloat(m == 0 ? 0x7F800000u : 0x7F800001u);
  const float power = bitsToFloat((e - 15 + 127) << 23);
  return static_cast<float>((1.0 + m * scale) * power);
}

}  // namespace

void pxSwapBytes2(GlContext*, PixelTransfer* t, const void* in, void* out) { swapElements<2>(t, in, out); }
void pxSwapBytes4(GlContext*, PixelTransfer* t, const void* in, void* out) { swapElements<4>(t, in, out); }
void pxSwapBytes2Picked(GlContext*, PixelTransfer* t, const void* in, void* out) { pickGroups<2>(t, in, out, true); }
void pxSwapBytes4Picked(GlContext*, PixelTransfer* t, const void* in, void* out) { pickGroups<4>(t, in, out, true); }
void pxPickGroups2(GlContext*, PixelTransfer* t, const void* in, void* out) { pickGroups<2>(t, in, out, false); }
void pxPickGroups4(GlContext*, PixelTransfer* t, const void* in, void* out) { pickGroups<4>(t, in, out, false); }

void pxUnpackUbyte(GlContext*, PixelTransfer* t, const void* in, void* out) {
  // The byte itself is the table index; the other normalised types compute their value instead.
  unpackElements<uint8_t>(t, in, out, [](uint8_t c) { return icdUbyteToFloatTable[c]; });
}
void pxUnpackByte(GlContext*, PixelTransfer* t, const void* in, void* out) {
  // Maps the signed range evenly onto [-1, 1]: -128 gives -255/255 and 127 gives 255/255. Zero has
  // no exact image, as c = 0 gives 1/255. The short and int stages use the same formula.
  unpackElements<int8_t>(t, in, out, [](int8_t c) { return static_cast<float>((2.0 * c + 1.0) * kRcp255); });
}
void pxUnpackUshort(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackElements<uint16_t>(t, in, out, [](uint16_t c) { return static_cast<float>(c * kRcp65535); });
}
void pxUnpackShort(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackElements<int16_t>(t, in, out, [](int16_t c) { return static_cast<float>((2.0 * c + 1.0) * kRcp65535); });
}
void pxUnpackUint(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackElements<uint32_t>(t, in, out, [](uint32_t c) { return static_cast<float>(c * kRcp2p32m1); });
}
void pxUnpackInt(GlContext*, PixelTransfer* t, const void* in, void* out) {
  // 2.0 makes the arithmetic double, which holds 2c + 1 exactly for all 32-bit c; in int32_t it
  // would overflow.
  unpackElements<int32_t>(t, in, out, [](int32_t c) { return static_cast<float>((2.0 * c + 1.0) * kRcp2p32m1); });
}

void pxUnpackUbyteRaw(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackElements<uint8_t>(t, in, out, [](uint8_t c) { return static_cast<float>(c); });
}
void pxUnpackByteRaw(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackElements<int8_t>(t, in, out, [](int8_t c) { return static_cast<float>(c); });
}
void pxUnpackUshortRaw(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackElements<uint16_t>(t, in, out, [](uint16_t c) { return static_cast<float>(c); });
}
void pxUnpackShortRaw(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackElements<int16_t>(t, in, out, [](int16_t c) { return static_cast<float>(c); });
}
void pxUnpackUintRaw(GlContext*, PixelTransfer* t, const void* in, void* out) {
  // Floats hold whole numbers exactly only up to 2^24, so larger values may be rounded: 16777217
  // becomes 16777216. The signed stage has the same limit.
  unpackElements<uint32_t>(t, in, out, [](uint32_t c) { return static_cast<float>(c); });
}
void pxUnpackIntRaw(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackElements<int32_t>(t, in, out, [](int32_t c) { return static_cast<float>(c); });
}
void pxUnpackUintRawNoTransfer(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  // Gives the same floats as the stage it calls, so a change there alters both.
  pxUnpackUintRaw(gc, t, in, out);
}

void pxUnpack332(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint8_t, 3>(t, in, out, [](uint32_t w, float* d) {
    // Red is in the top bits: 0x53 is 010 100 11 in binary and gives 2/7, 4/7 and 3/3.
    d[0] = field(w, 5, 3), d[1] = field(w, 2, 3), d[2] = field(w, 0, 2);
  });
}
void pxUnpack233Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint8_t, 3>(t, in, out, [](uint32_t w, float* d) {
    d[0] = field(w, 0, 3), d[1] = field(w, 3, 3), d[2] = field(w, 6, 2);
  });
}
void pxUnpack565(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint16_t, 3>(t, in, out, [](uint32_t w, float* d) {
    d[0] = field(w, 11, 5), d[1] = field(w, 5, 6), d[2] = field(w, 0, 5);
  });
}
void pxUnpack565Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint16_t, 3>(t, in, out, [](uint32_t w, float* d) {
    // Rev reverses the order of the fields in the word, not its bytes: red moves to the low bits,
    // and out still receives red, green, blue.
    d[0] = field(w, 0, 5), d[1] = field(w, 5, 6), d[2] = field(w, 11, 5);
  });
}
void pxUnpack4444(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint16_t, 4>(t, in, out, [](uint32_t w, float* d) {
    d[0] = field(w, 12, 4), d[1] = field(w, 8, 4), d[2] = field(w, 4, 4), d[3] = field(w, 0, 4);
  });
}
void pxUnpack4444Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint16_t, 4>(t, in, out, [](uint32_t w, float* d) {
    d[0] = field(w, 0, 4), d[1] = field(w, 4, 4), d[2] = field(w, 8, 4), d[3] = field(w, 12, 4);
  });
}
void pxUnpack5551(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint16_t, 4>(t, in, out, [](uint32_t w, float* d) {
    // A one-bit alpha can only be 0 or 1, so no division is needed.
    d[0] = field(w, 11, 5), d[1] = field(w, 6, 5), d[2] = field(w, 1, 5), d[3] = (w & 1u) ? 1.0f : 0.0f;
  });
}
void pxUnpack1555Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint16_t, 4>(t, in, out, [](uint32_t w, float* d) {
    d[0] = field(w, 0, 5), d[1] = field(w, 5, 5), d[2] = field(w, 10, 5), d[3] = (w & 0x8000u) ? 1.0f : 0.0f;
  });
}
void pxUnpack8888(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint32_t, 4>(t, in, out, [](uint32_t w, float* d) {
    // Shifts apply to the loaded word, so the byte order in memory depends on the host: on a
    // little-endian machine the first byte is alpha.
    d[0] = field(w, 24, 8), d[1] = field(w, 16, 8), d[2] = field(w, 8, 8), d[3] = field(w, 0, 8);
  });
}
void pxUnpack8888Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint32_t, 4>(t, in, out, [](uint32_t w, float* d) {
    d[0] = field(w, 0, 8), d[1] = field(w, 8, 8), d[2] = field(w, 16, 8), d[3] = field(w, 24, 8);
  });
}
void pxUnpack1010102(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint32_t, 4>(t, in, out, [](uint32_t w, float* d) {
    // Two-bit alpha has just four levels: 0, 1/3, 2/3 and 1.
    d[0] = field(w, 22, 10), d[1] = field(w, 12, 10), d[2] = field(w, 2, 10), d[3] = field(w, 0, 2);
  });
}
void pxUnpack2101010Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint32_t, 4>(t, in, out, [](uint32_t w, float* d) {
    d[0] = field(w, 0, 10), d[1] = field(w, 10, 10), d[2] = field(w, 20, 10), d[3] = field(w, 30, 2);
  });
}
void pxUnpackLuminance4Alpha4(GlContext*, PixelTransfer* t, const void* in, void* out) {
  // Luminance is the low nibble and alpha the high one, so 0xF0 gives luminance 0 and alpha 1.
  unpackPacked<uint8_t, 2>(t, in, out, [](uint32_t w, float* d) { d[0] = field(w, 0, 4), d[1] = field(w, 4, 4); });
}

void pxUnpackUint248(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint32_t, 2>(t, in, out, [](uint32_t w, float* d) {
    // Depth is normalised but stencil stays a number from 0 to 255: 0xFFFFFF05 gives 1.0 and 5.0.
    d[0] = static_cast<float>((w >> 8) * kRcp2p24m1);
    d[1] = static_cast<float>(w & 255u);
  });
}
void pxUnpackFloat32Uint248Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  const uint8_t* s = static_cast<const uint8_t*>(in);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i, s += 8, d += 2) {
    // Each pixel is two words. The depth bits pass through unchanged, so values outside [0, 1] and
    // NaN reach the next stage; only the low byte of the second word is used as stencil.
    d[0] = bitsToFloat(load<uint32_t>(s));
    d[1] = static_cast<float>(load<uint32_t>(s + 4) & 255u);
  }
}
// Reads depth from the low 24 bits and ignores the top byte, so 0x00FFFFFF and 0xFFFFFFFF both
// give 1.0.
void pxUnpackUint32Unorm(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint32_t, 1>(t, in, out,
                            [](uint32_t w, float* d) { d[0] = static_cast<float>((w & 0xFFFFFFu) * kRcp2p24m1); });
}
// Reads depth from the top 24 bits, as pxUnpackUint248 does, but drops the low byte and writes one
// float per pixel instead of two.
void pxUnpackUintDepth24High(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint32_t, 1>(t, in, out,
                            [](uint32_t w, float* d) { d[0] = static_cast<float>((w >> 8) * kRcp2p24m1); });
}

void pxUnpackHalf(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackElements<uint16_t>(t, in, out, halfToFloat);
}
void pxUnpack10F11F11FRev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint32_t, 3>(t, in, out, [](uint32_t w, float* d) {
    // Red and green have 6 mantissa bits below their exponent, blue only 5. The word 0x3C0 has a
    // red exponent of 15 and a mantissa of 0, giving 1, 0, 0.
    d[0] = smallFloat((w >> 6) & 31u, w & 63u, 6);
    d[1] = smallFloat((w >> 17) & 31u, (w >> 11) & 63u, 6);
    d[2] = smallFloat((w >> 27) & 31u, (w >> 22) & 31u, 5);
  });
}
void pxUnpack5999Rev(GlContext*, PixelTransfer* t, const void* in, void* out) {
  unpackPacked<uint32_t, 3>(t, in, out, [](uint32_t w, float* d) {
    // One exponent serves all three components, and the 9-bit mantissas have no implied leading
    // one. With e = 16 the scale is 2^-8, so a mantissa of 256 gives 1.0. Exponents 0 and 31 are
    // ordinary values here, with no infinity or NaN.
    const double scale = bitsToFloat(((w >> 27) - 24 + 127) << 23);  // 2^(e - 24)
    d[0] = static_cast<float>((w & 511u) * scale);
    d[1] = static_cast<float>(((w >> 9) & 511u) * scale);
    d[2] = static_cast<float>(((w >> 18) & 511u) * scale);
  });
}

}  // namespace zticd
