// Spill repair over literal programs with failed nodes: the scratch
// components and slots they get, the stores after definitions and loads
// before reads, the lane moved aside from another source's, and a failed
// geometry output moved into its output register around an emit.
#include "compiler/registers/sc_spill_repair.h"

#include "compiler/registers/sc_bind_general.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_binding_program_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kStall = 0x80201FF0;
constexpr uint32_t kStore = 0x8242903B;
constexpr uint32_t kLoad = 0x8243503A;
constexpr uint32_t kMove = 0xD003132A;
constexpr uint32_t kEmit = 0x80001000;
constexpr uint32_t kEmitCut = 0x80001001;

// opcode word, result code and kind, source-0 code and kind, source-1 code
// and kind, write mask, flag bits 29 and 4.
using Row = std::vector<uint32_t>;

// Each test builds a program, then its value tables and graph, sets by hand which nodes failed or
// were coloured, and compares the whole instruction list after the repair.
class ScSpillRepairTest : public ScBindingProgramTest {
 protected:
  void SetUp() override { scResetPassStubs(); }
  void TearDown() override {
    // The stubs are reset after a test as well as before it, so settings made by one test do not
    // reach the next.
    scResetPassStubs();
    ScBindingProgramTest::TearDown();
  }
  // Of the flags, just the two bits named above are kept, so other bits that the fixture or the
  // repair sets do not affect a comparison.
  std::vector<Row> rows() {
    std::vector<Row> out;
    for (const ScMachineInstr* m = fn.firstMachine; m; m = m->next)
      out.push_back({m->opcodeWord, m->result.registerCode, m->result.kind, m->sources[0].registerCode,
                     m->sources[0].kind, m->sources[1].registerCode, m->sources[1].kind, m->result.writeMask,
                     m->flags & 0x20000010});
    return out;
  }
  // The failure is marked on the node but the lane on the node's range, so the tables and the
  // graph have to be built before this is called. The lane picks the scratch code: lane 1 gives
  // 253, or 61 in a geometry program.
  void fail(uint32_t code, const ScMachineInstr* def, uint32_t lane) {
    const uint32_t n = node(code, def);
    graph.nodes[n].state |= kScNodeFailed;
    scCurrentTables(&state)->ranges[graph.nodes[n].range].boundComponent = lane;
  }
  // A colour is recorded twice, in the node and in a bit set of 32 nodes a word: node 37 is bit 5
  // of word 1. Both have to agree.
  void colour(uint32_t code, const ScMachineInstr* def, int32_t c) {
    const uint32_t n = node(code, def);
    graph.nodes[n].colour = c;
    graph.coloured[n >> 5] |= 1u << (n & 31);
  }
  // 0 mov t0, c0; 1 mov t4, c1; 2 add t8, t0, t4; 3 end.
  std::vector<ScMachineInstr*> twoValuesAdded() {
    return program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0},
                    {kMov, 0, {4, 0}, {{1, 3}, {0, kNone}}, 0},
                    {kAdd, 0, {8, 0}, {{0, 0}, {4, 0}}, 0},
                    {kEnd, 21, {0, kNone}, {}, 0}});
  }
  int32_t colourOf(uint32_t code, const ScMachineInstr* def) { return graph.nodes[node(code, def)].colour; }
};

// Slots are handed out from 4 up, so two spills leave the counter at 6, the next free slot. Each
// definition now writes its scratch code and is followed by a stall, the store and a stall with
// bit 29 set. Both loads go in front of the add, which needs the two values at once; that works
// because lanes 0 and 1 give them different codes, 252 and 253.
TEST_F(ScSpillRepairTest, TwoFailedNodesShareTheScratchRegisterInTheirLanesAndTakeSlotsFourAndFive) {
  open();
  std::vector<ScMachineInstr*> m = twoValuesAdded();
  tables(0);
  setUp();
  fail(0, m[0], 0);
  fail(4, m[1], 1);
  colour(8, m[2], 0);
  EXPECT_EQ(scRepairSpills(&state, &graph), 0);
  EXPECT_EQ(colourOf(0, m[0]), 252);
  EXPECT_EQ(colourOf(4, m[1]), 253);
  EXPECT_EQ(state.spillCounter, 6u);
  // The loads carry no mark themselves, while the add behind them has bit 4 set.
  EXPECT_EQ(rows(), (std::vector<Row>{{kMov, 252, 16, 0, 3, 0, kNone, 1, 0},
                                      {kStall, 0, 0, 5, 4, 0, 0, 0, 0},
                                      {kStore, 0, 16, 252, 16, 4, 4, 1, 0},
                                      {kStall, 0, 0, 5, 4, 0, 0, 0, 0x20000000},
                                      {kMov, 253, 16, 1, 3, 0, kNone, 1, 0},
                                      {kStall, 0, 0, 5, 4, 0, 0, 0, 0},
                                      {kStore, 0, 16, 253, 16, 5, 4, 1, 0},
                                      {kStall, 0, 0, 5, 4, 0, 0, 0, 0x20000000},
                                      {kLoad, 252, 16, 0, 16, 4, 4, 1, 0},
                                      {kLoad, 253, 16, 0, 16, 5, 4, 1, 0},
                                      {kAdd, 8, 0, 252, 16, 253, 16, 1, 0x10},
                                      {kEnd, 0, kNone, 0, 0, 0, 0, 1, 0}}));
}

// Colour 8 and scratch code 252 both leave 0 when divided by four, so the add would read both
// sources from lane 0. The load therefore goes to 253 in lane 1. This is possible because the
// value passes through its slot, so the code it is loaded into need not be the one it was stored
// from.
TEST_F(ScSpillRepairTest, AReadBesideAValueInTheScratchLaneUsesTheNextLane) {
  open();
  std::vector<ScMachineInstr*> m = twoValuesAdded();
  tables(0);
  setUp();
  fail(0, m[0], 0);
  colour(4, m[1], 8);  // lane 0, as the failed value's scratch code 252
  EXPECT_EQ(scRepairSpills(&state, &graph), 0);
  EXPECT_EQ(state.spillCounter, 5u);
  const std::vector<Row> r = rows();
  // Four original instructions, three added after the definition and one load before the add.
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0][1], 252u);  // the definition still writes lane 0
  EXPECT_EQ(r[5], (Row{kLoad, 253, 16, 0, 16, 4, 4, 1, 0}));
  // The other source is still code 4 with kind 0: the repair rewrites the reads of the failed
  // value alone.
  EXPECT_EQ(r[6], (Row{kAdd, 8, 0, 253, 16, 4, 0, 1, 0x10}));
}

// A failed input that is placed at 60 or above is left alone, and 59 is the first place below that
// limit. There a store, a stall and a load are added to the two instructions, which makes five.
TEST_F(ScSpillRepairTest, AGeometryInputPlacedAtTheScratchRegisterNeedsNoRepair) {
  open(0xFFFD0400);
  std::vector<ScMachineInstr*> m = program({{kMov, 0, {0, 0}, {{0x3F2A00, 0}, {0, kNone}}, 0},
                                            {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  setUp();
  ScMapEntry entry{};
  // The map holds a pointer to a local variable, so it is cleared at the end, before the fixture's
  // own teardown runs.
  state.inputMap.entries[0] = &entry;
  struct Case {
    int32_t placed;
    size_t instructions;
  } cases[] = {{60, 2}, {63, 2}, {70, 2}, {59, 5}};
  // The cases share one program. The one that inserts instructions has to come last, or the counts
  // of the others would include them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placed);
    entry.component[0].link = c.placed;
    const uint32_t n = node(0x3F2A00, scOutsideProgram());
    graph.nodes[n].state |= kScNodeFailed;
    EXPECT_EQ(scRepairSpills(&state, &graph), 0);
    EXPECT_EQ(rows().size(), c.instructions);
  }
  state.inputMap.entries[0] = nullptr;
}

// An input has no defining instruction, so its store cannot follow one and goes in front of the
// whole program. Lane 2 gives scratch code 62, and the read gets its load as usual.
TEST_F(ScSpillRepairTest, AFailedGeometryInputIsStoredAtTheStartOfTheProgram) {
  open(0xFFFD0400);
  std::vector<ScMachineInstr*> m = program({{kMov, 0, {0, 0}, {{0x3F2A00, 0}, {0, kNone}}, 0},
                                            {kEnd, 21, {0, kNone}, {}, 0}});
  tables(0);
  setUp();
  const uint32_t n = node(0x3F2A00, scOutsideProgram());
  graph.nodes[n].state |= kScNodeFailed;
  scCurrentTables(&state)->ranges[graph.nodes[n].range].boundComponent = 2;
  EXPECT_EQ(scRepairSpills(&state, &graph), 0);
  EXPECT_EQ(graph.nodes[n].colour, 62);
  EXPECT_EQ(rows(), (std::vector<Row>{{kStore, 0, 16, 62, 16, 4, 4, 1, 0},
                                      {kStall, 0, 0, 5, 4, 0, 0, 0, 0x20000000},
                                      {kLoad, 62, 16, 0, 16, 4, 4, 15, 0},
                                      {kMov, 0, 0, 62, 16, 0, kNone, 1, 0x10},
                                      {kEnd, 0, kNone, 0, 0, 0, 0, 1, 0}}));
  EXPECT_EQ(fn.firstMachine->opcodeWord, kStore);
  // The first code block has to begin at the new store too; with the old start, a walk by blocks
  // would pass over it.
  EXPECT_EQ(fn.blocks[kScFirstCodeBlock].firstMachineInstr, fn.firstMachine);
}

// The answer depends on the place in the block. Before the emit the unit is still needed, while at
// the emit itself and after it no later emit follows. Outside the end block the answer is 0 even
// with no emit left.
TEST_F(ScSpillRepairTest, TheLastUnitReadIsFreeOnlyInTheEndBlockWithoutALaterEmit) {
  open(0xFFFD0400);
  std::vector<ScMachineInstr*> m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0},
                                            {kEmit, 0, {0, kNone}, {}, 0},
                                            {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}, 0},
                                            {kEnd, 21, {0, kNone}, {}, 0}});
  blocks();
  // The control kind is set by hand; 21 is also what the end instruction of these programs
  // carries.
  fn.blocks[kScFirstCodeBlock].controlKind = 21;
  EXPECT_EQ(scIsLastUnitReadFree(m[0], &state), 0u);
  EXPECT_EQ(scIsLastUnitReadFree(m[1], &state), 1u);
  EXPECT_EQ(scIsLastUnitReadFree(m[2], &state), 1u);
  fn.blocks[kScFirstCodeBlock].controlKind = 0;
  EXPECT_EQ(scIsLastUnitReadFree(m[2], &state), 0u);
}

// At each emit the value must sit in output register 12, whose own content has to survive. The
// value is loaded from its slot into 61, which frees the slot to take the content of 12; then 61
// is moved into 12, the emit runs, and 12 is loaded back. The order is fixed: storing 12 before
// the load would overwrite the value. One slot thus serves both, slot 4 for the first emit and
// slot 5 for the second.
TEST_F(ScSpillRepairTest, AFailedGeometryOutputIsMovedIntoItsOutputRegisterAroundEveryEmit) {
  open(0xFFFD0400);
  // 0 mov o0, c0; 1 emit; 2 mov o0, c0; 3 emit and cut; 4 end. Output 0 is placed at 12.
  std::vector<ScMachineInstr*> m = program({{kMov, 0, {0x3F3A00, 0}, {{0, 3}, {0, kNone}}, 0},
                                            {kEmit, 0, {0, kNone}, {}, 0},
                                            {kMov, 0, {0x3F3A00, 0}, {{0, 3}, {0, kNone}}, 0},
                                            {kEmitCut, 0, {0, kNone}, {}, 0},
                                            {kEnd, 21, {0, kNone}, {}, 0}});
  ScMapEntry entry{};
  entry.component[0].link = 12;
  // The entry needs its used flag, and the map its presence bit 0, besides the place 12, to count
  // as an output in use.
  entry.component[0].flags = kScComponentUsed;
  state.outputMap.entries[0] = &entry;
  state.outputMap.header.presence = 1;
  tables(0);
  setUp();
  // The two writes of the output are separate values with nodes of their own. Each fails, and each
  // gets a slot, while both share code 61.
  fail(0x3F3A00, m[0], 1);
  fail(0x3F3A00, m[2], 1);
  EXPECT_EQ(scRepairSpills(&state, &graph), 0);
  // The two stalls differ in bit 29 alone: the plain one comes before a store, the other after the
  // store of a new definition.
  const Row stall{kStall, 0, 0, 5, 4, 0, 0, 0, 0};
  const Row fixed{kStall, 0, 0, 5, 4, 0, 0, 0, 0x20000000};
  EXPECT_EQ(rows(), (std::vector<Row>{{kMov, 61, 16, 0, 3, 0, kNone, 1, 0},
                                      stall,
                                      {kStore, 0, 16, 61, 16, 4, 4, 1, 0},
                                      fixed,
                                      {kLoad, 61, 16, 0, 16, 4, 4, 15, 0},
                                      stall,
                                      {kStore, 0, 16, 12, 16, 4, 4, 15, 0x10},
                                      {kMove, 12, 16, 61, 16, 0, 0, 15, 0x10},
                                      {kEmit, 0, kNone, 0, 0, 0, 0, 1, 0},
                                      // the output register's content comes back after the emit
                                      {kLoad, 12, 16, 0, 16, 4, 4, 15, 0},
                                      {kMov, 61, 16, 0, 3, 0, kNone, 1, 0},
                                      stall,
                                      {kStore, 0, 16, 61, 16, 5, 4, 1, 0},
                                      fixed,
                                      {kLoad, 61, 16, 0, 16, 5, 4, 15, 0},
                                      stall,
                                      {kStore, 0, 16, 12, 16, 5, 4, 15, 0x10},
                                      {kMove, 12, 16, 61, 16, 0, 0, 15, 0x10},
                                      // the last emit of the end block: nothing to bring back
                                      {kEmitCut, 0, kNone, 0, 0, 0, 0, 1, 0},
                                      {kEnd, 0, kNone, 0, 0, 0, 0, 1, 0}}));
  state.outputMap.entries[0] = nullptr;
}

// The store goes in front of the instruction it is given and the load behind it, even behind the
// end instruction here. The mask is one component, or all four in a geometry program.
TEST_F(ScSpillRepairTest, AScratchStoreComesWithAFixedStallAndALoadFollowsItsInstruction) {
  struct Case {
    uint32_t version, mask;
  } cases[] = {{0xFFFE0300, 1}, {0xFFFD0400, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    open(c.version);
    std::vector<ScMachineInstr*> m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}, 0}, {kEnd, 21, {0, kNone}, {}, 0}});
    blocks();
    ASSERT_NE(scInsertScratchStore(&state, 7, 253, m[0]), nullptr);
    ASSERT_NE(scInsertScratchLoad(m[1], &state, 7, 254), nullptr);
    EXPECT_EQ(rows(), (std::vector<Row>{{kStore, 0, 16, 253, 16, 7, 4, c.mask, 0},
                                        {kStall, 0, 0, 5, 4, 0, 0, 0, 0x20000000},
                                        {kMov, 0, 0, 0, 3, 0, kNone, 1, 0},
                                        {kEnd, 0, kNone, 0, 0, 0, 0, 1, 0},
                                        {kLoad, 254, 16, 0, 16, 7, 4, c.mask, 0}}));
    // Both ends of the block have to move with the insertions, since one lands before its first
    // instruction and the other after its last.
    EXPECT_EQ(fn.blocks[kScFirstCodeBlock].firstMachineInstr->opcodeWord, kStore);
    EXPECT_EQ(fn.blocks[kScFirstCodeBlock].lastMachineInstr->opcodeWord, kLoad);
    close();
  }
}

// With flag 0x80 set no scratch slot is used. Around the definition, register 2 is copied to 62,
// written with the value, copied to 64 and restored from 62. Around the add it is saved to 62
// again, filled from 64, read, and restored. Without the restores, whatever else lives in register
// 2 would be lost.
TEST_F(ScSpillRepairTest, RegisterModeParksTheValueInASpareCodeAndBorrowsItsLane) {
  open(0xFFFD0400);
  state.programFlags |= 0x80;
  std::vector<ScMachineInstr*> m = twoValuesAdded();
  tables(0);
  setUp();
  fail(0, m[0], 2);
  colour(4, m[1], 1);
  colour(8, m[2], 0);
  EXPECT_EQ(scRepairSpills(&state, &graph), 0);
  // I = 60: lane 2 is parked in 62, the value lives in spare code 64.
  const Row stall{kStall, 0, 0, 5, 4, 0, 0, 0, 0};
  constexpr uint32_t kCopy = 0xC003132B;
  EXPECT_EQ(rows(), (std::vector<Row>{stall,
                                      {kCopy, 62, 16, 2, 16, 0, 0, 15, 0},
                                      stall,
                                      {kMov, 2, 16, 0, 3, 0, kNone, 1, 0},
                                      stall,
                                      stall,
                                      {kCopy, 64, 16, 2, 16, 0, 0, 1, 0},
                                      stall,
                                      {kCopy, 2, 16, 62, 16, 0, 0, 15, 0},
                                      stall,
                                      {kMov, 4, 0, 1, 3, 0, kNone, 1, 0},
                                      {kCopy, 62, 16, 2, 16, 0, 0, 15, 0},
                                      stall,
                                      {kCopy, 2, 16, 64, 16, 0, 0, 15, 0},
                                      stall,
                                      {kAdd, 8, 0, 2, 16, 4, 0, 1, 0},
                                      stall,
                                      {kCopy, 2, 16, 62, 16, 0, 0, 15, 0},
                                      stall,
                                      {kEnd, 0, kNone, 0, 0, 0, 0, 1, 0}}));
  // The slot counter is still at its starting value of 4. The high water mark is one past the
  // highest code used, 64.
  EXPECT_EQ(state.spillCounter, 4u);
  EXPECT_EQ(state.workspace->spillHighWater, 65u);
  EXPECT_EQ(colourOf(0, m[0]), 62);
}

// The map's entries as {code, kind, scratch code}.
std::vector<std::vector<int32_t>> entriesOf(const ScGroupScratchMap& map) {
  std::vector<std::vector<int32_t>> out;
  for (uint32_t i = 0; i < map.count; ++i)
    out.push_back({static_cast<int32_t>(map.entries[i].code), static_cast<int32_t>(map.entries[i].kind),
                   map.entries[i].scratch});
  return out;
}

// The kind tells how a code is used: 1 for a result, 3 for the first of two sources read together,
// 2 for a source that must avoid another's lane, 4 for one read alone. Codes of kind 4 take lanes
// from the top, so two of them get 255 and 254. Reading the same code in both sources counts as
// reading it alone.
TEST_F(ScSpillRepairTest, AGroupsCodesTakeScratchLanesByHowTheyAreRead) {
  struct Case {
    const char* what;
    std::vector<Line> group;
    std::vector<std::vector<int32_t>> entries;
  } cases[] = {
      // Read together: the first takes lane 0, its partner another lane;
      // the written code takes the highest lane left.
      {"two unbound sources and a written result", {{kAdd, 0, {8, 0}, {{0, 0}, {4, 0}}, 0}},
       {{8, 1, 254}, {0, 3, 252}, {4, 2, 255}}},
      // Beside a bound source in lane 1: not lane 1.
      {"beside a bound source", {{kAdd, 0, {300, 16}, {{0, 0}, {253, 16}}, 0}}, {{0, 2, 255}}},
      {"the same code twice, then alone", {{kAdd, 0, {300, 16}, {{0, 0}, {0, 0}}, 0},
                                           {kMov, 0, {301, 16}, {{4, 0}, {0, kNone}}, 0}},
       {{0, 4, 255}, {4, 4, 254}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    std::vector<Line> lines = c.group;
    lines.push_back({kEnd, 21, {0, kNone}, {}, 0});
    std::vector<ScMachineInstr*> m = program(lines);
    // The head carries the number of instructions in the group, and flag 0x4 marks each member.
    // The end instruction appended above stays outside.
    m[0]->groupLeadCount = static_cast<uint32_t>(c.group.size());
    for (size_t i = 0; i < c.group.size(); ++i) m[i]->flags |= 0x4;
    blocks();
    ScGroupScratchMap map{};
    EXPECT_EQ(scAssignGroupScratch(&state, m[0], &map), 0);
    EXPECT_EQ(entriesOf(map), c.entries);
    close();
  }
}

// The four scratch codes 252 to 255 are used up by the first four reads, and all five values are
// wanted in the same group. The fifth read borrows register 0, which the group does not otherwise
// use as a bound register, and its content is kept in a slot while the group runs.
TEST_F(ScSpillRepairTest, AFifthCodeReadAloneBorrowsARegisterSavedAroundTheGroup) {
  open();
  std::vector<Line> lines;
  for (uint32_t i = 0; i < 5; ++i) lines.push_back({kFlow, 0, {0, kNone}, {{4 * i, 0}, {0, kNone}}, 0});
  lines.push_back({kEnd, 21, {0, kNone}, {}, 0});
  std::vector<ScMachineInstr*> m = program(lines);
  for (uint32_t i = 0; i < 5; ++i) {
    m[i]->opcodeWord = 0x80020400;  // source 0 only, no result
    m[i]->flags |= 0x4;
  }
  m[0]->groupLeadCount = 5;
  blocks();
  ScGroupScratchMap map{};
  EXPECT_EQ(scAssignGroupScratch(&state, m[0], &map), 0);
  EXPECT_EQ(entriesOf(map), (std::vector<std::vector<int32_t>>{{0, 4, 255}, {4, 4, 254}, {8, 4, 253}, {12, 4, 252}, {16, 4, 0}}));
  // Code 0 is saved into group slot 0 before the head and brought back after the group.
  const std::vector<Row> r = rows();
  // Six original instructions, with a store and a stall before the group and a load after it.
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(r[0], (Row{kStore, 0, 16, 0, 16, 0, 4, 1, 0x10}));
  EXPECT_EQ(r[1], (Row{kStall, 0, 0, 5, 4, 0, 0, 0, 0x20000000}));
  EXPECT_EQ(r[7], (Row{kLoad, 0, 16, 0, 16, 0, 4, 1, 0}));
  EXPECT_EQ(r[8][0], kEnd);
  // The mark is now on the end instruction, the first one after the load that restores register 0.
  EXPECT_EQ(r[8][8], 0x10u);
}

// A code's lane is its remainder by four. With 0, 1, 2 and 5 seen, 3 is the smallest free code.
// Forbidding lane 3 leads to 4, and forbidding lane 0 as well rules out 4; 5 is seen, so 6 in lane
// 2 is the answer.
TEST_F(ScSpillRepairTest, EvictionPicksTheSmallestCodeNotSeenInAnAllowedLane) {
  const int32_t seen[12] = {0, 1, 2, 5, -1, -1, -1, -1, -1, -1, -1, -1};
  const uint8_t none[4] = {}, lane3[4] = {0, 0, 0, 1}, lanes03[4] = {1, 0, 0, 1};
  EXPECT_EQ(scPickEvictionSlotB(seen), 3u);
  EXPECT_EQ(scPickEvictionSlotA(seen, none), 3u);
  EXPECT_EQ(scPickEvictionSlotA(seen, lane3), 4u);
  EXPECT_EQ(scPickEvictionSlotA(seen, lanes03), 6u);
  ScGroupScratchMap map{};
  // Looking up a code adds it when it is new and returns the same index when it is not.
  EXPECT_EQ(scFindSlotEntry(&map, 40), 0);
  EXPECT_EQ(scFindSlotEntry(&map, 44), 1);
  EXPECT_EQ(scFindSlotEntry(&map, 40), 0);
  scNoteSlotUse(&map, 44, 1, 0, -1);
  scNoteSlotUse(&map, 44, 4, 2, -1);
  EXPECT_EQ(map.entries[1].kind, 0u);  // kind 4 only turns kind 1 into 4
  // Set by hand, because noting use 1 above left the kind at 0 and use 4 has an effect on kind 1
  // alone.
  map.entries[1].kind = 1;
  scNoteSlotUse(&map, 44, 4, 3, -1);
  EXPECT_EQ(map.entries[1].kind, 4u);
  EXPECT_EQ(map.entries[1].position, 3u);
  // The last argument depends on the kind: for kind 2 it is a forbidden lane, for kind 3 the index
  // of the partner entry. Kind 3 then replaces the kind 2 noted earlier.
  scNoteSlotUse(&map, 48, 2, 1, 2);
  EXPECT_EQ(map.entries[2].kind, 2u);
  EXPECT_EQ(map.entries[2].forbidden[2], 1);
  scNoteSlotUse(&map, 48, 3, 1, 0);
  EXPECT_EQ(map.entries[2].kind, 3u);
  EXPECT_EQ(map.entries[2].partnerCount, 1u);
  EXPECT_EQ(map.entries[2].partners[0], 0);
  // Three entries exist already, so the rest are filled with new codes from 103 up. Once the map
  // is full, a further new code gets -1 and no entry.
  for (uint32_t c = 3; c < kScMaxGroupScratchEntries; ++c) EXPECT_EQ(scFindSlotEntry(&map, 100 + c), static_cast<int32_t>(c));
  EXPECT_EQ(scFindSlotEntry(&map, 200), -1);
}

}  // namespace
}  // namespace zticd
