// The call counts of the neighbouring services of state_neighbours.h.
#include "glcore/state_neighbours.h"

namespace zticd {

GcStateNeighbourCalls gcStateNeighbourCalls = {};

}  // namespace zticd
