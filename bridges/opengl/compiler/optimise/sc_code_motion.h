// Redundancy elimination across blocks: every lexically equal computation of
// the program forms an expression class, and block-level bit sets decide
// where a class's value is computed into a shared register (insert) and
// where a computation reads that register instead (replace). Loops are
// summarised by their pre-header, so a computation whose operands a loop
// never changes moves in front of the loop. Before it, values computed
// only from constant slots and literals are computed again at the start of
// the blocks that read them (rematerialisation), so that no register has
// to carry them across blocks.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// The nine sets of one block, in this order; each of
// ((class count + 31) >> 5) + 1 words.
enum ScClassSet : uint32_t {
  kScSetTransparent,
  kScSetAnticipatedLocally,
  kScSetAnticipated,
  kScSetUnprovided,
  kScSetLater,
  kScSetLatest,
  kScSetIsolated,
  kScSetInsert,
  kScSetReplace,
  kScClassSetCount
};

// Flag word B of an instruction rematerialisation inserted or had to keep:
// it stays out of the expression classes.
constexpr uint32_t kScInsertedMark = 0x8000;

// The classes of the program in the available table: 0 or out of memory.
int32_t scCollectExpressionClasses(ScCompileState* state);
// Edge splitting and loop pre-headers: 0 or out of memory.
int32_t scSplitBlocksForMotion(ScCompileState* state);
// One round of classes, sets and code motion; `changed` is set when an
// instruction moved. 0, or out of memory when the round could not start.
int32_t scMoveRedundantExpressions(ScCompileState* state, uint32_t* changed);
// The pass (option word A bit 0x8 with 0x40): 0 or a failure code.
int32_t scEliminateRedundancyAcrossBlocks(ScCompileState* state);

// Rematerialisation of constant-only values (file 0's value table built and
// selected): 0 or out of memory.
int32_t scRematerialiseConstantValues(ScCompileState* state);

}  // namespace zticd
