// The clipper of the software rasteriser. Vertices are taken from the batch
// by number, moved into the normalised clip space 0 <= X, Y, Z <= W, cut
// plane by plane (Sutherland-Hodgman for polygons and outlines, one cut per
// plane for lines) with new vertices from the work area's fixed pool, and
// appended to the clip output in window coordinates in the batch's layout.
#include "swrast/sw_clip.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "glcore/matrix_routines.h"

namespace zticd {

namespace {

using DistanceFn = float (*)(const ClipVertex* v, const float* plane);

// Each distance is zero on its plane, positive inside and negative beyond it. It is not a true
// length, since the steps use just its sign and the ratio of two distances to the same plane. The
// unnamed second parameter lets the six view volume tests share a signature with distUser, which
// alone reads a plane equation.
float distLeft(const ClipVertex* v, const float*) { return v->X; }
float distRight(const ClipVertex* v, const float*) { return v->W - v->X; }
float distBottom(const ClipVertex* v, const float*) { return v->Y; }
float distTop(const ClipVertex* v, const float*) { return v->W - v->Y; }
float distNear(const ClipVertex* v, const float*) { return v->Z; }
float distFar(const ClipVertex* v, const float*) { return v->W - v->Z; }
float distUser(const ClipVertex* v, const float* e) { return e[0] * v->X + e[1] * v->Y + e[2] * v->Z + e[3] * v->W; }

// A distance of exactly zero, -0.0 included, is inside, so a vertex on the plane is kept and not
// cut again.
bool outside(float d) { return d < 0.0f; }

// The floats of the texture-coordinate block that the layout word describes.
uint32_t textureFloats(uint32_t layout) {
  // Two-bit size codes 0, 1, 2, 3 stand for 2, 3, 4 and 1 floats. The set count is in bits 8 to 11
  // and the codes start at bit 16. For layout 0x00010200 there are two sets, set 0 with code 1 (3
  // floats) and set 1 with code 0 (2 floats), so the result is 5.
  static const uint32_t kComponents[4] = {2, 3, 4, 1};
  const uint32_t sets = (layout >> 8) & 0xF;
  uint32_t n = 0;
  for (uint32_t i = 0; i < sets && i < 8; ++i) n += kComponents[(layout >> (16 + 2 * i)) & 3];
  return n;
}

// t runs from `in` (0) to `far` (1). Equal ends give back the same value whatever t is, which
// keeps flat-shaded colours constant through the cuts.
void lerp(float* out, const float* in, const float* far, float t, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = in[i] + t * (far[i] - in[i]);
}

// Pool vertices are handed out in order and never returned singly; prepareInputs() empties the
// whole pool for the next primitive. Null means the pool is used up, and the polygon is then
// dropped.
ClipVertex* newVertex(SwWorkArea* wa) {
  if (wa->newVertexCount >= kClipPoolVertices) return nullptr;
  return &wa->pool[wa->newVertexCount++];
}

// The crossing of the edge from `in` toward `out` on a plane, or, on a view
// volume plane whose outside vertex has W 0, the inside vertex itself.
ClipVertex* crossing(SwWorkArea* wa, ClipVertex* in, ClipVertex* out, float t, bool viewVolume) {
  // Returning `in` puts the same vertex twice in a row in the output list, which makes a
  // zero-length edge and takes nothing from the pool.
  if (viewVolume && out->W == 0.0f) return in;
  ClipVertex* v = newVertex(wa);
  if (!v) return nullptr;
  swClipInterpolate(in, v, out, wa->layout, t, wa->twoSided);
  return v;
}

// One Sutherland-Hodgman step; flags (outline only) carries the flag of the
// edge that starts at each vertex. Returns the new count, or 0 when the
// lists or the pool would overflow.
uint32_t polygonStep(uint32_t n, SwWorkArea* wa, ClipVertex** in, ClipVertex** out, DistanceFn dist,
                     const float* plane, bool viewVolume, uint8_t* flags) {
  // The new flags are gathered aside because `flags` is still being read while output is produced,
  // and an output index can run ahead of the input index.
  uint8_t emitted[kClipPoolVertices + 1];
  uint32_t m = 0;
  // The walk starts with the edge from the last vertex to the first, so the output order can be
  // rotated against the input: with all vertices inside, A B C becomes C A B. Nothing after a step
  // may rely on a vertex keeping its position; flags move along with their vertices. n must not be
  // 0 here, which callers ensure by stopping below 3.
  ClipVertex* prev = in[n - 1];
  float dPrev = dist(prev, plane);
  uint8_t prevFlag = flags ? flags[n - 1] : 1;
  for (uint32_t i = 0; i < n; ++i) {
    ClipVertex* cur = in[i];
    const float dCur = dist(cur, plane);
    // One pass adds at most two vertices, the inside start and a crossing, so room for two is
    // checked once at the top.
    if (m + 2 > kClipPoolVertices) return 0;
    if (!outside(dPrev)) {
      emitted[m] = prevFlag;
      out[m++] = prev;
      if (outside(dCur)) {
        // dPrev is at least 0 and dCur below 0, so the divisor is positive. With distances 3 and
        // -1, t is 3 / 4. Both crossing cases interpolate from the inside vertex outward, so an
        // edge shared by two polygons and walked in opposite directions gives the same point.
        ClipVertex* x = crossing(wa, prev, cur, dPrev / (dPrev - dCur), viewVolume);
        if (!x) return 0;
        emitted[m] = 0;  // the edge from it runs along the plane
        out[m++] = x;
      }
    } else if (!outside(dCur)) {
      ClipVertex* x = crossing(wa, cur, prev, dCur / (dCur - dPrev), viewVolume);
      if (!x) return 0;
      // Take A, B, C with only B outside. The output is C, A, x1, x2 with flags fC, fA, 0, fB: C-A
      // and the cut edges A-x1 and x2-C keep their own flags, and only x1-x2, which lies along the
      // plane, is hidden.
      emitted[m] = prevFlag;  // it starts the inside part of the crossed edge
      out[m++] = x;
    }
    prev = cur;
    dPrev = dCur;
    prevFlag = flags ? flags[i] : 1;
  }
  if (flags) std::memcpy(flags, emitted, m);
  return m;
}

// One plane of a line: the pair is rewritten in place; 2 or 0.
uint32_t lineStep(ClipVertex** pair, SwWorkArea* wa, DistanceFn dist, const float* plane) {
  // The formula for t needs no case split: measured from pair[0], d0 / (d0 - d1) lies between 0
  // and 1 whichever end is outside. For d0 = -1 and d1 = 3 it is 0.25.
  const float d0 = dist(pair[0], plane), d1 = dist(pair[1], plane);
  if (outside(d0) && outside(d1)) return 0;
  if (!outside(d0) && !outside(d1)) return 2;
  // The new end is built aside and then copied over the outside record, so the pair's pointers
  // stay as they are, its direction is kept and no pool vertex is needed. The records pointed to
  // are changed for good.
  ClipVertex x;
  swClipInterpolate(pair[0], &x, pair[1], wa->layout, d0 / (d0 - d1), wa->twoSided);
  *pair[outside(d0) ? 0 : 1] = x;
  return 2;
}

}  // namespace

// The plane steps by plane: polygon, line and outline forms.
#define SW_CLIP_PLANE_STEPS(Name, dist)                                                                    \
  uint32_t swClipPolygon##Name(uint32_t n, SwWorkArea* wa, ClipVertex** in, ClipVertex** out, uint32_t) { \
    return polygonStep(n, wa, in, out, dist, nullptr, true, nullptr);                                   \
  }                                                                                                      \
  uint32_t swClipLine##Name(ClipVertex** pair, SwWorkArea* wa, uint32_t) {                               \
    return lineStep(pair, wa, dist, nullptr);                                                            \
  }                                                                                                      \
  uint32_t swClipOutline##Name(uint32_t n, SwWorkArea* wa, ClipVertex** in, ClipVertex** out, uint32_t) { \
    return polygonStep(n, wa, in, out, dist, nullptr, true, wa->outlineFlags);                          \
  }
// These steps pass a null plane, since their distance functions ignore it, and ask for the W 0
// rule of crossing(). The unnamed last parameter is ignored; two-sided colours follow
// wa->twoSided.
SW_CLIP_PLANE_STEPS(Left, distLeft)
SW_CLIP_PLANE_STEPS(Right, distRight)
SW_CLIP_PLANE_STEPS(Top, distTop)
SW_CLIP_PLANE_STEPS(Bottom, distBottom)
SW_CLIP_PLANE_STEPS(Near, distNear)
SW_CLIP_PLANE_STEPS(Far, distFar)
#undef SW_CLIP_PLANE_STEPS

uint32_t swClipPolygonUserPlane(uint32_t n, SwWorkArea* wa, ClipVertex** in, ClipVertex** out, uint32_t, uint32_t i) {
  // User planes do not use the W 0 rule, so such a vertex is interpolated like any other. The
  // plane row must be in the normalised clip space, as swUpdateClipPlanes() leaves it.
  return polygonStep(n, wa, in, out, distUser, wa->userPlanes[i], false, nullptr);
}
uint32_t swClipLineUserPlane(ClipVertex** pair, SwWorkArea* wa, uint32_t, uint32_t i) {
  return lineStep(pair, wa, distUser, wa->userPlanes[i]);
}
uint32_t swClipOutlineUserPlane(uint32_t n, SwWorkArea* wa, ClipVertex** in, ClipVertex** out, uint32_t, uint32_t i) {
  return polygonStep(n, wa, in, out, distUser, wa->userPlanes[i], false, wa->outlineFlags);
}

namespace {

using PolygonStepFn = uint32_t (*)(uint32_t, SwWorkArea*, ClipVertex**, ClipVertex**, uint32_t);
using LineStepFn = uint32_t (*)(ClipVertex**, SwWorkArea*, uint32_t);
// Ties a clip code bit to the three forms of the step it calls for. Near is kept out of the table
// because it has to run first and be followed by a recoding.
struct PlaneSteps {
  uint32_t bit;
  PolygonStepFn polygon;
  LineStepFn line;
  PolygonStepFn outline;
};
// After near: far, left, right, bottom, top.
const PlaneSteps kViewPlanes[5] = {
    {kClipFar, swClipPolygonFar, swClipLineFar, swClipOutlineFar},
    {kClipLeft, swClipPolygonLeft, swClipLineLeft, swClipOutlineLeft},
    {kClipRight, swClipPolygonRight, swClipLineRight, swClipOutlineRight},
    {kClipBottom, swClipPolygonBottom, swClipLineBottom, swClipOutlineBottom},
    {kClipTop, swClipPolygonTop, swClipLineTop, swClipOutlineTop},
};

// The code of a vertex the near step made: -0.0 counts as outside here.
uint32_t codeOf(const SwWorkArea* wa, const ClipVertex* v) {
  // The near bit is left out, as the near cut has just been made. Setting a bit too often is
  // harmless: it only causes the plane's step to run, and that step measures the distance again
  // and treats -0.0 as inside.
  uint32_t code = 0;
  if (std::signbit(v->X)) code |= kClipLeft;
  if (std::signbit(v->W - v->X)) code |= kClipRight;
  if (std::signbit(v->W - v->Y)) code |= kClipTop;
  if (std::signbit(v->Y)) code |= kClipBottom;
  if (std::signbit(v->W - v->Z)) code |= kClipFar;
  for (uint32_t i = 0; i < 6; ++i)
    if ((wa->userPlaneMask >> i & 1) && distUser(v, wa->userPlanes[i]) < 0.0f) code |= kClipUserPlane0 << i;
  return code;
}

// Rebuilds the union of codes from the vertices that survived the near cut, so planes crossed only
// by the removed ones are skipped. Later cuts need no recoding, because a point between two
// vertices inside a plane is inside it too.
uint32_t recodeNearVertices(const SwWorkArea* wa, ClipVertex** list, uint32_t n) {
  uint32_t all = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (list[i]->code & kClipNewVertex) list[i]->code = codeOf(wa, list[i]);
    all |= list[i]->code;
  }
  return all;
}

// Fills input record `slot` from batch vertex k.
void prepare(SwWorkArea* wa, uint32_t slot, uint32_t k) {
  // Converts to the clipper's own form, which append() converts back; a change to either the
  // coordinates or the attribute order here needs its mirror image there.
  ClipVertex* c = &wa->input[slot];
  const SwBatchAttributes& a = *wa->attributes;
  const float* p = reinterpret_cast<const float*>(wa->batchVertices) + static_cast<size_t>(k) * wa->strideFloats;
  c->code = wa->batchClipCodes[k];
  // With clip coordinates at hand, the range -w to w is moved to 0 to W: x = -w gives X = 0 and x
  // = w gives X = W.
  if (wa->batchClipSpace) {
    const float* s = wa->batchClipSpace + 4 * static_cast<size_t>(k);
    c->X = 0.5f * s[0] + 0.5f * s[3];
    c->Y = 0.5f * s[1] + 0.5f * s[3];
    c->Z = 0.5f * s[2] + 0.5f * s[3];
    c->W = s[3];
  } else {
    const SwWindowMap& m = wa->windowMap;
    // Without them the window map is undone. The fourth float of a batch vertex is 1 / W, so W is
    // recovered first and multiplied back into each coordinate. yScale is the negated viewport
    // height, hence the sign change in the unflipped case.
    c->W = 1.0f / p[3];
    c->X = (p[0] - m.xOffset) / m.xScale * c->W;
    if (wa->yFlipped) c->Y = (p[1] - (wa->flipHeight - wa->viewportY)) / m.yScale * c->W;
    else c->Y = (p[1] - wa->viewportY) / -m.yScale * c->W;
    // A depth range of zero length would divide by zero; with FLT_MAX, a depth equal to the offset
    // still gives Z = 0.
    const float r = m.depthScale != 0.0f ? 1.0f / m.depthScale : FLT_MAX;
    c->Z = (p[2] - m.depthOffset) * r * c->W;
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(p);
  auto argb = [&](float* to, int slotIndex) {
    const float* f = reinterpret_cast<const float*>(bytes + a.offset[slotIndex]);
    // The fourth float moves to the front; append() moves it back.
    to[0] = f[3], to[1] = f[0], to[2] = f[1], to[3] = f[2];
  };
  if (a.present[kSwAttrPointSize]) std::memcpy(&c->pointSize, bytes + a.offset[kSwAttrPointSize], 4);
  if (a.present[kSwAttrColor]) argb(c->color, kSwAttrColor);
  if (a.present[kSwAttrSecondaryColor]) argb(c->secondaryColor, kSwAttrSecondaryColor);
  if (wa->twoSided) {
    if (a.present[kSwAttrBackColor]) argb(c->backColor, kSwAttrBackColor);
    else std::memcpy(c->backColor, c->color, 16);
    if (a.present[kSwAttrBackSecondaryColor]) argb(c->backSecondaryColor, kSwAttrBackSecondaryColor);
    else std::memcpy(c->backSecondaryColor, c->secondaryColor, 16);
  }
  if (a.present[kSwAttrFog]) std::memcpy(&c->fogCoord, bytes + a.offset[kSwAttrFog], 4);
  // Texture coordinates are packed without gaps, so a set's position depends on the sizes before
  // it. These sizes must add up to what textureFloats() reads from the layout word, or the cuts
  // would interpolate too few or too many floats.
  float* t = c->texCoord;
  for (uint32_t u = 0; u < a.textureSets; ++u) {
    std::memcpy(t, bytes + a.offset[kSwAttrTexture + u], 4u * a.textureComponents[u]);
    t += a.textureComponents[u];
  }
}

void prepareInputs(SwWorkArea* wa, const uint32_t* v, uint32_t n) {
  wa->newVertexCount = 0;
  for (uint32_t i = 0; i < n; ++i) prepare(wa, i, v[i]);
  if (!wa->flatShading) return;
  // Flat shading copies the provoking vertex's colours to all vertices before cutting, because the
  // cuts may remove or reorder that vertex. An index beyond the primitive falls back to the last
  // vertex: index 2 on a line uses vertex 1.
  const ClipVertex& p = wa->input[wa->provokingIndex < n ? wa->provokingIndex : n - 1];
  for (uint32_t i = 0; i < n; ++i) {
    ClipVertex& c = wa->input[i];
    std::memcpy(c.color, p.color, 16);
    std::memcpy(c.secondaryColor, p.secondaryColor, 16);
    std::memcpy(c.backColor, p.backColor, 16);
    std::memcpy(c.backSecondaryColor, p.backSecondaryColor, 16);
  }
}

// Appends the final list in window coordinates; returns J, the vertex
// count before the append.
uint32_t append(SwWorkArea* wa, ClipVertex** list, uint32_t n) {
  const uint32_t J = wa->clipVertexCount;
  const SwWindowMap& m = wa->windowMap;
  const SwBatchAttributes& a = *wa->attributes;
  for (uint32_t k = 0; k < n; ++k) {
    const ClipVertex* c = list[k];
    float* out = reinterpret_cast<float*>(wa->clipOutputVertices) + static_cast<size_t>(J + k) * wa->strideFloats;
    // The divide by W is put off until here so that the cuts can interpolate linearly in clip
    // space. The reciprocal is also stored as the fourth float, the form prepare() reads back.
    const float q = 1.0f / c->W;
    out[0] = c->X * q * m.xScale + m.xOffset;
    out[1] = wa->yFlipped ? c->Y * q * m.yScale + (wa->flipHeight - wa->viewportY)
                          : c->Y * q * -m.yScale + wa->viewportY;
    float z = c->Z * q * m.depthScale + m.depthOffset;
    // Rounding in the cuts and in the map can push a depth slightly past the ends, so it is held
    // to 0 to 1.
    out[2] = z < 0.0f ? 0.0f : z > 1.0f ? 1.0f : z;
    out[3] = q;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
    auto rgba = [&](int slotIndex, const float* from) {
      float* f = reinterpret_cast<float*>(bytes + a.offset[slotIndex]);
      f[0] = from[1], f[1] = from[2], f[2] = from[3], f[3] = from[0];
    };
    if (a.present[kSwAttrPointSize]) std::memcpy(bytes + a.offset[kSwAttrPointSize], &c->pointSize, 4);
    if (a.present[kSwAttrColor]) rgba(kSwAttrColor, c->color);
    if (a.present[kSwAttrSecondaryColor]) rgba(kSwAttrSecondaryColor, c->secondaryColor);
    // Back colours the clipper did not carry take the front ones.
    if (a.present[kSwAttrBackColor]) rgba(kSwAttrBackColor, wa->twoSided ? c->backColor : c->color);
    if (a.present[kSwAttrBackSecondaryColor])
      rgba(kSwAttrBackSecondaryColor, wa->twoSided ? c->backSecondaryColor : c->secondaryColor);
    if (a.present[kSwAttrFog]) std::memcpy(bytes + a.offset[kSwAttrFog], &c->fogCoord, 4);
    const float* t = c->texCoord;
    for (uint32_t u = 0; u < a.textureSets; ++u) {
      std::memcpy(bytes + a.offset[kSwAttrTexture + u], t, 4u * a.textureComponents[u]);
      t += a.textureComponents[u];
    }
  }
  wa->clipVertexCount = J + n;
  return J;
}

// Cuts the polygon of the n input records; the final list, or 0.
uint32_t clipPolygon(SwWorkArea* wa, uint32_t n, bool outline, ClipVertex*** result) {
  // The lists hold pointers to input records and pool vertices, so swapping them after each step
  // copies no vertex. If no code bit is set, the result is the input itself.
  ClipVertex** in = wa->lists[0];
  ClipVertex** out = wa->lists[1];
  uint32_t all = 0;
  for (uint32_t i = 0; i < n; ++i) {
    in[i] = &wa->input[i];
    all |= wa->input[i].code;
  }
  // The step's call is evaluated as the argument, before the body swaps the lists, so it still
  // sees the old `in` and `out`. Afterwards `in` is the newest list.
  auto step = [&](uint32_t count) {
    ClipVertex** t = in;
    in = out;
    out = t;
    return count;
  };
  if (all & kClipNear) {
    n = step(outline ? swClipOutlineNear(n, wa, in, out, wa->twoSided) : swClipPolygonNear(n, wa, in, out, wa->twoSided));
    // Fewer than three vertices leave no area. This also catches the 0 of an overflow, and keeps
    // the next step from reading in[n - 1] of an empty list.
    if (n < 3) return 0;
    all = recodeNearVertices(wa, in, n);
  }
  for (const PlaneSteps& p : kViewPlanes) {
    if (!(all & p.bit)) continue;
    n = step(outline ? p.outline(n, wa, in, out, wa->twoSided) : p.polygon(n, wa, in, out, wa->twoSided));
    if (n < 3) return 0;
  }
  for (uint32_t i = 0; i < 6; ++i) {
    if (!(all & (kClipUserPlane0 << i))) continue;
    n = step(outline ? swClipOutlineUserPlane(n, wa, in, out, wa->twoSided, i)
                     : swClipPolygonUserPlane(n, wa, in, out, wa->twoSided, i));
    if (n < 3) return 0;
  }
  *result = in;
  return n;
}

// d is ignored unless quad is nonzero. A return of 0 means nothing was appended and the output
// counts are unchanged. For outlines, wa->outlineFlags must hold one flag per input vertex on
// entry, since the steps rewrite it in place.
uint32_t clipTriangleOrQuad(SwWorkArea* wa, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t quad,
                            bool outline) {
  const uint32_t v[4] = {a, b, c, d};
  const uint32_t n0 = quad ? 4 : 3;
  prepareInputs(wa, v, n0);
  ClipVertex** list = nullptr;
  const uint32_t n = clipPolygon(wa, n0, outline, &list);
  if (n < 3) return 0;
  const uint32_t J = append(wa, list, n);
  uint32_t* idx = wa->clipOutputIndices + wa->clipIndexCount;
  uint8_t* ef = wa->clipOutputEdgeFlags + wa->clipIndexCount;
  // The convex result becomes a fan of n - 2 triangles around its first vertex. Only polygon sides
  // may show in an outline, never the fan's inner diagonals. For n = 5 the flags are f0 f1 0, then
  // 0 f2 0, then 0 f3 f4.
  for (uint32_t k = 1; k + 1 < n; ++k) {
    *idx++ = J;
    *idx++ = J + k;
    *idx++ = J + k + 1;
    if (outline) {
      *ef++ = k == 1 ? wa->outlineFlags[0] : 0;
      *ef++ = wa->outlineFlags[k];
      *ef++ = k == n - 2 ? wa->outlineFlags[n - 1] : 0;
    } else {
      *ef++ = 1, *ef++ = 1, *ef++ = 1;
    }
  }
  wa->clipIndexCount += 3 * (n - 2);
  return n;
}

}  // namespace

// Treats X, Y, Z and W as four consecutive floats. Point size is not interpolated but taken from
// `in`, and attributes missing from the layout are left unwritten in `out`. The code is replaced
// by the new-vertex mark, which the recoding after the near cut looks for.
void swClipInterpolate(const ClipVertex* in, ClipVertex* out, const ClipVertex* far, uint32_t layout, float t,
                       uint32_t twoSided) {
  lerp(&out->X, &in->X, &far->X, t, 4);
  out->pointSize = in->pointSize;
  if (layout & kSwLayoutColor) lerp(out->color, in->color, far->color, t, 4);
  if (layout & kSwLayoutSecondaryColor) lerp(out->secondaryColor, in->secondaryColor, far->secondaryColor, t, 4);
  if (twoSided) {
    if (layout & kSwLayoutColor) lerp(out->backColor, in->backColor, far->backColor, t, 4);
    if (layout & kSwLayoutSecondaryColor)
      lerp(out->backSecondaryColor, in->backSecondaryColor, far->backSecondaryColor, t, 4);
  }
  if (layout & kSwLayoutFog) out->fogCoord = in->fogCoord + t * (far->fogCoord - in->fogCoord);
  lerp(out->texCoord, in->texCoord, far->texCoord, t, textureFloats(layout));
  out->code = kClipNewVertex;
}

// Works on the input records in place, following the same order as polygons: near, recoding, the
// other view planes, user planes. It returns 2, or 0 with nothing appended once a plane has both
// ends outside.
uint32_t swClipLine(SwWorkArea* wa, uint32_t v0, uint32_t v1) {
  const uint32_t v[2] = {v0, v1};
  prepareInputs(wa, v, 2);
  ClipVertex* pair[2] = {&wa->input[0], &wa->input[1]};
  uint32_t all = pair[0]->code | pair[1]->code;
  if (all & kClipNear) {
    if (swClipLineNear(pair, wa, 0) < 2) return 0;
    all = 0;
    for (ClipVertex* c : pair) {
      if (c->code & kClipNewVertex) c->code = codeOf(wa, c);
      all |= c->code;
    }
  }
  for (const PlaneSteps& p : kViewPlanes)
    if ((all & p.bit) && p.line(pair, wa, 0) < 2) return 0;
  for (uint32_t i = 0; i < 6; ++i)
    if ((all & (kClipUserPlane0 << i)) && swClipLineUserPlane(pair, wa, 0, i) < 2) return 0;
  const uint32_t J = append(wa, pair, 2);
  wa->clipOutputIndices[wa->clipIndexCount] = J;
  wa->clipOutputIndices[wa->clipIndexCount + 1] = J + 1;
  wa->clipOutputEdgeFlags[wa->clipIndexCount] = 1;
  wa->clipOutputEdgeFlags[wa->clipIndexCount + 1] = 1;
  wa->clipIndexCount += 2;
  return 2;
}

uint32_t swClipTriangle(SwWorkArea* wa, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t quad) {
  return clipTriangleOrQuad(wa, a, b, c, d, quad, false);
}

uint32_t swClipTriangleOutline(SwWorkArea* wa, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t quad) {
  return clipTriangleOrQuad(wa, a, b, c, d, quad, true);
}

void swUpdateViewportTransform(SwWorkArea* wa, GlContext* gc) {
  const GcRect& v = gc->viewport;
  // An empty viewport keeps the previous map, since a zero scale would break the divisions in
  // prepare().
  if (v.width == 0 || v.height == 0) return;
  SwWindowMap& m = wa->windowMap;
  m.xScale = static_cast<float>(v.width);
  m.yScale = -static_cast<float>(v.height);
  m.depthScale = gc->depthRange[1] - gc->depthRange[0];
  m.xOffset = static_cast<float>(v.x);
  m.yBase = static_cast<float>(v.y + v.height);
  m.depthOffset = gc->depthRange[0];
  m.drawableHeight = gc->drawDevice ? static_cast<float>(gc->drawDevice->lastHeight) : -1.0f;
  wa->viewportY = static_cast<float>(v.y);
}

void swUpdateClipPlanes(GlContext* gc, SwWorkArea* wa) {
  if (wa->clipPlanesDirty) {
    // N maps clip space to the normalised clip space.
    static const float kN[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f};
    // np takes eye coordinates through the projection and then N; without a projection it is N
    // alone. The inverse is cached in the work area, so a change of planes alone does not repeat
    // the inversion.
    GcMatrix np = {};
    const MatrixRecord* projection = gc->transform.projection.top;
    if (projection) gcMatrixMultiply(np.m, projection->matrix.m, kN);
    else std::memcpy(np.m, kN, sizeof kN);
    GcMatrix inverse = {};
    gcMatrixIdentity(&inverse);
    gcMatrixInvert(&inverse, &np);  // the inverse, transposed
    gcMatrixTranspose(inverse.m, wa->eyeToNormalised);
  }
  // A plane's value at a point must be the same in both spaces, which is why the row is multiplied
  // by the inverse. With N alone, the plane (1, 0, 0, 0) becomes (2, 0, 0, -1), and 2X - W is
  // again x. Disabled planes are passed over and keep old rows, so enabling one needs one of these
  // marks set.
  if (wa->clipPlanesDirty || wa->windowMapDirty || wa->clipPlanesChanged) {
    for (int i = 0; i < kGcClipPlanes; ++i) {
      if (!(gc->enables.clipPlanes >> i & 1)) continue;
      // The plane as a row times the inverse.
      const float* e = gc->clipPlanes[i];
      const float* m = wa->eyeToNormalised;
      for (int j = 0; j < 4; ++j)
        wa->userPlanes[i][j] = e[0] * m[4 * j] + e[1] * m[4 * j + 1] + e[2] * m[4 * j + 2] + e[3] * m[4 * j + 3];
    }
  }
  // Cleared only after both blocks, because clipPlanesDirty is tested by each of them.
  wa->clipPlanesDirty = 0;
  wa->windowMapDirty = 0;
  wa->clipPlanesChanged = 0;
}

}  // namespace zticd
