// The integer multiplies. The multiply-add: with the sources split in
// 16-bit halves, S0 * S1 mod 2^32 = lo*lo + ((hi*lo + lo*hi) << 16); the low
// 32 bits are the same for signed and unsigned sources.
#include "compiler/translate/sc_lower_int_multiply.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/translate/sc_lower_d3d10_arith.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

constexpr uint32_t kWordMulLowLow = 0x92870904;
constexpr uint32_t kWordMulHighLow = 0x92870906;
constexpr uint32_t kWordMulLowHigh = 0x92070905;
constexpr uint32_t kWordIntAdd = 0x868F0A00;
constexpr uint32_t kWordShiftLeftImmediate = 0x82431029;
constexpr uint32_t kTwoSources = 0x19;

ScOperand whole(uint32_t t) { return scTempSource(t, 0, 1, 2, 3); }

uint32_t binary(const ScInstr* instr, uint32_t word, uint32_t t, const ScOperand& a, const ScOperand& b,
                ScMachineInstr** cursor) {
  const ScInstr s = scSequenceStep(instr, t, instr->result[0].writeMask & 0xF, a, &b, nullptr);
  return scEmitBinary(&s, word, cursor);
}

uint32_t multiplyAdd(ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  const uint32_t a = scNewTempRegister(state), b = scNewTempRegister(state), c = scNewTempRegister(state);
  const ScOperand s0 = instr->operands[0], s1 = instr->operands[1];
  // 1. a = lo*lo, b = hi*lo, c = lo*hi
  if (!binary(instr, kWordMulLowLow, a, s0, s1, cursor) || !binary(instr, kWordMulHighLow, b, s0, s1, cursor) ||
      !binary(instr, kWordMulLowHigh, c, s0, s1, cursor))
    return 0;
  // 2.-4. c = ((c + b) << 16) + a
  if (!binary(instr, kWordIntAdd, c, whole(c), whole(b), cursor) ||
      !binary(instr, kWordShiftLeftImmediate, c, whole(c), scSmallImmediate(16), cursor) ||
      !binary(instr, kWordIntAdd, c, whole(c), whole(a), cursor))
    return 0;
  // 5. result = c + S2, with the instruction's result, mask, modifiers
  // and predication
  ScInstr add = *instr;
  add.operandFlags = kTwoSources;
  add.operands[0] = whole(c);
  add.operands[1] = instr->operands[2];
  return scEmitBinary(&add, kWordIntAdd, cursor);
}

}  // namespace

uint32_t scLowerImad(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return multiplyAdd(instr, cursor);
}

uint32_t scLowerUmad(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return multiplyAdd(instr, cursor);
}

// The full products: with x = xh * 2^16 + xl and y likewise, the unsigned
// product is hh * 2^32 + (hl + lh) * 2^16 + ll. The middle sum may carry
// out of 32 bits (worth 2^48), and adding its low half, shifted, to ll may
// carry into the high word (worth 2^32); the carry word gives each carry
// as 0 or 1. A signed product's high word is the unsigned one less y when
// x is negative and less x when y is negative.
namespace {

constexpr uint32_t kWordMulHighHigh = 0x92070907;
constexpr uint32_t kWordCarry = 0x8E8F0A40;
constexpr uint32_t kWordShiftRightImmediate = 0x8243102A;
constexpr uint32_t kWordAnd = 0x828F0B40;
constexpr uint32_t kWordIntSub = 0x868F0A80;
constexpr uint32_t kIntegerFlag = 0x8;
constexpr uint32_t kNullType = 46;

bool writes(const ScResultOperand& r) { return r.registerType != kNullType && (r.writeMask & 0xF); }

uint32_t step(const ScInstr* instr, uint32_t word, uint32_t t, uint32_t mask, const ScOperand& a, const ScOperand& b,
              ScMachineInstr** cursor, uint32_t flags = 0) {
  const ScInstr s = scSequenceStep(instr, t, mask, a, &b, nullptr);
  (*cursor)->flags |= flags;
  return scEmitBinary(&s, word, cursor);
}

// Result k of the instruction (its register, modifiers and predicate), over
// the components `mask`, = a op b.
uint32_t intoResult(const ScInstr* instr, uint32_t k, uint32_t mask, uint32_t word, const ScOperand& a, const ScOperand& b,
               ScMachineInstr** cursor) {
  if (!writes(instr->result[k]) || !(instr->result[k].writeMask & mask)) return 1;
  ScInstr last = *instr;
  last.operandFlags = kTwoSources;
  last.result[0] = instr->result[k];
  last.result[0].writeMask &= mask;
  last.operands[0] = a;
  last.operands[1] = b;
  return scEmitBinary(&last, word, cursor);
}

// One pass over the components `mask` with the temporaries t[0..7].
uint32_t productPass(const ScInstr* instr, bool isSigned, const uint32_t* t, uint32_t mask, ScMachineInstr** cursor) {
  const ScOperand x = instr->operands[0], y = instr->operands[1];
  const bool high = writes(instr->result[0]) && (instr->result[0].writeMask & mask);
  const uint32_t ll = t[0], hl = t[1], lh = t[2], hh = t[3], sx = t[4], sy = t[5], c1 = t[6], c2 = t[7];
  // The partial products, and the sign corrections, read the sources
  // before either result is written.
  if (!step(instr, kWordMulLowLow, ll, mask, x, y, cursor) || !step(instr, kWordMulHighLow, hl, mask, x, y, cursor) ||
      !step(instr, kWordMulLowHigh, lh, mask, x, y, cursor))
    return 0;
  if (high) {
    if (!step(instr, kWordMulHighHigh, hh, mask, x, y, cursor)) return 0;
    if (isSigned && (!step(instr, kWordShiftRightImmediate, sx, mask, x, scSmallImmediate(31), cursor, kIntegerFlag) ||
                     !step(instr, kWordAnd, sx, mask, whole(sx), y, cursor) ||
                     !step(instr, kWordShiftRightImmediate, sy, mask, y, scSmallImmediate(31), cursor, kIntegerFlag) ||
                     !step(instr, kWordAnd, sy, mask, whole(sy), x, cursor) ||
                     !step(instr, kWordIntAdd, sx, mask, whole(sx), whole(sy), cursor)))
      return 0;
    if (!step(instr, kWordCarry, c1, mask, whole(hl), whole(lh), cursor)) return 0;
  }
  // mid = hl + lh; the low word = ll + (mid << 16)
  if (!step(instr, kWordIntAdd, hl, mask, whole(hl), whole(lh), cursor) ||
      !step(instr, kWordShiftLeftImmediate, lh, mask, whole(hl), scSmallImmediate(16), cursor))
    return 0;
  if (high) {
    // the high word = hh + (mid >> 16) + (c1 << 16) + c2 [- the corrections]
    if (!step(instr, kWordCarry, c2, mask, whole(ll), whole(lh), cursor) ||
        !step(instr, kWordShiftRightImmediate, hl, mask, whole(hl), scSmallImmediate(16), cursor) ||
        !step(instr, kWordIntAdd, hh, mask, whole(hh), whole(hl), cursor) ||
        !step(instr, kWordShiftLeftImmediate, c1, mask, whole(c1), scSmallImmediate(16), cursor) ||
        !step(instr, kWordIntAdd, hh, mask, whole(hh), whole(c1), cursor))
      return 0;
  }
  if (!intoResult(instr, 1, mask, kWordIntAdd, whole(ll), whole(lh), cursor)) return 0;
  if (!high) return 1;
  if (!isSigned) return intoResult(instr, 0, mask, kWordIntAdd, whole(hh), whole(c2), cursor);
  return step(instr, kWordIntAdd, hh, mask, whole(hh), whole(c2), cursor) &&
         intoResult(instr, 0, mask, kWordIntSub, whole(hh), whole(sx), cursor);
}

}  // namespace

uint32_t scLowerMulHighLow(ScInstr* instr, bool isSigned, ScMachineInstr** cursor) {
  if (!instr || !instr->owner) return 0;
  const uint32_t written =
      ((writes(instr->result[0]) ? instr->result[0].writeMask : 0) | (writes(instr->result[1]) ? instr->result[1].writeMask : 0)) & 0xF;
  if (!written) return 1;
  uint32_t t[8];
  for (uint32_t& x : t) x = scNewTempRegister(instr->owner);
  // The scalar form takes one component at a time, so that the signed
  // shifts carry their flag on every word.
  if (instr->instrFlags & kScInstrVectorForm) return productPass(instr, isSigned, t, written, cursor);
  for (uint32_t j = 0; j < 4; ++j)
    if ((written >> j & 1) && !productPass(instr, isSigned, t, 1u << j, cursor)) return 0;
  return 1;
}

uint32_t scLowerImul(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerMulHighLow(instr, true, cursor);
}

uint32_t scLowerUmul(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerMulHighLow(instr, false, cursor);
}

}  // namespace zticd
