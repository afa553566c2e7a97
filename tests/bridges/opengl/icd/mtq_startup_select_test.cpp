// The multithreading decision at make-current: which contexts keep their
// command queue, the worker threads a kept queue gets once, the client table
// the runtime is given, and the queue's buffers shrinking at release.
#include <gtest/gtest.h>

#include <atomic>

#include "icd/icd_log.h"
#include "wgl_make_current_support.h"

namespace zticd {
namespace {

using zticd_test::closeWindow;
using zticd_test::kFormatA;
using zticd_test::makeWindow;
using zticd_test::TestWindow;

// Whether the stand-in device says a window covers its output.
uint8_t gCoversOutput = 0;
uint8_t coversOutput(DrawableDevice*) { return gCoversOutput; }
void (*gOriginalFill)(DrawableDevice*, HWND) = nullptr;
void fillWithCoverage(DrawableDevice* device, HWND window) {
  if (gOriginalFill) gOriginalFill(device, window);
  device->ops.coversOutput = coversOutput;
}

// Worker threads are started through this stand-in: it counts the calls,
// fails the chosen one, and gives each thread the driver's thread attach and
// detach around its procedure, as the loader does for a loaded driver.
int gThreadCalls = 0;
int gFailThreadCall = 0;
std::atomic<int> gAttachedWorkers{0};
struct WorkerStart {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};
DWORD WINAPI attachedWorker(LPVOID p) {
  WorkerStart w = *static_cast<WorkerStart*>(p);
  delete static_cast<WorkerStart*>(p);
  icdDllMain(zticd_test::fakeModule(), DLL_THREAD_ATTACH, nullptr);
  ++gAttachedWorkers;
  DWORD result = w.start(w.parameter);
  icdDllMain(zticd_test::fakeModule(), DLL_THREAD_DETACH, nullptr);
  return result;
}
HANDLE WINAPI countingCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                   LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (++gThreadCalls == gFailThreadCall) return nullptr;
  HANDLE thread =
      CreateThread(attributes, stackSize, attachedWorker, new WorkerStart{start, parameter}, flags, threadId);
  // Returns late, as a busy system may: a thread that runs at once attaches
  // before its creator knows its id.
  Sleep(10);
  return thread;
}

class QueueSelection : public zticd_test::MakeCurrentTest {
 protected:
  void SetUp() override {
    MakeCurrentTest::SetUp();
    ASSERT_EQ(multithreadAllowed, 1u);  // four processors by default
    adapter_ = hwOpenAdapters[0];
    ASSERT_NE(adapter_, nullptr);
    gOriginalFill = adapter_->wglOps.fillDrawableOps;
    adapter_->wglOps.fillDrawableOps = fillWithCoverage;
    gCoversOutput = 0;
    gThreadCalls = 0;
    gFailThreadCall = 0;
    gAttachedWorkers = 0;
    mtqCreateThread = countingCreateThread;
  }
  void TearDown() override {
    for (uint32_t handle : handles_) icdDrvReleaseContext(handle), icdDeleteContext(handle);
    for (TestWindow& w : windows_) closeWindow(w);
    adapter_->wglOps.fillDrawableOps = gOriginalFill;
    MakeCurrentTest::TearDown();
  }
  // A window and a context on it; the context starts with a queue.
  uint32_t newContext() {
    windows_.push_back(makeWindow(kFormatA, 0, 0, 1024, 768));
    uint32_t handle = icdCreateLayerContext(windows_.back().hdc, 0);
    EXPECT_NE(handle, 0u);
    EXPECT_NE(contextOf(handle)->commandQueue, nullptr);
    handles_.push_back(handle);
    return handle;
  }
  HDC dcOf(size_t i) const { return windows_[i].hdc; }

  AdapterRecord* adapter_ = nullptr;
  std::vector<TestWindow> windows_;
  std::vector<uint32_t> handles_;
};

TEST_F(QueueSelection, AWindowedContextLosesItsQueueAndLaterContextsFollow) {
  uint32_t first = newContext();
  uint32_t second = newContext();
  IcdContext* context = contextOf(first);

  ASSERT_EQ(makeCurrent(dcOf(0), first), &icdClientStubTable);
  EXPECT_EQ(context->commandQueue, nullptr);
  EXPECT_EQ(context->clientTable, &icdClientStubTable);
  EXPECT_EQ(icdCurrentClientTable.load(), icdClientStubTable.slots);
  EXPECT_EQ(multithreadRunning, 0u);
  EXPECT_EQ(multithreadResetPending, 0u);
  EXPECT_EQ(context->glContext->multithreadRunning, 0u);
  EXPECT_EQ(gThreadCalls, 0);
  ASSERT_TRUE(icdDrvReleaseContext(first));

  // The process decided: a full-screen context now loses its queue too.
  gCoversOutput = 1;
  ASSERT_EQ(makeCurrent(dcOf(1), second), &icdClientStubTable);
  EXPECT_EQ(contextOf(second)->commandQueue, nullptr);
  EXPECT_EQ(gThreadCalls, 0);
  ASSERT_TRUE(icdDrvReleaseContext(second));

  // Once every context is deleted, the next make-current decides afresh.
  for (uint32_t handle : handles_) EXPECT_TRUE(icdDeleteContext(handle));
  handles_.clear();
  EXPECT_EQ(multithreadResetPending, 1u);
  uint32_t third = newContext();
  EXPECT_EQ(makeCurrent(dcOf(2), third), &icdMtClientTable);
  EXPECT_NE(contextOf(third)->commandQueue, nullptr);
}

TEST_F(QueueSelection, WindowedMultithreadingKeepsTheQueueOfAWindowedContext) {
  windowMultithreadSetting = 1;
  uint32_t handle = newContext();
  EXPECT_EQ(makeCurrent(dcOf(0), handle), &icdMtClientTable);
  EXPECT_NE(contextOf(handle)->commandQueue, nullptr);
  EXPECT_EQ(multithreadRunning, 1u);
}

TEST_F(QueueSelection, AFullScreenContextKeepsItsQueueStartsTwoThreadsOnceAndShrinksAtRelease) {
  gCoversOutput = 1;
  uint32_t handle = newContext();
  IcdContext* context = contextOf(handle);
  MtCommandQueue* queue = context->commandQueue;
  const uint32_t hooks = ztplat::user32Counts().hooks;

  ASSERT_EQ(makeCurrent(dcOf(0), handle), &icdMtClientTable);
  EXPECT_EQ(context->commandQueue, queue);
  EXPECT_EQ(context->clientTable, &icdMtClientTable);
  EXPECT_EQ(icdCurrentClientTable.load(), icdMtClientTable.slots);
  EXPECT_EQ(queue->threadsRunning, 1u);
  EXPECT_EQ(gThreadCalls, 2);
  EXPECT_EQ(multithreadRunning, 1u);
  EXPECT_EQ(context->glContext->multithreadRunning, 1u);
  EXPECT_NE(icdRenderThreadId, 0u);
  EXPECT_NE(icdBufferManagerThreadId, 0u);
  EXPECT_EQ(queue->commandBuffers[0].limit - queue->commandBuffers[0].base, 0x100000);
  EXPECT_EQ(queue->payloadBuffers[0].limit - queue->payloadBuffers[0].base, 0x200000);
  // The worker threads attached without message hooks.
  while (gAttachedWorkers.load() < 2) Sleep(1);
  EXPECT_EQ(ztplat::user32Counts().hooks, hooks);
  // The shadows the application thread answers from.
  IcdDrawable* drawable = drawableOf(windows_[0].window);
  EXPECT_EQ(queue->viewportShadow[2], drawable->width);
  EXPECT_EQ(queue->scissorShadow[3], drawable->height);

  // Release drains the queue and shrinks it to 32-byte command buffers.
  // (A packet was queued: the queue is not idle.)
  queue->idle = kMtqBusy;
  ASSERT_TRUE(icdDrvReleaseContext(handle));
  EXPECT_EQ(queue->idle, kMtqIdle);
  EXPECT_EQ(queue->commandBuffers[0].limit - queue->commandBuffers[0].base, 32);
  EXPECT_EQ(queue->commandBuffers[1].limit - queue->commandBuffers[1].base, 32);
  EXPECT_EQ(queue->payloadBuffers[0].base, nullptr);
  EXPECT_EQ(queue->payloadBuffers[1].base, nullptr);

  // The next make-current grows them again, with the same two threads.
  const DWORD render = icdRenderThreadId;
  ASSERT_EQ(makeCurrent(dcOf(0), handle), &icdMtClientTable);
  EXPECT_EQ(queue->commandBuffers[0].limit - queue->commandBuffers[0].base, 0x100000);
  EXPECT_EQ(queue->payloadBuffers[1].limit - queue->payloadBuffers[1].base, 0x200000);
  EXPECT_EQ(gThreadCalls, 2);
  EXPECT_EQ(icdRenderThreadId, render);

  // A synchronous queue is left as it is at release.
  queue->mode = kMtqModeSynchronous;
  ASSERT_TRUE(icdDrvReleaseContext(handle));
  EXPECT_EQ(queue->commandBuffers[0].limit - queue->commandBuffers[0].base, 0x100000);
  queue->mode = 0;

  // Deleting the context stops its threads.
  EXPECT_TRUE(icdDeleteContext(handle));
  handles_.clear();
  EXPECT_EQ(icdRenderThreadId, 0u);
  EXPECT_EQ(icdBufferManagerThreadId, 0u);
}

class ThreadStartFailure : public QueueSelection, public ::testing::WithParamInterface<int> {};

TEST_P(ThreadStartFailure, LeavesTheContextSingleThreadedAndTheMakeCurrentSucceeds) {
  gFailThreadCall = GetParam();
  gCoversOutput = 1;
  uint32_t handle = newContext();
  IcdContext* context = contextOf(handle);
  SetLastError(0);
  ASSERT_EQ(makeCurrent(dcOf(0), handle), &icdClientStubTable);
  EXPECT_EQ(GetLastError(), zticd_test::systemErrorCode(87));
  EXPECT_EQ(context->commandQueue, nullptr);
  EXPECT_EQ(context->clientTable, &icdClientStubTable);
  EXPECT_EQ(icdCurrentClientTable.load(), icdClientStubTable.slots);
  EXPECT_EQ(multithreadRunning, 0u);
  EXPECT_EQ(context->glContext->multithreadRunning, 0u);
  EXPECT_EQ(context->isCurrent, 1);
  EXPECT_EQ(icdRenderThreadId, 0u);
  EXPECT_EQ(icdBufferManagerThreadId, 0u);
}

INSTANTIATE_TEST_SUITE_P(FailedCall, ThreadStartFailure, ::testing::Values(1, 2));

}  // namespace
}  // namespace zticd
