// Set-up code of pixel and compute programs, run after translation (see
// sc_input_setup.cpp). Each returns 0, or 0x8007000E when the machine
// instruction pool cannot grow or the program needs what is not built.
#pragma once

#include <cstdint>

#include "compiler/sc_compile.h"

namespace zticd {

int32_t scRemapPixelInputs(ScCompileState* state);
int32_t scAddPixelInputSetup(ScCompileState* state);
int32_t scAddComputePrologue(ScCompileState* state);

}  // namespace zticd
