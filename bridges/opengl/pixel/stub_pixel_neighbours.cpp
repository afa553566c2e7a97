// Stand-ins of stub_pixel_neighbours.h.
#include "pixel/stub_pixel_neighbours.h"

#include <GL/gl.h>
#include <GL/glext.h>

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

}  // namespace zticd
