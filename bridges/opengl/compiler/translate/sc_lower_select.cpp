// Lowering of the Direct3D-9 selects by comparison, CMP and CND: the
// comparison of source 0 with a literal into the internal condition
// register, then the select of source 1 where it holds and of source 2
// elsewhere.
#include "compiler/translate/sc_lower_select.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_integer.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kPredicateType = 19;
constexpr uint32_t kConstantType = 2;
constexpr uint32_t kConditionRegister = 3073;  // the internal condition register (predicate type)
constexpr uint32_t kWordCompare = 0xC0070818;
constexpr uint32_t kWordIntCompare = 0x82870920;
constexpr uint32_t kTwoSources = 0x19;
constexpr uint32_t kThreeSources = 0x39;

// The literal a kind compares with: entry and selector, or entry 0 for
// source 1 as given.
struct CompareLiteral {
  uint32_t entry;
  uint32_t selector;
};

CompareLiteral literalOf(uint32_t kind, bool floatCompare) {
  if (floatCompare) return kind == 0 ? CompareLiteral{258, 2} : kind == 1 ? CompareLiteral{256, 3} : CompareLiteral{256, 0};
  return kind == 0 ? CompareLiteral{263, 2} : kind == 1 ? CompareLiteral{0, 0} : CompareLiteral{263, 0};
}

ScOperand conditionOperand() {
  ScOperand o{};
  o.registerType = kPredicateType;
  o.registerNumber = kConditionRegister;
  return o;
}

bool sameRegister(const ScOperand& o, const ScResultOperand& r) {
  return o.registerType == r.registerType && o.registerNumber == r.registerNumber;
}

// Compare of source 0 (its component k in the scalar form) with the kind's
// literal into the condition register's components `mask`.
uint32_t compareStep(ScCompileOptions* options, const ScInstr* instr, uint32_t mask, int32_t k, uint32_t kind,
                     uint32_t comparison, bool floatCompare, ScMachineInstr** cursor) {
  ScInstr compare = *instr;
  compare.operandFlags = kTwoSources;
  compare.opcodeControls = comparison;
  compare.result[0] = {};
  compare.result[0].registerType = kPredicateType;
  compare.result[0].registerNumber = kConditionRegister;
  compare.result[0].writeMask = mask;
  if (k >= 0) {
    compare.predicateComponent = instr->predicateComponent >> (2 * k) & 3;
    compare.operands[0].selector[0] = instr->operands[0].selector[k];
    compare.operands[1].selector[0] = instr->operands[1].selector[k];
  }
  const CompareLiteral literal = literalOf(kind, floatCompare);
  if (literal.entry != 0 && !scEmitWithImmediate(1, &compare, literal.entry, 0, literal.selector, literal.selector,
                                                 literal.selector, literal.selector, cursor, 0))
    return 0;
  if (k < 0) return scLowerSetp(options, &compare, cursor);
  return scEmitBinary(&compare, floatCompare ? kWordCompare : kWordIntCompare, cursor);
}

}  // namespace

uint32_t scLowerSelectByCompare(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor,
                                uint32_t literalKind, uint32_t comparison, bool floatCompare) {
  const ScResultOperand& d = instr->result[0];
  // A result register that a source reads is written through a new
  // temporary, copied at the end: every component compares and selects the
  // sources as they were.
  bool overlap = false;
  for (uint32_t s = 0; s < 3; ++s) overlap = overlap || sameRegister(instr->operands[s], d);
  // A select source that is a constant or carries a modifier, and a
  // compared constant with a modifier, are moved into a temporary first,
  // whole, with their selectors and modifier: the select then reads plain
  // registers.
  ScInstr target = *instr;
  for (uint32_t s = 0; s < 3; ++s) {
    ScOperand& o = target.operands[s];
    const bool constant = o.registerType == kConstantType;
    if (s == 0 ? !(constant && o.modifier != 0) : !(constant || o.modifier != 0)) continue;
    ScInstr mov = *instr;
    mov.opcodeId = 1;
    mov.operandFlags = kScHasResult | kScHasSource0;
    mov.predicateFlags = 0;
    mov.result[0] = {};
    mov.result[0].registerNumber = scNewTempRegister(instr->owner);
    mov.result[0].writeMask = 0xF;
    mov.operands[0] = o;
    if (!scLowerMov(options, &mov, cursor)) return 0;
    o = {};
    o.registerNumber = mov.result[0].registerNumber;
    for (uint32_t c = 0; c < 4; ++c) o.selector[c] = c;
  }
  if (overlap) {
    target.result[0] = {};
    target.result[0].registerNumber = scNewTempRegister(instr->owner);
    target.result[0].writeMask = d.writeMask;
    target.predicateFlags = 0;
  }
  const ScOperand chosen[2] = {target.operands[1], target.operands[2]};
  ScInstr select = target;
  select.operandFlags = kThreeSources;
  select.operands[0] = chosen[0];
  select.operands[1] = chosen[1];
  select.operands[2] = conditionOperand();
  if (instr->instrFlags & kScInstrVectorForm) {
    // condition.M = S0 cmp literal; D.M = condition ? S1 : S2.
    if (!compareStep(options, &target, d.writeMask, -1, literalKind, comparison, floatCompare, cursor)) return 0;
    for (uint32_t c = 0; c < 4; ++c) select.operands[2].selector[c] = c;
    if (!scEmitSelect(&select, options, cursor)) return 0;
  } else {
    for (uint32_t k = 0; k < 4; ++k) {
      if (!(d.writeMask >> k & 1)) continue;
      // condition.x = S0.k' cmp literal; D.k = condition.x ? S1 : S2.
      if (!compareStep(options, &target, 1, static_cast<int32_t>(k), literalKind, comparison, floatCompare, cursor))
        return 0;
      // The sources read their component k' in every selector position,
      // so that a source copied first (a modified constant) copies it.
      select.result[0].writeMask = 1u << k;
      for (uint32_t s = 0; s < 2; ++s)
        for (uint32_t c = 0; c < 4; ++c) select.operands[s].selector[c] = chosen[s].selector[k];
      if (!scEmitSelect(&select, options, cursor)) return 0;
    }
  }
  if (!overlap) return 1;
  ScInstr mov = *instr;
  mov.opcodeId = 1;
  mov.operandFlags = kScHasResult | kScHasSource0;
  mov.operands[0] = {};
  mov.operands[0].registerNumber = target.result[0].registerNumber;
  for (uint32_t c = 0; c < 4; ++c) mov.operands[0].selector[c] = c;
  return scLowerMov(options, &mov, cursor);
}

uint32_t scLowerCmp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerSelectByCompare(options, instr, cursor, 0, 3, true);
}

uint32_t scLowerCnd(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerSelectByCompare(options, instr, cursor, 1, 1, true);
}

uint32_t scPrepareCnd(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  instr->operands[0].loweringHints |= 0x60000;
  return 1;
}

}  // namespace zticd
