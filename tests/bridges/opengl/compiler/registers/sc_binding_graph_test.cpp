// The binding graph over literal programs: node set-up from the ranges, the
// edge and removal primitives, group look-up, the spill costs of predicate
// and general ranges (loop depth, extra components, the keep rule, reloads
// of spill code, indexed reads) and the choice of the node to spill.
#include "bridges/opengl/compiler/sc_binding_program_fixture.h"

namespace zticd {
namespace {

using ScBindingGraphTest = ScBindingProgramTest;

using Edges = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(ScBindingGraphTest, NodesTakeTheirRangesFirstEntryAndCapacityIsTwiceTheRanges) {
  open();
  // 0 setp 0x5004; 1 setp 0x5008; 2 (0x5004) mov r0.x; 3 (0x5008) mov r1.x; 4 end.
  program({{kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}, 0},
           {kMov, 0, {0x5008, 1}, {{4, 3}, {0, kNone}}, 0},
           {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0x5004},
           {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0x5008},
           {kEnd, 21, {0, kNone}, {}, 0}});
  tables(1);
  setUp();
  EXPECT_EQ(graph.capacity, 4u);
  EXPECT_EQ(nodes(), (std::vector<std::vector<uint32_t>>{{0x5004, 0, 0}, {0x5008, 0, 0}}));
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(graph.nodes[i].colour, -1);
    EXPECT_EQ(graph.nodes[i].range, i);
    EXPECT_EQ(scCurrentTables(&state)->ranges[i].node, static_cast<int32_t>(i));
  }
  EXPECT_EQ(graph.arrays, nullptr);
}

TEST_F(ScBindingGraphTest, TheGeneralFilesGraphCopiesThePlacedArraysByArrayNumber) {
  open();
  program({{kEnd, 21, {0, kNone}, {}, 0}});
  ScIndexableArray records[4]{};
  records[0].id = 5, records[0].flags = 0x8, records[0].slot = 1;
  records[1].id = -1, records[1].flags = 0x8 | 0x1, records[1].slot = 0;
  records[2].id = 9, records[2].flags = 0x2, records[2].slot = 2;  // declared, not placed
  records[3].id = 7, records[3].flags = 0x8, records[3].slot = 4;  // placed past the table: left out
  state.workspace->tables[0].items = records;
  state.workspace->tables[0].count = 4;
  scSelectRegisterFile(&state, 0);
  graph.nodeCount = 3;
  ASSERT_EQ(scAllocBindGraph(&state, &graph), 0);
  ASSERT_NE(graph.arrays, nullptr);
  EXPECT_EQ(graph.arrayCount, 4u);
  EXPECT_EQ(graph.inputMappedArray, 1u);
  struct Row {
    uint32_t number, count;
    int32_t id;
    uint32_t inputMapped;
  } rows[4] = {{0, 0, -1, 1}, {1, 0, 5, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(graph.arrays[i].firstNode, nullptr) << i;
    EXPECT_EQ(graph.arrays[i].arrayNumber, rows[i].number) << i;
    EXPECT_EQ(graph.arrays[i].nodeCount, rows[i].count) << i;
    EXPECT_EQ(graph.arrays[i].identifier, rows[i].id) << i;
    EXPECT_EQ(graph.arrays[i].inputMapped, rows[i].inputMapped) << i;
  }
  EXPECT_EQ(scFreeBindGraph(&graph, &state), 0);
  EXPECT_EQ(graph.nodes, nullptr);
  // The predicate file's graph has no array table.
  records[1].id = 4;
  scSelectRegisterFile(&state, 1);
  ASSERT_EQ(scAllocBindGraph(&state, &graph), 0);
  EXPECT_EQ(graph.arrays, nullptr);
  EXPECT_EQ(graph.arrayCount, 4u);
  EXPECT_EQ(graph.inputMappedArray, 0u);
  state.workspace->tables[0].items = nullptr;
  state.workspace->tables[0].count = 0;
}

TEST_F(ScBindingGraphTest, EdgesCountDegreesOnceAndRemovalClearsOnlyTheRemovedRow) {
  open();
  program({{kEnd, 21, {0, kNone}, {}, 0}});
  graph.nodeCount = 20;  // capacity 40: rows of two words
  ASSERT_EQ(scAllocBindGraph(&state, &graph), 0);
  EXPECT_EQ(graph.capacity, 40u);
  scAddGraphEdge(&graph, 0, 35);
  scAddGraphEdge(&graph, 35, 0);  // already joined
  scAddGraphEdge(&graph, 3, 3);   // never with itself
  scAddGraphEdge(&graph, 3, 35);
  scAddGraphEdge(&graph, 3, 4);
  EXPECT_EQ(graph.nodes[0].degree, 1u);
  EXPECT_EQ(graph.nodes[3].degree, 2u);
  EXPECT_EQ(graph.nodes[35].degree, 2u);
  EXPECT_EQ(scBindRow(graph.interference, &graph, 3)[0], 0x10u);
  EXPECT_EQ(scBindRow(graph.interference, &graph, 3)[1], 0x8u);
  scRemoveGraphNode(&graph, 35);
  EXPECT_EQ(graph.nodes[35].state, kScNodeRemoved);
  EXPECT_EQ(graph.nodes[35].degree, 0u);
  EXPECT_EQ(graph.nodes[0].degree, 0u);
  EXPECT_EQ(graph.nodes[3].degree, 1u);
  EXPECT_EQ(scBindRow(graph.interference, &graph, 3)[0], 0x10u);
  EXPECT_EQ(scBindRow(graph.interference, &graph, 3)[1], 0u);
  EXPECT_EQ(scBindRow(graph.interference, &graph, 35)[0], 0u);
  // A node without neighbours is only marked.
  scRemoveGraphNode(&graph, 7);
  EXPECT_EQ(graph.nodes[7].state, 1u);
  EXPECT_EQ(graph.nodes[4].degree, 1u);
}

TEST_F(ScBindingGraphTest, GroupMembersAreFoundByTheirComponentAndTheLastWins) {
  open();
  program({{kEnd, 21, {0, kNone}, {}, 0}});
  graph.nodeCount = 5;
  ASSERT_EQ(scAllocBindGraph(&state, &graph), 0);
  // Group 7 of width 2 at components 1 and 0; group 8 at 0; an ungrouped
  // node that names group 7 in its bits; a second component-0 member of 7.
  const uint32_t flags[5] = {0x1 | 0x100 | 0x10 | 7 << 9, 0x1 | 0x100 | 7 << 9, 0x1 | 0x100 | 8 << 9, 7 << 9,
                             0x1 | 0x100 | 7 << 9};
  for (uint32_t i = 0; i < 5; ++i) graph.nodes[i].flags = flags[i];
  int32_t out[4];
  scFindGroupNodes(&graph, 7, out);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{4, 0, -1, -1}));
  scFindGroupNodes(&graph, 8, out);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{2, -1, -1, -1}));
  scFindGroupNodes(&graph, 9, out);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{-1, -1, -1, -1}));
}

TEST_F(ScBindingGraphTest, PredicateCostsWeighDefinitionsAndCrossingsAndKeepAValueReadAtOnce) {
  open();
  // 0 setp P1 0x5004; 1 setp P2 0x5008; 2 (P1) mov r0.x; 3 (P2) mov r1.x; 4 end.
  // Backwards: P2 starts at 3, P1 at 2 (P2 crosses it), P2 is defined at 1
  // and P1 at 0 with nothing started since its read: P1 is kept.
  auto m = program({{kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}, 0},
                    {kMov, 0, {0x5008, 1}, {{4, 3}, {0, kNone}}, 0},
                    {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0x5004},
                    {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0x5008},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  tables(1);
  setUp();
  ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0xD003132A), 0);
  EXPECT_EQ(costs(), (std::vector<uint32_t>{kNever, 512}));
  // Three extra components weigh each instruction four times.
  m[1]->scalarComponent = 3;
  m[2]->scalarComponent = 3;
  graph.nodes[1].spillCost = 0;
  ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0xD003132A), 0);
  EXPECT_EQ(costs(), (std::vector<uint32_t>{kNever, 2048}));
}

TEST_F(ScBindingGraphTest, AnUnconditionalDefinitionBetweenTwoReadsMakesTheEarlierReadAStart) {
  open();
  // 0 setp P1; 1 setp P2 (four components); 2 (P1) mov r0.x; 3 (P2) mov r1.x;
  // 4 setp P1 again; 5 (P1) mov r2.x; 6 end. Both P1 values are one range.
  // Backwards: P1's read at 5 starts it, its definition at 4 ends its use,
  // so the read at 2 starts it again, across P2 (live since its read at 3):
  // P2 costs one crossing of 256 and its definition, 4 x 256.
  auto m = program({{kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}, 0},
                    {kMov, 0, {0x5008, 1}, {{4, 3}, {0, kNone}}, 0},
                    {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0x5004},
                    {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0x5008},
                    {kMov, 0, {0x5004, 1}, {{8, 3}, {0, kNone}}, 0},
                    {kMov, 0, {8, 0}, {{0, 3}, {0, kNone}}, 0x5004},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  tables(1);
  setUp();
  m[1]->scalarComponent = 3;
  ASSERT_EQ(graph.nodeCount, 2u);
  ASSERT_EQ(node(0x5004, m[0]), node(0x5004, m[4]));
  ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0xD003132A), 0);
  EXPECT_EQ(costs(), (std::vector<uint32_t>{kNever, 256 + 1024}));
}

TEST_F(ScBindingGraphTest, ALoopBodyWeighsEightTimesAndLiveOutValuesCountAsCrossed) {
  open();
  // 0 loop -> 5; 1 setp P1; 2 setp P2; 3 (P1) mov; 4 (P2) mov; 5 endloop -> 0; 6 end.
  auto m = program({{kFlow, 6, {0, kNone}, {}, 0},
                    {kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}, 0},
                    {kMov, 0, {0x5008, 1}, {{4, 3}, {0, kNone}}, 0},
                    {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0x5004},
                    {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0x5008},
                    {kFlow, 7, {0, kNone}, {}, 0},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  jump(m[0], m[5]);
  jump(m[5], m[0]);
  state.workspace->properties |= 0x1;
  tables(1);
  ASSERT_EQ(fn.blocks[m[1]->blockIndex].loopDepth, 1u);
  setUp();
  ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0xD003132A), 0);
  // P2: its definition and P1's start it is live across, 2 x 256 x 8.
  EXPECT_EQ(costs(), (std::vector<uint32_t>{kNever, 4096}));
  // P1 live out of the body: in use and crossed from the block's end, so
  // its read at 3 starts nothing: P1 is not kept and P2 now is.
  tables(1, {{m[1]->blockIndex, 0}});
  scFreeBindGraph(&graph, &state);
  setUp();
  ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0xD003132A), 0);
  EXPECT_EQ(costs(), (std::vector<uint32_t>{2048, kNever}));
}

TEST_F(ScBindingGraphTest, AReloadOfSpillCodeAndAnIndexedReadAreNeverSpilled) {
  open();
  // 0 reload P1 from r0.x; 1 setp P2; 2 (P2) mov r1.x; 3 (P1) mov r2.x; 4 end.
  auto m = program({{0xD003132A, 0, {0x5004, 1}, {{0, 0}, {0, kNone}}, 0},
                    {kMov, 0, {0x5008, 1}, {{4, 3}, {0, kNone}}, 0},
                    {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0x5008},
                    {kMov, 0, {8, 0}, {{0, 3}, {0, kNone}}, 0x5004},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  tables(1);
  setUp();
  // P1 is crossed by P2 (it would cost 256 + 256) but is a reload.
  ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0xD003132A), 0);
  EXPECT_EQ(costs(), (std::vector<uint32_t>{kNever, kNever}));
  // With the packed-load word the same move is an ordinary definition.
  ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0x8243102A), 0);
  EXPECT_EQ(costs(), (std::vector<uint32_t>{kNever, kNever}));  // -1 stays
  graph.nodes[0].spillCost = graph.nodes[1].spillCost = 0;
  ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0x8243102A), 0);
  EXPECT_EQ(costs(), (std::vector<uint32_t>{512, kNever}));
}

TEST_F(ScBindingGraphTest, GeneralCostsCountSourcesAndIndexedReadsAndGroupMembers) {
  open();
  // 0 mov r1.x, c0; 1 mov r2.x, c1; 2 add r3.x, r1.x, c2; 3 add r4.x, r3.x, r2.x;
  // 4 mov o0.x, r4.x; 5 end. r2 is live across r1's start at 2; r1, r3 and
  // r4 are read with nothing starting in between; the output is never read.
  auto m = program({{kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0},
                    {kMov, 0, {8, 0}, {{4, 3}, {0, kNone}}, 0},
                    {kAdd, 0, {12, 0}, {{4, 0}, {8, 3}}, 0},
                    {kAdd, 0, {16, 0}, {{12, 0}, {8, 0}}, 0},
                    {kMov, 0, {0x3F3A00, 0}, {{16, 0}, {0, kNone}}, 0},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  setUp();
  ASSERT_EQ(graph.nodeCount, 5u);
  ASSERT_EQ(nodes()[1][0], 8u);
  ASSERT_EQ(nodes()[4][0], 0x3F3A00u);
  auto again = [&] {
    for (uint32_t i = 0; i < graph.nodeCount; ++i) graph.nodes[i].spillCost = 0;
    EXPECT_EQ(scEstimateSpillCosts(&state, &graph, 0xD003132A), 0);
    return costs();
  };
  EXPECT_EQ(again(), (std::vector<uint32_t>{kNever, 512, kNever, kNever, 256}));
  // An indexed read (not a write) pins what it reads.
  m[3]->opcodeWord |= 0x40000000;
  m[3]->flags |= 0x100000;
  EXPECT_EQ(again(), (std::vector<uint32_t>{kNever, kNever, kNever, kNever, 256}));
  m[3]->flags |= 0x400000;
  EXPECT_EQ(again(), (std::vector<uint32_t>{kNever, 512, kNever, kNever, 256}));
  m[3]->opcodeWord &= ~0x40000000u;
  // A member of an instruction group reading r2 or defining the output pins
  // that range in the general pass.
  m[3]->flags = 0x4;
  EXPECT_EQ(again(), (std::vector<uint32_t>{kNever, kNever, kNever, kNever, 256}));
  m[3]->flags = 0;
  m[4]->flags = 0x4;
  EXPECT_EQ(again(), (std::vector<uint32_t>{kNever, 512, kNever, kNever, kNever}));
}

TEST_F(ScBindingGraphTest, AComponentEnableDefinitionIsFoundUnderItsFirstWrittenComponent) {
  open();
  // 0 mov r1.xy (component-enable form, only y enabled); 1 mov o0.x, r1.y; 2 end.
  auto m = program({{kMov | 0x100000, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0},
                    {kMov, 0, {0x3F3A00, 0}, {{5, 0}, {0, kNone}}, 0},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  m[0]->scalarComponent = 1;
  m[0]->flags3 = 1u << 26;
  tables(0);
  setUp();
  ASSERT_EQ(graph.nodeCount, 2u);
  ASSERT_EQ(nodes()[0][0], 5u);
  ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0xD003132A), 0);
  // r1.y is read right after its definition (kept); the output is never read.
  EXPECT_EQ(costs(), (std::vector<uint32_t>{kNever, 256}));
  // Only x enabled: found under r1.x itself.
  close();
  open();
  m = program({{kMov | 0x100000, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0},
               {kMov, 0, {0x3F3A00, 0}, {{4, 0}, {0, kNone}}, 0},
               {kEnd, 21, {0, kNone}, {}, 0}});
  m[0]->scalarComponent = 1;
  m[0]->flags3 = 1u << 25;
  tables(0);
  setUp();
  ASSERT_EQ(graph.nodeCount, 2u);
  ASSERT_EQ(nodes()[0][0], 4u);
  ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0xD003132A), 0);
  EXPECT_EQ(costs(), (std::vector<uint32_t>{kNever, 256}));
}

TEST_F(ScBindingGraphTest, AMaskedLoadIsFoundUnderItsFirstWrittenComponent) {
  // 0 load r1 (field 0x1039, four components, one written); 1 mov o0.x,
  // that component; 2 end. Found, the value is read at once and kept; not
  // found, it would cost nothing.
  struct Case {
    uint32_t code, writeMask, read;
  } cases[] = {{4, 0x4, 6}, {5, 0x4, 7}, {6, 0x4, 4}, {4, 0x1, 4}, {4, 0x8, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code * 16 + c.writeMask);
    open();
    auto m = program({{0x80031039, 0, {c.code, 0}, {{0, 3}, {0, kNone}}, 0},
                      {kMov, 0, {0x3F3A00, 0}, {{c.read, 0}, {0, kNone}}, 0},
                      {kEnd, 21, {0, kNone}, {}, 0}});
    m[0]->result.writeMask = c.writeMask;
    m[0]->scalarComponent = 3;
    tables(0);
    setUp();
    ASSERT_EQ(graph.nodeCount, 2u);
    ASSERT_EQ(nodes()[0][0], c.read);
    ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0xD003132A), 0);
    EXPECT_EQ(costs(), (std::vector<uint32_t>{kNever, 256}));
    close();
  }
  // A lone value is weighed too: an output never read costs its definition.
  open();
  program({{kMov, 0, {0x3F3A00, 0}, {{4, 3}, {0, kNone}}, 0}, {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  setUp();
  ASSERT_EQ(graph.nodeCount, 1u);
  ASSERT_EQ(scEstimateSpillCosts(&state, &graph, 0xD003132A), 0);
  EXPECT_EQ(costs(), (std::vector<uint32_t>{256}));
}

TEST_F(ScBindingGraphTest, TheSpillChoiceTakesTheFirstSmallestRatioOutsideTheExcludedFlags) {
  open();
  program({{kEnd, 21, {0, kNone}, {}, 0}});
  graph.nodeCount = 6;
  ASSERT_EQ(scAllocBindGraph(&state, &graph), 0);
  struct Node {
    uint32_t cost, degree, flags;
  };
  const Node rows[6] = {{100, 0, 0}, {900, 3, 0}, {600, 2, 0}, {10, 1, 0x1}, {599, 2, 0x2}, {300, 1, 0}};
  for (uint32_t i = 0; i < 6; ++i) {
    graph.nodes[i].spillCost = rows[i].cost;
    graph.nodes[i].degree = rows[i].degree;
    graph.nodes[i].flags = rows[i].flags;
  }
  // Ratios 300, 300, 10, 299, 300 (node 0 has no neighbours).
  EXPECT_EQ(scChooseSpillNode(&graph, 0x3), 1u);
  EXPECT_EQ(scChooseSpillNode(&graph, 0x1), 4u);
  EXPECT_EQ(scChooseSpillNode(&graph, 0x0), 3u);
  // Nothing but never-spill nodes and nodes without neighbours: node 0.
  for (uint32_t i = 0; i < 6; ++i) {
    graph.nodes[i].spillCost = kNever;
    graph.nodes[i].degree = i == 0 ? 0 : 1;
  }
  EXPECT_EQ(scChooseSpillNode(&graph, 0x0), 0u);
  graph.nodes[2].spillCost = 0xFFFFFFFE;  // ratio 0x7FFFFFFF
  graph.nodes[2].degree = 2;
  EXPECT_EQ(scChooseSpillNode(&graph, 0x0), 2u);
  graph.nodes[2].degree = 1;  // ratio 0xFFFFFFFE: still below the start
  EXPECT_EQ(scChooseSpillNode(&graph, 0x0), 2u);
  graph.nodes[0] = graph.nodes[2];  // the first of two equal ratios
  EXPECT_EQ(scChooseSpillNode(&graph, 0x0), 0u);
  // Never-spill nodes of 2 to 64 neighbours (0xFFFFFFFF / degree 0x7FFFFFFF
  // to 0x3FFFFFF) are not taken either: beside a node of cost 0xF0000000
  // and one neighbour that node is taken, alone node 0 is.
  struct Row {
    uint32_t degrees[6];
    uint32_t chosen;
  };
  const Row never[] = {
      {{3, 2, 5, 64, 7, 1}, 5},
      {{3, 2, 5, 64, 7, 0}, 0},
      {{0, 64, 64, 64, 64, 1}, 5},
  };
  for (const Row& r : never) {
    for (uint32_t i = 0; i < 6; ++i) {
      graph.nodes[i].spillCost = i == 5 ? 0xF0000000 : kNever;
      graph.nodes[i].degree = r.degrees[i];
      graph.nodes[i].flags = 0;
    }
    EXPECT_EQ(scChooseSpillNode(&graph, 0x0), r.chosen) << "row " << (&r - never);
  }
}

TEST_F(ScBindingGraphTest, PredicatesInterfereWhereLiveButNeverWithTheEntryCondition) {
  open();
  state.programFlags = 0x2;  // an entry condition is present
  // 0 (entry) setp P1; 1 (P1) mov r0.x; 2 setp P2; 3 setp P3 (never read);
  // 4 (P2) mov r1.x; 5 end. The entry condition is live to the end.
  auto m = program({{kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}, 0x4800},
                    {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0x5004},
                    {kMov, 0, {0x5008, 1}, {{4, 3}, {0, kNone}}, 0},
                    {kMov, 0, {0x500C, 1}, {{4, 3}, {0, kNone}}, 0},
                    {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0x5008},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  tables(1);
  liveOut(m[0]->blockIndex, entry(0x4800, scOutsideProgram()));
  setUp();
  ASSERT_EQ(graph.nodeCount, 4u);
  ASSERT_EQ(nodes()[0][0], 0x4800u);
  ASSERT_EQ(scBuildInterference(&state, &graph), 0);
  const uint32_t p2 = node(0x5008, m[2]), p3 = node(0x500C, m[3]);
  EXPECT_EQ(edges(), (Edges{{std::min(p2, p3), std::max(p2, p3)}}));
  EXPECT_EQ(degrees()[p2], 1u);
  EXPECT_EQ(degrees()[0], 0u);
}

TEST_F(ScBindingGraphTest, ALaterComponentsReadJoinsTheEarlierComponentsNewValueOnly) {
  open();
  // 0 mov r0.x, c0; 1 mov r0.y, c1; 2 mov r1.xy, r0.xy; 3 add o0.x, r1.x, r1.y; 4 end.
  auto m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0},
                    {kMov, 0, {1, 0}, {{4, 3}, {0, kNone}}, 0},
                    {kMov, 0, {4, 0}, {{0, 0}, {0, kNone}}, 0},
                    {kAdd, 0, {0x3F3A00, 0}, {{4, 0}, {5, 0}}, 0},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  m[2]->scalarComponent = 1;
  tables(0);
  liveOut(m[0]->blockIndex, entry(0x3F3A00, m[3]));
  setUp();
  ASSERT_EQ(scBuildInterference(&state, &graph), 0);
  const uint32_t r0x = node(0, m[0]), r0y = node(1, m[1]), r1x = node(4, m[2]), r1y = node(5, m[2]);
  auto edge = [](uint32_t a, uint32_t b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
  Edges want{edge(r0x, r0y), edge(r0y, r1x), edge(r1x, r1y)};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(edges(), want);  // not r0.x with the new r1.y
  // The two sources of the add are read together.
  scFillCoReadMatrix(&state, &graph);
  EXPECT_EQ(coReads(), (Edges{edge(r1x, r1y)}));
}

TEST_F(ScBindingGraphTest, InputValuesAllInterfereAndInterfaceOutputsInterfere) {
  open();
  // 0 add r0.x, v0.x, v1.x; 1 mov o0.x, r0.x; 2 mov o0.y, c0; 3 end; nothing
  // is live at the end: only the register maps join values.
  auto m = program({{kAdd, 0, {0, 0}, {{0x3F2A00, 0}, {0x3F2A04, 0}}, 0},
                    {kMov, 0, {0x3F3A00, 0}, {{0, 0}, {0, kNone}}, 0},
                    {kMov, 0, {0x3F3A01, 0}, {{0, 3}, {0, kNone}}, 0},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  setUp();
  ASSERT_EQ(scBuildInterference(&state, &graph), 0);
  const uint32_t v0 = node(0x3F2A00, scOutsideProgram()), v1 = node(0x3F2A04, scOutsideProgram());
  const uint32_t o0 = node(0x3F3A00, m[1]), o1 = node(0x3F3A01, m[2]);
  Edges want{{std::min(v0, v1), std::max(v0, v1)}, {std::min(o0, o1), std::max(o0, o1)}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(edges(), want);
  // The predicate file never gets the register maps' edges.
  scFreeBindGraph(&graph, &state);
  tables(1);
  setUp();
  ASSERT_EQ(scBuildInterference(&state, &graph), 0);
  EXPECT_EQ(edges(), Edges{});
}

TEST_F(ScBindingGraphTest, ATextureResultReadInAnotherBlockJoinsEveryLaterDefinition) {
  open();
  // 0 tex r0.x, c0; 1 mov r1.x, c1; 2 if -> 5; 3 mov o0.x, r0.x; 4 else -> 6;
  // 5 mov o0.x, r1.x; 6 end.
  auto m = program({{0x80031F00, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0},
                    {kMov, 0, {4, 0}, {{4, 3}, {0, kNone}}, 0},
                    {kFlow, 1, {0, kNone}, {}, 0},
                    {kMov, 0, {0x3F3A00, 0}, {{0, 0}, {0, kNone}}, 0},
                    {kFlow, 5, {0, kNone}, {}, 0},
                    {kMov, 0, {0x3F3A00, 0}, {{4, 0}, {0, kNone}}, 0},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  m[0]->flags3 = 1u << 25;  // its x component enabled
  jump(m[2], m[5]);
  jump(m[4], m[6]);
  tables(0);
  const uint32_t first = m[0]->blockIndex;
  ASSERT_NE(first, m[3]->blockIndex);
  liveOut(first, entry(0, m[0]));
  liveOut(first, entry(4, m[1]));
  liveOut(m[3]->blockIndex, entry(0x3F3A00, m[3]));
  liveOut(m[5]->blockIndex, entry(0x3F3A00, m[5]));
  setUp();
  ASSERT_EQ(scBuildInterference(&state, &graph), 0);
  // Nodes: r0 0, r1 1, the two outputs 2 and 3 (interface values: joined).
  ASSERT_EQ(std::vector<uint32_t>({node(0, m[0]), node(4, m[1]), node(0x3F3A00, m[3]), node(0x3F3A00, m[5])}),
            (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(edges(), (Edges{{0, 1}, {2, 3}}));
  state.workspace->groupCounter = 1;  // texture result hazards are looked for
  ASSERT_EQ(scBuildInterference(&state, &graph), 0);
  EXPECT_EQ(edges(), (Edges{{0, 1}, {0, 2}, {0, 3}, {2, 3}}));
  EXPECT_EQ(degrees(), (std::vector<uint32_t>{3, 1, 2, 2}));
  // Read in its own block right after it: no hazard edges.
  m[1]->sources[0].kind = 0;
  m[1]->sources[0].registerCode = 0;
  tables(0);
  liveOut(first, entry(4, m[1]));
  liveOut(m[3]->blockIndex, entry(0x3F3A00, m[3]));
  liveOut(m[5]->blockIndex, entry(0x3F3A00, m[5]));
  scFreeBindGraph(&graph, &state);
  setUp();
  ASSERT_EQ(scBuildInterference(&state, &graph), 0);
  EXPECT_EQ(edges(), (Edges{{2, 3}}));
}

TEST_F(ScBindingGraphTest, ADeadResultOfAGroupedInstructionGoesToTheNullRegister) {
  open();
  // 0 mov r0.x, c0 (a group member, never read); 1 mov r1.x, c0 (the same,
  // read); 2 mov o0.x, r1.x; 3 end.
  auto m = program({{kMov | 0x10000000, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0},
                    {kMov | 0x20000000, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0},
                    {kMov, 0, {0x3F3A00, 0}, {{4, 0}, {0, kNone}}, 0},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  m[0]->flags = m[1]->flags = 0x4;
  tables(0);
  liveOut(m[0]->blockIndex, entry(0x3F3A00, m[2]));
  setUp();
  ASSERT_EQ(scBuildInterference(&state, &graph), 0);
  EXPECT_EQ(m[0]->result.registerCode, 6u);
  EXPECT_EQ(m[0]->result.kind, 19u);
  EXPECT_EQ(m[1]->result.registerCode, 4u);
  EXPECT_EQ(m[1]->result.kind, 0u);
}

}  // namespace
}  // namespace zticd
