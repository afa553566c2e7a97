// The allocation manager's records of an allocation and a resource, shared
// with the command manager, which lists them in its buffers and keeps them on
// its deferred-free lists.
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>
#include <win/d3dkmthk.h>

namespace zticd {

struct CmContext;
struct SvcResource;

struct SvcAllocation {
  SvcAllocation* next;  // links: the resource's list, or an engine's deferred list
  SvcAllocation* previous;
  uint32_t allocationId;  // kernel handle, or the sub-allocator's block index
  SvcResource* resource;
  int32_t listIndex[4];     // own allocation-list indices per context index 0-3; -1 when not listed
  uint32_t referenceState;  // 0 unreferenced, 1 read, 3 written by the current buffer
  uint32_t segmentSet;      // bit 0: lock and unlock keep the shared lock count
  uint8_t subAllocated;     // a block of the sub-allocator
  uint8_t unlisted;         // a block of the reserved range: never in the kernel's lists
  uint64_t reservedAddress;
  D3DKMT_HANDLE kernelHandle;  // the handle that goes into the allocation list
  uint32_t baseOffset;         // bytes into that kernel allocation
  int32_t* listIndexArray;     // the pool's shared array, or listIndex
  int32_t referenceIndex[4];   // reference-table indices per context index 0-3; -1 when absent
  // The command contexts whose open buffer references the allocation (the
  // threads of a share group each submit through their own), changed
  // atomically. A free while another context holds it only marks it
  // orphaned; the submission that lets the last hold go frees it after its
  // buffer. orphaned is read and written under the sub-allocator's lock:
  // kSvcOrphaned alone, kSvcOrphanedWithResource as one of an orphaned
  // resource's allocations.
  volatile LONG holders;
  uint8_t orphaned;
};

constexpr uint8_t kSvcOrphaned = 1;
constexpr uint8_t kSvcOrphanedWithResource = 2;

// Words of an allocation that every context using it writes without a lock
// in common: the reference state and the per-context index slots (each
// context writes its own slot; a discarding lock on any thread clears them
// all). Each is one word, read and written whole; nothing else is ordered by
// them, so the accesses are relaxed.
inline uint32_t svcReferenceState(const SvcAllocation* a) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(a->referenceState)).load(std::memory_order_relaxed);
}
inline void svcSetReferenceState(SvcAllocation* a, uint32_t state) {
  std::atomic_ref<uint32_t>(a->referenceState).store(state, std::memory_order_relaxed);
}
inline void svcMarkReferenced(SvcAllocation* a, uint32_t bits) {
  std::atomic_ref<uint32_t>(a->referenceState).fetch_or(bits, std::memory_order_relaxed);
}
inline int32_t svcIndexSlot(const int32_t* slots, uint32_t context) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(slots[context])).load(std::memory_order_relaxed);
}
inline void svcSetIndexSlot(int32_t* slots, uint32_t context, int32_t index) {
  std::atomic_ref<int32_t>(slots[context]).store(index, std::memory_order_relaxed);
}

struct SvcResource {
  SvcResource* next;  // links while its destruction is deferred
  SvcResource* previous;
  CmContext* context;
  uint32_t handle;  // kernel resource handle, or the sub-allocator's group index
  uint32_t reserved;
  SvcAllocation* allocations;
  // Freed whole while another context's open buffer held one of its
  // allocations: the submission that lets the last such hold go frees it.
  // Under the sub-allocator's lock.
  uint8_t orphaned;
};

}  // namespace zticd
