// Two-source dot products take the absolute-value source modifiers only
// with an absolute source 0 and a negated-absolute source 1, never the same
// one in both: the sources are exchanged where that is enough, otherwise
// one of them moves, with its modifier, into a fresh register through a
// MOV placed before the dot product.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// 0, out of memory (the table) or 0x80004005 (no MOV for lack of memory).
int32_t scRewriteDotProductModifiers(ScCompileState* state);
// The MOV of source `position` inserted before the instruction (or the
// first member of its group), or null when out of memory.
ScMachineInstr* scMoveSourceToTemp(ScCompileState* state, ScMachineInstr* instr, uint32_t position);
// Exchanges the operand blocks of sources 0 and 1; each position keeps its
// selector code.
void scSwapFirstSources(ScMachineInstr* instr);

}  // namespace zticd
