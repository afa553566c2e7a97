// The OS layer's process-wide private heap and the memory calls over it.
// Every block is zero-filled. Result codes are the layer's own (not HRESULTs):
// 0 success, 1 invalid size (0 bytes), 3 out of memory.
#pragma once

#include <cstddef>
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

// Memory the chip writes (fences, sync values, query results and their
// completion words) is read as the chip writes it: 32-bit words, each read
// whole and with acquire order, so that what the chip wrote before a word is
// seen once the word is. A 64-bit value, which the chip writes as two words
// (the low word first), is read until its high word holds still across the
// read of the low word. The processor's own writes into such memory are
// whole words too.
inline uint32_t osReadChipWord(const void* at) {
  return __atomic_load_n(static_cast<const uint32_t*>(at), __ATOMIC_ACQUIRE);
}

inline void osWriteChipWord(void* at, uint32_t value) {
  __atomic_store_n(static_cast<uint32_t*>(at), value, __ATOMIC_RELEASE);
}

// Bytes the processor stores into memory the chip may be reading at the same
// time (a buffer another context draws from): word by word, each word whole,
// as the chip reads it; the chip sees each word old or new, never torn.
inline void osCopyToChipMemory(void* to, const void* from, size_t bytes) {
  auto* out = static_cast<uint8_t*>(to);
  const auto* in = static_cast<const uint8_t*>(from);
  for (; bytes && (reinterpret_cast<uintptr_t>(out) & 3); --bytes) __atomic_store_n(out++, *in++, __ATOMIC_RELAXED);
  for (; bytes >= 4; bytes -= 4, out += 4, in += 4) {
    uint32_t word;
    __builtin_memcpy(&word, in, 4);
    __atomic_store_n(reinterpret_cast<uint32_t*>(out), word, __ATOMIC_RELAXED);
  }
  for (; bytes; --bytes) __atomic_store_n(out++, *in++, __ATOMIC_RELAXED);
}

inline uint64_t osReadChipValue64(const void* at) {
  const auto* words = static_cast<const uint32_t*>(at);
  uint32_t high = osReadChipWord(words + 1);
  for (;;) {
    const uint32_t low = osReadChipWord(words);
    const uint32_t again = osReadChipWord(words + 1);
    if (again == high) return uint64_t{high} << 32 | low;
    high = again;
  }
}

}  // namespace zticd
