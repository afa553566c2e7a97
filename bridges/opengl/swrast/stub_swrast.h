// Stand-ins for the parts of the software rasteriser not built yet: the
// vertex batch binding and primitive choice, the clipper's set-up, the
// point, line and polygon selectors, the fragment stages, texturing,
// blending, fog and the raster position from a vertex. None draws or
// reports work done: the batch binding finds nothing to draw, the
// selectors leave their routines as they were. Each records its call in
// swStubCalls in call order; each goes when its module lands.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

bool swBindVertexBatch(GlContext* gc);
void swChoosePrimitive(GlContext* gc, uint32_t mode);
void swChooseTextureRoutines(GlContext* gc);
void swChooseBlend(GlContext* gc);
void swChooseFragmentStages(GlContext* gc);
void swChoosePointRoutine(GlContext* gc);
void swChooseLineRoutine(GlContext* gc);
void swChoosePolygonRoutine(GlContext* gc);
void swUpdateViewportTransform(GlContext* gc);
void swUpdateClipPlanes(GlContext* gc);
void swFogFragment(GlContext* gc, float* color, float fog);
void swSetRasterPosFromVertex(GlContext* gc);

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
