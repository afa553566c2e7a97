// Page tracking of client memory over the kernel driver's page-write
// tracking tables: one tracking word per 4 KB page, bit 6 set by the kernel
// driver when the page is written and cleared here when a range is tracked.
//
// One bit per page cannot tell two records apart: when a second record
// clears the bit of a page that was written since the first record took it,
// the first record must no longer be told "unchanged". So every clearing of
// a set bit takes a new value of a process-wide counter and notes it for the
// page (in one of a fixed number of buckets that pages share; sharing only
// makes answers more cautious). The word handed to a record is the counter's
// value after its own pages were taken; the range is unchanged when none of
// its bits is set again and no bucket of its pages has moved past the word.
// A refresh of the tables may start pages afresh, so words handed out before
// a refresh prove nothing afterwards.
#include "hw/device/hw_page_tracking.h"

#include <atomic>
#include <cstring>

#include "cil/os/os_memory.h"
#include "hw/device/hw_driver.h"

namespace zticd {

PageTrackingState hwPageTracking = {};

namespace {

constexpr uint32_t kCodeAttach = 3;
constexpr uint32_t kCodeDetach = 4;
constexpr uint32_t kTagPageTracking = 0x6B547450;  // 'PtTk'
constexpr uint32_t kBuckets = 4096;

void* heapAlloc(uint32_t bytes) {
  void* block = nullptr;
  return osAllocMem(bytes, kTagPageTracking, &block) == kOsMemOk ? block : nullptr;
}
void heapFree(void* block) { osFreeMem(block); }

// The adapter context that set tracking up; null before and after.
HwContextHead* gOwner = nullptr;
// Set once the first adapter tried, whatever the outcome.
bool gTried = false;

std::atomic<uint32_t> gCounter{1};
// Words below this were handed out before the last refresh.
std::atomic<uint32_t> gValidFrom{1};
// Odd while a refresh is under way; a record taken across a change gets 0.
std::atomic<uint32_t> gRefreshes{0};
std::atomic<uint32_t> gTakenAt[kBuckets];

uint32_t bucketOf(uintptr_t page) { return static_cast<uint32_t>(page & (kBuckets - 1)); }

uint32_t loadAvailable() { return std::atomic_ref<uint32_t>(hwPageTracking.available).load(); }

void giveUp() { std::atomic_ref<uint32_t>(hwPageTracking.available).store(0); }

// The tracker while tracking answers, else null.
PageTracker* activeTracker() {
  if (!loadAvailable()) return nullptr;
  PageTracker* tracker = hwPageTracking.service;
  if (!tracker || std::atomic_ref<uint32_t>(tracker->stopped).load()) return nullptr;
  return tracker;
}

uint64_t loadWord(const void* word, uint32_t bytes) {
  if (bytes == 8) return std::atomic_ref<uint64_t>(*static_cast<uint64_t*>(const_cast<void*>(word))).load();
  return std::atomic_ref<uint32_t>(*static_cast<uint32_t*>(const_cast<void*>(word))).load();
}

void clearWritten(void* word, uint32_t bytes) {
  if (bytes == 8) {
    std::atomic_ref<uint64_t>(*static_cast<uint64_t*>(word)).fetch_and(~kPageWrittenBit);
  } else {
    std::atomic_ref<uint32_t>(*static_cast<uint32_t*>(word)).fetch_and(~static_cast<uint32_t>(kPageWrittenBit));
  }
}

// The next counter value; 0 once the counter is used up (tracking then
// ends, since old words could come round again).
uint32_t nextCount() {
  uint32_t value = gCounter.load();
  do {
    if (value == UINT32_MAX) {
      giveUp();
      return 0;
    }
  } while (!gCounter.compare_exchange_weak(value, value + 1));
  return value + 1;
}

void raiseTo(std::atomic<uint32_t>& target, uint32_t value) {
  uint32_t current = target.load();
  while (current < value && !target.compare_exchange_weak(current, value)) {
  }
}

void refresh(PageTracker* tracker) {
  gRefreshes.fetch_add(1);
  const uint32_t before = nextCount();
  if (before) {
    raiseTo(gValidFrom, before + 1);
    nextCount();  // later words start at or above gValidFrom
  }
  osPageTableEscape(tracker->context, kCodeAttach, tracker->directory, tracker->handles);
  gRefreshes.fetch_add(1);
}

// The tracking word of `page`, present and not 0: looked up, and when
// missing looked up again after one refresh; still missing stops tracking.
void* presentWord(PageTracker* tracker, uintptr_t page, bool* refreshed) {
  const uintptr_t address = page * kPageTrackingPageSize;
  void* word = osPageTrackingWord(tracker, address);
  if (word && loadWord(word, tracker->layout.wordBytes) != 0) return word;
  refresh(tracker);
  *refreshed = true;
  word = osPageTrackingWord(tracker, address);
  if (word && loadWord(word, tracker->layout.wordBytes) != 0) return word;
  std::atomic_ref<uint32_t>(tracker->stopped).store(1);
  return nullptr;
}

// The pages [first, last] of a range; false when the range is empty or
// runs past the end of the address space.
bool pagesOf(const void* address, uint32_t length, uintptr_t* first, uintptr_t* last) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(address);
  if (length == 0 || start + (length - 1) < start) return false;
  *first = start / kPageTrackingPageSize;
  *last = (start + (length - 1)) / kPageTrackingPageSize;
  return true;
}

void releaseTracker() {
  PageTracker* tracker = hwPageTracking.service;
  hwPageTracking.service = nullptr;
  if (!tracker) return;
  hwPageTrackingFree(tracker->directory);
  hwPageTrackingFree(tracker->handles);
  hwPageTrackingFree(tracker);
}

}  // namespace

void* (*hwPageTrackingAlloc)(uint32_t bytes) = heapAlloc;
void (*hwPageTrackingFree)(void* block) = heapFree;

BOOL hwStartPageTracking(HwContextHead* adapterContext) {
  if (gTried) return TRUE;
  gTried = true;
  gOwner = adapterContext;
  CmContext* adapterCommands = adapterContext->cmContext;
  hwPageTracking = {0, kPageTrackingPageSize, nullptr};
  hwDriverBlock.pageTracking = &hwPageTracking;
  gCounter.store(1);
  gValidFrom.store(1);
  for (std::atomic<uint32_t>& taken : gTakenAt) taken.store(0);

  PageTableLayout layout = {};
  if (osQueryPageTableLayout(adapterCommands, &layout) < 0) return TRUE;
  if ((layout.wordBytes != 4 && layout.wordBytes != 8) || layout.slots == 0) return TRUE;
  const uint64_t arrayBytes = uint64_t{layout.slots} * layout.wordBytes;
  if (arrayBytes > UINT32_MAX) return TRUE;

  auto* tracker = static_cast<PageTracker*>(hwPageTrackingAlloc(sizeof(PageTracker)));
  if (!tracker) return TRUE;
  hwPageTracking.service = tracker;
  tracker->context = adapterCommands;
  tracker->layout = layout;
  tracker->directory = hwPageTrackingAlloc(static_cast<uint32_t>(arrayBytes));
  tracker->handles = hwPageTrackingAlloc(static_cast<uint32_t>(arrayBytes));
  tracker->stopped = 0;
  if (!tracker->directory || !tracker->handles ||
      osPageTableEscape(adapterCommands, kCodeAttach, tracker->directory, tracker->handles) < 0) {
    releaseTracker();
    return TRUE;
  }
  hwPageTracking.available = 1;
  return TRUE;
}

void hwStopPageTracking(HwContextHead* adapterContext) {
  if (!gOwner || adapterContext != gOwner) return;
  giveUp();
  PageTracker* tracker = hwPageTracking.service;
  if (tracker) osPageTableEscape(tracker->context, kCodeDetach, tracker->directory, tracker->handles);
  releaseTracker();
  gOwner = nullptr;
  gTried = false;
}

void hwRefreshPageTracking(AdapterRecord*) {
  if (PageTracker* tracker = activeTracker()) refresh(tracker);
}

uint32_t hwTrackClientRange(const void* address, uint32_t length) {
  PageTracker* tracker = activeTracker();
  uintptr_t first = 0;
  uintptr_t last = 0;
  if (!tracker || !pagesOf(address, length, &first, &last)) return 0;
  const uint32_t refreshesBefore = gRefreshes.load();
  if (refreshesBefore & 1) return 0;
  const uint32_t bytes = tracker->layout.wordBytes;
  bool refreshed = false;
  for (uintptr_t page = first; page <= last; ++page) {
    void* word = presentWord(tracker, page, &refreshed);
    if (!word) return 0;
    if (loadWord(word, bytes) & kPageWrittenBit) {
      const uint32_t taken = nextCount();
      if (!taken) return 0;
      raiseTo(gTakenAt[bucketOf(page)], taken);
      clearWritten(word, bytes);
    }
  }
  const uint32_t result = gCounter.load();
  if (refreshed || gRefreshes.load() != refreshesBefore || !loadAvailable()) return 0;
  return result;
}

BOOL hwClientRangeUnchanged(const void* address, uint32_t length, uint32_t word) {
  PageTracker* tracker = activeTracker();
  uintptr_t first = 0;
  uintptr_t last = 0;
  if (word == 0 || !tracker || !pagesOf(address, length, &first, &last)) return FALSE;
  const uint32_t bytes = tracker->layout.wordBytes;
  for (uintptr_t page = first; page <= last; ++page) {
    const void* entry = osPageTrackingWord(tracker, page * kPageTrackingPageSize);
    if (!entry) return FALSE;
    const uint64_t value = loadWord(entry, bytes);
    if (value == 0 || (value & kPageWrittenBit)) return FALSE;
  }
  // Read after the bits: a clearing by another record, or a refresh, shows
  // here once its bit or table was seen.
  if (word < gValidFrom.load() || word > gCounter.load()) return FALSE;
  for (uintptr_t page = first; page <= last; ++page) {
    if (gTakenAt[bucketOf(page)].load() > word) return FALSE;
  }
  return loadAvailable() && !std::atomic_ref<uint32_t>(tracker->stopped).load() ? TRUE : FALSE;
}

}  // namespace zticd
