// Pixel fog: a block after the program blends the colour output towards
// the fog colour, or writes the fog factor into an output of its own, from
// the depth of the window position.
#pragma once

#include <cstdint>

#include "compiler/patch/sc_final_assembly.h"

namespace zticd {

// Slot 20.
int32_t scEmitPixelFog(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch, uint32_t slot);
// Slot 16: a new input carries the fog coordinate, and the colour output is
// blended towards the fog colour by it.
int32_t scEmitFogColourInput(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                             uint32_t slot);

}  // namespace zticd
