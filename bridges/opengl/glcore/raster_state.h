// Point, line and polygon state of a GL context.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// Polygon defaults (and the point and line values derived from the limits).
int32_t gcInitPolygonState(GlContext* gc);

}  // namespace zticd
