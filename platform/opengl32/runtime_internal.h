// Internal state of the OpenGL-runtime stand-in shared by its source files.
//
// Layout of the library:
//   driver_loader.cpp   finding, loading and unloading the client driver
//   client_table.cpp    the per-thread client table copies
//   noop_table.cpp      the runtime's own no-op table
//   gl_exports.cpp      the exported OpenGL 1.1 entry points
//   wgl_proc_address.cpp wglGetProcAddress
// The wgl* functions go in their own wgl_<group>.cpp files (contexts,
// make-current, swap, layer planes, pixel formats, proc addresses). They
// reach the driver through runtimeLoadDriver() (which hands a new driver the
// runtime's callbacks) and the entry points in
// RuntimeDriver::drv, and install the table a driver hands back from
// make-current with runtimeInstallClientTable().
#pragma once

#include "opengl32_control.h"

namespace ztplat {

// The no-op table, in hidden storage so that the entry points reach it
// without going through the GOT.
__attribute__((visibility("hidden"))) extern const RuntimeClientTable runtimeNoopTableData;

// The entry of slot k in force on the calling thread: one TEB load, one
// indexed load. A thread whose table was never installed has a null glTable
// (the TEB starts zeroed) and runs the no-op table.
inline RuntimeGlProc runtimeEntry(int slot) {
  const auto* table = static_cast<const RuntimeClientTable*>(ztCurrentTeb.glTable);
  if (__builtin_expect(table == nullptr, 0)) table = &runtimeNoopTableData;
  return table->slots[slot];
}

// Replaces every installed thread copy by the no-op entries (driver unload).
void runtimeClearAllClientTables();

// Hands a freshly loaded driver the runtime's callbacks (DrvSetCallbackProcs:
// callback 2 maps a runtime context to the driver's handle, callback 4 takes
// a present request) and starts its present log afresh. The loader calls it
// once per load, before any other Drv* entry point is reached.
void runtimeSendCallbacks(const RuntimeDriver* driver);

// When `context` is the calling thread's current context: releases it in the
// driver and uninstalls the thread's client table. FALSE when the driver
// refused the release; TRUE otherwise (also when it was not current).
BOOL runtimeReleaseIfCurrent(HGLRC context);

// The runtime's wglMakeContextCurrentARB, which wglGetProcAddress hands out
// in front of the driver's `driverEntry`: the handle is resolved as
// wglMakeCurrent resolves it, and the thread's current-context record follows
// what the driver did.
PROC runtimeMakeContextCurrentEntry(PROC driverEntry);

// The driver's handle of a runtime context for the thread that has it
// current: also while a deletion of it is under way (the driver refuses to
// delete a context current on another thread). 0 for an unknown one.
DHGLRC runtimeCurrentContextHandle(HGLRC context);

// Callback 2 of the driver: the driver's handle of a runtime context of the
// loaded driver, 0 for an unknown one (the context code's map). Exported for
// the tests.
extern "C" ZTPLAT_API DWORD_PTR WINAPI runtimeDriverContextHandle(HGLRC context);

}  // namespace ztplat
