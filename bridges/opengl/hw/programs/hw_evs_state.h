// GL state that EXT_vertex_shader shaders bind, evaluated into the vertex
// constant file by the evaluators of ARB programs' state (with the shader's
// slot map and usage words) and, for the fog values, here: in full when the
// shader is selected, and per draw only what changed.
#pragma once

namespace zticd {

struct EvsShaderObject;
struct GlContext;
struct HwContext;

void evsHwEvaluateState(HwContext* hw, GlContext* gc, EvsShaderObject* shader, bool full);
// The pending derived values (the modelview-projection product and the
// light products) of the shader's bound state.
void evsHwUploadDerived(GlContext* gc, HwContext* hw, EvsShaderObject* shader);

}  // namespace zticd
