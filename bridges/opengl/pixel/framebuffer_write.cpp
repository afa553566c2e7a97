// The framebuffer end of draws and copies: each source pixel becomes a
// fragment for the rasteriser's fragment routine, or a depth or stencil
// value for the draw drawable's access objects, replicated over the zoom;
// or, for a locked target surface, the span is stored straight into it.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "context/gl_context.h"
#include "pixel/framebuffer_stages.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

// Truncation toward zero into 32 bits; a NaN gives 0 and values beyond the
// range its ends.
inline int64_t truncWide(double v) {
  if (!(v == v)) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}
inline uint32_t truncU32(double v) { return static_cast<uint32_t>(truncWide(v)); }
inline int32_t truncI32(double v) {
  const int64_t w = truncWide(v);
  return w > INT32_MAX ? INT32_MAX : (w < INT32_MIN ? INT32_MIN : static_cast<int32_t>(w));
}

inline float product(float a, float b) { return static_cast<float>(static_cast<double>(a) * b); }

// How one row of a write stage visits the target columns: unzoomed, every
// source pixel gives one column; zoomed, pixel i gives |zoomRuns[i]|
// columns. The draw fast-path stages walk the clipped columns up to
// targetEndColumn, never more than the span's pixels.
enum class Walk { Width, EndColumn, Zoomed };

// The pixels of one row and the routine that emits a source pixel at the
// columns of its run: emit(i, firstColumn, count, step).
template <typename Emit>
void writeRow(const PixelTransfer* t, Walk walk, Emit emit) {
  const int32_t step = t->targetColumnStep < 0 ? -1 : 1;
  int32_t x = t->targetFirstColumn;
  int32_t pixels = t->width;
  if (walk == Walk::EndColumn) {
    const int64_t n = (static_cast<int64_t>(t->targetEndColumn) - x) * step;
    pixels = n <= 0 ? 0 : (n < pixels ? static_cast<int32_t>(n) : pixels);
  }
  for (int32_t i = 0; i < pixels; ++i) {
    int32_t count = 1;
    if (walk == Walk::Zoomed) {
      // A run counts columns in the direction of the step; its magnitude is
      // what is drawn, so a run of the wrong sign or 0 cannot walk off.
      const int32_t run = pxZoomRun(t, i);
      count = run < 0 ? -run : run;
    }
    emit(i, x, count, step);
    x += count * step;
  }
}

// The rows this span covers: from targetRow toward the row of targetY +
// zoomY, while rows are left; the transfer keeps where it stopped. The end
// is rounded down, so that a span running down past window row 0 (an end
// in (-1, 0)) still covers row 0.
template <typename Row>
void rowLoop(PixelTransfer* t, Row row) {
  const int32_t endRow = truncI32(std::floor(static_cast<double>(static_cast<float>(t->targetY + t->zoomY))));
  if (t->targetRow != endRow) {
    const int32_t step = t->targetRowStep < 0 ? -1 : 1;
    while (t->targetRowsLeft != 0) {
      --t->targetRowsLeft;
      row(t->targetRow);
      t->targetRow += step;
      if (t->targetRow == endRow) break;
    }
  }
  t->targetRow = endRow;
}

struct ColorMaxima {
  float r, g, b, a;
};
ColorMaxima maxima(const SwColorBufferAccess* a) {
  if (!a) return {0, 0, 0, 0};
  return {a->redMax, a->greenMax, a->blueMax, a->alphaMax};
}

// Colour through the fragment routine. color(i, fragment) sets z and colour.
template <typename Color>
void drawColor(GlContext* gc, PixelTransfer* t, Walk walk, Color color) {
  SwColorBufferAccess* access = pxDrawColorAccess(gc);
  rowLoop(t, [&](int32_t y) {
    writeRow(t, walk, [&](int32_t i, int32_t x, int32_t count, int32_t step) {
      SwFragment f{};
      f.y = y;
      color(i, f);
      for (int32_t k = 0; k < count; ++k, x += step) {
        f.x = x;
        pxShadeRasterFragment(gc, access, &f);
      }
    });
  });
}

const float* currentTable(const GlContext* gc, int c) {
  static const float kZeros[256] = {};
  const float* p = gc->pixel.lookupTables.current[c];
  return p ? p : kZeros;
}

template <int N>
void drawBytes(GlContext* gc, PixelTransfer* t, const void* in, Walk walk) {
  const uint8_t* s = static_cast<const uint8_t*>(in);
  const float* r = currentTable(gc, 0);
  const float* g = currentTable(gc, 1);
  const float* b = currentTable(gc, 2);
  const float* a = currentTable(gc, 3);
  const uint32_t z = static_cast<uint32_t>(t->targetZ);
  drawColor(gc, t, walk, [&](int32_t i, SwFragment& f) {
    const uint8_t* p = s + N * i;
    f.z = z;
    f.red = r[p[0]], f.green = g[p[1]], f.blue = b[p[2]];
    f.alpha = a[N == 4 ? p[3] : 255];
  });
}

void drawIndex(GlContext* gc, PixelTransfer* t, const void* in, Walk walk) {
  const uint8_t* s = static_cast<const uint8_t*>(in);
  const ColorMaxima m = maxima(pxDrawColorAccess(gc));
  const float* r = currentTable(gc, 0);
  const float* g = currentTable(gc, 1);
  const float* b = currentTable(gc, 2);
  const float* a = currentTable(gc, 3);
  const uint32_t z = static_cast<uint32_t>(t->targetZ);
  drawColor(gc, t, walk, [&](int32_t i, SwFragment& f) {
    const uint8_t k = s[i];
    f.z = z;
    f.red = product(r[k], m.r), f.green = product(g[k], m.g), f.blue = product(b[k], m.b), f.alpha = product(a[k], m.a);
  });
}

void rasterColor(GlContext* gc, SwFragment& f, const ColorMaxima& m) {
  const float* c = gc->rasterPos.color;
  f.red = product(c[0], m.r), f.green = product(c[1], m.g), f.blue = product(c[2], m.b), f.alpha = product(c[3], m.a);
}

void drawDepthWords(GlContext* gc, PixelTransfer* t, const void* in, Walk walk) {
  const ColorMaxima m = maxima(pxDrawColorAccess(gc));
  drawColor(gc, t, walk, [&](int32_t i, SwFragment& f) {
    std::memcpy(&f.z, static_cast<const uint8_t*>(in) + 4 * i, 4);
    rasterColor(gc, f, m);
  });
}

void writeRgba(GlContext* gc, PixelTransfer* t, const void* in, Walk walk) {
  const float* s = static_cast<const float*>(in);
  const ColorMaxima m = maxima(pxDrawColorAccess(gc));
  const uint32_t z = static_cast<uint32_t>(t->targetZ);
  drawColor(gc, t, walk, [&](int32_t i, SwFragment& f) {
    const float* p = s + 4 * i;
    f.z = z;
    f.red = product(p[0], m.r), f.green = product(p[1], m.g), f.blue = product(p[2], m.b), f.alpha = product(p[3], m.a);
  });
}

uint32_t fragmentMax(const GlContext* gc) {
  SwDrawableBuffers* b = pxDrawBuffers(const_cast<GlContext*>(gc));
  return b ? b->depth.zMax : 0;
}

void writeDepth(GlContext* gc, PixelTransfer* t, const void* in, Walk walk) {
  const float* s = static_cast<const float*>(in);
  const ColorMaxima m = maxima(pxDrawColorAccess(gc));
  const double zMax = fragmentMax(gc);
  drawColor(gc, t, walk, [&](int32_t i, SwFragment& f) {
    f.z = truncU32(s[i] * zMax);
    rasterColor(gc, f, m);
  });
}

inline int32_t stencilValue(float s, int32_t bits) {
  const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << (bits < 0 ? 0 : bits)) - 1u;
  return static_cast<int32_t>(static_cast<uint32_t>(truncI32(s)) & mask);
}

// Depth and stencil straight to the access objects, per target column.
void writeStencilValues(GlContext* gc, PixelTransfer* t, const void* in, Walk walk, bool withDepth) {
  SwDrawableBuffers* b = pxDrawBuffers(gc);
  if (!b) return;
  const float* s = static_cast<const float*>(in);
  const int32_t bits = b->stencilBits;
  const double zMax = b->depth.zMax;
  const int32_t stride = withDepth ? 2 : 1;
  rowLoop(t, [&](int32_t y) {
    writeRow(t, walk, [&](int32_t i, int32_t x, int32_t count, int32_t step) {
      const float* p = s + stride * i;
      const uint32_t z = withDepth ? truncU32(p[0] * zMax) : 0;
      const int32_t value = stencilValue(withDepth ? p[1] : p[0], bits);
      for (int32_t k = 0; k < count; ++k, x += step) {
        if (withDepth && b->depth.store) b->depth.store(&b->depth, x, y, z);
        if (b->stencil.store) b->stencil.store(gc, &b->stencil, x, y, value);
      }
    });
  });
}

// Direct stores: the row at trunc(targetY), starting at column
// trunc(targetX) (a column, scaled by the surface's pixel size).
uint8_t* surfaceRow(const PixelTransfer* t, int32_t pixelBytes) {
  return static_cast<uint8_t*>(t->targetSurface) + static_cast<ptrdiff_t>(truncI32(t->targetY)) * t->targetRowStride +
         static_cast<ptrdiff_t>(truncI32(t->targetX)) * pixelBytes;
}

template <typename T>
inline void put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// The depth access object's field maximum: a depth of 1.0 stores it.
uint32_t depthFieldMax(const SwDrawableBuffers* b) { return b ? b->depth.mask >> (b->depth.shift & 31) : 0; }
uint32_t depthWord(const SwDrawableBuffers* b, float d) {
  if (!b) return 0;
  return truncU32(d * static_cast<double>(depthFieldMax(b)) + 0.5) << (b->depth.shift & 31);
}
uint32_t stencilWord(const SwDrawableBuffers* b, float s) {
  if (!b) return 0;
  return (static_cast<uint32_t>(truncI32(s)) << (b->stencil.shift & 31)) & b->stencil.mask;
}

}  // namespace

void pxDrawSpanRgb8(GlContext* gc, PixelTransfer* t, const void* in) { drawBytes<3>(gc, t, in, Walk::EndColumn); }
void pxDrawSpanRgb8Zoom(GlContext* gc, PixelTransfer* t, const void* in) { drawBytes<3>(gc, t, in, Walk::Zoomed); }
void pxDrawSpanRgba8(GlContext* gc, PixelTransfer* t, const void* in) { drawBytes<4>(gc, t, in, Walk::EndColumn); }
void pxDrawSpanRgba8Zoom(GlContext* gc, PixelTransfer* t, const void* in) { drawBytes<4>(gc, t, in, Walk::Zoomed); }
void pxDrawSpanIndex8(GlContext* gc, PixelTransfer* t, const void* in) { drawIndex(gc, t, in, Walk::EndColumn); }
void pxDrawSpanIndex8Zoom(GlContext* gc, PixelTransfer* t, const void* in) { drawIndex(gc, t, in, Walk::Zoomed); }
void pxDrawSpanDepth(GlContext* gc, PixelTransfer* t, const void* in) { drawDepthWords(gc, t, in, Walk::EndColumn); }
void pxDrawSpanDepthZoom(GlContext* gc, PixelTransfer* t, const void* in) { drawDepthWords(gc, t, in, Walk::Zoomed); }

void pxWriteSpanRgba(GlContext* gc, PixelTransfer* t, const void* in) { writeRgba(gc, t, in, Walk::Width); }
void pxWriteSpanRgbaZoom(GlContext* gc, PixelTransfer* t, const void* in) { writeRgba(gc, t, in, Walk::Zoomed); }
void pxWriteSpanDepth(GlContext* gc, PixelTransfer* t, const void* in) { writeDepth(gc, t, in, Walk::Width); }
void pxWriteSpanDepthZoom(GlContext* gc, PixelTransfer* t, const void* in) { writeDepth(gc, t, in, Walk::Zoomed); }
void pxWriteSpanStencil(GlContext* gc, PixelTransfer* t, const void* in) {
  writeStencilValues(gc, t, in, Walk::Width, false);
}
void pxWriteSpanStencilZoom(GlContext* gc, PixelTransfer* t, const void* in) {
  writeStencilValues(gc, t, in, Walk::Zoomed, false);
}
void pxWriteSpanDepthStencil(GlContext* gc, PixelTransfer* t, const void* in) {
  writeStencilValues(gc, t, in, Walk::Width, true);
}
void pxWriteSpanDepthStencilZoom(GlContext* gc, PixelTransfer* t, const void* in) {
  writeStencilValues(gc, t, in, Walk::Zoomed, true);
}

void pxStoreSpanBgra8(GlContext*, PixelTransfer* t, const void* in) {
  const float* s = static_cast<const float*>(in);
  uint8_t* d = surfaceRow(t, 4);
  for (int32_t i = 0; i < t->width; ++i, s += 4, d += 4) {
    d[0] = static_cast<uint8_t>(truncWide(s[2] * 255.0 + 0.5));
    d[1] = static_cast<uint8_t>(truncWide(s[1] * 255.0 + 0.5));
    d[2] = static_cast<uint8_t>(truncWide(s[0] * 255.0 + 0.5));
    d[3] = static_cast<uint8_t>(truncWide(s[3] * 255.0 + 0.5));
  }
}

void pxStoreSpan565(GlContext*, PixelTransfer* t, const void* in) {
  const float* s = static_cast<const float*>(in);
  uint8_t* d = surfaceRow(t, 2);
  for (int32_t i = 0; i < t->width; ++i, s += 4, d += 2) {
    const uint32_t w = (truncU32(s[0] * 31.0) & 31) << 11 | (truncU32(s[1] * 63.0) & 63) << 5 | (truncU32(s[2] * 31.0) & 31);
    put(d, static_cast<uint16_t>(w));
  }
}

void pxStoreSpanDepth16(GlContext*, PixelTransfer* t, const void* in) {
  const float* s = static_cast<const float*>(in);
  uint8_t* d = surfaceRow(t, 2);
  for (int32_t i = 0; i < t->width; ++i, d += 2) put(d, static_cast<uint16_t>(truncU32(s[i] * 65535.0 + 0.5)));
}

void pxStoreSpanDepth32(GlContext* gc, PixelTransfer* t, const void* in) {
  const SwDrawableBuffers* b = pxDrawBuffers(gc);
  const float* s = static_cast<const float*>(in);
  uint8_t* d = surfaceRow(t, 4);
  for (int32_t i = 0; i < t->width; ++i, d += 4) put(d, depthWord(b, s[i]));
}

void pxStoreSpanFloat(GlContext*, PixelTransfer* t, const void* in) {
  if (t->width > 0) std::memcpy(surfaceRow(t, 4), in, static_cast<size_t>(t->width) * 4);
}

void pxStoreSpanStencil(GlContext* gc, PixelTransfer* t, const void* in) {
  const SwDrawableBuffers* b = pxDrawBuffers(gc);
  const float* s = static_cast<const float*>(in);
  uint8_t* d = surfaceRow(t, 4);
  for (int32_t i = 0; i < t->width; ++i, d += 4) put(d, stencilWord(b, s[i]));
}

void pxStoreSpanDepthStencil(GlContext* gc, PixelTransfer* t, const void* in) {
  const SwDrawableBuffers* b = pxDrawBuffers(gc);
  const float* s = static_cast<const float*>(in);
  uint8_t* d = surfaceRow(t, 8);
  for (int32_t i = 0; i < t->width; ++i, s += 2, d += 8) {
    put(d, depthWord(b, s[0]));
    put(d + 4, stencilWord(b, s[1]));
  }
}

void pxStoreSpanFloatDepthStencil(GlContext* gc, PixelTransfer* t, const void* in) {
  const SwDrawableBuffers* b = pxDrawBuffers(gc);
  const float* s = static_cast<const float*>(in);
  uint8_t* d = surfaceRow(t, 8);
  for (int32_t i = 0; i < t->width; ++i, s += 2, d += 8) {
    put(d, s[0]);
    put(d + 4, stencilWord(b, s[1]));
  }
}

void pxStoreNothing(GlContext*, PixelTransfer*, const void*) {}

}  // namespace zticd
