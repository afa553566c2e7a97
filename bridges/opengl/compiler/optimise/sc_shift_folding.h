// Folding of constant shifts into the shift field of the instructions that
// consume them (an option-selected rewrite of scRewriteInstructions).
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// When `shift` is a left or right shift by a known amount, every following
// consumer of its result in the block that has a shift field with room
// for the amount reads the shift's source and shifts it itself.
void scFoldConstantShifts(ScCompileState* state, uint32_t function, uint32_t block, ScMachineInstr* shift);
// Moves the shift's source to a fresh register written by its definition
// in the block (with a copy back into the old register after it when the
// old one is read before the shift, or always with `keep`); the fresh
// register's code, or -1 when no definition qualifies.
int32_t scRenameShiftSource(uint32_t block, uint32_t function, ScCompileState* state, ScMachineInstr* shift,
                            uint32_t keep);

}  // namespace zticd
