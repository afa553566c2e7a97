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

}  // namespace
}  // namespace zticd
