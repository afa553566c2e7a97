// Process attach and detach through the DLL entry: what start-up brings up,
// what shut-down takes down, and the failures of both.
#include <gtest/gtest.h>

#include "cil/os/os_memory.h"
#include "context/gl_context.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "lifecycle_support.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

using zticd_test::AttachedProcessTest;
using zticd_test::currentThreadRecord;
using zticd_test::fakeModule;
using zticd_test::threadListContains;

IcdLock* const kProcessLocks[] = {&globalLock,       &threadListLock,  &contextListLock,  &windowDataLock,
                                  &drawableListLock, &pbufferListLock, &pbufferClassLock, &threadSlotLock};

class ProcessLifeTest : public AttachedProcessTest {};

TEST_F(ProcessLifeTest, AttachBringsUpTheProcessWideState) {
  EXPECT_EQ(processAttached, fakeModule());
  for (IcdLock* lock : kProcessLocks) EXPECT_EQ(lock->refCount, 1);
  ASSERT_NE(icdThreadRecordTls, TLS_OUT_OF_INDEXES);
  ASSERT_NE(osDllHeap, nullptr);
  EXPECT_EQ(hwHeapHandle, osDllHeap);
  EXPECT_EQ(hwProcessId, GetCurrentProcessId());
  for (const ThreadSlotEntry& entry : ThreadSlotTable) EXPECT_EQ(entry.slot, kNoThreadSlot);

  // The dummy context heads the context list and is what this thread runs on.
  ASSERT_NE(dummyGlContext, nullptr);
  EXPECT_EQ(dummyContext.glContext, dummyGlContext);
  EXPECT_EQ(dummyGlContext->services.icdContext, &dummyContext);
  EXPECT_EQ(dummyGlContext->services.adapter, nullptr);
  EXPECT_EQ(dummyGlContext->services.adapterIndex, -1);
  EXPECT_EQ(dummyGlContext->services.alloc, icdAlloc);
  EXPECT_EQ(dummyGlContext->procs.destroy, gcDestroy);
  EXPECT_EQ(dummyGlContext->lastOwnerSlot[0], -1);
  EXPECT_EQ(gcCurrent(), dummyGlContext);
  EXPECT_EQ(dummyGlContext->activeDispatchOffset, gcDispatchOffset(kDispatchB));
  for (int k : {0, 100, kGlSlotCount - 1}) EXPECT_EQ(gcActiveEntry(dummyGlContext, k), gcNoopTable.slots[k]);

  // The attaching thread has its record, without a slot yet.
  IcdThreadRecord* record = currentThreadRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->threadSlot, kNoThreadSlot);
  EXPECT_EQ(icdThreadListHead, record);
  EXPECT_EQ(record->next, &icdThreadListEnd);
}

TEST_F(ProcessLifeTest, DetachTakesEverythingDownAndAllowsAFreshAttach) {
  markDetached();
  ASSERT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(processAttached, nullptr);
  EXPECT_EQ(dummyGlContext, nullptr);
  EXPECT_EQ(dummyContext.glContext, nullptr);
  EXPECT_EQ(osDllHeap, nullptr);
  EXPECT_EQ(hwHeapHandle, nullptr);
  EXPECT_EQ(icdThreadRecordTls, TLS_OUT_OF_INDEXES);
  for (IcdLock* lock : kProcessLocks) EXPECT_EQ(lock->refCount, 0);
  // The detaching thread no longer points at the freed dummy context...
  EXPECT_EQ(ztCurrentTeb.glContext, nullptr);

  // ...so a second attach in the same process gives it the new one.
  ASSERT_TRUE(icdDllMain(fakeModule(), DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(gcCurrent(), dummyGlContext);
  EXPECT_NE(currentThreadRecord(), nullptr);
  EXPECT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
}

TEST_F(ProcessLifeTest, DetachReleasesRecordsOfThreadsThatNeverDetached) {
  IcdThreadRecord* other = nullptr;
  zticd_test::runOnNewThread([&] {
    ASSERT_TRUE(icdDllMain(fakeModule(), DLL_THREAD_ATTACH, nullptr));
    other = currentThreadRecord();
    other->threadSlot = icdGetThreadSlot(GetCurrentThreadId());
  });
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(threadListContains(other));
  int32_t otherSlot = other->threadSlot;
  ASSERT_NE(otherSlot, kNoThreadSlot);

  markDetached();
  ASSERT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  // The thread's slot went back to the table with its record.
  EXPECT_EQ(ThreadSlotTable[otherSlot].slot, kNoThreadSlot);
  EXPECT_EQ(icdThreadListHead, nullptr);
}

int32_t refuseDestroy(GlContext*) { return 0; }

TEST_F(ProcessLifeTest, DummyContextThatCannotBeDestroyedFailsTheDetach) {
  dummyGlContext->procs.destroy = refuseDestroy;
  SetLastError(0);
  EXPECT_FALSE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(GetLastError(), 0xC0070000u);  // 0xC0000000 | 0xC0070000
  EXPECT_EQ(processAttached, nullptr);
  // The later steps were skipped: the heap and the locks are still there.
  EXPECT_NE(osDllHeap, nullptr);
  EXPECT_EQ(globalLock.refCount, 1);
  EXPECT_NE(dummyGlContext, nullptr);
  dummyGlContext->procs.destroy = gcDestroy;  // TearDown's detach now completes
}

TEST_F(ProcessLifeTest, OtherReasonsAreAcceptedWithoutEffect) {
  IcdThreadRecord* record = currentThreadRecord();
  EXPECT_TRUE(icdDllMain(fakeModule(), 4, nullptr));
  EXPECT_TRUE(icdDllMain(fakeModule(), 0xFFFF, nullptr));
  EXPECT_EQ(currentThreadRecord(), record);
  EXPECT_EQ(processAttached, fakeModule());
}

// Attach failures: the attach returns FALSE, and the detach that follows a
// failed attach must cope with whatever was brought up.
class FailedAttachTest : public ::testing::Test {
 protected:
  void SetUp() override { zticd_test::resetProcessEnvironment(); }
  void TearDown() override {
    EXPECT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    for (IcdLock* lock : kProcessLocks) EXPECT_EQ(lock->refCount, 0);
    EXPECT_EQ(osDllHeap, nullptr);
    zticd_test::resetProcessEnvironment();
  }
  zticd_test::SandboxDirectory sandbox_;
};

TEST_F(FailedAttachTest, VersionCheckFailureFailsTheAttachFirst) {
  ztplat::win32FailGetVersion(true);
  EXPECT_FALSE(icdDllMain(fakeModule(), DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(processAttached, fakeModule());  // the one step before the check
  EXPECT_EQ(globalLock.refCount, 0);
  EXPECT_EQ(icdThreadRecordTls, TLS_OUT_OF_INDEXES);
  EXPECT_EQ(osDllHeap, nullptr);
}

TEST_F(FailedAttachTest, HeapCreationFailureFailsTheAttach) {
  ztplat::win32FailHeapCreate(1);
  EXPECT_FALSE(icdDllMain(fakeModule(), DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(osDllHeap, nullptr);
  EXPECT_EQ(dummyGlContext, nullptr);
}

TEST_F(FailedAttachTest, DummyContextAllocationFailureFailsTheAttach) {
  // The back end's start-up takes three blocks for the application profiles
  // (the program's record, the profile database and its option table) and
  // three for the block pool (its record, first page and lock); the next
  // block of the DLL heap is the dummy context.
  ztplat::win32FailHeapAlloc(7);
  EXPECT_FALSE(icdDllMain(fakeModule(), DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(dummyGlContext, nullptr);
  EXPECT_EQ(currentThreadRecord(), nullptr);
}

TEST_F(FailedAttachTest, ThreadRecordAllocationFailureFailsTheAttach) {
  ztplat::win32FailHeapAlloc(8);  // the block after the dummy context is the attaching thread's record
  SetLastError(0);
  EXPECT_FALSE(icdDllMain(fakeModule(), DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(GetLastError(), 0xC0070008u);
  EXPECT_NE(dummyGlContext, nullptr);
  EXPECT_EQ(currentThreadRecord(), nullptr);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "System Error:(8):attachThread");
}

TEST_F(FailedAttachTest, BackEndStartUpFailureFailsTheAttach) {
  hwInitializeDriverFailure = 1;
  EXPECT_FALSE(icdDllMain(fakeModule(), DLL_PROCESS_ATTACH, nullptr));
  // Everything before the back end came up; nothing after it did.
  EXPECT_EQ(threadSlotLock.refCount, 1);
  EXPECT_EQ(threadListLock.refCount, 1);
  EXPECT_NE(icdThreadRecordTls, TLS_OUT_OF_INDEXES);
  EXPECT_EQ(dummyGlContext, nullptr);
  EXPECT_EQ(currentThreadRecord(), nullptr);
}

}  // namespace
}  // namespace zticd
