// Locks and timing of the OS layer.
#include "os_lock.h"

#include "os_memory.h"
#include "os_tags.h"

namespace zticd {

namespace {
constexpr int kSpinsBeforeYield = 64;
}  // namespace

void osSpinLockAcquire(volatile LONG* lock) {
  for (;;) {
    for (int i = 0; i < kSpinsBeforeYield; ++i) {
      LONG expected = 0;
      if (__atomic_compare_exchange_n(lock, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
      __builtin_ia32_pause();
    }
    SwitchToThread();
  }
}

void osSpinLockRelease(volatile LONG* lock) { __atomic_store_n(lock, 0, __ATOMIC_RELEASE); }

uint32_t osCreateLock(CRITICAL_SECTION** slot) {
  if (*slot) return 1;
  void* block = nullptr;
  if (osAllocMem(sizeof(CRITICAL_SECTION), kOsTagPool, &block) != kOsMemOk) return kOsMemOutOfMemory;
  CRITICAL_SECTION* section = static_cast<CRITICAL_SECTION*>(block);
  // Initialisation may raise (as a C++ exception here) when the system is out
  // of resources; an uninitialised section must never reach the slot.
  try {
    InitializeCriticalSection(section);
  } catch (...) {
    osFreeMem(section);
    return kOsMemOutOfMemory;
  }
  *slot = section;
  return kOsMemOk;
}

void osDestroyLock(CRITICAL_SECTION** slot) {
  if (!*slot) return;
  DeleteCriticalSection(*slot);
  osFreeMem(*slot);
  *slot = nullptr;
}

void osWaitMicroseconds(uint32_t microseconds) {
  LARGE_INTEGER frequency;
  LARGE_INTEGER start;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return;
  QueryPerformanceCounter(&start);
  for (;;) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const long double elapsed =
        static_cast<long double>(now.QuadPart - start.QuadPart) / frequency.QuadPart * 1000000.0L;
    if (elapsed >= microseconds) return;
  }
}

}  // namespace zticd
