// Rewrites of a program's control flow over the machine-level blocks:
// if structures with an empty then-part or else-part, calls followed by a
// return (tail calls), and in geometry programs loop inversion and the
// threading of jumps to jumps.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Condition codes: a 3-bit set of outcomes of comparing source 0 with
// source 1 (1 greater, 2 equal, 4 less); 7 always, 0 never; 7 - c negates.
constexpr uint32_t kScConditionAlways = 7;
constexpr uint32_t kScWordJumpFloat = 0x81061800;
constexpr uint32_t kScWordJumpInt = 0x83061A00;
constexpr uint32_t kScWordCallIf = 0x83061B00;
constexpr uint32_t kScWordTailMarker = 0x80201FF0;

// 0, or 0x8007000E when a visit list cannot be had.
int32_t scRewriteIfBlocks(ScCompileState* state);
// Every subroutine call followed by a return becomes a jump to the callee.
int32_t scMarkCallTargets(ScCompileState* state);
void scTurnCallIntoJump(ScCompileState* state, ScMachineInstr* call, ScMachineInstr* calleeFirst);
// 0 or the failure of the block rebuild.
int32_t scRewriteLoopEnds(ScCompileState* state);

}  // namespace zticd
