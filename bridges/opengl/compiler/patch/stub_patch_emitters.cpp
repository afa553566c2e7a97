// Stand-ins for the patch emitters (see the header): each records its call
// and fails without touching the program.
#include "compiler/patch/stub_patch_emitters.h"

namespace zticd {

ScPatchEmitterStubLog scPatchEmitterStubLog{};

}  // namespace zticd
