// Companion slots before a blit and the stale bindings after a GPU write.
#include "chip/cil_companions.h"

#include "chip/cil_surface_slots.h"

namespace zticd {

namespace {

constexpr uint32_t kPairedSurface = 0x2;  // layout: the second plane or shadow lives in a linked resource
constexpr uint32_t kTracksMasks = 0x8;    // usage: binding masks are tracked

// The clear data a slot names: the colour group's or, through the depth
// group, the pending-work record.
bool colourSlotWanted(const CilResource* r) { return r && r->colourGroup && r->colourGroup->autoClear; }
bool shadowPending(const CilResource* r) { return r && r->depthGroup && r->depthGroup->autoClear; }

// A shadow whose own work is pending is bound, else the resource itself.
void bindShadowOrSelf(CilDevice* device, CilResource* r, uint32_t** cursor) {
  if (!r || !r->depthGroup) return;
  CilResource* shadow = r->depthGroup->samples;
  if (shadowPending(shadow))
    cilBindSurfaceSlot(device, shadow, 0, 0, cursor);
  else if (shadowPending(r))
    cilBindSurfaceSlot(device, r, 0, 0, cursor);
}

bool subWritten(const CilResource* r, uint32_t n) {
  return r && r->subresources && n < r->subresourceCount && (r->subresources[n].flags & kCilSubGpuWritten);
}

// Written itself, or for a paired resource through its linked plane.
bool counts(const CilResource* r, uint32_t n) {
  if (subWritten(r, n)) return true;
  if (!r || !(r->layout & kPairedSurface)) return false;
  const CilResource* linked = r->colourGroup ? r->colourGroup->samples : r->depthGroup ? r->depthGroup->samples : nullptr;
  return subWritten(linked, n);
}

void orMasks(CilDevice* device, const CilResource* r) {
  for (uint32_t i = 0; i < 12; ++i) device->staleBindingMasks[i] |= r->bindingMasks[i];
}

}  // namespace

void cilSyncCompanions(CilDevice* device, CilResource* r, uint32_t n, uint32_t appendWait, uint32_t** cursor) {
  if (!r) return;
  uint32_t* start = *cursor;
  if (colourSlotWanted(r)) cilBindSurfaceSlot(device, r, n, 0, cursor);
  if ((r->layout & kPairedSurface) && r->colourGroup && colourSlotWanted(r->colourGroup->samples))
    cilBindSurfaceSlot(device, r->colourGroup->samples, 0, 0, cursor);
  bindShadowOrSelf(device, r, cursor);
  if ((r->usage & kCilUsageDepth) && r->depthGroup) bindShadowOrSelf(device, r->depthGroup->stencil, cursor);
  if (*cursor != start && appendWait) *(*cursor)++ = 0x54000000;
}

void cilMarkResourceWritten(CilResource* r, uint32_t n, CilDevice* device) {
  if (!r) return;
  const bool tracks = r->usage & kTracksMasks;
  if (r->colourGroup) {
    if (!counts(r, n)) return;
    device->staleBindingBytes[0] |= r->bindingByte;
    if (tracks) orMasks(device, r);
  } else if (r->depthGroup) {
    if (counts(r, n)) {
      device->staleBindingBytes[1] |= r->bindingByte;
      if (tracks) orMasks(device, r);
    }
    const CilResource* partner = r->depthGroup->stencil;
    if (partner && counts(partner, n)) {
      device->staleBindingBytes[1] |= r->bindingByte;
      if (partner->usage & kTracksMasks) orMasks(device, partner);
    }
  } else if (tracks && subWritten(r, n)) {
    orMasks(device, r);
  }
}

}  // namespace zticd
