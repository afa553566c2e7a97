// The integer multiply-add: with the sources split in 16-bit halves,
// S0 * S1 mod 2^32 = lo*lo + ((hi*lo + lo*hi) << 16); the low 32 bits are
// the same for signed and unsigned sources.
#include "compiler/sc_lower_int_multiply.h"

#include "compiler/sc_emit.h"
#include "compiler/sc_lower_composite.h"
#include "compiler/sc_lower_d3d10_arith.h"
#include "compiler/sc_memory.h"

namespace zticd {

namespace {

constexpr uint32_t kWordMulLowLow = 0x92870904;
constexpr uint32_t kWordMulHighLow = 0x92870906;
constexpr uint32_t kWordMulLowHigh = 0x92070905;
constexpr uint32_t kWordIntAdd = 0x868F0A00;
constexpr uint32_t kWordShiftLeftImmediate = 0x82431029;
constexpr uint32_t kImmediateType = 37;
constexpr uint32_t kSmallImmediateHint = 0x1;
constexpr uint32_t kTwoSources = 0x19;

ScOperand whole(uint32_t t) { return scTempSource(t, 0, 1, 2, 3); }

ScOperand immediate(uint32_t value) {
  ScOperand o{};
  o.registerType = kImmediateType;
  for (uint32_t& v : o.immediate) v = value;
  o.word = value;
  o.loweringHints = kSmallImmediateHint;
  return o;
}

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
      !binary(instr, kWordShiftLeftImmediate, c, whole(c), immediate(16), cursor) ||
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

}  // namespace zticd
