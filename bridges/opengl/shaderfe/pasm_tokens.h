// The assembler's token output: the checked program written as a
// Direct3D-9 token program of version 2.0 with the shader compiler's own
// opcodes (101 ARL, 102 DPH, 103 FLR, 104 SWZ, 105 SIN, 106 COS, 107 SLT,
// 108 shadow TEX, 109 LIT).
#pragma once

#include <cstdint>

#include "shaderfe/pasm_context.h"

namespace zticd {

// Writes the tokens into pool kind 15: the pointer stays valid until the
// context is destroyed. 0 when written; 1 with message 16 when memory ran out.
uint32_t pasmEmitTokens(PasmContext* context, uint32_t** tokens, uint32_t* bytes);

}  // namespace zticd
