// The Direct3D-9 texture operations: token programs translated one
// instruction at a time into machine instructions (word, result, sources),
// the sample words and descriptors, the depth and kill sequences, the pad
// list of the matrix operations, and the checks.
#include <gtest/gtest.h>

#include <vector>

#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_lower_texture.h"
#include "compiler/translate/sc_translate.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// The compares the kill sequence hands to the compare lowering (built
// elsewhere): each one's comparison, tested register, selector and second
// source; the wrapper emits nothing and accepts.
struct SetpCall {
  uint32_t comparison, type, number, selector, secondType, resultNumber, resultMask;
};
// The wrapper below appends to this list and nothing empties it between tests, so a test that
// counts its entries has to clear it first. The namespaces are closed right after it because the
// wrapper is defined at global scope, yet it still reaches the list as zticd::setpCalls.
std::vector<SetpCall> setpCalls;

}  // namespace
}  // namespace zticd

// The linker's wrap option sends calls of scLowerSetp to the symbol with the __wrap_ prefix. The
// rest of the name is the C++ mangling of the function's namespace, name and parameter types, so a
// change to its signature must be repeated here or the calls no longer land in this function.
extern "C" uint32_t __wrap__ZN5zticd11scLowerSetpEPNS_16ScCompileOptionsEPNS_7ScInstrEPPNS_14ScMachineInstrE(
    zticd::ScCompileOptions*, zticd::ScInstr* instr, zticd::ScMachineInstr**) {
  const zticd::ScOperand& a = instr->operands[0];
  // The values follow the field order of SetpCall, which is filled by position. Only the first
  // selector is kept, since each recorded compare tests a single component.
  zticd::setpCalls.push_back({instr->opcodeControls, a.registerType, a.registerNumber, a.selector[0],
                              instr->operands[1].registerType, instr->result[0].registerNumber,
                              instr->result[0].writeMask});
  // The lowering handlers return 1 for success and 0 for failure. Accepting without touching the
  // cursor lets the texkill sequence go on, with only its own words in the list.
  return 1;
}

namespace zticd {
namespace {

// A scalar code is four times the register number plus the component: 4 * 4096 = 16384. T + 3 is
// therefore the first temporary's w, and T + 4 the second one's x.
constexpr uint32_t T = 16384;  // scalar code of the first compiler temporary (4096), component x

// What the tests compare of a machine instruction: the opcode word, the result's code, then kind
// and code of the first two sources. In the expected rows kind 0 goes with registers, kind 3 with
// program constants (908 = 4 * 227 is c227.x) and kind 4 with literals, whose code is the value's
// bit pattern, such as 0x3F800000 for 1.0.
struct Row {
  uint32_t word, result, k0, s0, k1, s1;
};

// Holds one compile state at a time and the range of machine instructions produced in it. The
// range runs from first up to cursor, which stays on the blank instruction after the last one
// written; cursor->prev is thus the newest word, and first equal to cursor means nothing was
// emitted.
class ScLowerTexture : public ::testing::Test {
 protected:
  // The state is closed only if a test opened it, so a test that never got that far does not close
  // an empty one.
  void TearDown() override {
    if (open) closeTestState(host, &state);
  }
  // Runs a whole token program through the parser and then through the translator, instruction by
  // instruction. The first token is the version and also picks the state to open. Returns 0, or
  // the first nonzero code of the translator, at which point the rest is left untranslated.
  int32_t translate(const std::vector<uint32_t>& tokens) {
    EXPECT_EQ(openTestState(host, &state, tokens[0]), 0);
    open = true;
    // The tokens are copied into a member so that the end token can be appended and the stream
    // lasts as long as the fixture.
    stream = tokens;
    // 0x0000FFFF is the Direct3D 9 end token; the cases leave it out of their lists.
    stream.push_back(0x0000FFFF);
    EXPECT_EQ(scParseD3D9Tokens(&host.options, &state, stream.data(), static_cast<uint32_t>(stream.size())), 0);
    cursor = nullptr;
    // Puts a blank instruction into the empty list for the first lowering to fill. It must exist
    // before first is taken, because first marks the start of everything the program emits.
    EXPECT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
    first = cursor;
    // Declarations are parsed (they give the sampler kinds) but not lowered here.
    for (ScInstr* i = state.firstInstr; i; i = i->next) {
      // 31 is the opcode in the low half of a dcl token, for example 0x0200001F.
      if (i->opcodeId == 31) continue;
      const int32_t r = scTranslateInstr(state.options, &state, i, scratch, &cursor);
      if (r) return r;
    }
    return 0;
  }
  // Copies the emitted range into comparable rows. The instruction at cursor is left out because
  // it is still blank.
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (const ScMachineInstr* m = first; m && m != cursor; m = m->next)
      out.push_back({m->opcodeWord, m->result.registerCode, m->sources[0].kind, m->sources[0].registerCode,
                     m->sources[1].kind, m->sources[1].registerCode});
    return out;
  }
  // Compares the whole emitted list, so a surplus word fails as much as a missing one. The size is
  // asserted first: on a mismatch the function returns before the loop can index past the shorter
  // list.
  void expectRows(const std::vector<Row>& want) const {
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].word, want[i].word);
      EXPECT_EQ(got[i].result, want[i].result);
      EXPECT_EQ(got[i].k0, want[i].k0);
      EXPECT_EQ(got[i].s0, want[i].s0);
      EXPECT_EQ(got[i].k1, want[i].k1);
      EXPECT_EQ(got[i].s1, want[i].s1);
    }
  }
  // The last sample instruction of the list.
  const ScMachineInstr* lastSample() const {
    // The low byte of the opcode word is masked off because it varies with the kind of sample:
    // 0x80131F50, 0x80131F10 for the bias, 0x80131F20 for the explicit level and 0x80131F30 with
    // gradients all match. The gradient words 0x80021FA0 and 0x80021FB0 do not.
    const ScMachineInstr* found = nullptr;
    for (const ScMachineInstr* m = first; m && m != cursor; m = m->next)
      if ((m->opcodeWord & 0xFFFFFF00) == 0x80131F00) found = m;
    return found;
  }
  // Lets one test run several programs. The state goes back to its initial value, so flags, pads
  // and temporaries of the previous case cannot leak into the next one. The old first and cursor
  // pointers must not be used until translate sets them again.
  void reopen() {
    if (open) closeTestState(host, &state);
    open = false;
    state = ScCompileState{};
  }
  ScTestHost host;
  ScCompileState state{};
  std::vector<uint32_t> stream;
  ScInstr scratch[4]{};
  ScMachineInstr* cursor = nullptr;
  ScMachineInstr* first = nullptr;
  bool open = false;
};

// Input-map codes of the interpolated coordinate sets below ps_3_0: set n is
// entry n + 2.
constexpr uint32_t kCoord0 = 0x3F2A08;
// The step from set to set is four scalar codes: 0x3F2A00 + 4 * (1 + 2) = 0x3F2A0C.
constexpr uint32_t kCoord1 = 0x3F2A0C;
constexpr uint32_t kCoord2 = 0x3F2A10;
constexpr uint32_t kCoord3 = 0x3F2A14;
// Scalar codes of the texture registers t0 and t1 of models 1.x.
constexpr uint32_t kT0 = 21056;
// The t registers are consecutive, four codes apart, so t2 is 21064 and t3 is 21068 in the tests
// below.
constexpr uint32_t kT1 = 21060;

// Each case checks the complete word list and then the last sample's descriptor and coordinate
// mask. In the cases that start with tex t0 that is the sample of the operation under test, since
// the plain one comes first.
TEST_F(ScLowerTexture, EachTextureOperationBecomesItsSampleSequence) {
  struct Case {
    const char* name;
    std::vector<uint32_t> tokens;
    std::vector<Row> rows;
    uint32_t descriptor, mask;  // of the last sample
  } cases[] = {
      {"ps_1_1 tex t0: coordinate set 0, texture and sampler 0, the comparison word",
       {0xFFFF0101, 0x00000042, 0xB00F0000},
       {{0x80131F50, kT0, 0, kCoord0, 0, 0}},
       0x1E000000, 0xF},
      {"ps_2_0 texld r0, t0, s0 of a 2D sampler",
       {0xFFFF0200, 0x0200001F, 0x90000000, 0xA00F0800, 0x0200001F, 0x80000000, 0xB00F0000, 0x03000042, 0x800F0000,
        0xB0E40000, 0xA0E40800},
       {{0x80131F50, 0, 0, kCoord0, 0, 0}},
       0x1E000000, 0x3},
      {"ps_2_0 texldb r0, t0, s2: the bias in t0.w",
       {0xFFFF0200, 0x0200001F, 0x90000000, 0xA00F0802, 0x03020042, 0x800F0000, 0xB0E40000, 0xA0E40802},
       {{0x80131F10, 0, 0, kCoord0, 0, 0}},
       0x1E102000, 0xB},
      {"ps_2_0 texldp r0, t0, s0: a reciprocal and a multiply first",
       {0xFFFF0200, 0x0200001F, 0x90000000, 0xA00F0800, 0x03010042, 0x800F0000, 0xB0E40000, 0xA0E40800},
       {{0xC0031300, T + 3, 0, kCoord0 + 3, 0, 0},
        {0xD0070801, T + 0, 0, kCoord0, 0, T + 3},
        {0xD0070801, T + 1, 0, kCoord0 + 1, 0, T + 3},
        {0xD0070801, T + 2, 0, kCoord0 + 2, 0, T + 3},
        {0x80131F50, 0, 0, T + 0, 0, 0}},
       0x1E000000, 0xB},
      {"ps_2_0 comparison texld r0, t0, s0 of a 2D sampler: x, y, the reference z, and w",
       {0xFFFF0200, 0x0200001F, 0x90000000, 0xA00F0800, 0x03000071, 0x800F0000, 0xB0E40000, 0xA0E40800},
       {{0x80131F50, 0, 0, kCoord0, 0, 0}},
       0x1E000000, 0xF},
      {"ps_3_0 texldl r0, r1, s0",
       {0xFFFF0300, 0x0200001F, 0x90000000, 0xA00F0800, 0x0300005F, 0x800F0000, 0x80E40001, 0xA0E40800},
       {{0x80131F20, 0, 0, 4, 0, 0}},
       0x1E000000, 0xF},
      {"ps_3_0 texld r0.xy, r1, s1.yxzw of a cube: the swizzle by moves",
       {0xFFFF0300, 0x0200001F, 0x98000000, 0xA00F0801, 0x03000042, 0x80030000, 0x80E40001, 0xA0E10801},
       {{0x80131F50, T + 0, 0, 4, 0, 0}, {0xD003132A, 0, 0, T + 1, 0, 0}, {0xD003132A, 1, 0, T + 0, 0, 0}},
       0x06081000, 0x7},
      {"ps_1_1 texbem t1, t0: the bump matrix of c227 and coordinate set 1",
       {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000043, 0xB00F0001, 0xB0E40000},
       {{0x80131F50, kT0, 0, kCoord0, 0, 0},
        {0xD0070801, T + 0, 0, kT0, 3, 908},
        {0xD0070801, T + 1, 0, kT0, 3, 909},
        {0x80070000, T + 0, 0, kT0 + 1, 3, 910},
        {0x80070000, T + 1, 0, kT0 + 1, 3, 911},
        {0xC0070800, T + 0, 0, T + 0, 0, kCoord1},
        {0xC0070800, T + 1, 0, T + 1, 0, kCoord1 + 1},
        {0xD003132A, T + 4, 0, T + 0, 0, 0},  // the coordinates a.xyxy
        {0xD003132A, T + 5, 0, T + 1, 0, 0},
        {0xD003132A, T + 6, 0, T + 0, 0, 0},
        {0xD003132A, T + 7, 0, T + 1, 0, 0},
        {0x80131F50, kT1, 0, T + 4, 0, 0}},
       0x1E081000, 0x3},
      {"ps_1_1 texreg2ar t1, t0: t0.wxxx",
       {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000045, 0xB00F0001, 0xB0E40000},
       {{0x80131F50, kT0, 0, kCoord0, 0, 0},
        {0xD003132A, T + 0, 0, kT0 + 3, 0, 0},
        {0xD003132A, T + 1, 0, kT0, 0, 0},
        {0xD003132A, T + 2, 0, kT0, 0, 0},
        {0xD003132A, T + 3, 0, kT0, 0, 0},
        {0x80131F50, kT1, 0, T + 0, 0, 0}},
       0x1E081000, 0x3},
      {"ps_1_1 texreg2gb t1, t0: t0.yzzz",
       {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000046, 0xB00F0001, 0xB0E40000},
       {{0x80131F50, kT0, 0, kCoord0, 0, 0},
        {0xD003132A, T + 0, 0, kT0 + 1, 0, 0},
        {0xD003132A, T + 1, 0, kT0 + 2, 0, 0},
        {0xD003132A, T + 2, 0, kT0 + 2, 0, 0},
        {0xD003132A, T + 3, 0, kT0 + 2, 0, 0},
        {0x80131F50, kT1, 0, T + 0, 0, 0}},
       0x1E081000, 0x3},
      {"ps_1_2 texdp3tex t1, t0: DP3 into t1.x, zero y and z, sample t1.xyzz",
       {0xFFFF0102, 0x00000042, 0xB00F0000, 0x00000053, 0xB00F0001, 0xB0E40000},
       {{0x80131F50, kT0, 0, kCoord0, 0, 0},
        {0xD0070801, T + 0, 0, kCoord1, 0, kT0},
        {0x80070000, T + 0, 0, kCoord1 + 1, 0, kT0 + 1},
        {0x80070000, T + 0, 0, kCoord1 + 2, 0, kT0 + 2},
        {0xD003132A, kT1, 0, T + 0, 0, 0},
        {0x80211F80, kT1 + 1, 4, 0, 0, 0},
        {0x80211F80, kT1 + 2, 4, 0, 0, 0},
        {0xD003132A, T + 4, 0, kT1, 0, 0},
        {0xD003132A, T + 5, 0, kT1 + 1, 0, 0},
        {0xD003132A, T + 6, 0, kT1 + 2, 0, 0},
        {0xD003132A, T + 7, 0, kT1 + 2, 0, 0},
        {0x80131F50, kT1, 0, T + 4, 0, 0}},
       0x1E081000, 0x7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopen();
    ASSERT_EQ(translate(c.tokens), 0);
    expectRows(c.rows);
    // Asserted because the next two checks dereference the result.
    ASSERT_NE(lastSample(), nullptr);
    // The expected descriptors carry the sampler number twice, at bit 12 and at bit 19, and the
    // mask of the sampled components from bit 25. For s2 with all four components: 0xF << 25 | 2
    // << 19 | 2 << 12 = 0x1E102000. The cube case needs only x and y, hence 3 << 25 = 0x06000000
    // in its descriptor.
    EXPECT_EQ(lastSample()->textureDescriptor, c.descriptor);
    // Bits 16 to 19 of the flags mark the coordinate components the sample reads: 0x3 for a 2D
    // texture, 0x7 for a cube, and 0xB when a 2D sample also takes w for its bias.
    EXPECT_EQ(lastSample()->flags >> 16 & 0xF, c.mask);
  }
}

TEST_F(ScLowerTexture, TexbemlScalesTheSampleByTheStageLuminance) {
  // ps_1_1: tex t0; texbeml t1, t0
  ASSERT_EQ(translate({0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000044, 0xB00F0001, 0xB0E40000}), 0);
  std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 18u);
  // The 12 words dropped are the tex and the bump and sample sequence, which the texbem case above
  // lists row by row. What is left is the luminance part.
  got.erase(got.begin(), got.begin() + 12);
  const std::vector<Row> want = {
      {0xD0070801, T + 2, 0, kT0 + 2, 3, 4 * 235},       // a.z = t0.b * c235.x
      {0xC0070800, T + 2, 0, T + 2, 3, 4 * 235 + 1},     // a.z += c235.y
      {0xD0070801, kT1, 0, kT1, 0, T + 2},               // t1 *= a.z
      {0xD0070801, kT1 + 1, 0, kT1 + 1, 0, T + 2},
      {0xD0070801, kT1 + 2, 0, kT1 + 2, 0, T + 2},
      {0xD0070801, kT1 + 3, 0, kT1 + 3, 0, T + 2},
  };
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(got[k].word, want[k].word);
    EXPECT_EQ(got[k].result, want[k].result);
    EXPECT_EQ(got[k].s0, want[k].s0);
    EXPECT_EQ(got[k].k1, want[k].k1);
    EXPECT_EQ(got[k].s1, want[k].s1);
  }
}

// The wrapper records the compares while the list shows the words around them. In the ps_1_3 case
// the token's mask names all four components, but only x, y and z are tested.
TEST_F(ScLowerTexture, TexkillComparesEachTestedComponentAndAndsItIntoTheKillMask) {
  struct Case {
    const char* name;
    std::vector<uint32_t> tokens;
    std::vector<uint32_t> selectors;
    uint32_t type, number;
  } cases[] = {
      {"ps_1_3 texkill t1: x, y and z of coordinate set 1", {0xFFFF0103, 0x00000041, 0xB00F0001}, {0, 1, 2}, 39, 1},
      {"ps_2_0 texkill r1.xy", {0xFFFF0200, 0x01000041, 0x80030001}, {0, 1}, 0, 1},
      {"ps_2_0 texkill t2.yw", {0xFFFF0200, 0x01000041, 0xB00A0002}, {1, 3}, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopen();
    // The list of compares is global and reopen does not touch it, so entries of the case before
    // would be counted here.
    setpCalls.clear();
    ASSERT_EQ(translate(c.tokens), 0);
    ASSERT_EQ(setpCalls.size(), c.selectors.size());
    const std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), 2 * c.selectors.size());  // a literal 0.0 and an AND per component
    for (size_t k = 0; k < c.selectors.size(); ++k) {
      const SetpCall& s = setpCalls[k];
      EXPECT_EQ(s.comparison, 3u);
      // The ps_1_3 case expects type 39, the interpolated coordinate set, although the token names
      // t1. In ps_2_0 the t register itself is tested, as type 3.
      EXPECT_EQ(s.type, c.type);
      EXPECT_EQ(s.number, c.number);
      EXPECT_EQ(s.selector, c.selectors[k]);
      EXPECT_EQ(s.secondType, 0u);  // the literal's temporary
      EXPECT_EQ(s.resultNumber, 0x4006u);
      EXPECT_EQ(s.resultMask, 0x8u);
      // The two words of component k lie side by side at 2k and 2k + 1; with three components the
      // ANDs are rows 1, 3 and 5.
      EXPECT_EQ(got[2 * k].word, 0x80211F80u);
      EXPECT_EQ(got[2 * k + 1].word, 0x828F0B40u);
    }
  }
  // Each reopen resets the state, so this sees only the program of the last case.
  EXPECT_EQ(state.programFlags & 0x2, 0x2u);
}

TEST_F(ScLowerTexture, TexcoordAddsZeroWithSaturateBelowPs14AndIsNothingInPs20) {
  ASSERT_EQ(translate({0xFFFF0101, 0x00000040, 0xB00F0002}), 0);
  const uint32_t t2 = 21064;
  expectRows({{0x80211F80, T + 2, 4, 0, 0, 0},  // 0.0 of literal group 258
              {0xC0070800, t2, 0, kCoord2, 0, T + 2},
              {0xC0070800, t2 + 1, 0, kCoord2 + 1, 0, T + 2},
              {0xC0070800, t2 + 2, 0, kCoord2 + 2, 0, T + 2},
              {0xC0070800, t2 + 3, 0, kCoord2 + 3, 0, T + 2}});
  // Bit 0 of the result modifier is the saturate. The walk starts at the second instruction
  // because the first one only loads the literal 0.0.
  for (const ScMachineInstr* m = first->next; m != cursor; m = m->next) EXPECT_EQ(m->result.modifier & 1, 1u);
  reopen();
  ASSERT_EQ(translate({0xFFFF0200, 0x01000040, 0x800F0000}), 0);
  // The cursor has not moved from the blank instruction it started on, so no word was emitted.
  EXPECT_EQ(cursor, first);
}

TEST_F(ScLowerTexture, TexdepthWritesTheRatioOrOneWhenTheDivisorIsZero) {
  ASSERT_EQ(translate({0xFFFF0104, 0x00000057, 0x800F0005}), 0);
  const uint32_t depth = 0x3F3A20;
  // The codes 20 and 21 are r5.x and r5.y. With r5 = (0.5, 2) the else branch computes 1 / 2 = 0.5
  // and writes 0.5 * 0.5 = 0.25; with r5.y = 0 the first branch writes 1.0 and the reciprocal is
  // not taken.
  expectRows({
      {0x80211F80, T + 2, 4, 0, 0, 0},           // 0.0
      {0x81061800, 0, 0, 21, 0, T + 2},          // if r5.y == 0
      {0x80211F80, T + 4, 4, 0x3F800000, 0, 0},  // 1.0
      {0xD003132A, depth, 0, T + 4, 0, 0},
      {0x83061A00, 0, 0, T + 0, 0, T + 0},       // else
      {0xC0031300, T + 10, 0, 21, 0, 0},         // t.z = 1 / r5.y
      {0xD0070801, depth, 0, 20, 0, T + 10},     // depth = r5.x * t.z
  });
  EXPECT_EQ(state.programFlags & 0x1, 0x1u);
  // The list has no word of its own for the end of the if, so the nesting depth is what shows that
  // the block was closed.
  EXPECT_EQ(state.workspace->ifDepth, 0u);
}

TEST_F(ScLowerTexture, Texm3x2depthWritesTheRatioOfItsTwoRows) {
  // ps_1_3: tex t0; texm3x2pad t1, t0; texm3x2depth t2, t0
  ASSERT_EQ(translate({0xFFFF0103, 0x00000042, 0xB00F0000, 0x00000047, 0xB00F0001, 0xB0E40000, 0x00000054, 0xB00F0002,
                       0xB0E40000}),
            0);
  const std::vector<Row> got = rows();
  // One word for tex, three for each of the two dot products, one move that puts the second into
  // a.y, and the seven words of the ratio that the texdepth test lists: 1 + 3 + 3 + 1 + 7 = 15.
  ASSERT_EQ(got.size(), 15u);
  EXPECT_EQ(got[1].word, 0xD0070801u);  // a.x = coordinate 1 . t0
  EXPECT_EQ(got[1].result, T + 0);
  EXPECT_EQ(got[1].s0, kCoord1);
  EXPECT_EQ(got[4].s0, kCoord2);        // a.y = coordinate 2 . t0
  EXPECT_EQ(got[7].result, T + 1);
  EXPECT_EQ(got[9].word, 0x81061800u);  // if a.y == 0
  EXPECT_EQ(got[9].s0, T + 1);
  EXPECT_EQ(got[11].result, 0x3F3A20u);  // depth = 1.0
  EXPECT_EQ(got[12].word, 0x83061A00u);  // else
  EXPECT_EQ(got[13].s0, T + 1);          // 1 / a.y
  EXPECT_EQ(got[14].result, 0x3F3A20u);  // depth = a.x / a.y
  EXPECT_EQ(got[14].s0, T + 0);
  EXPECT_EQ(state.programFlags & 0x1, 0x1u);
  // The depth operation has used up its pad. A count left over would be taken as a row of the next
  // matrix operation.
  EXPECT_EQ(state.workspace->padCount, 0u);
}

TEST_F(ScLowerTexture, MatrixOperationsReadTheirPadsAndResetTheList) {
  // ps_1_2: tex t0; texm3x3pad t1, t0; texm3x3pad t2, t0; texm3x3 t3, t0
  ASSERT_EQ(translate({0xFFFF0102, 0x00000042, 0xB00F0000, 0x00000049, 0xB00F0001, 0xB0E40000, 0x00000049, 0xB00F0002,
                       0xB0E40000, 0x00000056, 0xB00F0003, 0xB0E40000}),
            0);
  const uint32_t t3 = 21068;
  // The pads emit nothing themselves; all three rows appear at the texm3x3, each with the
  // coordinate set of its own pad or, for the last, of t3. Every dot product is summed in a
  // temporary of its own (T, T + 4, T + 8) and only then moved into its component of t3.
  expectRows({
      {0x80131F50, kT0, 0, kCoord0, 0, 0},
      {0xD0070801, T + 0, 0, kCoord1, 0, kT0},  // t3.x = coordinate 1 . t0
      {0x80070000, T + 0, 0, kCoord1 + 1, 0, kT0 + 1},
      {0x80070000, T + 0, 0, kCoord1 + 2, 0, kT0 + 2},
      {0xD003132A, t3, 0, T + 0, 0, 0},
      {0xD0070801, T + 4, 0, kCoord2, 0, kT0},  // t3.y = coordinate 2 . t0
      {0x80070000, T + 4, 0, kCoord2 + 1, 0, kT0 + 1},
      {0x80070000, T + 4, 0, kCoord2 + 2, 0, kT0 + 2},
      {0xD003132A, t3 + 1, 0, T + 4, 0, 0},
      {0xD0070801, T + 8, 0, kCoord3, 0, kT0},  // t3.z = coordinate 3 . t0
      {0x80070000, T + 8, 0, kCoord3 + 1, 0, kT0 + 1},
      {0x80070000, T + 8, 0, kCoord3 + 2, 0, kT0 + 2},
      {0xD003132A, t3 + 2, 0, T + 8, 0, 0},
      {0x80211F80, T + 12, 4, 0x3F800000, 0, 0},  // t3.w = 1.0
      {0xD003132A, t3 + 3, 0, T + 12, 0, 0},
  });
  EXPECT_EQ(state.workspace->padCount, 0u);
}

TEST_F(ScLowerTexture, TheVspecEyeVectorIsTheWOfTheThreeCoordinateSets) {
  // ps_1_1: tex t0; texm3x3pad t1, t0; texm3x3pad t2, t0; texm3x3vspec t3, t0
  ASSERT_EQ(translate({0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000049, 0xB00F0001, 0xB0E40000, 0x00000049, 0xB00F0002,
                       0xB0E40000, 0x0000004D, 0xB00F0003, 0xB0E40000}),
            0);
  const std::vector<Row> got = rows();
  // Row 0 is the tex and row 33 the final sample, so the indices below count from the start of the
  // program.
  ASSERT_EQ(got.size(), 34u);
  // e = (coordinate 1.w, coordinate 2.w, coordinate 3.w)
  EXPECT_EQ(got[1].s0, kCoord1 + 3);
  EXPECT_EQ(got[2].s0, kCoord2 + 3);
  EXPECT_EQ(got[3].s0, kCoord3 + 3);
  // RCP Q.w, then D.w = 2 D.w Q.w, then R = D.w N - E
  EXPECT_EQ(got[23].word, 0xC0031300u);
  // This and the following add and MAD form the reflection 2 (N.E) / (N.N) N - E. For N = (0, 0,
  // 2) and E = (0, 0, 1), D.w is 2 and Q.w is 4, the factor is 2 * 2 / 4 = 1, and R is (0, 0, 2) -
  // (0, 0, 1) = (0, 0, 1).
  EXPECT_EQ(got[24].word, 0xD0070801u);
  EXPECT_EQ(got[24].result, T + 11);  // D.w
  EXPECT_EQ(got[24].s1, T + 19);      // Q.w
  EXPECT_EQ(got[25].word, 0xC0070800u);
  EXPECT_EQ(got[26].word, 0x80070000u);
  EXPECT_EQ(got[26].result, T + 12);
  EXPECT_EQ(got[33].word, 0x80131F50u);
  // The descriptor of stage 3: 0x1E000000 | 3 << 19 | 3 << 12.
  EXPECT_EQ(cursor->prev->textureDescriptor, 0x1E183000u);
  // The eye's negation reaches the MAD's third source.
  const ScMachineInstr* mad = first;
  // 26 steps from row 0 lead to row 26, the first MAD checked above. The instruction itself is
  // needed because a Row keeps neither the third source nor the modifiers.
  for (int k = 0; k < 26; ++k) mad = mad->next;
  EXPECT_EQ(mad->sources[2].modifier, 1u);
  // The first temporary is the eye vector, gathered by rows 1 to 3 from the w components.
  EXPECT_EQ(mad->sources[2].registerCode, T + 0);
  EXPECT_EQ(state.workspace->padCount, 0u);
}

// Calls the handlers directly with a handmade instruction, without parser or translator, so the
// test has to set up the list, the owner and the operands that translate would otherwise supply.
TEST_F(ScLowerTexture, TheLowestLevelHandlersOnTheirOwn) {
  ASSERT_EQ(openTestState(host, &state, 0xFFFF0300), 0);
  open = true;
  ASSERT_EQ(scInsertMachineInstr(&state, nullptr, &cursor, 0), 0);
  first = cursor;
  ScInstr i{};
  i.owner = &state;
  i.operandFlags = 0x1 | 0x8 | 0x10 | 0x20 | 0x40;
  i.result[0].writeMask = 0xF;
  // A zeroed operand would read .xxxx, so each one gets the plain swizzle xyzw.
  for (uint32_t k = 0; k < 4; ++k)
    for (ScOperand& o : i.operands) o.selector[k] = k;
  i.operands[0].registerNumber = 1;
  // Register type 10 is a sampler; this makes operand 1 s2.
  i.operands[1].registerType = 10;
  i.operands[1].registerNumber = 2;
  i.operands[2].registerNumber = 3;
  i.operands[3].registerNumber = 4;
  // texldd r0, r1, s2, r3, r4: gradients r3 and r4
  EXPECT_EQ(scLowerTexldd(&host.options, &i, &cursor), 1u);
  // Both gradients have to be set before the sample that uses them. The codes are those of r3.x (4
  // * 3 = 12), r4.x (16) and the coordinate r1.x (4).
  expectRows({{0x80021FA0, 0, 0, 12, 0, 0}, {0x80021FB0, 0, 0, 16, 0, 0}, {0x80131F30, 0, 0, 4, 0, 0}});
  EXPECT_EQ(cursor->prev->textureDescriptor, 0x1E102000u);
  // The comparison form: the reference is the coordinate's z; ps_3_0 keeps the sampler swizzle.
  first = cursor;
  // 113 is 0x71, the opcode of the comparison texld token in the table above.
  i.opcodeId = 113;
  // Changes the sampler swizzle from xyzw to wyzw, so that x of the result must come from the
  // sampled w.
  i.operands[1].selector[0] = 3;
  EXPECT_EQ(scLowerInternal113(&host.options, &i, &cursor), 1u);
  ASSERT_NE(lastSample(), nullptr);
  EXPECT_EQ(lastSample()->opcodeWord, 0x80131F50u);
  EXPECT_EQ(lastSample()->textureDescriptor, 0x1C102000u);  // the swizzle wyzw names y, z and w
  const std::vector<Row> moves = rows();
  // Guards the index arithmetic below: a sample and the four moves of the swizzle are the least
  // that can be there.
  ASSERT_GE(moves.size(), 5u);
  // The last four rows are the moves into r0.x, y, z and w. Sampling into a temporary first keeps
  // a swizzle from reading a component of r0 that an earlier move has already overwritten.
  EXPECT_EQ(moves[moves.size() - 4].result, 0u);
  EXPECT_EQ(moves[moves.size() - 4].s0, T + 3);  // r0.x = v.w
  EXPECT_EQ(moves.back().s0, T + 3);            // r0.w = v.w
  // The handlers work on copies: the instruction is as it was.
  EXPECT_EQ(i.opcodeId, 113u);
  EXPECT_EQ(i.operands[2].registerNumber, 3u);
  // A failing scratch allocation fails the handler.
  host.failAt = host.requests + 1;
  // The failing request is given by its running number, so one more than the requests made so far
  // hits the first allocation of this call. The handler must report that as 0.
  EXPECT_EQ(scLowerTexldl(&host.options, &i, &cursor), 0u);
  // Switched off again before TearDown closes the state through the same host.
  host.failAt = 0;
}

// The checks only judge version and operands, so one open state serves the whole table, with its
// version overwritten for each case.
TEST_F(ScLowerTexture, ChecksAcceptTheirVersionsAndOperands) {
  ASSERT_EQ(openTestState(host, &state, 0xFFFF0101), 0);
  open = true;
  struct Case {
    const char* name;
    uint32_t (*check)(ScCompileOptions*, const ScInstr*);
    // Register types as the case names use them: 0 is r, 1 is v, 2 is c, 3 is t, 4 an output and
    // 10 a sampler. Most results are number 1, so that a source t0 satisfies the rule that the
    // source of a 1.x operation lies below its result; the case with source 1 and result 1 breaks
    // it.
    uint32_t version, resultType, s0Type, s0Number, resultNumber, s1Type;
    uint32_t accepts;
  } cases[] = {
      {"texcoord ps_1_1 into t", scCheckTexcoord, 0xFFFF0101, 3, 0, 0, 1, 0, 1},
      {"texcoord ps_1_1 into r", scCheckTexcoord, 0xFFFF0101, 0, 0, 0, 1, 0, 0},
      {"texcrd ps_1_4 r from t", scCheckTexcoord, 0xFFFF0104, 0, 3, 0, 1, 0, 1},
      {"texcrd ps_1_4 r from r", scCheckTexcoord, 0xFFFF0104, 0, 0, 0, 1, 0, 0},
      {"texcoord ps_2_0", scCheckTexcoord, 0xFFFF0200, 0, 0, 0, 1, 0, 1},
      {"texkill ps_1_3 r", scCheckTexkill, 0xFFFF0103, 0, 0, 0, 1, 0, 0},
      {"texkill ps_1_4 r", scCheckTexkill, 0xFFFF0104, 0, 0, 0, 1, 0, 1},
      {"tex ps_1_1 t", scCheckTex, 0xFFFF0101, 3, 0, 0, 0, 0, 1},
      {"tex ps_1_4 r from t", scCheckTex, 0xFFFF0104, 0, 3, 0, 0, 0, 1},
      {"tex ps_1_4 t", scCheckTex, 0xFFFF0104, 3, 3, 0, 0, 0, 0},
      {"texld ps_2_0 from v", scCheckTex, 0xFFFF0200, 0, 1, 0, 0, 10, 0},
      {"texld ps_2_0 from t", scCheckTex, 0xFFFF0200, 0, 3, 0, 0, 10, 1},
      {"texld ps_3_0 from v", scCheckTex, 0xFFFF0300, 0, 1, 0, 0, 10, 1},
      {"texld ps_3_0 without sampler", scCheckTex, 0xFFFF0300, 0, 1, 0, 0, 2, 0},
      {"texbem ps_1_0", scCheckTexbem, 0xFFFF0100, 3, 3, 0, 1, 0, 1},
      {"texbem ps_1_3", scCheckTexbem, 0xFFFF0103, 3, 3, 0, 1, 0, 1},
      {"texbem ps_1_4", scCheckTexbem, 0xFFFF0104, 3, 3, 0, 1, 0, 0},
      {"texbem source not below", scCheckTexbem, 0xFFFF0101, 3, 3, 1, 1, 0, 0},
      {"texbem from r", scCheckTexbem, 0xFFFF0101, 3, 0, 0, 1, 0, 0},
      {"texreg2rgb ps_1_1", scCheckTexreg2rgb, 0xFFFF0101, 3, 3, 0, 1, 0, 0},
      {"texreg2rgb ps_1_2", scCheckTexreg2rgb, 0xFFFF0102, 3, 3, 0, 1, 0, 1},
      {"texm3x2depth ps_1_2", scCheckTexm3x2depth, 0xFFFF0102, 3, 3, 0, 1, 0, 0},
      {"texm3x2depth ps_1_3", scCheckTexm3x2depth, 0xFFFF0103, 3, 3, 0, 1, 0, 1},
      {"texm3x3spec eye constant", scCheckTexm3x3spec, 0xFFFF0101, 3, 3, 0, 1, 2, 1},
      {"texm3x3spec eye temporary", scCheckTexm3x3spec, 0xFFFF0101, 3, 3, 0, 1, 0, 0},
      {"texdepth ps_1_4 r", scCheckTexdepth, 0xFFFF0104, 0, 0, 0, 5, 0, 1},
      {"texdepth ps_2_0", scCheckTexdepth, 0xFFFF0200, 0, 0, 0, 5, 0, 0},
      {"texldl from c", scCheckTexldl, 0xFFFF0300, 0, 2, 0, 0, 10, 1},
      {"texldl from a sampler", scCheckTexldl, 0xFFFF0300, 0, 10, 0, 0, 10, 0},
      {"internal 113 from t", scCheckInternal113, 0xFFFF0200, 0, 3, 0, 0, 10, 1},
      {"internal 113 from an output", scCheckInternal113, 0xFFFF0200, 0, 4, 0, 0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.version = c.version;
    // A fresh zeroed instruction for each case; operands a case does not set are therefore r0. The
    // owner is what leads the check to the version.
    ScInstr i{};
    i.owner = &state;
    i.result[0].registerType = c.resultType;
    i.result[0].registerNumber = c.resultNumber;
    i.operands[0].registerType = c.s0Type;
    i.operands[0].registerNumber = c.s0Number;
    i.operands[1].registerType = c.s1Type;
    EXPECT_EQ(c.check(&host.options, &i), c.accepts);
  }
  // texldd needs gradient operands of register types 0-3.
  state.version = 0xFFFF0300;
  ScInstr d{};
  d.owner = &state;
  d.operands[1].registerType = 10;
  // Operand 2 stays at type 0, so the two gradients cover both ends of the accepted range before
  // type 10 is tried.
  d.operands[3].registerType = 3;
  EXPECT_EQ(scCheckTexldd(&host.options, &d), 1u);
  d.operands[2].registerType = 10;
  EXPECT_EQ(scCheckTexldd(&host.options, &d), 0u);
  // texldd's preparation: the horizontal gradient's hint gains 0x20008,
  // the vertical one's becomes 0x20000.
  ScInstr g{};
  // The two hints start with different bits to tell adding from replacing: 0x40 | 0x20008 gives
  // 0x20048, while the 0x10 is gone from the second one afterwards.
  g.operands[2].loweringHints = 0x40;
  g.operands[3].loweringHints = 0x10;
  ScMachineInstr* none = nullptr;
  EXPECT_EQ(scPrepareTexldd(&host.options, &g, &none), 1u);
  EXPECT_EQ(g.operands[2].loweringHints, 0x20048u);
  EXPECT_EQ(g.operands[3].loweringHints, 0x20000u);
  // An accepted texkill marks the program.
  state.programFlags = 0;
  // The flag is cleared just before, because the accepted texkill case of the table has already
  // set it in this same state.
  ScInstr k{};
  k.owner = &state;
  EXPECT_EQ(scCheckTexkill(&host.options, &k), 1u);
  EXPECT_EQ(state.programFlags & 0x2, 0x2u);
}

// The operations with the most rows take two pads and supply the last row themselves, so the list
// holds two entries. A further pad is still accepted, but leaves the list as it is.
TEST_F(ScLowerTexture, AThirdPadInARowIsIgnored) {
  ASSERT_EQ(openTestState(host, &state, 0xFFFF0101), 0);
  open = true;
  ScInstr pad{};
  pad.owner = &state;
  for (uint32_t n = 0; n < 3; ++n) {
    // Gives each pad its own source number, so that the entries show which ones were kept: 0 and
    // 1, not 2.
    pad.operands[0].registerNumber = n;
    EXPECT_EQ(scLowerTexm3x2pad(&host.options, &pad, &cursor), 1u);
  }
  EXPECT_EQ(state.workspace->padCount, 2u);
  EXPECT_EQ(state.workspace->padList[0].registerNumber, 0u);
  EXPECT_EQ(state.workspace->padList[1].registerNumber, 1u);
}

}  // namespace
}  // namespace zticd
