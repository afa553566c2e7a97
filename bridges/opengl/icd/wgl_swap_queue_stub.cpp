// LEAST STAND-IN for the command queue's swap packet, until the queue's
// packet encoding and the render thread's decoder land (then the queue's own
// mtqQueueSwapBuffers replaces this file). Without a packet to queue, the
// swap drains the queue and runs the render thread's swap at once on the
// calling thread: the frame is presented in order, only earlier than the
// queued form would present it.
#include "icd/wgl_swap.h"
#include "mtqueue/mtq_queue.h"

namespace zticd {

void mtqQueueSwapBuffers(IcdContext* context) {
  mtqFinish(context);
  icdSwapOnRenderThread(context);
}

}  // namespace zticd
