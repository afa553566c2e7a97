// Page tracking of client memory for the vertex cache. A recording path
// stores, beside each client pointer it records, the word that
// hwTrackClientRange returns; the comparing path asks hwClientRangeUnchanged
// whether the memory behind the pointer may have been written since. "Not
// known" (0 / FALSE) is always a correct answer: the caller then compares
// the recorded values with the memory. The answers come from the kernel
// driver's page-write tracking tables when it offers them; without them
// every word is 0 and every answer FALSE.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/os/os_escape.h"

namespace zticd {

struct AdapterRecord;
struct HwContextHead;

constexpr uint32_t kPageTrackingPageSize = 4096;

// Process-wide; set up by the first adapter that opens.
struct PageTrackingState {
  uint32_t available;    // 1 while the kernel driver's tables answer
  uint32_t pageSize;     // a word covers whole pages of this size
  PageTracker* service;  // the tracking tables; null when there are none
};
extern PageTrackingState hwPageTracking;

// Where the tracking directory, the handle array and the tracker record
// come from: zeroed memory that the 32-bit escape words can name. The DLL
// heap by default.
extern void* (*hwPageTrackingAlloc)(uint32_t bytes);
extern void (*hwPageTrackingFree)(void* block);

// At adapter opening, after the adapter's device exists: asks the kernel
// driver, through the adapter context's command context, for its tracking
// tables.
// TRUE in every case; a failure only leaves tracking off. Only the first
// adapter sets tracking up; later ones find it set (or given up).
BOOL hwStartPageTracking(HwContextHead* adapterContext);
// At adapter closing: the adapter that set tracking up ends it (detach
// escape, arrays freed) and clears the flag; any other adapter does nothing.
void hwStopPageTracking(HwContextHead* adapterContext);
// The adapter's refresh operation: asks the kernel driver to bring its
// tables up to date (after the process's memory map changed). Words handed
// out before it prove nothing afterwards. Nothing without tracking.
void hwRefreshPageTracking(AdapterRecord* adapter);

// At record time, before the values are read: the word for the pages that
// hold [address, address + length), from which later writes to any of them
// are noticed; 0 when tracking is off or the range cannot be tracked.
uint32_t hwTrackClientRange(const void* address, uint32_t length);
// At replay: TRUE only when `word` is not 0 and no page of the range was
// written since `word` was returned; FALSE (not known) otherwise. Safe to
// call from several threads at once, as is hwTrackClientRange.
BOOL hwClientRangeUnchanged(const void* address, uint32_t length, uint32_t word);

}  // namespace zticd
