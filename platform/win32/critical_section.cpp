// Critical sections and condition variables over futexes: no allocation, so
// a zeroed or statically initialised record works and nothing leaks when a
// caller never deletes one. Interlocked operations live here too.
#include <base/virtual_clock.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

#include "win32_internal.h"

namespace ztwin {

namespace {

// The condition variable's sequence number lives in the low half of its
// pointer-sized field; this type may alias it.
typedef uint32_t __attribute__((may_alias)) AliasU32;

// The kernel compares the word with expected and queues the thread in one step, so a wake that
// follows a change of the word cannot be missed. A return does not prove a wake: a changed word or
// a signal ends the wait too.
long futexWait(void* word, uint32_t expected, const timespec* timeout) {
  return syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void futexWake(void* word, int count) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0); }

// The lock word is LockCount: 0 free, 1 held, 2 held with waiters.
void lockWord(LPCRITICAL_SECTION cs) {
  std::atomic_ref<LONG> word(cs->LockCount);
  LONG c = 0;
  if (word.compare_exchange_strong(c, 1, std::memory_order_acquire)) return;
  // A contended caller writes 2 before it sleeps, so the holder's unlock knows it must wake
  // someone. If the exchange returns 0, the lock was freed meanwhile and now belongs to this
  // thread.
  if (c != 2) c = word.exchange(2, std::memory_order_acquire);
  while (c != 0) {
    futexWait(&cs->LockCount, 2, nullptr);
    // The woken thread takes the lock as 2, not 1: it cannot tell whether others still sleep. At
    // worst its unlock makes one needless wake.
    c = word.exchange(2, std::memory_order_acquire);
  }
}

void unlockWord(LPCRITICAL_SECTION cs) {
  std::atomic_ref<LONG> word(cs->LockCount);
  if (word.exchange(0, std::memory_order_release) == 2) futexWake(&cs->LockCount, 1);
}

DWORD ownerOf(LPCRITICAL_SECTION cs) {
  // Relaxed order is enough: a thread compares the owner only with its own id, and no other thread
  // stores that id.
  return std::atomic_ref<DWORD>(cs->OwningThread).load(std::memory_order_relaxed);
}

void setOwner(LPCRITICAL_SECTION cs, DWORD id) {
  std::atomic_ref<DWORD>(cs->OwningThread).store(id, std::memory_order_relaxed);
}

// These are plain stores, so no other thread may be using the section yet. lockWord does not spin,
// whatever spinCount says.
void initRecord(LPCRITICAL_SECTION cs, DWORD spinCount) {
  cs->Impl = cs;  // marks the record as initialised
  cs->LockCount = 0;
  cs->RecursionCount = 0;
  cs->OwningThread = 0;
  cs->SpinCount = spinCount;
}

}  // namespace

}  // namespace ztwin

using namespace ztwin;

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  if (injectFailure(gFailInitCs)) throw ZtSehException{STATUS_NO_MEMORY};
  if (!cs) throw ZtSehException{STATUS_INVALID_PARAMETER};
  initRecord(cs, 0);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  if (injectFailure(gFailInitCs)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (!cs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  initRecord(cs, spinCount);
  return TRUE;
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  // This leaves the zeroed state that EnterCriticalSection accepts, since entering does not look
  // at Impl.
  cs->Impl = nullptr;
  cs->LockCount = 0;
  cs->RecursionCount = 0;
  cs->OwningThread = 0;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
  DWORD me = currentThreadId();
  if (ownerOf(cs) == me) {
    ++cs->RecursionCount;
    return;
  }
  lockWord(cs);
  setOwner(cs, me);
  // RecursionCount needs no atomic access because it changes only while the lock is held.
  cs->RecursionCount = 1;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  DWORD me = currentThreadId();
  if (ownerOf(cs) == me) {
    ++cs->RecursionCount;
    return TRUE;
  }
  LONG expected = 0;
  if (!std::atomic_ref<LONG>(cs->LockCount).compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
    return FALSE;
  }
  setOwner(cs, me);
  cs->RecursionCount = 1;
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // Leaving a section this thread does not own would release another
  // thread's lock; it is ignored.
  if (ownerOf(cs) != currentThreadId() || cs->RecursionCount <= 0) return;
  if (--cs->RecursionCount > 0) return;
  // The owner is cleared while the lock is still held. After unlockWord another thread may have
  // stored its id; a late 0 would erase it, and that thread's LeaveCriticalSection would then be
  // ignored.
  setOwner(cs, 0);
  unlockWord(cs);
}

void WINAPI InitializeConditionVariable(PCONDITION_VARIABLE cv) {
  if (cv) cv->Impl = nullptr;
}

BOOL WINAPI SleepConditionVariableCS(PCONDITION_VARIABLE cv, PCRITICAL_SECTION cs, DWORD milliseconds) {
  DWORD me = currentThreadId();
  if (!cv || !cs || ownerOf(cs) != me) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  AliasU32* seqWord = reinterpret_cast<AliasU32*>(&cv->Impl);
  // The sequence is read before the section is released. A wake between the release and the wait
  // changes it, so futexWait returns at once instead of sleeping through the wake.
  uint32_t seq = __atomic_load_n(seqWord, __ATOMIC_ACQUIRE);
  // Release the section completely, however often it was entered.
  LONG recursion = cs->RecursionCount;
  cs->RecursionCount = 0;
  setOwner(cs, 0);
  unlockWord(cs);

  bool timedOut = false;
  if (milliseconds == INFINITE) {
    futexWait(seqWord, seq, nullptr);
  } else {
    // 1500 ms becomes 1 s and 500000000 ns.
    timespec timeout{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // Only ETIMEDOUT counts as a timeout. A signal or a changed sequence returns TRUE like a wake,
    // so callers must test their condition again.
    if (futexWait(seqWord, seq, &timeout) != 0 && errno == ETIMEDOUT) timedOut = true;
  }

  lockWord(cs);
  setOwner(cs, me);
  // A section entered three times before the sleep is again held three deep, so the caller's
  // LeaveCriticalSection calls still balance.
  cs->RecursionCount = recursion;
  if (timedOut) {
    // The virtual clock moves by the time waited, and only on a timeout.
    ztplat::clockAdvance(static_cast<uint64_t>(milliseconds) * (ztplat::kClockTicksPerSecond / 1000));
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  return TRUE;
}

void WINAPI WakeConditionVariable(PCONDITION_VARIABLE cv) {
  AliasU32* seqWord = reinterpret_cast<AliasU32*>(&cv->Impl);
  // The sequence changes before the wake, so a thread about to sleep sees the new value and does
  // not block.
  __atomic_fetch_add(seqWord, 1, __ATOMIC_ACQ_REL);
  futexWake(seqWord, 1);
}

void WINAPI WakeAllConditionVariable(PCONDITION_VARIABLE cv) {
  AliasU32* seqWord = reinterpret_cast<AliasU32*>(&cv->Impl);
  __atomic_fetch_add(seqWord, 1, __ATOMIC_ACQ_REL);
  futexWake(seqWord, INT_MAX);
}

LONG WINAPI InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }

LONG WINAPI InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }

LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  // On failure the builtin stores the current value in comparand; on success comparand already
  // equals the old value. Returning it gives the old value in both cases.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

LONG WINAPI InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  // This returns the value before the addition, unlike InterlockedIncrement: 5 plus 3 stores 8 and
  // returns 5.
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

}  // extern "C"
