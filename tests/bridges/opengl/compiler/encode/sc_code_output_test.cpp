// Code output: the result's code buffer, code size, register counts and end
// position; the special inputs and outputs found in the register maps; the
// map search, the usage summary and the first-entry mark; the operation
// field classes and the small record services.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "compiler/encode/sc_code_output.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// Fixture for one compile state with one function. open() must succeed before add(), in() or out()
// are used, because those reach into records that openTestState sets up. A test that opens more
// than once calls TearDown() in between, since the state, the function and the result's code
// buffer exist once.
class ScCodeOutput : public ::testing::Test {
 public:
  // An ASSERT in a helper returns from the helper alone, so opened is set last and TearDown()
  // skips a state that failed to open. The state is given the address of the fixture's own
  // function record, which must outlive its use.
  void open(uint32_t firstToken) {
    ASSERT_EQ(openTestState(host, &state, firstToken), 0);
    std::memset(&function, 0, sizeof function);
    state.functions = &function;
    state.functionCount = 1;
    opened = true;
  }
  // Tests also call this by hand between rows; the opened flag makes a second call do nothing. The
  // code buffer goes first, while the host and its options are still in use, and the pointer to
  // the fixture's function is dropped before the state is closed.
  void TearDown() override {
    if (!opened) return;
    freeCode();
    state.functions = nullptr;
    closeTestState(host, &state);
    opened = false;
  }
  // scFreeMemory takes the address of a void pointer, so a local copy is passed and the field in
  // the result is cleared by hand. Without that the result would keep a dangling pointer.
  void freeCode() {
    void* code = host.result.code;
    scFreeMemory(&code, &host.options);
    host.result.code = nullptr;
  }
  // Adds an instruction with the given low and high words. The insert leaves the new record in
  // cursor, which the next call starts from, and the address counts up from 0, so it equals the
  // instruction's index in the emitted code.
  ScMachineInstr* add(uint32_t lo, uint32_t hi) {
    EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    cursor->encoded[0] = lo;
    cursor->encoded[1] = hi;
    cursor->address = count++;
    if (!function.firstMachine) function.firstMachine = cursor;
    function.lastMachine = cursor;
    return cursor;
  }
  // Reaches the record without looking at the presence bit, so a test can fill an entry and then
  // mark it absent.
  ScMapComponent& in(uint32_t e, uint32_t c) { return state.inputMap.entries[e]->component[c]; }
  ScMapComponent& out(uint32_t e, uint32_t c) { return state.outputMap.entries[e]->component[c]; }
  // Bit 0 of the flags marks the component valid and the usage index starts at bit 10: index 1
  // with extra 0x20 gives 0x421. The flags are 16 bits wide, so an index above 63 would lose its
  // top bits.
  static void use(ScMapComponent& m, uint32_t usage, uint32_t index, uint16_t extra = 0) {
    m.flags = static_cast<uint16_t>(1 | extra | index << 10);
    m.usage = usage;
  }

  ScTestHost host;
  ScCompileState state{};
  // Has no initializer of its own; open() clears it.
  ScFunction function;
  ScMachineInstr* cursor = nullptr;
  // Address for the next add(). It has to go back to 0 together with cursor when a test reopens
  // the state and adds instructions again.
  uint32_t count = 0;
  bool opened = false;
};

TEST_F(ScCodeOutput, WordsCountsAndTheEndPositionGoIntoTheResult) {
  open(0xFFFE0300);
  add(0x00080A01, 0x00110280);
  add(0x11111111, 0x22222222);
  add(0, 0x003E0048);
  // endJump is an index into the code: 1 names the second of the three instructions, and that
  // value comes back in endCodeIndex.
  state.encode.endJump = 1;  // the end instruction need not be the last
  // Four components make one register. The 8 input components are 2 registers, times the
  // multiplier 3 gives 6; the 12 output components give 3.
  state.inputMap.header.componentCount = 8;
  state.inputMultiplier = 3;
  state.outputMap.header.roundedComponentCount = 12;
  // 20 components are 5 registers, which the result reports as the even count 6.
  state.tempComponents = 20;
  ASSERT_EQ(scEmitCode(&state), 0);
  ScCompiledShader& r = host.result;
  ASSERT_NE(r.code, nullptr);
  // Three 8-byte words take 24 bytes. The buffer holds one more word, which reads as zero below
  // and is not counted in codeBytes.
  EXPECT_EQ(host.bytesOf(r.code), 32u);
  EXPECT_EQ(r.codeBytes, 24u);
  // encoded[0] becomes the low half of the 64-bit word and encoded[1] the high half.
  EXPECT_EQ(r.code[0], 0x0011028000080A01u);
  EXPECT_EQ(r.code[1], 0x2222222211111111u);
  EXPECT_EQ(r.code[2], 0x003E004800000000u);
  EXPECT_EQ(r.code[3], 0u);
  EXPECT_EQ(r.compileState, &state);
  EXPECT_EQ(r.inputRegisterCount, 6u);
  EXPECT_EQ(r.outputRegisterCount, 3u);
  EXPECT_EQ(r.tempRegisterCount, 6u);
  EXPECT_EQ(state.endCodeIndex, 1);
  EXPECT_EQ(host.badTags, 0u);
}

TEST_F(ScCodeOutput, TemporaryCountIsRoundedDownToEven) {
  open(0xFFFE0300);
  add(0, 0x003E0048);
  const struct {
    uint16_t components;
    // An odd register count is reported as the next even one: 12 components are 3 registers and
    // give 4, while 8 components are 2 registers and stay 2.
    uint32_t count;
  } cases[] = {{0, 0}, {4, 2}, {8, 2}, {12, 4}, {24, 6}, {28, 8}, {128, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.components);
    // Every successful emit puts a new buffer into the result, so the one from the row before is
    // released first; otherwise its pointer would be lost.
    freeCode();
    state.tempComponents = c.components;
    ASSERT_EQ(scEmitCode(&state), 0);
    EXPECT_EQ(host.result.tempRegisterCount, c.count);
  }
}

TEST_F(ScCodeOutput, AFailedBufferLeavesTheResultWithoutCode) {
  open(0xFFFE0300);
  add(0, 0x003E0048);
  // Counted from the requests made so far, so that opening the state succeeds and the next
  // allocation, the code buffer, is the one that fails.
  host.failAt = host.requests + 1;
  EXPECT_EQ(scEmitCode(&state), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(host.result.code, nullptr);
  EXPECT_EQ(host.result.codeBytes, 0u);
  // A failed emit reports no end position; 0 would not do as the mark, because it is a valid
  // index.
  EXPECT_EQ(state.endCodeIndex, -1);
}

TEST_F(ScCodeOutput, SpecialInputsAndOutputsAreRecordedByUsage) {
  // A pixel program is needed here: the position input is not flagged for a vertex program.
  open(0xFFFF0300);
  use(in(2, 1), 24, 0);
  use(in(3, 2), 24, 0);  // only the first usage-24 component counts
  use(in(4, 3), 29, 0);
  use(in(5, 0), 35, 0);
  use(in(6, 0), 0, 0);   // pixel position
  // For usage 32 the usage index picks the slot, so this one lands in systemValues[5] and the next
  // in systemValues[9].
  use(in(7, 2), 32, 5);
  use(in(8, 1), 32, 9);
  in(9, 0).usage = 25;   // not valid: ignored
  use(in(10, 2), 25, 0);
  use(in(11, 1), 26, 0);
  use(in(12, 0), 26, 0);  // absent from the map: ignored
  state.inputMap.header.presence &= ~(uint64_t{1} << 12);
  use(out(6, 0), 22, 0);
  use(out(7, 0), 34, 0);  // absent
  state.outputMap.header.presence &= ~(uint64_t{1} << 7);
  use(out(0, 0), 0, 0);
  use(out(1, 0), 4, 0);
  use(out(2, 3), 11, 0);
  use(out(3, 1), 33, 0);
  use(out(4, 2), 12, 0);
  use(out(5, 0), 23, 0);
  // One call fills the records of both maps, inputs as well as outputs.
  scFindOutputRegisters(&state);
  const ScSpecialRegisters& r = state.special;
  // The slots do not follow the usage numbers. Inputs 0 to 4 hold usages 24, 25, 29, 26 and 35;
  // outputs 0 to 4 hold usages 33, 12, 34, 22 and 23.
  EXPECT_EQ(r.inputs[0].entry, 2);
  // The component is stored as twice its number plus one: component 1 gives 3, component 3 gives
  // 7. A found component is therefore never 0, even when it is component 0, and 0 can mean that
  // nothing was found.
  EXPECT_EQ(r.inputs[0].component, 3);
  EXPECT_EQ(r.inputs[1].entry, 10);
  EXPECT_EQ(r.inputs[1].component, 5);
  EXPECT_EQ(r.inputs[3].entry, 11);
  EXPECT_EQ(r.inputs[3].component, 3);
  EXPECT_EQ(r.outputs[2].component, 0);  // usage 34 only where absent
  EXPECT_EQ(r.outputs[3].entry, 6);
  EXPECT_EQ(r.outputs[3].component, 1);
  EXPECT_EQ(r.inputs[2].entry, 4);
  EXPECT_EQ(r.inputs[2].component, 7);
  EXPECT_EQ(r.inputs[4].entry, 5);
  EXPECT_EQ(r.inputs[4].component, 1);
  EXPECT_EQ(r.systemValues[5].entry, 7);
  EXPECT_EQ(r.systemValues[5].component, 5);
  EXPECT_EQ(r.systemValues[9].entry, 8);
  EXPECT_EQ(r.systemValues[9].component, 3);
  EXPECT_EQ(r.positionInputEntry, 6);
  EXPECT_EQ(r.positionOutputEntry, 0);
  EXPECT_EQ(r.pointSizeEntry, 1);
  EXPECT_EQ(r.fogEntry, 2);
  // An entry number alone cannot tell a find from a miss, as the position output sits at entry 0.
  // Bit 0 belongs to the position input.
  EXPECT_EQ(r.flags, 0x1Fu);
  EXPECT_EQ(r.outputs[0].entry, 3);
  EXPECT_EQ(r.outputs[0].component, 3);
  EXPECT_EQ(r.outputs[1].entry, 4);
  EXPECT_EQ(r.outputs[1].component, 5);
  EXPECT_EQ(r.outputs[4].entry, 5);
  EXPECT_EQ(r.outputs[4].component, 1);
}

// From a pixel program that may take the single-output path, each row
// changes one thing; the answer must follow.
TEST_F(ScCodeOutput, SingleOutputPathNeedsOneColourEntryAndASmallProgram) {
  using Change = void (*)(ScCodeOutput&);
  // One change to the accepted set-up and the answer it must give. The lambdas capture nothing, so
  // they convert to plain function pointers, and they reach the state through the fixture passed
  // in.
  struct Row {
    const char* what;
    Change change;
    uint32_t expected;
  };
  static const Row kRows[] = {
      {"as set up", [](ScCodeOutput&) {}, 1},
      {"check not asked", [](ScCodeOutput& t) { t.host.options.flags = 0x2; }, 0},
      {"vertex program", [](ScCodeOutput& t) { t.state.kind = 0xFFFE; }, 0},
      {"no colour word", [](ScCodeOutput& t) { t.state.outputColourWords[2] = 0; }, 0},
      {"colour word 0 only",
       [](ScCodeOutput& t) {
         // Word 2 is cleared and word 0 set instead: a non-zero word in either place is enough.
         t.state.outputColourWords[2] = 0;
         t.state.outputColourWords[0] = 0x80000000;
       },
       1},
      {"second colour entry", [](ScCodeOutput& t) { use(t.out(8, 3), 10, 1); }, 0},
      {"same entry, second component", [](ScCodeOutput& t) { use(t.out(0, 1), 10, 0); }, 1},
      {"usage index 8 is not a colour", [](ScCodeOutput& t) { use(t.out(0, 0), 10, 8); }, 0},
      {"usage index 7 is", [](ScCodeOutput& t) { use(t.out(3, 2), 5, 7); }, 0},
      {"colour entry absent",
       [](ScCodeOutput& t) { t.state.outputMap.header.presence &= ~uint64_t{1}; }, 0},
      {"program flag 0x2", [](ScCodeOutput& t) { t.state.programFlags |= 0x2; }, 0},
      {"program flag 0x4", [](ScCodeOutput& t) { t.state.programFlags |= 0x4; }, 0},
      {"program flag 0x400", [](ScCodeOutput& t) { t.state.programFlags |= 0x400; }, 0},
      {"program flags 0x3F9 allowed", [](ScCodeOutput& t) { t.state.programFlags |= 0x3F9; }, 1},
      {"no temporaries", [](ScCodeOutput& t) { t.state.tempComponents = 0; }, 0},
      {"one temporary component", [](ScCodeOutput& t) { t.state.tempComponents = 1; }, 1},
      {"nine temporary components", [](ScCodeOutput& t) { t.state.tempComponents = 9; }, 0},
      {"four samples", [](ScCodeOutput& t) { t.state.encode.sampleCount = 4; }, 0},
      {"indexed map access",
       [](ScCodeOutput& t) { t.state.workspace->mapIndexAccesses = t.cursor; }, 0},
      {"indexed array access",
       [](ScCodeOutput& t) { t.state.workspace->arrayIndexAccesses = t.cursor; }, 0},
      {"mode bit 0x100", [](ScCodeOutput& t) { t.state.modeFlags |= 0x100; }, 0},
      {"mode bit 0x200", [](ScCodeOutput& t) { t.state.modeFlags |= 0x200; }, 0},
      {"mode bits 0xFF allowed", [](ScCodeOutput& t) { t.state.modeFlags |= 0xFE; }, 1},
      {"array space in use", [](ScCodeOutput& t) { t.state.arrayOffset = 4; }, 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    // The state of the row before has been closed, so everything starts afresh; cursor must not
    // keep pointing at an instruction of that state.
    state = ScCompileState{};
    cursor = nullptr;
    count = 0;
    open(0xFFFF0300);
    // Bit 0 asks for the check. It is set again for every row because one row replaces the flags
    // with 0x2.
    host.options.flags = 0x1;
    // The instruction's content is of no interest; it gives cursor a record that the
    // indexed-access rows can point to.
    add(0, 0);
    state.outputColourWords[2] = 0x1;
    // The one colour entry. Usage 5 counts as a colour too, as the row that puts usage 5 index 7
    // on entry 3 shows: it makes a second entry and the answer turns to 0.
    use(out(0, 0), 10, 0);
    use(out(1, 0), 12, 3);   // depth
    use(out(2, 1), 34, 0);
    out(3, 0).usage = 10;    // not valid
    use(out(9, 0), 10, 1);   // past the first nine entries
    // The upper end of the accepted range of 1 to 8 components, so the row with nine goes just one
    // past it.
    state.tempComponents = 8;
    state.encode.sampleCount = 3;
    row.change(*this);
    EXPECT_EQ(scCheckPixelOutputs(&state), row.expected);
    // Takes back what rows may have changed, the access lists and the program kind, so that
    // closing sees the state much as it was opened.
    state.workspace->mapIndexAccesses = state.workspace->arrayIndexAccesses = nullptr;
    state.kind = 0xFFFF;
    // Closes this row's state by hand; after the last row the framework's own call finds opened
    // false and does nothing.
    TearDown();
  }
}

TEST_F(ScCodeOutput, PositionInputIsOnlyAPixelProgramsMark) {
  open(0xFFFE0300);
  use(in(6, 0), 0, 0);
  scFindOutputRegisters(&state);
  // The same usage-0 input raises this bit in a pixel program.
  EXPECT_EQ(state.special.flags & 0x1, 0u);
}

TEST_F(ScCodeOutput, MapSearchByUsageIndexAndSpecialMark) {
  open(0xFFFE0300);
  use(in(1, 2), 5, 3);
  use(in(2, 0), 10, 3);
  use(in(2, 3), 10, 1, 0x20);
  use(in(4, 1), 5, 2);
  // Position and component are both the start of the search and its answer. A usage or index of
  // 255 matches any value, and usage 30 with any index looks for flag 0x20 instead of a usage.
  struct Case {
    uint32_t position, component, usage, index;
    uint32_t found, atPosition, atComponent;
  } cases[] = {
      {0, 0, 255, 3, 1, 1, 2},   // any usage, index 3
      {1, 3, 255, 3, 1, 2, 0},   // from past the first: the next entry
      {0, 0, 10, 255, 1, 2, 0},  // usage 10, any index
      {0, 0, 5, 2, 1, 4, 1},
      {0, 0, 30, 255, 1, 2, 3},  // the special mark
      {0, 0, 11, 255, 0, 0, 0},
      {49, 0, 255, 255, 0, 49, 0},  // past the map
      {3, 0, 10, 3, 0, 3, 0},
      {2, 0, 5, 3, 0, 2, 0},   // index 3 but another usage
      {0, 0, 7, 255, 0, 0, 0},  // entry 6 is not present
      {0, 0, 30, 3, 0, 0, 0},   // usage 30 of one index: the special mark does not count
  };
  // The matching component is filled in, then its entry's presence bit is cleared, so the usage-7
  // row can only miss because of presence.
  use(in(6, 1), 7, 0);
  state.inputMap.header.presence &= ~(uint64_t{1} << 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usage * 1000 + c.index * 10 + c.position);
    // The search writes through these pointers, so it gets copies. A miss leaves the start as it
    // was: the row that starts at entry 3 ends at entry 3.
    uint32_t position = c.position, component = c.component;
    EXPECT_EQ(scFindMapEntry(&state.inputMap.header, state.inputMap.entries, &position, &component, c.usage,
                             c.index),
              c.found);
    EXPECT_EQ(position, c.atPosition);
    EXPECT_EQ(component, c.atComponent);
  }
  // The search covers entries 0-48 by their presence, whatever entry count
  // the header holds (declaration lowering lowers it).
  state.inputMap.header.entryCount = 2;
  uint32_t position = 0, component = 0;
  EXPECT_EQ(scFindMapEntry(&state.inputMap.header, state.inputMap.entries, &position, &component, 5, 2), 1u);
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(component, 1u);
  // Usage 5 index 3 again on entry 4, searched from past entry 1's.
  use(in(4, 3), 5, 3);
  // The search passes component 1 of entry 4, which has usage 5 but index 2, and stops at
  // component 3.
  position = 2, component = 0;
  EXPECT_EQ(scFindMapEntry(&state.inputMap.header, state.inputMap.entries, &position, &component, 5, 3), 1u);
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(component, 3u);
}

// Input records by usage index: the usage must match, unless the record
// carries the state-variant mark (0x80) or the program is a pixel program of
// version 0xFFFF0400 or later.
TEST_F(ScCodeOutput, InputRecordSearchByUsageIndexMarkAndVersion) {
  // The last two numbers are the expected return value and record number; 99 stands for a record
  // number left untouched.
  struct Case {
    uint32_t version, usage, index;
    uint32_t found, at;
  } const cases[] = {
      {0xFFFF0300, 5, 0, 1, 1},   // the colour of index 0 comes first
      {0xFFFF0300, 10, 0, 1, 0},
      {0xFFFF0300, 5, 13, 1, 2},  // the marked colour matches any usage
      {0xFFFF0300, 10, 13, 1, 2},
      {0xFFFF0300, 5, 2, 1, 3},
      {0xFFFF0300, 10, 2, 0, 99},
      {0xFFFF0300, 5, 1, 0, 99},
      {0xFFFF0400, 10, 2, 1, 3},  // any usage from version 0xFFFF0400
      {0xFFFF0400, 5, 0, 1, 0},
      {0xFFFF0400, 5, 1, 0, 99},
      {0xFFFE0400, 10, 2, 0, 99},  // a vertex program of the same model
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + c.usage * 100 + c.index);
    open(c.version);
    ScSampleInputRecord* r = scSampleInputRecords(&state);
    // Read down the columns: record 1 is usage 5 slot 0, record 2 is usage 10 slot 13 with the
    // 0x80 mark. Usage 5 index 0 passes record 0 when the usage must match, but stops there when
    // any usage will do.
    const uint32_t usage[4] = {10, 5, 10, 5}, slot[4] = {0, 0, 13, 2}, flags[4] = {0, 0x20, 0x80, 0};
    for (uint32_t i = 0; i < 4; ++i) {
      r[i] = ScSampleInputRecord{};
      r[i].usage = usage[i];
      r[i].slot = slot[i];
      r[i].flags = flags[i];
    }
    state.inputRecordCount = 4;
    uint32_t at = 99;
    EXPECT_EQ(scFindInputRecord(&state, c.usage, &at, c.index), c.found);
    EXPECT_EQ(at, c.at);
    // No records: nothing found.
    state.inputRecordCount = 0;
    EXPECT_EQ(scFindInputRecord(&state, c.usage, &at, c.index), 0u);
    TearDown();
  }
}

TEST_F(ScCodeOutput, UsageSummaryOfColoursAndTextureCoordinates) {
  open(0xFFFE0300);
  use(out(0, 2), 5, 4);
  use(out(1, 0), 10, 1);
  use(out(2, 0), 10, 2);  // only colours 0 and 1 count
  use(out(3, 1), 5, 0);
  use(out(4, 2), 5, 15);
  use(out(5, 3), 5, 7);
  use(out(8, 0), 5, 3);   // absent from the map: not counted
  use(out(9, 1), 10, 0);
  state.outputMap.header.presence &= ~(uint64_t{1} << 8 | uint64_t{1} << 9);
  // Filled with ones to show that the summary replaces the old words and does not merely add bits
  // to them.
  uint16_t summary[2] = {0xFFFF, 0xFFFF};
  scSummarizeMapUsages(&state.outputMap.header, state.outputMap.entries, summary);
  // One bit per usage index of usage 10. Index 1 sets bit 1; index 2 is left out and index 0 sits
  // on an absent entry.
  EXPECT_EQ(summary[0], 0x2);
  // The same for usage 5: indices 0, 4, 7 and 15 give 0x1 + 0x10 + 0x80 + 0x8000.
  EXPECT_EQ(summary[1], 0x8091);
}

TEST_F(ScCodeOutput, FirstOutputEntryIsMarkedOutsidePixelPrograms) {
  for (uint32_t token : {0xFFFE0300u, 0xFFFF0300u}) {
    SCOPED_TRACE(token);
    TearDown();
    open(token);
    // The marking depends on this program flag; the last part of the test leaves it clear and
    // entry 0 stays unmarked.
    state.programFlags |= 0x4000;
    scMarkFirstOutputEntry(&state);
    const bool marked = token == 0xFFFE0300u;
    for (uint32_t c = 0; c < 4; ++c) {
      // The marks are checked in the input map: the four components of entry 0 become valid and
      // carry index0 values 0 to 3. In a pixel program the map keeps its 49 entries.
      EXPECT_EQ(in(0, c).flags & 1, marked ? 1 : 0);
      if (marked) EXPECT_EQ(in(0, c).index0, static_cast<int16_t>(c));
    }
    EXPECT_EQ(state.inputMap.header.entryCount, marked ? 1 : 49);
    if (marked) EXPECT_EQ(state.inputMap.header.componentCount, 4);
  }
  TearDown();
  open(0xFFFE0300);
  scMarkFirstOutputEntry(&state);  // without the flag
  EXPECT_EQ(in(0, 0).flags & 1, 0);
}

TEST_F(ScCodeOutput, FreeConstantIsTheLowestRegisterWithNothingUsedOrDefined) {
  open(0xFFFE0300);
  ASSERT_NE(state.constantGroups, nullptr);
  EXPECT_EQ(scFindFreeConstant(&state), 0);
  for (uint32_t r = 0; r < 8; ++r) scMarkConstantUsed(r, &state);
  scMarkConstantUsed(9, &state);
  // A group covers 16 registers with four bits each. Registers 0 to 7 fill the low 32 bits, and
  // register 9 takes bits 36 to 39.
  EXPECT_EQ(state.constantGroups[0].allocatedMask, 0x000000F0FFFFFFFFull);
  EXPECT_EQ(scFindFreeConstant(&state), 8);
  // A single defined component is enough to rule a register out. With 8 defined and 9 used, the
  // search goes on to 10.
  state.constantGroups[0].definedMask = 0x100000000ull;  // register 8 has a defined component
  EXPECT_EQ(scFindFreeConstant(&state), 10);
  scMarkConstantUsed(17, &state);
  // Register 17 is the second register of group 1, hence the second nibble.
  EXPECT_EQ(state.constantGroups[1].allocatedMask, 0xF0ull);
  for (uint32_t r = 0; r < 256; ++r) scMarkConstantUsed(r, &state);
  EXPECT_EQ(scFindFreeConstant(&state), -1);
  scMarkConstantUsed(256, &state);  // past the file: nothing
  // Register 256 would be the first nibble of group 16.
  EXPECT_EQ(state.constantGroups[16].allocatedMask, 0ull);
}

TEST_F(ScCodeOutput, DefiningAConstantSetsItsDefinedBitsAndValuesOnly) {
  open(0xFFFE0300);
  const uint32_t a[4] = {0x3F800000, 0xBF800000, 0x40490FDB, 7}, b[4] = {1, 2, 3, 4};
  scMarkConstantUsed(16, &state);
  EXPECT_EQ(scDefineConstant(&state, 17, a), 0);
  // Register 17 is register 1 of group 1: bits 4 to 7 of the mask and values 4 to 7.
  EXPECT_EQ(state.constantGroups[1].definedMask, 0xF0ull);
  EXPECT_EQ(state.constantGroups[1].allocatedMask, 0xFull);  // used bits left alone
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(state.constantGroups[1].values[4 + k], a[k]);
  // The first value of register 18, to show that the copy stops after four values.
  EXPECT_EQ(state.constantGroups[1].values[8], 0u);
  // Register 15 of a group: the top nibble; register 8: the high word.
  EXPECT_EQ(scDefineConstant(&state, 15, b), 0);
  EXPECT_EQ(scDefineConstant(&state, 8, b), 0);
  EXPECT_EQ(state.constantGroups[0].definedMask, 0xF000000F00000000ull);
  // Register 15 owns values 60 to 63, so its last component, 4, ends the group; register 8 begins
  // at value 32.
  EXPECT_EQ(state.constantGroups[0].values[63], 4u);
  EXPECT_EQ(state.constantGroups[0].values[32], 1u);
  // A defined register is no longer free.
  EXPECT_EQ(scFindFreeConstant(&state), 0);
  EXPECT_EQ(scDefineConstant(&state, 0, b), 0);
  EXPECT_EQ(scFindFreeConstant(&state), 1);
  // The special registers of the integer and boolean constants (group 19,
  // register 0x133) are defined like the others; beyond the compile's 23
  // groups (368 registers) nothing is written.
  EXPECT_EQ(scDefineConstant(&state, 0x133, b), 0);
  // 0x133 is 19 * 16 + 3, so it takes the fourth nibble and values 12 to 15.
  EXPECT_EQ(state.constantGroups[19].definedMask, 0xF000ull);
  EXPECT_EQ(state.constantGroups[19].values[15], 4u);
  // Register 368 would be the first of group 23, while the last group is 22.
  EXPECT_EQ(scDefineConstant(&state, 368, b), static_cast<int32_t>(0x80070057));
  EXPECT_EQ(state.constantGroups[22].definedMask, 0ull);
}

TEST_F(ScCodeOutput, VectorFormKeepsToTheFirstSixtyFourConstantsUnderOptionC) {
  for (uint32_t optionsC : {0x100u, 0x200u, 0u, 0x1u}) {
    SCOPED_TRACE(optionsC);
    TearDown();
    open(0xFFFD0400);
    host.options.optionsC = optionsC;
    for (uint32_t r = 0; r < 64; ++r) scMarkConstantUsed(r, &state);
    // Either bit of 0x300 ends the search after register 63, which leaves nothing free here.
    // Without them the search goes on to 64.
    EXPECT_EQ(scFindFreeConstant(&state), optionsC & 0x300 ? -1 : 64);
  }
}

TEST_F(ScCodeOutput, OperationFieldClasses) {
  // The low 14 bits of the word decide. 0x5F00 is classed like 0x1F00 because bit 14 is ignored,
  // but 0x7F00 also has bit 13 set and belongs to no class.
  struct Case {
    uint32_t word;
    uint32_t unit, interp, texture, indexed;
  } cases[] = {
      {0x80131F00, 1, 1, 1, 0}, {0x80131F70, 1, 1, 1, 0}, {0x00001F7F, 1, 1, 1, 0}, {0x00001F80, 0, 0, 0, 0},
      {0x82531034, 1, 1, 1, 0}, {0x82435039, 1, 1, 1, 1}, {0x8243503A, 1, 1, 1, 1}, {0x8242903B, 0, 0, 1, 0},
      {0x8243503D, 1, 1, 0, 0}, {0x82435041, 1, 1, 0, 0}, {0x82429042, 0, 0, 0, 0}, {0x80021FA0, 1, 0, 0, 0},
      {0x80021FC0, 1, 0, 0, 0}, {0x00001FC1, 0, 0, 0, 0}, {0x00001EFF, 0, 0, 0, 0}, {0xD003132A, 0, 0, 0, 0},
      {0xFFFF1034, 1, 1, 1, 0}, {0x00005F00, 1, 1, 1, 0}, {0x00007F00, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(scIsTextureUnitOp(c.word), c.unit);
    EXPECT_EQ(scIsTextureOrInterpOp(c.word), c.interp);
    EXPECT_EQ(scIsTextureClassOp(c.word), c.texture);
    EXPECT_EQ(scIsOpField1039or103A(c.word), c.indexed);
  }
}

TEST(ScMapServices, AddMapEntryTakesARecordFromThePool) {
  ScTestHost host;
  ScOutputMap map{};
  // The host may already have records in use, so the counts below are taken relative to this one.
  const uint32_t before = scTestMapItemsInUse(host);
  ASSERT_EQ(scAddMapEntry(&map.header, map.entries, &host.options, 3), 0);
  EXPECT_EQ(map.header.presence, 0x8u);
  ASSERT_NE(map.entries[3], nullptr);
  EXPECT_EQ(scTestMapItemsInUse(host), before + 1);
  ScMapEntry* first = map.entries[3];
  ASSERT_EQ(scAddMapEntry(&map.header, map.entries, &host.options, 3), 0);  // present: left alone
  EXPECT_EQ(map.entries[3], first);
  EXPECT_EQ(scTestMapItemsInUse(host), before + 1);
  // A copy of the options, so that the host keeps its pool and the record can be returned at the
  // end.
  ScCompileOptions noPool = host.options;
  noPool.registerMapPool = nullptr;
  EXPECT_EQ(scAddMapEntry(&map.header, map.entries, &noPool, 5), static_cast<int32_t>(0x8007000E));
  // The failed add for entry 5 sets no presence bit, so the map never claims a record it lacks.
  EXPECT_EQ(map.header.presence, 0x8u);
  EXPECT_EQ(map.entries[5], nullptr);
  // The map is a plain local that gives nothing back by itself.
  scReturnMapItem(host.options.registerMapPool, first);
}

TEST(ScMapServices, FreeingTheStateTablesGivesEverythingBack) {
  ScTestHost host;
  auto state = std::make_unique<ScCompileState>();
  ScCompileState& s = *state;
  // Clears the padding between members too; the byte count at the end covers the whole object and
  // would otherwise see leftover bytes.
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  void* blocks[8] = {};
  // The blocks are 40 bytes whatever table they stand in for; they are there to be counted and
  // freed, not to be read as tables.
  for (void*& b : blocks) ASSERT_EQ(scAllocMemory(40, &b, &host.options), 0);
  s.encode.relocations = static_cast<ScBranchRelocation*>(blocks[0]);
  s.resourceTable = static_cast<ScResourceEntry*>(blocks[1]);
  s.constantGroups = static_cast<ScConstantGroup*>(blocks[2]);
  s.constantBuffers = static_cast<ScConstantBufferRecord*>(blocks[3]);
  s.swizzleSlots = static_cast<ScSwizzleSlots*>(blocks[4]);
  s.texCoordOutputs = static_cast<uint8_t*>(blocks[5]);
  s.inputRecords = static_cast<uint8_t*>(blocks[6]);
  s.outputRecords = static_cast<uint8_t*>(blocks[7]);
  const uint32_t items = scTestMapItemsInUse(host);
  // Entries 48 and 0 are the two ends of the map, so a loop that stops short at either end would
  // leave a record in use.
  ASSERT_EQ(scAddMapEntry(&s.inputMap.header, s.inputMap.entries, &host.options, 48), 0);
  ASSERT_EQ(scAddMapEntry(&s.outputMap.header, s.outputMap.entries, &host.options, 0), 0);
  // Non-zero plain values, so that the final check also proves that fields owning no memory are
  // cleared.
  s.tempComponents = 12;
  s.endCodeIndex = 4;
  // A compile in progress keeps its tables.
  s.workspace = reinterpret_cast<ScWorkspace*>(&host);
  scFreeCompileStateTables(&s, &host.options);
  EXPECT_EQ(host.liveBlocksExcept(), 8u);
  s.workspace = nullptr;
  scFreeCompileStateTables(&s, &host.options);
  EXPECT_EQ(host.liveBlocksExcept(), 0u);
  EXPECT_EQ(scTestMapItemsInUse(host), items);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
  uint32_t nonZero = 0;
  for (size_t i = 0; i < sizeof s; ++i) nonZero += bytes[i] != 0;
  EXPECT_EQ(nonZero, 0u);
}

TEST(ScRecordServices, UseCountAndOperandFill) {
  ScMachineInstr m{};
  m.useCount = 2;
  EXPECT_EQ(scIncrementUseCount(&m), 3);
  EXPECT_EQ(m.useCount, 3u);
  EXPECT_EQ(scIncrementUseCount(nullptr), -1);

  ScOperand o{};
  // Filling the operand clears bit 0x4 and the relative kind but keeps bit 0x2 and the word, so
  // all of them start out non-zero.
  o.flags = 0x4 | 0x2;
  o.relativeKind = 9;
  o.word = 0x77;
  const uint32_t selectors[4] = {3, 2, 1, 0};
  scInitOperand(&o, 11, 2, 5, 17, selectors);
  EXPECT_EQ(o.modifier, 11u);
  EXPECT_EQ(o.registerType, 2u);
  EXPECT_EQ(o.firstIndex, 5u);
  EXPECT_EQ(o.registerNumber, 17u);
  EXPECT_EQ(o.selector[0], 3u);
  EXPECT_EQ(o.selector[3], 0u);
  EXPECT_EQ(o.flags, 0x2u);
  EXPECT_EQ(o.relativeKind, 0u);
  EXPECT_EQ(o.word, 0x77u);
}

}  // namespace
}  // namespace zticd
