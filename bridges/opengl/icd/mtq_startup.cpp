// The multithreading decision at make-current. The first selection of the
// process (or the first after every context was deleted) decides: a context
// keeps its queue when its window covers its output or windowed
// multithreading is on; later contexts follow that first verdict.
#include "icd/mtq_startup.h"

#include "context/gl_context.h"
#include "hw/device/hw_driver.h"
#include "icd/icd_context.h"
#include "icd/icd_drawable.h"
#include "icd/icd_log.h"
#include "icd/wgl_registry.h"
#include "mtqueue/mtq_queue.h"

namespace zticd {

uint32_t multithreadResetPending = 1;
uint32_t multithreadRunning = 1;
uint32_t windowMultithreadSetting = 0;

namespace {

constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kNotEnoughMemory = 8;
constexpr char kStartThreadsName[] = "wglCreateMtRenderThreads";

// A swap on another thread reads the queue of every context drawing to the
// window under the drawable's lock: the queue leaves the context under that
// lock, and its workers are stopped and it is freed after.
void dropQueue(IcdContext* context) {
  IcdDrawable* draw = context->drawDrawable;
  icdLockDrawable(draw);
  MtCommandQueue* queue = context->commandQueue;
  context->commandQueue = nullptr;
  icdUnlockDrawable(draw);
  mtqDestroy(queue);
}

void useSingleThreadTable(IcdContext* context) {
  context->clientTable = &icdClientStubTable;
  icdCurrentClientTable.store(icdClientStubTable.slots, std::memory_order_relaxed);
}

bool keepsQueue(const IcdContext* context) {
  if (multithreadResetPending) {
    const IcdDrawable* draw = context->drawDrawable;
    return (draw && draw->device.fullScreen) || windowMultithreadSetting ||
           hwSettings.ZTGDW_OGL_ENABLEWINDOWMTON;
  }
  return multithreadRunning != 0;
}

}  // namespace

void icdSelectClientTable(IcdContext* context) {
  if (context->commandQueue && !keepsQueue(context)) dropQueue(context);

  MtCommandQueue* queue = context->commandQueue;
  if (!queue) {
    useSingleThreadTable(context);
    multithreadRunning = 0;
    multithreadResetPending = 0;
    return;
  }

  // The buffers are not replaced under packets the render thread has yet to run.
  if (queue->threadsRunning && queue->idle != kMtqIdle) mtqFinish(context);
  if (!mtqAllocBuffers(queue, kMtqCommandLength, kMtqPayloadSize)) {
    // A queue without its buffers cannot carry a call: the context goes on
    // single-threaded.
    dropQueue(context);
    multithreadRunning = 0;
    useSingleThreadTable(context);
    icdSystemError(kNotEnoughMemory, kStartThreadsName);
  } else if (!queue->threadsRunning) {
    if (mtqStartWorkerThreads(context)) {
      multithreadRunning = 1;
    } else {
      dropQueue(context);
      multithreadRunning = 0;
      useSingleThreadTable(context);
      icdSystemError(kInvalidParameter, kStartThreadsName);
    }
  }

  queue = context->commandQueue;
  if (queue) {
    context->clientTable = &icdMtClientTable;
    icdCurrentClientTable.store(icdMtClientTable.slots, std::memory_order_relaxed);
  }
  GlContext* gc = context->glContext;
  if (gc && gc->procs.setMultithreadState)
    gc->procs.setMultithreadState(gc, queue && queue->threadsRunning ? 1 : 0);
  multithreadResetPending = 0;
}

}  // namespace zticd
