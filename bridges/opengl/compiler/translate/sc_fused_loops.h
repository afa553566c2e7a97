// Counted-loop recognition during translation: a model-4 LOOP whose first
// instructions compare and break on the comparison becomes one loop begin
// that carries the exit test.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Called at a model-4 LOOP (`*instr`). The machine instruction at the
// cursor gets flag word B bit 0x20. With option word A bit 0x80000, a LOOP
// followed by IGE or ILT writing one component and a BREAKC on that
// component (GE and LT: a BREAKC on a true result) is translated here as
// one loop begin: *instr
// becomes the BREAKC and the answer is 1. 0 when nothing was fused (the
// LOOP is translated as it is), 0x80070057 when the comparison's operands
// cannot be translated (modeFlags bit 5 set).
int32_t scExpandInstrForOptions(ScCompileOptions* options, ScCompileState* state, ScInstr** instr,
                                ScMachineInstr** cursor);

}  // namespace zticd
