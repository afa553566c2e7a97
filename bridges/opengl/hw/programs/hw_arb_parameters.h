// The upload of ARB program parameters into the stage's constant file: the
// environment and local parameters a program reads, in full when the
// program is selected and afterwards only what changed.
#pragma once

namespace zticd {

struct ArbHwProgram;
struct GlContext;
struct HwContext;

void hwpArbUploadAllParameters(GlContext* gc, HwContext* hw, ArbHwProgram* r);
void hwpArbUploadEnvParameters(GlContext* gc, ArbHwProgram* r, HwContext* hw);
void hwpArbUploadLocalParameters(GlContext* gc, ArbHwProgram* r, HwContext* hw);

}  // namespace zticd
