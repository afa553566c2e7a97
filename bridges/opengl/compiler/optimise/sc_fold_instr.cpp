// Constant folding of machine instructions (see sc_fold_instr.h).
#include "compiler/optimise/sc_fold_instr.h"

#include <cmath>
#include <cstring>

#include "compiler/driver/sc_compile.h"
#include "compiler/registers/sc_constant_slots.h"
#include "compiler/optimise/sc_fold.h"

namespace zticd {

namespace {

// Computes the result of a machine instruction whose sources are all constants and, on request,
// finds a constant register or literal to hold it. scFoldMachineInstr gathers four words per
// source, applies the source modifiers, lets scFoldOperation evaluate the opcode word, and then
// applies result shift and result modifier in that order. Placement shares the state's constant
// groups with the reading side: each group holds 64 component values plus masks for allocated,
// defined and deferred components. The vector form addresses whole registers with selectors, the
// other form single components, and most helpers branch on that.
constexpr uint32_t kIntegerOps = 0x2000000;
// This bit and the next two are tested in an instruction's flags, whereas kIntegerOps is tested in
// the opcode word.
constexpr uint32_t kSignedFlag = 0x8;
constexpr uint32_t kGroupMemberFlag = 0x4;
constexpr uint32_t kIndexFlag = 0x100000;
// Tested in a constant group's flags: placeWhole does not look for matching values in such a
// group.
constexpr uint32_t kNoReuseGroup = 0x20000;

float f(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The arithmetic is done in double and rounded to single precision once, at the end.
uint32_t rounded(double v) { return bits(static_cast<float>(v)); }

bool isNan(uint32_t b) { return (b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0; }

// These words are exempt from the denormal flush in scFoldOperation, so a copied bit pattern is
// not altered.
bool copyWord(uint32_t word) {
  return word == 0xD003132A || word == 0x80211F80 || word == 0x8043102C || word == 0xC003132B || word == 0x8003102F;
}

bool floatCompare(uint32_t word) { return word == 0x81061800 || word == 0x81061900 || word == 0xC0070818; }
bool integerCompare(uint32_t word) {
  return word == 0x83061A00 || word == 0x83061B00 || word == 0x82431020 || word == 0x82870920;
}

// Conditions 1 greater, 2 equal, 3 greater or equal, 4 less, 5 not equal,
// 6 less or equal, as a against b; -1 for any other code.
template <typename T>
int32_t compare(uint32_t condition, T a, T b) {
  switch (condition) {
    case 1: return a > b;
    case 2: return a == b;
    case 3: return a >= b;
    case 4: return a < b;
    case 5: return a != b;
    case 6: return a <= b;
    default: return -1;
  }
}

// s1 shifted by the instruction's shift amount: left when positive, right
// by its negation otherwise (arithmetically with `arithmetic`); low 5 bits.
uint32_t shifted(uint32_t v, int32_t shift, bool arithmetic) {
  if (shift > 0) return v << (static_cast<uint32_t>(shift) & 31);
  // Widened to 64 bits before negating, because the most negative int has no 32-bit negation. A
  // shift of -4 moves right by 4, and a shift of 0 leaves the value as it is.
  const uint32_t n = static_cast<uint32_t>(-static_cast<int64_t>(shift)) & 31;
  return arithmetic ? static_cast<uint32_t>(static_cast<int32_t>(v) >> n) : v >> n;
}

// For 0x0001FFFE the low half is 65534 unsigned or -2 signed, widened to 32 bits, and the high
// half is 1.
uint32_t half(uint32_t v, bool high, bool isSigned) {
  const uint32_t h = high ? v >> 16 : v & 0xFFFF;
  return isSigned ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(h))) : h;
}

// Unlike scFoldFloatToInt this does not saturate: NaN and every value outside the int range give
// 0x80000000, so 2^31 and 1e20 give the same word.
uint32_t truncated(uint32_t b) {
  const float x = f(b);
  if (isNan(b) || !(x >= -2147483648.0f && x < 2147483648.0f)) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(x));
}

// One component of a word that reads its components independently; false
// for a word this table does not hold.
bool component(uint32_t word, uint32_t condition, bool sg, int32_t shift, uint32_t a, uint32_t b, uint32_t c,
               uint32_t* out) {
  const auto smaller = [&](uint32_t x, uint32_t y) {
    return sg ? (static_cast<int32_t>(x) < static_cast<int32_t>(y) ? x : y) : (x < y ? x : y);
  };
  const auto larger = [&](uint32_t x, uint32_t y) {
    return sg ? (static_cast<int32_t>(x) > static_cast<int32_t>(y) ? x : y) : (x > y ? x : y);
  };
  switch (word) {
    case 0xD003132A: case 0xC003132B: *out = bits(f(a)); return true;
    case 0x80211F80: case 0x8003102F: *out = a; return true;
    case 0xC0070800: *out = rounded(static_cast<double>(f(b)) + f(a)); return true;
    case 0xD0070801: *out = rounded(static_cast<double>(f(b)) * f(a)); return true;
    // fma rounds once for product and sum together. The second word also clamps to 0..1; its
    // comparisons are written negated so that a NaN fails the first one and becomes 0.
    case 0x80070000: case 0x80070100: {
      *out = bits(std::fma(f(b), f(a), f(c)));
      if (word == 0x80070100) {
        float v = f(*out);
        if (!(v > 0.0f)) v = 0.0f;
        if (!(v < 1.0f)) v = 1.0f;
        *out = bits(v);
      }
      return true;
    }
    // Raises `a` to at least 0 and then takes the smaller of that and `b`: a = -2 with b = 5 gives
    // 0, and a = 9 with b = 5 gives 5.
    case 0xC0070806: {
      const float m = f(a) > 0.0f ? f(a) : 0.0f;
      *out = f(b) > m ? bits(m) : b;
      return true;
    }
    // Here and in the next case an equal pair, or a NaN on either side, fails the comparison and
    // yields `b`.
    case 0xC0070807: *out = f(a) > f(b) ? a : b; return true;
    case 0xC0070808: *out = f(b) > f(a) ? a : b; return true;
    case 0xC0031300: *out = rounded(1.0 / static_cast<double>(f(a))); return true;
    case 0xC0031301: *out = rounded(1.0 / static_cast<double>(scFoldSqrt(a))); return true;
    case 0xC0031302: *out = bits(scFoldLog2(a)); return true;
    case 0xC0031303: *out = bits(scFoldExp2(a)); return true;
    // The distance above the floor, so -0.25 gives -0.25 - (-1) = 0.75.
    case 0xC0031320: *out = rounded(static_cast<double>(f(a)) - static_cast<double>(scFoldRoundDown(a))); return true;
    case 0xC0031324: *out = bits(scFoldRoundNearest(a)); return true;
    case 0xC0031325: *out = bits(scFoldRoundZero(a)); return true;
    case 0xC0031326: *out = bits(scFoldRoundUp(a)); return true;
    case 0xC0031327: *out = bits(scFoldRoundDown(a)); return true;
    case 0xC0031329: *out = truncated(a); return true;
    // The word's signed flag chooses an int's or a uint's value.
    case 0xC2031328: *out = sg ? bits(static_cast<float>(static_cast<int32_t>(a))) : bits(static_cast<float>(a)); return true;
    // Unsigned arithmetic wraps modulo 2^32, which yields the same low bits for signed operands.
    case 0x82072000: *out = a * b + c; return true;
    // The sum is kept to 12 bits, so 0xFFF + 1 gives 0.
    case 0x8242103C: *out = (a + b) & 0xFFF; return true;
    case 0x82431005: case 0x92870904: *out = half(a, false, sg) * half(b, false, sg); return true;
    case 0x82431006: case 0x92870906: *out = half(a, true, sg) * half(b, false, sg); return true;
    case 0x92070905: *out = half(a, false, sg) * half(b, true, sg); return true;
    case 0x92070907: *out = half(a, true, sg) * half(b, true, sg); return true;
    // Only the low five bits of the count are used: a count of 33 shifts by 1.
    case 0x82431029: case 0x8287090A: *out = a << (b & 31); return true;
    case 0x8243102A: case 0x8287090B:
      *out = sg ? static_cast<uint32_t>(static_cast<int32_t>(a) >> (b & 31)) : a >> (b & 31);
      return true;
    // In the signed case `a` is first raised to 0: a = -5 with b = 7 gives 0, not -5.
    case 0x8243102B: case 0x8287090C:
      *out = sg ? smaller(static_cast<int32_t>(a) > 0 ? a : 0, b) : smaller(a, b);
      return true;
    case 0x82431032: case 0x8287090D: *out = larger(a, b); return true;
    case 0x82431033: case 0x8287090E: *out = smaller(a, b); return true;
    // In this group the instruction's own shift applies to `b` alone. The bitwise words shift
    // right logically, while the add and subtract words below shift right arithmetically.
    case 0x824B1200: case 0x828F0B00: *out = ~(a | shifted(b, shift, false)); return true;
    case 0x824B1240: case 0x828F0B40: *out = a & shifted(b, shift, false); return true;
    case 0x824B1280: case 0x828F0B80: *out = a | shifted(b, shift, false); return true;
    case 0x824B12C0: case 0x828F0BC0: *out = a ^ shifted(b, shift, false); return true;
    case 0x864B1100: case 0x868F0A00: *out = a + shifted(b, shift, true); return true;
    case 0x864B1180: case 0x868F0A80: *out = a - shifted(b, shift, true); return true;
    default: break;
  }
  if (floatCompare(word)) {
    // With a NaN operand only "not equal" holds. Codes outside 1 to 6 still give -1, so whether a
    // comparison can be folded never depends on the operand values.
    const int32_t r = isNan(a) || isNan(b) ? (condition == 5 ? 1 : condition >= 1 && condition <= 6 ? 0 : -1)
                                           : compare(condition, f(a), f(b));
    if (r < 0) return false;
    *out = static_cast<uint32_t>(r);
    return true;
  }
  if (integerCompare(word)) {
    const int32_t r = sg ? compare(condition, static_cast<int32_t>(a), static_cast<int32_t>(b)) : compare(condition, a, b);
    if (r < 0) return false;
    *out = static_cast<uint32_t>(r);
    return true;
  }
  return false;
}

bool isDot(uint32_t word) { return word == 0xC0070803 || word == 0xC0070804 || word == 0xC0070805; }

bool vectorForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }

// Bits 6 to 9 of a component number choose the group and the low six bits the place in it.
// Component 70 is place 6 of group 1, which is component 2 of register 17.
ScConstantGroup& groupOf(ScCompileState* s, uint32_t componentBit) { return s->constantGroups[(componentBit >> 6) & 15]; }

// True when the value can be read now; a deferred component is defined too, but its stored word is
// not its value.
bool known(const ScConstantGroup& g, uint32_t componentBit) {
  const uint64_t bit = uint64_t{1} << (componentBit & 63);
  return (g.definedMask & bit) && !(g.deferredMask & bit);
}

// A constant register whose value the compile knows: one of its components
// defined and none computed at draw time. In the per-component form the
// component read must itself be defined: an undefined one has no value.
bool knownRegister(ScCompileState* s, uint32_t code) {
  // The code names a register in the vector form and a component otherwise, so dividing by 4
  // brings the second to a register.
  const uint32_t reg = vectorForm(s) ? code : code >> 2;
  if (reg >= 16 * kScConstantGroups) return false;
  const ScConstantGroup& g = s->constantGroups[reg >> 4];
  // Four mask bits per register: register 17 uses bits 4 to 7 of group 1.
  const uint64_t four = uint64_t{0xF} << (4 * (reg & 15));
  if (!(g.definedMask & four) || (g.deferredMask & four)) return false;
  return vectorForm(s) || known(g, code);
}

// Derives the number of sources from the word's bits. 0xC0070800 has 0x20000 and 0x40000 set and
// low bits 0x800, giving 2; 0x80070000 has the same two bits and low bits 0, giving 3.
uint32_t sourceCount(uint32_t word) {
  return ((word & 0x20000) ? 1 : 0) + ((word & 0x40000) ? 1 : 0) + ((word & 0x400000) ? 1 : 0) +
         ((word & 0x3FFF) <= 0x300 ? 1 : 0);
}

// Finds a home for four words in the vector form. Null `values` asks for four components whose
// contents come only at draw time, which skips the search for equal values.
void placeWhole(ScCompileState* s, const uint32_t* values, ScMachineOperand* out) {
  // 1. A register that holds every requested word already.
  if (values) {
    for (uint32_t reg = 0; reg < 16 * kScConstantGroups; ++reg) {
      const ScConstantGroup& g = s->constantGroups[reg >> 4];
      if (g.allocatedMask == 0 || (g.flags & kNoReuseGroup)) {
        // Together with the loop's increment this jumps to the first register of the next group.
        reg |= 15;
        continue;
      }
      uint8_t selector[4];
      bool all = true;
      // All four words must come from one register, in any order and with repeats: a register
      // starting 1, 0 serves the request 0, 0, 1, 1 through selectors 1, 1, 0, 0.
      for (uint32_t k = 0; k < 4 && all; ++k) {
        all = false;
        for (uint32_t i = 0; i < 4; ++i) {
          const uint32_t b = 4 * reg + i;
          if (known(g, b) && g.values[b & 63] == values[k]) {
            selector[k] = static_cast<uint8_t>(i);
            all = true;
            break;
          }
        }
      }
      if (!all) continue;
      out->kind = kScOperandConstant;
      out->registerCode = reg;
      std::memcpy(out->selector, selector, 4);
      return;
    }
  }
  // 2. The distinct words, each requested component naming its first.
  uint32_t first[4] = {0, 1, 2, 3}, count = 4;
  // For 5, 7, 5, 5 the first occurrences are 0, 1, 0, 0 and the count is 2. Without values nothing
  // can be compared, so all four stay distinct.
  if (values) {
    count = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      first[k] = k;
      for (uint32_t e = 0; e < k; ++e)
        if (values[e] == values[k]) {
          first[k] = e;
          break;
        }
      count += first[k] == k ? 1 : 0;
    }
  }
  // 3. The first register with room after its highest taken component.
  for (uint32_t reg = 0; reg < 16 * kScConstantGroups; ++reg) {
    ScConstantGroup& g = s->constantGroups[reg >> 4];
    const uint32_t taken = static_cast<uint32_t>(g.allocatedMask >> (4 * (reg & 15))) & 0xF;
    // Counts from the highest taken component, so gaps are not filled: with components 0 and 2
    // taken (binary 101) the leading-zero count is 29, `from` is 3 and one place is left.
    const uint32_t from = taken == 0 ? 0 : 32 - static_cast<uint32_t>(__builtin_clz(taken));
    if (count > 4 - from) continue;
    uint32_t at[4] = {};
    uint32_t next = from;
    for (uint32_t k = 0; k < 4; ++k) {
      // A repeated word reuses the place of its first occurrence, which lies earlier in this loop
      // and is already settled.
      if (first[k] != k) {
        at[k] = at[first[k]];
        continue;
      }
      // In an empty register each word keeps its own position, so 5, 7, 5, 5 goes to places 0, 1,
      // 0, 0. Behind two taken components the same request goes to 2, 3, 2, 2.
      at[k] = from == 0 ? k : next++;
      const uint32_t b = 4 * reg + at[k];
      const uint64_t bit = uint64_t{1} << (b & 63);
      g.allocatedMask |= bit;
      g.definedMask |= bit;
      if (values) {
        g.values[b & 63] = values[k];
      } else {
        // Marked deferred as well as defined, so that known() refuses to use the zero stored below
        // as a value.
        g.deferredMask |= bit;
        g.values[b & 63] = 0;
      }
    }
    out->kind = kScOperandConstant;
    out->registerCode = reg;
    for (uint32_t k = 0; k < 4; ++k) out->selector[k] = static_cast<uint8_t>(at[k]);
    return;
  }
  // 4. No room: a literal.
  out->kind = count == 1 ? kScOperandLiteral : kScOperandVectorLiteral;
  for (uint32_t k = 0; k < 4; ++k) {
    out->words[k] = values ? values[k] : 0;
    out->selector[k] = static_cast<uint8_t>(k);
  }
  // One distinct word means all four are equal, and a single literal in registerCode stands for
  // them.
  if (count == 1) out->registerCode = out->words[0];
}

}  // namespace

bool scFoldOperation(uint32_t word, uint32_t condition, uint32_t isSigned, int32_t shift, uint32_t sources[3][4],
                     uint32_t result[4]) {
  // Denormals become zeros of the same sign, so 0x80000001 turns into 0x80000000. The flush writes
  // into the caller's `sources`, which therefore may differ after the call.
  if (!(word & kIntegerOps) && !copyWord(word))
    for (uint32_t j = 0; j < 3; ++j)
      for (uint32_t k = 0; k < 4; ++k)
        if ((sources[j][k] & 0x7F800000u) == 0 && (sources[j][k] & 0x007FFFFFu) != 0) sources[j][k] &= 0x80000000u;
  const uint32_t* s0 = sources[0];
  const uint32_t* s1 = sources[1];
  const uint32_t* s2 = sources[2];
  // Collected locally, so `result` stays untouched when the word turns out not to be foldable.
  uint32_t out[4];
  if (isDot(word)) {
    // The three words sum 2, 3 or 4 products in double, round once, and write the sum to all four
    // components.
    const uint32_t n = word == 0xC0070803 ? 2 : word == 0xC0070804 ? 3 : 4;
    double sum = static_cast<double>(f(s1[1])) * f(s0[1]) + static_cast<double>(f(s1[0])) * f(s0[0]);
    for (uint32_t k = 2; k < n; ++k) sum += static_cast<double>(f(s1[k])) * f(s0[k]);
    for (uint32_t& o : out) o = rounded(sum);
  } else if (word == 0x82431035) {
    // Two bits of the pattern choose each component: 0x1B yields sources 3, 2, 1, 0 and so
    // reverses the order.
    const uint32_t b = s1[0] & 0xFF;
    for (uint32_t k = 0; k < 4; ++k) out[k] = s0[(b >> (2 * k)) & 3];
  } else if (word == 0x82070300) {
    // The first component of the third source decides for all four.
    for (uint32_t k = 0; k < 4; ++k) out[k] = s2[0] != 0 ? s0[k] : s1[k];
  } else {
    for (uint32_t k = 0; k < 4; ++k)
      if (!component(word, condition, isSigned != 0, shift, s0[k], s1[k], s2[k], &out[k])) return false;
  }
  std::memcpy(result, out, sizeof out);
  return true;
}

// Modifier 1 negates; for nonzero values 2 gives the magnitude and 3 the negated magnitude. Other
// codes leave the value alone.
void scApplySourceModifier(uint32_t value[4], bool integer, uint32_t modifier) {
  if (modifier < 1 || modifier > 3) return;
  for (uint32_t k = 0; k < 4; ++k) {
    uint32_t& v = value[k];
    if (integer) {
      const int32_t x = static_cast<int32_t>(v);
      const bool keep = modifier == 2 ? x > 0 : modifier == 3 ? x < 0 : false;
      // With modifier 2, -5 is not positive and is negated to 5, while 5 is kept; modifier 3 does
      // the reverse. The unsigned subtraction avoids signed overflow for 0x80000000.
      if (!keep) v = static_cast<uint32_t>(0u - v);
      continue;
    }
    if (modifier == 1) {
      v = bits(f(v) * -1.0f);
    } else {
      const bool keep = modifier == 2 ? f(v) > 0.0f : f(v) < 0.0f;
      if (!keep) v ^= 0x80000000u;
    }
  }
}

void scApplyResultShift(uint32_t value[4], uint32_t shift) {
  // Indexed by the shift code: 1 to 3 multiply by 2, 4 and 8, and 12 to 15 divide by 16, 8, 4 and
  // 2. A zero entry means no scaling, not a product of zero.
  static const double kFactors[16] = {0, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2};
  if (shift >= 16 || kFactors[shift] == 0) return;
  for (uint32_t k = 0; k < 4; ++k) value[k] = rounded(static_cast<double>(f(value[k])) * kFactors[shift]);
}

// Clamps to 0..1 for modifier 1 only. A NaN fails the first comparison and becomes 0.
void scApplyResultModifier(uint32_t value[4], uint32_t modifier) {
  if (modifier != 1) return;
  for (uint32_t k = 0; k < 4; ++k) {
    float v = f(value[k]);
    if (!(v > 0.0f)) v = 0.0f;
    if (!(v < 1.0f)) v = 1.0f;
    value[k] = bits(v);
  }
}

void scPlaceFoldedValue(ScCompileState* s, const uint32_t* values, ScMachineOperand* out) {
  // Clears selectors, modifier and the rest, so the operand carries nothing over from an earlier
  // use.
  std::memset(out, 0, sizeof *out);
  if (vectorForm(s)) {
    placeWhole(s, values, out);
    return;
  }
  // This form places a single component, so only the first of the four values is used.
  const uint32_t word = values ? values[0] : 0;
  if (values) {
    const int32_t slot = scFindConstantSlotByValue(s, word);
    if (slot >= 0) {
      out->kind = kScOperandConstant;
      out->registerCode = static_cast<uint32_t>(slot);
      return;
    }
  }
  const int32_t slot = scFindFreeConstantSlot(s);
  // With no free slot the word travels in the instruction as a literal.
  if (slot < 0) {
    out->kind = kScOperandLiteral;
    out->registerCode = word;
    out->words[0] = word;
    return;
  }
  const uint32_t b = static_cast<uint32_t>(slot);
  scMarkConstantSlot(b, s);
  if (values) {
    scSetConstantSlotValue(b, s, word);
  } else {
    // A draw-time value gets a slot that is defined but deferred, with zero as its stored word.
    ScConstantGroup& g = groupOf(s, b);
    g.definedMask |= uint64_t{1} << (b & 63);
    g.deferredMask |= uint64_t{1} << (b & 63);
    g.values[b & 63] = 0;
  }
  out->kind = kScOperandConstant;
  out->registerCode = b;
}

// Returns 0 when folded and 1 when the instruction has to stay, in which case `out` is not
// written. With `place` set `out` becomes a complete operand; without it the evaluated path fills
// only its words.
int32_t scFoldMachineInstr(ScMachineInstr* m, uint32_t, ScCompileState* s, ScMachineOperand* out, uint32_t place) {
  const uint32_t word = m->opcodeWord;
  bool special = false;
  for (const ScMachineOperand& op : m->sources) special = special || op.specialRead != 0;
  // A plain copy of a constant register is that register, modifier and all.
  const uint32_t rm = m->result.modifier;
  // Decided before any value is looked up, so it also covers registers filled at draw time. `out`
  // then receives the source operand itself, even when `place` is 0.
  if ((word == 0x8003102F || (word == 0xD003132A && m->sources[0].modifier == 0 && m->result.shiftScale == 0)) &&
      (rm == 0 || rm == 2 || rm == 16) && !special && !(m->flags & (kGroupMemberFlag | kIndexFlag)) &&
      m->sources[0].kind == kScOperandConstant) {
    *out = m->sources[0];
    return 0;
  }
  const uint32_t count = sourceCount(word);
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t kind = m->sources[j].kind;
    if (kind != kScOperandConstant && kind != kScOperandLiteral && kind != kScOperandVectorLiteral &&
        kind != kScOperandDeferred)
      return 1;
  }
  const bool sg = (m->flags & kSignedFlag) != 0;
  uint32_t probe[3][4] = {}, ignored[4];
  // A trial run on zeros asks whether the word and condition can be evaluated at all. That answer
  // does not depend on the operands, which is why the real call below can ignore its return value.
  if (!scFoldOperation(word, m->conditionCode, sg, static_cast<int32_t>(m->immediateB), probe, ignored)) return 1;
  // Sources whose values are known only at draw time: such instructions
  // become deferred expressions only where the encoder carries them, which
  // this compiler does not do; they stay unfolded.
  for (uint32_t j = 0; j < count; ++j) {
    const ScMachineOperand& op = m->sources[j];
    if (op.kind == kScOperandDeferred || (op.kind == kScOperandConstant && !knownRegister(s, op.registerCode)))
      return 1;
  }
  uint32_t values[3][4] = {};
  const bool vector = vectorForm(s);
  for (uint32_t j = 0; j < count; ++j) {
    const ScMachineOperand& op = m->sources[j];
    uint32_t* v = values[j];
    if (op.kind == kScOperandConstant) {
      // A vector operand names a register: its four components are fetched and then reordered by
      // the selectors. In the other form the code names one component, which is repeated four
      // times.
      if (vector) {
        uint32_t whole[4];
        for (uint32_t k = 0; k < 4; ++k) {
          const uint32_t b = 4 * op.registerCode + k;
          whole[k] = groupOf(s, b).values[b & 63];
        }
        for (uint32_t k = 0; k < 4; ++k) v[k] = whole[op.selector[k] & 3];
      } else {
        for (uint32_t k = 0; k < 4; ++k) v[k] = groupOf(s, op.registerCode).values[op.registerCode & 63];
      }
    } else if (op.kind == kScOperandLiteral) {
      for (uint32_t k = 0; k < 4; ++k) v[k] = op.registerCode;
    } else {
      uint32_t whole[4];
      std::memcpy(whole, op.words, sizeof whole);
      // Selectors are honoured only in the vector form; otherwise the four words are taken in
      // their stored order.
      for (uint32_t k = 0; k < 4; ++k) v[k] = vector ? whole[op.selector[k] & 3] : whole[k];
    }
    scApplySourceModifier(v, word == 0xC2031328 || (word & kIntegerOps), op.modifier);
  }
  uint32_t result[4] = {};
  scFoldOperation(word, m->conditionCode, sg, static_cast<int32_t>(m->immediateB), values, result);
  // Scaling comes before the clamp: 0.75 with shift code 1 becomes 1.5 and then 1.0. The other
  // order would let 1.5 through.
  scApplyResultShift(result, m->result.shiftScale);
  scApplyResultModifier(result, rm);
  if (place) {
    scPlaceFoldedValue(s, result, out);
  } else {
    std::memcpy(out->words, result, sizeof result);
  }
  return 0;
}

}  // namespace zticd
