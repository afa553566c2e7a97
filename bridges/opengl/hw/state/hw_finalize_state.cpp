// The finalisation record's state pointers.
#include "hw/state/hw_finalize_state.h"

#include "compiler/patch/sc_patch_vertex.h"
#include "compiler/driver/sc_shader_object.h"
#include "compiler/driver/sc_shader_stage.h"
#include "context/gl_context.h"
#include "hw/device/hw_context.h"

namespace zticd {

void hwKeepFinalizeState(HwContext* hw, GlContext* gc, uint32_t stage) {
  ScFinalizeContext& fc = hw->finalizeContext;
  const uint32_t(*file)[4] = stage == 2 ? hw->pixelConstantFile : hw->vertexConstantFile;
  // The constant files hold the four floats of each register as their bits.
  fc.constants = reinterpret_cast<const float*>(file);
  fc.constantsIndirect = nullptr;
  // The user clip planes, five words each, in the space the vertex program's
  // patch measures: the eye-space equations against its clip-vertex output
  // (the fixed-function program writes the eye position there), else the
  // equations transformed into clip space against the position.
  const HwShader* vertex = hw->shaderStages[0].boundShader;
  const bool eyeSpace = vertex && vertex->compileState && scUserClipReadsClipVertex(vertex->compileState);
  hw->clipPlaneWords = eyeSpace ? &hw->eyeClipPlanes[0].word0 : &hw->programClipPlanes[0].word0;
  fc.clipPlanes = &hw->clipPlaneWords;
  if (!gc) return;
  fc.pointSize = &gc->pointSize;
  fc.fogStart = &gc->fogStart;
  fc.fogEnd = &gc->fogEnd;
  fc.fogDensity = &gc->fogDensity;
}

}  // namespace zticd
