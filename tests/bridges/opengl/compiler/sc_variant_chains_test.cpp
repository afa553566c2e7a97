// The state-variant worker of pixel programs: the absolute addend of MAD
// and texture reads of a moved, rotated texture coordinate.
#include "compiler/sc_variant_chains.h"

#include <gtest/gtest.h>

#include <vector>

#include "compiler/sc_d3d9_tokens.h"
#include "compiler/sc_program_scan.h"
#include "sc_test_host.h"

namespace zticd {
namespace {

constexpr uint32_t kPs20 = 0xFFFF0200;
const std::vector<uint32_t> kDclT0 = {0x0200001F, 0x80000000, 0xB00F0000};
const std::vector<uint32_t> kDcl2d = {0x0200001F, 0x90000000, 0xA00F0800};      // dcl_2d s0
const std::vector<uint32_t> kDclVolume = {0x0200001F, 0xA0000000, 0xA00F0800};  // dcl_volume s0
const std::vector<uint32_t> kTexld = {0x03000042, 0x800F0000, 0x80E40001, 0xA0E40800};  // texld r0, r1, s0
const std::vector<uint32_t> kOut = {0x02000001, 0x800F0800, 0x80E40000};                 // mov oC0, r0

class ScVariantChains : public ::testing::Test {
 protected:
  void TearDown() override {
    if (open) closeTestState(host, &state);
  }
  // Parses the program and runs the state-variant pass over it.
  void run(const std::vector<std::vector<uint32_t>>& parts, uint32_t optionsA = 0x2) {
    if (open) closeTestState(host, &state);
    state = ScCompileState{};
    host.options.optionsA = optionsA;
    host.options.stateVariant = 1;
    tokens = {kPs20};
    for (const auto& p : parts) tokens.insert(tokens.end(), p.begin(), p.end());
    tokens.push_back(0x0000FFFF);
    ASSERT_EQ(openTestState(host, &state, kPs20), 0);
    open = true;
    ASSERT_EQ(scParseD3D9Tokens(&host.options, &state, tokens.data(), static_cast<uint32_t>(tokens.size())), 0);
    ASSERT_EQ(scApplyStateVariant(&state, &host.options), 0);
  }
  const ScInstr* find(uint32_t id) const {
    for (const ScInstr* i = state.firstInstr; i; i = i->next)
      if (i->opcodeId == id) return i;
    return nullptr;
  }
  // The texture read's coordinate: type, number and selectors.
  std::vector<uint32_t> coordinate() const {
    const ScInstr* t = find(66);
    if (!t) return {};
    const ScOperand& c = t->operands[0];
    return {c.registerType, c.registerNumber, c.selector[0], c.selector[1], c.selector[2], c.selector[3]};
  }
  ScTestHost host;
  ScCompileState state{};
  std::vector<uint32_t> tokens;
  bool open = false;
};

TEST_F(ScVariantChains, AnAbsoluteAddendOfMadMovesIntoTemporary32) {
  // mad r0, r1, r2, |c3|
  run({{0x04000004, 0x800F0000, 0x80E40001, 0x80E40002, 0xABE40003}, kOut});
  const ScInstr* mov = state.firstInstr;
  ASSERT_EQ(mov->opcodeId, 1u);
  const ScInstr* mad = mov->next;
  ASSERT_EQ(mad->opcodeId, 4u);
  EXPECT_EQ(mov->operandFlags, 9u);
  EXPECT_EQ(mov->result[0].registerNumber, 32u);
  EXPECT_EQ(mov->result[0].registerType, 0u);
  EXPECT_EQ(mov->result[0].writeMask, 15u);
  EXPECT_EQ(mov->operands[0].registerType, 2u);
  EXPECT_EQ(mov->operands[0].registerNumber, 3u);
  EXPECT_EQ(mov->operands[0].modifier, 11u);
  EXPECT_EQ(mad->operands[2].registerNumber, 32u);
  EXPECT_EQ(mad->operands[2].registerType, 0u);
  EXPECT_EQ(mad->operands[2].modifier, 0u);
  EXPECT_EQ(mad->operands[2].selector[3], 3u);
  // A plain or negated addend stays.
  run({{0x04000004, 0x800F0000, 0x80E40001, 0x80E40002, 0xA1E40003}, kOut});
  EXPECT_EQ(state.firstInstr->opcodeId, 4u);
  EXPECT_EQ(state.firstInstr->operands[2].registerNumber, 3u);
}

TEST_F(ScVariantChains, AReadOfAMovedRotatedTextureCoordinateReadsItDirectly) {
  // mov r1, t0.yzwx; texld r0, r1, s0 (2D)
  run({kDclT0, kDcl2d, {0x02000001, 0x800F0001, 0xB0390000}, kTexld, kOut});
  EXPECT_EQ(coordinate(), (std::vector<uint32_t>{3, 0, 1, 2, 3, 0}));
  // Two moves of the same rotation: mov r1.x, t0.y; mov r1.y, t0.z.
  run({kDclT0, kDcl2d, {0x02000001, 0x80010001, 0xB0550000}, {0x02000001, 0x80020001, 0xB0AA0000}, kTexld, kOut});
  EXPECT_EQ(coordinate(), (std::vector<uint32_t>{3, 0, 1, 2, 0, 0}));
}

TEST_F(ScVariantChains, ChainsThatAreNoPlainRotationKeepTheirDependentRead) {
  const std::vector<uint32_t> keep = {0, 1, 0, 1, 2, 3};  // r1.xyzw
  struct Case {
    const char* what;
    std::vector<std::vector<uint32_t>> parts;
    uint32_t optionsA;
  } cases[] = {
      // mov r1.xy, t0; mov r1.z, t0.x (volume: xyz): the rotations differ.
      {"a second move of another rotation",
       {kDclT0, kDclVolume, {0x02000001, 0x80030001, 0xB0E40000}, {0x02000001, 0x80040001, 0xB0000000}, kTexld, kOut},
       0x2},
      {"a negated move", {kDclT0, kDcl2d, {0x02000001, 0x800F0001, 0xB1E40000}, kTexld, kOut}, 0x2},
      {"a sum", {kDclT0, kDcl2d, {0x03000002, 0x800F0001, 0xB0E40000, 0xA0E40000}, kTexld, kOut}, 0x2},
      {"option A bit 0x2 clear", {kDclT0, kDcl2d, {0x02000001, 0x800F0001, 0xB0390000}, kTexld, kOut}, 0},
      {"a move covering only x of a 2D coordinate",
       {kDclT0, kDcl2d, {0x02000001, 0x80010001, 0xB0000000}, kTexld, kOut}, 0x2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(c.parts, c.optionsA);
    EXPECT_EQ(coordinate(), keep);
  }
}

}  // namespace
}  // namespace zticd
