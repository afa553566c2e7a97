// The colour-input mark of pixel programs: literal machine programs, their
// value table built, and programFlags bit 0x2000 when the alpha of the
// first colour output comes straight from a sample or an input record.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/translate/sc_input_setup.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"
#include "bridges/opengl/compiler/sc_value_program_fixture.h"

namespace zticd {
namespace {

using namespace value_program;

constexpr uint32_t kSample = 0x80131F00;  // a sample: result, source 0

class ScColorInput : public ScValueProgramTest {
 protected:
  // The pass over `lines`, the colour in output entry `entry`; the sample
  // lines write w when `sampleW`.
  uint32_t run(uint32_t version, uint32_t entry, const std::vector<Line>& lines, bool sampleW = true) {
    open(version);
    ScMapEntry* colour = &state.workspace->outputEntries[entry];
    for (ScMapComponent& c : colour->component) c.usage = 56;
    colour->component[2].usage = 10;
    state.outputMap.entries[entry] = colour;
    auto m = program(lines);
    // A sample writes the components its descriptor enables (bits 25-28),
    // each a definition of its own.
    for (ScMachineInstr* i : m)
      if (i->opcodeWord == kSample) {
        i->textureDescriptor = i->flags3 = sampleW ? 0x1E000000 : 0x0E000000;
        i->scalarComponent = 3;
      }
    EXPECT_EQ(scBuildMachineBlocks(&state, 0, 0), 0);
    EXPECT_EQ(scBuildBlockGraph(&state, 0), 0);
    scSelectRegisterFile(&state, 0);
    EXPECT_EQ(scResetValueTables(&state), 0);
    EXPECT_EQ(scBuildValueTable(&state), 0);
    state.programFlags = 0;
    if (copied) state.workspace->outputCopies = &copies;
    scBindColorInput(&state);
    state.workspace->outputCopies = nullptr;
    return state.programFlags;
  }
  bool copied = false;
  ScOutputCopyTable copies{};
};

const Line kEndLine = {kEnd, 21, {0, kNone}, {}};

TEST_F(ScColorInput, TheAlphaOfASampleOrAnInputRecordMarksTheProgram) {
  struct Case {
    const char* what;
    uint32_t version, entry;
    bool sampleW;
    std::vector<Line> lines;
    uint32_t flags;
  } cases[] = {
      {"sampled into the output", 0xFFFF0300, 0, true,
       {{kSample, 0, {0x3F3A00, 0}, {{0x3F2A08, 0}, {0, kNone}}}, kEndLine}, 0x2000},
      {"a sample that does not write w", 0xFFFF0300, 0, false,
       {{kSample, 0, {0x3F3A00, 0}, {{0x3F2A08, 0}, {0, kNone}}}, kEndLine}, 0},
      {"moved from the w a sample wrote", 0xFFFF0300, 0, true,
       {{kSample, 0, {0, 0}, {{0x3F2A08, 0}, {0, kNone}}},
        {kMov, 0, {0x3F3A03, 0}, {{3, 0}, {0, kNone}}}, kEndLine}, 0x2000},
      {"moved from the x a sample wrote", 0xFFFF0300, 0, true,
       {{kSample, 0, {0, 0}, {{0x3F2A08, 0}, {0, kNone}}},
        {kMov, 0, {0x3F3A03, 0}, {{0, 0}, {0, kNone}}}, kEndLine}, 0},
      {"moved from an input record's w", 0xFFFF0300, 0, true,
       {{kMov, 0, {0x3F3A03, 0}, {{0x3F2A83, 0}, {0, kNone}}}, kEndLine}, 0x2000},
      {"moved from a declared input", 0xFFFF0300, 0, true,
       {{kMov, 0, {0x3F3A03, 0}, {{0x3F2A03, 0}, {0, kNone}}}, kEndLine}, 0},
      {"an input record read as a constant", 0xFFFF0300, 0, true,
       {{kMov, 0, {0x3F3A03, 0}, {{0x3F2A83, 3}, {0, kNone}}}, kEndLine}, 0},
      // The colour in output entry 1: the code examined is 0x3F3A04.
      {"the colour in entry 1", 0xFFFF0300, 1, true,
       {{kMov, 0, {0x3F3A04, 0}, {{0x3F2A87, 0}, {0, kNone}}}, kEndLine}, 0x2000},
      {"entry 1, the w of its register", 0xFFFF0300, 1, true,
       {{kMov, 0, {0x3F3A07, 0}, {{0x3F2A87, 0}, {0, kNone}}}, kEndLine}, 0},
      {"a vertex program", 0xFFFE0300, 0, true,
       {{kSample, 0, {0x3F3A00, 0}, {{0x3F2A08, 0}, {0, kNone}}}, kEndLine}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.version, c.entry, c.lines, c.sampleW), c.flags);
    TearDown();
  }
  open(0xFFFF0300);
}

TEST_F(ScColorInput, TheOutputCopyTableDecidesAlone) {
  // A record's w bound to output component 3 marks the program; a bound
  // z does not, though a sample writes the output's w.
  copied = true;
  copies.flag = 1;
  copies.records[3] = {0, 0x3F2A87, 1};
  EXPECT_EQ(run(0xFFFF0300, 0, {{kMov, 0, {0x3F3A03, 0}, {{0, 0}, {0, kNone}}}, kEndLine}), 0x2000u);
  TearDown();
  copies.records[3] = {0, 0x3F2A86, 1};
  EXPECT_EQ(run(0xFFFF0300, 0, {{kSample, 0, {0x3F3A00, 0}, {{0x3F2A08, 0}, {0, kNone}}}, kEndLine}), 0u);
  TearDown();
  // Not valid: the definitions are walked.
  copies.records[3].used = 0;
  EXPECT_EQ(run(0xFFFF0300, 0, {{kSample, 0, {0x3F3A00, 0}, {{0x3F2A08, 0}, {0, kNone}}}, kEndLine}), 0x2000u);
}

}  // namespace
}  // namespace zticd
