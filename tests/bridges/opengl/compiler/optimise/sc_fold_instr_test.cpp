// Constant folding of machine instructions: the operations with their
// roundings and special values, the source and result modifiers, where a
// folded value is placed in the constant file, and the per-instruction
// fold over hand-built instructions.
#include "compiler/optimise/sc_fold_instr.h"

#include <gtest/gtest.h>

#include <cstring>

#include "compiler/driver/sc_compile.h"
#include "compiler/registers/sc_constant_slots.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

// Checks constant folding from the bottom up, with floats written as bit patterns so that signed
// zeros, NaNs and denormals compare exactly. The first tests call scFoldOperation and the modifier
// helpers on plain arrays of four words. The fixture tests then need a compile state: they fill
// constant slots, place values with scPlaceFoldedValue and fold whole instructions with
// scFoldMachineInstr. That last function reads the sources, applies their modifiers, evaluates the
// word, applies the result shift and modifier and, if asked, places the value. A state started in
// vector mode names constants by register, otherwise by single component.
constexpr uint32_t kNan = 0x7FC00000, kInf = 0x7F800000, kNegInf = 0xFF800000;
constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kHalf = 0x3F000000, kMinusOne = 0xBF800000;

// One scalar case: the inputs of scFoldOperation and the word expected in all four components.
struct OpCase {
  const char* what;
  // The condition codes used below are 1 greater, 2 equal, 3 greater or equal, 4 less, 5 not equal
  // and 6 less or equal. isSigned matters for words that serve both readings: 0xFFFFFFFF is less
  // than 1 when signed and not when unsigned.
  uint32_t word, condition, isSigned;
  // A shift applied to s1 before the operation, left when positive and right when negative. With
  // 2, adding 10 and 3 gives 10 + 12 = 22; with -1, 0xFFFFFFFC (-4) becomes -2 and the sum with 10
  // is 8.
  int32_t shift;
  uint32_t s0, s1, s2;
  uint32_t result;
};

// Some results follow from how the operation is defined. Max and min answer s1 when the comparison
// is unordered, so max(NaN, 1) is 1 but min(1, NaN) is NaN. Shift counts use five bits, so 33
// shifts by 1. The address add turns 0xFFF + 2 = 0x1001 into 1. Conversions of NaN or of 3.0e9 to
// an integer give 0x80000000.
TEST(ScFoldOperation, EachWordComputesWhatTheChipComputes) {
  const OpCase cases[] = {
      {"add", 0xC0070800, 0, 0, 0, kOne, kTwo, 0, 0x40400000},
      {"mul", 0xD0070801, 0, 0, 0, kHalf, 0xC0800000, 0, 0xC0000000},
      // (1 + 2^-12)^2 - 1 rounded once: 2^-11 + 2^-24, not 2^-11.
      {"mad rounds once", 0x80070000, 0, 0, 0, 0x3F800800, 0x3F800800, kMinusOne, 0x3A000400},
      {"mad saturated", 0x80070100, 0, 0, 0, kTwo, kTwo, 0, kOne},
      {"copy of a float", 0xD003132A, 0, 0, 0, 0x40490FDB, 0, 0, 0x40490FDB},
      {"copy of bits keeps a denormal", 0x80211F80, 0, 0, 0, 0x00000001, 0, 0, 0x00000001},
      {"max of an unordered pair is s1", 0xC0070807, 0, 0, 0, kNan, kOne, 0, kOne},
      {"max", 0xC0070807, 0, 0, 0, kTwo, kOne, 0, kTwo},
      {"min", 0xC0070808, 0, 0, 0, kTwo, kOne, 0, kOne},
      {"min of an unordered pair is s1", 0xC0070808, 0, 0, 0, kOne, kNan, 0, kNan},
      {"clamped min: s0 below 0 counts as 0", 0xC0070806, 0, 0, 0, kMinusOne, kOne, 0, 0},
      {"clamped min: s1 below", 0xC0070806, 0, 0, 0, kTwo, kOne, 0, kOne},
      {"clamped min: NaN s0 counts as 0", 0xC0070806, 0, 0, 0, kNan, kOne, 0, 0},
      {"1 / +0", 0xC0031300, 0, 0, 0, 0, 0, 0, kInf},
      {"1 / -0", 0xC0031300, 0, 0, 0, 0x80000000, 0, 0, kNegInf},
      {"a denormal divisor is a zero of its sign", 0xC0031300, 0, 0, 0, 0x80000001, 0, 0, kNegInf},
      {"rsq of 4", 0xC0031301, 0, 0, 0, 0x40800000, 0, 0, kHalf},
      {"log2 of 8", 0xC0031302, 0, 0, 0, 0x41000000, 0, 0, 0x40400000},
      {"exp2 of -inf", 0xC0031303, 0, 0, 0, kNegInf, 0, 0, 0},
      {"exp2 of NaN", 0xC0031303, 0, 0, 0, 0x7FC00123, 0, 0, 0x7FC00123},
      {"fraction of -1.25", 0xC0031320, 0, 0, 0, 0xBFA00000, 0, 0, 0x3F400000},
      {"round to nearest even 2.5", 0xC0031324, 0, 0, 0, 0x40200000, 0, 0, kTwo},
      {"round toward zero -1.5", 0xC0031325, 0, 0, 0, 0xBFC00000, 0, 0, kMinusOne},
      {"round up 1.25", 0xC0031326, 0, 0, 0, 0x3FA00000, 0, 0, kTwo},
      {"round down -0.5", 0xC0031327, 0, 0, 0, 0xBF000000, 0, 0, kMinusOne},
      {"3.0e9 to an integer", 0xC0031329, 0, 0, 0, 0x4F32D05E, 0, 0, 0x80000000},
      {"NaN to an integer", 0xC0031329, 0, 0, 0, kNan, 0, 0, 0x80000000},
      {"-7.9 to an integer", 0xC0031329, 0, 0, 0, 0xC0FCCCCD, 0, 0, 0xFFFFFFF9},
      {"integer -3 to a float", 0xC2031328, 0, 1, 0, 0xFFFFFFFD, 0, 0, 0xC0400000},
      {"unsigned 0xFFFFFF00 to a float", 0xC2031328, 0, 0, 0, 0xFFFFFF00, 0, 0, 0x4F7FFFFF},
      {"unsigned 0x80000000 to a float", 0xC2031328, 0, 0, 0, 0x80000000, 0, 0, 0x4F000000},
      {"float greater", 0x81061800, 1, 0, 0, kTwo, kOne, 0, 1},
      {"float less or equal", 0x81061800, 6, 0, 0, kTwo, kOne, 0, 0},
      {"NaN equal", 0xC0070818, 2, 0, 0, kNan, kNan, 0, 0},
      {"NaN greater or equal", 0x81061900, 3, 0, 0, kNan, kOne, 0, 0},
      {"NaN not equal", 0x81061800, 5, 0, 0, kOne, kNan, 0, 1},
      {"+inf greater than 1 (an infinity is ordered)", 0x81061800, 1, 0, 0, kInf, kOne, 0, 1},
      {"signed less", 0x83061A00, 4, 1, 0, 0xFFFFFFFF, 1, 0, 1},
      {"unsigned less", 0x83061A00, 4, 0, 0, 0xFFFFFFFF, 1, 0, 0},
      {"integer multiply-add", 0x82072000, 0, 0, 0, 7, 0xFFFFFFFF, 10, 3},
      {"address add", 0x8242103C, 0, 0, 0, 0xFFF, 2, 0, 1},
      {"low by low, signed", 0x92870904, 0, 1, 0, 0xFFFF, 3, 0, 0xFFFFFFFD},
      {"low by low, unsigned", 0x82431005, 0, 0, 0, 0xFFFF, 3, 0, 0x2FFFD},
      {"high by low", 0x92870906, 0, 0, 0, 0x00030000, 5, 0, 15},
      {"low by high", 0x92070905, 0, 0, 0, 5, 0x00030000, 0, 15},
      {"high by high", 0x92070907, 0, 0, 0, 0x00020000, 0x00030000, 0, 6},
      {"shift left by the low 5 bits", 0x82431029, 0, 0, 0, 1, 33, 0, 2},
      {"arithmetic shift right", 0x8287090B, 0, 1, 0, 0x80000000, 4, 0, 0xF8000000},
      {"logical shift right", 0x8243102A, 0, 0, 0, 0x80000000, 4, 0, 0x08000000},
      {"signed clamped min", 0x8243102B, 0, 1, 0, 0xFFFFFFF0, 5, 0, 0},
      {"unsigned min", 0x8287090C, 0, 0, 0, 0xFFFFFFF0, 5, 0, 5},
      {"signed max", 0x82431032, 0, 1, 0, 0xFFFFFFFF, 1, 0, 1},
      {"unsigned max", 0x8287090D, 0, 0, 0, 0xFFFFFFFF, 1, 0, 0xFFFFFFFF},
      {"signed min", 0x8287090E, 0, 1, 0, 0xFFFFFFFF, 1, 0, 0xFFFFFFFF},
      {"nor", 0x824B1200, 0, 0, 0, 0xF0, 0x0F, 0, 0xFFFFFF00},
      {"and of s1 shifted left", 0x828F0B40, 0, 0, 4, 0xF0, 0x0F, 0, 0xF0},
      {"or of s1 shifted right", 0x824B1280, 0, 0, -4, 0x1, 0xF0, 0, 0xF},
      {"xor", 0x828F0BC0, 0, 0, 0, 0xFF, 0x0F, 0, 0xF0},
      {"add of s1 shifted right arithmetically", 0x868F0A00, 0, 0, -1, 10, 0xFFFFFFFC, 0, 8},
      {"subtract", 0x864B1180, 0, 0, 0, 10, 3, 0, 7},
      // The second word of each pair, each with its own sources.
      {"add of s1 shifted left, immediate form", 0x864B1100, 0, 0, 2, 10, 3, 0, 22},
      {"subtract of s1 shifted right arithmetically", 0x868F0A80, 0, 0, -1, 10, 0xFFFFFFFC, 0, 12},
      {"nor of s1 shifted left", 0x828F0B00, 0, 0, 4, 0x0F, 0x0F, 0, 0xFFFFFF00},
      {"and", 0x824B1240, 0, 0, 0, 0xF0, 0x3C, 0, 0x30},
      {"or", 0x828F0B80, 0, 0, 0, 0xF0, 0x0F, 0, 0xFF},
      {"xor of s1 shifted right", 0x824B12C0, 0, 0, -4, 0xFF, 0xF0, 0, 0xF0},
      {"shift left", 0x8287090A, 0, 0, 0, 3, 4, 0, 48},
      {"arithmetic shift right, the other word", 0x8243102A, 0, 1, 0, 0x80000000, 4, 0, 0xF8000000},
      {"logical shift right, the other word", 0x8287090B, 0, 0, 0, 0x80000000, 4, 0, 0x08000000},
      {"unsigned clamped min", 0x8243102B, 0, 0, 0, 0xFFFFFFF0, 5, 0, 5},
      {"signed clamped min, the other word", 0x8287090C, 0, 1, 0, 0xFFFFFFF0, 5, 0, 0},
      {"unsigned max, the other word", 0x82431032, 0, 0, 0, 0xFFFFFFFF, 1, 0, 0xFFFFFFFF},
      {"signed max, the other word", 0x8287090D, 0, 1, 0, 0xFFFFFFFF, 1, 0, 1},
      {"unsigned min, the other word", 0x82431033, 0, 0, 0, 0xFFFFFFF0, 5, 0, 5},
      {"signed min, the other word", 0x82431033, 0, 1, 0, 0xFFFFFFF0, 5, 0, 0xFFFFFFF0},
      {"high by low, signed", 0x82431006, 0, 1, 0, 0xFFFF0000, 5, 0, 0xFFFFFFFB},
      {"integer greater, signed", 0x83061B00, 1, 1, 0, 1, 0xFFFFFFFF, 0, 1},
      {"integer equal", 0x82431020, 2, 0, 0, 7, 7, 0, 1},
      {"integer greater or equal, unsigned", 0x82870920, 3, 0, 0, 1, 0xFFFFFFFF, 0, 0},
      {"float less", 0x81061900, 4, 0, 0, kOne, kTwo, 0, 1},
      {"float greater or equal", 0xC0070818, 3, 0, 0, kTwo, kTwo, 0, 1},
      {"float copy keeps a denormal", 0xC003132B, 0, 0, 0, 0x80000001, 0, 0, 0x80000001},
      {"bit copy keeps a denormal", 0x8003102F, 0, 0, 0, 0x00000003, 0, 0, 0x00000003},
      {"a denormal factor is a zero of its sign", 0xD0070801, 0, 0, 0, 0x80000001, kOne, 0, 0x80000000},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t sources[3][4];
    // The fold works on four components, so the scalar inputs are repeated in each of them.
    for (uint32_t k = 0; k < 4; ++k) sources[0][k] = c.s0, sources[1][k] = c.s1, sources[2][k] = c.s2;
    // The result starts with four different values, so a fold that wrote only x would fail on y or
    // z.
    uint32_t result[4] = {1, 2, 3, 4};
    ASSERT_TRUE(scFoldOperation(c.word, c.condition, c.isSigned, c.shift, sources, result));
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(result[k], c.result) << std::hex << result[k];
  }
}

// Covers the words whose components are not computed independently: dot products, the shuffle and
// the select. It also checks that a refused word returns false.
TEST(ScFoldOperation, WordsThatReadAcrossComponentsAndWordsNotFolded) {
  uint32_t sources[3][4] = {{kOne, kTwo, 0x40400000, 0x40800000}, {kTwo, kHalf, kOne, kMinusOne}, {0, 0, 0, 0}};
  uint32_t result[4] = {};
  // dp3: 2 + 1 + 3 in every component; dp2 and dp4.
  ASSERT_TRUE(scFoldOperation(0xC0070804, 0, 0, 0, sources, result));
  // 1 * 2 + 2 * 0.5 + 3 * 1 = 6, and the fourth components do not count.
  for (uint32_t r : result) EXPECT_EQ(r, 0x40C00000u);
  ASSERT_TRUE(scFoldOperation(0xC0070803, 0, 0, 0, sources, result));
  // Only x and y are read: 2 + 1 = 3.
  for (uint32_t r : result) EXPECT_EQ(r, 0x40400000u);
  ASSERT_TRUE(scFoldOperation(0xC0070805, 0, 0, 0, sources, result));
  // All four components are read: 6 + 4 * -1 = 2.
  for (uint32_t r : result) EXPECT_EQ(r, kTwo);
  // The component shuffle by the low byte of s1.x: w, z, y, x.
  uint32_t shuffle[3][4] = {{10, 11, 12, 13}, {0x1B, 0, 0, 0}, {}};
  // 0x1B holds the selectors 3, 2, 1, 0, two bits each, starting from the lowest bits. Component x
  // of the result therefore takes word 3 of s0, which is 13.
  ASSERT_TRUE(scFoldOperation(0x82431035, 0, 0, 0, shuffle, result));
  EXPECT_EQ(std::vector<uint32_t>(result, result + 4), (std::vector<uint32_t>{13, 12, 11, 10}));
  // The select takes all of s0 when s2.x is not 0, else all of s1.
  uint32_t select[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {0, 9, 9, 9}};
  // The 9s in the other components of s2 show that x alone decides: it is 0, so the whole of s1 is
  // taken.
  ASSERT_TRUE(scFoldOperation(0x82070300, 0, 0, 0, select, result));
  EXPECT_EQ(std::vector<uint32_t>(result, result + 4), (std::vector<uint32_t>{5, 6, 7, 8}));
  select[2][0] = 1;
  ASSERT_TRUE(scFoldOperation(0x82070300, 0, 0, 0, select, result));
  EXPECT_EQ(std::vector<uint32_t>(result, result + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
  // Not folded, the result left alone: an unknown word, comparisons with
  // condition 0 or 7.
  const uint32_t refused[][2] = {{0x80201FF0, 0}, {0x81061800, 0}, {0x81061800, 7}, {0x83061A00, 7}};
  for (const auto& r : refused) {
    uint32_t kept[4] = {1, 2, 3, 4};
    // A caller may try any word and rely on the return value. On false the result still holds what
    // it held before, which the next two lines check at both ends of the array.
    EXPECT_FALSE(scFoldOperation(r[0], r[1], 0, 0, sources, kept)) << std::hex << r[0] << " " << r[1];
    EXPECT_EQ(kept[0], 1u);
    EXPECT_EQ(kept[3], 4u);
  }
}

// Covers the three steps around an operation: the source modifier before it, and the result shift
// and result modifier after it. Each one changes its four words in place.
TEST(ScFoldOperation, ModifiersAndShifts) {
  struct Case {
    const char* what;
    uint32_t in;
    // Tells whether the words are modified as integers or as floats. Negating 5 as an integer
    // gives 0xFFFFFFFB, while a float negation flips the sign bit.
    bool integer;
    uint32_t modifier, out;
  } sources[] = {
      {"negate", kOne, false, 1, kMinusOne},
      {"absolute of -2", 0xC0000000, false, 2, kTwo},
      {"absolute of +0 is -0", 0, false, 2, 0x80000000},
      {"absolute of NaN flips its sign", kNan, false, 2, 0xFFC00000},
      {"negated absolute of 1", kOne, false, 3, kMinusOne},
      {"negated absolute of -1 stays", kMinusOne, false, 3, kMinusOne},
      {"integer negate", 5, true, 1, 0xFFFFFFFB},
      {"integer absolute", 0xFFFFFFFB, true, 2, 5},
      {"integer absolute of 1 stays", 1, true, 2, 1},
      {"integer absolute of 0", 0, true, 2, 0},
      {"integer negated absolute of -1 stays", 0xFFFFFFFF, true, 3, 0xFFFFFFFF},
      {"integer negated absolute", 5, true, 3, 0xFFFFFFFB},
      {"modifier 4 leaves it", kOne, false, 4, kOne},
  };
  for (const Case& c : sources) {
    SCOPED_TRACE(c.what);
    uint32_t v[4] = {c.in, c.in, c.in, c.in};
    // Modifier 1 negates, 2 takes the absolute value and 3 the negated absolute value. The float
    // results fit an absolute value that keeps what is greater than 0 and negates the rest. That
    // is why +0 turns into -0 and a NaN changes its sign.
    scApplySourceModifier(v, c.integer, c.modifier);
    EXPECT_EQ(v[0], c.out) << std::hex << v[0];
    EXPECT_EQ(v[3], c.out);
  }
  // Pairs of a shift code and the expected result for an input of 3.0. Codes 1 to 3 multiply by 2,
  // 4 and 8, giving 6, 12 and 24. Codes 12 to 15 divide by 16, 8, 4 and 2, giving 0.1875, 0.375,
  // 0.75 and 1.5. Code 5 lies outside both ranges and leaves the value alone.
  const uint32_t shifts[][2] = {{0, 0x40400000}, {1, 0x40C00000}, {2, 0x41400000}, {3, 0x41C00000},
                                {5, 0x40400000}, {12, 0x3E400000}, {13, 0x3EC00000}, {14, 0x3F400000},
                                {15, 0x3FC00000}};
  for (const auto& s : shifts) {
    uint32_t v[4] = {0x40400000, 0x40400000, 0x40400000, 0x40400000};
    scApplyResultShift(v, s[0]);
    EXPECT_EQ(v[2], s[1]) << s[0];
  }
  uint32_t saturated[4] = {kNan, kTwo, 0xBF000000, kHalf};
  scApplyResultModifier(saturated, 1);
  // Saturation clamps to the range 0 to 1 and turns NaN into 0: 2.0 becomes 1, -0.5 becomes 0 and
  // 0.5 stays.
  EXPECT_EQ(std::vector<uint32_t>(saturated, saturated + 4), (std::vector<uint32_t>{0, kOne, 0, kHalf}));
  uint32_t left[4] = {kNan, kTwo, 0xBF000000, kHalf};
  scApplyResultModifier(left, 16);
  // Modifier 16 does not saturate. The component checked holds 2.0, which a clamp would have
  // changed.
  EXPECT_EQ(left[1], kTwo);
}

// Adds access to the constant groups and short ways to define a constant or append an instruction
// to the machine list fixture.
class ScFoldInstr : public ScMachineListTest {
 protected:
  // A group keeps 64-bit masks with one bit for each component slot, four slots to a register.
  // Slot 13 is therefore c3.y, bit 13 of group 0.
  ScConstantGroup& group(uint32_t g) { return state.constantGroups[g]; }
  // Defines component slot b with `value` (allocated and defined).
  void define(uint32_t b, uint32_t value) {
    // Marking only takes the slot, and the value set next makes it a known constant. The scalar
    // placement test marks slot 3 without a value to get a slot that is taken but unknown.
    scMarkConstantSlot(b, &state);
    scSetConstantSlotValue(b, &state, value);
  }
  ScMachineInstr* instr(uint32_t word) {
    ScMachineInstr* m = append(word, 0x100, 0);
    // All four components are written, so the fold has to deliver each of them.
    m->result.writeMask = 0xF;
    return m;
  }
};

// Without vector mode a constant is named by its component slot and only the first word of the
// value counts. The steps build on one another: every placement fills a slot that the next one has
// to pass over.
TEST_F(ScFoldInstr, ScalarValuesGoToAConstantSlotThatHoldsThemOrAFreeOneOrALiteral) {
  start();
  define(0, kOne);
  define(1, kTwo);
  ScMachineOperand out{};
  const uint32_t two[4] = {kTwo, 0, 0, 0};
  // Slot 1 already holds 2.0, so the operand names that slot and no new one is taken.
  scPlaceFoldedValue(&state, two, &out);
  EXPECT_EQ(out.kind, 3u);
  EXPECT_EQ(out.registerCode, 1u);
  // A new value takes the first free slot, allocated and defined.
  const uint32_t half[4] = {kHalf, 0, 0, 0};
  // 0.5 is in no slot yet. Slots 0 and 1 are taken, so it goes to slot 2, whose bit in the
  // allocation mask is 4.
  scPlaceFoldedValue(&state, half, &out);
  EXPECT_EQ(out.kind, 3u);
  EXPECT_EQ(out.registerCode, 2u);
  EXPECT_EQ(group(0).allocatedMask & 4, 4u);
  EXPECT_EQ(group(0).values[2], kHalf);
  // A slot that is taken but holds no value, or is computed at draw time,
  // is never the home of a 0.
  scMarkConstantSlot(3, &state);
  group(0).definedMask |= 1u << 4;
  group(0).deferredMask |= 1u << 4;
  group(0).allocatedMask |= 1u << 4;
  const uint32_t zero[4] = {};
  scPlaceFoldedValue(&state, zero, &out);
  EXPECT_EQ(out.kind, 3u);
  // Slots 0 to 2 hold 1, 2 and 0.5, slot 3 has no value and slot 4 is deferred, so none of them
  // can stand for a constant 0. Slot 5 is the first free one.
  EXPECT_EQ(out.registerCode, 5u);
  // Room for a value computed at draw time: defined and deferred, 0.
  scPlaceFoldedValue(&state, nullptr, &out);
  EXPECT_EQ(out.registerCode, 6u);
  // The deferred bit keeps a later placement from taking this slot's current 0 for a known value.
  EXPECT_TRUE(group(0).deferredMask >> 6 & 1);
  // No room: a literal.
  for (uint32_t g = 0; g < kScConstantGroups; ++g) group(g).allocatedMask = ~uint64_t{0};
  const uint32_t three[4] = {0x40400000, 0, 0, 0};
  scPlaceFoldedValue(&state, three, &out);
  // Kind 4 is a scalar literal, and its bits appear both as the register code and in the first
  // word.
  EXPECT_EQ(out.kind, 4u);
  EXPECT_EQ(out.registerCode, 0x40400000u);
  EXPECT_EQ(out.words[0], 0x40400000u);
}

TEST_F(ScFoldInstr, VectorValuesGoToARegisterThroughASelector) {
  start(0xFFFD0400);
  // The rest of the test depends on this mode. Without it a register code would count components
  // instead of whole registers.
  ASSERT_TRUE(state.modeFlags & kScModeVector);
  ScMachineOperand out{};
  // Register 0 has only its x taken: (1, 2, 2, 1) goes to y and z.
  define(0, kHalf);
  const uint32_t v[4] = {kOne, kTwo, kTwo, kOne};
  // The four words hold only two different values, so two free components are enough. 1.0 goes to
  // y and 2.0 to z, and the selector 1, 2, 2, 1 reads them back in the order asked for.
  scPlaceFoldedValue(&state, v, &out);
  EXPECT_EQ(out.kind, 3u);
  EXPECT_EQ(out.registerCode, 0u);
  EXPECT_EQ(std::vector<uint8_t>(out.selector, out.selector + 4), (std::vector<uint8_t>{1, 2, 2, 1}));
  EXPECT_EQ(group(0).values[1], kOne);
  EXPECT_EQ(group(0).values[2], kTwo);
  // Bits 0 to 2: x from the definition above, y and z from this placement. Component w is still
  // free.
  EXPECT_EQ(group(0).allocatedMask, 7u);
  // Asked again, the register that holds the words is reused.
  const uint32_t again[4] = {kTwo, kHalf, kOne, kTwo};
  // Register 0 now holds 0.5, 1 and 2 in x, y and z, so (2, 0.5, 1, 2) is read with the selector
  // 2, 0, 1, 2 and nothing new is stored.
  scPlaceFoldedValue(&state, again, &out);
  EXPECT_EQ(out.registerCode, 0u);
  EXPECT_EQ(std::vector<uint8_t>(out.selector, out.selector + 4), (std::vector<uint8_t>{2, 0, 1, 2}));
  // A group that may not be reused is skipped: four new words go to a
  // fresh register in their own components.
  group(0).flags |= 0x20000;
  // 1, 2 and 0.5 are already in register 0, and -1 would fit into its free w. The flag set above
  // is what sends the value to register 1, which is completely free.
  const uint32_t four[4] = {kOne, kTwo, kHalf, kMinusOne};
  scPlaceFoldedValue(&state, four, &out);
  EXPECT_EQ(out.registerCode, 1u);
  EXPECT_EQ(std::vector<uint8_t>(out.selector, out.selector + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
  // No room: a vector literal, or a scalar one for one distinct word.
  for (uint32_t g = 0; g < kScConstantGroups; ++g) group(g).allocatedMask = ~uint64_t{0};
  const uint32_t five[4] = {0x40A00000, 0x40A00000, 0x40A00000, 0x40A00000};
  scPlaceFoldedValue(&state, five, &out);
  EXPECT_EQ(out.kind, 4u);
  EXPECT_EQ(out.registerCode, 0x40A00000u);
  // Four different words do not fit a scalar literal, so the operand becomes kind 6, which carries
  // all of them.
  scPlaceFoldedValue(&state, four, &out);
  EXPECT_EQ(out.kind, 6u);
  EXPECT_EQ(std::vector<uint32_t>(out.words, out.words + 4), (std::vector<uint32_t>{kOne, kTwo, kHalf, kMinusOne}));
}

// Folds an instruction with two sources, scalar by scalar. An answer of 0 means folded and 1 means
// left as it is, which happens as soon as one source is unknown or the word cannot be evaluated.
TEST_F(ScFoldInstr, AnInstructionOfKnownSourcesIsItsValue) {
  start();
  // Slot 9 is register 2, component 1, since 2 * 4 + 1 = 9.
  define(9, kTwo);  // c2.y
  struct Case {
    const char* what;
    uint32_t word;
    // Source kind 4 is a literal whose bits stand in the register code, 3 a constant component, 0
    // a temporary and 32 a value known only at draw time. Only the first two can be known here.
    uint32_t kind0, value0, modifier0, kind1, value1;
    // Applied after the operation, the shift before the modifier. In the second case -0.5 * 2 =
    // -1, and shift code 2 multiplies that by 4, giving -4 (0xC0800000).
    uint32_t resultModifier, shift;
    int32_t answer;
    uint32_t result;
  } cases[] = {
      {"literal plus a known constant component", 0xC0070800, 4, kOne, 0, 3, 9, 0, 0, 0, 0x40400000},
      {"a negated literal times a constant, shifted by 4", 0xD0070801, 4, kHalf, 1, 3, 9, 0, 2, 0, 0xC0800000},
      {"saturated", 0xD0070801, 4, kTwo, 0, 3, 9, 1, 0, 0, kOne},
      {"a constant component nothing defines", 0xC0070800, 4, kOne, 0, 3, 10, 0, 0, 1, 0},
      {"a temporary", 0xC0070800, 4, kOne, 0, 0, 0x100, 0, 0, 1, 0},
      {"a value computed at draw time", 0xC0070800, 4, kOne, 0, 32, 0, 0, 0, 1, 0},
      {"a word the fold does not evaluate", 0x80201FF0 | 0x60000, 4, kOne, 0, 4, kOne, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScMachineInstr* m = instr(c.word);
    m->sources[0].kind = c.kind0;
    m->sources[0].registerCode = c.value0;
    m->sources[0].modifier = c.modifier0;
    m->sources[1].kind = c.kind1;
    m->sources[1].registerCode = c.value1;
    m->result.modifier = c.resultModifier;
    m->result.shiftScale = c.shift;
    ScMachineOperand out{};
    // A marker that shows whether a refused fold has written to the output operand.
    out.words[0] = 0xDEAD;
    // With 0 as the last argument the value is only returned in the operand's words, and no
    // constant slot is taken for it.
    EXPECT_EQ(scFoldMachineInstr(m, 4, &state, &out, 0), c.answer);
    if (c.answer == 0) {
      for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(out.words[k], c.result) << std::hex << out.words[k];
    } else {
      EXPECT_EQ(out.words[0], 0xDEADu);
    }
  }
  // Placed, the value of the first case goes to a constant slot.
  ScMachineInstr* m = instr(0xC0070800);
  m->sources[0].kind = 4;
  m->sources[0].registerCode = kOne;
  m->sources[1].kind = 3;
  m->sources[1].registerCode = 9;
  ScMachineOperand out{};
  ASSERT_EQ(scFoldMachineInstr(m, 4, &state, &out, 1), 0);
  EXPECT_EQ(out.kind, 3u);
  // The operand names a component slot of group 0, and 1 + 2 = 3.0 must be stored there.
  EXPECT_EQ(group(0).values[out.registerCode], 0x40400000u);
}

// A copy of a constant register is the register itself, whether or not its
// value is known, unless something changes what is copied.
TEST_F(ScFoldInstr, APlainCopyOfAConstantRegisterIsThatRegister) {
  start();
  // The rows vary one property of the copy at a time. A source modifier, a result shift,
  // saturation or flag 0x4 prevents the shortcut, while result modifier 2 does not.
  struct Case {
    const char* what;
    uint32_t word, modifier, shift, resultModifier, flags;
    int32_t answer;
  } cases[] = {
      {"a move", 0xD003132A, 0, 0, 0, 0, 0},
      {"a bit copy", 0x8003102F, 0, 0, 0, 0, 0},
      {"a move with result modifier 2", 0xD003132A, 0, 0, 2, 0, 0},
      {"a negated move", 0xD003132A, 1, 0, 0, 0, 1},
      {"a shifted move", 0xD003132A, 0, 1, 0, 0, 1},
      {"a saturated move", 0xD003132A, 0, 0, 1, 0, 1},
      {"a group member", 0xD003132A, 0, 0, 0, 0x4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScMachineInstr* m = instr(c.word);
    m->sources[0].kind = 3;
    m->sources[0].registerCode = 0x21;  // c8.y, not defined
    m->sources[0].modifier = c.modifier;
    m->result.shiftScale = c.shift;
    m->result.modifier = c.resultModifier;
    m->flags = c.flags;
    ScMachineOperand out{};
    // The constant has no known value, so an answer of 0 can only come from passing the register
    // through and not from evaluating the move.
    EXPECT_EQ(scFoldMachineInstr(m, 4, &state, &out, 1), c.answer);
    if (c.answer == 0) {
      EXPECT_EQ(out.kind, 3u);
      EXPECT_EQ(out.registerCode, 0x21u);
    }
  }
}

// Whole registers: a constant is read through its selector, then its
// modifier applies; the four components fold each.
TEST_F(ScFoldInstr, WholeRegistersAreReadThroughTheirSelectors) {
  start(0xFFFD0400);
  const uint32_t c3[4] = {kOne, kTwo, kHalf, kMinusOne};
  // The slots are counted in components, so c3 covers slots 12 to 15.
  for (uint32_t k = 0; k < 4; ++k) define(12 + k, c3[k]);
  ScMachineInstr* m = instr(0xC0070800);
  m->sources[0].kind = 3;
  // In vector mode this is the number of the whole register, not of a component slot.
  m->sources[0].registerCode = 3;
  const uint8_t wzyx[4] = {3, 2, 1, 0};
  // The reversed selector is read first and turns (1, 2, 0.5, -1) into (-1, 0.5, 2, 1). A modifier
  // applied before the selector would give the same words, but the fold must not skip either step.
  std::memcpy(m->sources[0].selector, wzyx, 4);
  m->sources[0].modifier = 2;
  // Kind 6 is a vector literal, which has a selector of its own like a register has.
  m->sources[1].kind = 6;
  const uint32_t literal[4] = {kOne, kOne, kOne, kOne};
  std::memcpy(m->sources[1].words, literal, sizeof literal);
  const uint8_t xyzw[4] = {0, 1, 2, 3};
  std::memcpy(m->sources[1].selector, xyzw, 4);
  ScMachineOperand out{};
  ASSERT_EQ(scFoldMachineInstr(m, 4, &state, &out, 0), 0);
  // |(-1, 0.5, 2, 1)| + 1
  EXPECT_EQ(std::vector<uint32_t>(out.words, out.words + 4),
            (std::vector<uint32_t>{kTwo, 0x3FC00000, 0x40400000, kTwo}));
  // A register with one component computed at draw time is not known.
  group(0).deferredMask |= uint64_t{1} << 13;
  // Bit 13 is c3.y. Its old value is still stored, but the deferred bit makes it unknown, and one
  // unknown component is enough to refuse the whole fold.
  EXPECT_EQ(scFoldMachineInstr(m, 4, &state, &out, 0), 1);
}

}  // namespace
}  // namespace zticd
