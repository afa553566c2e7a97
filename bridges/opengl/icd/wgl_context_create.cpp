// Context creation and deletion: DrvCreateLayerContext, DrvDeleteContext,
// the GL context's creation and destruction, and the deletion of every
// context at process detach.
#include "context/gl_context.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/mtq_startup.h"
#include "icd/wgl_extension_table.h"
#include "icd/wgl_make_current.h"
#include "icd/wgl_registry.h"
#include "mtqueue/mtq_queue.h"

namespace zticd {

int32_t icdContextCount = 0;
int32_t icdLowestLayerPlane = 0;
int32_t icdHighestLayerPlane = 0;

namespace {

// The next context handle; handles are never reused.
uint32_t nextContextHandle = 1;

constexpr uint32_t kErrorNoFormat = 2000;
constexpr uint32_t kErrorOutOfMemory = 8;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorFailure = 0xC0000000u;

struct GlobalGuard {
  GlobalGuard() { icdLock(&globalLock.cs); }
  ~GlobalGuard() { icdUnlock(&globalLock.cs); }
};

AdapterRecord* adapterAt(int32_t index) {
  return (index >= 0 && index < kMaxOpenAdapters) ? hwOpenAdapters[index] : nullptr;
}

uint32_t failCreate(IcdContext* context, uint32_t code, const char* name) {
  icdFree(nullptr, context);
  icdSystemError(code, name);
  return 0;
}

// Releases a context's own DC the way it was obtained.
void releaseOwnDC(HDC hdc) {
  if (!hdc) return;
  if (GetObjectType(hdc) == OBJ_MEMDC)
    DeleteDC(hdc);
  else
    ReleaseDC(WindowFromDC(hdc), hdc);
}

}  // namespace

int32_t icdGdiPixelFormat(HDC hdc) { return GetPixelFormat(hdc); }

uint32_t icdCreateLayerContext(HDC hdc, int32_t layerPlane) {
  const int32_t format = icdDcPixelFormat(hdc);
  if (format == 0) {
    icdError("wglCreateLayerContext: the DC has no pixel format (SetPixelFormat was not called or failed)\n");
    icdSystemError(kErrorNoFormat, "wglCreateLayerContext");
    return 0;
  }
  auto* context = static_cast<IcdContext*>(icdAlloc(nullptr, sizeof(IcdContext)));
  if (!context) {
    icdSystemError(kErrorOutOfMemory, "wglCreateLayerContext");
    return 0;
  }
  int32_t adapterIndex = -1;
  int32_t source = -1;
  osQueryHdcAdapter(hdc, &adapterIndex, &source);
  AdapterRecord* adapter = adapterAt(adapterIndex);
  if (adapterIndex == -1 || source == -1 || !adapter) {
    // The usual reason a program's first context fails: the machine has no
    // adapter for the driver to run on.
    bool anyAdapter = false;
    for (int32_t i = 0; i < kMaxOpenAdapters; ++i) anyAdapter = anyAdapter || hwOpenAdapters[i];
    icdError(anyAdapter ? "wglCreateLayerContext: the DC's display is on no adapter of this driver\n"
                        : "wglCreateLayerContext: no display adapter is open (the kernel display driver did not "
                          "start or found no adapter)\n");
    return failCreate(context, kErrorNoFormat, "wglCreateLayerContext");
  }
  if (!adapter->wglOps.describePixelFormat ||
      adapter->wglOps.describePixelFormat(adapter, source, format, sizeof(ExtendedPixelFormat),
                                          &context->pixelFormatRecord, 0) == 0)
    return failCreate(context, kErrorNoFormat, "wglCreateLayerContext");
  context->pixelFormatRecord.descriptor.iLayerType = 0;

  if (layerPlane != 0) {
    if (layerPlane < icdLowestLayerPlane) icdLowestLayerPlane = layerPlane;
    if (layerPlane > icdHighestLayerPlane) icdHighestLayerPlane = layerPlane;
    LAYERPLANEDESCRIPTOR plane = {};
    if (!adapter->wglOps.describeLayerPlane ||
        !adapter->wglOps.describeLayerPlane(adapter, source, format, layerPlane, sizeof(plane), &plane))
      return failCreate(context, kErrorNoFormat, "wglCreateLayerContext");
    icdRecordFromLayerPlane(&plane, layerPlane, &context->pixelFormatRecord);
    // The reserved byte says "layer plane" for drawables; the context's record
    // keeps the descriptor's own.
    context->pixelFormatRecord.descriptor.bReserved = 0;
  }

  GlobalGuard guard;
  context->pixelFormat = format;
  context->handle = nextContextHandle++;
  context->isCurrent = 0;
  context->ownerThread = kNoOwnerThread;

  switch (GetObjectType(hdc)) {
    case OBJ_DC: context->hdc = GetDC(WindowFromDC(hdc)); break;
    case OBJ_MEMDC: context->hdc = CreateCompatibleDC(hdc); break;
    default: return failCreate(context, kErrorFailure, "wglCreateContext");
  }
  if (!context->hdc) return failCreate(context, kErrorFailure, "wglCreateContext");
  if (!icdCreateGlContext(context)) {
    icdDestroyGlContext(context);
    releaseOwnDC(context->hdc);
    return failCreate(context, kErrorFailure, "wglCreateContext");
  }
  ++icdContextCount;
  icdLinkContext(context);
  return context->handle;
}

BOOL icdCreateGlContext(IcdContext* context) {
  icdBuildVisual(&context->pixelFormatRecord, &context->visual);
  int32_t adapterIndex = -1;
  int32_t source = -1;
  osQueryHdcAdapter(context->hdc, &adapterIndex, &source);
  icdServiceTableTemplate.adapter = adapterAt(adapterIndex);
  icdServiceTableTemplate.adapterIndex = adapterIndex;
  icdServiceTableTemplate.displaySource = source;
  icdServiceTableTemplate.icdContext = context;
  context->glContext = gcCreate(&icdServiceTableTemplate, &context->visual);
  // The template's context word marks the dummy context when 0: it must not
  // keep pointing at this one.
  icdServiceTableTemplate.icdContext = nullptr;
  if (context->glContext && multithreadAllowed) context->commandQueue = mtqCreate();
  icdBuildWglExtensionString(context);
  return context->glContext != nullptr;
}

BOOL icdDestroyGlContext(IcdContext* context) {
  // The render thread runs what is still queued before it ends, and must
  // have ended before the GL context it executes on is freed: at process
  // detach too, where the driver's code goes away next.
  if (context->commandQueue && context->commandQueue->threadsRunning) mtqStopRenderThreads(context);
  if (processAttached && context->commandQueue)
    icdCurrentClientTable.store(icdClientStubTable.slots, std::memory_order_relaxed);
  int32_t result = 1;
  if (GlContext* gc = context->glContext) {
    result = gc->procs.destroy(gc);
    if (result) context->glContext = nullptr;
  }
  if (context->commandQueue) {
    mtqDestroy(context->commandQueue);
    context->commandQueue = nullptr;
  }
  return result != 0;
}

BOOL icdDeleteContext(uint32_t handle) {
  // The lookup, the "current on another thread" decision and the unlinking
  // happen under globalLock, which make-current holds while it finds and
  // binds a context: two deletions, or a deletion and a make-current or
  // release on another thread, can never both reach the same context.
  GlobalGuard guard;
  IcdContext* context = (processAttached && handle != 0) ? icdFindContext(handle) : nullptr;
  if (!context) {
    icdSystemError(kErrorInvalidHandle, "wglDeleteContext");
    return FALSE;
  }
  if (context->isCurrent) {
    if (context->ownerThread != GetCurrentThreadId()) return FALSE;
    if (!icdDrvReleaseContext(handle)) return FALSE;
  }
  if (!icdDestroyGlContext(context)) {
    icdSystemError(kErrorFailure, "wglDeleteContext");
    return FALSE;
  }
  // The handle stops resolving before the record is freed.
  icdUnlinkContext(context);
  releaseOwnDC(context->hdc);
  context->hdc = nullptr;
  if (icdContextCount-- == 1) multithreadResetPending = 1;
  icdFree(nullptr, context);
  return TRUE;
}

namespace {

// Frees a drawable's reference, deleting its lock when that freed it.
void releaseDrawableRef(IcdDrawable* drawable) {
  if (!drawable) return;
  IcdLock* lock = icdDrawableLock(drawable);
  if (lock) icdLock(&lock->cs);
  const bool freed = icdReleaseDrawable(drawable) != FALSE;
  if (lock) {
    icdUnlock(&lock->cs);
    if (freed && drawable != &nullDrawable) icdDestroyLock(lock);
  }
}

}  // namespace

BOOL icdDeleteAllContexts() {
  GlobalGuard guard;
  icdLock(&contextListLock.cs);
  BOOL result = TRUE;
  while (IcdContext* context = dummyContext.next) {
    if (context->isCurrent) {
      GlContext* gc = context->glContext;
      if (gc && gc->procs.loseCurrent) gc->procs.loseCurrent(gc, 0);
      IcdDrawable* draw = context->drawDrawable;
      IcdDrawable* read = context->readDrawable;
      icdUnbindContextDrawables(draw, read, context);
      releaseDrawableRef(draw);
      if (read != draw) releaseDrawableRef(read);
      context->drawDrawable = context->readDrawable = nullptr;
      context->isCurrent = 0;
      context->ownerThread = kNoOwnerThread;
      context->window = nullptr;
      ztCurrentTeb.glContext = dummyGlContext;
    }
    if (!icdDestroyGlContext(context)) {
      icdSystemError(kErrorFailure, "wglDeleteContext");
      result = FALSE;
      break;
    }
    releaseOwnDC(context->hdc);
    icdUnlinkContext(context);
    icdFree(nullptr, context);
    --icdContextCount;
  }
  icdUnlock(&contextListLock.cs);
  if (result) {
    // The process's numbering ends with the process: a driver loaded again
    // starts from 1, as a freshly mapped module would.
    nextContextHandle = 1;
    icdLowestLayerPlane = icdHighestLayerPlane = 0;
  }
  return result;
}

}  // namespace zticd
