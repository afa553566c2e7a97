// Bit-set data-flow problems over the blocks of a program and the solvers
// that evaluate them. A set of n elements is (n + 31) / 32 words, element i
// being bit i % 32 of word i / 32. A problem is three operations on sets
// (transfer, meet, init); the six problems stand in one constant table
// whose address the compile state keeps, and a solver takes a problem's
// index. Each block of a solved function has a visit record in the
// function's flow table: its two local sets (filled by the pass that poses
// the problem) and its solved set.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

struct ScBlockVisit {
  uint32_t block;
  uint32_t pad0;
  uint32_t* setA;     // the block's first local set (gen: touched values that hold at its boundary)
  uint32_t* setB;     // its second local set (kill: every value it touches)
  uint32_t* setC;     // the solved set (forward: at the start, backward: at the end)
  uint32_t queued;    // 1 while the block waits to be solved
  uint32_t deferred;  // taken after every other queued record
};
static_assert(sizeof(ScBlockVisit) == 40);

// transfer (accumulator, record being solved, neighbour's record, words):
// folds the neighbour's contribution in. meet (accumulator, source set,
// record being solved or none, words): folds a whole set in, at calls.
// init (set, words): the problem's starting value; 0 for empty, -1 full.
using ScFlowTransferFn = void (*)(uint32_t* d, const ScBlockVisit* solved, const ScBlockVisit* n, uint32_t words);
using ScFlowMeetFn = void (*)(uint32_t* d, const uint32_t* s, const ScBlockVisit* solved, uint32_t words);
using ScFlowInitFn = int32_t (*)(uint32_t* set, uint32_t words);

struct ScDataflowProblem {
  uint32_t id;
  uint32_t pad0;
  ScFlowTransferFn transfer;
  ScFlowMeetFn meet;
  ScFlowInitFn init;
};
static_assert(sizeof(ScDataflowProblem) == 32);

constexpr uint32_t kScDataflowProblems = 6;
extern const ScDataflowProblem kScDataflowProblemTable[kScDataflowProblems];

uint32_t scFlowWords(uint32_t bits);

void scFlowTransfer0(uint32_t* d, const ScBlockVisit* solved, const ScBlockVisit* n, uint32_t words);
void scFlowTransfer1(uint32_t* d, const ScBlockVisit* solved, const ScBlockVisit* n, uint32_t words);
void scFlowTransfer2(uint32_t* d, const ScBlockVisit* solved, const ScBlockVisit* n, uint32_t words);
void scFlowTransfer3(uint32_t* d, const ScBlockVisit* solved, const ScBlockVisit* n, uint32_t words);
void scFlowTransfer4(uint32_t* d, const ScBlockVisit* solved, const ScBlockVisit* n, uint32_t words);
void scFlowTransfer5(uint32_t* d, const ScBlockVisit* solved, const ScBlockVisit* n, uint32_t words);
void scFlowMeetUnion(uint32_t* d, const uint32_t* s, const ScBlockVisit* solved, uint32_t words);
void scFlowMeetIntersect(uint32_t* d, const uint32_t* s, const ScBlockVisit* solved, uint32_t words);
void scFlowMeetIntersectMasked(uint32_t* d, const uint32_t* s, const ScBlockVisit* solved, uint32_t words);
int32_t scFlowInitEmpty(uint32_t* set, uint32_t words);
int32_t scFlowInitFull(uint32_t* set, uint32_t words);

// The functions a solve visits, in the order every sweep takes them.
struct ScFunctionOrder {
  const uint32_t* functions;
  uint32_t count;
};

// Forward across functions: each record's setC becomes the block's in set;
// function 0 enters with `entrySet`. Backward across functions: setC
// becomes the block's out set; function 0 leaves with `exitSet`. Each
// function's flow table holds its records and its entry and exit sets. 0,
// or 0x8007000E when the scratch set cannot be had (nothing changed).
int32_t scSolveFlowForValues(uint32_t problem, ScCompileState* state, const ScFunctionOrder* order, uint32_t bits,
                             const uint32_t* entrySet);
int32_t scSolveFlowForFunction(uint32_t problem, ScCompileState* state, const ScFunctionOrder* order, uint32_t bits,
                               const uint32_t* exitSet);
// Backward inside one function with problem 0; the predecessors of
// `startBlock` start from `startSet`.
int32_t scSolveFlowForBlocks(uint32_t function, ScCompileState* state, ScBlockVisit* records, uint32_t count,
                             uint32_t bits, const uint32_t* startSet, int32_t startBlock);

}  // namespace zticd
