// The accumulation buffer is the drawable's surface with a texture twin, of
// the pixel format's accumulation format, made when a clear or glAccum first
// needs it: glClear writes the surface, glAccum copies it into the twin and
// samples the twin while it draws into the surface or the colour buffer.
#include "hw/surfaces/hw_accumulation_surfaces.h"

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "context/records/hw_surface_records.h"
#include "hw/present/hw_drawables.h"

namespace zticd {

namespace {

const HwSurface* accumulationSurface(GlContext* gc) {
  DrawableDevice* d = gc ? gc->drawDevice : nullptr;
  if (!d || !hwEnsureTwinSurface(d)) return nullptr;
  const HwSurface* s = d->surfaceBuffers[kSurfTwin].surface;
  return s && s->resource && s->resource->resource && s->renderTargetView ? s : nullptr;
}

}  // namespace

bool hwAccumulationSurfaces(GlContext* gc, HwAccumSurfaces* out) {
  *out = {};
  const HwSurface* s = accumulationSurface(gc);
  if (!s || !s->twinResource || !s->twinResource->resource || !s->twinTextureView) return false;
  *out = {s->resource->resource, s->renderTargetView, s->twinResource->resource, s->twinTextureView};
  return true;
}

CilViewDesc* hwPrepareAccumulationSurface(GlContext* gc) {
  const HwSurface* s = accumulationSurface(gc);
  return s ? s->renderTargetView : nullptr;
}

namespace {

const HwSurface* colourSurface(GlContext* gc, bool front) {
  DrawableDevice* d = gc ? gc->drawDevice : nullptr;
  if (!d) return nullptr;
  const int frontIndex = d->kind == kDrawablePbuffer ? kSurfPbufferFront : kSurfFrontLeft;
  const HwSurface* back = d->surfaceBuffers[kSurfBackLeft].surface;
  return front || !back ? d->surfaceBuffers[frontIndex].surface : back;
}

}  // namespace

CilViewDesc* hwDrawableColourTexture(GlContext* gc, bool front) {
  const HwSurface* s = colourSurface(gc, front);
  return s ? s->textureView : nullptr;
}

CilViewDesc* hwDrawableColourTarget(GlContext* gc, bool front) {
  const HwSurface* s = colourSurface(gc, front);
  return s ? s->renderTargetView : nullptr;
}

}  // namespace zticd
