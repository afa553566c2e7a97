// Dead-code elimination over the machine instructions of every function.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Removes every instruction no needed instruction reads and no output
// keeps, and every copy of a register onto itself; 0 or the value table's
// failure code.
int32_t scOptimiseValues(ScCompileState* state);

}  // namespace zticd
