// Lowering of the model-4 unsigned division, the immediate constant
// buffer, the geometry-stream words, the checks of the two-result ids and
// the integer source forms.
#include "compiler/translate/sc_lower_d3d10_arith.h"

#include <utility>

#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/translate/sc_lower_integer.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

// Expands model-4 integer operations into sequences of machine words placed at the cursor in call
// order. The steps are unpredicated copies of the instruction aimed at scratch temporaries, built
// by step and emitted through unary, binary and compare. In the arithmetic lowerings the first
// failed emission ends the work with 0. Division and absolute value touch the instruction's own
// results only in their closing selects, so nothing half-computed reaches them. The source-form
// routines differ: they rewrite the operands of the instruction they are given.
constexpr uint32_t kImmediateType = 37;
constexpr uint32_t kConstantBufferType = 43;
constexpr uint32_t kImmediateBufferType = 44;
constexpr uint32_t kNullType = 46;
constexpr uint32_t kPredicateType = 19;
constexpr uint32_t kIntegerFlag = 0x8;
constexpr uint32_t kSmallImmediateHint = 0x1;
constexpr uint32_t kDivideCondition = 0x4101;
constexpr uint32_t kInternalCondition = 3073;
constexpr uint32_t kOneSource = kScHasResult | kScHasSource0;
constexpr uint32_t kTwoSources = 0x19;
constexpr uint32_t kThreeSources = 0x39;

constexpr uint32_t kWordAnd = 0x828F0B40;
constexpr uint32_t kWordIntToFloat = 0xC2031328;
constexpr uint32_t kWordFloatToInt = 0xC0031329;
constexpr uint32_t kWordRcp = 0xC0031300;
constexpr uint32_t kWordIntSubImmediate = 0x864B1180;
constexpr uint32_t kWordIntAddImmediate = 0x864B1100;
constexpr uint32_t kWordMulLowLow = 0x92870904;
constexpr uint32_t kWordMulCrossA = 0x92870906;
constexpr uint32_t kWordMulCrossB = 0x92070905;
constexpr uint32_t kWordIntAdd = 0x868F0A00;
constexpr uint32_t kWordIntSub = 0x868F0A80;
constexpr uint32_t kWordShiftLeftImmediate = 0x82431029;
constexpr uint32_t kWordIntCompare = 0x82870920;
constexpr uint32_t kWordIntCompareImmediate = 0x82431020;
constexpr uint32_t kWordSelect = 0x82070300;
constexpr uint32_t kLiteralIntMasks = 263;
constexpr uint32_t kLiteralHighBits = 265;
constexpr uint32_t kComparisonGreaterEqual = 3;
constexpr uint32_t kComparisonLess = 4;
constexpr uint32_t kComparisonNotEqual = 5;

// Result files no integer result may name, and source files no integer
// source may read.
bool unwritableInteger(uint32_t type) {
  return type == 1 || type == 2 || type == 7 || (type >= 10 && type <= 14) || type == 18 || type == 49;
}
bool unreadableInteger(uint32_t type) { return type >= 8 && type <= 10; }

// A result counts only when it names a real file and at least one of the components x to w. The
// division uses this to leave out a quotient or remainder the program does not want.
bool writes(const ScResultOperand& r) { return r.registerType != kNullType && (r.writeMask & 0xF); }

ScOperand temp(uint32_t t) { return scTempSource(t, 0, 1, 2, 3); }

// The number goes into word and into all four components, so any selector reads the same value.
ScOperand immediate(uint32_t value) {
  ScOperand o{};
  o.registerType = kImmediateType;
  for (uint32_t& v : o.immediate) v = value;
  o.word = value;
  return o;
}

ScInstr step(const ScInstr* instr, uint32_t t, uint32_t mask, const ScOperand& a, const ScOperand* b = nullptr,
             const ScOperand* c = nullptr) {
  return scSequenceStep(instr, t, mask, a, b, c);
}

uint32_t unary(const ScInstr* instr, uint32_t word, uint32_t t, uint32_t mask, const ScOperand& a,
               ScMachineInstr** cursor) {
  ScInstr s = step(instr, t, mask, a);
  return scEmitUnary(&s, word, cursor);
}

uint32_t binary(const ScInstr* instr, uint32_t word, uint32_t t, uint32_t mask, const ScOperand& a, const ScOperand& b,
                ScMachineInstr** cursor, uint32_t flags = 0) {
  // The flags have to be set while the cursor still stands on the record this word will fill,
  // hence before the emitter is called.
  ScInstr s = step(instr, t, mask, a, &b);
  (*cursor)->flags |= flags;
  return scEmitBinary(&s, word, cursor);
}

// The condition register `code` (component-wise) as a source.
ScOperand condition(uint32_t code) {
  // Built as a temporary first for its straight x, y, z, w selectors; only the file then changes.
  // Component c of a select therefore tests component c of the compare.
  ScOperand o = temp(code);
  o.registerType = kPredicateType;
  return o;
}

// Compare into condition register `code`, comparison `comparison`.
uint32_t compare(const ScInstr* instr, uint32_t word, uint32_t code, uint32_t mask, uint32_t comparison,
                 const ScOperand& a, const ScOperand& b, ScMachineInstr** cursor, uint32_t flags = 0) {
  ScInstr s = step(instr, 0, mask, a, &b);
  // Temporary 0 is just a placeholder target. Without this redirection the compare would overwrite
  // that temporary instead of setting the condition register.
  s.result[0].registerType = kPredicateType;
  s.result[0].registerNumber = code;
  s.opcodeControls = comparison;
  (*cursor)->flags |= flags;
  return scEmitBinary(&s, word, cursor);
}

// p = x * d from the 16-bit partial products: the low product and either
// both cross products (`full`) or the second alone, the cross terms
// shifted left by 16.
uint32_t product(const ScInstr* instr, const uint32_t* t, uint32_t mask, const ScOperand& x, const ScOperand& d,
                 bool full, uint32_t into, ScMachineInstr** cursor) {
  // The product is taken modulo 2^32, so the two high halves multiplied together would fall
  // outside it and are never computed. For x = 0x10002 and d = 3 the low product is 6, the cross
  // product 3 becomes 0x30000 after the shift, and the sum is 0x30006.
  if (!binary(instr, kWordMulLowLow, t[0], mask, x, d, cursor)) return 0;
  // Leaving out a cross product is right only when the high half of x is zero. The first quotient
  // estimate can be large and needs the full form; the correction c is small and does not.
  if (full) {
    if (!binary(instr, kWordMulCrossA, t[1], mask, x, d, cursor) ||
        !binary(instr, kWordMulCrossB, t[2], mask, x, d, cursor) ||
        !binary(instr, kWordIntAdd, t[1], mask, temp(t[1]), temp(t[2]), cursor))
      return 0;
  } else if (!binary(instr, kWordMulCrossB, t[1], mask, x, d, cursor)) {
    return 0;
  }
  return binary(instr, kWordShiftLeftImmediate, t[1], mask, temp(t[1]), immediate(16), cursor) &&
         binary(instr, kWordIntAdd, into, mask, temp(t[1]), temp(t[0]), cursor);
}

// One pass of the division over the components `mask` (all written ones
// in vector form, one in scalar form, component j).
uint32_t dividePass(ScCompileOptions* options, ScInstr* work, const uint32_t* t, uint32_t mask, uint32_t j,
                    ScMachineInstr** cursor) {
  const bool vector = work->instrFlags & kScInstrVectorForm;
  // The whole pass depends on the estimate leaning low. Taking 3 off the bit pattern of the
  // positive float e makes it slightly smaller; an estimate too high would make r = n - q * d wrap
  // below zero. What is lost comes back through c and the last step.
  const ScOperand n = work->operands[0], d = work->operands[1];
  // For n = 1000 and d = 7: h = 768, q = int(109.7) = 109 and r = 1000 - 763 = 237. Then c =
  // int(33.8) = 33 makes q = 142 and r = 237 - 231 = 6. As 6 is below 7, step 8 changes nothing.
  const uint32_t h = t[0], fh = t[1], fd = t[2], e = t[3], g = t[4], q = t[5], r = t[6], c = t[7];
  const uint32_t* scratch = t + 8;  // six more for the partial products and the corrected pair
  // 1. h = n & 0xFFFFFF00
  ScInstr masked = step(work, h, mask, n, &n);
  // Clearing the low 8 bits leaves at most 24 significant bits, which a single-precision float
  // holds exactly, so converting h does not round. Source 1 is n only to fill the slot until the
  // literal replaces it.
  if (!scEmitWithImmediate(1, &masked, kLiteralHighBits, 0, 2, 2, 2, 2, cursor, 0) ||
      !scEmitBinary(&masked, kWordAnd, cursor))
    return 0;
  // 2.-4. q = int(float(h) * (1 / float(d) made slightly smaller))
  if (!unary(work, kWordIntToFloat, fh, mask, temp(h), cursor) || !unary(work, kWordIntToFloat, fd, mask, d, cursor) ||
      !unary(work, kWordRcp, e, mask, temp(fd), cursor) ||
      !binary(work, kWordIntSubImmediate, e, mask, temp(e), immediate(3), cursor) ||
      !binary(work, kScWordMul, g, mask, temp(fh), temp(e), cursor) ||
      !unary(work, kWordFloatToInt, q, mask, temp(g), cursor))
    return 0;
  // 5.-6. r = n - q * d
  if (!product(work, scratch, mask, temp(q), d, true, scratch[3], cursor) ||
      !binary(work, kWordIntSub, r, mask, n, temp(scratch[3]), cursor))
    return 0;
  // 7. the correction c = int(float(r) * e): q += c, r -= c * d
  if (!unary(work, kWordIntToFloat, g, mask, temp(r), cursor) ||
      !binary(work, kScWordMul, g, mask, temp(g), temp(e), cursor) ||
      !unary(work, kWordFloatToInt, c, mask, temp(g), cursor) ||
      !binary(work, kWordIntAdd, q, mask, temp(q), temp(c), cursor) ||
      !product(work, scratch, mask, temp(c), d, false, scratch[3], cursor) ||
      !binary(work, kWordIntSub, r, mask, temp(r), temp(scratch[3]), cursor))
    return 0;
  // 8. one more step where r >= d
  if (!compare(work, kWordIntCompare, kDivideCondition, mask, kComparisonGreaterEqual, temp(r), d, cursor)) return 0;
  // This step is needed even for exact divisions, because e is low. For 21 / 7, h and the first q
  // are 0 and r is 21; c = int(2.99999) = 2 leaves r = 7, which still equals d, and one more step
  // gives q = 3 and r = 0.
  if (vector) {
    // The vector form computes the stepped pair for all components in registers of their own, as
    // some components may need the step while others must keep q and r.
    const uint32_t q1 = scratch[4], r1 = scratch[5];
    const ScOperand cond = condition(kDivideCondition);
    if (!binary(work, kWordIntAddImmediate, q1, mask, temp(q), immediate(1), cursor) ||
        !binary(work, kWordIntSub, r1, mask, temp(r), d, cursor))
      return 0;
    const ScOperand qs = temp(q), rs = temp(r), q1s = temp(q1), r1s = temp(r1);
    // The select takes its first source where the condition holds, so q becomes q + 1 only in
    // components with r >= d. Writing back into q and r lets step 9 read the same registers in
    // both forms.
    ScInstr pick = step(work, q, mask, q1s, &qs, &cond);
    if (!scEmitTernary(&pick, kWordSelect, cursor)) return 0;
    pick = step(work, r, mask, r1s, &rs, &cond);
    if (!scEmitTernary(&pick, kWordSelect, cursor)) return 0;
  } else {
    // With a single component no second pair is needed: the add and the subtract work in place,
    // predicated on the condition, and have no effect when r < d.
    const ScOperand one = immediate(1);
    ScInstr inc = step(work, q, mask, temp(q), &one);
    inc.predicateFlags = 1;
    inc.predicateRegister = kDivideCondition;
    // Multiplying by 0x55 repeats the two-bit component number four times: j = 2 gives 0xAA, so
    // every position tests z, the component this pass compared.
    inc.predicateComponent = j * 0x55;
    if (!scEmitBinary(&inc, kWordIntAddImmediate, cursor)) return 0;
    ScInstr dec = step(work, r, mask, temp(r), &d);
    dec.predicateFlags = 1;
    dec.predicateRegister = kDivideCondition;
    dec.predicateComponent = j * 0x55;
    if (!scEmitBinary(&dec, kWordIntSub, cursor)) return 0;
  }
  // 9. a zero divisor gives all ones in both results
  if (!compare(work, kWordIntCompareImmediate, kDivideCondition, mask, kComparisonNotEqual, d, immediate(0), cursor))
    return 0;
  // The register now holds d != 0; step 8 is finished with its earlier value. Since it is set
  // before either result is written, a quotient that overwrites the divisor's register cannot
  // change the test for the remainder.
  const ScOperand cond = condition(kDivideCondition);
  for (uint32_t k = 0; k < 2; ++k) {
    // In scalar form the pass may be running for a component that only the other result writes.
    if (!writes(work->result[k]) || !(work->result[k].writeMask & mask)) continue;
    const ScOperand value = temp(k ? r : q);
    // The second source is a filler that the all-ones literal replaces, so the select yields the
    // computed value for a non-zero divisor and 0xFFFFFFFF otherwise. The empty target is replaced
    // by the real result, cut down to this pass's components.
    ScInstr pick = step(work, 0, 0, value, &value, &cond);
    pick.result[0] = work->result[k];
    pick.result[0].writeMask &= mask;
    // The scratch steps run whatever the instruction's predicate says; it has to be put back here,
    // where a program register is written.
    pick.predicateFlags = work->predicateFlags;
    if (!scEmitWithImmediate(1, &pick, kLiteralIntMasks, 0, 3, 3, 3, 3, cursor, 0) ||
        !scEmitSelect(&pick, options, cursor))
      return 0;
  }
  return 1;
}

}  // namespace

ScInstr scSequenceStep(const ScInstr* instr, uint32_t t, uint32_t mask, const ScOperand& a, const ScOperand* b,
                       const ScOperand* c) {
  // The flags follow from which pointers are given. Pass b whenever c is passed: with c alone the
  // three-source flags are set and operand 1 is still the one copied from the instruction.
  ScInstr s = scTempStep(instr, t, mask, c ? kThreeSources : b ? kTwoSources : kOneSource);
  s.operands[0] = a;
  if (b) s.operands[1] = *b;
  if (c) s.operands[2] = *c;
  return s;
}

uint32_t scCheckImul(ScCompileOptions*, const ScInstr* instr) {
  // Only the register files are looked at. The null file (46) passes as a result, so a program may
  // drop either half of a two-result operation.
  return !unwritableInteger(instr->result[0].registerType) && !unwritableInteger(instr->result[1].registerType) &&
         !unreadableInteger(instr->operands[0].registerType) && !unreadableInteger(instr->operands[1].registerType);
}

uint32_t scCheckD3D10Sincos(ScCompileOptions*, const ScInstr* instr) {
  return !unwritableInteger(instr->result[0].registerType) && !unwritableInteger(instr->result[1].registerType) &&
         !unreadableInteger(instr->operands[0].registerType);
}

uint32_t scCheckCustomData(ScCompileOptions*, const ScInstr* instr) { return instr->customDataClass == 3; }

uint32_t scPrepareStructuredAccess(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  instr->operands[1].loweringHints |= kSmallImmediateHint;
  return 1;
}

void scPackSmallImmediates(ScInstr* instr, uint32_t commutative, uint32_t isSigned) {
  const uint32_t mask = instr->result[0].writeMask & 0xF;
  bool qualifies[2] = {};
  for (uint32_t k = 0; k < 2; ++k) {
    ScOperand& s = instr->operands[k];
    if (s.registerType != kImmediateType) continue;
    bool ok = true, seen = false;
    uint32_t value = 0;
    for (uint32_t c = 0; c < 4 && ok; ++c) {
      // Only components the result writes count, each read through its selector. With mask xy,
      // selectors (2, 2, 0, 0) and immediates (9, 9, 5, 9), both read 5 and the source qualifies
      // although its other components differ.
      if (!(mask >> c & 1)) continue;
      const uint32_t v = s.immediate[s.selector[c] & 3];
      const int32_t sv = static_cast<int32_t>(v);
      // 0xFFFFFFFF passes as -1 when signed and fails when unsigned; 0x8000 is the reverse.
      ok = isSigned ? sv >= -0x8000 && sv <= 0x7FFF : v <= 0xFFFF;
      if (seen && v != value) ok = false;
      value = v;
      seen = true;
    }
    // An empty write mask reads no component, so seen stays false and the source is left alone.
    if (!ok || !seen) continue;
    qualifies[k] = true;
    // This rewrite also happens to a source 0 that ends up without the hint. It still reads the
    // same value in every written component.
    s.immediate[0] = value;
    for (uint32_t& sel : s.selector) sel = 0;
  }
  // Only source 1 can carry the hint, so a qualifying source 0 has to change places, which is
  // allowed only where the order of the sources does not matter. If both qualify, nothing moves.
  if (qualifies[0] && !qualifies[1] && commutative) {
    std::swap(instr->operands[0], instr->operands[1]);
    qualifies[1] = true;
  }
  if (qualifies[1]) instr->operands[1].loweringHints |= kSmallImmediateHint;
}

uint32_t scLowerIntAbs(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  const ScOperand a = instr->operands[0];
  const uint32_t u = scNewTempRegister(instr->owner);
  const uint32_t mask = instr->result[0].writeMask & 0xF;
  const ScOperand zero = immediate(0);
  // For a = -5 the condition is true and the result is u = 5; for a = 5 it is false and a itself
  // is taken.
  if (instr->instrFlags & kScInstrVectorForm) {
    // condition = a < 0; u = 0 - a; result = condition ? u : a
    if (!compare(instr, kWordIntCompareImmediate, kInternalCondition, mask, kComparisonLess, a, zero, cursor,
                 kIntegerFlag))
      return 0;
    // Source 0 holds a only until the literal zero replaces it. The integer flag follows that
    // call, so that it lands on the record the subtraction fills.
    ScInstr sub = step(instr, u, mask, a, &a);
    if (!scEmitWithImmediate(0, &sub, kLiteralIntMasks, 0, 2, 2, 2, 2, cursor, 0)) return 0;
    (*cursor)->flags |= kIntegerFlag;
    if (!scEmitBinary(&sub, kWordIntSub, cursor)) return 0;
    const ScOperand us = temp(u), cond = condition(kInternalCondition);
    // Copied from the instruction rather than built by step, so the real result, its modifier and
    // any predicate apply to the word that writes it.
    ScInstr pick = *instr;
    pick.operandFlags = kThreeSources;
    pick.operands[0] = us;
    pick.operands[1] = a;
    pick.operands[2] = cond;
    return scEmitTernary(&pick, kWordSelect, cursor);
  }
  // Component by component: condition.x = a.i < 0, u.x = 0 - a.i, then
  // result.i = condition.x ? u.x : a.i.
  for (uint32_t i = 0; i < 4; ++i) {
    if (!(mask >> i & 1)) continue;
    ScOperand ai = a;
    // The one selector that component i uses is repeated in all four places, since the scratch
    // work is done in x. With selectors (3, 2, 1, 0), i = 0 reads w throughout.
    for (uint32_t& sel : ai.selector) sel = a.selector[i] & 3;
    ScInstr test = step(instr, 0, 1, ai, &zero);
    test.result[0].registerType = kPredicateType;
    test.result[0].registerNumber = kInternalCondition;
    test.opcodeId = 161;  // ILT
    test.opcodeControls = kComparisonLess;
    if (!scLowerSetp(nullptr, &test, cursor)) return 0;
    ScInstr sub = step(instr, u, 1, ai, &ai);
    if (!scEmitWithImmediate(0, &sub, kLiteralIntMasks, 0, 2, 2, 2, 2, cursor, 0)) return 0;
    (*cursor)->flags |= kIntegerFlag;
    if (!scEmitBinary(&sub, kWordIntSub, cursor)) return 0;
    const ScOperand ux = scTempSource(u, 0, 0, 0, 0);
    ScOperand cond = condition(kInternalCondition);
    // The compare wrote only the condition's x. With straight selectors, the select for i = 2
    // would test z, which this path does not set.
    for (uint32_t& sel : cond.selector) sel = 0;
    ScInstr pick = *instr;
    pick.operandFlags = kThreeSources;
    pick.result[0].writeMask = 1u << i;
    pick.operands[0] = ux;
    pick.operands[1] = ai;
    pick.operands[2] = cond;
    if (!scEmitTernary(&pick, kWordSelect, cursor)) return 0;
  }
  return 1;
}

uint32_t scLowerIntSourceModifier(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t k,
                                  uint32_t integerFlag) {
  if (k >= 3) return 0;
  ScOperand& s = instr->operands[k];
  const uint32_t modifier = s.modifier;
  const bool negate = modifier == 1;
  const bool absolute = modifier == 11;
  // The exact values are tested first because 11 (binary 1011) also has a bit of 0xC. A modifier
  // with neither of those bits, such as 2, returns 1 with the source untouched.
  const bool absoluteNegate = !negate && !absolute && (modifier & 0xC);
  if (!negate && !absolute && !absoluteNegate) return 1;
  ScCompileState* state = instr->owner;
  uint32_t last = 0;
  if (negate) {
    ScOperand value = s;
    value.modifier = 0;
    if (value.registerType == kConstantBufferType) {
      const uint32_t t = scNewTempRegister(state);
      // The copy applies the source's selectors, so the temporary is afterwards read straight;
      // applying them twice would pick wrong components.
      ScInstr mov = step(instr, t, 0xF, value);
      if (!scEmitMov(cursor, &mov)) return 0;
      value = temp(t);
    } else if (value.registerType == kImmediateBufferType) {
      // The relative address is lowered on a copy, and only the resulting operand k is taken from
      // it.
      ScInstr relative = *instr;
      relative.operands[k].modifier = 0;
      if (!scLowerRelativeAddress(state, &relative, k, cursor)) return 0;
      value = relative.operands[k];
    }
    last = scNewTempRegister(state);
    // All four components are computed, as the source's selectors are used up here and the
    // rewritten source reads the temporary straight.
    ScInstr sub = step(instr, last, 0xF, value, &value);
    if (!scEmitWithImmediate(0, &sub, kLiteralIntMasks, 0, 2, 2, 2, 2, cursor, 0)) return 0;
    // A non-zero integerFlag marks the subtraction as integer and emits it directly; otherwise the
    // emitter that also fixes up sources is used.
    if (integerFlag) {
      (*cursor)->flags |= kIntegerFlag;
      if (!scEmitBinary(&sub, kWordIntSub, cursor)) return 0;
    } else if (!scEmitBinaryFixSources(options, &sub, cursor, kWordIntSub)) {
      return 0;
    }
  } else {
    ScOperand value = s;
    // The absolute value must start from the plain source, so the modifier is dropped from the
    // copy first.
    value.modifier = 0;
    last = scNewTempRegister(state);
    ScInstr abs = step(instr, last, 0xF, value);
    if (!scLowerIntAbs(options, &abs, cursor)) return 0;
    // The order matters: both 7 and -7 first become 7, then 0 - 7 gives -7. Negating first would
    // lose the sign again in the absolute value.
    if (absoluteNegate) {
      const uint32_t t = scNewTempRegister(state);
      const ScOperand a = temp(last);
      ScInstr sub = step(instr, t, 0xF, a, &a);
      if (!scEmitWithImmediate(0, &sub, kLiteralIntMasks, 0, 2, 2, 2, 2, cursor, 0)) return 0;
      (*cursor)->flags |= kIntegerFlag;
      if (!scEmitBinary(&sub, kWordIntSub, cursor)) return 0;
      last = t;
    }
  }
  // Overwriting the source would lose its lowering hints, such as the small-immediate mark, so
  // they are carried over.
  const uint32_t kept = s.loweringHints;
  s = temp(last);
  s.loweringHints = kept;
  return 1;
}

uint32_t scLowerUnsignedDivide(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  void* block = nullptr;
  // The host allocator reports success as 0; a null block is refused as well.
  if (!options || !options->allocate || options->allocate(sizeof(ScInstr), kScHostTag, &block) != 0 || !block) return 0;
  ScInstr* work = static_cast<ScInstr*>(block);
  *work = *instr;
  uint32_t t[14];
  // The first eight are the named values of dividePass, the last six its scratch area. Scalar
  // passes can share them because one pass is complete before the next begins.
  for (uint32_t& x : t) x = scNewTempRegister(instr->owner);
  // The union of both masks is computed: a quotient in x and a remainder in yz give 0x7, hence
  // three passes in scalar form. If neither result is wanted, no word is emitted and the call
  // succeeds.
  const uint32_t written = ((writes(instr->result[0]) ? instr->result[0].writeMask : 0) |
                            (writes(instr->result[1]) ? instr->result[1].writeMask : 0)) & 0xF;
  uint32_t ok = 1;
  if (instr->instrFlags & kScInstrVectorForm) {
    ok = !written || dividePass(options, work, t, written, 0, cursor);
  } else {
    for (uint32_t j = 0; j < 4 && ok; ++j)
      if (written >> j & 1) ok = dividePass(options, work, t, 1u << j, j, cursor);
  }
  // Failures are kept in ok instead of returning early, so that the block is released on either
  // outcome.
  if (options->free) options->free(block);
  return ok;
}

uint32_t scLowerUdiv(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerUnsignedDivide(options, instr, cursor);
}

uint32_t scLowerCustomData(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  if (instr->customDataClass != 3) return 0;
  ScCompileState* s = instr->owner;
  if (!s || !s->constantBuffers || instr->customDataLength < 0) return 0;
  ScConstantBufferRecord& b = s->constantBuffers[15];
  b.flags = (b.flags & ~0x1u) | 0x4;
  // The length is divided by four, one row being four values: 64 values give a count of 16, and an
  // incomplete last row is not counted.
  b.bindingCount = static_cast<uint16_t>(static_cast<uint32_t>(instr->customDataLength) / 4);
  return 1;
}

namespace {

// One operand-less word at the cursor; the cursor moves on when a new
// blank record can be had in the same block.
uint32_t streamWord(uint32_t word, ScInstr* instr, ScMachineInstr** cursor) {
  // The predicate is cleared on a copy, so the instruction itself keeps it.
  ScInstr bare = *instr;
  bare.predicateFlags = 0;
  scSetMachineOpcode(word, cursor, &bare);
  ScMachineInstr* m = *cursor;
  ScMachineInstr* keep = m;
  if (scInsertMachineInstr(instr->owner, nullptr, cursor, 0) != kScOk) *cursor = keep;
  return 1;
}

}  // namespace

uint32_t scLowerCut(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return streamWord(0x80001002, instr, cursor);
}
uint32_t scLowerEmit(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return streamWord(0x80001000, instr, cursor);
}
uint32_t scLowerEmitThenCut(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return streamWord(0x80001001, instr, cursor);
}

}  // namespace zticd
