// Peephole rewrites the option words select (multiply-adds with known
// constant factors, small literals folded into immediate forms, multiply-
// adds split for the input registers or for vertex programs), and the
// accessors of the constant groups' known values.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Pass 0 or 1 of the driver; does nothing without option word A bit
// 0x80000. Always 0: a rewrite that runs out of memory is left undone.
int32_t scRewriteInstructions(ScCompileState* state, uint32_t pass);

// Component slot s = 64 x group + 4 x register in group + component.
uint32_t scGetConstantValue(uint32_t slot, const ScCompileState* state);
// The four values of the register that holds the slot.
void scGetConstantVector(uint32_t out[4], uint32_t slot, const ScCompileState* state);
// The register's four bits of the exclusion mask, in place within their
// 32-bit half (shifted by 4 x (register & 7)).
uint32_t scConstantExcludedMask(uint32_t reg, const ScCompileState* state);
// Vector form: a selector code for the source that now sits at
// `position`; 0 or out of memory (nothing to do in scalar form).
int32_t scReencodeMovedSource(ScCompileState* state, ScMachineInstr* instr, uint32_t position);
// An instruction without extra components, outside multi-part groups and
// multiply chains, whose known constant operand makes it equal to one of
// its sources becomes a move of that source (scSimplifyByIdentity).
void scSimplifyConstantOperand(ScCompileState* state, ScMachineInstr* instr);
// Chains the multiply-adds of the block that add to the head's result (a
// MUL or MAD, or the last member of the group it heads) into a
// multiply-accumulate group of at most three members after the head; 1
// when it changed something (*last: the last instruction it took).
uint32_t scBuildAccumulateGroup(ScCompileState* state, uint32_t function, uint32_t block, ScMachineInstr* head,
                                ScMachineInstr** last);

}  // namespace zticd
