// Reading the kernel driver's page-write tracking tables.
#include <cstring>

#include "os_escape.h"

namespace zticd {

namespace {

constexpr uint32_t kCodeAttachTracking = 3;

// The tracking word of `address`, or null when its slot has no table.
uint8_t* trackingWord(const PageTracker* tracker, uintptr_t address) {
  const uint32_t wordBytes = tracker->layout.wordBytes;
  uint64_t slot;
  uint64_t page;
  if (wordBytes == 8) {
    slot = address >> 21;
    page = (address >> 12) & 511;
  } else if (wordBytes == 4) {
    slot = address >> 22;
    page = (address >> 12) & 1023;
  } else {
    return nullptr;
  }
  if (slot >= tracker->layout.slots || !tracker->directory) return nullptr;
  uint64_t table = 0;
  std::memcpy(&table, static_cast<const uint8_t*>(tracker->directory) + slot * wordBytes, wordBytes);
  if (table == 0) return nullptr;
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(table)) + page * wordBytes;
}

uint64_t readWord(const uint8_t* word, uint32_t wordBytes) {
  uint64_t value = 0;
  std::memcpy(&value, word, wordBytes);
  return value;
}

}  // namespace

void* osPageTrackingWord(const PageTracker* tracker, uintptr_t address) { return trackingWord(tracker, address); }

uint32_t osPageWritten(PageTracker* tracker, uintptr_t address) {
  if (tracker->stopped) return 1;
  const uint32_t wordBytes = tracker->layout.wordBytes;
  uint8_t* word = trackingWord(tracker, address);
  if (!word || readWord(word, wordBytes) == 0) {
    osPageTableEscape(tracker->context, kCodeAttachTracking, tracker->directory, tracker->handles);
    word = trackingWord(tracker, address);
    if (!word || readWord(word, wordBytes) == 0) {
      tracker->stopped = 1;
      return 1;
    }
  }
  return (readWord(word, wordBytes) & kPageWrittenBit) ? 1 : 0;
}

void osPageTaken(PageTracker* tracker, uintptr_t address) {
  if (tracker->stopped) return;
  uint8_t* word = trackingWord(tracker, address);
  if (!word) return;
  const uint32_t wordBytes = tracker->layout.wordBytes;
  const uint64_t value = readWord(word, wordBytes) & ~kPageWrittenBit;
  std::memcpy(word, &value, wordBytes);
}

}  // namespace zticd
