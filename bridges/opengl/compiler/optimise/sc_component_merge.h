// Scalar-form component runs: consecutive one- and two-source operations
// on consecutive components of one register fold into one instruction with
// an extra-component count, and such an instruction expands back into one
// instruction per component.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Component i of a scalar register code: the register part kept, the
// component wrapping inside the register.
constexpr uint32_t scComponentCode(uint32_t code, uint32_t i) { return (code & ~3u) | ((code + i) & 3u); }

// Folds the runs of every code block of the function; 0.
int32_t scMergeComponentOps(ScCompileState* state, uint32_t function);
// Expands an instruction of extra-component count n into n + 1
// instructions of count 0; 0 or out of memory.
int32_t scDuplicateMachineInstr(ScMachineInstr* instr, ScCompileState* state);

}  // namespace zticd
