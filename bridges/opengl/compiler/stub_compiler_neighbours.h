// What the shader compiler calls in its neighbours that are not built yet.
// stub_compiler_neighbours.cpp stands in for them until they land:
// - gcMathPow: the GL state machine's maths library, whose power routine is
//   chosen at start-up by the processor's features.
#pragma once

#include <cstdint>

#include "compiler/sc_operand_encoding.h"

namespace zticd {

// base^exponent, as the maths library's power routine computes it.
double gcMathPow(double base, double exponent);

}  // namespace zticd
