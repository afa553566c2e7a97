// The software rasteriser's context, work area and hook table, and the
// hooks the GL core and the back end call through it.
#include "swrast/sw_context.h"

#include <GL/gl.h>

#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "glcore/pixel_ops.h"
#include "swrast/stub_swrast.h"
#include "swrast/sw_pixel_rect.h"
#include "swrast/sw_raster_position.h"
#include "swrast/sw_validate.h"
#include "swrast/sw_vertex.h"

namespace zticd {

// Sets up and tears down the state that software drawing runs on, and carries a draw through it in
// two steps. swCreateWorkArea has to run before swInstallHooks, because the context copies the
// work area pointer when it is initialised. swDraw then validates changed state, binds the batch
// and has drawPrimitive chosen; swDrawPending locks the buffers and calls it. This empty routine
// fills drawPrimitive when there is nothing to draw, so the second step needs no test.
void nopArgBytes0(GlContext*) {}

// The output pointers aim at arrays inside the same allocation, so the work area must not be
// copied or moved as a block. Returns 0 when the allocation fails, with swWorkArea null.
int32_t swCreateWorkArea(GlContext* gc) {
  SwWorkArea* wa = static_cast<SwWorkArea*>(gc->services.calloc(gc, 1, sizeof(SwWorkArea)));
  gc->swWorkArea = wa;
  if (!wa) return 0;
  wa->clipOutputVertices = wa->vertexArea;
  wa->clipOutputIndices = wa->indexArea;
  wa->clipOutputEdgeFlags = wa->edgeFlagArea;
  return 1;
}

void swFreeWorkArea(GlContext* gc) {
  if (gc->swWorkArea) gc->services.free(gc, gc->swWorkArea);
  gc->swWorkArea = nullptr;
  // The context holds a second pointer to the work area; swDrawPending tests it for null.
  if (gc->swContext) gc->swContext->workArea = nullptr;
}

void swInitContext(GlContext* gc, SwContext* sw) {
  sw->workArea = gc->swWorkArea;
  sw->shadeRasterFragment = swShadeRasterFragment;
  // The three allocations are not tested here; swInstallHooks does that after the call.
  sw->workBuffer[0] = static_cast<float*>(gc->services.alloc(gc, kSwWorkBufferBytes));
  sw->workBuffer[1] = static_cast<float*>(gc->services.alloc(gc, kSwWorkBufferBytes));
  sw->spanMask = static_cast<uint32_t*>(gc->services.alloc(gc, kSwSpanMaskBytes));
  sw->alphaTableSize = 256;
  sw->pixelBias0 = 0.0f;
  sw->pixelBiasHalf = 0.5f;
  sw->drawPrimitive = nopArgBytes0;
}

int32_t swInstallHooks(GlContext* gc) {
  SwContext* sw = static_cast<SwContext*>(gc->services.calloc(gc, 1, sizeof(SwContext)));
  gc->swContext = sw;
  if (!sw) return 0;
  swInitContext(gc, sw);
  // swDestroyContext frees whichever buffers were obtained, so a failure leaves no context behind
  // and the hook table unchanged.
  if (!sw->workBuffer[0] || !sw->workBuffer[1] || !sw->spanMask) {
    swDestroyContext(gc);
    return 0;
  }
  SwHookTable& t = gc->swHooks;
  t = SwHookTable{};
  t.makeCurrent = swMakeCurrent;
  t.loseCurrent = swLoseCurrent;
  t.destroyContext = swDestroyHook;
  t.drawEncoder = swDrawPending;
  t.drawPixels = swDrawPixels;
  t.readPixels = swReadPixels;
  t.copyPixels = swCopyPixels;
  t.bitmap = swBitmap;
  // The slot order is the back end's, so some slot names do not describe their hook: swRasterPos
  // sits in spare1 and swVisualChanged in enumWindowMonitors.
  t.spare1 = swRasterPos;
  t.attachDrawable = swUpdateDrawableBuffers;
  t.enumWindowMonitors = swVisualChanged;
  t.prepareDraw = swDraw;
  return 1;
}

void swUpdateColorScales(GlContext* gc) {
  SwContext* sw = gc->swContext;
  DrawableDevice* d = gc->drawDevice;
  SwColorBuffer* front = swColorObject(d, kSwBufferFront);
  if (!sw || !front) return;
  // Maps an alpha in the buffer's range to a table index: with 256 entries and an alphaMaxF of 15
  // the scale is 255 / 15 = 17, so 15 lands on entry 255.
  sw->alphaTableScale = static_cast<float>(sw->alphaTableSize - 1) / front->alphaMaxF;
  SwDepthBuffer* z = swDepthObject(d);
  sw->depthScale = z ? static_cast<float>(z->depthMaxFixed) : 0.0f;
  sw->redScale = front->redMaxF;
  sw->blueScale = front->blueMaxF;
  sw->greenScale = front->greenMaxF;
  sw->alphaScale = front->alphaMaxF;
}

int32_t swMakeCurrent(GlContext* gc) {
  DrawableDevice* d = gc->drawDevice;
  // A drawable without colour bits (the stand-in drawable of a context made
  // current without one) or without an allocator gets no access objects:
  // software operations on it find no buffer and write nothing.
  const bool hasBuffers = d && d->visual.colorBits != 0 && d->services.alloc && d->services.calloc && d->services.free;
  // A drawable whose swMarker is set already has its objects and keeps them when made current
  // again.
  if (hasBuffers && !d->swMarker) {
    if (!swCreateBufferObjects(d)) return 0;
    swInitBufferObjects(d);
  }
  swChooseDrawBuffer(gc);
  swChooseReadBuffer(gc);
  // The scales are read from the drawable's buffer objects, so this has to follow their creation.
  swUpdateColorScales(gc);
  swDescribePixelBuffers(gc);
  return 1;
}

int32_t swLoseCurrent(GlContext*, int32_t) { return 1; }

// A second call finds swContext null and does nothing. The work area is not freed here;
// swFreeWorkArea does that.
void swDestroyContext(GlContext* gc) {
  SwContext* sw = gc->swContext;
  if (!sw) return;
  for (float*& b : sw->workBuffer) {
    if (b) gc->services.free(gc, b);
    b = nullptr;
  }
  if (sw->spanMask) gc->services.free(gc, sw->spanMask);
  // The GL context's buffer records lie in the software context.
  gc->drawBufferRecord = nullptr;
  gc->readBufferRecord = nullptr;
  gc->services.free(gc, sw);
  gc->swContext = nullptr;
}

int32_t swDestroyHook(GlContext* gc) {
  swDestroyContext(gc);
  return 1;
}

void swDraw(GlContext* gc, uint32_t mode) {
  SwContext* sw = gc->swContext;
  // With a framebuffer object bound for drawing or reading, the pending draw is turned into the
  // empty routine.
  if (gc->drawFramebufferName != 0 || gc->readFramebufferName != 0) {
    sw->drawPrimitive = nopArgBytes0;
    return;
  }
  if (gc->dirty.sw.words[0]) swValidateState(gc);
  // Without a batch to draw, the pending draw that follows draws nothing.
  sw->drawPrimitive = nopArgBytes0;
  if (swBindVertexBatch(gc)) swChoosePrimitive(gc, mode);
}

void swDrawPending(GlContext* gc) {
  SwContext* sw = gc->swContext;
  // Leaving before the locks means a batch that is wholly outside touches no buffer.
  if (sw->allClippedOut) return;
  SwWorkArea* wa = sw->workArea;
  if (sw->anyClipped && wa) {
    wa->clipOutputVertices = wa->vertexArea;
    wa->clipOutputIndices = wa->indexArea;
    wa->clipOutputEdgeFlags = wa->edgeFlagArea;
  }
  const bool render = gc->renderMode == GL_RENDER;
  // One copy of the mask serves both halves, so each buffer locked here is unlocked again even if
  // lockMask changes during the draw.
  const uint32_t locks = sw->lockMask;
  // Feedback and selection write no pixels, so they take no locks.
  if (render) {
    swLockBuffer(GL_RGBA, gc, false);
    if (locks & kSwLockDepth) swLockBuffer(GL_DEPTH_COMPONENT, gc, false);
    if (locks & kSwLockStencil) swLockBuffer(GL_STENCIL_INDEX, gc, false);
  }
  sw->drawPrimitive(gc);
  if (render) {
    swUnlockBuffer(GL_RGBA, gc, false);
    if (locks & kSwLockDepth) swUnlockBuffer(GL_DEPTH_COMPONENT, gc, false);
    if (locks & kSwLockStencil) swUnlockBuffer(GL_STENCIL_INDEX, gc, false);
  }
}

// Needs the same validated state and bound batch as a draw, but leaves drawPrimitive alone.
void swRasterPos(GlContext* gc, uint32_t) {
  if (gc->dirty.sw.words[0]) swValidateState(gc);
  if (swBindVertexBatch(gc)) swSetRasterPosFromVertex(gc);
}

void swUpdateDrawableBuffers(GlContext* gc) {
  DrawableDevice* d = gc->drawDevice;
  // The drawables may have changed: the pixel path's records follow them.
  swDescribePixelBuffers(gc);
  if (!d || !d->swMarker) return;
  const Visual& v = d->visual;
  struct Entry {
    int number;
    int surface;
    bool present;
  };
  const Entry entries[] = {{kSwBufferFront, kSurfFrontLeft, true},
                           {kSwBufferOffscreen, kSurfPbufferFront, true},
                           {kSwBufferBack, kSurfBackLeft, v.doubleBuffer != 0}};
  // The second back and the extra colour buffer have no surface record of
  // the back end: their objects keep the geometry of their last lock.
  for (const Entry& e : entries) {
    SwColorBuffer* b = swColorObject(d, e.number);
    // The back buffer is skipped on a single-buffered visual, and so is a buffer without an
    // object.
    if (!e.present || !b) continue;
    const SurfaceBufferDesc& r = d->surfaceBuffers[e.surface];
    b->width = static_cast<int32_t>(r.width);
    b->height = static_cast<int32_t>(r.height);
    b->bitsPerPixel = static_cast<int32_t>(r.bitsPerPixel);
    b->bytesPerPixel = static_cast<int32_t>(r.bytesPerPixel);
  }
  // Depth geometry is refreshed only when the object exists and the visual has depth.
  if (SwDepthBuffer* z = swDepthObject(d); z && v.haveDepth) {
    const SurfaceBufferDesc& r = d->surfaceBuffers[kSurfDepth];
    z->width = static_cast<int32_t>(r.width);
    z->height = static_cast<int32_t>(r.height);
    z->bitsPerPixel = static_cast<int32_t>(r.bitsPerPixel);
    z->bytesPerPixel = static_cast<int32_t>(r.bytesPerPixel);
  }
}

void swVisualChanged(GlContext* gc) {
  DrawableDevice* d = gc->drawDevice;
  if (!d || !swColorObject(d, kSwBufferFront)) return;
  // The buffer objects come first, because the scales are worked out from their maxima.
  swInitBufferObjects(d);
  swUpdateColorScales(gc);
  pxRebuildIndexTables(gc);
}

}  // namespace zticd
