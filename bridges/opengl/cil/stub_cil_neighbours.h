// What the stand-in of the shader compiler's constant packets was asked;
// tests read and clear it.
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
