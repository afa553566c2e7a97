// Translation of parsed Direct3D-9 token programs, one source instruction
// at a time: the machine instructions (opcode word, result, sources) of the
// arithmetic, move and dot-product operations, the operand translation's
// constant sharing, source modifiers and result redirection, the built-in
// literal table and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/encode/sc_code_output.h"
#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_indexed_arrays.h"
#include "compiler/translate/sc_input_setup.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_lower_integer.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/input/sc_program_scan.h"
#include "compiler/ir/sc_blocks.h"
#include "compiler/optimise/sc_dead_code.h"
#include "compiler/translate/sc_translate.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_test_host.h"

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
    parse(tokens);
    return translateParsed();
  }
  void parse(const std::vector<uint32_t>& tokens) {
    EXPECT_EQ(openTestState(host, &state, tokens[0]), 0);
    open = true;
    if (noFreeConstant) useEveryFloatConstant();
    stream = tokens;
    stream.push_back(0x0000FFFF);
    EXPECT_EQ(scParseD3D9Tokens(&host.options, &state, stream.data(), static_cast<uint32_t>(stream.size())), 0);
  }
  int32_t translateParsed() {
    cursor = nullptr;
    EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    first = cursor;
    for (ScInstr* i = state.firstInstr; i; i = i->next) {
      const int32_t r = scTranslateInstr(state.options, &state, i, scratch, &cursor);
      if (r) return r;
    }
    return 0;
  }
  // Marks every float constant used, as a program using them all would:
  // integer and boolean constants can then only be loaded as literals.
  void useEveryFloatConstant() {
    for (uint32_t reg = 0; reg < 16 * kScConstantFileGroups; ++reg) scMarkConstantUsed(reg, &state);
    ASSERT_EQ(scFindFreeConstant(&state), -1);
  }
  bool noFreeConstant = false;
  // A compile state with an empty machine list, and an instruction of it
  // with a result (write mask xyzw) and two sources.
  ScInstr openHandmade(uint32_t firstToken) {
    EXPECT_EQ(openTestState(host, &state, firstToken), 0);
    open = true;
    EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    first = cursor;
    ScInstr instr{};
    instr.owner = &state;
    instr.operandFlags = 0x19;
    instr.result[0].writeMask = 0xF;
    return instr;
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
  EXPECT_EQ(first->next->next->result.shiftScale, 0u);
  // dp3_x2 r0.x, r1, r2: a dot product cannot shift its result itself.
  closeTestState(host, &state);
  ASSERT_EQ(translate({0xFFFE0200, 0x03000008, 0x81010000, 0x80E40001, 0x80E40002}), 0);
  expectRows({
      {0xD0070801, T + 0, 0, 4, 0, 0, 8, 0, 0, 0, 0},
      {0x80070000, T + 0, 0, 5, 0, 0, 9, 0, 0, T + 0, 0},
      {0x80070000, T + 0, 0, 6, 0, 0, 10, 0, 0, T + 0, 0},
      {0x80211F80, 4 * 4097, 4, 0x40000000, 0, 0, 0, 0, 0, 0, 0},
      {0xD0070801, 0, 0, T + 0, 0, 0, 4 * 4097, 0, 0, 0, 0},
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

TEST_F(ScTranslate, RsqExpAndLogComputeOneComponentAndCopyIt) {
  struct Case {
    const char* what;
    uint32_t version, op, result, source;
    std::vector<Row> want;
  } cases[] = {
      {"rsq r0, -r1.x: |a| into t.x, then four copies", 0xFFFE0200, 0x02000007, 0x800F0000, 0x81000001,
       {{0xC0031301, T + 0, 0, 4, 2, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 0, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 1, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 2, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 3, 0, T + 0, 0, 0, 0, 0, 0, 0, 0}}},
      {"log r0.yw, r1.y", 0xFFFF0200, 0x0200000F, 0x800A0000, 0x80550001,
       {{0xC0031302, T + 0, 0, 5, 2, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 1, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 3, 0, T + 0, 0, 0, 0, 0, 0, 0, 0}}},
      {"exp r0.x, -r1.z: the source as given", 0xFFFE0300, 0x0200000E, 0x80010000, 0x81AA0001,
       {{0xC0031303, T + 0, 0, 6, 1, 0, 0, 0, 0, 0, 0}, {0xD003132A, 0, 0, T + 0, 0, 0, 0, 0, 0, 0, 0}}},
      {"model 4 rsq r0.xy, r1: one instruction per component, no absolute", 0xFFFE0400, 0x02000007, 0x80030000,
       0x80E40001,
       {{0xC0031301, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}, {0xC0031301, 1, 0, 5, 0, 0, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (open) closeTestState(host, &state);
    ASSERT_EQ(translate({c.version, c.op, c.result, c.source}), 0);
    expectRows(c.want);
  }
  // rsq_sat r0.xy, r1.x: the saturate goes on the one computation.
  closeTestState(host, &state);
  ASSERT_EQ(translate({0xFFFE0200, 0x02000007, 0x80130000, 0x80000001}), 0);
  const ScMachineInstr* m = first;
  EXPECT_EQ(m->result.modifier & 1, 1u);
  EXPECT_EQ(m->next->result.modifier & 1, 0u);
  EXPECT_EQ(m->next->next->result.modifier & 1, 0u);
}

TEST_F(ScTranslate, Dp2addAccumulatesTwoProductsThenAddsSourceTwoWithItsNegate) {
  // ps_2_0; dp2add r0.x, r1, r2, -r3.w
  ASSERT_EQ(translate({0xFFFF0200, 0x0400005A, 0x80010000, 0x80E40001, 0x80E40002, 0x81FF0003}), 0);
  expectRows({
      {0xD0070801, 0, 0, 4, 0, 0, 8, 0, 0, 0, 0},
      {0x80070000, 0, 0, 5, 0, 0, 9, 0, 0, 0, 0},
      {0xC0070800, 0, 0, 0, 0, 0, 15, 1, 0, 0, 0},
  });
  // An absolute source 2 stays on the add as well.
  closeTestState(host, &state);
  ASSERT_EQ(translate({0xFFFF0200, 0x0400005A, 0x80010000, 0x80E40001, 0x80E40002, 0x8BFF0003}), 0);
  ASSERT_EQ(rows().size(), 3u);
  EXPECT_EQ(rows()[2].m1, 2u);
  // Into r1.y, which source 0 reads: a temporary accumulates, one MOV.
  closeTestState(host, &state);
  ASSERT_EQ(translate({0xFFFF0200, 0x0400005A, 0x80020001, 0x80E40001, 0x80E40002, 0x80FF0003}), 0);
  expectRows({
      {0xD0070801, T + 0, 0, 4, 0, 0, 8, 0, 0, 0, 0},
      {0x80070000, T + 0, 0, 5, 0, 0, 9, 0, 0, T + 0, 0},
      {0xC0070800, T + 0, 0, T + 0, 0, 0, 15, 0, 0, 0, 0},
      {0xD003132A, 5, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
  });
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
  EXPECT_EQ(m[0]->conditionCode, 6u);  // ifc_gt: the jump over the block is taken on less or equal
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

TEST_F(ScTranslate, ARelativeConstantIsReadThroughAnAddressTemporaryAndSpecialMoves) {
  // vs_2_0; add r0.xy, r1, c[a0.y + 2].yzxw
  ASSERT_EQ(translate({0xFFFE0200, 0x04000002, 0x80030000, 0x80E40001, 0xA0C92002, 0xB0010000}), 0);
  const uint32_t a = 4 * 5248, a0y = 0x5241;
  expectRows({
      // a.x = a0.y + 2
      {0x8242103C, a, 0, a0y, 0, 4, 2, 0, 0, 0, 0},
      // t4096 = c[a], component by component
      {0xD003132A, T + 0, 17, 0, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, T + 1, 17, 1, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, T + 2, 17, 2, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, T + 3, 17, 3, 0, 0, 0, 0, 0, 0, 0},
      // the source keeps its selectors on the copy
      {0xC0070800, 0, 0, 4, 0, 0, T + 1, 0, 0, 0, 0},
      {0xC0070800, 1, 0, 5, 0, 0, T + 2, 0, 0, 0, 0},
  });
  const ScMachineInstr* load = first;
  EXPECT_EQ(load->flags & 0x600000, 0x200000u);
  for (const ScMachineInstr* m = load->next; m != load->next->next->next->next->next; m = m->next) {
    EXPECT_EQ(m->flags & 0x100000, 0x100000u);
    EXPECT_EQ(m->partner, load);
  }
  // Seventeen relative reads: the address temporaries come round again.
  closeTestState(host, &state);
  std::vector<uint32_t> p = {0xFFFE0200};
  for (int i = 0; i < 17; ++i) p.insert(p.end(), {0x03000001, 0x80010000, 0xA0002000, 0xB0000000});
  ASSERT_EQ(translate(p), 0);
  std::vector<uint32_t> temps;
  for (const ScMachineInstr* m = first; m != cursor; m = m->next)
    if (m->opcodeWord == 0x8242103C) temps.push_back(m->result.registerCode / 4);
  ASSERT_EQ(temps.size(), 17u);
  EXPECT_EQ(temps[0], 5248u);
  EXPECT_EQ(temps[15], 5263u);
  EXPECT_EQ(temps[16], 5248u);
}

TEST_F(ScTranslate, WordsWithBitTwentyTwoReadNoConstantInSourceZeroOrOne) {
  ScInstr add = openHandmade(0xFFFE0200);
  add.opcodeId = 2;
  add.result[0].writeMask = 0x1;
  add.operands[0].registerType = 2;
  add.operands[0].registerNumber = 1;
  add.operands[1].registerType = 2;
  add.operands[1].registerNumber = 2;
  struct Case {
    const char* what;
    uint32_t (*emit)(ScCompileOptions*, ScInstr*, ScMachineInstr**);
    uint32_t word;
  } cases[] = {
      {"integer add of an immediate", scEmitIntAddImmediate, 0x864B1100},
      {"integer subtract of an immediate", scEmitIntSubImmediate, 0x864B1180},
      {"two temporary sources", scEmitBinaryTempSources, 0x82431005},
      {"two temporary sources, second form", scEmitBinaryTempSourcesB, 0x82431035},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScMachineInstr* const at = cursor;
    ScInstr i = add;
    ASSERT_EQ(c.emit(state.options, &i, &cursor), 1u);
    // Only source 0 is copied (c1 into a new temporary), source 1 stays a constant.
    std::vector<const ScMachineInstr*> m;
    for (const ScMachineInstr* x = at; x != cursor; x = x->next) m.push_back(x);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0]->opcodeWord, 0xD003132Au);
    EXPECT_EQ(m[0]->sources[0].registerCode, 4u);
    EXPECT_EQ(m[4]->opcodeWord, c.word);
    EXPECT_EQ(m[4]->sources[0].kind, 0u);
    EXPECT_EQ(m[4]->sources[0].registerCode, m[0]->result.registerCode);
    EXPECT_EQ(m[4]->sources[1].kind, 3u);
    EXPECT_EQ(m[4]->sources[1].registerCode, 8u);
  }
  // A word without bit 22 reads both constants as they are; a temporary
  // source 0 leaves source 1 to be copied.
  ScMachineInstr* const at = cursor;
  ScInstr plain = add;
  ASSERT_EQ(scEmitBinaryFixSources(state.options, &plain, &cursor, 0xC0070800), 1u);
  EXPECT_EQ(at->next, cursor);
  ScInstr second = add;
  second.operands[0].registerType = 0;
  ASSERT_EQ(scEmitIntAddImmediate(state.options, &second, &cursor), 1u);
  EXPECT_EQ(second.operands[1].registerType, 0u);
}

TEST_F(ScTranslate, ASaturatingSelectIsFollowedByOneSaturatingMove) {
  ScInstr select = openHandmade(0xFFFE0200);
  select.opcodeId = 1;
  select.operandFlags = 0x39;
  select.result[0].writeMask = 0x1;
  select.result[0].modifiers = 1;
  for (uint32_t k = 0; k < 3; ++k) select.operands[k].registerNumber = k + 1;
  ASSERT_EQ(scEmitSelect(&select, state.options, &cursor), 1u);
  expectRows({
      {0x82070300, 0, 0, 4, 0, 0, 8, 0, 0, 12, 0},
      {0xD003132A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  });
  EXPECT_EQ(first->result.modifier & 1, 0u);
  EXPECT_EQ(first->next->result.modifier & 1, 1u);
  ScMachineInstr* const at = cursor;
  select.result[0].modifiers = 0;
  ASSERT_EQ(scEmitSelect(&select, state.options, &cursor), 1u);
  EXPECT_EQ(at->next, cursor);
}

TEST_F(ScTranslate, CopyInstructionsWriteTheWholeMaskFromSourceZero) {
  ScInstr copy = openHandmade(0xFFFE0200);
  copy.opcodeId = 1;
  copy.operandFlags = 0x9;
  copy.result[0].registerNumber = 2;
  copy.result[0].writeMask = 0x6;  // y and z
  copy.operands[0].registerNumber = 3;
  struct Case {
    const char* what;
    uint32_t selector, nullSource, word, flag;
  } cases[] = {
      {"operand copy", 0, 0, 0x8242903B, 0x100000},
      {"source copy by selector", 1, 0, 0x82435039, 0x100000},
      {"whole source copy", 0, 0, 0x8243503A, 0x100000},
      {"from the null register", 0, 1, 0x8243503A, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScMachineInstr* const m = cursor;
    ScInstr i = copy;
    if (c.nullSource) i.operands[0].registerType = 46;
    const uint32_t r = c.word == 0x8242903B ? scLowerOperandCopies(&i, &cursor, 0)
                                            : scLowerSourceToTemp(&i, &cursor, c.selector);
    ASSERT_EQ(r, 1u);
    EXPECT_EQ(m->next, cursor);  // one instruction
    EXPECT_EQ(m->opcodeWord, c.word);
    EXPECT_EQ(m->flags & 0x100000, c.flag);
    EXPECT_EQ(m->result.writeMask, 0x6u);
    EXPECT_EQ(m->scalarComponent, 2u);  // the highest written component
    EXPECT_EQ(m->result.registerCode, 8u);
    EXPECT_EQ(m->sources[0].registerCode, c.nullSource ? 3u : 12u);
  }
  ScInstr none = copy;
  none.operandFlags = 0;
  EXPECT_EQ(scLowerSourceToTemp(&none, &cursor, 0), 0u);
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
  noFreeConstant = true;
  // mad c0, r1, r2, r3: a constant result
  EXPECT_EQ(translate({0xFFFE0200, 0x04000004, 0xA00F0000, 0x80E40001, 0x80E40002, 0x80E40003}), kInvalid);
  EXPECT_EQ(state.modeFlags & 0x20, 0u);
  closeTestState(host, &state);
  open = false;
  // add r0, r1, i0: an integer constant that no DEFI defined, with no
  // float constant free to hold it; the failure comes from operand
  // translation and marks the state.
  scOperandStubs = {};
  EXPECT_EQ(translate({0xFFFE0200, 0x03000002, 0x800F0000, 0x80E40001, 0xF0E40000}), kInvalid);
  EXPECT_EQ(scOperandStubs.count, 0u);
  EXPECT_EQ(state.modeFlags & 0x20, 0x20u);
}

// With a float constant free, an integer constant is held by the first
// free one (the encoder reads it through the map) and that constant is
// used from then on; a second read of the same constant takes no other.
// A relatively addressed pixel input is read through the array of the
// inputs: made once (id -1, declared and relative, up to the last declared
// input), then placed in the array space on its first read, which leaves
// the relative read to the relative-address path.
TEST_F(ScTranslate, RelativePixelInputsAreReadThroughTheArrayOfTheInputs) {
  // ps_3_0: dcl_texcoord0 v0; dcl_texcoord2 v2; mov oC0, v0.
  ASSERT_EQ(translate({0xFFFF0300, 0x0200001F, 0x80000005, 0x900F0000, 0x0200001F, 0x80020005, 0x900F0002,
                       0x02000001, 0x800F0800, 0x90E40000}),
            0);
  ScWorkspace* ws = state.workspace;
  const uint32_t before = ws->tables[0].count;
  ScInstr read{};
  read.owner = &state;
  read.operandFlags = 0x9;
  read.operands[0].registerType = 1;
  read.operands[0].registerNumber = 1;
  read.operands[0].flags = kScOperandRelative;
  ASSERT_EQ(scMakeInputArray(&state, &read, 0, &cursor), 1u);
  EXPECT_EQ(read.operands[0].registerType, 42u);
  EXPECT_EQ(read.operands[0].firstIndex, 0xFFFFFFFFu);
  ASSERT_EQ(ws->tables[0].count, before + 1);
  const ScIndexableArray* a = scFindIndexableArray(&state, -1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->flags & 0xF, 0x6u);
  EXPECT_EQ(a->size, 3u);  // inputs 0-2
  EXPECT_EQ(a->slot, 0u);
  EXPECT_EQ(ws->arrayRegisterBudget, 61u);
  // A second relative input reads the same array.
  ScInstr again = read;
  again.operands[0].registerType = 1;
  again.operands[0].firstIndex = 0;
  ASSERT_EQ(scMakeInputArray(&state, &again, 0, &cursor), 1u);
  EXPECT_EQ(again.operands[0].firstIndex, 0xFFFFFFFFu);
  EXPECT_EQ(ws->tables[0].count, before + 1);
  // Its first read places it: 3 of the remaining 61 registers, and the
  // array-space mark 0x100.
  ScMachineInstr* const at = cursor;
  ASSERT_EQ(scLoadIndexedArray(&state, &read, 0, &cursor), 1u);
  EXPECT_EQ(a->flags & 0xF, 0xEu);
  EXPECT_EQ(ws->arrayRegisterBudget, 58u);
  EXPECT_EQ(state.modeFlags & 0x100, 0x100u);
  EXPECT_EQ(read.operands[0].registerType, 42u);
  EXPECT_TRUE(read.operands[0].flags & kScOperandRelative);
  EXPECT_EQ(cursor, at);  // nothing emitted
  closeTestState(host, &state);
  open = false;
  // Without a declared input there is no array to read through.
  ASSERT_EQ(translate({0xFFFF0300, 0x02000001, 0x800F0800, 0xA0E40000}), 0);
  ScInstr none = read;
  none.operands[0].registerType = 1;
  EXPECT_EQ(scMakeInputArray(&state, &none, 0, &cursor), 0u);
  EXPECT_EQ(none.operands[0].registerType, 1u);
}

TEST_F(ScTranslate, AnIntegerConstantTakesTheFirstFreeFloatConstant) {
  // add r0, r1, i0; add r2, r1, i0; add r3, r1, i1
  ASSERT_EQ(translate({0xFFFE0200, 0x03000002, 0x800F0000, 0x80E40001, 0xF0E40000, 0x03000002, 0x800F0002,
                       0x80E40001, 0xF0E40000, 0x03000002, 0x800F0003, 0x80E40001, 0xF0E40001}),
            0);
  EXPECT_EQ(state.workspace->intConstantMap[16 + 0], 1u);  // float constant 0, plus one
  EXPECT_EQ(state.workspace->intConstantMap[16 + 1], 2u);  // float constant 1
  EXPECT_EQ(state.usedConstantCount, 2u);
  EXPECT_EQ(scFindFreeConstant(&state), 2);
}

// The whole program: one function (what the split makes of a program
// without subroutines; the split itself is a stand-in here), then the end
// instruction and the kind's set-up passes.
class ScTranslateProgram : public ScTranslate {
 protected:
  int32_t program(const std::vector<uint32_t>& tokens, const uint32_t* setupList = nullptr) {
    EXPECT_EQ(openTestState(host, &state, tokens[0]), 0);
    open = true;
    if (noFreeConstant) useEveryFloatConstant();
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
    if (scanFirst) {
      uint32_t functions = 0;
      EXPECT_EQ(scScanInstructions(state.options, &state, &functions), 0);
    }
    return scTranslateProgram(state.options, &host.input, &state);
  }
  bool scanFirst = false;  // the program scan records the declarations first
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
  // ps_2_0; mov r0.x, r1: no input records to remap and no interpolated
  // input to set up; no stand-in runs and, with option A 0x2 but no
  // state-variant record in use, no output-component table is made.
  host.options.optionsA = 0x2;
  const std::vector<uint32_t> p = {0xFFFF0200, 0x02000001, 0x80010000, 0x80E40001};
  EXPECT_EQ(program(p), 0);
  EXPECT_EQ(scPassStubs.logCount, 0u);
  EXPECT_EQ(state.outputComponentTable, nullptr);
}

TEST_F(ScTranslateProgram, TheOutputComponentTableMarksTheInUseRecordsComponentWords) {
  // Records 0, 1 and 5 are in use, record 3 is not.
  struct Word {
    uint32_t record, component, word;
  } words[] = {
      {0, 0, 0x0061}, {1, 0, 0x00A7}, {1, 1, 0x1FF1}, {1, 2, 0x013E}, {1, 3, 0x00E5}, {3, 0, 0x081F},
      {5, 0, 0x00E9},
  };
  // 0x0061: entry 3, no components; 0x00A7: entry 5, components 0x6; 0x1FF1: entry 255, 0x8; 0x013E has no
  // valid bit, so record 1's last word (entry 7) is not read; 0x00E9: entry 7, 0x4.
  struct Entry {
    uint32_t entry;
    uint16_t want;
  } entries[] = {{3, 0x0001}, {5, 0x1801}, {0xFF, 0x4001}, {7, 0x2001}, {9, 0}, {0x40, 0}, {0, 0}};
  for (uint32_t failAt : {0u, 1u}) {
    SCOPED_TRACE(failAt);
    host.options.optionsA = 0x2;
    const std::vector<uint32_t> p = {0xFFFF0200, 0x02000001, 0x80010000, 0x80E40001};
    ASSERT_EQ(openTestState(host, &state, p[0]), 0);
    open = true;
    stream = p;
    stream.push_back(0x0000FFFF);
    ASSERT_EQ(scParseD3D9Tokens(state.options, &state, stream.data(), static_cast<uint32_t>(stream.size())), 0);
    ASSERT_EQ(scSplitFunctions(state.options, &state, 1), 0);
    state.functions[0].firstInstr = state.firstInstr;
    state.functions[0].lastInstr = state.lastInstr;
    for (uint32_t k : {0u, 1u, 5u}) state.outputRecords[k * 896] = 1;
    for (const Word& w : words) state.workspace->variantComponents[4 * w.record + w.component] = w.word;
    const uint32_t before = host.requests;
    host.failAt = failAt ? before + 2 : 0;
    const int32_t r = scTranslateProgram(state.options, &host.input, &state);
    if (failAt) {
      // The table's request fails.
      EXPECT_EQ(static_cast<uint32_t>(r), 0x8007000Eu);
      EXPECT_EQ(state.outputComponentTable, nullptr);
    } else {
      ASSERT_EQ(r, 0);
      EXPECT_EQ(host.requests - before, 2u);  // the scratch area and the table
      ASSERT_NE(state.outputComponentTable, nullptr);
      EXPECT_EQ(host.bytesOf(state.outputComponentTable), 512u);
      for (const Entry& e : entries) EXPECT_EQ(state.outputComponentTable[e.entry], e.want) << e.entry;
    }
    host.failAt = 0;
    closeTestState(host, &state);
    open = false;
  }
}

TEST_F(ScTranslateProgram, PerspectiveSetUpDividesEachReadInputComponentOnce) {
  struct Word {
    uint32_t opcode, result, source0, source1, flags2;
  };
  struct Case {
    const char* name;
    uint32_t origin;
    std::vector<uint32_t> tokens;
    std::vector<Word> setup;
    uint32_t carrierComponent;  // of entry 0 (4: none)
    bool borrowed;              // the divisor is borrowed in entry 48
    uint32_t workspaceFlag;
    uint32_t carrierMark = 0x10;  // set-up bits 4-5 of the carrier: 1 position, 2 centroid divisor
  } cases[] = {
      // ps_3_0: dcl_texcoord0 v0.xy; mov oC0, v0.xyxy. The coordinate's z
      // carries the divisor (w for origin 14): one RCP pair, two MULs.
      {"texcoord xy",
       0,
       {0xFFFF0300, 0x0200001F, 0x80000005, 0x90030000, 0x02000001, 0x800F0800, 0x90440000},
       {{0xC0031300, 0x5A04, 0x3F2A02, 0, 0},
        {0xC0031300, 0x5A08, 0x3F2A02, 0, 0x100},
        {0xD0070801, 0x5A0C, 0x3F2A00, 0x5A04, 0x2000},
        {0xD0070801, 0x5A0D, 0x3F2A01, 0x5A04, 0x2000}},
       2,
       false,
       0},
      {"texcoord xy, origin 14",
       14,
       {0xFFFF0300, 0x0200001F, 0x80000005, 0x90030000, 0x02000001, 0x800F0800, 0x90440000},
       {{0xC0031300, 0x5A04, 0x3F2A03, 0, 0},
        {0xC0031300, 0x5A08, 0x3F2A03, 0, 0x100},
        {0xD0070801, 0x5A0C, 0x3F2A00, 0x5A04, 0x2000},
        {0xD0070801, 0x5A0D, 0x3F2A01, 0x5A04, 0x2000}},
       3,
       false,
       0},
      // dcl_texcoord0_centroid v0.xy: z carries the centroid divisor.
      {"centroid texcoord xy",
       0,
       {0xFFFF0300, 0x0200001F, 0x80000005, 0x90430000, 0x02000001, 0x800F0800, 0x90440000},
       {{0xC0031300, 0x5A04, 0x3F2A02, 0, 0},
        {0xC0031300, 0x5A08, 0x3F2A02, 0, 0x100},
        {0xD0070801, 0x5A0C, 0x3F2A00, 0x5A04, 0x2000},
        {0xD0070801, 0x5A0D, 0x3F2A01, 0x5A04, 0x2000}},
       2,
       false,
       0,
       0x20},
      // dcl_texcoord0 v0; mov oC0, v0: the divisor is borrowed (entry 48,
      // x); the fourth product reads the second reciprocal.
      {"texcoord xyzw",
       0,
       {0xFFFF0300, 0x0200001F, 0x80000005, 0x900F0000, 0x02000001, 0x800F0800, 0x90E40000},
       {{0xC0031300, 0x5A04, 0x3F2AC0, 0, 0},
        {0xC0031300, 0x5A08, 0x3F2AC0, 0, 0x100},
        {0xD0070801, 0x5A0C, 0x3F2A00, 0x5A04, 0x2000},
        {0xD0070801, 0x5A0D, 0x3F2A01, 0x5A04, 0x2000},
        {0xD0070801, 0x5A0E, 0x3F2A02, 0x5A04, 0x2000},
        {0xD0070801, 0x5A0F, 0x3F2A03, 0x5A08, 0x2000}},
       4,
       true,
       0x100},
      // dcl vPos.xy; dcl_texcoord0 v0; add oC0, vPos.xyxy, v0: the divisor
      // is w of the position input (entry 10), whose reads stay as they are.
      {"position input",
       0,
       {0xFFFF0300, 0x0200001F, 0x80000000, 0x91031000, 0x0200001F, 0x80000005, 0x900F0000, 0x03000002, 0x800F0800,
        0x91441000, 0x90E40000},
       {{0xC0031300, 0x5A04, 0x3F2A2B, 0, 0},
        {0xC0031300, 0x5A08, 0x3F2A2B, 0, 0x100},
        {0xD0070801, 0x5A0C, 0x3F2A00, 0x5A04, 0x2000},
        {0xD0070801, 0x5A0D, 0x3F2A01, 0x5A04, 0x2000},
        {0xD0070801, 0x5A0E, 0x3F2A02, 0x5A04, 0x2000},
        {0xD0070801, 0x5A0F, 0x3F2A03, 0x5A08, 0x2000}},
       4,
       false,
       0x100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.options.programOrigin = c.origin;
    scanFirst = true;
    ASSERT_EQ(program(c.tokens), 0);
    const std::vector<const ScMachineInstr*> m = list();
    ASSERT_GT(m.size(), c.setup.size());
    for (size_t i = 0; i < c.setup.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(m[i]->opcodeWord, c.setup[i].opcode);
      EXPECT_EQ(m[i]->result.registerCode, c.setup[i].result);
      EXPECT_EQ(m[i]->sources[0].registerCode, c.setup[i].source0);
      if (c.setup[i].source1) EXPECT_EQ(m[i]->sources[1].registerCode, c.setup[i].source1);
      EXPECT_EQ(m[i]->flags2 & 0x2100, c.setup[i].flags2);
    }
    EXPECT_EQ(state.firstInstr->firstMachineIndex, m[0]->poolIndex);
    // Later reads take the products, never the raw coordinate; the
    // position input is read as it is.
    uint32_t positionReads = 0;
    for (size_t i = c.setup.size(); i < m.size(); ++i)
      for (const ScMachineOperand& o : m[i]->sources) {
        EXPECT_FALSE(o.kind == 0 && o.registerCode >= 0x3F2A00 && o.registerCode <= 0x3F2A03);
        positionReads += o.kind == 0 && (o.registerCode == 0x3F2A28 || o.registerCode == 0x3F2A29);
      }
    EXPECT_EQ(positionReads, c.tokens.size() > 7 ? 4u : 0u);
    for (uint32_t k = 0; k < 4; ++k)
      EXPECT_EQ(state.inputMap.entries[0]->component[k].needed & 0x37,
                k == c.carrierComponent ? c.carrierMark : (state.inputMap.entries[0]->component[k].flags & 1 ? 0x5u : 0u));
    if (c.borrowed) {
      EXPECT_EQ(state.inputMap.entries[48]->component[0].usage, 32u);
      EXPECT_EQ(state.inputMap.entries[48]->component[0].flags, 0x121);
    } else {
      EXPECT_EQ(state.inputMap.entries[48]->component[0].usage, 56u);
    }
    EXPECT_EQ(state.workspace->flags & 0x100, c.workspaceFlag);
    closeTestState(host, &state);
    open = false;
  }
}

TEST_F(ScTranslateProgram, AnInputTheProgramDividesByItsOwnWNeedsNoPerspectiveSetUp) {
  // ps_3_0: dcl_texcoord0 v0; rcp r0.w, v0.w; mul r1, v0, r0.w; <fourth>; mov oC0, r1.
  const std::vector<uint32_t> head = {0xFFFF0300, 0x0200001F, 0x80000005, 0x900F0000, 0x02000006, 0x80080000,
                                      0x90FF0000, 0x03000005, 0x800F0001, 0x90E40000, 0x80FF0000};
  const std::vector<uint32_t> tail = {0x02000001, 0x800F0800, 0x80E40001};
  struct Case {
    const char* name;
    uint32_t optionsA;
    std::vector<uint32_t> fourth;  // an instruction between the MUL and the output
    int16_t words[4];              // v0's idiom words
    uint16_t premultiplied;        // needed bits 0x5 of v0.x
  } cases[] = {
      {"recognised", 0x20000000, {}, {1, 1, 1, 1}, 0},
      {"without the option", 0, {}, {-1, -1, -1, -1}, 0x5},
      // add r1, r1, v0.x reads v0.x outside the pattern: x is set up, and
      // the pair (v0.wwww, v0.xyzw) takes w and through it y and z along.
      {"read elsewhere", 0x20000000, {0x03000002, 0x800F0001, 0x80E40001, 0x90000000}, {0, 0, 0, 0}, 0x5},
      // mov r0, c0; add r2, r0, c0: the reciprocal is overwritten before the read.
      {"reciprocal overwritten", 0x20000000, {0x02000001, 0x800F0000, 0xA0E40000, 0x03000002, 0x800F0002, 0x80E40000, 0xA0E40000},
       {1, 1, 1, 1}, 0},
      // add r2, r0, c0 reads the reciprocal later: no idiom.
      {"reciprocal read later", 0x20000000, {0x03000002, 0x800F0002, 0x80E40000, 0xA0E40000}, {0, 0, 0, 0}, 0x5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.options.optionsA = c.optionsA;
    scanFirst = true;
    std::vector<uint32_t> tokens = head;
    tokens.insert(tokens.end(), c.fourth.begin(), c.fourth.end());
    tokens.insert(tokens.end(), tail.begin(), tail.end());
    ASSERT_EQ(program(tokens), 0);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(state.inputMap.entries[0]->component[k].index0, c.words[k]) << k;
    EXPECT_EQ(state.inputMap.entries[0]->component[0].needed & 0x5, c.premultiplied);
    // No set-up: the program's own RCP comes first and reads v0.w as delivered.
    const std::vector<const ScMachineInstr*> m = list();
    if (!c.premultiplied) {
      EXPECT_EQ(m[0]->opcodeWord, 0xC0031300u);
      EXPECT_EQ(m[0]->sources[0].registerCode, 0x3F2A03u);
      EXPECT_EQ(m[0]->flags2 & 0x100, 0u);
    }
    closeTestState(host, &state);
    open = false;
  }
  host.options.optionsA = 0;
}

TEST_F(ScTranslateProgram, AnInputTheProgramNormalisesNeedsNoPerspectiveSetUp) {
  // ps_3_0: dcl_texcoord0 v0; dp3 r0.x, v0, v0; rsq r0.y, r0.x; mul r1, v0, r0.y; mov oC0, r<out>.
  // A MAD in place of the MUL counts only with an instruction between the
  // DP3 and the RSQ.
  struct Case {
    const char* name;
    uint32_t out;   // 0 reads the DP3's result later: no idiom
    int16_t word;
    std::vector<uint32_t> scale = {0x03000005, 0x800F0001, 0x90E40000, 0x80550000};
  } cases[] = {{"normalised", 1, 1},
               {"dot product read later", 0, 0},
               {"mad r1, v0, r0.y, v0", 1, 0, {0x04000004, 0x800F0001, 0x90E40000, 0x80550000, 0x90E40000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.options.optionsA = 0x20000000;
    scanFirst = true;
    std::vector<uint32_t> tokens = {0xFFFF0300, 0x0200001F, 0x80000005, 0x900F0000, 0x03000008, 0x80010000,
                                    0x90E40000, 0x90E40000, 0x02000007, 0x80020000, 0x80000000};
    tokens.insert(tokens.end(), c.scale.begin(), c.scale.end());
    tokens.insert(tokens.end(), {0x02000001, 0x800F0800, 0x80E40000 | c.out});
    ASSERT_EQ(program(tokens), 0);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(state.inputMap.entries[0]->component[k].index0, c.word) << k;
    EXPECT_EQ(state.inputMap.entries[0]->component[0].needed & 0x5, c.word ? 0 : 0x5);
    closeTestState(host, &state);
    open = false;
  }
  host.options.optionsA = 0;
}

TEST_F(ScTranslateProgram, TheInputsOfACubeMapCoordinateNeedNoPerspectiveSetUp) {
  // ps_3_0: dcl_texcoord0-2 v0-v2; dcl_<sampler> s0; dp3 r0.x, v0, c0;
  // dp3 r0.y, v1, c1; dp3 r0.z, v2, c2; texld r1, r0, s0; <extra>;
  // mov oC0, r1.
  const std::vector<uint32_t> head = {0xFFFF0300, 0x0200001F, 0x80000005, 0x900F0000, 0x0200001F, 0x80010005,
                                      0x900F0001, 0x0200001F, 0x80020005, 0x900F0002, 0x0200001F};
  const std::vector<uint32_t> body = {0xA00F0800, 0x03000008, 0x80010000, 0x90E40000, 0xA0E40000,
                                      0x03000008, 0x80020000, 0x90E40001, 0xA0E40001, 0x03000008,
                                      0x80040000, 0x90E40002, 0xA0E40002, 0x03000042, 0x800F0001,
                                      0x80E40000, 0xA0E40800};
  const std::vector<uint32_t> tail = {0x02000001, 0x800F0800, 0x80E40001};
  struct Case {
    const char* name;
    uint32_t sampler;
    std::vector<uint32_t> extra;
    int16_t words[3][4];  // v0-v2
    uint32_t coordinates = 0x80E40000;  // texld's source 0
  } cases[] = {
      // x, y and z of each input kept; w never read.
      {"cube", 0x98000000, {}, {{1, 1, 1, -1}, {1, 1, 1, -1}, {1, 1, 1, -1}}},
      // Ordinary reads: every component the selectors name is set up.
      {"two-dimensional", 0x90000000, {}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"the sample reads r2", 0x98000000, {}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0x80E40002},
      // add r2, r1, v1.y: v1.y is set up, so every input of the cube is.
      {"an input read elsewhere", 0x98000000, {0x03000002, 0x800F0002, 0x80E40001, 0x90550001},
       {{0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}}},
      // add r2, r1, v2.w: w is not a coordinate; the cube stays.
      {"the w read elsewhere", 0x98000000, {0x03000002, 0x800F0002, 0x80E40001, 0x90FF0002},
       {{1, 1, 1, -1}, {1, 1, 1, -1}, {1, 1, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.options.optionsA = 0x20000000;
    scanFirst = true;
    std::vector<uint32_t> tokens = head;
    tokens.push_back(c.sampler);
    tokens.insert(tokens.end(), body.begin(), body.end());
    tokens[tokens.size() - 2] = c.coordinates;
    tokens.insert(tokens.end(), c.extra.begin(), c.extra.end());
    tokens.insert(tokens.end(), tail.begin(), tail.end());
    ASSERT_EQ(program(tokens), 0);
    for (uint32_t e = 0; e < 3; ++e)
      for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(4 * e + k);
        EXPECT_EQ(state.inputMap.entries[e]->component[k].index0, c.words[e][k]);
        // A kept word spares the component its premultiplication.
        if (k < 3) EXPECT_EQ(state.inputMap.entries[e]->component[k].needed & 0x5, c.words[e][k] == 1 ? 0 : 0x5);
      }
    closeTestState(host, &state);
    open = false;
  }
  host.options.optionsA = 0;
}

TEST_F(ScTranslateProgram, ARelativelyReadingProgramCopiesItsDeclaredInputsIntoTheInputArray) {
  // ps_3_0: dcl_texcoord0 v0.xy; dcl_texcoord1 v1; mov oC0, v0.xyxy.
  scanFirst = true;
  ASSERT_EQ(program({0xFFFF0300, 0x0200001F, 0x80000005, 0x90030000, 0x0200001F, 0x80010005, 0x900F0001, 0x02000001,
                     0x800F0800, 0x90440000}),
            0);
  // The set-up again, now for a program that reads inputs 0-1 relatively
  // through the input array (id -1) in array slot 2.
  ScIndexableArray inputs{};
  inputs.id = -1;
  inputs.slot = 2;
  ScGrowTable saved = state.workspace->tables[0];
  state.workspace->tables[0].items = &inputs;
  state.workspace->tables[0].count = 1;
  state.programFlags |= 0x40;
  state.inputMap.header.entryCount = 0;
  state.inputMap.header.zero = 1;
  const uint32_t count = state.firstInstr->machineCount;
  const int32_t r = scAddPixelInputSetup(&state);
  state.workspace->tables[0] = saved;
  ASSERT_EQ(r, 0);
  const std::vector<const ScMachineInstr*> m = list();
  // Two RCPs and two MULs, then one move per component of v0 and v1 into
  // array slot 2 (scalar codes 0x3F4A00 + 256 x 2 + 4 x input + component).
  ASSERT_GT(m.size(), 12u);
  EXPECT_EQ(state.firstInstr->machineCount, count + 12);
  // The set-up registers count on from the first run's three (the
  // workspace's register counter): RCPs 0x5A10 and 0x5A14, products 0x5A18.
  const uint32_t products[2] = {0x5A18, 0x5A19};
  for (uint32_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const ScMachineInstr* mov = m[4 + k];
    EXPECT_EQ(mov->opcodeWord, 0xD003132Au);
    EXPECT_EQ(mov->result.registerCode, 0x3F4C00u + k);
    // v0.x and v0.y are read as their products, as every later read.
    EXPECT_EQ(mov->sources[0].registerCode, k < 2 ? products[k] : 0x3F2A00u + k);
  }
  EXPECT_EQ(m[12]->opcodeWord, 0xC0031300u);  // the first run's set-up follows
}

TEST_F(ScTranslateProgram, AComputeProgramGainsItsNineInstructionPrologue) {
  // The prologue put before a translated program: vs_2_0; add r0.xy, r1, r2.
  ASSERT_EQ(program({0xFFFE0200, 0x03000002, 0x80030000, 0x80E40001, 0x80E40002}), 0);
  const uint32_t before = static_cast<uint32_t>(list().size());
  const uint32_t count = state.firstInstr->machineCount;
  ASSERT_EQ(scAddComputePrologue(&state), 0);
  const std::vector<const ScMachineInstr*> m = list();
  ASSERT_EQ(m.size(), before + 9);
  EXPECT_EQ(state.firstInstr->machineCount, count + 9);
  EXPECT_EQ(state.firstInstr->firstMachineIndex, m[0]->poolIndex);
  const uint32_t patterns[3] = {0x76767676, 0x10101010, 0x32323232};
  const uint32_t codes[3] = {0xFD2903, 0xFD2900, 0xFD2901};
  for (uint32_t g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    const ScMachineInstr* load = m[3 * g];
    const ScMachineInstr* setup = m[3 * g + 1];
    const ScMachineInstr* op = m[3 * g + 2];
    EXPECT_EQ(load->opcodeWord, 0x80211F80u);
    EXPECT_EQ(load->result.registerCode, codes[g]);
    EXPECT_EQ(load->result.writeMask, 1u);
    EXPECT_EQ(load->sources[0].kind, 4u);
    EXPECT_EQ(load->sources[0].registerCode, patterns[g]);
    EXPECT_EQ(setup->opcodeWord, 0x82021030u);
    EXPECT_EQ(setup->sources[0].registerCode, codes[g]);
    EXPECT_EQ(setup->flags & 0x4, 0x4u);
    EXPECT_EQ(setup->chainLength, 1u);
    EXPECT_EQ(setup->groupLeadCount, 1u);
    EXPECT_EQ(op->opcodeWord, 0x80070901u);
    EXPECT_EQ(op->result.registerCode, codes[g]);
    EXPECT_EQ(op->sources[0].registerCode, 0x3F2A03u);
    EXPECT_EQ(op->sources[1].registerCode, 0x3F2A03u);
    EXPECT_EQ(op->flags & 0x4, 0x4u);
  }
  EXPECT_EQ(m[9]->opcodeWord, 0xC0070800u);
}

TEST_F(ScTranslateProgram, AHostOfKindEightDefinesTheVertexSetUpConstants) {
  // One entry: c3 = (1, 2, 3, 4), defined only for a host of kind 8.
  const uint32_t list[] = {1, 3, 0x3F800000, 0x40000000, 0x40400000, 0x40800000};
  struct Case {
    uint32_t hostKind;
    uint64_t defined;  // group 0's defined mask
  } cases[] = {{8, 0xF000}, {7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostKind);
    if (open) closeTestState(host, &state);
    host.options.hostKind = c.hostKind;
    EXPECT_EQ(program({0xFFFE0200}, list), 0);
    EXPECT_EQ(state.workspace->constantGroups[0].definedMask, c.defined);
    if (c.defined) EXPECT_EQ(state.workspace->constantGroups[0].values[12 + 3], 0x40800000u);
  }
  // An entry beyond the constant file ends the translation.
  closeTestState(host, &state);
  host.options.hostKind = 8;
  const uint32_t far[] = {1, 400, 0, 0, 0, 0};
  EXPECT_EQ(program({0xFFFE0200}, far), kInvalid);
  // Without a function there is nothing to translate.
  state.functionCount = 0;
  EXPECT_EQ(scTranslateProgram(state.options, &host.input, &state), kInvalid);
}

TEST_F(ScTranslateProgram, AFailedLoweringMarksTheStateAndFreesTheScratchArea) {
  noFreeConstant = true;
  // vs_2_0; add r0, r1, i0: operand translation fails and marks the state.
  EXPECT_EQ(program({0xFFFE0200, 0x03000002, 0x800F0000, 0x80E40001, 0xF0E40000}), kInvalid);
  EXPECT_EQ(state.modeFlags & 0x20, 0x20u);
  // No block of the scratch area's size (four instructions) stays.
  for (const auto& [block, bytes] : host.live) EXPECT_NE(bytes, 4 * sizeof(ScInstr));
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// Loops, breaks, calls and the constant definitions: the host allows 256
// float and 16 integer and boolean constants; where a test makes the
// free-constant search find none, defined integer and boolean constants
// are read as literal loads.
class ScTranslateFlow : public ScTranslate {
 protected:
  void SetUp() override {
    scResetPassStubs();
    host.options.vertexIntConstants = 16;
    host.options.vertexBoolConstants = 16;
    host.options.pixelIntConstants = 16;
    host.options.vertexFloatConstants = 256;
  }
  void TearDown() override {
    scResetPassStubs();
    ScTranslate::TearDown();
  }
  std::vector<ScMachineInstr*> list() const {
    std::vector<ScMachineInstr*> out;
    for (ScMachineInstr* m = first; m && m != cursor; m = m->next) out.push_back(m);
    return out;
  }
  static std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  void reopen() {
    if (open) closeTestState(host, &state);
    open = false;
  }
};

constexpr uint32_t kLiteral = 4;
constexpr uint32_t AL = 0x5280;  // loop register aL.x inside the first loop level
const std::vector<uint32_t> kDefiI0 = {0x05000030, 0xF00F0000, 3, 0, 1, 0};  // defi i0, 3, 0, 1, 0
const std::vector<uint32_t> kLoop = {0x0200001B, 0xF0E40800, 0xF0E40000};    // loop aL, i0
const std::vector<uint32_t> kEndloop = {0x0000001D};
const std::vector<uint32_t> kRep = {0x01000026, 0xF0E40000};  // rep i0
const std::vector<uint32_t> kEndrep = {0x00000027};
const std::vector<uint32_t> kBreak = {0x0000002C};
const std::vector<uint32_t> kAdd = {0x03000002, 0x80010000, 0x80E40000, 0x80E40001};  // add r0.x, r0, r1
const std::vector<uint32_t> kMov = {0x02000001, 0x80010001, 0x80E40000};              // mov r1.x, r0

TEST_F(ScTranslateFlow, LoopCountsWithTheLoopRegisterAndJumpsBackToItsBegin) {
  noFreeConstant = true;
  ASSERT_EQ(translate(join({{0xFFFE0200}, kDefiI0, kLoop, kAdd, kEndloop, kMov})), 0);
  expectRows({
      // i0 into t4096 (no float constant holds it)
      {0x80211F80, T + 0, kLiteral, 3, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 1, kLiteral, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 2, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 3, kLiteral, 0, 0, 0, 0, 0, 0, 0, 0},
      // aL.x = start (i0.y), aL.y = 0, the loop begin compares aL.y with the count (i0.x)
      {0xD003132A, AL + 0, 0, T + 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, AL + 1, kLiteral, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x83061A00, 0, 0, AL + 1, 0, 0, T + 0, 0, 0, 0, 0},
      {0xC0070800, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0},
      // the step (i0.z) loaded again, aL.x += step, aL.y += 1, the backward jump
      {0x80211F80, T + 4, kLiteral, 3, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 5, kLiteral, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 6, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 7, kLiteral, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x868F0A00, AL + 0, 0, AL + 0, 0, 0, T + 6, 0, 0, 0, 0},
      {0x80211F80, T + 8, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x868F0A00, AL + 1, 0, AL + 1, 0, 0, T + 8, 0, 0, 0, 0},
      {0x83061A00, 0, 0, T + 0, 0, 0, T + 0, 0, 0, 0, 0},
      {0xD003132A, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  });
  const std::vector<ScMachineInstr*> m = list();
  EXPECT_EQ(m[6]->controlKind, 6u);
  EXPECT_EQ(m[6]->conditionCode, 3u);
  EXPECT_EQ(m[6]->result.writeMask, 1u);
  EXPECT_EQ(m[15]->result.writeMask, 1u);
  EXPECT_EQ(m[6]->linkTarget, m[16]);
  EXPECT_EQ(m[15]->controlKind, 7u);
  EXPECT_EQ(m[15]->conditionCode, 7u);
  EXPECT_EQ(m[15]->linkTarget, m[6]);
  EXPECT_EQ(m[6]->useCount, 1u);
  EXPECT_EQ(m[16]->useCount, 1u);
  EXPECT_EQ(m[12]->flags & 0x8, 0x8u);  // integer adds
  EXPECT_EQ(m[14]->flags & 0x8, 0x8u);
  EXPECT_EQ(m[4]->flags & 1, 1u);  // what LOOP made carries flag bit 0
  EXPECT_EQ(m[7]->flags & 1, 0u);
  EXPECT_EQ(state.workspace->loopDepth, 0u);
  EXPECT_EQ(state.workspace->constantKinds, 1u);
  // DEFI defined the special register 0x130 and set its group's constants-present bit.
  EXPECT_EQ(state.workspace->constantGroups[0x13].flags, 0x10000u);
  EXPECT_EQ(state.modeFlags & 0x200, 0x200u);
}

TEST_F(ScTranslateFlow, LoopsAtOneLevelAreChainedAsNextAndPrevious) {
  // rep i0; rep i0; endrep; rep i0; endrep; endrep; rep i0; endrep
  ASSERT_EQ(translate(join({{0xFFFE0200}, kDefiI0, kRep, kRep, kEndrep, kRep, kEndrep, kEndrep, kRep, kEndrep})),
            0);
  std::vector<ScMachineInstr*> begins;
  for (ScMachineInstr* i : list())
    if (i->controlKind == 8) begins.push_back(i);
  ASSERT_EQ(begins.size(), 4u);
  auto link = [&](uint32_t b) { return begins[b]->poolIndex + 1; };
  const std::vector<std::vector<uint32_t>> expected = {
      {link(1), 0, link(3), 0},        // top level: first inner loop 1, then loop 3
      {0, link(0), link(2), 0},
      {0, link(0), 0, link(1)},
      {0, 0, 0, link(0)},
  };
  for (uint32_t b = 0; b < 4; ++b)
    EXPECT_EQ(std::vector<uint32_t>(begins[b]->loopChain, begins[b]->loopChain + 4), expected[b]) << b;
}

TEST_F(ScTranslateFlow, RepCountsInATemporaryAndBreaksLeaveTheInnermostLoop) {
  // rep i0; rep i0; break; endrep; breakc_gt r0.x, r1.x; endrep; mov r1.x, r0
  const std::vector<uint32_t> breakc = {0x0201002D, 0x80000000, 0x80000001};
  ASSERT_EQ(translate(join({{0xFFFE0200}, kDefiI0, kRep, kRep, kBreak, kEndrep, breakc, kEndrep, kMov})), 0);
  const std::vector<ScMachineInstr*> m = list();
  std::vector<ScMachineInstr*> begins, ends, breaks;
  for (ScMachineInstr* i : m) {
    if (i->controlKind == 8) begins.push_back(i);
    if (i->controlKind == 9) ends.push_back(i);
    if (i->controlKind == 10) breaks.push_back(i);
  }
  ASSERT_EQ(begins.size(), 2u);
  ASSERT_EQ(ends.size(), 2u);
  ASSERT_EQ(breaks.size(), 2u);
  // The inner loop closes first: its end jumps back to the inner begin, and
  // both its begin and its break leave to the instruction after its end.
  EXPECT_EQ(ends[0]->linkTarget, begins[1]);
  EXPECT_EQ(ends[1]->linkTarget, begins[0]);
  EXPECT_EQ(begins[1]->linkTarget, ends[0]->next);
  EXPECT_EQ(breaks[0]->breakTarget, ends[0]->next);
  EXPECT_EQ(breaks[0]->linkTarget, nullptr);  // the block build links breaks
  EXPECT_EQ(breaks[1]->breakTarget, ends[1]->next);
  EXPECT_EQ(begins[0]->linkTarget, ends[1]->next);
  // Loop links (pool index + 1): first inner loop, enclosing, next, previous.
  const uint32_t inner = begins[1]->poolIndex + 1, outer = begins[0]->poolIndex + 1;
  EXPECT_EQ(std::vector<uint32_t>(begins[0]->loopChain, begins[0]->loopChain + 4),
            (std::vector<uint32_t>{inner, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint32_t>(begins[1]->loopChain, begins[1]->loopChain + 4),
            (std::vector<uint32_t>{0, outer, 0, 0}));
  // BREAKC (greater): the compare jump skips the break on less or equal.
  ScMachineInstr* compare = breaks[1]->prev;
  EXPECT_EQ(compare->opcodeWord, 0x81061800u);
  EXPECT_EQ(compare->conditionCode, 6u);
  EXPECT_EQ(compare->linkTarget, breaks[1]->next);
  // REP counts in a temporary's y: the begin compares it with i0.x.
  EXPECT_EQ(begins[0]->prev->opcodeWord, 0x80211F80u);
  EXPECT_EQ(begins[0]->prev->result.registerCode, begins[0]->sources[0].registerCode);
  EXPECT_EQ(begins[0]->sources[0].registerCode & 3, 1u);
  EXPECT_EQ(state.workspace->loopDepth, 0u);
  EXPECT_EQ(state.workspace->ifDepth, 0u);
}

TEST_F(ScTranslateFlow, LoopNestingStopsAtSixtyFourLevelsAndLoopEndsAndBreaksNeedALoop) {
  noFreeConstant = true;
  struct Case {
    uint32_t reps;
    int32_t result;
  } cases[] = {{64, 0}, {65, kInvalid}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reps);
    reopen();
    std::vector<uint32_t> p = join({{0xFFFE0200}, kDefiI0});
    for (uint32_t i = 0; i < c.reps; ++i) p.insert(p.end(), kRep.begin(), kRep.end());
    EXPECT_EQ(translate(p), c.result);
    EXPECT_EQ(state.workspace->loopDepth, 64u);
  }
  const struct {
    const char* what;
    std::vector<uint32_t> program;
  } refused[] = {
      {"endloop", {0xFFFE0200, 0x0000001D}},
      {"endrep", {0xFFFE0200, 0x00000027}},
      {"break", {0xFFFE0200, 0x0000002C}},
      {"private continue", {0xFFFE0200, 0x00000070}},
      {"breakp", {0xFFFE0200, 0x01000060, 0xB0001000}},
      {"rep of an undefined constant", {0xFFFE0200, 0x01000026, 0xF0E40001}},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    reopen();
    EXPECT_EQ(translate(r.program), kInvalid);
  }
}

TEST_F(ScTranslateFlow, BreakpTestsThePredicateAndAPredicatedOneCombinesBoth) {
  // rep i0; breakp p0.x; (p0.y) breakp p0.x; endrep
  ASSERT_EQ(translate(join({{0xFFFE0200}, kDefiI0, kRep, {0x01000060, 0xB0001000},
                            {0x12000060, 0xB0551000, 0xB0001000}, kEndrep})),
            0);
  std::vector<ScMachineInstr*> m = list();
  std::vector<ScMachineInstr*> tests, breaks;
  for (ScMachineInstr* i : m) {
    if (i->controlKind == 4) tests.push_back(i);
    if (i->controlKind == 10) breaks.push_back(i);
  }
  ASSERT_EQ(tests.size(), 2u);
  ASSERT_EQ(breaks.size(), 2u);
  const uint32_t p0 = 0x4000;
  // The jump compares a literal 0 (loaded just before it) with the test.
  EXPECT_EQ(tests[0]->opcodeWord, 0x83061A00u);
  EXPECT_EQ(tests[0]->sources[1].kind, 1u);
  EXPECT_EQ(tests[0]->sources[1].registerCode, p0);
  EXPECT_EQ(tests[0]->prev->opcodeWord, 0x80211F80u);
  EXPECT_EQ(tests[0]->sources[0].registerCode, tests[0]->prev->result.registerCode);
  EXPECT_EQ(tests[0]->conditionCode, 2u);
  EXPECT_EQ(tests[0]->next, breaks[0]);
  EXPECT_EQ(tests[0]->linkTarget, breaks[0]->next);
  // The predicate p0.y and the source p0.x are combined into p6.x first.
  const ScMachineInstr* both = tests[1]->prev->prev;
  EXPECT_EQ(both->opcodeWord, 0x828F0B40u);
  EXPECT_EQ(both->result.registerCode, 0x4000u + 4 * 6);
  EXPECT_EQ(both->sources[0].registerCode, p0 + 1);
  EXPECT_EQ(both->sources[1].registerCode, p0);
  EXPECT_EQ(both->predicates[1].flags & 1, 0u);
  EXPECT_EQ(tests[1]->sources[1].registerCode, 0x4000u + 4 * 6);
  EXPECT_EQ(tests[1]->predicates[1].flags & 1, 0u);
  EXPECT_EQ(tests[1]->linkTarget, breaks[1]->next);
  EXPECT_EQ(breaks[1]->breakTarget, m.back()->next);
  EXPECT_EQ(state.workspace->ifDepth, 0u);
}

TEST_F(ScTranslateFlow, ANegatedPredicateSourceIsInvertedIntoItsOwnRegister) {
  // rep i0; breakp !p0.y; endrep
  ASSERT_EQ(translate(join({{0xFFFE0200}, kDefiI0, kRep, {0x01000060, 0xBD551000}, kEndrep})), 0);
  const std::vector<ScMachineInstr*> m = list();
  ScMachineInstr* test = nullptr;
  for (ScMachineInstr* i : m)
    if (i->controlKind == 4) test = i;
  ASSERT_NE(test, nullptr);
  // NOT p0.y (given as both sources) into p4.x, which the break tests
  // against the literal 0 loaded after it.
  EXPECT_EQ(test->prev->opcodeWord, 0x80211F80u);
  const ScMachineInstr* inverse = test->prev->prev;
  EXPECT_EQ(inverse->opcodeWord, 0x828F0B00u);
  EXPECT_EQ(inverse->result.registerCode, 0x4000u + 4 * 4);
  EXPECT_EQ(inverse->sources[0].registerCode, 0x4000u + 1);
  EXPECT_EQ(inverse->sources[1].registerCode, 0x4000u + 1);
  EXPECT_EQ(inverse->sources[0].kind, 1u);
  EXPECT_EQ(test->sources[1].registerCode, 0x4000u + 4 * 4);
  EXPECT_EQ(test->conditionCode, 2u);
}

TEST_F(ScTranslate, ASecondPredicateIsCombinedWithTheFirstIntoP5W) {
  // (p0.y) add r0.x, r1, r2, with a negated second predicate p1.z
  parse({0xFFFE0200, 0x14000002, 0x80010000, 0xB0551000, 0x80E40001, 0x80E40002});
  state.firstInstr->parserWork[0] = 0x3;
  state.firstInstr->parserWork[1] = 0x4001;
  state.firstInstr->parserWork[2] = 0xAA;
  ASSERT_EQ(translateParsed(), 0);
  const uint32_t p = 0x4000;
  expectRows({
      {0x828F0B00, p + 4 * 5 + 0, 1, p + 4 + 2, 0, 1, p + 4 + 2, 0, 0, 0, 0},  // NOT p1.z into p5.x
      {0x828F0B40, p + 4 * 5 + 3, 1, p + 1, 0, 1, p + 4 * 5, 0, 0, 0, 0},      // p5.w = p0.y AND p5.x
      {0xC0070800, 0, 0, 4, 0, 0, 8, 0, 0, 0, 0},
  });
  const ScMachineInstr* add = first->next->next;
  EXPECT_EQ(first->next->predicates[1].flags & 1, 0u);  // the combination is not predicated
  EXPECT_EQ(add->predicates[1].flags & 1, 1u);
  EXPECT_EQ(add->predicates[1].value, p + 4 * 5 + 3);
  EXPECT_EQ(add->predicates[1].negate, 0u);
  // A second predicate that is not negated is read as it is.
  closeTestState(host, &state);
  parse({0xFFFE0200, 0x14000002, 0x80010000, 0xB0551000, 0x80E40001, 0x80E40002});
  state.firstInstr->parserWork[0] = 0x1;
  state.firstInstr->parserWork[1] = 0x4001;
  state.firstInstr->parserWork[2] = 0xAA;
  ASSERT_EQ(translateParsed(), 0);
  expectRows({
      {0x828F0B40, p + 4 * 5 + 3, 1, p + 1, 0, 1, p + 4 + 2, 0, 0, 0, 0},
      {0xC0070800, 0, 0, 4, 0, 0, 8, 0, 0, 0, 0},
  });
}

TEST_F(ScTranslate, AnImmediateSourceIsLoadedIntoATemporary) {
  ScInstr add = openHandmade(0xFFFE0200);
  add.opcodeId = 2;
  add.operands[1].registerType = 37;
  add.operands[1].modifier = 1;
  const uint32_t imm[4] = {5, 6, 7, 8}, wzyx[4] = {3, 2, 1, 0};
  for (uint32_t c = 0; c < 4; ++c) add.operands[1].immediate[c] = imm[c], add.operands[1].selector[c] = wzyx[c];
  ScInstr vector = add;
  ScInstr left = add;
  ScInstr resinfo = add;
  ASSERT_EQ(scTranslateOperands(&state, &add, &cursor), 1u);
  // Scalar form: one load of the selected values, read with identity selectors.
  expectRows({
      {0x80211F80, T + 0, 4, 8, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 1, 4, 7, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 2, 4, 6, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 3, 4, 5, 0, 0, 0, 0, 0, 0, 0},
  });
  EXPECT_EQ(add.operands[1].registerType, 0u);
  EXPECT_EQ(add.operands[1].registerNumber, 4096u);
  EXPECT_EQ(add.operands[1].modifier, 1u);
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(add.operands[1].selector[c], c);
  // Vector form: one load per distinct selector, writing the components that select it.
  ScMachineInstr* const before = cursor;
  vector.instrFlags = kScInstrVectorForm;
  const uint32_t xxyy[4] = {0, 0, 1, 1};
  for (uint32_t c = 0; c < 4; ++c) vector.operands[1].selector[c] = xxyy[c];
  ASSERT_EQ(scTranslateOperands(&state, &vector, &cursor), 1u);
  ASSERT_EQ(before->next->next, cursor);
  EXPECT_EQ(before->result.writeMask, 0x3u);
  EXPECT_EQ(before->sources[0].registerCode, 5u);
  EXPECT_EQ(before->next->result.writeMask, 0xCu);
  EXPECT_EQ(before->next->sources[0].registerCode, 6u);
  // The leave hint and RESINFO keep the immediate.
  left.operands[1].loweringHints = 0x1;
  resinfo.opcodeId = 189;
  for (ScInstr* i : {&left, &resinfo}) {
    ScMachineInstr* const at = cursor;
    ASSERT_EQ(scTranslateOperands(&state, i, &cursor), 1u);
    EXPECT_EQ(cursor, at);
    EXPECT_EQ(i->operands[1].registerType, 37u);
  }
}

TEST_F(ScTranslate, VectorFormConstantSharingHasItsOwnExclusionHint) {
  ScInstr add = openHandmade(0xFFFD0400);
  add.opcodeId = 128;
  add.instrFlags = kScInstrVectorForm;
  add.operands[0].registerType = 2;
  add.operands[1].registerType = 2;
  struct Case {
    const char* what;
    uint32_t second, hint;
  } cases[] = {
      {"the same constant twice", 0, 0},
      {"a second constant excluded from vector sharing", 1, 0x4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScInstr i = add;
    i.operands[1].registerNumber = c.second;
    i.operands[1].loweringHints = c.hint;
    ASSERT_EQ(scTranslateOperands(&state, &i, &cursor), 1u);
    EXPECT_EQ(cursor, first);
    EXPECT_EQ(i.operands[1].registerType, 2u);
  }
}

// Geometry programs: one machine instruction per write mask, register
// codes by number, each source naming an entry of its position's
// swizzle table. Geometry programs come as model-4 streams, whose reader
// marks every instruction with the vector form; these tests write the
// operations as Direct3D-9 tokens and mark them the same way.
class ScTranslateVector : public ScTranslate {
 protected:
  int32_t translateVector(const std::vector<uint32_t>& tokens) {
    parse(tokens);
    for (ScInstr* i = state.firstInstr; i; i = i->next) i->instrFlags |= kScInstrVectorForm;
    return translateParsed();
  }
};

TEST_F(ScTranslateVector, DotProductsAreOneInstructionWithSwizzleSlots) {
  // dp4 r0.xy, r1, r2.yzxw
  ASSERT_EQ(translateVector({0xFFFD0400, 0x03000009, 0x80030000, 0x80E40001, 0x80C90002}), 0);
  expectRows({{0xC0070805, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0}});
  EXPECT_EQ(first->result.writeMask, 0x3u);
  EXPECT_EQ(first->sources[0].packedSelector, 0u);  // the identity entry
  EXPECT_EQ(first->sources[1].packedSelector, 1u);
  const uint8_t yzxw[4] = {1, 2, 0, 3};
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(state.swizzleSlots->position[1].selectors[1][c], yzxw[c]);
  EXPECT_EQ(state.swizzleSlots->position[1].entryCount, 2u);
  closeTestState(host, &state);
  // dp3 r0, r1, r2 and dp2add r0, r1, r2, r0.x: the addend the result
  // overwrites is copied first.
  ASSERT_EQ(translateVector({0xFFFD0400, 0x03000008, 0x800F0000, 0x80E40001, 0x80E40002, 0x0400005A, 0x800F0000,
                       0x80E40001, 0x80E40002, 0x80000000}),
            0);
  expectRows({
      {0xC0070804, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0},
      {0xD003132A, 4096, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070803, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0},
      {0xC0070800, 0, 0, 0, 0, 0, 4096, 0, 0, 0, 0},
  });
  // dp2add r0, r1, r2, r3.x: the addend read where it is.
  closeTestState(host, &state);
  ASSERT_EQ(translateVector({0xFFFD0400, 0x0400005A, 0x800F0000, 0x80E40001, 0x80E40002, 0x80000003}), 0);
  expectRows({
      {0xC0070803, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0},
      {0xC0070800, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0},
  });
}

TEST_F(ScTranslateVector, SelectorsOfComponentsAnInstructionDoesNotReadMatchAnyEntry) {
  // ifc_gt r0.x, r1.x reads only x: both sources take the identity entry.
  ASSERT_EQ(translateVector({0xFFFD0400, 0x02010029, 0x80000000, 0x80000001, 0x0000002B}), 0);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(first->sources[0].packedSelector, 0u);
  EXPECT_EQ(first->sources[1].packedSelector, 0u);
  EXPECT_EQ(state.swizzleSlots->position[0].entryCount, 1u);
  EXPECT_EQ(state.swizzleSlots->position[1].entryCount, 1u);
  // mov r0.xy, r1.xyxx reads x and y only: the identity entry again.
  closeTestState(host, &state);
  ASSERT_EQ(translateVector({0xFFFD0400, 0x02000001, 0x80030000, 0x80040001}), 0);
  EXPECT_EQ(first->sources[0].packedSelector, 0u);
  EXPECT_EQ(first->sources[0].selector[2], 2u);
}

TEST_F(ScTranslateVector, SourcePositionOneHoldsSixteenPatterns) {
  // dp4 r0, r1, r2.<pattern> for fifteen patterns besides the identity,
  // then a sixteenth: it goes through a swizzle move.
  std::vector<uint32_t> p = {0xFFFD0400};
  for (uint32_t i = 0; i < 16; ++i) p.insert(p.end(), {0x03000009, 0x800F0000, 0x80E40001, 0x80000002 | ((i + 1) << 16)});
  ASSERT_EQ(translateVector(p), 0);
  const std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 17u);
  EXPECT_EQ(got[15].word, 0x82431035u);
  EXPECT_EQ(got[15].s1, 16u);  // the selectors packed
  EXPECT_EQ(got[16].s1, got[15].result);
  EXPECT_EQ(state.swizzleSlots->position[1].entryCount, 16u);
}

TEST_F(ScTranslateVector, AFifthPatternInSourcePositionTwoGoesThroughASwizzleMove) {
  // mad r0, r1, r2, r3 with source 2 swizzled yzxw, zxyw, wzyx, then xxxx
  std::vector<uint32_t> p = {0xFFFD0400};
  for (uint32_t src2 : {0x80C90003u, 0x80D20003u, 0x801B0003u, 0x81000003u})
    p.insert(p.end(), {0x04000004, 0x800F0000, 0x80E40001, 0x80E40002, src2});
  ASSERT_EQ(translateVector(p), 0);
  const std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 5u);
  // The move writes t4096 from r3 with the selectors packed as a literal;
  // the MAD reads t4096 through the identity entry.
  const Row move = {0x82431035, 4096, 0, 3, 0, 4, 0x00, 0, 0, 0, 0};
  const Row mad = {0x80070000, 0, 0, 1, 0, 0, 2, 0, 0, 4096, 0};
  EXPECT_EQ(got[3].word, move.word);
  EXPECT_EQ(got[3].result, move.result);
  EXPECT_EQ(got[3].s0, move.s0);
  EXPECT_EQ(got[3].k1, move.k1);
  EXPECT_EQ(got[3].s1, move.s1);
  EXPECT_EQ(got[3].m0, 1u);  // the negate goes with the value
  EXPECT_EQ(got[4].word, mad.word);
  EXPECT_EQ(got[4].s2, mad.s2);
  EXPECT_EQ(got[4].m2, 0u);
  const ScMachineInstr* m = first->next->next->next;
  EXPECT_EQ(m->result.writeMask, 0xFu);
  EXPECT_EQ(m->next->sources[2].packedSelector, 0u);
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(m->next->sources[2].selector[c], c);
  EXPECT_EQ(first->next->sources[2].packedSelector, 2u);
  EXPECT_EQ(state.swizzleSlots->position[2].entryCount, 4u);
  // The move counts among the machine instructions of the fourth MAD.
  EXPECT_EQ(state.lastInstr->firstMachineIndex, m->poolIndex);
  EXPECT_EQ(state.lastInstr->machineCount, 2u);
  EXPECT_EQ(state.lastInstr->prev->firstMachineIndex, m->prev->poolIndex);
}

// Model-4 flow control, written as the model-4 reader leaves it: one
// ScInstr per instruction, temporaries as sources, CASE values as
// immediates.
class ScTranslateModel4Flow : public ScTranslateFlow {
 protected:
  void open4() {
    ASSERT_EQ(openTestState(host, &state, 0x00010040), 0);  // a model-4 vertex program
    open = true;
  }
  // An instruction with result r<result>.x (none when -1) and temporary
  // sources r<s>.x (a CASE value as immediate when `immediate`).
  void add(uint32_t id, int32_t result = -1, std::vector<uint32_t> sources = {}, uint32_t controls = 0,
           bool immediate = false) {
    ScInstr* at = state.lastInstr;
    ASSERT_EQ(scInsertInstr(nullptr, &state, &at, 0), 0);
    at->opcodeId = id;
    at->opcodeControls = controls;
    at->operandFlags = result >= 0 ? 1 : 0;
    at->result[0].registerNumber = result >= 0 ? static_cast<uint32_t>(result) : 0;
    at->result[0].writeMask = 1;
    for (uint32_t k = 0; k < sources.size(); ++k) {
      at->operandFlags |= 1u << (3 + k);
      at->operands[k].registerType = immediate ? 37 : 0;
      at->operands[k].registerNumber = immediate ? 0 : sources[k];
      at->operands[k].immediate[0] = sources[k];
    }
  }
};

TEST_F(ScTranslateModel4Flow, SwitchComparesTheSelectorWithEveryCaseThenJumpsToTheDefault) {
  open4();
  add(204, -1, {0});        // switch r0.x
  add(134, -1, {1}, 0, true);  // case 1
  add(128, 1, {2, 3});      // add r1.x, r2.x, r3.x
  add(130);                 // break
  add(134, -1, {2}, 0, true);  // case 2
  add(138);                 // default
  add(182, 1, {2});         // mov r1.x, r2.x
  add(130);                 // break
  add(151);                 // endswitch
  add(182, 4, {1});         // mov r4.x, r1.x
  ASSERT_EQ(translateParsed(), 0);
  expectRows({
      {0x80211F80, T, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x83061A00, 0, 0, 0, 0, 0, T, 0, 0, 0, 0},
      {0x80211F80, T, kLiteral, 2, 0, 0, 0, 0, 0, 0, 0},
      {0x83061A00, 0, 0, 0, 0, 0, T, 0, 0, 0, 0},
      {0x83061A00, 0, 0, T, 0, 0, T, 0, 0, 0, 0},
      {0xC0070800, 4, 0, 8, 0, 0, 12, 0, 0, 0, 0},
      {0x83061A00, 0, 0, T, 0, 0, T, 0, 0, 0, 0},
      {0xD003132A, 4, 0, 8, 0, 0, 0, 0, 0, 0, 0},
      {0x83061A00, 0, 0, T, 0, 0, T, 0, 0, 0, 0},
      {0xD003132A, 16, 0, 4, 0, 0, 0, 0, 0, 0, 0},
  });
  const std::vector<ScMachineInstr*> m = list();
  const uint32_t kinds[] = {0, 12, 0, 12, 13, 0, 14, 0, 14, 0};
  const uint32_t conditions[] = {0, 2, 0, 2, 7, 0, 7, 0, 7, 0};
  for (size_t i = 0; i < m.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m[i]->controlKind, kinds[i]);
    if (kinds[i]) EXPECT_EQ(m[i]->conditionCode, conditions[i]);
  }
  EXPECT_EQ(m[1]->linkTarget, m[5]);  // case 1
  EXPECT_EQ(m[3]->linkTarget, m[7]);  // case 2, which falls into the default
  EXPECT_EQ(m[4]->linkTarget, m[7]);  // default
  EXPECT_EQ(m[6]->linkTarget, m[9]);  // the breaks leave the SWITCH
  EXPECT_EQ(m[8]->linkTarget, m[9]);
  EXPECT_EQ(m[5]->useCount, 1u);
  EXPECT_EQ(m[7]->useCount, 2u);
  EXPECT_EQ(m[9]->useCount, 2u);
  EXPECT_EQ(m[1]->breakTarget, nullptr);
  EXPECT_EQ(state.workspace->switchDepth, 0u);
}

TEST_F(ScTranslateModel4Flow, ABreakInASwitchInALoopLeavesTheSwitchWithoutDefaultTheSwitchFallsThrough) {
  open4();
  add(176);                 // loop
  add(204, -1, {0});        // switch r0.x
  add(134, -1, {7}, 0, true);  // case 7
  add(130);                 // break: leaves the switch
  add(151);                 // endswitch
  add(131, -1, {1}, 5);     // breakc_nz r1.x: leaves the loop
  add(150);                 // endloop
  add(182, 4, {1});         // mov r4.x, r1.x
  ASSERT_EQ(translateParsed(), 0);
  const std::vector<ScMachineInstr*> m = list();
  // loop begin, load 7, case jump, default jump, switch break, if-test, loop break, backward jump, mov
  ASSERT_EQ(m.size(), 9u);
  EXPECT_EQ(m[0]->controlKind, 6u);
  EXPECT_EQ(m[0]->conditionCode, 0u);  // never taken: it only leads to the loop's end
  EXPECT_EQ(m[0]->linkTarget, m[8]);
  EXPECT_EQ(m[3]->controlKind, 13u);
  EXPECT_EQ(m[3]->linkTarget, m[5]);  // no DEFAULT: past ENDSWITCH
  EXPECT_EQ(m[2]->linkTarget, m[4]);
  EXPECT_EQ(m[4]->controlKind, 14u);
  EXPECT_EQ(m[4]->linkTarget, m[5]);
  EXPECT_EQ(m[5]->controlKind, 3u);
  EXPECT_EQ(m[5]->conditionCode, 5u);
  EXPECT_EQ(m[5]->sources[0].registerCode, 4u);
  EXPECT_EQ(m[5]->linkTarget, m[7]);
  EXPECT_EQ(m[6]->controlKind, 10u);
  EXPECT_EQ(m[6]->breakTarget, m[8]);
  EXPECT_EQ(m[7]->controlKind, 7u);
  EXPECT_EQ(m[7]->linkTarget, m[0]);
  EXPECT_EQ(state.workspace->loopDepth, 0u);
  EXPECT_EQ(state.workspace->switchDepth, 0u);
}

TEST_F(ScTranslateModel4Flow, ConditionalReturnsAndContinuesTestSourceZero) {
  open4();
  add(176);              // loop
  add(136, -1, {2}, 0);     // continuec_z r2.x
  add(191, -1, {3}, 0x80);  // retc_nz r3.x
  add(150);              // endloop
  ASSERT_EQ(translateParsed(), 0);
  const std::vector<ScMachineInstr*> m = list();
  // loop begin, test, continue, test, return, backward jump
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[1]->controlKind, 3u);
  // The jump skips the body when the test fails, comparing with 0: the
  // zero test when the value is not 0, the non-zero test when it is.
  EXPECT_EQ(m[1]->conditionCode, 5u);
  EXPECT_EQ(m[3]->conditionCode, 2u);
  for (int k : {1, 3}) {
    EXPECT_EQ(m[k]->sources[1].kind, 4u) << k;  // a literal 0
    EXPECT_EQ(m[k]->sources[1].registerCode, 0u) << k;
  }
  EXPECT_EQ(m[1]->sources[0].registerCode, 8u);
  EXPECT_EQ(m[1]->linkTarget, m[3]);
  EXPECT_EQ(m[2]->controlKind, 11u);
  EXPECT_EQ(m[2]->linkTarget, m[5]);  // the loop's end
  EXPECT_EQ(m[3]->sources[0].registerCode, 12u);
  EXPECT_EQ(m[3]->linkTarget, m[5]);
  EXPECT_EQ(m[4]->opcodeWord, 0x8100102Du);
  EXPECT_EQ(m[4]->controlKind, 17u);
  EXPECT_EQ(m[5]->useCount, 2u);
  EXPECT_EQ(state.workspace->ifDepth, 0u);
  // Flow control without calls.
  EXPECT_EQ(state.workspace->properties & 0x1, 0x1);
  EXPECT_EQ(state.workspace->callMarker, 0u);
}

TEST_F(ScTranslateFlow, AContinueJumpsToTheLoopEnd) {
  // rep i0; add; private 112 (continue); endrep
  ASSERT_EQ(translate(join({{0xFFFE0200}, kDefiI0, kRep, kAdd, {0x00000070}, kEndrep})), 0);
  const std::vector<ScMachineInstr*> m = list();
  ScMachineInstr* cont = nullptr;
  for (ScMachineInstr* i : m)
    if (i->controlKind == 11) cont = i;
  ASSERT_NE(cont, nullptr);
  // The loop end starts with the counter's literal 1 after the continue.
  EXPECT_EQ(cont->linkTarget, cont->next);
  EXPECT_EQ(cont->next->opcodeWord, 0x80211F80u);
  EXPECT_EQ(cont->next->useCount, 1u);
  EXPECT_EQ(cont->conditionCode, 7u);
}

TEST_F(ScTranslateFlow, IfOnABooleanConstantComparesItWithZero) {
  noFreeConstant = true;
  // defb b2, true; if b2; add r0.x, r0, r1; endif; if !b2; endif
  const std::vector<uint32_t> defb = {0x0200002F, 0xE00F0802, 1};
  ASSERT_EQ(translate(join({{0xFFFE0200}, defb, {0x01000028, 0xE0E40802}, kAdd, {0x0000002B},
                            {0x01000028, 0xEDE40802}, {0x0000002B}, kMov})),
            0);
  expectRows({
      // b2 into t4096: its value in every component
      {0x80211F80, T + 0, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 1, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 2, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 3, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      // t4097.x = 0, then the jump compares it with b2
      {0x80211F80, T + 4, kLiteral, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x83061A00, 0, 0, T + 4, 0, 0, T + 0, 0, 0, 0, 0},
      {0xC0070800, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0},
      {0x80211F80, T + 8, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 9, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 10, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 11, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 12, kLiteral, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x83061A00, 0, 0, T + 12, 0, 0, T + 8, 0, 0, 0, 0},
      {0xD003132A, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  });
  const std::vector<ScMachineInstr*> m = list();
  EXPECT_EQ(m[5]->controlKind, 1u);
  EXPECT_EQ(m[5]->conditionCode, 2u);  // the block is skipped when b2 equals 0
  EXPECT_EQ(m[5]->linkTarget, m[7]);
  EXPECT_EQ(m[12]->conditionCode, 5u);  // the NOT of the constant: skipped when not 0
  EXPECT_EQ(m[12]->linkTarget, m[13]);
  EXPECT_EQ(state.workspace->constantKinds, 2u);
  EXPECT_EQ(state.workspace->constantGroups[0x12].flags, 0x10000u);
}

TEST_F(ScTranslateFlow, ConstantDefinitionsGoToTheConstantStore) {
  noFreeConstant = true;
  // def c5, ...; defi i3, ...; defb b1, ...
  const std::vector<uint32_t> def = {0x05000051, 0xA00F0005, 0x3F800000, 0xBF000000, 0, 0x40490FDB};
  const std::vector<uint32_t> defi = {0x05000030, 0xF00F0003, 1, 2, 3, 4};
  const std::vector<uint32_t> defb = {0x0200002F, 0xE00F0801, 1};
  ASSERT_EQ(translate(join({{0xFFFE0200}, def, defi, defb})), 0);
  EXPECT_EQ(rows().size(), 0u);  // no code
  EXPECT_EQ(state.workspace->intConstantDefined[16 + 3], 1u);
  EXPECT_EQ(state.workspace->intConstantValues[16 + 3][3], 4u);
  EXPECT_EQ(state.workspace->intConstantDefined[1], 1u);
  EXPECT_EQ(state.workspace->intConstantMap[1], 0u);
  EXPECT_EQ(state.workspace->constantKinds, 3u);
  // The constant store: c5 in group 0, i3 in the special register 0x133
  // (group 19, register 3) and b1 in 0x121 (group 18, register 1), all
  // four components defined and none marked used.
  const struct {
    uint32_t group, reg, values[4];
  } stored[] = {{0, 5, {0x3F800000, 0xBF000000, 0, 0x40490FDB}}, {19, 3, {1, 2, 3, 4}}, {18, 1, {1, 1, 1, 1}}};
  for (const auto& d : stored) {
    SCOPED_TRACE(d.group);
    const ScConstantGroup& g = state.workspace->constantGroups[d.group];
    EXPECT_EQ(g.definedMask, 0xFull << (4 * d.reg));
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(g.values[4 * d.reg + c], d.values[c]) << c;
  }
  // Past the 23 groups nothing is stored; a definition leaves the used bits.
  const uint32_t values[4] = {1, 2, 3, 4};
  ScConstantGroup& last = state.workspace->constantGroups[22];
  last.allocatedMask = 0x0F00000000000000u;
  EXPECT_EQ(scDefineConstant(&state, 16 * 23, values), static_cast<int32_t>(0x80070057));
  EXPECT_EQ(scDefineConstant(&state, 16 * 23 - 1, values), 0);
  EXPECT_EQ(last.definedMask, 0xF000000000000000u);
  EXPECT_EQ(last.allocatedMask, 0x0F00000000000000u);
  EXPECT_EQ(last.values[63], 4u);
}

// Calls need the function records of the split (a stand-in here): the
// fixture gives each subroutine the label and call depth the split and
// the call graph would record.
TEST_F(ScTranslateFlow, CallsLoadTheReturnDepthAndSubroutinesStepIt) {
  noFreeConstant = true;
  // call l1; callnz l2, b0; ret; label l1; ret; label l2; ret
  const std::vector<uint32_t> defb = {0x0200002F, 0xE00F0800, 1};
  const std::vector<uint32_t> p = join({{0xFFFE0200}, defb, {0x01000019, 0xA0E41001}, {0x0200001A, 0xA0E41002, 0xE0E40800},
                                        {0x0000001C}, {0x0100001E, 0xA0E41001}, {0x0000001C},
                                        {0x0100001E, 0xA0E41002}, {0x0000001C}});
  ASSERT_EQ(openTestState(host, &state, p[0]), 0);
  open = true;
  useEveryFloatConstant();
  stream = p;
  stream.push_back(0x0000FFFF);
  ASSERT_EQ(scParseD3D9Tokens(&host.options, &state, stream.data(), static_cast<uint32_t>(stream.size())), 0);
  ASSERT_EQ(scSplitFunctions(state.options, &state, 3), 0);
  state.functions[1].label = 1;
  state.functions[1].minCallDepth = 1;
  state.functions[1].flags = 0x10;  // a subroutine without recursion
  state.functions[2].label = 2;
  state.functions[2].minCallDepth = 7;
  state.functions[2].flags = 0x12;  // recursive: no depth steps
  cursor = nullptr;
  ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
  first = cursor;
  for (ScInstr* i = state.firstInstr; i; i = i->next) ASSERT_EQ(scTranslateInstr(state.options, &state, i, scratch, &cursor), 0);
  expectRows({
      // call l1: depth 1 into return-depth register 1, then the call
      {0x80211F80, 1, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x83061B00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      // b0 into t4096; callnz l2: depth 7 into temporary 5633, the call tests b0
      {0x80211F80, T + 0, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 1, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 2, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 3, kLiteral, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, 4 * 5633, kLiteral, 7, 0, 0, 0, 0, 0, 0, 0},
      {0x83061B00, 0, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
      {0x8100102D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      // label l1: the depth steps up, ret steps it down
      {0x864B1100, 1, 2, 1, 0, kLiteral, 1, 0, 0, 0, 0},
      {0x864B1180, 1, 2, 1, 0, kLiteral, 1, 0, 0, 0, 0},
      {0x8100102D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      // label l2 (recursive): ret only
      {0x8100102D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  });
  const std::vector<ScMachineInstr*> m = list();
  EXPECT_EQ(m[0]->controlKind, 15u);
  EXPECT_EQ(m[1]->controlKind, 16u);
  EXPECT_EQ(m[0]->targetBlock, 1);
  EXPECT_EQ(m[1]->targetBlock, 1);
  EXPECT_EQ(m[7]->targetBlock, 2);
  EXPECT_EQ(m[7]->conditionCode, 5u);
  EXPECT_EQ(m[8]->controlKind, 17u);
  EXPECT_EQ(m[9]->immediateB, 1u);
  EXPECT_EQ(m[9]->flags & 0x8, 0x8u);
  EXPECT_EQ(state.functions[1].firstMachine, m[9]);
  EXPECT_EQ(state.functions[1].lastMachine, m[11]);
  EXPECT_EQ(state.functions[2].firstMachine, m[12]);
  EXPECT_EQ(state.functions[0].lastMachine, m[8]);
  EXPECT_EQ(state.workspace->callMarker, 1u);
  EXPECT_EQ(state.workspace->properties & 0x1, 0x1);
  // A call of a label no function carries is refused.
  reopen();
  EXPECT_EQ(translate({0xFFFE0200, 0x01000019, 0xA0E41005}), kInvalid);
}

}  // namespace
}  // namespace zticd
namespace zticd {
namespace {

// The composite operations: each expands into its fixed sequence. c<n>.k
// has the scalar code 4n + k in the constant kind 3.
TEST_F(ScTranslate, CompositeOperationsExpandIntoTheirSequences) {
  struct Case {
    const char* what;
    std::vector<uint32_t> program;
    std::vector<Row> want;
  } cases[] = {
      {"lrp r0, r1, r2, -r3: t = r2 - (-r3), then r0 = t * r1 + (-r3)",
       {0xFFFE0200, 0x04000012, 0x800F0000, 0x80E40001, 0x80E40002, 0x81E40003},
       {{0xC0070800, T + 0, 0, 8, 0, 0, 12, 0, 0, 0, 0},
        {0xC0070800, T + 1, 0, 9, 0, 0, 13, 0, 0, 0, 0},
        {0xC0070800, T + 2, 0, 10, 0, 0, 14, 0, 0, 0, 0},
        {0xC0070800, T + 3, 0, 11, 0, 0, 15, 0, 0, 0, 0},
        {0x80070000, 0, 0, T + 0, 0, 0, 4, 0, 0, 12, 1},
        {0x80070000, 1, 0, T + 1, 0, 0, 5, 0, 0, 13, 1},
        {0x80070000, 2, 0, T + 2, 0, 0, 6, 0, 0, 14, 1},
        {0x80070000, 3, 0, T + 3, 0, 0, 7, 0, 0, 15, 1}}},
      {"lrp r0, r1, c1, c2: the addend c2 is read from a copy",
       {0xFFFE0200, 0x04000012, 0x800F0000, 0x80E40001, 0xA0E40001, 0xA0E40002},
       {{0xD003132A, T + 0, 3, 8, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 1, 3, 9, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 2, 3, 10, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 3, 3, 11, 0, 0, 0, 0, 0, 0, 0},
        {0xC0070800, T + 4, 3, 4, 0, 0, T + 0, 1, 0, 0, 0},
        {0xC0070800, T + 5, 3, 5, 0, 0, T + 1, 1, 0, 0, 0},
        {0xC0070800, T + 6, 3, 6, 0, 0, T + 2, 1, 0, 0, 0},
        {0xC0070800, T + 7, 3, 7, 0, 0, T + 3, 1, 0, 0, 0},
        {0x80070000, 0, 0, T + 4, 0, 0, 4, 0, 0, T + 0, 0},
        {0x80070000, 1, 0, T + 5, 0, 0, 5, 0, 0, T + 1, 0},
        {0x80070000, 2, 0, T + 6, 0, 0, 6, 0, 0, T + 2, 0},
        {0x80070000, 3, 0, T + 7, 0, 0, 7, 0, 0, T + 3, 0}}},
      {"lrp r0, c0, r1, c2: the factor c0 is read from a copy",
       {0xFFFE0200, 0x04000012, 0x800F0000, 0xA0E40000, 0x80E40001, 0xA0E40002},
       {{0xD003132A, T + 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 1, 3, 1, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 2, 3, 2, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 3, 3, 3, 0, 0, 0, 0, 0, 0, 0},
        {0xC0070800, T + 4, 0, 4, 0, 3, 8, 1, 0, 0, 0},
        {0xC0070800, T + 5, 0, 5, 0, 3, 9, 1, 0, 0, 0},
        {0xC0070800, T + 6, 0, 6, 0, 3, 10, 1, 0, 0, 0},
        {0xC0070800, T + 7, 0, 7, 0, 3, 11, 1, 0, 0, 0},
        {0x80070000, 0, 0, T + 4, 0, 0, T + 0, 0, 3, 8, 0},
        {0x80070000, 1, 0, T + 5, 0, 0, T + 1, 0, 3, 9, 0},
        {0x80070000, 2, 0, T + 6, 0, 0, T + 2, 0, 3, 10, 0},
        {0x80070000, 3, 0, T + 7, 0, 0, T + 3, 0, 3, 11, 0}}},
      {"dst r0, r1, r2 = (1, r1.y * r2.y, r1.z, r2.w)",
       {0xFFFE0200, 0x03000011, 0x800F0000, 0x80E40001, 0x80E40002},
       {{0x80211F80, T + 0, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 0, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD0070801, 1, 0, 5, 0, 0, 9, 0, 0, 0, 0},
        {0xD003132A, 2, 0, 6, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 3, 0, 11, 0, 0, 0, 0, 0, 0, 0}}},
      {"dst r0.yw: the steps of the other components are left out",
       {0xFFFE0200, 0x03000011, 0x800A0000, 0x80E40001, 0x80E40002},
       {{0xD0070801, 1, 0, 5, 0, 0, 9, 0, 0, 0, 0}, {0xD003132A, 3, 0, 11, 0, 0, 0, 0, 0, 0, 0}}},
      {"dst r0.xz: 1.0 and r1.z",
       {0xFFFE0200, 0x03000011, 0x80050000, 0x80E40001, 0x80E40002},
       {{0x80211F80, T + 0, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 0, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 2, 0, 6, 0, 0, 0, 0, 0, 0, 0}}},
      {"pow r0.xy, r1.y, -r2.z: 2^(log2|r1.y| * -r2.z) in t.x, copied",
       {0xFFFE0200, 0x03000020, 0x80030000, 0x80550001, 0x81AA0002},
       {{0xC0031302, T + 4, 0, 5, 2, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 0, 0, T + 4, 0, 0, 0, 0, 0, 0, 0},
        {0xD0070801, T + 0, 0, T + 0, 0, 0, 10, 1, 0, 0, 0},
        {0xC0031303, T + 8, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 0, 0, T + 8, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 0, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 1, 0, T + 0, 0, 0, 0, 0, 0, 0, 0}}},
      {"crs r0.xyz, r1.wzyx, -r2: fixed selectors, the sources' modifiers kept",
       {0xFFFE0200, 0x03000021, 0x80070000, 0x801B0001, 0x81E40002},
       {{0xD0070801, 0, 0, 5, 0, 0, 10, 1, 0, 0, 0},
        {0xD0070801, 1, 0, 6, 0, 0, 8, 1, 0, 0, 0},
        {0xD0070801, 2, 0, 4, 0, 0, 9, 1, 0, 0, 0},
        {0x80070000, 0, 0, 6, 0, 0, 9, 0, 0, 0, 0},
        {0x80070000, 1, 0, 4, 0, 0, 10, 0, 0, 1, 0},
        {0x80070000, 2, 0, 5, 0, 0, 8, 0, 0, 2, 0}}},
      {"crs r1.xyz, r1, r2: the result is a source, so the products go to t and t moves to r1",
       {0xFFFE0200, 0x03000021, 0x80070001, 0x80E40001, 0x80E40002},
       {{0xD0070801, T + 0, 0, 5, 0, 0, 10, 0, 0, 0, 0},
        {0xD0070801, T + 1, 0, 6, 0, 0, 8, 0, 0, 0, 0},
        {0xD0070801, T + 2, 0, 4, 0, 0, 9, 0, 0, 0, 0},
        {0x80070000, T + 0, 0, 6, 0, 0, 9, 1, 0, T + 0, 0},
        {0x80070000, T + 1, 0, 4, 0, 0, 10, 1, 0, T + 1, 0},
        {0x80070000, T + 2, 0, 5, 0, 0, 8, 1, 0, T + 2, 0},
        {0xD003132A, 4, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 5, 0, T + 1, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 6, 0, T + 2, 0, 0, 0, 0, 0, 0, 0}}},
      {"nrm r0.xy, c1: the constant is copied, dp3 into t.x, 1/sqrt|t.x|, two products",
       {0xFFFE0200, 0x02000024, 0x80030000, 0xA0E40001},
       {{0xD003132A, T + 0, 3, 4, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 1, 3, 5, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 2, 3, 6, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 3, 3, 7, 0, 0, 0, 0, 0, 0, 0},
        {0xD0070801, T + 4, 0, T + 0, 0, 0, T + 0, 0, 0, 0, 0},
        {0x80070000, T + 4, 0, T + 1, 0, 0, T + 1, 0, 0, T + 4, 0},
        {0x80070000, T + 4, 0, T + 2, 0, 0, T + 2, 0, 0, T + 4, 0},
        {0xC0031301, T + 8, 0, T + 4, 2, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 4, 0, T + 8, 0, 0, 0, 0, 0, 0, 0},
        {0xD0070801, 0, 0, T + 0, 0, 0, T + 4, 0, 0, 0, 0},
        {0xD0070801, 1, 0, T + 1, 0, 0, T + 4, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (open) closeTestState(host, &state);
    ASSERT_EQ(translate(c.program), 0);
    expectRows(c.want);
  }
}

TEST_F(ScTranslate, ModelFourPowWorksPerComponentWithoutAbsoluteValue) {
  // vs_4_0 form; pow r0.xy, r1, r2: four LOGs, MULs and EXPs into t, two MOVs
  ASSERT_EQ(translate({0xFFFE0400, 0x03000020, 0x80030000, 0x80E40001, 0x80E40002}), 0);
  const std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 14u);
  for (uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(got[k].word, 0xC0031302u);
    EXPECT_EQ(got[k].result, T + k);
    EXPECT_EQ(got[k].s0, 4 + k);
    EXPECT_EQ(got[k].m0, 0u);
    EXPECT_EQ(got[4 + k].word, 0xD0070801u);
    EXPECT_EQ(got[4 + k].s1, 8 + k);
    EXPECT_EQ(got[8 + k].word, 0xC0031303u);
  }
  EXPECT_EQ(got[12].result, 0u);
  EXPECT_EQ(got[12].s0, T + 0);
  EXPECT_EQ(got[13].result, 1u);
  EXPECT_EQ(got[13].s0, T + 1);
}

TEST_F(ScTranslate, SgnSetsBothScratchTemporariesWholeThenSubtracts) {
  // sgn r0.x, r1, r2, r3: r2 = r1 < -r1, r3 = -r1 < r1 (all four components), r0.x = -r2.x + r3.x
  ASSERT_EQ(translate({0xFFFE0200, 0x04000022, 0x80010000, 0x80E40001, 0x80E40002, 0x80E40003}), 0);
  const std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 29u);
  std::vector<Row> compares, selects;
  for (const Row& r : got) {
    if (r.word == 0xC0070818) compares.push_back(r);
    if (r.word == 0x82070300) selects.push_back(r);
  }
  ASSERT_EQ(compares.size(), 8u);
  ASSERT_EQ(selects.size(), 8u);
  for (uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(compares[k].s0, 4 + k);
    EXPECT_EQ(compares[k].m0, 0u);
    EXPECT_EQ(compares[k].m1, 1u);
    EXPECT_EQ(selects[k].result, 8 + k);
    EXPECT_EQ(compares[4 + k].m0, 1u);
    EXPECT_EQ(compares[4 + k].m1, 0u);
    EXPECT_EQ(selects[4 + k].result, 12 + k);
  }
  for (const ScMachineInstr* m = first; m != cursor; m = m->next)
    if (m->opcodeWord == 0xC0070818) EXPECT_EQ(m->conditionCode, 4u);
  EXPECT_EQ(got.back().word, 0xC0070800u);
  EXPECT_EQ(got.back().result, 0u);
  EXPECT_EQ(got.back().s0, 8u);
  EXPECT_EQ(got.back().m0, 1u);
  EXPECT_EQ(got.back().s1, 12u);
  EXPECT_EQ(got.back().m1, 0u);
  // A scratch source that is not a temporary is refused.
  closeTestState(host, &state);
  EXPECT_EQ(translate({0xFFFE0200, 0x04000022, 0x80010000, 0x80E40001, 0xA0E40002, 0x80E40003}), kInvalid);
  closeTestState(host, &state);
  EXPECT_EQ(translate({0xFFFE0200, 0x04000022, 0x80010000, 0x80E40001, 0x80E40002, 0xA0E40003}), kInvalid);
}

}  // namespace
}  // namespace zticd
namespace zticd {
namespace {

TEST_F(ScTranslate, LitClampsTheExponentInTemporariesAndTestsXAndYInTwoBlocks) {
  // vs_2_0; lit r0, r1: e = min(r1.w, 127.9961), e' = max(e, -127.9961) in
  // two temporaries' w; r0 = (1, 0, 0, 1), then if r1.x > 0: r0.y = r1.x,
  // and if r1.y > 0: r0.z = 2^(log2|r1.y| * e'.w).
  ASSERT_EQ(translate({0xFFFE0200, 0x02000010, 0x800F0000, 0x80E40001}), 0);
  const uint32_t e = T + 3, e2 = T + 7, p = T + 32;
  expectRows({
      {0x80211F80, T + 8, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 0, 0, T + 8, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 3, 0, T + 8, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 14, 4, 0, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 1, 0, T + 14, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 2, 0, T + 14, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 18, 4, 0x42FFFE01, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070808, e, 0, 7, 0, 0, T + 18, 0, 0, 0, 0},
      {0x80211F80, T + 21, 4, 0xC2FFFE01, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070807, e2, 0, e, 0, 0, T + 21, 0, 0, 0, 0},
      {0x80211F80, T + 26, 4, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x81061800, 0, 0, 4, 0, 0, T + 26, 0, 0, 0, 0},
      {0xD003132A, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 30, 4, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x81061800, 0, 0, 5, 0, 0, T + 30, 0, 0, 0, 0},
      {0xC0031302, T + 36, 0, 5, 2, 0, 0, 0, 0, 0, 0},
      {0xD003132A, p, 0, T + 36, 0, 0, 0, 0, 0, 0, 0},
      {0xD0070801, p, 0, p, 0, 0, e2, 0, 0, 0, 0},
      {0xC0031303, T + 40, 0, p, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, p, 0, T + 40, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 2, 0, p, 0, 0, 0, 0, 0, 0, 0},
  });
  for (const ScMachineInstr* m = first; m != cursor; m = m->next)
    if (m->opcodeWord == 0x81061800) EXPECT_EQ(m->conditionCode, 6u);
  EXPECT_EQ(state.workspace->ifDepth, 0u);  // both blocks closed
  // lit r1.z, r1 computes into a new temporary b (all four components)
  // and copies b.z at the end; the spot factor 109 r0.z, r1 tests with
  // greater-or-equal (the jumps over the blocks: less or equal, less) and
  // then, in a third block skipped where the clamped exponent is not 0
  // (5), writes GL's 0^0 = 1 from a literal.
  struct Case {
    uint32_t op, result, first, last, lastSource;
    std::vector<uint32_t> conditions;  // of the blocks, in order
  } cases[] = {{0x02000010, 0x80040001, T + 0, 6, T + 2, {6, 6}}, {0x0200006D, 0x80040000, 2, 2, T + 44, {4, 4, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    closeTestState(host, &state);
    ASSERT_EQ(translate({0xFFFE0200, c.op, c.result, 0x80E40001}), 0);
    const std::vector<Row> got = rows();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1].result, c.first);
    EXPECT_EQ(got.back().word, 0xD003132Au);
    EXPECT_EQ(got.back().result, c.last);
    EXPECT_EQ(got.back().s0, c.lastSource);
    std::vector<uint32_t> conditions;
    for (const ScMachineInstr* m = first; m != cursor; m = m->next)
      if (m->opcodeWord == 0x81061800) conditions.push_back(m->conditionCode);
    EXPECT_EQ(conditions, c.conditions);
  }
}

}  // namespace
}  // namespace zticd
namespace zticd {
namespace {

// r0.x from r1 and r2, read through their own components.
void readR1R2IntoR0X(ScInstr& i) {
  i.result[0].writeMask = 1;
  i.operands[0].registerNumber = 1;
  i.operands[1].registerNumber = 2;
  for (uint32_t k = 0; k < 4; ++k) i.operands[0].selector[k] = i.operands[1].selector[k] = k;
}

// The integer, bit, conversion and rounding operations on r0.x from r1
// (and r2, or an immediate source 1): their word and the integer flag 8 of
// the signed forms.
TEST_F(ScTranslate, IntegerBitAndConversionOperationsAreOneWordEach) {
  using Handler = uint32_t (*)(ScCompileOptions*, ScInstr*, ScMachineInstr**);
  struct Case {
    const char* what;
    Handler handler;
    bool immediate;
    uint32_t word, integerFlag;
  } cases[] = {
      {"iadd", scLowerIadd, false, 0x868F0A00, 8},    {"iadd immediate", scLowerIadd, true, 0x864B1100, 8},
      {"ishl", scLowerIshl, false, 0x8287090A, 0},    {"ishl immediate", scLowerIshl, true, 0x82431029, 0},
      {"ishr", scLowerIshr, false, 0x8287090B, 8},    {"ishr immediate", scLowerIshr, true, 0x8243102A, 8},
      {"ushr", scLowerUshr, false, 0x8287090B, 0},    {"ushr immediate", scLowerUshr, true, 0x8243102A, 0},
      {"imax", scLowerImax, false, 0x8287090D, 8},    {"umax immediate", scLowerUmax, true, 0x82431032, 0},
      {"imin immediate", scLowerImin, true, 0x82431033, 8}, {"imin", scLowerImin, false, 0x8287090E, 8},
      {"umin", scLowerUmin, false, 0x8287090E, 0},          {"umax", scLowerUmax, false, 0x8287090D, 0},
      {"umin immediate", scLowerUmin, true, 0x82431033, 0},
      {"and with an immediate: no immediate form", scLowerAnd, true, 0x828F0B40, 0},
      {"and", scLowerAnd, false, 0x828F0B40, 0},      {"or", scLowerOr, false, 0x828F0B80, 0},
      {"xor", scLowerXor, false, 0x828F0BC0, 0},      {"ftoi", scLowerFtoi, false, 0xC0031329, 8},
      {"ftou", scLowerFtou, false, 0xC0031329, 0},    {"itof", scLowerItof, false, 0xC2031328, 8},
      {"utof", scLowerUtof, false, 0xC2031328, 0},    {"round_ne", scLowerRoundNe, false, 0xC0031324, 0},
      {"round_z", scLowerRoundZ, false, 0xC0031325, 0}, {"round_pi", scLowerRoundPi, false, 0xC0031326, 0},
      {"round_ni", scLowerRoundNi, false, 0xC0031327, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (open) closeTestState(host, &state);
    cursor = nullptr;
    ScInstr i = openHandmade(0xFFFE0200);
    readR1R2IntoR0X(i);
    if (c.immediate) i.operands[1].registerType = 37;
    ASSERT_EQ(c.handler(&host.options, &i, &cursor), 1u);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(first->opcodeWord, c.word);
    EXPECT_EQ(first->flags & 8, c.integerFlag);
    EXPECT_EQ(first->result.registerCode, 0u);
    EXPECT_EQ(first->sources[0].registerCode, 4u);
    // Over four components every word carries the flag of its form.
    closeTestState(host, &state);
    cursor = nullptr;
    ScInstr v = openHandmade(0xFFFE0200);
    readR1R2IntoR0X(v);
    v.result[0].writeMask = 0xF;
    if (c.immediate) v.operands[1].registerType = 37;
    ASSERT_EQ(c.handler(&host.options, &v, &cursor), 1u);
    ASSERT_EQ(rows().size(), 4u);
    uint32_t k = 0;
    for (const ScMachineInstr* m = first; m && m != cursor; m = m->next, ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(m->opcodeWord, c.word);
      EXPECT_EQ(m->flags & 8, c.integerFlag);
      EXPECT_EQ(m->result.registerCode, k);
    }
  }
}

// The short sequences: NOT reads its source twice, INEG subtracts from the
// literal 0, SQRT is the reciprocal of the reciprocal square root, DIV
// multiplies by the reciprocal, the private floor forms.
TEST_F(ScTranslate, IntegerAndFloatSequencesOfTheOtherOperations) {
  using Handler = uint32_t (*)(ScCompileOptions*, ScInstr*, ScMachineInstr**);
  struct Case {
    const char* what;
    Handler handler;
    std::vector<Row> want;
  } cases[] = {
      {"not r0.x, r1", scLowerNot, {{0x828F0B00, 0, 0, 4, 0, 0, 4, 0, 0, 0, 0}}},
      {"ineg r0.x, r1: 0 - r1",
       scLowerIneg,
       {{0x80211F80, T + 0, 4, 0, 0, 0, 0, 0, 0, 0, 0}, {0x868F0A80, 0, 0, T + 0, 0, 0, 4, 0, 0, 0, 0}}},
      {"sqrt r0.x, r1",
       scLowerSqrt,
       {{0xC0031301, T + 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}, {0xC0031300, 0, 0, T + 0, 0, 0, 0, 0, 0, 0, 0}}},
      {"div r0.x, r1, r2: t = 1/r2 (all four), r0.x = r1.x * t.x",
       scLowerDiv,
       {{0xC0031300, T + 0, 0, 8, 0, 0, 0, 0, 0, 0, 0},
        {0xC0031300, T + 1, 0, 9, 0, 0, 0, 0, 0, 0, 0},
        {0xC0031300, T + 2, 0, 10, 0, 0, 0, 0, 0, 0, 0},
        {0xC0031300, T + 3, 0, 11, 0, 0, 0, 0, 0, 0, 0},
        {0xD0070801, 0, 0, 4, 0, 0, T + 0, 0, 0, 0, 0}}},
      {"floor to int r0.x, r1: round down, then convert in place",
       scLowerFloorToInt,
       {{0xC0031327, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}, {0xC0031329, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
      {"floor r0.x, r1: r1 - frac(r1)",
       scLowerFloor,
       {{0xC0031320, T + 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}, {0xC0070800, 0, 0, 4, 0, 0, T + 0, 1, 0, 0, 0}}},
      {"dph r0.x, r1, r2: dp3 into t.x (a product and two multiply-adds), then + r2.w",
       scLowerDph,
       {{0xD0070801, T + 0, 0, 4, 0, 0, 8, 0, 0, 0, 0},
        {0x80070000, T + 0, 0, 5, 0, 0, 9, 0, 0, T + 0, 0},
        {0x80070000, T + 0, 0, 6, 0, 0, 10, 0, 0, T + 0, 0},
        {0xC0070800, 0, 0, T + 0, 0, 0, 11, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (open) closeTestState(host, &state);
    cursor = nullptr;
    ScInstr i = openHandmade(0xFFFE0200);
    readR1R2IntoR0X(i);
    ASSERT_EQ(c.handler(&host.options, &i, &cursor), 1u);
    expectRows(c.want);
  }
  // The converting step of the floor to int and the subtraction of INEG are signed.
  for (Handler h : {scLowerFloorToInt, scLowerIneg}) {
    closeTestState(host, &state);
    cursor = nullptr;
    ScInstr i = openHandmade(0xFFFE0200);
    i.result[0].writeMask = 1;
    i.operands[0].registerNumber = 1;
    ASSERT_EQ(h(&host.options, &i, &cursor), 1u);
    EXPECT_EQ(first->next->flags & 8, 8u);
  }
  // The extended swizzle r0 = (-r1.y, 1, r1.z, -0): the source goes to a
  // copy (both signs read it), a multiply-add by 1 and one by -1 with the
  // addend -0, then the moves of 1 and -0.
  closeTestState(host, &state);
  cursor = nullptr;
  ScInstr swz = openHandmade(0xFFFE0200);
  swz.operandFlags = 0x9;
  swz.operands[0].registerNumber = 1;
  const uint32_t selectors[4] = {0x11, 0x05, 0x02, 0x14};
  for (uint32_t c = 0; c < 4; ++c) swz.operands[0].selector[c] = selectors[c];
  ASSERT_EQ(scLowerInternal104(&host.options, &swz, &cursor), 1u);
  expectRows({{0xD003132A, T + 0, 0, 4, 0, 0, 0, 0, 0, 0, 0},
              {0xD003132A, T + 1, 0, 5, 0, 0, 0, 0, 0, 0, 0},
              {0xD003132A, T + 2, 0, 6, 0, 0, 0, 0, 0, 0, 0},
              {0xD003132A, T + 3, 0, 7, 0, 0, 0, 0, 0, 0, 0},
              {0x80070000, 2, 0, T + 2, 0, 4, 0x3F800000, 0, 4, 0x80000000, 0},
              {0x80070000, 0, 0, T + 1, 0, 4, 0xBF800000, 0, 4, 0x80000000, 0},
              {0xD003132A, 3, 4, 0x80000000, 0, 0, 0, 0, 0, 0, 0},
              {0xD003132A, 1, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0}});
  // One sign reads the source in place; a constant source is still copied.
  for (const uint32_t type : {0u, 2u}) {
    SCOPED_TRACE(type);
    closeTestState(host, &state);
    cursor = nullptr;
    ScInstr one = openHandmade(0xFFFE0200);
    one.operandFlags = 0x9;
    one.result[0].writeMask = 0x3;
    one.operands[0].registerType = type;
    one.operands[0].registerNumber = 1;
    one.operands[0].selector[0] = 0x13;
    one.operands[0].selector[1] = 0x10;
    ASSERT_EQ(scLowerInternal104(&host.options, &one, &cursor), 1u);
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), type == 2 ? 6u : 2u);
    EXPECT_EQ(got.back().word, 0x80070000u);
    EXPECT_EQ(got.back().s1, 0xBF800000u);
    EXPECT_EQ(got.back().s2, 0x80000000u);
  }
  // NOT's prepare makes source 1 an immediate operand.
  ScInstr n{};
  n.operands[1].registerType = 2;
  n.operands[1].registerNumber = 5;
  n.operands[1].modifier = 1;
  n.operands[1].selector[1] = 3;
  EXPECT_EQ(scPrepareNot(&host.options, &n, &cursor), 1u);
  EXPECT_EQ(n.operands[1].registerType, 37u);
  EXPECT_EQ(n.operands[1].registerNumber, 0u);
  EXPECT_EQ(n.operands[1].modifier, 0u);
  EXPECT_EQ(n.operands[1].selector[1], 0u);
}

// SETP compares with the float word, the signed integer ids with the
// integer word (flag 8) in every model, the unsigned ones from model 4 on.
TEST_F(ScTranslate, SetpPicksTheFloatOrTheIntegerCompare) {
  struct Case {
    uint32_t version, id, word, integerFlag;
  } cases[] = {
      {0xFFFE0200, 94, 0xC0070818, 0},  {0xFFFE0200, 160, 0x82870920, 8}, {0xFFFE0200, 167, 0x82870920, 8},
      {0xFFFE0200, 161, 0x82870920, 8}, {0xFFFE0200, 162, 0x82870920, 8}, {0xFFFE0200, 164, 0x82870920, 8},
      {0xFFFE0200, 165, 0x82870920, 8},
      {0xFFFE0200, 207, 0xC0070818, 0}, {0xFFFE0400, 207, 0x82870920, 0}, {0xFFFE0400, 183, 0x82870920, 0},
      {0xFFFE0400, 152, 0xC0070818, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (open) closeTestState(host, &state);
    cursor = nullptr;
    ScInstr i = openHandmade(c.version);
    i.opcodeId = c.id;
    i.opcodeControls = 4;
    i.result[0].writeMask = 1;
    i.operands[0].registerNumber = 1;
    i.operands[1].registerNumber = 2;
    ASSERT_EQ(scLowerSetp(&host.options, &i, &cursor), 1u);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(first->opcodeWord, c.word);
    EXPECT_EQ(first->flags & 8, c.integerFlag);
    EXPECT_EQ(first->conditionCode, 4u);
  }
}

}  // namespace
}  // namespace zticd
namespace zticd {
namespace {

TEST_F(ScTranslateVector, SetOnCompareIsOneCompareAndOneSelect) {
  // sge r0.xy, r1, r2 and slt: t.x = 1.0, condition.xy = r1 cmp r2, r0.xy = condition ? t.x : 0.0
  struct Case {
    uint32_t opcode, comparison;
  } cases[] = {{0x0300000D, 3}, {0x0300000C, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comparison);
    if (open) closeTestState(host, &state);
    ASSERT_EQ(translateVector({0xFFFD0400, c.opcode, 0x80030000, 0x80E40001, 0x80E40002}), 0);
    std::vector<uint32_t> words;
    for (const ScMachineInstr* m = first; m != cursor; m = m->next) words.push_back(m->opcodeWord);
    const std::vector<uint32_t> want = {0x80211F80, 0xD003132A, 0xC0070818, 0x80211F80, 0x82070300};
    ASSERT_EQ(words, want);
    const ScMachineInstr* compare = first->next->next;
    EXPECT_EQ(compare->conditionCode, c.comparison);
    EXPECT_EQ(compare->result.writeMask, 0x3u);
    const ScMachineInstr* select = compare->next->next;
    EXPECT_EQ(select->result.writeMask, 0x3u);
    EXPECT_EQ(select->sources[2].kind, 1u);  // the condition register
  }
}

}  // namespace
}  // namespace zticd
namespace zticd {
namespace {

TEST_F(ScTranslate, ExppIsExpFromVertexModelTwoAndTheFullFormBefore) {
  // vs_2_0; expp r0, r1.y: one EXP of r1.y into t.x, copied
  ASSERT_EQ(translate({0xFFFE0200, 0x0200004E, 0x800F0000, 0x80550001}), 0);
  ASSERT_EQ(rows().size(), 5u);
  EXPECT_EQ(rows()[0].word, 0xC0031303u);
  EXPECT_EQ(rows()[0].s0, 5u);
  // vs_1_1; expp r0, r1.w: z = 2^a, d.x = floor a, x = 2^d.x, y = a - d.x, w = 1.0
  closeTestState(host, &state);
  ASSERT_EQ(translate({0xFFFE0101, 0x0200004E, 0x800F0000, 0x80FF0001}), 0);
  expectRows({
      {0xC0031303, T + 0, 0, 7, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 2, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
      {0xC0031327, T + 4, 0, 7, 0, 0, 0, 0, 0, 0, 0},
      {0xC0031303, T + 8, 0, T + 4, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 0, 0, T + 8, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070800, 1, 0, 7, 0, 0, T + 4, 1, 0, 0, 0},
      {0x80211F80, T + 12, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 3, 0, T + 12, 0, 0, 0, 0, 0, 0, 0},
  });
  // vs_2_0 on chip type 0x40000 keeps the full form too, and so does logp.
  closeTestState(host, &state);
  host.options.chipType = 0x40000;
  ASSERT_EQ(translate({0xFFFE0200, 0x0200004E, 0x80010000, 0x80FF0001}), 0);
  EXPECT_EQ(rows()[0].word, 0xC0031327u);
  closeTestState(host, &state);
  ASSERT_EQ(translate({0xFFFE0200, 0x0200004F, 0x80010000, 0x80FF0001}), 0);
  EXPECT_EQ(rows()[1].word, 0x8243102Au);
  // logp r0.x, r1.w in vs_2_0: LOG of |r1.w|
  closeTestState(host, &state);
  host.options.chipType = 0;
  ASSERT_EQ(translate({0xFFFE0200, 0x0200004F, 0x80010000, 0x80FF0001}), 0);
  expectRows({{0xC0031302, T + 0, 0, 7, 2, 0, 0, 0, 0, 0, 0}, {0xD003132A, 0, 0, T + 0, 0, 0, 0, 0, 0, 0, 0}});
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// The rows of a relative read of a buffer placed in the constant file:
// the index load a.x = r2.x + `at` into the first address temporary, the
// four indexed moves of c[a.x] into t, then r1.x = t.x.
std::vector<Row> kIndexedFrom(uint32_t at) {
  return {{0x8242103C, 4 * 5248, 0, 8, 0, kLiteral, at, 0, 0, 0, 0},
          {0xD003132A, T + 0, 17, 0, 0, 0, 0, 0, 0, 0, 0},
          {0xD003132A, T + 1, 17, 1, 0, 0, 0, 0, 0, 0, 0},
          {0xD003132A, T + 2, 17, 2, 0, 0, 0, 0, 0, 0, 0},
          {0xD003132A, T + 3, 17, 3, 0, 0, 0, 0, 0, 0, 0},
          {0xD003132A, 4, 0, T, 0, 0, 0, 0, 0, 0, 0}};
}

// mov r1, cb<buffer>[reg] (relative: cb<buffer>[reg + r2.x]) in a model-4
// vertex program, its operands translated and the move emitted.
TEST_F(ScTranslate, ConstantBufferSourcesReadThePlacedGroupOrLoadFromTheBuffer) {
  struct Case {
    const char* what;
    uint32_t buffer, reg, flags;
    std::vector<std::pair<uint16_t, uint16_t>> parts;  // first register, base
    uint32_t baseRegister;
    bool relative;
    std::vector<Row> rows;
  } cases[] = {
      // A part placed at 32 over registers 0-15: register 5 is constant 37.
      {"in a placed part", 0, 5, 0, {{0, 32}}, 0, false, {{0xD003132A, 4, 3, 148, 0, 0, 0, 0, 0, 0, 0}}},
      // The second part, at 64 over registers 16-31: register 31 is 79.
      {"the second part's last register", 2, 31, 0, {{0, 0}, {16, 64}}, 0, false,
       {{0xD003132A, 4, 3, 316, 0, 0, 0, 0, 0, 0, 0}}},
      // A buffer placed whole from 48: register 3 is constant 51.
      {"placed whole", 3, 3, 0x2, {}, 48, false, {{0xD003132A, 4, 3, 204, 0, 0, 0, 0, 0, 0, 0}}},
      // Past its parts: loaded from (buffer << 12) + register, index 0.
      {"past its parts", 1, 16, 0, {{0, 0}}, 0, false,
       {{0x82435039, T, kLiteral, 0, 0, kLiteral, 4112, 0, 0, 0, 0}, {0xD003132A, 4, 0, T, 0, 0, 0, 0, 0, 0, 0}}},
      // Indexed relatively: loaded through r2.x even inside a part.
      {"indexed relatively", 4, 2, 0x4, {{0, 16}}, 0, true,
       {{0x82435039, T, 0, 8, 0, kLiteral, 16386, 0, 0, 0, 0}, {0xD003132A, 4, 0, T, 0, 0, 0, 0, 0, 0, 0}}},
      // Not placed at all.
      {"not placed", 16, 0, 0, {}, 0, false,
       {{0x82435039, T, kLiteral, 0, 0, kLiteral, 65536, 0, 0, 0, 0}, {0xD003132A, 4, 0, T, 0, 0, 0, 0, 0, 0, 0}}},
      // Placed whole from 48 and indexed relatively: the address register
      // is r2.x + 50, and the four indexed moves read c[address].
      {"placed whole, indexed relatively", 3, 2, 0x6, {}, 48, true, kIndexedFrom(50)},
      // Placed in two parts at 32 and 48: register 20 lies in the second,
      // at 52.
      {"placed in parts, indexed relatively", 5, 20, 0x6, {{0, 32}, {16, 48}}, 0, true, kIndexedFrom(52)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (open) closeTestState(host, &state);
    cursor = nullptr;
    ScInstr mov = openHandmade(0x00010040);
    ASSERT_NE(state.constantBuffers, nullptr);
    ScConstantBufferRecord& b = state.constantBuffers[c.buffer];
    b.flags = c.flags;
    b.partCount = static_cast<uint16_t>(c.parts.size());
    for (size_t p = 0; p < c.parts.size(); ++p) {
      b.partFirst[p] = c.parts[p].first;
      b.partBase[p] = c.parts[p].second;
    }
    b.baseRegister = static_cast<uint16_t>(c.baseRegister);
    mov.opcodeId = 1;
    mov.operandFlags = 0x9;
    mov.result[0].registerNumber = 1;
    mov.result[0].writeMask = 0x1;
    mov.operands[0].registerType = 43;
    mov.operands[0].firstIndex = c.buffer;
    mov.operands[0].registerNumber = c.reg;
    if (c.relative) {
      mov.operands[0].flags |= kScOperandRelative;
      mov.operands[5].registerNumber = 2;
    }
    ASSERT_EQ(scTranslateOperands(&state, &mov, &cursor), 1u);
    EXPECT_EQ(b.flags & 0x1, 0x1u);  // used
    ASSERT_EQ(scEmitUnary(&mov, 0xD003132A, &cursor), 1u);
    expectRows(c.rows);
  }
  // Buffer 17 does not exist.
  closeTestState(host, &state);
  cursor = nullptr;
  ScInstr none = openHandmade(0x00010040);
  none.operandFlags = 0x9;
  none.operands[0].registerType = 43;
  none.operands[0].firstIndex = 17;
  EXPECT_EQ(scTranslateOperands(&state, &none, &cursor), 0u);
  EXPECT_EQ(first, cursor);
}

// A relative read of a buffer placed whole marks all its registers read,
// a register outside a buffer's placed parts cannot be addressed, and a
// geometry program copies a range reaching past constant 63 wide when
// option word C asks for the bank-less form.
TEST_F(ScTranslate, ARelativeReadOfAPlacedBufferMarksItsRangeAndCopiesWide) {
  const auto read = [&](uint32_t firstToken, uint32_t flags, uint16_t base, uint16_t size, uint16_t partCount,
                        uint16_t partFirst = 0) {
    if (open) closeTestState(host, &state);
    cursor = nullptr;
    ScInstr mov = openHandmade(firstToken);
    ScConstantBufferRecord& b = state.constantBuffers[2];
    b.flags = flags;
    b.baseRegister = base;
    b.bindingCount = size;
    b.partCount = partCount;
    b.partFirst[0] = partFirst;
    b.partBase[0] = 16;
    mov.opcodeId = 1;
    mov.operandFlags = 0x9;
    mov.result[0].registerNumber = 1;
    mov.result[0].writeMask = 0x1;
    mov.operands[0].registerType = 43;
    mov.operands[0].firstIndex = 2;
    mov.operands[0].registerNumber = 3;
    mov.operands[0].flags |= kScOperandRelative;
    mov.operands[5].registerNumber = 2;
    return scTranslateOperands(&state, &mov, &cursor);
  };
  // cb2[20] from 40: constants 40-59, groups 2 and 3, in all components.
  ASSERT_EQ(read(0x00010040, 0x6, 40, 20, 0), 1u);
  EXPECT_EQ(state.constantGroups[2].allocatedMask, 0xFFFFFFFFFFFFFFFFull & ~0xFFFFFFFFull);
  EXPECT_EQ(state.constantGroups[3].allocatedMask, 0xFFFFFFFFFFFFull);
  EXPECT_EQ(state.constantGroups[4].allocatedMask, 0u);
  EXPECT_EQ(first->opcodeWord, 0x8242103Cu);
  EXPECT_EQ(first->sources[1].registerCode, 43u);
  // Placed in one part over registers 0-15: register 3 + r2.x is read
  // from 19, and the part's group is marked.
  ASSERT_EQ(read(0x00010040, 0x6, 0, 0, 1), 1u);
  EXPECT_EQ(first->sources[1].registerCode, 19u);
  EXPECT_EQ(state.constantGroups[1].allocatedMask, 0xFFFFFFFFFFFFFFFFull);
  // The part does not hold register 3 when it starts at 16: refused.
  EXPECT_EQ(read(0x00010040, 0x6, 0, 0, 1, 16), 0u);
  // Geometry: constants 60-67 with option word C bit 8 or 9 take the wide
  // copy; without them, or ending at 64, the move.
  struct Case {
    uint32_t optionsC;
    uint16_t size;
    uint32_t word;
  } cases[] = {{0x100, 8, 0xC003132B}, {0x200, 8, 0xC003132B}, {0, 8, 0xD003132A}, {0x100, 4, 0xD003132A}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.optionsC);
    SCOPED_TRACE(c.size);
    host.options.optionsC = c.optionsC;
    ASSERT_EQ(read(0x00020040, 0x6, 60, c.size, 0), 1u);
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), 5u);
    for (uint32_t k = 1; k < 5; ++k) EXPECT_EQ(got[k].word, c.word);
  }
  host.options.optionsC = 0;
}

// mov r1, v[vertex][n].yzwx (negated) in a geometry program with `inputs`
// input-map entries in use: the vertex stride is that count rounded up to
// 4, and an input past register 63 of the stride's layout is first copied
// into a temporary by the wide copy, which the source then reads with its
// own selectors and modifier. A vertex program's input is never copied.
TEST_F(ScTranslate, GeometryInputsPastTheWordsRegistersAreCopiedWide) {
  const struct {
    uint32_t version, inputs, vertex, n;
    bool copied;
  } cases[] = {
      {0x00020040, 3, 2, 2, false},   // 4 * 2 + 2
      {0x00020040, 13, 3, 15, false}, // 16 * 3 + 15 = 63
      {0x00020040, 13, 4, 0, true},   // 64
      {0x00020040, 12, 5, 3, false},  // 12 * 5 + 3 = 63
      {0x00020040, 12, 5, 4, true},   // 64
      {0x00020040, 1, 15, 8, true},   // 4 * 15 + 8
      {0x00010040, 13, 4, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputs * 1000 + c.vertex * 100 + c.n);
    if (open) closeTestState(host, &state);
    cursor = nullptr;
    ScInstr mov = openHandmade(c.version);
    for (uint32_t e = 0; e < c.inputs; ++e) state.inputMap.entries[e]->component[1].usage = 0;
    mov.opcodeId = 1;
    mov.operandFlags = 0x9;
    mov.programKind = c.version >> 16;
    if (c.version >> 16 == 2) mov.instrFlags |= kScInstrVectorForm;
    mov.result[0].registerNumber = 1;
    ScOperand& v = mov.operands[0];
    v.registerType = 1;
    v.firstIndex = c.vertex;
    v.registerNumber = c.n;
    v.modifier = 1;
    for (uint32_t k = 0; k < 4; ++k) v.selector[k] = (k + 1) & 3;
    ASSERT_EQ(scTranslateOperands(&state, &mov, &cursor), 1u);
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), c.copied ? 1u : 0u);
    EXPECT_EQ(v.registerType, c.copied ? 0u : 1u);
    EXPECT_EQ(v.firstIndex, c.copied ? 0u : c.vertex);
    EXPECT_EQ(v.modifier, 1u);
    EXPECT_EQ(v.selector[0], 1u);
    EXPECT_EQ(v.selector[3], 0u);
    if (!c.copied) continue;
    EXPECT_EQ(got[0].word, 0xC003132Bu);
    EXPECT_EQ(got[0].m0, 0u);  // copied without the negate
    EXPECT_EQ(v.registerNumber, first->result.registerCode);
  }
}

// Geometry programs that pass their inputs on compile through the whole
// back end: three vertices of one input each, and six vertices of 13
// inputs whose fifth vertex lies past register 63 (stride 16) and is read
// through the wide copy. No operand stand-in is called.
TEST(ScTranslateGeometry, ProgramsReadingTheirInputsCompile) {
  const struct {
    uint32_t primitive, vertices, inputs, vertexRead;
  } cases[] = {{3, 3, 1, 2}, {7, 6, 13, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputs);
    // dcl_inputprimitive; dcl_outputtopology trianglestrip; dcl_input v[n][i]...;
    // dcl_output_siv o0, position; dcl_maxout 3; dcl_temps 1;
    // (mov o0, v[k][0]; emit) for k = 0, 1 and vertexRead; ret
    std::vector<uint32_t> t = {0x00020040, 0, 0x0100005D | c.primitive << 11, 0x0100285C};
    for (uint32_t i = 0; i < c.inputs; ++i) t.insert(t.end(), {0x0400005F, 0x002010F2, c.vertices, i});
    t.insert(t.end(), {0x04000067, 0x001020F2, 0, 1, 0x0200005E, 3, 0x02000068, 1});
    for (uint32_t k : {0u, 1u, c.vertexRead}) t.insert(t.end(), {0x06000036, 0x001020F2, 0, 0x00201E46, k, 0, 0x01000013});
    t.push_back(0x0100003E);
    t[1] = static_cast<uint32_t>(t.size());
    ScTestHost host;
    ScCompileInput input{};
    input.options = &host.options;
    input.tokens = t.data();
    input.tokenCount = static_cast<uint32_t>(t.size());
    input.result = &host.result;
    ScCompileState state{};
    scResetPassStubs();
    scOperandStubs = {};
    ASSERT_EQ(scCompileShader(&input, &state), 0);
    EXPECT_GT(host.result.codeBytes, 0u);
    EXPECT_EQ(scOperandStubs.count, 0u);
    host.releaseOutputs(&state);
  }
}

// mov r1, icb[reg] (relative: icb[reg + r2.x]) in a model-4 vertex
// program, of an immediate constant buffer of two rows.
TEST_F(ScTranslate, ImmediateBufferSourcesReadThePlacedCopyOrLoadTheirRow) {
  static const uint32_t kRows[8] = {0x11, 0x22, 0x33, 0x44, 0x3F800000, 0xBF800000, 0x7FFFFFFF, 0x80000000};
  struct Case {
    const char* what;
    uint32_t reg, flags;
    bool relative;
    std::vector<Row> rows;
  } cases[] = {
      // Placed whole from 48: the register is read there.
      {"placed", 1, 0x2, false, {{0xD003132A, 4, 3, 196, 0, 0, 0, 0, 0, 0, 0}}},
      // Not placed: the row, four literal loads.
      {"row 1",
       1,
       0,
       false,
       {{0x80211F80, T + 0, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0},
        {0x80211F80, T + 1, 4, 0xBF800000, 0, 0, 0, 0, 0, 0, 0},
        {0x80211F80, T + 2, 4, 0x7FFFFFFF, 0, 0, 0, 0, 0, 0, 0},
        {0x80211F80, T + 3, 4, 0x80000000, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 4, 0, T + 0, 0, 0, 0, 0, 0, 0, 0}}},
      // Past the rows: zeros.
      {"past the rows",
       2,
       0,
       false,
       {{0x80211F80, T + 0, 4, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x80211F80, T + 1, 4, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x80211F80, T + 2, 4, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x80211F80, T + 3, 4, 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, 4, 0, T + 0, 0, 0, 0, 0, 0, 0, 0}}},
      // Indexed relatively: loaded from buffer 15 through r2.x.
      {"indexed relatively", 0, 0x4, true,
       {{0x82435039, T, 0, 8, 0, kLiteral, 15 * 4096, 0, 0, 0, 0}, {0xD003132A, 4, 0, T, 0, 0, 0, 0, 0, 0, 0}}},
      // Placed from 48 and indexed relatively: read at r2.x + 49.
      {"placed, indexed relatively", 1, 0x6, true, kIndexedFrom(49)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (open) closeTestState(host, &state);
    cursor = nullptr;
    ScInstr mov = openHandmade(0x00010040);
    ASSERT_NE(state.constantBuffers, nullptr);
    state.workspace->model4.immediateBuffer = kRows;
    state.workspace->model4.immediateEntries = 2;
    ScConstantBufferRecord& b = state.constantBuffers[15];
    b.flags = c.flags;
    b.baseRegister = 48;
    mov.opcodeId = 1;
    mov.operandFlags = 0x9;
    mov.result[0].registerNumber = 1;
    mov.result[0].writeMask = 0x1;
    mov.operands[0].registerType = 44;
    mov.operands[0].registerNumber = c.reg;
    for (uint32_t k = 0; k < 4; ++k) mov.operands[0].selector[k] = k;
    if (c.relative) {
      mov.operands[0].flags |= kScOperandRelative;
      mov.operands[5].registerNumber = 2;
    }
    ASSERT_EQ(scTranslateOperands(&state, &mov, &cursor), 1u);
    EXPECT_EQ(b.flags & 0x1, c.flags & 0x2 || c.relative ? 0x1u : 0x0u);  // used where the buffer is read
    ASSERT_EQ(scEmitUnary(&mov, 0xD003132A, &cursor), 1u);
    expectRows(c.rows);
  }
}

TEST_F(ScTranslate, LogpTakesTheBitsOfItsSourceApartBeforeVertexModelTwo) {
  // vs_1_1; logp r0, r1.w: b.x = |a|, e.x = ((b.x >> 23) & 255) - 127,
  // x = float(e.x), y = (b.x & 0x7fffff) | 1.0, z = log2|b.x|, w = 1.0
  ASSERT_EQ(translate({0xFFFE0101, 0x0200004F, 0x800F0000, 0x80FF0001}), 0);
  expectRows({
      {0xD003132A, T + 0, 0, 7, 2, 0, 0, 0, 0, 0, 0},
      {0x8243102A, T + 4, 0, T + 0, 0, 4, 23, 0, 0, 0, 0},
      {0x824B1240, T + 4, 0, T + 4, 0, 4, 255, 0, 0, 0, 0},
      {0x864B1180, T + 4, 0, T + 4, 0, 4, 127, 0, 0, 0, 0},
      {0xC2031328, 0, 0, T + 4, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 9, 4, 0x7FFFFF, 0, 0, 0, 0, 0, 0, 0},
      {0x828F0B40, 1, 0, T + 0, 0, 0, T + 9, 0, 0, 0, 0},
      {0x80211F80, T + 12, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0},
      {0x828F0B80, 1, 0, 1, 0, 0, T + 12, 0, 0, 0, 0},
      {0xC0031302, T + 16, 0, T + 0, 2, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 2, 0, T + 16, 0, 0, 0, 0, 0, 0, 0},
      {0x80211F80, T + 20, 4, 0x3F800000, 0, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 3, 0, T + 20, 0, 0, 0, 0, 0, 0, 0},
  });
  // The conversion is signed (a negative exponent stays negative); the
  // others are not.
  uint32_t k = 0;
  for (const ScMachineInstr* m = first; m != cursor; m = m->next, ++k) EXPECT_EQ((m->flags & 0x8) != 0, k == 4) << k;
  // logp r0.yw, r1.w writes only the mantissa and w.
  closeTestState(host, &state);
  ASSERT_EQ(translate({0xFFFE0101, 0x0200004F, 0x800A0000, 0x80FF0001}), 0);
  std::vector<uint32_t> words;
  for (const Row& r : rows()) words.push_back(r.word);
  EXPECT_EQ(words, (std::vector<uint32_t>{0xD003132A, 0x8243102A, 0x824B1240, 0x864B1180, 0x80211F80, 0x828F0B40,
                                          0x80211F80, 0x828F0B80, 0x80211F80, 0xD003132A}));
}

// ps_3_0: texld r0, v0, s0; texld r1, r0, s1 (reads the first fetch);
// with `branch` an ifc_gt c0.x, c1.x / mov r1, c2 / endif; mov oC0, r1.
// After the value optimiser the two fetches have depths 1 and 2, and the
// colour write reads the second: depth 2. Without a call or conditional
// branch the depths are not counted.
TEST_F(ScTranslateProgram, TheValueOptimiserCountsTextureDepthsInProgramsWithBranches) {
  for (const bool branch : {true, false}) {
    SCOPED_TRACE(branch);
    std::vector<uint32_t> tokens = {0xFFFF0300,
                                    0x0200001F, 0x80000005, 0x900F0000,  // dcl_texcoord0 v0
                                    0x0200001F, 0x90000000, 0xA00F0800,  // dcl_2d s0
                                    0x0200001F, 0x90000000, 0xA00F0801,  // dcl_2d s1
                                    0x03000042, 0x800F0000, 0x90E40000, 0xA0E40800,   // texld r0, v0, s0
                                    0x03000042, 0x800F0001, 0x80E40000, 0xA0E40801};  // texld r1, r0, s1
    if (branch)
      tokens.insert(tokens.end(), {0x02010029, 0xA0000000, 0xA0000001,  // ifc_gt c0.x, c1.x
                                   0x02000001, 0x800F0001, 0xA0E40002,  // mov r1, c2
                                   0x0000002B});                        // endif
    tokens.insert(tokens.end(), {0x02000001, 0x800F0800, 0x80E40001});  // mov oC0, r1
    ASSERT_EQ(program(tokens), 0);
    EXPECT_EQ((state.workspace->properties & 0x10) != 0, branch);
    for (uint32_t f = 0; f < state.functionCount; ++f) {
      ASSERT_EQ(scBuildMachineBlocks(&state, f, 0), 0);
      ASSERT_EQ(scBuildBlockGraph(&state, f), 0);
    }
    ASSERT_EQ(scOptimiseValues(&state), 0);
    std::vector<std::pair<uint32_t, uint32_t>> fetches, colour;
    for (const ScMachineInstr* m : list()) {
      if (m->opcodeWord == 0x80131F50) fetches.emplace_back(m->opcodeWord, m->textureDepth);
      if (m->result.kind == 0 && m->result.registerCode >= 0x3F3A00 && m->result.registerCode < 0x3F3A04)
        colour.emplace_back(m->opcodeWord, m->textureDepth);
    }
    const uint32_t first = branch ? 1 : 0, second = branch ? 2 : 0;
    using Depths = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(fetches, (Depths{{0x80131F50, first}, {0x80131F50, second}}));
    EXPECT_EQ(colour, Depths(4, {0xD003132A, second}));
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace zticd
