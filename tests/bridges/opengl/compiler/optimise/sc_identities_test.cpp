// Algebraic identities with one constant operand: which source an
// instruction's result equals, and instructions turned into moves of it.
#include "compiler/optimise/sc_identities.h"

#include <gtest/gtest.h>

#include <cstring>

#include "compiler/registers/sc_constant_slots.h"
#include "compiler/optimise/sc_rewrite_options.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

// Tests constant-operand simplification from the bottom up. Two tables call the classifier and the
// source finder directly on bare words and hand-built instructions. The fixture tests then append
// real instructions and let scSimplifyByIdentity read the operands' values from constant slots or
// literals, and the last test reaches the same rewrite through scRewriteInstructions. In the
// fixture tests start() comes first, then the constants, then the instruction, and the checks read
// back the instruction that was changed in place.
constexpr uint32_t kMad = 0x80070000, kMul = 0xD0070801, kAdd = 0xC0070800, kMove = 0xD003132A;
// In these three operations source 1 is shifted left by immediateB. A multiply ignores that field,
// so the same shift amount gives different answers below.
constexpr uint32_t kShiftedAdd = 0x868F0A00, kAnd = 0x828F0B40, kOr = 0x828F0B80;
// Constants are compared as raw 32-bit patterns: 0x3F800000 is the float 1.0.
constexpr uint32_t kOne = 0x3F800000, kAll = 0xFFFFFFFF;

// Words of one operation share a class, as the three multiply-add words do with 2. Class 12 takes
// the move, word 0 and others together.
TEST(ScIdentities, OperationClassesOfTheTreeWords) {
  const struct {
    uint32_t word, opClass;
  } rows[] = {{0xC0070800, 0}, {0xD0070801, 1}, {0x80070000, 2}, {0x80070100, 2}, {0x80070200, 2},
              {0x864B1100, 3}, {0x868F0A00, 3}, {0x92870904, 4}, {0x92070905, 5}, {0x92870906, 6},
              {0x92070907, 7}, {0x824B1280, 8}, {0x828F0B80, 8}, {0x824B1240, 9}, {0x828F0B40, 9},
              {0xC0031300, 10}, {0xC0031301, 10}, {0xC0031302, 11}, {0xC0031303, 11}, {0xD003132A, 12},
              {0xC0070818, 12}, {0x828F0BC0, 12}, {0, 12}};
  for (const auto& r : rows) EXPECT_EQ(scTreeOpClass(r.word), r.opClass) << std::hex << r.word;
}

// The answer is a source index, or -1 when no source equals the result. It may name the constant's
// own position: x * 0 with the zero in source 1 answers 1, since the result is that zero. For 0 *
// y + z it answers 2, the addend.
TEST(ScIdentities, TheSourceAnInstructionEqualsForOneConstant) {
  const struct {
    const char* what;
    // position is where the constant sits and value its bits before modifier and shift. Hence 0 <<
    // 3 still counts as zero, while all-ones << 4 no longer counts as all-ones.
    uint32_t word, position, value, modifier, shift;
    int32_t answer;
  } rows[] = {
      {"x * 1", kMul, 1, kOne, 0, 0, 0},
      {"1 * x", kMul, 0, kOne, 0, 0, 1},
      {"x * |1|", kMul, 1, kOne, 2, 0, 0},
      {"x * -1 (negate)", kMul, 1, kOne, 1, 0, -1},
      {"x * -1.0", kMul, 1, 0xBF800000, 1, 0, -1},
      {"x + 0", kAdd, 1, 0, 0, 0, 0},
      {"x + -(0)", kAdd, 1, 0, 1, 0, 0},
      {"x + 0 under modifier 2", kAdd, 1, 0, 2, 0, -1},
      {"x + 0 under modifier 3", kAdd, 1, 0, 3, 0, -1},
      {"x + 0 under modifier 6", kAdd, 0, 0, 6, 0, -1},
      {"x + 0 under modifier 13", kAdd, 0, 0, 13, 0, -1},
      {"x + 0 under modifier 14", kAdd, 0, 0, 14, 0, -1},
      {"x + -0.0 (a pattern, not a zero)", kAdd, 1, 0x80000000, 0, 0, -1},
      {"x + (0 << s)", kShiftedAdd, 1, 0, 0, 3, 0},
      {"x | 0", kOr, 0, 0, 0, 0, 1},
      {"x & all-ones", kAnd, 1, kAll, 0, 0, 0},
      {"all-ones & x shifted", kAnd, 0, kAll, 0, 4, 1},
      {"x & (all-ones << s)", kAnd, 1, kAll, 0, 4, -1},
      {"x & ~all-ones", kAnd, 1, kAll, 1, 0, -1},
      {"x * 0", kMul, 1, 0, 0, 0, 1},
      {"0 * x", kMul, 0, 0, 0, 0, 0},
      {"x & 0", kAnd, 1, 0, 0, 0, 1},
      {"16-bit multiplies by 0", 0x92870904, 1, 0, 0, 0, 1},
      {"", 0x92070905, 0, 0, 0, 0, 0},
      {"", 0x92870906, 1, 0, 0, 0, 1},
      {"", 0x92070907, 1, 0, 1, 0, 1},
      {"x * 0 under modifier 2", kMul, 1, 0, 2, 0, -1},
      {"x | all-ones", kOr, 1, kAll, 0, 0, 1},
      {"x | (all-ones << s)", kOr, 1, kAll, 0, 1, -1},
      {"all-ones | x shifted", kOr, 0, kAll, 0, 1, 0},
      {"0 * y + z", kMad, 0, 0, 0, 0, 2},
      {"x * 0 + z", kMad, 1, 0, 1, 0, 2},
      {"x * y + 0", kMad, 2, 0, 0, 0, -1},
      {"x * 0 + z under modifier 3", kMad, 1, 0, 3, 0, -1},
      {"x * 1 + z", kMad, 1, kOne, 0, 0, -1},
      {"x + 1", kAdd, 1, kOne, 0, 0, -1},
      {"a move", kMove, 0, 0, 0, 0, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ScMachineInstr m{};
    m.opcodeWord = r.word;
    // Only the constant's source gets a modifier; the value itself is passed as an argument, so
    // the register codes can stay zero.
    m.sources[r.position].modifier = r.modifier;
    // The finder does not refuse a shifted survivor: all-ones & (x << 4) answers 1. Refusing it is
    // left to scSimplifyByIdentity, whose c0 + (x << 2) case stays an add.
    m.immediateB = r.shift;
    EXPECT_EQ(scFindIdentitySource(r.position, &m, r.value), r.answer) << std::hex << r.word;
  }
}

class ScIdentityRewrite : public ScMachineListTest {
 protected:
  // Constant slot `slot` (64 x group + 4 x register + component) holds `value`.
  void constant(uint32_t slot, uint32_t value) {
    // Marking matters as well as the value: slot 8, which no case marks, serves as the undefined
    // register.
    scMarkConstantSlot(slot, &state);
    scSetConstantSlotValue(slot, &state, value);
  }
  // Kind 0 is a register, 3 a constant slot and 4 a literal whose code is its value. All three
  // sources are filled in, so a case that lists two operands leaves the third as zeros.
  ScMachineInstr* op(uint32_t word, const uint32_t codes[3], const uint32_t kinds[3], const uint32_t mods[3]) {
    ScMachineInstr* m = append(word, 0x5A40, codes[0]);
    for (uint32_t k = 0; k < 3; ++k) {
      m->sources[k].registerCode = codes[k];
      m->sources[k].kind = kinds[k];
      m->sources[k].modifier = mods[k];
    }
    return m;
  }
};

using Src = std::tuple<uint32_t, uint32_t, uint32_t>;  // code, kind, modifier
// Selectors are left out of the comparison; the whole-register test checks them itself.
Src src(const ScMachineInstr* m, uint32_t k) {
  return {m->sources[k].registerCode, m->sources[k].kind, m->sources[k].modifier};
}

// Scalar form: constant slots 0-3 hold 1.0, 0, all-ones and 2.0; slot 4
// (register 1) is deferred; 0x5A04 and 0x5A08 are registers.
TEST_F(ScIdentityRewrite, AConstantOperandThatMakesTheInstructionASourceLeavesAMoveOfIt) {
  // The rewrite acts only when the answer is another source than the constant. x * c0 answers the
  // constant's own position and therefore stays a multiply.
  const struct {
    const char* what;
    uint32_t word, codes[3], kinds[3], mods[3];
    uint32_t flags, extra, shift;
    uint32_t wordAfter;
    // Source 0 after the call. A move must carry the survivor's modifier along: c1 * x with
    // modifier 2 on x ends as {0x5A04, 0, 2}, taken from source 1.
    Src s0;
  } cases[] = {
      {"x * c1", kMul, {0x5A04, 0}, {0, 3}, {1, 0}, 0, 0, 0, kMove, {0x5A04, 0, 1}},
      {"c1 * x", kMul, {0, 0x5A04}, {3, 0}, {0, 2}, 0, 0, 0, kMove, {0x5A04, 0, 2}},
      {"x * -c1", kMul, {0x5A04, 0}, {0, 3}, {0, 1}, 0, 0, 0, kMul, {0x5A04, 0, 0}},
      {"x + literal 0", kAdd, {0x5A04, 0}, {0, 4}, {0, 0}, 0, 0, 0, kMove, {0x5A04, 0, 0}},
      {"c0 + x", kAdd, {1, 0x5A04}, {3, 0}, {1, 0}, 0, 0, 0, kMove, {0x5A04, 0, 0}},
      {"x + c0 under modifier 6", kAdd, {0x5A04, 1}, {0, 3}, {0, 6}, 0, 0, 0, kAdd, {0x5A04, 0, 0}},
      {"x * c0 stays (the constant's own position)", kMul, {0x5A04, 1}, {0, 3}, {0, 0}, 0, 0, 0, kMul,
       {0x5A04, 0, 0}},
      {"x | literal all-ones stays", kOr, {0x5A04, kAll}, {0, 4}, {0, 0}, 0, 0, 0, kOr, {0x5A04, 0, 0}},
      {"x & c-all-ones", kAnd, {0x5A04, 2}, {0, 3}, {0, 0}, 0, 0, 0, kMove, {0x5A04, 0, 0}},
      {"x & (c-all-ones << 2)", kAnd, {0x5A04, 2}, {0, 3}, {0, 0}, 0, 0, 2, kAnd, {0x5A04, 0, 0}},
      {"x + (c0 << 2)", kShiftedAdd, {0x5A04, 1}, {0, 3}, {0, 0}, 0, 0, 2, kMove, {0x5A04, 0, 0}},
      {"c0 + (x << 2): the shifted source is not the value", kShiftedAdd, {1, 0x5A04}, {3, 0}, {0, 0}, 0,
       0, 2, kShiftedAdd, {1, 3, 0}},
      {"c1 * x with a shift amount: a multiply has no shifted source", kMul, {0, 0x5A04}, {3, 0}, {0, 0}, 0, 0,
       2, kMove, {0x5A04, 0, 0}},
      {"c0 * y + z", kMad, {1, 0x5A04, 0x5A08}, {3, 0, 0}, {0, 0, 1}, 0, 0, 0, kMove, {0x5A08, 0, 1}},
      {"x * literal 0 + z", kMad, {0x5A04, 0, 0x5A08}, {0, 4, 0}, {0, 0, 0}, 0, 0, 0, kMove, {0x5A08, 0, 0}},
      {"x * c2.0", kMul, {0x5A04, 3}, {0, 3}, {0, 0}, 0, 0, 0, kMul, {0x5A04, 0, 0}},
      {"a deferred register", kMul, {0x5A04, 4}, {0, 3}, {0, 0}, 0, 0, 0, kMul, {0x5A04, 0, 0}},
      {"an undefined register", kMul, {0x5A04, 8}, {0, 3}, {0, 0}, 0, 0, 0, kMul, {0x5A04, 0, 0}},
      {"a group member", kMul, {0x5A04, 0}, {0, 3}, {0, 0}, 0x4, 0, 0, kMul, {0x5A04, 0, 0}},
      {"extra components", kAdd, {0x5A04, 0}, {0, 4}, {0, 0}, 0, 1, 0, kAdd, {0x5A04, 0, 0}},
      {"a register operand only", kAdd, {0x5A04, 0x5A08}, {0, 0}, {0, 0}, 0, 0, 0, kAdd, {0x5A04, 0, 0}},
      {"a multiply reads no third source (a stale literal 1.0 there)", kMul, {0x5A04, 0x5A08, kOne}, {0, 0, 4},
       {0, 0, 0}, 0, 0, 0, kMul, {0x5A04, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start(0xFFFF0300);
    constant(0, kOne);
    constant(1, 0);
    constant(2, kAll);
    constant(3, 0x40000000);
    // Slot 4 holds 1.0 just as slot 0 does, so the deferred bit alone explains why multiplying by
    // it is not reduced.
    constant(4, kOne);
    state.constantGroups[0].deferredMask |= uint64_t{1} << 4;
    ScMachineInstr* m = op(c.word, c.codes, c.kinds, c.mods);
    m->flags |= c.flags;
    // A nonzero count means that further components are written, which keeps even x + 0 from
    // becoming a move.
    m->scalarComponent = c.extra;
    m->immediateB = c.shift;
    scSimplifyByIdentity(&state, m);
    EXPECT_EQ(m->opcodeWord, c.wordAfter);
    EXPECT_EQ(src(m, 0), c.s0);
    EXPECT_EQ(m->result.registerCode, 0x5A40u);
  }
}

// Whole-register form: register 0 holds (1, 1, 1, 0); a factor reading it
// with identity selectors is 1 in x, y and z only.
TEST_F(ScIdentityRewrite, AWholeRegisterConstantCountsTheComponentsTheWriteMaskKeeps) {
  const struct {
    const char* what;
    uint32_t writeMask;
    // selectors[i] is the component read for written component i. Mask 0x8 with selectors[3] = 0
    // reads x, which is 1.0, and reduces; mask 0x1 with selectors[0] = 3 reads w, which is 0, and
    // does not.
    uint8_t selectors[4];
    uint32_t wordAfter;
  } cases[] = {
      {"xyz", 0x7, {0, 1, 2, 3}, kMove},
      {"xyzw", 0xF, {0, 1, 2, 3}, kMul},
      {"w reading x", 0x8, {0, 1, 2, 0}, kMove},
      {"x reading w", 0x1, {3, 1, 2, 3}, kMul},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start(0x00020040);
    ASSERT_NE(state.modeFlags & kScModeVector, 0u);
    for (uint32_t k = 0; k < 4; ++k) constant(k, k < 3 ? kOne : 0);
    const uint32_t codes[3] = {0x20, 0, 0}, kinds[3] = {0, 3, 0}, mods[3] = {0, 0, 0};
    ScMachineInstr* m = op(kMul, codes, kinds, mods);
    m->result.writeMask = c.writeMask;
    // The other factor gets the reversed selectors 3, 2, 1, 0, so the last check can tell whether
    // the move kept them.
    for (uint8_t k = 0; k < 4; ++k) m->sources[0].selector[k] = static_cast<uint8_t>(3 - k);
    std::memcpy(m->sources[1].selector, c.selectors, 4);
    scSimplifyByIdentity(&state, m);
    EXPECT_EQ(m->opcodeWord, c.wordAfter);
    EXPECT_EQ(m->sources[0].registerCode, 0x20u);
    EXPECT_EQ(m->sources[0].selector[0], 3u);
  }
}

// Through the rewrite pass: option word B bit 0x400000 applies the
// identities, the answered source moving into source 0.
TEST_F(ScIdentityRewrite, TheRewritePassAppliesTheIdentitiesUnderItsOptionBit) {
  for (const uint32_t optionsB : {0x400000u, 0u}) {
    SCOPED_TRACE(optionsB);
    host.options.optionsA = 0x80000;
    host.options.optionsB = optionsB;
    start(0xFFFF0300);
    // The option word is set both in the host before start() and in the options the state points
    // to, so the two agree in each run.
    state.options->optionsB = optionsB;
    constant(0, kAll);
    // The constant is source 0 and the register source 1, so a correct move has to shift the
    // survivor down; had x been in source 0 already, that step would go untested.
    const uint32_t codes[3] = {0, 0x5A04, 0}, kinds[3] = {3, 0, 0}, mods[3] = {0, 0, 0};
    ScMachineInstr* m = op(kAnd, codes, kinds, mods);
    // The pass works on blocks, so they are built once the instruction is in the list; the direct
    // calls above do without them.
    blocks();
    ASSERT_EQ(scRewriteInstructions(&state, 0), 0);
    EXPECT_EQ(m->opcodeWord, optionsB ? kMove : kAnd);
    // With the bit clear, source 0 must still be constant slot 0, kind 3, as built.
    EXPECT_EQ(src(m, 0), (optionsB ? Src{0x5A04, 0, 0} : Src{0, 3, 0}));
  }
}

}  // namespace
}  // namespace zticd
