// What the stand-ins of the chip rendering layer's device set-up calls were
// asked; tests read and clear it.
#pragma once

#include <utility>
#include <vector>

#include "cil/cil_device_neighbours.h"

namespace zticd {

struct CilDeviceNeighbourCalls {
  std::vector<std::pair<CilChipCaps*, CilDevice*>> capsFills;
  std::vector<CilDevice*> renderSetups;
  std::vector<std::pair<uint32_t*, uint32_t>> stateImages;  // image, chip class
};

extern CilDeviceNeighbourCalls cilDeviceNeighbourCalls;

}  // namespace zticd
