// Submission: closing every engine's buffer (fence and closing packets),
// handing it to the graphics kernel with D3DKMTRender, taking over the fresh
// buffers, carrying the open command over and destroying what waited for the
// submission.
#include <cstring>

#include "alloc_manager.h"
#include "cm_context.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"

namespace zticd {

namespace {

constexpr NTSTATUS kStatusUnsuccessful = static_cast<NTSTATUS>(0xC0000001u);
constexpr NTSTATUS kStatusNoMemory = static_cast<NTSTATUS>(0xC0000017u);
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);
constexpr NTSTATUS kStatusIllegalInstruction = static_cast<NTSTATUS>(0xC000001Du);
constexpr uint32_t kPresentRedirectedFlag = 1u << 4;
constexpr uint32_t kFreeBatch = 51;

// A patch of the open command, taken out of a buffer that is submitted and
// put back into the next one.
struct CarriedPatch {
  CmReference reference;
  int32_t dwordOffset;  // from the cursor at the submission
};

uint32_t usedDwords(const CmEngine& e) { return static_cast<uint32_t>(e.cursor - e.bufferBase); }

// Step 2: the open command's patches leave the buffer before it is closed.
CarriedPatch* carryOut(CmEngine& e, uint32_t* count) {
  *count = 0;
  if (e.patchCount <= e.patchMark) return nullptr;
  const uint32_t n = e.patchCount - e.patchMark;
  void* block = nullptr;
  if (osAllocMem(n * sizeof(CarriedPatch), kOsTagPool, &block) != kOsMemOk) {
    // Without room to carry them the open command's patches are dropped:
    // left in place they would name dwords past the submitted commands.
    e.allocationCount = e.allocationMark;
    e.patchCount = e.patchMark;
    return nullptr;
  }
  auto* saved = static_cast<CarriedPatch*>(block);
  const int32_t cursorDwords = static_cast<int32_t>(usedDwords(e));
  for (uint32_t k = 0; k < n; ++k) {
    const PatchLocation& p = e.patchList[e.patchMark + k];
    const uint32_t shadow = e.patchShadow[e.patchMark + k];
    SvcAllocation* a = shadow ? e.referenceTable[shadow].allocation : nullptr;
    CmReference& r = saved[k].reference;
    r = {};
    r.allocation = a;
    r.flags = a && svcReferenceState(a) == 3 ? 1 : 0;
    r.slot = p.Value;
    r.driverId = p.DriverId;
    r.allocationOffset = p.AllocationOffset;
    if (a && p.AllocationOffset != kCmNoOffset) r.allocationOffset -= a->baseOffset;
    saved[k].dwordOffset = static_cast<int32_t>(p.PatchOffset / 4) - cursorDwords;
  }
  e.allocationCount = e.allocationMark;
  e.patchCount = e.patchMark;
  *count = n;
  return saved;
}

// The allocation is no longer referenced by the engine's buffer: neither
// its reference-table nor its allocation-list index for this context holds.
void unreference(const CmContext* context, const CmReferenceEntry& entry) {
  SvcAllocation* a = entry.allocation;
  const uint32_t ci = context->contextIndex;
  svcSetReferenceState(a, 0);
  if (ci < kCmCachedContexts) {
    svcSetIndexSlot(a->referenceIndex, ci, -1);
    if (entry.listIndexArray) svcSetIndexSlot(entry.listIndexArray, ci, -1);
  }
}

// The buffer lets its hold on the allocation go. Another context freed it
// (alone or with its whole resource) while this buffer held it: this
// context frees it, after this buffer, when no other buffer holds it (or any
// allocation of its resource) either. Called under the sub-allocator's lock.
void dropHold(CmEngine& e, SvcAllocation* a) {
  if (InterlockedDecrement(&a->holders) != 0 || !a->orphaned) return;
  if (a->orphaned == kSvcOrphanedWithResource) {
    // One of a resource freed whole: the resource goes when none of its
    // allocations is held any more.
    a->orphaned = 0;
    SvcResource* r = a->resource;
    for (const SvcAllocation* other = r->allocations; other; other = other->next)
      if (other->orphaned) return;
    r->orphaned = 0;
    r->previous = nullptr;
    r->next = e.deferredResources;
    if (e.deferredResources) e.deferredResources->previous = r;
    e.deferredResources = r;
    return;
  }
  a->orphaned = 0;
  a->previous = nullptr;
  a->next = e.deferredAllocations;
  if (e.deferredAllocations) e.deferredAllocations->previous = a;
  e.deferredAllocations = a;
}

// Step 5: the allocations of the buffer are no longer referenced by it; the
// blocks of the sub-allocator stay busy until the buffer's fence passes.
void releaseReferences(CmContext* context, uint32_t engine) {
  CmEngine& e = context->engines[engine];
  const uint32_t ci = context->contextIndex;
  MmHeap* heap = context->adapter ? context->adapter->subAllocator : nullptr;
  // Blocks are marked under the sub-allocator's lock.
  if (heap) EnterCriticalSection(heap->lock);
  for (uint32_t i = 1; i < e.referenceCount; ++i) {
    CmReferenceEntry& entry = e.referenceTable[i];
    SvcAllocation* a = entry.allocation;
    if (!a) continue;
    unreference(context, entry);
    // The block this buffer referenced: a discarding lock on another thread
    // may have given the allocation a new block since. The mark frees the
    // older blocks chained behind it; while another context's open buffer
    // also holds the allocation (this buffer's own hold goes below), that
    // buffer may name one of them, and they wait for its fence too.
    if (a->subAllocated && heap) {
      if (InterlockedCompareExchange(&a->holders, 0, 0) > 1)
        mmHoldForOpenBuffers(context, heap, mmHeapBlock(heap, static_cast<int32_t>(entry.allocationId))->chained);
      mmHeapMarkBlockFence(ci * 2 + engine, context, heap, static_cast<int32_t>(entry.allocationId),
                           context->fenceValues[engine]);
    }
    dropHold(e, a);
  }
  if (heap) LeaveCriticalSection(heap->lock);
}

void destroyDeferred(CmContext* context, CmEngine& e) {
  // The lists are taken whole first: what a free defers again (a block whose
  // pool the fresh buffer still lists) waits for the next buffer instead of
  // coming round again here.
  SvcResource* resources = e.deferredResources;
  e.deferredResources = nullptr;
  while (SvcResource* r = resources) {
    resources = r->next;
    if (r->next) r->next->previous = nullptr;
    r->next = r->previous = nullptr;
    MmFreeRequest request = {r, 0, nullptr};
    mmFree(context, &request);
    osFreeMem(r);
  }
  SvcAllocation* allocations = e.deferredAllocations;
  e.deferredAllocations = nullptr;
  SvcAllocation* batch[kFreeBatch];
  while (allocations) {
    uint32_t n = 0;
    while (n < kFreeBatch && allocations) {
      SvcAllocation* a = allocations;
      allocations = a->next;
      if (a->next) a->next->previous = nullptr;
      a->next = a->previous = nullptr;
      batch[n++] = a;
    }
    MmFreeRequest request = {nullptr, n, batch};
    mmFree(context, &request);
  }
}

// Step 12: the open command's patches go into the fresh buffer, behind its
// opening packets, where the staged packets will land.
void carryIn(CmContext* context, uint32_t engine, CarriedPatch* saved, uint32_t count) {
  CmEngine& e = context->engines[engine];
  e.allocationMark = e.allocationCount;
  e.patchMark = e.patchCount;
  cmOpenBuffer(context, &e);
  const uint32_t dwords = usedDwords(e);
  e.patchBase = reinterpret_cast<uint8_t*>(e.bufferBase);
  for (uint32_t k = 0; k < count; ++k) {
    CmReference r = saved[k].reference;
    r.location = e.bufferBase + (static_cast<int64_t>(dwords) + saved[k].dwordOffset);
    if (r.allocation) {
      context->referenceAllocation(context, &r);
    } else {
      cmAddPatchLocation(context, &r);
    }
  }
  if (saved) osFreeMem(saved);
  e.patchBase = e.staging - static_cast<size_t>(dwords) * 4;
}

NTSTATUS render(CmContext* context, CmEngine& e) {
  D3DKMT_RENDER r = {};
  r.hContext = e.kernelContext;
  r.CommandOffset = 0;
  r.CommandLength = usedDwords(e) * 4;
  r.AllocationCount = e.allocationCount;
  r.PatchLocationCount = e.patchCount;
  r.Flags = (context->presentRedirected & 1) ? kPresentRedirectedFlag : 0;
  r.PresentHistoryToken = context->presentHistoryToken;
  r.BroadcastContextCount = e.broadcastCount;
  for (uint32_t k = 0; k < e.broadcastCount && k < 2; ++k) {
    r.BroadcastContext[k] = context->engines[e.broadcastEngines[k]].kernelContext;
  }
  e.broadcastCount = 0;
  const NTSTATUS status = osKernelThunks.D3DKMTRender(&r);
  if (status < 0) return status;
  return cmTakeKernelBuffers(&e, r.pNewCommandBuffer, r.NewCommandBufferSize, r.pNewAllocationList,
                             r.NewAllocationListSize, r.pNewPatchLocationList, r.NewPatchLocationListSize);
}

// Replaces an engine's side array by a zeroed one of `entries` entries.
bool regrow(void** array, uint32_t entries, uint32_t entrySize) {
  void* block = nullptr;
  if (osAllocMem(entries * entrySize, kOsTagPool, &block) != kOsMemOk) return false;
  if (*array) osFreeMem(*array);
  *array = block;
  return true;
}

}  // namespace

NTSTATUS cmTakeKernelBuffers(CmEngine* e, void* commandBuffer, uint32_t commandBytes,
                             D3DDDI_ALLOCATIONLIST* allocationList, uint32_t allocationListSize,
                             PatchLocation* patchList, uint32_t patchListSize) {
  // Fields the kernel left 0 keep what the engine has.
  void* base = commandBuffer ? commandBuffer : e->bufferBase;
  const uint32_t dwords = commandBytes ? commandBytes / 4 : e->bufferSize;
  D3DDDI_ALLOCATIONLIST* list = allocationList ? allocationList : e->allocationList;
  const uint32_t listSize = allocationListSize ? allocationListSize : e->allocationListSize;
  PatchLocation* patches = patchList ? patchList : e->patchList;
  const uint32_t patchSize = patchListSize ? patchListSize : e->patchListSize;
  // A buffer or list too small for what every buffer keeps back would be
  // overrun by the first fence: nothing of such an answer is taken.
  if (!base || !list || !patches || dwords <= kCmHeldDwords || listSize <= 1 + kCmHeldAllocations ||
      patchSize <= kCmHeldPatches) {
    return kStatusInvalidParameter;
  }
  if (listSize > e->allocationListSize || !e->referenceTable) {
    void* table = e->referenceTable;
    if (!regrow(&table, listSize, sizeof(CmReferenceEntry))) return kStatusNoMemory;
    e->referenceTable = static_cast<CmReferenceEntry*>(table);
  }
  if (patchSize > e->patchListSize || !e->patchShadow) {
    void* shadow = e->patchShadow;
    if (!regrow(&shadow, patchSize, sizeof(uint32_t))) return kStatusNoMemory;
    e->patchShadow = static_cast<uint32_t*>(shadow);
  }
  e->bufferBase = static_cast<uint32_t*>(base);
  e->bufferSize = dwords;
  e->allocationList = list;
  e->allocationListSize = listSize;
  e->patchList = patches;
  e->patchListSize = patchSize;
  return 0;
}

void cmResetEngine(CmEngine* e) {
  e->cursor = e->bufferBase;
  e->room = e->bufferSize - kCmHeldDwords;
  e->lastRequest = 0;
  e->allocationCount = 1;
  e->allocationRoom = e->allocationListSize - 1 - kCmHeldAllocations;
  e->patchCount = 0;
  e->patchRoom = e->patchListSize - kCmHeldPatches;
  e->referenceCount = 1;
  e->splitOffset = 0;
  e->bufferOpened = 0;
  e->allocationMark = 1;
  e->patchMark = 0;
  e->patchBase = reinterpret_cast<uint8_t*>(e->bufferBase);
  e->stamp = 0;
  if (e->slotTable) e->slotTable->reset = 1;
}

void cmDiscardReferences(CmContext* context, uint32_t engine) {
  CmEngine& e = context->engines[engine];
  if (!e.referenceTable) return;
  MmHeap* heap = context->adapter ? context->adapter->subAllocator : nullptr;
  if (heap) EnterCriticalSection(heap->lock);
  for (uint32_t i = 1; i < e.referenceCount; ++i) {
    SvcAllocation* a = e.referenceTable[i].allocation;
    if (!a) continue;
    unreference(context, e.referenceTable[i]);
    // The discarded buffer holds it no longer either.
    dropHold(e, a);
  }
  if (heap) LeaveCriticalSection(heap->lock);
}

NTSTATUS cmSubmitBuffer(CmContext* context) {
  NTSTATUS last = 0;
  const uint32_t selected = context->currentEngine;
  for (uint32_t i = 0; i < context->engineCount && i < 2; ++i) {
    CmEngine& e = context->engines[i];
    if (!e.bufferBase || e.room == e.bufferSize - kCmHeldDwords) continue;
    // The fence and closing packets reference allocations on this engine.
    context->currentEngine = i;
    uint32_t carried = 0;
    CarriedPatch* saved = carryOut(e, &carried);

    if (void* fence = context->fenceObjects[i & 1]) {
      // Other threads read the value (their fence records for this context's
      // open buffer) under the sub-allocator's lock.
      const uint64_t value = __atomic_add_fetch(&context->fenceValues[i], 1, __ATOMIC_ACQ_REL);
      e.patchBase = reinterpret_cast<uint8_t*>(e.bufferBase);
      uint32_t* cursor = e.cursor;
      if (context->fenceEmit) {
        context->fenceEmit(context, fence, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32), &cursor);
      }
      e.room -= static_cast<uint32_t>(cursor - e.cursor);
      e.cursor = cursor;
    }
    // The closing packets may use what is kept back, less the end marker.
    CmBufferEvent close = {kCmBufferClosing, e.bufferSize - usedDwords(e) - 1, e.cursor, 0};
    if (!context->bufferCallback) {
      close.dwords = 0;
    } else if (!context->bufferCallback(context, &close)) {
      osDebugPrint(1, "CM close buffer failed !\n");
      if (saved) osFreeMem(saved);
      context->currentEngine = selected;
      return kStatusUnsuccessful;
    }
    e.room -= close.dwords;
    e.cursor += close.dwords;
    releaseReferences(context, i);
    *e.cursor = kCmEndMarker;

    const NTSTATUS status = render(context, e);
    last = status;
    if (status < 0) {
      osDebugPrint(1, "CM Render failed ! RetStatus = 0x%x\n", static_cast<uint32_t>(status));
      if (status == kStatusIllegalInstruction) osDebugPrint(1, "CM Render failed : illegal instruction !\n");
    }
    const uint32_t openRequest = e.lastRequest;
    cmResetEngine(&e);
    e.stamp = usedDwords(e);
    if (saved || e.stagingInUse) {
      // The open command goes on in the fresh buffer, and so does its
      // reservation.
      carryIn(context, i, saved, carried);
      e.lastRequest = openRequest;
    }
    // What waited for this buffer goes once the kernel has taken it; after a
    // refused render it waits for the next buffer that is taken. This comes
    // after the carry-in: an allocation the open command references is then
    // referenced by the fresh buffer, and its free waits for that one.
    if (status >= 0) destroyDeferred(context, e);
  }
  context->currentEngine = selected;
  return last;
}

void cmReleaseDeferredFrees(CmContext* context) {
  const uint32_t ci = context->contextIndex;
  // Blocks of the sub-allocator went with its heap when that is gone.
  const bool heap = context->adapter && context->adapter->subAllocator;
  for (uint32_t i = 0; i < 2; ++i) {
    CmEngine& e = context->engines[i];
    // No buffer of this context goes to the chip any more.
    e.referenceCount = 0;
    SvcAllocation* list = e.deferredAllocations;
    e.deferredAllocations = nullptr;
    SvcAllocation* tail = nullptr;
    while (SvcAllocation* a = list) {
      list = a->next;
      a->next = a->previous = nullptr;
      if (!heap && a->subAllocated) {
        osFreeMem(a);
        continue;
      }
      if (ci < kCmCachedContexts && a->listIndexArray) svcSetIndexSlot(a->listIndexArray, ci, -1);
      if (tail) {
        tail->next = a;
        a->previous = tail;
      } else {
        e.deferredAllocations = a;
      }
      tail = a;
    }
    if (!heap) {
      SvcAllocation* allocations = e.deferredAllocations;
      SvcResource* resources = e.deferredResources;
      e.deferredResources = nullptr;  // left as they were: their blocks may be the heap's
      destroyDeferred(context, e);
      e.deferredResources = resources;
      (void)allocations;
      continue;
    }
    for (SvcResource* r = e.deferredResources; r; r = r->next)
      for (SvcAllocation* a = r->allocations; a; a = a->next)
        if (ci < kCmCachedContexts && a->listIndexArray) svcSetIndexSlot(a->listIndexArray, ci, -1);
    destroyDeferred(context, e);
  }
}

bool cmHoldsDeferredFrees(const CmContext* context) {
  for (uint32_t i = 0; i < context->engineCount && i < 2; ++i)
    if (context->engines[i].deferredAllocations || context->engines[i].deferredResources) return true;
  return false;
}

uint32_t cmNotifyHook() { return osAlternativeHook ? osAlternativeHook(1) : 1; }

}  // namespace zticd
