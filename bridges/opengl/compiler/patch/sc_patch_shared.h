// Patch emitters that stand in the tables of every shader kind.
#pragma once

#include <cstdint>

#include "compiler/patch/sc_final_assembly.h"

namespace zticd {

// The samples of the code-copy units end their issue group and wait (pixel
// slot 11, vertex slot 9, geometry slot 3).
int32_t scEmitSampleWaitCopy(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch, uint32_t slot);
// The fetches of marked resources get their address bounded (pixel slot
// 10, vertex slot 8, geometry slot 4).
int32_t scEmitResourceFetchRewrite(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                   uint32_t slot);
// Reserved (pixel slot 14, vertex slot 11, geometry slot 5): answers 0.
int32_t scEmitConstantRemap(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch, uint32_t slot);

}  // namespace zticd
