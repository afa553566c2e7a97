// Calls the 3D-engine blit makes of other parts of the chip rendering layer
// (view clears). Until their code lands,
// stub_cil_blt3d_neighbours.cpp records the calls; tests read and clear the
// record and may make a call fail.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "cil/cil_resource.h"

namespace zticd {

struct CilDevice;
struct CilViewDesc;

// Clears through views.
struct CilClearViewsDesc {
  const CilViewDesc* colourView;
  uint32_t flags;
};
HRESULT cilClearViews(CilDevice* device, const CilClearViewsDesc* desc);

struct CilBlt3dNeighbourCalls {
  struct Clear {
    CilResource* resource;
    uint32_t subresource;
    uint32_t flags;
  };
  std::vector<Clear> clears;
};
extern CilBlt3dNeighbourCalls cilBlt3dNeighbourCalls;

}  // namespace zticd
