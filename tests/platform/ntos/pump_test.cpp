// DPCs, timers, interrupts and system threads on the virtual clock: nothing
// runs until the pump does, timers fire in due-time order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ntos_control.h"

using namespace ztplat;

namespace {

// Moves a virtual clock by hand and checks what each step sets off: queued DPCs, due timers,
// requested interrupts and sleeping threads. Work is first queued or armed, and runs when a test
// calls the pump, advances the clock or blocks in a wait. DPCs write their letter, level and time
// into a shared log, which the tests compare with the expected order. Kernel times are in 100 ns
// units, while the clock is advanced in milliseconds.
constexpr ULONG kTag = 0x54447063;  // 'cpDT'

// The two lists run in parallel: entry i was logged at times[i].
struct Log {
  std::vector<std::string> entries;
  std::vector<ULONGLONG> times;
};

// The context must point to a Log. The test keeps its letter in the Number field, so 'a' run at
// DISPATCH_LEVEL (2) is logged as "a@2".
void recordDpc(PKDPC dpc, PVOID context, PVOID, PVOID) {
  Log* log = static_cast<Log*>(context);
  log->entries.push_back(std::string(1, static_cast<char>(dpc->Number)) + "@" + std::to_string(KeGetCurrentIrql()));
  log->times.push_back(KeQueryInterruptTime());
}

class Pump : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    ntosSetViolationMode(NtosViolationMode::kRecord);
  }
  void TearDown() override {
    ntosReset();
    ntosSetViolationMode(NtosViolationMode::kAbort);
  }
};

TEST_F(Pump, QueuedDpcRunsOnlyInThePumpAtDispatchLevel) {
  Log log;
  KDPC dpc;
  KeInitializeDpc(&dpc, recordDpc, &log);
  dpc.Number = 'a';
  EXPECT_TRUE(KeInsertQueueDpc(&dpc, nullptr, nullptr));
  EXPECT_FALSE(KeInsertQueueDpc(&dpc, nullptr, nullptr));  // already queued
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(ntosRunDpcs(), 1u);
  ASSERT_EQ(log.entries, std::vector<std::string>{"a@2"});
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  // Once it has run, the DPC can be queued again; removing it leaves the pump nothing to do.
  EXPECT_TRUE(KeInsertQueueDpc(&dpc, nullptr, nullptr));
  EXPECT_TRUE(KeRemoveQueueDpc(&dpc));
  EXPECT_EQ(ntosRunDpcs(), 0u);
}

TEST_F(Pump, TimersFireInDueOrderWithTheClockAtTheirDueTime) {
  Log log;
  KDPC dpcs[4];
  KTIMER timers[4];
  // Set in the order c, a, d, b but due at 30, 10, 30 and 20 ms, so neither the order of setting
  // nor the array order gives the expected a, b, c, d.
  const struct {
    char name;
    LONGLONG due;  // relative, 100 ns
  } plan[] = {{'c', -300000}, {'a', -100000}, {'d', -300000}, {'b', -200000}};
  const ULONGLONG start = KeQueryInterruptTime();
  for (int i = 0; i < 4; ++i) {
    KeInitializeDpc(&dpcs[i], recordDpc, &log);
    dpcs[i].Number = static_cast<USHORT>(plan[i].name);
    KeInitializeTimer(&timers[i]);
    LARGE_INTEGER due;
    due.QuadPart = plan[i].due;
    // The result tells whether the timer was already set, hence FALSE for a new one.
    EXPECT_FALSE(KeSetTimer(&timers[i], due, &dpcs[i]));
  }
  // 25 ms is 250000 units: past a (100000) and b (200000), short of c and d (300000).
  ntosAdvanceClock(25);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"a@2", "b@2"}));
  ntosAdvanceClock(10);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"a@2", "b@2", "c@2", "d@2"}));  // ties in the order set
  // The clock ends at 350000, yet c and d log 300000: it stops at each due time while the DPC
  // runs.
  EXPECT_EQ(log.times, (std::vector<ULONGLONG>{start + 100000, start + 200000, start + 300000, start + 300000}));
  EXPECT_EQ(KeQueryInterruptTime(), start + 350000);
  // This is a notification timer, which stays signalled after it fires.
  EXPECT_TRUE(KeReadStateTimer(&timers[0]));
  EXPECT_EQ(ntosSetTimerCount(), 0u);
}

TEST_F(Pump, PeriodicTimerAndCancel) {
  Log log;
  KDPC dpc;
  KeInitializeDpc(&dpc, recordDpc, &log);
  dpc.Number = 'p';
  KTIMER timer;
  KeInitializeTimerEx(&timer, SynchronizationTimer);
  LARGE_INTEGER due;
  due.QuadPart = -500000;
  // The units differ: the first due time is -500000 x 100 ns, or 50 ms, while the period is given
  // in milliseconds.
  KeSetTimerEx(&timer, due, 50, &dpc);
  ntosAdvanceClock(175);
  EXPECT_EQ(log.entries.size(), 3u);  // at 50, 100 and 150 ms
  // A periodic timer stays set after firing, so the first cancel finds it and the second does not.
  EXPECT_TRUE(KeCancelTimer(&timer));
  EXPECT_FALSE(KeCancelTimer(&timer));
  ntosAdvanceClock(100);
  EXPECT_EQ(log.entries.size(), 3u);
}

// The context is the call counter. Returning TRUE claims the interrupt, which happens only when
// the routine runs above DISPATCH_LEVEL.
BOOLEAN countingIsr(PKINTERRUPT, PVOID context) {
  ++*static_cast<int*>(context);
  return KeGetCurrentIrql() > DISPATCH_LEVEL;
}

TEST_F(Pump, RequestedInterruptRunsTheServiceRoutineOnceAtItsLevel) {
  int calls = 0;
  PKINTERRUPT interrupt = nullptr;
  ASSERT_EQ(IoConnectInterrupt(&interrupt, countingIsr, &calls, nullptr, 16, 8, 8, LevelSensitive, TRUE, 1, FALSE),
            STATUS_SUCCESS);
  ntosRequestInterrupt(16);
  ntosRequestInterrupt(16);  // coalesces until delivered
  ntosRequestInterrupt(17);  // nobody connected
  EXPECT_EQ(calls, 0);
  // The two requests for vector 16 count as one piece of work and the one for 17 as none.
  EXPECT_EQ(ntosRunDpcs(), 1u);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(ntosInterruptPending(16));
  // The callback runs at the synchronization level given on connecting, 8, and its result is
  // passed back.
  EXPECT_TRUE(KeSynchronizeExecution(interrupt, [](PVOID) -> BOOLEAN { return KeGetCurrentIrql() == 8; }, nullptr));
  IoDisconnectInterrupt(interrupt);
  ntosRequestInterrupt(16);
  ntosRunDpcs();
  EXPECT_EQ(calls, 1);
}

// Shared between the test and its thread and held on the test's stack, so the thread must have
// ended before the test returns.
struct Poller {
  volatile LONG stop = 0;
  LONG wakeups = 0;
};

void pollingThread(PVOID context) {
  Poller* p = static_cast<Poller*>(context);
  // The flag is read only between sleeps, so a stopped thread still finishes its current sleep and
  // counts one more wake-up.
  while (!p->stop) {
    LARGE_INTEGER fiftyMs;
    fiftyMs.QuadPart = -500000;
    KeDelayExecutionThread(KernelMode, FALSE, &fiftyMs);
    InterlockedIncrement(&p->wakeups);
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}

TEST_F(Pump, SystemThreadSleepsOnTheVirtualClockAndIsWaitedFor) {
  Poller poller;
  HANDLE handle = nullptr;
  ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, pollingThread, &poller),
            STATUS_SUCCESS);
  PVOID thread = nullptr;
  // The reference keeps the thread object usable after its handle is closed, and needs the
  // matching dereference at the end.
  ASSERT_EQ(ObReferenceObjectByHandle(handle, SYNCHRONIZE, *PsThreadType, KernelMode, &thread, nullptr), STATUS_SUCCESS);
  ZwClose(handle);
  // The thread must be asleep before the clock moves, or its first 50 ms would start from a later
  // time.
  ASSERT_TRUE(ntosWaitSystemThreadsIdle());
  EXPECT_EQ(poller.wakeups, 0);
  ntosAdvanceClock(120);
  // Wake-ups at 50 and 100 ms; the next is due at 150.
  EXPECT_EQ(poller.wakeups, 2);
  // The stopping thread still sleeps 50 ms: a waiting test thread moves the
  // clock on itself.
  poller.stop = 1;
  ULONGLONG before = KeQueryInterruptTime();
  EXPECT_EQ(KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(KeQueryInterruptTime() - before, 300000u);  // from 120 ms to the 150 ms wake-up
  ObDereferenceObject(thread);
  EXPECT_EQ(ntosSystemThreadCount(), 0u);
  EXPECT_EQ(ntosOpenHandleCount(), 0u);
}

TEST_F(Pump, TimedWaitOnATestThreadAdvancesTheClockAndTimesOut) {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  LARGE_INTEGER timeout;
  timeout.QuadPart = -250000;
  ULONGLONG before = KeQueryInterruptTime();
  // Nothing sets the event, so the wait itself carries the clock forward by exactly its time-out,
  // 25 ms.
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout), STATUS_TIMEOUT);
  EXPECT_EQ(KeQueryInterruptTime() - before, 250000u);
}

TEST_F(Pump, FreeingPoolThatHoldsAQueuedDpcIsAViolation) {
  PKDPC dpc = static_cast<PKDPC>(ExAllocatePoolWithTag(NonPagedPool, sizeof(KDPC), kTag));
  ASSERT_NE(dpc, nullptr);
  // A null context would break recordDpc, but this DPC is removed before any pump runs it.
  KeInitializeDpc(dpc, recordDpc, nullptr);
  KeInsertQueueDpc(dpc, nullptr, nullptr);
  ExFreePoolWithTag(dpc, kTag);
  EXPECT_EQ(ntosViolationCount(), 1u);
  EXPECT_EQ(ntosPoolBlocks(kTag), 1u);  // not freed
  // The refused free left the block intact, so the pointer is still good here; once the DPC is off
  // the queue the same free succeeds.
  KeRemoveQueueDpc(dpc);
  ExFreePoolWithTag(dpc, kTag);
  EXPECT_EQ(ntosPoolBlocks(kTag), 0u);
}

}  // namespace
