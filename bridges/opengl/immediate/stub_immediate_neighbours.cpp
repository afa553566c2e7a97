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


EvsVariantTable evsVariantTableStandIn = {};
GlContext* evsVariantTableAskedFor = nullptr;

const EvsVariantTable* evsVariantTable(GlContext* gc) {
  evsVariantTableAskedFor = gc;
  return &evsVariantTableStandIn;
}


bool vcTypeNotFetched(GlContext*, uint32_t) { return false; }

}  // namespace zticd
