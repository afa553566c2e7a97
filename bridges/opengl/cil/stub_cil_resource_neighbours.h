// What the stand-ins of the table layouts and of the chip rendering layer's
// resource calls were asked; tests read and clear it, and may make a call
// fail.
#pragma once

#include <cstdint>
#include <vector>

#include "cil_resource_neighbours.h"

namespace zticd {

struct CilResourceNeighbourCalls {
  std::vector<const CilResource*> msaaTables;      // sample-storage resource of each build
  std::vector<const CilResource*> autoClearTables;  // resource of each layout
  std::vector<uint32_t> msaaInits;                  // whole-table flag of each fill
  std::vector<CilViewRequest> depthViews;
  std::vector<uint32_t> renderTargetClears;         // clear flags of each set-up
  std::vector<CilResource*> linkedDestroyed;
  std::vector<CilResource*> fenceWaits;
  std::vector<CilBltRequest> blts;
  HRESULT msaaTableStatus = 0;
  HRESULT bltStatus = 0;
  HRESULT fenceWaitStatus = static_cast<HRESULT>(0x80004005);
};

extern CilResourceNeighbourCalls cilResourceNeighbourCalls;

}  // namespace zticd
