// Compare-select fusion (see sc_compare_select.h).
#include "compiler/optimise/sc_compare_select.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

constexpr uint32_t kIdEq = 152, kIdGe = 157, kIdLt = 177, kIdNe = 185, kIdMovc = 183;
constexpr uint32_t kIdCall = 132, kIdCallC = 133, kIdIf = 159, kIdLoop = 176, kIdSwitch = 204, kIdEndIf = 149,
                   kIdEndLoop = 150, kIdEndSwitch = 151, kIdElse = 146, kIdCase = 134, kIdDefault = 138,
                   kIdBreak = 130, kIdBreakC = 131, kIdRet = 190,
                   kIdRetC = 191;
constexpr uint32_t kMaxOpen = 64;
constexpr uint32_t kWordSelect = 0x82070300, kWordIntCompare = 0x82870920;
constexpr uint32_t kTypeTemp = 0;
constexpr uint32_t kSources = 5;

bool comparison(uint32_t id) { return id == kIdEq || id == kIdGe || id == kIdLt || id == kIdNe; }
bool present(const ScInstr* i, uint32_t k) { return (i->operandFlags >> (3 + k) & 1) != 0; }

uint32_t selectedSet(const ScOperand& o) {
  uint32_t set = 0;
  for (uint32_t c = 0; c < 4; ++c) set |= 1u << (o.selector[c] & 3);
  return set;
}

// Whether source k of `i` reads a component in `mask` of temporary `reg`.
bool reads(const ScInstr* i, uint32_t k, uint32_t reg, uint32_t mask) {
  const ScOperand& o = i->operands[k];
  if (!present(i, k) || o.registerType != kTypeTemp || o.registerNumber != reg) return false;
  return (selectedSet(o) & mask) != 0;
}
bool readsAny(const ScInstr* i, uint32_t reg, uint32_t mask, uint32_t from = 0) {
  for (uint32_t k = from; k < kSources; ++k)
    if (reads(i, k, reg, mask)) return true;
  // A relative index held in the register.
  for (uint32_t k = 0; k < kSources; ++k) {
    const ScOperand& x = i->operands[5 + k];
    if (present(i, k) && (i->operands[k].flags & kScOperandRelative) && x.registerType == kTypeTemp &&
        x.registerNumber == reg && (1u << (x.selector[0] & 3) & mask))
      return true;
  }
  return false;
}

bool opens(uint32_t id) { return id == kIdIf || id == kIdLoop || id == kIdSwitch; }
bool closes(uint32_t id) { return id == kIdEndIf || id == kIdEndLoop || id == kIdEndSwitch; }

// True when the value Q writes has no reader but M's condition: forward
// from M up to an overwrite that every path takes (outside any construct
// opened after M); inside a loop, anywhere in the function; in a
// subroutine the value must die before its end.
bool onlyReaderIsNext(const ScInstr* q, const ScInstr* m) {
  const uint32_t reg = q->result[0].registerNumber, mask = q->result[0].writeMask;
  if (readsAny(m, reg, mask, 1)) return false;
  uint32_t depth = 0;
  for (const ScInstr* i = q->prev; i && i->functionIndex == q->functionIndex; i = i->prev) {
    if (i->opcodeId == kIdLoop) {
      if (depth == 0) {
        // Q runs again: every reader of the register in the function counts.
        const ScInstr* first = i;
        while (first->prev && first->prev->functionIndex == q->functionIndex) first = first->prev;
        for (const ScInstr* j = first; j && j->functionIndex == q->functionIndex; j = j->next)
          if (j != m && readsAny(j, reg, mask)) return false;
        return true;
      }
      --depth;
    } else if (i->opcodeId == kIdEndLoop) {
      ++depth;
    }
  }
  // The constructs opened after M, innermost last. (Q is in no loop here:
  // a CONTINUE belongs to a loop opened after M.)
  uint32_t stack[kMaxOpen];
  uint32_t open = 0, breakable = 0;
  for (const ScInstr* i = m->next; i && i->functionIndex == q->functionIndex; i = i->next) {
    const uint32_t id = i->opcodeId;
    if (id == kIdCall || id == kIdCallC) return false;
    if (readsAny(i, reg, mask)) return false;
    if (opens(id)) {
      if (open == kMaxOpen) return false;
      stack[open++] = id;
      breakable += id != kIdIf;
    } else if (closes(id) && open) {
      breakable -= stack[--open] != kIdIf;
    } else if ((id == kIdElse || id == kIdCase || id == kIdDefault) && open == 0) {
      return false;  // a path that skipped M joins here
    } else if (((id == kIdBreak || id == kIdBreakC) && breakable == 0) ||
               ((id == kIdRet || id == kIdRetC) && q->functionIndex != 0)) {
      return false;  // leaves past a later overwrite with Q's value
    }
    if (open == 0 && (i->operandFlags & 1) && i->result[0].registerType == kTypeTemp &&
        i->result[0].registerNumber == reg && !i->result[0].relative && (mask & ~i->result[0].writeMask) == 0)
      return true;
  }
  return q->functionIndex == 0;
}

ScMachineInstr* firstMachine(ScCompileState* s, const ScInstr* i) {
  if ((i->machineCount & 0xFF) == 0) return nullptr;
  return static_cast<ScMachineInstr*>(scPoolItemAt(&s->machinePool, i->firstMachineIndex));
}

// Removes `x`, one of the machine instructions of `owner`.
void removeOwned(ScCompileState* s, ScInstr* owner, ScMachineInstr* x) {
  if (owner->firstMachineIndex == x->poolIndex && x->next) owner->firstMachineIndex = x->next->poolIndex;
  owner->machineCount = ((owner->machineCount & 0xFF) - 1) & 0xFF;
  scRemoveMachineInstr(x->functionIndex, x, s, x->blockIndex);
}

// The machine instructions of `i` with `word` (at most eight).
uint32_t collect(ScCompileState* s, const ScInstr* i, uint32_t word, ScMachineInstr** out, uint32_t* others) {
  uint32_t n = 0;
  *others = 0;
  ScMachineInstr* x = firstMachine(s, i);
  for (uint32_t k = 0; x && k < (i->machineCount & 0xFF); ++k, x = x->next) {
    if (x->opcodeWord != word) continue;
    if (n < 8) out[n++] = x;
    else ++*others;
  }
  return n;
}

bool fuse(ScCompileState* s, ScInstr* q, ScInstr* m) {
  if (!scMaskOnlyTestedByNext(q, m)) return false;
  ScMachineInstr* selects[8];
  ScMachineInstr* tests[8];
  uint32_t extraSelects = 0, extraTests = 0;
  const uint32_t nSelects = collect(s, q, kWordSelect, selects, &extraSelects);
  const uint32_t nTests = collect(s, m, kWordIntCompare, tests, &extraTests);
  if (nSelects != 1 || nTests == 0 || extraSelects || extraTests) return false;
  const uint32_t p = selects[0]->sources[2].registerCode;
  for (uint32_t k = 0; k < nTests; ++k)
    if (tests[k]->result.registerCode != p) return false;
  removeOwned(s, q, selects[0]);
  for (uint32_t k = 0; k < nTests; ++k) removeOwned(s, m, tests[k]);
  return true;
}

}  // namespace

uint32_t scMaskOnlyTestedByNext(const ScInstr* q, const ScInstr* m) {
  if (!comparison(q->opcodeId) || m->opcodeId != kIdMovc || q->next != m || m->functionIndex != q->functionIndex)
    return 0;
  const ScResultOperand& r = q->result[0];
  if (!(q->operandFlags & 1) || r.registerType != kTypeTemp || r.relative) return 0;
  // One component: the comparison writes one condition, which the MOVC's
  // selects can all read.
  if (__builtin_popcount(r.writeMask & 0xF) != 1) return 0;
  const ScOperand& c = m->operands[0];
  if (!present(m, 0) || c.registerType != kTypeTemp || c.registerNumber != r.registerNumber ||
      (c.flags & kScOperandRelative) || c.modifier != 0)
    return 0;
  if (selectedSet(c) != (r.writeMask & 0xF)) return 0;
  return onlyReaderIsNext(q, m) ? 1 : 0;
}

uint32_t scFuseCompareSelect(ScCompileState* s) {
  if ((s->modeFlags & kScModeVector) || (s->version >> 8 & 0xFF) < 3) return 0;
  if ((s->version >> 8 & 0xFF) < 4) return s->functionCount;
  for (ScInstr* q = s->firstInstr; q; q = q->next)
    if (q->next) fuse(s, q, q->next);
  return s->functionCount;
}

}  // namespace zticd
