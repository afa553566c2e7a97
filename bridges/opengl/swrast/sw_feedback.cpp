// The feedback records and selection hits of points, lines, triangles and
// the raster position of the pixel operations.
#include "swrast/sw_feedback.h"

#include <GL/gl.h>

#include "context/gl_context.h"
#include "glcore/render_mode.h"
#include "swrast/sw_context.h"

namespace zticd {

namespace {

// Turns points, lines and triangles into feedback records or selection depth updates instead of
// pixels. A feedback routine writes its token first and then sends vertices through
// swFeedbackVertex, so the order of the writes is the record format. Triangles pass facing,
// culling and colour choice before they come out as a polygon, edge lines or points. Lines share
// stippleContinues of the SwContext, which picks the token. The select routines write no record
// and hand vertex z values to gcSelectUpdateHitDepth.
void token(GlContext* gc, uint32_t t) { gcFeedbackWrite(gc, static_cast<float>(t)); }

// The signed area of the three window positions.
float signedArea(const SwVertex* v0, const SwVertex* v1, const SwVertex* v2) {
  // The cross product is twice the area, but callers use just its sign: (0,0), (1,0), (0,1) gives
  // 1.
  return (v1->y - v2->y) * (v0->x - v2->x) - (v0->y - v2->y) * (v1->x - v2->x);
}

void lineRecord(GlContext* gc, const SwVertex* v0, const SwVertex* v1) {
  SwContext* sw = gc->swContext;
  // The first line after a zero flag gets the reset token; nothing here clears the flag again.
  if (sw->stippleContinues == 0) {
    sw->stippleContinues = 1;
    token(gc, GL_LINE_RESET_TOKEN);
  } else {
    token(gc, GL_LINE_TOKEN);
  }
  swFeedbackVertex(gc, v0);
  swFeedbackVertex(gc, v1);
}

}  // namespace

float swFeedbackWindowY(GlContext* gc, float y) {
  const SwContext* sw = gc->swContext;
  return sw->yFlipped ? sw->flipHeight - y : y;
}

void swFeedbackVertex(GlContext* gc, const SwVertex* v) {
  const uint32_t type = gc->feedback.type;
  // The type constants are consecutive, so a range check suffices. Records hold 2, 3, 7, 11 or 12
  // floats per vertex, from GL_2D to GL_4D_COLOR_TEXTURE.
  if (type < GL_2D || type > GL_4D_COLOR_TEXTURE) return;
  gcFeedbackWrite(gc, v->x);
  gcFeedbackWrite(gc, swFeedbackWindowY(gc, v->y));
  if (type == GL_2D) return;
  gcFeedbackWrite(gc, v->z);
  if (type == GL_4D_COLOR_TEXTURE) gcFeedbackWrite(gc, v->w);
  if (type == GL_3D) return;
  for (int i = 0; i < 4; ++i) gcFeedbackWrite(gc, v->color[i]);
  if (type == GL_3D_COLOR) return;
  for (int i = 0; i < 4; ++i) gcFeedbackWrite(gc, v->texCoord[0][i]);
}

void swFeedbackPoint(GlContext* gc, SwVertex* v) {
  token(gc, GL_POINT_TOKEN);
  swFeedbackVertex(gc, v);
}

void swFeedbackLine(GlContext* gc, SwVertex* v0, SwVertex* v1) {
  float* saved = v0->color;
  // Flat lines take the second vertex's colour. Only the pointer is swapped, and it is put back
  // below because v0 belongs to the caller.
  if (gc->shadeModel == GL_FLAT) v0->color = v1->color;
  lineRecord(gc, v0, v1);
  v0->color = saved;
}

void swFeedbackTriangle(GlContext* gc, SwVertex* v0, SwVertex* v1, SwVertex* v2) {
  SwContext* sw = gc->swContext;
  const float s = signedArea(v0, v1, v2);
  // Zero area counts as positive.
  const uint8_t face = s < 0.0f ? sw->faceOfNegativeArea : sw->faceOfPositiveArea;
  if (face == sw->cullFaceSel) return;
  SwVertex* v[3] = {v0, v1, v2};
  const bool back = face == 1 && (sw->rasterFlags & RF_TWO_SIDE);
  for (SwVertex* p : v) p->color = back ? p->backColor : p->frontColor;
  SwVertex* provoking = sw->provokingVertex;
  if (gc->shadeModel == GL_FLAT && provoking) {
    // The provoking vertex need not be one of these three, so its own colour pointer is set before
    // it is copied.
    provoking->color = back ? provoking->backColor : provoking->frontColor;
    for (SwVertex* p : v) p->color = provoking->color;
  }
  const uint8_t mode = face == 0 ? sw->polygonModeFront : sw->polygonModeBack;
  if (mode == 2) {
    token(gc, GL_POLYGON_TOKEN);
    gcFeedbackWrite(gc, 3.0f);
    for (SwVertex* p : v) swFeedbackVertex(gc, p);
  } else if (mode == 1) {
    // Flag i governs the edge from i to i + 1, and the last edge wraps to vertex 0.
    for (int i = 0; i < 3; ++i)
      if (v[i]->edgeFlag) lineRecord(gc, v[i], v[(i + 1) % 3]);
  } else if (mode == 0) {
    for (SwVertex* p : v)
      if (p->edgeFlag) swFeedbackPoint(gc, p);
  }
  // Later users must find front colours, whichever side was chosen here.
  for (SwVertex* p : v) p->color = p->frontColor;
  if (provoking) provoking->color = provoking->frontColor;
}

void swFeedbackDrawPixels(GlContext* gc, SwVertex* raster) {
  token(gc, GL_DRAW_PIXEL_TOKEN);
  swFeedbackVertex(gc, raster);
}

void swFeedbackCopyPixels(GlContext* gc, SwVertex* raster) {
  token(gc, GL_COPY_PIXEL_TOKEN);
  swFeedbackVertex(gc, raster);
}

void swFeedbackBitmap(GlContext* gc, SwVertex* raster) {
  token(gc, GL_BITMAP_TOKEN);
  swFeedbackVertex(gc, raster);
}

void swSelectPoint(GlContext* gc, SwVertex* v) { gcSelectUpdateHitDepth(gc, v->z); }

void swSelectLine(GlContext* gc, SwVertex* v0, SwVertex* v1) {
  gcSelectUpdateHitDepth(gc, v0->z);
  gcSelectUpdateHitDepth(gc, v1->z);
}

void swSelectTriangle(GlContext* gc, SwVertex* v0, SwVertex* v1, SwVertex* v2) {
  if (gc->enables.cullFace) {
    const float s = signedArea(v0, v1, v2);
    const bool ccw = gc->frontFace == GL_CCW;
    const bool flipped = gc->swContext->yFlipped != 0;
    // A flipped y axis reverses the winding: with GL_CCW, area 1 is front when unflipped and back
    // when flipped.
    const bool front = s >= 0.0f ? ccw != flipped : ccw == flipped;
    const uint32_t cull = gc->cullFaceMode;
    if (cull == GL_FRONT_AND_BACK || (cull == GL_FRONT && front) || (cull == GL_BACK && !front)) return;
  }
  gcSelectUpdateHitDepth(gc, v0->z);
  gcSelectUpdateHitDepth(gc, v1->z);
  gcSelectUpdateHitDepth(gc, v2->z);
}

}  // namespace zticd
