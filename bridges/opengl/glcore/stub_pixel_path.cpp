// Stand-in for the software bitmap procedure of the pixel operations,
// until its module lands: it records its call and draws nothing.
#include "glcore/pixel_ops.h"

#include <GL/gl.h>

#include "context/gl_context.h"

namespace zticd {

GcPixelPathCalls gcPixelPathCalls = {};

void swBitmap(GlContext*, int32_t, int32_t, float, float, float, float, const uint8_t*, void*) {
  ++gcPixelPathCalls.swBitmap;
}

}  // namespace zticd
