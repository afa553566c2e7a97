// Lowering of the program assembler's sine (id 105) and cosine (id 106) of
// an angle that is not yet reduced to one period: the reduction through
// constant register 1, then the SINCOS sequence.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

uint32_t scLowerInternal105(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerInternal106(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
