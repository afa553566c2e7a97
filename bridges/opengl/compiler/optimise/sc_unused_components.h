// Pixel programs: sample and texture-unit instructions, which write the
// components their component-enable bits name, stop writing the components
// no instruction reads.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Clears the unread result components' enables of every component-enable
// instruction of a pixel program, hands each sample to the projected-
// coordinate fold, and runs dead-code elimination again when something
// changed and option word A bit 0x10 is set. 0 or a failure code.
int32_t scDropUnusedComponents(ScCompileState* state);

}  // namespace zticd
