// The pixel rectangle operations (glDrawPixels, glReadPixels, glCopyPixels,
// glBitmap, glAccum): argument and framebuffer checks, the shared
// format/type rule, and the hand-over to the device procedures with the
// fall-back to the software set.
// The records the GL context holds; the functions are declared in
// "glcore/pixel_ops.h".
#pragma once

#include <cstdint>
#include <GL/gl.h>

#include "context/records/pixel_transfer.h"
#include "context/records/raster_position.h"

namespace zticd {

struct GlContext;

// Operations of the back end's bracket.
enum GcPixelOp : uint32_t { kPixelOpDraw = 1, kPixelOpRead = 2, kPixelOpCopy = 3, kPixelOpBitmap = 4 };

// Calls of the software pixel procedures, for tests.
struct GcPixelPathCalls {
  int32_t swDraw, swRead, swCopy, swBitmap;
};

}  // namespace zticd
