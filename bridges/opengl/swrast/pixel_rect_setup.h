// The framebuffer and client sides of the pixel-transfer descriptor for
// glDrawPixels and glReadPixels: from the raster position and the pixel
// zoom, or, when the back end has put a staging image into the descriptor,
// from that image instead of the framebuffer.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "pixel/pixel_transfer.h"

namespace zticd {

struct GlContext;

// Target: the draw drawable at the raster position, zoomed (or the staging
// image); source: the application's image under the unpack state.
void swSetupDrawPixelsTransfer(GlContext* gc, PixelTransfer* t, GLsizei width, GLsizei height, GLenum format,
                               GLenum type, const void* pixels);
// Source: the read drawable at (x, y) (or the staging image, which covers
// the part of the rectangle the back end found on the surface); target: the
// application's memory under the pack state. False when nothing of the
// rectangle is to be converted.
bool swSetupReadPixelsTransfer(GlContext* gc, PixelTransfer* t, GLint x, GLint y, GLsizei width, GLsizei height,
                               GLenum format, GLenum type, void* pixels);

}  // namespace zticd
