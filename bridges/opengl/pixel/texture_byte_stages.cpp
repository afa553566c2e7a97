// Byte-wise conversions of texture images: base-format forcing on 8-bit
// pixels, layout conversions between byte orders, channel counts and 16-bit
// packings, the plain span copy, and the red-scale shortcuts of GL_LUMINANCE
// images. Narrowing keeps the top bits of each byte; nothing is rounded.
// Every stage converts spanPixels pixels and reads each pixel before it
// writes it, so a stage whose output is not wider may run in place.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "pixel/pixel_pipeline.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

// Per pixel: N bytes in, M bytes out.
template <int N, int M, typename F>
inline void bytesPerPixel(const PixelTransfer* t, const void* in, void* out, F f) {
  const uint8_t* s = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  uint8_t p[8];
  const int32_t pixels = t->spanPixels;  // read once: the stores could otherwise reach it
  for (int32_t i = 0; i < pixels; ++i, s += N, d += M) {
    std::memcpy(p, s, N);
    f(p, d);
  }
}

inline void put16(uint8_t* d, uint32_t w) {
  const uint16_t v = static_cast<uint16_t>(w);
  std::memcpy(d, &v, sizeof v);
}

inline uint32_t word565(uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3); }
inline uint32_t word1555(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
}
inline uint32_t word4444(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
}

// The same-type shortcuts follow the general chain step by step (unpack
// through the shared table or the 16-bit reciprocal, the float product with
// the red scale, the unit clamp, the rounding pack), so a shortcut gives the
// bytes the general path would give. A negative or NaN product packs as 0.
inline double clampUnit(float v) { return v > 1.0f ? 1.0 : (v > 0.0f ? static_cast<double>(v) : 0.0); }
constexpr double kRcp65535 = static_cast<double>(1.0f / 65535.0f);

// truncate(v + 0.5) limited to [0, max].
inline uint32_t roundLimited(double v, double max) {
  if (!(v > 0.0)) return 0;
  const double r = v + 0.5;
  return r >= max ? static_cast<uint32_t>(max) : static_cast<uint32_t>(r);
}

}  // namespace

#define PX_BYTES(name, n, m, body)                                               \
  void name(GlContext*, PixelTransfer* t, const void* in, void* out) {           \
    bytesPerPixel<n, m>(t, in, out, [](const uint8_t* b, uint8_t* d) { body; }); \
  }

// Base-format forcing.
PX_BYTES(pxBytesLuminanceFromRgba8, 4, 4, (d[0] = b[0], d[1] = b[0], d[2] = b[0], d[3] = 255))
PX_BYTES(pxBytesLuminanceAlphaFromRgba8, 4, 4, (d[0] = b[0], d[1] = b[0], d[2] = b[0], d[3] = b[3]))
PX_BYTES(pxBytesIntensityFromRgba8, 4, 4, (d[0] = b[0], d[1] = b[0], d[2] = b[0], d[3] = b[0]))
PX_BYTES(pxBytesRgbFromRgba8, 4, 4, (d[0] = b[0], d[1] = b[1], d[2] = b[2], d[3] = 255))
PX_BYTES(pxBytesAlphaFromRgba8, 4, 4, (d[0] = 0, d[1] = 0, d[2] = 0, d[3] = b[3]))
PX_BYTES(pxBytesLuminanceFromBgra8, 4, 4, (d[0] = b[2], d[1] = b[2], d[2] = b[2], d[3] = 255))
PX_BYTES(pxBytesLuminanceAlphaFromBgra8, 4, 4, (d[0] = b[2], d[1] = b[2], d[2] = b[2], d[3] = b[3]))
PX_BYTES(pxBytesIntensityFromBgra8, 4, 4, (d[0] = b[2], d[1] = b[2], d[2] = b[2], d[3] = b[2]))
PX_BYTES(pxBytesLuminanceFromRgb8, 3, 3, (d[0] = b[0], d[1] = b[0], d[2] = b[0]))
PX_BYTES(pxBytesLuminanceFromBgr8, 3, 3, (d[0] = b[2], d[1] = b[2], d[2] = b[2]))
PX_BYTES(pxBytesRgbFromArgb8, 4, 4, (d[0] = 255, d[1] = b[1], d[2] = b[2], d[3] = b[3]))
PX_BYTES(pxBytesAlphaFromArgb8, 4, 4, (d[0] = b[0], d[1] = 0, d[2] = 0, d[3] = 0))
PX_BYTES(pxBytesLuminanceFromArgb8, 4, 4, (d[0] = 255, d[1] = b[3], d[2] = b[3], d[3] = b[3]))
PX_BYTES(pxBytesLuminanceAlphaFromArgb8, 4, 4, (d[0] = b[0], d[1] = b[3], d[2] = b[3], d[3] = b[3]))
PX_BYTES(pxBytesIntensityFromArgb8, 4, 4, (d[0] = b[3], d[1] = b[3], d[2] = b[3], d[3] = b[3]))
PX_BYTES(pxBytesLuminanceFromArgb8Rev, 4, 4, (d[0] = 255, d[1] = b[1], d[2] = b[1], d[3] = b[1]))
PX_BYTES(pxBytesLuminanceAlphaFromArgb8Rev, 4, 4, (d[0] = b[0], d[1] = b[1], d[2] = b[1], d[3] = b[1]))
PX_BYTES(pxBytesIntensityFromArgb8Rev, 4, 4, (d[0] = b[1], d[1] = b[1], d[2] = b[1], d[3] = b[1]))

// Layout conversions.
PX_BYTES(pxBytesRedFromRgba8, 4, 1, (d[0] = b[0]))
PX_BYTES(pxBytesRgbFromRgba8Drop, 4, 3, (d[0] = b[0], d[1] = b[1], d[2] = b[2]))
PX_BYTES(pxBytesBgrFromRgb8, 3, 3, (d[0] = b[2], d[1] = b[1], d[2] = b[0]))
PX_BYTES(pxBytesRgbxFromRgb8, 3, 4, (d[0] = b[0], d[1] = b[1], d[2] = b[2], d[3] = 255))
PX_BYTES(pxBytesBgrxFromRgb8, 3, 4, (d[0] = b[2], d[1] = b[1], d[2] = b[0], d[3] = 255))

// Red and blue exchanged a 32-bit word at a time (the first byte is the low
// one); each pixel is read before it is written, so the span may be its own
// output.
void pxBytesBgraFromRgba8(GlContext*, PixelTransfer* t, const void* in, void* out) {
  const uint8_t* s = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  const int32_t pixels = t->spanPixels;
  for (int32_t i = 0; i < pixels; ++i) {
    uint32_t v;
    std::memcpy(&v, s + 4 * i, 4);
    v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    std::memcpy(d + 4 * i, &v, 4);
  }
}
PX_BYTES(pxBytesRgbaFromArgb8, 4, 4, (d[0] = b[1], d[1] = b[2], d[2] = b[3], d[3] = b[0]))
PX_BYTES(pxBytesBgraFromArgb8, 4, 4, (d[0] = b[3], d[1] = b[2], d[2] = b[1], d[3] = b[0]))
PX_BYTES(pxBytesRgbaFromRgba16, 8, 4, (d[0] = b[1], d[1] = b[3], d[2] = b[5], d[3] = b[7]))
PX_BYTES(pxBytesBgraFromRgba16, 8, 4, (d[0] = b[5], d[1] = b[3], d[2] = b[1], d[3] = b[7]))
PX_BYTES(pxBytesRgbxFromRgb16, 6, 4, (d[0] = b[1], d[1] = b[3], d[2] = b[5], d[3] = 255))
PX_BYTES(pxBytesBgrxFromRgb16, 6, 4, (d[0] = b[5], d[1] = b[3], d[2] = b[1], d[3] = 255))
PX_BYTES(pxBytes565FromRgb8, 3, 2, put16(d, word565(b[0], b[1], b[2])))
PX_BYTES(pxBytes565FromBgr8, 3, 2, put16(d, word565(b[2], b[1], b[0])))
PX_BYTES(pxBytes1555FromRgba8, 4, 2, put16(d, word1555(b[0], b[1], b[2], b[3])))
PX_BYTES(pxBytes1555FromBgra8, 4, 2, put16(d, word1555(b[2], b[1], b[0], b[3])))
PX_BYTES(pxBytes4444FromRgba8, 4, 2, put16(d, word4444(b[0], b[1], b[2], b[3])))
PX_BYTES(pxBytes4444FromBgra8, 4, 2, put16(d, word4444(b[2], b[1], b[0], b[3])))

#undef PX_BYTES

size_t pxCopySpanBytes(const PixelTransfer* t) {
  if (t->spanPixels <= 0 || t->srcElementBytes <= 0 || t->srcComponents <= 0) return 0;
  // The float-and-stencil pair is one group of two 4-byte words.
  const int32_t group = t->srcType == GL_FLOAT_32_UNSIGNED_INT_24_8_REV ? 8 : t->srcElementBytes * t->srcComponents;
  return static_cast<size_t>(t->spanPixels) * static_cast<size_t>(group);
}

void pxCopySpan(GlContext*, PixelTransfer* t, const void* in, void* out) {
  const size_t bytes = pxCopySpanBytes(t);
  if (bytes && in != out) std::memmove(out, in, bytes);
}

void pxScaleLuminance8(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const double s = gc->pixel.transfer.scale[kPixelRed];
  const uint8_t* src = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i) {
    const float v = static_cast<float>(s * icdUbyteToFloatTable[src[i]]);
    d[i] = static_cast<uint8_t>(roundLimited(clampUnit(v) * 255.0, 255.0));
  }
}

void pxScaleLuminance16(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const double s = gc->pixel.transfer.scale[kPixelRed];
  const uint8_t* src = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i) {
    uint16_t v;
    std::memcpy(&v, src + 2 * i, 2);
    const float c = static_cast<float>(v * kRcp65535);
    const float l = static_cast<float>(s * c);
    put16(d + 2 * i, roundLimited(clampUnit(l) * 65535.0, 65535.0));
  }
}

void pxScaleLuminance16To8(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const double s = gc->pixel.transfer.scale[kPixelRed];
  const uint8_t* src = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i) {
    uint16_t v;
    std::memcpy(&v, src + 2 * i, 2);
    d[i] = static_cast<uint8_t>(roundLimited(v * s / 65535.0 * 255.0, 255.0));
  }
}

void pxScaleLuminance8To16(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const double s = gc->pixel.transfer.scale[kPixelRed];
  const uint8_t* src = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  // Backwards: the output is twice as wide, so a span may run in place.
  for (int32_t i = t->spanPixels - 1; i >= 0; --i)
    put16(d + 2 * i, roundLimited(src[i] * s / 255.0 * 65535.0, 65535.0));
}

}  // namespace zticd
