// What the stand-ins of the chip rendering layer's resource calls were
// asked; tests read and clear it, and may make a call fail.
#pragma once

#include <cstdint>
#include <vector>

#include "cil_resource_neighbours.h"

namespace zticd {

struct CilResourceNeighbourCalls {
  std::vector<uint32_t> userCopies;  // subresource index of each upload
  struct SyncBeforeUse {
    CilResource* resource;
    CilAllocRecord* record;
    uint32_t stillBound;
  };
  std::vector<SyncBeforeUse> syncsBeforeUse;
};

extern CilResourceNeighbourCalls cilResourceNeighbourCalls;

}  // namespace zticd
