// Translation of parsed Direct3D-9 token programs, one source instruction
// at a time: the machine instructions (opcode word, result, sources) of the
// arithmetic, move and dot-product operations, the operand translation's
// constant sharing, source modifiers and result redirection, the built-in
// literal table and the refusals.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "compiler/sc_d3d9_tokens.h"
#include "compiler/sc_ir_lists.h"
#include "compiler/sc_translate.h"
#include "compiler/stub_compiler_passes.h"
#include "sc_test_host.h"

namespace zticd {
namespace {

constexpr int32_t kInvalid = static_cast<int32_t>(0x80070057);
constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary (4096), component x

// One machine instruction: word, result code, then per source kind, code, modifier.
struct Row {
  uint32_t word, result;
  uint32_t k0, s0, m0, k1, s1, m1, k2, s2, m2;
};

class ScTranslate : public ::testing::Test {
 protected:
  void TearDown() override {
    if (open) closeTestState(host, &state);
  }
  // Parses the program and translates its instructions in order.
  int32_t translate(const std::vector<uint32_t>& tokens) {
    EXPECT_EQ(openTestState(host, &state, tokens[0]), 0);
    open = true;
    stream = tokens;
    stream.push_back(0x0000FFFF);
    EXPECT_EQ(scParseD3D9Tokens(&host.options, &state, stream.data(), static_cast<uint32_t>(stream.size())), 0);
    cursor = nullptr;
    EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    first = cursor;
    for (ScInstr* i = state.firstInstr; i; i = i->next) {
      const int32_t r = scTranslateInstr(state.options, &state, i, scratch, &cursor);
      if (r) return r;
    }
    return 0;
  }
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (const ScMachineInstr* m = first; m && m != cursor; m = m->next) {
      const ScMachineOperand* s = m->sources;
      out.push_back({m->opcodeWord, m->result.registerCode, s[0].kind, s[0].registerCode, s[0].modifier, s[1].kind,
                     s[1].registerCode, s[1].modifier, s[2].kind, s[2].registerCode, s[2].modifier});
    }
    return out;
  }
  void expectRows(const std::vector<Row>& want) const {
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].word, want[i].word);
      EXPECT_EQ(got[i].result, want[i].result);
      EXPECT_EQ(got[i].k0, want[i].k0);
      EXPECT_EQ(got[i].s0, want[i].s0);
      EXPECT_EQ(got[i].m0, want[i].m0);
      EXPECT_EQ(got[i].k1, want[i].k1);
      EXPECT_EQ(got[i].s1, want[i].s1);
      EXPECT_EQ(got[i].m1, want[i].m1);
      EXPECT_EQ(got[i].k2, want[i].k2);
      EXPECT_EQ(got[i].s2, want[i].s2);
      EXPECT_EQ(got[i].m2, want[i].m2);
    }
  }
  ScTestHost host;
  ScCompileState state{};
  std::vector<uint32_t> stream;
  ScInstr scratch[4]{};
  ScMachineInstr* cursor = nullptr;
  ScMachineInstr* first = nullptr;
  bool open = false;
};

TEST_F(ScTranslate, TheSecondConstantOfAnInstructionIsCopiedTheSameConstantIsNot) {
  // vs_2_0; add r0.xy, c0, c1; add r2.x, c3.x, c3.y
  ASSERT_EQ(translate({0xFFFE0200, 0x03000002, 0x80030000, 0xA0E40000, 0xA0E40001, 0x03000002, 0x80010002,
                       0xA0000003, 0xA0550003}),
            0);
  expectRows({
      // c1 into t4096.xyzw
      {0xD003132A, T + 0, 3, 4, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, T + 1, 3, 5, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, T + 2, 3, 6, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, T + 3, 3, 7, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070800, 0, 3, 0, 0, 0, T + 0, 0, 0, 0, 0},
      {0xC0070800, 1, 3, 1, 0, 0, T + 1, 0, 0, 0, 0},
      // c3.x + c3.y: one register, no copy
      {0xC0070800, 8, 3, 12, 0, 3, 13, 0, 0, 0, 0},
  });
  EXPECT_EQ(state.firstInstr->machineCount, 6u);
  EXPECT_EQ(state.firstInstr->next->machineCount, 1u);
}

TEST_F(ScTranslate, SingleWordOperationsAndTheirModifiers) {
  struct Case {
    const char* what;
    uint32_t op, src0, src1, word, m0, m1;
  } cases[] = {
      {"add r0.x, r1, -r2", 0x03000002, 0x80E40001, 0x81E40002, 0xC0070800, 0, 1},
      {"sub r0.x, r1, -r2", 0x03000003, 0x80E40001, 0x81E40002, 0xC0070800, 0, 0},
      {"sub r0.x, -r1, |r2|", 0x03000003, 0x81E40001, 0x8BE40002, 0xC0070800, 1, 3},
      {"mul r0.x, r1, r2", 0x03000005, 0x80E40001, 0x80E40002, 0xD0070801, 0, 0},
      {"min r0.x, r1, r2", 0x0300000A, 0x80E40001, 0x80E40002, 0xC0070808, 0, 0},
      {"max r0.x, -r1, r2", 0x0300000B, 0x81E40001, 0x80E40002, 0xC0070807, 1, 0},
      {"frc r0.x, r1", 0x02000013, 0x80E40001, 0, 0xC0031320, 0, 0},
      {"abs r0.x, -r1", 0x02000023, 0x81E40001, 0, 0xD003132A, 2, 0},
      {"rcp r0.x, r1", 0x02000006, 0x80E40001, 0, 0xC0031300, 0, 0},
      {"mov r0.x, -r1", 0x02000001, 0x81E40001, 0, 0xD003132A, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (open) closeTestState(host, &state);
    std::vector<uint32_t> p = {0xFFFE0200, c.op, 0x80010000, c.src0};
    if (c.src1) p.push_back(c.src1);
    ASSERT_EQ(translate(p), 0);
    const uint32_t k1 = c.src1 ? 0 : 0, s1 = c.src1 ? 8 : 0;
    expectRows({{c.word, 0, 0, 4, c.m0, k1, s1, c.m1, 0, 0, 0}});
  }
}

TEST_F(ScTranslate, RcpOfAConstantReadsACopy) {
  // vs_2_0; rcp r0.x, c2.y
  ASSERT_EQ(translate({0xFFFE0200, 0x02000006, 0x80010000, 0xA0550002}), 0);
  expectRows({
      {0xD003132A, T + 0, 3, 8, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, T + 1, 3, 9, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, T + 2, 3, 10, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, T + 3, 3, 11, 0, 0, 0, 0, 0, 0, 0},
      {0xC0031300, 0, 0, T + 1, 0, 0, 0, 0, 0, 0, 0},
  });
}

TEST_F(ScTranslate, MadKeepsTheNegatedAddendAndItsSplitFormAddsIt) {
  // vs_2_0; mad r0.xz, r1, c0, -r2
  const std::vector<uint32_t> p = {0xFFFE0200, 0x04000004, 0x80050000, 0x80E40001, 0xA0E40000, 0x81E40002};
  ASSERT_EQ(translate(p), 0);
  expectRows({
      {0x80070000, 0, 0, 4, 0, 3, 0, 0, 0, 8, 1},
      {0x80070000, 2, 0, 6, 0, 3, 2, 0, 0, 10, 1},
  });
  closeTestState(host, &state);
  open = false;
  host.options.optionsB = 0x40;
  ASSERT_EQ(translate(p), 0);
  expectRows({
      {0xD0070801, T + 0, 0, 4, 0, 3, 0, 0, 0, 0, 0},
      {0xC0070800, 0, 0, T + 0, 0, 0, 8, 1, 0, 0, 0},
      {0xD0070801, T + 6, 0, 6, 0, 3, 2, 0, 0, 0, 0},
      {0xC0070800, 2, 0, T + 6, 0, 0, 10, 1, 0, 0, 0},
  });
}

TEST_F(ScTranslate, ANegatedSourceTwoIsComputedBeforeAnInstructionWithoutTheHint) {
  // vs_2_0; mad r0.x, r1, r2, -c3 is kept; a times-two-negated source 0 is computed.
  // add r0.x, r1_x2, r2 (modifier 7): t1.w = 2.0; t2 = t1.w * r1; r0.x = t2.x + r2.x
  ASSERT_EQ(translate({0xFFFE0200, 0x03000002, 0x80010000, 0x87E40001, 0x80E40002}), 0);
  expectRows({
      {0x80211F80, T + 3, 4, 0x40000000, 0, 0, 0, 0, 0, 0, 0},
      {0xD0070801, 4 * 4097, 0, T + 3, 0, 0, 4, 0, 0, 0, 0},
      {0xC0070800, 0, 0, 4 * 4097, 0, 0, 8, 0, 0, 0, 0},
  });
  closeTestState(host, &state);
  open = false;
  // mad r0.x, r1, r2, |r3|: the kept modifier of MAD's addend is negate
  // only, so |r3| + 0.0 goes into a temporary first.
  ASSERT_EQ(translate({0xFFFE0200, 0x04000004, 0x80010000, 0x80E40001, 0x80E40002, 0x8BE40003}), 0);
  expectRows({
      {0x80211F80, 4 * 4097 + 2, 4, 0, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070800, T, 0, 12, 2, 0, 4 * 4097 + 2, 0, 0, 0, 0},
      {0x80070000, 0, 0, 4, 0, 0, 8, 0, 0, T, 0},
  });
}

TEST_F(ScTranslate, BiasSignAndComplementModifiersInAPixelProgram) {
  struct Case {
    const char* what;
    uint32_t modifier;
    std::vector<Row> want;
  } cases[] = {
      {"bias: MAD(1.0, x, -0.5)", 0x02,
       {{0x80211F80, T + 0, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0},
        {0x80211F80, T + 3, 4, 0x3F000000, 0, 0, 0, 0, 0, 0, 0},
        {0x80070000, 4 * 4097, 0, T + 0, 0, 0, 4, 0, 0, T + 3, 1},
        {0xC0070800, 0, 0, 4 * 4097, 0, 0, 8, 0, 0, 0, 0}}},
      {"negated sign-scale: -(MAD(2.0, x, -1.0))", 0x05,
       {{0x80211F80, T + 0, 4, 0x40000000, 0, 0, 0, 0, 0, 0, 0},
        {0x80211F80, T + 3, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0},
        {0x80070000, 4 * 4097, 0, T + 0, 0, 0, 4, 0, 0, T + 3, 1},
        {0xC0070800, 0, 0, 4 * 4097, 1, 0, 8, 0, 0, 0, 0}}},
      {"complement: 1 - x", 0x06,
       {{0x80211F80, T + 3, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0},
        {0xC0070800, 4 * 4097, 0, T + 3, 0, 0, 4, 1, 0, 0, 0},
        {0xC0070800, 0, 0, 4 * 4097, 0, 0, 8, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (open) closeTestState(host, &state);
    // ps_2_0; add r0.x, r1<modifier>, r2
    ASSERT_EQ(translate({0xFFFF0200, 0x03000002, 0x80010000, 0x80E40001 | c.modifier << 24, 0x80E40002}), 0);
    expectRows(c.want);
  }
}

TEST_F(ScTranslate, AShiftOfMinusOneMultipliesByOneHalfAfterATemporary) {
  // vs_2_0; mul_d2 r0.x, r1, r2 (shift 0xF)
  ASSERT_EQ(translate({0xFFFE0200, 0x03000005, 0x8F010000, 0x80E40001, 0x80E40002}), 0);
  expectRows({
      {0xD0070801, T + 0, 0, 4, 0, 0, 8, 0, 0, 0, 0},
      {0x80211F80, 4 * 4097 + 3, 4, 0x3F000000, 0, 0, 0, 0, 0, 0, 0},
      {0xD0070801, 0, 0, T + 0, 0, 0, 4 * 4097 + 3, 0, 0, 0, 0},
  });
}

TEST_F(ScTranslate, AResultReadByALaterComponentGoesThroughATemporary) {
  // vs_2_0; mov r0.xy, r0.yx
  ASSERT_EQ(translate({0xFFFE0200, 0x02000001, 0x80030000, 0x80E10000}), 0);
  expectRows({
      {0xD003132A, T + 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, T + 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 0, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 1, 0, T + 1, 0, 0, 0, 0, 0, 0, 0},
  });
  closeTestState(host, &state);
  open = false;
  // mov r0.xy, r0.xy: written in place
  ASSERT_EQ(translate({0xFFFE0200, 0x02000001, 0x80030000, 0x80E40000}), 0);
  expectRows({{0xD003132A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0xD003132A, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}});
}

TEST_F(ScTranslate, AnInstructionWritingItsOwnPredicateReadsACopy) {
  // vs_2_0; (p0.x) mov p0.x, r1
  ASSERT_EQ(translate({0xFFFE0200, 0x13000001, 0xB0011000, 0xB0001000, 0x80E40001}), 0);
  const std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 5u);
  for (uint32_t c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(got[c].word, 0x8003102Fu);
    EXPECT_EQ(got[c].result, 0x4400u + c);  // predicate 0x4100, component c
    EXPECT_EQ(got[c].s0, 0x4000u + c);      // p0
  }
  EXPECT_EQ(got[4].word, 0x8003102Fu);
  EXPECT_EQ(got[4].result, 0x4000u);
  EXPECT_EQ(got[4].s0, 4u);
  const ScMachineInstr* last = cursor->prev;
  EXPECT_EQ(last->predicates[1].flags & 1, 1u);
  EXPECT_EQ(last->predicates[1].value, 0x4400u);
  EXPECT_EQ(first->predicates[1].flags & 1, 0u);  // the copy is not predicated
}

TEST_F(ScTranslate, DotProductsAccumulateInTheResultOrATemporary) {
  // dp4 r1.x, r2, c0 with the chained multiply-accumulate
  host.options.optionsB = 0x4;
  ASSERT_EQ(translate({0xFFFE0200, 0x03000009, 0x80010001, 0x80E40002, 0xA0E40000}), 0);
  expectRows({
      {0xD0070801, 4, 0, 8, 0, 3, 0, 0, 0, 0, 0},
      {0xF0070802, 4, 0, 9, 0, 3, 1, 0, 0, 0, 0},
      {0xF0070802, 4, 0, 10, 0, 3, 2, 0, 0, 0, 0},
      {0xF0070802, 4, 0, 11, 0, 3, 3, 0, 0, 0, 0},
  });
  closeTestState(host, &state);
  open = false;
  host.options.optionsB = 0;
  // dp3 r1.xy, r2, r3 into a temporary: MUL, MAD, MAD into r1.x, then r1.y = r1.x
  ASSERT_EQ(translate({0xFFFE0200, 0x03000008, 0x80030001, 0x80E40002, 0x80E40003}), 0);
  expectRows({
      {0xD0070801, 4, 0, 8, 0, 0, 12, 0, 0, 0, 0},
      {0x80070000, 4, 0, 9, 0, 0, 13, 0, 0, 4, 0},
      {0x80070000, 4, 0, 10, 0, 0, 14, 0, 0, 4, 0},
      {0xD003132A, 5, 0, 4, 0, 0, 0, 0, 0, 0, 0},
  });
  closeTestState(host, &state);
  open = false;
  // (p0.x) dp3 r1.x, r2, r3: always through a temporary
  ASSERT_EQ(translate({0xFFFE0200, 0x14000008, 0x80010001, 0xB0001000, 0x80E40002, 0x80E40003}), 0);
  expectRows({
      {0xD0070801, T, 0, 8, 0, 0, 12, 0, 0, 0, 0},
      {0x80070000, T, 0, 9, 0, 0, 13, 0, 0, T, 0},
      {0x80070000, T, 0, 10, 0, 0, 14, 0, 0, T, 0},
      {0xD003132A, 4, 0, T, 0, 0, 0, 0, 0, 0, 0},
  });
  EXPECT_EQ(rows().size(), 4u);
}

TEST_F(ScTranslate, ASaturatedDotProductSaturatesOnlyItsLastStep) {
  // vs_2_0; dp3_sat r1.x, r2, r3
  ASSERT_EQ(translate({0xFFFE0200, 0x03000008, 0x80110001, 0x80E40002, 0x80E40003}), 0);
  std::vector<const ScMachineInstr*> m;
  for (const ScMachineInstr* i = first; i != cursor; i = i->next) m.push_back(i);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0]->result.modifier, 0u);
  EXPECT_EQ(m[1]->result.modifier, 0u);
  EXPECT_EQ(m[2]->opcodeWord, 0x80070100u);  // the saturating MAD
  EXPECT_EQ(m[2]->result.modifier, 1u);
}

TEST_F(ScTranslate, SetOnCompareSelectsOneOrZeroPerComponent) {
  // vs_2_0; sge r0.xy, r1, r2 (slt: the same with comparison 4)
  struct Case {
    uint32_t opcode, comparison;
  } cases[] = {{0x0300000D, 3}, {0x0300000C, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comparison);
    if (open) closeTestState(host, &state);
    ASSERT_EQ(translate({0xFFFE0200, c.opcode, 0x80030000, 0x80E40001, 0x80E40002}), 0);
    const uint32_t one = T, literal = T + 4, condition = 0xC04;  // predicate 3073, component 0
    expectRows({
        {0x80211F80, literal, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0},  // 1.0
        {0xD003132A, one, 0, literal, 0, 0, 0, 0, 0, 0, 0},
        {0xC0070818, condition, 0, 4, 0, 0, 8, 0, 0, 0, 0},
        {0x80211F80, T + 10, 4, 0, 0, 0, 0, 0, 0, 0, 0},  // 0.0
        {0x82070300, 0, 0, one, 0, 0, T + 10, 0, 1, condition, 0},
        {0xC0070818, condition, 0, 5, 0, 0, 9, 0, 0, 0, 0},
        {0x80211F80, T + 14, 4, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x82070300, 1, 0, one, 0, 0, T + 14, 0, 1, condition, 0},
    });
    for (const ScMachineInstr* m = first; m != cursor; m = m->next)
      if (m->opcodeWord == 0xC0070818) EXPECT_EQ(m->conditionCode, c.comparison);
  }
}

TEST_F(ScTranslate, AModelOneMoveIntoATemporaryIsOneMove) {
  // vs_1_1; mov r0.x, r1 (only a write of the address register is rounded)
  ASSERT_EQ(translate({0xFFFE0101, 0x02000001, 0x80010000, 0x80E40001}), 0);
  expectRows({{0xD003132A, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}});
}

TEST_F(ScTranslate, M4x4BecomesFourDotProductsOverConsecutiveConstants) {
  host.options.optionsB = 0x4;
  // vs_2_0; m4x4 r0, r1, c4
  ASSERT_EQ(translate({0xFFFE0200, 0x03000014, 0x800F0000, 0x80E40001, 0xA0E40004}), 0);
  const std::vector<Row> got = rows();
  // x: MUL + 3 chained into r0.x; y, z, w: the same into a temporary and a MOV.
  ASSERT_EQ(got.size(), 4u + 3 * 5u);
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Row& mul = got[i == 0 ? 0 : 4 + 5 * (i - 1)];
    EXPECT_EQ(mul.word, 0xD0070801u);
    EXPECT_EQ(mul.s1, 4 * (4 + i));  // c(4+i).x
    if (i > 0) {
      const Row& mov = got[4 + 5 * (i - 1) + 4];
      EXPECT_EQ(mov.word, 0xD003132Au);
      EXPECT_EQ(mov.result, i);
    }
  }
  ScInstr scratch4[4];
  uint32_t count = 0;
  EXPECT_EQ(scExpandMatrixMacro(&count, scratch4, state.firstInstr), 1u);
  EXPECT_EQ(count, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(scratch4[i].opcodeId, 9u);
    EXPECT_EQ(scratch4[i].operands[1].registerNumber, 4 + i);
    EXPECT_EQ(scratch4[i].result[0].writeMask, 1u << i);
  }
}

TEST_F(ScTranslate, TheMatrixMacrosExpandByTheirShape) {
  struct Case {
    uint32_t id, copies, dot;
  } cases[] = {{20, 4, 9}, {21, 3, 9}, {22, 4, 8}, {23, 3, 8}, {24, 2, 8}, {2, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ScInstr in{};
    in.opcodeId = c.id;
    in.operands[1].registerNumber = 10;
    in.result[0].writeMask = 0xF;
    ScInstr out[4];
    uint32_t count = 0;
    EXPECT_EQ(scExpandMatrixMacro(&count, out, &in), 1u);
    EXPECT_EQ(count, c.copies);
    EXPECT_EQ(out[0].opcodeId, c.dot);
    EXPECT_EQ(out[c.copies - 1].operands[1].registerNumber, c.copies == 1 ? 10 : 10 + c.copies - 1);
    EXPECT_EQ(out[c.copies - 1].result[0].writeMask, c.copies == 1 ? 0xFu : 1u << (c.copies - 1));
  }
}

TEST_F(ScTranslate, IfcElseAndEndifLinkTheirJumps) {
  // vs_2_0; ifc_gt r0.x, r1.x; add r2.x, r0, r1; else; mul r2.x, r0, r1; endif; mov r3.x, r0
  const uint32_t ifc[] = {0x02010029, 0x80000000, 0x80000001};
  const uint32_t add[] = {0x03000002, 0x80010002, 0x80E40000, 0x80E40001};
  const uint32_t mul[] = {0x03000005, 0x80010002, 0x80E40000, 0x80E40001};
  const uint32_t mov[] = {0x02000001, 0x80010003, 0x80E40000};
  std::vector<uint32_t> p = {0xFFFE0200};
  p.insert(p.end(), std::begin(ifc), std::end(ifc));
  p.insert(p.end(), std::begin(add), std::end(add));
  p.push_back(0x0000002A);
  p.insert(p.end(), std::begin(mul), std::end(mul));
  p.push_back(0x0000002B);
  p.insert(p.end(), std::begin(mov), std::end(mov));
  ASSERT_EQ(translate(p), 0);
  expectRows({
      {0x81061800, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0},
      {0xC0070800, 8, 0, 0, 0, 0, 4, 0, 0, 0, 0},
      {0x83061A00, 0, 0, 4 * 4096, 0, 0, 4 * 4096, 0, 0, 0, 0},
      {0xD0070801, 8, 0, 0, 0, 0, 4, 0, 0, 0, 0},
      {0xD003132A, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  });
  std::vector<ScMachineInstr*> m;
  for (ScMachineInstr* i = first; i != cursor; i = i->next) m.push_back(i);
  EXPECT_EQ(m[0]->conditionCode, 1u);  // greater
  EXPECT_EQ(m[0]->controlKind, 3u);
  EXPECT_EQ(m[0]->linkTarget, m[3]);
  EXPECT_EQ(m[2]->conditionCode, 7u);
  EXPECT_EQ(m[2]->controlKind, 5u);
  EXPECT_EQ(m[2]->linkTarget, m[4]);
  EXPECT_EQ(m[3]->useCount, 1u);
  EXPECT_EQ(m[4]->useCount, 1u);
  EXPECT_EQ(state.modeFlags & 0x200, 0x200u);
  EXPECT_EQ(state.workspace->ifDepth, 0u);
  closeTestState(host, &state);
  open = false;
  // Without ELSE the IF's jump goes past ENDIF.
  p = {0xFFFE0200};
  p.insert(p.end(), std::begin(ifc), std::end(ifc));
  p.insert(p.end(), std::begin(add), std::end(add));
  p.push_back(0x0000002B);
  p.insert(p.end(), std::begin(mov), std::end(mov));
  ASSERT_EQ(translate(p), 0);
  m.clear();
  for (ScMachineInstr* i = first; i != cursor; i = i->next) m.push_back(i);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0]->linkTarget, m[2]);
  EXPECT_EQ(m[2]->useCount, 1u);
  EXPECT_EQ(m[1]->useCount, 0u);
}

TEST_F(ScTranslate, IfNestingStopsAtSixtyFourLevelsAndEndifNeedsAnIf) {
  struct Case {
    uint32_t ifs;
    int32_t result;
  } cases[] = {{64, 0}, {65, kInvalid}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ifs);
    if (open) closeTestState(host, &state);
    std::vector<uint32_t> p = {0xFFFE0200};
    for (uint32_t i = 0; i < c.ifs; ++i) p.insert(p.end(), {0x02010029, 0x80000000, 0x80000001});
    EXPECT_EQ(translate(p), c.result);
    EXPECT_EQ(state.workspace->ifDepth, 64u);
  }
  closeTestState(host, &state);
  open = false;
  EXPECT_EQ(translate({0xFFFE0200, 0x0000002B}), kInvalid);
  closeTestState(host, &state);
  open = false;
  EXPECT_EQ(translate({0xFFFE0200, 0x0000002A}), kInvalid);
}

TEST(ScNegateSourceModifier, PairsAreExchangedOthersKept) {
  const uint32_t want[15] = {1, 0, 3, 2, 5, 4, 6, 8, 7, 9, 10, 12, 11, 13, 14};
  for (uint32_t m = 0; m < 15; ++m) EXPECT_EQ(scNegateSourceModifier(m), want[m]) << m;
}

TEST_F(ScTranslate, TheBuiltInLiteralsLoadTheirFourValues) {
  const uint32_t table[13][4] = {
      {0x3F800000, 0xC2FFFE01, 0x42FFFE01, 0x3F000000}, {0x40000000, 0x40800000, 0x41000000, 0x3E800000},
      {0x3E000000, 0x40400000, 0x00000000, 0x3E22F983}, {0xB5D00D01, 0xB7B60B61, 0x3B2AAAAB, 0x39888889},
      {0xBCAAAAAB, 0xBE000000, 0x3F800000, 0x3F000000}, {0x40C90FDB, 0x3E22F983, 0x31DC9C88, 0x3F317218},
      {0x3FB8AA3B, 0xBF800000, 0xC0000000, 0x33D00D01}, {0x00000001, 0x007FFFFF, 0x00000000, 0xFFFFFFFF},
      {0, 0, 0, 0},                                     {0x7FFFFFFF, 0x80000000, 0xFFFFFF00, 0x00000400},
      {0, 0, 0, 0},                                     {0x00000020, 0x87654321, 0x87654321, 0x87654321},
      {0, 1, 2, 3}};
  ASSERT_EQ(translate({0xFFFE0200}), 0);
  for (uint32_t e = 0; e < 13; ++e) {
    SCOPED_TRACE(256 + e);
    ScInstr in{};
    in.owner = &state;
    first = cursor;
    // Selectors w, z, y, x: every component loaded once, in component order.
    ASSERT_EQ(scEmitWithImmediate(1, &in, 256 + e, 1, 3, 2, 1, 0, &cursor, 0), 1u);
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), 4u);
    for (uint32_t c = 0; c < 4; ++c) {
      EXPECT_EQ(got[c].word, 0x80211F80u);
      EXPECT_EQ(got[c].k0, 4u);
      EXPECT_EQ(got[c].s0, table[e][c]);
      EXPECT_EQ(got[c].result, 4 * in.operands[1].registerNumber + c);
    }
    EXPECT_EQ(in.operands[1].registerType, 0u);
    EXPECT_EQ(in.operands[1].modifier, 1u);
    EXPECT_EQ(in.operands[1].selector[0], 3u);
    EXPECT_EQ(in.operands[1].selector[3], 0u);
  }
  ScInstr in{};
  in.owner = &state;
  EXPECT_EQ(scEmitWithImmediate(0, &in, 269, 0, 0, 0, 0, 0, &cursor, 0), 0u);
  EXPECT_EQ(scEmitWithImmediate(0, &in, 255, 0, 0, 0, 0, 0, &cursor, 0), 0u);
}

TEST_F(ScTranslate, RefusedInstructionsFailWithInvalidProgram) {
  // mad c0, r1, r2, r3: a constant result
  EXPECT_EQ(translate({0xFFFE0200, 0x04000004, 0xA00F0000, 0x80E40001, 0x80E40002, 0x80E40003}), kInvalid);
  EXPECT_EQ(state.modeFlags & 0x20, 0u);
  closeTestState(host, &state);
  open = false;
  // add r0, r1, i0: an integer constant source has no loader yet; the
  // failure comes from operand translation and marks the state.
  scOperandStubs = {};
  EXPECT_EQ(translate({0xFFFE0200, 0x03000002, 0x800F0000, 0x80E40001, 0xF0E40000}), kInvalid);
  ASSERT_EQ(scOperandStubs.count, 1u);
  EXPECT_STREQ(scOperandStubs.names[0], "scLoadIntConstantSource");
  EXPECT_EQ(state.modeFlags & 0x20, 0x20u);
}

// The whole program: one function (what the split makes of a program
// without subroutines; the split itself is a stand-in here), then the end
// instruction and the kind's set-up passes.
class ScTranslateProgram : public ScTranslate {
 protected:
  int32_t program(const std::vector<uint32_t>& tokens, const uint32_t* setupList = nullptr) {
    EXPECT_EQ(openTestState(host, &state, tokens[0]), 0);
    open = true;
    host.input.vertexSetupList = const_cast<uint32_t*>(setupList);
    stream = tokens;
    stream.push_back(0x0000FFFF);
    EXPECT_EQ(scParseD3D9Tokens(&host.options, &state, stream.data(), static_cast<uint32_t>(stream.size())), 0);
    scResetPassStubs();
    scPassStubsSucceed();
    EXPECT_EQ(scSplitFunctions(state.options, &state, 1), 0);
    state.functions[0].firstInstr = state.firstInstr;
    state.functions[0].lastInstr = state.lastInstr;
    scResetPassStubs();
    return scTranslateProgram(state.options, &host.input, &state);
  }
  std::vector<const ScMachineInstr*> list() const {
    std::vector<const ScMachineInstr*> out;
    for (const ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next) out.push_back(m);
    return out;
  }
  void TearDown() override {
    scResetPassStubs();
    ScTranslate::TearDown();
  }
};

TEST_F(ScTranslateProgram, TheProgramEndsWithTheEndInstruction) {
  // vs_2_0; add r0.xy, r1, r2
  ASSERT_EQ(program({0xFFFE0200, 0x03000002, 0x80030000, 0x80E40001, 0x80E40002}), 0);
  std::vector<const ScMachineInstr*> m = list();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0]->opcodeWord, 0xC0070800u);
  EXPECT_EQ(m[1]->opcodeWord, 0xC0070800u);
  EXPECT_EQ(m[2]->opcodeWord, 0x80201F90u);
  EXPECT_EQ(m[2]->controlKind, 21u);
  EXPECT_EQ(m[2]->sources[0].kind, 4u);
  EXPECT_EQ(m[2]->sources[0].registerCode, 0u);
  EXPECT_EQ(m[2]->flags & 1, 1u);
  EXPECT_EQ(state.functions[0].lastMachine, m[2]);
  EXPECT_EQ(state.firstInstr->firstMachineIndex, m[0]->poolIndex);
  EXPECT_EQ(scPassStubs.logCount, 0u);  // a vertex program has no set-up pass
  closeTestState(host, &state);
  open = false;
  // A program that lowers to nothing still has its end instruction.
  ASSERT_EQ(program({0xFFFE0200}), 0);
  m = list();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]->opcodeWord, 0x80201F90u);
}

TEST_F(ScTranslateProgram, ALeadingLiteralLoadAndTheSamplerTypes) {
  // The set-up clears the state, so the marks are made after a first
  // translation and the program is translated again with them.
  ASSERT_EQ(program({0xFFFE0200, 0x02000001, 0x80010000, 0x80E40001}), 0);
  state.modeFlags |= 0x4;
  state.samplerTypes[3] = 5;
  state.samplerTypes[4] = 1;
  state.functions[0].firstMachine = nullptr;
  ASSERT_EQ(scTranslateProgram(state.options, &host.input, &state), 0);
  const std::vector<const ScMachineInstr*> m = list();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0]->opcodeWord, 0x80211F80u);
  EXPECT_EQ(m[0]->result.kind, 2u);
  EXPECT_EQ(m[0]->result.writeMask, 1u);
  EXPECT_EQ(m[0]->sources[0].kind, 4u);
  EXPECT_EQ(m[1]->opcodeWord, 0xD003132Au);
  EXPECT_EQ(m[2]->opcodeWord, 0x80201F90u);
  EXPECT_EQ(state.samplerTypes[3], 2u);
  EXPECT_EQ(state.samplerTypes[4], 1u);
}

TEST_F(ScTranslateProgram, PixelProgramsRunTheirSetUpPasses) {
  // ps_2_0; mov r0.x, r1: the input remapping is not built, its failure ends the translation.
  const std::vector<uint32_t> p = {0xFFFF0200, 0x02000001, 0x80010000, 0x80E40001};
  EXPECT_EQ(program(p), static_cast<int32_t>(0x8007000E));
  ASSERT_EQ(scPassStubs.logCount, 1u);
  EXPECT_STREQ(scPassStubs.log[0], "scRemapPixelInputs");
  closeTestState(host, &state);
  open = false;
  host.options.optionsA = 0x2;
  EXPECT_EQ(openTestState(host, &state, p[0]), 0);
  const uint32_t optionsA = state.options->optionsA;
  closeTestState(host, &state);
  EXPECT_NE(optionsA & 0x2, 0u);
  scPassStubsSucceed();
  stream = p;
  stream.push_back(0x0000FFFF);
  EXPECT_EQ(openTestState(host, &state, p[0]), 0);
  open = true;
  EXPECT_EQ(scParseD3D9Tokens(state.options, &state, stream.data(), static_cast<uint32_t>(stream.size())), 0);
  EXPECT_EQ(scSplitFunctions(state.options, &state, 1), 0);
  state.functions[0].firstInstr = state.firstInstr;
  state.functions[0].lastInstr = state.lastInstr;
  scPassStubs.logCount = 0;
  EXPECT_EQ(scTranslateProgram(state.options, &host.input, &state), 0);
  ASSERT_EQ(scPassStubs.logCount, 3u);
  EXPECT_STREQ(scPassStubs.log[0], "scRemapPixelInputs");
  EXPECT_STREQ(scPassStubs.log[1], "scFillOutputComponentTable");
  EXPECT_STREQ(scPassStubs.log[2], "scAddPixelInputSetup");
}

TEST_F(ScTranslateProgram, AHostOfKindEightDefinesTheVertexSetUpConstants) {
  // One entry: c3 = (1, 2, 3, 4); the constant definition is a stand-in
  // that fails, so the translation ends with its answer.
  const uint32_t list[] = {1, 3, 0x3F800000, 0x40000000, 0x40400000, 0x40800000};
  struct Case {
    uint32_t hostKind;
    int32_t result;
    uint32_t calls;
  } cases[] = {{8, static_cast<int32_t>(0x8007000E), 1}, {7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostKind);
    if (open) closeTestState(host, &state);
    host.options.hostKind = c.hostKind;
    EXPECT_EQ(program({0xFFFE0200}, list), c.result);
    EXPECT_EQ(scPassStubs.logCount, c.calls);
  }
  // Without a function there is nothing to translate.
  state.functionCount = 0;
  EXPECT_EQ(scTranslateProgram(state.options, &host.input, &state), kInvalid);
}

TEST_F(ScTranslateProgram, AFailedLoweringMarksTheStateAndFreesTheScratchArea) {
  // vs_2_0; lrp r0, r1, r2, r3: its prepare handler is not built yet
  EXPECT_EQ(program({0xFFFE0200, 0x04000012, 0x800F0000, 0x80E40001, 0x80E40002, 0x80E40003}), kInvalid);
  EXPECT_EQ(state.modeFlags & 0x20, 0u);  // refused before operand translation
  // No block of the scratch area's size (four instructions) stays.
  for (const auto& [block, bytes] : host.live) EXPECT_NE(bytes, 4 * sizeof(ScInstr));
  closeTestState(host, &state);
  open = false;
  // vs_2_0; add r0, r1, i0: operand translation fails and marks the state.
  EXPECT_EQ(program({0xFFFE0200, 0x03000002, 0x800F0000, 0x80E40001, 0xF0E40000}), kInvalid);
  EXPECT_EQ(state.modeFlags & 0x20, 0x20u);
}

}  // namespace
}  // namespace zticd
