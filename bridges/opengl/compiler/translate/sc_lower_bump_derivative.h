// Lowering of the bump-environment operation BEM and of the derivatives
// (DSX, DSY and the model-4 fine forms), with their prepare handlers.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// D.xy = S0.xy + the 2x2 bump matrix of stage n (constant 226 + n, n the
// result's register number) applied to S1.xy.
uint32_t scLowerBem(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The difference of two quad-lane reads of source 0 along x (axis 1) or y
// (axis 0), coarse (the quad's first row or column) or fine (the pixel's
// own row or column). Marks the program as reading neighbouring lanes.
uint32_t scLowerDerivative(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t axisX,
                           uint32_t fine);
uint32_t scLowerDsx(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDsy(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDerivRtx(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDerivRty(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Operand-translation hints: BEM's source 1, the derivatives' source 0.
// Always 1.
uint32_t scPrepareBem(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scPrepareDsx(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
