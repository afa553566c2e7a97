// Differential test of whole compiles: random straight-line Direct3D-9
// vertex programs (the arithmetic operations mov, add, sub, mad, mul, min,
// max, dp3, dp4 over temporaries and constants, with negated and swizzled
// sources) are compiled with no pass forced, run on the adapter's shader
// core, and compared with the reference interpreter of the token program on
// the same constants. Fixed seed; each mismatch names its program.
//
// The generator writes every temporary whole and never reads the register
// an instruction writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiler/sc_compile.h"
#include "compiler/stub_compiler_passes.h"
#include "d3d9_token_interpreter.h"
#include "sc_test_host.h"
#include "shader_core.h"

namespace zticd {
namespace {

uint32_t fb(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}
float bf(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// A program of 1 to 8 instructions ending with mov oPos, r<last written>.
std::vector<uint32_t> randomProgram(std::mt19937& rng) {
  static const uint32_t kOps[] = {1, 2, 3, 4, 5, 10, 11, 8, 9};  // mov add sub mad mul min max dp3 dp4
  static const uint32_t kSources[] = {1, 2, 2, 3, 2, 2, 2, 2, 2};
  std::vector<uint32_t> t = {0xFFFE0200};
  const int length = 1 + static_cast<int>(rng() % 8);
  uint32_t written = 0, last = 0;
  for (int i = 0; i < length; ++i) {
    const uint32_t k = rng() % 9;
    t.push_back(kOps[k] | (kSources[k] + 1) << 24);
    const size_t destinationAt = t.size();
    t.push_back(0);
    uint32_t read = 0;
    for (uint32_t s = 0; s < kSources[k]; ++s) {
      const bool constant = (rng() % 2) || written == 0;
      const uint32_t swizzle = rng() % 4 == 0 ? (rng() & 0xFF) : 0xE4;
      const uint32_t negate = rng() % 5 == 0 ? 1u : 0u;
      if (constant) {
        t.push_back(0xA0000000 | swizzle << 16 | negate << 24 | (rng() % 4));
        continue;
      }
      uint32_t r;
      do {
        r = rng() % 4;
      } while (!(written >> r & 1));
      read |= 1u << r;
      t.push_back(0x80000000 | swizzle << 16 | negate << 24 | r);
    }
    uint32_t d;
    do {
      d = rng() % 4;
    } while (read >> d & 1);
    t[destinationAt] = 0x800F0000 | d;
    written |= 1u << d;
    last = d;
  }
  t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40000 | last, 0x0000FFFF});
  return t;
}

std::string hex(const std::vector<uint32_t>& t) {
  std::string s;
  char b[12];
  for (uint32_t v : t) {
    std::snprintf(b, sizeof b, " %08x", v);
    s += b;
  }
  return s;
}

TEST(ScDifferential, RandomStraightLineVertexProgramsComputeWhatTheTokenInterpreterComputes) {
  std::mt19937 rng(91);
  constexpr int kPrograms = 300;
  int agreed = 0;
  for (int n = 0; n < kPrograms; ++n) {
    const std::vector<uint32_t> t = randomProgram(rng);
    SCOPED_TRACE(hex(t));
    ScTestHost host;
    ScCompileInput input{};
    input.options = &host.options;
    input.tokens = t.data();
    input.tokenCount = static_cast<uint32_t>(t.size());
    input.result = &host.result;
    ScCompileState state{};
    scResetPassStubs();
    ASSERT_EQ(scCompileShader(&input, &state), 0);

    auto m = std::make_unique<zttest::TokenMachine>();
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) {
        const float v = static_cast<float>(static_cast<int>(rng() % 17) - 8) / 4;
        m->reg[2][r][k] = v;
        constants[static_cast<size_t>(4 * r + k)] = fb(v);
      }
    ASSERT_TRUE(zttest::tokenRun(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;

    auto program = std::make_unique<ztplat::ShaderProgram>();
    auto inv = std::make_unique<ztplat::ShaderInvocation>();
    inv->constants = constants.data();
    inv->stepLimit = 1u << 14;
    ztplat::shaderResetPredicates(inv.get());
    const uint32_t words = host.result.codeBytes / 8;
    std::vector<uint32_t> flat;
    for (uint32_t i = 0; i < words; ++i) {
      flat.push_back(static_cast<uint32_t>(host.result.code[i]));
      flat.push_back(static_cast<uint32_t>(host.result.code[i] >> 32));
    }
    ztplat::ShaderFault fault;
    ASSERT_TRUE(ztplat::shaderLoadWords(flat.data(), words, ztplat::kShaderScalar, program.get(), &fault))
        << fault.text;
    ASSERT_TRUE(ztplat::shaderRun(*program, inv.get(), &fault)) << fault.text;
    // The position, the program's one output, leaves in r0-r3, a component
    // each; a zero's sign is the one difference min and max may make.
    bool same = true;
    for (int k = 0; k < 4; ++k) {
      const float want = m->reg[4][0][k], got = bf(inv->general[k]);
      if (!(want == got || (std::isnan(want) && std::isnan(got)))) same = false;
      EXPECT_TRUE(want == got || (std::isnan(want) && std::isnan(got)))
          << "component " << k << ": " << got << ", the token program gives " << want;
    }
    agreed += same ? 1 : 0;
    host.releaseOutputs(&state);
  }
  EXPECT_EQ(agreed, kPrograms);
}

// A program of 1 to 6 composite operations (lrp, dst, pow, crs, sgn, nrm,
// and expp and logp, which are exp and log in vs_2_0) mixed with mov and
// add, ending with mov oPos, r<last written>. Every temporary r0-r3 is
// written whole: crs writes xyz and a mov then writes w. The base of pow
// is c4 (all positive); the sources of pow, expp and logp are replicated;
// crs reads its sources unswizzled; nrm reads a constant (the core's
// absolute value of +0.0 is -0.0, which turns the length of a zero vector
// into -infinity); sgn uses r6 and r7, which nothing else reads, as its
// scratch sources.
std::vector<uint32_t> randomCompositeProgram(std::mt19937& rng) {
  static const uint32_t kOps[] = {18, 17, 32, 33, 34, 36, 78, 79, 1, 2};  // lrp dst pow crs sgn nrm expp logp mov add
  static const uint32_t kSources[] = {3, 2, 2, 2, 1, 1, 1, 1, 1, 2};
  std::vector<uint32_t> t = {0xFFFE0200};
  const int length = 1 + static_cast<int>(rng() % 6);
  uint32_t written = 0, last = 0;
  for (int i = 0; i < length; ++i) {
    const uint32_t k = static_cast<uint32_t>(rng() % 10);
    const uint32_t op = kOps[k];
    t.push_back(op | (kSources[k] + (op == 34 ? 3 : 1)) << 24);
    const size_t destinationAt = t.size();
    t.push_back(0);
    uint32_t read = 0;
    for (uint32_t s = 0; s < kSources[k]; ++s) {
      uint32_t swizzle = rng() % 4 == 0 ? (rng() & 0xFF) : 0xE4;
      if (op == 32 || op == 78 || op == 79) swizzle = (rng() % 4) * 0x55;
      if (op == 33) swizzle = 0xE4;
      const uint32_t negate = rng() % 5 == 0 ? 1u : 0u;
      if (op == 32 && s == 0) {
        t.push_back(0xA0000000 | swizzle << 16 | negate << 24 | 4);
        continue;
      }
      if ((rng() % 2) || written == 0 || op == 36) {
        t.push_back(0xA0000000 | swizzle << 16 | negate << 24 | (rng() % 4));
        continue;
      }
      uint32_t r;
      do {
        r = rng() % 4;
      } while (!(written >> r & 1));
      read |= 1u << r;
      t.push_back(0x80000000 | swizzle << 16 | negate << 24 | r);
    }
    if (op == 34) t.insert(t.end(), {0x80E40006, 0x80E40007});
    uint32_t d;
    do {
      d = rng() % 4;
    } while (read >> d & 1);
    t[destinationAt] = (op == 33 ? 0x80070000 : 0x800F0000) | d;
    if (op == 33) t.insert(t.end(), {0x02000001, 0x80080000 | d, 0xA0E40000 | static_cast<uint32_t>(rng() % 4)});
    written |= 1u << d;
    last = d;
  }
  t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40000 | last, 0x0000FFFF});
  return t;
}

// Compiles the program, runs it on the shader core with `constants` and
// returns the position it writes (r0-r3 of the core, a component each).
void runOnShaderCore(const std::vector<uint32_t>& t, const std::vector<uint32_t>& constants, float position[4]) {
  ScTestHost host;
  ScCompileInput input{};
  input.options = &host.options;
  input.tokens = t.data();
  input.tokenCount = static_cast<uint32_t>(t.size());
  input.result = &host.result;
  ScCompileState state{};
  scResetPassStubs();
  ASSERT_EQ(scCompileShader(&input, &state), 0);
  auto program = std::make_unique<ztplat::ShaderProgram>();
  auto inv = std::make_unique<ztplat::ShaderInvocation>();
  inv->constants = constants.data();
  inv->stepLimit = 1u << 14;
  ztplat::shaderResetPredicates(inv.get());
  const uint32_t words = host.result.codeBytes / 8;
  std::vector<uint32_t> flat;
  for (uint32_t i = 0; i < words; ++i) {
    flat.push_back(static_cast<uint32_t>(host.result.code[i]));
    flat.push_back(static_cast<uint32_t>(host.result.code[i] >> 32));
  }
  ztplat::ShaderFault fault;
  ASSERT_TRUE(ztplat::shaderLoadWords(flat.data(), words, ztplat::kShaderScalar, program.get(), &fault)) << fault.text;
  ASSERT_TRUE(ztplat::shaderRun(*program, inv.get(), &fault)) << fault.text;
  for (int k = 0; k < 4; ++k) position[k] = bf(inv->general[k]);
  host.releaseOutputs(&state);
}

// pow goes through 2^(y log2 x) and nrm through a reciprocal square root:
// a few units in the last place apart from the interpreter's pow and
// 1/sqrt, nothing more.
bool close(float want, float got) {
  if (std::isnan(want) || std::isnan(got)) return std::isnan(want) && std::isnan(got);
  if (std::isinf(want) || std::isinf(got)) return want == got;
  return std::fabs(want - got) <= 1e-5f * std::fmax(1.0f, std::fabs(want));
}

TEST(ScDifferential, RandomCompositeOperationsComputeWhatTheTokenInterpreterComputes) {
  std::mt19937 rng(94);
  constexpr int kPrograms = 300;
  int agreed = 0;
  for (int n = 0; n < kPrograms; ++n) {
    const std::vector<uint32_t> t = randomCompositeProgram(rng);
    SCOPED_TRACE(hex(t));
    auto m = std::make_unique<zttest::TokenMachine>();
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int r = 0; r < 5; ++r)
      for (int k = 0; k < 4; ++k) {
        const int step = static_cast<int>(rng() % 17);
        const float v = static_cast<float>(r == 4 ? step + 1 : step - 8) / 4;
        m->reg[2][r][k] = v;
        constants[static_cast<size_t>(4 * r + k)] = fb(v);
      }
    ASSERT_TRUE(zttest::tokenRun(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
    float got[4];
    ASSERT_NO_FATAL_FAILURE(runOnShaderCore(t, constants, got));
    bool same = true;
    for (int k = 0; k < 4; ++k) {
      const float want = m->reg[4][0][k];
      if (!close(want, got[k])) same = false;
      EXPECT_TRUE(close(want, got[k])) << "component " << k << ": " << got[k] << ", the token program gives "
                                       << want;
    }
    agreed += same ? 1 : 0;
  }
  EXPECT_EQ(agreed, kPrograms);
}

}  // namespace
}  // namespace zticd
