// Stand-ins for the services of query_neighbours.h.
#include <cstring>

#include "context/records/gc_state_records.h"
#include "glcore/query_neighbours.h"

namespace zticd {

GcQueryNeighbourCalls gcQueryNeighbourCalls = {};

const GLubyte* gcArbProgramErrorString(GlContext*) {
  ++gcQueryNeighbourCalls.arbProgramErrorString;
  static const GLubyte empty[1] = {0};
  return empty;
}

}  // namespace zticd
