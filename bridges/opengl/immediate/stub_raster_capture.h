// What the raster position calls in the software rasteriser, over the point
// that the back end's rasterPosBegin has run through the vertex stage. Until
// both land, stub_raster_capture.cpp stands in: it runs the point through the
// fixed-function transform on the processor and counts its calls.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// Sets the raster position from the processed point (p is the point as
// given), or clears the valid flag when the point is clipped away.
void swRasterPos(GlContext* gc, const float* p);

extern int32_t swRasterPosCalls;

}  // namespace zticd
