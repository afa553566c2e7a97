// The raster position from the vertex the back end processed for glRasterPos.
#pragma once

namespace zticd {

struct GlContext;

// Sets the context's raster position from vertex 0 of the bound batch, or
// clears its valid flag when the batch is wholly clipped out; in GL_SELECT a
// visible position is a hit at its window z.
void swSetRasterPosFromVertex(GlContext* gc);

}  // namespace zticd
