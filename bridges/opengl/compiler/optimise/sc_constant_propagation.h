// Constant propagation across blocks and functions over the value graph,
// the evaluation of one instruction component over the value lattice, the
// rewrite of the program from what it found, and the cross-block pass that
// runs them.
#pragma once

#include <cstdint>

#include "compiler/ir/sc_ssa_form.h"

namespace zticd {

// ---- propagation ----
// Runs until both queues are empty; 0 or out of memory. It may run again
// after the program changed: values keep the states they reached.
int32_t scPropagateConstants(ScSsaForm* form);
void scMarkEdgeExecutable(ScSsaForm* form, const ScEdgeWork& edge);
int32_t scEvaluateMerge(ScSsaForm* form, ScMergeRecord* merge);
int32_t scVisitInstr(ScSsaForm* form, ScMachineInstr* instr);

// ---- evaluation ----
// The lattice value component `slot` of the instruction has from its
// sources' current values; 0 or out of memory. The instruction is left
// exactly as it was found.
int32_t scEvaluateInstrComponent(ScSsaForm* form, ScMachineInstr* instr, ScLatticeResult* out, uint32_t slot);
void scEvaluateComponent(ScLatticeResult* out, ScSsaForm* form, ScMachineInstr* instr, uint32_t slot);
// Source modifiers (0 none, 1 negate, 2 absolute, 3 negated absolute)
// composed: `outer` applied to a value that already carries `inner`.
uint32_t scCombineModifiers(uint32_t outer, uint32_t inner);

// ---- rewrite ----
int32_t scApplyConstants(ScSsaForm* form);
void scFoldConstantBranch(ScSsaForm* form, ScMachineInstr* branch, uint32_t value);

// ---- the pass ----
// 0 or 1 (the program went unoptimised, or nothing more to do), or a
// negative code that fails the compile.
int32_t scOptimiseGlobally(ScCompileState* state);

}  // namespace zticd
