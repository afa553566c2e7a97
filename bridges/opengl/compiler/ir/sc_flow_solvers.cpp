// The iterative solvers of the data-flow problems: forward and backward
// across the functions of a program (values cross calls through each
// function's entry and exit sets), and backward inside one function. A
// record is recomputed only while it is queued; a changed result queues its
// neighbours, and sweeps repeat until one takes nothing.
#include <cstring>

#include "compiler/ir/sc_dataflow.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

constexpr uint32_t kCallSourceUsed = 0x20000;  // opcode-word bit: the call reads a condition

bool isCallBlock(const ScBlock& b) { return b.controlKind == kScKindCall || b.controlKind == kScKindCallIf; }

// Linear search by block index. Null means the block has no record in this table, and callers then
// leave it out of the solve.
ScBlockVisit* recordOf(ScFlowTable& table, int32_t block) {
  if (block < 0) return nullptr;
  for (uint32_t i = 0; i < table.count; ++i)
    if (table.visits[i].block == static_cast<uint32_t>(block)) return &table.visits[i];
  return nullptr;
}

// Sets a flag instead of adding an entry, so queuing a block twice still solves it once. Blocks
// without a record are ignored.
void queue(ScFlowTable& table, int32_t block) {
  if (ScBlockVisit* r = recordOf(table, block)) r->queued = 1;
}

void queueAll(ScFlowTable& table) {
  for (uint32_t i = 0; i < table.count; ++i) table.visits[i].queued = 1;
}

// For a call, targetBlock holds a function index. A call block with no machine instruction
// resolves to function 0.
uint32_t calleeOf(const ScBlock& callBlock) {
  return callBlock.firstMachineInstr ? static_cast<uint32_t>(callBlock.firstMachineInstr->targetBlock) : 0;
}

// A null set counts as empty. Index 37 tests bit 5 of word 1.
bool inSet(const uint32_t* set, uint32_t index) { return set && (set[index / 32] >> (index % 32) & 1); }

// A call whose callee may not run, or that may return into itself: values
// also pass around it.
bool callMayBeSkipped(const ScCompileState* state, uint32_t caller, const ScBlock& callBlock, bool backward) {
  if (callBlock.controlKind == kScKindCallIf) return true;
  const ScMachineInstr* call = callBlock.firstMachineInstr;
  if (call && (call->opcodeWord & kCallSourceUsed)) return true;
  // Only the backward direction looks at the condition code; any code but 0 and 7 makes the call
  // skippable.
  if (backward && call && call->conditionCode != 0 && call->conditionCode != 7) return true;
  // The caller's recursion row has one bit per function; the callee's bit marks a call that may
  // come back into the caller.
  return inSet(state->functions[caller].recursionRow, calleeOf(callBlock));
}

// What every step of one solve shares. There is a single scratch set, so a step must copy its
// result out before the next one starts.
struct Solve {
  ScCompileState* state;
  const ScDataflowProblem* problem;
  const ScFunctionOrder* order;
  uint32_t words;
  uint32_t* scratch;
};

bool differs(const uint32_t* a, const uint32_t* b, uint32_t words) { return std::memcmp(a, b, words * 4) != 0; }

// ---- forward ----

ScBlockVisit* takeForward(ScFlowTable& table) {
  // Deferred records are passed over first and taken only when no other queued record is left in
  // this function.
  for (uint32_t i = 0; i < table.count; ++i)
    if (table.visits[i].queued && !table.visits[i].deferred) return &table.visits[i];
  for (uint32_t i = 0; i < table.count; ++i)
    if (table.visits[i].queued) return &table.visits[i];
  return nullptr;
}

// Rebuilds the in set of one block in scratch, and only if it differs from setC stores it and
// queues the blocks that read it.
void solveForward(Solve& s, uint32_t f, ScBlockVisit* r) {
  ScFunction& fn = s.state->functions[f];
  const ScWorkspace* ws = s.state->workspace;
  uint32_t* in = s.scratch;
  if (r->block != kScEntryBlock) {
    s.problem->init(in, s.words);
  } else {
    // The entry block gathers from every remaining call site. The result accumulates in entrySet
    // across visits, on top of the value acrossFunctions put there.
    for (int32_t e = fn.callersHead; e != -1; e = ws->callEdges[e].next) {
      const ScCallEdge& edge = ws->callEdges[e];
      ScFunction& caller = s.state->functions[edge.otherFunction];
      if (caller.blocks[edge.callBlock].flags & kScBlockRemoved) continue;
      if (ScBlockVisit* calling = recordOf(caller.flow, edge.callBlock))
        s.problem->transfer(fn.flow.entrySet, r, calling, s.words);
    }
    // Works on a copy, so that folding in predecessors below leaves entrySet alone.
    std::memcpy(in, fn.flow.entrySet, s.words * 4);
  }
  const ScBlock& block = fn.blocks[r->block];
  for (int32_t p : block.predecessors) {
    ScBlockVisit* pr = recordOf(fn.flow, p);
    if (!pr) continue;
    const ScBlock& pred = fn.blocks[p];
    // After a call the values come from the callee's exit set. If the call may be skipped, the
    // call block's own contribution is folded in as well, as if control had passed around the
    // callee.
    if (isCallBlock(pred)) {
      s.problem->meet(in, s.state->functions[calleeOf(pred)].flow.exitSet, r, s.words);
      if (callMayBeSkipped(s.state, f, pred, false)) s.problem->transfer(in, r, pr, s.words);
    } else {
      s.problem->transfer(in, r, pr, s.words);
    }
  }
  // An unchanged set queues nothing, which is what lets the sweeps end. The first comparison is
  // with whatever the posing pass left in setC, as the solver does not initialise it.
  if (!differs(in, r->setC, s.words)) return;
  std::memcpy(r->setC, in, s.words * 4);
  for (int32_t next : block.successors) queue(fn.flow, next);
  if (isCallBlock(block)) {
    const uint32_t callee = calleeOf(block);
    ScFlowTable& calleeFlow = s.state->functions[callee].flow;
    // The callee's entry block reads this block's setC, so a change here makes the callee's
    // records due again.
    queueAll(calleeFlow);
    // In a function that calls itself, the first code block waits until its other queued records
    // are solved.
    if (callee == f)
      if (ScBlockVisit* first = recordOf(calleeFlow, kScFirstCodeBlock)) first->deferred = 1;
  }
  if (r->block == kScExitBlock) {
    // The exit block is its own neighbour here: its transfer applied to its new setC is folded
    // into exitSet, which the blocks after each call site read.
    s.problem->transfer(fn.flow.exitSet, r, r, s.words);
    for (int32_t e = fn.callersHead; e != -1; e = ws->callEdges[e].next) {
      const ScCallEdge& edge = ws->callEdges[e];
      ScFunction& caller = s.state->functions[edge.otherFunction];
      for (int32_t next : caller.blocks[edge.callBlock].successors) queue(caller.flow, next);
    }
  }
}

// ---- backward ----

ScBlockVisit* takeBackward(ScFlowTable& table) {
  for (uint32_t i = 0; i < table.count; ++i)
    if (table.visits[i].queued) return &table.visits[i];
  return nullptr;
}

// Mirror of solveForward: setC is the out set, successors contribute, and the exit block is the
// one that gathers from callers.
void solveBackward(Solve& s, uint32_t f, ScBlockVisit* r) {
  ScFunction& fn = s.state->functions[f];
  const ScWorkspace* ws = s.state->workspace;
  uint32_t* out = s.scratch;
  if (r->block == kScExitBlock) {
    // What holds after a call site is the calling block's out set, so it is met whole into
    // exitSet, without that block's local sets.
    for (int32_t e = fn.callersHead; e != -1; e = ws->callEdges[e].next) {
      const ScCallEdge& edge = ws->callEdges[e];
      if (ScBlockVisit* calling = recordOf(s.state->functions[edge.otherFunction].flow, edge.callBlock))
        s.problem->meet(fn.flow.exitSet, calling->setC, nullptr, s.words);
    }
    std::memcpy(out, fn.flow.exitSet, s.words * 4);
  } else {
    s.problem->init(out, s.words);
  }
  const ScBlock& block = fn.blocks[r->block];
  for (int32_t next : block.successors) {
    ScBlockVisit* sr = recordOf(fn.flow, next);
    if (!sr) continue;
    const ScBlock& succ = fn.blocks[next];
    // Ahead of a call, the callee's entry set tells what flows back; the path around the callee is
    // added when the call may be skipped.
    if (isCallBlock(succ)) {
      s.problem->meet(out, s.state->functions[calleeOf(succ)].flow.entrySet, nullptr, s.words);
      if (callMayBeSkipped(s.state, f, succ, true)) s.problem->transfer(out, r, sr, s.words);
    } else {
      s.problem->transfer(out, r, sr, s.words);
    }
  }
  if (!differs(out, r->setC, s.words)) return;
  std::memcpy(r->setC, out, s.words * 4);
  for (int32_t p : block.predecessors) queue(fn.flow, p);
  // The callee's exit block takes this out set in, so its function has to be solved again.
  if (isCallBlock(block)) queueAll(s.state->functions[calleeOf(block)].flow);
  // A changed entry block updates entrySet, which is read by the predecessors of each call block,
  // not by the call block itself; hence those are queued.
  if (r->block == kScEntryBlock) {
    s.problem->transfer(fn.flow.entrySet, r, r, s.words);
    for (int32_t e = fn.callersHead; e != -1; e = ws->callEdges[e].next) {
      const ScCallEdge& edge = ws->callEdges[e];
      ScFunction& caller = s.state->functions[edge.otherFunction];
      for (int32_t p : caller.blocks[edge.callBlock].predecessors) queue(caller.flow, p);
    }
  }
}

// Common driver of both directions: sets up flags and boundary sets, then sweeps until nothing is
// queued.
int32_t acrossFunctions(uint32_t problem, ScCompileState* state, const ScFunctionOrder* order, uint32_t bits,
                        const uint32_t* startSet, bool backward) {
  const uint32_t words = scFlowWords(bits);
  void* memory = nullptr;
  // Allocated before any table is touched, so a failure leaves the state as it was. At least 4
  // bytes are requested even for an empty set.
  if (scAllocMemory(words ? words * 4 : 4, &memory, state->options) != kScOk) return kScOutOfMemory;
  Solve s{state, &state->dataflowProblems[problem], order, words, static_cast<uint32_t*>(memory)};
  for (uint32_t i = 0; i < order->count; ++i) {
    const uint32_t f = order->functions[i];
    ScFlowTable& table = state->functions[f].flow;
    for (uint32_t k = 0; k < table.count; ++k) {
      table.visits[k].queued = 1;
      table.visits[k].deferred = 0;
    }
    // The boundary is the side where values enter the solve: only function 0 gets the caller's set
    // there, the others start from init and are filled from their call sites.
    uint32_t* boundary = backward ? table.exitSet : table.entrySet;
    if (f == 0)
      std::memcpy(boundary, startSet, words * 4);
    else
      s.problem->init(boundary, words);
    // The far side collects what the function's exit (forward) or entry
    // (backward) block passes on: it starts from the problem's start value.
    s.problem->init(backward ? table.entrySet : table.exitSet, words);
  }
  // Each function is drained before the next, but solving a later one can queue records in an
  // earlier one. Another sweep picks those up, and the loop ends after a sweep that took no
  // record.
  for (bool took = true; took;) {
    took = false;
    for (uint32_t i = 0; i < order->count; ++i) {
      const uint32_t f = order->functions[i];
      ScFlowTable& table = state->functions[f].flow;
      while (ScBlockVisit* r = backward ? takeBackward(table) : takeForward(table)) {
        // Cleared before solving, since a block that is its own neighbour may queue itself again
        // during the step.
        r->queued = 0;
        r->deferred = 0;
        took = true;
        if (backward)
          solveBackward(s, f, r);
        else
          solveForward(s, f, r);
      }
    }
  }
  scFreeMemory(&memory, state->options);
  return kScOk;
}

}  // namespace

int32_t scSolveFlowForValues(uint32_t problem, ScCompileState* state, const ScFunctionOrder* order, uint32_t bits,
                             const uint32_t* entrySet) {
  return acrossFunctions(problem, state, order, bits, entrySet, false);
}

// Runs over all functions in `order`, not just one. The backward steps pass no solved record to
// meet, so problem 3, whose meet reads it, cannot be used here.
int32_t scSolveFlowForFunction(uint32_t problem, ScCompileState* state, const ScFunctionOrder* order, uint32_t bits,
                               const uint32_t* exitSet) {
  return acrossFunctions(problem, state, order, bits, exitSet, true);
}

int32_t scSolveFlowForBlocks(uint32_t function, ScCompileState* state, ScBlockVisit* records, uint32_t count,
                             uint32_t bits, const uint32_t* startSet, int32_t startBlock) {
  const uint32_t words = scFlowWords(bits);
  void* memory = nullptr;
  if (scAllocMemory(words ? words * 4 : 4, &memory, state->options) != kScOk) return kScOutOfMemory;
  uint32_t* out = static_cast<uint32_t*>(memory);
  ScFunction& fn = state->functions[function];
  // A temporary table around the caller's records lets the shared lookup and queue helpers work;
  // it has no entry or exit sets because calls are not followed here.
  ScFlowTable table{records, count, 0, nullptr, nullptr, 0, 0};
  for (uint32_t i = 0; i < count; ++i) records[i].queued = 1;
  const ScBlock& start = fn.blocks[startBlock];
  for (;;) {
    ScBlockVisit* r = takeBackward(table);
    if (!r) break;
    r->queued = 0;
    const ScBlock& block = fn.blocks[r->block];
    bool fromStart = false;
    // Predecessors of the start block begin from startSet, all other blocks from the empty set.
    // Successors with a record are then added to either.
    for (int32_t p : start.predecessors)
      if (p == static_cast<int32_t>(r->block)) fromStart = true;
    if (fromStart)
      std::memcpy(out, startSet, words * 4);
    else
      scFlowInitEmpty(out, words);
    for (int32_t next : block.successors)
      if (ScBlockVisit* sr = recordOf(table, next)) scFlowTransfer0(out, r, sr, words);
    if (!differs(out, r->setC, words)) continue;
    std::memcpy(r->setC, out, words * 4);
    for (int32_t p : block.predecessors) {
      // The entry block and blocks of kind kScKindEndLoop or kScKindEndRep are never queued again,
      // so they are solved once, from the initial queue, and later changes do not travel through
      // them.
      if (p < 0 || p == static_cast<int32_t>(kScEntryBlock)) continue;
      const uint32_t kind = fn.blocks[p].controlKind;
      if (kind == kScKindEndLoop || kind == kScKindEndRep) continue;
      queue(table, p);
    }
  }
  scFreeMemory(&memory, state->options);
  return kScOk;
}

}  // namespace zticd
