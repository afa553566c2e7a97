// Stand-ins for the vertex-shader variants, the geometry stage's primitive
// types and the fetched vertex types.
#include "immediate/stub_immediate_neighbours.h"

#include <GL/gl.h>

#include "globjects/buffer_objects.h"
#include "immediate/vertex_batch.h"

namespace zticd {

uint32_t glslGeometryInputType(const GlslProgramObject*) { return GL_TRIANGLES; }
uint32_t glslGeometryOutputType(const GlslProgramObject*) { return GL_TRIANGLE_STRIP; }

uint8_t dlListBuffers(GlContext*) { return 0; }

uint32_t glslLinkCount(const GlslProgramObject*) { return 1; }
bool glslSamplerConflict(const GlslProgramObject*) { return false; }
GlslProgramTablesStandIn glslProgramTablesStandIn = {};
const uint8_t* glslSamplerUnits(const GlslProgramObject*) { return glslProgramTablesStandIn.samplerUnits; }
const uint32_t* glslStageTargets(const GlslProgramObject*, int stage) {
  return stage >= 0 && stage < 3 ? glslProgramTablesStandIn.stageTargets[stage] : nullptr;
}
void gcBuildSamplerUnitTables(GlContext*) { ++glslProgramTablesStandIn.samplerTableBuilds; }
uint8_t arbVertexProgramValid(GlContext*) { return 1; }
uint8_t arbFragmentProgramValid(GlContext*) { return 1; }
uint8_t extVertexShaderValid(GlContext*) { return 1; }
uint8_t atiFragmentShaderValid(GlContext*) { return 1; }

EvsVariantTable evsVariantTableStandIn = {};
GlContext* evsVariantTableAskedFor = nullptr;

const EvsVariantTable* evsVariantTable(GlContext* gc) {
  evsVariantTableAskedFor = gc;
  return &evsVariantTableStandIn;
}


bool vcTypeNotFetched(GlContext*, uint32_t) { return false; }

}  // namespace zticd
