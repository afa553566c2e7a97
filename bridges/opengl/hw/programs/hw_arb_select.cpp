// The bound ARB programs as the per-draw selection sees them: the record of
// the target's current program, its shader and maps, and its uploads.
#include "hw/programs/hw_arb_select.h"

#include "context/gl_context.h"
#include "context/records/arb_programs.h"
#include "hw/programs/hw_arb_parameters.h"
#include "hw/programs/hw_arb_programs.h"
#include "hw/programs/hw_arb_state.h"
#include "hw/device/hw_context.h"
#include "ffshader/hwp_shaders.h"

namespace zticd {

namespace {

ArbProgramObject* currentOf(GlContext* gc, uint32_t target) {
  return target < kArbTargetCount ? gc->arb.current[target] : nullptr;
}

ArbHwProgram* recordOf(GlContext* gc, uint32_t target) {
  ArbProgramObject* p = currentOf(gc, target);
  return p ? static_cast<ArbHwProgram*>(p->hwRecord) : nullptr;
}

}  // namespace

bool hwpArbDescribeProgram(GlContext* gc, uint32_t target, FfeArbProgramView* view) {
  *view = {};
  HwContext* hw = gc->hw.device.hwContext;
  ArbProgramObject* p = currentOf(gc, target);
  ArbHwProgram* r = recordOf(gc, target);
  if (hw) (target == kArbTargetVertex ? hw->boundVertexProgram : hw->boundFragmentProgram) = r;
  if (!r) return false;
  view->shader = r->shader;
  // With the vertex colour clamp off a vertex program draws with its twin
  // that keeps its colours; a twin that did not build leaves the stage
  // without a program.
  if (target == kArbTargetVertex && r->shader && hw && !gc->validation.vertexClampInForce) {
    if (!r->unclampedShader && !r->unclampedFailed && r->tokens &&
        !hwpCreateUnclampedVertexShader(hw, r->tokens, r->tokenBytes / 4, &r->unclampedShader)) {
      if (r->unclampedShader) hwpDestroyShader(r->unclampedShader, hw);
      r->unclampedShader = nullptr;
      r->unclampedFailed = 1;
    }
    view->shader = r->unclampedShader;
  }
  view->inputMap = reinterpret_cast<const int32_t*>(r->inputMap);
  view->texCoordFields = p->texcoordFields;
  view->texCoordInputMask = r->texcoordMask;
  view->inputUsage = p->inputUsage;
  return true;
}

void hwpArbUploadAllParameters(GlContext* gc, uint32_t target) {
  HwContext* hw = gc->hw.device.hwContext;
  ArbHwProgram* r = recordOf(gc, target);
  if (hw && r) hwpArbUploadAllParameters(gc, hw, r);
}

void hwpArbUploadEnvParameters(GlContext* gc, uint32_t target) {
  HwContext* hw = gc->hw.device.hwContext;
  ArbHwProgram* r = recordOf(gc, target);
  if (hw && r) hwpArbUploadEnvParameters(gc, r, hw);
}

void hwpArbUploadLocalParameters(GlContext* gc, uint32_t target) {
  HwContext* hw = gc->hw.device.hwContext;
  ArbHwProgram* r = recordOf(gc, target);
  if (hw && r) hwpArbUploadLocalParameters(gc, r, hw);
}

void hwpPrepareProgramDraw(void* program, GlContext* gc, HwContext* hw) {
  hwpArbRefreshParameters(static_cast<ArbHwProgram*>(program), gc, hw);
}

}  // namespace zticd
