// The allocation references of a bound colour target and of the surfaces of
// a bound depth-stencil view.
#include "hw/surfaces/hw_target_references.h"

#include "chip/cil_views.h"
#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

// Ties the surface addresses that colour and depth-stencil views write in their register lists to
// the allocations behind them, so that the command buffer can patch them. For a bind, the value
// word of the base register is looked up in the view's list, and a reference to that word is
// registered at the command cursor before the caller copies the list there. For a new command
// buffer, the address registers alone are written again, each with its reference. Both paths share
// the context's command cursor and take slice offsets from the resource's subresource table.
constexpr uint32_t kGpuWrites = 1;

// Words of values that follow a register header: one for a plain header
// with a count of 0, two for a masked write (bit 0), count + 1 otherwise.
uint32_t valuesOf(uint32_t header) { return (header & 1) ? 2 : ((header >> 16) & 0xFF) + 1; }

// The view supplies only the subresource and slice numbers; `r` may be another resource, such as a
// companion or a stencil surface. A missing table or an out-of-range subresource gives offset 0,
// and a first slice past the end falls back to slice 0.
uint32_t sliceOffsetIn(const CilResource* r, const CilViewDesc* view) {
  if (!r->subresources || view->subresource >= r->subresourceCount) return 0;
  const CilSubresource& sub = r->subresources[view->subresource];
  if (!sub.slices) return 0;
  const uint32_t slice = view->firstSlice < sub.sliceCount ? view->firstSlice : 0;
  return sub.slices[slice].byteOffset;
}

uint32_t sliceOffsetOf(const CilViewDesc* view) { return sliceOffsetIn(view->resource, view); }

// The compression companion of a colour target's surface: the sample
// storage of its colour group.
const CilResource* companionOf(const CilViewDesc* view) {
  const CilResource* r = view ? view->resource : nullptr;
  return r && r->colourGroup ? r->colourGroup->samples : nullptr;
}

}  // namespace

int32_t hwListValueWord(const uint32_t* list, uint32_t count, uint32_t regOffset) {
  uint32_t i = 0;
  while (i < count) {
    const uint32_t header = list[i];
    const uint32_t kind = header >> 24;
    // Any other word counts as a single word without values, the same stepping copyRegisterList
    // uses.
    if (kind != 0x24 && kind != 0x25) {
      ++i;
      continue;
    }
    // A run of registers from the header's one: the value of the asked one.
    const uint32_t first = header & 0xFFFC;
    const uint32_t values = valuesOf(header);
    // A masked write has two words after its header but covers one register, so the run is 1
    // although the walk skips 2.
    const uint32_t run = (header & 1) ? 1 : values;
    if (regOffset >= first && regOffset < first + 4 * run && (regOffset - first) % 4 == 0) {
      // For example, header 0x25025878 at index 0 covers 0x5878, 0x587c and 0x5880; asking for
      // 0x587c gives 0 + 1 + 4 / 4 = 2. A list cut off before that word gives -1, not an index
      // past its end.
      const uint32_t at = i + 1 + (regOffset - first) / 4;
      return at < count ? static_cast<int32_t>(at) : -1;
    }
    i += 1 + values;
  }
  return -1;
}

void hwAddColourTargetReference(HwContext* hw, uint32_t slot, const CilViewDesc* view) {
  CmContext* cm = hw->cmContext;
  const CilResource* r = view ? view->resource : nullptr;
  if (!cm || !r || !r->allocations || !r->allocations[0].allocation) return;
  // The lookup uses target 0's register whatever the slot: copyRegisterList moves only the headers
  // by the slot, so the word's index stays the same.
  const int32_t at = hwListValueWord(&view->words[7], view->words[5], kHwColourBaseRegister);
  if (at < 0) return;
  cmAddAllocationRef(cm, kHwRefColourTarget, hw->cmdCursor, r->allocations[0].allocation, slot, kGpuWrites,
                     sliceOffsetOf(view), static_cast<uint32_t>(at));
}

void hwAddCompanionTargetReference(HwContext* hw, uint32_t slot, const CilViewDesc* view) {
  CmContext* cm = hw->cmContext;
  const CilResource* c = companionOf(view);
  if (!cm || !c || !c->allocations || !c->allocations[0].allocation) return;
  const int32_t at = hwListValueWord(&view->words[7], view->words[5], kHwColourCompanionRegister);
  if (at < 0) return;
  cmAddAllocationRef(cm, kHwRefColourCompanion, hw->cmdCursor, c->allocations[0].allocation, slot, kGpuWrites,
                     sliceOffsetIn(c, view), static_cast<uint32_t>(at));
}

}  // namespace zticd

namespace zticd {

void hwAddNullTargetReference(HwContext* hw, uint32_t kind, uint32_t slot) {
  if (hw->cmContext) cmAddPatchRef(hw->cmContext, kind, hw->cmdCursor, slot);
}

void hwAddDepthTargetReference(HwContext* hw, uint32_t kind, const CilViewDesc* view, const CilResource* surface,
                               uint32_t baseRegister) {
  CmContext* cm = hw->cmContext;
  if (!cm || !view || !surface || !surface->allocations || !surface->allocations[0].allocation) return;
  const int32_t at = hwListValueWord(&view->words[kCilDsvSteps2], view->words[3], baseRegister);
  if (at < 0) return;
  // The slot is always 0, and `at` counts from the cursor, which must still stand where the view's
  // list will be copied.
  cmAddAllocationRef(cm, kind, hw->cmdCursor, surface->allocations[0].allocation, 0, kGpuWrites,
                     sliceOffsetIn(surface, view), static_cast<uint32_t>(at));
}

namespace {

// One address register written again: the header of a single value and the
// value word, patched to the allocation's place at submission.
void putAddress(HwContext* hw, uint32_t kind, uint32_t slot, uint32_t reg, const CilResource* r, uint32_t offset) {
  CmContext* cm = hw->cmContext;
  if (!cm || !r || !r->allocations || !r->allocations[0].allocation) return;
  // Space for two words must already be reserved. For 0x587c the header is 0x2500587c, whose zero
  // count means one value; the reference names word 1 from `p`, and the cursor moves only
  // afterwards.
  uint32_t* p = hw->cmdCursor;
  p[0] = 0x25000000u | ((reg >> 10) & 0x1F) << 10 | (reg & 0x3FC);
  p[1] = 0;
  cmAddAllocationRef(cm, kind, p, r->allocations[0].allocation, slot, kGpuWrites, offset, 1);
  hw->cmdCursor = p + 2;
}

}  // namespace

// Needs room for up to 4 words per colour target plus 8 for depth and stencil. A view whose bound
// bit is still clear is skipped.
void hwReferenceBoundTargets(HwContext* hw) {
  for (uint32_t t = 0; t < kHwColorTargets; ++t) {
    const CilViewDesc* view = hw->colorTargetViews[t];
    if (!(hw->targetsBound & (1u << t)) || !view) continue;
    // Here the slot does move the register: target 2 writes 0x5884, and its companion 0x58c4.
    putAddress(hw, kHwRefColourTarget, t, kHwColourBaseRegister + 4 * t, view->resource, sliceOffsetOf(view));
    if (const CilResource* c = companionOf(view); c && (view->words[0] & kHwViewCompanion))
      putAddress(hw, kHwRefColourCompanion, t, kHwColourCompanionRegister + 4 * t, c, sliceOffsetIn(c, view));
  }
  if (const CilViewDesc* depth = hw->depthStencilView; depth && depth->resource) {
    const CilDepthSurfaces s = cilDepthSurfacesOf(depth->resource);
    const CilResource* surface = s.depth ? s.depth : depth->resource;
    putAddress(hw, kHwRefDepth, 0, kHwDepthBaseRegister, surface, sliceOffsetIn(surface, depth));
    if (s.companion)
      putAddress(hw, kHwRefDepthCompanion, 0, kHwDepthCompanionBaseRegister, s.companion, sliceOffsetIn(s.companion, depth));
    if (hw->separateStencil && s.stencil)
      putAddress(hw, kHwRefStencil, 0, kHwStencilBaseRegister, s.stencil, sliceOffsetIn(s.stencil, depth));
  }
  // A stencil view on the depth view's own resource is left to the depth branch above; only one
  // with a different resource writes the stencil base here.
  if (const CilViewDesc* stencil = hw->stencilView;
      stencil && stencil->resource && (!hw->depthStencilView || hw->depthStencilView->resource != stencil->resource))
    putAddress(hw, kHwRefStencil, 0, kHwStencilBaseRegister, stencil->resource, sliceOffsetIn(stencil->resource, stencil));
}

}  // namespace zticd
