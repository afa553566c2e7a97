// Stages of the assembler that are not built yet: the checks with register
// assignment, the token output and the count queries. The stand-ins in
// stub_pasm_checks.cpp do none of that work and report failure.
#pragma once

#include <cstdint>

#include "shaderfe/pasm_context.h"

namespace zticd {

// Checks and register assignment: 0 when the program is within the limits.
uint32_t pasmCheckProgram(PasmContext* context);
// Token output: 0 when the tokens were written.
uint32_t pasmEmitTokens(PasmContext* context);
// Counts and arrays of the output by query number: 0 on success.
uint32_t pasmGetCount(PasmContext* context, uint32_t query, void* out);

}  // namespace zticd
