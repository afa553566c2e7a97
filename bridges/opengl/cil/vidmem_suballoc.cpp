// The video-memory sub-allocator and its index-linked lists.
#include "vidmem_suballoc.h"

#include <cstring>

#include "cil/os/os_lock.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"

namespace zticd {

// ---- index-linked list ----

namespace {

// The cast needs the links at the very start of an entry. The pointer is good only until the list
// grows; the index stays valid.
OsIndexLinks* linksOf(const OsIndexList* list, int32_t index) {
  return static_cast<OsIndexLinks*>(osIndexListEntry(list, index));
}

// The ring is circular and *head is -1 when it is empty. The new entry becomes the head: putting 7
// into the ring 3, 5 links 5 to 7 and 7 to 3, and the head is then 7.
void ringInsertBefore(OsIndexList* list, int32_t* head, int32_t index) {
  OsIndexLinks* entry = linksOf(list, index);
  if (*head < 0) {
    entry->previous = entry->next = index;
  } else {
    OsIndexLinks* first = linksOf(list, *head);
    const int32_t last = first->previous;
    entry->next = *head;
    entry->previous = last;
    linksOf(list, last)->next = index;
    first->previous = index;
  }
  *head = index;
}

// head must belong to the ring that holds the entry, since this is not checked. An entry whose
// next is itself is the last one, so the ring becomes empty.
void ringRemove(OsIndexList* list, int32_t* head, int32_t index) {
  OsIndexLinks* entry = linksOf(list, index);
  if (entry->next == index) {
    *head = -1;
  } else {
    linksOf(list, entry->previous)->next = entry->next;
    linksOf(list, entry->next)->previous = entry->previous;
    if (*head == index) *head = entry->next;
  }
  entry->previous = entry->next = index;
}

}  // namespace

// capacity, entries and used are not set here, and osIndexListGrow reads the first two: the code
// relies on osAllocMem returning zeroed memory.
OsIndexList* osIndexListCreate(uint32_t entrySize, uint32_t initialCapacity) {
  void* block = nullptr;
  if (entrySize < sizeof(OsIndexLinks) || osAllocMem(sizeof(OsIndexList), kOsTagPool, &block) != kOsMemOk) {
    return nullptr;
  }
  auto* list = static_cast<OsIndexList*>(block);
  list->entrySize = entrySize;
  list->freeHead = -1;
  list->usedHead = -1;
  if (osIndexListGrow(list, initialCapacity) != 0) {
    osFreeMem(list);
    return nullptr;
  }
  return list;
}

void osIndexListDestroy(OsIndexList* list) {
  if (!list) return;
  osFreeMem(list->entries);
  osFreeMem(list);
}

// Growth moves the array, so every entry pointer taken before is stale afterwards. On failure the
// list stays as it was.
HRESULT osIndexListGrow(OsIndexList* list, uint32_t newCapacity) {
  if (newCapacity < list->capacity) return kMmInvalidArgument;
  // The product is formed in 64 bits because osAllocMem takes a 32-bit size; a larger one is
  // refused rather than cut short.
  const uint64_t bytes = static_cast<uint64_t>(newCapacity) * list->entrySize;
  void* array = nullptr;
  if (bytes > 0xFFFFFFFFu || osAllocMem(static_cast<uint32_t>(bytes), kOsTagPool, &array) != kOsMemOk) {
    return kMmOutOfMemory;
  }
  if (list->entries) {
    std::memcpy(array, list->entries, static_cast<size_t>(list->capacity) * list->entrySize);
    osFreeMem(list->entries);
  }
  list->entries = static_cast<uint8_t*>(array);
  const uint32_t first = list->capacity;
  list->capacity = newCapacity;
  // Going downwards leaves the lowest new index at the head: growing from 8 to 16 inserts 15 down
  // to 8, and 8 is handed out next.
  for (uint32_t i = newCapacity; i-- > first;) ringInsertBefore(list, &list->freeHead, static_cast<int32_t>(i));
  return 0;
}

// Returns a zeroed entry that is on neither ring and not counted until osIndexListInsert. An empty
// free ring doubles the list, or starts it at 8, so callers must fetch their entry pointers again
// after a take.
int32_t osIndexListTake(OsIndexList* list) {
  if (list->freeHead < 0 && osIndexListGrow(list, list->capacity ? list->capacity * 2 : 8) != 0) return -1;
  const int32_t index = list->freeHead;
  ringRemove(list, &list->freeHead, index);
  std::memset(osIndexListEntry(list, index), 0, list->entrySize);
  linksOf(list, index)->previous = linksOf(list, index)->next = index;
  return index;
}

void osIndexListInsert(OsIndexList* list, int32_t index) {
  ringInsertBefore(list, &list->usedHead, index);
  ++list->used;
}

// Apart from its links the entry keeps its contents until the next osIndexListTake clears it. It
// becomes the head of the free ring and so is the next one reused. The result is the new used
// head, -1 when none is left.
int32_t osIndexListUnlink(int32_t index, OsIndexList* list) {
  ringRemove(list, &list->usedHead, index);
  ringInsertBefore(list, &list->freeHead, index);
  --list->used;
  return list->usedHead;
}

// ---- sub-allocator ----

namespace {

constexpr uint32_t kStartEntries = 512;
constexpr uint32_t kGroupStartMembers = 8;
constexpr uint32_t kSmallestPool = 0x4000;
constexpr uint32_t kLargestPool = 0x400000;
// A pool's mapping is shared by many blocks, so locking it must not wait for the whole pool;
// waitForBlock waits for the one range instead.
constexpr uint32_t kPoolLockFlags = kLockDonotWait | kLockIgnoreSync;
// One unit is 100 microseconds, so 300000 units are about 30 seconds of requested waiting.
constexpr uint32_t kWaitGiveUp = 300000;

uintptr_t ctx(CmContext* context) { return reinterpret_cast<uintptr_t>(context); }

MmHeapPool* newPoolRecord(uint32_t kind) {
  void* block = nullptr;
  if (osAllocMem(sizeof(MmHeapPool), kOsTagPool, &block) != kOsMemOk) return nullptr;
  auto* pool = static_cast<MmHeapPool*>(block);
  // A record linked to itself is an empty ring, which lets the same record serve as a list head or
  // as a pool not yet linked.
  pool->next = pool->previous = pool;
  pool->kind = kind;
  for (int32_t& i : pool->listIndexArray) i = -1;
  return pool;
}

// A kind's list head holds no memory of its own.
MmHeapPool* createPoolHead(uint32_t kind) { return newPoolRecord(kind); }

// The first failure of the unlock and the kernel destruction, else 0; the
// record goes in any case.
NTSTATUS destroyPool(CmContext* context, MmHeap* heap, MmHeapPool* pool) {
  // The record is freed here, so a linked pool has to go through unlinkPool first.
  NTSTATUS status = 0;
  if (pool->kind == 0 && pool->lockCount && pool->kernelHandle) {
    status = heap->callbacks.unlockAllocation(context, pool->kernelHandle);
  }
  osFencedHeapDestroy(pool->ranges);
  if (pool->kernelHandle) {
    const NTSTATUS destroyed = heap->callbacks.destroyAllocation(context, pool->kernelHandle);
    if (status >= 0) status = destroyed;
  }
  osFreeMem(pool);
  return status < 0 ? status : 0;
}

// New pools go to the end, so allocFromList tries the oldest pools first.
void linkAtTail(MmHeapPool* head, MmHeapPool* pool) {
  pool->next = head;
  pool->previous = head->previous;
  head->previous->next = pool;
  head->previous = pool;
}

void unlinkPool(MmHeapPool* pool) {
  pool->previous->next = pool->next;
  pool->next->previous = pool->previous;
  pool->next = pool->previous = pool;
}

// Builds the pool but does not link it; that is left to the caller. Each failure undoes the steps
// before it, so nothing is left behind.
HRESULT createPool(CmContext* context, MmHeap* heap, uint32_t kind, MmHeapPool** out) {
  *out = nullptr;
  MmHeapPool* pool = newPoolRecord(kind);
  if (!pool) return kMmOutOfMemory;
  const SubAllocatorCallbacks& cb = heap->callbacks;
  if (kind == kMmKindReserved) {
    if (cb.reservedSize) {
      pool->ranges = osFencedHeapCreate(heap->fenceMode, cb.reservedSize, cb.fenceCompleted, cb.contextTable);
      if (!pool->ranges) {
        osFreeMem(pool);
        return kMmOutOfMemory;
      }
    }
    pool->cpuAddress = cb.reservedCpuAddress;
    // A count of 1 keeps mmHeapLockBlock from asking the kernel to lock this pool, which has no
    // kernel handle.
    pool->lockCount = 1;
    *out = pool;
    return 0;
  }
  // Each pool is eight times the last size, kept between 0x4000 and 0x400000. A growBase of 0x1000
  // gives pools of 0x8000, 0x40000, 0x200000 and then 0x400000 bytes.
  uint64_t size = static_cast<uint64_t>(heap->growBase[kind]) * 8;
  if (size < kSmallestPool) size = kSmallestPool;
  if (size > kLargestPool) size = kLargestPool;
  heap->growBase[kind] = static_cast<uint32_t>(size);
  pool->size = static_cast<uint32_t>(size);
  pool->ranges = osFencedHeapCreate(heap->fenceMode, pool->size, cb.fenceCompleted, cb.contextTable);
  if (!pool->ranges) {
    osFreeMem(pool);
    return kMmOutOfMemory;
  }
  AllocationPrivateData data;
  cb.fillPoolData(context, kind, pool->size, &data);
  NTSTATUS status = cb.createAllocation(context, &data, &pool->kernelHandle);
  if (status < 0) {
    osFencedHeapDestroy(pool->ranges);
    osFreeMem(pool);
    return status;
  }
  if (kind == 0) {
    // Kind 0 stays mapped for its whole life.
    AmLockRequest lock = {pool->kernelHandle, 0, 0, nullptr, kPoolLockFlags, nullptr};
    status = cb.lockAllocation(context, &lock);
    if (status < 0) {
      // With a count of 0 destroyPool skips the unlock of a pool that was never locked.
      pool->lockCount = 0;
      destroyPool(context, heap, pool);
      return status;
    }
    pool->cpuAddress = static_cast<uint8_t*>(lock.cpuAddress);
    // This count stands for the permanent mapping. Locks of blocks add to it, so mmHeapLockBlock
    // finds it above zero and uses the mapped address directly.
    pool->lockCount = 1;
  }
  *out = pool;
  return 0;
}

FencedBlock* allocFromList(CmContext* context, MmHeapPool* head, uint32_t size, uint32_t alignment,
                           MmHeapPool** from) {
  for (MmHeapPool* pool = head->next; pool != head; pool = pool->next) {
    FencedBlock* block = osFencedHeapAlloc(pool->ranges, ctx(context), size, alignment);
    if (block) {
      *from = pool;
      return block;
    }
  }
  return nullptr;
}

uint32_t freeBytes(const MmHeapPool* pool) { return pool->ranges ? pool->ranges->heap->freeBytes : 0; }

// Tries the existing pools, then trims the list and tries again, and only then creates a pool. The
// caller sets block->kind, before or after, except where createDedicated does so.
HRESULT allocFromPools(CmContext* context, MmHeap* heap, uint32_t kind, uint32_t size, uint32_t alignment,
                       MmHeapBlock* block) {
  MmHeapPool* head = heap->pools[kind];
  if (!head) return kMmOutOfMemory;
  // Raising the base to the request makes room for eight such blocks in a new pool, up to the size
  // limit: a request of 0x10000 bytes leads to a pool of 0x80000.
  if (heap->growBase[kind] < size) heap->growBase[kind] = size;
  MmHeapPool* pool = nullptr;
  FencedBlock* range = nullptr;
  if (kind == kMmKindReserved) {
    // The reserved range is one pool: the head itself.
    range = osFencedHeapAlloc(head->ranges, ctx(context), size, alignment);
    pool = head;
    if (!range) return kMmOutOfMemory;
  } else {
    range = allocFromList(context, head, size, alignment, &pool);
    if (!range) {
      // Trimming also reclaims ranges in the pools that stay, so the second search can succeed
      // where the first did not.
      mmHeapTrimPools(context, heap, kind);
      range = allocFromList(context, head, size, alignment, &pool);
    }
    if (!range) {
      const HRESULT status = createPool(context, heap, kind, &pool);
      if (status < 0) return status == kMmOutOfMemory ? status : kMmOutOfMemory;
      linkAtTail(head, pool);
      range = osFencedHeapAlloc(pool->ranges, ctx(context), size, alignment);
      // A request above kLargestPool ends here, since even a fresh pool is too small for it.
      if (!range) {
        // Nothing of a new pool is in use: it goes back at once.
        unlinkPool(pool);
        destroyPool(context, heap, pool);
        return kMmOutOfMemory;
      }
    }
  }
  // The handle names the whole pool and is shared by its blocks; the offset tells them apart.
  block->kernelHandle = pool->kernelHandle;
  block->offset = range->range->alignedStart;
  block->range = range;
  block->pool = pool;
  block->size = size;
  block->alignment = alignment;
  return 0;
}

// A freed entry keeps neither its range nor its chain: another context's
// buffer whose reference was taken before a discarding lock here replaced
// and then freed the block still names the index, and its mark must find
// nothing to record on or free a second time.
void unlinkBlock(MmHeap* heap, int32_t index) {
  MmHeapBlock* block = mmHeapBlock(heap, index);
  block->range = nullptr;
  block->chained = 0;
  osIndexListUnlink(index, heap->blocks);
}

// Frees a block and every older block chained behind it; the private
// record stays with the caller.
void freeBlockChain(CmContext* context, MmHeap* heap, int32_t index) {
  MmHeapPool* trimmed = nullptr;
  while (index > 0) {
    MmHeapBlock* block = mmHeapBlock(heap, index);
    // The link is read first because unlinkBlock clears it. Index 0 never names a block, so it
    // ends the chain.
    const int32_t older = block->chained;
    if (block->kind != kMmKindDedicated) {
      // The first storage of a block is not counted as a rename. In a pooled chain of three the
      // count is 2, and the test keeps the third release from taking it below zero.
      if (block->privateRecord && block->privateRecord->renameCount) --block->privateRecord->renameCount;
      osFencedHeapRelease(block->pool->ranges, ctx(context), block->range);
      trimmed = block->pool;
    }
    unlinkBlock(heap, index);
    index = older;
  }
  if (trimmed) {
    // Every sixteenth chain that released a pooled range trims the pools, first when the counter
    // was 15. This waits until after the loop because trimming may destroy a pool that the loop
    // still reads.
    const uint32_t before = heap->freeCounter++;
    if ((before & 0xF) == 0xF && trimmed->kind != kMmKindReserved) mmHeapTrimPools(context, heap, trimmed->kind);
  }
}

HRESULT createDedicated(CmContext* context, MmHeap* heap, AllocationPrivateData* data, MmHeapBlock* block) {
  D3DKMT_HANDLE handle = 0;
  const NTSTATUS status = heap->callbacks.createAllocation(context, data, &handle);
  if (status < 0) return status;
  block->kind = kMmKindDedicated;
  block->kernelHandle = handle;
  block->offset = 0;
  block->size = data->size;
  block->alignment = data->alignment;
  return 0;
}

// Gives back what a block holds (its range or its kernel allocation).
void releaseBlockMemory(CmContext* context, MmHeap* heap, MmHeapBlock* block) {
  if (block->kind == kMmKindDedicated) {
    heap->callbacks.destroyAllocation(context, block->kernelHandle);
  } else if (block->range) {
    osFencedHeapRelease(block->pool->ranges, ctx(context), block->range);
  }
}

// Only for pooled blocks: a dedicated block has no pool or range to ask.
bool blockBusy(CmContext* context, const MmHeapBlock* block) {
  return !osFencedBlockIdle(block->pool->ranges, ctx(context), block->range);
}

}  // namespace

HRESULT mmHeapCreate(CmContext* context, const SubAllocatorCallbacks* callbacks, MmHeap** out) {
  *out = nullptr;
  void* memory = nullptr;
  if (osAllocMem(sizeof(MmHeap), kOsTagPool, &memory) != kOsMemOk) return kMmOutOfMemory;
  auto* heap = static_cast<MmHeap*>(memory);
  heap->callbacks = *callbacks;
  heap->fenceMode = callbacks->fenceMode;
  // This file creates and destroys the lock but takes it nowhere, so callers must serialize their
  // calls on the heap.
  HRESULT status = osCreateLock(&heap->lock) == 0 ? 0 : kMmOutOfMemory;
  for (uint32_t kind = 0; kind < kMmKinds && status == 0; ++kind) {
    // These kinds keep a null list head, and mmHeapAllocBlock gives them dedicated allocations.
    if (kind == 5 || kind == 6 || kind == kMmKindDedicated) continue;
    if (kind == kMmKindReserved) {
      if (callbacks->reservedSize) status = createPool(context, heap, kind, &heap->pools[kind]);
    } else {
      heap->pools[kind] = createPoolHead(kind);
      if (!heap->pools[kind]) status = kMmOutOfMemory;
    }
  }
  if (status == 0) {
    heap->blocks = osIndexListCreate(sizeof(MmHeapBlock), kStartEntries);
    heap->groups = osIndexListCreate(sizeof(MmHeapGroup), kStartEntries);
    heap->privatePool = osObjPoolCreate(kStartEntries, sizeof(MmPrivateRecord));
    if (!heap->blocks || !heap->groups || !heap->privatePool) status = kMmOutOfMemory;
  }
  if (status != 0) {
    // Teardown of a half-built heap works because it skips null pools and null lists.
    mmHeapDestroy(heap, context);
    return status;
  }
  // Index 0 never names a block or a group.
  osIndexListTake(heap->blocks);
  osIndexListTake(heap->groups);
  *out = heap;
  return 0;
}

// Every pool goes even after a failure (its memory would otherwise be lost
// with the heap); the first failure is the result.
HRESULT mmHeapDestroy(MmHeap* heap, CmContext* context) {
  if (!heap) return 0;
  HRESULT first = 0;
  for (MmHeapPool*& head : heap->pools) {
    if (!head) continue;
    // The reserved head is itself the pool and owns no kernel allocation, so no callback is
    // needed.
    if (head->kind == kMmKindReserved) {
      osFencedHeapDestroy(head->ranges);
      osFreeMem(head);
    } else {
      while (head->next != head) {
        MmHeapPool* pool = head->next;
        unlinkPool(pool);
        const NTSTATUS status = destroyPool(context, heap, pool);
        if (first >= 0 && status < 0) first = status;
      }
      osFreeMem(head);
    }
    head = nullptr;
  }
  if (heap->groups) {
    // The walk covers every slot, used or not. It relies on members being null in slots without a
    // live group, which mmHeapGroupDestroy sees to for the ones it gives back.
    for (uint32_t i = 1; i < heap->groups->capacity; ++i) {
      auto* group = static_cast<MmHeapGroup*>(osIndexListEntry(heap->groups, static_cast<int32_t>(i)));
      osIndexListDestroy(group->members);
      group->members = nullptr;
    }
  }
  osIndexListDestroy(heap->blocks);
  osIndexListDestroy(heap->groups);
  osObjPoolDestroy(heap->privatePool);
  osDestroyLock(&heap->lock);
  osFreeMem(heap);
  return first;
}

// The segment set picks a kind and the flags then override it in order. For set 1 without driver
// bit 10, a priority below 0xA0000000 gives kind 1, otherwise kind 2. A dedicated choice beats a
// reserved request, because the reserved test comes last and leaves dedicated alone.
uint32_t mmHeapChooseBlockKind(const AllocationPrivateData* data, uint32_t requestFlags) {
  const uint32_t set = data->readSegmentSet;
  const bool class35 = (data->driverFlags & (1u << 10)) != 0;
  const bool low = data->priority < 0xA0000000u;
  uint32_t kind;
  if (set == 1) {
    kind = class35 ? 5 : (low ? 1 : 2);
  } else if (set == 2) {
    kind = class35 ? 6 : ((data->flags & (1u << 17)) ? 7 : 0);
  } else if (set == 3) {
    kind = low ? 3 : 4;
  } else {
    kind = kMmKindDedicated;
  }
  if (requestFlags & kMmBlockDedicated) kind = kMmKindDedicated;
  if ((data->flags & 0x1) && (kind == 1 || kind == 2)) kind = kMmKindDedicated;
  if ((data->flags & 0x4) && kind != 7) kind = kMmKindDedicated;
  if ((requestFlags & kMmBlockReserved) && kind != kMmKindDedicated) kind = kMmKindReserved;
  return kind;
}

// Takes a list entry, then storage, then the private record, and undoes them in reverse on
// failure. The block pointer stays valid throughout because nothing after the take can grow
// heap->blocks.
HRESULT mmHeapAllocBlock(CmContext* context, MmHeap* heap, MmHeapBlockRequest* request) {
  AllocationPrivateData* data = request->privateData;
  uint32_t kind = mmHeapChooseBlockKind(data, request->flags);
  // Kinds 5 and 6 have no pool list here: they get an allocation of their own.
  if (kind == 5 || kind == 6) kind = kMmKindDedicated;
  if (kind == kMmKindReserved && !heap->pools[kMmKindReserved]) kind = kMmKindDedicated;
  const int32_t index = osIndexListTake(heap->blocks);
  if (index < 0) return kMmOutOfMemory;
  osIndexListInsert(heap->blocks, index);
  MmHeapBlock* block = mmHeapBlock(heap, index);
  block->kind = kind;
  request->reservedGpuBase = 0;
  request->listIndexArray = nullptr;
  HRESULT status = 0;
  if (kind == kMmKindDedicated) {
    status = createDedicated(context, heap, data, block);
  } else if (kind == kMmKindReserved) {
    status = allocFromPools(context, heap, kind, data->size, data->alignment, block);
    if (status < 0) {
      // A full reserved range is not an error: the block gets its own allocation, and the caller
      // sees reservedGpuBase still 0.
      status = createDedicated(context, heap, data, block);
    } else {
      request->reservedGpuBase = heap->callbacks.reservedGpuAddress;
    }
  } else {
    status = allocFromPools(context, heap, kind, data->size, data->alignment, block);
    // Blocks of one pool share a kernel handle, so they also share the pool's list indices.
    // Reserved and dedicated blocks report null.
    if (status == 0) request->listIndexArray = block->pool->listIndexArray;
  }
  if (status == 0) {
    auto* record = static_cast<MmPrivateRecord*>(osObjPoolAlloc(heap->privatePool));
    if (!record) {
      releaseBlockMemory(context, heap, block);
      request->listIndexArray = nullptr;
      status = kMmOutOfMemory;
    } else {
      // The copy lets renameBlock choose a kind and create an allocation again long after the
      // request has gone.
      record->data = *data;
      block->privateRecord = record;
    }
  }
  if (status < 0) {
    unlinkBlock(heap, index);
    return status;
  }
  request->blockIndex = index;
  request->kernelHandle = block->kernelHandle;
  request->offset = block->offset;
  return 0;
}

namespace {

HRESULT lockDedicated(CmContext* context, MmHeap* heap, MmHeapLockRequest* request) {
  MmHeapBlock* block = mmHeapBlock(heap, request->blockIndex);
  AmLockRequest lock = {block->kernelHandle, 0, 0, nullptr, request->flags, nullptr};
  const NTSTATUS status = heap->callbacks.lockAllocation(context, &lock);
  if (status < 0) return status;
  // A discarding lock may come back with another handle. The new handle then gets an entry of its
  // own, and the old entry is freed or chained behind it.
  if ((request->flags & kLockDiscard) && lock.handle != block->kernelHandle) {
    const int32_t renamed = osIndexListTake(heap->blocks);
    if (renamed < 0) return kMmOutOfMemory;
    osIndexListInsert(heap->blocks, renamed);
    block = mmHeapBlock(heap, request->blockIndex);  // the list may have moved
    MmHeapBlock* fresh = mmHeapBlock(heap, renamed);
    fresh->kind = kMmKindDedicated;
    fresh->kernelHandle = lock.handle;
    // All copies of a block share one private record, which mmHeapFreeBlock returns once.
    fresh->privateRecord = block->privateRecord;
    fresh->size = block->size;
    fresh->alignment = block->alignment;
    const int32_t group = block->group;
    if (group) {
      // Removing first frees a member slot for the add to take, so the add needs no memory and
      // cannot fail.
      mmHeapGroupRemoveBlock(heap, group, request->blockIndex);
      mmHeapGroupAddBlock(heap, group, renamed);
    }
    if (request->flags & kLockNoExistingReference) {
      // The kernel owns the older copies of a dedicated allocation.
      freeBlockChain(context, heap, request->blockIndex);
    } else {
      mmHeapBlock(heap, renamed)->chained = request->blockIndex;
    }
    request->blockIndex = renamed;
  }
  block = mmHeapBlock(heap, request->blockIndex);
  block->cpuAddress = static_cast<uint8_t*>(lock.cpuAddress);
  request->kernelHandle = block->kernelHandle;
  request->offset = 0;
  request->listIndexArray = nullptr;
  request->cpuAddress = lock.cpuAddress;
  request->reserved = 0;
  return 0;
}

// With kLockDonotWait a busy block is refused at once, unless kLockIgnoreSync lets it pass.
// Without kLockDonotWait the call waits, whatever kLockIgnoreSync says.
HRESULT waitForBlock(CmContext* context, const MmHeapBlock* block, uint32_t flags) {
  if (flags & kLockDonotWait) {
    return (!(flags & kLockIgnoreSync) && blockBusy(context, block)) ? kMmWasStillDrawing : 0;
  }
  uint32_t counter = 0;
  while (blockBusy(context, block)) {
    if (counter >= kWaitGiveUp) return kMmWasStillDrawing;
    // The first 20 waits are short, 2 milliseconds in all; later ones take 1 millisecond and count
    // as ten units.
    if (counter < 20) {
      osWaitMicroseconds(100);
      counter += 1;
    } else {
      osWaitMicroseconds(1000);
      counter += 10;
    }
  }
  return 0;
}

// Gives a pooled block new storage of the same kind, size and alignment.
HRESULT renameBlock(CmContext* context, MmHeap* heap, MmHeapLockRequest* request) {
  MmHeapBlock* old = mmHeapBlock(heap, request->blockIndex);
  MmPrivateRecord* record = old->privateRecord;
  const uint32_t limit = record->data.maxRenamingListLength;
  // The limit bounds the older copies kept chained behind the block. A lock
  // that names no existing reference frees them at once (the retry after a
  // submission), so the list cannot grow: refusing it would fail an upload
  // that has its storage.
  const bool freesChain = (request->flags & kLockNoExistingReference) != 0;
  // A limit of 0 means no limit. With a limit of 2, a count of 2 still passes and a count of 3 is
  // refused.
  if (limit != 0 && limit < record->renameCount && !freesChain) return kMmWasStillDrawing;
  const int32_t index = osIndexListTake(heap->blocks);
  if (index < 0) return kMmOutOfMemory;
  osIndexListInsert(heap->blocks, index);
  // The take may have moved the array, so old is fetched again before it is read.
  old = mmHeapBlock(heap, request->blockIndex);
  MmHeapBlock* fresh = mmHeapBlock(heap, index);
  fresh->kind = old->kind;
  HRESULT status = allocFromPools(context, heap, old->kind, old->size, old->alignment, fresh);
  // Only a reserved block may change its kind here. Passing no request flags makes the choice as
  // if the range had not been asked for.
  if (status < 0 && old->kind == kMmKindReserved) {
    fresh->kind = mmHeapChooseBlockKind(&record->data, 0);
    if (fresh->kind == 5 || fresh->kind == 6) fresh->kind = kMmKindDedicated;
    status = fresh->kind == kMmKindDedicated ? createDedicated(context, heap, &record->data, fresh)
                                              : allocFromPools(context, heap, fresh->kind, old->size, old->alignment,
                                                               fresh);
  }
  if (status < 0) {
    // The old block has not been touched, so the request still names valid storage.
    unlinkBlock(heap, index);
    return status;
  }
  // The count goes up before the old chain is freed, which takes it down again. The other way
  // round, a first rename would find 0, skip the decrement and leave the count at 1.
  ++record->renameCount;
  fresh->privateRecord = record;
  if (request->flags & kLockNoExistingReference) {
    freeBlockChain(context, heap, request->blockIndex);
  } else {
    fresh->chained = request->blockIndex;
  }
  request->blockIndex = index;
  return 0;
}

}  // namespace

// A plain lock waits for the block. A discarding lock gives it new storage, except when no
// reference exists and the block is idle: then the storage is reused in place. After a rename
// request->blockIndex names the new block, and callers must go on with that index.
HRESULT mmHeapLockBlock(CmContext* context, MmHeap* heap, MmHeapLockRequest* request) {
  MmHeapBlock* block = mmHeapBlock(heap, request->blockIndex);
  if (block->kind == kMmKindDedicated) return lockDedicated(context, heap, request);
  HRESULT status = 0;
  if (!(request->flags & kLockDiscard)) {
    status = waitForBlock(context, block, request->flags);
  } else if (!((request->flags & kLockNoExistingReference) && !blockBusy(context, block))) {
    status = renameBlock(context, heap, request);
  }
  if (status < 0) return status;
  block = mmHeapBlock(heap, request->blockIndex);
  if (block->kind == kMmKindDedicated) {
    // A reserved block that found no room again became an allocation of its own.
    AmLockRequest lock = {block->kernelHandle, 0, 0, nullptr, request->flags & ~kLockDiscard, nullptr};
    status = heap->callbacks.lockAllocation(context, &lock);
    if (status < 0) return status;
    request->kernelHandle = block->kernelHandle;
    request->offset = 0;
    request->listIndexArray = nullptr;
    request->cpuAddress = lock.cpuAddress;
    request->reserved = 0;
    return 0;
  }
  MmHeapPool* pool = block->pool;
  // The first lock maps the whole pool; later ones reuse the address. A block at offset 0x400 then
  // starts 0x400 bytes after pool->cpuAddress.
  if (pool->lockCount == 0) {
    AmLockRequest lock = {pool->kernelHandle, 0, 0, nullptr, kPoolLockFlags, nullptr};
    status = heap->callbacks.lockAllocation(context, &lock);
    if (status < 0) return status;
    pool->cpuAddress = static_cast<uint8_t*>(lock.cpuAddress);
  }
  ++pool->lockCount;
  ++block->lockCount;
  block->cpuAddress = pool->cpuAddress + block->offset;
  request->kernelHandle = block->kernelHandle;
  request->offset = block->offset;
  request->listIndexArray = pool->listIndexArray;
  request->cpuAddress = block->cpuAddress;
  request->reserved = block->kind == kMmKindReserved ? 1 : 0;
  return 0;
}

// Frees the block with all older copies behind it. Group membership is not ended here, so
// mmHeapGroupRemoveBlock has to come first.
HRESULT mmHeapFreeBlock(int32_t blockIndex, CmContext* context, MmHeap* heap) {
  if (blockIndex <= 0 || static_cast<uint32_t>(blockIndex) >= heap->blocks->capacity) return kMmInvalidArgument;
  MmHeapBlock* block = mmHeapBlock(heap, blockIndex);
  MmPrivateRecord* record = block->privateRecord;
  HRESULT status = 0;
  if (block->kind == kMmKindDedicated) {
    status = heap->callbacks.destroyAllocation(context, block->kernelHandle);
    // The older index is saved before unlinkBlock clears it. The entry goes even if the kernel
    // refused the destruction, and that failure is the result.
    const int32_t older = block->chained;
    unlinkBlock(heap, blockIndex);
    if (older) freeBlockChain(context, heap, older);
  } else {
    freeBlockChain(context, heap, blockIndex);
  }
  // The record goes last because freeBlockChain still changes its renameCount.
  osObjPoolFree(record, heap->privatePool);
  return status < 0 ? status : 0;
}

// Records the fence on the block's current range, then frees the older copies that discarding
// locks chained behind it. For an entry already freed, range is null and chained is 0, so nothing
// happens.
void mmHeapMarkBlockFence(uint32_t ownerId, CmContext* context, MmHeap* heap, int32_t blockIndex, uint64_t fence) {
  MmHeapBlock* block = mmHeapBlock(heap, blockIndex);
  if (block->kind != kMmKindDedicated && block->range) {
    osFencedBlockRecordUse(block->range, ownerId, fence, ctx(context));
  }
  const int32_t older = block->chained;
  if (older) {
    // Cutting the chain first means a second mark finds nothing left to free.
    block->chained = 0;
    freeBlockChain(context, heap, older);
  }
}

HRESULT mmHeapGroupCreate(MmHeap* heap, int32_t* group) {
  const int32_t index = osIndexListTake(heap->groups);
  if (index < 0) return kMmOutOfMemory;
  osIndexListInsert(heap->groups, index);
  auto* entry = static_cast<MmHeapGroup*>(osIndexListEntry(heap->groups, index));
  entry->members = osIndexListCreate(sizeof(MmGroupMember), kGroupStartMembers);
  if (!entry->members) {
    osIndexListUnlink(index, heap->groups);
    return kMmOutOfMemory;
  }
  *group = index;
  return 0;
}

// The block must not be in a group yet: its old membership would be overwritten here and that
// member entry left behind.
HRESULT mmHeapGroupAddBlock(MmHeap* heap, int32_t group, int32_t block) {
  auto* entry = static_cast<MmHeapGroup*>(osIndexListEntry(heap->groups, group));
  const int32_t member = osIndexListTake(entry->members);
  if (member < 0) return kMmOutOfMemory;
  osIndexListInsert(entry->members, member);
  static_cast<MmGroupMember*>(osIndexListEntry(entry->members, member))->block = block;
  MmHeapBlock* b = mmHeapBlock(heap, block);
  b->group = group;
  // Member index 0 is a real entry, because group lists do not set it aside. Only group, not
  // groupEntry, tells whether a block is in a group.
  b->groupEntry = member;
  return 0;
}

HRESULT mmHeapGroupRemoveBlock(MmHeap* heap, int32_t group, int32_t block) {
  MmHeapBlock* b = mmHeapBlock(heap, block);
  if (b->group != group || group <= 0) return kMmInvalidArgument;
  auto* entry = static_cast<MmHeapGroup*>(osIndexListEntry(heap->groups, group));
  osIndexListUnlink(b->groupEntry, entry->members);
  b->group = 0;
  b->groupEntry = 0;
  return 0;
}

// A buffer that is too small gets the needed count in *capacity and kMmOutOfMemory: three members
// with a capacity of 2 give 3, and the caller tries again. Blocks come newest first.
HRESULT mmHeapGroupListBlocks(MmHeap* heap, int32_t group, uint32_t* capacity, int32_t* blocks) {
  auto* entry = static_cast<MmHeapGroup*>(osIndexListEntry(heap->groups, group));
  OsIndexList* members = entry->members;
  if (members->used > *capacity) {
    *capacity = members->used;
    return kMmOutOfMemory;
  }
  uint32_t n = 0;
  int32_t at = members->usedHead;
  // The ring has no end mark, so the count ends the walk. For an empty group the head of -1 is
  // never used.
  for (uint32_t i = 0; i < members->used; ++i) {
    auto* member = static_cast<MmGroupMember*>(osIndexListEntry(members, at));
    blocks[n++] = member->block;
    at = member->links.next;
  }
  *capacity = n;
  return 0;
}

// A group that still has members is refused, since their blocks would go on naming it.
HRESULT mmHeapGroupDestroy(MmHeap* heap, int32_t group) {
  auto* entry = static_cast<MmHeapGroup*>(osIndexListEntry(heap->groups, group));
  if (entry->members && entry->members->used) return kMmFail;
  osIndexListDestroy(entry->members);
  // The slot keeps its contents after the unlink; a null here stops mmHeapDestroy from destroying
  // the list again.
  entry->members = nullptr;
  osIndexListUnlink(group, heap->groups);
  return 0;
}

// Reclaims finished ranges in each pool and destroys the pools that are then wholly free. The
// reserved range is skipped and lives as long as the heap.
HRESULT mmHeapTrimPools(CmContext* context, MmHeap* heap, uint32_t kind) {
  MmHeapPool* head = heap->pools[kind];
  if (!head || kind == kMmKindReserved) return 0;
  MmHeapPool* pool = head->next;
  while (pool != head) {
    // The next pool is read now because destroyPool frees the record.
    MmHeapPool* next = pool->next;
    // The reclaim has to run first, as it can raise the free bytes that the last test compares
    // with the pool size.
    if (osFencedHeapReclaim(ctx(context), pool->ranges) && pool->size && freeBytes(pool) == pool->size) {
      unlinkPool(pool);
      destroyPool(context, heap, pool);
    }
    pool = next;
  }
  return 0;
}

}  // namespace zticd
