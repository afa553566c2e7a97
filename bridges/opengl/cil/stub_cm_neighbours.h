// Stand-ins for the command manager's calls that the allocation code makes
// before the command manager is built; each counts its calls.
#pragma once

#include <cstdint>

namespace zticd {

struct CmContext;
struct SvcAllocation;

struct CmNeighbourCalls {
  uint32_t submitBuffer;
  uint32_t forgetAllocation;
  CmContext* lastContext;
  SvcAllocation* lastForgotten;
};
extern CmNeighbourCalls cmNeighbourCalls;

}  // namespace zticd
