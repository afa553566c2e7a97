// Lowering of the Direct3D-9 SINCOS (id 37): D.x = cos a, D.y = sin a of
// the scalar angle a = S0.x', by the polynomials of the two constant
// groups in sources 1 and 2 (the published constants when a source is
// absent). Also the sequence the model-4 SINCOS and the unreduced sine and
// cosine hand their reduced angle to.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

uint32_t scLowerSincos(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Operand-translation hints of the angle and the constant groups. Always 1.
uint32_t scPrepareSincos(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Fails when the result is not a temporary, when a present constant group
// is not a float constant, or when the result is the register the angle
// is read from.
uint32_t scCheckSincos(ScCompileOptions* options, const ScInstr* instr);

}  // namespace zticd
