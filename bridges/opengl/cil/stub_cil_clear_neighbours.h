// Calls the view clear makes into code that lands separately: the
// multisample planes of a render-target set and the resolve marks of a
// paired surface, and the tile-aligned fast clear of a partial colour clear
// (which needs the chip's tile-geometry table). stub_cil_clear_neighbours.cpp
// records the calls; the tile-aligned test answers false.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "cil/cil_clear_views.h"

namespace zticd {

void cilSyncTargetPlanes(CilDevice* device, const CilViewDesc* const* colourViews, uint32_t colourCount,
                         const CilViewDesc* depthView);
void cilInvalidateResolveMarks(CilDevice* device, CilResource* resource, uint32_t subresource, uint32_t count);
bool cilCanTileFastClear(const CilClearDesc* desc, const CilDevice* device);
HRESULT cilTileFastClear(CilDevice* device, CilClearDesc* desc);

struct CilClearNeighbourCalls {
  struct Planes {
    uint32_t colourCount;
    const CilViewDesc* firstColour;
    const CilViewDesc* depthView;
  };
  std::vector<Planes> planeSyncs;
  std::vector<CilResource*> resolveMarks;
};
extern CilClearNeighbourCalls cilClearNeighbourCalls;

}  // namespace zticd
