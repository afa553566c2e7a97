// The call graph of literal programs: call depths, recursion and its
// matrix, deep callers, reachability and the emptying of unreachable
// subroutines, the failure of the path stack, and the two function orders.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/ir/sc_call_graph.h"
#include "compiler/ir/sc_ir_lists.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

constexpr uint32_t kCall = 25, kCallNz = 26, kRet = 28, kLabel = 30, kMov = 1;
constexpr uint32_t kNone = 0xFFFFFFFFu;

class ScCallGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openTestState(host, &state, 0xFFFF0300), 0); }
  void TearDown() override {
    state.functions = nullptr;
    closeTestState(host, &state);
  }
  // n functions as the set-up leaves them: function f > 0 has label 100 + f.
  void functions(uint32_t n) {
    fns.assign(n, ScFunction{});
    rowWords = (n + 31) / 32;
    matrix.assign(n * rowWords, 0);
    for (uint32_t f = 0; f < n; ++f) {
      fns[f].label = f == 0 ? kNone : 100 + f;
      fns[f].minCallDepth = kNone;
      fns[f].maxCallDepth = 0;
      fns[f].callersHead = fns[f].calleesHead = -1;
      fns[f].recursionRow = &matrix[f * rowWords];
    }
    state.functions = fns.data();
    state.functionCount = n;
  }
  // Function f's list: a LABEL (subroutines), the calls, a MOV and a RET.
  void program(uint32_t f, const std::vector<std::pair<uint32_t, uint32_t>>& calls) {
    std::vector<uint32_t> ids;
    std::vector<uint32_t> labels;
    if (f != 0) {
      ids.push_back(kLabel);
      labels.push_back(0);
    }
    for (const auto& [id, callee] : calls) {
      ids.push_back(id);
      labels.push_back(100 + callee);
    }
    ids.push_back(kMov);
    labels.push_back(0);
    ids.push_back(kRet);
    labels.push_back(0);
    ScInstr* cursor = nullptr;
    for (size_t i = 0; i < ids.size(); ++i) {
      ASSERT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
      cursor->opcodeId = ids[i];
      cursor->operands[0].registerNumber = labels[i];
      cursor->blockIndex = 2;
      if (i == 0) fns[f].firstInstr = cursor;
    }
    fns[f].lastInstr = cursor;
  }
  bool rowHas(uint32_t f, uint32_t g) const { return matrix[f * rowWords + g / 32] >> (g % 32) & 1; }
  void expectListsCleared() {
    for (const ScFunction& fn : fns) {
      EXPECT_EQ(fn.callersHead, -1);
      EXPECT_EQ(fn.calleesHead, -1);
      EXPECT_EQ(fn.walkMark, 0u);
    }
    EXPECT_EQ(state.workspace->callEdgeCount, 0u);
  }
  ScTestHost host;
  ScCompileState state{};
  std::vector<ScFunction> fns;
  std::vector<uint32_t> matrix;
  uint32_t rowWords = 0;
};

TEST_F(ScCallGraphTest, DepthsFlagsAndRecursionOfLiteralPrograms) {
  struct Row {
    uint32_t minDepth, maxDepth, flags;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> calls;  // per function
    std::vector<Row> rows;
    uint32_t minRecursive;
  } cases[] = {
      {"no subroutines", {{}}, {{0, 0, 0x200}}, kNone},
      {"main calls A twice, A calls B",
       {{{kCall, 1}, {kCall, 1}}, {{kCall, 2}}, {}},
       {{0, 0, 0x200}, {1, 1, 0x200}, {2, 2, 0x200}},
       kNone},
      {"A calls itself and B",
       {{{kCall, 1}}, {{kCall, 1}, {kCall, 2}}, {}},
       {{0, 0, 0x210}, {1, kNone, 0x212}, {2, kNone, 0x200}},
       1},
      {"B and C call each other; C also from main",
       {{{kCall, 1}, {kCallNz, 3}}, {{kCall, 2}}, {{kCall, 3}}, {{kCall, 2}}},
       {{0, 0, 0x210}, {1, 1, 0x210}, {2, kNone, 0x212}, {1, kNone, 0x212}},
       1},
      {"a subroutine nothing calls", {{}, {}}, {{0, 0, 0x200}, {kNone, 0, 0}}, kNone},
      {"a call to a label no function has", {{{kCall, 7}}, {}}, {{0, 0, 0x200}, {kNone, 0, 0}}, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    functions(static_cast<uint32_t>(c.calls.size()));
    for (uint32_t f = 0; f < c.calls.size(); ++f) program(f, c.calls[f]);
    ASSERT_EQ(scAnalyseCallGraph(&state), 0);
    for (uint32_t f = 0; f < c.rows.size(); ++f) {
      EXPECT_EQ(fns[f].minCallDepth, c.rows[f].minDepth) << f;
      EXPECT_EQ(fns[f].maxCallDepth, c.rows[f].maxDepth) << f;
      EXPECT_EQ(fns[f].flags, c.rows[f].flags) << f;
    }
    EXPECT_EQ(state.workspace->minRecursiveDepth, c.minRecursive);
    expectListsCleared();
  }
}

TEST_F(ScCallGraphTest, TheRecursionMatrixMarksTheCallerOnTheCycle) {
  // A calls itself; B and C call each other.
  functions(4);
  program(0, {{kCall, 1}, {kCall, 2}});
  program(1, {{kCall, 1}});
  program(2, {{kCall, 3}});
  program(3, {{kCall, 2}});
  ASSERT_EQ(scAnalyseCallGraph(&state), 0);
  EXPECT_TRUE(rowHas(1, 1));   // A's own bit
  EXPECT_TRUE(rowHas(2, 3));   // B calls C on the cycle B, C, B
  EXPECT_FALSE(rowHas(0, 1));  // the main body is not on a cycle
  EXPECT_FALSE(rowHas(0, 2));
  EXPECT_FALSE(rowHas(3, 3));
  EXPECT_TRUE(rowHas(3, 2));  // and C calls B on the same cycle
  uint32_t set = 0;
  for (uint32_t w : matrix) set += __builtin_popcount(w);
  EXPECT_EQ(set, 3u);
}

TEST_F(ScCallGraphTest, RowsOfMoreThan32FunctionsUseTheirSecondWord) {
  functions(34);
  program(0, {{kCall, 32}});
  for (uint32_t f = 1; f < 34; ++f) program(f, f == 32 ? std::vector<std::pair<uint32_t, uint32_t>>{{kCall, 32}}
                                                        : std::vector<std::pair<uint32_t, uint32_t>>{});
  ASSERT_EQ(scAnalyseCallGraph(&state), 0);
  EXPECT_EQ(matrix[32 * 2 + 1], 0x1u);  // bit 32 % 32 of word 32 / 32
  EXPECT_EQ(matrix[32 * 2], 0u);
  EXPECT_EQ(fns[32].minCallDepth, 1u);
  EXPECT_EQ(state.workspace->minRecursiveDepth, 1u);
}

TEST_F(ScCallGraphTest, CallersOfFunctionsDeeperThan32CallsAreDeepCallers) {
  for (uint32_t deepest : {32u, 33u}) {
    SCOPED_TRACE(deepest);
    functions(deepest + 1);
    for (uint32_t f = 0; f < deepest; ++f) program(f, {{kCall, f + 1}});
    program(deepest, {});
    ASSERT_EQ(scAnalyseCallGraph(&state), 0);
    EXPECT_EQ(fns[deepest].maxCallDepth, deepest);
    for (uint32_t f = 0; f < deepest; ++f) EXPECT_EQ(fns[f].flags & 0x10, deepest == 33 ? 0x10u : 0u) << f;
    EXPECT_EQ(fns[deepest].flags & 0x10, 0u);
  }
}

TEST_F(ScCallGraphTest, ASubroutineNothingReachesKeepsOnlyItsFirstAndLastInstruction) {
  // B is called only by A, which nothing calls.
  functions(3);
  program(0, {});
  program(1, {{kCall, 2}});
  program(2, {});
  ScInstr* second = fns[1].firstInstr->next;
  ASSERT_EQ(scAnalyseCallGraph(&state), 0);
  for (uint32_t f : {1u, 2u}) {
    EXPECT_EQ(fns[f].flags & 0x200, 0u) << f;
    EXPECT_EQ(fns[f].firstInstr->next, fns[f].lastInstr) << f;
    EXPECT_EQ(fns[f].lastInstr->prev, fns[f].firstInstr) << f;
  }
  EXPECT_EQ(second->opcodeId, kCall);  // unlinked, not freed
  EXPECT_EQ(fns[0].firstInstr->next, fns[0].lastInstr);  // main: MOV, RET as it was
  EXPECT_EQ(fns[2].minCallDepth, kNone);                 // no path from the main body reached B
}

TEST_F(ScCallGraphTest, WithoutAPathStackTheListsAreClearedAndTheFailureReported) {
  functions(2);
  program(0, {{kCall, 1}});
  program(1, {});
  // Room for the edges first, so that the next request is the stack's.
  for (int i = 0; i < 4; ++i) ASSERT_GE(scNewCallEdge(&state), 0);
  state.workspace->callEdgeCount = 0;
  host.failAt = host.requests + 1;
  EXPECT_EQ(scAnalyseCallGraph(&state), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
  expectListsCleared();
}

TEST_F(ScCallGraphTest, OrdersListCallersFirstOrCalleesFirstOverLiveEdges) {
  functions(4);
  ASSERT_GE(scAddBlockEdge(&state, 0, 1, 2, 2), 0);
  ASSERT_GE(scAddBlockEdge(&state, 0, 2, 3, 3), 0);
  ASSERT_GE(scAddBlockEdge(&state, 1, 3, 2, 2), 0);
  ASSERT_GE(scAddBlockEdge(&state, 2, 3, 2, 2), 0);
  uint32_t out[8] = {};
  uint32_t count = 0;
  scCollectCallOrder(&state, 0, out, &count);
  EXPECT_EQ(std::vector<uint32_t>(out, out + count), (std::vector<uint32_t>{0, 2, 3, 1}));
  for (ScFunction& fn : fns) fn.walkMark = 0;
  // The call from 2 to 3 was found unreachable.
  state.workspace->callEdges[fns[2].calleesHead].dead = 1;
  count = 0;
  scVisitCallees(&state, 0, out, &count);
  EXPECT_EQ(std::vector<uint32_t>(out, out + count), (std::vector<uint32_t>{2, 3, 1, 0}));
  for (const ScFunction& fn : fns) EXPECT_EQ(fn.walkMark, 1u);
  scResetFunctionLinks(&state);
  for (const ScFunction& fn : fns) EXPECT_EQ(fn.callersHead & fn.calleesHead, -1);
  EXPECT_EQ(state.workspace->callEdgeCount, 0u);
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// Model-4 programs call with their own ids; the Direct3D-9 ids are other
// instructions there.
TEST(ScCallGraphModel4, ModelFourCallsUseTheirOwnIds) {
  ScTestHost host;
  ScCompileState state{};
  ASSERT_EQ(openTestState(host, &state, 0x00010040), 0);  // a model-4 vertex program
  ScFunction fns[3] = {};
  for (uint32_t f = 0; f < 3; ++f) {
    fns[f].label = f == 0 ? 0xFFFFFFFFu : 100 + f;
    fns[f].minCallDepth = 0xFFFFFFFFu;
    fns[f].callersHead = fns[f].calleesHead = -1;
  }
  state.functions = fns;
  state.functionCount = 3;
  // main: CALL (132) to 1, the Direct3D-9 CALL id (25) to 2, CALLC (133,
  // label in source 1) to 2, RET.
  const uint32_t ids[] = {132, 25, 133, 190};
  ScInstr* cursor = nullptr;
  for (uint32_t id : ids) {
    ASSERT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
    cursor->opcodeId = id;
    cursor->operands[0].registerNumber = id == 132 ? 101 : 102;
    if (id == 133) {
      cursor->operands[0].registerNumber = 0;
      cursor->operands[1].registerNumber = 102;
    }
    if (!fns[0].firstInstr) fns[0].firstInstr = cursor;
  }
  fns[0].lastInstr = cursor;
  ASSERT_EQ(scAnalyseCallGraph(&state), 0);
  EXPECT_EQ(fns[1].minCallDepth, 1u);
  EXPECT_EQ(fns[2].minCallDepth, 1u);  // reached by the CALLC only
  EXPECT_EQ(fns[1].flags & 0x200, 0x200u);
  EXPECT_EQ(fns[2].flags & 0x200, 0x200u);
  // Without the CALLC, function 2 is not called: a 25 is no call here.
  ScInstr* callc = fns[0].firstInstr->next->next;
  callc->opcodeId = 1;
  fns[1].minCallDepth = fns[2].minCallDepth = 0xFFFFFFFFu;
  ASSERT_EQ(scAnalyseCallGraph(&state), 0);
  EXPECT_EQ(fns[2].minCallDepth, 0xFFFFFFFFu);
  EXPECT_EQ(fns[2].flags & 0x200, 0u);
  state.functions = nullptr;
  closeTestState(host, &state);
}

}  // namespace
}  // namespace zticd
