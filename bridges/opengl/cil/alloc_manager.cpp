// The allocation manager.
#include "alloc_manager.h"

#include <cstring>

#include "alloc_thunks.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_lock.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_registry.h"
#include "cil/os/os_tags.h"

namespace zticd {

namespace {

// Creates, locks, unlocks and frees video-memory allocations for a command context, and opens the
// shared primary surface. Storage comes from the adapter's sub-allocating heap once mmCreateHeap
// has installed one, and from the kernel thunks before that; a record's subAllocated field then
// steers its later calls. A free destroys storage only when nothing uses it: what this context's
// open buffers reference goes on an engine's deferred list, and what another context holds is
// marked orphaned. Heap blocks and groups are touched under the heap's lock, while the index
// slots, list links and resource pointers of each SvcAllocation must stay in step with them.
constexpr uint32_t kEscapeReservedRange = 18;
constexpr uint32_t kEscapeReservedGpuAddress = 19;

// The shape D3DKMTGetSharedPrimaryHandle takes.
struct GetSharedPrimaryHandleArgs {
  D3DKMT_HANDLE hAdapter;
  D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
  // Goes in as 0; if it is still 0 after a successful call, there is no shared primary to open.
  D3DKMT_HANDLE hSharedPrimary;
};

// A null result means there is no adapter or no heap; mmAlloc then goes to the kernel, and the
// orphan checks report nothing held.
MmHeap* heapOf(const CmContext* context) { return context->adapter ? context->adapter->subAllocator : nullptr; }

// Holds the heap's critical section for a scope, so early error returns release it too. The heap
// must not be null, because the constructor dereferences it.
class HeapLock {
 public:
  explicit HeapLock(MmHeap* heap) : heap_(heap) { EnterCriticalSection(heap_->lock); }
  ~HeapLock() { LeaveCriticalSection(heap_->lock); }
  HeapLock(const HeapLock&) = delete;
  HeapLock& operator=(const HeapLock&) = delete;

 private:
  MmHeap* heap_;
};

// Marks the allocation as unlisted for contexts 0 to 3, where -1 means no entry. This clears the
// record's own arrays, not an array that listIndexArray borrows from a heap block.
void resetCachedIndices(SvcAllocation* a) {
  for (uint32_t c = 0; c < 4; ++c) {
    svcSetIndexSlot(a->listIndex, c, -1);
    svcSetIndexSlot(a->referenceIndex, c, -1);
  }
}

// Adds at the tail, so a resource lists its allocations in the order of the request's entries.
void appendToResource(SvcResource* resource, SvcAllocation* a) {
  a->next = nullptr;
  a->previous = nullptr;
  if (!resource->allocations) {
    resource->allocations = a;
    return;
  }
  SvcAllocation* last = resource->allocations;
  while (last->next) last = last->next;
  last->next = a;
  a->previous = last;
}

// Takes the record out of its resource's list but leaves a->resource set. The links end up null
// because the deferred lists reuse the same two fields.
void unlinkFromResource(SvcAllocation* a) {
  if (a->resource && a->resource->allocations == a) a->resource->allocations = a->next;
  if (a->previous) a->previous->next = a->next;
  if (a->next) a->next->previous = a->previous;
  a->next = a->previous = nullptr;
}

// Tail insert for the deferred lists. It overwrites both links, so the item must already be off
// any other list.
template <typename T>
void appendToList(T** head, T* item) {
  item->next = nullptr;
  item->previous = nullptr;
  if (!*head) {
    *head = item;
    return;
  }
  T* last = *head;
  while (last->next) last = last->next;
  last->next = item;
  item->previous = last;
}

// An allocation that another command context's open buffer still holds (a
// draw on another thread used an object both threads' contexts share) is
// only marked: the submission that lets the last hold go frees it. Under the
// sub-allocator's lock, under which the submissions let their holds go; the
// holds themselves are taken under the shared-object lock that the freeing
// GL call holds too.
bool orphanWhileHeld(CmContext* context, SvcAllocation* a) {
  MmHeap* heap = heapOf(context);
  if (!heap) return false;
  HeapLock lock(heap);
  // Exchanging 0 for 0 changes nothing; it serves as an atomic read of the holder count.
  if (InterlockedCompareExchange(&a->holders, 0, 0) == 0) return false;
  a->orphaned = kSvcOrphaned;
  a->next = a->previous = nullptr;
  return true;
}

// The same for a resource freed whole: while another context's open buffer
// holds any of its allocations, the resource and all its allocations stay.
// Its record moves to a copy (the caller's record is emptied) and the held
// allocations are marked as its own; the submission that lets the last of
// their holds go frees the copy after its buffer. 1 when so kept, 0 when
// nothing holds it, or the failure to make the copy.
HRESULT orphanResourceWhileHeld(CmContext* context, SvcResource* resource) {
  MmHeap* heap = heapOf(context);
  if (!heap) return 0;
  HeapLock lock(heap);
  bool held = false;
  // One held allocation is enough to keep the whole resource, so the scan stops at the first.
  for (SvcAllocation* a = resource->allocations; a && !held; a = a->next)
    held = InterlockedCompareExchange(&a->holders, 0, 0) != 0;
  if (!held) return 0;
  void* memory = nullptr;
  if (osAllocMem(sizeof(SvcResource), kOsTagPool, &memory) != kOsMemOk) {
    osDebugPrint(1, "mmFree : alloc memory for __SvcResource pointer failed !\n");
    return kMmOutOfMemory;
  }
  auto* copy = static_cast<SvcResource*>(memory);
  *copy = *resource;
  copy->next = copy->previous = nullptr;
  copy->orphaned = 1;
  // The allocations still point at the caller's record, which is zeroed below, so each is
  // redirected to the copy. Only the held ones get the mark; the others simply stay on the copy's
  // list.
  for (SvcAllocation* a = copy->allocations; a; a = a->next) {
    a->resource = copy;
    if (InterlockedCompareExchange(&a->holders, 0, 0) != 0) a->orphaned = kSvcOrphanedWithResource;
  }
  std::memset(resource, 0, sizeof(*resource));
  return 1;
}

// The engine whose current buffer references the allocation, or -1. With
// two engines the later one is named: the submission renders the engines in
// order, so what waits on its deferred lists outlives both buffers.
int32_t referencingEngine(const CmContext* context, const SvcAllocation* a) {
  // At most two engines are searched, the higher first: a count of 2 tries 1 and then 0, and a
  // count of 0 skips the loop.
  for (int32_t k = static_cast<int32_t>(context->engineCount < 2 ? context->engineCount : 2) - 1; k >= 0; --k) {
    const CmEngine& engine = context->engines[k];
    // Entry 0 of a reference table is never compared. A missing table ends the loop at once.
    for (uint32_t i = 1; i < engine.referenceCount && engine.referenceTable; ++i) {
      if (engine.referenceTable[i].allocation == a) return k;
    }
  }
  // The tables gave no match, but a cached index can still say the allocation is listed; that
  // counts as engine 0. Only contexts 0 to 3 have a slot, hence the bound before the lookup.
  if (context->contextIndex < 4 && a->listIndexArray && svcIndexSlot(a->listIndexArray, context->contextIndex) != -1)
    return 0;
  return -1;
}

// Adjusts the count in the shared block under its spin lock: +1 for a lock, -1 for an unlock. It
// does nothing without a shared block or when osAlternativeHook is set.
void sharedCount(const CmContext* context, LONG delta) {
  if (!context->sharedBlock || osAlternativeHook) return;
  auto* counter = reinterpret_cast<volatile MmSharedLockCounter*>(context->sharedBlock);
  osSpinLockAcquire(&counter->lock);
  counter->count = counter->count + delta;
  // Releases the spin lock by swapping 1 back to 0. The interlocked call is also a full barrier,
  // so the new count is visible before the lock looks free.
  InterlockedCompareExchange(&counter->lock, 0, 1);
}

// The fenced heaps' callbacks over the command manager's contexts.
uint64_t fenceCompletedQuery(uintptr_t id, uint32_t ownerId) {
  auto* context = reinterpret_cast<CmContext*>(id);
  if (!context || !context->fenceCompleted) return 0;
  // The low bit of an owner id selects the engine, as in mmHoldForOpenBuffers: owner 5 reads fence
  // object 1, owner 4 reads fence object 0.
  return context->fenceCompleted(context, context->fenceObjects[ownerId & 1]);
}

const uintptr_t* contextTableQuery(uintptr_t id, uint32_t* count) {
  auto* context = reinterpret_cast<CmContext*>(id);
  *count = 0;
  // The count is already 0 here, so a null table never comes back with a stale length.
  if (!context || !context->contextTable) return nullptr;
  CmContext** table = context->contextTable(context);
  if (table) *count = kMmOwnerIds;
  return reinterpret_cast<const uintptr_t*>(table);
}

// Undoes the first `count` blocks of a request. Each block leaves its group before it is freed, so
// the group never names a freed block. The caller must hold the heap's lock.
void freeBlocks(CmContext* context, MmHeap* heap, const MmCreateResult* result, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const auto block = static_cast<int32_t>(result->allocationIds[i]);
    MmHeapBlock* b = mmHeapBlock(heap, block);
    if (b->group) mmHeapGroupRemoveBlock(heap, b->group, block);
    mmHeapFreeBlock(block, context, heap);
  }
}

}  // namespace

HRESULT mmiCreateHeapAllocations(CmContext* context, MmAllocRequest* request, MmCreateResult* result) {
  MmHeap* heap = heapOf(context);
  HeapLock lock(heap);
  const bool reservedRange = heap->pools[kMmKindReserved] != nullptr;
  SvcResource* resource = request->resource;
  // For heap storage the resource's handle is the heap's group number, and 0 means no group exists
  // yet. A resource with handle 7 gets its new blocks added to group 7, and a failure here leaves
  // that group standing.
  int32_t group = resource ? static_cast<int32_t>(resource->handle) : 0;
  const bool newGroup = resource && group == 0;
  if (newGroup) {
    const HRESULT status = mmHeapGroupCreate(heap, &group);
    if (status < 0) return status;
  }
  result->subAllocated = 1;
  result->resourceHandle = static_cast<uint32_t>(group);
  for (uint32_t i = 0; i < request->count; ++i) {
    AllocationPrivateData* data = request->entries[i].privateData;
    MmHeapBlockRequest block = {};
    block.privateData = data;
    // A block gets storage of its own when the request asks for it or when its size is above the
    // sub-allocation limit; a size equal to the limit can still share a pool.
    if (request->dedicated || data->size > kMmLargestSubAllocation) block.flags |= kMmBlockDedicated;
    if ((request->useReserved & 1) && reservedRange) block.flags |= kMmBlockReserved;
    HRESULT status = mmHeapAllocBlock(context, heap, &block);
    if (status >= 0 && resource) {
      status = mmHeapGroupAddBlock(heap, group, block.blockIndex);
      // This block is not in the result arrays yet, so freeBlocks below would miss it: a failure
      // at entry 3 frees block 3 here and blocks 0 to 2 there.
      if (status < 0) mmHeapFreeBlock(block.blockIndex, context, heap);
    }
    if (status < 0) {
      // A failure takes back every block of this request.
      freeBlocks(context, heap, result, i);
      if (newGroup) mmHeapGroupDestroy(heap, group);
      return status;
    }
    result->allocationIds[i] = static_cast<uint32_t>(block.blockIndex);
    result->kernelHandles[i] = block.kernelHandle;
    result->offsets[i] = block.offset;
    result->listIndexArrays[i] = block.listIndexArray;
    result->unlisted[i] = 0;
    result->reservedAddress[i] = 0;
    // The kind is read back from the block, since the reserved flag set above is only a request.
    // Only a block that really is in the reserved pool is marked unlisted and given a fixed
    // address.
    if (mmHeapBlock(heap, block.blockIndex)->kind == kMmKindReserved) {
      result->unlisted[i] = 1;
      result->reservedAddress[i] = block.reservedGpuBase + block.offset;
      // Keeps the low 32 bits only: a reserved address of 0x100002000 leaves 0x2000 here, while
      // the result keeps the full value.
      data->addressWord = static_cast<uint32_t>(result->reservedAddress[i]);
    }
  }
  return 0;
}

int32_t mmReferencingEngine(const CmContext* context, const SvcAllocation* allocation) {
  return referencingEngine(context, allocation);
}

// Makes one record per entry and, unless existing allocations are passed in, the storage behind
// them. All records are allocated before any storage, so running out of memory needs no undoing in
// the heap or the kernel.
HRESULT mmAlloc(CmContext* context, MmAllocRequest* request) {
  if (request->count == 0 || request->count > kMmMaxEntries) return kMmInvalidArgument;
  SvcAllocation* records[kMmMaxEntries] = {};
  for (uint32_t i = 0; i < request->count; ++i) {
    void* memory = nullptr;
    if (osAllocMem(sizeof(SvcAllocation), kOsTagPool, &memory) != kOsMemOk) {
      osDebugPrint(1, "mmAlloc : alloc memory for __SvcAllocation pointer failed !\n");
      for (uint32_t k = 0; k < i; ++k) osFreeMem(records[k]);
      return kMmOutOfMemory;
    }
    records[i] = static_cast<SvcAllocation*>(memory);
  }
  bool recreate = false;
  // An entry that already names an allocation means its storage exists, so the creation step is
  // skipped for the request and the resource keeps its handle.
  for (uint32_t i = 0; i < request->count; ++i) recreate |= request->entries[i].allocation != nullptr;

  MmCreateResult result = {};
  HRESULT status = 0;
  if (!recreate) {
    status = heapOf(context) ? mmiCreateHeapAllocations(context, request, &result)
                             : amiKMCreateAllocations(context, request, &result);
    // Any nonzero status is logged, but only a negative one fails the call; a positive one carries
    // on and is returned at the end.
    if (status != 0) {
      osDebugPrint(1, "mmAlloc : create allocation failed !\n");
      if (status < 0) {
        for (uint32_t i = 0; i < request->count; ++i) osFreeMem(records[i]);
        return status;
      }
    }
  }
  SvcResource* resource = request->resource;
  if (resource) {
    resource->context = context;
    if (!recreate) resource->handle = result.resourceHandle;
  }
  for (uint32_t i = 0; i < request->count; ++i) {
    MmAllocationEntry& entry = request->entries[i];
    SvcAllocation* a = records[i];
    const SvcAllocation* existing = entry.allocation;
    a->resource = resource;
    if (existing) {
      // The new record refers to the same storage as the old one; no block or kernel allocation is
      // made.
      a->allocationId = existing->allocationId;
      a->subAllocated = existing->subAllocated;
      a->kernelHandle = existing->kernelHandle;
      a->baseOffset = existing->baseOffset;
      a->listIndexArray = existing->listIndexArray;
      a->unlisted = existing->unlisted;
      a->reservedAddress = existing->reservedAddress;
    } else {
      a->allocationId = result.allocationIds[i];
      a->subAllocated = result.subAllocated;
      if (a->subAllocated) {
        a->kernelHandle = result.kernelHandles[i];
        a->baseOffset = result.offsets[i];
        a->listIndexArray = result.listIndexArrays[i];
        a->unlisted = result.unlisted[i];
        a->reservedAddress = result.reservedAddress[i];
      } else {
        // Without a heap, each allocation is a kernel allocation of its own, so its id doubles as
        // the kernel handle.
        a->kernelHandle = a->allocationId;
      }
    }
    // If the old record used its own embedded index array, the copied pointer leads into that
    // record and would dangle once it is freed. The new record switches to its own array; a
    // block's array stays shared.
    if (existing && a->listIndexArray == existing->listIndex) a->listIndexArray = a->listIndex;
    if (!a->listIndexArray) {
      a->listIndexArray = a->listIndex;
      a->unlisted = 0;
    }
    resetCachedIndices(a);
    if (resource) appendToResource(resource, a);
    // Hands the new record back to the caller, replacing any existing allocation the entry named.
    entry.allocation = a;
    // Every record takes the segment set of entry 0. Its bit 0 later decides whether mmLock and
    // mmUnlock adjust the shared count.
    a->segmentSet = request->entries[0].privateData ? request->entries[0].privateData->readSegmentSet : 0;
  }
  return status;
}

// Frees either a whole group or a list of blocks: with a nonzero group, ids and count are ignored.
// The first failure ends the call, and blocks already freed stay freed.
HRESULT mmiFreeAmAllocations(CmContext* context, uint32_t group, const uint32_t* ids, uint32_t count) {
  MmHeap* heap = heapOf(context);
  HeapLock lock(heap);
  if (group) {
    int32_t members[kMmMaxEntries];
    // Goes in as the room in members and is then used as the number of blocks listed.
    uint32_t capacity = kMmMaxEntries;
    HRESULT status = mmHeapGroupListBlocks(heap, static_cast<int32_t>(group), &capacity, members);
    if (status < 0) return status;
    for (uint32_t i = 0; i < capacity; ++i) {
      status = mmHeapGroupRemoveBlock(heap, static_cast<int32_t>(group), members[i]);
      if (status >= 0) status = mmHeapFreeBlock(members[i], context, heap);
      if (status < 0) return status;
    }
    return mmHeapGroupDestroy(heap, static_cast<int32_t>(group));
  }
  for (uint32_t i = 0; i < count; ++i) {
    const auto block = static_cast<int32_t>(ids[i]);
    MmHeapBlock* b = mmHeapBlock(heap, block);
    if (b->group) mmHeapGroupRemoveBlock(heap, b->group, block);
    const HRESULT status = mmHeapFreeBlock(block, context, heap);
    if (status < 0) return status;
  }
  return 0;
}

// Frees a whole resource or a list of allocations. In both cases this context's own buffers are
// checked first, then holds by other contexts, and only what passes both is destroyed.
HRESULT mmFree(CmContext* context, MmFreeRequest* request) {
  SvcResource* resource = request->resource;
  uint32_t ids[kMmMaxEntries];
  uint32_t idCount = 0;
  uint32_t resourceHandle = 0;
  bool heapBatch = false;
  if (resource) {
    int32_t busy = -1;
    for (SvcAllocation* a = resource->allocations; a; a = a->next) {
      const int32_t k = referencingEngine(context, a);
      // Keeps the highest engine that uses any of the allocations, since the resource is deferred
      // as one piece: if engine 0 uses one and engine 1 another, it waits on engine 1.
      if (k > busy) busy = k;
    }
    if (busy >= 0) {
      void* memory = nullptr;
      if (osAllocMem(sizeof(SvcResource), kOsTagPool, &memory) != kOsMemOk) {
        osDebugPrint(1, "mmFree : alloc memory for __SvcResource pointer failed !\n");
        return kMmOutOfMemory;
      }
      auto* copy = static_cast<SvcResource*>(memory);
      *copy = *resource;
      // The caller's record is emptied below, so the allocations must point at the copy that lives
      // on in the deferred list.
      for (SvcAllocation* a = copy->allocations; a; a = a->next) a->resource = copy;
      appendToList(&context->engines[busy].deferredResources, copy);
      std::memset(resource, 0, sizeof(*resource));
      return 0;
    }
    const HRESULT kept = orphanResourceWhileHeld(context, resource);
    // A result of 1 means the copy now owns the allocations, which the caller sees as success;
    // only a negative value is passed on.
    if (kept != 0) return kept < 0 ? kept : 0;
    // The handle and the heap flag are read now because the loop frees the records and the memset
    // clears the resource.
    resourceHandle = resource->handle;
    heapBatch = resource->allocations && resource->allocations->subAllocated;
    SvcAllocation* a = resource->allocations;
    while (a) {
      // The next link is saved first, because the record holding it is freed in this pass.
      SvcAllocation* next = a->next;
      cmForgetAllocation(context, a);
      osFreeMem(a);
      a = next;
    }
    std::memset(resource, 0, sizeof(*resource));
  } else {
    for (uint32_t i = 0; i < request->count; ++i) {
      SvcAllocation* a = request->allocations[i];
      if (!a) continue;
      // The last non-null entry decides the route for the whole list, so one request must not mix
      // heap and kernel allocations.
      heapBatch = a->subAllocated != 0;
      // Must come before the deferral, since appendToList overwrites the links that still tie the
      // record to its neighbours.
      unlinkFromResource(a);
      const int32_t k = referencingEngine(context, a);
      if (k >= 0) {
        appendToList(&context->engines[k].deferredAllocations, a);
        continue;
      }
      if (orphanWhileHeld(context, a)) continue;
      if (idCount < kMmMaxEntries) ids[idCount++] = a->allocationId;
      cmForgetAllocation(context, a);
      osFreeMem(a);
    }
  }
  // Nothing is left to destroy, for instance when every allocation was deferred or orphaned.
  if (!resourceHandle && idCount == 0) return 0;
  HRESULT status;
  if (heapBatch) {
    status = mmiFreeAmAllocations(context, resourceHandle, ids, idCount);
  } else {
    D3DKMT_DESTROYALLOCATION destroy = {};
    destroy.hDevice = context->adapter->hDevice;
    destroy.hResource = resourceHandle;
    // The kernel takes either a resource handle, which covers all its allocations, or an explicit
    // list, so the list is filled in only without a handle.
    if (!resourceHandle) {
      destroy.phAllocationList = ids;
      destroy.AllocationCount = idCount;
    }
    status = osKernelThunks.D3DKMTDestroyAllocation(&destroy);
  }
  if (status < 0) osDebugPrint(1, "mmFree : destroy allocation failed!\n");
  return status;
}

// Records a coming use by each other context's engines on the block and the blocks chained to it;
// index 0 ends the chain. It is conservative, as it does not ask which context holds the
// allocation. The heap's lock must be held.
void mmHoldForOpenBuffers(CmContext* context, MmHeap* heap, int32_t index) {
  CmContext** table = context->contextTable ? context->contextTable(context) : nullptr;
  if (!table) return;
  while (index > 0) {
    const MmHeapBlock* block = mmHeapBlock(heap, index);
    if (block->kind != kMmKindDedicated && block->range) {
      for (uint32_t slot = 0; slot < kMmOwnerIds; ++slot) {
        CmContext* other = table[slot];
        // Table slots and engines are tied by the low bit, so slot 3 stands for engine 1 of the
        // context found there.
        const uint32_t engine = slot & 1;
        if (!other || other == context || engine >= other->engineCount || !other->fenceObjects[engine] ||
            !other->fenceCompleted)
          continue;
        // The open buffer has not been submitted, so its use is recorded one past the current
        // fence value: with 41 stored, the range is marked as used until 42. The atomic load is
        // needed because another thread may advance the value.
        const uint64_t next = __atomic_load_n(&other->fenceValues[engine], __ATOMIC_ACQUIRE) + 1;
        osFencedBlockRecordUse(block->range, slot, next, reinterpret_cast<uintptr_t>(other));
      }
    }
    index = block->chained;
  }
}

// Locks a heap block and refreshes the record from the answer. A discard may come back with a
// different block, so on success blockIndex receives the one now in use.
HRESULT mmiLockAmAllocation(CmContext* context, MmLockRequest* request, uint32_t* blockIndex) {
  MmHeap* heap = heapOf(context);
  HeapLock lock(heap);
  SvcAllocation* a = request->allocation;
  const auto index = static_cast<int32_t>(a->allocationId);
  const int32_t group = mmHeapBlock(heap, index)->group;
  const bool discard = (request->flags & kLockDiscard) != 0;
  // The block leaves the group first because the lock may replace it; whichever block is current
  // afterwards joins again, on success and on failure alike.
  if (discard && group) mmHeapGroupRemoveBlock(heap, group, index);
  MmHeapLockRequest heapLock = {};
  heapLock.blockIndex = index;
  heapLock.flags = request->flags;
  HRESULT status = mmHeapLockBlock(context, heap, &heapLock);
  if (status < 0 && discard) {
    // Submitting closes this context's open buffer, which lets the retry say that no existing
    // reference remains.
    cmSubmitBuffer(context);
    // The retry frees the old block at once: no buffer of this context names
    // it now, but an open buffer of another context that holds the
    // allocation may.
    if (InterlockedCompareExchange(&a->holders, 0, 0) != 0) mmHoldForOpenBuffers(context, heap, index);
    heapLock = {};
    heapLock.blockIndex = index;
    heapLock.flags = request->flags | kLockNoExistingReference;
    status = mmHeapLockBlock(context, heap, &heapLock);
  }
  if (status < 0) {
    osDebugPrint(1, "mmiLockAmAllocation: lock allocation failed ! RetStatus = 0x%x\n", static_cast<uint32_t>(status));
    // The block keeps its place in the resource's group.
    if (discard && group) mmHeapGroupAddBlock(heap, group, index);
    return status;
  }
  a->kernelHandle = heapLock.kernelHandle;
  a->baseOffset = heapLock.offset;
  // A block without an index array of its own falls back to the array embedded in the record, so
  // the pointer is never null.
  a->listIndexArray = heapLock.listIndexArray ? heapLock.listIndexArray : a->listIndex;
  a->unlisted = static_cast<uint8_t>(heapLock.reserved);
  a->reservedAddress = heapLock.reserved ? heap->callbacks.reservedGpuAddress + heapLock.offset : 0;
  request->cpuAddress = heapLock.cpuAddress;
  *blockIndex = static_cast<uint32_t>(heapLock.blockIndex);
  if (discard && group) mmHeapGroupAddBlock(heap, group, heapLock.blockIndex);
  return status;
}

HRESULT mmLock(CmContext* context, MmLockRequest* request) {
  SvcAllocation* a = request->allocation;
  uint32_t id = a->allocationId;
  HRESULT status;
  if (a->subAllocated) {
    status = mmiLockAmAllocation(context, request, &id);
  } else {
    AmLockResult result = {};
    status = amiKMLockAllocationEx(context, request, &result);
    id = result.handle;
    request->cpuAddress = result.cpuAddress;
  }
  // The shared count rises only for a successful lock with bit 0 of the segment set; mmUnlock
  // takes it back by the same test.
  if (status >= 0 && (a->segmentSet & 1)) sharedCount(context, 1);
  if (status < 0) {
    osDebugPrint(1, "mmLock : lock failed ! RetStatus = 0x%x\n", static_cast<uint32_t>(status));
    request->cpuAddress = nullptr;
    request->storageChanged = 0;
    return status;
  }
  request->storageChanged = 0;
  // A different id after a discard means new storage. The caller is told through storageChanged,
  // and the cached list indices are dropped because they described the old storage.
  if ((request->flags & kLockDiscard) && id != a->allocationId) {
    request->storageChanged = 1;
    a->allocationId = id;
    // For a heap allocation, mmiLockAmAllocation has already stored the new block's kernel handle.
    if (!a->subAllocated) a->kernelHandle = id;
    resetCachedIndices(a);
  }
  return status;
}

HRESULT mmiUnlockAmAllocations(CmContext* context, MmUnlockRequest* request) {
  MmHeap* heap = heapOf(context);
  HeapLock lock(heap);
  for (uint32_t i = 0; i < request->count; ++i) {
    MmHeapBlock* block = mmHeapBlock(heap, static_cast<int32_t>(request->allocations[i]->allocationId));
    NTSTATUS status = 0;
    // A dedicated block has its own kernel allocation and is unlocked directly. Other blocks share
    // their pool's mapping, which is released only with the pool's last lock: going from 3 to 2
    // makes no kernel call, going from 1 to 0 does.
    if (block->kind == kMmKindDedicated) {
      status = heap->callbacks.unlockAllocation(context, block->kernelHandle);
    } else if (block->lockCount) {
      MmHeapPool* pool = block->pool;
      block->cpuAddress = nullptr;
      --block->lockCount;
      if (pool->lockCount && --pool->lockCount == 0) {
        status = heap->callbacks.unlockAllocation(context, pool->kernelHandle);
      }
    }
    // Stops at the first failure; the allocations before it stay unlocked.
    if (status < 0) return status;
  }
  return 0;
}

// The first allocation chooses the heap or the kernel route for the whole batch, and an empty
// batch succeeds.
HRESULT mmUnlock(CmContext* context, MmUnlockRequest* request) {
  if (request->count == 0) return 0;
  SvcAllocation* first = request->allocations[0];
  const HRESULT status =
      first->subAllocated ? mmiUnlockAmAllocations(context, request) : amiKMUnlockAllocationEx(context, request);
  if (status < 0) {
    osDebugPrint(1, "mmUnlock : unlock failed ! RetStatus = 0x%x\n", static_cast<uint32_t>(status));
    return status;
  }
  // One count less for every allocation unlocked: all of a heap batch, the
  // first one of a dedicated request.
  const uint32_t unlocked = first->subAllocated ? request->count : 1;
  for (uint32_t i = 0; i < unlocked; ++i) {
    if (request->allocations[i]->segmentSet & 1) sharedCount(context, -1);
  }
  return status;
}

// Builds the callback table and creates the heap. Returns 1 on success and 0 on failure, not an
// HRESULT, and needs a context with an adapter.
uint32_t mmCreateHeap(CmContext* context) {
  SubAllocatorCallbacks callbacks = {};
  callbacks.fenceMode = 0;
  callbacks.fillPoolData = amiKMInitPoolAllocationData;
  callbacks.createAllocation = amiKMCreateAllocation;
  callbacks.destroyAllocation = amiKMDestroyAllocation;
  callbacks.lockAllocation = amiKMLockAllocation;
  callbacks.unlockAllocation = amiKMUnlockAllocation;
  callbacks.fenceCompleted = fenceCompletedQuery;
  callbacks.contextTable = contextTableQuery;
  uint32_t useReserved = 0;
  osReadRegistryDword(&useReserved, "ZTGDW_D3D_UseReservedVidMM");
  if (useReserved) {
    UmdEscape40 range;
    UmdEscape40 gpu;
    // The reserved range is used only if both queries succeed and the base and size are nonzero;
    // otherwise the three fields stay 0 and the heap is created without it.
    if (osEscape40(context, 0, kEscapeGeneral, kEscapeReservedRange, 0, &range) >= 0 &&
        osEscape40(context, 0, kEscapeGeneral, kEscapeReservedGpuAddress, 0, &gpu) >= 0 && range.answer[0] &&
        range.answer[2]) {
      callbacks.reservedCpuAddress = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(range.answer[0]));
      callbacks.reservedSize = range.answer[2];
      // The address arrives as two dwords, low first: 0x1000 and 1 give 0x100001000.
      callbacks.reservedGpuAddress = gpu.answer[0] | (static_cast<uint64_t>(gpu.answer[1]) << 32);
    }
  }
  MmHeap* heap = nullptr;
  if (mmHeapCreate(context, &callbacks, &heap) < 0) return 0;
  // From here on heapOf finds the heap, so new allocations on this adapter are made through it.
  context->adapter->subAllocator = heap;
  return 1;
}

// Opens the shared primary, or the share the request already names, in two steps: a query for the
// buffer sizes, then the open that fills them.
NTSTATUS mmAllocPrimary(CmContext* context, MmOpenRequest* request) {
  AdapterRecordHead* adapter = context->adapter;
  NTSTATUS status;
  if (!request->sharedHandle) {
    GetSharedPrimaryHandleArgs args = {adapter->hAdapter, adapter->sourceId, 0};
    status = osKernelThunks.D3DKMTGetSharedPrimaryHandle(&args);
    if (status < 0) {
      osDebugPrint(1, "mmAllocPrimary : get shared primary handle failed!\n");
      return status;
    }
    // Having no shared primary counts as success, but the request's outputs are left untouched, so
    // the caller cannot rely on the status alone.
    if (!args.hSharedPrimary) return 0;
    request->sharedHandle = args.hSharedPrimary;
  }
  D3DKMT_QUERYRESOURCEINFO query = {};
  query.hDevice = adapter->hDevice;
  query.hGlobalShare = request->sharedHandle;
  status = osKernelThunks.D3DKMTQueryResourceInfo(&query);
  if (status < 0) return status;
  const uint32_t firstSize = query.ResourcePrivateDriverDataSize + query.PrivateRuntimeDataSize;
  const uint32_t infoBytes = query.NumAllocations * static_cast<uint32_t>(sizeof(D3DDDI_OPENALLOCATIONINFO));
  void* first = nullptr;
  void* second = nullptr;
  // Holds the resource's private data followed by the runtime data; the minimum of 4 avoids a
  // zero-byte allocation.
  if (osAllocMem(firstSize ? firstSize : 4, kOsTagPool, &first) != kOsMemOk) return kMmOutOfMemory;
  // One block holds the array of allocation infos and, right after it, the private data of all
  // allocations, so a single free releases both.
  if (osAllocMem(infoBytes + query.TotalPrivateDriverDataSize + 4, kOsTagPool, &second) != kOsMemOk) {
    osFreeMem(first);
    return kMmOutOfMemory;
  }
  D3DKMT_OPENRESOURCE open = {};
  open.hDevice = adapter->hDevice;
  open.hGlobalShare = request->sharedHandle;
  open.NumAllocations = query.NumAllocations;
  open.pOpenAllocationInfo = static_cast<D3DDDI_OPENALLOCATIONINFO*>(second);
  open.pPrivateRuntimeData = static_cast<uint8_t*>(first) + query.ResourcePrivateDriverDataSize;
  open.PrivateRuntimeDataSize = query.PrivateRuntimeDataSize;
  open.pResourcePrivateDriverData = first;
  open.ResourcePrivateDriverDataSize = query.ResourcePrivateDriverDataSize;
  open.pTotalPrivateDriverDataBuffer = static_cast<uint8_t*>(second) + infoBytes;
  open.TotalPrivateDriverDataBufferSize = query.TotalPrivateDriverDataSize;
  status = osKernelThunks.D3DKMTOpenResource(&open);
  if (status < 0) {
    osDebugPrint(1, "svcOpenResource : Open resource failed!\n");
    osFreeMem(second);
  } else {
    request->allocationCount = query.NumAllocations;
    request->resourceHandle = open.hResource;
    // On success the second buffer passes to the request and lives until mmFreeOpenedResource; the
    // first was needed only for the call and is freed either way.
    request->allocationInfos = open.pOpenAllocationInfo;
  }
  osFreeMem(first);
  return status;
}

NTSTATUS mmFreeOpenedResource(MmOpenRequest* request, CmContext* context) {
  NTSTATUS status = 0;
  if (request->resourceHandle) {
    D3DKMT_DESTROYALLOCATION destroy = {context->adapter->hDevice, request->resourceHandle, nullptr, 0};
    status = osKernelThunks.D3DKMTDestroyAllocation(&destroy);
  }
  // The memory is released and the fields are cleared even if the kernel call failed; the status
  // still reports that failure. Clearing the handle keeps a repeated call from destroying the
  // resource twice.
  osFreeMem(request->allocationInfos);
  request->allocationInfos = nullptr;
  request->resourceHandle = 0;
  return status;
}

}  // namespace zticd
