// Constant propagation and folding over the straight-line start of model-4
// programs (everything before the first CALL, CALLC, IF, LABEL, LOOP or
// SWITCH), on the parsed instruction list before translation: sources of
// known value become immediates, relative indices of known value become
// direct ones, and instructions whose sources are all immediates are
// evaluated and become moves of their results.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// What the walk knows of one temporary register.
struct ScKnownTemp {
  uint32_t value[4];
  uint8_t known;  // bits 0-3: the components whose value is known
  uint8_t pad[3];
};
static_assert(sizeof(ScKnownTemp) == 20);

// The table of the walk: one entry per temporary register.
struct ScKnownTemps {
  ScKnownTemp* entries;
  uint32_t capacity;
};

constexpr uint32_t kScKnownTempStep = 64;

// Runs the walk; 0 or out of memory.
int32_t scPropagateConstants(ScCompileState* state);
// Folds the instruction (all its sources immediates) or forgets what it
// writes; 0 or out of memory (the second result's move).
int32_t scFoldStep(ScCompileState* state, ScInstr* instr, ScKnownTemps* table);
// Evaluates the instruction from its immediate sources: 1 with the four
// values of each result in results0 and results1, 0 when it cannot be
// folded.
uint32_t scFoldInstruction(const ScInstr* instr, uint32_t results0[4], uint32_t results1[4]);
// Applies the immediate operand's source modifier to its values as the
// instruction `id` reads them (integer or sign-bit forms) and clears it.
void scApplyImmediateModifier(ScOperand* operand, uint32_t id);
// Saturates the values when the result operand carries the saturate
// modifier: not above 0 (NaN too) gives 0, else at most 1.0.
void scSaturateValues(uint32_t values[4], const ScResultOperand* result);
// Every denormal of the sources' values becomes a zero of its sign.
void scFlushDenormals(uint32_t sourceCount, uint32_t (*sources)[4]);

}  // namespace zticd
