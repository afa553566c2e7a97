// The pixel rectangle operations (glDrawPixels, glReadPixels, glCopyPixels,
// glBitmap, glAccum): argument and framebuffer checks, the shared
// format/type rule, and the hand-over to the device procedures with the
// fall-back to the software set.
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "pixel/pixel_transfer.h"
#include "raster_position.h"

namespace zticd {

struct GlContext;

// Operations of the back end's bracket.
enum GcPixelOp : uint32_t { kPixelOpDraw = 1, kPixelOpRead = 2, kPixelOpCopy = 3, kPixelOpBitmap = 4 };

// True when format and type may go together; records the error otherwise.
bool gcCheckPixelFormatType(GlContext* gc, GLenum format, GLenum type);
bool gcCheckDrawPixelsArgs(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type);
bool gcCheckReadPixelsArgs(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                           GLenum type);
// Window to clip coordinates under the current viewport.
float gcWindowToClipX(const GlContext* gc, float w, float xw);
float gcWindowToClipY(const GlContext* gc, float w, float yw);

// Draws (drawing) or copies a pixel rectangle as a textured quad; true when
// it drew.
bool gcDrawPixelsViaTexture(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, const void* pixels, bool drawing);

// The software procedures this module hands over to.
uint8_t swDrawPixels(GlContext* gc, int32_t width, int32_t height, uint32_t format, uint32_t type,
                     const void* pixels);
uint8_t swReadPixels(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, void* pixels);
uint8_t swCopyPixels(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format);
void swBitmap(GlContext* gc, int32_t width, int32_t height, float xorig, float yorig, float xmove, float ymove,
              const uint8_t* bitmap, void* unpackBuffer);
// Framebuffer objects: the read buffer's error word and whether its format
// is an integer format, of the bound read framebuffer.
void gcReadFramebufferBufferInfo(GlContext* gc, uint32_t* errorWord, bool* integerFormat);

// Calls of the software procedures above, for tests.
struct GcPixelPathCalls {
  int32_t swDraw, swRead, swCopy, swBitmap;
};
extern GcPixelPathCalls gcPixelPathCalls;

}  // namespace zticd
