// The pixel path's view of the current context's framebuffer records.
#include "pixel/framebuffer_access.h"

#include "context/gl_context.h"
#include "swrast/sw_context.h"

namespace zticd {

namespace {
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

SwColorBufferAccess* pxDrawColorAccess(GlContext* gc) {
  return gc->swContext ? gc->swContext->drawColorAccess : nullptr;
}
SwColorBufferAccess* pxReadColorAccess(GlContext* gc) {
  return gc->swContext ? gc->swContext->readColorAccess : nullptr;
}
SwDrawableBuffers* pxDrawBuffers(GlContext* gc) { return gc->drawBufferRecord ? gc->drawBufferRecord : buffersOfVisual(gc); }
SwDrawableBuffers* pxReadBuffers(GlContext* gc) { return gc->readBufferRecord ? gc->readBufferRecord : buffersOfVisual(gc); }
void pxShadeRasterFragment(GlContext* gc, SwColorBufferAccess* a, const SwFragment* f) {
  if (gc->swContext && gc->swContext->shadeRasterFragment) gc->swContext->shadeRasterFragment(gc, a, f);
}

}  // namespace zticd
