// Swaps and presents: which drawables take part, how contexts are drained
// and notified, the present request handed to the runtime and its answer.
#include <thread>

#include "mtqueue/mtq_queue.h"
#include "wgl_swap_test_support.h"

namespace zticd_test {
namespace {

using zticd::icdSwapLayerBuffers;

uint32_t word(const std::vector<uint8_t>& bytes, int index) {
  uint32_t w;
  memcpy(&w, bytes.data() + 4 * index, 4);
  return w;
}

TEST_F(SwapTest, SwapIsRefusedWithoutADoubleBufferedWindowDrawableForEachPlane) {
  struct Case {
    const char* name;
    bool mainDouble;
    bool addOverlay;
    UINT planes;
  };
  const Case cases[] = {
      {"single-buffered main plane", false, false, zticd::kSwapMainPlane},
      {"overlay asked for, none exists", true, false, zticd::kSwapMainPlane | zticd::kSwapOverlayPlane1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    zticd::IcdDrawable* main = addDrawable(0, c.mainDouble);
    addContext(main);
    EXPECT_FALSE(icdSwapLayerBuffers(hdc_, c.planes));
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(gRequests.empty());
    TearDown();
    SetUp();
  }
  // A DC of a window the driver never drew to.
  EXPECT_FALSE(icdSwapLayerBuffers(hdc_, zticd::kSwapMainPlane));
  EXPECT_TRUE(gRequests.empty());
}

TEST_F(SwapTest, PresentRequestCarriesVersionLuidTokenAndWindowSize) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  FakeContext* c = addContext(main);
  makeCurrent(c);
  ASSERT_TRUE(icdSwapLayerBuffers(hdc_, zticd::kSwapMainPlane));
  ASSERT_EQ(gRequests.size(), 1u);
  const std::vector<uint8_t>& r = gRequests[0];
  EXPECT_EQ(word(r, 0), 2u);
  EXPECT_EQ(word(r, 1), 0u);
  EXPECT_EQ(word(r, 2), 0x11223344u);
  EXPECT_EQ(word(r, 3), 0x55667788u);
  EXPECT_NE(word(r, 4), 0u);  // the token id
  EXPECT_EQ(word(r, 5), 0u);
  EXPECT_EQ(word(r, 6), 0u);
  EXPECT_EQ(word(r, 7), 316u);
  EXPECT_EQ(word(r, 8), 239u);
  // The answer reached the draw drawable's present with flag 0, no target
  // and the runtime's back-end words, from the current context.
  ASSERT_EQ(countCalls("present"), 1u);
  EXPECT_EQ(gPresentContext, c->gc.get());
  for (const SwapCall& call : gCalls) {
    if (call.what != "present") continue;
    EXPECT_EQ(call.who, &main->device);
    EXPECT_EQ(call.a, 0u);
    EXPECT_EQ(call.c, 0u);
    EXPECT_EQ(call.d, 7u);
  }
  // The token is gone once the callback returned: a late answer is refused.
  zticd::PresentData late = {};
  late.tokenId = word(r, 4);
  EXPECT_FALSE(zticd::icdPresentBuffers(hdc_, &late));
  EXPECT_FALSE(zticd::icdPresentBuffers(hdc_, nullptr));
}

TEST_F(SwapTest, TwoContextsOnOneWindowAreDrainedPresentedOnceAndNotified) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  main->device.notifyAfterSwap = 1;
  FakeContext* first = addContext(main);
  FakeContext* second = addContext(main);
  // Both contexts run a command queue with its worker threads.
  for (FakeContext* c : {first, second}) {
    c->icd.commandQueue = zticd::mtqCreate();
    ASSERT_NE(c->icd.commandQueue, nullptr);
    ASSERT_TRUE(zticd::mtqAllocBuffers(c->icd.commandQueue, zticd::kMtqIdleCommandLength, 0));
    ASSERT_TRUE(zticd::mtqStartWorkerThreads(&c->icd));
  }
  first->icd.commandQueue->idle = zticd::kMtqBusy;  // as after a queued packet
  makeCurrent(first);
  EXPECT_TRUE(icdSwapLayerBuffers(hdc_, zticd::kSwapMainPlane));
  EXPECT_EQ(first->icd.commandQueue->idle, zticd::kMtqIdle);
  for (FakeContext* c : {first, second}) {
    zticd::mtqStopRenderThreads(&c->icd);
    zticd::mtqDestroy(c->icd.commandQueue);
    c->icd.commandQueue = nullptr;
  }
  EXPECT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(countCalls("present"), 1u);
  // Each context: event 8 (1 only for the current one), then 0x80 with 0.
  std::vector<std::pair<const void*, std::pair<uint32_t, uint32_t>>> notes;
  for (const SwapCall& call : gCalls)
    if (call.what == "notify") notes.push_back({call.who, {call.a, call.b}});
  ASSERT_EQ(notes.size(), 4u);
  for (const auto& n : notes) {
    bool isFirst = n.first == first->gc.get();
    if (n.second.first == zticd::kGcChangeSwap)
      EXPECT_EQ(n.second.second, isFirst ? 1u : 0u);
    else
      EXPECT_EQ(n.second, std::make_pair(zticd::kGcChangeDrawableAfterSwap, 0u));
  }
  // Notifications follow the present.
  EXPECT_EQ(gCalls.front().what, "runtime");
}

TEST_F(SwapTest, CurrentContextOnAnotherDisplaySourceCountsAsNone) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  FakeContext* c = addContext(main);
  c->gc->services.displaySource = displaySource_ + 1;
  makeCurrent(c);
  EXPECT_TRUE(icdSwapLayerBuffers(hdc_, zticd::kSwapMainPlane));
  for (const SwapCall& call : gCalls)
    if (call.what == "notify") EXPECT_EQ(call.b, 0u);
}

// Only the swapping thread's own context is drained: the queue of another
// context on the window (current on another thread, which alone may write
// into it) gets no packet from the swapping thread.
TEST_F(SwapTest, TheQueueOfAContextCurrentOnAnotherThreadIsLeftAlone) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  FakeContext* mine = addContext(main);
  FakeContext* theirs = addContext(main);
  for (FakeContext* c : {mine, theirs}) {
    c->icd.commandQueue = zticd::mtqCreate();
    ASSERT_NE(c->icd.commandQueue, nullptr);
    ASSERT_TRUE(zticd::mtqAllocBuffers(c->icd.commandQueue, zticd::kMtqIdleCommandLength, 0));
    ASSERT_TRUE(zticd::mtqStartWorkerThreads(&c->icd));
    c->icd.commandQueue->idle = zticd::kMtqBusy;  // as after a queued packet
  }
  uint8_t* theirCursor = *theirs->icd.commandQueue->producerCursor;
  makeCurrent(mine);
  EXPECT_TRUE(icdSwapLayerBuffers(hdc_, zticd::kSwapMainPlane));
  EXPECT_EQ(mine->icd.commandQueue->idle, zticd::kMtqIdle);
  EXPECT_EQ(theirs->icd.commandQueue->idle, zticd::kMtqBusy);
  EXPECT_EQ(*theirs->icd.commandQueue->producerCursor, theirCursor);
  EXPECT_EQ(countCalls("present"), 1u);
  for (FakeContext* c : {mine, theirs}) {
    zticd::mtqStopRenderThreads(&c->icd);
    zticd::mtqDestroy(c->icd.commandQueue);
    c->icd.commandQueue = nullptr;
  }
}

TEST_F(SwapTest, SingleMultithreadedCurrentContextHandsTheSwapToItsQueue) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  FakeContext* c = addContext(main);
  c->icd.commandQueue = zticd::mtqCreate();
  ASSERT_NE(c->icd.commandQueue, nullptr);
  ASSERT_TRUE(zticd::mtqAllocBuffers(c->icd.commandQueue, zticd::kMtqCommandLength, zticd::kMtqPayloadSize));
  ASSERT_TRUE(zticd::mtqStartWorkerThreads(&c->icd));
  makeCurrent(c);
  main->device.presentMode = 5;
  EXPECT_TRUE(icdSwapLayerBuffers(hdc_, zticd::kSwapMainPlane));
  zticd::mtqFinish(&c->icd);
  zticd::mtqStopRenderThreads(&c->icd);
  zticd::mtqDestroy(c->icd.commandQueue);
  c->icd.commandQueue = nullptr;
  // The queued swap: event 8 with 1 first, then the frame is presented.
  ASSERT_GE(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].what, "notify");
  EXPECT_EQ(gCalls[0].a, zticd::kGcChangeSwap);
  EXPECT_EQ(gCalls[0].b, 1u);
  EXPECT_EQ(countCalls("present"), 1u);
  EXPECT_EQ(main->device.presentMode, 0);
}

TEST_F(SwapTest, PresentBuffersRunsPendingUpdateAndTracksTheCompositionTarget) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  addContext(main);
  main->device.needsUpdate = 1;
  main->device.targetSeen = 1;
  gTarget[0] = 5;
  gTarget[1] = 6;
  gTarget[2] = 7;
  ASSERT_TRUE(icdSwapLayerBuffers(hdc_, zticd::kSwapMainPlane));
  EXPECT_EQ(countCalls("update"), 1u);
  EXPECT_EQ(main->device.needsUpdate, 0);
  EXPECT_EQ(main->presentTarget[0], 5u);
  EXPECT_EQ(main->presentTarget[2], 7u);
  EXPECT_EQ(main->device.targetSeen, 0);
  for (const SwapCall& call : gCalls)
    if (call.what == "present") EXPECT_EQ(call.b * 10 + call.c, 51u);  // target 5, has target
  // The same target again leaves the device's seen byte alone; no update.
  main->device.targetSeen = 1;
  gCalls.clear();
  ASSERT_TRUE(icdSwapLayerBuffers(hdc_, zticd::kSwapMainPlane));
  EXPECT_EQ(main->device.targetSeen, 1);
  EXPECT_EQ(countCalls("update"), 0u);
}

TEST_F(SwapTest, BothPlanesGoThroughThePresentPairOfTheOverlayDrawable) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  zticd::IcdDrawable* overlay = addDrawable(1, true);
  addContext(main);
  addContext(overlay);
  overlay->device.presentMode = 3;
  ASSERT_TRUE(icdSwapLayerBuffers(hdc_, zticd::kSwapMainPlane | zticd::kSwapOverlayPlane1));
  EXPECT_EQ(countCalls("pair"), 1u);
  EXPECT_EQ(countCalls("present"), 0u);
  EXPECT_EQ(overlay->device.presentMode, 0);
  EXPECT_EQ(countCalls("notify"), 2u);
  // An overlay drawable that lost its window cannot be swapped.
  overlay->window = nullptr;
  EXPECT_FALSE(icdSwapLayerBuffers(hdc_, zticd::kSwapOverlayPlane1));
}

TEST_F(SwapTest, PbufferPresentsItselfWithoutTheRuntime) {
  zticd::IcdDrawable* pbuffer = addDrawable(0, true);
  pbuffer->device.kind = zticd::kDrawablePbuffer;
  gPresentResult = 1;
  EXPECT_TRUE(zticd::icdPresentDrawable(pbuffer, hdc_, nullptr, 1, 0, 1));
  EXPECT_TRUE(gRequests.empty());
  ASSERT_EQ(countCalls("present"), 1u);
  EXPECT_EQ(gCalls[0].a, 1u);  // the present flag
}

TEST_F(SwapTest, GlCorePresentMarksItsPlaneAndPresentsWithFlagOne) {
  zticd::IcdDrawable* main = addDrawable(0, true);
  FakeContext* c = addContext(main);
  zticd::icdSwapDrawable(c->gc.get(), 9);
  EXPECT_EQ(main->device.presentMode, 9);
  ASSERT_EQ(countCalls("present"), 1u);
  for (const SwapCall& call : gCalls)
    if (call.what == "present") EXPECT_EQ(call.a, 1u);
  // A context drawing to no window presents nothing.
  gCalls.clear();
  main->window = nullptr;
  zticd::icdSwapDrawable(c->gc.get(), 2);
  EXPECT_TRUE(gCalls.empty());
}

}  // namespace
}  // namespace zticd_test
