// Stand-ins for the staging release and the view clear that
// the 3D-engine blit calls, until their code lands: every call is recorded.
#include "cil/stub_cil_blt3d_neighbours.h"

#include "cil/cil_views.h"

namespace zticd {

CilBlt3dNeighbourCalls cilBlt3dNeighbourCalls = {};

int cilDestroyStagingResource(CilDevice*, CilResource* resource) {
  cilBlt3dNeighbourCalls.stagingReleased.push_back(resource);
  return 0;
}

HRESULT cilClearViews(CilDevice*, const CilClearViewsDesc* desc) {
  const CilViewDesc* v = desc->colourView;
  cilBlt3dNeighbourCalls.clears.push_back({v ? v->resource : nullptr, v ? v->subresource : 0, desc->flags});
  return 0;
}

}  // namespace zticd
