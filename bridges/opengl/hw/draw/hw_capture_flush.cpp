/*
 * Draws a primitive whose vertices may arrive in several flushes. Each flush runs the pending
 * vertices as points through the vertex stages with stream output on, appending the results to a
 * capture buffer; the final flush then draws the primitive from that buffer with a pass-through
 * vertex stage. hwFlushVertexBatch drives the steps, and their order matters because they hand
 * over through HwContext. There capturedVertices is at once the append position, the size of the
 * final draw and, when zero, the sign that the next segment is the first and must set up the
 * capture.
 */
#include "hw/draw/hw_capture_flush.h"

#include <cstring>

#include "chip/cil_surface_slots.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "cil/os/os_memory.h"
#include "context/gl_context.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_draw_dump.h"
#include "hw/draw/hw_draw_encoders.h"
#include "hw/draw/hw_draw_slots.h"
#include "hw/draw/hw_draw_stages.h"
#include "hw/state/hw_emit_state.h"
#include "hw/surfaces/hw_framebuffers.h"
#include "hw/device/hw_gpu_writes.h"
#include "hw/state/hw_stage_state.h"
#include "hw/draw/hw_vertex_capture.h"
#include "hw/draw/hw_vertex_streams.h"
#include "hw/present/hw_drawables.h"

namespace zticd {

namespace {

constexpr uint32_t kGlOutOfMemory = 0x505;
constexpr uint32_t kCaptureStaticPlacement = 1;
constexpr uint32_t kLockRead = 1;
constexpr uint32_t kLockWrite = 2;
constexpr uint32_t kGlFlat = 0x1D00;
constexpr uint32_t kGlFloat = 0x1406;
constexpr uint32_t kGlUnsignedShort = 0x1403;
constexpr uint32_t kGlUnsignedInt = 0x1405;
constexpr uint32_t kGlTriangles = 0x0004;
constexpr uint32_t kGlPolygon = 0x0009;
constexpr uint32_t kGlRender = 0x1C00;
// Captured vertices a 16-bit index reaches.
constexpr uint32_t kShortIndexVertices = 0x10000;
// Raised both when the discard switches go on for a capture and when they go off again, so that
// either change is emitted.
constexpr uint32_t kDiscardDirty = 0x10;
constexpr uint32_t kStreamBufferBaseHeader = 0x56002820;
constexpr uint32_t kStreamBufferWords = 4;
constexpr uint32_t kDefaultValueBytes = 16;
// The vertex input that reads each capture slot in the captured draw
// (-1: none): position, point size, the four colours, fog, the eight
// texture coordinate sets, the six clip distances.
constexpr int32_t kCapturedSlotInputs[kHwCaptureSlots] = {0,  32, 3,  4,  33, 34, 5,  8,  9,  10, 11,
                                                          12, 13, 14, 15, -1, -1, -1, -1, -1, -1};
// What the next draw revalidates of the vertex pipeline.
constexpr int kVertexPipelineDirtyWord = 8;
// Marked in the GL dirty words after the captured draw, because that draw leaves the vertex
// pipeline in pass-through form.
constexpr uint32_t kVertexPipelineDirtyBits = 0x51811;

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

void raiseStreamOutDirty(HwContext* hw) { hw->dirty.geometryStageDirty |= kHwStageFeedbackBits; }

// Room in the upload ring of the context's thread slot: the reservation's
// CPU address and its offset inside the ring.
bool reserveUpload(GlContext* gc, HwContext* hw, uint32_t bytes, HwBuffer** ring, uint8_t** cpu, uint32_t* offset) {
  HwStreamBufferPair* pair = hwStreamBuffersOf(gc, hw);
  // The three outputs are written only on success. The ring pointer is read after the allocation,
  // since the request passes the address of that pointer and not its value.
  if (!pair || !pair->vertexBuffer) return false;
  HwBufferAllocRequest request = {&pair->vertexBuffer, bytes, 0, nullptr};
  if (!hwAllocFromBuffer(hw, &request) || !request.address) return false;
  *ring = pair->vertexBuffer;
  *cpu = static_cast<uint8_t*>(request.address);
  *offset = request.offset;
  return true;
}

// Must follow the last CPU write into a reserveUpload reservation.
void finishUpload(GlContext* gc, HwContext* hw) {
  HwStreamBufferPair* pair = hwStreamBuffersOf(gc, hw);
  if (pair) hwFinishBufferWrites(hw, &pair->vertexBuffer);
}

// GL colours a flat polygon with its first vertex, the chip colours a fan
// triangle with its last. A filled flat polygon drawn to the frame is drawn
// as triangles that end with the first vertex: the indices it takes (0: it
// keeps its own mode). Outlines and points of a polygon keep their mode.
uint32_t flatPolygonIndexCount(const GlContext* gc, const HwContext* hw) {
  const uint32_t n = hw->capturedVertices;
  if (gc->currentDrawMode != kGlPolygon || gc->shadeModel != kGlFlat || !gc->bothFacesFilled ||
      gc->renderMode != kGlRender || n < 3)
    return 0;
  // A fan of n vertices has n - 2 triangles, so 5 vertices take 9 indices. Fewer than 3 vertices
  // were turned away above, which keeps the subtraction from wrapping.
  return 3 * (n - 2);
}

// The first triangle is written unconditionally, so at least 3 vertices are required. Five
// vertices give 1 2 0, 2 3 0, 3 4 0: vertex 0 comes last in each triangle and supplies the flat
// colour.
template <typename Index>
void writePolygonIndices(Index* out, uint32_t vertices) {
  out[0] = 1;
  out[1] = 2;
  out[2] = 0;
  for (uint32_t c = 3; c < vertices; ++c, out += 3) {
    out[3] = static_cast<Index>(c - 1);
    out[4] = static_cast<Index>(c);
    out[5] = 0;
  }
}

// The triangles (1, 2, 0), (c - 1, c, 0) of the captured polygon, written
// into the index ring and bound as the draw's indices. False when the ring
// has no room: the polygon is then drawn in its own mode.
bool bindPolygonIndices(GlContext* gc, HwContext* hw, uint32_t count) {
  const uint32_t vertices = hw->capturedVertices;
  // At exactly 65,536 vertices the highest index is 65,535, which still fits 16 bits; one vertex
  // more switches to 32-bit indices.
  const bool wide = vertices > kShortIndexVertices;
  const uint64_t bytes = uint64_t{count} * (wide ? 4 : 2);
  HwStreamBufferPair* pair = hwStreamBuffersOf(gc, hw);
  // The byte count is computed in 64 bits so that this limit is tested before the value is
  // narrowed for the request.
  if (!pair || !pair->indexBuffer || bytes > 0x7FFFFFFF) return false;
  HwBufferAllocRequest request = {&pair->indexBuffer, static_cast<uint32_t>(bytes), 0, nullptr};
  if (!hwAllocFromBuffer(hw, &request) || !request.address) return false;
  if (wide) writePolygonIndices(static_cast<uint32_t*>(request.address), vertices);
  else writePolygonIndices(static_cast<uint16_t*>(request.address), vertices);
  hwFinishBufferWrites(hw, &pair->indexBuffer);
  // The draw description is touched only after the indices are in the ring, so a false return
  // leaves it as it was and the caller can fall back to a draw without indices.
  DrawDescription& d = gc->drawDescription;
  d.indexCount = count;
  d.indexType = wide ? kGlUnsignedInt : kGlUnsignedShort;
  d.indexPointer = nullptr;
  d.indexBuffer = &pair->indexBuffer;
  d.indexOffset = request.offset;
  hwSetupIndexBuffer(gc, hw);
  return true;
}

// The encoder's primitive state is marked dirty only on a real change. The switch to triangles,
// the fallback to a polygon and the restore after the draw all go through here.
void setDrawMode(GlContext* gc, HwContext* hw, uint32_t mode) {
  if (gc->currentDrawMode == mode) return;
  gc->currentDrawMode = mode;
  hw->drawEncoderDirty |= kHwEncoderPrimitive;
}

}  // namespace

bool hwGrowCaptureBuffer(GlContext* gc, HwContext* hw, uint32_t needed) {
  const uint32_t size = needed > kHwBatchCaptureMinBytes ? needed : kHwBatchCaptureMinBytes;
  void* block = nullptr;
  if (osAllocMem(sizeof(HwBuffer), 0, &block) != kOsMemOk) {
    gcSetContextError(gc, kGlOutOfMemory);
    return false;
  }
  // The header is cleared and its size, bind kind and placement are filled in before the resource
  // is created from it. The old buffer is not touched until that has succeeded.
  auto* fresh = static_cast<HwBuffer*>(block);
  std::memset(fresh, 0, sizeof(HwBuffer));
  fresh->storageSize = size;
  fresh->bindKind = kHwBindVertexData | kHwBindTransformFeedback;
  fresh->placementCode = kCaptureStaticPlacement;
  if (!hwCreateBufferResource(hw, &fresh)) {
    osFreeMem(fresh);
    // The vertices captured so far stay in the old buffer.
    gcSetContextError(gc, kGlOutOfMemory);
    return false;
  }
  HwBuffer* old = hw->batchCapture;
  if (old) {
    // The smaller of the two sizes bounds the copy, so neither buffer is overrun. The copy covers
    // the old buffer's storage and not just the captured vertices, so it needs no stride.
    const uint32_t keep = old->storageSize < size ? old->storageSize : size;
    HwBufferLock from = {old, kLockRead, nullptr, 0};
    HwBufferLock to = {fresh, kLockWrite, nullptr, 0};
    if (hwLockBuffer(hw, &from)) {
      if (hwLockBuffer(hw, &to)) {
        std::memcpy(to.address, from.address, keep);
        HwBufferUnlock u = {fresh, 0};
        hwUnlockBuffer(hw, &u);
      }
      HwBufferUnlock u = {old, 0};
      hwUnlockBuffer(hw, &u);
    }
    hwDestroyBuffer(hw, &old);
  }
  hw->batchCapture = fresh;
  return true;
}

bool hwReserveCaptureSpace(GlContext* gc, HwContext* hw, uint32_t segmentVertices) {
  const uint32_t stride = hw->captureLayout.stride;
  // With a stride of 32, 100 vertices captured and 50 more to come, 4,800 bytes are needed and the
  // new segment starts at byte 3,200.
  const uint32_t needed = (segmentVertices + hw->capturedVertices) * stride;
  if ((!hw->batchCapture || hw->batchCapture->storageSize < needed) && !hwGrowCaptureBuffer(gc, hw, needed))
    return false;
  // Read again after the growth step, which may have replaced the buffer and destroyed the old
  // one.
  HwBuffer* b = hw->batchCapture;
  const uint32_t offset = hw->capturedVertices * stride;
  hw->captureBinding = b;
  hw->captureBindingStride = stride;
  hw->captureBindingOffset = offset;
  hw->captureBindingSize = b->storageSize - offset;
  const CilResource* r = hwBufferResource(b);
  // The stream-output target starts at the append position and ends with the buffer, so a segment
  // cannot overwrite the vertices captured before it.
  hw->streamOut.buffers[0] = {r ? r->allocations : nullptr, offset, b->storageSize - offset};
  hw->dirty.geometryStageDirty |= kHwStageFeedbackBits;
  return true;
}

// Frees nothing: a context that already owns a capture buffer has to go through
// hwReleaseBatchCapture first.
void hwInitBatchCapture(HwContext* hw) {
  hw->batchCapture = nullptr;
  hw->capturedVertices = 0;
  hw->captureLayout = {};
}

void hwReleaseBatchCapture(HwContext* hw) { hwDestroyBuffer(hw, &hw->batchCapture); }

// Copies the pending vertices unchanged into the upload ring as stream 0. Attributes without an
// array come from stream 1 or from the fixed-function state. Returns false when there is nothing
// to copy or the ring has no room.
bool hwSetupSegmentStreams(GlContext* gc, HwContext* hw) {
  const DrawDescription& d = gc->drawDescription;
  const DrawBufferRecord& g = d.buffers[0];
  for (uint32_t k = 0; k < g.streamCount && k < kDrawMaxStreams; ++k) {
    const StreamDescriptor& a = g.streams[k];
    const HwVertexFormat* f = hwVertexFormatOf(a.type, static_cast<uint32_t>(a.components), a.normalized, a.integer);
    if (!f || f->fixup == kHwFixupConvert) continue;
    hwSetStreamElement(hw, hwElementOfAttribute(hw, a.attribute), f->code, 0, static_cast<uint32_t>(a.offset));
  }
  // An end at or before the first vertex counts as zero vertices instead of wrapping to a huge
  // unsigned number.
  const uint32_t vertices = d.vertexCount > d.firstVertex ? d.vertexCount - d.firstVertex : 0;
  const uint64_t segment = uint64_t{vertices} * g.stride;
  const uint32_t mask = d.constantMask;
  bool currentStream = false;
  if (mask) {
    // The fixed pipeline takes its own current values through its state groups. A programmable
    // pipeline, or a mask bit outside that set, needs the values as a vertex stream.
    if (hw->vertexPipelineMode != kHwPipelineFixed || (mask & ~kHwFixedCurrentValueBits) != 0) {
      currentStream = true;
      for (uint32_t m = mask; m; m &= m - 1) {
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(m));
        // Attribute bit b reads the 16 bytes at 16 * b of the current-value block, so bit 3 reads
        // from byte 48.
        hwSetStreamElement(hw, hwElementOfAttribute(hw, bit), kHwDefaultElementFormat, 1, 16 * bit);
      }
    } else {
      ffeApplyDirtyStateGroups(gc);
    }
  }
  hwUnbindStreamsFrom(hw, currentStream ? 2 : 1);
  // Vertices and current values share one reservation, the values directly behind the vertices, so
  // a single check covers the room for both.
  const uint64_t total = segment + (currentStream ? kHwCurrentValueStreamBytes : 0);
  HwBuffer* ring = nullptr;
  uint8_t* cpu = nullptr;
  uint32_t offset = 0;
  if (total == 0 || total > 0x7FFFFFFF || !g.data ||
      !reserveUpload(gc, hw, static_cast<uint32_t>(total), &ring, &cpu, &offset))
    return false;
  std::memcpy(cpu, static_cast<const uint8_t*>(g.data) + uint64_t{d.firstVertex} * g.stride, segment);
  hwBindVertexStream(hw, 0, &ring->binding, offset, g.stride);
  if (currentStream) {
    float current[32][4];
    hwFillCurrentValues(gc, current);
    std::memcpy(cpu + segment, current, kHwCurrentValueStreamBytes);
    // Stride 0 makes every vertex read the same current values.
    hwBindVertexStream(hw, 1, &ring->binding, offset + static_cast<uint32_t>(segment), 0);
  }
  finishUpload(gc, hw);
  hw->streamShortcut = 0;
  return true;
}

void hwDeclareCaptureOutputs(HwContext* hw) {
  // Without outputs its translator declared, the bound vertex program's
  // written outputs go to stream output through the linkage, for this
  // batch's capture only.
  bool declared = false;
  for (const HwVertexOutputRegister& r : hw->vertexOutputs.registers) declared = declared || (r.writeMask & 0xF);
  // Linking runs only when no output is declared, and it fills vertexOutputs itself. It therefore
  // has to come before the layout and the declarations, which are built from those registers.
  hw->captureLinked = !declared && hwLinkCaptureOutputs(hw) ? 1 : 0;
  hwBuildCaptureLayout(&hw->vertexOutputs, &hw->captureLayout);
  hw->captureDeclCount = 0;
  for (uint32_t r = 0; r < kHwVertexOutputRegisters; ++r) {
    const uint32_t mask = hw->vertexOutputs.registers[r].writeMask & 0xF;
    // One declaration per register with a written component; a mask of 0x7 in register 2 becomes
    // {0, 2, 7, 0}. Registers without one are left out.
    if (mask) hw->captureDecl[hw->captureDeclCount++] = {0, r, mask, 0};
  }
  hw->captureStride = hw->captureLayout.stride;
  hw->captureStreamOut = 1;
  raiseStreamOutDirty(hw);
  hw->dirty.geometryStageDirty |= kDiscardDirty;
  hw->streamOutDiscard = 1;
  // The points of a segment exist only to be captured and must not reach the frame.
  hw->rasterizerDiscard = 1;
}

// The stages are bound and the outputs declared only for the first segment; later ones reuse them.
// If the first segment fails, capturedVertices stays 0 and the next one does the set-up. On
// failure hwRasterises is left at 0 for the caller to restore.
bool hwBeginCaptureSegment(GlContext* gc, HwContext* hw, uint32_t vertices) {
  DrawParameters& p = hw->drawParameters;
  const bool first = hw->capturedVertices == 0;
  p.hwRasterises = 0;
  p.quadTriangles = 0;
  if (first) hwBindShaderStages(hw, gc);
  if (!hwSetupSegmentStreams(gc, hw)) return false;
  hwFinalizeShaderStages(hw);
  // Has to precede the space reservation, which takes its stride from the capture layout built
  // here.
  if (first) hwDeclareCaptureOutputs(hw);
  // A capture buffer that cannot grow takes nothing: the segment is not
  // drawn, so the final draw does not read vertices that were never written.
  if (!hwReserveCaptureSpace(gc, hw, vertices)) return false;
  p.drawCount = vertices;
  p.drawFlatShade = gc->shadeModel == kGlFlat ? 1 : 0;
  // The ring copy already begins at the first pending vertex, so the draw starts at 0 whatever
  // firstVertex holds.
  p.drawFirst = 0;
  // A count of 0 means one instance. The count is used up here and goes back to 1 for the next
  // draw.
  p.drawInstances = gc->instanceCount ? gc->instanceCount : 1;
  gc->instanceCount = 1;
  hwEmitState(gc, hw);
  return true;
}

void hwEndCaptureSegment(HwContext* hw, uint32_t vertices) {
  hw->drawParameters.hwRasterises = 1;
  if (hw->cmdStart) hwCommitCommandSpace(hw);
  // The append position moves only here, after the segment's draw, so a skipped segment leaves no
  // gap in the buffer.
  hw->capturedVertices += vertices;
}

// Runs on every final flush, even when nothing was captured, and so copes with a missing capture
// buffer. It turns stream output and both discards off before the buffer is read as vertex input.
void hwEndCapture(GlContext* gc, HwContext* hw) {
  hw->dirty.geometryStageDirty |= kDiscardDirty;
  hw->streamOutDiscard = 0;
  hw->rasterizerDiscard = 0;
  hw->captureStreamOut = 0;
  (void)gc;
  // The draw from the capture buffer links the stages as they are; the
  // layout it reads stays in captureLayout.
  if (hw->captureLinked) {
    hwUnlinkCaptureOutputs(hw);
    // The linked outputs belonged to this capture only. Left in place, they would look declared to
    // the next hwDeclareCaptureOutputs, which would then skip the linking.
    hw->vertexOutputs = {};
  }
  hw->captureLinked = 0;
  HwBuffer* b = hw->batchCapture;
  CilResource* r = b ? hwBufferResource(b) : nullptr;
  if (r) {
    // The buffer is marked as written by stream output before the captured draw reads it.
    const HwResourceRange range = {r, 0, 1, 1};
    hwMarkResourceWritten(&range, hw, kHwMarkStreamOut);
  }
  CilAllocRecord* a = r ? r->allocations : nullptr;
  if (a && hw->cmContext) {
    hwReserveCommandSpace(hw, kStreamBufferWords);
    if (hw->cmdCursor) {
      static constexpr uint32_t kKinds[2] = {kHwSlotStreamBufferBase, kHwSlotStreamBufferLimit};
      static constexpr uint32_t kWords[2] = {1, 2};
      // The two references point at words 1 and 2 of the packet, the base and the limit, counted
      // from the cursor. They are added while the cursor still stands at the packet's start.
      cmAddAllocationRefPair(hw->cmContext, kKinds, hw->cmdCursor, a->allocation, 0, 0, 0, b->storageSize + 1, kWords);
      uint32_t* p = hw->cmdCursor;
      p[0] = kStreamBufferBaseHeader;
      // The low eight bits of the address word are cleared: 0x12345678 goes in as 0x12345600.
      p[1] = a->addressWord & ~0xFFu;
      p[2] = 0;
      hw->cmdCursor = p + 3;
      hwCommitCommandSpace(hw);
    }
  }
  raiseStreamOutDirty(hw);
  hw->captureBinding = nullptr;
  hw->captureBindingOffset = hw->captureBindingSize = hw->captureBindingStride = 0;
  hw->streamOut.buffers[0] = {};
}

void hwBindCapturedStreams(GlContext* gc, HwContext* hw) {
  DrawDescription& d = gc->drawDescription;
  d.firstVertex = 0;
  d.vertexCount = hw->capturedVertices;
  d.indexCount = 0;  // the captured vertices are in draw order
  const HwCaptureLayout& l = hw->captureLayout;
  bool defaults = false;
  for (int k = 0; k < kHwCaptureSlots; ++k) {
    // The clip distance slots have no vertex input and are passed over.
    if (kCapturedSlotInputs[k] < 0) continue;
    const int32_t e = hwElementOfAttribute(hw, static_cast<uint32_t>(kCapturedSlotInputs[k]));
    if (e < 0) continue;
    // Captured components are floats, so a slot of 12 bytes is read as a three-component format.
    const HwVertexFormat* f = l.captured[k] ? hwVertexFormatOf(kGlFloat, l.bytes[k] / 4, false, false) : nullptr;
    if (f) {
      hwSetStreamElement(hw, e, f->code, 0, l.offset[k]);
    } else {
      // A slot that was not captured reads the constant (0, 0, 0, 1) from stream 1, uploaded once
      // below and shared by all such slots.
      hwSetStreamElement(hw, e, kHwDefaultElementFormat, 1, 0);
      defaults = true;
    }
  }
  HwBuffer* capture = hw->batchCapture;
  hwBindVertexStream(hw, 0, capture ? &capture->binding : nullptr, 0, l.stride);
  uint32_t used = 1;
  if (defaults) {
    HwBuffer* ring = nullptr;
    uint8_t* cpu = nullptr;
    uint32_t offset = 0;
    if (reserveUpload(gc, hw, kDefaultValueBytes, &ring, &cpu, &offset)) {
      static constexpr float kDefault[4] = {0, 0, 0, 1};
      std::memcpy(cpu, kDefault, sizeof(kDefault));
      hwBindVertexStream(hw, 1, &ring->binding, offset, 0);
      finishUpload(gc, hw);
      used = 2;
    }
  }
  hwUnbindStreamsFrom(hw, used);
  hw->streamShortcut = 0;
  hwFinalizeShaderStages(hw);
}

void hwPrepareCapturedDraw(GlContext* gc, HwContext* hw) {
  // The draw is the whole capture, not the last part flushed into it: the
  // encoder is chosen for all the captured vertices.
  gc->drawDescription.firstVertex = 0;
  gc->drawDescription.vertexCount = hw->capturedVertices;
  // Taken before the mode changes, because the test looks for GL_POLYGON in currentDrawMode.
  const uint32_t polygonIndices = flatPolygonIndexCount(gc, hw);
  if (polygonIndices) {
    setDrawMode(gc, hw, kGlTriangles);
    // Set ahead of the encoder choice so that the draw is seen as indexed. hwBindCapturedStreams
    // clears the count again, which is why bindPolygonIndices runs after it and sets it anew.
    gc->drawDescription.indexCount = polygonIndices;
  }
  hwChooseDrawEncoder(gc, hw);
  // The vertices are transformed already: the fixed-function stage in its
  // pass-through form.
  hw->vertexPipelineMode = kHwPipelineFixed;
  // The key fields and both change flags must be set before the stages are bound below;
  // hwCompleteCapturedDraw takes the pass-through form back.
  hw->ffeVertex.keyKind = 1;
  hw->ffeVertex.passThroughKey = 8;
  hw->ffeVertex.keyChanged = 1;
  hw->drawStages.ffVertexKeyChanged = 1;
  hwBindShaderStages(hw, gc);
  hwBindCapturedStreams(gc, hw);
  // Without room for indices the count stays 0 from the stream set-up, so the original mode and a
  // matching encoder are all that has to be put back.
  if (polygonIndices && !bindPolygonIndices(gc, hw, polygonIndices)) {
    setDrawMode(gc, hw, kGlPolygon);
    hwChooseDrawEncoder(gc, hw);
  }
  if (hw->drawParameters.hwRasterises) {
    hwLoadDrawParameters(hw, gc);
    hwEmitState(gc, hw);
    return;
  }
  // Feedback or selection: the captured vertices go through the capture of
  // the render modes and on to the software set.
  hwBeginFeedbackCapture(gc, hw);
  hwEmitState(gc, hw);
  hwEncodeDrawPoints(gc);
  // The capture commands are committed before their results are read back.
  if (hw->cmdStart) hwCommitCommandSpace(hw);
  hwReadFeedbackCapture(gc, hw);
  // From here the drawEncoder call in hwFlushVertexBatch goes to the software set;
  // hwCompleteCapturedDraw switches back to the device's procedures.
  gc->deviceProcs = &gc->swHooks;
  if (gc->swHooks.prepareDraw) gc->swHooks.prepareDraw(gc, gc->currentDrawMode);
}

void hwCompleteCapturedDraw(GlContext* gc, HwContext* hw) {
  if (hw->drawParameters.hwRasterises) {
    if (hw->cmdStart) hwCommitCommandSpace(hw);
    cilSubmitPerDraw(&hw->device);
  } else {
    hwEndFeedbackCapture(gc, hw);
    gc->deviceProcs = &gc->hw.device;
  }
  hwDumpCommandBuffer(gc->batch.drawCount, hw);
  // A named framebuffer has its attached textures marked as rendered. On the default one, drawing
  // to the front buffer is submitted and shown at once, since no swap need follow.
  if (gc->drawFramebufferName != 0) {
    hwMarkRenderedTextures(gc, hw);
  } else if (hwDrawsToFrontBuffer(gc)) {
    cilFlushAndSubmit(&hw->device);
    if (gc->services.swapDrawable) gc->services.swapDrawable(gc, 1);
  }
  hw->ffeVertex.keyKind = 0;
  hw->ffeVertex.keyChanged = 1;
  hw->drawStages.ffVertexKeyChanged = 1;
  gcDirtyMark(gc->dirty.gl, kVertexPipelineDirtyWord, kVertexPipelineDirtyBits);
  gc->hw.drawFlag = kHwDrawPathNormal;
}

// Flushes of 100 and then 50 vertices, the second final, are captured at positions 0 and 100 and
// drawn as one primitive of 150. A final flush with nothing pending still draws what earlier ones
// captured.
void hwFlushVertexBatch(GlContext* gc, uint8_t final) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  const DrawDescription& d = gc->drawDescription;
  if (d.vertexCount != d.firstVertex) {
    const uint32_t vertices = d.vertexCount > d.firstVertex ? d.vertexCount - d.firstVertex : 0;
    if (hwEnsureDrawBindingTable(gc, hw) && hwBeginCaptureSegment(gc, hw, vertices)) {
      hwEncodeDrawPoints(gc);
      hwEndCaptureSegment(hw, vertices);
    } else {
      // hwBeginCaptureSegment clears this flag before it can fail, and hwEndCaptureSegment, which
      // normally sets it again, is not reached.
      hw->drawParameters.hwRasterises = 1;
    }
  }
  // A flush that is not final keeps the count, the layout and the stream-output state for the next
  // segment.
  if (!final) return;
  hwEndCapture(gc, hw);
  if (hw->capturedVertices && hw->batchCapture) {
    const uint32_t mode = gc->currentDrawMode;
    hwPrepareCapturedDraw(gc, hw);
    if (gc->deviceProcs && gc->deviceProcs->drawEncoder) gc->deviceProcs->drawEncoder(gc);
    hwCompleteCapturedDraw(gc, hw);
    // A polygon drawn as triangles leaves the primitive's own mode behind.
    setDrawMode(gc, hw, mode);
  } else {
    gc->hw.drawFlag = kHwDrawPathNormal;
  }
  // Zero makes the next segment a first one again. The capture buffer itself is kept and reused by
  // later primitives.
  hw->capturedVertices = 0;
  std::memset(&hw->captureLayout, 0, sizeof(hw->captureLayout));
}

}  // namespace zticd
