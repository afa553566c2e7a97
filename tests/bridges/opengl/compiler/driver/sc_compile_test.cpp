// The compile driver: which passes run for given option words (recorded
// through the stand-ins' call log), the masking and write-back of the
// option words, the exits with their result codes and releases, failures of
// the host's allocations at each request, and the register share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_test_host.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kInvalid = static_cast<int32_t>(0x80070057);
constexpr int32_t kFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kNotImpl = static_cast<int32_t>(0x80004001);

// What the program looks like when register assignment starts: the driver
// test wraps the assignment at link time (CMakeLists.txt) and runs this
// first, when set.
void (*beforeRegisters)(ScCompileState*) = nullptr;
// What translation leaves: run after the literal rewrite of function 0.
void (*translationHook)(ScCompileState*) = nullptr;

class ScCompile : public ::testing::Test {
 protected:
  void SetUp() override {
    scResetPassStubs();
    beforeRegisters = nullptr;
    translationHook = nullptr;
  }
  void TearDown() override {
    host.releaseOutputs(&state);
    scResetPassStubs();
    beforeRegisters = nullptr;
    translationHook = nullptr;
  }
  int32_t compile(uint32_t firstToken) {
    host.tokens[0] = firstToken;
    host.tokens[1] = (firstToken >> 16) <= 5 ? 2 : 0x0000FFFF;
    input = ScCompileInput{};
    input.options = &host.options;
    input.tokens = host.tokens;
    input.tokenCount = 2;
    input.result = &host.result;
    input.inputUsage = inputUsage;
    input.outputUsage = outputUsage;
    input.extraOutputEnable = extraOutput;
    inputUsage[0] = inputUsage[1] = outputUsage[0] = outputUsage[1] = 0xFFFF;
    return scCompileShader(&input, &state);
  }
  // The compile with one host request failing: the k-th from the end of
  // a compile that succeeds (counted on one).
  int32_t compileFailingAt(uint32_t firstToken, uint32_t fromEnd) {
    const uint32_t before = host.requests;
    if (compile(firstToken) != 0) return -1;
    host.releaseOutputs(&state);
    host.failAt = host.requests + (host.requests - before) - fromEnd;
    const int32_t rc = compile(firstToken);
    host.failAt = 0;
    return rc;
  }
  // The log up to the layout's limit check (or all of it).
  std::vector<std::string> passes() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < scPassStubs.logCount && i < kScPassStubLogSize; ++i) {
      out.emplace_back(scPassStubs.log[i]);
      if (out.back() == "scCheckLayoutLimit") break;
    }
    return out;
  }
  std::vector<std::string> wholeLog() const {
    return std::vector<std::string>(scPassStubs.log, scPassStubs.log + scPassStubs.logCount);
  }
  // What a failed compile leaves: no workspace, no arena, zero summaries,
  // and no host block but the caller's constant buffers and swizzle slots.
  void expectReleasedAfterFailure() {
    EXPECT_EQ(state.workspace, nullptr);
    EXPECT_EQ(state.arena, nullptr);
    EXPECT_TRUE(scTestDllHeapNearlyEmpty());
    EXPECT_EQ(inputUsage[0] | inputUsage[1] | outputUsage[0] | outputUsage[1], 0);
    EXPECT_EQ(host.liveBlocksExcept(state.constantBuffers, state.swizzleSlots), 0u);
    EXPECT_EQ(state.resourceTable, nullptr);
    EXPECT_EQ(state.constantGroups, nullptr);
    EXPECT_EQ(state.texCoordOutputs, nullptr);
    EXPECT_EQ(state.inputRecords, nullptr);
    EXPECT_EQ(state.outputRecords, nullptr);
    EXPECT_EQ(state.inputMap.header.presence | state.outputMap.header.presence, 0u);
    for (ScMapEntry* e : state.inputMap.entries) EXPECT_EQ(e, nullptr);
    for (ScMapEntry* e : state.outputMap.entries) EXPECT_EQ(e, nullptr);
    EXPECT_EQ(scTestMapItemsInUse(host), 0u);
    const uint8_t zeros[sizeof host.result.mapCopies] = {};
    EXPECT_EQ(std::memcmp(host.result.mapCopies, zeros, sizeof zeros), 0);
    EXPECT_EQ(host.badTags, 0u);
  }
  ScTestHost host;
  ScCompileState state{};
  ScCompileInput input{};
  uint16_t inputUsage[2] = {}, outputUsage[2] = {};
  uint32_t extraOutput = 0;
};

// A model-4 pixel compile makes its last two host requests in its code
// output: the third from the end fails before the code exists.
constexpr uint32_t kRequestsOfCodeOutput = 3;

const std::vector<std::string> kRoundA = {"scFreeFunctionTables", "scFreeFunctionTables"};
// The value table that move coalescing builds (scalar programs).
const std::vector<std::string> kCoalescing = {"scFreeFunctionTables"};

// From the special-unit round on, for a scalar program without switches.
const std::vector<std::string> kNoSwitchesTail = {
    "scMarkSpecialUnitValues",
    "scFreeFunctionTables",
   
    // register assignment: files 1-3 released and freed, then file 0
    "scFreeFunctionTables", "scFreeFunctionTables",
    "scFreeFunctionTables",
    "scFreeFunctionTables", "scFreeFunctionTables",
    "scCheckLayoutLimit"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(ScCompile, PassOrderFollowsTheOptionWords) {
  struct Case {
    const char* what;
    uint32_t firstToken, optionsA, optionsB, optionsC;
    uint8_t flags;
    uint32_t extraOutput;
    std::vector<std::string> log;
  } cases[] = {
      {"vertex, no switches", 0xFFFE0300, 0, 0, 0, 0, 0,
       join({kCoalescing, kRoundA,
             kNoSwitchesTail})},
      {"pixel, every switch", 0xFFFF0300, 0xFFFFFFFF, 0xFFFFFFFF, 0x3030300, 0x3, 1,
       join({{"scLiteralsToConstants"},
             kCoalescing, kRoundA,
             {"scFreeFunctionTables",  // dead-code elimination's value table
              "scFreeFunctionTables",  // output coalescing's value table
              "scFreeFunctionTables", "scFreeFunctionTables",
              "scFreeFunctionTables",
              "scFreeFunctionTables", "scFreeFunctionTables",
              "scCheckLayoutLimit"}})},
      {"model-4 geometry, every switch", 0x00020040, 0xFFFFFFFF, 0xFFFFFFFF, 0x3030300, 0x2, 1,
       join({{"scAppendExtraOutput",
              "scLiteralsToConstants",
              "scFreeFunctionTables"},  // copy propagation over two blocks
             kRoundA,
             {"scFreeFunctionTables",   // redundancy across blocks: its round
              "scFreeFunctionTables"},  // and the copy propagation after it
             {"scFreeFunctionTables",  // dead-code elimination's value table
              "scFreeFunctionTables", "scFreeFunctionTables",
              "scFreeFunctionTables",
              "scFreeFunctionTables", "scFreeFunctionTables",
              "scCheckLayoutLimit"}})},
      {"vertex, unknown bits only, extra output", 0xFFFE0300, ~0x32DE2FFEu, ~0x37FEDB44u, 0, 0, 1,
       join({{"scAppendExtraOutput"}, kCoalescing,
             kRoundA,
             kNoSwitchesTail})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scResetPassStubs();
    scPassStubsSucceed();
    host.options.optionsA = c.optionsA;
    host.options.optionsB = c.optionsB;
    host.options.optionsC = c.optionsC;
    host.options.flags = c.flags;
    extraOutput = c.extraOutput;
    EXPECT_EQ(compile(c.firstToken), 0);
    EXPECT_EQ(passes(), c.log);
    host.releaseOutputs(&state);
  }
}

TEST_F(ScCompile, TheSecondBindingPassNeverAsksForASecondRound) {
  struct Case {
    uint32_t optionsB;
    std::vector<std::string> tail;
  } cases[] = {
      // The first binding pass finds no predicate: it only releases and
      // frees; the second finds no temporary and frees the tables.
      {0, {"scFreeFunctionTables", "scFreeFunctionTables", "scCheckLayoutLimit"}},
      {0x4000000, {"scFreeFunctionTables", "scFreeFunctionTables", "scCheckLayoutLimit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.optionsB);
    scResetPassStubs();
    scPassStubsSucceed();
    host.options.optionsB = c.optionsB;
    EXPECT_EQ(compile(0xFFFE0300), 0);
    // Flag 0x400: the scheduler across blocks ran before the second binding.
    EXPECT_EQ(scPassStubs.flagsAtLayoutCheck & 0x400u, c.optionsB ? 0x400u : 0u);
    std::vector<std::string> log = passes();
    ASSERT_GE(log.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(c.tail.size()), log.end()), c.tail);
    host.releaseOutputs(&state);
  }
}

TEST_F(ScCompile, OptionWordsAreMaskedAndWrittenBack) {
  struct Case {
    uint32_t optionsA, optionsB, optionsC, programOrigin, chipType;
    uint32_t wantA, wantB, wantC;
  } cases[] = {
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0x32DE2FFE, 0x37FEDB44, 0xFFFFFFFF},
      {0xCD21D001, 0xC80124BB, 0x12345678, 0, 0, 0, 0, 0x12345678},  // unknown bits only
      {0xFFFFFFFF, 0xFFFFFFFF, 0, 13, 0, 0x3ADE2FFE, 0x31FEDB44, 0},
      {0, 0x06000000, 0, 13, 0, 0x08000000, 0, 0},
      {0x10, 0x44, 0, 0, 0x40000, 0x10, 0x04, 0},
      {0x10, 0x44, 0, 14, 0x40001, 0x10, 0x44, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.optionsA);
    host.options.optionsA = c.optionsA;
    host.options.optionsB = c.optionsB;
    host.options.optionsC = c.optionsC;
    host.options.programOrigin = c.programOrigin;
    host.options.chipType = c.chipType;
    host.options.lastWord = 0xDEAD;
    EXPECT_EQ(compile(0xFFFE0300), 0);  // the empty vertex program compiles
    EXPECT_EQ(host.options.optionsA, c.wantA);
    EXPECT_EQ(host.options.optionsB, c.wantB);
    EXPECT_EQ(host.options.optionsC, c.wantC);
    EXPECT_EQ(host.options.lastWord, 0u);
    host.releaseOutputs(&state);
  }
  // Masked also when the arena cannot be made.
  host.options.optionsA = 0xFFFFFFFF;
  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(compile(0xFFFE0300), kOutOfMemory);
  EXPECT_EQ(host.options.optionsA, 0x32DE2FFEu);
}

TEST_F(ScCompile, TheFormatChoosesTheParserAndTheFifteenthStep) {
  struct Case {
    uint32_t firstToken;
    const char* step15;
  } cases[] = {
      {0xFFFF0300, nullptr},
      {0xFFFE0101, nullptr},
      {0x00000040, "scFreeFunctionTables"},
      {0x00050050, "scFreeFunctionTables"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstToken);
    scResetPassStubs();
    scPassStubsSucceed();
    EXPECT_EQ(compile(c.firstToken), 0);
    const std::vector<std::string> log = passes();
    // Both parsers are built: the log starts after them. Model 4: (the
    // scan's analyses, the constant-buffer placement and
    // translation being built) the translation's table release;
    // Direct3D-9 streams: the predicate rewrite, built.
    if (c.step15) {
      ASSERT_GE(log.size(), 1u);
      EXPECT_EQ(log[0], c.step15);
    } else {
      EXPECT_EQ(std::find(log.begin(), log.end(), "scPrepareD3D10Program"), log.end());
    }
    host.releaseOutputs(&state);
  }
}

// What translation leaves in function 0: an instruction with a special
// register result, and an indexed read with a swizzle.
void lateShapes(ScCompileState* s) {
  ScMachineInstr* cursor = nullptr;
  ScFunction& fn = s->functions[0];
  ASSERT_EQ(scInsertMachineInstr(s, nullptr, &cursor, 0), 0);
  fn.firstMachine = cursor;
  cursor->opcodeWord = 0x80031000;
  cursor->flags |= 0x100000;
  cursor->result.kind = 1;
  ASSERT_EQ(scInsertMachineInstr(s, nullptr, &cursor, 0), 0);
  cursor->opcodeWord = 0x8242903B;
  cursor->sources[0].packedSelector = 0x1B;
  fn.lastMachine = cursor;
}
uint32_t instructionsAtRegisterAssignment = 0;
void countInstructions(ScCompileState* s) {
  instructionsAtRegisterAssignment = 0;
  for (const ScMachineInstr* m = s->functions[0].firstMachine; m; m = m->next) ++instructionsAtRegisterAssignment;
}

TEST_F(ScCompile, OptionsCSwitchesTheCompareAndLatePasses) {
  struct Case {
    uint32_t optionsC;
    bool compare, flagged, compat;
  } cases[] = {
      {0x00000001, false, false, false}, {0x00000100, true, true, false},  {0x00000200, true, true, false},
      {0x00010000, false, true, true},   {0x00020000, false, true, true},   {0x01000000, false, false, true},
      {0x02000000, false, false, true},  {0xFCFCFCFF, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.optionsC);
    // Scalar form: the result copies; the vector form of geometry programs
    // adds the swizzled read's split.
    for (const uint32_t first : {0xFFFE0300u, 0x00020040u}) {
      scResetPassStubs();
      scPassStubsSucceed();
      translationHook = lateShapes;
      host.options.optionsA |= 0x2000;  // the literal rewrite runs the translation hook
      beforeRegisters = countInstructions;
      host.options.optionsC = c.optionsC;
      EXPECT_EQ(compile(first), 0);
      EXPECT_EQ(host.options.optionsC, c.optionsC);  // not masked
      const bool vector = first == 0x00020040u;
      EXPECT_EQ(instructionsAtRegisterAssignment, 2u + c.flagged + (vector && c.compat)) << first;
      host.releaseOutputs(&state);
    }
  }
}

// What translation leaves in function 0: 1200 instructions that a block
// build with forced splits cuts after 500 and 1000.
void longMainBody(ScCompileState* s) {
  ScMachineInstr* cursor = nullptr;
  ScFunction& fn = s->functions[0];
  for (uint32_t i = 0; i < 1200; ++i) {
    ASSERT_EQ(scInsertMachineInstr(s, nullptr, &cursor, 0), 0);
    cursor->opcodeWord = 0x80031000;
    cursor->flags2 = 0x80000;
    cursor->functionIndex = 0;
    if (i == 0) fn.firstMachine = cursor;
  }
  fn.lastMachine = cursor;
}
uint32_t blocksAtRegisterAssignment = 0;
void countBlocks(ScCompileState* s) { blocksAtRegisterAssignment = s->functions[0].blockCount; }

TEST_F(ScCompile, MachineBlocksAreRebuiltWithForcedSplitsOnlyLateAcrossBlocks) {
  struct Case {
    uint32_t firstToken, optionsB, programOrigin, blocks;
  } cases[] = {
      {0xFFFE0300, 0x4000000, 0, 3},   // the late rebuild for the cross-block scheduler
      {0xFFFE0300, 0, 0, 1},           // the first build only: no forced splits
      {0x00020040, 0x4000000, 0, 1},   // geometry programs never schedule across blocks
      {0xFFFE0300, 0x6000000, 13, 1},  // nor programs of origin 13
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstToken);
    scResetPassStubs();
    scPassStubsSucceed();
    translationHook = longMainBody;
    host.options.optionsA |= 0x2000;  // the literal rewrite runs the translation hook
    beforeRegisters = countBlocks;
    blocksAtRegisterAssignment = 0;
    host.options.optionsB = c.optionsB;
    host.options.programOrigin = c.programOrigin;
    EXPECT_EQ(compile(c.firstToken), 0);
    EXPECT_EQ(blocksAtRegisterAssignment, c.blocks);
    host.releaseOutputs(&state);
  }
}

// What translation leaves in function 0: a repeat whose body starts with a
// break, and the instruction after it.
void repeatStartingWithABreak(ScCompileState* s) {
  ScMachineInstr* cursor = nullptr;
  ScMachineInstr* made[4];
  const uint32_t words[4] = {0x83061A00, 0x83061A00, 0x83061A00, 0x80031000};
  const uint32_t kinds[4] = {8, 10, 9, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(scInsertMachineInstr(s, nullptr, &cursor, 0), 0);
    cursor->opcodeWord = words[i];
    cursor->controlKind = kinds[i];
    cursor->conditionCode = i == 0 ? 3 : 7;
    cursor->functionIndex = 0;
    made[i] = cursor;
  }
  s->functions[0].firstMachine = made[0];
  s->functions[0].lastMachine = made[3];
  made[0]->linkTarget = made[3];
  ++made[3]->useCount;
  made[2]->linkTarget = made[0];
  ++made[0]->useCount;
  made[1]->breakTarget = made[3];
}

TEST_F(ScCompile, TheLoopHeaderRewriteRunsOnWhatTranslationLeaves) {
  struct Case {
    uint32_t optionsA, instructions;
  } cases[] = {{0x2000, 4}, {0x22000, 1}};  // the loop stays; with full unrolling it is removed
  for (const Case& c : cases) {
    SCOPED_TRACE(c.optionsA);
    scResetPassStubs();
    scPassStubsSucceed();
    translationHook = repeatStartingWithABreak;
    beforeRegisters = countInstructions;
    instructionsAtRegisterAssignment = 0;
    host.options.optionsA = c.optionsA;
    EXPECT_EQ(compile(0xFFFE0300), 0);
    EXPECT_EQ(instructionsAtRegisterAssignment, c.instructions);
    host.releaseOutputs(&state);
  }
}

TEST_F(ScCompile, ProgramOriginThirteenNeverSchedulesAcrossBlocks) {
  scPassStubsSucceed();
  host.options.programOrigin = 13;
  host.options.optionsB = 0x06000000;
  EXPECT_EQ(compile(0xFFFE0300), 0);
  EXPECT_EQ(scPassStubs.flagsAtLayoutCheck & 0xC00u, 0u);
}

TEST_F(ScCompile, WithoutStandInsForcedTheEmptyProgramsCompile) {
  // The empty vertex, ps_2_0 and ps_1_4 programs need no stand-in that
  // fails: every pass runs and the encoder and code output leave the end
  // word alone, at position 0. The empty model-4 vertex and geometry
  // programs (a single RET) compile too: the return ends the program with
  // the end word at 0, and code output's own end word follows at 1.
  struct Case {
    uint32_t firstToken, codeBytes;
    int32_t endIndex;
    uint64_t first;
  } cases[] = {
      {0xFFFE0300, 8, 0, 0x003E004800000000u}, {0xFFFF0200, 8, 0, 0x003E004800000000u},
      {0xFFFF0104, 8, 0, 0x003E004800000000u}, {0x00010040, 16, 1, 0x003E004800000000u},
      {0x00020040, 16, 1, 0x003E004800000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstToken);
    scResetPassStubs();
    EXPECT_EQ(compile(c.firstToken), 0);
    EXPECT_EQ(wholeLog().back(), "scCheckLayoutLimit");
    ASSERT_NE(host.result.code, nullptr);
    ASSERT_EQ(host.result.codeBytes, c.codeBytes);
    EXPECT_EQ(host.result.code[0], c.first);
    EXPECT_EQ(host.result.code[c.endIndex], 0x003E004800000000u);
    EXPECT_EQ(host.result.code[c.codeBytes / 8], 0u);
    EXPECT_EQ(host.result.compileState, &state);
    EXPECT_EQ(state.endCodeIndex, c.endIndex);
    // Nothing kept in scratch; the geometry program's vector form marks
    // its slots as 16 bytes.
    EXPECT_EQ(state.stateSource.spillSlots, 0u);
    EXPECT_EQ(state.stateSource.indexedSlots, 0u);
    EXPECT_EQ(state.stateSource.layoutFlags, c.firstToken == 0x00020040 ? 1u : 0u);
    host.releaseOutputs(&state);
  }
}

TEST_F(ScCompile, FirstNegativeCodeOfAnExaminedPassEndsTheCompile) {
  struct Case {
    ScPassStubId pass;
    int32_t answer, result;
    uint32_t optionsA, optionsC;
    uint8_t flags;
    bool stops;
  } cases[] = {
      {kScStubAppendExtraOutput, kFail, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(scPassStubName(c.pass));
    scResetPassStubs();
    scPassStubsSucceed();
    scForcePassStub(c.pass, c.answer);
    host.options.optionsA = c.optionsA;
    host.options.optionsC = c.optionsC;
    host.options.flags = c.flags;
    extraOutput = 1;
    EXPECT_EQ(compile(0xFFFE0300), c.result);
    const std::vector<std::string> log = wholeLog();
    if (c.stops) {
      EXPECT_EQ(log.back(), scPassStubName(c.pass));
      expectReleasedAfterFailure();
    } else {
      EXPECT_EQ(log.back(), "scCheckLayoutLimit");  // the output stage ran
    }
    host.releaseOutputs(&state);
  }
}

TEST_F(ScCompile, AnArenaInUseFillsTheBoundedHeap) {
  ASSERT_EQ(openTestState(host, &state, 0xFFFE0300), 0);
  EXPECT_FALSE(scTestDllHeapNearlyEmpty());
  closeTestState(host, &state);
  EXPECT_TRUE(scTestDllHeapNearlyEmpty());
}

TEST_F(ScCompile, EveryExitReleasesTheCompileMemory) {
  scPassStubsSucceed();
  EXPECT_EQ(compile(0xFFFE0300), 0);
  EXPECT_EQ(state.workspace, nullptr);
  EXPECT_EQ(state.arena, nullptr);
  EXPECT_TRUE(scTestDllHeapNearlyEmpty());
  // What the caller keeps after success: constant buffers, the resource
  // table, three constant groups, the texture-coordinate outputs and the
  // code (the end word and the spare word).
  EXPECT_EQ(host.bytesOf(state.constantBuffers), 4u * 88);
  EXPECT_EQ(host.bytesOf(state.resourceTable), 10u);
  EXPECT_EQ(host.bytesOf(state.constantGroups), 3u * 304);
  EXPECT_EQ(host.bytesOf(state.texCoordOutputs), 16u);
  EXPECT_EQ(host.bytesOf(host.result.code), 16u);
  EXPECT_EQ(host.liveBlocksExcept(state.constantBuffers, state.resourceTable), 3u);
  EXPECT_EQ(host.badTags, 0u);
}

// What translation leaves in the constant groups: one component taken in
// the group of the case.
int32_t gTakenGroup = -1;
void takeConstantGroup(ScCompileState* s) {
  if (gTakenGroup >= 0) s->constantGroups[gTakenGroup].allocatedMask = 0x10;
}

TEST_F(ScCompile, ConstantGroupsAndMapCopiesFollowTheFormatAndKind) {
  struct Case {
    uint32_t firstToken;
    int32_t takenGroup;  // -1 none
    uint32_t groupBytes, constantBufferBytes;
    int32_t inputHeader, outputHeader;  // byte offsets in the result's copies, -1 none
  } cases[] = {
      {0xFFFE0300, -1, 3 * 304, 4 * 88, -1, 0},   // vertex: the output map
      {0xFFFE0300, 1, 5 * 304, 4 * 88, -1, 0},    // two groups and the three fixed ones
      {0xFFFF0300, -1, 3 * 304, 4 * 88, 0, 424},  // pixel: input, then output
      {0x00000040, -1, 0, 17 * 88, 0, 424},       // model 4: no groups without constants
      {0x00000040, 0, 1 * 304, 17 * 88, 0, 424},
      {0x00020040, -1, 0, 17 * 88, -1, 8},        // geometry: two words further on
      {0x00030050, -1, 0, 17 * 88, -1, -1},       // hull: none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstToken);
    scResetPassStubs();
    scPassStubsSucceed();
    gTakenGroup = c.takenGroup;
    translationHook = takeConstantGroup;
    host.options.optionsA |= 0x2000;  // the literal rewrite runs the translation hook
    host.result = ScCompiledShader{};
    EXPECT_EQ(compile(c.firstToken), 0);
    EXPECT_EQ(host.bytesOf(state.constantGroups), c.groupBytes);
    EXPECT_EQ(host.bytesOf(state.constantBuffers), c.constantBufferBytes);
    const uint8_t* copies = host.result.mapCopies;
    const int32_t offsets[] = {0, 8, 424};
    for (int32_t at : offsets) {
      const uint8_t entryCount = copies[at + 4];
      if (at == c.inputHeader)
        EXPECT_EQ(entryCount, 49) << at;
      else if (at == c.outputHeader)
        EXPECT_EQ(entryCount, 32) << at;
      else
        EXPECT_EQ(entryCount, 0) << at;
    }
    host.releaseOutputs(&state);
  }
}

TEST_F(ScCompile, FormatGivesKindVersionAndVectorForm) {
  struct Case {
    uint32_t firstToken, version, kind, vector;
  } cases[] = {
      {0xFFFE0300, 0xFFFE0300, 0xFFFE, 0}, {0xFFFF0104, 0xFFFF0104, 0xFFFF, 0},
      {0x00000041, 0xFFFF0400, 0xFFFF, 0}, {0x00010040, 0xFFFE0400, 0xFFFE, 0},
      {0x00020040, 0xFFFD0400, 0xFFFD, 1}, {0x00020051, 0xFFFD0400, 0xFFFD, 1},
      {0x00030050, 0xFFFC0400, 0xFFFC, 0}, {0x00040050, 0xFFFB0400, 0xFFFB, 0},
      {0x00050050, 0xFFFA0400, 0xFFFA, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstToken);
    compile(c.firstToken);
    EXPECT_EQ(state.version, c.version);
    EXPECT_EQ(state.kind, c.kind);
    EXPECT_EQ(state.modeFlags & 1, c.vector);
    EXPECT_EQ(state.swizzleSlots != nullptr, c.vector == 1);
    if (state.swizzleSlots) {
      for (const ScSwizzleTable& t : state.swizzleSlots->position) {
        EXPECT_EQ(t.selectors[0][0], 0);
        EXPECT_EQ(t.selectors[0][3], 3);
        EXPECT_EQ(t.useCounts[0], 1u);
        EXPECT_EQ(t.entryCount, 1u);
      }
    }
    host.releaseOutputs(&state);
  }
}

TEST_F(ScCompile, RegisterShareFollowsTheTemporaryComponents) {
  struct Case {
    uint16_t tempComponents;
    uint8_t share;
  } cases[] = {{16, 32}, {20, 21}, {32, 16}, {0, 32}, {17, 21}, {24, 21}, {25, 16}, {64, 8}, {128, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempComponents);
    EXPECT_EQ(scRegisterShare(c.tempComponents), c.share);
  }
  // A program without temporaries: the second binding pass leaves 0.
  scResetPassStubs();
  scPassStubsSucceed();
  EXPECT_EQ(compile(0xFFFE0300), 0);
  EXPECT_EQ(state.tempComponents, 0);
  EXPECT_EQ(state.registerShare, 32);
  host.releaseOutputs(&state);
}

TEST_F(ScCompile, CallerWordsSurviveAndTheStateStartsCleared) {
  for (uint32_t i = 0; i < 7; ++i) state.callerWords[i] = 0xC0DE0000 + i;
  state.programFlags = 0x1234;
  state.tempComponents = 40;
  // A model-4 pixel program, stopped before code output by a host request
  // that fails.
  EXPECT_EQ(compileFailingAt(0x00000040, kRequestsOfCodeOutput), kOutOfMemory);
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(state.callerWords[i], 0xC0DE0000 + i);
  EXPECT_EQ(state.programFlags, 0u);
  EXPECT_EQ(state.registerShare, 32);
  EXPECT_EQ(state.result, &host.result);
  EXPECT_EQ(state.endCodeIndex, -1);
  EXPECT_EQ(state.inputMultiplier, 1);
}

TEST_F(ScCompile, EveryFailedHostRequestEndsTheCompileCleanly) {
  for (uint32_t token : {0xFFFF0300u, 0x00020040u}) {
    SCOPED_TRACE(token);
    uint32_t failures = 0;
    for (uint32_t n = 1; n < 40; ++n) {
      scResetPassStubs();
      scPassStubsSucceed();
      host.failAt = host.requests + n;
      host.result = ScCompiledShader{};
      const int32_t rc = compile(token);
      host.failAt = 0;
      if (rc == 0) break;
      ++failures;
      SCOPED_TRACE(n);
      EXPECT_EQ(rc, kOutOfMemory);
      expectReleasedAfterFailure();
      host.releaseOutputs(&state);
    }
    // Constant buffers, the three tables, the function array, then the
    // output stage's blocks (and the swizzle slots of the vector form).
    EXPECT_GE(failures, token == 0x00020040u ? 7u : 6u);
    host.releaseOutputs(&state);
  }
}

TEST_F(ScCompile, AFailedArenaHeapRequestEndsTheCompileCleanly) {
  uint32_t failures = 0;
  for (uint32_t n = 1; n < 30; ++n) {
    scResetPassStubs();
    ztplat::win32FailHeapAlloc(n);
    const int32_t rc = compile(0xFFFE0300);
    ztplat::win32FailHeapAlloc(0);
    if (rc == 0) break;  // past the last heap request
    ++failures;
    EXPECT_EQ(rc, kOutOfMemory);
    expectReleasedAfterFailure();
    host.releaseOutputs(&state);
  }
  EXPECT_GE(failures, 3u);
}

TEST_F(ScCompile, MapEntriesComeFromTheHostPoolAndGoBackOnFailure) {
  scPassStubsSucceed();
  EXPECT_EQ(compile(0xFFFF0300), 0);
  // Nothing in this program uses a map entry, so none is kept.
  EXPECT_EQ(scTestMapItemsInUse(host), 0u);
  EXPECT_EQ(state.inputMap.header.presence, 0u);
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// What translation leaves in the maps of a pixel program: input entry 2
// used with colour usage index 0, entry 5 only with usage 27, entry 7
// unused; output entry 1 with texture-coordinate usage index 3 (not marked
// used), entry 4 unused.
void markPixelMaps(ScCompileState* s) {
  ScWorkspace* ws = s->workspace;
  ws->inputEntries[2].component[0].flags |= 0x1;
  ws->inputEntries[2].component[0].usage = 10;
  ws->inputEntries[5].component[3].usage = 27;
  ws->outputEntries[1].component[2].usage = 5;
  ws->outputEntries[1].component[2].flags |= 3 << 10;
}

TEST_F(ScCompile, UsedMapEntriesAreKeptInHostPoolItemsAndSummarised) {
  scPassStubsSucceed();
  translationHook = markPixelMaps;
  host.options.optionsA |= 0x2000;  // the literal rewrite runs the translation hook
  EXPECT_EQ(compile(0xFFFF0300), 0);
  EXPECT_EQ(state.inputMap.header.presence, 0x24u);   // entries 2 and 5
  EXPECT_EQ(state.outputMap.header.presence, 0x2u);   // entry 1: usage 5 counts for these streams
  EXPECT_EQ(scTestMapItemsInUse(host), 3u);
  ASSERT_NE(state.inputMap.entries[5], nullptr);
  EXPECT_EQ(state.inputMap.entries[5]->component[3].usage, 27u);
  EXPECT_EQ(state.inputMap.entries[7], nullptr);
  EXPECT_EQ(state.outputMap.entries[4], nullptr);
  EXPECT_EQ(inputUsage[0], 0x1);   // colour of usage index 0
  EXPECT_EQ(inputUsage[1], 0x0);
  EXPECT_EQ(outputUsage[0], 0x0);
  EXPECT_EQ(outputUsage[1], 0x8);  // texture coordinate of usage index 3
  // The result's copy of the input map holds the same pointers.
  ScInputMap copy;
  std::memcpy(&copy, host.result.mapCopies, sizeof copy);
  EXPECT_EQ(copy.entries[2], state.inputMap.entries[2]);
  EXPECT_EQ(copy.header.presence, 0x24u);
}

uint32_t gOutputUsage = 0;
void markOutputUsage(ScCompileState* s) { s->workspace->outputEntries[6].component[1].usage = gOutputUsage; }

TEST_F(ScCompile, AnUnmarkedOutputEntryStaysByTheFormatsUsage) {
  struct Case {
    uint32_t firstToken, usage;
    uint64_t presence;
  } cases[] = {
      {0xFFFF0300, 5, 0x40}, {0xFFFF0300, 255, 0}, {0xFFFE0200, 5, 0x40},
      {0x00000040, 255, 0x40}, {0x00000040, 5, 0}, {0x00010040, 255, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstToken);
    scResetPassStubs();
    scPassStubsSucceed();
    gOutputUsage = c.usage;
    translationHook = markOutputUsage;
    host.options.optionsA |= 0x2000;  // the literal rewrite runs the translation hook
    EXPECT_EQ(compile(c.firstToken), 0);
    EXPECT_EQ(state.outputMap.header.presence, c.presence);
    host.releaseOutputs(&state);
  }
}

TEST_F(ScCompile, ConstantBufferRecordsStartCleared) {
  struct Case {
    uint32_t firstToken, records;
  } cases[] = {{0xFFFE0300, 4}, {0xFFFF0104, 4}, {0x00000040, 17}, {0x00010051, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstToken);
    compile(c.firstToken);
    ASSERT_EQ(host.bytesOf(state.constantBuffers), c.records * 88);
    for (uint32_t i = 0; i < c.records; ++i) {
      const ScConstantBufferRecord& r = state.constantBuffers[i];
      EXPECT_EQ(r.flags, 0xCDCDCDCDu & ~0x19u) << i;  // bits 0, 3 and 4 cleared
      EXPECT_EQ(r.bindingCount, 0);
      EXPECT_EQ(r.words[0] | r.words[1] | r.words[2], 0u);
      EXPECT_EQ(r.partCount, 0);
    }
    host.releaseOutputs(&state);
  }
}

TEST_F(ScCompile, WithoutAPoolItemTheStageFailsAndGivesEverythingBack) {
  scPassStubsSucceed();
  translationHook = markPixelMaps;
  host.options.optionsA |= 0x2000;  // the literal rewrite runs the translation hook
  host.options.registerMapPool = nullptr;
  EXPECT_EQ(compile(0xFFFF0300), kOutOfMemory);
  host.options.registerMapPool = host.mapPool;
  expectReleasedAfterFailure();
}

TEST_F(ScCompile, InputEntriesStayForPixelProgramsByTheirMarks) {
  ASSERT_EQ(openTestState(host, &state, 0xFFFF0300), 0);
  ScWorkspace* ws = state.workspace;
  ws->inputEntries[1].component[0].needed = 0x08;  // not one of 0x37
  ws->inputEntries[2].component[1].needed = 0x20;
  ws->inputEntries[3].component[2].usage = 27;
  ws->inputEntries[4].component[3].index1 = 0;
  ws->inputEntries[5].component[0].usage = 25;
  struct Case {
    uint32_t entry, used;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 0}, {48, 0}, {49, 0}};
  for (const Case& c : cases) EXPECT_EQ(scIsMapEntryUsed(&state, c.entry), c.used) << c.entry;
  state.inputMap.header.positionEntry = 5;
  EXPECT_EQ(scIsMapEntryUsed(&state, 5), 1u);
  closeTestState(host, &state);
  // After a failed compile no entry is left to keep.
  EXPECT_EQ(compileFailingAt(0x00000040, kRequestsOfCodeOutput), kOutOfMemory);
  EXPECT_EQ(scIsMapEntryUsed(&state, 3), 0u);
}

TEST_F(ScCompile, InitialisationSetsMapsCountersAndTables) {
  host.options.optionsB = 0x4000000;
  ASSERT_EQ(openTestState(host, &state, 0x00000040), 0);
  ScWorkspace* ws = state.workspace;
  EXPECT_EQ(ws->tempNumber, 0x147Fu);
  EXPECT_EQ(ws->labelNumber, 0x87FFu);
  EXPECT_EQ(ws->registerCounters[0], 0x148Fu);
  EXPECT_EQ(ws->registerCounters[1], 0x83Fu);
  EXPECT_EQ(ws->registerCounters[2], 0x5A00u);
  EXPECT_EQ(ws->blockCollapse, 1u);
  EXPECT_EQ(ws->lastValueMarker, -1);
  EXPECT_EQ(ws->issueLimit, 28u);
  EXPECT_EQ(ws->flags & 0x800u, 0x800u);
  EXPECT_EQ(state.inputMap.header.entryCount, 49);
  EXPECT_EQ(state.inputMap.header.presence, 0x1FFFFFFFFFFFFull);
  EXPECT_EQ(state.outputMap.header.entryCount, 32);
  EXPECT_EQ(state.outputMap.header.presence, 0xFFFFFFFFull);
  EXPECT_EQ(state.inputMap.entries[48], &ws->inputEntries[48]);
  EXPECT_EQ(ws->inputEntries[48].component[3].usage, 56u);
  EXPECT_EQ(ws->inputEntries[0].component[0].index0, -1);
  EXPECT_EQ(ws->inputEntries[0].component[0].index1, -1);
  EXPECT_EQ(ws->outputEntries[31].component[3].link, -1);
  EXPECT_EQ(state.outputMap.entries[0], &ws->outputEntries[0]);
  EXPECT_EQ(ws->outputEntries[0].component[0].link, -1);
  EXPECT_EQ(state.indexArrayB[7], -1);
  EXPECT_EQ(ws->outputEntries[31].component[3].usage, 56u);
  EXPECT_EQ(state.outputRecords, reinterpret_cast<uint8_t*>(ws));
  EXPECT_EQ(state.inputRecords, reinterpret_cast<uint8_t*>(ws->sampleRecords));
  EXPECT_EQ(state.constantGroups, ws->constantGroups);
  EXPECT_EQ(state.resourceTable, ws->resourceTable);
  EXPECT_EQ(ws->resourceTable[128].words[1], 0xFFFF);
  EXPECT_EQ(ws->resourceTable[128].words[2], 0xFFFF);
  EXPECT_EQ(ws->resourceTable[128].words[0], 0);
  EXPECT_EQ(state.samplers[15].slot, 0xFF);
  EXPECT_EQ(state.indexArrayA[0], -1);
  EXPECT_EQ(state.indexArrayC[15], -1);
  EXPECT_EQ(ws->indexArray[15], -1);
  EXPECT_EQ(host.bytesOf(state.constantBuffers), 17u * 88);
  EXPECT_EQ(host.bytesOf(ws->tables[0].items), 16u * 120);
  EXPECT_EQ(host.bytesOf(ws->tables[1].items), 16u * 76);
  EXPECT_EQ(host.bytesOf(ws->tables[2].items), 16u * 44);
  EXPECT_EQ(ws->smallItems.itemSize, 16u);
  EXPECT_EQ(ws->smallItems.itemsPerChunk, 32768u);
  EXPECT_EQ(state.inputMultiplier, 1);
  EXPECT_EQ(state.endCodeIndex, -1);
  EXPECT_EQ(state.instrPool.itemSize, 928u);
  EXPECT_EQ(state.machinePool.itemSize, 888u);
  EXPECT_EQ(ws->machinePool, &state.machinePool);
  EXPECT_EQ(ws->valuePools[0][0].itemSize, 64u);
  EXPECT_EQ(ws->valuePools[1][1].itemSize, 24u);
  EXPECT_EQ(ws->valuePools[2][1].capacity, 1024u);
  EXPECT_EQ(ws->valuePools[3][2].capacity, 512u);
  EXPECT_EQ(closeTestState(host, &state), 0);
  EXPECT_EQ(state.workspace, nullptr);
  EXPECT_EQ(state.arena, nullptr);
}

TEST_F(ScCompile, SpecialRegisterMapFollowsTheProgramProperties) {
  struct Case {
    uint8_t properties;
    uint32_t modes[4], limit, crossBlocks, optionsA;
  } cases[] = {
      {0x0, {0, 0, 0, 0}, 28, 0x800, 0x4},
      {0x6, {1, 1, 1, 1}, 1, 0x800, 0x0},  // no flow control, long stream, many scanned
      {0x7, {0, 1, 1, 0}, 1, 0x000, 0x4},  // with flow control: within blocks
      {0x3, {0, 0, 0, 0}, 28, 0x800, 0x4},
      {0x5, {0, 0, 0, 0}, 28, 0x800, 0x4},
      {0x2, {0, 0, 0, 0}, 28, 0x800, 0x4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    host.options.optionsA = 0x4;
    host.options.optionsB = 0x4000000;
    ASSERT_EQ(openTestState(host, &state, 0xFFFE0300), 0);
    state.workspace->properties = c.properties;
    state.workspace->schedulerModes[3] = 9;
    scInitSpecialRegisterMap(&state);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(state.workspace->schedulerModes[i], c.modes[i]) << i;
    EXPECT_EQ(state.workspace->issueLimit, c.limit);
    EXPECT_EQ(state.workspace->flags & 0x800u, c.crossBlocks);
    EXPECT_EQ(host.options.optionsA, c.optionsA);
    closeTestState(host, &state);
  }
}

}  // namespace
}  // namespace zticd

// Register assignment as the driver calls it, with the test's look first.
extern "C" int32_t __real__ZN5zticd17scAssignRegistersEPNS_14ScCompileStateE(zticd::ScCompileState* state);
extern "C" int32_t __wrap__ZN5zticd17scAssignRegistersEPNS_14ScCompileStateE(zticd::ScCompileState* state) {
  if (zticd::beforeRegisters) zticd::beforeRegisters(state);
  return __real__ZN5zticd17scAssignRegistersEPNS_14ScCompileStateE(state);
}

// The literal rewrite as the driver calls it: the call enters the pass log
// and, for function 0, the test's translation hook runs after it.
extern "C" int32_t __real__ZN5zticd21scLiteralsToConstantsEjPNS_14ScCompileStateE(uint32_t function,
                                                                                 zticd::ScCompileState* state);
extern "C" int32_t __wrap__ZN5zticd21scLiteralsToConstantsEjPNS_14ScCompileStateE(uint32_t function,
                                                                                 zticd::ScCompileState* state) {
  zticd::ScPassStubControl& log = zticd::scPassStubs;
  if (log.logCount < zticd::kScPassStubLogSize) log.log[log.logCount] = "scLiteralsToConstants";
  ++log.logCount;
  const int32_t r = __real__ZN5zticd21scLiteralsToConstantsEjPNS_14ScCompileStateE(function, state);
  if (r >= 0 && function == 0 && zticd::translationHook) zticd::translationHook(state);
  return r;
}
