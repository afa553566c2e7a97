// Sine and cosine of an unreduced angle (ids 105 and 106).
#include "compiler/translate/sc_lower_unreduced_sincos.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/translate/sc_lower_sincos.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_translate.h"
#include "compiler/translate/stub_opcode_handlers.h"

namespace zticd {

namespace {

// Reduces an angle to one period with the constants in c1, computes cosine and sine of the reduced
// angle in a temporary, and moves the requested one to the result. Both entry points share this
// path and differ in the component they pick. The destination is written by the final move alone,
// so it may be the same register as the angle.
constexpr uint32_t kConstantType = 2;
constexpr uint32_t kReductionConstant = 1;
constexpr uint32_t kMadId = 4;
constexpr uint32_t kWordFrc = 0xC0031320;
constexpr uint32_t kThreeSources = 0x39;

bool constantClass(uint32_t type) {
  return type == 2 || type == 7 || type == 14 || type == 43 || type == 44 || type == 49;
}

ScOperand replicated(const ScOperand& s, uint32_t selector) {
  ScOperand o = s;
  for (uint32_t& sel : o.selector) sel = selector & 3;
  return o;
}

// t.x = a * c1.(mul) + c1.(add), the added term negated when asked; in the
// scalar form c1 is read from a copy.
uint32_t reductionStep(ScCompileOptions* options, const ScInstr* instr, uint32_t t, const ScOperand& a,
                       uint32_t mul, uint32_t add, uint32_t negateAdd, ScMachineInstr** cursor) {
  ScOperand c1{};
  c1.registerType = kConstantType;
  c1.registerNumber = kReductionConstant;
  ScInstr mad = scTempStep(instr, t, 0x1, kThreeSources);
  mad.opcodeId = kMadId;
  mad.operands[0] = a;
  mad.operands[1] = replicated(c1, mul);
  mad.operands[2] = replicated(c1, add);
  if (!(instr->instrFlags & kScInstrVectorForm)) {
    // The scalar form reads both constants from one temporary copy. The added term is rebuilt from
    // the rewritten source 1, since it would otherwise still name c1 itself.
    if (!scCopySourceToTemp(options, &mad, 1, cursor)) return 0;
    mad.operands[2] = replicated(mad.operands[1], add);
  }
  // The negation is set last because rebuilding the operand above replaces its modifier.
  mad.operands[2].modifier = negateAdd ? 1 : 0;
  return scLowerMad(options, &mad, cursor);
}

uint32_t lowerUnreduced(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t component) {
  const uint32_t t = scNewTempRegister(instr->owner);
  ScInstr copy = *instr;
  const ScOperand tx = scTempSource(t, 0, 0, 0, 0);
  // A scalar-form angle in one of the constant register classes is first copied to a temporary;
  // the vector form uses it in place.
  if (!(copy.instrFlags & kScInstrVectorForm) && constantClass(copy.operands[0].registerType) &&
      !scCopySourceToTemp(options, &copy, 0, cursor))
    return 0;
  // 1.-3. t.x = frac(a * c1.w + c1.y) * c1.z - c1.x
  if (!reductionStep(options, &copy, t, replicated(copy.operands[0], copy.operands[0].selector[0]), 3, 1, 0, cursor))
    return 0;
  ScInstr frc = scTempStep(&copy, t, 0x1, kScHasResult | kScHasSource0);
  frc.operands[0] = tx;
  if (!scEmitUnary(&frc, kWordFrc, cursor)) return 0;
  if (!reductionStep(options, &copy, t, tx, 2, 0, 1, cursor)) return 0;
  // 4. t.x = cos, t.y = sin of t.x, with the instruction's constant groups
  ScInstr sincos = scTempStep(&copy, t, 0xF, copy.operandFlags & 0x39);
  sincos.opcodeId = 37;
  sincos.operands[0] = tx;
  if (!scLowerSincos(options, &sincos, cursor)) return 0;
  // 5. the result
  ScInstr mov = *instr;
  mov.operandFlags = kScHasResult | kScHasSource0;
  mov.operands[0] = scTempSource(t, component, component, component, component);
  return scLowerMov(options, &mov, cursor);
}

}  // namespace

uint32_t scLowerInternal105(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // Component 1 is the sine; the cosine handler below passes 0.
  return lowerUnreduced(options, instr, cursor, 1);
}

uint32_t scLowerInternal106(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return lowerUnreduced(options, instr, cursor, 0);
}

}  // namespace zticd
