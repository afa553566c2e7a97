// The software side of glDrawPixels, glReadPixels, glCopyPixels and
// glBitmap: the copy set-up of the context's pixel-transfer descriptor, the
// clip of a zoomed target rectangle against the window clip rectangle, the
// copy plan of overlapping rectangles, the raster fragment routine the
// pixel path's framebuffer stages end in, and the run routines the hooks
// call.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "pixel/pixel_transfer.h"
#include "pixel/stub_pixel_neighbours.h"
#include "swrast/sw_vertex.h"

namespace zticd {

struct GlContext;

// Truncation toward zero into 32 bits; NaN gives 0, values beyond the
// range its ends.
int32_t swTruncToInt(float v);

// Clears the descriptor for one operation: everything zero, both zooms
// 1.0, clamping and pixel transfer on, one row per block on both sides.
void swClearPixelTransfer(PixelTransfer* t);

// Target as for glDrawPixels (raster position, zoom, depth), source the
// read drawable at (x, y); both sides of the copy's format as floats.
void swSetupCopyPixelsTransfer(GlContext* gc, PixelTransfer* t, GLint x, GLint y, GLsizei width, GLsizei height,
                               GLenum format);

// Clips the zoomed target rectangle (targetX, targetY, zoomX, zoomY, width
// x height) against the window clip rectangle: the first and end column,
// the column count, the first row and the row count, the source pixels and
// rows skipped (added to srcSkipPixels and srcSkipRows) and the remaining
// width and height. 0 when nothing of the rectangle is inside.
int32_t swClipZoomedRect(GlContext* gc, PixelTransfer* t);

// Clips source and target of a copy and builds the plan of the two passes
// an overlapping copy takes. 0 when nothing is left to copy.
int32_t swPrepareCopyPixels(GlContext* gc, PixelTransfer* t);

// One fragment of a pixel rectangle: fogged with the raster position's fog
// value and handed to the context's colour writer.
void swShadeRasterFragment(GlContext* gc, SwColorBufferAccess* a, const SwFragment* f);

// The run routines of the hooks, in GL_RENDER: false when a buffer the
// operation needs could not be mapped (nothing was done).
bool swRunDrawPixels(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels);
void swDrawPixelsGeneral(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                         const void* pixels);
bool swRunReadPixels(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     void* pixels);
bool swRunCopyPixels(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format);

// The glDrawPixels fast path of swRunDrawPixels: false when its conditions
// do not hold (the general path draws); the writers walk the clipped
// rectangle of the scratch descriptor into a 16-bit draw buffer.
bool swDrawPixelsFast(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels);
void swDrawPixelsRgb16(GlContext* gc, PixelTransfer* t);
void swDrawPixelsRgbDithered16(GlContext* gc, PixelTransfer* t);
void swDrawPixelsAlphaTested16(GlContext* gc, PixelTransfer* t);

// The bitmap descriptor of swRunBitmap: size, origin, move and the tightly
// packed rows (most significant bit first, each row on a new byte).
struct SwBitmapDesc {
  int32_t width;
  int32_t height;
  float xorig;
  float yorig;
  float xmove;
  float ymove;
  const uint8_t* bits;
};

void swRunBitmap(GlContext* gc, int32_t width, int32_t height, float xorig, float yorig, float xmove, float ymove,
                 const uint8_t* bitmap);
void swDrawBitmapBits(GlContext* gc, const SwBitmapDesc* b);

// The hooks' revalidation of the software state before a pixel operation.
void swRevalidate(GlContext* gc);

// Writes a feedback token of the raster position (the feedback routines of
// the pixel operations), with window y counted as GL counts it.
void swFeedbackRasterToken(GlContext* gc, void (*token)(GlContext* gc, SwVertex* raster));

// The software buffers a pixel rectangle runs on, bound to the pixel
// path's framebuffer stages for the length of one operation: the draw and
// read colour buffers and the draw and read drawables' depth and stencil
// buffers, as the pixel path's access records.
struct SwPixelColorAccess {
  SwColorBufferAccess access;  // first: the pixel path hands this back
  struct SwColorBuffer* buffer;
};
struct SwPixelBinding {
  SwPixelColorAccess drawColor;
  SwPixelColorAccess readColor;
  SwDrawableBuffers drawBuffers;
  SwDrawableBuffers readBuffers;
  PxStubSoftwareBuffers saved;
};
// Binds the context's buffers (locked by the caller) until swUnbindPixelBuffers.
void swBindPixelBuffers(GlContext* gc, SwPixelBinding* b);
void swUnbindPixelBuffers(SwPixelBinding* b);

}  // namespace zticd
