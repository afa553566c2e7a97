// The compiler's own constant block of model-4 programs: the resource and
// sample information the resource queries read, placed either in free
// constant groups after the used ones (read directly) or in a constant
// buffer (read through the constant-buffer load).
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// The 17th constant-buffer record describes the block: flags bit 0 laid
// out, bit 1 in constant registers, bit 2 reserved; bindingCount its size
// in registers; baseRegister the binding number of the buffer that holds
// it; words[0] its first constant register.
constexpr uint32_t kScConstantBlockRecord = 16;
constexpr uint32_t kScConstantBlockLaidOut = 0x1;
constexpr uint32_t kScConstantBlockDirect = 0x2;
constexpr uint32_t kScConstantBlockReserved = 0x4;
constexpr uint8_t kScConstantBlockLeading = 0x1;  // four registers before the resource information
constexpr uint8_t kScConstantBlockWide = 0x2;     // 144 registers after them
// The four bytes of ScCompileState::constantBlock.
constexpr uint32_t kScBlockResourceInfo = 0;
constexpr uint32_t kScBlockOrigin = 1;
constexpr uint32_t kScBlockSampleInfo = 2;
constexpr uint32_t kScBlockSamplePosition = 3;

// Lays the block out (above); nothing without the 17 constant-buffer
// records of a model-4 compile.
void scReserveOutputSlots(ScCompileState* state);
// The first group after the last used one (a group is used when a slot of
// it is taken or defined) when n groups fit from there up to the 16th;
// -1 otherwise.
int32_t scFindFreeGroupRun(const ScCompileState* state, uint32_t n);

}  // namespace zticd
