// Spin-lock words, interlocked operations and the GART lock of the OS
// service layer.
#include "adapter_context.h"
#include "ztgm_os.h"

void ZtgmInitializeSpinLock(PKSPIN_LOCK lock) { *lock = 0; }

LONG ZtgmAtomicExchange(LONG volatile* target, LONG value) { return InterlockedExchange(target, value); }

LONG ZtgmAtomicIncrement(LONG volatile* target) { return InterlockedIncrement(target); }

LONG ZtgmAtomicDecrement(LONG volatile* target) { return InterlockedDecrement(target); }

void ZtgmAcquireGartLock(AdapterContext* adapter, LONG volatile* lockWord) {
  // On a single active processor with PowerChangePlan 2 the holder may be a
  // thread that this one keeps from running: sleep between attempts instead
  // of spinning. Sleeping needs passive level; above it we spin regardless.
  const bool sleepBetween = ZtgmGetActiveProcessorCount() == 1 && adapter && adapter->PowerChangePlan == 2 &&
                            ZtgmIsPassiveLevel();
  while (InterlockedCompareExchange(lockWord, 1, 0) != 0) {
    if (sleepBetween) {
      LARGE_INTEGER interval;
      interval.QuadPart = -500000;  // 50 ms, relative
      KeDelayExecutionThread(KernelMode, FALSE, &interval);
    } else {
      __builtin_ia32_pause();
    }
  }
}

void ZtgmReleaseGartLock(LONG volatile* lockWord) { InterlockedCompareExchange(lockWord, 0, 1); }
