// The software state validation: turns the GL state changes recorded in the
// context's software dirty record into the rasterFlags bits, the clamped
// constant colours, the stipple copy, the alpha-test and stencil tables and
// the choice of every per-state routine, then clears the record.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

void swValidateState(GlContext* gc);
bool swViewportInsideClip(GlContext* gc);
void swUpdateColorClamp(GlContext* gc);
void swUpdateAllWriteMasks(GlContext* gc);
void swUpdateWriteMasks(GlContext* gc);
void swBuildAlphaTestTable(GlContext* gc);
void swBuildStencilTables(GlContext* gc);
// Entry v: the new stencil value of operation op applied to v under the
// front state's reference and write mask; n entries.
void swBuildStencilOpTable(GlContext* gc, uint8_t* table, uint32_t n, uint32_t op);

}  // namespace zticd
