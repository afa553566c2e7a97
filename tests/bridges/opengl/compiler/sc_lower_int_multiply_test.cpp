// IMAD and UMAD from handmade instructions: the partial products and sums
// in their order, and what they compute when each word does its
// documented operation.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "compiler/sc_lower_int_multiply.h"
#include "sc_lowering_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary (4096), component x

// 0x904 lo*lo, 0x906 hi*lo, 0x905 lo*hi, 0xA00 add, 0x1029 shift left by
// the literal source 1.
struct Machine {
  std::map<uint32_t, uint32_t> regs;
  uint32_t unknown = 0;
  uint32_t read(const ScMachineOperand& s) { return s.kind == 4 ? s.registerCode : regs[s.registerCode]; }
  void run(const std::vector<const ScMachineInstr*>& list) {
    for (const ScMachineInstr* m : list) {
      const uint32_t a = read(m->sources[0]), b = read(m->sources[1]);
      uint32_t v = 0;
      switch (m->opcodeWord & 0x3FFF) {
        case 0x904: v = (a & 0xFFFF) * (b & 0xFFFF); break;
        case 0x906: v = (a >> 16) * (b & 0xFFFF); break;
        case 0x905: v = (a & 0xFFFF) * (b >> 16); break;
        case 0xA00: v = a + b; break;
        case 0x1029: v = a << (b & 31); break;
        default: ++unknown;
      }
      regs[m->result.registerCode] = v;
    }
  }
};

class ScLowerIntMultiply : public ScLoweringTest {};

// imad r0.x, r1, r2, r3: a = T+0, b = T+4, c = T+8.
TEST_F(ScLowerIntMultiply, ImadSumsThePartialProductsThenAddsSourceTwo) {
  ScInstr i = openHandmade(0xFFFF0400, 163, 0x1, 0x39);
  ASSERT_EQ(scLowerImad(&host.options, &i, &cursor), 1u);
  struct Row {
    uint32_t word, r, s0, s1;
  } want[] = {
      {0x92870904, T + 0, 4, 8},      {0x92870906, T + 4, 4, 8},      {0x92070905, T + 8, 4, 8},
      {0x868F0A00, T + 8, T + 8, T + 4}, {0x82431029, T + 8, T + 8, 16}, {0x868F0A00, T + 8, T + 8, T + 0},
      {0x868F0A00, 0, T + 8, 12},
  };
  const std::vector<const ScMachineInstr*> got = list();
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(got[k]->opcodeWord, want[k].word);
    EXPECT_EQ(got[k]->result.registerCode, want[k].r);
    EXPECT_EQ(got[k]->sources[0].registerCode, want[k].s0);
    if (want[k].word == 0x82431029) {
      EXPECT_EQ(got[k]->sources[1].kind, 4u);
      EXPECT_EQ(got[k]->sources[1].registerCode, 16u);
    } else {
      EXPECT_EQ(got[k]->sources[1].registerCode, want[k].s1);
    }
  }
}

// The low 32 bits of the product plus the addend, for both ids and the
// written components only.
TEST_F(ScLowerIntMultiply, TheLowWordOfTheProductPlusTheAddend) {
  struct Case {
    uint32_t id, a, b, c, want;
  } cases[] = {
      {210, 0x10001, 0x10001, 1, 0x20002},
      {210, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1},
      {163, 0xFFFFFFFD, 7, 100, 79},  // -3 * 7 + 100
      {163, 0x12345678, 0x9ABCDEF0, 0x11111111, 0x242D2080u + 0x11111111u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ScInstr i = openHandmade(0xFFFF0400, c.id, 0x2, 0x39);
    ASSERT_EQ((c.id == 163 ? scLowerImad : scLowerUmad)(&host.options, &i, &cursor), 1u);
    Machine m;
    m.regs[5] = c.a;   // r1.y
    m.regs[9] = c.b;   // r2.y
    m.regs[13] = c.c;  // r3.y
    m.run(list());
    EXPECT_EQ(m.unknown, 0u);
    EXPECT_EQ(m.regs[1], c.want);
    EXPECT_EQ(m.regs.count(0), 0u);
  }
}

}  // namespace
}  // namespace zticd
