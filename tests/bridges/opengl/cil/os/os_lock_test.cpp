// Spin lock, lock slots and the microsecond busy-wait.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/virtual_clock.h"
#include "cil/os/os_lock.h"
#include "cil/os/os_memory.h"
#include "win32/win32_control.h"

using namespace zticd;

namespace {

TEST(OsSpinLock, SerialisesThreadsAndReleasesToZero) {
  volatile LONG lock = 0;
  uint64_t counter = 0;  // guarded by the lock only
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        osSpinLockAcquire(&lock);
        EXPECT_EQ(lock, 1);
        counter = counter + 1;
        osSpinLockRelease(&lock);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000u);
  EXPECT_EQ(lock, 0);
}

TEST(OsCreateLock, SlotResults) {
  ztplat::win32Reset();
  ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  CRITICAL_SECTION* slot = nullptr;
  ASSERT_EQ(osCreateLock(&slot), kOsMemOk);
  ASSERT_NE(slot, nullptr);
  CRITICAL_SECTION* first = slot;
  EXPECT_EQ(osCreateLock(&slot), 1u);  // already holds one
  EXPECT_EQ(slot, first);
  EnterCriticalSection(slot);
  LeaveCriticalSection(slot);
  osDestroyLock(&slot);
  EXPECT_EQ(slot, nullptr);

  // No memory, or a section that cannot be initialised: the slot stays empty.
  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(osCreateLock(&slot), kOsMemOutOfMemory);
  EXPECT_EQ(slot, nullptr);
  ztplat::win32FailInitializeCriticalSection(1);
  EXPECT_EQ(osCreateLock(&slot), kOsMemOutOfMemory);
  EXPECT_EQ(slot, nullptr);
  osDestroyLock(&slot);  // an empty slot is ignored
  osDestroyHeap();
}

TEST(OsWaitMicroseconds, WaitsAtLeastTheRequestedTime) {
  ztplat::win32Reset();
  for (uint32_t us : {0u, 1u, 100u, 1000u}) {
    const uint64_t before = ztplat::clockNow();
    osWaitMicroseconds(us);
    const uint64_t elapsedTicks = ztplat::clockNow() - before;
    EXPECT_GE(elapsedTicks, uint64_t{us} * 10) << us;
    // The counter steps one tick per read: the wait stops right after the
    // time has passed.
    EXPECT_LE(elapsedTicks, uint64_t{us} * 10 + 3) << us;
  }
}

}  // namespace
