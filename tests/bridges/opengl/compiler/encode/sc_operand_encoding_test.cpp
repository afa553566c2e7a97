// Operand encoding by register type and program kind: the kinds and codes,
// the map components, usages and marks each type leaves, the constants it
// marks read, refused types, and the decoding of operands into hardware
// registers.
#include <gtest/gtest.h>

#include "compiler/driver/sc_compile.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/encode/sc_operand_encoding.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/registers/sc_value_tables.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

class ScOperandEncodingTest : public ::testing::Test {
 protected:
  void open(uint32_t version) {
    if (opened) closeTestState(host, &state);
    ASSERT_EQ(openTestState(host, &state, version), 0);
    opened = true;
  }
  void TearDown() override {
    if (opened) closeTestState(host, &state);
  }
  uint32_t encode(uint32_t type, uint32_t n, uint32_t c, uint32_t extra = 0, uint32_t mark = 1, uint32_t set = 0) {
    const ScOperandRecord op = {type, n, extra, c, set};
    out = {0xEE, 0xEEEEEEEE};
    return scEncodeMachineOperand(&state, &op, &out, mark);
  }
  ScMapComponent& in(uint32_t e, uint32_t c) { return state.inputMap.entries[e]->component[c]; }
  ScMapComponent& outMap(uint32_t e, uint32_t c) { return state.outputMap.entries[e]->component[c]; }
  ScTestHost host;
  ScCompileState state{};
  ScEncodedOperand out{};
  bool opened = false;
};

TEST_F(ScOperandEncodingTest, EachTypeHasItsKindAndCode) {
  struct Case {
    uint32_t version, type, n, c, extra;
    uint32_t answer, kind, code;
  } cases[] = {
      {0xFFFE0300, 0, 5, 2, 0, 1, 0, 22},                  // temporary 4n + c
      {0xFFFE0300, 1, 3, 1, 0, 1, 0, 0x3F2A0D},            // input
      {0xFFFF0200, 1, 2, 0, 0, 1, 0, 0x3F2A38},            // ps_2_0 v2 is input 14
      {0xFFFF0200, 1, 1, 3, 0, 1, 0, 0x3F2A07},            // v1 stays 1
      {0xFFFE0300, 2, 7, 3, 0, 1, 3, 31},                  // constant
      {0xFFFE0300, 3, 1, 2, 0, 1, 0, 0x5246},              // vertex address register
      {0xFFFF0104, 3, 1, 2, 0, 1, 0, 0x3F2A0E},            // ps_1_4 texture register
      {0xFFFF0103, 3, 1, 2, 0, 1, 0, 0x5246},
      {0xFFFE0300, 4, 2, 1, 0, 1, 0, 0x3F3A09},            // position-class output
      {0xFFFF0200, 5, 2, 0, 0, 1, 0, 0x3F3A34},            // model-2 colour 2 is output 13
      {0xFFFF0200, 5, 3, 0, 0, 1, 0, 0x3F3A38},            // colour 3 is output 14
      {0xFFFF0200, 5, 4, 0, 0, 1, 0, 0x3F3A0C},            // any other is output 3
      {0xFFFF0200, 5, 7, 0, 0, 1, 0, 0x3F3A0C},
      {0xFFFF0300, 5, 2, 1, 0, 1, 0, 0x3F3A09},            // model 3: itself
      {0xFFFE0200, 6, 1, 0, 0, 1, 0, 0x3F3A18},            // vs_2_0 texture coordinate 1 is output 6
      {0xFFFE0300, 6, 1, 0, 0, 1, 0, 0x3F3A04},
      {0xFFFF0300, 8, 1, 2, 0, 1, 0, 0x3F3A06},
      {0xFFFF0300, 9, 5, 3, 0, 1, 0, 0x3F3A20},            // depth: always the same code
      {0xFFFE0300, 17, 1, 1, 0, 1, 0, 0x3F2A2D},
      {0xFFFE0300, 18, 1, 1, 0, 1, 0xEE, 0xEEEEEEEE},      // names no register: nothing written
      {0xFFFE0300, 83, 1, 1, 0, 1, 0xEE, 0xEEEEEEEE},
      {0xFFFE0300, 19, 2, 1, 0, 1, 1, 9},                  // predicate below 0xC00
      {0xFFFE0300, 19, 0xC01, 0, 0, 1, 1, 0xC04},
      {0xFFFE0300, 19, 0x4000, 3, 0, 1, 1, 0x4003},
      {0xFFFE0300, 19, 0x4000, 0xE4, 0, 1, 1, 0x4000},     // 0xE4 is component 0
      {0xFFFF0300, 20, 1, 2, 0, 1, 0, 0x3F3A46},
      {0xFFFF0300, 21, 1, 2, 0, 1, 0, 0x3F2A3E},
      {0xFFFE0300, 37, 1, 2, 0, 1, 4, 0xEEEEEEEE},         // literal: the code is not written
      {0xFFFE0300, 38, 3, 2, 0, 1, 2, 3},
      {0xFFFF0300, 39, 2, 1, 0, 1, 0, 0x3F2A11},
      {0xFFFF0300, 40, 1, 3, 0, 1, 0, 0x3F2A87},
      {0xFFFE0300, 41, 3, 1, 0, 1, 0, 0x3F3A0D},
      {0xFFFE0300, 45, 3, 1, 0, 1, 2, 8},
      {0xFFFE0300, 46, 3, 1, 0, 1, 16, 3},
      {0xFFFE0300, 47, 0, 2, 0, 1, 0, 0x3F3A1E},
      {0xFFFE0300, 81, 9, 2, 0, 1, 0, 0x3F2A00},
      {0xFFFE0300, 10, 1, 1, 0, 0, 0xEE, 0xEEEEEEEE},      // unknown types are refused
      {0xFFFE0300, 50, 1, 1, 4, 0, 0xEE, 0xEEEEEEEE},      // an array nobody declared
      {0xFFFE0300, 1, 49, 0, 0, 0, 0xEE, 0xEEEEEEEE},      // beyond the input map
      {0xFFFE0300, 41, 32, 0, 0, 0, 0xEE, 0xEEEEEEEE},     // beyond the output map
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.version << " type " << std::dec << c.type << " n " << c.n);
    open(c.version);
    EXPECT_EQ(encode(c.type, c.n, c.c, c.extra), c.answer);
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.registerCode, c.code);
  }
}

// aL: each function that uses it takes the next loop base L (64 registers
// apart); inside loops by nesting depth d, outside any loop component 3.
TEST_F(ScOperandEncodingTest, TheLoopRegisterTakesItsFunctionsLoopBase) {
  open(0xFFFE0300);
  state.workspace->loopDepth = 1;
  EXPECT_EQ(encode(15, 0, 0), 1u);
  EXPECT_EQ(out.registerCode, 0x5280u);  // L 0, d 1
  state.workspace->loopDepth = 2;
  EXPECT_EQ(encode(15, 0, 1), 1u);
  EXPECT_EQ(out.registerCode, 0x5285u);  // 0x5280 + 4 (d - 1) + c
  state.workspace->currentFunction = 3;  // a subroutine: the next base
  EXPECT_EQ(encode(15, 0, 0), 1u);
  EXPECT_EQ(out.registerCode, 0x5280u + 4 * (64 + 1));
  state.workspace->loopDepth = 0;
  EXPECT_EQ(encode(15, 0, 0), 1u);
  EXPECT_EQ(out.registerCode, 0x5283u + 4 * 64);
  state.workspace->currentFunction = 0;  // the main program keeps base 0
  EXPECT_EQ(encode(15, 0, 0), 1u);
  EXPECT_EQ(out.registerCode, 0x5283u);
  EXPECT_EQ(state.workspace->loopBaseCount, 2u);
  state.workspace->currentFunction = 32;  // past the functions that can hold a base
  EXPECT_EQ(encode(15, 0, 0), 0u);
}

TEST_F(ScOperandEncodingTest, GeometryProgramsNameWholeRegisters) {
  open(0x00020040);
  struct Case {
    uint32_t type, n, extra, kind, code;
  } cases[] = {
      {0, 5, 0, 0, 5},          {1, 3, 2, 0, 0x3F2A43},  // input 3 of vertex 2
      {2, 7, 0, 3, 7},          {4, 2, 0, 0, 0x3F3A02}, {9, 0, 0, 0, 0x3F3A08},
      {17, 1, 0, 0, 0x3F2A0B},  {19, 0x4001, 0, 1, 0x4001}, {20, 1, 0, 0, 0x3F3A11},
      {21, 1, 0, 0, 0x3F2A0F},  {39, 2, 0, 0, 0x3F2A04}, {40, 1, 0, 0, 0x3F2A21},
      {47, 0, 0, 0, 0x3F3A07},  {3, 1, 0, 0, 0x1491},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.type, c.n, 1, c.extra, 1, 0x3), 1u) << c.type;
    EXPECT_EQ(out.kind, c.kind) << c.type;
    EXPECT_EQ(out.registerCode, c.code) << c.type;
  }
  // The used bits follow the component set.
  EXPECT_EQ(state.outputMap.entries[2]->component[0].flags & 1, 1u);
  EXPECT_EQ(state.outputMap.entries[2]->component[1].flags & 1, 1u);
  EXPECT_EQ(state.outputMap.entries[2]->component[2].flags & 1, 0u);
}

TEST_F(ScOperandEncodingTest, MapComponentsGetTheirUsedBitsUsagesAndMarks) {
  struct Case {
    uint32_t version, type, n, c, mark;
    bool input;
    uint32_t entry, component;
    uint32_t flags, usage;  // the component record afterwards (flags: used, marks, usage index << 10)
  } cases[] = {
      {0xFFFF0200, 1, 1, 2, 1, true, 1, 2, 0x0561, 10},    // ps_2_0 v1: colour, index 1, marks
      {0xFFFF0200, 1, 1, 3, 0, true, 1, 3, 0x0560, 10},    // without the mark flag: not used
      {0xFFFF0300, 1, 1, 2, 1, true, 1, 2, 0x0001, 56},    // ps_3_0: used only
      {0xFFFF0104, 3, 1, 2, 1, true, 3, 2, 0x0521, 5},     // texture register: coordinate 1
      {0xFFFE0200, 4, 1, 0, 1, false, 1, 0, 0x0001, 11},   // old vertex fog
      {0xFFFE0200, 4, 2, 0, 1, false, 2, 0, 0x0001, 4},    // point size
      {0xFFFE0200, 4, 15, 0, 1, false, 15, 0, 0x0001, 33},
      {0xFFFF0200, 5, 3, 1, 1, false, 14, 1, 0x0C01, 10},  // colour 3: output 14, index 3
      {0xFFFE0200, 6, 2, 1, 1, false, 7, 1, 0x0801, 5},    // texture coordinate 2 on output 7
      {0xFFFF0300, 8, 2, 1, 1, false, 2, 1, 0x0801, 10},
      {0xFFFF0300, 9, 0, 0, 1, false, 8, 0, 0x0001, 12},
      {0xFFFF0300, 20, 1, 0, 1, false, 17, 0, 0x0401, 6},
      {0xFFFF0300, 21, 2, 3, 1, true, 16, 3, 0x0921, 6},
      {0xFFFF0300, 39, 2, 1, 1, true, 4, 1, 0x0921, 5},
      {0xFFFF0300, 40, 1, 3, 1, true, 33, 3, 0x0521, 31},
      {0xFFFE0300, 47, 0, 1, 1, false, 7, 1, 0x0001, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.version << " type " << std::dec << c.type);
    open(c.version);
    ASSERT_EQ(encode(c.type, c.n, c.c, 0, c.mark), 1u);
    const ScMapComponent& m = c.input ? in(c.entry, c.component) : outMap(c.entry, c.component);
    EXPECT_EQ(m.flags & 0xFD71, c.flags);
    EXPECT_EQ(m.usage, c.usage);
  }
  open(0xFFFF0300);
  ASSERT_EQ(encode(9, 0, 0), 1u);
  EXPECT_EQ(state.programFlags & 1, 1u);  // writes depth
  ASSERT_EQ(encode(47, 0, 0), 1u);
  EXPECT_EQ(state.programFlags & 0x400, 0x400u);
  ASSERT_EQ(encode(45, 3, 0), 1u);
  EXPECT_EQ(state.addressRegister, 7u);
  open(0xFFFE0200);
  ASSERT_EQ(encode(6, 1, 2), 1u);
  ASSERT_EQ(encode(6, 1, 0), 1u);
  EXPECT_EQ(state.workspace->texCoordOutputs[1][0], 1 | 0x5 << 1 | 2 << 5);  // used, x and z, two
  EXPECT_EQ(state.workspace->texCoordOutputs[1][1], 6u);
  EXPECT_EQ(state.workspace->flags & 0x1000, 0x1000u);
}

TEST_F(ScOperandEncodingTest, ConstantsAreMarkedReadOnceAndRemappedByTheirTables) {
  open(0xFFFE0300);
  const uint32_t before = state.usedConstantCount;
  ASSERT_EQ(encode(2, 17, 1), 1u);
  ASSERT_EQ(encode(2, 17, 2), 1u);
  EXPECT_EQ(state.constantGroups[1].allocatedMask, 0xFull << 4);
  EXPECT_EQ(state.constantGroups[1].flags & 0x10000, 0x10000u);
  EXPECT_EQ(state.usedConstantCount, before + 1);
  EXPECT_EQ(state.allConstantsUsed, 1u);
  state.indexArrayA[3] = 40;  // integer constant 3
  state.indexArrayB[2] = 41;  // boolean constant 2, always component 0
  state.indexArrayC[1] = 42;
  ASSERT_EQ(encode(7, 3, 1), 1u);
  EXPECT_EQ(out.registerCode, 161u);
  ASSERT_EQ(encode(14, 2, 3), 1u);
  EXPECT_EQ(out.registerCode, 164u);
  ASSERT_EQ(encode(49, 1, 2), 1u);
  EXPECT_EQ(out.registerCode, 170u);
  EXPECT_EQ(encode(7, 4, 0), 0u);    // no remapped constant
  EXPECT_EQ(encode(2, 256, 0), 0u);  // beyond the constant file
}

TEST_F(ScOperandEncodingTest, IndexableArraysTakeTheirSlot) {
  open(0xFFFE0300);
  ScIndexableArray arrays[2] = {};
  arrays[0].id = 3;
  arrays[0].slot = 1;
  arrays[1].id = 5;
  arrays[1].slot = 2;
  ScGrowTable& table = state.workspace->tables[0];
  const ScGrowTable held = table;
  table.items = arrays;
  table.count = 2;
  ASSERT_EQ(encode(50, 2, 1, 5), 1u);
  EXPECT_EQ(out.registerCode, 0x3F4A00u + 256 * 2 + 4 * 2 + 1);
  EXPECT_EQ(encode(50, 2, 1, 4), 0u);
  table = held;
}

TEST_F(ScOperandEncodingTest, DecodingGivesTheBoundRegisterOfTheValue) {
  open(0xFFFE0300);
  ScMachineInstr* m = nullptr;
  ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &m, 0), 0);
  m->opcodeWord = 0x80130400;  // component-enable form
  m->flags3 = 1u << 26;        // writes .y only
  m->result.registerCode = 20;  // r5.x
  scSelectRegisterFile(&state, 0);
  ASSERT_EQ(scResetValueTables(&state), 0);
  ScRegFileState& t = *scCurrentTables(&state);
  // The .y value (code 21) is bound to register 10.
  ScValueEntry& v = t.entries[0];
  v = {};
  v.code = 21;
  v.def = m;
  v.range = 0;
  v.hashNext = v.rangeNext = v.firstLink = v.overwrites = -1;
  ASSERT_EQ(scAddValueEntry(&state), 0);
  t.ranges[0] = {0, 0, 1, -1, -1, 0, 10, 0, 15};
  ASSERT_EQ(scAllocValueRange(&state), 0);
  ScRegisterRef ref{};
  struct Case {
    uint32_t kind, code, answer, cls, number, component;
  } cases[] = {
      {0, 20, 1, 2, 9, 0},         // moved to .y: 10, back by one
      {1, 0x4800, 1, 0, 7, 0},     // the entry condition
      {1, 0x4004, 1, 0, 0, 0},     // no binding: 0
      {2, 8, 1, 1, 8, 0},          {19, 9, 1, 1, 9, 0},  {16, 33, 1, 2, 33, 0},
      {18, 4, 1, 0, 4, 0},         {3, 31, 1, 3, 7, 3},  {17, 8, 1, 3, 2, 0},
      {4, 0, 0, 0, 0, 0},          {32, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    scSelectRegisterFile(&state, 0);
    EXPECT_EQ(scDecodeRegisterRef(&state, c.kind, c.code, m, 0, &ref), c.answer) << c.kind;
    EXPECT_EQ(ref.registerClass, c.cls) << c.kind;
    EXPECT_EQ(ref.registerNumber, c.number) << c.kind;
    EXPECT_EQ(ref.component, c.component) << c.kind;
  }
  // A value the instruction keeps without writing: the next component found.
  m->opcodeWord = 0x80038400;
  EXPECT_EQ(scDecodeRegisterRef(&state, 0, 20, m, 0, &ref), 1u);
  EXPECT_EQ(ref.registerNumber, 9u);
  m->opcodeWord = 0x80030400;
  EXPECT_EQ(scDecodeRegisterRef(&state, 0, 20, m, 0, &ref), 1u);
  EXPECT_EQ(ref.registerNumber, 0u);
}

}  // namespace
}  // namespace zticd
