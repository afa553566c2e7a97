// CMP and CND translated from Direct3D-9 token programs: per written
// component, the compare of source 0 with the literal into component x of
// the internal condition register, then the select of source 1 where it
// holds and of source 2 elsewhere.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/translate/sc_lower_select.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t T = 16384;        // scalar code of the first compiler temporary (4096), component x
constexpr uint32_t kCondX = 3076;    // the condition register's component x
constexpr uint32_t kHalf = 0x3F000000;

// word, result kind and code, then kind and code of sources 0, 1 and 2,
// source 1's modifier, condition code
struct Row {
  uint32_t word, rk, r, k0, s0, k1, s1, k2, s2, m1, cc;
};

class ScLowerSelect : public ScLoweringTest {
 protected:
  void expectRows(const std::vector<Row>& want) const {
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      const ScMachineInstr& m = *got[i];
      const Row g = {m.opcodeWord, m.result.kind, m.result.registerCode, m.sources[0].kind,
                     m.sources[0].registerCode, m.sources[1].kind, m.sources[1].registerCode, m.sources[2].kind,
                     m.sources[2].registerCode, m.sources[1].modifier, m.conditionCode};
      EXPECT_EQ(g.word, want[i].word);
      EXPECT_EQ(g.rk, want[i].rk);
      EXPECT_EQ(g.r, want[i].r);
      EXPECT_EQ(g.k0, want[i].k0);
      EXPECT_EQ(g.s0, want[i].s0);
      EXPECT_EQ(g.k1, want[i].k1);
      EXPECT_EQ(g.s1, want[i].s1);
      EXPECT_EQ(g.k2, want[i].k2);
      EXPECT_EQ(g.s2, want[i].s2);
      EXPECT_EQ(g.m1, want[i].m1);
      EXPECT_EQ(g.cc, want[i].cc);
    }
  }
};

// cmp r0, r1, r2, r3 (scalar form): four pairs, each comparing r1.k with
// 0.0 (greater or equal) and selecting r2.k or r3.k into r0.k.
TEST_F(ScLowerSelect, CmpComparesEachComponentWithZeroAndSelects) {
  ASSERT_EQ(translate({0xFFFF0200, 0x04000058, 0x800F0000, 0x80E40001, 0x80E40002, 0x80E40003}), 0);
  std::vector<Row> want;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t zero = T + 2 + 4 * k;
    want.push_back({0x80211F80, 0, zero, 4, 0, 0, 0, 0, 0, 0, 0});
    want.push_back({0xC0070818, 1, kCondX, 0, 4 + k, 0, zero, 0, 0, 0, 3});
    want.push_back({0x82070300, 0, k, 0, 8 + k, 0, 12 + k, 1, kCondX, 0, 0});
  }
  expectRows(want);
}

// cnd r0.xy, r1, r2, r3 (pixel 1.4): compares with 0.5, greater; only the
// written components.
TEST_F(ScLowerSelect, CndComparesWithOneHalfGreater) {
  ASSERT_EQ(translate({0xFFFF0104, 0x04000050, 0x80030000, 0x80E40001, 0x80E40002, 0x80E40003}), 0);
  expectRows({
      {0x80211F80, 0, T + 3, 4, kHalf, 0, 0, 0, 0, 0, 0},
      {0xC0070818, 1, kCondX, 0, 4, 0, T + 3, 0, 0, 0, 1},
      {0x82070300, 0, 0, 0, 8, 0, 12, 1, kCondX, 0, 0},
      {0x80211F80, 0, T + 7, 4, kHalf, 0, 0, 0, 0, 0, 0},
      {0xC0070818, 1, kCondX, 0, 5, 0, T + 7, 0, 0, 0, 1},
      {0x82070300, 0, 1, 0, 9, 0, 13, 1, kCondX, 0, 0},
  });
}

// cmp r1.xy, r1, c2, -r3: the result is the compared register, so the
// selects write a new temporary, copied into r1 at the end (the compare of
// y still reads the old r1.y); the constant select source is copied into
// a temporary first; the negated r3 arrives as 0.0 + (-r3).
TEST_F(ScLowerSelect, AResultThatASourceReadsGoesThroughATemporary) {
  ASSERT_EQ(translate({0xFFFF0200, 0x04000058, 0x80030001, 0x80E40001, 0xA0E40002, 0x81E40003}), 0);
  expectRows({
      {0x80211F80, 0, T + 6, 4, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070800, 0, T + 0, 0, 12, 0, T + 6, 0, 0, 0, 0},
      {0xC0070800, 0, T + 1, 0, 13, 0, T + 6, 0, 0, 0, 0},
      {0xD003132A, 0, T + 8, 3, 8, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 0, T + 9, 3, 9, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 0, T + 10, 3, 10, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 0, T + 11, 3, 11, 0, 0, 0, 0, 0, 0},
      {0x80211F80, 0, T + 18, 4, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070818, 1, kCondX, 0, 4, 0, T + 18, 0, 0, 0, 3},
      {0x82070300, 0, T + 12, 0, T + 8, 0, T + 0, 1, kCondX, 0, 0},
      {0x80211F80, 0, T + 22, 4, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070818, 1, kCondX, 0, 5, 0, T + 22, 0, 0, 0, 3},
      {0x82070300, 0, T + 13, 0, T + 9, 0, T + 1, 1, kCondX, 0, 0},
      {0xD003132A, 0, 4, 0, T + 12, 0, 0, 0, 0, 0, 0},
      {0xD003132A, 0, 5, 0, T + 13, 0, 0, 0, 0, 0, 0},
  });
  EXPECT_EQ(list()[1]->sources[0].modifier, 1u);
}

// cmp r0.y, r1, r2, -c2.yxzw: the y select reads the negated constant's
// x (its y selector); the temporary holding the negated constant is
// written in that component, from c2.x, and the select reads it there.
TEST_F(ScLowerSelect, ASwizzledNegatedConstantIsNegatedInTheComponentsItReads) {
  ASSERT_EQ(translate({0xFFFF0200, 0x04000058, 0x80020000, 0x80E40001, 0x80E40002, 0xA1E10002}), 0);
  expectRows({
      {0x80211F80, 0, T + 4, 4, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070800, 0, T + 0, 0, T + 4, 3, 8, 0, 0, 1, 0},
      {0x80211F80, 0, T + 10, 4, 0, 0, 0, 0, 0, 0, 0},
      {0xC0070818, 1, kCondX, 0, 5, 0, T + 10, 0, 0, 0, 3},
      {0x82070300, 0, 1, 0, 9, 0, T + 0, 1, kCondX, 0, 0},
  });
}

// The vector form: one compare through SETP into the condition register
// with the result's mask, then one select reading it with xyzw.
TEST_F(ScLowerSelect, TheVectorFormComparesAndSelectsOnce) {
  openEmpty(0xFFFF0200);
  ScInstr i{};
  i.owner = &state;
  i.opcodeId = 88;
  i.instrFlags = kScInstrVectorForm;
  i.operandFlags = 0x39;
  i.result[0].writeMask = 0x5;
  for (uint32_t s = 0; s < 3; ++s) {
    i.operands[s].registerNumber = 1 + s;
    for (uint32_t c = 0; c < 4; ++c) i.operands[s].selector[c] = c;
  }
  ASSERT_EQ(scLowerCmp(&host.options, &i, &cursor), 1u);
  const std::vector<const ScMachineInstr*> got = list();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0]->opcodeWord, 0x80211F80u);
  EXPECT_EQ(got[1]->opcodeWord, 0xC0070818u);
  EXPECT_EQ(got[1]->conditionCode, 3u);
  EXPECT_EQ(got[1]->result.writeMask, 0x5u);
  EXPECT_EQ(got[2]->opcodeWord, 0x82070300u);
  EXPECT_EQ(got[2]->result.writeMask, 0x5u);
  EXPECT_EQ(got[2]->sources[2].kind, 1u);
}

TEST_F(ScLowerSelect, ThePrepareHandlerHintsTheComparedSource) {
  ScInstr i{};
  i.operands[0].loweringHints = 0x1;
  EXPECT_EQ(scPrepareCnd(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(i.operands[0].loweringHints, 0x60001u);
  EXPECT_EQ(i.operands[1].loweringHints, 0u);
  EXPECT_EQ(i.operands[2].loweringHints, 0u);
}

}  // namespace
}  // namespace zticd
