// Instruction scheduling: whether two machine instructions of a function
// may change places and what binds them when they may not, the issue
// distance a result needs before its reader, the scheduler's working state
// with its dependence-graph records, the stall padding at block ends and
// before jumps, and the constant register count of a compiled program.
#pragma once

#include <cstdint>

#include "compiler/encode/sc_code_output.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/encode/sc_encode.h"
#include "compiler/optimise/sc_late_passes.h"

namespace zticd {

// ---- dependence kinds (also the kinds of the graph's edges) ----
constexpr uint32_t kScDepAnti = 0;   // the later instruction writes what the earlier one reads
constexpr uint32_t kScDepOrder = 1;  // both write one place, or they must stay in order otherwise
constexpr uint32_t kScDepFlow = 2;   // the later instruction reads what the earlier one writes
constexpr uint32_t kScDepUnit = 3;   // both use the transcendental unit

// ---- opcode-word bits the scheduler reads ----
constexpr uint32_t kScOpField = 0x3FFF;
constexpr uint32_t kScOpSource3 = 0x400000;
constexpr uint32_t kScOpThreeSourceField = 0x300;  // fields up to this one have a source 2
constexpr uint32_t kScOpComponentSelect = 0x100000;
constexpr uint32_t kScOpOrderedWrite = 0x8000;
constexpr uint32_t kScOpOrderedRead = 0x4000;
constexpr uint32_t kScOpFlowControl = 0x1000000;
constexpr uint32_t kScOpPairLead = 0x30000000;
constexpr uint32_t kScOpPairFirst = 0x4000000;
constexpr uint32_t kScOpPairSecond = 0x8000000;
constexpr uint32_t kScOpIndexable = 0x40000000;

// ---- instruction flag bits ----
constexpr uint32_t kScInstrIndexed = 0x100000;
constexpr uint32_t kScInstrIndexedRead = 0x200000;
constexpr uint32_t kScInstrIndexedWrite = 0x400000;
constexpr uint32_t kScInstrFixedStall = 0x20000000;
constexpr uint32_t kScInstr2StaysBehind = 0x800;  // flags2: a texture fetch that stays behind 0x80021FC0

// ---- opcode words ----
constexpr uint32_t kScWordStall = 0x80201FF0;
constexpr uint32_t kScWordLoopRead = 0x8100102D;
constexpr uint32_t kScWordPairTail = 0xF0070802;
constexpr uint32_t kScWordScratchStore = 0x8242903B;
constexpr uint32_t kScWordTextureBarrier = 0x80021FC0;
constexpr uint32_t kScFieldJump = 0x1F90;

// Stall instructions: the extra issue slots they last sit in source 0's
// register code; the kind of that source is a scalar literal.
constexpr uint32_t kScStallSourceKind = 4;

// ---- operation classes ----
// scIsTextureUnitOp and scIsTextureOrInterpOp are code output's
// (compiler/encode/sc_code_output.h).

// ---- dependence test ----
// 1 when `later` must stay behind `earlier` (both of one function), with
// the kind of the first rule that binds them in *kind; 0 when they are
// free. Changes nothing.
uint32_t scCheckDependence(const ScCompileState* state, const ScMachineInstr* earlier, const ScMachineInstr* later,
                           uint32_t* kind);
// The components of the writer's write mask that source `position` of the
// reader reads.
uint32_t scSourceOverlapMask(uint32_t position, const ScMachineInstr* reader, const ScMachineInstr* writer);
// Issue slots the consumer must wait behind the producer: 0, 6 or 11. The
// second form classes texture work by the texture unit (scheduling across
// blocks).
uint32_t scFlowLatency(uint32_t kind, const ScMachineInstr* consumer, const ScMachineInstr* producer);
uint32_t scFlowLatencyAcross(uint32_t kind, const ScMachineInstr* consumer, const ScMachineInstr* producer);

// ---- scheduler state and dependence graph ----
struct ScScheduleEdge {
  int32_t from;
  int32_t to;
  uint32_t latency;  // issue slots between the two
  uint32_t kind;     // kScDep*
  uint32_t acrossWords[3];
  uint32_t pad0;
  ScScheduleEdge* next;  // the from node's next successor edge
};
static_assert(sizeof(ScScheduleEdge) == 40);

struct ScScheduleNode {
  uint32_t classFlag;        // the instruction matches the block's input or output preference
  uint32_t pad0;
  ScMachineInstr* instr;     // null once issued
  uint32_t readySlot;        // the earliest slot it may issue at
  uint32_t acrossWord0;
  uint32_t priority;
  uint32_t pad1;
  ScScheduleEdge* successors;  // newest first
  uint32_t acrossWords1[2];
  uint32_t predecessorCount;   // edges from nodes not yet issued
  uint32_t acrossWord2;
  int32_t textureConsumer;     // the last texture-class reader of its result, -1 none
  int32_t hashNext;            // -1 none
  uint32_t acrossWords3[4];
  uint32_t visited;
  int32_t numbering;           // entry k of the post-order numbering sits in node k
  uint32_t acrossWords4[3];
  uint32_t pad2;
};
static_assert(sizeof(ScScheduleNode) == 104);

struct ScPendingEdge {
  int32_t node;
  uint32_t kind;
  uint32_t latency;
  uint32_t value;
};
static_assert(sizeof(ScPendingEdge) == 16);

// Capacities at allocation and growth steps.
constexpr uint32_t kScScheduleNodeStep = 128;
constexpr uint32_t kScScheduleReadyStep = 64;
constexpr uint32_t kScScheduleEdgesPerChunk = 1024;
constexpr uint32_t kScSchedulePendingStep = 128;
constexpr uint32_t kScScheduleCandidateStep = 32;
constexpr uint32_t kScScheduleHashHeads = 32;

struct ScScheduleState {
  ScCompileState* compileState;
  int32_t hashHeads[kScScheduleHashHeads];  // by pool index & 31
  uint32_t maxLevel;
  uint32_t groupCountdown;
  ScMachineInstr* groupExpected;
  ScScheduleNode* nodes;
  uint32_t nodeCount;
  uint32_t nodeCapacity;
  uint32_t numberingCount;
  uint32_t pad0;
  int32_t* ready;
  uint32_t readyCount;
  uint32_t readyCapacity;
  int32_t* rootCopy;
  uint32_t rootCopyCount;
  uint32_t pad1;
  ScChunkTable edges;
  uint32_t edgeCount;
  uint32_t pad2;
  ScPendingEdge* pending;
  uint32_t pendingCount;
  uint32_t pendingCapacity;
  int32_t* candidates;
  uint32_t candidateCount;
  uint32_t candidateCapacity;
  uint32_t* aluCount;
  uint32_t* unitCount;
  uint32_t* textureCount;
  uint32_t tooManyTextures;
  int32_t windowIndex;
  uint32_t* windowBounds;
  int32_t pendingConsumer;
  // The scheduling parameters of the function.
  uint32_t inputPreference;   // 0 none, 1 prefer readers of inputs, 2 prefer the others
  uint32_t outputPreference;  // likewise for writers of outputs
  uint32_t pairingMode;       // 3 or 0
  uint32_t liveCount;         // general-register values live at the point being scheduled
  uint32_t classPresent;      // a ready node has its class flag this slot
  uint32_t function;
};

// The lists of a fresh state (nodes 128, ready 64, edges 1024 a chunk,
// pending 128, candidates 32); 0, or out of memory with nothing held.
int32_t scAllocScheduleState(ScCompileState* compileState, ScScheduleState* state);
// Frees every list and the edge chunks; 0.
int32_t scFreeScheduleState(ScScheduleState* state);
// 1 when the node was on the ready list: its first entry leaves, the
// others keep their order; 0 when absent.
uint32_t scRemoveFromReadyList(ScScheduleState* state, int32_t node);

// ---- the block graph ----
// Instruction flag bits the graph and the issue loop read and write.
constexpr uint32_t kScInstrGrouped = 0x4;
constexpr uint32_t kScInstrUnit = 0x10;
constexpr uint32_t kScInstrGroupUnit = 0x8000;
constexpr uint32_t kScInstrDeferred = 0x80000000;
constexpr uint32_t kScInstrBorrowedShift = 26;
constexpr uint32_t kScInstrBorrowedMask = 0x1C000000;
constexpr uint32_t kScInstr2FixedStallBehind = 0x1;
constexpr uint32_t kScInstr2TextureConsumer = 0x2;
constexpr uint32_t kScBlockSkip = 0x8;
constexpr uint32_t kScHotPriority = 30000;

// What the graph and the issue loop ask of an instruction: borrowed from
// the next block, grouped, unit work, deferred, of the texture-or-
// interpolation class, and the level its per-level count sits at (texture
// work one lower).
inline bool scIsBorrowed(const ScMachineInstr* m) { return (m->flags & kScInstrBorrowedMask) != 0; }
inline bool scIsGrouped(const ScMachineInstr* m) { return (m->flags & kScInstrGrouped) != 0; }
inline bool scHasUnitFlag(const ScMachineInstr* m) { return (m->flags & kScInstrUnit) != 0; }
inline bool scIsDeferred(const ScMachineInstr* m) { return (m->flags & kScInstrDeferred) != 0; }
inline bool scIsTextureClass(const ScMachineInstr* m) { return scIsTextureOrInterpOp(m->opcodeWord) != 0; }
inline uint32_t scCountedLevel(const ScMachineInstr* m) {
  return scIsTextureClass(m) && m->level ? m->level - 1 : m->level;
}

// Builds the dependence graph of one block (its instructions first to
// last, a borrowed one at the end included), the levels, the per-level
// counters and the ready list of its roots; 0 or out of memory.
int32_t scBuildBlockGraph(uint32_t block, uint32_t function, ScScheduleState* state);
// Adds one predecessor edge of node `current` from node `predecessor`
// (that of `instr` through the hash chain when `instr` is given; nothing
// when it has none) to the pending edges, raising the level accumulator.
int32_t scAddPredecessor(const ScMachineInstr* instr, ScScheduleState* state, int32_t predecessor, int32_t current,
                         uint32_t kind, uint32_t* level);
int32_t scAppendPendingEdge(uint32_t kind, int32_t current, ScScheduleState* state, int32_t other);
// The node of an instruction in the current graph, -1 none.
int32_t scFindScheduleNode(const ScScheduleState* state, const ScMachineInstr* instr);
// The node joins the ready list; 0 or out of memory.
int32_t scPushReady(ScScheduleState* state, int32_t node);
// A new edge at the head of `from`'s successors, or null when out of memory.
ScScheduleEdge* scNewScheduleEdge(ScScheduleState* state, int32_t from, int32_t to, uint32_t latency, uint32_t kind);
// The latency of the edge that binds node `from` to the head of the group
// whose member it was bound to with `latency`: less the members between,
// never below 0, plus `from`'s own members.
uint32_t scGroupHeadLatency(const ScScheduleState* state, int32_t from, int32_t member, int32_t head, uint32_t latency);
// Cleared per-level counters for levels 0 .. maxLevel + 1; 0 or out of
// memory with none held.
int32_t scAllocLevelCounters(ScScheduleState* state);

// ---- levels, priorities, windows ----
// Counts one instruction of the block at its level (marking what feeds
// texture work as deferred first); then the too-many-textures flag.
void scCountLevel(ScScheduleState* state, ScMachineInstr* instr);
void scFinishLevelCounts(ScScheduleState* state);
void scNumberNodes(ScScheduleState* state);
int32_t scComputePriorities(ScScheduleState* state);
int32_t scSplitTextureWindows(ScScheduleState* state, uint32_t block);
void scPropagatePairStates(ScScheduleState* state);
uint32_t scUnitWorkBelow(const ScMachineInstr* instr, const ScScheduleState* state);
uint32_t scTextureWorkBelow(const ScMachineInstr* instr, const ScScheduleState* state);
uint32_t scConsumerWorkBelow(int32_t node, const ScScheduleState* state);
// Frees the per-level counters and the window boundaries.
void scFreeBlockCounters(ScScheduleState* state);

// ---- register pressure ----
// General-register values live where the block begins into *liveCount,
// and each value's reads still to issue in the block; 0.
int32_t scCountLiveValues(ScCompileState* state, uint32_t function, uint32_t block, uint32_t* liveCount);
// The change in live values when the instruction issues; step 0 only asks,
// -1 also consumes its reads, +1 counts them.
int32_t scPressureDelta(ScCompileState* state, const ScMachineInstr* instr, int32_t step);
// The sum of the deltas of the node's successors.
int32_t scSuccessorPressure(int32_t node, const ScScheduleState* state);

// ---- the index register around texture work ----
// What the issue loop remembers of the last index-register load of the
// block being scheduled and of what issued after it.
struct ScIndexRules {
  ScMachineInstr* load;          // the last index-register load issued, null none
  ScMachineInstr* lastUser;      // the last indexed instruction issued after it
  ScMachineInstr* firstUser;
  ScMachineInstr* emit;          // an emit-class or unit instruction issued after it
  ScMachineInstr* texture;       // a texture-or-interpolation-class instruction issued after it
  uint32_t unitUser;             // an indexed user has the unit flag
  uint32_t copyMade;             // the load's source is copied to `temp`
  uint32_t unitSinceTexture;     // unit work issued since the last texture-class instruction
  uint32_t temp;                 // the copy's register code
  int32_t copyRange;             // the copy's value range, -1 none
  uint32_t pad0;
};
constexpr uint32_t kScWordIndexCopy = 0x8003102F;
// After `instr` was appended to the block's rebuilt list: the index load
// that texture or unit work separates from a later indexed user is
// repeated (from a copy of its source) behind that work; 0 or out of memory.
int32_t scApplyIndexRules(ScScheduleState* state, ScIndexRules* rules, uint32_t function, uint32_t block,
                          ScMachineInstr* instr);

// ---- the issue loop ----
// Rebuilds the block's list in issue order with stalls in the empty
// slots; 0 or out of memory.
int32_t scScheduleBlock(uint32_t function, uint32_t block, ScScheduleState* state);
// 1 with the node to issue in *node, 0 for a stall.
uint32_t scSelectCandidate(ScScheduleState* state, int32_t* node, uint32_t slot);

// ---- the default scheduler ----
// Schedules every block of the function, then pads block ends and jumps;
// 0 or a negative code.
int32_t scScheduleFunction(ScCompileState* state, uint32_t function);
// Pads the end of the block just scheduled against the roots of the graph
// the state holds (the following block's); 0 or out of memory.
int32_t scPadFallThrough(ScCompileState* state, uint32_t function, uint32_t block, ScScheduleState* schedule);

// ---- block-boundary stalls ----
// Pads the end of the jumping block so that what its last instructions
// produce is not read too early at the jump's target; 0 or out of memory.
int32_t scPadJumpTarget(ScCompileState* state, uint32_t function, uint32_t jumpingBlock, uint32_t targetBlock);
int32_t scPadJumpTargetAcross(ScCompileState* state, uint32_t function, uint32_t jumpingBlock, uint32_t targetBlock);
// A new stall of `extra` slots after *cursor, which moves onto it (it
// becomes its block's last when *cursor was); 0 or out of memory.
int32_t scInsertStall(ScCompileState* state, ScMachineInstr** cursor, uint32_t extra);

// ---- constant registers ----
// Constant registers the program uses: 16 per group up to the highest
// group with a component taken, and from model 4 on at least the end of
// every used, based constant buffer.
uint32_t scCountUsedConstants(ScCompileState* state);

}  // namespace zticd
