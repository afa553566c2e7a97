// Pixel patch emitters that add a block in front of the program or after
// it, or rewrite its samples in place.
#pragma once

#include <cstdint>

#include "compiler/patch/sc_final_assembly.h"

namespace zticd {

// Slots 3 and 6: a new input after the texture-coordinate inputs (slot 6:
// the marked ones read by the program) is compared and discards.
int32_t scEmitNewInputDiscard(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch, uint32_t slot);
int32_t scEmitMarkedInputDiscard(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                 uint32_t slot);
// Slot 5: a prologue discards by the fraction of the window position
// (a new input when the program does not read the position).
int32_t scEmitPositionDiscardPrologue(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                      uint32_t slot);
// Slot 8: the same placement, discarding by the two pixel values of the
// finalisation record.
int32_t scEmitStateValueDiscardPrologue(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                        uint32_t slot);
// Slot 12: flagged samples with a constant alpha get 1.0 loaded into it.
int32_t scEmitSampleAlphaOne(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch, uint32_t slot);
// Slot 13: the colour output is gamma-encoded with the power 1/2.2.
int32_t scEmitGammaEncode(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch, uint32_t slot);
// Slot 15: the input of usage 6 gets its source modifier applied first.
int32_t scEmitInputModifierPrologue(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                    uint32_t slot);
// Slot 19: flagged colour outputs are converted from RGB to YCbCr.
int32_t scEmitRgbToYuvOutput(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch, uint32_t slot);
// Slot 22: the colour components are combined and compared at the end.
int32_t scEmitColourSumCompare(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                               uint32_t slot);

// A new position input at register reg (four components) in the first
// free input-map entry, named as the program's position input, so that the
// linkage gives the program the window position there; false when no
// entry or record is left.
bool scAddPositionInput(ScCompileState* state, uint32_t reg);

// Where an input that an emitter adds goes: the vector after the highest
// input the interpolator places before it (the flagged interpolated, face,
// position and sample inputs, every input of usage 21 and the coordinates
// of the records the program reads); after all the inputs when there is
// none.
uint32_t scGeneratedInputRegister(const ScCompileState* state, const ScPatchContext* patch);
// Adds shift to the input-map registers at or above from.
void scShiftInputRegisters(ScCompileState* state, uint32_t from, uint32_t shift);

}  // namespace zticd
