// Reference-counted locks and the drawables' heap locks.
#include <gtest/gtest.h>

#include "cil/os/os_memory.h"
#include "context/icd_services.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

class ServiceLockTest : public ::testing::Test {
 protected:
  // The heap must exist before any test runs, because icdCreateLock takes its block from
  // osDllHeap.
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  }
  void TearDown() override {
    osDestroyHeap();
    ztplat::win32Reset();
  }
  // The table's lock and unlock take the critical section inside the lock, not the IcdLock itself.
  // The two enters need two leaves: LeaveCriticalSection pairs with the try, unlock with the first
  // enter, so the section ends up free and a later delete finds no owner.
  static void expectUsable(IcdLock* lock) {
    icdServiceTableTemplate.lock(&lock->cs);
    EXPECT_TRUE(TryEnterCriticalSection(&lock->cs));  // re-entrant for the owner
    LeaveCriticalSection(&lock->cs);
    icdServiceTableTemplate.unlock(&lock->cs);
  }
};

TEST_F(ServiceLockTest, SectionLivesWhileReferencesRemain) {
  IcdLock lock = {};
  EXPECT_EQ(icdServiceTableTemplate.initLock(&lock), &lock);
  EXPECT_EQ(lock.refCount, 1);
  expectUsable(&lock);
  icdServiceTableTemplate.initLock(&lock);
  EXPECT_EQ(lock.refCount, 2);
  expectUsable(&lock);

  EXPECT_EQ(icdServiceTableTemplate.deleteLock(&lock), &lock);
  EXPECT_EQ(lock.refCount, 1);
  expectUsable(&lock);  // still initialised
  icdServiceTableTemplate.deleteLock(&lock);
  EXPECT_EQ(lock.refCount, 0);

  // A delete without a reference changes nothing, so the next init sets the
  // section up again.
  icdServiceTableTemplate.deleteLock(&lock);
  // If the count had dropped to -1, the init below would raise it to 0 instead of 1.
  EXPECT_EQ(lock.refCount, 0);
  icdServiceTableTemplate.initLock(&lock);
  EXPECT_EQ(lock.refCount, 1);
  expectUsable(&lock);
  icdServiceTableTemplate.deleteLock(&lock);
}

TEST_F(ServiceLockTest, InitialisationFailureIsIgnored) {
  IcdLock lock = {};
  ztplat::win32FailInitializeCriticalSection(1);
  EXPECT_NO_THROW(icdInitLock(&lock));
  EXPECT_EQ(lock.refCount, 1);
  // The first lock is simply zeroed, not deleted, since its section was never initialised.
  lock = {};
  ztplat::win32FailInitializeCriticalSection(1);
  IcdLock* created = nullptr;
  EXPECT_NO_THROW(created = icdCreateLock());
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->refCount, 1);
  // Freed as a plain heap block, as its section was never set up and has nothing to tear down.
  icdFree(nullptr, created);
}

TEST_F(ServiceLockTest, DrawableLocksComeFromTheHeap) {
  IcdLock* lock = icdCreateLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->refCount, 1);
  EXPECT_GE(HeapSize(osDllHeap, 0, lock), sizeof(IcdLock));
  expectUsable(lock);
  icdDestroyLock(lock);
  icdDestroyLock(nullptr);

  // Unlike a failed section initialisation, a failed allocation does reach the caller, as null.
  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(icdCreateLock(), nullptr);
}

}  // namespace
}  // namespace zticd
