// What the stand-ins of the allocation manager's free and the sub-allocator's
// fence marking were asked; tests read and clear it.
#pragma once

#include <cstdint>
#include <vector>

#include "cm_neighbours.h"

namespace zticd {

struct CmFenceMark {
  uint32_t ownerId;
  uint32_t blockIndex;
  uint64_t fence;
};

struct CmNeighbourCalls {
  std::vector<uint32_t> freedResources;             // handles of resources freed
  std::vector<std::vector<uint32_t>> freedBatches;  // allocation ids, one batch per call
  std::vector<CmFenceMark> fenceMarks;
};

extern CmNeighbourCalls cmNeighbourCalls;

}  // namespace zticd
