// The reference interpreter of model-4 token programs: a table of literal
// programs per computing opcode over edge values (cb0[0..5] in, r0 and r1
// out), source and result modifiers, flow control with a bound from the
// constant buffer, relative indexing of indexable temporaries and of the
// immediate constant buffer, sampling through the callback, and the
// programs it refuses with their messages.
#include "model4_token_interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zttest;

namespace {

// cb0[0..5]: integer edge values, an addend, floats to convert and compare,
// and halves to round.
const uint32_t kConstants[6][4] = {
    {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 5},
    {1, 0xFFFFFFFF, 33, 5},
    {3, 0, 0x10, 0xFFFFFFFF},
    {0x3FC00000, 0xC0200000, 0x4F32D05E, 0x7FC00000},  // 1.5, -2.5, 3e9, NaN
    {0x3FC00000, 0x40000000, 0xBF800000, 0x7FC00000},  // 1.5, 2.0, -1.0, NaN
    {0x40200000, 0xC0200000, 0x40600000, 0xBF000000},  // 2.5, -2.5, 3.5, -0.5
};

std::unique_ptr<Model4Machine> machine() {
  auto m = std::make_unique<Model4Machine>();
  memcpy(m->constant[0], kConstants, sizeof kConstants);
  for (auto& c : m->temp[0]) c = 0xDEADBEEF;
  for (auto& c : m->temp[1]) c = 0xDEADBEEF;
  return m;
}

// A vertex program of the body's tokens: the length token filled in, a
// ret at the end.
std::vector<uint32_t> program(std::vector<uint32_t> body) {
  std::vector<uint32_t> t = {0x00010040, 0, 0x04000059, 0x00208E46, 0, 8, 0x02000068, 8};
  t.insert(t.end(), body.begin(), body.end());
  t.push_back(0x0100003E);
  t[1] = static_cast<uint32_t>(t.size());
  return t;
}

constexpr uint32_t R0 = 0x001000F2;  // r#.xyzw as a result (its number follows)
constexpr uint32_t CB = 0x00208E46;  // cb0[n].xyzw (0, n follow)
constexpr uint32_t NUL = 0x0000D000;

// An instruction: the opcode token with its length, then the operands.
std::vector<uint32_t> ins(uint32_t op, std::vector<uint32_t> operands) {
  operands.insert(operands.begin(), op | static_cast<uint32_t>(operands.size() + 1) << 24);
  return operands;
}
std::vector<uint32_t> operator+(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  std::vector<uint32_t> instruction;
  uint32_t r0[4];
  uint32_t r1[4];  // 0xDEADBEEF where the instruction leaves r1 alone
};

constexpr uint32_t T = 0xFFFFFFFF, U = 0xDEADBEEF;

std::vector<uint32_t> binary(uint32_t op, uint32_t a, uint32_t b) { return ins(op, {R0, 0, CB, 0, a, CB, 0, b}); }
std::vector<uint32_t> unary(uint32_t op, uint32_t a) { return ins(op, {R0, 0, CB, 0, a}); }
std::vector<uint32_t> twoResults(uint32_t op, uint32_t a, uint32_t b) {
  return ins(op, {R0, 0, R0, 1, CB, 0, a, CB, 0, b});
}
std::vector<uint32_t> ternary(uint32_t op, uint32_t a, uint32_t b, uint32_t c) {
  return ins(op, {R0, 0, CB, 0, a, CB, 0, b, CB, 0, c});
}

const Case kCases[] = {
    {"iadd", binary(30, 0, 1), {0x80000000, 0x7FFFFFFF, 32, 10}, {U, U, U, U}},
    {"ishl counts modulo 32", binary(41, 0, 1), {0xFFFFFFFE, 0, 0xFFFFFFFE, 0xA0}, {U, U, U, U}},
    {"ishr keeps the sign", binary(42, 0, 1), {0x3FFFFFFF, T, T, 0}, {U, U, U, U}},
    {"ushr", binary(85, 0, 1), {0x3FFFFFFF, 1, 0x7FFFFFFF, 0}, {U, U, U, U}},
    {"and", binary(1, 0, 1), {1, 0x80000000, 33, 5}, {U, U, U, U}},
    {"or", binary(60, 0, 1), {0x7FFFFFFF, T, T, 5}, {U, U, U, U}},
    {"xor", binary(87, 0, 1), {0x7FFFFFFE, 0x7FFFFFFF, 0xFFFFFFDE, 0}, {U, U, U, U}},
    {"imax", binary(36, 0, 1), {0x7FFFFFFF, T, 33, 5}, {U, U, U, U}},
    {"imin", binary(37, 0, 1), {1, 0x80000000, T, 5}, {U, U, U, U}},
    {"umax", binary(83, 0, 1), {0x7FFFFFFF, T, T, 5}, {U, U, U, U}},
    {"umin", binary(84, 0, 1), {1, 0x80000000, 33, 5}, {U, U, U, U}},
    {"ieq", binary(32, 0, 1), {0, 0, 0, T}, {U, U, U, U}},
    {"ine", binary(39, 0, 1), {T, T, T, 0}, {U, U, U, U}},
    {"ige is signed", binary(33, 0, 1), {T, 0, 0, T}, {U, U, U, U}},
    {"ilt is signed", binary(34, 0, 1), {0, T, T, 0}, {U, U, U, U}},
    {"uge is unsigned", binary(80, 0, 1), {T, 0, T, T}, {U, U, U, U}},
    {"ult is unsigned", binary(79, 0, 1), {0, T, 0, 0}, {U, U, U, U}},
    {"imul: high word, low word", twoResults(38, 0, 1), {0, 0, T, 0}, {0x7FFFFFFF, 0x80000000, 0xFFFFFFDF, 25}},
    {"umul: high word, low word", twoResults(81, 0, 1), {0, 0x7FFFFFFF, 0x20, 0},
     {0x7FFFFFFF, 0x80000000, 0xFFFFFFDF, 25}},
    {"umul with a null high result", ins(81, {NUL, R0, 1, CB, 0, 0, CB, 0, 1}), {U, U, U, U},
     {0x7FFFFFFF, 0x80000000, 0xFFFFFFDF, 25}},
    {"udiv: quotient, remainder", twoResults(78, 0, 1), {0x7FFFFFFF, 0, 0x07C1F07C, 1}, {0, 0x80000000, 3, 0}},
    {"udiv by zero gives all ones", twoResults(78, 0, 2), {0x2AAAAAAA, T, 0x0FFFFFFF, 0}, {1, T, 0xF, 5}},
    {"imad", ternary(35, 0, 1, 2), {0x80000002, 0x80000000, 0xFFFFFFEF, 24}, {U, U, U, U}},
    {"umad", ternary(82, 0, 1, 2), {0x80000002, 0x80000000, 0xFFFFFFEF, 24}, {U, U, U, U}},
    {"movc picks by bits", ternary(55, 2, 0, 1), {0x7FFFFFFF, T, T, 5}, {U, U, U, U}},
    {"movc reads a negated value as a float", ins(55, {R0, 0, CB, 0, 2, CB | 0x80000000u, 0x41, 0, 3, CB, 0, 1}),
     {0xBFC00000, T, 0xCF32D05E, 0xFFC00000}, {U, U, U, U}},
    {"ineg", unary(40, 0), {0x80000001, 0x80000000, 1, 0xFFFFFFFB}, {U, U, U, U}},
    {"not", unary(59, 0), {0x80000000, 0x7FFFFFFF, 0, 0xFFFFFFFA}, {U, U, U, U}},
    {"itof", unary(43, 0), {0x4F000000, 0xCF000000, 0xBF800000, 0x40A00000}, {U, U, U, U}},
    {"utof", unary(86, 0), {0x4F000000, 0x4F000000, 0x4F800000, 0x40A00000}, {U, U, U, U}},
    {"ftoi truncates and clamps, NaN is 0", unary(27, 3), {1, 0xFFFFFFFE, 0x7FFFFFFF, 0}, {U, U, U, U}},
    {"ftou clamps negatives to 0", unary(28, 3), {1, 0, 0xB2D05E00, 0}, {U, U, U, U}},
    {"eq", binary(24, 3, 4), {T, 0, 0, 0}, {U, U, U, U}},
    {"ne is true for NaN", binary(57, 3, 4), {0, T, T, T}, {U, U, U, U}},
    {"lt", binary(49, 3, 4), {0, T, 0, 0}, {U, U, U, U}},
    {"ge", binary(29, 3, 4), {T, 0, T, 0}, {U, U, U, U}},
    {"round_ne to even", unary(64, 5), {0x40000000, 0xC0000000, 0x40800000, 0x80000000}, {U, U, U, U}},
    {"round_ni", unary(65, 5), {0x40000000, 0xC0400000, 0x40400000, 0xBF800000}, {U, U, U, U}},
    {"round_pi", unary(66, 5), {0x40400000, 0xC0000000, 0x40800000, 0x80000000}, {U, U, U, U}},
    {"round_z", unary(67, 5), {0x40000000, 0xC0000000, 0x40400000, 0x80000000}, {U, U, U, U}},
    {"add", binary(0, 4, 5), {0x40800000, 0xBF000000, 0x40200000, 0x7FC00000}, {U, U, U, U}},
    {"mad rounds once", ternary(50, 4, 5, 3), {0x40A80000, 0xC0F00000, 0x4F32D05E, 0x7FC00000}, {U, U, U, U}},
    {"dp3", binary(16, 4, 5), {0xC0980000, 0xC0980000, 0xC0980000, 0xC0980000}, {U, U, U, U}},
    {"dp2", binary(15, 4, 5), {0xBFA00000, 0xBFA00000, 0xBFA00000, 0xBFA00000}, {U, U, U, U}},
    {"min; max takes the number beside a NaN", binary(51, 4, 3) + ins(52, {R0, 1, CB, 0, 4, CB, 0, 5}),
     {0x3FC00000, 0xC0200000, 0xBF800000, 0x7FC00000}, {0x40200000, 0x40000000, 0x40600000, 0xBF000000}},
    {"a masked, swizzled, negated absolute source", ins(54, {0x001000A2, 0, 0x802081B6, 0xC1, 0, 5}),
     {U, 0xC0600000, U, 0xC0200000}, {U, U, U, U}},
    {"saturate clamps a float result", unary(54 | 0x2000, 5), {0x3F800000, 0, 0x3F800000, 0}, {U, U, U, U}},
    {"an integer source's negation is two's complement", ins(30, {R0, 0, CB | 0x80000000u, 0x41, 0, 0, 0x00004001, 1}),
     {0x80000002, 0x80000001, 2, 0xFFFFFFFC}, {U, U, U, U}},
    {"select-1 and scalar immediates", ins(30, {R0, 0, 0x0020801A, 0, 0, 0x00004001, 7}),
     {0x80000007, 0x80000007, 0x80000007, 0x80000007}, {U, U, U, U}},
};

TEST(Model4TokenInterpreter, ComputingOpcodesGiveTheirPublishedResults) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto m = machine();
    const std::vector<uint32_t> t = program(c.instruction);
    ASSERT_TRUE(model4Run(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(m->temp[0][k], c.r0[k]) << "r0 component " << k;
      EXPECT_EQ(m->temp[1][k], c.r1[k]) << "r1 component " << k;
    }
  }
}

// r0.x = 0; r1.x = 0; loop { ige r2.x, r1.x, cb0[6].x; breakc_nz r2.x;
// and r3.x, r1.x, 1; iadd r1.x, r1.x, 1; continuec_nz r3.x (odd counters
// add nothing); iadd r0.x, r0.x, r1.x } then if_z cb0[6].y r0.y = 1 else
// r0.y = 2 endif: r0.x sums the odd numbers 1, 3, ... up to the bound.
const std::vector<uint32_t> kLoop = program({
    0x05000036, 0x00100012, 0, 0x00004001, 0,            // mov r0.x, l(0)
    0x05000036, 0x00100012, 1, 0x00004001, 0,            // mov r1.x, l(0)
    0x01000030,                                          // loop
    0x08000021, 0x00100012, 2, 0x0010000A, 1, 0x0020800A, 0, 6,  // ige r2.x, r1.x, cb0[6].x
    0x03040003, 0x0010000A, 2,                           // breakc_nz r2.x
    0x07000001, 0x00100012, 3, 0x0010000A, 1, 0x00004001, 1,  // and r3.x, r1.x, l(1)
    0x0700001E, 0x00100012, 1, 0x0010000A, 1, 0x00004001, 1,  // iadd r1.x, r1.x, l(1)
    0x03040008, 0x0010000A, 3,                           // continuec_nz r3.x
    0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x0010000A, 1,  // iadd r0.x, r0.x, r1.x
    0x01000016,                                          // endloop
    0x0400001F, 0x0020801A, 0, 6,                        // if_z cb0[6].y
    0x05000036, 0x00100022, 0, 0x00004001, 1,            // mov r0.y, l(1)
    0x01000012,                                          // else
    0x05000036, 0x00100022, 0, 0x00004001, 2,            // mov r0.y, l(2)
    0x01000015,                                          // endif
});

TEST(Model4TokenInterpreter, LoopsBreakAndContinueByTheirTestsAndIfTakesItsSide) {
  const struct {
    uint32_t bound, flag, sum, side, steps;
  } rows[] = {{0, 0, 0, 1, 9}, {1, 1, 1, 2, 16}, {6, 0, 9, 1, 45}, {7, 5, 16, 2, 52}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bound);
    auto m = machine();
    m->constant[0][6][0] = row.bound;
    m->constant[0][6][1] = row.flag;
    ASSERT_TRUE(model4Run(kLoop.data(), static_cast<uint32_t>(kLoop.size()), m.get())) << m->error;
    EXPECT_EQ(m->temp[0][0], row.sum);
    EXPECT_EQ(m->temp[0][1], row.side);
    EXPECT_EQ(m->steps, row.steps);
  }
}

// Plain break and continue inside ifs: r1.x counts to cb0[6].x; from the
// second turn on each turn adds 10 to r0.x.
TEST(Model4TokenInterpreter, BreakAndContinueInsideIfsLeaveAndRestartTheLoop) {
  const std::vector<uint32_t> t = program(
      ins(54, {0x00100012, 0, 0x00004001, 0}) + ins(54, {0x00100012, 1, 0x00004001, 0}) +
      std::vector<uint32_t>{0x01000030} +                                        // loop
      ins(33, {0x00100012, 2, 0x0010000A, 1, 0x0020800A, 0, 6}) +               // ige r2.x, r1.x, cb0[6].x
      std::vector<uint32_t>{0x0304001F, 0x0010000A, 2, 0x01000002, 0x01000015} +  // if_nz r2.x break endif
      ins(30, {0x00100012, 1, 0x0010000A, 1, 0x00004001, 1}) +                  // iadd r1.x, r1.x, l(1)
      ins(79, {0x00100012, 3, 0x0010000A, 1, 0x00004001, 2}) +                  // ult r3.x, r1.x, l(2)
      std::vector<uint32_t>{0x0304001F, 0x0010000A, 3, 0x01000007, 0x01000015} +  // if_nz r3.x continue endif
      ins(30, {0x00100012, 0, 0x0010000A, 0, 0x00004001, 10}) +                 // iadd r0.x, r0.x, l(10)
      std::vector<uint32_t>{0x01000016});                                       // endloop
  for (const auto& [bound, sum] : {std::pair{0u, 0u}, std::pair{1u, 0u}, std::pair{4u, 30u}}) {
    SCOPED_TRACE(bound);
    auto m = machine();
    m->constant[0][6][0] = bound;
    ASSERT_TRUE(model4Run(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
    EXPECT_EQ(m->temp[1][0], bound);
    EXPECT_EQ(m->temp[0][0], sum);
  }
}

// An immediate constant buffer of three entries, read at r1.x + 1; an
// indexable temporary x0[4] written at r1.z + 1 and read back at 2 + r1.y;
// a discard_nz and a retc_nz that ends the program before the last move.
TEST(Model4TokenInterpreter, RelativeIndicesImmediateConstantsAndEarlyEnds) {
  std::vector<uint32_t> p = {0x00010040, 0, 0x00001835, 14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,  // icb, 3 entries
                             0x04000069, 0, 4, 4};                                         // dcl_indexableTemp x0[4], 4
  p = p + ins(54, {0x00100072, 1, 0x00004002, 1, 0, 1, 0})                           // mov r1.xyz, l(1, 0, 1, 0)
      + ins(54, {R0, 0, 0x00D09E46, 1, 0x0010000A, 1})                                // mov r0, icb[1 + r1.x]
      + ins(54, {0x062030F2, 0, 1, 0x0010002A, 1, 0x00004002, 21, 22, 23, 24})        // mov x0[1 + r1.z], l(21..24)
      + ins(54, {R0, 2, 0x06203E46, 0, 2, 0x0010001A, 1})                             // mov r2, x0[2 + r1.y]
      + std::vector<uint32_t>{0x0304000D, 0x0010000A, 1, 0x0304003F, 0x0010000A, 1}   // discard_nz r1.x; retc_nz r1.x
      + ins(54, {R0, 0, 0x00004001, 0}) + std::vector<uint32_t>{0x0100003E};          // mov r0, l(0); ret
  p[1] = static_cast<uint32_t>(p.size());
  auto m = machine();
  ASSERT_TRUE(model4Run(p.data(), static_cast<uint32_t>(p.size()), m.get())) << m->error;
  EXPECT_EQ(m->immediateEntries, 3u);
  const uint32_t r0[4] = {9, 10, 11, 12}, r2[4] = {21, 22, 23, 24};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(m->temp[0][k], r0[k]);
    EXPECT_EQ(m->temp[2][k], r2[k]);
    EXPECT_EQ(m->indexable[0][2][k], r2[k]);
  }
  EXPECT_TRUE(m->discarded);
}

struct Sample {
  uint32_t unit = 99, mode = 99;
  float coord[4] = {}, lod = 0;
};
bool recordSample(void* context, uint32_t unit, const float coord[4], uint32_t mode, float lod, float out[4]) {
  Sample* s = static_cast<Sample*>(context);
  s->unit = unit;
  s->mode = mode;
  memcpy(s->coord, coord, 16);
  s->lod = lod;
  const float texel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  memcpy(out, texel, 16);
  return true;
}

TEST(Model4TokenInterpreter, SamplesGoThroughTheCallbackWithTheResourceSwizzle) {
  // sample_l r0, cb0[5], t2.zyxw, s1, l(3.0)
  const std::vector<uint32_t> t = program(ins(72, {R0, 0, CB, 0, 5, 0x00107C66, 2, 0x00106000, 1, 0x00004001, 0x40400000}));
  auto m = machine();
  Sample s;
  m->sampler = {&s, recordSample};
  ASSERT_TRUE(model4Run(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
  EXPECT_EQ(s.unit, 2u);
  EXPECT_EQ(s.mode, static_cast<uint32_t>(kTokenSampleLevel));
  EXPECT_EQ(s.lod, 3.0f);
  EXPECT_EQ(s.coord[1], -2.5f);
  const uint32_t want[4] = {0x3F400000, 0x3F000000, 0x3E800000, 0x3F800000};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m->temp[0][k], want[k]);
}

bool recordSample4(void* context, const Model4Sample& s, float out[4]) {
  *static_cast<Model4Sample*>(context) = s;
  const float texel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  memcpy(out, texel, 16);
  return true;
}

// The model-4 callback gets SAMPLE_D's gradients, SAMPLE_B's bias and LD's
// integer address, the resource register's number and the sample controls'
// signed texel offsets; without it those opcodes are refused.
TEST(Model4TokenInterpreter, SamplingFormsReachTheModel4CallbackWithTheirOperandsAndOffsets) {
  const uint32_t offsets = 1u | (0x8u | 0x7u << 4 | 0x1u << 8) << 9;  // (-8, 7, 1)
  struct Case {
    const char* name;
    std::vector<uint32_t> tokens;
    uint32_t opcode, unit;
    uint32_t coord[4];
    float lod, dx0, dy1;
    int32_t offset[3];
    uint32_t result[4];
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      // sample_d(-8, 7, 1) r0, cb0[5], t3, s3, cb0[3], cb0[4]
      {"sample_d", program({0x80000049u | 17u << 24, offsets, R0, 0, CB, 0, 5, 0x00107E46, 3, 0x00106000, 3, CB, 0, 3,
                            CB, 0, 4}),
       73, 3, {0x40200000, 0xC0200000, 0x40600000, 0xBF000000}, 0, 1.5f, 2.0f, {-8, 7, 1},
       {0x3E800000, 0x3F000000, 0x3F400000, 0x3F800000}},
      // sample_b r0, cb0[4], t1, s0, l(0.75)
      {"sample_b", program(ins(74, {R0, 0, CB, 0, 4, 0x00107E46, 1, 0x00106000, 0, 0x00004001, 0x3F400000})), 74, 1,
       {0x3FC00000, 0x40000000, 0xBF800000, 0x7FC00000}, 0.75f, 0.75f, nan, {0, 0, 0},
       {0x3E800000, 0x3F000000, 0x3F400000, 0x3F800000}},
      // ld r0, cb0[2], t5.wzyx
      {"ld", program(ins(45, {R0, 0, CB, 0, 2, 0x001071B6, 5})), 45, 5, {3, 0, 0x10, 0xFFFFFFFF}, 0, nan, nan, {0, 0, 0},
       {0x3F800000, 0x3F400000, 0x3F000000, 0x3E800000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = machine();
    Model4Sample seen{};
    seen.dx[0] = seen.dy[1] = nan;
    m->sampler4 = {&seen, recordSample4};
    ASSERT_TRUE(model4Run(c.tokens.data(), static_cast<uint32_t>(c.tokens.size()), m.get())) << m->error;
    EXPECT_EQ(seen.opcode, c.opcode);
    EXPECT_EQ(seen.unit, c.unit);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(seen.coord[k], c.coord[k]) << k;
    EXPECT_EQ(seen.lod, c.lod);
    if (!std::isnan(c.dx0)) EXPECT_EQ(seen.dx[0], c.dx0);
    if (!std::isnan(c.dy1)) EXPECT_EQ(seen.dy[1], c.dy1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(seen.offset[k], c.offset[k]) << k;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m->temp[0][k], c.result[k]) << k;
    // Without the model-4 callback only SAMPLE and SAMPLE_L run.
    auto plain = machine();
    EXPECT_FALSE(model4Run(c.tokens.data(), static_cast<uint32_t>(c.tokens.size()), plain.get()));
    EXPECT_EQ(std::string(plain->error), "opcode " + std::to_string(c.opcode) + " not run (instruction 0)");
  }
}

TEST(Model4TokenInterpreter, RefusesWhatItDoesNotRunNamingIt) {
  const struct {
    std::vector<uint32_t> tokens;
    const char* message;
  } cases[] = {
      {{0xFFFE0200, 0x0000FFFF}, "version token 0xfffe0200 not run"},
      {{0x00020040, 2}, "version token 0x00020040 not run"},
      {{0x00010040, 9}, "length token 9 for a program of 2 tokens"},
      {program(ins(4, {0x0010A000, 0})), "opcode 4 not run (instruction 0)"},
      {program({0x01000009}), "opcode 9 not run (instruction 0)"},
      {program(ins(54, {R0, 0, 0x0010B00A, 0})), "source operand type 11 not run"},
      {program(ins(54, {R0, 0, 0x0050000A, 0, 0})), "index representation 1 not run (token 0x0050000a)"},
      {program({0x01000030}), "unclosed flow control"},
      {program({0x01000012}), "else without if at 0"},
      {program({0x01000002}), "opcode 2 outside a loop at 0"},
      {program(ins(54, {R0, 0, CB, 0, 5, 7})), "instruction 0 (opcode 54) has tokens its operands do not take"},
      {program(ins(54, {R0, 0})), "operand missing"},
      {program(ins(54, {R0, 0, CB, 0})), "index token missing"},
      {program({0x04000069, 9, 4, 4}), "indexable temporary x9 of 4 registers out of range"},
      {program({0x04000069, 0, 300, 4}), "indexable temporary x0 of 300 registers out of range"},
      {program(ins(54, {R0, 0, 0x00105001, 0, 0, 0})), "64-bit immediate operand not run"},
      {program(ins(30, {})), "operand missing"},
      {program(ins(63 | 0x40000, {0x0010B00A, 0})), "source operand type 11 not run"},
      {program({0x0304001F, 0x0010000A, 2, 0x01000002, 0x01000015}), "opcode 2 outside a loop at 1"},
      {program(ins(54, {R0, 0, CB, 0, 1024})), "source register of type 8 index 1024 out of range"},
      {program(ins(54, {R0, 0, 0x00100E46, 300})), "source register of type 0 index 300 out of range"},
      {program(ins(54, {R0, 0, 0x80208E46, 0x181, 0, 1})), "operand modifier 6 not run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto m = machine();
    EXPECT_FALSE(model4Run(c.tokens.data(), static_cast<uint32_t>(c.tokens.size()), m.get()));
    EXPECT_NE(std::string(m->error).find(c.message), std::string::npos) << m->error;
  }
  // A loop that never breaks stops at the step limit.
  auto m = machine();
  m->stepLimit = 100;
  const std::vector<uint32_t> forever = program({0x01000030, 0x01000016});
  EXPECT_FALSE(model4Run(forever.data(), static_cast<uint32_t>(forever.size()), m.get()));
  EXPECT_STREQ(m->error, "step limit reached at instruction 1");
}

}  // namespace
