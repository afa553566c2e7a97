// The input and output register maps: walkers over their entries in use
// and the numbering of the used components with hardware registers, inputs
// first and outputs after them.
#pragma once

#include <cstdint>

#include "compiler/sc_compile.h"

namespace zticd {

constexpr uint16_t kScComponentWritten = 0x10;

// 1 and the position of the next entry at or after *position that exists
// and has a used (written) component; 0 when none.
uint32_t scNextRegister(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* position);
uint32_t scNextWrittenRegister(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* position);

}  // namespace zticd
