// Indexable arrays in the operand translation (see sc_indexed_arrays.cpp).
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Source k of type 42 made readable: an array kept in temporaries reads
// its temporary, a placed array read directly becomes an array-space
// register (type 50) and one read relatively is left to the
// relative-address path; any other array is read from the array scratch
// into a new temporary, which the source then reads. 0 when the array has
// no record or an emitter fails.
uint32_t scLoadIndexedArray(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);
// A relatively addressed pixel input: the array of the inputs (id -1, up
// to the last declared input) made on the first call, and source k turned
// into a read of it. 0 when no input is declared or the table is full and
// cannot grow.
uint32_t scMakeInputArray(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);
// An array result written directly where no copy is needed: an array kept
// in temporaries writes its temporary, a placed array its array-space
// register. 1 when the result was rewritten, 0 when it must be redirected.
uint32_t scMapArrayResult(ScCompileState* state, ScResultOperand* result);
// The write-back of a redirected array result: result i of `instr` is the
// array target, source 0 the temporary that holds the value. A placed
// array written directly is moved into; any other array is stored into
// the array scratch. 0 when the array has no record or an emitter fails.
uint32_t scStoreIndexedArray(ScCompileState* state, ScInstr* instr, uint32_t i, ScMachineInstr** cursor);

}  // namespace zticd
