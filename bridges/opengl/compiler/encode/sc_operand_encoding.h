// Operand encoding: the operand kind and register code a machine operand
// carries for a source-program register, with the marks of the register
// maps, constants and other registers the program uses; and the hardware
// register a bound operand names.
#pragma once

#include <cstdint>

namespace zticd {

struct ScCompileState;
struct ScMachineInstr;

// A source-program register handed to the encoder: its register type and
// number, the extra word (geometry vertex, constant-buffer index or array
// identifier), the component, and in the whole-register form the component
// set (bit s for each selector s the operand reads).
struct ScOperandRecord {
  uint32_t registerType;
  uint32_t registerNumber;
  uint32_t firstIndex;
  uint32_t component;
  uint32_t componentSet;
};
// Kinds: 0 register, 1 predicate, 2 address, 3 constant, 4 literal.
struct ScEncodedOperand {
  uint32_t kind;
  uint32_t registerCode;
};
constexpr uint32_t kScKindRegister = 0;
constexpr uint32_t kScKindPredicate = 1;
constexpr uint32_t kScKindConstant = 3;
constexpr uint32_t kScKindLiteral = 4;

// 1 when the type is encodable (nothing written for the types that name no
// register), else 0; `mark` asks for the input-map marks.
uint32_t scEncodeMachineOperand(ScCompileState* state, const ScOperandRecord* operand, ScEncodedOperand* out,
                                uint32_t mark);
// The constant register that holds register `reg` of constant buffer
// `buffer`: through the part of the buffer placed over it, else from the
// base of a buffer placed whole; -1 when the register has no place in the
// constant file.
int32_t scConstantBufferRegister(const ScCompileState* state, uint32_t buffer, uint32_t reg);
// The used bit of the operand's component record of map entry `entry` (all
// components of its set in the whole-register form).
void scMarkMapComponentUsed(ScCompileState* state, uint32_t entry, const ScOperandRecord* operand, uint32_t input);

// Register classes: 0 predicate, 1 address and fixed, 2 general, 3 constant.
struct ScRegisterRef {
  uint32_t registerClass;
  uint32_t registerNumber;
  uint32_t component;
};
// 1 with the register, or 0 for a kind that names none. `lookup` as for
// scLookupValue (0 the instruction's result, 1 a value it reads).
uint32_t scDecodeRegisterRef(ScCompileState* state, uint32_t kind, uint32_t code, const ScMachineInstr* instr,
                             uint32_t lookup, ScRegisterRef* out);

// The operand field an instruction word carries for {kind, register code}:
// the register reference by the encoder's and the final layout's names.
struct ScRegisterField {
  uint32_t file;
  uint32_t number;
  uint32_t component;
};
inline uint32_t scDecodeRegisterField(ScCompileState* state, uint32_t kind, uint32_t code, const ScMachineInstr* instr,
                                      uint32_t lookup, ScRegisterField* out) {
  ScRegisterRef ref{};
  if (!scDecodeRegisterRef(state, kind, code, instr, lookup, &ref)) return 0;
  *out = {ref.registerClass, ref.registerNumber, ref.component};
  return 1;
}

}  // namespace zticd
