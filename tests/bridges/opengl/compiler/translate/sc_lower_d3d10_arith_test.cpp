// The model-4 operations with lowerings of their own: the unsigned
// division (its machine instructions, and what they compute when each word
// does its documented operation), the two-result checks, the packing of
// small immediates, the integer source modifiers, the immediate constant
// buffer and the geometry-stream words.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <vector>

#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/translate/sc_lower_d3d10_arith.h"
#include "compiler/encode/sc_operand_encoding.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary (4096), component x

class ScLowerD3D10Arith : public ScLoweringTest {
 protected:
  // An empty machine list of a model-4 program of `version`, and an
  // instruction of it: r0 from r1 and r2, sources read x, y, z, w.
  ScInstr openHandmade(uint32_t version) {
    openEmpty(version);
    ScInstr instr{};
    instr.owner = &state;
    instr.programKind = version >> 16;
    instr.operandFlags = 0x19;
    instr.result[0].writeMask = 0xF;
    instr.result[1].registerType = 46;
    instr.operands[0].registerNumber = 1;
    instr.operands[1].registerNumber = 2;
    for (uint32_t c = 0; c < 4; ++c) instr.operands[0].selector[c] = instr.operands[1].selector[c] = c;
    if ((version >> 16) == kScKindGeometry) instr.instrFlags |= kScInstrVectorForm;
    return instr;
  }
};

// ---- a small model of the words the division uses ----
// Each word by its operation field: 0x904, 0x906, 0x905 the 16-bit partial
// products (low x low, high x low, low x high), 0xA00/0x1100 add, 0xA80/
// 0x1180 subtract, 0x1029 shift left, 0xB40 and, 0x920/0x1020 integer
// compare (unsigned without flag 8), 0x300 select (source 2 the
// condition), 0x1300 reciprocal, 0x801 multiply, 0x1328/0x1329 the
// conversions (unsigned without flag 8), 0x1F80 literal load.
float asFloat(uint32_t v) { return std::bit_cast<float>(v); }
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

uint32_t compareInt(uint32_t c, uint32_t a, uint32_t b, bool sg) {
  const int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
  const uint32_t outcome = sg ? (x > y ? 1 : x == y ? 2 : 4) : (a > b ? 1 : a == b ? 2 : 4);
  return (c & outcome) ? 1 : 0;
}

struct Machine {
  std::map<uint32_t, uint32_t> regs;
  uint32_t unknown = 0;  // words the model does not know
  uint32_t read(const ScMachineOperand& s) {
    return s.kind == kScKindLiteral ? s.registerCode : regs[s.registerCode];
  }
  void run(const ScMachineInstr* from, const ScMachineInstr* to) {
    for (const ScMachineInstr* m = from; m && m != to; m = m->next) {
      bool enabled = true;
      for (const ScPredicateRef& p : m->predicates)
        if (p.flags & 1) enabled = enabled && ((regs[p.value] != 0) != (p.negate != 0));
      if (!enabled) continue;
      const uint32_t a = read(m->sources[0]), b = read(m->sources[1]), c = read(m->sources[2]);
      const bool sg = m->flags & 8;
      uint32_t v = 0;
      switch (m->opcodeWord & 0x3FFF) {
        case 0x1F80: v = a; break;
        case 0x132A: v = a; break;
        case 0x904: v = (a & 0xFFFF) * (b & 0xFFFF); break;
        case 0x906: v = (a >> 16) * (b & 0xFFFF); break;
        case 0x905: v = (a & 0xFFFF) * (b >> 16); break;
        case 0xA00: case 0x1100: v = a + b; break;
        case 0xA80: case 0x1180: v = a - b; break;
        case 0x1029: v = a << (b & 31); break;
        case 0xB40: v = a & b; break;
        case 0x920: case 0x1020: v = compareInt(m->conditionCode, a, b, sg); break;
        case 0x300: v = c != 0 ? a : b; break;
        case 0x1300: v = bitsOf(1.0f / asFloat(a)); break;
        case 0x801: v = bitsOf(asFloat(a) * asFloat(b)); break;
        case 0x1328: v = bitsOf(sg ? static_cast<float>(static_cast<int32_t>(a)) : static_cast<float>(a)); break;
        case 0x1329: {
          const float f = asFloat(a);
          v = sg ? static_cast<uint32_t>(static_cast<int32_t>(f)) : f <= 0 ? 0 : f >= 4294967296.0f ? 0xFFFFFFFF : static_cast<uint32_t>(f);
          break;
        }
        default: ++unknown; break;
      }
      // Immediate-form words carry their second source in the word's field.
      const uint32_t field = m->opcodeWord & 0x3FFF;
      if (field == 0x1100 || field == 0x1180) v = field == 0x1100 ? a + m->immediateB : a - m->immediateB;
      regs[m->result.registerCode] = v;
    }
  }
};

}  // namespace
}  // namespace zticd
namespace zticd {
namespace {

// udiv r0, r3, r1, r2 run through the model on (n, d) in component x.
struct Quotient {
  uint32_t q, r;
};
class ScUnsignedDivide : public ScLowerD3D10Arith {
 protected:
  // The division of vertex (scalar) or geometry (vector) form writing
  // r0.x and r3.x.
  ScInstr divide(uint32_t version) {
    ScInstr i = openHandmade(version);
    i.opcodeId = 206;
    i.result[0].writeMask = 1;
    i.result[1] = {};
    i.result[1].registerNumber = 3;
    i.result[1].writeMask = 1;
    return i;
  }
  Quotient run(uint32_t n, uint32_t d, uint32_t version) {
    ScInstr i = divide(version);
    EXPECT_EQ(scLowerUdiv(&host.options, &i, &cursor), 1u);
    Machine m;
    m.regs[4] = n;  // r1.x
    m.regs[8] = d;  // r2.x
    if (version >> 16 == kScKindGeometry) {
      m.regs[1] = n;  // vector form: one code per register
      m.regs[2] = d;
    }
    m.run(first, cursor);
    EXPECT_EQ(m.unknown, 0u);
    return version >> 16 == kScKindGeometry ? Quotient{m.regs[0], m.regs[3]} : Quotient{m.regs[0], m.regs[12]};
  }
};

// The quotient and remainder, scalar and vector form, with the edge cases
// of the routine: a zero divisor, the largest dividend, a divisor above
// the dividend, dividends past 2^31.
TEST_F(ScUnsignedDivide, QuotientAndRemainderOfEveryKindOfOperand) {
  struct Case {
    uint32_t n, d, q, r;
  } cases[] = {
      {7, 2, 3, 1},
      {0xFFFFFFFF, 1, 0xFFFFFFFF, 0},
      {5, 0, 0xFFFFFFFF, 0xFFFFFFFF},
      {0, 0, 0xFFFFFFFF, 0xFFFFFFFF},
      {0, 7, 0, 0},
      {100, 7, 14, 2},
      {6, 7, 0, 6},
      {123456789, 1000, 123456, 789},
      {0x80000000, 3, 0x2AAAAAAA, 2},
      {0xFFFFFFFE, 0xFFFFFFFF, 0, 0xFFFFFFFE},
      {0xFFFFFFFF, 0xFFFF, 0x10001, 0},
      {0xFFFFFFFF, 0x10000, 0xFFFF, 0xFFFF},
      {4000000000u, 65537, 61034, 14742},
      {0x12345678, 0x12345678, 1, 0},
  };
  for (uint32_t version : {0xFFFE0400u, 0xFFFD0400u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << std::hex << version << " " << c.n << " / " << c.d);
      const Quotient got = run(c.n, c.d, version);
      EXPECT_EQ(got.q, c.q);
      EXPECT_EQ(got.r, c.r);
    }
  }
}

// Pseudo-random pairs, small and large, against the integer division.
TEST_F(ScUnsignedDivide, AgreesWithIntegerDivisionOnManyPairs) {
  for (uint32_t version : {0xFFFE0400u, 0xFFFD0400u}) {
    SCOPED_TRACE(version);
    ScInstr i = divide(version);
    ASSERT_EQ(scLowerUdiv(&host.options, &i, &cursor), 1u);
    const uint32_t nCode = version >> 16 == kScKindGeometry ? 1 : 4, dCode = nCode * 2;
    const uint32_t rCode = version >> 16 == kScKindGeometry ? 3 : 12;
    uint32_t seed = 94;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (uint32_t k = 0; k < 3000; ++k) {
      const uint32_t n = next();
      uint32_t d = next();
      d >>= next() % 32;
      Machine m;
      m.regs[nCode] = n;
      m.regs[dCode] = d;
      m.run(first, cursor);
      const uint32_t q = d ? n / d : 0xFFFFFFFF, r = d ? n % d : 0xFFFFFFFF;
      ASSERT_EQ(m.regs[0], q) << n << " / " << d;
      ASSERT_EQ(m.regs[rCode], r) << n << " % " << d;
    }
  }
}

// The scalar form's sequence for one component: the estimate through the
// slightly smaller reciprocal, the product from partial products, one
// correction, the last step predicated on r >= d, and the selects of the
// zero-divisor case.
TEST_F(ScUnsignedDivide, TheScalarSequenceOfOneComponent) {
  ScInstr i = divide(0xFFFE0400);
  ASSERT_EQ(scLowerUdiv(&host.options, &i, &cursor), 1u);
  const std::vector<uint32_t> want = {
      0x80211F80, 0x828F0B40, 0xC2031328, 0xC2031328, 0xC0031300, 0x864B1180, 0xD0070801, 0xC0031329,
      0x92870904, 0x92870906, 0x92070905, 0x868F0A00, 0x82431029, 0x868F0A00, 0x868F0A80,
      0xC2031328, 0xD0070801, 0xC0031329, 0x868F0A00, 0x92870904, 0x92070905, 0x82431029, 0x868F0A00, 0x868F0A80,
      0x82870920, 0x864B1100, 0x868F0A80, 0x82431020, 0x80211F80, 0x82070300, 0x80211F80, 0x82070300,
  };
  ASSERT_EQ(words(), want);
  std::vector<const ScMachineInstr*> m;
  for (const ScMachineInstr* x = first; x != cursor; x = x->next) m.push_back(x);
  EXPECT_EQ(m[0]->sources[0].registerCode, 0xFFFFFF00u);  // the high bits of n
  EXPECT_EQ(m[5]->immediateB, 3u);                          // e - 3 on the bits
  EXPECT_EQ(m[12]->sources[1].registerCode, 16u);           // cross terms << 16
  EXPECT_EQ(m[24]->conditionCode, 3u);                      // r >= d
  EXPECT_EQ(m[27]->conditionCode, 5u);                      // d != 0
  EXPECT_EQ(m[27]->sources[1].registerCode, 0u);
  EXPECT_EQ(m[28]->sources[0].registerCode, 0xFFFFFFFFu);
  // q + 1 and r - d run where the condition holds, nothing else is predicated.
  for (size_t k = 0; k < m.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(m[k]->predicates[1].flags & 1, k == 25 || k == 26 ? 1u : 0u);
    EXPECT_EQ(m[k]->flags & 8, 0u);  // unsigned throughout
  }
  EXPECT_EQ(m[25]->predicates[1].value, m[24]->result.registerCode);
  EXPECT_EQ(m[29]->sources[2].registerCode, m[27]->result.registerCode);
  EXPECT_EQ(m[29]->result.registerCode, 0u);   // r0.x
  EXPECT_EQ(m[31]->result.registerCode, 12u);  // r3.x
}

TEST_F(ScUnsignedDivide, EachWrittenComponentHasItsPassAndAnAbsentResultNoSelect) {
  // r0.xy, r3.xy: two passes of 32
  ScInstr i = divide(0xFFFE0400);
  i.result[0].writeMask = i.result[1].writeMask = 3;
  ASSERT_EQ(scLowerUdiv(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(words().size(), 64u);
  // quotient only (result 1 the null register): no select for the remainder
  i = divide(0xFFFE0400);
  i.result[1] = {};
  i.result[1].registerType = 46;
  i.result[1].writeMask = 0xF;
  ASSERT_EQ(scLowerUdiv(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(words().size(), 30u);
  EXPECT_EQ(words().back(), 0x82070300u);
  // the quotient in y alone, the null remainder's mask unread: one pass
  i = divide(0xFFFE0400);
  i.result[0].writeMask = 2;
  i.result[1] = {};
  i.result[1].registerType = 46;
  i.result[1].writeMask = 0xF;
  ASSERT_EQ(scLowerUdiv(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(words().size(), 30u);
  // remainder only, in z: one pass, its select writes r3.z
  i = divide(0xFFFE0400);
  i.result[0].writeMask = 0;
  i.result[1].writeMask = 4;
  ASSERT_EQ(scLowerUdiv(&host.options, &i, &cursor), 1u);
  ASSERT_EQ(words().size(), 30u);
  const ScMachineInstr* last = first;
  while (last->next != cursor) last = last->next;
  EXPECT_EQ(last->result.registerCode, 14u);
  // vector form, xyzw: one pass
  i = divide(0xFFFD0400);
  i.result[0].writeMask = i.result[1].writeMask = 0xF;
  ASSERT_EQ(scLowerUdiv(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(words().size(), 34u);
}

TEST_F(ScUnsignedDivide, TheScratchRecordComesFromTheHostAndGoesBack) {
  ScInstr i = divide(0xFFFE0400);
  const size_t live = host.live.size();
  const uint32_t badTags = host.badTags;
  host.failAt = host.requests + 1;
  EXPECT_EQ(scLowerUdiv(&host.options, &i, &cursor), 0u);
  EXPECT_EQ(first, cursor);  // nothing emitted
  host.failAt = 0;
  const uint32_t before = host.requests;
  EXPECT_EQ(scLowerUdiv(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(host.requests, before + 1);
  EXPECT_EQ(host.live.size(), live);
  EXPECT_EQ(host.badTags, badTags);
}

}  // namespace
}  // namespace zticd
namespace zticd {
namespace {

// IMUL, UDIV, UMUL, 675 and SINCOS refuse results in the input, constant,
// sampler, label and integer-operand files and sources in the colour,
// depth and sampler files; SINCOS does not look at source 1.
TEST_F(ScLowerD3D10Arith, TheTwoResultChecksRefuseTheirFiles) {
  struct Case {
    uint32_t result0, result1, source0, source1, imul, sincos;
  } cases[] = {
      {0, 0, 0, 0, 1, 1},   {1, 0, 0, 0, 0, 0},   {2, 0, 0, 0, 0, 0},  {7, 0, 0, 0, 0, 0},
      {10, 0, 0, 0, 0, 0},  {12, 0, 0, 0, 0, 0},  {14, 0, 0, 0, 0, 0}, {18, 0, 0, 0, 0, 0},
      {49, 0, 0, 0, 0, 0},  {0, 13, 0, 0, 0, 0},  {0, 11, 0, 0, 0, 0}, {0, 0, 8, 0, 0, 0},
      {0, 0, 9, 0, 0, 0},   {0, 0, 10, 0, 0, 0},  {0, 0, 0, 8, 0, 1},  {0, 0, 0, 10, 0, 1},
      {41, 46, 43, 37, 1, 1}, {3, 8, 11, 7, 1, 1}, {9, 15, 1, 2, 1, 1}, {0, 0, 14, 49, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.result0 << " " << c.result1 << " " << c.source0 << " " << c.source1);
    ScInstr i{};
    i.result[0].registerType = c.result0;
    i.result[1].registerType = c.result1;
    i.operands[0].registerType = c.source0;
    i.operands[1].registerType = c.source1;
    EXPECT_EQ(scCheckImul(&host.options, &i), c.imul);
    EXPECT_EQ(scCheckD3D10Sincos(&host.options, &i), c.sincos);
  }
  ScInstr data{};
  for (uint32_t cls : {0u, 1u, 2u, 4u}) {
    data.customDataClass = cls;
    EXPECT_EQ(scCheckCustomData(&host.options, &data), 0u) << cls;
  }
  data.customDataClass = 3;
  EXPECT_EQ(scCheckCustomData(&host.options, &data), 1u);
  // The structured accesses carry the byte offset in the word.
  ScInstr access{};
  access.operands[1].loweringHints = 0x10;
  EXPECT_EQ(scPrepareStructuredAccess(&host.options, &access, &cursor), 1u);
  EXPECT_EQ(access.operands[1].loweringHints, 0x11u);
  EXPECT_EQ(access.operands[0].loweringHints, 0u);
}

TEST_F(ScLowerD3D10Arith, SmallImmediatesArePackedIntoSourceOne) {
  struct Case {
    const char* what;
    uint32_t mask, type0, type1;
    uint32_t v0[4], v1[4];
    uint32_t commutative, isSigned;
    // after: source 1's type, first value, hint; source 0's hint
    uint32_t type1After, value1After, hint1, hint0;
  } cases[] = {
      {"0x1234 in all selected components", 0x5, 0, 37, {}, {0x1234, 7, 0x1234, 9}, 0, 0, 37, 0x1234, 1, 0},
      {"0x10000 does not fit", 0xF, 0, 37, {}, {0x10000, 0x10000, 0x10000, 0x10000}, 0, 0, 37, 0x10000, 0, 0},
      {"0xFFFF fits unsigned", 0x1, 0, 37, {}, {0xFFFF}, 0, 0, 37, 0xFFFF, 1, 0},
      {"differing values", 0x3, 0, 37, {}, {1, 2}, 0, 0, 37, 1, 0, 0},
      {"signed -0x8000 fits", 0x1, 0, 37, {}, {0xFFFF8000}, 0, 1, 37, 0xFFFF8000, 1, 0},
      {"signed 0x8000 does not", 0x1, 0, 37, {}, {0x8000}, 0, 1, 37, 0x8000, 0, 0},
      {"signed 0x7FFF fits", 0x1, 0, 37, {}, {0x7FFF}, 0, 1, 37, 0x7FFF, 1, 0},
      {"unsigned -1 does not", 0x1, 0, 37, {}, {0xFFFFFFFF}, 0, 0, 37, 0xFFFFFFFF, 0, 0},
      {"source 0 alone, commutative: exchanged", 0x1, 37, 0, {5}, {}, 1, 0, 37, 5, 1, 0},
      {"source 0 alone, not commutative: kept", 0x1, 37, 0, {5}, {}, 0, 0, 0, 0, 0, 0},
      {"both: source 1 marked, not exchanged", 0x1, 37, 37, {5}, {6}, 1, 0, 37, 6, 1, 0},
      {"a register source 1 is left", 0x1, 0, 0, {}, {}, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScInstr i{};
    i.result[0].writeMask = c.mask;
    i.operands[0].registerType = c.type0;
    i.operands[1].registerType = c.type1;
    for (uint32_t k = 0; k < 4; ++k) {
      i.operands[0].immediate[k] = c.v0[k];
      i.operands[1].immediate[k] = c.v1[k];
      i.operands[0].selector[k] = i.operands[1].selector[k] = k;
    }
    scPackSmallImmediates(&i, c.commutative, c.isSigned);
    EXPECT_EQ(i.operands[1].registerType, c.type1After);
    EXPECT_EQ(i.operands[1].immediate[0], c.value1After);
    EXPECT_EQ(i.operands[1].loweringHints, c.hint1);
    EXPECT_EQ(i.operands[0].loweringHints, c.hint0);
    if (c.hint1) {
      for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(i.operands[1].selector[k], 0u);
    }
  }
}

// The immediate constant buffer is recorded in buffer record 15 and emits
// nothing; another class is refused.
TEST_F(ScLowerD3D10Arith, TheImmediateConstantBufferIsRecordedInBufferFifteen) {
  ScInstr i = openHandmade(0xFFFF0400);
  const uint32_t data[16] = {};
  i.opcodeId = 181;
  i.customDataClass = 3;
  i.customDataLength = 16;
  i.customData = data;
  state.constantBuffers[15].flags = 0x9;
  state.constantBuffers[14].flags = 0x1;
  EXPECT_EQ(scLowerCustomData(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(state.constantBuffers[15].flags, 0xCu);
  EXPECT_EQ(state.constantBuffers[15].bindingCount, 4u);
  EXPECT_EQ(state.constantBuffers[14].flags, 0x1u);
  EXPECT_EQ(first, cursor);
  i.customDataLength = 6;
  EXPECT_EQ(scLowerCustomData(&host.options, &i, &cursor), 1u);
  EXPECT_EQ(state.constantBuffers[15].bindingCount, 1u);
  i.customDataClass = 0;
  EXPECT_EQ(scLowerCustomData(&host.options, &i, &cursor), 0u);
}

// CUT, EMIT and EMITTHENCUT: one word without operands each, the cursor on
// a new blank record after it; the instruction's predicate is not taken.
TEST_F(ScLowerD3D10Arith, StreamOperationsAreOneBareWordEach) {
  ScInstr i = openHandmade(0xFFFD0400);
  i.operandFlags = 0;
  i.predicateFlags = 1;
  i.predicateRegister = 0x4000;
  ASSERT_EQ(scLowerEmit(&host.options, &i, &cursor), 1u);
  ASSERT_EQ(scLowerCut(&host.options, &i, &cursor), 1u);
  ASSERT_EQ(scLowerEmitThenCut(&host.options, &i, &cursor), 1u);
  const std::vector<uint32_t> want = {0x80001000, 0x80001002, 0x80001001};
  ASSERT_EQ(words(), want);
  for (const ScMachineInstr* m = first; m != cursor; m = m->next) {
    EXPECT_EQ(m->sources[0].registerCode, 0u);
    EXPECT_EQ(m->result.registerCode, 0u);
    for (const ScPredicateRef& p : m->predicates) EXPECT_EQ(p.flags & 1, 0u);
    EXPECT_EQ(m->functionIndex, first->functionIndex);
    EXPECT_EQ(m->blockIndex, first->blockIndex);
  }
  EXPECT_EQ(cursor->opcodeWord, 0u);
}

}  // namespace
}  // namespace zticd
namespace zticd {
namespace {

// |a| into r0: the vector form compares, subtracts from 0 and selects in
// one instruction each; the scalar form does so per component through
// condition.x. Both signed, and right for the most negative value.
TEST_F(ScLowerD3D10Arith, IntegerAbsoluteValue) {
  const uint32_t inputs[4] = {0xFFFFFFFB, 7, 0x80000000, 0};
  const uint32_t want[4] = {5, 7, 0x80000000, 0};
  for (uint32_t version : {0xFFFD0400u, 0xFFFE0400u}) {
    SCOPED_TRACE(version);
    const bool vector = version >> 16 == kScKindGeometry;
    ScInstr i = openHandmade(version);
    i.operandFlags = 0x9;
    ASSERT_EQ(scLowerIntAbs(&host.options, &i, &cursor), 1u);
    const std::vector<uint32_t> vectorWords = {0x82431020, 0x80211F80, 0x868F0A80, 0x82070300};
    const std::vector<uint32_t> scalarOne = {0x82870920, 0x80211F80, 0x868F0A80, 0x82070300};
    std::vector<uint32_t> expected = vector ? vectorWords : std::vector<uint32_t>{};
    if (!vector)
      for (uint32_t c = 0; c < 4; ++c) expected.insert(expected.end(), scalarOne.begin(), scalarOne.end());
    ASSERT_EQ(words(), expected);
    for (const ScMachineInstr* m = first; m != cursor; m = m->next) {
      if (m->opcodeWord == 0x82431020 || m->opcodeWord == 0x82870920) {
        EXPECT_EQ(m->conditionCode, 4u);
        EXPECT_EQ(m->flags & 8, 8u);
      }
      if (m->opcodeWord == 0x868F0A80) {
        EXPECT_EQ(m->flags & 8, 8u);
        EXPECT_EQ(m->sources[0].modifier, 0u);
        EXPECT_EQ(m->sources[1].modifier, 0u);
      }
    }
    if (vector) {
      // u = 0 - a: the literal 0 first, r1 second; the select takes u where a < 0.
      const ScMachineInstr* load = first->next;
      const ScMachineInstr* sub = load->next;
      const ScMachineInstr* pick = sub->next;
      EXPECT_EQ(load->sources[0].registerCode, 0u);
      EXPECT_EQ(sub->sources[0].registerCode, load->result.registerCode);
      EXPECT_EQ(sub->sources[0].modifier, 0u) << "the literal 0 is read plainly";
      EXPECT_EQ(sub->sources[1].registerCode, 1u);
      EXPECT_EQ(pick->sources[0].registerCode, sub->result.registerCode);
      EXPECT_EQ(pick->sources[1].registerCode, 1u);
      EXPECT_EQ(pick->sources[2].registerCode, first->result.registerCode);
      continue;  // the model runs scalar codes
    }
    Machine m;
    for (uint32_t c = 0; c < 4; ++c) m.regs[4 + c] = inputs[c];
    m.run(first, cursor);
    EXPECT_EQ(m.unknown, 0u);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(m.regs[c], want[c]) << c;
  }
}

// The integer source modifiers become instructions, after which the
// source reads the last temporary plainly: negate is 0 - a, absolute the
// absolute value, negated absolute both; no modifier changes nothing.
// (A negated constant-buffer source is copied first; such reads cannot be
// encoded before the buffers are placed, so it is not covered here.)
TEST_F(ScLowerD3D10Arith, IntegerSourceModifiersBecomeInstructions) {
  struct Case {
    const char* what;
    uint32_t modifier, type, integerFlag;
    std::vector<uint32_t> want;
  } cases[] = {
      {"none", 0, 0, 1, {}},
      {"negate", 1, 0, 1, {0x80211F80, 0x868F0A80, 0x868F0A80, 0x868F0A80, 0x868F0A80}},
      {"negate without the integer flag", 1, 0, 0, {0x80211F80, 0x868F0A80, 0x868F0A80, 0x868F0A80, 0x868F0A80}},
      {"absolute", 11, 0, 1, {0x82870920, 0x80211F80, 0x868F0A80, 0x82070300}},
      {"negated absolute", 12, 0, 1,
       {0x82870920, 0x80211F80, 0x868F0A80, 0x82070300, 0x80211F80, 0x868F0A80, 0x868F0A80, 0x868F0A80,
        0x868F0A80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScInstr i = openHandmade(0xFFFE0400);
    i.result[0].writeMask = 1;
    i.operands[1].modifier = c.modifier;
    i.operands[1].registerType = c.type;
    i.operands[1].loweringHints = 0x1;
    ASSERT_EQ(scLowerIntSourceModifier(&host.options, &i, &cursor, 1, c.integerFlag), 1u);
    std::vector<uint32_t> got = words();
    // the absolute value covers every component of its temporary: keep the first
    if (c.modifier >= 11) got.erase(got.begin() + 4, got.begin() + 16);
    EXPECT_EQ(got, c.want);
    const ScOperand& s = i.operands[1];
    EXPECT_EQ(s.modifier, 0u);
    EXPECT_EQ(s.loweringHints, 0x1u);
    if (c.modifier == 1) {
      // the signed subtract carries the integer flag only when asked
      for (const ScMachineInstr* m = first; m != cursor; m = m->next)
        if (m->opcodeWord == 0x868F0A80) EXPECT_EQ(m->flags & 8, c.integerFlag ? 8u : 0u);
    }
    if (c.modifier == 0) {
      EXPECT_EQ(s.registerNumber, 2u);
      continue;
    }
    EXPECT_EQ(s.registerType, 0u);
    EXPECT_GE(s.registerNumber, 4096u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(s.selector[k], k);
    // the last instruction writes what the source now reads
    const ScMachineInstr* last = first;
    while (last->next != cursor) last = last->next;
    EXPECT_EQ(last->result.registerCode / 4, s.registerNumber);
  }
  // Negate computes 0 - a and the negated absolute -|a|.
  for (uint32_t modifier : {1u, 12u}) {
    SCOPED_TRACE(modifier);
    ScInstr i = openHandmade(0xFFFE0400);
    i.result[0].writeMask = 1;
    i.operands[1].modifier = modifier;
    ASSERT_EQ(scLowerIntSourceModifier(&host.options, &i, &cursor, 1, 1), 1u);
    Machine m;
    m.regs[8] = 0xFFFFFFF9;  // r2.x = -7
    m.run(first, cursor);
    EXPECT_EQ(m.unknown, 0u);
    EXPECT_EQ(m.regs[4 * i.operands[1].registerNumber], modifier == 1 ? 7u : 0xFFFFFFF9u);
  }
}

}  // namespace
}  // namespace zticd
namespace zticd {
namespace {

// A geometry program's stream words and immediate constant buffer, parsed
// from their tokens and translated through the rows' check, prepare and
// lowering.
TEST_F(ScLowerD3D10Arith, ParsedStreamWordsAndImmediateBufferTranslate) {
  std::vector<uint32_t> tokens = {0x00020040, 0, 0x01000013, 0x01000009, 0x01000014, 0x00001835, 10};
  for (uint32_t v = 0; v < 8; ++v) tokens.push_back(0x3F800000 + v);
  tokens.push_back(0x0100003E);
  tokens[1] = static_cast<uint32_t>(tokens.size());
  openEmpty(tokens[0]);
  ASSERT_EQ(scParseD3D10Tokens(&host.options, &state, tokens.data(), static_cast<uint32_t>(tokens.size())), 0);
  std::vector<uint32_t> ids;
  for (ScInstr* i = state.firstInstr; i && i->opcodeId != 190; i = i->next) {
    ids.push_back(i->opcodeId);
    ASSERT_EQ(scTranslateInstr(state.options, &state, i, scratch, &cursor), 0) << i->opcodeId;
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{147, 137, 148, 181}));
  EXPECT_EQ(words(), (std::vector<uint32_t>{0x80001000, 0x80001002, 0x80001001}));
  EXPECT_EQ(state.constantBuffers[15].bindingCount, 2u);
  EXPECT_EQ(state.constantBuffers[15].flags & 0x5, 0x4u);
  // The same buffer of another class is refused as an invalid program.
  ScInstr* icb = state.firstInstr->next->next->next;
  icb->customDataClass = 1;
  EXPECT_EQ(scTranslateInstr(state.options, &state, icb, scratch, &cursor), static_cast<int32_t>(0x80070057));
}

}  // namespace
}  // namespace zticd
