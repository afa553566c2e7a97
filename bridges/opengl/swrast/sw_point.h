// Point rasterisation: one fragment for size-1 points, a square of n x n
// pixels for sized points and a 16-sample disc for smooth points, each
// handed to the colour writer with the point's single colour.
#pragma once

#include "swrast/sw_context.h"

namespace zticd {

void swChoosePointRoutine(GlContext* gc);

void swPoint(GlContext* gc, SwVertex* v);
void swPointTextured(GlContext* gc, SwVertex* v);
void swSizedPoint(GlContext* gc, SwVertex* v);
void swSmoothPoint(GlContext* gc, SwVertex* v);

// Covered share of pixel (dx, dy) relative to the point centre: 16 samples
// at 0.125 + 0.25 k, each worth 1/16, inside when within rSquared.
float swDiscCoverage(float dx, float dy, float rSquared);

// Stores one fragment when it lies inside the window clip rectangle.
void swStoreClipped(GlContext* gc, SwColorBuffer* b, const SwFragment* f);

}  // namespace zticd
