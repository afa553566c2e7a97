// Lowering of the compute programs' thread-group barrier SYNC.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

uint32_t scLowerSync(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
