// Stand-ins for the services of query_neighbours.h.
#include <cstring>

#include "context/records/gc_state_records.h"
#include "glcore/query_neighbours.h"

namespace zticd {

GcQueryNeighbourCalls gcQueryNeighbourCalls = {};

}  // namespace zticd
