// SAMPLE_INFO from handmade instructions: the sample slots resources take,
// the sample-information vector read directly through the selector map or
// loaded from the block's constant buffer, the rasterizer's form, and the
// sets the query marks.
#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/translate/sc_lower_resource_info.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary, component x

class ScLowerResourceInfo : public ScLoweringTest {
 protected:
  // sample_info r0 (mask), t<r> or the rasterizer, with the return type;
  // the program declares two multisampled resources and three in all.
  ScInstr open(uint32_t mask, uint32_t type, uint32_t r, uint32_t returnType) {
    ScInstr i = openHandmade(0xFFFF0400, 239, mask, 0x9);
    state.multisampleCount = 2;
    state.resourceSlots = 3;
    i.operands[0].registerType = type;
    i.operands[0].registerNumber = r;
    i.parserWork[kScReturnTypeWord] = returnType;
    return i;
  }
  ScInstr again(const ScInstr& i, uint32_t r, uint32_t returnType) {
    ScInstr j = i;
    j.operands[0].registerNumber = r;
    j.parserWork[kScReturnTypeWord] = returnType;
    return j;
  }
  // resinfo r0, r1.x, t4 with the return type; as the declaration gave
  // them: two information slots, t4 a 2D resource in slot 1.
  ScInstr openResinfo(uint32_t returnType) {
    ScInstr i = openHandmade(0xFFFF0400, 189, 0xF, 0x19);
    state.resourceSlots = 2;
    state.resourceTable[4].words[2] = 1;
    state.resourceTable[4].words[0] = 3;
    i.operands[1].registerType = 3;
    i.operands[1].registerNumber = 4;
    i.parserWork[kScReturnTypeWord] = returnType;
    return i;
  }
  bool hasBit(uint32_t set, uint32_t r) const { return state.samplerSets[set][r / 32] >> (r % 32) & 1; }
};

// The block lies in constant registers 0-15 (sample information from
// c3): each MOV reads c[3 + slot] with x mapped to x (float) or y
// (unsigned) and y, z, w to z.
TEST_F(ScLowerResourceInfo, DirectReadsThroughTheSelectorMapAndSlotsAreTakenOnFirstUse) {
  ScInstr i = open(0xF, 3, 5, 0);
  struct Step {
    uint32_t r, returnType, ok;
    uint32_t sources[4];  // constant codes 4 x register + component
  } steps[] = {
      {5, 0, 1, {12, 14, 14, 14}},
      {5, 1, 1, {13, 14, 14, 14}},  // the same slot
      {32, 0, 1, {16, 18, 18, 18}},  // the next slot
      {9, 0, 0, {}},                // past the block's two vectors: refused
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.r * 10 + s.returnType);
    const size_t before = list().size();
    ScInstr q = again(i, s.r, s.returnType);
    ASSERT_EQ(scLowerSampleInfo(&host.options, &q, &cursor), s.ok);
    if (!s.ok) continue;
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size() - before, 4u);
    for (uint32_t c = 0; c < 4; ++c) {
      const ScMachineInstr* m = got[before + c];
      EXPECT_EQ(m->opcodeWord, 0xD003132Au);
      EXPECT_EQ(m->result.registerCode, c);
      EXPECT_EQ(m->sources[0].kind, 3u);
      EXPECT_EQ(m->sources[0].registerCode, s.sources[c]) << c;
    }
  }
  const ScConstantBufferRecord& block = state.constantBuffers[16];
  EXPECT_EQ(block.flags & 0x7, 0x7u);
  EXPECT_EQ(block.bindingCount, 18u);  // 5 x 2 + 3 + 5
  EXPECT_EQ(state.resourceTable[5].words[1], 0u);
  EXPECT_EQ(state.resourceTable[32].words[1], 1u);
  EXPECT_EQ(state.resourceTable[32].words[0] & 0xF00, 0x400u);
  EXPECT_EQ(state.resourceCount, 32u);
  for (uint32_t set : {0u, 4u}) {
    EXPECT_TRUE(hasBit(set, 5));
    EXPECT_TRUE(hasBit(set, 32));
    EXPECT_FALSE(hasBit(set, 0));
    EXPECT_FALSE(hasBit(set, 9));
  }
}

// The last resource register marks its own bit only (the sets are 128
// bits each).
TEST_F(ScLowerResourceInfo, TheLastResourceRegisterMarksNoOtherSet) {
  ScInstr i = open(0x1, 3, 128, 0);
  ASSERT_EQ(scLowerSampleInfo(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(state.resourceCount, 128u);
  for (const auto& set : state.samplerSets)
    for (uint32_t word : set) EXPECT_EQ(word, 0u);
}

// No free group run: the block lies in constant buffer 2 (the first one
// in use) and the vector is loaded by index: a literal load of the slot,
// then the load with the immediate 2 << 12 | 3.
TEST_F(ScLowerResourceInfo, FromTheConstantBufferByIndex) {
  ScInstr i = open(0x3, 3, 4, 0);
  state.constantGroups[15].allocatedMask = 1;
  state.constantBuffers[2].bindingCount = 4;
  ASSERT_EQ(scLowerSampleInfo(&host.options, &i, &cursor), 1u);
  const std::vector<const ScMachineInstr*> got = list();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]->opcodeWord, 0x80211F80u);
  EXPECT_EQ(got[0]->result.registerCode, T);
  EXPECT_EQ(got[0]->sources[0].registerCode, 0u);
  EXPECT_EQ(got[1]->opcodeWord, 0x82435039u);
  EXPECT_EQ(got[1]->result.registerCode, 0u);
  EXPECT_EQ(got[1]->sources[0].registerCode, T);
  EXPECT_EQ(got[1]->sources[1].kind, 4u);
  EXPECT_EQ(got[1]->sources[1].registerCode, 0x2003u);
  EXPECT_EQ(state.constantBuffers[16].flags & 0x2, 0u);
  EXPECT_EQ(state.constantBuffers[16].baseRegister, 2u);
}

// The rasterizer's vector: c[base + A] after the A multisampled
// resources' (the last of the block's A + 1, c[base + 4] for A = 4),
// c[base] in a program without them; no slot is taken and no set marked.
TEST_F(ScLowerResourceInfo, TheRasterizersVector) {
  struct Case {
    uint8_t multisampled;
    uint32_t code;  // c[3] is the sample-information base (after the three information slots)
  } cases[] = {{0, 4 * 3}, {2, 4 * 5}, {4, 4 * 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multisampled);
    ScInstr i = open(0x1, 48, 0, 0);
    state.multisampleCount = c.multisampled;
    ASSERT_EQ(scLowerSampleInfo(&host.options, &i, &cursor), 1u);
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->sources[0].registerCode, c.code);
    // The last of the sample-information vectors: the positions follow.
    EXPECT_EQ(c.code / 4 + 1, state.constantBlock[3] + 0u);
    EXPECT_EQ(state.sampleSlotCounter, 0u);
    EXPECT_FALSE(hasBit(0, 0));
  }
}

// What the words of RESINFO mean, on registers keyed by operand kind and
// code: literal loads, moves, the integer compare-jump to its link, the
// shift, the compare and select, the conversion and the reciprocal.
struct Machine {
  std::map<uint64_t, uint32_t> regs;
  const uint32_t* constants = nullptr;
  uint32_t unknown = 0;
  static uint64_t key(uint32_t kind, uint32_t code) { return uint64_t{kind} << 32 | code; }
  uint32_t read(const ScMachineOperand& o) {
    if (o.kind == 4) return o.registerCode;
    if (o.kind == 3) return constants[o.registerCode];
    return regs[key(o.kind, o.registerCode)];
  }
  void run(const std::vector<const ScMachineInstr*>& list) {
    for (size_t k = 0; k < list.size(); ++k) {
      const ScMachineInstr* m = list[k];
      const uint32_t a = read(m->sources[0]), b = read(m->sources[1]), c = read(m->sources[2]);
      // The jump compares signed, as the chip does; the integer compare
      // is signed only with flag 8.
      const bool isSigned = m->opcodeWord == 0x83061A00 || (m->flags & 8);
      const bool atLeast = isSigned ? static_cast<int32_t>(a) >= static_cast<int32_t>(b) : a >= b;
      const bool holds = m->conditionCode == 3 ? atLeast : m->conditionCode == 5 ? a != b : false;
      if (m->conditionCode != 3 && m->conditionCode != 5 && (m->opcodeWord == 0x83061A00 || m->opcodeWord == 0x82870920))
        ++unknown;
      uint32_t v = 0;
      switch (m->opcodeWord) {
        case 0x80211F80: case 0xD003132A: v = a; break;
        case 0x83061A00:
          if (holds)
            while (k + 1 < list.size() && list[k + 1] != m->linkTarget) ++k;
          continue;
        case 0x8287090B: v = a >> (b & 31); break;
        case 0x82870920: v = holds; break;
        case 0x82070300: v = c ? a : b; break;
        case 0xC2031328: v = std::bit_cast<uint32_t>(static_cast<float>(static_cast<int32_t>(a))); break;
        case 0xC0031300: v = std::bit_cast<uint32_t>(1.0f / std::bit_cast<float>(a)); break;
        default: ++unknown;
      }
      regs[key(m->result.kind, m->result.registerCode)] = v;
    }
  }
};

// resinfo r0, r1.x, t4 of a 2D resource of 256 x 64 with 9 levels (its
// information vector c1; the block directly from c0).
TEST_F(ScLowerResourceInfo, ResinfoShiftsTheSizesByTheLevelAndConvertsThem) {
  auto f = [](float x) { return std::bit_cast<uint32_t>(x); };
  struct Case {
    uint32_t level, returnType;
    uint32_t want[4];
  } cases[] = {
      {1, 0, {f(128), f(32), f(1), f(9)}},
      {8, 0, {f(1), f(1), f(1), f(9)}},   // 64 >> 8 is 0: at least 1
      {9, 0, {0, 0, 0, f(9)}},            // past the level count
      {0x80000000, 0, {0, 0, 0, f(9)}},   // levels of 2^31 and more are past it too
      {0xFFFFFFFF, 2, {0, 0, 0, 9}},
      {1, 2, {128, 32, 1, 9}},            // unsigned: integers
      {1, 1, {f(1.0f / 128), f(1.0f / 32), f(1), f(9)}},  // reciprocals of the 2D components
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.returnType);
    ScInstr i = openResinfo(c.returnType);
    ASSERT_EQ(scLowerResinfo(&host.options, &i, &cursor), 1u);
    const uint32_t constants[8] = {0, 0, 0, 0, 256, 64, 1, 9};
    Machine m;
    m.constants = constants;
    m.regs[Machine::key(0, 4)] = c.level;  // r1.x
    m.run(list());
    EXPECT_EQ(m.unknown, 0u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(m.regs[Machine::key(0, k)], c.want[k]) << k;
    EXPECT_EQ(state.resourceCount, 4u);
    EXPECT_TRUE(hasBit(0, 4));
  }
}

// Without a free group run the information vector is loaded by index from
// the block's buffer (binding 2: immediate 2 << 12 | base 0); L.x and O.w
// compare unsigned into a mask, and the jump past the size computation is
// an IF-kind jump on the mask against O.x.
TEST_F(ScLowerResourceInfo, ResinfoFromTheConstantBuffer) {
  ScInstr i = openResinfo(0);
  state.constantGroups[15].allocatedMask = 1;
  state.constantBuffers[2].bindingCount = 4;
  ASSERT_EQ(scLowerResinfo(&host.options, &i, &cursor), 1u);
  uint32_t loads = 0, compares = 0, jumps = 0;
  for (const ScMachineInstr* m : list()) {
    if (m->opcodeWord == 0x82435039) {
      ++loads;
      EXPECT_EQ(m->result.registerCode, T);  // D, the first temporary
      EXPECT_EQ(m->sources[1].kind, 4u);
      EXPECT_EQ(m->sources[1].registerCode, 0x2000u);
    }
    if (m->opcodeWord == 0x82870920 && m->sources[0].registerCode == T + 4) {  // L.x
      ++compares;
      EXPECT_EQ(m->flags & 8, 0u);  // unsigned
      EXPECT_EQ(m->conditionCode, 3u);
      EXPECT_EQ(m->sources[1].registerCode, T + 8 + 3);  // O.w
    }
    if (m->opcodeWord == 0x83061A00) {
      ++jumps;
      EXPECT_EQ(m->controlKind, 3u);
      EXPECT_EQ(m->conditionCode, 5u);
      EXPECT_EQ(m->sources[0].registerCode, T + 16);  // the mask M.x
      EXPECT_EQ(m->sources[1].registerCode, T + 8);   // O.x, 0 here
    }
  }
  EXPECT_EQ(loads, 1u);
  EXPECT_EQ(compares, 1u);
  EXPECT_EQ(jumps, 1u);
}

// An undeclared resource has no information vector, and a register past
// the resource table none at all.
TEST_F(ScLowerResourceInfo, QueriesOfResourcesWithoutVectorsAreRefused) {
  ScInstr i = openHandmade(0xFFFF0400, 189, 0xF, 0x19);
  i.operands[1].registerType = 3;
  i.operands[1].registerNumber = 6;
  EXPECT_EQ(scLowerResinfo(&host.options, &i, &cursor), 0u);
  i.operands[1].registerNumber = 129;
  EXPECT_EQ(scLowerResinfo(&host.options, &i, &cursor), 0u);
  ScInstr q = open(0xF, 3, 129, 0);
  EXPECT_EQ(scLowerSampleInfo(&host.options, &q, &cursor), 0u);
  EXPECT_EQ(scLowerSamplePos(&host.options, &q, &cursor), 0u);
  EXPECT_TRUE(list().empty());
  // The block holds the positions of two sample slots: a third resource's
  // are refused.
  for (const uint32_t r : {4u, 5u}) {
    ScInstr p = again(q, r, 0);
    EXPECT_EQ(scLowerSamplePos(&host.options, &p, &cursor), 1u);
  }
  ScInstr third = again(q, 6, 0);
  EXPECT_EQ(scLowerSamplePos(&host.options, &third, &cursor), 0u);
}

// The components each dimension's sizes take (shifted by the level) and
// those the reciprocal type inverts, counted in the scalar form.
TEST_F(ScLowerResourceInfo, TheSizeComponentsOfEachDimension) {
  struct Case {
    uint32_t dimension, shifted, inverted;
  } cases[] = {{1, 3, 1}, {2, 1, 1}, {3, 2, 2}, {4, 3, 3}, {5, 3, 3}, {6, 2, 2}, {7, 1, 1}, {8, 2, 2}, {9, 2, 3}, {10, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dimension);
    ScInstr i = openResinfo(1);
    state.resourceTable[4].words[0] = static_cast<uint16_t>(c.dimension);
    ASSERT_EQ(scLowerResinfo(&host.options, &i, &cursor), 1u);
    uint32_t shifted = 0, inverted = 0;
    for (const ScMachineInstr* m : list()) {
      shifted += m->opcodeWord == 0x8287090B;
      inverted += m->opcodeWord == 0xC0031300;
    }
    EXPECT_EQ(shifted, c.shifted);
    EXPECT_EQ(inverted, c.inverted);
  }
}

// sample_pos r0, t4, r2.x: sample positions from c6 on (B = 3 information
// slots, then A + 1 = 3 sample-information vectors), four per sample slot.
// Directly: the index load of r2.x with the immediate (position base - the
// block's origin) | 0x10000, then moves reading constant register 0 through
// it; from the block's buffer: its load by index with binding << 12 | base.
TEST_F(ScLowerResourceInfo, SamplePositionsByTheSampleIndex) {
  struct Case {
    const char* name;
    uint32_t type, r;
    uint8_t multisampled;
    bool direct;
    uint32_t immediate;
    uint16_t slot = 0;  // t4's sample slot, when one was taken before
  } cases[] = {
      {"t4, slot 0", 3, 4, 2, true, 0x10006},
      {"t4, slot 1: four positions on", 3, 4, 2, true, 0x1000A, 1},
      {"the rasterizer, multisampled: after the two resources' positions", 48, 0, 2, true, 0x10006 + 8},
      {"the rasterizer, four multisampled", 48, 0, 4, true, 0x10008 + 16},
      {"the rasterizer", 48, 0, 0, true, 0x10004},  // A = 0: positions from c4
      {"t4 from buffer 2", 3, 4, 2, false, 0x2006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScInstr i = open(0xF, c.type, c.r, 0);
    i.opcodeId = 238;
    state.multisampleCount = c.multisampled;
    if (c.slot) {
      state.resourceTable[c.r].words[1] = c.slot;
      state.sampleSlotCounter = static_cast<uint8_t>(c.slot + 1);
    }
    if (!c.direct) {
      state.constantGroups[15].allocatedMask = 1;
      state.constantBuffers[2].bindingCount = 4;
    }
    ASSERT_EQ(scLowerSamplePos(&host.options, &i, &cursor), 1u);
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), c.direct ? 5u : 1u);
    EXPECT_EQ(got[0]->opcodeWord, c.direct ? 0x8242103Cu : 0x82435039u);
    EXPECT_EQ(got[0]->sources[0].registerCode, 8u);  // r2.x
    EXPECT_EQ(got[0]->sources[1].kind, 4u);
    EXPECT_EQ(got[0]->sources[1].registerCode, c.immediate);
    for (size_t k = 1; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(got[k]->opcodeWord, 0xD003132Au);
      EXPECT_EQ(got[k]->result.registerCode, k - 1);
      EXPECT_EQ(got[k]->partner, got[0]);
      EXPECT_EQ(got[k]->sources[0].kind, 17u);  // the constant read through the index
    }
    EXPECT_EQ(hasBit(4, 4), c.type == 3);
  }
}

}  // namespace
}  // namespace zticd
