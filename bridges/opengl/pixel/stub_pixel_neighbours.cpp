// Stand-ins of stub_pixel_neighbours.h.
#include "pixel/stub_pixel_neighbours.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "pixel/transfer_summary.h"

namespace zticd {

thread_local PxStubSoftwareBuffers pxStubSoftwareBuffers = {};
SwColorBufferAccess* pxDrawColorAccess(GlContext*) { return pxStubSoftwareBuffers.drawColor; }
SwColorBufferAccess* pxReadColorAccess(GlContext*) { return pxStubSoftwareBuffers.readColor; }
namespace {
// Without a binding the context's visual describes the drawable's buffers:
// alpha when it has alpha bits, depth as the low bits of a 32-bit word and
// stencil bytes, with no access objects.
SwDrawableBuffers* buffersOfVisual(const GlContext* gc) {
  thread_local SwDrawableBuffers b;
  b = {};
  const Visual& v = gc->visual;
  b.hasAlpha = v.alphaBits != 0;
  b.stencilBits = static_cast<int32_t>(v.stencilBits);
  const uint32_t depthMask = v.depthBits >= 32 ? 0xFFFFFFFFu : (1u << v.depthBits) - 1u;
  b.depth.bits = v.depthBits > 16 ? 32 : 16;
  b.depth.zMax = depthMask;
  b.depth.mask = depthMask;
  b.stencil.mask = v.stencilBits >= 32 ? 0xFFFFFFFFu : (1u << v.stencilBits) - 1u;
  return &b;
}
}  // namespace

SwDrawableBuffers* pxDrawBuffers(GlContext* gc) {
  return pxStubSoftwareBuffers.drawBuffers ? pxStubSoftwareBuffers.drawBuffers : buffersOfVisual(gc);
}
SwDrawableBuffers* pxReadBuffers(GlContext* gc) {
  return pxStubSoftwareBuffers.readBuffers ? pxStubSoftwareBuffers.readBuffers : buffersOfVisual(gc);
}
void pxShadeRasterFragment(GlContext* gc, SwColorBufferAccess* a, const SwFragment* f) {
  if (pxStubSoftwareBuffers.fragment) pxStubSoftwareBuffers.fragment(gc, a, f);
}

namespace {
uint8_t* colorAt(SwColorBufferAccess* a, int32_t x, int32_t y) {
  return static_cast<uint8_t*>(a->surface) + static_cast<ptrdiff_t>(y) * a->rowStride + x * 4;
}
void readColorPixel(GlContext*, SwColorBufferAccess* a, int32_t x, int32_t y, void* out) {
  const uint8_t* p = colorAt(a, x, y);
  float* d = static_cast<float*>(out);
  d[0] = p[2], d[1] = p[1], d[2] = p[0], d[3] = p[3];
}
void readColorSpan(GlContext* gc, SwColorBufferAccess* a, int32_t x, int32_t y, void* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) readColorPixel(gc, a, x + i, y, static_cast<float*>(out) + 4 * i);
}
uint32_t* depthAt(SwDepthBufferAccess* a, int32_t x, int32_t y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(a->surface) + static_cast<ptrdiff_t>(y) * a->rowStride) + x;
}
void storeDepth(SwDepthBufferAccess* a, int32_t x, int32_t y, uint32_t z) {
  uint32_t* w = depthAt(a, x, y);
  *w = (*w & ~a->mask) | (((z >> a->zShift) << a->shift) & a->mask);
}
uint32_t readDepth(SwDepthBufferAccess* a, int32_t x, int32_t y) { return (*depthAt(a, x, y) & a->mask) >> a->shift; }
uint8_t* stencilAt(SwStencilBufferAccess* a, int32_t x, int32_t y) {
  return static_cast<uint8_t*>(a->surface) + static_cast<ptrdiff_t>(y) * a->rowStride + x;
}
void storeStencil(GlContext*, SwStencilBufferAccess* a, int32_t x, int32_t y, int32_t value) {
  *stencilAt(a, x, y) = static_cast<uint8_t>(value);
}
int32_t readStencil(SwStencilBufferAccess* a, int32_t x, int32_t y) { return *stencilAt(a, x, y); }
uint8_t channelByte(float v) { return v >= 255.0f ? 255 : (v > 0.0f ? static_cast<uint8_t>(v) : 0); }
}  // namespace

void pxStubColorOverSurface(SwColorBufferAccess* a, void* surface, int32_t rowStride) {
  *a = {};
  a->redMax = a->greenMax = a->blueMax = a->alphaMax = 255.0f;
  for (float& s : a->readScale) s = 1.0f / 255.0f;
  a->readPixel = readColorPixel;
  a->readSpan = readColorSpan;
  a->surface = surface;
  a->rowStride = rowStride;
}
void pxStubDepthOverSurface(SwDepthBufferAccess* a, void* surface, int32_t rowStride, int32_t valueBits) {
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
void pxStubStencilOverSurface(SwStencilBufferAccess* a, void* surface, int32_t rowStride) {
  *a = {};
  a->mask = 255;
  a->store = storeStencil;
  a->read = readStencil;
  a->surface = surface;
  a->rowStride = rowStride;
}
void pxStubStoreFragment(GlContext*, SwColorBufferAccess* a, const SwFragment* f) {
  uint8_t* p = colorAt(a, f->x, f->y);
  p[0] = channelByte(f->blue), p[1] = channelByte(f->green), p[2] = channelByte(f->red), p[3] = channelByte(f->alpha);
  if (pxStubSoftwareBuffers.drawBuffers && pxStubSoftwareBuffers.drawBuffers->depth.surface)
    storeDepth(&pxStubSoftwareBuffers.drawBuffers->depth, f->x, f->y, f->z);
}


}  // namespace zticd
