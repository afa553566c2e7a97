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
#include "pixel/framebuffer_access.h"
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

// Describes the current draw and read buffers and drawables in the
// context's pixel access records and points the GL context at them; the
// records have no read or store routines outside a binding. Called when the
// context is made current and whenever it chooses another buffer.
void swDescribePixelBuffers(GlContext* gc);
// Gives the records the routines over the buffers the caller locked, until
// the matching swUnbindPixelBuffers; bindings nest.
void swBindPixelBuffers(GlContext* gc);
void swUnbindPixelBuffers(GlContext* gc);

}  // namespace zticd
