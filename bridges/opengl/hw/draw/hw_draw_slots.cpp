// The draw slots. A draw runs: preparation (hwPrepareDraw, or for a cached
// batch hwSelectDrawEncoder), the encoder of slot 5, then completion
// (hwFinishDraws or hwSubmitDraws). The preparation leaves the command
// cursor in the command buffer with room for the encoder's words; the
// completion commits them. Submission happens on flush and finish only
// (and per draw when the front buffer must follow every draw).
#include "hw/surfaces/hw_framebuffers.h"
#include "hw/draw/hw_draw_slots.h"

#include "cil/cil_device.h"
#include "chip/cil_draw_bindings.h"
#include "chip/cil_surface_slots.h"
#include "cil/cil_packets.h"
#include "cil/cm_context.h"
#include "context/gl_context.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_draw_encoders.h"
#include "hw/draw/hw_draw_stages.h"
#include "hw/present/hw_drawables.h"
#include "hw/device/hw_driver.h"
#include "hw/state/hw_emit_state.h"
#include "hw/state/hw_output_state.h"
#include "hw/state/hw_stage_state.h"
#include "hw/draw/hw_transform_feedback.h"
#include "hw/draw/hw_vertex_capture.h"
#include "hw/draw/hw_vertex_input.h"
#include "hw/draw/hw_vertex_streams.h"

namespace zticd {

namespace {

constexpr uint32_t kGlFeedback = 0x1C01;
constexpr uint32_t kGlSelect = 0x1C02;
constexpr uint32_t kGlQuads = 7;
constexpr uint32_t kGlModes = 14;
constexpr uint32_t kDiscardDirty = 0x10;
constexpr uint32_t kPixelStageStateDirty = 0x10;
constexpr uint32_t kTimestampWords = 2;
// Cached-batch register words (group 23).
constexpr uint32_t kStream0Base = 0x25005CC0;
constexpr uint32_t kStream0Limit = 0x25005D60;
constexpr uint32_t kStream0Offset = 0x25005D00;
constexpr uint32_t kIndexBase = 0x25005C0C;
constexpr uint32_t kIndexLimit = 0x25005DA0;
constexpr uint32_t kIndexOffset = 0x25005C00;
constexpr uint32_t kFetchCommit = 0x54005C01;

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

const AdapterInfo* adapterInfoOf(const HwContext* hw) { return hw->adapter ? hw->adapter->info : nullptr; }

bool rasterises(const HwContext* hw) { return hw->drawParameters.hwRasterises != 0; }

// The encoder of a cached batch, straight from the adapter's tables: entry
// mode + 14 when indexed + 28 for the edge-flag row (kept from the last
// choice); quads the chip draws as triangles take the quad table's entry.
// The index form and the quad choice are kept for the parameter load and
// the next normal choice. Without tables nothing is drawn.
HwProc cachedBatchEncoder(GlContext* gc, HwContext* hw, uint32_t mode) {
  DrawParameters& p = hw->drawParameters;
  const DrawDescription& r = gc->drawDescription;
  const uint8_t indexed = r.indexCount ? 1 : 0;
  // Quads as triangles number their vertices in 16 bits.
  const bool numbered = indexed || r.vertexCount <= r.firstVertex || r.vertexCount - r.firstVertex <= 0x10000;
  const uint8_t quads = mode == kGlQuads && numbered && hwQuadsAsTrianglesWanted(gc) ? 1 : 0;
  const uint32_t row = p.edgeFlagRow ? 1 : 0;
  p.drawIndexed = indexed;
  p.quadTriangles = quads;
  const AdapterInfo* info = adapterInfoOf(hw);
  const auto* table = info ? static_cast<const HwDrawEncoder*>(info->drawEncoderTable) : nullptr;
  const auto* quadTable = info ? static_cast<const HwDrawEncoder*>(info->quadTriangleTable) : nullptr;
  HwDrawEncoder encoder = nullptr;
  if (table && mode < kGlModes) encoder = table[mode + 14 * indexed + 28 * row];
  if (quads && quadTable) encoder = quadTable[(mode - kGlQuads) + 2 * indexed + 4 * row];
  return encoder ? encoder : hwNoop1;
}

bool selectingOrFeedback(const GlContext* gc) { return gc->renderMode == kGlFeedback || gc->renderMode == kGlSelect; }

uint32_t adapterFeatureFlags(const HwContext* hw) { return hw->appFeatures ? hw->appFeatures->flags : 0; }

bool linked(const HwContext* hw) { return hw->device.linkedGpuCount > 1; }

void submit(HwContext* hw) {
  if (!hw->cmContext) return;
  cmSubmitBuffer(hw->cmContext);
  if (linked(hw)) cilFlushAndSubmit(&hw->device);
}

void requestDiscard(HwContext* hw) {
  hw->dirty.geometryStageDirty |= kDiscardDirty;
  hw->rasterizerDiscard = 1;
}

void putAddressPair(HwContext* hw, const HwBufferBinding* b, const uint32_t kinds[2], uint32_t baseHeader,
                    uint32_t limitHeader) {
  static constexpr uint32_t kValueWords[2] = {1, 3};
  if (hw->cmContext && b->allocation)
    cmAddAllocationRefPair(hw->cmContext, kinds, hw->cmdCursor, b->allocation->allocation, 0, 0, b->allocationOffset,
                           b->size, kValueWords);
  const uint32_t start = static_cast<uint32_t>(b->gpuAddress);
  uint32_t* p = hw->cmdCursor;
  p[0] = baseHeader;
  p[1] = start;
  p[2] = limitHeader;
  p[3] = start + b->size - 1;
  hw->cmdCursor = p + 4;
}

// The pixel stage when its group asks, the draw parameters, the render
// targets and the draw-level groups.
void emitDrawLevelState(GlContext* gc, HwContext* hw) {
  // Constants the batch's current values or a state change wrote into the
  // vertex constant file since the last draw.
  if (hw->dirty.vertexStageDirty & kHwStageConstantValues) hwEmitVertexStage(gc, hw);
  if (hw->dirty.pixelStageDirty & kPixelStageStateDirty) {
    hwEmitPixelStage(gc, hw);
    hw->dirty.pixelStageDirty &= ~kPixelStageStateDirty;
  }
  hwLoadDrawParameters(hw, gc);
  hwEmitRenderTargets(gc, hw, &hw->dirty);
  // A target bound again takes its write bits and channels as well.
  if (hw->dirty.renderTargetDirty & 0xFF00) hwEmitTargetWriteBits(gc, hw);
  hw->dirty.renderTargetDirty = 0;
}

void bindCachedBuffers(GlContext* gc, HwContext* hw) {
  const DrawDescription* d = &gc->drawDescription;
  hwReserveDrawStaging(hw);
  if (hw->pipelineFlushPending) {
    cilEmitPipelineFlush(&hw->device, &hw->cmdCursor);
    hw->pipelineFlushPending = 0;
  }
  HwBuffer* vertices = d->bufferCount && d->buffers[0].vertexBuffer ? *d->buffers[0].vertexBuffer : nullptr;
  if (vertices && hw->streamBindings[0].buffer != &vertices->binding) {
    static constexpr uint32_t kKinds[2] = {kHwSlotStreamBase, kHwSlotStreamLimit};
    hw->streamBindings[0].buffer = &vertices->binding;
    hwSetBufferBindingEntries(hw, kHwSlotStreamBase, kHwSlotStreamLimit, 0, &vertices->binding);
    putAddressPair(hw, &vertices->binding, kKinds, kStream0Base, kStream0Limit);
  }
  if (hw->streamBindings[0].offset != 0) {
    hw->streamBindings[0].offset = 0;
    *hw->cmdCursor++ = kStream0Offset;
    *hw->cmdCursor++ = 0;
  }
  for (uint32_t s = 1; s < 16; ++s) {
    hw->streamBindings[s].buffer = nullptr;
    hwSetBufferBindingEntries(hw, kHwSlotStreamBase, kHwSlotStreamLimit, s, nullptr);
  }
  if (d->indexCount) {
    HwBuffer* indices = d->indexBuffer ? *d->indexBuffer : nullptr;
    if (indices && hw->indexBuffer != &indices->binding) {
      static constexpr uint32_t kKinds[2] = {kHwSlotIndexBase, kHwSlotIndexLimit};
      hw->indexBuffer = &indices->binding;
      hwSetBufferBindingEntries(hw, kHwSlotIndexBase, kHwSlotIndexLimit, 0, &indices->binding);
      putAddressPair(hw, &indices->binding, kKinds, kIndexBase, kIndexLimit);
    }
    if (hw->indexBase != 0) {
      hw->indexBase = 0;
      *hw->cmdCursor++ = kIndexOffset;
      *hw->cmdCursor++ = 0;
      *hw->cmdCursor++ = kFetchCommit;
    }
  }
  if (d->constantMask) ffeApplyDirtyStateGroups(gc);
  emitDrawLevelState(gc, hw);
}

void releaseDrawObject(void* record, uintptr_t) {
  auto* r = static_cast<HwDrawObjectRecord*>(record);
  r->free(r->gc, r);
}

void uploadCachedBatch(GlContext* gc, HwContext* hw) {
  DrawDescription* d = &gc->drawDescription;
  hwSetupVertexStreams(gc, hw);
  hwLoadDrawParameters(hw, gc);
  hwReserveDrawStaging(hw);
  if (hw->pipelineFlushPending) {
    cilEmitPipelineFlush(&hw->device, &hw->cmdCursor);
    hw->pipelineFlushPending = 0;
  }
  hwEmitVertexInput(hw);
  emitDrawLevelState(gc, hw);
  if (d->drawObject && !*d->drawObject && gc->services.calloc) {
    // The draw record: its first word marks a filled handle, its fourth is
    // the hook that releases it (slot 32 calls it with the record).
    auto* record = static_cast<HwDrawObjectRecord*>(gc->services.calloc(gc, 1, sizeof(HwDrawObjectRecord)));
    if (record) {
      record->filled = 1;
      record->free = gc->services.free;
      record->gc = gc;
      record->release = releaseDrawObject;
      *d->drawObject = record;
    }
  }
}

// Moves the staged words into the command buffer with room for the draw.
void placeCachedDraw(GlContext* gc, HwContext* hw) {
  const bool timestamps = (adapterFeatureFlags(hw) & kHwFeatureDrawTimestamps) != 0;
  const uint32_t need = hwMeasureDrawWords(gc, hw) + (timestamps ? kTimestampWords : 0);
  CmContext* cm = hw->cmContext;
  if (!cm) return;
  hwResyncDrawBindings(gc, hw, need);
  hwCopyStagedState(hw, static_cast<uint32_t>(hw->cmdCursor - hw->cmdStart), need);
  // No command buffer holds a draw this long: it is not encoded.
  if (!hw->cmdCursor) gc->noDraw = 1;
  if (timestamps && hw->cmdCursor) {
    cmAddAllocationRef(cm, kHwSlotDrawMarker, hw->cmdCursor,
                       hw->markerAllocation ? hw->markerAllocation->allocation : nullptr, 0, 0, 0, 1);
    *hw->cmdCursor++ = hw->markerHeader;
    *hw->cmdCursor++ = hw->markerValue;
  }
  if (hw->multiEngine) {
    hw->savedEngineMask = cm->engineMask;
    hw->engineChange = 0;
  }
}

// Commit, submit pending work.
void commitDraw(HwContext* hw) {
  if (hw->cmdStart) hwCommitCommandSpace(hw);
  cilSubmitPerDraw(&hw->device);
}

// Render-to-texture marks, the front-written byte and the drawable's written
// mark, the per-draw front sync.
void afterDraw(GlContext* gc, HwContext* hw) {
  const bool front = hwDrawsToFrontBuffer(gc);
  if (gc->drawFramebufferName != 0) {
    hwMarkRenderedTextures(gc, hw);
  } else {
    if (front) *hwFrontWrittenByte(gc) = 1;
    hwMarkDrawableWritten(gc);
  }
  if (hwSettings.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW && front) {
    submit(hw);
    if (gc->services.swapDrawable) gc->services.swapDrawable(gc, 1);
    *hwFrontWrittenByte(gc) = 0;
  }
}

// The slots of the binding table: every kind the chip layer re-emits.
constexpr uint32_t kBindingTableKinds = 61;
constexpr uint32_t kBindingTableSpare = 64;

uint32_t bindingTableEntries() { return cmSlotBase(kBindingTableKinds) + kBindingTableSpare; }

// A 3D-engine blit since the last draw (a texture upload, a copy) loaded
// the default state image over the engine's state: the draw resends its
// whole state, the output image and every address, as into a new command
// buffer, and the stage linkage's block, whose coordinate, fetch and count
// registers (9:1, 17:2, 17:18, 17:212) the image wrote with the blit's own
// input fetch.
void resendAfterBlits(HwContext* hw) {
  if (hw->device.blt3dDrawCount == hw->blt3dDrawsSeen) return;
  hw->blt3dDrawsSeen = hw->device.blt3dDrawCount;
  hwInvalidateHardwareState(hw);
  hw->linkageEmitted = hw->linkageBuilds - 1u;
  hw->outputStateIndex = kHwNoOutputState;
  CmContext* cm = hw->cmContext;
  CmEngine* e = cm ? &cm->engines[cm->currentEngine] : nullptr;
  if (e && e->slotTable) e->slotTable->reset = 1;
}

// A clear batch since the last draw (the engine's clear mode, then the
// return to the default mode) wrote the depth and stencil units (6:0), the
// clear mask and the stencil word (7:0, 7:4), the stencil references (7:1),
// the alpha-test word (22:1) and the colour targets' format words over the
// draw's state, and turned depth auto-clear off; the mode restore gives the
// engine back its draw mode, not those registers. The draw writes them
// again, although its own state may not have changed: its output image and
// every output word (blend, clamp and masks of the format words among them),
// the targets' write bits and channel masks (the clear's own glColorMask), the depth clamp and the depth-stencil refresh.
// The targets stay bound: the clear named the same views, and binding one
// again would mark its cleared subresource drawn.
void resendAfterClears(HwContext* hw) {
  if (hw->device.modeRestoreCount == hw->modeRestoresSeen) return;
  hw->modeRestoresSeen = hw->device.modeRestoreCount;
  GlDirtyState& d = hw->dirty;
  hw->outputStateIndex = kHwNoOutputState;
  d.outputDirty |= 0xFFFFBFFFu & ~(kHwOutDepthBinding | kHwOutStencilBinding);
  d.renderTargetDirty |= 0xFF00u | kHwTargetChannelsDirty;
  d.drawStateDirty |= kHwDrawStateDepthClamp | kHwDrawStateOutputImage;
  hw->alphaOverrideActive = 0;
  hw->depthStencilRefreshPending = 1;
}

}  // namespace

bool hwEnsureDrawBindingTable(GlContext* gc, HwContext* hw) {
  if (hw->drawBindingTable) return true;
  if (!gc->services.calloc) return false;
  hw->drawBindingTable = gc->services.calloc(gc, bindingTableEntries(), sizeof(CilBindingEntry));
  return hw->drawBindingTable != nullptr;
}

void hwFreeDrawBindingTable(GlContext* gc, HwContext* hw) {
  if (!hw->drawBindingTable) return;
  if (gc->services.free) gc->services.free(gc, hw->drawBindingTable);
  hw->drawBindingTable = nullptr;
}

void hwSetBufferBindingEntries(HwContext* hw, uint32_t baseKind, uint32_t limitKind, uint32_t index,
                               const HwBufferBinding* b) {
  auto* table = static_cast<CilBindingEntry*>(hw->drawBindingTable);
  if (!table) return;
  CilBindingEntry& base = table[cmSlotBase(baseKind) + index];
  CilBindingEntry& limit = table[cmSlotBase(limitKind) + index];
  if (!b) {
    base = {};
    limit = {};
    return;
  }
  base = {b->allocation, b->allocationOffset, {0, 0}};
  limit = {b->allocation, b->allocationOffset + (b->size ? b->size - 1 : 0), {0, 0}};
}

void hwPrepareDraw(GlContext* gc, uint32_t mode) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  // The draw's buffers, textures and attachments are looked up and their
  // storage referenced by this context's command buffer under the
  // shared-object lock, so no thread of the share group re-makes or frees
  // them meanwhile.
  SharedObjectsGuard shared(gc);
  hw->instanceNumberStream = -1;
  hwRefreshWindowTargets(gc);
  resendAfterBlits(hw);
  resendAfterClears(hw);
  gc->noDraw = 0;
  // A stage whose program has no hardware shader draws nothing (never with
  // another stage's program); the selection has logged it.
  if (hw->programSelection.missingStages || !hwEnsureDrawBindingTable(gc, hw)) {
    gc->noDraw = 1;
    return;
  }
  hwChooseDrawEncoder(gc, hw);
  if (hw->multiEngine && hw->cmContext && hw->cmContext->engineMask != hw->savedEngineMask) {
    hw->engineChange = 1;
    hwInvalidateHardwareState(hw);
  }
  hwBindShaderStages(hw, gc);
  hwSetupVertexStreams(gc, hw);
  hwFinalizeShaderStages(hw);
  if (hw->device.settings.ZTGDW_OGL_ALPHATESTOPTIMIZATION) hwFoldAlphaTest(hw, gc);
  if (hwRenderTargetsChanged(hw)) hwBindRenderTargets(hw);
  // Nothing is emitted for a draw whose vertex data found no room.
  if (gc->noDraw) return;
  if (rasterises(hw) || hw->transformFeedbackActive) {
    if (selectingOrFeedback(gc)) requestDiscard(hw);
    hwLoadDrawParameters(hw, gc);
    hwEmitState(gc, hw);
    return;
  }
  // Feedback or selection: transform on the chip, capture, then let the
  // software set produce the records from the captured vertices.
  hwBeginFeedbackCapture(gc, hw);
  hwEmitState(gc, hw);
  hwEncodeDrawPoints(gc);
  hwCommitCommandSpace(hw);
  hwReadFeedbackCapture(gc, hw);
  gc->deviceProcs = &gc->swHooks;
  if (gc->swHooks.prepareDraw) gc->swHooks.prepareDraw(gc, mode);
}

void hwPrepareInstance(GlContext* gc, uint32_t mode) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  // The lock is recursive: the whole preparation below takes it again.
  SharedObjectsGuard shared(gc);
  // A window whose surfaces were replaced meanwhile gets its new targets,
  // as at every draw.
  hwRefreshWindowTargets(gc);
  // The instance before drew on the chip with the vertex data it placed, no
  // blit or clear has loaded other state over the engine's since, and the
  // engines are those it drew on: its streams, index binding and stages
  // serve this instance, whose number alone is bound afresh. Client data
  // thus go into the ring once for the whole draw; the ring hands out no
  // other region meanwhile, so the one they lie in is not written over.
  // Otherwise (a captured draw, or one whose vertices transform feedback
  // records, among them) the instance is prepared whole.
  const bool unchanged = hw->device.blt3dDrawCount == hw->blt3dDrawsSeen &&
                         hw->device.modeRestoreCount == hw->modeRestoresSeen &&
                         !(hw->multiEngine && hw->cmContext && hw->cmContext->engineMask != hw->savedEngineMask);
  if (hw->instanceNumberStream < 0 || !unchanged || !rasterises(hw) || hw->transformFeedbackActive ||
      selectingOrFeedback(gc) || gc->noDraw) {
    hwPrepareDraw(gc, mode);
    return;
  }
  if (!hwRebindInstanceNumber(gc, hw)) {
    gc->noDraw = 1;
    return;
  }
  if (hwRenderTargetsChanged(hw)) hwBindRenderTargets(hw);
  hwLoadDrawParameters(hw, gc);
  hwEmitState(gc, hw);
}

void hwSelectDrawEncoder(GlContext* gc, uint32_t mode) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  SharedObjectsGuard shared(gc);
  hwRefreshWindowTargets(gc);
  resendAfterBlits(hw);
  resendAfterClears(hw);
  gc->noDraw = 0;
  // A stage whose program has no hardware shader draws nothing (never with
  // another stage's program); the selection has logged it.
  if (hw->programSelection.missingStages || !hwEnsureDrawBindingTable(gc, hw)) {
    gc->noDraw = 1;
    return;
  }
  const DrawDescription* d = &gc->drawDescription;
  gc->hw.device.drawEncoder = cachedBatchEncoder(gc, hw, mode);
  if (hw->device.settings.ZTGDW_OGL_ALPHATESTOPTIMIZATION) hwFoldAlphaTest(hw, gc);
  if (hwRenderTargetsChanged(hw)) hwBindRenderTargets(hw);
  if (d->drawObject && *d->drawObject) {
    bindCachedBuffers(gc, hw);
  } else {
    uploadCachedBatch(gc, hw);
    if (gc->noDraw) {
      hwCopyStagedState(hw, static_cast<uint32_t>(hw->cmdCursor - hw->cmdStart), 0);
      return;
    }
  }
  placeCachedDraw(gc, hw);
}

void hwFinishDraws(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  if (!rasterises(hw) && !hw->transformFeedbackActive) {
    hwEndFeedbackCapture(gc, hw);
    gc->deviceProcs = &gc->hw.device;
    afterDraw(gc, hw);
    return;
  }
  if (selectingOrFeedback(gc)) {
    hw->dirty.geometryStageDirty |= kDiscardDirty;
    hw->rasterizerDiscard = gc->enables.rasterizerDiscard;
  }
  // The draw's words go first; the offset store follows them.
  if (hw->cmdStart) hwCommitCommandSpace(hw);
  if (hw->tf.saveAfterDraws) hwSaveTransformFeedbackOffsets(gc, hw);
  cilSubmitPerDraw(&hw->device);
  if (hw->vertexPipelineMode == kHwPipelineFixed && !hw->boundVertexProgram && !hw->geometryShaderBinding)
    gc->hw.drawFlag = kHwDrawPathCached;
  afterDraw(gc, hw);
}

void hwSubmitDraws(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  commitDraw(hw);
  afterDraw(gc, hw);
}

void hwFlush(GlContext* gc) {
  HwContext* hw = hwOf(gc);
  if (!hw) return;
  if (hwDrawsToFrontBuffer(gc)) {
    uint8_t* written = hwFrontWrittenByte(gc);
    if (!*written) return;
    submit(hw);
    if (gc->services.swapDrawable) gc->services.swapDrawable(gc, 1);
    *written = 0;
    return;
  }
  submit(hw);
}

void hwReleaseVertexArrayResource(GlContext* gc, void* holder) {
  if (!holder) return;
  HwContext* hw = hwOf(gc);
  auto** buffer = static_cast<HwBuffer**>(holder);
  if (*buffer && hw) hwDestroyBuffer(hw, buffer);
  if (gc->services.free) gc->services.free(gc, holder);
}

void hwCallArrayHook(void* record, uintptr_t argument) {
  using Hook = void (*)(void*, uintptr_t);
  Hook hook = static_cast<Hook*>(record)[3];
  if (hook) hook(record, argument);
}

int32_t hwReleaseArrayObject(GlContext* gc, void* record, int32_t kind) {
  HwContext* hw = hwOf(gc);
  HwBatchBuffers* buffers = nullptr;
  if (kind == 0 && record && hw) {
    VcCacheEntry* entry = static_cast<VcCacheEntry*>(record);
    if (entry->vertexBuffer) hwDestroyBuffer(hw, entry->vertexBuffer);
    if (entry->indexBuffer) hwDestroyBuffer(hw, entry->indexBuffer);
  }
  if (kind == 1) buffers = static_cast<HwBatchBuffers*>(record);
  if (buffers && hw) {
    hwDestroyBuffer(hw, &buffers->vertexBuffer);
    hwDestroyBuffer(hw, &buffers->indexBuffer);
  }
  return 1;
}

}  // namespace zticd
