// Stand-ins for the neighbouring modules that the GL context's lifecycle
// calls, until those modules land. Each does the least the context relies on
// (the scissor serial) and counts its calls.
#include <cstring>
#include <initializer_list>

#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"

namespace zticd {

GcNeighbourCalls gcNeighbourCalls = {};

// ---- display lists ----

void dlFlushPendingBatch(GlContext* gc) {
  ++gcNeighbourCalls.flushPendingListBatch;
  gc->batch.DeferredMode = kDeferredNone;
}
void dlLoseCurrentBatchCleanup(GlContext*) { ++gcNeighbourCalls.batchCleanup; }

}  // namespace zticd
