// What the stand-in of the chip rendering layer's wait before a resource's
// allocation is used again was asked; tests read and clear it.
#pragma once

#include <cstdint>
#include <vector>

#include "cil_resource_neighbours.h"

namespace zticd {

struct CilResourceNeighbourCalls {
  struct SyncBeforeUse {
    CilResource* resource;
    CilAllocRecord* record;
    uint32_t stillBound;
  };
  std::vector<SyncBeforeUse> syncsBeforeUse;
};

extern CilResourceNeighbourCalls cilResourceNeighbourCalls;

}  // namespace zticd
