// Stage of the assembler that is not built yet: the token output. The
// stand-in in stub_pasm_checks.cpp does none of that work and reports
// failure.
#pragma once

#include <cstdint>

#include "shaderfe/pasm_context.h"

namespace zticd {

// Token output: 0 when the tokens were written.
uint32_t pasmEmitTokens(PasmContext* context);

}  // namespace zticd
