// Register assignment's table builds: the value tables of register files
// 1, 2 and 3, then of file 0 with the liveness of its values, so that the
// schedulers and the binding passes find them ready.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// 0 or the negative code of the failing step (the per-function tables are
// freed first); file 0 is current afterwards.
int32_t scAssignRegisters(ScCompileState* state);
// File 0 again, for the second binding pass after spill code changed the
// program; 0 or the negative code.
int32_t scRebuildFile0Tables(ScCompileState* state);

}  // namespace zticd
