// ARB vertex and fragment program objects of a context: set-up and release
// of the program state, binding, and the name table's free callback.
#pragma once

#include <cstdint>

#include "context/records/arb_programs.h"

namespace zticd {

struct GlContext;

int32_t arbInitProgramState(GlContext* gc);
void arbReleaseProgramState(GlContext* gc);
void arbBindProgram(GlContext* gc, uint32_t target, uint32_t name);
bool arbFreeProgramObject(GlContext* gc, void* object);

}  // namespace zticd
