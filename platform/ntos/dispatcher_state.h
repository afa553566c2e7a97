// State shared by the dispatcher objects, the waits, the system threads and
// the pump (not exported). Everything here is guarded by `lock`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ntos_internal.h"

// The thread object behind PKTHREAD. Its dispatcher header comes first, as
// in the kernel's, so that a thread can be waited on.
struct _KTHREAD {
  DISPATCHER_HEADER Header;
  ztplat::NtosObjectHeader object;
  bool system = false;
  uint32_t threadId = 0;
  PKSTART_ROUTINE startRoutine = nullptr;
  PVOID startContext = nullptr;
};

struct _KINTERRUPT {
  PKSERVICE_ROUTINE routine;
  PVOID context;
  PKSPIN_LOCK lock;  // the caller's or ownLock
  KSPIN_LOCK ownLock;
  ULONG vector;
  KIRQL irql;
  KIRQL synchronizeIrql;
};

namespace ztplat {

// A system thread blocked in a kernel wait: what it waits for.
struct NtosWaitRecord {
  PKTHREAD thread;
  DISPATCHER_HEADER* object;  // null for a pure delay
  uint64_t deadline;          // interrupt time; UINT64_MAX = none
};

struct DispatcherState {
  std::mutex lock;
  std::condition_variable changed;
  // Timers in due order: key (due interrupt time, sequence).
  std::map<std::pair<uint64_t, uint64_t>, PKTIMER> timers;
  std::unordered_map<PKTIMER, std::pair<uint64_t, uint64_t>> timerKeys;
  uint64_t timerSequence = 0;
  std::deque<PKDPC> dpcs;
  std::list<NtosWaitRecord*> waits;  // blocked system threads
  uint32_t liveSystemThreads = 0;
  std::vector<PKINTERRUPT> interrupts;
  std::set<uint32_t> pendingVectors;
  std::mutex pumpLock;
};

DispatcherState& ntosDispatcher();
// Under the lock: whether the object would satisfy a wait by `thread`.
bool ntosObjectSignalled(DISPATCHER_HEADER* object, PKTHREAD thread);
// Under the lock: queues a DPC; false when it was already queued.
bool ntosQueueDpcLocked(DispatcherState& d, PKDPC dpc, PVOID argument1, PVOID argument2);
// Under the lock: the earliest time something on the clock happens (a timer
// or a system thread's wait deadline), UINT64_MAX when nothing.
uint64_t ntosNextClockEventLocked(DispatcherState& d);
// Runs the pump once on the calling thread (no settle step).
uint32_t ntosPumpOnce();

}  // namespace ztplat
