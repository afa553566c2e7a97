// Control dependence and predicate classes: which predicate register guards
// which block once a function's branches become predicate writes. The
// analysis works on the machine-level block graph of each function: the
// post-dominators, the branches every block depends on, and classes of
// blocks with the same (or exactly the opposite) dependence, plus the
// predicates of loops that break and of functions that are called or
// return under a condition.
//
// Sets are short lists of small integers (block indices, signed block
// indices, predicate ids) kept in one growable node pool per function. A
// signed block index +b names the path through successor slot 0 of branch
// block b, -b the path through slot 1.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

struct ScIdNode {
  int32_t value;
  int32_t next;   // node index, -1 at the end
  uint32_t flag;
};
static_assert(sizeof(ScIdNode) == 12);

struct ScIdPool {
  ScIdNode* nodes;
  uint32_t count;
  uint32_t capacity;
};
static_assert(sizeof(ScIdPool) == 16);

constexpr uint32_t kScIdPoolGrowth = 128;

// Block flag bits of the analysis and of the rewrite that follows it.
constexpr uint32_t kScBlockHasClass = 0x80;
constexpr uint32_t kScBlockBreakPredicate = 0x100;
constexpr uint32_t kScBlockControlled = 0x200;     // set by the rewrite
constexpr uint32_t kScBlockControlledReturn = 0x400;
constexpr uint32_t kScBlockKeepsBranch = 0x1000;   // a real branch stays; left alone here
// Function predicates are numbered from here on.
constexpr uint32_t kScFunctionPredicateBase = 10240;

// The list header words.
constexpr uint32_t kScIdCount = 0, kScIdFirst = 1, kScIdLast = 2;

// A fresh pool of 128 nodes; 0 or out of memory.
int32_t scIdPoolInit(ScIdPool* pool, const ScCompileOptions* options);
void scIdPoolFree(ScIdPool* pool, const ScCompileOptions* options);
void scIdListClear(ScIdList* list);

int32_t scIdListAppend(ScIdPool* pool, ScIdList* list, int32_t value, uint32_t flag, const ScCompileOptions* options);
void scIdListRemove(ScIdList* list, ScIdPool* pool, int32_t value);
uint32_t scIdListContains(const ScIdList* list, int32_t value, const ScIdPool* pool);
// Target ends up holding the source's values in order; its nodes are
// reused and more are appended when needed.
int32_t scIdListCopy(const ScIdList* source, ScIdList* target, ScCompileState* state, ScIdPool* pool);
uint32_t scIdListEqual(const ScIdList* a, const ScIdList* b, const ScIdPool* pool);
uint32_t scIdListIsSubset(const ScIdList* a, const ScIdList* b, const ScIdPool* pool);
uint32_t scIdListIsNegatedSubset(const ScIdList* a, const ScIdList* b, const ScIdPool* pool);
void scIdListIntersect(ScIdPool* pool, ScIdList* target, const ScIdList* other);
// Bit 0: a node holds the value with flag 0; bit 2: with flag 1; bit 1: a
// node holds its negation.
uint32_t scIdListLookup(const ScIdList* list, const ScIdPool* pool, int32_t value);

// Per-function steps; each 0 or out of memory.
int32_t scPrepareLoopReturns(ScCompileState* state);
int32_t scComputePostDominators(ScCompileState* state, uint32_t function, ScIdPool* pool);
int32_t scComputeControlDependence(ScCompileState* state, uint32_t function, ScIdPool* pool);
// `nextId` is the compile's predicate counter; it keeps growing across the
// functions of one compile.
int32_t scAssignPredicateClasses(ScCompileState* state, uint32_t function, ScIdPool* pool, uint32_t* nextId);
int32_t scFindPredicatesLiveAtEntry(ScCompileState* state, uint32_t function, ScIdPool* pool);
int32_t scInheritLoopPredicates(ScCompileState* state, uint32_t function);

// The whole analysis over every function reached from the main one, in
// call order; `pools` has one pool per function (cleared on entry, to be
// freed by the caller with scFreeControlDependence).
int32_t scAnalyseControlDependence(ScCompileState* state, ScIdPool* pools, uint32_t* nextId);
void scFreeControlDependence(ScCompileState* state, ScIdPool* pools);

// The ids a function's predicates use.
inline uint32_t& scPredicateCount(ScFunction& fn) { return fn.passWords[6]; }

}  // namespace zticd
