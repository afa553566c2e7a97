// Levels and priorities of a block's graph: the per-level counts of ALU,
// unit and texture work, the deferred marks of what feeds texture work,
// the post-order numbering, the critical-path priorities, the texture
// windows that cap the texture work of a level, the pair states, and the
// tests of work still waiting below an instruction.
#include <cstring>

#include "compiler/schedule/sc_sched.h"

namespace zticd {

namespace {

constexpr uint32_t kSlackSwitch = 2;
constexpr uint32_t kTextureLimit = 32;

bool textureUnitClass(const ScMachineInstr* m) { return scIsTextureUnitOp(m->opcodeWord & kScOpField) != 0; }
bool groupUnit(const ScMachineInstr* m) { return scIsGrouped(m) && (m->flags & kScInstrGroupUnit); }


// Counts are unsigned, so a level already at 0 stays there instead of wrapping to a huge count.
void takeOut(uint32_t* counts, uint32_t level) {
  if (counts[level]) --counts[level];
}

// A deferred instruction feeds texture work; in pairing mode 3 it is not
// counted as ALU work while its level is not 0.
void deferGroupBefore(ScScheduleState* s, ScMachineInstr* x) {
  if (!scIsDeferred(x) || !scIsGrouped(x) || x->level == 0) return;
  // The head is the member with a nonzero groupLeadCount. Members between it and x were counted
  // before x got its mark, so in mode 3 their ALU counts are taken back here; unit members were
  // never in aluCount.
  ScMachineInstr* head = x;
  while (head && head->groupLeadCount == 0) head = head->prev;
  for (ScMachineInstr* m = head; m && m != x; m = m->next) {
    if (scIsDeferred(m)) continue;
    m->flags |= kScInstrDeferred;
    if (s->pairingMode == 3 && !scHasUnitFlag(m)) takeOut(s->aluCount, m->level);
  }
}

// Looks along flow edges for texture readers of x's result. In vector mode an edge is not enough:
// the reader's sources must also overlap what x writes.
void markFeedsTexture(ScScheduleState* s, ScMachineInstr* x) {
  if (!(x->opcodeWord & kScOpResult) || x->result.kind != 0 || scIsTextureClass(x) || scHasUnitFlag(x)) return;
  const int32_t node = scFindScheduleNode(s, x);
  if (node < 0) return;
  const bool whole = s->compileState->modeFlags & kScModeVector;
  for (const ScScheduleEdge* e = s->nodes[node].successors; e; e = e->next) {
    ScMachineInstr* r = s->nodes[e->to].instr;
    if (e->kind != kScDepFlow || !r || !scIsTextureClass(r)) continue;
    if (whole && !(scSourceOverlapMask(0, r, x))) continue;
    // Pair state 0 or 3 defers x. State 1 leaves x alone and instead clears the reader's consumer
    // flag.
    if (x->pairState == 0 || x->pairState == 3) x->flags |= kScInstrDeferred;
    if (x->pairState == 1) r->flags2 &= ~kScInstr2TextureConsumer;
  }
}

void count(ScScheduleState* s, const ScMachineInstr* x) {
  const uint32_t level = scCountedLevel(x);
  if (scHasUnitFlag(x)) {
    ++s->unitCount[level];
  } else if (!(s->pairingMode == 3 && scIsDeferred(x) && x->level != 0)) {
    ++s->aluCount[level];
  }
  // Texture work is counted here on top of its unit or ALU count, so one instruction can raise two
  // arrays.
  if (scIsTextureClass(x)) ++s->textureCount[level];
}

// Slot k's numbering field holds the k-th node finished, not the number of node k. In an acyclic
// graph successors finish first: a chain a, b, c is numbered c, b, a.
void visit(ScScheduleState* s, int32_t n) {
  s->nodes[n].visited = 1;
  for (const ScScheduleEdge* e = s->nodes[n].successors; e; e = e->next)
    if (!s->nodes[e->to].visited) visit(s, e->to);
  s->nodes[s->numberingCount++].numbering = n;
}

// The largest successor priority + 6, + 300 for a component-select one.
uint32_t pathPriority(const ScScheduleState* s, int32_t n) {
  uint32_t p = 0;
  for (const ScScheduleEdge* e = s->nodes[n].successors; e; e = e->next)
    if (s->nodes[e->to].priority + 6 > p) p = s->nodes[e->to].priority + 6;
  const ScMachineInstr* x = s->nodes[n].instr;
  return x && (x->opcodeWord & kScOpComponentSelect) ? p + 300 : p;
}

// A deferred instruction loses its mark and counts as ALU work again.
void undefer(ScScheduleState* s, ScMachineInstr* m, uint32_t level) {
  if (!scIsDeferred(m)) return;
  m->flags &= ~kScInstrDeferred;
  if (s->pairingMode == 3) ++s->aluCount[level];
}

bool anyBelow(const uint32_t* counts, uint32_t level) {
  for (uint32_t l = 0; l < level; ++l)
    if (counts[l]) return true;
  return false;
}

}  // namespace

// The order matters: the mark set first decides whether the group is deferred, and count then
// reads it to decide whether x is ALU work.
void scCountLevel(ScScheduleState* s, ScMachineInstr* x) {
  markFeedsTexture(s, x);
  deferGroupBefore(s, x);
  count(s, x);
}

void scFinishLevelCounts(ScScheduleState* s) {
  s->tooManyTextures = 0;
  // maxLevel is exclusive here. A level with 31 texture instructions passes, one with 32 sets the
  // flag.
  for (uint32_t l = 0; l < s->maxLevel; ++l)
    if (s->textureCount[l] >= kTextureLimit) s->tooManyTextures = 1;
}

void scFreeBlockCounters(ScScheduleState* s) {
  const ScCompileOptions* o = s->compileState->options;
  void* lists[] = {s->aluCount, s->unitCount, s->textureCount, s->windowBounds};
  for (void*& l : lists) scFreeMemory(&l, o);
  // scFreeMemory was handed the addresses of local copies, so the fields must be cleared by hand
  // or a later free would see stale pointers.
  s->aluCount = s->unitCount = s->textureCount = s->windowBounds = nullptr;
}

// Only nodes reachable from the ready list get a place, so numberingCount can be below nodeCount
// if a root has already been removed.
void scNumberNodes(ScScheduleState* s) {
  for (uint32_t n = 0; n < s->nodeCount; ++n) s->nodes[n].visited = 0;
  s->numberingCount = 0;
  for (uint32_t r = 0; r < s->readyCount; ++r)
    if (!s->nodes[s->ready[r]].visited) visit(s, s->ready[r]);
}

// Walks the post-order, so each successor's priority is final before it is read. In a plain chain
// the last instruction gets 1, the one before it 7 and the next 13; a unit instruction with
// successors gets 1 however long its path.
int32_t scComputePriorities(ScScheduleState* s) {
  const bool slack = s->compileState->workspace->schedulerModes[kSlackSwitch] != 0;
  scNumberNodes(s);
  for (uint32_t k = 0; k < s->numberingCount; ++k) {
    const int32_t n = s->nodes[k].numbering;
    ScScheduleNode& node = s->nodes[n];
    ScMachineInstr* x = node.instr;
    if (!node.successors) {
      node.priority = ((x->opcodeWord & kScOpFlowControl) || scIsBorrowed(x)) ? 0 : 1;
      continue;
    }
    node.priority = scHasUnitFlag(x) ? 1 : pathPriority(s, n);
    if (!slack || scHasUnitFlag(x) || scIsTextureClass(x)) continue;
    // With the slack switch on, an instruction whose successors all lie on higher levels leaves
    // its ALU count and moves past maxLevel. One deferred in mode 3 was not in that count, so
    // nothing is taken out for it.
    bool below = true;
    for (const ScScheduleEdge* e = node.successors; e; e = e->next)
      below = below && x->level < scCountedLevel(s->nodes[e->to].instr);
    if (!below) continue;
    if (!(s->pairingMode == 3 && scIsDeferred(x) && x->level != 0)) takeOut(s->aluCount, x->level);
    x->level = s->maxLevel + 1;
  }
  const ScMachineInstr* first = s->nodeCount ? s->nodes[0].instr : nullptr;
  if (const int32_t r = scSplitTextureWindows(s, first ? first->blockIndex : 0); r != kScOk) return r;
  // Must follow the window split, because it compares levels and adds to aluCount, and the split
  // may have changed both.
  scPropagatePairStates(s);
  return kScOk;
}

// Estimates how many cuts are needed, then renumbers levels and recounts into larger arrays. With
// w 4 and texture counts 9 and 3, n is 2 + 0 = 2; a maxLevel of 5 then becomes 3 * 6 = 18. When n
// is 0 the levels and counts stay as they are.
int32_t scSplitTextureWindows(ScScheduleState* s, uint32_t) {
  const ScCompileOptions* o = s->compileState->options;
  uint32_t w = s->compileState->workspace->issueLimit;
  if (w == 0) w = 1;
  uint32_t n = 0;
  for (uint32_t l = 0; l < s->maxLevel; ++l) n += s->textureCount[l] / w;
  scFreeMemory(reinterpret_cast<void**>(&s->windowBounds), o);
  void* bounds = nullptr;
  if (scAllocMemory((n + 1) * sizeof(uint32_t), &bounds, o) != kScOk) {
    scFreeBlockCounters(s);
    return kScOutOfMemory;
  }
  std::memset(bounds, 0, (n + 1) * sizeof(uint32_t));
  s->windowBounds = static_cast<uint32_t*>(bounds);
  s->windowIndex = static_cast<int32_t>(n);
  if (n == 0) return kScOk;
  s->maxLevel = (n + 1) * (s->maxLevel + 1);
  void* lists[] = {s->aluCount, s->unitCount, s->textureCount};
  for (void*& l : lists) scFreeMemory(&l, o);
  // Cleared before the new allocations, so that the failure path below does not free the old
  // arrays twice.
  s->aluCount = s->unitCount = s->textureCount = nullptr;
  const uint32_t bytes = (s->maxLevel + 2) * sizeof(uint32_t);
  void* fresh[3] = {};
  for (void*& l : fresh)
    if (scAllocMemory(bytes, &l, o) != kScOk) {
      for (void*& f : fresh) scFreeMemory(&f, o);
      scFreeBlockCounters(s);
      return kScOutOfMemory;
    }
  for (void* l : fresh) std::memset(l, 0, bytes);
  s->aluCount = static_cast<uint32_t*>(fresh[0]);
  s->unitCount = static_cast<uint32_t*>(fresh[1]);
  s->textureCount = static_cast<uint32_t*>(fresh[2]);
  uint32_t base = 0, windowMax = 0, position = 0, slot = n;
  for (uint32_t k = 0; k < s->nodeCount; ++k) {
    ScMachineInstr* x = s->nodes[k].instr;
    x->level += base;
    // A borrowed instruction has its level shifted but is neither counted nor given a position.
    if (scIsBorrowed(x)) continue;
    deferGroupBefore(s, x);
    count(s, x);
    if (scIsTextureClass(x)) {
      if (x->level > windowMax) windowMax = x->level;
      // The instruction that exceeds w keeps its level, and later ones start above the highest
      // texture level seen in the window. Take w 4 and nine texture instructions, each counted at
      // its own level 0: the fifth puts position 4 in slot 2, and the last four move to level 1.
      // Slots fill from n downwards and slot 0 is never written, so unused bounds stay 0.
      if (s->textureCount[scCountedLevel(x)] > w && slot > 0) {
        s->windowBounds[slot--] = position;
        base = windowMax + 1;
        windowMax = 0;
      }
    }
    ++position;
  }
  return kScOk;
}

// Needs the post-order from scNumberNodes: successors come first, so one pass carries a state up a
// whole chain of equal level. The first successor with state 1 or 3 on that level decides, and the
// loop then stops.
void scPropagatePairStates(ScScheduleState* s) {
  for (uint32_t k = 0; k < s->numberingCount; ++k) {
    ScMachineInstr* x = s->nodes[s->nodes[k].numbering].instr;
    for (const ScScheduleEdge* e = s->nodes[s->nodes[k].numbering].successors; e && x->pairState == 0; e = e->next) {
      const ScMachineInstr* y = s->nodes[e->to].instr;
      if (y->pairState == 0 || y->level != x->level) continue;
      if (y->pairState == 3) {
        x->pairState = 3;
      } else if (y->pairState == 1) {
        x->pairState = 1;
        undefer(s, x, x->level);
        // groupLeadCount is the number of members after the head, so the walk covers just the rest
        // of x's group.
        ScMachineInstr* m = x->next;
        for (uint32_t i = 0; x->groupLeadCount && m && i < x->groupLeadCount; ++i, m = m->next) undefer(s, m, x->level);
      }
    }
  }
}

uint32_t scUnitWorkBelow(const ScMachineInstr* x, const ScScheduleState* s) {
  if (scIsBorrowed(x) || (!scHasUnitFlag(x) && !groupUnit(x))) return 0;
  uint32_t k = x->level;
  // A texture-unit op ignores the level directly below it: at level 3 it checks levels 0 and 1,
  // where other unit work checks 0 to 2. The test on k keeps level 0 from wrapping.
  if (textureUnitClass(x) && k) --k;
  return anyBelow(s->aluCount, k) ? 1 : 0;
}

// The counterpart of scUnitWorkBelow, checking unit counts instead of ALU counts. Its conditions
// exclude unit and group-unit instructions, so at most one of the two returns 1 for an
// instruction.
uint32_t scTextureWorkBelow(const ScMachineInstr* x, const ScScheduleState* s) {
  if (scIsBorrowed(x) || !textureUnitClass(x) || scHasUnitFlag(x) || (x->flags & kScInstrGroupUnit)) return 0;
  return anyBelow(s->unitCount, x->level) ? 1 : 0;
}

// Asks the question for the node's texture consumer, at the consumer's level; a negative index
// means there is none.
uint32_t scConsumerWorkBelow(int32_t node, const ScScheduleState* s) {
  const int32_t c = s->nodes[node].textureConsumer;
  if (c < 0) return 0;
  const ScMachineInstr* m = s->nodes[c].instr;
  if (!m || scHasUnitFlag(m) || (m->flags & kScInstrGroupUnit) || m->level == 0) return 0;
  return anyBelow(s->unitCount, m->level) ? 1 : 0;
}

}  // namespace zticd
