// What the stand-ins of the chip rendering layer's resource calls were
// asked; tests read and clear it, and may make a call fail.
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
