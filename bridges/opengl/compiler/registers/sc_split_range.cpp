// Live-range splitting of the second binding pass: a copy of a range's
// register right before one of its reads, so that the reads from there to
// the end of the block read a short new value with a node of its own.
#include <cstring>

#include "compiler/registers/sc_bind_general.h"
#include "compiler/encode/sc_code_output.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

constexpr uint32_t kStallWord = 0x80201FF0;
constexpr uint32_t kStallCount = 5;
constexpr uint32_t kLiteralKind = 4;
constexpr uint32_t kInsertedFlag2 = 0x100000;
constexpr uint32_t kGroupMember = 0x4;
constexpr uint32_t kScratchStoreWord = 0x8242903B;
constexpr uint32_t kPredicateResultKind = 1;


bool hasSecondSource(const ScMachineInstr* m) {
  return (m->opcodeWord & 0x40000) || (m->opcodeWord & 0x3FFF) <= 0x300;
}

// The link of range a's value that `m` reads at `position`, and its entry.
int32_t linkOf(const ScRegFileState* t, int32_t a, const ScMachineInstr* m, uint32_t position, int32_t* entry) {
  for (int32_t e = t->ranges[a].first; e != -1; e = t->entries[e].rangeNext)
    for (int32_t l = t->entries[e].firstLink; l != -1; l = t->links[l].nextOfEntry)
      if (t->links[l].reader == m && t->links[l].position == position) {
        *entry = e;
        return l;
      }
  return -1;
}

// Whether m reads a value of range a at one of `positions`.
bool readsRange(const ScRegFileState* t, uint32_t a, const ScMachineInstr* m, const uint32_t* positions,
                uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    int32_t e = -1;
    if (linkOf(t, static_cast<int32_t>(a), m, positions[i], &e) != -1) return true;
  }
  return false;
}

ScMachineInstr* insertStallBefore(ScCompileState* s, ScMachineInstr* at, uint32_t count) {
  ScMachineInstr* m = at;
  if (scInsertMachineInstrInBlock(s, &m, 1) != kScOk) return nullptr;
  m->opcodeWord = kStallWord;
  m->sources[0].registerCode = count;
  m->sources[0].kind = kLiteralKind;
  m->flags2 |= kInsertedFlag2;
  m->flags &= ~0x100000u;
  return m;
}

void setCoRead(ScBindGraph* g, uint32_t a, uint32_t b, bool on) {
  if (a == b) return;
  uint32_t* ra = scBindRow(g->coRead, g, a);
  uint32_t* rb = scBindRow(g->coRead, g, b);
  if (on) {
    ra[b >> 5] |= 1u << (b & 31);
    rb[a >> 5] |= 1u << (a & 31);
  } else {
    ra[b >> 5] &= ~(1u << (b & 31));
    rb[a >> 5] &= ~(1u << (a & 31));
  }
}

// Node n's co-read row again from the reads its range keeps: the moved
// reads no longer pair it with the other sources of their instructions.
void refreshCoReads(ScCompileState* s, ScBindGraph* g, uint32_t n) {
  const ScRegFileState* t = scCurrentTables(s);
  const uint32_t words = scBindRowWords(g->capacity);
  uint32_t* row = scBindRow(g->coRead, g, n);
  for (uint32_t w = 0; w < words; ++w)
    for (uint32_t bits = row[w]; bits; bits &= bits - 1) setCoRead(g, n, 32 * w + static_cast<uint32_t>(__builtin_ctz(bits)), false);
  for (int32_t l = t->ranges[g->nodes[n].range].firstUse; l != -1; l = t->links[l].nextUse) {
    const ScMachineInstr* m = t->links[l].reader;
    if (!scIsRealInstr(m)) continue;
    for (uint32_t k = 0; k < 3; ++k) {
      if (!scHasSource(m, k) || m->sources[k].kind != 0 || m->sources[k].registerCode == g->nodes[n].registerCode) continue;
      const int32_t other = scNodeOfSourceValue(s, m, m->sources[k].registerCode);
      if (other >= 0) setCoRead(g, n, static_cast<uint32_t>(other), true);
    }
  }
}

constexpr uint32_t kWidthMask = 0x1C0;  // entry flags bits 6-8

uint32_t widthOf(uint32_t flags) { return flags >> 6 & 7; }
uint32_t withWidth(uint32_t flags, uint32_t width) { return (flags & ~kWidthMask) | (width << 6 & kWidthMask); }

// The widest extra-component count + 1 among the entry's readers, 0 none.
uint32_t readerWidth(const ScRegFileState* t, const ScValueEntry& e, bool skipScratch) {
  uint32_t width = 0;
  for (int32_t l = e.firstLink; l != -1; l = t->links[l].nextOfEntry) {
    const ScMachineInstr* m = t->links[l].reader;
    if (!scIsRealInstr(m) || m->scalarComponent == 0) continue;
    if (skipScratch && (m->opcodeWord == 0x82435039 || m->opcodeWord == 0x8243503A)) continue;
    if (m->scalarComponent + 1 > width) width = m->scalarComponent + 1;
  }
  return width;
}

// Steps 7 and 8: the groups of the old range and of the copy after the
// reads moved.
void regroup(ScCompileState* s, ScBindGraph* g, uint32_t a, uint32_t n, uint32_t f) {
  ScRegFileState* t = scCurrentTables(s);
  uint32_t widest = 0;
  bool first = true;
  for (int32_t e = t->ranges[a].first; e != -1; e = t->entries[e].rangeNext) {
    ScValueEntry& en = t->entries[e];
    if ((en.flags & kScValueGrouped) && !(scIsRealInstr(en.def) && en.def->scalarComponent != 0)) {
      const uint32_t width = readerWidth(t, en, false);
      en.flags = width ? withWidth(en.flags, width) : 0;
    }
    if (first || widthOf(en.flags) > widest) {
      widest = widthOf(en.flags);
      g->nodes[n].flags = en.flags;
      first = false;
    }
  }
  ScValueEntry& copy = t->entries[t->ranges[f].first];
  const uint32_t width = readerWidth(t, copy, true);
  if (width) {
    const uint32_t group = s->workspace->groupCounter++;
    const uint32_t old = widthOf(copy.flags);
    copy.flags = withWidth(copy.flags | kScValueGrouped | (copy.code & 3u) << 4, width > old ? width : old);
    copy.flags = (copy.flags & ~(0xFFFFu << 9)) | (group & 0xFFFF) << 9;
  }
  g->nodes[f].flags = copy.flags;
}

// Whether m writes predicate code `code` (in any component it writes).
bool writesPredicate(const ScMachineInstr* m, uint32_t code) {
  if (!(m->opcodeWord & kScOpHasResult) || m->result.kind != kPredicateResultKind) return false;
  for (uint32_t k = 0; k <= m->scalarComponent; ++k)
    if (scAdvanceCode(m->result.registerCode, k) == code) return true;
  return false;
}

// Whether m, at or after u in u's block, runs under the condition value u
// runs under: the same predicate code and negation, not written between
// them (the else of a predicate IF tests the register its then arm ran
// under once it is inverted, so a copy made under the then arm is not
// what the else reads).
bool sameCondition(const ScMachineInstr* u, const ScMachineInstr* m) {
  const ScPredicateRef* cu = scConditionOf(u);
  if (!cu) return true;
  const ScPredicateRef* cm = scConditionOf(m);
  if (!cm || cm->value != cu->value || cm->negate != cu->negate) return false;
  // A guard that names a bound predicate register (an expanded word's
  // components) says nothing of the value the register holds: the same
  // register may be written again between u and m, so only u's own read
  // counts as read under u's condition.
  if (u != m && ((cu->flags | cm->flags) & 0x2u)) return false;
  for (const ScMachineInstr* i = u; i && i != m; i = i->next)
    if (writesPredicate(i, cu->value)) return false;
  return true;
}

// Whether m writes a value of range a again, in any component it writes:
// a word of several components writes its named component and the ones
// after it, and a value of a in any of them ends the reads the copy takes.
bool writesRange(ScCompileState* s, const ScMachineInstr* m, uint32_t a) {
  if (!(m->opcodeWord & kScOpHasResult) || m->result.kind != 0 || (m->opcodeWord & kScOpKeepsUnwritten)) return false;
  const ScRegFileState* t = scCurrentTables(s);
  for (uint32_t k = 0; k <= m->scalarComponent && k < 4; ++k) {
    const int32_t e = scFindValue(s, scAdvanceCode(m->result.registerCode, k), m);
    if (e >= 0 && t->entries[e].range == static_cast<int32_t>(a)) return true;
  }
  return false;
}

}  // namespace

uint32_t scComponentsReadBySource(uint32_t position, const ScMachineInstr* m) {
  uint32_t lanes = m->result.writeMask & 15u;
  if (m->opcodeWord == 0xC0070805 || m->opcodeWord == kScratchStoreWord || scIsTextureOrInterpOp(m->opcodeWord))
    lanes = 15;
  else if (m->opcodeWord == 0xC0070804)
    lanes = 7;
  else if (m->opcodeWord == 0xC0070803)
    lanes = 3;
  uint32_t read = 0;
  for (uint32_t c = 0; c < 4; ++c)
    if (lanes >> c & 1) read |= 1u << (m->sources[position].selector[c] & 3u);
  return read;
}

int32_t scChooseSplitUse(int32_t a, ScCompileState* s, const ScBindGraph* g, uint32_t* mask) {
  const ScRegFileState* t = scCurrentTables(s);
  const ScValueRange& r = t->ranges[a];
  const ScBindNode& n = g->nodes[r.node];
  const uint32_t code = n.registerCode;
  const ScMachineInstr* skip = (n.state & kScNodeSplitCopy) ? n.splitInstr : nullptr;
  auto readMask = [&](const ScMachineInstr* m) {
    uint32_t bits = 0;
    for (uint32_t k = 0; k < 3; ++k)
      if (scHasSource(m, k) && m->sources[k].kind == 0 && m->sources[k].registerCode == code)
        bits |= scComponentsReadBySource(k, m);
    return bits;
  };
  int32_t chosen = -1;
  for (int32_t l = r.firstUse; l != -1; l = t->links[l].nextUse) {
    const ScMachineInstr* m = t->links[l].reader;
    if (!scIsRealInstr(m) || m == skip) continue;
    for (uint32_t k = 0; k < 3; ++k) {
      const ScMachineOperand& src = m->sources[k];
      if (!scHasSource(m, k) || src.kind != 0 || !scInInputBlock(src.registerCode) || src.registerCode == code) continue;
      const int32_t e = scLookupValue(s, m, src.registerCode, 1);
      const int32_t range = e < 0 ? -1 : t->entries[e].range;
      const int32_t node = range < 0 ? -1 : t->ranges[range].node;
      if (node < 0 || scBitSet(g->coloured, static_cast<uint32_t>(node))) chosen = l;
      break;
    }
  }
  if (chosen == -1) {
    int32_t remembered = -1;
    for (int32_t l = r.firstUse; l != -1 && chosen == -1; l = t->links[l].nextUse) {
      const ScMachineInstr* m = t->links[l].reader;
      if (!scIsRealInstr(m) || m == skip || !hasSecondSource(m)) continue;
      remembered = l;
      const bool kept = (m->opcodeWord & kScOpKeepsUnwritten) != 0;
      const bool has1 = kept || scHasSource(m, 1);
      const uint32_t code1 = kept ? m->result.registerCode : m->sources[1].registerCode;
      if (!scHasSource(m, 0) || !has1 || m->sources[0].registerCode != code1) chosen = l;
    }
    if (chosen == -1) chosen = remembered;
  }
  if (chosen == -1) {
    for (int32_t l = r.firstUse; l != -1 && chosen == -1; l = t->links[l].nextUse)
      if (scIsRealInstr(t->links[l].reader) && t->links[l].reader != skip) chosen = l;
  }
  *mask = chosen != -1 && scIsGeometryProgram(s) ? readMask(t->links[chosen].reader) : 0;
  return chosen;
}

int32_t scSplitRange(ScCompileState* s, ScBindGraph* g, uint32_t a) {
  ScRegFileState* t = scCurrentTables(s);
  const uint32_t n = static_cast<uint32_t>(t->ranges[a].node);
  uint32_t mask = 0;
  const int32_t use = scChooseSplitUse(static_cast<int32_t>(a), s, g, &mask);
  if (use == -1 || g->nodeCount >= g->capacity) return kScCannotSplit;
  ScMachineInstr* u = t->links[use].reader;
  ScMachineInstr* p = u;
  // 2. Inside an instruction group the copy goes before the group.
  if ((u->flags & kGroupMember) && u->groupLeadCount == 0) {
    const ScMachineInstr* def = t->entries[t->ranges[a].first].def;
    uint32_t i = 0;
    ScMachineInstr* head = u;
    bool reachedDef = false;
    while (head->prev && head->groupLeadCount == 0 && (head->prev->flags & kGroupMember)) {
      head = head->prev;
      ++i;
      if (head == def) reachedDef = true;
    }
    if (reachedDef) {
      ScMachineInstr* after = u->next;
      if (!after || !insertStallBefore(s, after, kStallCount)) return kScOutOfMemory;
      p = after;
    } else {
      p = head;
      if (i != 0) {
        if (head->prev && head->prev->opcodeWord == kStallWord)
          head->prev->sources[0].registerCode += i;
        else if (!insertStallBefore(s, head, i - 1))
          return kScOutOfMemory;
      }
    }
  }
  // 3. The copy.
  ScMachineInstr* copy = p;
  if (scInsertMachineInstrInBlock(s, &copy, 1) != kScOk) return kScOutOfMemory;
  copy->opcodeWord = kScSpillMoveWord;
  copy->result.registerCode = g->nodes[n].registerCode;
  copy->result.kind = 0;
  copy->result.writeMask = scIsGeometryProgram(s) ? mask : 0;
  copy->sources[0].registerCode = g->nodes[n].registerCode;
  copy->sources[0].kind = 0;
  copy->sources[0].modifier = 0;
  for (uint8_t k = 0; k < 4; ++k) copy->sources[0].selector[k] = k;
  copy->flags2 |= kInsertedFlag2;
  copy->flags = (copy->flags & ~0x10u) | (p->flags & 0x10u);
  copy->sourceNumber = p->sourceNumber;
  // 4. Its value, range and node, interfering where n does.
  const int32_t fresh = scAddCopyValue(s, static_cast<int32_t>(a), copy);
  t = scCurrentTables(s);
  if (fresh < 0 || static_cast<uint32_t>(fresh) != g->nodeCount) return kScOutOfMemory;
  const uint32_t f = static_cast<uint32_t>(fresh);
  ++g->nodeCount;
  scInitBindNode(s, g, f);
  ScBindNode& node = g->nodes[f];
  node.state |= kScNodeSplitCopy;
  node.splitInstr = p;
  node.colour = -1;
  node.degree = 0;
  for (uint32_t j = 0; j < g->nodeCount; ++j)
    if (j != f && scBitSet(scBindRow(g->interference, g, n), j)) scAddGraphEdge(g, f, j);
  // 5.
  if (!insertStallBefore(s, p, kStallCount)) return kScOutOfMemory;
  // 6. The reads from u to the block's end move to the copy.
  const ScBlock& block = s->functions[u->functionIndex].blocks[u->blockIndex];
  const int32_t copyEntry = t->ranges[f].first;
  for (ScMachineInstr* m = u; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
    uint32_t positions[4];
    uint32_t count = 0;
    for (uint32_t k = 0; k < 3; ++k)
      if (scHasSource(m, k) && m->sources[k].kind == 0) positions[count++] = k;
    if (m->opcodeWord & kScOpKeepsUnwritten) positions[count++] = kScReadOwnResult;
    bool readsA = readsRange(t, a, m, positions, count);
    // A word of several components that reads a: its other components
    // read values of other ranges, which the copy does not go with, so
    // the word becomes one instruction per component, and each of them
    // is met in turn (only those reading a move to the copy).
    if (readsA && m->scalarComponent != 0 && !scIsTextureOrInterpOp(m->opcodeWord) && sameCondition(u, m)) {
      if (const int32_t r = scExpandMachineInstr(s, m); r != kScOk) return r;
      t = scCurrentTables(s);
      readsA = readsRange(t, a, m, positions, count);
    }
    if (readsA && (m->opcodeWord & 0x40000)) {
      uint32_t lanes = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t k = positions[i];
        const uint32_t srcCode = k == kScReadOwnResult ? m->result.registerCode : m->sources[k].registerCode;
        int32_t e = -1;
        if (linkOf(t, static_cast<int32_t>(a), m, k, &e) != -1) continue;
        const int32_t other = scNodeOfSourceValue(s, m, srcCode);
        if (other >= 0 && scBitSet(g->coloured, static_cast<uint32_t>(other)) && g->nodes[other].colour >= 0)
          lanes |= 1u << (g->nodes[other].colour & 3);
      }
      if (lanes == 15) break;
    }
    for (uint32_t i = 0; i < count && readsA; ++i) {
      const uint32_t k = positions[i];
      int32_t e = -1;
      const int32_t l = linkOf(t, static_cast<int32_t>(a), m, k, &e);
      // A read under another condition than the copy's stays with a, and
      // so does its pairing with the instruction's other sources: the copy
      // is not read there, and a pairing it took over would forbid it lanes
      // for nothing (with all four forbidden it could only ask to be split
      // again, with no read left to split at).
      if (l == -1 || !sameCondition(u, m)) continue;
      for (uint32_t j = 0; j < count; ++j) {
        if (j == i) continue;
        const uint32_t pk = positions[j];
        const uint32_t otherCode = pk == kScReadOwnResult ? m->result.registerCode : m->sources[pk].registerCode;
        const int32_t other = scNodeOfSourceValue(s, m, otherCode);
        if (other < 0 || static_cast<uint32_t>(other) == n) continue;
        setCoRead(g, f, static_cast<uint32_t>(other), true);
      }
      // The read leaves every entry of a: a read that several of a's
      // definitions reach has a link from each (a loop's value from before
      // the loop and from its body), and an earlier copy's read is the tail
      // all of a's entries share. Only the copy's value reaches it now.
      for (int32_t other = l; other != -1; other = linkOf(t, static_cast<int32_t>(a), m, k, &e)) {
        if (!scRemoveValueLink(s, static_cast<int32_t>(a), e, other)) break;
        scUnlinkFromChain(s, static_cast<int32_t>(a), other);
      }
      scAppendValueLink(s, copyEntry, l);
      scPushRangeUse(s, f, l);
    }
    if (writesRange(s, m, a)) break;
  }
  refreshCoReads(s, g, n);
  regroup(s, g, a, n, f);
  // 9. A guarded placement: the copy runs under the same hardware predicate.
  if (const ScPredicateRef* c = scConditionOf(p)) {
    scSelectRegisterFile(s, 1);
    const int32_t range = scGetValueRange(s, 1, c->value, p);
    const uint32_t bound = range >= 0 ? scCurrentTables(s)->ranges[range].boundRegister : c->value;
    scSelectRegisterFile(s, 0);
    copy->predicates[kScInstrGuard] = {bound, c->flags | 0x2u, c->negate};
  }
  return static_cast<int32_t>(f);
}

}  // namespace zticd
