// The 256-entry thread-slot table: each thread that makes a context current
// gets a small slot number that selects its per-thread storage in the vertex
// path and the adapters.
#include "icd/icd_process.h"

namespace zticd {

namespace {

constexpr uint32_t kSlotMask = 0xFF;

bool entryFree(int index) { return ThreadSlotTable[index].slot == kNoThreadSlot; }

bool entryOwnedBy(int index, uint32_t threadId) {
  return !entryFree(index) && ThreadSlotTable[index].threadId == threadId;
}

int32_t claimEntry(int index, uint32_t threadId) {
  ThreadSlotTable[index] = {threadId, index};
  return index;
}

}  // namespace

int32_t icdGetThreadSlot(uint32_t threadId) {
  const int home = static_cast<int>(threadId & kSlotMask);
  int32_t slot = kNoThreadSlot;
  icdLock(&threadSlotLock.cs);
  if (entryOwnedBy(home, threadId)) {
    slot = home;
  } else {
    // A thread that found its home taken earlier owns an entry further on;
    // it keeps that one even when its home has become free since, so that it
    // never holds two entries.
    for (int step = 1; step < kThreadSlotCount && slot == kNoThreadSlot; ++step) {
      int index = (home + step) & kSlotMask;
      if (entryOwnedBy(index, threadId)) slot = index;
    }
    if (slot == kNoThreadSlot && entryFree(home)) slot = claimEntry(home, threadId);
    for (int step = 1; step < kThreadSlotCount && slot == kNoThreadSlot; ++step) {
      int index = (home + step) & kSlotMask;
      if (entryFree(index)) slot = claimEntry(index, threadId);
    }
  }
  // With every entry held by another thread there is no slot: sharing one
  // would let two threads use the same per-slot storage.
  icdUnlock(&threadSlotLock.cs);
  return slot;
}

void icdFreeThreadSlot(int32_t slot) {
  if (slot < 0 || slot >= kThreadSlotCount) return;
  icdLock(&threadSlotLock.cs);
  ThreadSlotTable[slot] = {0, kNoThreadSlot};
  icdUnlock(&threadSlotLock.cs);
}

}  // namespace zticd
