// The scheduler across blocks: blocks in post-order of the successor
// graph, each looking up to six issue slots into the block after it, with
// a dependence graph that keeps a reachability matrix, register pressure
// counted per instruction with a limit enforced by undoing part of the
// schedule, and a post pass that adds the fixed stalls afterwards.
#pragma once

#include <cstdint>

#include "compiler/ir/sc_dataflow.h"
#include "compiler/schedule/sc_sched.h"

namespace zticd {

// Edge kind of the ordering edges this scheduler adds itself.
constexpr uint32_t kScDepAdded = 4;
// Value tags of edges: what links the two instructions.
constexpr uint32_t kScTagGeneral = 0;
constexpr uint32_t kScTagPredicate = 1;
constexpr uint32_t kScTagIndex = 2;
constexpr uint32_t kScTagAddress = 3;
constexpr uint32_t kScTagUnit = 4;
constexpr uint32_t kScTagOrder = 5;
constexpr uint32_t kScTagOrderedWrite = 6;

constexpr uint32_t kScLookAheadSlots = 6;
constexpr uint32_t kScGroupedRangeLimit = 8;
constexpr uint32_t kScPressureLimitStep = 16;   // limit A over the entry count
constexpr uint32_t kScPressureLimitBStep = 64;  // limit B over limit A
constexpr uint32_t kScPairStep = 128;
constexpr uint32_t kScGroupListEntries = 32;
constexpr uint32_t kScWsAcrossDone = 0x400;     // workspace flag: the scheduler across blocks has run
constexpr uint32_t kScInstrUnitCopy = 0x20;     // flag word: the unit flag as the graph first found it
constexpr uint32_t kScInstr2DeepTexture = 0x20000;
constexpr uint32_t kScInstr2UnitPending = 0x40000;
constexpr uint32_t kScInstr2JumpToPad = 0x10;

// What the scheduler keeps of one node besides the shared node record.
struct ScAcrossNode {
  int32_t delta;           // live values started minus ended when it issues
  int32_t deltaCopy;
  int32_t previousSlot;    // the slot it issued at before an undo, -1 never
  uint32_t savedLive;      // the live counts and slot counter before it issued
  uint32_t savedMaxLive;
  uint32_t savedSlot;
  int32_t textureDepth;    // the deepest level a path through it reaches, -1 none
  int32_t minSuccessorLevel;  // -1 none
  uint32_t chainCount;     // texture instructions on its deepest path
  uint32_t consumerCount;
  uint32_t pairUses;       // times it was ordered before a pressure-increasing node
  uint32_t consumerFirst;  // its texture record: the unit work reading its result,
  uint32_t consumerLength; //   in the state's consumer list
  int32_t consumersLeft;   // unit work still to issue before it loses the unit flag
  ScMachineInstr* alternateNext;  // its list link before it issued
  int32_t startedGroup;    // the register group its issue made live, -1 none
  int32_t previousOwner;   // that group's owner before it, given back on undo
};
static_assert(sizeof(ScAcrossNode) == 72);

struct ScPressurePair {
  int32_t decreasing;
  int32_t increasing;
};
static_assert(sizeof(ScPressurePair) == 8);

// One read of a live range by a node of the block.
struct ScRangeReader {
  int32_t range;
  int32_t node;
};
static_assert(sizeof(ScRangeReader) == 8);

// A texture record on the current list: `count` nodes of the consumer list
// from `first`, pushed when node `owner` issued (-1: the block's first
// record).
struct ScTextureRecord {
  uint32_t first;
  uint32_t count;
  int32_t owner;
  uint32_t pad0;
};
static_assert(sizeof(ScTextureRecord) == 16);

struct ScAcrossState {
  ScScheduleState base;
  ScAcrossNode* across;         // one per node of the graph
  uint32_t acrossCapacity;
  uint32_t borrowedCount;       // instructions borrowed from the next block
  ScPressurePair* pairs[2];
  uint32_t pairCount[2];
  uint32_t pairCapacity[2];
  uint32_t* reach;              // one bit row per node
  uint32_t rowWords;            // (nodes + 31) / 32
  uint32_t repeat;              // a second phase follows
  uint32_t phase;               // 1 or 2
  uint32_t slot;
  uint32_t issued;
  uint32_t entryLive;           // live values where the block begins
  uint32_t live;
  uint32_t maxLive;
  uint32_t limitA;
  uint32_t limitB;
  uint32_t groupLimit;
  ScMachineInstr* before;       // the rebuilt list's neighbours
  ScMachineInstr* after;
  ScMachineInstr* oldFirst;
  ScMachineInstr* oldLast;
  ScMachineInstr* last;         // the rebuilt list's last, null while empty
  // Pressure set-up: a mark per range of the register file (reused by
  // every block) and the reads of ranges in the block.
  uint8_t* rangeMarks;
  uint32_t rangeMarkCapacity;
  ScRangeReader* readers;
  uint32_t readerCount;
  uint32_t readerCapacity;
  uint32_t idleSlots;           // stall slots in a row with every ready node a candidate
  // Texture records: the consumer lists of the block's texture work (and
  // the block's first record) and the records on the current list.
  int32_t* consumerNodes;
  uint32_t consumerNodeCount;
  uint32_t consumerNodeCapacity;
  ScTextureRecord* records;
  uint32_t recordCount;
  uint32_t recordCapacity;
  // Register groups (per-component form): per group the live components
  // (bits 0-3) and the node that started it (-1 live on entry), and how
  // many groups have a live component.
  uint8_t* liveGroups;
  int32_t* groupOwners;
  uint32_t groupCount;
  uint32_t liveGroupCount;
  // Per range of the block: its last reader and the node that starts it
  // (-1 none), rangeMarkCapacity each.
  int32_t* rangeLast;
  int32_t* rangeStarter;
  // Phase 2: the nodes defining and the nodes reading grouped ranges since
  // the other list was last added to.
  int32_t* definers;            // kScGroupListEntries at first, growing by as many
  int32_t* groupReaders;
  uint32_t definerCount;
  uint32_t groupReaderCount;
  uint32_t lastList;            // 1 the definers, 2 the readers, 0 neither yet
  int32_t stallCounter;         // slots left empty in phase 1 of two, -1 none
  // Whole-register form: every range the block touches is a register group
  // of its own (its number per range, -1 none, rangeMarkCapacity entries),
  // with one live bit per group and a second bit per group.
  int32_t* rangeGroups;
  uint8_t* wholeGroups;
  // The slot counter the block's last instruction recorded: at its issue,
  // when it is a stall at its insertion, and in phase 1 of two when the
  // stall counter starts behind it. An undo takes the counter back to the
  // record of the instruction before the first one undone.
  uint32_t lastSlot;
  uint32_t definerCapacity;
  uint32_t groupReaderCapacity;
};

// ---- the driver ----
// Schedules every block of the function reachable from its entry; 0 or a
// negative code. Sets workspace flag 0x400.
int32_t scScheduleAcrossBlocks(ScCompileState* state, uint32_t function);
// A fresh state, or null when out of memory.
ScAcrossState* scInitScheduleStateAcross(ScCompileState* state);
// Frees the state and its lists.
void scReleaseScheduleState(ScAcrossState* state);
// Frees the definer and reader lists of a second ordering.
void scFreeGroupLists(ScAcrossState* state);
// Frees the block's tables; with `full` also resets what the instructions
// of the block hold for the scheduler.
void scResetBlockAcross(uint32_t block, uint32_t function, ScAcrossState* state, uint32_t full);
// Takes the first instructions of block `next` into the end of `block`
// (at most six issue slots, stopping after flow control), numbering them
// 1, 2, ... in their borrowed-group field; the count taken.
uint32_t scBorrowAcross(ScCompileState* state, uint32_t function, uint32_t block, uint32_t next);

// ---- the dependence graph ----
// The block's graph in the current phase: nodes, tagged edges, levels,
// the ready list and its copy, the root copy; 0 or out of memory.
int32_t scBuildGraphAcross(uint32_t block, uint32_t function, ScAcrossState* state);
// Numbering from the roots, the reachability matrix, priorities (the
// largest successor priority + edge latency, + 300 for texture-unit work),
// texture depths, then the pressure set-up; 0 or out of memory.
int32_t scPrepareAcross(uint32_t block, uint32_t function, ScAcrossState* state);
// Adds edge f -> t as `edge` gives it. Guarded: no edge when f and t
// already reach each other, t leaves the ready lists at its first
// predecessor, and levels, reachability, texture depths and priorities
// follow (*levelChanged 1 when t's level rose). An edge to a group member
// also binds f to the member's head.
int32_t scInsertEdgeAcross(ScAcrossState* state, int32_t from, int32_t to, const ScPendingEdge& edge,
                           uint32_t* levelChanged, uint32_t guarded);
// A guarded ordering edge (kind 4, tag 5, latency 0).
int32_t scAddOrderEdgeAcross(ScAcrossState* state, int32_t from, int32_t to, uint32_t* levelChanged);
// 1 when node `to` can be reached from node `from` (itself included).
uint32_t scReaches(const ScAcrossState* state, int32_t from, int32_t to);

// ---- live-range pressure ----
// The ranges live where the block begins (state entryLive), the order
// edges from every reader of a range that ends in the block to its last
// reader, and the ranges each instruction starts and ends; 0 or out of
// memory.
int32_t scComputeLiveRanges(uint32_t function, uint32_t block, ScAcrossState* state);
// Each node's pressure delta settled (0 for borrowed nodes) and copied.
void scClassifyRangePressure(uint32_t block, uint32_t function, ScAcrossState* state);
// The per-level counts of the nodes not borrowed and not issued (texture-
// unit work one level lower); `recount` after levels changed. 0 or out of
// memory.
int32_t scCountLevelsAcross(uint32_t block, uint32_t function, ScAcrossState* state, uint32_t recount);
// The live count after node `node` issues (undo 0; an undo restores the
// counts the node saved), and its per-level count taken out (add 0) or put
// back (add 1).
void scApplyRangeCount(uint32_t undo, int32_t node, ScAcrossState* state);
void scAdjustLevelCount(int32_t node, ScAcrossState* state, uint32_t add);
// The block's texture records, made when the level counts are first
// taken: each texture instruction's consumer list (the unit work that reads
// its result, each counting the texture work it waits for) and the first
// record, the unit work with second-flag-word bit 0x40000 (each counting
// 1). 0 or out of memory.
int32_t scMakeTextureRecords(ScAcrossState* state);
// When node `node` issues (undo 0) with the unit flag, the unit work listed
// in the current records (but itself and borrowed work) counts down and at
// 0 loses the unit flag; texture work then pushes its own record. An undo
// (in reverse issue order) reverses both. 0 or out of memory.
int32_t scUpdateTextureRecords(int32_t node, ScAcrossState* state, uint32_t undo);

// ---- register groups ----
// What issuing node `node` does to the live register groups (per-component
// form; 0 in the whole-register form and for borrowed work): the number of
// groups that become live minus the number that die. `count` only counts
// against the live-group bits, `undo` reverses an earlier apply, and
// neither applies (bits set, owners taken). With `marks` only the reads
// that end their range and the results that start one count; without, every
// general-register result and read. *resultGroup (-1 none) and
// readGroups[0-2] (-1 none) give the groups of the result and the reads.
int32_t scRangeCount(int32_t node, ScAcrossState* state, uint32_t undo, uint32_t count, uint32_t marks,
                     int32_t* resultGroup, int32_t* readGroups);
// b's position minus a's inside their instruction group when both belong
// to the same group; else 0.
int32_t scGroupDistance(const ScMachineInstr* a, const ScMachineInstr* b);
// 1 when range `range` counts by register group (its first value grouped,
// per-component form); *group and *component its group and component.
uint32_t scRangeGroup(const ScCompileState* state, int32_t range, uint32_t* group, uint32_t* component);
// Allocates the live-group bits and owners and marks the groups of the
// ranges live on entry (owner -1); 0 or out of memory.
int32_t scMarkLiveGroups(ScAcrossState* state);
// Frees the live-group bits and owners.
void scFreeLiveGroups(ScAcrossState* state);

// ---- the issue loop and the post pass ----
// Rebuilds the block's list in issue order with stalls in the empty slots,
// keeping the live count under limit A (the count at entry + 16) by
// undoing and reordering; 0 or out of memory.
int32_t scIssueBlockAcross(uint32_t function, uint32_t block, ScAcrossState* state);
// Over the block and the following blocks whose link word is set: fixed
// stalls behind texture and ordered-write work, the slot behind
// transcendental work, the index-register reloads; 0 or out of memory.
int32_t scPostPassAcross(uint32_t block, uint32_t function, ScAcrossState* state);

}  // namespace zticd
