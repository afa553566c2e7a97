// Stand-ins for the neighbouring services of stub_state_neighbours.h.
#include "glcore/stub_state_neighbours.h"

namespace zticd {

GcStateNeighbourCalls gcStateNeighbourCalls = {};

}  // namespace zticd
