// Lowering of the model-4 operations of their own: the unsigned division
// with its quotient and remainder, the immediate constant buffer, the
// geometry-stream words, the checks of the two-result ids, and the
// routines that put integer sources into a form the integer words accept.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// One step of a sequence: a copy of the instruction writing `mask` of
// temporary `t` from source a and, when given, b and c.
ScInstr scSequenceStep(const ScInstr* instr, uint32_t t, uint32_t mask, const ScOperand& a, const ScOperand* b,
                       const ScOperand* c);

// IMUL, UDIV, UMUL and the private 675: neither result may be a file an
// instruction cannot write as an integer, neither source 0 nor 1 a colour
// or depth output or a sampler. 1 or 0.
uint32_t scCheckImul(ScCompileOptions* options, const ScInstr* instr);
// The same for the two results of SINCOS and its source 0.
uint32_t scCheckD3D10Sincos(ScCompileOptions* options, const ScInstr* instr);
// Only the immediate constant buffer (class 3) is accepted.
uint32_t scCheckCustomData(ScCompileOptions* options, const ScInstr* instr);
// The byte offset (source 1) of a structured access travels in the
// instruction word's immediate field. Always 1.
uint32_t scPrepareStructuredAccess(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

// Marks immediate sources 0 and 1 whose selected components are one
// 16-bit value (unsigned, or signed when `isSigned`): such a source keeps
// the value in its first component and reads x; source 1 qualifying (or
// source 0, moved to source 1 when `commutative`) gets lowering hint 0x1.
void scPackSmallImmediates(ScInstr* instr, uint32_t commutative, uint32_t isSigned);

// Integer absolute value of source 0 into the instruction's result; 1, or
// 0 when an emission fails.
uint32_t scLowerIntAbs(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The negate, absolute and negated-absolute modifiers of integer source k
// computed into temporaries, which source k then reads unmodified. 1, or
// 0 when an emission fails.
uint32_t scLowerIntSourceModifier(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t k,
                                  uint32_t integerFlag);

// Quotient (result 0) and remainder (result 1) of the unsigned sources 0
// and 1; both are 0xFFFFFFFF for a zero divisor. 0 when the scratch
// record cannot be had from the host or an emission fails.
uint32_t scLowerUnsignedDivide(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerUdiv(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Records the immediate constant buffer in constant-buffer record 15;
// emits nothing. 0 for another class.
uint32_t scLowerCustomData(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// One operand-less stream word each (0x80001002, 0x80001000, 0x80001001);
// always 1.
uint32_t scLowerCut(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerEmit(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerEmitThenCut(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
