// Stand-in for the chip rendering layer's wait before a resource's
// allocation is used again, until its code lands: every call is recorded.
#include "stub_cil_resource_neighbours.h"

#include <cstdlib>
#include <mutex>

namespace zticd {

CilResourceNeighbourCalls cilResourceNeighbourCalls = {};

namespace {
// Contexts on two threads reach these at the same time: the lists grow
// under a lock of their own.
std::mutex recordLock;

template <typename T, typename V>
void keep(std::vector<T>& list, const V& value) {
  const std::lock_guard<std::mutex> hold(recordLock);
  // The first calls since the last reset, in storage taken once: a long
  // program does not grow the list.
  if (list.size() < 4096) {
    list.reserve(4096);
    list.push_back(value);
  }
}
}  // namespace

void cilSyncResourceBeforeUse(CilDevice*, CilResource* resource, CilAllocRecord* record, uint32_t stillBound,
                              uint32_t**) {
  using Sync = CilResourceNeighbourCalls::SyncBeforeUse;
  keep(cilResourceNeighbourCalls.syncsBeforeUse, Sync{resource, record, stillBound});
}

}  // namespace zticd
