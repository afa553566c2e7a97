// Constant folding of machine instructions: an instruction whose sources
// are all known constants is evaluated at compile time, as the chip would
// compute it, and its result described as an operand later readers can use
// instead (a constant register, a scalar or a vector literal).
#pragma once

#include <cstdint>

namespace zticd {

struct ScCompileState;
struct ScMachineInstr;
struct ScMachineOperand;

// Operand kinds the fold reads and writes besides registers.
constexpr uint32_t kScOperandConstant = 3;
constexpr uint32_t kScOperandLiteral = 4;
constexpr uint32_t kScOperandVectorLiteral = 6;
constexpr uint32_t kScOperandDeferred = 32;

// Evaluates one operation word on three 4-component sources (32-bit words
// read as floats or integers by the word). Returns false, leaving `result`
// as it was, for a word or a comparison's condition code it does not
// evaluate. Denormal float sources are flushed to a zero of their sign in
// place first.
bool scFoldOperation(uint32_t word, uint32_t condition, uint32_t isSigned, int32_t shift, uint32_t sources[3][4],
                     uint32_t result[4]);

// Modifier 1 negates, 2 takes the absolute value, 3 the negated absolute
// value (as floats: 2 keeps what is greater than 0 and flips the sign of
// anything else, 3 keeps what is less than 0 and flips the rest).
void scApplySourceModifier(uint32_t value[4], bool integer, uint32_t modifier);
// Shift codes 1-3 multiply by 2, 4, 8; 12-15 by 1/16, 1/8, 1/4, 1/2.
void scApplyResultShift(uint32_t value[4], uint32_t shift);
// Modifier 1 saturates to [0, 1] (NaN gives 0); others leave the value.
void scApplyResultModifier(uint32_t value[4], uint32_t modifier);

// Describes a folded value as an operand: a constant register that holds it
// already, else free components of the constant file it is stored in, else
// a literal. Geometry programs place four components through a selector;
// other programs the first word only. `values` null reserves room for a
// value computed at draw time.
void scPlaceFoldedValue(ScCompileState* state, const uint32_t* values, ScMachineOperand* out);

// Folds one instruction. `component` is the component of a dot product
// folded a component at a time (0-3), 4 for any other instruction. With
// `place` 1 the result is placed as above; with 0 only its four words go to
// the output operand's literal words. 0 folded, 1 not foldable.
int32_t scFoldMachineInstr(ScMachineInstr* instr, uint32_t component, ScCompileState* state, ScMachineOperand* out,
                           uint32_t place);

}  // namespace zticd
