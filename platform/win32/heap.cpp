// Heaps. Each heap is a record in a fixed table (so a handle can be checked
// without touching freed memory) with a list of its blocks; every block
// carries a header naming its heap and size. Heaps always serialise.
#include <cstdlib>
#include <cstring>

#include "win32_internal.h"

namespace ztwin {

namespace {

constexpr uint64_t kHeapMagic = 0x5A74486561704844ull;   // live heap record
constexpr uint64_t kBlockMagic = 0x5A74426C6F636B42ull;  // live block
constexpr size_t kMaxHeaps = 256;

struct HeapRecord;

// Sits directly in front of the bytes the caller gets. With 8-byte fields the members take 40
// bytes and alignas(16) rounds the struct up to 48, so the data at header + 1 keeps malloc's
// 16-byte alignment.
struct alignas(16) BlockHeader {
  uint64_t magic;
  HeapRecord* heap;
  size_t size;
  BlockHeader* prev;
  BlockHeader* next;
};

struct HeapRecord {
  uint64_t magic = 0;
  // Stored whole, but only HEAP_GENERATE_EXCEPTIONS is ever read back.
  DWORD options = 0;
  size_t maximum = 0;  // 0: growable
  // Counts the sizes callers asked for, without headers, so headers do not use up maximum either.
  size_t inUse = 0;    // bytes of live blocks
  std::mutex lock;
  BlockHeader* blocks = nullptr;
};

struct HeapTable {
  // Guards the claiming and releasing of slots. HeapCreate and HeapDestroy both take it before the
  // heap's own lock; keep that order, or the two could deadlock.
  std::mutex lock;
  HeapRecord heaps[kMaxHeaps];  // entry 0 is the process heap
};

HeapTable& heapTable() {
  static HeapTable* t = [] {
    auto* table = new HeapTable;  // never destroyed: blocks may be freed after main
    // The process heap never passes through HeapCreate, so it is marked live here. Its default
    // fields make it growable, and it raises exceptions only for calls that pass the flag.
    table->heaps[0].magic = kHeapMagic;
    return table;
  }();
  return *t;
}

HeapRecord* toHeap(HANDLE handle) {
  HeapTable& t = heapTable();
  uintptr_t p = reinterpret_cast<uintptr_t>(handle);
  uintptr_t first = reinterpret_cast<uintptr_t>(&t.heaps[0]);
  uintptr_t end = reinterpret_cast<uintptr_t>(&t.heaps[kMaxHeaps]);
  // The handle is checked as a plain number first: it must lie in the table and fall exactly on a
  // record. Only then is its magic read, so an arbitrary value is refused without being
  // dereferenced.
  if (p < first || p >= end || (p - first) % sizeof(HeapRecord) != 0) return nullptr;
  HeapRecord* heap = reinterpret_cast<HeapRecord*>(p);
  return heap->magic == kHeapMagic ? heap : nullptr;
}

BlockHeader* toBlock(HeapRecord* heap, LPCVOID block) {
  if (!block || reinterpret_cast<uintptr_t>(block) % alignof(BlockHeader) != 0) return nullptr;
  BlockHeader* header = const_cast<BlockHeader*>(reinterpret_cast<const BlockHeader*>(block)) - 1;
  // The heap pointer must match too, so a live block handed to the wrong heap is refused.
  if (header->magic != kBlockMagic || header->heap != heap) return nullptr;
  return header;
}

void link(HeapRecord* heap, BlockHeader* b) {
  b->prev = nullptr;
  b->next = heap->blocks;
  if (heap->blocks) heap->blocks->prev = b;
  heap->blocks = b;
  heap->inUse += b->size;
}

// Subtracts b->size, so the size must still be the one link added when this runs.
void unlink(HeapRecord* heap, BlockHeader* b) {
  if (b->prev) b->prev->next = b->next;
  else heap->blocks = b->next;
  if (b->next) b->next->prev = b->prev;
  heap->inUse -= b->size;
}

// Compares by subtraction because inUse + bytes could overflow; the first test keeps maximum -
// bytes from wrapping below zero. With maximum 100 and inUse 60, 40 bytes fit (60 <= 60) and 41 do
// not (60 > 59).
bool fitsLimit(const HeapRecord* heap, size_t inUse, size_t bytes) {
  return heap->maximum == 0 || (bytes <= heap->maximum && inUse <= heap->maximum - bytes);
}

// Failure: heaps created with HEAP_GENERATE_EXCEPTIONS (or calls that pass
// it) raise STATUS_NO_MEMORY instead of returning null.
LPVOID failAlloc(DWORD flags) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  // Callers may hold the heap's lock here; unwinding destroys their lock_guard and releases it.
  if (flags & HEAP_GENERATE_EXCEPTIONS) throw ZtSehException{STATUS_NO_MEMORY};
  return nullptr;
}

void freeAllBlocks(HeapRecord* heap) {
  BlockHeader* b = heap->blocks;
  while (b) {
    // Read before the free, since the link lives inside the block being freed.
    BlockHeader* next = b->next;
    b->magic = 0;
    std::free(b);
    b = next;
  }
  heap->blocks = nullptr;
  heap->inUse = 0;
}

}  // namespace

}  // namespace ztwin

using namespace ztwin;

extern "C" {

HANDLE WINAPI GetProcessHeap(void) { return &heapTable().heaps[0]; }

HANDLE WINAPI HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize) {
  if (injectFailure(gFailHeapCreate)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // initialSize serves only this check; no memory is set aside for it.
  if (maximumSize != 0 && initialSize > maximumSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HeapTable& t = heapTable();
  std::lock_guard<std::mutex> guard(t.lock);
  // Starts at 1 because slot 0 belongs to the process heap, which leaves 255 heaps to create.
  for (size_t i = 1; i < kMaxHeaps; ++i) {
    HeapRecord& heap = t.heaps[i];
    if (heap.magic == kHeapMagic) continue;
    std::lock_guard<std::mutex> heapGuard(heap.lock);
    heap.options = options;
    heap.maximum = maximumSize;
    heap.inUse = 0;
    heap.blocks = nullptr;
    // Set after the other fields, since this is what makes toHeap accept the record.
    heap.magic = kHeapMagic;
    return &heap;
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

BOOL WINAPI HeapDestroy(HANDLE handle) {
  HeapRecord* heap = toHeap(handle);
  // The process heap cannot be destroyed.
  if (!heap || heap == &heapTable().heaps[0]) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  HeapTable& t = heapTable();
  std::lock_guard<std::mutex> guard(t.lock);
  std::lock_guard<std::mutex> heapGuard(heap->lock);
  freeAllBlocks(heap);
  heap->magic = 0;
  return TRUE;
}

LPVOID WINAPI HeapAlloc(HANDLE handle, DWORD flags, SIZE_T bytes) {
  HeapRecord* heap = toHeap(handle);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A heap created with the flag applies it to each allocation, whatever the call passes.
  flags |= heap->options & HEAP_GENERATE_EXCEPTIONS;
  // Without the size test, header plus bytes could wrap round to a small malloc.
  if (injectFailure(gFailHeapAlloc) || bytes > SIZE_MAX - sizeof(BlockHeader)) return failAlloc(flags);
  std::lock_guard<std::mutex> guard(heap->lock);
  if (!fitsLimit(heap, heap->inUse, bytes)) return failAlloc(flags);
  auto* b = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
  if (!b) return failAlloc(flags);
  b->magic = kBlockMagic;
  b->heap = heap;
  b->size = bytes;
  link(heap, b);
  // A request for 0 bytes still gets a non-null pointer, to the end of a block that is all header.
  void* data = b + 1;
  if (flags & HEAP_ZERO_MEMORY) std::memset(data, 0, bytes);
  return data;
}

LPVOID WINAPI HeapReAlloc(HANDLE handle, DWORD flags, LPVOID block, SIZE_T bytes) {
  HeapRecord* heap = toHeap(handle);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  flags |= heap->options & HEAP_GENERATE_EXCEPTIONS;
  std::lock_guard<std::mutex> guard(heap->lock);
  BlockHeader* old = toBlock(heap, block);
  if (!old) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A failed reallocation leaves the old block as it was.
  if (injectFailure(gFailHeapReAlloc) || bytes > SIZE_MAX - sizeof(BlockHeader)) return failAlloc(flags);
  size_t oldSize = old->size;
  if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
    // In place a block can only shrink or keep its size; growing fails even where the limit has
    // room.
    if (bytes > oldSize) return failAlloc(flags);
    old->size = bytes;
    heap->inUse -= oldSize - bytes;
    return block;
  }
  // The old block's bytes are taken off first, as it will be gone afterwards. With maximum 100,
  // inUse 80 and an old size of 30, growing to 50 fits: 50 <= 100 - 50.
  if (!fitsLimit(heap, heap->inUse - oldSize, bytes)) return failAlloc(flags);
  auto* b = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
  if (!b) return failAlloc(flags);
  std::memcpy(b + 1, old + 1, bytes < oldSize ? bytes : oldSize);
  if ((flags & HEAP_ZERO_MEMORY) && bytes > oldSize) {
    std::memset(reinterpret_cast<uint8_t*>(b + 1) + oldSize, 0, bytes - oldSize);
  }
  // The old block is given up only after the new one exists and holds the data, so the failures
  // above cost the caller nothing.
  unlink(heap, old);
  old->magic = 0;
  std::free(old);
  b->magic = kBlockMagic;
  b->heap = heap;
  b->size = bytes;
  link(heap, b);
  return b + 1;
}

BOOL WINAPI HeapFree(HANDLE handle, DWORD, LPVOID block) {
  HeapRecord* heap = toHeap(handle);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Freeing null succeeds, but only on a valid heap, as the handle is checked first.
  if (!block) return TRUE;
  std::lock_guard<std::mutex> guard(heap->lock);
  BlockHeader* b = toBlock(heap, block);
  if (!b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  unlink(heap, b);
  b->magic = 0;
  std::free(b);
  return TRUE;
}

// Gives the size last requested, without the header. Failure is -1 because 0 is a valid size.
SIZE_T WINAPI HeapSize(HANDLE handle, DWORD, LPCVOID block) {
  HeapRecord* heap = toHeap(handle);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<SIZE_T>(-1);
  }
  std::lock_guard<std::mutex> guard(heap->lock);
  BlockHeader* b = toBlock(heap, block);
  if (!b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return b->size;
}

}  // extern "C"
