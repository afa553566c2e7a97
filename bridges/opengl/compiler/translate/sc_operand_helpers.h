// Small operand services the translation, optimisation and register passes
// share: write masks and component selectors, the components a source
// reads, the texture opcodes, the class numbering of hardware opcode words
// and the per-class chain table.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// An indexable-array record of the workspace's first table.
struct ScIndexableArray {
  int32_t id;          // the declared array number; -1 the pixel-input array
  uint32_t flags;      // bit 0 given a base, bit 1 declared, bit 2 relative access, bit 3 placed
  uint32_t size;
  uint32_t base;       // in the temporary file
  uint32_t offset;     // in the array space
  uint32_t slot;
  uint32_t words[24];
};
static_assert(sizeof(ScIndexableArray) == 120);
// Machine-instruction bits that name the register map of an operand.
constexpr uint32_t kScMachineMapOperand = 0x80;      // flags2: a register-map operand
constexpr uint32_t kScMachineOutputMap = 0x400000;   // flags: the output map, else the input map

// ---- register codes ----
// The array record of the workspace whose id is `id`, or null.
const ScIndexableArray* scFindIndexableArray(const ScCompileState* state, int32_t id);
// 1 when `code` lies in the window the instruction's operand names: the
// register map's 4096 codes, or its indexable array's codes.
uint32_t scIsConstantOperand(const ScMachineInstr* instr, const ScCompileState* state, uint32_t code);
// The code of component c the instruction's operand names: the first used
// entry of its register map (0 when none), or its indexable array's base.
uint32_t scOutputRegisterCode(const ScMachineInstr* instr, const ScCompileState* state, uint32_t component);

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

// ---- copy tracking ----
// A recorded copy: what one component of a machine instruction writes and
// the source-0 operand it copies.
struct ScCopyEntry {
  uint32_t resultCode;   // advanced by the component within its register
  uint32_t sourceCode;   // the same, unless source 0 is a literal
  uint32_t resultKind;
  uint32_t sourceKind;
  uint32_t writeMask;
  uint8_t components[4];  // vector form: 0, 1, 2, 3
  int32_t next;          // the older entry of the same chain, -1 none
  uint32_t word;
  uint32_t value;        // 1
  uint32_t spare;
  ScMachineInstr* instr;
};
static_assert(sizeof(ScCopyEntry) == 48);
constexpr uint32_t kScCopyHeads = 32;
constexpr uint32_t kScCopyGrowth = 32;
constexpr int32_t kScNoInstruction = 87;
// Chains by source-0 code & 31.
struct ScCopyTable {
  int32_t heads[kScCopyHeads];
  ScCopyEntry* entries;
  uint32_t count;
  uint32_t capacity;
};
// Empty heads, no entries yet.
void scInitCopyTable(ScCopyTable* table);
void scFreeCopyTable(ScCopyTable* table, ScCompileState* state);
// Records each component the instruction writes: 0, out of memory when the
// table cannot grow, 87 for no instruction.
int32_t scTrackDestWrites(ScCopyTable* table, ScMachineInstr* instr, ScCompileState* state);
// Rewrites the first constant-file operand of the instruction that a copy
// of the same block and function recorded: 0 after a rewrite, 1 when none
// matched, 87 for no instruction or one of a later scalar component.
int32_t scTrackSourceReads(ScCompileState* state, ScCopyTable* table, ScMachineInstr* instr);

}  // namespace zticd
