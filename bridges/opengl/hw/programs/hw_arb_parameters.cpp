// ARB program parameters into the constant files: vertex programs write the
// vertex file, fragment programs the pixel file; every register written
// gets its dirty bit.
#include "hw/programs/hw_arb_parameters.h"

#include <cstring>

#include "context/gl_context.h"
#include "context/records/arb_programs.h"
#include "hw/programs/hw_arb_programs.h"
#include "hw/programs/hw_arb_state.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

enum ParameterKind { kEnv, kLocal };

// Walks the parameters of one kind up to the target's limit: every one the
// program reads (all) or only the changed ones it reads; the changed words
// walked are cleared.
void upload(GlContext* gc, HwContext* hw, ArbHwProgram* r, ParameterKind kind, bool all) {
  const uint32_t t = r->target;
  const GlProgramLimits& limits = t == kArbTargetVertex ? gc->limits.vertexProgram : gc->limits.fragmentProgram;
  int32_t limit = kind == kEnv ? limits.envParameters : limits.localParameters;
  if (limit > static_cast<int32_t>(kArbParameterCount)) limit = kArbParameterCount;
  const uint32_t* reads = kind == kEnv ? r->envMask : r->localMask;
  uint32_t* changed = kind == kEnv ? gc->arb.envChanged[t] : gc->arb.localChanged[t];
  const float(*values)[4] = kind == kEnv ? gc->arb.env[t] : gc->arb.local[t];
  const uint32_t base = kind == kEnv ? 0 : 256;
  HwArbConstantFile file = hwpArbFileOf(hw, r);
  for (uint32_t w = 0; limit > 0 && w < (static_cast<uint32_t>(limit) + 31) / 32; ++w) {
    uint32_t bits = reads[w] & (all ? ~0u : changed[w]);
    while (bits) {
      const uint32_t i = 32 * w + static_cast<uint32_t>(__builtin_ctz(bits));
      bits &= bits - 1;
      if (i < static_cast<uint32_t>(limit)) hwpArbWriteSlot(r->slotMap, &file, base + i, values[i]);
    }
    changed[w] = 0;
  }
}

}  // namespace

void hwpArbUploadAllParameters(GlContext* gc, HwContext* hw, ArbHwProgram* r) {
  r->constantsWritten = 0;
  upload(gc, hw, r, kEnv, true);
  upload(gc, hw, r, kLocal, true);
  HwArbConstantFile file = hwpArbFileOf(hw, r);
  if (r->hasStateBindings) hwpArbEvaluateState(hw, gc, r, &file, true);
  if (r->hasSpecialState) hwpEvaluateSpecialState(gc, r, &file, true);
  hwpArbMarkStageConstants(hw, r);
}

void hwpArbUploadEnvParameters(GlContext* gc, ArbHwProgram* r, HwContext* hw) {
  upload(gc, hw, r, kEnv, false);
  hwpArbMarkStageConstants(hw, r);
}

void hwpArbUploadLocalParameters(GlContext* gc, ArbHwProgram* r, HwContext* hw) {
  upload(gc, hw, r, kLocal, false);
  hwpArbMarkStageConstants(hw, r);
}

}  // namespace zticd
