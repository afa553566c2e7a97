// Branch predication: a function's branches become writes of predicate
// registers and the blocks they controlled run guarded by those registers,
// merged into one straight-line block. BREAK and conditional returns clear
// predicates, predicated loops keep only their loop end (which repeats
// while the loop's break predicate holds), and skip jumps are put back over
// long guarded regions. The classes and predicates come from the control
// dependence analysis (sc_control_dependence.h).
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/ir/sc_control_dependence.h"

namespace zticd {

// Predicate ids above this go raw into the second guard slot.
constexpr uint32_t kScRawPredicateIds = 16384;

// Rewrites one function (its classes assigned, `pool` its id pool); 0 or
// out of memory (the function is then left partly rewritten).
int32_t scPredicateFunction(ScCompileState* state, uint32_t function, ScIdPool* pool);

// The analysis over every function reached from the main one, then the
// rewrite of every function in index order; the pools are freed at the end.
int32_t scConvertBranchesToPredicates(ScCompileState* state);

}  // namespace zticd
