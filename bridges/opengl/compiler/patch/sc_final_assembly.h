// Final program assembly: a compiled program is finalised per state key by
// patching its instruction words. scComputeFinalSize chooses the patches
// (the feature mask), the word budget and the state-fixup count for the
// stage's key and reduces the lookup key; scAssembleFinalCode runs the
// chosen patch emitters over a scratch copy of the code and leaves the
// finalised program in the variant being finalised. The jump fixups keep
// the jumps of the program pointing at their targets while emitters move
// code.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/patch/sc_patch_records.h"
#include "compiler/driver/sc_shader_stage.h"

namespace zticd {

// A patch emitter: (finalize context, compile state, patch context, slot
// << 16) -> a negative status on failure.
using ScPatchEmitter = int32_t (*)(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                   uint32_t slot);

// The emitters of one shader kind in slot order. The pixel and geometry
// tables share storage: pixel slot 25 is geometry slot 0.
struct ScPatchEmitterTable {
  const ScPatchEmitter* slots;
  uint32_t count;
};
constexpr uint32_t kScPixelPatchSlots = 26;
constexpr uint32_t kScVertexPatchSlots = 15;
constexpr uint32_t kScGeometryPatchSlots = 6;
// The table of a kind (0xFFFF pixel, 0xFFFE vertex, any other geometry).
ScPatchEmitterTable scPatchEmitterTableFor(uint32_t kind);

// 1 when the variant for the stage's current key needs patching (feature
// mask, budget and fixup count stored in the compile state's patch
// context, the lookup key reduced), 0 when the compiled program serves
// unchanged.
uint32_t scComputeFinalSize(ScFinalizeContext* context, ScCompileState* state);
// Builds context->entry from the compiled program that state->result names
// (state->result names the variant on return): 0, 0x8007000E or 0x80004005
// (an emitter failed; the variant must not be used). The variant's map
// records, code and state fixups are its own.
int32_t scAssembleFinalCode(ScFinalizeContext* context, ScCompileState* state);

// Jump and state fixups while code moves (emitters call these).
int32_t scLoadJumpFixups(ScCompileState* state);
void scMoveFixups(ScCompileState* state, uint32_t oldIndex, uint32_t newIndex);
void scShiftFixups(ScCompileState* state, uint32_t n);
void scClearFixupMarks(ScCompileState* state);
// Writes every jump's distance into the code (words long) and frees the list.
void scApplyJumpFixups(ScCompileState* state, uint64_t* code, uint32_t words);
// The counts and maps of the patched program into state->result.
void scStoreFinalCounts(ScCompileState* state, const ScCompiledShader* compiled);
// Turns each end word among code[0, mainEnd) into a jump to word `words`,
// where the patches start.
void scJumpMainEndsToPatches(uint64_t* code, uint32_t mainEnd, uint32_t words);

// Word budget of the slots with a fixed size.
constexpr uint32_t kScEndWordHigh = 0x003E0048;
constexpr uint32_t kScJumpLow = 0x70080200;
constexpr uint32_t kScJumpHigh = 0x00300000;
constexpr uint32_t kScResourceMarker = 0x1000;

}  // namespace zticd
