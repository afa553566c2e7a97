// Stand-ins for the neighbouring services of stub_state_neighbours.h.
#include "glcore/stub_state_neighbours.h"

#include <cstring>

#include "context/gl_context.h"

namespace zticd {

GcStateNeighbourCalls gcStateNeighbourCalls = {};

// The stand-in objects are owned by whoever stored them; they always die.
bool gcProgramDestructor(GlContext*, void*) { return ++gcStateNeighbourCalls.objectsDestroyed, true; }

}  // namespace zticd
