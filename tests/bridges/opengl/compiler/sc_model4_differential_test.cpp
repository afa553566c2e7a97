// Differential test of the model-4 integer, bit, conversion and comparison
// opcodes, MOVC, IMAD/UMAD and IMUL/UMUL/UDIV: each opcode in a vertex
// program of the shape
//   dcl_constantbuffer cb0[4]; dcl_input v0; dcl_output_siv o0, position;
//   dcl_output o1; dcl_output o2; dcl_temps 2;
//   <op> r0[, r1], cb0[0], cb0[1][, cb0[2]]   (or an immediate second source)
//   mov o1, r0; mov o2, r1; mov o0, v0; ret
// is compiled with no pass forced, its words run on the adapter's shader
// core with cb0 in the constant file, and o1 and o2 are compared bit for
// bit with the reference interpreter of the same tokens over literal edge
// values and seeded random values. Each mismatch names the opcode, the
// component and the sources; the divergences known today are listed at
// knownDivergence and counted apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiler/sc_compile.h"
#include "compiler/stub_compiler_passes.h"
#include "model4_token_interpreter.h"
#include "sc_test_host.h"
#include "shader_core.h"

namespace zticd {
namespace {

// One compiled program: its words loaded on the shader core and where the
// compile put v0, o1 and o2 (the general register of each component).
struct Compiled {
  std::unique_ptr<ztplat::ShaderProgram> program = std::make_unique<ztplat::ShaderProgram>();
  uint32_t input[4] = {};
  uint32_t output[2][4] = {};
  bool hasOutput[2] = {};
};

uint32_t linkOf(const ScMapEntry* e, uint32_t k) {
  return static_cast<uint32_t>(e->component[k].link) % ztplat::kShaderRegisterWords;
}

// Compiles `tokens`; false (with a failure recorded) when the compile is
// refused or its words do not load.
bool compileProgram(const std::vector<uint32_t>& tokens, uint32_t outputs, Compiled* out, std::string* why) {
  ScTestHost host;
  ScCompileInput input{};
  input.options = &host.options;
  input.tokens = tokens.data();
  input.tokenCount = static_cast<uint32_t>(tokens.size());
  input.result = &host.result;
  ScCompileState state{};
  scResetPassStubs();
  const int32_t rc = scCompileShader(&input, &state);
  if (rc != 0) {
    char b[64];
    std::snprintf(b, sizeof b, "compile refused with 0x%08x", static_cast<uint32_t>(rc));
    *why = b;
    return false;
  }
  bool ok = true;
  const ScOutputMap* map = reinterpret_cast<const ScOutputMap*>(host.result.mapCopies);
  if (!state.inputMap.entries[0]) {
    *why = "no input map entry for v0";
    ok = false;
  }
  for (uint32_t k = 0; ok && k < 4; ++k) out->input[k] = linkOf(state.inputMap.entries[0], k);
  for (uint32_t o = 0; ok && o < outputs; ++o) {
    const ScMapEntry* e = map->entries[1 + o];
    if (!e) {
      *why = "no output map entry for o" + std::to_string(1 + o);
      ok = false;
      break;
    }
    out->hasOutput[o] = true;
    for (uint32_t k = 0; k < 4; ++k) out->output[o][k] = linkOf(e, k);
  }
  std::vector<uint32_t> flat;
  const uint32_t words = host.result.codeBytes / 8;
  for (uint32_t i = 0; i < words; ++i) {
    flat.push_back(static_cast<uint32_t>(host.result.code[i]));
    flat.push_back(static_cast<uint32_t>(host.result.code[i] >> 32));
  }
  host.releaseOutputs(&state);
  ztplat::ShaderFault fault;
  if (ok && !ztplat::shaderLoadWords(flat.data(), words, ztplat::kShaderScalar, out->program.get(), &fault)) {
    *why = std::string("words do not load: ") + fault.text;
    ok = false;
  }
  return ok;
}

// The opcode's program over cb0[0..2] (or the immediate second source).
std::vector<uint32_t> programOf(uint32_t opcode, uint32_t results, uint32_t sources, const uint32_t* immediate) {
  std::vector<uint32_t> t = {0x00010040, 0,
                             0x04000059, 0x00208E46, 0, 4,                  // dcl_constantbuffer cb0[4]
                             0x0300005F, 0x001010F2, 0,                     // dcl_input v0
                             0x04000067, 0x001020F2, 0, 1,                  // dcl_output_siv o0, position
                             0x03000065, 0x001020F2, 1,                     // dcl_output o1
                             0x03000065, 0x001020F2, 2,                     // dcl_output o2
                             0x02000068, 2};                                // dcl_temps 2
  std::vector<uint32_t> body = {0x001000F2, 0};
  if (results == 2) body.insert(body.end(), {0x001000F2, 1});
  for (uint32_t s = 0; s < sources; ++s) {
    if (s == 1 && immediate)
      body.insert(body.end(), {0x00004002, immediate[0], immediate[1], immediate[2], immediate[3]});
    else
      body.insert(body.end(), {0x00208E46, 0, s});
  }
  t.push_back(opcode | static_cast<uint32_t>(body.size() + 1) << 24);
  t.insert(t.end(), body.begin(), body.end());
  t.insert(t.end(), {0x05000036, 0x001020F2, 1, 0x00100E46, 0});  // mov o1, r0
  if (results == 2) t.insert(t.end(), {0x05000036, 0x001020F2, 2, 0x00100E46, 1});  // mov o2, r1
  t.insert(t.end(), {0x05000036, 0x001020F2, 0, 0x00101E46, 0, 0x0100003E});   // mov o0, v0; ret
  t[1] = static_cast<uint32_t>(t.size());
  return t;
}

// How an opcode's sources are drawn.
enum Values { kIntegers, kShifts, kFloats };

struct Op {
  const char* name;
  uint32_t opcode, results, sources;
  Values values;
};

const Op kOps[] = {
    {"iadd", 30, 1, 2, kIntegers},  {"ineg", 40, 1, 1, kIntegers},  {"ishl", 41, 1, 2, kShifts},
    {"ishr", 42, 1, 2, kShifts},    {"ushr", 85, 1, 2, kShifts},    {"imax", 36, 1, 2, kIntegers},
    {"imin", 37, 1, 2, kIntegers},  {"umax", 83, 1, 2, kIntegers},  {"umin", 84, 1, 2, kIntegers},
    {"and", 1, 1, 2, kIntegers},    {"or", 60, 1, 2, kIntegers},    {"xor", 87, 1, 2, kIntegers},
    {"not", 59, 1, 1, kIntegers},   {"ieq", 32, 1, 2, kIntegers},   {"ine", 39, 1, 2, kIntegers},
    {"ige", 33, 1, 2, kIntegers},   {"ilt", 34, 1, 2, kIntegers},   {"uge", 80, 1, 2, kIntegers},
    {"ult", 79, 1, 2, kIntegers},   {"eq", 24, 1, 2, kFloats},      {"ne", 57, 1, 2, kFloats},
    {"ge", 29, 1, 2, kFloats},      {"lt", 49, 1, 2, kFloats},      {"ftoi", 27, 1, 1, kFloats},
    {"ftou", 28, 1, 1, kFloats},    {"itof", 43, 1, 1, kIntegers},  {"utof", 86, 1, 1, kIntegers},
    {"round_ne", 64, 1, 1, kFloats}, {"round_ni", 65, 1, 1, kFloats}, {"round_pi", 66, 1, 1, kFloats},
    {"round_z", 67, 1, 1, kFloats}, {"movc", 55, 1, 3, kIntegers},  {"imad", 35, 1, 3, kIntegers},
    {"umad", 82, 1, 3, kIntegers},  {"imul", 38, 2, 2, kIntegers},  {"umul", 81, 2, 2, kIntegers},
    {"udiv", 78, 2, 2, kIntegers},
};

// Edge values: every pair of them is run (a, b) component by component.
const uint32_t kIntegerEdges[] = {0,          1,          2,          3,          0xFFFFFFFF, 0xFFFFFFFE, 0x7FFFFFFF,
                                  0x80000000, 0x80000001, 0x0000FFFF, 0x00010000, 0x00008000, 0xFFFF0000, 0x12345678,
                                  0x9ABCDEF0, 31,         32,         33};
const uint32_t kFloatEdges[] = {0x00000000, 0x80000000, 0x3F000000, 0xBF000000, 0x3FC00000, 0xBFC00000, 0x40200000,
                                0xC0200000, 0x3F800000, 0xBF800000, 0x4EFFFFFF, 0x4F000000, 0xCF000000, 0xCF000001,
                                0x4F800000, 0x4F7FFFFF, 0x3EFFFFFF, 0x4B000001, 0xCB7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000};

uint32_t randomValue(std::mt19937& rng, Values v) {
  switch (v) {
    case kShifts:
    case kIntegers:
      switch (rng() % 4) {
        case 0: return kIntegerEdges[rng() % std::size(kIntegerEdges)];
        case 1: return rng() & 0xFFFF;
        default: return static_cast<uint32_t>(rng());
      }
    case kFloats: {
      // Quarters between -64 and 64 (ties to round), or a float of a random
      // magnitude up to 2^33 and sign.
      if (rng() % 2) {
        const float f = static_cast<float>(static_cast<int>(rng() % 513) - 256) / 4;
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
      }
      return (rng() & 0x807FFFFF) | (0x3F800000u + ((rng() % 34) << 23));
    }
  }
  return 0;
}

float asFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Where the shader core's words and the published results of the opcodes
// are known to differ today; such components are counted apart, not
// compared. a and b are the component's first two sources (b the
// immediate's component for the immediate forms), `immediate` tells the
// immediate form, `want` is the interpreter's result.
//  - FTOI of NaN or of 2^31 and above, FTOU of NaN, of 2^31 and above or
//    of -1 and below: the conversion word gives 0x80000000 (or all ones)
//    where the opcode gives 0, INT_MAX, UINT_MAX or 0.
//  - UTOF of 2^31 and above, and UDIV of a dividend or divisor of 2^31 and
//    above (its routine converts with the same word): the integer-to-float
//    word converts signed.
//  - ROUND_* whose result is -0: the core's rounding gives +0.
//  - The 16-bit immediate forms of IADD, IMAX, IMIN (-7 and 0x7FFF) and of
//    UMAX, UMIN (0x7FFF and 0x8000): the immediate the core reads is not
//    the instruction's (7 reads right).
bool knownDivergence(const Op& op, bool immediate, uint32_t a, uint32_t b, uint32_t want, uint32_t got) {
  const float f = asFloat(a);
  switch (op.opcode) {
    case 27: return std::isnan(f) || f >= 2147483648.0f;
    case 28: return std::isnan(f) || f >= 2147483648.0f || f <= -1.0f;
    case 86: return a >= 0x80000000u;
    case 78: return a >= 0x80000000u || b >= 0x80000000u;
    case 64: case 65: case 66: case 67: return want == 0x80000000u && got == 0;
    case 30: case 36: case 37: return immediate && (b == 0xFFFFFFF9u || b == 0x7FFF);
    case 83: case 84: return immediate && (b == 0x7FFF || b == 0x8000);
    default: return false;
  }
}

class ScModel4Differential : public ::testing::Test {
 protected:
  // Runs one set of cb0 rows on both sides; adds a failure per differing
  // component.
  void runBoth(const Op& op, const std::string& label, const std::vector<uint32_t>& tokens, const Compiled& c,
               const uint32_t rows[3][4], const uint32_t* immediate = nullptr) {
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 4; ++k) {
        constants[static_cast<size_t>(4 * r + k)] = rows[r][k];
        m->constant[0][r][k] = rows[r][k];
      }
    const uint32_t position[4] = {0x3F800000, 0x40000000, 0x40400000, 0x3F800000};
    auto inv = std::make_unique<ztplat::ShaderInvocation>();
    inv->constants = constants.data();
    inv->stepLimit = 1u << 14;
    ztplat::shaderResetPredicates(inv.get());
    for (int k = 0; k < 4; ++k) {
      inv->general[c.input[k]] = position[k];
      m->input[0][k] = position[k];
    }
    ztplat::ShaderFault fault;
    ASSERT_TRUE(ztplat::shaderRun(*c.program, inv.get(), &fault)) << op.name << ": " << fault.text;
    ASSERT_TRUE(zttest::model4Run(tokens.data(), static_cast<uint32_t>(tokens.size()), m.get()))
        << op.name << ": " << m->error;
    for (uint32_t o = 0; o < op.results; ++o)
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t got = inv->general[c.output[o][k]], want = m->output[1 + o][k];
        if (got == want) continue;
        if (knownDivergence(op, immediate != nullptr, rows[0][k], immediate ? immediate[k] : rows[1][k], want, got)) {
          ++known;
          continue;
        }
        ++mismatches;
        if (++perCase[label] > 3) continue;  // three examples a case
        ADD_FAILURE() << label << " result " << o << " component " << k << ": core 0x" << std::hex << got
                      << ", interpreter 0x" << want << " for sources 0x" << rows[0][k] << ", 0x" << rows[1][k]
                      << ", 0x" << rows[2][k];
      }
    ++runs;
  }

  std::unique_ptr<zttest::Model4Machine> m = std::make_unique<zttest::Model4Machine>();
  uint32_t mismatches = 0;
  uint32_t known = 0;  // components of the known divergences
  uint32_t runs = 0;
  std::map<std::string, uint32_t> perCase;
};

// Every opcode over every pair of edge values of its kind (four pairs a
// run, the third source the pair's first value reversed), then 250 runs of
// seeded random sources.
TEST_F(ScModel4Differential, IntegerBitConversionAndComparisonOpcodesComputeWhatTheInterpreterComputes) {
  std::mt19937 rng(94);
  for (const Op& op : kOps) {
    SCOPED_TRACE(op.name);
    const std::vector<uint32_t> tokens = programOf(op.opcode, op.results, op.sources, nullptr);
    Compiled c;
    std::string why;
    ASSERT_TRUE(compileProgram(tokens, op.results, &c, &why)) << op.name << ": " << why;
    const uint32_t* edges = op.values == kFloats ? kFloatEdges : kIntegerEdges;
    const size_t n = op.values == kFloats ? std::size(kFloatEdges) : std::size(kIntegerEdges);
    std::vector<uint32_t> pairs;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) pairs.insert(pairs.end(), {edges[i], edges[j]});
    for (size_t p = 0; p < pairs.size(); p += 8) {
      uint32_t rows[3][4] = {};
      for (size_t k = 0; k < 4; ++k) {
        const size_t q = (p + 2 * k) % pairs.size();
        rows[0][k] = pairs[q];
        rows[1][k] = pairs[q + 1];
        rows[2][k] = pairs[(pairs.size() - 2 - q)];
      }
      runBoth(op, op.name, tokens, c, rows);
    }
    for (int r = 0; r < 250; ++r) {
      uint32_t rows[3][4];
      for (auto& row : rows)
        for (uint32_t& v : row) v = randomValue(rng, op.values);
      // Half of MOVC's conditions are zero.
      if (op.opcode == 55)
        for (uint32_t& v : rows[0]) v = rng() % 2 ? 0 : v;
      runBoth(op, op.name, tokens, c, rows);
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(runs, 37u * 250u);
}

// The immediate forms: a second source written into the instruction
// (small values that fit the 16-bit immediate field and large ones, equal
// and different components, shift counts past 31).
TEST_F(ScModel4Differential, ImmediateSecondSourcesComputeWhatTheInterpreterComputes) {
  const uint32_t immediates[][4] = {
      {7, 7, 7, 7},
      {0xFFFFFFF9, 0xFFFFFFF9, 0xFFFFFFF9, 0xFFFFFFF9},
      {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF},
      {0x8000, 0x8000, 0x8000, 0x8000},
      {33, 33, 33, 33},
      {1, 31, 32, 0},
      {0x12345678, 0xFFFF, 0x10000, 0x80000000},
  };
  std::mt19937 rng(9401);
  for (const Op& op : kOps) {
    if (op.sources < 2 || op.values == kFloats) continue;
    for (const auto& imm : immediates) {
      char label[80];
      std::snprintf(label, sizeof label, "%s, immediate (0x%x, 0x%x, 0x%x, 0x%x)", op.name, imm[0], imm[1], imm[2], imm[3]);
      const std::vector<uint32_t> tokens = programOf(op.opcode, op.results, op.sources, imm);
      Compiled c;
      std::string why;
      ASSERT_TRUE(compileProgram(tokens, op.results, &c, &why)) << op.name << ": " << why;
      for (int r = 0; r < 24; ++r) {
        uint32_t rows[3][4];
        for (auto& row : rows)
          for (uint32_t& v : row) v = randomValue(rng, op.values);
        runBoth(op, label, tokens, c, rows, imm);
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace zticd
