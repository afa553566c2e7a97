// Capability switches: glEnable/glDisable and their indexed forms, the
// enable query, and the helpers other state modules share with them.
#pragma once

#include <cstdint>

#include <GL/gl.h>

namespace zticd {

struct GlContext;

// Marks the array paths stale: the array-validating entries go into the
// dispatch copies, once until the arrays are validated again.
void gcInvalidateArrayPaths(GlContext* gc);
// Derives the unit's enabled target kind (cube map, 3D, rectangle, 2D, 1D)
// and its bit of enabledUnitsMask; marks the unit when the kind changed.
void gcUpdateTextureUnitTarget(GlContext* gc, uint32_t unit);
// Sets pendingStateFlags bit 0x1 exactly while the pending fragment enables
// differ from the applied ones.
void gcSyncPendingFragmentEnables(GlContext* gc);
// The flag of a capability as glIsEnabled answers; false for a capability
// it does not know (*known is then false).
bool gcCapabilityEnabled(const GlContext* gc, GLenum cap, bool* known);
// The flags that start at 1 (multisample, dither) and the pending fragment
// enables in step with the depth write mask.
int32_t gcInitEnableState(GlContext* gc);

}  // namespace zticd
