// Source-level rewrites: SQRT followed by a division by it in model-4
// programs, NRM expansion and SUB to ADD in models 1-3.
#include "compiler/sc_source_rewrites.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "compiler/sc_blocks.h"
#include "compiler/sc_call_graph.h"
#include "compiler/sc_ir_lists.h"
#include "compiler/sc_program_scan.h"
#include "sc_test_host.h"

namespace zticd {
namespace {

constexpr uint32_t kAdd = 2, kSub = 3, kMul = 5, kRsq = 7, kDp3 = 8, kNrm = 36, kMov = 1;
constexpr uint32_t kDiv = 142, kMul4 = 184, kRsq4 = 196, kSqrt = 203, kMov4 = 182, kIf4 = 159, kEndIf4 = 149;

struct Src {
  uint32_t number, type, selectors, modifier;  // selectors packed 2 bits each, x first
};
constexpr uint32_t kXyzw = 0xE4, kXxxx = 0x00;

class ScSourceRewrites : public ::testing::Test {
 protected:
  void TearDown() override {
    if (open) closeTestState(host, &state);
  }
  void start(uint32_t version) {
    if (open) closeTestState(host, &state);
    state = ScCompileState{};
    cursor = nullptr;
    ASSERT_EQ(openTestState(host, &state, version), 0);
    open = true;
  }
  ScInstr* add(uint32_t id, uint32_t result, uint32_t mask, std::vector<Src> sources, uint32_t resultType = 0) {
    EXPECT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
    cursor->opcodeId = id;
    cursor->operandFlags = 1;
    cursor->result[0].registerNumber = result;
    cursor->result[0].registerType = resultType;
    cursor->result[0].writeMask = mask;
    for (uint32_t k = 0; k < sources.size(); ++k) {
      cursor->operandFlags |= 1u << (3 + k);
      ScOperand& op = cursor->operands[k];
      op.registerNumber = sources[k].number;
      op.registerType = sources[k].type;
      op.modifier = sources[k].modifier;
      for (uint32_t c = 0; c < 4; ++c) op.selector[c] = sources[k].selectors >> (2 * c) & 3;
    }
    return cursor;
  }
  ScInstr* flow(uint32_t id) {
    ScInstr* i = add(id, 0, 0, {{1, 0, kXxxx, 0}});
    i->operandFlags &= ~1u;
    return i;
  }
  void blocks() {
    ASSERT_EQ(scSplitFunctions(&host.options, &state, 1), 0);
    ASSERT_EQ(scBuildCallGraph(&state), 0);
    ASSERT_EQ(scBuildBlocks(&state, 0), 0);
  }
  std::vector<uint32_t> ids() const {
    std::vector<uint32_t> out;
    for (const ScInstr* i = state.firstInstr; i; i = i->next) out.push_back(i->opcodeId);
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  ScInstr* cursor = nullptr;
  bool open = false;
};

TEST_F(ScSourceRewrites, ADivisionByASquareRootBecomesAProductWithItsReciprocal) {
  struct Case {
    const char* what;
    bool readAgain, otherSelect, numeratorIsRoot, writtenBetween;
    std::vector<uint32_t> after;
  } cases[] = {
      {"SQRT r0.x, r1.x then DIV r2, r3, r0.xxxx", false, false, false, false, {kRsq4, kMul4, kMov4}},
      {"a second reader of r0.x keeps both", true, false, false, false, {kSqrt, kDiv, kMov4}},
      {"source 1 selecting another component", false, true, false, false, {kSqrt, kDiv, kMov4}},
      {"the numerator is the root too", false, false, true, false, {kSqrt, kDiv, kMov4}},
      {"r0.x written before the division", false, false, false, true, {kSqrt, kMov4, kDiv, kMov4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(0xFFFF0400);
    add(kSqrt, 0, 0x1, {{1, 0, kXxxx, 0}});
    if (c.writtenBetween) add(kMov4, 0, 0x1, {{5, 0, kXxxx, 0}});
    add(kDiv, 2, 0xF, {{c.numeratorIsRoot ? 0u : 3u, 0, c.numeratorIsRoot ? kXxxx : kXyzw, 0},
                       {0, 0, c.otherSelect ? 0x55u : kXxxx, 0}});
    add(kMov4, 4, 0xF, {{c.readAgain ? 0u : 2u, 0, kXxxx, 0}});
    blocks();
    ASSERT_EQ(scRewriteSqrtDiv(&state), 0);
    EXPECT_EQ(ids(), c.after);
  }
  // Inside a loop the root may be read on the next iteration: the end of
  // the block answers "possibly", and both stay.
  start(0xFFFF0400);
  flow(176);
  add(kSqrt, 0, 0x1, {{1, 0, kXxxx, 0}});
  add(kDiv, 2, 0xF, {{3, 0, kXyzw, 0}, {0, 0, kXxxx, 0}});
  flow(150);
  add(kMov4, 4, 0xF, {{2, 0, kXyzw, 0}});
  blocks();
  ASSERT_EQ(scRewriteSqrtDiv(&state), 0);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{176, kSqrt, kDiv, 150, kMov4}));
  EXPECT_EQ(state.workspace->loopDepth, 0u);  // the counter is restored
  // After the block the loop's end begins, the counting is back at the top
  // level.
  start(0xFFFF0400);
  flow(176);
  add(kMov4, 4, 0xF, {{2, 0, kXyzw, 0}});
  flow(150);
  flow(kIf4);
  add(kSqrt, 0, 0x1, {{1, 0, kXxxx, 0}});
  add(kDiv, 2, 0xF, {{3, 0, kXyzw, 0}, {0, 0, kXxxx, 0}});
  flow(kEndIf4);
  blocks();
  ASSERT_EQ(scRewriteSqrtDiv(&state), 0);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{176, kMov4, 150, kIf4, kRsq4, kMul4, kEndIf4}));
  // Models below 4 are left alone.
  start(0xFFFF0300);
  add(kSqrt, 0, 0x1, {{1, 0, kXxxx, 0}});
  add(kDiv, 2, 0xF, {{3, 0, kXyzw, 0}, {0, 0, kXxxx, 0}});
  add(kMov4, 4, 0xF, {{2, 0, kXyzw, 0}});
  blocks();
  ASSERT_EQ(scRewriteSqrtDiv(&state), 0);
  EXPECT_EQ(ids(), (std::vector<uint32_t>{kSqrt, kDiv, kMov4}));
}

TEST_F(ScSourceRewrites, ReadsAfterAnInstructionFollowTheBlockThenTheProgram) {
  start(0xFFFF0300);
  add(kMov, 0, 0x3, {{1, 0, kXyzw, 0}});
  ScInstr* overX = add(kMov, 0, 0x1, {{2, 0, kXyzw, 0}});  // overwrites x
  ScInstr* readY = add(kMov, 3, 0x1, {{0, 0, 0x55, 0}});  // reads y
  flow(40);                                  // if: the next block starts after it
  add(kMov, 4, 0xF, {{0, 0, kXxxx, 0}});    // a later block reads x
  blocks();
  const ScInstr* end = state.functions[0].blocks[kScFirstCodeBlock].lastInstr;
  // The instruction's own write counts as overwriting.
  EXPECT_EQ(scIsReadLater(overX, 0x1, &state, end, 0, 0), 0u);
  EXPECT_EQ(scIsReadLater(overX, 0x2, &state, end, 0, 0), 1u);  // y is read in the block
  EXPECT_EQ(scIsReadLater(overX, 0x3, &state, end, 0, 0), 1u);
  EXPECT_EQ(scIsReadLater(overX, 0xF, &state, end, 9, 0), 0u);  // r9 is read nowhere
  // After the last read of y in the block: the later block reads only x.
  EXPECT_EQ(scIsReadLater(readY, 0x2, &state, end, 0, 0), 0u);
  EXPECT_EQ(scIsReadLater(readY, 0x1, &state, end, 0, 0), 1u);
  EXPECT_EQ(scIsReadLater(readY, 0x0, &state, end, 0, 0), 0u);
  // Inside a loop the block's end answers "possibly".
  state.workspace->loopDepth = 1;
  EXPECT_EQ(scIsReadLater(readY, 0x1, &state, end, 0, 0), 255u);
  state.workspace->loopDepth = 0;
}

TEST_F(ScSourceRewrites, NrmExpandsIntoDotProductReciprocalRootAndProduct) {
  for (const uint32_t version : {0xFFFF0200u, 0xFFFE0300u}) {
    SCOPED_TRACE(version);
    start(version);
    ScInstr* nrm = add(kNrm, 0, 0xF, {{1, 0, 0x1B, 1}});  // NRM r0, -r1.wzyx
    nrm->result[0].modifiers = 1;
    add(kMov, 2, 0xF, {{0, 0, kXyzw, 0}});
    blocks();
    ASSERT_EQ(scRewriteTwoSourceOps(&state), 0);
    // The compile's first two temporaries.
    const uint32_t h = 4096, m = 4097;
    ASSERT_EQ(ids(), (std::vector<uint32_t>{kDp3, kRsq, kMul, kMov}));
    const ScInstr* dp = state.firstInstr;
    const ScInstr* rsq = dp->next;
    EXPECT_EQ(dp->result[0].registerNumber, m);
    EXPECT_EQ(dp->result[0].writeMask, 0x1u);
    EXPECT_EQ(dp->result[0].registerType, 0u);
    EXPECT_EQ(rsq->result[0].registerType, 0u);
    EXPECT_EQ(rsq->result[0].writeMask, 0x1u);
    EXPECT_EQ(rsq->operands[0].registerType, 0u);
    EXPECT_EQ(nrm->operands[1].registerType, 0u);
    for (uint32_t k = 0; k < 2; ++k) {
      EXPECT_EQ(dp->operands[k].registerNumber, 1u);
      EXPECT_EQ(dp->operands[k].modifier, 0u);
      EXPECT_EQ(dp->operands[k].selector[0], 3u);
    }
    EXPECT_EQ(rsq->result[0].registerNumber, h);
    EXPECT_EQ(rsq->operands[0].registerNumber, m);
    EXPECT_EQ(nrm->operandFlags, 25u);
    EXPECT_EQ(nrm->operands[0].modifier, 1u);  // the product keeps the source as it was
    EXPECT_EQ(nrm->operands[1].registerNumber, h);
    EXPECT_EQ(nrm->operands[1].selector[3], 0u);
    EXPECT_EQ(nrm->result[0].modifiers, 1u);
    EXPECT_EQ(state.functions[0].firstInstr, dp);
    EXPECT_EQ(state.functions[0].blocks[kScFirstCodeBlock].firstInstr, dp);
  }
}

TEST_F(ScSourceRewrites, SubBecomesAddWithItsSecondSourceNegated) {
  // source-1 modifier before, after (-1: the SUB stays)
  const std::vector<std::pair<uint32_t, int32_t>> rows = {
      {0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, 5}, {5, 4}, {7, 8}, {8, 7}, {11, 12}, {12, 11}, {6, 14}, {14, 6},
      {9, -1}, {10, -1}, {13, -1}, {0x7FFFFFFF, -1}};
  for (const auto& [before, after] : rows) {
    SCOPED_TRACE(before);
    start(0xFFFF0200);
    ScInstr* sub = add(kSub, 0, 0xF, {{1, 0, kXyzw, 0}, {2, 0, kXyzw, before}});
    blocks();
    ASSERT_EQ(scRewriteTwoSourceOps(&state), 0);
    EXPECT_EQ(sub->opcodeId, after < 0 ? kSub : kAdd);
    EXPECT_EQ(sub->operands[1].modifier, after < 0 ? before : static_cast<uint32_t>(after));
    EXPECT_EQ(sub->operands[0].modifier, 0u);
  }
  // Geometry and model-4 programs are left alone.
  for (const uint32_t version : {0xFFFD0400u, 0xFFFF0400u}) {
    start(version);
    ScInstr* sub = add(kSub, 0, 0xF, {{1, 0, kXyzw, 0}, {2, 0, kXyzw, 0}});
    blocks();
    ASSERT_EQ(scRewriteTwoSourceOps(&state), 0);
    EXPECT_EQ(sub->opcodeId, kSub);
  }
}

}  // namespace
}  // namespace zticd
