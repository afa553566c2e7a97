// Control-flow rewrites over the machine-level blocks (see the header).
#include "compiler/optimise/sc_flow_rewrites.h"

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/ir/sc_dataflow.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {
namespace {

// Shortens and straightens the control flow of translated programs by editing instructions, jump
// links and block records in place. There are three entry points: one visits the if blocks and
// hands each to rewriteIf, one follows call edges and turns marked calls into jumps, and one
// inverts loop ends and then threads jumps. All work on the state's functions, where loops over
// blocks stop at the first record without the valid flag and a removed block keeps its index with
// a flag set. The if rewrite patches predecessor and successor lists as it goes; the loop pass
// lets them go stale and rebuilds them at the end.
bool valid(const ScFunction& fn, int32_t b) {
  return b >= 0 && static_cast<uint32_t>(b) < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid);
}
bool live(const ScFunction& fn, int32_t b) { return valid(fn, b) && !(fn.blocks[b].flags & kScBlockRemoved); }
bool isFlow(const ScMachineInstr* m) { return m && (m->opcodeWord & kScFlowInstruction); }
// Codes 0 (never) and 7 (always) are excluded, so negating an accepted code as 7 - c gives another
// code from 1 to 6.
bool conditional(const ScMachineInstr* m) { return m->conditionCode >= 1 && m->conditionCode <= 6; }
// This and the next test compare against a range, so they depend on the order in which the control
// kinds are declared.
bool isLoopKind(uint32_t k) { return k >= kScKindLoop && k <= kScKindEndRep; }
bool isCallOrReturn(uint32_t k) { return k >= kScKindCall && k <= kScKindReturn; }

// The block that holds `m` by the block partition, -1 when none does.
int32_t blockOf(const ScFunction& fn, const ScMachineInstr* m) {
  // A null `m` matches nothing and gives -1, which rewriteIf relies on when the target has no
  // instruction before it.
  for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
    const ScBlock& block = fn.blocks[b];
    if (block.flags & kScBlockRemoved) continue;
    for (const ScMachineInstr* x = block.firstMachineInstr; x; x = x == block.lastMachineInstr ? nullptr : x->next)
      if (x == m) return b;
  }
  return -1;
}

void replaceEntry(int32_t* list, uint32_t n, int32_t from, int32_t to) {
  for (uint32_t i = 0; i < n; ++i)
    if (list[i] == from) list[i] = to;
}

// Every block naming `from` as a predecessor or successor names `to`.
void redirectBlock(ScFunction& fn, int32_t from, int32_t to) {
  // Removed blocks are updated too, since only the valid flag ends the walk.
  for (int32_t b = 0; valid(fn, b); ++b) {
    ScBlock& block = fn.blocks[b];
    replaceEntry(block.successors, 2, from, to);
    replaceEntry(block.predecessors, kScBlockPredecessors, from, to);
  }
}

// Moves the jump's reference from the old target instruction to the new one, keeping both use
// counts right. The block index in targetBlock is not touched, so callers that need it set it
// themselves.
void setJump(ScMachineInstr* m, ScMachineInstr* to) {
  if (m->linkTarget) scDecrementUseCount(m->linkTarget);
  m->linkTarget = to;
  if (to) ++to->useCount;
}

// Step 4 of the if rewrite: the whole if goes, D's other instructions
// start T.
void removeWholeIf(ScCompileState* state, uint32_t f, int32_t d, int32_t t, int32_t h, ScMachineInstr* j) {
  // Expects the if, the jump `j` when given, and T's first instruction to be neighbours in the
  // list. Only then does D's remaining code run straight into T once they are gone. `h` matters
  // only when `j` is given.
  ScFunction& fn = state->functions[f];
  ScBlock& D = fn.blocks[d];
  ScBlock& T = fn.blocks[t];
  ScMachineInstr* i = D.lastMachineInstr;
  // T takes over D's predecessor list whole, and each of those predecessors is then pointed at T,
  // so both directions of the edges agree.
  for (uint32_t k = 0; k < kScBlockPredecessors; ++k) T.predecessors[k] = D.predecessors[k];
  for (int32_t p : D.predecessors) {
    if (!valid(fn, p)) continue;
    replaceEntry(fn.blocks[p].successors, 2, d, t);
  }
  if (j && h != t && h != d) {
    scRemoveMachineInstr(f, j, state, static_cast<uint32_t>(h));
    fn.blocks[h].flags |= kScBlockRemoved;
  }
  // The if goes before D's bounds are read below; what is then left between first and last is the
  // code that has to survive.
  scRemoveMachineInstr(f, i, state, static_cast<uint32_t>(d));
  // When the if was D's only instruction there is nothing to hand over and T keeps its own first
  // instruction.
  if (D.firstMachineInstr) {
    for (ScMachineInstr* x = D.firstMachineInstr; x; x = x == D.lastMachineInstr ? nullptr : x->next)
      x->blockIndex = static_cast<uint32_t>(t);
    T.firstMachineInstr = D.firstMachineInstr;
  }
  D.firstMachineInstr = D.lastMachineInstr = nullptr;
  D.flags |= kScBlockRemoved;
}

void rewriteIf(ScCompileState* state, uint32_t f, int32_t d) {
  ScFunction& fn = state->functions[f];
  ScBlock& D = fn.blocks[d];
  ScMachineInstr* i = D.lastMachineInstr;
  // The checks up to the first rewrite change nothing, so an if of an unexpected shape is left
  // exactly as it was.
  if (!i || !live(fn, i->targetBlock)) return;
  const int32_t t = i->targetBlock;
  ScBlock& T = fn.blocks[t];
  ScMachineInstr* tFirst = T.firstMachineInstr;
  ScMachineInstr* fInstr = i->next;
  if (!tFirst || !fInstr) return;
  // 1. Nothing between the if and its target.
  if (fInstr == tFirst) {
    removeWholeIf(state, f, d, t, D.successors[0], nullptr);
    return;
  }
  // 2. The instruction before the target ends the then-part.
  ScMachineInstr* j = tFirst->prev;
  // Found by walking the blocks instead of trusting an index stored in the instruction.
  const int32_t h = blockOf(fn, j);
  if (h < 0) return;
  ScBlock& H = fn.blocks[h];
  // Only an unconditional jump that closes an else-kind block proves that the code before T is a
  // then-part skipping an else-part. Any other instruction there may be ordinary code that must
  // stay.
  if (H.controlKind != kScKindElse || j->conditionCode != kScConditionAlways || !j->linkTarget) return;
  // The layout is: if, then-part, `j`, T. The then-part is empty when `j` directly follows the if,
  // and the else-part is empty when `j` jumps to T itself. If neither holds, nothing is rewritten.
  const bool thenEmpty = j == fInstr;
  const bool elseEmpty = j->linkTarget == tFirst;
  if (!thenEmpty && elseEmpty) {
    // 3a. An else jump to the next instruction goes.
    const int32_t second = D.successors[1];
    if (second != t && valid(fn, second)) {
      fn.blocks[second].flags |= kScBlockRemoved;
      replaceEntry(T.predecessors, kScBlockPredecessors, second, d);
      D.successors[1] = t;
    }
    scRemoveMachineInstr(f, j, state, static_cast<uint32_t>(h));
    // If the then-part shared the block with the jump, the block lives on and takes the kind of
    // its new last instruction. Otherwise it is empty, and its neighbours are linked to T
    // directly.
    if (H.lastMachineInstr) {
      H.controlKind = H.lastMachineInstr->controlKind;
    } else {
      H.flags |= kScBlockRemoved;
      redirectBlock(fn, h, t);
    }
  } else if (thenEmpty && !elseEmpty) {
    // 3b. An if on the negated condition whose then-part is the else-part.
    const int32_t e = j->targetBlock;
    // Tested before the first edit, because the steps below cannot be undone halfway.
    if (!live(fn, e)) return;
    H.flags |= kScBlockRemoved;
    replaceEntry(fn.blocks[e].predecessors, kScBlockPredecessors, h, d);
    // Successor 0 is the fall-through and successor 1 the jump target. The old target T, holding
    // the else-part, becomes the fall-through, and the block after it becomes the target.
    D.successors[0] = D.successors[1];
    D.successors[1] = e;
    i->targetBlock = e;
    // The link has to be taken from `j` before `j` is removed.
    setJump(i, j->linkTarget);
    scRemoveMachineInstr(f, j, state, static_cast<uint32_t>(h));
    // A jump to T on greater (1) followed by a jump to E becomes one jump to E on less or equal (7
    // - 1 = 6), with T's code falling through.
    i->conditionCode = kScConditionAlways - i->conditionCode;
  } else if (thenEmpty && elseEmpty) {
    // 3c. Both parts empty.
    removeWholeIf(state, f, d, t, h, j);
  }
}

}  // namespace

// ---- if structures ----

int32_t scRewriteIfBlocks(ScCompileState* state) {
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    ScFunction& fn = state->functions[f];
    if (!fn.blocks || !valid(fn, kScEntryBlock)) continue;
    uint32_t records = 0;
    while (records < fn.blockCapacity && (fn.blocks[records].flags & kScBlockValid)) ++records;
    void* memory = nullptr;
    // The list has room for one record per block counted above. On failure the functions already
    // handled stay rewritten.
    if (scAllocMemory(records * static_cast<uint32_t>(sizeof(ScBlockVisit)), &memory, state->options) != kScOk ||
        !memory)
      return kScOutOfMemory;
    auto* visits = static_cast<ScBlockVisit*>(memory);
    for (uint32_t b = 0; b < records; ++b) fn.blocks[b].flags &= ~kScBlockVisited;
    uint32_t count = 0;
    scVisitSuccessors(state, f, kScEntryBlock, visits, &count);
    // The visit order is fixed before any rewrite, so a block listed here may have been removed by
    // an earlier step; the flag test below skips it.
    for (uint32_t k = 0; k < count; ++k) {
      const int32_t d = static_cast<int32_t>(visits[k].block);
      const ScBlock& D = fn.blocks[d];
      if ((D.flags & kScBlockRemoved) || D.controlKind < kScKindIf || D.controlKind > kScKindIfLowered) continue;
      // The rewrites read and swap both edges, so a block with one missing is passed over.
      if (D.successors[0] == -1 || D.successors[1] == -1) continue;
      rewriteIf(state, f, d);
    }
    scFreeMemory(&memory, state->options);
  }
  return kScOk;
}

// ---- tail calls ----

void scTurnCallIntoJump(ScCompileState* state, ScMachineInstr* call, ScMachineInstr* calleeFirst) {
  const uint32_t f = call->functionIndex;
  // The return is looked for two instructions after the call, with the call's clean-up between
  // them. Without it the call stays as it is.
  if (!call->next || !call->next->next) return;
  ScMachineInstr* r = call->next->next;
  if (r->opcodeWord == kScWordTailMarker) {
    ScMachineInstr* after = r->next;
    scRemoveMachineInstr(f, r, state, r->blockIndex);
    r = after;
    if (!r) return;
  }
  // R becomes the jump before its neighbours go, so the subroutine is
  // never left looking like a lone return (which would turn its calls into
  // never-taken jumps).
  setJump(r, calleeFirst);
  r->opcodeWord = kScWordJumpFloat;
  r->controlKind = kScKindPlain;
  // Saved now because the call's own links are not to be relied on after its removal.
  ScMachineInstr* before = call->prev;
  // An instruction before this one that is itself a call is not set-up for this call. In that case
  // only the call is removed, and both neighbours stay.
  const bool afterCall = before && (before->controlKind == kScKindCall || before->controlKind == kScKindCallIf);
  if (!afterCall) {
    // The call's set-up before it and its clean-up after it go with it.
    scRemoveMachineInstr(f, call->next, state, call->next->blockIndex);
    // The call goes after its successor, since the line above still reaches that successor through
    // call->next.
    scRemoveMachineInstr(f, call, state, call->blockIndex);
    if (before) scRemoveMachineInstr(f, before, state, before->blockIndex);
  } else {
    scRemoveMachineInstr(f, call, state, call->blockIndex);
  }
}

int32_t scMarkCallTargets(ScCompileState* state) {
  ScWorkspace* ws = state->workspace;
  // Function 0 is not searched, so only calls made from the other functions are turned into jumps.
  for (uint32_t f = 1; f < state->functionCount; ++f) {
    ScFunction& fn = state->functions[f];
    for (int32_t e = fn.calleesHead; e != -1; e = ws->callEdges[e].next) {
      const ScCallEdge& edge = ws->callEdges[e];
      // The block and the callee index are checked before either is used to index an array.
      if (edge.dead || !live(fn, edge.callBlock) || edge.otherFunction >= state->functionCount) continue;
      ScMachineInstr* call = fn.blocks[edge.callBlock].firstMachineInstr;
      ScMachineInstr* calleeFirst = state->functions[edge.otherFunction].firstMachine;
      // Only a call at the very start of its block that carries bit 0x40 qualifies; edges to a
      // function without machine code are skipped.
      if (!call || !calleeFirst || !(call->flags2 & 0x40)) continue;
      call->flags2 &= ~0x40u;  // rewritten once
      scTurnCallIntoJump(state, call, calleeFirst);
    }
  }
  return kScOk;
}

// ---- loop inversion and jump threading ----

int32_t scRewriteLoopEnds(ScCompileState* state) {
  bool changed = false;
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    ScFunction& fn = state->functions[f];
    if (!fn.blocks) continue;
    // 1. A loop end that jumps back to a loop begin with an exit test
    // repeats the test, inverted, and jumps straight into the body.
    for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
      ScBlock& block = fn.blocks[b];
      ScMachineInstr* r = block.lastMachineInstr;
      if ((block.flags & kScBlockRemoved) || !isFlow(r) || r->opcodeWord == kScWordCallIf ||
          r->opcodeWord == kScReturnWord || r->conditionCode != kScConditionAlways || !live(fn, r->targetBlock))
        continue;
      const int32_t headerBlock = r->targetBlock;
      ScMachineInstr* s = fn.blocks[headerBlock].firstMachineInstr;
      if (!isFlow(s) || !conditional(s) || (s->controlKind != kScKindLoop && s->controlKind != kScKindRep)) continue;
      // Bit 0x20 on the loop begin permits the inversion. It is cleared below and the kind is
      // changed, so a second loop end that jumps to the same begin no longer matches and keeps its
      // plain jump back.
      if ((r->controlKind != kScKindEndLoop && r->controlKind != kScKindEndRep) || !(s->flags2 & 0x20)) continue;
      // Successor 0 is the fall-through of the exit test, which is the first block of the loop
      // body.
      const int32_t body = fn.blocks[headerBlock].successors[0];
      if (!live(fn, body)) continue;
      r->opcodeWord = s->opcodeWord;
      r->sources[0] = s->sources[0];
      r->sources[1] = s->sources[1];
      r->targetBlock = body;
      setJump(r, fn.blocks[body].firstMachineInstr);
      // If the loop begin leaves on greater or equal (3), the loop end now jumps into the body on
      // less (7 - 3 = 4) and otherwise falls through to what follows it. Each further lap thus
      // runs one jump instead of two.
      r->conditionCode = kScConditionAlways - s->conditionCode;
      r->controlKind = s->controlKind = kScKindIfCompare;
      s->flags2 &= ~0x20u;
      changed = true;
    }
    // 2. Jumps to unconditional jumps go straight to where those lead. A
    // loop end, call or return is not a plain jump and is not passed.
    uint32_t records = 0;
    while (records < fn.blockCapacity && (fn.blocks[records].flags & kScBlockValid)) ++records;
    for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
      ScBlock& block = fn.blocks[b];
      // The jump being retargeted may itself begin or end a loop; only the jumps it passes over
      // must not.
      ScMachineInstr* s = block.lastMachineInstr;
      if ((block.flags & kScBlockRemoved) || !isFlow(s) || s->opcodeWord == kScWordCallIf ||
          s->opcodeWord == kScReturnWord || isCallOrReturn(s->controlKind))
        continue;
      auto plainJump = [&](const ScMachineInstr* p) {
        return isFlow(p) && p != s && p->conditionCode == kScConditionAlways && p->opcodeWord != kScWordCallIf &&
               p->opcodeWord != kScReturnWord && !isLoopKind(p->controlKind) && !isCallOrReturn(p->controlKind) &&
               live(fn, p->targetBlock);
      };
      // The jump destination; a cycle of jumps ends after one lap.
      for (uint32_t steps = 0; steps < records && live(fn, s->targetBlock); ++steps) {
        ScMachineInstr* p = fn.blocks[s->targetBlock].firstMachineInstr;
        // A block whose opening jump leads back to that same block offers no new destination, so
        // the walk stops there.
        if (!plainJump(p) || p->targetBlock == s->targetBlock) break;
        s->targetBlock = p->targetBlock;
        setJump(s, p->linkTarget);
        changed = true;
      }
      // The fall-through of a conditional jump.
      if (conditional(s) && live(fn, b + 1)) {
        // The pattern is a conditional jump that only skips the unconditional jump in the next
        // block. With the condition in block 4 jumping to 6 and block 5 jumping to 9, the
        // condition is negated and jumps to 9 itself, while block 5's jump now leads to block 6.
        ScMachineInstr* p = fn.blocks[b + 1].firstMachineInstr;
        const int32_t pBlock = b + 1;
        if (plainJump(p) && s->targetBlock == pBlock + 1 && live(fn, pBlock + 1)) {
          // Both values are kept because the jump is retargeted before the conditional one takes
          // over its old destination.
          ScMachineInstr* pTarget = p->linkTarget;
          const int32_t pTargetBlock = p->targetBlock;
          p->targetBlock = pBlock + 1;
          setJump(p, fn.blocks[pBlock + 1].firstMachineInstr);
          s->targetBlock = pTargetBlock;
          setJump(s, pTarget);
          s->conditionCode = kScConditionAlways - s->conditionCode;
          changed = true;
        }
      }
    }
  }
  // Without a change the existing blocks still describe the code, and the rebuild is skipped for
  // all functions.
  if (!changed) return kScOk;
  scRetargetJumps(state);
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    if (!state->functions[f].firstMachine) continue;
    // The edits above changed jump targets but not the successor and predecessor lists, so blocks
    // and graph are built again. The first failure is returned at once, leaving later functions
    // without a rebuild.
    if (const int32_t rc = scBuildMachineBlocks(state, f, 0); rc != kScOk) return rc;
    if (const int32_t rc = scBuildBlockGraph(state, f); rc != kScOk) return rc;
  }
  return kScOk;
}

}  // namespace zticd
