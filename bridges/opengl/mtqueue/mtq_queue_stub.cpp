// Stand-in for the command queue: no queue and no worker thread exists until
// the queue lands.
#include "mtqueue/mtq_queue.h"

namespace zticd {

DWORD icdRenderThreadId = 0;
DWORD icdBufferManagerThreadId = 0;

BOOL icdIsQueueWorkerThread(DWORD threadId) {
  return threadId != 0 && (threadId == icdRenderThreadId || threadId == icdBufferManagerThreadId);
}

void mtqAllocBuffers(MtCommandQueue*, uint32_t, uint32_t) {}

}  // namespace zticd
