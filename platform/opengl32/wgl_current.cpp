// The current context of each thread: wglMakeCurrent, wglGetCurrentContext
// and wglGetCurrentDC over DrvSetContext and DrvReleaseContext. The driver's
// make-current hands back the client table that the runtime installs for the
// thread; the set-proc-table callback lets the driver replace it later.
#include <atomic>

#include "runtime_internal.h"

namespace ztplat {

namespace {

using DrvSetProcTableFn = void (*)(const RuntimeClientTable* table);
using DrvSetContextFn = const RuntimeClientTable*(WINAPI*)(HDC hdc, DHGLRC context, DrvSetProcTableFn setProcTable);
using DrvReleaseContextFn = BOOL(WINAPI*)(DHGLRC context);

// What the runtime remembers of the calling thread's current context; the
// TEB's current-context word points here while one is current.
struct CurrentContext {
  HGLRC context;
  HDC hdc;
  DHGLRC driverHandle;
  HMODULE module;  // the driver it was made current with
};

thread_local CurrentContext currentContext = {};

void forgetCurrent() {
  currentContext = CurrentContext{};
  ztCurrentTeb.glCurrentRC = nullptr;
  runtimeInstallClientTable(nullptr);
}

// The calling thread's current context, when it belongs to the loaded driver
// and still exists: a context deleted while current (the driver released it
// then) is forgotten here, with its client table.
CurrentContext* current() {
  if (!currentContext.context) return nullptr;
  const RuntimeDriver* driver = runtimeDriver();
  if (!driver->module || currentContext.module != driver->module ||
      runtimeCurrentContextHandle(currentContext.context) != currentContext.driverHandle) {
    forgetCurrent();
    return nullptr;
  }
  return &currentContext;
}

// The driver's call to install another client table for the calling thread.
void setProcTableCallback(const RuntimeClientTable* table) { runtimeInstallClientTable(table); }

// Releases the calling thread's current context in the driver. FALSE when the
// driver refused; the context then stays current.
BOOL releaseCurrent() {
  CurrentContext* c = current();
  if (!c) {
    forgetCurrent();
    return TRUE;
  }
  const RuntimeDriver* driver = runtimeDriver();
  auto release = runtimeProcAs<DrvReleaseContextFn>(driver->drv[runtimeDrvReleaseContext]);
  if (release && !release(c->driverHandle)) return FALSE;
  forgetCurrent();
  return TRUE;
}

}  // namespace

namespace {

using DrvMakeContextCurrentFn = BOOL(WINAPI*)(HDC drawDc, HDC readDc, HGLRC context);
std::atomic<DrvMakeContextCurrentFn> driverMakeContextCurrent{nullptr};

BOOL WINAPI makeContextCurrentArb(HDC drawDc, HDC readDc, HGLRC context) {
  const RuntimeDriver* driver = runtimeDriver();
  const DrvMakeContextCurrentFn entry = driverMakeContextCurrent.load();
  const DHGLRC handle = context && driver->module ? runtimeDriverContextHandle(context) : 0;
  if (!entry || !driver->module || (context && !handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!entry(drawDc, readDc, context)) {
    // The driver released the old context before it failed: the thread is
    // left without one, as after a failed wglMakeCurrent.
    const DWORD error = GetLastError();
    forgetCurrent();
    SetLastError(error);
    return FALSE;
  }
  if (!context) {
    forgetCurrent();
    return TRUE;
  }
  // The driver installed the context's client table through the callback.
  currentContext = CurrentContext{context, drawDc, handle, driver->module};
  ztCurrentTeb.glCurrentRC = &currentContext;
  return TRUE;
}

}  // namespace

PROC runtimeMakeContextCurrentEntry(PROC driverEntry) {
  if (!driverEntry) return nullptr;
  // Through void (*)(), the one function type every other converts to.
  using AnyFunction = void (*)();
  driverMakeContextCurrent.store(reinterpret_cast<DrvMakeContextCurrentFn>(reinterpret_cast<AnyFunction>(driverEntry)));
  return reinterpret_cast<PROC>(reinterpret_cast<AnyFunction>(&makeContextCurrentArb));
}

BOOL runtimeReleaseIfCurrent(HGLRC context) {
  CurrentContext* c = current();
  if (!c || c->context != context) return TRUE;
  return releaseCurrent();
}

}  // namespace ztplat

using namespace ztplat;

extern "C" {

BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC context) {
  if (!context) return releaseCurrent();

  const RuntimeDriver* driver = runtimeDriver();
  const DHGLRC handle = driver->module ? runtimeDriverContextHandle(context) : 0;
  auto setContext = driver->module ? runtimeProcAs<DrvSetContextFn>(driver->drv[runtimeDrvSetContext]) : nullptr;
  if (!handle || !setContext) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }

  // Another context, or the same one on another DC: the old binding goes
  // first, so that the driver never holds two bindings for one thread.
  if (CurrentContext* c = current(); c && (c->context != context || c->hdc != hdc)) {
    if (!releaseCurrent()) return FALSE;
  }

  const RuntimeClientTable* table = setContext(hdc, handle, setProcTableCallback);
  if (!table) {
    // The driver reported why; the thread is left without a context.
    DWORD error = GetLastError();
    forgetCurrent();
    SetLastError(error);
    return FALSE;
  }
  runtimeInstallClientTable(table);
  currentContext = CurrentContext{context, hdc, handle, driver->module};
  ztCurrentTeb.glCurrentRC = &currentContext;
  return TRUE;
}

HGLRC WINAPI wglGetCurrentContext(void) {
  CurrentContext* c = current();
  return c ? c->context : nullptr;
}

HDC WINAPI wglGetCurrentDC(void) {
  CurrentContext* c = current();
  return c ? c->hdc : nullptr;
}

}  // extern "C"
