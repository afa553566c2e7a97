// The IRQL model: a current IRQL per thread, spin locks that raise to
// DISPATCH_LEVEL, and the violation record that tests observe.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ntos_internal.h"

namespace ztplat {

namespace {

// Each thread starts at PASSIVE_LEVEL and changes only its own copy, so reads and writes here need
// no lock.
thread_local KIRQL tIrql = PASSIVE_LEVEL;
// Its address identifies the thread as a spin-lock owner.
thread_local char tLockOwnerMarker;

// The mutex guards both fields, since violations may come from several threads at once.
struct ViolationState {
  std::mutex lock;
  NtosViolationMode mode = NtosViolationMode::kAbort;
  std::vector<std::string> messages;
};

// The state is allocated once and never deleted, so a violation raised during program exit still
// finds it alive.
ViolationState& violations() {
  static ViolationState* s = new ViolationState;
  return *s;
}

// The address is never 0, which leaves 0 free to mean an unheld lock, and it differs between
// threads that are alive together.
ULONG_PTR ownerMark() { return reinterpret_cast<ULONG_PTR>(&tLockOwnerMarker); }

const char* irqlName(KIRQL irql) {
  switch (irql) {
    case PASSIVE_LEVEL: return "PASSIVE_LEVEL";
    case APC_LEVEL: return "APC_LEVEL";
    case DISPATCH_LEVEL: return "DISPATCH_LEVEL";
    default: return "a device level";
  }
}

}  // namespace

// The message is recorded in either case. In a mode other than kAbort the call returns, so callers
// need a defined way to go on.
void ntosViolation(const std::string& message) {
  ViolationState& v = violations();
  NtosViolationMode mode;
  {
    std::lock_guard<std::mutex> guard(v.lock);
    mode = v.mode;
    v.messages.push_back(message);
  }
  if (mode == NtosViolationMode::kAbort) {
    std::fprintf(stderr, "ntos: IRQL model violation: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
  }
}

bool ntosCheckIrql(KIRQL maximum, const char* operation) {
  if (tIrql <= maximum) return true;
  ntosViolation(std::string(operation) + " called at " + irqlName(tIrql) + " (IRQL " + std::to_string(tIrql) +
                "), above " + irqlName(maximum));
  return false;
}

// Sets the level directly, without the direction checks of KeRaiseIrql and KeLowerIrql.
void ntosSetCurrentIrql(KIRQL irql) { tIrql = irql; }

void ntosSetViolationMode(NtosViolationMode mode) {
  std::lock_guard<std::mutex> guard(violations().lock);
  violations().mode = mode;
}

uint32_t ntosViolationCount() {
  std::lock_guard<std::mutex> guard(violations().lock);
  return static_cast<uint32_t>(violations().messages.size());
}

std::vector<std::string> ntosViolations() {
  std::lock_guard<std::mutex> guard(violations().lock);
  return violations().messages;
}

void ntosClearViolations() {
  std::lock_guard<std::mutex> guard(violations().lock);
  violations().messages.clear();
}

}  // namespace ztplat

using namespace ztplat;

KIRQL KeGetCurrentIrql(void) { return tIrql; }

void KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql) {
  KIRQL old = tIrql;
  // Raising to the current level is allowed. After a violation the level stays put, yet oldIrql is
  // still filled in, so a paired KeLowerIrql restores the same level.
  if (newIrql < old) {
    ntosViolation("KeRaiseIrql to IRQL " + std::to_string(newIrql) + " below the current IRQL " + std::to_string(old));
  } else {
    tIrql = newIrql;
  }
  if (oldIrql) *oldIrql = old;
}

void KeLowerIrql(KIRQL newIrql) {
  if (newIrql > tIrql) {
    ntosViolation("KeLowerIrql to IRQL " + std::to_string(newIrql) + " above the current IRQL " + std::to_string(tIrql));
    return;
  }
  tIrql = newIrql;
}

KIRQL KeRaiseIrqlToDpcLevel(void) {
  KIRQL old = PASSIVE_LEVEL;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  return old;
}

void KeInitializeSpinLock(PKSPIN_LOCK lock) { __atomic_store_n(lock, 0, __ATOMIC_RELEASE); }

void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock) {
  if (tIrql < DISPATCH_LEVEL) {
    ntosViolation("KeAcquireSpinLockAtDpcLevel called below DISPATCH_LEVEL");
  }
  ULONG_PTR me = ownerMark();
  // Only this thread can store its own mark, so a match is certain. Without this check the loop
  // below would spin forever.
  if (__atomic_load_n(lock, __ATOMIC_ACQUIRE) == me) {
    ntosViolation("spin lock acquired again by the thread that holds it");
    return;
  }
  for (;;) {
    // A failed exchange overwrites expected with the holder's mark, so it must be set back to 0 on
    // each round.
    ULONG_PTR expected = 0;
    if (__atomic_compare_exchange_n(lock, &expected, me, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    std::this_thread::yield();
  }
}

void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock) {
  ULONG_PTR me = ownerMark();
  ULONG_PTR expected = me;
  // On failure expected holds the value found: 0 for a free lock, otherwise another thread's mark.
  // The lock word is left unchanged.
  if (!__atomic_compare_exchange_n(lock, &expected, 0, false, __ATOMIC_RELEASE, __ATOMIC_RELAXED)) {
    ntosViolation(expected == 0 ? "spin lock released while not held" : "spin lock released by a thread that does not hold it");
  }
}

void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql) {
  // The old level stays in a local until the lock is held, so only the holder writes through
  // oldIrql.
  KIRQL old = tIrql;
  if (old > DISPATCH_LEVEL) {
    ntosViolation("KeAcquireSpinLock called above DISPATCH_LEVEL");
  } else {
    tIrql = DISPATCH_LEVEL;
  }
  KeAcquireSpinLockAtDpcLevel(lock);
  if (oldIrql) *oldIrql = old;
}

KIRQL KeAcquireSpinLockRaiseToDpc(PKSPIN_LOCK lock) {
  KIRQL old = PASSIVE_LEVEL;
  KeAcquireSpinLock(lock, &old);
  return old;
}

void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql) {
  // The lock is released before the level drops, so it is not held below DISPATCH_LEVEL on the way
  // out.
  KeReleaseSpinLockFromDpcLevel(lock);
  KeLowerIrql(newIrql);
}
