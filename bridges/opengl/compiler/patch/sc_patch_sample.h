// Pixel patch emitters that correct sampled values and texture-unit
// inputs in place.
#pragma once

#include <cstdint>

#include "compiler/patch/sc_final_assembly.h"

namespace zticd {

// Slot 2: flagged samples and inputs are converted from YCbCr to RGB.
int32_t scEmitYuvToRgb(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch, uint32_t slot);
// Slot 4: flagged units get their per-unit sequence, its vector filled in
// at draw time.
int32_t scEmitUnitStateSequence(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                uint32_t slot);
// Slot 7: coordinates of flagged units move up one component (answers 1).
int32_t scEmitCoordinateMove(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch, uint32_t slot);
// Slot 9: flagged signed-range inputs are expanded from [0, 1] to [-1, 1].
int32_t scEmitSignedInputExpansion(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                   uint32_t slot);
// Slot 18: the first two components of flagged values change places.
int32_t scEmitComponentExchange(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                uint32_t slot);
// Slot 21: bit 55 of every sample-class word is cleared.
int32_t scEmitClearSampleBit55(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                               uint32_t slot);

// Slot 23: flagged units' coordinates are offset by their state constants
// before each sample.
int32_t scEmitCoordinateSequence(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                 uint32_t slot);

// Pixel slot 17, vertex slot 12: flagged colours are decoded with the
// power 2.2.
int32_t scEmitGammaDecode(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch, uint32_t slot);

}  // namespace zticd
