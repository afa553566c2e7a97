// The dependence graph of the scheduler across blocks: a node per
// instruction of the block (the borrowed ones of the next block at the
// end), edges tagged with what links the two instructions, group heads
// that take over their members' edges, a reachability matrix that keeps
// edges added later from closing a cycle, priorities weighted by edge
// latency and the depth of texture work below each node.
#include <cstring>

#include "compiler/ir/sc_memory.h"
#include "compiler/schedule/sc_sched_global.h"

namespace zticd {

namespace {

// Reads 0 for one of the block's own instructions, so a test for 2 or more picks borrowed ones
// that have a borrowed neighbour ahead of them.
uint32_t borrowedGroup(const ScMachineInstr* m) { return (m->flags & kScInstrBorrowedMask) >> kScInstrBorrowedShift; }
bool unitClass(const ScMachineInstr* m) { return scIsTextureUnitOp(m->opcodeWord & kScOpField) != 0; }
bool groupUnit(const ScMachineInstr* m) { return scIsGrouped(m) && (m->flags & kScInstrGroupUnit); }
// A head carries the number of members behind it in groupLeadCount, and members carry 0. Loops
// over a group therefore run from 0 to groupLeadCount inclusive: a count of 2 means three
// instructions.
bool groupMember(const ScMachineInstr* m) { return scIsGrouped(m) && m->groupLeadCount == 0; }

// The list travels as a local void pointer. Callers store it back before they test the result, so
// the state keeps whatever pointer the resize left.
int32_t grow(ScCompileState* cs, void** list, uint32_t* capacity, uint32_t step, uint32_t itemSize) {
  return scResizeMemory(itemSize, step, cs->options, list, capacity);
}

// The tag of the register file an instruction's register operand is in.
uint32_t fileTag(uint32_t kind) {
  switch (kind) {
    case 0: return kScTagGeneral;
    case 1: return kScTagPredicate;
    case 2: return kScTagAddress;
    case 5: return kScTagIndex;
    default: return kScTagOrder;
  }
}

bool orderingWork(const ScMachineInstr* m) {
  const uint32_t f = m->opcodeWord & kScOpField;
  return (m->opcodeWord & (kScOpFlowControl | kScOpPairFirst)) || f == kScFieldJump || f == 0x1000 || f == 0x1001 ||
         m->opcodeWord == kScWordTextureBarrier || m->opcodeWord == 0xB28F0910 || m->opcodeWord == 0xB28F0918;
}

// What links two bound instructions, by the kind of the rule that bound them.
uint32_t edgeTag(uint32_t kind, const ScMachineInstr* earlier, const ScMachineInstr* later) {
  // The tests are ranked and the first match wins. A unit dependence is tagged as such even
  // between ordered writes, and an index load keeps its own tag even when the later instruction is
  // ordering work.
  if (kind == kScDepUnit) return kScTagUnit;
  if ((earlier->opcodeWord & kScOpOrderedWrite) && (later->opcodeWord & (kScOpOrderedWrite | kScOpOrderedRead)))
    return kScTagOrderedWrite;
  if (earlier->opcodeWord == kScWordIndexLoad) return kScTagIndex;
  if (orderingWork(earlier) || orderingWork(later)) return kScTagOrder;
  // A flow or a second write: the earlier result's file; a later write of
  // what the earlier one read: the later result's file.
  return fileTag(kind == kScDepAnti ? later->result.kind : earlier->result.kind);
}

// The level X needs behind predecessor P: texture work one level below
// the texture-unit work it feeds, unless X is unit work itself.
uint32_t levelBehind(const ScMachineInstr* p, const ScMachineInstr* x) {
  // Example: behind texture work at level 2, a plain instruction gets 1, while one with the unit
  // flag, or in a group with the group-unit bit, gets 2. Callers add 1 more when x is texture work
  // itself. The test for a non-zero level keeps the unsigned value from wrapping.
  uint32_t level = p->level;
  if (unitClass(p) && !scHasUnitFlag(x) && !groupUnit(x) && level) --level;
  return level;
}

// Walks back over members to the instruction with a lead count. An ungrouped instruction without
// one stops the walk at once and gives null, which callers take as "no group to look after".
ScMachineInstr* groupHead(ScMachineInstr* x) {
  ScMachineInstr* head = x;
  while (head && head->groupLeadCount == 0 && scIsGrouped(head)) head = head->prev;
  return head && head->groupLeadCount ? head : nullptr;
}

// Every member of X's group from its head gets the group's largest level,
// and the group-unit bit when any member has the unit flag; the head.
ScMachineInstr* equaliseGroup(ScMachineInstr* x, ScScheduleState* s) {
  ScMachineInstr* head = groupHead(x);
  if (!head) return nullptr;
  uint32_t level = 0;
  bool anyUnit = false;
  ScMachineInstr* m = head;
  for (uint32_t i = 0; m && i <= head->groupLeadCount; ++i, m = m->next) {
    if (m->level > level) level = m->level;
    anyUnit = anyUnit || scHasUnitFlag(m);
  }
  m = head;
  for (uint32_t i = 0; m && i <= head->groupLeadCount; ++i, m = m->next) {
    m->level = level;
    // The bit is written both ways, so a group whose members have all lost the unit flag also
    // loses the group-unit bit here.
    m->flags = anyUnit ? m->flags | kScInstrGroupUnit : m->flags & ~kScInstrGroupUnit;
  }
  if (level > s->maxLevel) s->maxLevel = level;
  return head;
}

// Null means out of memory. The tag goes in acrossWords[0], where the texture depth analysis later
// reads it to recognise a result passed in a general register.
ScScheduleEdge* newEdge(ScScheduleState* s, int32_t from, int32_t to, uint32_t latency, uint32_t kind, uint32_t tag) {
  ScScheduleEdge* e = scNewScheduleEdge(s, from, to, latency, kind);
  if (e) e->acrossWords[0] = tag;
  return e;
}

bool issued(const ScScheduleNode& n) { return n.acrossWord2 != 0; }

// A node with a predecessor is no root any more, so it must leave the root copy as well, where
// numbering starts. The memmove keeps the remaining roots in order. While the graph is being built
// the root copy is empty and just the ready list changes.
void takeOffReady(ScScheduleState* s, int32_t node) {
  scRemoveFromReadyList(s, node);
  for (uint32_t i = 0; i < s->rootCopyCount; ++i)
    if (s->rootCopy[i] == node) {
      std::memmove(&s->rootCopy[i], &s->rootCopy[i + 1], (s->rootCopyCount - i - 1) * sizeof(int32_t));
      --s->rootCopyCount;
      break;
    }
}

// Records a node after all its successors (post-order). The numbering field is a list laid over
// the node array: nodes[k].numbering is the k-th node in that order, not the number of node k. The
// recursion goes as deep as the longest unvisited path.
void visit(ScScheduleState* s, int32_t n) {
  s->nodes[n].visited = 1;
  for (const ScScheduleEdge* e = s->nodes[n].successors; e; e = e->next)
    if (!s->nodes[e->to].visited) visit(s, e->to);
  s->nodes[s->numberingCount++].numbering = n;
}

// With edges 0->1, 0->2 and 1->2 and root 0 the order is 2, 1, 0, whichever successor is visited
// first. The passes below depend on successors coming first, which holds as long as the graph has
// no cycle.
void numberFromRoots(ScScheduleState* s) {
  for (uint32_t n = 0; n < s->nodeCount; ++n) s->nodes[n].visited = 0;
  s->numberingCount = 0;
  for (uint32_t r = 0; r < s->rootCopyCount; ++r)
    if (!s->nodes[s->rootCopy[r]].visited) visit(s, s->rootCopy[r]);
  // Nodes no root reaches (only while edges are being added) go last.
  for (uint32_t n = 0; n < s->nodeCount; ++n)
    if (!s->nodes[n].visited) visit(s, static_cast<int32_t>(n));
}

// Bit b of row a is set when a reaches b. With 40 nodes a row has 2 words, and node 35 is bit 3 of
// word 1.
uint32_t* rowOf(ScAcrossState* s, int32_t n) { return s->reach + static_cast<uint32_t>(n) * s->rowWords; }

// One pass is enough because the rows of all successors are complete when a node's turn comes.
// Each node also sets its own bit, so a node counts as reaching itself.
void fillReachability(ScAcrossState* s) {
  ScScheduleState& g = s->base;
  for (uint32_t k = 0; k < g.numberingCount; ++k) {
    const int32_t n = g.nodes[k].numbering;
    uint32_t* row = rowOf(s, n);
    std::memset(row, 0, s->rowWords * sizeof(uint32_t));
    row[n / 32] |= 1u << (n % 32);
    for (const ScScheduleEdge* e = g.nodes[n].successors; e; e = e->next) {
      const uint32_t* other = rowOf(s, e->to);
      for (uint32_t w = 0; w < s->rowWords; ++w) row[w] |= other[w];
    }
  }
}

// Example: texture work whose one successor has priority 4 over an edge of latency 6 gets 4 + 6 +
// 300 = 310. A node without successors stays at 0, texture work included, since the bonus needs
// something to wait for the result.
void computePriorities(ScAcrossState* s) {
  ScScheduleState& g = s->base;
  for (uint32_t k = 0; k < g.numberingCount; ++k) {
    const int32_t n = g.nodes[k].numbering;
    ScScheduleNode& node = g.nodes[n];
    uint32_t p = 0;
    for (const ScScheduleEdge* e = node.successors; e; e = e->next)
      if (g.nodes[e->to].priority + e->latency > p) p = g.nodes[e->to].priority + e->latency;
    node.priority = node.successors && unitClass(node.instr) ? p + 300 : p;
  }
}

// Works from the leaves up, reading levels but not changing them, so levels must be settled before
// it runs. Besides the per-node record it rewrites the deep-texture bit and may set the deferred
// bit of the instructions.
void analyseTextureDepth(ScAcrossState* s) {
  ScScheduleState& g = s->base;
  for (uint32_t k = 0; k < g.numberingCount; ++k) {
    const int32_t n = g.nodes[k].numbering;
    ScScheduleNode& node = g.nodes[n];
    ScMachineInstr* x = node.instr;
    ScAcrossNode& a = s->across[n];
    const bool tex = unitClass(x);
    // Clearing here loses nothing: the predecessors that add to this count come later in the
    // numbering.
    a.consumerCount = 0;
    if (!node.successors) {
      a.textureDepth = static_cast<int32_t>(x->level);
      a.chainCount = tex ? 1 : 0;
      x->flags2 = tex ? x->flags2 | kScInstr2DeepTexture : x->flags2 & ~kScInstr2DeepTexture;
      a.minSuccessorLevel = -1;
      continue;
    }
    int32_t minLevel = -1, depth = -1;
    uint32_t chain = 0;
    bool deepBit = false, deferred = false;
    for (const ScScheduleEdge* e = node.successors; e; e = e->next) {
      const ScScheduleNode& to = g.nodes[e->to];
      const ScMachineInstr* h = to.instr;
      const ScAcrossNode& b = s->across[e->to];
      // Feeding texture work through a general register makes this node deferred. The consumer's
      // count rises just when both ends are texture work and the consumer has the unit flag.
      if (e->kind == kScDepFlow && e->acrossWords[0] == kScTagGeneral && unitClass(h)) {
        deferred = true;
        if (scHasUnitFlag(h) && tex) ++s->across[e->to].consumerCount;
      }
      deferred = deferred || scIsDeferred(h);
      // A texture successor counts one level lower, but never below the smallest level found
      // behind it. At level 3 it counts as 2, or as 3 when its own minSuccessorLevel is 3. The
      // smallest such value over the successors is kept.
      int32_t l = static_cast<int32_t>(h->level) - (unitClass(h) && h->level ? 1 : 0);
      if (b.minSuccessorLevel > l) l = b.minSuccessorLevel;
      if (minLevel < 0 || l < minLevel) minLevel = l;
      // The strict comparison lets the first of equally deep successors decide the bit.
      if (b.textureDepth > depth) {
        depth = b.textureDepth;
        deepBit = (h->flags2 & kScInstr2DeepTexture) != 0;
      }
      // The longest chain is taken over all successors, independently of which one gave the depth.
      if (b.chainCount > chain) chain = b.chainCount;
    }
    a.minSuccessorLevel = minLevel;
    // Deferral spreads upwards, since a deferred successor defers this node too. A group head
    // passes it on to its members, and this pass sets the bit without ever clearing it.
    if (deferred) {
      x->flags |= kScInstrDeferred;
      if (x->groupLeadCount)
        for (ScMachineInstr* m = x->next; m && groupMember(m); m = m->next) m->flags |= kScInstrDeferred;
    }
    // The node competes with the paths below it. At own level 2 over depth 1 it is the deepest
    // point itself and the bit says whether it is texture work; over depth 3 the successor's bit
    // stands; at equal depth either one sets it.
    const int32_t own = static_cast<int32_t>(x->level);
    if (depth < own) {
      a.textureDepth = own;
      deepBit = tex;
    } else if (depth > own) {
      a.textureDepth = depth;
    } else {
      a.textureDepth = depth;
      deepBit = tex || deepBit;
    }
    x->flags2 = deepBit ? x->flags2 | kScInstr2DeepTexture : x->flags2 & ~kScInstr2DeepTexture;
    a.chainCount = chain + (tex ? 1 : 0);
  }
}

// Levels are only raised, and the walk goes on just below nodes that changed, so parts already
// high enough are left alone.
void pushLevelsDown(ScAcrossState* s, int32_t n) {
  ScScheduleState& g = s->base;
  const ScMachineInstr* x = g.nodes[n].instr;
  for (ScScheduleEdge* e = g.nodes[n].successors; e; e = e->next) {
    ScMachineInstr* t = g.nodes[e->to].instr;
    const uint32_t need = levelBehind(x, t) + (unitClass(t) ? 1 : 0);
    if (t->level >= need) continue;
    t->level = need;
    if (need > g.maxLevel) g.maxLevel = need;
    // Raising one member raises the whole group, so the successors of every member have to be
    // checked, not just those of t. Members that are not nodes of this graph are skipped.
    if (ScMachineInstr* head = equaliseGroup(t, &g)) {
      ScMachineInstr* m = head;
      for (uint32_t i = 0; m && i <= head->groupLeadCount; ++i, m = m->next)
        if (const int32_t k = scFindScheduleNode(&g, m); k >= 0) pushLevelsDown(s, k);
    } else {
      pushLevelsDown(s, e->to);
    }
  }
}

// Reachability, levels, texture depths and priorities after an edge f -> t
// was added; 1 when t's level rose.
uint32_t propagateEdgeLevels(ScAcrossState* s, int32_t f, int32_t t) {
  // The order matters: reachability, depths and priorities all need the new numbering, and depths
  // also read the raised levels.
  ScScheduleState& g = s->base;
  numberFromRoots(&g);
  fillReachability(s);
  ScMachineInstr* from = g.nodes[f].instr;
  ScMachineInstr* to = g.nodes[t].instr;
  const uint32_t before = to->level;
  const uint32_t need = levelBehind(from, to) + (unitClass(to) ? 1 : 0);
  if (to->level < need) {
    to->level = need;
    if (need > g.maxLevel) g.maxLevel = need;
    if (ScMachineInstr* head = equaliseGroup(to, &g)) {
      ScMachineInstr* m = head;
      for (uint32_t i = 0; m && i <= head->groupLeadCount; ++i, m = m->next)
        if (const int32_t k = scFindScheduleNode(&g, m); k >= 0) pushLevelsDown(s, k);
    } else {
      pushLevelsDown(s, t);
    }
  }
  analyseTextureDepth(s);
  computePriorities(s);
  // Reports a change of t alone. Nodes further down may have risen even when this is 0.
  return to->level != before ? 1 : 0;
}

// Either direction counts. If a already reaches b, the order is settled; if b reaches a, the new
// edge would close a cycle. Without a matrix nothing is related.
bool related(ScAcrossState* s, int32_t a, int32_t b) {
  if (!s->reach) return false;
  return (rowOf(s, a)[b / 32] >> (b % 32) & 1) || (rowOf(s, b)[a / 32] >> (a % 32) & 1);
}

int32_t addPredecessor(ScAcrossState* s, int32_t predecessor, int32_t current, uint32_t kind, uint32_t tag,
                       uint32_t latency, uint32_t* level) {
  ScScheduleState& g = s->base;
  ScMachineInstr* p = g.nodes[predecessor].instr;
  ScMachineInstr* x = g.nodes[current].instr;
  // Has to come before the level is taken, because levelBehind looks at x's unit flag: a partner
  // behind texture work at level 2 stays at 2 instead of dropping to 1.
  if (x->partner == p && p) {
    x->flags |= kScInstrUnit;
    x->flags2 &= ~kScInstr2UnitPending;
  }
  const uint32_t l = levelBehind(p, x);
  if (l > *level) *level = l;
  // An entry of at least this latency makes the new one redundant. In the other order, 0 first and
  // then 6, both stay and become parallel edges, each counted as a predecessor. The level above is
  // raised even when the edge is dropped.
  for (uint32_t i = 0; i < g.pendingCount; ++i)
    if (g.pending[i].node == predecessor && g.pending[i].latency >= latency) return kScOk;
  if (g.pendingCount + 1 >= g.pendingCapacity) {
    void* list = g.pending;
    const int32_t r =
        grow(g.compileState, &list, &g.pendingCapacity, kScSchedulePendingStep, sizeof(ScPendingEdge));
    g.pending = static_cast<ScPendingEdge*>(list);
    if (r != kScOk) return r;
  }
  g.pending[g.pendingCount++] = {predecessor, kind, latency, tag};
  // A later consumer overwrites an earlier one, so the field ends up naming the last consumer in
  // block order that added such an edge.
  if (kind == kScDepFlow && tag == kScTagGeneral && unitClass(p)) g.nodes[predecessor].textureConsumer = current;
  return kScOk;
}

// The predecessors of node d among the earlier nodes of the block.
int32_t collectEdges(ScAcrossState* s, int32_t d, uint32_t* level) {
  // Compares x with every earlier node, so the cost grows with the square of the block length.
  // Nothing is linked yet: edges gather in the pending list and the level comes back through the
  // pointer.
  ScScheduleState& g = s->base;
  ScCompileState* cs = g.compileState;
  ScMachineInstr* x = g.nodes[d].instr;
  // A member of a group follows the instruction before it.
  if (groupMember(x) && d > 0) {
    ScMachineInstr* before = g.nodes[d - 1].instr;
    if (const int32_t r = addPredecessor(s, d - 1, d, kScDepFlow, kScTagOrder,
                                         scFlowLatencyAcross(kScDepFlow, x, before), level);
        r != kScOk)
      return r;
  }
  for (int32_t e = 0; e < d; ++e) {
    ScMachineInstr* earlier = g.nodes[e].instr;
    uint32_t kind = 0;
    if (!scCheckDependence(cs, earlier, x, &kind)) continue;
    // A flow dependence alone makes the later instruction wait; other kinds fix just the order,
    // with latency 0.
    const uint32_t latency = kind == kScDepFlow ? scFlowLatencyAcross(kind, x, earlier) : 0;
    if (const int32_t r = addPredecessor(s, e, d, kind, edgeTag(kind, earlier, x), latency, level); r != kScOk)
      return r;
  }
  // The borrowed instructions keep their order.
  if (borrowedGroup(x) >= 2)
    for (int32_t e = 0; e < d; ++e)
      if (borrowedGroup(g.nodes[e].instr) == borrowedGroup(x) - 1)
        if (const int32_t r = addPredecessor(s, e, d, kScDepAdded, kScTagOrder, 0, level); r != kScOk) return r;
  return kScOk;
}

// Node d at the end of a definer or reader list, which grows by 32 entries.
int32_t appendToList(ScAcrossState* s, int32_t** list, uint32_t* count, uint32_t* capacity, int32_t d) {
  if (*count >= *capacity) {
    void* table = *list;
    const int32_t r = scResizeMemory(sizeof(int32_t), kScGroupListEntries, s->base.compileState->options, &table,
                                     capacity);
    *list = static_cast<int32_t*>(table);
    if (r != kScOk) return r;
  }
  (*list)[(*count)++] = d;
  return kScOk;
}

// Phase 2: a reader of grouped ranges follows the definers of grouped
// ranges before it, a definer the readers before it; then node d joins the
// list of its kind (emptied first when the other list was added to last).
int32_t addRangeOrderEdges(ScAcrossState* s, bool definesGrouped, bool readsGrouped, int32_t d, uint32_t* level) {
  // Example: nodes 0 defines, 1 and 2 read, 3 defines, 4 reads. This gives 0->1, 0->2, 1->3, 2->3
  // and 3->4; node 3 restarts the definer list, so 0->4 is left to follow from the chain. Edges
  // are drawn before d joins a list, so a node that both reads and defines gets none to itself.
  constexpr uint32_t kDefiners = 1, kReaders = 2;
  if (readsGrouped)
    for (uint32_t i = 0; i < s->definerCount; ++i)
      if (const int32_t r = addPredecessor(s, s->definers[i], d, kScDepAdded, kScTagOrder, 0, level); r != kScOk)
        return r;
  if (definesGrouped)
    for (uint32_t i = 0; i < s->groupReaderCount; ++i)
      if (const int32_t r = addPredecessor(s, s->groupReaders[i], d, kScDepAdded, kScTagOrder, 0, level); r != kScOk)
        return r;
  if (readsGrouped) {
    if (s->lastList == kDefiners) s->groupReaderCount = 0;
    if (const int32_t r = appendToList(s, &s->groupReaders, &s->groupReaderCount, &s->groupReaderCapacity, d);
        r != kScOk)
      return r;
    s->lastList = kReaders;
  }
  if (definesGrouped) {
    if (s->lastList == kReaders) s->definerCount = 0;
    if (const int32_t r = appendToList(s, &s->definers, &s->definerCount, &s->definerCapacity, d); r != kScOk)
      return r;
    s->lastList = kDefiners;
  }
  return kScOk;
}

// Keeps f ahead of the whole group rather than of member t alone. During the build f must lie
// before the head in the block, which leaves out edges between members. Later edges may come from
// any node, and the reachability test stops cycles instead.
int32_t joinGroupHead(ScAcrossState* s, int32_t h, int32_t f, int32_t t, uint32_t latency, uint32_t guarded) {
  ScScheduleState& g = s->base;
  if (!(f < h || guarded) || f == h) return kScOk;
  // An existing edge is reused, with its latency raised to at least 6, so the head's predecessor
  // count stays right.
  for (ScScheduleEdge* e = g.nodes[f].successors; e; e = e->next)
    if (e->to == h) {
      if (e->latency < 6) e->latency = 6;
      return kScOk;
    }
  if (guarded && related(s, f, h)) return kScOk;
  if (!newEdge(&g, f, h, scGroupHeadLatency(&g, f, t, h, latency), kScDepAdded, kScTagOrder)) return kScOutOfMemory;
  // The head was entered as a node before its members and may already be on the ready list, so its
  // first predecessor has to take it off. This applies during the build too.
  if (++g.nodes[h].predecessorCount == 1 && !issued(g.nodes[h])) takeOffReady(&g, h);
  if (guarded) propagateEdgeLevels(s, f, h);
  return kScOk;
}

}  // namespace

uint32_t scReaches(const ScAcrossState* s, int32_t from, int32_t to) {
  if (!s->reach) return 0;
  return s->reach[static_cast<uint32_t>(from) * s->rowWords + static_cast<uint32_t>(to) / 32] >> (to % 32) & 1;
}

int32_t scInsertEdgeAcross(ScAcrossState* s, int32_t f, int32_t t, const ScPendingEdge& e, uint32_t* levelChanged,
                           uint32_t guarded) {
  ScScheduleState& g = s->base;
  if (levelChanged) *levelChanged = 0;
  // When unguarded, the predecessor count is left alone because the build has already set it from
  // the pending list. Counting here as well would leave the node waiting for predecessors that do
  // not exist.
  if (!(guarded && related(s, f, t))) {
    if (!newEdge(&g, f, t, e.latency, e.kind, e.value)) return kScOutOfMemory;
    if (guarded) {
      if (++g.nodes[t].predecessorCount == 1 && !issued(g.nodes[t])) takeOffReady(&g, t);
      const uint32_t changed = propagateEdgeLevels(s, f, t);
      if (levelChanged) *levelChanged = changed;
    }
  }
  ScMachineInstr* x = g.nodes[t].instr;
  // Runs even when the edge itself was skipped as already related, since the head may still lack
  // its order behind f. A level change caused by this second edge is not reported in levelChanged.
  if (groupMember(x))
    if (ScMachineInstr* head = groupHead(x)) {
      const int32_t h = scFindScheduleNode(&g, head);
      if (h >= 0 && h != f)
        if (const int32_t r = joinGroupHead(s, h, f, t, e.latency, guarded); r != kScOk) return r;
    }
  return kScOk;
}

int32_t scAddOrderEdgeAcross(ScAcrossState* s, int32_t from, int32_t to, uint32_t* levelChanged) {
  const ScPendingEdge e = {from, kScDepAdded, 0, kScTagOrder};
  return scInsertEdgeAcross(s, from, to, e, levelChanged, 1);
}

// Capacities go to 0 along with the pointers, so that the next append allocates a new list instead
// of writing through a null one.
void scFreeGroupLists(ScAcrossState* s) {
  void* definers = s->definers;
  void* readers = s->groupReaders;
  scFreeMemory(&definers, s->base.compileState->options);
  scFreeMemory(&readers, s->base.compileState->options);
  s->definers = s->groupReaders = nullptr;
  s->definerCount = s->groupReaderCount = s->definerCapacity = s->groupReaderCapacity = 0;
}

int32_t scBuildGraphAcross(uint32_t blockIndex, uint32_t function, ScAcrossState* s) {
  ScScheduleState& g = s->base;
  ScCompileState* cs = g.compileState;
  ScBlock& block = cs->functions[function].blocks[blockIndex];
  g.nodeCount = g.readyCount = g.edgeCount = g.rootCopyCount = 0;
  g.maxLevel = 0;
  s->definerCount = s->groupReaderCount = s->lastList = 0;
  for (int32_t& head : g.hashHeads) head = -1;
  scChunkResetFreeList(&g.edges);
  // Stops at the block's last instruction rather than at a null link, as the list may run on
  // beyond the block.
  for (ScMachineInstr* x = block.firstMachineInstr; x; x = x == block.lastMachineInstr ? nullptr : x->next) {
    if (g.nodeCount + 1 >= g.nodeCapacity) {
      void* list = g.nodes;
      const int32_t r = grow(cs, &list, &g.nodeCapacity, kScScheduleNodeStep, sizeof(ScScheduleNode));
      g.nodes = static_cast<ScScheduleNode*>(list);
      if (r != kScOk) return r;
    }
    const int32_t d = static_cast<int32_t>(g.nodeCount);
    // The reference is taken after the growth above, which can move the array.
    ScScheduleNode& node = g.nodes[d];
    std::memset(&node, 0, sizeof node);
    node.instr = x;
    node.textureConsumer = node.hashNext = -1;
    node.numbering = -1;
    // Appends the node to the hash chain for its pool index. Masking with the head count minus 1
    // requires that count to be a power of two.
    int32_t* link = &g.hashHeads[x->poolIndex & (kScScheduleHashHeads - 1)];
    while (*link != -1) link = &g.nodes[*link].hashNext;
    *link = d;
    // Phase 1 notes the unit flag and phase 2 restores it, since issuing in phase 1 can take it
    // away. It has to happen before the edges are collected, because levels depend on the flag. A
    // flag gained from a partner is not in the copy but is set again by addPredecessor.
    if (s->phase == 2)
      x->flags = (x->flags & kScInstrUnitCopy) ? x->flags | kScInstrUnit : x->flags & ~kScInstrUnit;
    else
      x->flags = scHasUnitFlag(x) ? x->flags | kScInstrUnitCopy : x->flags & ~kScInstrUnitCopy;
    g.pendingCount = 0;
    uint32_t level = 0;
    if (const int32_t r = collectEdges(s, d, &level); r != kScOk) return r;
    if (s->phase == 2 && !scIsBorrowed(x)) {
      int32_t resultGroup = -1, readGroups[3];
      // Called for the groups it reports; the returned count is ignored. With marks 0 every
      // grouped result and read is seen, not just those that start or end a range.
      scRangeCount(d, s, 0, 1, 0, &resultGroup, readGroups);
      const bool reads = readGroups[0] >= 0 || readGroups[1] >= 0 || readGroups[2] >= 0;
      if (const int32_t r = addRangeOrderEdges(s, resultGroup >= 0, reads, d, &level); r != kScOk) return r;
    }
    x->level = level + (unitClass(x) ? 1 : 0);
    // A member can raise the level of the members before it, so the group is levelled again as
    // each one is added.
    if (scIsGrouped(x)) equaliseGroup(x, &g);
    if (x->level > g.maxLevel) g.maxLevel = x->level;
    // Decided once both sources of edges have been through the pending list; a node pushed earlier
    // could be issued ahead of a predecessor.
    if (g.pendingCount == 0)
      if (const int32_t r = scPushReady(&g, d); r != kScOk) return r;
    node.predecessorCount = g.pendingCount;
    ++g.nodeCount;
    for (uint32_t i = 0; i < g.pendingCount; ++i)
      if (const int32_t r = scInsertEdgeAcross(s, g.pending[i].node, d, g.pending[i], nullptr, 0); r != kScOk)
        return r;
  }
  scFreeGroupLists(s);
  // The roots as the graph was built.
  void* roots = nullptr;
  // The extra entry keeps the request above zero bytes when there are no roots. A separate copy is
  // needed because the ready list changes while instructions issue, and numbering still has to
  // start from the roots.
  if (scAllocMemory((g.readyCount + 1) * sizeof(int32_t), &roots, cs->options) != kScOk) return kScOutOfMemory;
  g.rootCopy = static_cast<int32_t*>(roots);
  std::memcpy(g.rootCopy, g.ready, g.readyCount * sizeof(int32_t));
  g.rootCopyCount = g.readyCount;
  return kScOk;
}

int32_t scPrepareAcross(uint32_t blockIndex, uint32_t function, ScAcrossState* s) {
  ScScheduleState& g = s->base;
  ScCompileState* cs = g.compileState;
  // The old records are dropped, not copied, as every entry in use is rewritten below. Pointer and
  // capacity are cleared first so that a failed allocation leaves no stale table behind. Sizing by
  // node capacity lets later blocks of similar length reuse it.
  if (s->acrossCapacity < g.nodeCount) {
    void* list = s->across;
    scFreeMemory(&list, cs->options);
    s->across = nullptr;
    s->acrossCapacity = 0;
    if (scAllocMemory(g.nodeCapacity * sizeof(ScAcrossNode), &list, cs->options) != kScOk) return kScOutOfMemory;
    s->across = static_cast<ScAcrossNode*>(list);
    s->acrossCapacity = g.nodeCapacity;
  }
  for (uint32_t n = 0; n < g.nodeCount; ++n) {
    ScAcrossNode& a = s->across[n];
    std::memset(&a, 0, sizeof a);
    a.previousSlot = a.textureDepth = a.minSuccessorLevel = a.startedGroup = a.previousOwner = -1;
  }
  numberFromRoots(&g);
  // Rounds up to whole words: 33 nodes need 2 words a row, 66 in all.
  s->rowWords = (g.nodeCount + 31) / 32;
  void* matrix = nullptr;
  if (scAllocMemory(g.nodeCount * s->rowWords * sizeof(uint32_t), &matrix, cs->options) != kScOk)
    return kScOutOfMemory;
  s->reach = static_cast<uint32_t*>(matrix);
  // Matrix, depths and priorities must stand before the live ranges are computed: that step adds
  // guarded order edges, which consult the matrix and refresh the per-node records.
  fillReachability(s);
  computePriorities(s);
  analyseTextureDepth(s);
  if (const int32_t r = scComputeLiveRanges(function, blockIndex, s); r != kScOk) return r;
  scClassifyRangePressure(blockIndex, function, s);
  // Comes last because the edges added for live ranges can still raise levels, and the counts are
  // taken per level.
  return scCountLevelsAcross(blockIndex, function, s, 0);
}

}  // namespace zticd
