// Passes over the machine instructions' guards and issue timing that every
// compile runs: guard combination (the three guard slots of an instruction
// folded into the instruction-level guard the encoding reads) and the
// hazard waits after texture reads of model-4 programs; and the removal of
// moves that copy a register onto itself.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Scratch predicates that hold combined guards, handed out in rotation.
constexpr uint32_t kScScratchPredicateFirst = 2048;
constexpr uint32_t kScScratchPredicateEnd = 2112;

// Gives every guarded instruction of `function` its instruction-level
// guard, combining two or three used slots into scratch predicates placed
// before the instruction's group; 0 or out of memory.
int32_t scResolveSourceFlagConflicts(uint32_t function, ScCompileState* state);

// Coalesces moves (scCoalesceMoves), then removes every move of a register
// onto itself (unguarded, not bound to its predecessor, not a
// component-enable form); nothing in compile mode.
// 0.
int32_t scRemoveRedundantMoves(ScCompileState* state);
// Before the sweep: a plain move of a program temporary into a compiler
// register whose source value is one definition read only in the move's
// block, with the register free from that definition to the value's last
// read, is coalesced (the definition writes the register, the value's
// readers read it, the move becomes a move of the register onto itself).
// 0 or the failure of the value-table build.
int32_t scCoalesceMoves(ScCompileState* state);

// Model 4: turns every placeholder of `function` into the wait its
// neighbourhood needs, or removes it when none is needed; 0.
int32_t scMarkHazardWindow(ScCompileState* state, uint32_t function);

}  // namespace zticd
