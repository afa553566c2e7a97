// What the shader compiler calls in its neighbours that are not built yet.
// stub_compiler_neighbours.cpp stands in for them until they land:
// - gcMathPow: the GL state machine's maths library, whose power routine is
//   chosen at start-up by the processor's features.
// - scEncodeMachineOperand: the register-assignment subsystem's operand
//   encoder. The stand-in encodes the register files whose codes need no
//   register map: temporaries, float constants (without marking them used:
//   the constant count is a stand-in too), predicates and literals; it
//   refuses (0) inputs, outputs and every other file.
// - scDecodeRegisterRef: register assignment's operand-field encoder. The
//   stand-in decodes the kinds whose field needs no assigned register
//   (special inputs, constants, special forms, the no-predicate codes) and
//   refuses (0) registers and predicates, which only assignment can place.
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
constexpr uint32_t kScKindConstant = 3;
constexpr uint32_t kScKindLiteral = 4;
// The machine kind and register code of an IR operand; with `mark` set the
// register-map component counts as read or written. Non-zero on success,
// 0 for a register file it cannot encode.
uint32_t scEncodeMachineOperand(ScCompileState* state, const ScOperandRecord* operand, ScEncodedOperand* out,
                                uint32_t mark);

// The operand field of {kind, register code}: file, register number and
// component. Non-zero when it could be decoded (out then set).
struct ScRegisterField {
  uint32_t file;
  uint32_t number;
  uint32_t component;
};
struct ScMachineInstr;
uint32_t scDecodeRegisterRef(ScCompileState* state, const ScEncodedOperand* ref, const ScMachineInstr* instr,
                             uint32_t exact, ScRegisterField* out);

}  // namespace zticd
