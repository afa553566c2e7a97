// Holds on a drawable's surfaces. Every context that binds views of a
// window's or pbuffer's surfaces as its draw or read targets holds those
// surfaces; a context that re-makes them (after a size change) while other
// contexts still hold them retires them instead of freeing them, and the
// last holder to let go frees them. Another context's thread may so still
// read or render into the old surfaces until it binds the new ones, and
// never into freed ones. Everything here runs under the shared-object lock.
#pragma once

#include <cstdint>

namespace zticd {

struct DrawableDevice;
struct HwContext;

enum HwTargetSide : uint32_t {
  kHwDrawSide = 0,
  kHwReadSide = 1,
};

// The context's side now has views of the drawable's current surfaces
// (none: of no drawable's); it lets go of what it held before.
void hwHoldDrawableSurfaces(HwContext* hw, HwTargetSide side, DrawableDevice* drawable);
// The side's views are gone: the surfaces they came from lose a holder;
// retired ones losing their last are flushed from this context and freed,
// others only flushed from this context.
void hwLetGoDrawableSurfaces(HwContext* hw, HwTargetSide side);
// True when the side holds surfaces its drawable has since replaced.
bool hwDrawableSurfacesReplaced(const HwContext* hw, HwTargetSide side);
// Called by the context `hw` before it destroys and re-makes the drawable's
// surfaces: when other contexts hold them, they move to a retired set the
// holders keep alive (the drawable is left without surfaces; the destroy
// that follows ends the holds on them).
void hwRetireDrawableSurfaces(HwContext* hw, DrawableDevice* drawable);
// The drawable ends: its retired surfaces go whatever still holds them.
void hwDestroyRetiredSurfaces(DrawableDevice* drawable);

}  // namespace zticd
