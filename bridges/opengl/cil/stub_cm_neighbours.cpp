// Stand-ins for the command manager's submission and slot-table clearing:
// nothing is submitted (every engine counts as empty) and no slot table
// exists yet; each stand-in counts its calls.
#include "stub_cm_neighbours.h"

#include "alloc_manager.h"

namespace zticd {

CmNeighbourCalls cmNeighbourCalls = {};

NTSTATUS cmSubmitBuffer(CmContext* context) {
  ++cmNeighbourCalls.submitBuffer;
  cmNeighbourCalls.lastContext = context;
  return 0;
}

void cmForgetAllocation(CmContext* context, SvcAllocation* allocation) {
  ++cmNeighbourCalls.forgetAllocation;
  cmNeighbourCalls.lastContext = context;
  cmNeighbourCalls.lastForgotten = allocation;
}

}  // namespace zticd
