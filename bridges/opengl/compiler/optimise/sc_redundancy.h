// Redundancy elimination: inside a block, an instruction that computes
// what an earlier one of the block computed, with none of its sources
// written in between, becomes a MOV of the earlier result (which moves to
// a fresh register that nothing else writes).
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/optimise/sc_copy_propagation.h"

namespace zticd {

int32_t scInitAvailTable(ScCompileState* state);
void scFreeAvailTable(ScCompileState* state);
// 1 when the later instruction computes what the earlier one does.
bool scSameComputation(const ScMachineInstr* earlier, const ScMachineInstr* later, bool vectorForm);
// May the instruction be reused or made available?
bool scIsRedundancyCandidate(const ScMachineInstr* instr);
// 1 when `instr` became a MOV of an earlier result, 0 when none matched,
// negative on failure.
int32_t scReuseEarlierResult(uint32_t block, ScCompileState* state, uint32_t function, ScMachineInstr* instr);
int32_t scAddAvailEntry(ScMachineInstr* instr, ScCompileState* state, uint32_t localOnly);
void scKillAvailEntries(ScCompileState* state, const ScMachineInstr* writer);
// A fresh register of a result kind (kind 1: a label number).
uint32_t scFreshResultRegister(ScCompileState* state, uint32_t kind);
int32_t scEliminateRedundancyInBlock(ScCompileState* state, uint32_t function, uint32_t block, uint32_t* changed);
// Every code block of a function, with copy propagation after each round.
int32_t scEliminateRedundancyInBlocks(ScCompileState* state, uint32_t function);

}  // namespace zticd
