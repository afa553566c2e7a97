// Stand-ins for the view clear that the 3D-engine blit calls, until its code
// lands: every call is recorded.
#include "cil/stub_cil_blt3d_neighbours.h"

#include "cil/cil_views.h"

namespace zticd {

CilBlt3dNeighbourCalls cilBlt3dNeighbourCalls = {};

HRESULT cilClearViews(CilDevice*, const CilClearViewsDesc* desc) {
  const CilViewDesc* v = desc->colourView;
  cilBlt3dNeighbourCalls.clears.push_back({v ? v->resource : nullptr, v ? v->subresource : 0, desc->flags});
  return 0;
}

}  // namespace zticd
