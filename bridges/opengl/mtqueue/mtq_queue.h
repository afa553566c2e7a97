// The multithreaded command queue, as far as the WGL layer's thread life
// reaches it: the queue's state words, its buffer sizing and its worker
// threads.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct MtCommandQueue {
  uint32_t threadsRunning;  // 1 once both worker threads are started
  uint32_t mode;            // 1 = synchronous
};

// Ids of the queue's two worker threads (0 while none runs); they get no
// message hooks.
extern DWORD icdRenderThreadId;
extern DWORD icdBufferManagerThreadId;

// TRUE when the thread is one of the queue's worker threads.
BOOL icdIsQueueWorkerThread(DWORD threadId);
// (Re)allocates the queue's command and payload buffers.
void mtqAllocBuffers(MtCommandQueue* queue, uint32_t commandLength, uint32_t payloadSize);

}  // namespace zticd
