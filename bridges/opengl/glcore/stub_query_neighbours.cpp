// Stand-ins for the services of query_neighbours.h.
#include <cstring>

#include "glcore/gc_state_records.h"
#include "glcore/query_neighbours.h"

namespace zticd {

GcQueryNeighbourCalls gcQueryNeighbourCalls = {};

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
