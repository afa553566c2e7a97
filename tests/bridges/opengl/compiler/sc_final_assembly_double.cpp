// The wraps of sc_final_assembly_double.h.
#include "sc_final_assembly_double.h"

#include <cstring>

#include "compiler/driver/sc_compile.h"
#include "compiler/driver/sc_shader_stage.h"

namespace zticd {

// Calls to the two wrapped functions land here when the test is linked with the linker's wrap
// option, under their mangled names. Both count the call and return what this shared control block
// holds, which keeps its values until the reset.
ScFinalAssemblyStubControl scFinalAssemblyStubs = {1, static_cast<HRESULT>(0x80004005), 0, 0};

void scResetFinalAssemblyStubs() { scFinalAssemblyStubs = {1, static_cast<HRESULT>(0x80004005), 0, 0}; }

}  // namespace zticd

using zticd::scFinalAssemblyStubs;

// The lookup key is the applied key unreduced; the answer is the test's.
extern "C" uint32_t __wrap__ZN5zticd18scComputeFinalSizeEPNS_17ScFinalizeContextEPNS_14ScCompileStateE(
    zticd::ScFinalizeContext* context, zticd::ScCompileState* state) {
  ++scFinalAssemblyStubs.finalSizeCalls;
  if (context && state) {
    const uint32_t stage = state->kind == zticd::kScKindVertex ? 0 : state->kind == zticd::kScKindPixel ? 2 : 1;
    const uint32_t words = stage == 0   ? zticd::kScVertexKeyWords
                           : stage == 2 ? zticd::kScPixelKeyWords
                                        : zticd::kScGeometryKeyWords;
    const auto& keys = context->stages[stage];
    // Copies only between two distinct buffers, because memcpy must not be given overlapping ones;
    // a missing key skips the copy but the call still counts.
    if (keys.appliedKey && keys.lookupKey && keys.appliedKey != keys.lookupKey)
      std::memcpy(keys.lookupKey, keys.appliedKey, words * 4);
  }
  return scFinalAssemblyStubs.finalSize;
}

// Neither argument is read. The default answer is a failure code, so a test that wants assembly to
// succeed sets assembleResult first.
extern "C" HRESULT __wrap__ZN5zticd19scAssembleFinalCodeEPNS_17ScFinalizeContextEPNS_14ScCompileStateE(
    zticd::ScFinalizeContext*, zticd::ScCompileState*) {
  ++scFinalAssemblyStubs.assembleCalls;
  return scFinalAssemblyStubs.assembleResult;
}
