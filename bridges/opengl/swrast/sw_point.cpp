// The point rasterisers. The vertex's z and colours are scaled to buffer
// units for the call and restored before it returns.
#include "swrast/sw_point.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "context/gl_context.h"
#include "swrast/sw_feedback.h"
#include "swrast/sw_fragment.h"

namespace zticd {

namespace {

// The vertex's z and colours saved and scaled for one point.
struct ScaledPoint {
  SwVertex* v;
  float z;
  float color[4], secondary[4];
  // The colours are scaled through the vertex's pointers, so the arrays they point at hold buffer
  // units until the destructor runs.
  ScaledPoint(SwContext* sw, SwVertex* vertex) : v(vertex), z(vertex->z) {
    const float k[4] = {sw->redScale, sw->greenScale, sw->blueScale, sw->alphaScale};
    v->z *= sw->depthScale;
    std::memcpy(color, v->color, sizeof color);
    for (int i = 0; i < 4; ++i) v->color[i] *= k[i];
    // When both pointers name the same array, the loop above has already scaled it; a second pass
    // would multiply by k twice and save the scaled values as if they were the originals.
    if (v->secondaryColor && v->secondaryColor != v->color) {
      std::memcpy(secondary, v->secondaryColor, sizeof secondary);
      for (int i = 0; i < 4; ++i) v->secondaryColor[i] *= k[i];
    }
  }
  // Repeats the constructor's pointer test to decide whether secondary was filled, so v->color and
  // v->secondaryColor must not be repointed while this object lives.
  ~ScaledPoint() {
    v->z = z;
    if (v->secondaryColor && v->secondaryColor != v->color) std::memcpy(v->secondaryColor, secondary, sizeof secondary);
    std::memcpy(v->color, color, sizeof color);
  }
};

// Depth and colour of the point's fragment: z halved, truncated and doubled
// so that values up to 2^32 - 2 survive the signed conversion; colour sum
// and fog when asked.
void pointFragment(GlContext* gc, const SwVertex* v, SwFragment& f, bool sumAndFog) {
  SwContext* sw = gc->swContext;
  // Doubling the truncated half drops the lowest bit: a depth of 7 becomes 3.5, then 3, then 6.
  f.z = static_cast<uint32_t>(static_cast<int64_t>(v->z * 0.5f)) * 2u;
  float c[4] = {v->color[0], v->color[1], v->color[2], v->color[3]};
  // Each sum is held at the buffer's channel maximum, since two colours in range can add up past
  // it. Alpha takes no part.
  if (sumAndFog && (sw->rasterFlags & RF_SEPARATE_SPECULAR) && v->secondaryColor && sw->drawBuffer) {
    const SwColorBuffer* b = sw->drawBuffer;
    c[0] = std::min(c[0] + v->secondaryColor[0], b->redMaxF);
    c[1] = std::min(c[1] + v->secondaryColor[1], b->greenMaxF);
    c[2] = std::min(c[2] + v->secondaryColor[2], b->blueMaxF);
  }
  // Fog comes after the colour sum, so the secondary colour is fogged as well. The fourth value of
  // fogged is dropped and the point keeps its alpha.
  if (sumAndFog && (sw->rasterFlags & RF_FOG)) {
    float fogged[4];
    swFogColor(gc, v->fogCoord, c, fogged);
    c[0] = fogged[0], c[1] = fogged[1], c[2] = fogged[2];
  }
  f.red = c[0], f.green = c[1], f.blue = c[2], f.alpha = c[3];
}

// The writer of points that may reach beyond the clipped vertex.
SwWritePixelFn areaWriter(SwContext* sw) {
  // A direct store is swapped for the version that tests the window rectangle first; a different
  // writer is used unchanged.
  return sw->colorSpanWriter == sw->colorStore ? swStoreClipped : sw->colorSpanWriter;
}

}  // namespace

void swStoreClipped(GlContext* gc, SwColorBuffer* b, const SwFragment* f) {
  const ScissorRect& r = gc->scissorRect;
  // The rectangle is half open: x0 and y0 are inside, x1 and y1 are outside.
  if (f->x < r.x0 || f->x >= r.x1 || f->y < r.y0 || f->y >= r.y1) return;
  gc->swContext->colorStore(gc, b, f);
}

// With the centre in the middle of a pixel, dx = dy = -0.5 and the samples lie at -0.375, -0.125,
// 0.125 and 0.375. For rSquared = 0.25 the four corner samples (0.28125) fall outside and the
// other twelve inside, which gives 0.75.
float swDiscCoverage(float dx, float dy, float rSquared) {
  int inside = 0;
  for (int a = 0; a < 4; ++a) {
    const float sx = dx + 0.125f + 0.25f * static_cast<float>(a);
    for (int b = 0; b < 4; ++b) {
      const float sy = dy + 0.125f + 0.25f * static_cast<float>(b);
      inside += sx * sx + sy * sy <= rSquared;
    }
  }
  return static_cast<float>(inside) * 0.0625f;
}

// The render mode outranks smoothing, and smoothing outranks size. The choice reads rasterFlags,
// so those must be up to date before the call.
void swChoosePointRoutine(GlContext* gc) {
  SwContext* sw = gc->swContext;
  if (gc->renderMode == GL_FEEDBACK) {
    sw->pointRoutine = swFeedbackPoint;
  } else if (gc->renderMode == GL_SELECT) {
    sw->pointRoutine = swSelectPoint;
  } else if (gc->enables.pointSmooth) {
    sw->pointRoutine = swSmoothPoint;
  } else if (gc->pointSize == 1.0f) {
    sw->pointRoutine = (sw->rasterFlags & RF_TEXTURE) ? swPointTextured : swPoint;
  } else {
    sw->pointRoutine = swSizedPoint;
  }
}

void swPoint(GlContext* gc, SwVertex* v) {
  SwContext* sw = gc->swContext;
  ScaledPoint scaled(sw, v);
  SwFragment f;
  // Truncation picks the pixel: x = 10.7 lands in column 10. The fragment goes to the writer
  // without a rectangle test, so the vertex itself must lie inside the window.
  f.x = static_cast<int32_t>(v->x);
  f.y = static_cast<int32_t>(v->y);
  pointFragment(gc, v, f, true);
  sw->colorSpanWriter(gc, sw->drawBuffer, &f);
}

// Texturing waits for the sampling routines; until then the point keeps
// its primary colour.
void swPointTextured(GlContext* gc, SwVertex* v) { swPoint(gc, v); }

void swSizedPoint(GlContext* gc, SwVertex* v) {
  SwContext* sw = gc->swContext;
  // Rounds to the nearest whole width; a size below 0.5 gives 0 and draws nothing.
  const int32_t n = static_cast<int32_t>(v->pointSize + 0.5f);
  if (!(n > 0)) return;
  ScaledPoint scaled(sw, v);
  const int32_t half = n >> 1;
  // An odd square is centred on a pixel and an even one on a pixel boundary. At x = 10.5, n = 3
  // covers columns 9 to 11 and n = 4 covers 8 to 11.
  const float shift = (n & 1) ? 0.5f : 0.0f;
  const int32_t x0 = static_cast<int32_t>(v->x - shift) - half;
  const int32_t y0 = static_cast<int32_t>(v->y - shift) - half;
  SwFragment f;
  // Depth and colour are worked out once; the loop changes just the position.
  pointFragment(gc, v, f, true);
  const SwWritePixelFn write = areaWriter(sw);
  for (int32_t y = y0; y < y0 + n; ++y)
    for (int32_t x = x0; x < x0 + n; ++x) {
      f.x = x, f.y = y;
      write(gc, sw->drawBuffer, &f);
    }
}

void swSmoothPoint(GlContext* gc, SwVertex* v) {
  SwContext* sw = gc->swContext;
  ScaledPoint scaled(sw, v);
  const float r = v->pointSize * 0.5f;
  const float r2 = r * r;
  SwFragment f;
  // Colour sum and fog are left out here, so the disc carries the primary colour alone.
  pointFragment(gc, v, f, false);
  // Kept apart because f.alpha is overwritten for each pixel; multiplying it in place would
  // compound the coverage from one pixel to the next.
  const float alpha = f.alpha;
  const SwWritePixelFn write = areaWriter(sw);
  const int32_t x1 = static_cast<int32_t>(v->x + r), y1 = static_cast<int32_t>(v->y + r);
  for (int32_t y = static_cast<int32_t>(v->y - r); y <= y1; ++y)
    for (int32_t x = static_cast<int32_t>(v->x - r); x <= x1; ++x) {
      // The offset runs from the point centre to the pixel's low corner, which is what
      // swDiscCoverage adds its sample positions to.
      const float c = swDiscCoverage(static_cast<float>(x) - v->x, static_cast<float>(y) - v->y, r2);
      if (c == 0.0f) continue;
      f.x = x, f.y = y, f.alpha = alpha * c;
      write(gc, sw->drawBuffer, &f);
    }
}

}  // namespace zticd
