// Dispatcher objects (events, mutexes, thread objects), waits and delays on
// the virtual clock, and system threads.
//
// Two kinds of threads wait differently. A system thread blocks until its
// object is signalled or the virtual clock passes its deadline; someone else
// (a test, through the pump) moves the clock. Any other thread drives the
// clock: when its wait cannot be satisfied yet and the system threads have
// settled, it moves the clock to the next timer or deadline itself, as time
// would pass while a real thread waits.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>

#include "dispatcher_state.h"
#include "identity.h"
#include "virtual_clock.h"

namespace ztplat {

namespace {

// Implements the kernel's event, mutex, wait, delay and system-thread calls on host threads, with
// a DispatcherState that all of them share. KeWaitForSingleObject and KeDelayExecutionThread check
// their arguments and the IRQL, then go through waitFor, which tests and takes an object under the
// one state lock. Calls that signal an object change it under that lock and notify `changed`, so
// sleeping waiters test again. PsCreateSystemThread counts a thread as live before starting it in
// threadMain, and ntosWaitSystemThreadsIdle compares that count with the wait records to tell when
// the clock may move.
thread_local PKTHREAD tCurrent = nullptr;
// Gives a host thread that PsCreateSystemThread did not start an identity. Its address serves as
// mutex owner, so it must stay the same for the thread's whole life.
thread_local _KTHREAD tOwnRecord;

// Thrown by PsTerminateSystemThread and caught in threadMain, so a thread can end from any call
// depth.
struct ThreadExit {
  NTSTATUS status;
};

// Measured in host time, since the virtual clock may stand still while threads settle.
constexpr auto kSettleLimit = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(2);

bool isSynchronizationType(UCHAR type) {
  return type == ZT_OBJECT_SYNCHRONIZATION_EVENT || type == ZT_OBJECT_SYNCHRONIZATION_TIMER;
}

// Call under the lock, right after ntosObjectSignalled returned true, so that no other waiter
// takes the same signal. Notification events and thread objects match neither branch and stay
// signalled for every waiter.
void consume(DISPATCHER_HEADER* object, PKTHREAD thread) {
  if (isSynchronizationType(object->Type)) {
    object->SignalState = 0;
  } else if (object->Type == ZT_OBJECT_MUTANT) {
    PKMUTEX mutex = reinterpret_cast<PKMUTEX>(object);
    mutex->OwnerThread = thread;
    object->SignalState -= 1;
  }
}

// The dispatcher header comes first in _KTHREAD, so the object header lies at a nonzero offset
// that must be subtracted to reach the thread.
void destroyThread(NtosObjectHeader* object) {
  PKTHREAD thread = reinterpret_cast<PKTHREAD>(reinterpret_cast<char*>(object) - offsetof(_KTHREAD, object));
  ntosUnregisterObjectBody(thread);
  delete thread;
}

void threadMain(PKTHREAD thread) {
  tCurrent = thread;
  identityAdoptThreadId(thread->threadId);
  ntosSetCurrentIrql(PASSIVE_LEVEL);
  try {
    thread->startRoutine(thread->startContext);
  } catch (const ThreadExit&) {
  }
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) {
    ntosViolation("system thread ended at IRQL " + std::to_string(KeGetCurrentIrql()));
  }
  DispatcherState& d = ntosDispatcher();
  {
    std::lock_guard<std::mutex> guard(d.lock);
    // The signal and the lower live count change under one lock, so an idle check never sees one
    // without the other.
    thread->Header.SignalState = 1;
    d.liveSystemThreads -= 1;
  }
  d.changed.notify_all();
  // Must come last: when the handle's reference is already gone, this deletes the thread record.
  ntosDereferenceObject(&thread->object);  // the running thread's reference
}

// The common wait: object null means a pure delay until the deadline.
NTSTATUS waitFor(DISPATCHER_HEADER* object, const LARGE_INTEGER* timeout) {
  DispatcherState& d = ntosDispatcher();
  PKTHREAD me = KeGetCurrentThread();
  // A zero time-out only polls. The object is still tested first, so a signalled one is taken even
  // then.
  const bool zero = timeout && timeout->QuadPart == 0;
  // Without a time-out the deadline is UINT64_MAX, which the clock does not reach in practice.
  const uint64_t deadline = timeout ? ntosDueToInterruptTime(timeout->QuadPart) : UINT64_MAX;
  const NTSTATUS expired = object ? STATUS_TIMEOUT : STATUS_SUCCESS;
  std::unique_lock<std::mutex> g(d.lock);
  if (object && ntosObjectSignalled(object, me)) {
    consume(object, me);
    return STATUS_SUCCESS;
  }
  if (zero) return expired;
  if (me->system) {
    // The record lives on this stack while the shared list holds its address, so every way out of
    // the loop must reach the remove below.
    NtosWaitRecord record{me, object, deadline};
    d.waits.push_back(&record);
    d.changed.notify_all();  // lets a settling pump see this thread blocked
    NTSTATUS result;
    for (;;) {
      // Tested before the deadline, so an object signalled by the time the deadline passes still
      // counts as success.
      if (object && ntosObjectSignalled(object, me)) {
        consume(object, me);
        result = STATUS_SUCCESS;
        break;
      }
      if (ntosInterruptTime() >= deadline) {
        result = expired;
        break;
      }
      // The sleep is bounded so that the loop reads the virtual clock again even if no
      // notification arrives.
      d.changed.wait_for(g, kPoll);
    }
    d.waits.remove(&record);
    return result;
  }
  for (;;) {
    if (object && ntosObjectSignalled(object, me)) {
      consume(object, me);
      return STATUS_SUCCESS;
    }
    if (ntosInterruptTime() >= deadline) return expired;
    // ntosWaitSystemThreadsIdle takes this same non-recursive lock, so holding it here would
    // deadlock.
    g.unlock();
    bool idle = ntosWaitSystemThreadsIdle();
    g.lock();
    // The object may have been signalled while the lock was free. Looping back takes it without
    // moving the clock needlessly.
    if (object && ntosObjectSignalled(object, me)) continue;
    // Steps to the nearest event rather than straight to the deadline: with a timer due at 300 and
    // a deadline of 500, the clock goes to 300, the object is tested again, and only then does it
    // go to 500.
    uint64_t next = std::min(ntosNextClockEventLocked(d), deadline);
    if (idle && next != UINT64_MAX) {
      g.unlock();
      // An event may already be overdue, or another thread may have moved the clock meanwhile; the
      // maximum keeps time from running backwards.
      ntosAdvanceClockTo(std::max(next, ntosInterruptTime()));
      g.lock();
      continue;
    }
    // Nothing on the clock: only another host thread can signal the object.
    d.changed.wait_for(g, kPoll);
  }
}

}  // namespace

// System threads get their record from threadMain before any kernel code runs. Any other thread is
// given its own record on first use, with `system` left false.
PKTHREAD ntosCurrentThreadRecord() {
  if (!tCurrent) {
    tOwnRecord.Header.Type = ZT_OBJECT_THREAD;
    tOwnRecord.Header.SignalState = 0;
    tOwnRecord.threadId = identityThreadId();
    tCurrent = &tOwnRecord;
  }
  return tCurrent;
}

bool ntosIsSystemThread() { return KeGetCurrentThread()->system; }

// A mutex also counts as signalled for its owner, which allows recursive waits: the state goes 1,
// 0, -1 as one thread takes it twice.
bool ntosObjectSignalled(DISPATCHER_HEADER* object, PKTHREAD thread) {
  if (object->Type == ZT_OBJECT_MUTANT) {
    PKMUTEX mutex = reinterpret_cast<PKMUTEX>(object);
    return object->SignalState > 0 || mutex->OwnerThread == thread;
  }
  return object->SignalState > 0;
}

void ntosWakeWaiters() { ntosDispatcher().changed.notify_all(); }

// Returns true once every live system thread is blocked with nothing to wake it, or false when the
// settle limit runs out. With no live threads it returns true at once.
bool ntosWaitSystemThreadsIdle() {
  DispatcherState& d = ntosDispatcher();
  std::unique_lock<std::mutex> g(d.lock);
  auto limit = std::chrono::steady_clock::now() + kSettleLimit;
  d.changed.notify_all();
  for (;;) {
    uint64_t now = ntosInterruptTime();
    uint32_t blocked = 0;
    for (NtosWaitRecord* record : d.waits) {
      // A thread whose object is signalled or whose deadline has passed is about to run, so it
      // does not count as blocked even though its record is still listed.
      bool ready = (record->object && ntosObjectSignalled(record->object, record->thread)) || now >= record->deadline;
      if (!ready) ++blocked;
    }
    if (blocked >= d.liveSystemThreads) return true;
    if (std::chrono::steady_clock::now() >= limit) return false;
    d.changed.wait_for(g, kPoll);
  }
}

uint32_t ntosSystemThreadCount() {
  std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
  return ntosDispatcher().liveSystemThreads;
}

}  // namespace ztplat

using namespace ztplat;

PKTHREAD KeGetCurrentThread(void) { return ntosCurrentThreadRecord(); }

HANDLE PsGetCurrentProcessId(void) {
  uint32_t id = KeGetCurrentThread()->system ? 4u : identityProcessId();
  return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(id));
}

HANDLE PsGetCurrentThreadId(void) {
  return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(KeGetCurrentThread()->threadId));
}

void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state) {
  std::memset(event, 0, sizeof *event);
  event->Header.Type = type == SynchronizationEvent ? ZT_OBJECT_SYNCHRONIZATION_EVENT : ZT_OBJECT_NOTIFICATION_EVENT;
  event->Header.SignalState = state ? 1 : 0;
}

// Sets the state to 1 rather than adding, so two sets before a wait release a synchronization
// event's waiter only once. All sleepers wake, but the first to get the lock consumes the signal
// and the rest sleep again.
LONG KeSetEvent(PRKEVENT event, KPRIORITY, BOOLEAN) {
  ntosCheckIrql(DISPATCH_LEVEL, "KeSetEvent");
  DispatcherState& d = ntosDispatcher();
  LONG previous;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    previous = event->Header.SignalState;
    event->Header.SignalState = 1;
  }
  d.changed.notify_all();
  return previous;
}

LONG KeResetEvent(PRKEVENT event) {
  std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
  LONG previous = event->Header.SignalState;
  event->Header.SignalState = 0;
  return previous;
}

void KeClearEvent(PRKEVENT event) { KeResetEvent(event); }

LONG KeReadStateEvent(PRKEVENT event) {
  std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
  return event->Header.SignalState;
}

void KeInitializeMutex(PRKMUTEX mutex, ULONG) {
  std::memset(mutex, 0, sizeof *mutex);
  mutex->Header.Type = ZT_OBJECT_MUTANT;
  mutex->Header.SignalState = 1;
}

// Each release undoes one acquisition. After two waits the state is -1; the first release makes it
// 0 and the second makes it 1, and only then is the owner cleared and the mutex free for others.
LONG KeReleaseMutex(PRKMUTEX mutex, BOOLEAN) {
  DispatcherState& d = ntosDispatcher();
  PKTHREAD me = KeGetCurrentThread();
  LONG previous;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    previous = mutex->Header.SignalState;
    if (mutex->OwnerThread != me || previous > 0) {
      ntosViolation("KeReleaseMutex by a thread that does not own the mutex");
      return previous;
    }
    mutex->Header.SignalState += 1;
    if (mutex->Header.SignalState == 1) mutex->OwnerThread = nullptr;
  }
  d.changed.notify_all();
  return previous;
}

LONG KeReadStateMutex(PRKMUTEX mutex) {
  std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
  return mutex->Header.SignalState;
}

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER timeout) {
  if (!object) {
    ntosViolation("KeWaitForSingleObject on a null object");
    return STATUS_INVALID_PARAMETER;
  }
  DISPATCHER_HEADER* header = static_cast<DISPATCHER_HEADER*>(object);
  // Above APC_LEVEL only a poll with a zero time-out is accepted, and for a mutex not even that.
  const bool mayBlock = !timeout || timeout->QuadPart != 0;
  if (header->Type == ZT_OBJECT_MUTANT) {
    if (!ntosCheckIrql(APC_LEVEL, "KeWaitForSingleObject on a mutex")) return STATUS_UNSUCCESSFUL;
  } else if (!ntosCheckIrql(mayBlock ? APC_LEVEL : DISPATCH_LEVEL, "KeWaitForSingleObject with a time-out")) {
    return STATUS_UNSUCCESSFUL;
  }
  return waitFor(header, timeout);
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER interval) {
  if (!interval) return STATUS_INVALID_PARAMETER;
  if (!ntosCheckIrql(APC_LEVEL, "KeDelayExecutionThread")) return STATUS_UNSUCCESSFUL;
  return waitFor(nullptr, interval);
}

// Converts microseconds to the clock's 100 ns units, so 50 becomes 500. The cast comes first
// because the product could overflow 32 bits. Waiters are woken since their deadlines may now have
// passed.
void KeStallExecutionProcessor(ULONG microseconds) {
  clockAdvance(static_cast<uint64_t>(microseconds) * 10);
  ntosWakeWaiters();
}

NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ULONG, POBJECT_ATTRIBUTES, HANDLE, PCLIENT_ID clientId,
                              PKSTART_ROUTINE startRoutine, PVOID startContext) {
  if (!threadHandle || !startRoutine) return STATUS_INVALID_PARAMETER;
  if (!ntosCheckIrql(PASSIVE_LEVEL, "PsCreateSystemThread")) return STATUS_UNSUCCESSFUL;
  PKTHREAD thread = new _KTHREAD;
  thread->Header.Type = ZT_OBJECT_THREAD;
  thread->Header.SignalState = 0;
  thread->object.kind = NtosObjectKind::kThread;
  thread->object.references = 2;  // the handle and the running thread
  thread->object.destroy = destroyThread;
  thread->object.body = thread;
  thread->system = true;
  thread->threadId = identityAllocateThreadId();
  thread->startRoutine = startRoutine;
  thread->startContext = startContext;
  ntosRegisterObjectBody(thread, &thread->object);
  {
    std::lock_guard<std::mutex> guard(ntosDispatcher().lock);
    // Counted before the thread starts; otherwise an idle check could report all threads settled
    // while this one has yet to run.
    ntosDispatcher().liveSystemThreads += 1;
  }
  if (clientId) {
    clientId->UniqueProcess = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(4));
    clientId->UniqueThread = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(thread->threadId));
  }
  *threadHandle = ntosCreateHandle(&thread->object);
  // Started last, so the handle and client id are already written when the start routine runs, and
  // the second reference keeps the record alive if it ends at once.
  std::thread(threadMain, thread).detach();
  return STATUS_SUCCESS;
}

// Does not return. The exception unwinds the start routine's frames, running their destructors, so
// a catch-all handler there must rethrow it or the thread keeps running.
NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus) {
  if (!KeGetCurrentThread()->system) {
    ntosViolation("PsTerminateSystemThread called outside a system thread");
    std::abort();
  }
  throw ThreadExit{exitStatus};
}
