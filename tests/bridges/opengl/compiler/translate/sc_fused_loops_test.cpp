// The model-4 LOOP whose first instructions compare and break on the
// comparison: translated as one loop begin carrying the exit test.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/input/sc_d3d10_tokens.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/input/sc_program_scan.h"
#include "compiler/translate/sc_translate.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// Operand tokens: r<n>.x as a result, r<n>.x and cb0[0].x as sources, a
// four-component literal.
constexpr uint32_t kResultX = 0x00100012, kTempX = 0x0010000A, kBufferX = 0x0020800A, kLiteral4 = 0x00004002;
constexpr uint32_t kLoop = 0x01000030, kEndloop = 0x01000016, kRet = 0x0100003E;
constexpr uint32_t kBreakcNz = 0x03040003, kBreakcZ = 0x03000003;

// Operands of the comparison.
struct Source {
  std::vector<uint32_t> tokens;
};
const Source kR1 = {{kTempX, 1}};
const Source kR3 = {{kTempX, 3}};
const Source kCb = {{kBufferX, 0, 0}};

// vs_4_0 over cb0[1]: r0.x = r1.x = 0; loop { <op> r2.x, a, b; breakc r2.x;
// r1.x = r1.x + 1 (integer add) } ; o0 = r0.x; ret.
std::vector<uint32_t> loopProgram(uint32_t op, const Source& a, const Source& b, uint32_t breakc,
                                  const std::vector<uint32_t>& after = {}) {
  std::vector<uint32_t> t = {0x00010040, 0, 0x04000059, 0x00208E46, 0, 1,  // dcl_constantbuffer cb0[1]
                             0x03000065, 0x001020F2, 0, 0x02000068, 6};    // dcl_output o0; dcl_temps 6
  t.insert(t.end(), {0x05000036, kResultX, 0, 0x00004001, 0, 0x05000036, kResultX, 1, 0x00004001, 0, kLoop});
  std::vector<uint32_t> cmp = {kResultX, 2};
  cmp.insert(cmp.end(), a.tokens.begin(), a.tokens.end());
  cmp.insert(cmp.end(), b.tokens.begin(), b.tokens.end());
  t.push_back(op | static_cast<uint32_t>(cmp.size() + 1) << 24);
  t.insert(t.end(), cmp.begin(), cmp.end());
  t.insert(t.end(), {breakc, kTempX, 2, 0x0700001E, kResultX, 1, kTempX, 1, 0x00004001, 1, kEndloop});
  t.insert(t.end(), after.begin(), after.end());
  t.insert(t.end(), {0x05000036, 0x001020F2, 0, 0x00100006, 0, kRet});
  t[1] = static_cast<uint32_t>(t.size());
  return t;
}

class ScFusedLoops : public ::testing::Test {
 protected:
  void TearDown() override {
    if (open) closeTestState(host, &state);
    scResetPassStubs();
  }
  int32_t translate(const std::vector<uint32_t>& tokens, uint32_t optionsA) {
    host.options.optionsA = optionsA;
    EXPECT_EQ(openTestState(host, &state, tokens[0]), 0);
    open = true;
    EXPECT_EQ(scParseD3D10Tokens(state.options, &state, tokens.data(), static_cast<uint32_t>(tokens.size())), 0);
    scResetPassStubs();
    scPassStubsSucceed();
    EXPECT_EQ(scSplitFunctions(state.options, &state, 1), 0);
    state.functions[0].firstInstr = state.firstInstr;
    state.functions[0].lastInstr = state.lastInstr;
    return scTranslateProgram(state.options, &host.input, &state);
  }
  std::vector<ScMachineInstr*> list() const {
    std::vector<ScMachineInstr*> out;
    for (ScMachineInstr* m = state.functions[0].firstMachine; m; m = m->next) out.push_back(m);
    return out;
  }
  // The loop begin: the first flow instruction of control kind 6.
  ScMachineInstr* loopBegin() const {
    for (ScMachineInstr* m : list())
      if (m->controlKind == 6) return m;
    return nullptr;
  }
  ScTestHost host;
  ScCompileState state{};
  bool open = false;
};

constexpr uint32_t kGe = 0x1D, kLt = 0x31, kIge = 0x21, kIlt = 0x22, kUge = 0x50, kUlt = 0x4F;
const Source kLiteralTwos = {{kLiteral4, 2, 2, 2, 2}};

// The signed integer comparisons in both break senses, the float ones
// breaking on true: the loop begin's word, the
// condition that leaves the loop, flag word A 0x8 (signed integers) and
// flag word B 0x20 (the tested operand is no literal: a register or a
// constant-buffer element).
TEST_F(ScFusedLoops, ALoopLeftByAComparisonTakesItsTestIntoTheLoopBegin) {
  struct Case {
    const char* name;
    uint32_t op;
    const Source& a;
    const Source& b;
    uint32_t breakc;
    uint32_t word, condition, flagA, flagB;
  } cases[] = {
      {"ge r1, cb; break if true", kGe, kR1, kCb, kBreakcNz, 0x81061800, 3, 0, 0x20},
      {"lt cb, r1; break if true", kLt, kCb, kR1, kBreakcNz, 0x81061800, 4, 0, 0x20},
      {"ige r1, cb; break if true", kIge, kR1, kCb, kBreakcNz, 0x83061A00, 3, 0x8, 0x20},
      {"ige r1, l(2); break if true", kIge, kR1, kLiteralTwos, kBreakcNz, 0x83061A00, 3, 0x8, 0x20},
      {"ige cb, r1; break if false", kIge, kCb, kR1, kBreakcZ, 0x83061A00, 4, 0x8, 0x20},
      {"ige l(2), r1; break if false: the tested literal", kIge, kLiteralTwos, kR1, kBreakcZ, 0x83061A00, 4, 0x8, 0},
      {"ilt r1, r3; break if false", kIlt, kR1, kR3, kBreakcZ, 0x83061A00, 3, 0x8, 0x20},
      {"ilt cb, r1; break if true", kIlt, kCb, kR1, kBreakcNz, 0x83061A00, 4, 0x8, 0x20},
      {"ilt r1, cb; break if false", kIlt, kR1, kCb, kBreakcZ, 0x83061A00, 3, 0x8, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(translate(loopProgram(c.op, c.a, c.b, c.breakc), 0x80000), 0);
    const std::vector<ScMachineInstr*> m = list();
    ScMachineInstr* begin = loopBegin();
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->opcodeWord, c.word);
    EXPECT_EQ(begin->conditionCode, c.condition);
    EXPECT_EQ(begin->flags & 0x8, c.flagA);
    EXPECT_EQ(begin->flags2 & 0x20, c.flagB);
    EXPECT_EQ(begin->result.writeMask, 1u);
    // r1.x (code 4) is read where the comparison read it.
    const uint32_t r1 = c.a.tokens[0] == kTempX && c.a.tokens[1] == 1 ? 0 : 1;
    EXPECT_EQ(begin->sources[r1].kind, 0u);
    EXPECT_EQ(begin->sources[r1].registerCode, 4u);
    // No instruction writes r2.x (code 8), no other instruction tests, and
    // no load before the loop begin carries its mark.
    size_t at = 0;
    for (size_t i = 0; i < m.size(); ++i) {
      if (m[i] == begin) at = i;
      EXPECT_NE(m[i]->result.registerCode, 8u) << i;
      if (m[i] != begin) EXPECT_TRUE(m[i]->controlKind != 3 && m[i]->controlKind != 10) << i;
      if (m[i] != begin && !(m[i]->opcodeWord & 0x1000000)) EXPECT_EQ(m[i]->flags2 & 0x20, 0u) << i;
    }
    // loop begin, the integer step, the backward jump; the loop begin
    // leaves to the instruction after it.
    ASSERT_LT(at + 3, m.size());
    EXPECT_EQ(m[at + 2]->controlKind, 7u);
    EXPECT_EQ(m[at + 2]->linkTarget, begin);
    EXPECT_EQ(begin->linkTarget, m[at + 3]);
    EXPECT_EQ(state.workspace->loopDepth, 0u);
    EXPECT_EQ(state.workspace->fusedLoopWord, 1u);
    EXPECT_EQ(state.workspace->fusedLoopFlags & 1, 1u);
    // The BREAKC holds the machine instructions made from the LOOP on.
    const ScInstr* breakc = state.firstInstr;
    while (breakc && breakc->opcodeId != 131) breakc = breakc->next;
    ASSERT_NE(breakc, nullptr);
    size_t from = m.size();
    for (size_t i = 0; i < m.size(); ++i)
      if (m[i]->poolIndex == breakc->firstMachineIndex) from = i;
    ASSERT_LE(from, at);
    EXPECT_EQ(breakc->machineCount, at - from + 1);
    closeTestState(host, &state);
    open = false;
  }
}

// Where the test cannot go into the loop begin, the LOOP is translated as
// it is: a loop begin that is never taken, the comparison, the break.
TEST_F(ScFusedLoops, OtherLoopsKeepTheirComparisonAndBreak) {
  const std::vector<uint32_t> readAfter = {0x05000036, 0x00100012, 4, 0x0010000A, 2};  // mov r4.x, r2.x
  const Source unequal = {{kLiteral4, 2, 2, 2, 3}};
  const Source negated = {{0x0010000A | 0x80000000u, 0x00000041, 1}};  // -r1.x
  struct Case {
    const char* name;
    std::vector<uint32_t> tokens;
    uint32_t optionsA;
  } cases[] = {
      {"option A 0x80000 clear", loopProgram(kIge, kR1, kCb, kBreakcNz), 0},
      {"eq is no loop test", loopProgram(0x18, kR1, kCb, kBreakcNz), 0x80000},
      {"break if true wants a register first", loopProgram(kIge, kCb, kR1, kBreakcNz), 0x80000},
      {"break if false wants a register second", loopProgram(kIge, kR1, kCb, kBreakcZ), 0x80000},
      {"a literal of unequal components", loopProgram(kIge, kR1, unequal, kBreakcNz), 0x80000},
      {"a first literal of unequal components", loopProgram(kIge, unequal, kR1, kBreakcZ), 0x80000},
      {"a negated source", loopProgram(kGe, negated, kCb, kBreakcNz), 0x80000},
      // A loop begin leaving on 4 (less) where GE gives false would stay in
      // the loop on NaN.
      {"ge breaking on false", loopProgram(kGe, kCb, kR1, kBreakcZ), 0x80000},
      {"lt breaking on false", loopProgram(kLt, kR1, kCb, kBreakcZ), 0x80000},
      // The chip's integer branch compares signed.
      {"uge", loopProgram(kUge, kR1, kR3, kBreakcNz), 0x80000},
      {"ult", loopProgram(kUlt, kR3, kR1, kBreakcNz), 0x80000},
      {"the comparison's result read after the loop", loopProgram(kIge, kR1, kCb, kBreakcNz, readAfter), 0x80000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(translate(c.tokens, c.optionsA), 0);
    ScMachineInstr* begin = loopBegin();
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->opcodeWord, 0x83061A00u);
    EXPECT_EQ(begin->conditionCode, 0u);
    EXPECT_EQ(begin->flags2 & 0x20, 0x20u);
    uint32_t tests = 0, breaks = 0;
    for (ScMachineInstr* m : list()) {
      tests += m->controlKind == 3;
      breaks += m->controlKind == 10;
    }
    EXPECT_EQ(tests, 1u);
    EXPECT_EQ(breaks, 1u);
    EXPECT_EQ(state.workspace->fusedLoopFlags, 0u);
    EXPECT_EQ(state.workspace->fusedLoopWord, 0u);
    closeTestState(host, &state);
    open = false;
  }
}

// A comparison whose operand cannot be loaded (constant buffer 17 lies past
// the model's 17 buffers) fails the translation with the invalid-program
// answer: fused, before the loop begin is opened; unfused, inside the loop.
TEST_F(ScFusedLoops, AComparisonWhoseOperandCannotBeLoadedFailsTheTranslation) {
  const Source pastLastBuffer = {{kBufferX, 17, 0}};
  struct Case {
    uint32_t optionsA;
    uint32_t openLoops;
  } cases[] = {{0x80000, 0}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.optionsA);
    EXPECT_EQ(static_cast<uint32_t>(translate(loopProgram(kIge, kR1, pastLastBuffer, kBreakcNz), c.optionsA)),
              0x80070057u);
    EXPECT_EQ(state.modeFlags & 0x20, 0x20u);
    EXPECT_EQ(state.workspace->loopDepth, c.openLoops);
    EXPECT_EQ(state.workspace->fusedLoopFlags, 0u);
    closeTestState(host, &state);
    open = false;
  }
}

}  // namespace
}  // namespace zticd
