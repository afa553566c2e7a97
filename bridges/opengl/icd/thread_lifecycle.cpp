// The life of the threads of the process: each gets a record at thread
// attach (or lazily at its first make-current), and gives up its current
// context, its thread slot and its record at thread detach.
#include "hw/device/hw_driver.h"
#include "context/gl_context.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/wgl_make_current.h"
#include "icd/wgl_registry.h"
#include "immediate/vc_slot_buffers.h"
#include "mtqueue/mtq_queue.h"

#include <atomic>

namespace zticd {

namespace {

constexpr uint32_t kNotEnoughMemory = 8;
// Buffer sizes a released queue shrinks to: 32-byte command buffers, no payload.
constexpr uint32_t kIdleCommandLength = 32;
constexpr uint32_t kQueueSynchronous = 1;

// Makes the calling thread's real current context not current. FALSE when
// the context refuses to lose currency; everything then stays as it was.
BOOL releaseCurrentContext(GlContext* gc, IcdContext* context) {
  icdLock(&globalLock.cs);
  MtCommandQueue* queue = context->commandQueue;
  if (processAttached && queue && queue->threadsRunning && queue->mode != kQueueSynchronous) {
    // What the thread queued runs before the buffers shrink under it.
    if (queue->idle != kMtqIdle) mtqFinish(context);
    mtqAllocBuffers(queue, kIdleCommandLength, 0);
  }
  // A non-zero flag: an ordinary release, with pending batches flushed.
  if (!gc->procs.loseCurrent(gc, 1)) {
    icdUnlock(&globalLock.cs);
    return FALSE;
  }
  icdDropCurrentBindings(context);
  icdUnlock(&globalLock.cs);
  return TRUE;
}

}  // namespace

BOOL attachThread() {
  if (icdThreadRecordTls == TLS_OUT_OF_INDEXES) return FALSE;
  IcdThreadRecord* record = static_cast<IcdThreadRecord*>(TlsGetValue(icdThreadRecordTls));
  if (!record) {
    record = static_cast<IcdThreadRecord*>(icdAlloc(nullptr, sizeof(IcdThreadRecord)));
    if (!record) {
      icdSystemError(kNotEnoughMemory, "attachThread");
      return FALSE;
    }
    record->threadSlot = kNoThreadSlot;
    icdLock(&threadListLock.cs);
    record->next = icdThreadListHead;
    std::atomic_ref<IcdThreadRecord*>(icdThreadListHead).store(record, std::memory_order_relaxed);
    icdUnlock(&threadListLock.cs);
    TlsSetValue(icdThreadRecordTls, record);
  }

  if (!ztCurrentTeb.glContext) {
    ztCurrentTeb.glContext = dummyGlContext;
    gcInstallNoopDispatch();
  }

  DWORD threadId = GetCurrentThreadId();
  for (AdapterRecord* adapter : hwOpenAdapters) {
    if (!adapter || !adapter->threadOps.threadAttach) continue;
    if (!adapter->threadOps.threadAttach(adapter, threadId)) {
      icdUnlinkThreadRecord(record);
      icdReleaseThread(record);
      return FALSE;
    }
  }

  // The command queue's worker threads get no message hooks.
  if (icdIsQueueWorkerThread(threadId)) return TRUE;
  return attachMessageHook(record);
}

void icdUnlinkThreadRecord(IcdThreadRecord* record) {
  // Without a list (no process attach) there is no lock to take either. The
  // head is only tested here; another thread's attach may be storing it.
  if (!record || !std::atomic_ref<IcdThreadRecord*>(icdThreadListHead).load(std::memory_order_relaxed)) return;
  icdLock(&threadListLock.cs);
  for (IcdThreadRecord** link = &icdThreadListHead; *link != &icdThreadListEnd; link = &(*link)->next) {
    if (*link == record) {
      std::atomic_ref<IcdThreadRecord*>(*link).store(record->next, std::memory_order_relaxed);
      record->next = nullptr;
      break;
    }
  }
  icdUnlock(&threadListLock.cs);
}

BOOL icdReleaseThread(IcdThreadRecord* record) {
  GlContext* gc = static_cast<GlContext*>(ztCurrentTeb.glContext);
  if (gc && gc != dummyGlContext) {
    IcdContext* context = gc->services.icdContext;
    if (context && context->isCurrent && !releaseCurrentContext(gc, context)) return FALSE;
  }

  BOOL result = TRUE;
  if (record) {
    if (record->threadSlot != kNoThreadSlot) {
      vcFreeSlotBuffers(record->threadSlot);
      for (AdapterRecord* adapter : hwOpenAdapters) {
        if (!adapter || !adapter->threadOps.threadDetach) continue;
        if (!adapter->threadOps.threadDetach(adapter, record->threadSlot, icdDrawableFree)) return FALSE;
      }
      icdFreeThreadSlot(record->threadSlot);
      record->threadSlot = kNoThreadSlot;
    }
    if (!detachMessageHook(record)) result = FALSE;
    icdFree(nullptr, record->threadStorage);
    icdFree(nullptr, record);
  }

  if (icdThreadRecordTls != TLS_OUT_OF_INDEXES) TlsSetValue(icdThreadRecordTls, nullptr);
  return result;
}

BOOL icdThreadDetach() {
  if (icdThreadRecordTls == TLS_OUT_OF_INDEXES) return TRUE;
  IcdThreadRecord* record = static_cast<IcdThreadRecord*>(TlsGetValue(icdThreadRecordTls));
  icdUnlinkThreadRecord(record);
  return icdReleaseThread(record) ? TRUE : FALSE;
}

}  // namespace zticd
