// Stand-ins for the software copy and bitmap procedures of the pixel
// operations, until their module lands: each records its call. None of them reads or
// writes a pixel, so every one that had work to do reports the operation
// failed: GL_OUT_OF_MEMORY, the error of an operation the GL could not
// carry out, and a false result. In GL_SELECT a draw or copy has nothing to
// do and succeeds.
#include "glcore/pixel_ops.h"

#include <GL/gl.h>

#include "context/gl_context.h"

namespace zticd {

GcPixelPathCalls gcPixelPathCalls = {};

namespace {

uint8_t notDone(GlContext* gc) {
  gcSetContextError(gc, GL_OUT_OF_MEMORY);
  return 0;
}

}  // namespace

uint8_t swCopyPixels(GlContext* gc, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  ++gcPixelPathCalls.swCopy;
  return gc->renderMode == GL_SELECT ? 1 : notDone(gc);
}
void swBitmap(GlContext*, int32_t, int32_t, float, float, float, float, const uint8_t*, void*) {
  ++gcPixelPathCalls.swBitmap;
}

}  // namespace zticd
