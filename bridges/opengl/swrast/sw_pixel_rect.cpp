// glDrawPixels, glReadPixels and glCopyPixels on the software buffers. The
// hooks revalidate the software state; in GL_RENDER the run routines lock
// the buffers the operation touches, describe it in the context's scratch
// pixel-transfer descriptor, clip the zoomed target, bind the locked
// buffers to the pixel path's framebuffer stages and let the pixel path
// convert every format and type (with pixel transfer and the pixel maps).
// Colour, colour-index and depth pixels become raster fragments for the
// context's colour writer; stencil pixels are stored directly. In
// GL_FEEDBACK the hooks write the feedback token only, in GL_SELECT they
// draw nothing.
#include "swrast/sw_pixel_rect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "glcore/dirty_state.h"
#include "glcore/pixel_ops.h"
#include "glcore/raster_position.h"
#include "pixel/framebuffer_stages.h"
#include "pixel/span_drivers.h"
#include "swrast/pixel_rect_setup.h"
#include "swrast/sw_buffers.h"
#include "swrast/sw_context.h"
#include "swrast/sw_feedback.h"
#include "swrast/sw_fragment.h"
#include "swrast/sw_texture_sample.h"
#include "swrast/sw_validate.h"

namespace zticd {

GcPixelPathCalls gcPixelPathCalls = {};

namespace {

// ---- the access records over the rasteriser's buffer objects ----

SwColorBuffer* colorBufferOf(SwColorBufferAccess* a) { return reinterpret_cast<SwPixelColorAccess*>(a)->buffer; }

void readColorPixel(GlContext* gc, SwColorBufferAccess* a, int32_t x, int32_t y, void* out) {
  SwColorBuffer* b = colorBufferOf(a);
  b->readPixel[0](gc, b, x, y, static_cast<float*>(out));
}

void readColorSpan(GlContext* gc, SwColorBufferAccess* a, int32_t x, int32_t y, void* out, int32_t count) {
  SwColorBuffer* b = colorBufferOf(a);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < count; ++i) b->readPixel[0](gc, b, x + i, y, d + 4 * i);
}

void storeDepth(SwDepthBufferAccess* a, int32_t x, int32_t y, uint32_t z) {
  SwDepthBuffer* d = static_cast<SwDepthBuffer*>(a->surface);
  d->writeDepth(d, x, y, z);
}

uint32_t readDepth(SwDepthBufferAccess* a, int32_t x, int32_t y) {
  SwDepthBuffer* d = static_cast<SwDepthBuffer*>(a->surface);
  return d->readDepth(d, x, y);
}

void storeStencil(GlContext* gc, SwStencilBufferAccess* a, int32_t x, int32_t y, int32_t value) {
  SwStencilBuffer* s = static_cast<SwStencilBuffer*>(a->surface);
  s->writeStencil(gc, s, x, y, static_cast<uint32_t>(value));
}

int32_t readStencil(SwStencilBufferAccess* a, int32_t x, int32_t y) {
  SwStencilBuffer* s = static_cast<SwStencilBuffer*>(a->surface);
  return static_cast<int32_t>(s->readStencil(s, x, y));
}

int32_t bitCount(uint32_t v) {
  int32_t n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// Maxima in colour-buffer units, one over each for reading back; a buffer
// without alpha reads alpha as 1 (the pixel path fills it).
void describeColor(SwPixelColorAccess* c, SwColorBuffer* b, bool routines) {
  c->access = SwColorBufferAccess{};
  c->buffer = b;
  if (!b) return;
  SwColorBufferAccess& a = c->access;
  a.redMax = b->redMaxF, a.greenMax = b->greenMaxF, a.blueMax = b->blueMaxF, a.alphaMax = b->alphaMaxF;
  a.readScale[0] = b->redScaleInv, a.readScale[1] = b->greenScaleInv, a.readScale[2] = b->blueScaleInv;
  a.readScale[3] = b->alphaMaxF != 0.0f ? b->alphaScaleInv : 0.0f;
  if (routines && b->base && b->readPixel[0]) {
    a.readPixel = readColorPixel;
    a.readSpan = readColorSpan;
  }
}

void describeBuffers(GlContext* gc, SwDrawableBuffers* out, DrawableDevice* d, const SwColorBuffer* color,
                     bool routines) {
  *out = SwDrawableBuffers{};
  out->hasAlpha = color && color->alphaMaxF != 0.0f;
  out->stencilBits = static_cast<int32_t>(gc->visual.stencilBits);
  if (SwDepthBuffer* z = d ? swDepthObject(d) : nullptr) {
    SwDepthBufferAccess& a = out->depth;
    a.bits = bitCount(z->depthMask);
    a.zMax = z->depthMaxFixed;
    a.zShift = z->depthShift;
    a.mask = z->depthMask;
    a.shift = 0;  // the buffer's reads return the field shifted down
    a.surface = z;
    if (routines && z->base && z->writeDepth && z->readDepth) a.store = storeDepth, a.read = readDepth;
  }
  if (SwStencilBuffer* s = d ? swStencilObject(d) : nullptr) {
    SwStencilBufferAccess& a = out->stencil;
    a.mask = static_cast<uint32_t>(s->stencilMax);
    a.shift = 0;
    a.surface = s;
    if (routines && s->base && s->writeStencil && s->readStencil) a.store = storeStencil, a.read = readStencil;
  }
}

// ---- locks ----

// What one operation locks on one side: colour, depth, stencil.
struct LockSet {
  bool color, depth, stencil;
};

bool formatHasDepth(uint32_t f) { return f == GL_DEPTH_COMPONENT || f == GL_DEPTH_STENCIL; }
bool formatHasStencil(uint32_t f) { return f == GL_STENCIL_INDEX || f == GL_DEPTH_STENCIL; }

// The draw side: the colour buffer always, depth and stencil as the
// fragment operations need them and as the format writes them.
LockSet drawLocks(GlContext* gc, uint32_t format) {
  const uint32_t m = gc->swContext->lockMask;
  return {true, (m & kSwLockDepth) != 0 || formatHasDepth(format), (m & kSwLockStencil) != 0 || formatHasStencil(format)};
}

// The read side: the buffers the format reads.
LockSet readLocks(uint32_t format) {
  const bool depth = formatHasDepth(format), stencil = formatHasStencil(format);
  return {!depth && !stencil, depth, stencil};
}

void lockSet(GlContext* gc, LockSet s, bool reading) {
  if (s.color) swLockBuffer(GL_RGBA, gc, reading);
  if (s.depth) swLockBuffer(GL_DEPTH_COMPONENT, gc, reading);
  if (s.stencil) swLockBuffer(GL_STENCIL_INDEX, gc, reading);
}

void unlockSet(GlContext* gc, LockSet s, bool reading) {
  if (s.stencil) swUnlockBuffer(GL_STENCIL_INDEX, gc, reading);
  if (s.depth) swUnlockBuffer(GL_DEPTH_COMPONENT, gc, reading);
  if (s.color) swUnlockBuffer(GL_RGBA, gc, reading);
}

// True when every buffer the operation needs to touch is mapped: the
// colour buffer (with its writer when drawing), and depth or stencil
// when the format itself reads or writes them.
bool mapped(GlContext* gc, uint32_t format, bool reading) {
  SwContext* sw = gc->swContext;
  DrawableDevice* d = reading ? gc->readDevice : gc->drawDevice;
  if (formatHasDepth(format)) {
    SwDepthBuffer* z = d ? swDepthObject(d) : nullptr;
    if (!z || !z->base) return false;
  }
  if (formatHasStencil(format)) {
    SwStencilBuffer* s = d ? swStencilObject(d) : nullptr;
    if (!s || !s->base) return false;
  }
  if (reading) {
    if (formatHasDepth(format) || formatHasStencil(format)) return true;
    return sw->readBuffer && sw->readBuffer->base && sw->readBuffer->readPixel[0];
  }
  return sw->drawBuffer && sw->drawBuffer->base && sw->colorSpanWriter;
}

// The raster position as a software vertex, for the feedback tokens.
void rasterVertex(GlContext* gc, SwVertex* v) {
  const RasterPosition& r = gc->rasterPos;
  *v = SwVertex{};
  v->x = r.windowPosition[0], v->y = r.windowPosition[1], v->z = r.windowPosition[2];
  v->invW = r.windowPosition[3];
  v->w = r.clipW;
  for (int c = 0; c < 4; ++c) {
    v->frontColor[c] = r.color[c], v->backColor[c] = r.backColor[c];
    v->frontSecondaryColor[c] = r.secondaryColor[c], v->backSecondaryColor[c] = r.backSecondaryColor[c];
  }
  for (int i = 0; i < kSwVertexTextureSets && i < kGcRasterTexCoordSets; ++i)
    for (int c = 0; c < 4; ++c) v->texCoord[i][c] = r.texCoords[i][c];
  v->color = v->frontColor;
  v->secondaryColor = v->frontSecondaryColor;
  v->fogCoord = r.distance;
  v->pointSize = r.pointSize;
}

uint8_t declined(GlContext* gc) {
  gcSetContextError(gc, GL_OUT_OF_MEMORY);
  return 0;
}

// Runs `run` with the locked buffers bound to the pixel path.
template <typename Run>
void bound(GlContext* gc, Run run) {
  swBindPixelBuffers(gc);
  run();
  swUnbindPixelBuffers(gc);
}

// Fills the context's records from its current buffers; with `routines`
// the locked buffers' read and store routines too.
void describeAll(GlContext* gc, bool routines) {
  SwContext* sw = gc->swContext;
  // Without a drawable nothing was locked and there is nothing to describe:
  // the records stay as they are.
  if (!gc->drawDevice && !gc->readDevice) return;
  describeColor(&sw->drawColorRecord, sw->drawBuffer, routines);
  describeColor(&sw->readColorRecord, sw->readBuffer, routines);
  describeBuffers(gc, &sw->drawBuffersRecord, gc->drawDevice, sw->drawBuffer, routines);
  describeBuffers(gc, &sw->readBuffersRecord, gc->readDevice, sw->readBuffer, routines);
  sw->drawColorAccess = &sw->drawColorRecord.access;
  sw->readColorAccess = &sw->readColorRecord.access;
  gc->drawBufferRecord = &sw->drawBuffersRecord;
  gc->readBufferRecord = &sw->readBuffersRecord;
}

}  // namespace

void swRevalidate(GlContext* gc) {
  // A context whose colour writer was never chosen has never had its
  // software state validated: the first software operation validates it
  // whole.
  if (!gc->swContext->colorSpanWriter)
    for (int w : {1, 2, 4, 7}) gcDirtyMark(gc->dirty.sw, w, 0xFFFFFFFFu);
  if (gc->dirty.sw.words[0]) swValidateState(gc);
}

void swFeedbackRasterToken(GlContext* gc, void (*token)(GlContext*, SwVertex*)) {
  SwContext* sw = gc->swContext;
  SwVertex v;
  rasterVertex(gc, &v);
  // The raster position is kept in the drawable's row order.
  const uint8_t flipped = sw->yFlipped;
  const float height = sw->flipHeight;
  sw->yFlipped = gcRasterYFlipped(gc) ? 1 : 0;
  sw->flipHeight = gcRasterFlipHeight(gc);
  token(gc, &v);
  sw->yFlipped = flipped;
  sw->flipHeight = height;
}

void swDescribePixelBuffers(GlContext* gc) {
  SwContext* sw = gc->swContext;
  if (!sw) return;
  describeAll(gc, sw->pixelBindDepth > 0);
}

void swBindPixelBuffers(GlContext* gc) {
  SwContext* sw = gc->swContext;
  ++sw->pixelBindDepth;
  describeAll(gc, true);
}

void swUnbindPixelBuffers(GlContext* gc) {
  SwContext* sw = gc->swContext;
  if (sw->pixelBindDepth > 0) --sw->pixelBindDepth;
  // The buffers are still locked here: the routines go by the count, not
  // by the mapping.
  if (sw->pixelBindDepth == 0) describeAll(gc, false);
}

void swLockBuffersForFormat(int32_t format, GlContext* gc, int32_t readSide) {
  swLockBuffer(static_cast<uint32_t>(format), gc, readSide != 0);
  if (gc->swContext) swBindPixelBuffers(gc);
}

void swUnlockBuffersForFormat(int32_t format, int32_t readSide, GlContext* gc) {
  if (gc->swContext) swUnbindPixelBuffers(gc);
  swUnlockBuffer(static_cast<uint32_t>(format), gc, readSide != 0);
}

void swShadeRasterFragment(GlContext* gc, SwColorBufferAccess* a, const SwFragment* f) {
  SwContext* sw = gc->swContext;
  SwColorBuffer* b = a ? colorBufferOf(a) : sw->drawBuffer;
  if (!b || !sw->colorSpanWriter) return;
  SwFragment copy = *f;
  // The colour arrives in colour-buffer units, the units the texture
  // environments work in. Each enabled unit textures it at the raster
  // position's coordinates (divided by q in a temporary; the raster
  // position keeps its own).
  if (sw->rasterFlags & RF_TEXTURE) {
    float c[4] = {copy.red, copy.green, copy.blue, copy.alpha};
    swTextureFragment(gc, gc->rasterPos.texCoords, sw->texFragmentRoutine, c, 1.0f);
    copy.red = c[0], copy.green = c[1], copy.blue = c[2], copy.alpha = c[3];
  }
  // The fog colour joins it in the same units.
  if (gc->enables.fog) {
    const float in[4] = {copy.red, copy.green, copy.blue, copy.alpha};
    float out[4];
    swFogColor(gc, gc->rasterPos.distance, in, out);
    copy.red = out[0], copy.green = out[1], copy.blue = out[2], copy.alpha = out[3];
  }
  sw->colorSpanWriter(gc, b, &copy);
}

void swDrawPixelsGeneral(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                         const void* pixels) {
  PixelTransfer* t = &gc->pixel.transferDescriptor;
  swClearPixelTransfer(t);
  swSetupDrawPixelsTransfer(gc, t, width, height, format, type, pixels);
  if (!swClipZoomedRect(gc, t)) return;
  pxComputeSourceAddressing(t);
  bound(gc, [&] { pxDrawPixels(1, t, gc); });
}

namespace {

// The levels the enabled units sample are read from the GL side's copies:
// the back end brings each one up to date first when only it holds it.
void updateSampledLevels(GlContext* gc) {
  for (int32_t u = 0; u < kSwTextureUnits; ++u) {
    if (!(gc->enabledUnitsMask >> u & 1)) continue;
    TextureObject* t = gc->textureBindings[u].effectiveTexture;
    if (!t || !t->levels) continue;
    const int32_t last = t->effectiveMaxLevel < t->levelCount ? t->effectiveMaxLevel : t->levelCount - 1;
    for (int32_t level = t->params.baseLevel < 0 ? 0 : t->params.baseLevel; level <= last; ++level)
      gc->hw.texImageUpdate(gc, t, level);
  }
}

}  // namespace

bool swRunDrawPixels(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
  if (gc->swContext->rasterFlags & RF_TEXTURE) updateSampledLevels(gc);
  const LockSet locks = drawLocks(gc, format);
  lockSet(gc, locks, false);
  const bool ok = mapped(gc, format, false);
  if (ok && !swDrawPixelsFast(gc, width, height, format, type, pixels))
    swDrawPixelsGeneral(gc, width, height, format, type, pixels);
  unlockSet(gc, locks, false);
  return ok;
}

bool swRunReadPixels(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     void* pixels) {
  PixelTransfer* t = &gc->pixel.transferDescriptor;
  swClearPixelTransfer(t);
  if (!swSetupReadPixelsTransfer(gc, t, x, y, width, height, format, type, pixels)) return true;
  if (!pxClipReadRect(t, gc)) return true;
  pxComputeTargetAddressing(t);
  const LockSet locks = readLocks(format);
  lockSet(gc, locks, true);
  const bool ok = mapped(gc, format, true);
  if (ok) bound(gc, [&] { pxReadPixels(1, t, gc); });
  unlockSet(gc, locks, true);
  return ok;
}

bool swRunCopyPixels(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format) {
  PixelTransfer* t = &gc->pixel.transferDescriptor;
  swClearPixelTransfer(t);
  swSetupCopyPixelsTransfer(gc, t, x, y, width, height, format);
  if (!swPrepareCopyPixels(gc, t)) return true;
  const LockSet draw = drawLocks(gc, format), source = readLocks(format);
  lockSet(gc, draw, false);
  lockSet(gc, source, true);
  const bool ok = mapped(gc, format, false) && mapped(gc, format, true);
  if (ok) bound(gc, [&] { pxCopyPixels(t, gc); });
  unlockSet(gc, draw, false);
  unlockSet(gc, source, true);
  return ok;
}

// ---- the hooks ----

uint8_t swDrawPixels(GlContext* gc, int32_t width, int32_t height, uint32_t format, uint32_t type, const void* pixels) {
  ++gcPixelPathCalls.swDraw;
  SwContext* sw = gc->swContext;
  if (gc->renderMode == GL_SELECT) return 1;
  if (!sw) return declined(gc);
  swRevalidate(gc);
  if (gc->renderMode == GL_FEEDBACK) {
    swFeedbackRasterToken(gc, swFeedbackDrawPixels);
    return 1;
  }
  // An image in a pixel unpack buffer is an offset, not an address.
  if (gc->renderMode != GL_RENDER || !pixels || gc->pixel.store.unpackBufferBinding != 0) return declined(gc);
  if (width <= 0 || height <= 0) return 1;
  return swRunDrawPixels(gc, width, height, format, type, pixels) ? 1 : declined(gc);
}

uint8_t swReadPixels(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type,
                     void* pixels) {
  ++gcPixelPathCalls.swRead;
  SwContext* sw = gc->swContext;
  if (!sw || !pixels || gc->pixel.store.packBufferBinding != 0) return declined(gc);
  swRevalidate(gc);
  return swRunReadPixels(gc, x, y, width, height, format, type, pixels) ? 1 : declined(gc);
}

uint8_t swCopyPixels(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format) {
  ++gcPixelPathCalls.swCopy;
  SwContext* sw = gc->swContext;
  if (gc->renderMode == GL_SELECT) return 1;
  if (!sw) return declined(gc);
  swRevalidate(gc);
  if (gc->renderMode == GL_FEEDBACK) {
    swFeedbackRasterToken(gc, swFeedbackCopyPixels);
    return 1;
  }
  if (gc->renderMode != GL_RENDER) return declined(gc);
  if (width <= 0 || height <= 0) return 1;
  return swRunCopyPixels(gc, x, y, width, height, format) ? 1 : declined(gc);
}

}  // namespace zticd
