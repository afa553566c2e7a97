// The values an EXT_vertex_shader shader reads from the application, kept in
// step with the vertex stage's constant file: the used invariants and local
// constants in full when the shader is selected, and per change only those
// whose changed bit is set.
#pragma once

#include <cstdint>

namespace zticd {

struct EvsShaderObject;
struct GlContext;
struct HwContext;

// Every used invariant and local constant of the shader and its bound GL
// state; clears the change masks.
void evsHwUploadAll(GlContext* gc, HwContext* hw, EvsShaderObject* shader);
// The used invariants (local constants) whose changed bit is set; clears the
// bits it consumed.
void evsHwUploadInvariants(GlContext* gc, HwContext* hw, EvsShaderObject* shader);
void evsHwUploadLocalConstants(GlContext* gc, HwContext* hw, EvsShaderObject* shader);
// Per draw: the bound GL state that changed and the pending derived values;
// sets the vertex stage's constant dirty bit when it wrote.
void evsHwRefreshParameters(EvsShaderObject* shader, GlContext* gc, HwContext* hw);

}  // namespace zticd
