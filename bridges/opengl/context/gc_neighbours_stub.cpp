// Stand-ins for the neighbouring modules that the GL context's lifecycle
// calls, until those modules land. Each does the least the context relies on
// (the scissor serial, the software context's memory) and counts its calls.
#include <cstring>
#include <initializer_list>

#include "glcore/name_table.h"
#include "glcore/stub_state_neighbours.h"
#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "glcore/pixel_ops.h"
#include "context/gl_context.h"

namespace zticd {

GcNeighbourCalls gcNeighbourCalls = {};

// ---- display lists ----

void dlFlushPendingBatch(GlContext* gc) {
  ++gcNeighbourCalls.flushPendingListBatch;
  gc->batch.DeferredMode = kDeferredNone;
}
void dlLoseCurrentListCleanup(GlContext*) { ++gcNeighbourCalls.listCleanup; }
void dlLoseCurrentBatchCleanup(GlContext*) { ++gcNeighbourCalls.batchCleanup; }

// ---- software rasteriser ----

struct SwContext {
  uint32_t placeholder;
};
struct SwWorkArea {
  uint32_t placeholder;
};

namespace {

int32_t swMakeCurrent(GlContext*) { return 1; }
int32_t swLoseCurrent(GlContext*, int32_t) { return 1; }
int32_t swDestroy(GlContext* gc) {
  swDestroyContext(gc);
  return 1;
}

}  // namespace

int32_t swInstallHooks(GlContext* gc) {
  gc->swContext = static_cast<SwContext*>(gc->services.calloc(gc, 1, sizeof(SwContext)));
  if (!gc->swContext) return 0;
  gc->swHooks = SwHookTable{};
  gc->swHooks.makeCurrent = swMakeCurrent;
  gc->swHooks.loseCurrent = swLoseCurrent;
  gc->swHooks.destroyContext = swDestroy;
  gc->swHooks.drawPixels = swDrawPixels;
  gc->swHooks.readPixels = swReadPixels;
  gc->swHooks.copyPixels = swCopyPixels;
  gc->swHooks.bitmap = swBitmap;
  gc->swHooks.drawEncoder = swDrawBatch;
  return 1;
}

void swDrawBatch(GlContext*) { ++gcNeighbourCalls.swDrawBatch; }

void swDestroyContext(GlContext* gc) {
  gc->services.free(gc, gc->swContext);
  gc->swContext = nullptr;
}

int32_t swCreateWorkArea(GlContext* gc) {
  gc->swWorkArea = static_cast<SwWorkArea*>(gc->services.calloc(gc, 1, sizeof(SwWorkArea)));
  return gc->swWorkArea ? 1 : 0;
}

void swFreeWorkArea(GlContext* gc) {
  gc->services.free(gc, gc->swWorkArea);
  gc->swWorkArea = nullptr;
}

}  // namespace zticd
