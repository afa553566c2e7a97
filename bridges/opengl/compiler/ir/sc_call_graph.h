// The call graph over a program's functions (function 0 the main body,
// every LABEL a subroutine): call depths, recursion, reachability from the
// main body and the emptying of unreachable subroutines, run once after the
// split; and the two function orders the solvers walk.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// The path of the call walk: function indices, and the index of the top.
struct ScCallPath {
  uint32_t* functions;
  uint32_t top;
};

// 0, or 0x8007000E when the path stack cannot be had (call lists cleared).
// Leaves the call lists empty.
int32_t scAnalyseCallGraph(ScCompileState* state);
void scWalkCallPaths(ScCompileState* state, ScCallPath* path);
void scMarkDeepCallers(ScCompileState* state, uint32_t function);
// Callers before callees along the first path found.
void scCollectCallOrder(ScCompileState* state, uint32_t function, uint32_t* out, uint32_t* count);
// A function after every function it reaches through live calls.
void scVisitCallees(ScCompileState* state, uint32_t function, uint32_t* out, uint32_t* count);
// Every function's call lists empty, the edge count 0.
void scResetFunctionLinks(ScCompileState* state);

}  // namespace zticd
