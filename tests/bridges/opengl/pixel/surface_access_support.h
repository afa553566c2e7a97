// Access objects of the pixel path over plain memory surfaces, for the
// pixel tests: colour as 4-byte (B, G, R, A) pixels with 8-bit channels
// (maxima 255), depth as 32-bit words with the value in the bits of mask,
// stencil as bytes (mask 255, shift 0). The fragment routine stores the
// fragment's colour and depth unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "context/gl_context.h"
#include "pixel/framebuffer_access.h"
#include "swrast/sw_context.h"

namespace zticd {

namespace surface_access {
inline uint8_t* colorAt(SwColorBufferAccess* a, int32_t x, int32_t y) {
  return static_cast<uint8_t*>(a->surface) + static_cast<ptrdiff_t>(y) * a->rowStride + x * 4;
}
inline void readColorPixel(GlContext*, SwColorBufferAccess* a, int32_t x, int32_t y, void* out) {
  const uint8_t* p = colorAt(a, x, y);
  float* d = static_cast<float*>(out);
  d[0] = p[2], d[1] = p[1], d[2] = p[0], d[3] = p[3];
}
inline void readColorSpan(GlContext* gc, SwColorBufferAccess* a, int32_t x, int32_t y, void* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) readColorPixel(gc, a, x + i, y, static_cast<float*>(out) + 4 * i);
}
inline uint32_t* depthAt(SwDepthBufferAccess* a, int32_t x, int32_t y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(a->surface) + static_cast<ptrdiff_t>(y) * a->rowStride) + x;
}
inline void storeDepth(SwDepthBufferAccess* a, int32_t x, int32_t y, uint32_t z) {
  uint32_t* w = depthAt(a, x, y);
  *w = (*w & ~a->mask) | (((z >> a->zShift) << a->shift) & a->mask);
}
inline uint32_t readDepth(SwDepthBufferAccess* a, int32_t x, int32_t y) { return (*depthAt(a, x, y) & a->mask) >> a->shift; }
inline uint8_t* stencilAt(SwStencilBufferAccess* a, int32_t x, int32_t y) {
  return static_cast<uint8_t*>(a->surface) + static_cast<ptrdiff_t>(y) * a->rowStride + x;
}
inline void storeStencil(GlContext*, SwStencilBufferAccess* a, int32_t x, int32_t y, int32_t value) {
  *stencilAt(a, x, y) = static_cast<uint8_t>(value);
}
inline int32_t readStencil(SwStencilBufferAccess* a, int32_t x, int32_t y) { return *stencilAt(a, x, y); }
inline uint8_t channelByte(float v) { return v >= 255.0f ? 255 : (v > 0.0f ? static_cast<uint8_t>(v) : 0); }

inline void pxTestColorOverSurface(SwColorBufferAccess* a, void* surface, int32_t rowStride) {
  *a = {};
  a->redMax = a->greenMax = a->blueMax = a->alphaMax = 255.0f;
  for (float& s : a->readScale) s = 1.0f / 255.0f;
  a->readPixel = readColorPixel;
  a->readSpan = readColorSpan;
  a->surface = surface;
  a->rowStride = rowStride;
}
inline void pxTestDepthOverSurface(SwDepthBufferAccess* a, void* surface, int32_t rowStride, int32_t valueBits) {
  *a = {};
  a->bits = valueBits == 16 ? 16 : 32;
  a->zMax = valueBits == 16 ? 0x7FFFFFFFu : 0xFFFFFF00u;
  a->zShift = valueBits == 16 ? 15 : 8;
  a->shift = valueBits == 16 ? 0 : 8;
  a->mask = valueBits == 16 ? 0xFFFFu : 0xFFFFFF00u;
  a->store = storeDepth;
  a->read = readDepth;
  a->surface = surface;
  a->rowStride = rowStride;
}
inline void pxTestStencilOverSurface(SwStencilBufferAccess* a, void* surface, int32_t rowStride) {
  *a = {};
  a->mask = 255;
  a->store = storeStencil;
  a->read = readStencil;
  a->surface = surface;
  a->rowStride = rowStride;
}
inline void pxTestStoreFragment(GlContext* gc, SwColorBufferAccess* a, const SwFragment* f) {
  uint8_t* p = colorAt(a, f->x, f->y);
  p[0] = channelByte(f->blue), p[1] = channelByte(f->green), p[2] = channelByte(f->red), p[3] = channelByte(f->alpha);
  if (gc->drawBufferRecord && gc->drawBufferRecord->depth.surface)
    storeDepth(&gc->drawBufferRecord->depth, f->x, f->y, f->z);
}

// The software context a test's context gets for the pixel path: zeroed
// when first given to a context, holding only what the test points it at
// (the colour access records and the fragment routine; the drawables'
// buffer records are the context's own pointers).
inline SwContext* pxTestSoftware(GlContext* gc) {
  thread_local std::unique_ptr<SwContext> sw;
  if (!gc->swContext) {
    sw = std::make_unique<SwContext>();
    gc->swContext = sw.get();
  }
  return gc->swContext;
}
// Points the context at the given records, as the rasteriser does while a
// pixel operation holds its buffers; null for none.
inline void pxTestBind(GlContext* gc, SwColorBufferAccess* drawColor, SwColorBufferAccess* readColor,
                       SwDrawableBuffers* drawBuffers, SwDrawableBuffers* readBuffers, SwFragmentFn fragment) {
  SwContext* sw = pxTestSoftware(gc);
  sw->drawColorAccess = drawColor;
  sw->readColorAccess = readColor;
  sw->shadeRasterFragment = fragment;
  gc->drawBufferRecord = drawBuffers;
  gc->readBufferRecord = readBuffers;
}
inline void pxTestUnbind(GlContext* gc) {
  gc->swContext = nullptr;
  gc->drawBufferRecord = gc->readBufferRecord = nullptr;
}

}  // namespace surface_access

using surface_access::pxTestColorOverSurface;
using surface_access::pxTestDepthOverSurface;
using surface_access::pxTestStencilOverSurface;
using surface_access::pxTestStoreFragment;
using surface_access::pxTestSoftware;
using surface_access::pxTestBind;
using surface_access::pxTestUnbind;

}  // namespace zticd
