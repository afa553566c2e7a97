// Induction variables of loops (scalar form): a register stepped by a
// loop-invariant amount once per iteration (a basic variable) and the
// values computed from it by additions and multiplications with
// invariants (derived variables) are described as base x scale + offset.
// With option word A bit 0x400000 an integer variable that is the basic
// one plus invariants gets a register of its own, set before the loop and
// stepped after the basic variable's step, and the reads of the old value
// that follow it in its block (before the basic variable steps) read that
// register. With option word B bit 0x1000 a jump that tests the basic
// variable for equality with an invariant n then tests that register
// against n plus the same invariants; an ordered test only where the loop's
// own test sees values from a known start up to a known n plus one known
// step, and no sum with the invariants wraps apart from the others. The
// chip's integer multiplies take the low 16 bits of their sources, so no
// integer product is a variable.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Flag word B of an instruction that defines a recorded variable.
constexpr uint32_t kScInductionVariableMark = 0x8;

// Option word A bit 0x800000 (and 0x8): 0, or 0x8007000E when memory runs
// out.
int32_t scReduceInductionVariables(ScCompileState* state);

}  // namespace zticd
