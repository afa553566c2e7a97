// The pixel program's input linkage: whether its inputs agree with the
// outputs the previous stage really writes, and the emitter that simplifies
// the reads of inputs nobody writes and divides projected texture
// coordinates of the early shader models.
#pragma once

#include <cstdint>

#include "compiler/patch/sc_final_assembly.h"

namespace zticd {

// 0 when every input component agrees with its linked state and no
// projection is needed, 1 otherwise.
uint32_t scNeedsInputLinkage(ScFinalizeContext* context, ScCompileState* state);
int32_t scEmitPixelInputLinkage(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);

// Flag-byte bits of a pixel input component (its `needed` word).
constexpr uint16_t kScInputProjected = 0x2;
constexpr uint16_t kScInputLinked = 0x4;

}  // namespace zticd
