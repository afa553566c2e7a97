/*
 * Exercises thread-local slots, critical sections, condition variables, events and mutexes with
 * real threads that the tests start. Results that another thread writes to plain locals are read
 * after join, which makes them visible; the one check that needs both threads alive steps through
 * an atomic phase. Timed waits that nobody ends are measured with GetTickCount, which must advance
 * by exactly the timeout, so these checks depend on the virtual clock and not on wall time.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "win32_fixture.h"

namespace {

using Win32Sync = Win32Test;

TEST_F(Win32Sync, TlsSlotsArePerThreadAndFreedSlotsReadNullEverywhere) {
  DWORD index = TlsAlloc();
  ASSERT_NE(index, TLS_OUT_OF_INDEXES);
  int mine = 1;
  int theirs = 2;
  ASSERT_TRUE(TlsSetValue(index, &mine));
  // Holds while the index is below 64, the length of the TEB's TlsSlots array, so it relies on few
  // slots being taken at this point.
  EXPECT_EQ(NtCurrentTeb()->TlsSlots[index], &mine);  // stored in the TEB

  // At 0 the other thread reads its fresh slot and stores its own value. At 1 the main thread
  // checks its value, frees the index and takes it again. At 2 the other thread looks once more.
  // Without this order its last read could run before TlsFree.
  std::atomic<int> phase{0};
  // Both start non-null, so the null expected below can only come from TlsGetValue.
  void* seenBeforeSet = &theirs;
  void* seenAfterFree = &theirs;
  std::thread other([&] {
    seenBeforeSet = TlsGetValue(index);
    TlsSetValue(index, &theirs);
    phase = 1;
    while (phase != 2) std::this_thread::yield();
    seenAfterFree = TlsGetValue(index);
  });
  while (phase != 1) std::this_thread::yield();
  EXPECT_EQ(TlsGetValue(index), &mine);
  // Freeing clears the slot in every thread, so a later owner of the index
  // does not see stale values.
  ASSERT_TRUE(TlsFree(index));
  DWORD again = TlsAlloc();
  // The other thread goes on reading through index, so its last read tests the new owner's slot
  // only if the same number comes back.
  EXPECT_EQ(again, index);
  phase = 2;
  other.join();
  EXPECT_EQ(seenBeforeSet, nullptr);
  EXPECT_EQ(seenAfterFree, nullptr);
  EXPECT_EQ(TlsGetValue(again), nullptr);
  // Null is also a valid stored value. A successful TlsGetValue sets the last error to
  // ERROR_SUCCESS, which tells this null from the failure with index 5000 below.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(TlsFree(again));

  EXPECT_FALSE(TlsFree(again));  // already free
  EXPECT_EQ(TlsGetValue(5000), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(TlsSetValue(5000, &mine));
}

TEST_F(Win32Sync, TlsRunsOutAfterAllSlots) {
  std::vector<DWORD> taken;
  for (;;) {
    DWORD i = TlsAlloc();
    if (i == TLS_OUT_OF_INDEXES) break;
    taken.push_back(i);
  }
  // 64 slots in the TEB plus 1024 expansion slots. The count is exact, so an index still held when
  // the loop starts would make it fail.
  EXPECT_EQ(taken.size(), 1088u);
  for (DWORD i : taken) TlsFree(i);
}

TEST_F(Win32Sync, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner may enter again
  // One entry from EnterCriticalSection and one from the try. Two leaves, 2 to 1 to 0, are needed
  // before another thread gets in.
  EXPECT_EQ(cs.RecursionCount, 2);
  EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());

  BOOL otherGot = TRUE;
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGot);
  LeaveCriticalSection(&cs);
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGot);  // still held once
  LeaveCriticalSection(&cs);
  std::thread([&] {
    otherGot = TryEnterCriticalSection(&cs);
    // The thread must leave what it entered: if it ended as the owner, the workers below would
    // block for ever.
    if (otherGot) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(otherGot);

  // Counting under the lock from several threads loses nothing.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        EnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        // A plain increment, so a section that let two threads in could lose updates and end below
        // 4 * 5000 = 20000. The double entry brings the recursion count under contention too.
        ++counter;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
  DeleteCriticalSection(&cs);
}

TEST_F(Win32Sync, InjectedCriticalSectionFailureRaisesOrReturnsFalse) {
  CRITICAL_SECTION cs;
  // Arms a single failure, which the next initialization uses up. That is why it is armed again
  // below, and why the second InitializeCriticalSectionAndSpinCount succeeds.
  ztplat::win32FailInitializeCriticalSection(1);
  try {
    // Returns nothing, so it can report the failure only by raising; the spin-count form returns
    // FALSE instead.
    InitializeCriticalSection(&cs);
    ADD_FAILURE() << "no exception";
  } catch (const ZtSehException& e) {
    EXPECT_EQ(e.code, STATUS_NO_MEMORY);
  }
  ztplat::win32FailInitializeCriticalSection(1);
  EXPECT_FALSE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EXPECT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  DeleteCriticalSection(&cs);
}

TEST_F(Win32Sync, ConditionVariableHandsOverAndTimesOut) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  CONDITION_VARIABLE cv;
  InitializeConditionVariable(&cv);
  int queue = 0;
  int consumed = 0;
  std::thread consumer([&] {
    EnterCriticalSection(&cs);
    // If the wait gave up only one entry, the producer would block in EnterCriticalSection while
    // the consumer slept for ever. Both entries are back when the wait returns, hence the two
    // leaves at the end.
    EnterCriticalSection(&cs);  // entered twice: the wait releases both
    while (consumed < 100) {
      while (queue == 0) SleepConditionVariableCS(&cv, &cs, INFINITE);
      --queue;
      ++consumed;
    }
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
  });
  for (int i = 0; i < 100; ++i) {
    EnterCriticalSection(&cs);
    ++queue;
    // Sent with the section held, so it cannot fall between the consumer's look at queue and its
    // sleep. Several items may be added before the consumer runs; it rechecks queue before
    // sleeping and takes them without a wake for each.
    WakeConditionVariable(&cv);
    LeaveCriticalSection(&cs);
  }
  consumer.join();
  EXPECT_EQ(consumed, 100);

  EnterCriticalSection(&cs);
  DWORD before = GetTickCount();
  // The consumer has ended and nobody wakes cv, so the full 20 ms run out.
  EXPECT_FALSE(SleepConditionVariableCS(&cv, &cs, 20));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(GetTickCount() - before, 20u);  // a timed-out wait moves the clock
  EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());  // held again after the wait
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(SleepConditionVariableCS(&cv, &cs, 0));  // not held: refused
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DeleteCriticalSection(&cs);
}

TEST_F(Win32Sync, EventsManualAndAutoReset) {
  // The first successful wait takes the signal from an auto-reset event, so the second times out;
  // a manual-reset event stays set until ResetEvent.
  struct Case {
    BOOL manual;
    DWORD secondWait;
  } cases[] = {{TRUE, WAIT_OBJECT_0}, {FALSE, WAIT_TIMEOUT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manual);
    HANDLE ev = CreateEventA(nullptr, c.manual, FALSE, nullptr);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(ev));
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ev, 0), c.secondWait);
    EXPECT_TRUE(ResetEvent(ev));
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    // Either order works: if SetEvent runs first, the event stays signalled until the wait takes
    // it. The join keeps the handle open until the setter is done with it.
    std::thread setter([&] { SetEvent(ev); });
    EXPECT_EQ(WaitForSingleObject(ev, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_TRUE(CloseHandle(ev));
    EXPECT_FALSE(SetEvent(ev));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD before = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(ev, 30), WAIT_TIMEOUT);
  EXPECT_EQ(GetTickCount() - before, 30u);
  CloseHandle(ev);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(ev));
}

TEST_F(Win32Sync, MutexesAreRecursiveOwnedAndSharedByName) {
  HANDLE m = CreateMutexA(nullptr, TRUE, "Local\\ZtTestMutex");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The ownership count is now 2: one from the TRUE at creation, one from this wait.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursive

  HANDLE byName = CreateMutexA(nullptr, TRUE, "Local\\ZtTestMutex");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, "Local\\ZtTestMutex");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "local\\zttestmutex"), nullptr);  // names keep their case
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  DWORD otherResult = 0;
  BOOL otherRelease = TRUE;
  // opened refers to the same mutex, but ownership belongs to the main thread, so here the wait
  // times out and the release is refused.
  std::thread([&] {
    otherResult = WaitForSingleObject(opened, 0);
    otherRelease = ReleaseMutex(opened);
  }).join();
  EXPECT_EQ(otherResult, WAIT_TIMEOUT);
  EXPECT_FALSE(otherRelease);

  // Ownership is counted on the mutex, not on the handle: one release through m and one through
  // byName bring the count from 2 to 0, and the third is refused.
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(byName));  // the second CreateMutexA did not take ownership
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  std::thread([&] {
    otherResult = WaitForSingleObject(opened, 0);
    // Released before the thread ends, or the mutex would be left abandoned.
    ReleaseMutex(opened);
  }).join();
  EXPECT_EQ(otherResult, WAIT_OBJECT_0);

  // An event cannot take a mutex's name; the name goes with the last handle.
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "Local\\ZtTestMutex"), nullptr);
  CloseHandle(m);
  CloseHandle(byName);
  CloseHandle(opened);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Local\\ZtTestMutex"), nullptr);
}

TEST_F(Win32Sync, MutexOfAnEndedThreadIsAbandoned) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
  // The thread ended while owning the mutex. WAIT_ABANDONED still grants ownership, so the release
  // succeeds, and it is reported once: the next wait gets a plain WAIT_OBJECT_0.
  EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

}  // namespace
