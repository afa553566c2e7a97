// The driver of the scheduler across blocks: its state, the post-order of
// the blocks, the look-ahead into the following block, the one or two
// phases of each block, the post pass and the padding of jumps.
#include "compiler/schedule/sc_sched_global.h"

#include <cstring>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

bool skipped(const ScBlock& b) { return (b.flags & kScBlockValid) && (b.flags & kScBlockSkip); }
bool isStall(const ScMachineInstr* m) { return m->opcodeWord == kScWordStall; }

// The list of the state that a block's tables hold.
void freeList(ScCompileState* cs, void* list) { scFreeMemory(&list, cs->options); }

// Block b's successor in the function's order that has instructions.
uint32_t nextBlock(const ScFunction& fn, uint32_t b) {
  const uint32_t end = fn.blockCount + kScFirstCodeBlock;
  uint32_t next = b + 1;
  while (next < end && (skipped(fn.blocks[next]) || !fn.blocks[next].firstMachineInstr)) ++next;
  // Returns the index past the last code block when nothing follows, so the caller must check it
  // before using it.
  return next;
}

// The order matters: the reset reads the state and the release frees it. The error code passes
// through unchanged, so callers can return the result directly.
int32_t fail(ScAcrossState* s, ScCompileState* cs, uint32_t b, uint32_t function, void* records, int32_t r) {
  scResetBlockAcross(b, function, s, 0);
  scReleaseScheduleState(s);
  freeList(cs, records);
  return r;
}

// Phase 1, then phase 2 while the pressure set-up asks for one.
int32_t schedulePhases(ScCompileState* cs, uint32_t function, uint32_t b, ScAcrossState* s) {
  // Each round builds the graph, prepares it and issues the block. A request left in repeat after
  // phase 1 leads to one more round; after phase 2 it is ignored, so the loop ends after two
  // rounds at the latest.
  ScBlock& block = cs->functions[function].blocks[b];
  s->repeat = 0;
  s->phase = 1;
  for (;;) {
    if (const int32_t r = scBuildGraphAcross(b, function, s); r != kScOk) return r;
    // A block of one instruction has nothing to reorder, so it skips preparation and issue.
    if (s->base.nodeCount && block.firstMachineInstr != block.lastMachineInstr) {
      if (const int32_t r = scPrepareAcross(b, function, s); r != kScOk) return r;
      if (block.firstMachineInstr)
        if (const int32_t r = scIssueBlockAcross(function, b, s); r != kScOk) return r;
    }
    if (!s->repeat || s->phase == 2) return kScOk;
    // The full reset also clears the per-node records and the deep-texture marks, so phase 2 does
    // not start from what phase 1 left behind.
    scResetBlockAcross(b, function, s, 1);
    s->repeat = 0;
    s->phase = 2;
    ++cs->acrossTwoPhaseBlocks;
  }
}

}  // namespace

ScAcrossState* scInitScheduleStateAcross(ScCompileState* cs) {
  void* memory = nullptr;
  if (scAllocMemory(sizeof(ScAcrossState), &memory, cs->options) != kScOk) return nullptr;
  auto* s = static_cast<ScAcrossState*>(memory);
  // The reset and release functions walk all the list pointers, including those never allocated
  // for this function, so they must start as null and not as leftover memory.
  std::memset(s, 0, sizeof *s);
  if (scAllocScheduleState(cs, &s->base) != kScOk) {
    scFreeMemory(&memory, cs->options);
    return nullptr;
  }
  s->groupLimit = kScGroupedRangeLimit;
  s->stallCounter = -1;
  return s;
}

// Accepts null. Otherwise it frees the lists, the base state and finally the state itself, so the
// caller's pointer is dead afterwards.
void scReleaseScheduleState(ScAcrossState* s) {
  if (!s) return;
  ScCompileState* cs = s->base.compileState;
  freeList(cs, s->across);
  freeList(cs, s->pairs[0]);
  freeList(cs, s->pairs[1]);
  freeList(cs, s->reach);
  freeList(cs, s->rangeMarks);
  freeList(cs, s->readers);
  freeList(cs, s->rangeLast);
  freeList(cs, s->rangeStarter);
  freeList(cs, s->rangeGroups);
  scFreeLiveGroups(s);
  scFreeGroupLists(s);
  freeList(cs, s->consumerNodes);
  freeList(cs, s->records);
  scFreeScheduleState(&s->base);
  s->base.nodes = nullptr;
  s->base.ready = s->base.candidates = nullptr;
  s->base.pending = nullptr;
  void* memory = s;
  scFreeMemory(&memory, cs->options);
}

// Runs between phases with full set and after each block without it. The short form drops the
// graph and the lists but keeps the across array and its contents.
void scResetBlockAcross(uint32_t b, uint32_t function, ScAcrossState* s, uint32_t full) {
  ScCompileState* cs = s->base.compileState;
  scFreeBlockCounters(&s->base);
  freeList(cs, s->reach);
  freeList(cs, s->base.rootCopy);
  freeList(cs, s->pairs[0]);
  freeList(cs, s->pairs[1]);
  // The state lives on for the next block and is released at the end; a stale pointer here would
  // be freed a second time.
  s->reach = nullptr;
  s->base.rootCopy = nullptr;
  s->base.rootCopyCount = 0;
  s->pairs[0] = s->pairs[1] = nullptr;
  s->pairCount[0] = s->pairCount[1] = s->pairCapacity[0] = s->pairCapacity[1] = 0;
  s->rowWords = 0;
  scFreeLiveGroups(s);
  scFreeGroupLists(s);
  s->base.groupCountdown = 0;
  s->base.groupExpected = nullptr;
  if (!full) return;
  const ScBlock& block = cs->functions[function].blocks[b];
  // Stops after the block's last instruction instead of following next to the end, because the
  // instruction list runs on into the next block.
  for (ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next)
    m->flags2 &= ~kScInstr2DeepTexture;
  for (uint32_t n = 0; s->across && n < s->acrossCapacity; ++n) {
    ScAcrossNode& a = s->across[n];
    std::memset(&a, 0, sizeof a);
    // Zero is not the starting value of these fields, so they are set after the clearing.
    a.previousSlot = a.textureDepth = a.minSuccessorLevel = a.startedGroup = a.previousOwner = -1;
  }
}

// Extends block b over the first instructions of the next block by moving only its last pointer.
// The list is not relinked and the following block keeps its own first pointer, so the caller must
// undo the extension. Returns the number taken.
uint32_t scBorrowAcross(ScCompileState* cs, uint32_t function, uint32_t b, uint32_t next) {
  ScFunction& fn = cs->functions[function];
  ScBlock& block = fn.blocks[b];
  const ScBlock& following = fn.blocks[next];
  // Only a block that runs straight on into the next one's instructions.
  if (!block.lastMachineInstr || !following.firstMachineInstr ||
      block.lastMachineInstr->next != following.firstMachineInstr)
    return 0;
  uint32_t taken = 0, slots = 0;
  for (ScMachineInstr* m = following.firstMachineInstr; m; m = m->next) {
    ++taken;
    // Numbering starts at 1, so a nonzero field marks an instruction as borrowed and also records
    // its original position.
    m->flags = (m->flags & ~kScInstrBorrowedMask) | (taken << kScInstrBorrowedShift);
    // A stall fills its operand plus one slots: with a value of 3 it counts as 4. The limit is
    // tested after adding, so a long stall can take the total past it.
    slots += isStall(m) ? m->sources[0].registerCode + 1 : 1;
    block.lastMachineInstr = m;
    // The test follows the taking, so a flow control instruction is itself borrowed but nothing
    // behind it is.
    if ((m->opcodeWord & kScOpFlowControl) || m == following.lastMachineInstr || slots >= kScLookAheadSlots) break;
  }
  return taken;
}

int32_t scScheduleAcrossBlocks(ScCompileState* cs, uint32_t function) {
  if (!cs->functions || !cs->functions[function].blocks) return kScOk;  // no blocks, nothing to order
  ScFunction& fn = cs->functions[function];
  ScAcrossState* s = scInitScheduleStateAcross(cs);
  if (!s) return kScOutOfMemory;
  s->base.function = function;
  const uint32_t end = fn.blockCount + kScFirstCodeBlock;
  void* records = nullptr;
  if (scAllocMemory(end * sizeof(ScBlockVisit), &records, cs->options) != kScOk) {
    scReleaseScheduleState(s);
    return kScOutOfMemory;
  }
  auto* order = static_cast<ScBlockVisit*>(records);
  std::memset(order, 0, end * sizeof(ScBlockVisit));
  // Marks from an earlier walk would make blocks look visited, so they are cleared before the
  // successors are followed.
  for (uint32_t k = 0; k < end; ++k) fn.blocks[k].flags &= ~kScBlockVisited;
  uint32_t count = 0;
  scVisitSuccessors(cs, function, 0, order, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t b = order[i].block;
    // The walk starts at block 0, below the code blocks, so its order can hold entries that have
    // no code to schedule.
    if (b < kScFirstCodeBlock || b >= end) continue;
    ScBlock& block = fn.blocks[b];
    if (!(block.flags & kScBlockValid) || (block.flags & kScBlockSkip)) continue;
    const uint32_t next = nextBlock(fn, b);
    s->borrowedCount = 0;
    // Kept because borrowing moves the block's last pointer, and the error path needs the old end
    // to find the borrowed instructions.
    ScMachineInstr* ownLast = block.lastMachineInstr;
    if (block.controlKind == kScKindPlain && next < end && (fn.blocks[next].flags & kScBlockValid))
      s->borrowedCount = scBorrowAcross(cs, function, b, next);
    if (const int32_t r = schedulePhases(cs, function, b, s); r != kScOk) {
      // The borrowed instructions go back to their block.
      if (s->borrowedCount && ownLast) {
        for (ScMachineInstr* m = ownLast->next; m && scIsBorrowed(m); m = m->next) m->flags &= ~kScInstrBorrowedMask;
      }
      return fail(s, cs, b, function, records, r);
    }
    if (s->borrowedCount && block.lastMachineInstr) {
      s->base.groupCountdown = 0;
      ScMachineInstr* firstBorrowed = nullptr;
      // Scheduling may have changed which own instruction comes last, so the end is found again
      // from the marks. If A B with borrowed C D becomes B A C D, the first mark is on C and the
      // block ends at A, where the saved end would give B.
      for (ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
        if (!scIsBorrowed(m)) continue;
        if (!firstBorrowed) firstBorrowed = m;
        m->flags &= ~kScInstrBorrowedMask;
      }
      if (firstBorrowed) block.lastMachineInstr = firstBorrowed->prev;
    }
    // Comes after the borrowed instructions are handed back, so that the post pass sees only the
    // block's own.
    if (block.linkWord == 0)
      if (const int32_t r = scPostPassAcross(b, function, s); r != kScOk) return fail(s, cs, b, function, records, r);
    scResetBlockAcross(b, function, s, 0);
  }
  scReleaseScheduleState(s);
  freeList(cs, records);
  // Padding waits until all blocks have their final order. Each marked jump into a target block is
  // handled separately, so a target reached by three such jumps is visited three times.
  for (uint32_t k = kScFirstCodeBlock; k < end; ++k) {
    if (!(fn.blocks[k].flags & kScBlockJumpTarget)) continue;
    for (uint32_t l = kScFirstCodeBlock; l < end; ++l) {
      const ScMachineInstr* last = fn.blocks[l].lastMachineInstr;
      if (!last || (last->opcodeWord & kScOpField) != kScFieldJump || !(last->flags2 & kScInstr2JumpToPad) ||
          last->targetBlock != static_cast<int32_t>(k))
        continue;
      if (const int32_t p = scPadJumpTargetAcross(cs, function, l, k); p != kScOk) return p;
    }
  }
  // Set only when everything succeeded; the error returns and the return for a function without
  // blocks leave the flag as it was.
  cs->workspace->flags |= kScWsAcrossDone;
  return kScOk;
}

}  // namespace zticd
