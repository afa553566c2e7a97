// Entry-test removal of counted loops on machine-instruction lists whose
// blocks and edges are built.
#include "compiler/optimise/sc_bottom_tested_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compiler/registers/sc_constant_slots.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kJump = 0x83061A00, kAdd = 0x80031000, kMov = 0xD003132A, kLoad = 0x80211F80;
constexpr uint32_t kPredicatedEnd = 0x81021C00;
constexpr uint32_t kModel3 = 0xFFFE0300, kModel4 = 0x00010040;
constexpr uint32_t kCountCode = 20;  // constant register 5, component x
constexpr uint32_t kCounter = 4200;
constexpr int32_t kNone = -1;

// One loop: block 2 sets the counter, block 3 holds the loop instruction L
// (counter >= count leaves to block 6), block 4 the body, block 5 the
// counter's step and the loop end X (a jump back to L), block 6 the exit.
class ScBottomTestedLoops : public ScMachineListTest {
 protected:
  struct Loop {
    ScMachineInstr *L, *body, *X, *exit;
  };
  void begin(uint32_t version = kModel3) { start(version); }
  void constant(uint32_t reg, uint32_t count) {
    ScConstantGroup& g = state.constantGroups[reg >> 4];
    for (uint32_t k = 0; k < 4; ++k) {
      g.definedMask |= uint64_t{1} << (4 * (reg & 15) + k);
      g.values[4 * (reg & 15) + k] = k == 0 ? count : 0;
    }
  }
  // `bodyBlocks` instructions in the body, each beginning a block of its own.
  Loop loop(uint32_t kind = 8, uint32_t bodyBlocks = 1) {
    Loop l{};
    append(kLoad, kCounter, 0);
    l.L = append(kJump, 0, kCounter);
    l.L->controlKind = kind;
    l.L->conditionCode = 3;
    l.L->sources[1].kind = 3;
    l.L->sources[1].registerCode = kCountCode;
    l.L->constantPosition = 1;
    for (uint32_t i = 0; i < bodyBlocks; ++i) {
      ScMachineInstr* b = append(kAdd, 500 + i, 500 + i);
      if (i == 0) l.body = b;
      else b->useCount = 1;  // a block boundary
    }
    ScMachineInstr* step = append(kAdd, kCounter, kCounter);
    step->useCount = 1;
    l.X = append(kJump, 0, 0);
    l.X->controlKind = kind + 1;
    l.X->conditionCode = 7;
    l.X->linkTarget = l.L;
    ++l.L->useCount;
    l.exit = append(kMov, 4, 4096);
    l.L->linkTarget = l.exit;
    ++l.exit->useCount;
    return l;
  }
  void graph() {
    blocks();
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  }
  std::vector<int32_t> predecessors(uint32_t b) {
    std::vector<int32_t> out;
    for (int32_t p : block(b).predecessors)
      if (p != -1) out.push_back(p);
    return out;
  }
};

const ScMachineRow kCounterRow{kLoad, kCounter, 0}, kLoopRow{kJump, 0, kCounter}, kBodyRow{kAdd, 500, 500},
    kStepRow{kAdd, kCounter, kCounter}, kExitRow{kMov, 4, 4096};

TEST_F(ScBottomTestedLoops, ALoopOfAKnownPositiveCountTestsAtItsEnd) {
  struct Case {
    const char* what;
    uint32_t version, kind, count;
    bool defined, remainder;
    uint32_t endFlagsB;
    bool rewritten;
  } cases[] = {
      {"rep, count 2", kModel3, 8, 2, true, false, 0, true},
      {"loop, count 1", kModel3, 6, 1, true, false, 0, true},
      {"count 0 keeps its test", kModel3, 8, 0, true, false, 0, false},
      {"a negative count keeps its test", kModel3, 8, 0xFFFFFFFF, true, false, 0, false},
      {"an unknown count keeps its test", kModel3, 8, 2, false, false, 0, false},
      {"a remainder loop needs no count", kModel3, 8, 0, false, true, 0, true},
      {"model 4 is left alone", kModel4, 8, 2, true, false, 0, false},
      {"an end with flag B 0x10000 keeps the test", kModel3, 8, 2, true, false, 0x10000, false},
      {"other flag B bits of the end do not", kModel3, 8, 2, true, false, 0xFFFEFFFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(c.version);
    if (c.defined) constant(5, c.count);
    const Loop l = loop(c.kind);
    if (c.remainder) l.L->flags |= 0x2000000;
    l.X->flags2 |= c.endFlagsB;
    graph();
    ASSERT_EQ(block(3).firstMachineInstr, l.L);
    ASSERT_EQ(block(3).pairedBlock, 5);
    ASSERT_EQ(block(5).lastMachineInstr, l.X);
    const uint32_t bodyUses = l.body->useCount;
    EXPECT_EQ(scCollapseBlockRanges(&state), 0);
    if (!c.rewritten) {
      EXPECT_EQ(rows(), (std::vector<ScMachineRow>{kCounterRow, kLoopRow, kBodyRow, kStepRow, {kJump, 0, 0}, kExitRow}));
      EXPECT_EQ(block(3).flags & 0x8, 0u);
      EXPECT_EQ(l.X->conditionCode, 7u);
      EXPECT_EQ(block(2).successors[0], 3);
      continue;
    }
    // L is gone; X is L's test, repeating the body while counter < count.
    EXPECT_EQ(rows(), (std::vector<ScMachineRow>{kCounterRow, kBodyRow, kStepRow, {kJump, 0, kCounter}, kExitRow}));
    EXPECT_EQ(l.X->conditionCode, 4u);
    EXPECT_EQ(l.X->sources[1].kind, 3u);
    EXPECT_EQ(l.X->sources[1].registerCode, kCountCode);
    EXPECT_EQ(l.X->targetBlock, 4);
    EXPECT_EQ(l.X->linkTarget, l.body);
    EXPECT_EQ(l.X->controlKind, 19u);
    EXPECT_EQ(block(5).controlKind, 19u);
    EXPECT_EQ(block(3).flags & 0x8, 0x8u);
    EXPECT_GT(l.body->useCount, bodyUses);
    // The edges: 2 -> 4, 5 -> 4 and 5 -> 6; nothing leads to or from 3.
    EXPECT_EQ(block(2).successors[0], 4);
    EXPECT_EQ(block(5).successors[0], 4);
    EXPECT_EQ(block(5).successors[1], 6);
    for (const int32_t p : predecessors(4)) EXPECT_TRUE(p == 2 || p == 5) << p;
    const std::vector<int32_t> exits = predecessors(6);
    EXPECT_EQ(std::count(exits.begin(), exits.end(), 3), 0);
    EXPECT_EQ(std::count(exits.begin(), exits.end(), 5), 1);
  }
}

TEST_F(ScBottomTestedLoops, EmptyBlocksBeforeTheBodyAreSkippedAndJumpsToTheLoopEnterTheBody) {
  begin();
  constant(5, 3);
  // Block 2: a conditional jump to the loop's block (an if's); 3 the
  // counter; 4 L; 5 and 6 the body; 7 the step and X; 8 the exit.
  ScMachineInstr* jump = append(kJump, 0, 0);
  jump->conditionCode = 5;
  jump->controlKind = 3;
  const Loop l = loop(8, 2);
  jump->linkTarget = l.L;
  ++l.L->useCount;
  graph();
  ASSERT_EQ(block(4).firstMachineInstr, l.L);
  ASSERT_EQ(block(4).pairedBlock, 7);
  ASSERT_EQ(block(2).successors[1], 4);
  // Block 5 loses its instruction: the body starts in block 6.
  ScMachineInstr* second = l.body->next;
  scRemoveMachineInstr(0, l.body, &state, 5);
  ASSERT_EQ(block(5).firstMachineInstr, nullptr);
  ASSERT_EQ(block(6).firstMachineInstr, second);
  EXPECT_EQ(scCollapseBlockRanges(&state), 0);
  EXPECT_EQ(block(5).flags & 0x9, 0x9u);  // skipped, still valid in the array
  EXPECT_EQ(block(4).flags & 0x8, 0x8u);
  EXPECT_EQ(block(2).successors[0], 3);
  EXPECT_EQ(block(2).successors[1], 6);
  EXPECT_EQ(jump->targetBlock, 6);
  EXPECT_EQ(jump->linkTarget, second);
  EXPECT_EQ(block(3).successors[0], 6);
  EXPECT_EQ(l.X->targetBlock, 6);
  EXPECT_EQ(l.X->linkTarget, second);
  EXPECT_EQ(block(7).successors[0], 6);
  EXPECT_EQ(block(7).successors[1], 8);
  for (const int32_t p : predecessors(6)) EXPECT_TRUE(p == 2 || p == 3 || p == 7) << p;
}

TEST_F(ScBottomTestedLoops, ALoopBlockHoldingMoreThanItsLoopStopsThePass) {
  begin();
  constant(5, 2);
  const Loop first = loop(8), second = loop(8), third = loop(8);
  graph();
  // Blocks: 2 3 [4] 5 | 6 7 [8] 9 | 10 11 [12] 13 14.
  ASSERT_EQ(block(7).firstMachineInstr, second.L);
  ScMachineInstr* at = second.L;
  ASSERT_EQ(scInsertMachineInstrInBlock(&state, &at, 1), 0);
  at->opcodeWord = kAdd;
  EXPECT_EQ(scCollapseBlockRanges(&state), 0);
  EXPECT_EQ(first.X->conditionCode, 4u);  // before the stop: rewritten
  EXPECT_EQ(second.X->conditionCode, 7u);
  EXPECT_EQ(third.X->conditionCode, 7u);  // after it: not looked at
  EXPECT_EQ(block(11).flags & 0x8, 0u);
}

// An end that keeps its entry test (flag B 0x10000) leaves its loop alone
// and only that loop: the next one is still rewritten.
TEST_F(ScBottomTestedLoops, AnEndKeepingItsTestSkipsOnlyItsLoop) {
  begin();
  constant(5, 2);
  const Loop first = loop(8), second = loop(8);
  first.X->flags2 |= 0x10000;
  graph();
  ASSERT_EQ(block(3).pairedBlock, 5);
  ASSERT_EQ(block(7).pairedBlock, 9);
  EXPECT_EQ(scCollapseBlockRanges(&state), 0);
  EXPECT_EQ(first.X->conditionCode, 7u);
  EXPECT_EQ(block(3).flags & 0x8, 0u);
  EXPECT_EQ(second.X->conditionCode, 4u);
  EXPECT_EQ(block(7).flags & 0x8, 0x8u);
}

// The end may read its predicate negated (a loop in an else arm repeats
// while the then arm's class is clear): the compare's guard takes the
// negation, through a NOR when the loop has a guard of its own, and the end
// reads 0x840 plainly.
TEST_F(ScBottomTestedLoops, APredicatedLoopEndTestsIntoPredicate0x840UnderBothGuards) {
  constexpr uint32_t kEndPredicate = 0x5002, kGuard = 0x5004;
  enum Guard { kNoGuard, kGuarded, kNegatedGuard };
  struct Case {
    const char* what;
    Guard guard;
    bool endNegated;
    std::vector<ScMachineRow> before;  // what comes before X in its block, after the step
    std::vector<uint32_t> secondSources;  // source 1 of the predicate operations between the load and the compare
    ScPredicateRef compareGuard;
  } cases[] = {
      {"no guard: the compare runs under the end's predicate", kNoGuard, false,
       {{kLoad, 0x840, 0}, {0x82870920, 0x840, kCounter}}, {}, {kEndPredicate, 1, 0}},
      {"a guard: both", kGuarded, false,
       {{kLoad, 0x840, 0}, {0x828F0B40, 0x841, kGuard}, {0x82870920, 0x840, kCounter}}, {kEndPredicate},
       {0x841, 1, 0}},
      {"a negated guard: its complement first", kNegatedGuard, false,
       {{kLoad, 0x840, 0}, {0x828F0B00, 0x841, kGuard}, {0x828F0B40, 0x841, 0x841}, {0x82870920, 0x840, kCounter}},
       {kGuard, kEndPredicate}, {0x841, 1, 0}},
      {"a negated end: the compare runs where the end's predicate is clear", kNoGuard, true,
       {{kLoad, 0x840, 0}, {0x82870920, 0x840, kCounter}}, {}, {kEndPredicate, 1, 1}},
      {"a guard and a negated end: the end's complement first", kGuarded, true,
       {{kLoad, 0x840, 0}, {0x828F0B00, 0x841, kEndPredicate}, {0x828F0B40, 0x841, kGuard},
        {0x82870920, 0x840, kCounter}},
       {kEndPredicate, 0x841}, {0x841, 1, 0}},
      {"both negated: a NOR of the two", kNegatedGuard, true,
       {{kLoad, 0x840, 0}, {0x828F0B00, 0x841, kGuard}, {0x82870920, 0x840, kCounter}}, {kEndPredicate},
       {0x841, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(kModel3);
    constant(5, 2);
    const Loop l = loop(8);
    l.X->opcodeWord = kPredicatedEnd;
    l.X->sources[0].registerCode = kEndPredicate;
    l.X->sources[0].kind = 1;
    l.X->sources[0].modifier = c.endNegated ? 1 : 0;
    if (c.guard != kNoGuard) l.L->predicates[kScInstrGuard] = {kGuard, 1, c.guard == kNegatedGuard ? 1u : 0u};
    graph();
    ASSERT_EQ(scCollapseBlockRanges(&state), 0);
    std::vector<ScMachineRow> want{kCounterRow, kBodyRow, kStepRow};
    want.insert(want.end(), c.before.begin(), c.before.end());
    want.push_back({kPredicatedEnd, 0, 0x840});
    want.push_back(kExitRow);
    EXPECT_EQ(rows(), want);
    const std::vector<ScMachineInstr*> all = list();
    ScMachineInstr* compare = all[all.size() - 3];
    ScMachineInstr* zero = all[3];
    EXPECT_EQ(zero->flags & 0x1, 0x1u);
    EXPECT_EQ(zero->sources[0].kind, 4u);
    EXPECT_EQ(zero->result.kind, 1u);
    EXPECT_EQ(zero->result.writeMask, 0u);
    EXPECT_EQ(compare->conditionCode, 4u);
    EXPECT_EQ(compare->sources[1].registerCode, kCountCode);
    EXPECT_EQ(compare->constantPosition, 1u);
    const ScPredicateRef& g = compare->predicates[kScInstrGuard];
    EXPECT_EQ(g.value, c.compareGuard.value);
    EXPECT_EQ(g.flags & 1, c.compareGuard.flags);
    EXPECT_EQ(g.negate, c.compareGuard.negate);
    for (size_t i = 0; i < c.secondSources.size(); ++i) {
      const ScMachineInstr* op = all[4 + i];
      EXPECT_EQ(op->sources[1].registerCode, c.secondSources[i]) << i;
      for (const ScMachineOperand& o : {op->sources[0], op->sources[1]}) {
        EXPECT_EQ(o.kind, 1u) << i;
        EXPECT_EQ(o.modifier, 0u) << i;
      }
    }
    EXPECT_EQ(l.X->sources[0].modifier, 0u);
    EXPECT_EQ(l.X->targetBlock, 4);
    EXPECT_EQ(l.X->controlKind, 19u);
    EXPECT_EQ(block(5).successors[0], 4);
    EXPECT_EQ(block(5).successors[1], 6);
    for (const int32_t p : predecessors(6)) EXPECT_NE(p, 3);
  }
}

// Predicated code: the loop ends with a two-way 0x81021C00 (kind 19) that
// pairs with the loop, and the loop instruction's exit can lie past code
// that follows the loop (an else arm running in line). Tested at its end,
// the loop leaves by falling through into that code.
TEST_F(ScBottomTestedLoops, APredicatedLoopLeavesIntoTheCodeAfterItsEnd) {
  constexpr uint32_t kEndPredicate = 0x5002;
  begin(kModel3);
  constant(5, 2);
  const Loop l = loop(8);
  l.X->opcodeWord = kPredicatedEnd;
  l.X->controlKind = 19;
  l.X->sources[0].registerCode = kEndPredicate;
  l.X->sources[0].kind = 1;
  // Block 6 the code after the loop (l.exit), block 7 where L leaves to.
  ScMachineInstr* past = append(kMov, 5, 4096);
  --l.exit->useCount;
  l.L->linkTarget = past;
  ++past->useCount;
  graph();
  ASSERT_EQ(block(3).pairedBlock, 5);
  ASSERT_EQ(block(3).successors[1], 7);
  ASSERT_EQ(block(5).successors[0], 6);
  ASSERT_EQ(block(6).firstMachineInstr, l.exit);
  ASSERT_EQ(scCollapseBlockRanges(&state), 0);
  EXPECT_EQ(block(3).flags & 0x8, 0x8u);
  EXPECT_EQ(l.X->targetBlock, 4);
  EXPECT_EQ(block(5).successors[0], 4);
  EXPECT_EQ(block(5).successors[1], 6);
  const std::vector<int32_t> after = predecessors(6);
  EXPECT_EQ(std::count(after.begin(), after.end(), 5), 1);
  for (const int32_t p : predecessors(7)) EXPECT_TRUE(p != 3 && p != 5) << p;
}

}  // namespace
}  // namespace zticd
