// Prepare handlers of the model-4 integer operations: integer source
// modifiers computed before operand translation, shift counts reduced to
// their low five bits, and immediate sources that fit the 16-bit field
// marked for the immediate word forms.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Source 0, signed (INEG, ITOF).
uint32_t scPrepareIntSource(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Sources 0 and 1, signed (IEQ, IGE, ILT, IMUL, INE, private 675).
uint32_t scPrepareIntSources(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Sources 0 and 1, unsigned (UDIV, ULT, UGE, UMUL, UMAD, UTOF).
uint32_t scPrepareUintSources(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Sources 0, 1 and 2, signed (IMAD).
uint32_t scPrepareImad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Sources 0 and 1 signed, then signed 16-bit immediates (IADD, IMAX, IMIN).
uint32_t scPrepareIadd(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Sources 0 and 1 in the signed modifier form, then unsigned 16-bit
// immediates (UMAX, UMIN).
uint32_t scPrepareUnsignedMinMax(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Sources 0 and 1 (signed for ISHL and ISHR, unsigned for USHR), an
// immediate shift count reduced to its low five bits, then the shift
// count alone as an unsigned 16-bit immediate.
uint32_t scPrepareIshl(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scPrepareUshr(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
