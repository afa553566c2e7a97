// What the stand-ins of the chip rendering layer's and the shader compiler's
// packets were asked; tests read and clear it, and may make an update fail.
#pragma once

#include <cstdint>
#include <vector>

#include "cil_neighbours.h"

namespace zticd {

struct CilNeighbourCalls {
  std::vector<uint32_t> queryClassStates;  // state words
  std::vector<CilUpdateRequest> updates;
  std::vector<uint32_t> updateCursors;  // 1 when written at a caller's cursor
  std::vector<uint32_t> updateEngineMasks;  // the command manager's engine mask at each update
  std::vector<uint32_t> constantPackets;  // stage code of each call
  HRESULT updateStatus = 0;
};

extern CilNeighbourCalls cilNeighbourCalls;

}  // namespace zticd
