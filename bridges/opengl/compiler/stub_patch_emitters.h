// Stand-ins for the patch emitters that final assembly runs and for the
// input-linkage check of pixel programs, until they are built. Every
// emitter records its call and answers failure, so a variant that needs
// one is never used half-patched; the linkage check answers that linkage
// is needed.
#pragma once

#include <cstdint>

#include "compiler/sc_final_assembly.h"

namespace zticd {

struct ScPatchEmitterStubLog {
  uint32_t calls;
  uint32_t lastSlot;  // the slot argument of the last call
};
extern ScPatchEmitterStubLog scPatchEmitterStubLog;
extern uint32_t scNeedsInputLinkageCalls;

// Pixel slots.
int32_t scEmitPixelOutputBlock(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitPixelInputLinkage(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitStateValueDiscardPrologue(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitFogColourInput(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitPixelFog(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitCoordinateSequence(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitReplication(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
// Vertex slots.
int32_t scEmitUserClipPlane(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitPointSize(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitLinkedStateOutputs(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitDepthAdjustment(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitPositionMove(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitAttributeConversion(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
// Geometry slots.
int32_t scEmitTexCoordGeometryProgram(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitPassThroughGeometryProgram(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitClipDistanceOutputs(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);

// 1 (linkage needed) from the stand-in.
uint32_t scNeedsInputLinkage(ScFinalizeContext* context, ScCompileState* state);

}  // namespace zticd
