// The software cursor's command-slot ring and flip queues (see the header).
#include "gpu/cursor_queues.h"

uint32_t ZtgmCursorElapsed(uint32_t now, uint32_t then) {
  if (then <= now) return now - then;
  return static_cast<uint32_t>(uint64_t{now} - then + 0xFFFFFFFFull);
}

bool ZtgmCursorInWindow(uint32_t v, uint32_t a, uint32_t b) {
  if (b < a) return v > a || v <= b;
  return a < v && v <= b;
}

CursorCommandSlot* ZtgmRetireCursorCommandSlot(CursorCommandRing* ring) {
  if (!ring || ring->inFlight == 0) return nullptr;
  CursorCommandSlot* slot = &ring->slots[ring->readIndex];
  const uint32_t s = slot->sequence;
  // Retired once the fence passed it, or when it fell out of the window of
  // the sequences still in flight.
  const bool done = ZtgmCursorInWindow(s, ring->lastRetired, ring->lastFenceSeen) ||
                    !ZtgmCursorInWindow(s, ring->lastRetired, ring->lastAssigned);
  if (!done) return nullptr;
  ring->readIndex = (ring->readIndex + 1) % kCursorRingSlots;
  ring->lastRetired = s;
  InterlockedDecrement(&ring->inFlight);
  return slot;
}

void ZtgmCursorFlipQueueReset(CursorFlipQueue* queue) {
  queue->readIndex = queue->writeIndex = 0;
  queue->size = kCursorFlipEntries;
  queue->lastTaken = 0;
  queue->count = 0;
}

void ZtgmCursorFlipQueuePush(CursorFlipQueue* queue, const CursorFlipEntry* entry) {
  queue->entries[queue->writeIndex] = *entry;
  queue->writeIndex = (queue->writeIndex + 1) % kCursorFlipEntries;
  InterlockedIncrement(&queue->count);
}

uint32_t ZtgmCursorFlipQueueHasBuffer(const CursorFlipQueue* queue, uint32_t address) {
  const auto count = static_cast<uint32_t>(queue->count);
  if (count == 1) return 0;
  for (uint32_t k = 0, i = queue->readIndex; k < count; ++k, i = (i + 1) % kCursorFlipEntries)
    if (queue->entries[i].address == address) return 1;
  return 0;
}

CursorFlipEntry* ZtgmCursorFlipQueueTakeNext(CursorFlipQueue* queue, uint32_t fence, uint32_t blankCount,
                                             bool fourPart) {
  const auto count = static_cast<uint32_t>(queue->count);
  for (uint32_t k = 0, i = queue->readIndex; k < count; ++k, i = (i + 1) % kCursorFlipEntries) {
    CursorFlipEntry& e = queue->entries[i];
    if (e.taken) continue;
    if (!fourPart && !ZtgmCursorInWindow(e.sequence, queue->lastTaken, fence)) continue;
    e.taken = 1;
    e.blankCount = blankCount;
    queue->lastTaken = e.sequence;
    return &e;
  }
  return nullptr;
}

// The entry shown before the one now on screen goes once a blank passed
// since the newer one was taken (or both were taken at the same blank).
CursorFlipEntry* ZtgmCursorFlipQueueReleaseShown(CursorFlipQueue* queue, uint32_t blankCount) {
  if (queue->count <= 1) return nullptr;
  CursorFlipEntry& shown = queue->entries[queue->readIndex];
  CursorFlipEntry& next = queue->entries[(queue->readIndex + 1) % kCursorFlipEntries];
  if (!shown.taken || !next.taken) return nullptr;
  if (ZtgmCursorElapsed(blankCount, next.blankCount) == 0 && shown.blankCount != next.blankCount) return nullptr;
  queue->readIndex = (queue->readIndex + 1) % kCursorFlipEntries;
  InterlockedDecrement(&queue->count);
  return &shown;
}
