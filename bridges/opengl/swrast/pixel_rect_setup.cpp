// The descriptor set-up of glDrawPixels and glReadPixels. Window rows are
// counted as the drawable stores them: on a drawable whose rows run against
// GL window y (and no application framebuffer bound) the y zoom is negated
// for draws, and reads start at the far row and step back.
#include "swrast/pixel_rect_setup.h"

#include <cmath>

#include "context/gl_context.h"
#include "pixel/drawable_queries.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

// The raster depth in depth-buffer units, truncated toward zero; the word
// keeps the unsigned bit pattern of a 32-bit depth.
int32_t depthWord(float z, float scale) {
  const double v = static_cast<double>(z) * static_cast<double>(scale);
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// The depth buffer's maximum as a float, from the draw drawable's buffer
// record (0 without depth).
float depthScale(GlContext* gc) {
  const SwDrawableBuffers* b = pxDrawBuffers(gc);
  return b ? static_cast<float>(b->depth.zMax) : 0.0f;
}

}  // namespace

void swSetupDrawPixelsTransfer(GlContext* gc, PixelTransfer* t, GLsizei width, GLsizei height, GLenum format,
                               GLenum type, const void* pixels) {
  const bool flipped = pxDrawDrawableBottomUp(gc);
  const RasterPosition& r = gc->rasterPos;
  t->targetX = r.windowPosition[0];
  t->targetY = r.windowPosition[1];
  t->targetZ = depthWord(r.windowPosition[2], depthScale(gc));
  const float zx = gc->pixel.transfer.zoomX;
  const float zy = flipped ? -gc->pixel.transfer.zoomY : gc->pixel.transfer.zoomY;
  t->zoomX = zx;
  t->zoomY = zy;
  t->targetColumnStep = zx > 0.0f ? 1 : -1;
  t->targetRowStep = zy > 0.0f ? 1 : -1;

  pxSetSourceClientImage(t, gc, width, height, static_cast<int32_t>(format), static_cast<int32_t>(type), pixels);
  t->targetFormat = format == GL_COLOR_INDEX ? GL_RGBA : static_cast<int32_t>(format);
  if (t->targetSurface) {
    // The back end's staging image takes the pixels instead of the
    // framebuffer: tightly packed rows, the first at the top when the
    // drawable's rows run downward.
    t->targetX = 0.0f;
    t->targetY = flipped ? static_cast<float>(height - 1) : 0.0f;
    t->targetSkipPixels = t->targetSkipRows = t->targetSkipImages = 0;
    t->targetRowLength = width;
    t->targetImageHeight = height;
    t->targetAlignment = 1;
    t->targetSwapBytes = t->targetLsbFirst = 0;
    t->targetData = t->targetSurface;
    t->targetFormat = t->targetSurfaceFormat;
    t->targetType = t->targetSurfaceType;
  } else {
    t->targetType = GL_FLOAT;
    t->targetElementBytes = 4;
    t->targetData = nullptr;
  }
}

bool swSetupReadPixelsTransfer(GlContext* gc, PixelTransfer* t, GLint x, GLint y, GLsizei width, GLsizei height,
                               GLenum format, GLenum type, void* pixels) {
  if (width <= 0 || height <= 0) return false;
  // The client side first, over the whole requested rectangle: the pack
  // state's default row length and image height are the request's.
  t->width = width;
  t->height = height;
  t->depth = 0;
  t->targetFormat = static_cast<int32_t>(format);
  t->targetType = static_cast<int32_t>(type);
  t->targetData = pixels;
  pxInitPackState(t, gc);
  if (!t->srcSurface) {
    pxInitFramebufferSource(t, gc, x, y, width, height, static_cast<int32_t>(format));
    return true;
  }
  // A staging image covers the part of the rectangle on the surface; the
  // client pixels outside it are skipped and stay as they were.
  const int32_t w = t->srcSurfaceWidth > 0 ? t->srcSurfaceWidth : width;
  const int32_t h = t->srcSurfaceHeight > 0 ? t->srcSurfaceHeight : height;
  if (w > width - t->srcSurfaceSkipPixels || h > height - t->srcSurfaceSkipRows || t->srcSurfaceSkipPixels < 0 ||
      t->srcSurfaceSkipRows < 0)
    return false;
  const bool flipped = pxReadDrawableBottomUp(gc);
  t->width = w;
  t->height = h;
  t->targetSkipPixels += t->srcSurfaceSkipPixels;
  t->targetSkipRows += t->srcSurfaceSkipRows;
  t->srcX = 0.0f;
  t->srcY = flipped ? static_cast<float>(h - 1) : 0.0f;
  t->srcYStep = flipped ? -1 : 1;
  t->srcSkipPixels = t->srcSkipRows = t->srcSkipImages = 0;
  t->srcSwapBytes = t->srcLsbFirst = 0;
  t->srcRowLength = w;
  t->srcImageHeight = h;
  t->srcAlignment = t->srcSurfaceAlignment > 0 ? t->srcSurfaceAlignment : 1;
  t->srcData = t->srcSurface;
  t->srcFormat = t->srcSurfaceFormat;
  t->srcType = t->srcSurfaceType;
  return true;
}

}  // namespace zticd
