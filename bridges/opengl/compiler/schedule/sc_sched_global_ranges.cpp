// Register pressure of the scheduler across blocks, counted in live value
// ranges: the ranges live where a block begins, the last reader of each
// range that ends in the block (every other reader is ordered before it),
// the ranges each instruction starts and ends, and the per-level counts
// the issue loop keeps while it issues and undoes.
#include <cstring>

#include "compiler/registers/sc_liveness.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/schedule/sc_sched_global.h"
#include "compiler/registers/sc_value_tables.h"

namespace zticd {

namespace {

constexpr uint8_t kLiveIn = 0x1;
constexpr uint8_t kLiveOut = 0x2;
constexpr uint8_t kStarted = 0x4;
constexpr uint8_t kRead = 0x8;
constexpr uint8_t kEnded = 0x10;
constexpr uint8_t kDefined = 0x20;

bool unitClass(const ScMachineInstr* m) { return scIsTextureUnitOp(m->opcodeWord & kScOpField) != 0; }
uint32_t countedLevel(const ScMachineInstr* m) { return unitClass(m) && m->level ? m->level - 1 : m->level; }
uint32_t componentCode(uint32_t code, uint32_t i) { return (code & ~3u) | ((code + i) & 3u); }
bool testBit(const uint32_t* v, uint32_t i) { return (v[i / 32] >> (i % 32) & 1) != 0; }
bool issued(const ScScheduleNode& n) { return n.acrossWord2 != 0; }

// In phase 2 the grouped ranges are ordered by edges, not counted.
bool countsByGroup(const ScAcrossState* s, int32_t range) {
  uint32_t group = 0, component = 0;
  return s->phase == 2 && scRangeGroup(s->base.compileState, range, &group, &component);
}

const ScBlockVisit* recordOf(const ScFunction& fn, uint32_t block) {
  for (uint32_t i = 0; i < fn.flow.count; ++i)
    if (fn.flow.visits[i].block == block) return &fn.flow.visits[i];
  return nullptr;
}

int32_t addReader(ScAcrossState* s, int32_t range, int32_t node) {
  for (uint32_t i = s->readerCount; i-- > 0 && s->readers[i].node == node;)
    if (s->readers[i].range == range) return kScOk;
  if (s->readerCount + 1 >= s->readerCapacity) {
    void* list = s->readers;
    const int32_t r =
        scResizeMemory(sizeof(ScRangeReader), 64, s->base.compileState->options, &list, &s->readerCapacity);
    s->readers = static_cast<ScRangeReader*>(list);
    if (r != kScOk) return r;
  }
  s->readers[s->readerCount++] = {range, node};
  return kScOk;
}

// The ranges the reads of node n's instruction reach.
int32_t collectReads(ScAcrossState* s, int32_t n) {
  ScCompileState* cs = s->base.compileState;
  ScRegFileState& t = *scCurrentTables(cs);
  const ScMachineInstr* x = s->base.nodes[n].instr;
  const ScRegisterRefs refs = scGetInstrRegisterRefs(x, cs);
  auto reads = [&](int32_t position, uint32_t i, uint32_t code) -> int32_t {
    int32_t value = -1, link = -1;
    if (!scFindOperandValue(cs, position, i, x, code, &value, &link)) return kScOk;
    do {
      const int32_t range = t.entries[value].range;
      if (range < 0 || static_cast<uint32_t>(range) >= s->rangeMarkCapacity) continue;
      s->rangeMarks[range] |= kRead;
      if (const int32_t r = addReader(s, range, n); r != kScOk) return r;
    } while (scNextOperandValue(cs, code, x, &value, &link));
    return kScOk;
  };
  for (uint32_t i = 0; i <= refs.extraComponents; ++i)
    for (uint32_t j = 0; j < 3; ++j)
      if (refs.sourceMask >> j & 1)
        if (const int32_t r = reads(static_cast<int32_t>(j), i, componentCode(refs.sources[j], i)); r != kScOk)
          return r;
  if ((x->opcodeWord & kScOpOrderedWrite) && refs.hasResult) return reads(-1, 0, refs.result);
  return kScOk;
}

// The ranges node n's instruction starts: results of ranges not live on
// entry that something reads or that live on past the block.
uint32_t countStarts(ScAcrossState* s, int32_t n) {
  ScCompileState* cs = s->base.compileState;
  ScRegFileState& t = *scCurrentTables(cs);
  const ScMachineInstr* x = s->base.nodes[n].instr;
  const ScRegisterRefs refs = scGetInstrRegisterRefs(x, cs);
  if (!refs.hasResult || x->result.kind != 0 || x->opcodeWord == kScWordScratchStore) return 0;
  uint32_t starts = 0;
  for (uint32_t i = 0; i <= refs.extraComponents; ++i) {
    const int32_t e = scFindValue(cs, componentCode(refs.result, i), x);
    if (e < 0) continue;
    const int32_t range = t.entries[e].range;
    if (range < 0 || static_cast<uint32_t>(range) >= s->rangeMarkCapacity) continue;
    uint8_t& mark = s->rangeMarks[range];
    mark |= kDefined;
    if ((mark & (kLiveIn | kStarted)) || !(mark & (kRead | kLiveOut))) continue;
    mark |= kStarted;
    s->rangeStarter[range] = n;
    if (!countsByGroup(s, range)) ++starts;
  }
  return starts;
}

// The head of m's instruction group and m's position in it (0 the head);
// null when m is in no group.
const ScMachineInstr* groupPlace(const ScMachineInstr* m, int32_t* position) {
  int32_t p = 0;
  const ScMachineInstr* head = m;
  while (head && head->groupLeadCount == 0 && scIsGrouped(head)) {
    head = head->prev;
    ++p;
  }
  if (!head || head->groupLeadCount == 0 || p > static_cast<int32_t>(head->groupLeadCount)) return nullptr;
  *position = p;
  return head;
}

bool inGroup(const ScMachineInstr* m) {
  int32_t position = 0;
  return groupPlace(m, &position) != nullptr;
}

// The reader of a range that issues last: the highest level, then the
// lower priority, then one that the choice reaches.
int32_t lastReader(ScAcrossState* s, int32_t range) {
  const ScScheduleState& g = s->base;
  int32_t best = -1;
  for (uint32_t i = 0; i < s->readerCount; ++i) {
    if (s->readers[i].range != range) continue;
    const int32_t n = s->readers[i].node;
    if (best < 0) {
      best = n;
      continue;
    }
    const ScScheduleNode& a = g.nodes[n];
    const ScScheduleNode& b = g.nodes[best];
    const uint32_t la = countedLevel(a.instr), lb = countedLevel(b.instr);
    if (la > lb || (la == lb && (a.priority < b.priority || (a.priority == b.priority && scReaches(s, best, n)))))
      best = n;
  }
  // With grouped readers, a reader that the choice's group head reaches
  // (and that is no earlier member of the choice's group) issues after it.
  bool grouped = false;
  for (uint32_t i = 0; i < s->readerCount; ++i)
    if (s->readers[i].range == range) grouped = grouped || inGroup(g.nodes[s->readers[i].node].instr);
  // Each move goes down the graph or on inside a group: a bound of one
  // move per reader keeps a search between groups finite.
  for (uint32_t moves = 0; grouped && best >= 0 && moves < s->readerCount; ++moves) {
    int32_t position = 0;
    const ScMachineInstr* head = groupPlace(g.nodes[best].instr, &position);
    const int32_t h = head ? scFindScheduleNode(&g, head) : best;
    int32_t next = -1;
    for (uint32_t i = 0; i < s->readerCount && next < 0; ++i) {
      const int32_t n = s->readers[i].node;
      if (s->readers[i].range == range && n != best && n != h && h >= 0 && scReaches(s, h, n) &&
          scGroupDistance(g.nodes[n].instr, g.nodes[best].instr) < 1)
        next = n;
    }
    if (next < 0) break;
    best = next;
  }
  return best;
}

void count(ScScheduleState* g, const ScMachineInstr* x, bool add) {
  const uint32_t level = countedLevel(x);
  uint32_t* counts = scHasUnitFlag(x) ? g->unitCount : g->aluCount;
  if (add) {
    ++counts[level];
    if (unitClass(x)) ++g->textureCount[level];
  } else {
    if (counts[level]) --counts[level];
    if (unitClass(x) && g->textureCount[level]) --g->textureCount[level];
  }
}

}  // namespace

int32_t scGroupDistance(const ScMachineInstr* a, const ScMachineInstr* b) {
  int32_t pa = 0, pb = 0;
  const ScMachineInstr* ha = groupPlace(a, &pa);
  const ScMachineInstr* hb = groupPlace(b, &pb);
  return ha && ha == hb ? pb - pa : 0;
}

int32_t scComputeLiveRanges(uint32_t function, uint32_t blockIndex, ScAcrossState* s) {
  ScCompileState* cs = s->base.compileState;
  ScRegFileState& t = *scCurrentTables(cs);
  const ScFunction& fn = cs->functions[function];
  s->entryLive = 0;
  s->readerCount = 0;
  if (s->rangeMarkCapacity < t.rangeCount) {
    void* marks = s->rangeMarks;
    void* last = s->rangeLast;
    void* starter = s->rangeStarter;
    void* groups = s->rangeGroups;
    scFreeMemory(&marks, cs->options);
    scFreeMemory(&last, cs->options);
    scFreeMemory(&starter, cs->options);
    scFreeMemory(&groups, cs->options);
    s->rangeMarks = nullptr;
    s->rangeLast = s->rangeStarter = s->rangeGroups = nullptr;
    s->rangeMarkCapacity = 0;
    if (scAllocMemory(t.rangeCount + 1, &marks, cs->options) != kScOk) return kScOutOfMemory;
    s->rangeMarks = static_cast<uint8_t*>(marks);
    if (scAllocMemory((t.rangeCount + 1) * sizeof(int32_t), &last, cs->options) != kScOk) return kScOutOfMemory;
    s->rangeLast = static_cast<int32_t*>(last);
    if (scAllocMemory((t.rangeCount + 1) * sizeof(int32_t), &starter, cs->options) != kScOk) return kScOutOfMemory;
    s->rangeStarter = static_cast<int32_t*>(starter);
    if (scAllocMemory((t.rangeCount + 1) * sizeof(int32_t), &groups, cs->options) != kScOk) return kScOutOfMemory;
    s->rangeGroups = static_cast<int32_t*>(groups);
    s->rangeMarkCapacity = t.rangeCount;
  }
  if (s->rangeMarks) std::memset(s->rangeMarks, 0, s->rangeMarkCapacity);
  for (uint32_t r = 0; s->rangeLast && r < s->rangeMarkCapacity; ++r)
    s->rangeLast[r] = s->rangeStarter[r] = s->rangeGroups[r] = -1;
  // Live in: what lives out and the block leaves alone, and what it reads
  // before writing.
  if (const ScBlockVisit* r = recordOf(fn, blockIndex); r && r->setA && r->setB && r->setC)
    for (uint32_t e = 0; e < t.entryCount; ++e) {
      const int32_t range = t.entries[e].range;
      if (range < 0 || static_cast<uint32_t>(range) >= s->rangeMarkCapacity) continue;
      const bool in = (testBit(r->setC, e) && !testBit(r->setB, e)) || (testBit(r->setB, e) && testBit(r->setA, e));
      uint8_t& mark = s->rangeMarks[range];
      if (testBit(r->setC, e)) mark |= kLiveOut;
      if (in && !(mark & kLiveIn)) {
        mark |= kLiveIn;
        ++s->entryLive;
      }
    }
  ScScheduleState& g = s->base;
  for (uint32_t n = 0; n < g.nodeCount; ++n)
    if (!scIsBorrowed(g.nodes[n].instr))
      if (const int32_t r = collectReads(s, static_cast<int32_t>(n)); r != kScOk) return r;
  // Each range that ends in the block ends at its last reader.
  for (uint32_t i = 0; i < s->readerCount; ++i) {
    const int32_t range = s->readers[i].range;
    uint8_t& mark = s->rangeMarks[range];
    if (mark & (kLiveOut | kEnded)) continue;
    mark |= kEnded;
    const int32_t last = lastReader(s, range);
    for (uint32_t k = 0; k < s->readerCount; ++k)
      if (s->readers[k].range == range && s->readers[k].node != last &&
          scGroupDistance(g.nodes[s->readers[k].node].instr, g.nodes[last].instr) < 1)
        if (const int32_t r = scAddOrderEdgeAcross(s, s->readers[k].node, last, nullptr); r != kScOk) return r;
    s->rangeLast[range] = last;
    if (!countsByGroup(s, range)) --s->across[last].delta;
  }
  for (uint32_t n = 0; n < g.nodeCount; ++n)
    if (!scIsBorrowed(g.nodes[n].instr)) s->across[n].delta += static_cast<int32_t>(countStarts(s, static_cast<int32_t>(n)));
  // The register groups of the ranges the block touches; the first such
  // range asks for a second phase.
  // In the whole-register form each such range is a group of its own.
  s->groupCount = 0;
  bool grouped = false;
  for (uint32_t r = 0; r < s->rangeMarkCapacity; ++r) {
    uint32_t group = 0, component = 0;
    if (!(s->rangeMarks[r] & (kLiveIn | kLiveOut | kRead | kDefined))) continue;
    if (cs->modeFlags & kScModeVector) {
      s->rangeGroups[r] = static_cast<int32_t>(s->groupCount++);
      continue;
    }
    if (!scRangeGroup(cs, static_cast<int32_t>(r), &group, &component)) continue;
    if (group + 1 > s->groupCount) s->groupCount = group + 1;
    if (!grouped) s->repeat ^= 1;
    grouped = true;
  }
  return kScOk;
}

void scClassifyRangePressure(uint32_t, uint32_t, ScAcrossState* s) {
  for (uint32_t n = 0; n < s->base.nodeCount; ++n) {
    ScAcrossNode& a = s->across[n];
    if (scIsBorrowed(s->base.nodes[n].instr)) a.delta = 0;
    a.deltaCopy = a.delta;
  }
}

int32_t scCountLevelsAcross(uint32_t, uint32_t, ScAcrossState* s, uint32_t recount) {
  ScScheduleState& g = s->base;
  scFreeBlockCounters(&g);
  if (const int32_t r = scAllocLevelCounters(&g); r != kScOk) return r;
  for (uint32_t n = 0; n < g.nodeCount; ++n) {
    const ScMachineInstr* x = g.nodes[n].instr;
    if (!scIsBorrowed(x) && !issued(g.nodes[n])) count(&g, x, true);
  }
  return recount ? kScOk : scMakeTextureRecords(s);
}

void scApplyRangeCount(uint32_t undo, int32_t node, ScAcrossState* s) {
  if (undo) return;  // the undo restores the counts the instruction saved
  const ScAcrossNode& a = s->across[node];
  const int32_t live = static_cast<int32_t>(s->live) + a.delta;
  s->live = live > 0 ? static_cast<uint32_t>(live) : 0;
  if (s->live > s->maxLive) s->maxLive = s->live;
}

void scAdjustLevelCount(int32_t node, ScAcrossState* s, uint32_t add) {
  ScScheduleState& g = s->base;
  const ScMachineInstr* x = g.nodes[node].instr;
  if (scIsBorrowed(x) || !g.aluCount) return;
  count(&g, x, add != 0);
}

}  // namespace zticd
