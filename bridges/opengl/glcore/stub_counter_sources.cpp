// Stand-in for the value the GL-side counters read from the array-draw path,
// not yet built: its last primitive mode; it counts its calls.
#include "glcore/state_neighbours.h"

namespace zticd {

GcCounterSourceCalls gcCounterSourceCalls = {};

uint32_t vcLastArrayDrawMode(GlContext*) { return ++gcCounterSourceCalls.lastArrayDrawMode, 0; }

}  // namespace zticd
