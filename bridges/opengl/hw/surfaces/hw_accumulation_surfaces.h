// The draw drawable's buffers as the accumulation operations use them: the
// accumulation buffer (a colour surface with a texture twin, made when it
// is first needed) and the colour buffers as texture views.
#pragma once

#include <cstdint>

namespace zticd {

struct CilResource;
struct CilViewDesc;
struct GlContext;

// The draw drawable's accumulation surface (its resource and render-target
// view) and its twin (resource and texture view).
struct HwAccumSurfaces {
  CilResource* surface;
  CilViewDesc* target;
  CilResource* twin;
  CilViewDesc* twinTexture;
};

// The accumulation surface pair; false when the drawable has no
// accumulation buffer or it cannot be made.
bool hwAccumulationSurfaces(GlContext* gc, HwAccumSurfaces* out);
// The draw drawable's accumulation surface as a render target, made when it
// has none; null when the drawable has no accumulation buffer.
CilViewDesc* hwPrepareAccumulationSurface(GlContext* gc);
// The drawable's front or back colour buffer as a texture view (the front
// for a single-buffered drawable); null when it has none.
CilViewDesc* hwDrawableColourTexture(GlContext* gc, bool front);
// The same colour buffer as a render target.
CilViewDesc* hwDrawableColourTarget(GlContext* gc, bool front);

}  // namespace zticd
