// Algebraic identities with one constant operand: x * 1, x + 0, x | 0 and
// x & all-ones equal the other source, x * 0, x & 0 and x | all-ones the
// constant, and a multiply-add with a zero factor its addend.
#pragma once

#include <cstdint>

#include "compiler/sc_compile.h"

namespace zticd {

// The operation class of an opcode word in the re-association trees: 0 add,
// 1 multiply, 2 multiply-add, 3 add with shifted second source, 4-7 the
// 16-bit multiplies (low x low, low x high, high x low, high x high), 8 or,
// 9 and, 10 reciprocal and reciprocal square root, 11 base-2 logarithm and
// exponential, 12 any other word.
uint32_t scTreeOpClass(uint32_t opcodeWord);

// The source position (0-2) whose value the instruction's result equals
// when source `position` holds the 32-bit pattern `value` (with that
// source's modifier), or -1 when no identity applies.
int32_t scFindIdentitySource(uint32_t position, const ScMachineInstr* instr, uint32_t value);

// Turns the instruction into a MOV of the source its known constant
// operand makes it equal to; leaves it as it is otherwise (also when the
// vector form's selector slot cannot be made).
void scSimplifyByIdentity(ScCompileState* state, ScMachineInstr* instr);

}  // namespace zticd
