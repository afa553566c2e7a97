// The OS layer's private heap and the zero-filling memory calls over it.
#include "os_memory.h"

#include <cstring>

#include "os_debug.h"

namespace zticd {

HANDLE osDllHeap = nullptr;

namespace {

constexpr uint32_t kDefaultInitialHeapSize = 0x40000;
constexpr char kInvalidSizeMessage[] = "CIL_OS: Invalid SizeInBytes passed to osAllocMem\r\n";

uint32_t allocZeroed(uint32_t sizeInBytes, void** out) {
  if (sizeInBytes == 0) {
    osDebugPrint(1, kInvalidSizeMessage);
    return kOsMemInvalidSize;
  }
  // Without a heap (before process attach or after detach) nothing can be
  // handed out; report it as exhaustion rather than touching a null heap.
  void* block = osDllHeap ? HeapAlloc(osDllHeap, HEAP_ZERO_MEMORY, sizeInBytes) : nullptr;
  *out = block;
  return block ? kOsMemOk : kOsMemOutOfMemory;
}

}  // namespace

uint32_t osCreateHeap(const OsHeapRequest* request) {
  uint32_t executable = 1;
  uint32_t initialSize = kDefaultInitialHeapSize;
  uint32_t maximumSize = 0;
  if (request) {
    executable = request->executable;
    initialSize = request->initialSize;
    maximumSize = request->maximumSize;
  }
  // A second creation keeps the heap that already holds the process's blocks:
  // replacing it would orphan every block allocated so far.
  if (!osDllHeap) {
    HANDLE heap = HeapCreate(executable ? HEAP_CREATE_ENABLE_EXECUTE : 0, initialSize, maximumSize);
    if (!heap) return kOsMemOutOfMemory;
    osDllHeap = heap;
  }
  if (request && request->heapSlot) *request->heapSlot = osDllHeap;
  return kOsMemOk;
}

void osDestroyHeap() {
  if (osDllHeap) {
    HeapDestroy(osDllHeap);
    osDllHeap = nullptr;
  }
}

uint32_t osAllocMem(uint32_t sizeInBytes, uint32_t /*tag*/, void** out) {
  return allocZeroed(sizeInBytes, out);
}

uint32_t osAllocPoolMem(uint32_t sizeInBytes, uint32_t /*tag*/, void** out) {
  return allocZeroed(sizeInBytes, out);
}

uint32_t osGrowArray(void** array, uint32_t* count, uint32_t added, uint32_t elementSize) {
  const uint64_t newCount = uint64_t{*count} + added;
  const uint64_t newBytes = newCount * elementSize;
  if (newBytes == 0) {
    osDebugPrint(1, kInvalidSizeMessage);
    return kOsMemInvalidSize;
  }
  // Sizes are 32-bit; a request that does not fit cannot be satisfied.
  if (newBytes > 0xFFFFFFFFu) return kOsMemOutOfMemory;
  void* block = nullptr;
  if (allocZeroed(static_cast<uint32_t>(newBytes), &block) != kOsMemOk) return kOsMemOutOfMemory;
  const size_t oldBytes = size_t{*count} * elementSize;
  if (*array && oldBytes) std::memcpy(block, *array, oldBytes);
  osFreeMem(*array);
  *array = block;
  *count = static_cast<uint32_t>(newCount);
  return kOsMemOk;
}

uint32_t osFreeMem(void* block) {
  if (block && osDllHeap) HeapFree(osDllHeap, 0, block);
  return kOsMemOk;
}

uint32_t osFreeUserMem(void* block) {
  if (!block || !osDllHeap) return kOsMemOk;
  // The heap raises a structured exception (a C++ exception in this process)
  // for a block it does not own; a bad pointer from a caller must not end the
  // process.
  try {
    HeapFree(osDllHeap, 0, block);
  } catch (...) {
    osDebugPrint(1, "CIL_OS: Exception while trying to free user memory\r\n");
  }
  return kOsMemOk;
}

}  // namespace zticd
