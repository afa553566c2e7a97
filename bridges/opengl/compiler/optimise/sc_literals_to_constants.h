// Literal loads of a function turned into MOVs from constant slots.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// 0, or 0x8007000E when a selector cannot be encoded for lack of memory.
int32_t scLiteralsToConstants(uint32_t function, ScCompileState* state);

}  // namespace zticd
