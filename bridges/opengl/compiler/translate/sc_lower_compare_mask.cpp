// Lowering of the model-4 comparisons into masks: the true value in a new
// temporary, then per written component (or once in the vector form) the
// compare of source 0 with source 1 into the internal condition register
// and a select of the true value or 0.
#include "compiler/translate/sc_lower_compare_mask.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_integer.h"
#include "compiler/translate/sc_lower_select.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kPredicateType = 19;
constexpr uint32_t kConditionRegister = 3073;  // the internal condition register (predicate type)
constexpr uint32_t kLiteralZeroGroup = 258;    // component z: 0.0, all bits clear
constexpr uint32_t kLiteralIntegers = 263;     // component w: 0xffffffff
constexpr uint32_t kTwoSources = 0x19;
constexpr uint32_t kThreeSources = 0x39;

ScOperand conditionRead(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  ScOperand o{};
  o.registerType = kPredicateType;
  o.registerNumber = kConditionRegister;
  o.selector[0] = x;
  o.selector[1] = y;
  o.selector[2] = z;
  o.selector[3] = w;
  return o;
}

// condition.mask = S0 cmp S1, the sources' component k in the scalar form
// (k < 0: the vector form, the sources as given).
uint32_t compareInto(ScCompileOptions* options, const ScInstr* instr, uint32_t mask, int32_t k, uint32_t comparison,
                     ScMachineInstr** cursor) {
  ScInstr compare = *instr;
  compare.operandFlags = kTwoSources;
  compare.opcodeControls = comparison;
  compare.result[0] = {};
  compare.result[0].registerType = kPredicateType;
  compare.result[0].registerNumber = kConditionRegister;
  compare.result[0].writeMask = mask;
  if (k >= 0) {
    compare.predicateComponent = instr->predicateComponent >> (2 * k) & 3;
    for (uint32_t s = 0; s < 2; ++s) compare.operands[s].selector[0] = instr->operands[s].selector[k];
  }
  return scLowerSetp(options, &compare, cursor);
}

}  // namespace

uint32_t scLowerCompareToMaskLiteral(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor,
                                     uint32_t comparison, uint32_t entry, uint32_t component) {
  // t.x = the true value, not predicated.
  const uint32_t t = scNewTempRegister(instr->owner);
  ScInstr mov = *instr;
  mov.opcodeId = 1;
  mov.operandFlags = kScHasResult | kScHasSource0;
  mov.predicateFlags = 0;
  mov.result[0] = {};
  mov.result[0].registerNumber = t;
  mov.result[0].writeMask = 1;
  if (!scEmitWithImmediate(0, &mov, entry, 0, component, component, component, component, cursor, 0) ||
      !scLowerMov(options, &mov, cursor))
    return 0;
  ScInstr select = *instr;
  select.operandFlags = kThreeSources;
  select.operands[0] = {};
  select.operands[0].registerNumber = t;
  if (!scEmitWithImmediate(1, &select, kLiteralZeroGroup, 0, 2, 2, 2, 2, cursor, 0)) return 0;
  const uint32_t mask = instr->result[0].writeMask;
  if (instr->instrFlags & kScInstrVectorForm) {
    // condition.M = S0 cmp S1; D = condition ? t.xxxx : 0.
    if (!compareInto(options, instr, mask, -1, comparison, cursor)) return 0;
    select.operands[2] = conditionRead(0, 1, 2, 3);
    return scEmitSelect(&select, options, cursor);
  }
  select.operands[2] = conditionRead(0, 0, 0, 0);
  for (uint32_t k = 0; k < 4; ++k) {
    if (!(mask >> k & 1)) continue;
    // condition.x = S0.k' cmp S1.k'; D.k = condition.x ? t.x : 0.
    if (!compareInto(options, instr, 1, static_cast<int32_t>(k), comparison, cursor)) return 0;
    select.result[0].writeMask = 1u << k;
    if (!scEmitSelect(&select, options, cursor)) return 0;
  }
  return 1;
}

uint32_t scLowerCompareToMask(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor,
                              uint32_t comparison) {
  return scLowerCompareToMaskLiteral(options, instr, cursor, comparison, kLiteralIntegers, 3);
}

uint32_t scLowerEq(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerCompareToMask(options, instr, cursor, 2);
}

uint32_t scLowerGe(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerCompareToMask(options, instr, cursor, 3);
}

uint32_t scLowerLt(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerCompareToMask(options, instr, cursor, 4);
}

uint32_t scLowerNe(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerCompareToMask(options, instr, cursor, 5);
}

uint32_t scLowerMovc(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // Integer kind 0: S0 compared with the integer 0, not equal.
  return scLowerSelectByCompare(options, instr, cursor, 0, 5, false);
}

}  // namespace zticd
