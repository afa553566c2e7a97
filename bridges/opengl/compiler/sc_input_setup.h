// Set-up code of pixel and compute programs, run after translation (see
// sc_input_setup.cpp). Each returns 0, or 0x8007000E when the machine
// instruction pool cannot grow or the program needs what is not built.
#pragma once

#include <cstdint>

#include "compiler/sc_compile.h"

namespace zticd {

// Keeps the pixel sample input records the state variant's budget allows,
// sorts them and turns each kept sample into a move from its record's
// input register.
int32_t scRemapPixelInputs(ScCompileState* state);
// Kept records first, by input-map entry and selectors; renumbers them and
// counts only the kept ones.
int32_t scSortInputRecords(ScCompileState* state);
int32_t scAddPixelInputSetup(ScCompileState* state);
int32_t scAddComputePrologue(ScCompileState* state);

}  // namespace zticd
