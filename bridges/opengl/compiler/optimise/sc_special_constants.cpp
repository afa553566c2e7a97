// Special constants: multiplications and shifts done by the result shift.
#include "compiler/optimise/sc_special_constants.h"

#include <cstring>

#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

constexpr uint32_t kIdDefb = 47, kIdDef = 81, kIdDefi = 48;
constexpr uint32_t kWordMul = 0xD0070801;
constexpr uint32_t kWordShiftLeft = 0x8287090A;
constexpr uint32_t kWordMove = 0xD003132A;
constexpr uint32_t kKindConstant = 3;
constexpr uint32_t kNoConstantPosition = 0xFFFFFFFF;
constexpr uint32_t kTablesSlot = 3;  // the workspace's host block that holds the tables
constexpr uint32_t kTwo = 0, kFour = 1, kEight = 2, kOne = 3, kThree = 4;

uint8_t* tables(const ScCompileState* s) {
  return s->workspace ? static_cast<uint8_t*>(s->workspace->hostBlocks[kTablesSlot]) : nullptr;
}

void freeTables(ScCompileState* s) {
  if (s->workspace && s->workspace->hostBlocks[kTablesSlot]) scFreeMemory(&s->workspace->hostBlocks[kTablesSlot], s->options);
}

struct ShiftRule {
  uint32_t value, shift;
};

// The result shift a constant operand gives by the first rule whose value
// it holds; 0 for none.
uint32_t shiftFor(const ScCompileState* s, const ScMachineOperand& op, const ShiftRule (&rules)[3]) {
  // A negated constant would need its sign carried into the move: only a
  // plain or absolute read (the values are positive) takes the shift.
  if (op.kind != kKindConstant || (op.modifier != 0 && op.modifier != 2)) return 0;
  for (const ShiftRule& r : rules)
    if (scHoldsSpecialValue(s, r.value, op.registerCode)) return r.shift;
  return 0;
}

void substitute(ScCompileState* s, ScMachineInstr* m) {
  // A read through the index register names a constant only at run time.
  if (m->predicates[kScInstrGuard].flags & 1) return;
  uint32_t shift = 0;
  if (m->opcodeWord == kWordMul) {
    constexpr ShiftRule kProducts[3] = {{kTwo, 1}, {kFour, 2}, {kEight, 3}};
    if ((shift = shiftFor(s, m->sources[0], kProducts)) != 0) {
      ScMachineOperand& a = m->sources[0];
      const ScMachineOperand& b = m->sources[1];
      a.registerCode = b.registerCode;
      a.kind = b.kind;
      a.modifier = b.modifier;
      // The move's one source names the constant the word carries, if any.
      if (m->constantPosition != kNoConstantPosition) m->constantPosition = a.kind == kKindConstant ? 0 : 1;
    } else if ((shift = shiftFor(s, m->sources[1], kProducts)) == 0) {
      return;
    }
  } else if (m->opcodeWord == kWordShiftLeft) {
    constexpr ShiftRule kShifts[3] = {{kTwo, 2}, {kOne, 1}, {kThree, 3}};
    if ((shift = shiftFor(s, m->sources[1], kShifts)) == 0) return;
  } else {
    return;
  }
  m->result.shiftScale = shift;
  m->opcodeWord = kWordMove;
}

}  // namespace

bool scHoldsSpecialValue(const ScCompileState* s, uint32_t value, uint32_t code) {
  const uint8_t* t = tables(s);
  const uint32_t r = code >> 2;
  if (!t || value >= 5 || r >= 256) return false;
  const uint8_t* table = t + value * kScSpecialTableBytes;
  return (table[r >> 3] >> (r & 7) & 1) && (table[32 + r] >> (code & 3) & 1);
}

uint32_t scFindSpecialConstants(ScCompileState* s) {
  freeTables(s);
  void* block = nullptr;
  if (!s->workspace || scAllocMemory(5 * kScSpecialTableBytes, &block, s->options) != kScOk) return 0;
  s->workspace->hostBlocks[kTablesSlot] = block;
  auto* t = static_cast<uint8_t*>(block);
  std::memset(t, 0, 5 * kScSpecialTableBytes);  // the host's blocks come back as they were left
  uint32_t found = 0;
  for (const ScInstr* i = s->firstInstr; i; i = i->next) {
      if (i->opcodeId == kIdDefb || i->opcodeId == kIdDefi) continue;
    if (i->opcodeId != kIdDef) break;
    const uint32_t r = i->result[0].registerNumber;
    if (r >= 256) continue;
    for (uint32_t k = 0; k < 4; ++k)
      for (uint32_t v = 0; v < 5; ++v) {
        if (i->operands[0].immediate[k] != kScSpecialValues[v]) continue;
        uint8_t* table = t + v * kScSpecialTableBytes;
        table[r >> 3] = static_cast<uint8_t>(table[r >> 3] | 1u << (r & 7));
        table[32 + r] = static_cast<uint8_t>(table[32 + r] | 1u << k);
        found = 1;
      }
  }
  if (!found) freeTables(s);
  return found;
}

int32_t scSubstituteSpecialConstants(ScCompileState* s) {
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
      ScBlock& block = fn.blocks[b];
      if ((block.flags & kScBlockRemoved) || !block.firstMachineInstr) continue;
      for (ScMachineInstr* m = block.firstMachineInstr;; m = m->next) {
        substitute(s, m);
        if (m == block.lastMachineInstr || !m->next) break;
      }
    }
  }
  freeTables(s);
  return 0;
}

}  // namespace zticd
