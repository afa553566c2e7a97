// The Direct3D-9 SINCOS translated from token programs: the polynomial
// steps in two temporaries, the doubling into the result and the cosine
// from 1 - 2 sin^2(a/2); the published constants when the program gives
// none; the check and prepare handlers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <vector>

#include "compiler/translate/sc_lower_sincos.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary (4096), component x

// word, result code, then the codes of sources 0, 1 and 2, source 0's modifier
struct Row {
  uint32_t word, r, s0, s1, s2, m0;
};

class ScLowerSincos : public ScLoweringTest {
 protected:
  // The rows from `from` on.
  void expectRows(size_t from, const std::vector<Row>& want) const {
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), from + want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      const ScMachineInstr& m = *got[from + i];
      EXPECT_EQ(m.opcodeWord, want[i].word);
      EXPECT_EQ(m.result.registerCode, want[i].r);
      EXPECT_EQ(m.sources[0].registerCode, want[i].s0);
      EXPECT_EQ(m.sources[1].registerCode, want[i].s1);
      if (m.opcodeWord == 0x80070000) EXPECT_EQ(m.sources[2].registerCode, want[i].s2);
      EXPECT_EQ(m.sources[0].modifier, want[i].m0);
    }
  }
};

// sincos r0.xy, r1.y, c4, c5 (vs_2_0): the constant groups are copied
// into temporaries (c4 to T+0..3, c5 to T+4..7); t1 = T+8, t2 = T+12.
TEST_F(ScLowerSincos, TheSequenceOfAVertexTwoProgram) {
  ASSERT_EQ(translate({0xFFFE0200, 0x04000025, 0x80030000, 0x80550001, 0xA0E40004, 0xA0E40005}), 0);
  expectRows(8, {
      {0xD0070801, T + 8, 5, 5, 0, 0},                // t1.x = a * a
      {0x80070000, T + 12, T + 8, T + 0, T + 3, 0},   // t2.x = t1.x * C1.x + C1.w
      {0x80070000, T + 13, T + 8, T + 1, T + 2, 0},   // t2.y = t1.x * C1.y + C1.z
      {0x80070000, T + 12, T + 12, T + 8, T + 4, 0},  // t2.xy = t2.xy * t1.xx + C2.xy
      {0x80070000, T + 13, T + 13, T + 8, T + 5, 0},
      {0x80070000, T + 12, T + 12, T + 8, T + 7, 0},  // t2.xy = t2.xy * t1.xx + C2.wz
      {0x80070000, T + 13, T + 13, T + 8, T + 6, 0},
      {0xD0070801, T + 12, T + 12, 5, 0, 0},          // t2.x = t2.x * a
      {0xD0070801, T + 8, T + 12, T + 12, 0, 0},      // t1.xy = t2.xy * t2.xx
      {0xD0070801, T + 9, T + 13, T + 12, 0, 0},
      {0xC0070800, 0, T + 8, T + 8, 0, 0},            // r0.xy = t1.xy + t1.xy
      {0xC0070800, 1, T + 9, T + 9, 0, 0},
      {0xC0070800, 0, 0, T + 6, 0, 1},                // r0.x = -r0.x + C2.z
  });
}

// sincos r0.xy, r1.x (vs_3_0): the published groups (literals 259 and 260)
// are loaded and copied into temporaries before the same sequence.
TEST_F(ScLowerSincos, WithoutConstantGroupsThePublishedOnesAreLoaded) {
  ASSERT_EQ(translate({0xFFFE0300, 0x02000025, 0x80030000, 0x80000001}), 0);
  const uint32_t values[8] = {0xB5D00D01, 0xB7B60B61, 0x3B2AAAAB, 0x39888889,
                              0xBCAAAAAB, 0xBE000000, 0x3F800000, 0x3F000000};
  const std::vector<const ScMachineInstr*> got = list();
  ASSERT_EQ(got.size(), 29u);
  for (uint32_t g = 0; g < 2; ++g)
    for (uint32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(4 * g + k);
      const ScMachineInstr& load = *got[8 * g + k];
      EXPECT_EQ(load.opcodeWord, 0x80211F80u);
      EXPECT_EQ(load.sources[0].registerCode, values[4 * g + k]);
      EXPECT_EQ(got[8 * g + 4 + k]->opcodeWord, 0xD003132Au);
      EXPECT_EQ(got[8 * g + 4 + k]->sources[0].registerCode, load.result.registerCode);
    }
  EXPECT_EQ(got[16]->opcodeWord, 0xD0070801u);
  EXPECT_EQ(got[16]->sources[0].registerCode, 4u);  // r1.x
  EXPECT_EQ(got[28]->sources[1].registerCode, got[14]->result.registerCode);  // C2.z, 1.0
}

// Only the written components of x and y get the doubling; the cosine
// step only with x.
TEST_F(ScLowerSincos, TheMaskChoosesTheLastSteps) {
  struct Case {
    uint32_t mask;
    std::vector<uint32_t> lastWords, lastResults;
  } cases[] = {
      {0x1, {0xD0070801, 0xC0070800, 0xC0070800}, {T + 9, 0, 0}},
      {0x2, {0xD0070801, 0xD0070801, 0xC0070800}, {T + 8, T + 9, 1}},
      {0x3, {0xC0070800, 0xC0070800, 0xC0070800}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    ASSERT_EQ(translate({0xFFFE0200, 0x04000025, 0x80000000 | c.mask << 16, 0x80550001, 0xA0E40004, 0xA0E40005}),
              0);
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_GE(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(got[got.size() - 3 + i]->opcodeWord, c.lastWords[i]) << i;
      EXPECT_EQ(got[got.size() - 3 + i]->result.registerCode, c.lastResults[i]) << i;
    }
  }
}

TEST_F(ScLowerSincos, TheCheckRefusesWhatTheOperationCannotTake) {
  struct Case {
    const char* what;
    uint32_t resultType, resultNumber, flags, type1, type2, angleType, angleNumber, want;
  } cases[] = {
      {"temporary, constant groups", 0, 0, 0x39, 2, 2, 0, 1, 1},
      {"no groups", 0, 0, 0x09, 0, 0, 0, 1, 1},
      {"output result", 4, 0, 0x39, 2, 2, 0, 1, 0},
      {"group 1 a temporary", 0, 0, 0x39, 0, 2, 0, 1, 0},
      {"group 2 a temporary", 0, 0, 0x39, 2, 0, 0, 1, 0},
      {"result is the angle's temporary", 0, 1, 0x39, 2, 2, 0, 1, 0},
      {"angle a constant of that number", 0, 1, 0x39, 2, 2, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScInstr i{};
    i.opcodeId = 37;
    i.operandFlags = c.flags;
    i.result[0].registerType = c.resultType;
    i.result[0].registerNumber = c.resultNumber;
    i.operands[0].registerType = c.angleType;
    i.operands[0].registerNumber = c.angleNumber;
    i.operands[1].registerType = c.type1;
    i.operands[2].registerType = c.type2;
    EXPECT_EQ(scCheckSincos(&host.options, &i), c.want);
  }
}

TEST_F(ScLowerSincos, ThePrepareHandlerHintsThePresentSources) {
  ScInstr i{};
  i.operandFlags = 0x39;
  i.operands[0].loweringHints = 0x1;
  EXPECT_EQ(scPrepareSincos(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(i.operands[0].loweringHints, 0x20001u);
  EXPECT_EQ(i.operands[1].loweringHints, 0x20000u);
  EXPECT_EQ(i.operands[2].loweringHints, 0x8u);
  ScInstr one{};
  one.operandFlags = 0x09;
  EXPECT_EQ(scPrepareSincos(&host.options, &one, &cursor), 1u);
  EXPECT_EQ(one.operands[0].loweringHints, 0x20000u);
  EXPECT_EQ(one.operands[1].loweringHints, 0u);
  EXPECT_EQ(one.operands[2].loweringHints, 0u);
}


// The model-4 form (no constant groups given): the polynomial has one more
// term in y, 9.6881202e-08 (literal 262.w) * a^2 + C1.y first (it refines
// cos(a/2), so the sine; the cosine comes from sin(a/2) alone). Run word
// by word, the results are as close to the sine and cosine as the
// polynomials get.
TEST_F(ScLowerSincos, TheModelFourPolynomialHasOneMoreTerm) {
  struct Case {
    float angle;
    double cosine, sine;  // tolerances
  } cases[] = {{0.5f, 1e-6, 1e-6}, {-2.5f, 1e-4, 1e-5}, {3.1415927f, 1e-3, 1e-4}};
  for (const Case& k : cases) {
    const float angle = k.angle;
    SCOPED_TRACE(angle);
    openEmpty(0xFFFF0400);
    ScInstr i{};
    i.owner = &state;
    i.programKind = 0xFFFF;
    i.opcodeId = 37;
    i.operandFlags = 0x9;
    i.result[0].writeMask = 0x3;
    i.operands[0].registerNumber = 1;
    ASSERT_EQ(scLowerSincos(&host.options, &i, &cursor), 1u);
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), 31u);
    const uint32_t c1 = T + 4, c2 = T + 12, t1 = T + 16, t2 = T + 20;
    EXPECT_EQ(got[17]->opcodeWord, 0x80211F80u);
    EXPECT_EQ(got[17]->sources[0].registerCode, 0x33D00D01u);  // 9.6881202e-08
    EXPECT_EQ(got[18]->result.registerCode, t2 + 1);           // t2.y = t1.x * term + C1.y
    EXPECT_EQ(got[18]->sources[0].registerCode, t1);
    EXPECT_EQ(got[18]->sources[1].registerCode, got[17]->result.registerCode);
    EXPECT_EQ(got[18]->sources[2].registerCode, c1 + 1);
    EXPECT_EQ(got[19]->result.registerCode, t2);  // t2.x = t1.x * C1.x + C1.w
    EXPECT_EQ(got[19]->sources[1].registerCode, c1);
    EXPECT_EQ(got[19]->sources[2].registerCode, c1 + 3);
    EXPECT_EQ(got[20]->result.registerCode, t2 + 1);  // t2.y = t2.y * t1.x + C1.z
    EXPECT_EQ(got[20]->sources[0].registerCode, t2 + 1);
    EXPECT_EQ(got[20]->sources[2].registerCode, c1 + 2);
    EXPECT_EQ(got[30]->sources[1].registerCode, c2 + 2);
    // Run the words: literal load, move, multiply, multiply-add, add.
    std::map<uint32_t, float> r;
    r[4] = angle;  // r1.x
    auto read = [&](const ScMachineOperand& o) {
      const float v = o.kind == 4 ? std::bit_cast<float>(o.registerCode) : r[o.registerCode];
      return (o.modifier & 1) ? -v : v;
    };
    for (const ScMachineInstr* m : got) {
      const float a = read(m->sources[0]), b = read(m->sources[1]), c = read(m->sources[2]);
      switch (m->opcodeWord) {
        case 0x80211F80: case 0xD003132A: r[m->result.registerCode] = a; break;
        case 0xD0070801: r[m->result.registerCode] = a * b; break;
        case 0x80070000: r[m->result.registerCode] = a * b + c; break;
        case 0xC0070800: r[m->result.registerCode] = a + b; break;
        default: ADD_FAILURE() << std::hex << m->opcodeWord;
      }
    }
    EXPECT_NEAR(r[0], std::cos(angle), k.cosine);
    EXPECT_NEAR(r[1], std::sin(angle), k.sine);
  }
}

}  // namespace
}  // namespace zticd
