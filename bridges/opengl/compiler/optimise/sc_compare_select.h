// Compare-select fusion: a model-4 comparison whose mask only the next
// MOVC tests hands that MOVC its condition directly. The comparison's
// select of the mask and the MOVC's re-test of it are removed; the MOVC's
// selects then read the condition the comparison computed.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// 1 when `m` is the MOVC right after the comparison `q`, tests the one
// component q writes (a temporary) and is the only reader of that value:
// no other instruction reads it before an overwrite every path takes, none
// inside q's loop reads it, no call or early exit can carry it past that
// overwrite, and in a subroutine it dies before the end.
uint32_t scMaskOnlyTestedByNext(const ScInstr* q, const ScInstr* m);
// Runs after translation, on the machine instructions of each source
// instruction; the number of functions walked (0 for vector-form programs
// and models below 3).
uint32_t scFuseCompareSelect(ScCompileState* state);

}  // namespace zticd
