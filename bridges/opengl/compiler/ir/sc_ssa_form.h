// The whole-program single-assignment view of the machine instructions that
// the cross-block optimisation works on: per function the dominator tree and
// the iterated dominance frontiers, the table of the blocks that define each
// register component, the merge records where several definitions meet
// (also at subroutine entries and exits and after calls), and the renaming
// walk that gives every definition a version and every read the definition
// that reaches it. Then the value graph over it: one value per definition
// and per read that no definition reaches, one use record per read.
//
// Scalar-form programs only: a register number names one component
// (register x 4 + component) and every component mask of the form is 1.
// The view does not live in the instructions: each machine instruction of
// the compile has a side record (by its pool index) with the reaching
// definitions of its sources and the values of its results. Everything is
// taken from chunk tables and the host's allocator and released in one
// sweep at the end of the pass.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

struct ScSsaValue;
struct ScMergeRecord;

constexpr uint32_t kScSsaDepthLimit = 64;
constexpr uint32_t kScAddressRegisterKind = 5;
constexpr uint32_t kScGroupLoadWord = 0x8242103C;   // writes the address register
constexpr uint32_t kScSsaLoopRegisterKind = 2;
constexpr uint32_t kScSsaLoopRegisterNumber = 7;

// A reaching definition: of a source slot, or of one component of a merge
// operand. Without a definition, `def` of a source slot holds the slot's
// own operand value (the value graph puts it there).
struct ScSsaRef {
  uint32_t version;
  uint32_t byMerge;  // 1: def is a ScMergeRecord, 0: a ScMachineInstr
  uint32_t hasDef;
  uint32_t pad;
  void* def;
};

struct ScMergeOperand {
  ScSsaRef comp[4];
  uint32_t key;  // function << 16 | block of the definition it stands for
  uint32_t pad;
  ScMergeOperand* next;
};

struct ScMergeRecord {
  uint32_t function;
  uint32_t block;
  uint32_t reg;
  uint32_t version[4];
  uint32_t kind;
  uint32_t mask;  // one bit
  uint32_t pad;
  ScMergeOperand* operands;
  ScSsaValue* value;
  ScMergeRecord* next;  // newest first in its block's list
};

struct ScDefSite {
  uint32_t block;
  uint32_t function;
  ScDefSite* next;
};

struct ScVersionRecord {
  uint32_t version;
  uint32_t function;
  uint32_t block;
  uint32_t byMerge;
  void* def;
  ScVersionRecord* prev;
};

struct ScDefEntry {
  uint32_t kind;
  uint32_t number;
  ScDefSite* sites[4];
  uint32_t counter[4];
  ScVersionRecord* stack[4];
  uint32_t mask;
  uint32_t pad;
  ScDefEntry* next;  // hash chain of number & 31
};

struct ScDomChild {
  uint32_t block;
  uint32_t pad;
  ScDomChild* next;
};

// What the form keeps per block.
struct ScSsaBlock {
  int32_t idom;            // -1 none
  uint32_t executableIn;   // executable in-edges (propagation)
  ScDomChild* children;    // pushed in ascending block order
  ScMergeRecord* merges;
  uint32_t* frontier;      // only while the form is built
};

// What the form keeps per machine instruction.
struct ScSsaInstr {
  ScSsaRef sources[3][4];    // per source, per slot
  uint32_t resultVersion[4];
  ScSsaValue* values[4];     // per result slot
};

// Lattice states.
constexpr uint32_t kScLatticeUndetermined = 0;
constexpr uint32_t kScLatticeVarying = 1;
constexpr uint32_t kScLatticeUniform = 2;
constexpr uint32_t kScLatticeConstant = 3;

struct ScSsaUse;
struct ScSsaValue {
  uint32_t origin;      // 1 a merge record's, 0 otherwise
  uint32_t evaluated;
  uint32_t component;
  uint32_t state;
  uint32_t value;       // constant: the word; uniform: the constant component code
  uint32_t predicate;   // a predicate register's value
  uint32_t modifier;    // 0 none, 1 negate, 2 absolute, 3 negated absolute
  int32_t deferred;     // -1
  void* owner;
  ScSsaUse* uses;
};

struct ScSsaUse {
  ScSsaValue* value;
  uint32_t userKind;  // 1 merge record, 0 machine instruction
  uint32_t pad;
  void* user;
  ScSsaUse* next;
};

struct ScEdgeWork {
  uint32_t fromFunction, fromBlock, toFunction, toBlock;
};
static_assert(sizeof(ScEdgeWork) == 16);

// A value-queue item's payload.
struct ScUseWork {
  ScSsaValue* value;
  uint32_t userKind;
  uint32_t pad;
  void* user;
};

// One evaluation result.
struct ScLatticeResult {
  uint32_t state;
  uint32_t value;
  uint32_t predicate;
  uint32_t modifier;
  int32_t deferred;
};

constexpr uint32_t kScSsaLists = 6;

struct ScSsaForm {
  ScCompileState* state;
  ScChunkTable lists[kScSsaLists];  // operands, merges, sites and children, entries, spare, versions
  ScDefEntry* chains[32];
  ScSsaBlock** blocks;         // per function, blocks 0 .. n + 1
  uint8_t* functionVisited;    // per function
  ScSsaInstr* instrs;          // by machine pool index
  uint32_t instrCount;
  // The value graph.
  ScChunkTable values, uses, controlWork, valueWork;
  uint32_t* edges;             // (F x M) x (F x M) bits
  uint32_t edgeRowWords;
  uint32_t maxBlocks;          // M
  uint32_t graphBuilt;
  uint32_t pad;
};

// ---- records, dominators, frontiers ----
// Sets up the form for a program of `totalBlocks` code blocks: the six
// lists, the per-function block records and the instruction records; 0 or
// out of memory (what was taken is released by scFreeSsaTables).
int32_t scInitSsaTables(ScSsaForm* form, ScCompileState* state, uint32_t totalBlocks);
int32_t scBuildDominatorTree(ScSsaForm* form, uint32_t function);
int32_t scBuildFrontiers(ScSsaForm* form, uint32_t function);
void scReleaseFrontiers(ScSsaForm* form);
ScDefEntry* scFindDefEntry(ScSsaForm* form, uint32_t number, uint32_t kind);
void scFreeSsaTables(ScSsaForm* form);
// The form's record of an instruction; null for one made after the form.
ScSsaInstr* scSsaInstr(ScSsaForm* form, const ScMachineInstr* instr);
// The same, growing the table (the records of the instructions made since
// start cleared) when the instruction was made after the form; null only
// when memory runs out. Records taken before may move.
ScSsaInstr* scGrowSsaInstr(ScSsaForm* form, const ScMachineInstr* instr);
inline bool scSsaBitSet(const uint32_t* v, uint32_t i) { return (v[i >> 5] >> (i & 31)) & 1; }

// ---- definition sites and merges ----
int32_t scCollectDefSites(ScSsaForm* form, uint32_t function);
int32_t scRecordDefSite(ScSsaForm* form, uint32_t function, uint32_t block, uint32_t kind, uint32_t number,
                        uint32_t mask);
int32_t scPlaceMerges(ScSsaForm* form);

// ---- renaming ----
// 0, 1 (the walk went deeper than 64 levels) or out of memory.
int32_t scBuildSsaForm(ScSsaForm* form, uint32_t totalBlocks);
int32_t scBuildDefUseForm(ScSsaForm* form);
int32_t scRenameProgram(ScSsaForm* form);
int32_t scRenameBlock(ScSsaForm* form, uint32_t function, uint32_t block, uint32_t depth);

// ---- instruction shape rules shared by the steps ----
// Sources the renaming annotates, and the full count the graph reads.
uint32_t scSsaSourceCount(const ScMachineInstr* instr);
uint32_t scSsaFullSourceCount(const ScMachineInstr* instr);
// Result component i is not written (component-enable form).
bool scSsaSkipResult(const ScMachineInstr* instr, uint32_t i);
bool scSsaSkipSource(const ScMachineInstr* instr, uint32_t i);
bool scSsaIndexedAccess(const ScMachineInstr* instr);
bool scSsaIndexedOutputWrite(const ScMachineInstr* instr);
bool scSsaIsFlow(const ScMachineInstr* instr);  // operation field 0x1800-0x1BFF
// The register of component i of a code: the component wraps in its register.
inline uint32_t scSsaComponentCode(uint32_t code, uint32_t i) { return (code & ~3u) | ((code + i) & 3u); }

// ---- value graph ----
int32_t scBuildValueGraph(ScSsaForm* form);
void scFreeValueGraph(ScSsaForm* form);
// The value a source slot reads: its definition's value, or its own.
ScSsaValue* scReachingValue(ScSsaForm* form, const ScMachineInstr* instr, uint32_t source, uint32_t slot);
// A merge operand's value at component w.
ScSsaValue* scOperandValue(ScSsaForm* form, const ScMergeRecord* merge, const ScMergeOperand* operand, uint32_t w);
ScSsaValue* scNewSsaValue(ScSsaForm* form, uint32_t origin, uint32_t component, void* owner);
int32_t scPushUse(ScSsaForm* form, ScSsaValue* value, uint32_t userKind, void* user);

}  // namespace zticd
