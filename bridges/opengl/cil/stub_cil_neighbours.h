// What the stand-ins of the chip rendering layer's and the shader compiler's
// packets were asked; tests read and clear it, and may make an update fail.
#pragma once

#include <cstdint>
#include <vector>

#include "cil_neighbours.h"

namespace zticd {

struct CilNeighbourCalls {
  std::vector<uint32_t> constantPackets;  // stage code of each call
};

extern CilNeighbourCalls cilNeighbourCalls;

}  // namespace zticd
