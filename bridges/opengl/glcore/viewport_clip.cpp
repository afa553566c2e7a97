// Window-mapping state: viewport, depth range, depth bounds, scissor box and
// clip planes, and the window clip rectangle derived from the scissor box.
#include <GL/gl.h>
#include <GL/glext.h>

#include "glcore/matrix_routines.h"
#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// The clamp runs on the double, so the narrowing to float sees no value outside 0 to 1: 1.5 gives
// 1.0f and -0.2 gives 0.0f.
inline float clampUnit(GLdouble v) {
  if (v < 0.0) return 0.0f;
  if (v > 1.0) return 1.0f;
  return static_cast<float>(v);
}

// Bounds the top only; imViewport rejects negative sizes before it calls this.
inline int32_t clampMax(GLsizei v, int32_t maximum) { return v > maximum ? maximum : v; }

}  // namespace

void imViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (width < 0 || height < 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcFlushDeferred(gc);
  // An oversized width or height is cut to the context's limit without an error, while x and y are
  // stored as given.
  gc->viewport = GcRect{x, y, clampMax(width, gc->limits.maxViewportWidth), clampMax(height, gc->limits.maxViewportHeight)};
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1Viewport);
}

void imDepthRange(GLdouble zNear, GLdouble zFar) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  gcFlushDeferred(gc);
  // The two ends are clamped separately and not compared, so a reversed range with near above far
  // is accepted.
  gc->depthRange[0] = clampUnit(zNear);
  gc->depthRange[1] = clampUnit(zFar);
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1DepthRange);
}

void imDepthBoundsEXT(GLclampd zmin, GLclampd zmax) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // Clamping comes before the order check: zmin 3 and zmax 2 both become 1 and pass, while 0.8 and
  // 0.2 give GL_INVALID_VALUE.
  const float minimum = clampUnit(zmin), maximum = clampUnit(zmax);
  if (minimum > maximum) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcFlushDeferred(gc);
  gc->depthBounds[0] = minimum;
  gc->depthBounds[1] = maximum;
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1DepthBounds);
}

void imScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const GcRect& box = gc->scissor;
  // Setting the same box again returns here, without a flush or a dirty mark.
  if (box.x == x && box.y == y && box.width == width && box.height == height) return;
  if (width < 0 || height < 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcFlushDeferred(gc);
  gc->scissor = GcRect{x, y, width, height};
  gcDirtyMark(gc->dirty.gl, 1, kGcDirty1Scissor);
}

void imClipPlane(GLenum plane, const GLdouble* equation) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // The subtraction is unsigned, so an enum below GL_CLIP_PLANE0 wraps to a huge index and the
  // upper-bound test rejects it too.
  const uint32_t i = plane - GL_CLIP_PLANE0;
  if (i >= static_cast<uint32_t>(gc->limits.maxClipPlanes) || i >= kGcClipPlanes) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  gcFlushDeferred(gc);
  const float p[4] = {static_cast<float>(equation[0]), static_cast<float>(equation[1]), static_cast<float>(equation[2]),
                      static_cast<float>(equation[3])};
  // p' = p . M^-1 with the modelview of this moment.
  MatrixRecord* mv = gc->transform.modelview.top;
  // The inverse is computed on demand and kept with the matrix, so further planes under the same
  // modelview reuse it.
  if (mv->inverseStale) {
    gc->transform.matrixInvert(&mv->inverseTranspose, &mv->matrix);
    mv->inverseStale = 0;
  }
  gcTransformPoint4(p, mv->inverseTranspose.m, gc->clipPlanes[i]);
  gcDirtyMarkClipPlane(gc->dirty.gl, static_cast<int>(i));
}

// Turns the box into corners, with x1 and y1 as exclusive ends, cut to the drawable's last size.
// Without a drawable that size is 0 by 0 and the result is empty.
void gcUpdateScissorRect(GlContext* gc) {
  const DrawableDevice* draw = gc->drawDevice;
  const int32_t w = draw ? draw->lastWidth : 0;
  const int32_t h = draw ? draw->lastHeight : 0;
  ScissorRect r{0, 0, w, h};
  if (gc->enables.scissorTest) {
    const GcRect& box = gc->scissor;
    // 32-bit signed sums as the hardware takes them; a wrapped sum shows as
    // an end below its start.
    const int32_t x1 = static_cast<int32_t>(static_cast<uint32_t>(box.x) + static_cast<uint32_t>(box.width));
    const int32_t y1 = static_cast<int32_t>(static_cast<uint32_t>(box.y) + static_cast<uint32_t>(box.height));
    // With x 2147483647 and width 1 the sum wraps negative, and the whole rectangle becomes empty.
    if (x1 < 0 || y1 < 0 || x1 < box.x || y1 < box.y || box.x >= w || box.y >= h) {
      r = ScissorRect{0, 0, 0, 0};
    } else {
      // In a window 100 wide, x -10 with width 50 ends at 40 and gives 0 to 40.
      r.x0 = box.x > 0 ? box.x : 0;
      r.y0 = box.y > 0 ? box.y : 0;
      r.x1 = x1 < w ? x1 : w;
      r.y1 = y1 < h ? y1 : h;
    }
  }
  // Mirrors the rows: with h 100, rows 10 to 30 become 70 to 90. The new y0 waits in a local
  // because r.y0 is still needed for the new y1.
  if (draw && draw->yInverted) {
    const int32_t y0 = h - r.y1;
    r.y1 = h - r.y0;
    r.y0 = y0;
  }
  gc->scissorRect = r;
  if (draw) gc->surfaceSerial = draw->geometrySerial;
}

}  // namespace zticd
