// The server attribute stack (glPushAttrib / glPopAttrib) and the copy of
// state groups between contexts behind DrvCopyContext.
// The records the GL context holds; the functions are declared in
// "glcore/attrib_stack.h".
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct AttribEntry;

constexpr int kGcAttribStackDepth = 16;

struct AttribStack {
  AttribEntry** base;  // kGcAttribStackDepth slots, each allocated on first use
  AttribEntry** top;   // the next free slot
};

}  // namespace zticd
