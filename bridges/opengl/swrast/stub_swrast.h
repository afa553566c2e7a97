// Stand-ins for the parts of the software rasteriser not built yet: the
// point, line and polygon selectors and the rasterisers they choose, the
// fragment stages, texturing, blending, fog and the raster position from a
// vertex. None draws or reports work done. The selectors make the part of
// their choice that exists: the feedback and selection routines in those
// render modes, and the polygon selector's face, culling and polygon-mode
// state; in GL_RENDER they install the rasteriser stand-ins, which draw
// nothing. Each records its call in swStubCalls in call order; each goes
// when its module lands.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct SwVertex;

void swChooseTextureRoutines(GlContext* gc);
void swChoosePointRoutine(GlContext* gc);
void swChooseLineRoutine(GlContext* gc);
void swChoosePolygonRoutine(GlContext* gc);
void swSetRasterPosFromVertex(GlContext* gc);

// The GL_RENDER rasterisers.
void swPoint(GlContext* gc, SwVertex* v);
void swLine(GlContext* gc, SwVertex* v0, SwVertex* v1);
void swTriangle(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c);
// The triangle routine of culling both faces: nothing is drawn or written.
void swNoTriangle(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c);

// The names of the stand-ins called, in order (at most 64 kept).
struct SwStubCalls {
  const char* names[64];
  int32_t count;
};
extern SwStubCalls swStubCalls;
void swStubRecord(const char* name);

}  // namespace zticd

namespace zticd {

// The pixel path's rebuild of its colour-index tables from the draw
// drawable's channel maxima (not built yet): records its call only.
void pxRebuildIndexTables(GlContext* gc);

}  // namespace zticd
