// Lowering of the structured memory operations of model-4 programs.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// LD_STRUCTURED: the result's components from the structure (source 0 its
// index, source 1 the immediate byte offset) of the view or structured
// resource source 2 names. 0 for shared memory, an offset that is not an
// immediate multiple of 4, a stride that is not, or a base past the block.
uint32_t scLowerStructuredLoad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// STORE_STRUCTURED: source 2's components into the structure of the view
// the result names (source 0 the index, source 1 the byte offset); the
// same refusals.
uint32_t scLowerStoreStructured(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
