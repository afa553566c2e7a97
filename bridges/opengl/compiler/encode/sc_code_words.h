// The encoded 64-bit instruction words as the patch emitters see them: the
// operand, result and operation fields, the operation classes that decide
// which fields a word has, the fixed words the emitters write, and the
// routines that relocate, renumber and rewrite registers over a code range.
#pragma once

#include <cstdint>

namespace zticd {

struct ScCompileState;

// One hardware instruction word: bit n is bit n of the low half for n < 32,
// bit n - 32 of the high half otherwise.
using ScCodeWord = uint64_t;

constexpr uint32_t scWordLow(ScCodeWord w) { return static_cast<uint32_t>(w); }
constexpr uint32_t scWordHigh(ScCodeWord w) { return static_cast<uint32_t>(w >> 32); }
constexpr ScCodeWord scMakeWord(uint32_t low, uint32_t high) { return uint64_t{high} << 32 | low; }
// Bits [first, first + width) of the word.
constexpr uint32_t scWordBits(ScCodeWord w, uint32_t first, uint32_t width) {
  return static_cast<uint32_t>(w >> first) & ((1u << width) - 1);
}
constexpr ScCodeWord scSetWordBits(ScCodeWord w, uint32_t first, uint32_t width, uint32_t value) {
  const uint64_t mask = ((uint64_t{1} << width) - 1) << first;
  return (w & ~mask) | (uint64_t{value} << first & mask);
}

// The 13-bit operation field: bits 49-53 above bits 31-38.
constexpr uint32_t scWordOperation(ScCodeWord w) { return scWordBits(w, 49, 5) << 8 | scWordBits(w, 31, 8); }

// Field positions.
constexpr uint32_t kScWordSource0 = 0;
constexpr uint32_t kScWordSource0Kind = 8;
constexpr uint32_t kScWordConstantComponent = 10;
constexpr uint32_t kScWordSource1 = 10;
constexpr uint32_t kScWordSource1Kind = 18;
constexpr uint32_t kScWordUnit = 22;
constexpr uint32_t kScWordUnitGroup = 27;
constexpr uint32_t kScWordIndexed = 28;
constexpr uint32_t kScWordSource2Kind = 29;
constexpr uint32_t kScWordSource2 = 31;
constexpr uint32_t kScWordJumpDistance = 31;  // 18 bits
constexpr uint32_t kScWordResult = 39;
constexpr uint32_t kScWordResultKind = 47;
constexpr uint32_t kScWordFlag54 = 54;
constexpr uint32_t kScWordWriteMask = 57;
constexpr uint32_t kScWordGroupLink = 63;
constexpr uint32_t kScOperandTemporary = 2;
constexpr uint32_t kScOperandConstant = 3;

// Operation fields the emitters name.
constexpr uint32_t kScFieldIndexLoad = 0x103C;
constexpr uint32_t kScFieldLastSource2 = 0x300;

// The fixed words.
constexpr ScCodeWord scEndWord() { return scMakeWord(0, 0x003E0048); }
constexpr ScCodeWord scWaitWord(uint32_t count) { return scMakeWord(count, 0x003E0078); }
constexpr ScCodeWord scOtherWaitWord() { return scMakeWord(5, 0x003E007C); }
constexpr ScCodeWord scFlaggedWaitWord() { return scMakeWord(5, 0x007E0078); }
constexpr ScCodeWord scJumpWord(uint32_t distance) {
  return scSetWordBits(scMakeWord(0x70080200, 0x00300000), kScWordJumpDistance, 18, distance);
}
constexpr ScCodeWord scLiteralWord(uint32_t result, uint32_t value) {
  return scMakeWord(value, 0x003F0040 + result * 128);
}
constexpr ScCodeWord scMoveWord(uint32_t result, uint32_t source) {
  return scMakeWord(0x200 + source, 0x00270015 + result * 128);
}
constexpr ScCodeWord scAddWord(uint32_t result, uint32_t source0, uint32_t source1) {
  return scMakeWord(0x80200 + source0 + source1 * 1024, 0x00110000 + result * 128);
}
constexpr ScCodeWord scMultiplyWord(uint32_t result, uint32_t source0, uint32_t source1) {
  return scMakeWord(0x80080200 + source0 + source1 * 1024, 0x00110000 + result * 128);
}

// Operation classes of the 13-bit field.
bool scIsSampleClassOp(uint32_t field);
bool scIsAluClassOp(uint32_t field);
bool scHasSource0(uint32_t field);
bool scHasSource1(uint32_t field);
bool scHasSource2(uint32_t field);

// Adds shift to every temporary register in [low, high] that a word of
// [first, end) names (6-bit register fields when narrow is nonzero).
void scRelocateRegisters(ScCodeWord* first, ScCodeWord* end, uint32_t low, uint32_t high, uint32_t shift,
                         uint32_t narrow);
// Adds shift to the output-map registers at or above from.
void scShiftOutputRegisters(ScCompileState* state, uint32_t from, uint32_t shift);
// Turns the reads of constant register.component in [first, end) into
// literal loads of value.
void scInlineConstant(ScCodeWord* first, ScCodeWord* end, uint32_t reg, uint32_t component, uint32_t value);
// Adds to each temporary register the offset of the first of count
// inclusive ranges [lows[i], highs[i]] that holds it.
void scRenumberByRanges(ScCodeWord* first, ScCodeWord* end, const uint32_t* lows, const uint32_t* highs,
                        const uint32_t* offsets, uint32_t count);
// The compiler's opcode word for an operation field, or 0.
uint32_t scOpcodeWordForField(uint32_t field);

}  // namespace zticd
