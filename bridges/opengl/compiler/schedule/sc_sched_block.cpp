// The issue loop of the default scheduler: one block's list is emptied
// and rebuilt in issue order, one slot at a time, each slot issuing the
// best ready instruction or a stall. Fixed stalls pad texture and
// ordered-write instructions.
#include <climits>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/schedule/sc_sched.h"

namespace zticd {

namespace {

// Index into the workspace's schedulerModes. With that entry set and no group open, a node
// replaces the best so far only when its node index is lower.
constexpr uint32_t kLowIndexSwitch = 3;
// Any of these bits in optionsC makes the slot behind a transcendental instruction a stall and
// keeps that stall from growing.
constexpr uint32_t kTranscendentalBits = 0x3030300;
// Stored as extra slots, so with the instruction's own slot the stall lasts six. The issue loop
// does not add these to its slot count.
constexpr uint32_t kFixedStallSlots = 5;
constexpr uint32_t kIdleSlots = 64;

uint32_t borrowedGroup(const ScMachineInstr* m) { return (m->flags & kScInstrBorrowedMask) >> kScInstrBorrowedShift; }
bool pairLead(const ScMachineInstr* m) { return (m->opcodeWord & kScOpPairLead) != 0; }
bool isStall(const ScMachineInstr* m) { return m->opcodeWord == kScWordStall; }
bool transcendentalWord(const ScMachineInstr* m) { return m->opcodeWord >= 0xC0031300 && m->opcodeWord <= 0xC0031303; }
bool textureLike(const ScMachineInstr* m) {
  const uint32_t f = m->opcodeWord & kScOpField;
  return (f >= 0x1F00 && f <= 0x1F7F) || f == 0x1034 || m->opcodeWord == 0x80021FA0 || m->opcodeWord == 0x80021FB0 ||
         m->opcodeWord == kScWordTextureBarrier;
}

// The pressure tier picks the rules of selection. Tier 0 goes by priority, 1 by live-value change,
// 2 also by the successors' change. Tier 3 looks at the whole ready list, and 4 also drops the
// level gates. With 51 live values the tier is 1, with 52 it is 2.
uint32_t tierOf(const ScScheduleState* s) {
  const uint32_t live = s->liveCount;
  if (live < 40) return 0;
  if (live < 52) return 1;
  if (live < 56) return 2;
  if (live < 128) return 3;
  return s->compileState->workspace->schedulerModes[2] ? 4 : 3;
}

// A deferred instruction (and, when it heads a group, its members up to
// the next head) loses its mark; in pairing mode 3 it counts as ALU work
// again when `recount` is set.
void clearDeferred(ScScheduleState* s, ScMachineInstr* x, bool recount) {
  auto clear = [&](ScMachineInstr* m) {
    if (!scIsDeferred(m)) return;
    m->flags &= ~kScInstrDeferred;
    // Issuing a deferred instruction above level 0 in mode 3 takes nothing off the counters. Once
    // the mark is gone it will, so the count is raised here to balance that.
    if (recount && s->pairingMode == 3 && !scHasUnitFlag(m)) ++s->aluCount[m->level];
  };
  clear(x);
  if (x->groupLeadCount == 0) return;
  // This walk relies on the members' old next links, which hold until a member is appended to the
  // rebuilt list.
  for (ScMachineInstr* m = x->next; m && m->groupLeadCount == 0; m = m->next) clear(m);
}

int32_t pushList(ScScheduleState* s, int32_t** list, uint32_t* count, uint32_t* capacity, uint32_t step, int32_t v) {
  // Growth comes one entry early: with a capacity of 32, the push that finds 31 entries already
  // resizes.
  if (*count + 1 >= *capacity) {
    void* block = *list;
    const int32_t r = scResizeMemory(sizeof(int32_t), step, s->compileState->options, &block, capacity);
    *list = static_cast<int32_t*>(block);
    if (r != kScOk) return r;
  }
  (*list)[(*count)++] = v;
  return kScOk;
}

// The rebuilt list of the block being scheduled.
struct Rebuilt {
  ScBlock* block;
  uint32_t function;
  uint32_t blockIndex;
  // The first instruction before the rebuild; block references and the function's first pointer
  // are compared with it or moved away from it.
  ScMachineInstr* oldFirst;
  ScMachineInstr* last;  // null while empty
};

// Cuts the instruction's old next link, so whatever needs the old successor, such as the next
// group member, must be read before this call.
void append(ScScheduleState* s, Rebuilt& out, ScMachineInstr* x) {
  x->prev = out.last;
  x->next = nullptr;
  if (out.last) {
    out.last->next = x;
  } else {
    out.block->firstMachineInstr = x;
    // References made to the old first instruction must follow the new head, or they would land in
    // the middle of the block.
    if (x != out.oldFirst) scRedirectBlockRefs(s->compileState, out.function, out.blockIndex, out.oldFirst, x);
  }
  out.last = x;
  out.block->lastMachineInstr = x;
}

int32_t newStall(ScScheduleState* s, Rebuilt& out, uint32_t extra, uint32_t flags) {
  ScMachineInstr* stall = nullptr;
  if (const int32_t r = scInsertMachineInstr(s->compileState, nullptr, &stall, 0); r != kScOk) return r;
  // A stall can come before anything has issued; the old first instruction then supplies the
  // function, block and group words.
  const ScMachineInstr* place = out.last ? out.last : out.oldFirst;
  stall->functionIndex = place->functionIndex;
  stall->blockIndex = place->blockIndex;
  stall->groupWord = place->groupWord;
  stall->opcodeWord = kScWordStall;
  stall->sources[0].kind = kScStallSourceKind;
  stall->sources[0].registerCode = extra;
  stall->sources[0].words[0] = 0;
  stall->flags |= flags;
  append(s, out, stall);
  return kScOk;
}

// An empty slot: the stall at the end grows, or a new one starts.
int32_t stallSlot(ScScheduleState* s, Rebuilt& out) {
  const bool transcendentals = s->compileState->options->optionsC & kTranscendentalBits;
  ScMachineInstr* last = out.last;
  // Consecutive empty slots share one instruction: three in a row give a single stall with
  // register code 2. A fixed stall keeps its length, and so does one right behind a transcendental
  // instruction when that option is on; the next empty slot then starts a new stall.
  if (last && isStall(last) && !(last->flags & kScInstrFixedStall) &&
      (!transcendentals || !last->prev || !last->prev->transcendental)) {
    ++last->sources[0].registerCode;
    return kScOk;
  }
  return newStall(s, out, 0, 0);
}

// Makes the pending texture consumer hot and passes this on to what feeds it. Post-order puts
// successors before their predecessors, so each recomputed node sees values already raised. If the
// consumer rises to 30012, a direct feeder gets 30018, or 30318 with the component-select bit.
void raisePriorities(ScScheduleState* s) {
  bool after = false;
  for (uint32_t k = 0; k < s->numberingCount; ++k) {
    const int32_t n = s->nodes[k].numbering;
    ScScheduleNode& node = s->nodes[n];
    if (n == s->pendingConsumer) {
      if (node.instr) node.priority += kScHotPriority;
      after = true;
      continue;
    }
    if (!after || !node.instr) continue;
    uint32_t p = 0;
    for (const ScScheduleEdge* e = node.successors; e; e = e->next)
      if (s->nodes[e->to].priority + 6 > p) p = s->nodes[e->to].priority + 6;
    node.priority = (node.instr->opcodeWord & kScOpComponentSelect) ? p + 300 : p;
  }
}

}  // namespace

uint32_t scSelectCandidate(ScScheduleState* s, int32_t* chosen, uint32_t slot) {
  if (s->candidateCount == 0) return 0;
  // A lone jump or borrowed instruction waits while other ready instructions have not reached
  // their slot, so that they can still go ahead of it.
  if (s->candidateCount == 1 && s->readyCount > 1) {
    const ScMachineInstr* only = s->nodes[s->candidates[0]].instr;
    if ((only->opcodeWord & kScOpFlowControl) || scIsBorrowed(only)) return 0;
  }
  const bool countdown = s->groupCountdown != 0;
  bool groupOpen = false;
  if (countdown) {
    bool expectedThere = false, allLead = true;
    for (uint32_t i = 0; i < s->candidateCount; ++i) {
      const ScMachineInstr* m = s->nodes[s->candidates[i]].instr;
      expectedThere = expectedThere || m == s->groupExpected;
      allLead = allLead && pairLead(m);
    }
    // The issue loop admits the expected member whatever its ready slot, so its absence means it
    // is not on the ready list yet. Other instructions may then fill the gap inside the group, but
    // not ones that lead a pair.
    if (!expectedThere) {
      groupOpen = true;
      if (allLead) return 0;
    }
  }
  const uint32_t tier = tierOf(s);
  bool deferral = s->pairingMode == 3 || tier > 0;
  // From tier 3 on the scan includes instructions whose slot has not come; the check after the
  // loop turns such a choice into a stall.
  const int32_t* scanned = tier <= 2 ? s->candidates : s->ready;
  const uint32_t scannedCount = tier <= 2 ? s->candidateCount : s->readyCount;
  const bool allCandidates = s->candidateCount == s->readyCount;
  bool allDeferred = false;
  if (allCandidates) {
    uint32_t minLevel = UINT_MAX;
    int32_t minNode = INT_MAX, textureLevel = -1;
    allDeferred = deferral;
    for (uint32_t i = 0; i < scannedCount; ++i) {
      const ScMachineInstr* m = s->nodes[scanned[i]].instr;
      if (m->level < minLevel) minLevel = m->level;
      if (scanned[i] < minNode) minNode = scanned[i];
      const uint32_t f = m->opcodeWord & kScOpField;
      if ((f >= 0x1F00 && f <= 0x1F7F) || f == 0x1034) textureLevel = static_cast<int32_t>(m->level);
      allDeferred = allDeferred && scIsDeferred(m) && m->level != 0 && s->unitCount[scCountedLevel(m)] != 0;
    }
    // Ready work at a lower level than the last texture read scanned switches off the holding back
    // of deferred instructions. Without a texture read the level stays -1 and the test fails.
    if (static_cast<int64_t>(minLevel) < textureLevel) deferral = false;
    // Windows are walked from the highest index down. With a bound of 40 node 41 is passed over
    // below, and once no ready node is lower than 40 the next bound takes over.
    if (s->windowIndex >= 0 && s->windowBounds[s->windowIndex] <= static_cast<uint32_t>(minNode)) --s->windowIndex;
  }
  const uint32_t bound = s->windowIndex >= 0 && s->windowBounds ? s->windowBounds[s->windowIndex] : 0;
  const bool lowIndex = s->compileState->workspace->schedulerModes[kLowIndexSwitch] != 0;
  int32_t best = -1, bestDelta = 255, bestSuccessors = 255;
  uint32_t bestPriority = 0, bestReady = UINT_MAX;
  // False once the best is a deferred instruction with consumer work below it; most later nodes
  // may then replace it without a comparison.
  bool bestClear = true;
  for (uint32_t i = 0; i < scannedCount; ++i) {
    const int32_t m = scanned[i];
    ScScheduleNode& node = s->nodes[m];
    ScMachineInstr* x = node.instr;
    const uint32_t p = node.priority, r = node.readySlot;
    if (s->pairingMode != 3 && tier > 0 && scIsDeferred(x) && x->pairState == 3) clearDeferred(s, x, false);
    if (bound != 0 && bound < static_cast<uint32_t>(m)) continue;
    // Tier 4 skips these gates. A deferred instruction is let through when all the scanned ones
    // are held alike or when the open group expects it, since otherwise nothing could move.
    if (tier != 4 && (scUnitWorkBelow(x, s) || scTextureWorkBelow(x, s) ||
                      (deferral && scIsDeferred(x) && x->level != 0 && s->unitCount[scCountedLevel(x)] != 0 && !allDeferred &&
                       x != s->groupExpected)))
      continue;
    if (countdown && x != s->groupExpected && (!groupOpen || pairLead(x))) continue;
    // An instruction with borrowed group 1 is taken only when it is the last one ready.
    if (borrowedGroup(x) == 1 && (s->candidateCount > 1 || s->readyCount > 1)) continue;
    const ScMachineInstr* b = best >= 0 ? s->nodes[best].instr : nullptr;
    const bool bestTexture = b && scIsTextureClass(b);
    const bool bestDeferredClear = b && scIsDeferred(b) && bestClear;
    const bool consumerIsPending = node.textureConsumer == s->pendingConsumer;
    // While this stays false, a node that gets past its branch replaces the best outright. When
    // true, higher priority wins, then the earlier ready slot, and a full tie keeps the best.
    bool compare = false;
    // Only the pressure rules of tiers 1-4 set the best's delta (and, from
    // tier 2, its successor pressure); any other accept keeps them.
    bool setsDelta = false, setsSuccessors = false;
    int32_t delta = 0, successors = 0;
    if (textureLike(x)) {
      compare = bestTexture;
    } else if (scIsDeferred(x) && deferral) {
      if (b) {
        if (scConsumerWorkBelow(m, s) || bestTexture || (!consumerIsPending && bestPriority >= kScHotPriority)) continue;
        compare = bestDeferredClear;
      }
    } else if (!s->classPresent || !node.classFlag) {
      if (b && !(!bestTexture && (consumerIsPending || bestPriority < kScHotPriority) &&
                 (!bestDeferredClear || p >= kScHotPriority) &&
                 (!s->nodes[best].classFlag || !bestClear || p >= kScHotPriority)))
        continue;
      if (tier == 0) {
        // A worse priority loses only to a best of lower index. Against node 9 with priority 50,
        // node 12 with priority 20 is dropped, but node 4 with priority 20 replaces it.
        if (bestClear && (p < bestPriority || (p == bestPriority && r >= bestReady)) && best >= 0 && best < m) continue;
      } else {
        delta = scPressureDelta(s->compileState, x, 0);
        setsDelta = true;
        if (tier == 1) {
          if (bestClear && bestDelta < delta) continue;
          compare = delta == bestDelta && bestClear;
        } else {
          successors = scSuccessorPressure(m, s);
          setsSuccessors = true;
          // From tier 2 on priority is not consulted: the smaller delta wins, then the smaller
          // successor sum, and equal sums keep the best.
          if (bestClear && (bestDelta < delta || (delta == bestDelta && bestSuccessors <= successors))) continue;
        }
      }
    } else if (b) {
      if (!(!bestTexture && (consumerIsPending || bestPriority < kScHotPriority) &&
            (!bestDeferredClear || p >= kScHotPriority)))
        continue;
      compare = s->nodes[best].classFlag && bestClear;
    }
    if (compare && (p < bestPriority || (p == bestPriority && r >= bestReady))) continue;
    if (!lowIndex || countdown || best < 0 || m <= best) {
      best = m;
      bestPriority = p;
      bestReady = r;
      bestClear = !(scIsDeferred(x) && scConsumerWorkBelow(m, s));
      if (setsDelta) bestDelta = delta;
      if (setsSuccessors) bestSuccessors = successors;
    }
  }
  if (best >= 0) {
    if (tier >= 3 && slot < s->nodes[best].readySlot) return 0;
    // Step -1 consumes the instruction's reads, so a caller that gets 1 must issue the node;
    // asking again would count them twice.
    s->liveCount += static_cast<uint32_t>(scPressureDelta(s->compileState, s->nodes[best].instr, -1));
    *chosen = best;
    return 1;
  }
  // Everything ready could have issued and nothing was chosen, so one deferred instruction loses
  // its mark and can compete in the next slot.
  if (allCandidates)
    for (uint32_t i = 0; i < scannedCount; ++i) {
      ScMachineInstr* m = s->nodes[scanned[i]].instr;
      if (!scIsDeferred(m)) continue;
      clearDeferred(s, m, true);
      break;
    }
  return 0;
}

// Needs the block's graph and ready roots already built in the state. A block with fewer than two
// instructions is left untouched and gets no fixed stall.
int32_t scScheduleBlock(uint32_t function, uint32_t blockIndex, ScScheduleState* s) {
  ScCompileState* cs = s->compileState;
  ScFunction& fn = cs->functions[function];
  ScBlock& block = fn.blocks[blockIndex];
  if (s->nodeCount == 0 || block.firstMachineInstr == block.lastMachineInstr) return kScOk;
  for (uint32_t n = 0; n < s->nodeCount; ++n) s->nodes[n].readySlot = 0;
  if (const int32_t r = scComputePriorities(s); r != kScOk) return r;
  if (const int32_t r = scCountLiveValues(cs, function, blockIndex, &s->liveCount); r != kScOk) return r;
  // Appending overwrites the links at both ends, so the neighbours outside the block are kept here
  // and joined again after the loop.
  ScMachineInstr* before = block.firstMachineInstr->prev;
  ScMachineInstr* after = block.lastMachineInstr->next;
  ScMachineInstr* oldLast = block.lastMachineInstr;
  Rebuilt out = {&block, function, blockIndex, block.firstMachineInstr, nullptr};
  const bool transcendentals = cs->options->optionsC & kTranscendentalBits;
  uint32_t slot = 0, idle = 0;
  bool stallNext = false;
  ScIndexRules indexRules{};
  indexRules.copyRange = -1;
  while (s->readyCount > 0) {
    s->candidateCount = 0;
    s->classPresent = 0;
    bool hotCandidate = false, waitingHot = false;
    for (uint32_t i = 0; i < s->readyCount; ++i) {
      const int32_t n = s->ready[i];
      ScScheduleNode& node = s->nodes[n];
      const ScMachineInstr* x = node.instr;
      if (node.classFlag && (scHasUnitFlag(x) || (scIsGrouped(x) && (x->flags & kScInstrGroupUnit)))) node.classFlag = 0;
      s->classPresent |= node.classFlag;
      const bool expected = s->groupCountdown && x == s->groupExpected;
      const bool pendingFeed = scIsDeferred(x) && s->pendingConsumer != -1 && node.textureConsumer == s->pendingConsumer;
      // The next member of an open group ignores its ready slot, which keeps the group together.
      if (node.readySlot <= slot || expected) {
        if (expected) node.readySlot = slot;
        if (const int32_t r = pushList(s, &s->candidates, &s->candidateCount, &s->candidateCapacity,
                                       kScScheduleCandidateStep, n);
            r != kScOk)
          return r;
        hotCandidate = hotCandidate || scIsTextureClass(x) || pendingFeed || node.priority >= kScHotPriority;
      } else {
        waitingHot = waitingHot || (scIsTextureClass(x) && !s->groupCountdown && !scIsBorrowed(x)) ||
                     node.priority >= kScHotPriority || pendingFeed;
      }
    }
    int32_t n = -1;
    bool issue = false;
    // In mode 3 an empty slot is preferred to issuing ordinary work while a texture-class or hot
    // instruction is only waiting for its slot.
    if (s->pairingMode == 3 && !hotCandidate && waitingHot && !s->groupCountdown) {
      issue = false;
    } else if (stallNext) {
      issue = false;
    } else {
      issue = scSelectCandidate(s, &n, slot) != 0;
    }
    // Every ready instruction may issue and none was chosen: after so many
    // such slots the first goes, so that the block always ends.
    idle = !issue && s->candidateCount == s->readyCount ? idle + 1 : 0;
    // The 65th such slot in a row forces an issue. The candidate list cannot be empty here,
    // because it is as long as the ready list.
    if (idle > kIdleSlots) {
      n = s->candidates[0];
      issue = true;
      idle = 0;
    }
    stallNext = false;
    ++slot;
    if (!issue) {
      if (const int32_t r = stallSlot(s, out); r != kScOk) return r;
      continue;
    }
    ScScheduleNode& node = s->nodes[n];
    ScMachineInstr* x = node.instr;
    if (transcendentals && transcendentalWord(x)) {
      x->transcendental = 1;
      stallNext = true;
    }
    if (!scIsTextureClass(x) && x->opcodeWord != kScWordScratchStore) slot += x->scalarComponent;
    if (!scIsBorrowed(x) && !(s->pairingMode == 3 && scIsDeferred(x) && x->level != 0)) {
      uint32_t* counts = scHasUnitFlag(x) ? s->unitCount : s->aluCount;
      if (counts[scCountedLevel(x)]) --counts[scCountedLevel(x)];
    }
    bool raise = false;
    // The first deferred instruction issued for a marked texture consumer makes that consumer
    // pending until it issues itself. Raising waits for the end of the step, when this node no
    // longer holds an instruction and is skipped.
    if (s->pairingMode == 3 && scIsDeferred(x) && s->pendingConsumer == -1 && node.textureConsumer >= 0) {
      const ScMachineInstr* consumer = s->nodes[node.textureConsumer].instr;
      if (consumer && (consumer->flags2 & kScInstr2TextureConsumer)) {
        s->pendingConsumer = node.textureConsumer;
        raise = true;
      }
    }
    if (s->pendingConsumer == n) s->pendingConsumer = -1;
    if (!s->groupCountdown) {
      if (x->groupLeadCount) {
        s->groupCountdown = x->groupLeadCount;
        // Read before the append below clears the link. A lead count of 2 keeps the countdown open
        // for the next two members.
        s->groupExpected = x->next;
      }
    } else if (x == s->groupExpected) {
      --s->groupCountdown;
      s->groupExpected = x->next;
    }
    append(s, out, x);
    node.instr = nullptr;
    if (const int32_t r = scApplyIndexRules(s, &indexRules, function, blockIndex, x); r != kScOk) return r;
    // Inside an open group no stall is put in; the test comes after the countdown was lowered, so
    // a last member does get one.
    if ((scIsTextureClass(x) || (x->opcodeWord & kScOpOrderedWrite)) && !s->groupCountdown && !scIsBorrowed(x)) {
      if (const int32_t r = newStall(s, out, kFixedStallSlots, kScInstrFixedStall); r != kScOk) return r;
      x->flags2 |= kScInstr2FixedStallBehind;
    }
    scRemoveFromReadyList(s, n);
    for (const ScScheduleEdge* e = node.successors; e; e = e->next) {
      ScScheduleNode& to = s->nodes[e->to];
      if (to.predecessorCount && --to.predecessorCount == 0)
        if (const int32_t r = pushList(s, &s->ready, &s->readyCount, &s->readyCapacity, kScScheduleReadyStep, e->to);
            r != kScOk)
          return r;
      uint32_t ready = to.readySlot > node.readySlot ? to.readySlot : node.readySlot;
      // The slot was already advanced, so an instruction issued at slot 10 with latency 6 makes
      // its reader ready at 17, or 18 if its scalarComponent added one.
      if (slot + e->latency > ready) ready = slot + e->latency;
      to.readySlot = ready;
    }
    if (raise) raisePriorities(s);
  }
  ScMachineInstr* first = block.firstMachineInstr;
  first->prev = before;
  if (before) before->next = first;
  out.last->next = after;
  if (after) after->prev = out.last;
  // The function's own ends change only when this block held them; the last pointer may now name a
  // stall.
  if (fn.firstMachine == out.oldFirst) fn.firstMachine = first;
  if (fn.lastMachine == oldLast) fn.lastMachine = out.last;
  return kScOk;
}

}  // namespace zticd
