// Recording stand-ins of stub_hw_pixel_neighbours.h.
#include "hw/stub_hw_pixel_neighbours.h"

#include "globjects/buffer_objects.h"

namespace zticd {

HwPixelStubControl hwPixelStubs = {};

void hwResetPixelStubs() { hwPixelStubs = {}; }

void hwMarkDrawableWritten(GlContext*) { ++hwPixelStubs.drawableWritten; }

// The record is copied out even when the answer is false, so the caller's previous contents are
// lost.
bool hwAccumulationSurfaces(GlContext*, HwAccumSurfaces* out) {
  *out = hwPixelStubs.accum;
  return out->surface != nullptr;
}

// Null after a reset, until the control's view is set.
CilViewDesc* hwDrawableColourTexture(GlContext*, bool front) {
  return front ? hwPixelStubs.frontTexture : hwPixelStubs.backTexture;
}

}  // namespace zticd
