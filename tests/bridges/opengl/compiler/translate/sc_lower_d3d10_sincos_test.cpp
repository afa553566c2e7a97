// The model-4 SINCOS: the reduction of the angle to one period (its chains
// and what they compute), the per-component sequence around the SINCOS
// routine (answered here by a wrapper that records each call and emits
// nothing), the sign of a zero angle, and the four-lane form.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <vector>

#include "compiler/translate/sc_lower_d3d10_sincos.h"
#include "compiler/encode/sc_operand_encoding.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {
namespace {

struct SincosCall {
  uint32_t resultNumber, resultMask, angleNumber, angleSelector, operandFlags;
};
std::vector<SincosCall> sincosCalls;

}  // namespace
}  // namespace zticd

extern "C" uint32_t __wrap__ZN5zticd13scLowerSincosEPNS_16ScCompileOptionsEPNS_7ScInstrEPPNS_14ScMachineInstrE(
    zticd::ScCompileOptions*, zticd::ScInstr* instr, zticd::ScMachineInstr**) {
  zticd::sincosCalls.push_back({instr->result[0].registerNumber, instr->result[0].writeMask,
                                instr->operands[0].registerNumber, instr->operands[0].selector[0],
                                instr->operandFlags});
  return 1;
}

namespace zticd {
namespace {

class ScLowerD3D10Sincos : public ScLoweringTest {
 protected:
  // sincos r0.x (sine), r3.x (cosine), r1.x in a vertex (scalar) or
  // geometry (vector) program.
  ScInstr openSincos(uint32_t version) {
    sincosCalls.clear();
    openEmpty(version);
    ScInstr i{};
    i.owner = &state;
    i.opcodeId = 205;
    i.operandFlags = 0x9;
    i.result[0].writeMask = 1;
    i.result[1].registerNumber = 3;
    i.result[1].writeMask = 1;
    i.operands[0].registerNumber = 1;
    for (uint32_t c = 0; c < 4; ++c) i.operands[0].selector[c] = c;
    if (version >> 16 == kScKindGeometry) i.instrFlags |= kScInstrVectorForm;
    return i;
  }
};

// The words of the scalar form, by operation: literal loads, the multiply
// and accumulate of a chain, round to nearest even and towards zero, the
// float compare, the select and the move; a chain accumulates in double.
struct Machine {
  std::map<uint32_t, double> regs;
  uint32_t unknown = 0;
  static double f(uint32_t bits) { return std::bit_cast<float>(bits); }
  double read(const ScMachineOperand& s) {
    const double v = s.kind == kScKindLiteral ? f(s.registerCode) : regs[s.registerCode];
    return s.modifier & 1 ? -v : v;
  }
  void run(const std::vector<const ScMachineInstr*>& list) {
    for (const ScMachineInstr* m : list) {
      const double a = read(m->sources[0]), b = read(m->sources[1]), c = read(m->sources[2]);
      double& d = regs[m->result.registerCode];
      switch (m->opcodeWord & 0x3FFF) {
        case 0x1F80: d = f(m->sources[0].registerCode); break;
        case 0x132A: d = a; break;
        case 0x801: d = a * b; break;
        case 0x802: d = d + a * b; break;
        case 0x1324: d = std::nearbyint(a); break;
        case 0x1325: d = std::trunc(a); break;
        case 0x818: d = (m->conditionCode == 5 ? a != b : a == b) ? 1 : 0; break;
        case 0x300: d = c != 0 ? a : b; break;
        default: ++unknown; break;
      }
    }
  }
};

TEST_F(ScLowerD3D10Sincos, TheScalarFormReducesInThreeChainsThenCallsSincosPerComponent) {
  ScInstr i = openSincos(0xFFFE0400);
  ASSERT_EQ(scLowerD3D10Sincos(&host.options, &i, &cursor), 1u);
  const std::vector<uint32_t> want = {
      0x80211F80, 0x80211F80, 0x80211F80, 0x80211F80,               // K
      0x80211F80, 0xD0070801, 0xF0070802,                           // chain 1
      0xC0031324,                                                   // n
      0x80211F80, 0xD0070801, 0xF0070802, 0xF0070802,               // chain 2
      0xC0031324,                                                   // m
      0x80211F80, 0xD0070801, 0xF0070802, 0xF0070802, 0xF0070802,   // chain 3
      0x80211F80, 0xD0070801,                                       // r = g * 2 pi
      0x80211F80, 0x80211F80, 0x80211F80, 0x80211F80,               // s = -0.0
      0xC0070818, 0xC0031325, 0xD003132A, 0x82070300,
  };
  ASSERT_EQ(words(), want);
  const std::vector<const ScMachineInstr*> m = list();
  const uint32_t values[4] = {0x40C90FDB, 0x3E22F983, 0x31DC9C88, 0x3F800000};
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(m[c]->sources[0].registerCode, values[c]);
  // chain heads carry their length (also as their group's count), every
  // member the chain flag
  const struct {
    size_t at;
    uint32_t length;
  } heads[] = {{5, 1}, {9, 2}, {14, 3}};
  for (const auto& h : heads) {
    SCOPED_TRACE(h.at);
    EXPECT_EQ(m[h.at]->chainLength, h.length);
    // Each step adds to the word before it: the scheduler keeps the group whole.
    EXPECT_EQ(m[h.at]->groupLeadCount, h.length);
    for (size_t k = h.at; k <= h.at + h.length; ++k) EXPECT_EQ(m[k]->flags & 4, 4u);
    EXPECT_EQ(m[h.at - 1]->sources[0].registerCode, 0x3E22F983u);  // 1/(2 pi)
  }
  EXPECT_EQ(m[18]->sources[0].registerCode, 0x40C90FDBu);  // 2 pi
  EXPECT_EQ(m[20]->sources[0].registerCode, 0x80000000u);
  // the routine on r.x into a temporary's xy, with its own constants
  ASSERT_EQ(sincosCalls.size(), 1u);
  EXPECT_EQ(sincosCalls[0].resultMask, 0x3u);
  EXPECT_EQ(sincosCalls[0].angleNumber * 4, m[19]->result.registerCode);
  EXPECT_EQ(sincosCalls[0].angleSelector, 0u);
  EXPECT_EQ(sincosCalls[0].operandFlags, 0x9u);
  const uint32_t c = sincosCalls[0].resultNumber * 4;
  EXPECT_EQ(m[24]->conditionCode, 5u);
  EXPECT_EQ(m[26]->result.registerCode, 12u);  // r3.x = c.x
  EXPECT_EQ(m[26]->sources[0].registerCode, c);
  EXPECT_EQ(m[27]->result.registerCode, 0u);   // r0.x = condition ? c.y : trunc(a)
  EXPECT_EQ(m[27]->sources[0].registerCode, c + 1);
  EXPECT_EQ(m[27]->sources[1].registerCode, m[25]->result.registerCode);
  EXPECT_EQ(m[27]->sources[2].registerCode, m[24]->result.registerCode);
}

// The reduced angle lies in -pi..pi and differs from the angle by whole
// periods; a zero angle is its own sine, with its sign.
TEST_F(ScLowerD3D10Sincos, TheAngleIsReducedToOnePeriodAndZeroKeepsItsSign) {
  ScInstr i = openSincos(0xFFFE0400);
  ASSERT_EQ(scLowerD3D10Sincos(&host.options, &i, &cursor), 1u);
  const std::vector<const ScMachineInstr*> m = list();
  const uint32_t r = m[19]->result.registerCode;
  const double twoPi = 6.283185307179586;
  for (double angle : {1000.0, 4.0, -4.0, 3.0, -3.0, 0.5, 100000.0, 12.566370614359172}) {
    SCOPED_TRACE(angle);
    Machine model;
    model.regs[4] = angle;  // r1.x
    model.run(m);
    EXPECT_EQ(model.unknown, 0u);
    const double reduced = model.regs[r];
    EXPECT_LE(std::fabs(reduced), 3.1416);
    const double periods = (angle - reduced) / twoPi;
    EXPECT_NEAR(periods, std::round(periods), 1e-4);
  }
  for (uint32_t zero : {0x00000000u, 0x80000000u}) {
    Machine model;
    model.regs[4] = std::bit_cast<float>(zero);
    model.run(m);
    const float sine = static_cast<float>(model.regs[0]);
    EXPECT_EQ(std::bit_cast<uint32_t>(sine), zero);
  }
}

TEST_F(ScLowerD3D10Sincos, OnlyTheWrittenResultsAreProduced) {
  // cosine only: no select
  ScInstr i = openSincos(0xFFFE0400);
  i.result[0].registerType = 46;
  ASSERT_EQ(scLowerD3D10Sincos(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(words().back(), 0xD003132Au);
  for (uint32_t w : words()) EXPECT_NE(w, 0x82070300u);
  // sine in x and z, cosine in z: two passes, a move for z only
  i = openSincos(0xFFFE0400);
  i.result[0].writeMask = 0x5;
  i.result[1].writeMask = 0x4;
  ASSERT_EQ(scLowerD3D10Sincos(&host.options, &i, &cursor), 1u);
  ASSERT_EQ(sincosCalls.size(), 2u);
  uint32_t moves = 0, selects = 0;
  for (uint32_t w : words()) moves += w == 0xD003132A, selects += w == 0x82070300;
  EXPECT_EQ(moves, 1u);
  EXPECT_EQ(selects, 2u);
  // nothing written: nothing emitted
  i = openSincos(0xFFFE0400);
  i.result[0].writeMask = i.result[1].writeMask = 0;
  ASSERT_EQ(scLowerD3D10Sincos(&host.options, &i, &cursor), 1u);
  EXPECT_TRUE(words().empty());
}

// The vector form reduces once for all lanes and evaluates the polynomial
// itself (no call of the per-component routine), with the fifth term
// 9.6881202e-08 and the SINCOS constant groups; the sine's select follows.
TEST_F(ScLowerD3D10Sincos, TheVectorFormEvaluatesThePolynomialOnFourLanes) {
  ScInstr i = openSincos(0xFFFD0400);
  i.result[0].writeMask = i.result[1].writeMask = 0xF;
  ASSERT_EQ(scLowerD3D10Sincos(&host.options, &i, &cursor), 1u);
  EXPECT_TRUE(sincosCalls.empty());
  const std::vector<uint32_t> w = words();
  uint32_t chains = 0, mads = 0;
  bool fifth = false;
  for (const ScMachineInstr* m : list()) {
    chains += m->chainLength != 0;
    mads += m->opcodeWord == 0x80070000;
    for (const ScMachineOperand& s : m->sources)
      if (s.kind == kScKindLiteral && s.registerCode == 0x33D00D01) fifth = true;
  }
  EXPECT_EQ(chains, 3u);
  EXPECT_EQ(mads, 7u);
  EXPECT_TRUE(fifth);
  EXPECT_EQ(w.back(), 0x82070300u);
  EXPECT_EQ(cursor->prev->result.writeMask, 0xFu);
  // The fifth term starts the half-angle cosine: hc = a^2 * 9.69e-8 + C1.y,
  // the term read plainly through its w.
  const std::vector<const ScMachineInstr*> m = list();
  uint32_t term = 0;
  for (const ScMachineInstr* x : m)
    if (x->opcodeWord == 0x80211F80 && x->sources[0].registerCode == 0x33D00D01) term = x->result.registerCode;
  const ScMachineInstr* fifthMad = nullptr;
  for (const ScMachineInstr* x : m)
    if (x->opcodeWord == 0x80070000 && x->sources[1].registerCode == term) fifthMad = x;
  ASSERT_NE(fifthMad, nullptr);
  EXPECT_EQ(fifthMad->sources[1].modifier, 0u);
  EXPECT_EQ(fifthMad->sources[1].selector[0], 3u);
  EXPECT_EQ(fifthMad->sources[2].selector[0], 1u);
  EXPECT_EQ(fifthMad->sources[2].modifier, 0u);
  const uint32_t square = fifthMad->sources[0].registerCode;
  for (const ScMachineInstr* x = first; x != fifthMad; x = x->next)
    if (x->opcodeWord == 0xD0070801 && x->result.registerCode == square) {
      EXPECT_EQ(x->sources[0].registerCode, x->sources[1].registerCode);  // a * a
    }
  // sin = u + u into r0, cos = 1 - (w + w) in r3 (C2.z is 1.0)
  const ScMachineInstr* cosine = cursor->prev->prev->prev->prev;
  EXPECT_EQ(cosine->opcodeWord, 0xC0070800u);
  EXPECT_EQ(cosine->result.registerCode, 3u);
  EXPECT_EQ(cosine->sources[0].registerCode, 3u);
  EXPECT_EQ(cosine->sources[0].modifier, 1u);
  EXPECT_EQ(cosine->sources[1].selector[0], 2u);
}

}  // namespace
}  // namespace zticd
