// Line rasterisation: aliased segments by the diamond-exit rule, repeated
// side by side for wide lines and masked by the line stipple, and
// antialiased segments with a coverage per pixel.
#pragma once

#include "swrast/sw_context.h"

namespace zticd {

void swChooseLineRoutine(GlContext* gc);

void swLine(GlContext* gc, SwVertex* v0, SwVertex* v1);
void swSmoothLine(GlContext* gc, SwVertex* v0, SwVertex* v1);

}  // namespace zticd
