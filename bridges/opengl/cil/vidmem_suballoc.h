// The video-memory sub-allocator: blocks carved out of a few large kernel
// allocations ("pools") grouped by kind, reused only once the GPU has passed
// every fence recorded on them, and the index-linked list its records live in.
#pragma once

#include <cstdint>

#include <windows.h>
#include <win/d3dkmthk.h>

#include "allocation_private_data.h"
#include "cil/os/fenced_heap.h"
#include "cil/os/object_pool.h"
#include "cil/os/os_escape.h"

namespace zticd {

// Index-linked list: every entry begins with two 32-bit index links
// (previous, next); the used entries and the free entries each form a
// circular ring through them, -1 marking an empty ring.
struct OsIndexList {
  uint8_t* entries;
  uint32_t capacity;
  uint32_t entrySize;
  uint32_t used;
  int32_t freeHead;
  int32_t usedHead;
};

struct OsIndexLinks {
  int32_t previous;
  int32_t next;
};

OsIndexList* osIndexListCreate(uint32_t entrySize, uint32_t initialCapacity);
void osIndexListDestroy(OsIndexList* list);
// 0, or 0x8007000E (and the list unchanged) when out of memory.
HRESULT osIndexListGrow(OsIndexList* list, uint32_t newCapacity);
// A zeroed entry that is in neither ring, or -1 when the list cannot grow.
int32_t osIndexListTake(OsIndexList* list);
void osIndexListInsert(OsIndexList* list, int32_t index);
// Moves the entry from the used ring to the free ring; the used head.
int32_t osIndexListUnlink(int32_t index, OsIndexList* list);
inline void* osIndexListEntry(const OsIndexList* list, int32_t index) {
  return list->entries + static_cast<size_t>(index) * list->entrySize;
}

// The kernel lock request the lock callback takes.
struct AmLockRequest {
  D3DKMT_HANDLE handle;  // in and out
  uint32_t privateWord;
  uint32_t pageCount;
  const UINT* pages;
  uint32_t flags;  // lock flag bits below
  void* cpuAddress;  // out
};

// Lock flag bits.
constexpr uint32_t kLockDonotWait = 0x4;
constexpr uint32_t kLockIgnoreSync = 0x8;
constexpr uint32_t kLockAcquireAperture = 0x40;
constexpr uint32_t kLockDiscard = 0x80;
constexpr uint32_t kLockNoExistingReference = 0x100;
constexpr uint32_t kLockWriteOnly = 0x2;
constexpr uint32_t kLockEntire = 0x10;

constexpr HRESULT kMmOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT kMmWasStillDrawing = static_cast<HRESULT>(0x8876021Cu);
constexpr HRESULT kMmFail = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT kMmInvalidArgument = static_cast<HRESULT>(0x80070057u);

// The owner ids the context table holds: 256 contexts, two engines each.
constexpr uint32_t kMmOwnerIds = 512;

// What the sub-allocator calls back into; the fence and table callbacks are
// the fenced heaps' own.
struct SubAllocatorCallbacks {
  uint32_t fenceMode;
  void (*fillPoolData)(CmContext* context, uint32_t kind, uint32_t size, AllocationPrivateData* data);
  NTSTATUS (*createAllocation)(CmContext* context, AllocationPrivateData* data, D3DKMT_HANDLE* handle);
  NTSTATUS (*destroyAllocation)(CmContext* context, D3DKMT_HANDLE handle);
  NTSTATUS (*lockAllocation)(CmContext* context, AmLockRequest* request);
  NTSTATUS (*unlockAllocation)(CmContext* context, D3DKMT_HANDLE handle);
  void* kind5;  // no callbacks for kinds 5 and 6 in this driver
  void* kind6;
  void* empty;
  FencedCurrentFenceProc fenceCompleted;  // (the recording CmContext, owner id)
  FencedCurrentIdsProc contextTable;      // (context): the CmContext by owner id
  uint8_t* reservedCpuAddress;
  uint32_t reservedSize;
  uint32_t reserved;
  uint64_t reservedGpuAddress;
};

constexpr uint32_t kMmKinds = 10;
constexpr uint32_t kMmKindReserved = 8;
constexpr uint32_t kMmKindDedicated = 9;

struct MmHeapPool {
  MmHeapPool* next;
  MmHeapPool* previous;
  FencedHeap* ranges;
  uint32_t kind;
  uint32_t size;  // 0 for heads and the reserved pool
  D3DKMT_HANDLE kernelHandle;
  uint32_t lockCount;
  uint8_t* cpuAddress;
  uint32_t kind56Words[2];
  int32_t listIndexArray[16];
};

// A private record: the rename count and a copy of the private data.
struct MmPrivateRecord {
  uint32_t words[2];
  uint32_t renameCount;
  uint32_t word3;
  AllocationPrivateData data;
};

struct MmHeapBlock {
  OsIndexLinks links;
  uint32_t kind;
  D3DKMT_HANDLE kernelHandle;
  uint32_t offset;
  uint32_t lockCount;
  uint8_t* cpuAddress;
  FencedBlock* range;
  MmHeapPool* pool;
  uint32_t reserved;
  uint32_t size;
  uint32_t alignment;
  int32_t group;
  int32_t groupEntry;
  MmPrivateRecord* privateRecord;
  int32_t chained;
};

struct MmGroupMember {
  OsIndexLinks links;
  int32_t block;
};

struct MmHeapGroup {
  OsIndexLinks links;
  OsIndexList* members;
};

struct MmHeap {
  uint32_t fenceMode;
  OsIndexList* blocks;
  OsIndexList* groups;
  ObjectPoolPage* privatePool;
  MmHeapPool* pools[kMmKinds];
  uint32_t growBase[kMmKinds];
  CRITICAL_SECTION* lock;
  SubAllocatorCallbacks callbacks;
  uint32_t freeCounter;
};

// Block request flags.
constexpr uint32_t kMmBlockDedicated = 0x1;
constexpr uint32_t kMmBlockReserved = 0x2;

struct MmHeapBlockRequest {
  AllocationPrivateData* privateData;
  uint32_t flags;
  // Out.
  int32_t blockIndex;
  D3DKMT_HANDLE kernelHandle;
  uint32_t offset;
  uint64_t reservedGpuBase;  // a reserved block's range base, else 0
  int32_t* listIndexArray;   // a pooled block's pool array, else null
};

struct MmHeapLockRequest {
  int32_t blockIndex;  // in and out
  D3DKMT_HANDLE kernelHandle;
  uint32_t offset;
  int32_t* listIndexArray;
  uint32_t flags;
  void* cpuAddress;
  uint32_t reserved;  // 1 for a block of the reserved range
};

HRESULT mmHeapCreate(CmContext* context, const SubAllocatorCallbacks* callbacks, MmHeap** heap);
HRESULT mmHeapDestroy(MmHeap* heap, CmContext* context);
uint32_t mmHeapChooseBlockKind(const AllocationPrivateData* data, uint32_t requestFlags);
HRESULT mmHeapAllocBlock(CmContext* context, MmHeap* heap, MmHeapBlockRequest* request);
HRESULT mmHeapLockBlock(CmContext* context, MmHeap* heap, MmHeapLockRequest* request);
HRESULT mmHeapFreeBlock(int32_t blockIndex, CmContext* context, MmHeap* heap);
void mmHeapMarkBlockFence(uint32_t ownerId, CmContext* context, MmHeap* heap, int32_t blockIndex, uint64_t fence);
HRESULT mmHeapGroupCreate(MmHeap* heap, int32_t* group);
HRESULT mmHeapGroupAddBlock(MmHeap* heap, int32_t group, int32_t block);
HRESULT mmHeapGroupRemoveBlock(MmHeap* heap, int32_t group, int32_t block);
HRESULT mmHeapGroupListBlocks(MmHeap* heap, int32_t group, uint32_t* capacity, int32_t* blocks);
HRESULT mmHeapGroupDestroy(MmHeap* heap, int32_t group);
HRESULT mmHeapTrimPools(CmContext* context, MmHeap* heap, uint32_t kind);
inline MmHeapBlock* mmHeapBlock(const MmHeap* heap, int32_t index) {
  return static_cast<MmHeapBlock*>(osIndexListEntry(heap->blocks, index));
}

}  // namespace zticd
