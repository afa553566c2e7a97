// An EXT_vertex_shader object on the vertex stage: its selection by the
// per-draw program selection and its per-draw step in the state validation.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// The bound object's shader, input map and values when its enable or
// binding changed, else the values that changed; always true.
bool evsHwSelectShader(GlContext* gc, uint32_t dirty);
// The per-draw refresh of the object the selection recorded (null: none).
void evsHwPrepareDraw(GlContext* gc, void* shaderObject);

}  // namespace zticd
