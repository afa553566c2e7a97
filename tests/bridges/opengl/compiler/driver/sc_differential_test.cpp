// Differential test of whole compiles: random straight-line Direct3D-9
// vertex programs (the arithmetic operations mov, add, sub, mad, mul, min,
// max, dp3, dp4 over temporaries and constants, with negated and swizzled
// sources) are compiled with no pass forced, run on the adapter's shader
// core, and compared with the reference interpreter of the token program on
// the same constants. Fixed seed; each mismatch names its program.
//
// The first generator writes every temporary whole and never reads the
// register an instruction writes; the second writes partial masks, reads
// the register it writes and keeps all twelve temporaries live at once
// (48 components: fewer than the general pass's 63 registers of four, so
// no program of the model spills). LongRunFromTheEnvironment runs the
// second generator for longer runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "compiler/optimise/sc_join_blocks.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "d3d9_token_interpreter.h"
#include "bridges/opengl/compiler/sc_test_host.h"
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

// Shape of the wider programs: `temporaries` registers, all written whole
// first, each from the one before and a constant, and all read at the end;
// between them 1 to `maxBody` instructions with random write masks that may
// read the register they write.
struct WideShape {
  uint32_t temporaries;
  uint32_t constants;
  int maxBody;
};

uint32_t randomSource(std::mt19937& rng, uint32_t type, uint32_t number) {
  const uint32_t swizzle = rng() % 3 == 0 ? (rng() & 0xFF) : 0xE4;
  const uint32_t negate = rng() % 5 == 0 ? 1u : 0u;
  return 0x80000000 | (type & 7) << 28 | (type >> 3) << 11 | swizzle << 16 | negate << 24 | number;
}

std::vector<uint32_t> randomWideProgram(std::mt19937& rng, const WideShape& shape) {
  static const uint32_t kOps[] = {1, 2, 3, 4, 5, 10, 11, 8, 9};  // mov add sub mad mul min max dp3 dp4
  static const uint32_t kSources[] = {1, 2, 2, 3, 2, 2, 2, 2, 2};
  std::vector<uint32_t> t = {0xFFFE0200};
  for (uint32_t r = 0; r < shape.temporaries; ++r)
    t.insert(t.end(), {0x03000002, 0x800F0000 | r,
                       r == 0 ? randomSource(rng, 2, rng() % shape.constants) : randomSource(rng, 0, r - 1),
                       randomSource(rng, 2, rng() % shape.constants)});
  const int length = 1 + static_cast<int>(rng() % static_cast<uint32_t>(shape.maxBody));
  for (int i = 0; i < length; ++i) {
    const uint32_t k = rng() % 9;
    t.push_back(kOps[k] | (kSources[k] + 1) << 24);
    const uint32_t d = rng() % shape.temporaries;
    const uint32_t mask = rng() % 2 ? 0xF : 1 + rng() % 15;
    t.push_back(0x80000000 | mask << 16 | d);
    for (uint32_t s = 0; s < kSources[k]; ++s) {
      const uint32_t pick = rng() % 4;
      if (pick == 0)
        t.push_back(randomSource(rng, 2, rng() % shape.constants));
      else if (pick == 1)
        t.push_back(randomSource(rng, 0, d));
      else
        t.push_back(randomSource(rng, 0, rng() % shape.temporaries));
    }
  }
  // Every temporary stays live to the end: the last gathers them all, the
  // first written last, so that all are live at once.
  const uint32_t last = shape.temporaries - 1;
  for (uint32_t r = last; r-- > 0;)
    t.insert(t.end(), {0x03000002, 0x800F0000 | last, 0x80E40000 | last, 0x80E40000 | r});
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

// How a run compared: the positions agree bit for bit, or only within the
// rounding that a multiply-add split in two or a dot product summed in
// single precision may leave (allowed when the caller passes `rounded`).
struct Comparison {
  bool same;
  bool roundingOnly;
};

// The option words every compile of the test takes (the optimiser's
// passes, when a case turns them on).
uint32_t gOptionsA = 0;
uint32_t gOptionsB = 0;  // or-ed into every compile's option word B
// Or-ed into every compile's flag word (ZT_SC_OPT_FLAGS: 0x2 drops the
// result components a pixel program never reads).
const uint32_t gOptionFlags = [] {
  const char* v = std::getenv("ZT_SC_OPT_FLAGS");
  return v != nullptr ? static_cast<uint32_t>(std::strtoul(v, nullptr, 0)) : 0u;
}();

// The values the compile itself put in the constant file (the literals
// the optimiser moved there) laid over the test's constants, as the back
// end uploads them.
std::vector<uint32_t> withProgramConstants(const ScCompileState& state, const std::vector<uint32_t>& constants) {
  std::vector<uint32_t> out = constants;
  const uint32_t groups = (state.usedConstants + 15u) >> 4;
  for (uint32_t g = 0; g < groups && g < 16 && state.constantGroups; ++g) {
    const ScConstantGroup& group = state.constantGroups[g];
    for (uint32_t i = 0; i < 64; ++i)
      if ((group.definedMask >> i & 1) && !(group.deferredMask >> i & 1) && 64 * g + i < out.size())
        out[64 * g + i] = group.values[i];
  }
  return out;
}

// Compiles `t` and runs its words on the shader core with `constants`: the
// words go to `flat` (two halves each) and the position, which leaves in
// r0-r3 a component each, to `position`.
void compileAndRun(const std::vector<uint32_t>& t, const std::vector<uint32_t>& constants,
                   std::vector<uint32_t>* flat, float position[4]) {
  ScTestHost host;
  host.options.optionsA = gOptionsA;
  host.options.optionsB = gOptionsB;
  host.options.flags |= gOptionFlags;
  ScCompileInput input{};
  input.options = &host.options;
  input.tokens = t.data();
  input.tokenCount = static_cast<uint32_t>(t.size());
  input.result = &host.result;
  ScCompileState state{};
  scResetPassStubs();
  ASSERT_EQ(scCompileShader(&input, &state), 0);
  const uint32_t words = host.result.codeBytes / 8;
  flat->clear();
  for (uint32_t i = 0; i < words; ++i) {
    flat->push_back(static_cast<uint32_t>(host.result.code[i]));
    flat->push_back(static_cast<uint32_t>(host.result.code[i] >> 32));
  }
  const std::vector<uint32_t> loaded = withProgramConstants(state, constants);
  host.releaseOutputs(&state);

  auto program = std::make_unique<ztplat::ShaderProgram>();
  auto inv = std::make_unique<ztplat::ShaderInvocation>();
  inv->constants = loaded.data();
  inv->stepLimit = 1u << 14;
  ztplat::shaderResetPredicates(inv.get());
  ztplat::ShaderFault fault;
  ASSERT_TRUE(ztplat::shaderLoadWords(flat->data(), words, ztplat::kShaderScalar, program.get(), &fault))
      << fault.text;
  ASSERT_TRUE(ztplat::shaderRun(*program, inv.get(), &fault)) << fault.text;
  for (int k = 0; k < 4; ++k) position[k] = bf(inv->general[k]);
}

// Runs `t` through the token interpreter with `constantRegisters` random
// constants, compiled on the shader core with the same, and compares the
// positions.
void compileRunCompare(const std::vector<uint32_t>& t, std::mt19937& rng, int constantRegisters, bool rounded,
                       Comparison* out) {
  *out = {false, false};
  auto m = std::make_unique<zttest::TokenMachine>();
  std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
  for (int r = 0; r < constantRegisters; ++r)
    for (int k = 0; k < 4; ++k) {
      const float v = static_cast<float>(static_cast<int>(rng() % 17) - 8) / 4;
      m->reg[2][r][k] = v;
      constants[static_cast<size_t>(4 * r + k)] = fb(v);
    }
  ASSERT_TRUE(zttest::tokenRun(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
  std::vector<uint32_t> flat;
  float position[4];
  compileAndRun(t, constants, &flat, position);
  if (::testing::Test::HasFatalFailure()) return;
  // A zero's sign is the one difference min and max may make.
  // Rounding differences scale with the largest values the temporaries end
  // with; a value in the wrong register or component is off by far more.
  double scale = 1;
  for (uint32_t r = 0; r < 32; ++r)
    for (int k = 0; k < 4; ++k) scale += std::fabs(static_cast<double>(m->reg[0][r][k]));
  bool agree = true;
  for (int k = 0; k < 4; ++k) {
    const float want = m->reg[4][0][k], got = position[k];
    if (want == got || (std::isnan(want) && std::isnan(got))) continue;
    agree = false;
    if (rounded && std::fabs(static_cast<double>(want) - got) <= scale * 0x1p-16) {
      out->roundingOnly = true;
      if (std::getenv("ZT_SC_DIFF_DISASSEMBLE") != nullptr)
        std::printf("component %d: %.9g, the token program gives %.9g\n", k, got, want);
      continue;
    }
    ADD_FAILURE() << "component " << k << ": " << got << ", the token program gives " << want;
  }
  out->same = agree;
  // ZT_SC_DIFF_DISASSEMBLE lists the words of each mismatch, or of every
  // program when it is "all".
  const char* list = std::getenv("ZT_SC_DIFF_DISASSEMBLE");
  if (list != nullptr && (!agree || std::strcmp(list, "all") == 0))
    for (uint32_t i = 0; 2 * i + 1 < flat.size(); ++i) {
      char line[160];
      ztplat::shaderDisassemble(flat[2 * i], flat[2 * i + 1], ztplat::kShaderScalar, line, sizeof line);
      std::printf("  %3u: %08X%08X  %s\n", i, flat[2 * i + 1], flat[2 * i], line);
    }
}

uint32_t fromEnvironment(const char* name, uint32_t otherwise) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != 0 ? static_cast<uint32_t>(std::strtoul(v, nullptr, 0)) : otherwise;
}

TEST(ScDifferential, RandomStraightLineVertexProgramsComputeWhatTheTokenInterpreterComputes) {
  std::mt19937 rng(91);
  constexpr int kPrograms = 300;
  int agreed = 0;
  for (int n = 0; n < kPrograms; ++n) {
    const std::vector<uint32_t> t = randomProgram(rng);
    SCOPED_TRACE(hex(t));
    Comparison result;
    compileRunCompare(t, rng, 4, false, &result);
    if (::testing::Test::HasFatalFailure()) return;
    agreed += result.same ? 1 : 0;
  }
  EXPECT_EQ(agreed, kPrograms);
}

// Instructions that read the register they write in a component written
// earlier in the scalar order (the sub and the add as the second generator
// found them wrong), after mov r0, c0, with c0 = (1, 2, 3, 4) and
// c1 = (10, 20, 30, 40).
TEST(ScDifferential, AnInstructionReadingAComponentItWroteEarlierReadsTheOldValue) {
  struct Case {
    const char* name;
    std::vector<uint32_t> body;  // after mov r0, c0
    float position[4];
  };
  const Case kCases[] = {
      // sub r0, c1, r0.zyzz: w reads z.
      {"sub r0, c1, r0.zyzz", {0x03000003, 0x800F0000, 0xA0E40001, 0x80A60000}, {7, 18, 27, 37}},
      // mad r0, r0.xzyx, -r0, -c1.zyxw: w reads x.
      {"mad r0, r0.xzyx, -r0, -c1.zyxw", {0x04000004, 0x800F0000, 0x80180000, 0x81E40000, 0xA1C60001},
       {-31, -26, -16, -44}},
      // add r0.zw, c1, r0.xyxz: w reads z.
      {"add r0.zw, c1, r0.xyxz", {0x03000002, 0x800C0000, 0xA0E40001, 0x80840000}, {1, 2, 31, 43}},
      // dp3 r0.xy, r0, c1: y reads x.
      {"dp3 r0.xy, r0, c1", {0x03000008, 0x80030000, 0x80E40000, 0xA0E40001}, {140, 140, 3, 4}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> t = {0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E40000};
    t.insert(t.end(), c.body.begin(), c.body.end());
    t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40000, 0x0000FFFF});
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int k = 0; k < 8; ++k) constants[static_cast<size_t>(k)] = fb(k < 4 ? k + 1.0f : 10.0f * (k - 3));
    std::vector<uint32_t> flat;
    float position[4];
    compileAndRun(t, constants, &flat, position);
    EXPECT_EQ((std::vector<float>(position, position + 4)),
              (std::vector<float>{c.position[0], c.position[1], c.position[2], c.position[3]}));
  }
}

// Writes under a predicate keep the register where the predicate is clear,
// after mov r0-r3, c0-c3 with c0 = (1, 2, 3, 4), c1 = (5, 6, 7, 8),
// c2 = (0.5, 0.25, 2, 4), c3 = (10, 20, 30, 40), and the position
// r3 + r0 + r1 + r2. In both programs r2 keeps c2: the register that holds
// r2 stays live across a write under a clear predicate (the scheduler may
// move the sum above it), and the inverse of a nested IF's own predicate
// does not overwrite the enclosing IF's copy.
TEST(ScDifferential, ARegisterKeepsItsValueAcrossAWriteUnderAClearPredicate) {
  struct Case {
    const char* name;
    std::vector<uint32_t> body;  // after the four moves
  };
  const Case kCases[] = {
      {"ifc_gt r0.x, c1.y; mul r2, r2, c0; endif; setp_ne p0, r1.w, c1.y; if !p0.z; add r2, r1, c1; endif",
       {0x02010029, 0x80000000, 0xA0550001, 0x03000005, 0x800F0002, 0x80E40002, 0xA0E40000, 0x0000002B, 0x0305005E,
        0xB00F1000, 0x80FF0001, 0xA0550001, 0x01000028, 0xBDAA1000, 0x03000002, 0x800F0002, 0x80E40001, 0xA0E40001,
        0x0000002B}},
      {"setp_gt p0, r0, c1; if p0.w; if !p0.y; add r2, r0, c0; endif; endif",
       {0x0301005E, 0xB00F1000, 0x80E40000, 0xA0E40001, 0x01000028, 0xB0FF1000, 0x01000028, 0xBD551000, 0x03000002,
        0x800F0002, 0x80E40000, 0xA0E40000, 0x0000002B, 0x0000002B}},
  };
  const float kConstants[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0.5f, 0.25f, 2, 4, 10, 20, 30, 40};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> t = {0xFFFE0201};
    for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
    t.insert(t.end(), c.body.begin(), c.body.end());
    for (uint32_t r = 0; r < 3; ++r) t.insert(t.end(), {0x03000002, 0x800F0003, 0x80E40003, 0x80E40000 | r});
    t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40003, 0x0000FFFF});
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int k = 0; k < 16; ++k) constants[static_cast<size_t>(k)] = fb(kConstants[k]);
    std::vector<uint32_t> flat;
    float position[4];
    compileAndRun(t, constants, &flat, position);
    EXPECT_EQ((std::vector<float>(position, position + 4)), (std::vector<float>{16.5f, 28.25f, 42, 56}));
  }
}

// Nested predicate IFs whose arms set p0 again, with r0-r3 = c0-c3, c1.x
// = 5 and the position r3 + r0 + r1 + r2 (its x checked):
//  - "else sets p0": setp_ge p0, r2, r1; if p0.x; else; setp_gt p0, r3,
//    c1; if p0.x; else; add r0, r0, c3; endif; endif: the inner else runs
//    only where both p0.x tests fail;
//  - "then sets p0": setp_ge p0, r2, r1; if p0.y; if p0.x; setp_gt p0, r3,
//    c1; else; add r0, r0, c3; endif; endif: the else runs where p0.x was
//    clear at its IF, whatever the arm before it set.
TEST(ScDifferential, PredicateIfsWhoseArmsSetThePredicateAgainBranchOnTheValueEachTestRead) {
  const std::vector<uint32_t> elseSets = {0x0303005E, 0xB00F1000, 0x80E40002, 0x80E40001, 0x01000028, 0xB0001000,
                                          0x0000002A, 0x0301005E, 0xB00F1000, 0x80E40003, 0xA0E40001, 0x01000028,
                                          0xB0001000, 0x0000002A, 0x03000002, 0x800F0000, 0x80E40000, 0xA0E40003,
                                          0x0000002B, 0x0000002B};
  const std::vector<uint32_t> thenSets = {0x0303005E, 0xB00F1000, 0x80E40002, 0x80E40001, 0x01000028, 0xB0551000,
                                          0x01000028, 0xB0001000, 0x0301005E, 0xB00F1000, 0x80E40003, 0xA0E40001,
                                          0x0000002A, 0x03000002, 0x800F0000, 0x80E40000, 0xA0E40003, 0x0000002B,
                                          0x0000002B};
  struct Case {
    const char* name;
    const std::vector<uint32_t>* body;
    float c2x, c3x;   // r2.x against r1.x = 5; r3.x against c1.x = 5
    float positionX;  // 1 + 5 + c2.x + c3.x, plus c3.x when the add runs
  };
  const Case kCases[] = {
      {"else sets p0: outer p0.x set, nothing runs", &elseSets, 6, 1, 13},
      {"else sets p0: outer clear, inner set, the add does not run", &elseSets, 4, 6, 16},
      {"else sets p0: outer clear, inner clear, the add runs", &elseSets, 4, 2, 14},
      {"then sets p0: p0.x set and then cleared, the else does not run", &thenSets, 6, 1, 13},
      {"then sets p0: p0.x clear, the else runs", &thenSets, 4, 1, 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> t = {0xFFFE0201};
    for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
    t.insert(t.end(), c.body->begin(), c.body->end());
    for (uint32_t r = 0; r < 3; ++r) t.insert(t.end(), {0x03000002, 0x800F0003, 0x80E40003, 0x80E40000 | r});
    t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40003, 0x0000FFFF});
    const float kConstants[16] = {1, 0, 0, 0, 5, 0, 0, 0, c.c2x, 0, 0, 0, c.c3x, 0, 0, 0};
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int k = 0; k < 16; ++k) constants[static_cast<size_t>(k)] = fb(kConstants[k]);
    std::vector<uint32_t> flat;
    float position[4];
    compileAndRun(t, constants, &flat, position);
    EXPECT_EQ(position[0], c.positionX);
  }
}

// Partial write masks, instructions that read the register they write, and
// more live temporaries than the chip's general registers hold.
void runWidePrograms(uint32_t seed, uint32_t programs, const WideShape& shape) {
  std::mt19937 rng(seed);
  uint32_t agreed = 0, rounding = 0;
  for (uint32_t n = 0; n < programs; ++n) {
    const std::vector<uint32_t> t = randomWideProgram(rng, shape);
    SCOPED_TRACE("seed " + std::to_string(seed) + " program " + std::to_string(n) + ":" + hex(t));
    Comparison result;
    compileRunCompare(t, rng, 16, true, &result);
    if (::testing::Test::HasFatalFailure()) return;
    agreed += result.same ? 1 : 0;
    rounding += result.roundingOnly ? 1 : 0;
    if (result.roundingOnly && std::getenv("ZT_SC_DIFF_DISASSEMBLE") != nullptr)
      std::printf("seed %u program %u differs within rounding:%s\n", seed, n, hex(t).c_str());
  }
  std::printf("seed %u: %u of %u programs agree bit for bit, %u more within rounding\n", seed, agreed, programs,
              rounding);
  EXPECT_EQ(agreed + rounding, programs);
}

TEST(ScDifferential, MaskedSelfReadingProgramsWithAllTemporariesLiveComputeWhatTheTokenInterpreterComputes) {
  runWidePrograms(9191, 300, WideShape{12, 16, 40});
}

// The longer run: ZT_SC_DIFF_PROGRAMS programs from ZT_SC_DIFF_SEED, with
// ZT_SC_DIFF_TEMPORARIES registers (12 by default; up to 32, past the
// model's own count, which the compiler takes, to load the binding harder)
// and at most ZT_SC_DIFF_LENGTH instructions between the first writes and
// the sum. ZT_SC_DIFF_TOKENS runs the one program its hexadecimal words
// give.
TEST(ScDifferential, LongRunFromTheEnvironment) {
  if (const char* tokens = std::getenv("ZT_SC_DIFF_TOKENS")) {
    std::vector<uint32_t> t;
    for (const char* at = tokens;;) {
      char* end = nullptr;
      const uint32_t word = static_cast<uint32_t>(std::strtoul(at, &end, 16));
      if (end == at) break;
      t.push_back(word);
      at = end;
    }
    std::mt19937 rng(fromEnvironment("ZT_SC_DIFF_SEED", 9191));
    Comparison result;
    compileRunCompare(t, rng, 16, true, &result);
    EXPECT_TRUE(result.same || result.roundingOnly);
    return;
  }
  const uint32_t programs = fromEnvironment("ZT_SC_DIFF_PROGRAMS", 0);
  if (programs == 0) GTEST_SKIP() << "set ZT_SC_DIFF_PROGRAMS (and ZT_SC_DIFF_SEED) for a longer run";
  const WideShape shape{std::clamp(fromEnvironment("ZT_SC_DIFF_TEMPORARIES", 12), 1u, 32u), 16,
                        static_cast<int>(std::max(fromEnvironment("ZT_SC_DIFF_LENGTH", 40), 1u))};
  runWidePrograms(fromEnvironment("ZT_SC_DIFF_SEED", 9191), programs, shape);
}

// A program of 1 to 6 composite operations (lrp, dst, pow, crs, sgn, nrm,
// and expp and logp, which are exp and log in vs_2_0) mixed with mov and
// add, ending with mov oPos, r<last written>. Every temporary r0-r3 is
// written whole: crs writes xyz and a mov then writes w. The base of pow
// is c4 (all positive); the sources of pow, expp and logp are replicated;
// crs reads its sources unswizzled; nrm reads c4 too, whatever its
// swizzle never a zero vector (the core's absolute value of +0.0 is -0.0,
// which turns the length of a zero vector into -infinity: c1.xxxy with
// c1.x = 0 gave -infinity in w where the token program gives infinity);
// sgn uses r6 and r7, which nothing else reads, as its scratch sources.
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
        const uint32_t c = rng() % 4;
        t.push_back(0xA0000000 | swizzle << 16 | negate << 24 | (op == 36 ? 4 : c));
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
  host.options.optionsA = gOptionsA;
  host.options.optionsB = gOptionsB;
  host.options.flags |= gOptionFlags;
  ScCompileInput input{};
  input.options = &host.options;
  input.tokens = t.data();
  input.tokenCount = static_cast<uint32_t>(t.size());
  input.result = &host.result;
  ScCompileState state{};
  scResetPassStubs();
  ASSERT_EQ(scCompileShader(&input, &state), 0);
  const std::vector<uint32_t> loaded = withProgramConstants(state, constants);
  auto program = std::make_unique<ztplat::ShaderProgram>();
  auto inv = std::make_unique<ztplat::ShaderInvocation>();
  inv->constants = loaded.data();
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

// Runs a token program on the interpreter and its compiled words on the
// shader core with the same constants, and counts it in `agreed` when
// every component of the result is close.
template <typename Count>
void runBothAndCount(const std::vector<uint32_t>& t, zttest::TokenMachine* m, const std::vector<uint32_t>& constants,
                     Count* agreed) {
  ASSERT_TRUE(zttest::tokenRun(t.data(), static_cast<uint32_t>(t.size()), m)) << m->error;
  float got[4];
  ASSERT_NO_FATAL_FAILURE(runOnShaderCore(t, constants, got));
  bool same = true;
  for (int k = 0; k < 4; ++k) {
    const float want = m->reg[4][0][k];
    if (!close(want, got[k])) same = false;
    EXPECT_TRUE(close(want, got[k])) << "component " << k << ": " << got[k] << ", the token program gives " << want;
  }
  *agreed += same ? 1 : 0;
}

void runCompositePrograms(uint32_t seed, int kPrograms) {
  std::mt19937 rng(seed);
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
    ASSERT_NO_FATAL_FAILURE(runBothAndCount(t, m.get(), constants, &agreed));
  }
  EXPECT_EQ(agreed, kPrograms);
}

// crs is a multiply of the first products rounded to single and a
// multiply-add that subtracts the second products exactly, rounding once;
// lrp an add of c1 - c2 and a multiply-add of c0 times that plus c2.
// With c0.yz and c1.yz two products whose rounded values are equal, x is
// what is left of the second product, or 0 when the first is the one that
// rounds; a vector's crs with itself is not 0 where its products round. A
// sgn after it shows the sign the rounding leaves. The last row is the
// composite generator's program that found it: nrm r0, -c1;
// crs r3.xyz, c1, r0 (of a vector and its own normal, y is what rounding
// 1.5 / sqrt(2.5) leaves); mov r3.w, c0; sgn r0, r3, r6, r7.
TEST(ScDifferential, CrsAndLrpRoundAsTheMultiplyAndMultiplyAddTheyAreCompiledTo) {
  struct Case {
    const char* name;
    std::vector<uint32_t> body;  // before mov oPos, r0
    uint32_t c0[4], c1[4], c2[4];
    uint32_t position[4];
  };
  const std::vector<uint32_t> crs = {0x03000021, 0x80070000, 0xA0E40000, 0xA0E40001, 0x02000001, 0x80080000, 0xA0E40000};
  const std::vector<uint32_t> crsSgn = {0x03000021, 0x80070001, 0xA0E40000, 0xA0E40001, 0x02000001, 0x80080001,
                                        0xA0E40000, 0x04000022, 0x800F0000, 0x80E40001, 0x80E40006, 0x80E40007};
  const uint32_t one = 0x3F800000, onePlus = 0x3F800001, onePlusTwo = 0x3F800002, two = 0x40000000;
  const Case kCases[] = {
      // c0.y * c1.z = 1 + 2^-22 exactly, c0.z * c1.y = 1 + 2^-22 + 2^-46.
      {"crs, the first product exact", crs, {0, one, onePlus, two}, {0, onePlus, onePlusTwo, 0}, {}, {0xA8800000, 0, 0, two}},
      {"crs, the first product rounded", crs, {0, onePlus, one, two}, {0, onePlusTwo, onePlus, 0}, {}, {0, 0, 0, two}},
      // crs r0.xyz, c0, c0: (1 + 2^-23)^2 rounded, less itself exactly.
      {"crs of a vector with itself",
       {0x03000021, 0x80070000, 0xA0E40000, 0xA0E40000, 0x02000001, 0x80080000, 0xA0E40000},
       {0, onePlus, onePlus, two}, {}, {}, {0xA8800000, 0, 0, two}},
      {"sgn of crs, the first product exact", crsSgn, {0, one, onePlus, two}, {0, onePlus, onePlusTwo, 0}, {},
       {0xBF800000, 0, 0, one}},
      {"sgn of crs, the first product rounded", crsSgn, {0, onePlus, one, two}, {0, onePlusTwo, onePlus, 0}, {},
       {0, 0, 0, one}},
      {"nrm, crs of the vector and its normal, sgn",
       {0x02000024, 0x800F0000, 0xA1E40001, 0x03000021, 0x80070003, 0xA0E40001, 0x80E40000, 0x02000001, 0x80080003,
        0xA0E40000, 0x04000022, 0x800F0000, 0x80E40003, 0x80E40006, 0x80E40007},
       {0xBF000000, 0x3F400000, 0xBFA00000, 0xBE800000}, {0xBFC00000, 0, 0x3F000000, 0xBE800000}, {},
       {0, 0xBF800000, 0, 0xBF800000}},
      // lrp r0, c0, c1, c2: (1 + 2^-23) * (1 + 2^-23) - (1 + 2^-22) in x;
      // y is 0.5 * (2 - 1) + 1 and w 1 * (3 - 3) + 3.
      {"lrp", {0x04000012, 0x800F0000, 0xA0E40000, 0xA0E40001, 0xA0E40002}, {onePlus, 0x3F000000, 0, one},
       {0xB4000000, two, 0, 0x40400000}, {0xBF800002, one, 0, 0x40400000}, {0x28800000, 0x3FC00000, 0, 0x40400000}},
      {"sgn of lrp",
       {0x04000012, 0x800F0001, 0xA0E40000, 0xA0E40001, 0xA0E40002, 0x04000022, 0x800F0000, 0x80E40001, 0x80E40006,
        0x80E40007},
       {onePlus, 0x3F000000, 0, one}, {0xB4000000, two, 0, 0x40400000}, {0xBF800002, one, 0, 0x40400000},
       {one, one, 0, one}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> t = {0xFFFE0200};
    t.insert(t.end(), c.body.begin(), c.body.end());
    t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40000, 0x0000FFFF});
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    auto m = std::make_unique<zttest::TokenMachine>();
    for (int k = 0; k < 4; ++k) {
      constants[static_cast<size_t>(k)] = c.c0[k];
      constants[static_cast<size_t>(4 + k)] = c.c1[k];
      constants[static_cast<size_t>(8 + k)] = c.c2[k];
      m->reg[2][0][k] = bf(c.c0[k]);
      m->reg[2][1][k] = bf(c.c1[k]);
      m->reg[2][2][k] = bf(c.c2[k]);
    }
    ASSERT_TRUE(zttest::tokenRun(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
    std::vector<uint32_t> flat;
    float position[4];
    ASSERT_NO_FATAL_FAILURE(compileAndRun(t, constants, &flat, position));
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(position[k], bf(c.position[k])) << "component " << k << " on the shader core";
      EXPECT_EQ(m->reg[4][0][k], bf(c.position[k])) << "component " << k << " in the token interpreter";
    }
  }
}

// A program of 2 to 9 instructions: rcp, rsq, exp and log of a replicated
// constant component (c0-c4, never zero: the core's absolute value of +0.0
// is -0.0, and rsq of it is -infinity) or of a temporary whose last write
// was exp of a constant (positive, and at most 16), and add and mul of
// temporaries r0-r3 already written or constants. Every instruction writes
// and reads x alone, so a result has one reader; a destination is never a
// register its instruction reads. Logarithms under adds and roots under
// multiplies are what the re-association combines into one logarithm or
// root of a product. Ends with mov oPos, r<last written>.xxxx.
std::vector<uint32_t> randomLogarithmProgram(std::mt19937& rng) {
  static const uint32_t kOps[] = {15, 15, 7, 7, 6, 14, 2, 2, 5, 5};  // log log rsq rsq rcp exp add add mul mul
  std::vector<uint32_t> t = {0xFFFE0200};
  const int length = 2 + static_cast<int>(rng() % 8);
  uint32_t written = 0, positive = 0, last = 0;
  for (int i = 0; i < length; ++i) {
    uint32_t op = kOps[rng() % 10];
    if (written == 0 && (op == 2 || op == 5)) op = 15;
    bool ofConstant = true;
    const uint32_t sources = op == 2 || op == 5 ? 2 : 1;
    t.push_back(op | (sources + 1) << 24);
    const size_t destinationAt = t.size();
    t.push_back(0);
    uint32_t read = 0;
    for (uint32_t k = 0; k < sources; ++k) {
      const uint32_t negate = rng() % 5 == 0 ? 1u : 0u;
      if (sources == 1 && positive != 0 && rng() % 3 != 0) {
        ofConstant = false;
      } else if (sources == 1 || rng() % 4 == 0) {
        t.push_back(0xA0000000 | (rng() % 4) * 0x55 << 16 | negate << 24 | (rng() % 5));
        continue;
      }
      const uint32_t from = sources == 1 ? positive : written;
      uint32_t r;
      do {
        r = rng() % 4;
      } while (!(from >> r & 1));
      read |= 1u << r;
      t.push_back(0x80000000 | negate << 24 | r);
    }
    uint32_t d;
    do {
      d = rng() % 4;
    } while (read >> d & 1);
    t[destinationAt] = 0x80010000 | d;
    written |= 1u << d;
    positive = op == 14 && ofConstant ? positive | 1u << d : positive & ~(1u << d);
    last = d;
  }
  t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80000000 | last, 0x0000FFFF});
  return t;
}

// ZT_SC_PLAIN_PROGRAMS and ZT_SC_PLAIN_SEED ask for other runs (here and
// for sincos, without the passes).
TEST(ScDifferential, RandomCompositeOperationsComputeWhatTheTokenInterpreterComputes) {
  runCompositePrograms(fromEnvironment("ZT_SC_PLAIN_SEED", 94), static_cast<int>(fromEnvironment("ZT_SC_PLAIN_PROGRAMS", 300)));
}


// ---- programs of several blocks under both schedulers ----
//
// Programs with if b / else / endif on boolean constants and rep and loop
// on integer constants (b0, b1, i0, i1, set as an application sets them),
// at most two levels deep, with
// straight-line arithmetic inside, are compiled twice, once with the
// scheduler across blocks (bit 0x4000000 of option word B) and once
// without; both runs on the shader core must give what the token program
// gives, and the same bits as each other. The flow never compares values
// (no ifc), so each program takes one path whatever its arithmetic gives.

uint32_t draw(std::mt19937& rng, uint32_t n) { return static_cast<uint32_t>(rng() % n); }

// Appends one arithmetic instruction writing all of r<d> (r0-r3) from
// temporaries r0-r3 and constants c0-c3.
void flowArithmetic(std::mt19937& rng, std::vector<uint32_t>* t) {
  static const uint32_t kOps[] = {1, 2, 3, 4, 5, 10, 11, 8, 9};  // mov add sub mad mul min max dp3 dp4
  static const uint32_t kSources[] = {1, 2, 2, 3, 2, 2, 2, 2, 2};
  const uint32_t k = rng() % 9;
  t->push_back(kOps[k] | (kSources[k] + 1) << 24);
  t->push_back(0x800F0000 | (rng() % 4));
  for (uint32_t s = 0; s < kSources[k]; ++s) {
    const uint32_t swizzle = rng() % 4 == 0 ? (rng() & 0xFF) : 0xE4;
    const uint32_t negate = rng() % 5 == 0 ? 1u : 0u;
    t->push_back((rng() % 2 ? 0xA0000000 : 0x80000000) | swizzle << 16 | negate << 24 | (rng() % 4));
  }
}

void flowStraight(std::mt19937& rng, std::vector<uint32_t>* t) {
  for (uint32_t n = 1 + rng() % 3; n-- > 0;) flowArithmetic(rng, t);
}

// One piece of a body: straight-line code, an if b (with or without
// else), a rep or a loop; `depth` bounds the nesting, and a loop holds no
// other loop (vs_2_0 nests loops one deep).
void flowPiece(std::mt19937& rng, std::vector<uint32_t>* t, uint32_t depth, bool inLoop) {
  const uint32_t kind = depth == 0 ? 0 : draw(rng, inLoop ? 3 : 5);
  auto body = [&] {
    for (uint32_t n = 1 + draw(rng, 2); n-- > 0;) flowPiece(rng, t, depth - 1, inLoop || kind > 2);
  };
  switch (kind) {
    case 0:
      flowStraight(rng, t);
      break;
    case 1:
    case 2:
      t->insert(t->end(), {0x01000028, 0xE0E40800 | draw(rng, 2)});  // if b0 / b1
      body();
      if (kind == 2) {
        t->push_back(0x0000002A);  // else
        body();
      }
      t->push_back(0x0000002B);  // endif
      break;
    case 3:
      t->insert(t->end(), {0x01000026, 0xF0E40000 | draw(rng, 2)});  // rep i0 / i1
      body();
      t->push_back(0x00000027);  // endrep
      break;
    default:
      t->insert(t->end(), {0x0200001B, 0xF0E40800, 0xF0E40000 | draw(rng, 2)});  // loop aL, i0 / i1
      body();
      t->push_back(0x0000001D);  // endloop
      break;
  }
}

// r0-r3 loaded from c0-c3, two to four pieces, then
// oPos = (r0 + r1) + (r2 + r3).
std::vector<uint32_t> randomFlowProgram(std::mt19937& rng) {
  std::vector<uint32_t> t = {0xFFFE0200};
  for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
  for (uint32_t n = 2 + rng() % 3; n-- > 0;) flowPiece(rng, &t, 2, false);
  t.insert(t.end(), {0x03000002, 0x800F0004, 0x80E40000, 0x80E40001,    // add r4, r0, r1
                     0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,    // add r5, r2, r3
                     0x03000002, 0x800F0004, 0x80E40004, 0x80E40005,    // add r4, r4, r5
                     0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF});  // mov oPos, r4
  return t;
}

// The boolean and integer constants of a run: b0, b1 and i0, i1 (pass
// count, start, step, unused).
struct FlowConstants {
  uint32_t booleans[2];
  uint32_t integers[2][4];
};

// Compiles `t` with option word B = `optionsB`, runs it on the shader core
// with the float constants `floats` and the boolean and integer constants
// written where the compile placed them, and returns the position (and,
// with `twoPhaseBlocks`, adds the blocks the scheduler across blocks
// ordered twice).
void compileFlowAndRun(const std::vector<uint32_t>& t, uint32_t optionsB, const std::vector<uint32_t>& floats,
                       const FlowConstants& flow, float position[4], std::vector<uint32_t>* flat,
                       uint32_t* twoPhaseBlocks = nullptr) {
  ScTestHost host;
  host.options.optionsA = gOptionsA;
  host.options.optionsB = optionsB | gOptionsB;
  host.options.flags |= gOptionFlags;
  host.options.vertexIntConstants = 16;  // the back end's integer constants: a defi is checked against it
  ScCompileInput input{};
  input.options = &host.options;
  input.tokens = t.data();
  input.tokenCount = static_cast<uint32_t>(t.size());
  input.result = &host.result;
  ScCompileState state{};
  scResetPassStubs();
  ASSERT_EQ(scCompileShader(&input, &state), 0);
  if (twoPhaseBlocks) *twoPhaseBlocks += state.acrossTwoPhaseBlocks;
  std::vector<uint32_t> constants = withProgramConstants(state, floats);
  for (uint32_t n = 0; n < 2; ++n) {
    if (state.indexArrayB[n] >= 0) constants[4 * static_cast<uint32_t>(state.indexArrayB[n])] = flow.booleans[n];
    if (state.indexArrayA[n] >= 0)
      for (uint32_t k = 0; k < 4; ++k)
        constants[4 * static_cast<uint32_t>(state.indexArrayA[n]) + k] = flow.integers[n][k];
  }
  const uint32_t words = host.result.codeBytes / 8;
  flat->clear();
  for (uint32_t i = 0; i < words; ++i) {
    flat->push_back(static_cast<uint32_t>(host.result.code[i]));
    flat->push_back(static_cast<uint32_t>(host.result.code[i] >> 32));
  }
  host.releaseOutputs(&state);
  auto program = std::make_unique<ztplat::ShaderProgram>();
  auto inv = std::make_unique<ztplat::ShaderInvocation>();
  inv->constants = constants.data();
  inv->stepLimit = 1u << 16;
  ztplat::shaderResetPredicates(inv.get());
  ztplat::ShaderFault fault;
  ASSERT_TRUE(ztplat::shaderLoadWords(flat->data(), words, ztplat::kShaderScalar, program.get(), &fault))
      << fault.text;
  // A run that stops (a loop that never ends) fails the program and gives
  // no position; the next program still runs.
  const bool ran = ztplat::shaderRun(*program, inv.get(), &fault);
  EXPECT_TRUE(ran) << fault.text;
  for (int k = 0; k < 4; ++k) position[k] = ran ? bf(inv->general[k]) : std::nanf("");
}

void listWords(const char* title, const std::vector<uint32_t>& flat) {
  std::printf("%s\n", title);
  for (uint32_t i = 0; 2 * i + 1 < flat.size(); ++i) {
    char line[160];
    ztplat::shaderDisassemble(flat[2 * i], flat[2 * i + 1], ztplat::kShaderScalar, line, sizeof line);
    std::printf("  %3u: %08X%08X  %s\n", i, flat[2 * i + 1], flat[2 * i], line);
  }
}

// A break inside a predicate IF leaves the loop only where the IF's test
// holds: r0-r3 = c0-c3 with c0.x = 1, c1.x = 5, c2.x = 10; setp_gt p0,
// r0, r1 (or r1, r0); rep i0 (3 passes); add r2, r2, c0; if p0.x (or
// if !p0.x); break (or breakc_gt c1.x, c0.x, which holds); endif; endrep;
// oPos = r2: 10 + 3 where the test fails, 10 + 1 where it holds.
TEST(ScDifferential, ABreakInsideAPredicateIfIsTakenOnlyWhereTheIfsTestHolds) {
  struct Case {
    const char* name;
    uint32_t setpSources[2];
    uint32_t ifPredicate;
    std::vector<uint32_t> exit;
    float positionX;
  };
  const std::vector<uint32_t> kBreak = {0x0000002C};
  const std::vector<uint32_t> kBreakc = {0x0201002D, 0xA0000001, 0xA0000000};
  const Case kCases[] = {
      {"break, p0.x clear", {0x80E40000, 0x80E40001}, 0xB0001000, kBreak, 13},
      {"break, p0.x set", {0x80E40001, 0x80E40000}, 0xB0001000, kBreak, 11},
      {"break under !p0.x, p0.x set", {0x80E40001, 0x80E40000}, 0xBD001000, kBreak, 13},
      {"breakc, p0.x clear", {0x80E40000, 0x80E40001}, 0xB0001000, kBreakc, 13},
      {"breakc, p0.x set", {0x80E40001, 0x80E40000}, 0xB0001000, kBreakc, 11},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> t = {0xFFFE0201};
    for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
    t.insert(t.end(), {0x0301005E, 0xB00F1000, c.setpSources[0], c.setpSources[1], 0x01000026, 0xF0E40000,
                       0x03000002, 0x800F0002, 0x80E40002, 0xA0E40000, 0x01000028, c.ifPredicate});
    t.insert(t.end(), c.exit.begin(), c.exit.end());
    t.insert(t.end(), {0x0000002B, 0x00000027, 0x02000001, 0xC00F0000, 0x80E40002, 0x0000FFFF});
    const float kConstants[16] = {1, 0, 0, 0, 5, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint32_t> floats(ztplat::kShaderRegisterWords, 0);
    for (int k = 0; k < 16; ++k) floats[static_cast<size_t>(k)] = fb(kConstants[k]);
    FlowConstants flow{};
    flow.integers[0][0] = 3;
    flow.integers[0][2] = 1;
    float position[4];
    std::vector<uint32_t> words;
    compileFlowAndRun(t, 0, floats, flow, position, &words);
    EXPECT_EQ(position[0], c.positionX);
    if (std::getenv("ZT_SC_DIFF_DISASSEMBLE") && position[0] != c.positionX) listWords("words:", words);
  }
}

// A bare break leaves its loop at once and the code after the loop runs:
// r0-r3 = c0-c3 with c0.x = 1, c1.x = 5, c2.x = 10; rep i0 (3 passes) or
// loop aL, i0; [add r2, r2, c0;] break; [add r2, r2, c1;] endrep (endloop);
// add r2, r2, c1; oPos = r2.
TEST(ScDifferential, ABareBreakLeavesItsLoopInTheFirstPassAndTheCodeAfterTheLoopRuns) {
  struct Case {
    const char* name;
    std::vector<uint32_t> body;
    bool loop;
    float positionX;
  };
  const std::vector<uint32_t> kAddC0 = {0x03000002, 0x800F0002, 0x80E40002, 0xA0E40000};
  const std::vector<uint32_t> kAddC1 = {0x03000002, 0x800F0002, 0x80E40002, 0xA0E40001};
  std::vector<uint32_t> addBreakAdd = kAddC0;
  addBreakAdd.push_back(0x0000002C);
  addBreakAdd.insert(addBreakAdd.end(), kAddC1.begin(), kAddC1.end());
  const Case kCases[] = {
      {"rep, break alone", {0x0000002C}, false, 15},
      {"rep, add then break", {0x03000002, 0x800F0002, 0x80E40002, 0xA0E40000, 0x0000002C}, false, 16},
      {"rep, add, break, add", addBreakAdd, false, 16},
      {"loop, add then break", {0x03000002, 0x800F0002, 0x80E40002, 0xA0E40000, 0x0000002C}, true, 16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> t = {0xFFFE0201};
    for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
    if (c.loop)
      t.insert(t.end(), {0x0200001B, 0xF0E40800, 0xF0E40000});
    else
      t.insert(t.end(), {0x01000026, 0xF0E40000});
    t.insert(t.end(), c.body.begin(), c.body.end());
    t.push_back(c.loop ? 0x0000001D : 0x00000027);
    t.insert(t.end(), kAddC1.begin(), kAddC1.end());
    t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40002, 0x0000FFFF});
    const float kConstants[16] = {1, 0, 0, 0, 5, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint32_t> floats(ztplat::kShaderRegisterWords, 0);
    for (int k = 0; k < 16; ++k) floats[static_cast<size_t>(k)] = fb(kConstants[k]);
    FlowConstants flow{};
    flow.integers[0][0] = 3;
    flow.integers[0][2] = 1;
    float position[4];
    std::vector<uint32_t> words;
    compileFlowAndRun(t, 0, floats, flow, position, &words);
    EXPECT_EQ(position[0], c.positionX);
    if (std::getenv("ZT_SC_DIFF_DISASSEMBLE") && position[0] != c.positionX) listWords("words:", words);
  }
}

// A breakp on an inverted predicate inside one or three nested predicate
// IFs leaves the IFs' tests to the code after the loop: r0-r3 = c0-c3 with
// c0 = 1, c1 = 5, c2 = 10 and c3 = n in every component; setp_gt p0, r1,
// r0 (holds; r0, r1 fails); if p0.x [if p0.y; if p0.z]; rep i0 (3
// passes); add r2, r2, c0; setp_lt p0, r2, c3; breakp !p0.x; endrep; add
// r3, r3, c1 (under the innermost IF) [endif; endif]; add r2, r2, c2
// (under the outermost); endif; oPos = r2 + r3: x = 10 + passes + 10 + n
// + 5 where the IFs hold, 10 + n where they fail.
TEST(ScDifferential, ABreakpOnAnInvertedPredicateInsidePredicateIfsKeepsTheIfsTestsForTheCodeAfterTheLoop) {
  struct Case {
    const char* name;
    uint32_t depth;
    bool holds;
    float n;
    float positionX;
  };
  const Case kCases[] = {
      {"one IF, the loop runs its 3 passes", 1, true, 20, 48},
      {"one IF, breakp leaves in pass 2", 1, true, 12, 39},
      {"one IF that fails", 1, false, 20, 30},
      {"three IFs, the loop runs its 3 passes", 3, true, 20, 48},
      {"three IFs, breakp leaves in pass 2", 3, true, 12, 39},
  };
  const uint32_t kIfs[3] = {0xB0001000, 0xB0551000, 0xB0AA1000};  // p0.x, p0.y, p0.z
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> t = {0xFFFE0201};
    for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
    t.insert(t.end(), {0x0301005E, 0xB00F1000, c.holds ? 0x80E40001u : 0x80E40000u, c.holds ? 0x80E40000u : 0x80E40001u});
    for (uint32_t d = 0; d < c.depth; ++d) t.insert(t.end(), {0x01000028, kIfs[d]});
    t.insert(t.end(), {0x01000026, 0xF0E40000, 0x03000002, 0x800F0002, 0x80E40002, 0xA0E40000, 0x0304005E, 0xB00F1000,
                       0x80E40002, 0xA0E40003, 0x01000060, 0xBD001000, 0x00000027, 0x03000002, 0x800F0003, 0x80E40003,
                       0xA0E40001});
    for (uint32_t d = 1; d < c.depth; ++d) t.push_back(0x0000002B);
    t.insert(t.end(), {0x03000002, 0x800F0002, 0x80E40002, 0xA0E40002, 0x0000002B});
    t.insert(t.end(), {0x03000002, 0x800F0002, 0x80E40002, 0x80E40003, 0x02000001, 0xC00F0000, 0x80E40002, 0x0000FFFF});
    std::vector<uint32_t> floats(ztplat::kShaderRegisterWords, 0);
    const float kValues[4] = {1, 5, 10, c.n};
    for (int k = 0; k < 16; ++k) floats[static_cast<size_t>(k)] = fb(kValues[k / 4]);
    FlowConstants flow{};
    flow.integers[0][0] = 3;
    flow.integers[0][2] = 1;
    float position[4];
    std::vector<uint32_t> words;
    compileFlowAndRun(t, 0, floats, flow, position, &words);
    EXPECT_EQ(position[0], c.positionX);
    if (std::getenv("ZT_SC_DIFF_DISASSEMBLE") && position[0] != c.positionX) listWords("words:", words);
  }
}

// Loops of literal programs with c0 = (1, 2, 3, 4), c1 = (5, 6, 7, 8),
// c2 = (9, 10, 11, 12), i0 = 3 passes and i1 = 2: the position under both
// schedulers, bit for bit.
TEST(ScDifferential, LoopsOfLiteralProgramsComputeTheSameWithAndWithoutTheSchedulerAcrossBlocks) {
  struct Case {
    const char* name;
    std::vector<uint32_t> body;  // between mov r0, c0 / mov r1, c1 and mov oPos, r0
    float want[4];
  } cases[] = {
      {"rep i0: add r0, r0, c1", {0x01000026, 0xF0E40000, 0x03000002, 0x800F0000, 0x80E40000, 0xA0E40001, 0x00000027},
       {16, 20, 24, 28}},
      {"rep i1: add r0, r0, c1", {0x01000026, 0xF0E40001, 0x03000002, 0x800F0000, 0x80E40000, 0xA0E40001, 0x00000027},
       {11, 14, 17, 20}},
      {"loop aL, i0: add r0, r0, c1",
       {0x0200001B, 0xF0E40800, 0xF0E40000, 0x03000002, 0x800F0000, 0x80E40000, 0xA0E40001, 0x0000001D},
       {16, 20, 24, 28}},
      {"rep i0: mad r0, r0, c0.x, r1; then add r0, r0, c2",
       {0x01000026, 0xF0E40000, 0x04000004, 0x800F0000, 0x80E40000, 0xA0000000, 0x80E40001, 0x00000027, 0x03000002,
        0x800F0000, 0x80E40000, 0xA0E40002},
       {25, 30, 35, 40}},
      // The loop register and the pass count never share a register.
      {"rep i0 with an empty body", {0x01000026, 0xF0E40000, 0x00000027}, {1, 2, 3, 4}},
      {"loop aL, i0 with an empty body", {0x0200001B, 0xF0E40800, 0xF0E40000, 0x0000001D}, {1, 2, 3, 4}},
      // The second counter takes no register that holds a live value.
      {"rep i0: add r0, r0, c1; then rep i1: add r0, r0, r1",
       {0x01000026, 0xF0E40000, 0x03000002, 0x800F0000, 0x80E40000, 0xA0E40001, 0x00000027, 0x01000026, 0xF0E40001,
        0x03000002, 0x800F0000, 0x80E40000, 0x80E40001, 0x00000027},
       {26, 32, 38, 44}},
      {"rep i0: rep i1: add r0, r0, c1",
       {0x01000026, 0xF0E40000, 0x01000026, 0xF0E40001, 0x03000002, 0x800F0000, 0x80E40000, 0xA0E40001, 0x00000027,
        0x00000027},
       {31, 38, 45, 52}},
      // A value made before an empty loop is read after it.
      {"add r1, c1.zwzy, c1; loop aL, i0 with an empty body; add r0, r0, r1",
       {0x03000002, 0x800F0001, 0xA06E0001, 0xA0E40001, 0x0200001B, 0xF0E40800, 0xF0E40000, 0x0000001D, 0x03000002,
        0x800F0000, 0x80E40000, 0x80E40001},
       {13, 16, 17, 18}},
      // A replicated w read before the loop leaves the pass count alone.
      {"mov r2, c0.w; rep i0: add r0, r0, r2",
       {0x02000001, 0x800F0002, 0xA0FF0000, 0x01000026, 0xF0E40000, 0x03000002, 0x800F0000, 0x80E40000, 0x80E40002,
        0x00000027},
       {13, 14, 15, 16}},
  };
  std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
  for (uint32_t k = 0; k < 12; ++k) constants[k] = fb(static_cast<float>(k + 1));
  const FlowConstants flow{{0, 0}, {{3, 0, 1, 0}, {2, 0, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> t = {0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001};
    t.insert(t.end(), c.body.begin(), c.body.end());
    t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40000, 0x0000FFFF});
    float across[4], within[4];
    std::vector<uint32_t> wordsAcross, wordsWithin;
    ASSERT_NO_FATAL_FAILURE(compileFlowAndRun(t, 0x4000000, constants, flow, across, &wordsAcross));
    ASSERT_NO_FATAL_FAILURE(compileFlowAndRun(t, 0, constants, flow, within, &wordsWithin));
    EXPECT_NE(wordsAcross, wordsWithin);  // the option does schedule differently
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(across[k], c.want[k]) << "across blocks, component " << k;
      EXPECT_EQ(within[k], c.want[k]) << "within blocks, component " << k;
    }
  }
}

// Random programs of branches and loops, each compiled with and without the
// scheduler across blocks: both runs give the same position bit for bit,
// and the position the token program gives up to the rounding a multiply-add
// split in two or a dot product summed in single precision may leave. 200
// programs of seed 95 by default; ZT_SC_FLOW_PROGRAMS and ZT_SC_FLOW_SEED
// ask for other runs.
TEST(ScDifferential, BranchesAndLoopsComputeTheSameWithAndWithoutTheSchedulerAcrossBlocks) {
  const uint32_t programs = fromEnvironment("ZT_SC_FLOW_PROGRAMS", 200);
  std::mt19937 rng(fromEnvironment("ZT_SC_FLOW_SEED", 95));
  uint32_t agreed = 0, differentCode = 0, twoPhaseBlocks = 0;
  for (uint32_t n = 0; n < programs; ++n) {
    const std::vector<uint32_t> t = randomFlowProgram(rng);
    SCOPED_TRACE("program " + std::to_string(n) + ":" + hex(t));
    auto m = std::make_unique<zttest::TokenMachine>();
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) {
        const float v = static_cast<float>(static_cast<int>(rng() % 17) - 8) / 4;
        m->reg[2][r][k] = v;
        constants[static_cast<size_t>(4 * r + k)] = fb(v);
      }
    FlowConstants flow{};
    for (uint32_t b = 0; b < 2; ++b) {
      flow.booleans[b] = draw(rng, 2);
      m->boolConst[b] = flow.booleans[b] != 0;
    }
    for (uint32_t i = 0; i < 2; ++i) {
      const uint32_t v[4] = {1 + draw(rng, 3), 0, 1, 0};
      for (uint32_t k = 0; k < 4; ++k) {
        flow.integers[i][k] = v[k];
        m->intConst[i][k] = static_cast<int32_t>(v[k]);
      }
    }
    ASSERT_TRUE(zttest::tokenRun(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
    float across[4], within[4];
    std::vector<uint32_t> wordsAcross, wordsWithin;
    ASSERT_NO_FATAL_FAILURE(compileFlowAndRun(t, 0x4000000, constants, flow, across, &wordsAcross, &twoPhaseBlocks));
    ASSERT_NO_FATAL_FAILURE(compileFlowAndRun(t, 0, constants, flow, within, &wordsWithin));
    differentCode += wordsAcross != wordsWithin ? 1 : 0;
    bool same = true;
    // Rounding differences scale with the largest values the temporaries
    // end with; a value in the wrong register is off by far more.
    double scale = 1;
    for (uint32_t r = 0; r < 32; ++r)
      for (int k = 0; k < 4; ++k) scale += std::fabs(static_cast<double>(m->reg[0][r][k]));
    for (int k = 0; k < 4; ++k) {
      const float want = m->reg[4][0][k];
      auto equal = [scale](float a, float b) {
        return a == b || (std::isnan(a) && std::isnan(b)) ||
               std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= scale * 0x1p-16;
      };
      EXPECT_EQ(fb(across[k]), fb(within[k])) << "component " << k << ": " << across[k] << " across blocks, "
                                              << within[k] << " within blocks";
      same = same && fb(across[k]) == fb(within[k]);
      EXPECT_TRUE(equal(want, across[k])) << "across blocks, component " << k << ": " << across[k]
                                          << ", the token program gives " << want;
      EXPECT_TRUE(equal(want, within[k])) << "within blocks, component " << k << ": " << within[k]
                                          << ", the token program gives " << want;
      same = same && equal(want, across[k]) && equal(want, within[k]);
    }
    agreed += same ? 1 : 0;
    const char* list = std::getenv("ZT_SC_DIFF_DISASSEMBLE");
    if (list != nullptr && (!same || std::strcmp(list, "all") == 0)) {
      listWords("across blocks:", wordsAcross);
      listWords("within blocks:", wordsWithin);
    }
  }
  EXPECT_EQ(agreed, programs);
  // Only fetches write grouped values here: no block of these programs is
  // ordered twice (the fetch programs of the texture differential are).
  EXPECT_EQ(twoPhaseBlocks, 0u);
  // The option changes the schedule of most programs.
  EXPECT_GT(differentCode, programs / 2);
  std::printf("%u of %u programs agree; the option changed the code of %u\n", agreed, programs, differentCode);
}

// Values made in the first block and read after a branch keep their
// registers across it: two set-less-than results subtracted into r0, then
// an ifc on r0.x adds c1 to r1, and r0 is added to r1 after the endif.
// c0 = (1, -2, 0, 3); c1 = (5, 6, 7, 8) skips the body, c1.y = 0.5 enters it.
TEST(ScDifferential, ValuesLiveAcrossABranchKeepTheirRegisters) {
  const std::vector<uint32_t> t = {
      0xFFFE0201, 0x0300000C, 0x800F0002, 0xA0E40000, 0xA1E40000,  // slt r2, c0, -c0
      0x0300000C, 0x800F0003, 0xA1E40000, 0xA0E40000,              // slt r3, -c0, c0
      0x03000002, 0x800F0000, 0x81E40002, 0x80E40003,              // add r0, -r2, r3
      0x02000001, 0x800F0001, 0xA0E40001,                          // mov r1, c1
      0x02010029, 0x80000000, 0xA0550001,                          // ifc_gt r0.x, c1.y
      0x03000002, 0x800F0001, 0x80E40001, 0xA0E40001,              // add r1, r1, c1
      0x0000002B,                                                  // endif
      0x03000002, 0x800F0001, 0x80E40001, 0x80E40000,              // add r1, r1, r0
      0x02000001, 0xC00F0000, 0x80E40001, 0x0000FFFF};             // mov oPos, r1
  const struct Case {
    const char* name;
    float c1y;
    float want[4];
  } cases[] = {
      {"body skipped", 6.0f, {6, 5, 7, 9}},
      {"body entered", 0.5f, {11, 0, 14, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    const float c0[4] = {1, -2, 0, 3}, c1[4] = {5, c.c1y, 7, 8};
    for (uint32_t k = 0; k < 4; ++k) {
      constants[k] = fb(c0[k]);
      constants[4 + k] = fb(c1[k]);
    }
    for (const uint32_t optionsB : {0x4000000u, 0u}) {
      SCOPED_TRACE(optionsB ? "across blocks" : "within blocks");
      float position[4];
      std::vector<uint32_t> words;
      ASSERT_NO_FATAL_FAILURE(compileFlowAndRun(t, optionsB, constants, FlowConstants{}, position, &words));
      for (int k = 0; k < 4; ++k) EXPECT_EQ(position[k], c.want[k]) << "component " << k;
      if (std::getenv("ZT_SC_DIFF_DISASSEMBLE")) listWords("words:", words);
    }
  }
}

// A loop whose body reads r0.z (carried round the loop) in several
// instructions before and after it writes it again: the general pass splits
// r0.z's range at more than one of those reads, and each read keeps the
// value the token program gives it.
TEST(ScDifferential, ALoopValueSplitAtSeveralReadsKeepsEachRead) {
  const std::vector<uint32_t> t = {
      0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001,  // mov r0, c0; mov r1, c1
      0x02000001, 0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003,              // mov r2, c2; mov r3, c3
      0x03000005, 0x800F0002, 0x80970003, 0x80E40000,                                      // mul r2, r3.wyyz, r0
      0x0200001B, 0xF0E40800, 0xF0E40000,                                                  // loop aL, i0
      0x04000004, 0x800F0003, 0x80E40000, 0x80AD0000, 0x80E40003,                          //   mad r3, r0, r0.yzww, r3
      0x0300000B, 0x800F0000, 0x81350003, 0xA0E40002,                                      //   max r0, -r3.yyzx, c2
      0x03000005, 0x800F0001, 0x81660001, 0x80E40000,                                      //   mul r1, -r1.zyzy, r0
      0x0300000B, 0x800F0002, 0x81E40002, 0x80E40000,                                      //   max r2, -r2, r0
      0x0300000A, 0x800F0002, 0x80E40000, 0xA0740003,                                      //   min r2, r0, c3.xywy
      0x03000009, 0x800F0001, 0x80190001, 0xA0E40000,                                      //   dp4 r1, r1.yzyx, c0
      0x0000001D,                                                                          // endloop
      0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,
      0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF};
  const float c[16] = {0.5f, -1, 1.5f, 0.25f, -0.75f, 1, 0.5f, -1.5f, 1, 0.25f, -0.5f, 0.75f, -1, 0.5f, 0.25f, 1.25f};
  for (const uint32_t passes : {1u, 2u, 3u}) {
    SCOPED_TRACE(passes);
    auto m = std::make_unique<zttest::TokenMachine>();
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (uint32_t k = 0; k < 16; ++k) {
      m->reg[2][k / 4][k % 4] = c[k];
      constants[k] = fb(c[k]);
    }
    FlowConstants flow{};
    flow.integers[0][0] = passes;
    flow.integers[0][2] = 1;
    m->intConst[0][0] = static_cast<int32_t>(passes);
    m->intConst[0][2] = 1;
    ASSERT_TRUE(zttest::tokenRun(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
    float across[4], within[4];
    std::vector<uint32_t> wordsAcross, wordsWithin;
    ASSERT_NO_FATAL_FAILURE(compileFlowAndRun(t, 0x4000000, constants, flow, across, &wordsAcross));
    ASSERT_NO_FATAL_FAILURE(compileFlowAndRun(t, 0, constants, flow, within, &wordsWithin));
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(fb(across[k]), fb(within[k])) << "component " << k << ": " << across[k] << " across blocks, "
                                              << within[k] << " within blocks";
      EXPECT_NEAR(within[k], m->reg[4][0][k], 0x1p-16) << "component " << k;
    }
  }
}

// A program of conditional blocks on r0-r3, each written whole from c0-c3
// first: ifc with and without else, setp then if on p0 (with and without
// not), and either nested in the other. Every block body adds or multiplies
// whole registers; the four registers are summed into the position at the
// end. Comparisons read replicated components of a register and a
// constant. (if on a boolean constant and the loops with breakc and breakp
// need defb and defi, whose values the compile places through the
// constant-definition stand-in, which answers failure: those are checked by
// their instruction lists.)
std::vector<uint32_t> randomConditionalProgram(std::mt19937& rng) {
  std::vector<uint32_t> t = {0xFFFE0201};
  for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  const auto replicated = [&](uint32_t base) { return base | pick(4) * 0x55u << 16; };
  const auto comparison = [&] { return 1 + pick(6); };
  const auto notModifier = [&] { return pick(2) ? 0x0D000000u : 0u; };
  const auto compareSources = [&] {
    const uint32_t a = replicated(0x80000000 | pick(4));
    const uint32_t b = replicated(0xA0000000 | pick(4));
    t.insert(t.end(), {a, b});
  };
  const auto arithmetic = [&] {
    const uint32_t n = 1 + pick(2);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t op = pick(2) ? 2u : 5u;  // add, mul
      const uint32_t d = pick(4), a = pick(4), c = pick(4);
      t.insert(t.end(), {op | 3u << 24, 0x800F0000 | d, 0x80E40000 | a, 0xA0E40000 | c});
    }
  };
  const auto open = [&] {
    if (pick(2)) {  // ifc
      t.push_back(0x02000029 | comparison() << 16);
      compareSources();
      return;
    }
    t.insert(t.end(), {0x0300005E | comparison() << 16, 0xB00F1000});  // setp p0
    compareSources();
    const uint32_t p = replicated(0xB0001000 | notModifier());  // if [!]p0.c
    t.insert(t.end(), {0x01000028, p});
  };
  const auto block = [&](bool nest) {
    open();
    arithmetic();
    if (nest && pick(3) == 0) {
      open();
      arithmetic();
      t.push_back(0x0000002B);
    }
    if (pick(2)) {
      t.push_back(0x0000002A);  // else
      arithmetic();
    }
    t.push_back(0x0000002B);
  };
  const uint32_t blocks = 1 + pick(4);
  for (uint32_t s = 0; s < blocks; ++s) {
    if (pick(3) == 0) arithmetic();
    block(true);
  }
  for (uint32_t r = 0; r < 3; ++r) t.insert(t.end(), {0x03000002, 0x800F0003, 0x80E40003, 0x80E40000 | r});
  t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40003, 0x0000FFFF});
  return t;
}

// Compiles and runs 300 programs of a generator from its seed; every one
// must agree with the token interpreter.
void expectEveryProgramAgrees(uint32_t seed, std::vector<uint32_t> (*generate)(std::mt19937&)) {
  std::mt19937 rng(seed);
  constexpr int kPrograms = 300;
  int agreed = 0;
  for (int n = 0; n < kPrograms; ++n) {
    const std::vector<uint32_t> t = generate(rng);
    SCOPED_TRACE("program " + std::to_string(n) + ":" + hex(t));
    Comparison result;
    compileRunCompare(t, rng, 4, false, &result);
    if (::testing::Test::HasFatalFailure()) return;
    agreed += result.same ? 1 : 0;
  }
  EXPECT_EQ(agreed, kPrograms);
}

TEST(ScDifferential, RandomConditionalBlocksRunOnTheSideTheTokenInterpreterRuns) {
  expectEveryProgramAgrees(9401, randomConditionalProgram);
}

// ---- selects by comparison ----
//
// Programs that load r0-r3 from c0-c3 and then run 1 to 5 cmp and cnd
// instructions over temporaries and constants, with swizzled and negated
// sources, partial write masks and results that may be one of their own
// sources, ending with mov oPos, r<last written>. The constants are
// multiples of 0.25 in [-2, 2], so the compared values meet 0.0 and 0.5.

std::vector<uint32_t> randomSelectProgram(std::mt19937& rng) {
  std::vector<uint32_t> t = {0xFFFE0200};
  for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
  const int length = 1 + static_cast<int>(rng() % 5);
  uint32_t last = 0;
  for (int i = 0; i < length; ++i) {
    t.push_back((rng() % 2 ? 88u : 80u) | 4u << 24);
    const uint32_t d = static_cast<uint32_t>(rng() % 4);
    const uint32_t mask = 1 + static_cast<uint32_t>(rng() % 15);
    t.push_back(0x80000000 | mask << 16 | d);
    for (uint32_t s = 0; s < 3; ++s) {
      const uint32_t swizzle = rng() % 2 ? (rng() & 0xFF) : 0xE4;
      const uint32_t negate = rng() % 3 == 0 ? 1u : 0u;
      const uint32_t type = rng() % 2 ? 0xA0000000u : 0x80000000u;
      t.push_back(type | negate << 24 | swizzle << 16 | static_cast<uint32_t>(rng() % 4));
    }
    last = d;
  }
  t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40000 | last, 0x0000FFFF});
  return t;
}

TEST(ScDifferential, RandomSelectsByComparisonComputeWhatTheTokenInterpreterComputes) {
  expectEveryProgramAgrees(9402, randomSelectProgram);
}

// ---- sincos ----
//
// Programs that load r0-r3 from angles in c0-c3 and then run 1 to 4
// instructions, sincos (masks x, y or xy, a replicated angle from a
// temporary or a constant, the published constant groups in c4 and c5)
// mixed with mul of whole registers, ending with mov oPos, r<last>. The
// angles are multiples of 0.125 in [-1, 1] and every product stays there,
// where the polynomials are far within 1e-5 of the sine and cosine (at 2
// they are 4e-5 off already).

std::vector<uint32_t> randomSincosProgram(std::mt19937& rng) {
  std::vector<uint32_t> t = {0xFFFE0200};
  for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
  const int length = 1 + static_cast<int>(rng() % 4);
  uint32_t last = 0;
  for (int i = 0; i < length; ++i) {
    const uint32_t d = static_cast<uint32_t>(rng() % 4);
    if (rng() % 3 == 0) {
      // mul rD, rA, rB (whole registers)
      t.push_back(5u | 3u << 24);
      t.push_back(0x800F0000 | d);
      for (int s = 0; s < 2; ++s) t.push_back(0x80E40000 | static_cast<uint32_t>(rng() % 4));
    } else {
      static const uint32_t kMasks[] = {1, 2, 3};
      const uint32_t angle = static_cast<uint32_t>(rng() % 4);
      uint32_t a;
      do {
        a = static_cast<uint32_t>(rng() % 4);
      } while (a == d);  // the result is not the angle's register
      const uint32_t type = rng() % 2 ? 0xA0000000u : 0x80000000u;
      t.push_back(37u | 4u << 24);
      t.push_back(0x80000000 | kMasks[rng() % 3] << 16 | d);
      t.push_back(type | angle * 0x55u << 16 | a);
      t.insert(t.end(), {0xA0E40004, 0xA0E40005});
    }
    last = d;
  }
  t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40000 | last, 0x0000FFFF});
  return t;
}

void runSincosPrograms(uint32_t seed, int kPrograms) {
  std::mt19937 rng(seed);
  const float groups[2][4] = {{-1.5500992e-06f, -2.1701389e-05f, 0.0026041667f, 0.00026041668f},
                              {-0.020833334f, -0.125f, 1.0f, 0.5f}};
  int agreed = 0;
  for (int n = 0; n < kPrograms; ++n) {
    const std::vector<uint32_t> t = randomSincosProgram(rng);
    SCOPED_TRACE("program " + std::to_string(n) + ":" + hex(t));
    auto m = std::make_unique<zttest::TokenMachine>();
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int r = 0; r < 6; ++r)
      for (int k = 0; k < 4; ++k) {
        const float v = r >= 4 ? groups[r - 4][k] : static_cast<float>(static_cast<int>(rng() % 17) - 8) / 8;
        m->reg[2][r][k] = v;
        constants[static_cast<size_t>(4 * r + k)] = fb(v);
      }
    ASSERT_TRUE(zttest::tokenRun(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
    float got[4];
    ASSERT_NO_FATAL_FAILURE(runOnShaderCore(t, constants, got));
    bool same = true;
    for (int k = 0; k < 4; ++k) {
      const float want = m->reg[4][0][k];
      const bool near = std::fabs(want - got[k]) <= 1e-5f * std::fmax(1.0f, std::fabs(want));
      same = same && near;
      EXPECT_TRUE(near) << "component " << k << ": " << got[k] << ", the token program gives " << want;
    }
    agreed += same ? 1 : 0;
  }
  EXPECT_EQ(agreed, kPrograms);
}

TEST(ScDifferential, RandomSincosComputesWhatTheTokenInterpreterComputes) {
  runSincosPrograms(fromEnvironment("ZT_SC_PLAIN_SEED", 9403), static_cast<int>(fromEnvironment("ZT_SC_PLAIN_PROGRAMS", 300)));
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// ---- the optimiser ----
//
// The generators above, compiled with the optimiser's passes on: straight
// lines with partial masks and self-reads, conditional blocks on
// comparisons and predicates, and branches on boolean constants with rep
// and loop bodies nested in them. Every program must give what the token
// program gives. ZT_SC_OPT_PROGRAMS and ZT_SC_OPT_SEED ask for other runs
// (tools/sc_differential.sh passes them on).

// Literals to constants, copy propagation, redundancy elimination within
// and across blocks (with constant rematerialisation), dead-code
// elimination, output-register coalescing, a register of its own for
// every value, dot products of products by uniform values.
constexpr uint32_t kOptimiserPasses = 0x22FC;

// The cross-block pass and join-block duplication (option word B).
constexpr uint32_t kCrossBlockPasses = 0xA00;

// Option word A: small subroutines are expanded at their call sites (the
// compile has no other road for a program with calls). The runs without
// the passes keep it too.
constexpr uint32_t kExpandSubroutines = 0x100000;

struct OptionsScope {
  explicit OptionsScope(uint32_t a, uint32_t b = 0) : saved(gOptionsA), savedB(gOptionsB) {
    gOptionsA = a;
    gOptionsB = b;
  }
  ~OptionsScope() {
    gOptionsA = saved;
    gOptionsB = savedB;
  }
  uint32_t saved, savedB;
};

// The compile driver's branch predication switch set to `on` (non-zero:
// branches turned into predicates, 0: kept) for a scope, then the value
// it had again.
struct PredicationScope {
  explicit PredicationScope(uint32_t on) : saved(scPredicateBranchesSwitch) { scPredicateBranchesSwitch = on ? 1 : 0; }
  ~PredicationScope() { scPredicateBranchesSwitch = saved; }
  PredicationScope(const PredicationScope&) = delete;
  PredicationScope& operator=(const PredicationScope&) = delete;
  uint32_t saved;
};

// A wide program whose body repeats earlier instructions into other
// registers (the same computation again, sometimes after a write to one of
// its sources), inside conditional blocks now and then.
std::vector<uint32_t> randomRepeatingProgram(std::mt19937& rng) {
  const WideShape shape{8, 16, 24};
  std::vector<uint32_t> t = randomWideProgram(rng, shape);
  t[0] = 0xFFFE0201;  // vs_2_x: ifc
  // Drop the gathering sum and the end; repeat body instructions.
  std::vector<uint32_t> tail(t.end() - static_cast<long>(4 * (shape.temporaries - 1) + 4), t.end());
  t.resize(t.size() - tail.size());
  std::vector<size_t> starts;
  for (size_t i = 1 + 4 * shape.temporaries; i < t.size(); i += 1 + (t[i] >> 24 & 0xF)) starts.push_back(i);
  const size_t copies = 1 + rng() % 6;
  for (size_t n = 0; n < copies && !starts.empty(); ++n) {
    const size_t at = starts[rng() % starts.size()];
    std::vector<uint32_t> again(t.begin() + static_cast<long>(at),
                                t.begin() + static_cast<long>(at + 1 + (t[at] >> 24 & 0xF)));
    again[1] = (again[1] & ~0xFFFu) | static_cast<uint32_t>(rng() % shape.temporaries);
    const bool guarded = rng() % 3 == 0;
    if (guarded) t.insert(t.end(), {0x02000029 | (1 + static_cast<uint32_t>(rng() % 6)) << 16,
                                    0x80000000 | static_cast<uint32_t>(rng() % shape.temporaries), 0xA0550001});
    t.insert(t.end(), again.begin(), again.end());
    if (guarded) t.push_back(0x0000002B);
  }
  t.insert(t.end(), tail.begin(), tail.end());
  return t;
}

// One program of branches and loops against the token interpreter. A
// program that defines i0 and i1 itself passes their counts in `defined`:
// the run's constants then hold the same values.
// The counts a vertex program defines for i0 and i1 (defi i<n>, count, ...):
// true when it defines both, so that the token program's loops run with
// them too.
bool definedCounts(const std::vector<uint32_t>& t, uint32_t counts[2]) {
  uint32_t defined = 0;
  for (size_t i = 1; i + 2 < t.size(); ++i)
    if (t[i] == 0x05000030 && (t[i + 1] & ~1u) == 0xF00F0000) {
      counts[t[i + 1] & 1] = t[i + 2];
      defined |= 1u << (t[i + 1] & 1);
    }
  return defined == 3;
}

bool flowProgramAgrees(const std::vector<uint32_t>& t, std::mt19937& rng, uint32_t* changedCode,
                       const uint32_t* defined = nullptr) {
  auto m = std::make_unique<zttest::TokenMachine>();
  std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      const float v = static_cast<float>(static_cast<int>(rng() % 17) - 8) / 4;
      m->reg[2][r][k] = v;
      constants[static_cast<size_t>(4 * r + k)] = fb(v);
    }
  FlowConstants flow{};
  for (uint32_t b = 0; b < 2; ++b) {
    flow.booleans[b] = draw(rng, 2);
    m->boolConst[b] = flow.booleans[b] != 0;
  }
  for (uint32_t i = 0; i < 2; ++i) {
    uint32_t v[4] = {1 + draw(rng, 3), 0, 1, 0};
    if (defined) v[0] = defined[i];
    for (uint32_t k = 0; k < 4; ++k) {
      flow.integers[i][k] = v[k];
      m->intConst[i][k] = static_cast<int32_t>(v[k]);
    }
  }
  EXPECT_TRUE(zttest::tokenRun(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
  float position[4];
  std::vector<uint32_t> words;
  compileFlowAndRun(t, 0, constants, flow, position, &words);
  if (::testing::Test::HasFatalFailure()) return false;
  {
    const OptionsScope plain(gOptionsA & kExpandSubroutines);
    float unoptimised[4];
    std::vector<uint32_t> before;
    compileFlowAndRun(t, 0, constants, flow, unoptimised, &before);
    *changedCode += before != words ? 1 : 0;
  }
  double scale = 1;
  for (uint32_t r = 0; r < 32; ++r)
    for (int k = 0; k < 4; ++k) scale += std::fabs(static_cast<double>(m->reg[0][r][k]));
  bool same = true;
  for (int k = 0; k < 4; ++k) {
    const float want = m->reg[4][0][k], got = position[k];
    const bool equal = want == got || (std::isnan(want) && std::isnan(got)) ||
                       std::fabs(static_cast<double>(want) - static_cast<double>(got)) <= scale * 0x1p-16;
    EXPECT_TRUE(equal) << "component " << k << ": " << got << ", the token program gives " << want;
    same = same && equal;
  }
  if (!same && std::getenv("ZT_SC_DIFF_DISASSEMBLE") != nullptr) {
    listWords("optimised:", words);
    for (int r = 0; r < 4; ++r)
      std::printf("c%d = (%g, %g, %g, %g)\n", r, m->reg[2][r][0], m->reg[2][r][1], m->reg[2][r][2], m->reg[2][r][3]);
    std::printf("b0 = %u, b1 = %u, i0.x = %u, i1.x = %u\n", flow.booleans[0], flow.booleans[1], flow.integers[0][0],
                flow.integers[1][0]);
  }
  return same;
}

// The constants a program defines for itself: c4 = (0, 1, 0.5, -1).
constexpr uint32_t kKnownConstants[] = {0x05000051, 0xA00F0004, 0, 0x3F800000, 0x3F000000, 0xBF800000};

// An add, mul or mad with one source a replicated component of c4 (a value
// the compile knows: 0 and 1 make the result another source's) and the
// others temporaries or constants, negated every other time.
void knownConstantArithmetic(std::mt19937& rng, std::vector<uint32_t>* t) {
  static const uint32_t kOps[] = {2, 5, 4};  // add mul mad
  const uint32_t k = draw(rng, 3), sources = k == 2 ? 3 : 2, known = draw(rng, sources);
  t->push_back(kOps[k] | (sources + 1) << 24);
  t->push_back(0x800F0000 | draw(rng, 4));
  for (uint32_t s = 0; s < sources; ++s) {
    if (s == known) {
      t->push_back(0xA0000000 | (draw(rng, 4) * 0x55) << 16 | (draw(rng, 8) == 0 ? 1u : 0u) << 24 | 4);
      continue;
    }
    t->push_back((draw(rng, 2) ? 0xA0000000 : 0x80000000) | (draw(rng, 4) == 0 ? draw(rng, 256) : 0xE4) << 16 |
                 draw(rng, 2) << 24 | draw(rng, 4));
  }
}

// Whether loops are left from inside predicate IFs: breakp after setp,
// and break and breakc in a predicate IF's arms.
bool gPredicateBreaks = true;
uint32_t gPredicateIfDepth = 0;  // predicate IFs open around the piece

// The subroutines of the program being made: each body (between its LABEL
// and its RET), its instruction count and its call sites. A body is kept
// small enough for the compile to expand it at every site (one RET, and
// (records - 1) x sites at most 20 when it has more than one site): the
// compile refuses a program whose subroutines stay functions.
struct Subroutines {
  std::vector<uint32_t> bodies[3];
  uint32_t instructions[3];
  uint32_t nesting[3];  // predicate IFs nested in the body
  uint32_t sites[3];
  bool complete[3];
  uint32_t count;
};
Subroutines* gSubroutines = nullptr;  // null: the generator makes no calls
bool gInSubroutine = false;           // making a body: no loops (a call may sit in one)
// Predicate IFs open around the piece once the calls are expanded (a body
// counts those of its call site, a predicated callnz one more), and the
// most a body reached: the compile refuses a fifth nested predicate IF.
constexpr uint32_t kMaxPredicateNesting = 4;
uint32_t gPredicateNesting = 0, gPredicateNestingPeak = 0;

uint32_t instructionCount(const std::vector<uint32_t>& t) {
  uint32_t n = 0;
  for (size_t i = 0; i < t.size(); i += 1 + (t[i] >> 24 & 0xF)) ++n;
  return n;
}

void breakFlowPiece(std::mt19937& rng, std::vector<uint32_t>* t, uint32_t depth, bool inLoop, bool known,
                    bool predicates);

// call l, callnz l, b0/b1 or setp p0 then callnz l, [!]p0.c: to another
// site of a finished subroutine when it stays small enough for all its
// sites, else to a new one whose body is straight code, if b, ifc,
// predicate IFs and further calls (no loops, no breaks).
void callPiece(std::mt19937& rng, std::vector<uint32_t>* t, uint32_t depth, bool known) {
  Subroutines& s = *gSubroutines;
  if (gPredicateNesting >= kMaxPredicateNesting) {  // a predicated callnz would be a fifth
    flowStraight(rng, t);
    return;
  }
  uint32_t callee = s.count;
  if (s.count != 0 && draw(rng, 2)) {
    const uint32_t k = draw(rng, s.count);
    if (s.complete[k] && (s.instructions[k] + 1) * (s.sites[k] + 1) <= 20 &&
        gPredicateNesting + 1 + s.nesting[k] <= kMaxPredicateNesting)
      callee = k;
  }
  if (callee == s.count) {
    if (s.count == 3) {
      flowStraight(rng, t);
      return;
    }
    ++s.count;
    s.complete[callee] = false;
    s.sites[callee] = 0;
    std::vector<uint32_t> body;
    const bool wasInSubroutine = gInSubroutine;
    const uint32_t ifDepth = gPredicateIfDepth, nesting = gPredicateNesting, peak = gPredicateNestingPeak;
    gInSubroutine = true;
    gPredicateIfDepth = 0;
    gPredicateNesting = gPredicateNestingPeak = nesting + 1;  // the site may be a predicated callnz
    for (uint32_t n = 1 + draw(rng, 2); n-- > 0;) breakFlowPiece(rng, &body, depth - 1, false, known, true);
    s.nesting[callee] = gPredicateNestingPeak - gPredicateNesting;
    gInSubroutine = wasInSubroutine;
    gPredicateIfDepth = ifDepth;
    gPredicateNesting = nesting;
    gPredicateNestingPeak = peak > nesting + 1 + s.nesting[callee] ? peak : nesting + 1 + s.nesting[callee];
    s.bodies[callee] = body;
    s.instructions[callee] = instructionCount(body);
    s.complete[callee] = true;
  }
  ++s.sites[callee];
  const uint32_t label = 0xA0E41000 | (callee + 1);
  switch (draw(rng, 3)) {
    case 0:
      t->insert(t->end(), {0x01000019, label});  // call
      break;
    case 1:
      t->insert(t->end(), {0x0200001A, label, 0xE0E40800 | draw(rng, 2)});  // callnz l, b
      break;
    default:  // setp_<cmp> p0, a, b; callnz l, [!]p0.c
      t->push_back(0x0300005E | (1 + draw(rng, 6)) << 16);
      t->push_back(0xB00F1000);
      for (uint32_t n = 0; n < 2; ++n)
        t->push_back((draw(rng, 2) ? 0x80000000 : 0xA0000000) | draw(rng, 256) << 16 | draw(rng, 4));
      t->insert(t->end(), {0x0200001A, label,
                           0xB0001000 | draw(rng, 4) * 0x55u << 16 | (draw(rng, 2) ? 0x0D000000u : 0u)});
      break;
  }
}

// Branches and loops with breaks (vs_2_x): if b and ifc on a comparison,
// rep and loop bodies left through breakc and a break under if b. With
// `known` straight code also computes with the constants of c4; with
// `predicates` setp p0 is followed by if on a component of p0 (or its
// inverse) or, in a loop and with gPredicateBreaks, by breakp on one;
// with gSubroutines also by calls (callPiece).
void breakFlowPiece(std::mt19937& rng, std::vector<uint32_t>* t, uint32_t depth, bool inLoop, bool known = false,
                    bool predicates = false) {
  const uint32_t kind = depth == 0 ? 0 : draw(rng, predicates ? (gSubroutines ? 10 : 9) : 7);
  auto body = [&](bool loop) {
    for (uint32_t n = 1 + draw(rng, 2); n-- > 0;) breakFlowPiece(rng, t, depth - 1, inLoop || loop, known, predicates);
  };
  auto comparison = [&] {
    t->push_back((draw(rng, 2) ? 0x80000000 : 0xA0000000) | draw(rng, 256) << 16 | draw(rng, 4));
    t->push_back((draw(rng, 2) ? 0x80000000 : 0xA0000000) | draw(rng, 256) << 16 | draw(rng, 4));
  };
  switch (kind) {
    case 0:
      if (known && draw(rng, 2))
        for (uint32_t n = 1 + draw(rng, 3); n-- > 0;) knownConstantArithmetic(rng, t);
      else
        flowStraight(rng, t);
      break;
    case 1:
    case 2:
      t->insert(t->end(), {0x01000028, 0xE0E40800 | draw(rng, 2)});  // if b0 / b1
      body(false);
      if (kind == 2) {
        t->push_back(0x0000002A);  // else
        body(false);
      }
      t->push_back(0x0000002B);
      break;
    case 3:
      t->push_back(0x02000029 | (1 + draw(rng, 6)) << 16);  // ifc
      comparison();
      body(false);
      t->push_back(0x0000002B);
      break;
    case 4:
    case 5:
      if (inLoop || gInSubroutine) {  // vs_2_x: loops one deep here
        flowStraight(rng, t);
        break;
      }
      if (kind == 4)
        t->insert(t->end(), {0x01000026, 0xF0E40000 | draw(rng, 2)});  // rep i0 / i1
      else
        t->insert(t->end(), {0x0200001B, 0xF0E40800, 0xF0E40000 | draw(rng, 2)});  // loop aL
      body(true);
      t->push_back(kind == 4 ? 0x00000027 : 0x0000001D);
      break;
    case 7:
    case 8: {
      // setp p0 on a comparison, then if [!]p0.c with or without else, or
      // in a loop breakp [!]p0.c.
      t->push_back(0x0300005E | (1 + draw(rng, 6)) << 16);
      t->push_back(0xB00F1000);
      comparison();
      const uint32_t predicate = 0xB0001000 | draw(rng, 4) * 0x55u << 16 | (draw(rng, 2) ? 0x0D000000u : 0u);
      if (kind == 8 && inLoop && gPredicateBreaks) {
        t->insert(t->end(), {0x01000060, predicate});  // breakp
        break;
      }
      if (gPredicateNesting >= kMaxPredicateNesting) break;  // the setp alone
      t->insert(t->end(), {0x01000028, predicate});  // if
      ++gPredicateIfDepth;
      if (++gPredicateNesting > gPredicateNestingPeak) gPredicateNestingPeak = gPredicateNesting;
      body(false);
      if (draw(rng, 2)) {
        t->push_back(0x0000002A);  // else
        body(false);
      }
      --gPredicateNesting;
      --gPredicateIfDepth;
      t->push_back(0x0000002B);
      break;
    }
    case 9:
      callPiece(rng, t, depth, known);
      break;
    default:
      if (!inLoop) {
        flowStraight(rng, t);
        break;
      }
      if (gPredicateIfDepth != 0 && !gPredicateBreaks) {
        draw(rng, 3);
        flowStraight(rng, t);
        break;
      }
      switch (draw(rng, 3)) {
        case 0:
          t->push_back(0x0200002D | (1 + draw(rng, 6)) << 16);  // breakc
          comparison();
          break;
        case 1:
          t->insert(t->end(), {0x01000028, 0xE0E40800 | draw(rng, 2), 0x0000002C, 0x0000002B});  // if b: break
          break;
        default:
          t->push_back(0x0000002C);  // a bare break
      }
  }
}

// vs_2_x, or ps_3_0 writing oC0 with `pixel`; a pixel program with `known`
// defines c4 and computes with it; `predicates` as for breakFlowPiece;
// with `calls` (and `predicates`) the main program ends with ret and the
// subroutines it calls follow it, label l1 to l3.
std::vector<uint32_t> randomBreakFlowProgram(std::mt19937& rng, bool pixel = false, bool known = false,
                                             bool predicates = false, bool calls = false) {
  std::vector<uint32_t> t = {pixel ? 0xFFFF0300u : 0xFFFE0201u};
  known = known && pixel;
  if (known) t.insert(t.end(), std::begin(kKnownConstants), std::end(kKnownConstants));
  for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
  Subroutines subroutines{};
  gPredicateNesting = gPredicateNestingPeak = 0;
  gSubroutines = calls && predicates ? &subroutines : nullptr;
  for (uint32_t n = 2 + rng() % 3; n-- > 0;) breakFlowPiece(rng, &t, 3, false, known, predicates);
  gSubroutines = nullptr;
  t.insert(t.end(), {0x03000002, 0x800F0004, 0x80E40000, 0x80E40001,    // add r4, r0, r1
                     0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,    // add r5, r2, r3
                     0x03000002, 0x800F0004, 0x80E40004, 0x80E40005,    // add r4, r4, r5
                     0x02000001, pixel ? 0x800F0800u : 0xC00F0000u, 0x80E40004});  // mov oPos / oC0, r4
  if (subroutines.count != 0) t.push_back(0x0000001C);  // ret
  for (uint32_t k = 0; k < subroutines.count; ++k) {
    t.insert(t.end(), {0x0100001E, 0xA0E41000 | (k + 1)});  // label l<k + 1>
    t.insert(t.end(), subroutines.bodies[k].begin(), subroutines.bodies[k].end());
    t.push_back(0x0000001C);  // ret
  }
  t.push_back(0x0000FFFF);
  return t;
}

// Compiles a pixel program of the generator above and runs it on the
// shader core; oC0 where the output map puts it.
void compilePixelFlowAndRun(const std::vector<uint32_t>& t, const std::vector<uint32_t>& floats,
                            const FlowConstants& flow, float colour[4], std::vector<uint32_t>* flat) {
  ScTestHost host;
  host.options.optionsA = gOptionsA;
  host.options.optionsB = gOptionsB;
  host.options.flags |= gOptionFlags;
  host.options.pixelFloatConstants = 224;  // the back end's constant file: a def is checked against it
  ScCompileInput input{};
  input.options = &host.options;
  input.tokens = t.data();
  input.tokenCount = static_cast<uint32_t>(t.size());
  input.result = &host.result;
  ScCompileState state{};
  scResetPassStubs();
  ASSERT_EQ(scCompileShader(&input, &state), 0);
  std::vector<uint32_t> constants = withProgramConstants(state, floats);
  for (uint32_t n = 0; n < 2; ++n) {
    if (state.indexArrayB[n] >= 0) constants[4 * static_cast<uint32_t>(state.indexArrayB[n])] = flow.booleans[n];
    if (state.indexArrayA[n] >= 0)
      for (uint32_t k = 0; k < 4; ++k)
        constants[4 * static_cast<uint32_t>(state.indexArrayA[n]) + k] = flow.integers[n][k];
  }
  int32_t links[4];
  const ScOutputMap* out = reinterpret_cast<const ScOutputMap*>(host.result.mapCopies + sizeof(ScInputMap));
  ASSERT_NE(out->entries[0], nullptr);
  for (uint32_t k = 0; k < 4; ++k) {
    links[k] = out->entries[0]->component[k].link;
    ASSERT_GE(links[k], 0);
  }
  const uint32_t words = host.result.codeBytes / 8;
  flat->clear();
  for (uint32_t i = 0; i < words; ++i) {
    flat->push_back(static_cast<uint32_t>(host.result.code[i]));
    flat->push_back(static_cast<uint32_t>(host.result.code[i] >> 32));
  }
  host.releaseOutputs(&state);
  auto program = std::make_unique<ztplat::ShaderProgram>();
  auto inv = std::make_unique<ztplat::ShaderInvocation>();
  inv->constants = constants.data();
  inv->stepLimit = 1u << 16;
  ztplat::shaderResetPredicates(inv.get());
  ztplat::ShaderFault fault;
  ASSERT_TRUE(ztplat::shaderLoadWords(flat->data(), words, ztplat::kShaderScalar, program.get(), &fault))
      << fault.text;
  const bool ran = ztplat::shaderRun(*program, inv.get(), &fault);
  EXPECT_TRUE(ran) << fault.text;
  for (int k = 0; k < 4; ++k)
    colour[k] = ran ? bf(inv->general[static_cast<uint32_t>(links[k]) % ztplat::kShaderRegisterWords]) : std::nanf("");
}

// One pixel program against the token interpreter, with the options set
// and without any (for the count of programs whose code the passes changed).
bool pixelFlowProgramAgrees(const std::vector<uint32_t>& t, std::mt19937& rng, uint32_t* changedCode) {
  auto m = std::make_unique<zttest::TokenMachine>();
  std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      const float v = static_cast<float>(static_cast<int>(rng() % 17) - 8) / 4;
      m->reg[2][r][k] = v;
      constants[static_cast<size_t>(4 * r + k)] = fb(v);
    }
  FlowConstants flow{};
  for (uint32_t b = 0; b < 2; ++b) {
    flow.booleans[b] = draw(rng, 2);
    m->boolConst[b] = flow.booleans[b] != 0;
  }
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t v[4] = {1 + draw(rng, 3), 0, 1, 0};
    for (uint32_t k = 0; k < 4; ++k) {
      flow.integers[i][k] = v[k];
      m->intConst[i][k] = static_cast<int32_t>(v[k]);
    }
  }
  EXPECT_TRUE(zttest::tokenRun(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
  float colour[4];
  std::vector<uint32_t> words, before;
  compilePixelFlowAndRun(t, constants, flow, colour, &words);
  if (::testing::Test::HasFatalFailure()) return false;
  {
    const OptionsScope plain(gOptionsA & kExpandSubroutines);
    float unoptimised[4];
    compilePixelFlowAndRun(t, constants, flow, unoptimised, &before);
    *changedCode += before != words ? 1 : 0;
  }
  double scale = 1;
  for (uint32_t r = 0; r < 32; ++r)
    for (int k = 0; k < 4; ++k) scale += std::fabs(static_cast<double>(m->reg[0][r][k]));
  bool same = true;
  for (int k = 0; k < 4; ++k) {
    const float want = m->reg[8][0][k], got = colour[k];
    const bool equal = want == got || (std::isnan(want) && std::isnan(got)) ||
                       std::fabs(static_cast<double>(want) - static_cast<double>(got)) <= scale * 0x1p-16;
    EXPECT_TRUE(equal) << "oC0." << "xyzw"[k] << ": " << got << ", the token program gives " << want;
    same = same && equal;
  }
  if (!same && std::getenv("ZT_SC_DIFF_DISASSEMBLE") != nullptr) {
    listWords("optimised:", words);
    for (int r = 0; r < 4; ++r)
      std::printf("c%d = (%g, %g, %g, %g)\n", r, m->reg[2][r][0], m->reg[2][r][1], m->reg[2][r][2], m->reg[2][r][3]);
    std::printf("b0 = %u, b1 = %u, i0.x = %u, i1.x = %u\n", flow.booleans[0], flow.booleans[1], flow.integers[0][0],
                flow.integers[1][0]);
  }
  return same;
}

// A pixel program whose predicate IF inside a rep has an else that reads
// what its then arm writes: c0 = (-1.5, 0.25, z, 0), c1 = (1.5, -0.25,
// -0.25, 2), c2 = (-0.75, -0.75, 2, -1.5), c3 = (-1, -0.5, -1.75, 1.5),
// i0 = 3 passes; mov r0-r3, c0-c3; dp3 r3, r2, r1; setp_le p0, r1.xwxy,
// c0.wxzy; if !p0.x; rep i0; setp_ge p0, c0.zzxw, r3.wxxz; if !p0.y; add
// r0, r1, c1; min r2, -r0, r3; else; min r1, r3, r1; max r1, r0.wwzz, r0;
// endif; endrep; setp_gt p0, r2.yyzx, c0.zwwx; setp_lt p0, r0.wxyy,
// r3.wzyz; endif; oC0 = r0 + r1 + r2 + r3. The binder copies r0 under the
// then arm's predicate; the else arm, which tests the same predicate
// register after it is inverted, reads r0 itself.
TEST(ScDifferential, AValueCopiedUnderAPredicateIfsThenArmIsReadItselfInTheElseArm) {
  const std::vector<uint32_t> kBody = {
      0x03000008, 0x800F0003, 0x80E40002, 0x80E40001, 0x0306005E, 0xB00F1000, 0x804C0001, 0xA0630000, 0x01000028,
      0xBD001000, 0x01000026, 0xF0E40000, 0x0303005E, 0xB00F1000, 0xA0CA0000, 0x80830003, 0x01000028, 0xBD551000,
      0x03000002, 0x800F0000, 0x80E40001, 0xA0E40001, 0x0300000A, 0x800F0002, 0x81E40000, 0x80E40003, 0x0000002A,
      0x0300000A, 0x800F0001, 0x80E40003, 0x80E40001, 0x0300000B, 0x800F0001, 0x80AF0000, 0x80E40000, 0x0000002B,
      0x00000027, 0x0301005E, 0xB00F1000, 0x80250002, 0xA03E0000, 0x0304005E, 0xB00F1000, 0x80530000, 0x809B0003,
      0x0000002B};
  struct Case {
    const char* name;
    float c0z;
    float colour[4];
  };
  const Case kCases[] = {
      {"c0.z = 1.75: the else arm runs in every pass", 1.75f, {-3.6875f, -1.6875f, 4.0625f, -1.1875f}},
      {"c0.z = -2: the then arm runs in every pass", -2, {0.0625f, -3.625f, -3.625f, 0.5625f}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> t = {0xFFFF0300};
    for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
    t.insert(t.end(), kBody.begin(), kBody.end());
    t.insert(t.end(), {0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,
                       0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0x800F0800, 0x80E40004, 0x0000FFFF});
    const float kConstants[16] = {-1.5f, 0.25f, c.c0z, 0,    1.5f, -0.25f, -0.25f, 2,
                                  -0.75f, -0.75f, 2,   -1.5f, -1,   -0.5f,  -1.75f, 1.5f};
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int k = 0; k < 16; ++k) constants[static_cast<size_t>(k)] = fb(kConstants[k]);
    FlowConstants flow{};
    flow.integers[0][0] = 3;
    flow.integers[0][2] = 1;
    float colour[4];
    std::vector<uint32_t> words;
    compilePixelFlowAndRun(t, constants, flow, colour, &words);
    EXPECT_EQ((std::vector<float>(colour, colour + 4)),
              (std::vector<float>{c.colour[0], c.colour[1], c.colour[2], c.colour[3]}));
  }
}

// Programs of logarithms and roots with the optimiser's passes (ZT_SC_OPT_OPTIONS_A and _B for others;
// ZT_SC_OPT_PROGRAMS and ZT_SC_OPT_SEED for other runs).
TEST(ScDifferential, LogarithmsAndRootsOfSumsAndProductsComputeWhatTheTokenInterpreterComputes) {
  const OptionsScope scope(fromEnvironment("ZT_SC_OPT_OPTIONS_A", kOptimiserPasses),
                           fromEnvironment("ZT_SC_OPT_OPTIONS_B", kCrossBlockPasses));
  const uint32_t programs = fromEnvironment("ZT_SC_OPT_PROGRAMS", 200);
  std::mt19937 rng(fromEnvironment("ZT_SC_OPT_SEED", 140) + 4);
  uint32_t agreed = 0;
  for (uint32_t n = 0; n < programs && !::testing::Test::HasFatalFailure(); ++n) {
    const std::vector<uint32_t> t = randomLogarithmProgram(rng);
    SCOPED_TRACE("program " + std::to_string(n) + ":" + hex(t));
    auto m = std::make_unique<zttest::TokenMachine>();
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int r = 0; r < 5; ++r)
      for (int k = 0; k < 4; ++k) {
        const int step = static_cast<int>(rng() % 16);
        const float v = static_cast<float>(rng() % 2 ? step + 1 : -(step + 1)) / 4;
        m->reg[2][r][k] = v;
        constants[static_cast<size_t>(4 * r + k)] = fb(v);
      }
    ASSERT_NO_FATAL_FAILURE(runBothAndCount(t, m.get(), constants, &agreed));
  }
  EXPECT_EQ(agreed, programs);
}

TEST(ScDifferential, TheOptimisersPassesKeepWhatRandomProgramsCompute) {
  const OptionsScope scope(fromEnvironment("ZT_SC_OPT_OPTIONS_A", kOptimiserPasses),
                           fromEnvironment("ZT_SC_OPT_OPTIONS_B", kCrossBlockPasses));
  const uint32_t programs = fromEnvironment("ZT_SC_OPT_PROGRAMS", 200);
  const uint32_t seed = fromEnvironment("ZT_SC_OPT_SEED", 138);
  // ZT_SC_OPT_WIDE=0 leaves the wide programs out (the later generators'
  // programs do not depend on them).
  if (fromEnvironment("ZT_SC_OPT_WIDE", 1) != 0) runWidePrograms(seed, programs, WideShape{12, 16, 40});
  if (::testing::Test::HasFailure()) return;
  std::mt19937 rng(seed + 1);
  uint32_t agreed = 0;
  for (uint32_t n = 0; n < programs && !::testing::Test::HasFatalFailure(); ++n) {
    const std::vector<uint32_t> t = randomConditionalProgram(rng);
    SCOPED_TRACE("conditional program " + std::to_string(n) + ":" + hex(t));
    Comparison result;
    compileRunCompare(t, rng, 4, false, &result);
    agreed += result.same ? 1 : 0;
  }
  EXPECT_EQ(agreed, programs);
  agreed = 0;
  for (uint32_t n = 0; n < programs && !::testing::Test::HasFatalFailure(); ++n) {
    const std::vector<uint32_t> t = randomRepeatingProgram(rng);
    SCOPED_TRACE("repeating program " + std::to_string(n) + ":" + hex(t));
    Comparison result;
    compileRunCompare(t, rng, 16, true, &result);
    agreed += result.same || result.roundingOnly ? 1 : 0;
  }
  EXPECT_EQ(agreed, programs);
  runCompositePrograms(seed + 2, static_cast<int>(programs));
  runSincosPrograms(seed + 3, static_cast<int>(programs));
  agreed = 0;
  uint32_t changedCode = 0;
  for (uint32_t n = 0; n < programs && !::testing::Test::HasFatalFailure(); ++n) {
    const std::vector<uint32_t> t = randomFlowProgram(rng);
    SCOPED_TRACE("flow program " + std::to_string(n) + ":" + hex(t));
    agreed += flowProgramAgrees(t, rng, &changedCode) ? 1 : 0;
  }
  EXPECT_EQ(agreed, programs);
  // The passes do change the code of these programs.
  if (gOptionsA != 0) EXPECT_GT(changedCode, 0u);
  std::printf("seed %u, options A 0x%x, B 0x%x: %u flow programs agree, the passes changed the code of %u\n", seed,
              gOptionsA, gOptionsB, agreed, changedCode);
}

// Vertex and pixel flow programs with breaks and comparisons, with and
// without the passes.
TEST(ScDifferential, ProgramsWithBreaksComputeWhatTheTokenInterpreterComputes) {
  const uint32_t programs = fromEnvironment("ZT_SC_OPT_PROGRAMS", 100);
  const uint32_t seed = fromEnvironment("ZT_SC_OPT_SEED", 143);
  // ZT_SC_PRED_PREDICATION=0 compiles with the branches kept, =1 with them
  // turned into predicates; without it the driver's switch stays as found.
  const PredicationScope predication(fromEnvironment("ZT_SC_PRED_PREDICATION", scPredicateBranchesSwitch));
  const struct {
    const char* what;
    uint32_t a, b;
  } runs[] = {{"without the passes", 0, 0},
              {"the cross-block pass alone", 0, fromEnvironment("ZT_SC_OPT_OPTIONS_B", kCrossBlockPasses)},
              {"every pass", fromEnvironment("ZT_SC_OPT_OPTIONS_A", kOptimiserPasses),
               fromEnvironment("ZT_SC_OPT_OPTIONS_B", kCrossBlockPasses)}};
  // ZT_SC_OPT_BREAK_RUNS picks runs: bit 3r for run r's vertex programs,
  // bit 3r + 1 for its pixel programs, bit 3r + 2 for its pixel programs
  // that compute with constants they define.
  const uint32_t picked = fromEnvironment("ZT_SC_OPT_BREAK_RUNS", 0x1FF);
  uint32_t index = 0;
  for (const auto& run : runs)
    for (const uint32_t shape : {0u, 1u, 2u}) {
      const bool pixel = shape != 0, known = shape == 2;
      if (!(picked >> index++ & 1)) continue;
      SCOPED_TRACE(std::string(run.what) +
                   (known ? ", pixel programs with defined constants" : pixel ? ", pixel programs" : ", vertex programs"));
      const OptionsScope scope(run.a, run.b);
      std::mt19937 rng(seed + shape);
      uint32_t agreed = 0, changedCode = 0;
      // ZT_SC_OPT_BREAK_ONLY=n runs program n alone, with the constants the
      // run gives it (the others are drawn, not run); ZT_SC_OPT_BREAK_TOKENS
      // then runs those hexadecimal words in its place.
      const uint32_t only = fromEnvironment("ZT_SC_OPT_BREAK_ONLY", ~0u);
      for (uint32_t n = 0; n < programs && !::testing::Test::HasFatalFailure(); ++n) {
        std::vector<uint32_t> t = randomBreakFlowProgram(rng, pixel, known);
        if (only != ~0u && n != only) {
          for (int k = 0; k < 20; ++k) rng();  // what the run draws for its constants
          ++agreed;
          continue;
        }
        if (const char* tokens = std::getenv("ZT_SC_OPT_BREAK_TOKENS"); tokens && only != ~0u) {
          t.clear();
          for (std::istringstream words(tokens); words >> std::hex;) {
            uint32_t w = 0;
            if (!(words >> w)) break;
            t.push_back(w);
          }
        }
        SCOPED_TRACE("break program " + std::to_string(n) + ":" + hex(t));
        agreed += (pixel ? pixelFlowProgramAgrees(t, rng, &changedCode) : flowProgramAgrees(t, rng, &changedCode)) ? 1 : 0;
      }
      EXPECT_EQ(agreed, programs);
      if (run.a != 0 || run.b != 0) EXPECT_GT(changedCode, 0u);
      std::printf("seed %u, options A 0x%x, B 0x%x, %s: %u programs with breaks agree, the passes changed the code of %u\n",
                  seed, gOptionsA, gOptionsB, known ? "pixel, defined constants" : pixel ? "pixel" : "vertex", agreed,
                  changedCode);
    }
}

// Flow programs compiled with their branches turned into predicated code
// (the driver's switch, which the compile road leaves off): each gives what
// the token program gives, with the constants its seed draws and
// subroutines expanded at their sites. The rows are programs that once
// went wrong: a loop's header and break predicate starting clear, an else
// arm sharing the class of code that also runs after a breakc, a second
// compare of one branch selecting the wrong constant component, a guard of
// an inverted and a plain predicate combined with an unset register, and a
// breakp's classes copied from the literal its branch compares with, and
// (with every pass) predicates set under a guard and read under it or
// ANDed with it, kept live up to their block's start, so that the
// predicate binder ran out of attempts. Then 100 vertex and 100 pixel
// programs with breaks of seed 143.
TEST(ScDifferential, BranchesTurnedIntoPredicatesComputeWhatTheTokenInterpreterComputes) {
  struct Row {
    const char* name;
    uint32_t seed, optionsA, optionsB;
    std::vector<uint32_t> tokens;
  };
  const Row kRows[] = {
      {"a loop whose breakc sits in the then arm of an if on b0 and whose else arm calls a subroutine on b1",
       156, 0, 0,
       {
        0xFFFE0201, 0x0200001B, 0xF0E40800, 0xF0E40001, 0x01000028, 0xE0E40800, 0x0204002D, 0xA0D30002,
        0xA0990002, 0x0000002A, 0x0200001A, 0xA0E41001, 0xE0E40801, 0x0000002B, 0x0000001D, 0x03000002,
        0x800F0004, 0x80E40000, 0x80E40001, 0x02000001, 0xC00F0000, 0x80E40004, 0x0100001E, 0xA0E41001,
        0x04000004, 0x800F0001, 0x80E40002, 0x807B0003, 0xA1FE0001, 0x0000001C, 0x0000FFFF,
       }},
      {"a pixel loop left by a breakc that compares two constant components",
       0, 0, 0,
       {
        0xFFFF0300, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x0200001B, 0xF0E40800, 0xF0E40001,
        0x0206002D, 0xA0AB0002, 0xA0970003, 0x0000001D, 0x02000001, 0x800F0800, 0x80E40004, 0x0000FFFF,
       }},
      {"a pixel rep loop with an if on b0 in the else arm of a predicate if",
       154, 0, 0,
       {
        0xFFFF0300, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x01000026, 0xF0E40000, 0x0305005E,
        0xB00F1000, 0x80B80002, 0x80880002, 0x01000028, 0xB0FF1000, 0x0000002A, 0x01000028, 0xE0E40800,
        0x03000009, 0x800F0001, 0xA1E40003, 0x81E40001, 0x0000002B, 0x0000002B, 0x00000027, 0x03000002,
        0x800F0004, 0x80E40000, 0x80E40001, 0x02000001, 0x800F0800, 0x80E40004, 0x0000FFFF,
       }},
      {"a rep loop left by a breakp, after an ifc holding an if on b0",
       154, 0, 0,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x01000026, 0xF0E40000, 0x02020029,
        0xA0C30000, 0x801F0002, 0x01000028, 0xE0E40800, 0x0000002B, 0x0000002B, 0x0303005E, 0xB00F1000,
        0xA0330000, 0xA08F0000, 0x01000060, 0xB0001000, 0x03000003, 0x800F0001, 0x80E40002, 0xA1E40000,
        0x00000027, 0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x02000001, 0xC00F0000, 0x80E40004,
        0x01000028, 0xBD001000, 0x0000002B, 0x0000FFFF,
       }},
      {"a pixel rep loop ended by a bare break, after an ifc, in the else arm of an if on b0 that holds",
       3,
       0,
       0,
       {
        0xFFFF0300, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x01000028, 0xE0E40800, 0x0000002A,
        0x01000026, 0xF0E40001, 0x02030029, 0xA0200001, 0x80FA0003, 0x0300000A, 0x800F0001, 0x81430000,
        0xA1E40003, 0x0000002B, 0x0000002C, 0x00000027, 0x0000002B, 0x03000002, 0x800F0004, 0x80E40000,
        0x80E40001, 0x02000001, 0x800F0800, 0x80E40004, 0x0000FFFF,
        }},
      {"two subroutines called on b1, each with predicate IFs two deep, with every pass",
       154,
       0x1022FC,
       0xA00,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x0200001A, 0xA0E41001, 0xE0E40801,
        0x0200001A, 0xA0E41002, 0xE0E40801, 0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x02000001,
        0xC00F0000, 0x80E40004, 0x0100001E, 0xA0E41001, 0x0305005E, 0xB00F1000, 0xA05A0000, 0xA03E0000,
        0x01000028, 0xB0551000, 0x01000028, 0xB0AA1000, 0x0300000B, 0x800F0001, 0xA0E40001, 0x80E40002,
        0x0000002B, 0x0000002B, 0x0000001C, 0x0100001E, 0xA0E41002, 0x0306005E, 0xB00F1000, 0xA0420000,
        0x80980001, 0x01000028, 0xB0FF1000, 0x0301005E, 0xB00F1000, 0xA0ED0000, 0xA0730003, 0x01000028,
        0xBDAA1000, 0x03000002, 0x800F0001, 0x80E40001, 0x80E40001, 0x0000002A, 0x03000005, 0x800F0000,
        0x80E40001, 0x80E40003, 0x0000002B, 0x0000002B, 0x0000001C, 0x0000FFFF,
       }},
      // mov r0, c0; mov r1, c1; rep i1; if b1; break; endif; if b1; call
      // l1; else; break; endif; endrep; oPos = r0 + r1; l1: sub r0, r0,
      // -c0. With b1 set the first break leaves, and the second if's then
      // class, written under the class of the code after the first if,
      // must not keep the 1 its register held (it ran the call: (-1.5,
      // 0.25, 3.25) for (0, 0, 1.5)).
      {"a rep loop left by a break on b1 before an if on b1 whose then arm calls and whose else arm breaks",
       1,
       0,
       0,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x01000026,
        0xF0E40001, 0x01000028, 0xE0E40801, 0x0000002C, 0x0000002B, 0x01000028, 0xE0E40801, 0x01000019,
        0xA0E41001, 0x0000002A, 0x0000002C, 0x0000002B, 0x00000027, 0x03000002, 0x800F0004, 0x80E40000,
        0x80E40001, 0x02000001, 0xC00F0000, 0x80E40004, 0x0000001C, 0x0100001E, 0xA0E41001, 0x03000003,
        0x800F0000, 0x80E40000, 0xA1E40000, 0x0000001C, 0x0000FFFF,
       }},
      // setp_ge p0, r3.wxxy, r0.zxxz; ifc_gt r3.wzzy, c3.yxwz; setp_le p0,
      // c3.xxzy, r2.zzxw; if p0.z; rep i1; endrep; else; add r3, -r0, r2;
      // endif; endif; oPos = r0 + r1 + r2 + r3. The else arm runs under
      // two guards combined before it; the rep's test leaves to it and
      // skipped the combination (r3 stayed c3: (-1.25, -5, -3, 2.25) for
      // (-1.5, -2.75, -3.5, -1.5)).
      {"an empty rep loop in the then arm of a predicate if inside an ifc, whose else arm writes",
       4,
       0,
       0,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x0303005E, 0xB00F1000, 0x80430003,
        0x80820000, 0x02010029, 0x806B0003, 0xA0B10003, 0x0306005E, 0xB00F1000, 0xA0600003, 0x80CA0002,
        0x01000028, 0xB0AA1000, 0x01000026, 0xF0E40001, 0x00000027, 0x0000002A, 0x03000002, 0x800F0003,
        0x81E40000, 0x80E40002, 0x0000002B, 0x0000002B, 0x03000002, 0x800F0004, 0x80E40000, 0x80E40001,
        0x03000002, 0x800F0005, 0x80E40002, 0x80E40003, 0x03000002, 0x800F0004, 0x80E40004, 0x80E40005,
        0x02000001, 0xC00F0000, 0x80E40004, 0x0000001C, 0x0000FFFF,
       }},
      // setp_le p0, r0.zxyz, r0.xzzz; loop aL, i1; if !p0.x; breakc_lt
      // c1.zyxz, r3.zzxy; endif; breakc_gt c2.wzxx, c2.xxxy; endloop; oC0 =
      // r0 + r1. The breakc in the if becomes a compare under the if's
      // test; where the test is clear it falls through, so the code after
      // the if still runs and counts the loop down (it ran without end).
      {"a pixel loop whose breakc sits in an if on !p0.x, followed by a breakc that does not hold",
       3,
       0,
       0,
       {
        0xFFFF0300, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0003, 0xA0E40003, 0x0306005E, 0xB00F1000, 0x80920000, 0x80A80000, 0x0200001B, 0xF0E40800,
        0xF0E40001, 0x01000028, 0xBD001000, 0x0204002D, 0xA0860001, 0x804A0003, 0x0000002B, 0x0201002D,
        0xA00B0002, 0xA0400002, 0x0000001D, 0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x02000001,
        0x800F0800, 0x80E40004, 0x0000001C, 0x0000FFFF,
       }},
      // mov r0, c0; mov r1, c1; mov r3, c3; setp_lt p0, r1.wxyy,
      // r1.zwwx; if !p0.x; endif; mul r2, c0, r3.wxwz; ifc_ge r3.ywww,
      // r1.zzzy; if p0.w; setp_lt p0, c0.wyxz, c0.wyyw; else; if b1; dp4
      // r3, c2.wxzw, c1; endif; setp_ge p0, r2.w, r0.xyxz; callnz l2,
      // p0.z; endif; setp_ge p0, r0.xyxx, r1.zxzw; if !p0.x; min r0, c3,
      // c2.zzwx; dp3 r3, c1, r0; endif; endif; oPos = r0 + r1; l2: max r0,
      // c3.zyww, c2.wwzy; mad r1, c1, r3, c3.zwwx. The copies and NOTs of
      // the IF tests inside the ifc go to one predicate register again and
      // again; written under the ifc's class, each kept the one before live
      // across it, and the binder read a stale copy ((-3.5, 0.75, -2.25,
      // -1.5) for (-3.0625, -0.5625, 0, 1.625)).
      {"predicate IFs inside an ifc, one calling a subroutine on p0.z, after an empty if on !p0.x",
       10,
       0,
       0,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0003, 0xA0E40003, 0x0304005E, 0xB00F1000, 0x80530001, 0x803E0001, 0x01000028, 0xBD001000,
        0x0000002B, 0x03000005, 0x800F0002, 0xA0E40000, 0x80B30003, 0x02030029, 0x80FD0003, 0x806A0001,
        0x01000028, 0xB0FF1000, 0x0304005E, 0xB00F1000, 0xA0870000, 0xA0D70000, 0x0000002A, 0x01000028,
        0xE0E40801, 0x03000009, 0x800F0003, 0xA0E30002, 0xA0E40001, 0x0000002B, 0x0303005E, 0xB00F1000,
        0x80FF0002, 0x80840000, 0x0200001A, 0xA0E41002, 0xB0AA1000, 0x0000002B, 0x0303005E, 0xB00F1000,
        0x80040000, 0x80E20001, 0x01000028, 0xBD001000, 0x0300000A, 0x800F0000, 0xA0E40003, 0xA03A0002,
        0x03000008, 0x800F0003, 0xA0E40001, 0x80E40000, 0x0000002B, 0x0000002B, 0x03000002, 0x800F0004,
        0x80E40000, 0x80E40001, 0x02000001, 0xC00F0000, 0x80E40004, 0x0000001C, 0x0100001E, 0xA0E41002,
        0x0300000B, 0x800F0000, 0xA0F60003, 0xA06F0002, 0x04000004, 0x800F0001, 0xA0E40001, 0x80E40003,
        0xA03E0003, 0x0000001C, 0x0000FFFF,
       }},
      // mov r0-r3, c0-c3; rep i0; setp_ne p0, c3.wzzz, c3.yyyw; if p0.y;
      // break; else; if b0; break; endif; endif; mad r3, c0, r1, r3;
      // endrep; oPos = r0 + r1 + r2 + r3. The mad's class is decided by two
      // branches in the else arm; where the first break is taken neither
      // runs, and the class kept the 1 the loop's header started with (the
      // mad ran once: (-0.625, -1.25, 7, 3.75) for (-1, -3.75, 5, 2.75)).
      {"a rep loop whose predicate if breaks in the then arm and on b0 in the else arm",
       0,
       0,
       0,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x01000026, 0xF0E40000, 0x0305005E,
        0xB00F1000, 0xA0AB0003, 0xA0D50003, 0x01000028, 0xB0551000, 0x0000002C, 0x0000002A, 0x01000028,
        0xE0E40800, 0x0000002C, 0x0000002B, 0x0000002B, 0x04000004, 0x800F0003, 0xA0E40000, 0x80E40001,
        0x80E40003, 0x00000027, 0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x03000002, 0x800F0005,
        0x80E40002, 0x80E40003, 0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0xC00F0000,
        0x80E40004, 0x0000FFFF,
       }},
      // defi i0, 0, 0, 1, 0; defi i1, 0, 0, 1, 0; mov r1, c1; mov r2, c2;
      // if b1; rep i0; add r2, r1, r2; endrep; else; add r2, r1, r2;
      // endif; mov oPos, r2. The rep's exit at the end of the then arm
      // jumped past the else arm; its loop instruction leaves at once at a
      // count of 0, where b1 is clear too, and the else arm never ran
      // ((0, 1.5, 0.25, -1.75) for (-1.75, 1, 1.5, -0.75)).
      {"a rep of count 0 ending the then arm of an if whose else arm adds", 154, 0, 0,
       {
        0xFFFE0200, 0x05000030, 0xF00F0000, 0x00000000, 0x00000000, 0x00000001, 0x00000000, 0x05000030,
        0xF00F0001, 0x00000000, 0x00000000, 0x00000001, 0x00000000, 0x02000001, 0x800F0001, 0xA0E40001,
        0x02000001, 0x800F0002, 0xA0E40002, 0x01000028, 0xE0E40801, 0x01000026, 0xF0E40000, 0x03000002,
        0x800F0002, 0x80E40001, 0x80E40002, 0x00000027, 0x0000002A, 0x03000002, 0x800F0002, 0x80E40001,
        0x80E40002, 0x0000002B, 0x02000001, 0xC00F0000, 0x80E40002, 0x0000FFFF,
       }},
      // defi i0, 3, 0, 1, 0; defi i1, 3, 0, 1, 0; mov r0-r3, c0-c3; if b1;
      // else; rep i0; add r0, r0, c2; endrep; endif; mov oPos, r0. The rep
      // in the else arm repeats while b1's class is clear; tested at its
      // end (A 0x40000), its compare ran where the class was set, under
      // the class itself: the loop ended after one turn, or never.
      {"a rep of a known count in an else arm, tested at its end", 154, 0x40000, 0,
       {
        0xFFFE0200, 0x05000030, 0xF00F0000, 0x00000003, 0x00000000, 0x00000001, 0x00000000, 0x05000030,
        0xF00F0001, 0x00000003, 0x00000000, 0x00000001, 0x00000000, 0x02000001, 0x800F0000, 0xA0E40000,
        0x02000001, 0x800F0001, 0xA0E40001, 0x02000001, 0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003,
        0xA0E40003, 0x01000028, 0xE0E40801, 0x0000002A, 0x01000026, 0xF0E40000, 0x03000002, 0x800F0000,
        0x80E40000, 0xA0E40002, 0x00000027, 0x0000002B, 0x02000001, 0xC00F0000, 0x80E40000, 0x0000FFFF,
       }},
      // The same with rep i0; add r0, r0, c1; endrep in the then arm too:
      // the then arm's loop, tested at its end, leaves into the else arm,
      // not past it (the edge its loop instruction had).
      {"reps of a known count in both arms, tested at their ends", 154, 0x40000, 0,
       {
        0xFFFE0200, 0x05000030, 0xF00F0000, 0x00000003, 0x00000000, 0x00000001, 0x00000000, 0x05000030,
        0xF00F0001, 0x00000003, 0x00000000, 0x00000001, 0x00000000, 0x02000001, 0x800F0000, 0xA0E40000,
        0x02000001, 0x800F0001, 0xA0E40001, 0x02000001, 0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003,
        0xA0E40003, 0x01000028, 0xE0E40801, 0x01000026, 0xF0E40000, 0x03000002, 0x800F0000, 0x80E40000,
        0xA0E40001, 0x00000027, 0x0000002A, 0x01000026, 0xF0E40000, 0x03000002, 0x800F0000, 0x80E40000,
        0xA0E40002, 0x00000027, 0x0000002B, 0x02000001, 0xC00F0000, 0x80E40000, 0x0000FFFF,
       }},
      // def c4, NaN, 0, 0, 0; mov r1, c4; mov r0, c0; then for gt, ge, lt
      // and le in turn: ifc_<order> r1.x, c0.x; mov r0.<x, y, z, w>, c1;
      // else; mov r0.<same>, c2; endif; mov oC0, r0. Every order is false
      // on NaN: each else arm runs. The branch over a then arm jumps on
      // the opposite order, also false on NaN; the then arm's class is the
      // opposite of the branch's test, the order itself.
      {"float orders on NaN take their else arms", 154, 0, 0,
       {
        0xFFFF0300, 0x05000051, 0xA00F0004, 0x7FC00000, 0x00000000, 0x00000000, 0x00000000, 0x02000001,
        0x800F0001, 0xA0E40004, 0x02000001, 0x800F0000, 0xA0E40000, 0x02010029, 0x80000001, 0xA0000000,
        0x02000001, 0x80010000, 0xA0E40001, 0x0000002A, 0x02000001, 0x80010000, 0xA0E40002, 0x0000002B,
        0x02030029, 0x80000001, 0xA0000000, 0x02000001, 0x80020000, 0xA0E40001, 0x0000002A, 0x02000001,
        0x80020000, 0xA0E40002, 0x0000002B, 0x02040029, 0x80000001, 0xA0000000, 0x02000001, 0x80040000,
        0xA0E40001, 0x0000002A, 0x02000001, 0x80040000, 0xA0E40002, 0x0000002B, 0x02060029, 0x80000001,
        0xA0000000, 0x02000001, 0x80080000, 0xA0E40001, 0x0000002A, 0x02000001, 0x80080000, 0xA0E40002,
        0x0000002B, 0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF,
       }},
      // mov r0, c0; mov r1, c1; loop aL, i0; break; endloop; add r4, r0,
      // r1; mov oPos, r4. The body always leaves, so the loop's end goes
      // with the unreachable code; once the blocks were built again the
      // code after the loop sat in the loop and ran under its break
      // predicate, which the break cleared ((0, 0, 0, 0) for (-1.75,
      // -3.25, 3, 2.5)).
      {"a loop whose body always breaks, with every pass",
       0,
       0x22FC,
       0xA00,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x0200001B,
        0xF0E40800, 0xF0E40000, 0x0000002C, 0x0000001D, 0x03000002, 0x800F0004, 0x80E40000, 0x80E40001,
        0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF,
       }},
      // mov r0, c0; mov r1, c1; mul r3, c1, c2; add r0, r0, r3; rep i0;
      // ifc_gt c2.x, c2.y; if b0; mov r2, c3; endif; endif; sub r1, r2,
      // -c0; endrep; oPos = r0 + r1. r2 is written only under both tests
      // and has no write before the loop; with b0 clear it is never
      // written and reads 0. The guarded write ended r2's value, which was
      // then not live above it nor around the loop, and r2 shared the
      // registers of r3 before the loop ((1.75, 0, 10, 6.25) for (0.25,
      // -1, 6, 4.25)).
      {"a rep loop reading a register written only under an if on b0 in an ifc, after values that die before it",
       0,
       0,
       0,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x03000005,
        0x800F0003, 0xA0E40001, 0xA0E40002, 0x03000002, 0x800F0000, 0x80E40000, 0x80E40003, 0x01000026,
        0xF0E40000, 0x02010029, 0xA0000002, 0xA0550002, 0x01000028, 0xE0E40800, 0x02000001, 0x800F0002,
        0xA0E40003, 0x0000002B, 0x0000002B, 0x03000003, 0x800F0001, 0x80E40002, 0xA1E40000, 0x00000027,
        0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF,
       }},
      // mov r0, c0; mov r1, c1; rep i0; mul r3, r1, c2; ifc_lt r1.x,
      // c3.x; mov r2, r3; endif; add r1, r2, c0; endrep; oPos = r0 + r1.
      // With c1.x = 1.5, c3.x = -1 the ifc fails in the first pass (r2
      // reads 0), holds in the second and fails in the third, where r2
      // still holds the second pass's r3: (-1.875, 0.3125, 7, 0). The
      // guarded write's value was live only from it to the add, so r3 took
      // its registers ((-1.875, 0.75, 8.25, -3)).
      {"a rep loop reading a register that an ifc on a value of the loop writes in some passes only",
       1,
       0,
       0,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x01000026,
        0xF0E40000, 0x03000005, 0x800F0003, 0x80E40001, 0xA0E40002, 0x02040029, 0x80000001, 0xA0000003,
        0x02000001, 0x800F0002, 0x80E40003, 0x0000002B, 0x03000002, 0x800F0001, 0x80E40002, 0xA0E40000,
        0x00000027, 0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x02000001, 0xC00F0000, 0x80E40004,
        0x0000FFFF,
       }},
      // The same with a mad r5, c1, c2, c3 added to r0 before the loop and
      // an if b0 around the mov, with every pass.
      {"a rep loop reading a register written in some passes under an if on b0 in an ifc, with every pass",
       1,
       0x1022FC,
       0xA00,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x04000004,
        0x800F0005, 0xA0E40001, 0xA0E40002, 0xA0E40003, 0x03000002, 0x800F0000, 0x80E40000, 0x80E40005,
        0x01000026, 0xF0E40000, 0x03000005, 0x800F0003, 0x80E40001, 0xA0E40002, 0x02040029, 0x80000001,
        0xA0000003, 0x01000028, 0xE0E40800, 0x02000001, 0x800F0002, 0x80E40003, 0x0000002B, 0x0000002B,
        0x03000002, 0x800F0001, 0x80E40002, 0xA0E40000, 0x00000027, 0x03000002, 0x800F0004, 0x80E40000,
        0x80E40001, 0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF,
       }},
      // Pixel program 228 of predicate seed 155, shrunk: mov r0-r3, c0-c3;
      // setp_gt p0, c0, c1; if b1 { if p0.w { setp_lt p0; if p0.w { mul
      // r1; mul r1 } } setp_gt p0; callnz l1, !p0.w } else { if !p0.x { max
      // r0; dp3 r1; sub r2; setp_gt p0; if p0.z { max r1 } setp_gt p0;
      // callnz l2, !p0.y } } mul r0, c1, r1; add r4, r0, r1; mov oC0, r4;
      // l1: setp_ge p0; callnz l2, p0.w; l2: sub r1, c2, -c0. With every
      // guarded temporary kept live up to the program's start the schedule
      // left only reloads to colour at one point; they got no predicate
      // number and no failure, read predicate 0, and the unguarded words
      // after them did not run ((-0.75, -2, 1e-45, 3) for (0.75, 2, 6,
      // 0.75)).
      {"pixel program 228 of predicate seed 155, with the redundancy and value passes",
       0,
       0x4C,
       0,
       {
        0xFFFF0300, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x0301005E, 0xB00F1000, 0xA0E40000,
        0xA0E40001, 0x01000028, 0xE0E40801, 0x01000028, 0xB0FF1000, 0x0304005E, 0xB00F1000, 0x80770000,
        0x80960003, 0x01000028, 0xB0FF1000, 0x03000005, 0x800F0001, 0xA0E40003, 0xA0E40002, 0x03000005,
        0x800F0001, 0x802D0001, 0xA0720001, 0x0000002B, 0x0000002B, 0x0301005E, 0xB00F1000, 0xA0160000,
        0xA02B0002, 0x0200001A, 0xA0E41001, 0xBDFF1000, 0x0000002A, 0x01000028, 0xBD001000, 0x0300000B,
        0x800F0000, 0x80D60000, 0xA0E40001, 0x03000008, 0x800F0001, 0xA0E40003, 0xA0CF0000, 0x03000003,
        0x800F0002, 0x81E40000, 0xA0E40001, 0x0301005E, 0xB00F1000, 0xA09E0000, 0xA0D10000, 0x01000028,
        0xB0AA1000, 0x0300000B, 0x800F0001, 0x80E40003, 0x81E40003, 0x0000002B, 0x0301005E, 0xB00F1000,
        0x80300001, 0x806B0001, 0x0200001A, 0xA0E41002, 0xBD551000, 0x0000002B, 0x0000002B, 0x03000005,
        0x800F0000, 0xA0E40001, 0x80E40001, 0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x02000001,
        0x800F0800, 0x80E40004, 0x0100001E, 0xA0E41001, 0x0303005E, 0xB00F1000, 0x80DA0000, 0x801E0000,
        0x0200001A, 0xA0E41002, 0xB0FF1000, 0x0000001C, 0x0100001E, 0xA0E41002, 0x03000003, 0x800F0001,
        0xA0E40002, 0xA1E40000, 0x0000001C, 0x0000FFFF,
       }},
      // Vertex programs 782 and 422 of predicate seed 154, shrunk (a setp
      // of p0 added after the first moves so that no predicate is read
      // unwritten), with every pass: the same schedule change and binding
      // as pixel 228 computed wrong values.
      {"vertex program 782 of predicate seed 154, with every pass",
       0,
       0x1022FC,
       0xA00,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x0301005E, 0xB00F1000, 0xA0E40000,
        0xA0E40001, 0x01000028, 0xE0E40800, 0x0000002A, 0x0302005E, 0xB00F1000, 0xA0EF0001, 0xA0B10002,
        0x01000028, 0xB0AA1000, 0x0303005E, 0xB00F1000, 0xA0BB0002, 0x80FB0000, 0x01000028, 0xB0551000,
        0x03000003, 0x800F0003, 0xA16C0003, 0xA0E40000, 0x03000009, 0x800F0000, 0x80E40003, 0xA1030002,
        0x03000009, 0x800F0001, 0xA1C20003, 0x80E40003, 0x0000002A, 0x03000002, 0x800F0003, 0x80E40003,
        0x81220002, 0x0000002B, 0x0000002A, 0x0305005E, 0xB00F1000, 0xA0E90003, 0xA0910002, 0x01000028,
        0xB0FF1000, 0x03000002, 0x800F0002, 0xA1E40001, 0xA0E40003, 0x0000002A, 0x04000004, 0x800F0000,
        0x80FF0003, 0x803D0000, 0xA0CC0003, 0x03000003, 0x800F0002, 0xA1E40000, 0xA0E40001, 0x0300000B,
        0x800F0003, 0x80660002, 0x80E40003, 0x02000001, 0x800F0001, 0x80E40003, 0x03000008, 0x800F0000,
        0xA0EB0001, 0xA02B0001, 0x0000002B, 0x01000019, 0xA0E41002, 0x0000002B, 0x0304005E, 0xB00F1000,
        0x80180003, 0x80220002, 0x0200001A, 0xA0E41003, 0xB0FF1000, 0x0000002B, 0x0304005E, 0xB00F1000,
        0x80140000, 0xA0A70002, 0x01000028, 0xBDFF1000, 0x0306005E, 0xB00F1000, 0x80940003, 0xA0000002,
        0x01000028, 0xBD001000, 0x02010029, 0x809C0002, 0xA0260003, 0x03000008, 0x800F0000, 0xA0E40000,
        0xA0C10000, 0x03000003, 0x800F0003, 0xA1E40000, 0xA0E40000, 0x03000009, 0x800F0001, 0xA02A0003,
        0x80E40003, 0x04000004, 0x800F0002, 0xA0D40003, 0x80E40000, 0xA0E40003, 0x0300000B, 0x800F0002,
        0xA0E40000, 0x80E40003, 0x0000002B, 0x0000002B, 0x0000002A, 0x02000001, 0x800F0002, 0xA07F0000,
        0x0000002B, 0x03000003, 0x800F0001, 0x80B20001, 0x80520002, 0x03000002, 0x800F0004, 0x80E40000,
        0x80E40001, 0x03000002, 0x800F0005, 0x80E40002, 0x80E40003, 0x03000002, 0x800F0004, 0x80E40004,
        0x80E40005, 0x02000001, 0xC00F0000, 0x80E40004, 0x0000001C, 0x0100001E, 0xA0E41001, 0x03000002,
        0x800F0002, 0xA0E40002, 0xA0E40003, 0x0300000B, 0x800F0001, 0x80BA0001, 0x80760002, 0x0300000B,
        0x800F0000, 0xA0E40000, 0x80440002, 0x0000001C, 0x0100001E, 0xA0E41002, 0x03000002, 0x800F0003,
        0xA0D10002, 0xA0E40001, 0x03000002, 0x800F0002, 0x80EF0000, 0x80E40002, 0x03000003, 0x800F0001,
        0x80E40002, 0xA0E40000, 0x03000003, 0x800F0002, 0xA0830000, 0x80E40001, 0x0300000A, 0x800F0003,
        0x80E40002, 0x80E40002, 0x0000001C, 0x0100001E, 0xA0E41003, 0x0301005E, 0xB00F1000, 0xA02F0000,
        0xA0310001, 0x01000028, 0xBD551000, 0x03000005, 0x800F0001, 0x80E40002, 0x80E40000, 0x03000005,
        0x800F0002, 0xA0F20001, 0x80B90002, 0x03000008, 0x800F0001, 0xA0E40003, 0xA1E40000, 0x0000002A,
        0x03000003, 0x800F0003, 0x80E40002, 0x806B0000, 0x0300000B, 0x800F0003, 0x81E40003, 0x81E40002,
        0x0000002B, 0x0000001C, 0x0000FFFF,
       }},
      {"vertex program 422 of predicate seed 154, with every pass",
       0,
       0x1022FC,
       0xA00,
       {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x0301005E, 0xB00F1000, 0xA0E40000,
        0xA0E40001, 0x03000003, 0x800F0003, 0x808D0000, 0x81B90002, 0x03000008, 0x800F0003, 0xA0E40002,
        0x80E40000, 0x03000008, 0x800F0001, 0xA0700001, 0xA0E40001, 0x01000028, 0xE0E40801, 0x0305005E,
        0xB00F1000, 0x80B30002, 0x80060002, 0x01000028, 0xBD551000, 0x03000005, 0x800F0000, 0xA0E40000,
        0xA0E40002, 0x03000002, 0x800F0001, 0x80E40001, 0x80F40000, 0x03000005, 0x800F0002, 0xA0E40000,
        0x80240000, 0x04000004, 0x800F0000, 0xA0080000, 0xA0E40000, 0x80E40002, 0x03000009, 0x800F0000,
        0x80E40003, 0x80E40002, 0x0300000B, 0x800F0001, 0xA0E40002, 0x80E40003, 0x0300000A, 0x800F0002,
        0xA0E40001, 0x806A0003, 0x03000002, 0x800F0000, 0xA06E0001, 0x80E40002, 0x03000002, 0x800F0000,
        0xA0990002, 0x81E40003, 0x03000003, 0x800F0000, 0x80E40002, 0xA0E40002, 0x0000002B, 0x03000008,
        0x800F0002, 0xA1E40002, 0xA1E40003, 0x03000002, 0x800F0002, 0xA0E40003, 0xA0E40003, 0x03000008,
        0x800F0003, 0x80E40000, 0x81E40002, 0x0000002A, 0x01000028, 0xE0E40801, 0x02030029, 0xA0B20003,
        0x80960001, 0x03000009, 0x800F0003, 0xA1E40001, 0x81E40001, 0x0000002B, 0x0000002B, 0x0305005E,
        0xB00F1000, 0xA0F20000, 0xA05C0002, 0x0200001A, 0xA0E41001, 0xBD001000, 0x0000002B, 0x01000028,
        0xE0E40801, 0x0000002A, 0x01000028, 0xE0E40801, 0x01000028, 0xE0E40801, 0x03000008, 0x800F0000,
        0xA0E40001, 0xA0E40003, 0x0000002A, 0x03000002, 0x800F0000, 0xA0E40000, 0x81E40003, 0x03000002,
        0x800F0000, 0xA0E40000, 0x80E40002, 0x0000002B, 0x0000002A, 0x01000028, 0xE0E40800, 0x03000003,
        0x800F0002, 0x81E40003, 0x81E40001, 0x02000001, 0x800F0000, 0xA0E40000, 0x0300000A, 0x800F0003,
        0xA1E40003, 0xA0E40000, 0x0000002A, 0x03000008, 0x800F0000, 0x80E40003, 0x80E40002, 0x03000008,
        0x800F0000, 0xA1A60000, 0xA0E40002, 0x0300000B, 0x800F0002, 0x80E40000, 0x80E40000, 0x0300000B,
        0x800F0000, 0xA0E40003, 0xA0E40003, 0x0300000B, 0x800F0002, 0x80E40002, 0x80E40000, 0x0000002B,
        0x0000002B, 0x0306005E, 0xB00F1000, 0x807B0003, 0x808E0001, 0x01000028, 0xB0551000, 0x0302005E,
        0xB00F1000, 0xA0170000, 0xA0FB0003, 0x01000028, 0xB0FF1000, 0x03000002, 0x800F0002, 0xA0E50000,
        0xA10D0003, 0x03000005, 0x800F0002, 0xA0E40003, 0x80240003, 0x02000001, 0x800F0000, 0x80E40000,
        0x02000001, 0x800F0002, 0xA0E40000, 0x02000001, 0x800F0003, 0xA14F0000, 0x0000002A, 0x0300000A,
        0x800F0000, 0x80040001, 0x81E40000, 0x0300000B, 0x800F0003, 0x80E40001, 0x802E0003, 0x03000008,
        0x800F0002, 0xA0E40002, 0x80E40000, 0x03000005, 0x800F0003, 0xA0E40003, 0xA0E40002, 0x04000004,
        0x800F0000, 0xA0E40003, 0x81E40002, 0xA0E40003, 0x0000002B, 0x0303005E, 0xB00F1000, 0x80DC0000,
        0xA02E0000, 0x0200001A, 0xA0E41002, 0xBD551000, 0x0000002A, 0x03000005, 0x800F0002, 0xA0E40000,
        0xA0E40002, 0x03000003, 0x800F0003, 0x80E40003, 0x80E40000, 0x0000002B, 0x0000002B, 0x02060029,
        0xA0990000, 0xA0060001, 0x0303005E, 0xB00F1000, 0x80C00000, 0x803E0001, 0x01000028, 0xBD551000,
        0x04000004, 0x800F0000, 0x80E40000, 0xA0E40002, 0x81CC0000, 0x02010029, 0x803A0000, 0xA0130002,
        0x03000008, 0x800F0001, 0xA0E40003, 0xA0E40001, 0x04000004, 0x800F0001, 0x80E40000, 0xA0E40000,
        0x80070001, 0x0300000A, 0x800F0003, 0x80E40002, 0x81E40000, 0x0300000B, 0x800F0001, 0xA0E40000,
        0xA0E40002, 0x0300000A, 0x800F0002, 0x80E40003, 0xA0E40001, 0x0000002B, 0x0000002B, 0x0000002B,
        0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,
        0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0xC00F0000, 0x80E40004, 0x0000001C,
        0x0100001E, 0xA0E41001, 0x0301005E, 0xB00F1000, 0xA0F60002, 0x80F60003, 0x01000028, 0xBD001000,
        0x03000009, 0x800F0000, 0xA1E40002, 0x80110003, 0x03000005, 0x800F0003, 0x80080001, 0xA0E40000,
        0x03000003, 0x800F0002, 0x81E40000, 0xA0E40003, 0x0000002A, 0x0300000B, 0x800F0000, 0x80E40000,
        0xA00A0001, 0x0300000B, 0x800F0001, 0x81E40000, 0xA0820003, 0x03000005, 0x800F0003, 0xA0EC0000,
        0xA0E40003, 0x0000002B, 0x0000001C, 0x0100001E, 0xA0E41002, 0x0300000B, 0x800F0003, 0x80100000,
        0xA0E40003, 0x04000004, 0x800F0000, 0xA06E0000, 0xA0E40001, 0xA0E40001, 0x03000003, 0x800F0003,
        0xA1E40001, 0x80850003, 0x0000001C, 0x0000FFFF,
       }},
  };
  const PredicationScope on(1);
  const OptionsScope scope(kExpandSubroutines);
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    const OptionsScope rowScope(r.optionsA | kExpandSubroutines, r.optionsB);
    std::mt19937 rng(r.seed);
    uint32_t changedCode = 0, counts[2] = {};
    const bool defined = definedCounts(r.tokens, counts);
    EXPECT_TRUE((r.tokens[0] >> 16) == 0xFFFF ? pixelFlowProgramAgrees(r.tokens, rng, &changedCode)
                                               : flowProgramAgrees(r.tokens, rng, &changedCode, defined ? counts : nullptr));
  }
  for (const bool pixel : {false, true}) {
    SCOPED_TRACE(pixel ? "pixel programs with breaks" : "vertex programs with breaks");
    std::mt19937 rng(143 + (pixel ? 1 : 0));
    uint32_t agreed = 0, changedCode = 0;
    for (uint32_t n = 0; n < 100 && !::testing::Test::HasFatalFailure(); ++n) {
      const std::vector<uint32_t> t = randomBreakFlowProgram(rng, pixel, false);
      SCOPED_TRACE("break program " + std::to_string(n) + ":" + hex(t));
      agreed += (pixel ? pixelFlowProgramAgrees(t, rng, &changedCode) : flowProgramAgrees(t, rng, &changedCode)) ? 1 : 0;
    }
    EXPECT_EQ(agreed, 100u);
  }
}

// A subroutine compiles only expanded at its call sites (option word A
// 0x100000, one RET, and (records - 1) x sites at most 20 when it has more
// than one site); a program whose subroutine stays a function is refused
// where the compile would summarise its functions. c0 = (1, 2, 3, 4), c1 =
// (0.5, 0.25, -1, 2); mov r0, c0; setp_lt p0, c0, c1.w (x alone holds);
// call l1; the second call; mov oPos, r0; ret; label l1; n x add r0, r0,
// c1; ret.
TEST(ScDifferential, ASubroutineRunsExpandedAtItsCallSitesAndIsRefusedWhereItStaysAFunction) {
  const uint32_t kCallnzB0[] = {0x0200001A, 0xA0E41001, 0xE0E40800};
  const uint32_t kCallnzP0y[] = {0x0200001A, 0xA0E41001, 0xB0551000};
  const uint32_t kCallnzNotP0y[] = {0x0200001A, 0xA0E41001, 0xBD551000};
  const uint32_t kCallnzP0x[] = {0x0200001A, 0xA0E41001, 0xB0001000};
  struct Case {
    const char* name;
    const uint32_t* second;
    uint32_t adds, optionsA, b0;
    int32_t result;
    float position[4];
  };
  const Case kCases[] = {
      {"3 records at two sites, b0 set: both calls run", kCallnzB0, 1, 0x100000, 1, 0, {2, 2.5f, 1, 8}},
      {"3 records at two sites, b0 clear: the callnz does not run", kCallnzB0, 1, 0x100000, 0, 0, {1.5f, 2.25f, 2, 6}},
      {"callnz on p0.y, which is clear", kCallnzP0y, 1, 0x100000, 1, 0, {1.5f, 2.25f, 2, 6}},
      {"callnz on !p0.y", kCallnzNotP0y, 1, 0x100000, 1, 0, {2, 2.5f, 1, 8}},
      {"callnz on p0.x, which holds, with every pass", kCallnzP0x, 1, 0x1022FC, 0, 0, {2, 2.5f, 1, 8}},
      {"11 records at two sites: 10 x 2 = 20", kCallnzB0, 9, 0x100000, 1, 0, {10, 6.5f, -15, 40}},
      {"11 records at two sites with every pass", kCallnzB0, 9, 0x1022FC, 1, 0, {10, 6.5f, -15, 40}},
      {"12 records at two sites: 11 x 2 = 22 > 20, refused", kCallnzB0, 10, 0x100000, 1,
       static_cast<int32_t>(0x8007000E), {}},
      {"expansion off: refused", kCallnzB0, 1, 0x22FC, 1, static_cast<int32_t>(0x8007000E), {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> t = {0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000,  // mov r0, c0
                               0x0304005E, 0xB00F1000, 0xA0E40000, 0xA0FF0001,  // setp_lt p0, c0, c1.w
                               0x01000019, 0xA0E41001};                         // call l1
    t.insert(t.end(), c.second, c.second + 3);
    t.insert(t.end(), {0x02000001, 0xC00F0000, 0x80E40000, 0x0000001C, 0x0100001E, 0xA0E41001});
    for (uint32_t n = 0; n < c.adds; ++n) t.insert(t.end(), {0x03000002, 0x800F0000, 0x80E40000, 0xA0E40001});
    t.insert(t.end(), {0x0000001C, 0x0000FFFF});
    const OptionsScope scope(c.optionsA);
    if (c.result != 0) {
      ScTestHost host;
      host.options.optionsA = c.optionsA;
      host.options.vertexIntConstants = 16;
      ScCompileInput input{};
      input.options = &host.options;
      input.tokens = t.data();
      input.tokenCount = static_cast<uint32_t>(t.size());
      input.result = &host.result;
      ScCompileState state{};
      scResetPassStubs();
      EXPECT_EQ(scCompileShader(&input, &state), c.result);
      const std::vector<std::string> log(scPassStubs.log, scPassStubs.log + scPassStubs.logCount);
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back(), "scSummariseFunctions");
      host.releaseOutputs(&state);
      continue;
    }
    const float kConstants[8] = {1, 2, 3, 4, 0.5f, 0.25f, -1, 2};
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int k = 0; k < 8; ++k) constants[static_cast<size_t>(k)] = fb(kConstants[k]);
    FlowConstants flow{};
    flow.booleans[0] = c.b0;
    float position[4];
    std::vector<uint32_t> words;
    compileFlowAndRun(t, 0, constants, flow, position, &words);
    EXPECT_EQ((std::vector<float>(position, position + 4)),
              (std::vector<float>{c.position[0], c.position[1], c.position[2], c.position[3]}));
  }
}

// Vertex and pixel flow programs whose branches also test the predicate
// register (setp, then if p0.c or if !p0.c, with or without else, nested
// in each other and in the other blocks and loops), without the passes and
// with every pass: each gives what the token program gives. 100 programs of
// seed 154 by default; ZT_SC_PRED_PROGRAMS and ZT_SC_PRED_SEED ask for
// other runs, ZT_SC_OPT_OPTIONS_A and _B for other passes. The loops are
// also left by breakp, and by break and breakc in the arms of predicate
// IFs, unless ZT_SC_PRED_BREAKP=0; the programs call subroutines (call,
// callnz on b0/b1 and on [!]p0.c, subroutines calling others), expanded
// at their sites in every run, unless ZT_SC_PRED_CALLS=0.
TEST(ScDifferential, ProgramsThatBranchOnPredicatesComputeWhatTheTokenInterpreterComputes) {
  const uint32_t programs = fromEnvironment("ZT_SC_PRED_PROGRAMS", 100);
  const uint32_t seed = fromEnvironment("ZT_SC_PRED_SEED", 154);
  gPredicateBreaks = fromEnvironment("ZT_SC_PRED_BREAKP", 1) != 0;
  const bool calls = fromEnvironment("ZT_SC_PRED_CALLS", 1) != 0;
  // ZT_SC_PRED_PREDICATION=0 compiles with the branches kept, =1 with them
  // turned into predicates; without it the driver's switch stays as found.
  const PredicationScope predication(fromEnvironment("ZT_SC_PRED_PREDICATION", scPredicateBranchesSwitch));
  // ZT_SC_PRED_TOKENS runs the one program its hexadecimal words give (the
  // constants from the seed) with option words ZT_SC_OPT_OPTIONS_A and _B,
  // subroutines expanded as in the runs.
  if (const char* tokens = std::getenv("ZT_SC_PRED_TOKENS")) {
    std::vector<uint32_t> t;
    for (std::istringstream words(tokens); words >> std::hex;) {
      uint32_t w = 0;
      if (!(words >> w)) break;
      t.push_back(w);
    }
    const OptionsScope scope(fromEnvironment("ZT_SC_OPT_OPTIONS_A", 0) | kExpandSubroutines,
                             fromEnvironment("ZT_SC_OPT_OPTIONS_B", 0));
    // ZT_SC_PRED_TOKEN_SEEDS tries that many seeds from ZT_SC_PRED_SEED on
    // and stops at the first whose constants make the program differ.
    const uint32_t seeds = fromEnvironment("ZT_SC_PRED_TOKEN_SEEDS", 1);
    uint32_t counts[2] = {};
    const bool defined = definedCounts(t, counts);
    bool same = true;
    uint32_t s = seed;
    for (; s < seed + seeds && same; ++s) {
      std::mt19937 rng(s);
      uint32_t changedCode = 0;
      same = (t[0] >> 16) == 0xFFFF ? pixelFlowProgramAgrees(t, rng, &changedCode)
                                    : flowProgramAgrees(t, rng, &changedCode, defined ? counts : nullptr);
    }
    if (same) std::printf("the program agrees\n");
    else std::printf("the program differs with seed %u\n", s - 1);
    return;
  }
  const struct {
    const char* what;
    uint32_t a, b;
  } runs[] = {{"without the passes", kExpandSubroutines, 0},
              {"every pass", fromEnvironment("ZT_SC_OPT_OPTIONS_A", kOptimiserPasses) | kExpandSubroutines,
               fromEnvironment("ZT_SC_OPT_OPTIONS_B", kCrossBlockPasses)}};
  // ZT_SC_PRED_RUNS picks runs: bit 2r for run r's vertex programs, bit
  // 2r + 1 for its pixel programs.
  const uint32_t picked = fromEnvironment("ZT_SC_PRED_RUNS", 0xF);
  uint32_t index = 0;
  for (const auto& run : runs)
    for (const bool pixel : {false, true}) {
      if (!(picked >> index++ & 1)) continue;
      SCOPED_TRACE(std::string(run.what) + (pixel ? ", pixel programs" : ", vertex programs"));
      const OptionsScope scope(run.a, run.b);
      std::mt19937 rng(seed + (pixel ? 1 : 0));
      uint32_t agreed = 0, changedCode = 0, withPredicates = 0, withBreakp = 0, withCalls = 0;
      for (uint32_t n = 0; n < programs && !::testing::Test::HasFatalFailure(); ++n) {
        const std::vector<uint32_t> t = randomBreakFlowProgram(rng, pixel, false, true, calls);
        withPredicates += std::find(t.begin(), t.end(), 0xB00F1000u) != t.end() ? 1 : 0;
        withBreakp += std::find(t.begin(), t.end(), 0x01000060u) != t.end() ? 1 : 0;
        withCalls += std::find(t.begin(), t.end(), 0x0100001Eu) != t.end() ? 1 : 0;
        SCOPED_TRACE("predicate program " + std::to_string(n) + ":" + hex(t));
        agreed += (pixel ? pixelFlowProgramAgrees(t, rng, &changedCode) : flowProgramAgrees(t, rng, &changedCode)) ? 1 : 0;
      }
      EXPECT_EQ(agreed, programs);
      // The generator reaches both forms, and the passes change the code.
      EXPECT_GT(withPredicates, programs / 2);
      if (gPredicateBreaks) EXPECT_GT(withBreakp, 0u);
      if (calls) EXPECT_GT(withCalls, programs / 4);
      if ((run.a & ~kExpandSubroutines) != 0 || run.b != 0) EXPECT_GT(changedCode, 0u);
      std::printf("seed %u, options A 0x%x, B 0x%x, %s: %u programs agree (%u with setp, %u with breakp, %u with "
                  "calls), the passes changed the code of %u\n",
                  seed, gOptionsA, gOptionsB, pixel ? "pixel" : "vertex", agreed, withPredicates, withBreakp,
                  withCalls, changedCode);
    }
}

// With component merging (option word A 0x800) the compiler folds runs of
// one operation on consecutive components into one word of several
// components; the core computes each of them. c0 = (1, 2, 3, 4), c1 = (0.5,
// 0.25, -1, 2), c2 = (10, 20, 30, 40), c3 = (-3, -5, -7, -9); each program
// ends with mov oPos, r<last>.
TEST(ScDifferential, ComponentRunsMergedIntoOneWordComputeEveryComponent) {
  struct Case {
    const char* name;
    std::vector<uint32_t> body;
    float position[4];
  };
  const Case kCases[] = {
      {"mov r0-r3, c0-c3; add r4, r0, r1; add r5, r2, r3; add r4, r4, r5",
       {0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001, 0x800F0002, 0xA0E40002,
        0x02000001, 0x800F0003, 0xA0E40003, 0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x03000002, 0x800F0005,
        0x80E40002, 0x80E40003, 0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0xC00F0000, 0x80E40004},
       {8.5f, 17.25f, 25, 37}},
      {"mov r0, c0; mov r1, c1; mul r2, r0, r1; mad r3, r2, r0, c2",
       {0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x03000005, 0x800F0002, 0x80E40000,
        0x80E40001, 0x04000004, 0x800F0003, 0x80E40002, 0x80E40000, 0xA0E40002, 0x02000001, 0xC00F0000, 0x80E40003},
       {10.5f, 21, 21, 72}},
      {"add r0.xy, c0, c1; mov r0.zw, c2.zwxy; mul r1, r0.yxwz, c3",
       {0x03000002, 0x80030000, 0xA0E40000, 0xA0E40001, 0x02000001, 0x800C0000, 0xA04E0002, 0x03000005, 0x800F0001,
        0x80B10000, 0xA0E40003, 0x02000001, 0xC00F0001, 0x80E40001},
       {-6.75f, -7.5f, -140, -90}},
  };
  std::vector<uint32_t> floats(ztplat::kShaderRegisterWords, 0);
  const float kConstants[16] = {1, 2, 3, 4, 0.5f, 0.25f, -1, 2, 10, 20, 30, 40, -3, -5, -7, -9};
  for (int k = 0; k < 16; ++k) floats[static_cast<size_t>(k)] = fb(kConstants[k]);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> t = {0xFFFE0200};
    t.insert(t.end(), c.body.begin(), c.body.end());
    t.push_back(0x0000FFFF);
    for (const uint32_t a : {0x800u, 0u}) {
      const OptionsScope scope(a);
      float position[4];
      std::vector<uint32_t> words;
      compileFlowAndRun(t, 0, floats, FlowConstants{}, position, &words);
      uint32_t merged = 0;
      for (size_t i = 0; i + 1 < words.size(); i += 2) {
        char line[160];
        ztplat::shaderDisassemble(words[i], words[i + 1], ztplat::kShaderScalar, line, sizeof line);
        merged += std::strstr(line, "components)") != nullptr ? 1 : 0;
      }
      // Merging folds some of the runs (which ones is the compiler's
      // choice); without it every word computes one component.
      if (a) EXPECT_GT(merged, 0u);
      else EXPECT_EQ(merged, 0u);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(position[k], c.position[k]) << "options A 0x" << std::hex << a << ", " << k;
      if (std::getenv("ZT_SC_DIFF_DISASSEMBLE")) listWords("words:", words);
    }
  }
}

// Runs the binder pulls apart again: a group of merged components that
// cannot be placed whole is expanded into one instruction per component,
// and every instruction that reads or writes its values several components
// at once must be expanded with it. A range split for a read by a word of
// several components leaves that word's other components with their own
// ranges, so the word is expanded at the split; and a word of several
// components that writes the split range in a later component ends the
// reads the copy takes. Every instruction an expansion makes runs under
// the guard of the word it came from; and a range's binding rewrites a
// source of its register only where that source's run reaches it. c0 =
// (1, 2, 3, 4), c1 = (0.5, 0.25, -1, 2), c2 = (10, 20, 30, 40), c3 = (-3,
// -5, -7, -9), i0 = (2, 0, 1, 0), b0 clear, b1 set.
TEST(ScDifferential, MergedComponentsTheBinderExpandsAgainComputeWhatTheTokenProgramComputes) {
  struct Case {
    const char* name;
    uint32_t a, b;
    std::vector<uint32_t> tokens;
    float result[4];
  };
  const Case kCases[] = {
      {"a merged add reads a value the loop writes one component at a time", 0x800, 0,
       {0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0002, 0xA0E40002, 0x01000026,
        0xF0E40000, 0x0302005E, 0xB00F1000, 0x803E0002, 0x80600000, 0x02030029, 0x80630000, 0x80F30003,
        0x04000004, 0x800F0000, 0x80EE0000, 0xA1E40002, 0xA1E40002, 0x03000002, 0x800F0003, 0x80E40000,
        0xA0E40003, 0x0000002B, 0x04000004, 0x800F0000, 0xA0E40002, 0x80E40000, 0xA0E40002, 0x00000027,
        0x0300000B, 0x800F0002, 0x80E40002, 0x81E40000, 0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,
        0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF},
       {3847, 39475, 106943, 318151}},
      {"the members of an expanded group are chosen again", 0x8CC, 0x200,
       {0xFFFF0300, 0x03000009, 0x800F0003, 0xA0700000, 0xA0E40002, 0x02000001, 0x800F0003, 0x80450003,
        0x03000005, 0x800F0000, 0xA0320002, 0xA0E40002, 0x01000028, 0xE0E40801, 0x03000002, 0x800F0002,
        0x81E40000, 0xA0570002, 0x03000002, 0x800F0002, 0x80E40002, 0xA0E40002, 0x04000004, 0x800F0000,
        0x80720000, 0xA0550004, 0x81E40002, 0x0300000A, 0x800F0001, 0xA0E40003, 0x80E40001, 0x0000002B,
        0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x02000001, 0x800F0800, 0x80E40004, 0x0000FFFF},
       {247, 155, 1143, 331}},
      {"a split moves r0.w, not the r0.x a merged add reads beside it", 0x840, 0x200,
       {0xFFFF0300, 0x0200001B, 0xF0E40800, 0xF0E40000, 0x02000001, 0x800F0000, 0xA0E40002, 0x0000001D,
        0x03000003, 0x800F0002, 0x80E40001, 0xA0E40003, 0x03000009, 0x800F0003, 0xA0E40003, 0xA1ED0000,
        0x0200001B, 0xF0E40800, 0xF0E40000, 0x03000003, 0x800F0002, 0x803F0000, 0x80E40003, 0x0000001D,
        0x02020029, 0xA0390002, 0x80510000, 0x0000002B, 0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,
        0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0x800F0800, 0x80E40004, 0x0000FFFF},
       {40, 40, 40, 10}},
      {"a merged move under p1 writes the split value again", 0x100800, 0,
       {0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0002, 0xA0E40002, 0x03000003,
        0x800F0001, 0x80E40000, 0x80E40002, 0x0300000B, 0x800F0003, 0xA07C0003, 0xA1440000, 0x0302005E,
        0xB00F1000, 0x80A70002, 0x80040002, 0x01000028, 0xBDAA1000, 0x03000005, 0x800F0000, 0x80030000,
        0x80E40001, 0x0000002B, 0x04000004, 0x800F0002, 0x80E40000, 0x80BF0003, 0xA0E40003, 0x03000002,
        0x800F0005, 0x80E40002, 0x80E40003, 0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001,
        0xC00F0000, 0x80E40004, 0x0000FFFF},
       {68, 29, 46, 25}},
      {"a split for a merged word's read ended the compile with 0x80004005", 0x800, 0,
       {0xFFFF0300, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x03000008,
        0x800F0002, 0x80E40003, 0xA0E40000, 0x01000028, 0xE0E40800, 0x0000002A, 0x03000002, 0x800F0000,
        0x81E40002, 0x80E40001, 0x03000005, 0x800F0003, 0xA0E40003, 0xA0E40000, 0x03000003, 0x800F0001,
        0x81640003, 0x81E40000, 0x0300000B, 0x800F0003, 0x81E40002, 0xA0E40000, 0x01000028, 0xE0E40800,
        0x03000002, 0x800F0001, 0x80E40001, 0x80D80003, 0x0000002A, 0x04000004, 0x800F0003, 0xA0E40000,
        0xA0B60002, 0x81E40003, 0x02010029, 0xA08A0001, 0x80A30001, 0x04000004, 0x800F0003, 0x80710001,
        0x80FA0000, 0x80E40001, 0x02000001, 0x800F0002, 0x80340000, 0x0000002B, 0x0000002B, 0x0000002B,
        0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,
        0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0x800F0800, 0x80E40004, 0x0000FFFF},
       {33, 48.5f, 136, 130}},
      {"a merged add under p1 expanded at a split runs under p1 in every component", 0x800, 0,
       {0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x04000004, 0x800F0002, 0xA0E40001,
        0xA0BA0000, 0x80E40001, 0x0300000B, 0x800F0003, 0x80E40000, 0x80380000, 0x02050029, 0xA0740001,
        0xA0900001, 0x03000002, 0x800F0003, 0x80880001, 0x808B0003, 0x0000002B, 0x0306005E, 0xB00F1000,
        0xA0990001, 0x802E0003, 0x01000028, 0xBDAA1000, 0x03000002, 0x800F0003, 0x80E40002, 0x80E40001,
        0x0000002B, 0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x03000002, 0x800F0005, 0x80E40002,
        0x80E40003, 0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0xC00F0000, 0x80E40004,
        0x0000FFFF},
       {4.5f, 6.25f, 1, 18}},
      {"sub r1, -r1, r1.zwwz merged over x and y: binding r1.x leaves the run from r1.z alone", 0x800, 0,
       {0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x04000004, 0x800F0001, 0x80E40002,
        0xA1E40002, 0xA0690002, 0x03000003, 0x800F0001, 0x81E40001, 0x80BE0001, 0x03000002, 0x800F0004,
        0x80E40000, 0x80E40001, 0x03000002, 0x800F0005, 0x80E40002, 0x80E40003, 0x03000002, 0x800F0004,
        0x80E40004, 0x80E40005, 0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF},
       {958, 1967, 2476, 2485}},
  };
  std::vector<uint32_t> floats(ztplat::kShaderRegisterWords, 0);
  const float kConstants[16] = {1, 2, 3, 4, 0.5f, 0.25f, -1, 2, 10, 20, 30, 40, -3, -5, -7, -9};
  for (int k = 0; k < 16; ++k) floats[static_cast<size_t>(k)] = fb(kConstants[k]);
  FlowConstants flow{};
  flow.booleans[1] = 1;
  flow.integers[0][0] = 2;
  flow.integers[0][2] = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const OptionsScope scope(c.a, c.b);
    float result[4];
    std::vector<uint32_t> words;
    if ((c.tokens[0] >> 16) == 0xFFFF)
      compilePixelFlowAndRun(c.tokens, floats, flow, result, &words);
    else
      compileFlowAndRun(c.tokens, 0, floats, flow, result, &words);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(result[k], c.result[k]) << k;
    if (std::getenv("ZT_SC_DIFF_DISASSEMBLE")) listWords("words:", words);
  }
}

// Pixel programs whose loop is left by a break to a self-move after the
// loop (the removal of redundant moves takes it out before the passes), with
// the redundancy passes that build the blocks again: the break leaves to
// the instruction after the move. c0 = (1, 2, 3, 4), c1 = (0.5, 0.25, -1,
// 2), c2 = (10, 2, 3, 40), c3 = (-3, -5, -7, -9); b0 set, b1 clear; i0 =
// i1 = (2, 0, 1, 0).
// - mul r2, c0, c2.xyyz; if b0; loop aL, i0; break; endloop; mov r2, r2;
//   endif; oC0 = r0 + r1 + r2 + r3: the break jumped out of the program
//   (A 0x48), and with value optimisation (A 0x58) a component of oC0 was
//   left without its output.
// - setp_ge p0, c0.ywww, c2.yzzx; if p0.z; call l1; endif; if b1; else;
//   rep i1; breakp p0.z; endrep; mov r3, r3; endif; oC0 = r4 + r2 + r3;
//   ret; l1: if !p0.x; dp3 r3, -r3.yzxy, r3; else; mov r2, c2; endif; ret:
//   oC0 was 0 (A 0x48 with the subroutine expanded).
TEST(ScDifferential, ABreakToAMoveRemovedBeforeTheRedundancyPassesLeavesToTheInstructionAfterIt) {
  struct Case {
    const char* name;
    uint32_t a;
    std::vector<uint32_t> tokens;
    float result[4];
  };
  const Case kCases[] = {
      {"loop, break under if b0, A 0x58", 0x58,
       {0xFFFF0300, 0x03000005, 0x800F0002, 0xA0E40000, 0xA0940002, 0x01000028, 0xE0E40800, 0x0200001B,
        0xF0E40800, 0xF0E40000, 0x0000002C, 0x0000001D, 0x02000001, 0x800F0002, 0x80E40002, 0x0000002B,
        0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,
        0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0x800F0800, 0x80E40004, 0x0000FFFF},
       {10, 4, 6, 12}},
      {"loop, break under if b0, A 0x48", 0x48,
       {0xFFFF0300, 0x03000005, 0x800F0002, 0xA0E40000, 0xA0940002, 0x01000028, 0xE0E40800, 0x0200001B,
        0xF0E40800, 0xF0E40000, 0x0000002C, 0x0000001D, 0x02000001, 0x800F0002, 0x80E40002, 0x0000002B,
        0x03000002, 0x800F0004, 0x80E40000, 0x80E40001, 0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,
        0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0x800F0800, 0x80E40004, 0x0000FFFF},
       {10, 4, 6, 12}},
      {"rep, breakp in an else arm, a subroutine, A 0x100048", 0x100048,
       {0xFFFF0300, 0x0303005E, 0xB00F1000, 0xA0FD0000, 0xA0290002, 0x01000028, 0xB0AA1000, 0x01000019,
        0xA0E41001, 0x0000002B, 0x01000028, 0xE0E40801, 0x0000002A, 0x01000026, 0xF0E40001, 0x01000060,
        0xB0AA1000, 0x00000027, 0x02000001, 0x800F0003, 0x80E40003, 0x0000002B, 0x03000002, 0x800F0005,
        0x80E40002, 0x80E40003, 0x03000002, 0x800F0004, 0x80E40004, 0x80E40005, 0x02000001, 0x800F0800,
        0x80E40004, 0x0000001C, 0x0100001E, 0xA0E41001, 0x01000028, 0xBD001000, 0x03000008, 0x800F0003,
        0x81490003, 0x80E40003, 0x0000002A, 0x02000001, 0x800F0002, 0xA0E40002, 0x0000002B, 0x0000001C,
        0x0000FFFF},
       {10, 2, 3, 40}},
  };
  std::vector<uint32_t> floats(ztplat::kShaderRegisterWords, 0);
  const float kConstants[16] = {1, 2, 3, 4, 0.5f, 0.25f, -1, 2, 10, 2, 3, 40, -3, -5, -7, -9};
  for (int k = 0; k < 16; ++k) floats[static_cast<size_t>(k)] = fb(kConstants[k]);
  FlowConstants flow{};
  flow.booleans[0] = 1;
  for (uint32_t i = 0; i < 2; ++i) {
    flow.integers[i][0] = 2;
    flow.integers[i][2] = 1;
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const OptionsScope scope(c.a);
    float result[4];
    std::vector<uint32_t> words;
    compilePixelFlowAndRun(c.tokens, floats, flow, result, &words);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(result[k], c.result[k]) << k;
    if (std::getenv("ZT_SC_DIFF_DISASSEMBLE")) listWords("words:", words);
  }
}

// A merged move and min under p1 are expanded into one instruction per
// component, each guarded by the predicate register p1 was bound to; p1 is
// written again before the arm of the else reads the same values. The
// split copy made for a read of the then arm must not take the reads of
// the else arm. c0 = (2, 2, -1.25, -1), c1 = (-1, -0.75, -1, 1.25), c2 =
// (1.25, 1.75, -1.75, 0.5), c3 = (-1.5, -1.25, -1.75, 0), b0 set, i0 = 3.
TEST(ScDifferential, ASplitCopyUnderABoundPredicateRegisterIsNotReadOnceTheRegisterIsWrittenAgain) {
  const std::vector<uint32_t> tokens = {
      0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
      0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x03000005, 0x800F0002, 0xA0E40000,
      0xA0E40000, 0x01000026, 0xF0E40000, 0x0301005E, 0xB00F1000, 0x80C80002, 0x80290000, 0x01000028,
      0xBDFF1000, 0x01000028, 0xB0FF1000, 0x0300000A, 0x800F0002, 0x80410003, 0x81E40000, 0x0000002A,
      0x03000008, 0x800F0002, 0x81E40000, 0x80E40003, 0x02000001, 0x800F0002, 0x80E40000, 0x0000002B,
      0x02000001, 0x800F0001, 0xA0E40000, 0x0000002A, 0x0000002B, 0x00000027, 0x03000002, 0x800F0004,
      0x80E40000, 0x80E40001, 0x03000002, 0x800F0005, 0x80E40002, 0x80E40003, 0x03000002, 0x800F0004,
      0x80E40004, 0x80E40005, 0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF};
  std::vector<uint32_t> floats(ztplat::kShaderRegisterWords, 0);
  const float kConstants[16] = {2,     2,     -1.25f, -1,     -1,    -0.75f, -1,    1.25f,
                                1.25f, 1.75f, -1.75f, 0.5f, -1.5f, -1.25f, -1.75f, 0};
  for (int k = 0; k < 16; ++k) floats[static_cast<size_t>(k)] = fb(kConstants[k]);
  FlowConstants flow{};
  flow.booleans[0] = 1;
  for (uint32_t i = 0; i < 2; ++i) {
    flow.integers[i][0] = 3;
    flow.integers[i][2] = 1;
  }
  const OptionsScope scope(0x800);
  float position[4];
  std::vector<uint32_t> words;
  compileFlowAndRun(tokens, 0, floats, flow, position, &words);
  EXPECT_EQ((std::vector<float>(position, position + 4)), (std::vector<float>{4.5f, 4.75f, -5.5f, -3}));
  if (std::getenv("ZT_SC_DIFF_DISASSEMBLE")) listWords("words:", words);
}

// Predicate programs whose compile runs short of registers, with the
// passes that lengthen their live ranges: each compiles and gives what the
// token program gives on the constants of its seed.
// - Loop bodies with a predicate IF and else beside an ifc, renaming with
//   copy propagation or with redundancy elimination: a value split for the
//   lanes of its reads under one guard kept the pairings of its reads under
//   the other, and the split copy could place itself nowhere (the compile
//   ended with 0x8007000E).
// - Nested predicate IFs that set p0 again, renaming with redundancy
//   elimination: two predicates spilled in two attempts were reloaded into
//   one code, so the AND of the else read one of them twice.
TEST(ScDifferential, PredicateProgramsShortOfRegistersCompileAndComputeWhatTheTokenProgramComputes) {
  const std::vector<uint32_t> kSplitUnderTwoGuards = {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x01000028, 0xE0E40801, 0x0300000B,
        0x800F0003, 0x807A0003, 0x81E40001, 0x03000002, 0x800F0001, 0x81620003, 0x80E40002, 0x0000002B,
        0x02030029, 0xA0530003, 0xA01B0000, 0x0200001B, 0xF0E40800, 0xF0E40000, 0x0303005E, 0xB00F1000,
        0x80B50003, 0xA0090000, 0x01000028, 0xB0FF1000, 0x03000002, 0x800F0001, 0x80FD0003, 0xA0E40000,
        0x0300000B, 0x800F0002, 0x80E40001, 0x80E40003, 0x0000002A, 0x03000009, 0x800F0003, 0x81D50001,
        0x80270002, 0x0000002B, 0x0000001D, 0x0000002B, 0x03000002, 0x800F0004, 0x80E40000, 0x80E40001,
        0x03000002, 0x800F0005, 0x80E40002, 0x80E40003, 0x03000002, 0x800F0004, 0x80E40004, 0x80E40005,
        0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF};
  const std::vector<uint32_t> kTwoSpillAttempts = {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x0306005E, 0xB00F1000, 0xA0F60001,
        0x80650003, 0x01000028, 0xB0001000, 0x03000003, 0x800F0003, 0xA0E40002, 0xA0E40003, 0x03000008,
        0x800F0001, 0x80E40003, 0x80E40000, 0x02000001, 0x800F0003, 0xA0E40000, 0x0000002A, 0x0304005E,
        0xB00F1000, 0x80C00002, 0xA0D20001, 0x01000028, 0xB0551000, 0x0302005E, 0xB00F1000, 0xA0F60000,
        0xA0AF0002, 0x01000028, 0xB0551000, 0x03000002, 0x800F0000, 0x80E40001, 0x810A0001, 0x0000002B,
        0x0302005E, 0xB00F1000, 0x80570003, 0x807B0001, 0x01000028, 0xB0001000, 0x0000002B, 0x0000002A,
        0x0301005E, 0xB00F1000, 0xA0CC0003, 0x80A00003, 0x01000028, 0xB0FF1000, 0x03000008, 0x800F0001,
        0xA0E40000, 0x80E40001, 0x04000004, 0x800F0002, 0x80E40001, 0xA0E40002, 0xA0E40001, 0x0300000A,
        0x800F0000, 0xA0AC0002, 0xA0BF0003, 0x0000002B, 0x0000002B, 0x0000002B, 0x02000001, 0xC00F0000,
        0x80E40000, 0x0000FFFF};
  // Predicate IFs nested three deep in both arms of an if !p0.z, each arm
  // setting p0 again: with the predicates renamed, more than ten of them
  // are live at once and go packed into one register, among them NOTs of
  // predicates (NOR words), whose other 31 bits must not reach the other
  // predicates' bits (with renaming and dead code the x, z and w of the sum
  // came out 0, 1.5 and 2 where the token program gives 2, -0.6875 and
  // 2.375).
  const std::vector<uint32_t> kNotsPackedWithOtherPredicates = {
        0xFFFE0201, 0x02000001, 0x800F0000, 0xA0E40000, 0x02000001, 0x800F0001, 0xA0E40001, 0x02000001,
        0x800F0002, 0xA0E40002, 0x02000001, 0x800F0003, 0xA0E40003, 0x0306005E, 0xB00F1000, 0xA0E90001,
        0x808F0001, 0x01000028, 0xBDAA1000, 0x0303005E, 0xB00F1000, 0xA09B0002, 0xA06B0000, 0x01000028,
        0xBD001000, 0x0303005E, 0xB00F1000, 0x804D0003, 0x80000000, 0x01000028, 0xBD001000, 0x03000003,
        0x800F0000, 0xA0E40001, 0xA0E40002, 0x0300000A, 0x800F0000, 0xA0E40000, 0xA0250003, 0x03000008,
        0x800F0000, 0x80E40002, 0xA1E40003, 0x0000002B, 0x0301005E, 0xB00F1000, 0x80070003, 0xA0460000,
        0x01000028, 0xB0001000, 0x03000002, 0x800F0002, 0x801C0000, 0xA02F0000, 0x03000009, 0x800F0003,
        0x80E40002, 0x818A0002, 0x0000002A, 0x0000002B, 0x0000002B, 0x0000002A, 0x0306005E, 0xB00F1000,
        0x803D0000, 0xA0880003, 0x01000028, 0xBD001000, 0x0305005E, 0xB00F1000, 0x80770001, 0xA09E0001,
        0x01000028, 0xBDAA1000, 0x0000002B, 0x01000028, 0xBD551000, 0x0000002A, 0x0000002B, 0x0000002B,
        0x04000004, 0x800F0000, 0xA0E40003, 0xA05F0002, 0x80E40003, 0x0000002B, 0x0306005E, 0xB00F1000,
        0xA02C0001, 0xA01B0003, 0x01000028, 0xB0001000, 0x0000002B, 0x03000002, 0x800F0004, 0x80E40000,
        0x80E40001, 0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF};
  const struct {
    const char* name;
    const std::vector<uint32_t>* tokens;
    uint32_t optionsA, seed;
  } kCases[] = {
      {"a split under two guards, renaming and copy propagation", &kSplitUnderTwoGuards, 0x84, 1},
      {"a split under two guards, renaming and redundancy elimination", &kSplitUnderTwoGuards, 0x44, 1},
      {"two predicates spilled in two attempts", &kTwoSpillAttempts, 0x44, 5},
      {"NOTs packed with other predicates, renaming and dead code", &kNotsPackedWithOtherPredicates, 0x14, 1},
      {"NOTs packed with other predicates, renaming and redundancy elimination", &kNotsPackedWithOtherPredicates,
       0x44, 1},
      {"NOTs packed with other predicates, the three together", &kNotsPackedWithOtherPredicates, 0x54, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const OptionsScope scope(c.optionsA);
    std::mt19937 rng(c.seed);
    uint32_t changedCode = 0;
    EXPECT_TRUE(flowProgramAgrees(*c.tokens, rng, &changedCode));
    EXPECT_EQ(changedCode, 1u);
  }
}

// Inside an if b, an if b or ifc whose one arm sets r_a to 0 (c4.x) and
// whose other arm computes and sets r_a to a constant register, then code
// after the join that multiplies with r_a and ends where the outer block
// ends: the cross-block pass copies that code into the zero arm.
void zeroArmPiece(std::mt19937& rng, std::vector<uint32_t>* t) {
  const uint32_t a = draw(rng, 4);
  t->insert(t->end(), {0x01000028, 0xE0E40800 | draw(rng, 2)});  // if b0 / b1
  if (draw(rng, 2)) {
    t->insert(t->end(), {0x01000028, 0xE0E40800 | draw(rng, 2)});  // if b0 / b1
  } else {
    t->push_back(0x02000029 | (1 + draw(rng, 6)) << 16);  // ifc
    t->push_back(0x80000000 | draw(rng, 256) << 16 | draw(rng, 4));
    t->push_back(0xA0000000 | draw(rng, 256) << 16 | draw(rng, 4));
  }
  const bool thenZero = draw(rng, 2) != 0;
  auto zero = [&] { t->insert(t->end(), {0x02000001, 0x800F0000 | a, 0xA0000004}); };  // mov r_a, c4.xxxx
  auto other = [&] {
    flowStraight(rng, t);
    t->insert(t->end(), {0x02000001, 0x800F0000 | a, 0xA0E40000 | draw(rng, 4)});  // mov r_a, c_n
  };
  if (thenZero) zero(); else other();
  t->push_back(0x0000002A);  // else
  if (thenZero) other(); else zero();
  t->push_back(0x0000002B);
  const uint32_t b = draw(rng, 4);
  t->insert(t->end(), {0x03000005, 0x800F0000 | b, 0x80E40000 | a, 0x80E40000 | draw(rng, 4)});  // mul r_b, r_a, r_x
  knownConstantArithmetic(rng, t);
  t->push_back(0x0000002B);
}

// ps_3_0 defining c4, with one to three zero-arm branches, writing oC0.
std::vector<uint32_t> randomZeroArmProgram(std::mt19937& rng) {
  std::vector<uint32_t> t = {0xFFFF0300u};
  t.insert(t.end(), std::begin(kKnownConstants), std::end(kKnownConstants));
  for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
  for (uint32_t n = 1 + draw(rng, 3); n-- > 0;) {
    zeroArmPiece(rng, &t);
    if (draw(rng, 2)) flowStraight(rng, &t);
  }
  t.insert(t.end(), {0x03000002, 0x800F0004, 0x80E40000, 0x80E40001,    // add r4, r0, r1
                     0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,    // add r5, r2, r3
                     0x03000002, 0x800F0004, 0x80E40004, 0x80E40005,    // add r4, r4, r5
                     0x02000001, 0x800F0800u, 0x80E40004, 0x0000FFFF});
  return t;
}

// The join blocks of these programs are duplicated (the code differs from
// the compile without join-block duplication), and what they compute stays.
TEST(ScDifferential, ProgramsWhoseJoinBlocksAreDuplicatedComputeWhatTheTokenInterpreterComputes) {
  const uint32_t programs = fromEnvironment("ZT_SC_OPT_PROGRAMS", 100);
  const uint32_t seed = fromEnvironment("ZT_SC_OPT_SEED", 205);
  for (const uint32_t a : {0u, kOptimiserPasses}) {
    SCOPED_TRACE(a ? "every pass" : "the cross-block pass alone");
    {
      std::mt19937 rng(seed);
      uint32_t agreed = 0, changedCode = 0, duplicated = 0;
      for (uint32_t n = 0; n < programs && !::testing::Test::HasFatalFailure(); ++n) {
        const std::vector<uint32_t> t = randomZeroArmProgram(rng);
        SCOPED_TRACE("zero-arm program " + std::to_string(n) + ":" + hex(t));
        std::vector<uint32_t> words[2];
        for (const uint32_t b : {0u, 1u}) {
          const OptionsScope scope(a, b ? kCrossBlockPasses : kCrossBlockPasses & ~kScOptionBDuplicateJoins);
          const std::vector<uint32_t> none(ztplat::kShaderRegisterWords, 0);
          float out[4];
          compilePixelFlowAndRun(t, none, FlowConstants{}, out, &words[b]);
        }
        duplicated += words[0] != words[1] ? 1 : 0;
        const OptionsScope scope(a, kCrossBlockPasses);
        agreed += pixelFlowProgramAgrees(t, rng, &changedCode) ? 1 : 0;
      }
      EXPECT_EQ(agreed, programs);
      EXPECT_GT(duplicated, programs / 4);
      std::printf("seed %u, options A 0x%x: %u zero-arm programs agree, %u had join blocks duplicated\n", seed, a,
                  agreed, duplicated);
    }
  }
}

// ---- breaks ----

// A replicated component of a temporary r0-r3 or a constant c0-c3.
uint32_t replicatedSource(std::mt19937& rng, bool constant) {
  const uint32_t k = draw(rng, 4);
  return (constant ? 0xA0000000 : 0x80000000) | (k * 0x55) << 16 | draw(rng, 4);
}

// As flowPiece (straight code, if b with or without else, rep), and inside
// a loop also a breakc on a comparison (1-6) of a temporary with a
// constant, or a break under an if b. (The predicate programs' generator
// makes the subroutine calls.)
void breakOutPiece(std::mt19937& rng, std::vector<uint32_t>* t, uint32_t depth, bool inLoop) {
  const uint32_t kind = depth == 0 ? 0 : draw(rng, inLoop ? 6 : 4);
  auto body = [&](bool loopBody) {
    for (uint32_t n = 1 + draw(rng, 2); n-- > 0;) breakOutPiece(rng, t, depth - 1, inLoop || loopBody);
  };
  switch (kind) {
    case 0:
      flowStraight(rng, t);
      break;
    case 1:
    case 2:
      t->insert(t->end(), {0x01000028, 0xE0E40800 | draw(rng, 2)});  // if b0 / b1
      body(false);
      if (kind == 2) {
        t->push_back(0x0000002A);  // else
        body(false);
      }
      t->push_back(0x0000002B);  // endif
      break;
    case 3:
      if (inLoop) {  // vs_2_0 nests loops one deep
        flowStraight(rng, t);
        break;
      }
      t->insert(t->end(), {0x01000026, 0xF0E40000 | draw(rng, 2)});  // rep i0 / i1
      body(true);
      t->push_back(0x00000027);  // endrep
      break;
    case 4:  // breakc_<cmp> r.x, c.y
      t->insert(t->end(), {0x0200002D | (1 + draw(rng, 6)) << 16, replicatedSource(rng, false),
                           replicatedSource(rng, true)});
      break;
    default:  // if b; break; endif
      t->insert(t->end(), {0x01000028, 0xE0E40800 | draw(rng, 2), 0x0000002C, 0x0000002B});
      break;
  }
}

// r0-r3 loaded from c0-c3, two to four pieces, then
// oPos = (r0 + r1) + (r2 + r3).
std::vector<uint32_t> randomBreakOutProgram(std::mt19937& rng) {
  std::vector<uint32_t> t = {0xFFFE0200};
  for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
  for (uint32_t n = 2 + rng() % 3; n-- > 0;) breakOutPiece(rng, &t, 2, false);
  t.insert(t.end(), {0x03000002, 0x800F0004, 0x80E40000, 0x80E40001,    // add r4, r0, r1
                     0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,    // add r5, r2, r3
                     0x03000002, 0x800F0004, 0x80E40004, 0x80E40005,    // add r4, r4, r5
                     0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF});  // mov oPos, r4
  return t;
}

// Breaks out of rep bodies, on comparisons and under branches, with the
// optimiser's passes off and on (and with the induction-variable pass,
// A 0xC00000, which records the floating sums of the loops, also with its
// loop tests, B 0x1000): every program
// gives what the token program gives. 200 programs of seed 139 by default;
// ZT_SC_BREAK_PROGRAMS and ZT_SC_BREAK_SEED ask for other runs.
TEST(ScDifferential, BreaksOutOfLoopsComputeWhatTheTokenInterpreterComputes) {
  const uint32_t programs = fromEnvironment("ZT_SC_BREAK_PROGRAMS", 200);
  const uint32_t seed = fromEnvironment("ZT_SC_BREAK_SEED", 139);
  const std::pair<uint32_t, uint32_t> runs[] = {
      {0u, 0}, {kOptimiserPasses, 0}, {kOptimiserPasses | 0xC00000u, 0}, {kOptimiserPasses | 0xC00000u, 0x1000}};
  for (const auto& [options, optionsB] : runs) {
    const OptionsScope scope(options, optionsB);
    std::mt19937 rng(seed);
    uint32_t agreed = 0, changedCode = 0;
    for (uint32_t n = 0; n < programs && !::testing::Test::HasFatalFailure(); ++n) {
      const std::vector<uint32_t> t = randomBreakOutProgram(rng);
      SCOPED_TRACE("options A " + std::to_string(options) + ", B " + std::to_string(optionsB) + ", break program " +
                   std::to_string(n) + ":" + hex(t));
      agreed += flowProgramAgrees(t, rng, &changedCode) ? 1 : 0;
    }
    EXPECT_EQ(agreed, programs) << "options A " << options << ", B " << optionsB;
    std::printf("seed %u, options A 0x%x, B 0x%x: %u break programs agree, the passes changed the code of %u\n", seed,
                options, optionsB, agreed, changedCode);
  }
}


// ---- loops of known counts ----
//
// The break-out programs with their integer constants defined in the
// program (defi i0 and i1: counts 0 to 3, start 0, step 1), so that the
// compile knows each loop's count, and loop aL bodies besides rep ones.
// With A 0x40000 the loops of a positive count lose their entry test and
// test at their end; a count of 0 keeps the test.
void knownCountPiece(std::mt19937& rng, std::vector<uint32_t>* t, uint32_t depth) {
  if (depth == 0 || draw(rng, 3) != 0) {
    breakOutPiece(rng, t, depth, false);
    return;
  }
  t->insert(t->end(), {0x0200001B, 0xF0E40800, 0xF0E40000 | draw(rng, 2)});  // loop aL, i0 / i1
  for (uint32_t n = 1 + draw(rng, 2); n-- > 0;) breakOutPiece(rng, t, depth - 1, true);
  t->push_back(0x0000001D);  // endloop
}

std::vector<uint32_t> randomKnownCountProgram(std::mt19937& rng, uint32_t counts[2]) {
  std::vector<uint32_t> t = {0xFFFE0200};
  for (uint32_t i = 0; i < 2; ++i) {
    counts[i] = draw(rng, 5) == 0 ? 0 : 1 + draw(rng, 3);
    t.insert(t.end(), {0x05000030, 0xF00F0000 | i, counts[i], 0, 1, 0});  // defi i<i>, count, 0, 1, 0
  }
  for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
  for (uint32_t n = 2 + draw(rng, 3); n-- > 0;) knownCountPiece(rng, &t, 2);
  t.insert(t.end(), {0x03000002, 0x800F0004, 0x80E40000, 0x80E40001,    // add r4, r0, r1
                     0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,    // add r5, r2, r3
                     0x03000002, 0x800F0004, 0x80E40004, 0x80E40005,    // add r4, r4, r5
                     0x02000001, 0xC00F0000, 0x80E40004, 0x0000FFFF});  // mov oPos, r4
  return t;
}

// 200 programs of seed 208 by default (ZT_SC_LOOPEND_PROGRAMS and
// ZT_SC_LOOPEND_SEED ask for others), with A 0x40000 alone, with every
// pass, and with every pass and the induction variables' registers and
// loop tests (A 0xC00000, B 0x1000): each gives what the token program
// gives, and with A 0x40000 alone the code changed exactly in the programs
// with a loop of a positive count.
TEST(ScDifferential, LoopsOfAKnownPositiveCountTestAtTheirEnd) {
  const uint32_t programs = fromEnvironment("ZT_SC_LOOPEND_PROGRAMS", 200);
  const uint32_t seed = fromEnvironment("ZT_SC_LOOPEND_SEED", 208);
  const std::pair<uint32_t, uint32_t> runs[] = {
      {0x40000u, 0}, {kOptimiserPasses | 0x40000u, 0}, {kOptimiserPasses | 0xC40000u, 0x1000}};
  for (const auto& [options, optionsB] : runs) {
    const OptionsScope scope(options, optionsB);
    std::mt19937 rng(seed);
    uint32_t agreed = 0, changedCode = 0, withLoops = 0;
    for (uint32_t n = 0; n < programs && !::testing::Test::HasFatalFailure(); ++n) {
      uint32_t counts[2];
      const std::vector<uint32_t> t = randomKnownCountProgram(rng, counts);
      bool positiveLoop = false;
      for (size_t i = 13; i + 1 < t.size(); ++i)
        if ((t[i] == 0x01000026 || t[i] == 0x0200001B) && counts[t[i + (t[i] == 0x0200001B ? 2 : 1)] & 1] != 0)
          positiveLoop = true;
      withLoops += positiveLoop ? 1 : 0;
      SCOPED_TRACE("options A " + std::to_string(options) + ", program " + std::to_string(n) + ":" + hex(t));
      agreed += flowProgramAgrees(t, rng, &changedCode, counts) ? 1 : 0;
    }
    EXPECT_EQ(agreed, programs) << "options A " << options;
    if (options == 0x40000u) EXPECT_EQ(changedCode, withLoops);
    EXPECT_GT(withLoops, programs / 4);
    std::printf(
        "seed %u, options A 0x%x, B 0x%x: %u programs agree, %u with a loop of a positive count, code changed in %u\n",
        seed, options, optionsB, agreed, withLoops, changedCode);
  }
}


// ---- dot products of products ----
//
// Straight code that multiplies into r4 and takes a dot product of r4 with
// another operand, the factors often replicated components, sometimes with
// a write between the two and r4 overwritten after (so the product is dead
// there); inside if b, ifc, rep and loop bodies with breakc.

uint32_t dotOperand(std::mt19937& rng) {
  static const uint32_t kSwizzles[] = {0x00, 0x55, 0xAA, 0xFF, 0xE4};
  const uint32_t swizzle = draw(rng, 6) == 0 ? draw(rng, 256) : kSwizzles[draw(rng, 5)];
  return (draw(rng, 2) ? 0xA0000000 : 0x80000000) | swizzle << 16 | (draw(rng, 5) == 0 ? 1u : 0u) << 24 | draw(rng, 4);
}

void dotOfProduct(std::mt19937& rng, std::vector<uint32_t>* t) {
  t->insert(t->end(), {0x03000005, 0x800F0004, dotOperand(rng), dotOperand(rng)});  // mul r4, a, b
  if (draw(rng, 4) == 0) t->insert(t->end(), {0x02000001, 0x800F0000 | draw(rng, 4), 0xA0E40000 | draw(rng, 4)});
  const uint32_t product = 0x80000000 | (draw(rng, 3) == 0 ? draw(rng, 256) : 0xE4) << 16 |
                           (draw(rng, 4) == 0 ? 1u : 0u) << 24 | 4;
  const uint32_t other = dotOperand(rng);
  const bool first = draw(rng, 2) != 0;
  const uint32_t mask = draw(rng, 2) ? 0x1u : 0xFu;  // x alone: the chain needs no copies
  t->insert(t->end(), {(draw(rng, 2) ? 8u : 9u) | 3u << 24, 0x80000000 | mask << 16 | draw(rng, 4),
                       first ? product : other, first ? other : product});
  if (draw(rng, 3) != 0) t->insert(t->end(), {0x02000001, 0x800F0004, 0xA0E40000});  // mov r4, c0
}

using StraightPiece = void (*)(std::mt19937&, std::vector<uint32_t>*);

void dotFlowPiece(std::mt19937& rng, std::vector<uint32_t>* t, uint32_t depth, bool inLoop,
                  StraightPiece straight = dotOfProduct) {
  const uint32_t kind = depth == 0 ? 0 : draw(rng, 6);
  auto body = [&](bool loop) {
    for (uint32_t n = 1 + draw(rng, 2); n-- > 0;) dotFlowPiece(rng, t, depth - 1, inLoop || loop, straight);
  };
  switch (kind) {
    case 0:
    case 1:
      for (uint32_t n = 1 + draw(rng, 2); n-- > 0;)
        if (draw(rng, 3) != 0) straight(rng, t);
        else flowArithmetic(rng, t);
      break;
    case 2:
      t->insert(t->end(), {0x01000028, 0xE0E40800 | draw(rng, 2)});  // if b0 / b1
      body(false);
      if (draw(rng, 2)) {
        t->push_back(0x0000002A);
        body(false);
      }
      t->push_back(0x0000002B);
      break;
    case 3:
      t->insert(t->end(), {0x02000029 | (1 + draw(rng, 6)) << 16, 0x80000000 | draw(rng, 4),
                           0xA0000000 | draw(rng, 256) << 16 | draw(rng, 4)});  // ifc
      body(false);
      t->push_back(0x0000002B);
      break;
    default:
      if (inLoop) {
        t->insert(t->end(), {0x0200002D | (1 + draw(rng, 6)) << 16, 0x80000000 | draw(rng, 4),
                             0xA0000000 | draw(rng, 256) << 16 | draw(rng, 4)});  // breakc
        break;
      }
      if (kind == 4) t->insert(t->end(), {0x01000026, 0xF0E40000 | draw(rng, 2)});  // rep i0 / i1
      else t->insert(t->end(), {0x0200001B, 0xF0E40800, 0xF0E40000 | draw(rng, 2)});  // loop aL
      body(true);
      t->push_back(kind == 4 ? 0x00000027 : 0x0000001D);
  }
}

// r4, the pieces' scratch register, is written from c1 first: a piece may
// read components of r4 that no path through the pieces before it writes,
// and an unwritten component has no value the cross-block pass keeps (it
// takes the value of the paths that write it), while the token interpreter
// reads 0.
std::vector<uint32_t> randomDotFlowProgram(std::mt19937& rng, bool pixel, StraightPiece straight = dotOfProduct) {
  std::vector<uint32_t> t = {pixel ? 0xFFFF0300u : 0xFFFE0201u};
  for (uint32_t r = 0; r < 4; ++r) t.insert(t.end(), {0x02000001, 0x800F0000 | r, 0xA0E40000 | r});
  t.insert(t.end(), {0x02000001, 0x800F0004, 0xA0E40001});  // mov r4, c1
  for (uint32_t n = 2 + draw(rng, 3); n-- > 0;) dotFlowPiece(rng, &t, 3, false, straight);
  t.insert(t.end(), {0x03000002, 0x800F0004, 0x80E40000, 0x80E40001,
                     0x03000002, 0x800F0005, 0x80E40002, 0x80E40003,
                     0x03000002, 0x800F0004, 0x80E40004, 0x80E40005,
                     0x02000001, pixel ? 0x800F0800u : 0xC00F0000u, 0x80E40004, 0x0000FFFF});
  return t;
}

// In a loop the product may be read on the next pass, so the dot product is
// only marked before translation. With B 0x4 it becomes a chain of
// multiplies, and after translation the product's multiplies take the
// chain and the dot product keeps one multiply by the uniform factor:
// n - 1 multiplies fewer, the chain's n - 1 steps either way. What the
// program computes is the token program's. c0 = (1, 2, 3, 4), c1 =
// (5, 6, 7, 8), c2 = (9, 10, 11, 12), c3 = (-1, 0.5, 2, 0.25), i0 = 3.
// Dot products lowered into multiply chains (option word B 0x4) keep each
// chain unbroken: two independent chains interleaved would accumulate in
// the one internal register. c0-c3 = (1, 2, 3, 4) ... (13, 14, 15, 16);
// dp r0, c0, c1; dp r1, c2, c3; add r0, r0, r1; oPos = r0.
TEST(ScDifferential, TwoDotProductChainsComputeEachProductWithOrWithoutTheChainOption) {
  struct Case {
    const char* name;
    uint32_t opcode;
    float positionX;
  };
  const Case kCases[] = {{"dp3", 0x03000008, 38 + 422}, {"dp4", 0x03000009, 70 + 614}};
  for (const Case& c : kCases)
    for (const uint32_t optionsB : {0u, 0x4u}) {
      SCOPED_TRACE(std::string(c.name) + (optionsB ? ", chains" : ", multiply-adds"));
      const OptionsScope scope(0, optionsB);
      const std::vector<uint32_t> t = {0xFFFE0200, c.opcode,   0x800F0000, 0xA0E40000, 0xA0E40001, c.opcode,
                                       0x800F0001, 0xA0E40002, 0xA0E40003, 0x03000002, 0x800F0000, 0x80E40000,
                                       0x80E40001, 0x02000001, 0xC00F0000, 0x80E40000, 0x0000FFFF};
      std::vector<uint32_t> floats(ztplat::kShaderRegisterWords, 0);
      for (int k = 0; k < 16; ++k) floats[static_cast<size_t>(k)] = fb(static_cast<float>(k + 1));
      float position[4];
      std::vector<uint32_t> words;
      compileFlowAndRun(t, 0, floats, FlowConstants{}, position, &words);
      EXPECT_EQ(position[0], c.positionX);
      if (std::getenv("ZT_SC_DIFF_DISASSEMBLE") && position[0] != c.positionX) listWords("words:", words);
    }
}

TEST(ScDifferential, ADotProductOfAProductInALoopIsFusedAfterTranslation) {
  struct Case {
    const char* what;
    uint32_t dot, mask, a, b, p, q, multiplies;  // mul r4.mask, a, b; dot r2.x, p, q
    bool readAfter = false;                       // add r2, r2, r4 after the loop: no fusion
  } cases[] = {
      {"dp3 r2.x, r4, r0 of mul r4.xyz, r1, c3.xxxx", 0x03000008, 0x7, 0x80E40001, 0xA0000003, 0x80E40004, 0x80E40000, 6},
      {"dp4 r2.x, r0, r4 of mul r4, -c3.yyyy, r1", 0x03000009, 0xF, 0xA1550003, 0x80E40001, 0x80E40000, 0x80E40004, 8},
      {"dp3 r2.x, r0.zyx, -r4.yzx of mul r4.xyz, r1, c2.wwww", 0x03000008, 0x7, 0x80E40001, 0xA0FF0002, 0x80C60000,
       0x81C90004, 6},
      {"dp4 r2.x, -r4.wzyx, r0.yyzz of mul r4, r1, c3.zzzz", 0x03000009, 0xF, 0x80E40001, 0xA0AA0003, 0x811B0004,
       0x80A50000, 8},
      {"the product read after the loop", 0x03000009, 0xF, 0x80E40001, 0xA0AA0003, 0x80E40004, 0x80E40000, 8, true},
  };
  std::vector<uint32_t> floats(ztplat::kShaderRegisterWords, 0);
  const float c[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1, 0.5f, 2, 0.25f};
  for (uint32_t k = 0; k < 16; ++k) floats[k] = fb(c[k]);
  FlowConstants flow{};
  flow.integers[0][0] = 3;
  flow.integers[0][2] = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<uint32_t> t = {
        0xFFFE0201,
        0x02000001, 0x800F0000, 0xA0E40000,                   // mov r0, c0
        0x02000001, 0x800F0001, 0xA0E40001,                   // mov r1, c1
        0x02000001, 0x800F0002, 0xA0E40002,                   // mov r2, c2
        0x01000026, 0xF0E40000,                               // rep i0
        0x03000005, 0x80000004 | k.mask << 16, k.a, k.b,      // mul r4.mask, a, b
        k.dot, 0x80010002, k.p, k.q,                          // dp r2.x, p, q
        0x03000002, 0x800F0000, 0x80E40000, 0xA0E40003,       // add r0, r0, c3
        0x00000027,                                           // endrep
        0x02000001, 0xC00F0000, 0x80E40002, 0x0000FFFF};       // mov oPos, r2
    if (k.readAfter) t.insert(t.end() - 4, {0x03000002, 0x800F0002, 0x80E40002, 0x80E40004});
    auto m = std::make_unique<zttest::TokenMachine>();
    for (uint32_t r = 0; r < 4; ++r)
      for (uint32_t j = 0; j < 4; ++j) m->reg[2][r][j] = c[4 * r + j];
    m->intConst[0][0] = 3;
    m->intConst[0][2] = 1;
    ASSERT_TRUE(zttest::tokenRun(t.data(), static_cast<uint32_t>(t.size()), m.get())) << m->error;
    uint32_t multiplies[2] = {}, steps[2] = {};
    for (uint32_t run = 0; run < 2; ++run) {
      const OptionsScope scope(run == 0 ? 0 : 0x200, 0x4);
      float position[4];
      std::vector<uint32_t> flat;
      compileFlowAndRun(t, 0, floats, flow, position, &flat);
      for (int j = 0; j < 4; ++j) EXPECT_EQ(position[j], m->reg[4][0][j]) << "run " << run << ", component " << j;
      for (uint32_t i = 0; 2 * i + 1 < flat.size(); ++i) {
        char line[160];
        ztplat::shaderDisassemble(flat[2 * i], flat[2 * i + 1], ztplat::kShaderScalar, line, sizeof line);
        multiplies[run] += std::strncmp(line, "mul", 3) == 0 ? 1 : 0;
        steps[run] += std::strncmp(line, "mulstep", 7) == 0 ? 1 : 0;
      }
    }
    const uint32_t n = k.dot == 0x03000008 ? 3 : 4;
    EXPECT_EQ(multiplies[0], k.multiplies);
    EXPECT_EQ(multiplies[1], k.readAfter ? k.multiplies : k.multiplies - (n - 1));
    EXPECT_EQ(steps[0], n - 1);
    EXPECT_EQ(steps[1], n - 1);
  }
}

// Vertex and pixel programs of dot products of products, with the dot
// product rewrite alone (the count of changed programs is then the
// rewrite's) and with every pass. ZT_SC_DOT_PROGRAMS and ZT_SC_DOT_SEED ask
// for other runs.
TEST(ScDifferential, DotProductsOfProductsByUniformValuesComputeWhatTheTokenInterpreterComputes) {
  const uint32_t programs = fromEnvironment("ZT_SC_DOT_PROGRAMS", 150);
  const uint32_t seed = fromEnvironment("ZT_SC_DOT_SEED", 142);
  const struct {
    uint32_t a, b;
  } runs[] = {{0x200, 0}, {kOptimiserPasses, kCrossBlockPasses}};
  for (const auto& run : runs) {
    const uint32_t options = run.a;
    for (const bool pixel : {false, true}) {
      const OptionsScope scope(options, run.b);
      std::mt19937 rng(seed + (pixel ? 1 : 0));
      uint32_t agreed = 0, changedCode = 0;
      for (uint32_t n = 0; n < programs && !::testing::Test::HasFatalFailure(); ++n) {
        const std::vector<uint32_t> t = randomDotFlowProgram(rng, pixel);
        SCOPED_TRACE("options A " + std::to_string(options) + (pixel ? ", pixel" : ", vertex") + " program " +
                     std::to_string(n) + ":" + hex(t));
        agreed += (pixel ? pixelFlowProgramAgrees(t, rng, &changedCode) : flowProgramAgrees(t, rng, &changedCode)) ? 1
                                                                                                                   : 0;
      }
      EXPECT_EQ(agreed, programs);
      if (run.b == 0) EXPECT_GT(changedCode, programs / 4);
      std::printf("seed %u, options A 0x%x, B 0x%x, %s: %u dot-product programs agree, the code of %u changed\n", seed,
                  options, run.b, pixel ? "pixel" : "vertex", agreed, changedCode);
    }
  }
}

// ---- like operations regrouped ----
//
// add or mul r4.m, w, n2 then the same operation of r4 and n1 into one of
// r0-r3, n1 and n2 often replicated components, sometimes a write between
// and r4 overwritten after; in the dot products' flow (if b, ifc, rep,
// loop, breakc, three deep). With A 0x100 the two one-component operands
// are combined first.
void likeOperations(std::mt19937& rng, std::vector<uint32_t>* t) {
  const uint32_t op = draw(rng, 2) ? 5u : 2u;  // mul, add
  const uint32_t mask = draw(rng, 3) == 0 ? 1 + draw(rng, 15) : 0xFu;
  const bool narrowFirst = draw(rng, 2) != 0;
  const uint32_t w = dotOperand(rng), n2 = dotOperand(rng);
  t->insert(t->end(), {op | 3u << 24, 0x80000004 | mask << 16, narrowFirst ? n2 : w, narrowFirst ? w : n2});
  if (draw(rng, 4) == 0) t->insert(t->end(), {0x02000001, 0x80010000 | draw(rng, 5), 0xA0E40000 | draw(rng, 4)});
  const uint32_t inner = 0x80000004 | (draw(rng, 4) == 0 ? draw(rng, 256) : 0xE4) << 16;
  const uint32_t n1 = dotOperand(rng);
  const bool innerFirst = draw(rng, 2) != 0;
  t->insert(t->end(), {op | 3u << 24, 0x80000000 | mask << 16 | draw(rng, 4), innerFirst ? inner : n1,
                       innerFirst ? n1 : inner});
  if (draw(rng, 3) != 0) t->insert(t->end(), {0x02000001, 0x800F0004, 0xA0E40000});  // mov r4, c0
}

// 150 programs of seed 133 by default (ZT_SC_REGROUP_PROGRAMS and
// ZT_SC_REGROUP_SEED ask for others), vertex and pixel, with A 0x100 alone
// and with every pass; ZT_SC_REGROUP_OPTIONS_A and ZT_SC_REGROUP_OPTIONS_B
// ask for one run with those option words instead.
TEST(ScDifferential, RegroupedLikeOperationsComputeWhatTheTokenInterpreterComputes) {
  const uint32_t programs = fromEnvironment("ZT_SC_REGROUP_PROGRAMS", 150);
  const uint32_t seed = fromEnvironment("ZT_SC_REGROUP_SEED", 133);
  struct Run {
    uint32_t a, b;
  } runs[] = {{0x100, 0}, {kOptimiserPasses | 0x100, kCrossBlockPasses}};
  size_t runCount = 2;
  if (std::getenv("ZT_SC_REGROUP_OPTIONS_A") != nullptr || std::getenv("ZT_SC_REGROUP_OPTIONS_B") != nullptr) {
    runs[0] = Run{fromEnvironment("ZT_SC_REGROUP_OPTIONS_A", 0), fromEnvironment("ZT_SC_REGROUP_OPTIONS_B", 0)};
    runCount = 1;
  }
  for (size_t k = 0; k < runCount; ++k) {
    const Run& run = runs[k];
    for (const bool pixel : {false, true}) {
      const OptionsScope scope(run.a, run.b);
      std::mt19937 rng(seed + (pixel ? 1 : 0));
      uint32_t agreed = 0, changedCode = 0;
      for (uint32_t n = 0; n < programs && !::testing::Test::HasFatalFailure(); ++n) {
        const std::vector<uint32_t> t = randomDotFlowProgram(rng, pixel, likeOperations);
        SCOPED_TRACE("options A " + std::to_string(run.a) + (pixel ? ", pixel" : ", vertex") + " program " +
                     std::to_string(n) + ":" + hex(t));
        agreed += (pixel ? pixelFlowProgramAgrees(t, rng, &changedCode) : flowProgramAgrees(t, rng, &changedCode)) ? 1
                                                                                                                   : 0;
      }
      EXPECT_EQ(agreed, programs);
      if (run.b == 0) EXPECT_GT(changedCode, programs / 4);
      std::printf("seed %u, options A 0x%x, B 0x%x, %s: %u regrouping programs agree, the code of %u changed\n", seed,
                  run.a, run.b, pixel ? "pixel" : "vertex", agreed, changedCode);
    }
  }
}

}  // namespace
}  // namespace zticd

