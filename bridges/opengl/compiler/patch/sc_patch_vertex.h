// The vertex program's patch emitters: user clip planes, the point-size
// output, the depth adjustment of the position, the one-word position move
// and the prologue that converts vertex attributes from their fetch
// formats; and the helpers the emitters of every kind share to add output
// entries and state fixups.
#pragma once

#include <cstdint>

#include "compiler/patch/sc_final_assembly.h"

namespace zticd {

int32_t scEmitUserClipPlane(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitPointSize(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitDepthAdjustment(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitPositionMove(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitAttributeConversion(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);

// The first output-map index whose presence bit is clear, given a record
// from the options' map pool (its four components unused) and marked
// present; null when the map is full or the pool is empty.
ScMapEntry* scNewOutputEntry(ScCompileState* state, uint32_t* index);
// Marks a component valid, written and special with its usage, index and
// register.
void scClaimOutputComponent(ScMapComponent* component, uint32_t usage, uint32_t index, uint32_t reg);
// Appends a state fixup to the variant being assembled; false when the
// variant has no room left for it.
bool scAppendStateFixup(ScCompileState* state, const ScStateFixup& fixup);
// The map entry of the position output, or -1.
int32_t scPositionOutputEntry(const ScCompileState* state);
// True when the user clip planes of the program's variants measure the
// clip-vertex output (the eye-space position) rather than the clip-space
// position: the chip type 0x40000 with a program that writes one.
bool scUserClipReadsClipVertex(const ScCompileState* state);

}  // namespace zticd
