// Constant-buffer placement of model-4 programs: parsed streams, scanned and
// split into blocks as the compile driver does, then placed; the test reads
// the constant-buffer records and the constant groups the placement wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compiler/ir/sc_blocks.h"
#include "compiler/registers/sc_constant_placement.h"
#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/input/sc_program_scan.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_token_stream_fixture.h"

namespace zticd {
namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);

// dcl_constantbuffer cb<buffer>[vectors], immediateIndexed
std::vector<uint32_t> declare(uint32_t buffer, uint32_t vectors) { return {0x04000059, 0x00208E46, buffer, vectors}; }
// mov r0, cb<buffer>[reg]
std::vector<uint32_t> read(uint32_t buffer, uint32_t reg) { return {0x06000036, 0x001000F2, 0, 0x00208E46, buffer, reg}; }
// mov r0, cb<buffer>[reg + r1.x]
std::vector<uint32_t> readRelative(uint32_t buffer, uint32_t reg) {
  return {0x08000036, 0x001000F2, 0, 0x06208E46, buffer, reg, 0x0010000A, 1};
}
const std::vector<uint32_t> kLoop = {0x01000030}, kEndLoop = {0x01000016}, kBreak = {0x01000002};

class ScConstantPlacement : public ScTokenStreamTest<scParseD3D10Tokens> {
 protected:
  // The program's instructions after a vertex version token, a length and a
  // closing RET; parsed, scanned, split and cut into blocks.
  void build(const std::vector<std::vector<uint32_t>>& parts) {
    const std::vector<uint32_t> tokens = scModel4Stream(0x00010040, parts);
    scResetPassStubs();
    ASSERT_EQ(parse(tokens), 0);
    uint32_t functions = 0;
    ASSERT_EQ(scScanInstructions(&host.options, &state, &functions), 0);
    ASSERT_EQ(scSplitFunctions(&host.options, &state, functions), 0);
    ASSERT_GE(scBuildCallGraph(&state), 0);
    for (uint32_t f = 0; f < state.functionCount; ++f) ASSERT_GE(scBuildBlocks(&state, f), 0);
  }
  const ScConstantBufferRecord& buffer(uint32_t b) const { return state.constantBuffers[b]; }
  std::vector<uint32_t> partFirsts(uint32_t b) const {
    return {buffer(b).partFirst, buffer(b).partFirst + buffer(b).partCount};
  }
  std::vector<uint32_t> partBases(uint32_t b) const {
    return {buffer(b).partBase, buffer(b).partBase + buffer(b).partCount};
  }
  static std::vector<uint32_t> multiples(std::initializer_list<uint32_t> units) {
    std::vector<uint32_t> out;
    for (uint32_t u : units) out.push_back(16 * u);
    return out;
  }
};

TEST_F(ScConstantPlacement, AStaticBufferGetsAGroupPerUnitRead) {
  for (uint32_t optionsA : {0u, 0x48u}) {
    SCOPED_TRACE(optionsA);
    host.options.optionsA = optionsA;
    build({declare(0, 20), read(0, 3), read(0, 17), read(0, 19)});
    const uint32_t before = state.usedConstantCount;
    ASSERT_EQ(scPrepareD3D10Program(&host.options, &state), 0);
    EXPECT_EQ(buffer(0).partCount, 2u);
    EXPECT_EQ(partFirsts(0), (std::vector<uint32_t>{0, 16}));
    EXPECT_EQ(partBases(0), (std::vector<uint32_t>{0, 16}));
    EXPECT_EQ(buffer(0).flags & 0x6u, 0u);  // neither placed whole nor relative
    EXPECT_EQ(state.firstInstr->operands[0].immediate[0], 0u);
    EXPECT_EQ(state.usedConstantCount, before + 32);
    EXPECT_EQ(state.constantGroups[0].allocatedMask, ~0ull);
    EXPECT_EQ(state.constantGroups[1].allocatedMask, ~0ull);
    EXPECT_EQ(state.constantGroups[2].allocatedMask, 0ull);
  }
}

TEST_F(ScConstantPlacement, AnUnreadUnitGetsNoGroup) {
  build({declare(2, 40), read(2, 35)});
  ASSERT_EQ(scPrepareD3D10Program(&host.options, &state), 0);
  EXPECT_EQ(partFirsts(2), (std::vector<uint32_t>{32}));
  EXPECT_EQ(partBases(2), (std::vector<uint32_t>{0}));
  EXPECT_EQ(state.constantGroups[1].allocatedMask, 0ull);
}

// 16 units of buffer 1, each read once, and buffer 0 read relatively two
// loops deep: 17 groups wanted, 16 free. The relative read weighs 64 in
// either mode, more than any unit, so buffer 0 is placed whole at group 0
// and the last unit of buffer 1 is left out.
TEST_F(ScConstantPlacement, ARelativeReadInANestedLoopOutweighsAUnit) {
  for (uint32_t optionsA : {0u, 0x48u}) {
    SCOPED_TRACE(optionsA);
    host.options.optionsA = optionsA;
    std::vector<std::vector<uint32_t>> program = {declare(0, 16), declare(1, 256)};
    for (uint32_t u = 0; u < 16; ++u) program.push_back(read(1, 16 * u + 1));
    // Each loop has a second BREAK of its own, so that neither runs just once.
    program.insert(program.end(),
                   {kLoop, kBreak, kLoop, kBreak, readRelative(0, 2), kBreak, kEndLoop, kBreak, kEndLoop});
    build(program);
    ASSERT_EQ(scPrepareD3D10Program(&host.options, &state), 0);
    EXPECT_EQ(buffer(0).flags & 0x6u, 0x6u);
    EXPECT_EQ(buffer(0).baseRegister, 0u);
    EXPECT_EQ(buffer(0).partCount, 0u);
    EXPECT_EQ(state.firstInstr->operands[0].immediate[0], 1u);
    EXPECT_EQ(partFirsts(1), multiples({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(partBases(1), multiples({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(state.constantGroups[0].deferredMask, ~0ull);  // its values come at draw time
  }
}

// 272 vectors, 17 units: unit 5 is read once, the others twice; it alone
// stays out of the 16 groups.
TEST_F(ScConstantPlacement, TheLightestUnitStaysOutWhenGroupsRunShort) {
  std::vector<std::vector<uint32_t>> program = {declare(3, 272)};
  for (uint32_t u = 0; u < 17; ++u) {
    program.push_back(read(3, 16 * u));
    if (u != 5) program.push_back(read(3, 16 * u + (u == 16 ? 0 : 15)));
  }
  build(program);
  ASSERT_EQ(scPrepareD3D10Program(&host.options, &state), 0);
  EXPECT_EQ(partFirsts(3), multiples({0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(partBases(3), multiples({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

// icb of 2 vectors: (1, 2, 3, 4), (5, 6, 7, 8).
const std::vector<uint32_t> kImmediate = {0x00001835, 10, 1, 2, 3, 4, 5, 6, 7, 8};

TEST_F(ScConstantPlacement, AnImmediateBufferIsPlacedOnlyWhenReadRelatively) {
  // mov r0, icb[1]
  build({kImmediate, {0x05000036, 0x001000F2, 0, 0x00109E46, 1}});
  uint32_t before = state.usedConstantCount;
  ASSERT_EQ(scPrepareD3D10Program(&host.options, &state), 0);
  EXPECT_EQ(buffer(15).flags & 0x2u, 0u);
  EXPECT_EQ(state.usedConstantCount, before);
  EXPECT_EQ(state.constantGroups[0].definedMask, 0ull);
  // mov r0, icb[r1.x + 0]
  build({kImmediate, {0x07000036, 0x001000F2, 0, 0x00D09E46, 0, 0x0010000A, 1}});
  ASSERT_EQ(scPrepareD3D10Program(&host.options, &state), 0);
  EXPECT_EQ(buffer(15).flags & 0x2u, 0x2u);
  EXPECT_EQ(buffer(15).baseRegister, 0u);
  EXPECT_EQ(state.usedConstantCount, 2u);
  EXPECT_EQ(state.constantGroups[0].definedMask, 0xFFull);
  EXPECT_EQ(state.constantGroups[0].allocatedMask, 0xFFull);
  EXPECT_EQ(std::vector<uint32_t>(state.constantGroups[0].values, state.constantGroups[0].values + 8),
            (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// An immediate buffer of 16 vectors (64 tokens) fits one group: the unit
// of buffer 0 read after it takes group 1.
TEST_F(ScConstantPlacement, AnImmediateBufferTakesItsGroupsBeforeTheUnits) {
  std::vector<uint32_t> immediate = {0x00001835, 66};
  for (uint32_t k = 0; k < 64; ++k) immediate.push_back(k);
  build({immediate, declare(0, 4), {0x07000036, 0x001000F2, 0, 0x00D09E46, 0, 0x0010000A, 1}, read(0, 2)});
  ASSERT_EQ(scPrepareD3D10Program(&host.options, &state), 0);
  EXPECT_EQ(buffer(15).baseRegister, 0u);
  EXPECT_EQ(state.usedConstantCount, 16u + 16u);
  EXPECT_EQ(partBases(0), (std::vector<uint32_t>{16}));
  EXPECT_EQ(state.constantGroups[0].values[63], 63u);
}

// 300 units of one buffer outgrow the first table of 256 records.
TEST_F(ScConstantPlacement, TheTableGrowsAndItsFailuresAreOutOfMemory) {
  std::vector<std::vector<uint32_t>> program = {declare(0, 4096), declare(1, 4096), read(1, 4000)};
  build(program);
  ASSERT_EQ(scPrepareD3D10Program(&host.options, &state), 0);
  EXPECT_EQ(partFirsts(1), (std::vector<uint32_t>{4000 / 16 * 16}));
  for (uint32_t nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE(nth);
    build(program);
    const size_t liveBefore = host.live.size();
    host.failAt = host.requests + nth;
    EXPECT_EQ(scPrepareD3D10Program(&host.options, &state), kOutOfMemory);
    host.failAt = 0;
    EXPECT_EQ(host.live.size(), liveBefore);
    EXPECT_EQ(buffer(1).partCount, 0u);
  }
}

}  // namespace
}  // namespace zticd
