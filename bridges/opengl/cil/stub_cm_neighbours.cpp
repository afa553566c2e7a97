// Stand-ins for the allocation manager's free and the sub-allocator's fence
// marking until their code lands: every call is recorded.
#include "stub_cm_neighbours.h"

namespace zticd {

CmNeighbourCalls cmNeighbourCalls = {};

HRESULT mmFree(CmContext*, const MmFreeRequest* request) {
  if (request->resource) {
    cmNeighbourCalls.freedResources.push_back(request->resource->handle);
  } else {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < request->count; ++i) ids.push_back(request->allocations[i]->allocationId);
    cmNeighbourCalls.freedBatches.push_back(ids);
  }
  return 0;
}

void mmHeapMarkBlockFence(uint32_t ownerId, CmContext*, MmHeap*, uint32_t blockIndex, uint64_t fence) {
  cmNeighbourCalls.fenceMarks.push_back({ownerId, blockIndex, fence});
}

}  // namespace zticd
