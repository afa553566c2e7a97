// The dependence graph of one block: a node per instruction, an edge from
// every earlier instruction the pairwise test binds it to, with the flow
// latency of that kind, group heads that take over their members' edges,
// the level of each instruction (the earliest issue step its predecessors
// allow) and the ready list of the roots.
#include <cstring>

#include "compiler/schedule/sc_sched.h"

namespace zticd {

namespace {

constexpr uint32_t kSlackSwitch = 2;
constexpr uint32_t kCopyOrderSwitch = 1;
constexpr uint32_t kWordConstantCopy = 0xD003132A;
constexpr uint32_t kConstantKind = 3;

// Sources 0 and 1 each have a presence bit in the opcode word; the third has none, so its presence
// follows from the range of the opcode field.
bool present(const ScMachineInstr* m, uint32_t k) {
  if (k == 0) return m->opcodeWord & kScOpSource0;
  if (k == 1) return m->opcodeWord & kScOpSource1;
  return (m->opcodeWord & kScOpField) <= kScOpThreeSourceField;
}

int32_t grow(ScCompileState* cs, void** list, uint32_t* capacity, uint32_t step, uint32_t itemSize) {
  return scResizeMemory(itemSize, step, cs->options, list, capacity);
}

// Returns 1 when the instruction matches the input or the output preference, else 0. Preference 1
// asks for a register in the input or output range, 2 for the absence of one. Preference 2 also
// needs readsGeneral, so with the switch nonzero an instruction without a register source never
// matches it; with the switch zero it can.
uint32_t classFlag(const ScScheduleState* s, const ScMachineInstr* m) {
  bool readsInput = false, readsGeneral = s->compileState->workspace->schedulerModes[kSlackSwitch] == 0;
  for (uint32_t k = 0; k < 3; ++k) {
    if (!present(m, k) || m->sources[k].kind != 0) continue;
    readsGeneral = true;
    const uint32_t code = m->sources[k].registerCode;
    readsInput = readsInput || (code >= kScInputMapBase && code < kScOutputMapBase);
  }
  const uint32_t code = m->result.registerCode;
  const bool writesOutput = (m->opcodeWord & (kScOpResult | kScOpOrderedWrite)) && m->result.kind == 0 &&
                            code >= kScOutputMapBase && code < kScIndexableArrayBase;
  const uint32_t in = s->inputPreference, out = s->outputPreference;
  return ((in == 1 && readsInput) || (in == 2 && !readsInput && readsGeneral) || (out == 1 && writesOutput) ||
          (out == 2 && !writesOutput && readsGeneral))
             ? 1
             : 0;
}

// The member of a pending edge from before the group gives the head: the
// head must wait as long as the member would, less the members between.
int32_t edgeToHead(ScScheduleState* s, const ScPendingEdge& p, int32_t d, int32_t h) {
  // One edge per predecessor and head is enough: when an earlier member already made it, its
  // latency is only raised to at least 6 (2 becomes 6, 8 stays) and the head's predecessor count
  // is left alone.
  for (ScScheduleEdge* e = s->nodes[p.node].successors; e; e = e->next)
    if (e->to == h) {
      if (e->latency < 6) e->latency = 6;
      return kScOk;
    }
  const uint32_t latency = scGroupHeadLatency(s, p.node, d, h, p.latency);
  if (!scNewScheduleEdge(s, p.node, h, latency, p.kind)) return kScOutOfMemory;
  // The head went on the ready list if it had no predecessor of its own. Its first inherited edge
  // takes it off again; later ones only add to the count.
  if (++s->nodes[h].predecessorCount == 1) scRemoveFromReadyList(s, h);
  return kScOk;
}

// The predecessors of node d among the earlier nodes of the block.
int32_t collectEdges(ScScheduleState* s, int32_t d, uint32_t* level) {
  ScCompileState* cs = s->compileState;
  const ScMachineInstr* x = s->nodes[d].instr;
  // Each earlier node is tested once, so the pairwise test leaves at most one pending edge per
  // predecessor, and the level grows to the highest level among them.
  for (int32_t e = 0; e < d; ++e) {
    uint32_t kind = 0;
    if (!scCheckDependence(cs, s->nodes[e].instr, x, &kind)) continue;
    if (const int32_t r = scAddPredecessor(nullptr, s, e, d, kind, level); r != kScOk) return r;
  }
  // A constant copy into the components a component-select instruction
  // just read stays behind it.
  const ScMachineInstr* prev = d > 0 ? s->nodes[d - 1].instr : nullptr;
  if (cs->workspace->schedulerModes[kCopyOrderSwitch] && x->opcodeWord == kWordConstantCopy &&
      x->sources[0].kind == kConstantKind && prev && (prev->opcodeWord & kScOpComponentSelect) &&
      x->result.registerCode - prev->sources[0].registerCode < 4) {
    // The pairwise test may have bound the two already; a second pending edge from the same node
    // would count that predecessor twice.
    bool already = false;
    for (uint32_t i = 0; i < s->pendingCount; ++i) already = already || s->pending[i].node == d - 1;
    if (!already) return scAddPredecessor(nullptr, s, d - 1, d, kScDepOrder, level);
  }
  return kScOk;
}

// Every member of X's group, from its head, gets the group's largest level,
// and the group-unit bit when any member has the unit flag.
void levelGroup(ScMachineInstr* x) {
  // Only a head has a nonzero groupLeadCount, so the walk back stops there. The count covers the
  // members after the head: with 2, the loops below visit three instructions.
  ScMachineInstr* head = x;
  while (head && head->groupLeadCount == 0) head = head->prev;
  if (!head) return;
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
    m->flags = anyUnit ? m->flags | kScInstrGroupUnit : m->flags & ~kScInstrGroupUnit;
  }
}

}  // namespace

// The list grows while one slot is still spare. The pointer is stored back before the result is
// checked, so the state holds whatever block the resize left, on failure too.
int32_t scPushReady(ScScheduleState* s, int32_t node) {
  if (s->readyCount + 1 >= s->readyCapacity) {
    void* list = s->ready;
    const int32_t r = grow(s->compileState, &list, &s->readyCapacity, kScScheduleReadyStep, sizeof(int32_t));
    s->ready = static_cast<int32_t*>(list);
    if (r != kScOk) return r;
  }
  s->ready[s->readyCount++] = node;
  return kScOk;
}

// Puts the edge at the front of the successor list of its source, so the newest comes first. The
// predecessor count of the target is not touched: the caller must keep it in step. Returns null
// when no edge can be allocated.
ScScheduleEdge* scNewScheduleEdge(ScScheduleState* s, int32_t from, int32_t to, uint32_t latency, uint32_t kind) {
  auto* e = static_cast<ScScheduleEdge*>(scChunkAlloc(s->compileState, &s->edges));
  if (!e) return nullptr;
  std::memset(e, 0, sizeof *e);
  e->from = from;
  e->to = to;
  e->latency = latency;
  e->kind = kind;
  ScScheduleNode& n = s->nodes[from];
  e->next = n.successors;
  n.successors = e;
  ++s->edgeCount;
  return e;
}

// Turns the latency a member needs into one for its head, which is member - head places earlier:
// latency 6 with the member at node 5 and the head at node 3 gives 4. Some opcode words take off
// one more, others keep the full latency. The result is held at zero before the lead count of a
// grouped predecessor is added, so a head with two members behind it turns that 4 into 6.
uint32_t scGroupHeadLatency(const ScScheduleState* s, int32_t from, int32_t member, int32_t head, uint32_t latency) {
  const ScMachineInstr* x = s->nodes[member].instr;
  const uint32_t w = x->opcodeWord;
  int32_t l = static_cast<int32_t>(latency) - (member - head);
  if (w == 0x80021FA0 || w == 0x80021FB0 || w == 0x80021FC0) l -= 1;
  if (w == 0x80131F30 ||
      ((x->flags2 & kScInstr2StaysBehind) && (w == 0x80131F10 || w == 0x80131F20 || w == 0x80131F50 || w == 0x80131F60)))
    l = static_cast<int32_t>(latency);
  if (l < 0) l = 0;
  const ScMachineInstr* f = s->nodes[from].instr;
  if (scIsGrouped(f)) l += static_cast<int32_t>(f->groupLeadCount);
  return static_cast<uint32_t>(l);
}

// Sizes the counters from maxLevel, so the levels must be final: maxLevel 5 gives seven zeroed
// entries, 0 to 6. The state's pointers are replaced only once all three allocations have
// succeeded, and the previous arrays are not freed here.
int32_t scAllocLevelCounters(ScScheduleState* s) {
  const uint32_t bytes = (s->maxLevel + 2) * sizeof(uint32_t);
  const ScCompileOptions* o = s->compileState->options;
  void* lists[3] = {};
  for (void*& l : lists)
    if (scAllocMemory(bytes, &l, o) != kScOk) {
      for (void*& f : lists) scFreeMemory(&f, o);
      return kScOutOfMemory;
    }
  for (void* l : lists) std::memset(l, 0, bytes);
  s->aluCount = static_cast<uint32_t*>(lists[0]);
  s->unitCount = static_cast<uint32_t*>(lists[1]);
  s->textureCount = static_cast<uint32_t*>(lists[2]);
  return kScOk;
}

int32_t scFindScheduleNode(const ScScheduleState* s, const ScMachineInstr* instr) {
  // Chains hold nodes whose pool indices share their low bits, so the instruction pointer itself
  // decides the match. An instruction that has no node gives -1.
  for (int32_t n = s->hashHeads[instr->poolIndex & (kScScheduleHashHeads - 1)]; n != -1; n = s->nodes[n].hashNext)
    if (s->nodes[n].instr == instr) return n;
  return -1;
}

int32_t scAppendPendingEdge(uint32_t kind, int32_t current, ScScheduleState* s, int32_t other) {
  if (s->pendingCount + 1 >= s->pendingCapacity) {
    void* list = s->pending;
    const int32_t r = grow(s->compileState, &list, &s->pendingCapacity, kScSchedulePendingStep, sizeof(ScPendingEdge));
    s->pending = static_cast<ScPendingEdge*>(list);
    if (r != kScOk) return r;
  }
  s->pending[s->pendingCount++] = {other, kind, scFlowLatency(kind, s->nodes[current].instr, s->nodes[other].instr), 0};
  return kScOk;
}

// With instr given, the predecessor argument is ignored and looked up instead; an instruction
// without a node in this graph adds nothing and is no error. Otherwise the edge only becomes
// pending, and the caller's level rises to the predecessor's if that is higher.
int32_t scAddPredecessor(const ScMachineInstr* instr, ScScheduleState* s, int32_t predecessor, int32_t current,
                         uint32_t kind, uint32_t* level) {
  if (instr) {
    predecessor = scFindScheduleNode(s, instr);
    if (predecessor < 0) return kScOk;
  }
  ScMachineInstr* d = s->nodes[predecessor].instr;
  const ScMachineInstr* x = s->nodes[current].instr;
  if (d->level > *level) *level = d->level;
  // An index load is lifted to the highest level seen so far for the instruction that uses its
  // index: at level 1, with another predecessor at 3 already seen, it moves to 3.
  if (d->opcodeWord == kScWordIndexLoad && (x->opcodeWord & kScOpIndexable) && (x->flags & kScInstrIndexed) &&
      d->sourceNumber == x->sourceNumber)
    d->level = *level;
  // 2 and 4 are provisional marks, set only on an unmarked predecessor above level 0. That makes
  // the current level nonzero too, so scBuildBlockGraph settles them once it knows the level of
  // the current instruction.
  if (d->level != 0 && scHasUnitFlag(x) && d->pairState == 0) d->pairState = s->pairingMode == 3 ? 2 : 4;
  if (const int32_t r = scAppendPendingEdge(kind, current, s, predecessor); r != kScOk) return r;
  // A later consumer replaces an earlier one, so the field ends up with the last texture-class
  // reader.
  if (scIsTextureClass(x) && kind == kScDepFlow) s->nodes[predecessor].textureConsumer = current;
  return kScOk;
}

int32_t scBuildBlockGraph(uint32_t blockIndex, uint32_t function, ScScheduleState* s) {
  ScCompileState* cs = s->compileState;
  ScBlock& block = cs->functions[function].blocks[blockIndex];
  s->nodeCount = s->readyCount = s->edgeCount = 0;
  s->maxLevel = 0;
  for (int32_t& head : s->hashHeads) head = -1;
  scChunkResetFreeList(&s->edges);
  int32_t h = -1;
  for (ScMachineInstr* x = block.firstMachineInstr; x; x = x == block.lastMachineInstr ? nullptr : x->next) {
    // Growing may move the array, so nodes refer to each other by index and the reference below is
    // taken only after this step.
    if (s->nodeCount + 1 >= s->nodeCapacity) {
      void* list = s->nodes;
      const int32_t r = grow(cs, &list, &s->nodeCapacity, kScScheduleNodeStep, sizeof(ScScheduleNode));
      s->nodes = static_cast<ScScheduleNode*>(list);
      if (r != kScOk) return r;
    }
    const int32_t d = static_cast<int32_t>(s->nodeCount);
    ScScheduleNode& node = s->nodes[d];
    std::memset(&node, 0, sizeof node);
    node.instr = x;
    // Zero is a valid node index, so the cleared fields that hold a node need -1 for none.
    node.textureConsumer = node.hashNext = -1;
    node.numbering = -1;
    // New nodes join the tail of their chain, which keeps each chain in block order.
    int32_t* link = &s->hashHeads[x->poolIndex & (kScScheduleHashHeads - 1)];
    while (*link != -1) link = &s->nodes[*link].hashNext;
    *link = d;
    node.classFlag = classFlag(s, x);
    // h is the head of the group being read: a head sets it, its members keep it, and an ungrouped
    // instruction clears it.
    if (scIsGrouped(x) && x->groupLeadCount != 0)
      h = d;
    else if (!scIsGrouped(x))
      h = -1;
    s->pendingCount = 0;
    uint32_t level = 0;
    if (const int32_t r = collectEdges(s, d, &level); r != kScOk) return r;
    // A member issues after its head also where nothing it reads or writes
    // ties it there (a copy read through may have cut the head's read of
    // what the member writes): ready before the head it would go first.
    if (h >= 0 && h < d && scIsGrouped(x) && x->groupLeadCount == 0) {
      bool tied = false;
      for (uint32_t i = 0; i < s->pendingCount; ++i) tied = tied || s->pending[i].node == h;
      if (!tied)
        if (const int32_t r = scAddPredecessor(nullptr, s, h, d, kScDepOrder, &level); r != kScOk) return r;
    }
    // Texture-class instructions sit one level past their highest predecessor: predecessors at 2
    // give 3, where other instructions get 2.
    x->level = level + (scIsTextureClass(x) ? 1 : 0);
    if (scHasUnitFlag(x) && level != 0)
      for (int32_t n = 0; n < d; ++n) {
        ScMachineInstr* m = s->nodes[n].instr;
        // A mark holds if both share a level, or if x is texture class and one level further on:
        // then 2 becomes 1 and 4 becomes 3, otherwise both fall to 0. This compares the level x
        // earned itself, before its group raises it.
        const bool same = x->level == m->level || (x->level == m->level + 1 && scIsTextureClass(x));
        if (m->pairState == 2) m->pairState = same ? 1 : 0;
        if (m->pairState == 4) m->pairState = same ? 3 : 0;
      }
    if (scIsGrouped(x)) levelGroup(x);
    // Taken after levelGroup, which may have raised x; the counters are sized from this maximum.
    if (x->level > s->maxLevel) s->maxLevel = x->level;
    if (s->pendingCount == 0) {
      if (const int32_t r = scPushReady(s, d); r != kScOk) return r;
    }
    for (uint32_t i = 0; i < s->pendingCount; ++i) {
      const ScPendingEdge& p = s->pending[i];
      if (!scNewScheduleEdge(s, p.node, d, p.latency, p.kind)) return kScOutOfMemory;
      // Only edges from before the group pass to the head; those between members stay inside it.
      // Here h is less than d, so the head's count was already set in its own pass and can be
      // added to.
      if (h >= 0 && h < d && p.node < h)
        if (const int32_t r = edgeToHead(s, p, d, h); r != kScOk) return r;
    }
    node.predecessorCount = s->pendingCount;
    ++s->nodeCount;
  }
  // The counters wait until the loop is over because a later instruction can still raise the level
  // of an earlier one, through its group or an index load.
  if (const int32_t r = scAllocLevelCounters(s); r != kScOk) return r;
  // The per-level counters.
  for (uint32_t n = 0; n < s->nodeCount; ++n) {
    ScMachineInstr* x = s->nodes[n].instr;
    if (!scIsBorrowed(x)) scCountLevel(s, x);
  }
  scFinishLevelCounts(s);
  return kScOk;
}

}  // namespace zticd
