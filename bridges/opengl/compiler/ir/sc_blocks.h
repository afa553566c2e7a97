// Basic blocks of a function and the block graph: the source-level and the
// machine-level partition of a function's instruction lists into ScBlock
// records, the successor and predecessor edges with loop nesting and the
// removal of unreachable blocks, the walks over the graph, and the
// retargeting of jumps before a rebuild. Blocks are named by their index in
// the function's block array: 0 entry, 1 exit, code blocks from 2, ended by
// the first record whose valid bit is clear.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

struct ScBlockVisit;

// Block array limits of the builders.
constexpr uint32_t kScForcedSplitLength = 500;  // instructions a splittable block may reach
constexpr uint32_t kScFlowInstruction = 0x1000000;  // opcode-word bit of flow instructions
constexpr uint32_t kScGroupWord = 0x8242103C;       // opens a bound group with a pending count
constexpr uint32_t kScReturnWord = 0x8100102D;

void scInitBlock(ScBlock* block);
// Control kind of a source-level instruction.
uint32_t scControlKindOf(const ScInstr* instr);

// The partitions and the graph; 0, or 0x8007000E when the block array or
// the work stack cannot be had (the blocks are then partly built).
int32_t scBuildBlocks(ScCompileState* state, uint32_t function);
int32_t scBuildMachineBlocks(ScCompileState* state, uint32_t function, uint32_t forcedSplits);
int32_t scBuildBlockGraph(ScCompileState* state, uint32_t function);

void scAddSuccessor(uint32_t function, ScCompileState* state, int32_t from, int32_t to, uint32_t slot);
void scRemoveEntryExitEdge(uint32_t function, ScCompileState* state);
void scRemoveUnreachableBlocks(ScCompileState* state, uint32_t function);
// Before a rebuild: flow instructions point at the first instruction of
// their target block again, and every block loses its valid bit.
void scRetargetJumps(ScCompileState* state);
// Before the late passes: visited marks cleared and instruction guards
// given back to their guard slots.
void scResetBlockCounters(ScCompileState* state);

// The block the loop instruction ending `header` leaves to when its count
// is spent; -1 when it has no jump. A loop whose end went with the
// unreachable code after its body (the body always leaves it) closes there:
// the code from that block on runs after the loop, not in it.
int32_t scLoopExitBlock(const ScBlock& header);

// Walks from `start`; each skips -1 and blocks already visited (the caller
// clears the visited bits first). Lists get the block index in the first
// word of each visit record, and `count` grows by one per block listed.
void scCollectReachableBlocks(ScCompileState* state, uint32_t function, int32_t start, ScBlockVisit* list,
                              uint32_t* count);
void scCollectBlocksPreorder(ScCompileState* state, uint32_t function, int32_t start, ScBlockVisit* list,
                             uint32_t* count, uint32_t passedA, uint32_t passedB);
void scVisitSuccessors(ScCompileState* state, uint32_t function, int32_t start, ScBlockVisit* list,
                       uint32_t* count);
void scCollectPredecessorBlocks(ScCompileState* state, uint32_t function, int32_t start, ScBlockVisit* list,
                                uint32_t* count);
void scMarkSuccessors(ScCompileState* state, uint32_t function, int32_t start);

}  // namespace zticd
