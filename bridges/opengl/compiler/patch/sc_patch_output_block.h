// Pixel output block: after the program, the colour output's alpha is
// faded by a logarithmic curve of two inputs that the block adds in front
// of the program's registers.
#pragma once

#include <cstdint>

#include "compiler/patch/sc_final_assembly.h"

namespace zticd {

// Slot 0.
int32_t scEmitPixelOutputBlock(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                               uint32_t slot);
// Slot 0 on chips without the logarithm word: the 233-word form.
int32_t scEmitPixelOutputBlockSeries(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                     uint32_t slot);

}  // namespace zticd
