// Liveness over value tables built from literal machine programs: each
// block's gen, kill and live-out sets, predicated and partial writes, the
// texture-feed chain and the colour-alpha marks; the scheduler's pressure
// estimate over them: the live count at a block's start, the reads left of
// each value and the change each issue makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/registers/sc_liveness.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "compiler/schedule/sc_sched.h"
#include "compiler/registers/sc_value_tables.h"
#include "bridges/opengl/compiler/sc_test_host.h"
#include "bridges/opengl/compiler/sc_value_program_fixture.h"

namespace zticd {
namespace {

using namespace value_program;

constexpr uint32_t kTex = 0x80031F00;  // a texture sample of source 0

using Rows = std::vector<std::vector<int64_t>>;

class ScLivenessTest : public ScValueProgramTest {
 protected:
  // Every line's texture enable bits set.
  std::vector<ScMachineInstr*> program(const std::vector<Line>& lines) {
    std::vector<ScMachineInstr*> out = ScValueProgramTest::program(lines);
    for (ScMachineInstr* m : out) m->flags3 = 0xF << 25;
    return out;
  }
  // 0 mov r0.x, v0.x; 1 mov r1.x, v0.x; 2 add r0.x, r0.x, r1.x; 3 mov o0.x, r0.x; 4 end.
  std::vector<ScMachineInstr*> straightProgram() {
    return program({{kMov, 0, {0, 0}, {{0x3F2A00, 0}, {0, kNone}}},
                    {kMov, 0, {4, 0}, {{0x3F2A00, 0}, {0, kNone}}},
                    {kAdd, 0, {0, 0}, {{0, 0}, {4, 0}}},
                    {kMov, 0, {0x3F3A00, 0}, {{0, 0}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  }
  void build(uint32_t file = 0) {
    ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
    tables(file);
  }
  void tables(uint32_t file = 0) {
    scSelectRegisterFile(&state, file);
    ASSERT_EQ(scResetValueTables(&state), 0);
    ASSERT_EQ(scBuildValueTable(&state), 0);
    ASSERT_EQ(scComputeLiveness(&state), 0);
  }
  // Each entry as {code, defining line (-2 outside)}.
  Rows entries(const std::vector<ScMachineInstr*>& m) {
    Rows out;
    for (uint32_t e = 0; e < t().entryCount; ++e) {
      int64_t line = -2;
      for (size_t i = 0; i < m.size(); ++i)
        if (m[i] == t().entries[e].def) line = static_cast<int64_t>(i);
      out.push_back({t().entries[e].code, line});
    }
    return out;
  }
  // Each flow record in walk order as {block, gen, kill, live-out}.
  Rows records() {
    Rows out;
    for (uint32_t i = 0; i < fn.flow.count; ++i) {
      const ScBlockVisit& r = fn.flow.visits[i];
      out.push_back({r.block, r.setA[0], r.setB[0], r.setC[0]});
    }
    return out;
  }
  std::vector<uint32_t> remainingReads() {
    std::vector<uint32_t> out;
    for (uint32_t e = 0; e < t().entryCount; ++e) out.push_back(t().entries[e].reserved);
    return out;
  }
  // The deltas of issuing the lines in order.
  std::vector<int32_t> issue(const std::vector<ScMachineInstr*>& m, size_t from, size_t to) {
    std::vector<int32_t> out;
    for (size_t i = from; i < to; ++i) out.push_back(scPressureDelta(&state, m[i], -1));
    return out;
  }
};

TEST_F(ScLivenessTest, AStraightBlockGathersItsReadsAndWritesAndTheOutputIsLiveAtTheEnd) {
  open(0xFFFE0300);
  auto m = straightProgram();
  build();
  EXPECT_EQ(entries(m), (Rows{{0, 0}, {0x3F2A00, -2}, {4, 1}, {0, 2}, {0x3F3A00, 3}}));
  // Gen: only the input, read before anything in the block writes it; kill:
  // all five. The output is live out of the block and of the exit; the
  // input is live out of the entry.
  EXPECT_EQ(records(), (Rows{{1, 0, 0, 0x10}, {2, 0x2, 0x1F, 0x10}, {0, 0, 0, 0x2}}));
}

TEST_F(ScLivenessTest, APredicatedWriteEndsTheEarlierDefinitionOnlyOnTheEntryCondition) {
  struct Case {
    uint32_t condition;
    Rows records;
  } cases[] = {
      // Block 2 = lines 0-1, 3 = the arm (line 2), 4 = lines 3-4. Entries:
      // 0 r2.x of line 0, 1 r2.x of line 2, 2 o0.x. Under p the arm kills
      // only its own entry, so r2.x of line 0 lives through it.
      {0, {{1, 0, 0, 0x4}, {4, 0x3, 0x7, 0x4}, {3, 0, 0x2, 0x3}, {2, 0, 0x3, 0x3}, {0, 0, 0, 0}}},
      {0x4800, {{1, 0, 0, 0x4}, {4, 0x3, 0x7, 0x4}, {3, 0, 0x3, 0x3}, {2, 0, 0x3, 0x3}, {0, 0, 0, 0}}},
  };
  open(0xFFFE0300);
  // 0 mov r2.x, c0.x; 1 if -> 3; 2 (p) mov r2.x, c1.x; 3 mov o0.x, r2.x; 4 end.
  auto m = program({{kMov, 0, {8, 0}, {{0, 3}, {0, kNone}}},
                    {kFlow, 1, {0, kNone}, {}},
                    {kMov, 0, {8, 0}, {{4, 3}, {0, kNone}}},
                    {kMov, 0, {0x3F3A00, 0}, {{8, 0}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  jump(m[1], m[3]);
  for (const Case& c : cases) {
    m[2]->predicates[kScInstrGuard] = {c.condition ? c.condition : 0x5004, 1, 0};
    build();
    EXPECT_EQ(entries(m), (Rows{{8, 0}, {8, 2}, {0x3F3A00, 3}})) << std::hex << c.condition;
    EXPECT_EQ(records(), c.records) << std::hex << c.condition;
  }
}

// 0 mov r0.x, c0.x; 1 loop -> 6; 2 (g) mov r2.x, c1.x; 3 mov p, c2.x; 4
// (h) add r0.x, r0.x, r2.x; 5 mov r1.x, c2.x; 6 endloop -> 1; 7 end.
// r2.x has no write before the loop: where g is clear in a pass, the add
// reads what line 2 wrote in an earlier pass. That value is live around the
// back edge and above line 2, up to the program's start, unless the write
// runs on the entry condition or its only read runs under g as well, with
// no write of g between (line 3 writes p).
TEST_F(ScLivenessTest, AGuardedWriteInALoopKeepsItsValueLiveAroundTheBackEdge) {
  struct Case {
    const char* name;
    uint32_t writeGuard, readGuard, between;
    bool liveAround;
  } cases[] = {
      {"written under g, read unguarded", 0x5004, 0, 0x5010, true},
      {"written under g, read under another predicate", 0x5004, 0x5008, 0x5010, true},
      {"written under !g, read under g", 0x5004 | 0x80000000u, 0x5004, 0x5010, true},
      {"written and read under g", 0x5004, 0x5004, 0x5010, false},
      {"written and read under g, g written between", 0x5004, 0x5004, 0x5004, true},
      {"written on the entry condition", 0x4800, 0, 0x5010, false},
  };
  open(0xFFFE0300);
  auto m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kFlow, 6, {0, kNone}, {}},
                    {kMov, 0, {8, 0}, {{4, 3}, {0, kNone}}},
                    {kMov, 0, {0x5010, 1}, {{8, 3}, {0, kNone}}},
                    {kAdd, 0, {0, 0}, {{0, 0}, {8, 0}}},
                    {kMov, 0, {4, 0}, {{8, 3}, {0, kNone}}},
                    {kFlow, 7, {0, kNone}, {}},
                    {kEnd, 21, {0, kNone}, {}}});
  jump(m[1], m[6]);
  jump(m[6], m[1]);
  state.workspace->properties |= 0x1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m[2]->predicates[kScInstrGuard] = {c.writeGuard & 0xFFFF, 1, c.writeGuard >> 31};
    m[3]->result.registerCode = c.between;
    m[4]->predicates[kScInstrGuard] = {c.readGuard, c.readGuard ? 1u : 0u, 0};
    build();
    ASSERT_EQ(fn.blocks[m[2]->blockIndex].loopDepth, 1u);
    // Entries: 0 r0.x of line 0, 1 r2.x of line 2, 2 r0.x of line 4, 3 r1.x
    // of line 5.
    ASSERT_EQ(entries(m), (Rows{{0, 0}, {8, 2}, {0, 4}, {4, 5}}));
    const auto liveOut = [&](const ScMachineInstr* at, uint32_t e) {
      for (uint32_t i = 0; i < fn.flow.count; ++i)
        if (fn.flow.visits[i].block == at->blockIndex) return (fn.flow.visits[i].setC[0] >> e & 1) != 0;
      return false;
    };
    // Out of the loop's last block (around the back edge) and out of the
    // block before the loop.
    EXPECT_EQ(liveOut(m[6], 1), c.liveAround);
    EXPECT_EQ(liveOut(m[0], 1), c.liveAround);
    // r0.x of both lines is live around the loop whatever the guards.
    EXPECT_TRUE(liveOut(m[6], 2));
    EXPECT_TRUE(liveOut(m[0], 0));
  }
}

// A counted loop that lost its entry test: no loop instruction is left and
// its body is one block whose end (control kind 19) jumps back to the
// block's own start, so the block graph counts no loop depth. 0 mov r0.x,
// c0.x; 1 (g) mov r2.x, c1.x; 2 mov p, c2.x; 3 (h) add r0.x, r0.x, r2.x;
// 4 mov r1.x, c2.x; 5 loop end -> 1; 6 end. Where g is clear in a pass the
// add reads line 1's value of the pass before, as in a loop with its
// instruction.
TEST_F(ScLivenessTest, AGuardedWriteInALoopWithoutItsLoopInstructionKeepsItsValueLiveAroundTheBackEdge) {
  struct Case {
    const char* name;
    uint32_t readGuard;
    bool liveAround;
  } cases[] = {
      {"read unguarded", 0, true},
      {"read under another predicate", 0x5008, true},
      {"read under g", 0x5004, false},
  };
  open(0xFFFE0300);
  auto m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {8, 0}, {{4, 3}, {0, kNone}}},
                    {kMov, 0, {0x5010, 1}, {{8, 3}, {0, kNone}}},
                    {kAdd, 0, {0, 0}, {{0, 0}, {8, 0}}},
                    {kMov, 0, {4, 0}, {{8, 3}, {0, kNone}}},
                    {kFlow, 19, {0, kNone}, {}},
                    {kEnd, 21, {0, kNone}, {}}});
  jump(m[5], m[1]);
  state.workspace->properties |= 0x1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m[1]->predicates[kScInstrGuard] = {0x5004, 1, 0};
    m[3]->predicates[kScInstrGuard] = {c.readGuard, c.readGuard ? 1u : 0u, 0};
    build();
    ASSERT_EQ(m[1]->blockIndex, m[5]->blockIndex);
    ASSERT_EQ(fn.blocks[m[1]->blockIndex].loopDepth, 0u);
    ASSERT_EQ(entries(m), (Rows{{0, 0}, {8, 1}, {0, 3}, {4, 4}}));
    const auto liveOut = [&](const ScMachineInstr* at, uint32_t e) {
      for (uint32_t i = 0; i < fn.flow.count; ++i)
        if (fn.flow.visits[i].block == at->blockIndex) return (fn.flow.visits[i].setC[0] >> e & 1) != 0;
      return false;
    };
    EXPECT_EQ(liveOut(m[5], 1), c.liveAround);
    EXPECT_EQ(liveOut(m[0], 1), c.liveAround);
    EXPECT_TRUE(liveOut(m[5], 2));
  }
}

TEST_F(ScLivenessTest, AGeometryWriteOfFewerThanFourComponentsNeverEndsADefinition) {
  struct Case {
    uint32_t mask;
    Rows records;
  } cases[] = {{0x7, {{1, 0, 0, 0x4}, {4, 0x3, 0x7, 0x4}, {3, 0, 0, 0x3}, {2, 0, 0x3, 0x3}, {0, 0, 0, 0}}},
               {0xF, {{1, 0, 0, 0x4}, {4, 0x3, 0x7, 0x4}, {3, 0, 0x3, 0x3}, {2, 0, 0x3, 0x3}, {0, 0, 0, 0}}}};
  open(0xFFFD0400);
  // 0 mov r1, c0; 1 if -> 3; 2 mov r1.(mask), c1; 3 mov o0, r1; 4 end.
  auto m = program({{kMov, 0, {1, 0}, {{0, 3}, {0, kNone}}},
                    {kFlow, 1, {0, kNone}, {}},
                    {kMov, 0, {1, 0}, {{1, 3}, {0, kNone}}},
                    {kMov, 0, {0x3F3A00, 0}, {{1, 0}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  jump(m[1], m[3]);
  for (ScMachineInstr* i : m) {
    i->result.writeMask = 0xF;
    for (auto& src : i->sources)
      for (uint32_t k = 0; k < 4; ++k) src.selector[k] = static_cast<uint8_t>(k);
  }
  for (const Case& c : cases) {
    m[2]->result.writeMask = c.mask;
    build();
    EXPECT_EQ(entries(m), (Rows{{1, 0}, {1, 2}, {0x3F3A00, 3}})) << c.mask;
    EXPECT_EQ(records(), c.records) << c.mask;
  }
}

TEST_F(ScLivenessTest, WhatFormsATextureCoordinateCarriesTheFeedMarkAlongItsChain) {
  open(0xFFFF0300);
  // 0 mov r0.x, c0.x; 1 add r1.x, r0.x, v0.x; 2 mov r2.x, c1.x; 3 texld r3.x, r1.x (resource 5);
  // 4 texld r4.x, r3.x (resource 6); 5 add o0.x, r4.x, r2.x; 6 end.
  auto m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kAdd, 0, {4, 0}, {{0, 0}, {0x3F2A00, 0}}},
                    {kMov, 0, {8, 0}, {{4, 3}, {0, kNone}}},
                    {kTex, 0, {12, 0}, {{4, 0}, {0, kNone}}},
                    {kTex, 0, {16, 0}, {{12, 0}, {0, kNone}}},
                    {kAdd, 0, {0x3F3A00, 0}, {{16, 0}, {8, 0}}},
                    {kEnd, 21, {0, kNone}, {}}});
  m[3]->flags3 |= 5 << 12;
  m[4]->flags3 |= 6 << 12;
  state.resourceTable[5].words[0] = state.resourceTable[6].words[0] = 0x4401;
  build();
  std::vector<uint32_t> marks;
  for (ScMachineInstr* i : m) marks.push_back(i->flags & 0x40000000);
  EXPECT_EQ(marks, (std::vector<uint32_t>{0x40000000, 0x40000000, 0, 0x40000000, 0, 0, 0}));
  EXPECT_EQ(state.resourceTable[5].words[0], 0x0401);  // its sample feeds the second
  EXPECT_EQ(state.resourceTable[6].words[0], 0x4401);
}

TEST_F(ScLivenessTest, TheColourAlphaMarksItsWriterTheSampleItReadsAndTheCoordinateStoppingAtConstants) {
  open(0xFFFF0300);
  ScMapEntry colour{};
  colour.component[3].usage = 10;
  state.outputMap.entries[0] = &colour;
  // 0 mov r1.x, c0.x; 1 texld r0.x, r1.x (resource 2); 2 mov r2.x, c1.x; 3 mov oC0.w, r0.x;
  // 4 mov oC0.x, r2.x; 5 end.
  auto m = program({{kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}},
                    {kTex, 0, {0, 0}, {{4, 0}, {0, kNone}}},
                    {kMov, 0, {8, 0}, {{4, 3}, {0, kNone}}},
                    {kMov, 0, {0x3F3A03, 0}, {{0, 0}, {0, kNone}}},
                    {kMov, 0, {0x3F3A00, 0}, {{8, 0}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  m[1]->flags3 = 0x5u << 25 | 2 << 12;  // writes x and z
  build();
  std::vector<uint32_t> marks;
  for (ScMachineInstr* i : m) marks.push_back(i->flags2 & 0x200);
  EXPECT_EQ(marks, (std::vector<uint32_t>{0x200, 0x200, 0, 0x200, 0, 0}));
  EXPECT_EQ(state.resourceTable[2].words[4] & 0xFF, 0x5);  // the sample's enabled components
  state.outputMap.entries[0] = nullptr;
}

TEST_F(ScLivenessTest, PressureCountsTheInputLiveAtTheStartAndAnAddOfTwoLastReadsLowersIt) {
  open(0xFFFE0300);
  auto m = straightProgram();
  build();
  uint32_t live = 99;
  ASSERT_EQ(scCountLiveValues(&state, 0, 2, &live), 0);
  EXPECT_EQ(live, 1u);  // v0.x
  // Entries r0.x (line 0), v0.x, r1.x, r0.x (line 2), o0.x (live after the block).
  EXPECT_EQ(remainingReads(), (std::vector<uint32_t>{1, 2, 1, 1, 255}));
  // Asking changes nothing.
  EXPECT_EQ(scPressureDelta(&state, m[1], 0), 1);
  EXPECT_EQ(remainingReads(), (std::vector<uint32_t>{1, 2, 1, 1, 255}));
  EXPECT_EQ(issue(m, 0, 5), (std::vector<int32_t>{1, 0, -1, 0, 0}));
  EXPECT_EQ(remainingReads(), (std::vector<uint32_t>{0, 0, 0, 0, 255}));
}

TEST_F(ScLivenessTest, PressureOfAValueReadTwiceByOneInstructionAndOfValuesLiveAfterTheBlock) {
  open(0xFFFE0300);
  // Block 2: 0 mov r0.x, v0.x; 1 add r1.x, r0.x, r0.x; 2 mov r2.x, v0.x; 3 if -> 5.
  // Block 3: 4 mov r3.x, r2.x. Block 4: 5 add o0.x, r1.x, r2.x; 6 end.
  auto m = program({{kMov, 0, {0, 0}, {{0x3F2A00, 0}, {0, kNone}}},
                    {kAdd, 0, {4, 0}, {{0, 0}, {0, 0}}},
                    {kMov, 0, {8, 0}, {{0x3F2A00, 0}, {0, kNone}}},
                    {kFlow, 1, {0, kNone}, {}},
                    {kMov, 0, {12, 0}, {{8, 0}, {0, kNone}}},
                    {kAdd, 0, {0x3F3A00, 0}, {{4, 0}, {8, 0}}},
                    {kEnd, 21, {0, kNone}, {}}});
  jump(m[3], m[5]);
  build();
  EXPECT_EQ(entries(m), (Rows{{0, 0}, {0x3F2A00, -2}, {4, 1}, {8, 2}, {12, 4}, {0x3F3A00, 5}}));
  uint32_t live = 99;
  ASSERT_EQ(scCountLiveValues(&state, 0, 2, &live), 0);
  EXPECT_EQ(live, 1u);
  // r1.x and r2.x are read after the block: 255.
  EXPECT_EQ(remainingReads(), (std::vector<uint32_t>{2, 2, 255, 255, 0, 0}));
  EXPECT_EQ(issue(m, 0, 4), (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(remainingReads(), (std::vector<uint32_t>{0, 0, 255, 255, 0, 0}));
  // The arm: r2.x lives on into block 4.
  ASSERT_EQ(scCountLiveValues(&state, 0, 3, &live), 0);
  EXPECT_EQ(live, 2u);  // r1.x and r2.x
  EXPECT_EQ(remainingReads(), (std::vector<uint32_t>{0, 0, 255, 255, 0, 0}));
  EXPECT_EQ(issue(m, 4, 5), (std::vector<int32_t>{1}));  // r3.x, never read, is still a new value
}

TEST_F(ScLivenessTest, AGroupedResultReadOnlyByTheNextInstructionIsNoNewValue) {
  struct Case {
    uint32_t flags;
    bool readerNext;
    int32_t delta;
  } cases[] = {{0, true, 1}, {0x4, true, 0}, {0x4, false, 1}};
  open(0xFFFE0300);
  // 0 mov r0.x, c0.x; 1 mov r1.x, c1.x (or r0.x); 2 add o0.x, r1.x (or r0.x), r1.x; 3 end.
  auto m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {4, 0}, {{4, 3}, {0, kNone}}},
                    {kAdd, 0, {0x3F3A00, 0}, {{4, 0}, {4, 0}}},
                    {kEnd, 21, {0, kNone}, {}}});
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  for (const Case& c : cases) {
    for (ScMachineInstr* i : m)
      for (ScMachineOperand& src : i->sources)
        for (uint32_t k = 0; k < 4; ++k) src.valueIndex[k] = src.indices[k] = -1;
    m[1]->sources[0].kind = c.readerNext ? 0 : 3;
    m[1]->sources[0].registerCode = c.readerNext ? 0 : 4;
    m[2]->sources[0].registerCode = c.readerNext ? 4 : 0;
    m[0]->flags = c.flags;
    tables();
    uint32_t live = 0;
    ASSERT_EQ(scCountLiveValues(&state, 0, 2, &live), 0);
    EXPECT_EQ(scPressureDelta(&state, m[0], 0), c.delta) << c.flags << c.readerNext;
  }
}

TEST_F(ScLivenessTest, SuccessorPressureSumsTheDeltasOfTheSuccessorsNotYetIssued) {
  open(0xFFFE0300);
  auto m = straightProgram();
  build();
  uint32_t live = 0;
  ASSERT_EQ(scCountLiveValues(&state, 0, 2, &live), 0);
  issue(m, 0, 2);
  ScScheduleNode nodes[4] = {};
  ScScheduleEdge toAdd{0, 2, 6, 2, {}, 0, nullptr};
  ScScheduleEdge toMov{0, 3, 6, 2, {}, 0, &toAdd};
  ScScheduleEdge toIssued{0, 1, 6, 2, {}, 0, &toMov};
  nodes[0].successors = &toIssued;
  nodes[2].instr = m[2];  // -1: a new value, two last reads
  nodes[3].instr = m[3];  // 0: a new output, the last read of r0.x of line 2
  ScScheduleState schedule{};
  schedule.compileState = &state;
  schedule.nodes = nodes;
  EXPECT_EQ(scSuccessorPressure(0, &schedule), -1);  // node 1 is issued
  EXPECT_EQ(scSuccessorPressure(2, &schedule), 0);
  EXPECT_EQ(remainingReads(), (std::vector<uint32_t>{1, 0, 1, 1, 255}));  // asking consumed nothing
}

TEST_F(ScLivenessTest, InputRecordsOfTextureInputsTakeTheFeedAndAlphaMarksOfTheirResources) {
  struct Case {
    uint32_t stateVariant;
    uint16_t feedWord;  // the first word of the coordinate input's resource
  } cases[] = {{0, 0x4000}, {1, 0}};
  open(0xFFFF0300);
  ScMapEntry colour{};
  colour.component[3].usage = 10;
  state.outputMap.entries[0] = &colour;
  ScSampleInputRecord* records = scSampleInputRecords(&state);
  records[0] = {};
  records[0].flags = 1;
  records[0].recordNumber = 32;
  records[0].texture = 3;
  records[1] = {};
  records[1].flags = 1;
  records[1].recordNumber = 33;
  records[1].texture = 4;
  state.inputRecordCount = 2;
  // 0 texld r0.x, v32.x (resource 5); 1 texld r1.x, r0.x (resource 6); 2 add oC0.w, r1.x, v33.y;
  // 3 mov oC0.x, c0.x; 4 end.
  auto m = program({{kTex, 0, {0, 0}, {{0x3F2A80, 0}, {0, kNone}}},
                    {kTex, 0, {4, 0}, {{0, 0}, {0, kNone}}},
                    {kAdd, 0, {0x3F3A03, 0}, {{4, 0}, {0x3F2A85, 0}}},
                    {kMov, 0, {0x3F3A00, 0}, {{0, 3}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  m[0]->flags3 = 1u << 25 | 5 << 12;
  m[1]->flags3 = 1u << 25 | 6 << 12;
  ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  for (const Case& c : cases) {
    for (uint32_t r = 3; r < 7; ++r) state.resourceTable[r].words[0] = 0x4000, state.resourceTable[r].words[4] = 0;
    host.options.stateVariant = c.stateVariant;
    tables();
    EXPECT_EQ(state.resourceTable[3].words[0], c.feedWord) << c.stateVariant;
    EXPECT_EQ(state.resourceTable[4].words[0], 0x4000);
    EXPECT_EQ(state.resourceTable[5].words[0], 0);  // its sample feeds the second
    EXPECT_EQ(state.resourceTable[4].words[4], 0x2);  // v33.y feeds the alpha
    EXPECT_EQ(state.resourceTable[6].words[4], 0x1);  // the second sample, by its enabled x
    EXPECT_EQ(state.resourceTable[5].words[4], 0x1);
    EXPECT_EQ(state.resourceTable[3].words[4], 0x1);  // v32.x feeds the alpha through both samples
  }
  host.options.stateVariant = 0;
  state.inputRecordCount = 0;
  state.outputMap.entries[0] = nullptr;
}

TEST_F(ScLivenessTest, PressureCountsOnlyTheComponentsAnInstructionWrites) {
  struct Case {
    const char* what;
    uint32_t word, kind, writeMask, enable, extra, delta;
  } cases[] = {
      {"a sample writing x", 0x80031F00, 0, 1, 0x1, 0, 1},
      {"a sample of x with only y enabled", 0x80031F00, 0, 1, 0x2, 0, 0},
      {"a four-component sample writing x and z", 0x80031F00, 0, 0xF, 0x5, 3, 2},
      {"field 0x1034 writing w of four", 0x80031034, 0, 0xF, 0x8, 3, 1},
      {"field 0x1039 by its write mask", 0x80031039, 0, 0x1, 0xF, 0, 1},
      {"field 0x1039 without x in its mask", 0x80031039, 0, 0x2, 0xF, 0, 0},
      {"field 0x103A writing y and w of four", 0x8003103A, 0, 0xA, 0xF, 3, 2},
      {"an ALU result of four", 0x80030400, 0, 0x1, 0x0, 3, 4},
      {"the scratch store", 0x8242903B, 0, 0xF, 0xF, 0, 0},
      {"a predicate result", 0x80030400, 1, 0x1, 0xF, 0, 0},
  };
  open(0xFFFE0300);
  auto m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}}, {kEnd, 21, {0, kNone}, {}}});
  build();
  for (const Case& c : cases) {
    m[0]->opcodeWord = c.word;
    m[0]->result.kind = c.kind;
    m[0]->result.registerCode = 0x40;
    m[0]->result.writeMask = c.writeMask;
    m[0]->flags3 = c.enable << 25;
    m[0]->scalarComponent = c.extra;
    EXPECT_EQ(scPressureDelta(&state, m[0], 0), static_cast<int32_t>(c.delta)) << c.what;
  }
}


TEST_F(ScLivenessTest, InTheConditionFileAGuardIsARead) {
  open(0xFFFE0300);
  state.programFlags = 0x2;  // an entry condition is present
  // 0 (entry condition) mov r0.x, c0.x; 1 setp p1.x; 2 (p1.x) mov r1.x, c0.x; 3 end.
  auto m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  m[0]->predicates[kScInstrGuard] = {0x4800, 1, 0};
  m[2]->predicates[kScInstrGuard] = {0x5004, 1, 0};
  build(1);
  EXPECT_EQ(entries(m), (Rows{{0x4800, -2}, {0x5004, 1}}));
  // The entry condition is read before anything writes it; nothing is live
  // after the program in this file.
  EXPECT_EQ(records(), (Rows{{1, 0, 0, 0}, {2, 0x1, 0x3, 0}, {0, 0, 0, 0x1}}));
}

// The same in the condition file: 0 setp g; 1 loop -> 5; 2 (g) setp p;
// 3 (h) mov r0.x, p; 4 mov r1.x, c2.x; 5 endloop -> 1; 6 end. Where g is
// clear the read at 3 finds p of an earlier pass.
TEST_F(ScLivenessTest, AGuardedPredicateWriteInALoopKeepsItsValueLiveAroundTheBackEdge) {
  struct Case {
    const char* name;
    uint32_t readGuard, readNegate;
    bool liveAround;
  } cases[] = {
      {"read unguarded", 0, 0, true},
      {"read under !g", 0x5008, 1, true},
      {"read under g", 0x5008, 0, false},
  };
  open(0xFFFE0300);
  auto m = program({{kMov, 0, {0x5008, 1}, {{0, 3}, {0, kNone}}},
                    {kFlow, 6, {0, kNone}, {}},
                    {kMov, 0, {0x500C, 1}, {{4, 3}, {0, kNone}}},
                    {kMov, 0, {0, 0}, {{0x500C, 1}, {0, kNone}}},
                    {kMov, 0, {4, 0}, {{8, 3}, {0, kNone}}},
                    {kFlow, 7, {0, kNone}, {}},
                    {kEnd, 21, {0, kNone}, {}}});
  jump(m[1], m[5]);
  jump(m[5], m[1]);
  state.workspace->properties |= 0x1;
  m[2]->predicates[kScInstrGuard] = {0x5008, 1, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m[3]->predicates[kScInstrGuard] = {c.readGuard, c.readGuard ? 1u : 0u, c.readNegate};
    build(1);
    ASSERT_EQ(entries(m), (Rows{{0x5008, 0}, {0x500C, 2}}));
    const auto liveOut = [&](const ScMachineInstr* at, uint32_t e) {
      for (uint32_t i = 0; i < fn.flow.count; ++i)
        if (fn.flow.visits[i].block == at->blockIndex) return (fn.flow.visits[i].setC[0] >> e & 1) != 0;
      return false;
    };
    EXPECT_EQ(liveOut(m[5], 1), c.liveAround);
    EXPECT_EQ(liveOut(m[0], 1), c.liveAround);
    EXPECT_TRUE(liveOut(m[0], 0));  // g is read in the loop
  }
}

}  // namespace
}  // namespace zticd

#include "compiler/schedule/sc_sched_global.h"

namespace zticd {
namespace {

using namespace value_program;

class ScAcrossPressureTest : public ScLivenessTest {
 protected:
  // The graph of the code block in the given phase, and its release.
  ScAcrossState* graph(uint32_t phase) {
    ScAcrossState* s = scInitScheduleStateAcross(&state);
    EXPECT_NE(s, nullptr);
    s->phase = phase;
    EXPECT_EQ(scBuildGraphAcross(2, 0, s), 0);
    return s;
  }
  void release(ScAcrossState* s) {
    scResetBlockAcross(2, 0, s, 0);
    scReleaseScheduleState(s);
  }
  // A fresh compile for each case after the first; the last one the
  // fixture closes.
  void reopen(bool* first) {
    if (!*first) {
      TearDown();
      fn.blocks = nullptr;
      state = ScCompileState{};
    }
    *first = false;
    open(0xFFFE0300);
  }
  // Result codes of the code block's instructions in order, stalls as
  // 0x80201FF0 + extra count, the end as its word.
  std::vector<uint32_t> order() {
    std::vector<uint32_t> out;
    const ScBlock& b = fn.blocks[2];
    for (const ScMachineInstr* m = b.firstMachineInstr; m; m = m == b.lastMachineInstr ? nullptr : m->next)
      out.push_back(m->opcodeWord == kScWordStall ? kScWordStall + m->sources[0].registerCode
                    : m->opcodeWord == kEnd                ? kEnd
                                                           : m->result.registerCode);
    return out;
  }
  // The most temporaries and outputs live at once along the block's order,
  // counted from the program itself: a register lives from its write to
  // its last read (outputs to the end), the input from the start.
  uint32_t peak() {
    std::map<uint32_t, uint32_t> readsLeft;
    const ScBlock& b = fn.blocks[2];
    for (const ScMachineInstr* m = b.firstMachineInstr; m; m = m == b.lastMachineInstr ? nullptr : m->next)
      for (uint32_t k = 0; k < 2; ++k)
        if (m->opcodeWord != kScWordStall && m->sources[k].kind == 0) ++readsLeft[m->sources[k].registerCode];
    uint32_t live = 1, most = 1;  // the input
    for (const ScMachineInstr* m = b.firstMachineInstr; m; m = m == b.lastMachineInstr ? nullptr : m->next) {
      if (m->opcodeWord == kScWordStall) continue;
      for (uint32_t k = 0; k < 2; ++k)
        if (m->sources[k].kind == 0 && --readsLeft[m->sources[k].registerCode] == 0) --live;
      if (m->result.kind == 0 && m->opcodeWord != kEnd) ++live;
      most = std::max(most, live);
    }
    return most;
  }
};

// 0-17 mov r(i).x, v0.x; 18-26 add o(k).x, r(2k).x, r(2k+1).x; 27 end: the
// moves go first by priority, and every one starts a range.
std::vector<Line> wideProgram(uint32_t moves) {
  std::vector<Line> lines;
  for (uint32_t i = 0; i < moves; ++i) lines.push_back({kMov, 0, {4 * i, 0}, {{0x3F2A00, 0}, {0, kNone}}});
  for (uint32_t k = 0; k < moves / 2; ++k)
    lines.push_back({kAdd, 0, {0x3F3A00 + 4 * k, 0}, {{8 * k, 0}, {8 * k + 4, 0}}});
  lines.push_back({kEnd, 21, {0, kNone}, {}});
  return lines;
}

TEST_F(ScAcrossPressureTest, RangesGiveEachInstructionItsDelta) {
  open(0xFFFE0300);
  program(wideProgram(4));
  build();
  ScAcrossState* s = graph(1);
  ASSERT_EQ(scPrepareAcross(2, 0, s), 0);
  // The input is live on entry; each move starts a range, the last reader
  // of the input also ends it; each addition ends two and starts its output.
  EXPECT_EQ(s->entryLive, 1u);
  std::vector<int32_t> deltas;
  for (uint32_t n = 0; n < s->base.nodeCount; ++n) deltas.push_back(s->across[n].delta);
  // The first move is the input's last reader: it ends one range and starts one.
  EXPECT_EQ(deltas, (std::vector<int32_t>{0, 1, 1, 1, -1, -1, 0}));
  release(s);
}

TEST_F(ScAcrossPressureTest, AnEntryPastTheReadsOfTheBlockOrdersNothing) {
  open(0xFFFE0300);
  program(wideProgram(4));
  build();
  ScAcrossState* s = graph(1);
  ASSERT_EQ(scPrepareAcross(2, 0, s), 0);
  // A range the second addition (node 5) alone reads: r2 or r3.
  const uint32_t reads = s->readerCount;
  int32_t range = -1;
  for (uint32_t i = 0; i < reads && range < 0; ++i)
    if (s->readers[i].node == 5) range = s->readers[i].range;
  ASSERT_GE(range, 0);
  ASSERT_LT(reads, s->readerCapacity);
  // The block again, with the list's spare entry holding what a longer
  // list of an earlier block could leave there: a read of that range by
  // the first addition (node 4), which does not reach the second.
  scResetBlockAcross(2, 0, s, 0);
  ASSERT_EQ(scBuildGraphAcross(2, 0, s), 0);
  s->readers[reads] = {range, 4};
  ASSERT_EQ(scPrepareAcross(2, 0, s), 0);
  ASSERT_EQ(s->readerCount, reads);
  EXPECT_EQ(scReaches(s, 4, 5), 0u);
  release(s);
}

TEST_F(ScAcrossPressureTest, ThePressureLimitReordersTheMovesBehindAdditions) {
  // Limit A is the live count at entry (the input) + 16.
  struct Case {
    uint32_t moves, peak;
    std::vector<uint32_t> order;  // empty: not compared
  } cases[] = {
      {8, 8, {}},
      {16, 16, {}},
      // After r17 the count would pass 17: the addition of r2 and r3 goes
      // before the moves of r1 and r0, and the rest follows.
      {18, 17, {0x8, 0xC, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C, 0x30, 0x34, 0x38, 0x3C, 0x40, 0x44,
                0x3F3A04, 0x4, 0x0, kEnd, 0x3F3A08, 0x3F3A0C, 0x3F3A10, 0x3F3A14, 0x3F3A18, 0x3F3A1C, 0x3F3A20,
                0x3F3A00}},
      {24, 17, {}},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves);
    reopen(&first);
    program(wideProgram(c.moves));
    build();
    ASSERT_EQ(scScheduleAcrossBlocks(&state, 0), 0);
    EXPECT_EQ(peak(), c.peak);
    if (!c.order.empty()) EXPECT_EQ(order(), c.order);
  }
}

// Programs whose moves write two components of a register at once (one
// instruction with an extra component): the two values are grouped, and
// the scheduler counts the register as one live group.
class ScAcrossGroupTest : public ScAcrossPressureTest {
 protected:
  // Line `k` as a two-component write of r<register>.xy from c<k>.xy.
  static Line pairMove(uint32_t k, uint32_t reg) { return {kMov, 0, {4 * reg, 0}, {{4 * k, 3}, {0, kNone}}}; }
  void program2(const std::vector<Line>& lines, const std::vector<size_t>& pairs) {
    auto m = program(lines);
    for (size_t i : pairs) m[i]->scalarComponent = 1;
    build();
  }
  // The ordering edges (kind 4, tag 5) as {from, to}.
  static std::vector<std::vector<int32_t>> orderEdges(const ScAcrossState* s) {
    std::vector<std::vector<int32_t>> out;
    for (uint32_t n = 0; n < s->base.nodeCount; ++n)
      for (const ScScheduleEdge* e = s->base.nodes[n].successors; e; e = e->next)
        if (e->kind == 4 && e->acrossWords[0] == 5) out.push_back({static_cast<int32_t>(n), e->to});
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ScAcrossGroupTest, TwoComponentsOfOneRegisterLiveAsOneGroup) {
  open(0xFFFE0300);
  // 0 mov r1.xy, c0.xy; 1 mov r2.xy, c1.xy; 2 add o0.x, r1.x, r2.x;
  // 3 add o1.x, r1.y, r2.y; 4 end.
  program2({pairMove(0, 1), pairMove(1, 2), {kAdd, 0, {0x3F3A00, 0}, {{4, 0}, {8, 0}}},
            {kAdd, 0, {0x3F3A04, 0}, {{5, 0}, {9, 0}}}, {kEnd, 21, {0, kNone}, {}}},
           {0, 1});
  ScAcrossState* s = graph(1);
  ASSERT_EQ(scPrepareAcross(2, 0, s), 0);
  // The grouped ranges ask for a second phase; each value is its own range
  // in the range deltas (two started by each move, two ended by each add).
  EXPECT_EQ(s->repeat, 1u);
  std::vector<int32_t> deltas;
  for (uint32_t n = 0; n < s->base.nodeCount; ++n) deltas.push_back(s->across[n].delta);
  EXPECT_EQ(deltas, (std::vector<int32_t>{2, 2, -1, -1, 0}));
  ASSERT_EQ(scMarkLiveGroups(s), 0);
  EXPECT_EQ(s->liveGroupCount, 0u);
  // No range past the table, or before it, has a group.
  uint32_t group = 0, component = 0;
  EXPECT_EQ(scRangeGroup(&state, static_cast<int32_t>(t().rangeCount), &group, &component), 0u);
  EXPECT_EQ(scRangeGroup(&state, -1, &group, &component), 0u);
  // Issued in order: each move makes one group live, the first add ends no
  // group (the y components stay), the second ends both.
  std::vector<int32_t> counts, groups;
  int32_t result = -1, reads[3];
  for (int32_t n = 0; n < 4; ++n) {
    counts.push_back(scRangeCount(n, s, 0, 0, 1, &result, reads));
    groups.push_back(static_cast<int32_t>(s->liveGroupCount));
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 0, -2}));
  EXPECT_EQ(groups, (std::vector<int32_t>{1, 2, 2, 0}));
  // Each move started its group and owns it.
  std::vector<int32_t> started, owners;
  for (int32_t n = 0; n < 4; ++n) started.push_back(s->across[n].startedGroup);
  for (uint32_t g = 0; g < s->groupCount; ++g) owners.push_back(s->groupOwners[g]);
  EXPECT_EQ(started, (std::vector<int32_t>{0, 1, -1, -1}));
  EXPECT_EQ(owners, (std::vector<int32_t>{0, 1}));
  // Undone in reverse, the groups come back as they were.
  groups.clear();
  for (int32_t n = 3; n >= 0; --n) {
    scRangeCount(n, s, 1, 0, 1, &result, reads);
    groups.push_back(static_cast<int32_t>(s->liveGroupCount));
  }
  EXPECT_EQ(groups, (std::vector<int32_t>{2, 2, 1, 0}));
  started.clear();
  owners.clear();
  for (int32_t n = 0; n < 4; ++n) started.push_back(s->across[n].startedGroup);
  for (uint32_t g = 0; g < s->groupCount; ++g) owners.push_back(s->groupOwners[g]);
  // Undone, neither move started a group and the owners are as before.
  EXPECT_EQ(started, (std::vector<int32_t>{-1, -1, -1, -1}));
  EXPECT_EQ(owners, (std::vector<int32_t>{-1, -1}));
  // Counting changes no bit: the first move would start a group again.
  EXPECT_EQ(scRangeCount(0, s, 0, 1, 1, &result, reads), 1);
  EXPECT_EQ(s->liveGroupCount, 0u);
  // With r1.x still live (the y components read), the move starts none.
  scRangeCount(0, s, 0, 0, 1, &result, reads);
  scRangeCount(3, s, 0, 0, 1, &result, reads);
  EXPECT_EQ(s->liveGroupCount, 1u);
  EXPECT_EQ(scRangeCount(0, s, 0, 1, 1, &result, reads), 0);
  release(s);
}

TEST_F(ScAcrossGroupTest, InPhaseTwoReadersOfGroupsFollowTheDefinersBeforeThemAndDefinersTheReaders) {
  open(0xFFFE0300);
  // 0-2 mov r1.xy, r2.xy, r3.xy from c0-c2; 3 add o0.x, r1.x, r1.y;
  // 4 mov r4.xy, c3.xy; 5 add o1.x, r2.x, r4.x; 6 add o2.x, r3.x, r2.y;
  // 7 add o3.x, r3.y, r4.y; 8 end.
  program2({pairMove(0, 1), pairMove(1, 2), pairMove(2, 3), {kAdd, 0, {0x3F3A00, 0}, {{4, 0}, {5, 0}}},
            pairMove(3, 4), {kAdd, 0, {0x3F3A04, 0}, {{8, 0}, {0x10, 0}}},
            {kAdd, 0, {0x3F3A08, 0}, {{0xC, 0}, {9, 0}}}, {kAdd, 0, {0x3F3A0C, 0}, {{0xD, 0}, {0x11, 0}}},
            {kEnd, 21, {0, kNone}, {}}},
           {0, 1, 2, 4});
  struct Case {
    uint32_t phase;
    std::vector<std::vector<int32_t>> edges;
  } cases[] = {
      // Phase 1 adds no ordering edge while building.
      {1, {}},
      // Node 3 reads after the definers 0, 1, 2 (0 -> 3 is a flow edge
      // already); definer 4 follows reader 3 and starts a new definer
      // list; readers 5, 6 and 7 follow definer 4 (5 and 7 by flow).
      {2, {{1, 3}, {2, 3}, {3, 4}, {4, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    ScAcrossState* s = graph(c.phase);
    EXPECT_EQ(orderEdges(s), c.edges);
    release(s);
  }
}

// 0 to n - 1 mov r<2k>.xy, c<k>.xy; then n adds o<k>.x = r<2k>.x + r<2k>.y; end.
std::vector<Line> groupedProgram(uint32_t n) {
  std::vector<Line> lines;
  for (uint32_t k = 0; k < n; ++k) lines.push_back({kMov, 0, {8 * k, 0}, {{4 * k, 3}, {0, kNone}}});
  for (uint32_t k = 0; k < n; ++k) lines.push_back({kAdd, 0, {0x3F3A00 + 4 * k, 0}, {{8 * k, 0}, {8 * k + 1, 0}}});
  lines.push_back({kEnd, 21, {0, kNone}, {}});
  return lines;
}

TEST_F(ScAcrossGroupTest, ABlockOfGroupsIsOrderedWithoutStallsThenKeepsThatOrderInItsSecondPhase) {
  open(0xFFFE0300);
  program2(groupedProgram(3), {0, 1, 2});
  // Phase 1: the end first, then each move with the add that ends its group
  // (an add waits 6 slots for its move, and the move before it waits for
  // the add: the add is pressure-decreasing), with no stall in the list.
  ScAcrossState* s = graph(1);
  ASSERT_EQ(scPrepareAcross(2, 0, s), 0);
  ASSERT_EQ(s->repeat, 1u);
  ASSERT_EQ(scIssueBlockAcross(0, 2, s), 0);
  EXPECT_EQ(order(), (std::vector<uint32_t>{kEnd, 0x0, 0x3F3A00, 0x8, 0x3F3A04, 0x10, 0x3F3A08}));
  // The live ranges along it: each move starts two, each add ends two and
  // starts its output, which lives on past the block: 2, 1, 3, 2, 4, 3.
  EXPECT_EQ(s->maxLive, 4u);
  EXPECT_EQ(s->live, 3u);
  // Every group has ended.
  EXPECT_EQ(s->liveGroupCount, 0u);
  std::vector<uint32_t> back;
  for (uint32_t n = 0; n < s->base.nodeCount; ++n) back.push_back(s->across[n].savedSlot);
  // The slot counter an undo to each node (moves 0-2, adds 3-5, the end 6)
  // brings back: the record of the instruction before it. The end issued at
  // slot 1; the first move at 2, taking 3 for its second component; the
  // empty slots of the add's wait begin at 4, which the move records.
  EXPECT_EQ(back, (std::vector<uint32_t>{1, 10, 19, 4, 13, 22, 0}));
  release(s);
  // The whole schedule: the order of phase 1 with the waits as stalls.
  ASSERT_EQ(scScheduleAcrossBlocks(&state, 0), 0);
  EXPECT_EQ(state.acrossTwoPhaseBlocks, 1u);
  EXPECT_EQ(order(), (std::vector<uint32_t>{kEnd, 0x0, 0x80201FF5, 0x3F3A00, 0x8, 0x80201FF5, 0x3F3A04, 0x10,
                                            0x80201FF5, 0x3F3A08}));
}

// 0-8 mov r<2k>.xy, c<k>.xy; 9-17 add r50.x, r<2k>.x, r16.x (k = 0-8, the
// last reading r16.y): no add can go before the ninth move, and the adds'
// results are read by nothing, so each add only ends ranges.
std::vector<Line> nineGroupProgram() {
  std::vector<Line> lines;
  for (uint32_t k = 0; k < 9; ++k) lines.push_back({kMov, 0, {8 * k, 0}, {{4 * k, 3}, {0, kNone}}});
  for (uint32_t k = 0; k < 9; ++k) lines.push_back({kAdd, 0, {200, 0}, {{8 * k, 0}, {k == 8 ? 65u : 64u, 0}}});
  lines.push_back({kEnd, 21, {0, kNone}, {}});
  return lines;
}

TEST_F(ScAcrossGroupTest, MoreThanEightLiveGroupsUndoBackToAMoveThatAnEndingAddDoesNotReach) {
  open(0xFFFE0300);
  program2(nineGroupProgram(), {0, 1, 2, 3, 4, 5, 6, 7, 8});
  ScAcrossState* s = graph(1);
  ASSERT_EQ(scPrepareAcross(2, 0, s), 0);
  ASSERT_EQ(s->repeat, 1u);
  ASSERT_EQ(scIssueBlockAcross(0, 2, s), 0);
  // The end, then the moves in order; after the ninth move (r16) nine
  // groups were live: the first add (which ends r0) does not reach the
  // move of r2 (group 1), so that move and all after it were undone, the
  // add was ordered before it, and the moves after it issued again.
  EXPECT_EQ(order(), (std::vector<uint32_t>{kEnd, 0x0, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38, 0x40, 0xC8, 0x8, 0xC8,
                                            0xC8, 0xC8, 0xC8, 0xC8, 0xC8, 0xC8, 0xC8}));
  std::vector<uint32_t> uses;
  std::vector<int32_t> started;
  for (uint32_t n = 0; n < s->base.nodeCount; ++n) {
    uses.push_back(s->across[n].pairUses);
    started.push_back(s->across[n].startedGroup);
  }
  EXPECT_EQ(uses, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Each move started its register's group (the undone ones again when they
  // issued anew); the adds start none.
  EXPECT_EQ(started, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(s->liveGroupCount, 0u);
  release(s);
}

TEST_F(ScAcrossGroupTest, InPhaseTwoAReaderFollowsEveryDefinerBeforeItPastThirtyTwo) {
  open(0xFFFE0300);
  std::vector<size_t> moves;
  for (size_t k = 0; k < 33; ++k) moves.push_back(k);
  program2(groupedProgram(33), moves);
  ScAcrossState* s = graph(2);
  // The first add (node 33) reads r0 of move 0 by a flow edge and follows
  // the 32 moves after it by order edges.
  std::vector<int32_t> from;
  for (const std::vector<int32_t>& e : orderEdges(s))
    if (e[1] == 33) from.push_back(e[0]);
  std::vector<int32_t> expected;
  for (int32_t k = 1; k <= 32; ++k) expected.push_back(k);
  EXPECT_EQ(from, expected);
  // The lists are freed with the graph built.
  EXPECT_EQ(s->definers, nullptr);
  EXPECT_EQ(s->groupReaders, nullptr);
  release(s);
}

TEST(ScAcrossGroupDistance, PositionsCountFromTheHeadInsideOneGroupOnly) {
  // 0 alone; 1 heads 2 and 3; 4 heads 5.
  ScMachineInstr m[6] = {};
  for (int i = 1; i < 6; ++i) {
    m[i].prev = &m[i - 1];
    m[i].flags = kScInstrGrouped;
  }
  m[1].groupLeadCount = 2;
  m[4].groupLeadCount = 1;
  struct Case {
    int a, b, distance;
  } cases[] = {{1, 3, 2}, {3, 1, -2}, {2, 3, 1}, {3, 3, 0}, {0, 1, 0}, {1, 0, 0}, {3, 5, 0}, {4, 5, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a * 10 + c.b);
    EXPECT_EQ(scGroupDistance(&m[c.a], &m[c.b]), c.distance);
  }
}

TEST_F(ScAcrossGroupTest, AGroupReadingARangeEndsItAtItsLastMember) {
  open(0xFFFE0300);
  // 0 mov r1.x, c0.x; 1 add r2.x, r1.x, c1.x; 2-4 a group (2 the head)
  // add o<k>.x, r1.x, r2.x; 5 end.
  auto m = program({{kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}},
                    {kAdd, 0, {8, 0}, {{4, 0}, {4, 3}}},
                    {kAdd, 0, {0x3F3A00, 0}, {{4, 0}, {8, 0}}},
                    {kAdd, 0, {0x3F3A04, 0}, {{4, 0}, {8, 0}}},
                    {kAdd, 0, {0x3F3A08, 0}, {{4, 0}, {8, 0}}},
                    {kEnd, 21, {0, kNone}, {}}});
  for (int i = 2; i < 5; ++i) m[i]->flags |= kScInstrGrouped;
  m[2]->groupLeadCount = 2;
  build();
  ScAcrossState* s = graph(1);
  ASSERT_EQ(scPrepareAcross(2, 0, s), 0);
  std::vector<int32_t> last;
  for (uint32_t r = 0; r < s->rangeMarkCapacity; ++r)
    if (s->rangeLast[r] >= 0) last.push_back(s->rangeLast[r]);
  // r1 and r2 both end at the group's last member; the members before it
  // and the reader outside the group reach it already: no order edge.
  EXPECT_EQ(last, (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(orderEdges(s), (std::vector<std::vector<int32_t>>{}));
  release(s);
}

TEST_F(ScAcrossGroupTest, InTheWholeRegisterFormEveryRangeIsAGroupOfItsOwn) {
  // 0-3 mov r0-r3.x, v0.x; 4-5 add o0/o1.x; 6 end, once per form.
  struct Case {
    uint32_t wholeRegister;
    uint32_t groups, repeat, liveOnEntry;
    bool secondBits;
    std::vector<uint32_t> bits;  // the live bit of each group
  } cases[] = {
      // Per component: no value is grouped, so no group and one phase.
      {0, 0, 0, 0, false, {}},
      // Whole register: the input, the four moves' and the two outputs'
      // ranges are groups 0-6 in range order; the input's (group 1) is live
      // on entry.
      {1, 7, 0, 1, true, {0, 1, 0, 0, 0, 0, 0}},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wholeRegister);
    reopen(&first);
    if (c.wholeRegister) state.modeFlags |= kScModeVector;
    program(wideProgram(4));
    build();
    ScAcrossState* s = graph(1);
    ASSERT_EQ(scPrepareAcross(2, 0, s), 0);
    EXPECT_EQ(s->groupCount, c.groups);
    EXPECT_EQ(s->repeat, c.repeat);
    ASSERT_EQ(scMarkLiveGroups(s), 0);
    EXPECT_EQ(s->liveGroupCount, c.liveOnEntry);
    EXPECT_EQ(s->wholeGroups != nullptr, c.secondBits);
    std::vector<uint32_t> bits;
    for (uint32_t g = 0; g < s->groupCount; ++g) bits.push_back(s->liveGroups[g]);
    EXPECT_EQ(bits, c.bits);
    // Groups count only in the per-component form.
    int32_t result = -1, reads[3];
    for (int32_t n = 0; n < 6; ++n) EXPECT_EQ(scRangeCount(n, s, 0, 1, 0, &result, reads), 0);
    release(s);
  }
}

TEST_F(ScAcrossGroupTest, ABlockWithoutGroupsRunsOnePhase) {
  open(0xFFFE0300);
  program2(groupedProgram(3), {});
  ASSERT_EQ(scScheduleAcrossBlocks(&state, 0), 0);
  EXPECT_EQ(state.acrossTwoPhaseBlocks, 0u);
}

}  // namespace
}  // namespace zticd
