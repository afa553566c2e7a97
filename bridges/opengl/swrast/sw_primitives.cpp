// The primitive routines of batches without clip bits: each mode's
// decomposition into points, lines and triangles, the provoking vertex, the
// stipple restarts and the edge flags that keep inner edges of strips, fans,
// quads and polygons from being drawn.
#include "swrast/sw_primitives.h"

#include <GL/gl.h>

namespace zticd {

namespace {

template <bool I>
void points(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  SwVertex v;
  for (uint32_t k = 0; k < n; ++k) {
    swFetch(gc, SwStream<I>::vertex(sw, k), &v, 1);
    sw->provokingVertex = &v;
    sw->pointRoutine(gc, &v);
  }
  sw->provokingVertex = nullptr;
}

template <bool I>
void lines(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  SwVertex a, b;
  for (uint32_t k = 0; k + 1 < n; k += 2) {
    sw->stippleContinues = 0;
    swFetch(gc, SwStream<I>::vertex(sw, k), &a, 1);
    swFetch(gc, SwStream<I>::vertex(sw, k + 1), &b, 1);
    sw->provokingVertex = &b;
    sw->lineRoutine(gc, &a, &b);
  }
  sw->provokingVertex = nullptr;
}

template <bool I, bool Loop>
void lineStrip(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  if (n < 2) return;
  // Cleared once, not per line, so the pattern runs on across the joints and through a loop's
  // closing line.
  sw->stippleContinues = 0;
  SwVertex r0, r1;
  swFetch(gc, SwStream<I>::vertex(sw, 0), &r0, 1);
  for (uint32_t k = 1; k < n; ++k) {
    swFetch(gc, SwStream<I>::vertex(sw, k), &r1, 1);
    sw->provokingVertex = &r1;
    sw->lineRoutine(gc, &r0, &r1);
    swCopyVertex(&r0, &r1);
  }
  // r0 holds the last vertex here, so vertex 0 has to be fetched again; it ends the closing line
  // and provokes it. A loop of two vertices draws 0-1 and then 1-0.
  if (Loop) {
    swFetch(gc, SwStream<I>::vertex(sw, 0), &r1, 1);
    sw->provokingVertex = &r1;
    sw->lineRoutine(gc, &r0, &r1);
  }
  sw->provokingVertex = nullptr;
}

template <bool I>
void triangles(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  const bool outline = swOutlineMode(gc);
  SwVertex a, b, c;
  for (uint32_t k = 0; k + 2 < n; k += 3) {
    // The pattern matters only where polygon edges are drawn as lines; each separate triangle then
    // starts it afresh.
    if (outline) sw->stippleContinues = 0;
    const uint32_t va = SwStream<I>::vertex(sw, k), vb = SwStream<I>::vertex(sw, k + 1),
                   vc = SwStream<I>::vertex(sw, k + 2);
    // A flag belongs to the edge that starts at its vertex: a's governs a-b, b's b-c and c's c-a.
    // The strips, fans and quads below hide edges by this rule.
    swFetch(gc, va, &a, swEdgeFlagOf(sw, va));
    swFetch(gc, vb, &b, swEdgeFlagOf(sw, vb));
    swFetch(gc, vc, &c, swEdgeFlagOf(sw, vc));
    sw->provokingVertex = &c;
    sw->polygonRoutine(gc, &a, &b, &c);
  }
  sw->provokingVertex = nullptr;
}

template <bool I>
void triangleStrip(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  if (n < 3) return;
  if (swOutlineMode(gc)) sw->stippleContinues = 0;
  SwVertex r1, r2, r3;
  uint32_t v = SwStream<I>::vertex(sw, 0);
  swFetch(gc, v, &r1, swEdgeFlagOf(sw, v));
  v = SwStream<I>::vertex(sw, 1);
  swFetch(gc, v, &r2, swEdgeFlagOf(sw, v));
  // For even k, r1 and r2 hold Vk and Vk+1; for odd k they hold Vk+1 and Vk, which keeps the
  // winding the same along the strip. So k = 0 draws V0 V1 V2 and k = 1 draws V2 V1 V3, and the
  // shared edge starts at r2 and r3 in turn.
  for (uint32_t k = 0; k + 2 < n; ++k) {
    const bool last = k + 3 == n;
    v = SwStream<I>::vertex(sw, k + 2);
    swFetch(gc, v, &r3, swEdgeFlagOf(sw, v));
    sw->provokingVertex = &r3;
    // The edge from Vk+1 to Vk+2 belongs to the next triangle as well.
    SwVertex* inner = (k & 1) ? &r3 : &r2;
    const int32_t own = inner->edgeFlag;
    if (!last) inner->edgeFlag = 0;
    sw->polygonRoutine(gc, &r1, &r2, &r3);
    // Restored before the copy below, which for odd k would otherwise carry the cleared flag into
    // the next triangle.
    inner->edgeFlag = own;
    // The newest vertex takes the slot of the oldest one, Vk: r1 after an even k, r2 after an odd
    // one.
    if (!last) swCopyVertex((k & 1) ? &r2 : &r1, &r3);
  }
  sw->provokingVertex = nullptr;
}

// Fans and polygons share the hub; a polygon also keeps the hub's edge and
// the closing edge for its first and last triangles only.
template <bool I, bool Polygon>
void fan(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  if (n < 3) return;
  if (swOutlineMode(gc)) sw->stippleContinues = 0;
  SwVertex hub, r2, r3;
  uint32_t v = SwStream<I>::vertex(sw, 0);
  swFetch(gc, v, &hub, swEdgeFlagOf(sw, v));
  const int32_t hubFlag = hub.edgeFlag;
  v = SwStream<I>::vertex(sw, 1);
  swFetch(gc, v, &r2, swEdgeFlagOf(sw, v));
  for (uint32_t k = 0; k + 2 < n; ++k) {
    const bool last = k + 3 == n;
    v = SwStream<I>::vertex(sw, k + 2);
    swFetch(gc, v, &r3, swEdgeFlagOf(sw, v));
    // A flat-shaded polygon takes its colour from its first vertex, a fan triangle from its
    // newest.
    sw->provokingVertex = Polygon ? &hub : &r3;
    // In a polygon hub-r2 is a true edge only for k = 0 and a diagonal afterwards. With V0..V4 the
    // three triangles show V0-V1 and V1-V2, then V2-V3, then V3-V4 and V4-V0. A fan keeps the
    // hub's flag, so an inner edge is drawn once, by the later of its two triangles.
    if (Polygon) hub.edgeFlag = k == 0 ? hubFlag : 0;
    const int32_t own = r3.edgeFlag;
    if (!last) r3.edgeFlag = 0;
    sw->polygonRoutine(gc, &hub, &r2, &r3);
    r3.edgeFlag = own;
    if (!last) swCopyVertex(&r2, &r3);
  }
  hub.edgeFlag = hubFlag;
  sw->provokingVertex = nullptr;
}

template <bool I>
void quads(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  const bool outline = swOutlineMode(gc);
  SwVertex a, b, c, d;
  for (uint32_t k = 0; k + 3 < n; k += 4) {
    if (outline) sw->stippleContinues = 0;
    SwVertex* r[4] = {&a, &b, &c, &d};
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t v = SwStream<I>::vertex(sw, k + i);
      swFetch(gc, v, r[i], swEdgeFlagOf(sw, v));
    }
    sw->provokingVertex = &d;
    // The quad is split along b-d, an edge that starts at b in the first triangle and at d in the
    // second. Each flag is cleared for one call only, so the outer edges b-c and d-a keep theirs.
    int32_t own = b.edgeFlag;
    b.edgeFlag = 0;
    sw->polygonRoutine(gc, &a, &b, &d);
    b.edgeFlag = own;
    own = d.edgeFlag;
    d.edgeFlag = 0;
    sw->polygonRoutine(gc, &b, &c, &d);
    d.edgeFlag = own;
  }
  sw->provokingVertex = nullptr;
}

template <bool I>
void quadStrip(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  if (n < 4) return;
  if (swOutlineMode(gc)) sw->stippleContinues = 0;
  // Two vertices open the strip and each further pair adds a quad: 7 vertices give (7 - 2) / 2 = 2
  // quads and the last vertex is dropped. The test above keeps n - 2 from wrapping.
  const uint32_t quadsInStrip = (n - 2) / 2;
  SwVertex a, b, c, d;
  uint32_t v = SwStream<I>::vertex(sw, 0);
  swFetch(gc, v, &a, swEdgeFlagOf(sw, v));
  v = SwStream<I>::vertex(sw, 1);
  swFetch(gc, v, &b, swEdgeFlagOf(sw, v));
  for (uint32_t k = 0; k < quadsInStrip; ++k) {
    const bool last = k + 1 == quadsInStrip;
    v = SwStream<I>::vertex(sw, 2 * k + 2);
    swFetch(gc, v, &c, swEdgeFlagOf(sw, v));
    v = SwStream<I>::vertex(sw, 2 * k + 3);
    swFetch(gc, v, &d, swEdgeFlagOf(sw, v));
    sw->provokingVertex = &d;
    const int32_t ownD = d.edgeFlag, ownA = a.edgeFlag;
    // Pairs lie across the strip, so the outline runs a, b, d, c, which is V0 V1 V3 V2 for the
    // first quad. In this triangle the diagonal starts at d.
    d.edgeFlag = 0;
    sw->polygonRoutine(gc, &a, &b, &d);
    // Here d starts the edge d-c, which the next quad draws as its own a-b, so only the last quad
    // shows it. The diagonal now starts at a.
    d.edgeFlag = last ? ownD : 0;
    a.edgeFlag = 0;
    sw->polygonRoutine(gc, &c, &a, &d);
    a.edgeFlag = ownA;
    d.edgeFlag = ownD;
    if (!last) {
      swCopyVertex(&a, &c);
      swCopyVertex(&b, &d);
    }
  }
  sw->provokingVertex = nullptr;
}

}  // namespace

void swAssemblePoints(GlContext* gc) { points<false>(gc); }
void swAssembleLines(GlContext* gc) { lines<false>(gc); }
void swAssembleLineLoop(GlContext* gc) { lineStrip<false, true>(gc); }
void swAssembleLineStrip(GlContext* gc) { lineStrip<false, false>(gc); }
void swAssembleTriangles(GlContext* gc) { triangles<false>(gc); }
void swAssembleTriangleStrip(GlContext* gc) { triangleStrip<false>(gc); }
void swAssembleTriangleFan(GlContext* gc) { fan<false, false>(gc); }
void swAssembleQuads(GlContext* gc) { quads<false>(gc); }
void swAssembleQuadStrip(GlContext* gc) { quadStrip<false>(gc); }
void swAssemblePolygon(GlContext* gc) { fan<false, true>(gc); }
void swAssembleIndexedPoints(GlContext* gc) { points<true>(gc); }
void swAssembleIndexedLines(GlContext* gc) { lines<true>(gc); }
void swAssembleIndexedLineLoop(GlContext* gc) { lineStrip<true, true>(gc); }
void swAssembleIndexedLineStrip(GlContext* gc) { lineStrip<true, false>(gc); }
void swAssembleIndexedTriangles(GlContext* gc) { triangles<true>(gc); }
void swAssembleIndexedTriangleStrip(GlContext* gc) { triangleStrip<true>(gc); }
void swAssembleIndexedTriangleFan(GlContext* gc) { fan<true, false>(gc); }
void swAssembleIndexedQuads(GlContext* gc) { quads<true>(gc); }
void swAssembleIndexedQuadStrip(GlContext* gc) { quadStrip<true>(gc); }
void swAssembleIndexedPolygon(GlContext* gc) { fan<true, true>(gc); }

// Plain routines stand at 0..9 in the order of the GL mode values and the indexed ones ten places
// later: GL_QUADS (7) has entries 7 and 17. Reordering either half breaks that match.
const SwPrimitiveFn swPrimitiveTable[20] = {
    swAssemblePoints,          swAssembleLines,          swAssembleLineLoop,           swAssembleLineStrip,
    swAssembleTriangles,       swAssembleTriangleStrip,  swAssembleTriangleFan,        swAssembleQuads,
    swAssembleQuadStrip,       swAssemblePolygon,        swAssembleIndexedPoints,      swAssembleIndexedLines,
    swAssembleIndexedLineLoop, swAssembleIndexedLineStrip, swAssembleIndexedTriangles, swAssembleIndexedTriangleStrip,
    swAssembleIndexedTriangleFan, swAssembleIndexedQuads, swAssembleIndexedQuadStrip,  swAssembleIndexedPolygon,
};

}  // namespace zticd
