// State validation before every draw, clear and pixel operation: the dirty
// bits the setters left are filtered against a shadow of what the back end
// last received, derived state is worked out, what survived reaches the
// software rasteriser's dirty set and, once, the back end's validateState.
#pragma once

#include <cstdint>

#include "context/records/gc_state_records.h"
#include "context/records/texture_records.h"
#include "context/records/vc_validate_state.h"

namespace zticd {

struct GlContext;

// Runs validation; callers call it only while word 0 of the GL dirty set
// is non-zero.
void gcValidateState(GlContext* gc);
// After the enables and bindings were replaced wholesale (glPopAttrib, a
// context copy): the stages' validity and the units' stage targets again.
void gcRevalidateProgramState(GlContext* gc);
// The target each stage of the programs in force samples on every unit
// (the vertex, geometry and fragment target words of the unit enables).
void gcClearVertexStageTargets(GlContext* gc);
void gcClearGeometryStageTargets(GlContext* gc);
void gcClearFragmentStageTargets(GlContext* gc);
void gcLoadVertexStageTargets(GlContext* gc);
void gcLoadGeometryStageTargets(GlContext* gc);
void gcLoadFragmentStageTargets(GlContext* gc);
// Whether the bound ARB vertex program, ARB fragment program, EXT vertex
// shader and ATI fragment shader exist with their valid bit set.
uint8_t arbVertexProgramValid(GlContext* gc);
uint8_t arbFragmentProgramValid(GlContext* gc);
uint8_t extVertexShaderValid(GlContext* gc);
uint8_t atiFragmentShaderValid(GlContext* gc);

}  // namespace zticd
