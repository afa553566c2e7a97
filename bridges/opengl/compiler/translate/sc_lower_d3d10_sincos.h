// Lowering of the model-4 SINCOS with its two results: the angle reduced
// to one period in extended precision, then the half-angle polynomial, per
// component in scalar form and on four lanes at once in vector form.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Result 0 the sine, result 1 the cosine of source 0; a zero angle gives
// itself, with its sign, as the sine.
uint32_t scLowerD3D10Sincos(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Sine (result 0) and cosine (result 1, when present) of the reduced
// angle in source 0 on all four lanes; sources 1 and 2, when absent, are
// the SINCOS constant groups.
uint32_t scLowerSincosVector(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
