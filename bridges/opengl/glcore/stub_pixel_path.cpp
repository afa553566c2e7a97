// Stand-ins for the software pixel procedures of the pixel operations,
// until their module lands: each records its call and reports the
// operation done.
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

}  // namespace zticd
