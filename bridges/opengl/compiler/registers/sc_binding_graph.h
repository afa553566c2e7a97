// The binding graph the two binding passes colour: one node per range of the
// current register file, the interference and co-read bit matrices, and the
// spill costs that decide which node leaves the graph when none is trivially
// colourable. Nodes are referred to by index; node i stands for range i.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Node state bits.
constexpr uint32_t kScNodeRemoved = 0x1;
constexpr uint32_t kScNodeFailed = 0x2;
constexpr uint32_t kScNodeSplitCopy = 0x4;
constexpr uint32_t kScNodeOutputCopySource = 0x8;
constexpr uint32_t kScNodePartialWritePartner = 0x10;

constexpr uint32_t kScNeverSpill = 0xFFFFFFFF;
constexpr uint32_t kScSpillMoveWord = 0xD003132A;  // the plain MOV of spill code

struct ScBindNode {
  uint32_t degree;            // neighbours left in the working matrix
  uint32_t state;             // kScNode* bits
  uint32_t registerCode;      // of the range's first entry
  uint32_t pad0;
  ScMachineInstr* splitInstr; // a split copy: the instruction its copy precedes
  int32_t colour;             // -1 none
  uint32_t range;
  uint32_t spillCost;         // kScNeverSpill: never chosen
  uint32_t flags;             // entry flags of one entry of the range
  ScBindNode* nextInArray;
};
static_assert(sizeof(ScBindNode) == 48);

struct ScBindArray {
  ScBindNode* firstNode;
  uint32_t arrayNumber;
  uint32_t nodeCount;
  int32_t identifier;         // -1 the array of indexed inputs
  uint32_t inputMapped;       // 1 when the identifier is -1
};
static_assert(sizeof(ScBindArray) == 24);

struct ScBindGraph {
  ScBindNode* nodes;
  uint32_t* interference;     // capacity rows of scBindRowWords(capacity) words
  uint32_t* coRead;
  uint32_t* coloured;
  uint32_t capacity;
  uint32_t nodeCount;
  uint32_t groupedRangeCount;
  uint32_t liveInRangeCount;
  uint32_t arrayNodeCount;
  uint32_t failedCount;
  ScBindArray* arrays;        // file 0 only, by array number
  uint32_t arrayCount;
  uint32_t inputMappedArray;
};
static_assert(sizeof(ScBindGraph) == 72);

constexpr uint32_t scBindRowWords(uint32_t capacity) { return (capacity + 31) / 32; }
inline uint32_t* scBindRow(uint32_t* matrix, const ScBindGraph* g, uint32_t i) {
  return matrix + static_cast<size_t>(i) * scBindRowWords(g->capacity);
}
inline bool scBitSet(const uint32_t* set, uint32_t i) { return (set[i >> 5] >> (i & 31) & 1) != 0; }

// Node i from range i of the current file (the range's node index becomes i).
void scInitBindNode(ScCompileState* state, ScBindGraph* graph, uint32_t i);
// Joins a and b in the interference matrix; degrees grow with a new edge.
void scAddGraphEdge(ScBindGraph* graph, uint32_t a, uint32_t b);
// Takes node i out of the working matrix.
void scRemoveGraphNode(ScBindGraph* graph, uint32_t i);
// The members of a group by component position, -1 where none.
void scFindGroupNodes(const ScBindGraph* graph, uint32_t group, int32_t out[4]);
// The node of the value `instr` reads under `code`, -1 none.
int32_t scNodeOfSourceValue(ScCompileState* state, const ScMachineInstr* instr, uint32_t code);
// The spill cost of every node; 0, or out of memory (costs left as they were).
int32_t scEstimateSpillCosts(ScCompileState* state, ScBindGraph* graph, uint32_t spillMoveWord);
// The node to remove when none is trivially colourable: the first with the
// smallest cost / degree among those without `excludedFlags`; 0 when none.
uint32_t scChooseSpillNode(const ScBindGraph* graph, uint32_t excludedFlags);

// ---- storage and interference ----
// Capacity twice the node count; 0 or out of memory (nothing left allocated).
int32_t scAllocBindGraph(ScCompileState* state, ScBindGraph* graph);
int32_t scFreeBindGraph(ScBindGraph* graph, ScCompileState* state);
// The interference edges from the blocks' live-out sets; 0 or out of memory.
int32_t scBuildInterference(ScCompileState* state, ScBindGraph* graph);
// The backward live-node step of one instruction.
void scUpdateLiveNodes(ScCompileState* state, ScMachineInstr* instr, uint32_t* live, uint8_t* masks);
// The edges of one definition of `code` by `instr` (an indexable array's).
void scAddDefinitionInterference(ScCompileState* state, ScBindGraph* graph, uint32_t* live, uint8_t* masks,
                                 ScMachineInstr* instr, uint32_t code, uint32_t predicateFile);
// Pairs of nodes one instruction reads together.
void scFillCoReadMatrix(ScCompileState* state, ScBindGraph* graph);
// Whole-register form: writes that would overtake a texture result still
// being delivered get flag 0x10.
void scMarkTextureWriteHazards(ScCompileState* state);

}  // namespace zticd
