// The colour, depth and stencil bindings of a draw: for each changed colour
// target its view's register writes (moved to the target's slot) and
// allocation references, the depth-stencil and separate stencil views, and
// the render-target size.
#include "hw/device/hw_context.h"
#include "hw/device/hw_gpu_writes.h"
#include "hw/state/hw_emit_state.h"
#include "hw/state/hw_output_state.h"
#include "hw/state/hw_split_state.h"
#include "hw/surfaces/hw_target_references.h"
#include "hw/state/stub_hw_state_neighbours.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_destroy.h"
#include "chip/cil_depth_stencil_refresh.h"
#include "chip/cil_fast_clear.h"
#include "chip/cil_views.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

// The fast-clear table's allocation reference slot kind (the targets'
// kinds and base registers are in hw_target_references.h).
constexpr uint32_t kRefFastClear = 55;
// The depth and stencil surfaces' control registers (0x1c28 and 0x1c20),
// bit 0 turning each unit's surface on.
constexpr uint32_t kDepthStencilGroup = 7;
constexpr uint32_t kDepthControlIndex = 10;
constexpr uint32_t kStencilControlIndex = 8;
// Room for a depth and stencil refresh outside a draw.
constexpr uint32_t kRefreshWords = 1024;

constexpr uint32_t kRenderTargetMode = 3;
constexpr uint32_t kRtvSrgbBit = 1u << 9;

inline bool bit(uint32_t word, uint32_t b) { return (word >> b) & 1; }

// Copies `count` words of a view's register list to the cursor, each
// register moved `slot` registers on.
void copyRegisterList(uint32_t** cursor, const uint32_t* list, uint32_t count, uint32_t slot) {
  uint32_t* out = *cursor;
  uint32_t i = 0;
  while (i < count) {
    const uint32_t header = list[i];
    const uint32_t kind = header >> 24;
    uint32_t values = 0;
    if (kind == 0x24 || kind == 0x25) {
      values = (header & 1) ? 2 : ((header >> 16) & 0xFF) + 1;
      out[i] = header + (slot << 2);
    } else {
      out[i] = header;
    }
    for (uint32_t v = 1; v <= values && i + v < count; ++v) out[i + v] = list[i + v];
    i += 1 + values;
  }
  *cursor = out + count;
}

// A bound target counts as written from its binding on: a later read of
// the resource flushes first. A depth-stencil binding counts as written
// whatever the write masks, which may change while it stays bound.
void markTargetWritten(HwContext* hw, const CilViewDesc* view, uint32_t flags) {
  if (!view || !view->resource) return;
  const HwResourceRange range = {view->resource, view->subresource, 1, view->sliceCount ? view->sliceCount : 1};
  hwMarkResourceWritten(&range, hw, flags);
}

// Multi-engine rendering: the copies of the view's level that are stale on
// some GPU are brought up to date before this draw writes the level.
void syncAcrossEngines(HwContext* hw, const CilViewDesc* view) {
  CilResource* r = view->resource;
  if (hw->engineCount < 2 || !r) return;
  const uint32_t levels = r->mipLevels ? r->mipLevels : 1;
  const HwSyncRequest sync = {r, view->subresource % levels, 0};
  hwSyncResourceSlices(hw, &sync);
}

const CilResource* companionOf(const CilViewDesc* view) {
  const CilResource* r = view->resource;
  return r && r->colourGroup ? r->colourGroup->samples : nullptr;
}

void bindColorTarget(GlContext* gc, HwContext* hw, uint32_t t) {
  CilViewDesc* view = hw->colorTargetViews[t];
  if (!view) {
    hwAddNullTargetReference(hw, kHwRefColourTarget, t);
    hwAddNullTargetReference(hw, kHwRefColourCompanion, t);
    hwAddNullTargetReference(hw, kRefFastClear, t);
    hw->targetsBound &= ~(1u << t);
    hw->targetsToRefresh |= 1u << t;
    hwPutMasked(&hw->cmdCursor, 22, 105 + t, 0, 0xC0001);
    return;
  }
  if (gc->drawFramebufferName == 0) {
    const bool srgb = gc->enables.framebufferSrgb && gc->visual.srgbCapable;
    view->words[kCilRtvFormat] = srgb ? view->words[kCilRtvFormat] | kRtvSrgbBit
                                      : view->words[kCilRtvFormat] & ~kRtvSrgbBit;
  }
  syncAcrossEngines(hw, view);
  if (view->resource) cilSetSubresourceBits(view->resource, kRenderTargetMode, view->subresource, 1);
  markTargetWritten(hw, view, kHwMarkColor);
  hwAddColourTargetReference(hw, t, view);
  if (view->words[0] & kHwViewCompanion) {
    hwAddCompanionTargetReference(hw, t, view);
  } else {
    hwAddNullTargetReference(hw, kHwRefColourCompanion, t);
    hwAddNullTargetReference(hw, kRefFastClear, t);
  }
  copyRegisterList(&hw->cmdCursor, &view->words[7], view->words[5], t);
  hw->targetsBound |= 1u << t;
  hw->targetsToRefresh |= 1u << t;
}

}  // namespace

bool hwDepthAndStencilApart(const HwContext* hw) {
  const CilResource* depth = hw->depthStencilView ? hw->depthStencilView->resource : nullptr;
  const CilResource* stencil = hw->stencilView ? hw->stencilView->resource : nullptr;
  return depth && stencil && stencil != depth && !cilDepthSurfacesOf(depth).stencil;
}

void hwLoadPendingDepthStencilClears(HwContext* hw) {
  if (!hw || !hw->depthStencilRefreshPending || !hw->cmContext || hw->cmdCursor) return;
  hwReserveCommandSpace(hw, kRefreshWords);
  if (!hw->cmdCursor) return;
  cilRefreshDepthStencil(&hw->device, hw->depthStencilView, hw->stencilView, &hw->cmdCursor);
  hwCommitCommandSpace(hw);
}

void hwEmitRenderTargets(GlContext* gc, HwContext* hw, GlDirtyState* dirty) {
  const uint32_t r = dirty->renderTargetDirty & 0xFF;
  for (uint32_t t = 0; t < kHwColorTargets; ++t)
    if (bit(r, t)) bindColorTarget(gc, hw, t);

  if (hw->targetsBound && r) {
    const uint32_t first = static_cast<uint32_t>(__builtin_ctz(hw->targetsBound));
    const CilViewDesc* view = hw->colorTargetViews[first];
    // The fast-clear words follow the view's companion state when its
    // level keeps one.
    if ((view->words[0] & kHwViewCompanion) && view->words[kCilRtvBorder] != 0) {
      hwAddTargetReference(hw, kRefFastClear, first, companionOf(view));
      for (uint32_t i = 0; i < 4; ++i) *hw->cmdCursor++ = view->words[kCilRtvBorder + i];
    } else {
      hwAddNullTargetReference(hw, kRefFastClear, first);
    }
    cilEmitPendingSync(&hw->device, &hw->cmdCursor);
    copyRegisterList(&hw->cmdCursor, &view->words[kCilRtvSteps8], view->words[6], 0);
    for (uint32_t t = 0; t < kHwColorTargets; ++t)
      if (bit(hw->targetsBound, t)) cilMakeTargetResident(&hw->device, hw->colorTargetViews[t], &hw->cmdCursor);
    dirty->drawStateDirty |= kHwDrawStateOutputModeA | kHwDrawStateOutputModeB;
  }
  // Each target bound again loads its fast-clear state: the enable of
  // 0x59a4 + 4t and, for a uniform fast clear, its clear words; a target
  // left unbound had its enable cleared with its control word above.
  for (uint32_t t = 0; t < kHwColorTargets; ++t) {
    if (!bit(hw->targetsToRefresh, t)) continue;
    const CilColorFastClearBinding binding = {&hw->device, hw->colorTargetViews[t], t, &hw->cmdCursor};
    cilBindColorFastClear(&binding);
  }
  hw->targetsToRefresh = 0;

  bool depthStencilEmitted = false;
  if (dirty->outputDirty & kHwOutDepthBinding) {
    depthStencilEmitted = true;
    CilViewDesc* depth = hw->depthStencilView;
    if (depth) {
      syncAcrossEngines(hw, depth);
      if (depth->resource) cilSetSubresourceBits(depth->resource, kRenderTargetMode, depth->subresource, 1);
      markTargetWritten(hw, depth, kHwMarkDepthStencilWrote);
      const CilDepthSurfaces surfaces = depth->resource ? cilDepthSurfacesOf(depth->resource) : CilDepthSurfaces{};
      // The surfaces' addresses in the view's list are patched at submission.
      hwAddDepthTargetReference(hw, kHwRefDepth, depth, surfaces.depth ? surfaces.depth : depth->resource, kHwDepthBaseRegister);
      if (surfaces.companion)
        hwAddDepthTargetReference(hw, kHwRefDepthCompanion, depth, surfaces.companion, kHwDepthCompanionBaseRegister);
      else
        hwAddNullTargetReference(hw, kHwRefDepthCompanion, 0);
      if (hw->separateStencil && surfaces.stencil)
        hwAddDepthTargetReference(hw, kHwRefStencil, depth, surfaces.stencil, kHwStencilBaseRegister);
      copyRegisterList(&hw->cmdCursor, &depth->words[kCilDsvSteps2], depth->words[3], 0);
    } else {
      hwAddNullTargetReference(hw, kHwRefDepth, 0);
      hwAddNullTargetReference(hw, kHwRefDepthCompanion, 0);
    }
  }
  if (dirty->outputDirty & kHwOutStencilBinding) {
    depthStencilEmitted = true;
    CilViewDesc* stencil = hw->stencilView;
    if (stencil) {
      if (!hw->depthStencilView || hw->depthStencilView->resource != stencil->resource)
        markTargetWritten(hw, stencil, kHwMarkDepthStencilWrote);
      hwAddDepthTargetReference(hw, kHwRefStencil, stencil, stencil->resource, kHwStencilBaseRegister);
      copyRegisterList(&hw->cmdCursor, &stencil->words[kCilDsvSteps2], stencil->words[3], 0);
    } else if (!hw->separateStencil) {
      const uint32_t* off = cilStencilOffWords(&hw->device);
      hwPutMasked(&hw->cmdCursor, 6, 0, 0, 0x20);
      *hw->cmdCursor++ = off[0];
      *hw->cmdCursor++ = off[1];
      hwPutMasked(&hw->cmdCursor, 7, 7, 0, 0x1);
      *hw->cmdCursor++ = off[2];
      hwPutMasked(&hw->cmdCursor, 22, 27, 0, 0x100);
      hwAddNullTargetReference(hw, kHwRefStencil, 0);
    }
  }
  // Depth and stencil in surfaces of their own: a clear of one pointed the
  // depth unit at that surface alone and turned the other's enable bit off,
  // which the views' masked writes keep; both are turned on again.
  if (depthStencilEmitted && hwDepthAndStencilApart(hw)) {
    hwPutMasked(&hw->cmdCursor, kDepthStencilGroup, kDepthControlIndex, 1, 1);
    hwPutMasked(&hw->cmdCursor, kDepthStencilGroup, kStencilControlIndex, 1, 1);
  }
  if (depthStencilEmitted || hw->depthStencilRefreshPending)
    cilRefreshDepthStencil(&hw->device, hw->depthStencilView, hw->stencilView, &hw->cmdCursor);
  hw->depthStencilRefreshPending = 0;

  if (dirty->renderTargetDirty & 0x10000) {
    const uint32_t w = hw->renderTargetWidth, h = hw->renderTargetHeight;
    const uint32_t flip = (h & 0x1FFF) << 1 | (hw->yFlip ? 1u : 0u);
    hwPutPlain(&hw->cmdCursor, 8, 33, &flip, 1);
    const uint32_t size = ((w - 1) & 0xFFFF) | (h - 1) << 16;
    hwPutPlain(&hw->cmdCursor, 3, 188, &size, 1);
  }
}

}  // namespace zticd
