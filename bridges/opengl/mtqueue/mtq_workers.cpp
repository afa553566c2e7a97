// The command queue's two worker threads: their start (both or neither),
// the drain a client waits for, and their stop.
#include <initializer_list>

#include "icd/icd_context.h"
#include "mtqueue/mtq_queue.h"

namespace zticd {

DWORD icdRenderThreadId = 0;
DWORD icdBufferManagerThreadId = 0;
MtqCreateThreadFn mtqCreateThread = CreateThread;

namespace {

constexpr SIZE_T kRenderThreadStack = 0x200000;
constexpr int kThreadPriorityNormal = 0;

MtCommandQueue* queueOf(LPVOID context) {
  return context ? static_cast<IcdContext*>(context)->commandQueue : nullptr;
}

// Ends a worker that was created suspended and never ran: it wakes with the
// exit request already set and returns before it does anything else.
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

}  // namespace

BOOL icdIsQueueWorkerThread(DWORD threadId) {
  return threadId != 0 && (threadId == icdRenderThreadId || threadId == icdBufferManagerThreadId);
}

DWORD WINAPI mtqRenderThreadProc(LPVOID context) {
  MtCommandQueue* queue = queueOf(context);
  if (!queue) return 0;
  MtWorkerControl& w = queue->workers;
  EnterCriticalSection(&w.lock);
  while (!w.exitRequested) {
    if (w.drainCompleted != w.drainRequested) {
      // Everything queued before the drain request has run: nothing is
      // decoded yet, so the request is answered at once.
      w.drainCompleted = w.drainRequested;
      WakeAllConditionVariable(&w.done);
      continue;
    }
    SleepConditionVariableCS(&w.wake, &w.lock, INFINITE);
  }
  // Clients still waiting for a drain must not wait for an ended thread.
  w.drainCompleted = w.drainRequested;
  WakeAllConditionVariable(&w.done);
  LeaveCriticalSection(&w.lock);
  return 0;
}

DWORD WINAPI mtqBufferManagerThreadProc(LPVOID context) {
  MtCommandQueue* queue = queueOf(context);
  if (!queue) return 0;
  MtWorkerControl& w = queue->workers;
  EnterCriticalSection(&w.lock);
  while (!w.exitRequested) SleepConditionVariableCS(&w.wake, &w.lock, INFINITE);
  LeaveCriticalSection(&w.lock);
  return 0;
}

BOOL mtqStartWorkerThreads(IcdContext* context) {
  MtCommandQueue* queue = context ? context->commandQueue : nullptr;
  if (!queue) return FALSE;
  MtWorkerControl& w = queue->workers;
  w.exitRequested = 0;
  DWORD bufferManagerId = 0;
  DWORD renderId = 0;
  w.bufferManagerThread =
      mtqCreateThread(nullptr, 0, mtqBufferManagerThreadProc, context, CREATE_SUSPENDED, &bufferManagerId);
  w.renderThread =
      mtqCreateThread(nullptr, kRenderThreadStack, mtqRenderThreadProc, context, CREATE_SUSPENDED, &renderId);
  if (!w.bufferManagerThread || !w.renderThread) {
    w.exitRequested = 1;
    abandonSuspended(&w.bufferManagerThread);
    abandonSuspended(&w.renderThread);
    return FALSE;
  }
  // The ids are known before either thread runs, so their thread attach
  // already sees them as worker threads and installs no hooks.
  icdBufferManagerThreadId = bufferManagerId;
  icdRenderThreadId = renderId;
  SetThreadPriority(w.bufferManagerThread, kThreadPriorityNormal);
  SetThreadPriority(w.renderThread, kThreadPriorityNormal);
  queue->threadsRunning = 1;
  ResumeThread(w.bufferManagerThread);
  ResumeThread(w.renderThread);
  return TRUE;
}

void mtqStopRenderThreads(IcdContext* context) { mtqStopWorkers(context ? context->commandQueue : nullptr); }

void mtqStopWorkers(MtCommandQueue* queue) {
  if (!queue) return;
  MtWorkerControl& w = queue->workers;
  EnterCriticalSection(&w.lock);
  w.exitRequested = 1;
  WakeAllConditionVariable(&w.wake);
  LeaveCriticalSection(&w.lock);
  for (HANDLE* thread : {&w.renderThread, &w.bufferManagerThread}) {
    if (!*thread) continue;
    WaitForSingleObject(*thread, INFINITE);
    forgetThreadId(&icdRenderThreadId, *thread);
    forgetThreadId(&icdBufferManagerThreadId, *thread);
    CloseHandle(*thread);
    *thread = nullptr;
  }
  queue->threadsRunning = 0;
}

void mtqFinish(IcdContext* context) {
  MtCommandQueue* queue = context ? context->commandQueue : nullptr;
  if (!queue || !queue->threadsRunning) return;
  MtWorkerControl& w = queue->workers;
  EnterCriticalSection(&w.lock);
  const uint32_t serial = ++w.drainRequested;
  WakeAllConditionVariable(&w.wake);
  while (!w.exitRequested && static_cast<int32_t>(w.drainCompleted - serial) < 0)
    SleepConditionVariableCS(&w.done, &w.lock, INFINITE);
  LeaveCriticalSection(&w.lock);
}

}  // namespace zticd
