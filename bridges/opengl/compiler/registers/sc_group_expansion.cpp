// The second binding pass's other remedy for a group that cannot be
// placed: the instructions that write or read its values several
// components at once are expanded into one instruction per component, so
// that each component's value is a node of its own.
#include "compiler/registers/sc_bind_general.h"
#include "compiler/encode/sc_code_output.h"
#include "compiler/optimise/sc_component_merge.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

bool expandable(const ScMachineInstr* m) { return scIsRealInstr(m) && m->scalarComponent != 0; }

}  // namespace

// The copy for component j becomes the definition of the entries m wrote
// at j and the reader of the links m read at j, and the operand cache of
// each instruction names its own component's entry and link.
int32_t scExpandMachineInstr(ScCompileState* s, ScMachineInstr* m) {
  const uint32_t n = m->scalarComponent;
  // The guard: the predicate pass bound m's condition through m's read of
  // its predicate value, which the copies do not have, so they take the
  // bound predicate register itself.
  ScPredicateRef guard = m->predicates[kScInstrGuard];
  if (const ScPredicateRef* c = scConditionOf(m); c && !(c->flags & 2)) {
    scSelectRegisterFile(s, 1);
    const int32_t range = scGetValueRange(s, 1, c->value, m);
    guard.value = range >= 0 ? scCurrentTables(s)->ranges[range].boundRegister : c->value;
    guard.flags = c->flags | 0x2u;
    scSelectRegisterFile(s, 0);
  }
  if (const int32_t r = scDuplicateMachineInstr(m, s); r != kScOk) return r;
  ScMachineInstr* copies[4] = {m, nullptr, nullptr, nullptr};
  for (uint32_t j = 1; j <= n && j < 4; ++j) {
    copies[j] = copies[j - 1]->next;
    copies[j]->predicates[kScInstrGuard] = guard;
  }
  ScRegFileState* t = scCurrentTables(s);
  for (uint32_t e = 0; e < t->entryCount; ++e) {
    ScValueEntry& v = t->entries[e];
    if (v.def != m || v.component == 0 || v.component > n || v.component >= 4) continue;
    v.def = copies[v.component];
    v.component = 0;
  }
  for (uint32_t l = 0; l < t->linkCount; ++l) {
    ScValueLink& link = t->links[l];
    if (link.reader != m || link.component == 0 || link.component > n || link.component >= 4) continue;
    link.reader = copies[link.component];
    link.component = 0;
  }
  for (uint32_t j = 1; j <= n && j < 4; ++j)
    for (uint32_t k = 0; k < 3; ++k) {
      ScMachineOperand& o = copies[j]->sources[k];
      o.valueIndex[0] = m->sources[k].valueIndex[j];
      o.indices[0] = m->sources[k].indices[j];
      for (uint32_t c = 1; c < 4; ++c) o.valueIndex[c] = o.indices[c] = -1;
    }
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t c = 1; c < 4; ++c) m->sources[k].valueIndex[c] = m->sources[k].indices[c] = -1;
  return kScOk;
}

namespace {

// Expands `m` unless it is a texture or interpolation operation, which
// needs its components together (noted in `kept`).
int32_t offer(ScCompileState* s, ScMachineInstr* m, bool* kept) {
  if (!expandable(m)) return kScOk;
  if (scIsTextureOrInterpOp(m->opcodeWord)) {
    *kept = true;
    return kScOk;
  }
  return scExpandMachineInstr(s, m);
}

}  // namespace

int32_t scExpandGroupInstructions(ScCompileState* s, ScBindGraph* g, const int32_t members[4]) {
  bool kept = false;
  for (uint32_t i = 0; i < 4; ++i) {
    if (members[i] < 0) continue;
    ScBindNode& node = g->nodes[members[i]];
    node.flags &= ~kScValueExtraComponents;
    ScRegFileState* t = scCurrentTables(s);
    for (int32_t e = t->ranges[node.range].first; e != -1; e = t->entries[e].rangeNext) {
      const bool ownDefinition = expandable(t->entries[e].def);
      if (ownDefinition)
        if (const int32_t r = offer(s, t->entries[e].def, &kept); r != kScOk) return r;
      // The readers of the entry: a link moved to a copy is met again
      // under its new reader, which has no extra components. A reader of
      // several components is expanded also where the entry's definition
      // writes one component: once the group is dissolved its values no
      // longer sit side by side. Texture and interpolation reads keep the
      // group only where the definition has several components.
      for (int32_t l = t->entries[e].firstLink; l != -1; l = t->links[l].nextOfEntry) {
        ScMachineInstr* reader = t->links[l].reader;
        if (!ownDefinition && (!expandable(reader) || scIsTextureOrInterpOp(reader->opcodeWord))) continue;
        if (const int32_t r = offer(s, reader, &kept); r != kScOk) return r;
      }
    }
  }
  if (!kept)
    for (uint32_t i = 0; i < 4; ++i)
      if (members[i] >= 0) g->nodes[members[i]].flags &= ~kScValueGrouped;
  return kScOk;
}

}  // namespace zticd
