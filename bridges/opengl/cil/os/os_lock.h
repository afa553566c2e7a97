// Locks and timing of the OS layer: the spin lock, lock slots for the
// containers and the microsecond busy-wait.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

// Takes a spin-lock word (0 free, 1 held): compare-exchanges 0 -> 1 until it
// succeeds, yielding the processor after a bounded number of tries so that a
// holder that was preempted can run.
void osSpinLockAcquire(volatile LONG* lock);
// Gives the word back (stores 0).
void osSpinLockRelease(volatile LONG* lock);

// Lock slot of a container: a critical section from the DLL heap, or null.
// 1 when the slot already holds a lock, 0 when a lock was made, 3 when no
// memory (or the section could not be initialised; the slot stays null).
uint32_t osCreateLock(CRITICAL_SECTION** slot);
// Deletes and frees the slot's section (null slot content ignored); clears it.
void osDestroyLock(CRITICAL_SECTION** slot);

// Busy-waits on the performance counter until the given number of
// microseconds has passed.
void osWaitMicroseconds(uint32_t microseconds);

}  // namespace zticd
