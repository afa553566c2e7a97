// Algebraic identities with one constant operand: x * 1, x + 0, x | 0 and
// x & all-ones equal the other source, x * 0, x & 0 and x | all-ones the
// constant, and a multiply-add with a zero factor its addend.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/optimise/sc_reassociate.h"

namespace zticd {

// The source position (0-2) whose value the instruction's result equals
// when source `position` holds the 32-bit pattern `value` (with that
// source's modifier), or -1 when no identity applies.
int32_t scFindIdentitySource(uint32_t position, const ScMachineInstr* instr, uint32_t value);

// Turns the instruction into a MOV of the source its known constant
// operand makes it equal to; leaves it as it is otherwise (also when the
// vector form's selector slot cannot be made).
void scSimplifyByIdentity(ScCompileState* state, ScMachineInstr* instr);

}  // namespace zticd
