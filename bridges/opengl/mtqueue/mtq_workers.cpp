// The command queue's threads: the hand-over of full buffers from the
// application thread, the render thread that executes them, the buffer
// manager that swaps the buffers once both sides are done, and the start
// and stop of the two worker threads.
#include <initializer_list>

#include "context/gl_context.h"
#include "icd/icd_context.h"
#include "icd/wgl_swap.h"
#include "mtqueue/mtq_packets.h"
#include "mtqueue/mtq_queue.h"

namespace zticd {

DWORD icdRenderThreadId = 0;
DWORD icdBufferManagerThreadId = 0;
MtqCreateThreadFn mtqCreateThread = CreateThread;

namespace {

constexpr SIZE_T kRenderThreadStack = 0x200000;
constexpr int kThreadPriorityNormal = 0;

// A thread started with no context to serve (or one that must end before it
// runs) returns at once.
IcdContext* contextOf(LPVOID parameter) {
  auto* context = static_cast<IcdContext*>(parameter);
  return context && context->commandQueue && context->commandQueue->threadsRunning ? context : nullptr;
}

void report(MtCommandQueue* queue, uint32_t bit, bool exited) {
  EnterCriticalSection(&queue->reportLock);
  queue->reportedMask |= bit;
  if (exited) queue->exitedMask |= bit;
  LeaveCriticalSection(&queue->reportLock);
  WakeConditionVariable(&queue->reportCond);
}

void waitForFreeBuffer(MtCommandQueue* queue, uint32_t bit) {
  EnterCriticalSection(&queue->busyLock);
  while (queue->busyMask & bit) SleepConditionVariableCS(&queue->bufferFreeCond, &queue->busyLock, INFINITE);
  queue->busyMask |= bit;
  LeaveCriticalSection(&queue->busyLock);
}

void signalSync(MtCommandQueue* queue) {
  EnterCriticalSection(&queue->syncLock);
  queue->syncDoneMask = queue->consumerBit;
  LeaveCriticalSection(&queue->syncLock);
  WakeConditionVariable(&queue->syncCond);
}

void swapBuffers(MtCommandQueue* queue) {
  MtBufferSlot* command = queue->commandBuffers;
  const int toConsumer = queue->consumerStart == &command[0].base ? 1 : 0;
  // The render thread takes the buffer the producer filled, up to where the
  // producer stopped; the producer starts the other one afresh.
  MtBufferSlot* consumerSlot = &command[toConsumer];
  MtBufferSlot* producerSlot = &command[toConsumer ^ 1];
  queue->consumerStart = &consumerSlot->base;
  queue->consumerLimit = &consumerSlot->limit;
  queue->consumerEnd = &consumerSlot->cursor;
  queue->producerStart = &producerSlot->base;
  queue->producerLimit = &producerSlot->limit;
  queue->producerCursor = &producerSlot->cursor;
  producerSlot->cursor = producerSlot->base;

  MtBufferSlot* payload = queue->payloadBuffers;
  MtBufferSlot* nextPayload = queue->payloadStart == &payload[0].base ? &payload[1] : &payload[0];
  queue->payloadStart = &nextPayload->base;
  queue->payloadLimit = &nextPayload->limit;
  queue->payloadCursor = &nextPayload->cursor;
  nextPayload->cursor = nextPayload->base;
}

// Ends a worker that was created suspended and never ran: it finds no
// running queue and returns before it does anything else.
void abandonSuspended(HANDLE* thread) {
  if (!*thread) return;
  ResumeThread(*thread);
  WaitForSingleObject(*thread, INFINITE);
  CloseHandle(*thread);
  *thread = nullptr;
}

void forgetThreadId(DWORD* word, HANDLE thread) {
  if (thread && *word == GetThreadId(thread)) *word = 0;
}

void waitForThreadsToEnd(MtCommandQueue* queue) {
  for (HANDLE* thread : {&queue->renderThread, &queue->bufferManagerThread}) {
    if (!*thread) continue;
    WaitForSingleObject(*thread, INFINITE);
    forgetThreadId(&icdRenderThreadId, *thread);
    forgetThreadId(&icdBufferManagerThreadId, *thread);
    CloseHandle(*thread);
    *thread = nullptr;
  }
  queue->threadsRunning = 0;
}

// Writes a packet of internal opcode and size at the producer's cursor and
// advances the cursor past it; returns the packet.
uint8_t* queueInternal(MtCommandQueue* queue, uint16_t opcode, uint16_t size) {
  uint8_t* p = mtqPacketAt(queue);
  mtqPutHeader(p, opcode, size);
  *queue->producerCursor = p + size;
  return p;
}

// The exit packet needs a producer buffer; a queue whose buffers could not
// be allocated gets the smallest ones for it.
bool haveProducerBuffer(MtCommandQueue* queue) {
  if (queue->producerCursor && *queue->producerCursor) return true;
  return mtqAllocBuffers(queue, kMtqIdleCommandLength, 0) != FALSE;
}

}  // namespace

BOOL icdIsQueueWorkerThread(DWORD threadId) {
  return threadId != 0 && (threadId == icdRenderThreadId || threadId == icdBufferManagerThreadId);
}

MtCommandQueue* mtqCurrentQueue() {
  GlContext* gc = gcCurrent();
  IcdContext* context = gc ? gc->services.icdContext : nullptr;
  return context ? context->commandQueue : nullptr;
}

void mtqSubmitBuffer(MtCommandQueue* queue) {
  report(queue, queue->producerBit, false);
  waitForFreeBuffer(queue, queue->producerBit);
}

void mtqSubmitAndSync(MtCommandQueue* queue, uint16_t opcode) {
  report(queue, queue->producerBit, false);
  EnterCriticalSection(&queue->syncLock);
  while (queue->syncDoneMask != queue->consumerBit)
    SleepConditionVariableCS(&queue->syncCond, &queue->syncLock, INFINITE);
  queue->syncDoneMask = 0;
  LeaveCriticalSection(&queue->syncLock);
  // The swap that gave the render thread this buffer has cleared busyMask.
  EnterCriticalSection(&queue->busyLock);
  queue->busyMask |= queue->producerBit;
  LeaveCriticalSection(&queue->busyLock);
  queue->idle = queue->syncOpcodes[opcode];
}

DWORD WINAPI mtqRenderThreadProc(LPVOID parameter) {
  IcdContext* context = contextOf(parameter);
  if (!context) return 0;
  MtCommandQueue* queue = context->commandQueue;
  // The single-thread entry stubs find the GL context here.
  ztCurrentTeb.glContext = context->glContext;
  uint16_t last = kMtqOpNone;
  for (;;) {
    const uint8_t* p = *queue->consumerStart;
    const uint8_t* end = *queue->consumerEnd;
    while (p < end) {
      const uint16_t opcode = mtqGetU16(p, 0);
      const int16_t size = static_cast<int16_t>(mtqGetU16(p, 2));
      mtqDecodeTable[opcode < kMtqSyncOpcodeCount ? opcode : 0](p);
      last = opcode;
      if (size <= 0) break;  // a packet is never empty: nothing after it can be trusted
      p += size;
    }
    if (last < kMtqSyncOpcodeCount && queue->syncOpcodes[last]) {
      EnterCriticalSection(&queue->syncLock);
      queue->syncDoneMask |= queue->consumerBit;
      LeaveCriticalSection(&queue->syncLock);
      WakeConditionVariable(&queue->syncCond);
    }
    if (last == kMtqOpExit) {
      // The thread-detach handling that runs as the thread ends must not
      // find the context, which its owner may be destroying by then.
      ztCurrentTeb.glContext = nullptr;
      report(queue, queue->consumerBit, true);
      return 0;
    }
    report(queue, queue->consumerBit, false);
    waitForFreeBuffer(queue, queue->consumerBit);
  }
}

DWORD WINAPI mtqBufferManagerThreadProc(LPVOID parameter) {
  IcdContext* context = contextOf(parameter);
  if (!context) return 0;
  MtCommandQueue* queue = context->commandQueue;
  for (;;) {
    EnterCriticalSection(&queue->reportLock);
    while (queue->reportedMask != queue->bothBits && queue->exitedMask != queue->consumerBit)
      SleepConditionVariableCS(&queue->reportCond, &queue->reportLock, INFINITE);
    queue->reportedMask = 0;
    const bool exited = queue->exitedMask == queue->consumerBit;
    LeaveCriticalSection(&queue->reportLock);
    if (exited) break;
    swapBuffers(queue);
    EnterCriticalSection(&queue->busyLock);
    queue->busyMask = 0;
    LeaveCriticalSection(&queue->busyLock);
    WakeAllConditionVariable(&queue->bufferFreeCond);
  }
  signalSync(queue);
  return 0;
}

BOOL mtqStartWorkerThreads(IcdContext* context) {
  MtCommandQueue* queue = context ? context->commandQueue : nullptr;
  // The render thread starts by reading its buffer cells: a queue without
  // buffers cannot run.
  if (!queue || !queue->consumerStart) return FALSE;
  queue->threadsRunning = 0;
  DWORD bufferManagerId = 0;
  DWORD renderId = 0;
  queue->bufferManagerThread =
      mtqCreateThread(nullptr, 0, mtqBufferManagerThreadProc, context, CREATE_SUSPENDED, &bufferManagerId);
  queue->renderThread =
      mtqCreateThread(nullptr, kRenderThreadStack, mtqRenderThreadProc, context, CREATE_SUSPENDED, &renderId);
  if (!queue->bufferManagerThread || !queue->renderThread) {
    abandonSuspended(&queue->bufferManagerThread);
    abandonSuspended(&queue->renderThread);
    return FALSE;
  }
  // The ids are known before either thread runs, so their thread attach
  // already sees them as worker threads and installs no hooks.
  icdBufferManagerThreadId = bufferManagerId;
  icdRenderThreadId = renderId;
  SetThreadPriority(queue->bufferManagerThread, kThreadPriorityNormal);
  SetThreadPriority(queue->renderThread, kThreadPriorityNormal);
  queue->threadsRunning = 1;
  ResumeThread(queue->bufferManagerThread);
  ResumeThread(queue->renderThread);
  return TRUE;
}

uint8_t mtqStopRenderThreads(IcdContext* context) {
  mtqStopWorkers(context ? context->commandQueue : nullptr);
  return 0;
}

void mtqStopWorkers(MtCommandQueue* queue) {
  if (!queue || !queue->threadsRunning) return;
  if (!haveProducerBuffer(queue)) return;  // no buffer to carry the exit: the threads stay parked
  // Everything queued before the exit packet runs first: nothing is lost.
  mtqPut(queueInternal(queue, kMtqOpExit, 16), 8, queue);
  report(queue, queue->producerBit, false);
  EnterCriticalSection(&queue->syncLock);
  while (queue->syncDoneMask != queue->consumerBit)
    SleepConditionVariableCS(&queue->syncCond, &queue->syncLock, INFINITE);
  queue->syncDoneMask = 0;
  LeaveCriticalSection(&queue->syncLock);
  queue->idle = queue->syncOpcodes[kMtqOpExit];
  waitForThreadsToEnd(queue);
  // A later start begins with both sides waiting for the first swap again.
  queue->busyMask = 0xFFFFFFFFu;
  queue->reportedMask = 0;
  queue->exitedMask = 0;
  queue->idle = kMtqIdle;
}

uint8_t mtqFinish(IcdContext* context) {
  MtCommandQueue* queue = context ? context->commandQueue : nullptr;
  if (!queue || !queue->threadsRunning || !queue->producerCursor || !*queue->producerCursor)
    return static_cast<uint8_t>(kMtqIdle);
  queueInternal(queue, kMtqOpSync, 8);
  mtqSubmitAndSync(queue, kMtqOpSync);
  return queue->syncOpcodes[kMtqOpSync];
}

void mtqSyncCurrent() {
  GlContext* gc = gcCurrent();
  IcdContext* context = gc ? gc->services.icdContext : nullptr;
  MtCommandQueue* queue = context ? context->commandQueue : nullptr;
  if (queue && queue->threadsRunning && queue->idle != kMtqIdle) mtqFinish(context);
}

void mtqQueueSwapBuffers(IcdContext* context) {
  MtCommandQueue* queue = context ? context->commandQueue : nullptr;
  if (!queue || !queue->threadsRunning || !queue->producerCursor || !*queue->producerCursor) return;
  uint8_t* p = mtqPacketAt(queue);
  mtqPutHeader(p, kMtqOpSwap, 16);
  mtqPut(p, 8, context);
  mtqCommitPacket(queue, p, 16);
}

}  // namespace zticd
