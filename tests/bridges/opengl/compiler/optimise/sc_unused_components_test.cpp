// Result-component dropping: a pixel program's sample stops writing the
// components nothing reads; other programs, handled samples and written
// outputs keep their enables.
#include "compiler/optimise/sc_unused_components.h"

#include <gtest/gtest.h>

#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/registers/sc_value_tables.h"
#include "bridges/opengl/compiler/sc_machine_list_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kMov = 0xD003132A, kAdd = 0xC0070800, kTex = 0x80131F10;
constexpr uint32_t kOut0 = 0x3F3A00, kIn0 = 0x3F2A00;

class ScUnusedComponents : public ScMachineListTest {
 protected:
  // A sample of the input into `result` writing x-w, the MOVs of `reads`
  // into output components, and the pass.
  ScMachineInstr* run(uint32_t version, uint32_t result, const std::vector<uint32_t>& reads, uint32_t optionsA = 0,
                      uint32_t flagsB = 0, bool deadAdd = false) {
    start(version);
    host.options.optionsA = optionsA;
    ScMachineInstr* sample = append(kTex, result, kIn0);
    sample->textureDescriptor = 15u << 25 | 3u << 12;  // unit 3
    sample->flags3 = sample->textureDescriptor;
    sample->scalarComponent = 3;
    sample->flags2 = flagsB;
    if (deadAdd) append(kAdd, 0x200, kIn0);
    uint32_t out = kOut0;
    for (const uint32_t code : reads) append(kMov, out++, code);
    blocks();
    EXPECT_EQ(scBuildBlockGraph(&state, 0), 0);
    EXPECT_EQ(scDropUnusedComponents(&state), 0);
    return sample;
  }
};

TEST_F(ScUnusedComponents, APixelSampleKeepsOnlyTheComponentsThatAreRead) {
  struct Case {
    const char* what;
    uint32_t version, result;
    std::vector<uint32_t> reads;
    uint32_t flagsB, enables;
  } cases[] = {
      {"only .rg read", 0xFFFF0300, 0x104, {0x104, 0x105}, 0, 0x3},
      {"only .a read", 0xFFFF0300, 0x104, {0x107}, 0, 0x8},
      {"every component read", 0xFFFF0300, 0x104, {0x107, 0x104, 0x106, 0x105}, 0, 0xF},
      {"components wrap within the register", 0xFFFF0300, 0x106, {0x104}, 0, 0x4},
      {"written into an output, read after the program", 0xFFFF0300, kOut0 + 4, {}, 0, 0xF},
      {"a vertex program", 0xFFFE0300, 0x104, {0x104}, 0, 0xF},
      {"a sample handled before", 0xFFFF0300, 0x104, {0x104}, 0x200000, 0xF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScMachineInstr* sample = run(c.version, c.result, c.reads, 0, c.flagsB);
    EXPECT_EQ(sample->flags3 >> 25 & 15, c.enables);
    EXPECT_EQ(sample->textureDescriptor, c.enables << 25 | 0x3000);
    // A sample of an input read directly is no projected fold.
    EXPECT_EQ(sample->flags2 & 0x200000, c.flagsB);
    EXPECT_EQ(sample->sources[0].registerCode, kIn0);
  }
}

TEST_F(ScUnusedComponents, DeadCodeRunsAgainOnlyWhenSomethingChangedAndItsBitIsSet) {
  struct Case {
    const char* what;
    std::vector<uint32_t> reads;
    uint32_t optionsA;
    bool addStays;
  } cases[] = {
      {"a component dropped, A 0x10", {0x104}, 0x10, false},
      {"a component dropped, A 0", {0x104}, 0, true},
      {"nothing dropped, A 0x10", {0x104, 0x105, 0x106, 0x107}, 0x10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(0xFFFF0300, 0x104, c.reads, c.optionsA, 0, true);
    bool add = false;
    for (const ScMachineInstr* m : list()) add |= m->opcodeWord == kAdd;
    EXPECT_EQ(add, c.addStays);
  }
}

TEST_F(ScUnusedComponents, EveryRegisterFilesListsAreReleasedAfterThePass) {
  start(0xFFFF0300);
  ScMachineInstr* sample = append(kTex, 0x104, kIn0);
  sample->textureDescriptor = 15u << 25;
  sample->flags3 = sample->textureDescriptor;
  sample->scalarComponent = 3;
  append(kMov, kOut0, 0x104);
  // Writes of the predicate file (1) and of file 3's kind (5).
  append(kMov, 0x10, kIn0)->result.kind = 1;
  append(kMov, 0x20, kIn0)->result.kind = 5;
  blocks();
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  for (const uint32_t file : {1u, 3u}) {
    scSelectRegisterFile(&state, file);
    ASSERT_EQ(scResetValueTables(&state), 0);
    ASSERT_EQ(scBuildValueTable(&state), 0);
    ASSERT_NE(scCurrentTables(&state)->entryCount, 0u) << file;
  }
  ASSERT_EQ(scDropUnusedComponents(&state), 0);
  EXPECT_EQ(sample->flags3 >> 25 & 15, 0x1u);
  for (const uint32_t file : {0u, 1u, 2u, 3u}) {
    scSelectRegisterFile(&state, file);
    EXPECT_EQ(scCurrentTables(&state)->entryCount, 0u) << file;
    EXPECT_EQ(scCurrentTables(&state)->linkCount, 0u) << file;
  }
}

TEST_F(ScUnusedComponents, OutOfMemoryIsReturnedWithTheEnablesKept) {
  start(0xFFFF0300);
  ScMachineInstr* sample = append(kTex, 0x104, kIn0);
  sample->flags3 = 15u << 25;
  sample->scalarComponent = 3;
  append(kMov, kOut0, 0x104);
  blocks();
  ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
  host.failAt = host.requests + 1;
  EXPECT_EQ(scDropUnusedComponents(&state), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
  EXPECT_EQ(sample->flags3 >> 25 & 15, 0xFu);
}

// The projected fold: RCP of an input's w, MULs of the input's components
// by it, and a sample of the products become moves of the input into a
// fresh register whose w is the divisor, read by the sample's projected
// form (second flag bit 21); the RCP goes.
class ScProjectedFold : public ScMachineListTest {
 protected:
  static constexpr uint32_t kRcp = 0xC0031300, kMul = 0xD0070801, kSample = 0x80131F50, kPlain = 0x80131F00;
  static constexpr uint32_t kT0 = 0x3F2A08, kT0w = 0x3F2A0B, kQ = 0x4003, kCoord = 0x4000;
  struct Program {
    uint32_t version = 0xFFFF0200;
    uint32_t samplerType = 2;     // 2D
    uint32_t reads = 0x3;         // the coordinate components the sample reads
    uint32_t rcpReader = kMul;    // what reads the reciprocal beside the MULs
    uint32_t mulSource = kT0;     // the first MUL's source 0
    bool extraMul = false;        // a MUL of the reciprocal into another register
    bool coordReadElsewhere = false;
    uint32_t unit = 0;            // the sample's texture and sampler
    uint32_t extraTo = 0x200;     // the result of that MUL
    uint32_t word = kSample;
    int32_t dimension = -1;       // model 4: the resource's dimension in its table entry
  };
  ScResourceEntry resources[kScResourceEntries] = {};
  ScMachineInstr* sample = nullptr;
  uint32_t flags2Before = 0;
  // The program, and the pass over it.
  void run(const Program& p) {
    start(p.version);
    state.samplerTypes[p.unit] = p.samplerType;
    if (p.dimension >= 0) {
      resources[p.unit].words[0] = static_cast<uint16_t>(p.dimension);
      state.resourceTable = resources;
    }
    if (p.unit) state.samplerTypes[0] = 3;  // a cube at unit 0
    append(kRcp, kQ, kT0w);
    for (uint32_t j = 0; j < 3; ++j)
      if (p.reads >> j & 1) append(kMul, kCoord + j, j == 0 ? p.mulSource : kT0 + j)->sources[1].registerCode = kQ;
    if (p.extraMul) append(kMul, p.extraTo, kT0 + 2)->sources[1].registerCode = kQ;
    if (p.rcpReader != kMul) append(p.rcpReader, 0x204, kQ);
    sample = append(p.word, 0x104, kCoord);
    sample->textureDescriptor = 15u << 25 | p.unit << 19 | p.unit << 12;
    sample->flags3 = sample->textureDescriptor;
    sample->flags = p.reads << 16;
    sample->scalarComponent = 3;
    flags2Before = sample->flags2;
    for (uint32_t k = 0; k < 4; ++k) append(kMov, kOut0 + k, 0x104 + k);
    if (p.extraMul) append(kMov, kOut0 + 4, p.extraTo);
    if (p.rcpReader != kMul) append(kMov, kOut0 + 5, 0x204);
    if (p.coordReadElsewhere) append(kMov, kOut0 + 6, kCoord);
    blocks();
    ASSERT_EQ(scBuildBlockGraph(&state, 0), 0);
    ASSERT_EQ(scDropUnusedComponents(&state), 0);
  }
};

TEST_F(ScProjectedFold, AnInputDividedByItsOwnWBecomesAProjectedSample) {
  run({});
  const uint32_t f = sample->sources[0].registerCode;
  EXPECT_EQ(f & 3, 0u);
  EXPECT_GE(f, 0x1EA00u);  // a renamed register's code
  const std::vector<ScMachineRow> want = {
      {kMov, kCoord, kT0}, {kMov, kCoord + 1, kT0 + 1},
      {kMov, f, kCoord}, {kMov, f + 1, kCoord + 1}, {kMov, f + 3, kT0w},
      {kSample, 0x104, f},
      {kMov, kOut0, 0x104}, {kMov, kOut0 + 1, 0x105}, {kMov, kOut0 + 2, 0x106}, {kMov, kOut0 + 3, 0x107},
  };
  EXPECT_EQ(rows(), want);
  EXPECT_EQ(sample->flags2, flags2Before | 0x200000u);
  EXPECT_EQ(sample->flags >> 16 & 15, 0xBu);
  EXPECT_EQ(sample->scalarComponent, 3u);
  EXPECT_EQ(state.modeFlags & 0x400, 0x400u);
  // The moves lost the reciprocal operand.
  EXPECT_EQ(list()[0]->sources[1].registerCode, 0u);
}

TEST_F(ScProjectedFold, AVolumeSampleTakesThePlainWordAndAMultiplyElsewhereKeepsTheReciprocal) {
  Program volume;
  volume.samplerType = 4;
  volume.reads = 0x7;
  run(volume);
  EXPECT_EQ(sample->opcodeWord, kPlain);
  EXPECT_EQ(sample->flags >> 16 & 15, 0xFu);
  EXPECT_EQ(list()[0]->opcodeWord, kMov);  // no reciprocal left
  // The same at unit 1, whose sampler is the volume (unit 0 a cube).
  volume.unit = 1;
  run(volume);
  EXPECT_EQ(sample->opcodeWord, kPlain);
  EXPECT_EQ(sample->flags2, flags2Before | 0x200000u);
  // A multiply of the reciprocal into the next register's w: the
  // reciprocal stays, and the folded components (x-z) keep the word plain.
  volume.unit = 0;
  volume.extraMul = true;
  volume.extraTo = kCoord + 7;
  run(volume);
  EXPECT_EQ(sample->opcodeWord, kPlain);
  EXPECT_EQ(list()[0]->opcodeWord, kRcp);
  Program elsewhere;
  elsewhere.extraMul = true;
  run(elsewhere);
  const uint32_t f = sample->sources[0].registerCode;
  const std::vector<ScMachineRow> want = {
      {kRcp, kQ, kT0w}, {kMov, kCoord, kT0}, {kMov, kCoord + 1, kT0 + 1}, {kMul, 0x200, kT0 + 2},
      {kMov, f, kCoord}, {kMov, f + 1, kCoord + 1}, {kMov, f + 3, kT0w}, {kSample, 0x104, f},
      {kMov, kOut0, 0x104}, {kMov, kOut0 + 1, 0x105}, {kMov, kOut0 + 2, 0x106}, {kMov, kOut0 + 3, 0x107},
      {kMov, kOut0 + 4, 0x200},
  };
  EXPECT_EQ(rows(), want);
  EXPECT_EQ(sample->opcodeWord, kSample);
  // Model 4: the type is the resource's dimension (3, two-dimensional).
  Program model4;
  model4.version = 0xFFFF0400;
  model4.samplerType = 0;
  model4.word = kPlain;
  model4.dimension = 3;
  run(model4);
  EXPECT_EQ(sample->opcodeWord, kPlain);
  EXPECT_EQ(sample->flags2, flags2Before | 0x200000u);
}

TEST_F(ScProjectedFold, ThePatternIsLeftAloneWhereTheFoldWouldChangeAResult) {
  struct Case {
    const char* what;
    Program p;
  } cases[] = {
      {"a sampler of type zero", [] { Program p; p.samplerType = 0; return p; }()},
      {"a cube sampler (no divisor slot)", [] { Program p; p.samplerType = 3; return p; }()},
      {"the reciprocal read by an ADD", [] { Program p; p.rcpReader = kAdd; return p; }()},
      {"a multiply of a temporary", [] { Program p; p.mulSource = 0x300; return p; }()},
      {"the coordinates read by another instruction", [] { Program p; p.coordReadElsewhere = true; return p; }()},
      {"the sample reads w itself", [] { Program p; p.reads = 0xF; return p; }()},
      {"a vertex program", [] { Program p; p.version = 0xFFFE0200; return p; }()},
      {"model 4, a resource of dimension 0",
       [] { Program p; p.version = 0xFFFF0400; p.dimension = 0; p.word = kPlain; return p; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(c.p);
    EXPECT_EQ(sample->flags2 & 0x200000, 0u);
    EXPECT_EQ(sample->sources[0].registerCode, kCoord);
    EXPECT_EQ(sample->opcodeWord, c.p.word);
    EXPECT_EQ(list()[0]->opcodeWord, kRcp);
    uint32_t muls = 0;
    for (const ScMachineInstr* m : list()) muls += m->opcodeWord == kMul;
    EXPECT_GE(muls, 1u);
  }
}

}  // namespace
}  // namespace zticd
