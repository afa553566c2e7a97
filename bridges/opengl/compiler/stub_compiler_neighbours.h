// What the shader compiler calls in its neighbours that are not built yet.
// stub_compiler_neighbours.cpp stands in for them until they land:
// - gcMathPow: the GL state machine's maths library, whose power routine is
//   chosen at start-up by the processor's features.
// - scEncodeMachineOperand: the register-assignment subsystem's operand
//   encoder. The stand-in encodes the register files whose codes need no
//   register map: temporaries, float constants (without marking them used:
//   the constant count is a stand-in too), predicates, literals, integer
//   and boolean constants held by a float constant, the address register,
//   the loop register (of the first loop base), the return-depth file 38
//   and the null register; it refuses (0)
//   inputs, outputs and every other file.
// - scDecodeRegisterRef: the register-assignment subsystem's operand-field
//   encoder. Register assignment is not built, so the stand-in takes a
//   general-register or predicate code below 256 as the hardware register
//   that assignment would have given (the no-predicate codes give 7) and
//   refuses (0) a larger one; the kinds whose number is the code itself
//   (special inputs, constants, registers and specials by component index)
//   are encoded in full.
#pragma once

#include <cstdint>

namespace zticd {

struct ScCompileState;

// base^exponent, as the maths library's power routine computes it.
double gcMathPow(double base, double exponent);

// An IR operand handed to the encoder. The component set (vector form
// only, else 0): bit s for each selector s the operand reads.
struct ScOperandRecord {
  uint32_t registerType;
  uint32_t registerNumber;
  uint32_t firstIndex;
  uint32_t component;
  uint32_t componentSet;
};
// Kinds: 0 register, 1 predicate, 2 special input, 3 constant, 4 literal.
struct ScEncodedOperand {
  uint32_t kind;
  uint32_t registerCode;
};
constexpr uint32_t kScKindRegister = 0;
constexpr uint32_t kScKindPredicate = 1;
constexpr uint32_t kScKindSpecial = 2;
constexpr uint32_t kScKindConstant = 3;
constexpr uint32_t kScKindLiteral = 4;
// The machine kind and register code of an IR operand; with `mark` set the
// register-map component counts as read or written. Non-zero on success,
// 0 for a register file it cannot encode.
uint32_t scEncodeMachineOperand(ScCompileState* state, const ScOperandRecord* operand, ScEncodedOperand* out,
                                uint32_t mark);

// The register file (0-3), 8-bit register number and, for a constant in
// scalar form, its component that a machine operand of `kind` with
// `registerCode` is encoded with; `instr` is the instruction that holds it
// and `exact` keeps a result's code as it is. 1, or 0 for a kind without a
// register field (the fields stay as they were).
struct ScRegisterField {
  uint32_t file;
  uint32_t number;
  uint32_t component;
};
struct ScMachineInstr;
uint32_t scDecodeRegisterRef(const ScCompileState* state, uint32_t kind, uint32_t registerCode,
                             const ScMachineInstr* instr, uint32_t exact, ScRegisterField* out);

}  // namespace zticd
