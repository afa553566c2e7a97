// The machine-instruction emitters: one source-level instruction and a
// hardware opcode word become machine instructions with one, two or three
// sources, one per written component in scalar form, one for the whole
// write mask in vector form. The emission cursor always designates an
// empty record at the insertion point: an emitter fills it, appends the
// next empty record after it and moves the cursor there.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Operand-flag bits of an ScInstr that the emitters read.
constexpr uint32_t kScHasResult = 0x1;
constexpr uint32_t kScHasSource0 = 0x8;
constexpr uint32_t kScSpecialResult = 0x1000;
constexpr uint32_t kScSpecialSource0 = 0x2000;
// Hardware opcode words with a rule of their own.
constexpr uint32_t kScWordMad = 0x80070000;
constexpr uint32_t kScWordMadSaturate = 0x80070100;
constexpr uint32_t kScWordMul = 0xD0070801;
constexpr uint32_t kScWordSelectComponent = 0x8043102C;
// Machine-instruction flag bits the emitters set.
constexpr uint32_t kScMachineChained = 0x4;
constexpr uint32_t kScMachineKeptFlag = 0x8;
constexpr uint32_t kScMachineSpecialA = 0x100000;
constexpr uint32_t kScMachineSpecialB = 0x200000;
constexpr uint32_t kScMachineSpecialC = 0x400000;
constexpr uint32_t kScMachineSecondKept = 0x80;  // in flags2
constexpr uint32_t kScNoConstantPosition = 0xFFFFFFFF;

// 1 on success; 0 when the instruction lacks the operands the emitter
// needs (nothing is touched), the operand encoder refuses an operand or no
// record can be had (records already written stay).
uint32_t scEmitUnary(const ScInstr* instr, uint32_t opcodeWord, ScMachineInstr** cursor);
uint32_t scEmitBinary(const ScInstr* instr, uint32_t opcodeWord, ScMachineInstr** cursor);
uint32_t scEmitTernary(const ScInstr* instr, uint32_t opcodeWord, ScMachineInstr** cursor);

// The opcode word (MAD becomes the saturating MAD under a saturated
// result) and, for a predicated instruction, its predicate reference.
void scSetMachineOpcode(uint32_t opcodeWord, ScMachineInstr** cursor, const ScInstr* instr);
// The result operand for component c; the encoder's answer (1 for a
// special-register result).
uint32_t scLowerDest(uint32_t component, ScMachineInstr** cursor, const ScInstr* instr, ScCompileState* state);
// Source k (0-2) for component c; the encoder's answer, 0 on failure.
uint32_t scLowerSourceOperand(const ScInstr* instr, uint32_t k, uint32_t component, ScMachineInstr** cursor,
                              ScCompileState* state);
// D3D9 source modifier -> machine modifier code.
uint32_t scMachineModifierCode(uint32_t modifier);
// Vector form: the swizzle-table entry of source `position`'s selectors (a
// full table with `insert` set puts a swizzle move before the instruction,
// whose source then reads the move's temporary through entry 0); -1 when
// the table is full and `insert` is clear, or out of memory. Scalar form: 0.
int32_t scAllocSwizzleSlot(ScCompileState* state, ScMachineInstr* instr, uint32_t position, uint32_t insert);

}  // namespace zticd
