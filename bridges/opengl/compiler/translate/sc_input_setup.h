// Set-up code of pixel and compute programs, run after translation (see
// sc_input_setup.cpp). Each returns 0, or 0x8007000E when the machine
// instruction pool cannot grow or the program needs what is not built.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Source k of a machine instruction is present: sources 0 and 1 by
// opcode-word bits 17 and 18, source 2 for operation fields up to 0x300.
inline bool scSetupSourcePresent(const ScMachineInstr* m, uint32_t k) {
  if (k == 0) return (m->opcodeWord >> 17 & 1) != 0;
  if (k == 1) return (m->opcodeWord >> 18 & 1) != 0;
  return (m->opcodeWord & 0x3FFF) <= 0x300;
}

// Keeps the pixel sample input records the state variant's budget allows,
// sorts them and turns each kept sample into a move from its record's
// input register.
int32_t scRemapPixelInputs(ScCompileState* state);
// Kept records first, by input-map entry and selectors; renumbers them and
// counts only the kept ones.
int32_t scSortInputRecords(ScCompileState* state);
int32_t scAddPixelInputSetup(ScCompileState* state);
// Sets the idiom word (first index) of each input component of function 0
// to 1 when it is read only inside a projective division or a
// normalisation of the input, else 0.
void scFindInputIdioms(ScCompileState* state);
// 1 when a component of `mask` of the register may be read from `from` on
// (always 1 unless the program is one function of one code block).
uint32_t scIsReadLater(ScCompileState* state, const ScInstr* from, uint32_t reg, uint32_t type, uint32_t mask);
int32_t scAddComputePrologue(ScCompileState* state);
// Pixel programs: sets programFlags bit 0x2000 when the w of the first
// colour output is written straight from a sample or an input record.
void scBindColorInput(ScCompileState* state);

}  // namespace zticd
