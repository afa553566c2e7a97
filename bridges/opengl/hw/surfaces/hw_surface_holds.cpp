// Holds on a drawable's surfaces, and the retired surfaces they keep alive.
#include "hw/surfaces/hw_surface_holds.h"

#include "context/drawable_device.h"
#include "hw/device/hw_context.h"
#include "hw/present/hw_drawables.h"
#include "hw/surfaces/hw_render_surfaces.h"

namespace zticd {

namespace {

DrawableDevice*& holdOf(HwContext* hw, HwTargetSide side) {
  return side == kHwReadSide ? hw->readTargetsOf : hw->windowTargetsOf;
}
uint32_t& generationOf(HwContext* hw, HwTargetSide side) {
  return side == kHwReadSide ? hw->readTargetsGeneration : hw->windowTargetsGeneration;
}

// The primary stays with the drawable: it is the display output's shared
// primary, never a target's view, and is re-opened when it is not open.
bool retires(int index) { return index != kSurfPrimary; }

void destroySet(DrawableDevice* d, HwRetiredSurfaces* set) {
  for (SurfaceBufferDesc& b : set->buffers) {
    if (!b.surface) continue;
    RenderSurfaceRequest r = {};
    r.buffer = &b;
    r.adapter = d->adapterRecord;
    r.displayOutput = d->displaySource;
    hwDestroyRenderSurface(nullptr, &r);
  }
  d->services.free(set);
}

// This context's command buffer and device let go of the set's resources
// (as before a re-make of the drawable's own surfaces).
void flushSet(HwContext* hw, HwRetiredSurfaces* set) {
  CilResource* resources[kSurfBufferCount];
  uint32_t count = 0;
  for (const SurfaceBufferDesc& b : set->buffers)
    if (b.surface && b.surface->resource && b.surface->resource->resource)
      resources[count++] = b.surface->resource->resource;
  hwFlushSurfaceResources(hw, resources, count);
  hwReleaseSurfaceBufferSlots(hw, set->buffers);
}

}  // namespace

bool hwDrawableSurfacesReplaced(const HwContext* hw, HwTargetSide side) {
  const DrawableDevice* d = side == kHwReadSide ? hw->readTargetsOf : hw->windowTargetsOf;
  const uint32_t generation = side == kHwReadSide ? hw->readTargetsGeneration : hw->windowTargetsGeneration;
  return d && d->surfaceGeneration != generation;
}

void hwHoldDrawableSurfaces(HwContext* hw, HwTargetSide side, DrawableDevice* d) {
  if (!hw) return;
  if (d && holdOf(hw, side) == d && generationOf(hw, side) == d->surfaceGeneration) return;
  hwLetGoDrawableSurfaces(hw, side);
  if (!d) return;
  holdOf(hw, side) = d;
  generationOf(hw, side) = d->surfaceGeneration;
  ++d->surfaceHolders;
}

void hwLetGoDrawableSurfaces(HwContext* hw, HwTargetSide side) {
  if (!hw) return;
  DrawableDevice* d = holdOf(hw, side);
  const uint32_t generation = generationOf(hw, side);
  holdOf(hw, side) = nullptr;
  generationOf(hw, side) = 0;
  if (!d) return;
  if (d->surfaceGeneration == generation) {
    if (d->surfaceHolders > 0) --d->surfaceHolders;
    return;
  }
  // Surfaces destroyed outright (nobody else held them) have no set.
  for (HwRetiredSurfaces** link = &d->retiredSurfaces; *link; link = &(*link)->next) {
    HwRetiredSurfaces* set = *link;
    if (set->generation != generation) continue;
    flushSet(hw, set);
    if (set->holders > 0) --set->holders;
    if (set->holders == 0) {
      *link = set->next;
      destroySet(d, set);
    }
    return;
  }
}

void hwRetireDrawableSurfaces(HwContext* hw, DrawableDevice* d) {
  if (!d || !d->services.calloc || !d->services.free) return;
  uint32_t own = 0;
  for (HwTargetSide side : {kHwDrawSide, kHwReadSide})
    if (hw && holdOf(hw, side) == d && generationOf(hw, side) == d->surfaceGeneration) ++own;
  if (d->surfaceHolders <= own) return;
  auto* set = static_cast<HwRetiredSurfaces*>(d->services.calloc(1, sizeof(HwRetiredSurfaces)));
  if (!set) return;
  bool moved = false;
  for (int i = 0; i < kSurfBufferCount; ++i) {
    SurfaceBufferDesc& b = d->surfaceBuffers[i];
    if (!retires(i) || !b.surface) continue;
    set->buffers[i] = b;
    b.surface = nullptr;
    moved = true;
  }
  if (!moved) {
    d->services.free(set);
    return;
  }
  // The re-making context's own holds are counted: it lets go of them when
  // it binds the new surfaces.
  set->generation = d->surfaceGeneration;
  set->holders = d->surfaceHolders;
  set->next = d->retiredSurfaces;
  d->retiredSurfaces = set;
}

void hwDestroyRetiredSurfaces(DrawableDevice* d) {
  if (!d) return;
  while (HwRetiredSurfaces* set = d->retiredSurfaces) {
    d->retiredSurfaces = set->next;
    destroySet(d, set);
  }
}

}  // namespace zticd
