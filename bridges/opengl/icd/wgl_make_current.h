// Make-current: DrvSetContext binds a context to the calling thread and a DC
// and hands the runtime the client table; DrvReleaseContext unbinds it. The
// core, wglDrvCliSetContext, also serves make-current with separate draw and
// read DCs. The message hooks that follow the windows rendered into are in
// wgl_hooks.cpp.
#pragma once

#include <cstdint>

#include <windows.h>

#include "hw/device/hw_driver.h"
#include "dispatch/gl_dispatch.h"
#include "icd/icd_context.h"

namespace zticd {

struct IcdThreadRecord;

// The formats a make-current works with, described by the adapter: the draw
// DC's format, the read format, and the context's own format.
struct MakeCurrentFormats {
  int32_t drawFormat;
  ExtendedPixelFormat drawRecord;
  int32_t readFormat;
  ExtendedPixelFormat readRecord;
  ExtendedPixelFormat contextRecord;
};

// DrvSetContext: the context's client table, or 0 when the DC is on no known
// adapter or the make-current failed.
const GlDispatchTable* icdDrvSetContext(HDC hdc, uint32_t handle, IcdSetProcTableCallback setProcTable);
// DrvReleaseContext: makes whatever context is current on the calling thread
// not current (the handle is not used). TRUE also when none is current.
BOOL icdDrvReleaseContext(uint32_t handle);
// The make-current core; readDC may be 0.
BOOL wglDrvCliSetContext(HDC drawDC, HDC readDC, uint32_t handle, const MakeCurrentFormats* formats);
// Make-current of a 3.x context without any drawable.
BOOL icdMakeCurrentWithoutDrawable(uint32_t handle);

// Contexts bound in the process: +1 at each DrvSetContext that reaches the
// make-current core, -1 at each successful DrvReleaseContext. The GL context
// turns the vertex cache off while it is above 1.
extern int32_t icdMakeCurrentCount;

// The end of every release of a context current on the calling thread (the
// context's lose-current has run, under globalLock): unbinds it from its draw
// and read drawables, drops the reference each binding held (deleting the
// lock of a drawable that frees), clears the context's bindings, current
// flag, owner and window, and leaves the thread on the dummy context.
void icdDropCurrentBindings(IcdContext* context);

// The calling thread's record; created with attachThread when it has none.
// 0 when that failed.
IcdThreadRecord* icdCurrentThreadRecord();

}  // namespace zticd
