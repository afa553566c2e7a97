// Stand-ins for the buffer copy, the staging release and the view clear that
// the 3D-engine blit calls, until their code lands: every call is recorded.
#include "cil/stub_cil_blt3d_neighbours.h"

#include "cil/cil_views.h"

namespace zticd {

CilBlt3dNeighbourCalls cilBlt3dNeighbourCalls = {};

int cilCopyBufferRegion(CilDevice*, const CilBufferCopyRequest* request) {
  CilBlt3dNeighbourCalls::BufferCopy call = {*request, nullptr, nullptr, 0, 0, 0};
  if (request->source && request->source->allocations) call.sourceRecord = request->source->allocations;
  if (request->target && request->target->allocations) call.targetRecord = request->target->allocations;
  call.sourceFormat = request->source ? request->source->format : 0;
  call.targetFormat = request->target ? request->target->format : 0;
  call.sourceBits = request->source ? request->source->bitsPerElement : 0;
  cilBlt3dNeighbourCalls.bufferCopies.push_back(call);
  return cilBlt3dNeighbourCalls.bufferCopyStatus;
}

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
