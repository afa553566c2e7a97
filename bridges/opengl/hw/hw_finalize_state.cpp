// The finalisation record's state pointers.
#include "hw/hw_finalize_state.h"

#include "compiler/sc_shader_stage.h"
#include "context/gl_context.h"
#include "hw/hw_context.h"

namespace zticd {

void hwKeepFinalizeState(HwContext* hw, GlContext* gc, uint32_t stage) {
  ScFinalizeContext& fc = hw->finalizeContext;
  const uint32_t(*file)[4] = stage == 2 ? hw->pixelConstantFile : hw->vertexConstantFile;
  // The constant files hold the four floats of each register as their bits.
  fc.constants = reinterpret_cast<const float*>(file);
  fc.constantsIndirect = nullptr;
  // The clip-distance patches read the planes in clip space, five words each.
  hw->clipPlaneWords = &hw->programClipPlanes[0].word0;
  fc.clipPlanes = &hw->clipPlaneWords;
  if (!gc) return;
  fc.pointSize = &gc->pointSize;
  fc.fogStart = &gc->fogStart;
  fc.fogEnd = &gc->fogEnd;
  fc.fogDensity = &gc->fogDensity;
}

}  // namespace zticd
