// Polygon rasterisation: the per-triangle routine (face, culling, colours
// of the face, polygon mode), the aliased scan converter that produces
// spans for the fragment stages, and the fog wrappers.
#pragma once

#include "swrast/sw_context.h"

namespace zticd {

void swChoosePolygonRoutine(GlContext* gc);

void swTriangle(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c);
// The triangle routine of culling both faces: nothing is drawn or written.
void swNoTriangle(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c);
void swFillTriangle(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c);
// The coverage converter of GL_POLYGON_SMOOTH: fully covered runs as spans,
// fringe pixels one by one with alpha scaled by their coverage.
void swFillTriangleSmooth(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c);
void swFogTriangleFlat(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c);
void swFogTriangleSmooth(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c);

// Edge set-up at the first scan line: x there and dx/dy.
void swSetLeftEdge(GlContext* gc, float x, float slope);
void swSetRightEdge(GlContext* gc, float x, float slope);
// Draws rows y .. yEnd - 1 between the two edges.
void swScanRows(GlContext* gc, int32_t y, int32_t yEnd);

}  // namespace zticd
