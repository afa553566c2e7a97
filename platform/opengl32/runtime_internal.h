// Internal state of the OpenGL-runtime stand-in shared by its source files.
//
// Layout of the library:
//   driver_loader.cpp   finding, loading and unloading the client driver
//   client_table.cpp    the per-thread client table copies
//   noop_table.cpp      the runtime's own no-op table
//   gl_exports.cpp      the exported OpenGL 1.1 entry points
// The wgl* functions go in their own wgl_<group>.cpp files (contexts,
// make-current, swap, layer planes, pixel formats, proc addresses). They
// reach the driver through runtimeLoadDriver() and the entry points in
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

}  // namespace ztplat
