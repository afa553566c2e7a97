// The geometry of software pixel rectangles: the copy's descriptor set-up,
// the clip of a zoomed target rectangle against the window clip rectangle
// (whole source pixels and rows are skipped, the first window column and
// row inside are found by pixel centres), and the plan by which an
// overlapping copy splits its rows into a pass run upward and a pass run
// downward so that no source row is overwritten before it is read.
// Positions are single-precision floats rounded at every step.
#include <GL/gl.h>

#include <cmath>

#include "context/gl_context.h"
#include "pixel/framebuffer_stages.h"
#include "pixel/drawable_queries.h"
#include "pixel/framebuffer_access.h"
#include "swrast/pixel_rect_setup.h"
#include "swrast/sw_pixel_rect.h"

namespace zticd {

namespace {

float f32(int32_t v) { return static_cast<float>(v); }

// One axis of the zoomed clip: start p, zoom z, n source pixels, window
// [lo, hi).
struct AxisClip {
  int32_t first;  // first window column (row)
  int32_t end;    // one past the last, in the direction of the zoom
  int32_t count;
  int32_t skip;   // source pixels skipped at the start
  int32_t left;   // source pixels left
  float start;    // the new start position
};

bool clipAxis(float p, float z, int32_t n, int32_t lo, int32_t hi, AxisClip* c) {
  float a = f32(lo) + 0.5f;
  float b = f32(hi) - 0.5f;
  const float e = p + z * f32(n);
  if (z > 0.0f) {
    if (p > a) a = f32(swTruncToInt(p + 0.5f)) + 0.5f;
    const int32_t skip = swTruncToInt((a - p) / z);
    if (skip >= n) return false;
    c->first = swTruncToInt(a);
    n -= skip;
    c->skip = skip;
    c->start = p + f32(skip) * z + 0.5f;
    if (b > e) b = f32(swTruncToInt(e + 0.5f)) - 0.5f;
    const int32_t cut = swTruncToInt((e - b) / z);
    if (cut >= n) return false;
    n -= cut;
    c->end = swTruncToInt(b) + 1;
    c->count = c->end - c->first;
  } else {
    if (b > p) b = f32(swTruncToInt(p + 0.5f)) - 0.5f;
    const int32_t skip = swTruncToInt((b - p) / z);
    if (skip >= n) return false;
    c->first = swTruncToInt(b);
    n -= skip;
    c->skip = skip;
    c->start = p + f32(skip) * z + 0.5f - 1.0f;
    if (e > a) a = f32(swTruncToInt(e + 0.5f)) + 0.5f;
    const int32_t cut = swTruncToInt((e - a) / z);
    if (cut >= n) return false;
    n -= cut;
    c->end = swTruncToInt(a) - 1;
    c->count = c->first - c->end;
  }
  c->left = n;
  return true;
}

// Floor and ceiling of a float widened to double.
int32_t floorWide(float v) { return static_cast<int32_t>(std::floor(static_cast<double>(v))); }
int32_t ceilWide(float v) { return static_cast<int32_t>(std::ceil(static_cast<double>(v))); }

}  // namespace

int32_t swTruncToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void swClearPixelTransfer(PixelTransfer* t) {
  pxClearTransfer(t);
  t->zoomX = t->zoomY = 1.0f;
  t->clampAllowed = 1;
  t->applyTransfer = 1;
  t->srcBlockRows = 1;
  t->targetBlockRows = 1;
}

void swSetupCopyPixelsTransfer(GlContext* gc, PixelTransfer* t, GLint x, GLint y, GLsizei width, GLsizei height,
                               GLenum format) {
  // The target as a draw sets it up: raster position, depth and zoom.
  swSetupDrawPixelsTransfer(gc, t, width, height, format, GL_FLOAT, nullptr);
  pxInitFramebufferSource(t, gc, x, y, width, height, static_cast<int32_t>(format));
  t->targetFormat = static_cast<int32_t>(format);
  t->targetType = GL_FLOAT;
  t->targetElementBytes = 4;
  t->targetData = nullptr;
  t->targetSkipPixels = t->targetSkipRows = t->targetSkipImages = 0;
  t->targetAlignment = 1;
}

int32_t swClipZoomedRect(GlContext* gc, PixelTransfer* t) {
  const float zx = t->zoomX, zy = t->zoomY;
  if (zx == 0.0f || zy == 0.0f) return 0;
  const ScissorRect& w = gc->scissorRect;
  AxisClip cx, cy;
  if (!clipAxis(t->targetX, zx, t->width, w.x0, w.x1, &cx)) return 0;
  if (!clipAxis(t->targetY, zy, t->height, w.y0, w.y1, &cy)) return 0;
  t->targetFirstColumn = cx.first;
  t->targetEndColumn = cx.end;
  t->targetColumnCount = cx.count;
  t->targetX = cx.start;
  t->srcSkipPixels += cx.skip;
  t->width = cx.left;
  t->targetRow = cy.first;
  t->targetRowsLeft = cy.count;
  t->targetY = cy.start;
  t->srcSkipRows += cy.skip;
  t->height = cy.left;
  return 1;
}

int32_t swPrepareCopyPixels(GlContext* gc, PixelTransfer* t) {
  // 1. The source inside the read drawable; the target moves by what was
  // cut from the source's start.
  t->targetSkipPixels = t->targetSkipRows = 0;
  if (!pxClipReadRect(t, gc)) return 0;
  t->targetX = t->targetX + f32(t->targetSkipPixels) * t->zoomX;
  t->targetY = t->targetY + f32(t->targetSkipRows) * t->zoomY;
  t->targetSkipPixels = t->targetSkipRows = 0;

  // 2. The zoomed target inside the window clip rectangle.
  const int32_t skipPixels = t->srcSkipPixels, skipRows = t->srcSkipRows;
  if (!swClipZoomedRect(gc, t)) return 0;

  // 3. The source follows the pixels and rows the target clip skipped.
  const bool flipped = pxReadDrawableBottomUp(gc);
  const int32_t r = flipped ? -1 : 1;
  t->srcX = t->srcX + f32(t->srcSkipPixels - skipPixels);
  t->srcY = t->srcY + f32(r * (t->srcSkipRows - skipRows));
  t->srcSkipPixels = skipPixels;
  t->srcSkipRows = skipRows;

  // 4. Edges of both rectangles.
  const int32_t sx = swTruncToInt(t->srcX), sy = swTruncToInt(t->srcY);
  const int32_t w = t->width, h = t->height;
  const float zx = t->zoomX, zy = t->zoomY;
  const float tx = t->targetX, ty = t->targetY;
  const float left = zx > 0.0f ? tx - 0.5f : tx + 0.5f + f32(w) * zx;
  const float right = zx > 0.0f ? tx - 0.5f + f32(w) * zx : tx + 0.5f;
  const float dy = zy > 0.0f ? ty - 0.5f : ty + 0.5f;
  const float f = dy + f32(h) * zy;
  const float low = dy < f ? dy : f, high = dy < f ? f : dy;
  const float srcHigh = f32(r > 0 ? sy + h : sy), srcLow = f32(r > 0 ? sy : sy - h);

  // 5. Apart: one pass over every row.
  const bool overlap = left <= f32(sx + w) - 0.5f && right >= f32(sx) + 0.5f && low <= srcHigh - 0.5f &&
                       high >= srcLow + 0.5f;
  if (!overlap) {
    t->overlapping = 0;
    t->firstPassRows = h, t->secondPassRows = 0;
    t->firstPassSkip = t->secondPassSkip = 0;
    t->firstPassTargetY = t->secondPassTargetY = dy;
    t->firstPassSrcY = t->secondPassSrcY = sy;
    return 1;
  }

  // 6. Overlapping: rows before the meeting row run one way, the rest the
  // other.
  t->overlapping = 1;
  const float base = dy - 0.5f;
  const float d = f32(r) * (f32(sy) - base);
  const float k = f32(r) * zy - 1.0f;
  const float az = std::fabs(zy);
  enum { kAllFirst, kAllSecond, kSplitWide, kSplitNarrow } plan;
  int32_t n = 0, s = sy;
  int32_t firstExtra = 0, secondExtra = 0;
  if (k == 0.0f) {
    plan = d > 0.0f ? kAllFirst : kAllSecond;
  } else {
    const float q = d / k;
    if (q <= 0.0f) {
      plan = az < 1.0f ? kAllFirst : kAllSecond;
    } else if (q >= f32(h)) {
      plan = az >= 1.0f ? kAllFirst : kAllSecond;
    } else {
      n = ceilWide(q);
      const int32_t m = n > h - n ? n : h - n;
      s = sy + r * (n - 1);
      const bool meets = floorWide((f32(s) - base) / zy) == n - 1;
      if (az > 1.0f) {
        plan = kSplitWide;
        firstExtra = m - n;
        secondExtra = m - (h - n);
        if (meets) {
          if (secondExtra > 0)
            --secondExtra;
          else
            ++firstExtra;
        }
      } else {
        plan = kSplitNarrow;
        firstExtra = meets ? 1 : 0;
      }
    }
  }

  // 7. Rows, leads, source rows and start positions of the two passes.
  switch (plan) {
    case kAllFirst: t->firstPassRows = h, t->secondPassRows = 0; break;
    case kAllSecond: t->firstPassRows = 0, t->secondPassRows = h; break;
    case kSplitWide: t->firstPassRows = n, t->secondPassRows = h - n; break;
    case kSplitNarrow: t->firstPassRows = h - n, t->secondPassRows = n; break;
  }
  t->firstPassSkip = firstExtra;
  t->secondPassSkip = secondExtra;
  const bool narrow = plan == kSplitNarrow;
  const float split = dy + f32(n) * zy;
  t->firstPassSrcY = narrow ? sy + r * n : sy;
  t->firstPassTargetY = (narrow ? split : dy) + 0.5f - (zy <= 0.0f ? 1.0f : 0.0f);
  t->secondPassSrcY = narrow ? s : sy + r * (h - 1);
  t->secondPassTargetY = (narrow ? split : f) + 0.5f - (zy > 0.0f ? 1.0f : 0.0f);
  return 1;
}

}  // namespace zticd
