// The quantised line width and the initial viewport.
#include "globjects/line_width_viewport.h"

#include "glcore/dirty_state.h"
#include "context/gl_context.h"

namespace zticd {

// Rounds a line width to the nearest granularity step counted from the range minimum, and clips a
// new context's viewport to the largest size the limits allow, marking it dirty.
float gcClampLineWidth(const GlLimits* limits, float width) {
  const float minimum = limits->lineWidthRange[0];
  const float maximum = limits->lineWidthRange[1];
  if (width <= minimum) return minimum;
  if (width >= maximum) return maximum;
  const long double granularity = limits->lineWidthGranularity;
  if (!(granularity > 0.0L)) return width;
  // Adding 0.5 before the truncating cast rounds to nearest: with minimum 0.5, granularity 0.125
  // and width 1.3, 6.4 + 0.5 truncates to 6 steps, giving 1.25.
  const long double steps = (static_cast<long double>(width) - minimum) / granularity + 0.5L;
  return static_cast<float>(minimum + static_cast<long double>(static_cast<int64_t>(steps)) * granularity);
}

void gcSetInitialViewport(GlContext* gc, int32_t width, int32_t height) {
  const int32_t maxWidth = gc->limits.maxViewportWidth;
  const int32_t maxHeight = gc->limits.maxViewportHeight;
  gc->viewport = GcRect{0, 0, width < maxWidth ? width : maxWidth, height < maxHeight ? height : maxHeight};
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1Viewport);
}

}  // namespace zticd
