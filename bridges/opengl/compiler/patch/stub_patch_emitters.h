// Stand-ins for the patch emitters that final assembly runs, until they are
// built. Every emitter records its call and answers failure, so a variant
// that needs one is never used half-patched.
#pragma once

#include <cstdint>

#include "compiler/patch/sc_final_assembly.h"
#include "compiler/patch/sc_patch_geometry.h"
#include "compiler/patch/sc_patch_linkage.h"
#include "compiler/patch/sc_patch_vertex.h"

namespace zticd {

struct ScPatchEmitterStubLog {
  uint32_t calls;
  uint32_t lastSlot;  // the slot argument of the last call
};
extern ScPatchEmitterStubLog scPatchEmitterStubLog;

}  // namespace zticd
