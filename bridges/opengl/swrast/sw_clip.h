// The clipper: cuts a line, a filled triangle or quad, or a triangle or
// quad outline against the view volume and the enabled user clip planes,
// and appends the surviving vertices in window coordinates, in the batch's
// vertex layout, with an index list and edge flags to the work area's clip
// output. Also the window mapping and the user planes it works with.
#pragma once

#include <cstdint>

#include "swrast/sw_context.h"

namespace zticd {

struct GlContext;

uint32_t swClipLine(SwWorkArea* wa, uint32_t v0, uint32_t v1);
uint32_t swClipTriangle(SwWorkArea* wa, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t quad);
uint32_t swClipTriangleOutline(SwWorkArea* wa, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t quad);

void swClipInterpolate(const ClipVertex* inside, ClipVertex* out, const ClipVertex* outside, uint32_t layout, float t,
                       uint32_t twoSided);

void swUpdateViewportTransform(SwWorkArea* wa, GlContext* gc);
void swUpdateClipPlanes(GlContext* gc, SwWorkArea* wa);

}  // namespace zticd
