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

// Mode flag: some divided coordinate components were folded into a
// projected sample, each keeping its component position.
constexpr uint32_t kScModeFoldedInPlace = 0x400;

// 1 when the sample's coordinates, an input's components each multiplied
// by the reciprocal of one input component, were handed to its projected
// form: the multiplies become moves of the input, the reciprocals go, and
// the sample reads the divisor in w.
int32_t scFoldProjectedCoordinates(ScCompileState* state, ScMachineInstr* sample);
// Turns `instr` into MOV 0xD003132A from `source` to `dest`, both kind 0.
void scMakeMov(ScMachineInstr* instr, uint32_t dest, uint32_t source);

}  // namespace zticd
