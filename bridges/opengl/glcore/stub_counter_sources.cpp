// Stand-ins for the values the GL-side counters read from modules not yet
// built: the array-draw path's last primitive mode and the texture object in
// use on the active unit. Without texture objects no unit has one, so the
// filters read 0; each stand-in counts its calls.
#include "glcore/stub_state_neighbours.h"

namespace zticd {

GcCounterSourceCalls gcCounterSourceCalls = {};

uint32_t vcLastArrayDrawMode(GlContext*) { return ++gcCounterSourceCalls.lastArrayDrawMode, 0; }
uint32_t texActiveUnitParameter(GlContext*, uint32_t) { return ++gcCounterSourceCalls.textureParameter, 0; }
float texActiveUnitMaxAnisotropy(GlContext*) { return ++gcCounterSourceCalls.textureParameter, 0.0f; }

}  // namespace zticd
