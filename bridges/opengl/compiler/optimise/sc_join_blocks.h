// Join-block duplication of the cross-block optimisation: a join block of
// a two-armed branch whose merges hide a constant 0 that one arm brings is
// copied into the arm that jumps to it, its own instructions move into the
// arm that falls through, and it is left empty, so that the next
// propagation round sees each arm's values apart. The single-assignment
// view and the value graph are updated in place; the blocks' successor and
// predecessor fields are stale until the pass rebuilds them.
#pragma once

#include <cstdint>

#include "compiler/ir/sc_ssa_form.h"

namespace zticd {

constexpr uint32_t kScOptionBDuplicateJoins = 0x800;

// Every qualifying join block once: 0 when something was duplicated (the
// workspace's flow-changed bit is then set), 1 when nothing was or option B
// 0x800 is clear, out of memory (the program is then partly changed).
int32_t scDuplicateJoinBlocks(ScSsaForm* form);

// Removes from the values that block b of function f defines their uses by
// merge records of block k.
void scDropMergeUses(ScSsaForm* form, uint32_t function, uint32_t b, uint32_t k);
// New merges at k for the values of k used outside it, fed from each
// predecessor by the instruction at a position (its version field, turned
// into the defining copy by the caller); the outside uses read the merges.
int32_t scAddJoinMerges(ScSsaForm* form, uint32_t function, uint32_t k);
// Copies k's instructions into arm1 in place of arm1's jump into k.
int32_t scCopyJoinBlock(ScSsaForm* form, uint32_t function, uint32_t arm1, uint32_t k);
// Gives k's instructions to arm2, which falls through into k.
int32_t scMergeJoinBlock(ScSsaForm* form, uint32_t function, uint32_t arm2, uint32_t k);

}  // namespace zticd
