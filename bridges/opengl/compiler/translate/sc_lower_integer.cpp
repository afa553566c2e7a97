// Lowering of the integer, bit, conversion, rounding and comparison
// operations, and of the private ids 101-104 that the program assembler
// writes.
#include "compiler/translate/sc_lower_integer.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kImmediateType = 37;
// Signed and unsigned forms share the same machine word in these lowerings; this flag tells them
// apart. It is ORed into the instruction at the cursor just before that instruction is emitted.
constexpr uint32_t kIntegerFlag = 0x8;
constexpr uint32_t kWordFloatCompare = 0xC0070818;
constexpr uint32_t kWordIntCompare = 0x82870920;
constexpr uint32_t kWordIntAdd = 0x868F0A00;
constexpr uint32_t kWordIntSub = 0x868F0A80;
constexpr uint32_t kWordNot = 0x828F0B00;
constexpr uint32_t kWordFloatToInt = 0xC0031329;
constexpr uint32_t kWordIntToFloat = 0xC2031328;
constexpr uint32_t kWordRcp = 0xC0031300;
constexpr uint32_t kWordRsq = 0xC0031301;
constexpr uint32_t kWordFrc = 0xC0031320;
constexpr uint32_t kWordRoundDown = 0xC0031327;
constexpr uint32_t kLiteralIntZero = 266;

bool vectorForm(const ScInstr* instr) { return instr->instrFlags & kScInstrVectorForm; }
// All four immediates and the word hold the same bits, so the zeroed selectors don't matter:
// whichever component is read gives `value`.
ScOperand replicatedLiteral(uint32_t value) {
  ScOperand o{};
  o.registerType = kImmediateType;
  for (uint32_t& v : o.immediate) v = value;
  o.word = value;
  return o;
}
// The major version sits in bits 8-15, so 0x0400 gives 4. An instruction without an owner gives 0
// and is treated as older than model 4.
uint32_t modelOf(const ScInstr* instr) { return instr->owner ? instr->owner->version >> 8 & 0xFF : 0; }

// One word, or its immediate form when source 1 is an immediate; the
// integer flag on signed forms. Constant sources the word cannot read are
// copied first.
uint32_t lowerBinary(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t word,
                     uint32_t immediateWord, bool isSigned) {
  ScInstr copy = *instr;
  // An `immediateWord` of 0 means there is no immediate form, and `word` is used for every source
  // type. Just source 1 is tested; an immediate in source 0 doesn't change the choice.
  const uint32_t w = immediateWord && copy.operands[1].registerType == kImmediateType ? immediateWord : word;
  // This works on the copy, so the caller's operands stay as they were. It must come before the
  // flag is set, because it may emit copies at the cursor and the flag has to land on the
  // operation itself.
  if (!scFixConstantSources(options, &copy, cursor, w)) return 0;
  if (isSigned) (*cursor)->flags |= kIntegerFlag;
  return scEmitBinary(&copy, w, cursor);
}

uint32_t lowerUnary(ScInstr* instr, ScMachineInstr** cursor, uint32_t word, bool isSigned) {
  if (isSigned) (*cursor)->flags |= kIntegerFlag;
  return scEmitUnary(instr, word, cursor);
}

ScInstr tempStep(const ScInstr* instr, uint32_t temp, uint32_t mask, uint32_t operandFlags) {
  return scTempStep(instr, temp, mask, operandFlags);
}
// The selectors are the identity, so each component reads what the earlier step wrote to that same
// component.
ScOperand tempSource(uint32_t temp) { return scTempSource(temp, 0, 1, 2, 3); }

bool signedCompareId(uint32_t id) {
  return id == 160 || id == 161 || id == 162 || id == 164 || id == 165 || id == 167;
}
// scLowerSetp treats these ids as integer compares from model 4 on, whereas the signed ids count
// in every model. An id in neither list gets the float compare.
bool unsignedCompareId(uint32_t id) {
  return id == 183 || id == 189 || id == 207 || id == 208 || id == 211 || id == 212;
}

}  // namespace

uint32_t scLowerIadd(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return lowerBinary(o, i, c, kWordIntAdd, 0x864B1100, true);
}
uint32_t scLowerIshl(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return lowerBinary(o, i, c, 0x8287090A, 0x82431029, false);
}
// Differs from scLowerUshr in the integer flag alone, which makes the shift copy the sign bit:
// 0x80000000 shifted right by 31 gives 0xFFFFFFFF here and 1 there.
uint32_t scLowerIshr(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return lowerBinary(o, i, c, 0x8287090B, 0x8243102A, true);
}
uint32_t scLowerUshr(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return lowerBinary(o, i, c, 0x8287090B, 0x8243102A, false);
}
// The flag decides the order of the values: of 0xFFFFFFFF and 1, the signed maximum is 1 and the
// unsigned one is 0xFFFFFFFF.
uint32_t scLowerImax(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return lowerBinary(o, i, c, 0x8287090D, 0x82431032, true);
}
uint32_t scLowerUmax(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return lowerBinary(o, i, c, 0x8287090D, 0x82431032, false);
}
uint32_t scLowerImin(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return lowerBinary(o, i, c, 0x8287090E, 0x82431033, true);
}
uint32_t scLowerUmin(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return lowerBinary(o, i, c, 0x8287090E, 0x82431033, false);
}
// The bitwise operations pass 0 as the immediate word, so an immediate source 1 goes through the
// ordinary word.
uint32_t scLowerAnd(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return lowerBinary(o, i, c, 0x828F0B40, 0, false);
}
uint32_t scLowerOr(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return lowerBinary(o, i, c, 0x828F0B80, 0, false);
}
uint32_t scLowerXor(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return lowerBinary(o, i, c, 0x828F0BC0, 0, false);
}

uint32_t scLowerIneg(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  // 0 - x: the operand moves to source 1, the literal 0 takes source 0.
  ScInstr sub = *instr;
  // The flags are a bit set: 1 for the result, 8, 0x10 and 0x20 for sources 0, 1 and 2. The
  // incoming instruction has one source, so source 1 must be announced here.
  sub.operandFlags = 0x19;
  sub.operands[1] = instr->operands[0];
  if (!scEmitWithImmediate(0, &sub, kLiteralIntZero, 0, 0, 0, 0, 0, cursor, 0)) return 0;
  (*cursor)->flags |= kIntegerFlag;
  return scEmitBinary(&sub, kWordIntSub, cursor);
}

uint32_t scLowerNot(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScInstr copy = *instr;
  copy.operandFlags = 25;
  // The word takes two sources, so the operand is given twice. This replaces whatever source 1
  // held, including the immediate that scPrepareNot puts there.
  copy.operands[1] = copy.operands[0];
  return scEmitBinary(&copy, kWordNot, cursor);
}

uint32_t scPrepareNot(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScOperand& s1 = instr->operands[1];
  // Clearing the whole operand first leaves no stale selectors, modifier or index beside the new
  // type.
  s1 = {};
  s1.registerType = kImmediateType;
  return 1;
}

uint32_t scLowerFtoi(ScCompileOptions*, ScInstr* i, ScMachineInstr** c) { return lowerUnary(i, c, kWordFloatToInt, true); }
uint32_t scLowerFtou(ScCompileOptions*, ScInstr* i, ScMachineInstr** c) {
  return lowerUnary(i, c, kWordFloatToInt, false);
}
uint32_t scLowerItof(ScCompileOptions*, ScInstr* i, ScMachineInstr** c) { return lowerUnary(i, c, kWordIntToFloat, true); }
uint32_t scLowerUtof(ScCompileOptions*, ScInstr* i, ScMachineInstr** c) {
  return lowerUnary(i, c, kWordIntToFloat, false);
}
uint32_t scLowerRoundNe(ScCompileOptions*, ScInstr* i, ScMachineInstr** c) { return lowerUnary(i, c, 0xC0031324, false); }
uint32_t scLowerRoundZ(ScCompileOptions*, ScInstr* i, ScMachineInstr** c) { return lowerUnary(i, c, 0xC0031325, false); }
uint32_t scLowerRoundPi(ScCompileOptions*, ScInstr* i, ScMachineInstr** c) { return lowerUnary(i, c, 0xC0031326, false); }
uint32_t scLowerRoundNi(ScCompileOptions*, ScInstr* i, ScMachineInstr** c) {
  return lowerUnary(i, c, kWordRoundDown, false);
}

uint32_t scLowerSqrt(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  // 1 / (1 / sqrt x)
  const uint32_t t = scNewTempRegister(instr->owner);
  // The intermediate goes to a temporary, so the destination is written by the last step alone,
  // with the instruction's own mask and modifiers. For x = 4 the steps give 0.5, then 2.
  ScInstr rsq = tempStep(instr, t, instr->result[0].writeMask, 0x9);
  if (!scEmitUnary(&rsq, kWordRsq, cursor)) return 0;
  ScInstr rcp = *instr;
  rcp.operands[0] = tempSource(t);
  return scEmitUnary(&rcp, kWordRcp, cursor);
}

uint32_t scLowerDiv(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  const uint32_t t = scNewTempRegister(instr->owner);
  // a / b is built as a * (1 / b): 6 / 2 becomes 6 * 0.5. The reciprocal is taken of all four
  // components, and the multiply then applies the instruction's own write mask.
  ScInstr rcp = tempStep(instr, t, 0xF, 0x9);
  rcp.operands[0] = instr->operands[1];
  if (!scLowerRcp(options, &rcp, cursor)) return 0;
  ScInstr mul = *instr;
  mul.operandFlags = 0x19;
  mul.operands[1] = tempSource(t);
  return scEmitBinary(&mul, kScWordMul, cursor);
}

uint32_t scLowerDp2(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerDotProduct(options, instr, cursor, 143);
}

uint32_t scLowerSetp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  const uint32_t id = instr->opcodeId;
  // Signed ids are settled first and return with the integer flag set. The integer compare chosen
  // further down is emitted without it, which makes that compare unsigned.
  if (signedCompareId(id)) {
    (*cursor)->flags |= kIntegerFlag;
    return scEmitBinary(instr, kWordIntCompare, cursor);
  }
  ScInstr copy = *instr;
  // The model matters for the unsigned ids: id 183 compares integers at version 0x0400 but floats
  // at 0x0300.
  const uint32_t word = modelOf(instr) >= 4 && unsignedCompareId(id) ? kWordIntCompare : kWordFloatCompare;
  return scEmitBinaryFixSources(options, &copy, cursor, word);
}

uint32_t scLowerFloorToInt(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  // The rounded float goes into the result register itself, which the conversion then reads, so no
  // temporary is needed. For -1.5 the register holds -2.0, then the integer -2.
  if (!scEmitUnary(instr, kWordRoundDown, cursor)) return 0;
  ScInstr convert = *instr;
  // Starting from an empty operand drops the source's modifier, which the rounding step has
  // already applied; keeping it would apply it twice.
  convert.operands[0] = {};
  convert.operands[0].registerType = instr->result[0].registerType;
  convert.operands[0].registerNumber = instr->result[0].registerNumber;
  convert.operands[0].firstIndex = instr->result[0].firstIndex;
  for (uint32_t c = 0; c < 4; ++c) convert.operands[0].selector[c] = c;
  (*cursor)->flags |= kIntegerFlag;
  return scEmitUnary(&convert, kWordFloatToInt, cursor);
}

uint32_t scLowerDph(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // S0.xyz . S1.xyz + S1.w; the scalar form sums the three products in
  // steps as DP3 does (its one dot word multiplies one component only).
  const uint32_t t = scNewTempRegister(instr->owner);
  // The vector form fills every component the result needs, while the scalar form leaves the sum
  // in the temporary's x alone.
  ScInstr dot = tempStep(instr, t, vectorForm(instr) ? instr->result[0].writeMask : 0x1, 0x19);
  if (!scLowerDotProduct(options, &dot, cursor, 8)) return 0;
  ScInstr add = *instr;
  add.operandFlags = 0x19;
  add.operands[0] = tempSource(t);
  // In the scalar form the other components of the temporary hold nothing, so every result
  // component must read x.
  if (!vectorForm(instr))
    for (uint32_t c = 0; c < 4; ++c) add.operands[0].selector[c] = 0;
  // Selector 3 says where the source's w comes from, so a swizzled source 1 still adds the right
  // component. With S0.xyz = (1, 2, 3) and S1 = (4, 5, 6, 7) the result is 32 + 7 = 39.
  for (uint32_t c = 0; c < 4; ++c) add.operands[1].selector[c] = instr->operands[1].selector[3];
  return scEmitBinary(&add, kScWordAdd, cursor);
}

uint32_t scLowerFloor(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  // x - frac(x)
  const uint32_t t = scNewTempRegister(instr->owner);
  ScInstr frc = tempStep(instr, t, instr->result[0].writeMask, 0x9);
  if (!scEmitUnary(&frc, kWordFrc, cursor)) return 0;
  ScInstr add = *instr;
  add.operandFlags = 0x19;
  add.operands[1] = tempSource(t);
  // Modifier 1 negates the temporary, turning the add into x - frac(x). For x = -1.25 the fraction
  // is 0.75 and the result -2.
  add.operands[1].modifier = 1;
  return scEmitBinary(&add, kScWordAdd, cursor);
}

// The extended swizzle: source 0's selector c names x-w (0-3), zero (4) or
// one (5), and bit 4 negates it. The components read from the register are
// multiply-adds by 1 or -1 with the addend -0 (exact for every value, the
// sign of a zero kept), one per sign; the constant components are moves of
// literals, one per value. Constant-type sources are first copied into
// temporaries, and so is a source read by both signs, since the first
// multiply-add may write what the second reads.
uint32_t scLowerInternal104(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScInstr copy = *instr;
  const uint32_t mask = copy.result[0].writeMask & 0xF;
  uint32_t bySign[2] = {0, 0};
  uint32_t byValue[4] = {0, 0, 0, 0};  // 0, -0, 1, -1
  ScOperand source = copy.operands[0];
  for (uint32_t c = 0; c < 4; ++c) {
    const uint32_t selector = instr->operands[0].selector[c];
    // For example, selector 0x12 is z negated, and 0x15 is the constant one negated, which lands
    // in byValue[3].
    const uint32_t k = selector & 7, negated = selector >> 4 & 1;
    // Constant components get selector 0 as a valid placeholder, since 4 and 5 name no register
    // component. The write masks keep the multiply-adds from writing those components.
    source.selector[c] = k < 4 ? k : 0;
    if (!(mask >> c & 1)) continue;
    if (k < 4)
      bySign[negated] |= 1u << c;
    else
      byValue[(k == 5 ? 2 : 0) + negated] |= 1u << c;
  }
  copy.operands[0] = source;
  const uint32_t type = source.registerType;
  // A swizzle made of constants alone reads no register and needs no copy. An example of the
  // mixed-sign case is r0.xy = (r0.y, -r0.x): the first multiply-add overwrites r0.x, which the
  // second still needs.
  if ((bySign[0] || bySign[1]) && (type == 2 || type == 43 || type == 44 || (bySign[0] && bySign[1])) &&
      !scCopySourceToTemp(options, &copy, 0, cursor))
    return 0;
  constexpr uint32_t kScale[2] = {0x3F800000, 0xBF800000};
  // The order must match the index into byValue: zero or one picks the pair, the sign picks the
  // entry within it.
  constexpr uint32_t kValue[4] = {0x00000000, 0x80000000, 0x3F800000, 0xBF800000};
  for (uint32_t n = 0; n < 2; ++n) {
    if (!bySign[n]) continue;
    ScInstr mad = copy;
    mad.operandFlags = 0x39;  // the result and three sources
    mad.result[0].writeMask = bySign[n];
    mad.operands[1] = replicatedLiteral(kScale[n]);
    // With an addend of +0, an input of -0 would come out as +0; adding -0 leaves both zeros
    // unchanged.
    mad.operands[2] = replicatedLiteral(0x80000000);
    if (!scLowerMad(options, &mad, cursor)) return 0;
  }
  // The moves come after the multiply-adds because the destination may be the source register: in
  // r0.xy = (0, r0.x), writing the 0 first would destroy the value y needs.
  for (uint32_t v = 0; v < 4; ++v) {
    if (!byValue[v]) continue;
    ScInstr mov = copy;
    // The copy still carries the swizzle's own id and source, so it is rewritten as a plain
    // one-source move before scLowerMov sees it.
    mov.opcodeId = 1;
    mov.operandFlags = kScHasResult | kScHasSource0;
    mov.result[0].writeMask = byValue[v];
    mov.operands[0] = replicatedLiteral(kValue[v]);
    if (!scLowerMov(options, &mov, cursor)) return 0;
  }
  // An empty write mask also ends here, with success and nothing emitted.
  return 1;
}

}  // namespace zticd
