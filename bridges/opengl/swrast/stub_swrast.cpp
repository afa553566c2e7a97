// Stand-ins for the later parts of the software rasteriser (see
// stub_swrast.h): each records its name and does nothing else.
#include "swrast/stub_swrast.h"

namespace zticd {

SwStubCalls swStubCalls = {};

void swStubRecord(const char* name) {
  if (swStubCalls.count < 64) swStubCalls.names[swStubCalls.count] = name;
  ++swStubCalls.count;
}

bool swBindVertexBatch(GlContext*) {
  swStubRecord("swBindVertexBatch");
  return false;
}
void swChoosePrimitive(GlContext*, uint32_t) { swStubRecord("swChoosePrimitive"); }
void swChooseTextureRoutines(GlContext*) { swStubRecord("swChooseTextureRoutines"); }
void swChooseBlend(GlContext*) { swStubRecord("swChooseBlend"); }
void swChooseFragmentStages(GlContext*) { swStubRecord("swChooseFragmentStages"); }
void swChoosePointRoutine(GlContext*) { swStubRecord("swChoosePointRoutine"); }
void swChooseLineRoutine(GlContext*) { swStubRecord("swChooseLineRoutine"); }
void swChoosePolygonRoutine(GlContext*) { swStubRecord("swChoosePolygonRoutine"); }
void swUpdateViewportTransform(GlContext*) { swStubRecord("swUpdateViewportTransform"); }
void swUpdateClipPlanes(GlContext*) { swStubRecord("swUpdateClipPlanes"); }
void swFogFragment(GlContext*, float*, float) { swStubRecord("swFogFragment"); }
void swSetRasterPosFromVertex(GlContext*) { swStubRecord("swSetRasterPosFromVertex"); }

}  // namespace zticd

namespace zticd {

void pxRebuildIndexTables(GlContext*) { swStubRecord("pxRebuildIndexTables"); }

}  // namespace zticd
