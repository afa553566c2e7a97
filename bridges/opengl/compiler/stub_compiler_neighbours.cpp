// Stand-ins for the compiler's neighbours (see stub_compiler_neighbours.h).
#include "compiler/stub_compiler_neighbours.h"

#include <cmath>

namespace zticd {

// The maths library's power routine is not built: the C library's serves,
// with the same double-precision result for the folder's 2^x.
double gcMathPow(double base, double exponent) { return std::pow(base, exponent); }

}  // namespace zticd
