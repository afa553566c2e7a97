// The state-variant worker of pixel programs: the absolute addend of MAD
// and texture reads of a moved, rotated texture coordinate.
#include "compiler/translate/sc_variant_chains.h"

#include <gtest/gtest.h>

#include <vector>

#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/input/sc_program_scan.h"
#include "bridges/opengl/compiler/sc_test_host.h"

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
  void run(const std::vector<std::vector<uint32_t>>& parts, uint32_t optionsA = 0x2, uint32_t version = kPs20,
           uint8_t optionFlags = 0) {
    if (open) closeTestState(host, &state);
    state = ScCompileState{};
    host.options.optionsA = optionsA;
    host.options.stateVariant = 1;
    host.options.flags = optionFlags;
    host.options.optionsB = optionsB;
    tokens = {version};
    for (const auto& p : parts) tokens.insert(tokens.end(), p.begin(), p.end());
    tokens.push_back(0x0000FFFF);
    ASSERT_EQ(openTestState(host, &state, version), 0);
    open = true;
    ASSERT_EQ(scParseD3D9Tokens(&host.options, &state, tokens.data(), static_cast<uint32_t>(tokens.size())), 0);
    ASSERT_EQ(scApplyStateVariant(&state, &host.options), 0);
  }
  const ScInstr* find(uint32_t id) const {
    for (const ScInstr* i = state.firstInstr; i; i = i->next)
      if (i->opcodeId == id) return i;
    return nullptr;
  }
  const ScVariantChain& chain(uint32_t k) const {
    return reinterpret_cast<const ScVariantChain*>(state.outputRecords)[k];
  }
  std::vector<const ScInstr*> reads() const {
    std::vector<const ScInstr*> out;
    for (const ScInstr* i = state.firstInstr; i; i = i->next)
      if (i->opcodeId == 66) out.push_back(i);
    return out;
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
  uint32_t optionsB = 0;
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
  // The moves of two rotations are recorded, nearest first.
  run(cases[0].parts);
  ASSERT_EQ(state.outputRecordCount, 1u);
  EXPECT_EQ(chain(0).instrCount, 2u);
  EXPECT_EQ(chain(0).instrs[0].writeMask, 0x4u);
  EXPECT_EQ(chain(0).instrs[1].writeMask, 0x3u);
  EXPECT_EQ(chain(0).componentMasks[0], 0x4u);
  EXPECT_EQ(state.workspace->variantComponents[0], 0x1FE0u);
}

// mul r2, t0, c1; add r1, r2, c0; texld r0, r1, s0 (2D), then add r4.xy,
// t0, c5.zwxx; texld r5, r4, s0: two chains, nearest instruction first,
// with the constants each reads in its four entries of the constant table.
TEST_F(ScVariantChains, ADependentReadIsRecordedAsACoordinateChain) {
  run({kDclT0, kDcl2d, {0x03000005, 0x800F0002, 0xB0E40000, 0xA0E40001},
       {0x03000002, 0x800F0001, 0x80E40002, 0xA0E40000}, kTexld,
       {0x03000002, 0x80030004, 0xB0E40000, 0xA00E0005}, {0x03000042, 0x800F0005, 0x80E40004, 0xA0E40800}, kOut});
  ASSERT_EQ(state.outputRecordCount, 2u);
  EXPECT_EQ(state.workspace->abandonedChains, 0u);
  const std::vector<const ScInstr*> r = reads();
  ASSERT_EQ(r.size(), 2u);
  for (uint32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(r[k]->instrFlags & 0x4, 0x4u) << k;
    EXPECT_EQ(r[k]->work2[0], k);
    EXPECT_EQ(r[k]->operands[0].registerType, 0u) << k;  // still the computed register
  }
  const ScVariantChain& first = chain(0);
  EXPECT_EQ(first.instrCount, 2u);
  const ScChainInstr& add = first.instrs[0];
  EXPECT_EQ(add.opcodeId, 2u);
  EXPECT_EQ(add.operandFlags & 0x19, 0x19u);
  EXPECT_EQ((std::vector<uint32_t>{add.resultNumber, add.resultType, add.writeMask}), (std::vector<uint32_t>{1, 0, 15}));
  EXPECT_EQ((std::vector<uint32_t>{add.sources[0].registerNumber, add.sources[0].registerType,
                                   add.sources[1].registerNumber, add.sources[1].registerType}),
            (std::vector<uint32_t>{2, 0, 0, 2}));
  EXPECT_EQ(add.sources[0].selector[3], 3u);
  const ScChainInstr& mul = first.instrs[1];
  EXPECT_EQ(mul.opcodeId, 5u);
  EXPECT_EQ((std::vector<uint32_t>{mul.resultNumber, mul.sources[0].registerType, mul.sources[1].registerNumber}),
            (std::vector<uint32_t>{2, 3, 1}));
  EXPECT_EQ(first.componentMasks[0], 0x3u);
  EXPECT_EQ(first.componentMasks[1], 0x3u);
  const ScVariantChain& second = chain(1);
  EXPECT_EQ(second.instrCount, 1u);
  EXPECT_EQ(second.instrs[0].writeMask, 0x3u);
  EXPECT_EQ(second.componentMasks[0], 0x3u);
  // c0 and c1 with x and y (bits 1 and 2); c5 with the z and w that x and
  // y select; unused entries keep register 255.
  const uint32_t* table = state.workspace->variantComponents;
  EXPECT_EQ((std::vector<uint32_t>(table, table + 8)),
            (std::vector<uint32_t>{0x0007, 0x0027, 0x1FE0, 0x1FE0, 0x00B9, 0x1FE0, 0x1FE0, 0x1FE0}));
}

// Chains recorded and abandoned, by what the walk meets.
TEST_F(ScVariantChains, AChainIsAbandonedWhenItsWalkCannotFinishIt) {
  constexpr uint32_t kPs30 = 0xFFFF0300;
  const std::vector<uint32_t> dclV0 = {0x0200001F, 0x80000000, 0x900F0000};
  const std::vector<uint32_t> dclTexcoordV0 = {0x0200001F, 0x80000005, 0x900F0000};
  const std::vector<uint32_t> dclPosition = {0x0200001F, 0x80000000, 0x90031000};                 // dcl vPos.xy
  const std::vector<uint32_t> addPosition = {0x03000002, 0x800F0001, 0x90E41000, 0xA0E40000};  // add r1, vPos, c0
  const std::vector<uint32_t> addV0 = {0x03000002, 0x800F0001, 0x90E40000, 0xA0E40000};  // add r1, v0, c0
  const std::vector<uint32_t> addT0 = {0x03000002, 0x800F0001, 0xB0E40000, 0xA0E40000};  // add r1, t0, c0
  // add rD, rS, c0.
  auto add = [](uint32_t d, uint32_t src) { return std::vector<uint32_t>{0x03000002, 0x800F0000 | d, 0x80E40000 | src, 0xA0E40000}; };
  std::vector<std::vector<uint32_t>> seventeen = {kDclT0, kDcl2d};
  for (int k = 0; k < 17; ++k) {
    seventeen.push_back(addT0);
    seventeen.push_back(kTexld);
  }
  seventeen.push_back(kOut);
  struct Case {
    const char* what;
    std::vector<std::vector<uint32_t>> parts;
    uint32_t version, optionsA;
    uint8_t flags;
    uint32_t recorded, abandoned;
    uint32_t optionsB = 0;
  } cases[] = {
      {"an input and a constant", {dclV0, kDcl2d, addV0, kTexld, kOut}, kPs20, 0x2, 0, 1, 0},
      {"an input while inputs come from the state", {dclV0, kDcl2d, addV0, kTexld, kOut}, kPs20, 0x2, 0x10, 0, 1},
      {"an input of a 3.0 program while inputs come from the state", {dclTexcoordV0, kDcl2d, addV0, kTexld, kOut},
       kPs30, 0x2, 0x10, 1, 0},
      {"a fifth instruction",
       {kDclT0, kDcl2d, {0x03000002, 0x800F0002, 0xB0E40000, 0xA0E40000}, add(3, 2), add(4, 3), add(5, 4), add(1, 5),
        kTexld, kOut},
       kPs20, 0x2, 0, 0, 1},
      {"four instructions",
       {kDclT0, kDcl2d, {0x03000002, 0x800F0003, 0xB0E40000, 0xA0E40000}, add(4, 3), add(5, 4), add(1, 5), kTexld,
        kOut},
       kPs20, 0x2, 0, 1, 0},
      // mad r3.x, r8, r9, r10; mad r2.x, r5, r6, r7; mad r1, r2, r3, r4:
      // r8 and r9 make eight registers live.
      {"an eighth live register",
       {kDcl2d, {0x04000004, 0x80010003, 0x80E40008, 0x80E40009, 0x80E4000A},
        {0x04000004, 0x80010002, 0x80E40005, 0x80E40006, 0x80E40007},
        {0x04000004, 0x800F0001, 0x80E40002, 0x80E40003, 0x80E40004}, kTexld, kOut},
       kPs20, 0x2, 0, 0, 1},
      {"a flow-control instruction between",
       {dclTexcoordV0, kDcl2d, {0x0200002F, 0xE00F0800, 1}, addV0, {0x01000028, 0xE0E40800}, {0x0000002B}, kTexld,
        kOut},
       kPs30, 0x2, 0, 0, 1},
      // mad r2, c2, c3, c4; mad r1, r2, c0, c1.
      {"a fifth constant register",
       {kDcl2d, {0x04000004, 0x800F0002, 0xA0E40002, 0xA0E40003, 0xA0E40004},
        {0x04000004, 0x800F0001, 0x80E40002, 0xA0E40000, 0xA0E40001}, kTexld, kOut},
       kPs20, 0x2, 0, 0, 1},
      // add r1.xy, r2.xxxx, r2.yyyy; the move before it writes both.
      {"one register read twice",
       {kDclT0, kDcl2d, {0x02000001, 0x80030002, 0xB0E40000}, {0x03000002, 0x80030001, 0x80000002, 0x80550002},
        kTexld, kOut},
       kPs20, 0x2, 0, 1, 0},
      // (p0) add r1, v0, c0: a guarded write may leave r1 as it was.
      {"a predicated write",
       {dclTexcoordV0, kDcl2d, {0x0300005E, 0xB00F1000, 0xA0E40000, 0xA0E40001}, addV0,
        {0x14000002, 0x800F0001, 0xB0E41000, 0x90E40000, 0xA0E40000}, kTexld, kOut},
       kPs30, 0x2, 0, 0, 1},
      // add r1.xy, r2.xxxx, r2.yyyy; the move before it writes both.
      {"one register read twice",
       {kDclT0, kDcl2d, {0x02000001, 0x80030002, 0xB0E40000}, {0x03000002, 0x80030001, 0x80000002, 0x80550002},
        kTexld, kOut},
       kPs20, 0x2, 0, 1, 0},
      // (p0) add r1, v0, c0: a guarded write may leave r1 as it was.
      {"a predicated write",
       {dclTexcoordV0, kDcl2d, {0x0301005E, 0xB00F1000, 0xA0E40000, 0xA0E40001},
        {0x14000002, 0x800F0001, 0xB0E41000, 0x90E40000, 0xA0E40000}, kTexld, kOut},
       kPs30, 0x2, 0, 0, 1},
      {"option A bit 0x2 clear", {kDclT0, kDcl2d, addT0, kTexld, kOut}, kPs20, 0, 0, 0, 1},
      {"seventeen reads: the chain limit is 16", seventeen, kPs20, 0x2, 0, 16, 1},
      {"a coordinate nothing writes", {kDcl2d, kTexld, kOut}, kPs20, 0x2, 0, 0, 0},
      // add r1, vPos, c0: the position register ends a chain only with
      // option B bit 0x20000000; else the walk goes on to its declaration,
      // which is no arithmetic.
      {"the position register with B 0x20000000", {dclPosition, kDcl2d, addPosition, kTexld, kOut}, kPs30, 0x2, 0, 1,
       0, 0x20000000},
      {"the position register without", {dclPosition, kDcl2d, addPosition, kTexld, kOut}, kPs30, 0x2, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    optionsB = c.optionsB;
    run(c.parts, c.optionsA, c.version, c.flags);
    EXPECT_EQ(state.outputRecordCount, c.recorded);
    EXPECT_EQ(state.workspace->abandonedChains, c.abandoned);
    const std::vector<const ScInstr*> r = reads();
    for (size_t k = 0; k < r.size(); ++k) {
      EXPECT_EQ(r[k]->instrFlags & 0x4, k < c.recorded ? 0x4u : 0u) << k;
      if (k < c.recorded) EXPECT_EQ(r[k]->work2[0], k);
    }
  }
}

}  // namespace
}  // namespace zticd
