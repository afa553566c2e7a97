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
    case 7:    // integer constant
    case 14: { // boolean constant: through the float constant that holds it, component x
      const ScWorkspace* ws = state ? state->workspace : nullptr;
      const uint32_t entry = operand->registerType == 14 ? operand->registerNumber : 16 + operand->registerNumber;
      if (!ws || operand->registerNumber >= 16 || !ws->intConstantMap[entry]) return 0;
      const uint32_t m = ws->intConstantMap[entry] - 1;
      const uint32_t c = operand->registerType == 14 ? 0 : (operand->component & 3);
      *out = {kScKindConstant, vector ? m : 4 * m + c};
      return 1;
    }
    case 15: {  // loop register of the current nesting depth; the first loop base
      const uint32_t d = state && state->workspace ? state->workspace->loopDepth : 0;
      const uint32_t n = operand->registerNumber;
      if (vector)
        *out = {kScKindRegister, 0x14A0 + n + (d ? d - 1 : 0)};
      else
        *out = {kScKindRegister, d ? 0x5280 + 4 * (d - 1 + n) + (operand->component & 3) : 0x5283 + 4 * n};
      return 1;
    }
    case 3:  // address register (the texture registers of pixel 1.4 and later need the input map)
      if (state && state->version >> 16 == 0xFFFF && (state->version & 0xFFFF) > 0x103) return 0;
      *out = {kScKindRegister, vector ? 0x1490 + operand->registerNumber
                                      : 0x5240 + 4 * operand->registerNumber + (operand->component & 3)};
      return 1;
    case 46:  // the null register
      *out = {16, operand->registerNumber};
      return 1;
    case 38:  // return-depth register
      *out = {kScKindSpecial, operand->registerNumber};
      return 1;
    default:
      return 0;
  }
}

uint32_t scDecodeRegisterRef(const ScCompileState* state, uint32_t kind, uint32_t code, const ScMachineInstr*,
                             uint32_t, ScRegisterField* out) {
  const bool vector = state && (state->modeFlags & kScModeVector);
  switch (kind) {
    case 0:  // general register: the assigned hardware register
      if (code > 0xFF) return 0;
      *out = {2, code, 0};
      return 1;
    case 1:  // predicate
      if (code == (vector ? 0x4200u : 0x4800u)) {
        *out = {0, 7, 0};
        return 1;
      }
      if (code > 0xFF) return 0;
      *out = {0, code, 0};
      return 1;
    case 2:
    case 19:
      *out = {1, code & 0xFF, 0};
      return 1;
    case 3:
    case 17:
      *out = vector ? ScRegisterField{3, code & 0xFF, 0} : ScRegisterField{3, code / 4 & 0xFF, code & 3};
      return 1;
    case 16:
      *out = {2, code & 0xFF, 0};
      return 1;
    case 18:
      *out = {0, code & 0xFF, 0};
      return 1;
    default:
      return 0;
  }
}


}  // namespace zticd
