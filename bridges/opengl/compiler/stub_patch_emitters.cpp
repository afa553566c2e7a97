// Stand-ins for the patch emitters and the input-linkage check (see the
// header): each emitter records its call and fails without touching the
// program.
#include "compiler/stub_patch_emitters.h"

namespace zticd {

ScPatchEmitterStubLog scPatchEmitterStubLog{};
uint32_t scNeedsInputLinkageCalls = 0;

namespace {
constexpr int32_t kNotBuilt = -1;
int32_t notBuilt(uint32_t slot) {
  ++scPatchEmitterStubLog.calls;
  scPatchEmitterStubLog.lastSlot = slot;
  return kNotBuilt;
}
}  // namespace

int32_t scEmitPixelOutputBlock(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitPixelInputLinkage(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitStateValueDiscardPrologue(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitFogColourInput(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitPixelFog(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) { return notBuilt(slot); }
int32_t scEmitCoordinateSequence(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitReplication(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitUserClipPlane(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitPointSize(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) { return notBuilt(slot); }
int32_t scEmitLinkedStateOutputs(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitDepthAdjustment(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitPositionMove(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitAttributeConversion(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitTexCoordGeometryProgram(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitPassThroughGeometryProgram(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}
int32_t scEmitClipDistanceOutputs(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}

uint32_t scNeedsInputLinkage(ScFinalizeContext*, ScCompileState*) {
  ++scNeedsInputLinkageCalls;
  return 1;
}

}  // namespace zticd
