// The fixed-function emulation's part of a hardware context's life: the
// program-selection state and the hardware records of the two default ARB
// programs.
#pragma once

namespace zticd {

struct GlContext;

// The selection's tables empty and the default programs' records.
void ffeInitProgramState(GlContext* gc);
// The selection's tables let go (the default programs' records go with the
// GL program state).
void ffeFreeProgramState(GlContext* gc);

// Gives each default ARB program (vertex, then fragment) without a hardware
// record a zeroed one of its target; a failed allocation leaves it without.
void hwEnsureDefaultProgramRecords(GlContext* gc);

}  // namespace zticd
