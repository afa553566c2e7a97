// Value tables built from literal machine programs whose blocks the block
// builder makes: the entries of each file, the links of every read (both
// arms of a branch, predicated writes, the end of the program), the ranges
// and groups, reads that nothing reaches, and the copy constructors.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/registers/sc_constant_slots.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_value_tables.h"
#include "bridges/opengl/compiler/sc_test_host.h"
#include "bridges/opengl/compiler/sc_value_program_fixture.h"

namespace zticd {
namespace {

using namespace value_program;

class ScValueBuildTest : public ScValueProgramTest {
 protected:
  void blocks() {
    ASSERT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  }
  int32_t build(uint32_t file) {
    scSelectRegisterFile(&state, file);
    EXPECT_EQ(scResetValueTables(&state), 0);
    return scBuildValueTable(&state);
  }
  int32_t indexOf(const std::vector<ScMachineInstr*>& m, const ScMachineInstr* reader) {
    if (reader == scOutsideProgram()) return -2;
    if (reader == scEntryConditionAtEnd()) return -3;
    for (size_t i = 0; i < m.size(); ++i)
      if (m[i] == reader) return static_cast<int32_t>(i);
    return -9;
  }
  // Each entry as {code, defining line (-2 outside), flags, range}.
  std::vector<std::vector<int64_t>> entries(const std::vector<ScMachineInstr*>& m) {
    std::vector<std::vector<int64_t>> out;
    for (uint32_t e = 0; e < t().entryCount; ++e) {
      const ScValueEntry& v = t().entries[e];
      out.push_back({v.code, indexOf(m, v.def), v.flags, v.range});
    }
    return out;
  }
  // Each link of each entry as {entry, reading line, position, component}.
  std::vector<std::vector<int64_t>> links(const std::vector<ScMachineInstr*>& m) {
    std::vector<std::vector<int64_t>> out;
    for (uint32_t e = 0; e < t().entryCount; ++e)
      for (int32_t l = t().entries[e].firstLink; l != -1; l = t().links[l].nextOfEntry)
        out.push_back({e, indexOf(m, t().links[l].reader), t().links[l].position, t().links[l].component});
    return out;
  }
  // Each range as {first, last, count, entries in chain order...}.
  std::vector<std::vector<int64_t>> ranges() {
    std::vector<std::vector<int64_t>> out;
    for (uint32_t r = 0; r < t().rangeCount; ++r) {
      const ScValueRange& g = t().ranges[r];
      std::vector<int64_t> row{g.first, g.last, g.count};
      for (int32_t e = g.first; e != -1; e = t().entries[e].rangeNext) row.push_back(e);
      out.push_back(row);
    }
    return out;
  }
};

using Rows = std::vector<std::vector<int64_t>>;

TEST_F(ScValueBuildTest, BothArmsOfABranchReachTheReadAndShareARange) {
  open(0xFFFE0300);
  // 0 mov r0.x, v0.x; 1 if -> 4; 2 mov r0.x, c0.x; 3 else -> 5; 4 mov r0.x, c1.x;
  // 5 add o0.x, r0.x, r1.y (r1.y never written); 6 end.
  auto m = program({{kMov, 0, {0, 0}, {{0x3F2A00, 0}, {0, kNone}}},
                    {kFlow, 1, {0, kNone}, {}},
                    {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kFlow, 5, {0, kNone}, {}},
                    {kMov, 0, {0, 0}, {{4, 3}, {0, kNone}}},
                    {kAdd, 0, {0x3F3A00, 0}, {{0, 0}, {5, 0}}},
                    {kEnd, 21, {0, kNone}, {}}});
  jump(m[1], m[4]);
  jump(m[3], m[5]);
  blocks();
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(entries(m), (Rows{{0, 0, 0, 0},
                              {0x3F2A00, -2, 2, 1},  // the input read before any definition
                              {0, 2, 0, 2},
                              {0, 4, 0, 2},
                              {0x3F3A00, 5, 2, 3}}));
  EXPECT_EQ(links(m), (Rows{{1, 0, 0, 0}, {2, 5, 0, 0}, {3, 5, 0, 0}, {4, -2, 255, 0}}));
  EXPECT_EQ(ranges(), (Rows{{0, 0, 1, 0}, {1, 1, 1, 1}, {2, 3, 2, 2, 3}, {4, 4, 1, 4}}));
  EXPECT_EQ(t().liveInRangeCount, 2u);
  EXPECT_EQ(t().groupedRangeCount, 0u);
  // The cache of the add's source 0 holds the first definition it reads.
  EXPECT_EQ(m[5]->sources[0].valueIndex[0], 2);
  EXPECT_EQ(m[5]->sources[0].indices[0], 1);
  int32_t v = -1, l = -1;
  ASSERT_EQ(scFindOperandValue(&state, 0, 0, m[5], 0, &v, &l), 1u);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(scNextOperandValue(&state, 0, m[5], &v, &l), 1u);
  EXPECT_EQ(v, 3);
  // r1.y became a read of a constant slot holding 0: slot 0, now taken.
  EXPECT_EQ(m[5]->sources[1].kind, 3u);
  EXPECT_EQ(m[5]->sources[1].registerCode, 0u);
  EXPECT_EQ(state.constantGroups[0].allocatedMask & 1, 1u);
  EXPECT_EQ(scFindConstantSlotByValue(&state, 0), 0);
}

TEST_F(ScValueBuildTest, AnUnreachedReadTakesAnExistingZeroOrTheLiteralWhenTheConstantsAreFull) {
  struct Case {
    uint32_t fill;  // 0 nothing, 1 a zero in slot 9, 2 every slot taken
    uint32_t kind, code;
  } cases[] = {{0, 3, 0}, {1, 3, 9}, {2, 4, 0}};
  open(0xFFFE0300);
  auto m = program({{kMov, 0, {0x3F3A00, 0}, {{0x20, 0}, {0, kNone}}}, {kEnd, 21, {0, kNone}, {}}});
  blocks();
  for (const Case& c : cases) {
    for (uint32_t g = 0; g < 16; ++g) state.constantGroups[g].allocatedMask = state.constantGroups[g].definedMask = 0;
    if (c.fill == 1) {
      scMarkConstantSlot(0, &state);
      scSetConstantSlotValue(9, &state, 0);
    }
    if (c.fill == 2)
      for (uint32_t g = 0; g < 16; ++g) state.constantGroups[g].allocatedMask = ~0ull;
    m[0]->sources[0].kind = 0;
    m[0]->sources[0].registerCode = 0x20;
    ASSERT_EQ(build(0), 0);
    EXPECT_EQ(m[0]->sources[0].kind, c.kind) << c.fill;
    EXPECT_EQ(m[0]->sources[0].registerCode, c.code) << c.fill;
  }
}

TEST_F(ScValueBuildTest, APredicatedWriteKeepsTheEarlierDefinitionUnlessOnTheEntryCondition) {
  struct Case {
    uint32_t condition;
    Rows links;
  } cases[] = {
      {0x5004, {{0, 2, 0, 0}, {1, 2, 0, 0}, {2, -2, 255, 0}}},  // the read links to both
      {0x4800, {{1, 2, 0, 0}, {2, -2, 255, 0}}},                // ends the first like a plain write
  };
  open(0xFFFE0300);
  // 0 mov r2.x, c0.x; 1 (p) mov r2.x, c1.x; 2 mov o0.x, r2.x; 3 end.
  auto m = program({{kMov, 0, {8, 0}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {8, 0}, {{4, 3}, {0, kNone}}},
                    {kMov, 0, {0x3F3A00, 0}, {{8, 0}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  blocks();
  for (const Case& c : cases) {
    m[1]->predicates[kScInstrGuard] = {c.condition, 1, 0};
    ASSERT_EQ(build(0), 0);
    EXPECT_EQ(links(m), c.links) << std::hex << c.condition;
  }
}

TEST_F(ScValueBuildTest, TheConditionFileLinksTheEntryConditionAndItsEndOfProgramRead) {
  open(0xFFFE0300);
  state.programFlags = 0x2;  // an entry condition is present
  // 0 (entry condition) mov r0.x, c0.x; 1 setp p1.x; 2 (p1.x) mov r1.x, c0.x; 3 end.
  auto m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {4, 0}, {{0, 3}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  m[0]->predicates[kScInstrGuard] = {0x4800, 1, 0};
  m[2]->predicates[kScInstrGuard] = {0x5004, 1, 0};
  blocks();
  ASSERT_EQ(build(1), 0);
  EXPECT_EQ(entries(m), (Rows{{0x4800, -2, 0, 0}, {0x5004, 1, 0, 1}}));
  EXPECT_EQ(links(m), (Rows{{0, 0, 6, 0}, {0, -3, 255, 0}, {1, 2, 6, 0}}));
  EXPECT_EQ(state.workspace->currentFile, 1u);
}

TEST_F(ScValueBuildTest, AMultiComponentWriteIsOneGroupAndAMultiComponentReadRegroupsIt) {
  open(0xFFFE0300);
  // 0 mov r3.xyzw, c0 (four components); 1 mov r4.xyzw, r3 (reads all four); 2 end.
  auto m = program({{kMov, 0, {12, 0}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {16, 0}, {{12, 0}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  m[0]->scalarComponent = m[1]->scalarComponent = 3;
  blocks();
  state.workspace->groupCounter = 5;
  ASSERT_EQ(build(0), 0);
  // Group 5 from the scan (r3) and 6 (r4); r3's entries are renumbered to
  // 7 by the read: flags = grouped | width 0x100 | component << 4 | group << 9.
  EXPECT_EQ(entries(m), (Rows{{12, 0, 0xF01, 0}, {13, 0, 0xF11, 1}, {14, 0, 0xF21, 2}, {15, 0, 0xF31, 3},
                              {16, 1, 0xD01, 4}, {17, 1, 0xD11, 5}, {18, 1, 0xD21, 6}, {19, 1, 0xD31, 7}}));
  EXPECT_EQ(links(m), (Rows{{0, 1, 0, 0}, {1, 1, 0, 1}, {2, 1, 0, 2}, {3, 1, 0, 3}}));
  EXPECT_EQ(state.workspace->groupCounter, 8u);
  EXPECT_EQ(t().groupedRangeCount, 8u);
  EXPECT_EQ(t().rangeCount, 8u);
}

TEST_F(ScValueBuildTest, AProgramWithoutDefinitionsInTheFileGivesAnEmptyTable) {
  open(0xFFFE0300);
  program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}}, {kEnd, 21, {0, kNone}, {}}});
  blocks();
  for (uint32_t file = 1; file < 4; ++file) {
    ASSERT_EQ(build(file), 0);
    EXPECT_EQ(t().entryCount, 0u);
    EXPECT_EQ(t().rangeCount, 0u);
    EXPECT_EQ(t().linkCount, 0u);
  }
}

TEST_F(ScValueBuildTest, TheLoopRegisterIsDefinedByTheLoopAndReadByItsEnd) {
  open(0xFFFE0300);
  // 0 loop (defines the loop register); 1 mov r0.x, c0.x; 2 end loop (reads it); 3 end.
  auto m = program({{0x81061900, 0, {0, kNone}, {}},
                    {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {0x8100102D, 0, {0, kNone}, {}},
                    {kEnd, 21, {0, kNone}, {}}});
  blocks();
  ASSERT_EQ(build(2), 0);
  EXPECT_EQ(entries(m), (Rows{{7, 0, 0, 0}}));
  EXPECT_EQ(links(m), (Rows{{0, 2, 255, 0}}));
}

TEST_F(ScValueBuildTest, ACopyReadsTheRangeAndDefinesOneOfItsOwn) {
  open(0xFFFE0300);
  auto m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {0x3F3A00, 0}, {{0, 0}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  blocks();
  ASSERT_EQ(build(0), 0);
  ScMachineInstr* copy = nullptr;
  ScMachineInstr* at = m[0];
  ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &at, 0), 0);
  copy = at;
  copy->result.registerCode = 20;
  copy->result.writeMask = 1;
  const int32_t r = scAddCopyValue(&state, 0, copy);
  ASSERT_EQ(r, 2);
  const ScValueRange& g = t().ranges[r];
  EXPECT_EQ(t().entries[g.first].code, 20u);
  EXPECT_EQ(t().entries[g.first].def, copy);
  EXPECT_EQ(t().ranges[0].firstUse, static_cast<int32_t>(t().linkCount) - 1);
  // The old reader now reads the copy.
  int32_t copyRange = r;
  scRedirectUseToCopy(&state, 0, copy, m[1], m[1], 1, &copyRange, 0);
  EXPECT_EQ(t().links[t().entries[g.first].firstLink].reader, m[1]);
  EXPECT_EQ(t().ranges[r].firstUse, t().entries[g.first].firstLink);
}

TEST_F(ScValueBuildTest, TwoWritesOfOneOutputComponentStaySeparateExceptInGeometryPrograms) {
  struct Case {
    uint32_t version;
    Rows ranges;
  } cases[] = {
      {0xFFFE0300, {{0, 0, 1, 0}, {1, 1, 1, 1}}},  // vertex: each its own range
      {0x00020040, {{0, 1, 2, 0, 1}}},             // geometry: they join
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    if (state.workspace) TearDown();
    open(c.version);
    // 0 if -> 2; 1 mov o0.x, c0.x; 2 else -> 3; 2 mov o0.x, c1.x; 3 end.
    auto m = program({{kFlow, 1, {0, kNone}, {}},
                      {kMov, 0, {0x3F3A00, 0}, {{0, 3}, {0, kNone}}},
                      {kFlow, 5, {0, kNone}, {}},
                      {kMov, 0, {0x3F3A00, 0}, {{4, 3}, {0, kNone}}},
                      {kEnd, 21, {0, kNone}, {}}});
    jump(m[0], m[3]);
    jump(m[2], m[4]);
    blocks();
    ASSERT_EQ(build(0), 0);
    EXPECT_EQ(ranges(), c.ranges);
  }
}

TEST_F(ScValueBuildTest, PredicateCodesFormOneRangeWithoutACommonRead) {
  open(0xFFFE0300);
  // 0 setp 0x5004; 1 (0x5004) mov r0.x, c0.x; 2 setp 0x5004; 3 end.
  auto m = program({{kMov, 0, {0x5004, 1}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {0x5004, 1}, {{4, 3}, {0, kNone}}},
                    {kMov, 0, {0x4004, 1}, {{4, 3}, {0, kNone}}},
                    {kMov, 0, {0x4004, 1}, {{4, 3}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  m[1]->predicates[kScInstrGuard] = {0x5004, 1, 0};
  blocks();
  ASSERT_EQ(build(1), 0);
  // 0x5004's two definitions join; the two of 0x4004 read by nothing do not.
  EXPECT_EQ(ranges(), (Rows{{0, 1, 2, 0, 1}, {2, 2, 1, 2}, {3, 3, 1, 3}}));
}

TEST_F(ScValueBuildTest, InterfaceInputsOutputCopiesAndSpecialReads) {
  open(0xFFFE0300);
  state.programFlags = 0x40;  // the input map is complete
  state.inputMap.entries[1]->component[0].flags = 0x11;  // entry 1 written
  ScOutputCopyTable copies{};
  copies.flag = 1;
  copies.records[4] = {0, 0x3F2A04, 1};  // output 1.x copies input 1
  state.workspace->outputCopies = &copies;
  // 0 special-unit op r0.x, v1.x; 1 mov r1.x, r0.x; 2 end.
  auto m = program({{kMov | 0x4000, 0, {0, 0}, {{0x3F2A04, 0}, {0, kNone}}},
                    {kMov, 0, {4, 0}, {{0, 0}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  blocks();
  ASSERT_EQ(build(0), 0);
  EXPECT_EQ(entries(m), (Rows{{0x3F2A04, -2, 2, 0}, {0x3F2A05, -2, 2, 1}, {0x3F2A06, -2, 2, 2},
                              {0x3F2A07, -2, 2, 3}, {0, 0, 0, 4}, {4, 1, 0, 5}, {0x3F3A04, -2, 2, 6}}));
  // The copied input's components are marked, not made again.
  for (uint32_t e = 0; e < 4; ++e) EXPECT_EQ(t().entries[e].valueFlags, 4u) << e;
  EXPECT_EQ(t().entries[4].valueFlags, 1u);
  // The output copy is read after the program.
  EXPECT_EQ(links(m), (Rows{{0, 0, 0, 0}, {4, 1, 0, 0}, {6, -2, 255, 0}}));
  // The reader of the special-unit value is marked, in the same block too.
  EXPECT_EQ(m[1]->flags & 0x10, 0x10u);
  EXPECT_EQ(m[1]->flags & 0x40000, 0u);
  EXPECT_EQ(m[1]->sources[0].specialRead, 1u);
  EXPECT_EQ(t().ranges[4].flags, 1u);
  state.workspace->outputCopies = nullptr;
}

TEST_F(ScValueBuildTest, DefinitionsOfOneInstructionGroupShareARange) {
  struct Case {
    int32_t groupA, groupB;
    Rows ranges;
  } cases[] = {
      {7, 7, {{0, 1, 2, 0, 1}}},
      {7, 8, {{0, 0, 1, 0}, {1, 1, 1, 1}}},
      {-1, -1, {{0, 0, 1, 0}, {1, 1, 1, 1}}},  // -1 is no group
  };
  open(0xFFFE0300);
  auto m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {0, 0}, {{4, 3}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  blocks();
  for (const Case& c : cases) {
    m[0]->groupWord = c.groupA;
    m[1]->groupWord = c.groupB;
    ASSERT_EQ(build(0), 0);
    EXPECT_EQ(ranges(), c.ranges) << c.groupA << " " << c.groupB;
  }
}

TEST_F(ScValueBuildTest, InGeometryProgramsADefinitionEndsOnlyWhenAllItsComponentsAreOverwritten) {
  open(0x00020040);
  // 0 mov r0.xy; 1 mov r1.x, r0.x; 2 mov r0.zw; 3 mov r2.x, r0.x; 4 mov r0.xy; 5 mov r3.x, r0.z; 6 end.
  auto m = program({{kMov, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kMov, 0, {1, 0}, {{0, 0}, {0, kNone}}},
                    {kMov, 0, {0, 0}, {{1, 3}, {0, kNone}}},
                    {kMov, 0, {2, 0}, {{0, 0}, {0, kNone}}},
                    {kMov, 0, {0, 0}, {{2, 3}, {0, kNone}}},
                    {kMov, 0, {3, 0}, {{0, 0}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  m[0]->result.writeMask = m[4]->result.writeMask = 0x3;
  m[2]->result.writeMask = 0xC;
  for (uint8_t& sel : m[5]->sources[0].selector) sel = 2;  // .z
  blocks();
  ASSERT_EQ(build(0), 0);
  // The read of .x after the .zw write still reads the .xy definition.
  EXPECT_EQ(links(m), (Rows{{0, 1, 0, 0}, {0, 3, 0, 0}, {2, 5, 0, 0}}));
  EXPECT_EQ(t().entries[0].writtenMask, 0x3u);
  EXPECT_EQ(t().ranges[t().entries[2].range].componentMask, 0xCu);
}

TEST_F(ScValueBuildTest, AnIndexedWriteDefinesEveryArrayRegisterAndABlockReadReadsThemAll) {
  open(0xFFFE0300);
  ScIndexableArray arrays[1] = {};
  arrays[0].id = 3;
  arrays[0].slot = 1;
  arrays[0].size = 2;
  ScGrowTable& table = state.workspace->tables[0];
  const ScGrowTable held = table;
  table.items = arrays;
  table.count = 1;
  // 0 indexed write of .y into array 3; 1 mov r0.x, array 3[a0] (a block read);
  // 2 mov r0.x keeping its other components (reads its own result); 3 end.
  auto m = program({{0x40030400, 0, {1, kNone}, {{0, 3}, {0, kNone}}},
                    {0x40030400, 0, {0, 0}, {{0x3F4B01, 0}, {0, kNone}}},
                    {kMov | 0x8000, 0, {0, 0}, {{0, 3}, {0, kNone}}},
                    {kEnd, 21, {0, kNone}, {}}});
  m[0]->flags |= 0x500000;  // indexed write
  m[1]->flags |= 0x300000;  // indexed read
  m[0]->arrayRecordId = m[1]->arrayRecordId = 3;
  blocks();
  ASSERT_EQ(build(0), 0);
  // Array entries: flags 4 with the array number 1 as their group.
  EXPECT_EQ(entries(m), (Rows{{0x3F4B01, 0, 0x204, 0}, {0x3F4B05, 0, 0x204, 1}, {0, 1, 0, 2}, {0, 2, 0, 3}}));
  EXPECT_EQ(links(m), (Rows{{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 2, 5, 0}}));
  table = held;
}

}  // namespace
}  // namespace zticd
