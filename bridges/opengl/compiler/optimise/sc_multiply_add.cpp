// Multiply-add folding (see sc_dot_uniform.h): an ADD one of whose sources
// is the value of a MUL read by nothing else becomes one MAD of the MUL's
// two sources and the ADD's other source, and the MUL goes.
#include "compiler/optimise/sc_dot_uniform.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"

namespace zticd {

namespace {

constexpr uint32_t kWordAdd = 0xC0070800, kWordMul = 0xD0070801;
constexpr uint32_t kWordMad = 0x80070000, kWordMadSaturate = 0x80070100;
constexpr uint32_t kNegate = 0x1, kAbsolute = 0x2;  // source modifier bits
constexpr uint32_t kSaturate = 0x1;                  // result modifier bit
constexpr uint32_t kComponentEnable = 0x100000;      // flag word A
constexpr uint32_t kGroupFlags = 0x4 | 0x10;         // flag word A
constexpr uint32_t kConstantSlot = 3;
constexpr uint32_t kTemporary = 0;

bool excluded(const ScMachineInstr* m) { return (m->flags & (kComponentEnable | kGroupFlags)) != 0; }

bool sameOperand(const ScMachineOperand& a, const ScMachineOperand& b) {
  return a.registerCode == b.registerCode && a.kind == b.kind;
}

// The one instruction of the program whose value source k reads, or null.
ScMachineInstr* definitionOf(ScCompileState* s, const ScMachineInstr* add, uint32_t k) {
  const int32_t e = scFindSourceValue(s, add, k);
  if (e < 0) return nullptr;
  ScMachineInstr* def = scCurrentTables(s)->entries[e].def;
  return scIsRealInstr(def) ? def : nullptr;
}

// Does an instruction after `from` and before `to` write the register?
bool writtenBetween(const ScMachineInstr* from, const ScMachineInstr* to, uint32_t code, uint32_t kind) {
  for (const ScMachineInstr* i = from->next; i && i != to; i = i->next)
    if (i->result.registerCode == code && i->result.kind == kind) return true;
  return false;
}

// Is every read of the value `mul` defines one by `add`?
bool readOnlyBy(ScCompileState* s, const ScMachineInstr* mul, const ScMachineInstr* add) {
  const int32_t e = scFindValue(s, mul->result.registerCode, mul);
  if (e < 0) return false;
  const ScRegFileState* t = scCurrentTables(s);
  if (t->entries[e].firstLink == -1) return false;
  for (int32_t l = t->entries[e].firstLink; l != -1; l = t->links[l].nextOfEntry)
    if (t->links[l].reader != add) return false;
  return true;
}

bool foldable(ScCompileState* s, const ScMachineInstr* mul, const ScMachineInstr* add, uint32_t k) {
  if (!mul || mul->opcodeWord != kWordMul || mul->functionIndex != add->functionIndex ||
      mul->blockIndex != add->blockIndex)
    return false;
  // The product must come before the sum in the same block.
  const ScMachineInstr* i = mul;
  while (i && i != add) i = i->next;
  if (!i) return false;
  const ScMachineOperand& other = add->sources[1 - k];
  if ((mul->result.modifier & kSaturate) || excluded(mul) || mul->result.shiftScale != 0) return false;
  if (other.modifier & kAbsolute) return false;
  for (const ScMachineOperand& op : mul->sources)
    if (writtenBetween(mul, add, op.registerCode, op.kind)) return false;
  if (writtenBetween(mul, add, mul->result.registerCode, mul->result.kind)) return false;
  if (!readOnlyBy(s, mul, add)) return false;
  const uint32_t slots = (mul->sources[0].kind == kConstantSlot ? 1u : 0u) +
                         (mul->sources[1].kind == kConstantSlot ? 1u : 0u) + (other.kind == kConstantSlot ? 1u : 0u);
  return slots <= 1;
}

void fold(ScCompileState* s, ScMachineInstr* mul, ScMachineInstr* add, uint32_t k) {
  const uint32_t read = add->sources[k].modifier;
  add->sources[2] = add->sources[1 - k];
  add->sources[0] = mul->sources[0];
  add->sources[1] = mul->sources[1];
  add->opcodeWord = (add->result.modifier & kSaturate) ? kWordMadSaturate : kWordMad;
  if (read & kAbsolute) {
    // |a b| = |a| |b|, -|a b| = -|a| |b|.
    add->sources[0].modifier = kAbsolute | (read & kNegate);
    add->sources[1].modifier = kAbsolute;
  } else if (read & kNegate) {
    add->sources[0].modifier ^= kNegate;
  }
  for (uint32_t j = 0; j < 3; ++j)
    if (add->sources[j].kind == kConstantSlot) add->constantPosition = j;
  scRemoveMachineInstr(mul->functionIndex, mul, s, mul->blockIndex);
}

bool foldAdd(ScCompileState* s, ScMachineInstr* add) {
  if (add->opcodeWord != kWordAdd || excluded(add) || sameOperand(add->sources[0], add->sources[1])) return false;
  ScMachineInstr* defs[2] = {definitionOf(s, add, 0), definitionOf(s, add, 1)};
  for (const ScMachineInstr* d : defs)
    if (d && (d->result.modifier & kSaturate)) return false;
  uint32_t order[2] = {0, 1};
  if (add->sources[0].kind == kTemporary && add->sources[1].kind == kTemporary && defs[0] && defs[1] &&
      defs[0]->opcodeWord == kWordMul && defs[1]->opcodeWord == kWordMul && defs[0]->sources[1].kind == kConstantSlot &&
      defs[1]->sources[1].kind == kConstantSlot && defs[1]->sources[1].registerCode < defs[0]->sources[1].registerCode) {
    order[0] = 1;
    order[1] = 0;
  }
  for (const uint32_t k : order)
    if (add->sources[k].kind == kTemporary && foldable(s, defs[k], add, k)) {
      fold(s, defs[k], add, k);
      return true;
    }
  return false;
}

}  // namespace

void scFoldMultiplyAdd(ScCompileState* s) {
  // Scalar form only: the constant-slot position names one source.
  if ((s->modeFlags & kScModeVector) || !(s->options->optionsA & 0x80000)) return;
  scSelectRegisterFile(s, 0);
  if (scResetValueTables(s) != kScOk || scBuildValueTable(s) != kScOk) {
    scReleaseValueLists(s);
    return;
  }
  bool changed = false;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
      ScBlock& block = fn.blocks[b];
      if (block.flags & kScBlockRemoved) continue;
      for (ScMachineInstr* m = block.firstMachineInstr; m; m = m->next) {
        const bool last = m == block.lastMachineInstr;
        if (foldAdd(s, m)) changed = true;
        if (last) break;
      }
    }
  }
  // The later passes find the table as it now is.
  if (changed && scResetValueTables(s) == kScOk) scBuildValueTable(s);
}

}  // namespace zticd
