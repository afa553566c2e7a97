// wglGetProcAddress: the driver's functions beyond the exported OpenGL 1.1
// set (later GL versions, GL and WGL extensions) come from the driver's
// DrvGetProcAddress, for the thread's current context only.
#include <cstring>

#include "runtime_internal.h"

namespace ztplat {
namespace {

using DrvGetProcAddressFn = PROC(WINAPI*)(LPCSTR name);

}  // namespace
}  // namespace ztplat

using namespace ztplat;

extern "C" PROC WINAPI wglGetProcAddress(LPCSTR name) {
  // Which functions exist depends on the driver and adapter of the current
  // context: without one there is nothing to ask.
  if (!name || !wglGetCurrentContext()) return nullptr;
  const RuntimeDriver* driver = runtimeDriver();
  auto lookup = driver->module ? runtimeProcAs<DrvGetProcAddressFn>(driver->drv[runtimeDrvGetProcAddress]) : nullptr;
  if (!lookup) return nullptr;
  PROC proc = lookup(name);
  // Making a context current goes through the runtime, which keeps the
  // thread's current context.
  if (proc && std::strcmp(name, "wglMakeContextCurrentARB") == 0) return runtimeMakeContextCurrentEntry(proc);
  return proc;
}
