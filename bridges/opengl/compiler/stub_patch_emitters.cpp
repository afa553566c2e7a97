// Stand-ins for the patch emitters (see the header): each records its call
// and fails without touching the program.
#include "compiler/stub_patch_emitters.h"

namespace zticd {

ScPatchEmitterStubLog scPatchEmitterStubLog{};

namespace {
constexpr int32_t kNotBuilt = -1;
int32_t notBuilt(uint32_t slot) {
  ++scPatchEmitterStubLog.calls;
  scPatchEmitterStubLog.lastSlot = slot;
  return kNotBuilt;
}
}  // namespace

int32_t scEmitPixelOutputBlockSeries(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot) {
  return notBuilt(slot);
}

}  // namespace zticd
