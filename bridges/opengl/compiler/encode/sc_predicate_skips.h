// Skip jumps over predicated regions, and the texture-dependency depth:
// for every machine instruction, the number of texture instructions on the
// longest chain of values that ends at it.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

constexpr uint32_t kScSkipWord = 0x81021D00;
constexpr uint32_t kScKindSkip = 18;
constexpr uint32_t kScPredicateRegisterBase = 20480;  // predicate id n: register n + 20480
constexpr uint32_t kScMaxSkipPredicates = 64;

// One predicate id's skip over the region its predicate guards.
struct ScSkipRecord {
  ScMachineInstr* skip;
  ScMachineInstr* target;  // where the region ends (the skip's jump target)
  uint32_t size : 31;      // component operations in the region
  uint32_t loop : 1;       // a loop's region
};
static_assert(sizeof(ScSkipRecord) == 24);

// Skip jumps in front of predicated regions of one function, after branch
// predication: a region whose predicate is false is jumped over; regions
// of 8 components or fewer keep no skip. `written` holds the ids whose
// predicate writes were emitted (64-bit words). Nothing happens unless
// option word A bit 0x400 is set and the function uses at most 64 ids.
// `pool` holds the blocks' dependence lists.
// 0 or 0x8007000E (the skips made so far stay).
struct ScIdPool;
int32_t scInsertPredicateSkips(ScCompileState* state, uint32_t function, const uint64_t* written, const ScIdPool* pool);
// A return block of a function that runs under a function predicate gets
// a skip to the function's last instruction on the inverse of `predicate`.
int32_t scAddReturnSkip(ScCompileState* state, uint32_t function, uint32_t block, const ScMachineOperand& predicate);

// Operation fields of the texture class.
bool scIsTextureOperation(uint32_t opcodeWord);

// Recounts the depths of every machine instruction of every function from
// register file 0's value table (built by the caller); the depths are
// cleared first, so a second count gives the same values. 0, or
// 0x8007000E when the scratch index cannot be had (depths then all 0).
int32_t scCountTextureDepth(ScCompileState* state);

}  // namespace zticd
