// WGL_EXT_swap_control: the swap interval is kept per adapter and handed to
// the back end through the current GL context.
#include "hw/device/hw_driver.h"
#include "context/gl_context.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/wgl_ext_entries.h"

namespace zticd {

namespace {

constexpr uint32_t kMaxSwapInterval = 4;

GlContext* realCurrentContext() {
  GlContext* gc = gcCurrent();
  return gc == dummyGlContext ? nullptr : gc;
}

}  // namespace

BOOL wglSwapIntervalEXT(int interval) {
  if (interval < 0) {
    icdSystemError(ERROR_INVALID_DATA, "wglSwapIntervalEXT");
    return FALSE;
  }
  GlContext* gc = realCurrentContext();
  if (!gc) {
    icdSystemError(ERROR_INVALID_HANDLE, "wglSwapIntervalEXT");
    return FALSE;
  }
  uint32_t value = static_cast<uint32_t>(interval);
  if (gc->services.adapter) gc->services.adapter->swapInterval = value < kMaxSwapInterval ? value : kMaxSwapInterval;
  return gc->procs.queryAdapterValue(gc, value, 1);
}

int wglGetSwapIntervalEXT() {
  GlContext* gc = realCurrentContext();
  if (!gc) {
    icdSystemError(ERROR_INVALID_HANDLE, "wglGetSwapIntervalEXT");
    return 0;
  }
  return gc->procs.queryAdapterValue(gc, 0, 0);
}

}  // namespace zticd
