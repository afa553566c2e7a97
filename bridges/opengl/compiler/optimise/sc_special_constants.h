// Multiplications by 2, 4 or 8 and integer shifts by 1, 2 or 3 that read a
// constant register the program defines with that value become moves with
// a result shift: the finding step right after parsing notes which
// constant components hold 2.0, 4.0, 8.0, 1.0 and 3.0, the substitution
// after translation rewrites the machine instructions.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// The special values, in the order of their tables.
constexpr uint32_t kScSpecialValues[5] = {0x40000000, 0x40800000, 0x41000000, 0x3F800000, 0x40400000};
constexpr uint32_t kScSpecialTableBytes = 288;  // a 256-bit register set, then 256 component-mask bytes

// Non-zero when a definition at the program's start gives a constant
// component one of the values (the tables stay for the substitution).
uint32_t scFindSpecialConstants(ScCompileState* state);
// Rewrites the matching instructions of every function and frees the
// tables; 0.
int32_t scSubstituteSpecialConstants(ScCompileState* state);
// Does constant slot `code` (4 x register + component) hold special value
// `value` (0-4)? False when no tables are held.
bool scHoldsSpecialValue(const ScCompileState* state, uint32_t value, uint32_t code);

}  // namespace zticd
