// Lowering of the extended operations 643-675. Each handler works on
// private copies of the instruction: a step into a new temporary is not
// predicated and has no result modifier; a step writing the result keeps
// the instruction's predication and modifier unless said otherwise.
// Booleans of the extended comparisons are all ones for true, 0 for false.
#include "compiler/translate/sc_lower_extended.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_compare_mask.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/translate/sc_lower_d3d10_arith.h"
#include "compiler/translate/sc_lower_integer.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kOneSource = kScHasResult | kScHasSource0;  // 0x9
// Bit 0 stands for the result and bits 3, 4 and 5 for sources 0, 1 and 2, so 0x19 is a result with
// two sources and 0x39 adds the third. A step copied from the instruction has to set these flags,
// or a source it does not use would still be marked present.
constexpr uint32_t kTwoSources = 0x19;
constexpr uint32_t kThreeSources = 0x39;
constexpr uint32_t kNullType = 46;

// Entries of kScLiteralTable, counted from 256. The handlers pass the component as a number, 0 for
// x up to 3 for w, so a change to one of these table rows changes their results too.
constexpr uint32_t kLiteralOne = 256;        // x: 1.0
constexpr uint32_t kLiteralZero = 258;       // y: 3.0, z: 0.0
constexpr uint32_t kLiteralCircle = 261;     // w: ln 2
constexpr uint32_t kLiteralExponent = 262;   // x: log2(e), y: -1.0, z: -2.0
constexpr uint32_t kLiteralIntegers = 263;   // w: all ones
constexpr uint32_t kLiteralSignBits = 265;   // x: 0x7fffffff, y: 0x80000000

constexpr uint32_t kWordLog = 0xC0031302;
constexpr uint32_t kWordExp = 0xC0031303;
constexpr uint32_t kWordRoundDown = 0xC0031327;
constexpr uint32_t kWordClampBelow = 0xC0070806;  // max(s0, 0), then the smaller of it and s1
constexpr uint32_t kWordAnd = 0x828F0B40;
constexpr uint32_t kWordOr = 0x828F0B80;
constexpr uint32_t kWordXor = 0x828F0BC0;
constexpr uint32_t kAbsoluteModifier = 11;
// Conditions are bit sets: 1 greater, 2 equal, 4 less. Less or equal is therefore 4 + 2 = 6.
constexpr uint32_t kCompareGreater = 1;
constexpr uint32_t kCompareEqual = 2;
constexpr uint32_t kCompareLess = 4;
constexpr uint32_t kCompareLessEqual = 6;
constexpr uint32_t kIdIntegerEqual = 160;
constexpr uint32_t kIdDp3 = 8, kIdDp4 = 9, kIdDp2 = 143;
// The host's option bit that smooth step clears for the rest of the compile.
constexpr uint32_t kOptionsASmoothStepCleared = 0x80000;

// The second byte of the version, so 0x0400 gives 4. An instruction without an owner counts as 0,
// below the limit of 4 that the exponential and the logarithm test for.
uint32_t modelOf(const ScInstr* instr) { return instr->owner ? instr->owner->version >> 8 & 0xFF : 0; }
bool vectorForm(const ScInstr* instr) { return instr->instrFlags & kScInstrVectorForm; }
// A constant-class source read without relative addressing: the copy into
// a temporary reads the register itself, so a relative read stays as it is.
bool plainConstant(const ScOperand& o) {
  const uint32_t t = o.registerType;
  return (t == 2 || t == 7 || t == 14 || t == 43 || t == 44 || t == 49) && !(o.flags & kScOperandRelative);
}

ScOperand whole(uint32_t temp) { return scTempSource(temp, 0, 1, 2, 3); }
ScOperand lane(uint32_t temp, uint32_t c) { return scTempSource(temp, c, c, c, c); }
// Takes the operand by value, so the instruction's own source is left alone. The new modifier is
// derived from the old one instead of replacing it outright.
ScOperand negated(ScOperand o) {
  o.modifier = scNegateSourceModifier(o.modifier);
  return o;
}

// The copy still carries the instruction's sources, and many steps below set only the operand that
// differs. An operand a step does not mention is S0 or S1 of the instruction.
ScInstr tempStep(const ScInstr* instr, uint32_t temp, uint32_t mask, uint32_t operandFlags) {
  return scTempStep(instr, temp, mask, operandFlags);
}
// A step writing result k (`mask` of it) with the instruction's
// predication and modifier.
ScInstr resultStep(const ScInstr* instr, uint32_t k, uint32_t mask, uint32_t operandFlags) {
  // Starts from a full copy so that predication and untouched sources carry over. Result k moves
  // into slot 0, where the emitters of a single result look for it; its modifiers come along and
  // only the mask is replaced.
  ScInstr step = *instr;
  step.operandFlags = operandFlags;
  step.result[0] = instr->result[k];
  step.result[0].writeMask = mask;
  return step;
}

// MOV temp.mask = literal `entry` component c.
uint32_t movLiteral(ScCompileOptions* options, const ScInstr* instr, uint32_t temp, uint32_t mask, uint32_t entry,
                    uint32_t c, ScMachineInstr** cursor) {
  // scEmitWithImmediate loads the literal into a temporary of its own and points source 0 at it;
  // the MOV then spreads that one component over the mask. Both calls emit code, so the load has
  // to come first.
  ScInstr mov = tempStep(instr, temp, mask, kOneSource);
  mov.opcodeId = 1;
  return scEmitWithImmediate(0, &mov, entry, 0, c, c, c, c, cursor, 0) && scLowerMov(options, &mov, cursor);
}

// One binary emission of `word` with source 1 the literal `entry`
// component c.
uint32_t withLiteral(ScInstr* step, uint32_t entry, uint32_t c, uint32_t word, ScMachineInstr** cursor) {
  step->operands[1] = {};  // nothing of the former source (an immediate word, hints) carries over
  // Each call takes a fresh temporary for the literal and loads it ahead of the operation that
  // reads it. Source 0 stays as the caller set it.
  return scEmitWithImmediate(1, step, entry, 0, c, c, c, c, cursor, 0) && scEmitBinary(step, word, cursor);
}

// MOV D = t.xxxx with the instruction's predication and no modifier.
uint32_t copyLaneX(ScCompileOptions* options, const ScInstr* instr, uint32_t t, ScMachineInstr** cursor) {
  // The one computed lane is repeated in all four selectors, so each component in D's mask
  // receives the same value.
  ScInstr mov = resultStep(instr, 0, instr->result[0].writeMask, kOneSource);
  mov.opcodeId = 1;
  mov.result[0].modifiers = 0;
  mov.operands[0] = lane(t, 0);
  return scLowerMov(options, &mov, cursor);
}

}  // namespace

uint32_t scLowerInternal643(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // e^S0 = 2^(S0 * log2(e)).
  ScInstr in = *instr;
  // The copy redirects source 0 of the private instruction, so the caller's operand stays as it
  // was. The later steps have to be built from `in`, not from instr, to read the temporary.
  if (plainConstant(in.operands[0]) && !scCopySourceToTemp(options, &in, 0, cursor)) return 0;
  const uint32_t t = scNewTempRegister(in.owner);
  // From model 4 on, each component is computed separately under D's own mask. For S0 = 1 the
  // product is 1.4427, and 2^1.4427 gives 2.718.
  if (modelOf(&in) >= 4) {
    ScInstr mul = tempStep(&in, t, in.result[0].writeMask, kTwoSources);
    mul.opcodeId = 5;
    if (!withLiteral(&mul, kLiteralExponent, 0, kScWordMul, cursor)) return 0;
    ScInstr exp = resultStep(&in, 0, in.result[0].writeMask, kOneSource);
    // t was written only in the lanes of D's mask, and the identity selectors read those same
    // lanes back.
    exp.operands[0] = whole(t);
    return scEmitUnary(&exp, kWordExp, cursor);
  }
  // One component: t.x = 2^(S0.x' * log2(e)), then copied into D.
  ScInstr mul = tempStep(&in, t, 1, kTwoSources);
  mul.opcodeId = 5;
  if (!withLiteral(&mul, kLiteralExponent, 0, kScWordMul, cursor)) return 0;
  // Reads the product from t.x and overwrites it with the power; the product is not needed again.
  ScInstr exp = tempStep(&in, t, 1, kOneSource);
  exp.operands[0] = lane(t, 0);
  if (!scEmitUnary(&exp, kWordExp, cursor)) return 0;
  return copyLaneX(options, &in, t, cursor);
}

uint32_t scLowerInternal644(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // ln S0 = log2(S0) * ln 2.
  const uint32_t t = scNewTempRegister(instr->owner);
  // Computed per component: for S0 = 8 the logarithm is 3, and 3 * 0.6931 gives 2.079.
  if (modelOf(instr) >= 4) {
    ScInstr log = tempStep(instr, t, instr->result[0].writeMask, kOneSource);
    if (!scEmitUnary(&log, kWordLog, cursor)) return 0;
    ScInstr mul = resultStep(instr, 0, instr->result[0].writeMask, kTwoSources);
    mul.opcodeId = 5;
    mul.operands[0] = whole(t);
    return withLiteral(&mul, kLiteralCircle, 3, kScWordMul, cursor);
  }
  // One component of log2|S0.x'|, the result modifier on the logarithm.
  ScInstr log = tempStep(instr, t, 1, kOneSource);
  log.result[0].modifiers = instr->result[0].modifiers;
  // Replaces whatever modifier the source had, so S0 and -S0 lead to the same logarithm.
  log.operands[0].modifier = kAbsoluteModifier;
  if (!scEmitUnary(&log, kWordLog, cursor)) return 0;
  ScInstr mul = tempStep(instr, t, 1, kTwoSources);
  mul.opcodeId = 5;
  mul.operands[0] = lane(t, 0);
  if (!withLiteral(&mul, kLiteralCircle, 3, kScWordMul, cursor)) return 0;
  return copyLaneX(options, instr, t, cursor);
}

uint32_t scLowerInternal645(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // (S0 > 0 ? 1.0 : 0) | (S0 < 0 ? -1.0 : 0): the two never both hold, and
  // -0.0 and NaN give 0.0.
  ScCompileState* s = instr->owner;
  const uint32_t mask = instr->result[0].writeMask;
  // The register `zero` serves twice: it holds 0.0 for both comparisons and then receives the
  // outcome of the second one.
  const uint32_t zero = scNewTempRegister(s), positive = scNewTempRegister(s);
  if (!movLiteral(options, instr, zero, 0xF, kLiteralZero, 2, cursor)) return 0;
  ScInstr above = tempStep(instr, positive, mask, kTwoSources);
  above.operands[1] = whole(zero);
  if (!scLowerCompareToMaskLiteral(options, &above, cursor, kCompareGreater, kLiteralOne, 0)) return 0;
  // Has to follow the comparison above, because it overwrites the zeros that both of them read.
  ScInstr below = tempStep(instr, zero, mask, kTwoSources);
  below.operands[1] = whole(zero);
  if (!scLowerCompareToMaskLiteral(options, &below, cursor, kCompareLess, kLiteralExponent, 1)) return 0;
  // At most one side has any bits set, so the OR passes the float pattern through unchanged. For
  // S0 = -3, positive is 0 and zero holds 0xBF800000, which gives -1.0.
  ScInstr join = resultStep(instr, 0, mask, kTwoSources);
  join.operands[0] = whole(positive);
  join.operands[1] = whole(zero);
  return scEmitBinary(&join, kWordOr, cursor);
}

uint32_t scLowerInternal646(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // S0 - S1 * floor(S0 / S1).
  ScCompileState* s = instr->owner;
  const uint32_t t = scNewTempRegister(s);
  // The copy still names S0 and S1, so this divides the instruction's own sources. The temporaries
  // are computed in all four lanes; only the last step is limited to D's mask.
  ScInstr div = tempStep(instr, t, 0xF, kTwoSources);
  if (!scLowerDiv(options, &div, cursor)) return 0;
  const uint32_t u = scNewTempRegister(s);
  // Rounding down, not toward zero, makes the result follow the sign of S1. For S0 = -5 and S1 = 3
  // the quotient -1.67 becomes -2, the product is -6, and -5 + 6 gives 1.
  ScInstr floor = tempStep(instr, u, 0xF, kOneSource);
  floor.operands[0] = whole(t);
  if (!scEmitUnary(&floor, kWordRoundDown, cursor)) return 0;
  // The quotient in t is finished with once its floor is in u, so t is reused for the product.
  ScInstr mul = tempStep(instr, t, 0xF, kTwoSources);
  mul.opcodeId = 5;
  mul.operands[0] = instr->operands[1];
  mul.operands[1] = whole(u);
  if (!scEmitBinary(&mul, kScWordMul, cursor)) return 0;
  // Source 0 is still S0. No earlier step writes D, so the sources keep their values up to here
  // even when D is the same register as one of them.
  ScInstr add = resultStep(instr, 0, instr->result[0].writeMask, kTwoSources);
  add.opcodeId = 2;
  add.operands[1] = negated(whole(t));
  return scEmitBinary(&add, kScWordAdd, cursor);
}

uint32_t scLowerInternal647(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  // S0 + (S1 - S0) * S2.
  ScCompileState* s = instr->owner;
  const uint32_t mask = instr->result[0].writeMask;
  const uint32_t t = scNewTempRegister(s), u = scNewTempRegister(s);
  // Source 1 is left as S1, so this forms -S0 + S1. With S0 = 2, S1 = 6 and S2 = 0.25 the three
  // steps give 4, then 1, then 3.
  ScInstr diff = tempStep(instr, t, mask, kTwoSources);
  diff.opcodeId = 2;
  diff.operands[0] = negated(instr->operands[0]);
  if (!scEmitBinary(&diff, kScWordAdd, cursor)) return 0;
  ScInstr mul = tempStep(instr, u, mask, kTwoSources);
  mul.opcodeId = 5;
  mul.operands[0] = whole(t);
  // The third source moves into slot 1, because the flags of a two-source step leave slot 2 out.
  mul.operands[1] = instr->operands[2];
  if (!scEmitBinary(&mul, kScWordMul, cursor)) return 0;
  ScInstr add = resultStep(instr, 0, mask, kTwoSources);
  add.opcodeId = 2;
  add.operands[1] = whole(u);
  return scEmitBinary(&add, kScWordAdd, cursor);
}

uint32_t scLowerInternal648(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // S0 <= S1 ? 1.0 : 0.0 (the edge first).
  ScInstr step = *instr;
  // The copy keeps predication and result modifier, and S0 and S1 are compared as they stand.
  // Equality counts as true, so a value exactly on the edge gives 1.0.
  step.operandFlags = kTwoSources;
  return scLowerCompareToMaskLiteral(options, &step, cursor, kCompareLessEqual, kLiteralOne, 0);
}

uint32_t scLowerInternal649(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // b = (S2 - S0) / (S1 - S0) limited to [0, 1]; D = b * b * (3 - 2b).
  if (options) options->optionsA &= ~kOptionsASmoothStepCleared;
  ScCompileState* s = instr->owner;
  // a holds the width, then the ratio, then the polynomial. b holds the offset, then the limited
  // ratio, which must survive until the last multiply. c and d hold -2.0 and 3.0.
  const uint32_t a = scNewTempRegister(s), b = scNewTempRegister(s), c = scNewTempRegister(s),
                 d = scNewTempRegister(s);
  // Source 1 is S1 from the copy, so this is S1 - S0.
  ScInstr width = tempStep(instr, a, 0xF, kTwoSources);
  width.opcodeId = 2;
  width.operands[0] = negated(instr->operands[0]);
  if (!scEmitBinary(&width, kScWordAdd, cursor)) return 0;
  ScInstr offset = tempStep(instr, b, 0xF, kTwoSources);
  offset.opcodeId = 2;
  offset.operands[0] = negated(instr->operands[0]);
  offset.operands[1] = instr->operands[2];
  if (!scEmitBinary(&offset, kScWordAdd, cursor)) return 0;
  // Reads the width from a and overwrites it with the ratio. With S0 = 0, S1 = 2 and S2 = 0.5 this
  // is 0.5 / 2 = 0.25.
  ScInstr ratio = tempStep(instr, a, 0xF, kTwoSources);
  ratio.operands[0] = whole(b);
  ratio.operands[1] = whole(a);
  if (!scLowerDiv(options, &ratio, cursor)) return 0;
  // The word raises the ratio to at least 0 and then takes the smaller of it and 1.0, which covers
  // both ends in one operation. Without it a value outside the edges would follow the cubic
  // instead of staying at 0 or 1.
  ScInstr clamp = tempStep(instr, b, 0xF, kTwoSources);
  clamp.operands[0] = whole(a);
  if (!withLiteral(&clamp, kLiteralOne, 0, kWordClampBelow, cursor)) return 0;
  if (!movLiteral(options, instr, c, 0xF, kLiteralExponent, 2, cursor) ||
      !movLiteral(options, instr, d, 0xF, kLiteralZero, 1, cursor))
    return 0;
  // a = b * -2 + 3. For b = 0.25 this is 2.5, and the two multiplies below turn it into 0.625 and
  // then 0.15625.
  ScInstr mad = tempStep(instr, a, 0xF, kThreeSources);
  mad.opcodeId = 4;
  mad.operands[0] = whole(b);
  mad.operands[1] = whole(c);
  mad.operands[2] = whole(d);
  if (!scLowerMad(options, &mad, cursor)) return 0;
  ScInstr square = tempStep(instr, a, 0xF, kTwoSources);
  square.opcodeId = 5;
  square.operands[0] = whole(a);
  square.operands[1] = whole(b);
  if (!scEmitBinary(&square, kScWordMul, cursor)) return 0;
  ScInstr mul = resultStep(instr, 0, instr->result[0].writeMask, kTwoSources);
  mul.opcodeId = 5;
  mul.operands[0] = whole(a);
  mul.operands[1] = whole(b);
  return scEmitBinary(&mul, kScWordMul, cursor);
}

namespace {

// S0 * 1/sqrt(S0 . S0) over the `lanes` components (xy, xyz or xyzw) the
// dot product `id` takes.
uint32_t normalise(ScCompileOptions* options, ScInstr* instr, uint32_t id, uint32_t lanes, ScMachineInstr** cursor) {
  ScInstr in = *instr;
  // The source is read three times, twice by the dot product and once by the final multiply, and
  // one copy serves them all. An instruction in vector form goes without it.
  if (!vectorForm(&in) && plainConstant(in.operands[0]) && !scCopySourceToTemp(options, &in, 0, cursor)) return 0;
  const uint32_t t = scNewTempRegister(in.owner);
  ScInstr dot = tempStep(&in, t, 1, kTwoSources);
  dot.opcodeId = id;
  // Both sources are the same operand, selectors and modifier included, which puts the squared
  // length in t.x. For (3, 4) that is 25; the reciprocal root is 0.2 and the multiply gives (0.6,
  // 0.8).
  dot.operands[1] = in.operands[0];
  if (!scLowerDotProduct(options, &dot, cursor, id)) return 0;
  ScInstr rsq = tempStep(&in, t, 1, kOneSource);
  rsq.opcodeId = 7;
  rsq.operands[0] = lane(t, 0);
  if (!scLowerRsq(options, &rsq, cursor)) return 0;
  // Components of D outside the lanes of the dot product are not written, even when the write mask
  // names them.
  const uint32_t mask = in.result[0].writeMask & lanes;
  // With no lane left there is nothing to scale, and this counts as success.
  if (!mask) return 1;
  ScInstr mul = resultStep(&in, 0, mask, kTwoSources);
  mul.opcodeId = 5;
  mul.operands[1] = lane(t, 0);
  return scEmitBinary(&mul, kScWordMul, cursor);
}

// D = a.x op a.y op a.z op a.w for a = (S0 == all ones) per component.
uint32_t reduceBooleans(ScCompileOptions* options, ScInstr* instr, uint32_t word, ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  // b first holds the all-ones pattern for the comparison and afterwards the running result, of
  // which only the x lane is read.
  const uint32_t a = scNewTempRegister(s), b = scNewTempRegister(s);
  if (!movLiteral(options, instr, b, 0xF, kLiteralIntegers, 3, cursor)) return 0;
  ScInstr equal = tempStep(instr, a, 0xF, kTwoSources);
  // Compared as integers, because all ones read as a float is a NaN and would not equal itself. A
  // component is true only with every bit set; an integer 1 or a float 1.0 counts as false.
  equal.opcodeId = kIdIntegerEqual;
  equal.operands[1] = whole(b);
  if (!scLowerCompareToMask(options, &equal, cursor, kCompareEqual)) return 0;
  // One instruction serves two folds and writes b.x both times: a.x op a.y, then b.x op a.z. All
  // four selected components of S0 take part, so a shorter vector has to repeat its own components
  // in the selectors.
  ScInstr fold = tempStep(instr, b, 1, kTwoSources);
  fold.operands[0] = lane(a, 0);
  fold.operands[1] = lane(a, 1);
  if (!scEmitBinary(&fold, word, cursor)) return 0;
  fold.operands[0] = lane(b, 0);
  fold.operands[1] = lane(a, 2);
  if (!scEmitBinary(&fold, word, cursor)) return 0;
  // The last fold brings in a.w and puts the same boolean into each component of D's mask. For S0
  // = (0, all ones, 0, 0) the OR gives all ones and the AND gives 0.
  ScInstr last = resultStep(instr, 0, instr->result[0].writeMask, kTwoSources);
  last.operands[0] = lane(b, 0);
  last.operands[1] = lane(a, 3);
  return scEmitBinary(&last, word, cursor);
}

// One binary emission of each word on the instruction's own operands.
uint32_t words(ScInstr* instr, uint32_t first, uint32_t second, ScMachineInstr** cursor) {
  // Emits from the caller's instruction, not from a copy. A second word of 0 means there is none;
  // otherwise it follows only when the first succeeded, with the same result and sources.
  const uint32_t answer = scEmitBinary(instr, first, cursor);
  return second && answer ? scEmitBinary(instr, second, cursor) : answer;
}

}  // namespace

uint32_t scLowerInternal651(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // The lane mask has to agree with the dot product: 0x3 is xy for the two-component one, and the
  // next two functions widen both together.
  return normalise(options, instr, kIdDp2, 0x3, cursor);
}
uint32_t scLowerInternal652(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return normalise(options, instr, kIdDp3, 0x7, cursor);
}
uint32_t scLowerInternal653(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return normalise(options, instr, kIdDp4, 0xF, cursor);
}
// True when at least one component of S0 is all ones.
uint32_t scLowerInternal654(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return reduceBooleans(options, instr, kWordOr, cursor);
}
// True only when all four selected components of S0 are all ones.
uint32_t scLowerInternal655(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return reduceBooleans(options, instr, kWordAnd, cursor);
}

uint32_t scLowerInternal660(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return words(instr, 0x80070900, 0, cursor);
}
uint32_t scLowerInternal661(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return words(instr, 0x80070901, 0, cursor);
}
uint32_t scLowerInternal662(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return words(instr, 0x80070902, 0x80070903, cursor);
}
uint32_t scLowerInternal663(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return words(instr, 0x82031003, 0x82031004, cursor);
}
uint32_t scLowerInternal665(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return words(instr, 0x80070908, 0, cursor);
}
uint32_t scLowerInternal667(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return words(instr, 0x80070909, 0, cursor);
}
uint32_t scLowerInternal668(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  // Limits S0 to the range from 0 up to S1: with S1 = 5, -2 gives 0 and 7 gives 5.
  return words(instr, kWordClampBelow, 0, cursor);
}
uint32_t scLowerInternal669(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return words(instr, 0x8287090C, 0, cursor);
}
uint32_t scLowerInternal674(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return words(instr, 0x82031028, 0, cursor);
}

uint32_t scLowerInternal675(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // Sign-and-magnitude division: the magnitudes divided as unsigned
  // numbers, quotient and remainder both given the quotient's sign bit.
  ScCompileState* s = instr->owner;
  uint32_t magnitude[2], sign[2];
  for (uint32_t k = 0; k < 2; ++k) {
    // Source k is split by two masks, bit 31 into sign[k] and the other 31 bits into magnitude[k].
    // For -7 / 2 the first source is 0x80000007, so its magnitude is 7 and its sign word
    // 0x80000000.
    magnitude[k] = scNewTempRegister(s);
    sign[k] = scNewTempRegister(s);
    ScInstr low = tempStep(instr, magnitude[k], 0xF, kTwoSources);
    low.operands[0] = instr->operands[k];
    if (!withLiteral(&low, kLiteralSignBits, 0, kWordAnd, cursor)) return 0;
    ScInstr high = tempStep(instr, sign[k], 0xF, kTwoSources);
    high.operands[0] = instr->operands[k];
    if (!withLiteral(&high, kLiteralSignBits, 1, kWordAnd, cursor)) return 0;
  }
  const uint32_t q = scNewTempRegister(s), r = scNewTempRegister(s);
  ScInstr divide = tempStep(instr, q, 0xF, kTwoSources);
  // The second result starts as a copy of the first so that type and mask agree; only the register
  // differs. The quotient goes to q and the remainder to r.
  divide.result[1] = divide.result[0];
  divide.result[1].registerNumber = r;
  divide.operands[0] = whole(magnitude[0]);
  divide.operands[1] = whole(magnitude[1]);
  if (!scLowerUnsignedDivide(options, &divide, cursor)) return 0;
  // Bit 31 survives the XOR only when the two signs differ, and the other bits are 0 in both
  // words. sign[0] is overwritten and from here on holds the sign of both results.
  ScInstr flip = tempStep(instr, sign[0], 0xF, kTwoSources);
  flip.operands[0] = whole(sign[0]);
  flip.operands[1] = whole(sign[1]);
  if (!scEmitBinary(&flip, kWordXor, cursor)) return 0;
  const uint32_t parts[2] = {q, r};
  for (uint32_t k = 0; k < 2; ++k) {
    const ScResultOperand& d = instr->result[k];
    // Either result may be absent, as a null register or with an empty mask. It is skipped and the
    // other one is still written.
    if (d.registerType == kNullType || !(d.writeMask & 0xF)) continue;
    // With a nonzero divisor both parts stay below 2^31, so the OR can add the sign without
    // touching the magnitude. In the example, quotient 3 becomes 0x80000003 and remainder 1
    // becomes 0x80000001.
    ScInstr join = resultStep(instr, k, d.writeMask, kTwoSources);
    join.operands[0] = whole(sign[0]);
    join.operands[1] = whole(parts[k]);
    if (!scEmitBinary(&join, kWordOr, cursor)) return 0;
  }
  return 1;
}

}  // namespace zticd
