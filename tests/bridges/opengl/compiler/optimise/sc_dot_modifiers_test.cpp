// The source-modifier arrangement of two-source dot products: an absolute
// source 0, a negated-absolute source 1, never the same one twice.
#include "compiler/optimise/sc_dot_modifiers.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kDp2 = 0xC0070803, kDp3 = 0xC0070804, kDp4 = 0xC0070805, kMov = 0xD003132A, kMul = 0xD0070801;
// The first fresh registers of a scalar compile: counter 0x5A01, 0x5A02,
// at 4 (n - 0x5A00) + 0x5A00.
constexpr uint32_t kFresh1 = 0x5A04, kFresh2 = 0x5A08;

// opcode, result, source 0 code, kind, modifier, source 1 code, kind, modifier
using Row = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;

class ScDotModifiers : public ScMachineListTest {
 protected:
  ScMachineInstr* dp(uint32_t word, uint32_t result, uint32_t c0, uint32_t k0, uint32_t m0, uint32_t c1, uint32_t k1,
                     uint32_t m1) {
    ScMachineInstr* m = append(word, result, c0);
    m->sources[0].kind = k0;
    m->sources[0].modifier = m0;
    m->sources[1].registerCode = c1;
    m->sources[1].kind = k1;
    m->sources[1].modifier = m1;
    return m;
  }
  std::vector<Row> rewritten(int32_t expect = 0) {
    blocks();
    EXPECT_EQ(scRewriteDotProductModifiers(&state), expect);
    std::vector<Row> out;
    for (const ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next) {
      const ScMachineOperand& a = m->sources[0];
      const ScMachineOperand& b = m->sources[1];
      out.emplace_back(m->opcodeWord, m->result.registerCode, a.registerCode, a.kind, a.modifier,
                       m->opcodeWord == kMov ? 0 : b.registerCode, m->opcodeWord == kMov ? 0 : b.kind,
                       m->opcodeWord == kMov ? 0 : b.modifier);
    }
    return out;
  }
};

TEST_F(ScDotModifiers, EachModifierPairIsArrangedOrLeftAlone) {
  struct Case {
    uint32_t word, m0, m1;
    std::vector<Row> after;
  } cases[] = {
      // A plain or negated source 0 with an absolute source 1: exchanged.
      {kDp3, 0, 2, {{kDp3, 0x100, 0x204, 0, 2, 0x200, 0, 0}}},
      {kDp2, 1, 2, {{kDp2, 0x100, 0x204, 0, 2, 0x200, 0, 1}}},
      // A negated-absolute source 0 with a plain or negated source 1.
      {kDp3, 3, 0, {{kDp3, 0x100, 0x204, 0, 0, 0x200, 0, 3}}},
      {kDp2, 3, 1, {{kDp2, 0x100, 0x204, 0, 1, 0x200, 0, 3}}},
      // Both absolute: source 1 moves; both negated absolute: source 0.
      {kDp3, 2, 2, {{kMov, kFresh1, 0x204, 0, 2, 0, 0, 0}, {kDp3, 0x100, 0x200, 0, 2, kFresh1, 0, 0}}},
      {kDp2, 3, 3, {{kMov, kFresh1, 0x200, 0, 3, 0, 0, 0}, {kDp2, 0x100, kFresh1, 0, 0, 0x204, 0, 3}}},
      // Allowed or unknown arrangements stay.
      {kDp3, 2, 3, {{kDp3, 0x100, 0x200, 0, 2, 0x204, 0, 3}}},
      {kDp3, 3, 2, {{kDp3, 0x100, 0x200, 0, 3, 0x204, 0, 2}}},
      {kDp3, 0, 1, {{kDp3, 0x100, 0x200, 0, 0, 0x204, 0, 1}}},
      {kDp3, 2, 0, {{kDp3, 0x100, 0x200, 0, 2, 0x204, 0, 0}}},
      {kDp3, 4, 2, {{kDp3, 0x100, 0x200, 0, 4, 0x204, 0, 2}}},
      // DP4 and other words are never touched.
      {kDp4, 2, 2, {{kDp4, 0x100, 0x200, 0, 2, 0x204, 0, 2}}},
      {kMul, 0, 2, {{kMul, 0x100, 0x200, 0, 0, 0x204, 0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word << " " << c.m0 << " " << c.m1);
    start();
    dp(c.word, 0x100, 0x200, 0, c.m0, 0x204, 0, c.m1);
    EXPECT_EQ(rewritten(), c.after);
  }
}

TEST_F(ScDotModifiers, AConstantSlotMovedOnceIsReadFromItsMoveAgainInTheBlock) {
  start();
  // DP2 with two negated-absolute constant slots: source 0 (c2.y, code 9)
  // moves; the later DP2 reads the move's register in its place.
  ScMachineInstr* first = dp(kDp2, 0x100, 9, 3, 3, 12, 3, 3);
  first->constantPosition = 0;
  dp(kDp2, 0x104, 9, 3, 3, 0x300, 0, 3);
  // An absolute read of the same slot is another value: a second move.
  dp(kDp3, 0x108, 0x300, 0, 2, 9, 3, 2);
  EXPECT_EQ(rewritten(), (std::vector<Row>{{kMov, kFresh1, 9, 3, 3, 0, 0, 0},
                                           {kDp2, 0x100, kFresh1, 0, 0, 12, 3, 3},
                                           {kDp2, 0x104, kFresh1, 0, 0, 0x300, 0, 3},
                                           {kMov, kFresh2, 9, 3, 2, 0, 0, 0},
                                           {kDp3, 0x108, 0x300, 0, 2, kFresh2, 0, 0}}));
  // The moves carry the constants; the first dot product now carries the
  // constant of its source 1.
  const std::vector<ScMachineInstr*> l = list();
  EXPECT_EQ(l[0]->constantPosition, 0u);
  EXPECT_EQ(l[1]->constantPosition, 1u);
  EXPECT_EQ(block(kScFirstCodeBlock).firstMachineInstr, l[0]);
  EXPECT_EQ(state.functions[0].firstMachine, l[0]);
}

TEST_F(ScDotModifiers, TheMoveTakesTheExtraComponentsAndGoesBeforeTheGroup) {
  start();
  ScMachineInstr* lead = append(kMul, 0x400, 0x500);
  lead->flags |= 0x4;
  ScMachineInstr* d = dp(kDp3, 0x100, 0x200, 0, 2, 0x204, 0, 2);
  d->flags |= 0x4;
  d->scalarComponent = 2;
  d->sources[0].packedSelector = 0x24;
  const std::vector<Row> after = rewritten();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(std::get<0>(after[0]), kMov);
  const ScMachineInstr* mov = list()[0];
  EXPECT_EQ(mov->scalarComponent, 2u);
  EXPECT_EQ(mov->result.writeMask, 15u);
  EXPECT_EQ(mov->sources[0].packedSelector, 0x24u);  // the selector code of source 0
  EXPECT_EQ(mov->sources[0].modifier, 2u);
  EXPECT_EQ(d->sources[1].registerCode, mov->result.registerCode);
  EXPECT_EQ(d->sources[1].modifier, 0u);
}

TEST_F(ScDotModifiers, ExchangedSourcesKeepTheirPositionsSelectorCodes) {
  start();
  ScMachineInstr* d = dp(kDp3, 0x100, 0x200, 0, 0, 0x204, 0, 2);
  d->sources[0].packedSelector = 0x11;
  d->sources[1].packedSelector = 0x22;
  d->sources[0].selector[0] = 3;
  rewritten();
  EXPECT_EQ(d->sources[0].packedSelector, 0x11u);
  EXPECT_EQ(d->sources[1].packedSelector, 0x22u);
  EXPECT_EQ(d->sources[1].selector[0], 3u);
}

TEST_F(ScDotModifiers, NoMoveForLackOfMemoryIsReported) {
  start();
  dp(kDp3, 0x100, 0x200, 0, 2, 0x204, 0, 2);
  blocks();
  host.failAt = host.requests + 1;
  // The move's pool item or the table's first records.
  const int32_t r = scRewriteDotProductModifiers(&state);
  host.failAt = 0;
  EXPECT_TRUE(r == static_cast<int32_t>(0x80004005) || r == static_cast<int32_t>(0x8007000E)) << std::hex << r;
}

}  // namespace
}  // namespace zticd
