// Stand-ins for the compiler's neighbours (see stub_compiler_neighbours.h).
#include "compiler/stub_compiler_neighbours.h"

#include <cmath>

#include "compiler/sc_compile.h"

namespace zticd {

// The maths library's power routine is not built: the C library's serves,
// with the same double-precision result for the folder's 2^x.
double gcMathPow(double base, double exponent) { return std::pow(base, exponent); }

uint32_t scEncodeMachineOperand(ScCompileState* state, const ScOperandRecord* operand, ScEncodedOperand* out, uint32_t) {
  const bool vector = state && (state->modeFlags & kScModeVector);
  const uint32_t scalarCode = 4 * operand->registerNumber + (operand->component & 3);
  switch (operand->registerType) {
    case 0:  // temporary
      *out = {kScKindRegister, vector ? operand->registerNumber : scalarCode};
      return 1;
    case 2:  // float constant
      *out = {kScKindConstant, scalarCode};
      return 1;
    case 19:  // predicate
      *out = {kScKindPredicate, vector ? operand->registerNumber : scalarCode};
      return 1;
    case 37:  // literal: no code
      *out = {kScKindLiteral, 0};
      return 1;
    default:
      return 0;
  }
}

uint32_t scDecodeRegisterRef(ScCompileState* state, const ScEncodedOperand* ref, const ScMachineInstr*, uint32_t,
                             ScRegisterField* out) {
  const bool vector = state && (state->modeFlags & kScModeVector);
  const uint32_t code = ref->registerCode;
  switch (ref->kind) {
    case 1:  // only the no-predicate code has a field before assignment
      if (code != (vector ? 0x4200u : 0x4800u)) return 0;
      *out = {0, 7, 0};
      return 1;
    case 2:
    case 19:
      *out = {1, code, 0};
      return 1;
    case 3:
    case 17:
      *out = vector ? ScRegisterField{3, code, 0} : ScRegisterField{3, code / 4, code % 4};
      return 1;
    case 16:
      *out = {2, code, 0};
      return 1;
    case 18:
      *out = {0, code, 0};
      return 1;
    default:
      return 0;
  }
}

}  // namespace zticd
