// Stand-ins for what the pixel path uses of modules not built yet: the
// software rasteriser's buffer access and fragment routine.
// Each goes when its module lands.
#pragma once

#include <cstdint>

#include "pixel/block_rows.h"
#include "pixel/pixel_transfer.h"

namespace zticd {

// ---- software rasteriser: buffer access objects and the fragment routine ----

struct SwColorBufferAccess;
// One raster fragment, in this order.
struct SwFragment {
  int32_t x, y;  // window column and row
  uint32_t z;    // depth in the depth buffer's fragment range
  float red, green, blue, alpha;  // in the colour buffer's range
};
struct SwColorBufferAccess {
  float redMax, greenMax, blueMax, alphaMax;
  float readScale[4];  // one over each maximum
  void (*readPixel)(GlContext* gc, SwColorBufferAccess* a, int32_t x, int32_t y, void* out);
  void (*readSpan)(GlContext* gc, SwColorBufferAccess* a, int32_t x, int32_t y, void* out, int32_t count);
  // Stand-in only: the locked surface the routines below use.
  void* surface;
  int32_t rowStride;
};
struct SwDepthBufferAccess {
  int32_t bits;     // 16, or 32 for 24- and 32-bit buffers
  uint32_t zMax;    // fragment-range maximum
  int32_t zShift;   // fragment range to stored value
  uint32_t mask;    // stored-value mask and shift within the buffer word
  int32_t shift;
  void (*store)(SwDepthBufferAccess* a, int32_t x, int32_t y, uint32_t z);
  uint32_t (*read)(SwDepthBufferAccess* a, int32_t x, int32_t y);
  void* surface;  // stand-in only
  int32_t rowStride;
};
struct SwStencilBufferAccess {
  uint32_t mask;
  int32_t shift;
  void (*store)(GlContext* gc, SwStencilBufferAccess* a, int32_t x, int32_t y, int32_t value);
  int32_t (*read)(SwStencilBufferAccess* a, int32_t x, int32_t y);
  void* surface;  // stand-in only
  int32_t rowStride;
};
struct SwDrawableBuffers {
  uint8_t hasAlpha;
  int32_t stencilBits;
  SwDepthBufferAccess depth;
  SwStencilBufferAccess stencil;
};
using SwFragmentFn = void (*)(GlContext* gc, SwColorBufferAccess* a, const SwFragment* f);

// What the rasteriser would bind to a context while it is current: the draw
// and read colour buffers, the draw and read drawables' buffers and the
// fragment routine. One binding per thread, set by its user (the software
// rasteriser binds its buffers for the length of one pixel operation);
// without one, pxDrawBuffers and pxReadBuffers describe the context's
// visual.
struct PxStubSoftwareBuffers {
  SwColorBufferAccess* drawColor;
  SwColorBufferAccess* readColor;
  SwDrawableBuffers* drawBuffers;
  SwDrawableBuffers* readBuffers;
  SwFragmentFn fragment;
};
extern thread_local PxStubSoftwareBuffers pxStubSoftwareBuffers;
SwColorBufferAccess* pxDrawColorAccess(GlContext* gc);
SwColorBufferAccess* pxReadColorAccess(GlContext* gc);
SwDrawableBuffers* pxDrawBuffers(GlContext* gc);
SwDrawableBuffers* pxReadBuffers(GlContext* gc);
// Calls the bound fragment routine; nothing when none is bound.
void pxShadeRasterFragment(GlContext* gc, SwColorBufferAccess* a, const SwFragment* f);

}  // namespace zticd
