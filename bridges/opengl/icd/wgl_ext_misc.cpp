// WGL_ARB_make_current_read and the compute-sharing interface: thin entry
// points in front of the make-current core and the GL context's sharing
// procedures.
#include "icd/wgl_ext_misc.h"

#include "hw/device/hw_driver.h"
#include "context/gl_context.h"
#include "icd/icd_context.h"
#include "icd/icd_drawable.h"
#include "icd/icd_process.h"
#include "icd/mtq_startup.h"
#include "icd/wgl_ext_entries.h"
#include "icd/wgl_make_current.h"
#include "icd/wgl_registry.h"

namespace zticd {

namespace {

constexpr int32_t kClShareFound = 0;
constexpr int32_t kClShareNoContext = 7;
constexpr uint32_t kErrorInvalidHandle = 6;

// The format block of a make-current with separate draw and read DCs.
void describeFormats(HDC drawDc, HDC readDc, AdapterRecord* drawAdapter, int32_t drawSource,
                     AdapterRecord* readAdapter, const IcdContext* context, MakeCurrentFormats* formats) {
  *formats = MakeCurrentFormats{};
  formats->drawFormat = icdDcPixelFormat(drawDc);
  formats->readFormat = readDc ? icdDcPixelFormat(readDc) : 0;
  constexpr uint32_t bytes = sizeof(ExtendedPixelFormat);
  if (drawAdapter && drawAdapter->wglOps.describePixelFormat) {
    drawAdapter->wglOps.describePixelFormat(drawAdapter, drawSource, formats->drawFormat, bytes,
                                            &formats->drawRecord, 0);
    drawAdapter->wglOps.describePixelFormat(drawAdapter, drawSource, context->pixelFormat, bytes,
                                            &formats->contextRecord, 0);
  }
  if (readDc && readAdapter && readAdapter->wglOps.describePixelFormat)
    readAdapter->wglOps.describePixelFormat(readAdapter, 0, formats->readFormat, bytes, &formats->readRecord, 0);
}

AdapterRecord* openAdapter(int32_t index) {
  return index >= 0 && index < kMaxOpenAdapters ? hwOpenAdapters[index] : nullptr;
}

// The binding asked for is the one the calling thread already has.
bool alreadyBound(const IcdContext* context, HDC drawDc, HDC readDc) {
  if (!context || !context->glContext || gcCurrent() != context->glContext) return false;
  const IcdDrawable* draw = context->drawDrawable;
  if (!draw || draw->hdc != drawDc) return false;
  const IcdDrawable* read = context->readDrawable;
  return read ? read->hdc == readDc : readDc == drawDc;
}

}  // namespace

BOOL wglMakeContextCurrentARB(HDC drawDc, HDC readDc, HGLRC hglrc) {
  // The context is resolved as wglMakeCurrent resolves it (through the
  // runtime) and looked up under the lock that deletion takes.
  const uint32_t handle = icdHandleOfRuntimeContext(hglrc);
  icdLock(&globalLock.cs);
  // Null releases (handle 0 finds the dummy context); a context the
  // runtime does not know is refused.
  IcdContext* context = hglrc && !handle ? nullptr : icdFindContext(handle);
  if (hglrc && (!context || context == &dummyContext)) {
    // A handle never issued (or already deleted) changes nothing.
    icdUnlock(&globalLock.cs);
    SetLastError(kErrorInvalidHandle);
    return FALSE;
  }
  if (alreadyBound(context, drawDc, readDc)) {
    icdUnlock(&globalLock.cs);
    return TRUE;
  }

  GlContext* current = gcCurrent();
  IcdContext* currentContext = current && current != dummyGlContext ? current->services.icdContext : nullptr;
  icdDrvReleaseContext(currentContext ? currentContext->handle : 0);
  if (!context) {
    icdUnlock(&globalLock.cs);
    return FALSE;
  }
  if (readDc == drawDc) readDc = nullptr;

  BOOL result = FALSE;
  if (!drawDc && !readDc) {
    result = icdMakeCurrentWithoutDrawable(handle);
  } else {
    int32_t drawAdapter = -1;
    int32_t drawSource = -1;
    osQueryHdcAdapter(drawDc, &drawAdapter, &drawSource);
    int32_t readAdapter = drawAdapter;
    int32_t readSource = 0;
    if (readDc) osQueryHdcAdapter(readDc, &readAdapter, &readSource);
    // The read DC must be on display source 0 of its adapter.
    if (drawAdapter == -1 || drawSource == -1 || readAdapter == -1 || readSource != 0) {
      icdUnlock(&globalLock.cs);
      return FALSE;
    }
    MakeCurrentFormats formats;
    describeFormats(drawDc, readDc, openAdapter(drawAdapter), drawSource, openAdapter(readAdapter), context,
                    &formats);
    result = wglDrvCliSetContext(drawDc, readDc, handle, &formats);
  }

  // The runtime installs the context's client table for the thread; a
  // failed make-current leaves the thread without a context and its table
  // is not handed out.
  if (result) icdSelectClientTable(context);
  icdUnlock(&globalLock.cs);
  if (result && context->setProcTable) context->setProcTable(context->clientTable);
  return result;
}

HDC wglGetCurrentReadDCARB() {
  icdLock(&globalLock.cs);
  GlContext* gc = gcCurrent();
  IcdContext* context = gc && gc != dummyGlContext ? gc->services.icdContext : nullptr;
  HDC hdc = context && context->readDrawable ? context->readDrawable->hdc : nullptr;
  icdUnlock(&globalLock.cs);
  return hdc;
}

int32_t wglInitializeInterfaceForCL(void* interface) {
  // Nothing to fill: refuse rather than write through a null pointer.
  if (!interface) return 1;
  auto* record = static_cast<ClSharingInterface*>(interface);
  record->getSharingAdapter = icdClGetSharingAdapter;
  record->lookupSharedBuffer = icdClLookupSharedBuffer;
  record->lookupSharedTexture = icdClLookupSharedTexture;
  record->lookupSharedRenderbuffer = icdClLookupSharedRenderbuffer;
  return 0;
}

int32_t icdClGetSharingAdapter(ClShareRequest* request) {
  if (!request) return kClShareNoContext;
  uint32_t handle = icdRuntimeContextHandle ? icdRuntimeContextHandle(request->context) : 0;
  int32_t result = kClShareNoContext;
  icdLock(&globalLock.cs);
  icdLock(&contextListLock.cs);
  for (IcdContext* context = dummyContext.next; context && context != &dummyContext; context = context->next) {
    if (context->hdc != request->hdc || context->handle != handle) continue;
    GlContext* gc = context->glContext;
    if (!gc) break;
    request->glContext = gc;
    // The sharing procedure leaves its answer in the request's back-end
    // words; it gives no verdict of its own.
    gc->procs.getSharingAdapter(gc, request);
    result = kClShareFound;
    break;
  }
  icdUnlock(&contextListLock.cs);
  icdUnlock(&globalLock.cs);
  return result;
}

namespace {

using ClLookupProc = int32_t (*)(GlContext* gc, void* out);

// The compute runtime hands back a GL context pointer of its own keeping: it
// is used only when it is the GL context of a context in the registry, and
// stays registered (deletion waits on the same locks) while the lookup runs.
int32_t lookupInRegisteredContext(GlContext* gc, ClSharedObjectRequest* request, ClLookupProc GcProcTable::*proc) {
  if (!gc || !request) return kClShareNoContext;
  int32_t result = kClShareNoContext;
  icdLock(&globalLock.cs);
  icdLock(&contextListLock.cs);
  for (IcdContext* context = dummyContext.next; context && context != &dummyContext; context = context->next) {
    if (context->glContext != gc) continue;
    // The back end's answer goes back unchanged.
    result = (gc->procs.*proc)(gc, request);
    break;
  }
  icdUnlock(&contextListLock.cs);
  icdUnlock(&globalLock.cs);
  return result;
}

}  // namespace

int32_t icdClLookupSharedBuffer(GlContext* gc, ClSharedObjectRequest* request) {
  return lookupInRegisteredContext(gc, request, &GcProcTable::lookupSharedBuffer);
}

int32_t icdClLookupSharedTexture(GlContext* gc, ClSharedObjectRequest* request) {
  return lookupInRegisteredContext(gc, request, &GcProcTable::lookupSharedTexture);
}

int32_t icdClLookupSharedRenderbuffer(GlContext* gc, ClSharedObjectRequest* request) {
  return lookupInRegisteredContext(gc, request, &GcProcTable::lookupSharedRenderbuffer);
}

}  // namespace zticd
