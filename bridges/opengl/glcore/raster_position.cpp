// The stored form of the raster position's window y.
#include "glcore/raster_position.h"

#include "context/drawable_device.h"
#include "context/gl_context.h"

namespace zticd {

bool gcRasterYFlipped(const GlContext* gc) {
  const FramebufferObject* fb = gc->framebuffers.draw;
  return (!fb || fb->name == 0) && gc->drawDevice && gc->drawDevice->yInverted;
}

float gcRasterFlipHeight(const GlContext* gc) {
  return gc->drawDevice ? static_cast<float>(gc->drawDevice->lastHeight) : 0.0f;
}

}  // namespace zticd
