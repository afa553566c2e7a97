// Make-current and release of a context on the calling thread.
//
// Binding order: the draw (and read) drawable is found or created, checked
// against the context's format and referenced; the GL context takes the
// drawables, sees the current display mode and geometry, and becomes current
// on the thread's slot; then the TEB slot and the context's owner are set and
// the window's thread gets the message hooks. Any failure after the
// drawables were referenced drops those references again.
#include "icd/wgl_make_current.h"

#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "icd/icd_drawable.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/mtq_startup.h"
#include "icd/wgl_hooks.h"
#include "icd/wgl_registry.h"
#include "mtqueue/mtq_queue.h"

namespace zticd {

int32_t icdMakeCurrentCount = 0;

namespace {

constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorInvalidPixelFormat = 2000;
constexpr char kCoreName[] = "wglDrvCliSetContext";
constexpr uint32_t kDescribeBytes = sizeof(ExtendedPixelFormat);

// What a DC of a make-current stands for: a window (with the pbuffer that
// owns the DC, if any) or a memory DC's bitmap.
struct DcTarget {
  HWND window;
  HGDIOBJ bitmap;
  bool isPbuffer;
};

// FALSE for a DC that is neither a window DC nor a memory DC.
bool classifyDc(HDC hdc, DcTarget* target) {
  *target = DcTarget{};
  switch (GetObjectType(hdc)) {
    case OBJ_DC:
      target->window = WindowFromDC(hdc);
      target->isPbuffer = icdFindPbufferOfDC(hdc) != nullptr;
      return true;
    case OBJ_MEMDC:
      target->bitmap = GetCurrentObject(hdc, OBJ_BITMAP);
      return true;
    default:
      return false;
  }
}

bool targetUsable(const DcTarget& target) { return target.window || target.bitmap; }

void adjustRefCount(IcdDrawable* drawable, int32_t delta) {
  icdLockDrawable(drawable);
  drawableAdjustRefCount(&drawable->device, delta);
  icdUnlockDrawable(drawable);
}

// Undoes the referencing (and, when made, the binding) of a failed
// make-current.
void undoBinding(IcdContext* context, bool bound) {
  IcdDrawable* draw = context->drawDrawable;
  IcdDrawable* read = context->readDrawable;
  if (bound) icdUnbindContextDrawables(draw, read, context);
  if (draw) adjustRefCount(draw, -1);
  if (read) adjustRefCount(read, -1);
  context->drawDrawable = nullptr;
  context->readDrawable = nullptr;
  context->window = nullptr;
}

// Drops one reference of a drawable that a release unbinds, deleting its
// lock when that freed it.
void releaseBoundDrawable(IcdDrawable* drawable) {
  if (!drawable) return;
  IcdLock* lock = icdDrawableLock(drawable);
  icdLockDrawable(drawable);
  BOOL freed = icdReleaseDrawable(drawable);
  if (freed) {
    if (lock) icdUnlock(&lock->cs);
    icdDestroyLock(lock);
    // The static drawable is never freed, only emptied: its next use must
    // not find the lock just deleted.
    if (drawable == &nullDrawable) nullDrawable.device.lock = nullptr;
  } else {
    icdUnlockDrawable(drawable);
  }
}

// Thread slot, thread record, and the GL context's make-current; then the
// queue's shadows, the TEB slot and the owner. FALSE (the caller undoes the
// binding) when the thread has no slot or record, or the GL context refuses.
bool makeGlContextCurrent(IcdContext* context, IcdDrawable* draw) {
  GlContext* gc = context->glContext;
  const DWORD threadId = GetCurrentThreadId();
  const int32_t slot = icdGetThreadSlot(threadId);
  if (slot == kNoThreadSlot) {
    // Every slot belongs to another thread: sharing one would let two
    // threads use the same per-slot storage.
    icdSystemError(kErrorNotEnoughMemory, kCoreName);
    return false;
  }
  IcdThreadRecord* record = icdCurrentThreadRecord();
  if (!record) return false;
  record->threadSlot = slot;
  // The GL sets its viewport and scissor box from the drawable at the
  // context's first make-current only.
  const bool firstMakeCurrent = gc && (gc->flags & kGcFlagNoMakeCurrentYet);
  if (!gc || !gc->procs.makeCurrent(gc, slot, &record->threadStorage)) return false;

  if (MtCommandQueue* queue = context->commandQueue) {
    queue->floatColor = static_cast<uint8_t>(draw->device.visual.floatMode);
    if (firstMakeCurrent) {
      const int32_t box[4] = {0, 0, draw->width, draw->height};
      for (int i = 0; i < 4; ++i) {
        queue->viewportShadow[i] = box[i];
        queue->scissorShadow[i] = box[i];
      }
      queue->knownMask |= kMtKnownViewport | kMtKnownScissor;
    }
  }
  ztCurrentTeb.glContext = gc;
  context->isCurrent = 1;
  context->ownerThread = threadId;
  return true;
}

}  // namespace

IcdThreadRecord* icdCurrentThreadRecord() {
  if (icdThreadRecordTls == TLS_OUT_OF_INDEXES) return nullptr;
  auto* record = static_cast<IcdThreadRecord*>(TlsGetValue(icdThreadRecordTls));
  if (record) return record;
  // A thread that existed before the driver was loaded gets its record now.
  if (!attachThread()) return nullptr;
  return static_cast<IcdThreadRecord*>(TlsGetValue(icdThreadRecordTls));
}

BOOL wglDrvCliSetContext(HDC drawDC, HDC readDC, uint32_t handle, const MakeCurrentFormats* formats) {
  IcdContext* context = icdFindContext(handle);
  const bool realContext = context && context != &dummyContext;

  DcTarget draw;
  if (!classifyDc(drawDC, &draw)) {
    icdSystemError(kErrorInvalidHandle, kCoreName);
    return FALSE;
  }
  if (draw.window && realContext) {
    // The context's own DC follows the window it is made current on.
    HWND ownWindow = context->hdc ? WindowFromDC(context->hdc) : nullptr;
    if (ownWindow != draw.window) {
      if (context->hdc) ReleaseDC(ownWindow, context->hdc);
      context->hdc = GetDC(draw.window);
    }
  }
  DcTarget read;
  if (readDC && !classifyDc(readDC, &read)) {
    icdSystemError(kErrorInvalidHandle, kCoreName);
    return FALSE;
  }

  if (handle == 0) return TRUE;
  if (!context || !targetUsable(draw) || (readDC && !targetUsable(read))) {
    icdSystemError(kErrorInvalidHandle, kCoreName);
    return FALSE;
  }
  if (context->isCurrent && context->ownerThread != GetCurrentThreadId()) {
    icdSystemError(kErrorInvalidParameter, kCoreName);
    return FALSE;
  }
  if (context->drawDrawable || context->readDrawable) {
    // Current on this thread with other drawables: those bindings go first,
    // so that no drawable keeps a reference to, or a link into, a context
    // that no longer uses it.
    IcdDrawable* oldDraw = context->drawDrawable;
    IcdDrawable* oldRead = context->readDrawable;
    icdUnbindContextDrawables(oldDraw, oldRead, context);
    context->drawDrawable = nullptr;
    context->readDrawable = nullptr;
    releaseBoundDrawable(oldDraw);
    releaseBoundDrawable(oldRead);
  }

  IcdDrawable* drawDrawable = icdFindOrCreateDrawable(&context->visual, drawDC, draw.window,
                                                      draw.isPbuffer ? kDrawablePbuffer : kDrawableWindow);
  if (!drawDrawable) {
    icdSystemError(kErrorInvalidHandle, kCoreName);
    return FALSE;
  }
  if (drawDrawable->pixelFormat == 0) drawDrawable->pixelFormat = formats->drawFormat;
  if (drawDrawable->device.kind != kDrawablePbuffer && drawDrawable->pixelFormat != context->pixelFormat) {
    icdSystemError(kErrorInvalidPixelFormat, kCoreName);
    return FALSE;
  }

  context->drawDrawable = drawDrawable;
  context->readDrawable = nullptr;
  adjustRefCount(drawDrawable, 1);

  IcdDrawable* readDrawable = nullptr;
  if (readDC) {
    readDrawable = icdFindOrCreateDrawable(&context->visual, readDC, read.window,
                                           read.isPbuffer ? kDrawablePbuffer : kDrawableWindow);
    if (!readDrawable) {
      undoBinding(context, false);
      icdSystemError(kErrorInvalidHandle, kCoreName);
      return FALSE;
    }
    if (readDrawable->pixelFormat == 0) readDrawable->pixelFormat = formats->readFormat;
    if (readDrawable->pixelFormat != context->pixelFormat &&
        formats->readRecord.descriptor.iPixelType != formats->contextRecord.descriptor.iPixelType) {
      undoBinding(context, false);
      icdSystemError(kErrorInvalidPixelFormat, kCoreName);
      return FALSE;
    }
    context->readDrawable = readDrawable;
    adjustRefCount(readDrawable, 1);
  }

  icdBindContextDrawables(drawDrawable, readDrawable, context);
  if (GlContext* gc = context->glContext) icdHandleDisplayModeChange(gc->services.adapter, gc->services.displaySource);
  icdUpdateDrawable(drawDrawable);
  if (readDrawable) icdUpdateDrawable(readDrawable);
  context->window = draw.window;

  if (!makeGlContextCurrent(context, drawDrawable)) {
    undoBinding(context, true);
    return FALSE;
  }

  IcdThreadRecord* record = icdCurrentThreadRecord();
  if (record && record->lastWindow != draw.window) {
    // A memory DC has no window and no thread to hook.
    if (draw.window) {
      DWORD windowThread = GetWindowThreadProcessId(draw.window, nullptr);
      if (windowThread != GetCurrentThreadId() && drawDrawable->device.kind != kDrawablePbuffer)
        icdHookWindowThread(drawDrawable, windowThread);
    }
    record->lastWindow = draw.window;
  }
  return TRUE;
}

BOOL icdMakeCurrentWithoutDrawable(uint32_t handle) {
  if (handle == 0) return TRUE;
  IcdContext* context = icdFindContext(handle);
  if (!context || context == &dummyContext) {
    icdSystemError(kErrorInvalidHandle, kCoreName);
    return FALSE;
  }
  if (context->majorVersion != 3) {
    icdSystemError(kErrorInvalidVersion, kCoreName);
    return FALSE;
  }
  if (context->isCurrent && context->ownerThread != GetCurrentThreadId()) {
    icdSystemError(kErrorInvalidParameter, kCoreName);
    return FALSE;
  }
  GlContext* gc = context->glContext;
  if (gc) {
    nullDrawable.device.adapterRecord = gc->services.adapter;
    nullDrawable.device.displaySource = gc->services.displaySource;
  }
  icdInitNullDrawable(context);
  context->drawDrawable = &nullDrawable;
  context->readDrawable = nullptr;
  icdBindContextDrawables(&nullDrawable, nullptr, context);
  if (!makeGlContextCurrent(context, &nullDrawable)) {
    icdUnbindContextDrawables(&nullDrawable, nullptr, context);
    context->drawDrawable = nullptr;
    context->window = nullptr;
    return FALSE;
  }
  return TRUE;
}

const GlDispatchTable* icdDrvSetContext(HDC hdc, uint32_t handle, IcdSetProcTableCallback setProcTable) {
  int32_t adapterIndex = -1;
  int32_t displaySource = -1;
  osQueryHdcAdapter(hdc, &adapterIndex, &displaySource);
  if (adapterIndex < 0 || adapterIndex >= kMaxOpenAdapters || displaySource < 0) {
    // Not a DC of a display this driver serves.
    icdSystemError(kErrorInvalidHandle, kCoreName);
    return nullptr;
  }
  AdapterRecord* adapter = hwOpenAdapters[adapterIndex];

  // The context is looked up under the lock, so that a deletion on another
  // thread cannot free it while this make-current reads it.
  icdLock(&globalLock.cs);
  IcdContext* context = icdFindContext(handle);
  PbufferRecord* pbuffer = icdFindPbufferOfDC(hdc);

  MakeCurrentFormats formats = {};
  formats.drawFormat = pbuffer ? pbuffer->pixelFormat : icdDcPixelFormat(hdc);
  formats.readFormat = 1;
  if (adapter && adapter->wglOps.describePixelFormat) {
    auto describe = adapter->wglOps.describePixelFormat;
    describe(adapter, displaySource, formats.drawFormat, kDescribeBytes, &formats.drawRecord, 0);
    describe(adapter, displaySource, formats.readFormat, kDescribeBytes, &formats.readRecord, 0);
    if (context) describe(adapter, displaySource, context->pixelFormat, kDescribeBytes, &formats.contextRecord, 0);
  }

  if (context) {
    IcdDrawable* draw = context->drawDrawable;
    GlContext* gc = context->glContext;
    // The same context again on the same DC: nothing to bind.
    if (draw && draw->hdc == hdc && !context->readDrawable && gc && ztCurrentTeb.glContext == gc) {
      const GlDispatchTable* table = context->clientTable;
      icdUnlock(&globalLock.cs);
      return table;
    }
  }

  // Another context still current on this thread (made current without a
  // release in between) gives up its bindings first, as a release would:
  // otherwise it keeps its drawable references and stays marked current,
  // and deleting it later would release this one instead.
  if (handle != 0 && context && context != &dummyContext) {
    GlContext* current = gcCurrent();
    if (current && current != dummyGlContext && current != context->glContext && !icdDrvReleaseContext(0)) {
      icdUnlock(&globalLock.cs);
      return nullptr;
    }
  }

  ++icdMakeCurrentCount;
  // Success implies a context: handle 0 found the dummy one.
  if (!wglDrvCliSetContext(hdc, nullptr, handle, &formats) || !context) {
    icdUnlock(&globalLock.cs);
    return nullptr;
  }
  context->setProcTable = setProcTable;
  if (handle == 0) gcInstallNoopDispatch();
  icdSelectClientTable(context);
  const GlDispatchTable* table = context->clientTable;
  icdUnlock(&globalLock.cs);
  return table;
}

void icdDropCurrentBindings(IcdContext* context) {
  // Each binding took its own reference, the read one too when it is the
  // draw drawable: both are dropped.
  IcdDrawable* draw = context->drawDrawable;
  IcdDrawable* read = context->readDrawable;
  icdUnbindContextDrawables(draw, read, context);
  context->drawDrawable = nullptr;
  context->readDrawable = nullptr;
  releaseBoundDrawable(draw);
  releaseBoundDrawable(read);
  context->isCurrent = 0;
  context->ownerThread = kNoOwnerThread;
  context->window = nullptr;
  ztCurrentTeb.glContext = dummyGlContext;
}

BOOL icdDrvReleaseContext(uint32_t) {
  GlContext* gc = gcCurrent();
  if (!gc || gc == dummyGlContext) return TRUE;
  IcdContext* context = gc->services.icdContext;
  if (!context) return TRUE;

  icdLock(&globalLock.cs);
  MtCommandQueue* queue = context->commandQueue;
  if (queue && queue->threadsRunning && queue->mode != kMtqModeSynchronous) {
    mtqFinish(context);
    mtqAllocBuffers(queue, kMtqIdleCommandLength, 0);
  }
  if (!gc->procs.loseCurrent(gc, 1)) {
    icdUnlock(&globalLock.cs);
    return FALSE;
  }
  icdDropCurrentBindings(context);
  --icdMakeCurrentCount;
  icdUnlock(&globalLock.cs);
  return TRUE;
}

}  // namespace zticd
