// Evaluators: glMap1/2, glMapGrid, glEvalCoord/Point/Mesh and glGetMap.
#include "glcore/evaluators.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "glcore/state_neighbours.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// Describes one evaluator target: how many floats a control point has and the point that the
// initial map holds. The same table serves one- and two-dimensional maps, since their targets run
// in the same order.
struct MapKind {
  int32_t k;
  float defaultValue[4];
};

// In target order: COLOR_4, INDEX, NORMAL, TEXTURE_COORD_1..4, VERTEX_3, VERTEX_4.
constexpr MapKind kMapKinds[kGcMapKinds] = {
    {4, {1, 1, 1, 1}}, {1, {1, 0, 0, 0}}, {3, {0, 0, 1, 0}}, {1, {0, 0, 0, 0}}, {2, {0, 0, 0, 0}},
    {3, {0, 0, 0, 0}}, {4, {0, 0, 0, 1}}, {3, {0, 0, 0, 0}}, {4, {0, 0, 0, 1}},
};

// These numbers are the distance of a target from GL_MAP1_COLOR_4 or GL_MAP2_COLOR_4, and they
// index the map records, the point arrays and the enable flags alike. The texture entries must
// stay consecutive because code computes kTex1 + n - 1 for n components.
enum : int { kColor = 0, kIndex = 1, kNormal = 2, kTex1 = 3, kTex2 = 4, kTex3 = 5, kTex4 = 6, kVertex3 = 7, kVertex4 = 8 };

// Flags of an EvalRowRecord. Bits 8 and up carry the number of texture coordinate components, so
// new flags must stay below 0x100. A vertex with colour, two texture coordinates and a
// three-component position has 0x1 + 0x4 + 0x8 + 0x200 = 0x20D.
constexpr uint32_t kRowColor = 0x1;
constexpr uint32_t kRowNormal = 0x2;
constexpr uint32_t kRowTexCoord = 0x4;
constexpr uint32_t kRowVertex3 = 0x8;
constexpr uint32_t kRowVertex4 = 0x10;

using Vec1Fn = void (*)(const GLfloat*);
using BeginFn = void (*)(GLenum);
using EndFn = void (*)();

// The entry is asked for again at each call, so evaluated values travel through the active
// dispatch table just as if the application had issued them.
inline Vec1Fn vecEntry(GlContext* gc, int slot) { return reinterpret_cast<Vec1Fn>(gcActiveEntry(gc, slot)); }
inline void callBegin(GlContext* gc, GLenum mode) { reinterpret_cast<BeginFn>(gcActiveEntry(gc, kGlSlotBegin))(mode); }
inline void callEnd(GlContext* gc) { reinterpret_cast<EndFn>(gcActiveEntry(gc, kGlSlotEnd))(); }

// Indexed by component count. Entry 0 is a filler that must not be called; callers test for a
// count of zero first.
constexpr int kTexSlots[5] = {0, kGlSlotTexCoord1fv, kGlSlotTexCoord2fv, kGlSlotTexCoord3fv, kGlSlotTexCoord4fv};

// Entry pattern of the setters: refused inside glBegin/glEnd.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

inline float gridParameter(const MapGridAxis& g, int32_t i) {
  // The last grid point returns the end value itself, since step times n can miss it by a rounding
  // error and leave a gap to a neighbouring patch. Inside the grid, a = 0, b = 1, n = 4 and i = 3
  // give 0.25 * 3 + 0 = 0.75.
  if (i == g.n) return g.b;
  const float step = static_cast<float>((g.b - g.a) / static_cast<float>(g.n));
  return step * static_cast<float>(i) + g.a;
}

// The u basis (and derivative) for (order, t), reused while both match.
const float* uBasis(EvalBasisScratch* s, int32_t order, float t, bool derivative) {
  // Exact comparison of floats is intended: only an identical parameter may reuse the basis. A
  // basis stored with its derivative also serves a plain request, but a plain one is computed
  // again when the derivative is wanted. Colour and vertex maps of equal order and domain thus
  // share the work for one coordinate.
  if (s->uOrder != order || s->uT != t || (derivative && !s->uDerivative)) {
    if (derivative) gcEvalBernsteinWithDerivative(s->u, s->du, order, t);
    else gcEvalBernstein(s->u, order, t);
    s->uOrder = order;
    s->uT = t;
    s->uDerivative = derivative ? 1 : 0;
  }
  return s->u;
}

const float* vBasis(EvalBasisScratch* s, int32_t order, float t, bool derivative) {
  // Kept apart from the u side, so a change of one parameter or order does not discard the other
  // basis.
  if (s->vOrder != order || s->vT != t || (derivative && !s->vDerivative)) {
    if (derivative) gcEvalBernsteinWithDerivative(s->v, s->dv, order, t);
    else gcEvalBernstein(s->v, order, t);
    s->vOrder = order;
    s->vT = t;
    s->vDerivative = derivative ? 1 : 0;
  }
  return s->v;
}

// false when the domain is empty (nothing evaluated).
bool evalMap1(EvaluatorState* e, int kind, float u, float* out) {
  const Map1Record& m = e->map1[kind];
  if (m.u1 == m.u2) return false;
  // Moves u from the map's domain to 0..1: with u1 = 2 and u2 = 6, u = 3 gives 0.25. Nothing is
  // clamped, so a u outside the domain extrapolates the curve. The test above keeps the divisor
  // from being zero.
  const float t = (u - m.u1) / (m.u2 - m.u1);
  const float* b = uBasis(&e->basis, m.order, t, false);
  const float* p = e->points1[kind];
  for (int c = 0; c < m.k; ++c) {
    float sum = 0.0f;
    // Control points are stored without gaps, so component c of point j is at j * k + c. For order
    // 2 with values 0 and 10, t = 0.25 weighs them 0.75 and 0.25 and gives 2.5.
    for (int j = 0; j < m.order; ++j) sum += b[j] * p[j * m.k + c];
    out[c] = sum;
  }
  return true;
}

// With du and dv given, the partial derivatives as well.
bool evalMap2(EvaluatorState* e, int kind, float u, float v, float* out, float* du, float* dv) {
  const Map2Record& m = e->map2[kind];
  if (m.u1 == m.u2 || m.v1 == m.v2) return false;
  // Asking for du also requires dv, since both are written below without a further test.
  const bool derivative = du != nullptr;
  const float s = (u - m.u1) / (m.u2 - m.u1);
  const float t = (v - m.v1) / (m.v2 - m.v1);
  const float* bu = uBasis(&e->basis, m.uorder, s, derivative);
  const float* bv = vBasis(&e->basis, m.vorder, t, derivative);
  const float* p = e->points2[kind];
  for (int c = 0; c < m.k; ++c) {
    float sum = 0.0f, sumU = 0.0f, sumV = 0.0f;
    for (int i = 0; i < m.uorder; ++i) {
      for (int j = 0; j < m.vorder; ++j) {
        // The v index runs fastest. With vorder 4 and three components, point i = 1, j = 2 starts
        // at (1 * 4 + 2) * 3 = 18; the copy routines produce this layout.
        const float value = p[(i * m.vorder + j) * m.k + c];
        sum += bu[i] * bv[j] * value;
        // The partial derivatives refer to the 0..1 parameters and lack the constant factor of
        // order - 1. That is enough for a normal, whose length is divided out afterwards, but not
        // for a true tangent vector.
        if (derivative) {
          sumU += e->basis.du[i] * bv[j] * value;
          sumV += bu[i] * e->basis.dv[j] * value;
        }
      }
    }
    out[c] = sum;
    if (derivative) {
      du[c] = sumU;
      dv[c] = sumV;
    }
  }
  return true;
}

void normalise(float* n) {
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A zero vector, as from a patch that collapses to a point, stays zero instead of turning into
  // NaN.
  if (length == 0.0f) return;
  n[0] /= length;
  n[1] /= length;
  n[2] /= length;
}

// The output must not overlap either input, because its components are written while the inputs
// are still being read.
void cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The first enabled texture-coordinate map, 4 down to 1; 0 when none.
int firstTexCoordMap(const uint8_t* enables) {
  // With several texture maps enabled, the one with the most components wins and the rest are
  // ignored.
  for (int n = 4; n >= 1; --n)
    if (enables[kTex1 + n - 1]) return n;
  return 0;
}

// Holds the current values while an evaluation uses the context's own arrays as its workspace. In
// GL an evaluated coordinate must not change the current colour, normal or texture coordinates, so
// they are put back afterwards. The active texture unit must stay the same between saving and
// restoring, as only that unit is kept.
struct SavedCurrent {
  float color[4];
  float normal[3];
  float texCoord[4];
};

void saveCurrent(GlContext* gc, SavedCurrent* s) {
  std::memcpy(s->color, gc->currentColor, sizeof s->color);
  std::memcpy(s->normal, gc->currentNormal, sizeof s->normal);
  std::memcpy(s->texCoord, gc->currentTexCoords[gc->activeTextureUnit], sizeof s->texCoord);
}

void restoreCurrent(GlContext* gc, const SavedCurrent* s) {
  std::memcpy(gc->currentColor, s->color, sizeof s->color);
  std::memcpy(gc->currentNormal, s->normal, sizeof s->normal);
  std::memcpy(gc->currentTexCoords[gc->activeTextureUnit], s->texCoord, sizeof s->texCoord);
}

bool map1TargetKind(GLenum target, int* kind) {
  // The nine targets are consecutive, so a range test is enough; kind is written only when the
  // target matches.
  if (target < GL_MAP1_COLOR_4 || target > GL_MAP1_VERTEX_4) return false;
  *kind = static_cast<int>(target - GL_MAP1_COLOR_4);
  return true;
}

bool map2TargetKind(GLenum target, int* kind) {
  if (target < GL_MAP2_COLOR_4 || target > GL_MAP2_VERTEX_4) return false;
  *kind = static_cast<int>(target - GL_MAP2_COLOR_4);
  return true;
}

// Checks, then resizes the array; a failed allocation keeps the old map.
template <typename T>
void map1(GLenum target, T u1, T u2, GLint stride, GLint order, const T* points) {
  GlContext* gc = enter();
  if (!gc) return;
  int kind = 0;
  if (!map1TargetKind(target, &kind)) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  const int32_t k = kMapKinds[kind].k;
  // These limits protect later steps: equal ends would make the domain empty, the order bounds the
  // basis arrays and the query buffer, and a stride below k would make points overlap. Strides
  // count values, not bytes, so a GL_MAP1_VERTEX_3 map needs at least 3.
  if (u1 == u2 || order < 1 || order > kGcMaxEvalOrder || stride < k) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  // Deferred drawing is finished before the map changes; a call refused above has not disturbed
  // it.
  gcFlushDeferred(gc);
  EvaluatorState& e = gc->evaluators;
  // The result goes to a separate variable first, because the old block is still in use if the
  // resize fails. An order 4 colour map takes 4 * 4 floats, or 64 bytes.
  void* grown = gc->services.realloc(gc, e.points1[kind], static_cast<uint32_t>(order * k) * sizeof(float));
  if (!grown) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  e.points1[kind] = static_cast<float*>(grown);
  e.map1[kind].order = order;
  e.map1[kind].u1 = static_cast<float>(u1);
  e.map1[kind].u2 = static_cast<float>(u2);
  // The type decides at compile time between the float copy and the narrowing double copy. Points
  // are stored as floats either way.
  if constexpr (sizeof(T) == sizeof(float)) gcCopyMap1fPoints(e.points1[kind], k, stride, order, points);
  else gcCopyMap1dPoints(e.points1[kind], k, stride, order, points);
}

template <typename T>
void map2(GLenum target, T u1, T u2, GLint ustride, GLint uorder, T v1, T v2, GLint vstride, GLint vorder,
          const T* points) {
  GlContext* gc = enter();
  if (!gc) return;
  int kind = 0;
  if (!map2TargetKind(target, &kind)) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  const int32_t k = kMapKinds[kind].k;
  if (uorder < 1 || uorder > kGcMaxEvalOrder || vorder < 1 || vorder > kGcMaxEvalOrder || u1 == u2 || v1 == v2 ||
      ustride < k || vstride < k) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcFlushDeferred(gc);
  EvaluatorState& e = gc->evaluators;
  // Order, domain and points are replaced only after this succeeds, so the record and the array
  // always describe the same map.
  void* grown =
      gc->services.realloc(gc, e.points2[kind], static_cast<uint32_t>(uorder * vorder * k) * sizeof(float));
  if (!grown) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  e.points2[kind] = static_cast<float*>(grown);
  Map2Record& m = e.map2[kind];
  m.uorder = uorder;
  m.vorder = vorder;
  m.u1 = static_cast<float>(u1);
  m.u2 = static_cast<float>(u2);
  m.v1 = static_cast<float>(v1);
  m.v2 = static_cast<float>(v2);
  if constexpr (sizeof(T) == sizeof(float)) gcCopyMap2fPoints(e.points2[kind], k, ustride, uorder, vstride, vorder, points);
  else gcCopyMap2dPoints(e.points2[kind], k, ustride, uorder, vstride, vorder, points);
}

template <typename T>
void mapGrid1(GLint un, T u1, T u2) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  gc->evaluators.grid1 = {static_cast<float>(u1), static_cast<float>(u2), un};
}

template <typename T>
void mapGrid2(GLint un, T u1, T u2, GLint vn, T v1, T v2) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  gc->evaluators.grid2u = {static_cast<float>(u1), static_cast<float>(u2), un};
  gc->evaluators.grid2v = {static_cast<float>(v1), static_cast<float>(v2), vn};
}

// Gathers a map's values for a query as floats into out; the count, or -1
// after a recorded error. isOrder tells the integer form to pass them as is.
int32_t gatherMap(GlContext* gc, GLenum target, GLenum query, float* out, bool* isOrder) {
  int kind = 0;
  const bool one = map1TargetKind(target, &kind);
  // When the target is not a one-dimensional one, the second test fills in kind. A bad target and
  // a bad query end in the same error.
  if ((!one && !map2TargetKind(target, &kind)) || (query != GL_COEFF && query != GL_ORDER && query != GL_DOMAIN)) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return -1;
  }
  const EvaluatorState& e = gc->evaluators;
  *isOrder = query == GL_ORDER;
  if (one) {
    const Map1Record& m = e.map1[kind];
    // The comma expression stores the values and returns how many were stored.
    if (query == GL_ORDER) return out[0] = static_cast<float>(m.order), 1;
    if (query == GL_DOMAIN) return out[0] = m.u1, out[1] = m.u2, 2;
    std::memcpy(out, e.points1[kind], static_cast<size_t>(m.order * m.k) * sizeof(float));
    return m.order * m.k;
  }
  const Map2Record& m = e.map2[kind];
  if (query == GL_ORDER) return out[0] = static_cast<float>(m.uorder), out[1] = static_cast<float>(m.vorder), 2;
  if (query == GL_DOMAIN) return out[0] = m.u1, out[1] = m.u2, out[2] = m.v1, out[3] = m.v2, 4;
  std::memcpy(out, e.points2[kind], static_cast<size_t>(m.uorder * m.vorder * m.k) * sizeof(float));
  return m.uorder * m.vorder * m.k;
}

// Room for the largest answer: a two-dimensional map of maximum order in both directions with four
// components. The order checks in map1 and map2 keep the coefficient copies within it.
constexpr int kGatherFloats = kGcMaxEvalOrder * kGcMaxEvalOrder * 4;

}  // namespace

// Accepts one- and two-dimensional targets alike, so both normal targets answer 3; anything else
// gives -1 and records no error.
int32_t gcMapTargetComponents(uint32_t target) {
  int kind = 0;
  if (map1TargetKind(target, &kind) || map2TargetKind(target, &kind)) return kMapKinds[kind].k;
  return -1;
}

int32_t gcInitEvaluatorState(GlContext* gc) {
  EvaluatorState& e = gc->evaluators;
  // Clearing the record first means that a failure halfway leaves null in the arrays not yet
  // allocated, and gcFreeEvaluatorState can then release the rest.
  std::memset(&e, 0, sizeof e);
  for (int kind = 0; kind < kGcMapKinds; ++kind) {
    const int32_t k = kMapKinds[kind].k;
    // Each map starts with order 1 on the domain 0..1, so it evaluates to its single default point
    // for any parameter.
    e.map1[kind] = {k, 1, 0.0f, 1.0f};
    e.map2[kind] = {k, 1, 1, 0.0f, 1.0f, 0.0f, 1.0f};
    e.points1[kind] = static_cast<float*>(gc->services.alloc(gc, k * sizeof(float)));
    e.points2[kind] = static_cast<float*>(gc->services.alloc(gc, k * sizeof(float)));
    if (!e.points1[kind] || !e.points2[kind]) return 0;
    std::memcpy(e.points1[kind], kMapKinds[kind].defaultValue, k * sizeof(float));
    std::memcpy(e.points2[kind], kMapKinds[kind].defaultValue, k * sizeof(float));
  }
  e.grid1 = {0.0f, 1.0f, 1};
  e.grid2u = {0.0f, 1.0f, 1};
  e.grid2v = {0.0f, 1.0f, 1};
  // The current normal and texture coordinates start at their GL defaults.
  gc->currentNormal[0] = gc->currentNormal[1] = 0.0f;
  gc->currentNormal[2] = 1.0f;
  for (float* t : gc->currentTexCoords) t[0] = t[1] = t[2] = 0.0f, t[3] = 1.0f;
  return 1;
}

// Works on a partly initialised state because null arrays are skipped, and resetting the pointers
// makes a second call do nothing. The order and domain records are not reset, so maps must not be
// evaluated afterwards.
void gcFreeEvaluatorState(GlContext* gc) {
  EvaluatorState& e = gc->evaluators;
  for (int kind = 0; kind < kGcMapKinds; ++kind) {
    if (e.points1[kind]) gc->services.free(gc, e.points1[kind]);
    if (e.points2[kind]) gc->services.free(gc, e.points2[kind]);
    e.points1[kind] = nullptr;
    e.points2[kind] = nullptr;
  }
}

// Computes the Bernstein weights by raising the degree one step at a time inside the same array,
// which must have room for order floats. The weights add up to 1 apart from rounding.
void gcEvalBernstein(float* basis, int32_t order, float t) {
  basis[0] = 1.0f;
  if (order < 2) return;
  const float s = 1.0f - t;
  basis[0] = s;
  basis[1] = t;
  for (int32_t n = 2; n < order; ++n) {
    basis[n] = t * basis[n - 1];
    // Going downwards is essential, as each entry needs its lower neighbour's value from the
    // previous degree. For order 3 and t = 0.25 the start {0.75, 0.25} becomes {0.5625, 0.375,
    // 0.0625}.
    for (int32_t m = n - 1; m >= 1; --m) basis[m] = s * basis[m] + t * basis[m - 1];
    basis[0] = s * basis[0];
  }
}

// The derivative of a Bernstein basis is made of differences of the basis one degree lower, so
// that one is computed first and raised by a final step afterwards. The factor order - 1 is left
// out.
void gcEvalBernsteinWithDerivative(float* basis, float* derivative, int32_t order, float t) {
  if (order < 2) {
    basis[0] = 1.0f;
    derivative[0] = 0.0f;
    return;
  }
  if (order == 2) {
    basis[0] = 1.0f - t;
    basis[1] = t;
    derivative[0] = -1.0f;
    derivative[1] = 1.0f;
    return;
  }
  gcEvalBernstein(basis, order - 1, t);
  const int32_t last = order - 1;
  // The differences must be taken before the array is raised to full degree below. For order 3 and
  // t = 0.25 the lower basis {0.75, 0.25} gives {-0.75, 0.5, 0.25}, half of the exact derivative.
  derivative[0] = -basis[0];
  for (int32_t m = 1; m < last; ++m) derivative[m] = basis[m - 1] - basis[m];
  derivative[last] = basis[last - 1];
  const float s = 1.0f - t;
  basis[last] = t * basis[last - 1];
  for (int32_t m = last - 1; m >= 1; --m) basis[m] = s * basis[m] + t * basis[m - 1];
  basis[0] = s * basis[0];
}

void gcCopyMap1fPoints(float* out, int32_t k, int32_t stride, int32_t order, const float* points) {
  // Points without gaps are copied in one block. Otherwise k floats are taken from each stride and
  // the padding between them is skipped.
  if (stride == k) {
    std::memcpy(out, points, static_cast<size_t>(order * k) * sizeof(float));
    return;
  }
  for (int32_t i = 0; i < order; ++i, points += stride, out += k) std::memcpy(out, points, k * sizeof(float));
}

void gcCopyMap1dPoints(float* out, int32_t k, int32_t stride, int32_t order, const double* points) {
  for (int32_t i = 0; i < order; ++i, points += stride)
    for (int32_t c = 0; c < k; ++c) *out++ = static_cast<float>(points[c]);
}

void gcCopyMap2fPoints(float* out, int32_t k, int32_t ustride, int32_t uorder, int32_t vstride, int32_t vorder,
                       const float* points) {
  // One block is right only if v runs fastest and neither direction has gaps, for example k = 3,
  // vorder = 4, vstride = 3 and ustride = 12. A map with the u points adjacent goes through the
  // loop, which reorders it.
  if (vstride == k && ustride == k * vorder) {
    std::memcpy(out, points, static_cast<size_t>(uorder * vorder * k) * sizeof(float));
    return;
  }
  for (int32_t i = 0; i < uorder; ++i)
    for (int32_t j = 0; j < vorder; ++j, out += k) std::memcpy(out, points + i * ustride + j * vstride, k * sizeof(float));
}

void gcCopyMap2dPoints(float* out, int32_t k, int32_t ustride, int32_t uorder, int32_t vstride, int32_t vorder,
                       const double* points) {
  // The loops write the output in sequence with v inside u, whatever the strides say about the
  // source.
  for (int32_t i = 0; i < uorder; ++i)
    for (int32_t j = 0; j < vorder; ++j)
      for (int32_t c = 0; c < k; ++c) *out++ = static_cast<float>(points[i * ustride + j * vstride + c]);
}

void gcEvalCoord1(GlContext* gc, float u) {
  EvaluatorState* e = &gc->evaluators;
  const uint8_t* on = gc->enables.map1;
  // Orders start at 1, so 0 matches no map and forces the first basis to be computed. Sharing
  // therefore stays within a single coordinate.
  e->basis.uOrder = e->basis.vOrder = 0;
  SavedCurrent saved;
  saveCurrent(gc, &saved);
  // The value is evaluated into the context and passed on from there. A map with an empty domain
  // sends nothing, so the earlier value stays in effect.
  if (on[kColor] && evalMap1(e, kColor, u, gc->currentColor)) vecEntry(gc, kGlSlotColor4fv)(gc->currentColor);
  if (const int n = firstTexCoordMap(on)) {
    float* tc = gc->currentTexCoords[gc->activeTextureUnit];
    if (evalMap1(e, kTex1 + n - 1, u, tc)) vecEntry(gc, kTexSlots[n])(tc);
  }
  if (on[kNormal] && evalMap1(e, kNormal, u, gc->currentNormal)) vecEntry(gc, kGlSlotNormal3fv)(gc->currentNormal);
  float vertex[4];
  // The vertex comes last because it completes the vertex with the attributes sent before it. The
  // four-component map takes precedence over the three-component one.
  if (on[kVertex4]) {
    if (evalMap1(e, kVertex4, u, vertex)) vecEntry(gc, kGlSlotVertex4fv)(vertex);
  } else if (on[kVertex3]) {
    if (evalMap1(e, kVertex3, u, vertex)) vecEntry(gc, kGlSlotVertex3fv)(vertex);
  }
  restoreCurrent(gc, &saved);
}

void gcEvalCoord2(GlContext* gc, float u, float v, EvalRowRecord* row) {
  EvaluatorState* e = &gc->evaluators;
  const uint8_t* on = gc->enables.map2;
  e->basis.uOrder = e->basis.vOrder = 0;
  SavedCurrent saved;
  saveCurrent(gc, &saved);
  uint32_t flags = 0;
  float vertex[4] = {0, 0, 0, 1};
  const int vertexKind = on[kVertex4] ? kVertex4 : (on[kVertex3] ? kVertex3 : -1);
  bool haveVertex = false;
  // Automatic normals need a surface to derive them from, so without a vertex map the normal map
  // is used instead. With both present, the normal map is ignored.
  if (!gc->enables.autoNormal || vertexKind < 0) {
    if (on[kNormal] && evalMap2(e, kNormal, u, v, gc->currentNormal, nullptr, nullptr)) {
      vecEntry(gc, kGlSlotNormal3fv)(gc->currentNormal);
      flags |= kRowNormal;
    }
    if (vertexKind >= 0) haveVertex = evalMap2(e, vertexKind, u, v, vertex, nullptr, nullptr);
  } else {
    float du[4], dv[4];
    haveVertex = evalMap2(e, vertexKind, u, v, vertex, du, dv);
    // With an empty vertex domain neither normal nor vertex is sent; colour and texture
    // coordinates still are.
    if (haveVertex) {
      if (vertexKind == kVertex4) {
        const float w = vertex[3];
        for (int c = 0; c < 3; ++c) {
          // A homogeneous surface is x / w, whose derivative is (w * dx - dw * x) / (w * w). The
          // positive divisor is dropped since the normal is normalised anyway. With w = 2, x = 4,
          // dx = 3 and dw = 1 the result is 6 - 4 = 2.
          du[c] = w * du[c] - du[3] * vertex[c];
          dv[c] = w * dv[c] - dv[3] * vertex[c];
        }
      }
      cross(du, dv, gc->currentNormal);
      normalise(gc->currentNormal);
      vecEntry(gc, kGlSlotNormal3fv)(gc->currentNormal);
      flags |= kRowNormal;
    }
  }
  if (on[kColor] && evalMap2(e, kColor, u, v, gc->currentColor, nullptr, nullptr)) {
    vecEntry(gc, kGlSlotColor4fv)(gc->currentColor);
    flags |= kRowColor;
  }
  const int texCount = firstTexCoordMap(on);
  float* tc = gc->currentTexCoords[gc->activeTextureUnit];
  if (texCount && evalMap2(e, kTex1 + texCount - 1, u, v, tc, nullptr, nullptr)) {
    vecEntry(gc, kTexSlots[texCount])(tc);
    // The component count is stored with the flag so that a replay can choose the matching texture
    // coordinate entry.
    flags |= kRowTexCoord | static_cast<uint32_t>(texCount) << 8;
  }
  // The vertex was computed early for the normal but is sent only now, after the attributes that
  // belong to it.
  if (haveVertex) {
    vecEntry(gc, vertexKind == kVertex4 ? kGlSlotVertex4fv : kGlSlotVertex3fv)(vertex);
    flags |= vertexKind == kVertex4 ? kRowVertex4 : kRowVertex3;
  }
  // The record must be filled before the restore below overwrites the evaluated values. It also
  // copies values that were not evaluated, and the flags keep the replay from sending those.
  if (row) {
    row->flags = flags;
    std::memcpy(row->color, gc->currentColor, sizeof row->color);
    std::memcpy(row->texCoord, tc, sizeof row->texCoord);
    std::memcpy(row->normal, gc->currentNormal, sizeof(float) * 3);
    row->normal[3] = 0.0f;
    std::memcpy(row->vertex, vertex, sizeof row->vertex);
  }
  restoreCurrent(gc, &saved);
}

// Sends a stored vertex again without evaluating any map. Attributes whose flag is clear are
// skipped, and the vertex again goes last.
void gcReplayEvalRecord(GlContext* gc, const EvalRowRecord* row) {
  if (row->flags & kRowColor) vecEntry(gc, kGlSlotColor4fv)(row->color);
  if (row->flags & kRowTexCoord) vecEntry(gc, kTexSlots[(row->flags >> 8) & 0xFF])(row->texCoord);
  if (row->flags & kRowNormal) vecEntry(gc, kGlSlotNormal3fv)(row->normal);
  if (row->flags & kRowVertex4) vecEntry(gc, kGlSlotVertex4fv)(row->vertex);
  else if (row->flags & kRowVertex3) vecEntry(gc, kGlSlotVertex3fv)(row->vertex);
}

void imMap1f(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat* points) {
  map1(target, u1, u2, stride, order, points);
}
void imMap1d(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order, const GLdouble* points) {
  map1(target, u1, u2, stride, order, points);
}
void imMap2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2,
             GLint vstride, GLint vorder, const GLfloat* points) {
  map2(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}
void imMap2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1, GLdouble v2,
             GLint vstride, GLint vorder, const GLdouble* points) {
  map2(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}

void imMapGrid1f(GLint un, GLfloat u1, GLfloat u2) { mapGrid1(un, u1, u2); }
void imMapGrid1d(GLint un, GLdouble u1, GLdouble u2) { mapGrid1(un, u1, u2); }
void imMapGrid2f(GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2) {
  mapGrid2(un, u1, u2, vn, v1, v2);
}
void imMapGrid2d(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) {
  mapGrid2(un, u1, u2, vn, v1, v2);
}

// The coordinate calls do not check for glBegin/glEnd, because GL allows them inside a primitive;
// that is their normal use.
void imEvalCoord1d(GLdouble u) { gcEvalCoord1(gcCurrent(), static_cast<float>(u)); }
void imEvalCoord1dv(const GLdouble* u) { gcEvalCoord1(gcCurrent(), static_cast<float>(u[0])); }
void imEvalCoord1f(GLfloat u) { gcEvalCoord1(gcCurrent(), u); }
void imEvalCoord1fv(const GLfloat* u) { gcEvalCoord1(gcCurrent(), u[0]); }
void imEvalCoord2d(GLdouble u, GLdouble v) {
  gcEvalCoord2(gcCurrent(), static_cast<float>(u), static_cast<float>(v), nullptr);
}
void imEvalCoord2dv(const GLdouble* u) {
  gcEvalCoord2(gcCurrent(), static_cast<float>(u[0]), static_cast<float>(u[1]), nullptr);
}
void imEvalCoord2f(GLfloat u, GLfloat v) { gcEvalCoord2(gcCurrent(), u, v, nullptr); }
void imEvalCoord2fv(const GLfloat* u) { gcEvalCoord2(gcCurrent(), u[0], u[1], nullptr); }

// Equivalent to a glEvalCoord1 at grid position i, read from the grid in force at the time of the
// call.
void imEvalPoint1(GLint i) {
  GlContext* gc = gcCurrent();
  gcEvalCoord1(gc, gridParameter(gc->evaluators.grid1, i));
}

void imEvalPoint2(GLint i, GLint j) {
  GlContext* gc = gcCurrent();
  gcEvalCoord2(gc, gridParameter(gc->evaluators.grid2u, i), gridParameter(gc->evaluators.grid2v, j), nullptr);
}

void imEvalMesh1(GLenum mode, GLint i1, GLint i2) {
  GlContext* gc = enter();
  if (!gc) return;
  GLenum primitive = 0;
  if (mode == GL_POINT) primitive = GL_POINTS;
  else if (mode == GL_LINE) primitive = GL_LINE_STRIP;
  else {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  gcFlushDeferred(gc);
  // Waiting current values are applied now, so that the save and restore around each coordinate
  // work with up-to-date ones.
  if (gc->batch.pendingStateFlags != 0) vcApplyPendingCurrentValues(gc);
  const MapGridAxis grid = gc->evaluators.grid1;
  if (grid.n == 0) return;
  callBegin(gc, primitive);
  // Both ends are included. With i1 greater than i2 the loop does nothing and an empty primitive
  // is sent.
  for (GLint i = i1; i <= i2; ++i) gcEvalCoord1(gc, gridParameter(grid, i));
  callEnd(gc);
}

void imEvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
  GlContext* gc = enter();
  if (!gc) return;
  if (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  gcFlushDeferred(gc);
  if (gc->batch.pendingStateFlags != 0) vcApplyPendingCurrentValues(gc);
  const MapGridAxis gu = gc->evaluators.grid2u;
  const MapGridAxis gv = gc->evaluators.grid2v;
  if (gu.n == 0 || gv.n == 0) return;
  if (mode == GL_POINT) {
    callBegin(gc, GL_POINTS);
    for (GLint i = i1; i <= i2; ++i)
      for (GLint j = j1; j <= j2; ++j) gcEvalCoord2(gc, gridParameter(gu, i), gridParameter(gv, j), nullptr);
    callEnd(gc);
    return;
  }
  if (mode == GL_LINE) {
    for (GLint i = i1; i < i2; ++i) {
      const float u = gridParameter(gu, i);
      const float uNext = gridParameter(gu, i + 1);
      for (GLint j = j1; j <= j2; ++j) {
        const float v = gridParameter(gv, j);
        callBegin(gc, GL_LINE_STRIP);
        // Each strip draws the edge towards the next v and the edge towards the next u, meeting at
        // the grid point. The last v has no next one, so its strip is a single edge.
        if (j != j2) gcEvalCoord2(gc, u, gridParameter(gv, j + 1), nullptr);
        gcEvalCoord2(gc, u, v, nullptr);
        gcEvalCoord2(gc, uNext, v, nullptr);
        callEnd(gc);
      }
    }
    // The loop above leaves out the v edges at i2, which this one strip adds. For i and j both
    // from 0 to 2 that makes six short strips and this one, covering all twelve edges once.
    const float uLast = gridParameter(gu, i2);
    callBegin(gc, GL_LINE_STRIP);
    for (GLint j = j2; j >= j1; --j) gcEvalCoord2(gc, uLast, gridParameter(gv, j), nullptr);
    callEnd(gc);
    return;
  }
  // GL_FILL: the far edge of each row is kept and replayed as the near edge
  // of the next one. Without the row memory every vertex is evaluated.
  const int64_t columns = static_cast<int64_t>(j2) - j1 + 1;
  // The column count is computed in 64 bits, since j2 - j1 + 1 may not fit an int. An empty range
  // keeps nothing, and wide rows keep only the first kGcEvalRowRecords columns.
  const int32_t kept = columns <= 0 ? 0 : (columns < kGcEvalRowRecords ? static_cast<int32_t>(columns) : kGcEvalRowRecords);
  EvalRowRecord* rows =
      kept ? static_cast<EvalRowRecord*>(gc->services.alloc(gc, kept * static_cast<uint32_t>(sizeof(EvalRowRecord))))
           : nullptr;
  bool rowValid = false;
  for (GLint i = i1; i < i2; ++i) {
    const float u = gridParameter(gu, i);
    const float uNext = gridParameter(gu, i + 1);
    callBegin(gc, GL_QUAD_STRIP);
    for (GLint j = j1; j <= j2; ++j) {
      const float v = gridParameter(gv, j);
      const int64_t column = static_cast<int64_t>(j) - j1;
      // Columns beyond the kept ones get a null slot: they are evaluated on both edges and never
      // stored.
      EvalRowRecord* slot = rows && column < kept ? &rows[column] : nullptr;
      // The slot is replayed before the next call overwrites it with the new far edge; swapping
      // the two would send the far vertex twice. With 11 kept columns and two rows, 33 evaluations
      // are done instead of 44.
      if (slot && rowValid) gcReplayEvalRecord(gc, slot);
      else gcEvalCoord2(gc, u, v, nullptr);
      gcEvalCoord2(gc, uNext, v, slot);
    }
    callEnd(gc);
    // The slots hold nothing useful until the first strip has filled them, so replay starts with
    // the second row.
    rowValid = rows != nullptr;
  }
  if (rows) gc->services.free(gc, rows);
}

template <typename Out, typename Convert>
void getMap(GLenum target, GLenum query, Out* values, Convert convert) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  float gathered[kGatherFloats];
  bool isOrder = false;
  const int32_t count = gatherMap(gc, target, query, gathered, &isOrder);
  // After an error the caller's array is left untouched.
  if (count < 0) return;
  convert(gathered, values, count, isOrder);
}

void imGetMapfv(GLenum target, GLenum query, GLfloat* v) {
  getMap(target, query, v, [](const float* in, GLfloat* out, int32_t n, bool) {
    std::memcpy(out, in, static_cast<size_t>(n) * sizeof(float));
  });
}

void imGetMapdv(GLenum target, GLenum query, GLdouble* v) {
  getMap(target, query, v, [](const float* in, GLdouble* out, int32_t n, bool) {
    // Doubles come back with float precision, because that is how the map was stored.
    for (int32_t i = 0; i < n; ++i) out[i] = in[i];
  });
}

void imGetMapiv(GLenum target, GLenum query, GLint* v) {
  getMap(target, query, v, [](const float* in, GLint* out, int32_t n, bool isOrder) {
    // Orders are small whole numbers and pass through float unchanged, so a plain cast is exact.
    // Domains and coefficients go through the general query conversion to integers.
    if (isOrder) {
      for (int32_t i = 0; i < n; ++i) out[i] = static_cast<GLint>(in[i]);
      return;
    }
    gcConvertQueryValues(in, out, kGcQuerySourceFloat, n, kGcQueryOutputInteger);
  });
}

}  // namespace zticd
