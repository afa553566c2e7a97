// Creation and destruction of GL contexts and the no-op dispatch of threads
// without a context. The dummy context that every thread without a current
// context holds is created here too: it has the service table, the
// procedures and the dispatch copies, and no GL state.
#include <cstring>

#include "icd/gl_context.h"

namespace zticd {

namespace {

void fillProcTable(GcProcTable* procs) {
  *procs = GcProcTable{};
  procs->destroy = gcDestroy;
}

// Dispatch copies of a real context: the immediate table in copies A, B and
// C, the save table in the compile copy; copy A is active.
void installContextDispatch(GlContext* gc) {
  gc->dispatch[kDispatchB] = gcImmediateTable;
  gc->dispatch[kDispatchA] = gcImmediateTable;
  gc->dispatch[kDispatchC] = gcImmediateTable;
  gc->dispatch[kDispatchCompile] = gcSaveTable;
  gcSetActiveDispatch(gc, kDispatchA);
}

}  // namespace

GlContext* gcCreate(const IcdServiceTable* serviceTemplate, const Visual* visual) {
  GlContext* gc = static_cast<GlContext*>(serviceTemplate->calloc(nullptr, 1, sizeof(GlContext)));
  if (!gc) return nullptr;
  gc->services = *serviceTemplate;
  if (visual) gc->visual = *visual;
  gc->lastOwnerSlot[0] = -1;
  gc->lastOwnerSlot[1] = -1;
  fillProcTable(&gc->procs);
  // A dummy context (no IcdContext) gets no GL state; its thread attach
  // gives it the no-op dispatch.
  if (!serviceTemplate->icdContext) return gc;
  installContextDispatch(gc);
  return gc;
}

int32_t gcDestroy(GlContext* gc) {
  gc->services.free(gc, gc);
  return 1;
}

void gcInstallNoopDispatch() {
  GlContext* gc = gcCurrent();
  if (!gc) return;
  // Every thread without a context shares the dummy context: write copy B
  // only when it does not hold the no-op table yet, so that threads calling
  // through it never see it rewritten.
  if (memcmp(&gc->dispatch[kDispatchB], &gcNoopTable, sizeof(GlDispatchTable)) != 0)
    gc->dispatch[kDispatchB] = gcNoopTable;
  if (gc->activeDispatchOffset != gcDispatchOffset(kDispatchB)) gcSetActiveDispatch(gc, kDispatchB);
}

}  // namespace zticd
