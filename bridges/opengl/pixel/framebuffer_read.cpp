// The framebuffer start of reads, copies and copies to textures: one span
// of the read framebuffer, read through the read buffers' access objects or
// straight from a locked source surface, into working-form floats; the read
// fast path's fetches that give the target's bytes; and the stage that
// brings colour read through an access object into [0, 1].
#include <cstring>

#include "context/gl_context.h"
#include "pixel/framebuffer_stages.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

inline int32_t truncI32(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Column of pixel i: x0 + i, or in the picking variants x0 + run[0] + ... +
// run[i - 1].
struct Columns {
  const PixelTransfer* t;
  bool picked;
  int32_t x;
  int32_t i = 0;
  int32_t next() {
    const int32_t c = x;
    x += picked ? pxZoomRun(t, i) : 1;
    ++i;
    return c;
  }
};

template <typename F>
void eachColumn(const PixelTransfer* t, bool picked, F f) {
  Columns cols{t, picked, truncI32(t->srcX)};
  for (int32_t i = 0; i < t->width; ++i) f(i, cols.next());
}

// The read drawable's depth scale: one over zMax >> zShift, in single
// precision.
float depthReadScale(const SwDepthBufferAccess& d) {
  const uint32_t max = d.zMax >> (d.zShift & 31);
  return max ? static_cast<float>(1.0 / static_cast<double>(max)) : 0.0f;
}
inline float scaled(uint32_t v, float rcp) { return static_cast<float>(static_cast<double>(v) * rcp); }

void readRgba(GlContext* gc, PixelTransfer* t, void* out, bool picked) {
  SwColorBufferAccess* a = pxReadColorAccess(gc);
  if (!a) return;
  float* d = static_cast<float*>(out);
  const int32_t y = truncI32(t->srcY);
  if (!picked) {
    if (a->readSpan && t->width > 0) a->readSpan(gc, a, truncI32(t->srcX), y, d, t->width);
    return;
  }
  if (!a->readPixel) return;
  eachColumn(t, true, [&](int32_t i, int32_t x) { a->readPixel(gc, a, x, y, d + 4 * i); });
}

void readValue(GlContext* gc, PixelTransfer* t, void* out, bool picked) {
  SwColorBufferAccess* a = pxReadColorAccess(gc);
  if (!a || !a->readPixel) return;
  uint8_t* d = static_cast<uint8_t*>(out);
  const int32_t y = truncI32(t->srcY);
  eachColumn(t, picked, [&](int32_t i, int32_t x) { a->readPixel(gc, a, x, y, d + 4 * i); });
}

void readDepthStencil(GlContext* gc, PixelTransfer* t, void* out, bool picked, bool depth, bool stencil) {
  SwDrawableBuffers* b = pxReadBuffers(gc);
  if (!b) return;
  float* d = static_cast<float*>(out);
  const int32_t y = truncI32(t->srcY);
  const float rcp = depthReadScale(b->depth);
  const int32_t stride = depth && stencil ? 2 : 1;
  eachColumn(t, picked, [&](int32_t i, int32_t x) {
    float* p = d + stride * i;
    if (depth) *p++ = b->depth.read ? scaled(b->depth.read(&b->depth, x, y), rcp) : 0.0f;
    if (stencil) *p = b->stencil.read ? static_cast<float>(b->stencil.read(&b->stencil, x, y)) : 0.0f;
  });
}

// Direct fetches: the row at trunc(srcY), from column trunc(srcX) (a
// column, scaled by the surface's pixel size).
const uint8_t* surfaceRow(const PixelTransfer* t, int32_t pixelBytes) {
  return static_cast<const uint8_t*>(t->srcSurface) + static_cast<ptrdiff_t>(truncI32(t->srcY)) * t->srcRowStride +
         static_cast<ptrdiff_t>(truncI32(t->srcX)) * pixelBytes;
}

template <typename T>
inline T get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool readHasAlpha(GlContext* gc) {
  const SwDrawableBuffers* b = pxReadBuffers(gc);
  return b && b->hasAlpha;
}

constexpr double kRcp65535 = static_cast<double>(1.0f / 65535.0f);

template <int N>
void fetchUshorts(PixelTransfer* t, void* out) {
  const uint8_t* s = surfaceRow(t, 2 * N);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width * N; ++i) d[i] = static_cast<float>(get<uint16_t>(s + 2 * i) * kRcp65535);
}

template <int N>
void fetchUbytes(PixelTransfer* t, void* out) {
  const uint8_t* s = surfaceRow(t, N);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width * N; ++i) d[i] = icdUbyteToFloatTable[s[i]];
}

// (R, G, B, A) at byte offsets r, g, b, a of each 4-byte pixel.
// The offsets are constants and the alpha test is taken once per span, so
// each loop is a plain table lookup per byte.
template <int r, int g, int b, int a>
void fetchColor8(GlContext* gc, PixelTransfer* t, void* out) {
  const uint8_t* s = surfaceRow(t, 4);
  float* d = static_cast<float*>(out);
  const int32_t width = t->width;
  if (readHasAlpha(gc)) {
    for (int32_t i = 0; i < width; ++i, s += 4, d += 4) {
      d[0] = icdUbyteToFloatTable[s[r]];
      d[1] = icdUbyteToFloatTable[s[g]];
      d[2] = icdUbyteToFloatTable[s[b]];
      d[3] = icdUbyteToFloatTable[s[a]];
    }
    return;
  }
  for (int32_t i = 0; i < width; ++i, s += 4, d += 4) {
    d[0] = icdUbyteToFloatTable[s[r]];
    d[1] = icdUbyteToFloatTable[s[g]];
    d[2] = icdUbyteToFloatTable[s[b]];
    d[3] = 1.0f;
  }
}

// The stored depth field as a fraction of its largest value, so the
// largest stored depth reads 1.0.
float depthFraction(const SwDrawableBuffers* b, uint32_t w) {
  if (!b) return 0.0f;
  const int32_t shift = b->depth.shift & 31;
  const uint32_t max = b->depth.mask >> shift;
  return max ? static_cast<float>(static_cast<double>((w & b->depth.mask) >> shift) / max) : 0.0f;
}
float stencilValue(const SwDrawableBuffers* b, uint32_t w) {
  return b ? static_cast<float>((w & b->stencil.mask) >> (b->stencil.shift & 31)) : 0.0f;
}

}  // namespace

void pxReadSpanRgba(GlContext* gc, PixelTransfer* t, void* out) { readRgba(gc, t, out, false); }
void pxReadSpanRgbaPicked(GlContext* gc, PixelTransfer* t, void* out) { readRgba(gc, t, out, true); }
void pxReadSpanValue(GlContext* gc, PixelTransfer* t, void* out) { readValue(gc, t, out, false); }
void pxReadSpanValuePicked(GlContext* gc, PixelTransfer* t, void* out) { readValue(gc, t, out, true); }
void pxReadSpanDepth(GlContext* gc, PixelTransfer* t, void* out) { readDepthStencil(gc, t, out, false, true, false); }
void pxReadSpanDepthPicked(GlContext* gc, PixelTransfer* t, void* out) {
  readDepthStencil(gc, t, out, true, true, false);
}
void pxReadSpanStencil(GlContext* gc, PixelTransfer* t, void* out) {
  readDepthStencil(gc, t, out, false, false, true);
}
void pxReadSpanStencilPicked(GlContext* gc, PixelTransfer* t, void* out) {
  readDepthStencil(gc, t, out, true, false, true);
}
void pxReadSpanDepthStencil(GlContext* gc, PixelTransfer* t, void* out) {
  readDepthStencil(gc, t, out, false, true, true);
}
void pxReadSpanDepthStencilPicked(GlContext* gc, PixelTransfer* t, void* out) {
  readDepthStencil(gc, t, out, true, true, true);
}

void pxReadSpanDepthRaw(GlContext* gc, PixelTransfer* t, void* out) {
  SwDrawableBuffers* b = pxReadBuffers(gc);
  if (!b || !b->depth.read) return;
  const int32_t shift = 32 - b->depth.bits;
  uint8_t* d = static_cast<uint8_t*>(out);
  const int32_t y = truncI32(t->srcY);
  eachColumn(t, false, [&](int32_t i, int32_t x) {
    const uint32_t v = b->depth.read(&b->depth, x, y);
    const uint32_t w = shift <= 0 ? v : (shift >= 32 ? 0u : v << shift);
    std::memcpy(d + 4 * i, &w, 4);
  });
}

void pxScaleSpanRgbaByReadScale(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const SwColorBufferAccess* a = pxReadColorAccess(gc);
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  const float none[4] = {0, 0, 0, 0};
  const float* k = a ? a->readScale : none;
  for (int32_t i = 0; i < t->width * 4; ++i) d[i] = static_cast<float>(static_cast<double>(s[i]) * k[i & 3]);
}

void pxFetchSpanBgra8(GlContext* gc, PixelTransfer* t, void* out) { fetchColor8<2, 1, 0, 3>(gc, t, out); }

// What the general chain of a B, G, R, A byte surface read as GL_BGRA bytes
// gives (this fetch, the red-blue exchange, the unit clamp and the
// GL_UNSIGNED_BYTE pack, no transfer work): each byte b reads as b / 255
// and packs back as b, so a span is the surface's bytes as they are, with
// alpha 255 (1.0 packed) where the read buffers keep no alpha.
void pxReadSpanBgra8AsBgraBytes(GlContext* gc, PixelTransfer* t, void* out) {
  if (t->width <= 0) return;
  const uint8_t* s = surfaceRow(t, 4);
  uint8_t* d = static_cast<uint8_t*>(out);
  const int32_t width = t->width;
  if (readHasAlpha(gc)) {
    std::memmove(d, s, static_cast<size_t>(width) * 4);
    return;
  }
  for (int32_t i = 0; i < width; ++i) {
    uint32_t v;
    std::memcpy(&v, s + 4 * i, 4);
    v |= 0xFF000000u;
    std::memcpy(d + 4 * i, &v, 4);
  }
}
void pxFetchSpanRgba8(GlContext* gc, PixelTransfer* t, void* out) { fetchColor8<0, 1, 2, 3>(gc, t, out); }

void pxFetchSpan4444(GlContext*, PixelTransfer* t, void* out) {
  const uint8_t* s = surfaceRow(t, 2);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width; ++i, d += 4) {
    const uint32_t w = get<uint16_t>(s + 2 * i);
    d[0] = ((w >> 8) & 15) / 15.0f, d[1] = ((w >> 4) & 15) / 15.0f, d[2] = (w & 15) / 15.0f, d[3] = (w >> 12) / 15.0f;
  }
}

void pxFetchSpan565(GlContext*, PixelTransfer* t, void* out) {
  const uint8_t* s = surfaceRow(t, 2);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width; ++i, d += 4) {
    const uint32_t w = get<uint16_t>(s + 2 * i);
    d[0] = (w >> 11) / 31.0f, d[1] = ((w >> 5) & 63) / 63.0f, d[2] = (w & 31) / 31.0f, d[3] = 1.0f;
  }
}

void pxFetchSpan1555(GlContext*, PixelTransfer* t, void* out) {
  const uint8_t* s = surfaceRow(t, 2);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width; ++i, d += 4) {
    const uint32_t w = get<uint16_t>(s + 2 * i);
    d[0] = ((w >> 10) & 31) / 31.0f, d[1] = ((w >> 5) & 31) / 31.0f, d[2] = (w & 31) / 31.0f;
    d[3] = (w & 0x8000) ? 1.0f : 0.0f;
  }
}

void pxFetchSpan2101010(GlContext*, PixelTransfer* t, void* out) {
  const uint8_t* s = surfaceRow(t, 4);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width; ++i, d += 4) {
    const uint32_t w = get<uint32_t>(s + 4 * i);
    d[0] = (w & 1023) / 1023.0f, d[1] = ((w >> 10) & 1023) / 1023.0f, d[2] = ((w >> 20) & 1023) / 1023.0f;
    d[3] = (w >> 30) / 3.0f;
  }
}

void pxFetchSpanUbyte(GlContext*, PixelTransfer* t, void* out) { fetchUbytes<1>(t, out); }
void pxFetchSpanUbyte2(GlContext*, PixelTransfer* t, void* out) { fetchUbytes<2>(t, out); }
void pxFetchUshortComponents(GlContext*, PixelTransfer* t, void* out) { fetchUshorts<1>(t, out); }
void pxFetchSpanUshort2(GlContext*, PixelTransfer* t, void* out) { fetchUshorts<2>(t, out); }
void pxFetchSpanUshort4(GlContext*, PixelTransfer* t, void* out) { fetchUshorts<4>(t, out); }

// Four floats per pixel, R, G, B, A: the working layout itself.
void pxFetchSpanFloat4(GlContext*, PixelTransfer* t, void* out) {
  if (t->width > 0) std::memcpy(out, surfaceRow(t, 16), static_cast<size_t>(t->width) * 16);
}

void pxFetchSpanUbyteRaw(GlContext*, PixelTransfer* t, void* out) {
  const uint8_t* s = surfaceRow(t, 1);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width; ++i) d[i] = s[i];
}

void pxFetchFloatComponents(GlContext*, PixelTransfer* t, void* out) {
  if (t->width > 0) std::memcpy(out, surfaceRow(t, 4), static_cast<size_t>(t->width) * 4);
}

void pxFetchFloatScaledToBufferMax(GlContext* gc, PixelTransfer* t, void* out) {
  const SwDrawableBuffers* b = pxReadBuffers(gc);
  const double max = b ? static_cast<double>(b->stencil.mask >> (b->stencil.shift & 31)) : 0.0;
  const uint8_t* s = surfaceRow(t, 4);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width; ++i) d[i] = static_cast<float>(get<float>(s + 4 * i) * max);
}

void pxFetchSpanDepth(GlContext* gc, PixelTransfer* t, void* out) {
  const SwDrawableBuffers* b = pxReadBuffers(gc);
  const uint8_t* s = surfaceRow(t, 4);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width; ++i) d[i] = depthFraction(b, get<uint32_t>(s + 4 * i));
}

void pxFetchSpanStencil(GlContext* gc, PixelTransfer* t, void* out) {
  const SwDrawableBuffers* b = pxReadBuffers(gc);
  const uint8_t* s = surfaceRow(t, 4);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width; ++i) d[i] = stencilValue(b, get<uint32_t>(s + 4 * i));
}

void pxFetchSpanDepthStencil(GlContext* gc, PixelTransfer* t, void* out) {
  const SwDrawableBuffers* b = pxReadBuffers(gc);
  const uint8_t* s = surfaceRow(t, 8);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width; ++i, s += 8, d += 2) {
    d[0] = depthFraction(b, get<uint32_t>(s));
    d[1] = stencilValue(b, get<uint32_t>(s + 4));
  }
}

void pxFetchSpanFloatDepthStencil(GlContext* gc, PixelTransfer* t, void* out) {
  const SwDrawableBuffers* b = pxReadBuffers(gc);
  const uint8_t* s = surfaceRow(t, 8);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width; ++i, s += 8, d += 2) {
    d[0] = get<float>(s);
    d[1] = stencilValue(b, get<uint32_t>(s + 4));
  }
}

void pxFetchSpanDepthSeparateStencil(GlContext* gc, PixelTransfer* t, void* out) {
  const SwDrawableBuffers* b = pxReadBuffers(gc);
  const uint8_t* s = surfaceRow(t, 4);
  // The stencil plane: one byte a pixel, srcRowLength bytes a row, at the
  // same column.
  const uint8_t* st = t->srcStencilSurface ? static_cast<const uint8_t*>(t->srcStencilSurface) +
                                                 static_cast<ptrdiff_t>(truncI32(t->srcY)) * t->srcRowLength +
                                                 truncI32(t->srcX)
                                           : nullptr;
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->width; ++i, d += 2) {
    d[0] = depthFraction(b, get<uint32_t>(s + 4 * i));
    d[1] = st ? stencilValue(b, st[i]) : 0.0f;
  }
}

void pxFetchSpanBgrx8ToRgb8(GlContext*, PixelTransfer* t, void* out) {
  const uint8_t* s = surfaceRow(t, 4);
  uint8_t* d = static_cast<uint8_t*>(out);
  for (int32_t i = 0; i < t->width; ++i, s += 4, d += 3) d[0] = s[2], d[1] = s[1], d[2] = s[0];
}

namespace {

// Bytes 0 and 2 of each word exchanged and `fill` set, a word per pixel
// (little-endian: the first byte is the low one), without a byte-wise loop
// the compiler cannot widen; a copy for processors with 256-bit integer
// vectors is chosen when the library loads.
__attribute__((target_clones("avx2", "default"))) void exchangeRedBlueRow(const uint8_t* __restrict s,
                                                                          uint8_t* __restrict d, int32_t width,
                                                                          uint32_t fill) {
  for (int32_t i = 0; i < width; ++i) {
    uint32_t v;
    std::memcpy(&v, s + 4 * i, 4);
    v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16) | fill;
    std::memcpy(d + 4 * i, &v, 4);
  }
}

}  // namespace

void pxFetchSpanBgra8ToRgba8(GlContext* gc, PixelTransfer* t, void* out) {
  // The width read once: the stores could otherwise reach the descriptor.
  exchangeRedBlueRow(surfaceRow(t, 4), static_cast<uint8_t*>(out), t->width, readHasAlpha(gc) ? 0 : 0xFF000000u);
}

void pxFetchSpanRgba8ToRgba8(GlContext* gc, PixelTransfer* t, void* out) {
  const uint8_t* __restrict s = surfaceRow(t, 4);
  uint8_t* __restrict d = static_cast<uint8_t*>(out);
  if (t->width <= 0) return;
  if (readHasAlpha(gc)) {
    std::memcpy(d, s, size_t{4} * static_cast<uint32_t>(t->width));
    return;
  }
  const int32_t width = t->width;
  for (int32_t i = 0; i < width; ++i) {
    uint32_t v;
    std::memcpy(&v, s + 4 * i, 4);
    v |= 0xFF000000u;
    std::memcpy(d + 4 * i, &v, 4);
  }
}

}  // namespace zticd
