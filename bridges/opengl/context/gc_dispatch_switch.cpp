// Which dispatch copy is active around glBegin/glEnd and while a display list
// is compiled. Every switch is one store of the offset (and of the pointer to
// the active copy's slots); no table is rewritten.
#include "context/gl_context.h"

namespace zticd {

void gcSwitchToInBeginDispatch(GlContext* gc) {
  if (gc->listMode != 0) return;
  gcSetActiveDispatchOffset(gc, gc->inBeginDispatchOffset);
}

void gcSwitchToOutsideDispatch(GlContext* gc) {
  if (gc->listMode != 0) return;
  gcSetActiveDispatch(gc, kDispatchA);
}

void gcEnterCompileDispatch(GlContext* gc, uint32_t listMode) {
  gc->savedDispatchOffset = gc->activeDispatchOffset;
  gc->listMode = listMode;
  gcSetActiveDispatch(gc, kDispatchCompile);
}

void gcLeaveCompileDispatch(GlContext* gc) {
  gc->listMode = 0;
  gcSetActiveDispatchOffset(gc, gc->savedDispatchOffset);
}

}  // namespace zticd
