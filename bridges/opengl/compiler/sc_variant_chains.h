// The per-instruction worker of the state-variant pass of pixel programs:
// an absolute third operand of MAD moves into a preceding MOV, and a
// texture read whose coordinate is only a moved and rotated texture
// coordinate reads that texture coordinate directly. Coordinate chains
// that would need state-dependent code are left as dependent reads.
#pragma once

#include <cstdint>

#include "compiler/sc_compile.h"

namespace zticd {

// The temporary step A moves the operand into: one above the highest
// Direct3D-9 temporary.
constexpr uint32_t kScVariantMadTemp = 32;

// 0, or out of memory when the MOV of step A cannot be made (the MAD then
// stays as it was).
int32_t scApplyStateVariantToInstr(ScCompileState* state, ScInstr* instr, ScCompileOptions* options);

}  // namespace zticd
