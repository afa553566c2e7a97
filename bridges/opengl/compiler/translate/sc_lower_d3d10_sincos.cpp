// Lowering of the model-4 SINCOS.
#include "compiler/translate/sc_lower_d3d10_sincos.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_d3d10_arith.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/translate/sc_lower_integer.h"
#include "compiler/translate/sc_lower_sincos.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_translate.h"
#include "compiler/translate/stub_opcode_handlers.h"

namespace zticd {

namespace {

// A result slot whose register type is 46 counts as absent; writes() relies on this to tell which
// of the sine and the cosine is asked for.
constexpr uint32_t kNullType = 46;
constexpr uint32_t kPredicateType = 19;
// The not-equal-to-zero test writes this one predicate register and the select reads it back. Each
// new test overwrites it, so in the per-component loop a select has to follow its own test before
// the next component is handled.
constexpr uint32_t kInternalCondition = 3073;
constexpr uint32_t kMadId = 4;
constexpr uint32_t kSincosId = 37;
constexpr uint32_t kWordAccumulate = 0xF0070802;
constexpr uint32_t kWordRoundNe = 0xC0031324;
constexpr uint32_t kWordRoundZ = 0xC0031325;
constexpr uint32_t kWordSelect = 0x82070300;
constexpr uint32_t kLiteralSincos1 = 259;
constexpr uint32_t kLiteralSincos2 = 260;
constexpr uint32_t kLiteralPeriod = 261;  // x 2 pi, y 1/(2 pi)
constexpr uint32_t kLiteralFifthTerm = 262;
constexpr uint32_t kCompareNotEqual = 5;
constexpr uint32_t kOneSource = kScHasResult | kScHasSource0;
// In operandFlags 0x10 stands for source 1 and 0x20 for source 2, so 0x19 describes a result with
// two sources and 0x39 the same with a third.
constexpr uint32_t kTwoSources = 0x19;
constexpr uint32_t kThreeSources = 0x39;
// 2 pi, 1/(2 pi), the rest of 1/(2 pi) below float precision, 1.0
constexpr uint32_t kReduction[4] = {0x40C90FDB, 0x3E22F983, 0x31DC9C88, 0x3F800000};

// A result counts as written only if it has a register and at least one of the four mask bits; a
// result with an empty mask is treated like a missing one.
bool writes(const ScResultOperand& r) { return r.registerType != kNullType && (r.writeMask & 0xF); }

ScOperand lanes(uint32_t t) { return scTempSource(t, 0, 1, 2, 3); }
// Broadcasts component c of temporary t to all four selectors, so the value can be read whatever
// lane the step writes.
ScOperand lane(uint32_t t, uint32_t c) { return scTempSource(t, c, c, c, c); }

ScInstr step(const ScInstr* instr, uint32_t t, uint32_t mask, const ScOperand& a, const ScOperand* b = nullptr,
             const ScOperand* c = nullptr) {
  return scSequenceStep(instr, t, mask, a, b, c);
}

// The instruction emitted last (the cursor is the blank record after it).
ScMachineInstr* emitted(ScMachineInstr** cursor) { return (*cursor)->prev; }

// g = a / (2 pi) minus the `subtracted` rounded periods, as one chain: a
// multiply starting it and the accumulating steps it keeps together.
uint32_t reductionChain(const ScInstr* instr, uint32_t g, uint32_t mask, const ScOperand& a, uint32_t k,
                        const uint32_t* subtracted, uint32_t count, ScMachineInstr** cursor) {
  // Source 1 is only a placeholder here: the immediate form replaces it with the y component of
  // the period literal, 1/(2 pi), before the multiply is emitted.
  ScInstr mul = step(instr, g, mask, a, &a);
  if (!scEmitWithImmediate(1, &mul, kLiteralPeriod, 0, 1, 1, 1, 1, cursor, 0) ||
      !scEmitBinary(&mul, kScWordMul, cursor))
    return 0;
  // The count covers the words after the multiply: one for the low part of 1/(2 pi) and one per
  // subtracted period. With count 2 the head therefore announces 3 followers, and the loop below
  // must emit exactly that many.
  ScMachineInstr* head = emitted(cursor);
  head->flags |= kScMachineChained;
  // The steps add to the word before them: the scheduler keeps the group
  // together.
  head->chainLength = head->groupLeadCount = count + 1;
  // k.z holds the part of 1/(2 pi) that a float cannot keep, so a * k.z puts back what the first
  // multiply lost; for large angles that part matters to the fraction.
  const ScOperand kz = lane(k, 2);
  ScInstr acc = step(instr, g, mask, a, &kz);
  if (!scEmitBinary(&acc, kWordAccumulate, cursor)) return 0;
  emitted(cursor)->flags |= kScMachineChained;
  // k.w is 1.0 and modifier 1 negates it, so each step adds n * -1. A subtraction is written as a
  // product because the accumulating word takes two factors.
  ScOperand minusOne = lane(k, 3);
  minusOne.modifier = 1;
  for (uint32_t j = 0; j < count; ++j) {
    ScInstr sub = step(instr, g, mask, lanes(subtracted[j]), &minusOne);
    if (!scEmitBinary(&sub, kWordAccumulate, cursor)) return 0;
    emitted(cursor)->flags |= kScMachineChained;
  }
  return 1;
}

// r = 2 pi * (a / (2 pi) - round(...) - round(...)) over `mask`.
uint32_t reduce(const ScInstr* instr, const uint32_t* t, uint32_t mask, ScMachineInstr** cursor) {
  // k holds the constants, g the running quotient, n and m the first and second rounded period
  // counts, and r the reduced angle that the caller reads from t[3].
  const uint32_t k = t[0], g = t[1], n = t[2], r = t[3], m = t[4];
  const ScOperand a = instr->operands[0];
  const uint32_t periods[2] = {n, m};
  // The quotient is built three times, each time from the angle itself: first whole to get n, then
  // less n to get m, then less both. For an angle of 7.0 the quotient is 1.11408, n is 1, the rest
  // 0.11408 gives m = 0, and r = 0.11408 * 2 pi = 0.71681, which is 7 - 2 pi. The second rounding
  // takes up whole periods that the first one left behind.
  if (!reductionChain(instr, g, mask, a, k, periods, 0, cursor)) return 0;
  ScInstr first = step(instr, n, mask, lanes(g));
  if (!scEmitUnary(&first, kWordRoundNe, cursor)) return 0;
  if (!reductionChain(instr, g, mask, a, k, periods, 1, cursor)) return 0;
  ScInstr round = step(instr, m, mask, lanes(g));
  if (!scEmitUnary(&round, kWordRoundNe, cursor)) return 0;
  if (!reductionChain(instr, g, mask, a, k, periods, 2, cursor)) return 0;
  const ScOperand gs = lanes(g);
  // The second source is again a placeholder, replaced by the x component of the period literal, 2
  // pi, which turns the remaining fraction of a period back into radians.
  ScInstr scale = step(instr, r, mask, gs, &gs);
  return scEmitWithImmediate(1, &scale, kLiteralPeriod, 0, 0, 0, 0, 0, cursor, 0) &&
         scEmitBinary(&scale, kScWordMul, cursor);
}

uint32_t mad(ScCompileOptions* options, const ScInstr* instr, uint32_t t, uint32_t mask, const ScOperand& a,
             const ScOperand& b, const ScOperand& c, ScMachineInstr** cursor) {
  ScInstr s = step(instr, t, mask, a, &b, &c);
  // The step is derived from a SINCOS, so it must be given the multiply-add opcode id before it
  // goes to the multiply-add lowering.
  s.opcodeId = kMadId;
  return scLowerMad(options, &s, cursor);
}

// Composes with the swizzle already on the operand instead of replacing it: with selectors 1, 2,
// 3, 0 and c = 2, all four become 3. The other fields, such as the source modifier, are kept.
ScOperand component(const ScOperand& s, uint32_t c) {
  ScOperand o = s;
  for (uint32_t& sel : o.selector) sel = s.selector[c] & 3;
  return o;
}

}  // namespace

uint32_t scLowerSincosVector(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  // The work is done on a copy, so filling in the constant sources and their flags leaves the
  // caller's instruction unchanged.
  ScInstr v = *instr;
  if (!(v.operandFlags & 0x10)) {
    v.operandFlags |= 0x10;
    if (!scEmitWithImmediate(1, &v, kLiteralSincos1, 0, 0, 1, 2, 3, cursor, 0)) return 0;
  }
  if (!(v.operandFlags & 0x20)) {
    v.operandFlags |= 0x20;
    if (!scEmitWithImmediate(2, &v, kLiteralSincos2, 0, 0, 1, 2, 3, cursor, 0)) return 0;
  }
  const ScOperand a = v.operands[0], c1 = v.operands[1], c2 = v.operands[2];
  const bool cosine = writes(v.result[1]);
  // The polynomials are computed for the union of both masks, because sine and cosine share them
  // and may ask for different components.
  const uint32_t mask = ((writes(v.result[0]) ? v.result[0].writeMask : 0) | (cosine ? v.result[1].writeMask : 0)) & 0xF;
  uint32_t t[4];
  for (uint32_t& x : t) x = scNewTempRegister(state);
  const uint32_t sq = t[0], hs = t[1], hc = t[2], u = t[3];
  // sq = a * a; the half-angle sine (hs) and cosine (hc) polynomials
  ScInstr square = step(&v, sq, mask, a, &a);
  if (!scEmitBinary(&square, kScWordMul, cursor)) return 0;
  ScInstr fifth = step(&v, hc, mask, lanes(sq), &a, &a);
  if (!scEmitWithImmediate(1, &fifth, kLiteralFifthTerm, 0, 3, 3, 3, 3, cursor, 0)) return 0;
  fifth.opcodeId = kMadId;
  // The literal supplies the w component as multiplier and c1.y becomes the addend, so hc starts
  // as sq * literal.w + c1.y. The steps after it alternate between hs and hc, but each polynomial
  // depends only on its own previous value and on sq.
  fifth.operands[2] = component(c1, 1);
  if (!scLowerMad(options, &fifth, cursor) ||
      !mad(options, &v, hs, mask, lanes(sq), component(c1, 0), component(c1, 3), cursor) ||
      !mad(options, &v, hc, mask, lanes(hc), lanes(sq), component(c1, 2), cursor) ||
      !mad(options, &v, hs, mask, lanes(hs), lanes(sq), component(c2, 0), cursor) ||
      !mad(options, &v, hc, mask, lanes(hc), lanes(sq), component(c2, 1), cursor) ||
      !mad(options, &v, hs, mask, lanes(hs), lanes(sq), component(c2, 3), cursor) ||
      !mad(options, &v, hc, mask, lanes(hc), lanes(sq), component(c2, 2), cursor))
    return 0;
  // The hs polynomial holds only even powers of the angle; this last factor a makes it odd, as a
  // sine must be. For an angle of pi/3, hs is 0.5 and hc is 0.866, so the sine is 2 * 0.5 * 0.866
  // = 0.866 and the cosine is 1 - 2 * 0.25 = 0.5.
  ScInstr half = step(&v, hs, mask, lanes(hs), &a);
  if (!scEmitBinary(&half, kScWordMul, cursor)) return 0;
  // sin = 2 hs hc; cos = 1 - 2 hs^2
  if (writes(v.result[0])) {
    const ScOperand hss = lanes(hs);
    ScInstr prod = step(&v, u, mask, lanes(hc), &hss);
    if (!scEmitBinary(&prod, kScWordMul, cursor)) return 0;
    // The doubling is copied from the whole instruction, so it writes the real sine result with
    // its own mask and modifiers; the steps before it touch temporaries only.
    ScInstr twice = v;
    twice.operandFlags = kTwoSources;
    twice.operands[0] = twice.operands[1] = lanes(u);
    if (!scEmitBinary(&twice, kScWordAdd, cursor)) return 0;
  }
  if (!cosine) return 1;
  const ScOperand hss = lanes(hs);
  ScInstr sqr = step(&v, u, mask, hss, &hss);
  ScInstr twice = v;
  twice.result[0] = v.result[1];
  // The result register holds 2 hs^2 only in passing here, so the modifiers and the shift are held
  // back for the final addition.
  twice.result[0].modifiers = 0;
  twice.result[0].shiftScale = 0;
  twice.operandFlags = kTwoSources;
  twice.operands[0] = twice.operands[1] = lanes(u);
  if (!scEmitBinary(&sqr, kScWordMul, cursor) || !scEmitBinary(&twice, kScWordAdd, cursor)) return 0;
  ScInstr one = v;
  one.result[0] = v.result[1];
  one.operandFlags = kTwoSources;
  // Reads 2 hs^2 back from the cosine's own register with an identity swizzle; modifier 1 negates
  // it for the subtraction.
  one.operands[0] = {};
  one.operands[0].registerType = v.result[1].registerType;
  one.operands[0].registerNumber = v.result[1].registerNumber;
  one.operands[0].firstIndex = v.result[1].firstIndex;
  for (uint32_t c = 0; c < 4; ++c) one.operands[0].selector[c] = c;
  one.operands[0].modifier = 1;
  // c2.z is both the constant term of hc and the 1 in 1 - 2 hs^2, so any constants passed in must
  // keep it at 1.
  one.operands[1] = component(c2, 2);
  return scEmitBinary(&one, kScWordAdd, cursor);
}

// Loads the reduction constants, reduces the angle, evaluates sine and cosine, then puts the angle
// itself in place of the sine where it is zero. The vector form does this once for all written
// lanes; the scalar form goes component by component.
uint32_t scLowerD3D10Sincos(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  const bool vector = instr->instrFlags & kScInstrVectorForm;
  const bool sine = writes(instr->result[0]), cosine = writes(instr->result[1]);
  const uint32_t written =
      ((sine ? instr->result[0].writeMask : 0) | (cosine ? instr->result[1].writeMask : 0)) & 0xF;
  // With no component asked for, nothing is emitted and no temporary is taken.
  if (!written) return 1;
  uint32_t t[5];
  t[0] = scNewTempRegister(state);
  if (!scEmitLiteralLoad(state, t[0], 0xF, kReduction, cursor)) return 0;
  for (uint32_t j = 1; j < 5; ++j) t[j] = scNewTempRegister(state);
  const uint32_t r = t[3];
  if (vector) {
    if (!reduce(instr, t, written, cursor)) return 0;
  } else {
    // The passes share the temporaries but each writes only lane j, so the angles reduced earlier
    // stay intact in r.
    for (uint32_t j = 0; j < 4; ++j)
      if ((written >> j & 1) && !reduce(instr, t, 1u << j, cursor)) return 0;
  }
  // s = -0.0 in every component; f for the truncated angle
  const uint32_t s = scNewTempRegister(state), f = scNewTempRegister(state);
  const uint32_t negativeZero[4] = {0x80000000, 0x80000000, 0x80000000, 0x80000000};
  if (!scEmitLiteralLoad(state, s, 0xF, negativeZero, cursor)) return 0;
  const ScOperand a = instr->operands[0];
  ScOperand cond = lanes(kInternalCondition);
  cond.registerType = kPredicateType;
  if (vector) {
    ScInstr sv = *instr;
    // Dropping the flags for sources 1 and 2 makes the vector lowering load the constant groups
    // itself.
    sv.operandFlags = (instr->operandFlags & ~0x30u) | kOneSource;
    sv.operands[0] = lanes(r);
    if (!scLowerSincosVector(options, &sv, cursor)) return 0;
    if (!sine) return 1;
    const uint32_t mask = instr->result[0].writeMask & 0xF;
    const ScOperand ss = lanes(s);
    // A floating-point compare treats +0 and -0 as equal, so the predicate is clear for both zeros
    // and set for other angles. The result register 0 is a placeholder that the next two
    // assignments replace.
    ScInstr test = step(instr, 0, mask, a, &ss);
    test.result[0].registerType = kPredicateType;
    test.result[0].registerNumber = kInternalCondition;
    test.opcodeId = kSincosId;
    test.opcodeControls = kCompareNotEqual;
    if (!scLowerSetp(options, &test, cursor)) return 0;
    // Truncation is used as a copy that matters only for a zero angle, where it gives the same
    // zero with its sign.
    ScInstr trunc = step(instr, f, mask, a);
    if (!scEmitUnary(&trunc, kWordRoundZ, cursor)) return 0;
    // Reads the sine just written, and keeps it where the predicate is set; elsewhere the
    // truncated angle takes its place.
    ScInstr pick = *instr;
    pick.operandFlags = kThreeSources;
    pick.operands[0] = {};
    pick.operands[0].registerType = instr->result[0].registerType;
    pick.operands[0].registerNumber = instr->result[0].registerNumber;
    pick.operands[0].firstIndex = instr->result[0].firstIndex;
    for (uint32_t c = 0; c < 4; ++c) pick.operands[0].selector[c] = c;
    pick.operands[1] = lanes(f);
    pick.operands[2] = cond;
    return scEmitTernary(&pick, kWordSelect, cursor);
  }
  for (uint32_t i = 0; i < 4; ++i) {
    if (!(written >> i & 1)) continue;
    const uint32_t c = scNewTempRegister(state);
    // Mask 0x3 takes both values into one temporary: the cosine in x and the sine in y, as the
    // reads of lanes 0 and 1 below expect.
    ScInstr sc = step(instr, c, 0x3, lane(r, i));
    sc.opcodeId = kSincosId;
    if (!scLowerSincos(options, &sc, cursor)) return 0;
    const ScOperand ai = component(a, i), sx = lane(s, 0);
    ScInstr test = step(instr, 0, 0x1, ai, &sx);
    test.result[0].registerType = kPredicateType;
    test.result[0].registerNumber = kInternalCondition;
    test.opcodeId = kSincosId;
    test.opcodeControls = kCompareNotEqual;
    if (!scLowerSetp(options, &test, cursor)) return 0;
    ScInstr trunc = step(instr, f, 0x1, ai);
    if (!scEmitUnary(&trunc, kWordRoundZ, cursor)) return 0;
    if (cosine && (instr->result[1].writeMask >> i & 1)) {
      ScInstr mov = *instr;
      mov.operandFlags = kOneSource;
      mov.result[0] = instr->result[1];
      mov.result[0].writeMask = 1u << i;
      mov.operands[0] = lane(c, 0);
      if (!scLowerMov(options, &mov, cursor)) return 0;
    }
    if (sine && (instr->result[0].writeMask >> i & 1)) {
      ScInstr pick = *instr;
      pick.operandFlags = kThreeSources;
      pick.result[0].writeMask = 1u << i;
      pick.operands[0] = lane(c, 1);
      pick.operands[1] = lane(f, 0);
      // The scalar test wrote only the x component of the predicate, so the selectors are all
      // turned to x whichever component i is being written.
      ScOperand cx = cond;
      for (uint32_t& sel : cx.selector) sel = 0;
      pick.operands[2] = cx;
      if (!scEmitTernary(&pick, kWordSelect, cursor)) return 0;
    }
  }
  return 1;
}

}  // namespace zticd
