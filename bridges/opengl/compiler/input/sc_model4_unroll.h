// Counted loops of model-4 programs on the parsed instruction list, before
// translation: a LOOP that starts with a compare of its counter (or of the
// counter converted by ITOF or FTOI) and a conditional BREAK and ends with
// the counter's step, whose counter starts
// from a literal, is replaced by a copy of its body per iteration, each
// preceded by a move of the counter's value (operands indexed by an
// integer counter become directly addressed); a loop too long for that
// repeats its body inside the loop a number of times that divides its
// iteration count.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// What matching found of a counted loop. Floats as their bit patterns.
struct ScLoopMatch {
  uint32_t initial;
  uint32_t step;
  uint32_t tripCount;
  uint32_t integer;        // 1: an integer counter stepped by IADD; 0: a float one stepped by ADD
  uint32_t stepForm;       // 0: the step is the last body instruction
  uint32_t partialFactor;  // 0: unroll completely
};
static_assert(sizeof(ScLoopMatch) == 24);

constexpr uint32_t kScMaxTripCount = 1024;
constexpr uint32_t kScUnrollBodyLimit = 512;  // body instructions x trip count
constexpr uint32_t kScMaxLoopLevels = 192;

// Unrolls every counted loop that qualifies; 0 or out of memory.
int32_t scUnrollLoops(ScCompileState* state);
// 1 with `match` filled when the loop qualifies, else 0.
int32_t scMatchCountedLoop(ScCompileState* state, ScInstr* loop, ScInstr* endLoop, ScLoopMatch* match);
// Replaces LOOP .. ENDLOOP by the iterations, or with a partial factor f
// repeats the body f more times inside the loop; 0 or out of memory.
int32_t scUnrollLoop(ScCompileState* state, ScInstr* loop, ScInstr* endLoop, const ScLoopMatch* match);

}  // namespace zticd
