// WGL_ARB_buffer_region: argument and context checks in front of the current
// GL context's buffer-region procedures, which keep the regions in the draw
// drawable's region list.
#include "icd/buffer_region_wgl.h"

#include "context/gl_context.h"
#include "icd/icd_context.h"
#include "icd/icd_drawable.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/wgl_ext_entries.h"
#include "icd/wgl_swap.h"

namespace zticd {

namespace {

// Passes the four WGL buffer-region calls on to procedures in the current GL context's table.
// Create checks the window's drawable and returns the new region's id as a handle; the other three
// turn that handle back into the id and use whichever context is current at that moment. Failed
// checks go to icdSystemError, which logs them and sets the thread's last error, and the calls
// that have a result then return null or FALSE.
constexpr uint32_t kErrorInvalidOperation = 4317;
constexpr UINT kRegionTypeAll = 0xF;  // front, back, depth, stencil

// A thread without a context of its own runs on the process-wide dummy context, so that one counts
// as none here and callers need only a null check.
GlContext* realCurrentContext() {
  GlContext* gc = gcCurrent();
  return gc == dummyGlContext ? nullptr : gc;
}

uint32_t regionId(HANDLE region) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region)); }

// Walks the drawable's chain of contexts through drawLink; an empty chain gives false.
bool drawsTo(const IcdDrawable* drawable, const GlContext* gc) {
  for (const IcdContext* context = drawable->drawContexts; context; context = context->drawLink)
    if (context->glContext == gc) return true;
  return false;
}

}  // namespace

HANDLE wglCreateBufferRegionARB(HDC hdc, int layerPlane, UINT type) {
  IcdDrawable* drawable = icdFindWindowDrawable(0, WindowFromDC(hdc));
  if (!drawable) {
    icdSystemError(ERROR_INVALID_HANDLE, "wglCreateBufferRegionARB");
    return nullptr;
  }
  // Only plane 0 is accepted, with a mask from 1 to 15: 5 (front and depth) passes, 0 and 16 do
  // not.
  if (layerPlane != 0 || type < 1 || type > kRegionTypeAll) {
    icdSystemError(ERROR_INVALID_DATA, "wglCreateBufferRegionARB");
    return nullptr;
  }
  GlContext* gc = realCurrentContext();
  if (!gc || !drawsTo(drawable, gc)) {
    icdSystemError(ERROR_INVALID_HANDLE, "wglCreateBufferRegionARB");
    return nullptr;
  }
  auto create = reinterpret_cast<GcCreateBufferRegionProc>(gc->procs.createBufferRegion);
  uint32_t region = create ? create(gc, type) : 0;
  if (region == 0) {
    icdSystemError(kErrorInvalidOperation, "wglCreateBufferRegionARB");
    return nullptr;
  }
  // Id 0 was turned away above, so the handle is never null, and regionId gets the same 32-bit id
  // back from it.
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(region));
}

void wglDeleteBufferRegionARB(HANDLE region) {
  GlContext* gc = realCurrentContext();
  if (!gc) {
    icdSystemError(ERROR_INVALID_HANDLE, "wglDeleteBufferRegionARB");
    return;
  }
  auto destroy = reinterpret_cast<GcDeleteBufferRegionProc>(gc->procs.deleteBufferRegion);
  if (destroy) destroy(gc, regionId(region));
}

BOOL wglSaveBufferRegionARB(HANDLE region, int x, int y, int width, int height) {
  if (x < 0 || y < 0 || width < 0 || height < 0) {
    icdSystemError(ERROR_INVALID_DATA, "wglSaveBufferRegionARB");
    return FALSE;
  }
  GlContext* gc = realCurrentContext();
  if (!gc) {
    icdSystemError(ERROR_INVALID_HANDLE, "wglSaveBufferRegionARB");
    return FALSE;
  }
  auto save = reinterpret_cast<GcSaveBufferRegionProc>(gc->procs.saveBufferRegion);
  // A missing procedure and a refused save end in the same error. A zero width or height gets this
  // far, since only negative values are rejected above.
  if (!save || !save(gc, regionId(region), x, y, width, height)) {
    icdSystemError(kErrorInvalidOperation, "wglSaveBufferRegionARB");
    return FALSE;
  }
  return TRUE;
}

BOOL wglRestoreBufferRegionARB(HANDLE region, int x, int y, int width, int height, int xSource, int ySource) {
  if (x < 0 || y < 0 || width < 0 || height < 0 || xSource < 0 || ySource < 0) {
    icdSystemError(ERROR_INVALID_DATA, "wglRestoreBufferRegionARB");
    return FALSE;
  }
  GlContext* gc = realCurrentContext();
  if (!gc) {
    icdSystemError(ERROR_INVALID_HANDLE, "wglRestoreBufferRegionARB");
    return FALSE;
  }
  auto restore = reinterpret_cast<GcRestoreBufferRegionProc>(gc->procs.restoreBufferRegion);
  if (!restore || !restore(gc, regionId(region), x, y, width, height, xSource, ySource)) {
    icdSystemError(kErrorInvalidOperation, "wglRestoreBufferRegionARB");
    return FALSE;
  }
  return TRUE;
}

}  // namespace zticd
