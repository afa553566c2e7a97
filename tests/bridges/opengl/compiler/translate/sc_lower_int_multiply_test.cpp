// IMAD and UMAD from handmade instructions: the partial products and sums
// in their order, and what they compute when each word does its
// documented operation.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "compiler/translate/sc_lower_int_multiply.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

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

// imul r0.x, r4.x, r1, r2 (temporaries ll, hl, lh, hh, sx, sy, c1, c2 from
// T on): the partial products and sign masks read the sources first, the
// carries are taken before the sums they belong to, the low word goes to
// the second result and the corrected high word to the first. UMUL of the
// low word alone stops after the low sum.
TEST_F(ScLowerIntMultiply, FullProductsInTheirOrder) {
  constexpr uint32_t I = 0xFFFFFFFF;  // a literal source 1 (its value in s1)
  struct Row {
    uint32_t word, r, s0, s1, literal, flag8;
  };
  const Row imul[] = {
      {0x92870904, T + 0, 4, 8, 0, 0},        {0x92870906, T + 4, 4, 8, 0, 0},
      {0x92070905, T + 8, 4, 8, 0, 0},        {0x92070907, T + 12, 4, 8, 0, 0},
      {0x8243102A, T + 16, 4, 31, I, 1},      {0x828F0B40, T + 16, T + 16, 8, 0, 0},
      {0x8243102A, T + 20, 8, 31, I, 1},      {0x828F0B40, T + 20, T + 20, 4, 0, 0},
      {0x868F0A00, T + 16, T + 16, T + 20, 0, 0}, {0x8E8F0A40, T + 24, T + 4, T + 8, 0, 0},
      {0x868F0A00, T + 4, T + 4, T + 8, 0, 0},   {0x82431029, T + 8, T + 4, 16, I, 0},
      {0x8E8F0A40, T + 28, T + 0, T + 8, 0, 0},  {0x8243102A, T + 4, T + 4, 16, I, 0},
      {0x868F0A00, T + 12, T + 12, T + 4, 0, 0}, {0x82431029, T + 24, T + 24, 16, I, 0},
      {0x868F0A00, T + 12, T + 12, T + 24, 0, 0}, {0x868F0A00, 16, T + 0, T + 8, 0, 0},
      {0x868F0A00, T + 12, T + 12, T + 28, 0, 0}, {0x868F0A80, 0, T + 12, T + 16, 0, 0},
  };
  const Row umulLow[] = {
      {0x92870904, T + 0, 4, 8, 0, 0},          {0x92870906, T + 4, 4, 8, 0, 0},
      {0x92070905, T + 8, 4, 8, 0, 0},          {0x868F0A00, T + 4, T + 4, T + 8, 0, 0},
      {0x82431029, T + 8, T + 4, 16, I, 0},     {0x868F0A00, 16, T + 0, T + 8, 0, 0},
  };
  struct Case {
    uint32_t id, highType;
    const Row* rows;
    size_t count;
  } cases[] = {{166, 0, imul, std::size(imul)}, {209, 46, umulLow, std::size(umulLow)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ScInstr i = openHandmade(0xFFFF0400, c.id, 0x1, 0x19);
    i.result[0].registerType = c.highType;
    i.result[1].registerType = 0;
    i.result[1].registerNumber = 4;
    i.result[1].writeMask = 0x1;
    ASSERT_EQ((c.id == 166 ? scLowerImul : scLowerUmul)(&host.options, &i, &cursor), 1u);
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), c.count);
    for (size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      const Row& w = c.rows[k];
      EXPECT_EQ(got[k]->opcodeWord, w.word);
      EXPECT_EQ(got[k]->result.registerCode, w.r);
      EXPECT_EQ(got[k]->sources[0].registerCode, w.s0);
      EXPECT_EQ(got[k]->sources[1].registerCode, w.s1);
      EXPECT_EQ(got[k]->sources[1].kind == 4, w.literal == I);
      EXPECT_EQ((got[k]->flags & 0x8) != 0, w.flag8 != 0);
    }
  }
}

// In the scalar form every written component of either result has its own
// pass, each with its signed shifts; nothing written emits nothing.
TEST_F(ScLowerIntMultiply, EachWrittenComponentHasItsOwnPass) {
  struct Case {
    uint32_t highMask, lowMask, words, signedShifts;
  } cases[] = {{0x3, 0x3, 40, 4}, {0x1, 0x4, 25, 2}, {0x0, 0x9, 12, 0}, {0x8, 0x0, 19, 2}, {0x0, 0x0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.highMask * 16 + c.lowMask);
    ScInstr i = openHandmade(0xFFFF0400, 166, c.highMask, 0x19);
    if (!c.highMask) i.result[0].registerType = 46;
    i.result[1].registerType = c.lowMask ? 0 : 46;
    i.result[1].registerNumber = 4;
    i.result[1].writeMask = c.lowMask;
    ASSERT_EQ(scLowerImul(&host.options, &i, &cursor), 1u);
    uint32_t shifts = 0;
    for (const ScMachineInstr* m : list()) shifts += m->opcodeWord == 0x8243102A && (m->flags & 0x8);
    EXPECT_EQ(list().size(), c.words);
    EXPECT_EQ(shifts, c.signedShifts);
  }
}

}  // namespace
}  // namespace zticd
