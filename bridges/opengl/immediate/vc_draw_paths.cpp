// The draw paths: the immediate batch, client arrays and display-list
// batches reach the back end's draw slots through one sequence (draw mode,
// framebuffer and state validation, stream description, primitive checks,
// draw slots). Also the write-back of current values held back while a
// batch was kept open.
#include "immediate/vc_draw_paths.h"

#include <GL/gl.h>

#include <cstring>

#include "glcore/state_neighbours.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/buffer_objects.h"
#include "globjects/client_arrays.h"
#include "hw/buffers/hw_buffer_objects.h"
#include "hw/draw/hw_vertex_numbers.h"
#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_validate_state.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint32_t kGlInvalidOperation = 0x0502;
constexpr uint32_t kGlLinesAdjacency = 0xA;
constexpr uint32_t kGlLineStripAdjacency = 0xB;
constexpr uint32_t kGlTrianglesAdjacency = 0xC;
constexpr uint32_t kGlTriangleStripAdjacency = 0xD;

// Context flags under which a draw is skipped but counted; 0x600 are
// one-shot and cleared by the skipped draw.
constexpr uint32_t kDrawSkipFlags = 0x37E600;
// Includes 0x400, which vcDescribeArrayStreams raises when no array gave a stream, so that such a
// draw is dropped once and the next one starts without the flag.
constexpr uint32_t kDrawSkipOneShot = 0x600;

// Position and edge flag never come from the current values.
constexpr uint32_t kNotConstant = (1u << kVcAttrPosition) | (1u << kVcAttrEdgeFlag);
// Constant attributes a reusable draw object may leave to the current
// values: normal, colour, secondary colour, texture units 0 to 3.
constexpr uint32_t kReusableConstants = (1u << kVcAttrNormal) | (1u << kVcAttrColor) |
                                        (1u << kVcAttrSecondaryColor) | (0xFu << kVcAttrTexCoord0);
// With an eleventh stream keepDrawPathFor gives up the cached path, even when signature and
// constants still match.
constexpr uint32_t kMaxReusableStreams = 10;

// A mode at or past the end of the table is passed through unchanged, which also keeps the lookup
// inside its bounds.
uint32_t indexedMode(uint32_t mode) { return mode < kVcModeCount ? kVcModeIndexedDraw[mode] : mode; }

// A handle the back end filled: non-null, with a non-zero first word.
bool handleFilled(void** handle) { return handle && *handle && *static_cast<const uint32_t*>(*handle) != 0; }
// Reads the buffer handle by the same rule as a draw object: a missing holder, an empty holder and
// a zero first word all count as not filled.
bool handleFilled(HwBuffer** handle) { return handleFilled(reinterpret_cast<void**>(handle)); }

// The classes are the numbers primitiveChecks derives from the geometry input type. Quads and
// polygons belong to none of them, so GL_QUADS is refused even for a stage that takes triangles.
// The default branch stands for class 4, the highest number the caller passes.
bool modeInClass(uint32_t mode, uint32_t cls) {
  switch (cls) {
    case 0:
      return mode == GL_POINTS;
    case 1:
      return mode == GL_LINES || mode == GL_LINE_LOOP || mode == GL_LINE_STRIP;
    case 2:
      return mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
    case 3:
      return mode == kGlLinesAdjacency || mode == kGlLineStripAdjacency;
    default:
      return mode == kGlTrianglesAdjacency || mode == kGlTriangleStripAdjacency;
  }
}

// The geometry program and transform feedback against the draw mode; false
// (with GL_INVALID_OPERATION) when the draw must not happen.
bool primitiveChecks(GlContext* gc, uint32_t mode) {
  const GlslProgramObject* program = gc->glslInUse.program;
  const bool geometry = program && gc->glslInUse.hasGeometryShader;
  if (geometry) {
    // Stays negative for an input type outside the five cases, and the draw is then refused rather
    // than let through unchecked.
    int32_t cls = -1;
    switch (program->geometryInputType) {
      case GL_POINTS: cls = 0; break;
      case GL_LINES: cls = 1; break;
      case GL_TRIANGLES: cls = 2; break;
      case kGlLinesAdjacency: cls = 3; break;
      case kGlTrianglesAdjacency: cls = 4; break;
      default: break;
    }
    if (cls < 0 || !modeInClass(mode, static_cast<uint32_t>(cls))) {
      gcSetContextError(gc, kGlInvalidOperation);
      return false;
    }
  }
  const TransformFeedbackState& tf = gc->transformFeedback;
  if (tf.active) {
    // Starts as false, so with feedback active a draw that has no geometry stage, vertex shader or
    // vertex program is refused whatever its mode.
    bool ok = false;
    const uint32_t pm = tf.primitiveMode;
    if (geometry) {
      // The output type reaches the draw only through the last successful link.
      const uint32_t out = gc->glsl.programOutputType;
      // The application's mode was already matched against the stage's input above, so here only
      // what the stage emits counts: strips are accepted for the matching separate primitive, for
      // example GL_LINE_STRIP output while capturing GL_LINES.
      ok = (pm == GL_POINTS && out == GL_POINTS) || (pm == GL_LINES && out == GL_LINE_STRIP) ||
           (pm == GL_TRIANGLES && out == GL_TRIANGLE_STRIP);
    } else if ((program && gc->glslInUse.hasVertexShader) || gc->enables.vertexProgram || gc->enables.vertexShaderExt) {
      // Modes 1 to 3 are the line modes and 4 to 9 run from GL_TRIANGLES to GL_POLYGON. GL_QUADS,
      // which is 7, therefore passes for a GL_TRIANGLES capture, while the adjacency modes from
      // 0xA upward fail.
      ok = (pm == GL_POINTS && mode == GL_POINTS) || (pm == GL_LINES && mode >= 1 && mode <= 3) ||
           (pm == GL_TRIANGLES && mode >= 4 && mode <= 9);
    }
    if (!ok) {
      gcSetContextError(gc, kGlInvalidOperation);
      return false;
    }
  }
  return true;
}

// Steps 8 to 10: checks, skip flags, the three draw calls. The checks see
// the application's mode (a batch of quads is drawn as indexed triangles,
// yet a geometry stage taking triangles must refuse it).
void checkAndDraw(GlContext* gc, uint32_t mode, uint32_t glMode) {
  // Comes before the skip test: a refused draw raises its error, is not counted and leaves the
  // one-shot flags standing.
  if (!primitiveChecks(gc, glMode)) return;
  VertexBatch& b = gc->batch;
  if (gc->flags & kDrawSkipFlags) {
    ++b.drawCount;
    gc->flags &= ~kDrawSkipOneShot;
    return;
  }
  // Read once before the loop, so every instance takes the same pair of prepare and finish calls
  // even if drawFlag changes meanwhile.
  const bool cached = gc->hw.drawFlag == 1;
  // The chip repeats an instanced draw whole: a program that reads
  // gl_InstanceID has each instance drawn on its own, told its number.
  // The instances after the first keep the vertex data it placed where
  // the back end offers that.
  const uint32_t instances = hwProgramReadsInstanceNumber(gc) ? gc->instanceCount : 1;
  // The loop limit is held in a local because gc->instanceCount is overwritten inside the loop.
  // With a count of 3 the back end sees three draws of one instance each, numbered 0, 1 and 2. A
  // program that does not read the number gets one pass with instanceCount untouched.
  if (instances > 1) gc->instancesDrawnApart = instances;
  for (uint32_t i = 0; i < instances; ++i) {
    if (instances > 1) {
      gc->instanceNumber = i;
      gc->instanceCount = 1;
    }
    if (cached) {
      gc->hw.device.selectDrawEncoder(gc, mode);
    } else if (i > 0 && gc->hw.prepareInstance) {
      gc->hw.prepareInstance(gc, mode);
    } else {
      gc->hw.device.prepareDraw(gc, mode);
    }
    // Tested after the prepare call of the same pass. When either flag is set only the encoder is
    // left out; the submit or finish call below still runs and closes what was prepared.
    if (!gc->clientArrays.draw.fallback && !gc->noDraw) gc->deviceProcs->drawEncoder(gc);
    if (cached) {
      gc->hw.submitDraws(gc);
    } else {
      gc->hw.finishDraws(gc);
    }
  }
  gc->instanceNumber = 0;
  gc->instancesDrawnApart = 0;
  ++b.drawCount;
}

// Step 6: a cached path is kept only for the described layout.
void keepDrawPathFor(GlContext* gc, uint32_t constants, uint64_t signature, uint32_t streams) {
  // The description still holds the previous draw's layout at this point, so callers must come
  // here before describing their own streams. The function can only lower drawFlag from 1 to 0; it
  // never selects the cached path.
  const DrawDescription& d = gc->drawDescription;
  if (gc->hw.drawFlag == 1 &&
      !(constants == d.constantMask && signature == d.signature && streams <= kMaxReusableStreams))
    gc->hw.drawFlag = 0;
}

// One buffer record of interleaved float vertices, descriptors in the order
// of the attributes inside the vertex.
void describeInterleaved(DrawBufferRecord& r, uint32_t attributeMask, uint32_t streamCount,
                         const uint32_t* offsets, const uint32_t* components, uint32_t strideWords,
                         const void* data, HwBuffer** vertexBuffer) {
  r.streamCount = 0;
  r.stride = strideWords * 4;
  r.data = data;
  r.vertexBuffer = vertexBuffer;
  // Edge flags live in a separate byte array, so they take no room in the interleaved vertex and
  // get no descriptor.
  const uint32_t stored = attributeMask & ~(1u << kVcAttrEdgeFlag);
  // Counts words, not bytes. Position with 3 words, normal with 3 and a one-word colour are found
  // at word offsets 0, 3 and 6, which gives byte offsets 0, 12 and 24.
  uint32_t sum = 0;
  for (uint32_t n = 0; n < streamCount && n < kDrawMaxStreams; ++n) {
    int32_t found = -1;
    // Clearing the lowest set bit on each step visits the stored attributes in ascending number.
    // Attributes without components are passed over, since one could share its offset with a real
    // stream and would not advance the sum.
    for (uint32_t m = stored; m; m &= m - 1) {
      const int a = __builtin_ctz(m);
      if (offsets[a] == sum && components[a] != 0) {
        found = a;
        break;
      }
    }
    // No attribute begins at the running offset, so the walk stops and streamCount covers just the
    // streams found up to here.
    if (found < 0) break;
    StreamDescriptor& s = r.streams[r.streamCount++];
    const uint32_t words = components[found];
    s = {0, static_cast<uint8_t>(found), static_cast<int32_t>(sum * 4), static_cast<int32_t>(words),
         static_cast<int32_t>(words * 4), GL_FLOAT, 0, 0};
    // A one-word colour is four packed bytes, not a single float. Only the descriptor changes; the
    // sum below still grows by one word, so the streams after it keep their offsets.
    if (found == kVcAttrColor && words == 1) {
      s.components = 4;
      s.elementBytes = 4;
      s.type = GL_UNSIGNED_BYTE;
      s.normalized = 1;
    }
    sum += words;
  }
}

}  // namespace

void vcSettleModeAndValidate(GlContext* gc, uint32_t mode) {
  if (mode != gc->currentDrawMode) {
    gcDirtyMark(gc->dirty.gl, 2, kGcDirty2SplitBatchPrimitive);  // also summary bit 0x4
    gc->currentDrawMode = mode;
  }
  gcValidateFramebuffer(gc);
  gcApplyPendingChanges(gc);
  gc->hw.copyTexNotify(gc);
  // Tested last, so that dirty bits raised by the steps above are seen as well. A mode change
  // marks word 2 and with it the summary in word 0, so the summary alone decides here.
  if (gc->dirty.gl.words[0] != 0) gcValidateState(gc);
}

void vcDescribeImmediateStreams(GlContext* gc, HwBuffer** vertexBuffer, HwBuffer** indexBuffer) {
  VertexBatch& b = gc->batch;
  DrawDescription& d = gc->drawDescription;
  d.bufferCount = 1;
  d.signature = b.signature;
  d.attributeMask = b.attributeMask;
  // Attributes the mode needs but the vertices do not carry; they have to come from the current
  // values.
  d.constantMask = b.completeMask & ~b.attributeMask & ~kNotConstant;
  d.edgeFlags = (b.attributeMask & (1u << kVcAttrEdgeFlag)) ? vcEdgeFlags(b) : nullptr;
  d.edgeFlagStride = 1;
  d.indexCount = b.indexCount;
  // Without indices the other index fields keep what an earlier draw left in them, so readers must
  // go by indexCount.
  if (b.indexCount != 0) {
    d.indexPointer = b.indexList;
    d.indexType = GL_UNSIGNED_SHORT;
    d.indexBuffer = indexBuffer;
    d.indexOffset = 0;
  }
  d.vertexCount = vcVertexCount(b);
  d.firstVertex = 0;
  uint32_t offsets[kVcAttributeCount];
  uint32_t components[kVcAttributeCount];
  for (int a = 0; a < kVcAttributeCount; ++a) {
    // Spread into plain arrays because describeInterleaved is shared with list batches, which
    // store offsets and component counts in that form.
    offsets[a] = b.streams[a].offset;
    components[a] = b.streams[a].components;
  }
  describeInterleaved(d.buffers[0], b.attributeMask, b.streamCount, offsets, components, b.stride, b.vertexStart,
                      vertexBuffer);
  d.kind = kDrawKindImmediate;
  d.allInBuffers = 0;
}

void vcDrawImmediateBatch(GlContext* gc) {
  VertexBatch& b = gc->batch;
  const uint32_t constants = b.completeMask & ~b.attributeMask & ~kNotConstant;
  const uint32_t mode = b.indexCount != 0 ? indexedMode(b.batchMode) : b.batchMode;
  void** drawObject = nullptr;
  HwBuffer** vertexBuffer = nullptr;
  HwBuffer** indexBuffer = nullptr;
  if (b.recording) {
    if (VcCacheEntry* entry = vcLookupCacheEntry(gc)) {
      vertexBuffer = entry->vertexBuffer;
      indexBuffer = entry->indexBuffer;
      // A stored draw object qualifies only if its buffers are filled and every constant is one it
      // may leave to the current values. A batch needing the current fog coordinate, for instance,
      // is drawn without it.
      if (!(constants & ~kReusableConstants) && handleFilled(vertexBuffer) &&
          (b.indexCount == 0 || handleFilled(indexBuffer)))
        drawObject = entry->drawObject;
    }
  }
  vcSettleModeAndValidate(gc, mode);
  keepDrawPathFor(gc, constants, b.signature, b.streamCount);
  // The candidate was chosen before validation and the layout comparison, either of which can
  // leave the draw off the cached path, so it is dropped here if that happened.
  if (gc->hw.drawFlag != 1) drawObject = nullptr;
  DrawDescription& d = gc->drawDescription;
  // keepDrawPathFor has confirmed that the layout equals the one described last, so only counts,
  // indices and buffers are refreshed. An empty holder takes the other branch but is still handed
  // on through d.drawObject.
  if (handleFilled(drawObject)) {
    d.vertexCount = vcVertexCount(b);
    d.firstVertex = 0;
    d.indexCount = b.indexCount;
    d.indexPointer = b.indexList;
    d.indexType = GL_UNSIGNED_SHORT;
    d.buffers[0].vertexBuffer = vertexBuffer;
    d.indexBuffer = indexBuffer;
    d.indexOffset = 0;
  } else {
    vcDescribeImmediateStreams(gc, vertexBuffer, indexBuffer);
  }
  d.drawObject = drawObject;
  checkAndDraw(gc, mode, b.batchMode);
}

void vcDescribeArrayStreams(GlContext* gc) {
  DrawDescription& d = gc->drawDescription;
  const VertexArrayObject* vao = gc->clientArrays.inForce;
  ArrayDrawFields* f = &gc->clientArrays.draw;
  const uint32_t enabled = vao->enabledMask;
  d.constantMask = gc->batch.completeMask & ~enabled & ~kNotConstant;
  const ClientArray& edge = vao->arrays[kVcAttrEdgeFlag];
  d.edgeFlags = (enabled & (1u << kVcAttrEdgeFlag)) && edge.bufferName == 0
                    ? static_cast<const uint8_t*>(edge.pointer)
                    : nullptr;
  d.edgeFlagStride = edge.effectiveStride;
  d.indexCount = f->indexCount;
  d.indexType = f->indexType;
  d.indexPointer = nullptr;
  d.indexBuffer = nullptr;
  d.indexOffset = 0;
  if (f->indexCount != 0) {
    BufferObject* element = gc->bufferObjects.bindings[kBufferBindingElementArray].object;
    // With an element buffer bound, the indices pointer of the GL call is a byte offset into that
    // buffer and must not be dereferenced.
    if (HwBuffer** storage = hwBufferObjectStorage(element)) {
      d.indexBuffer = storage;
      d.indexOffset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f->indices));
    } else {
      d.indexPointer = f->indices;
    }
  }
  d.firstVertex = f->first;
  d.vertexCount = f->end;
  d.attributeMask = enabled;
  d.drawObject = nullptr;

  auto storageOf = [&](int a) { return hwBufferObjectStorage(vao->buffers[a]); };

  // The grouping from the last array draw is kept and only buffers and client pointers are
  // renewed. Stream 0 has the lowest start in its record, so its array pointer is the record's
  // base and the stored offsets still hold.
  if (d.kind == kDrawKindClientArrays && gc->arrayStreamsReusable) {
    for (uint32_t k = 0; k < d.bufferCount; ++k) {
      DrawBufferRecord& r = d.buffers[k];
      if (r.streamCount == 0) continue;
      const int a = r.streams[0].attribute;
      r.vertexBuffer = storageOf(a);
      if (!r.vertexBuffer) r.data = vao->arrays[a].pointer;
    }
    return;
  }

  d.bufferCount = 0;
  d.allInBuffers = 1;
  // The start of every descriptor, kept beside the records until the
  // offsets are known.
  const char* starts[kDrawMaxBuffers][kDrawMaxStreams];
  for (int a = 0; a < kVcAttributeCount; ++a) {
    if (!(enabled & (1u << a)) || a == kVcAttrEdgeFlag) continue;
    // Generic attribute 0 takes the place of the position when both are enabled, so the vertex
    // gets one position stream.
    if (a == kVcAttrPosition && (enabled & (1u << kVcAttrGeneric0))) continue;
    const ClientArray& c = vao->arrays[a];
    // A zero stride would give every vertex the same element, so the attribute is listed as a
    // constant and gets no stream.
    if (c.effectiveStride == 0) {
      d.constantMask |= 1u << a;
      continue;
    }
    // Elements would overlap, which a record cannot express. The description is left half built,
    // so the caller has to test fallback before drawing.
    if (c.effectiveStride < c.elementBytes) {
      f->fallback = 1;
      return;
    }
    HwBuffer** storage = storageOf(a);
    const char* start = static_cast<const char*>(c.pointer);
    if (!storage || vcTypeNotFetched(gc, c.type)) d.allInBuffers = 0;
    // Looks for a record this array can join: same buffer object or both in client memory, equal
    // stride, a free slot, and a start less than one stride from the record's highest start. With
    // stride 32, arrays at 0, 12 and 24 share one record, while one at 4096 opens another.
    uint32_t k = 0;
    for (; k < d.bufferCount; ++k) {
      DrawBufferRecord& r = d.buffers[k];
      const int first = r.streams[0].attribute;
      const bool sameHome = storage ? storageOf(first) == storage
                                    : (!storageOf(first) && vao->arrays[first].bufferName == 0 && c.bufferName == 0);
      if (!sameHome || r.stride != c.effectiveStride || r.streamCount >= kDrawMaxStreams) continue;
      const intptr_t distance = reinterpret_cast<intptr_t>(start) - reinterpret_cast<intptr_t>(starts[k][r.streamCount - 1]);
      if (distance < static_cast<intptr_t>(r.stride) && -distance < static_cast<intptr_t>(r.stride)) break;
    }
    if (k == d.bufferCount) {
      if (d.bufferCount >= kDrawMaxBuffers) break;
      DrawBufferRecord& r = d.buffers[d.bufferCount++];
      r.streamCount = 0;
      r.stride = c.effectiveStride;
      r.data = start;
      r.vertexBuffer = storage;
    }
    DrawBufferRecord& r = d.buffers[k];
    // Descriptors stay sorted by start.
    uint32_t at = r.streamCount;
    // Starts and descriptors are shifted together, because the offset pass below pairs them by
    // index.
    while (at > 0 && starts[k][at - 1] > start) {
      r.streams[at] = r.streams[at - 1];
      starts[k][at] = starts[k][at - 1];
      --at;
    }
    r.streams[at] = {static_cast<uint8_t>(k), static_cast<uint8_t>(a), 0, c.size,
                     static_cast<int32_t>(c.elementBytes), c.type, c.normalized, c.integer};
    starts[k][at] = start;
    ++r.streamCount;
  }
  // A record of client memory starts at its lowest start and its offsets
  // count from there; a buffer record's offsets are the byte offsets inside
  // the buffer object.
  for (uint32_t k = 0; k < d.bufferCount; ++k) {
    DrawBufferRecord& r = d.buffers[k];
    // For client arrays at 0x1000 and 0x100C the base is 0x1000 and the offsets are 0 and 12. In a
    // buffer object the pointers 64 and 76 are offsets already, so a null base keeps them as they
    // are.
    const char* base = r.vertexBuffer ? nullptr : starts[k][0];
    if (!r.vertexBuffer) r.data = base;
    for (uint32_t n = 0; n < r.streamCount; ++n)
      r.streams[n].offset =
          static_cast<int32_t>(reinterpret_cast<uintptr_t>(starts[k][n]) - reinterpret_cast<uintptr_t>(base));
  }
  d.kind = kDrawKindClientArrays;
  if (d.bufferCount == 0) gc->flags |= 0x400;
}

void vcDrawClientArrays(uint32_t mode, GlContext* gc) {
  vcSettleModeAndValidate(gc, mode);
  vcDescribeArrayStreams(gc);
  if (gc->clientArrays.draw.fallback) return;
  // Array draws stay off the cached path: the array description does not write a signature that a
  // later comparison could rely on.
  gc->hw.drawFlag = 0;
  checkAndDraw(gc, mode, mode);
}

void vcDescribeListStreams(uint32_t indexCount, uint32_t vertexCount, const DlVertexBatch* batch, GlContext* gc,
                           const void* vertexData, const uint16_t* indexPointer, HwBuffer** vertexBuffer,
                           HwBuffer** indexBuffer) {
  DrawDescription& d = gc->drawDescription;
  d.bufferCount = 1;
  d.signature = batch->signature;
  d.attributeMask = batch->attributeMask;
  // Reads the mask from the context's batch, so vcDrawListBatch must have set completeMask for the
  // list's mode before calling.
  d.constantMask = gc->batch.completeMask & ~batch->attributeMask & ~kNotConstant;
  d.edgeFlags = (batch->attributeMask & (1u << kVcAttrEdgeFlag)) ? batch->edgeFlags : nullptr;
  d.edgeFlagStride = 1;
  d.indexCount = indexCount;
  if (indexCount != 0) {
    d.indexPointer = indexPointer;
    d.indexType = GL_UNSIGNED_SHORT;
    d.indexBuffer = indexBuffer;
    d.indexOffset = 0;
  }
  d.vertexCount = vertexCount;
  d.firstVertex = 0;
  describeInterleaved(d.buffers[0], batch->attributeMask, batch->streamCount, batch->offsets, batch->components,
                      batch->stride, vertexData, vertexBuffer);
  d.kind = kDrawKindListBatch;
  d.allInBuffers = 0;
}

// The empty holders in which the back end keeps a list batch's buffers (the
// index holder only for an indexed draw); the list's release gives them back.
// False when they cannot be had: the batch is then drawn from its vertices.
static bool provideListHandles(GlContext* gc, DlVertexBatch* batch, uint32_t indexCount) {
  // Holders come zeroed, so handleFilled rejects them until the back end has stored a buffer. One
  // that was obtained stays with the batch even if the other allocation fails, and the next draw
  // tries again for the missing one.
  if (!batch->vertexBuffer) batch->vertexBuffer = static_cast<HwBuffer**>(gc->services.calloc(gc, 1, sizeof(HwBuffer*)));
  if (!batch->indexBuffer && indexCount)
    batch->indexBuffer = static_cast<HwBuffer**>(gc->services.calloc(gc, 1, sizeof(HwBuffer*)));
  return batch->vertexBuffer && (indexCount == 0 || batch->indexBuffer);
}

void vcDrawListBatch(GlContext* gc, DlVertexBatch* batch) {
  VertexBatch& b = gc->batch;
  // A batch kept open holds earlier vertices and must be drawn first. Only then may the held-back
  // current values and the masks change, since that batch was built under the old ones.
  if (b.DeferredMode == kDeferredImmediateOpen) vcFlushBatch(gc);
  if (b.pendingStateFlags) vcApplyPendingCurrentValues(gc);
  if (gc->consumedAttributesStale) {
    vcComputeConsumedAttributes(gc);
    gc->consumedAttributesStale = 0;
  }
  const uint32_t listMode = batch->mode;
  // Replaces the immediate batch's own mask, computed from a consumedMask that was refreshed just
  // above if stale. A mode outside the table needs no attributes.
  b.completeMask = b.consumedMask & (listMode < kVcModeCount ? kVcModeAttributeMask[listMode] : 0);
  // Point and line modes, 0 to 3, may use the index list at any time; the others only while both
  // faces are filled. A list of GL_QUADS with bothFacesFilled at zero is therefore drawn unindexed
  // in its own mode.
  const bool indexed = batch->indexCount != 0 && (listMode < GL_TRIANGLES || gc->bothFacesFilled);
  const uint32_t mode = indexed ? indexedMode(listMode) : listMode;
  vcSettleModeAndValidate(gc, mode);
  const uint32_t constants = b.completeMask & ~batch->attributeMask & ~kNotConstant;
  void** drawObject = nullptr;
  if (gc->hw.drawFlag == 1 && !(constants & ~kReusableConstants) && handleFilled(batch->vertexBuffer) &&
      (!indexed || handleFilled(batch->indexBuffer)))
    drawObject = &batch->drawObject;
  keepDrawPathFor(gc, constants, batch->signature, batch->streamCount);
  if (gc->hw.drawFlag != 1) drawObject = nullptr;
  DrawDescription& d = gc->drawDescription;
  if (!indexed && batch->primitiveCount > 1) {
    // Primitive by primitive, each from its own vertices, on draw path 0.
    for (uint32_t p = 0; p < batch->primitiveCount; ++p) {
      vcDescribeListStreams(0, batch->primitiveCounts[p], batch, gc, batch->primitiveData[p], nullptr, nullptr,
                            nullptr);
      d.drawObject = nullptr;
      // Cleared on each pass, since checkAndDraw reads it again for every primitive and these
      // draws have no object to reuse.
      gc->hw.drawFlag = 0;
      checkAndDraw(gc, mode, listMode);
    }
    return;
  }
  // An empty batch draws nothing, yet the flush, the pending values and the validation above have
  // already taken effect.
  if (batch->primitiveCount == 0) return;
  const uint32_t indexCount = indexed ? batch->indexCount : 0;
  if (handleFilled(drawObject)) {
    d.vertexCount = batch->vertexCount;
    d.firstVertex = 0;
    d.indexCount = indexCount;
    d.indexPointer = batch->indexList;
    d.indexType = GL_UNSIGNED_SHORT;
    d.buffers[0].vertexBuffer = batch->vertexBuffer;
    d.indexBuffer = batch->indexBuffer;
  } else {
    const bool buffers = gc->batch.vertexCacheReplay != 0 && provideListHandles(gc, batch, indexCount);
    // The vertices lie directly behind the batch header in memory, hence batch + 1. Without usable
    // holders both buffer arguments are null and the draw reads this memory.
    vcDescribeListStreams(indexCount, batch->vertexCount, batch, gc, batch + 1, batch->indexList,
                          buffers ? batch->vertexBuffer : nullptr, buffers ? batch->indexBuffer : nullptr);
  }
  d.drawObject = drawObject;
  checkAndDraw(gc, mode, listMode);
}

void vcApplyPendingCurrentValues(GlContext* gc) {
  VertexBatch& b = gc->batch;
  if (b.pendingStateFlags & kGcPendingCurrentNormal) {
    std::memcpy(gc->currentNormal, b.pendingNormal, sizeof gc->currentNormal);
    b.pendingStateFlags &= static_cast<uint16_t>(~kGcPendingCurrentNormal);
  }
  if (b.pendingStateFlags & kGcPendingCurrentColor) {
    std::memcpy(gc->currentColor, b.pendingColor, sizeof gc->currentColor);
    b.pendingStateFlags &= static_cast<uint16_t>(~kGcPendingCurrentColor);
    // With GL_COLOR_MATERIAL enabled the material follows the current colour, so a colour that was
    // held back must reach the material now as well.
    if (gc->enables.colorMaterial)
      gcSetMaterial(gc, gc->lighting.colorMaterialFace, gc->lighting.colorMaterialMode, gc->currentColor);
  }
  if (b.pendingStateFlags & (kGcPendingFragmentEnables | kGcPendingColorMasks)) gcCommitWriteMasks(gc);
}

}  // namespace zticd
