// The software cursor's command slots and flip queues: the redraw writes a
// conversion into a free slot of a ten-slot command ring and queues the
// converted buffers it fills; the vertical-blank hook retires slots whose
// fence has passed and shows queued buffers in order. Counts that both
// sides change are changed with interlocked operations; the redraw moves
// only the write side, the hook only the read side.
#pragma once

#include <cstdint>

#include "gpu/kmd_gpu.h"

constexpr uint32_t kCursorRingSlots = 10;
constexpr uint32_t kCursorSlotBytes = 0x4000;
constexpr uint32_t kCursorFlipEntries = 10;

struct CursorCommandSlot {
  uint8_t* cpu;
  uint32_t gpu;
  uint32_t sequence;
};

struct CursorCommandRing {
  CursorCommandSlot slots[kCursorRingSlots];
  uint32_t readIndex;
  uint32_t writeIndex;
  volatile LONG inFlight;
  uint32_t lastAssigned;  // sequence number of the last slot written
  uint32_t lastRetired;
  uint32_t lastFenceSeen;
};

// One picture to show: the output buffers, the sequence of the commands
// that fill them, the blank count when taken, taken, and the quarter
// (0 whole picture, 1-4 the parts of a four-part picture).
struct CursorFlipEntry {
  uint32_t address;
  uint32_t secondAddress;
  uint32_t sequence;
  uint32_t blankCount;
  uint32_t taken;
  uint32_t quarter;
};
static_assert(sizeof(CursorFlipEntry) == 24, "a flip-queue entry is six words");

struct CursorFlipQueue {
  CursorFlipEntry entries[kCursorFlipEntries];
  uint32_t readIndex;
  uint32_t writeIndex;
  uint32_t size;
  uint32_t lastTaken;  // sequence of the last entry taken
  volatile LONG count;
};

// Blank counts and sequence numbers are 32-bit counters that wrap.
uint32_t ZtgmCursorElapsed(uint32_t now, uint32_t then);
// v lies in (a, b], the window wrapping when b < a.
bool ZtgmCursorInWindow(uint32_t v, uint32_t a, uint32_t b);

CursorCommandSlot* ZtgmRetireCursorCommandSlot(CursorCommandRing* ring);
void ZtgmCursorFlipQueueReset(CursorFlipQueue* queue);
void ZtgmCursorFlipQueuePush(CursorFlipQueue* queue, const CursorFlipEntry* entry);
uint32_t ZtgmCursorFlipQueueHasBuffer(const CursorFlipQueue* queue, uint32_t address);
CursorFlipEntry* ZtgmCursorFlipQueueTakeNext(CursorFlipQueue* queue, uint32_t fence, uint32_t blankCount,
                                             bool fourPart);
CursorFlipEntry* ZtgmCursorFlipQueueReleaseShown(CursorFlipQueue* queue, uint32_t blankCount);
