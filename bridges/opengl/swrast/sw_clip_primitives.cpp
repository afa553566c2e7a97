// The primitive routines of batches with clip bits: the same decomposition
// as the unclipped routines, with each primitive rejected when its
// vertices share an outside plane, drawn directly when none is outside, and
// otherwise clipped and drawn from the clip output. The outline half (a
// polygon mode GL_LINE) carries the batch's edge flags through the clip.
#include <GL/gl.h>

#include "swrast/sw_clip.h"
#include "swrast/sw_primitives.h"

namespace zticd {

namespace {

// Each routine reads the batch through SwStream and, except for points, first writes the clipper's
// description into the shared work area. A primitive is then classified from the clip codes of its
// vertices. Accepted ones are fetched into local SwVertex records and handed to the context's line
// or polygon routine. Split ones go to the clipper, whose output drain draws and empties before
// the next primitive. provokingVertex refers to those local records, so a routine that has drawn
// sets it back to null before it returns.
enum Verdict { kReject, kAccept, kClip };

// The mask keeps the six view volume bits and the six user plane bits (0x40 << 5 is 0x800) and
// drops kClipNewVertex, which would otherwise count as an outside plane.
uint32_t codeOf(const SwContext* sw, uint32_t k) { return sw->clipCodes[k] & kClipPlaneBits; }

// The AND keeps a plane only when every vertex is outside it; the OR collects each plane that some
// vertex is outside. Codes 0x1, 0x1 and 0x11 AND to 0x1 and are rejected. Codes 0x1, 0x4 and 0x4
// AND to 0 and OR to 0x5, so they go to the clipper, although such a triangle may still miss the
// view volume.
Verdict classify(const SwContext* sw, const uint32_t* v, uint32_t n) {
  uint32_t all = 0xFFFFFFFFu, any = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t c = codeOf(sw, v[i]);
    all &= c;
    any |= c;
  }
  return all ? kReject : any ? kClip : kAccept;
}

// The primitive description, once per routine call.
void describe(GlContext* gc, SwContext* sw, uint8_t provokingIndex, bool lines) {
  SwWorkArea* wa = sw->workArea;
  wa->clipVertexCount = 0;
  wa->clipIndexCount = 0;
  wa->layout = sw->batchLayout;
  // The context counts the stride in bytes, the clipper in floats, and drain multiplies by 4
  // again, so vertexStride has to be a multiple of 4.
  wa->strideFloats = sw->vertexStride / 4;
  wa->batchVertices = sw->vertexData;
  wa->batchClipCodes = sw->clipCodes;
  wa->batchClipSpace = sw->clipSpaceVertices;
  wa->attributes = &sw->attributes;
  wa->flatShading = gc->shadeModel == GL_FLAT ? 1 : 0;
  // A position in the vertex order handed to the clipper, not a batch vertex number.
  wa->provokingIndex = provokingIndex;
  wa->userPlaneMask = gc->enables.clipPlanes & 0x3F;
  // Lines have no back face, so back colours are asked for only when polygons are lit with a
  // two-sided model.
  wa->twoSided = !lines && gc->enables.lighting && gc->lighting.twoSide ? 1 : 0;
  wa->yFlipped = sw->yFlipped;
  wa->flipHeight = sw->flipHeight;
}

// Draws what the clipper appended, then empties the output.
void drain(GlContext* gc, SwContext* sw, bool lines) {
  SwWorkArea* wa = sw->workArea;
  if (wa->clipIndexCount && wa->clipVertexCount) {
    // The records in r end with this block, so the caller's pointer is put back afterwards.
    SwVertex* saved = sw->provokingVertex;
    const uint32_t group = lines ? 2 : 3;
    const size_t stride = static_cast<size_t>(wa->strideFloats) * 4;
    SwVertex r[3];
    // An incomplete group at the end is not drawn. Edge flags run parallel to the index list, not
    // to the vertices, so a vertex shared by two triangles can start a drawn edge in one and a
    // hidden edge in the other.
    for (uint32_t i = 0; i + group <= wa->clipIndexCount; i += group) {
      for (uint32_t g = 0; g < group; ++g)
        swFetchVertex(gc, wa->clipOutputVertices + wa->clipOutputIndices[i + g] * stride, &r[g],
                      lines ? 1 : wa->clipOutputEdgeFlags[i + g]);
      // The last corner provokes here even for a polygon, whose description names vertex 0.
      sw->provokingVertex = &r[group - 1];
      if (lines) sw->lineRoutine(gc, &r[0], &r[1]);
      else sw->polygonRoutine(gc, &r[0], &r[1], &r[2]);
    }
    sw->provokingVertex = saved;
  }
  // Without this the next clipped primitive would be appended behind this one, and this one would
  // be drawn twice.
  wa->clipVertexCount = 0;
  wa->clipIndexCount = 0;
}

void segment(GlContext* gc, SwContext* sw, uint32_t a, uint32_t b, bool restart) {
  const uint32_t v[2] = {a, b};
  const Verdict verdict = classify(sw, v, 2);
  // A rejected segment leaves the stipple state untouched.
  if (verdict == kReject) return;
  if (restart) sw->stippleContinues = 0;
  if (verdict == kAccept) {
    SwVertex r0, r1;
    swFetch(gc, a, &r0, 1);
    swFetch(gc, b, &r1, 1);
    // The second vertex provokes, matching the provokingIndex of 1 that the line routines give to
    // describe.
    sw->provokingVertex = &r1;
    sw->lineRoutine(gc, &r0, &r1);
    return;
  }
  swClipLine(sw->workArea, a, b);
  drain(gc, sw, true);
}

// Clips one triangle (n 3) or quad (n 4, boundary order); flags are the
// outline clipper's edge flags.
template <bool Outline>
void clip(GlContext* gc, SwContext* sw, const uint32_t* v, uint32_t n, const uint8_t* flags) {
  // The outline clipper has no parameter for the flags, so they must be in the work area before
  // the call, in the same order as v.
  SwWorkArea* wa = sw->workArea;
  if (Outline) {
    for (uint32_t i = 0; i < n; ++i) wa->outlineFlags[i] = flags[i];
    swClipTriangleOutline(wa, v[0], v[1], v[2], n == 4 ? v[3] : 0, n == 4 ? 1 : 0);
  } else {
    swClipTriangle(wa, v[0], v[1], v[2], n == 4 ? v[3] : 0, n == 4 ? 1 : 0);
  }
  drain(gc, sw, false);
}

// Vertices of unsplit filled primitives get flag 1; only the outline form looks up the batch's
// flag.
template <bool Outline>
int32_t flagOf(const SwContext* sw, uint32_t k) {
  return Outline ? swEdgeFlagOf(sw, k) : 1;
}

// A point is drawn whole or dropped: one outside bit at its vertex is enough, whatever its size.
// The clipper is not called, so no description is set up.
template <bool I>
void points(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  SwVertex r;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t v = SwStream<I>::vertex(sw, k);
    if (codeOf(sw, v)) continue;
    swFetch(gc, v, &r, 1);
    sw->provokingVertex = &r;
    sw->pointRoutine(gc, &r);
  }
  sw->provokingVertex = nullptr;
}

// The test k + 1 < n leaves an odd last vertex undrawn and also covers an empty batch. Each drawn
// line restarts the stipple.
template <bool I>
void lines(GlContext* gc) {
  SwContext* sw = gc->swContext;
  describe(gc, sw, 1, true);
  const uint32_t n = SwStream<I>::count(sw);
  for (uint32_t k = 0; k + 1 < n; k += 2) segment(gc, sw, SwStream<I>::vertex(sw, k), SwStream<I>::vertex(sw, k + 1), true);
  sw->provokingVertex = nullptr;
}

// The stipple restarts once and then runs on across the joints. Four vertices give three segments,
// and a loop adds a fourth from vertex 3 back to vertex 0. The early return also keeps n - 1 from
// wrapping.
template <bool I, bool Loop>
void lineStrip(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  if (n < 2) return;
  describe(gc, sw, 1, true);
  sw->stippleContinues = 0;
  for (uint32_t k = 0; k + 1 < n; ++k) segment(gc, sw, SwStream<I>::vertex(sw, k), SwStream<I>::vertex(sw, k + 1), false);
  if (Loop) segment(gc, sw, SwStream<I>::vertex(sw, n - 1), SwStream<I>::vertex(sw, 0), false);
  sw->provokingVertex = nullptr;
}

// Triangles are independent, so an outline restarts the stipple for each one that is not rejected.
// One or two leftover vertices are ignored.
template <bool I, bool Outline>
void triangles(GlContext* gc) {
  SwContext* sw = gc->swContext;
  describe(gc, sw, 2, false);
  const uint32_t n = SwStream<I>::count(sw);
  SwVertex a, b, c;
  for (uint32_t k = 0; k + 2 < n; k += 3) {
    const uint32_t v[3] = {SwStream<I>::vertex(sw, k), SwStream<I>::vertex(sw, k + 1), SwStream<I>::vertex(sw, k + 2)};
    const Verdict verdict = classify(sw, v, 3);
    if (verdict == kReject) continue;
    if (Outline) sw->stippleContinues = 0;
    if (verdict == kClip) {
      // The flags are gathered for filled triangles too, but clip passes them on only in the
      // outline form.
      const uint8_t f[3] = {uint8_t(swEdgeFlagOf(sw, v[0])), uint8_t(swEdgeFlagOf(sw, v[1])), uint8_t(swEdgeFlagOf(sw, v[2]))};
      clip<Outline>(gc, sw, v, 3, f);
      continue;
    }
    swFetch(gc, v[0], &a, flagOf<Outline>(sw, v[0]));
    swFetch(gc, v[1], &b, flagOf<Outline>(sw, v[1]));
    swFetch(gc, v[2], &c, flagOf<Outline>(sw, v[2]));
    sw->provokingVertex = &c;
    sw->polygonRoutine(gc, &a, &b, &c);
  }
  sw->provokingVertex = nullptr;
}

// Odd triangles swap their first two vertices to keep the winding of the even ones: triangle 0 is
// (V0, V1, V2), triangle 1 is (V2, V1, V3). The newest vertex stays third and provokes in both.
template <bool I, bool Outline>
void triangleStrip(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  if (n < 3) return;
  describe(gc, sw, 2, false);
  if (Outline) sw->stippleContinues = 0;
  SwVertex r[3];
  for (uint32_t k = 0; k + 2 < n; ++k) {
    const uint32_t p = SwStream<I>::vertex(sw, k), q = SwStream<I>::vertex(sw, k + 1);
    const uint32_t v[3] = {(k & 1) ? q : p, (k & 1) ? p : q, SwStream<I>::vertex(sw, k + 2)};
    const Verdict verdict = classify(sw, v, 3);
    if (verdict == kReject) continue;
    if (verdict == kClip) {
      const uint8_t f[3] = {uint8_t(swEdgeFlagOf(sw, v[0])), uint8_t(swEdgeFlagOf(sw, v[1])), uint8_t(swEdgeFlagOf(sw, v[2]))};
      clip<Outline>(gc, sw, v, 3, f);
      continue;
    }
    for (int i = 0; i < 3; ++i) swFetch(gc, v[i], &r[i], flagOf<Outline>(sw, v[i]));
    sw->provokingVertex = &r[2];
    sw->polygonRoutine(gc, &r[0], &r[1], &r[2]);
  }
  sw->provokingVertex = nullptr;
}

// Fans and polygons: the hub is fetched once; a polygon's outline keeps the
// hub's edge in the first triangle only and the closing edge in the last.
template <bool I, bool Outline, bool Polygon>
void fan(GlContext* gc) {
  // Flag i belongs to the edge from corner i to the next. A polygon of five vertices gives
  // (0,1,2), (0,2,3) and (0,3,4): edge 2-0 of the first, both hub edges of the second and edge 0-3
  // of the last are inner diagonals and get flag 0. A plain fan keeps its flags.
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  if (n < 3) return;
  // A polygon takes its flat colour from its first vertex, the hub; a fan triangle takes it from
  // its newest vertex.
  describe(gc, sw, Polygon ? 0 : 2, false);
  if (Outline) sw->stippleContinues = 0;
  const uint32_t h = SwStream<I>::vertex(sw, 0);
  SwVertex hub, r1, r2;
  swFetch(gc, h, &hub, flagOf<Outline>(sw, h));
  // The hub record serves all triangles while its flag changes between them, so the batch's own
  // value is kept here.
  const int32_t hubFlag = hub.edgeFlag;
  for (uint32_t k = 0; k + 2 < n; ++k) {
    // With three vertices both are true, and the single triangle keeps all its edges.
    const bool first = k == 0, last = k + 3 == n;
    const uint32_t v[3] = {h, SwStream<I>::vertex(sw, k + 1), SwStream<I>::vertex(sw, k + 2)};
    const Verdict verdict = classify(sw, v, 3);
    if (verdict == kReject) continue;
    if (verdict == kClip) {
      uint8_t f[3] = {uint8_t(swEdgeFlagOf(sw, v[0])), uint8_t(swEdgeFlagOf(sw, v[1])), uint8_t(swEdgeFlagOf(sw, v[2]))};
      if (Polygon) {
        if (!first) f[0] = 0;
        if (!last) f[2] = 0;
      }
      clip<Outline>(gc, sw, v, 3, f);
      continue;
    }
    swFetch(gc, v[1], &r1, flagOf<Outline>(sw, v[1]));
    swFetch(gc, v[2], &r2, flagOf<Outline>(sw, v[2]));
    if (Outline && Polygon) {
      hub.edgeFlag = first ? hubFlag : 0;
      if (!last) r2.edgeFlag = 0;
    }
    sw->provokingVertex = Polygon ? &hub : &r2;
    sw->polygonRoutine(gc, &hub, &r1, &r2);
    hub.edgeFlag = hubFlag;
  }
  sw->provokingVertex = nullptr;
}

// A quad of GL_QUADS (Strip false: a, b, c, d = V4k .. V4k+3) or of
// GL_QUAD_STRIP (a, b, c, d = V2k .. V2k+3).
template <bool Outline, bool Strip>
void quad(GlContext* gc, SwContext* sw, uint32_t a, uint32_t b, uint32_t c, uint32_t d, bool restart) {
  // The boundary order the clipper takes.
  const uint32_t v[4] = {a, b, Strip ? d : c, Strip ? c : d};
  // Corner d provokes in both forms: it is v[3] for GL_QUADS and v[2] for a strip, which agrees
  // with the provokingIndex that quads and quadStrip give to describe.
  const Verdict verdict = classify(sw, v, 4);
  if (verdict == kReject) return;
  if (Outline && restart) sw->stippleContinues = 0;
  if (verdict == kClip) {
    const uint8_t f[4] = {uint8_t(swEdgeFlagOf(sw, v[0])), uint8_t(swEdgeFlagOf(sw, v[1])), uint8_t(swEdgeFlagOf(sw, v[2])),
                          uint8_t(swEdgeFlagOf(sw, v[3]))};
    clip<Outline>(gc, sw, v, 4, f);
    return;
  }
  // An unclipped quad becomes (a, b, d) and (b, c, d), or for a strip (a, b, d) and (c, a, d).
  // Both triangles end in d and keep the winding of the boundary.
  SwVertex ra, rb, rc, rd;
  swFetch(gc, a, &ra, flagOf<Outline>(sw, a));
  swFetch(gc, b, &rb, flagOf<Outline>(sw, b));
  swFetch(gc, c, &rc, flagOf<Outline>(sw, c));
  swFetch(gc, d, &rd, flagOf<Outline>(sw, d));
  sw->provokingVertex = &rd;
  // The diagonal is not an edge of the quad.
  SwVertex* first = Strip ? &rd : &rb;
  // In GL_QUADS the diagonal of the first triangle starts at b, in a strip at d. The flag is put
  // back because the second triangle uses the same record to start a real edge, b-c or d-c.
  int32_t own = first->edgeFlag;
  if (Outline) first->edgeFlag = 0;
  sw->polygonRoutine(gc, &ra, &rb, &rd);
  first->edgeFlag = own;
  // The same diagonal seen from the second triangle: it runs from d to b, or in a strip from a to
  // d.
  SwVertex* second = Strip ? &ra : &rd;
  own = second->edgeFlag;
  if (Outline) second->edgeFlag = 0;
  if (Strip) sw->polygonRoutine(gc, &rc, &ra, &rd);
  else sw->polygonRoutine(gc, &rb, &rc, &rd);
  second->edgeFlag = own;
}

template <bool I, bool Outline>
void quads(GlContext* gc) {
  SwContext* sw = gc->swContext;
  describe(gc, sw, 3, false);
  const uint32_t n = SwStream<I>::count(sw);
  for (uint32_t k = 0; k + 3 < n; k += 4)
    quad<Outline, false>(gc, sw, SwStream<I>::vertex(sw, k), SwStream<I>::vertex(sw, k + 1),
                         SwStream<I>::vertex(sw, k + 2), SwStream<I>::vertex(sw, k + 3), true);
  sw->provokingVertex = nullptr;
}

// Seven vertices give (7 - 2) / 2 = 2 quads, starting at V0 and V2, and the last vertex is
// ignored. The early return must come first: n is unsigned, so n - 2 would wrap to a huge count
// for 0 or 1.
template <bool I, bool Outline>
void quadStrip(GlContext* gc) {
  SwContext* sw = gc->swContext;
  const uint32_t n = SwStream<I>::count(sw);
  if (n < 4) return;
  describe(gc, sw, 2, false);
  if (Outline) sw->stippleContinues = 0;
  for (uint32_t k = 0; k < (n - 2) / 2; ++k)
    quad<Outline, true>(gc, sw, SwStream<I>::vertex(sw, 2 * k), SwStream<I>::vertex(sw, 2 * k + 1),
                        SwStream<I>::vertex(sw, 2 * k + 2), SwStream<I>::vertex(sw, 2 * k + 3), false);
  sw->provokingVertex = nullptr;
}

}  // namespace

void swAssembleClippedPoints(GlContext* gc) { points<false>(gc); }
void swAssembleClippedLines(GlContext* gc) { lines<false>(gc); }
void swAssembleClippedLineLoop(GlContext* gc) { lineStrip<false, true>(gc); }
void swAssembleClippedLineStrip(GlContext* gc) { lineStrip<false, false>(gc); }
void swAssembleClippedTriangles(GlContext* gc) { triangles<false, false>(gc); }
void swAssembleClippedTriangleStrip(GlContext* gc) { triangleStrip<false, false>(gc); }
void swAssembleClippedTriangleFan(GlContext* gc) { fan<false, false, false>(gc); }
void swAssembleClippedQuads(GlContext* gc) { quads<false, false>(gc); }
void swAssembleClippedQuadStrip(GlContext* gc) { quadStrip<false, false>(gc); }
void swAssembleClippedPolygon(GlContext* gc) { fan<false, false, true>(gc); }
void swAssembleClippedIndexedPoints(GlContext* gc) { points<true>(gc); }
void swAssembleClippedIndexedLines(GlContext* gc) { lines<true>(gc); }
void swAssembleClippedIndexedLineLoop(GlContext* gc) { lineStrip<true, true>(gc); }
void swAssembleClippedIndexedLineStrip(GlContext* gc) { lineStrip<true, false>(gc); }
void swAssembleClippedIndexedTriangles(GlContext* gc) { triangles<true, false>(gc); }
void swAssembleClippedIndexedTriangleStrip(GlContext* gc) { triangleStrip<true, false>(gc); }
void swAssembleClippedIndexedTriangleFan(GlContext* gc) { fan<true, false, false>(gc); }
void swAssembleClippedIndexedQuads(GlContext* gc) { quads<true, false>(gc); }
void swAssembleClippedIndexedQuadStrip(GlContext* gc) { quadStrip<true, false>(gc); }
void swAssembleClippedIndexedPolygon(GlContext* gc) { fan<true, false, true>(gc); }
void swAssembleOutlineTriangles(GlContext* gc) { triangles<false, true>(gc); }
void swAssembleOutlineTriangleStrip(GlContext* gc) { triangleStrip<false, true>(gc); }
void swAssembleOutlineTriangleFan(GlContext* gc) { fan<false, true, false>(gc); }
void swAssembleOutlineQuads(GlContext* gc) { quads<false, true>(gc); }
void swAssembleOutlineQuadStrip(GlContext* gc) { quadStrip<false, true>(gc); }
void swAssembleOutlinePolygon(GlContext* gc) { fan<false, true, true>(gc); }
void swAssembleIndexedOutlineTriangles(GlContext* gc) { triangles<true, true>(gc); }
void swAssembleIndexedOutlineTriangleStrip(GlContext* gc) { triangleStrip<true, true>(gc); }
void swAssembleIndexedOutlineTriangleFan(GlContext* gc) { fan<true, true, false>(gc); }
void swAssembleIndexedOutlineQuads(GlContext* gc) { quads<true, true>(gc); }
void swAssembleIndexedOutlineQuadStrip(GlContext* gc) { quadStrip<true, true>(gc); }
void swAssembleIndexedOutlinePolygon(GlContext* gc) { fan<true, true, true>(gc); }

// An entry's position is 20 for GL_LINE, plus 10 for indexed, plus the GL mode value (GL_POINTS 0
// to GL_POLYGON 9): outlined indexed GL_QUADS is 20 + 10 + 7 = 37. Each row of ten has to keep
// that order.
const SwPrimitiveFn swClipPrimitiveTable[40] = {
    // GL_FILL and GL_POINT, plain then indexed
    swAssembleClippedPoints, swAssembleClippedLines, swAssembleClippedLineLoop, swAssembleClippedLineStrip,
    swAssembleClippedTriangles, swAssembleClippedTriangleStrip, swAssembleClippedTriangleFan, swAssembleClippedQuads,
    swAssembleClippedQuadStrip, swAssembleClippedPolygon,
    swAssembleClippedIndexedPoints, swAssembleClippedIndexedLines, swAssembleClippedIndexedLineLoop,
    swAssembleClippedIndexedLineStrip, swAssembleClippedIndexedTriangles, swAssembleClippedIndexedTriangleStrip,
    swAssembleClippedIndexedTriangleFan, swAssembleClippedIndexedQuads, swAssembleClippedIndexedQuadStrip,
    swAssembleClippedIndexedPolygon,
    // GL_LINE, plain then indexed: points and lines have no outline form
    swAssembleClippedPoints, swAssembleClippedLines, swAssembleClippedLineLoop, swAssembleClippedLineStrip,
    swAssembleOutlineTriangles, swAssembleOutlineTriangleStrip, swAssembleOutlineTriangleFan, swAssembleOutlineQuads,
    swAssembleOutlineQuadStrip, swAssembleOutlinePolygon,
    swAssembleClippedIndexedPoints, swAssembleClippedIndexedLines, swAssembleClippedIndexedLineLoop,
    swAssembleClippedIndexedLineStrip, swAssembleIndexedOutlineTriangles, swAssembleIndexedOutlineTriangleStrip,
    swAssembleIndexedOutlineTriangleFan, swAssembleIndexedOutlineQuads, swAssembleIndexedOutlineQuadStrip,
    swAssembleIndexedOutlinePolygon,
};

}  // namespace zticd
