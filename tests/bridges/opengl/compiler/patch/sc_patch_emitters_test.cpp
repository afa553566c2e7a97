// The patch emitters for samples, inputs, pixel prologues and epilogues and
// the kinds' shared slots: literal programs before and after each emitter,
// variants assembled with them, and patched programs run on the adapter's
// shader core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "compiler/encode/sc_code_words.h"
#include "compiler/patch/sc_final_assembly.h"
#include "compiler/patch/sc_patch_fog.h"
#include "compiler/patch/sc_patch_geometry.h"
#include "compiler/patch/sc_patch_output_block.h"
#include "compiler/patch/sc_patch_pixel.h"
#include "compiler/patch/sc_patch_replicate.h"
#include "compiler/patch/sc_patch_sample.h"
#include "compiler/patch/sc_patch_shared.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/patch/sc_state_fixups.h"
#include "bridges/opengl/compiler/sc_patch_fixture.h"
#include "bridges/opengl/compiler/sc_test_host.h"
#include "shader_core.h"

namespace zticd {
namespace {

using Words = std::vector<uint64_t>;

uint32_t fb(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float bf(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Words of the test programs.
constexpr uint64_t kAdd = 0x0011028000081203;       // r5 = r3 + r4
constexpr uint64_t kMove = 0x0027011500000207;      // r2 = r7
constexpr uint64_t kWait3 = 0x003E007800000003;
// A sample of unit 3 (group 0) into r8 that links to the next word, of
// unit 4, and of group 1 unit 3 (unit bit 35).
constexpr uint64_t kSampleU3 = 0x803F040000C00204;
constexpr uint64_t kSampleU4 = 0x803F040001000204;
constexpr uint64_t kSampleG1U3 = 0x803F040008C00204;
// A sample without waits (field 0x1F30) of unit 3.
constexpr uint64_t kSampleNoWaitU3 = 0x803F041800C00204;
// A coordinate sample (field 0x1F20) of unit 3, set 1, from r6 into r8;
// another of unit 4.
constexpr uint64_t kCoordSampleU3 = 0x003E041020C00206;
constexpr uint64_t kCoordSampleU4 = 0x003E041021000206;

// A program in the code area of a patch context, as final assembly hands
// it to an emitter (the end word's place not yet taken).
class ScPatchEmitters : public ::testing::Test {
 protected:
  void load(uint32_t version, const Words& words, uint32_t budget = 64) {
    state.options = &host.options;
    state.version = version;
    state.kind = version >> 16;
    state.result = &variant;
    area.assign(budget * 2, 0xDEADDEADDEADDEADu);
    ScPatchContext& p = state.patch;
    p.scratch = area.data();
    p.budget = budget;
    if (!words.empty()) std::memcpy(area.data() + budget, words.data(), words.size() * 8);
    p.words = static_cast<uint32_t>(words.size());
    p.tempCount = 3;
    p.trackedIndex = 0xFFFFFFFF;
  }
  uint64_t& saved(uint32_t k) { return area[state.patch.budget + k]; }
  Words code() const {
    const uint64_t* c = area.data() + state.patch.budget;
    return Words(c, c + state.patch.words);
  }
  void jumps(std::vector<ScJumpFixup> list) {
    jumpList = std::move(list);
    state.patch.jumpFixups = jumpList.data();
    state.patch.jumpFixupCount = static_cast<uint32_t>(jumpList.size());
  }
  void fixups(std::vector<ScStateFixup> list) {
    fixupList = std::move(list);
    variant.stateFixups = fixupList.data();
    variant.stateFixupCount = static_cast<uint32_t>(fixupList.size());
  }
  // An input-map entry of four components from `reg`.
  ScMapEntry* input(uint32_t entry, uint32_t usage, int32_t reg) {
    ScMapEntry& e = inputEntries[entry];
    for (uint32_t c = 0; c < 4; ++c) e.component[c] = {kScComponentUsed, 0, usage, 0, 0, reg + int32_t(c)};
    state.inputMap.entries[entry] = &e;
    state.inputMap.header.presence |= uint64_t{1} << entry;
    return &e;
  }
  ScMapEntry* output(uint32_t entry, uint32_t usage, uint32_t index, int32_t reg) {
    ScMapEntry& e = outputEntries[entry];
    for (uint32_t c = 0; c < 4; ++c)
      e.component[c] = {static_cast<uint16_t>(kScComponentUsed | index << 10), 0, usage, 0, 0, reg + int32_t(c)};
    state.outputMap.entries[entry] = &e;
    state.outputMap.header.presence |= uint64_t{1} << entry;
    return &e;
  }
  void records(std::vector<ScInputRecord> list) {
    recordList = std::move(list);
    state.inputRecords = reinterpret_cast<uint8_t*>(recordList.data());
    state.inputRecordCount = static_cast<uint8_t>(recordList.size());
  }
  void TearDown() override {
    variant.stateFixups = nullptr;
    state.patch.jumpFixups = nullptr;
  }

  ScTestHost host;
  ScCompileState state{};
  ScCompiledShader variant{};
  std::vector<uint64_t> area;
  std::vector<ScJumpFixup> jumpList;
  std::vector<ScStateFixup> fixupList;
  std::vector<ScInputRecord> recordList;
  ScMapEntry inputEntries[kScInputMapEntries] = {};
  ScMapEntry outputEntries[kScOutputMapEntries] = {};
};

// The adapter's shader core running patched words.
struct Core {
  std::unique_ptr<ztplat::ShaderProgram> program = std::make_unique<ztplat::ShaderProgram>();
  std::unique_ptr<ztplat::ShaderInvocation> inv = std::make_unique<ztplat::ShaderInvocation>();
  std::vector<uint32_t> constants = std::vector<uint32_t>(ztplat::kShaderRegisterWords, 0);
  ztplat::ShaderFault fault;
  Core() {
    inv->stepLimit = 1u << 12;
    inv->constants = constants.data();
    ztplat::shaderResetPredicates(inv.get());
  }
  bool run(Words words) {
    words.push_back(0x003E004800000000);  // the end word
    std::vector<uint32_t> flat;
    for (uint64_t w : words) {
      flat.push_back(static_cast<uint32_t>(w));
      flat.push_back(static_cast<uint32_t>(w >> 32));
    }
    if (!ztplat::shaderLoadWords(flat.data(), static_cast<uint32_t>(words.size()), ztplat::kShaderScalar,
                                 program.get(), &fault))
      return false;
    return ztplat::shaderRun(*program, inv.get(), &fault);
  }
};

TEST_F(ScPatchEmitters, FlaggedSamplesEndTheirGroupAndWaitForEveryKind) {
  struct Case {
    uint32_t version, keyWord;
  } cases[] = {{0xFFFF0200, 12}, {0xFFFE0200, 11}, {0xFFFD0400, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    state = ScCompileState{};
    variant = ScCompiledShader{};
    load(c.version, {kAdd, kSampleU3, kWait3, kSampleNoWaitU3, kWait3, kSampleU4, kWait3, kSampleG1U3, kWait3, kMove});
    variant.key[c.keyWord] = 0x18;      // units 3 and 4
    variant.key[c.keyWord + 1] = 0x8;   // unit bit 35
    state.encode.usedUnits[0] = 0x8;    // only unit 3 is sampled ...
    state.encode.usedUnits[1] = 0x8;    // ... and unit bit 35
    // A jump at 9 to the word after the first sample, one from 0 to 6;
    // a state fixup on the last word.
    jumps({{9, 2}, {0, 6}});
    fixups({{64, 9, 1, 0, 0, 0}});
    state.patch.trackedIndex = 1;
    ASSERT_EQ(scEmitSampleWaitCopy(nullptr, &state, &state.patch, 11u << 16), 0);
    EXPECT_EQ(code(), (Words{kAdd, 0x003F040000C00204, 0x003E007800000000, kSampleNoWaitU3, kWait3, kSampleU4, kWait3,
                             0x003F040008C00204, 0x003E007800000000, kMove}));
    EXPECT_EQ(jumpList[0].source, 9u);
    EXPECT_EQ(jumpList[0].target, 2u) << "the wait word stands where the dropped word was";
    EXPECT_EQ(jumpList[1].target, 6u);
    EXPECT_EQ(fixupList[0].codeIndex, 9u);
    EXPECT_EQ(fixupList[0].moved, 0u);
    EXPECT_EQ(state.patch.trackedIndex, 2u) << "the index after the copied sample";
  }
}

TEST_F(ScPatchEmitters, AProgramWithoutFlaggedSamplesIsCopiedWordForWord) {
  const Words program = {kAdd, kSampleU3, kWait3, kMove};
  load(0xFFFE0200, program);
  variant.key[11] = 0x8;  // unit 3 flagged but never sampled
  jumps({{3, 1}});
  state.patch.trackedIndex = 3;
  ASSERT_EQ(scEmitSampleWaitCopy(nullptr, &state, &state.patch, 9u << 16), 0);
  EXPECT_EQ(code(), program);
  EXPECT_EQ(jumpList[0].source, 3u);
  EXPECT_EQ(jumpList[0].target, 1u);
  EXPECT_EQ(state.patch.trackedIndex, 4u);
  // Tracking the word a wait word replaces: it names the wait word.
  load(0xFFFE0200, program);
  state.encode.usedUnits[0] = 0x8;
  state.patch.trackedIndex = 2;
  ASSERT_EQ(scEmitSampleWaitCopy(nullptr, &state, &state.patch, 9u << 16), 0);
  EXPECT_EQ(state.patch.trackedIndex, 2u);
  EXPECT_EQ(code()[2], 0x003E007800000000u);
}

TEST_F(ScPatchEmitters, FetchesOfMarkedResourcesGetTheirAddressBounded) {
  struct Case {
    const char* name;
    uint32_t secondFlags;
    uint64_t fetch;
    Words expected;
  } cases[] = {
      {"8-bit form with offset 3", 0, 0x003F04A000800E05,
       {0x003F064000000003, 0x003E007800000005, 0x0011068000083205, 0x003E007800000005, 0x003F064000001FFF,
        0x003E007800000005, 0x001706200008360C, 0x003E007800000005, 0x003F04A00080020C}},
      {"8-bit form without offset", 0, 0x003F04A000800205,
       {0x003E007C00000005, 0x003F064000001FFF, 0x003E007800000005, 0x0017062000083205, 0x003E007800000005,
        0x0021069500003605, 0x003F07C000000000, 0x003E007800000005, 0x003F04A00080020C}},
      {"8-bit form, source aligned like the temporary", 0, 0x003F04A000800204,
       {0x003E007C00000005, 0x003F06C000001FFF, 0x003E007800000005, 0x0017062000083604, 0x003E007800000005,
        0x0021069500003604, 0x003F07C000000000, 0x003E007800000005, 0x003F04A00080020C}},
      {"6-bit form with offset 3", 1, 0x003F04A000800E05,
       {0x023F074000000003, 0x003E007800000005, 0x0211068000083A05, 0x003E007800000005, 0x0420F69A8001560D,
        0x003E007C00000005, 0x003F04A00080020C}},
      {"6-bit form with offset 3, source aligned two before the temporary", 1, 0x003F04A000800E06,
       {0x023F06C000000003, 0x003E007800000005, 0x0211068000083606, 0x003E007800000005, 0x0420F69A8001560D,
        0x003E007C00000005, 0x003F04A00080020C}},
      {"6-bit form without offset", 1, 0x003F04A000800206,
       {0x0420F69A80015606, 0x003E007C00000005, 0x02250420007FFE06, 0x0420F6150000360D, 0x103F064000000000,
        0x003E007800000005, 0x003F04A00080020C}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = ScCompileState{};
    variant = ScCompiledShader{};
    ScResourceEntry table[4] = {};
    table[2].words[0] = 0x1000;  // unit 2 marked
    table[3].words[0] = 0x0FFF;
    // An unmarked fetch of unit 3 stays as it is.
    const uint64_t unmarked = 0x003F04A000C00E05;
    load(0xFFFF0200, {kAdd, c.fetch, unmarked, kMove});
    state.resourceTable = table;
    state.resourceCount = 4;
    state.secondCompileFlags = c.secondFlags;
    jumps({{3, 1}, {1, 3}});
    fixups({{16, 2, 1, 0, 0, 0}});
    state.patch.trackedIndex = 1;
    ASSERT_EQ(scEmitResourceFetchRewrite(nullptr, &state, &state.patch, 10u << 16), 0);
    Words expected = {kAdd};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.push_back(unmarked);
    expected.push_back(kMove);
    EXPECT_EQ(code(), expected);
    const uint32_t n = static_cast<uint32_t>(c.expected.size());
    EXPECT_EQ(jumpList[0].source, n + 2);
    EXPECT_EQ(jumpList[0].target, 1u) << "a jump to the fetch lands on its sequence";
    EXPECT_EQ(jumpList[1].target, n + 2);
    EXPECT_EQ(fixupList[0].codeIndex, n + 1);
    EXPECT_EQ(state.patch.tempCount, 4u);
    EXPECT_EQ(state.patch.trackedIndex, n) << "the fetch word itself";
  }
}

TEST_F(ScPatchEmitters, AnEmitterPastItsBudgetFailsWithoutWritingBeyondIt) {
  ScResourceEntry table[1] = {};
  table[0].words[0] = 0x1000;
  const uint64_t fetch = 0x003F04A000000205;  // unit 0
  load(0xFFFE0200, {fetch, fetch, fetch}, 12);
  state.resourceTable = table;
  state.resourceCount = 1;
  EXPECT_LT(scEmitResourceFetchRewrite(nullptr, &state, &state.patch, 8u << 16), 0);
  EXPECT_LE(state.patch.words, 11u);
  EXPECT_EQ(area.size(), 24u);
}

TEST_F(ScPatchEmitters, OnlySampleClassWordsLoseBit55) {
  const uint64_t bit55 = uint64_t{1} << 55;
  load(0xFFFF0200, {kAdd | bit55, kSampleU3 | bit55, kMove | bit55, 0x0020001A00000000 | bit55, kSampleU4});
  ASSERT_EQ(scEmitClearSampleBit55(nullptr, &state, &state.patch, 21u << 16), 0);
  // The 0x1034 word is of the sample class too.
  EXPECT_EQ(code(), (Words{kAdd | bit55, kSampleU3, kMove | bit55, 0x0020001A00000000, kSampleU4}));
}

TEST_F(ScPatchEmitters, ColourOutputsOfFlaggedTargetsAreConvertedToYCbCr) {
  const Words constants = {0x003F0640BE94FDF4, 0x003F06C03EE0C49C, 0x003F07403F000000, 0x003F07C0BE178D50,
                           0x003F08403F010625, 0x003F08C03DC8B439, 0x003F09403D800000, 0x003F09C03E839581,
                           0x003F0A40BEBC6A7F, 0x003F0AC0BD916873, 0x003F0B403F000000, 0x003F0BC03EE0C49C};
  for (uint32_t flagged = 0; flagged < 2; ++flagged) {
    SCOPED_TRACE(flagged);
    state = ScCompileState{};
    load(0xFFFF0200, {kAdd});
    output(0, 0, 0, 0);
    output(1, 10, 1, 16);  // render target 1 in registers 16-19
    variant.key[32] = flagged ? 0x102 : 0x4;
    ASSERT_EQ(scEmitRgbToYuvOutput(nullptr, &state, &state.patch, 19u << 16), 0);
    Words expected = {kAdd};
    expected.insert(expected.end(), constants.begin(), constants.end());
    if (flagged) {
      // Scratch at 24-27, the output at 16-19, the constants at 12-23.
      const Words matrix = {0x80110C0080083E10, 0x80110C0100083211, 0x00110C0100083612, 0x80110C8080084E10,
                            0x80110C8100084211, 0x00110C8100084612, 0x80110D8080085E10, 0x80110D8100085211,
                            0x00110D8100085612, 0x00110C0040083A18, 0x003E007800000001, 0x00110C8040084A19,
                            0x003E007800000002, 0x00110D8040085A1B, 0x003E007800000003, 0x0027081500000218,
                            0x0027089500000219, 0x002709150000021B};
      expected.insert(expected.end(), matrix.begin(), matrix.end());
    }
    EXPECT_EQ(code(), expected);
    EXPECT_EQ(state.patch.tempCount, 7u);
  }
}

TEST_F(ScPatchEmitters, TheInputOfUsage6GetsItsModifierPrologue) {
  // None, one at r8 beside another input, one alone at r0.
  for (uint32_t present = 0; present < 3; ++present) {
    SCOPED_TRACE(present);
    state = ScCompileState{};
    variant = ScCompiledShader{};
    load(0xFFFF0200, {kAdd, kMove});
    if (present < 2) input(0, 5, 0);
    if (present == 1) input(1, 6, 8);
    if (present == 2) input(0, 6, 0);
    jumps({{1, 0}});
    fixups({{64, 1, 1, 0, 0, 0}});
    state.patch.trackedIndex = 1;
    ASSERT_EQ(scEmitInputModifierPrologue(nullptr, &state, &state.patch, 15u << 16), 0);
    if (!present) {
      EXPECT_EQ(code(), (Words{kAdd, kMove}));
      EXPECT_EQ(jumpList[0].source, 1u);
      continue;
    }
    const uint64_t modifier = present == 1 ? 0x0027041502000208 : 0x0027001502000200;
    EXPECT_EQ(code(), (Words{modifier, 0x003E007800000005, kAdd, kMove}));
    EXPECT_EQ(jumpList[0].source, 3u);
    EXPECT_EQ(jumpList[0].target, 2u);
    EXPECT_EQ(fixupList[0].codeIndex, 3u);
    EXPECT_EQ(state.patch.trackedIndex, 3u);
  }
}

TEST_F(ScPatchEmitters, TheColourComponentsAreCombinedAndComparedAtTheEnd) {
  load(0xFFFF0200, {kAdd});
  output(0, 10, 0, 0);
  output(1, 10, 1, 4);  // the last colour output wins
  state.patch.maxOutputRegister = 7;
  ASSERT_EQ(scEmitColourSumCompare(nullptr, &state, &state.patch, 22u << 16), 0);
  EXPECT_EQ(code(), (Words{kAdd, 0x003F04C000000000, 0x003E007800000004, 0x0017040000081604, 0x003E007800000005,
                           0x0017040000081A08, 0x003E007800000005, 0x0017040000081E08, 0x003E007800000005,
                           0x0010038E80082608}));
}

TEST_F(ScPatchEmitters, FlaggedSamplesOfConstantAlphaLoadOneFirst) {
  const uint64_t alpha = uint64_t{1} << 62;
  const uint64_t mask5 = uint64_t{5} << 57, mask7 = uint64_t{7} << 57;
  // Unit 3 flagged; unit 4 not; field 0x1F30 is outside 0x1F00-0x1F0F.
  load(0xFFFF0200, {kSampleU3 | alpha | mask7, kSampleU3 | alpha | mask5, kSampleU3 | alpha | mask7, kSampleU4 | alpha,
                    kSampleNoWaitU3 | alpha, kSampleU3});
  variant.key[24] = 0x8;
  jumps({{5, 1}});
  state.patch.trackedIndex = 1;
  ASSERT_EQ(scEmitSampleAlphaOne(nullptr, &state, &state.patch, 12u << 16), 0);
  // The first literal has no earlier one to copy its mask from.
  EXPECT_EQ(code(), (Words{0x003F05C03F800000, kSampleU3 | mask7, 0x0A3F05C03F800000, kSampleU3 | mask5,
                           0x0A3F05C03F800000, kSampleU3 | mask7, kSampleU4 | alpha, kSampleNoWaitU3 | alpha,
                           kSampleU3}));
  EXPECT_EQ(jumpList[0].source, 8u);
  EXPECT_EQ(jumpList[0].target, 2u) << "a jump to the sample lands on its literal";
  EXPECT_EQ(state.patch.trackedIndex, 3u);
  EXPECT_EQ(state.patch.tempCount, 4u);
}

TEST_F(ScPatchEmitters, CoordinatesOfFlaggedUnitsMoveUpOneComponent) {
  // Sample of unit 3 with result kind 3 (bit 48) and bit 62; input record
  // 1 (entry 33 at r20) of unit 2, record 0 of unit 5 unflagged.
  const uint64_t sample = 0x403F840000C00204;
  load(0xFFFF0200, {kAdd, sample, kMove});
  input(32, 31, 12);
  input(33, 31, 20);
  ScInputRecord r0{}, r1{};
  r0.usageIndex = 5;
  r1.usageIndex = 2;
  records({r0, r1});
  variant.key[8] = 0xC;
  jumps({{2, 1}});
  EXPECT_EQ(scEmitCoordinateMove(nullptr, &state, &state.patch, 7u << 16), 1);
  EXPECT_EQ(code(), (Words{0x00270A9500000214, 0x003F0A4000000000, 0x003E007800000005, kAdd, sample,
                           0x0067049500000208, 0x003F044000000000, 0x003E007800000005, kMove}));
  EXPECT_EQ(jumpList[0].source, 8u);
  EXPECT_EQ(jumpList[0].target, 4u);
}

TEST_F(ScPatchEmitters, FlaggedValuesExchangeTheirFirstTwoComponents) {
  // Unit 3 sample of result kind 3 with mask bits 61-62 = 1 (mask 7); a
  // sample of kind 2 of the same unit is left alone.
  const uint64_t sample = 0x203F840000C00204;
  load(0xFFFF0200, {sample, kSampleU3});
  input(32, 31, 16);
  ScInputRecord r0{};
  r0.usageIndex = 3;
  records({r0});
  state.patch.inputRegisterOffset = 4;
  variant.key[6] = 0x8;
  ASSERT_EQ(scEmitComponentExchange(nullptr, &state, &state.patch, 18u << 16), 0);
  EXPECT_EQ(code(),
            (Words{0x0027061500000214, 0x00270A1500000215, 0x003E007800000005, 0x00270A950000020C,
                   0x003F0B403F800000, 0x003E007800000005, sample, 0x003E007C00000005, 0x007E007800000005,
                   0x0027061500000208, 0x0027041500000209, 0x003E007800000005, 0x002704950000020C,
                   0x003F05403F800000, 0x003E007800000005, kSampleU3}));
  EXPECT_EQ(state.patch.tempCount, 4u);
}

TEST_F(ScPatchEmitters, SignedInputsAreExpandedAndTheProgramShifted) {
  load(0xFFFF0200, {kAdd, kMove});
  input(32, 31, 16);
  input(33, 31, 20);
  ScInputRecord signedRecord{}, plain{};
  signedRecord.flags = 0x41;
  signedRecord.usageIndex = 2;
  plain.flags = 0x1;
  plain.usageIndex = 2;
  records({signedRecord, plain});
  variant.key[7] = 0x4;
  jumps({{1, 0}});
  fixups({{16, 1, 1, 0, 0, 0}});
  state.patch.trackedIndex = 0;
  ASSERT_EQ(scEmitSignedInputExpansion(nullptr, &state, &state.patch, 9u << 16), 0);
  const Words expected = {0x003F0640BF000000, 0x003F06C0BF000000, 0x003F074040000000, 0x003F07C040000000,
                          0x003E007800000003, 0x0011080000083610, 0x0011088000083211, 0x0011090000083212,
                          0x0011098000083213, 0x003E007800000002, 0x0011080080083A10, 0x0011088080083A11,
                          0x0011090080083E12, 0x0011098080083A13, 0x003E007800000005, kAdd, kMove};
  EXPECT_EQ(code(), expected);
  EXPECT_EQ(jumpList[0].source, 16u);
  EXPECT_EQ(jumpList[0].target, 15u);
  EXPECT_EQ(fixupList[0].codeIndex, 16u);
  EXPECT_EQ(state.patch.trackedIndex, 15u);
  EXPECT_EQ(state.patch.tempCount, 4u);

  // On the shader core the input in [0, 1] comes out in [-1, 1].
  Core core;
  const float in[4] = {0.75f, 0.0f, 1.0f, 0.5f};
  for (uint32_t j = 0; j < 4; ++j) core.inv->general[16 + j] = fb(in[j]);
  core.inv->general[3] = fb(1.0f);
  core.inv->general[4] = fb(2.0f);
  const Words patched = code();
  ASSERT_TRUE(core.run(Words(patched.begin(), patched.begin() + 15))) << core.fault.text;
  EXPECT_EQ(core.inv->general[16], fb(0.5f));
  EXPECT_EQ(core.inv->general[17], fb(-1.0f));
  EXPECT_EQ(core.inv->general[18], fb(1.0f));
  EXPECT_EQ(core.inv->general[19], fb(0.0f));
}

TEST_F(ScPatchEmitters, InputSequencesComputeTheirValuesOnTheCore) {
  // The exchange and the coordinate move on input record 0 (entry 32 at
  // r20, unit 3), each run alone on (0.25, 0.5, 0.75, 2).
  struct Case {
    const char* name;
    int32_t (*emit)(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t);
    uint32_t keyWord;
    float expected[4];
  } cases[] = {
      {"exchange", scEmitComponentExchange, 6, {0.5f, 0.25f, 1.0f, 2.0f}},
      {"coordinate move", scEmitCoordinateMove, 8, {0.0f, 0.25f, 0.75f, 2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = ScCompileState{};
    variant = ScCompiledShader{};
    load(0xFFFF0200, {});
    input(32, 31, 20);
    ScInputRecord r0{};
    r0.usageIndex = 3;
    records({r0});
    variant.key[c.keyWord] = 0x8;
    ASSERT_GE(c.emit(nullptr, &state, &state.patch, 0), 0);
    Core core;
    const float in[4] = {0.25f, 0.5f, 0.75f, 2.0f};
    for (uint32_t j = 0; j < 4; ++j) core.inv->general[20 + j] = fb(in[j]);
    ASSERT_TRUE(core.run(code())) << core.fault.text;
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(bf(core.inv->general[20 + j]), c.expected[j]) << j;
  }
}

TEST_F(ScPatchEmitters, FlaggedColoursAreGammaDecodedAfterTheirSampleWaits) {
  const Words inputSequence = {
      0x003F0640400CCCCD, 0x003E007800000004, 0x00270A0100000214, 0x003E007800000005, 0x00110A0080083214,
      0x003E007800000005, 0x00270A0180000214, 0x003E007800000005, 0x00270A8100000215, 0x003E007800000005,
      0x00110A8080083215, 0x003E007800000005, 0x00270A8180000215, 0x003E007800000005, 0x00270B0100000216,
      0x003E007800000005, 0x00110B0080083216, 0x003E007800000005, 0x00270B0180000216, 0x003E007800000005};
  const Words sampleSequence = {
      0x003F0640400CCCCD, 0x003E007800000004, 0x0027040100000208, 0x003E007800000005, 0x0011040080083208,
      0x003E007800000005, 0x0027040180000208, 0x003E007800000005, 0x0027048100000209, 0x003E007800000005,
      0x0011048080083209, 0x003E007800000005, 0x0027048180000209, 0x003E007800000005, 0x002705010000020A,
      0x003E007800000005, 0x001105008008320A, 0x003E007800000005, 0x002705018000020A, 0x003E007800000005};
  // A sample of unit 3 into r8 (mask 7) that ends its group, one that
  // links to the next word, and a wait with flag bit 54.
  const uint64_t sample = 0x203F840000C00204;
  const uint64_t flaggedWait = 0x007E007800000003;
  struct Case {
    uint32_t version, keyWord;
    bool tail;  // no flagged word follows: the sequence goes after the last word
  } cases[] = {{0xFFFF0200, 20, false}, {0xFFFE0200, 7, false}, {0xFFFF0200, 20, true}};
  const uint64_t jump = 0x0030000070080200;  // field 0x1800: the sequences go before it too
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << (c.tail ? " tail" : ""));
    state = ScCompileState{};
    variant = ScCompiledShader{};
    load(c.version, c.tail ? Words{sample, kAdd, kMove} : Words{kSampleU3, sample, kAdd, flaggedWait, kMove},
         128);
    if (c.keyWord == 7) saved(3) = jump;
    ScMapEntry* e = input(32, 31, 20);
    e->component[3].usage = 5;  // alpha is no colour
    ScInputRecord r0{};
    r0.usageIndex = 3;
    records({r0});
    variant.key[c.keyWord] = 0x8;
    ASSERT_EQ(scEmitGammaDecode(nullptr, &state, &state.patch, 17u << 16), 0);
    Words expected = inputSequence;
    if (c.tail) {
      expected.insert(expected.end(), {sample, kAdd, kMove});
      expected.insert(expected.end(), sampleSequence.begin(), sampleSequence.end());
    } else {
      expected.insert(expected.end(), {kSampleU3, sample, kAdd});
      expected.insert(expected.end(), sampleSequence.begin(), sampleSequence.end());
      expected.insert(expected.end(), {c.keyWord == 7 ? jump : flaggedWait, kMove});
    }
    EXPECT_EQ(code(), expected);
    EXPECT_EQ(state.patch.tempCount, 4u);
  }
  // The input sequence on the shader core: each colour component to the
  // power 2.2, alpha kept.
  Core core;
  const float in[4] = {0.5f, 0.25f, 1.0f, 0.5f};
  for (uint32_t j = 0; j < 4; ++j) core.inv->general[20 + j] = fb(in[j]);
  ASSERT_TRUE(core.run(inputSequence)) << core.fault.text;
  EXPECT_NEAR(bf(core.inv->general[20]), 0.217638f, 1e-4f);
  EXPECT_NEAR(bf(core.inv->general[21]), 0.047366f, 1e-4f);
  EXPECT_NEAR(bf(core.inv->general[22]), 1.0f, 1e-4f);
  EXPECT_EQ(core.inv->general[23], fb(0.5f));
}

TEST_F(ScPatchEmitters, TheColourOutputIsGammaEncoded) {
  const Words block = {0x003F05C03EE8BA2F, 0x003E007800000004, 0x0027041540000204, 0x0027049540000205,
                       0x0027051540000206, 0x003E007800000003, 0x0027040100000208, 0x003E007800000000,
                       0x0027048100000209, 0x003E007800000000, 0x002705010000020A, 0x003E007800000000,
                       0x003E007800000000, 0x0011040080082E08, 0x003E007800000000, 0x0011048080082E09,
                       0x003E007800000000, 0x0011050080082E0A, 0x003E007800000003, 0x0027020180000208,
                       0x003E007800000000, 0x0027028180000209, 0x003E007800000000, 0x002703018000020A,
                       0x003E007800000000};
  // Below model 4 the usage-10 output is encoded, from model 4 on entry 0
  // whatever its usage; the encoded one lies at r4-r7, the other at r16.
  struct Case {
    uint32_t version;
    uint32_t colourEntry;  // of the usage-10 output
    uint32_t encodedEntry;
  } cases[] = {{0xFFFF0300, 1, 1}, {0xFFFF0400, 0, 0}, {0xFFFF0400, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.colourEntry);
    state = ScCompileState{};
    load(c.version, {kAdd});
    output(c.colourEntry, 10, 0, c.colourEntry == c.encodedEntry ? 4 : 16);
    output(1 - c.colourEntry, 0, 0, c.colourEntry == c.encodedEntry ? 16 : 4);
    state.patch.maxOutputRegister = 7;  // the scratch vector S = 2
    state.patch.tempCount = 2;
    ASSERT_EQ(scEmitGammaEncode(nullptr, &state, &state.patch, 13u << 16), 0);
    Words expected = {kAdd};
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(code(), expected);
    EXPECT_EQ(state.patch.tempCount, 3u);
  }
  Core core;
  const float in[3] = {0.5f, 0.25f, 1.0f};
  for (uint32_t j = 0; j < 3; ++j) core.inv->general[4 + j] = fb(in[j]);
  ASSERT_TRUE(core.run(block)) << core.fault.text;
  EXPECT_NEAR(bf(core.inv->general[4]), 0.729740f, 1e-4f);
  EXPECT_NEAR(bf(core.inv->general[5]), 0.532521f, 1e-4f);
  EXPECT_NEAR(bf(core.inv->general[6]), 1.0f, 1e-4f);
}

TEST_F(ScPatchEmitters, FlaggedSamplesAndInputsAreConvertedFromYCbCr) {
  const Words constants = {0x003F06403F95A025, 0x003F06C03FCD17B6, 0x003F0740BF5FCBBB, 0x003F07C000000000,
                           0x003F08403F95A025, 0x003F08C0BF50EF9C, 0x003F09403F081B5F, 0x003F09C0BEC95E58,
                           0x003F0A403F95A025, 0x003F0AC000000000, 0x003F0B40BF8AF5EE, 0x003F0BC040019BEC};
  const Words signedConstants = {0x003F0C40BF000000, 0x003F0CC040000000, 0x003F0D40BF000000, 0x003F0DC040000000};
  // The matrix on the sample's r8-r10 in place, constants at 12-25 and
  // scratch at 28-31; its first word waits for the sample (bit 54).
  const Words inPlace = {0x80510E0080083E08, 0x80110E0100083209, 0x00110E010008360A, 0x80110E8080084E08,
                         0x80110E8100084209, 0x00110E810008460A, 0x80110F8080085E08, 0x80110F8100085209,
                         0x00110F810008560A, 0x00110E0040083A1C, 0x003E007800000001, 0x00110E8040084A1D,
                         0x003E007800000002, 0x00110F8040085A1F, 0x003E007800000003, 0x002704150000021C,
                         0x002704950000021D, 0x002705150000021F, 0x003E007800000005};
  const Words signedTail = {0x0011040000086A08, 0x0011048000086209, 0x001105000008620A, 0x003E007800000003,
                            0x0011040080086E08, 0x0011048080086609, 0x001105008008660A, 0x003E007800000005};
  const uint64_t sample = 0x203F840000C00204;  // unit 3 into r8, mask 7
  struct Case {
    const char* name;
    uint32_t origin;
    uint64_t sample, copied;
    bool signedRange;
    Words sequence;
  } cases[] = {
      {"components 0-2 in place", 0, sample, sample, false, inPlace},
      {"option value 14 takes the signed flag from bit 33", 14, sample | uint64_t{1} << 33, sample, true, inPlace},
      // Component 1 alone: the sample is redirected to r32 and the results
      // move back.
      {"gathered", 0, 0x003F040000C00204, 0x203F900000C00204, false,
       {0x80510E0080083E20, 0x80110E0100083221, 0x00110E0100083622, 0x80110E8080084E20, 0x80110E8100084221,
        0x00110E8100084622, 0x80110F8080085E20, 0x80110F8100085221, 0x00110F8100085622, 0x00110E0040083A1C,
        0x003E007800000001, 0x00110E8040084A1D, 0x003E007800000002, 0x00110F8040085A1F, 0x003E007800000003,
        0x002710150000021C, 0x002710950000021D, 0x002711150000021F, 0x003E007800000005, 0x0027049500000221,
        0x003E007800000005}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = ScCompileState{};
    variant = ScCompiledShader{};
    host.options.programOrigin = c.origin;
    load(0xFFFF0200, {kAdd, c.sample, kSampleU4, kMove}, 128);
    variant.key[5] = 0x8;
    jumps({{3, 1}});
    state.patch.trackedIndex = 1;
    ASSERT_EQ(scEmitYuvToRgb(nullptr, &state, &state.patch, 2u << 16), 0);
    Words expected = constants;
    if (c.origin == 14) expected.insert(expected.end(), signedConstants.begin(), signedConstants.end());
    const uint32_t at = static_cast<uint32_t>(expected.size());
    expected.push_back(kAdd);
    expected.push_back(c.copied);
    expected.insert(expected.end(), c.sequence.begin(), c.sequence.end());
    if (c.signedRange) expected.insert(expected.end(), signedTail.begin(), signedTail.end());
    expected.push_back(kSampleU4);
    expected.push_back(kMove);
    EXPECT_EQ(code(), expected);
    EXPECT_EQ(jumpList[0].source, expected.size() - 1);
    EXPECT_EQ(jumpList[0].target, at + 1) << "a jump to the sample lands on it";
    EXPECT_EQ(state.patch.trackedIndex, expected.size() - 3) << "the last word of the sample's sequence";
    EXPECT_EQ(state.patch.tempCount, 9u);
  }
}

TEST_F(ScPatchEmitters, ASignedInputIsConvertedWithTheSignedConstants) {
  load(0xFFFF0200, {kAdd}, 128);
  input(32, 31, 20);
  ScInputRecord r0{};
  r0.flags = 0x41;
  r0.usageIndex = 3;
  records({r0});
  variant.key[5] = 0x8;
  ASSERT_EQ(scEmitYuvToRgb(nullptr, &state, &state.patch, 2u << 16), 0);
  const Words words = code();
  ASSERT_EQ(words.size(), 16u + 28u + 1u);
  EXPECT_EQ(words[15], 0x003F0DC040000000u) << "16 constants";
  const Words sequence = {0x80110E0080083E14, 0x80110E0100083215, 0x00110E0100083616, 0x80110E8080084E14,
                          0x80110E8100084215, 0x00110E8100084616, 0x80110F8080085E14, 0x80110F8100085215,
                          0x00110F8100085616, 0x00110E0040083A1C, 0x003E007800000001, 0x00110E8040084A1D,
                          0x003E007800000002, 0x00110F8040085A1F, 0x003E007800000003, 0x00270A150000021C,
                          0x00270A950000021D, 0x00270B150000021F, 0x003F0BC03F800000, 0x003E007800000005,
                          0x00110A0000086A14, 0x00110A8000086215, 0x00110B0000086216, 0x003E007800000003,
                          0x00110A0080086E14, 0x00110A8080086615, 0x00110B0080086616, 0x003E007800000005};
  EXPECT_EQ(Words(words.begin() + 16, words.begin() + 44), sequence);
  EXPECT_EQ(words[44], kAdd);
}

TEST_F(ScPatchEmitters, FlaggedUnitsGetTheirSequenceWithItsVectorFilledAtDrawTime) {
  const Words prologue = {0x003F06403B000000, 0x003F06C03B000000, 0x003F074000000000, 0x003F07C000000000};
  const Words onInput = {0x003F0AC000000000, 0x003F0B4000000000, 0x003F0BC000000000, 0x003E007800000003,
                         0x00110A8004085614, 0x00110B0004085A15, 0x00110B8004085E16, 0x003E007800000004,
                         0x00110A800A085A15, 0x003E007800000005, 0x00110A8008085E15, 0x003E007800000005,
                         0x00110A8004083215, 0x003E007800000005, 0x0010038D80083A15, 0x003E00780000000F,
                         0x0020039780000007};
  const Words onSample = {0x003F0AC000000000, 0x003F0B4000000000, 0x003F0BC000000000, 0x003E007800000003,
                          0x00510A8004085608, 0x00510B0004085A09, 0x00510B8004085E0A, 0x003E007800000004,
                          0x00110A800A085A15, 0x003E007800000005, 0x00110A8008085E15, 0x003E007800000005,
                          0x00110A8004083215, 0x003E007800000005, 0x0010038D80083A15, 0x003E00780000000F,
                          0x0020039780000007};
  // Unit 1 (key bit 10) sampled into r8 and carried by a signed input at
  // r20; unit 2 is not flagged.
  const uint64_t sample = 0x003F040000400204;
  const uint64_t other = 0x003F040000800204;
  load(0xFFFF0200, {kAdd, sample, other, kMove}, 128);
  input(32, 31, 20);
  ScInputRecord r0{};
  r0.flags = 0x41;
  r0.usageIndex = 1;
  records({r0});
  variant.key[0] = 0x500;
  ScStateFixup slots[2] = {};
  variant.stateFixups = slots;
  state.patch.fixupCount = 2;
  ASSERT_EQ(scEmitUnitStateSequence(nullptr, &state, &state.patch, 4u << 16), 0);
  Words expected = prologue;
  expected.insert(expected.end(), onInput.begin(), onInput.end());
  expected.push_back(kAdd);
  expected.push_back(0x203F840000400204);  // result kind 3, bit 61
  expected.insert(expected.end(), onSample.begin(), onSample.end());
  expected.push_back(other);
  expected.push_back(kMove);
  Words patched = code();
  EXPECT_EQ(patched, expected);
  EXPECT_EQ(state.patch.tempCount, 7u);
  ASSERT_EQ(variant.stateFixupCount, 2u);
  const ScStateFixup wanted[2] = {{16, 4, 3, 0, 1, 1}, {16, 23, 3, 0, 1, 0}};
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(&slots[i], &wanted[i], sizeof(ScStateFixup)), 0)
        << slots[i].sourceMask << " " << slots[i].codeIndex << " " << slots[i].wordCount << " " << slots[i].moved
        << " " << slots[i].unit << " " << slots[i].component;
  }
  // At draw time the unit's vector fills the literals, expanded to the
  // signed range for the signed input.
  const float vectors[8] = {0, 0, 0, 0, 0.25f, 0.75f, 1.0f, 0.5f};
  ScFinalizeContext fc{};
  fc.unitVectors = vectors;
  variant.code = patched.data();
  variant.codeBytes = static_cast<uint32_t>(patched.size() * 8);
  variant.compileState = &state;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  const uint32_t values[6] = {fb(-0.5f), fb(0.5f), fb(1.0f), fb(0.25f), fb(0.75f), fb(1.0f)};
  const uint32_t at[6] = {4, 5, 6, 23, 24, 25};
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(static_cast<uint32_t>(patched[at[i]]), values[i]) << at[i];
    EXPECT_EQ(patched[at[i]] >> 32, expected[at[i]] >> 32) << at[i];
  }
  variant.code = nullptr;
  variant.stateFixups = nullptr;
}

TEST_F(ScPatchEmitters, AUnitSequenceWithoutRoomForItsFixupFails) {
  load(0xFFFF0200, {0x003F040000400204}, 64);
  variant.key[0] = 0x400;
  ScStateFixup slot{};
  variant.stateFixups = &slot;
  state.patch.fixupCount = 0;
  EXPECT_LT(scEmitUnitStateSequence(nullptr, &state, &state.patch, 4u << 16), 0);
  EXPECT_EQ(variant.stateFixupCount, 0u);
  variant.stateFixups = nullptr;
}

TEST_F(ScPatchEmitters, ANewInputAfterTheCoordinatesDiscardsAtTheEnd) {
  struct Case {
    const char* name;
    int32_t (*emit)(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t);
    uint32_t low;
    Words before, after, discard;
    uint32_t outputShifted;
  } cases[] = {
      // Slot 3: the lowest texture-coordinate input is at r4.
      {"slot 3", scEmitNewInputDiscard, 4, {kAdd, kMove}, {0x0011048000082203, 0x002701150000020B},
       {0x003F02C03F000000, 0x003F034000000000, 0x003E007800000004, 0x0011020004081604, 0x003E007800000005,
        0x0010030D80081A04, 0x003E007800000005, 0x001603A000001C06, 0x003E00780000000F, 0x0020039780000007},
       0},
      // Slot 6: only the marked input at r16 that the program reads counts.
      {"slot 6", scEmitMarkedInputDiscard, 16, {kAdd, 0x00270A1500000211}, {kAdd, 0x00270C1500000215},
       {0x003F08C03F000000, 0x003F094000000000, 0x003E007800000004, 0x0011080004084610, 0x003E007800000005,
        0x0010030D80084A10, 0x003E007800000005, 0x001603A000001C06, 0x003E00780000000F, 0x0020039780000007},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = ScCompileState{};
    variant = ScCompiledShader{};
    load(0xFFFF0200, c.before);
    state.options = &host.options;
    input(0, 5, 0);
    input(1, 31, 4)->component[0].flags |= 0x20;  // no input record: slot 6 skips it
    input(32, 31, 12);                            // read, not marked
    input(33, 31, 16)->component[0].flags |= 0x20;
    ScInputRecord read{};
    read.flags = 0x21;
    records({read, read});
    output(0, 0, 0, 0);
    output(1, 10, 1, 20);
    state.patch.inputCount = 5;
    state.patch.tempCount = 6;
    ASSERT_EQ(c.emit(nullptr, &state, &state.patch, 0), 0);
    Words expected = c.after;
    expected.insert(expected.end(), c.discard.begin(), c.discard.end());
    EXPECT_EQ(code(), expected);
    EXPECT_EQ(state.outputMap.entries[0]->component[0].link, 0) << "below the new input";
    EXPECT_EQ(state.outputMap.entries[1]->component[0].link, 24);
    // The new input is the chip's to fill: usage 31 in the first free entry
    // from 32 on (34, usage index 2), flags 0x13 (0x33 marked); the inputs
    // at and above it moved up one vector with the program's registers.
    ASSERT_TRUE(state.inputMap.header.presence >> 34 & 1);
    for (uint32_t k = 0; k < 4; ++k) {
      const ScMapComponent& f = state.inputMap.entries[34]->component[k];
      EXPECT_EQ(f.flags, c.outputShifted ? 0x833u : 0x813u);
      EXPECT_EQ(f.usage, 31u);
      EXPECT_EQ(f.link, static_cast<int32_t>(c.low + k));
    }
    const std::vector<int32_t> links = {
        state.inputMap.entries[0]->component[0].link, state.inputMap.entries[1]->component[0].link,
        state.inputMap.entries[32]->component[0].link, state.inputMap.entries[33]->component[0].link};
    const std::vector<int32_t> moved = c.low == 4 ? std::vector<int32_t>{0, 8, 16, 20} : std::vector<int32_t>{0, 4, 12, 20};
    EXPECT_EQ(links, moved);
    EXPECT_EQ(state.patch.registerShift, 4u);
    EXPECT_EQ(state.patch.shiftBase, c.low);
    EXPECT_EQ(state.patch.inputCount, 6u);
    EXPECT_EQ(state.patch.tempCount, 7u);
    EXPECT_EQ(state.patch.outputShifted, c.outputShifted);
  }
  // The new input goes at the coordinates in entry 0, or after all inputs
  // when there are none.
  const struct {
    uint32_t usage;
    int32_t reg;
    uint32_t low;
  } places[] = {{31, 8, 8}, {5, 8, 12}, {31, 0, 0}};
  for (const auto& c : places) {
    SCOPED_TRACE(testing::Message() << c.usage << " at r" << c.reg);
    state = ScCompileState{};
    load(0xFFFF0200, {kAdd});
    state.options = &host.options;
    input(0, c.usage, c.reg);
    state.patch.inputCount = 3;
    ASSERT_EQ(scEmitNewInputDiscard(nullptr, &state, &state.patch, 3u << 16), 0);
    EXPECT_EQ(state.patch.shiftBase, c.low);
  }
  // With every entry from 32 on taken there is no place for the new input:
  // out of memory, the program as it was.
  state = ScCompileState{};
  load(0xFFFF0200, {kAdd});
  state.options = &host.options;
  for (uint32_t e = 32; e < kScInputMapEntries; ++e) input(e, 10, static_cast<int32_t>(4 * (e - 32)));
  state.patch.inputCount = 17;
  EXPECT_EQ(scEmitNewInputDiscard(nullptr, &state, &state.patch, 3u << 16), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(code(), Words{kAdd});
  EXPECT_EQ(state.inputMap.entries[48]->component[0].link, 64) << "the inputs stay where they were";
  // Registers past 63 move with their whole 8-bit fields.
  state = ScCompileState{};
  load(0xFFFF0200, {0x0027209500000241});  // r65 = r65
  state.options = &host.options;
  state.patch.inputCount = 1;
  state.patch.tempCount = 20;
  ASSERT_EQ(scEmitNewInputDiscard(nullptr, &state, &state.patch, 3u << 16), 0);
  EXPECT_EQ(code()[0], 0x0027229500000245u) << "r69 = r69";
}

TEST_F(ScPatchEmitters, UnderOptionValue14TheNewInputDiscardsGoInFront) {
  host.options.programOrigin = 14;
  // The coordinate discard: the new input at r0, every register above it
  // (the inputs with the program) one vector up.
  load(0xFFFF0200, {kAdd});
  input(0, 31, 0);
  output(0, 10, 0, 8);
  jumps({{0, 0}});
  fixups({{64, 0, 1, 0, 0, 0}});
  state.patch.inputCount = 1;
  state.patch.trackedIndex = 0;
  const uint32_t blocks = static_cast<uint32_t>(host.live.size());
  ASSERT_EQ(scEmitNewInputDiscard(nullptr, &state, &state.patch, 3u << 16), 0);
  EXPECT_EQ(code(), (Words{0x003F01C036000000, 0x003E007800000005, 0x0011000000080203, 0x003E007800000005,
                           0x003E8029E3C00200, 0x003E007C00000005, 0x003F00C03F000000, 0x003F014000000000,
                           0x003E007800000004, 0x0051000004080600, 0x003E007800000005, 0x0010030D80080A00,
                           0x003E007800000005, 0x001603A000001C06, 0x0011048000082207}));
  EXPECT_EQ(state.inputMap.entries[0]->component[0].link, 4);
  EXPECT_EQ(state.outputMap.entries[0]->component[0].link, 12);
  EXPECT_EQ(jumpList[0].source, 14u);
  EXPECT_EQ(fixupList[0].codeIndex, 14u);
  EXPECT_EQ(state.patch.trackedIndex, 14u);
  EXPECT_EQ(state.patch.inputCount, 2u);
  EXPECT_EQ(state.patch.tempCount, 4u);
  EXPECT_EQ(state.patch.shiftBase, 0u);
  EXPECT_EQ(state.patch.registerShift, 4u);
  EXPECT_EQ(host.live.size(), blocks) << "the scratch block went back";

  // The marked-input discard: the new input after the colour inputs (and
  // the fog input when the options carry it).
  const Words after8 = {0x003E8429E3C00208, 0x003E007C00000005, 0x003F04C03F000000, 0x003F054000000000,
                        0x003E007800000004, 0x0051040004082608, 0x003E007800000005, 0x0010030D80082A08,
                        0x003E007800000005, 0x001603A000001C06, kAdd, 0x0027089500000212};
  struct Case {
    uint8_t optionFlags;
    uint32_t low;
  } cases[] = {{0, 8}, {0x4, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low);
    state = ScCompileState{};
    host.options.flags = c.optionFlags;
    load(0xFFFF0200, {kAdd, 0x002706950000020E});  // r13 = r14 last
    input(0, 10, 4);
    input(1, 30, 0);
    input(2, 31, 8);
    input(3, 11, 12);
    state.patch.inputCount = 4;
    state.patch.tempCount = 5;
    ASSERT_EQ(scEmitMarkedInputDiscard(nullptr, &state, &state.patch, 6u << 16), 0);
    if (c.low == 8) EXPECT_EQ(code(), after8);
    EXPECT_EQ(state.patch.shiftBase, c.low);
    EXPECT_EQ(static_cast<uint32_t>(code()[0]) & 0xFF, c.low) << "the prologue reads the new input";
    EXPECT_EQ(state.inputMap.entries[0]->component[0].link, 4);
    EXPECT_EQ(state.inputMap.entries[2]->component[0].link, c.low == 8 ? 12 : 8);
    EXPECT_EQ(state.inputMap.entries[3]->component[0].link, c.low == 8 ? 16 : 12);
    EXPECT_EQ(state.patch.words, 12u);
    EXPECT_EQ(state.patch.outputShifted, 0u) << "only the epilogue form marks the outputs";
  }
  // Without colour inputs the new input goes first.
  state = ScCompileState{};
  host.options.flags = 0;
  load(0xFFFF0200, {kAdd});
  input(0, 31, 0);
  ASSERT_EQ(scEmitMarkedInputDiscard(nullptr, &state, &state.patch, 6u << 16), 0);
  EXPECT_EQ(state.inputMap.entries[0]->component[0].link, 4);
  // A failed scratch block leaves the program as it was.
  load(0xFFFF0200, {kAdd});
  host.failAt = host.requests + 1;
  EXPECT_EQ(scEmitNewInputDiscard(nullptr, &state, &state.patch, 3u << 16), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
  EXPECT_EQ(code(), Words{kAdd});
}

TEST_F(ScPatchEmitters, APositionDiscardPrologueGoesInFrontOfTheProgram) {
  // The position input at r4, the first free temporary vector at r12.
  const Words prologue = {0x003F07403D000000, 0x003F07C03F000000, 0x003E007800000004, 0x0011060080083A04,
                          0x0011068080083A05, 0x003E007800000005, 0x003E8629E3C0020C, 0x003F074000000000,
                          0x0051060004083E0C, 0x003E007800000005, 0x0010030D80083A0C, 0x003E007800000005,
                          0x001603A000001C06, 0x003E00780000000F, 0x0020039780000007};
  load(0xFFFF0200, {kAdd, kMove});
  input(0, 5, 0);
  input(1, 0, 4);
  jumps({{1, 0}});
  fixups({{64, 1, 1, 0, 0, 0}});
  state.patch.trackedIndex = 1;
  const uint32_t blocks = static_cast<uint32_t>(host.live.size());
  ASSERT_EQ(scEmitPositionDiscardPrologue(nullptr, &state, &state.patch, 5u << 16), 0);
  Words expected = prologue;
  expected.push_back(kAdd);
  expected.push_back(kMove);
  EXPECT_EQ(code(), expected);
  EXPECT_EQ(jumpList[0].source, 16u);
  EXPECT_EQ(jumpList[0].target, 15u);
  EXPECT_EQ(fixupList[0].codeIndex, 16u);
  EXPECT_EQ(state.patch.trackedIndex, 16u);
  EXPECT_EQ(state.patch.inputCount, 0u) << "no input added";
  EXPECT_EQ(state.patch.tempCount, 4u) << "its scratch vector counts";
  EXPECT_EQ(host.live.size(), blocks) << "the scratch block went back";
  EXPECT_EQ(host.badTags, 0u);

  // A failed scratch block leaves the program as it was.
  load(0xFFFF0200, {kAdd});
  host.failAt = host.requests + 1;
  EXPECT_EQ(scEmitPositionDiscardPrologue(nullptr, &state, &state.patch, 5u << 16), static_cast<int32_t>(0x8007000E));
  host.failAt = 0;
  EXPECT_EQ(code(), Words{kAdd});
}

TEST_F(ScPatchEmitters, WithoutAPositionInputTheDiscardPrologueReadsANewInput) {
  // The interpolated inputs end at r8-r11: the new input takes r12, the
  // temporaries from r12 move up one vector and the scratch vector is r24.
  const Words prologue = {0x003F0D403D000000, 0x003F0DC03F000000, 0x003E007800000004, 0x00110C0080086A0C,
                          0x00110C8080086A0D, 0x003E007800000005, 0x003E8C29E3C00218, 0x003F0D4000000000,
                          0x00510C0004086E18, 0x003E007800000005, 0x0010030D80086A18, 0x003E007800000005,
                          0x001603A000001C06, 0x003E00780000000F, 0x0020039780000007};
  constexpr uint64_t kMoveHigh = 0x002706950000020E;  // r13 = r14
  load(0xFFFF0200, {kAdd, kMoveHigh});
  input(0, 10, 0);                     // the colour: not placed by the interpolator
  input(1, 20, 4)->component[0].flags |= 0x20;
  input(2, 21, 8);
  output(0, 10, 0, 16);
  state.patch.inputCount = 3;
  state.patch.tempCount = 5;
  jumps({{1, 0}});
  ASSERT_EQ(scEmitPositionDiscardPrologue(nullptr, &state, &state.patch, 5u << 16), 0);
  Words expected = prologue;
  expected.push_back(kAdd);
  expected.push_back(0x0027089500000212);  // r17 = r18
  EXPECT_EQ(code(), expected);
  EXPECT_EQ(jumpList[0].source, 16u);
  EXPECT_EQ(state.outputMap.entries[0]->component[0].link, 20) << "the colour output moved up";
  EXPECT_EQ(state.patch.inputCount, 4u);
  EXPECT_EQ(state.patch.tempCount, 7u) << "the new input and the scratch vector";
  EXPECT_EQ(state.patch.registerShift, 4u);
  EXPECT_EQ(state.patch.shiftBase, 12u);
  EXPECT_EQ(state.patch.prologueAdded, 1u);
  // The new input is the program's position input, in the first free entry:
  // the linkage gives it the window position.
  ASSERT_TRUE(state.special.flags & kScSpecialPositionInput);
  EXPECT_EQ(state.special.positionInputEntry, 3u);
  ASSERT_TRUE(state.inputMap.header.presence >> 3 & 1);
  for (uint32_t c = 0; c < 4; ++c) {
    EXPECT_EQ(state.inputMap.entries[3]->component[c].usage, 0u) << c;
    EXPECT_EQ(state.inputMap.entries[3]->component[c].link, static_cast<int32_t>(12 + c)) << c;
  }

  // Which inputs the new one follows.
  struct Case {
    const char* name;
    uint32_t entry, usage;
    uint16_t flags;
    uint32_t recordFlags;
    uint32_t low;
  } cases[] = {
      {"flagged interpolated", 0, 20, 0x20, 0, 24},    {"unflagged interpolated", 0, 20, 0, 0, 8},
      {"usage 21 unflagged", 0, 21, 0, 0, 24},         {"flagged face", 0, 29, 0x20, 0, 24},
      {"unflagged face", 0, 29, 0, 0, 8},              {"flagged sample index", 0, 32, 0x20, 0, 24},
      {"read coordinate record", 32, 31, 0, 0x20, 24}, {"unread coordinate record", 32, 31, 0, 0x1, 8},
      {"colour", 0, 10, 0x20, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = ScCompileState{};
    load(0xFFFF0200, {kAdd});
    input(c.entry, c.usage, 20)->component[0].flags |= c.flags;
    records({ScInputRecord{c.recordFlags, 0, 0, 31, 32, 0, 0, {}}});
    state.patch.inputCount = 2;
    ASSERT_EQ(scEmitPositionDiscardPrologue(nullptr, &state, &state.patch, 5u << 16), 0);
    EXPECT_EQ(state.patch.shiftBase, c.low);
    EXPECT_EQ(static_cast<uint32_t>(code()[3]) & 0xFF, c.low) << "the compare reads the new input";
  }
}

// A model-4 program's new window position goes where the linkage puts
// the window position of such a program: in place of its divisor entry
// (whose read component then gets the position's w), else after the
// interpolated inputs and before the flat ones, which move up one vector.
// Another model keeps the placement after the divisor. The program is
// r5 = r3 + r4.
TEST_F(ScPatchEmitters, AModel4ProgramsNewWindowPositionTakesTheLinkagesPlace) {
  constexpr uint64_t kCopyW = 0x0027021500000207;  // r4 = r7
  constexpr uint64_t kWait5 = 0x003E007800000005;
  constexpr uint64_t kAddMoved = 0x0011048000082203;  // r9 = r3 + r8
  struct Case {
    const char* name;
    uint32_t version;
    bool divisor;    // the divisor entry at r4, its component 0 read
    int32_t flat;    // the flat input's register, -1 none
    uint32_t inputs;
    uint32_t position;
    int32_t flatAfter;
    Words tail;  // the words after the discard block
    uint32_t inputsAfter, tempsAfter;
  } cases[] = {
      {"the divisor entry's place", 0xFFFF0400, true, 8, 3, 4, 8, {kCopyW, kWait5, kAdd}, 3, 4},
      {"before a flat input", 0xFFFF0400, false, 4, 2, 4, 8, {kAddMoved}, 3, 5},
      {"after every input", 0xFFFF0400, false, -1, 1, 4, -1, {kAddMoved}, 2, 5},
      {"another model: after the divisor", 0xFFFF0300, true, -1, 2, 8, -1, {kAdd}, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = ScCompileState{};
    load(c.version, {kAdd});
    input(0, 27, 0)->component[0].flags |= 0x20;
    if (c.divisor) {
      ScMapEntry* d = input(48, 32, 4);
      d->component[0].flags |= 0x20;
      for (uint32_t k = 1; k < 4; ++k) d->component[k] = {0, 0, 56, 0, 0, 4 + int32_t(k)};
    }
    if (c.flat >= 0) input(1, 28, c.flat);
    state.patch.inputCount = c.inputs;
    ASSERT_EQ(scEmitPositionDiscardPrologue(nullptr, &state, &state.patch, 5u << 16), 0);
    const Words words = code();
    ASSERT_EQ(words.size(), 15 + c.tail.size());
    EXPECT_EQ(static_cast<uint32_t>(words[3]) & 0xFF, c.position) << "the compare reads the window position";
    EXPECT_EQ(Words(words.begin() + 15, words.end()), c.tail);
    const ScMapEntry* position = state.inputMap.entries[state.special.positionInputEntry];
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->component[0].usage, 0u);
    EXPECT_EQ(position->component[0].link, static_cast<int32_t>(c.position));
    if (c.flat >= 0) EXPECT_EQ(state.inputMap.entries[1]->component[0].link, c.flatAfter);
    EXPECT_EQ(state.inputMap.entries[0]->component[0].link, 0);
    EXPECT_EQ(state.patch.inputCount, c.inputsAfter);
    EXPECT_EQ(state.patch.tempCount, c.tempsAfter);
  }
}

TEST_F(ScPatchEmitters, ThePixelValueDiscardPrologueInlinesTheValuesUnderAFixup) {
  // The position at r4, the scratch vector r12-r15; the two pixel values
  // 0.25 and 0.75 in the literal words 0 and 1.
  const Words prologue = {0x003F06C03E800000, 0x003F07403F400000, 0x003F07C000000000, 0x003E007800000004,
                          0x0011068004083604, 0x0011070004083A05, 0x003E007800000004, 0x00270614A000020D,
                          0x00270694A000020E, 0x00270714A000020F, 0x003E007800000005, 0x6E3F822003C0020C,
                          0x003F07403F000000, 0x003E007800000005, 0x0051020004083A04, 0x003E007800000005,
                          0x0010030D80083E04, 0x003E007800000005, 0x001603A000001C06, 0x003E00780000000F,
                          0x0020039780000007};
  const float values[2] = {0.25f, 0.75f};
  ScFinalizeContext fc{};
  fc.pixelValues = values;
  load(0xFFFF0200, {kAdd, kMove});
  input(1, 0, 4);
  fixups({{64, 1, 1, 0, 0, 0}, {}});
  variant.stateFixupCount = 1;
  state.patch.fixupCount = 2;
  state.patch.trackedIndex = 0;
  ASSERT_EQ(scEmitStateValueDiscardPrologue(&fc, &state, &state.patch, 8u << 16), 0);
  Words expected = prologue;
  expected.push_back(kAdd);
  expected.push_back(kMove);
  EXPECT_EQ(code(), expected);
  ASSERT_EQ(variant.stateFixupCount, 2u);
  EXPECT_EQ(fixupList[0].codeIndex, 22u) << "the earlier fixup moved with its word";
  const ScStateFixup& f = variant.stateFixups[1];
  EXPECT_EQ(f.sourceMask, 256u);
  EXPECT_EQ(f.codeIndex, 0u);
  EXPECT_EQ(f.wordCount, 2u) << "the two literal words, not the literal 0 after them";
  EXPECT_EQ(state.patch.trackedIndex, 21u);
  EXPECT_EQ(state.patch.tempCount, 4u);
  EXPECT_EQ(state.patch.inputCount, 0u);

  // Without room for its fixup the program stays as it was.
  load(0xFFFF0200, {kAdd});
  input(1, 0, 4);
  variant.stateFixupCount = 2;
  EXPECT_LT(scEmitStateValueDiscardPrologue(&fc, &state, &state.patch, 8u << 16), 0);
  EXPECT_EQ(code(), Words{kAdd});
}

// Fog of the output form: the factor exp2(z x -d log2 e) = e^(-d z) goes
// into a new output of usage 12; the density reaches the block through the
// draw-time fixup.
TEST_F(ScPatchEmitters, FogWritesTheFactorOfThePositionDepthIntoAnOutputOfItsOwn) {
  load(0xFFFF0200, {kAdd});
  input(0, 0, 0);
  variant.key[0] = 1u << 28;  // exponential fog
  fixups({{}});
  variant.stateFixupCount = 0;
  state.patch.fixupCount = 1;
  ASSERT_EQ(scEmitPixelFog(nullptr, &state, &state.patch, 20u << 16), 0);
  EXPECT_EQ(code(), (Words{kAdd, 0x003F084000000000, 0x003E007800000005, 0x0011080080084202, 0x003E007800000005,
                           0x0027068180000210}));
  ScMapEntry* fog = state.outputMap.entries[0];
  ASSERT_NE(fog, nullptr);
  EXPECT_EQ(fog->component[0].usage, 12u);
  EXPECT_EQ(fog->component[0].link, 12);
  EXPECT_EQ(fog->component[0].flags, 0x23);
  EXPECT_EQ(state.special.outputs[1].entry, 0u) << "recorded as the usage-12 output";
  EXPECT_EQ(state.special.outputs[1].component, 1u);
  EXPECT_EQ(state.patch.outputCount, 1u);
  EXPECT_EQ(state.patch.tempCount, 5u) << "the output and the constant vector";
  ASSERT_EQ(variant.stateFixupCount, 1u);
  EXPECT_EQ(fixupList[0].sourceMask, 0x100000u);
  EXPECT_EQ(fixupList[0].codeIndex, 1u);
  EXPECT_EQ(fixupList[0].wordCount, 1u);

  // The draw's density into the literal, then the block on the core.
  host.options.programOrigin = 14;
  const float density = 0.5f;
  ScFinalizeContext fc{};
  fc.fogDensity = &density;
  variant.code = area.data() + state.patch.budget;
  variant.codeBytes = state.patch.words * 8;
  variant.compileState = &state;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  variant.code = nullptr;
  Core core;
  core.inv->general[2] = fb(2.0f);
  ASSERT_TRUE(core.run(code()));
  EXPECT_NEAR(bf(core.inv->general[13]), std::exp(-1.0f), 1e-5f);
  scReturnMapItem(host.mapPool, fog);
  state.outputMap.entries[0] = nullptr;
}

// With the position at r0-r3, the target at r4-r7 and the constants from
// r8 on, every block stands as the fog tables give it.
TEST_F(ScPatchEmitters, EachFogModeWritesItsBlockWordForWord) {
  const Words colour1 = {
      0x003F044000000000, 0x003F04C000000000, 0x003F06C000000000, 0x003F074000000000,
      0x003F07C000000000, 0x003F064000000000, 0x003E007800000000, 0x0011040004082202,
      0x003E007800000000, 0x0011020004083604, 0x0011028004083A05, 0x0011030004083E06,
      0x0011038004083207, 0x003E007800000000, 0x0011040080082608, 0x003E007800000005,
      0x0027040180000208, 0x003E007800000005, 0x0027051500000208, 0x0011028080082205,
      0x0011030080082206, 0x0011038080082207, 0x003E007800000002, 0x0011020080082A04,
      0x0011028000083A05, 0x0011030000083E06, 0x0011038000083207, 0x003E007800000002,
      0x0011020000083604,
  };
  const Words colour2 = {
      0x003F044000000000, 0x003F04C000000000, 0x003F06C000000000, 0x003F074000000000,
      0x003F07C000000000, 0x003F064000000000, 0x003E007800000000, 0x0011040004082202,
      0x003E007800000000, 0x0011020004083604, 0x0011028004083A05, 0x0011030004083E06,
      0x0011038004083207, 0x003E007800000000, 0x0011040080082208, 0x003E007800000005,
      0x0011040080082608, 0x003E007800000005, 0x0027040180000208, 0x003E007800000005,
      0x0027051500000208, 0x0011028080082205, 0x0011030080082206, 0x0011038080082207,
      0x003E007800000002, 0x0011020080082A04, 0x0011028000083A05, 0x0011030000083E06,
      0x0011038000083207, 0x003E007800000002, 0x0011020000083604,
  };
  const Words colour3 = {
      0x003F044000000000, 0x003F04C000000000, 0x003F06C000000000, 0x003F074000000000,
      0x003F07C000000000, 0x003F064000000000, 0x003E007800000000, 0x0011040004080A08,
      0x003E007800000000, 0x0011020004083604, 0x0011028004083A05, 0x0011030004083E06,
      0x0011038004083207, 0x003E007800000000, 0x0011040080082608, 0x003E007800000005,
      0x0027051500000208, 0x0011028080082205, 0x0011030080082206, 0x0011038080082207,
      0x003E007800000002, 0x0011020080082A04, 0x0011028000083A05, 0x0011030000083E06,
      0x0011038000083207, 0x003E007800000002, 0x0011020000083604,
  };
  const Words output1 = {
      0x003F044000000000, 0x003E007800000005, 0x0011040080082202, 0x003E007800000005,
      0x0027028180000208,
  };
  const Words output2 = {
      0x003F044000000000, 0x0011048080080A02, 0x003E007800000005, 0x0011040080082608,
      0x003E007800000005, 0x0027028180000208,
  };
  const Words output3 = {
      0x003F044000000000, 0x003F04C000000000, 0x003F064000000000, 0x003F02C000000000,
      0x003E007800000004, 0x0010008E00083202, 0x0011040004080A08, 0x003E007800000005,
      0x00110400C0082608, 0x003E007800000005, 0x0007028080082205,
  };
  struct Case {
    uint32_t flags;
    const Words* block;
    uint32_t constants, fixupWords;
  } cases[] = {
      {1u << 28 | 1u << 27, &colour1, 2, 6}, {2u << 28 | 1u << 27, &colour2, 2, 6},
      {3u << 28 | 1u << 27, &colour3, 2, 6}, {1u << 28, &output1, 1, 1},
      {2u << 28, &output2, 1, 1},            {3u << 28, &output3, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    state = ScCompileState{};
    load(0xFFFF0200, {kMove});
    state.patch.tempCount = 2;
    input(0, 0, 0);
    output(0, (c.flags >> 27 & 1) ? 10 : 12, 0, 4);
    variant.key[0] = c.flags;
    fixups({{}});
    variant.stateFixupCount = 0;
    state.patch.fixupCount = 1;
    ASSERT_EQ(scEmitPixelFog(nullptr, &state, &state.patch, 20u << 16), 0);
    Words expected = {kMove};
    expected.insert(expected.end(), c.block->begin(), c.block->end());
    EXPECT_EQ(code(), expected);
    EXPECT_EQ(state.patch.tempCount, 2 + c.constants);
    EXPECT_EQ(fixupList[0].codeIndex, 1u);
    EXPECT_EQ(fixupList[0].wordCount, c.fixupWords);
    EXPECT_EQ(state.patch.outputCount, 0u) << "the target was there";
  }
}

TEST_F(ScPatchEmitters, FogPlacesItsBlockByTheKeyAndAddsThePositionWhenMissing) {
  // Linear fog of the colour (at r4) by the reciprocal of the position's
  // fourth component: the block reads that component where it read the
  // depth.
  load(0xFFFF0200, {kAdd});
  input(0, 0, 0);
  output(0, 10, 0, 4);
  variant.key[0] = 3u << 28 | 1u << 27 | 1u << 26;
  fixups({{}});
  variant.stateFixupCount = 0;
  state.patch.fixupCount = 1;
  ASSERT_EQ(scEmitPixelFog(nullptr, &state, &state.patch, 20u << 16), 0);
  ASSERT_EQ(state.patch.words, 30u) << "the reciprocal, its wait and 27 words";
  EXPECT_EQ(code()[1], 0x0027018000000203u) << "1/w into w";
  EXPECT_EQ(code()[2], 0x003E007800000004u);
  EXPECT_EQ(code()[3], 0x003F064000000000u) << "the first fog literal, into r12";
  EXPECT_EQ(code()[10], 0x0011060004080E0Cu) << "r12 = r12 x r3 + ...";
  EXPECT_EQ(code()[12], 0x0011020004084604u) << "the colour's red against r17";
  EXPECT_EQ(fixupList[0].codeIndex, 3u);
  EXPECT_EQ(fixupList[0].wordCount, 6u);
  EXPECT_EQ(state.patch.tempCount, 5u) << "two constant vectors";

  // Without a position input: a new one after the flagged interpolated
  // input (r0-r3), the program's temporaries and the new output above it.
  load(0xFFFF0200, {kAdd});
  state.inputMap = ScInputMap{};
  state.outputMap = ScOutputMap{};
  input(0, 20, 0)->component[0].flags |= 0x20;
  variant.key[0] = 2u << 28;
  variant.stateFixupCount = 0;
  state.patch.inputCount = 1;
  ASSERT_EQ(scEmitPixelFog(nullptr, &state, &state.patch, 20u << 16), 0);
  EXPECT_EQ(code()[0], 0x0011048000082203u) << "r9 = r3 + r8";
  EXPECT_EQ(code()[2], 0x00110A8080081A06u) << "r21 = the new input's depth squared";
  ScMapEntry* position = state.inputMap.entries[1];
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->component[0].usage, 0u);
  EXPECT_EQ(position->component[0].link, 4);
  EXPECT_EQ(position->component[0].flags, 0x123);
  EXPECT_EQ(state.special.positionInputEntry, 1u);
  ScMapEntry* fog = state.outputMap.entries[0];
  ASSERT_NE(fog, nullptr);
  EXPECT_EQ(fog->component[0].link, 16) << "the new output moved with the temporaries";
  EXPECT_EQ(fog->component[3].link, 19);
  EXPECT_EQ(code()[6], 0x0027088180000214u) << "its factor into r17";
  EXPECT_EQ(state.patch.inputCount, 2u);
  EXPECT_EQ(state.patch.tempCount, 6u);
  EXPECT_EQ(state.patch.prologueAdded, 1u);
  EXPECT_EQ(state.patch.shiftBase, 4u);
  EXPECT_EQ(state.patch.registerShift, 4u);
  scReturnMapItem(host.mapPool, position);
  scReturnMapItem(host.mapPool, fog);
  state.inputMap.entries[1] = nullptr;
  state.outputMap.entries[0] = nullptr;

  // No block: fog off, or fog of a colour the program does not write (also
  // in the form of the fog-colour input).
  struct Case {
    uint32_t flags;
    bool fails;
  } cases[] = {{0, false}, {1u << 28 | 1u << 27, false}, {1u << 27 | 1u << 25, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    load(0xFFFF0200, {kAdd});
    state.inputMap = ScInputMap{};
    state.outputMap = ScOutputMap{};
    variant.key[0] = c.flags;
    variant.stateFixupCount = 0;
    const int32_t rc = scEmitPixelFog(nullptr, &state, &state.patch, 20u << 16);
    EXPECT_EQ(rc < 0, c.fails);
    EXPECT_EQ(code(), Words{kAdd});
    EXPECT_EQ(variant.stateFixupCount, 0u);
  }
}

// A vertex and a geometry program finalised for keys that ask for bounded
// fetches of resource 0 and the sample-wait copy of unit 3: both emitters
// run in slot order over the compiled code.
TEST(ScPatchEmittersAssembled, FetchRewriteAndSampleWaitCopyMakeTheVariant) {
  struct Case {
    uint32_t version, stage, resourceWord, copyWord, mask;
  } cases[] = {{0xFFFE0200, 0, 3, 11, 0x300}, {0xFFFD0400, 1, 9, 5, 0x18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ScTestHost host;
    host.options.chipType = 0xA0000;
    host.options.optionsC = 0x100;
    const Words program = {0x003F04A000000205, kWait3, kSampleU3, kWait3, kMove, 0x003E004800000000};
    ScCompileState state{};
    ScCompiledShader compiled{}, variant{};
    state.options = &host.options;
    state.version = c.version;
    state.kind = c.version >> 16;
    state.result = &compiled;
    state.compiledWords = static_cast<uint32_t>(program.size());
    state.tempComponents = 12;
    state.inputMultiplier = 1;
    state.functionCount = 1;
    state.endCodeIndex = 5;
    state.compileFlags = 0x80000;
    state.encode.sampleCount = 1;
    state.encode.usedUnits[0] = 0x8;
    ScResourceEntry table[2] = {};
    state.resourceTable = table;
    state.resourceCount = 2;
    void* block = nullptr;
    ASSERT_EQ(host.options.allocate(static_cast<uint32_t>(program.size() * 8), kScHostTag, &block), 0u);
    std::memcpy(block, program.data(), program.size() * 8);
    compiled.code = static_cast<uint64_t*>(block);
    compiled.codeBytes = static_cast<uint32_t>(program.size() * 8);
    uint32_t applied[3][37] = {}, lookup[3][37] = {};
    applied[c.stage][c.resourceWord] = 0x1;  // resource 0
    applied[c.stage][c.copyWord] = 0x8;      // unit 3
    ScFinalizeContext fc{};
    for (uint32_t i = 0; i < 3; ++i) fc.stages[i] = {applied[i], lookup[i]};
    fc.entry = &variant;
    ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
    EXPECT_EQ(state.patch.featureMask, c.mask);
    EXPECT_EQ(table[0].words[0], 0x1000u) << "resource 0 marked";
    EXPECT_EQ(table[1].words[0], 0u);
    std::memcpy(variant.key, lookup[c.stage], sizeof variant.key);
    ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
    const Words expected = {0x003E007C00000005, 0x003F064000001FFF, 0x003E007800000005, 0x0017062000083205,
                            0x003E007800000005, 0x0021069500003605, 0x003F07C000000000, 0x003E007800000005,
                            0x003F04A00000020C, kWait3, 0x003F040000C00204, 0x003E007800000000, kMove,
                            0x003E004800000000};
    ASSERT_EQ(variant.codeBytes, expected.size() * 8);
    EXPECT_EQ(Words(variant.code, variant.code + expected.size()), expected);
    EXPECT_EQ(variant.tempRegisterCount, 4u) << "one temporary vector more";
    host.options.free(variant.code);
    host.options.free(compiled.code);
  }
}


// A pixel program that reads the position, finalised for a key that asks
// for the pixel-value discard: the prologue leads the variant, and a later
// draw with other values rewrites its two literal words.
class ScPixelAssembled : public ScPatchFixture {
 protected:
  void TearDown() override { releaseAll({0}, {sizeof(ScInputMap)}); }
  // The program writes its colour (usage 10) at r8-r11.
  void colourOutputAt8() {
    auto* out = reinterpret_cast<ScOutputMap*>(compiled.mapCopies + sizeof(ScInputMap));
    out->header.componentCount = 4;
    out->header.presence = 0x1;
    out->entries[0] = static_cast<ScMapEntry*>(scTakeMapItem(host.mapPool));
    for (uint32_t c = 0; c < 4; ++c) out->entries[0]->component[c] = {kScComponentUsed, 0, 10, -1, -1, 8 + int32_t(c)};
    state.outputMap = *out;
  }
  // The program r5 = r3 + r4 reading the position at r4-r7, with three
  // temporary vectors; the vertex program writes the position.
  void SetUp() override {
    const Words program = {kAdd, 0x003E004800000000};
    state.options = &host.options;
    state.version = 0xFFFF0200;
    state.kind = kScKindPixel;
    state.result = &compiled;
    state.inputMultiplier = 1;
    state.functionCount = 1;
    state.tempComponents = 12;
    auto* in = reinterpret_cast<ScInputMap*>(compiled.mapCopies);
    in->header.componentCount = 8;
    in->header.presence = 0x2;
    in->entries[1] = static_cast<ScMapEntry*>(scTakeMapItem(host.mapPool));
    for (uint32_t c = 0; c < 4; ++c) in->entries[1]->component[c] = {kScComponentUsed, 0, 0, -1, -1, 4 + int32_t(c)};
    state.inputMap = *in;
    vertex.outputMap.entries[0] = static_cast<ScMapEntry*>(scTakeMapItem(host.mapPool));
    *vertex.outputMap.entries[0] = *in->entries[1];
    vertex.outputMap.header.presence = 0x1;
    void* block = nullptr;
    ASSERT_EQ(host.options.allocate(static_cast<uint32_t>(program.size() * 8), kScHostTag, &block), 0u);
    std::memcpy(block, program.data(), program.size() * 8);
    compiled.code = static_cast<uint64_t*>(block);
    compiled.codeBytes = static_cast<uint32_t>(program.size() * 8);
    compiled.compileState = &state;
    state.compiledWords = 2;
    state.endCodeIndex = 1;
    fc.stages[2] = {applied, lookup};
    fc.entry = &variant;
    fc.vertexStage = &vertex;
  }
};

TEST_F(ScPixelAssembled, ThePixelValueDiscardCarriesTheValuesAndTheirFixup) {
  float values[2] = {0.25f, 0.75f};
  fc.pixelValues = values;
  applied[0] = 1u << 19;
  const Words words = assemble(0x102);
  ASSERT_EQ(words.size(), 23u);
  EXPECT_EQ(words[0], 0x003F06C03E800000u) << "0.25 into r13";
  EXPECT_EQ(words[1], 0x003F07403F400000u) << "0.75 into r14";
  EXPECT_EQ(words[4], 0x0011068004083604u) << "the position's x against r13";
  EXPECT_EQ(words[21], kAdd);
  EXPECT_EQ(words[22], 0x003E004800000000u);
  ASSERT_EQ(variant.stateFixupCount, 1u);
  EXPECT_EQ(variant.stateFixups[0].sourceMask, 256u);
  EXPECT_EQ(variant.stateFixups[0].codeIndex, 0u);
  EXPECT_EQ(variant.stateFixups[0].wordCount, 2u);
  // A draw with other values: only the two literals change.
  variant.compileState = &state;
  values[0] = 0.5f;
  values[1] = 1.0f;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  EXPECT_EQ(variant.code[0], 0x003F06C03F000000u);
  EXPECT_EQ(variant.code[1], 0x003F07403F800000u);
  EXPECT_EQ(variant.code[2], 0x003F07C000000000u) << "the literal 0 stays";
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 0u);
}

TEST_F(ScPixelAssembled, FogFollowsTheProgramAndTakesTheDrawsDensity) {
  host.options.flags = 0x4;
  applied[0] = 1u << 24 | 1u << 28;  // exponential fog into its own output
  ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
  EXPECT_EQ(state.patch.featureMask, 0x100002u);
  // The variant carries the lookup key, as finalisation gives it.
  std::memcpy(variant.key, lookup, sizeof lookup);
  ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
  const Words words(variant.code, variant.code + variant.codeBytes / 8);
  // The position's depth r6, the factor into r13, the density in r16.
  const Words expected = {kAdd, 0x003F084000000000, 0x003E007800000005, 0x0011080080084206, 0x003E007800000005,
                          0x0027068180000210, 0x003E004800000000};
  EXPECT_EQ(words, expected);
  ASSERT_EQ(variant.stateFixupCount, 1u);
  EXPECT_EQ(variant.stateFixups[0].sourceMask, 0x100000u);
  EXPECT_EQ(variant.stateFixups[0].codeIndex, 1u);
  host.options.programOrigin = 14;
  const float density = 0.25f;
  fc.fogDensity = &density;
  variant.compileState = &state;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  EXPECT_EQ(static_cast<uint32_t>(variant.code[1]), fb(-0.25f * 1.44269504f));
  EXPECT_EQ(variant.code[1] >> 32, 0x003F0840u) << "only the literal changes";
}

TEST_F(ScPixelAssembled, TheCoordinateSequenceGoesBeforeSamplesOfTheKeysUnits) {
  // The program samples unit 3 by its coordinates; the key names units 3
  // and 4, of which the program uses 3.
  host.options.free(compiled.code);
  const Words program = {kCoordSampleU3, 0x003E004800000000};
  void* block = nullptr;
  ASSERT_EQ(host.options.allocate(16, kScHostTag, &block), 0u);
  std::memcpy(block, program.data(), 16);
  compiled.code = static_cast<uint64_t*>(block);
  host.options.chipType = 0xA0000;
  host.options.unitStateSwitch = 1;
  state.coordinateSwitch = 1;
  state.coordinateConstantBase = 2;
  state.unitsInUse[0] = 0x8;
  state.encode.sampleCount = 1;
  applied[28] = 0x18;
  ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
  EXPECT_EQ(state.patch.featureMask, 0x800002u);
  EXPECT_EQ(lookup[28], 0x8u) << "reduced to the units the program uses";
  std::memcpy(variant.key, lookup, sizeof lookup);
  ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
  const Words words(variant.code, variant.code + variant.codeBytes / 8);
  EXPECT_EQ(words, (Words{0x00110280008E0E05, 0x003E007800000005, 0x00110280008C1605, 0x003E007800000005,
                          kCoordSampleU3, 0x003E004800000000}));
}

TEST_F(ScPixelAssembled, FogOfTheFogColourInputBlendsTheColourWithTheDrawsFogColour) {
  // The colour output at r8-r11 moves to r12-r15 for the new input at r8.
  colourOutputAt8();
  host.options.flags = 0x4;
  applied[0] = 1u << 24 | 1u << 25 | 1u << 27;
  ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
  EXPECT_EQ(state.patch.featureMask, 0x100002u);
  std::memcpy(variant.key, lookup, sizeof lookup);
  ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
  const Words words(variant.code, variant.code + variant.codeBytes / 8);
  ASSERT_EQ(words.size(), 1u + 1 + 1 + 19 + 1);
  EXPECT_EQ(words[0], 0x0027048000000209u) << "r9 = 1 / r9";
  EXPECT_EQ(words[1], kAdd);
  EXPECT_EQ(words[2], 0x003E007800000005u);
  EXPECT_EQ(words[3], 0x003F08C000000000u) << "the fog's red into r17";
  EXPECT_EQ(words[6], 0x003F084000000000u) << "its alpha into r16";
  EXPECT_EQ(words[7], 0x00110A00C0082608u) << "r20 = sat(r8 x r9)";
  ASSERT_EQ(variant.stateFixupCount, 1u);
  EXPECT_EQ(variant.stateFixups[0].sourceMask, 0x100000u);
  EXPECT_EQ(variant.stateFixups[0].codeIndex, 3u);
  EXPECT_EQ(variant.stateFixups[0].wordCount, 4u);
  EXPECT_EQ(variant.inputRegisterOffset, 0u);
  EXPECT_EQ(variant.addedInputCount, 1u);
  host.options.programOrigin = 14;
  const uint8_t colour[4] = {0, 255, 0, 128};  // blue, green, red, alpha
  fc.colourBytes = colour;
  variant.compileState = &state;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  EXPECT_EQ(variant.code[3], 0x003F08C000000000u);
  EXPECT_EQ(variant.code[4], 0x003F09403F800000u);
  EXPECT_EQ(variant.code[5], 0x003F09C000000000u);
  EXPECT_EQ(static_cast<uint32_t>(variant.code[6]), fb(128 / 255.0f));
}

TEST_F(ScPixelAssembled, ReplicationAloneRunsAndBothCopiesComputeOnTheCore) {
  // Eight inputs and eight temporaries: two copies. The key also asks for
  // the pixel-value discard, which replication replaces.
  state.tempComponents = 8;
  host.options.flags = 0x1;
  applied[0] = 1u << 30 | 1u << 19;
  const Words words = assemble(0x1000000);
  EXPECT_EQ(words, (Words{kAdd, 0x001106800008320B, 0x003E004800000000})) << "r13 = r11 + r12";
  EXPECT_EQ(variant.replication, 1u);
  EXPECT_EQ(variant.inputRegisterCount, 4u);
  EXPECT_EQ(variant.tempRegisterCount, 4u);
  EXPECT_EQ(variant.addedInputCount, 0u);
  EXPECT_EQ(variant.stateFixupCount, 0u);
  Core core;
  const float in[4][2] = {{3, 1.0f}, {4, 2.0f}, {11, 10.0f}, {12, 20.0f}};
  for (const auto& r : in) core.inv->general[static_cast<uint32_t>(r[0])] = fb(r[1]);
  ASSERT_TRUE(core.run(Words(words.begin(), words.end() - 1))) << core.fault.text;
  EXPECT_FLOAT_EQ(bf(core.inv->general[5]), 3.0f);
  EXPECT_FLOAT_EQ(bf(core.inv->general[13]), 30.0f);
}

TEST_F(ScPixelAssembled, TheFogColourInputFollowsTheInputsAndItsBlendTakesTheDrawsColour) {
  // The colour output at r8-r11, where the new input goes (after both
  // inputs): it moves to r12-r15.
  colourOutputAt8();
  applied[0] = 1u << 20;
  const Words words = assemble(0x10002);
  ASSERT_EQ(words.size(), 25u);
  EXPECT_EQ(words[0], 0x0027048000000209u) << "r9 = 1 / r9";
  EXPECT_EQ(words[1], 0x003E007800000000u);
  EXPECT_EQ(words[2], kAdd);
  EXPECT_EQ(words[3], 0x003E007800000005u);
  EXPECT_EQ(words[4], 0x003F08C000000000u) << "the fog's red into r17";
  EXPECT_EQ(words[7], 0x00110A00C0082608u) << "r20 = sat(r8 x r9)";
  EXPECT_EQ(words[11], 0x001106000408460Cu) << "r12 = r12 - r17";
  EXPECT_EQ(words[24], 0x003E004800000000u);
  ASSERT_EQ(variant.stateFixupCount, 1u);
  EXPECT_EQ(variant.stateFixups[0].sourceMask, 0x10000u);
  EXPECT_EQ(variant.stateFixups[0].codeIndex, 4u);
  EXPECT_EQ(variant.stateFixups[0].wordCount, 3u);
  EXPECT_EQ(variant.inputRegisterOffset, 4u);
  EXPECT_EQ(variant.addedInputRegister, 8u);
  EXPECT_EQ(variant.addedInputCount, 1u);
  const auto* inputs = reinterpret_cast<const ScInputMap*>(variant.mapCopies);
  ASSERT_NE(inputs->entries[0], nullptr);
  EXPECT_EQ(inputs->entries[0]->component[0].usage, 37u);
  EXPECT_EQ(inputs->entries[0]->component[0].link, 8);
  const auto* outputs = reinterpret_cast<const ScOutputMap*>(variant.mapCopies + sizeof(ScInputMap));
  EXPECT_EQ(outputs->entries[0]->component[0].link, 12);
  // The draw's fog colour, blue, green, red, alpha.
  const uint8_t colour[4] = {0, 255, 255, 255};
  fc.colourBytes = colour;
  variant.compileState = &state;
  EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
  EXPECT_EQ(variant.code[4], 0x003F08C03F800000u);
  EXPECT_EQ(variant.code[5], 0x003F09403F800000u);
  EXPECT_EQ(variant.code[6], 0x003F09C000000000u);
}

// The colour blended towards the fog colour on the core: red fog over a
// green colour at depth 1, with the draw's start 0, end 4 and density 0.5.
TEST_F(ScPatchEmitters, ColourFogBlendsTowardsTheFogColourOnTheCore) {
  struct Case {
    uint32_t mode;
    float factor;  // of the colour
  } cases[] = {{1, 0.60653066f}, {2, 0.77880078f}, {3, 0.75f}};  // e^-0.5, e^-0.25, (4 - 1) / 4
  const float start = 0.0f, end = 4.0f, density = 0.5f;
  const uint8_t red[4] = {0, 0, 255, 255};  // blue, green, red, alpha
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    state = ScCompileState{};
    load(0xFFFF0200, {});
    state.patch.tempCount = 2;
    input(0, 0, 0);
    output(0, 10, 0, 4);
    variant.key[0] = c.mode << 28 | 1u << 27;
    fixups({{}});
    variant.stateFixupCount = 0;
    state.patch.fixupCount = 1;
    ASSERT_EQ(scEmitPixelFog(nullptr, &state, &state.patch, 20u << 16), 0);
    host.options.programOrigin = 14;
    ScFinalizeContext fc{};
    fc.fogStart = &start;
    fc.fogEnd = &end;
    fc.fogDensity = &density;
    fc.colourBytes = red;
    variant.code = area.data() + state.patch.budget;
    variant.codeBytes = state.patch.words * 8;
    variant.compileState = &state;
    EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
    variant.code = nullptr;
    Core core;
    core.inv->general[2] = fb(1.0f);  // the depth
    core.inv->general[3] = fb(1.0f);
    const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (uint32_t j = 0; j < 4; ++j) core.inv->general[4 + j] = fb(colour[j]);
    ASSERT_TRUE(core.run(code()));
    EXPECT_NEAR(bf(core.inv->general[4]), 1.0f - c.factor, 1e-5f);
    EXPECT_NEAR(bf(core.inv->general[5]), c.factor, 1e-5f);
    EXPECT_NEAR(bf(core.inv->general[6]), 0.0f, 1e-5f);
    EXPECT_NEAR(bf(core.inv->general[7]), 1.0f, 1e-5f);
  }
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// The fog-colour input after the flagged interpolated input r0-r3: the
// input at r4 moves to r8, the colour output from r8 to r12; no input
// carries the reciprocal's source, so the new input brings it in r5.
class ScFogColourInput : public ScPatchEmitters {
 protected:
  void SetUp() override {
    load(0xFFFF0200, {kAdd, kMove});
    input(0, 20, 0)->component[0].flags |= 0x20;
    input(1, 5, 4);
    output(0, 10, 0, 8);
    state.patch.inputCount = 2;
    state.patch.tempCount = 4;
    state.patch.maxOutputRegister = 11;
    state.patch.trackedIndex = 1;
    fixups({{64, 1, 1, 0, 0, 0}, {}});
    variant.stateFixupCount = 1;
    state.patch.fixupCount = 2;
  }
  void TearDown() override {
    scReturnMapItem(host.mapPool, state.inputMap.entries[2]);
    state.inputMap.entries[2] = nullptr;
    ScPatchEmitters::TearDown();
  }
  // Runs the variant's words on the core with red fog (after the draw-time
  // fixups), a green colour, the fog coordinate 1.0 and the reciprocal's
  // source 2.0 in the new input: the factor 0.5.
  void expectHalfwayToRed(const char* what) {
    SCOPED_TRACE(what);
    const uint8_t red[4] = {0, 0, 255, 255};
    ScFinalizeContext fc{};
    fc.colourBytes = red;
    variant.code = area.data() + state.patch.budget;
    variant.codeBytes = state.patch.words * 8;
    variant.compileState = &state;
    EXPECT_EQ(scApplyStateFixups(&fc, &variant), 1u);
    variant.code = nullptr;
    Core core;
    core.inv->general[4] = fb(1.0f);
    core.inv->general[5] = fb(2.0f);
    const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (uint32_t j = 0; j < 4; ++j) core.inv->general[12 + j] = fb(colour[j]);
    ASSERT_TRUE(core.run(code())) << core.fault.text;
    const float expected[4] = {0.5f, 0.5f, 0.0f, 1.0f};
    for (uint32_t j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(bf(core.inv->general[12 + j]), expected[j]) << j;
  }
};

TEST_F(ScFogColourInput, TheReciprocalGoesInFrontAndTheBlendAfterTheProgram) {
  ASSERT_EQ(scEmitFogColourInput(nullptr, &state, &state.patch, 16u << 16), 0);
  // The fog colour in r17-r19 (the vector after the highest output, r15),
  // the scratch vector r24.
  const Words expected = {
      0x0027028000000205, 0x003E007800000000, 0x0011048000082203, 0x002701150000020B, 0x003E007800000005,
      0x003F08C000000000, 0x003F094000000000, 0x003F09C000000000, 0x00110C00C0081604, 0x003E007800000005,
      0x00270C9500000218, 0x003E007800000001, 0x001106000408460C, 0x0011068004084A0D, 0x0011070004084E0E,
      0x003E007800000000, 0x003E007800000002, 0x001106008008660C, 0x001106808008620D, 0x001107008008620E,
      0x003E007800000000, 0x003E007800000002, 0x001106000008460C, 0x0011068000084A0D, 0x0011070000084E0E};
  EXPECT_EQ(code(), expected);
  EXPECT_EQ(fixupList[0].codeIndex, 3u) << "earlier fixups follow the program";
  EXPECT_EQ(fixupList[1].sourceMask, 0x10000u);
  EXPECT_EQ(fixupList[1].codeIndex, 5u);
  EXPECT_EQ(fixupList[1].wordCount, 3u);
  EXPECT_EQ(state.patch.trackedIndex, 3u);
  EXPECT_EQ(state.patch.inputRegisterOffset, 4u);
  EXPECT_EQ(state.patch.addedInputRegister, 4u);
  EXPECT_EQ(state.patch.inputCount, 3u);
  EXPECT_EQ(state.patch.tempCount, 5u);
  EXPECT_EQ(state.patch.maxOutputRegister, 15u);
  EXPECT_EQ(state.inputMap.entries[1]->component[0].link, 8);
  EXPECT_EQ(state.outputMap.entries[0]->component[0].link, 12);
  const ScMapEntry* added = state.inputMap.entries[2];
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(state.inputMap.header.presence, 0x7u);
  EXPECT_EQ(added->component[0].usage, 37u);
  EXPECT_EQ(added->component[0].link, 4);
  EXPECT_EQ(added->component[0].flags, 0x3);
  EXPECT_EQ(added->component[1].link, 5);
  EXPECT_EQ(added->component[1].flags, 0x13);
  EXPECT_EQ(added->component[2].flags, 0);
  EXPECT_EQ(added->component[2].link, -1);
  EXPECT_EQ(added->component[3].usage, 56u);
  expectHalfwayToRed("colour");
}

TEST_F(ScFogColourInput, AnInputOfTheReciprocalsSourceIsReadInPlace) {
  // The sample index (usage 32, index 0) at r4 is that source: read where
  // it moved, and the new input has no second component.
  state.inputMap.entries[1]->component[0].usage = 32;
  ASSERT_EQ(scEmitFogColourInput(nullptr, &state, &state.patch, 16u << 16), 0);
  EXPECT_EQ(code()[0], 0x0027028000000208u) << "r5 = 1 / r8";
  EXPECT_EQ(state.inputMap.entries[2]->component[1].flags, 0);
  // A program without a colour output is left alone.
  TearDown();
  SetUp();
  state.outputMap = ScOutputMap{};
  ASSERT_EQ(scEmitFogColourInput(nullptr, &state, &state.patch, 16u << 16), 0);
  EXPECT_EQ(code(), (Words{kAdd, kMove}));
  EXPECT_EQ(state.patch.inputCount, 2u);
}

TEST_F(ScFogColourInput, FogOfTheFogColourInputBlendsTheColourOrWritesTheFactor) {
  // Colour form: the reciprocal in front, the block after a wait, its
  // constants r20-r23 (red in r21, alpha in r20), the scratch vector r24.
  variant.key[0] = 1u << 24 | 1u << 25 | 1u << 27;
  ASSERT_EQ(scEmitPixelFog(nullptr, &state, &state.patch, 20u << 16), 0);
  const Words colour = {
      0x0027028000000205, 0x0011048000082203, 0x002701150000020B, 0x003E007800000005, 0x003F0AC000000000,
      0x003F0B4000000000, 0x003F0BC000000000, 0x003F0A4000000000, 0x00110C00C0081604, 0x003E007800000005,
      0x00270C9500000218, 0x003E007800000001, 0x001106000408560C, 0x0011068004085A0D, 0x0011070004085E0E,
      0x003E007800000003, 0x001106008008660C, 0x001106808008620D, 0x001107008008620E, 0x003E007800000003,
      0x001106000008560C, 0x0011068000085A0D, 0x0011070000085E0E};
  EXPECT_EQ(code(), colour);
  EXPECT_EQ(fixupList[0].codeIndex, 2u) << "the program moved down one word";
  EXPECT_EQ(fixupList[1].sourceMask, 0x100000u);
  EXPECT_EQ(fixupList[1].codeIndex, 4u);
  EXPECT_EQ(fixupList[1].wordCount, 4u);
  EXPECT_EQ(state.patch.tempCount, 6u);
  EXPECT_EQ(state.patch.inputCount, 3u);
  EXPECT_EQ(state.patch.shiftBase, 4u);
  EXPECT_EQ(state.patch.registerShift, 4u);
  EXPECT_EQ(state.patch.prologueAdded, 0u);
  EXPECT_EQ(state.patch.inputRegisterOffset, 0u);
  host.options.programOrigin = 14;
  expectHalfwayToRed("fog block");

  // Output form: the factor alone into component 1 of a new fog output,
  // which moves with the temporaries from r16 to r20; no literal words.
  TearDown();
  SetUp();
  variant.key[0] = 1u << 24 | 1u << 25;
  ASSERT_EQ(scEmitPixelFog(nullptr, &state, &state.patch, 20u << 16), 0);
  EXPECT_EQ(code(), (Words{0x0027028000000205, 0x0011048000082203, 0x002701150000020B, 0x003E007800000005,
                           0x00110A8080081604}));
  EXPECT_EQ(variant.stateFixupCount, 1u);
  const ScMapEntry* fog = state.outputMap.entries[1];
  ASSERT_NE(fog, nullptr);
  EXPECT_EQ(fog->component[0].usage, 12u);
  EXPECT_EQ(fog->component[0].link, 20);
  EXPECT_EQ(fog->component[3].link, 23);
  EXPECT_EQ(state.patch.tempCount, 6u);
  Core core;
  core.inv->general[4] = fb(1.5f);
  core.inv->general[5] = fb(3.0f);
  ASSERT_TRUE(core.run(code())) << core.fault.text;
  EXPECT_FLOAT_EQ(bf(core.inv->general[21]), 0.5f);
  scReturnMapItem(host.mapPool, state.outputMap.entries[1]);
  state.outputMap.entries[1] = nullptr;
}

TEST_F(ScPatchEmitters, CoordinatesOfFlaggedUnitsGetTheirStateConstantsBeforeTheSample) {
  struct Case {
    const char* name;
    uint32_t unitStateSwitch;
    Words sequence;
    uint32_t tempCount;
  } cases[] = {
      // Constants B + e + 128 = 131 and B + u = 5 added to r5 (r6's
      // vector, one component down).
      {"added directly", 1,
       {0x00110280008E0E05, 0x003E007800000005, 0x00110280008C1605, 0x003E007800000005}, 3},
      // Read from bank 2 into the scratch vector r12-r15 and added.
      {"read from the bank", 0,
       {0x003F074000000000, 0x003E007800000005, 0x0020861C90820E0E, 0x0020869C9080160E, 0x003E007C00000005,
        0x0027079500000205, 0x003E007800000005, 0x0051070000083A0D, 0x003E007800000005, 0x0011028000083A0C,
        0x003E007800000005},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = ScCompileState{};
    load(0xFFFF0200, {kAdd, kCoordSampleU3, kWait3, kCoordSampleU4, kSampleU3});
    host.options.unitStateSwitch = c.unitStateSwitch;
    host.options.unitStateBank = 2;
    state.coordinateConstantBase = 2;
    variant.key[28] = 0x8;  // unit 3
    jumps({{0, 1}});
    fixups({{16, 3, 1, 0, 0, 0}});
    state.patch.trackedIndex = 1;
    ASSERT_EQ(scEmitCoordinateSequence(nullptr, &state, &state.patch, 23u << 16), 0);
    Words expected = {kAdd};
    expected.insert(expected.end(), c.sequence.begin(), c.sequence.end());
    const uint32_t n = static_cast<uint32_t>(c.sequence.size());
    for (uint64_t w : {kCoordSampleU3, kWait3, kCoordSampleU4, kSampleU3}) expected.push_back(w);
    EXPECT_EQ(code(), expected);
    EXPECT_EQ(jumpList[0].target, 1u) << "a jump to the sample runs its sequence";
    EXPECT_EQ(fixupList[0].codeIndex, 3 + n);
    EXPECT_EQ(state.patch.trackedIndex, 1 + n);
    EXPECT_EQ(state.patch.tempCount, c.tempCount);
  }
  // Added directly, on the core: r5 = 1.0 + 0.25 + 0.5.
  state = ScCompileState{};
  load(0xFFFF0200, {kCoordSampleU3});
  host.options.unitStateSwitch = 1;
  state.coordinateConstantBase = 2;
  ASSERT_EQ(scEmitCoordinateSequence(nullptr, &state, &state.patch, 23u << 16), 0);
  Core core;
  core.constants[4 * 131] = fb(0.25f);
  core.constants[4 * 5] = fb(0.5f);
  core.inv->general[5] = fb(1.0f);
  const Words all = code();
  ASSERT_TRUE(core.run(Words(all.begin(), all.end() - 1))) << core.fault.text;
  EXPECT_FLOAT_EQ(bf(core.inv->general[5]), 1.75f);
}

// Replication by two (8 temporaries, 4 inputs): inputs r0-r3 of copy 1
// lie at r4-r7, the temporaries of copy 0 from r8 and of copy 1 from r12.
TEST_F(ScPatchEmitters, ReplicationWritesEachGroupPerCopyAndShrinksTheWaits) {
  const uint64_t kJumpBack = scJumpWord(0x3FFFD);         // to word 0
  const uint64_t kReciprocal = 0x0027030000000204;        // r6 = 1 / r4
  const uint64_t kMoveOut = 0x0026811500000207;           // r2 of the other file = r7
  load(0xFFFF0200, {kAdd | 1ull << 63, kMove, kWait3, kJumpBack, kReciprocal, 0x003E007800000001, kMoveOut});
  state.tempComponents = 8;
  state.inputMap.header.componentCount = 4;
  output(0, 10, 0, 8);
  output(1, 5, 0, 0);
  jumps({{3, 0}});
  state.patch.trackedIndex = 4;
  state.patch.inputCount = 1;
  state.patch.outputCount = 2;
  state.patch.tempCount = 2;
  ASSERT_EQ(scEmitReplication(nullptr, &state, &state.patch, 24u << 16), 0);
  const Words expected = {
      0x8011048000082203, 0x002701150000020B,  // copy 0: r9 = r3 + r8, r2 = r11
      0x8011068000083207, 0x002703150000020F,  // copy 1: r13 = r7 + r12, r6 = r15
      0x003E007800000002,                      // the wait less the one slot of copy 1
      scJumpWord(0x3FFFB),                     // still to word 0
      0x0027050000000208, 0x002707000000020C,  // the reciprocal per copy
      0x003E007800000001,                      // after a reciprocal: kept
      kMoveOut};
  EXPECT_EQ(code(), expected);
  EXPECT_EQ(jumpList[0].source, 5u);
  EXPECT_EQ(jumpList[0].target, 0u);
  EXPECT_EQ(state.patch.trackedIndex, 6u);
  EXPECT_EQ(state.patch.inputCount, 2u);
  EXPECT_EQ(state.patch.outputCount, 4u);
  EXPECT_EQ(state.patch.tempCount, 4u);
  EXPECT_EQ(variant.replication, 1u);
  const uint8_t outputs[2][4] = {{12, 13, 14, 15}, {16, 17, 18, 19}};
  for (uint32_t j = 0; j < 2; ++j)
    for (uint32_t c = 0; c < 4; ++c) {
      EXPECT_EQ(variant.replicatedOutputs[16 * j + 8 + c], outputs[j][c]);
      EXPECT_EQ(variant.replicatedOutputs[16 * j + c], 4 * j + c) << "an output below the inputs' count";
    }

  // Waits in a row share the slack; flag bit 54 stays on the first copy.
  state = ScCompileState{};
  load(0xFFFF0200, {kAdd | 1ull << 54, 0x003E007800000000, 0x003E007800000002});
  state.tempComponents = 8;
  state.inputMap.header.componentCount = 4;
  ASSERT_EQ(scEmitReplication(nullptr, &state, &state.patch, 24u << 16), 0);
  EXPECT_EQ(code(), (Words{0x0051048000082203, 0x0011068000083207, 0x003E007800000002}));

  // A jump forward over a replicated group reaches its target's first copy.
  state = ScCompileState{};
  load(0xFFFF0200, {scJumpWord(3), kAdd, kWait3, kMove});
  state.tempComponents = 8;
  state.inputMap.header.componentCount = 4;
  ASSERT_EQ(scEmitReplication(nullptr, &state, &state.patch, 24u << 16), 0);
  ASSERT_EQ(code().size(), 6u);
  EXPECT_EQ(code()[0], scJumpWord(4));
  EXPECT_EQ(code()[4], 0x002701150000020Bu);
}

TEST_F(ScPatchEmitters, TheCopyCountFollowsTheTemporariesAndTheThirdFile) {
  struct Case {
    uint32_t temps, third, copies;
  } cases[] = {{8, 0, 2}, {4, 0, 4}, {4, 2, 2}, {5, 1, 3}, {0, 0, 1}, {16, 0, 1}, {20, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.temps << " temporaries, " << c.third << " of the third file");
    state = ScCompileState{};
    variant = ScCompiledShader{};
    load(0xFFFF0200, {kAdd});
    state.tempComponents = static_cast<uint16_t>(c.temps);
    state.stateSource.thirdRegisterCount = static_cast<uint8_t>(c.third);
    state.patch.tempCount = 1;
    ASSERT_EQ(scEmitReplication(nullptr, &state, &state.patch, 24u << 16), 0);
    EXPECT_EQ(code().size(), c.copies);
    EXPECT_EQ(state.patch.tempCount, c.copies);
    EXPECT_EQ(variant.replication, c.copies / 2);
  }
  // Registers 1 .. E of the third file move by E per copy, the others
  // past all copies.
  const uint64_t third = 0x0010000000000C01;  // r0 = r1 + r3, all of file 0
  EXPECT_EQ(scReplicateRegisters(third, 1, 2, 4, 0, 2), 0x0010010000001403u) << "r2 = r3 + r5";
  EXPECT_EQ(scReplicateRegisters(third, 0, 3, 4, 0, 2), 0x0010020000001C01u) << "copy 0 of 3: r4 = r1 + r7";
}

// An emitter that moves the registers from a new input up keeps the
// tracked register on the value it named.
TEST_F(ScPatchEmitters, TheTrackedRegisterMovesWithTheRegistersOfANewInput) {
  using Emit = int32_t (*)(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t);
  struct Case {
    const char* name;
    Emit emit;
    uint32_t low;  // the new input
  } cases[] = {{"slot 3", scEmitNewInputDiscard, 4},
               {"slot 5", scEmitPositionDiscardPrologue, 8},
               {"slot 6", scEmitMarkedInputDiscard, 4},
               {"slot 20", scEmitPixelFog, 8}};
  for (const Case& c : cases) {
    for (uint32_t tracked : {c.low - 1, c.low, 15u, 16u}) {
      SCOPED_TRACE(testing::Message() << c.name << " tracking r" << tracked);
      state = ScCompileState{};
      variant = ScCompiledShader{};
      load(0xFFFF0200, {kAdd});
      input(0, 20, 0)->component[0].flags |= 0x20;  // interpolated at r0
      input(32, 31, 4)->component[0].flags |= 0x20;  // a coordinate record the program reads
      ScInputRecord read{};
      read.flags = 0x20;
      records({read});
      output(0, 10, 0, 12);
      variant.key[0] = 1u << 28 | 1u << 27;  // exponential fog of the colour
      fixups({{}});
      variant.stateFixupCount = 0;
      state.patch.fixupCount = 1;
      state.patch.inputCount = 2;
      state.patch.tempCount = 4;
      state.patch.trackedRegister = tracked;
      ASSERT_EQ(c.emit(nullptr, &state, &state.patch, 0), 0);
      ASSERT_EQ(state.patch.shiftBase, c.low);
      // Registers from the new input up to the temporaries' end (r16) move.
      const uint32_t expected = tracked >= c.low && tracked <= 16 ? tracked + 4 : tracked;
      EXPECT_EQ(state.patch.trackedRegister, expected);
      if (c.emit == scEmitPixelFog) {
        scReturnMapItem(host.mapPool, state.inputMap.entries[1]);
        state.inputMap.entries[1] = nullptr;
      }
    }
  }
}

// The calls of the clip-distance subroutine join the program's jumps, so
// that an emitter that moves code later keeps their distances.
TEST_F(ScPatchEmitters, ClipDistanceCallsJoinTheJumpList) {
  load(0xFFFD0400, {kMove, kScEmitVertexWord, kMove, kScEmitVertexWord});
  output(0, 0, 0, 40);  // the position
  jumpList.assign(4, {});
  jumpList[0] = {0, 1};
  state.patch.jumpFixups = jumpList.data();
  state.patch.jumpFixupCount = 1;
  state.patch.jumpFixupCapacity = 4;
  ASSERT_EQ(scEmitClipDistanceOutputs(nullptr, &state, &state.patch, 2u << 16), 0);
  EXPECT_EQ(state.patch.tempCount, 4u);
  EXPECT_EQ(state.patch.outputCount, 2u);
  EXPECT_EQ(state.patch.maxOutputRegister, 2u);
  ASSERT_EQ(state.patch.jumpFixupCount, 3u);
  EXPECT_EQ(jumpList[0].source, 0u);
  EXPECT_EQ(jumpList[0].target, 1u) << "a jump to an emission now reaches its call";
  for (uint32_t k = 1; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(jumpList[k].source, 2 * k - 1);
    EXPECT_EQ(jumpList[k].target, 5u) << "the subroutine after the end word at 4";
  }
  const Words words = code();
  ASSERT_EQ(words.size(), 4u + 14);
  EXPECT_EQ(words[1], 0x0236000270090140u) << "distance 4";
  EXPECT_EQ(words[3], 0x0236000170090140u) << "distance 2";
  EXPECT_EQ(words[4], 0x003E004800000000u);
  EXPECT_EQ(words[16], kScEmitVertexWord) << "the subroutine's own emission stays";
  for (uint32_t e = 1; e < 3; ++e) {
    scReturnMapItem(host.mapPool, state.outputMap.entries[e]);
    state.outputMap.entries[e] = nullptr;
  }
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// The alpha fade of the output block as the system defines it: a pixel
// whose B.x equals register 11 keeps its alpha, any other gets it scaled by
// saturate(1 + A.y * log2(A.x)).
float fadedAlpha(float alpha, float ax, float ay, float bx, float r11) {
  if (bx == r11) return alpha;
  return alpha * std::clamp(1.0f + ay * std::log2(ax), 0.0f, 1.0f);
}

TEST_F(ScPatchEmitters, TheOutputBlockFadesTheColourAlphaAfterTheMovedProgram) {
  load(0xFFFF0300, {kAdd, 0x0027009500000200}, 170);  // and r1 = r0
  host.options.chipType = 0x40000;
  output(0, 10, 0, 4);
  state.patch.inputCount = 2;
  state.patch.trackedRegister = 3;
  ASSERT_EQ(scEmitPixelOutputBlock(nullptr, &state, &state.patch, 0), 0);
  const Words w = code();
  ASSERT_EQ(w.size(), 163u);
  EXPECT_EQ(w[0], 0x001106800008320Bu) << "r5 = r3 + r4 moved up two vectors";
  EXPECT_EQ(w[1], 0x0027049500000208u) << "r9 = r8";
  struct Word {
    uint32_t index;
    uint64_t word;
  } words[] = {
      // The powers-of-two table as literals, above the program's temporaries.
      {1, 0x003F0A4040000000}, {2, 0x003F0AC040800000}, {3, 0x003F0B4041000000}, {4, 0x003F0BC03F800000},
      {5, 0x003F0C403F000000}, {6, 0x003F0CC03E800000}, {7, 0x003F0D403E000000},
      {8, 0x0030004D20082E04},  // the pixel test, jumping 154 words
      {9, 0x003F0DC000000000}, {10, 0x003F0E4000000000}, {11, 0x003F0EC000000000}, {12, 0x003F0F4000000000},
      {13, 0x003F0FC000000000},
      {14, 0x003E007800000004},
      {15, 0x0027100100000200}, // r32 = log2(r0)
      {17, 0x0011108080080620}, // r33 = r32 * r1
      {19, 0x0011108040085E21}, // r33 = saturate(r33 + r23)
      {21, 0x003E007800000005},
      {22, 0x003E007800000000},
      {160, 0x003E007800000000},
      {161, 0x001107808008860F}, // the colour alpha r15 *= r33
  };
  for (const Word& x : words) EXPECT_EQ(w[x.index + 1], x.word) << x.index;
  EXPECT_EQ(state.outputMap.entries[0]->component[0].link, 12);
  EXPECT_EQ(state.outputMap.entries[0]->component[3].link, 15);
  EXPECT_EQ(state.patch.inputCount, 4u);
  EXPECT_EQ(state.patch.tempCount, 11u);
  EXPECT_EQ(state.patch.trackedIndex, 163u);
  EXPECT_EQ(state.patch.trackedRegister, 15u);
  EXPECT_EQ(state.patch.registerShift, 8u);
  EXPECT_EQ(state.patch.shiftBase, 0u);

  // The block alone on the core, over a table of fades, against the
  // reference above.
  const Words block(w.begin() + 2, w.end());
  struct Case {
    float alpha, ax, ay, bx, r11;
  } cases[] = {
      {0.8f, 4.0f, -0.25f, 0.0f, 1.0f},  // half
      {0.6f, 0.5f, 0.5f, 0.0f, 1.0f},    // half, from below 1
      {0.7f, 1.0f, -3.0f, 0.0f, 1.0f},   // log2(1) = 0: kept
      {0.9f, 16.0f, -0.5f, 0.0f, 1.0f},  // saturated to 0
      {0.5f, 0.25f, -1.0f, 0.0f, 1.0f},  // saturated to 1
      {1.0f, 3.0f, -0.1f, 0.5f, 1.0f},
      {0.9f, 16.0f, -0.5f, 1.0f, 1.0f},  // B.x == r11: the block is jumped over
      {0.9f, 16.0f, -0.5f, 0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ax);
    Core core;
    core.inv->general[0] = fb(c.ax);
    core.inv->general[1] = fb(c.ay);
    core.inv->general[4] = fb(c.bx);
    core.inv->general[11] = fb(c.r11);
    core.inv->general[15] = fb(c.alpha);
    ASSERT_TRUE(core.run(block)) << core.fault.text;
    EXPECT_NEAR(bf(core.inv->general[15]), fadedAlpha(c.alpha, c.ax, c.ay, c.bx, c.r11), 1e-5f);
    EXPECT_EQ(core.inv->steps < 20, c.bx == c.r11) << "the jump skips the fade";
  }
}

TEST_F(ScPixelAssembled, TheOutputBlockFollowsTheMovedProgramAndFadesOnTheCore) {
  colourOutputAt8();
  host.options.chipType = 0x40000;
  applied[0] = 1u << 1;
  ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
  std::memcpy(variant.key, lookup, sizeof lookup);
  ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
  const Words words(variant.code, variant.code + variant.codeBytes / 8);
  ASSERT_EQ(words.size(), 1u + 161 + 1);
  EXPECT_EQ(words[0], 0x001106800008320Bu) << "r13 = r11 + r12";
  EXPECT_EQ(words[4], 0x003F0BC03F800000u) << "1.0 into r23";
  EXPECT_EQ(words[8], 0x0030004D20082E04u) << "the pixel test";
  EXPECT_EQ(words[161], 0x0011098080088613u) << "the colour alpha r19 *= r33";
  EXPECT_EQ(words[162], 0x003E004800000000u);
  EXPECT_EQ(variant.addedInputCount, 2u);
  EXPECT_EQ(variant.inputRegisterOffset, 0u);
  Core core;
  core.inv->general[0] = fb(4.0f);
  core.inv->general[1] = fb(-0.25f);
  core.inv->general[4] = fb(0.5f);
  core.inv->general[11] = fb(1.0f);
  core.inv->general[19] = fb(0.8f);
  ASSERT_TRUE(core.run(Words(words.begin(), words.end() - 1))) << core.fault.text;
  EXPECT_NEAR(bf(core.inv->general[19]), 0.4f, 1e-5f);
}

// Below model 4 the budget counts 161 words; the series form's other 72
// lie in the margin behind the code area, and the variant holds them all.
TEST_F(ScPixelAssembled, TheSeriesBlockOfAForcedKeyTakesTheMarginAndFadesOnTheCore) {
  colourOutputAt8();
  host.options.chipType = 0x90000;
  applied[0] = 1u << 1 | 1u << 2;
  ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
  std::memcpy(variant.key, lookup, sizeof lookup);
  ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
  const Words words(variant.code, variant.code + variant.codeBytes / 8);
  ASSERT_EQ(words.size(), 1u + 233 + 1);
  EXPECT_EQ(words[0], 0x001106800008320Bu) << "r13 = r11 + r12";
  EXPECT_EQ(words[1 + 21], 0x0030006A20085E04u) << "B.x against the block's 1.0 in r23";
  EXPECT_EQ(words[1 + 99], 0x001109808008DA13u) << "the colour alpha r19 *= r54";
  EXPECT_EQ(words[234], 0x003E004800000000u);
  EXPECT_EQ(variant.addedInputCount, 2u);
  EXPECT_EQ(variant.inputRegisterOffset, 8u);
  Core core;
  core.inv->general[0] = fb(4.0f);
  core.inv->general[1] = fb(-0.25f);
  core.inv->general[4] = fb(0.5f);
  core.inv->general[19] = fb(0.8f);
  ASSERT_TRUE(core.run(Words(words.begin(), words.end() - 1))) << core.fault.text;
  EXPECT_NEAR(bf(core.inv->general[19]), 0.4f, 1e-4f);
}

// Key word 32 names the render targets whose colour leaves as studio-range
// YCbCr (blue difference, luma, red difference, alpha kept): the variant
// converts the colour output of target 0 in place, and a key naming only
// another target adds the constants and leaves the colour alone.
class ScYCbCrTarget : public ScPixelAssembled {
 protected:
  void runFor(uint32_t key, bool converted) {
    struct Colour {
      float r, g, b, a;
      float y, cb, cr;  // 0.0625 + 0.257 R + 0.504 G + 0.098 B, and so on
    } colours[] = {
        {1.0f, 1.0f, 1.0f, 0.25f, 0.9215f, 0.5f, 0.5f},     {0.0f, 0.0f, 0.0f, 1.0f, 0.0625f, 0.5f, 0.5f},
        {1.0f, 0.0f, 0.0f, 0.5f, 0.3195f, 0.352f, 0.939f}, {0.0f, 1.0f, 0.0f, 0.5f, 0.5665f, 0.209f, 0.132f},
        {0.0f, 0.0f, 1.0f, 0.5f, 0.1605f, 0.939f, 0.429f},
    };
    colourOutputAt8();
    applied[32] = key;
    ASSERT_EQ(scComputeFinalSize(&fc, &state), 1u);
    EXPECT_EQ(state.patch.featureMask, 1u << 19 | 1u << 1) << "the conversion, and the linkage that adds nothing here";
    std::memcpy(variant.key, lookup, sizeof lookup);
    ASSERT_EQ(scAssembleFinalCode(&fc, &state), 0);
    const Words words(variant.code, variant.code + variant.codeBytes / 8);
    ASSERT_EQ(words.size(), 1u + 12 + (converted ? 18 : 0) + 1);
    EXPECT_EQ(words[1], 0x003F0640BE94FDF4u) << "-0.291 into r12";
    EXPECT_EQ(words[12], 0x003F0BC03EE0C49Cu) << "0.439 into r23";
    EXPECT_EQ(words.back(), 0x003E004800000000u);
    for (const Colour& c : colours) {
      SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
      Core core;
      const float in[4] = {c.r, c.g, c.b, c.a};
      for (uint32_t j = 0; j < 4; ++j) core.inv->general[8 + j] = fb(in[j]);
      ASSERT_TRUE(core.run(Words(words.begin(), words.end() - 1))) << core.fault.text;
      const float expected[4] = {converted ? c.cb : c.r, converted ? c.y : c.g, converted ? c.cr : c.b, c.a};
      for (uint32_t j = 0; j < 4; ++j) EXPECT_NEAR(bf(core.inv->general[8 + j]), expected[j], 1e-5f) << j;
    }
  }
};

TEST_F(ScYCbCrTarget, TheColourOfAFlaggedTargetLeavesAsYCbCrOnTheCore) { runFor(0x01, true); }

TEST_F(ScYCbCrTarget, AKeyNamingAnotherTargetLeavesTheColourAsItIs) { runFor(0x02, false); }

TEST_F(ScPatchEmitters, TheOutputBlockNeedsAColourOutputAndItsChipsLogarithm) {
  load(0xFFFF0300, {kAdd}, 170);
  host.options.chipType = 0x40000;
  output(0, 0, 0, 4);  // a position, no colour
  ASSERT_EQ(scEmitPixelOutputBlock(nullptr, &state, &state.patch, 0), 0);
  EXPECT_EQ(code(), Words{kAdd}) << "nothing to fade";
  EXPECT_EQ(state.patch.tempCount, 3u);
  output(1, 10, 0, 8);
  load(0xFFFF0300, {kAdd}, 162);  // one word short of the block and its end word
  EXPECT_LT(scEmitPixelOutputBlock(nullptr, &state, &state.patch, 0), 0);
  EXPECT_EQ(code(), Words{kAdd});
  EXPECT_EQ(state.outputMap.entries[1]->component[0].link, 8) << "nothing moved";
  load(0xFFFF0400, {kAdd}, 234);  // the series form of another chip, counted whole from model 4
  host.options.chipType = 0x90000;
  EXPECT_LT(scEmitPixelOutputBlock(nullptr, &state, &state.patch, 0), 0);
  EXPECT_EQ(code(), Words{kAdd});
  EXPECT_EQ(state.outputMap.entries[1]->component[0].link, 8) << "nothing moved";
  EXPECT_EQ(state.patch.tempCount, 3u);
}

// The series form: the same fade with log2 taken by range reduction and
// the logarithm series, within 1.2e-4 of log2 (ln 2 comes out 0.693004).
TEST_F(ScPatchEmitters, TheSeriesOutputBlockFadesTheColourAlphaWithinItsAccuracy) {
  load(0xFFFF0300, {kAdd, 0x0027009500000200}, 400);  // and r1 = r0
  host.options.chipType = 0x90000;
  variant.key[0] = 1u << 1 | 1u << 2 | 1u << 3;  // forced, primary colours
  output(0, 10, 0, 4);
  input(0, 10, 0);  // the primary colour at r0-r3
  state.patch.inputCount = 2;
  state.patch.trackedRegister = 3;
  ASSERT_EQ(scEmitPixelOutputBlock(nullptr, &state, &state.patch, 0), 0);
  const Words w = code();
  ASSERT_EQ(w.size(), 235u);
  EXPECT_EQ(w[0], 0x001106800008320Bu) << "r5 = r3 + r4 moved up two vectors";
  EXPECT_EQ(w[1], 0x0027049500000208u) << "r9 = r8";
  struct Word {
    uint32_t index;
    uint64_t word;
  } words[] = {
      // Constant registers 0-4 as literals above the program's temporaries
      // (r20-r39): 2, 4, 8, 1, 0.5, 0.25, 0.125, 0, 0.2, 0.66667, 0.4, 0.75,
      // 0.33333 and seven zeros.
      {0, 0x003F0A4040000000}, {1, 0x003F0AC040800000}, {2, 0x003F0B4041000000}, {3, 0x003F0BC03F800000},
      {4, 0x003F0C403F000000}, {5, 0x003F0CC03E800000}, {6, 0x003F0D403E000000}, {7, 0x003F0DC000000000},
      {8, 0x003F0E403E4CCCCD}, {9, 0x003F0EC03F2AAAE3}, {10, 0x003F0F403ECCCCCD}, {11, 0x003F0FC03F400000},
      {12, 0x003F10403EAAAA3B}, {13, 0x003F10C000000000}, {14, 0x003F114000000000}, {15, 0x003F11C000000000},
      {16, 0x003F124000000000}, {17, 0x003F12C000000000}, {18, 0x003F134000000000}, {19, 0x003F13C000000000},
      {20, 0x003E007800000004},
      {21, 0x0030006A20085E04},  // B.x == 1.0 (r23): jump 212 words, to the block's end
      {22, 0x0027141500000200},  // x = A.x into r40
      {24, 0x0030000130085A28},  // x >= 8 (r22): into the loop
      {31, 0x0031FFFCF008A228},  // back 7 words
      {37, 0x0011148004085229},  // e -= 2 (source 1 negated)
      {61, 0x002716800000022C},  // the reciprocal of m + 1
      {81, 0x00111B0040085E36},  // the fade r54 = saturate(r54 + 1)
      {82, 0x003E007800000005},
      {95, 0x001105808008DA0B},  // the primary colour input's alpha r11 *= r54
      {96, 0x003E007800000000}, {97, 0x003E007800000000}, {98, 0x003E007800000000},
      {99, 0x001107808008DA0F},  // the colour output's alpha r15 *= r54
      {100, 0x00300042F0080200},  // past the final word, a jump of 133 to the end
      {101, 0x003E007800000000}, {232, 0x003E007800000000},
  };
  for (const Word& x : words) EXPECT_EQ(w[x.index + 2], x.word) << x.index;
  EXPECT_EQ(state.outputMap.entries[0]->component[0].link, 12);
  EXPECT_EQ(state.patch.inputCount, 4u);
  EXPECT_EQ(state.patch.tempCount, 15u);
  EXPECT_EQ(state.patch.trackedIndex, 102u);
  EXPECT_EQ(state.patch.trackedRegister, 15u);
  EXPECT_EQ(state.patch.registerShift, 8u);
  EXPECT_EQ(state.patch.shiftBase, 0u);
  EXPECT_EQ(state.patch.inputRegisterOffset, 8u);

  // The block alone on the core against log2 itself, over the ranges the
  // reduction loops and steps take.
  const Words block(w.begin() + 2, w.end());
  struct Case {
    float alpha, ax, ay, bx;
  } cases[] = {
      {0.8f, 4.0f, -0.25f, 0.0f},     {0.6f, 0.5f, 0.5f, 0.0f},      {0.7f, 1.0f, -3.0f, 0.0f},
      {0.9f, 16.0f, -0.5f, 0.0f},     {0.5f, 0.25f, -1.0f, 0.0f},    {1.0f, 3.0f, -0.1f, 0.5f},
      {0.9f, 1.49f, -2.0f, 0.0f},     {0.9f, 1.5f, -2.0f, 0.0f},     {0.9f, 0.74f, 2.0f, 0.0f},
      {0.9f, 7.99f, -0.3f, 0.0f},     {0.9f, 8.0f, -0.3f, 0.0f},     {0.9f, 1000.0f, -0.1f, 0.0f},
      {0.9f, 3.0e7f, -0.02f, 0.0f},   {0.9f, 0.001f, 0.1f, 0.0f},    {0.9f, 1.0e-6f, 0.05f, 0.0f},
      {0.9f, 0.126f, 0.4f, 0.0f},     {0.9f, 0.3f, 1.0f, 0.0f},      {0.9f, 16.0f, -0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ax);
    Core core;
    core.inv->general[0] = fb(c.ax);
    core.inv->general[1] = fb(c.ay);
    core.inv->general[4] = fb(c.bx);
    core.inv->general[11] = fb(0.5f);
    core.inv->general[15] = fb(c.alpha);
    ASSERT_TRUE(core.run(block)) << core.fault.text;
    const float fade = fadedAlpha(1.0f, c.ax, c.ay, c.bx, 1.0f);
    const float tolerance = 1.2e-4f * std::fabs(c.ay) + 1e-6f;
    EXPECT_NEAR(bf(core.inv->general[15]), c.alpha * fade, tolerance);
    EXPECT_NEAR(bf(core.inv->general[11]), 0.5f * fade, tolerance) << "the primary colour input fades alike";
    EXPECT_LT(core.inv->steps, 200u) << "the words after the final one are jumped over";
  }
}

// Words 95-98 fade colour inputs 0-3: below model 2 every one present;
// otherwise key flag bit 2 with bit 3 the primary (0, 2) or bit 4 the
// secondary (1, 3) colours; the options' value 14 keeps the input offset.
TEST_F(ScPatchEmitters, TheSeriesBlockFadesTheColourInputsTheKeyNames) {
  struct Case {
    uint32_t version, flags, origin;
    bool faded[4];
    uint32_t inputOffset;
  } cases[] = {
      {0xFFFF0300, 0x0E, 0, {true, false, true, false}, 8},
      {0xFFFF0300, 0x16, 0, {false, true, false, true}, 8},
      {0xFFFF0300, 0x1E, 14, {true, true, true, true}, 0},
      {0xFFFF0300, 0x1A, 0, {false, false, false, false}, 8},  // no bit 2
      {0xFFFF0104, 0x02, 0, {true, true, true, true}, 8},      // ps_1_4
      {0xFFFF0400, 0x02, 0, {false, false, false, false}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    load(c.version, {kAdd}, 400);
    host.options.chipType = 0xA0000;
    host.options.programOrigin = c.origin;
    variant.key[0] = c.flags;
    state.patch.tempCount = 8;  // the block's registers reach past 63
    state.patch.inputRegisterOffset = 0;
    output(0, 10, 0, 16);
    for (uint32_t k = 0; k < 4; ++k) {
      input(k, 10, static_cast<int32_t>(4 * k));
      for (ScMapComponent& m : inputEntries[k].component) m.flags = static_cast<uint16_t>(kScComponentUsed | k << 10);
    }
    ASSERT_EQ(scEmitPixelOutputBlock(nullptr, &state, &state.patch, 0), 0);
    const Words w = code();
    // r11, r15, r19, r23 *= r74 (the fade, template register 42 above 32 temporaries).
    const uint64_t fades[4] = {0x0011058080092A0B, 0x0011078080092A0F, 0x0011098080092A13, 0x00110B8080092A17};
    for (uint32_t k = 0; k < 4; ++k)
      EXPECT_EQ(w[1 + 95 + k], c.faded[k] ? fades[k] : 0x003E007800000000u) << k;
    EXPECT_EQ(w[1 + 99], 0x00110D8080092A1Bu) << "the colour output's alpha r27 *= r74";
    EXPECT_EQ(state.patch.inputRegisterOffset, c.inputOffset);
    for (uint32_t k = 0; k < 4; ++k) state.inputMap.entries[k] = nullptr;
    state.inputMap.header.presence = 0;
  }
}

}  // namespace
}  // namespace zticd
