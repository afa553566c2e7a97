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

}  // namespace zticd
