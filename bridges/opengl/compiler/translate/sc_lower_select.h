// Lowering of the Direct3D-9 selects by comparison, CMP and CND, and the
// prepare handler they share with the model-4 MOVC.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// D = (S0 cmp literal) ? S1 : S2, through the internal condition register.
// The literal by kind: float 0 -> 0.0, 1 -> 0.5, 2 -> 1.0; integer 0 -> 0,
// 2 -> 1, 1 -> source 1 as given. `comparison` is the compare code.
uint32_t scLowerSelectByCompare(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor,
                                uint32_t literalKind, uint32_t comparison, bool floatCompare);
// CMP: D = S0 >= 0 ? S1 : S2.
uint32_t scLowerCmp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// CND: D = S0 > 0.5 ? S1 : S2.
uint32_t scLowerCnd(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Operand-translation hint of the compared source (0x60000). Always 1.
uint32_t scPrepareCnd(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
