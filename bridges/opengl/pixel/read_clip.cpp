// The clip of a framebuffer read rectangle: the part of the rectangle
// inside the read drawable, with the target's skips moved past the pixels
// and rows cut away. The rectangle is counted in the read drawable (where
// glReadPixels and the texture copies count srcY), so it is bounded by the
// read drawable and the read framebuffer binding.
#include "context/gl_context.h"
#include "pixel/framebuffer_stages.h"
#include "pixel/drawable_queries.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {
inline int64_t truncRow(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int64_t>(v);
}
}  // namespace

bool pxClipReadRect(PixelTransfer* t, GlContext* gc) {
  const bool bottomUp = pxReadDrawableBottomUp(gc);
  const int64_t wd = pxReadDrawableWidth(gc), hd = pxReadDrawableHeight(gc);
  // 64-bit arithmetic: no sum of a position and a size can overflow.
  const int64_t x = truncRow(t->srcX), y = truncRow(t->srcY);
  int64_t w = t->width, h = t->height;
  const int64_t right = x + w;
  const int64_t end = bottomUp ? y - h : y + h;
  if (x < 0) {
    if (w < -x) return false;
    t->targetSkipPixels += static_cast<int32_t>(-x);
    t->srcX = 0.0f;
    w = right;
  }
  if (right > wd) {
    if (w < right - wd) return false;
    w -= right - wd;
  }
  int64_t excess;
  if (bottomUp) {
    if (y >= hd) {
      const int64_t o = y - hd + 1;
      if (h < o) return false;
      t->targetSkipRows += static_cast<int32_t>(o);
      t->srcY = static_cast<float>(hd - 1);
      h -= o;
    }
    excess = end >= -1 ? 0 : -end - 1;
  } else {
    if (y < 0) {
      if (h < -y) return false;
      t->targetSkipRows += static_cast<int32_t>(-y);
      t->srcY = 0.0f;
      h += y;
    }
    excess = end <= hd ? 0 : end - hd;
  }
  if (h < excess) return false;
  h -= excess;
  t->width = static_cast<int32_t>(w);
  t->height = static_cast<int32_t>(h);
  return true;
}

}  // namespace zticd
