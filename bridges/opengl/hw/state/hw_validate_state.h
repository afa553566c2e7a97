// State validation by pipeline mode: per draw, clear or pixel operation the
// back end decides which way each pipeline side reaches the chip (fixed
// function, an EXT_vertex_shader or ATI_fragment_shader object, an ARB
// program or a GLSL program), runs that way's per-draw step and finishes
// with the dirty-state mapping. It writes no command words.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// Slot validateState.
void hwValidateState(GlContext* gc);
// The fixed-function key steps: incremental and full.
void hwUpdateFixedFunctionKeys(GlContext* gc);
void hwRebuildFixedFunctionKeys(GlContext* gc);
// The fixed-function constants of the vertex and the fragment side.
void hwValidateFixedFunctionConstants(GlContext* gc);
void hwValidateFixedFragmentConstants(GlContext* gc);

}  // namespace zticd

namespace zticd {
// Whether fragment colours are clamped: never on integer colour buffers;
// GL_TRUE, or GL_FIXED_ONLY with colour buffers that are not floating point
// (the draw framebuffer's when an application one is bound).
bool hwFragmentColorClampOn(const GlContext* gc);
}  // namespace zticd
