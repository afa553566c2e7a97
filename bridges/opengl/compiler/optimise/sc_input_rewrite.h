// The input operand rewrite: every source operand of every machine
// instruction left in a form its hardware instruction reads directly.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/translate/sc_operand_helpers.h"

namespace zticd {

// Operand kinds of machine sources besides the register files.
constexpr uint32_t kScOperandConstant = 3;
constexpr uint32_t kScOperandLiteral = 4;
constexpr uint32_t kScOperandVectorLiteral = 6;
constexpr uint32_t kScOperandDeferred = 32;

// The immediate form of a word that reads a scalar literal in source 1
// (the word itself when it has none), and whether its sources 0 and 1 may
// be exchanged to bring a literal into source 1.
uint32_t scImmediateFormOf(uint32_t word);
bool scMayExchangeForImmediate(uint32_t word);

// Moves constant registers the instruction cannot read, literals without
// an immediate form, vector literals and deferred expressions into new
// temporaries loaded in front of the reader; a constant copied once in a
// block is reused there. 0, out of memory, or the copy tracking's failure.
int32_t scRewriteInputOperands(ScCompileState* state);
// 1 when source k, a scalar literal, stays as the immediate of the
// instruction's immediate form (the word may change and sources 0 and 1
// be exchanged), else 0.
uint32_t scUseImmediateForm(uint32_t k, ScCompileState* state, ScMachineInstr* instr);
// 1 when an earlier copy of source k's constant in the same block replaced
// it, else 0.
uint32_t scReuseSourceCopy(ScCompileState* state, const ScCopyTable* table, ScMachineInstr* instr, uint32_t k);

}  // namespace zticd
