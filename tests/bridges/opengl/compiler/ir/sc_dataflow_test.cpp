// The data-flow problems and their solvers: each problem's operations on
// literal words, the problem table the compile state points at, liveness
// and reaching definitions over a loop, values across a plain and a
// conditional call, the solve inside one function, and the failure of the
// scratch set.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/ir/sc_dataflow.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// Two-word sets, so that every operation must loop over the words.
struct Sets {
  uint32_t a[2], b[2], c[2];
};

ScBlockVisit visit(Sets& s) { return ScBlockVisit{0, 0, s.a, s.b, s.c, 0, 0}; }

TEST(ScDataflowOps, EachProblemFoldsItsWordsAsItsFormulaSays) {
  Sets n{{0x0F0F, 0xF0F00000}, {0x00FF, 0xFF000000}, {0x3333, 0x33000000}};
  Sets r{{0, 0}, {0x5555, 0x55000000}, {0, 0}};
  const ScBlockVisit neighbour = visit(n), solved = visit(r);
  struct Case {
    ScFlowTransferFn fn;
    uint32_t start, result[2];
  } cases[] = {
      {scFlowTransfer0, 0x10000, {0x1330F, 0xF0010000}},     // C & ~B | B & A
      {scFlowTransfer1, 0xFFFFFFFF, {0x03FF, 0xFF000000}},   // C & A | B
      {scFlowTransfer2, 0x10000, {0xFFFFF3F0, 0x0F0FFFFF}},  // ~B & C | ~A: all that A lacks
      {scFlowTransfer3, 0xFFFFFFFF, {0x7575, 0x57000000}},   // ~A & C | the solved block's B
      {scFlowTransfer4, 0xFFFFFFFF, {0x30FF, 0xFF000000}},   // ~A & C | B
      {scFlowTransfer5, 0xFFFFFFFF, {0x3F00, 0x00F00000}},   // (C | A) & ~B: B's elements go
  };
  for (const Case& c : cases) {
    uint32_t d[2] = {c.start, c.start};
    c.fn(d, &solved, &neighbour, 2);
    EXPECT_EQ(d[0], c.result[0]) << &c - cases;
    EXPECT_EQ(d[1], c.result[1]) << &c - cases;
    // A word count of 0 changes nothing.
    uint32_t untouched[2] = {c.start, c.start};
    c.fn(untouched, &solved, &neighbour, 0);
    EXPECT_EQ(untouched[0], c.start);
  }
  const uint32_t s[2] = {0x0F0F0F0F, 0x000000FF};
  uint32_t d[2] = {0x10000, 0x1};
  scFlowMeetUnion(d, s, nullptr, 2);
  EXPECT_EQ(d[0], 0x0F0F0F0Fu | 0x10000);
  EXPECT_EQ(d[1], 0xFFu);
  uint32_t e[2] = {0xFF00FF00, 0xFFFFFFFF};
  scFlowMeetIntersect(e, s, nullptr, 2);
  EXPECT_EQ(e[0], 0x0F000F00u);
  EXPECT_EQ(e[1], 0xFFu);
  // The masked meet keeps what the solved block's second set holds.
  uint32_t m[2] = {0xFF00FF00, 0xFFFFFFFF};
  scFlowMeetIntersectMasked(m, s, &solved, 2);
  EXPECT_EQ(m[0], 0x0F005F00u);
  EXPECT_EQ(m[1], 0x550000FFu);
  uint32_t f[3] = {7, 7, 7};
  EXPECT_EQ(scFlowInitEmpty(f, 2), 0);
  EXPECT_EQ(f[0] | f[1], 0u);
  EXPECT_EQ(f[2], 7u);
  EXPECT_EQ(scFlowInitFull(f, 2), -1);
  EXPECT_EQ(f[0] & f[1], 0xFFFFFFFFu);
  EXPECT_EQ(f[2], 7u);
  EXPECT_EQ(scFlowWords(0), 0u);
  EXPECT_EQ(scFlowWords(32), 1u);
  EXPECT_EQ(scFlowWords(33), 2u);
}

TEST(ScDataflowOps, TheTableHoldsTheSixProblems) {
  struct Row {
    ScFlowTransferFn transfer;
    ScFlowMeetFn meet;
    ScFlowInitFn init;
  } rows[] = {
      {scFlowTransfer0, scFlowMeetUnion, scFlowInitEmpty},     {scFlowTransfer1, scFlowMeetIntersect, scFlowInitFull},
      {scFlowTransfer2, scFlowMeetUnion, scFlowInitEmpty},     {scFlowTransfer3, scFlowMeetIntersectMasked, scFlowInitFull},
      {scFlowTransfer4, scFlowMeetIntersect, scFlowInitFull},  {scFlowTransfer5, scFlowMeetIntersect, scFlowInitFull},
  };
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(kScDataflowProblemTable[i].id, i);
    EXPECT_EQ(kScDataflowProblemTable[i].transfer, rows[i].transfer) << i;
    EXPECT_EQ(kScDataflowProblemTable[i].meet, rows[i].meet) << i;
    EXPECT_EQ(kScDataflowProblemTable[i].init, rows[i].init) << i;
  }
  ScTestHost host;
  ScCompileState state{};
  ASSERT_EQ(openTestState(host, &state, 0xFFFE0300), 0);
  EXPECT_EQ(state.dataflowProblems, kScDataflowProblemTable);
  closeTestState(host, &state);
}

// Functions whose blocks the test links by hand, each with a flow table of
// one-word sets per block.
class ScSolveTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kBlocks = 8;
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFF0300), 0);
    std::memset(fns, 0, sizeof fns);
    std::memset(blocks, 0, sizeof blocks);
    std::memset(sets, 0, sizeof sets);
    for (uint32_t f = 0; f < 2; ++f) {
      fns[f].blocks = blocks[f];
      fns[f].blockCapacity = kBlocks;
      fns[f].callersHead = fns[f].calleesHead = -1;
      fns[f].recursionRow = &rows[f];
      rows[f] = 0;
    }
    state.functions = fns;
    state.functionCount = 2;
  }
  void TearDown() override {
    state.functions = nullptr;
    closeTestState(host, &state);
  }
  // Blocks 0 .. count-1 of function f valid, the edges given, and a record
  // per block (listed in `order`) with its gen and kill words.
  void graph(uint32_t f, uint32_t count, const std::vector<std::pair<int32_t, int32_t>>& edges,
             const std::vector<uint32_t>& order, const std::vector<std::pair<uint32_t, uint32_t>>& genKill) {
    for (uint32_t b = 0; b < count; ++b) scInitBlock(&blocks[f][b]);
    uint32_t slot[kBlocks] = {};
    for (const auto& [from, to] : edges) scAddSuccessor(f, &state, from, to, slot[from]++);
    for (uint32_t i = 0; i < order.size(); ++i) {
      const uint32_t b = order[i];
      sets[f][b][0] = genKill[b].first;
      sets[f][b][1] = genKill[b].second;
      sets[f][b][2] = 0;  // the pass starts every solved set empty
      visits[f][i] = ScBlockVisit{b, 0, &sets[f][b][0], &sets[f][b][1], &sets[f][b][2], 0, 0};
    }
    fns[f].flow = ScFlowTable{visits[f], static_cast<uint32_t>(order.size()), 0, &boundary[f][0], &boundary[f][1], 0, 0};
  }
  uint32_t solved(uint32_t f, uint32_t b) const { return sets[f][b][2]; }
  // Makes block b of function f a call of function `callee`.
  void callBlock(uint32_t f, uint32_t b, uint32_t callee, uint32_t kind) {
    ScMachineInstr* cursor = nullptr;
    ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    cursor->controlKind = kind;
    cursor->targetBlock = static_cast<int32_t>(callee);
    cursor->conditionCode = 7;
    blocks[f][b].firstMachineInstr = blocks[f][b].lastMachineInstr = cursor;
    blocks[f][b].controlKind = kind;
    ASSERT_GE(scAddBlockEdge(&state, f, callee, b, b), 0);
  }
  ScTestHost host;
  ScCompileState state{};
  ScFunction fns[2];
  ScBlock blocks[2][kBlocks];
  uint32_t rows[2];
  uint32_t sets[2][kBlocks][3];  // gen, kill, solved
  uint32_t boundary[2][2];       // entry, exit
  ScBlockVisit visits[2][kBlocks];
};

// 0 -> 2 -> 3; 3 -> 4 -> 3 (the loop); 3 -> 5 -> 1.
const std::vector<std::pair<int32_t, int32_t>> kLoop = {{0, 2}, {2, 3}, {3, 4}, {3, 5}, {4, 3}, {5, 1}};

TEST_F(ScSolveTest, LivenessOverALoopSolvedBackward) {
  // x = bit 0, y = bit 1. Block 2 writes x; 3 reads x; 4 reads y; 5 reads x.
  graph(0, 6, kLoop, {1, 5, 4, 3, 2, 0}, {{0, 0}, {0, 0}, {0, 1}, {1, 1}, {2, 2}, {1, 1}});
  const uint32_t exitSet = 0;
  const uint32_t order[] = {0};
  const ScFunctionOrder functions{order, 1};
  ASSERT_EQ(scSolveFlowForFunction(0, &state, &functions, 2, &exitSet), 0);
  const uint32_t out[] = {2, 0, 3, 3, 3, 0};  // the set at each block's end
  for (uint32_t b = 0; b < 6; ++b) EXPECT_EQ(solved(0, b), out[b]) << b;
  EXPECT_EQ(boundary[0][0], 2u);  // y is live where the function begins
  for (const ScBlockVisit& v : visits[0]) EXPECT_EQ(v.queued, 0u);
}

TEST_F(ScSolveTest, ADefinitionBeforeALoopStillReachesItsHeader) {
  // d0 = bit 0 (x in block 2), d1 = bit 1 (x in block 4); both kill both.
  graph(0, 6, kLoop, {0, 2, 3, 4, 5, 1}, {{0, 0}, {0, 0}, {1, 3}, {0, 0}, {2, 3}, {0, 0}});
  const uint32_t entrySet = 0;
  const uint32_t order[] = {0};
  const ScFunctionOrder functions{order, 1};
  ASSERT_EQ(scSolveFlowForValues(0, &state, &functions, 2, &entrySet), 0);
  const uint32_t in[] = {0, 3, 0, 3, 3, 3};  // the set at each block's start
  for (uint32_t b = 0; b < 6; ++b) EXPECT_EQ(solved(0, b), in[b]) << b;
  EXPECT_EQ(boundary[0][1], 3u);  // what leaves the function
}

TEST_F(ScSolveTest, ValuesCrossACallThroughTheCalleeAndAroundAConditionalOne) {
  struct Case {
    uint32_t kind, opcodeWord, afterCall;
  } cases[] = {
      {15, 0, 0x2},        // through the callee only: its definition replaced ours
      {16, 0, 0x3},        // a conditional call: also around it
      {15, 0x20000, 0x3},  // a call that reads a condition
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Function 0: 0 -> 2 (defines d0) -> 3 (the call) -> 4 -> 1.
    // Function 1: 0 -> 2 (defines d1, kills d0) -> 1.
    graph(0, 5, {{0, 2}, {2, 3}, {3, 4}, {4, 1}}, {0, 2, 3, 4, 1}, {{0, 0}, {0, 0}, {1, 3}, {0, 0}, {0, 0}});
    graph(1, 3, {{0, 2}, {2, 1}}, {0, 2, 1}, {{0, 0}, {0, 0}, {2, 3}});
    scResetFunctionLinks(&state);
    callBlock(0, 3, 1, c.kind);
    blocks[0][3].firstMachineInstr->opcodeWord = c.opcodeWord;
    const uint32_t entrySet = 0;
    const uint32_t order[] = {0, 1};
    const ScFunctionOrder functions{order, 2};
    ASSERT_EQ(scSolveFlowForValues(0, &state, &functions, 2, &entrySet), 0);
    EXPECT_EQ(boundary[1][0], 0x1u);  // the callee's entry: d0 from the call site
    EXPECT_EQ(solved(1, 2), 0x1u);
    EXPECT_EQ(boundary[1][1], 0x2u);  // its exit: d1
    EXPECT_EQ(solved(0, 4), c.afterCall);
  }
}

TEST_F(ScSolveTest, BackwardAcrossACallTheCalleesEntryMeetsTheCallBlock) {
  // Function 0: 0 -> 2 -> 3 (the call) -> 4 (reads x) -> 1. Function 1 reads y.
  graph(0, 5, {{0, 2}, {2, 3}, {3, 4}, {4, 1}}, {1, 4, 3, 2, 0}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}});
  graph(1, 3, {{0, 2}, {2, 1}}, {1, 2, 0}, {{0, 0}, {0, 0}, {2, 2}});
  callBlock(0, 3, 1, 15);
  const uint32_t exitSet = 0;
  const uint32_t order[] = {0, 1};
  const ScFunctionOrder functions{order, 2};
  ASSERT_EQ(scSolveFlowForFunction(0, &state, &functions, 2, &exitSet), 0);
  EXPECT_EQ(solved(0, 3), 0x1u);    // x is live after the call
  EXPECT_EQ(boundary[1][1], 0x1u);  // and so at the callee's exit
  EXPECT_EQ(boundary[1][0], 0x3u);  // the callee reads y first
  EXPECT_EQ(solved(0, 2), 0x3u);    // before the call: the callee's entry
}

TEST_F(ScSolveTest, BackwardAConditionOtherThanNeverOrAlwaysAlsoPassesAroundTheCall) {
  // The callee writes x before anything reads it and reads y: through it
  // only y is live before the call; around a call that may not run, x too.
  struct Case {
    uint32_t condition, beforeCall;
  } cases[] = {{7, 0x2}, {0, 0x2}, {3, 0x3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    graph(0, 5, {{0, 2}, {2, 3}, {3, 4}, {4, 1}}, {1, 4, 3, 2, 0}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}});
    graph(1, 3, {{0, 2}, {2, 1}}, {1, 2, 0}, {{0, 0}, {0, 0}, {2, 3}});
    scResetFunctionLinks(&state);
    callBlock(0, 3, 1, 15);
    blocks[0][3].firstMachineInstr->conditionCode = c.condition;
    const uint32_t exitSet = 0;
    const uint32_t order[] = {0, 1};
    const ScFunctionOrder functions{order, 2};
    ASSERT_EQ(scSolveFlowForFunction(0, &state, &functions, 2, &exitSet), 0);
    EXPECT_EQ(boundary[1][0], 0x2u);
    EXPECT_EQ(solved(0, 2), c.beforeCall);
  }
}

TEST_F(ScSolveTest, OnlyEntryAndExitSettleAtOnce) {
  graph(0, 2, {{0, 1}}, {0, 1}, {{0, 0}, {0, 0}});
  const uint32_t entrySet = 0x5;
  const uint32_t order[] = {0};
  const ScFunctionOrder functions{order, 1};
  ASSERT_EQ(scSolveFlowForValues(0, &state, &functions, 3, &entrySet), 0);
  EXPECT_EQ(solved(0, 0), 0x5u);
  EXPECT_EQ(solved(0, 1), 0x5u);
  EXPECT_EQ(boundary[0][1], 0x5u);
}

TEST_F(ScSolveTest, InsideOneFunctionThePredecessorsOfTheStartBlockBeginFromTheStartSet) {
  // 2 -> 3 -> 4, 4 the start block; 2 reads x, 3 writes y, 4 reads z; w
  // (bit 3) is live where the start block begins.
  graph(0, 5, {{2, 3}, {3, 4}}, {2, 3, 4}, {{0, 0}, {0, 0}, {1, 1}, {0, 2}, {4, 4}});
  const uint32_t start = 0x8;
  ASSERT_EQ(scSolveFlowForBlocks(0, &state, visits[0], 3, 4, &start, 4), 0);
  EXPECT_EQ(solved(0, 4), 0x0u);
  EXPECT_EQ(solved(0, 3), 0xCu);
  EXPECT_EQ(solved(0, 2), 0xCu);
}

TEST_F(ScSolveTest, WithoutScratchSpaceNothingIsSolved) {
  graph(0, 6, kLoop, {0, 2, 3, 4, 5, 1}, {{0, 0}, {0, 0}, {1, 3}, {0, 0}, {2, 3}, {0, 0}});
  for (uint32_t b = 0; b < 6; ++b) sets[0][b][2] = 0xDEAD;
  const uint32_t set = 0;
  const uint32_t order[] = {0};
  const ScFunctionOrder functions{order, 1};
  host.failAt = host.requests + 1;
  EXPECT_EQ(scSolveFlowForValues(0, &state, &functions, 2, &set), static_cast<int32_t>(0x8007000E));
  host.failAt = host.requests + 1;
  EXPECT_EQ(scSolveFlowForFunction(0, &state, &functions, 2, &set), static_cast<int32_t>(0x8007000E));
  host.failAt = host.requests + 1;
  EXPECT_EQ(scSolveFlowForBlocks(0, &state, visits[0], 6, 2, &set, 3), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
  for (uint32_t b = 0; b < 6; ++b) EXPECT_EQ(solved(0, b), 0xDEADu) << b;
}

}  // namespace
}  // namespace zticd
