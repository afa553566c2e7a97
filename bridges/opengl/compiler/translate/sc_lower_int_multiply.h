// Lowering of the model-4 integer multiplies: IMAD and UMAD (the low 32
// bits of the product from 16-bit partial products, plus source 2), and
// IMUL and UMUL (the whole 64-bit product, its high word into the first
// result and its low word into the second).
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

uint32_t scLowerImad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerUmad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerImul(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerUmul(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The full product of sources 0 and 1, signed or unsigned; 0 on failure.
uint32_t scLowerMulHighLow(ScInstr* instr, bool isSigned, ScMachineInstr** cursor);

}  // namespace zticd
