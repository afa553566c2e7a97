// Small operand services the translation, optimisation and register passes
// share: write masks and component selectors, the components a source
// reads, the texture opcodes, the class numbering of hardware opcode words
// and the per-class chain table.
#pragma once

#include <cstdint>

#include "compiler/sc_compile.h"

namespace zticd {

// ---- masks and selectors ----
// Packed selector (2 bits per slot, slot 0 lowest): slot p names the p-th
// component of the mask, later slots repeat the last one; 0 for no mask.
uint32_t scMaskToSwizzle(uint32_t writeMask);
// The components the four slots of a packed selector name.
uint32_t scPackedSwizzleMask(uint32_t packed);
// The components four selector bytes name (each taken mod 4).
uint32_t scSwizzleToMask(const uint8_t selectors[4]);
uint32_t scOperandSwizzleMask(const ScOperand& operand);
// The components the selectors name for the components present in `mask`.
uint32_t scMaskedSwizzleMask(const uint32_t selectors[4], uint32_t mask);
// The components source k of an instruction reads: the dot products read
// 3, 4 or 2 components whatever the write mask.
uint32_t scSourceReadMask(uint32_t k, const ScInstr& instr);
// IR ids of the texture operations.
uint32_t scIsTexOpcode(uint32_t id);

// ---- hardware opcode classes ----
constexpr uint32_t kScHwOpClasses = 93;  // 92 words and the class of 0x7FFFFFFF
// 1-92 for the listed words, 93 for 0x7FFFFFFF, -1 for any other word.
int32_t scHwOpClass(uint32_t opcodeWord);
// The first listed word whose operation field matches `field` under the
// finest of the masks 0x1FFF, 0x1FFC, 0x1FF8, 0x1FF0, 0x1FE0, 0x1FC0, 0x1F00
// that finds one; 0 when none does.
uint32_t scFindOpcodeWordByField(uint32_t field);

// The class chain table: entries 0-92 head the classes, further entries
// hold the older values of a chain.
struct ScClassChainEntry {
  int32_t value;
  int32_t next;  // -1 ends the chain
};
static_assert(sizeof(ScClassChainEntry) == 8);
struct ScClassChainTable {
  ScClassChainEntry* entries;
  uint32_t count;
  uint32_t capacity;
};
constexpr uint32_t kScClassChainGrowth = 32;
// The 93 empty heads from the host's allocate callback; 0 or out of memory.
int32_t scAllocFoldTables(ScClassChainTable* table, ScCompileState* state);
// Puts `value` at the head of the class's chain: 0, out of memory (the
// table as it was) when growing fails, 1 for class or value -1 or no table.
int32_t scAddToClassChain(ScCompileState* state, int32_t classIndex, ScClassChainTable* table, int32_t value);

}  // namespace zticd
