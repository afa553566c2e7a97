// The end of a split primitive. gcFlushPrimitiveBatch puts
// gcEndAfterBatchFlush into the glEnd slot of the in-Begin dispatch copy the
// first time it draws part of an open primitive, and keeps the entry it
// replaced in savedEndEntry.
#include "glcore/split_primitive.h"

#include "glcore/stub_state_neighbours.h"
#include "immediate/vertex_batch.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

void gcEndAfterBatchFlush() {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  if (!b.layoutFixed) b.layoutMask = b.primitiveLayout;
  vcUpdateAttributeMask(gc);
  gcFlushPrimitiveBatch(gc, true);
  vcCopyLastVertexToCurrent(gc);
  // The entry was replaced in the in-Begin copy, which stays the same until
  // the next batch starts.
  GlProc* inBegin = reinterpret_cast<GlProc*>(reinterpret_cast<char*>(gc) + gc->inBeginDispatchOffset);
  if (gc->savedEndEntry) {
    inBegin[kGlSlotEnd] = gc->savedEndEntry;
    gc->savedEndEntry = nullptr;
  }
  // A cache turned off since the draw buffer was chosen stays off.
  vcStartBatch(gc, b.vertexCacheUse[0] && b.vertexCacheOn ? 1 : 0);
  b.DeferredMode = kDeferredNone;
  gcSwitchToOutsideDispatch(gc);
}

}  // namespace zticd
