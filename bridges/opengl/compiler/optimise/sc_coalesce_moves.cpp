// Move coalescing: a plain move of a program temporary c into a compiler
// register b disappears when c's one definition can write b itself. Only
// moves whose whole value of c lives in the move's block are taken, so the
// check that b is free for c's value looks at that block alone.
#include "compiler/optimise/sc_guard_passes.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kPlainMove = 0xD003132A;
constexpr uint32_t kFirstCompilerRegister = 4096;  // codes 4096-20991: the compiler's registers
constexpr uint32_t kCompilerRegisterEnd = 20992;
constexpr uint32_t kGroupMember = 0x4;            // flag A
constexpr uint32_t kComponentEnable = 0x100000;   // flag A
constexpr uint32_t kIndexedWrite = 0x400000;      // flag A
constexpr uint32_t kOperation = 0x3FFF;
constexpr uint32_t kTextureFirst = 0x1F00, kTextureLast = 0x1F7F, kTextureLike = 0x1034;

bool guarded(const ScMachineInstr* m) {
  for (const ScPredicateRef& p : m->predicates)
    if (p.flags & 1) return true;
  return false;
}
bool grouped(const ScMachineInstr* m) { return m->linkedGroup || (m->flags & kGroupMember) || m->groupLeadCount; }
bool sameBlock(const ScMachineInstr* a, const ScMachineInstr* b) {
  return a->functionIndex == b->functionIndex && a->blockIndex == b->blockIndex;
}

// A plain move without kinds, modifiers, groups, guards or extra components.
bool plainMove(const ScMachineInstr* m) {
  return m->opcodeWord == kPlainMove && m->result.kind == 0 && m->sources[0].kind == 0 && m->sources[0].modifier == 0 &&
         m->result.modifier == 0 && m->result.shiftScale == 0 && !grouped(m) && !guarded(m) && m->chainLength == 0;
}

bool indexedForm(const ScMachineInstr* m, bool write) {
  return (m->opcodeWord & kScOpIndexable) && (m->flags & kComponentEnable) && (((m->flags & kIndexedWrite) != 0) == write);
}

// c's definition may write b in its place.
bool definitionMayMove(const ScMachineInstr* d) {
  const uint32_t op = d->opcodeWord & kOperation;
  return scIsRealInstr(d) && !(op >= kTextureFirst && op <= kTextureLast) && op != kTextureLike && !grouped(d) &&
         !guarded(d) && !indexedForm(d, true) && d->chainLength == 0 && d->result.kind == 0;
}

bool writesCode(const ScMachineInstr* m, uint32_t code) {
  if (!(m->opcodeWord & kScOpHasResult) || m->result.kind != 0) return false;
  for (uint32_t i = 0; i <= m->chainLength && i < 4; ++i)
    if (scAdvanceCode(m->result.registerCode, i) == code) return true;
  return false;
}
bool readsCode(const ScMachineInstr* m, uint32_t code) {
  for (uint32_t k = 0; k < 3; ++k)
    if (scHasSource(m, k) && m->sources[k].kind == 0 && m->sources[k].registerCode == code) return true;
  return (m->opcodeWord & kScOpKeepsUnwritten) && writesCode(m, code);
}

// The single instruction definition of c's value at the move, or null
// when the value is not one definition, has readers outside the block, is
// read in another way than through a source, or may not move. A grouped
// value (read with its neighbours by one instruction, such as a sample's
// coordinates) keeps its register: renaming it alone would part it from
// the registers its group is read from.
ScMachineInstr* soleDefinition(ScCompileState* s, const ScMachineInstr* move) {
  const ScRegFileState* t = scCurrentTables(s);
  const int32_t e = scFindSourceValue(s, move, 0);
  if (e < 0) return nullptr;
  const ScValueEntry& v = t->entries[e];
  if (v.range < 0 || t->ranges[v.range].count != 1 || !definitionMayMove(v.def) || !sameBlock(v.def, move) ||
      (v.flags & kScValueGrouped))
    return nullptr;
  for (int32_t l = v.firstLink; l != -1; l = t->links[l].nextOfEntry) {
    const ScValueLink& link = t->links[l];
    if (!scIsRealInstr(link.reader) || link.position > 2 || !sameBlock(link.reader, move) || grouped(link.reader) ||
        link.reader->chainLength || indexedForm(link.reader, false))
      return nullptr;
  }
  return v.def;
}

// b takes c's value from its definition d on: nothing between d and the
// last reader of c may read or write b, but the move itself.
bool coalesceIsSafe(ScCompileState* s, const ScMachineInstr* d, const ScMachineInstr* move, uint32_t b, uint32_t c) {
  const ScBlock& block = s->functions[move->functionIndex].blocks[move->blockIndex];
  const ScMachineInstr* lastRead = move;
  for (const ScMachineInstr* m = move; m; m = m == block.lastMachineInstr ? nullptr : m->next)
    if (readsCode(m, c)) lastRead = m;
  bool afterMove = false;
  for (const ScMachineInstr* m = d->next; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
    if (m == move) {
      afterMove = true;
    } else {
      if (writesCode(m, b)) return false;
      if (!afterMove && readsCode(m, b)) return false;
    }
    if (m == lastRead) return true;
  }
  return false;
}

void renameReads(ScMachineInstr* m, uint32_t c, uint32_t b) {
  for (uint32_t k = 0; k < 3; ++k)
    if (scHasSource(m, k) && m->sources[k].kind == 0 && m->sources[k].registerCode == c) m->sources[k].registerCode = b;
}

}  // namespace

int32_t scCoalesceMoves(ScCompileState* s) {
  if ((s->modeFlags & kScModeVector) || !s->functions) return kScOk;
  scSelectRegisterFile(s, 0);
  if (const int32_t r = scResetValueTables(s); r != kScOk) return r;
  if (const int32_t r = scBuildValueTable(s); r != kScOk) return r;
  const ScRegFileState* t = scCurrentTables(s);
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    const ScFunction& fn = s->functions[f];
    for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) {
      if (!plainMove(m)) continue;
      const uint32_t b = m->result.registerCode, c = m->sources[0].registerCode;
      if (b < kFirstCompilerRegister || b >= kCompilerRegisterEnd || c >= kFirstCompilerRegister) continue;
      // b's value here: the move is its only definition, and it is read.
      const int32_t be = scFindValue(s, b, m);
      if (be < 0 || t->entries[be].range < 0 || t->ranges[t->entries[be].range].count != 1 ||
          t->entries[be].firstLink == -1)
        continue;
      ScMachineInstr* d = soleDefinition(s, m);
      if (!d || !coalesceIsSafe(s, d, m, b, c)) continue;
      // d writes b; c's readers read b; the move becomes b to b.
      const int32_t ce = scFindSourceValue(s, m, 0);
      for (int32_t l = t->entries[ce].firstLink; l != -1; l = t->links[l].nextOfEntry)
        renameReads(t->links[l].reader, c, b);
      d->result.registerCode = b;
    }
  }
  scFreeFunctionTables(s);
  return kScOk;
}

}  // namespace zticd
