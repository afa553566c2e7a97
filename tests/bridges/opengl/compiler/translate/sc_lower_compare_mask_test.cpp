// The model-4 comparisons into masks and MOVC, from handmade instructions:
// their machine instructions, and what they compute when each word does
// its documented operation.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <vector>

#include "compiler/translate/sc_lower_compare_mask.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t T = 16384;      // scalar code of the first compiler temporary (4096), component x
constexpr uint32_t kCondX = 3076;  // the condition register's component x

// word, result kind and code, then kind and code of sources 0, 1 and 2,
// condition code, flag 8 (signed)
struct Row {
  uint32_t word, rk, r, k0, s0, k1, s1, k2, s2, cc, sg;
};

// The words by operation field: 0x1F80 literal load, 0x132A move, 0x818
// float compare, 0x920 integer compare (signed with flag 8), 0x300 select
// (source 2 the condition). Compare codes: bit 0 greater, 1 equal, 2 less.
struct Machine {
  std::map<uint32_t, uint32_t> regs;
  uint32_t unknown = 0;
  uint32_t read(const ScMachineOperand& s) { return s.kind == 4 ? s.registerCode : regs[s.registerCode]; }
  void run(const std::vector<const ScMachineInstr*>& list) {
    for (const ScMachineInstr* m : list) {
      const uint32_t a = read(m->sources[0]), b = read(m->sources[1]), c = read(m->sources[2]);
      uint32_t v = 0, outcome = 0;
      switch (m->opcodeWord & 0x3FFF) {
        case 0x1F80: case 0x132A: v = a; break;
        case 0x818: {
          const float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
          outcome = x > y ? 1 : x == y ? 2 : 4;
          v = (m->conditionCode & outcome) ? 1 : 0;
          break;
        }
        case 0x920: {
          const bool sg = m->flags & 8;
          const int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
          outcome = sg ? (x > y ? 1 : x == y ? 2 : 4) : (a > b ? 1 : a == b ? 2 : 4);
          v = (m->conditionCode & outcome) ? 1 : 0;
          break;
        }
        case 0x300: v = c ? a : b; break;
        default: ++unknown;
      }
      regs[m->result.registerCode] = v;
    }
  }
};

class ScLowerCompareMask : public ScLoweringTest {
 protected:
  void expectRows(const std::vector<Row>& want) const {
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      const ScMachineInstr& m = *got[i];
      EXPECT_EQ(m.opcodeWord, want[i].word);
      EXPECT_EQ(m.result.kind, want[i].rk);
      EXPECT_EQ(m.result.registerCode, want[i].r);
      EXPECT_EQ(m.sources[0].kind, want[i].k0);
      EXPECT_EQ(m.sources[0].registerCode, want[i].s0);
      EXPECT_EQ(m.sources[1].kind, want[i].k1);
      EXPECT_EQ(m.sources[1].registerCode, want[i].s1);
      EXPECT_EQ(m.sources[2].kind, want[i].k2);
      EXPECT_EQ(m.sources[2].registerCode, want[i].s2);
      EXPECT_EQ(m.conditionCode, want[i].cc);
      EXPECT_EQ(m.flags & 8, want[i].sg);
      for (const ScMachineOperand& source : m.sources) EXPECT_EQ(source.modifier, 0u);
    }
  }
};

// eq r0.xy, r1, r2: t.x = 0xffffffff; then per component the float compare
// (code 2) into the condition's x and the select of t.x or 0.0.
TEST_F(ScLowerCompareMask, EqSelectsAllOnesWhereTheComponentsAreEqual) {
  ScInstr i = openHandmade(0xFFFF0400, 152, 0x3, 0x19);
  ASSERT_EQ(scLowerEq(&host.options, &i, &cursor), 1u);
  expectRows({
      {0x80211F80, 0, T + 7, 4, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 0, T + 0, 0, T + 7, 0, 0, 0, 0, 0, 0},
      {0x80211F80, 0, T + 10, 4, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070818, 1, kCondX, 0, 4, 0, 8, 0, 0, 2, 0},
      {0x82070300, 0, 0, 0, T + 0, 0, T + 10, 1, kCondX, 0, 0},
      {0xC0070818, 1, kCondX, 0, 5, 0, 9, 0, 0, 2, 0},
      {0x82070300, 0, 1, 0, T + 0, 0, T + 10, 1, kCondX, 0, 0},
  });
}

// The compare word and code by id: the signed integer ids set flag 8, the
// unsigned ones use the integer compare without it, the float ids the
// float compare; EQ 2, GE 3, LT 4, NE 5.
TEST_F(ScLowerCompareMask, EachIdComparesWithItsWordAndCode) {
  using Handler = uint32_t (*)(ScCompileOptions*, ScInstr*, ScMachineInstr**);
  struct Case {
    uint32_t id;
    Handler handler;
    uint32_t word, cc, sg;
  } cases[] = {
      {152, scLowerEq, 0xC0070818, 2, 0}, {160, scLowerEq, 0x82870920, 2, 8}, {157, scLowerGe, 0xC0070818, 3, 0},
      {161, scLowerGe, 0x82870920, 3, 8}, {208, scLowerGe, 0x82870920, 3, 0}, {177, scLowerLt, 0xC0070818, 4, 0},
      {162, scLowerLt, 0x82870920, 4, 8}, {207, scLowerLt, 0x82870920, 4, 0}, {185, scLowerNe, 0xC0070818, 5, 0},
      {167, scLowerNe, 0x82870920, 5, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ScInstr i = openHandmade(0xFFFF0400, c.id, 0x1, 0x19);
    ASSERT_EQ(c.handler(&host.options, &i, &cursor), 1u);
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[3]->opcodeWord, c.word);
    EXPECT_EQ(got[3]->conditionCode, c.cc);
    EXPECT_EQ(got[3]->flags & 8, c.sg);
    EXPECT_EQ(got[4]->opcodeWord, 0x82070300u);
  }
}

// What the sequences compute: all ones where the comparison holds, 0
// elsewhere; NE of equal operands is 0; the signed and unsigned forms
// differ on a negative integer.
TEST_F(ScLowerCompareMask, TheMaskIsAllOnesWhereTheComparisonHolds) {
  using Handler = uint32_t (*)(ScCompileOptions*, ScInstr*, ScMachineInstr**);
  const uint32_t minusOne = 0xFFFFFFFF;
  struct Case {
    const char* what;
    uint32_t id;
    Handler handler;
    uint32_t a, b, want;
  } cases[] = {
      {"ne equal", 185, scLowerNe, 0x3F800000, 0x3F800000, 0},
      {"ne different", 185, scLowerNe, 0x3F800000, 0x40000000, minusOne},
      {"eq equal", 152, scLowerEq, 0x40000000, 0x40000000, minusOne},
      {"ge -1.0 0.0", 157, scLowerGe, 0xBF800000, 0, 0},
      {"lt -1.0 0.0", 177, scLowerLt, 0xBF800000, 0, minusOne},
      {"ilt -1 1", 162, scLowerLt, minusOne, 1, minusOne},
      {"ult 0xffffffff 1", 207, scLowerLt, minusOne, 1, 0},
      {"ige 5 5", 161, scLowerGe, 5, 5, minusOne},
      {"uge 1 0xffffffff", 208, scLowerGe, 1, minusOne, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScInstr i = openHandmade(0xFFFF0400, c.id, 0x1, 0x19);
    ASSERT_EQ(c.handler(&host.options, &i, &cursor), 1u);
    Machine m;
    m.regs[4] = c.a;  // r1.x
    m.regs[8] = c.b;  // r2.x
    m.run(list());
    EXPECT_EQ(m.unknown, 0u);
    EXPECT_EQ(m.regs[0], c.want);
  }
}

// The vector form (a geometry program): one compare into the condition
// register with the result's mask, one select reading it with xyzw.
TEST_F(ScLowerCompareMask, TheVectorFormComparesAndSelectsOnce) {
  ScInstr i = openHandmade(0xFFFD0400, 185, 0x5, 0x19);
  i.instrFlags |= kScInstrVectorForm;
  ASSERT_EQ(scLowerNe(&host.options, &i, &cursor), 1u);
  const std::vector<const ScMachineInstr*> got = list();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[3]->opcodeWord, 0xC0070818u);
  EXPECT_EQ(got[3]->conditionCode, 5u);
  EXPECT_EQ(got[3]->result.writeMask, 0x5u);
  EXPECT_EQ(got[3]->result.registerCode, 3073u);
  EXPECT_EQ(got[4]->opcodeWord, 0x82070300u);
  EXPECT_EQ(got[4]->result.writeMask, 0x5u);
  EXPECT_EQ(got[4]->sources[0].registerCode, 4096u);
  EXPECT_EQ(got[4]->sources[2].registerCode, 3073u);
  for (uint32_t c = 0; c < 4; ++c) {
    EXPECT_EQ(got[4]->sources[0].selector[c], 0u);
    EXPECT_EQ(got[4]->sources[2].selector[c], c);
  }
}

// The true value of the literal form: 1.0 (literal 256.x) in place of all
// ones.
TEST_F(ScLowerCompareMask, TheLiteralFormSelectsTheGivenTrueValue) {
  ScInstr i = openHandmade(0xFFFF0400, 152, 0x1, 0x19);
  ASSERT_EQ(scLowerCompareToMaskLiteral(&host.options, &i, &cursor, 1, 256, 0), 1u);
  Machine m;
  m.regs[4] = 0x40000000;  // 2.0 > 1.0
  m.regs[8] = 0x3F800000;
  m.run(list());
  EXPECT_EQ(m.regs[0], 0x3F800000u);
  EXPECT_EQ(list()[3]->conditionCode, 1u);
}

// movc r0.xy, r1, r2, r3: r1.k compared with the integer 0 (not equal,
// the integer compare) and r2.k or r3.k selected; a zero selects r3, any
// other bits (also -0.0) r2.
TEST_F(ScLowerCompareMask, MovcTestsSourceZeroAsAnInteger) {
  ScInstr i = openHandmade(0xFFFF0400, 183, 0x3, 0x19);
  i.operandFlags = 0x39;
  ASSERT_EQ(scLowerMovc(&host.options, &i, &cursor), 1u);
  expectRows({
      {0x80211F80, 0, T + 2, 4, 0, 0, 0, 0, 0, 0, 0},
      {0x82870920, 1, kCondX, 0, 4, 0, T + 2, 0, 0, 5, 0},
      {0x82070300, 0, 0, 0, 8, 0, 12, 1, kCondX, 0, 0},
      {0x80211F80, 0, T + 6, 4, 0, 0, 0, 0, 0, 0, 0},
      {0x82870920, 1, kCondX, 0, 5, 0, T + 6, 0, 0, 5, 0},
      {0x82070300, 0, 1, 0, 9, 0, 13, 1, kCondX, 0, 0},
  });
  for (const uint32_t test : {0u, 0x80000000u, 1u}) {
    SCOPED_TRACE(test);
    Machine m;
    m.regs[4] = m.regs[5] = test;
    m.regs[8] = 10, m.regs[9] = 11;
    m.regs[12] = 20, m.regs[13] = 21;
    m.run(list());
    EXPECT_EQ(m.unknown, 0u);
    EXPECT_EQ(m.regs[0], test ? 10u : 20u);
    EXPECT_EQ(m.regs[1], test ? 11u : 21u);
  }
}

}  // namespace
}  // namespace zticd
