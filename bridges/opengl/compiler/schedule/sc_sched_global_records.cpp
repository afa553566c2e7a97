// Texture records of the scheduler across blocks: the unit work that reads
// the result of a texture instruction keeps the unit flag only until the
// unit work issued after that texture instruction has covered it; the
// records count it down as the issue loop issues unit work and count it
// up again when the loop undoes.
#include "compiler/ir/sc_memory.h"
#include "compiler/schedule/sc_sched_global.h"
#include "compiler/registers/sc_value_tables.h"

namespace zticd {

namespace {

bool unitClass(const ScMachineInstr* m) { return scIsTextureUnitOp(m->opcodeWord & kScOpField) != 0; }
bool issued(const ScScheduleNode& n) { return n.acrossWord2 != 0; }

template <typename T>
int32_t reserve(ScAcrossState* s, T** list, uint32_t count, uint32_t* capacity, uint32_t step) {
  if (count + 1 < *capacity) return kScOk;
  void* block = *list;
  const int32_t r = scResizeMemory(sizeof(T), step, s->base.compileState->options, &block, capacity);
  *list = static_cast<T*>(block);
  return r;
}

int32_t pushConsumer(ScAcrossState* s, int32_t node) {
  if (const int32_t r = reserve(s, &s->consumerNodes, s->consumerNodeCount, &s->consumerNodeCapacity, 32);
      r != kScOk)
    return r;
  s->consumerNodes[s->consumerNodeCount++] = node;
  return kScOk;
}

int32_t pushRecord(ScAcrossState* s, uint32_t first, uint32_t count, int32_t owner) {
  if (const int32_t r = reserve(s, &s->records, s->recordCount, &s->recordCapacity, 8); r != kScOk) return r;
  s->records[s->recordCount++] = {first, count, owner, 0};
  return kScOk;
}

// Unit work at its counted level moves between the unit and ALU counters
// when it gains or loses the unit flag while it waits.
void moveCount(ScScheduleState& g, int32_t n, bool toUnit) {
  const ScMachineInstr* x = g.nodes[n].instr;
  if (issued(g.nodes[n]) || scIsBorrowed(x) || !g.aluCount || !g.unitCount) return;
  const uint32_t level = unitClass(x) && x->level ? x->level - 1 : x->level;
  uint32_t* from = toUnit ? g.aluCount : g.unitCount;
  uint32_t* to = toUnit ? g.unitCount : g.aluCount;
  if (from[level]) --from[level];
  ++to[level];
}

}  // namespace

int32_t scMakeTextureRecords(ScAcrossState* s) {
  ScScheduleState& g = s->base;
  s->consumerNodeCount = 0;
  s->recordCount = 0;
  for (uint32_t n = 0; n < g.nodeCount; ++n) {
    ScAcrossNode& a = s->across[n];
    a.consumerFirst = s->consumerNodeCount;
    a.consumerLength = 0;
    a.consumersLeft = static_cast<int32_t>(a.consumerCount);
  }
  // Each texture instruction's consumers: texture-class unit work reading
  // its result, or unit work paired with it.
  for (uint32_t n = 0; n < g.nodeCount; ++n) {
    const ScMachineInstr* x = g.nodes[n].instr;
    if (!unitClass(x)) continue;
    ScAcrossNode& a = s->across[n];
    a.consumerFirst = s->consumerNodeCount;
    for (const ScScheduleEdge* e = g.nodes[n].successors; e; e = e->next) {
      const ScMachineInstr* h = g.nodes[e->to].instr;
      if (e->acrossWords[0] != kScTagGeneral || !scHasUnitFlag(h)) continue;
      if ((e->kind == kScDepFlow && unitClass(h)) || (e->kind != kScDepFlow && h->partner == x))
        if (const int32_t r = pushConsumer(s, e->to); r != kScOk) return r;
    }
    a.consumerLength = s->consumerNodeCount - a.consumerFirst;
  }
  // The first record: unit work still waiting for a unit result.
  const uint32_t first = s->consumerNodeCount;
  for (uint32_t n = 0; n < g.nodeCount; ++n) {
    const ScMachineInstr* x = g.nodes[n].instr;
    if (scIsBorrowed(x) || !scHasUnitFlag(x) || !(x->flags2 & kScInstr2UnitPending)) continue;
    s->across[n].consumersLeft = 1;
    if (const int32_t r = pushConsumer(s, static_cast<int32_t>(n)); r != kScOk) return r;
  }
  if (s->consumerNodeCount > first) return pushRecord(s, first, s->consumerNodeCount - first, -1);
  return kScOk;
}

int32_t scUpdateTextureRecords(int32_t node, ScAcrossState* s, uint32_t undo) {
  ScScheduleState& g = s->base;
  ScMachineInstr* x = g.nodes[node].instr;
  if (undo && s->recordCount && s->records[s->recordCount - 1].owner == node) --s->recordCount;
  // Undone in reverse issue order, x has the unit flag it had when it issued.
  if (scHasUnitFlag(x)) {
    for (uint32_t r = 0; r < s->recordCount; ++r) {
      const ScTextureRecord& record = s->records[r];
      for (uint32_t k = record.first; k < record.first + record.count; ++k) {
        const int32_t l = s->consumerNodes[k];
        ScMachineInstr* m = g.nodes[l].instr;
        if (l == node || scIsBorrowed(m)) continue;
        ScAcrossNode& a = s->across[l];
        if (!undo) {
          if (--a.consumersLeft != 0) continue;
          m->flags &= ~kScInstrUnit;
          moveCount(g, l, false);
        } else if (a.consumersLeft++ == 0) {
          m->flags |= kScInstrUnit;
          moveCount(g, l, true);
        }
      }
    }
  }
  if (!undo && unitClass(x) && s->across[node].consumerLength)
    return pushRecord(s, s->across[node].consumerFirst, s->across[node].consumerLength, node);
  return kScOk;
}

}  // namespace zticd
