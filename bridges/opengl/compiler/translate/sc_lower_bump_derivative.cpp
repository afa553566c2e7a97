// Lowering of BEM and of the derivatives.
#include "compiler/translate/sc_lower_bump_derivative.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

// Expands BEM and the quad derivatives into short chains of multiply, add and quad-lane-read
// steps, built as edited copies of the instruction and emitted through the shared cursor.
// Intermediate values live in fresh temporaries, and the program's result is first written by the
// closing add, which keeps the instruction's predication and modifiers. The DSX, DSY and fine
// entry points only fix the axis and precision arguments of scLowerDerivative. The prepare
// handlers emit nothing and just mark one source with hints.
constexpr uint32_t kConstantType = 2;
constexpr uint32_t kImmediateType = 37;
constexpr uint32_t kBumpMatrixConstant = 226;
constexpr uint32_t kBemSourceHint = 0x60000;
constexpr uint32_t kDerivativeSourceHint = 0x380000;
constexpr uint32_t kModeReadsQuadLanes = 0x8;
constexpr uint32_t kMadId = 4;
constexpr uint32_t kTwoSources = 0x19;
constexpr uint32_t kThreeSources = 0x39;

// Source `s` read through its own selector `c` in every component.
ScOperand replicated(const ScOperand& s, uint32_t c) {
  ScOperand o = s;
  for (uint32_t& sel : o.selector) sel = s.selector[c] & 3;
  return o;
}

ScOperand constant(uint32_t reg, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  ScOperand o = scTempSource(reg, x, y, z, w);
  o.registerType = kConstantType;
  return o;
}

ScOperand pattern(uint32_t lanes) {
  ScOperand o{};
  o.registerType = kImmediateType;
  for (uint32_t& v : o.immediate) v = lanes;
  o.word = lanes;
  return o;
}

}  // namespace

uint32_t scPrepareBem(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  instr->operands[1].loweringHints |= kBemSourceHint;
  return 1;
}

uint32_t scPrepareDsx(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  instr->operands[0].loweringHints |= kDerivativeSourceHint;
  return 1;
}

uint32_t scLowerBem(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // Worked example: S0.xy = (10, 20), S1.xy = (2, 3), K = (1, 0, 0.5, 1). The multiply gives t =
  // (2, 0), the multiply-add gives t = (3.5, 3), and the final add gives D.xy = (13.5, 23).
  const uint32_t t = scNewTempRegister(instr->owner);
  const uint32_t k = kBumpMatrixConstant + instr->result[0].registerNumber;
  const ScOperand s1 = instr->operands[1];
  // t.xy = S1.xx * K.xy
  ScInstr mul = scTempStep(instr, t, 0x3, kTwoSources);
  mul.operands[0] = replicated(s1, 0);
  mul.operands[1] = constant(k, 0, 1, 2, 3);
  if (!scEmitBinary(&mul, kScWordMul, cursor)) return 0;
  // t.xy = S1.yy * K.zw + t.xy
  ScInstr mad = scTempStep(instr, t, 0x3, kThreeSources);
  mad.opcodeId = kMadId;
  mad.operands[0] = replicated(s1, 1);
  mad.operands[1] = constant(k, 2, 3, 2, 3);
  mad.operands[2] = scTempSource(t, 0, 1, 2, 3);
  if (!scLowerMad(options, &mad, cursor)) return 0;
  // D.(M & xy) = t.xy + S0.xy
  ScInstr add = *instr;
  add.operandFlags = kTwoSources;
  add.result[0].writeMask &= 0x3;
  // S0 has to move to the second slot before t takes the first, otherwise it would be lost.
  add.operands[1] = add.operands[0];
  add.operands[0] = scTempSource(t, 0, 1, 2, 3);
  return scEmitBinary(&add, kScWordAdd, cursor);
}

uint32_t scLowerDerivative(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t axisX,
                           uint32_t fine) {
  // Two bits per lane of the 2x2 quad: the lane each lane reads.
  static constexpr uint32_t kPatterns[2][2][2] = {
      {{0xAA, 0x00}, {0xEE, 0x44}},  // y: coarse, fine
      {{0x55, 0x00}, {0xF5, 0xA0}},  // x: coarse, fine
  };
  // Lane 0 sits in the lowest two bits. 0xF5 makes lanes 0 and 1 read lane 1 and lanes 2 and 3
  // read lane 3, while 0xA0 makes them read lanes 0 and 2, so each row gets its own x difference.
  // The coarse pair 0x55 and 0x00 gives all four lanes lane 1 minus lane 0.
  const uint32_t* lanes = kPatterns[axisX ? 1 : 0][fine ? 1 : 0];
  ScCompileState* state = instr->owner;
  state->modeFlags |= kModeReadsQuadLanes;
  const uint32_t mask = instr->result[0].writeMask & 0xF;
  uint32_t temps[2];
  for (uint32_t j = 0; j < 2; ++j) {
    temps[j] = scNewTempRegister(state);
    // Operand 0 is still the instruction's own source here; only the lane pattern differs between
    // the two reads.
    ScInstr read = scTempStep(instr, temps[j], mask, kTwoSources);
    read.operands[1] = pattern(lanes[j]);
    if (!scEmitBinaryTempSourcesB(options, &read, cursor)) return 0;
  }
  ScInstr sub = *instr;
  sub.operandFlags = kTwoSources;
  sub.operands[0] = scTempSource(temps[0], 0, 1, 2, 3);
  sub.operands[1] = scTempSource(temps[1], 0, 1, 2, 3);
  // The modifier negates the second read, which turns the add into temps[0] - temps[1].
  sub.operands[1].modifier = 1;
  if (!scEmitBinary(&sub, kScWordAdd, cursor)) return 0;
  if (!(instr->result[0].modifiers & 1)) return 1;
  // The saturation once more on the result (its scale is not applied twice).
  ScInstr mov = *instr;
  mov.operandFlags = kScHasResult | kScHasSource0;
  // The add has already applied the scale, so it is cleared here; the saturate bit stays in the
  // copied result, and the move reads the result register back onto itself.
  mov.result[0].shiftScale = 0;
  mov.operands[0] = {};
  mov.operands[0].registerType = instr->result[0].registerType;
  mov.operands[0].registerNumber = instr->result[0].registerNumber;
  mov.operands[0].firstIndex = instr->result[0].firstIndex;
  for (uint32_t c = 0; c < 4; ++c) mov.operands[0].selector[c] = c;
  return scEmitMov(cursor, &mov);
}

uint32_t scLowerDsx(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) { return scLowerDerivative(o, i, c, 1, 0); }
uint32_t scLowerDsy(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) { return scLowerDerivative(o, i, c, 0, 0); }
uint32_t scLowerDerivRtx(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return scLowerDerivative(o, i, c, 1, 1);
}
uint32_t scLowerDerivRty(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return scLowerDerivative(o, i, c, 0, 1);
}

}  // namespace zticd
