/*
 * Turns the call instructions of each function into linked call lists and derives from them how
 * deep, how recursive and how reachable a function is. scAnalyseCallGraph drives this: it adds the
 * edges, walks the paths from function 0, spreads the results through work marks and then empties
 * the lists again. The two order walks at the end read the same lists, so they need them filled
 * anew. The steps use walkMark in turn as path mark, work mark and visited mark, so each relies on
 * the state the marks were left in.
 */
#include "compiler/ir/sc_call_graph.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

constexpr uint32_t kUnbounded = 0xFFFFFFFFu;
constexpr uint32_t kDeepCallDepth = 32;

bool isCall(const ScCompileState* state, const ScInstr* instr) {
  // Bits 8 to 15 hold the major version, which picks the opcode numbering: 0x0300 gives 3 and ids
  // 25 and 26, 0x0500 gives 5 and ids 132 and 133.
  const uint32_t major = state->version >> 8 & 0xFF;
  if (major < 4) return instr->opcodeId == 25 || instr->opcodeId == 26;
  return instr->opcodeId == 132 || instr->opcodeId == 133;
}

// The first function whose label is the call's; the function count when none.
uint32_t calleeOf(const ScCompileState* state, const ScInstr* call) {
  // Opcode 133 has another operand ahead of its label, so the label is in operand 1; the other
  // calls have it in operand 0.
  const uint32_t label = call->opcodeId == 133 ? call->operands[1].registerNumber : call->operands[0].registerNumber;
  for (uint32_t f = 0; f < state->functionCount; ++f)
    if (state->functions[f].label == label) return f;
  return state->functionCount;
}

// The first function with its walk mark set, cleared; -1 when none.
int32_t takeFlagged(ScCompileState* state) {
  // Starting at 0 each time finds a function marked during processing even when its index is
  // lower.
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    if (state->functions[f].walkMark) {
      state->functions[f].walkMark = 0;
      return static_cast<int32_t>(f);
    }
  }
  return -1;
}

}  // namespace

void scResetFunctionLinks(ScCompileState* state) {
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    state->functions[f].callersHead = -1;
    state->functions[f].calleesHead = -1;
  }
  if (state->workspace) state->workspace->callEdgeCount = 0;
}

// Walks paths, not functions: the mark is cleared on the way out, so a function reached by two
// paths is walked twice and its minimum and maximum see both depths.
void scWalkCallPaths(ScCompileState* state, ScCallPath* path) {
  const uint32_t d = path->top;
  const uint32_t f = path->functions[d];
  ScFunction& fn = state->functions[f];
  if (fn.walkMark == 1) {
    // A cycle: every function above f's earlier entry recurses.
    uint32_t earlier = d;
    while (earlier > 0 && path->functions[--earlier] != f) {
    }
    // For the path 0, 1, 2, 1 the earlier entry is at 1, so functions 1 and 2 are marked, with bit
    // 1 set in the row of 2 and bit 2 in the row of 1.
    for (uint32_t i = d; i > earlier; --i) {
      const uint32_t g = path->functions[i];
      state->functions[g].flags |= kScFunctionRecursive;
      state->functions[g].maxCallDepth = kUnbounded;
      if (uint32_t* row = state->functions[path->functions[i - 1]].recursionRow) row[g / 32] |= 1u << (g % 32);
    }
    return;
  }
  if (d < fn.minCallDepth) fn.minCallDepth = d;
  if (d > fn.maxCallDepth) fn.maxCallDepth = d;
  fn.walkMark = 1;
  for (int32_t e = fn.calleesHead; e != -1; e = state->workspace->callEdges[e].next) {
    path->functions[++path->top] = state->workspace->callEdges[e].otherFunction;
    scWalkCallPaths(state, path);
    --path->top;
  }
  fn.walkMark = 0;
}

// The starting function is flagged only if a cycle leads back to it; the mark keeps the climb from
// following that cycle again.
void scMarkDeepCallers(ScCompileState* state, uint32_t function) {
  ScFunction& fn = state->functions[function];
  fn.walkMark = 1;
  for (int32_t e = fn.callersHead; e != -1; e = state->workspace->callEdges[e].next) {
    const uint32_t caller = state->workspace->callEdges[e].otherFunction;
    state->functions[caller].flags |= kScFunctionDeepCall;
    if (!state->functions[caller].walkMark) scMarkDeepCallers(state, caller);
  }
  fn.walkMark = 0;
}

int32_t scAnalyseCallGraph(ScCompileState* state) {
  const uint32_t n = state->functionCount;
  ScFunction* fns = state->functions;
  // 1. The calls of every function.
  for (uint32_t f = 0; f < n; ++f) {
    fns[f].walkMark = 0;
    for (ScInstr* i = fns[f].firstInstr; i && i != fns[f].lastInstr; i = i->next) {
      if (!isCall(state, i)) continue;
      const uint32_t callee = calleeOf(state, i);
      if (callee < n) scAddBlockEdge(state, f, callee, i->blockIndex, i->blockIndex);
    }
  }
  // 2, 3. Every call path from the main body.
  void* memory = nullptr;
  // A path holds at most n distinct functions plus the one that closes a cycle, and 2 * n covers n
  // + 1 entries from n = 1 on.
  if (scAllocMemory(2 * n * sizeof(uint32_t), &memory, state->options) != kScOk) {
    scResetFunctionLinks(state);
    return kScOutOfMemory;
  }
  ScCallPath path{static_cast<uint32_t*>(memory), 0};
  path.functions[0] = 0;
  scWalkCallPaths(state, &path);
  // 4. What a recursive function calls has no bound either.
  for (uint32_t f = 0; f < n; ++f) fns[f].walkMark = (fns[f].flags & kScFunctionRecursive) ? 1 : 0;
  for (int32_t f; (f = takeFlagged(state)) != -1;) {
    for (int32_t e = fns[f].calleesHead; e != -1; e = state->workspace->callEdges[e].next) {
      ScFunction& callee = fns[state->workspace->callEdges[e].otherFunction];
      // A function is raised and marked at most once, which ends the loop even on cycles.
      if (callee.maxCallDepth == kUnbounded) continue;
      callee.maxCallDepth = kUnbounded;
      callee.walkMark = 1;
    }
  }
  // 5. Reachability from the main body.
  for (uint32_t f = 0; f < n; ++f) {
    fns[f].flags = f == 0 ? fns[f].flags | kScFunctionReachable : fns[f].flags & ~kScFunctionReachable;
    fns[f].walkMark = f == 0 ? 1 : 0;
  }
  for (int32_t f; (f = takeFlagged(state)) != -1;) {
    for (int32_t e = fns[f].calleesHead; e != -1; e = state->workspace->callEdges[e].next) {
      ScFunction& callee = fns[state->workspace->callEdges[e].otherFunction];
      if (callee.flags & kScFunctionReachable) continue;
      callee.flags |= kScFunctionReachable;
      callee.walkMark = 1;
    }
  }
  // 6. A subroutine nothing reaches keeps its first and last instruction.
  for (uint32_t f = 0; f < n; ++f) {
    ScFunction& fn = fns[f];
    if ((fn.flags & kScFunctionReachable) || !fn.firstInstr || !fn.lastInstr || fn.firstInstr == fn.lastInstr) continue;
    fn.firstInstr->next = fn.lastInstr;
    fn.lastInstr->prev = fn.firstInstr;
  }
  // 7, 8. Callers of functions deeper than 32 calls.
  for (uint32_t f = 0; f < n; ++f) fns[f].walkMark = 0;
  for (uint32_t f = 0; f < n; ++f)
    if (fns[f].maxCallDepth > kDeepCallDepth) scMarkDeepCallers(state, f);
  // 9.
  uint32_t least = kUnbounded;
  for (uint32_t f = 0; f < n; ++f)
    if ((fns[f].flags & kScFunctionRecursive) && fns[f].minCallDepth < least) least = fns[f].minCallDepth;
  // Stays 0xFFFFFFFF when no function recurses.
  state->workspace->minRecursiveDepth = least;
  // 10.
  scResetFunctionLinks(state);
  scFreeMemory(&memory, state->options);
  return kScOk;
}

// The marks stay set, so walkMark must be clear beforehand. If 0 calls 2 and then 1, and 1 also
// calls 2, the list is 0, 2, 1.
void scCollectCallOrder(ScCompileState* state, uint32_t function, uint32_t* out, uint32_t* count) {
  ScFunction& fn = state->functions[function];
  if (fn.walkMark) return;
  fn.walkMark = 1;
  out[(*count)++] = function;
  for (int32_t e = fn.calleesHead; e != -1; e = state->workspace->callEdges[e].next)
    scCollectCallOrder(state, state->workspace->callEdges[e].otherFunction, out, count);
}

void scVisitCallees(ScCompileState* state, uint32_t function, uint32_t* out, uint32_t* count) {
  ScFunction& fn = state->functions[function];
  if (fn.walkMark) return;
  fn.walkMark = 1;
  for (int32_t e = fn.calleesHead; e != -1; e = state->workspace->callEdges[e].next) {
    const ScCallEdge& edge = state->workspace->callEdges[e];
    if (!edge.dead) scVisitCallees(state, edge.otherFunction, out, count);
  }
  // Written after its callees, so the chain 0, 1, 2 comes out as 2, 1, 0.
  out[(*count)++] = function;
}

}  // namespace zticd
