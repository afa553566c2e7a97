// Model-4 programs: conditions that an enclosing IF or the IF's own ELSE
// already decides are resolved before anything else reads the program,
// and loops that always run once lose their LOOP, BREAK and ENDLOOP.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// What an open region knows of its condition operand.
struct ScConditionRecord {
  uint32_t valid;         // 1 while the operand has not been written since
  uint32_t polarity;      // 1: inside the region the operand equals compareValue
  uint32_t state;         // 1 always runs, 0 never runs, 2 undecided
  ScOperand operand;      // the condition operand
  uint32_t compareValue;  // 0 for an IF
};

constexpr uint32_t kScMaxConditionRegions = 192;

// Resolves what can be resolved.
void scResolveStaticBranches(ScCompileState* state);
// 0.
int32_t scRemoveRunOnceLoops(ScCompileState* state);

}  // namespace zticd
