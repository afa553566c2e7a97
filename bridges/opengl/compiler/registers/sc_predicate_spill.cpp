// Predicate spill code: the definitions of a predicate range that got no
// predicate number write a general register instead, and its reads reload
// it into a fresh predicate code just before them (uses close together in
// one block share a reload). Mode 1 packs sixteen predicates as bits of one
// general register.
#include <cstring>

#include "compiler/registers/sc_bind_predicates.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

constexpr uint32_t kStallWord = 0x80201FF0;
constexpr uint32_t kStallSlots = 5;
constexpr uint32_t kMoveWordA = 0x8003102F;
constexpr uint32_t kLiteralKind = 4;
constexpr uint32_t kSpillLocationComponents = 0x5700;  // 4 x the first spill register

struct SpillRecord {
  uint32_t location;
  uint32_t temp;
  uint32_t slot;
};
static_assert(sizeof(SpillRecord) == 12);

uint32_t maskRule(const ScCompileState* s) { return scIsWholeRegisterForm(s) ? 15 : 0; }

// Whole-register form: an identity selector and its swizzle-table entry.
int32_t identitySelector(ScCompileState* s, ScMachineInstr* m, uint32_t position) {
  if (!scIsWholeRegisterForm(s)) return kScOk;
  for (uint8_t k = 0; k < 4; ++k) m->sources[position].selector[k] = k;
  return scAllocSwizzleSlot(s, m, position, 0) == kScOutOfMemory ? kScOutOfMemory : kScOk;
}

// A new instruction next to *cursor (before it or after it), which becomes
// *cursor.
int32_t insertNear(ScCompileState* s, ScMachineInstr** cursor, uint32_t before) {
  return scInsertMachineInstrInBlock(s, cursor, before);
}

int32_t insertStall(ScCompileState* s, ScMachineInstr** cursor, uint32_t before) {
  ZT_VALUE_TRY(insertNear(s, cursor, before));
  ScMachineInstr* m = *cursor;
  m->opcodeWord = kStallWord;
  m->sources[0].registerCode = kStallSlots;
  m->sources[0].kind = kLiteralKind;
  m->sources[0].modifier = 0;
  return kScOk;
}

// Stall, load, stall before `use`; the load reads `location` into `code`.
int32_t insertLoad(ScCompileState* s, ScMachineInstr* use, uint32_t word, uint32_t code, uint32_t location,
                   bool literal, uint32_t bit) {
  ScMachineInstr* at = use;
  ZT_VALUE_TRY(insertStall(s, &at, 1));
  at = use;
  ZT_VALUE_TRY(insertNear(s, &at, 1));
  ScMachineInstr* m = at;
  m->opcodeWord = word;
  m->result.registerCode = code;
  m->result.kind = 1;
  m->result.writeMask = maskRule(s);
  m->sources[0].registerCode = location;
  m->sources[0].kind = 0;
  m->sources[0].modifier = 0;
  if (literal) {
    m->sources[1].registerCode = bit;
    m->sources[1].kind = kLiteralKind;
  }
  ZT_VALUE_TRY(identitySelector(s, m, 0));
  at = use;
  return insertStall(s, &at, 1);
}

bool realReader(const ScValueLink& l) { return scIsRealInstr(l.reader); }

bool readsRange(const ScRegFileState* t, int32_t range, const ScMachineInstr* m, bool defines) {
  for (int32_t e = t->ranges[range].first; e != -1; e = t->entries[e].rangeNext) {
    if (t->entries[e].def == m && defines) return true;
    if (defines) continue;
    for (int32_t l = t->entries[e].firstLink; l != -1; l = t->links[l].nextOfEntry)
      if (t->links[l].reader == m) return true;
  }
  return false;
}

bool hasPredicateSource(const ScMachineInstr* m) {
  for (uint32_t j = 0; j < 3; ++j)
    if (scHasSource(m, j) && m->sources[j].kind == 1) return true;
  return false;
}

// The instruction touches a predicate: defines one, reads one as a source,
// or is conditioned on a known predicate value.
bool touchesPredicate(ScCompileState* s, const ScMachineInstr* m) {
  if ((m->opcodeWord & kScOpHasResult) && m->result.kind == 1 && scFindValue(s, m->result.registerCode, m) != -1)
    return true;
  if (hasPredicateSource(m)) return true;
  const ScPredicateRef* c = scConditionOf(m);
  return c && scLookupValueInFile1(s, c->value, m, 1) != -1;
}

// The use joins the batch of the reload still to come before an earlier
// use: the nearest predicate access before it in its block reads this range.
bool joinsBatch(ScCompileState* s, int32_t range, const ScMachineInstr* use) {
  const ScBlock& b = s->functions[use->functionIndex].blocks[use->blockIndex];
  if (use == b.firstMachineInstr) return false;
  const ScRegFileState* t = scCurrentTables(s);
  for (const ScMachineInstr* p = use->prev; p; p = p->prev) {
    if (touchesPredicate(s, p))
      return p->functionIndex == use->functionIndex && p->blockIndex == use->blockIndex &&
             readsRange(t, range, p, false) && !readsRange(t, range, p, true);
    if (p == b.firstMachineInstr) break;
  }
  return false;
}

bool skipsUse(ScCompileState* s, uint32_t firstCode, const ScMachineInstr* use) {
  const ScBlock& b = s->functions[use->functionIndex].blocks[use->blockIndex];
  const ScMachineInstr* p = use->prev;
  if (use == b.firstMachineInstr || !p) return false;
  const ScPredicateRef* pc = scConditionOf(p);
  const ScPredicateRef* uc = scConditionOf(use);
  return pc && uc && uc->value == firstCode && pc->value == uc->value &&
         !((p->opcodeWord & kScOpHasResult) && p->result.kind == 1) && !hasPredicateSource(p);
}

bool definesRangeEntry(const ScRegFileState* t, int32_t range, const ScMachineInstr* m) {
  return readsRange(t, range, m, true);
}

void rename(ScCompileState* s, int32_t range, uint32_t oldCode, uint32_t code, ScMachineInstr* m) {
  const ScRegFileState* t = scCurrentTables(s);
  if ((m->opcodeWord & kScOpHasResult) && m->result.kind == 1 && m->result.registerCode == oldCode &&
      definesRangeEntry(t, range, m))
    m->result.registerCode = code;
  for (ScMachineOperand& src : m->sources)
    if (src.kind == 1 && src.registerCode == oldCode) src.registerCode = code;
  ScPredicateRef& c = m->predicates[kScInstrGuard];
  if ((c.flags & 1) && c.value == oldCode) c.value = code;
}

// Renames the batch links and the use after them.
void renameBatch(ScCompileState* s, int32_t range, uint32_t oldCode, uint32_t code, int32_t start, uint32_t count) {
  const ScRegFileState* t = scCurrentTables(s);
  for (int32_t l = start; l != -1;) {
    const int32_t next = t->links[l].nextUse;
    if (realReader(t->links[l])) {
      rename(s, range, oldCode, code, t->links[l].reader);
      if (count-- == 0) break;
    }
    l = next;
  }
}

int32_t spillUses(ScCompileState* s, const ScBindNode& n, const SpillRecord& rec, uint32_t mode, uint32_t* code) {
  const ScRegFileState* t = scCurrentTables(s);
  const int32_t range = static_cast<int32_t>(n.range);
  const int32_t firstEntry = t->ranges[range].first;
  const uint32_t firstCode = firstEntry >= 0 ? t->entries[firstEntry].code : n.registerCode;
  uint32_t batch = 0;
  int32_t batchFirst = -1;
  for (int32_t l = t->ranges[range].firstUse; l != -1; l = t->links[l].nextUse) {
    if (!realReader(t->links[l])) continue;
    ScMachineInstr* use = t->links[l].reader;
    if (joinsBatch(s, range, use)) {
      if (batch++ == 0) batchFirst = l;
      continue;
    }
    if (skipsUse(s, firstCode, use)) {
      batch = 0;
      continue;
    }
    if (mode == 1) {
      ZT_VALUE_TRY(insertLoad(s, use, kScPackedLoadWord, *code, rec.location, true, s->spillCounter % 16));
    } else {
      const ScPredicateRef* c = scConditionOf(use);
      const bool move = use->opcodeWord == kMoveWordA || use->opcodeWord == kScSpillMoveWord;
      if (move && batch == 0 && !(c && c->value == n.registerCode)) {
        use->sources[0].kind = 0;
        use->sources[0].registerCode = rec.location;
      } else {
        ZT_VALUE_TRY(scInsertPredicateReload(s, use, *code, rec.location));
      }
    }
    renameBatch(s, range, n.registerCode, *code, batch ? batchFirst : l, batch);
    ++*code;
    batch = 0;
  }
  return kScOk;
}

}  // namespace

int32_t scInsertPredicateReload(ScCompileState* s, ScMachineInstr* use, uint32_t code, uint32_t location) {
  return insertLoad(s, use, kScSpillMoveWord, code, location, false, 0);
}

int32_t scInsertPackedPredicateLoad(ScCompileState* s, ScMachineInstr* use, uint32_t code, uint32_t location) {
  return insertLoad(s, use, kScPackedLoadWord, code, location, true, s->spillCounter % 16);
}

// The clear or the insert of a packed store after *at: `location` =
// `location` op source 1, under the definition's conditions.
// One packed word after *at: `location` = `location` <word> source 1, under
// the definition's condition and tagged with the slot.
static int32_t placePackedOp(ScCompileState* s, ScMachineInstr** at, const ScMachineInstr* def, uint32_t word,
                             uint32_t location, uint32_t slot, const ScMachineOperand& source1) {
  ZT_VALUE_TRY(insertNear(s, at, 0));
  ScMachineInstr* m = *at;
  m->opcodeWord = word;
  m->result.registerCode = location;
  m->result.kind = 0;
  m->result.writeMask = maskRule(s);
  m->sources[0].registerCode = location;
  m->sources[0].kind = 0;
  m->sources[1].registerCode = source1.registerCode;
  m->sources[1].kind = source1.kind;
  m->spillSlotTag = slot;
  std::memcpy(m->predicates, def->predicates, sizeof m->predicates);
  return kScOk;
}

// A stall, then the packed word.
int32_t insertPackedOp(ScCompileState* s, ScMachineInstr** at, const ScMachineInstr* def, uint32_t word,
                       uint32_t location, uint32_t slot, const ScMachineOperand& source1) {
  ZT_VALUE_TRY(insertStall(s, at, 0));
  return placePackedOp(s, at, def, word, location, slot, source1);
}

namespace {

// Does the definition leave 0 or 1 in a general register? A comparison
// does, and so do AND, OR and XOR of predicates; a NOR, a move or a packed
// load leaves the other 31 bits of its value too (NOT of 0 is all ones).
bool writesOneBit(const ScMachineInstr* d) {
  const uint32_t field = d->opcodeWord & 0x3FFF;
  if (field == 0x818) return true;
  if (field != 0xB40 && field != 0xB80 && field != 0xBC0) return false;
  for (uint32_t j = 0; j < 3; ++j)
    if (scHasSource(d, j) && d->sources[j].kind != 1) return false;
  return true;
}

}  // namespace

int32_t scInsertPackedPredicateStore(ScCompileState* s, ScMachineInstr* def, uint32_t temp, uint32_t location,
                                     uint32_t slot) {
  const uint32_t bit = (slot + 1) % 16;
  const bool oneBit = writesOneBit(def);
  def->result.registerCode = temp;
  def->result.kind = 0;
  ScMachineInstr* at = def;
  ScMachineOperand source1{};
  source1.registerCode = ~(1u << bit) & 0xFFFF;
  source1.kind = kLiteralKind;
  ZT_VALUE_TRY(insertPackedOp(s, &at, def, kScPackedClearWord, location, slot, source1));
  if (!oneBit) {
    // The insert ORs the whole temporary in: its bits above bit 0 would
    // set the bits of the other predicates packed in the register, so the
    // temporary keeps bit 0 alone first (beside the clear, which the
    // stall after both covers).
    ScMachineOperand one{};
    one.registerCode = 1;
    one.kind = kLiteralKind;
    ZT_VALUE_TRY(placePackedOp(s, &at, def, kScPackedClearWord, temp, slot, one));
    ZT_VALUE_TRY(identitySelector(s, at, 0));
  }
  source1.registerCode = temp;
  source1.kind = 0;
  ZT_VALUE_TRY(insertPackedOp(s, &at, def, kScPackedInsertWord, location, slot, source1));
  // The insert ORs the temporary in shifted left by the bit number: the
  // element select is the shift its word carries.
  at->elementSelect = bit;
  at->immediateB = bit;
  ZT_VALUE_TRY(identitySelector(s, at, 0));
  ZT_VALUE_TRY(identitySelector(s, at, 1));
  return insertStall(s, &at, 0);
}

int32_t scSpillPredicates(ScCompileState* s, ScBindGraph* g, uint32_t mode) {
  s->workspace->flags |= kScPredicateSpillFlag;
  void* memory = nullptr;
  if (g->nodeCount == 0) return kScOk;
  if (scAllocMemory(g->nodeCount * sizeof(SpillRecord), &memory, s->options) < 0) return kScOutOfMemory;
  auto* records = static_cast<SpillRecord*>(memory);
  std::memset(records, 0, g->nodeCount * sizeof(SpillRecord));
  const bool whole = scIsWholeRegisterForm(s);
  // Reload codes go on from those of the earlier attempts: a reload made
  // then may still be live, and a second definition of its code would
  // take over its reads.
  uint32_t code = kScFirstReloadCode + s->workspace->reloadCodesGiven;
  int32_t r = kScOk;
  for (uint32_t i = 0; r == kScOk && i < g->nodeCount; ++i) {
    if (!(g->nodes[i].state & kScNodeFailed)) continue;
    SpillRecord& rec = records[i];
    rec.slot = s->spillCounter;
    if (mode == 1) {
      rec.location = kScSpillBase + s->spillCounter / 16;
      rec.temp = scNewTempRegister(s);
    } else {
      rec.location = (whole ? kScSpillBase : kSpillLocationComponents) + s->spillCounter;
    }
    ++s->spillCounter;
    r = spillUses(s, g->nodes[i], rec, mode, &code);
  }
  s->workspace->reloadCodesGiven = code - kScFirstReloadCode;
  const ScRegFileState* t = scCurrentTables(s);
  for (uint32_t i = 0; r == kScOk && i < g->nodeCount; ++i) {
    if (!(g->nodes[i].state & kScNodeFailed)) continue;
    for (int32_t e = t->ranges[g->nodes[i].range].first; r == kScOk && e != -1; e = t->entries[e].rangeNext) {
      ScMachineInstr* d = t->entries[e].def;
      if (!scIsRealInstr(d)) continue;
      if (mode == 1) {
        r = scInsertPackedPredicateStore(s, d, records[i].temp, records[i].location, records[i].slot);
      } else {
        d->result.registerCode = records[i].location;
        d->result.kind = 0;
      }
    }
  }
  scFreeMemory(&memory, s->options);
  return r;
}

}  // namespace zticd
