// Two context routines kept with the GL objects: the line width a context
// stores for glLineWidth and the first viewport of a context.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct GlLimits;

// The width quantised to the limits' granularity and held in their range.
float gcClampLineWidth(const GlLimits* limits, float width);
// Viewport 0, 0 and the drawable's size held at the maximum viewport.
void gcSetInitialViewport(GlContext* gc, int32_t width, int32_t height);

}  // namespace zticd
