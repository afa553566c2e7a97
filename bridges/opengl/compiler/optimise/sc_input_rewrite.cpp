// The input operand rewrite, run once per compile before scheduling.
#include "compiler/optimise/sc_input_rewrite.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_late_passes.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

// Walks the machine instructions in order and settles their sources one by one: a source stays,
// takes over an earlier copy, becomes an immediate, or is loaded into a new temporary in front of
// the reader. needsRewrite makes the choice, scReuseSourceCopy and scUseImmediateForm are the
// cheap ways out, and rewriteSource is the fallback that inserts instructions. One copy table
// serves the whole run, and its entries are matched by function and block. Sources must be visited
// in ascending order, because the first constant register that may stay claims the instruction's
// single constant position.
constexpr uint32_t kMove = 0xD003132A;
constexpr uint32_t kLiteralLoad = 0x80211F80;
constexpr uint32_t kOpLiteralForms = 0x600000;   // the word takes a scalar literal
constexpr uint32_t kOpImmediateForm = 0x800000;
constexpr uint32_t kOpConstantForced = 0x700000;
constexpr uint32_t kWordIndexLoad = 0x82435039;
constexpr uint32_t kWordIndexStore = 0x8243503A;
constexpr uint32_t kWordIndexBase = 0x8242903B;
constexpr uint32_t kWordMove = 0x8242103C;
constexpr uint32_t kGroupMember = 0x4;  // flag A
constexpr uint32_t kAlways = 7;

struct ImmediateForm {
  uint32_t registerForm, immediateForm;
};
constexpr ImmediateForm kImmediateForms[] = {
    {0x8287090A, 0x82431029}, {0x8287090B, 0x8243102A}, {0x8287090C, 0x8243102B}, {0x8287090D, 0x82431032},
    {0x8287090E, 0x82431033}, {0x82870920, 0x82431020}, {0x828F0B00, 0x824B1200}, {0x828F0B40, 0x824B1240},
    {0x828F0B80, 0x824B1280}, {0x828F0BC0, 0x824B12C0}, {0x868F0A00, 0x864B1100}, {0x868F0A80, 0x864B1180},
    {0x8E8F0A40, 0x8E4B1140}, {0x8E8F0AC0, 0x8E4B11C0}, {0x92870904, 0x82431005}, {0x92870906, 0x82431006},
    {0xB28F0910, 0x824B1010}, {0xB28F0918, 0x824B1018},
};
// Compared as whole words, so a word that differs in any bit from these counts as exchangeable.
constexpr uint32_t kNoExchange[] = {0x8287090A, 0x8287090B, 0x8287090C, 0x868F0A80, 0x8E8F0AC0, 0x828F0B00};

bool whole(const ScCompileState* s) { return scIsWholeRegisterForm(s); }
uint32_t field(const ScMachineInstr* m) { return m->opcodeWord & 0x3FFF; }
bool validBlock(const ScFunction& fn, uint32_t b) { return b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); }
// Bits 17 and 18 add one source each, and a field of at most 0x300 adds a third. For kMove,
// 0xD003132A, bit 17 is set, bit 18 is clear and the field is 0x132A, which gives 1. A word with
// both bits and field 0x100 gives 3.
uint32_t sourceCount(uint32_t word) {
  return (word >> 17 & 1) + (word >> 18 & 1) + ((word & 0x3FFF) <= 0x300 ? 1 : 0);
}
bool isTexture(uint32_t f) { return (f >= 0x1F00 && f <= 0x1F7F) || f == 0x1034; }

// A constant-register source that is copied whatever else the instruction
// reads.
bool constantForced(const ScCompileState* s, const ScMachineInstr* m) {
  const uint32_t f = field(m);
  if (!whole(s) && ((m->opcodeWord & kOpConstantForced) || f == 0x1FA0 || f == 0x1FB0)) return true;
  if (m->opcodeWord == kWordMove) return true;
  return whole(s) && f >= 0x1800 && f <= 0x1D00;
}

// Whether source k needs a copy; a constant register that may stay marks
// the instruction's constant source.
bool needsRewrite(const ScCompileState* s, ScMachineInstr* m, uint32_t k, bool* constantSeen) {
  // A false result for a constant has a side effect: it records k as the constant position and
  // sets constantSeen, so a second constant register in the same instruction is copied. Literals
  // stay when either bit of kOpLiteralForms is set, except in source 0 of kWordIndexLoad.
  const ScMachineOperand& src = m->sources[k];
  const uint32_t word = m->opcodeWord;
  switch (src.kind) {
    case kScOperandVectorLiteral:
    case kScOperandDeferred:
      return true;
    case kScOperandLiteral:
      return !(word & kOpLiteralForms) || (k == 0 && word == kWordIndexLoad);
    case kScOperandConstant:
      if (constantForced(s, m)) return true;
      if (*constantSeen) return true;
      if (k == 0 && (word == kWordIndexBase || word == kWordIndexStore || word == kWordIndexLoad || isTexture(field(m))))
        return true;
      m->constantPosition = k;
      *constantSeen = true;
      return false;
    default:
      return false;
  }
}

// Inserts a new instruction in front of *front (the reader's group head
// first, then each earlier insertion).
ScMachineInstr* insertInFront(ScCompileState* s, ScMachineInstr** front) {
  if (scInsertMachineInstrInBlock(s, front, 1) != kScOk) return nullptr;
  return *front;
}

// Steps back over group members so that a load lands before the whole group and does not split it.
// The walk stops at the block's first instruction, which keeps the insertion inside the reader's
// block.
ScMachineInstr* groupHead(ScMachineInstr* m, const ScBlock& block) {
  while ((m->flags & kGroupMember) && m->groupLeadCount == 0 && m != block.firstMachineInstr && m->prev) m = m->prev;
  return m;
}

ScMachineInstr* literalLoad(ScCompileState* s, ScMachineInstr** front, uint32_t temp, uint32_t mask) {
  ScMachineInstr* load = insertInFront(s, front);
  if (!load) return nullptr;
  load->opcodeWord = kLiteralLoad;
  load->result.registerCode = temp;
  load->result.kind = 0;
  load->result.writeMask = mask;
  return load;
}

void readTemp(ScMachineOperand* src, uint32_t temp) {
  src->registerCode = temp;
  src->kind = 0;
}

// src refers into the reader itself, so its old contents must be copied into the new instruction
// before readTemp overwrites them. A failed insertion returns with the reader unchanged.
int32_t rewriteSource(ScCompileState* s, ScCopyTable* table, ScMachineInstr* m, const ScBlock& block, uint32_t k) {
  ScMachineOperand& src = m->sources[k];
  ScMachineInstr* front = groupHead(m, block);
  const uint32_t temp = scNewCopyRegister(s);
  if (src.kind == kScOperandConstant) {
    ScMachineInstr* mv = insertInFront(s, &front);
    if (!mv) return kScOutOfMemory;
    mv->opcodeWord = kMove;
    mv->result.registerCode = temp;
    mv->result.kind = 0;
    mv->result.modifier = 0;
    mv->result.shiftScale = 0;
    mv->result.writeMask = 15;
    mv->sources[0].registerCode = src.registerCode;
    mv->sources[0].kind = src.kind;
    // The copy takes all four components plainly, with identity selectors. The reader keeps its
    // own modifier and selector, which would be applied twice if the copy carried them too.
    mv->sources[0].modifier = 0;
    for (uint8_t c = 0; c < 4; ++c) mv->sources[0].selector[c] = c;
    mv->scalarComponent =
        (m->opcodeWord == kWordIndexStore || m->opcodeWord == kWordIndexLoad) ? 0 : m->scalarComponent;
    mv->constantPosition = 0;
    // Enters the copy in the table, so that later readers in this block can find it. Literal loads
    // are not entered.
    if (const int32_t r = scTrackDestWrites(table, mv, s); r != kScOk) return r;
    readTemp(&src, temp);
    return kScOk;
  }
  if (src.kind == kScOperandLiteral) {
    ScMachineInstr* load = literalLoad(s, &front, temp, 15);
    if (!load) return kScOutOfMemory;
    load->sources[0] = src;
    // Unlike the constant case, the load received the whole operand with its modifier, so the
    // reader's modifier and selector are cleared.
    readTemp(&src, temp);
    src.modifier = 0;
    src.packedSelector = 0;
    return kScOk;
  }
  // A vector literal or deferred expression: one load per written
  // component into one temporary.
  for (uint32_t l = 0; l < 4; ++l) {
    // A write mask of 5 gives two loads, with masks 1 and 4. Each insertion goes in front of the
    // previous one, so the load for component 2 precedes that for component 0; they write
    // different components, so the order does not matter.
    if (!(m->result.writeMask >> l & 1)) continue;
    ScMachineInstr* load = literalLoad(s, &front, temp, 1u << l);
    if (!load) return kScOutOfMemory;
    if (src.kind == kScOperandDeferred) {
      load->sources[0].registerCode = src.registerCode;
      load->sources[0].kind = kScOperandDeferred;
      load->sources[0].selector[0] = static_cast<uint8_t>(l);
    } else {
      load->sources[0].registerCode = src.words[l];
      load->sources[0].kind = kScOperandLiteral;
    }
  }
  readTemp(&src, temp);
  return kScOk;
}

int32_t rewriteInstr(ScCompileState* s, ScCopyTable* table, ScMachineInstr* m, const ScBlock& block) {
  // Taken before any change of word. 0x8287090A counts two sources but its immediate form
  // 0x82431029 counts one, and source 1 must still be visited after an exchange.
  const uint32_t count = sourceCount(m->opcodeWord);
  bool constantSeen = false;
  for (uint32_t k = 0; k < count && k < 3; ++k) {
    bool immediateTried = false;
    for (;;) {
      if (!needsRewrite(s, m, k, &constantSeen)) break;
      const uint32_t f = field(m);
      // An unconditional instruction in this field range does not depend on its compared operands,
      // so both kinds are cleared instead of loading temporaries for them.
      if (f >= 0x1800 && f <= 0x1BFF && m->conditionCode == kAlways) {
        m->sources[0].kind = 0;
        m->sources[1].kind = 0;
        return kScOk;
      }
      ScMachineOperand& src = m->sources[k];
      // src is a reference, so the kind test after scTrackSourceReads sees whether that call
      // replaced the constant. If the constant is still there, the code below makes a fresh copy.
      if (src.kind == kScOperandConstant && (m->scalarComponent == 0 || m->opcodeWord == kWordIndexLoad)) {
        if (count == 3 || m->opcodeWord == kWordIndexLoad) {
          if (scReuseSourceCopy(s, table, m, k)) break;
        } else if (scTrackSourceReads(s, table, m) == kScOk && src.kind != kScOperandConstant) {
          break;
        }
      }
      if (src.kind == kScOperandLiteral && !immediateTried) {
        // Allows one attempt per source. After an exchange, source k holds the other operand and
        // must be examined anew. If the word had no immediate form, the second pass skips this
        // step and loads a temporary.
        immediateTried = true;
        if (scUseImmediateForm(k, s, m)) continue;  // the operands may have been exchanged
      }
      if (const int32_t r = rewriteSource(s, table, m, block, k); r != kScOk) return r;
      break;
    }
  }
  return kScOk;
}

}  // namespace

uint32_t scImmediateFormOf(uint32_t word) {
  for (const ImmediateForm& f : kImmediateForms)
    if (f.registerForm == word) return f.immediateForm;
  return word;
}

bool scMayExchangeForImmediate(uint32_t word) {
  for (uint32_t w : kNoExchange)
    if (w == word) return false;
  return true;
}

uint32_t scUseImmediateForm(uint32_t k, ScCompileState* s, ScMachineInstr* m) {
  // For a literal, registerCode holds the value itself, and it has to fit in 16 bits: 0xFFFF can
  // stay, 0x10000 goes to a temporary.
  if (!(m->opcodeWord & kOpImmediateForm) || k > 1 || m->sources[k].registerCode >= 0x10000) return 0;
  if (k == 0) {
    if (m->sources[0].modifier != 0 || !scMayExchangeForImmediate(m->opcodeWord)) return 0;
    const ScMachineOperand literal = m->sources[0], other = m->sources[1];
    m->sources[0] = other;
    m->sources[1] = literal;
    m->sources[1].kind = kScOperandLiteral;
    if (whole(s)) {
      const int32_t slot = scAllocSwizzleSlot(s, m, 0, 0);
      // Without a swizzle slot for the moved operand the exchange is undone, so a return of 0
      // leaves the instruction as it was.
      if (slot < 0) {
        m->sources[0] = literal;
        m->sources[1] = other;
        return 0;
      }
      m->sources[0].packedSelector = static_cast<uint32_t>(slot);
    }
  }
  // The result is 1 even when the table has no entry and the word stays the same; the caller finds
  // that out by asking needsRewrite again.
  m->opcodeWord = scImmediateFormOf(m->opcodeWord);
  return 1;
}

uint32_t scReuseSourceCopy(ScCompileState* s, const ScCopyTable* table, ScMachineInstr* m, uint32_t k) {
  ScMachineOperand& src = m->sources[k];
  for (int32_t i = table->heads[src.registerCode & (kScCopyHeads - 1)]; i != -1; i = table->entries[i].next) {
    const ScCopyEntry& e = table->entries[i];
    // Sharing a bucket is not enough: register code and kind must match, and the copy must sit in
    // the reader's own function and block, since a copy in another block need not have run before
    // this reader.
    if (e.sourceCode != src.registerCode || e.sourceKind != src.kind || !e.instr ||
        e.instr->functionIndex != m->functionIndex || e.instr->blockIndex != m->blockIndex)
      continue;
    const bool wasConstant = src.kind == kScOperandConstant;
    src.registerCode = e.resultCode;
    src.kind = e.resultKind;
    // The recorded constant source has just become a temporary, so the position moves to the first
    // source that is still a constant. With none left the old number remains.
    if (!whole(s) && wasConstant && m->constantPosition == k) {
      const uint32_t count = sourceCount(m->opcodeWord);
      for (uint32_t j = 0; j < count && j < 3; ++j)
        if (m->sources[j].kind == kScOperandConstant) {
          m->constantPosition = j;
          break;
        }
    }
    return 1;
  }
  return 0;
}

int32_t scRewriteInputOperands(ScCompileState* s) {
  ScCopyTable table;
  scInitCopyTable(&table);
  int32_t rc = kScOk;
  for (uint32_t f = 0; f < s->functionCount && rc == kScOk; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; validBlock(fn, b) && rc == kScOk; ++b) {
      ScBlock& block = fn.blocks[b];
      if (block.flags & kScBlockRemoved) continue;
      // New instructions go in front of m, so reading m->next after the rewrite continues with the
      // original sequence and does not visit the loads. The first failure ends all three loops,
      // and the table is still freed.
      for (ScMachineInstr* m = block.firstMachineInstr; m && rc == kScOk;
           m = m == block.lastMachineInstr ? nullptr : m->next)
        rc = rewriteInstr(s, &table, m, block);
    }
  }
  scFreeCopyTable(&table, s);
  return rc;
}

}  // namespace zticd
