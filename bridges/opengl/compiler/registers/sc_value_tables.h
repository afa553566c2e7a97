// Value tables of the four register files: for the current file, every
// definition of every register code (entries, hashed by code & 0xFF), every
// read of each definition (links) and the webs of definitions that must
// share one register (ranges). Records refer to each other by signed index
// (-1 none), never by pointer: the pools move when they grow. Each pool
// keeps one spare slot at index count, which a writer fills in place before
// publishing it.
#pragma once

#include <cstdint>

#include "compiler/ir/sc_ir.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

struct ScCompileState;

// Register files and the operand kind each collects.
constexpr uint32_t kScRegisterFiles = 4;
constexpr uint32_t kScFileResultKind[kScRegisterFiles] = {0, 1, 2, 5};

// Register codes the tables know besides the map and array spaces.
constexpr uint32_t kScEntryConditionCode = 0x4800;        // per-component form
constexpr uint32_t kScEntryConditionCodeWhole = 0x4200;   // whole-register form
constexpr uint32_t kScAddressRegisterCode = 8;
constexpr uint32_t kScLoopRegisterCode = 7;
constexpr uint32_t kScValueBuckets = 256;

// Markers in place of an instruction pointer.
inline ScMachineInstr* scOutsideProgram() { return reinterpret_cast<ScMachineInstr*>(static_cast<intptr_t>(-2)); }
inline ScMachineInstr* scEntryConditionAtEnd() { return reinterpret_cast<ScMachineInstr*>(static_cast<intptr_t>(-3)); }
inline bool scIsRealInstr(const ScMachineInstr* m) { return reinterpret_cast<intptr_t>(m) > 0; }

// A conditional write met after a definition in the same block, which does
// not end it (16-byte items of the workspace's small-item table).
// Records of one block's walk, by index into the walk's record table.
struct ScOverwrite {
  int32_t value;             // the writing instruction's own entry of the code
  uint32_t valid;
  ScMachineInstr* writer;
  int32_t next;              // -1 ends the list
  uint32_t pad0;
};
static_assert(sizeof(ScOverwrite) == 24);

// Entry flags.
constexpr uint32_t kScValueGrouped = 0x1;          // bits 9-24 the group number
constexpr uint32_t kScValueInterface = 0x2;        // fixed by the program's interface
constexpr uint32_t kScValueArray = 0x4;            // bits 9-24 the array number
constexpr uint32_t kScValueMultiWrite = 0x8;       // written with other components at once
constexpr uint32_t kScValueGroupWidth = 0x100;     // grouping width 2 (bits 6-8)
constexpr uint32_t kScValueExtraComponents = 0x2000000;
constexpr uint32_t scValueGroup(uint32_t flags) { return flags >> 9 & 0xFFFF; }

struct ScValueEntry {
  uint32_t code;
  uint32_t liveMask;         // whole-register form: components not yet overwritten
  uint32_t writtenMask;      // whole-register form: components written
  uint32_t component;
  uint32_t flags;            // kScValue* bits
  uint32_t operandKind;
  ScMachineInstr* def;       // or scOutsideProgram()
  int32_t range;
  int32_t hashNext;
  int32_t rangeNext;
  int32_t firstLink;
  uint32_t reserved;
  uint32_t valueFlags;       // bit 0 special-unit result, bit 2 source of an output copy
  int32_t overwrites;        // head of the block walk's conditional overwrites, -1 none
  uint32_t pad0;
};
static_assert(sizeof(ScValueEntry) == 64);

// Operand positions of a link.
constexpr uint8_t kScReadFile3 = 3;
constexpr uint8_t kScReadOwnResult = 5;
constexpr uint8_t kScReadCondition = 6;
constexpr uint8_t kScReadImplicit = 255;

struct ScValueLink {
  ScMachineInstr* reader;    // or -2 (read after the program), -3 (entry condition at the end)
  int32_t nextOfEntry;
  int32_t nextUse;
  uint8_t position;
  uint8_t component;
  uint8_t reserved[2];
};
static_assert(sizeof(ScValueLink) == 24);

struct ScValueRange {
  int32_t first;
  int32_t last;
  uint32_t count;
  int32_t firstUse;
  int32_t node;
  uint32_t boundComponent;
  uint32_t boundRegister;
  uint32_t flags;            // bit 0 some entry has value flag bit 0
  uint32_t componentMask;
};
static_assert(sizeof(ScValueRange) == 36);
static_assert(kScValueItemSizes[0] == sizeof(ScValueEntry) && kScValueItemSizes[1] == sizeof(ScValueLink) &&
              kScValueItemSizes[2] == sizeof(ScValueRange));

struct ScRegFileState {
  int32_t heads[kScValueBuckets];
  ScValueEntry* entries;
  uint32_t entryCount;
  uint32_t pad0;
  ScPool* entryPool;
  ScValueLink* links;
  uint32_t linkCount;
  uint32_t pad1;
  ScPool* linkPool;
  ScValueRange* ranges;
  uint32_t rangeCount;
  uint32_t groupedRangeCount;
  uint32_t liveInRangeCount;
  uint32_t pad2;
  ScPool* rangePool;
};
static_assert(sizeof(ScRegFileState) == 1104);

// What the constant-slot pass records of outputs that copy a register:
// record i stands for output component code 0x3F3A00 + i.
struct ScOutputCopy {
  uint32_t word;
  uint32_t source;           // the copied register's code
  uint32_t used;
};
constexpr uint32_t kScOutputCopies = 128;
struct ScOutputCopyTable {
  uint32_t flag;             // set once the table is built
  ScOutputCopy records[kScOutputCopies];
};

// ---- files ----
// Points the tables' pools at the workspace's and empties them.
void scInitRegisterFiles(ScCompileState* state);
void scSelectRegisterFile(ScCompileState* state, uint32_t file);
void scPointRegisterFile(ScCompileState* state, uint32_t file, uint32_t fileNumber);
int32_t scResetValueTables(ScCompileState* state);
// Empties the current file's three pools (storage zeroed, counts 0, every
// hash bucket empty) and sets the operand binding cache of every machine
// instruction to -1, so that no later build of any file answers a lookup
// with an index of an earlier table; with file 0 current the group counter
// starts again from 0.
void scReleaseValueLists(ScCompileState* state);
// The current file's tables, and the number of their ranges.
ScRegFileState* scCurrentTables(ScCompileState* state);
uint32_t scCurrentRangeCount(ScCompileState* state);

// ---- lookups ----
int32_t scFindValue(ScCompileState* state, uint32_t code, const ScMachineInstr* def);
int32_t scFindValueInBlock(ScCompileState* state, const ScMachineInstr* instr, uint32_t code);
int32_t scLookupValue(ScCompileState* state, const ScMachineInstr* instr, uint32_t code, uint32_t flag);
int32_t scGetValueRange(ScCompileState* state, uint32_t flag, uint32_t code, const ScMachineInstr* instr);
int32_t scLookupValueInFile1(ScCompileState* state, uint32_t code, const ScMachineInstr* instr, uint32_t flag);
int32_t scFindValueByIndexField(ScCompileState* state, uint32_t code, uint32_t group);
uint32_t scFindOperandValue(ScCompileState* state, int32_t position, uint32_t component, const ScMachineInstr* instr,
                            uint32_t code, int32_t* value, int32_t* link);
uint32_t scFindOperandValueAt(ScCompileState* state, const ScMachineInstr* instr, int32_t position, uint32_t code,
                              int32_t* value, int32_t* link);
uint32_t scNextOperandValue(ScCompileState* state, uint32_t code, const ScMachineInstr* instr, int32_t* value,
                            int32_t* link);
int32_t scNextValueOfRegister(ScCompileState* state, int32_t* cursor, uint32_t code);
int32_t scFindSourceValue(ScCompileState* state, const ScMachineInstr* instr, uint32_t position);

// ---- publishing ----
int32_t scAddValueEntry(ScCompileState* state);
int32_t scAllocValueLink(ScCompileState* state);
int32_t scAllocValueRange(ScCompileState* state);

// ---- lists ----
void scAppendValueLink(ScCompileState* state, int32_t entry, int32_t link);
void scPushRangeUse(ScCompileState* state, int32_t range, int32_t link);
uint32_t scNextRangeLink(ScCompileState* state, int32_t* link, int32_t* entry, int32_t range);
uint32_t scNextValueLink(ScCompileState* state, int32_t* link, int32_t* entry, int32_t range,
                         const ScMachineInstr* instr, uint32_t position);
uint32_t scRemoveValueLink(ScCompileState* state, int32_t range, int32_t entry, int32_t link);
int32_t scRemoveUseByInstr(ScCompileState* state, int32_t range, const ScMachineInstr* instr, uint32_t position);
int32_t scUnlinkFromChain(ScCompileState* state, int32_t range, int32_t link);
int32_t scNewValueForInstr(ScCompileState* state, ScMachineInstr* instr, int32_t link, int32_t* entry);
int32_t scSplitValue(ScCompileState* state, ScMachineInstr* instr, ScMachineInstr* reader);
void scCollectRangeUses(ScCompileState* state, int32_t range);

// ---- building ----
// Fills the current file's tables from every function's machine
// instructions: 0, or out of memory (the partial table is abandoned).
int32_t scBuildValueTable(ScCompileState* state);
// A copy instruction reads range `range` and defines a new range of its
// own: the new range, or -1 when memory runs out.
int32_t scAddCopyValue(ScCompileState* state, int32_t range, ScMachineInstr* copy);
void scRedirectUseToCopy(ScCompileState* state, uint32_t makeCopy, ScMachineInstr* copy, ScMachineInstr* oldReader,
                         ScMachineInstr* newReader, uint32_t newReaderFlag, int32_t* copyRange, int32_t entry);

// ---- reaching definitions ----
int32_t scComputeReachingDefs(ScCompileState* state);
// Summary mode with `setB`, walk mode (`setA` the reaching set) without.
void scMarkDefinitionSets(ScMachineInstr* instr, ScCompileState* state, uint32_t code, uint32_t* setA,
                          uint32_t* setB);
int32_t scMakeOperandLinks(ScCompileState* state, uint32_t code, uint32_t count, uint32_t mask,
                           ScMachineInstr* instr, uint32_t* set, uint32_t position);
int32_t scMarkLiveOutValues(ScCompileState* state, uint32_t* set, uint32_t mode);
// The function's visit records for every block and its zeroed vector
// storage (entry, exit and three sets a block of `words` words); 0 or out
// of memory.
int32_t scSizeFlowTable(ScCompileState* state, ScFunction& function, uint32_t words);
// Frees the flow tables the walk keeps in every function between builds.
void scFreeFlowStorage(ScCompileState* state);

}  // namespace zticd
