// Basic blocks and the block graph: the source-level partition of literal
// programs (straight code, if/else, loops with breaks, calls, returns in the
// main body and in subroutines), the machine-level partition (jump targets,
// forced splits, guards, groups), the graph (two-way blocks, loop nesting,
// returns, unreachable code), the walks and the rebuild helpers.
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

// Opcode words of the machine-level programs: a plain operation, a flow
// instruction (bit 24) and the end word.
constexpr uint32_t kPlain = 0x82000001;
constexpr uint32_t kFlow = 0x81000001;
constexpr uint32_t kEndWord = 0x80000000;

// A compile set up by the driver, with two functions whose block arrays
// (64 records) come from the host, as the call-graph set-up makes them.
class ScBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openTestState(host, &state, 0xFFFF0300), 0);
    std::memset(functions, 0, sizeof functions);
    for (uint32_t f = 0; f < 2; ++f) {
      void* memory = nullptr;
      ASSERT_EQ(scAllocMemory(64 * sizeof(ScBlock), &memory, &host.options), 0);
      std::memset(memory, 0, 64 * sizeof(ScBlock));  // no record valid yet
      functions[f].blocks = static_cast<ScBlock*>(memory);
      functions[f].blockCapacity = 64;
      functions[f].callersHead = functions[f].calleesHead = -1;
      functions[f].label = f == 0 ? 0xFFFFFFFFu : 7;
    }
    state.functions = functions;
    state.functionCount = 2;
  }
  void TearDown() override {
    for (ScFunction& fn : functions) {
      void* memory = fn.blocks;
      scFreeMemory(&memory, &host.options);
    }
    state.functions = nullptr;
    closeTestState(host, &state);
  }
  // Source-level instructions of function f, by IR opcode id; each carries
  // block index 9 from an earlier partition.
  std::vector<ScInstr*> source(uint32_t f, const std::vector<uint32_t>& ids) {
    std::vector<ScInstr*> out;
    ScInstr* cursor = nullptr;
    for (uint32_t id : ids) {
      EXPECT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
      cursor->opcodeId = id;
      cursor->blockIndex = 9;
      out.push_back(cursor);
    }
    functions[f].firstInstr = out.front();
    functions[f].lastInstr = out.back();
    return out;
  }
  // Machine instructions of function f with the given opcode words and kinds.
  std::vector<ScMachineInstr*> machine(uint32_t f, const std::vector<std::pair<uint32_t, uint32_t>>& words) {
    std::vector<ScMachineInstr*> out;
    ScMachineInstr* cursor = nullptr;
    for (const auto& [word, kind] : words) {
      EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
      cursor->opcodeWord = word;
      cursor->controlKind = kind;
      cursor->functionIndex = f;
      cursor->blockIndex = 2;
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
  ScBlock& block(uint32_t f, uint32_t b) { return functions[f].blocks[b]; }
  std::vector<int32_t> predecessors(uint32_t f, uint32_t b) {
    std::vector<int32_t> out;
    for (int32_t p : block(f, b).predecessors)
      if (p != -1) out.push_back(p);
    return out;
  }
  ScTestHost host;
  ScCompileState state{};
  ScFunction functions[2];
};

TEST_F(ScBlocksTest, InitialisingABlockSetsTheListsAndKeepsTheLaterPassesBits) {
  ScBlock b;
  std::memset(&b, 0xAB, sizeof b);
  b.flags = 0x1FFE;
  scInitBlock(&b);
  EXPECT_EQ(b.flags, 0x1FFFu & ~0x1A8Cu);  // valid; 2, 3, 7, 9, 11, 12 cleared
  EXPECT_EQ(b.firstMachineInstr, nullptr);
  EXPECT_EQ(b.lastMachineInstr, nullptr);
  EXPECT_EQ(b.reserved0, 0u);
  EXPECT_EQ(b.reserved1, 0u);
  EXPECT_EQ(b.controllingTarget, nullptr);
  EXPECT_EQ(b.successors[0], -1);
  EXPECT_EQ(b.successors[1], -1);
  for (int32_t p : b.predecessors) ASSERT_EQ(p, -1);
  for (const ScIdList* l : {&b.postDominators, &b.immediatePostDominator, &b.controlDeps, &b.predicateDeps}) {
    EXPECT_EQ(l->words[0], 0);
    EXPECT_EQ(l->words[1], -1);
    EXPECT_EQ(l->words[2], -1);
  }
  EXPECT_EQ(b.nestChildHead, -1);
  EXPECT_EQ(b.nestSibling, -1);
  EXPECT_EQ(b.returnChain, -1);
  EXPECT_EQ(b.loopHeader, -1);
  EXPECT_EQ(b.passWords[0], 0u);
  EXPECT_EQ(b.loopDepth, 0xABABABABu);  // the builders set it
}

TEST_F(ScBlocksTest, ControlKindsOfSourceInstructions) {
  struct Case {
    uint32_t id, type0, type1, kind;
  } cases[] = {
      {1, 0, 0, 0},    {40, 0, 0, 1},   {41, 2, 2, 2},   {41, 2, 0, 3},   {41, 0, 2, 3},   {159, 0, 0, 3},
      {42, 0, 0, 5},   {146, 0, 0, 5},  {27, 0, 0, 6},   {176, 0, 0, 6},  {29, 0, 0, 7},   {150, 0, 0, 7},
      {38, 0, 0, 8},   {39, 0, 0, 9},   {44, 0, 0, 10},  {45, 0, 0, 10},  {130, 0, 0, 10}, {131, 0, 0, 10},
      {135, 0, 0, 11}, {112, 0, 0, 11}, {204, 0, 0, 12}, {134, 0, 0, 12}, {151, 0, 0, 12}, {138, 0, 0, 13},
      {25, 0, 0, 15},  {132, 0, 0, 15}, {26, 0, 0, 16},  {133, 0, 0, 16}, {28, 0, 0, 17},  {190, 0, 0, 17},
      {191, 0, 0, 17}, {43, 0, 0, 0},   {149, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ScInstr i{};
    i.opcodeId = c.id;
    i.operands[0].registerType = c.type0;
    i.operands[1].registerType = c.type1;
    EXPECT_EQ(scControlKindOf(&i), c.kind) << c.id;
  }
}

// Each program: IR ids, then per code block the index of its first and last
// instruction and its kind.
struct SourceCase {
  const char* name;
  uint32_t function;
  std::vector<uint32_t> ids;
  std::vector<std::vector<uint32_t>> blocks;  // {first, last, kind}
};

TEST_F(ScBlocksTest, SourceLevelBlocksOfLiteralPrograms) {
  const SourceCase cases[] = {
      // mov, add, ret: a main body's final RET stays in its block.
      {"straight", 0, {1, 2, 28}, {{0, 2, 17}}},
      // mov, if, mov, else, mov, endif, mov, ret
      {"if-else", 0, {1, 40, 1, 42, 1, 43, 1, 28}, {{0, 1, 1}, {2, 2, 0}, {3, 4, 0}, {5, 7, 17}}},
      // loop, mov, break, mov, endloop, ret
      {"loop-break", 0, {27, 1, 44, 1, 29, 28}, {{0, 0, 6}, {1, 2, 10}, {3, 3, 0}, {4, 5, 17}}},
      // rep, mov, endrep, mov
      {"rep", 0, {38, 1, 39, 1}, {{0, 0, 8}, {1, 1, 0}, {2, 3, 0}}},
      // A subroutine: label, mov, ret: its RET stands in a block of its own.
      {"subroutine", 1, {30, 1, 28}, {{0, 1, 0}, {2, 2, 17}}},
      // call, mov, callnz, ret: every call in a block of its own.
      {"calls", 0, {25, 1, 26, 28}, {{0, 0, 15}, {1, 1, 0}, {2, 2, 16}, {3, 3, 17}}},
      // model 4: if, mov, else, mov, endif, ret
      {"model-4 if", 0, {159, 1, 146, 1, 149, 190}, {{0, 0, 3}, {1, 1, 0}, {2, 3, 0}, {4, 5, 17}}},
      // switch, case, mov, default, mov, endswitch
      {"switch", 0, {204, 134, 1, 138, 1, 151}, {{0, 0, 12}, {1, 2, 0}, {3, 4, 0}, {5, 5, 12}}},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScFunction& fn = functions[c.function];
    fn.flags = 0x40;
    fn.blockCount = 0;
    const std::vector<ScInstr*> ins = source(c.function, c.ids);
    ASSERT_EQ(scBuildBlocks(&state, c.function), 0);
    EXPECT_EQ(fn.flags & 0x40, 0u);
    ASSERT_EQ(fn.blockCount, c.blocks.size());
    for (uint32_t b = 0; b < c.blocks.size(); ++b) {
      const ScBlock& blk = block(c.function, b + 2);
      EXPECT_EQ(blk.flags & 1, 1u) << b;
      EXPECT_EQ(blk.firstInstr, ins[c.blocks[b][0]]) << b;
      EXPECT_EQ(blk.lastInstr, ins[c.blocks[b][1]]) << b;
      EXPECT_EQ(blk.controlKind, c.blocks[b][2]) << b;
      for (uint32_t i = c.blocks[b][0]; i <= c.blocks[b][1]; ++i) {
        EXPECT_EQ(ins[i]->blockIndex, b + 2) << i;
        EXPECT_EQ(ins[i]->functionIndex, c.function) << i;
      }
    }
    EXPECT_EQ(block(c.function, c.blocks.size() + 2).flags & 1, 0u);  // the record after the last block
    EXPECT_EQ(block(c.function, 0).flags & 1, 1u);
    EXPECT_EQ(block(c.function, 1).flags & 1, 1u);
  }
}

TEST_F(ScBlocksTest, ACallRecordsItsEdgeWithTheBlockItHadBefore) {
  // call l7, mov, call l7, call l99 (no such label), ret
  const std::vector<ScInstr*> ins = source(0, {25, 1, 25, 25, 28});
  for (ScInstr* i : {ins[0], ins[2]}) i->operands[0].registerNumber = 7;
  ins[3]->operands[0].registerNumber = 99;
  ins[2]->blockIndex = 5;
  ASSERT_EQ(scBuildBlocks(&state, 0), 0);
  ASSERT_EQ(state.workspace->callEdgeCount, 4u);  // two calls found, two edges each
  const ScCallEdge* e = state.workspace->callEdges;
  // Callee lists take the newest edge first.
  const ScCallEdge& second = e[functions[0].calleesHead];
  EXPECT_EQ(second.otherFunction, 1u);
  EXPECT_EQ(second.callBlock, 4);
  EXPECT_EQ(second.previousCallBlock, 5);
  const ScCallEdge& first = e[second.next];
  EXPECT_EQ(first.callBlock, 2);
  EXPECT_EQ(first.previousCallBlock, 2);
  EXPECT_EQ(first.next, -1);
  EXPECT_EQ(e[functions[1].callersHead].otherFunction, 0u);
}

TEST_F(ScBlocksTest, AnEmptyFunctionKeepsOnlyEntryAndExit) {
  functions[1].flags = 0x40;
  ASSERT_EQ(scBuildBlocks(&state, 1), 0);
  EXPECT_EQ(functions[1].flags, 0u);
  EXPECT_EQ(functions[1].blockCount, 0u);
  ASSERT_EQ(scBuildMachineBlocks(&state, 1, 0), 0);
  ASSERT_EQ(scBuildBlockGraph(&state, 1), 0);
  EXPECT_EQ(functions[1].blockCount, 0u);
}

TEST_F(ScBlocksTest, TheArrayGrowsBy64KeepingEveryBlockAndFailsWhenItCannot) {
  // if, mov, if, mov, ... : 71 blocks.
  std::vector<uint32_t> ids;
  for (int i = 0; i < 70; ++i) {
    ids.push_back(40);
    ids.push_back(1);
  }
  const std::vector<ScInstr*> ins = source(0, ids);
  ASSERT_EQ(scBuildBlocks(&state, 0), 0);
  EXPECT_EQ(functions[0].blockCount, 71u);
  EXPECT_EQ(functions[0].blockCapacity, 128u);
  EXPECT_EQ(block(0, 2).lastInstr, ins[0]);
  EXPECT_EQ(block(0, 65).firstInstr, ins[125]);
  EXPECT_EQ(block(0, 72).lastInstr, ins[139]);
  EXPECT_EQ(block(0, 73).flags & 1, 0u);
  EXPECT_EQ(ins[139]->blockIndex, 72u);
  // A final block in the array's last record: one record more, with its
  // valid bit clear. 62 code blocks end at index 63.
  {
    ScFunction& fn = functions[1];
    std::vector<uint32_t> ids62;
    for (int i = 0; i < 61; ++i) ids62.push_back(40);
    ids62.push_back(1);
    source(1, ids62);
    ASSERT_EQ(scBuildBlocks(&state, 1), 0);
    EXPECT_EQ(fn.blockCount, 62u);
    EXPECT_EQ(fn.blockCapacity, 65u);
    EXPECT_EQ(block(1, 64).flags & 1, 0u);
    // The same at machine level: 61 flow instructions and the end word.
    void* memory = fn.blocks;
    scFreeMemory(&memory, &host.options);
    ASSERT_EQ(scAllocMemory(64 * sizeof(ScBlock), &memory, &host.options), 0);
    std::memset(memory, 0, 64 * sizeof(ScBlock));
    fn.blocks = static_cast<ScBlock*>(memory);
    fn.blockCapacity = 64;
    std::vector<std::pair<uint32_t, uint32_t>> words(61, {kFlow, 0});
    words.push_back({kEndWord, 21});
    machine(1, words);
    ASSERT_EQ(scBuildMachineBlocks(&state, 1, 0), 0);
    EXPECT_EQ(fn.blockCount, 62u);
    EXPECT_EQ(fn.blockCapacity, 65u);
    EXPECT_EQ(block(1, 64).flags & 1, 0u);
  }
  // The growth fails: out of memory.
  ScFunction& fn = functions[0];
  void* memory = fn.blocks;
  scFreeMemory(&memory, &host.options);
  ASSERT_EQ(scAllocMemory(64 * sizeof(ScBlock), &memory, &host.options), 0);
  std::memset(memory, 0, 64 * sizeof(ScBlock));
  fn.blocks = static_cast<ScBlock*>(memory);
  fn.blockCapacity = 64;
  host.failAt = host.requests + 1;
  EXPECT_EQ(scBuildBlocks(&state, 0), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
}

TEST_F(ScBlocksTest, MachineBlocksSplitAtJumpTargetsAfterFlowAndAroundCalls) {
  // 0 mov, 1 if -> 4, 2 mov, 3 else -> 5, 4 mov, 5 call, 6 mov, 7 ret, 8 end
  auto m = machine(0, {{kPlain, 0}, {kFlow, 1}, {kPlain, 0}, {kFlow, 5}, {kPlain, 0}, {kFlow, 15}, {kPlain, 0},
                       {kFlow, 17}, {kEndWord, 21}});
  jump(m[1], m[4]);
  jump(m[3], m[6]);
  m[5]->targetBlock = 1;  // the callee
  m[1]->flags2 = 0x20;    // copied into the block's bit 5
  m[3]->flags = 0x2;      // copied into bit 4
  functions[0].flags = 0;
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  EXPECT_EQ(functions[0].flags & 0x40, 0x40u);
  // {first, last, kind} per block.
  const uint32_t expected[][3] = {{0, 1, 1}, {2, 3, 5}, {4, 4, 0}, {5, 5, 15}, {6, 6, 0}, {7, 7, 17}, {8, 8, 21}};
  ASSERT_EQ(functions[0].blockCount, 7u);
  for (uint32_t b = 0; b < 7; ++b) {
    EXPECT_EQ(block(0, b + 2).firstMachineInstr, m[expected[b][0]]) << b;
    EXPECT_EQ(block(0, b + 2).lastMachineInstr, m[expected[b][1]]) << b;
    EXPECT_EQ(block(0, b + 2).controlKind, expected[b][2]) << b;
  }
  EXPECT_EQ(block(0, 9).flags & 1, 0u);
  EXPECT_EQ(block(0, 2).flags & 0x30, 0x20u);
  EXPECT_EQ(block(0, 3).flags & 0x30, 0x10u);
  EXPECT_EQ(m[1]->targetBlock, 4);
  EXPECT_EQ(m[3]->targetBlock, 6);
  EXPECT_EQ(m[5]->targetBlock, 1);  // a call keeps its callee
  EXPECT_EQ(m[8]->blockIndex, 8u);
  // The call's edge: block 5, which it carried block 2 before.
  const ScCallEdge& edge = state.workspace->callEdges[functions[0].calleesHead];
  EXPECT_EQ(edge.otherFunction, 1u);
  EXPECT_EQ(edge.callBlock, 5);
  EXPECT_EQ(edge.previousCallBlock, 2);

  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  struct Edges {
    uint32_t b;
    int32_t s0, s1;
    std::vector<int32_t> preds;
  } graph[] = {
      {0, 2, -1, {}},   {2, 3, 4, {0}},  {3, 6, -1, {2}},  {4, 5, -1, {2}}, {5, 6, -1, {4}},
      {6, 7, -1, {3, 5}}, {7, 8, -1, {6}}, {8, 1, -1, {7}}, {1, -1, -1, {8}},
  };
  for (const Edges& g : graph) {
    EXPECT_EQ(block(0, g.b).successors[0], g.s0) << g.b;
    EXPECT_EQ(block(0, g.b).successors[1], g.s1) << g.b;
    EXPECT_EQ(predecessors(0, g.b), g.preds) << g.b;
  }
}

TEST_F(ScBlocksTest, LoopsNestWithTheirDepthsHeadersAndBreaks) {
  // 0 loop -> 5, 1 rep -> 4, 2 break (to 5 through its break target), 3 mov,
  // 4 endrep -> 1, 5 endloop -> 0, 6 mov, 7 end
  auto m = machine(0, {{kFlow, 6}, {kFlow, 8}, {kFlow, 10}, {kPlain, 0}, {kFlow, 9}, {kFlow, 7}, {kPlain, 0},
                       {kEndWord, 21}});
  jump(m[0], m[5]);
  jump(m[1], m[4]);
  jump(m[4], m[1]);
  jump(m[5], m[0]);
  m[2]->breakTarget = m[5];
  state.workspace->properties |= 0x1;  // the program has flow control
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  EXPECT_EQ(m[2]->linkTarget, m[5]);
  EXPECT_EQ(m[5]->useCount, 2u);
  ASSERT_EQ(functions[0].blockCount, 7u);
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  struct Row {
    uint32_t b, depth;
    int32_t header, s0, s1;
  } rows[] = {
      {2, 0, 0, 3, 7}, {3, 1, 2, 4, 6}, {4, 2, 3, 7, -1}, {5, 2, 3, 6, -1},
      {6, 2, 3, 3, -1}, {7, 1, 2, 2, -1}, {8, 0, 0, 1, -1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(block(0, r.b).loopDepth, r.depth) << r.b;
    EXPECT_EQ(block(0, r.b).loopHeader, r.header) << r.b;
    EXPECT_EQ(block(0, r.b).successors[0], r.s0) << r.b;
    EXPECT_EQ(block(0, r.b).successors[1], r.s1) << r.b;
  }
  EXPECT_EQ(functions[0].loopCount, 2u);
  EXPECT_EQ(functions[0].maxLoopDepth, 2u);
  EXPECT_EQ(block(0, 3).flags & 0x40, 0x40u);  // the REP holds the break
  EXPECT_EQ(block(0, 2).flags & 0x40, 0u);
  // Nesting lists: each header's newest child, then back through siblings.
  EXPECT_EQ(block(0, 0).nestChildHead, 8);
  EXPECT_EQ(block(0, 8).nestSibling, 2);
  EXPECT_EQ(block(0, 2).nestSibling, -1);
  EXPECT_EQ(block(0, 2).nestChildHead, 7);
  EXPECT_EQ(block(0, 7).nestSibling, 3);
  EXPECT_EQ(block(0, 3).nestChildHead, 6);
  EXPECT_EQ(block(0, 6).nestSibling, 5);
  EXPECT_EQ(block(0, 5).nestSibling, 4);
  EXPECT_EQ(block(0, 4).nestSibling, -1);
}

// A loop whose end went with the unreachable code after a body that
// always breaks closes where its exit lands; a loop that leaves to its own
// end still closes there.
TEST_F(ScBlocksTest, ALoopWithoutItsEndClosesWhereItsExitLands) {
  // 0 loop -> 4 (its end), 1 loop -> 3 (no end), 2 break (to 3), 3 mov,
  // 4 endloop -> 0, 5 mov, 6 end
  auto m = machine(0, {{kFlow, 6}, {kFlow, 6}, {kFlow, 10}, {kPlain, 0}, {kFlow, 7}, {kPlain, 0}, {kEndWord, 21}});
  jump(m[0], m[4]);
  jump(m[1], m[3]);
  jump(m[4], m[0]);
  m[2]->breakTarget = m[3];
  state.workspace->properties |= 0x1;  // the program has flow control
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  ASSERT_EQ(functions[0].blockCount, 6u);
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  struct Row {
    uint32_t b, depth;
    int32_t header;
  } rows[] = {{2, 0, 0}, {3, 1, 2}, {4, 2, 3}, {5, 1, 2}, {6, 1, 2}, {7, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(block(0, r.b).loopDepth, r.depth) << r.b;
    EXPECT_EQ(block(0, r.b).loopHeader, r.header) << r.b;
  }
  EXPECT_EQ(block(0, 2).pairedBlock, 6);   // the outer loop's end pairs with it
  EXPECT_EQ(block(0, 3).pairedBlock, -1);  // the inner one has none
  EXPECT_EQ(block(0, 3).nestChildHead, 4);
  EXPECT_EQ(block(0, 4).nestSibling, -1);
  EXPECT_EQ(block(0, 2).nestChildHead, 6);
  EXPECT_EQ(block(0, 6).nestSibling, 5);
  EXPECT_EQ(block(0, 5).nestSibling, 3);
  EXPECT_EQ(block(0, 3).nestSibling, -1);
  EXPECT_EQ(block(0, 0).nestChildHead, 7);
  EXPECT_EQ(block(0, 7).nestSibling, 2);
  EXPECT_EQ(functions[0].maxLoopDepth, 2u);
}

// Predicated code keeps a loop's instruction and ends the loop with a
// two-way 0x81021C00 that repeats while its predicate holds: that end
// pairs with the loop and closes it. Another two-way word, another kind,
// or an end that does not jump back leaves the loop open to its exit.
TEST_F(ScBlocksTest, APredicatedLoopEndPairsWithItsLoopAndClosesIt) {
  struct Case {
    const char* what;
    uint32_t word, kind;
    bool back;
    int32_t paired;
    uint32_t depthAfter;
  } cases[] = {
      {"a predicated end jumping back", 0x81021C00, 19, true, 3, 0},
      {"another two-way word", kFlow, 19, true, -1, 1},
      {"a predicated end jumping on", 0x81021C00, 19, false, -1, 1},
      {"the other two-way kind", 0x81021C00, 18, true, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 0 loop -> 4 (past the code after the loop), 1 mov, 2 the end, 3 mov,
    // 4 end: blocks 2 {0}, 3 {1, 2}, 4 {3}, 5 {4}.
    auto m = machine(0, {{kFlow, 6}, {kPlain, 0}, {c.word, c.kind}, {kPlain, 0}, {kEndWord, 21}});
    jump(m[0], m[4]);
    jump(m[2], c.back ? m[0] : m[3]);
    state.workspace->properties |= 0x1;
    ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
    ASSERT_EQ(functions[0].blockCount, 4u);
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
    EXPECT_EQ(block(0, 2).pairedBlock, c.paired);
    EXPECT_EQ(block(0, 3).loopDepth, 1u);
    EXPECT_EQ(block(0, 3).loopHeader, 2);
    EXPECT_EQ(block(0, 4).loopDepth, c.depthAfter);
    EXPECT_EQ(block(0, 4).loopHeader, c.depthAfter ? 2 : 0);
    EXPECT_EQ(block(0, 5).loopDepth, 0u);
    // The end falls through to block 4 or repeats from the loop's block.
    EXPECT_EQ(block(0, 3).successors[0], 4);
    EXPECT_EQ(block(0, 3).successors[1], c.back ? 2 : 4);
  }
}

TEST_F(ScBlocksTest, ForcedSplitsCutLongRunsAt500Instructions) {
  std::vector<std::pair<uint32_t, uint32_t>> words(1200, {kPlain, 0});
  auto m = machine(0, words);
  for (ScMachineInstr* i : m) i->flags2 = 0x80000;
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 1), 0);
  ASSERT_EQ(functions[0].blockCount, 3u);
  EXPECT_EQ(block(0, 2).lastMachineInstr, m[499]);
  EXPECT_EQ(block(0, 3).firstMachineInstr, m[500]);
  EXPECT_EQ(block(0, 4).firstMachineInstr, m[1000]);
  EXPECT_EQ(block(0, 4).lastMachineInstr, m[1199]);
  EXPECT_EQ(block(0, 2).forcedSplitRun, 0u);
  EXPECT_EQ(block(0, 3).forcedSplitRun, 1u);
  EXPECT_EQ(block(0, 4).forcedSplitRun, 2u);
  // Without permission, or without the mark, one block.
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  EXPECT_EQ(functions[0].blockCount, 1u);
  for (ScMachineInstr* i : m) i->flags2 = 0;
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 1), 0);
  EXPECT_EQ(functions[0].blockCount, 1u);
}

TEST_F(ScBlocksTest, ForcedSplitsWaitForBoundGroupsAndPendingGroups) {
  std::vector<std::pair<uint32_t, uint32_t>> words(700, {kPlain, 0});
  words[495] = {kScGroupWord, 0};  // a group with two members still to come
  auto m = machine(0, words);
  for (ScMachineInstr* i : m) i->flags2 = 0x80000;
  m[495]->pendingCount = 2;
  for (int i : {505, 507}) {
    m[i]->opcodeWord = 0xC2000001;  // bit 30
    m[i]->flags = 0x100000;
    m[i]->linkedGroup = m[495];
  }
  // 508 and 509 bound to the instruction before; 510 leads a bound group.
  m[508]->flags = m[509]->flags = 0x4;
  m[510]->flags = 0x4;
  m[510]->groupLeadCount = 1;
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 1), 0);
  ASSERT_GE(functions[0].blockCount, 2u);
  EXPECT_EQ(block(0, 3).firstMachineInstr, m[510]);
  EXPECT_EQ(m[495]->pendingCount, 0u);
}

TEST_F(ScBlocksTest, DifferentGuardsOrEarlierBlocksMakeABlockMixed) {
  auto m = machine(0, {{kPlain, 0}, {kPlain, 0}, {kPlain, 0}, {kFlow, 0}, {kPlain, 0}, {kPlain, 0}, {kFlow, 0},
                       {kEndWord, 21}});
  auto guard = [](ScMachineInstr* i, uint32_t reg) {
    i->predicates[kScInstrGuard].flags = 1;
    i->predicates[kScInstrGuard].value = reg;
  };
  // Block 2: two different guards; block 3: the default guard 0x4800 and
  // one other, and an instruction that came from another source block.
  guard(m[0], 0x4001);
  guard(m[1], 0x4002);
  guard(m[4], 0x4800);
  guard(m[5], 0x4003);
  m[5]->blockIndex = 3;
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  ASSERT_EQ(functions[0].blockCount, 3u);
  EXPECT_EQ(block(0, 2).flags & 0x4, 0x4u);
  EXPECT_EQ(block(0, 3).flags & 0x4, 0x4u);  // m5 came from block 3, the block's first from 2
  // One guard per block: not mixed (what one block saw does not carry over).
  guard(m[1], 0x4001);
  m[5]->blockIndex = 3;  // as the rest of its block now
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  ASSERT_EQ(functions[0].blockCount, 3u);
  EXPECT_EQ(block(0, 2).flags & 0x4, 0u);
  EXPECT_EQ(block(0, 3).flags & 0x4, 0u);
}

TEST_F(ScBlocksTest, AReturnLinksToASingleEndBlockElseToTheExit) {
  for (bool single : {true, false}) {
    SCOPED_TRACE(single);
    // mov, ret, [mov,] end
    std::vector<std::pair<uint32_t, uint32_t>> words = {{kPlain, 0}, {kFlow, 17}};
    if (!single) words.push_back({kPlain, 0});
    words.push_back({kEndWord, 21});
    machine(1, words);
    ASSERT_EQ(scBuildMachineBlocks(&state, 1, 0), 0);
    ASSERT_EQ(functions[1].blockCount, 3u);
    ASSERT_EQ(scBuildBlockGraph(&state, 1), 0);
    EXPECT_EQ(block(1, 3).successors[0], single ? 4 : 1);
    EXPECT_EQ(block(1, 4).successors[0], 1);  // the first block without a successor
  }
}

TEST_F(ScBlocksTest, UnreachableCodeIsRemovedWithItsInstructionsAndEdges) {
  // 0 jump -> 2, 1 mov (nothing reaches it), 2 mov, 3 end
  auto m = machine(0, {{kFlow, 0}, {kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
  jump(m[0], m[2]);
  state.workspace->blockCollapse = 1;
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  ASSERT_EQ(functions[0].blockCount, 3u);
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  EXPECT_EQ(block(0, 3).flags & 0x8, 0x8u);
  EXPECT_EQ(block(0, 2).flags & 0x8, 0u);
  EXPECT_EQ(block(0, 3).firstMachineInstr, nullptr);
  EXPECT_EQ(m[0]->next, m[2]);  // the instruction left the list
  EXPECT_EQ(predecessors(0, 4), std::vector<int32_t>{2});
  EXPECT_EQ(state.workspace->blockCollapse, 1u);
}

TEST_F(ScBlocksTest, AnUnreachableCallMarksItsEdgeDeadAndAnUnreachableLoopEndStopsTheCollapse) {
  // 0 jump -> 3, 1 call, 2 endloop -> 0, 3 end
  auto m = machine(0, {{kFlow, 0}, {kFlow, 15}, {kFlow, 7}, {kEndWord, 21}});
  jump(m[0], m[3]);
  jump(m[2], m[0]);
  m[1]->targetBlock = 1;
  m[1]->blockIndex = 3;  // carried from the source-level partition
  state.workspace->blockCollapse = 1;
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  const ScCallEdge& edge = state.workspace->callEdges[functions[0].calleesHead];
  EXPECT_EQ(edge.previousCallBlock, 3);
  EXPECT_EQ(edge.dead, 1u);
  EXPECT_EQ(state.workspace->blockCollapse, 0u);
  // Only the edge that names the removed block dies; none named: none.
  auto again = machine(0, {{kFlow, 0}, {kFlow, 15}, {kEndWord, 21}});
  jump(again[0], again[2]);
  again[1]->targetBlock = 1;
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  scResetFunctionLinks(&state);
  ASSERT_GE(scAddBlockEdge(&state, 0, 1, 3, 9), 0);  // another call site
  ASSERT_GE(scAddBlockEdge(&state, 0, 0, 3, 3), 0);  // a call of another function
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  EXPECT_EQ(block(0, 3).flags & 0x8, 0x8u);
  for (uint32_t e = 0; e < state.workspace->callEdgeCount; ++e) EXPECT_EQ(state.workspace->callEdges[e].dead, 0u) << e;
}

TEST_F(ScBlocksTest, SuccessorsAndTheEntryExitEdge) {
  for (uint32_t b = 0; b < 5; ++b) scInitBlock(&block(0, b));
  scAddSuccessor(0, &state, 2, 3, 0);
  scAddSuccessor(0, &state, 4, 3, 1);
  scAddSuccessor(0, &state, 2, 9, 1);  // 9 is not valid: nothing happens
  EXPECT_EQ(block(0, 2).successors[0], 3);
  EXPECT_EQ(block(0, 2).successors[1], -1);
  EXPECT_EQ(block(0, 4).successors[1], 3);
  EXPECT_EQ(predecessors(0, 3), (std::vector<int32_t>{2, 4}));
  // A full list: entry 0 gives way.
  for (int32_t& p : block(0, 3).predecessors) p = 4;
  scAddSuccessor(0, &state, 2, 3, 0);
  EXPECT_EQ(block(0, 3).predecessors[0], 2);
  EXPECT_EQ(block(0, 3).predecessors[127], 4);
  // The entry-exit edge goes.
  scAddSuccessor(0, &state, 0, 1, 1);
  scAddSuccessor(0, &state, 0, 2, 0);
  block(0, 1).predecessors[1] = 0;
  scRemoveEntryExitEdge(0, &state);
  EXPECT_EQ(block(0, 0).successors[1], -1);
  EXPECT_EQ(block(0, 0).successors[0], 2);
  EXPECT_EQ(block(0, 1).predecessors[0], -1);
  EXPECT_EQ(block(0, 1).predecessors[1], 0);  // only the first
}

TEST_F(ScBlocksTest, WalksListBlocksInPreorderPostorderAndOverPredecessors) {
  // A diamond with a back edge: 2 -> 3, 4; 3 -> 5; 4 -> 5; 5 -> 2, 6.
  for (uint32_t b = 0; b < 7; ++b) scInitBlock(&block(0, b));
  scAddSuccessor(0, &state, 2, 3, 0);
  scAddSuccessor(0, &state, 2, 4, 1);
  scAddSuccessor(0, &state, 3, 5, 0);
  scAddSuccessor(0, &state, 4, 5, 0);
  scAddSuccessor(0, &state, 5, 2, 0);
  scAddSuccessor(0, &state, 5, 6, 1);
  auto run = [&](auto walk) {
    for (uint32_t b = 0; b < 7; ++b) block(0, b).flags &= ~0x2u;
    ScBlockVisit list[8] = {};
    uint32_t count = 0;
    walk(list, &count);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(list[i].block);
    return out;
  };
  EXPECT_EQ(run([&](ScBlockVisit* l, uint32_t* n) { scCollectReachableBlocks(&state, 0, 2, l, n); }),
            (std::vector<uint32_t>{2, 3, 5, 6, 4}));
  EXPECT_EQ(run([&](ScBlockVisit* l, uint32_t* n) { scCollectBlocksPreorder(&state, 0, 2, l, n, 0, 0); }),
            (std::vector<uint32_t>{2, 3, 5, 6, 4}));
  EXPECT_EQ(run([&](ScBlockVisit* l, uint32_t* n) { scVisitSuccessors(&state, 0, 2, l, n); }),
            (std::vector<uint32_t>{6, 5, 3, 4, 2}));
  EXPECT_EQ(run([&](ScBlockVisit* l, uint32_t* n) { scCollectPredecessorBlocks(&state, 0, 6, l, n); }),
            (std::vector<uint32_t>{6, 5, 3, 2, 4}));
  for (uint32_t b = 0; b < 7; ++b) block(0, b).flags &= ~0x2u;
  scMarkSuccessors(&state, 0, 4);
  const uint32_t marked[] = {0, 0, 2, 2, 2, 2, 2};  // from 4: 5, 2, 3, 6
  for (uint32_t b = 0; b < 7; ++b) EXPECT_EQ(block(0, b).flags & 0x2, marked[b]) << b;
}

TEST_F(ScBlocksTest, RetargetedJumpsFollowTheirTargetBlocksFirstInstruction) {
  // 0 if -> 2, 1 mov, 2 mov, 3 never-taken jump, 4 end
  auto m = machine(0, {{kFlow, 1}, {kPlain, 0}, {kPlain, 0}, {kScJumpWord, 0}, {kEndWord, 21}});
  jump(m[0], m[2]);
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  ASSERT_EQ(m[0]->targetBlock, 4);
  // A pass moved an instruction to the front of block 4.
  ScMachineInstr* moved = m[1];
  block(0, 4).firstMachineInstr = moved;
  m[3]->conditionCode = 0;
  m[3]->targetBlock = 3;
  m[3]->linkTarget = nullptr;
  m[2]->useCount = 5;
  scRetargetJumps(&state);
  EXPECT_EQ(m[0]->linkTarget, moved);
  EXPECT_EQ(moved->useCount, 1u);
  EXPECT_EQ(m[2]->useCount, 0u);
  EXPECT_EQ(m[3]->linkTarget, nullptr);  // a never-taken jump keeps none
  for (uint32_t b = 2; b < 6; ++b) EXPECT_EQ(block(0, b).flags & 1, 0u) << b;
}

TEST_F(ScBlocksTest, ResettingCountersGivesGuardsBackToTheirFirstUsedSlot) {
  auto m = machine(0, {{kPlain, 0}, {kPlain, 0}, {kEndWord, 21}});
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  block(0, 2).flags |= 0x2;
  functions[0].walkMark = 1;
  m[0]->predicates[kScInstrGuard] = {0x4005, 1, 1};
  m[0]->predicates[0] = {0x4001, 0, 0};
  m[0]->predicates[1] = {0x4002, 1, 0};
  m[1]->predicates[kScInstrGuard] = {0x4006, 0, 1};  // no guard: slots untouched
  m[1]->predicates[0] = {0x4001, 1, 0};
  scResetBlockCounters(&state);
  EXPECT_EQ(functions[0].walkMark, 0u);
  EXPECT_EQ(block(0, 2).flags & 0x2, 0u);
  EXPECT_EQ(m[0]->predicates[kScInstrGuard].flags, 0u);
  EXPECT_EQ(m[0]->predicates[0].value, 0x4001u);
  EXPECT_EQ(m[0]->predicates[1].value, 0x4005u);
  EXPECT_EQ(m[0]->predicates[1].negate, 1u);
  EXPECT_EQ(m[1]->predicates[0].value, 0x4001u);
}

}  // namespace
}  // namespace zticd
