// Stand-ins for the services of query_neighbours.h.
#include <cstring>

#include "glcore/gc_state_records.h"
#include "glcore/query_neighbours.h"

namespace zticd {

GcQueryNeighbourCalls gcQueryNeighbourCalls = {};

// Only the default pack state: 32 rows of four bytes, four-byte aligned.
void pxPackPolygonStipple(const uint8_t* stipple, GLubyte* out) {
  ++gcQueryNeighbourCalls.packPolygonStipple;
  std::memcpy(out, stipple, kGcPolygonStippleBytes);
}

// No vertex array object exists yet: every array pointer is null.
void* gcClientArrayPointer(GlContext*, GLenum) {
  ++gcQueryNeighbourCalls.clientArrayPointer;
  return nullptr;
}

const GLubyte* gcArbProgramErrorString(GlContext*) {
  ++gcQueryNeighbourCalls.arbProgramErrorString;
  static const GLubyte empty[1] = {0};
  return empty;
}

}  // namespace zticd
