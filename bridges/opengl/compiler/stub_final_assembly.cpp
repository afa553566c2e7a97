// The stand-ins of stub_final_assembly.h.
#include "compiler/stub_final_assembly.h"

#include <cstring>

#include "compiler/sc_compile.h"
#include "compiler/sc_shader_stage.h"

namespace zticd {

// Answers the two final-assembly calls from one shared control and counts them; the size call also
// copies the stage's applied key over its lookup key, whatever answer is set.
ScFinalAssemblyStubControl scFinalAssemblyStubs = {1, static_cast<HRESULT>(0x80004005), 0, 0};

void scResetFinalAssemblyStubs() { scFinalAssemblyStubs = {1, static_cast<HRESULT>(0x80004005), 0, 0}; }

uint32_t scComputeFinalSize(ScFinalizeContext* context, ScCompileState* state) {
  ++scFinalAssemblyStubs.finalSizeCalls;
  if (context && state) {
    // Kinds other than vertex and pixel use slot 1 and the geometry key length.
    const uint32_t stage = state->kind == kScKindVertex ? 0 : state->kind == kScKindPixel ? 2 : 1;
    const uint32_t words = stage == 0 ? kScVertexKeyWords : stage == 2 ? kScPixelKeyWords : kScGeometryKeyWords;
    const auto& keys = context->stages[stage];
    // Identical pointers are skipped because memcpy must not be given overlapping buffers.
    if (keys.appliedKey && keys.lookupKey && keys.appliedKey != keys.lookupKey)
      std::memcpy(keys.lookupKey, keys.appliedKey, words * 4);
  }
  return scFinalAssemblyStubs.finalSize;
}

HRESULT scAssembleFinalCode(ScFinalizeContext*, ScCompileState*) {
  ++scFinalAssemblyStubs.assembleCalls;
  return scFinalAssemblyStubs.assembleResult;
}

}  // namespace zticd
