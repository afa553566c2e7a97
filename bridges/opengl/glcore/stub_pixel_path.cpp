// Stand-ins for the software pixel procedures and the textured-quad path
// of the pixel operations, until their modules land: each records its call;
// the software procedures report the operation done; the textured path
// declines, so the ordinary path draws.
#include "glcore/pixel_ops.h"

namespace zticd {

GcPixelPathCalls gcPixelPathCalls = {};

uint8_t swDrawPixels(GlContext*, int32_t, int32_t, uint32_t, uint32_t, const void*) {
  return ++gcPixelPathCalls.swDraw, 1;
}
uint8_t swReadPixels(GlContext*, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*) {
  return ++gcPixelPathCalls.swRead, 1;
}
uint8_t swCopyPixels(GlContext*, int32_t, int32_t, int32_t, int32_t, uint32_t) { return ++gcPixelPathCalls.swCopy, 1; }
void swBitmap(GlContext*, int32_t, int32_t, float, float, float, float, const uint8_t*, void*) {
  ++gcPixelPathCalls.swBitmap;
}
bool gcDrawPixelsViaTexture(GlContext*, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*, bool) {
  ++gcPixelPathCalls.viaTexture;
  return false;
}
// No framebuffer object exists yet: a bound read framebuffer has no error
// and a fixed-point read buffer.
void gcReadFramebufferBufferInfo(GlContext*, uint32_t* errorWord, bool* integerFormat) {
  *errorWord = 0;
  *integerFormat = false;
}

}  // namespace zticd
