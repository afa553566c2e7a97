// Drawing and restarting the batch: the plain flush, the flush of a full
// batch that carries the open primitive's needed vertices into the next one,
// the batch start, and the last vertex made current.
#include <GL/gl.h>

#include <cstring>

#include "glcore/split_primitive.h"
#include "glcore/state_neighbours.h"
#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_draw_paths.h"
#include "globjects/client_arrays.h"
#include "immediate/vertex_batch.h"

namespace zticd {

// Derives the attribute mask and stream count that drawing and vcCopyLastVertexToCurrent read, so
// it runs before them. A fixed layout takes completeMask whatever layoutMask says.
void vcUpdateAttributeMask(GlContext* gc) {
  VertexBatch& b = gc->batch;
  if (b.layoutFixed) {
    b.attributeMask = b.completeMask;
  } else {
    uint32_t mask = 0;
    // Several layout bits can name one attribute, as the packed, three- and four-float colours do;
    // they fold into one mask bit here.
    for (int bit = 0; bit < kVcLayoutBitCount; ++bit)
      if (b.layoutMask & (uint64_t{1} << bit)) mask |= 1u << kVcBitAttribute[bit];
    b.attributeMask = mask;
    if (mask & (1u << kVcAttrEdgeFlag)) b.streams[kVcAttrEdgeFlag].count = vcVertexCount(b);
  }
  // Edge flags are left out because they live in their own byte array, not among the vertex words.
  b.streamCount = static_cast<uint32_t>(__builtin_popcount(b.attributeMask & ~(1u << kVcAttrEdgeFlag)));
}

// Resets the batch to empty, either on a cached entry, when useCache is set and vcStartReplay
// accepts, or on the batch's own buffers. The layout is cleared as well, so a caller in the middle
// of a primitive has to save what it needs and put it back afterwards.
void vcStartBatch(GlContext* gc, uint8_t useCache) {
  VertexBatch& b = gc->batch;
  // Read before vcStartReplay can change it; the dispatch work at the end is done only when
  // comparing has switched on or off.
  const uint8_t wasComparing = b.comparing;
  b.previousAttributeMask = b.attributeMask;
  if (!(useCache && vcStartReplay(gc))) {
    b.recordStart = b.recordBuffer;
    if (b.vertexCacheOn) {
      vcReplayCursor = b.recordStart;
      vcRecordedVertexData = b.vertexBuffer;
    }
    b.vertexStart = b.vertexBuffer;
    b.indexList = b.indexBuffer;
    b.comparing = 0;
    b.missed = 0;
    b.signature = 0;
    gc->inBeginDispatchOffset = gcDispatchOffset(kDispatchB);
    b.beginDispatchHeader = gc->dispatch[kDispatchB].slots;
    GlProc& outsideBegin = gc->dispatch[kDispatchA].slots[kGlSlotBegin];
    if (outsideBegin == reinterpret_cast<GlProc>(&vcBeginReplay)) outsideBegin = reinterpret_cast<GlProc>(&curBegin);
  }
  b.recordCursor = b.recordStart;
  b.vertexWrite = b.vertexStart;
  b.streams[kVcAttrPosition].count = 0;
  b.heldBack = 0;
  b.carriedCount = 0;
  b.carriedMode = 0;
  b.streams[kVcAttrEdgeFlag].count = 0;
  b.primitiveFirst = 0;
  b.indexCount = 0;
  b.layoutBase = nullptr;
  b.primitiveLayout = 0;
  if (b.DeferredMode == kDeferredInBegin) {
    vcPutBeginTargetInForce(gc);
  } else {
    vcPutOutsideCopyInForce(gc);
    b.DeferredMode = kDeferredNone;
  }
  if (b.comparing != wasComparing) {
    gc->clientArraysChanged = 1;
    gcInstallValidatingDrawEntries(gc);
    gc->clientArrays.dirty |= kArrayDirtyReselect;  // the array routines are chosen again
    if (wasComparing) vcRestoreFastEntries();
  }
  b.recording = b.vertexCacheAllowed;
}

// Ends the batch without carrying vertices over. While comparing, the batch is drawn here only if
// vcFinishComparedBatch returns true.
void vcFlushBatch(GlContext* gc) {
  VertexBatch& b = gc->batch;
  if (b.comparing) {
    if (vcFinishComparedBatch(gc)) {
      vcDrawImmediateBatch(gc);
      vcCopyLastVertexToCurrent(gc);
    }
  } else {
    vcUpdateAttributeMask(gc);
    // Nothing of an open primitive is carried out of this batch.
    b.heldBack = 0;
    b.carriedCount = 0;
    if (vcVertexCount(b) != 0) vcDrawImmediateBatch(gc);
    vcCopyLastVertexToCurrent(gc);
  }
  vcStartBatch(gc, b.vertexCacheAllowed);
}

void vcCopyLastVertexToCurrent(GlContext* gc) {
  VertexBatch& b = gc->batch;
  for (int a = 0; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrPosition || a == kVcAttrEdgeFlag || !(b.attributeMask & (1u << a))) continue;
    const AttributeStream& s = b.streams[a];
    // A stream whose last lies before its first holds no value yet, which is how a restart with
    // nothing carried leaves it.
    if (!s.last || !s.first || s.last < s.first) continue;
    float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // A one-component colour is four packed bytes, lowest byte first: the word 0xFF0000FF looks up
    // table entries 255, 0, 0 and 255 for R, G, B and A.
    if (a == kVcAttrColor && s.components == 1) {
      const uint32_t word = *s.last;
      for (int i = 0; i < 4; ++i) value[i] = gcUnitFloat255[(word >> (8 * i)) & 0xFF];
    } else {
      const uint32_t words = s.components < 4 ? s.components : 4;
      std::memcpy(value, s.last, words * 4);
    }
    vcWriteCurrent(gc, a, value);
  }
  const uint32_t flags = b.streams[kVcAttrEdgeFlag].count;
  if ((b.attributeMask & (1u << kVcAttrEdgeFlag)) && flags != 0 && vcEdgeFlags(b))
    gc->currentEdgeFlag = vcEdgeFlags(b)[flags - 1];
  const uint16_t pending = b.pendingStateFlags;
  // Pending values are copied after the streams, so they win over a normal or colour taken from
  // the last vertex. The material follows, once currentColor is final.
  if (pending & kGcPendingCurrentNormal) std::memcpy(gc->currentNormal, b.pendingNormal, sizeof gc->currentNormal);
  if (pending & kGcPendingCurrentColor) std::memcpy(gc->currentColor, b.pendingColor, sizeof gc->currentColor);
  if (gc->enables.colorMaterial && ((b.attributeMask & (1u << kVcAttrColor)) || (pending & kGcPendingCurrentColor)))
    gcSetMaterial(gc, gc->lighting.colorMaterialFace, gc->lighting.colorMaterialMode, gc->currentColor);
  b.pendingStateFlags = static_cast<uint16_t>(pending & ~(kGcPendingCurrentNormal | kGcPendingCurrentColor));
}

// Splits the d vertices of the open primitive, starting at first, into the number to draw now and
// the at most three that the next batch must start with. A vertex may be both drawn and carried.
// Modes without a case, such as points, draw all d and carry none.
VcCarryPlan vcPlanCarry(uint32_t mode, uint32_t first, uint32_t d) {
  VcCarryPlan p = {d, 0, {}};
  const uint32_t end = first + d;  // one past the last vertex
  auto carryLast = [&](uint32_t k) {
    // Indices come out in ascending order: with first 10, d 5 and k 2 they are 13 and 14.
    for (uint32_t i = 0; i < k; ++i) p.vertex[p.carried++] = end - k + i;
  };
  switch (mode) {
    case GL_LINES:
      p.drawn = d - d % 2;
      carryLast(d % 2);
      break;
    case GL_LINE_STRIP:
      // The last vertex is drawn and also carried, since the next segment starts from it. A lone
      // vertex is just carried.
      p.drawn = d == 1 ? 0 : d;
      if (d >= 1) carryLast(1);
      break;
    case GL_LINE_LOOP:
      // The pieces of a split loop are drawn open; the loop's first vertex
      // travels with the last one so that the final piece can close it.
      p.drawn = d == 1 ? 0 : d;
      if (d == 1) {
        carryLast(1);
      } else if (d >= 2) {
        p.vertex[p.carried++] = first;
        carryLast(1);
      }
      break;
    case GL_TRIANGLES:
      p.drawn = d - d % 3;
      carryLast(d % 3);
      break;
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP:
      if (d < 4) {
        p.drawn = 0;
        carryLast(d);
      } else {
        // An even number is drawn so that the next piece starts on an even vertex and triangle
        // winding is kept. With first 0 and d 7, six are drawn and 4, 5 and 6 are carried: 4 and 5
        // are the shared edge, 6 is still undrawn.
        p.drawn = d - d % 2;
        carryLast(2 + d % 2);
      }
      break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
      if (d < 2) {
        p.drawn = 0;
        carryLast(d);
      } else {
        // Later triangles need the hub and the latest rim vertex, so these two are carried.
        p.vertex[p.carried++] = first;
        carryLast(1);
      }
      break;
    case GL_QUADS:
      p.drawn = d - d % 4;
      carryLast(d % 4);
      break;
    default:
      break;
  }
  return p;
}


void vcFlushAndCarryOver(GlContext* gc) {
  VertexBatch& b = gc->batch;
  if (b.currentTableHeader && b.currentTableHeader[kGlSlotEnd] == reinterpret_cast<GlProc>(&gcEndAfterBatchFlush)) {
    vcFlushDeferredBatch(gc);
    return;
  }
  const uint32_t first = b.primitiveFirst;
  const uint32_t total = vcVertexCount(b);
  const uint32_t d = total - first;
  // Saved because vcStartBatch zeroes it; the primitive continues with the same layout.
  const uint64_t signature = b.signature;
  if (!b.layoutFixed) b.layoutMask = b.primitiveLayout;
  vcUpdateAttributeMask(gc);

  const uint32_t mode = b.primitiveMode;
  const VcCarryPlan plan = vcPlanCarry(mode, first, d);
  // The count is cut so that the draw leaves out the incomplete tail. For GL_TRIANGLES with first
  // 4 and total 12, d is 8, six are drawn and the count becomes 10.
  b.streams[kVcAttrPosition].count = first + plan.drawn;
  const bool loopPiece = mode == GL_LINE_LOOP && plan.drawn != 0;
  if (b.indexed && plan.drawn >= kVcModeMinimum[mode]) vcBuildIndices(gc, mode, first, plan.drawn, !loopPiece);
  // What the batch holds back and carries out, as the cache keeps it.
  const uint32_t heldBack = total - first - plan.drawn;
  b.heldBack = heldBack;
  b.carriedCount = plan.carried;
  std::memcpy(b.carriedVertex, plan.vertex, sizeof plan.vertex);
  // Earlier primitives in the batch can make this nonzero even when nothing of the open one is
  // drawn.
  if (vcVertexCount(b) != 0) {
    // An unindexed piece of a loop is drawn as a strip: the loop is closed
    // by its last piece only.
    const uint32_t batchMode = b.batchMode;
    if (loopPiece && !b.indexed) b.batchMode = GL_LINE_STRIP;
    vcDrawImmediateBatch(gc);
    b.batchMode = batchMode;
    vcCopyLastVertexToCurrent(gc);
  }
  // Kept in locals because a replay started below may replace them; they are restored if it is
  // given up.
  const uint64_t layout = b.layoutMask;
  const uint32_t stride = b.stride;
  const VcCacheEntry* next = b.cacheEntry;
  const uint32_t drawnMode = b.batchMode;
  const uint32_t attributes = b.attributeMask;
  const uint32_t streams = b.streamCount;
  const uint8_t indexed = b.indexed;
  vcStartBatch(gc, b.vertexCacheAllowed && !b.layoutFixed && next && next->layoutMask == layout);
  if (b.comparing) {
    // The replay goes on when the entry starts with the vertices carried
    // here; otherwise the batch restarts without the cache.
    const VcStreamRecord& r = b.recordStart[0];
    bool goesOn = plan.carried == 0 ||
                  ((vcIsAttributeOpcode(r.opcode) || r.opcode == kVcOpcodeEnd) && r.offset == plan.carried * stride);
    for (uint32_t i = 0; goesOn && i < plan.carried; ++i)
      goesOn = std::memcmp(b.vertexStart + i * stride, b.vertexBuffer + plan.vertex[i] * stride, stride * 4) == 0;
    if (goesOn) {
      vcPointFastEntriesAtComparing(gc);
      return;
    }
    vcStartBatch(gc, 0);
    b.batchMode = drawnMode;
    b.attributeMask = attributes;
    b.streamCount = streams;
    b.indexed = indexed;
    b.stride = stride;
  }

  uint32_t* base = b.vertexBuffer;
  uint8_t* flags = vcEdgeFlags(b);
  const bool keepsFlags = (b.attributeMask & (1u << kVcAttrEdgeFlag)) != 0;
  // Sources ascend and from is never below i, so moving forward cannot overwrite a vertex still to
  // be moved: 4, 5, 6 go to 0, 1, 2.
  for (uint32_t i = 0; i < plan.carried; ++i) {
    const uint32_t from = plan.vertex[i];
    if (from != i) {
      std::memmove(base + i * stride, base + from * stride, stride * 4);
      if (keepsFlags && flags) flags[i] = flags[from];
    }
    b.carriedVertex[i] = from;
  }
  b.carriedCount = plan.carried;
  b.carriedMode = mode;
  // The loop's first vertex now sits right before its latest one, so buffer order is no longer
  // drawing order and the batch goes on indexed.
  if (loopPiece && plan.carried == 2) b.indexed = 1;
  b.layoutBase = base;
  b.vertexWrite = base + plan.carried * stride;
  for (int a = 0; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrEdgeFlag || !(b.attributeMask & (1u << a))) continue;
    AttributeStream& s = b.streams[a];
    s.first = base + s.offset;
    // The signed cast matters when nothing is carried: last then lies one stride before first, and
    // the next write, which advances last by a stride, lands on first.
    s.last = s.first + (static_cast<int64_t>(plan.carried) - 1) * stride;
    s.count = plan.carried;
  }
  if (keepsFlags) b.streams[kVcAttrEdgeFlag].count = plan.carried;
  b.signature = signature;
  // Without this, vcWriteAttribute would take the next attribute as not laid out and append a new
  // stream.
  if (!b.layoutFixed) b.primitiveLayout = b.layoutMask;
}

void vcFlushDeferredBatch(GlContext* gc) {
  gcFlushPrimitiveBatch(gc, false);
  vcRestartBatchInPrimitive(gc);
}

// Restarts in the middle of a primitive with no vertices carried, keeping the layout: vcStartBatch
// clears layoutBase and primitiveLayout, and both are set again here.
void vcRestartBatchInPrimitive(GlContext* gc) {
  VertexBatch& b = gc->batch;
  vcStartBatch(gc, 0);
  // The next split draws from the restarted batch's first vertex.
  gc->primitiveDrawnCount = vcVertexCount(b);
  b.vertexWrite = b.vertexBuffer;
  b.layoutBase = b.vertexBuffer;
  for (int a = 0; a < kVcAttributeCount; ++a) {
    if (a == kVcAttrEdgeFlag || !(b.attributeMask & (1u << a))) continue;
    AttributeStream& s = b.streams[a];
    s.first = b.vertexBuffer + s.offset;
    // One stride before first, so that the first write to the stream advances onto it.
    s.last = s.first - b.stride;
    s.count = 0;
  }
  if (!b.layoutFixed) b.primitiveLayout = b.layoutMask;
}

}  // namespace zticd
