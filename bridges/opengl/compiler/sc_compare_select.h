// Compare-select fusion: a model-4 comparison whose mask only the next
// MOVC tests hands that MOVC its condition directly. The comparison's
// select of the mask and the MOVC's re-test of it are removed; the MOVC's
// selects then read the condition the comparison computed.
#pragma once

#include <cstdint>

#include "compiler/sc_compile.h"

namespace zticd {

// Runs after translation, on the machine instructions of each source
// instruction; the number of functions walked (0 for vector-form programs
// and models below 3).
uint32_t scFuseCompareSelect(ScCompileState* state);

}  // namespace zticd
