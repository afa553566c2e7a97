// Lowering of the Direct3D-9 composite operations LIT (and the spot factor
// of the fixed-function lighting, LIT's sequence with greater-or-equal
// tests), LRP, the distance vector, POW, CRS, SGN, NRM and EXPP and LOGP, and their prepare and check handlers. Each handler
// works on private copies of the instruction; a step writing the result
// keeps its predication and, unless said otherwise, its modifier.
#include "compiler/translate/sc_lower_composite.h"

#include "compiler/input/sc_check.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

// Breaks composite vector operations into chains of simple arithmetic, move and conditional-block
// steps. A handler copies the instruction, swaps in the sources and write mask of one step, and
// passes the copy to an emitter or to another lowering; the shared cursor makes the order of calls
// the order of the emitted code. Steps into temporaries drop predication and result modifiers,
// which come back on the steps that write the real result. Handlers build on one another: LIT uses
// POW, and POW runs through the logarithm and exponential lowerings. The prepare handlers set
// source hints or copy constant sources to temporaries.
ScOperand scTempSource(uint32_t temp, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  ScOperand o{};
  o.registerNumber = temp;
  o.selector[0] = x;
  o.selector[1] = y;
  o.selector[2] = z;
  o.selector[3] = w;
  return o;
}

ScOperand scSmallImmediate(uint32_t value) {
  ScOperand o{};
  o.registerType = 37;
  // The value goes into all four immediate slots and into the single word, so both forms of the
  // operand agree. LOGP passes its shift count, mask and bias this way.
  for (uint32_t& v : o.immediate) v = value;
  o.word = value;
  o.loweringHints = 0x1;
  return o;
}

ScInstr scTempStep(const ScInstr* instr, uint32_t temp, uint32_t mask, uint32_t operandFlags) {
  ScInstr step = *instr;
  step.operandFlags = operandFlags;
  // An intermediate value is computed whatever the predicate says; the predicate matters only
  // where the program's result is written.
  step.predicateFlags = 0;
  // Resetting the result also drops saturation and scale, which would otherwise distort the
  // intermediate value. The register type falls back to 0, the temporary file that scTempSource
  // reads from.
  step.result[0] = {};
  step.result[0].registerNumber = temp;
  step.result[0].writeMask = mask;
  return step;
}

namespace {

constexpr uint32_t kOneSource = kScHasResult | kScHasSource0;  // 0x9
// Bit 0x1 stands for the result and 0x8, 0x10 and 0x20 for sources 0, 1 and 2, which is why
// openBlock, having two sources and no result, uses 0x18.
constexpr uint32_t kTwoSources = 0x19;
constexpr uint32_t kThreeSources = 0x39;
constexpr uint32_t kLiteralOne = 256;  // (1.0, -127.9961, 127.9961, 0.5)
constexpr uint32_t kLiteralZero = 258;  // (0.125, 3.0, 0.0, 0.15915494)
constexpr uint32_t kWordMin = 0xC0070808;
constexpr uint32_t kWordMax = 0xC0070807;
constexpr uint32_t kCompareGreater = 1;
constexpr uint32_t kCompareEqual = 2;
constexpr uint32_t kCompareGreaterEqual = 3;
constexpr uint32_t kWordRoundDown = 0xC0031327;
constexpr uint32_t kChipFullPartialPrecision = 0x40000;

bool vectorForm(const ScInstr* instr) { return instr->instrFlags & kScInstrVectorForm; }
// The model is the second byte of the version, so a low half of 0x0401 gives 4. An instruction
// without an owner counts as model 0 and takes the paths for older models.
uint32_t modelOf(const ScInstr* instr) { return instr->owner ? instr->owner->version >> 8 & 0xFF : 0; }
bool constantClass(uint32_t type) {
  return type == 2 || type == 7 || type == 14 || type == 43 || type == 44 || type == 49;
}
// A relatively addressed constant is not plain, so the prepare handlers below do not copy it to a
// temporary.
bool plainConstant(const ScOperand& o) { return constantClass(o.registerType) && !(o.flags & kScOperandRelative); }

ScOperand tempSource(uint32_t temp, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  return scTempSource(temp, x, y, z, w);
}
ScInstr tempStep(const ScInstr* instr, uint32_t temp, uint32_t mask, uint32_t operandFlags) {
  return scTempStep(instr, temp, mask, operandFlags);
}

// A step writing `mask` of the instruction's result.
ScInstr resultStep(const ScInstr* instr, uint32_t mask, uint32_t operandFlags) {
  ScInstr step = *instr;
  step.operandFlags = operandFlags;
  // The mask replaces the instruction's mask and is not intersected with it, so callers pass a
  // subset of the components the program writes. Predication, modifier and scale stay as they
  // were.
  step.result[0].writeMask = mask;
  return step;
}

// Source `o` read through its own selectors picked by (x, y, z, w).
ScOperand reselect(const ScOperand& o, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  // The new selectors index the old ones: a source read as .wzyx and reselected with (0, 0, 0, 0)
  // reads w in all four components, since its x position selects w.
  ScOperand r = o;
  r.selector[0] = o.selector[x];
  r.selector[1] = o.selector[y];
  r.selector[2] = o.selector[z];
  r.selector[3] = o.selector[w];
  return r;
}

// Source `o` read through fixed selectors, its own ignored.
ScOperand fixedSelectors(const ScOperand& o, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  ScOperand r = o;
  r.selector[0] = x;
  r.selector[1] = y;
  r.selector[2] = z;
  r.selector[3] = w;
  return r;
}

ScOperand negated(ScOperand o) {
  // The negation is derived from the modifier already present instead of overwriting it. The
  // operand is passed by value, so the caller's source keeps its own modifier.
  o.modifier = scNegateSourceModifier(o.modifier);
  return o;
}

// MOV result.mask = 1.0 (literal 256.x).
uint32_t movOne(ScCompileOptions* options, const ScInstr* instr, uint32_t mask, ScMachineInstr** cursor) {
  ScInstr mov = resultStep(instr, mask, kOneSource);
  mov.opcodeId = 1;
  if (!scEmitWithImmediate(0, &mov, kLiteralOne, 0, 0, 0, 0, 0, cursor, 0)) return 0;
  return scLowerMov(options, &mov, cursor);
}

// MOV result.mask = 0.0 (literal 258.z).
uint32_t movZero(ScCompileOptions* options, const ScInstr* instr, uint32_t mask, ScMachineInstr** cursor) {
  ScInstr mov = resultStep(instr, mask, kOneSource);
  mov.opcodeId = 1;
  if (!scEmitWithImmediate(0, &mov, kLiteralZero, 0, 2, 2, 2, 2, cursor, 0)) return 0;
  return scLowerMov(options, &mov, cursor);
}

// Opens a conditional block: `source` (its x position) compared with 0.0.
uint32_t openBlock(ScCompileOptions* options, const ScInstr* instr, const ScOperand& source, uint32_t comparison,
                   ScMachineInstr** cursor) {
  // Each call must be matched by one scLowerEndif. The comparison itself is not predicated; steps
  // inside the block carry whatever predication they were built with.
  ScInstr ifc = *instr;
  ifc.opcodeId = 41;
  ifc.operandFlags = 0x18;
  ifc.opcodeControls = comparison;
  ifc.predicateFlags = 0;
  ifc.result[0] = {};
  ifc.operands[0] = source;
  if (!scEmitWithImmediate(1, &ifc, kLiteralZero, 0, 2, 2, 2, 2, cursor, 0)) return 0;
  return scLowerIfc(options, &ifc, cursor);
}

// LIT and the spot factor: D = (1, S0.x if S0.x cmp 0 else 0, S0.y to the
// power S0.w clamped to +-127.9961 if both S0.x and S0.y cmp 0 else 0, 1).
// The exponent is clamped in new temporaries, never in the source's own
// register, which the program may read again; a result that is the
// source's register is computed in a temporary and copied at the end.
uint32_t lowerLit(ScCompileOptions* options, ScInstr* instr, uint32_t comparison, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  const ScOperand& s0 = instr->operands[0];
  const ScResultOperand& d = instr->result[0];
  // The component S0's w position really selects; the clamped exponent is kept in that same
  // component of both new temporaries.
  const uint32_t c = s0.selector[3] & 3;
  // The defaults 1 and 0 are written before S0 is tested, so with a shared register they would
  // destroy S0.x and S0.y before they are read.
  const bool collect = d.registerType == s0.registerType && d.registerNumber == s0.registerNumber;
  ScInstr target = *instr;  // D', whose steps carry D's modifier and predication
  uint32_t m = d.writeMask;
  if (collect) {
    // All four components are collected without predication or modifier; the closing move applies
    // the real mask, predicate and modifier once.
    target = tempStep(instr, scNewTempRegister(state), 0xF, kOneSource);
    m = 0xF;
  }
  const uint32_t exponent = scNewTempRegister(state), clamped = scNewTempRegister(state);
  // The defaults (1, 0, 0, 1) come first and the blocks below overwrite y and z only when their
  // tests pass. S0 = (0.5, 0.25, _, 2) ends as (1, 0.5, 0.0625, 1), while a negative S0.x leaves
  // (1, 0, 0, 1).
  if (m & 0x9) movOne(options, &target, m & 0x9, cursor);
  if (m & 0x6) movZero(options, &target, m & 0x6, cursor);
  // The exponent is limited from above, then from below: 200 becomes 127.9961 in the first step,
  // and -500 passes it unchanged and becomes -127.9961 in the second.
  ScInstr low = tempStep(instr, exponent, 1u << c, kTwoSources);
  low.opcodeId = 10;
  low.operands[0] = reselect(s0, 3, 3, 3, 3);
  scEmitWithImmediate(1, &low, kLiteralOne, 0, 2, 2, 2, 2, cursor, 0);
  scEmitBinary(&low, kWordMin, cursor);
  ScInstr high = tempStep(instr, clamped, 1u << c, kTwoSources);
  high.opcodeId = 11;
  high.operands[0] = tempSource(exponent, c, c, c, c);
  scEmitWithImmediate(1, &high, kLiteralOne, 0, 1, 1, 1, 1, cursor, 0);
  scEmitBinary(&high, kWordMax, cursor);
  // The S0.y block opens inside this one, so z is computed only when both tests pass, while y
  // depends on S0.x alone.
  openBlock(options, instr, reselect(s0, 0, 0, 0, 0), comparison, cursor);
  if (m & 0x2) {
    ScInstr mov = resultStep(&target, m & 0x2, kOneSource);
    mov.opcodeId = 1;
    mov.operands[0] = reselect(s0, 0, 0, 0, 0);
    scLowerMov(options, &mov, cursor);
  }
  openBlock(options, instr, reselect(s0, 1, 1, 1, 1), comparison, cursor);
  if (m & 0x4) {
    ScInstr pow = resultStep(&target, m & 0x4, kTwoSources);
    pow.opcodeId = 32;
    pow.operands[0] = reselect(s0, 1, 1, 1, 1);
    pow.operands[1] = tempSource(clamped, c, c, c, c);
    scLowerPow(options, &pow, cursor);
    // The ARB form (greater-or-equal) gives GL's 0^0 = 1: the power through
    // the logarithm of 0 is not a number there.
    if (comparison == kCompareGreaterEqual) {
      // Testing the exponent is enough, because any base to the power 0 is 1. The block follows
      // the power so that its 1.0 replaces whatever the power left in z.
      openBlock(options, instr, tempSource(clamped, c, c, c, c), kCompareEqual, cursor);
      movOne(options, &target, m & 0x4, cursor);
      scLowerEndif(options, instr, cursor);
    }
  }
  // Both blocks were opened whatever the mask holds, so both are closed unconditionally, the inner
  // one first.
  scLowerEndif(options, instr, cursor);
  uint32_t answer = scLowerEndif(options, instr, cursor);
  if (collect) {
    ScInstr mov = resultStep(instr, d.writeMask, kOneSource);
    mov.opcodeId = 1;
    mov.operands[0] = tempSource(target.result[0].registerNumber, 0, 1, 2, 3);
    answer = scLowerMov(options, &mov, cursor);
  }
  return answer;
}

}  // namespace

uint32_t scLowerLit(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // The strict test sends an S0.x or S0.y of exactly 0 to the zero defaults.
  return lowerLit(options, instr, kCompareGreater, cursor);
}

uint32_t scLowerInternal109(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // With greater-or-equal, an S0.x of 0 still lets z be computed: S0 = (0, 0.5, _, 2) gives z =
  // 0.25, where LIT gives 0.
  return lowerLit(options, instr, kCompareGreaterEqual, cursor);
}

namespace {

// EXPP and LOGP keep their model-1 definition in vertex 1.x programs and on
// chip type 0x40000; elsewhere they are EXP and LOG.
bool fullPartialPrecision(const ScCompileOptions* options, const ScInstr* instr) {
  const uint32_t version = instr->owner ? instr->owner->version : 0;
  // Only vertex programs of model 2 or later count as new here. Programs of another kind, and
  // instructions without an owner (version 0), get the four-part form, as does chip type 0x40000
  // when options are given.
  const bool vertex20 = version >> 16 == kScKindVertex && (version >> 8 & 0xFF) >= 2;
  return !vertex20 || (options && options->chipType == kChipFullPartialPrecision);
}

}  // namespace

uint32_t scLowerExpp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  if (!fullPartialPrecision(options, instr)) return scLowerExp(options, instr, cursor);
  // (2^floor(a), a - floor(a), 2^a, 1) for a = S0.c, c the w-selected component.
  const uint32_t m = instr->result[0].writeMask;
  // For a = 2.5 the result is (4, 0.5, 5.657, 1). For a = -1.25 the floor is -2, so the result is
  // (0.25, 0.75, 0.42, 1).
  const ScOperand a = reselect(instr->operands[0], 3, 3, 3, 3);
  if (m & 4) {
    ScInstr exp = resultStep(instr, 4, kOneSource);
    exp.operands[0] = a;
    scLowerExp(options, &exp, cursor);
  }
  const uint32_t d = scNewTempRegister(instr->owner);
  // The floor goes to a temporary because x needs it as an exponent and y needs it for the
  // subtraction.
  ScInstr floor = tempStep(instr, d, 1, kOneSource);
  floor.operands[0] = a;
  uint32_t answer = scEmitUnary(&floor, kWordRoundDown, cursor);
  if (m & 1) {
    ScInstr exp = resultStep(instr, 1, kOneSource);
    exp.operands[0] = tempSource(d, 0, 0, 0, 0);
    answer = scLowerExp(options, &exp, cursor);
  }
  if (m & 2) {
    ScInstr add = resultStep(instr, 2, kTwoSources);
    add.opcodeId = 2;
    // Subtracting the floor leaves a fraction in [0, 1) for negative inputs too.
    add.operands[0] = a;
    add.operands[1] = negated(tempSource(d, 0, 0, 0, 0));
    answer = scEmitBinary(&add, kScWordAdd, cursor);
  }
  if (m & 8) answer = movOne(options, instr, 8, cursor);
  return answer;
}

namespace {

constexpr uint32_t kAbsoluteModifier = 11;
constexpr uint32_t kIntegerFlag = 0x8;
constexpr uint32_t kLiteralIntMasks = 263;  // y: 0x7fffff
constexpr uint32_t kWordShiftRightImmediate = 0x8243102A;
constexpr uint32_t kWordAndImmediate = 0x824B1240;
constexpr uint32_t kWordIntToFloat = 0xC2031328;
constexpr uint32_t kWordAnd = 0x828F0B40;
constexpr uint32_t kWordOr = 0x828F0B80;

// A step writing `mask` of the result without its modifier and scale.
ScInstr bareResultStep(const ScInstr* instr, uint32_t mask, uint32_t operandFlags) {
  // Used where the step handles raw bits or one part of a split number: a clamp or scale would
  // treat the half-built mantissa pattern as a finished float and change its bits.
  ScInstr step = resultStep(instr, mask, operandFlags);
  step.result[0].modifiers = 0;
  step.result[0].shiftScale = 0;
  return step;
}

}  // namespace

uint32_t scLowerLogp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  if (!fullPartialPrecision(options, instr)) return scLowerLog(options, instr, cursor);
  // (exponent, mantissa in [1, 2), log2|a|, 1) for a = S0.c, c the
  // w-selected component, the exponent and mantissa taken from the bits.
  const uint32_t m = instr->result[0].writeMask;
  ScCompileState* s = instr->owner;
  // Trace for a = -12: |a| has the bits 0x41400000, shifting right by 23 gives 130, and
  // subtracting 127 gives the exponent 3. The fraction bits 0x400000 joined with those of 1.0 give
  // 1.5, and 1.5 * 8 = 12. The result is (3, 1.5, 3.585, 1).
  const uint32_t b = scNewTempRegister(s), e = scNewTempRegister(s);
  ScInstr abs = tempStep(instr, b, 1, kOneSource);
  abs.opcodeId = 1;
  abs.operands[0] = reselect(instr->operands[0], 3, 3, 3, 3);
  // The absolute value clears the sign bit, so the shifted bits hold the exponent alone and the
  // logarithm below gets a non-negative input.
  abs.operands[0].modifier = kAbsoluteModifier;
  if (!scLowerMov(options, &abs, cursor)) return 0;
  const ScOperand bx = tempSource(b, 0, 0, 0, 0), ex = tempSource(e, 0, 0, 0, 0);
  ScInstr exponent = tempStep(instr, e, 1, kTwoSources);
  exponent.operands[0] = bx;
  exponent.operands[1] = scSmallImmediate(23);
  if (!scEmitBinary(&exponent, kWordShiftRightImmediate, cursor)) return 0;
  // The same step is reused from here on, with e as both source and destination; only the second
  // source and the emitter change.
  exponent.operands[0] = ex;
  exponent.operands[1] = scSmallImmediate(255);
  if (!scEmitBinary(&exponent, kWordAndImmediate, cursor)) return 0;
  exponent.operands[1] = scSmallImmediate(127);
  if (!scEmitIntSubImmediate(options, &exponent, cursor)) return 0;
  if (m & 1) {
    // e still holds an integer at this point and must be converted, not moved. The integer flag is
    // raised on the cursor's current instruction before the conversion is emitted.
    ScInstr toFloat = bareResultStep(instr, 1, kOneSource);
    toFloat.operands[0] = ex;
    (*cursor)->flags |= kIntegerFlag;
    if (!scEmitUnary(&toFloat, kWordIntToFloat, cursor)) return 0;
  }
  if (m & 2) {
    // The mantissa is assembled in the result's own y: the AND keeps the 23 fraction bits, then
    // the OR reads y back and adds the bits of 1.0, which set the exponent field for [1, 2). The
    // two steps cannot change places.
    ScInstr mantissa = bareResultStep(instr, 2, kTwoSources);
    mantissa.operands[0] = bx;
    if (!scEmitWithImmediate(1, &mantissa, kLiteralIntMasks, 0, 1, 1, 1, 1, cursor, 0) ||
        !scEmitBinary(&mantissa, kWordAnd, cursor))
      return 0;
    ScInstr one = bareResultStep(instr, 2, kTwoSources);
    one.operands[0] = {};
    one.operands[0].registerType = instr->result[0].registerType;
    one.operands[0].registerNumber = instr->result[0].registerNumber;
    one.operands[0].firstIndex = instr->result[0].firstIndex;
    for (uint32_t& sel : one.operands[0].selector) sel = 1;
    if (!scEmitWithImmediate(1, &one, kLiteralOne, 0, 0, 0, 0, 0, cursor, 0) || !scEmitBinary(&one, kWordOr, cursor))
      return 0;
  }
  if (m & 4) {
    ScInstr log = resultStep(instr, 4, kOneSource);
    // The logarithm reads the absolute value already in b, so the sign of the source has no effect
    // on z.
    log.operands[0] = bx;
    if (!scLowerLog(options, &log, cursor)) return 0;
  }
  return !(m & 8) || movOne(options, instr, 8, cursor);
}

uint32_t scLowerLrp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // Computes S0 * (S1 - S2) + S2 in two steps. With S0 = 0.25, S1 = 8 and S2 = 4, t is 4 and the
  // result is 0.25 * 4 + 4 = 5.
  const uint32_t t = scNewTempRegister(instr->owner);
  ScInstr add = tempStep(instr, t, instr->result[0].writeMask, kTwoSources);
  add.opcodeId = 2;
  add.operands[0] = instr->operands[1];
  add.operands[1] = negated(instr->operands[2]);
  scEmitBinary(&add, kScWordAdd, cursor);
  ScInstr mad = resultStep(instr, instr->result[0].writeMask, kThreeSources);
  mad.opcodeId = 4;
  // t is read with identity selectors because the swizzles of S1 and S2 were applied when it was
  // written.
  mad.operands[0] = tempSource(t, 0, 1, 2, 3);
  mad.operands[1] = instr->operands[0];
  mad.operands[2] = instr->operands[2];
  return scLowerMad(options, &mad, cursor);
}

uint32_t scLowerDistance(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // The result is (1, S0.y * S1.y, S0.z, S1.w), one step per written component. With S0.y = S0.z =
  // 16 and S1.y = S1.w = 0.25 it is (1, 4, 16, 0.25). An empty mask emits nothing and returns 1.
  const uint32_t m = instr->result[0].writeMask;
  uint32_t answer = 1;
  if (m & 1) answer = movOne(options, instr, 1, cursor);
  if (m & 2) {
    ScInstr mul = resultStep(instr, 2, kTwoSources);
    answer = scEmitBinary(&mul, kScWordMul, cursor);
  }
  if (m & 4) {
    ScInstr mov = resultStep(instr, 4, kOneSource);
    mov.opcodeId = 1;
    answer = scLowerMov(options, &mov, cursor);
  }
  if (m & 8) {
    ScInstr mov = resultStep(instr, 8, kOneSource);
    mov.opcodeId = 1;
    mov.operands[0] = instr->operands[1];
    answer = scLowerMov(options, &mov, cursor);
  }
  return answer;
}

uint32_t scLowerPow(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // Computes 2^(S1 * log2 S0), reusing t for each stage: 3 to the power 2 goes through 1.585 and
  // 3.17 to 9. The result is written only by the last move, so it may share a register with either
  // source.
  const uint32_t t = scNewTempRegister(instr->owner);
  const bool perComponent = modelOf(instr) >= 4;
  // Before model 4 the power is a scalar: only t.x is computed, from the x positions of both
  // sources, and the last move spreads it over the written components.
  const uint32_t mask = perComponent ? 0xF : 0x1;
  // t = log2 S0 (log2|S0.x| before model 4: the LOG lowering reads the
  // absolute value there).
  ScInstr log = tempStep(instr, t, mask, kOneSource);
  log.opcodeId = 15;
  if (!perComponent) log.operands[0] = reselect(instr->operands[0], 0, 0, 0, 0);
  scLowerLog(options, &log, cursor);
  ScInstr mul = tempStep(instr, t, mask, kTwoSources);
  mul.opcodeId = 5;
  mul.operands[0] = perComponent ? tempSource(t, 0, 1, 2, 3) : tempSource(t, 0, 0, 0, 0);
  if (!perComponent) mul.operands[1] = reselect(instr->operands[1], 0, 0, 0, 0);
  scEmitBinary(&mul, kScWordMul, cursor);
  ScInstr exp = tempStep(instr, t, mask, kOneSource);
  exp.opcodeId = 14;
  exp.operands[0] = mul.operands[0];
  scLowerExp(options, &exp, cursor);
  ScInstr mov = resultStep(instr, instr->result[0].writeMask, kOneSource);
  mov.opcodeId = 1;
  mov.operands[0] = mul.operands[0];
  return scLowerMov(options, &mov, cursor);
}

uint32_t scLowerCrs(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // The products read the sources across components, so a result in a
  // source's own register would overwrite components still to be read: it
  // is computed in a new temporary first and moved into place.
  const ScResultOperand& d = instr->result[0];
  bool overlaps = false;
  for (uint32_t k = 0; k < 2; ++k)
    overlaps = overlaps || (instr->operands[k].registerType == d.registerType &&
                            instr->operands[k].registerNumber == d.registerNumber &&
                            instr->operands[k].firstIndex == d.firstIndex);
  ScInstr target = *instr;
  if (overlaps) {
    target.result[0] = {};
    target.result[0].registerNumber = scNewTempRegister(instr->owner);
    target.result[0].writeMask = d.writeMask;
  }
  // From here both steps write r, which is either the program's own result or the new temporary,
  // so the same code serves both cases.
  const ScResultOperand& r = target.result[0];
  ScInstr mul = resultStep(&target, r.writeMask, kTwoSources);
  mul.opcodeId = 5;
  // The first product is only half of the difference; saturating or scaling it before the second
  // product is subtracted would give a wrong result.
  mul.result[0].modifiers = 0;
  mul.result[0].shiftScale = 0;
  mul.operands[0] = fixedSelectors(instr->operands[0], 1, 2, 0, 3);
  mul.operands[1] = fixedSelectors(instr->operands[1], 2, 0, 1, 3);
  scEmitBinary(&mul, kScWordMul, cursor);
  ScInstr mad = resultStep(&target, r.writeMask, kThreeSources);
  mad.opcodeId = 4;
  mad.operands[0] = fixedSelectors(instr->operands[0], 2, 0, 1, 3);
  // Negating one factor turns the multiply-add into a subtraction: D.xyz = S0.yzx * S1.zxy -
  // S0.zxy * S1.yzx. For (1, 0, 0) and (0, 1, 0) the first product is (0, 0, 1) and the second is
  // zero, giving (0, 0, 1).
  mad.operands[1] = negated(fixedSelectors(instr->operands[1], 1, 2, 0, 3));
  mad.operands[2] = {};
  mad.operands[2].registerType = r.registerType;
  mad.operands[2].registerNumber = r.registerNumber;
  mad.operands[2].firstIndex = r.firstIndex;
  // A cleared operand has all selectors at 0 and would read x everywhere; the identity selectors
  // match each partial product with its own component.
  mad.operands[2] = fixedSelectors(mad.operands[2], 0, 1, 2, 3);
  if (!scLowerMad(options, &mad, cursor)) return 0;
  if (!overlaps) return 1;
  // Built from the original instruction, so the modifier and scale dropped with the temporary
  // result are applied here.
  ScInstr mov = resultStep(instr, d.writeMask, kOneSource);
  mov.opcodeId = 1;
  mov.operands[0] = {};
  mov.operands[0].registerNumber = r.registerNumber;
  mov.operands[0] = fixedSelectors(mov.operands[0], 0, 1, 2, 3);
  return scLowerMov(options, &mov, cursor);
}

uint32_t scLowerSgn(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // S1reg = S0 < -S0 (negative), S2reg = -S0 < S0 (positive), D = S2 - S1.
  for (uint32_t k = 1; k <= 2; ++k) {
    // Operands 1 and 2 name scratch registers that are written here in all four components, so
    // their earlier contents are lost.
    ScInstr set = tempStep(instr, instr->operands[k].registerNumber, 0xF, kTwoSources);
    set.opcodeId = 12;
    set.result[0].registerType = instr->operands[k].registerType;
    // Comparing S0 with its own negation avoids a zero constant. S0 = (-2, 0, 5) gives (1, 0, 0)
    // in the first register and (0, 0, 1) in the second, so the closing add yields (-1, 0, 1).
    set.operands[0] = k == 1 ? instr->operands[0] : negated(instr->operands[0]);
    set.operands[1] = k == 1 ? negated(instr->operands[0]) : instr->operands[0];
    scLowerSetOnCompare(options, &set, cursor, 4);
  }
  ScInstr add = resultStep(instr, instr->result[0].writeMask, kTwoSources);
  add.opcodeId = 2;
  add.operands[0] = negated(instr->operands[1]);
  add.operands[1] = instr->operands[2];
  return scEmitBinary(&add, kScWordAdd, cursor);
}

uint32_t scLowerNrm(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  const uint32_t t = scNewTempRegister(instr->owner);
  ScInstr dot = tempStep(instr, t, 1, kTwoSources);
  dot.opcodeId = 8;
  // Source 0 is multiplied with itself for the squared length. For (3, 0, 4) t.x goes from 25 to
  // 0.2 after the reciprocal root, and the result is (0.6, 0, 0.8).
  dot.operands[1] = instr->operands[0];
  scLowerDotProduct(options, &dot, cursor, 8);
  ScInstr rsq = tempStep(instr, t, 1, kOneSource);
  rsq.opcodeId = 7;
  rsq.operands[0] = tempSource(t, 0, 0, 0, 0);
  scLowerRsq(options, &rsq, cursor);
  ScInstr mul = resultStep(instr, instr->result[0].writeMask, kTwoSources);
  // Operand 0 is still the original source, so every written component, w included, is scaled by
  // the same factor. Nothing writes the result earlier, so it may be the source's register.
  mul.opcodeId = 5;
  mul.operands[1] = tempSource(t, 0, 0, 0, 0);
  return scEmitBinary(&mul, kScWordMul, cursor);
}

uint32_t scPrepareLrp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  instr->operands[2].loweringHints = 0x10;
  // The pairs tested are those scLowerLrp reads together: S1 with S2 in the add, S0 with S2 in the
  // multiply-add. Copying S2 settles both pairs at once, so this case comes first and one copy is
  // enough even when all three are constants.
  if (plainConstant(instr->operands[1]) && plainConstant(instr->operands[2]))
    return scCopySourceToTemp(options, instr, 2, cursor) ? 1 : 0;
  if (plainConstant(instr->operands[0]) && plainConstant(instr->operands[2]))
    return scCopySourceToTemp(options, instr, 0, cursor) ? 1 : 0;
  return 1;
}

uint32_t scPreparePow(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  // The hint is added with OR, so hints already set on the exponent remain.
  instr->operands[1].loweringHints |= 0x4;
  return 1;
}

uint32_t scPrepareSgn(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  instr->operands[2].loweringHints |= 0x8;
  return 1;
}

uint32_t scPrepareNrm(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // The dot product reads source 0 twice in one step, so in the scalar form a plain constant is
  // first copied to a temporary. The vector form and other sources need no copy here.
  if (vectorForm(instr) || !plainConstant(instr->operands[0])) return 1;
  return scCopySourceToTemp(options, instr, 0, cursor) ? 1 : 0;
}

uint32_t scCheckSgn(ScCompileOptions* options, const ScInstr* instr) {
  // scLowerSgn writes to the registers of sources 1 and 2, so anything but a temporary (type 0) is
  // rejected before the general three-source check.
  if (instr->operands[1].registerType != 0 || instr->operands[2].registerType != 0) return 0;
  return scCheckTernary(options, instr);
}

}  // namespace zticd
