// The second binding pass over literal programs: the component codes the
// register choice gives plain, grouped, interface and array nodes, the
// codes written into the instructions, the register counts, and the
// failure and split paths that reach the spill repair and splitting.
#include <string>

#include "compiler/registers/sc_bind_general.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_binding_program_fixture.h"

namespace zticd {
namespace {

// result code, result kind, source-0 code, source-0 kind, source-1 code, source-1 kind.
using Row = std::vector<uint32_t>;

constexpr uint32_t kStall = 0x80201FF0;
constexpr uint32_t kStore = 0x8242903B;
constexpr uint32_t kLoad = 0x8243503A;

class ScBindGeneralTest : public ScBindingProgramTest {
 protected:
  void SetUp() override { scResetPassStubs(); }
  void TearDown() override {
    scResetPassStubs();
    ScBindingProgramTest::TearDown();
  }
  std::vector<Row> rows() {
    std::vector<Row> out;
    for (const ScMachineInstr* m = fn.firstMachine; m; m = m->next)
      out.push_back({m->result.registerCode, m->result.kind, m->sources[0].registerCode, m->sources[0].kind,
                     m->sources[1].registerCode, m->sources[1].kind});
    return out;
  }
  // From instruction `from` on: opcode word, result code and kind, source-0
  // code and kind, source-1 code, flag bits 29 and 4.
  std::vector<Row> window(uint32_t from, uint32_t n) {
    std::vector<Row> out;
    const ScMachineInstr* m = fn.firstMachine;
    for (uint32_t i = 0; m && i < from; ++i) m = m->next;
    for (; m && out.size() < n; m = m->next)
      out.push_back({m->opcodeWord, m->result.registerCode, m->result.kind, m->sources[0].registerCode,
                     m->sources[0].kind, m->sources[1].registerCode, m->flags & 0x20000010});
    return out;
  }
  uint32_t count(uint32_t word) {
    uint32_t n = 0;
    for (const ScMachineInstr* m = fn.firstMachine; m; m = m->next) n += m->opcodeWord == word;
    return n;
  }
  std::vector<std::string> log() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < scPassStubs.logCount && i < kScPassStubLogSize; ++i) out.push_back(scPassStubs.log[i]);
    return out;
  }
  // n temporaries 0, 4, 8, ... set from constants, then an end.
  std::vector<ScMachineInstr*> temps(uint32_t n) {
    std::vector<Line> lines;
    for (uint32_t i = 0; i < n; ++i) lines.push_back({kMov, 0, {4 * i, 0}, {{i, 3}, {0, kNone}}, 0});
    lines.push_back({kEnd, 21, {0, kNone}, {}, 0});
    return program(lines);
  }
  // No edges, co-reads or colours.
  void clearGraph() {
    std::memset(graph.interference, 0, graph.capacity * scBindRowWords(graph.capacity) * 4);
    std::memset(graph.coRead, 0, graph.capacity * scBindRowWords(graph.capacity) * 4);
    std::memset(graph.coloured, 0, scBindRowWords(graph.capacity) * 4);
    for (uint32_t i = 0; i < graph.nodeCount; ++i) graph.nodes[i].colour = -1;
  }
  void colour(uint32_t i, int32_t c) {
    graph.nodes[i].colour = c;
    graph.coloured[i >> 5] |= 1u << (i & 31);
  }
  void coRead(uint32_t a, uint32_t b) {
    scBindRow(graph.coRead, &graph, a)[b >> 5] |= 1u << (b & 31);
    scBindRow(graph.coRead, &graph, b)[a >> 5] |= 1u << (a & 31);
  }
  // Choice for node d: {result, split flag, node out, colour of d}.
  std::vector<int32_t> choose(uint32_t d, uint32_t colours = 63) {
    int32_t n = static_cast<int32_t>(d);
    uint32_t split = 0;
    const uint32_t r = scChooseRegister(&state, &graph, &n, colours, &split);
    return {static_cast<int32_t>(r), static_cast<int32_t>(split), n, graph.nodes[d].colour};
  }
};

TEST_F(ScBindGeneralTest, AProgramWithoutTemporariesReturnsAndLeavesTheCountsAlone) {
  open();
  program({{kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  state.tempComponents = 40;
  state.outputMap.header.componentCount = 7;
  EXPECT_EQ(scBindRegistersSecond(&state), 0);
  EXPECT_EQ(state.tempComponents, 40);
  EXPECT_EQ(state.outputMap.header.componentCount, 7);
  EXPECT_EQ(log(), (std::vector<std::string>{"scFreeFunctionTables"}));
  EXPECT_EQ(state.workspace->currentFile, 0u);
}

TEST_F(ScBindGeneralTest, TwoValuesReadTogetherTakeDifferentLanesAndTheCodesAreWrittenIn) {
  open();
  // 0 mov t0, c0; 1 mov t4, c1; 2 add t8, t0, t4; 3 mov t12, t8; 4 end.
  program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0},
           {kMov, 0, {4, 0}, {{1, 3}, {0, kNone}}, 0},
           {kAdd, 0, {8, 0}, {{0, 0}, {4, 0}}, 0},
           {kMov, 0, {12, 0}, {{8, 0}, {0, kNone}}, 0},
           {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  state.tempComponents = 40;
  EXPECT_EQ(scBindRegistersSecond(&state), 0);
  EXPECT_EQ(rows(), (std::vector<Row>{{1, 16, 0, 3, 0, kNone},
                                      {0, 16, 1, 3, 0, kNone},
                                      {0, 16, 1, 16, 0, 16},
                                      {0, 16, 0, 16, 0, kNone},
                                      {0, kNone, 0, 0, 0, 0}}));
  EXPECT_EQ(state.tempComponents, 4);
  EXPECT_EQ(state.spillCounter, 0u);
}

TEST_F(ScBindGeneralTest, APlainNodeTakesTheLowestFreeCodeOutsideItsCoReadLanes) {
  open();
  temps(6);
  tables(0);
  setUp();
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, int32_t>> neighbours;  // node, colour
    std::vector<std::pair<uint32_t, int32_t>> coReaders;
    int32_t colour;
  } cases[] = {
      {"neighbours on 0 and 1", {{1, 0}, {2, 1}}, {}, 2},
      {"neighbours on 0-3", {{1, 0}, {2, 1}, {3, 2}, {4, 3}}, {}, 4},
      {"a co-reader in lane 0", {}, {{5, 0}}, 1},
      {"a co-reader in lane 0 and neighbours on 1-3", {{1, 1}, {2, 2}, {3, 3}}, {{5, 0}}, 5},
      {"nothing around", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearGraph();
    for (auto [n, col] : c.neighbours) {
      scAddGraphEdge(&graph, 0, n);
      colour(n, col);
    }
    for (auto [n, col] : c.coReaders) {
      coRead(0, n);
      colour(n, col);
    }
    EXPECT_EQ(choose(0), (std::vector<int32_t>{1, 0, 0, c.colour}));
  }
}

TEST_F(ScBindGeneralTest, APlainNodeWithoutAFreeCodeFailsInAFreeLaneOrAsksForASplit) {
  open();
  temps(9);
  tables(0);
  setUp();
  struct Case {
    const char* what;
    std::vector<int32_t> neighbours;  // colours of nodes 1, 2, ...
    std::vector<int32_t> coReaders;   // colours of nodes 5, 6, ...
    std::vector<int32_t> choice;      // result, split, node, colour
    uint32_t bound;                   // the range's bound component
  } cases[] = {
      {"every code of the one register taken", {0, 1, 2, 3}, {}, {0, 0, 0, -1}, 0},
      {"taken, a co-reader in lane 0", {0, 1, 2, 3}, {4}, {0, 0, 0, -1}, 1},
      {"taken, co-readers in every lane", {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 0, -1}, 9},
      {"the free lanes are co-read", {0, 1}, {6, 7}, {0, 1, 0, -1}, 9},
      {"a free lane left", {0, 1, 2}, {}, {1, 0, 0, 3}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearGraph();
    scCurrentTables(&state)->ranges[graph.nodes[0].range].boundComponent = 9;
    for (uint32_t k = 0; k < c.neighbours.size(); ++k) {
      scAddGraphEdge(&graph, 0, 1 + k);
      colour(1 + k, c.neighbours[k]);
    }
    for (uint32_t k = 0; k < c.coReaders.size(); ++k) {
      coRead(0, 5 + k);
      colour(5 + k, c.coReaders[k]);
    }
    EXPECT_EQ(choose(0, 1), c.choice);
    EXPECT_EQ(scCurrentTables(&state)->ranges[graph.nodes[0].range].boundComponent, c.bound);
  }
  // A split copy whose free lanes are co-read fails in its first lane
  // without a co-reader instead of asking again.
  graph.nodes[0].colour = -1;
  std::memset(graph.coRead, 0, graph.capacity * scBindRowWords(graph.capacity) * 4);
  graph.coloured[0] &= ~(1u << 3);
  coRead(0, 5);
  coRead(0, 6);
  colour(5, 6);
  colour(6, 7);
  graph.nodes[0].state |= kScNodeSplitCopy;
  EXPECT_EQ(choose(0, 1), (std::vector<int32_t>{0, 0, 0, -1}));
  EXPECT_EQ(scCurrentTables(&state)->ranges[graph.nodes[0].range].boundComponent, 0u);
}

TEST_F(ScBindGeneralTest, AGroupKeepsItsMembersInOneRegisterAroundTheFirstFreeLane) {
  open();
  // One instruction group of width 4: nodes made grouped by hand.
  temps(6);
  tables(0);
  setUp();
  for (uint32_t p = 0; p < 4; ++p) graph.nodes[p].flags = kScValueGrouped | (7u << 9) | (4u << 6) | (p << 4);
  // Member 0 may not take codes 0 and 1: it starts at lane 2.
  scAddGraphEdge(&graph, 0, 4);
  scAddGraphEdge(&graph, 0, 5);
  colour(4, 0);
  colour(5, 1);
  EXPECT_EQ(choose(2), (std::vector<int32_t>{1, 0, 2, 0}));
  std::vector<int32_t> codes;
  for (uint32_t p = 0; p < 4; ++p) codes.push_back(graph.nodes[p].colour);
  EXPECT_EQ(codes, (std::vector<int32_t>{2, 3, 0, 1}));
}

TEST_F(ScBindGeneralTest, AnArrayOfThreeRegistersBesideANeighbourOnCodeNineStartsAtTwelve) {
  open();
  temps(2);
  tables(0);
  setUp();
  ScBindArray array{&graph.nodes[0], 0, 1, 0, 0};
  graph.nodes[0].nextInArray = nullptr;
  scAddGraphEdge(&graph, 0, 1);
  colour(1, 9);
  EXPECT_EQ(scFindFreeRegisterBlock(&graph, &array, 3), 12u);
  EXPECT_EQ(scFindFreeRegisterBlock(&graph, &array, 1), 0u);
  EXPECT_EQ(scFindFreeRegisterBlock(&graph, &array, 64), 256u);
  const uint32_t mask[8] = {0x200, 0, 0, 0, 0, 0, 0, 0x80000000};
  EXPECT_EQ(scRegisterBlockIsFree(12, mask, 3), 1u);
  EXPECT_EQ(scRegisterBlockIsFree(4, mask, 2), 0u);
  EXPECT_EQ(scRegisterBlockIsFree(248, mask, 2), 0u);
  EXPECT_EQ(scRegisterBlockIsFree(240, mask, 3), 1u);
  EXPECT_EQ(scRegisterBlockIsFree(244, mask, 3), 0u);
}

TEST_F(ScBindGeneralTest, MoreLiveValuesThanCodesSpillOneIntoTheScratchRegister) {
  open();
  // 253 values set one after another and all read by copies at the end:
  // each interferes with every other, and 252 codes are ordinary.
  std::vector<Line> lines;
  for (uint32_t i = 0; i < 253; ++i) lines.push_back({kMov, 0, {4 * i, 0}, {{0, 3}, {0, kNone}}, 0});
  for (uint32_t i = 0; i < 253; ++i) lines.push_back({kMov, 0, {2000, 0}, {{4 * i, 0}, {0, kNone}}, 0});
  lines.push_back({kEnd, 21, {0, kNone}, {}, 0});
  program(lines);
  tables(0);
  EXPECT_EQ(scBindRegistersSecond(&state), 0);
  // The value of t20 fails: it lives in scratch component 252, slot 4.
  EXPECT_EQ(window(4, 6), (std::vector<Row>{{kMov, 63, 16, 0, 3, 0, 0},
                                            {kMov, 252, 16, 0, 3, 0, 0},
                                            {kStall, 0, 0, 5, 4, 0, 0},
                                            {kStore, 0, 16, 252, 16, 4, 0},
                                            {kStall, 0, 0, 5, 4, 0, 0x20000000},
                                            {kMov, 251, 16, 0, 3, 0, 0}}));
  EXPECT_EQ(window(260, 3), (std::vector<Row>{{kMov, 62, 16, 63, 16, 0, 0},
                                              {kLoad, 252, 16, 0, 16, 4, 0},
                                              {kMov, 62, 16, 252, 16, 0, 0x10}}));
  EXPECT_EQ(count(kLoad), 1u);
  EXPECT_EQ(count(kStore), 1u);
  EXPECT_EQ(state.tempComponents, 256);
  EXPECT_EQ(state.spillCounter, 5u);
}

TEST_F(ScBindGeneralTest, AGeometryProgramSpillingInRegisterModeCountsTheSpareCodes) {
  open(0xFFFD0400);
  state.programFlags |= 0x80;
  // 61 values live together: 60 codes are ordinary in geometry programs.
  std::vector<Line> lines;
  for (uint32_t i = 0; i < 61; ++i) lines.push_back({kMov, 0, {4 * i, 0}, {{0, 3}, {0, kNone}}, 0});
  for (uint32_t i = 0; i < 61; ++i) lines.push_back({kMov, 0, {1000, 0}, {{4 * i, 0}, {0, kNone}}, 0});
  lines.push_back({kEnd, 21, {0, kNone}, {}, 0});
  program(lines);
  tables(0);
  EXPECT_EQ(scBindRegistersSecond(&state), 0);
  EXPECT_EQ(state.workspace->spillHighWater, 65u);
  EXPECT_EQ(state.tempComponents, 68);
  // Three copies at the definition, two in front of the read; the read
  // writes the borrowed lane itself, so nothing is brought back after it.
  EXPECT_EQ(count(0xC003132B), 5u);
  const ScMachineInstr* read = fn.lastMachine;
  while (read && !(read->opcodeWord == kMov && read->sources[0].kind == 16 && read->sources[0].registerCode < 4)) read = read->prev;
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->result.kind, 16u);
  EXPECT_EQ(read->result.registerCode, read->sources[0].registerCode);
  EXPECT_EQ(count(kStore), 0u);
}

TEST_F(ScBindGeneralTest, OutputCountsAreRegistersInGeometryProgramsAndComponentsOtherwise) {
  struct Case {
    uint32_t version;
    uint16_t count, rounded;
  } cases[] = {{0xFFFD0400, 3, 4}, {0xFFFE0300, 12, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    open(c.version);
    temps(1);
    tables(0);
    ScMapEntry entries[3] = {};
    for (uint32_t p = 0; p < 3; ++p) {
      entries[p].component[p].flags = kScComponentUsed;
      state.outputMap.entries[p] = &entries[p];
      state.outputMap.header.presence |= uint64_t{1} << p;
    }
    EXPECT_EQ(scBindRegistersSecond(&state), 0);
    EXPECT_EQ(state.outputMap.header.componentCount, c.count);
    EXPECT_EQ(state.outputMap.header.roundedComponentCount, c.rounded);
    for (uint32_t p = 0; p < 3; ++p) state.outputMap.entries[p] = nullptr;
    state.outputMap.header.presence = 0;
    close();
  }
}

TEST_F(ScBindGeneralTest, ASplitCopiesTheRangeBeforeTheReadBesideAnInputAndMovesTheLaterReads) {
  open();
  // 0 mov t0, c0; 1 mov t4, c1; 2 mov t16, t0; 3 add t8, t0, v0; 4 add t12, t0, t4; 5 end.
  std::vector<ScMachineInstr*> m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0},
                                            {kMov, 0, {4, 0}, {{1, 3}, {0, kNone}}, 0},
                                            {kMov, 0, {16, 0}, {{0, 0}, {0, kNone}}, 0},
                                            {kAdd, 0, {8, 0}, {{0, 0}, {0x3F2A00, 0}}, 0},
                                            {kAdd, 0, {12, 0}, {{0, 0}, {4, 0}}, 0},
                                            {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  setUp();
  const uint32_t a = node(0, m[0]);
  const uint32_t t4 = node(4, m[1]);
  colour(node(0x3F2A00, scOutsideProgram()), 0);
  scAddGraphEdge(&graph, a, t4);
  ASSERT_EQ(graph.nodeCount, 6u);
  // The last reader writes two components, reading t1 and t5 beside t0
  // and t4: t1 stays behind, so the reader becomes one add per component
  // and the copy's value is not grouped.
  m[4]->scalarComponent = 1;
  state.workspace->groupCounter = 9;
  EXPECT_EQ(scSplitRange(&state, &graph, a), 6);
  EXPECT_EQ(graph.nodes[6].flags, 0u);
  EXPECT_EQ(state.workspace->groupCounter, 9u);
  EXPECT_EQ(graph.nodes[a].flags, 0u);
  EXPECT_EQ(graph.nodeCount, 7u);
  EXPECT_EQ(m[4]->scalarComponent, 0u);
  EXPECT_EQ(window(0, 9), (std::vector<Row>{{kMov, 0, 0, 0, 3, 0, 0},
                                            {kMov, 4, 0, 1, 3, 0, 0},
                                            {kMov, 16, 0, 0, 0, 0, 0},
                                            {0xD003132A, 0, 0, 0, 0, 0, 0},
                                            {kStall, 0, 0, 5, 4, 0, 0},
                                            {kAdd, 8, 0, 0, 0, 0x3F2A00, 0},
                                            {kAdd, 12, 0, 0, 0, 4, 0},
                                            {kAdd, 13, 0, 1, 0, 5, 0},
                                            {kEnd, 0, kNone, 0, 0, 0, 0}}));
  EXPECT_EQ(m[3]->prev->prev->flags2 & 0x100000, 0x100000u);
  EXPECT_EQ(m[3]->prev->prev->result.writeMask, 0u);
  EXPECT_EQ(m[3]->prev->flags2 & 0x100000, 0x100000u);
  // The read before the copy stays with the old range, the later ones move.
  EXPECT_EQ(scNodeOfSourceValue(&state, m[2], 0), static_cast<int32_t>(a));
  EXPECT_EQ(scNodeOfSourceValue(&state, m[3], 0), 6);
  EXPECT_EQ(scNodeOfSourceValue(&state, m[4], 0), 6);
  EXPECT_EQ(graph.nodes[6].state & kScNodeSplitCopy, kScNodeSplitCopy);
  EXPECT_EQ(graph.nodes[6].splitInstr, m[3]);
  EXPECT_EQ(graph.nodes[6].colour, -1);
  EXPECT_TRUE(scBitSet(scBindRow(graph.interference, &graph, 6), t4));
  EXPECT_EQ(graph.nodes[6].degree, 1u);
  EXPECT_TRUE(scBitSet(scBindRow(graph.coRead, &graph, 6), t4));
  EXPECT_FALSE(scBitSet(scBindRow(graph.coRead, &graph, a), t4));
}

// A read under another guard than the copy's stays with the old range,
// and so does its pairing with the other source: the copy is not read
// there and must not be kept out of that source's lane (a copy kept out of
// all four lanes asked to be split again with no read left to split at,
// and the compile ended as out of memory).
TEST_F(ScBindGeneralTest, AReadUnderAnotherGuardKeepsItsCoReadWithTheOldRangeAfterASplit) {
  // Read 3's guard: another predicate, or the copy's own predicate negated.
  const struct {
    const char* what;
    uint32_t guard, negate;
  } cases[] = {{"P2", 0x5008, 0}, {"not P1", 0x5004, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    open();
    // 0 mov t0, c0; 1 mov t4, c1; 2 (P1) add t8, t0, v0; 3 (guard) add t12, t0, t4; 4 end.
    std::vector<ScMachineInstr*> m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0},
                                              {kMov, 0, {4, 0}, {{1, 3}, {0, kNone}}, 0},
                                              {kAdd, 0, {8, 0}, {{0, 0}, {0x3F2A00, 0}}, 0x5004},
                                              {kAdd, 0, {12, 0}, {{0, 0}, {4, 0}}, k.guard},
                                              {kEnd, 21, {0, kNone}, {}, 0}});
    m[3]->predicates[kScInstrGuard].negate = k.negate;
    tables(0);
    setUp();
    const uint32_t a = node(0, m[0]);
    const uint32_t t4 = node(4, m[1]);
    const uint32_t v0 = node(0x3F2A00, scOutsideProgram());
    colour(v0, 0);
    ASSERT_EQ(graph.nodeCount, 5u);
    ASSERT_EQ(scSplitRange(&state, &graph, a), 5);
    // The copy goes before the read beside the input, under its guard.
    EXPECT_EQ(window(2, 3), (std::vector<Row>{{0xD003132A, 0, 0, 0, 0, 0, 0},
                                              {kStall, 0, 0, 5, 4, 0, 0},
                                              {kAdd, 8, 0, 0, 0, 0x3F2A00, 0}}));
    ASSERT_NE(scConditionOf(m[2]->prev->prev), nullptr);
    EXPECT_EQ(scConditionOf(m[2]->prev->prev)->value, 0x5004u);
    // Read 2 reads the copy; read 3 (its own guard) the old range, and its pairing
    // with t4 stays the old range's.
    EXPECT_EQ(scNodeOfSourceValue(&state, m[2], 0), 5);
    EXPECT_EQ(scNodeOfSourceValue(&state, m[3], 0), static_cast<int32_t>(a));
    EXPECT_EQ(coReads(), (std::vector<std::pair<uint32_t, uint32_t>>{{std::min(a, t4), std::max(a, t4)},
                                                                     {std::min(v0, 5u), std::max(v0, 5u)}}));
    close();
  }
}

// A split copy read only where it was made has nowhere to be split again:
// the pass ends with 0x80004005 (not as out of memory) and adds nothing.
TEST_F(ScBindGeneralTest, ASplitCopyReadOnlyWhereItWasMadeCannotBeSplitAgain) {
  open();
  // 0 mov t0, c0; 1 add t8, t0, v0; 2 end.
  std::vector<ScMachineInstr*> m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0},
                                            {kAdd, 0, {8, 0}, {{0, 0}, {0x3F2A00, 0}}, 0},
                                            {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  setUp();
  const uint32_t fresh = graph.nodeCount;
  ASSERT_EQ(scSplitRange(&state, &graph, node(0, m[0])), static_cast<int32_t>(fresh));
  const uint32_t instructions = count(0xD003132A) + count(kStall);
  EXPECT_EQ(scSplitRange(&state, &graph, graph.nodes[fresh].range), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(graph.nodeCount, fresh + 1);
  EXPECT_EQ(count(0xD003132A) + count(kStall), instructions);
}

TEST_F(ScBindGeneralTest, TwoInputsInOneLaneReadTogetherInAVertexProgramSplitOneIntoAnotherLane) {
  open();
  ScMapEntry entries[2] = {};
  for (uint32_t p = 0; p < 2; ++p) {
    entries[p].component[0].flags = kScComponentUsed;
    state.inputMap.entries[p] = &entries[p];
    state.inputMap.header.presence |= uint64_t{1} << p;
  }
  // 0 add t0, v0.x, v1.x; 1 mov t4, t0; 2 end. v0 is placed at 0, v1 at 4.
  program({{kAdd, 0, {0, 0}, {{0x3F2A00, 0}, {0x3F2A04, 0}}, 0},
           {kMov, 0, {4, 0}, {{0, 0}, {0, kNone}}, 0},
           {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  EXPECT_EQ(scBindRegistersSecond(&state), 0);
  EXPECT_EQ(entries[0].component[0].link, 0);
  EXPECT_EQ(entries[1].component[0].link, 4);
  // v0 is copied into lane 1 right before the add.
  EXPECT_EQ(window(0, 5), (std::vector<Row>{{0xD003132A, 1, 16, 0, 16, 0, 0},
                                            {kStall, 0, 0, 5, 4, 0, 0},
                                            {kAdd, 0, 16, 1, 16, 4, 0},
                                            {kMov, 0, 16, 0, 16, 0, 0},
                                            {kEnd, 0, kNone, 0, 0, 0, 0}}));
  EXPECT_EQ(state.tempComponents, 8);
  for (uint32_t p = 0; p < 2; ++p) state.inputMap.entries[p] = nullptr;
}

TEST_F(ScBindGeneralTest, AnOutputThatOnlyCopiesAnInputSharesItsRegister) {
  open();
  ScMapEntry inputs[3] = {}, output{};
  for (uint32_t p = 0; p < 3; ++p) {
    inputs[p].component[0].flags = kScComponentUsed;
    state.inputMap.entries[p] = &inputs[p];
  }
  state.inputMap.header.presence = 7;
  output.component[0].flags = kScComponentUsed;
  state.outputMap.entries[0] = &output;
  state.outputMap.header.presence = 1;
  // 0 mov o0.x, v2.x; 1 end. The inputs are placed at 0, 4 and 8.
  program({{kMov, 0, {0x3F3A00, 0}, {{0x3F2A08, 0}, {0, kNone}}, 0}, {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  EXPECT_EQ(scBindRegistersSecond(&state), 0);
  EXPECT_EQ(inputs[2].component[0].link, 8);
  EXPECT_EQ(output.component[0].link, 8);
  EXPECT_EQ(window(0, 1), (std::vector<Row>{{kMov, 8, 16, 8, 16, 0, 0}}));
  EXPECT_EQ(state.outputMap.header.componentCount, 4);
  EXPECT_EQ(state.tempComponents, 12);
  for (uint32_t p = 0; p < 3; ++p) state.inputMap.entries[p] = nullptr;
  state.outputMap.entries[0] = nullptr;
}

TEST_F(ScBindGeneralTest, TheTemporaryCountCoversTheRegisterOfTheHighestCode) {
  open();
  // Five values live together take codes 0-4: two registers.
  std::vector<Line> lines;
  for (uint32_t i = 0; i < 5; ++i) lines.push_back({kMov, 0, {4 * i, 0}, {{i, 3}, {0, kNone}}, 0});
  for (uint32_t i = 0; i < 5; ++i) lines.push_back({kMov, 0, {100, 0}, {{4 * i, 0}, {0, kNone}}, 0});
  lines.push_back({kEnd, 21, {0, kNone}, {}, 0});
  program(lines);
  tables(0);
  EXPECT_EQ(scBindRegistersSecond(&state), 0);
  std::vector<uint32_t> codes;
  for (const Row& r : window(0, 5)) codes.push_back(r[1]);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(state.tempComponents, 8);
}

TEST_F(ScBindGeneralTest, AnOutputTakesItsRecordOrTheCopiedInputOrAWholeFreeRegister) {
  open();
  ScMapEntry input{}, output{};
  for (uint32_t c = 0; c < 4; ++c) input.component[c].link = static_cast<int32_t>(8 + c);
  state.inputMap.entries[1] = &input;
  state.outputMap.entries[0] = &output;
  // 0 mov o0.y, c0; 1 mov t0, c1; 2 end.
  std::vector<ScMachineInstr*> m = program({{kMov, 0, {0x3F3A01, 0}, {{0, 3}, {0, kNone}}, 0},
                                            {kMov, 0, {0, 0}, {{1, 3}, {0, kNone}}, 0},
                                            {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  setUp();
  const uint32_t o = node(0x3F3A01, m[0]);
  const uint32_t t = node(0, m[1]);
  ASSERT_EQ(graph.nodes[o].flags & kScValueInterface, kScValueInterface);
  // A free register: register 0 holds a neighbour in lane 2.
  for (uint32_t c = 0; c < 4; ++c) output.component[c].link = -1;
  scAddGraphEdge(&graph, o, t);
  colour(t, 2);
  EXPECT_EQ(choose(o), (std::vector<int32_t>{1, 0, static_cast<int32_t>(o), 5}));
  EXPECT_EQ(output.component[0].link, 4);
  EXPECT_EQ(output.component[3].link, 7);
  // The record already placed.
  output.component[1].link = 30;
  EXPECT_EQ(choose(o), (std::vector<int32_t>{1, 0, static_cast<int32_t>(o), 30}));
  // The output copy table names input 1's component z for output 0's x:
  // input 1's register with lane (8 + z) & 3.
  ScOutputCopyTable copies{};
  copies.records[0] = {0, 0x3F2A06, 1};
  state.workspace->outputCopies = &copies;
  output.component[1].link = -1;
  EXPECT_EQ(choose(o), (std::vector<int32_t>{1, 0, static_cast<int32_t>(o), 10}));
  EXPECT_EQ(output.component[1].link, 10);
  EXPECT_EQ(scIsInputUsedByOutputTable(&state, 1), 1u);
  EXPECT_EQ(scIsInputUsedByOutputTable(&state, 0), 0u);
  state.workspace->outputCopies = nullptr;
  // Every register taken in some lane: the output fails in its own lane.
  for (uint32_t c = 0; c < 4; ++c) output.component[c].link = -1;
  colour(t, 0);
  EXPECT_EQ(choose(o, 1), (std::vector<int32_t>{0, 0, static_cast<int32_t>(o), 10}));
  EXPECT_EQ(scCurrentTables(&state)->ranges[graph.nodes[o].range].boundComponent, 1u);
  state.inputMap.entries[1] = nullptr;
  state.outputMap.entries[0] = nullptr;
}

TEST_F(ScBindGeneralTest, AGeometryInputFailsOnlyBetweenTheBudgetAndRegisterSixteen) {
  open(0xFFFD0400);
  ScMapEntry input{};
  state.inputMap.entries[0] = &input;
  state.inputMap.header.roundedComponentCount = 16;
  // 0 mov t0, v0 of vertex 0; 1 mov t1, v0 of vertex 1; 2 end.
  std::vector<ScMachineInstr*> m = program({{kMov, 0, {0, 0}, {{0x3F2A00, 0}, {0, kNone}}, 0},
                                            {kMov, 0, {1, 0}, {{0x3F2A20, 0}, {0, kNone}}, 0},
                                            {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  setUp();
  const uint32_t v0 = node(0x3F2A00, scOutsideProgram());
  const uint32_t v1 = node(0x3F2A20, scOutsideProgram());
  struct Case {
    int32_t placed;
    std::vector<int32_t> first, second;
  } cases[] = {
      {8, {1, 0, 0, 8}, {1, 0, 0, 24}},
      {62, {0, 0, 0, 62}, {1, 0, 0, 78}},
      {44, {1, 0, 0, 44}, {0, 0, 0, 60}},
      {70, {1, 0, 0, 70}, {1, 0, 0, 86}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placed);
    input.component[0].link = c.placed;
    std::vector<int32_t> first = choose(v0, 15), second = choose(v1, 15);
    first[2] = second[2] = 0;
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
  // A coloured co-reader in the placed lane asks for a split of the input.
  input.component[0].link = 8;
  graph.nodes[v0].colour = -1;
  coRead(v0, node(1, m[1]));
  colour(node(1, m[1]), 4);
  EXPECT_EQ(choose(v0, 15), (std::vector<int32_t>{0, 1, static_cast<int32_t>(v0), -1}));
  state.inputMap.entries[0] = nullptr;
}

TEST_F(ScBindGeneralTest, APixelInputRotatesItsComponentsOutOfACoReadLaneAndAVertexInputAsksForASplit) {
  struct Case {
    uint32_t version;
    std::vector<int32_t> choice;
    std::vector<int32_t> links;
  } cases[] = {{0xFFFF0300, {1, 0, 0, 5}, {5, 6, 7, 4}}, {0xFFFE0300, {0, 1, 0, 4}, {4, 5, 6, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    open(c.version);
    ScMapEntry input{};
    for (uint32_t k = 0; k < 4; ++k) input.component[k].link = static_cast<int32_t>(4 + k);
    state.inputMap.entries[1] = &input;
    // 0 add t0, v0.x, v1.x; 1 end.
    std::vector<ScMachineInstr*> m = program({{kAdd, 0, {0, 0}, {{0x3F2A00, 0}, {0x3F2A04, 0}}, 0},
                                              {kEnd, 21, {0, kNone}, {}, 0}});
    tables(0);
    setUp();
    const uint32_t v0 = node(0x3F2A00, scOutsideProgram());
    const uint32_t v1 = node(0x3F2A04, scOutsideProgram());
    coRead(v0, v1);
    colour(v0, 0);
    std::vector<int32_t> got = choose(v1);
    got[2] = 0;
    EXPECT_EQ(got, c.choice);
    std::vector<int32_t> links;
    for (const ScMapComponent& k : input.component) links.push_back(k.link);
    EXPECT_EQ(links, c.links);
    state.inputMap.entries[1] = nullptr;
    close();
  }
}

TEST_F(ScBindGeneralTest, TheSplitGoesBeforeAReadWithTwoDifferentSourcesElseTheLastTwoSourceReadElseTheFirstUse) {
  struct Case {
    const char* what;
    std::vector<Line> reads;   // after 0 mov t0, c0 and 1 mov t4, c1
    uint32_t chosen;           // index of the chosen reader
  } cases[] = {
      {"two different sources", {{kMov, 0, {16, 0}, {{0, 0}, {0, kNone}}, 0},
                                 {kAdd, 0, {8, 0}, {{0, 0}, {0, 0}}, 0},
                                 {kAdd, 0, {12, 0}, {{0, 0}, {4, 0}}, 0}}, 4},
      {"the same code twice only", {{kAdd, 0, {8, 0}, {{0, 0}, {0, 0}}, 0},
                                    {kMov, 0, {16, 0}, {{0, 0}, {0, kNone}}, 0},
                                    {kAdd, 0, {12, 0}, {{0, 0}, {0, 0}}, 0}}, 2},
      {"one-source reads only", {{kMov, 0, {16, 0}, {{0, 0}, {0, kNone}}, 0},
                                 {kMov, 0, {12, 0}, {{0, 0}, {0, kNone}}, 0}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    std::vector<Line> lines = {{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0}, {kMov, 0, {4, 0}, {{1, 3}, {0, kNone}}, 0}};
    lines.insert(lines.end(), c.reads.begin(), c.reads.end());
    lines.push_back({kEnd, 21, {0, kNone}, {}, 0});
    std::vector<ScMachineInstr*> m = program(lines);
    tables(0);
    setUp();
    uint32_t mask = 99;
    const int32_t l = scChooseSplitUse(static_cast<int32_t>(node(0, m[0])), &state, &graph, &mask);
    ASSERT_GE(l, 0);
    EXPECT_EQ(scCurrentTables(&state)->links[l].reader, m[c.chosen]);
    EXPECT_EQ(mask, 0u);
    close();
  }
}

TEST_F(ScBindGeneralTest, ComponentsReadBySourceFollowTheWriteMaskThroughTheSelector) {
  open();
  std::vector<ScMachineInstr*> m = temps(1);
  ScMachineInstr* x = m[0];
  const uint8_t selector[4] = {2, 3, 0, 1};
  std::memcpy(x->sources[0].selector, selector, 4);
  struct Case {
    uint32_t word, mask, read;
  } cases[] = {{kMov, 1, 4}, {kMov, 3, 12}, {kMov, 0, 0}, {0xC0070805, 1, 15}, {0x8242903B, 0, 15},
               {0xC0070804, 0, 13}, {0xC0070803, 0, 12}, {0x80031F00, 1, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    x->opcodeWord = c.word;
    x->result.writeMask = c.mask;
    EXPECT_EQ(scComponentsReadBySource(0, x), c.read);
  }
}

}  // namespace
}  // namespace zticd
