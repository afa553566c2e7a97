// Replication of a pixel program: every issue group is written once per
// pixel that one thread shades, each copy on its own registers.
#pragma once

#include <cstdint>

#include "compiler/encode/sc_code_words.h"
#include "compiler/patch/sc_final_assembly.h"

namespace zticd {

// Slot 24.
int32_t scEmitReplication(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch, uint32_t slot);

// The registers of copy k of R: temporaries below the input count I move
// by I per copy, the others above all R copies of the inputs and by A - I
// per copy (A the temporary count); registers 1 .. E of the third file by E
// per copy, its others past all copies. Copies after the first lose flag
// bit 54.
ScCodeWord scReplicateRegisters(ScCodeWord word, uint32_t k, uint32_t R, uint32_t A, uint32_t I, uint32_t E);

}  // namespace zticd
