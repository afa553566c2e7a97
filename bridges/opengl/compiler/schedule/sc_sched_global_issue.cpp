// The issue loop of the scheduler across blocks: one block's list rebuilt
// slot by slot with the live-range count kept; past the pressure limit the
// schedule is undone back to a pressure-increasing instruction, a
// pressure-decreasing one is ordered before it, and issuing goes on. The
// post pass then adds the fixed stalls behind texture and ordered-write
// work, the slot behind transcendental work and the index-register
// reloads over the finished blocks.
#include <climits>
#include <cstring>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/schedule/sc_sched_global.h"

namespace zticd {

namespace {

constexpr uint32_t kTranscendentalBits = 0x3030300;
constexpr uint32_t kFixedStallSlots = 5;
constexpr uint32_t kIdleSlots = 64;
constexpr uint32_t kSpecialValueLowLimit = 14;
constexpr uint32_t kLowLimitNodes = 10;

bool unitClass(const ScMachineInstr* m) { return scIsTextureUnitOp(m->opcodeWord & kScOpField) != 0; }
bool groupUnit(const ScMachineInstr* m) { return scIsGrouped(m) && (m->flags & kScInstrGroupUnit); }
bool pairLead(const ScMachineInstr* m) { return (m->opcodeWord & kScOpPairLead) != 0; }
bool isStall(const ScMachineInstr* m) { return m->opcodeWord == kScWordStall; }
bool issued(const ScScheduleNode& n) { return n.acrossWord2 != 0; }
bool textureLike(const ScMachineInstr* m) {
  const uint32_t f = m->opcodeWord & kScOpField;
  return (f >= 0x1F00 && f <= 0x1F7F) || f == 0x1034 || m->opcodeWord == 0x80021FA0 || m->opcodeWord == 0x80021FB0 ||
         m->opcodeWord == kScWordTextureBarrier;
}
bool transcendentalField(const ScMachineInstr* m) {
  const uint32_t f = m->opcodeWord & kScOpField;
  return f >= 0x1300 && f <= 0x1303;
}

int32_t pushList(ScScheduleState* g, int32_t** list, uint32_t* count, uint32_t* capacity, uint32_t step, int32_t v) {
  if (*count + 1 >= *capacity) {
    void* block = *list;
    const int32_t r = scResizeMemory(sizeof(int32_t), step, g->compileState->options, &block, capacity);
    *list = static_cast<int32_t*>(block);
    if (r != kScOk) return r;
  }
  (*list)[(*count)++] = v;
  return kScOk;
}


void append(ScAcrossState* s, ScBlock& block, ScMachineInstr* x) {
  x->prev = s->last;
  x->next = nullptr;
  if (s->last)
    s->last->next = x;
  else
    block.firstMachineInstr = x;
  s->last = x;
  block.lastMachineInstr = x;
}

// Unit work with ALU work still to issue at a lower level.
uint32_t unitWorkBelow(const ScMachineInstr* x, const ScScheduleState& g) {
  if (scIsBorrowed(x) || !g.aluCount) return 0;
  if (!scHasUnitFlag(x) && !(x->groupLeadCount && groupUnit(x))) return 0;
  uint32_t k = x->level;
  if ((unitClass(x) || x->opcodeWord == 0x80021FA0 || x->opcodeWord == 0x80021FB0 ||
       x->opcodeWord == kScWordTextureBarrier) &&
      k)
    --k;
  for (uint32_t l = 0; l < k; ++l)
    if (g.aluCount[l]) return 1;
  return 0;
}

int32_t formCandidates(ScAcrossState* s) {
  ScScheduleState& g = s->base;
  g.candidateCount = 0;
  bool expectedThere = false, textureReady = false, textureCandidate = false, calm = false, calmCandidate = false;
  const bool perComponent = !(g.compileState->modeFlags & kScModeVector);
  for (uint32_t i = 0; i < g.readyCount; ++i) {
    const int32_t n = g.ready[i];
    ScScheduleNode& node = g.nodes[n];
    const ScMachineInstr* x = node.instr;
    const bool isCalm = s->across[n].delta <= 0 || scIsBorrowed(x);
    const bool isTexture = unitClass(x) && !scIsBorrowed(x);
    calm = calm || isCalm;
    textureReady = textureReady || isTexture;
    const bool expected = g.groupCountdown && x == g.groupExpected;
    if (node.readySlot > s->slot && !expected) continue;
    if (expected) {
      node.acrossWord0 = node.readySlot > s->slot ? node.readySlot - s->slot : 0;
      node.readySlot = s->slot;
      expectedThere = true;
    }
    calmCandidate = calmCandidate || isCalm;
    textureCandidate = textureCandidate || isTexture;
    if (const int32_t r = pushList(&g, &g.candidates, &g.candidateCount, &g.candidateCapacity,
                                   kScScheduleCandidateStep, n);
        r != kScOk)
      return r;
  }
  if (expectedThere) return kScOk;
  if ((textureReady && !textureCandidate) || (perComponent && calm && !calmCandidate)) g.candidateCount = 0;
  return kScOk;
}

uint32_t selectCandidate(ScAcrossState* s, int32_t* chosen) {
  ScScheduleState& g = s->base;
  if (g.candidateCount == 0) return 0;
  if (g.candidateCount == 1 && g.readyCount > 1 && (g.nodes[g.candidates[0]].instr->opcodeWord & kScOpFlowControl))
    return 0;
  bool allBorrowed = true, expectedThere = false, allLead = true;
  for (uint32_t i = 0; i < g.candidateCount; ++i) {
    const ScMachineInstr* m = g.nodes[g.candidates[i]].instr;
    allBorrowed = allBorrowed && scIsBorrowed(m);
    expectedThere = expectedThere || (g.groupCountdown && m == g.groupExpected);
    allLead = allLead && pairLead(m);
  }
  if (allBorrowed && (g.candidateCount < g.readyCount || s->borrowedCount < g.nodeCount - s->issued)) return 0;
  const bool countdown = g.groupCountdown != 0;
  if (countdown && !expectedThere && allLead) return 0;
  int32_t best = -1;
  uint32_t bestPriority = 0, bestReady = UINT_MAX, bestPrevious = UINT_MAX;
  int32_t bestDelta = 255;
  for (uint32_t i = 0; i < g.candidateCount; ++i) {
    const int32_t n = g.candidates[i];
    const ScScheduleNode& node = g.nodes[n];
    const ScMachineInstr* x = node.instr;
    const uint32_t p = node.priority, r = node.readySlot;
    const uint32_t previous = static_cast<uint32_t>(s->across[n].previousSlot);  // -1 never: the largest
    if (unitWorkBelow(x, g)) continue;
    // The register groups it starts and ends (0 without groups).
    int32_t resultGroup = -1, readGroups[3];
    const int32_t groups = scRangeCount(n, s, 0, 1, 1, &resultGroup, readGroups);
    const bool hasGroups = resultGroup >= 0 || readGroups[0] >= 0 || readGroups[1] >= 0 || readGroups[2] >= 0;
    const int32_t d = hasGroups ? groups : 0;
    if (countdown && x != g.groupExpected && (expectedThere || pairLead(x))) continue;
    if (scIsBorrowed(x) && !allBorrowed) continue;
    const ScMachineInstr* b = best >= 0 ? g.nodes[best].instr : nullptr;
    if (previous == UINT_MAX) {
      if (b && bestPrevious != UINT_MAX) continue;
      if (textureLike(x)) {
        if (b && unitClass(b) && (p <= bestPriority && (p != bestPriority || r >= bestReady))) continue;
      } else if (b) {
        if (unitClass(b) || bestDelta < d) continue;
        if (bestDelta == d && (p < bestPriority || (p == bestPriority && r >= bestReady))) continue;
      }
    } else if (b && bestPrevious < previous) {
      continue;
    }
    best = n;
    bestPriority = p;
    bestReady = r;
    bestPrevious = previous;
    bestDelta = d;
  }
  if (best < 0) return 0;
  *chosen = best;
  return 1;
}

int32_t newStall(ScAcrossState* s, ScBlock& block, uint32_t extra, uint32_t flags) {
  ScMachineInstr* stall = nullptr;
  if (const int32_t r = scInsertMachineInstr(s->base.compileState, nullptr, &stall, 0); r != kScOk) return r;
  const ScMachineInstr* place = s->last ? s->last : s->oldFirst;
  stall->functionIndex = place->functionIndex;
  stall->blockIndex = place->blockIndex;
  stall->groupWord = place->groupWord;
  stall->opcodeWord = kScWordStall;
  stall->sources[0].kind = kScStallSourceKind;
  stall->sources[0].registerCode = extra;
  stall->sources[0].words[0] = 0;
  stall->flags |= flags;
  append(s, block, stall);
  s->lastSlot = s->slot;
  return kScOk;
}

int32_t stallSlot(ScAcrossState* s, ScBlock& block) {
  // Phase 1 of two only orders the block: the slots stay empty.
  if (s->phase == 1 && s->repeat) {
    if (++s->stallCounter == 0 && s->last) s->lastSlot = s->slot;
    return kScOk;
  }
  if (s->last && isStall(s->last) && !(s->last->flags & kScInstrFixedStall)) {
    ++s->last->sources[0].registerCode;
    return kScOk;
  }
  return newStall(s, block, 0, 0);
}

int32_t releaseSuccessors(ScAcrossState* s, int32_t n) {
  ScScheduleState& g = s->base;
  ScScheduleNode& node = g.nodes[n];
  scRemoveFromReadyList(&g, n);
  for (ScScheduleEdge* e = node.successors; e; e = e->next) {
    ScScheduleNode& to = g.nodes[e->to];
    if (issued(to)) continue;
    if (to.predecessorCount && --to.predecessorCount == 0)
      if (const int32_t r = scPushReady(&g, e->to); r != kScOk) return r;
    e->acrossWords[1] = to.readySlot;
    uint32_t ready = to.readySlot > node.readySlot ? to.readySlot : node.readySlot;
    if (s->slot + e->latency > ready) ready = s->slot + e->latency;
    to.readySlot = ready;
  }
  return kScOk;
}

void countGroup(ScScheduleState& g, ScMachineInstr* x) {
  if (!g.groupCountdown) {
    if (x->groupLeadCount) {
      g.groupCountdown = x->groupLeadCount;
      g.groupExpected = x->next;
    }
  } else if (x == g.groupExpected) {
    --g.groupCountdown;
    g.groupExpected = x->next;
  }
}

int32_t issue(ScAcrossState* s, ScBlock& block, int32_t n) {
  ScScheduleState& g = s->base;
  ScScheduleNode& node = g.nodes[n];
  ScMachineInstr* x = node.instr;
  ScAcrossNode& a = s->across[n];
  a.savedLive = s->live;
  a.savedMaxLive = s->maxLive;
  a.savedSlot = s->last ? s->lastSlot : 0;
  a.previousSlot = static_cast<int32_t>(s->slot - 1);
  scApplyRangeCount(0, n, s);
  int32_t resultGroup = -1, readGroups[3];
  scRangeCount(n, s, 0, 0, 1, &resultGroup, readGroups);
  if (!unitClass(x) && x->opcodeWord != kScWordScratchStore) s->slot += x->scalarComponent;
  scAdjustLevelCount(n, s, 0);
  if (const int32_t r = scUpdateTextureRecords(n, s, 0); r != kScOk) return r;
  countGroup(g, x);
  a.alternateNext = x->next;
  append(s, block, x);
  s->lastSlot = s->slot;
  node.acrossWord2 = 1;
  ++s->issued;
  s->stallCounter = -1;
  return releaseSuccessors(s, n);
}

// Node n back to unissued: its successors wait for it again.
int32_t readdNode(ScAcrossState* s, int32_t n) {
  ScScheduleState& g = s->base;
  ScScheduleNode& node = g.nodes[n];
  for (ScScheduleEdge* e = node.successors; e; e = e->next) {
    ScScheduleNode& to = g.nodes[e->to];
    if (issued(to)) continue;
    if (to.predecessorCount++ == 0) scRemoveFromReadyList(&g, e->to);
    to.readySlot = e->acrossWords[1];
  }
  node.readySlot += node.acrossWord0;
  node.acrossWord0 = 0;
  node.acrossWord2 = 0;
  --s->issued;
  scAdjustLevelCount(n, s, 1);
  if (node.predecessorCount == 0) return scPushReady(&g, n);
  return kScOk;
}

int32_t undoFrom(ScAcrossState* s, ScBlock& block, int32_t u) {
  ScScheduleState& g = s->base;
  ScMachineInstr* first = g.nodes[u].instr;
  ScMachineInstr* end = s->last;
  const ScAcrossNode& a = s->across[u];
  s->live = a.savedLive;
  s->maxLive = a.savedMaxLive;
  s->slot = s->lastSlot = a.savedSlot;
  s->last = first->prev;
  if (s->last) {
    s->last->next = nullptr;
    block.lastMachineInstr = s->last;
  } else {
    block.firstMachineInstr = s->oldFirst;
    block.lastMachineInstr = nullptr;
  }
  for (ScMachineInstr* m = end; m; m = m == first ? nullptr : m->prev) {
    if (isStall(m)) continue;
    const int32_t n = scFindScheduleNode(&g, m);
    if (n < 0) continue;
    if (scReaches(s, u, n)) s->across[n].previousSlot = -1;
    int32_t resultGroup = -1, readGroups[3];
    scRangeCount(n, s, 1, 0, 1, &resultGroup, readGroups);
    scUpdateTextureRecords(n, s, 1);
    if (const int32_t r = readdNode(s, n); r != kScOk) return r;
  }
  g.groupCountdown = 0;
  g.groupExpected = nullptr;
  if (s->last)
    for (ScMachineInstr* m = block.firstMachineInstr; m; m = m->next)
      if (!isStall(m)) countGroup(g, m);
  return kScOk;
}

void classifyPair(ScAcrossState* s, int32_t d, int32_t i, uint32_t* list) {
  const ScScheduleState& g = s->base;
  const ScMachineInstr* di = g.nodes[d].instr;
  const ScMachineInstr* ii = g.nodes[i].instr;
  const ScAcrossNode& a = s->across[i];
  const int32_t c = static_cast<int32_t>(di->level);
  const int32_t e = static_cast<int32_t>(ii->level) - (unitClass(ii) && ii->level ? 1 : 0);
  const int32_t depth = a.textureDepth, chain = static_cast<int32_t>(a.chainCount);
  const int32_t top = static_cast<int32_t>(g.maxLevel);
  const bool deep = (ii->flags2 & kScInstr2DeepTexture) != 0;
  *list = (e < c && top < depth + c - e && (chain || depth < c) && (!chain || deep || depth < c + chain) &&
           c + chain >= top)
              ? 1
              : 0;
}

int32_t pushPair(ScAcrossState* s, uint32_t list, int32_t d, int32_t i) {
  if (s->pairCount[list] + 1 >= s->pairCapacity[list]) {
    void* block = s->pairs[list];
    const int32_t r =
        scResizeMemory(sizeof(ScPressurePair), kScPairStep, s->base.compileState->options, &block, &s->pairCapacity[list]);
    s->pairs[list] = static_cast<ScPressurePair*>(block);
    if (r != kScOk) return r;
  }
  s->pairs[list][s->pairCount[list]++] = {d, i};
  return kScOk;
}

bool hasUnissuedSuccessor(const ScScheduleState& g, int32_t n) {
  for (const ScScheduleEdge* e = g.nodes[n].successors; e; e = e->next)
    if (!issued(g.nodes[e->to])) return true;
  return false;
}

// Pairs of an unissued pressure-decreasing node D not yet used and an
// issued pressure-increasing node I whose ranges are still open, unrelated.
int32_t collectPairs(ScAcrossState* s) {
  ScScheduleState& g = s->base;
  s->pairCount[0] = s->pairCount[1] = 0;
  for (uint32_t d = 0; d < g.nodeCount; ++d) {
    const ScAcrossNode& a = s->across[d];
    if (issued(g.nodes[d]) || a.delta >= 0 || a.pairUses || scIsBorrowed(g.nodes[d].instr)) continue;
    for (uint32_t i = 0; i < g.nodeCount; ++i) {
      if (!issued(g.nodes[i]) || s->across[i].delta <= 0 || scIsBorrowed(g.nodes[i].instr)) continue;
      if (!hasUnissuedSuccessor(g, static_cast<int32_t>(i))) continue;
      if (scReaches(s, static_cast<int32_t>(d), static_cast<int32_t>(i)) ||
          scReaches(s, static_cast<int32_t>(i), static_cast<int32_t>(d)))
        continue;
      uint32_t list = 0;
      classifyPair(s, static_cast<int32_t>(d), static_cast<int32_t>(i), &list);
      if (list == 1 && g.maxLevel == 0) list = 0;
      if (const int32_t r = pushPair(s, list, static_cast<int32_t>(d), static_cast<int32_t>(i)); r != kScOk) return r;
    }
  }
  return kScOk;
}

// The node that stands for grouped node n: its group's head.
int32_t headNode(const ScScheduleState& g, int32_t n) {
  const ScMachineInstr* m = g.nodes[n].instr;
  if (!scIsGrouped(m) || m->groupLeadCount) return n;
  while (m && scIsGrouped(m) && m->groupLeadCount == 0) m = m->prev;
  const int32_t h = m ? scFindScheduleNode(&g, m) : -1;
  return h >= 0 ? h : n;
}

// Too many register groups live: pairs of an unissued pressure-decreasing
// node D and the issued node that started a live group, unrelated.
int32_t collectGroupPairs(ScAcrossState* s) {
  ScScheduleState& g = s->base;
  s->pairCount[0] = s->pairCount[1] = 0;
  for (uint32_t d = 0; d < g.nodeCount; ++d) {
    if (issued(g.nodes[d]) || s->across[d].delta >= 0 || scIsBorrowed(g.nodes[d].instr)) continue;
    for (uint32_t k = 0; s->liveGroups && k < s->groupCount; ++k) {
      if (!s->liveGroups[k] || s->groupOwners[k] < 0) continue;
      const int32_t o = headNode(g, s->groupOwners[k]);
      if (!issued(g.nodes[o])) continue;
      if (scReaches(s, static_cast<int32_t>(d), o) || scReaches(s, o, static_cast<int32_t>(d))) continue;
      uint32_t list = 0;
      classifyPair(s, static_cast<int32_t>(d), o, &list);
      if (list == 1 && g.maxLevel == 0) list = 0;
      if (const int32_t r = pushPair(s, list, static_cast<int32_t>(d), o); r != kScOk) return r;
    }
  }
  return kScOk;
}

// The best pair: the smallest combined delta, preferring a decreasing node
// that is not already further down the critical path. With `texture`
// (too many groups live) texture-unit work is not undone, and a
// decreasing node that was unit work goes first.
const ScPressurePair* choosePair(ScAcrossState* s, bool firstOnly, bool texture = false) {
  const ScScheduleState& g = s->base;
  const ScPressurePair* best = nullptr;
  int32_t bestDelta = 255, bestGap = INT_MAX;
  bool savedUnit = false;
  for (uint32_t list = 0; list < 2; ++list) {
    if (list == 1 && (firstOnly || (best && !texture))) break;
    for (uint32_t k = 0; k < s->pairCount[list]; ++k) {
      const ScPressurePair& p = s->pairs[list][k];
      if (texture) {
        const ScMachineInstr* i = g.nodes[p.increasing].instr;
        if (unitClass(i) && i->opcodeWord != 0x8243503A && i->opcodeWord != 0x82435039) continue;
        const bool unit = (g.nodes[p.decreasing].instr->flags & kScInstrUnitCopy) != 0;
        if (savedUnit && !unit) continue;
        if (!savedUnit && unit) {
          best = &p;
          savedUnit = true;
          bestDelta = s->across[p.decreasing].delta + s->across[p.increasing].delta;
          bestGap = static_cast<int32_t>(g.nodes[p.increasing].priority) -
                    static_cast<int32_t>(g.nodes[p.decreasing].priority);
          continue;
        }
      }
      const int32_t b = s->across[p.decreasing].delta + s->across[p.increasing].delta;
      const int32_t gap =
          static_cast<int32_t>(g.nodes[p.increasing].priority) - static_cast<int32_t>(g.nodes[p.decreasing].priority);
      const bool better = gap > 0 ? b < bestDelta
                                  : (b < bestDelta || (b == bestDelta && (bestGap >= 1 ||
                                                                          g.nodes[p.increasing].instr->scalarComponent == 0)));
      if (!better) continue;
      best = &p;
      bestDelta = b;
      bestGap = gap;
      savedUnit = (g.nodes[p.decreasing].instr->flags & kScInstrUnitCopy) != 0;
    }
  }
  return best;
}

// Past the limit: undo back to a pressure-increasing node and put a
// pressure-decreasing one before it; *undone 1 when that was done.
int32_t checkPressure(ScAcrossState* s, ScBlock& block, uint32_t function, uint32_t b, uint32_t* undone) {
  *undone = 0;
  const bool overLimit = s->live > s->limitA && (s->phase == 2 || !s->repeat);
  const bool tooManyGroups =
      s->liveGroupCount > s->groupLimit && s->phase == 1 && !(s->base.compileState->modeFlags & kScModeVector);
  if (!overLimit && !tooManyGroups) return kScOk;
  const ScPressurePair* pair = nullptr;
  if (overLimit) {
    if (const int32_t r = collectPairs(s); r != kScOk) return r;
    pair = choosePair(s, s->live <= s->limitB);
  } else {
    if (const int32_t r = collectGroupPairs(s); r != kScOk) return r;
    pair = choosePair(s, false, true);
  }
  if (!pair) return kScOk;
  const int32_t d = pair->decreasing, i = pair->increasing;
  if (const int32_t r = undoFrom(s, block, i); r != kScOk) return r;
  uint32_t raised = 0;
  if (const int32_t r = scAddOrderEdgeAcross(s, d, i, &raised); r != kScOk) return r;
  if (raised)
    if (const int32_t r = scCountLevelsAcross(b, function, s, 1); r != kScOk) return r;
  ++s->across[d].pairUses;
  *undone = 1;
  return kScOk;
}

void setLimits(ScAcrossState* s) {
  const ScScheduleState& g = s->base;
  const ScCompileState* cs = g.compileState;
  const bool pixel = (cs->version >> 16) == kScKindPixel;
  const bool shallow = g.maxLevel == 0 || (g.maxLevel == 1 && g.textureCount && g.textureCount[0] == 1);
  const bool low = cs->options->programOrigin == kSpecialValueLowLimit && pixel && g.nodeCount <= kLowLimitNodes &&
                   s->groupCount <= kScGroupedRangeLimit && shallow;
  s->limitA = low ? s->entryLive : s->entryLive + kScPressureLimitStep;
  s->limitB = s->limitA + kScPressureLimitBStep;
}

}  // namespace

int32_t scIssueBlockAcross(uint32_t function, uint32_t b, ScAcrossState* s) {
  ScScheduleState& g = s->base;
  ScCompileState* cs = g.compileState;
  ScFunction& fn = cs->functions[function];
  ScBlock& block = fn.blocks[b];
  if (!block.firstMachineInstr || !block.lastMachineInstr) return kScOk;
  s->slot = s->lastSlot = 0;
  s->live = s->maxLive = s->entryLive;
  s->issued = 0;
  s->idleSlots = 0;
  g.groupCountdown = 0;
  g.groupExpected = nullptr;
  for (uint32_t n = 0; n < g.nodeCount; ++n) {
    g.nodes[n].readySlot = 0;
    g.nodes[n].acrossWord0 = 0;
    g.nodes[n].acrossWord2 = 0;
  }
  s->before = block.firstMachineInstr->prev;
  s->after = block.lastMachineInstr->next;
  s->oldFirst = block.firstMachineInstr;
  s->oldLast = block.lastMachineInstr;
  s->last = nullptr;
  s->stallCounter = -1;
  setLimits(s);
  if (const int32_t r = scMarkLiveGroups(s); r != kScOk) return r;
  while (g.readyCount > 0) {
    uint32_t undone = 0;
    if (const int32_t r = checkPressure(s, block, function, b, &undone); r != kScOk) return r;
    if (undone) continue;
    if (const int32_t r = formCandidates(s); r != kScOk) return r;
    int32_t n = -1;
    bool go = selectCandidate(s, &n) != 0;
    // Every ready node may issue and none was chosen: after so many such
    // slots the first goes, so that the block always ends.
    s->idleSlots = !go && g.candidateCount && g.candidateCount == g.readyCount ? s->idleSlots + 1 : 0;
    if (s->idleSlots > kIdleSlots) {
      n = g.candidates[0];
      go = true;
      s->idleSlots = 0;
    }
    ++s->slot;
    if (!go) {
      if (const int32_t r = stallSlot(s, block); r != kScOk) return r;
      continue;
    }
    if (const int32_t r = issue(s, block, n); r != kScOk) return r;
  }
  ScMachineInstr* first = block.firstMachineInstr;
  first->prev = s->before;
  if (s->before) s->before->next = first;
  s->last->next = s->after;
  if (s->after) s->after->prev = s->last;
  if (first != s->oldFirst) scRedirectBlockRefs(cs, function, b, s->oldFirst, first);
  if (fn.firstMachine == s->oldFirst) fn.firstMachine = first;
  if (fn.lastMachine == s->oldLast) fn.lastMachine = s->last;
  return kScOk;
}

int32_t scPostPassAcross(uint32_t b, uint32_t function, ScAcrossState* s) {
  ScCompileState* cs = s->base.compileState;
  ScFunction& fn = cs->functions[function];
  const uint32_t end = fn.blockCount + kScFirstCodeBlock;
  const bool transcendentals = cs->options->optionsC & kTranscendentalBits;
  for (uint32_t k = b; k < end && (k == b || fn.blocks[k].linkWord); ++k) {
    ScBlock& block = fn.blocks[k];
    ScIndexRules rules{};
    rules.copyRange = -1;
    for (ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
      if (scIsBorrowed(m) || isStall(m)) continue;
      // The fixed stall behind texture and ordered-write work, behind the
      // last member when it heads a group.
      if (scIsTextureClass(m) || (m->opcodeWord & kScOpOrderedWrite)) {
        if (!(scIsGrouped(m) && m->groupLeadCount == 0)) {
          ScMachineInstr* at = m;
          for (uint32_t i = 0; i < m->groupLeadCount && at != block.lastMachineInstr && at->next; ++i) at = at->next;
          ScMachineInstr* cursor = at;
          if (const int32_t r = scInsertStall(cs, &cursor, kFixedStallSlots); r != kScOk) return r;
          cursor->flags |= kScInstrFixedStall;
          at->flags2 |= kScInstr2FixedStallBehind;
          if (at != m) {
            m = cursor;
            continue;
          }
        }
      }
      if (transcendentals && transcendentalField(m)) {
        ScMachineInstr* next = m == block.lastMachineInstr ? nullptr : m->next;
        const bool covered = next && isStall(next) && ((next->flags & kScInstrFixedStall) || next->sources[0].registerCode == 0);
        if (!covered) {
          ScMachineInstr* cursor = m;
          if (const int32_t r = scInsertStall(cs, &cursor, 0); r != kScOk) return r;
          if (next && isStall(next) && next->sources[0].registerCode) --next->sources[0].registerCode;
        }
      }
      rules.unitSinceTexture = 0;
      if (const int32_t r = scApplyIndexRules(&s->base, &rules, function, k, m); r != kScOk) return r;
    }
  }
  return kScOk;
}

}  // namespace zticd
