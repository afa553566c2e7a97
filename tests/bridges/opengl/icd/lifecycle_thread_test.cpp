// Thread attach and detach: records, the dummy context in the thread's TEB,
// thread slots at release, the adapters' thread operations, and GL calls on
// a thread without a context.
#include <gtest/gtest.h>

#include <vector>

#include "hw/device/hw_driver.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "icd/icd_process.h"
#include "lifecycle_support.h"
#include "mtqueue/mtq_queue.h"

namespace zticd {
namespace {

using zticd_test::AttachedProcessTest;
using zticd_test::currentThreadRecord;
using zticd_test::fakeModule;
using zticd_test::runOnNewThread;
using zticd_test::threadListContains;

// The main thread already has a record here, and it is the sole entry of the thread list. The
// tests use that state as their baseline.
class ThreadLifeTest : public AttachedProcessTest {};

TEST_F(ThreadLifeTest, NewThreadGetsRecordAndDummyContextAndIsReleasedAtDetach) {
  IcdThreadRecord* mainRecord = currentThreadRecord();
  runOnNewThread([&] {
    EXPECT_EQ(ztCurrentTeb.glContext, nullptr);
    ASSERT_TRUE(icdDllMain(fakeModule(), DLL_THREAD_ATTACH, nullptr));
    IcdThreadRecord* record = currentThreadRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record, mainRecord);
    // Attaching reserves no slot. A thread that needs one gets it from icdGetThreadSlot, as done
    // by hand further down.
    EXPECT_EQ(record->threadSlot, kNoThreadSlot);
    // New records are pushed at the front, so the main thread's record moves to second place.
    EXPECT_EQ(icdThreadListHead, record);
    EXPECT_EQ(record->next, mainRecord);
    EXPECT_EQ(gcCurrent(), dummyGlContext);

    // A second attach (as make-current does for a thread without a record)
    // keeps the record it has.
    ASSERT_TRUE(attachThread());
    EXPECT_EQ(currentThreadRecord(), record);

    // As after a first make-current: the thread holds a slot.
    record->threadSlot = icdGetThreadSlot(GetCurrentThreadId());
    // Saved before the detach, because the record is released there and its threadSlot can no
    // longer be read.
    int32_t slot = record->threadSlot;
    ASSERT_NE(slot, kNoThreadSlot);

    ASSERT_TRUE(icdDllMain(fakeModule(), DLL_THREAD_DETACH, nullptr));
    EXPECT_EQ(currentThreadRecord(), nullptr);
    EXPECT_FALSE(threadListContains(record));
    // Both fields of the table entry are reset, so the slot no longer names the ended thread.
    EXPECT_EQ(ThreadSlotTable[slot].slot, kNoThreadSlot);
    EXPECT_EQ(ThreadSlotTable[slot].threadId, 0u);
  });
  EXPECT_EQ(icdThreadListHead, mainRecord);
  EXPECT_TRUE(threadListContains(mainRecord));
}

// This thread never attached, so it has no record. Detach treats that as success, and so does
// releasing a null record.
TEST_F(ThreadLifeTest, ThreadDetachWithoutRecordSucceeds) {
  runOnNewThread([&] {
    EXPECT_TRUE(icdDllMain(fakeModule(), DLL_THREAD_DETACH, nullptr));
    EXPECT_TRUE(icdReleaseThread(nullptr));
  });
  EXPECT_TRUE(threadListContains(currentThreadRecord()));
}

TEST_F(ThreadLifeTest, UnlinkingARecordNotInTheListChangesNothing) {
  IcdThreadRecord stray = {};
  // The self-link exposes an unlink that skips the search: copying stray.next into the head would
  // leave the head at &stray, which the check below would catch.
  stray.next = &stray;
  icdUnlinkThreadRecord(&stray);
  icdUnlinkThreadRecord(nullptr);
  EXPECT_EQ(icdThreadListHead, currentThreadRecord());
  // The list ends at the address of icdThreadListEnd, not at null, so a walk must compare against
  // that.
  EXPECT_EQ(icdThreadListHead->next, &icdThreadListEnd);
}

TEST_F(ThreadLifeTest, GlCallsWithoutAContextDoNothing) {
  runOnNewThread([&] {
    ASSERT_TRUE(icdDllMain(fakeModule(), DLL_THREAD_ATTACH, nullptr));
    EXPECT_EQ(glGetError(), 0u);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
    glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
    glBegin(GL_TRIANGLES);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glEnd();
    // The glBegin and glEnd pair must leave the dummy context's dispatch offset alone, since other
    // threads without a context use the same object.
    EXPECT_EQ(dummyGlContext->activeDispatchOffset, gcDispatchOffset(kDispatchB));
    EXPECT_TRUE(icdDllMain(fakeModule(), DLL_THREAD_DETACH, nullptr));
  });
}

// An adapter whose thread operations record their calls and may refuse.
struct FakeAdapter {
  AdapterRecord record;
  std::vector<DWORD> attached;
  std::vector<int32_t> detachedSlots;
  void (*freeFunction)(void*) = nullptr;
  BOOL attachResult = TRUE;
  uint8_t detachResult = TRUE;
};

// The operations are plain function pointers without a user argument, so they reach the test's
// adapter through this global. It must be set before an attach or detach can call them.
FakeAdapter* fakeAdapter = nullptr;

BOOL fakeThreadAttach(AdapterRecord*, DWORD threadId) {
  fakeAdapter->attached.push_back(threadId);
  return fakeAdapter->attachResult;
}

uint8_t fakeThreadDetach(AdapterRecord*, int32_t slot, void (*free)(void*)) {
  fakeAdapter->detachedSlots.push_back(slot);
  fakeAdapter->freeFunction = free;
  return fakeAdapter->detachResult;
}

class AdapterThreadOpsTest : public AttachedProcessTest {
 protected:
  void SetUp() override {
    // The base setup runs before the fake adapter is installed, so the main thread's own attach is
    // not recorded and the lists hold calls from the test's threads alone.
    AttachedProcessTest::SetUp();
    adapter_.record.threadOps = {fakeThreadAttach, fakeThreadDetach};
    fakeAdapter = &adapter_;
    // One adapter with operations and one without, in the middle of the array.
    hwOpenAdapters[1] = &bare_;
    hwOpenAdapters[2] = &adapter_.record;
  }
  void TearDown() override {
    // fakeAdapter is cleared last, so the operations still have their target if the base teardown
    // calls them.
    AttachedProcessTest::TearDown();
    fakeAdapter = nullptr;
  }
  FakeAdapter adapter_;
  // Zeroed, so both thread operations are null and the loops over the adapters have to step over
  // it.
  AdapterRecord bare_ = {};
};

TEST_F(AdapterThreadOpsTest, AttachAndReleaseCallTheAdapters) {
  DWORD threadId = 0;
  int32_t slot = kNoThreadSlot;
  runOnNewThread([&] {
    threadId = GetCurrentThreadId();
    ASSERT_TRUE(icdDllMain(fakeModule(), DLL_THREAD_ATTACH, nullptr));
    // Stands in for a make-current: without a slot in the record, the detach would not reach the
    // adapter.
    slot = currentThreadRecord()->threadSlot = icdGetThreadSlot(threadId);
    ASSERT_TRUE(icdDllMain(fakeModule(), DLL_THREAD_DETACH, nullptr));
  });
  // Comparing whole vectors also proves that each operation ran exactly once.
  EXPECT_EQ(adapter_.attached, std::vector<DWORD>{threadId});
  EXPECT_EQ(adapter_.detachedSlots, std::vector<int32_t>{slot});
  EXPECT_EQ(adapter_.freeFunction, icdDrawableFree);
}

TEST_F(AdapterThreadOpsTest, ThreadWithoutSlotSkipsTheAdapters) {
  runOnNewThread([&] {
    ASSERT_TRUE(icdDllMain(fakeModule(), DLL_THREAD_ATTACH, nullptr));
    ASSERT_TRUE(icdDllMain(fakeModule(), DLL_THREAD_DETACH, nullptr));
  });
  // Attach is reported to the adapter even without a slot; the detach operation is skipped because
  // there is no slot number to pass.
  EXPECT_EQ(adapter_.attached.size(), 1u);
  EXPECT_TRUE(adapter_.detachedSlots.empty());
}

// A refusal by one adapter fails the whole attach, and the record made for the thread is taken
// back out of the list.
TEST_F(AdapterThreadOpsTest, RefusedThreadAttachReleasesTheNewRecord) {
  adapter_.attachResult = FALSE;
  runOnNewThread([&] {
    EXPECT_FALSE(icdDllMain(fakeModule(), DLL_THREAD_ATTACH, nullptr));
    EXPECT_EQ(currentThreadRecord(), nullptr);
  });
  EXPECT_EQ(icdThreadListHead->next, &icdThreadListEnd);  // only the main thread's record
}

TEST_F(AdapterThreadOpsTest, RefusedThreadDetachKeepsTheSlot) {
  adapter_.detachResult = FALSE;
  int32_t slot = kNoThreadSlot;
  runOnNewThread([&] {
    ASSERT_TRUE(icdDllMain(fakeModule(), DLL_THREAD_ATTACH, nullptr));
    slot = currentThreadRecord()->threadSlot = icdGetThreadSlot(GetCurrentThreadId());
    EXPECT_FALSE(icdDllMain(fakeModule(), DLL_THREAD_DETACH, nullptr));
  });
  // A failed ASSERT inside the lambda leaves just the lambda, so slot may still be kNoThreadSlot
  // here and must not index the table.
  ASSERT_NE(slot, kNoThreadSlot);
  // After a refusal the entry stays taken, unlike the successful detach, which resets it to
  // kNoThreadSlot.
  EXPECT_NE(ThreadSlotTable[slot].slot, kNoThreadSlot);
  // Restored so that a detach during teardown is not refused as well.
  adapter_.detachResult = TRUE;
}

}  // namespace
}  // namespace zticd
