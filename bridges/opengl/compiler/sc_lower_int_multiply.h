// Lowering of the model-4 integer multiply-add IMAD and UMAD: the low 32
// bits of the product from 16-bit partial products, plus source 2.
#pragma once

#include <cstdint>

#include "compiler/sc_compile.h"

namespace zticd {

uint32_t scLowerImad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerUmad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
