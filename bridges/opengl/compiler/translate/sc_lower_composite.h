// Lowering of the Direct3D-9 composite operations, which the machine has no
// single word for: each becomes a fixed sequence of machine instructions
// built from the arithmetic lowering. Their prepare and check handlers are
// here too.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// A copy of the instruction writing `mask` of temporary `temp`, not
// predicated, without result modifier, its sources kept.
ScInstr scTempStep(const ScInstr* instr, uint32_t temp, uint32_t mask, uint32_t operandFlags);
// Temporary `temp` read through the selectors (x, y, z, w).
ScOperand scTempSource(uint32_t temp, uint32_t x, uint32_t y, uint32_t z, uint32_t w);
// An immediate operand of `value` in every component, marked to travel in
// the word's 16-bit immediate field.
ScOperand scSmallImmediate(uint32_t value);

// LIT (comparisons greater than 0) and the spot factor 109 (greater or
// equal): (1, S0.x, S0.y to the power of the clamped S0.w, 1) with the two
// conditional blocks that zero y and z.
uint32_t scLowerLit(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerInternal109(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// EXPP and LOGP: EXP and LOG in vertex programs from model 2.0 on (unless
// the chip type is 0x40000); the model-1 EXPP is (2^floor a, a - floor a,
// 2^a, 1). The model-1 LOGP is refused.
uint32_t scLowerExpp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerLogp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// D = S0 * (S1 - S2) + S2 through a temporary.
uint32_t scLowerLrp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The distance vector (1, S0.y * S1.y, S0.z, S1.w).
uint32_t scLowerDistance(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// S0 to the power S1: through log2|S0.x|, a product and 2^x before model 4,
// per component from model 4 on.
uint32_t scLowerPow(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The cross product: a MUL then a MAD with fixed selectors.
uint32_t scLowerCrs(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The sign, with sources 1 and 2 (temporaries) as scratch.
uint32_t scLowerSgn(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// S0 times 1/sqrt|S0.xyz . S0.xyz|.
uint32_t scLowerNrm(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

// Source 2 of LRP keeps its negate; two constant sources become one.
uint32_t scPrepareLrp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scPreparePow(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scPrepareSgn(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Scalar form: a constant source 0 is read from a temporary.
uint32_t scPrepareNrm(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// SGN's scratch sources 1 and 2 must be temporaries; 1 or 0.
uint32_t scCheckSgn(ScCompileOptions* options, const ScInstr* instr);

}  // namespace zticd
