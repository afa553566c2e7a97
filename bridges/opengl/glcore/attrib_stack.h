// The server attribute stack (glPushAttrib / glPopAttrib) and the copy of
// state groups between contexts behind DrvCopyContext.
#pragma once

#include <cstdint>

#include "context/records/attrib_stack.h"

namespace zticd {

struct GlContext;
struct AttribEntry;

// Context creation and destruction of the stack (entries are kept for reuse
// until the context dies).
int32_t gcInitAttribStacks(GlContext* gc);
void gcFreeAttribStacks(GlContext* gc);
// Copies the groups of mask from source into gc (the receiving context);
// returns 1.
int32_t gcCopyContextState(GlContext* gc, GlContext* source, uint32_t mask);

}  // namespace zticd
