// The polygon rasteriser. Rows grow downward in the drawable's order; row y
// is drawn from the edges at Y = y + 1 and pixel x belongs to the row's span
// when x + 1 lies right of the left edge and at or left of the right edge.
// Edges step in 1.31 fixed point; attributes step by per-row increments
// chosen by the left edge's carry.
#include "swrast/sw_polygon.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "swrast/sw_texture_sample.h"
#include "swrast/stub_swrast.h"
#include "swrast/sw_feedback.h"
#include "swrast/sw_fragment.h"

namespace zticd {

namespace {

SwContext* swOf(GlContext* gc) { return gc->swContext; }

constexpr float kFracOne = 2147483648.0f;  // 2^31

// Per-channel gradient of one value over the sorted triangle.
struct Gradient {
  // The first four are differences from p3 and inv is the reciprocal of dx13 * dy23 - dx23 * dy13.
  // All five must be set before of() is called.
  float dx13, dy13, dx23, dy23, inv;
  // Solves the plane through three values by Cramer's rule. For p1 (0,0), p2 (4,0), p3 (0,4) with
  // values 0, 4, 0 the determinant is 16, so ddx = 16 / 16 = 1 and ddy = 0.
  void of(float v1, float v2, float v3, float& ddx, float& ddy) const {
    const float d13 = v1 - v3, d23 = v2 - v3;
    ddx = (d13 * dy23 - d23 * dy13) * inv;
    ddy = (d23 * dx13 - d13 * dx23) * inv;
  }
};

// The colours scaled in place for one fill, restored afterwards.
struct ScaledColors {
  // Eight entries are enough for one fill: the provoking vertex and three corners, with two colour
  // sets each.
  float* at[8];
  float saved[8][4];
  int count;
  void scale(float* c, const float* k) {
    if (!c) return;
    // Vertices may share a colour array, as swTriangle arranges for flat shading. Comparing
    // pointers makes sure a shared array is scaled once and its saved copy is the unscaled one.
    for (int i = 0; i < count; ++i)
      if (at[i] == c) return;
    at[count] = c;
    std::memcpy(saved[count++], c, sizeof(float) * 4);
    for (int i = 0; i < 4; ++i) c[i] *= k[i];
  }
  void restore() {
    for (int i = count - 1; i >= 0; --i) std::memcpy(at[i], saved[i], sizeof(float) * 4);
  }
};

int32_t colorSets(const SwContext* sw) { return (sw->rasterFlags & RF_SEPARATE_SPECULAR) ? 2 : 1; }

float* slotOf(SwVertex* v, int set) { return set == 0 ? v->color : v->secondaryColor; }

// Splits a position into a floor and a 31-bit fraction, and a slope into a step truncated toward
// zero, a signed fraction and a carry step one pixel further out. Slope -1.25 gives step -1, carry
// -2 and a fraction step of -0.25 * 2^31.
void setEdge(int32_t& x, int32_t& frac, int32_t& step, int32_t& carry, int32_t& fracStep, float xAt, float slope) {
  // Rounding to five decimals absorbs float noise before the floor: 4.9999995 becomes 5.0 and
  // lands in column 5 instead of 4.
  const double q = static_cast<float>(std::floor(static_cast<double>(xAt) * 100000.0 + 0.5) / 100000.0);
  const double whole = std::floor(q);
  x = static_cast<int32_t>(whole);
  frac = static_cast<int32_t>((q - whole) * 2147483648.0);
  if (frac < 0) frac = 0;
  step = static_cast<int32_t>(slope);
  carry = slope >= 0.0f ? step + 1 : step - 1;
  fracStep = static_cast<int32_t>((slope - static_cast<float>(step)) * kFracOne);
}

// One scan line of an edge; true when it carried.
bool stepEdge(int32_t& x, int32_t& frac, int32_t step, int32_t carry, int32_t fracStep) {
  // Bit 31 of the unsigned sum reports both a carry and a borrow. From 3.75 with slope 1.5, 0.75 +
  // 0.5 overflows, so x = 3 + 2 = 5 and the fraction is 0.25. From 10.0 with slope -1.25, 0 - 0.25
  // borrows, so x = 10 - 2 = 8 and the fraction is 0.75.
  const uint32_t sum = static_cast<uint32_t>(frac) + static_cast<uint32_t>(fracStep);
  if (sum & 0x80000000u) {
    x += carry;
    frac = static_cast<int32_t>(sum & 0x7FFFFFFFu);
    return true;
  }
  x += step;
  frac = static_cast<int32_t>(sum);
  return false;
}

// A vertex's s, t, r, q of a unit (times 1/w for perspective) and its
// rhoSquared times q, from the triangle's texture gradients.
void textureValues(GlContext* gc, const SwVertex* v, int32_t u, float* out) {
  SwContext* sw = swOf(gc);
  const float k = (sw->rasterFlags & RF_TEXTURE_B) ? v->invW : 1.0f;
  for (int i = 0; i < 4; ++i) out[i] = v->texCoord[u][i] * k;
  // Reads the gradients of s, t, r and q from the context, so those must already be stored for
  // this unit; the fifth entry is not needed yet.
  SwTexGradient g;
  for (int i = 0; i < 4; ++i) g.dx[i] = sw->texDx[u][i], g.dy[i] = sw->texDy[u][i];
  const SwTexRhoPolygonFn rho = sw->texRhoSquaredPolygon[u];
  // The rho routine is handed the four values just written, and the product with q makes the
  // result interpolate like them. A unit without a routine gets 0.
  out[4] = rho ? rho(gc, &g, out, u) * out[3] : 0.0f;
}

template <typename Visit>
void forEnabledUnits(GlContext* gc, Visit visit) {
  // Bits at or above kSwTextureUnits are ignored, which keeps the visitors inside the per-unit
  // arrays.
  const uint64_t units = gc->enabledUnitsMask;
  for (int32_t u = 0; u < kSwTextureUnits; ++u)
    if (units >> u & 1) visit(u);
}

// Evaluates each attribute at the left edge's first sample, (dx, dy) away from v, and prepares its
// two per-row increments. Call it after swSetLeftEdge, because it reads leftX's integer step and
// carry step.
void setLeftEdgeAttributes(GlContext* gc, const SwVertex* v, float dx, float dy) {
  SwContext* sw = swOf(gc);
  const uint32_t f = sw->rasterFlags;
  // The carry step lies one pixel right of the plain step for a slope of zero or more and one
  // pixel left for a negative slope; the attribute increments must move the same way.
  const bool carryUp = sw->leftXStepCarry > sw->leftXStep;
  const float xs = static_cast<float>(sw->leftXStep);
  if (f & RF_TEXTURE) {
    forEnabledUnits(gc, [&](int32_t u) {
      float values[5];
      textureValues(gc, v, u, values);
      // The five values are reached through a pointer to s, so s and the four members after it
      // must stay consecutive floats in the order used here.
      float* start = &sw->spanTex[u].s;
      for (int i = 0; i < 5; ++i) {
        const float ddx = sw->texDx[u][i], ddy = sw->texDy[u][i];
        start[i] = values[i] + ddx * dx + ddy * dy;
        // One row down moves the sample by the edge's whole step in x and 1 in y. With ddx = 0.5,
        // ddy = 0.1 and slope 2.25 the increment is 1.1, or 1.6 on a row that carries.
        sw->texEdgeStep[u][i] = ddx * xs + ddy;
        sw->texEdgeStepCarry[u][i] = carryUp ? sw->texEdgeStep[u][i] + ddx : sw->texEdgeStep[u][i] - ddx;
      }
    });
  }
  // Without smooth shading spanColor is left alone: swFillTriangle has already stored the
  // provoking colour, and swScanRows does not step it.
  if (f & RF_SMOOTH) {
    for (int k = 0; k < colorSets(sw); ++k) {
      const float* c = k == 0 ? v->color : v->secondaryColor;
      for (int i = 0; i < 4; ++i) {
        const float ddx = sw->colorDx[k][i], ddy = sw->colorDy[k][i];
        sw->spanColor[k][i] = c[i] + ddx * dx + ddy * dy;
        sw->colorEdgeStep[k][i] = ddx * xs + ddy;
        sw->colorEdgeStepCarry[k][i] = carryUp ? sw->colorEdgeStep[k][i] + ddx : sw->colorEdgeStep[k][i] - ddx;
      }
    }
  }
  if (f & RF_DEPTH_TEST_B) {
    const float e = sw->zDyFloat + sw->zDxFloat * xs;
    sw->zEdgeStep = static_cast<int32_t>(e);
    // Both increments are converted from the float sum, so the carry increment does not inherit
    // the truncation of the plain one.
    sw->zEdgeStepCarry = static_cast<int32_t>(carryUp ? e + sw->zDxFloat : e - sw->zDxFloat);
    // v->z must already be in depth buffer units. Halving before the signed conversion makes room
    // for large 32-bit depths, at the cost of the lowest bit.
    sw->spanZ = static_cast<uint32_t>(static_cast<int32_t>((dx * sw->zDxFloat + dy * sw->zDyFloat + v->z) * 0.5f)) * 2u;
  }
}

}  // namespace

// Besides the edge itself, this prepares the byte distance from one row's first pixel to the next
// row's for depth and stencil. With 2 bytes per pixel, a pitch of 640 and slope 3.5 the steps are
// 2 * 643 = 1286 and, on a carry, 1288.
void swSetLeftEdge(GlContext* gc, float x, float slope) {
  SwContext* sw = swOf(gc);
  setEdge(sw->leftX, sw->leftXFrac, sw->leftXStep, sw->leftXStepCarry, sw->leftXFracStep, x, slope);
  DrawableDevice* d = gc->drawDevice;
  if ((sw->rasterFlags & RF_DEPTH_TEST) && d) {
    if (const SwDepthBuffer* z = swDepthObject(d)) {
      sw->depthEdgeStep = z->bytesPerPixel * (sw->leftXStep + z->pitchPixels);
      sw->depthEdgeStepCarry = z->bytesPerPixel * (sw->leftXStepCarry + z->pitchPixels);
    }
  }
  if ((sw->rasterFlags & RF_STENCIL_TEST) && d) {
    if (const SwStencilBuffer* s = swStencilObject(d)) {
      sw->stencilEdgeStep = s->bytesPerPixel * (sw->leftXStep + s->pitchPixels);
      sw->stencilEdgeStepCarry = s->bytesPerPixel * (sw->leftXStepCarry + s->pitchPixels);
    }
  }
}

// Needs no attribute or address increments, because spans start at the left edge and run toward
// this one.
void swSetRightEdge(GlContext* gc, float x, float slope) {
  SwContext* sw = swOf(gc);
  setEdge(sw->rightX, sw->rightXFrac, sw->rightXStep, sw->rightXStepCarry, sw->rightXFracStep, x, slope);
}

// Draws rows y up to but not including yEnd and leaves both edges stepped to yEnd. That lets the
// triangle's long edge, with its attributes, continue into the next call while the short edge is
// replaced.
void swScanRows(GlContext* gc, int32_t y, int32_t yEnd) {
  SwContext* sw = swOf(gc);
  const uint32_t f = sw->rasterFlags;
  DrawableDevice* d = gc->drawDevice;
  sw->spanColorBuffer = sw->drawBuffer;
  const SwDepthBuffer* z = (f & RF_DEPTH_TEST) && d ? swDepthObject(d) : nullptr;
  const SwStencilBuffer* s = (f & RF_STENCIL_TEST) && d ? swStencilObject(d) : nullptr;
  // The start address is rebuilt from leftX on each call, so it is right whether the left edge was
  // just set or is carrying on from the upper half.
  if (z && z->base)
    sw->depthPixelAddr =
        z->base + (static_cast<intptr_t>(y + z->originY) * z->pitchPixels + z->originX + sw->leftX) * z->bytesPerPixel;
  if (s && s->base)
    sw->stencilPixelAddr = s->base +
                           (static_cast<intptr_t>(y + s->originY) * s->pitchPixels + s->originX + sw->leftX) *
                               s->bytesPerPixel +
                           s->stencilBitOffset / 8;
  const int32_t y0 = gc->scissorRect.y0, y1 = gc->scissorRect.y1;
  const int32_t sets = colorSets(sw);
  SwSpanTexUnit edgeTex[kSwTextureUnits];
  for (; y < yEnd; ++y) {
    // Rows outside the clip rectangle or without width skip the drawing but still take the steps
    // below; otherwise the edges would arrive at the first visible row with stale positions. The
    // horizontal extent is passed on as it is.
    if (sw->rightX - sw->leftX > 0 && y >= y0 && y < y1) {
      sw->spanLength = sw->rightX - sw->leftX;
      sw->spanX = sw->leftX;
      sw->spanY = y;
      // The texturing stage steps the span's values in place: the edge keeps its own.
      if (f & RF_TEXTURE) std::memcpy(edgeTex, sw->spanTex, sizeof edgeTex);
      sw->spanRunner(gc);
      if (f & RF_TEXTURE) std::memcpy(sw->spanTex, edgeTex, sizeof edgeTex);
    }
    // The right edge's carry is ignored, as no attribute follows that edge.
    stepEdge(sw->rightX, sw->rightXFrac, sw->rightXStep, sw->rightXStepCarry, sw->rightXFracStep);
    // This one flag selects the increment for colours, texture values, depth and both addresses.
    // They all have to use the same choice as leftX, or they would drift a pixel away from the
    // span's start.
    const bool carried = stepEdge(sw->leftX, sw->leftXFrac, sw->leftXStep, sw->leftXStepCarry, sw->leftXFracStep);
    if (f & RF_SMOOTH) {
      for (int k = 0; k < sets; ++k) {
        const float* e = carried ? sw->colorEdgeStepCarry[k] : sw->colorEdgeStep[k];
        for (int i = 0; i < 4; ++i) sw->spanColor[k][i] += e[i];
      }
    }
    if (f & RF_TEXTURE)
      forEnabledUnits(gc, [&](int32_t u) {
        const float* e = carried ? sw->texEdgeStepCarry[u] : sw->texEdgeStep[u];
        float* v = &sw->spanTex[u].s;
        for (int i = 0; i < 5; ++i) v[i] += e[i];
      });
    if (s) sw->stencilPixelAddr += carried ? sw->stencilEdgeStepCarry : sw->stencilEdgeStep;
    // The step may be negative; converted to unsigned, it wraps modulo 2^32 and the addition
    // subtracts as intended.
    if (f & RF_DEPTH_TEST_B) sw->spanZ += static_cast<uint32_t>(carried ? sw->zEdgeStepCarry : sw->zEdgeStep);
    if (z) sw->depthPixelAddr += carried ? sw->depthEdgeStepCarry : sw->depthEdgeStep;
  }
}

// Sets up gradients, then walks the triangle as an upper part from p1 to p2 and a lower part from
// p2 to p3. The area must not be zero, since it is divided by; swTriangle filters that case out.
// Depth and colours are scaled in the caller's vertices and put back at the end.
void swFillTriangle(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c) {
  SwContext* sw = swOf(gc);
  const uint32_t f = sw->rasterFlags;
  const float za = a->z, zb = b->z, zc = c->z;
  a->z *= sw->depthScale, b->z *= sw->depthScale, c->z *= sw->depthScale;
  const float k[4] = {sw->redScale, sw->greenScale, sw->blueScale, sw->alphaScale};
  ScaledColors scaled{};
  SwVertex* pv = sw->provokingVertex ? sw->provokingVertex : a;
  const int32_t sets = colorSets(sw);
  for (int set = 0; set < sets; ++set) {
    // The provoking vertex may be one of the three corners or a separate vertex. It is scaled in
    // either case, and ScaledColors drops the repeats.
    scaled.scale(slotOf(pv, set), k);
    for (SwVertex* v : {a, b, c}) scaled.scale(slotOf(v, set), k);
  }

  // Sort by y: p1 top, p3 bottom.
  SwVertex* p1 = a;
  SwVertex* p2 = b;
  SwVertex* p3 = c;
  // Three strict comparisons sort the pointers, so corners of equal y are not exchanged and the
  // caller's vertices stay in place.
  if (p2->y < p1->y) std::swap(p1, p2);
  if (p3->y < p2->y) std::swap(p2, p3);
  if (p2->y < p1->y) std::swap(p1, p2);

  Gradient g;
  g.dx13 = p1->x - p3->x, g.dy13 = p1->y - p3->y, g.dx23 = p2->x - p3->x, g.dy23 = p2->y - p3->y;
  // The sign tells on which side of the long edge p1-p3 the middle corner lies. For p1 (0,0), p2
  // (4,2), p3 (0,4) it is 0 * -2 - 4 * -4 = 16: positive, with p2 on the right, so the long edge
  // is the left one.
  const float area = g.dx13 * g.dy23 - g.dx23 * g.dy13;
  g.inv = 1.0f / area;

  if (f & RF_SMOOTH) {
    for (int set = 0; set < sets; ++set)
      for (int i = 0; i < 4; ++i)
        g.of(slotOf(p1, set)[i], slotOf(p2, set)[i], slotOf(p3, set)[i], sw->colorDx[set][i], sw->colorDy[set][i]);
  } else {
    for (int set = 0; set < sets; ++set) std::memcpy(sw->spanColor[set], slotOf(pv, set), sizeof(float) * 4);
  }
  if (f & RF_DEPTH_TEST_B) {
    g.of(p1->z, p2->z, p3->z, sw->zDxFloat, sw->zDyFloat);
    sw->zDx = static_cast<int32_t>(sw->zDxFloat);
    // The depth step over 32 pixels. Shifting as unsigned avoids a left shift of a negative signed
    // value.
    sw->zDx32 = static_cast<int32_t>(static_cast<uint32_t>(sw->zDx) << 5);
  }
  if (f & RF_TEXTURE) {
    // s, t, r, q first (the level of detail needs their gradients), then rhoSquared.
    forEnabledUnits(gc, [&](int32_t u) {
      float v[3][5];
      const SwVertex* p[3] = {p1, p2, p3};
      for (int k = 0; k < 3; ++k) {
        const float w = (f & RF_TEXTURE_B) ? p[k]->invW : 1.0f;
        for (int i = 0; i < 4; ++i) v[k][i] = p[k]->texCoord[u][i] * w;
      }
      for (int i = 0; i < 4; ++i) g.of(v[0][i], v[1][i], v[2][i], sw->texDx[u][i], sw->texDy[u][i]);
      // Needs the gradients stored by the line above. It rewrites the same first four values and
      // adds the fifth, whose own gradient follows.
      for (int k = 0; k < 3; ++k) textureValues(gc, p[k], u, v[k]);
      g.of(v[0][4], v[1][4], v[2][4], sw->texDx[u][4], sw->texDy[u][4]);
    });
  }

  // Truncated rows bound the two parts, y0 to y2 - 1 and y2 to y3 - 1, so a triangle whose corners
  // all fall in one row draws nothing here.
  const int32_t y0 = static_cast<int32_t>(p1->y), y2 = static_cast<int32_t>(p2->y), y3 = static_cast<int32_t>(p3->y);
  // Distance from p1 down to the first row's sample line: p1->y = 2.25 gives row 2, sampled at 3,
  // and dy0 = 0.75.
  const float dy0 = (static_cast<float>(y0) + 1.0f) - p1->y;
  // Cannot divide by zero: if p1 and p3 had equal y, the sorted p2 would share it and the area
  // would be zero.
  const float slope13 = g.dx13 / g.dy13;
  const float x13 = p1->x + slope13 * dy0;
  // Long edge on the left: it is set once with its attributes and runs through both parts, while
  // the right edge changes at p2.
  if (!std::signbit(area)) {
    swSetLeftEdge(gc, x13, slope13);
    // Uses the leftX that swSetLeftEdge has just computed. The first pixel is sampled at leftX +
    // 1, matching the rule for which pixels belong to a span.
    setLeftEdgeAttributes(gc, p1, (static_cast<float>(sw->leftX) + 1.0f) - p1->x, dy0);
    // Different truncated rows imply different y values, so this test also guards the slope's
    // division; the lower part's test does the same.
    if (y0 != y2) {
      const float slope12 = (p1->x - p2->x) / (p1->y - p2->y);
      swSetRightEdge(gc, p1->x + slope12 * dy0, slope12);
      swScanRows(gc, y0, y2);
    }
    if (y2 != y3) {
      const float slope23 = g.dx23 / g.dy23;
      swSetRightEdge(gc, p2->x + slope23 * ((static_cast<float>(y2) + 1.0f) - p2->y), slope23);
      swScanRows(gc, y2, y3);
    }
  } else {
    // Long edge on the right: the left edge changes at p2, so the attributes are set up a second
    // time, starting from p2, for the lower part.
    swSetRightEdge(gc, x13, slope13);
    if (y0 != y2) {
      const float slope12 = (p1->x - p2->x) / (p1->y - p2->y);
      swSetLeftEdge(gc, p1->x + slope12 * dy0, slope12);
      setLeftEdgeAttributes(gc, p1, (static_cast<float>(sw->leftX) + 1.0f) - p1->x, dy0);
      swScanRows(gc, y0, y2);
    }
    if (y2 != y3) {
      const float slope23 = g.dx23 / g.dy23;
      const float dy2 = (static_cast<float>(y2) + 1.0f) - p2->y;
      swSetLeftEdge(gc, p2->x + slope23 * dy2, slope23);
      setLeftEdgeAttributes(gc, p2, (static_cast<float>(sw->leftX) + 1.0f) - p2->x, dy2);
      swScanRows(gc, y2, y3);
    }
  }

  // The spans have been drawn by now, so the vertices can go back to unscaled values for whatever
  // uses them next.
  a->z = za, b->z = zb, c->z = zc;
  scaled.restore();
}

namespace {

struct EdgeEquation {
  float a, b, c;
  bool insideSign;
  // A sample exactly on the edge evaluates to 0, which counts as not positive. It is therefore
  // inside for the triangle whose insideSign is false and outside for its neighbour, so a shared
  // edge neither doubles nor drops it.
  bool inside(float x, float y) const { return (a * x + b * y + c > 0.0f) == insideSign; }
};

// The edge through p and q, oriented by its end point of larger y (larger x
// on a level edge) so that a shared edge gets one equation in both triangles.
EdgeEquation edgeEquation(const SwVertex* p, const SwVertex* q, const SwVertex* third) {
  const SwVertex* e1 = (p->y > q->y || (p->y == q->y && p->x > q->x)) ? p : q;
  const SwVertex* e2 = e1 == p ? q : p;
  EdgeEquation e;
  e.a = -(e1->y - e2->y);
  e.b = e1->x - e2->x;
  e.c = e2->x * (e1->y - e2->y) - (e1->x - e2->x) * e2->y;
  // The third corner is on the inner side by definition, so the sign of the equation there is the
  // sign interior samples must have.
  e.insideSign = e.a * third->x + e.b * third->y + e.c > 0.0f;
  return e;
}

struct Coverage {
  float value;  // 0 .. 1
  float sx, sy;  // the sample point: the centre of the inside sub-samples' box
};

// 16 sub-samples of pixel (x, y) on a 4 x 4 grid 0.25 apart.
Coverage pixelCoverage(const EdgeEquation* e, int32_t x, int32_t y) {
  const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
  int count = 0;
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (int j = 0; j < 4; ++j) {
    // Sub-samples sit 0.125, 0.375, 0.625 and 0.875 into the pixel on each axis.
    const float py = cy - 0.375f + 0.25f * static_cast<float>(j);
    for (int i = 0; i < 4; ++i) {
      const float px = cx - 0.375f + 0.25f * static_cast<float>(i);
      if (!e[0].inside(px, py) || !e[1].inside(px, py) || !e[2].inside(px, py)) continue;
      // The first inside sub-sample starts the box; starting from the zeros above would stretch it
      // toward the origin.
      if (!count) x0 = x1 = px, y0 = y1 = py;
      x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
      ++count;
    }
  }
  if (!count) return {0.0f, cx, cy};
  // If just the two left columns are inside, the value is 8 / 16 = 0.5 and sx is x + 0.25.
  // Sampling there keeps the attributes close to the covered part instead of at a centre that may
  // lie outside the triangle.
  return {count == 16 ? 1.0f : static_cast<float>(count) * 0.0625f, (x0 + x1) * 0.5f, (y0 + y1) * 0.5f};
}

// A value's plane: v(X, Y) = v1 + ddx (X - x1) + ddy (Y - y1).
struct Plane {
  float ddx, ddy, v1, x1, y1;
  float at(float x, float y) const { return v1 + ddx * (x - x1) + ddy * (y - y1); }
};

// The plane is anchored at p1, so v1, v2 and v3 must be given in the sorted order that g was built
// from.
Plane planeOf(const Gradient& g, const SwVertex* p1, float v1, float v2, float v3) {
  Plane pl{0, 0, v1, p1->x, p1->y};
  g.of(v1, v2, v3, pl.ddx, pl.ddy);
  return pl;
}

bool stippleAllows(GlContext* gc, int32_t x, int32_t y) {
  SwContext* sw = swOf(gc);
  if (!(sw->rasterFlags & RF_POLYGON_STIPPLE)) return true;
  const DrawableDevice* d = gc->drawDevice;
  // The pattern row counts from the opposite end when the default framebuffer is stored upside
  // down: with a height of 480, y = 0 reads row 479 & 31 = 31. Other framebuffers use y directly.
  const bool flipped = d && d->yInverted && gc->drawFramebufferName == 0;
  const int32_t row = flipped ? ((d->lastHeight - y - 1) & 31) : (y & 31);
  return (sw->polygonStipple[row] >> (x & 31)) & 1u;
}

}  // namespace

// Pixels covered in part are written one by one with alpha scaled by coverage; the fully covered
// pixels of a row go to the span runner as one run. No edge is stepped: each row is evaluated
// afresh from edge equations and planes.
void swFillTriangleSmooth(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c) {
  SwContext* sw = swOf(gc);
  const uint32_t f = sw->rasterFlags;
  // This converter has no texture planes yet: its spans sample at zero
  // coordinates rather than at values left by an earlier primitive.
  if (f & RF_TEXTURE) std::memset(sw->spanTex, 0, sizeof sw->spanTex);
  SwVertex va = *a, vb = *b, vc = *c;  // snapped copies; colours stay reached through the pointers
  const float k[4] = {sw->redScale, sw->greenScale, sw->blueScale, sw->alphaScale};
  ScaledColors scaled{};
  SwVertex* pv = sw->provokingVertex ? sw->provokingVertex : a;
  scaled.scale(pv->color, k);
  for (SwVertex* v : {a, b, c}) scaled.scale(v->color, k);
  const float unit = std::ldexp(1.0f, gc->limits.subpixelBits);
  for (SwVertex* v : {&va, &vb, &vc}) {
    v->z *= sw->depthScale;
    // Snaps to the subpixel grid by truncation. With 4 bits, unit is 16 and x = 3.30 becomes 52 /
    // 16 = 3.25.
    v->x = std::trunc(v->x * unit) / unit;
    v->y = std::trunc(v->y * unit) / unit;
  }
  SwVertex* p1 = &va;
  SwVertex* p2 = &vb;
  SwVertex* p3 = &vc;
  if (p2->y < p1->y) std::swap(p1, p2);
  if (p3->y < p2->y) std::swap(p2, p3);
  if (p2->y < p1->y) std::swap(p1, p2);
  Gradient g;
  g.dx13 = p1->x - p3->x, g.dy13 = p1->y - p3->y, g.dx23 = p2->x - p3->x, g.dy23 = p2->y - p3->y;
  const float area = g.dx13 * g.dy23 - g.dx23 * g.dy13;
  // Snapping can collapse a thin triangle to zero area. The colours were scaled above, so they
  // must be restored before leaving.
  if (area == 0.0f) {
    scaled.restore();
    return;
  }
  g.inv = 1.0f / area;
  const EdgeEquation e[3] = {edgeEquation(p1, p2, p3), edgeEquation(p2, p3, p1), edgeEquation(p3, p1, p2)};
  const bool smooth = (f & RF_SMOOTH) != 0;
  Plane color[4];
  // For flat shading the plane has no slope and v1 is the colour itself, which the code below
  // reads directly.
  for (int i = 0; i < 4; ++i)
    color[i] = smooth ? planeOf(g, p1, p1->color[i], p2->color[i], p3->color[i]) : Plane{0, 0, pv->color[i], 0, 0};
  const bool depth = (f & RF_DEPTH_TEST_B) != 0;
  const Plane zp = depth ? planeOf(g, p1, p1->z, p2->z, p3->z) : Plane{};
  const SwDepthBuffer* zb = gc->drawDevice ? swDepthObject(gc->drawDevice) : nullptr;
  // Depth formats above 16 bits take the halved conversion, because their values may not fit a
  // signed 32-bit integer.
  const bool deep = zb && zb->bitsPerPixel > 16;
  const SwStencilBuffer* sb = (f & RF_STENCIL_TEST) && gc->drawDevice ? swStencilObject(gc->drawDevice) : nullptr;
  const ScissorRect& clip = gc->scissorRect;
  SwColorBuffer* target = sw->drawBuffer;

  const float minX = std::min({p1->x, p2->x, p3->x}), maxX = std::max({p1->x, p2->x, p3->x});
  const int32_t xa = static_cast<int32_t>(std::floor(minX)) - 1, xb = static_cast<int32_t>(std::floor(maxX)) + 1;
  const int32_t ya = static_cast<int32_t>(std::floor(p1->y)), yb = static_cast<int32_t>(std::floor(p3->y));
  int32_t covered = 0;
  for (int32_t y = ya; y <= yb; ++y) {
    // These values mean that no full pixel has been found in this row yet.
    int32_t firstFull = -1, lastFull = -2;
    for (int32_t x = xa; x <= xb; ++x) {
      const Coverage cv = pixelCoverage(e, x, y);
      if (cv.value <= 0.0f) continue;
      // Counted before the clip and stipple tests, so a triangle that is merely hidden is not
      // mistaken for one too small to hit a sub-sample.
      ++covered;
      if (cv.value >= 1.0f) {
        // A triangle is convex, so its full pixels in a row are adjacent and the first and last
        // describe the run.
        if (firstFull < 0) firstFull = x;
        lastFull = x;
        continue;
      }
      // These fragments go straight to the colour writer, so the window rectangle and the stipple
      // pattern are applied here.
      if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1 || !stippleAllows(gc, x, y)) continue;
      SwFragment frag;
      frag.x = x, frag.y = y;
      // Treats red, green, blue and alpha as one array; they must stay adjacent and in this order.
      float* rgba = &frag.red;
      for (int i = 0; i < 4; ++i) rgba[i] = smooth ? color[i].at(cv.sx, cv.sy) : color[i].v1;
      frag.alpha *= cv.value;
      const float z = depth ? zp.at(cv.sx, cv.sy) : 0.0f;
      frag.z = deep ? static_cast<uint32_t>(static_cast<int32_t>(z * 0.5f)) * 2u : static_cast<uint32_t>(z);
      sw->colorSpanWriter(gc, target, &frag);
    }
    if (firstFull < 0 || y < clip.y0 || y >= clip.y1) continue;
    // The fully covered run goes through the span stages, sampled at pixel centres.
    const float sx = static_cast<float>(firstFull) + 0.5f, sy = static_cast<float>(y) + 0.5f;
    for (int i = 0; i < 4; ++i) {
      // Start values belong to pixel firstFull, and the x gradients stored beside them carry the
      // colour along the run.
      sw->spanColor[0][i] = smooth ? color[i].at(sx, sy) : color[i].v1;
      sw->colorDx[0][i] = color[i].ddx;
    }
    if (depth) {
      const float z = zp.at(sx, sy);
      sw->spanZ = static_cast<uint32_t>(static_cast<int32_t>(z * 0.5f)) * 2u;
      sw->zDx = static_cast<int32_t>(zp.ddx);
      sw->zDx32 = static_cast<int32_t>(static_cast<uint32_t>(sw->zDx) << 5);
      // Addresses are computed from scratch for each row, since the run's start does not follow a
      // stepped edge.
      if (zb && zb->base)
        sw->depthPixelAddr = zb->base + (static_cast<intptr_t>(y + zb->originY) * zb->pitchPixels + zb->originX +
                                         firstFull) * zb->bytesPerPixel;
    }
    if (sb && sb->base)
      sw->stencilPixelAddr = sb->base +
                             (static_cast<intptr_t>(y + sb->originY) * sb->pitchPixels + sb->originX + firstFull) *
                                 sb->bytesPerPixel +
                             sb->stencilBitOffset / 8;
    sw->spanX = firstFull, sw->spanY = y, sw->spanLength = lastFull - firstFull + 1;
    sw->spanColorBuffer = target;
    sw->spanRunner(gc);
  }
  // Must come before the point below, whose routine scales colours itself and would otherwise
  // scale them a second time.
  scaled.restore();
  // A triangle too small to cover a sub-sample is drawn as a point at its centroid.
  if (!covered && std::fabs(area) < 1.0f && sw->pointRoutine) {
    SwVertex centre = *a;
    centre.x = (a->x + b->x + c->x) / 3.0f;
    centre.y = (a->y + b->y + c->y) / 3.0f;
    // The callers' vertices still hold unscaled depth, because just the local copies were scaled;
    // the point routine expects it that way.
    centre.z = (a->z + b->z + c->z) / 3.0f;
    centre.color = a->color;
    sw->pointRoutine(gc, &centre);
  }
}

namespace {
// The vertex colours are still in 0..1 units here (the fill scales them),
// so the fog colour is mixed in unscaled.
void fogVertexColor(GlContext* gc, float z, const float* in, float* out) {
  std::memcpy(out, in, sizeof(float) * 4);
  swFogFragment(gc, out, z);
}

template <bool Smooth>
void fogTriangle(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c) {
  SwContext* sw = swOf(gc);
  SwVertex* pv = sw->provokingVertex ? sw->provokingVertex : a;
  float fogged[3][4];
  SwVertex* v[3] = {a, b, c};
  float* saved[3];
  // Taken before any pointer is swapped, since pv may be one of the three corners. For the same
  // reason all fogged colours are computed in the first loop and installed in the second.
  float* savedProvoking = pv->color;
  for (int i = 0; i < 3; ++i) {
    saved[i] = v[i]->color;
    // Flat shading starts from the provoking colour at all three corners but still applies each
    // corner's own fog coordinate.
    fogVertexColor(gc, v[i]->fogCoord, Smooth ? v[i]->color : pv->color, fogged[i]);
  }
  for (int i = 0; i < 3; ++i) v[i]->color = fogged[i];
  // Flat shading reads the provoking vertex: it carries its own fogged colour.
  float provokingFogged[4];
  if (pv != a && pv != b && pv != c) {
    fogVertexColor(gc, pv->fogCoord, savedProvoking, provokingFogged);
    pv->color = provokingFogged;
  }
  // The fill sees the local arrays and does its in-place scaling on them. polygonFillUnfogged must
  // hold a real fill routine, which swChoosePolygonRoutine arranges.
  sw->polygonFillUnfogged(gc, a, b, c);
  for (int i = 0; i < 3; ++i) v[i]->color = saved[i];
  // If pv is one of the corners, this stores the pointer that the loop has just put back.
  pv->color = savedProvoking;
}
}  // namespace

void swFogTriangleFlat(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c) { fogTriangle<false>(gc, a, b, c); }
void swFogTriangleSmooth(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c) { fogTriangle<true>(gc, a, b, c); }

// Installed as the polygon routine when both faces are culled.
void swNoTriangle(GlContext*, SwVertex*, SwVertex*, SwVertex*) {}

// Decides the facing, points the vertices at that face's colours, draws as points, lines or a
// fill, and finally points them back at the front colours. The colour data is not copied; just
// pointers change.
void swTriangle(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c) {
  SwContext* sw = swOf(gc);
  const uint32_t f = sw->rasterFlags;
  const float area = (b->y - c->y) * (a->x - c->x) - (a->y - c->y) * (b->x - c->x);
  const uint8_t face = std::signbit(area) ? sw->faceOfNegativeArea : sw->faceOfPositiveArea;
  // face is 0 for front and 1 for back, so a cullFaceSel of 2 matches neither and culls nothing.
  if (face == sw->cullFaceSel) return;
  SwVertex* pv = sw->provokingVertex;
  const bool secondary = (f & RF_SEPARATE_SPECULAR) != 0;
  auto pick = [&](SwVertex* v) {
    v->color = face ? v->backColor : v->frontColor;
    if (secondary) v->secondaryColor = face ? v->backSecondaryColor : v->frontSecondaryColor;
  };
  if (f & RF_SMOOTH_SEEN) {
    for (SwVertex* v : {a, b, c}) pick(v);
    if (pv) pick(pv);
  } else if (pv) {
    pick(pv);
    // The corners share the provoking vertex's arrays, so points, lines and fills all see one
    // colour.
    for (SwVertex* v : {a, b, c}) v->color = pv->color, v->secondaryColor = pv->secondaryColor;
  } else {
    for (SwVertex* v : {a, b, c}) pick(v);
  }
  const uint8_t mode = face ? sw->polygonModeBack : sw->polygonModeFront;
  // The modes are stored as the low four bits of the GL enum, so the constants are masked the same
  // way before comparing.
  if (mode == (GL_POINT & 0xF)) {
    for (SwVertex* v : {a, b, c})
      if (v->edgeFlag) sw->pointRoutine(gc, v);
  } else if (mode == (GL_LINE & 0xF)) {
    // Each edge flag belongs to the edge that starts at its vertex, so interior edges of a split
    // polygon can be left out.
    if (a->edgeFlag) sw->lineRoutine(gc, a, b);
    if (b->edgeFlag) sw->lineRoutine(gc, b, c);
    if (c->edgeFlag) sw->lineRoutine(gc, c, a);
  } else if (area != 0.0f && sw->polygonFill) {
    sw->polygonFill(gc, a, b, c);
  }
  for (SwVertex* v : {a, b, c}) v->color = v->frontColor, v->secondaryColor = v->frontSecondaryColor;
  if (pv) pv->color = pv->frontColor, pv->secondaryColor = pv->frontSecondaryColor;
}

// Run this again after a change to the state it reads: rasterFlags, culling, front face, polygon
// modes, render mode, smoothing or the drawable. swTriangle relies on the results.
void swChoosePolygonRoutine(GlContext* gc) {
  SwContext* sw = swOf(gc);
  if (sw->rasterFlags & RF_CULL_FACE) {
    switch (gc->cullFaceMode) {
      case GL_FRONT: sw->cullFaceSel = 0; break;
      case GL_BACK: sw->cullFaceSel = 1; break;
      case GL_FRONT_AND_BACK:
        // Returns before the facing setup, which swNoTriangle does not read.
        sw->polygonRoutine = swNoTriangle;
        sw->polygonFill = nullptr;
        return;
      default: break;
    }
  } else {
    sw->cullFaceSel = 2;
  }
  const DrawableDevice* d = gc->drawDevice;
  // An inverted default framebuffer mirrors y, which reverses the sign of a triangle's area and so
  // swaps which sign means front.
  const bool inverted = d && d->yInverted && gc->drawFramebufferName == 0;
  const bool ccw = gc->frontFace == GL_CCW, cw = gc->frontFace == GL_CW;
  // With y upward, (0,0), (4,0), (0,4) runs counter-clockwise and swTriangle computes an area of
  // 16, so positive is the front.
  if ((ccw && !inverted) || (cw && inverted)) {
    sw->faceOfNegativeArea = 1, sw->faceOfPositiveArea = 0;
  } else if (ccw || cw) {
    sw->faceOfNegativeArea = 0, sw->faceOfPositiveArea = 1;
  }
  sw->facesFlipped = inverted ? 1 : 0;
  sw->polygonModeFront = static_cast<uint8_t>(gc->polygonFrontMode & 0xF);
  sw->polygonModeBack = static_cast<uint8_t>(gc->polygonBackMode & 0xF);
  // Cleared first so that feedback and selection, which return early, do not keep a fill from an
  // earlier state.
  sw->polygonFill = nullptr;
  if (gc->renderMode == GL_FEEDBACK) {
    sw->polygonRoutine = swFeedbackTriangle;
    return;
  }
  if (gc->renderMode == GL_SELECT) {
    sw->polygonRoutine = swSelectTriangle;
    return;
  }
  sw->polygonRoutine = swTriangle;
  sw->polygonFill = gc->enables.polygonSmooth ? swFillTriangleSmooth : swFillTriangle;
  if (sw->rasterFlags & RF_FOG) {
    // The plain fill has to be saved before the fog wrapper takes its place; in the other order
    // the wrapper would end up calling itself.
    sw->polygonFillUnfogged = sw->polygonFill;
    sw->polygonFill = (sw->rasterFlags & RF_SMOOTH_SEEN) ? swFogTriangleSmooth : swFogTriangleFlat;
  }
}

}  // namespace zticd
