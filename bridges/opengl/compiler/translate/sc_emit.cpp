// The one-, two- and three-source emitters and their field work.
#include "compiler/translate/sc_emit.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/encode/sc_operand_encoding.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

// Both register types take a single value, so prepare cuts their write mask to component x alone.
constexpr uint32_t kDepthOutput = 9;
constexpr uint32_t kCoverageOutput = 47;
constexpr uint32_t kPredicateType = 19;
constexpr uint32_t kSpecialResultKind = 16;
constexpr uint32_t kConstantByComponentKind = 17;

uint32_t operationField(uint32_t word) { return word & 0x3FFF; }
bool vectorForm(const ScInstr* instr) { return instr->instrFlags & kScInstrVectorForm; }

// The records of one emitter call: the caller's instruction, its copy and
// what the first record under the cursor carried.
struct Emission {
  // A private copy, since startRecord rewrites its predicateComponent for each component while the
  // caller's instruction stays const.
  ScInstr copy;
  ScCompileState* state;
  uint32_t components;
};

bool prepare(Emission* e, const ScInstr* instr, uint32_t needed) {
  if (!(instr->operandFlags & needed)) return false;
  e->copy = *instr;
  e->state = instr->owner;
  e->components = instr->result[0].writeMask & 0xF;
  if (instr->result[0].registerType == kDepthOutput || instr->result[0].registerType == kCoverageOutput)
    e->components = 1;
  return true;
}

// The first steps of one record: the predicate selector of the component
// and the opcode word.
void startRecord(Emission* e, const ScInstr* instr, uint32_t word, uint32_t c, ScMachineInstr** cursor) {
  // Four two-bit selectors are packed with component 0 lowest: 0xE4 at c = 2 gives 0xE & 3 = 2.
  // They are read from the caller's instruction because the copy holds only the selector chosen
  // for the previous component.
  e->copy.predicateComponent = instr->predicateComponent >> (2 * c) & 3;
  scSetMachineOpcode(word, cursor, &e->copy);
}

// Appends the next empty record and moves the cursor onto it.
bool advance(Emission* e, ScMachineInstr** cursor) {
  return scInsertMachineInstr(e->state, nullptr, cursor, 0) == kScOk;
}

// Replaces bit 0x8 alone. Its value is read from the first record, so the records appended for
// later components carry the same mark.
void restoreFlag3(ScMachineInstr* m, uint32_t kept) { m->flags = (m->flags & ~kScMachineKeptFlag) | kept; }

}  // namespace

// The codes read as two bits, 1 for negate and 2 for absolute value, so D3DSPSM_ABSNEG (12) gives
// 3. Any other modifier gets 0, the same answer as no modifier.
uint32_t scMachineModifierCode(uint32_t modifier) {
  switch (modifier) {
    case 1:
      return 1;
    case 11:
      return 2;
    case 12:
      return 3;
    default:
      return 0;
  }
}

// Has to run before scLowerDest, which reads the stored opcode word to decide whether the record
// takes a write mask.
void scSetMachineOpcode(uint32_t opcodeWord, ScMachineInstr** cursor, const ScInstr* instr) {
  ScMachineInstr* m = *cursor;
  // Only the exact MAD word is exchanged. Under other words the saturate bit still reaches the
  // record through result.modifier in scLowerDest.
  m->opcodeWord = (instr->result[0].modifiers & 1) && opcodeWord == kScWordMad ? kScWordMadSaturate : opcodeWord;
  if (!(instr->predicateFlags & 1)) return;
  const ScOperandRecord operand = {kPredicateType, instr->predicateRegister, 0, instr->predicateComponent, 0};
  ScEncodedOperand encoded{};
  scEncodeMachineOperand(instr->owner, &operand, &encoded, 0);
  const uint32_t reg = instr->predicateRegister;
  // The register number picks the reference: below 0x4000 the first, 0x4000 to 0x4FFF the second,
  // from 0x5000 on the third. Number 0x4002 fills predicates[1].
  ScPredicateRef& p = m->predicates[reg < 0x4000 ? 0 : reg < 0x5000 ? 1 : 2];
  p.flags |= 1;
  p.value = encoded.registerCode;
  p.negate = instr->predicateFlags >> 1 & 1;
}

uint32_t scLowerDest(uint32_t c, ScMachineInstr** cursor, const ScInstr* instr, ScCompileState* state) {
  ScMachineInstr* m = *cursor;
  const ScResultOperand& r = instr->result[0];
  uint32_t answer = 1;
  // A special result has no register to encode, so the component number is its code and the answer
  // stays 1. The emitters lower the result before source 0, because a special source 0 clears C,
  // and B for a constant; the other order would set them again.
  if (instr->operandFlags & kScSpecialResult) {
    m->flags |= kScMachineSpecialA | kScMachineSpecialC | kScMachineSpecialB;
    m->result.kind = kSpecialResultKind;
    m->result.registerCode = c;
  } else {
    const ScOperandRecord operand = {r.registerType, r.registerNumber, r.firstIndex, c, 0};
    ScEncodedOperand encoded{};
    answer = scEncodeMachineOperand(state, &operand, &encoded, 1);
    if (!answer) return 0;
    m->result.kind = encoded.kind;
    m->result.registerCode = encoded.registerCode;
  }
  m->result.modifier = r.modifiers;
  m->result.shiftScale = r.shiftScale;
  const uint32_t field = operationField(m->opcodeWord);
  // A vector record covers several components and so needs the mask. In scalar form just the
  // operations 0x1034 and 0x1039 to 0x103B store it; kScWordMul, with field 0x801, does not.
  if (vectorForm(instr) || field == 0x1034 || (field >= 0x1039 && field <= 0x103B)) m->result.writeMask = r.writeMask;
  return answer;
}

uint32_t scLowerSourceOperand(const ScInstr* instr, uint32_t k, uint32_t c, ScMachineInstr** cursor,
                              ScCompileState* state) {
  if (k > 2) return 0;
  const ScOperand& source = instr->operands[k];
  const bool vector = vectorForm(instr);
  const uint32_t modifier = scMachineModifierCode(source.modifier);
  const uint32_t selector = source.selector[c & 3] & 3;
  // The encoder gets the set of components a vector source reads: selectors x, x, z, w give 1 | 4
  // | 8 = 0xD. In scalar form the set stays 0 and the single selector counts.
  uint32_t set = 0;
  if (vector)
    for (uint32_t s : source.selector) set |= 1u << (s & 3);
  const ScOperandRecord operand = {source.registerType, source.registerNumber, source.firstIndex, selector, set};
  ScEncodedOperand encoded{};
  const uint32_t answer = scEncodeMachineOperand(state, &operand, &encoded, 1);
  if (!answer) return 0;
  ScMachineInstr* m = *cursor;
  ScMachineOperand& out = m->sources[k];
  // For a literal, the register code field holds the immediate value of the selected component
  // itself.
  const uint32_t code = encoded.kind == kScKindLiteral ? source.immediate[selector] : encoded.registerCode;
  // Sources are lowered in ascending order, so with constants in sources 0 and 2 constantPosition
  // ends as 2. A record that holds kScNoConstantPosition keeps it in both branches below.
  const bool constant = encoded.kind == kScKindConstant;
  // A special source 0 keeps only its selector as the code. Flag B then tells the two kinds apart:
  // clear for a constant, set otherwise.
  if (k == 0 && (instr->operandFlags & kScSpecialSource0)) {
    m->flags = (m->flags | kScMachineSpecialA) & ~kScMachineSpecialC;
    if (constant) {
      m->flags &= ~kScMachineSpecialB;
      out.kind = kConstantByComponentKind;
      if (!vector && m->constantPosition != kScNoConstantPosition) m->constantPosition = 0;
    } else {
      m->flags |= kScMachineSpecialB;
      out.kind = kSpecialResultKind;
    }
    out.registerCode = selector;
  } else {
    out.kind = encoded.kind;
    out.modifier = modifier;
    out.registerCode = code;
    // Sources 0 and 2 name the constant the word carries; source 1 leaves it.
    if (!vector && constant && k != 1 && m->constantPosition != kScNoConstantPosition) m->constantPosition = k;
  }
  if (vector) {
    // The selectors must be in the record before the slot is requested, because scAllocSwizzleSlot
    // receives only the record and the source position.
    for (uint32_t i = 0; i < 4; ++i) out.selector[i] = static_cast<uint8_t>(source.selector[i]);
    const int32_t slot = scAllocSwizzleSlot(state, m, k, 1);
    if (slot < 0) return 0;
    out.packedSelector = static_cast<uint32_t>(slot);
  }
  return answer;
}

uint32_t scEmitUnary(const ScInstr* instr, uint32_t opcodeWord, ScMachineInstr** cursor) {
  Emission e;
  if (!prepare(&e, instr, kScHasResult | kScHasSource0)) return 0;
  // The marks on the record under the cursor are read once, before the loop moves on to empty
  // records, and are then written to each record of this instruction.
  const ScMachineInstr* first = *cursor;
  const uint32_t flag3 = first->flags & kScMachineKeptFlag;
  const uint32_t second7 = first->flags2 & kScMachineSecondKept;
  const uint32_t arrayRecord = first->arrayRecordId;
  ScMachineInstr* const partner = first->partner;
  // One pass per written component: mask 0x5 gives a record for x, then one for z.
  for (uint32_t c = 0; c < 4; ++c) {
    if (!(e.components >> c & 1)) continue;
    startRecord(&e, instr, opcodeWord, c, cursor);
    ScMachineInstr* m = *cursor;
    restoreFlag3(m, flag3);
    m->flags2 = (m->flags2 & ~kScMachineSecondKept) | second7;
    m->arrayRecordId = arrayRecord;
    if (partner) m->partner = partner;
    if (!scLowerDest(c, cursor, &e.copy, e.state) || !scLowerSourceOperand(&e.copy, 0, c, cursor, e.state) ||
        !advance(&e, cursor))
      return 0;
    // One vector record serves the whole mask; the lowest written component was its c, so mask 0xC
    // encodes the result at component 2.
    if (vectorForm(instr)) break;
  }
  return 1;
}

uint32_t scEmitBinary(const ScInstr* instr, uint32_t opcodeWord, ScMachineInstr** cursor) {
  Emission e;
  if (!prepare(&e, instr, 0x19)) return 0;
  const ScCompileOptions* options = e.state ? e.state->options : nullptr;
  ScMachineInstr* first = *cursor;
  if (options && (options->optionsB & 0x4) && !vectorForm(instr)) {
    // A dot product lowered into a chain of multiplies.
    uint32_t chain = 0;
    // The count is one less than the number of products: dp3 (8) has three and gets 2, dp4 (9) has
    // four and gets 3.
    switch (instr->opcodeId) {
      case 8:
        chain = 2;
        break;
      case 9:
        chain = 3;
        break;
      case 90:
      case 143:
        chain = 1;
        break;
      default:
        break;
    }
    if (chain) {
      // The chain's steps accumulate in one internal register: the head
      // also carries the member count by which the scheduler issues the
      // chain unbroken (two interleaved chains would share that register).
      if (opcodeWord == kScWordMul) first->chainLength = first->groupLeadCount = chain;
      // kScWordMul has bit 28 set and passes this test, so the head of the chain is flagged too;
      // kScWordMad has neither bit and is not.
      if (opcodeWord & 0x30000000) first->flags |= kScMachineChained;
    }
  }
  const uint32_t flag3 = first->flags & kScMachineKeptFlag;
  const uint32_t field = operationField(opcodeWord);
  for (uint32_t c = 0; c < 4; ++c) {
    if (!(e.components >> c & 1)) continue;
    startRecord(&e, instr, opcodeWord, c, cursor);
    ScMachineInstr* m = *cursor;
    restoreFlag3(m, flag3);
    // The select-component word reads source 0 through its first selector for each c; the selector
    // of c itself goes into source 1 below.
    const uint32_t component0 = opcodeWord == kScWordSelectComponent ? 0 : c;
    if (!scLowerDest(c, cursor, &e.copy, e.state) ||
        !scLowerSourceOperand(&e.copy, 0, component0, cursor, e.state) ||
        !scLowerSourceOperand(&e.copy, 1, c, cursor, e.state))
      return 0;
    // The cases cannot overlap: none of the words named here or kScWordSelectComponent has a field
    // inside the two immediate ranges.
    if (opcodeWord == 0xC0070818 || opcodeWord == 0x82870920 || opcodeWord == 0x82431020 || opcodeWord == 0x8100102D)
      m->conditionCode = instr->opcodeControls;
    else if ((field >= 0xA00 && field <= 0xBC0) || (field >= 0x1100 && field <= 0x12C0))
      m->immediateB = instr->operands[1].word;
    else if (opcodeWord == kScWordSelectComponent)
      m->sources[1].registerCode = 4 + instr->operands[0].selector[c];
    if (!advance(&e, cursor)) return 0;
    if (vectorForm(instr)) break;
  }
  return 1;
}

uint32_t scEmitTernary(const ScInstr* instr, uint32_t opcodeWord, ScMachineInstr** cursor) {
  Emission e;
  if (!prepare(&e, instr, 0x39)) return 0;
  const uint32_t flag3 = (*cursor)->flags & kScMachineKeptFlag;
  for (uint32_t c = 0; c < 4; ++c) {
    if (!(e.components >> c & 1)) continue;
    startRecord(&e, instr, opcodeWord, c, cursor);
    restoreFlag3(*cursor, flag3);
    // The result is lowered once, in the k = 0 pass and ahead of source 0, which may change the
    // special flags it sets.
    for (uint32_t k = 0; k < 3; ++k)
      if ((k == 0 && !scLowerDest(c, cursor, &e.copy, e.state)) ||
          !scLowerSourceOperand(&e.copy, k, c, cursor, e.state))
        return 0;
    if (!advance(&e, cursor)) return 0;
    if (vectorForm(instr)) break;
  }
  return 1;
}

}  // namespace zticd
