// What the stand-ins of the chip rendering layer's device set-up calls were
// asked; tests read and clear it.
#pragma once

#include <utility>
#include <vector>

#include "cil/cil_device_neighbours.h"

namespace zticd {

struct CilDeviceNeighbourCalls {
  std::vector<CilDevice*> renderSetups;
};

extern CilDeviceNeighbourCalls cilDeviceNeighbourCalls;

}  // namespace zticd
