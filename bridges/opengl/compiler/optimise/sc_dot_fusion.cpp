// The machine-level fusion of the dot products the source-level rewrite
// marked (see sc_dot_uniform.h): the product's per-component multiplies
// take the dot product's chain, reading the dot product's other operand in
// place of the uniform one, and the dot product keeps one multiply of the
// chain's sum by the uniform operand.
#include "compiler/optimise/sc_dot_uniform.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"

namespace zticd {

namespace {

constexpr uint32_t kWordMul = 0xD0070801, kWordAccumulate = 0xF0070802;
constexpr uint32_t kIdMul = 5, kIdMul4 = 184, kIdDp3 = 8, kIdDp3Model4 = 144;
constexpr uint32_t kMaxParts = 4;

// The machine instructions translated from `instr`, in order; their count,
// 0 when they are no longer one unbroken run of the function's list.
uint32_t partsOf(ScCompileState* s, const ScInstr* instr, ScMachineInstr* parts[kMaxParts]) {
  const uint32_t count = instr->machineCount & 0xFF;
  if (count == 0 || count > kMaxParts) return 0;
  ScMachineInstr* m = static_cast<ScMachineInstr*>(scPoolItemAt(&s->machinePool, instr->firstMachineIndex));
  const ScFunction& fn = s->functions[instr->functionIndex];
  // A removed instruction's neighbours no longer point at it.
  if (!m || (m->prev ? m->prev->next != m : fn.firstMachine != m)) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!m) return 0;
    parts[i] = m;
    m = m->next;
  }
  for (uint32_t i = 1; i < count; ++i)
    if (parts[i]->sourceNumber != parts[0]->sourceNumber || parts[i]->prev != parts[i - 1]) return 0;
  return count;
}

// Has the value `m` defines exactly one definition of its register and one
// read, by `reader`?
bool readOnlyBy(ScCompileState* s, const ScMachineInstr* m, const ScMachineInstr* reader) {
  const uint32_t code = m->result.registerCode;
  int32_t cursor = -1, found = -1;
  while (scNextValueOfRegister(s, &cursor, code) != -1) {
    found = cursor;
  }
  if (found == -1) return false;
  const ScRegFileState* t = scCurrentTables(s);
  const ScValueEntry& v = t->entries[found];
  if (v.def != m) return false;
  const int32_t l = v.firstLink;
  return l != -1 && t->links[l].nextOfEntry == -1 && t->links[l].reader == reader;
}

void fuse(ScCompileState* s, const ScInstr* dot, const ScInstr* mul) {
  const uint32_t n = dot->opcodeId == kIdDp3 || dot->opcodeId == kIdDp3Model4 ? 3 : 4;
  const uint32_t marked = 1 - (dot->instrFlags >> 8 & 3), other = 1 - marked;
  const uint32_t uniform = dot->instrFlags >> 6 & 3;
  ScMachineInstr* d[kMaxParts];
  ScMachineInstr* m[kMaxParts];
  if (partsOf(s, dot, d) != n || partsOf(s, mul, m) != n) return;
  // Step i of the dot product reads the product's component at[i] (its
  // selectors may order them otherwise); each is read once.
  uint32_t at[kMaxParts], taken = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (m[i]->opcodeWord != kWordMul) return;
    if (d[i]->opcodeWord != (i == 0 ? kWordMul : kWordAccumulate)) return;
    at[i] = n;
    for (uint32_t j = 0; j < n; ++j)
      if (d[i]->sources[marked].registerCode == m[j]->result.registerCode &&
          d[i]->sources[marked].kind == m[j]->result.kind)
        at[i] = j;
    if (at[i] == n || (taken >> at[i] & 1) || !readOnlyBy(s, m[at[i]], d[i])) return;
    taken |= 1u << at[i];
  }
  const ScMachineOperand factor = m[n - 1]->sources[uniform];
  for (uint32_t i = 0; i < n; ++i) {
    m[i]->opcodeWord = d[i]->opcodeWord;
    m[i]->flags = (m[i]->flags & ~kScMachineChained) | (d[i]->flags & kScMachineChained);
    m[at[i]]->sources[uniform] = d[i]->sources[other];
  }
  // The chain's sum is the last multiply's result.
  ScMachineInstr* last = d[n - 1];
  last->opcodeWord = kWordMul;
  last->flags &= ~kScMachineChained;
  last->sources[marked].registerCode = m[n - 1]->result.registerCode;
  last->sources[marked].kind = m[n - 1]->result.kind;
  last->sources[other] = factor;
  for (uint32_t i = 0; i + 1 < n; ++i) scRemoveMachineInstr(d[i]->functionIndex, d[i], s, d[i]->blockIndex);
}

// The nearest MUL before the dot product whose result is the register the
// marked source reads.
const ScInstr* productOf(const ScInstr* dot) {
  const ScOperand& read = dot->operands[1 - (dot->instrFlags >> 8 & 3)];
  for (const ScInstr* i = dot->prev; i && i->functionIndex == dot->functionIndex; i = i->prev)
    if ((i->opcodeId == kIdMul || i->opcodeId == kIdMul4) && (i->operandFlags & 1) && !i->result[0].relative &&
        i->result[0].registerNumber == read.registerNumber && i->result[0].registerType == read.registerType)
      return i;
  return nullptr;
}

}  // namespace

void scExpandDotProducts(ScCompileState* s) {
  bool marked = false;
  for (const ScInstr* i = s->firstInstr; i && !marked; i = i->next) marked = (i->instrFlags & kScInstrExpandDot) != 0;
  if (!marked) return;
  // The reads of the products' values, from a table of file 0 of its own;
  // it is emptied again for the passes after.
  scSelectRegisterFile(s, 0);
  if (scResetValueTables(s) != kScOk || scBuildValueTable(s) != kScOk) {
    scReleaseValueLists(s);
    return;
  }
  for (ScInstr* i = s->firstInstr; i; i = i->next) {
    if (!(i->instrFlags & kScInstrExpandDot)) continue;
    const ScInstr* mul = productOf(i);
    if (mul) fuse(s, i, mul);
  }
  scReleaseValueLists(s);
}

}  // namespace zticd
