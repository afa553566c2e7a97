// Copy propagation over the machine instructions: a reader of a register
// that an earlier plain copy wrote reads the copy's source instead while
// neither side has been overwritten. One block at a time (the table starts
// empty or from the copies that hold at the block's entry), or over the
// whole program, where a forward must-problem over every copy of the
// program gives each block the copies valid at its entry. The copies
// themselves are left for dead-code elimination.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// One copy: in scalar form one component (dest and source are component
// codes), in vector form the components of `mask` with their selectors.
struct ScCopyRecord {
  uint32_t dest;
  uint32_t source;
  uint32_t destKind;
  uint32_t sourceKind;
  uint32_t mask;
  uint8_t selector[4];          // per destination component (vector form)
  int32_t nextBySource;         // -1 ends the chain
  int32_t nextByDest;
  uint32_t valid;               // 0: dead, unlinked when a walk meets it
  ScMachineInstr* instr[4];     // the copy, per destination component (scalar form: the first)
};
static_assert(sizeof(ScCopyRecord) == 72);

constexpr uint32_t kScCopyChains = 32;       // keyed by register code & 0x1F
constexpr uint32_t kScCopyTableStep = 32;

struct ScCopyRecordTable {
  int32_t sourceHeads[kScCopyChains];
  int32_t destHeads[kScCopyChains];
  ScCopyRecord* records;
  uint32_t count;
  uint32_t capacity;
};

// The copy-flow sets of one block: ((program copies + 31) >> 5) + 1 words
// each.
struct ScCopyFlow {
  uint32_t* gen;
  uint32_t* kill;
  uint32_t* in;
};

// An available computation (a block's earlier instruction) or an
// expression class of the program (its instances, the first the
// representative).
struct ScAvailInstance {
  ScMachineInstr* instr;
  int32_t next;                 // -1 ends the list
  uint32_t pad0;
};
struct ScAvailEntry {
  ScAvailInstance* instances;
  int32_t firstInstance;
  uint32_t pad0;
  ScMachineInstr* instr;
  int32_t lastInstance;
  uint32_t instanceCount;
  uint32_t instanceCapacity;
  int32_t sharedRegister;       // -1 until the first reuse
  int32_t next;                 // in the order added, -1 = end
  int32_t previous;
};
constexpr uint32_t kScAvailStep = 64;
constexpr uint32_t kScInstanceStep = 16;

// The optimiser's working tables of one compile (hung on the workspace's
// first host block, freed with the compile state).
struct ScOptimiserTables {
  ScCopyRecordTable blockTable;
  ScCopyRecordTable programTable;
  uint32_t blockTableRetained;   // 1: the block table holds the copies valid at the program's end
  uint32_t pad0;
  ScCopyFlow** flows;            // per function, per block (null outside the cross-block pass)
  uint32_t* functionOrder;       // the program-wide solvers' function order, one word per function
  ScAvailEntry* avail;           // the available-expression table
  uint32_t availCount;
  uint32_t availCapacity;
  int32_t availHead;
  int32_t availTail;
};

// Opcode words of the copies.
constexpr uint32_t kScCopyWord = 0x8003102F;
constexpr uint32_t kScPlainMoveWord = 0xD003132A;

// The compile's tables, made on first use; null when out of memory.
ScOptimiserTables* scOptimiserTables(ScCompileState* state);
// Frees every table still held (at the end of a compile).
void scFreeOptimiserTables(ScCompileState* state);

// A MOV that may stand for its source.
bool scIsCopyCandidate(const ScMachineInstr* m);

int32_t scInitCopyTable(ScCompileState* state, uint32_t block, uint32_t function, uint32_t useBlockTable,
                        uint32_t seed);
void scFreeCopyTable(ScCompileState* state, uint32_t useBlockTable);
int32_t scRegisterCopy(ScCompileState* state, ScMachineInstr* copy, uint32_t mask, uint32_t useBlockTable,
                       int32_t programRecord);
void scKillCopies(ScCompileState* state, uint32_t code, uint32_t mask, uint32_t kind, uint32_t* killVector,
                  uint32_t collect, uint32_t useBlockTable);
int32_t scFindCopyForRegister(ScCompileState* state, uint32_t code, uint32_t mask, uint32_t kind);
int32_t scFindProgramCopy(ScCompileState* state, uint32_t dest, uint32_t destKind, uint32_t source,
                          uint32_t sourceKind, uint32_t component, uint32_t selector);
uint32_t scRewriteSourcesThroughCopies(ScCompileState* state, ScMachineInstr* instr);
// Kills the block copies that an instruction's result changes.
void scKillCopiesOfResult(ScCompileState* state, const ScMachineInstr* instr);
int32_t scPropagateCopiesInBlock(ScCompileState* state, uint32_t block, uint32_t function, uint32_t seed,
                                 uint32_t* changed);
int32_t scCollectProgramCopies(ScCompileState* state);
int32_t scPropagateCopies(ScCompileState* state, uint32_t* changed);

// The program-wide solvers of a problem over the blocks of every function
// (the inputs in each block's flow record, the solution in its setC): 0,
// 0x8000FFFF for a problem without an id, or out of memory.
int32_t scSolveProgramFlowForward(ScCompileState* state, uint32_t problem, uint32_t elements,
                                  const uint32_t* boundary);
int32_t scSolveProgramFlowBackward(ScCompileState* state, uint32_t problem, uint32_t elements);

// True for a program of one function with one code block.
bool scIsSingleBlockProgram(const ScCompileState* state);

}  // namespace zticd
