// The back end's ARB program slots: the record of a program object, the
// assembly of its text with the ARB assembler, and the hardware shader
// compiled from the tokens.
#include "hw/hw_arb_programs.h"

#include <cstring>

#include "context/gl_context.h"
#include "context/records/arb_programs.h"
#include "ffshader/stub_ffe_neighbours.h"
#include "ffshader/stub_ffshader_neighbours.h"
#include "shaderfe/pasm_context.h"

namespace zticd {

namespace {

void freeAssembly(HwContext* hw, ArbHwProgram* r) {
  if (r->assembled) {
    pasmFree(r->tokens);
    r->tokens = nullptr;
    r->tokenBytes = 0;
    r->bindingCount = 0;
    r->inputCount = 0;
    r->outputUsageCount = 0;
    r->assembled = 0;
  }
  if (r->shader) {
    ffeReleaseHwShader(hw, r->shader);
    r->shader = nullptr;
  }
}

// Runs the assembler of the record's target over the program's text; the
// results stay in the record, the message and the limits flag in the program.
bool assemble(ArbHwProgram* r, ArbProgramObject* p) {
  PasmRequest request{};
  request.text = p->text;
  request.textLength = p->length;
  request.message = p->errorString;
  request.messageCapacity = kArbMessageBytes;
  request.bindings = r->bindings;
  request.inputs = r->inputs;
  if (r->target == kArbTargetVertex) request.outputMasks = r->outputUsage;
  else request.textureUnits = r->samplerTargets;
  uint32_t result = 1;
  if (r->target == kArbTargetVertex) result = pasmAssembleVertexProgram(&request);
  else if (r->target == kArbTargetFragment) result = pasmAssembleFragmentProgram(&request);
  r->assemblerStatus = request.errorIndex;
  p->underNativeLimits = request.errorIndex == kPasmErrConstants || request.errorIndex == kPasmErrTemporaries ||
                                 request.errorIndex == kPasmErrAddress
                             ? 0
                             : 1;
  if (result != 0) {
    pasmFree(request.tokens);
    return false;
  }
  r->bindingCount = request.bindingCount;
  r->inputCount = request.inputCount;
  r->tokens = request.tokens;
  r->tokenBytes = request.tokenBytes;
  r->texcoordMask = request.texcoordMask;
  r->outputUsageCount = request.outputMaskCount;
  r->assembled = 1;
  return true;
}

}  // namespace

int32_t hwProgramString(GlContext* gc, ArbProgramObject* program) {
  auto* r = static_cast<ArbHwProgram*>(program->hwRecord);
  if (!r) {
    hwBindProgram(gc, program, 0);
    r = static_cast<ArbHwProgram*>(program->hwRecord);
    if (!r) {
      std::strcpy(program->errorString, "out of memory");
      return 0;
    }
  }
  HwContext* hw = gc->hw.device.hwContext;
  freeAssembly(hw, r);
  program->errorString[0] = 0;
  const bool good = assemble(r, program);
  if (good) {
    const uint32_t count = r->tokenBytes / 4;
    if (r->target == kArbTargetVertex) hwpCreateVertexShader(hw, r->tokens, count, &r->shader);
    else hwpCreatePixelShader(hw, r->tokens, count, &r->shader);
  }
  r->programName = program->name;
  return good ? 1 : 0;
}

int32_t hwBindProgram(GlContext* gc, ArbProgramObject* program, int32_t) {
  if (!program->hwRecord) {
    auto* r = static_cast<ArbHwProgram*>(gc->services.calloc(gc, 1, sizeof(ArbHwProgram)));
    if (r) r->target = program->target;
    program->hwRecord = r;
  }
  return 0;
}

void hwDeleteProgram(GlContext* gc, void** record) {
  auto* r = static_cast<ArbHwProgram*>(*record);
  if (r) {
    freeAssembly(gc->hw.device.hwContext, r);
    gc->services.free(gc, r);
  }
  *record = nullptr;
}

}  // namespace zticd
