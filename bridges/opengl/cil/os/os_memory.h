// The OS layer's process-wide private heap and the memory calls over it.
// Every block is zero-filled. Result codes are the layer's own (not HRESULTs):
// 0 success, 1 invalid size (0 bytes), 3 out of memory.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

enum : uint32_t {
  kOsMemOk = 0,
  kOsMemInvalidSize = 1,
  kOsMemOutOfMemory = 3,
};

// Heap creation request: executable flag (nonzero: HEAP_CREATE_ENABLE_EXECUTE),
// initial size, maximum size (0 = growable), and a word that also receives
// the heap handle (may be null).
struct OsHeapRequest {
  uint32_t executable;
  uint32_t initialSize;
  uint32_t maximumSize;
  HANDLE* heapSlot;
};

// The DLL heap handle; null before osCreateHeap and after osDestroyHeap.
extern HANDLE osDllHeap;

uint32_t osCreateHeap(const OsHeapRequest* request);
void osDestroyHeap();
uint32_t osAllocMem(uint32_t sizeInBytes, uint32_t tag, void** out);
uint32_t osAllocPoolMem(uint32_t sizeInBytes, uint32_t tag, void** out);
uint32_t osGrowArray(void** array, uint32_t* count, uint32_t added, uint32_t elementSize);
uint32_t osFreeMem(void* block);
uint32_t osFreeUserMem(void* block);

}  // namespace zticd
