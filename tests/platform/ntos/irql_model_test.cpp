// The IRQL model: waits above APC_LEVEL are violations, spin locks raise and
// restore the IRQL, kernel mutexes are recursive.
#include <gtest/gtest.h>

#include "ntos_control.h"

using namespace ztplat;

namespace {

// Runs kernel calls against a model that tracks the current IRQL and counts the calls that break
// its rules. The fixture resets the model and switches it to recording, so a forbidden call comes
// back to the test, which then reads the violation count. Most tests raise the level or take a
// spin lock, make the call and lower the level again. The count and the level are shared state, so
// the order of calls matters. The last test leaves the fixture out and expects the process to die
// instead.
class IrqlModel : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    ntosSetViolationMode(NtosViolationMode::kRecord);
  }
  void TearDown() override {
    // PASSIVE_LEVEL is 0, so this never asks for a level above the current one, whatever level the
    // test ended at.
    KeLowerIrql(PASSIVE_LEVEL);
    ntosSetViolationMode(NtosViolationMode::kAbort);
  }
};

TEST_F(IrqlModel, BlockingWaitsAboveApcLevelAreViolations) {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  KMUTEX mutex;
  KeInitializeMutex(&mutex, 0);
  LARGE_INTEGER tenMs;
  // A negative time is relative and counted in 100 ns units: -100000 is 10 ms.
  tenMs.QuadPart = -100000;
  struct Case {
    const char* name;
    // Lambdas without captures convert to this one pointer type, so each takes all three arguments
    // and leaves unnamed what it does not use.
    NTSTATUS (*wait)(KEVENT*, KMUTEX*, LARGE_INTEGER*);
  } cases[] = {
      {"event with time-out", [](KEVENT* e, KMUTEX*, LARGE_INTEGER* t) { return KeWaitForSingleObject(e, Executive, KernelMode, FALSE, t); }},
      {"event without limit", [](KEVENT* e, KMUTEX*, LARGE_INTEGER*) { return KeWaitForSingleObject(e, Executive, KernelMode, FALSE, nullptr); }},
      {"mutex", [](KEVENT*, KMUTEX* m, LARGE_INTEGER*) { return KeWaitForSingleObject(m, Executive, KernelMode, FALSE, nullptr); }},
      {"delay", [](KEVENT*, KMUTEX*, LARGE_INTEGER* t) { return KeDelayExecutionThread(KernelMode, FALSE, t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so the count of 1 below belongs to that row's wait alone.
    ntosClearViolations();
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    EXPECT_EQ(c.wait(&event, &mutex, &tenMs), STATUS_UNSUCCESSFUL);
    KeLowerIrql(old);
    EXPECT_EQ(ntosViolationCount(), 1u);
  }
  // The mutex was never taken by the refused wait.
  EXPECT_EQ(KeReadStateMutex(&mutex), 1);
}

TEST_F(IrqlModel, PollingWaitAtDispatchLevelIsAllowed) {
  KEVENT event;
  KeInitializeEvent(&event, SynchronizationEvent, FALSE);
  LARGE_INTEGER zero;
  // A zero time-out makes the wait a poll that tests the object and returns at once. A null
  // pointer would mean the opposite, a wait without limit.
  zero.QuadPart = 0;
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);
  KeSetEvent(&event, 0, FALSE);
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
  EXPECT_EQ(KeReadStateEvent(&event), 0);  // a synchronization event resets on a satisfied wait
  KeLowerIrql(old);
  EXPECT_EQ(ntosViolationCount(), 0u);
}

TEST_F(IrqlModel, SpinLockRaisesToDispatchAndRestores) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old;
  KeAcquireSpinLock(&lock, &old);
  EXPECT_EQ(old, PASSIVE_LEVEL);
  EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
  // Counted, but it leaves no nested hold behind: the single release below brings the lock back to
  // 0.
  KeAcquireSpinLockAtDpcLevel(&lock);  // taken twice by its owner: would hang a machine
  EXPECT_EQ(ntosViolationCount(), 1u);
  KeReleaseSpinLock(&lock, old);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  EXPECT_EQ(lock, 0u);
  KeReleaseSpinLockFromDpcLevel(&lock);  // not held
  EXPECT_EQ(ntosViolationCount(), 2u);
}

TEST_F(IrqlModel, LoweringAboveTheCurrentLevelIsAViolation) {
  // The test runs at PASSIVE_LEVEL (0), so "lowering" to DISPATCH_LEVEL (2) would raise it; the
  // call is counted and the level stays.
  KeLowerIrql(DISPATCH_LEVEL);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  EXPECT_EQ(ntosViolationCount(), 1u);
}

TEST_F(IrqlModel, MutexIsRecursiveForItsOwnerOnly) {
  KMUTEX mutex;
  KeInitializeMutex(&mutex, 0);
  ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  // Each acquire takes one off the state: 1 is free, 0 is held once, -1 is held twice. The first
  // release only goes back to 0, so the owner stays set until the second.
  EXPECT_EQ(KeReadStateMutex(&mutex), -1);
  KeReleaseMutex(&mutex, FALSE);
  EXPECT_EQ(mutex.OwnerThread, KeGetCurrentThread());
  KeReleaseMutex(&mutex, FALSE);
  EXPECT_EQ(KeReadStateMutex(&mutex), 1);
  EXPECT_EQ(mutex.OwnerThread, nullptr);
  KeReleaseMutex(&mutex, FALSE);  // not owned any more
  EXPECT_EQ(ntosViolationCount(), 1u);
  // The refused release must not push the state to 2.
  EXPECT_EQ(KeReadStateMutex(&mutex), 1);
}

TEST_F(IrqlModel, PagedPoolAndFileCallsNeedLowIrql) {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  // Touching paged memory can fault, and a page fault cannot be served at DISPATCH_LEVEL.
  EXPECT_EQ(ExAllocatePoolWithTag(PagedPool, 16, 0x74736554u), nullptr);
  HANDLE h = nullptr;
  OBJECT_ATTRIBUTES oa;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, ZT_WSTR("\\Registry\\Machine\\Software"));
  InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  EXPECT_EQ(ZwOpenKey(&h, KEY_READ, &oa), STATUS_UNSUCCESSFUL);
  KeLowerIrql(old);
  EXPECT_EQ(ntosViolationCount(), 2u);
}

TEST(IrqlModelDeathTest, DefaultModeAbortsOnAWaitAtDispatchLevel) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The block runs in a child process, so its raised IRQL does not reach this one. It sets no mode
  // and so depends on aborting being the default.
  EXPECT_DEATH(
      {
        KEVENT event;
        KeInitializeEvent(&event, NotificationEvent, FALSE);
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
      },
      "IRQL model violation");
}

}  // namespace
