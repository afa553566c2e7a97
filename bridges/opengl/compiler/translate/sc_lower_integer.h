// Lowering of the integer, bit, conversion, rounding and comparison
// operations: most are one machine word (a second word takes an immediate
// source 1; signed forms carry the integer flag 8), SQRT and DIV are short
// sequences, SETP picks the float or the integer compare.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

#define ZT_SC_INTEGER_LOWERINGS(X) \
  X(scLowerIadd) X(scLowerIneg) X(scLowerIshl) X(scLowerIshr) X(scLowerUshr) X(scLowerImax) X(scLowerUmax) \
  X(scLowerImin) X(scLowerUmin) X(scLowerAnd) X(scLowerOr) X(scLowerXor) X(scLowerNot) X(scLowerFtoi) \
  X(scLowerFtou) X(scLowerItof) X(scLowerUtof) X(scLowerRoundNe) X(scLowerRoundZ) X(scLowerRoundPi) \
  X(scLowerRoundNi) X(scLowerSqrt) X(scLowerDiv) X(scLowerDp2) X(scLowerSetp) X(scLowerFloorToInt) \
  X(scLowerDph) X(scLowerFloor) X(scLowerInternal104)

#define ZT_SC_DECLARE_INTEGER_LOWERING(name) uint32_t name(ScCompileOptions*, ScInstr*, ScMachineInstr**);
ZT_SC_INTEGER_LOWERINGS(ZT_SC_DECLARE_INTEGER_LOWERING)
#undef ZT_SC_DECLARE_INTEGER_LOWERING

// NOT travels as a two-source operation: source 1 becomes an immediate
// operand (type 37, number 0, selectors x). Always 1.
uint32_t scPrepareNot(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
