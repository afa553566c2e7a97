// The word counter of ztshaderwords and the compile benchmark: fixed token
// programs compiled under each configuration the totals are given for,
// their code words (64-bit) and stages, a failed compile, the totals of a
// folder of programs, and the compile driver's branch switch around a
// compile.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "shader_words.h"

namespace {

using ztwords::Stage;

class ShaderWords : public ::testing::Test {
 protected:
  // The heap and block pool are the process's; set up once.
  static void SetUpTestSuite() {
    static bool started = false;
    if (!started) ztwords::startCompiles();
    started = true;
  }
};

// vs_2_0: mov oPos, c0.
const std::vector<uint32_t> kVertexMove = {0xFFFE0200, 0x02000001, 0xC00F0000, 0xA0E40000, 0x0000FFFF};
// vs_2_0: mov r0, c0; mov r1, r0; mov oPos, r1.
const std::vector<uint32_t> kVertexCopies = {0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E40000,
                                             0x02000001, 0x800F0001, 0x80E40000, 0x02000001,
                                             0xC00F0000, 0x80E40001, 0x0000FFFF};
// ps_2_0: mov oC0, c0.
const std::vector<uint32_t> kPixelMove = {0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF};
// ps_2_0: add r0, c0, c1; mov oC0, r0.
const std::vector<uint32_t> kPixelAdd = {0xFFFF0200, 0x03000002, 0x800F0000, 0xA0E40000, 0xA0E40001,
                                         0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF};
// vs_2_0: mov r0, c0; if_gt r0.x, c1.y; add r0, r0, c1; else; add r0, r0,
// c2; endif; mov oPos, r0.
const std::vector<uint32_t> kVertexIfElse = {0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E40000, 0x02010029, 0x80000000,
                                             0xA0550001, 0x03000002, 0x800F0000, 0x80E40000, 0xA0E40001, 0x0000002A,
                                             0x03000002, 0x800F0000, 0x80E40000, 0xA0E40002, 0x0000002B, 0x02000001,
                                             0xC00F0000, 0x80E40000, 0x0000FFFF};
// The same flow in ps_2_1, ending in mov oC0, r0.
const std::vector<uint32_t> kPixelIfElse = {0xFFFF0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02010029, 0x80000000,
                                            0xA0550001, 0x03000002, 0x800F0000, 0x80E40000, 0xA0E40001, 0x0000002A,
                                            0x03000002, 0x800F0000, 0x80E40000, 0xA0E40002, 0x0000002B, 0x02000001,
                                            0x800F0800, 0x80E40000, 0x0000FFFF};
// vs_2_0 with an opcode the compiler does not know.
const std::vector<uint32_t> kVertexBadOpcode = {0xFFFE0200, 0x0200ABCD, 0xC00F0000, 0xA0E40000, 0x0000FFFF};

TEST_F(ShaderWords, TheConfigurationsAreNoPassesTheBackEndsAndEveryTestedPass) {
  const struct {
    const char* name;
    uint32_t a, b;
    bool predicated;
  } expected[] = {{"no passes", 0, 0, false},
                  {"the back end's passes", 0x20D0, 0x200, false},
                  {"the back end's passes, predicated branches", 0x20D0, 0x200, true},
                  {"every tested pass", 0x1BCBFFC, 0x10C58B20, false},
                  {"every tested pass, predicated branches", 0x1BCBFFC, 0x10C58B20, true}};
  ASSERT_EQ(ztwords::kWordSetCount, 5u);
  for (uint32_t w = 0; w < 5; ++w) {
    SCOPED_TRACE(expected[w].name);
    EXPECT_STREQ(ztwords::kWordSets[w].name, expected[w].name);
    EXPECT_EQ(ztwords::kWordSets[w].words.a, expected[w].a);
    EXPECT_EQ(ztwords::kWordSets[w].words.b, expected[w].b);
    EXPECT_EQ(ztwords::kWordSets[w].words.flags, 0u);
    EXPECT_EQ(ztwords::kWordSets[w].words.predicateBranches, expected[w].predicated);
  }
  // The sets of passes the plain report turns off and on, by their bits.
  const uint32_t sets[][3] = {{0x20F8, 0, 0},         {0x1200400, 0x20, 0}, {0x88000, 0xC00000, 0},
                              {0x1804, 0x48100, 0x2}, {0x8C0300, 0x10010000, 0}, {0, 0x200, 0},
                              {0, 0xA00, 0}};
  ASSERT_EQ(ztwords::kPassSetCount, 7u);
  for (uint32_t s = 0; s < 7; ++s) {
    SCOPED_TRACE(ztwords::kPassSets[s].name);
    EXPECT_EQ(ztwords::kPassSets[s].on.a, sets[s][0]);
    EXPECT_EQ(ztwords::kPassSets[s].on.b, sets[s][1]);
    EXPECT_EQ(ztwords::kPassSets[s].on.flags, sets[s][2]);
    EXPECT_FALSE(ztwords::kPassSets[s].on.predicateBranches);
    // Turned off and on over the back end's words, branches kept as the
    // back end compiles them.
    EXPECT_FALSE(ztwords::withoutSet(ztwords::kPassSets[s]).predicateBranches);
    EXPECT_FALSE(ztwords::withSet(ztwords::kPassSets[s]).predicateBranches);
  }
  EXPECT_FALSE(ztwords::backEndWords().predicateBranches);
}

// Each program's code words under the five configurations, and its stage.
// The copies fold under copy propagation; the passes the back end leaves
// off take a move to two words, and make the flow programs longer; under
// the back end's passes an if/else predicated takes a word less than with
// its branches kept.
TEST_F(ShaderWords, AFixedProgramsWordsAndStageUnderEachConfiguration) {
  const struct {
    const char* what;
    const std::vector<uint32_t>* tokens;
    Stage stage;
    uint32_t words[5];
  } cases[] = {
      {"mov oPos, c0", &kVertexMove, ztwords::kStageVertex, {5, 5, 5, 2, 2}},
      {"three moves", &kVertexCopies, ztwords::kStageVertex, {14, 9, 9, 2, 2}},
      {"mov oC0, c0", &kPixelMove, ztwords::kStagePixel, {5, 5, 5, 2, 2}},
      {"add and mov oC0", &kPixelAdd, ztwords::kStagePixel, {14, 14, 14, 10, 10}},
      {"vertex if/else", &kVertexIfElse, ztwords::kStageVertex, {22, 22, 21, 29, 29}},
      {"pixel if/else", &kPixelIfElse, ztwords::kStagePixel, {22, 22, 21, 29, 29}},
  };
  for (const auto& c : cases)
    for (uint32_t w = 0; w < ztwords::kWordSetCount; ++w) {
      SCOPED_TRACE(std::string(c.what) + ", " + ztwords::kWordSets[w].name);
      const ztwords::TokenProgram p{c.what, *c.tokens, false};
      uint32_t n = 0;
      Stage stage = ztwords::kStageOther;
      EXPECT_EQ(ztwords::compileWords(p, ztwords::kWordSets[w].words, &n, &stage), 0);
      EXPECT_EQ(n, c.words[w]);
      EXPECT_EQ(stage, c.stage);
      // Added to totals: one program of its stage and its words, nothing else.
      ztwords::StageTotals t;
      ztwords::addProgramWords(p, ztwords::kWordSets[w].words, &t);
      for (uint32_t s = 0; s < ztwords::kStageCount; ++s) {
        EXPECT_EQ(t.programs[s], s == c.stage ? 1u : 0u) << ztwords::kStageNames[s];
        EXPECT_EQ(t.words[s], s == c.stage ? c.words[w] : 0u) << ztwords::kStageNames[s];
        EXPECT_EQ(t.failed[s], 0u) << ztwords::kStageNames[s];
      }
    }
}

TEST_F(ShaderWords, AFailedCompileAddsNoWordsAndCountsAsFailed) {
  const ztwords::TokenProgram p{"bad opcode", kVertexBadOpcode, false};
  uint32_t n = 7;
  EXPECT_EQ(ztwords::compileWords(p, ztwords::backEndWords(), &n), static_cast<int32_t>(0x80070057));
  EXPECT_EQ(n, 0u);
  ztwords::StageTotals t;
  ztwords::addProgramWords(p, ztwords::backEndWords(), &t);
  ztwords::addProgramWords({"mov", kVertexMove, false}, ztwords::backEndWords(), &t);
  EXPECT_EQ(t.programs[ztwords::kStageVertex], 1u);
  EXPECT_EQ(t.words[ztwords::kStageVertex], 5u);
  EXPECT_EQ(t.failed[ztwords::kStageVertex], 1u);
}

// The fixture folder: add.tok, bad_opcode.tok, colour.txt (a built-in
// program), copies.tok, move.tok and move_again.tok (move.tok's words,
// counted once).
TEST_F(ShaderWords, AFoldersTotalsAddUpPerStage) {
  std::vector<ztwords::TokenProgram> programs;
  std::string error;
  ASSERT_TRUE(ztwords::loadPrograms(ZT_WORDS_PROGRAMS, "", &programs, &error)) << error;
  const struct {
    const char* file;
    bool builtIn;
    size_t tokens;
  } loaded[] = {{"add.tok", false, 9}, {"bad_opcode.tok", false, 5}, {"colour.txt#0", true, 5},
                {"copies.tok", false, 11}, {"move.tok", false, 5}};
  ASSERT_EQ(programs.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(programs[i].file, loaded[i].file);
    EXPECT_EQ(programs[i].builtIn, loaded[i].builtIn) << loaded[i].file;
    EXPECT_EQ(programs[i].tokens.size(), loaded[i].tokens) << loaded[i].file;
  }
  EXPECT_EQ(programs[2].tokens, kPixelMove);
  // Per configuration: vertex programs, words, failures; pixel programs
  // and words.
  const uint32_t expected[5][5] = {
      {2, 19, 1, 2, 19}, {2, 14, 1, 2, 19}, {2, 14, 1, 2, 19}, {2, 4, 1, 2, 12}, {2, 4, 1, 2, 12}};
  for (uint32_t w = 0; w < ztwords::kWordSetCount; ++w) {
    SCOPED_TRACE(ztwords::kWordSets[w].name);
    ztwords::StageTotals t;
    for (const ztwords::TokenProgram& p : programs) ztwords::addProgramWords(p, ztwords::kWordSets[w].words, &t);
    EXPECT_EQ(t.programs[ztwords::kStageVertex], expected[w][0]);
    EXPECT_EQ(t.words[ztwords::kStageVertex], expected[w][1]);
    EXPECT_EQ(t.failed[ztwords::kStageVertex], expected[w][2]);
    EXPECT_EQ(t.programs[ztwords::kStagePixel], expected[w][3]);
    EXPECT_EQ(t.words[ztwords::kStagePixel], expected[w][4]);
    EXPECT_EQ(t.failed[ztwords::kStagePixel], 0u);
    EXPECT_EQ(t.programs[ztwords::kStageGeometry] + t.programs[ztwords::kStageOther], 0u);
  }
}

// The back end's own geometry programs (adjacency lines, then triangles):
// seven tokens each, two code words under every configuration.
TEST_F(ShaderWords, TheBackEndsOwnProgramsAreItsTwoGeometryPrograms) {
  std::vector<ztwords::TokenProgram> own;
  ztwords::backEndPrograms(&own);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].tokens, (std::vector<uint32_t>{0x00020040, 0x00000007, 0x0100305D, 0x0100185C, 0x0200005E,
                                                 0x00000002, 0x0100003E}));
  EXPECT_EQ(own[1].tokens, (std::vector<uint32_t>{0x00020040, 0x00000007, 0x0100385D, 0x0100285C, 0x0200005E,
                                                 0x00000003, 0x0100003E}));
  for (const ztwords::TokenProgram& p : own) {
    EXPECT_EQ(p.tokens.size(), 7u);
    EXPECT_FALSE(p.builtIn);
    for (uint32_t w = 0; w < ztwords::kWordSetCount; ++w) {
      SCOPED_TRACE(p.file + ", " + ztwords::kWordSets[w].name);
      uint32_t n = 0;
      Stage stage = ztwords::kStageOther;
      EXPECT_EQ(ztwords::compileWords(p, ztwords::kWordSets[w].words, &n, &stage), 0);
      EXPECT_EQ(n, 2u);
      EXPECT_EQ(stage, ztwords::kStageGeometry);
    }
  }
}

// Loading picks files by a part of their name, without case; a built-in
// file's pins end the token program before them (two pins in a row open
// nothing), and a placement opens the next.
TEST_F(ShaderWords, LoadingPicksFilesByNameAndSplitsBuiltInProgramsAtPins) {
  const struct {
    const char* contains;
    std::vector<std::string> files;
  } picks[] = {{"", {"add.tok", "bad_opcode.tok", "colour.txt#0", "copies.tok", "move.tok"}},
               {"COP", {"copies.tok"}},
               {"move", {"move.tok"}},
               {".TXT", {"colour.txt#0"}},
               {"glsl", {}}};
  for (const auto& pick : picks) {
    SCOPED_TRACE(pick.contains);
    std::vector<ztwords::TokenProgram> programs;
    std::string error;
    ASSERT_TRUE(ztwords::loadPrograms(ZT_WORDS_PROGRAMS, pick.contains, &programs, &error)) << error;
    std::vector<std::string> files;
    for (const ztwords::TokenProgram& p : programs) files.push_back(p.file);
    EXPECT_EQ(files, pick.files);
  }
  std::vector<ztwords::TokenProgram> placed;
  std::string error;
  ASSERT_TRUE(ztwords::loadPrograms(ZT_WORDS_PLACED, "", &placed, &error)) << error;
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].file, "placed.txt#0");
  EXPECT_EQ(placed[0].tokens, (std::vector<uint32_t>{0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40001, 0x0000FFFF}));
  EXPECT_EQ(placed[1].file, "placed.txt#1");
  EXPECT_EQ(placed[1].tokens, (std::vector<uint32_t>{0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40002, 0x0000FFFF}));
  EXPECT_TRUE(placed[0].builtIn && placed[1].builtIn);
  // A word that is not one is refused with its file and line.
  std::vector<ztwords::TokenProgram> bad;
  EXPECT_FALSE(ztwords::loadPrograms(ZT_WORDS_BAD, "", &bad, &error));
  EXPECT_EQ(error, std::string(ZT_WORDS_BAD) + "/bad.tok:2: not a token: mov");
}

// A compile with predicated branches asked for sets the compile driver's
// switch for itself only: the caller's value is back afterwards.
TEST_F(ShaderWords, TheBranchSwitchIsTheCallersAgainAfterACompile) {
  const uint32_t saved = zticd::scPredicateBranchesSwitch;
  for (const uint32_t before : {0u, 1u})
    for (uint32_t w = 0; w < ztwords::kWordSetCount; ++w) {
      SCOPED_TRACE(std::string(ztwords::kWordSets[w].name) + (before ? ", switch on" : ", switch off"));
      zticd::scPredicateBranchesSwitch = before;
      uint32_t n = 0;
      EXPECT_EQ(ztwords::compileWords({"if/else", kVertexIfElse, false}, ztwords::kWordSets[w].words, &n), 0);
      EXPECT_EQ(zticd::scPredicateBranchesSwitch, before);
    }
  zticd::scPredicateBranchesSwitch = saved;
}

}  // namespace
