// Stand-ins for staging and shadow creation, CPU-access marks and the chip
// rendering layer's copies, resolves, user-copy uploads and surface
// synchronisation, until their code lands: every call is recorded.
#include "stub_cil_resource_neighbours.h"

namespace zticd {

CilResourceNeighbourCalls cilResourceNeighbourCalls = {};

HRESULT cilCreateStagingResource(CilDevice*, CilStagingRequest* request, uint32_t copy) {
  cilResourceNeighbourCalls.stagings.push_back(*request);
  cilResourceNeighbourCalls.stagingCopies.push_back(copy);
  if (cilResourceNeighbourCalls.stagingStatus < 0) return cilResourceNeighbourCalls.stagingStatus;
  if (!request->source->linked) return static_cast<HRESULT>(0x80004005u);
  request->resource = request->source->linked;
  return 0;
}

HRESULT cilCreateShadowResource(CilDevice*, CilStagingRequest* request) {
  cilResourceNeighbourCalls.shadows.push_back(*request);
  if (cilResourceNeighbourCalls.shadowStatus < 0) return cilResourceNeighbourCalls.shadowStatus;
  if (!request->source->linked) return static_cast<HRESULT>(0x80004005u);
  request->resource = request->source->linked;
  return 0;
}

void cilSetSubresourceBits(CilResource* resource, uint32_t mode, uint32_t first, uint32_t count) {
  cilResourceNeighbourCalls.bits.push_back({resource, mode, first, count});
}

HRESULT cilBltDispatch(CilDevice*, const CilBltRequest* request) {
  cilResourceNeighbourCalls.blts.push_back(*request);
  return cilResourceNeighbourCalls.bltStatus;
}

HRESULT cilResolveSubresource(CilDevice*, CilResource* resource, uint32_t subresource, uint32_t write) {
  cilResourceNeighbourCalls.resolves.push_back({resource, subresource, write});
  return cilResourceNeighbourCalls.resolveStatus;
}

void cilEmitSurfaceSync(CilDevice*, CilResource* resource, uint32_t**, uint32_t) {
  cilResourceNeighbourCalls.surfaceSyncs.push_back(resource);
}

HRESULT cilUploadUserCopy(CilDevice*, CilResource*, uint32_t subresource) {
  cilResourceNeighbourCalls.userCopies.push_back(subresource);
  return 0;
}

}  // namespace zticd
