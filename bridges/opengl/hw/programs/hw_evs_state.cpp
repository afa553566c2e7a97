// Bound-state evaluation of EXT_vertex_shader shaders. Every group but fog
// goes through the ARB evaluators; the fog colour is written as it is (not
// clamped) and the fog parameters as (density, start, end, 1 / (end -
// start)). Each call sets the shader's written flag when it wrote a
// register and never clears it.
#include "hw/programs/hw_evs_state.h"

#include "context/gl_context.h"
#include "ffshader/evs_translate.h"
#include "hw/programs/hw_arb_state.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

constexpr uint32_t kSlotFogColor = 989;
constexpr uint32_t kSlotFogParams = 990;
constexpr uint32_t kFogChanges = 0xFF;  // the fog bits of the GL context's dirty word 2

EvsHwShaderRecord* recordOf(EvsShaderObject* shader) {
  return shader ? static_cast<EvsHwShaderRecord*>(shader->hwRecord) : nullptr;
}

// The vertex constant file, its written flag the shader's own.
HwArbConstantFile fileOf(HwContext* hw, EvsHwShaderRecord* rec) {
  return {hw->vertexConstantFile, hw->vertexConstantBufferDirty, &rec->constantsWritten};
}

void evaluateFog(GlContext* gc, EvsHwShaderRecord* rec, HwArbConstantFile* file, bool full) {
  if (!rec->fogBindings || !(full || (gc->dirty.gl.words[2] & kFogChanges))) return;
  const int32_t* map = rec->stateProgram.slotMap;
  if (rec->fogBindings & 0x1) hwpArbWriteSlot(map, file, kSlotFogColor, gc->fogColor);
  if (rec->fogBindings & 0x2) {
    const float range = gc->fogEnd - gc->fogStart;
    const float v[4] = {gc->fogDensity, gc->fogStart, gc->fogEnd, range != 0.0f ? 1.0f / range : 0.0f};
    hwpArbWriteSlot(map, file, kSlotFogParams, v);
  }
}

}  // namespace

void evsHwEvaluateState(HwContext* hw, GlContext* gc, EvsShaderObject* shader, bool full) {
  EvsHwShaderRecord* rec = recordOf(shader);
  if (!rec || !hw || !rec->hasStateBindings) return;
  HwArbConstantFile file = fileOf(hw, rec);
  hwpArbEvaluateState(hw, gc, &rec->stateProgram, &file, full);
  evaluateFog(gc, rec, &file, full);
}

void evsHwUploadDerived(GlContext* gc, HwContext* hw, EvsShaderObject* shader) {
  EvsHwShaderRecord* rec = recordOf(shader);
  if (!rec || !hw || !rec->hasStateBindings) return;
  HwArbConstantFile file = fileOf(hw, rec);
  hwpArbUploadDerived(gc, hw, &rec->stateProgram, &file);
}

}  // namespace zticd
