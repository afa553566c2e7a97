// The current raster position of a GL context (glRasterPos, glWindowPos,
// glBitmap and the pixel operations use it).
#pragma once

#include <cstdint>

#include "context/records/raster_position.h"

namespace zticd {

struct GlContext;

// Whether window y is stored flipped: the bound draw framebuffer is the
// window-system framebuffer (name 0) and the draw drawable's rows run
// top-down. The flip is drawable height - y either way.
bool gcRasterYFlipped(const GlContext* gc);
// The drawable height the flip uses.
float gcRasterFlipHeight(const GlContext* gc);

}  // namespace zticd
