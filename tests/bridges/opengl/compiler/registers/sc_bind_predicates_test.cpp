// The first binding pass over literal programs: predicate numbers chosen by
// the colouring (groups, the entry condition), the attempts with spill code
// when seven predicates are live at once, and the spill code itself in both
// storage modes as literal instruction lists.
#include <string>

#include "compiler/registers/sc_bind_predicates.h"
#include "compiler/encode/sc_encode.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_binding_program_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kStall = 0x80201FF0;
constexpr uint32_t kReload = 0xD003132A;
constexpr uint32_t kPackedLoad = 0x8243102A;
constexpr uint32_t kClear = 0x824B1240;
constexpr uint32_t kInsert = 0x828F0B80;
constexpr uint32_t kCompare = 0xC0070818;
constexpr uint32_t kNor = 0x828F0B00;
constexpr uint32_t kAnd = 0x828F0B40;

// opcode word, result code, result kind, source-0 code, source-0 kind, condition code (0 none).
using Row = std::vector<uint32_t>;

class ScBindPredicatesTest : public ScBindingProgramTest {
 protected:
  void SetUp() override {
    scResetPassStubs();
  }
  void TearDown() override {
    scResetPassStubs();
    ScBindingProgramTest::TearDown();
  }
  std::vector<Row> rows() {
    std::vector<Row> out;
    for (const ScMachineInstr* m = fn.firstMachine; m; m = m->next) {
      const ScPredicateRef* c = scConditionOf(m);
      out.push_back({m->opcodeWord, m->result.registerCode, m->result.kind, m->sources[0].registerCode,
                     m->sources[0].kind, c ? c->value : 0});
    }
    return out;
  }
  // The bound register of the range whose first entry has `code`.
  uint32_t bound(uint32_t code) {
    const ScRegFileState* t = scCurrentTables(&state);
    for (uint32_t r = 0; r < t->rangeCount; ++r)
      if (t->ranges[r].first >= 0 && t->entries[t->ranges[r].first].code == code) return t->ranges[r].boundRegister;
    return 99;
  }
  std::vector<std::string> log() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < scPassStubs.logCount && i < kScPassStubLogSize; ++i) out.push_back(scPassStubs.log[i]);
    return out;
  }
  // n predicates set one after another (by `word`), then read in the same
  // order.
  std::vector<ScMachineInstr*> predicatesLiveTogether(uint32_t n, uint32_t word = kMov) {
    std::vector<Line> lines;
    for (uint32_t i = 0; i < n; ++i) lines.push_back({word, 0, {0x5004 + 4 * i, 1}, {{0, 3}, {0, kNone}}, 0});
    for (uint32_t i = 0; i < n; ++i) lines.push_back({kMov, 0, {4 * i, 0}, {{0, 3}, {0, kNone}}, 0x5004 + 4 * i});
    lines.push_back({kEnd, 21, {0, kNone}, {}, 0});
    return program(lines);
  }
};

TEST_F(ScBindPredicatesTest, AProgramWithoutPredicatesIsLeftAsItIs) {
  open();
  program({{kMov, 0, {0x3F3A00, 0}, {{0, 3}, {0, kNone}}, 0}, {kEnd, 21, {0, kNone}, {}, 0}});
  blocks();
  const std::vector<Row> before = rows();
  EXPECT_EQ(scBindRegistersFirst(&state), 0);
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(log(), (std::vector<std::string>{"scFreeFunctionTables"}));
  EXPECT_EQ(state.predicateCount, 0u);
  EXPECT_EQ(state.workspace->currentFile, 1u);
}

TEST_F(ScBindPredicatesTest, OverlappingPredicatesGetTwoNumbersAndTheEntryConditionSeven) {
  open();
  state.programFlags = 0x2;  // an entry condition is present
  // 0 (entry) setp P1; 1 setp P2; 2 (P1) mov; 3 (P2) mov; 4 setp P3; 5 (P3) mov; 6 end.
  program({{kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}, 0x4800},
           {kMov, 0, {0x5008, 1}, {{4, 3}, {0, kNone}}, 0},
           {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0x5004},
           {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0x5008},
           {kMov, 0, {0x500C, 1}, {{4, 3}, {0, kNone}}, 0},
           {kMov, 0, {8, 0}, {{0, 3}, {0, kNone}}, 0x500C},
           {kEnd, 21, {0, kNone}, {}, 0}});
  blocks();
  ASSERT_EQ(scBindRegistersFirst(&state), 0);
  // Popped last pushed first: P3 and P2 take predicate 1, P1 next to P2 takes 2.
  EXPECT_EQ(bound(0x4800), 7u);
  EXPECT_EQ(bound(0x5004), 2u);
  EXPECT_EQ(bound(0x5008), 1u);
  EXPECT_EQ(bound(0x500C), 1u);
  EXPECT_EQ(state.predicateCount, 2u);
  EXPECT_EQ(state.workspace->flags & 0x4, 0u);  // no spill code
  EXPECT_EQ(log(), (std::vector<std::string>{"scFreeFunctionTables",
                                             "scFreeFunctionTables"}));
}

TEST_F(ScBindPredicatesTest, AGroupOfWidthThreeTakesOneNumberForAllItsMembers) {
  open();
  program({{kEnd, 21, {0, kNone}, {}, 0}});
  graph.nodeCount = 6;
  ASSERT_EQ(scAllocBindGraph(&state, &graph), 0);
  // Group 9 of width 3 at nodes 0-2; member 3 (node 3) is not consulted.
  // Node 4 (colour 0) is a neighbour of member 0, node 5 (colour 1) of the
  // ignored member.
  for (uint32_t i = 0; i < 4; ++i) graph.nodes[i].flags = 0x1 | 3u << 6 | i << 4 | 9u << 9;
  for (uint32_t i = 0; i < 6; ++i) graph.nodes[i].colour = -1;
  scSelectRegisterFile(&state, 1);
  ASSERT_GE(scResetValueTables(&state), 0);
  ASSERT_EQ(scAllocValueRange(&state), 0);  // the range the nodes stand for
  for (uint32_t i = 0; i < 6; ++i) graph.nodes[i].range = 0;
  scAddGraphEdge(&graph, 0, 4);
  scAddGraphEdge(&graph, 3, 5);
  graph.nodes[4].colour = 0;
  graph.nodes[5].colour = 1;
  graph.coloured[0] = 0x30;
  ASSERT_EQ(scChoosePredicateRegister(&state, &graph, 0), 1u);
  EXPECT_EQ(graph.nodes[0].colour, 1);
  EXPECT_EQ(graph.nodes[1].colour, 1);
  EXPECT_EQ(graph.nodes[2].colour, 1);
  EXPECT_EQ(graph.nodes[3].colour, -1);
  EXPECT_EQ(graph.coloured[0], 0x37u);
}

// Node 0 has no neighbour; the nodes after it are never to be spilled
// (reloads) and have six neighbours or more each, so once node 0 is gone
// none is simplified and the spill choice takes none. Each of them still
// goes on the stack and gets a number or fails: a node left off got no
// number and counted as no failure, and its range was bound to predicate
// 0, which every unguarded word runs under.
TEST_F(ScBindPredicatesTest, NodesThatAreNeverSpilledAreColouredOrFailWhenNoneIsLeftToChoose) {
  struct Case {
    const char* name;
    uint32_t nodes;
    bool matching;  // the pairs (1, 2), (3, 4), ... do not interfere
    int32_t result;
    std::vector<int32_t> colours;
  } cases[] = {
      {"seven reloads all interfering: six numbers, one fails", 8, false, static_cast<int32_t>(0x80004001),
       {0, -1, 5, 4, 3, 2, 1, 0}},
      {"eight reloads in four pairs that do not interfere: four numbers", 9, true, 0, {0, 0, 0, 3, 3, 2, 2, 1, 1}},
  };
  open();
  program({{kEnd, 21, {0, kNone}, {}, 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    graph = ScBindGraph{};
    graph.nodeCount = c.nodes;
    ASSERT_EQ(scAllocBindGraph(&state, &graph), 0);
    for (uint32_t i = 0; i < c.nodes; ++i) {
      graph.nodes[i].colour = -1;
      graph.nodes[i].spillCost = i == 0 ? 100 : 0xFFFFFFFF;
    }
    for (uint32_t a = 1; a < c.nodes; ++a)
      for (uint32_t b = a + 1; b < c.nodes; ++b)
        if (!(c.matching && (a + 1) / 2 == (b + 1) / 2)) scAddGraphEdge(&graph, a, b);
    EXPECT_EQ(scColourPredicateGraph(&state, &graph), c.result);
    std::vector<int32_t> colours;
    for (uint32_t i = 0; i < c.nodes; ++i) colours.push_back(graph.nodes[i].colour);
    EXPECT_EQ(colours, c.colours);
    uint32_t failed = 0;
    for (uint32_t i = 0; i < c.nodes; ++i) {
      EXPECT_TRUE(graph.nodes[i].colour >= 0 || (graph.nodes[i].state & kScNodeFailed)) << i;
      failed += (graph.nodes[i].state & kScNodeFailed) ? 1 : 0;
    }
    EXPECT_EQ(graph.failedCount, failed);
    scFreeBindGraph(&graph, &state);
  }
  graph = ScBindGraph{};
}

TEST_F(ScBindPredicatesTest, ADefinitionOrAReadOfAnotherPredicateBetweenTwoReadsGivesEachItsReload) {
  struct Case {
    const char* what;
    Line between;  // instruction 2
  } cases[] = {
      {"setp P2", {kMov, 0, {0x5008, 1}, {{0, 3}, {0, kNone}}, 0}},
      {"mov r3.x, P2 (P2 read as a source)", {kMov, 0, {12, 0}, {{0x5008, 1}, {0, kNone}}, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    // 0 setp P1; 1 (P1) mov r0.x; 2 the case's; 3 (P1) mov r1.x; 4 setp P2 or
    // nothing; 5 (P2) mov r2.x; 6 end.
    auto m = program({{kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}, 0},
                      {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0x5004},
                      c.between,
                      {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0x5004},
                      {kMov, 0, {0x5008, 1}, {{0, 3}, {0, kNone}}, 0},
                      {kMov, 0, {8, 0}, {{0, 3}, {0, kNone}}, 0x5008},
                      {kEnd, 21, {0, kNone}, {}, 0}});
    tables(1);
    setUp();
    graph.nodes[node(0x5004, m[0])].state |= kScNodeFailed;
    ASSERT_EQ(scSpillPredicates(&state, &graph, 0), 0);
    for (uint32_t k : {1, 3}) {
      SCOPED_TRACE(k);
      EXPECT_EQ(m[k]->prev->prev->opcodeWord, kReload);
      EXPECT_EQ(scConditionOf(m[k])->value, k == 3 ? 0x300Cu : 0x300Du);
    }
    close();
  }
}

// Two attempts each spill one of the two predicates an AND reads: the
// second attempt's reload takes the code after the first's, so the AND
// still reads two values (a code handed out again would make it read the
// later reload twice).
TEST_F(ScBindPredicatesTest, TheReloadsOfALaterAttemptTakeCodesAfterThoseOfTheEarlierOnes) {
  constexpr uint32_t kAnd = 0x828F0B40;
  open();
  // 0 setp P1; 1 setp P2; 2 and P3, P1, P2; 3 (P3) mov r0.x; 4 end.
  auto m = program({{kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}, 0},
                    {kMov, 0, {0x5008, 1}, {{4, 3}, {0, kNone}}, 0},
                    {kAnd, 0, {0x500C, 1}, {{0x5004, 1}, {0x5008, 1}}, 0},
                    {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0x500C},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  tables(1);
  setUp();
  graph.nodes[node(0x5004, m[0])].state |= kScNodeFailed;
  ASSERT_EQ(scSpillPredicates(&state, &graph, 0), 0);
  scFreeBindGraph(&graph, &state);
  tables(1);
  setUp();
  graph.nodes[node(0x5008, m[1])].state |= kScNodeFailed;
  ASSERT_EQ(scSpillPredicates(&state, &graph, 0), 0);
  EXPECT_EQ(rows(), (std::vector<Row>{{kMov, 0x5700, 0, 0, 3, 0},
                                       {kMov, 0x5701, 0, 4, 3, 0},
                                       {kStall, 0, 0, 5, 4, 0},
                                       {kReload, 0x300C, 1, 0x5700, 0, 0},
                                       {kStall, 0, 0, 5, 4, 0},
                                       {kStall, 0, 0, 5, 4, 0},
                                       {kReload, 0x300D, 1, 0x5701, 0, 0},
                                       {kStall, 0, 0, 5, 4, 0},
                                       {kAnd, 0x500C, 1, 0x300C, 1, 0},
                                       {kMov, 0, 0, 0, 3, 0x500C},
                                       {kEnd, 0, kNone, 0, 0, 0}}));
  EXPECT_EQ(m[2]->sources[1].registerCode, 0x300Du);
  EXPECT_EQ(state.spillCounter, 2u);
}

TEST_F(ScBindPredicatesTest, SevenPredicatesLiveTogetherSpillOneInModeZeroAndTheNextAttemptSucceeds) {
  open();
  predicatesLiveTogether(7);
  blocks();
  ASSERT_EQ(scBindRegistersFirst(&state), 0);
  // P2 (the cheapest per neighbour) is spilled to component code 0x5700 and
  // reloaded into 0x300C between two stalls before its read.
  EXPECT_EQ(rows(), (std::vector<Row>{{kMov, 0x5004, 1, 0, 3, 0},
                                       {kMov, 0x5700, 0, 0, 3, 0},
                                       {kMov, 0x500C, 1, 0, 3, 0},
                                       {kMov, 0x5010, 1, 0, 3, 0},
                                       {kMov, 0x5014, 1, 0, 3, 0},
                                       {kMov, 0x5018, 1, 0, 3, 0},
                                       {kMov, 0x501C, 1, 0, 3, 0},
                                       {kMov, 0, 0, 0, 3, 0x5004},
                                       {kStall, 0, 0, 5, 4, 0},
                                       {kReload, 0x300C, 1, 0x5700, 0, 0},
                                       {kStall, 0, 0, 5, 4, 0},
                                       {kMov, 4, 0, 0, 3, 0x300C},
                                       {kMov, 8, 0, 0, 3, 0x500C},
                                       {kMov, 12, 0, 0, 3, 0x5010},
                                       {kMov, 16, 0, 0, 3, 0x5014},
                                       {kMov, 20, 0, 0, 3, 0x5018},
                                       {kMov, 24, 0, 0, 3, 0x501C},
                                       {kEnd, 0, kNone, 0, 0, 0}}));
  EXPECT_EQ(state.spillCounter, 1u);
  EXPECT_EQ(state.workspace->flags & 0x4, 0x4u);
  const std::vector<uint32_t> want{1, 6, 5, 4, 3, 2, 1};
  const uint32_t codes[7] = {0x5004, 0x500C, 0x5010, 0x5014, 0x5018, 0x501C, 0x300C};
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(bound(codes[i]), want[i]) << std::hex << codes[i];
  EXPECT_EQ(state.predicateCount, 6u);
}

// P1-P5 live through the block; P6 set and read first; then P7 set under
// P1 and read once. Read under P1 too, or ANDed with P1, P7's old value is
// never used, so P7 is live only from its definition and shares P6's
// number: six predicates at most are live, and there is no spill code.
// Read without a guard, or ANDed with another predicate, the value before
// P7's guarded write may be used: P7 stays live above it, seven are live
// beside P6, and one is spilled.
TEST_F(ScBindPredicatesTest, APredicateSetAndReadUnderOneGuardIsNotLiveAboveItsDefinition) {
  struct Case {
    const char* name;
    uint32_t readWord, otherSource, otherKind, readGuard;
    uint32_t spillFlag, spills;
  };
  const Case kCases[] = {
      {"read under P1, the guard of its definition", kMov, 0, kNone, 0x5004, 0, 0},
      {"ANDed with P1", kAnd, 0x5004, 1, 0, 0, 0},
      {"read without a guard", kMov, 0, kNone, 0, 0x4, 1},
      {"ANDed with P2", kAnd, 0x5008, 1, 0, 0x4, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    open();
    std::vector<Line> lines;
    for (uint32_t i = 0; i < 6; ++i) lines.push_back({kMov, 0, {0x5004 + 4 * i, 1}, {{0, 3}, {0, kNone}}, 0});
    lines.push_back({kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0x5018});
    lines.push_back({kMov, 0, {0x501C, 1}, {{4, 3}, {0, kNone}}, 0x5004});
    lines.push_back({c.readWord, 0, {4, 0}, {{0x501C, 1}, {c.otherSource, c.otherKind}}, c.readGuard});
    for (uint32_t i = 0; i < 5; ++i) lines.push_back({kMov, 0, {8 + 4 * i, 0}, {{0, 3}, {0, kNone}}, 0x5004 + 4 * i});
    lines.push_back({kEnd, 21, {0, kNone}, {}, 0});
    program(lines);
    blocks();
    ASSERT_EQ(scBindRegistersFirst(&state), 0);
    EXPECT_EQ(state.workspace->flags & 0x4, c.spillFlag);
    EXPECT_EQ(state.spillCounter, c.spills);
    EXPECT_EQ(state.predicateCount, 6u);
    if (c.spills == 0) {
      EXPECT_EQ(bound(0x501C), bound(0x5018));
      for (uint32_t i = 0; i < 5; ++i) EXPECT_NE(bound(0x5004 + 4 * i), bound(0x501C)) << i;
    }
    close();
    scResetPassStubs();
  }
}

TEST_F(ScBindPredicatesTest, ElevenFailuresInTheFirstAttemptChoosePackedMode) {
  open();
  // 0-16 setp P1-P17; 17-32 (P2-P17) mov; 33 (P1) mov; 34 end.
  std::vector<Line> lines;
  for (uint32_t i = 0; i < 17; ++i) lines.push_back({kMov, 0, {0x5004 + 4 * i, 1}, {{0, 3}, {0, kNone}}, 0});
  for (uint32_t i = 1; i <= 17; ++i)
    lines.push_back({kMov, 0, {4 * (i % 17), 0}, {{0, 3}, {0, kNone}}, 0x5004 + 4 * (i % 17)});
  lines.push_back({kEnd, 21, {0, kNone}, {}, 0});
  program(lines);
  blocks();
  ASSERT_EQ(scBindRegistersFirst(&state), 0);
  uint32_t reloads = 0, packedLoads = 0, inserts = 0;
  for (const ScMachineInstr* m = fn.firstMachine; m; m = m->next) {
    reloads += m->opcodeWord == kReload;
    packedLoads += m->opcodeWord == kPackedLoad;
    inserts += m->opcodeWord == kInsert;
  }
  // The first attempt leaves eleven of seventeen without a number: all
  // eleven are packed into 0x15C0 (bits 1-11), and the second attempt
  // colours the rest.
  EXPECT_EQ(reloads, 0u);
  EXPECT_EQ(state.spillCounter, 11u);
  EXPECT_EQ(packedLoads, 11u);
  EXPECT_EQ(inserts, 11u);
  uint32_t bits = 0;
  for (const ScMachineInstr* m = fn.firstMachine; m; m = m->next)
    if (m->opcodeWord == kPackedLoad) {
      EXPECT_EQ(m->sources[0].registerCode, 0x15C0u);
      bits |= 1u << m->sources[1].registerCode;
    }
  EXPECT_EQ(bits, 0xFFEu);
  EXPECT_EQ(log(), (std::vector<std::string>{"scFreeFunctionTables",
                                             "scFreeFunctionTables",
                                             "scFreeFunctionTables"}));
  EXPECT_EQ(state.predicateCount, 6u);
  const ScRegFileState* t = scCurrentTables(&state);
  for (uint32_t r = 0; r < t->rangeCount; ++r) {
    EXPECT_GE(t->ranges[r].boundRegister, 1u) << r;
    EXPECT_LE(t->ranges[r].boundRegister, 6u) << r;
  }
}

TEST_F(ScBindPredicatesTest, EveryFailedAllocationEndsThePassWithOutOfMemory) {
  uint32_t failures = 0;
  for (uint32_t k = 1;; ++k) {
    SCOPED_TRACE(k);
    open();
    predicatesLiveTogether(7);
    blocks();
    host.failAt = host.requests + k;
    const int32_t r = scBindRegistersFirst(&state);
    host.failAt = 0;
    if (r == 0) break;
    EXPECT_EQ(r, static_cast<int32_t>(0x8007000E));
    ++failures;
    close();
    ASSERT_LT(k, 400u);
  }
  EXPECT_GE(failures, 8u);  // tables, graph, interference, colouring and spill code of both attempts
}

TEST_F(ScBindPredicatesTest, ModeZeroLocationsCountComponentsAndMovesReadTheSpillRegisterDirectly) {
  open();
  // 0-4 setp P1-P5; 5 mov P6, P1 (a predicate move); 6 (P2) mov; 7 (P1) mov;
  // 8-10 (P3-P5) mov; 11 (P6) mov; 12 end.
  std::vector<Line> lines;
  for (uint32_t i = 0; i < 5; ++i) lines.push_back({kMov, 0, {0x5004 + 4 * i, 1}, {{0, 3}, {0, kNone}}, 0});
  lines.push_back({0x8003102F, 0, {0x5040, 1}, {{0x5004, 1}, {0, kNone}}, 0});
  for (uint32_t i : {1, 0, 2, 3, 4}) lines.push_back({kMov, 0, {4 * i, 0}, {{0, 3}, {0, kNone}}, 0x5004 + 4 * i});
  lines.push_back({kMov, 0, {40, 0}, {{0, 3}, {0, kNone}}, 0x5040});
  lines.push_back({kEnd, 21, {0, kNone}, {}, 0});
  auto m = program(lines);
  tables(1);
  setUp();
  for (uint32_t i = 0; i < 5; ++i) graph.nodes[i].state |= kScNodeFailed;  // what a failed colouring leaves
  ASSERT_EQ(scSpillPredicates(&state, &graph, 0), 0);
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(m[i]->result.registerCode, 0x5700 + i);
    EXPECT_EQ(m[i]->result.kind, 0u);
  }
  // The move reads 0x5700 in place and gets no reload; P1's later read
  // (after P2's) does, and so does P2's read.
  EXPECT_EQ(m[5]->sources[0].registerCode, 0x5700u);
  EXPECT_EQ(m[5]->sources[0].kind, 0u);
  EXPECT_EQ(m[5]->prev, m[4]);
  for (uint32_t k : {6, 7}) {
    EXPECT_EQ(m[k]->prev->opcodeWord, kStall);
    EXPECT_EQ(m[k]->prev->prev->opcodeWord, kReload);
    EXPECT_EQ(m[k]->prev->prev->sources[0].registerCode, k == 6 ? 0x5701u : 0x5700u);
    EXPECT_EQ(scConditionOf(m[k])->value, m[k]->prev->prev->result.registerCode);
  }
  EXPECT_EQ(state.spillCounter, 5u);
  // The predicate move's own result is not spilled.
  EXPECT_EQ(m[5]->result.registerCode, 0x5040u);
  EXPECT_EQ(m[5]->result.kind, 1u);
}

TEST_F(ScBindPredicatesTest, TwoReadsWithoutAPredicateAccessBetweenShareOneReload) {
  open();
  // 0 setp P1; 1 setp P2; 2 (P1) mov; 3 mov r2.x, c0; 4 (P1) mov; 5 (P2) mov; 6 (P1) mov; 7 end.
  program({{kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}, 0},
           {kMov, 0, {0x5008, 1}, {{0, 3}, {0, kNone}}, 0},
           {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0x5004},
           {kMov, 0, {8, 0}, {{0, 3}, {0, kNone}}, 0},
           {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0x5004},
           {kMov, 0, {12, 0}, {{0, 3}, {0, kNone}}, 0x5008},
           {kMov, 0, {16, 0}, {{0, 3}, {0, kNone}}, 0x5004},
           {kEnd, 21, {0, kNone}, {}, 0}});
  tables(1);
  setUp();
  graph.nodes[0].state |= kScNodeFailed;
  ASSERT_EQ(scSpillPredicates(&state, &graph, 0), 0);
  // Reads 2 and 4 share 0x300D; read 6 (after P2's read) has its own 0x300C.
  EXPECT_EQ(rows(), (std::vector<Row>{{kMov, 0x5700, 0, 0, 3, 0},
                                       {kMov, 0x5008, 1, 0, 3, 0},
                                       {kStall, 0, 0, 5, 4, 0},
                                       {kReload, 0x300D, 1, 0x5700, 0, 0},
                                       {kStall, 0, 0, 5, 4, 0},
                                       {kMov, 0, 0, 0, 3, 0x300D},
                                       {kMov, 8, 0, 0, 3, 0},
                                       {kMov, 4, 0, 0, 3, 0x300D},
                                       {kMov, 12, 0, 0, 3, 0x5008},
                                       {kStall, 0, 0, 5, 4, 0},
                                       {kReload, 0x300C, 1, 0x5700, 0, 0},
                                       {kStall, 0, 0, 5, 4, 0},
                                       {kMov, 16, 0, 0, 3, 0x300C},
                                       {kEnd, 0, kNone, 0, 0, 0}}));
}

TEST_F(ScBindPredicatesTest, AReadAtTheStartOfABlockGetsItsOwnReloadAheadOfTheBlock) {
  open();
  // 0 setp P1; 1 if -> 4; 2 (P1) mov r1.x; 3 else -> 5; 4 mov r2.x, c0; 5 end.
  auto m = program({{kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}, 0},
                    {kFlow, 1, {0, kNone}, {}, 0},
                    {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0x5004},
                    {kFlow, 5, {0, kNone}, {}, 0},
                    {kMov, 0, {8, 0}, {{0, 3}, {0, kNone}}, 0},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  jump(m[1], m[4]);
  jump(m[3], m[5]);
  tables(1);
  const ScBlock& b = fn.blocks[m[2]->blockIndex];
  ASSERT_EQ(b.firstMachineInstr, m[2]);
  setUp();
  graph.nodes[0].state |= kScNodeFailed;
  ASSERT_EQ(scSpillPredicates(&state, &graph, 0), 0);
  EXPECT_EQ(b.firstMachineInstr->opcodeWord, kStall);
  EXPECT_EQ(b.firstMachineInstr->next->opcodeWord, kReload);
  EXPECT_EQ(b.firstMachineInstr->next->next->next, m[2]);
  EXPECT_EQ(m[1]->next, b.firstMachineInstr);
  EXPECT_EQ(scConditionOf(m[2])->value, 0x300Cu);
  EXPECT_EQ(m[0]->result.registerCode, 0x5700u);
}

TEST_F(ScBindPredicatesTest, ModeOnePacksSixteenPredicatesToARegisterWithFiveInstructionsAfterEachDefinition) {
  open();
  auto m = predicatesLiveTogether(17, kCompare);
  tables(1);
  setUp();
  ASSERT_EQ(graph.nodeCount, 17u);
  for (uint32_t i = 0; i < 17; ++i) graph.nodes[i].state |= kScNodeFailed;
  ASSERT_EQ(scSpillPredicates(&state, &graph, 1), 0);
  // One fresh temporary per slot, taken in slot order.
  const uint32_t firstTemp = m[0]->result.registerCode;
  EXPECT_EQ(state.spillCounter, 17u);
  struct Slot {
    uint32_t slot, location, bit;
  } slots[] = {{0, 0x15C0, 1}, {1, 0x15C0, 2}, {14, 0x15C0, 15}, {15, 0x15C0, 0}, {16, 0x15C1, 1}};
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.slot);
    const ScMachineInstr* d = m[s.slot];
    const uint32_t temp = firstTemp + s.slot;
    EXPECT_EQ(d->result.registerCode, temp);
    EXPECT_EQ(d->result.kind, 0u);
    const ScMachineInstr* after[5];
    const ScMachineInstr* x = d;
    for (auto& a : after) a = x = x->next;
    EXPECT_EQ(after[0]->opcodeWord, kStall);
    EXPECT_EQ(after[1]->opcodeWord, kClear);
    EXPECT_EQ(after[1]->result.registerCode, s.location);
    EXPECT_EQ(after[1]->sources[0].registerCode, s.location);
    EXPECT_EQ(after[1]->sources[1].registerCode, 0xFFFFu & ~(1u << s.bit));
    EXPECT_EQ(after[1]->sources[1].kind, 4u);
    EXPECT_EQ(after[1]->spillSlotTag, s.slot);
    EXPECT_EQ(after[2]->opcodeWord, kStall);
    EXPECT_EQ(after[3]->opcodeWord, kInsert);
    EXPECT_EQ(after[3]->result.registerCode, s.location);
    EXPECT_EQ(after[3]->sources[0].registerCode, s.location);
    EXPECT_EQ(after[3]->sources[1].registerCode, temp);
    EXPECT_EQ(after[3]->sources[1].kind, 0u);
    EXPECT_EQ(after[3]->elementSelect, s.bit);
    // The chip ORs source 1 in shifted left by the word's 6-bit immediate
    // (bit 0 in word bit 31, bits 1-5 in bits 32-36): that shift is the bit.
    ScMachineInstr insert = *after[3];
    scEncodeMachineInstr(state.options, &state, &insert);
    EXPECT_EQ((insert.encoded[0] >> 31) | (insert.encoded[1] & 0x1F) << 1, s.bit);
    EXPECT_EQ(after[3]->spillSlotTag, s.slot);
    EXPECT_EQ(after[4]->opcodeWord, kStall);
    EXPECT_EQ(after[4]->sources[0].registerCode, 5u);
    // The read: a packed load of the same bit between two stalls.
    const ScMachineInstr* use = m[17 + s.slot];
    const ScMachineInstr* load = use->prev->prev;
    EXPECT_EQ(use->prev->opcodeWord, kStall);
    EXPECT_EQ(load->opcodeWord, kPackedLoad);
    EXPECT_EQ(load->sources[0].registerCode, s.location);
    EXPECT_EQ(load->sources[1].registerCode, s.bit);
    EXPECT_EQ(load->sources[1].kind, 4u);
    EXPECT_EQ(load->result.kind, 1u);
    EXPECT_EQ(load->prev->opcodeWord, kStall);
    EXPECT_EQ(scConditionOf(use)->value, load->result.registerCode);
  }
}

// A packed store ORs its temporary in shifted to the predicate's bit, so
// the temporary may hold bit 0 alone: a comparison, or AND, OR and XOR of
// predicates, leave 0 or 1 in it; a NOR (0xFFFFFFFF for NOT of 0), a move
// of a constant (1.0 is 0x3F800000) or a NOR of a general register leave
// other bits, which would set the other predicates of the register. Those
// get an AND with 1 beside the clear, under the definition's condition.
TEST_F(ScBindPredicatesTest, APackedStoreKeepsBitZeroOfADefinitionThatMayLeaveOtherBits) {
  struct Case {
    const char* what;
    uint32_t word;
    Operand sources[2];
    uint32_t guard;
    bool masked;
  } cases[] = {
      {"a comparison", kCompare, {{0, 0}, {1, 3}}, 0, false},
      {"a comparison under a condition", kCompare, {{0, 0}, {1, 3}}, 0x5008, false},
      {"AND of two predicates", kAnd, {{0x5008, 1}, {0x500C, 1}}, 0, false},
      {"OR of two predicates", kInsert, {{0x5008, 1}, {0x500C, 1}}, 0, false},
      {"XOR of two predicates", 0x828F0BC0, {{0x5008, 1}, {0x500C, 1}}, 0, false},
      {"NOR of two predicates", kNor, {{0x5008, 1}, {0x5008, 1}}, 0, true},
      {"NOR under a condition", kNor, {{0x500C, 1}, {0x500C, 1}}, 0x5008, true},
      {"AND of a general register", kAnd, {{0, 0}, {0x5008, 1}}, 0, true},
      {"a move of a constant", kMov, {{0, 3}, {0, kNone}}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    // P2 and P3 set by comparisons, P1 by the case's word, then P1, P2 and
    // P3 read.
    auto m = program({{kCompare, 0, {0x5008, 1}, {{0, 0}, {1, 3}}, 0},
                      {kCompare, 0, {0x500C, 1}, {{4, 0}, {1, 3}}, 0},
                      {c.word, 0, {0x5004, 1}, {c.sources[0], c.sources[1]}, c.guard},
                      {kMov, 0, {8, 0}, {{0, 3}, {0, kNone}}, 0x5004},
                      {kMov, 0, {12, 0}, {{0, 3}, {0, kNone}}, 0x5008},
                      {kMov, 0, {16, 0}, {{0, 3}, {0, kNone}}, 0x500C},
                      {kEnd, 21, {0, kNone}, {}, 0}});
    tables(1);
    setUp();
    graph.nodes[node(0x5004, m[2])].state |= kScNodeFailed;
    ASSERT_EQ(scSpillPredicates(&state, &graph, 1), 0);
    const uint32_t temp = m[2]->result.registerCode;
    EXPECT_EQ(m[2]->result.kind, 0u);
    // Slot 0: register 0x15C0, bit 1 (clear mask 0xFFFD).
    std::vector<Row> want{{kStall, 0, 0, 5, 4, 0}, {kClear, 0x15C0, 0, 0x15C0, 0, c.guard}};
    if (c.masked) want.push_back({kClear, temp, 0, temp, 0, c.guard});
    want.insert(want.end(), {{kStall, 0, 0, 5, 4, 0}, {kInsert, 0x15C0, 0, 0x15C0, 0, c.guard}, {kStall, 0, 0, 5, 4, 0}});
    std::vector<Row> after;
    const ScMachineInstr* x = m[2]->next;
    for (size_t k = 0; k < want.size(); ++k, x = x->next) {
      const ScPredicateRef* g = scConditionOf(x);
      after.push_back({x->opcodeWord, x->result.registerCode, x->result.kind, x->sources[0].registerCode,
                       x->sources[0].kind, g ? g->value : 0});
    }
    EXPECT_EQ(after, want);
    EXPECT_EQ(x, m[3]->prev->prev->prev) << "the packed load of P1's read follows the store";
    const ScMachineInstr* clear = m[2]->next->next;
    EXPECT_EQ(clear->sources[1].registerCode, 0xFFFDu);
    if (c.masked) {
      const ScMachineInstr* mask = clear->next;
      EXPECT_EQ(mask->sources[1].registerCode, 1u);
      EXPECT_EQ(mask->sources[1].kind, 4u);
      EXPECT_EQ(mask->spillSlotTag, 0u);
    }
    const ScMachineInstr* insert = m[2]->next;
    while (insert->opcodeWord != kInsert) insert = insert->next;
    EXPECT_EQ(insert->sources[1].registerCode, temp);
    EXPECT_EQ(insert->elementSelect, 1u);
    close();
  }
}

}  // namespace
}  // namespace zticd
