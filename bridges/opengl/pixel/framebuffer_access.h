// The framebuffer as the pixel path's framebuffer stages see it: the access
// records of the draw and read colour buffers, of the draw and read
// drawables' depth and stencil buffers, and the raster fragment routine.
// The software rasteriser keeps them on its context: it describes the
// current drawables' buffers when the context is made current or chooses
// another buffer, and fills the read and store routines in while one pixel
// operation holds the buffers locked.
#pragma once

#include <cstdint>

#include "pixel/block_rows.h"
#include "pixel/pixel_transfer.h"

namespace zticd {

struct GlContext;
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
  // The locked memory a caller's own routines read (the rasteriser's
  // routines find their buffer object through the record that holds this
  // one).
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
  void* surface;  // the buffer the routines work on
  int32_t rowStride;
};
struct SwStencilBufferAccess {
  uint32_t mask;
  int32_t shift;
  void (*store)(GlContext* gc, SwStencilBufferAccess* a, int32_t x, int32_t y, int32_t value);
  int32_t (*read)(SwStencilBufferAccess* a, int32_t x, int32_t y);
  void* surface;  // the buffer the routines work on
  int32_t rowStride;
};
struct SwDrawableBuffers {
  uint8_t hasAlpha;
  int32_t stencilBits;
  SwDepthBufferAccess depth;
  SwStencilBufferAccess stencil;
};
using SwFragmentFn = void (*)(GlContext* gc, SwColorBufferAccess* a, const SwFragment* f);

// The current context's records: its software context's draw and read
// colour access records (null without a software context), and the buffer
// records the context points at. Before a drawable's buffers are described
// (no software context, or never made current) the context's visual
// describes them: alpha when it has alpha bits, depth as the low bits of a
// 32-bit word and stencil bytes, with no routines.
SwColorBufferAccess* pxDrawColorAccess(GlContext* gc);
SwColorBufferAccess* pxReadColorAccess(GlContext* gc);
SwDrawableBuffers* pxDrawBuffers(GlContext* gc);
SwDrawableBuffers* pxReadBuffers(GlContext* gc);
// Hands one fragment to the software context's fragment routine; nothing
// without one.
void pxShadeRasterFragment(GlContext* gc, SwColorBufferAccess* a, const SwFragment* f);

}  // namespace zticd
