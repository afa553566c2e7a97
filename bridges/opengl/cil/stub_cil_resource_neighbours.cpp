// Stand-ins for the chip rendering layer's resource calls, until its code
// lands: every call is recorded.
#include "stub_cil_resource_neighbours.h"

#include <cstdlib>

#include "cil_resource_destroy.h"
#include "os_memory.h"

namespace zticd {

CilResourceNeighbourCalls cilResourceNeighbourCalls = {};

void cilBuildDepthStencilView(const CilViewRequest* request, CilDepthStencilView* view) {
  cilResourceNeighbourCalls.depthViews.push_back(*request);
  view->request = *request;
}

HRESULT cilSetRenderTargets(CilDevice*, const CilRenderTargetRequest* request) {
  cilResourceNeighbourCalls.renderTargetClears.push_back(request->clearFlags);
  return 0;
}

HRESULT cilDestroyLinkedResource(CilDevice* device, CilResource* linked) {
  cilResourceNeighbourCalls.linkedDestroyed.push_back(linked);
  if (linked->linked) {
    cilDestroyLinkedResource(device, linked->linked);
    linked->linked = nullptr;
  }
  const HRESULT status = cilDestroyResource(device, linked);
  osFreeMem(linked);
  return status;
}

HRESULT cilWaitResourceFences(CilDevice*, CilResource* resource) {
  cilResourceNeighbourCalls.fenceWaits.push_back(resource);
  return cilResourceNeighbourCalls.fenceWaitStatus;
}

void cilSyncResourceBeforeUse(CilDevice*, CilResource* resource, CilAllocRecord* record, uint32_t stillBound,
                              uint32_t**) {
  cilResourceNeighbourCalls.syncsBeforeUse.push_back({resource, record, stillBound});
}

HRESULT cilUploadUserCopy(CilDevice*, CilResource*, uint32_t subresource) {
  cilResourceNeighbourCalls.userCopies.push_back(subresource);
  return 0;
}

}  // namespace zticd
