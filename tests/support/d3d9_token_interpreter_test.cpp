// The reference interpreter of token programs: a table of literal programs
// per arithmetic instruction (c0, c1, c2 in, r0 out), then the texture
// instructions through a recording sampler, the flow-control instructions,
// and the programs it refuses.
#include "d3d9_token_interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zttest;

namespace {

// Every test starts from this state. The first index of `reg` is the register type as operand
// tokens encode it, so `reg[2]` holds the constants, `reg[0]` the temporaries and `reg[3]` the
// texture coordinates. The one memcpy fills c0, c1 and c2 together and needs the registers to lie
// next to each other as four floats. The other registers are expected to start at zero: "write
// mask xz" checks for 0 in the two components it leaves out.
std::unique_ptr<TokenMachine> machine() {
  auto m = std::make_unique<TokenMachine>();
  const float c[3][4] = {{1, -2, 3, 0.5f}, {4, 5, -6, 2}, {0.5f, 0.25f, 0, -1}};
  memcpy(m->reg[2], c, sizeof(c));
  return m;
}

// One program of the table: its instruction tokens and what r0 must hold afterwards. Tokens that
// set up state, such as a def or a move to a0, may come before the instruction under test.
struct ArithmeticCase {
  const char* name;
  std::vector<uint32_t> instruction;  // between the version and end tokens
  float r0[4];
  float tolerance;  // 0: exact
};

// In an operand token, bits 28 to 30 give the register type, 24 to 27 the source modifier, 16 to
// 23 the swizzle and the low bits the number: 0xA1E40001 is -c1 with swizzle E4, which is xyzw.
// Operands are chosen so that near neighbours differ. For cnd and cmp, c0.w = 0.5 is not greater
// than 0.5 but is at least 0, so w is c2.w = -1 in one and c1.w = 2 in the other. In the arl row
// -0.5 must become -1, so that c[a0.x + 2] is c1; truncation would read c2.
const ArithmeticCase kArithmetic[] = {
    {"mov", {0x02000001, 0x800F0000, 0xA0E40000}, {1, -2, 3, 0.5f}, 0},
    {"add", {0x03000002, 0x800F0000, 0xA0E40000, 0xA0E40001}, {5, 3, -3, 2.5f}, 0},
    {"sub", {0x03000003, 0x800F0000, 0xA0E40000, 0xA0E40001}, {-3, -7, 9, -1.5f}, 0},
    {"mad", {0x04000004, 0x800F0000, 0xA0E40000, 0xA0E40001, 0xA0E40002}, {4.5f, -9.75f, -18, 0}, 0},
    {"mul", {0x03000005, 0x800F0000, 0xA0E40000, 0xA0E40001}, {4, -10, -18, 1}, 0},
    {"rcp reads w of an identity swizzle", {0x02000006, 0x800F0000, 0xA0E40000}, {2, 2, 2, 2}, 0},
    {"rcp of a replicated x", {0x02000006, 0x800F0000, 0xA0000001}, {0.25f, 0.25f, 0.25f, 0.25f}, 0},
    {"rsq", {0x02000007, 0x800F0000, 0xA0E40000}, {1.41421354f, 1.41421354f, 1.41421354f, 1.41421354f}, 1e-6f},
    {"rsq of a negative reads its magnitude", {0x02000007, 0x800F0000, 0xA0AA0001}, {0.408248290f, 0.408248290f, 0.408248290f, 0.408248290f}, 1e-6f},
    {"dp3", {0x03000008, 0x800F0000, 0xA0E40000, 0xA0E40001}, {-24, -24, -24, -24}, 0},
    {"dp4", {0x03000009, 0x800F0000, 0xA0E40000, 0xA0E40001}, {-23, -23, -23, -23}, 0},
    {"min", {0x0300000A, 0x800F0000, 0xA0E40000, 0xA0E40001}, {1, -2, -6, 0.5f}, 0},
    {"max", {0x0300000B, 0x800F0000, 0xA0E40000, 0xA0E40001}, {4, 5, 3, 2}, 0},
    {"slt", {0x0300000C, 0x800F0000, 0xA0E40000, 0xA0E40001}, {1, 1, 0, 1}, 0},
    {"sge", {0x0300000D, 0x800F0000, 0xA0E40000, 0xA0E40001}, {0, 0, 1, 0}, 0},
    {"exp", {0x0200000E, 0x800F0000, 0xA0E40000}, {1.41421354f, 1.41421354f, 1.41421354f, 1.41421354f}, 1e-6f},
    {"log", {0x0200000F, 0x800F0000, 0xA0E40001}, {1, 1, 1, 1}, 0},
    {"log of a negative reads its magnitude", {0x0200000F, 0x800F0000, 0xA0AA0001}, {2.58496261f, 2.58496261f, 2.58496261f, 2.58496261f}, 1e-6f},
    {"lit", {0x02000010, 0x800F0000, 0xA0E40001}, {1, 4, 25, 1}, 1e-5f},
    {"lit with a negative x", {0x02000010, 0x800F0000, 0xA1E40001}, {1, 0, 0, 1}, 0},
    {"dst", {0x03000011, 0x800F0000, 0xA0E40000, 0xA0E40001}, {1, -10, 3, 2}, 0},
    {"lrp", {0x04000012, 0x800F0000, 0xA0E40000, 0xA0E40001, 0xA0E40002}, {4, -9.25f, -18, 0.5f}, 0},
    {"frc", {0x02000013, 0x800F0000, 0xA0E40000}, {0, 0, 0, 0.5f}, 0},
    {"m4x4", {0x03000014, 0x800F0000, 0xA0E40000, 0xA0E40001}, {-23, -0.5f, 0, 0}, 0},
    {"m4x3", {0x03000015, 0x800F0000, 0xA0E40000, 0xA0E40001}, {-23, -0.5f, 0, 0}, 0},
    {"m3x4", {0x03000016, 0x800F0000, 0xA0E40000, 0xA0E40001}, {-24, 0, 0, 0}, 0},
    {"m3x3", {0x03000017, 0x800F0000, 0xA0E40000, 0xA0E40001}, {-24, 0, 0, 0}, 0},
    {"m3x2", {0x03000018, 0x800F0000, 0xA0E40000, 0xA0E40001}, {-24, 0, 0, 0}, 0},
    {"pow of the magnitude", {0x03000020, 0x800F0000, 0xA0550000, 0xA0E40001}, {4, 4, 4, 4}, 1e-6f},
    {"crs", {0x03000021, 0x800F0000, 0xA0E40000, 0xA0E40001}, {-3, 18, 13, 0}, 0},
    {"sgn", {0x04000022, 0x800F0000, 0xA0E40000, 0x80E40001, 0x80E40002}, {1, -1, 1, 1}, 0},
    {"abs", {0x02000023, 0x800F0000, 0xA0E40000}, {1, 2, 3, 0.5f}, 0},
    {"nrm", {0x02000024, 0x800F0000, 0xA0E40002}, {0.894427180f, 0.447213590f, 0, -1.78885436f}, 1e-6f},
    {"sincos", {0x02000025, 0x800F0000, 0xA0FF0002}, {0.540302306f, -0.841470957f, 0, 0}, 1e-6f},
    {"sincos with the two constant sources", {0x04000025, 0x80030000, 0xA0FF0002, 0xA0E40003, 0xA0E40004}, {0.540302306f, -0.841470957f, 0, 0}, 1e-6f},
    {"cnd", {0x04000050, 0x800F0000, 0xA0E40000, 0xA0E40001, 0xA0E40002}, {4, 0.25f, -6, -1}, 0},
    {"cmp", {0x04000058, 0x800F0000, 0xA0E40000, 0xA0E40001, 0xA0E40002}, {4, 0.25f, -6, 2}, 0},
    {"dp2add", {0x0400005A, 0x800F0000, 0xA0E40000, 0xA0E40001, 0xA0000002}, {-5.5f, -5.5f, -5.5f, -5.5f}, 0},
    {"dsx of one invocation", {0x0200005B, 0x800F0000, 0xA0E40000}, {0, 0, 0, 0}, 0},
    {"dph (102)", {0x03000066, 0x800F0000, 0xA0E40000, 0xA0E40001}, {-22, -22, -22, -22}, 0},
    {"floor (103)", {0x02000067, 0x800F0000, 0xA0E40000}, {1, -2, 3, 0}, 0},
    {"slt (107)", {0x0300006B, 0x800F0000, 0xA0E40000, 0xA0E40001}, {1, 1, 0, 1}, 0},
    {"lit with greater-or-equal tests (109): z the spot factor", {0x0200006D, 0x800F0000, 0xA0E40001}, {1, 4, 25, 1}, 1e-5f},
    {"109 outside the cone", {0x0200006D, 0x800F0000, 0xA1E40001}, {1, 0, 0, 1}, 0},
    {"109 at x = 0 still raises y", {0x0200006D, 0x800F0000, 0xA0C60002}, {1, 0, 4, 1}, 1e-6f},
    {"arl (101) rounds down", {0x02000065, 0xB0010000, 0xA1000002, 0x03000001, 0x800F0000, 0xA0E42002, 0xB0000000}, {4, 5, -6, 2}, 0},
    {"extended swizzle (104)", {0x03000068, 0x800F0000, 0xA0E40001, 0x03100504}, {0, 1, -4, 2}, 0},
    {"extended swizzle (104) of a negated source: 0 and 1 stay", {0x03000068, 0x800F0000, 0xA1E40001, 0x03100504}, {0, 1, 4, -2}, 0},
    {"sine (105)", {0x02000069, 0x800F0000, 0xA0550000}, {-0.909297427f, -0.909297427f, -0.909297427f, -0.909297427f}, 1e-6f},
    {"cosine (106)", {0x0200006A, 0x800F0000, 0xA0550000}, {-0.416146837f, -0.416146837f, -0.416146837f, -0.416146837f}, 1e-6f},
    {"negate", {0x02000001, 0x800F0000, 0xA1E40000}, {-1, 2, -3, -0.5f}, 0},
    {"absolute", {0x02000001, 0x800F0000, 0xABE40000}, {1, 2, 3, 0.5f}, 0},
    {"negated absolute", {0x02000001, 0x800F0000, 0xACE40000}, {-1, -2, -3, -0.5f}, 0},
    {"times two", {0x02000001, 0x800F0000, 0xA7E40000}, {2, -4, 6, 1}, 0},
    {"complement", {0x02000001, 0x800F0000, 0xA6E40002}, {0.5f, 0.75f, 1, 2}, 0},
    {"swizzle wzyx", {0x02000001, 0x800F0000, 0xA01B0000}, {0.5f, 3, -2, 1}, 0},
    {"write mask xz", {0x02000001, 0x80050000, 0xA0E40000}, {1, 0, 3, 0}, 0},
    {"saturate", {0x02000001, 0x801F0000, 0xA0E40001}, {1, 1, 0, 1}, 0},
    {"def", {0x05000051, 0xA00F0005, 0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x02000001, 0x800F0000, 0xA0E40005}, {1, 2, 3, 4}, 0},
    {"relative constant c[a0.x + 1]", {0x02000001, 0xB00F0000, 0xA0000000, 0x03000001, 0x800F0000, 0xA0E42001, 0xB0000000}, {0.5f, 0.25f, 0, -1}, 0},
};

// Wraps the tokens of a case in a version and an end token, runs them on a fresh machine and
// compares the four components of r0.
TEST(TokenInterpreter, ArithmeticInstructions) {
  for (const ArithmeticCase& k : kArithmetic) {
    // A new machine for each case keeps r0, a0 and the constants that one program wrote, such as
    // c5 of the def row, out of the next one.
    auto m = machine();
    std::vector<uint32_t> program = {0xFFFE0200};
    program.insert(program.end(), k.instruction.begin(), k.instruction.end());
    program.push_back(0x0000FFFF);
    // The assertion ends the whole test at the first program that does not run, since r0 would
    // mean nothing after that. The component checks below use EXPECT and let the remaining cases
    // go on.
    ASSERT_TRUE(tokenRun(program.data(), static_cast<uint32_t>(program.size()), m.get())) << k.name << ": " << m->error;
    for (int c = 0; c < 4; c++) {
      // Exact comparison is by float value, so -0 passes for 0. That matters for rows whose zeros
      // come out of products or negations.
      if (k.tolerance == 0) EXPECT_EQ(m->reg[0][0][c], k.r0[c]) << k.name << " component " << c;
      else EXPECT_NEAR(m->reg[0][0][c], k.r0[c], k.tolerance) << k.name << " component " << c;
    }
  }
}

// With a = 1 + 2^-23 and b = 1 - 2^-23 the exact product is 1 - 2^-46. Adding c = -1 and rounding
// once leaves -2^-46. Rounding the product first would give 1, and the sum would be 0.
TEST(TokenInterpreter, MadRoundsOnce) {
  auto m = machine();
  // The operands are given as bits because they differ from 1 only in the last places: 0x3F800001
  // is the next float above 1, and 0x3F7FFFFE is two floats below it.
  uint32_t a = 0x3F800001, b = 0x3F7FFFFE, c = 0xBF800000;
  memcpy(&m->reg[2][0][0], &a, 4);
  memcpy(&m->reg[2][1][0], &b, 4);
  memcpy(&m->reg[2][2][0], &c, 4);
  // Destination 0x80010000 writes only x, and the sources have swizzle 00, which replicates x, so
  // the other components of c0 to c2 play no part.
  const uint32_t program[] = {0xFFFE0200, 0x04000004, 0x80010000, 0xA0000000, 0xA0000001, 0xA0000002, 0x0000FFFF};
  ASSERT_TRUE(tokenRun(program, 7, m.get())) << m->error;
  uint32_t r;
  memcpy(&r, &m->reg[0][0][0], 4);
  // 0xA8800000 has the sign bit set, the exponent field 81 and no fraction: -2^(81 - 127) =
  // -2^-46.
  EXPECT_EQ(r, 0xA8800000u);
}

// crs r0, c0, c1 where one product of a component is 1 + 2^-22 exactly and
// the other 1 + 2^-22 + 2^-46: the first product (c0.yzx * c1.zxy) is
// rounded, the second subtracted exactly, so the component is -2^-46 when
// the second is the inexact one and 0 when the first is. Of a vector with
// itself, x is what rounding (1 + 2^-23)^2 took off.
TEST(TokenInterpreter, CrsRoundsTheFirstProductsAndSubtractsTheSecondOnesExactly) {
  // Inputs and results are bit patterns for x, y and z. The w of r0 has its own check, as it is
  // the same in all the cases.
  struct Case {
    const char* name;
    uint32_t c0[3], c1[3];
    uint32_t r0[3];
  };
  // These are 1, 1 + 2^-23 and 1 + 2^-22. The product one * onePlusTwo is exact, while onePlus *
  // onePlus is 1 + 2^-22 + 2^-46 and rounds to 1 + 2^-22. The two products thus differ by 2^-46
  // before rounding and by nothing after it.
  const uint32_t one = 0x3F800000, onePlus = 0x3F800001, onePlusTwo = 0x3F800002;
  // In the first row x is c0.y * c1.z - c0.z * c1.y = one * onePlusTwo - onePlus * onePlus, where
  // the inexact product is the subtracted one, so -2^-46 remains. Swapping the factors, as in the
  // second row, puts the inexact product first, where rounding removes the 2^-46 and x is 0. The
  // zero component in c0 and c1 makes the other two results 0.
  const Case kCases[] = {
      {"x, the first product exact", {0, one, onePlus}, {0, onePlus, onePlusTwo}, {0xA8800000, 0, 0}},
      {"x, the first product rounded", {0, onePlus, one}, {0, onePlusTwo, onePlus}, {0, 0, 0}},
      {"y, the first product exact", {onePlus, 0, one}, {onePlusTwo, 0, onePlus}, {0, 0xA8800000, 0}},
      {"z, the first product exact", {one, onePlus, 0}, {onePlus, onePlusTwo, 0}, {0, 0, 0xA8800000}},
      {"z, the first product rounded", {onePlus, one, 0}, {onePlusTwo, onePlus, 0}, {0, 0, 0}},
      {"x of a vector with itself", {0, onePlus, onePlus}, {0, onePlus, onePlus}, {0xA8800000, 0, 0}},
  };
  for (const Case& k : kCases) {
    auto m = machine();
    // Only three floats are copied, so c0.w and c1.w keep 0.5 and 2 from `machine()`. The check of
    // r0.w below shows that they do not reach the result.
    memcpy(m->reg[2][0], k.c0, sizeof(k.c0));
    memcpy(m->reg[2][1], k.c1, sizeof(k.c1));
    const uint32_t program[] = {0xFFFE0200, 0x03000021, 0x800F0000, 0xA0E40000, 0xA0E40001, 0x0000FFFF};
    ASSERT_TRUE(tokenRun(program, 6, m.get())) << k.name << ": " << m->error;
    uint32_t r[4];
    memcpy(r, m->reg[0][0], sizeof(r));
    for (int c = 0; c < 3; c++) EXPECT_EQ(r[c], k.r0[c]) << k.name << " component " << c;
    // The destination mask names w as well, yet crs must leave it at the zero it had before the
    // run.
    EXPECT_EQ(r[3], 0u) << k.name << ": w is not written";
  }
}

// lrp r0, c0, c1, c2 with c0.x = 1 + 2^-23, c1.x = -2^-23, c2.x = -(1 + 2^-22):
// c1 - c2 is 1 + 2^-23 exactly, and its product with c0 plus c2, rounded
// once, is 2^-46 (rounding the product first would leave 0).
TEST(TokenInterpreter, LrpRoundsItsProductAndAddendOnce) {
  auto m = machine();
  // 0xB4000000 is -2^-23 and 0xBF800002 is -(1 + 2^-22). Their difference needs no rounding, which
  // leaves the multiply-add as the only place where the result can lose bits.
  const uint32_t a = 0x3F800001, b = 0xB4000000, c = 0xBF800002;
  memcpy(&m->reg[2][0][0], &a, 4);
  memcpy(&m->reg[2][1][0], &b, 4);
  memcpy(&m->reg[2][2][0], &c, 4);
  const uint32_t program[] = {0xFFFE0200, 0x04000012, 0x80010000, 0xA0000000, 0xA0000001, 0xA0000002, 0x0000FFFF};
  ASSERT_TRUE(tokenRun(program, 7, m.get())) << m->error;
  uint32_t r;
  memcpy(&r, &m->reg[0][0][0], 4);
  // 0x28800000 is +2^-46, the same magnitude as in MadRoundsOnce with the sign clear.
  EXPECT_EQ(r, 0x28800000u);
}

// The comparison sits in bits 16 to 18 of the instruction token, where 1 means greater. With c1 =
// (4, 5, -6, 2) against c0 = (1, -2, 3, 0.5) only z fails, so the predicate is true, true, false,
// true.
TEST(TokenInterpreter, SetpWritesThePredicate) {
  auto m = machine();
  // setp_gt p0, c1, c0
  const uint32_t program[] = {0xFFFF0300, 0x0301005E, 0xB00F1000, 0xA0E40001, 0xA0E40000, 0x0000FFFF};
  ASSERT_TRUE(tokenRun(program, 6, m.get())) << m->error;
  EXPECT_TRUE(m->predicate[0]);
  EXPECT_TRUE(m->predicate[1]);
  EXPECT_FALSE(m->predicate[2]);
  EXPECT_TRUE(m->predicate[3]);
}

// What the sampling callback was last called with. The defaults, 99 and -1, are values that no
// case expects, so a callback that was not reached shows up as a mismatch instead of passing by
// chance.
struct SampleRecord {
  uint32_t unit = 99, mode = 99;
  float lod = -1;
  float coord[4] = {};
};

// Runs each form of texture load on t0 = (0.5, 0.25, 2, 4) and checks both ends: the arguments
// that reach the sampler and the texel that arrives in r0.
TEST(TokenInterpreter, TextureInstructions) {
  // `unit` is the number of the sampler register, as in 0xA0E40802 for unit 2, and `mode` tells
  // the sampler how its level is chosen. texldp divides x, y and z by w = 4, giving (0.125,
  // 0.0625, 0.5), and passes w on as 4. texldb and texldl take `lod` from w, also 4; the others
  // expect 0.
  struct Case {
    const char* name;
    std::vector<uint32_t> instruction;
    uint32_t unit, mode;
    float lod;
    float coord[4];
    float r0[4];
  } cases[] = {
      {"texld", {0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40802}, 2, 0, 0, {0.5f, 0.25f, 2, 4}, {0.5f, 0.25f, 2, 4}},
      {"texldp divides by w", {0x03010042, 0x800F0000, 0xB0E40000, 0xA0E40800}, 0, 1, 0, {0.125f, 0.0625f, 0.5f, 4}, {0.125f, 0.0625f, 0.5f, 4}},
      {"texldb", {0x03020042, 0x800F0000, 0xB0E40000, 0xA0E40800}, 0, 2, 4, {0.5f, 0.25f, 2, 4}, {0.5f, 0.25f, 2, 4}},
      {"texldl", {0x0300005F, 0x800F0000, 0xB0E40000, 0xA0E40801}, 1, 3, 4, {0.5f, 0.25f, 2, 4}, {0.5f, 0.25f, 2, 4}},
      {"texldd", {0x0500005D, 0x800F0000, 0xB0E40000, 0xA0E40800, 0xA0E40000, 0xA0E40001}, 0, 4, 0, {0.5f, 0.25f, 2, 4}, {0.5f, 0.25f, 2, 4}},
      {"the sampler's swizzle applies to the texel", {0x03000042, 0x800F0000, 0xB0E40000, 0xA01B0800}, 0, 0, 0, {0.5f, 0.25f, 2, 4}, {4, 2, 0.25f, 0.5f}},
  };
  for (const Case& k : cases) {
    auto m = machine();
    const float t0[4] = {0.5f, 0.25f, 2, 4};
    memcpy(m->reg[3][0], t0, 16);
    SampleRecord rec;
    // The callback writes through this pointer while `tokenRun` runs, so the record has to outlive
    // the call. It is new for each case, which keeps one case's arguments out of the next.
    m->sampler.context = &rec;
    // The lambda captures nothing and reaches the record only through its context argument.
    m->sampler.sample = [](void* ctx, uint32_t unit, const float coord[4], uint32_t mode, float lod, float out[4]) {
      SampleRecord* r = static_cast<SampleRecord*>(ctx);
      r->unit = unit;
      r->mode = mode;
      r->lod = lod;
      memcpy(r->coord, coord, 16);
      // Returning the coordinates as the texel makes r0 predictable without a texture. With the
      // sampler swizzle 0x1B the texel (0.5, 0.25, 2, 4) must arrive reversed, while the recorded
      // coordinates stay in order.
      memcpy(out, coord, 16);
      return true;
    };
    std::vector<uint32_t> program = {0xFFFF0300};
    program.insert(program.end(), k.instruction.begin(), k.instruction.end());
    program.push_back(0x0000FFFF);
    ASSERT_TRUE(tokenRun(program.data(), static_cast<uint32_t>(program.size()), m.get())) << k.name << ": " << m->error;
    EXPECT_EQ(rec.unit, k.unit) << k.name;
    EXPECT_EQ(rec.mode, k.mode) << k.name;
    EXPECT_EQ(rec.lod, k.lod) << k.name;
    for (int c = 0; c < 4; c++) {
      EXPECT_EQ(rec.coord[c], k.coord[c]) << k.name << " coordinate " << c;
      EXPECT_EQ(m->reg[0][0][c], k.r0[c]) << k.name << " component " << c;
    }
  }
}

// Pixel 1.4: texcrd with _dw, texld whose sampler is the written register,
// the phase marker, and a co-issued pair: the alpha operation reads r0.z
// as it was before the colour operation of its pair wrote it.
TEST(TokenInterpreter, Pixel14PhasesAndCoIssue) {
  // r0 starts at (1, 2, 3, 4) so that the pair can tell old from new: the alpha operation must add
  // the old r0.z = 3, not the 24 that the colour operation writes.
  auto m = machine();
  const float t0[4] = {2, 4, 8, 2}, t1[4] = {0.5f, 0.25f, 0.75f, 1}, r0[4] = {1, 2, 3, 4};
  memcpy(m->reg[3][0], t0, 16);
  memcpy(m->reg[3][1], t1, 16);
  memcpy(m->reg[0][0], r0, 16);
  SampleRecord rec;
  m->sampler.context = &rec;
  m->sampler.sample = [](void* ctx, uint32_t unit, const float coord[4], uint32_t mode, float, float out[4]) {
    SampleRecord* r = static_cast<SampleRecord*>(ctx);
    r->unit = unit;
    r->mode = mode;
    memcpy(r->coord, coord, 16);
    memcpy(out, coord, 16);
    return true;
  };
  // The length fields as the token format allows them in 1.x: given, or 0.
  const std::vector<uint32_t> program = {
      0xFFFF0104,
      0x02000040, 0x80070001, 0xBAE40000,              // texcrd r1.xyz, t0_dw
      0x00000042, 0x800F0002, 0xB0E40001,              // texld r2, t1
      0x0000FFFD,                                      // phase
      0x00000005, 0x80070000, 0x80E40001, 0xA0E40000,  // mul r0.rgb, r1, c0
      0x43000002, 0x80080000, 0x80AA0000, 0x80E40002,  // + add r0.a, r0.b, r2
      0x0000FFFF};
  ASSERT_TRUE(tokenRun(program.data(), static_cast<uint32_t>(program.size()), m.get())) << m->error;
  // The texld token names no sampler. The unit has to follow from its destination r2.
  EXPECT_EQ(rec.unit, 2u);
  EXPECT_EQ(rec.mode, kTokenSampleImplicit);
  // texcrd divides x and y of t0 = (2, 4, 8, 2) by w, giving 1 and 2, and leaves z at 8; w is
  // outside the mask and stays 0. The mul by c0 gives (1, -4, 24), and the add gives 3 + t1.w = 3
  // + 1 = 4. Reading r0.z after the mul would give 25.
  const float r1[4] = {1, 2, 8, 0}, want[4] = {1, -4, 24, 4};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(m->reg[0][1][c], r1[c]) << c;
    EXPECT_EQ(m->reg[0][0][c], want[c]) << c;
    EXPECT_EQ(rec.coord[c], t1[c]) << c;
  }
}

// A pixel is killed when a component named by the mask is below zero. Zero itself does not kill,
// as y = 0 in the first case shows, and a negative z is ignored when the mask holds only x and y.
TEST(TokenInterpreter, TexkillTestsTheWrittenComponents) {
  struct Case {
    uint32_t target;
    float t0[4];
    bool killed;
  } cases[] = {
      {0xB00F0000, {0.5f, 0, 0.25f, 1}, false},
      {0xB00F0000, {0.5f, 0, -0.25f, 1}, true},
      {0xB0030000, {0.5f, 0, -0.25f, 1}, false},  // xy only
      {0xB0080000, {0.5f, 0, 0, -1}, true},
  };
  for (const Case& k : cases) {
    auto m = machine();
    memcpy(m->reg[3][0], k.t0, 16);
    const uint32_t program[] = {0xFFFF0200, 0x01000041, k.target, 0x0000FFFF};
    ASSERT_TRUE(tokenRun(program, 4, m.get())) << m->error;
    EXPECT_EQ(m->killed, k.killed) << std::hex << k.target;
  }
}

// A whole program with its version and end tokens, the value it must leave in r0.x and the number
// of instructions it must execute. The step count catches a wrong jump that happens to leave the
// right value.
struct FlowCase {
  const char* name;
  std::vector<uint32_t> program;
  float r0x;
  uint32_t steps;
};

// Definitions such as defi count as a step, labels do not. The first case has count 3, start 2 and
// step 1, so aL is 2, 3, 4 and r0.x is 1 + 10 + 100 = 111 in 1 defi + 1 loop + 3 adds + 3 endloops
// = 8 steps. breakc leaves once r0.x >= c1.x = 4: defi and rep, four times add and breakc, and
// three endreps make 13. A break skips the endrep, so its program takes 4.
const FlowCase kFlow[] = {
    {"loop aL over c[aL + 0]",
     {0xFFFE0200, 0x05000030, 0xF00F0000, 3, 2, 1, 0, 0x0200001B, 0xF0E40800, 0xF0E40000, 0x04000002, 0x800F0000,
      0x80E40000, 0xA0E42000, 0xF0000800, 0x0000001D, 0x0000FFFF},
     111, 8},
    {"loop of count 0 skips its body",
     {0xFFFE0200, 0x05000030, 0xF00F0000, 0, 2, 1, 0, 0x0200001B, 0xF0E40800, 0xF0E40000, 0x04000002, 0x800F0000,
      0x80E40000, 0xA0E42000, 0xF0000800, 0x0000001D, 0x0000FFFF},
     0, 2},
    {"rep",
     {0xFFFE0200, 0x05000030, 0xF00F0000, 4, 0, 0, 0, 0x01000026, 0xF0E40000, 0x03000002, 0x800F0000, 0x80E40000,
      0xA0E40000, 0x00000027, 0x0000FFFF},
     4, 10},
    {"if of a set boolean runs the if part",
     {0xFFFE0200, 0x0200002F, 0xE00F0800, 1, 0x01000028, 0xE0E40800, 0x02000001, 0x800F0000, 0xA0E40000, 0x0000002A,
      0x02000001, 0x800F0000, 0xA0E40001, 0x0000002B, 0x0000FFFF},
     1, 4},
    {"if of a clear boolean runs the else part",
     {0xFFFE0200, 0x0200002F, 0xE00F0800, 0, 0x01000028, 0xE0E40800, 0x02000001, 0x800F0000, 0xA0E40000, 0x0000002A,
      0x02000001, 0x800F0000, 0xA0E40001, 0x0000002B, 0x0000FFFF},
     4, 4},
    {"ifc greater of 1 and 4 is false",
     {0xFFFE0200, 0x02010029, 0xA0000000, 0xA0000001, 0x02000001, 0x800F0000, 0xA0E40000, 0x0000002A, 0x02000001,
      0x800F0000, 0xA0E40001, 0x0000002B, 0x0000FFFF},
     4, 3},
    {"ifc less of 1 and 4 is true",
     {0xFFFE0200, 0x02040029, 0xA0000000, 0xA0000001, 0x02000001, 0x800F0000, 0xA0E40000, 0x0000002A, 0x02000001,
      0x800F0000, 0xA0E40001, 0x0000002B, 0x0000FFFF},
     1, 3},
    {"breakc leaves the loop",
     {0xFFFE0200, 0x05000030, 0xF00F0000, 10, 0, 0, 0, 0x01000026, 0xF0E40000, 0x03000002, 0x800F0000, 0x80E40000,
      0xA0E40000, 0x0203002D, 0x80000000, 0xA0000001, 0x00000027, 0x0000FFFF},
     4, 13},
    {"break leaves the loop at once",
     {0xFFFE0200, 0x05000030, 0xF00F0000, 10, 0, 0, 0, 0x01000026, 0xF0E40000, 0x03000002, 0x800F0000, 0x80E40000,
      0xA0E40000, 0x0000002C, 0x00000027, 0x0000FFFF},
     1, 4},
    {"call and ret",
     {0xFFFE0200, 0x01000019, 0xA0001000, 0x0000001C, 0x0100001E, 0xA0001000, 0x02000001, 0x800F0000, 0xA0E40001,
      0x0000001C, 0x0000FFFF},
     4, 4},
    {"callnz of a clear boolean",
     {0xFFFE0200, 0x0200002F, 0xE00F0800, 0, 0x0200001A, 0xA0001000, 0xE0E40800, 0x0000001C, 0x0100001E, 0xA0001000,
      0x02000001, 0x800F0000, 0xA0E40001, 0x0000001C, 0x0000FFFF},
     0, 3},
};

TEST(TokenInterpreter, FlowControl) {
  for (const FlowCase& k : kFlow) {
    auto m = machine();
    // Powers of ten in c2.x, c3.x and c4.x make the sum of the loop case show which constants were
    // read and how often: 111 means once each. The 0.5 that `machine()` put into c2.x is
    // overwritten.
    m->reg[2][2][0] = 1;
    m->reg[2][3][0] = 10;
    m->reg[2][4][0] = 100;
    ASSERT_TRUE(tokenRun(k.program.data(), static_cast<uint32_t>(k.program.size()), m.get())) << k.name << ": " << m->error;
    EXPECT_EQ(m->reg[0][0][0], k.r0x) << k.name;
    EXPECT_EQ(m->steps, k.steps) << k.name;
  }
}

// Programs that must fail, with the exact message, mixed with a few that must run and lie close to
// a refused one. Modifier 5 runs where 9 is refused, and modifier 9 runs in a 1.4 pixel program on
// a texture coordinate.
TEST(TokenInterpreter, ProgramsItRefuses) {
  struct Case {
    std::vector<uint32_t> program;
    const char* error;
  } cases[] = {
      {{0xFFFE0200, 0x0000FFFF}, ""},
      {{0xFFFE0400, 0x0000FFFF}, "version token 0xfffe0400 not run"},
      {{0xFFFE0100, 0x0000FFFF}, "version token 0xfffe0100 not run"},
      {{0xFFFE0200, 0x02000062, 0x800F0000, 0xA0E40000, 0x0000FFFF}, "opcode 98 not run (instruction 0)"},
      {{0xFFFE0200, 0x12000001, 0x800F0000, 0xA0E40000, 0x0000FFFF}, "predication or co-issue not run (token 0x12000001)"},
      {{0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E40000}, "no end token"},
      {{0xFFFE0200, 0x0000002B, 0x0000FFFF}, "endif without if"},
      {{0xFFFE0200, 0x01000028, 0xE0E40800, 0x0000FFFF}, "unclosed flow control"},
      {{0xFFFE0200, 0x0000002C, 0x0000FFFF}, "break outside a loop at 0"},
      {{0xFFFE0200, 0x02000001, 0x800F0000, 0xA5E40000, 0x0000FFFF}, ""},
      {{0xFFFE0200, 0x02000001, 0x800F0000, 0xA9E40000, 0x0000FFFF}, "source modifier 9 not run"},
      {{0xFFFF0200, 0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x0000FFFF}, "no sampler for instruction 0"},
      {{0xFFFF0103, 0x0000FFFF}, "version token 0xffff0103 not run"},
      {{0xFFFF0200, 0x42000001, 0x80080000, 0xA0E40000, 0x0000FFFF}, "predication or co-issue not run (token 0x42000001)"},
      {{0xFFFF0104, 0x42000001, 0x80080000, 0xA0E40000, 0x0000FFFF}, "co-issue without an instruction before it at 0"},
      {{0xFFFF0104, 0x02000040, 0x80070000, 0xB9E40000, 0x0000FFFF}, ""},
      {{0xFFFF0104, 0x00000059, 0x80030000, 0x80E40001, 0x80E40002, 0x0000FFFF}, "opcode 89 not run (instruction 0)"},
      {{0xFFFF0200, 0x02000001, 0x800F0000, 0xAAE40000, 0x0000FFFF}, "source modifier 10 not run"},
  };
  for (const Case& k : cases) {
    auto m = machine();
    bool ok = tokenRun(k.program.data(), static_cast<uint32_t>(k.program.size()), m.get());
    // An empty expected message stands for a program that runs, so one field gives both the return
    // value and the text. The next check also holds successful runs to an empty message.
    EXPECT_EQ(ok, k.error[0] == 0) << k.error;
    EXPECT_STREQ(m->error, k.error);
  }
}

// The loop would take 1002 steps: defi, rep and 1000 endreps. With the limit at 50 the run must
// stop inside it. Instructions are numbered from 0 without the version token, so the one reported
// is the endrep, number 2.
TEST(TokenInterpreter, ARunawayLoopStopsAtTheStepLimit) {
  auto m = machine();
  m->stepLimit = 50;
  const uint32_t program[] = {0xFFFE0200, 0x05000030, 0xF00F0000, 1000, 0, 0, 0, 0x01000026, 0xF0E40000,
                              0x00000027, 0x0000FFFF};
  EXPECT_FALSE(tokenRun(program, 11, m.get()));
  EXPECT_STREQ(m->error, "step limit reached at instruction 2");
}

}  // namespace
