// The client attribute stack (glPushClientAttrib / glPopClientAttrib). An
// entry holds the pixel-store group (the pack and unpack records and the two
// pixel buffer bindings) and the vertex-array group (the default vertex
// array object with the array and element-array buffer bindings).
#pragma once

#include <cstdint>

#include "context/records/client_attrib_stack.h"
#include "glcore/pixel_state.h"
#include "globjects/client_arrays.h"

namespace zticd {

struct GlContext;

// Context creation (a failed allocation records GL_OUT_OF_MEMORY and leaves
// a context without a client stack) and destruction.
int32_t gcInitClientAttribStack(GlContext* gc);
void gcFreeClientAttribStack(GlContext* gc);

}  // namespace zticd
