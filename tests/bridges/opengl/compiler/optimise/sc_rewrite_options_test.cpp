// The option-selected rewrites over machine-instruction lists.
#include "compiler/optimise/sc_rewrite_options.h"

#include <gtest/gtest.h>

#include "compiler/registers/sc_constant_slots.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

// Builds small instruction lists by hand, runs scRewriteInstructions over them and checks the list
// that is left. A test starts a program with the option bits it needs, marks the constant slots
// whose values are to be known, appends instructions, calls blocks() and then runs the rewrites.
// The second argument picks the stage: 0 covers simplification by constants and the folding of
// literals and shifts, 1 covers splitting and grouping of multiply-adds. Rewrites change
// instructions in place, so a pointer kept from append() still shows what became of that
// instruction, while rows() shows the order of the whole list.
constexpr uint32_t kMad = 0x80070000, kMul = 0xD0070801, kAdd = 0xC0070800, kMove = 0xD003132A;
constexpr uint32_t kAccumulate = 0xF0070802, kLiteralLoad = 0x80211F80;
constexpr uint32_t kZero = 0x00000000, kNegZero = 0x80000000, kOne = 0x3F800000, kMinusOne = 0xBF800000;

// Shared set-up for the tests. Kind 0 is a register, kind 3 a constant slot and kind 4 a literal
// held in registerCode itself. In a source modifier, bit 1 negates and bit 2 takes the absolute
// value, so 3 is the negated absolute value.
class ScRewriteOptions : public ScMachineListTest {
 protected:
  // Starts a fresh, empty program, which is why the tests can call it once per table row. The
  // default version token is pixel shader 3.0; 0xFFFE0300 selects a vertex shader.
  void begin(uint32_t optionsB, uint32_t version = 0xFFFF0300) {
    host.options.optionsA = 0x80000;
    host.options.optionsB = optionsB;
    start(version);
    // The set-up drops bits it does not know (the grouping bit 0x10000
    // among them); the rewrites still follow it when it is given.
    state.options->optionsB = optionsB;
  }
  // Constant slot `slot` holds `value` (scalar codes name slots).
  void constant(uint32_t slot, uint32_t value) {
    // The mark is what makes a slot known, so a slot holding 0 needs this call too. An unmarked
    // slot is treated as unknown, not as zero.
    scMarkConstantSlot(slot, &state);
    scSetConstantSlotValue(slot, &state, value);
  }
  // append() sets only source 0's code, so the loop fills in all three sources completely, kinds
  // and modifiers included.
  ScMachineInstr* mad(uint32_t result, const uint32_t codes[3], const uint32_t kinds[3], const uint32_t mods[3]) {
    ScMachineInstr* m = append(kMad, result, codes[0]);
    for (uint32_t k = 0; k < 3; ++k) {
      m->sources[k].registerCode = codes[k];
      m->sources[k].kind = kinds[k];
      m->sources[k].modifier = mods[k];
    }
    return m;
  }
};

// Source k: (code, kind, modifier) after the rewrite.
using Src = std::tuple<uint32_t, uint32_t, uint32_t>;
// Packs one source into a tuple, so that a single comparison covers code, kind and modifier.
Src src(const ScMachineInstr* m, uint32_t k) {
  return {m->sources[k].registerCode, m->sources[k].kind, m->sources[k].modifier};
}

// A zero factor of either sign leaves a move of c. With c zero, a factor of 1 or -1 leaves a move
// of the other factor, and any other factor leaves a multiplication. A factor of 1 or -1 with a
// live c leaves an addition. The constant's own modifier is applied first: -1.0 read with modifier
// 3 is -|-1| = -1, so a is negated, while modifier 2 gives 1 and a keeps its modifier.
TEST_F(ScRewriteOptions, MadWithKnownFactorsIsSimplified) {
  // r0 = a x b + c; constants are slots 0-3 of register 0 (kind 3).
  struct Case {
    const char* what;
    uint32_t values[4];   // slots 0-3
    uint32_t codes[3], kinds[3], mods[3];
    uint32_t word;
    // Both sources are checked even when a move remains: source 1 is then not cleared but still
    // holds the MAD's old second factor.
    Src s0, s1;
  } cases[] = {
      {"a zero", {kZero}, {0, 4100, 4104}, {3, 0, 0}, {0, 0, 0}, kMove, {4104, 0, 0}, {4100, 0, 0}},
      {"b negative zero", {kOne, kNegZero}, {4100, 1, 4104}, {0, 3, 0}, {1, 0, 2}, kMove, {4104, 0, 2}, {1, 3, 0}},
      {"b -1, c zero", {kMinusOne, kZero}, {4100, 0, 1}, {0, 3, 3}, {0, 0, 0}, kMove, {4100, 0, 1}, {0, 3, 0}},
      {"a 1, c zero", {kOne, kZero}, {0, 4104, 1}, {3, 0, 3}, {0, 2, 0}, kMove, {4104, 0, 2}, {4104, 0, 2}},
      {"a negated 1, c zero", {kOne, kZero}, {0, 4104, 1}, {3, 0, 3}, {1, 2, 0}, kMove, {4104, 0, 3}, {4104, 0, 2}},
      {"c zero only", {kZero}, {4100, 4104, 0}, {0, 0, 3}, {0, 0, 0}, kMul, {4100, 0, 0}, {4104, 0, 0}},
      {"a 1", {kOne}, {0, 4104, 4108}, {3, 0, 0}, {0, 0, 0}, kAdd, {4104, 0, 0}, {4108, 0, 0}},
      {"b negated absolute -1", {kMinusOne}, {4100, 0, 4108}, {0, 3, 0}, {0, 3, 0}, kAdd, {4100, 0, 1}, {4108, 0, 0}},
      {"b absolute -1", {kMinusOne}, {4100, 0, 4108}, {0, 3, 0}, {3, 2, 0}, kAdd, {4100, 0, 3}, {4108, 0, 0}},
      {"b 2", {0x40000000}, {4100, 0, 4108}, {0, 3, 0}, {0, 0, 0}, kMad, {4100, 0, 0}, {0, 3, 0}},
      {"zero in a register", {kZero}, {0, 4104, 4108}, {0, 0, 0}, {0, 0, 0}, kMad, {0, 0, 0}, {4104, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(0x400000);
    // Slots 0 and 1 are marked in each case, so a zero there is a known zero. Slots 2 and 3 would
    // be marked only for a nonzero value.
    for (uint32_t k = 0; k < 4; ++k)
      if (c.values[k] || k < 2) constant(k, c.values[k]);
    ScMachineInstr* m = mad(4096, c.codes, c.kinds, c.mods);
    blocks();
    ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
    EXPECT_EQ(m->opcodeWord, c.word);
    EXPECT_EQ(src(m, 0), c.s0);
    EXPECT_EQ(src(m, 1), c.s1);
    EXPECT_EQ(m->result.registerCode, 4096u);
  }
}

// Three constants the rewrite must leave alone: one in a register with an excluded component, one
// never marked, and one outside the groups.
TEST_F(ScRewriteOptions, ExcludedOrUnknownConstantsAreNotUsed) {
  begin(0x400000);
  constant(0, kZero);
  // The MAD reads component 0 and the mask names another one, yet the value still may not be used:
  // one excluded component rules out the whole register.
  state.constantGroups[0].deferredMask = 0x2;  // another component of the register
  const uint32_t codes[3] = {0, 4104, 4108}, kinds[3] = {3, 0, 0}, mods[3] = {};
  ScMachineInstr* m = mad(4096, codes, kinds, mods);
  // Slot 8 was never given a value. Taking it for zero would wrongly turn this MAD into a move.
  const uint32_t unknownCodes[3] = {4100, 8, 4108}, unknownKinds[3] = {0, 3, 0};
  ScMachineInstr* n = mad(4097, unknownCodes, unknownKinds, mods);
  const uint32_t outsideCodes[3] = {4100, 1024, 4108};  // past the last group
  ScMachineInstr* outside = mad(4098, outsideCodes, unknownKinds, mods);
  blocks();
  ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
  EXPECT_EQ(m->opcodeWord, kMad);
  EXPECT_EQ(n->opcodeWord, kMad);
  EXPECT_EQ(outside->opcodeWord, kMad);
  EXPECT_EQ(scConstantExcludedMask(0, &state), 0x2u);
  EXPECT_EQ(scConstantExcludedMask(8, &state), 0u);
  // Slot 25 is component 9 of group 1, which puts it in that group's register 2. The bits set 32
  // places up in the 64-bit mask come back shifted down, as 0xF0.
  state.constantGroups[1].deferredMask = 0xF0ull << 32;
  EXPECT_EQ(scConstantExcludedMask(16 + 9, &state), 0xF0u);
}

// Slot 78 is register 19, component 2. The vector read is given 77, a code in the middle of the
// register, and still returns the values from component 0 on: slots 76, 77 and 78 give 7, 0 and
// 0x12345678. The 0 is a component that was never set.
TEST_F(ScRewriteOptions, ConstantAccessorsReadTheGroups) {
  begin(0);
  constant(64 + 4 * 3 + 2, 0x12345678);
  constant(64 + 4 * 3 + 0, 7);
  EXPECT_EQ(scGetConstantValue(78, &state), 0x12345678u);
  uint32_t v[4];
  scGetConstantVector(v, 77, &state);
  EXPECT_EQ(v[0], 7u);
  EXPECT_EQ(v[1], 0u);
  EXPECT_EQ(v[2], 0x12345678u);
}

TEST_F(ScRewriteOptions, WithoutItsOptionBitNothingChanges) {
  // Holds all four optionsB bits the other tests rely on (0x800000, 0x400000, 0x10000 and 0x40).
  // begin() is not used, so optionsA does not get its 0x80000 and optionsB is not put back after
  // start(). This MAD has a known zero factor and sits in a vertex program, so either stage would
  // have something to do if enabled.
  host.options.optionsB = 0xC10040;
  start(0xFFFE0300);
  constant(0, kZero);
  const uint32_t codes[3] = {0, 4104, 4108}, kinds[3] = {3, 0, 0}, mods[3] = {};
  mad(4096, codes, kinds, mods);
  blocks();
  ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
  ASSERT_EQ(scRewriteInstructions(&state, 1), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kMad, 4096, 0}}));
}

// A literal of at most 16 bits replaces the register read in source 1, and the opcode changes to
// its immediate form. The load stays in the list, since other instructions still read its
// register.
TEST_F(ScRewriteOptions, SmallLiteralsFoldIntoImmediateForms) {
  begin(0x800000);
  ScMachineInstr* q = append(kLiteralLoad, 4096, 0x1234);
  q->sources[0].kind = 4;
  ScMachineInstr* andOp = append(0x828F0B40, 4100, 4104);
  andOp->sources[1].registerCode = 4096;
  // The literal arrives through source 0, but the immediate form takes it in source 1. The sources
  // are exchanged, so condition 1 must become 4 for the comparison to mean the same.
  ScMachineInstr* cmp = append(0x82870920, 4101, 4096);
  cmp->sources[1].registerCode = 4108;
  cmp->conditionCode = 1;
  ScMachineInstr* shl = append(0x8287090A, 4102, 4096);  // its sources cannot be exchanged
  shl->sources[1].registerCode = 4112;
  ScMachineInstr* neg = append(0x868F0A00, 4103, 4104);
  neg->sources[1].registerCode = 4096;
  neg->sources[1].modifier = 1;  // a modified read is not folded
  ScMachineInstr* plain = append(0x80031000, 4105, 4104);  // no immediate form
  plain->sources[1].registerCode = 4096;
  // From here on the register holds another value, so the AND-like instruction after it must keep
  // its register read; folding would bring back the stale 0x1234.
  append(0x80031000 | 0x10000, 4096, 4104);  // rewrites the literal's register
  ScMachineInstr* late = append(0x828F0B80, 4106, 4104);
  late->sources[1].registerCode = 4096;
  blocks();
  ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
  // Rows hold only the opcode word, the result and source 0's code, so the folded source 1 is
  // checked separately below.
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kLiteralLoad, 4096, 0x1234},
                                               {0x824B1240, 4100, 4104},
                                               {0x82431020, 4101, 4108},
                                               {0x8287090A, 4102, 4096},
                                               {0x868F0A00, 4103, 4104},
                                               {0x80031000, 4105, 4104},
                                               {0x80031000 | 0x10000, 4096, 4104},
                                               {0x828F0B80, 4106, 4104}}));
  EXPECT_EQ(src(andOp, 1), (Src{0x1234, 4, 0}));
  EXPECT_EQ(src(cmp, 1), (Src{0x1234, 4, 0}));
  EXPECT_EQ(cmp->conditionCode, 4u);
  EXPECT_EQ(src(shl, 1), (Src{4112, 0, 0}));
  EXPECT_EQ(src(neg, 1), (Src{4096, 0, 1}));
  EXPECT_EQ(src(plain, 1), (Src{4096, 0, 0}));
  EXPECT_EQ(src(late, 1), (Src{4096, 0, 0}));
}

TEST_F(ScRewriteOptions, CompareConditionsMirrorWhenExchanged) {
  // Exchanging the sources swaps bits 1 and 4 of the condition and keeps bit 2. So 3 (1 + 2)
  // becomes 6 (4 + 2), while 2 and 5 (1 + 4) map to themselves.
  const uint32_t mirrored[][2] = {{1, 4}, {4, 1}, {3, 6}, {6, 3}, {2, 2}, {5, 5}};
  for (const auto& c : mirrored) {
    begin(0x800000);
    // 0xFFFF is the largest literal that still folds; the next test starts one above it.
    append(kLiteralLoad, 4096, 0xFFFF)->sources[0].kind = 4;
    ScMachineInstr* cmp = append(0x82870920, 4101, 4096);
    cmp->conditionCode = c[0];
    blocks();
    ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
    EXPECT_EQ(cmp->opcodeWord, 0x82431020u);
    EXPECT_EQ(cmp->conditionCode, c[1]);
  }
}

TEST_F(ScRewriteOptions, LiteralAbove16BitsIsNeverFolded) {
  // 0x10000 is the first value that needs 17 bits. Cut to 16 bits, the two would read as 0 and
  // 0x2345, so folding either would change the result.
  for (uint32_t literal : {0x10000u, 0x12345u}) {
    begin(0x800000);
    append(kLiteralLoad, 4096, literal)->sources[0].kind = 4;
    ScMachineInstr* p = append(0x828F0B40, 4100, 4104);
    p->sources[1].registerCode = 4096;
    blocks();
    ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
    EXPECT_EQ(p->opcodeWord, 0x828F0B40u);
    EXPECT_EQ(src(p, 1), (Src{4096, 0, 0}));
  }
}

// Sample words for the shift tests. kIntAdd and kAnd have an ordinary shift field and
// kSpecialShift a narrower one; kNoExchange has a field but a fixed source order, and kPlain has
// no field.
constexpr uint32_t kShl = 0x8287090A, kShr = 0x8287090B, kIntAdd = 0x868F0A00, kAnd = 0x828F0B40;
constexpr uint32_t kSpecialShift = 0xB28F0910, kNoExchange = 0x868F0A80, kPlain = 0x80031000;

// The consumer reads the unshifted register and adds the shift to its own field. An ordinary field
// is signed, left positive and right negative: right 3 on -2 gives -5. Right 30 on -2 would give
// -32 and left 20 on 15 would give 35, and both are refused, as are amounts of 0, 32 and -1. The
// special field counts right shifts upwards: 2 + 3 = 5 is accepted, but 5 + 3 = 8 is not.
TEST_F(ScRewriteOptions, ConstantShiftsFoldIntoTheirConsumersShiftField) {
  // r4096 = r4200 shifted by the amount; P reads r4096 through `via`.
  struct Case {
    const char* what;
    uint32_t shift, amountKind, amount;  // kind 4 literal, 3 the constant slot 8 holding the amount
    uint32_t consumer, via;
    // The field is written as a signed number here but kept in the unsigned immediateB, hence the
    // casts in both directions.
    int32_t field;
    bool folded;
    int32_t fieldAfter;
  } cases[] = {
      {"left 3 into an add", kShl, 4, 3, kIntAdd, 1, 0, true, 3},
      {"right 3 into an add", kShr, 4, 3, kIntAdd, 1, 0, true, -3},
      {"right 3 into a field of -2", kShr, 4, 3, kIntAdd, 1, -2, true, -5},
      {"right 30 into a field of -2", kShr, 4, 30, kIntAdd, 1, -2, false, -2},
      {"left 20 into a field of 15", kShl, 4, 20, kIntAdd, 1, 15, false, 15},
      {"left by 0", kShl, 4, 0, kIntAdd, 1, 0, false, 0},
      {"amount from a constant slot", kShl, 3, 2, kIntAdd, 1, 0, true, 2},
      {"amount 32", kShl, 4, 32, kIntAdd, 1, 0, false, 0},
      {"amount -1", kShr, 4, 0xFFFFFFFF, kIntAdd, 1, 0, false, 0},
      {"right 3 into the special field 2", kShr, 4, 3, kSpecialShift, 1, 2, true, 5},
      {"right 8 into the special field", kShr, 4, 8, kSpecialShift, 1, 0, false, 0},
      {"right 3 into the special field 5", kShr, 4, 3, kSpecialShift, 1, 5, false, 5},
      {"left into the special field", kShl, 4, 1, kSpecialShift, 1, 0, false, 0},
      {"through source 0: exchanged", kShl, 4, 3, kAnd, 0, 0, true, 3},
      {"through source 0 of a fixed-order word", kShl, 4, 3, kNoExchange, 0, 0, false, 0},
      {"no shift field", kShl, 4, 3, kPlain, 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(0x800000);
    constant(8, 2);
    ScMachineInstr* q = append(c.shift, 4096, 4200);
    // For kind 3 the code names slot 8, whose integer value 2 is the amount; for kind 4 the code
    // is the amount itself.
    q->sources[1].registerCode = c.amountKind == 3 ? 8 : c.amount;
    q->sources[1].kind = c.amountKind;
    ScMachineInstr* p = append(c.consumer, 4100, c.via == 0 ? 4096 : 4104);
    p->sources[1].registerCode = c.via == 0 ? 4104 : 4096;
    p->immediateB = static_cast<uint32_t>(c.field);
    blocks();
    ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
    // Only source 1 can carry the shift. A fold through source 0 therefore exchanges the sources
    // and leaves 4104 in source 0; a refused fold must leave the order as it was.
    const uint32_t source0 = c.via == 0 && !c.folded ? 4096 : 4104;
    // The shift instruction is expected to stay even when its reader no longer needs it.
    EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{c.shift, 4096, 4200}, {c.consumer, 4100, source0}}));
    EXPECT_EQ(static_cast<int32_t>(p->immediateB), c.fieldAfter);
    EXPECT_EQ(src(p, 1), (Src{c.folded ? 4200 : (c.via == 0 ? 4104 : 4096), 0, 0}));
  }
}

TEST_F(ScRewriteOptions, SpecialShiftFieldsAndFixedOrderWordsKeepTheirLimits) {
  // A right shift by 8 folds into an ordinary field, never into the four special ones;
  // a read through source 0 is exchanged, except for the six fixed-order words.
  struct Case {
    uint32_t consumer, via, amount;
    bool folded;
  } cases[] = {
      {0xB28F0910, 1, 8, false}, {0xB28F0918, 1, 8, false}, {0x824B1010, 1, 8, false}, {0x824B1018, 1, 8, false},
      {0x868F0A00, 1, 8, true},  {0x868F0A80, 0, 1, false}, {0x8E8F0AC0, 0, 1, false}, {0x828F0B00, 0, 1, false},
      {0x864B1180, 0, 1, false}, {0x8E4B11C0, 0, 1, false}, {0x824B1200, 0, 1, false}, {0x828F0B80, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.consumer);
    begin(0x800000);
    ScMachineInstr* q = append(kShr, 4096, 4200);
    q->sources[1].kind = 4;
    q->sources[1].registerCode = c.amount;
    ScMachineInstr* p = append(c.consumer, 4100, c.via == 0 ? 4096 : 4104);
    p->sources[1].registerCode = c.via == 0 ? 4104 : 4096;
    blocks();
    ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
    EXPECT_EQ(src(p, 1) == (Src{4200, 0, 0}), c.folded);
    // The negative sign is right for each folded row, because the rows that fold here all use
    // ordinary fields.
    EXPECT_EQ(static_cast<int32_t>(p->immediateB), c.folded ? -static_cast<int32_t>(c.amount) : 0);
  }
}

// Stricter than the MAD simplification: the constant's bit pattern must be exactly 1.0 or 0.0. A
// -1.0 does not become a negated move, and a negated -1.0 is not accepted although its value is 1.
// A negated 1.0 blocks the multiplication, but a negated 0.0 is still accepted in an addition.
TEST_F(ScRewriteOptions, AFactorOfOneOrAnAddedZeroLeavesAMove) {
  // Slots 0-3 hold 1.0, -1.0, 0.0 and -0.0 (register 0); r4104 is a register.
  struct Case {
    const char* what;
    uint32_t word, codes[2], kinds[2], mods[2];
    // Either of these blocks a rewrite that would otherwise apply: flag 0x4, which the grouping
    // tests see on group members, or a nonzero chainLength.
    uint32_t flags, extra;
    uint32_t wordAfter;
    Src s0;
  } cases[] = {
      {"times 1", kMul, {4104, 0}, {0, 3}, {2, 0}, 0, 0, kMove, {4104, 0, 2}},
      {"1 times", kMul, {0, 4104}, {3, 0}, {0, 1}, 0, 0, kMove, {4104, 0, 1}},
      {"times -1", kMul, {4104, 1}, {0, 3}, {0, 0}, 0, 0, kMul, {4104, 0, 0}},
      {"times negated 1", kMul, {4104, 0}, {0, 3}, {0, 1}, 0, 0, kMul, {4104, 0, 0}},
      {"times negated -1 (the pattern is not 1.0)", kMul, {4104, 1}, {0, 3}, {0, 1}, 0, 0, kMul, {4104, 0, 0}},
      {"plus 0", kAdd, {4104, 2}, {0, 3}, {0, 0}, 0, 0, kMove, {4104, 0, 0}},
      {"-0 plus (the pattern is not 0)", kAdd, {3, 4104}, {3, 0}, {1, 3}, 0, 0, kAdd, {3, 3, 1}},
      {"negated 0 plus", kAdd, {2, 4104}, {3, 0}, {1, 3}, 0, 0, kMove, {4104, 0, 3}},
      {"plus 1", kAdd, {4104, 0}, {0, 3}, {0, 0}, 0, 0, kAdd, {4104, 0, 0}},
      {"a group member", kMul, {4104, 0}, {0, 3}, {0, 0}, 0x4, 0, kMul, {4104, 0, 0}},
      {"extra components", kAdd, {4104, 2}, {0, 3}, {0, 0}, 0, 1, kAdd, {4104, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(0x400000);
    // All four slots are known in each case, so a refusal comes from the value or the instruction,
    // never from a missing constant.
    constant(0, kOne);
    constant(1, kMinusOne);
    constant(2, kZero);
    constant(3, kNegZero);
    ScMachineInstr* m = append(c.word, 4100, c.codes[0]);
    for (uint32_t k = 0; k < 2; ++k) {
      m->sources[k].registerCode = c.codes[k];
      m->sources[k].kind = c.kinds[k];
      m->sources[k].modifier = c.mods[k];
    }
    m->flags |= c.flags;
    m->chainLength = c.extra;
    blocks();
    ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
    EXPECT_EQ(m->opcodeWord, c.wordAfter);
    EXPECT_EQ(src(m, 0), c.s0);
  }
}

// Both adds read r4096, but only the first sees the shift's result. Folding into the second would
// replace the value moved from r4300.
TEST_F(ScRewriteOptions, ShiftFoldingStopsWhereTheResultIsWrittenAgain) {
  begin(0x800000);
  ScMachineInstr* q = append(kShl, 4096, 4200);
  q->sources[1] = {};
  q->sources[1].kind = 4;
  q->sources[1].registerCode = 3;
  ScMachineInstr* first = append(kIntAdd, 4100, 4104);
  first->sources[1].registerCode = 4096;
  append(kPlain, 4096, 4300);  // a new value of the result
  ScMachineInstr* later = append(kIntAdd, 4101, 4104);
  later->sources[1].registerCode = 4096;
  blocks();
  ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
  EXPECT_EQ(src(first, 1), (Src{4200, 0, 0}));
  EXPECT_EQ(first->immediateB, 3u);
  EXPECT_EQ(src(later, 1), (Src{4096, 0, 0}));
  EXPECT_EQ(later->immediateB, 0u);
}

// Folding makes p read the shift's source, which must still hold its old value at p. Where r4200
// is overwritten first, its definition is redirected to a new register that both the shift and p
// then read.
TEST_F(ScRewriteOptions, AShiftSourceThatIsOverwrittenMovesToAFreshRegister) {
  // d: r4200 = ...; (read of r4200); q: shift of r4200; (write of r4200); p reads q's result.
  struct Case {
    const char* what;
    bool shiftOverwritesSource, readBefore, writtenBetween, definitionInBlock;
  } cases[] = {
      {"the shift overwrites its source", true, false, false, true},
      {"and the source is read before it", true, true, false, true},
      {"the source is written between", false, false, true, true},
      {"no definition in the block", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(0x800000);
    // Worked out before the run, from the counter as it stands when the rewrite takes its new
    // register.
    const uint32_t fresh = 4 * (state.workspace->registerCounters[2] + 1) - 69120;
    const uint32_t result = c.shiftOverwritesSource ? 4200 : 4096;
    if (c.definitionInBlock) append(kPlain, 4200, 4300);
    if (c.readBefore) append(kPlain, 4400, 4200);
    ScMachineInstr* q = append(kShl, result, 4200);
    q->sources[1].kind = 4;
    q->sources[1].registerCode = 2;
    if (c.writtenBetween) append(kPlain, 4200, 4304);
    ScMachineInstr* p = append(kIntAdd, 4100, 4104);
    p->sources[1].registerCode = result;
    blocks();
    ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
    std::vector<ScMachineRow> expected;
    // With no definition in the block there is nothing to redirect, so p keeps reading the shift's
    // result and the list is unchanged.
    if (!c.definitionInBlock) {
      expected = {{kShl, result, 4200}, {kPlain, 4200, 4304}, {kIntAdd, 4100, 4104}};
      EXPECT_EQ(rows(), expected);
      EXPECT_EQ(src(p, 1), (Src{result, 0, 0}));
      continue;
    }
    expected.push_back({kPlain, fresh, 4300});
    // The definition no longer writes r4200, so a copy follows it to restore that register. The
    // first case needs none: nothing reads r4200 before the shift itself overwrites it.
    if (c.readBefore || c.writtenBetween) expected.push_back({kMove, 4200, fresh});  // the copy back
    if (c.readBefore) expected.push_back({kPlain, 4400, 4200});
    expected.push_back({kShl, result, fresh});
    if (c.writtenBetween) expected.push_back({kPlain, 4200, 4304});
    expected.push_back({kIntAdd, 4100, 4104});
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(src(p, 1), (Src{fresh, 0, 0}));
    EXPECT_EQ(p->immediateB, 2u);
  }
}

// r = a x b + c becomes a multiplication followed by an accumulate of c x 1.0, and the MAD itself
// turns into the multiplication at the head of the group.
TEST_F(ScRewriteOptions, MadOfTwoInputRegistersIsSplitIntoAGroup) {
  const uint32_t in1 = 0x3F2A00, in2 = 0x3F2A04;
  struct Case {
    uint32_t addend;
    uint32_t mulResult;
  } cases[] = {{4104, 4096}, {4096, 0x5A04}};
  // In the second case the addend is in the MAD's own result register. Writing the product there
  // would destroy it before the accumulate reads it, so the product goes to 0x5A04.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addend);
    begin(0x10000);
    const uint32_t codes[3] = {in1, in2, c.addend}, kinds[3] = {}, mods[3] = {0, 0, 1};
    ScMachineInstr* m = mad(4096, codes, kinds, mods);
    // Saturation and result scale belong to the final sum, so they must end up on the accumulate;
    // the multiplication is left with a scale of 0.
    m->result.modifier = 1;
    m->result.shiftScale = 2;
    blocks();
    ASSERT_EQ(scRewriteInstructions(&state, 1), 0);
    ASSERT_EQ(rows(), (std::vector<ScMachineRow>{{kMul, c.mulResult, in1}, {kAccumulate, 4096, c.addend}}));
    const ScMachineInstr* acc = list()[1];
    EXPECT_EQ(m->flags & 0x4, 0x4u);
    // Counts the members that follow the head, not the head itself.
    EXPECT_EQ(m->groupLeadCount, 1u);
    EXPECT_EQ(m->result.shiftScale, 0u);
    EXPECT_EQ(src(acc, 0), (Src{c.addend, 0, 1}));
    EXPECT_EQ(acc->sources[1].kind, 3u);
    // No constant was marked in this test, so the slot holding 1.0 was provided by the rewrite.
    EXPECT_EQ(scGetConstantValue(acc->sources[1].registerCode, &state), kOne);
    EXPECT_EQ(acc->result.modifier, 1u);
    EXPECT_EQ(acc->result.shiftScale, 2u);
    EXPECT_EQ(acc->flags & 0x14, 0x14u);
    EXPECT_EQ(acc->flags2 & 0x4, 0x4u);
  }
  // A MUL ahead of it does not hide it.
  begin(0x10000);
  const uint32_t pair[3] = {in1, in2, 4104}, none[3] = {}, plain[3] = {};
  append(kMul, 4100, 4104);
  mad(4096, pair, none, plain);
  blocks();
  ASSERT_EQ(scRewriteInstructions(&state, 1), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kMul, 4100, 4104}, {kMul, 4096, in1}, {kAccumulate, 4096, 4104}}));
  // One input register, or repeated codes: left alone.
  begin(0x10000);
  const uint32_t one[3] = {in1, 4100, 4104}, same[3] = {in1, in1, 4104}, sameOuter[3] = {in1, in2, in1},
                 sameLast[3] = {in1, in2, in2}, kinds[3] = {}, mods[3] = {};
  mad(4096, one, kinds, mods);
  mad(4097, same, kinds, mods);
  mad(4098, sameOuter, kinds, mods);
  mad(4099, sameLast, kinds, mods);
  blocks();
  ASSERT_EQ(scRewriteInstructions(&state, 1), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kMad, 4096, in1}, {kMad, 4097, in1}, {kMad, 4098, in1}, {kMad, 4099, in1}}));
}

// Helpers for chains in which each multiply-add takes the previous result as its addend, with
// plain registers as operands.
class ScAccumulateGroups : public ScRewriteOptions {
 protected:
  ScMachineInstr* mul(uint32_t result, uint32_t a, uint32_t b) {
    ScMachineInstr* m = append(kMul, result, a);
    m->sources[1].registerCode = b;
    return m;
  }
  ScMachineInstr* madd(uint32_t result, uint32_t a, uint32_t b, uint32_t addend) {
    const uint32_t codes[3] = {a, b, addend}, kinds[3] = {0, 0, 0}, mods[3] = {0, 0, 0};
    return mad(result, codes, kinds, mods);
  }
  // A failed ASSERT returns only from this helper, so the calling test goes on to its own checks.
  void run() {
    blocks();
    ASSERT_EQ(scRewriteInstructions(&state, 1), 0);
  }
};

// A head takes at most three members. The fourth multiply-add continues the same chain but stays a
// MAD without flag 0x4, and only the head carries the count.
TEST_F(ScAccumulateGroups, MultiplyAddsChainIntoAGroupOfThree) {
  begin(0x10000);
  ScMachineInstr* head = mul(4096, 4100, 4104);
  madd(4097, 4108, 4112, 4096);
  madd(4098, 4116, 4120, 4097);
  madd(4099, 4124, 4128, 4098);
  ScMachineInstr* outside = madd(4095, 4132, 4136, 4099);
  run();
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kMul, 4096, 4100},
                                               {kAccumulate, 4097, 4108},
                                               {kAccumulate, 4098, 4116},
                                               {kAccumulate, 4099, 4124},
                                               {kMad, 4095, 4132}}));
  EXPECT_EQ(head->groupLeadCount, 3u);
  for (const ScMachineInstr* m : list()) {
    if (m == outside) continue;
    EXPECT_EQ(m->flags & 0x4, 0x4u);
    if (m != head) EXPECT_EQ(m->groupLeadCount, 0u);
  }
  EXPECT_EQ(outside->flags & 0x4, 0u);
}

// A MAD at the head splits into a multiplication and an accumulate of its addend. That accumulate
// fills one of the three places, so only two further multiply-adds fit and the third stays a MAD.
TEST_F(ScAccumulateGroups, AMadHeadBringsItsAddendAsAMember) {
  begin(0x10000);
  // The slot already holding 1.0 is reused for the addend's factor, so the check below can expect
  // slot 0.
  constant(0, kOne);
  ScMachineInstr* head = madd(4096, 4100, 4104, 4140);
  madd(4097, 4108, 4112, 4096);
  madd(4098, 4116, 4120, 4097);
  madd(4099, 4124, 4128, 4098);
  run();
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kMul, 4096, 4100},
                                               {kAccumulate, 4096, 4140},
                                               {kAccumulate, 4097, 4108},
                                               {kAccumulate, 4098, 4116},
                                               {kMad, 4099, 4124}}));
  EXPECT_EQ(head->groupLeadCount, 3u);
  EXPECT_EQ(src(list()[1], 1), (Src{0, 3, 0}));  // the addend times the slot holding 1.0
}

// Group members must be adjacent, so an instruction in between is moved ahead of the head. That is
// refused if it reads or writes the head's result or writes one of its sources: a write to r4104,
// once moved, would change the product.
TEST_F(ScAccumulateGroups, InstructionsBetweenMoveBeforeTheHeadUnlessTheyInterfere) {
  struct Case {
    const char* what;
    uint32_t word, result, source;
    bool grouped;
  } cases[] = {
      {"unrelated", kAdd, 4200, 4300, true},
      {"reads the head's result", kMove, 4200, 4096, false},
      {"writes a source of the head", kMove, 4104, 4300, false},
      {"writes the head's result", kMove, 4096, 4300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(0x10000);
    mul(4096, 4100, 4104);
    append(c.word, c.result, c.source);
    madd(4097, 4108, 4112, 4096);
    run();
    if (c.grouped) {
      EXPECT_EQ(rows(), (std::vector<ScMachineRow>{
                            {c.word, c.result, c.source}, {kMul, 4096, 4100}, {kAccumulate, 4097, 4108}}));
      EXPECT_EQ(block(2).firstMachineInstr, list()[0]);  // the moved instruction now starts the block
    } else
      EXPECT_EQ(rows(), (std::vector<ScMachineRow>{
                            {kMul, 4096, 4100}, {c.word, c.result, c.source}, {kMad, 4097, 4108}}));
  }
}

// x - r4096 can be accumulated if the head produces the negated product: source 0 of the head is
// negated and the addend loses its modifier. This changes r4096 itself, so it is allowed only when
// nothing else reads that value.
TEST_F(ScAccumulateGroups, ANegatedAddendNegatesAGroupWhoseValuesAreDead) {
  struct Case {
    const char* what;
    bool readLater;
    bool grouped;
  } cases[] = {{"written again later", false, true}, {"read later", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(0x10000);
    ScMachineInstr* head = mul(4096, 4100, 4104);
    ScMachineInstr* p = madd(4097, 4108, 4112, 4096);
    p->sources[2].modifier = 1;
    if (c.readLater) append(kMove, 4200, 4096);
    // Ends the life of the head's value in both cases, so the optional read above is the only
    // difference between them.
    append(kMove, 4096, 4300);
    run();
    EXPECT_EQ(p->opcodeWord, c.grouped ? kAccumulate : kMad);
    EXPECT_EQ(head->sources[0].modifier, c.grouped ? 1u : 0u);
    EXPECT_EQ(p->sources[2].modifier, c.grouped ? 0u : 1u);
  }
}

// One constant factor is accepted in a head, two are not. A head whose own result is saturated or
// scaled cannot start a group either.
TEST_F(ScAccumulateGroups, HeadsThatMayOrMayNotGroup) {
  struct Case {
    const char* what;
    uint32_t headKinds[2];
    uint32_t resultModifier, resultShift;
    bool grouped;
  } cases[] = {
      {"two constant factors", {3, 3}, 0, 0, false},
      {"one constant factor", {3, 0}, 0, 0, true},
      {"a saturated head", {0, 0}, 1, 0, false},
      {"a shifted head", {0, 0}, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(0x10000);
    ScMachineInstr* head = mul(4096, 4100, 4104);
    head->sources[0].kind = c.headKinds[0];
    head->sources[1].kind = c.headKinds[1];
    head->result.modifier = c.resultModifier;
    head->result.shiftScale = c.resultShift;
    madd(4097, 4108, 4112, 4096);
    run();
    EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kMul, 4096, 4100}, {c.grouped ? kAccumulate : kMad, 4097, 4108}}));
  }
}

// In a vertex program the new instruction is the multiplication, placed in front, and the MAD
// itself becomes the addition. The product passes through 0x5A04, and the addend moves to source 1
// with its kind and modifier.
TEST_F(ScRewriteOptions, VertexMadBecomesMulAndAdd) {
  begin(0x40, 0xFFFE0300);
  const uint32_t codes[3] = {4100, 4104, 4108}, kinds[3] = {0, 0, 2}, mods[3] = {1, 0, 1};
  ScMachineInstr* m = mad(4096, codes, kinds, mods);
  m->flags |= 0x8;
  blocks();
  ASSERT_EQ(scRewriteInstructions(&state, 1), 0);
  ASSERT_EQ(rows(), (std::vector<ScMachineRow>{{kMul, 0x5A04, 4100}, {kAdd, 4096, 0x5A04}}));
  const ScMachineInstr* mul = list()[0];
  EXPECT_EQ(src(mul, 0), (Src{4100, 0, 1}));
  EXPECT_EQ(src(mul, 1), (Src{4104, 0, 0}));
  // Flag 0x8 was set on the MAD and must be carried over to the new multiplication.
  EXPECT_EQ(mul->flags & 0x8, 0x8u);
  EXPECT_EQ(src(m, 0), (Src{0x5A04, 0, 0}));
  EXPECT_EQ(src(m, 1), (Src{4108, 2, 1}));
  // A pixel program keeps its MAD.
  begin(0x40, 0xFFFF0300);
  mad(4096, codes, kinds, mods);
  blocks();
  ASSERT_EQ(scRewriteInstructions(&state, 1), 0);
  EXPECT_EQ(rows(), (std::vector<ScMachineRow>{{kMad, 4096, 4100}}));
}

}  // namespace
}  // namespace zticd
