// The parsers of the two program kinds (0 success, 1 error).
#pragma once

#include <cstdint>

#include "shaderfe/pasm_context.h"

namespace zticd {

uint32_t pasmParseVertex(PasmContext* context);
uint32_t pasmParseFragment(PasmContext* context);

}  // namespace zticd
