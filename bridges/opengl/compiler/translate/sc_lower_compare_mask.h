// Lowering of the model-4 comparisons into masks (EQ, GE, LT, NE and their
// integer and unsigned forms) and of MOVC.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// D = (S0 cmp S1) ? the literal entry's component : 0, per written
// component, through the internal condition register. `comparison` is the
// compare code (2 equal, 3 greater or equal, 4 less, 5 not equal, ...).
uint32_t scLowerCompareToMaskLiteral(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor,
                                     uint32_t comparison, uint32_t entry, uint32_t component);
// The same with 0xffffffff as the true value.
uint32_t scLowerCompareToMask(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor,
                              uint32_t comparison);
uint32_t scLowerEq(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerGe(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerLt(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerNe(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// MOVC: D = S0 != 0 ? S1 : S2, S0 tested as an integer.
uint32_t scLowerMovc(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
