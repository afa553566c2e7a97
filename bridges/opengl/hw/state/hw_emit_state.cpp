// The register-state emission of a draw and the command-space operations.
#include "hw/state/hw_emit_state.h"
#include "hw/programs/hw_linkage_emit.h"

#include <cstring>

#include "chip/cil_draw_bindings.h"
#include "chip/cil_query_slots.h"
#include "cil/cil_neighbours.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_gpu_writes.h"
#include "hw/state/hw_output_state.h"
#include "hw/state/hw_raster_state.h"
#include "hw/device/hw_scratch.h"
#include "hw/state/hw_stage_state.h"
#include "hw/surfaces/hw_target_references.h"
#include "hw/draw/hw_vertex_input.h"
#include "hw/state/stub_hw_state_neighbours.h"

namespace zticd {

namespace {

// Builds the register writes in front of a draw in the engine's staging area, then copies them in
// one block into the command buffer. hwEmitState runs the sequence: stage, raster and output
// emitters append at hw->cmdCursor, draw-level bits follow, and hwMeasureDrawWords sizes the draw
// itself. hwResyncDrawBindings may then append addresses and textures again before
// hwCopyStagedState moves the words and leaves room behind them. The steps share cmdStart,
// cmdCursor and hw->dirty, and later steps read marks that earlier ones set, so their order
// matters. Outside a draw, hwReserveCommandSpace and hwCommitCommandSpace open and close the space
// instead.
constexpr uint32_t kNoColorOutput = 7;
constexpr uint64_t kTextureUnitsMask = (uint64_t{1} << kHwTextureUnits) - 1;

constexpr uint32_t kGlTriangles = 4, kGlTriangleFan = 6, kGlQuads = 7, kGlQuadStrip = 8, kGlPolygon = 9;
constexpr uint32_t kGlTriangleStripAdjacency = 0xD;
constexpr uint32_t kGlLine = 0x1B01;

uint32_t capabilities(const HwContext* hw) { return hw->device.caps ? hw->device.caps->flags : 0; }
uint32_t adapterFlags(const HwContext* hw) { return hw->appFeatures ? hw->appFeatures->flags : 0; }
uint32_t ceilDiv(uint32_t n, uint32_t k) { return (n + k - 1) / k; }

uint32_t alphaFuncCode(uint32_t func) { return func >= 0x200 && func <= 0x207 ? func - 0x200 : 7; }

void putMaskedZeros(HwContext* hw, uint32_t group, uint32_t first) {
  for (uint32_t i = 0; i < 16; ++i) hwPutMasked(&hw->cmdCursor, group, first + i, 0, 0);
}

CmEngine* currentEngine(HwContext* hw) {
  CmContext* cm = hw->cmContext;
  return cm ? &cm->engines[cm->currentEngine] : nullptr;
}

// Reads and clears the engine's mark that a new command buffer began.
bool newBufferSinceLastDraw(HwContext* hw) {
  CmEngine* e = currentEngine(hw);
  if (!e || !e->slotTable || !e->slotTable->reset) return false;
  e->slotTable->reset = 0;
  return true;
}

// The texture bindings of every stage that samples, for the units in
// textureViewDirty.
void rebindTextures(GlContext* gc, HwContext* hw) {
  if (hw->vertexPipelineMode == kHwPipelineGlsl) hwBindStageTextures(gc, hw, kHwStageVertex, false);
  if (hw->geometryShaderBinding) hwBindStageTextures(gc, hw, kHwStageGeometry, false);
  if (hw->fragmentPipelineMode == kHwPipelineGlsl)
    hwBindGlslPixelTextures(gc, hw, false);
  else
    hwBindPixelTextures(gc, hw, false);
}

void emitDrawStateBits(GlContext* gc, HwContext* hw) {
  uint32_t& d = hw->dirty.drawStateDirty;
  if (d & kHwDrawStateShader) scEmitShaderStateForDraw(&hw->device, hw->shaderStates, &hw->cmdCursor);
  if (d & kHwDrawStatePixelVariant) {
    hwSelectPixelShaderVariant(hw);
    // After a variant change class 14 drops the two interpolator bits, so neither
    // hwEmitPixelInterpolators nor hwEmitPixelInputCount runs; other classes set both, even if
    // nothing else marked them.
    if (cilChipClassOf(&hw->device) == kCilChipClass14)
      d &= ~(kHwDrawStateInterpolators | kHwDrawStateInputCount);
    else
      d |= kHwDrawStateInterpolators | kHwDrawStateInputCount;
  }
  if ((d & kHwDrawStateInterpolators) && (hw->featureFlags & kHwFeatureLineStipple)) hwEmitPixelInterpolators(hw);
  if ((d & kHwDrawStateInputCount) && (hw->featureFlags & kHwFeatureSmoothPoints)) hwEmitPixelInputCount(hw);
  if ((d & kHwDrawStateBitmapPattern) && (hw->featureFlags & 0x10)) {
    CilUpdateRequest request = {};
    request.target = hw->pixelDescriptorBlock;
    request.targetOffset = 240;
    request.flags = 35;
    request.sourceFlags = kCilUpdateViewSource;
    request.source = &hw->bitmapPatternTexture.view;
    request.byteCount = 16;
    cilUpdateResourceData(&request, &hw->device, &hw->cmdCursor);
    scEmitConstantPackets(&hw->device, 14, hw->pixelDescriptorBlock, 256, 0, &hw->cmdCursor);
  }
  if (d & kHwDrawStateDepthClamp) hwEmitDepthClampBit(hw);
  if (d & kHwDrawStateOutputImage) hwEmitEarlyDepthBit(hw);
  if ((d & kHwDrawStateOutputModeA) && (capabilities(hw) & 0x300) && gc->polygonFrontMode == kGlLine)
    hwEmitOutputModeBits(hw);
  if ((d & kHwDrawStateOutputModeB) && (hw->featureFlags & kHwFeatureLineStipple)) hwEmitOutputModeBits(hw);
  // Bits whose feature or capability test failed are dropped here as well, so turning such a
  // feature on later has to mark its bit again.
  d = 0;
}

}  // namespace

void hwReserveCommandSpace(HwContext* hw, uint32_t words) {
  CmSpaceRequest request = {0, words, 0, 0, &hw->cmdStart, {0, 0}};
  cmReserveSpace(hw->cmContext, &request);
  hw->cmdCursor = hw->cmdStart;
}

void hwCommitCommandSpace(HwContext* hw) {
  CmSpaceRequest request = {0, static_cast<uint32_t>(hw->cmdCursor - hw->cmdStart), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(hw->cmContext, &request);
  hw->cmdStart = hw->cmdCursor = nullptr;
}

void hwReserveDrawStaging(HwContext* hw) {
  CmSpaceRequest request = {0, 0, 0, 0, &hw->cmdStart, {0, 0}};
  cmReserveDrawSpace(hw->cmContext, &request);
  hw->cmdCursor = hw->cmdStart;
}

void hwCopyStagedState(HwContext* hw, uint32_t staged, uint32_t extra) {
  CmContext* cm = hw->cmContext;
  // Read before the reservation, while the engine below is looked up again after it: the source
  // stays the area that the words were written to even if the reservation changes the current
  // engine.
  const uint32_t* stagingArea = reinterpret_cast<const uint32_t*>(cm->engines[cm->currentEngine].staging);
  uint32_t* target = nullptr;
  CmSpaceRequest request = {0, staged + extra, 0, 0, &target, {0, 0}};
  cmReserveSpace(cm, &request);
  CmEngine& e = cm->engines[cm->currentEngine];
  if (target && staged) std::memcpy(target, stagingArea, staged * sizeof(uint32_t));
  e.stagingInUse = 0;
  hw->cmdStart = target;
  // The cursor stands behind the copied words, with the extra words reserved and unwritten for the
  // draw. A reservation that yields no target leaves it null, which hwEmitState turns into noDraw.
  hw->cmdCursor = target ? target + staged : nullptr;
}

uint32_t hwMeasureDrawWords(GlContext*, HwContext* hw) {
  const HwDrawParams& p = hw->draw;
  const uint32_t n = p.count;
  const bool indexed = p.indexSize != 0;
  // 16-bit or no indices: two entries a word. Only the entries halve; each
  // packet keeps its whole header word (every packet's entry count is a
  // multiple of 6, so no entry word is left half-used).
  const bool halved = p.indexSize != 4;
  if (p.quadsAsTriangles && p.primitive == kGlQuads) {
    // Six indices a quad, leftover vertices dropped. With 16-bit indices 10 vertices make 2 quads,
    // 12 entries, 6 words and 1 header, so 7; 43688 vertices fill one packet with 65532 entries.
    const uint32_t entries = 6 * (n / 4);
    return ceilDiv(n, 43688) + (halved ? entries / 2 : entries);
  }
  if (p.quadsAsTriangles && p.primitive == kGlQuadStrip) {
    // Each pair of vertices after the first adds a quad: 6 vertices give 3 * 6 - 6 = 12 entries
    // for 2 quads. Below two vertices the subtraction would wrap, hence the test.
    const uint32_t entries = n >= 2 ? 3 * n - 6 : 0;
    return ceilDiv(n, 21846) + (halved ? entries / 2 : entries);
  }
  switch (p.primitive) {
    case kGlTriangleFan:
      return (hw->device.chipClass && hw->device.chipClass->chipClass == 12) || p.edgeFlagRow ? 4 : 8;
    case kGlQuads:
      if (!indexed) return p.edgeFlagRow ? n + ceilDiv(n, 65532) : 4;
      [[fallthrough]];
    case kGlTriangles:
      return p.edgeFlagRow ? n + ceilDiv(n, 65535) : 4;
    case kGlQuadStrip: {
      // The edge-flag list: four entries a quad, one header a packet.
      if (!p.edgeFlagRow) return 4;
      // Ten vertices make 10 / 2 - 1 = 4 quads and so 16 + 1 = 17 words; fewer than four vertices
      // make no quad.
      const uint32_t quads = n >= 4 ? n / 2 - 1 : 0;
      return 4 * quads + ceilDiv(quads, 16383);
    }
    case kGlPolygon:
      return indexed || p.edgeFlagRow ? n + 1 : 4;
    case kGlTriangleStripAdjacency: {
      // Fewer than six vertices draw nothing; the plain packet size then.
      // Strips of more than 10,922 triangles take one header per packet.
      if (n < 6) return 4;
      // With t triangles the result is 6t + 1 words for one packet, as 6 * (t + 2) - 11 = 6t + 1,
      // plus a header for each further packet. Eight vertices give t = 2 and 13 words.
      const uint32_t t = n / 2 - 2;
      return (n / 2) * 6 - 11 + (ceilDiv(t, 10922) - 1);
    }
    default:
      return 4;
  }
}

void hwEmitDepthClampBit(HwContext* hw) {
  const bool on = (hw->depthClampOverride && !hw->depthClampSuppressed) || (hw->depthClampWord & 1);
  hwPutMasked(&hw->cmdCursor, 6, 0, on ? 0x10000u : 0u, 0x10000);
}

void hwEmitEarlyDepthBit(HwContext* hw) {
  const bool writes = (hw->outputEntryFlags & kHwEntryColorWrites) || (hw->outputKey.flags1 & kHwKey1ColorWrites);
  // Bit 10 is cleared only when a colour target is written and either the image in use or the
  // current key has colour writes; with writtenColorTargets at zero it is set.
  hwPutMasked(&hw->cmdCursor, 7, 0, hw->writtenColorTargets && writes ? 0u : 0x400u, 0x400);
}

void hwEmitOutputModeBits(HwContext* hw) {
  if (hw->outputMode == kNoColorOutput) return;
  hwPutMasked(&hw->cmdCursor, 3, 161, 0, 0x400);
  // In hwEmitState this runs after hwEmitOutputState has cleared the word, so these target marks
  // wait for the next emission.
  hw->dirty.renderTargetDirty |= 0xFF;
}

void hwEmitAlphaTestOverride(HwContext* hw, GlContext* gc) {
  const bool wanted = hw->targetsBound && !gc->enables.alphaTest && (hw->outputEntryFlags & kHwEntryAlphaOverride) &&
                      (hw->outputKey.flags0 & 0x23) && (hw->alphaOverrideTargets & hw->targetsBound);
  // alphaOverrideActive remembers what the register holds, so words are written only when the wish
  // changes. 0x3C0 sets the enable, bit 6, and function code 7, GL_ALWAYS, in bits 7-9: the test
  // runs and rejects nothing.
  if (wanted && !hw->alphaOverrideActive) {
    hwPutMasked(&hw->cmdCursor, 22, 1, 0x3C0, 0x3C0);
    hw->alphaOverrideActive = 1;
  } else if (!wanted && hw->alphaOverrideActive) {
    // Puts the GL enable and function back: with the test off and GL_GREATER, code 4, that is
    // 0x200. The reference in bits 13-20 is outside the mask and stays.
    const uint32_t value = (gc->enables.alphaTest ? 0x40u : 0u) | alphaFuncCode(gc->fragment.alphaFunc) << 7;
    hwPutMasked(&hw->cmdCursor, 22, 1, value, 0x3C0);
    hw->alphaOverrideActive = 0;
  }
}

void hwEmitDepthOnlyHint(HwContext* hw) {
  bool big = false;
  for (uint32_t t = 0; t < kHwColorTargets; ++t) {
    const CilViewDesc* v = hw->colorTargetViews[t];
    if ((hw->targetsBound >> t & 1) && v && (v->words[kCilRtvPitch] & 0xFF0) > 1024) big = true;
  }
  const uint8_t f = hw->depthOnlyHintFlags;
  bool write;
  // With both low flags set, the register write is kept for big targets, and small ones get the
  // hint packet unless bit 2 is set. Otherwise bit 2 or a big target asks for the write, which
  // then uses bit 2 up.
  if ((f & 3) == 3) {
    write = big;
    if (!big && !(f & 4)) cilEmitDepthOnlyHint(hw->cmContext, &hw->cmdCursor);
  } else {
    write = (f & 4) || big;
  }
  if (!write) return;
  hwPutMasked(&hw->cmdCursor, 22, 7, 0, 1);
  hw->depthOnlyHintFlags = f & ~4u;
}

void hwClearStageConstantSlots(HwContext* hw, uint32_t stage) {
  if (stage == kHwStageVertex)
    putMaskedZeros(hw, 10, 128);
  else if (stage == kHwStageGeometry)
    putMaskedZeros(hw, 10, 204);
  else
    putMaskedZeros(hw, 13, 52);
}

void hwEmitTimestampMarker(HwContext* hw) {
  // A null cursor means that no space is open, so the marker reserves and commits its own three
  // words; inside hwEmitState it joins the staged words.
  const bool own = hw->cmdCursor == nullptr;
  if (own) hwReserveCommandSpace(hw, 3);
  uint32_t* p = hw->cmdCursor;
  if (hw->markerAllocation && hw->cmContext)
    cmAddAllocationRef(hw->cmContext, kHwSlotTimestampMarker, p, hw->markerAllocation->allocation, 0, 0, 0, 2);
  p[0] = 0x54000000;
  p[1] = cilChipClassOf(&hw->device) == kCilChipClass14 ? 0x29000000u : 0x28008000u;
  p[2] = hw->contextBufferValue;
  hw->cmdCursor = p + 3;
  if (own) hwCommitCommandSpace(hw);
}

void hwResyncDrawBindings(GlContext* gc, HwContext* hw, uint32_t extra) {
  const uint32_t staged = static_cast<uint32_t>(hw->cmdCursor - hw->cmdStart);
  const CmEngine* e = currentEngine(hw);
  const bool shortOfRoom = e && e->room < staged + extra + 1;
  // newBufferSinceLastDraw stands first so that it runs on each call: behind the room test it
  // could be skipped, and its mark would reach the next draw.
  if (!newBufferSinceLastDraw(hw) && !shortOfRoom) return;
  if (hw->drawBindingTable)
    cilEmitDrawBindings(&hw->device, static_cast<const CilBindingEntry*>(hw->drawBindingTable), &hw->cmdCursor);
  hwReferenceBoundTargets(hw);
  GlDirtyState& d = hw->dirty;
  // The texture emitters take the units marked here, and hwEmitState has already cleared the marks
  // of this draw, so every unit is marked for the call and cleared after it.
  d.textureViewDirty = kTextureUnitsMask;
  rebindTextures(gc, hw);
  d.textureViewDirty = 0;
}

void hwEmitState(GlContext* gc, HwContext* hw) {
  GlDirtyState& d = hw->dirty;
  // 1-3.
  hwReserveDrawStaging(hw);
  if (hw->pipelineFlushPending) {
    cilEmitPipelineFlush(&hw->device, &hw->cmdCursor);
    hw->pipelineFlushPending = 0;
  }
  if (hw->device.waitPending) hwEmitEngineWait(hw);
  // 4-6. The groups in their order.
  hwEmitVertexInput(hw);
  hwEmitVertexStage(gc, hw);
  hwEmitGeometryStage(gc, hw);
  hwEmitRasterState(hw, gc);
  hwEmitPixelStage(gc, hw);
  // The interpolator slots between the stages, after a rebuild.
  hwEmitStageLinkage(hw);
  // The scratch buffer, when a bound program asked for more.
  hwEmitScratchBuffer(hw);
  if (hw->depthClampWord & 3) {
    hw->writtenColorTargets = 0;
    d.drawStateDirty |= kHwDrawStateOutputImage;
  }
  // Has to come before the draw-state bits: a new output image sets kHwDrawStateOutputImage and
  // replaces the entry flags that hwEmitEarlyDepthBit reads.
  hwEmitOutputState(gc, hw);
  // 7-8.
  if (d.drawStateDirty) emitDrawStateBits(gc, hw);
  d.textureViewDirty = d.samplerDirty = d.borderColorDirty = d.coordReplaceDirty = 0;
  hw->colorWritesLast = (hw->outputEntryFlags & kHwEntryColorWrites) ? 1 : 0;
  // 9-14.
  if (hw->device.flushPending) hwEmitEngineFlush(hw);
  const uint32_t caps = capabilities(hw);
  if (adapterFlags(hw) & kHwFeatureDrawMarker) {
    if (hw->cmContext)
      cmAddAllocationRef(hw->cmContext, kHwSlotDrawMarker, hw->cmdCursor,
                         hw->markerAllocation ? hw->markerAllocation->allocation : nullptr, 0, 0, 0, 0);
    *hw->cmdCursor++ = hw->markerHeader;
    *hw->cmdCursor++ = hw->markerValue;
  }
  if (caps & 0x3000300) hwEmitAlphaTestOverride(hw, gc);
  if ((caps & 0x3030300) && hw->constantSlotReset) {
    hwClearStageConstantSlots(hw, kHwStageVertex);
    hwClearStageConstantSlots(hw, kHwStageGeometry);
    putMaskedZeros(hw, 13, 52);
    hw->constantSlotReset = 0;
  }
  if (caps & 0x300) hwEmitDepthOnlyHint(hw);
  // A deferred counter's sample goes in front of this draw: the counter
  // groups' dump for a begin-side slot, the register block's for an
  // end-side one.
  if (hw->queryBeginSlot) {
    cilEmitCounterSnapshot(&hw->device, hw->queryBeginSlot, &hw->cmdCursor);
    hw->queryBeginSlot = nullptr;
  }
  if (hw->queryEndSlot) {
    cilEmitRegisterSnapshot(&hw->device, hw->queryEndSlot, &hw->cmdCursor);
    hw->queryEndSlot = nullptr;
  }
  // 15-16. Room for the draw; a new buffer takes every address again.
  const uint32_t extra =
      hwMeasureDrawWords(gc, hw) + (hw->transformFeedbackActive || hw->captureStreamOut ? 32 : 0) + (hw->contextBufferMarker ? 3 : 0);
  // extra was measured before the marker below is written, so it carries the marker's three words
  // for the room test here.
  hwResyncDrawBindings(gc, hw, extra);
  // 17-19.
  if (hw->contextBufferMarker) hwEmitTimestampMarker(hw);
  // The staged count is taken again because the resync and the marker may have added words since.
  hwCopyStagedState(hw, static_cast<uint32_t>(hw->cmdCursor - hw->cmdStart), extra);
  // A draw that no command buffer can hold has nowhere to go: it is not
  // encoded.
  if (!hw->cmdCursor) gc->noDraw = 1;
  if (hw->multiEngine && hw->cmContext) {
    hw->savedEngineMask = hw->cmContext->engineMask;
    hw->engineChange = 0;
  }
}

}  // namespace zticd
