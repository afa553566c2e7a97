// The function split of literal programs: function records and their
// flags, the call graph that the set-up gives them, small subroutines
// expanded at their call sites (plain, conditional and predicated calls,
// nested calls, the depth limit of 31 sites, the size rule and the
// statement totals), and the allocation failures.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/input/sc_program_scan.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

constexpr uint32_t kMov = 1, kCall = 25, kCallNz = 26, kRet = 28, kLabel = 30, kIf = 40, kEndIf = 43;
constexpr uint32_t kIf4 = 159, kEndIf4 = 149, kCall4 = 132, kCallC4 = 133, kRet4 = 190, kLabel4 = 172;
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);

// One source instruction: id, source-0 register (the label of a LABEL or a
// CALL, a tag of a MOV), source-1 register and type (a CALLNZ condition).
struct Row {
  uint32_t id, reg, reg1 = 0, type1 = 0;
};
using Listing = std::vector<std::pair<uint32_t, uint32_t>>;  // id, source-0 register

class ScFunctionSplit : public ::testing::Test {
 protected:
  void TearDown() override {
    if (open) closeTestState(host, &state);
  }
  void start(uint32_t version = 0xFFFE0300, uint32_t optionsA = kScExpandOption) {
    host.options.optionsA = optionsA;
    ASSERT_EQ(openTestState(host, &state, version), 0);
    open = true;
  }
  // Appends the rows; the function count the scan would give (1 + LABELs).
  uint32_t program(const std::vector<Row>& rows) {
    uint32_t count = 1;
    for (const Row& r : rows) {
      ScInstr* cursor = state.lastInstr;
      EXPECT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
      cursor->opcodeId = r.id;
      cursor->operands[0].registerNumber = r.reg;
      cursor->operands[1].registerNumber = r.reg1;
      cursor->operands[1].registerType = r.type1;
      if (r.id == kLabel || r.id == kLabel4) ++count;
    }
    return count;
  }
  int32_t split(const std::vector<Row>& rows) { return scSplitFunctions(&host.options, &state, program(rows)); }
  Listing listing() const {
    Listing out;
    for (const ScInstr* i = state.firstInstr; i; i = i->next) out.emplace_back(i->opcodeId, i->operands[0].registerNumber);
    return out;
  }
  Listing listingOf(uint32_t f) const {
    Listing out;
    const ScFunction& fn = state.functions[f];
    for (const ScInstr* i = fn.firstInstr; i; i = i->next) {
      out.emplace_back(i->opcodeId, i->operands[0].registerNumber);
      if (i == fn.lastInstr) break;
    }
    return out;
  }
  // A subroutine with `label` of `size` records: LABEL, MOVs tagged
  // label * 10 + k, RET.
  static std::vector<Row> subroutine(uint32_t label, uint32_t size, uint32_t labelId = kLabel,
                                     uint32_t retId = kRet) {
    std::vector<Row> rows{{labelId, label}};
    for (uint32_t k = 1; k + 1 < size; ++k) rows.push_back({kMov, label * 10 + k});
    rows.push_back({retId, 0});
    return rows;
  }
  static std::vector<Row> join(std::initializer_list<std::vector<Row>> parts) {
    std::vector<Row> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  bool open = false;
};

TEST_F(ScFunctionSplit, AProgramWithoutLabelsIsOneFunctionWithoutCallTables) {
  start();
  ASSERT_EQ(split({{kMov, 1}, {kMov, 2}, {kRet, 0}}), 0);
  EXPECT_EQ(state.functionCount, 1u);
  EXPECT_EQ(state.functions[0].firstInstr, state.firstInstr);
  EXPECT_EQ(state.functions[0].lastInstr, state.lastInstr);
  EXPECT_EQ(state.functions[0].label, 0xFFFFFFFFu);
  EXPECT_EQ(state.functions[0].flags & kScFunctionExpand, 0u);
  EXPECT_EQ(state.workspace->callEdges, nullptr);
  EXPECT_EQ(state.workspace->callMatrix, nullptr);
  // The set-up gives the main body its blocks, still without call tables.
  ASSERT_EQ(scBuildCallGraph(&state), 0);
  ASSERT_NE(state.functions[0].blocks, nullptr);
  EXPECT_EQ(state.functions[0].blockCapacity, 64u);
  EXPECT_EQ(state.workspace->callEdges, nullptr);
}

TEST_F(ScFunctionSplit, BoundsGiveEachFunctionItsListLabelAndFlags) {
  start(0xFFFE0300, 0);  // nothing expanded
  // main calls 7 and 8; 7 has two RETs and calls itself; 8 makes no calls.
  ASSERT_EQ(split({{kCall, 7},
                   {kCall, 8},
                   {kRet, 0},
                   {kLabel, 7},
                   {kCall, 7},
                   {kRet, 0},
                   {kRet, 0},
                   {kLabel, 8},
                   {kMov, 81},
                   {kRet, 0}}),
            0);
  ASSERT_EQ(state.functionCount, 3u);
  EXPECT_EQ(listingOf(0), (Listing{{kCall, 7}, {kCall, 8}, {kRet, 0}}));
  EXPECT_EQ(listingOf(1), (Listing{{kLabel, 7}, {kCall, 7}, {kRet, 0}, {kRet, 0}}));
  EXPECT_EQ(listingOf(2), (Listing{{kLabel, 8}, {kMov, 81}, {kRet, 0}}));
  EXPECT_EQ(state.functions[1].label, 7u);
  EXPECT_EQ(state.functions[2].label, 8u);
  EXPECT_EQ(state.functions[0].flags & 0x1FF, 0x30u);  // one RET, calls a deep caller
  EXPECT_EQ(state.functions[1].flags & 0x1FF, 0x92u);  // calls itself, several RETs, deep
  EXPECT_EQ(state.functions[2].flags & 0x1FF, 0x24u);  // no calls, one RET
  EXPECT_EQ(state.functions[1].callCount, 0u);  // the deep-call flag stopped the count
  // The call graph: blocks, edge table and matrix; the recursion makes
  // every caller of 7 a deep caller.
  for (uint32_t f = 0; f < 3; ++f) {
    ASSERT_NE(state.functions[f].blocks, nullptr);
    EXPECT_EQ(state.functions[f].blockCapacity, 64u);
    EXPECT_EQ(state.functions[f].blockCount, 0u);
    EXPECT_EQ(state.functions[f].blocks[0].flags & kScBlockValid, 1u);
    EXPECT_EQ(state.functions[f].blocks[1].flags & kScBlockValid, 1u);
    EXPECT_EQ(state.functions[f].blocks[2].flags & kScBlockValid, 0u);
    EXPECT_EQ(state.functions[f].recursionRow, state.workspace->callMatrix + f);
  }
  EXPECT_EQ(state.workspace->callEdgeCapacity, 12u);
  EXPECT_EQ(state.workspace->callEdgeCount, 0u);  // the analysis leaves the lists empty
  EXPECT_EQ(state.functions[1].maxCallDepth, 0xFFFFFFFFu);
  EXPECT_EQ(state.functions[2].maxCallDepth, 1u);
  EXPECT_EQ(state.functions[1].recursionRow[0], 0x2u);
  EXPECT_EQ(state.functions[0].flags & kScFunctionDeepCall, kScFunctionDeepCall);
}

TEST_F(ScFunctionSplit, CallsAreCountedPerCallee) {
  start(0xFFFE0300, 0);
  ASSERT_EQ(split(join({{{kCall, 7}, {kCall, 7}, {kCallNz, 7, 0, 14}, {kCallNz, 8, 0, 19}, {kRet, 0}},
                        subroutine(7, 3),
                        subroutine(8, 3)})),
            0);
  ASSERT_EQ(state.functionCount, 3u);
  EXPECT_EQ(state.functions[1].callCount, 2u);
  EXPECT_EQ(state.functions[1].conditionalCallCount, 1u);
  EXPECT_EQ(state.functions[1].flags & kScFunctionCalledTwice, kScFunctionCalledTwice);
  EXPECT_EQ(state.functions[2].callCount + state.functions[2].conditionalCallCount, 0u);
  EXPECT_EQ(state.functions[2].flags & (kScFunctionPredicatedCall | kScFunctionCalledTwice), kScFunctionPredicatedCall);
  EXPECT_EQ(state.functions[0].flags & kScFunctionNoCalls, 0u);
  EXPECT_EQ(state.functions[1].flags & kScFunctionNoCalls, kScFunctionNoCalls);
  // The predicated CALLNZ became a predicated CALL.
  const ScInstr* predicated = state.firstInstr->next->next->next;
  EXPECT_EQ(predicated->opcodeId, kCall);
  EXPECT_EQ(predicated->operandFlags, 8u);
  EXPECT_EQ(predicated->predicateFlags, 1u);
}

TEST_F(ScFunctionSplit, SmallSubroutinesAreExpandedAtEverySite) {
  struct Case {
    const char* what;
    uint32_t size, optionsA, functions;
  } cases[] = {
      {"5 records, two calls: (5 - 1) x 2 = 8", 5, kScExpandOption, 1},
      {"11 records, two calls: 10 x 2 = 20", 11, kScExpandOption, 1},
      {"12 records, two calls: 11 x 2 = 22 > 20", 12, kScExpandOption, 2},
      {"expansion off", 5, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0xFFFE0300, c.optionsA);
    ASSERT_EQ(split(join({{{kMov, 1}, {kCall, 7}, {kMov, 2}, {kCall, 7}, {kRet, 0}}, subroutine(7, c.size)})), 0);
    EXPECT_EQ(state.functionCount, c.functions);
    if (c.functions == 1) {
      Listing want{{kMov, 1}};
      for (uint32_t k = 1; k + 1 < c.size; ++k) want.emplace_back(kMov, 70 + k);
      want.emplace_back(kMov, 2);
      for (uint32_t k = 1; k + 1 < c.size; ++k) want.emplace_back(kMov, 70 + k);
      want.emplace_back(kRet, 0);
      EXPECT_EQ(listing(), want);
      EXPECT_EQ(state.functions[0].firstInstr, state.firstInstr);
      EXPECT_EQ(state.functions[0].lastInstr, state.lastInstr);
      // Two copies, not one record twice.
      std::vector<const ScInstr*> records;
      for (const ScInstr* i = state.firstInstr; i; i = i->next) records.push_back(i);
      EXPECT_NE(records[1], records[c.size]);
    }
    closeTestState(host, &state);
    state = ScCompileState{};
    open = false;
  }
}

TEST_F(ScFunctionSplit, ASubroutineWithTwoReturnsIsNeverExpanded) {
  start();
  ASSERT_EQ(split({{kCall, 7}, {kRet, 0}, {kLabel, 7}, {kMov, 71}, {kRet, 0}, {kRet, 0}}), 0);
  EXPECT_EQ(state.functionCount, 2u);
  EXPECT_EQ(listing(), (Listing{{kCall, 7}, {kRet, 0}, {kLabel, 7}, {kMov, 71}, {kRet, 0}, {kRet, 0}}));
}

TEST_F(ScFunctionSplit, ASubroutineReturningOnlyConditionallyIsNotExpanded) {
  start(0x00010040);
  // One RET count, but from RETC: copied into the caller it would return
  // from the caller.
  ASSERT_EQ(split({{kCall4, 7}, {kRet4, 0}, {kLabel4, 7}, {kMov, 71}, {191, 0}, {kMov, 72}}), 0);
  EXPECT_EQ(state.functionCount, 2u);
  EXPECT_EQ(state.functions[1].flags & kScFunctionOneReturn, kScFunctionOneReturn);
  EXPECT_EQ(state.functions[1].flags & kScFunctionExpand, 0u);
}

TEST_F(ScFunctionSplit, ConditionalAndPredicatedCallsBecomeIfBodyEndIf) {
  start();
  ASSERT_EQ(split(join({{{kCallNz, 7, 0, 14}, {kCallNz, 7, 3, 19}, {kRet, 0}}, subroutine(7, 3)})), 0);
  EXPECT_EQ(state.functionCount, 1u);
  EXPECT_EQ(listing(), (Listing{{kIf, 0}, {kMov, 71}, {kEndIf, 0}, {kIf, 3}, {kMov, 71}, {kEndIf, 0}, {kRet, 0}}));
  // IF b0: the CALLNZ's condition; IF p0: the predicate register.
  const ScInstr* onBool = state.firstInstr;
  EXPECT_EQ(onBool->operandFlags, 8u);
  EXPECT_EQ(onBool->operands[0].registerType, 14u);
  const ScInstr* onPredicate = onBool->next->next->next;
  EXPECT_EQ(onPredicate->operands[0].registerType, 19u);
  EXPECT_EQ(onPredicate->operands[0].registerNumber, 3u);
  EXPECT_EQ(onPredicate->operands[0].modifier, 0u);
}

TEST_F(ScFunctionSplit, ANegatedPredicateGivesTheNotModifier) {
  start();
  program(join({{{kCallNz, 7, 0x4000, 19}, {kRet, 0}}, subroutine(7, 3)}));
  state.firstInstr->operands[1].modifier = 13;
  state.firstInstr->operands[1].selector[0] = 2;  // .z
  ASSERT_EQ(scSplitFunctions(&host.options, &state, 2), 0);
  const ScInstr* open = state.firstInstr;
  EXPECT_EQ(open->opcodeId, kIf);
  EXPECT_EQ(open->operands[0].modifier, 13u);
  EXPECT_EQ(open->operands[0].registerNumber, 0x4000u);
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(open->operands[0].selector[c], 2u);
}

TEST_F(ScFunctionSplit, NestedCallsAreExpandedInsideTheExpandedBody) {
  start();
  ASSERT_EQ(split({{kCall, 7},
                   {kRet, 0},
                   {kLabel, 7},
                   {kMov, 71},
                   {kCallNz, 8, 0, 14},
                   {kMov, 72},
                   {kRet, 0},
                   {kLabel, 8},
                   {kMov, 81},
                   {kRet, 0}}),
            0);
  EXPECT_EQ(state.functionCount, 1u);
  EXPECT_EQ(listing(), (Listing{{kMov, 71}, {kIf, 0}, {kMov, 81}, {kEndIf, 0}, {kMov, 72}, {kRet, 0}}));
}

TEST_F(ScFunctionSplit, Model4CallsUseTheirOwnIdsAndTheConditionOfSourceZero) {
  start(0x00010040);
  program(join({{{kCallC4, 0, 7}, {kCall4, 7}, {kRet4, 0}}, subroutine(0, 3, kLabel4, kRet4)}));
  // CALLC names its label in source 1 and its condition in source 0.
  ScInstr* callc = state.firstInstr;
  callc->operands[0].registerNumber = 5;
  callc->operands[0].registerType = 0;
  callc->operands[1].registerNumber = 7;
  callc->opcodeControls = 0x80;
  state.lastInstr->prev->prev->operands[0].registerNumber = 7;  // the LABEL
  ASSERT_EQ(scSplitFunctions(&host.options, &state, 2), 0);
  EXPECT_EQ(state.functionCount, 1u);
  EXPECT_EQ(listing(), (Listing{{kIf4, 5}, {kMov, 1}, {kEndIf4, 0}, {kMov, 1}, {kRet4, 0}}));
  EXPECT_EQ(state.firstInstr->opcodeControls, 0x80u);
}

// A chain main -> 1 -> 2 -> ... -> n of subroutines called once each.
std::vector<Row> chain(uint32_t n) {
  std::vector<Row> rows{{kCall, 1}, {kRet, 0}};
  for (uint32_t f = 1; f <= n; ++f) {
    rows.push_back({kLabel, f});
    rows.push_back({kMov, 1000 + f});
    if (f < n) rows.push_back({kCall, f + 1});
    rows.push_back({kRet, 0});
  }
  return rows;
}

TEST_F(ScFunctionSplit, ExpansionStopsAtThirtyOneNestedSites) {
  struct Case {
    uint32_t subroutines, functions;
  } cases[] = {
      {31, 1},   // every site below depth 31
      {32, 2},   // the call at depth 31 stays: subroutine 32 remains a function
      {33, 34},  // a call path deeper than 32: nothing is expanded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subroutines);
    start();
    ASSERT_EQ(split(chain(c.subroutines)), 0);
    EXPECT_EQ(state.functionCount, c.functions);
    if (c.functions == 2) {
      Listing want;
      for (uint32_t f = 1; f <= 31; ++f) want.emplace_back(kMov, 1000 + f);
      want.emplace_back(kCall, 32);
      want.emplace_back(kRet, 0);
      EXPECT_EQ(listingOf(0), want);
      EXPECT_EQ(listingOf(1), (Listing{{kLabel, 32}, {kMov, 1032}, {kRet, 0}}));
      EXPECT_EQ(state.functions[1].label, 32u);
      EXPECT_EQ(state.functions[1].flags & kScFunctionNoCalls, kScFunctionNoCalls);
    }
    closeTestState(host, &state);
    state = ScCompileState{};
    open = false;
  }
}

// Model 4: a subroutine of `ifs` IF statements (each IF .. ENDIF).
std::vector<Row> ifSubroutine(uint32_t label, uint32_t ifs) {
  std::vector<Row> rows{{kLabel4, label}};
  for (uint32_t k = 0; k < ifs; ++k) {
    rows.push_back({kIf4, 0});
    rows.push_back({kEndIf4, 0});
  }
  rows.push_back({kRet4, 0});
  return rows;
}

TEST_F(ScFunctionSplit, StatementTotalsLimitTheExpansion) {
  struct Case {
    const char* what;
    std::vector<uint32_t> ifs;  // per subroutine
    uint32_t functions;
  } cases[] = {
      {"40 + 23 = 63 IFs", {40, 23}, 1},
      {"40 + 24 = 64 IFs: the second stays and no list is rebuilt", {40, 24}, 3},
      {"the totals restart at the one that stays", {40, 24, 39}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0x00010040);
    std::vector<Row> rows;
    for (uint32_t f = 1; f <= c.ifs.size(); ++f) rows.push_back({kCall4, f});
    rows.push_back({kRet4, 0});
    for (uint32_t f = 1; f <= c.ifs.size(); ++f) {
      const std::vector<Row> sub = ifSubroutine(f, c.ifs[f - 1]);
      rows.insert(rows.end(), sub.begin(), sub.end());
    }
    ASSERT_EQ(split(rows), 0);
    EXPECT_EQ(state.functionCount, c.functions);
    closeTestState(host, &state);
    state = ScCompileState{};
    open = false;
  }
}

TEST_F(ScFunctionSplit, EveryFailedAllocationReportsOutOfMemoryAndLeavesNothing) {
  // Requests: the function array, three block arrays, the edge table, the
  // matrix, the path stack of the analysis.
  for (uint32_t fail = 1; fail <= 7; ++fail) {
    SCOPED_TRACE(fail);
    start(0xFFFE0300, 0);
    const uint32_t count = program(join({{{kCall, 7}, {kRet, 0}}, subroutine(7, 3), subroutine(8, 3)}));
    const uint32_t before = host.requests;
    host.failAt = before + fail;
    EXPECT_EQ(scSplitFunctions(&host.options, &state, count), kOutOfMemory);
    EXPECT_EQ(state.functions, nullptr);
    EXPECT_EQ(state.functionCount, 0u);
    EXPECT_EQ(state.workspace->callEdges, nullptr);
    host.failAt = 0;
    closeTestState(host, &state);
    EXPECT_EQ(host.liveBlocksExcept(state.constantBuffers, state.swizzleSlots), 0u);
    state = ScCompileState{};
    open = false;
  }
}

TEST_F(ScFunctionSplit, ASecondSetUpReplacesTheFirstAndTheResetClearsBlocks) {
  start(0xFFFE0300, 0);
  ASSERT_EQ(split(join({{{kCall, 7}, {kRet, 0}}, subroutine(7, 3)})), 0);
  const uint32_t live = host.live.size();
  ASSERT_EQ(scBuildCallGraph(&state), 0);
  // Two functions: an edge table of 8 records and a matrix of one word a row.
  EXPECT_EQ(state.workspace->callEdgeCapacity, 8u);
  ASSERT_NE(state.workspace->callMatrix, nullptr);
  EXPECT_EQ(state.functions[1].recursionRow, state.workspace->callMatrix + 1);
  EXPECT_EQ(host.live.size(), live);  // the first set-up's blocks were freed
  for (uint32_t f = 0; f < 2; ++f) ASSERT_EQ(scBuildBlocks(&state, f), 0);
  EXPECT_EQ(state.functions[0].blocks[2].flags & kScBlockValid, 1u);
  EXPECT_NE(state.workspace->callEdgeCount, 0u);  // the block build records the call
  scResetBlockLists(&state);
  for (uint32_t f = 0; f < 2; ++f) EXPECT_EQ(state.functions[f].blocks[2].flags & kScBlockValid, 0u);
  EXPECT_EQ(state.functions[0].calleesHead, -1);
  EXPECT_EQ(state.functions[1].callersHead, -1);
  EXPECT_EQ(state.workspace->callEdgeCount, 0u);
}

}  // namespace
}  // namespace zticd
