// The pump: interrupt delivery, DPCs and timers on the virtual clock. Nothing
// deferred runs on its own; ntosRunDpcs and ntosAdvanceClock (or a thread
// that drives the clock while it waits) run it on the calling thread, one
// pump at a time.
#include <algorithm>
#include <cstring>

#include "dispatcher_state.h"
#include "virtual_clock.h"

namespace ztplat {

namespace {

// Set while this thread runs ntosPumpOnce, and so already holds pumpLock. It stops a routine from
// starting a nested pump and tells IoDisconnectInterrupt not to take that lock a second time.
thread_local bool tInPump = false;
// Bounds one call of ntosPumpOnce or ntosAdvanceClockTo, so that a DPC that requeues itself
// forever cannot keep either loop going without end.
constexpr uint32_t kMaxPumpSteps = 1000000;

// The caller holds d.lock. timers and timerKeys mirror each other and must change together; a
// timer that is not set is left alone.
void removeTimerLocked(DispatcherState& d, PKTIMER timer) {
  auto it = d.timerKeys.find(timer);
  if (it == d.timerKeys.end()) return;
  d.timers.erase(it->second);
  d.timerKeys.erase(it);
  timer->Header.Inserted = 0;
}

// The caller holds d.lock and has removed the timer first, otherwise its old entry would stay in
// timers with no key leading to it. The sequence number keeps keys unique and orders timers with
// equal due times.
void insertTimerLocked(DispatcherState& d, PKTIMER timer, uint64_t due) {
  auto key = std::make_pair(due, d.timerSequence++);
  d.timers.emplace(key, timer);
  d.timerKeys[timer] = key;
  timer->DueTime.QuadPart = due;
  timer->Header.Inserted = 1;
}

// Fires the first timer when it is due; true when one fired.
bool fireDueTimerLocked(DispatcherState& d) {
  if (d.timers.empty()) return false;
  auto first = d.timers.begin();
  uint64_t due = first->first.first;
  if (due > ntosInterruptTime()) return false;
  PKTIMER timer = first->second;
  removeTimerLocked(d, timer);
  timer->Header.SignalState = 1;
  // The next due time counts from the old one, not from the clock, so periods do not drift. With
  // due 50000, a period of 3 ms and the clock at 100000, the timer is set again for 80000, fires
  // once more in the same pass, then waits for 110000.
  if (timer->Period > 0) insertTimerLocked(d, timer, due + static_cast<uint64_t>(timer->Period) * 10000);
  if (timer->Dpc) {
    LARGE_INTEGER now;
    now.QuadPart = ntosSystemTimeNow();
    // The DPC gets the system time as two 32-bit halves. If it is still queued from an earlier
    // expiry, this call changes nothing and the earlier arguments stay.
    ntosQueueDpcLocked(d, timer->Dpc, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(now.u.LowPart)),
                       reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(static_cast<ULONG>(now.u.HighPart))));
  }
  return true;
}

// The AtDpcLevel lock calls leave the IRQL alone, so it is raised here first, to at least one
// above DISPATCH_LEVEL. KeSynchronizeExecution takes the same lock, which keeps its routine from
// overlapping this one.
void runServiceRoutine(PKINTERRUPT interrupt) {
  KIRQL old = KeGetCurrentIrql();
  ntosSetCurrentIrql(std::max<KIRQL>(interrupt->synchronizeIrql, DISPATCH_LEVEL + 1));
  KeAcquireSpinLockAtDpcLevel(interrupt->lock);
  interrupt->routine(interrupt, interrupt->context);
  KeReleaseSpinLockFromDpcLevel(interrupt->lock);
  ntosSetCurrentIrql(old);
}

}  // namespace

DispatcherState& ntosDispatcher() {
  static DispatcherState* s = new DispatcherState;
  return *s;
}

// The caller holds d.lock. DpcData serves as the queued mark: a second request before the DPC runs
// returns false and keeps the first arguments.
bool ntosQueueDpcLocked(DispatcherState& d, PKDPC dpc, PVOID argument1, PVOID argument2) {
  if (dpc->DpcData) return false;
  dpc->SystemArgument1 = argument1;
  dpc->SystemArgument2 = argument2;
  dpc->DpcData = dpc;  // any non-null marker
  // High importance goes to the front, so two such DPCs queued one after the other run in reverse
  // order.
  if (dpc->Importance == HighImportance) {
    d.dpcs.push_front(dpc);
  } else {
    d.dpcs.push_back(dpc);
  }
  return true;
}

// Gives the earliest timer due time or wait deadline, UINT64_MAX when there is neither. The caller
// holds d.lock.
uint64_t ntosNextClockEventLocked(DispatcherState& d) {
  uint64_t next = d.timers.empty() ? UINT64_MAX : d.timers.begin()->first.first;
  for (NtosWaitRecord* record : d.waits) {
    // This wait can end without the clock moving, so its deadline is no reason to stop there.
    if (record->object && ntosObjectSignalled(record->object, record->thread)) continue;
    next = std::min(next, record->deadline);
  }
  return next;
}

// Each step picks its work under d.lock but runs the routines after releasing it, because they may
// call KeInsertQueueDpc or KeSetTimerEx, which take that lock. The result counts service routines
// and DPCs, not timers fired.
uint32_t ntosPumpOnce() {
  if (tInPump) return 0;  // a routine run by the pump does not pump again
  DispatcherState& d = ntosDispatcher();
  std::lock_guard<std::mutex> pumpGuard(d.pumpLock);
  tInPump = true;
  const KIRQL entry = KeGetCurrentIrql();
  uint32_t ran = 0;
  for (uint32_t step = 0; step < kMaxPumpSteps; ++step) {
    std::vector<PKINTERRUPT> due;
    PKDPC dpc = nullptr;
    PKDEFERRED_ROUTINE routine = nullptr;
    PVOID context = nullptr, argument1 = nullptr, argument2 = nullptr;
    bool firedTimer = false;
    {
      std::lock_guard<std::mutex> guard(d.lock);
      for (uint32_t vector : d.pendingVectors) {
        for (PKINTERRUPT interrupt : d.interrupts) {
          if (interrupt->vector == vector) due.push_back(interrupt);
        }
      }
      // Requests for a vector with no connected interrupt are dropped here too.
      d.pendingVectors.clear();
      while (fireDueTimerLocked(d)) firedTimer = true;
      // A DPC is taken only in a step without interrupts, so service routines go ahead of every
      // queued DPC.
      if (due.empty() && !d.dpcs.empty()) {
        dpc = d.dpcs.front();
        d.dpcs.pop_front();
        // Clearing the mark before the call lets the routine queue its own DPC again. The fields
        // are copied under the lock since a new request may overwrite the arguments once it is
        // released.
        dpc->DpcData = nullptr;
        routine = dpc->DeferredRoutine;
        context = dpc->DeferredContext;
        argument1 = dpc->SystemArgument1;
        argument2 = dpc->SystemArgument2;
      }
    }
    if (firedTimer) d.changed.notify_all();
    for (PKINTERRUPT interrupt : due) {
      runServiceRoutine(interrupt);
      ++ran;
    }
    if (dpc) {
      ntosSetCurrentIrql(DISPATCH_LEVEL);
      if (routine) routine(dpc, context, argument1, argument2);
      if (KeGetCurrentIrql() != DISPATCH_LEVEL) {
        ntosViolation("DPC routine returned at IRQL " + std::to_string(KeGetCurrentIrql()) + " instead of DISPATCH_LEVEL");
      }
      ntosSetCurrentIrql(entry);
      ++ran;
    }
    if (due.empty() && !dpc && !firedTimer) break;
  }
  tInPump = false;
  return ran;
}

// Goes from event to event instead of jumping. From 0 to 25000 with a timer due at 10000, the
// first pass stops at 10000 and pumps, the second finds no event up to the target, moves to 25000,
// pumps and ends.
void ntosAdvanceClockTo(uint64_t target) {
  DispatcherState& d = ntosDispatcher();
  for (uint32_t step = 0; step < kMaxPumpSteps; ++step) {
    bool idle = ntosWaitSystemThreadsIdle();
    uint64_t now = ntosInterruptTime();
    uint64_t next;
    {
      std::lock_guard<std::mutex> guard(d.lock);
      next = ntosNextClockEventLocked(d);
    }
    const bool eventFirst = next <= target;
    const uint64_t moveTo = eventFirst ? next : target;
    // An event already in the past is handled at the current time; the clock does not go back.
    if (moveTo > now) clockAdvance(moveTo - now);
    d.changed.notify_all();
    // Threads woken by the new time may queue work, so they settle before the pump runs.
    ntosWaitSystemThreadsIdle();
    uint32_t ran = ntosPumpOnce();
    if (!eventFirst) break;
    // An event in the past that nothing consumed (a stuck thread): stop.
    if (next <= now && ran == 0 && !idle) break;
  }
}

// Besides emptying the queues, it clears the marks in the objects; a DPC left with DpcData set
// could not be queued again. Connected interrupts and wait records stay.
void ntosResetDispatcher() {
  DispatcherState& d = ntosDispatcher();
  std::lock_guard<std::mutex> guard(d.lock);
  for (PKDPC dpc : d.dpcs) dpc->DpcData = nullptr;
  d.dpcs.clear();
  for (auto& entry : d.timers) entry.second->Header.Inserted = 0;
  d.timers.clear();
  d.timerKeys.clear();
  d.pendingVectors.clear();
}

// Tests the start address of each queued object against the range. ExFreePoolWithTag asks this
// before freeing, since the queues hold bare pointers into the block.
bool ntosBlockHasQueuedWork(const void* begin, const void* end, std::string* what) {
  DispatcherState& d = ntosDispatcher();
  std::lock_guard<std::mutex> guard(d.lock);
  auto inside = [&](const void* p) { return p >= begin && p < end; };
  for (PKDPC dpc : d.dpcs) {
    if (inside(dpc)) {
      if (what) *what = "a queued DPC";
      return true;
    }
  }
  for (auto& entry : d.timers) {
    if (inside(entry.second)) {
      if (what) *what = "a set timer";
      return true;
    }
  }
  return false;
}

// Pumps again after each round that ran something, because threads woken by it may have queued
// more.
uint32_t ntosRunDpcs() {
  uint32_t total = 0;
  for (;;) {
    ntosWaitSystemThreadsIdle();
    uint32_t ran = ntosPumpOnce();
    total += ran;
    if (ran == 0) break;
  }
  return total;
}

void ntosAdvanceClockTicks(uint64_t ticks100ns) { ntosAdvanceClockTo(ntosInterruptTime() + ticks100ns); }

// One millisecond is 10000 ticks. The cast comes before the multiplication, which would overflow
// 32 bits from 429497 ms on.
void ntosAdvanceClock(uint32_t milliseconds) { ntosAdvanceClockTicks(static_cast<uint64_t>(milliseconds) * 10000); }

uint32_t ntosQueuedDpcCount() {
  std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
  return static_cast<uint32_t>(ntosDispatcher().dpcs.size());
}

uint32_t ntosSetTimerCount() {
  std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
  return static_cast<uint32_t>(ntosDispatcher().timers.size());
}

void ntosRequestInterrupt(uint32_t vector) {
  std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
  ntosDispatcher().pendingVectors.insert(vector);
}

bool ntosInterruptPending(uint32_t vector) {
  std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
  return ntosDispatcher().pendingVectors.count(vector) != 0;
}

}  // namespace ztplat

using namespace ztplat;

// Must not be used on a queued DPC: the zero fill wipes the queued mark while the queue still
// holds the pointer.
void KeInitializeDpc(PRKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID deferredContext) {
  std::memset(dpc, 0, sizeof *dpc);
  dpc->Type = 19;
  dpc->Importance = MediumImportance;
  dpc->DeferredRoutine = routine;
  dpc->DeferredContext = deferredContext;
}

// Read only when the DPC is queued; one already in the queue keeps its place.
void KeSetImportanceDpc(PRKDPC dpc, KDPC_IMPORTANCE importance) { dpc->Importance = static_cast<UCHAR>(importance); }

BOOLEAN KeInsertQueueDpc(PRKDPC dpc, PVOID systemArgument1, PVOID systemArgument2) {
  std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
  return ntosQueueDpcLocked(ntosDispatcher(), dpc, systemArgument1, systemArgument2) ? TRUE : FALSE;
}

// Returns FALSE once the pump has taken the DPC, even if its routine is still running.
BOOLEAN KeRemoveQueueDpc(PRKDPC dpc) {
  DispatcherState& d = ntosDispatcher();
  std::lock_guard<std::mutex> guard(d.lock);
  auto it = std::find(d.dpcs.begin(), d.dpcs.end(), dpc);
  if (it == d.dpcs.end()) return FALSE;
  d.dpcs.erase(it);
  dpc->DpcData = nullptr;
  return TRUE;
}

// Runs a single pump without waiting for system threads. If another thread is pumping, pumpLock
// makes this call wait for it; from inside a pump routine it does nothing.
void KeFlushQueuedDpcs(void) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "KeFlushQueuedDpcs")) return;
  ntosPumpOnce();
}

void KeInitializeTimer(PKTIMER timer) { KeInitializeTimerEx(timer, NotificationTimer); }

void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type) {
  std::memset(timer, 0, sizeof *timer);
  timer->Header.Type = type == SynchronizationTimer ? ZT_OBJECT_SYNCHRONIZATION_TIMER : ZT_OBJECT_NOTIFICATION_TIMER;
}

// Setting a timer that is already set replaces its due time, period and DPC. A due time in the
// past does not fire here but in the next pump. In record mode an IRQL violation is noted and the
// timer is set all the same.
BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG periodMs, PKDPC dpc) {
  ntosCheckIrql(DISPATCH_LEVEL, "KeSetTimer");
  DispatcherState& d = ntosDispatcher();
  std::lock_guard<std::mutex> guard(d.lock);
  BOOLEAN wasSet = d.timerKeys.count(timer) ? TRUE : FALSE;
  removeTimerLocked(d, timer);
  timer->Header.SignalState = 0;
  timer->Period = periodMs > 0 ? periodMs : 0;
  timer->Dpc = dpc;
  insertTimerLocked(d, timer, ntosDueToInterruptTime(dueTime.QuadPart));
  return wasSet;
}

BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc) { return KeSetTimerEx(timer, dueTime, 0, dpc); }

// A DPC the timer has already queued stays queued; KeRemoveQueueDpc takes it out.
BOOLEAN KeCancelTimer(PKTIMER timer) {
  DispatcherState& d = ntosDispatcher();
  std::lock_guard<std::mutex> guard(d.lock);
  BOOLEAN wasSet = d.timerKeys.count(timer) ? TRUE : FALSE;
  removeTimerLocked(d, timer);
  return wasSet;
}

BOOLEAN KeReadStateTimer(PKTIMER timer) {
  std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
  return timer->Header.SignalState > 0 ? TRUE : FALSE;
}

NTSTATUS IoConnectInterrupt(PKINTERRUPT* interruptObject, PKSERVICE_ROUTINE serviceRoutine, PVOID serviceContext,
                            PKSPIN_LOCK spinLock, ULONG vector, KIRQL irql, KIRQL synchronizeIrql, KINTERRUPT_MODE,
                            BOOLEAN, KAFFINITY, BOOLEAN) {
  if (!interruptObject || !serviceRoutine || synchronizeIrql < irql || irql <= DISPATCH_LEVEL) {
    return STATUS_INVALID_PARAMETER;
  }
  PKINTERRUPT interrupt = new _KINTERRUPT;
  interrupt->routine = serviceRoutine;
  interrupt->context = serviceContext;
  interrupt->ownLock = 0;
  // Interrupts connected with the same caller's lock exclude each other; without one, the
  // interrupt uses its own.
  interrupt->lock = spinLock ? spinLock : &interrupt->ownLock;
  interrupt->vector = vector;
  interrupt->irql = irql;
  interrupt->synchronizeIrql = synchronizeIrql;
  {
    std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
    ntosDispatcher().interrupts.push_back(interrupt);
  }
  *interruptObject = interrupt;
  return STATUS_SUCCESS;
}

void IoDisconnectInterrupt(PKINTERRUPT interruptObject) {
  if (!interruptObject) return;
  DispatcherState& d = ntosDispatcher();
  // Outside the pump, wait for a running service routine to finish first.
  std::unique_lock<std::mutex> pumpGuard(d.pumpLock, std::defer_lock);
  // Taken before d.lock, the same order as in ntosPumpOnce. Inside a pump this thread already
  // holds it, and locking again would deadlock.
  if (!tInPump) pumpGuard.lock();
  std::lock_guard<std::mutex> guard(d.lock);
  auto it = std::find(d.interrupts.begin(), d.interrupts.end(), interruptObject);
  if (it == d.interrupts.end()) return;
  d.interrupts.erase(it);
  delete interruptObject;
}

// In record mode a call from too high an IRQL still runs the routine, under the lock and at the
// caller's level.
BOOLEAN KeSynchronizeExecution(PKINTERRUPT interrupt, PKSYNCHRONIZE_ROUTINE routine, PVOID context) {
  KIRQL old = KeGetCurrentIrql();
  if (old > interrupt->synchronizeIrql) {
    ntosViolation("KeSynchronizeExecution called above the interrupt's IRQL");
  } else {
    ntosSetCurrentIrql(interrupt->synchronizeIrql);
  }
  KeAcquireSpinLockAtDpcLevel(interrupt->lock);
  BOOLEAN result = routine(context);
  KeReleaseSpinLockFromDpcLevel(interrupt->lock);
  ntosSetCurrentIrql(old);
  return result;
}
