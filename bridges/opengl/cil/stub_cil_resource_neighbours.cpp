// Stand-ins for the layout's table builders and the chip rendering layer's
// resource calls, until their code lands: every call is recorded.
#include "stub_cil_resource_neighbours.h"

#include <cstdlib>

#include "cil_resource_destroy.h"
#include "os_memory.h"

namespace zticd {

CilResourceNeighbourCalls cilResourceNeighbourCalls = {};

namespace {

// One 256-byte entry per subresource, in an allocation class the
// sub-allocator serves.
void tableOf(const CilResource* r, CilAllocRecord* table) {
  table->size = 256 * (r->subresourceCount ? r->subresourceCount : 1);
  table->classCode = 30;
  for (uint32_t i = 0; i < r->subresourceCount && table->entries; ++i) table->entries[i] = {256 * i, 256};
}

}  // namespace

HRESULT cilBuildMsaaTable(CilDevice*, const CilResource* samples, CilAllocRecord* table) {
  cilResourceNeighbourCalls.msaaTables.push_back(samples);
  if (cilResourceNeighbourCalls.msaaTableStatus < 0) return cilResourceNeighbourCalls.msaaTableStatus;
  tableOf(samples, table);
  return 0;
}

HRESULT cilLayoutAutoClearTable(CilDevice*, const CilResource* resource, CilAllocRecord* table) {
  cilResourceNeighbourCalls.autoClearTables.push_back(resource);
  tableOf(resource, table);
  return 0;
}

HRESULT cilInitMsaaTable(const CilMsaaTableDesc*, uint32_t, uint32_t wholeTable, CilDevice*) {
  cilResourceNeighbourCalls.msaaInits.push_back(wholeTable);
  return 0;
}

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

HRESULT cilBltDispatch(CilDevice*, const CilBltRequest* request) {
  cilResourceNeighbourCalls.blts.push_back(*request);
  return cilResourceNeighbourCalls.bltStatus;
}

}  // namespace zticd
