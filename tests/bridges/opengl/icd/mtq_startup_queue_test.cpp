// The command queue as the WGL layer starts it: the sync-opcode table, the
// command and payload buffers in their two sizes, and the two worker
// threads, which start together or not at all.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dispatch/gl_dispatch.h"
#include "icd/icd_context.h"
#include "mtqueue/mtq_queue.h"

namespace zticd {
namespace {

int slotOf(const char* name) {
  for (int k = 0; k < kGlSlotCount; ++k)
    if (std::strcmp(GlNameTable[k], name) == 0) return k;
  return -1;
}

TEST(MtqSyncOpcodes, MarksExactlyTheCallsWhoseClientMemoryMustBeConsumedFirst) {
  MtCommandQueue* queue = mtqCreate();
  ASSERT_NE(queue, nullptr);
  // By GL name: the opcode is the dispatch slot + 9.
  const char* const syncCalls[] = {"Map1d",         "Map1f",         "Map2d",           "Map2f",
                                   "PixelMapfv",    "PixelMapuiv",   "PixelMapusv",     "ReadPixels",
                                   "ColorTable",    "ColorSubTable", "ConvolutionFilter1D",
                                   "ConvolutionFilter2D", "SeparableFilter2D", "SetInvariantEXT",
                                   "SetLocalConstantEXT"};
  int expected = 0;
  for (const char* name : syncCalls) {
    int slot = slotOf(name);
    ASSERT_GE(slot, 0) << name;
    EXPECT_EQ(queue->syncOpcodes[slot + kMtqOpcodeSlotBase], 1) << name;
    ++expected;
  }
  // The sync packet and the draws that copied client arrays.
  for (int opcode : {2, 4, 5, 6, 7, 8}) {
    EXPECT_EQ(queue->syncOpcodes[opcode], 1) << opcode;
    ++expected;
  }
  int marked = 0;
  for (uint8_t flag : queue->syncOpcodes) marked += flag;
  EXPECT_EQ(marked, expected);
  EXPECT_EQ(queue->syncOpcodes[3], 0);  // the swap packet does not wait
  mtqDestroy(queue);
}

struct BufferCase {
  uint32_t commandLength;
  uint32_t payloadSize;
};

class MtqBuffers : public ::testing::TestWithParam<BufferCase> {};

TEST_P(MtqBuffers, CommandBuffersHaveSlackAndPointersFollowTheBuffers) {
  const BufferCase c = GetParam();
  MtCommandQueue* queue = mtqCreate();
  ASSERT_NE(queue, nullptr);
  // A first sizing, then the one under test: the old buffers are freed
  // (ASan would report a leak otherwise) and nothing of them is kept.
  ASSERT_TRUE(mtqAllocBuffers(queue, kMtqCommandLength, kMtqPayloadSize));
  ASSERT_TRUE(mtqAllocBuffers(queue, c.commandLength, c.payloadSize));

  for (MtBufferSlot* b : {&queue->commandBuffers[0], &queue->commandBuffers[1]}) {
    ASSERT_NE(b->base, nullptr);
    EXPECT_EQ(b->limit - b->base, static_cast<ptrdiff_t>(c.commandLength));
    EXPECT_EQ(b->cursor, b->base);
    // A packet may run up to 260 bytes past the end mark.
    std::memset(b->base, 0xA5, c.commandLength + kMtqCommandSlack);
  }
  EXPECT_NE(queue->commandBuffers[0].base, queue->commandBuffers[1].base);
  EXPECT_EQ(queue->producerCursor, &queue->commandBuffers[0].cursor);
  EXPECT_EQ(queue->producerStart, &queue->commandBuffers[0].base);
  EXPECT_EQ(queue->producerLimit, &queue->commandBuffers[0].limit);
  EXPECT_EQ(queue->consumerEnd, &queue->commandBuffers[1].cursor);
  EXPECT_EQ(queue->consumerStart, &queue->commandBuffers[1].base);
  EXPECT_EQ(queue->consumerLimit, &queue->commandBuffers[1].limit);
  EXPECT_EQ(queue->payloadCursor, &queue->payloadBuffers[0].cursor);
  EXPECT_EQ(queue->payloadStart, &queue->payloadBuffers[0].base);
  EXPECT_EQ(queue->payloadLimit, &queue->payloadBuffers[0].limit);

  for (MtBufferSlot* b : {&queue->payloadBuffers[0], &queue->payloadBuffers[1]}) {
    if (c.payloadSize == 0) {
      EXPECT_EQ(b->base, nullptr);
      EXPECT_EQ(b->limit, nullptr);
      EXPECT_EQ(b->cursor, nullptr);
    } else {
      ASSERT_NE(b->base, nullptr);
      EXPECT_EQ(b->limit - b->base, static_cast<ptrdiff_t>(c.payloadSize));
      EXPECT_EQ(b->cursor, b->base);
      std::memset(b->base, 0x5A, c.payloadSize);
    }
  }
  mtqDestroy(queue);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MtqBuffers,
                         ::testing::Values(BufferCase{kMtqCommandLength, kMtqPayloadSize},
                                           BufferCase{kMtqIdleCommandLength, 0}, BufferCase{64, 128}));

// Payload space comes from the producer's payload buffer while the data
// ends strictly below its limit (the cursor moving by the size rounded up
// to 8), from the heap otherwise, and always from the heap without payload
// buffers.
TEST(MtqPayload, ComesFromThePayloadBufferWhileItEndsBelowTheLimitThenFromTheHeap) {
  MtCommandQueue* queue = mtqCreate();
  ASSERT_NE(queue, nullptr);
  ASSERT_TRUE(mtqAllocBuffers(queue, 64, 128));
  uint8_t* base = queue->payloadBuffers[0].base;
  struct Step {
    size_t size;
    uint32_t mustFree;
    ptrdiff_t at;      // offset in the buffer when it comes from there
    ptrdiff_t cursor;  // the cursor afterwards
  };
  const Step steps[] = {{100, 0, 0, 104}, {16, 0, 104, 120}, {8, 1, -1, 120}, {7, 0, 120, 128}, {0, 1, -1, 128}};
  for (const Step& s : steps) {
    const MtPayload p = mtqAllocPayload(queue, s.size);
    ASSERT_NE(p.data, nullptr) << s.size;
    EXPECT_EQ(p.mustFree, s.mustFree) << s.size;
    if (s.mustFree)
      std::free(p.data);
    else
      EXPECT_EQ(static_cast<uint8_t*>(p.data) - base, s.at) << s.size;
    EXPECT_EQ(*queue->payloadCursor - base, s.cursor) << s.size;
  }
  // A released queue has no payload buffers.
  ASSERT_TRUE(mtqAllocBuffers(queue, kMtqIdleCommandLength, 0));
  const MtPayload heap = mtqAllocPayload(queue, 4);
  EXPECT_EQ(heap.mustFree, 1u);
  ASSERT_NE(heap.data, nullptr);
  std::free(heap.data);
  mtqDestroy(queue);
}

// ---- worker threads ----

// A thread-creation stand-in that fails the n-th call and runs the other
// threads through a wrapper that notes when the real procedure ended.
struct ThreadLog {
  int failCall = 0;  // 1-based; 0: none fails
  int calls = 0;
  std::atomic<int> started{0};
  std::atomic<int> ended{0};
};
ThreadLog* gLog = nullptr;

struct Wrapped {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

DWORD WINAPI wrapperProc(LPVOID p) {
  Wrapped w = *static_cast<Wrapped*>(p);
  delete static_cast<Wrapped*>(p);
  ++gLog->started;
  DWORD result = w.start(w.parameter);
  ++gLog->ended;
  return result;
}

HANDLE WINAPI fakeCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                               LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (++gLog->calls == gLog->failCall) return nullptr;
  return CreateThread(attributes, stackSize, wrapperProc, new Wrapped{start, parameter}, flags, threadId);
}

class MtqWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog = &log_;
    mtqCreateThread = fakeCreateThread;
    context_.commandQueue = mtqCreate();
    ASSERT_NE(context_.commandQueue, nullptr);
    // The threads start on a queue whose buffers make-current has sized.
    ASSERT_TRUE(mtqAllocBuffers(context_.commandQueue, kMtqIdleCommandLength, 0));
  }
  void TearDown() override {
    mtqDestroy(context_.commandQueue);
    mtqCreateThread = CreateThread;
    gLog = nullptr;
    icdRenderThreadId = 0;
    icdBufferManagerThreadId = 0;
  }
  ThreadLog log_;
  IcdContext context_ = {};
};

TEST_F(MtqWorkers, StartDrainAndStopBothThreads) {
  ASSERT_TRUE(mtqStartWorkerThreads(&context_));
  MtCommandQueue* queue = context_.commandQueue;
  EXPECT_EQ(queue->threadsRunning, 1u);
  EXPECT_EQ(log_.calls, 2);
  EXPECT_NE(icdRenderThreadId, 0u);
  EXPECT_NE(icdBufferManagerThreadId, 0u);
  EXPECT_NE(icdRenderThreadId, icdBufferManagerThreadId);
  EXPECT_TRUE(icdIsQueueWorkerThread(icdRenderThreadId));
  EXPECT_TRUE(icdIsQueueWorkerThread(icdBufferManagerThreadId));
  EXPECT_FALSE(icdIsQueueWorkerThread(GetCurrentThreadId()));
  EXPECT_FALSE(icdIsQueueWorkerThread(0));

  // A drain returns once the render thread has executed the sync packet,
  // as often as asked.
  for (int i = 0; i < 3; ++i) {
    queue->idle = kMtqBusy;
    EXPECT_EQ(mtqFinish(&context_), 1);
    EXPECT_EQ(queue->idle, kMtqIdle);
  }

  mtqStopRenderThreads(&context_);
  EXPECT_EQ(queue->threadsRunning, 0u);
  EXPECT_EQ(log_.ended.load(), 2);
  EXPECT_EQ(icdRenderThreadId, 0u);
  EXPECT_EQ(icdBufferManagerThreadId, 0u);
  EXPECT_EQ(queue->renderThread, nullptr);
  // A drain without running threads returns at once.
  mtqFinish(&context_);
}

TEST_F(MtqWorkers, DestroyingAQueueWithRunningThreadsEndsThemFirst) {
  ASSERT_TRUE(mtqStartWorkerThreads(&context_));
  mtqDestroy(context_.commandQueue);
  context_.commandQueue = nullptr;
  EXPECT_EQ(log_.ended.load(), 2);
}

// Whichever of the two threads cannot be created, the other one has ended
// by the time the start reports failure: it never runs on the queue that
// the caller destroys next.
class MtqSiblingFailure : public MtqWorkers, public ::testing::WithParamInterface<int> {};

TEST_P(MtqSiblingFailure, TheThreadThatStartedEndsBeforeTheStartReturns) {
  log_.failCall = GetParam();
  EXPECT_FALSE(mtqStartWorkerThreads(&context_));
  MtCommandQueue* queue = context_.commandQueue;
  EXPECT_EQ(queue->threadsRunning, 0u);
  EXPECT_EQ(queue->renderThread, nullptr);
  EXPECT_EQ(queue->bufferManagerThread, nullptr);
  EXPECT_EQ(log_.started.load(), log_.ended.load());
  EXPECT_EQ(log_.ended.load(), 1);
  EXPECT_EQ(icdRenderThreadId, 0u);
  EXPECT_EQ(icdBufferManagerThreadId, 0u);
}

INSTANTIATE_TEST_SUITE_P(FailedCall, MtqSiblingFailure, ::testing::Values(1, 2));

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// Bytes the heap hands out at the moment (plain builds; under
// AddressSanitizer the leak check at exit reports nodes left behind). The
// nodes are 4 KB each; the test's own bookkeeping stays far below that.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return 0;
#else
  return mallinfo2().uordblks;
#endif
}

MtNameList* listWithNodes(int nodes, int32_t holders) {
  auto* list = static_cast<MtNameList*>(std::calloc(1, sizeof(MtNameList)));
  list->refCount = holders;
  for (int i = 0; i < nodes; ++i) {
    auto* node = static_cast<MtNameRange*>(std::malloc(4096));
    node->next = list->head;
    list->head = node;
  }
  return list;
}

// A shared name list is freed by its last holder, nodes and all; any other
// holder only gives up its count.
TEST(MtqNameLists, TheLastHolderFreesTheNodesWithTheList) {
  const size_t before = heapInUse();
  MtNameList* list = listWithNodes(3, 2);
  MtNameRange* first = list->head;
  icdReleaseNameList(list);
  EXPECT_EQ(list->refCount, 1);
  EXPECT_EQ(list->head, first);
  icdReleaseNameList(list);
  EXPECT_LT(heapInUse(), before + 4096);
  icdReleaseNameList(nullptr);
}

// Destroying a queue releases its three lists the same way.
TEST(MtqNameLists, QueueDestructionFreesTheNodesOfItsLists) {
  const size_t before = heapInUse();
  MtCommandQueue* queue = mtqCreate();
  ASSERT_NE(queue, nullptr);
  for (MtNameList* list : queue->nameLists) {
    for (int i = 0; i < 2; ++i) {
      auto* node = static_cast<MtNameRange*>(std::malloc(4096));
      node->next = list->head;
      list->head = node;
    }
  }
  mtqDestroy(queue);
  EXPECT_LT(heapInUse(), before + 4096);
}

}  // namespace
}  // namespace zticd
