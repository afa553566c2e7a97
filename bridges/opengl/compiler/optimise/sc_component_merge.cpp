// Folding component runs into one instruction and expanding them again.
#include "compiler/optimise/sc_component_merge.h"

#include <cstring>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

// Shortens straight-line machine code by folding neighbouring instructions that apply one
// operation to successive components of the same registers, and undoes that fold on request. The
// first instruction of a run survives, and its scalarComponent then counts the extra components it
// stands for. The fold walks a function block by block and compares each follower with the run's
// head, while the expansion takes one instruction and links the copies in behind it. Both derive
// register codes with scComponentCode, so they agree on which register each component uses.
constexpr uint32_t kOpWritesResult = 0x10000;
constexpr uint32_t kOpSource1 = 0x40000;
constexpr uint32_t kOpComponentEnable = 0x100000;
constexpr uint32_t kOpKeptSources = 0x600000;
constexpr uint32_t kOpIndexed = 0x40000000;
constexpr uint32_t kGroupMember = 0x4;          // flag word A
constexpr uint32_t kFlagComponentEnable = 0x100000;

// Texture and other unit operations, and the three-source forms, stay as
// they are.
bool excludedField(uint32_t field) {
  if (field <= 0x300) return true;
  if (field >= 0x1F00 && field <= 0x1F7F) return true;
  if (field >= 0x1FA0 && field <= 0x1FC0) return true;
  return field == 0x1034 || field == 0x1039 || field == 0x103A || (field >= 0x103D && field <= 0x1041);
}

// Tests the head of a run only. joins demands an identical opcode word, so the opcode checks made
// here hold for the followers too.
bool qualifies(const ScMachineInstr* u) {
  if (excludedField(u->opcodeWord & 0x3FFF)) return false;
  if ((u->opcodeWord & kOpIndexed) && (u->flags & kFlagComponentEnable)) return false;
  if (u->opcodeWord & kOpKeptSources) return false;
  return !(u->flags & kGroupMember);
}

// Slots with bit 0 clear on both sides count as equal, whatever value and negate they hold.
bool samePredicates(const ScMachineInstr* a, const ScMachineInstr* b) {
  for (uint32_t p = 0; p < 4; ++p) {
    const ScPredicateRef& x = a->predicates[p];
    const ScPredicateRef& y = b->predicates[p];
    if ((x.flags & 1) != (y.flags & 1)) return false;
    if ((x.flags & 1) && (x.value != y.value || x.negate != y.negate || x.flags != y.flags)) return false;
  }
  return true;
}

// Does n do u's operation on component i + 1 of each of u's operands?
bool joins(const ScMachineInstr* u, const ScMachineInstr* n, uint32_t i) {
  const uint32_t w = u->opcodeWord;
  if ((n->opcodeWord & kOpComponentEnable) || n->opcodeWord != w) return false;
  if (!samePredicates(u, n)) return false;
  // Fields the merged instruction keeps once for every component.
  if (n->conditionCode != u->conditionCode || n->immediateA != u->immediateA || n->immediateB != u->immediateB ||
      n->scalarComponent != 0 || (n->flags & kGroupMember))
    return false;
  if (w & kOpWritesResult) {
    if (u->result.kind != 0 || n->result.kind != 0) return false;
    // i counts the followers already joined, so this one must be component i + 1. With a head
    // result code of 11 and i = 0, the code wanted is 8: the component wraps to 0 and the register
    // part stays.
    if (n->result.registerCode != scComponentCode(u->result.registerCode, i + 1)) return false;
    if (n->result.modifier != u->result.modifier || n->result.shiftScale != u->result.shiftScale) return false;
  }
  const ScMachineOperand& a0 = u->sources[0];
  const ScMachineOperand& b0 = n->sources[0];
  // Kind 4 is refused because a literal keeps its value in registerCode, where stepping a
  // component means nothing.
  if (a0.kind == 4 || a0.kind != b0.kind || a0.modifier != b0.modifier ||
      b0.registerCode != scComponentCode(a0.registerCode, i + 1))
    return false;
  if (w & kOpSource1) {
    const ScMachineOperand& a1 = u->sources[1];
    const ScMachineOperand& b1 = n->sources[1];
    if (a1.kind == 1 || a1.kind == 4 || a1.kind != b1.kind || a1.modifier != b1.modifier ||
        b1.registerCode != scComponentCode(a1.registerCode, i + 1))
      return false;
  }
  return true;
}

// A component of the run must not read what an earlier component of the
// run writes: the merged instruction reads every source before it writes.
bool readsEarlierResult(const ScMachineInstr* u, const ScMachineInstr* n, uint32_t i) {
  if (!(u->opcodeWord & kOpWritesResult)) return false;
  const uint32_t sources = (u->opcodeWord & kOpSource1) ? 2 : 1;
  for (uint32_t s = 0; s < sources; ++s) {
    const ScMachineOperand& op = n->sources[s];
    if (op.kind != 0) continue;
    // Head result 8 with source 11, follower result 9 with source 8: run apart, the follower reads
    // the new 8, but merged it would read the old one. The run has to end before it.
    for (uint32_t k = 0; k <= i; ++k)
      if (op.registerCode == scComponentCode(u->result.registerCode, k)) return true;
  }
  return false;
}

}  // namespace

int32_t scMergeComponentOps(ScCompileState* s, uint32_t function) {
  ScFunction& fn = s->functions[function];
  for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
    ScBlock& block = fn.blocks[b];
    if ((block.flags & kScBlockRemoved) || !block.firstMachineInstr) continue;
    ScMachineInstr* u = block.firstMachineInstr;
    while (u) {
      // The block ends at lastMachineInstr, so next is not followed past it.
      const bool lastOfBlock = u == block.lastMachineInstr;
      if (lastOfBlock || !qualifies(u)) {
        if (lastOfBlock) break;
        u = u->next;
        continue;
      }
      uint32_t i = 0;
      ScMachineInstr* n = u->next;
      while (n && i < 3 && joins(u, n, i) && !readsEarlierResult(u, n, i)) {
        // Both facts are taken before the removal, which unlinks n and can move the block's last
        // pointer.
        const bool ended = n == block.lastMachineInstr;
        ScMachineInstr* after = n->next;
        scRemoveMachineInstr(function, n, s, b);
        ++i;
        n = ended ? nullptr : after;
      }
      if (i > 0) u->scalarComponent = i;
      if (!n || u == block.lastMachineInstr) break;
      // The instruction that failed to join becomes the next candidate head, so a new run can
      // start right there.
      u = n;
    }
  }
  return 0;
}

int32_t scDuplicateMachineInstr(ScMachineInstr* instr, ScCompileState* s) {
  const uint32_t n = instr->scalarComponent;
  instr->scalarComponent = 0;
  ScMachineInstr* previous = instr;
  for (uint32_t i = 1; i <= n; ++i) {
    uint32_t index = 0;
    auto* copy = static_cast<ScMachineInstr*>(scPoolAlloc(&s->machinePool, s, &index));
    if (!copy) return kScOutOfMemory;
    copy->poolIndex = index;
    scResetMachineInstr(copy);
    copy->blockIndex = instr->blockIndex;
    copy->functionIndex = instr->functionIndex;
    copy->sourceNumber = instr->sourceNumber;
    copy->groupWord = instr->groupWord;
    scCopyMachineInstr(copy, instr);
    // Codes are stepped from the untouched original, not from the previous copy. With a count of 2
    // and result code 4, the original keeps 4 and the copies get 5 and 6.
    copy->result.registerCode = scComponentCode(instr->result.registerCode, i);
    // A literal holds its value in the code field.
    for (uint32_t k = 0; k < 3; ++k)
      if (instr->sources[k].kind != 4) copy->sources[k].registerCode = scComponentCode(instr->sources[k].registerCode, i);
    copy->next = previous->next;
    copy->prev = previous;
    if (previous->next) previous->next->prev = copy;
    previous->next = copy;
    // Each copy goes in after the previous one, so a last pointer that named the previous one has
    // to move along.
    if (s->functions) {
      ScFunction& fn = s->functions[instr->functionIndex];
      if (fn.blocks && fn.blocks[instr->blockIndex].lastMachineInstr == previous)
        fn.blocks[instr->blockIndex].lastMachineInstr = copy;
      if (fn.lastMachine == previous) fn.lastMachine = copy;
    }
    previous = copy;
  }
  return kScOk;
}

}  // namespace zticd
