// Output-register coalescing at the end of the program.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// With the block copy table that copy propagation kept: every output
// component that a MOV of a temporary fills, whose definitions feed that
// MOV alone, is written by those definitions and the MOV goes. Frees the
// table; 0 or the value table's failure code.
int32_t scCoalesceOutputRegisters(ScCompileState* state);

}  // namespace zticd
