// Stand-ins for the view clear's neighbours, until their code lands: every
// call is recorded; the tile-aligned fast clear is never chosen.
#include "cil/stub_cil_clear_neighbours.h"

namespace zticd {

CilClearNeighbourCalls cilClearNeighbourCalls = {};

void cilSyncTargetPlanes(CilDevice*, const CilViewDesc* const* colourViews, uint32_t colourCount,
                         const CilViewDesc* depthView) {
  cilClearNeighbourCalls.planeSyncs.push_back({colourCount, colourCount ? colourViews[0] : nullptr, depthView});
}

void cilInvalidateResolveMarks(CilDevice*, CilResource* resource, uint32_t, uint32_t) {
  cilClearNeighbourCalls.resolveMarks.push_back(resource);
}

bool cilCanTileFastClear(const CilClearDesc*, const CilDevice*) { return false; }

HRESULT cilTileFastClear(CilDevice*, CilClearDesc*) { return static_cast<HRESULT>(0x80004005); }

}  // namespace zticd
