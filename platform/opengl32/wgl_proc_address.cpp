// wglGetProcAddress: the driver's functions beyond the exported OpenGL 1.1
// set (later GL versions, GL and WGL extensions) come from the driver's
// DrvGetProcAddress, for the thread's current context only.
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
  return lookup ? lookup(name) : nullptr;
}
