// The rewrite of the program from the propagated values: branches on a
// known condition go together with the code they skip, an instruction whose
// every written component is a known constant becomes a load of it (from
// the constant file, else a literal load), one whose components are one
// uniform register becomes a copy of that register, and sources whose value is a
// constant or a uniform register read the constant file directly.
#include <cstring>

#include "compiler/encode/sc_code_output.h"
#include "compiler/optimise/sc_constant_propagation.h"
#include "compiler/registers/sc_constant_slots.h"
#include "compiler/ir/sc_ir_lists.h"

namespace zticd {

namespace {

constexpr uint32_t kMove = 0xD003132A;
constexpr uint32_t kLiteralLoad = 0x80211F80;
constexpr uint32_t kConstantKind = 3;
constexpr uint32_t kLiteralKind = 4;
constexpr uint32_t kWsFlowChanged = 0x2;

uint32_t comps(const ScMachineInstr* m) { return m->scalarComponent < 4 ? m->scalarComponent + 1 : 4; }

bool guarded(const ScMachineInstr* m) {
  for (const ScPredicateRef& p : m->predicates)
    if (p.flags & 1) return true;
  return false;
}

// Model-4 programs read constant buffers, which the constant groups do not
// describe: nothing is placed in the constant file for them.
bool placesConstants(const ScCompileState* s) { return (s->version >> 8 & 0xFF) < 4; }

int32_t slotForValue(ScCompileState* s, uint32_t value) {
  if (!placesConstants(s)) return -1;
  int32_t slot = scFindConstantSlotByValue(s, value);
  if (slot < 0) slot = scFindFreeConstantSlot(s);
  return slot;
}

void defineSlot(ScCompileState* s, uint32_t slot, uint32_t value) {
  scMarkConstantSlot(slot, s);
  scSetConstantSlotValue(slot, s, value);
}

// Removes the instructions from `from` up to `end` (not `end`); false when
// `end` was not met before the function's end.
void removeUpTo(ScCompileState* s, uint32_t f, ScMachineInstr* from, const ScMachineInstr* end) {
  ScFunction& fn = s->functions[f];
  while (from && from != end) {
    ScMachineInstr* next = from == fn.lastMachine ? nullptr : from->next;
    scRemoveMachineInstr(f, from, s, from->blockIndex);
    from = next;
  }
}

bool reaches(const ScFunction& fn, const ScMachineInstr* from, const ScMachineInstr* to) {
  for (const ScMachineInstr* m = from; m; m = m == fn.lastMachine ? nullptr : m->next)
    if (m == to) return true;
  return false;
}

// The value the written slots of a result share: all constant, or all one
// uniform register read with one modifier; false otherwise.
bool wholeResult(ScSsaForm* form, const ScMachineInstr* m, uint32_t* state, uint32_t values[4], uint32_t* modifier) {
  const ScSsaInstr* info = scSsaInstr(form, m);
  if (!info) return false;
  bool first = true;
  for (uint32_t i = 0; i < comps(m); ++i) {
    if (scSsaSkipResult(m, i)) continue;
    const ScSsaValue* v = info->values[i];
    if (!v || !v->evaluated || v->predicate) return false;
    if (v->state != kScLatticeConstant && v->state != kScLatticeUniform) return false;
    if (first) {
      *state = v->state;
      *modifier = v->modifier;
      first = false;
    } else if (v->state != *state || (v->state == kScLatticeUniform && v->modifier != *modifier)) {
      return false;
    }
    values[i] = v->value;
  }
  if (first) return false;
  if (*state == kScLatticeUniform)
    for (uint32_t i = 1; i < comps(m); ++i)
      if (!scSsaSkipResult(m, i) && values[i] != scSsaComponentCode(values[0], i)) return false;
  return true;
}

void becomeMove(ScMachineInstr* m, uint32_t code, uint32_t modifier) {
  m->opcodeWord = kMove;
  m->sources[0].kind = kConstantKind;
  m->sources[0].registerCode = code;
  m->sources[0].modifier = modifier;
  m->constantPosition = 0;
}

// Step 3: 1 rewritten, 0 left, or out of memory.
int32_t rewriteResult(ScSsaForm* form, ScMachineInstr* m) {
  ScCompileState* s = form->state;
  if (!(m->opcodeWord & 0x10000) || (m->flags & 0x4) || guarded(m) || scSsaIndexedOutputWrite(m) ||
      scSsaIndexedAccess(m))
    return 0;
  uint32_t state = 0, values[4] = {}, modifier = 0;
  if (!wholeResult(form, m, &state, values, &modifier)) return 0;
  const uint32_t hadIndexFlag = m->flags & 0x100000;
  m->flags &= ~0x100000u;
  int32_t done = 1;
  if (state == kScLatticeUniform) {
    becomeMove(m, values[0], modifier < 4 ? modifier : 0);
  } else if (comps(m) == 1) {
    const int32_t slot = slotForValue(s, values[0]);
    if (slot < 0) {
      m->opcodeWord = kLiteralLoad;
      m->sources[0].kind = kLiteralKind;
      m->sources[0].registerCode = values[0];
      m->sources[0].modifier = 0;
    } else {
      defineSlot(s, static_cast<uint32_t>(slot), values[0]);
      becomeMove(m, static_cast<uint32_t>(slot), 0);
    }
    m->result.modifier = 0;
    m->result.shiftScale = 0;
  } else {
    const int32_t reg = placesConstants(s) ? scFindFreeConstant(s) : -1;
    if (reg < 0) {
      done = 0;
    } else {
      for (uint32_t i = 0; i < comps(m); ++i)
        if (!scSsaSkipResult(m, i)) defineSlot(s, static_cast<uint32_t>(reg) * 4 + i, values[i]);
      becomeMove(m, static_cast<uint32_t>(reg) * 4, 0);
      m->result.modifier = 0;
      m->result.shiftScale = 0;
    }
  }
  if (!done || ((m->flags & 0x400000) && hadIndexFlag)) m->flags |= hadIndexFlag;
  return done;
}

bool readsConstantFile(const ScMachineInstr* m, uint32_t except, uint32_t count) {
  for (uint32_t j = 0; j < count; ++j)
    if (j != except && m->sources[j].kind == kConstantKind) return true;
  return false;
}

// Step 4 for one source.
void rewriteSource(ScSsaForm* form, ScMachineInstr* m, uint32_t j, uint32_t count) {
  ScCompileState* s = form->state;
  ScSsaInstr* info = scSsaInstr(form, m);
  if (!info || (j == 0 && scSsaIndexedAccess(m))) return;
  // A scratch store saves the components of its source register, which a
  // constant cannot stand in for.
  if (m->opcodeWord == 0x8242903B) return;
  // The word carries one constant-file component select.
  if (readsConstantFile(m, j, count)) return;
  const bool firstOnly = m->opcodeWord == 0x82435039 || m->opcodeWord == 0x8243503A;
  uint32_t state = 0, modifier = 0, n = 0, values[4] = {};
  for (uint32_t c = 0; c < comps(m); ++c) {
    if (scSsaSkipSource(m, c)) continue;
    if (firstOnly && c > 0) break;
    const ScSsaRef& ref = info->sources[j][c];
    if (!ref.hasDef) return;
    const ScSsaValue* v = scReachingValue(form, m, j, c);
    if (!v || (v->state != kScLatticeConstant && v->state != kScLatticeUniform) || v->predicate) return;
    if (n == 0) {
      state = v->state;
      modifier = v->modifier;
    } else if (v->state != state || (state == kScLatticeUniform && v->modifier != modifier)) {
      return;
    }
    values[c] = v->value;
    ++n;
  }
  if (n == 0) return;
  // Every slot read must be accounted for: a reader of several components
  // reads consecutive codes from the one it names.
  if (n != (firstOnly ? 1u : comps(m))) return;
  ScMachineOperand& op = m->sources[j];
  if (state == kScLatticeUniform) {
    for (uint32_t c = 1; c < n; ++c)
      if (values[c] != scSsaComponentCode(values[0], c)) return;
    if ((m->opcodeWord & 0x400000) && j == count - 1 && op.modifier == 0 && modifier == 0) return;
    op.kind = kConstantKind;
    op.registerCode = values[0];
    if (op.modifier || modifier) op.modifier = scCombineModifiers(op.modifier & 3, modifier < 4 ? modifier : 0);
    m->constantPosition = j;
    return;
  }
  if (n == 1) {
    const int32_t slot = slotForValue(s, values[0]);
    if (slot < 0) return;
    defineSlot(s, static_cast<uint32_t>(slot), values[0]);
    op.kind = kConstantKind;
    op.registerCode = static_cast<uint32_t>(slot);
    m->constantPosition = j;
    return;
  }
  const int32_t reg = placesConstants(s) ? scFindFreeConstant(s) : -1;
  if (reg < 0) return;
  for (uint32_t c = 0; c < n; ++c) defineSlot(s, static_cast<uint32_t>(reg) * 4 + c, values[c]);
  op.kind = kConstantKind;
  op.registerCode = static_cast<uint32_t>(reg) * 4;
  m->constantPosition = j;
}

}  // namespace

void scFoldConstantBranch(ScSsaForm* form, ScMachineInstr* branch, uint32_t v) {
  ScCompileState* s = form->state;
  const uint32_t f = branch->functionIndex;
  ScFunction& fn = s->functions[f];
  const int32_t tb = branch->targetBlock;
  switch (branch->controlKind) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 12: {
      if (tb < 0 || static_cast<uint32_t>(tb) >= fn.blockCount + 2) return;
      const ScMachineInstr* t = fn.blocks[tb].firstMachineInstr;
      if (!t || !reaches(fn, branch, t)) return;
      if (v != 0) {
        removeUpTo(s, f, branch->next, t);
        scRemoveMachineInstr(f, branch, s, branch->blockIndex);
        return;
      }
      ScMachineInstr* jump = t->prev;
      if (jump && jump != branch && jump->controlKind == kScKindElse && jump->targetBlock >= 0 &&
          static_cast<uint32_t>(jump->targetBlock) < fn.blockCount + 2) {
        const ScMachineInstr* end = fn.blocks[jump->targetBlock].firstMachineInstr;
        if (end && reaches(fn, jump, end)) removeUpTo(s, f, jump, end);
      }
      scRemoveMachineInstr(f, branch, s, branch->blockIndex);
      return;
    }
    case kScKindLoop:
    case kScKindRep: {
      if (v != 0) {
        if (tb < 0 || static_cast<uint32_t>(tb) >= fn.blockCount + 2) return;
        const ScMachineInstr* t = fn.blocks[tb].firstMachineInstr;
        if (!t || !reaches(fn, branch, t)) return;
        removeUpTo(s, f, branch, t);
        return;
      }
      scRemoveMachineInstr(f, branch, s, branch->blockIndex);
      return;
    }
    case kScKindCall:
    case kScKindCallIf:
      if (v != 0) {
        branch->conditionCode = 7;
        branch->controlKind = kScKindCall;
      } else {
        scRemoveMachineInstr(f, branch, s, branch->blockIndex);
      }
      return;
    default:
      return;
  }
}

int32_t scApplyConstants(ScSsaForm* form) {
  ScCompileState* s = form->state;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCount + 2; ++b) {
      ScBlock& blk = fn.blocks[b];
      if (!(blk.flags & kScBlockValid)) break;
      if (blk.flags & kScBlockRemoved) continue;
      ScMachineInstr* m = blk.firstMachineInstr;
      while (m && m->blockIndex == b && m->functionIndex == f) {
        ScMachineInstr* next = m == blk.lastMachineInstr ? nullptr : m->next;
        ScSsaInstr* info = scSsaInstr(form, m);
        if (!info) {
          m = next;
          continue;
        }
        if (scSsaIsFlow(m) && m->conditionCode != 7) {
          const ScSsaValue* v = info->values[0];
          if (v && v->state == kScLatticeConstant && !guarded(m)) {
            s->workspace->flags |= kWsFlowChanged;
            ScMachineInstr* before = m == blk.firstMachineInstr ? nullptr : m->prev;
            scFoldConstantBranch(form, m, v->value);
            if (!blk.firstMachineInstr) break;
            m = before ? (before == blk.lastMachineInstr ? nullptr : before->next) : blk.firstMachineInstr;
            continue;
          }
          m = next;
          continue;
        }
        const int32_t r = rewriteResult(form, m);
        if (r < 0) return r;
        if (r == 0 && m->opcodeWord != kScGroupLoadWord) {
          const uint32_t count = scSsaFullSourceCount(m);
          for (uint32_t j = 0; j < count; ++j) {
            if (scSsaIndexedAccess(m) && j == 1 && m->sources[0].kind == 17) break;
            rewriteSource(form, m, j, count);
          }
        }
        m = next;
      }
    }
  }
  return kScOk;
}

}  // namespace zticd
