// The pixel path's view of the context's drawable records.
#include "pixel/drawable_queries.h"

#include "context/drawable_device.h"
#include "context/gl_context.h"

namespace zticd {

namespace {
// Both bit counts come through this choice, so they are taken from the same visual. It returns a
// reference, not a copy.
const Visual& drawVisual(const GlContext* gc) { return gc->drawDevice ? gc->drawDevice->visual : gc->visual; }
}  // namespace

int32_t pxDrawStencilBits(const GlContext* gc) { return static_cast<int32_t>(drawVisual(gc).stencilBits); }
int32_t pxDrawIndexBits(const GlContext* gc) { return static_cast<int32_t>(drawVisual(gc).colorBits); }

int32_t pxReadDrawableHeight(const GlContext* gc) { return gc->readDevice ? gc->readDevice->lastHeight : 0; }
int32_t pxReadDrawableWidth(const GlContext* gc) { return gc->readDevice ? gc->readDevice->lastWidth : 0; }

// Framebuffer name 0 is the window-system framebuffer in GL. With a framebuffer object bound for
// reading, the answer is false whatever the attached drawable's flag says.
bool pxReadDrawableBottomUp(const GlContext* gc) {
  return gc->readFramebufferName == 0 && gc->readDevice && gc->readDevice->yInverted != 0;
}

bool pxDrawDrawableBottomUp(const GlContext* gc) {
  return gc->drawFramebufferName == 0 && gc->drawDevice && gc->drawDevice->yInverted != 0;
}

}  // namespace zticd
