// The extended operations 643-675 from model-4 token programs (opcode
// numbers 512 and up): the machine words each translation emits in order,
// the literals it loads, the operands of the single-word operations, the
// components normalisation writes, the one-component forms of models 1-3
// and the option bit smooth step clears. What the sequences compute on the
// shader core is in sc_model4_differential_test.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/translate/sc_lower_extended.h"
#include "bridges/opengl/compiler/sc_lowering_fixture.h"

namespace zticd {

namespace {

constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary (4096), component x
constexpr uint32_t L = 0x80211F80;  // literal load
constexpr uint32_t kMov = 0xD003132A, kMul = 0xD0070801, kMad = 0x80070000, kAdd = 0xC0070800;
constexpr uint32_t kCompare = 0xC0070818, kIntCompare = 0x82870920, kSelect = 0x82070300;
constexpr uint32_t kRcp = 0xC0031300, kRsq = 0xC0031301, kFloor = 0xC0031327, kClamp = 0xC0070806;
constexpr uint32_t kAnd = 0x828F0B40, kOr = 0x828F0B80, kXor = 0x828F0BC0;

class ScLowerExtended : public ScLoweringTest {
 protected:
  // Translates `op r0[, r1], r2, r3[, r4]` (results written through
  // `mask`, sources read x, y, z, w) of a model-4 vertex program; the first
  // failure's code, else 0.
  int32_t translate4(uint32_t opcode, uint32_t results, uint32_t sources, uint32_t mask) {
    std::vector<uint32_t> t = {0x00010040, 0, 0x02000068, 8};
    std::vector<uint32_t> body;
    for (uint32_t r = 0; r < results; ++r) body.insert(body.end(), {0x00100002u | mask << 4, r});
    for (uint32_t s = 0; s < sources; ++s) body.insert(body.end(), {0x00100E46, 2 + s});
    t.push_back(opcode | static_cast<uint32_t>(body.size() + 1) << 24);
    t.insert(t.end(), body.begin(), body.end());
    t.push_back(0x0100003E);
    t[1] = static_cast<uint32_t>(t.size());
    openEmpty(t[0]);
    stream = t;
    EXPECT_EQ(scParseD3D10Tokens(&host.options, &state, stream.data(), static_cast<uint32_t>(stream.size())), 0);
    for (ScInstr* i = state.firstInstr; i && i->opcodeId != 190; i = i->next) {
      if (i->opcodeId < 640) continue;  // the declarations
      EXPECT_EQ(i->opcodeId, opcode + 128);
      if (const int32_t r = scTranslateInstr(state.options, &state, i, scratch, &cursor)) return r;
    }
    return 0;
  }
  std::vector<uint32_t> literals() const {
    std::vector<uint32_t> out;
    for (const ScMachineInstr* m : list())
      if (m->opcodeWord == L) out.push_back(m->sources[0].registerCode);
    return out;
  }
  std::vector<uint32_t> conditions() const {
    std::vector<uint32_t> out;
    for (const ScMachineInstr* m : list())
      if (m->opcodeWord == kCompare || m->opcodeWord == kIntCompare)
        out.push_back(m->conditionCode | (m->flags & 0x8) << 4);  // 0x80: the integer flag
    return out;
  }
};

// One written component (x): every word in order, the literals loaded and
// the compare codes (0x80 with the integer flag).
TEST_F(ScLowerExtended, EachOperationLowersToItsWordsInOrder) {
  const struct {
    const char* name;
    uint32_t opcode, sources;
    std::vector<uint32_t> words, literals, conditions;
  } cases[] = {
      {"exp", 515, 1, {L, kMul, 0xC0031303}, {0x3FB8AA3B}, {}},
      {"log", 516, 1, {0xC0031302, L, kMul}, {0x3F317218}, {}},
      {"sign", 517, 1,
       {L, kMov, kMov, kMov, kMov, L, kMov, L, kCompare, kSelect, L, kMov, L, kCompare, kSelect, kOr},
       {0, 0x3F800000, 0, 0xBF800000, 0}, {1, 4}},
      {"mod", 518, 2,
       {kRcp, kRcp, kRcp, kRcp, kMul, kMul, kMul, kMul, kFloor, kFloor, kFloor, kFloor, kMul, kMul, kMul, kMul, kAdd},
       {}, {}},
      {"mix", 519, 3, {kAdd, kMul, kAdd}, {}, {}},
      {"step", 520, 2, {L, kMov, L, kCompare, kSelect}, {0x3F800000, 0}, {6}},
      {"smoothstep", 521, 3,
       {kAdd,   kAdd,   kAdd,   kAdd,   kAdd,   kAdd,   kAdd,   kAdd,   kRcp,   kRcp,   kRcp, kRcp, kMul, kMul,
        kMul,   kMul,   L,      kClamp, kClamp, kClamp, kClamp, L,      kMov,   kMov,   kMov, kMov, L,    kMov,
        kMov,   kMov,   kMov,   kMad,   kMad,   kMad,   kMad,   kMul,   kMul,   kMul,   kMul, kMul},
       {0x3F800000, 0xC0000000, 0x40400000}, {}},
      {"normalize 2", 523, 1, {kMul, kMad, kRsq, kMul}, {}, {}},
      {"normalize 3", 524, 1, {kMul, kMad, kMad, kRsq, kMul}, {}, {}},
      {"normalize 4", 525, 1, {kMul, kMad, kMad, kMad, kRsq, kMul}, {}, {}},
      {"any", 526, 1,
       {L, kMov, kMov, kMov, kMov, L, kMov, L, kIntCompare, kSelect, kIntCompare, kSelect, kIntCompare, kSelect,
        kIntCompare, kSelect, kOr, kOr, kOr},
       {0xFFFFFFFF, 0xFFFFFFFF, 0}, {0x82, 0x82, 0x82, 0x82}},
      {"all", 527, 1,
       {L, kMov, kMov, kMov, kMov, L, kMov, L, kIntCompare, kSelect, kIntCompare, kSelect, kIntCompare, kSelect,
        kIntCompare, kSelect, kAnd, kAnd, kAnd},
       {0xFFFFFFFF, 0xFFFFFFFF, 0}, {0x82, 0x82, 0x82, 0x82}},
      {"660", 532, 2, {0x80070900}, {}, {}},
      {"661", 533, 3, {0x80070901}, {}, {}},
      {"662", 534, 3, {0x80070902, 0x80070903}, {}, {}},
      {"663", 535, 2, {0x82031003, 0x82031004}, {}, {}},
      {"665", 537, 3, {0x80070908}, {}, {}},
      {"667", 539, 2, {0x80070909}, {}, {}},
      {"668", 540, 2, {kClamp}, {}, {}},
      {"669", 541, 2, {0x8287090C}, {}, {}},
      {"674", 546, 1, {0x82031028}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(translate4(c.opcode, 1, c.sources, 0x1), 0);
    EXPECT_EQ(words(), c.words);
    EXPECT_EQ(literals(), c.literals);
    EXPECT_EQ(conditions(), c.conditions);
    // The last word writes r0.x.
    ASSERT_FALSE(list().empty());
    EXPECT_EQ(list().back()->result.registerCode, 0u);
  }
}

// The single-word operations on their own operands, one record per
// written component (x and y here): r0 from r2 and r3 (r3 absent for the
// one-source 674).
TEST_F(ScLowerExtended, SingleWordOperationsReadTheirOwnOperands) {
  const struct {
    uint32_t opcode, sources, passes;
  } cases[] = {{532, 2, 1}, {533, 3, 1}, {534, 3, 2}, {535, 2, 2}, {537, 3, 1},
               {539, 2, 1}, {540, 2, 1}, {541, 2, 1}, {546, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opcode);
    ASSERT_EQ(translate4(c.opcode, 1, c.sources, 0x3), 0);
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), 2 * c.passes);
    for (size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(got[k]->result.registerCode, k % 2);
      EXPECT_EQ(got[k]->sources[0].registerCode, 8 + k % 2);  // r2.x, r2.y
      if (c.sources > 1) EXPECT_EQ(got[k]->sources[1].registerCode, 12 + k % 2);
    }
  }
}

// Normalisation writes D only where the dot product's components meet the
// write mask, each as S0 times the one reciprocal root (t.x). A constant
// source (a Direct3D-9 constant register, c1: the operand translation has
// already loaded a constant buffer into a temporary) is first copied into
// a temporary, which every step then reads.
TEST_F(ScLowerExtended, NormalisationWritesOnlyItsComponents) {
  const struct {
    uint32_t opcode;
    std::vector<uint32_t> written;
  } cases[] = {{523, {0, 1}}, {524, {0, 1, 2}}, {525, {0, 1, 2, 3}}};
  for (const auto& c : cases)
    for (bool constant : {false, true}) {
      SCOPED_TRACE(c.opcode * 2 + constant);
      if (constant) {
        ScInstr i = openHandmade(0x00010040, c.opcode + 128, 0xF, 0x9);
        i.operands[0].registerType = 2;
        i.operands[0].registerNumber = 2;
        ASSERT_EQ((c.opcode == 523 ? scLowerInternal651 : c.opcode == 524 ? scLowerInternal652 : scLowerInternal653)(
                      &host.options, &i, &cursor), 1u);
      } else {
        ASSERT_EQ(translate4(c.opcode, 1, 1, 0xF), 0);
      }
      const std::vector<const ScMachineInstr*> got = list();
      const size_t copies = constant ? 4 : 0;
      ASSERT_EQ(got.size(), copies + c.written.size() + 1 + c.written.size());  // copies, dot, root, products
      const uint32_t s0 = constant ? T : 8;  // the copy's temporary, or r2
      for (size_t k = 0; k < copies; ++k) EXPECT_EQ(got[k]->opcodeWord, kMov);
      const ScMachineInstr* root = got[copies + c.written.size()];
      EXPECT_EQ(root->opcodeWord, kRsq);
      for (size_t k = 0; k < c.written.size(); ++k) {
        const ScMachineInstr* dot = got[copies + k];
        EXPECT_EQ(dot->sources[0].registerCode, s0 + k);
        EXPECT_EQ(dot->sources[1].registerCode, s0 + k);
        EXPECT_EQ(dot->result.registerCode, root->sources[0].registerCode);
        const ScMachineInstr* mul = got[copies + c.written.size() + 1 + k];
        EXPECT_EQ(mul->opcodeWord, kMul);
        EXPECT_EQ(mul->result.registerCode, c.written[k]);
        EXPECT_EQ(mul->sources[0].registerCode, s0 + k);
        EXPECT_EQ(mul->sources[1].registerCode, root->result.registerCode);
      }
    }
}

// The sign-and-magnitude division: magnitude and sign of each source,
// the unsigned division of the magnitudes, the sign bits joined, and both
// results given that sign.
TEST_F(ScLowerExtended, SignedDivisionSplitsSignAndMagnitude) {
  ASSERT_EQ(translate4(547, 2, 2, 0x1), 0);
  const std::vector<const ScMachineInstr*> got = list();
  ASSERT_GT(got.size(), 26u);
  const uint32_t head[] = {L, kAnd, kAnd, kAnd, kAnd, L, kAnd, kAnd, kAnd, kAnd};
  for (size_t k = 0; k < 20; ++k) EXPECT_EQ(got[k]->opcodeWord, head[k % 10]) << k;
  const std::vector<uint32_t> loaded = literals();
  ASSERT_GE(loaded.size(), 4u);
  EXPECT_EQ(std::vector<uint32_t>(loaded.begin(), loaded.begin() + 4), (std::vector<uint32_t>{0x7FFFFFFF, 0x80000000, 0x7FFFFFFF, 0x80000000}));
  // m0 from r2, s0 from r2, m1 from r3, s1 from r3 (x of each).
  const uint32_t from[] = {8, 8, 12, 12};
  for (size_t g = 0; g < 4; ++g) EXPECT_EQ(got[5 * g + 1]->sources[0].registerCode, from[g]) << g;
  const uint32_t s0 = got[6]->result.registerCode, s1 = got[16]->result.registerCode;
  const size_t n = got.size();
  for (size_t k = 0; k < 4; ++k) {
    const ScMachineInstr* x = got[n - 6 + k];
    EXPECT_EQ(x->opcodeWord, kXor);
    EXPECT_EQ(x->result.registerCode, s0 + k);
    EXPECT_EQ(x->sources[0].registerCode, s0 + k);
    EXPECT_EQ(x->sources[1].registerCode, s1 + k);
  }
  for (size_t k = 0; k < 2; ++k) {
    const ScMachineInstr* o = got[n - 2 + k];
    EXPECT_EQ(o->opcodeWord, kOr);
    EXPECT_EQ(o->result.registerCode, 4 * k);  // r0.x, r1.x
    EXPECT_EQ(o->sources[0].registerCode, s0);
  }
  EXPECT_NE(got[n - 2]->sources[1].registerCode, got[n - 1]->sources[1].registerCode);  // quotient, remainder
}

// Before model 4 the exponential and logarithm compute one component into
// a temporary and copy it into every written component, predicated and
// without the result modifier; the logarithm's modifier goes to its LOG
// step, which reads |S0.x|. From model 4 on each component has its own.
TEST_F(ScLowerExtended, EarlyModelsComputeOneComponentAndCopyIt) {
  const struct {
    uint32_t version, id;
    std::vector<uint32_t> words, modifiers;
  } cases[] = {
      {0xFFFF0200, 643, {L, kMul, 0xC0031303, kMov, kMov, kMov, kMov}, {0, 0, 0, 0, 0, 0, 0}},
      {0xFFFF0200, 644, {0xC0031302, L, kMul, kMov, kMov, kMov, kMov}, {1, 0, 0, 0, 0, 0, 0}},
      {0x00000040, 643, {L, kMul, kMul, kMul, kMul, 0xC0031303, 0xC0031303, 0xC0031303, 0xC0031303},
       {0, 0, 0, 0, 0, 1, 1, 1, 1}},
      {0x00000040, 644, {0xC0031302, 0xC0031302, 0xC0031302, 0xC0031302, L, kMul, kMul, kMul, kMul},
       {0, 0, 0, 0, 0, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version + c.id);
    ScInstr i = openHandmade(c.version, c.id, 0xF, 0x9);
    i.result[0].modifiers = 1;  // saturate
    ASSERT_EQ((c.id == 643 ? scLowerInternal643 : scLowerInternal644)(&host.options, &i, &cursor), 1u);
    EXPECT_EQ(words(), c.words);
    const std::vector<const ScMachineInstr*> got = list();
    ASSERT_EQ(got.size(), c.modifiers.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k]->result.modifier & 1, c.modifiers[k]) << k;
    if (c.version >> 8 != 0xFFFF02) continue;
    // t.x throughout, then r0.x-w from t.x; the LOG reads |r1.x|.
    for (size_t k = 0; k < 3; ++k)
      if (got[k]->opcodeWord != L) EXPECT_EQ(got[k]->result.registerCode & 3, 0u) << k;
    for (size_t k = 3; k < 7; ++k) {
      EXPECT_EQ(got[k]->result.registerCode, k - 3);
      EXPECT_EQ(got[k]->sources[0].registerCode, got[2]->result.registerCode);
    }
    // Each step reads the one before: the product of the logarithm, the
    // exponential of the product.
    const ScMachineInstr* reader = got[2];
    const ScMachineInstr* written = got[c.id == 643 ? 1 : 0];
    EXPECT_EQ(reader->sources[0].registerCode, written->result.registerCode);
    if (c.id == 644) EXPECT_EQ(got[0]->sources[0].modifier & 2, 2u);
  }
}

// Smooth step clears bit 0x80000 of the host's option word A for the rest
// of the compile; step leaves the word alone.
TEST_F(ScLowerExtended, SmoothStepClearsItsOptionBit) {
  const struct {
    uint32_t opcode, sources, before, after;
  } cases[] = {{521, 3, 0x800D0, 0xD0}, {521, 3, 0xD0, 0xD0}, {520, 2, 0x800D0, 0x800D0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opcode);
    host.options.optionsA = c.before;
    ASSERT_EQ(translate4(c.opcode, 1, c.sources, 0x1), 0);
    EXPECT_EQ(host.options.optionsA, c.after);
  }
}

}  // namespace
}  // namespace zticd
