// The program assembler's sine (105) and cosine (106) of an unreduced
// angle, translated from Direct3D-9 token programs: the reduction through
// constant register 1, the SINCOS sequence they hand on (answered here by
// a wrapper that records it and emits nothing), and the final move.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/translate/sc_lower_unreduced_sincos.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {
namespace {

struct SincosCall {
  uint32_t resultType, resultNumber, resultMask, modifiers, predicated;
  uint32_t angleType, angleNumber, angleSelector[4];
  uint32_t operandFlags;
};
std::vector<SincosCall> sincosCalls;

}  // namespace
}  // namespace zticd

extern "C" uint32_t __wrap__ZN5zticd13scLowerSincosEPNS_16ScCompileOptionsEPNS_7ScInstrEPPNS_14ScMachineInstrE(
    zticd::ScCompileOptions*, zticd::ScInstr* instr, zticd::ScMachineInstr**) {
  const zticd::ScOperand& a = instr->operands[0];
  zticd::sincosCalls.push_back({instr->result[0].registerType, instr->result[0].registerNumber,
                                instr->result[0].writeMask, instr->result[0].modifiers, instr->predicateFlags,
                                a.registerType, a.registerNumber,
                                {a.selector[0], a.selector[1], a.selector[2], a.selector[3]}, instr->operandFlags});
  return 1;
}

namespace zticd {
namespace {

constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary (4096), component x

struct Row {
  uint32_t word, result, k0, s0, m0, k1, s1, m1, k2, s2, m2;
};

class ScLowerUnreducedSincos : public ScLoweringTest {
 protected:
  int32_t translateProgram(const std::vector<uint32_t>& tokens) {
    sincosCalls.clear();
    return translate(tokens);
  }
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (const ScMachineInstr* m : list()) {
      const ScMachineOperand* s = m->sources;
      out.push_back({m->opcodeWord, m->result.registerCode, s[0].kind, s[0].registerCode, s[0].modifier, s[1].kind,
                     s[1].registerCode, s[1].modifier, s[2].kind, s[2].registerCode, s[2].modifier});
    }
    return out;
  }
};

// vs_2_0; sin r0.y, r1.x (105) and cos (106): t.x = r1.x * c1.w + c1.y,
// frac, t.x = t.x * c1.z - c1.x (c1 read from a copy each time), SINCOS of
// t.x into t, then r0.y = t.y (sine) or t.x (cosine).
TEST_F(ScLowerUnreducedSincos, TheAngleIsReducedThroughConstantOneThenSincosAndOneMove) {
  struct Case {
    uint32_t opcode, component;
  } cases[] = {{0x02000069, 1}, {0x0200006A, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    ASSERT_EQ(translateProgram({0xFFFE0200, c.opcode, 0x80020000, 0x80000001}), 0);
    const std::vector<Row> want = {
        {0xD003132A, T + 4, 3, 4, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 5, 3, 5, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 6, 3, 6, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 7, 3, 7, 0, 0, 0, 0, 0, 0, 0},
        {0x80070000, T + 0, 0, 4, 0, 0, T + 7, 0, 0, T + 5, 0},   // r1.x * c1.w + c1.y
        {0xC0031320, T + 0, 0, T + 0, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 8, 3, 4, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 9, 3, 5, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 10, 3, 6, 0, 0, 0, 0, 0, 0, 0},
        {0xD003132A, T + 11, 3, 7, 0, 0, 0, 0, 0, 0, 0},
        {0x80070000, T + 0, 0, T + 0, 0, 0, T + 10, 0, 0, T + 8, 1},  // t.x * c1.z - c1.x
        {0xD003132A, 1, 0, T + c.component, 0, 0, 0, 0, 0, 0, 0},
    };
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
      SCOPED_TRACE(k);
      const Row& g = got[k];
      const Row& w = want[k];
      EXPECT_EQ(g.word, w.word);
      EXPECT_EQ(g.result, w.result);
      EXPECT_EQ(g.k0, w.k0);
      EXPECT_EQ(g.s0, w.s0);
      EXPECT_EQ(g.s1, w.s1);
      EXPECT_EQ(g.s2, w.s2);
      EXPECT_EQ(g.m2, w.m2);
    }
    // SINCOS into all of t from t.x, its constant groups left to it (no
    // sources 1 and 2), no modifier, not predicated.
    ASSERT_EQ(sincosCalls.size(), 1u);
    const SincosCall& call = sincosCalls[0];
    EXPECT_EQ(call.resultType, 0u);
    EXPECT_EQ(call.resultNumber, 4096u);
    EXPECT_EQ(call.resultMask, 0xFu);
    EXPECT_EQ(call.angleType, 0u);
    EXPECT_EQ(call.angleNumber, 4096u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(call.angleSelector[k], 0u);
    EXPECT_EQ(call.operandFlags, 0x9u);
    EXPECT_EQ(call.modifiers, 0u);
  }
}

// ps_2_0; sin_sat r0.w, c3.z: the constant angle is copied first, the
// saturation stays on the final move alone.
TEST_F(ScLowerUnreducedSincos, AConstantAngleIsCopiedAndTheModifierGoesToTheLastMove) {
  ASSERT_EQ(translateProgram({0xFFFF0200, 0x02000069, 0x80180000, 0xA0AA0003}), 0);
  const std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 16u);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(got[k].s0, 12u + k);  // c3 into a temporary
  EXPECT_EQ(got[8].word, 0x80070000u);
  EXPECT_EQ(got[8].k0, 0u);
  EXPECT_EQ(got[8].s0, T + 6);  // its z (the copy follows t)
  ASSERT_EQ(sincosCalls.size(), 1u);
  EXPECT_EQ(sincosCalls[0].modifiers, 0u);
  const ScMachineInstr* last = cursor->prev;
  EXPECT_EQ(last->opcodeWord, 0xD003132Au);
  EXPECT_EQ(last->result.registerCode, 3u);
  EXPECT_EQ(last->result.modifier & 1, 1u);
  for (const ScMachineInstr* m = first; m != last; m = m->next) EXPECT_EQ(m->result.modifier & 1, 0u);
}

}  // namespace
}  // namespace zticd
