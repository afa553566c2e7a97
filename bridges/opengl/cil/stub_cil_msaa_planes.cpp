// Stand-in for the depth-stencil view clear, until the view clear takes a
// depth-stencil view: every call is recorded.
#include "cil/stub_cil_msaa_planes.h"

#include "cil/cil_views.h"

namespace zticd {

CilMsaaPlaneNeighbourCalls cilMsaaPlaneNeighbourCalls = {};

HRESULT cilClearDepthView(CilDevice*, const CilDepthViewClear* c) {
  const CilViewDesc* v = c->view;
  cilMsaaPlaneNeighbourCalls.depthClears.push_back(
      {v->resource, v->subresource, v->sliceCount, c->flags, c->depthBits, c->depth, c->stencilByte, v->words[0] & 1});
  return cilMsaaPlaneNeighbourCalls.depthClearStatus;
}

}  // namespace zticd
