// Primitives drawn in parts. Inside glBegin/glEnd a material change with
// lighting on (or a vertex buffer that fills) draws the vertices gathered so
// far with the state in force: gcFlushPrimitiveBatch hands each part to the
// back end's batch flush, which lights and captures it, and the whole
// primitive is drawn once when it ends. The first part puts
// gcEndAfterBatchFlush into the glEnd slot of the in-Begin dispatch copy and
// keeps the entry it replaced in savedEndEntry.
#include "glcore/split_primitive.h"

#include "glcore/state_neighbours.h"
#include "immediate/vc_draw_paths.h"
#include "immediate/vc_vertex_cache.h"
#include "immediate/vertex_batch.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

GlProc* inBeginTable(GlContext* gc) {
  return reinterpret_cast<GlProc*>(reinterpret_cast<char*>(gc) + gc->inBeginDispatchOffset);
}

}  // namespace

void gcFlushPrimitiveBatch(GlContext* gc, bool endPrimitive) {
  ++gcStateNeighbourCalls.flushPrimitiveBatch;
  VertexBatch& b = gc->batch;
  // A replay being compared ends here: its vertices become the batch's.
  if (b.vertexCacheOn && b.comparing) vcHandleCacheMiss(gc, 0);
  const uint32_t count = vcVertexCount(b);
  if (gc->primitiveSplitTotal == 0) {
    // Vertices of earlier primitives that share the batch are drawn on
    // their own first, as a batch of their own.
    const uint32_t earlier = b.primitiveFirst;
    if (earlier != 0 && gc->primitiveDrawnCount < earlier && earlier <= count) {
      b.streams[kVcAttrPosition].count = earlier;
      vcUpdateAttributeMask(gc);
      vcDrawImmediateBatch(gc);
      vcCopyLastVertexToCurrent(gc);
      b.streams[kVcAttrPosition].count = count;
      gc->primitiveDrawnCount = earlier;
      // Before the open primitive's first vertex the batch holds nothing
      // more: it starts again, so that glEnd does not draw them twice.
      if (count == earlier) {
        vcRestartBatchInPrimitive(gc);
        return;
      }
    }
    gc->primitiveSplitStart = gc->primitiveDrawnCount;
    GlProc* table = inBeginTable(gc);
    const GlProc ending = reinterpret_cast<GlProc>(&gcEndAfterBatchFlush);
    if (count > gc->primitiveDrawnCount && table[kGlSlotEnd] != ending) {
      b.indexCount = 0;
      gc->savedEndEntry = table[kGlSlotEnd];
      table[kGlSlotEnd] = ending;
    }
  }
  const uint32_t fresh = count > gc->primitiveDrawnCount ? count - gc->primitiveDrawnCount : 0;
  // The last part may have no vertices of its own: the back end still draws
  // the parts it captured.
  if (fresh == 0 && !endPrimitive) return;
  if (!b.layoutFixed && b.primitiveLayout) b.layoutMask = b.primitiveLayout;
  vcUpdateAttributeMask(gc);
  vcDescribeImmediateStreams(gc, nullptr, nullptr);
  DrawDescription& d = gc->drawDescription;
  d.firstVertex = gc->primitiveDrawnCount;
  d.vertexCount = count;
  vcSettleModeAndValidate(gc, b.primitiveMode);
  gc->hw.device.flushVertexBatch(gc, endPrimitive ? 1 : 0);
  if (endPrimitive) {
    gc->primitiveDrawnCount = gc->primitiveSplitTotal = gc->primitiveSplitStart = 0;
  } else {
    gc->primitiveSplitTotal += fresh;
    gc->primitiveDrawnCount = count;
  }
}

void gcEndAfterBatchFlush() {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  if (!b.layoutFixed) b.layoutMask = b.primitiveLayout;
  vcUpdateAttributeMask(gc);
  gcFlushPrimitiveBatch(gc, true);
  vcCopyLastVertexToCurrent(gc);
  // The entry was replaced in the in-Begin copy, which stays the same until
  // the next batch starts.
  GlProc* inBegin = inBeginTable(gc);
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
