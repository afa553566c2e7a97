// The token interpreter and the shader core agree: one token instruction and
// the chip word that computes the same thing, run on the same literal
// values, give the same bits where the arithmetic pins the result and stay
// within a transcendental's tolerance otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "d3d9_token_interpreter.h"
#include "shader_core.h"

using namespace ztplat;

namespace {

struct Pair {
  const char* name;
  uint32_t token;     // instruction token: r0 = op(c0, c1, c2)
  uint32_t sources;
  uint32_t field;     // chip word: r5 = op(r1, r2, r3)
  float tolerance;    // relative; 0: the same bits
};

const Pair kPairs[] = {
    {"add", 0x03000002, 2, 0x800, 0},       {"mul", 0x03000005, 2, 0x801, 0},
    {"mad", 0x04000004, 3, 0x000, 0},       {"min", 0x0300000A, 2, 0x808, 0},
    {"max", 0x0300000B, 2, 0x807, 0},       {"rcp", 0x02000006, 1, 0x1300, 0},
    {"rsq", 0x02000007, 1, 0x1301, 0},      {"frc", 0x02000013, 1, 0x1320, 0},
    {"exp", 0x0200000E, 1, 0x1303, 1e-6f},  {"log", 0x0200000F, 1, 0x1302, 1e-6f},
};

const float kValues[][3] = {
    {1.5f, 2.25f, -0.75f}, {3.0e-3f, 7.0f, 1.0f}, {1.0e10f, -3.5f, 2.0f}, {0.1f, 0.2f, 0.3f}, {17.125f, 1.0e-5f, -8.0f},
};

uint32_t bitsOf(float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  return v;
}

TEST(ShaderOracle, TokenInstructionsAndChipWordsAgree) {
  for (const Pair& k : kPairs) {
    for (const auto& v : kValues) {
      auto m = std::make_unique<zttest::TokenMachine>();
      for (int s = 0; s < 3; s++)
        for (int c = 0; c < 4; c++) m->reg[2][s][c] = v[s];
      uint32_t program[8] = {0xFFFE0200, k.token, 0x80010000, 0xA0E40000, 0xA0E40001, 0xA0E40002, 0, 0};
      program[3 + k.sources] = 0x0000FFFF;
      ASSERT_TRUE(zttest::tokenRun(program, 4 + k.sources, m.get())) << k.name << ": " << m->error;

      uint32_t lo = 1u | 2u << 8 | (k.sources > 1 ? (2u << 10 | 2u << 18) : 0) | (k.field & 1u) << 31;
      uint32_t hi = ((k.field >> 1) & 0x7F) | 5u << 7 | 2u << 15 | (k.field >> 8) << 17;
      if (k.sources == 3) {
        lo |= 1u << 31 | 2u << 29;
        hi |= 1;  // source 2 = r3
      }
      const uint32_t words[4] = {lo, hi, 0, 0x003E0048};
      auto program2 = std::make_unique<ShaderProgram>();
      auto inv = std::make_unique<ShaderInvocation>();
      ShaderFault fault;
      ASSERT_TRUE(shaderLoadWords(words, 2, kShaderScalar, program2.get(), &fault)) << k.name;
      shaderResetPredicates(inv.get());
      for (int s = 0; s < 3; s++) inv->general[1 + s] = bitsOf(v[s]);
      ASSERT_TRUE(shaderRun(*program2, inv.get(), &fault)) << k.name;
      float chip;
      memcpy(&chip, &inv->general[5], 4);
      float oracle = m->reg[0][0][0];
      if (k.tolerance == 0) EXPECT_EQ(bitsOf(chip), bitsOf(oracle)) << k.name << " of " << v[0] << ", " << v[1] << ", " << v[2];
      else if (bitsOf(chip) != bitsOf(oracle)) EXPECT_NEAR(chip, oracle, std::fabs(oracle) * k.tolerance) << k.name << " of " << v[0];
    }
  }
}

}  // namespace
