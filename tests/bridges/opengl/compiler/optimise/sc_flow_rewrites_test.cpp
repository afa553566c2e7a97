// Control-flow rewrites over machine-level blocks: if structures with an
// empty part, tail calls, loop inversion and jump threading, each with the
// cases where it must leave the program as it is.
#include "compiler/optimise/sc_flow_rewrites.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

constexpr uint32_t kPlain = 0x82000001;
constexpr uint32_t kFlow = 0x81000001;
constexpr uint32_t kEndWord = 0x80201F90;
constexpr uint32_t kReturn = 0x8100102D;

class ScFlowRewritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFD0400), 0);
    std::memset(functions, 0, sizeof functions);
    for (uint32_t f = 0; f < 3; ++f) {
      void* memory = nullptr;
      ASSERT_EQ(scAllocMemory(64 * sizeof(ScBlock), &memory, &host.options), 0);
      std::memset(memory, 0, 64 * sizeof(ScBlock));
      functions[f].blocks = static_cast<ScBlock*>(memory);
      functions[f].blockCapacity = 64;
      functions[f].callersHead = functions[f].calleesHead = -1;
      functions[f].label = f == 0 ? 0xFFFFFFFFu : 7 + f;
    }
    state.functions = functions;
    state.functionCount = 3;
  }
  void TearDown() override {
    for (ScFunction& fn : functions) {
      void* memory = fn.blocks;
      scFreeMemory(&memory, &host.options);
    }
    state.functions = nullptr;
    closeTestState(host, &state);
  }
  struct W {
    uint32_t word, kind, condition = kScConditionAlways;
  };
  std::vector<ScMachineInstr*> machine(uint32_t f, const std::vector<W>& words) {
    std::vector<ScMachineInstr*> out;
    ScMachineInstr* cursor = nullptr;
    for (const W& w : words) {
      EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
      cursor->opcodeWord = w.word;
      cursor->controlKind = w.kind;
      cursor->conditionCode = w.condition;
      cursor->functionIndex = f;
      cursor->blockIndex = 2;
      cursor->result.registerCode = static_cast<uint32_t>(out.size());  // the instruction's number
      out.push_back(cursor);
    }
    functions[f].firstMachine = out.front();
    functions[f].lastMachine = out.back();
    return out;
  }
  static void jump(ScMachineInstr* from, ScMachineInstr* to) {
    from->linkTarget = to;
    ++to->useCount;
  }
  void graph(uint32_t f) {
    ASSERT_EQ(scBuildMachineBlocks(&state, f, 0), 0);
    ASSERT_EQ(scBuildBlockGraph(&state, f), 0);
  }
  // The numbers of the instructions left, in order.
  std::vector<uint32_t> order(uint32_t f) const {
    std::vector<uint32_t> out;
    for (const ScMachineInstr* m = functions[f].firstMachine; m; m = m == functions[f].lastMachine ? nullptr : m->next)
      out.push_back(m->result.registerCode);
    return out;
  }
  ScBlock& block(uint32_t f, uint32_t b) { return functions[f].blocks[b]; }
  ScTestHost host;
  ScCompileState state{};
  ScFunction functions[3];
};

TEST_F(ScFlowRewritesTest, IfStructuresWithAnEmptyPartAreSimplified) {
  {
    SCOPED_TRACE("an empty else-part loses its else jump");
    // 0 mov, 1 if -> 4, 2 mov, 3 else -> 4, 4 mov, 5 end
    auto m = machine(0, {{kPlain, 0}, {kFlow, 1, 3}, {kPlain, 0}, {kFlow, 5}, {kPlain, 0}, {kEndWord, 21}});
    jump(m[1], m[4]);
    jump(m[3], m[4]);
    graph(0);
    ASSERT_EQ(scRewriteIfBlocks(&state), 0);
    EXPECT_EQ(order(0), (std::vector<uint32_t>{0, 1, 2, 4, 5}));
    EXPECT_EQ(m[1]->conditionCode, 3u);
    EXPECT_EQ(m[1]->linkTarget, m[4]);
    EXPECT_EQ(m[4]->useCount, 1u);
    EXPECT_EQ(block(0, 3).controlKind, 0u);  // the then-part's block ends with its mov now
    EXPECT_EQ(block(0, 3).flags & kScBlockRemoved, 0u);
  }
  {
    SCOPED_TRACE("an empty then-part: the if on the negated condition runs the else-part");
    // 0 mov, 1 if(greater or equal) -> 3, 2 else -> 4, 3 mov, 4 mov, 5 end
    auto m = machine(0, {{kPlain, 0}, {kFlow, 1, 3}, {kFlow, 5}, {kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
    jump(m[1], m[3]);
    jump(m[2], m[4]);
    graph(0);
    const int32_t join = m[4]->blockIndex;
    ASSERT_EQ(scRewriteIfBlocks(&state), 0);
    EXPECT_EQ(order(0), (std::vector<uint32_t>{0, 1, 3, 4, 5}));
    EXPECT_EQ(m[1]->conditionCode, 4u);  // less
    EXPECT_EQ(m[1]->linkTarget, m[4]);
    EXPECT_EQ(m[1]->targetBlock, join);
    EXPECT_EQ(m[3]->useCount, 0u);
    EXPECT_EQ(m[4]->useCount, 1u);
    EXPECT_EQ(block(0, 2).successors[0], static_cast<int32_t>(m[3]->blockIndex));
    EXPECT_EQ(block(0, 2).successors[1], join);
    EXPECT_EQ(block(0, 3).flags & kScBlockRemoved, kScBlockRemoved);  // the else jump's block
  }
  {
    SCOPED_TRACE("both parts empty: the if goes and its blocks merge");
    // 0 mov, 1 if -> 3, 2 else -> 3, 3 mov, 4 end
    auto m = machine(0, {{kPlain, 0}, {kFlow, 1, 3}, {kFlow, 5}, {kPlain, 0}, {kEndWord, 21}});
    jump(m[1], m[3]);
    jump(m[2], m[3]);
    graph(0);
    const uint32_t t = m[3]->blockIndex;
    ASSERT_EQ(scRewriteIfBlocks(&state), 0);
    EXPECT_EQ(order(0), (std::vector<uint32_t>{0, 3, 4}));
    EXPECT_EQ(m[3]->useCount, 0u);
    EXPECT_EQ(block(0, t).firstMachineInstr, m[0]);
    EXPECT_EQ(block(0, 2).flags & kScBlockRemoved, kScBlockRemoved);
    EXPECT_EQ(block(0, 0).successors[0], static_cast<int32_t>(t));
  }
  {
    SCOPED_TRACE("an if with nothing before its target");
    // 0 mov, 1 if -> 2, 2 mov, 3 end
    auto m = machine(0, {{kPlain, 0}, {kFlow, 1, 3}, {kPlain, 0}, {kEndWord, 21}});
    jump(m[1], m[2]);
    graph(0);
    ASSERT_EQ(scRewriteIfBlocks(&state), 0);
    EXPECT_EQ(order(0), (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(m[2]->useCount, 0u);
  }
}

TEST_F(ScFlowRewritesTest, IfStructuresWithBothPartsOrWithoutAnElseStay) {
  {
    // 0 if -> 2, 1 mov, 2 mov, 3 end: a then-part and no else.
    auto m = machine(0, {{kFlow, 1, 3}, {kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
    jump(m[0], m[2]);
    graph(0);
    ASSERT_EQ(scRewriteIfBlocks(&state), 0);
    EXPECT_EQ(order(0), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(m[0]->conditionCode, 3u);
  }
  {
    // 0 if -> 3, 1 mov, 2 else -> 4, 3 mov, 4 mov, 5 end: both parts.
    auto m = machine(0, {{kFlow, 1, 3}, {kPlain, 0}, {kFlow, 5}, {kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
    jump(m[0], m[3]);
    jump(m[2], m[4]);
    graph(0);
    ASSERT_EQ(scRewriteIfBlocks(&state), 0);
    EXPECT_EQ(order(0), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(m[0]->linkTarget, m[3]);
  }
  {
    // A conditional else jump is not an else-part's start.
    auto m = machine(0, {{kFlow, 1, 3}, {kFlow, 5, 2}, {kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
    jump(m[0], m[2]);
    jump(m[1], m[3]);
    graph(0);
    ASSERT_EQ(scRewriteIfBlocks(&state), 0);
    EXPECT_EQ(order(0), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  }
}

TEST_F(ScFlowRewritesTest, ACallFollowedByAReturnInASubroutineBecomesAJumpToTheCallee) {
  machine(0, {{kFlow, kScKindCall}, {kEndWord, 21}})[0]->targetBlock = 1;
  // Subroutine 1: 0 set-up, 1 call 2, 2 clean-up, 3 return.
  auto s = machine(1, {{kPlain, 0}, {kFlow, kScKindCall}, {kPlain, 0}, {kReturn, kScKindReturn}});
  s[1]->targetBlock = 2;
  auto callee = machine(2, {{kPlain, 0}, {kReturn, kScKindReturn}});
  for (uint32_t f = 0; f < 3; ++f) graph(f);
  s[1]->flags2 |= 0x40;
  functions[0].firstMachine->flags2 |= 0x40;  // the main function's calls stay calls
  ASSERT_EQ(scMarkCallTargets(&state), 0);
  EXPECT_EQ(order(1), (std::vector<uint32_t>{3}));
  EXPECT_EQ(s[3]->opcodeWord, kScWordJumpFloat);
  EXPECT_EQ(s[3]->linkTarget, callee[0]);
  EXPECT_EQ(callee[0]->useCount, 1u);
  EXPECT_EQ(s[3]->conditionCode, kScConditionAlways);
  EXPECT_EQ(s[3]->controlKind, kScKindPlain);
  EXPECT_EQ(order(0), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(functions[0].firstMachine->opcodeWord, kFlow);
}

TEST_F(ScFlowRewritesTest, ACallWithoutAReturnBehindItOrAfterAnotherCallKeepsItsNeighbours) {
  machine(0, {{kEndWord, 21}});
  // 0 call 2, 1 call 2, 2 clean-up, 3 return: the second call follows a call.
  auto s = machine(1, {{kFlow, kScKindCall}, {kFlow, kScKindCall}, {kPlain, 0}, {kReturn, kScKindReturn}});
  s[0]->targetBlock = s[1]->targetBlock = 2;
  auto callee = machine(2, {{kPlain, 0}, {kReturn, kScKindReturn}});
  for (uint32_t f = 0; f < 3; ++f) graph(f);
  s[1]->flags2 |= 0x40;  // only the second has the return two behind it
  s[0]->flags2 |= 0x1;   // another bit of the word marks nothing
  ASSERT_EQ(scMarkCallTargets(&state), 0);
  EXPECT_EQ(order(1), (std::vector<uint32_t>{0, 2, 3}));
  EXPECT_EQ(s[3]->opcodeWord, kScWordJumpFloat);
  EXPECT_EQ(s[3]->linkTarget, callee[0]);
  EXPECT_EQ(s[0]->opcodeWord, kFlow);  // no flag: still a call
}

TEST_F(ScFlowRewritesTest, ALoopEndRepeatsTheInvertedExitTestAndJumpsIntoTheBody) {
  // 0 loop begin (leave when greater or equal) -> 3, 1 mov, 2 loop end -> 0, 3 mov, 4 end
  auto m = machine(0, {{kScWordJumpFloat, kScKindLoop, 3}, {kPlain, 0}, {kFlow, kScKindEndLoop}, {kPlain, 0},
                       {kEndWord, 21}});
  m[0]->flags2 |= 0x20;  // the bound is not a constant
  m[0]->sources[0].registerCode = 0x40;
  m[0]->sources[1].registerCode = 0x44;
  jump(m[0], m[3]);
  jump(m[2], m[0]);
  graph(0);
  ASSERT_EQ(scRewriteLoopEnds(&state), 0);
  EXPECT_EQ(m[2]->opcodeWord, kScWordJumpFloat);
  EXPECT_EQ(m[2]->conditionCode, 4u);
  EXPECT_EQ(m[2]->sources[0].registerCode, 0x40u);
  EXPECT_EQ(m[2]->sources[1].registerCode, 0x44u);
  EXPECT_EQ(m[2]->linkTarget, m[1]);
  EXPECT_EQ(m[2]->controlKind, kScKindIfCompare);
  EXPECT_EQ(m[0]->controlKind, kScKindIfCompare);
  EXPECT_EQ(m[0]->flags2 & 0x20, 0u);
  EXPECT_EQ(m[0]->useCount, 0u);
  EXPECT_EQ(m[1]->useCount, 1u);
  // The blocks were built again: the body is a jump target of its own block.
  EXPECT_EQ(block(0, m[1]->blockIndex).firstMachineInstr, m[1]);

  // A constant bound (no flag B 0x20) leaves the loop alone.
  auto n = machine(0, {{kScWordJumpFloat, kScKindLoop, 3}, {kPlain, 0}, {kFlow, kScKindEndLoop}, {kPlain, 0},
                       {kEndWord, 21}});
  jump(n[0], n[3]);
  jump(n[2], n[0]);
  graph(0);
  ASSERT_EQ(scRewriteLoopEnds(&state), 0);
  EXPECT_EQ(n[2]->opcodeWord, kFlow);
  EXPECT_EQ(n[2]->linkTarget, n[0]);
}

TEST_F(ScFlowRewritesTest, JumpsToUnconditionalJumpsAreThreaded) {
  {
    SCOPED_TRACE("an unconditional jump to a jump");
    // 0 jump -> 2, 1 mov, 2 jump -> 4, 3 mov, 4 mov, 5 end
    auto m = machine(0, {{kFlow, 0}, {kPlain, 0}, {kFlow, 0}, {kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
    jump(m[0], m[2]);
    jump(m[2], m[4]);
    graph(0);
    ASSERT_EQ(scRewriteLoopEnds(&state), 0);
    EXPECT_EQ(m[0]->linkTarget, m[4]);
    EXPECT_EQ(m[4]->useCount, 1u);
    EXPECT_EQ(order(0), (std::vector<uint32_t>{0, 4, 5}));  // what nothing reaches went with the rebuild
  }
  for (const uint32_t condition : {1u, 6u}) {
    SCOPED_TRACE(testing::Message() << "a conditional jump over a jump: the test is inverted; condition "
                                    << condition);
    // 0 if (condition 1 or 6) -> 2, 1 jump -> 3, 2 mov, 3 mov, 4 end
    auto m = machine(0, {{kFlow, kScKindIfCompare, condition}, {kFlow, 0}, {kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
    jump(m[0], m[2]);
    jump(m[1], m[3]);
    graph(0);
    ASSERT_EQ(scRewriteLoopEnds(&state), 0);
    EXPECT_EQ(m[0]->conditionCode, 7u - condition);
    EXPECT_EQ(m[0]->linkTarget, m[3]);
    EXPECT_EQ(m[1]->linkTarget, m[2]);
    // The blocks were built again from the new targets.
    EXPECT_EQ(block(0, m[0]->blockIndex).successors[1], static_cast<int32_t>(m[3]->blockIndex));
  }
  {
    SCOPED_TRACE("a conditional jump that does not jump just over the jump it falls into stays");
    // 0 if greater -> 3, 1 jump -> 4, 2 mov, 3 if equal -> 2, 4 mov, 5 end
    auto m = machine(0, {{kFlow, kScKindIfCompare, 1}, {kFlow, 0}, {kPlain, 0}, {kFlow, kScKindIfCompare, 2},
                         {kPlain, 0}, {kEndWord, 21}});
    jump(m[0], m[3]);
    jump(m[1], m[4]);
    jump(m[3], m[2]);
    graph(0);
    ASSERT_EQ(scRewriteLoopEnds(&state), 0);
    EXPECT_EQ(m[0]->conditionCode, 1u);
    EXPECT_EQ(m[0]->linkTarget, m[3]);
    EXPECT_EQ(m[1]->linkTarget, m[4]);
  }
  for (const uint32_t end : {kScKindEndLoop, kScKindEndRep}) {
    SCOPED_TRACE(testing::Message() << "a jump to a loop end or to a conditional jump is not threaded; kind " << end);
    // 0 jump -> 2, 1 mov, 2 if equal -> 4, 3 mov, 4 loop end (loop or rep) -> 1, 5 end
    auto m = machine(0, {{kFlow, 0}, {kPlain, 0}, {kFlow, kScKindIfCompare, 2}, {kPlain, 0}, {kFlow, end},
                         {kEndWord, 21}});
    jump(m[0], m[2]);
    jump(m[2], m[4]);
    jump(m[4], m[1]);
    graph(0);
    ASSERT_EQ(scRewriteLoopEnds(&state), 0);
    EXPECT_EQ(m[0]->linkTarget, m[2]);
    EXPECT_EQ(m[2]->linkTarget, m[4]);
    EXPECT_EQ(m[2]->conditionCode, 2u);
    EXPECT_EQ(m[4]->linkTarget, m[1]);
  }
  {
    SCOPED_TRACE("a jump to a loop begin is not threaded");
    // 0 jump -> 2, 1 mov, 2 loop begin (no test) -> 5, 3 mov, 4 loop end -> 2, 5 mov, 6 end
    auto m = machine(0, {{kFlow, 0}, {kPlain, 0}, {kFlow, kScKindLoop}, {kPlain, 0}, {kFlow, kScKindEndLoop},
                         {kPlain, 0}, {kEndWord, 21}});
    jump(m[0], m[2]);
    jump(m[2], m[5]);
    jump(m[4], m[2]);
    graph(0);
    ASSERT_EQ(scRewriteLoopEnds(&state), 0);
    EXPECT_EQ(m[0]->linkTarget, m[2]);
  }
  {
    SCOPED_TRACE("a cycle of jumps ends the walk");
    // 0 mov, 1 jump -> 3, 2 mov, 3 jump -> 1, 4 end
    auto m = machine(0, {{kPlain, 0}, {kFlow, 0}, {kPlain, 0}, {kFlow, 0}, {kEndWord, 21}});
    jump(m[1], m[3]);
    jump(m[3], m[1]);
    graph(0);
    ASSERT_EQ(scRewriteLoopEnds(&state), 0);
    EXPECT_TRUE(m[1]->linkTarget == m[1] || m[1]->linkTarget == m[3]);
  }
}

}  // namespace
}  // namespace zticd
