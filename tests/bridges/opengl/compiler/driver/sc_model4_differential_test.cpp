// Differential tests of model-4 token programs: the compiled words on the
// adapter's shader core against the model-4 reference interpreter.
//
// The integer, bit, conversion and comparison opcodes, MOVC, IMAD/UMAD and
// IMUL/UMUL/UDIV: each opcode in a vertex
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
//
// GLSL vertex stages: the token programs the GLSL library writes for
// selections, unrolled loops and inlined functions, the same way over
// uniform and attribute values (ScGlslDifferential); fragment stages with
// texture reads, over textures both sides read, with fetches of buffer
// textures, inside and outside their buffers, with reads of a
// two-dimensional array's layers and of integer textures; fragment loops
// with their branches predicated and kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "compiler/patch/sc_state_words.h"
#include "ztglsl/ztglsl.h"
#include "model4_token_interpreter.h"
#include "bridges/opengl/compiler/sc_test_host.h"
#include "shader_core.h"

namespace zticd {
namespace {

// One compiled program: its words loaded on the shader core and where the
// compile put each input and output register (the general register of each
// component) that has a map entry.
struct Compiled {
  std::unique_ptr<ztplat::ShaderProgram> program = std::make_unique<ztplat::ShaderProgram>();
  uint32_t input[zttest::kModel4Inputs][4] = {};
  bool hasInput[zttest::kModel4Inputs] = {};
  uint32_t output[zttest::kModel4Outputs][4] = {};
  bool hasOutput[zttest::kModel4Outputs] = {};
  // Pixel programs: the registers of the interpolation divisors (the
  // components the compile borrows to carry one, and the position's w),
  // run as 1.
  std::vector<uint32_t> divisors;
  uint32_t words = 0;  // machine words of the program
  std::vector<uint32_t> code;  // the words, two halves each
  // The scratch the compile asks for: its slot counts, the form and
  // reserved-slot bits, and the size in bytes.
  uint32_t spillSlots = 0, indexedSlots = 0, layoutFlags = 0, scratchBytes = 0;
};

uint32_t linkOf(const ScMapEntry* e, uint32_t k) {
  return static_cast<uint32_t>(e->component[k].link) % ztplat::kShaderRegisterWords;
}

// Compiles `tokens` with no pass forced; false with the reason when the
// compile is refused or its words do not load.
bool compileProgram(const std::vector<uint32_t>& tokens, Compiled* out, std::string* why, uint32_t optionsA = 0,
                    uint32_t optionsB = 0) {
  ScTestHost host;
  host.options.optionsA = optionsA;
  host.options.optionsB = optionsB;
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
  out->spillSlots = state.stateSource.spillSlots;
  out->indexedSlots = state.stateSource.indexedSlots;
  out->layoutFlags = state.stateSource.layoutFlags;
  out->scratchBytes = scComputeScratchSize(&state.stateSource);
  // A pixel program's input map is the result's first copy, its output
  // map the next; a vertex program's input map stays with the state.
  const bool pixel = (tokens[0] >> 16 & 0xFFFF) == 0;
  const ScInputMap* inputs = pixel ? reinterpret_cast<const ScInputMap*>(host.result.mapCopies) : &state.inputMap;
  const ScOutputMap* map =
      reinterpret_cast<const ScOutputMap*>(host.result.mapCopies + (pixel ? sizeof(ScInputMap) : 0));
  for (uint32_t e = 0; pixel && e < kScInputMapEntries; ++e)
    for (uint32_t k = 0; inputs->entries[e] && k < 4; ++k) {
      const ScMapComponent& m = inputs->entries[e]->component[k];
      if (m.needed >> 4 & 3) out->divisors.push_back(linkOf(inputs->entries[e], k));
      // System value 0: the position's w that perspective inputs are
      // divided by.
      if (m.usage == 32 && (m.flags & 1) && (m.flags >> 10) == 0) out->divisors.push_back(linkOf(inputs->entries[e], k));
    }
  for (uint32_t r = 0; r < zttest::kModel4Inputs; ++r) {
    if (!(out->hasInput[r] = inputs->entries[r] != nullptr)) continue;
    for (uint32_t k = 0; k < 4; ++k) out->input[r][k] = linkOf(inputs->entries[r], k);
  }
  for (uint32_t r = 0; r < zttest::kModel4Outputs; ++r) {
    if (!(out->hasOutput[r] = map->entries[r] != nullptr)) continue;
    for (uint32_t k = 0; k < 4; ++k) out->output[r][k] = linkOf(map->entries[r], k);
  }
  std::vector<uint32_t> flat;
  const uint32_t words = host.result.codeBytes / 8;
  out->words = words;
  for (uint32_t i = 0; i < words; ++i) {
    flat.push_back(static_cast<uint32_t>(host.result.code[i]));
    flat.push_back(static_cast<uint32_t>(host.result.code[i] >> 32));
  }
  host.releaseOutputs(&state);
  out->code = flat;
  if (std::getenv("ZT_SC_DIFF_DISASSEMBLE"))
    for (uint32_t i = 0; 2 * i + 1 < flat.size(); ++i) {
      char line[160];
      ztplat::shaderDisassemble(flat[2 * i], flat[2 * i + 1], ztplat::kShaderScalar, line, sizeof line);
      std::printf("  %3u: %s\n", i, line);
    }
  ztplat::ShaderFault fault;
  if (!ztplat::shaderLoadWords(flat.data(), words, ztplat::kShaderScalar, out->program.get(), &fault)) {
    *why = std::string("words do not load: ") + fault.text;
    return false;
  }
  return true;
}

// The register numbers a token program declares with the opcodes from
// `first` to `last` (inputs 95-100, outputs 101-103).
std::vector<uint32_t> declared(const std::vector<uint32_t>& t, uint32_t first, uint32_t last) {
  std::vector<uint32_t> regs;
  for (size_t at = 2; at + 2 < t.size() && (t[at] >> 24 & 0x7F) != 0; at += t[at] >> 24 & 0x7F) {
    const uint32_t op = t[at] & 0x7FF;
    if (op == 53) break;  // custom data carries its own length: not in these programs' heads
    if (op >= first && op <= last) regs.push_back(t[at + 2]);
  }
  return regs;
}

// Runs the compiled words with `constants` (cb0 in the constant file) and
// the input registers `inputs`, and the interpreter on the same tokens:
// the outputs are then in the invocation's and the machine's registers.
// `bind`, when given, binds the invocation's textures and samplers.
void runPair(const std::vector<uint32_t>& tokens, const Compiled& c, const std::vector<uint32_t>& constants,
             const uint32_t (*inputs)[4], zttest::Model4Machine* m, ztplat::ShaderInvocation* inv,
             void (*bind)(ztplat::ShaderInvocation*) = nullptr) {
  const std::vector<uint32_t> declaredInputs = declared(tokens, 95, 100);
  *inv = ztplat::ShaderInvocation{};
  inv->constants = constants.data();
  inv->stepLimit = 1u << 16;
  ztplat::shaderResetPredicates(inv);
  if (bind) bind(inv);
  for (uint32_t r = 0; r < zttest::kModel4Inputs; ++r) {
    for (uint32_t k = 0; k < 4; ++k) m->input[r][k] = inputs[r][k];
    if (c.hasInput[r] && std::find(declaredInputs.begin(), declaredInputs.end(), r) != declaredInputs.end())
      for (uint32_t k = 0; k < 4; ++k) inv->general[c.input[r][k]] = inputs[r][k];
  }
  for (uint32_t g : c.divisors) inv->general[g] = 0x3F800000;
  for (uint32_t r = 0; r < zttest::kModel4ConstantEntries && 4 * r + 3 < constants.size(); ++r)
    for (uint32_t k = 0; k < 4; ++k) m->constant[0][r][k] = constants[4 * r + k];
  ztplat::ShaderFault fault;
  ASSERT_TRUE(ztplat::shaderRun(*c.program, inv, &fault)) << fault.text;
  ASSERT_TRUE(zttest::model4Run(tokens.data(), static_cast<uint32_t>(tokens.size()), m)) << m->error;
}

// The opcode's program over cb0[0..2] (or the immediate second source, or
// with `all` every source an immediate of its row).
std::vector<uint32_t> programOf(uint32_t opcode, uint32_t results, uint32_t sources, const uint32_t* immediate,
                                const uint32_t (*all)[4] = nullptr) {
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
    if (all)
      body.insert(body.end(), {0x00004002, all[s][0], all[s][1], all[s][2], all[s][3]});
    else if (s == 1 && immediate)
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
uint32_t bitsOf(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Where the shader core's words and the published results of the opcodes
// are known to differ today; such components are counted apart, not
// compared. a is the component's first source, `want` the interpreter's
// result and `got` the core's.
//  - FTOI of NaN or of 2^31 and above, FTOU of NaN, of 2^32 and above or
//    of -1 and below: the chip's float-to-integer word gives 0x80000000
//    for every value it cannot represent, where the opcode gives 0,
//    INT_MAX, UINT_MAX or 0; both opcodes are lowered to that one word.
//  - MOV of -|-0|: the chip's negated-absolute modifier keeps a value below
//    0 and flips the sign of any other, so -0 becomes +0.
//  - MOVC whose value source carries a modifier and comes out -0: the
//    modified source is first made by an add to 0.0, which gives +0.
bool knownDivergence(const Op& op, uint32_t a, uint32_t want, uint32_t got) {
  const float f = asFloat(a);
  switch (op.opcode) {
    case 27: return std::isnan(f) || f >= 2147483648.0f;
    case 28: return std::isnan(f) || f >= 4294967296.0f || f <= -1.0f;
    case 54: return a == 0x80000000u && want == 0x80000000u && got == 0;
    case 55: return want == 0x80000000u && got == 0;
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
      for (int k = 0; k < 4; ++k) constants[static_cast<size_t>(4 * r + k)] = rows[r][k];
    inputs[0][0] = 0x3F800000;
    inputs[0][1] = 0x40000000;
    inputs[0][2] = 0x40400000;
    inputs[0][3] = 0x3F800000;
    runPair(tokens, c, constants, inputs, m.get(), inv.get());
    if (HasFatalFailure()) return;
    for (uint32_t o = 0; o < op.results; ++o)
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t got = inv->general[c.output[1 + o][k]], want = m->output[1 + o][k];
        if (got == want) continue;
        if (knownDivergence(op, rows[0][k], want, got)) {
          ++known;
          continue;
        }
        ++mismatches;
        if (++perCase[label] > 3) continue;  // three examples a case
        ADD_FAILURE() << label << " result " << o << " component " << k << ": core 0x" << std::hex << got
                      << ", interpreter 0x" << want << " for sources 0x" << rows[0][k] << ", 0x"
                      << (immediate ? immediate[k] : rows[1][k])
                      << ", 0x" << rows[2][k];
      }
    ++runs;
  }

  std::unique_ptr<zttest::Model4Machine> m = std::make_unique<zttest::Model4Machine>();
  std::unique_ptr<ztplat::ShaderInvocation> inv = std::make_unique<ztplat::ShaderInvocation>();
  uint32_t inputs[zttest::kModel4Inputs][4] = {};
  uint32_t mismatches = 0;
  uint32_t known = 0;  // components of the known divergences
  uint32_t runs = 0;
  std::map<std::string, uint32_t> perCase;
};

// Loops left by a comparison of a counter with a bound and a break on it,
// in both break senses and both operand orders, with the loop test taken
// into the loop begin (option word A 0x80000) and without: the turns
// counted (at most 9, a second break stops a loop that never ends) and the
// counter's last value agree with the interpreter.
TEST_F(ScModel4Differential, LoopsLeftByAComparisonCountTheirTurnsFusedOrNot) {
  const struct {
    const char* name;
    uint32_t opcode;
    bool floats;
  } tests[] = {{"ge", 29, true}, {"lt", 49, true}, {"ige", 33, false}, {"ilt", 34, false},
               {"uge", 80, false}, {"ult", 79, false}};
  const uint32_t intBounds[] = {0, 1, 3, 5, 0xFFFFFFFE, 0x80000000, 0x7FFFFFFF};
  const uint32_t floatBounds[] = {0x00000000, 0x3F800000, 0x40200000, 0x40A00000, 0xBFC00000, 0x7F800000, 0x7FC00000};
  for (const auto& test : tests)
    for (uint32_t breakc : {0x03040003u, 0x03000003u})  // breakc_nz, breakc_z
      for (bool counterFirst : {true, false})
        for (uint32_t optionsA : {0u, 0x80000u, 0x820D0u}) {
          char label[96];
          std::snprintf(label, sizeof label, "%s, %s, counter %s, A 0x%x", test.name,
                        breakc == 0x03040003u ? "break if true" : "break if false", counterFirst ? "first" : "second",
                        optionsA);
          SCOPED_TRACE(label);
          const uint32_t step = test.floats ? 0x07000000u : 0x0700001Eu;  // add, iadd
          const uint32_t one = test.floats ? 0x3F800000u : 1u;
          std::vector<uint32_t> cmp = {0x00100012, 2};
          const std::vector<uint32_t> counter = {0x0010000A, 1}, bound = {0x0020800A, 0, 0};
          for (const auto* side : {counterFirst ? &counter : &bound, counterFirst ? &bound : &counter})
            cmp.insert(cmp.end(), side->begin(), side->end());
          std::vector<uint32_t> tokens = {0x00010040, 0,
                                          0x04000059, 0x00208E46, 0, 1,    // dcl_constantbuffer cb0[1]
                                          0x0300005F, 0x001010F2, 0,       // dcl_input v0
                                          0x04000067, 0x001020F2, 0, 1,    // dcl_output_siv o0, position
                                          0x03000065, 0x001020F2, 1,       // dcl_output o1
                                          0x02000068, 4,                   // dcl_temps 4
                                          0x05000036, 0x00100012, 0, 0x00004001, 0,  // mov r0.x, l(0)
                                          0x05000036, 0x00100012, 1, 0x00004001, 0,  // mov r1.x, l(0)
                                          0x01000030};                               // loop
          tokens.push_back(test.opcode | static_cast<uint32_t>(cmp.size() + 1) << 24);
          tokens.insert(tokens.end(), cmp.begin(), cmp.end());
          tokens.insert(tokens.end(), {
              breakc, 0x0010000A, 2,                                       // breakc r2.x
              0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 1,     // iadd r0.x, r0.x, l(1)
              step, 0x00100012, 1, 0x0010000A, 1, 0x00004001, one,         // r1.x += 1
              0x07000021, 0x00100012, 3, 0x0010000A, 0, 0x00004001, 9,     // ige r3.x, r0.x, l(9)
              0x03040003, 0x0010000A, 3,                                   // breakc_nz r3.x
              0x01000016,                                                  // endloop
          });
          tokens.insert(tokens.end(), {0x05000036, 0x001020F2, 1, 0x00100006, 0,  // mov o1, r0.xxxx
                                       0x05000036, 0x00102022, 1, 0x00100006, 1,  // mov o1.y, r1.x
                                       0x05000036, 0x001020F2, 0, 0x00101E46, 0, 0x0100003E});  // mov o0, v0; ret
          tokens[1] = static_cast<uint32_t>(tokens.size());
          Compiled c;
          std::string why;
          ASSERT_TRUE(compileProgram(tokens, &c, &why, optionsA, optionsA ? 0x200 : 0)) << why;
          for (uint32_t b : test.floats ? floatBounds : intBounds) {
            SCOPED_TRACE(::testing::Message() << std::hex << "bound 0x" << b);
            std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
            constants[0] = b;
            runPair(tokens, c, constants, inputs, m.get(), inv.get());
            if (HasFatalFailure()) return;
            for (uint32_t k = 0; k < 2; ++k)
              EXPECT_EQ(inv->general[c.output[1][k]], m->output[1][k]) << "component " << k;
          }
        }
}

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
    ASSERT_TRUE(compileProgram(tokens, &c, &why)) << op.name << ": " << why;
    ASSERT_TRUE(c.hasInput[0] && c.hasOutput[1] && (op.results == 1 || c.hasOutput[2])) << op.name;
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
      ASSERT_TRUE(compileProgram(tokens, &c, &why)) << op.name << ": " << why;
      ASSERT_TRUE(c.hasInput[0] && c.hasOutput[1] && (op.results == 1 || c.hasOutput[2])) << op.name;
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

// Instructions whose sources are all immediates, compiled with the model-4
// constant folding (option word B 0x100): the compile evaluates each one,
// the core runs a move of its results, and these must be what the
// interpreter computes: bit for bit for the integer, bit and conversion
// opcodes; within two units in the last place for the float arithmetic
// the folder evaluates wider than single (the interpreter in single).
TEST_F(ScModel4Differential, InstructionsOfImmediatesFoldToWhatTheInterpreterComputes) {
  static const Op kFloatOps[] = {
      {"add", 0, 1, 2, kFloats},  {"mul", 56, 1, 2, kFloats}, {"div", 14, 1, 2, kFloats},  {"mad", 50, 1, 3, kFloats},
      {"dp3", 16, 1, 2, kFloats}, {"min", 51, 1, 2, kFloats}, {"max", 52, 1, 2, kFloats},  {"frc", 26, 1, 1, kFloats},
      {"sqrt", 75, 1, 1, kFloats}, {"exp", 25, 1, 1, kFloats}, {"log", 47, 1, 1, kFloats}, {"rsq", 68, 1, 1, kFloats},
      {"sincos", 77, 2, 1, kFloats}};
  std::vector<Op> ops(std::begin(kOps), std::end(kOps));
  ops.insert(ops.end(), std::begin(kFloatOps), std::end(kFloatOps));
  std::mt19937 rng(9403);
  uint32_t compared = 0;
  for (const Op& op : ops) {
    const bool arithmetic = op.values == kFloats && op.opcode != 24 && op.opcode != 57 && op.opcode != 29 &&
                            op.opcode != 49 && (op.opcode < 64 || op.opcode > 67) && op.opcode != 27 &&
                            op.opcode != 28;
    for (int run = 0; run < 8; ++run) {
      uint32_t rows[3][4];
      for (auto& row : rows)
        for (uint32_t& v : row) v = randomValue(rng, op.values);
      if (op.opcode == 55 && run % 2) rows[0][run % 4] = 0;
      // log, sqrt and rsq of magnitudes.
      if (op.opcode == 47 || op.opcode == 75 || op.opcode == 68)
        for (uint32_t& v : rows[0]) v &= 0x7FFFFFFF;
      const std::vector<uint32_t> tokens = programOf(op.opcode, op.results, op.sources, nullptr, rows);
      Compiled c;
      std::string why;
      ASSERT_TRUE(compileProgram(tokens, &c, &why, 0, 0x100)) << op.name << ": " << why;
      const std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      runPair(tokens, c, constants, inputs, m.get(), inv.get());
      if (HasFatalFailure()) return;
      for (uint32_t o = 0; o < op.results; ++o)
        for (uint32_t k = 0; k < 4; ++k) {
          const uint32_t got = inv->general[c.output[1 + o][k]], want = m->output[1 + o][k];
          ++compared;
          if (got == want || (std::isnan(asFloat(got)) && std::isnan(asFloat(want)))) continue;
          const int64_t ulps = std::abs(int64_t{static_cast<int32_t>(got)} - static_cast<int32_t>(want));
          if (arithmetic && (got >> 31) == (want >> 31) && ulps <= 2) continue;
          ADD_FAILURE() << op.name << " result " << o << " component " << k << ": core 0x" << std::hex << got
                        << ", interpreter 0x" << want << " for sources 0x" << rows[0][k] << ", 0x" << rows[1][k]
                        << ", 0x" << rows[2][k];
        }
    }
  }
  EXPECT_GT(compared, 50u * 8u * 4u);
}

// A comparison whose mask only the next MOVC tests, compiled with the
// compare-select fusion (option word B 0x8000) and without: the fused
// program is shorter (the mask's select and the MOVC's re-test of each
// component are gone, and the waits for them) where the fusion applies,
// the same words where it must not, and both compute what the
// interpreter computes.
TEST_F(ScModel4Differential, ACompareFeedingAMovcHandsItsConditionOver) {
  const uint32_t lt = 0x09000031, eq = 0x09000018, ge = 0x0900001D, ne = 0x09000039;
  // <cmp> r0.<mask>, cb0[0].<sel>, cb0[1].<sel>; movc r1, r0.<cond>, cb0[2], cb0[3]
  auto pair = [](uint32_t cmp, uint32_t resultMask, uint32_t operandSelect, uint32_t condition) {
    return std::vector<uint32_t>{cmp, 0x00100002 | resultMask << 4, 0, operandSelect, 0, 0, operandSelect, 0, 1,
                                 0x0B000037, 0x001000F2, 1, condition, 0, 0x00208E46, 0, 2, 0x00208E46, 0, 3};
  };
  const uint32_t cbx = 0x0020800A, cbxy = 0x00208046, r0x = 0x0010000A, r0xy = 0x00100446, r0w = 0x0010003A;
  const struct {
    const char* what;
    std::vector<uint32_t> body;
    bool fuses;
  } cases[] = {
      {"lt, movc on r0.x", pair(lt, 1, cbx, r0x), true},
      {"eq, movc on r0.x", pair(eq, 1, cbx, r0x), true},
      {"ge, movc on r0.x", pair(ge, 1, cbx, r0x), true},
      {"ne, movc on r0.w", pair(ne, 8, cbx, r0w), true},
      {"two components compared", pair(lt, 3, cbxy, r0xy), false},
      {"the movc tests a component the compare does not write", pair(lt, 1, cbx, r0w), false},
      {"the mask is read again", [&] {
         std::vector<uint32_t> b = pair(lt, 1, cbx, r0x);
         b.insert(b.end(), {0x05000036, 0x001020F2, 2, 0x00100006, 0});  // mov o2, r0.xxxx
         return b;
       }(), false},
      {"the mask is overwritten before it is read again", [&] {
         std::vector<uint32_t> b = pair(lt, 1, cbx, r0x);
         b.insert(b.end(), {0x06000036, 0x00100012, 0, 0x0020800A, 0, 1,     // mov r0.x, cb0[1].x
                            0x05000036, 0x001020F2, 2, 0x00100006, 0});       // mov o2, r0.xxxx
         return b;
       }(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> t = {0x00010040, 0,
                               0x04000059, 0x00208E46, 0, 4,                  // dcl_constantbuffer cb0[4]
                               0x0300005F, 0x001010F2, 0,                     // dcl_input v0
                               0x04000067, 0x001020F2, 0, 1,                  // dcl_output_siv o0, position
                               0x03000065, 0x001020F2, 1,                     // dcl_output o1
                               0x03000065, 0x001020F2, 2,                     // dcl_output o2
                               0x02000068, 2};                                // dcl_temps 2
    t.insert(t.end(), c.body.begin(), c.body.end());
    t.insert(t.end(), {0x05000036, 0x001020F2, 1, 0x00100E46, 1});  // mov o1, r1
    t.insert(t.end(), {0x05000036, 0x001020F2, 0, 0x00101E46, 0, 0x0100003E});  // mov o0, v0; ret
    t[1] = static_cast<uint32_t>(t.size());
    Compiled plain, fused;
    std::string why;
    ASSERT_TRUE(compileProgram(t, &plain, &why, 0, 0)) << why;
    ASSERT_TRUE(compileProgram(t, &fused, &why, 0, 0x8000)) << why;
    if (c.fuses)
      EXPECT_LT(fused.words, plain.words);
    else
      EXPECT_EQ(fused.words, plain.words);
    const uint32_t values[] = {0x3F800000, 0xBF800000, 0x3F800000, 0x40000000, 0x7FC00000, 0, 0x80000000};
    for (uint32_t a : values)
      for (uint32_t b : values) {
        std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
        for (uint32_t k = 0; k < 4; ++k) {
          constants[k] = k % 2 ? b : a;
          constants[4 + k] = k % 2 ? a : b;
          constants[8 + k] = 0x41000000 + k;
          constants[12 + k] = 0xC1000000 + k;
        }
        for (const Compiled* compiled : {&plain, &fused}) {
          runPair(t, *compiled, constants, inputs, m.get(), inv.get());
          if (HasFatalFailure()) return;
          for (uint32_t o = 1; o <= 2; ++o)
            for (uint32_t k = 0; compiled->hasOutput[o] && k < 4; ++k)
              if (o == 1 || c.body.size() > 20)
                ASSERT_EQ(inv->general[compiled->output[o][k]], m->output[o][k])
                    << "o" << o << " component " << k << (compiled == &fused ? " fused" : " plain") << " for 0x"
                    << std::hex << a << ", 0x" << b;
        }
      }
  }
}

// Counted loops, compiled as loops and with the model-4 unrolling (option
// word B 0x40000, every iteration a copy of the body, or the body repeated
// inside the loop): a sum over cb0 indexed by an integer counter, a float
// counter in quarters, 600 turns and two nested loops; both compiles
// compute what the interpreter computes.
TEST_F(ScModel4Differential, CountedLoopsUnrolledComputeWhatTheirLoopsCompute) {
  const std::vector<uint32_t> clear = {0x08000036, 0x001000F2, 2, 0x00004002, 0, 0, 0, 0};  // mov r2, l(0)
  const std::vector<uint32_t> byIndex = {0x09000000, 0x001000F2, 2, 0x00100E46, 2, 0x04208E46, 0, 0x0010000A, 0};
  const struct {
    const char* what;
    uint32_t counters;  // components of r0 the program writes
    std::vector<uint32_t> body;
  } cases[] = {
      {"a sum of cb0[0..3]", 1,
       {0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0)
        0x01000030,                                                     // loop
        0x07000021, 0x00100012, 1, 0x0010000A, 0, 0x00004001, 4,        // ige r1.x, r0.x, l(4)
        0x03040003, 0x0010000A, 1,                                      // breakc_nz r1.x
        byIndex[0], byIndex[1], byIndex[2], byIndex[3], byIndex[4], byIndex[5], byIndex[6], byIndex[7], byIndex[8],
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 1,        // iadd r0.x, r0.x, l(1)
        0x01000016}},                                                   // endloop
      {"a step before the two MOVs that close the loop", 1,
       {0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0)
        0x01000030,                                                     // loop
        0x07000021, 0x00100012, 1, 0x0010000A, 0, 0x00004001, 3,        // ige r1.x, r0.x, l(3)
        0x03040003, 0x0010000A, 1,                                      // breakc_nz r1.x
        byIndex[0], byIndex[1], byIndex[2], byIndex[3], byIndex[4], byIndex[5], byIndex[6], byIndex[7], byIndex[8],
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 1,        // iadd r0.x, r0.x, l(1)
        0x05000036, 0x00100082, 2, 0x0010000A, 2,                       // mov r2.w, r2.x
        0x05000036, 0x00100042, 2, 0x0010001A, 2,                       // mov r2.z, r2.y
        0x01000016}},                                                   // endloop
      {"a float counter from 0.0 below 1.0 in quarters", 1,
       {0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0.0)
        0x01000030,                                                     // loop
        0x07000031, 0x00100012, 1, 0x0010000A, 0, 0x00004001, 0x3F800000,  // lt r1.x, r0.x, l(1.0)
        0x03000003, 0x0010000A, 1,                                      // breakc_z r1.x
        0x07000000, 0x001000F2, 2, 0x00100E46, 2, 0x00100006, 0,        // add r2, r2, r0.xxxx
        0x07000000, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 0x3E800000,  // add r0.x, r0.x, l(0.25)
        0x01000016}},
      {"600 turns, repeated 200 times a turn", 1,
       {0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0)
        0x01000030,
        0x07000021, 0x00100012, 1, 0x0010000A, 0, 0x00004001, 600,      // ige r1.x, r0.x, l(600)
        0x03040003, 0x0010000A, 1,
        0x08000000, 0x001000F2, 2, 0x00100E46, 2, 0x00208E46, 0, 1,     // add r2, r2, cb0[1]
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 1,        // iadd r0.x, r0.x, l(1)
        0x01000016}},
      {"an integer counter converted to float by the head", 1,
       {0x05000036, 0x00100012, 0, 0x00004001, 1,                       // mov r0.x, l(1)
        0x01000030,                                                     // loop
        0x0500002B, 0x00100022, 1, 0x0010000A, 0,                       // itof r1.y, r0.x
        0x07000031, 0x00100012, 1, 0x0010001A, 1, 0x00004001, 0x40D00000,  // lt r1.x, r1.y, l(6.5)
        0x03000003, 0x0010000A, 1,                                      // breakc_z r1.x
        0x07000000, 0x001000F2, 2, 0x00100E46, 2, 0x00100556, 1,        // add r2, r2, r1.yyyy
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 2,        // iadd r0.x, r0.x, l(2)
        0x01000016}},
      {"a float counter below a limit converted before the loop", 1,
       {0x0500002B, 0x00100042, 1, 0x00004001, 3,                       // itof r1.z, l(3)
        0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0.0)
        0x01000030,                                                     // loop
        0x07000031, 0x00100012, 1, 0x0010000A, 0, 0x0010002A, 1,        // lt r1.x, r0.x, r1.z
        0x03000003, 0x0010000A, 1,                                      // breakc_z r1.x
        0x07000000, 0x001000F2, 2, 0x00100E46, 2, 0x00100006, 0,        // add r2, r2, r0.xxxx
        0x07000000, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 0x3F800000,  // add r0.x, r0.x, l(1.0)
        0x01000016}},
      {"a converted counter indexing the constants", 1,
       {0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0)
        0x01000030,                                                     // loop
        0x0500002B, 0x00100022, 1, 0x0010000A, 0,                       // itof r1.y, r0.x
        0x07000031, 0x00100012, 1, 0x0010001A, 1, 0x00004001, 0x40400000,  // lt r1.x, r1.y, l(3.0)
        0x03000003, 0x0010000A, 1,                                      // breakc_z r1.x
        byIndex[0], byIndex[1], byIndex[2], byIndex[3], byIndex[4], byIndex[5], byIndex[6], byIndex[7], byIndex[8],
        0x07000000, 0x001000F2, 2, 0x00100E46, 2, 0x00100556, 1,        // add r2, r2, r1.yyyy
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 1,        // iadd r0.x, r0.x, l(1)
        0x01000016}},
      {"two nested loops", 2,
       {0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0)
        0x01000030,
        0x07000021, 0x00100012, 1, 0x0010000A, 0, 0x00004001, 2,        // ige r1.x, r0.x, l(2)
        0x03040003, 0x0010000A, 1,
        0x05000036, 0x00100022, 0, 0x00004001, 0,                       // mov r0.y, l(0)
        0x01000030,
        0x07000021, 0x00100022, 1, 0x0010001A, 0, 0x00004001, 3,        // ige r1.y, r0.y, l(3)
        0x03040003, 0x0010001A, 1,                                      // breakc_nz r1.y
        byIndex[0], byIndex[1], byIndex[2], byIndex[3], byIndex[4], byIndex[5], byIndex[6], byIndex[7], byIndex[8],
        0x0700001E, 0x00100022, 0, 0x0010001A, 0, 0x00004001, 1,        // iadd r0.y, r0.y, l(1)
        0x01000016,
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 1,        // iadd r0.x, r0.x, l(1)
        0x01000016}},
  };
  std::mt19937 rng(9404);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> t = {0x00010040, 0,
                               0x04000859, 0x00208E46, 0, 4,                  // dcl_constantbuffer cb0[4], dynamic
                               0x0300005F, 0x001010F2, 0,                     // dcl_input v0
                               0x04000067, 0x001020F2, 0, 1,                  // dcl_output_siv o0, position
                               0x03000065, 0x001020F2, 1,                     // dcl_output o1
                               0x03000065, 0x001020F2, 2,                     // dcl_output o2
                               0x02000068, 3};                                // dcl_temps 3
    t.insert(t.end(), clear.begin(), clear.end());
    t.insert(t.end(), c.body.begin(), c.body.end());
    t.insert(t.end(), {0x05000036, 0x001020F2, 1, 0x00100E46, 2});  // mov o1, r2
    t.insert(t.end(), {0x05000036, 0x001020F2, 2, 0x00100E46, 0});  // mov o2, r0
    t.insert(t.end(), {0x05000036, 0x001020F2, 0, 0x00101E46, 0, 0x0100003E});  // mov o0, v0; ret
    t[1] = static_cast<uint32_t>(t.size());
    Compiled looped, unrolled;
    std::string why;
    ASSERT_TRUE(compileProgram(t, &looped, &why, 0, 0)) << why;
    ASSERT_TRUE(compileProgram(t, &unrolled, &why, 0, 0x40000)) << why;
    EXPECT_NE(unrolled.words, looped.words);  // the loop is gone
    for (int run = 0; run < 8; ++run) {
      std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      for (uint32_t i = 0; i < 16; ++i) constants[i] = randomValue(rng, kFloats);
      for (const Compiled* compiled : {&looped, &unrolled}) {
        runPair(t, *compiled, constants, inputs, m.get(), inv.get());
        if (HasFatalFailure()) return;
        for (uint32_t o = 1; o <= 2; ++o)
          for (uint32_t k = 0; k < (o == 1 ? 4u : c.counters); ++k)
            ASSERT_EQ(inv->general[compiled->output[o][k]], m->output[o][k])
                << "o" << o << " component " << k << (compiled == &unrolled ? " unrolled" : " looped");
      }
    }
  }
}

// Loops whose integer counter steps by a literal or an invariant register,
// and values derived from it by additions of invariants: with option word A
// 0x800008 and 0x400000 each such value read after its definition in its
// block gets a register of its own, set before the loop and stepped after
// the counter, and with B 0x1000 a test of the counter for zero tests that
// register against the sum of zero and the invariant; the program computes
// what the interpreter computes, with the pass alone and with the back
// end's passes (A 0x20D0, B 0x200).
// cb0[1] holds random bits.
TEST_F(ScModel4Differential, CountersDerivedFromALoopCounterComputeWhatTheirLoopsCompute) {
  const uint32_t kInductionVariables = 0x800008 | 0x400000;
  const struct {
    const char* what;
    std::vector<uint32_t> body;
    bool changes;       // the words differ with the pass on
    uint32_t counters;  // components of r0 the program writes
  } cases[] = {
      {"r1.y = r0.x + cb0[1].x and r1.z = r1.y + 5 summed in r2",
       {0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0)
        0x01000030,                                                     // loop
        0x07000021, 0x00100012, 1, 0x0010000A, 0, 0x00004001, 4,        // ige r1.x, r0.x, l(4)
        0x03040003, 0x0010000A, 1,                                      // breakc_nz r1.x
        0x0800001E, 0x00100022, 1, 0x0010000A, 0, 0x0020800A, 0, 1,     // iadd r1.y, r0.x, cb0[1].x
        0x0700001E, 0x00100042, 1, 0x0010001A, 1, 0x00004001, 5,        // iadd r1.z, r1.y, l(5)
        0x0700001E, 0x00100012, 2, 0x0010000A, 2, 0x0010001A, 1,        // iadd r2.x, r2.x, r1.y
        0x0700001E, 0x00100022, 2, 0x0010001A, 2, 0x0010002A, 1,        // iadd r2.y, r2.y, r1.z
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 1,        // iadd r0.x, r0.x, l(1)
        0x01000016},                                                    // endloop
       true, 1},
      {"a read of r1.y after the counter's step keeps r1.y",
       {0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0)
        0x01000030,                                                     // loop
        0x07000021, 0x00100012, 1, 0x0010000A, 0, 0x00004001, 4,        // ige r1.x, r0.x, l(4)
        0x03040003, 0x0010000A, 1,                                      // breakc_nz r1.x
        0x0800001E, 0x00100022, 1, 0x0010000A, 0, 0x0020800A, 0, 1,     // iadd r1.y, r0.x, cb0[1].x
        0x0700001E, 0x00100042, 1, 0x0010001A, 1, 0x00004001, 5,        // iadd r1.z, r1.y, l(5)
        0x0700001E, 0x00100022, 2, 0x0010001A, 2, 0x0010002A, 1,        // iadd r2.y, r2.y, r1.z
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 1,        // iadd r0.x, r0.x, l(1)
        0x0700001E, 0x00100012, 2, 0x0010000A, 2, 0x0010001A, 1,        // iadd r2.x, r2.x, r1.y
        0x01000016},
       true, 1},
      {"two nested loops: r1.w = r0.y + r0.x inside, r1.z = r0.x + 9 outside",
       {0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0)
        0x01000030,
        0x07000021, 0x00100012, 1, 0x0010000A, 0, 0x00004001, 2,        // ige r1.x, r0.x, l(2)
        0x03040003, 0x0010000A, 1,
        0x05000036, 0x00100022, 0, 0x00004001, 0,                       // mov r0.y, l(0)
        0x01000030,
        0x07000021, 0x00100022, 1, 0x0010001A, 0, 0x00004001, 3,        // ige r1.y, r0.y, l(3)
        0x03040003, 0x0010001A, 1,                                      // breakc_nz r1.y
        0x0700001E, 0x00100082, 1, 0x0010001A, 0, 0x0010000A, 0,        // iadd r1.w, r0.y, r0.x
        0x0700001E, 0x00100042, 2, 0x0010002A, 2, 0x0010003A, 1,        // iadd r2.z, r2.z, r1.w
        0x0700001E, 0x00100022, 0, 0x0010001A, 0, 0x00004001, 1,        // iadd r0.y, r0.y, l(1)
        0x01000016,
        0x0700001E, 0x00100042, 1, 0x0010000A, 0, 0x00004001, 9,        // iadd r1.z, r0.x, l(9)
        0x0700001E, 0x00100082, 2, 0x0010003A, 2, 0x0010002A, 1,        // iadd r2.w, r2.w, r1.z
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 1,        // iadd r0.x, r0.x, l(1)
        0x01000016},
       true, 2},
      {"a counter stepped by r3.x = 2 with r1.y = r0.x + cb0[1].y",
       {0x05000036, 0x00100012, 3, 0x00004001, 2,                       // mov r3.x, l(2)
        0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0)
        0x01000030,
        0x07000021, 0x00100012, 1, 0x0010000A, 0, 0x00004001, 9,        // ige r1.x, r0.x, l(9)
        0x03040003, 0x0010000A, 1,
        0x0800001E, 0x00100022, 1, 0x0010000A, 0, 0x0020801A, 0, 1,     // iadd r1.y, r0.x, cb0[1].y
        0x0700001E, 0x00100012, 2, 0x0010000A, 2, 0x0010001A, 1,        // iadd r2.x, r2.x, r1.y
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x0010000A, 3,        // iadd r0.x, r0.x, r3.x
        0x01000016},
       true, 1},
      {"a counter from -5 left when it is zero, r1.y = r0.x + cb0[1].x",
       {0x05000036, 0x00100012, 0, 0x00004001, 0xFFFFFFFB,              // mov r0.x, l(-5)
        0x01000030,
        0x03000003, 0x0010000A, 0,                                      // breakc_z r0.x
        0x0800001E, 0x00100022, 1, 0x0010000A, 0, 0x0020800A, 0, 1,     // iadd r1.y, r0.x, cb0[1].x
        0x0700001E, 0x00100012, 2, 0x0010000A, 2, 0x0010001A, 1,        // iadd r2.x, r2.x, r1.y
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 1,        // iadd r0.x, r0.x, l(1)
        0x01000016},
       true, 1},
      {"r1.y = r0.x + 7 read only in other blocks stays",
       {0x05000036, 0x00100012, 0, 0x00004001, 0,                       // mov r0.x, l(0)
        0x01000030,
        0x07000021, 0x00100012, 1, 0x0010000A, 0, 0x00004001, 10,       // ige r1.x, r0.x, l(10)
        0x03040003, 0x0010000A, 1,
        0x0700001E, 0x00100022, 1, 0x0010000A, 0, 0x00004001, 7,        // iadd r1.y, r0.x, l(7)
        0x0304001F, 0x0010000A, 0,                                      // if_nz r0.x
        0x0700001E, 0x00100012, 2, 0x0010000A, 2, 0x0010001A, 1,        // iadd r2.x, r2.x, r1.y
        0x01000015,                                                     // endif
        0x0700001E, 0x00100022, 2, 0x0010001A, 2, 0x0010001A, 1,        // iadd r2.y, r2.y, r1.y
        0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 3,        // iadd r0.x, r0.x, l(3)
        0x01000016},
       false, 1},
  };
  std::mt19937 rng(9405);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> t = {0x00010040, 0,
                               0x04000859, 0x00208E46, 0, 4,                  // dcl_constantbuffer cb0[4], dynamic
                               0x0300005F, 0x001010F2, 0,                     // dcl_input v0
                               0x04000067, 0x001020F2, 0, 1,                  // dcl_output_siv o0, position
                               0x03000065, 0x001020F2, 1,                     // dcl_output o1
                               0x03000065, 0x001020F2, 2,                     // dcl_output o2
                               0x02000068, 4,                                 // dcl_temps 4
                               0x08000036, 0x001000F2, 2, 0x00004002, 0, 0, 0, 0};  // mov r2, l(0)
    t.insert(t.end(), c.body.begin(), c.body.end());
    t.insert(t.end(), {0x05000036, 0x001020F2, 1, 0x00100E46, 2});  // mov o1, r2
    t.insert(t.end(), {0x05000036, 0x001020F2, 2, 0x00100E46, 0});  // mov o2, r0
    t.insert(t.end(), {0x05000036, 0x001020F2, 0, 0x00101E46, 0, 0x0100003E});  // mov o0, v0; ret
    t[1] = static_cast<uint32_t>(t.size());
    Compiled plain, reduced, withPasses;
    std::string why;
    ASSERT_TRUE(compileProgram(t, &plain, &why, 0x8, 0)) << why;
    ASSERT_TRUE(compileProgram(t, &reduced, &why, kInductionVariables, 0x1000)) << why;
    ASSERT_TRUE(compileProgram(t, &withPasses, &why, kInductionVariables | 0x20D0, 0x1200)) << why;
    if (c.changes) EXPECT_NE(reduced.code, plain.code);
    else EXPECT_EQ(reduced.code, plain.code);
    for (int run = 0; run < 8; ++run) {
      std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      for (uint32_t i = 0; i < 16; ++i) constants[i] = randomValue(rng, run < 4 ? kFloats : kIntegers);
      for (const Compiled* compiled : {&plain, &reduced, &withPasses}) {
        runPair(t, *compiled, constants, inputs, m.get(), inv.get());
        if (HasFatalFailure()) return;
        for (uint32_t o = 1; o <= 2; ++o)
          for (uint32_t k = 0; k < (o == 1 ? 4u : c.counters); ++k)
            ASSERT_EQ(inv->general[compiled->output[o][k]], m->output[o][k])
                << "o" << o << " component " << k
                << (compiled == &plain ? " without the pass" : compiled == &reduced ? " with it" : " with every pass");
      }
    }
  }
}

// ---- random counted loops ----
//
// One loop of an integer counter r0.x from start s (-6 to 0) stepped by 1,
// left by "ige r1.x, r0.x, l(n)" (n 0 to 6) or, from a negative start, by
// "breakc_z r0.x"; its body (1 to 5 pieces) adds invariants to the counter
// and to those sums (r1.y, r1.z; the invariants cb0[1].x, cb0[1].y, r3.w
// set before the loop, a literal), sums them into r2 before and after the
// counter's step and under an "if_nz r0.x". r1 and r2 start at 0.
uint32_t loopInvariant(std::mt19937& rng, std::vector<uint32_t>* t) {
  switch (rng() % 4) {
    case 0: t->insert(t->end(), {0x0020800A, 0, 1}); return 3;                    // cb0[1].x
    case 1: t->insert(t->end(), {0x0020801A, 0, 1}); return 3;                    // cb0[1].y
    case 2: t->insert(t->end(), {0x0010003A, 3}); return 2;                        // r3.w
    default: t->insert(t->end(), {0x00004001, static_cast<uint32_t>(rng() % 40)}); return 2;  // l(0..39)
  }
}

void counterPiece(std::mt19937& rng, std::vector<uint32_t>* t, bool inIf) {
  static const uint32_t kSumMasks[4] = {0x12, 0x22, 0x42, 0x82};   // r2.x .. r2.w
  static const uint32_t kSumReads[4] = {0x0A, 0x1A, 0x2A, 0x3A};
  switch (rng() % (inIf ? 3 : 4)) {
    case 0: {  // iadd r1.y, r0.x, invariant
      const size_t at = t->size();
      t->insert(t->end(), {0, 0x00100022, 1, 0x0010000A, 0});
      (*t)[at] = 0x0000001E | static_cast<uint32_t>(5 + loopInvariant(rng, t)) << 24;
      break;
    }
    case 1: {  // iadd r1.z, r1.y, invariant
      const size_t at = t->size();
      t->insert(t->end(), {0, 0x00100042, 1, 0x0010001A, 1});
      (*t)[at] = 0x0000001E | static_cast<uint32_t>(5 + loopInvariant(rng, t)) << 24;
      break;
    }
    case 2: {  // iadd r2.c, r2.c, r1.y or r1.z
      const uint32_t c = rng() % 4;
      t->insert(t->end(), {0x0700001E, 0x00100000 | kSumMasks[c], 2, 0x00100000 | kSumReads[c], 2,
                           rng() % 2 ? 0x0010001Au : 0x0010002Au, 1});
      break;
    }
    default:  // if_nz r0.x { pieces } endif
      t->insert(t->end(), {0x0304001F, 0x0010000A, 0});
      for (uint32_t n = 1 + rng() % 2; n-- > 0;) counterPiece(rng, t, true);
      t->push_back(0x01000015);
  }
}

std::vector<uint32_t> randomCounterLoop(std::mt19937& rng) {
  std::vector<uint32_t> t = {0x00010040, 0,
                             0x04000859, 0x00208E46, 0, 4,                  // dcl_constantbuffer cb0[4], dynamic
                             0x0300005F, 0x001010F2, 0,                     // dcl_input v0
                             0x04000067, 0x001020F2, 0, 1,                  // dcl_output_siv o0, position
                             0x03000065, 0x001020F2, 1,                     // dcl_output o1
                             0x03000065, 0x001020F2, 2,                     // dcl_output o2
                             0x02000068, 4,                                 // dcl_temps 4
                             0x08000036, 0x001000F2, 1, 0x00004002, 0, 0, 0, 0,  // mov r1, l(0)
                             0x08000036, 0x001000F2, 2, 0x00004002, 0, 0, 0, 0,  // mov r2, l(0)
                             0x06000036, 0x00100082, 3, 0x0020803A, 0, 2};       // mov r3.w, cb0[2].w
  const uint32_t start = static_cast<uint32_t>(-static_cast<int32_t>(rng() % 7));
  t.insert(t.end(), {0x05000036, 0x00100012, 0, 0x00004001, start, 0x01000030});  // mov r0.x, l(s); loop
  if (start != 0 && rng() % 2)
    t.insert(t.end(), {0x03000003, 0x0010000A, 0});  // breakc_z r0.x
  else
    t.insert(t.end(), {0x07000021, 0x00100012, 1, 0x0010000A, 0, 0x00004001, static_cast<uint32_t>(rng() % 7),  // ige r1.x, r0.x, l(n)
                       0x03040003, 0x0010000A, 1});                                        // breakc_nz r1.x
  const uint32_t pieces = 1 + rng() % 5, stepAt = rng() % (pieces + 1);
  for (uint32_t n = 0; n <= pieces; ++n) {
    if (n == stepAt)
      t.insert(t.end(), {0x0700001E, 0x00100012, 0, 0x0010000A, 0, 0x00004001, 1});  // iadd r0.x, r0.x, l(1)
    if (n < pieces) counterPiece(rng, &t, false);
  }
  t.insert(t.end(), {0x01000016,                                     // endloop
                     0x05000036, 0x001020F2, 1, 0x00100E46, 2,        // mov o1, r2
                     0x05000036, 0x001020F2, 2, 0x00100E46, 0,        // mov o2, r0
                     0x05000036, 0x001020F2, 0, 0x00101E46, 0, 0x0100003E});
  t[1] = static_cast<uint32_t>(t.size());
  return t;
}

// Is the first write of r1.y in the loop body of a random counter loop
// "iadd r1.y, r0.x, x" (x not l(0)) outside the if_nz blocks, followed in
// the same block, before the counter's step and before r1.y is written
// again, by a read of r1.y? The pass must then give r1.y a register of its
// own, stepped with the counter, and that reader reads it. (A later write
// of r1.y is no variable of its own: r1.y already is one.)
bool readsADerivedCounterInItsBlock(const std::vector<uint32_t>& t) {
  size_t at = 0;
  while (at < t.size() && t[at] != 0x01000030u) ++at;
  uint32_t depth = 0;
  bool pending = false, written = false;
  for (size_t i = at + 1; i < t.size() && t[i] != 0x01000016u;) {
    const uint32_t length = t[i] >> 24 & 0x7F;
    if (t[i] == 0x0304001Fu) {
      ++depth;
      pending = false;
    } else if (t[i] == 0x01000015u) {
      --depth;
    } else if ((t[i] & 0x7FF) == 0x1E) {
      const bool writesY = t[i + 1] == 0x00100022u && t[i + 2] == 1;
      const bool steps = t[i + 1] == 0x00100012u && t[i + 2] == 0;
      bool readsY = false;
      for (size_t k = i + 3; k + 1 < i + length; ++k)
        if (t[k] == 0x0010001Au && t[k + 1] == 1) readsY = true;
      if (pending && readsY) return true;
      if (steps || writesY) pending = false;
      if (writesY && !written && depth == 0 && t[i + 3] == 0x0010000Au && t[i + 4] == 0 &&
          !(t[i + 5] == 0x00004001u && t[i + 6] == 0))
        pending = true;
      written = written || writesY;
    }
    i += length;
  }
  return false;
}

// 300 random loops of seed 9406 by default (ZT_SC_COUNTER_PROGRAMS and
// ZT_SC_COUNTER_SEED ask for others): without the pass, with it
// (A 0xC00008, B 0x1000) and with the back end's passes as well, each
// program computes what the interpreter computes; the pass changed the
// words of every program whose loop reads r1.y = r0.x + x in its block
// (about one in nine). The words are compared, not their number: a
// rewrite may keep the count.
TEST_F(ScModel4Differential, RandomCountedLoopsComputeTheSameWithTheInductionVariablePass) {
  const char* programsText = std::getenv("ZT_SC_COUNTER_PROGRAMS");
  const char* seedText = std::getenv("ZT_SC_COUNTER_SEED");
  const uint32_t programs = programsText ? static_cast<uint32_t>(std::strtoul(programsText, nullptr, 0)) : 300;
  const uint32_t seed = seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 0)) : 9406;
  std::mt19937 rng(seed);
  uint32_t agreed = 0, changed = 0, derived = 0;
  for (uint32_t n = 0; n < programs && !HasFatalFailure(); ++n) {
    const std::vector<uint32_t> t = randomCounterLoop(rng);
    SCOPED_TRACE("program " + std::to_string(n));
    Compiled plain, reduced, withPasses;
    std::string why;
    ASSERT_TRUE(compileProgram(t, &plain, &why, 0x8, 0)) << why;
    ASSERT_TRUE(compileProgram(t, &reduced, &why, 0xC00008, 0x1000)) << why;
    ASSERT_TRUE(compileProgram(t, &withPasses, &why, 0xC00008 | 0x20D0, 0x1200)) << why;
    changed += reduced.code != plain.code ? 1 : 0;
    if (readsADerivedCounterInItsBlock(t)) {
      ++derived;
      EXPECT_TRUE(reduced.code != plain.code) << "the pass left a read of r1.y = r0.x + x in its block as it was";
    }
    bool same = true;
    for (int run = 0; run < 2 && same; ++run) {
      std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      for (uint32_t i = 0; i < 16; ++i) constants[i] = randomValue(rng, kIntegers);
      for (const Compiled* compiled : {&plain, &reduced, &withPasses}) {
        runPair(t, *compiled, constants, inputs, m.get(), inv.get());
        if (HasFatalFailure()) return;
        for (uint32_t k = 0; k < 5; ++k) {
          const uint32_t o = k < 4 ? 1 : 2, c = k < 4 ? k : 0;
          if (inv->general[compiled->output[o][c]] == m->output[o][c]) continue;
          same = false;
          ADD_FAILURE() << "o" << o << " component " << c
                        << (compiled == &plain ? " without the pass" : compiled == &reduced ? " with it" : " with every pass");
        }
      }
    }
    agreed += same ? 1 : 0;
  }
  EXPECT_EQ(agreed, programs);
  EXPECT_GT(derived, 0u);
  EXPECT_GE(changed, derived);
  std::printf("seed %u: %u programs agree, the pass changed the code of %u (%u read a derived counter in its block)\n",
              seed, agreed, changed, derived);
}

// The same random loops closed by two MOVs after the body ("mov r2.w,
// r2.x; mov r1.z, r1.y", or one of them reading the counter), compiled as
// loops, with the model-4 unrolling alone (B 0x40000) and with the model-4
// passes of the unrolling's set (A 0x1004, B 0x48100): each computes what
// the interpreter computes. 300 programs of seed 9407 by default
// (ZT_SC_UNROLL_PROGRAMS and ZT_SC_UNROLL_SEED ask for others); the
// unrolling changed the code of some.
TEST_F(ScModel4Differential, RandomLoopsClosedByTwoMovesComputeTheSameUnrolled) {
  const char* programsText = std::getenv("ZT_SC_UNROLL_PROGRAMS");
  const char* seedText = std::getenv("ZT_SC_UNROLL_SEED");
  const uint32_t programs = programsText ? static_cast<uint32_t>(std::strtoul(programsText, nullptr, 0)) : 300;
  const uint32_t seed = seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 0)) : 9407;
  std::mt19937 rng(seed);
  uint32_t agreed = 0, changed = 0;
  for (uint32_t n = 0; n < programs && !HasFatalFailure(); ++n) {
    std::vector<uint32_t> t = randomCounterLoop(rng);
    const std::vector<uint32_t> readsCounter = {0x05000036, 0x00100082, 2, 0x0010000A, 0};  // mov r2.w, r0.x
    std::vector<uint32_t> moves = {0x05000036, 0x00100082, 2, 0x0010000A, 2,                 // mov r2.w, r2.x
                                   0x05000036, 0x00100042, 1, 0x0010001A, 1};                // mov r1.z, r1.y
    if (const uint32_t k = rng() % 4; k < 2) std::copy(readsCounter.begin(), readsCounter.end(), moves.begin() + 5 * k);
    t.insert(std::find(t.begin() + 21, t.end(), 0x01000016u), moves.begin(), moves.end());
    t[1] = static_cast<uint32_t>(t.size());
    SCOPED_TRACE("program " + std::to_string(n));
    Compiled plain, unrolled, withSet;
    std::string why;
    ASSERT_TRUE(compileProgram(t, &plain, &why, 0, 0)) << why;
    ASSERT_TRUE(compileProgram(t, &unrolled, &why, 0, 0x40000)) << why;
    ASSERT_TRUE(compileProgram(t, &withSet, &why, 0x1004, 0x48100)) << why;
    changed += unrolled.code != plain.code ? 1 : 0;
    bool same = true;
    for (int run = 0; run < 2 && same; ++run) {
      std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      for (uint32_t i = 0; i < 16; ++i) constants[i] = randomValue(rng, kIntegers);
      for (const Compiled* compiled : {&plain, &unrolled, &withSet}) {
        runPair(t, *compiled, constants, inputs, m.get(), inv.get());
        if (HasFatalFailure()) return;
        for (uint32_t k = 0; k < 5; ++k) {
          const uint32_t o = k < 4 ? 1 : 2, c = k < 4 ? k : 0;
          if (inv->general[compiled->output[o][c]] == m->output[o][c]) continue;
          same = false;
          ADD_FAILURE() << "o" << o << " component " << c
                        << (compiled == &plain ? " as a loop" : compiled == &unrolled ? " unrolled" : " with the set");
        }
      }
    }
    agreed += same ? 1 : 0;
  }
  EXPECT_EQ(agreed, programs);
  EXPECT_GT(changed, programs / 10);
  std::printf("seed %u: %u programs agree, the unrolling changed the code of %u\n", seed, agreed, changed);
}

// Float source modifiers on the model-4 moves and selects: -x, |x| and
// -|x| on each source of MOVC (its values; the condition is bits) and of
// MOV and ADD, over the four components (the first run on zeros and
// halves of both signs); MOVC choosing between one register and its
// modified self, as the GLSL library writes "c ? r : -r"; and conditions
// read through a swizzle.
// An indexable array x0[4] beside the program's own r0 and r1: x0[0..3] =
// cb0[0], r1 = cb0[1], v0, r0 = cb0[2]; with `running` then x0[i] = r0 for
// i = cb0[3].x, o2 = x0[i + 1]; without, o2 = x0[2]. o1 = x0[1] + r0.
std::vector<uint32_t> arrayProgram(bool running) {
  std::vector<uint32_t> t = {0x00010040, 0,
                             0x04000059, 0x00208E46, 0, 4,          // dcl_constantbuffer cb0[4]
                             0x0300005F, 0x001010F2, 0,             // dcl_input v0
                             0x04000067, 0x001020F2, 0, 1,          // dcl_output_siv o0, position
                             0x03000065, 0x001020F2, 1,             // dcl_output o1
                             0x03000065, 0x001020F2, 2,             // dcl_output o2
                             0x02000068, 2,                         // dcl_temps 2
                             0x04000069, 0, 4, 4,                   // dcl_indexableTemp x0[4], 4
                             0x06000036, 0x001000F2, 0, 0x00208E46, 0, 2,          // mov r0, cb0[2]
                             0x06000036, 0x001000F2, 1, 0x00208E46, 0, 1,          // mov r1, cb0[1]
                             0x07000036, 0x002030F2, 0, 0, 0x00208E46, 0, 0,       // mov x0[0], cb0[0]
                             0x06000036, 0x002030F2, 0, 1, 0x00100E46, 1,          // mov x0[1], r1
                             0x06000036, 0x002030F2, 0, 2, 0x00101E46, 0,          // mov x0[2], v0
                             0x06000036, 0x002030F2, 0, 3, 0x00100E46, 0};         // mov x0[3], r0
  if (running)
    t.insert(t.end(), {0x0600001B, 0x00100012, 1, 0x0020800A, 0, 3,                  // ftoi r1.x, cb0[3].x
                       0x08000036, 0x062030F2, 0, 0, 0x0010000A, 1, 0x00100E46, 0,   // mov x0[r1.x + 0], r0
                       0x08000036, 0x001020F2, 2, 0x06203E46, 0, 1, 0x0010000A, 1}); // mov o2, x0[r1.x + 1]
  else
    t.insert(t.end(), {0x06000036, 0x001020F2, 2, 0x00203E46, 0, 2});            // mov o2, x0[2]
  t.insert(t.end(), {0x08000000, 0x001020F2, 1, 0x00203E46, 0, 1, 0x00100E46, 0,  // add o1, x0[1], r0
                     0x05000036, 0x001020F2, 0, 0x00101E46, 0, 0x0100003E});      // mov o0, v0; ret
  t[1] = static_cast<uint32_t>(t.size());
  return t;
}

TEST_F(ScModel4Differential, IndexableArraysHoldTheirOwnRegistersAtConstantAndRunningIndices) {
  // cb0[0] = (1, 2, 3, 4), cb0[1] = (8, 9, 10, 11), cb0[2] = (32, 33, 34, 35),
  // v0 = (1, 2, 3, 1).
  std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
  const uint32_t rows[3][4] = {{0x3F800000, 0x40000000, 0x40400000, 0x40800000},
                               {0x41000000, 0x41100000, 0x41200000, 0x41300000},
                               {0x42000000, 0x42040000, 0x42080000, 0x420C0000}};
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t k = 0; k < 4; ++k) constants[4 * r + k] = rows[r][k];
  inputs[0][0] = 0x3F800000, inputs[0][1] = 0x40000000, inputs[0][2] = 0x40400000, inputs[0][3] = 0x3F800000;
  struct Case {
    bool running;
    uint32_t index;    // cb0[3].x
    uint32_t o1x, o2x; // o1.x, o2.x
  } cases[] = {
      {false, 0, 0x42200000, 0x3F800000},          // 8 + 32; v0.x
      {true, 0x00000000, 0x42200000, 0x41000000},  // x0[0] = r0; o2 = x0[1] = cb0[1]
      {true, 0x3F800000, 0x42800000, 0x3F800000},  // x0[1] = r0: 32 + 32; o2 = x0[2] = v0
      {true, 0x40000000, 0x42200000, 0x42000000},  // x0[2] = r0; o2 = x0[3] = r0
  };
  // No passes; the driver's passes (A 0x20D0, B 0x200); the global view
  // alone (B 0x200).
  static const uint32_t kOptions[][2] = {{0, 0}, {0x20D0, 0x200}, {0, 0x200}};
  for (const auto& options : kOptions)
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "options A 0x" << options[0] << ", B 0x" << options[1]);
    const std::vector<uint32_t> tokens = arrayProgram(k.running);
    Compiled c;
    std::string why;
    ASSERT_TRUE(compileProgram(tokens, &c, &why, options[0], options[1])) << why;
    constants[12] = k.index;
    // An array read or written at a running index lives in scratch: its
    // four slots of 64 bytes in the scalar form; read at fixed indices
    // only, it needs none.
    EXPECT_EQ(c.spillSlots, 0u);
    EXPECT_EQ(c.indexedSlots, k.running ? 4u : 0u);
    EXPECT_EQ(c.layoutFlags, 0u);
    EXPECT_EQ(c.scratchBytes, k.running ? 256u : 0u);
    runPair(tokens, c, constants, inputs, m.get(), inv.get());
    if (HasFatalFailure()) return;
    EXPECT_EQ(inv->general[c.output[1][0]], k.o1x) << k.running << " " << k.index;
    EXPECT_EQ(inv->general[c.output[2][0]], k.o2x) << k.running << " " << k.index;
    for (uint32_t o = 1; o <= 2; ++o)
      for (uint32_t j = 0; j < 4; ++j)
        EXPECT_EQ(inv->general[c.output[o][j]], m->output[o][j]) << "o" << o << " component " << j << ", index 0x"
                                                                  << std::hex << k.index;
  }
}

// An array x<id>[4] beside r0 = cb0[2] and r1 = cb0[1], then `body`;
// o1 = r0, o0 = v0.
std::vector<uint32_t> arrayCaseProgram(uint32_t id, std::initializer_list<uint32_t> body) {
  std::vector<uint32_t> t = {0x00010040, 0,
                             0x04000059, 0x00208E46, 0, 4,                   // dcl_constantbuffer cb0[4]
                             0x0300005F, 0x001010F2, 0,                      // dcl_input v0
                             0x04000067, 0x001020F2, 0, 1,                   // dcl_output_siv o0, position
                             0x03000065, 0x001020F2, 1,                      // dcl_output o1
                             0x03000065, 0x001020F2, 2,                      // dcl_output o2
                             0x02000068, 2,                                  // dcl_temps 2
                             0x04000069, id, 4, 4,                           // dcl_indexableTemp x<id>[4], 4
                             0x06000036, 0x001000F2, 0, 0x00208E46, 0, 2,    // mov r0, cb0[2]
                             0x06000036, 0x001000F2, 1, 0x00208E46, 0, 1};   // mov r1, cb0[1]
  t.insert(t.end(), body);
  t.insert(t.end(), {0x05000036, 0x001020F2, 1, 0x00100E46, 0,                 // mov o1, r0
                     0x05000036, 0x001020F2, 0, 0x00101E46, 0, 0x0100003E});  // mov o0, v0; ret
  t[1] = static_cast<uint32_t>(t.size());
  return t;
}

// Writes into arrays that overlap their own source, saturate, or use a
// running index into an array the compiler keeps in temporaries.
// cb0[0] = (1, 2, 3, 4), cb0[2] = (32, 33, 34, 35), cb0[3].x = the index.
TEST_F(ScModel4Differential, ArrayWritesKeepTheirSwizzleAndSaturateAndRefuseIndicesTheyCannotFollow) {
  std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
  const uint32_t rows[3][4] = {{0x3F800000, 0x40000000, 0x40400000, 0x40800000},
                               {0x41000000, 0x41100000, 0x41200000, 0x41300000},
                               {0x42000000, 0x42040000, 0x42080000, 0x420C0000}};
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t k = 0; k < 4; ++k) constants[4 * r + k] = rows[r][k];
  inputs[0][0] = 0x3F800000, inputs[0][1] = 0x40000000, inputs[0][2] = 0x40400000, inputs[0][3] = 0x3F800000;
  const struct {
    const char* name;
    std::vector<uint32_t> tokens;
    uint32_t index;     // cb0[3].x
    uint32_t o2x, o2y;  // when it compiles
    const char* refusal;
  } cases[] = {
      {"a swizzled copy of an array register onto itself", arrayCaseProgram(0, {
           0x07000036, 0x002030F2, 0, 0, 0x00208E46, 0, 0,   // mov x0[0], cb0[0]
           0x07000036, 0x00203032, 0, 0, 0x00203E16, 0, 0,   // mov x0[0].xy, x0[0].yx
           0x06000036, 0x001020F2, 2, 0x00203E46, 0, 0}),    // mov o2, x0[0]
       0, 0x40000000, 0x3F800000, nullptr},
      {"a saturated write at a running index", arrayCaseProgram(0, {
           0x0600001B, 0x00100012, 1, 0x0020800A, 0, 3,                  // ftoi r1.x, cb0[3].x
           0x08002036, 0x062030F2, 0, 0, 0x0010000A, 1, 0x00100E46, 0,   // mov_sat x0[r1.x + 0], r0
           0x08000036, 0x001020F2, 2, 0x06203E46, 0, 0, 0x0010000A, 1}), // mov o2, x0[r1.x + 0]
       0x3F800000, 0x3F800000, 0x3F800000, nullptr},
      {"a saturated write at a constant index into an array read at a running one", arrayCaseProgram(0, {
           0x0600001B, 0x00100012, 1, 0x0020800A, 0, 3,                  // ftoi r1.x, cb0[3].x
           0x06002036, 0x002030F2, 0, 2, 0x00100E46, 0,                  // mov_sat x0[2], r0
           0x08000036, 0x001020F2, 2, 0x06203E46, 0, 0, 0x0010000A, 1}), // mov o2, x0[r1.x + 0]
       0x40000000, 0x3F800000, 0x3F800000, nullptr},
      {"array 32 read at a running index", arrayCaseProgram(32, {
           0x07000036, 0x002030F2, 32, 0, 0x00208E46, 0, 0,               // mov x32[0], cb0[0]
           0x06000036, 0x002030F2, 32, 1, 0x00100E46, 0,                  // mov x32[1], r0
           0x0600001B, 0x00100012, 1, 0x0020800A, 0, 3,                   // ftoi r1.x, cb0[3].x
           0x08000036, 0x001020F2, 2, 0x06203E46, 32, 0, 0x0010000A, 1}), // mov o2, x32[r1.x + 0]
       0x3F800000, 0, 0, "compile refused with 0x80070057"},
      {"array 32 written at a running index", arrayCaseProgram(32, {
           0x07000036, 0x002030F2, 32, 0, 0x00208E46, 0, 0,                // mov x32[0], cb0[0]
           0x0600001B, 0x00100012, 1, 0x0020800A, 0, 3,                    // ftoi r1.x, cb0[3].x
           0x08000036, 0x062030F2, 32, 0, 0x0010000A, 1, 0x00100E46, 0,    // mov x32[r1.x + 0], r0
           0x06000036, 0x001020F2, 2, 0x00203E46, 32, 0}),                 // mov o2, x32[0]
       0, 0, 0, "compile refused with 0x80070057"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Compiled c;
    std::string why;
    const bool compiled = compileProgram(k.tokens, &c, &why);
    if (k.refusal) {
      EXPECT_FALSE(compiled);
      EXPECT_EQ(why, k.refusal);
      continue;
    }
    ASSERT_TRUE(compiled) << why;
    constants[12] = k.index;
    runPair(k.tokens, c, constants, inputs, m.get(), inv.get());
    if (HasFatalFailure()) return;
    EXPECT_EQ(inv->general[c.output[2][0]], k.o2x);
    EXPECT_EQ(inv->general[c.output[2][1]], k.o2y);
    EXPECT_EQ(inv->general[c.output[1][0]], 0x42000000u);
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(inv->general[c.output[2][j]], m->output[2][j]) << "o2 component " << j;
  }
}


TEST_F(ScModel4Differential, SourceModifiersOfMovesAndSelects) {
  const struct {
    const char* name;
    uint32_t opcode, sources, modified;
    bool sameRegister;
    uint32_t conditionSwizzle;  // of MOVC's condition
  } forms[] = {{"mov", 54, 1, 0, false, 0xE4},
               {"add", 0, 2, 1, false, 0xE4},
               {"movc value 1", 55, 3, 1, false, 0xE4},
               {"movc value 2", 55, 3, 2, false, 0xE4},
               {"movc of cb0[1] and its modified self", 55, 3, 2, true, 0xE4},
               {"movc on the condition x, x, x, x", 55, 3, 2, false, 0x00},
               {"movc on the condition w, z, y, x", 55, 3, 1, false, 0x1B}};
  std::mt19937 rng(9402);
  for (const auto& f : forms)
    for (uint32_t modifier : {1u, 2u, 3u}) {
      char label[64];
      std::snprintf(label, sizeof label, "%s, modifier %u", f.name, modifier);
      SCOPED_TRACE(label);
      std::vector<uint32_t> tokens = programOf(f.opcode, 1, f.sources, nullptr);
      // The modified source: its operand token gets the extended bit and an
      // extended token with the modifier.
      const size_t at = 21 + 3 + 3 * f.modified;
      ASSERT_EQ(tokens[at], 0x00208E46u);
      if (f.sameRegister) tokens[at + 2] = 1;
      if (f.opcode == 55) tokens[24] = 0x00208006 | f.conditionSwizzle << 4;
      tokens[at] |= 0x80000000u;
      tokens.insert(tokens.begin() + static_cast<long>(at) + 1, 1u | modifier << 6);
      tokens[21] += 1u << 24;
      tokens[1] += 1;
      Compiled c;
      std::string why;
      ASSERT_TRUE(compileProgram(tokens, &c, &why)) << why;
      const Op op = {label, f.opcode, 1, f.sources, kFloats};
      for (int r = 0; r < 32; ++r) {
        uint32_t rows[3][4];
        for (auto& row : rows)
          for (uint32_t& v : row) v = r == 0 ? kFloatEdges[rng() % 4] : randomValue(rng, kFloats);
        for (uint32_t& v : rows[0]) v = f.opcode == 55 && rng() % 2 ? 0 : v;
        runBoth(op, label, tokens, c, rows);
      }
    }
  EXPECT_EQ(mismatches, 0u);
}

// The extended opcodes (token numbers 512 and up) that lower to sequences
// the shader core runs, in the same programs over cb0 (pow and cross
// through the POW and CRS lowering). The float ones
// whose words round differently from the interpreter's exact functions
// are compared within a bound: ulps, or a difference relative to the
// value (at least 1). Sources are quarters from -8 to 8 (and -0.0); the
// booleans of any and all are all ones or 0; the divisions take integers.
// Exact multiples in mod are counted apart: the quotient goes through a
// reciprocal, so floor(a / b) may fall one short and give b where 0 is
// exact.
TEST_F(ScModel4Differential, ExtendedOpcodesComputeWhatTheInterpreterComputes) {
  enum Draw { kQuarters, kBooleans, kSignMagnitude };
  const struct {
    const char* name;
    uint32_t opcode, results, sources;
    Draw draw;
    uint32_t lanes, ulps;
    float relative;
  } cases[] = {
      {"exp", 515, 1, 1, kQuarters, 0xF, 16, 0},          {"log", 516, 1, 1, kQuarters, 0xF, 4, 1e-6f},
      {"sign", 517, 1, 1, kQuarters, 0xF, 0, 0},          {"mod", 518, 1, 2, kQuarters, 0xF, 0, 0},
      {"mix", 519, 1, 3, kQuarters, 0xF, 0, 0},           {"step", 520, 1, 2, kQuarters, 0xF, 0, 0},
      {"smoothstep", 521, 1, 3, kQuarters, 0xF, 8, 1e-6f}, {"normalize 2", 523, 1, 1, kQuarters, 0x3, 4, 0},
      {"normalize 3", 524, 1, 1, kQuarters, 0x7, 4, 0},   {"normalize 4", 525, 1, 1, kQuarters, 0xF, 4, 0},
      {"any", 526, 1, 1, kBooleans, 0xF, 0, 0},           {"all", 527, 1, 1, kBooleans, 0xF, 0, 0},
      {"pow of a magnitude", 514, 1, 2, kQuarters, 0xF, 8, 1e-5f}, {"cross", 522, 1, 2, kQuarters, 0x7, 0, 0},
      {"clamp below", 540, 1, 2, kQuarters, 0xF, 0, 0},   {"sign-magnitude division", 547, 2, 2, kSignMagnitude, 0xF, 0, 0},
  };
  std::mt19937 rng(113);
  const auto quarter = [&rng] { return bitsOf(static_cast<float>(static_cast<int>(rng() % 65) - 32) / 4); };
  uint32_t exactMultiples = 0;
  for (const auto& e : cases) {
    SCOPED_TRACE(e.name);
    const std::vector<uint32_t> tokens = programOf(e.opcode, e.results, e.sources, nullptr);
    Compiled c;
    std::string why;
    ASSERT_TRUE(compileProgram(tokens, &c, &why)) << why;
    for (int run = 0; run < 200; ++run) {
      uint32_t rows[3][4];
      for (auto& row : rows)
        for (uint32_t& v : row) {
          switch (e.draw) {
            case kQuarters: v = run == 0 ? 0x80000000u : quarter(); break;
            case kBooleans: v = rng() % 3 ? 0u : ~0u; break;
            case kSignMagnitude: v = run < 4 ? kIntegerEdges[rng() % std::size(kIntegerEdges)] : static_cast<uint32_t>(rng()); break;
          }
        }
      // No zero vector to normalise, no zero divisor of mod, no empty
      // smoothstep interval (GLSL leaves them undefined).
      for (uint32_t k = 0; k < 4; ++k) {
        if (e.opcode == 518 && (rows[1][k] & 0x7FFFFFFF) == 0) rows[1][k] = 0x3FC00000;     // 1.5
        if (e.opcode == 521 && rows[1][k] == rows[0][k]) rows[1][k] = bitsOf(asFloat(rows[0][k]) + 1.0f);
        if (e.opcode >= 523 && e.opcode <= 525) rows[0][k] = k ? rows[0][k] : 0x3F400000;  // x = 0.75
        // pow of a negative base, and of 0 to a power of 0 or below, is undefined.
        if (e.opcode == 514) rows[0][k] &= 0x7FFFFFFF;
        if (e.opcode == 514 && rows[0][k] == 0) rows[1][k] = (rows[1][k] & 0x7FFFFFFF) ? rows[1][k] & 0x7FFFFFFF : 0x3E800000;
      }
      std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) constants[static_cast<size_t>(4 * r + k)] = rows[r][k];
      uint32_t inputs[zttest::kModel4Inputs][4] = {{0x3F800000, 0x40000000, 0x40400000, 0x3F800000}};
      runPair(tokens, c, constants, inputs, m.get(), inv.get());
      if (HasFatalFailure()) return;
      for (uint32_t o = 0; o < e.results; ++o)
        for (uint32_t k = 0; k < 4; ++k) {
          if (!(e.lanes >> k & 1)) continue;
          const uint32_t got = inv->general[c.output[1 + o][k]], want = m->output[1 + o][k];
          const auto nan = [](uint32_t v) { return (v & 0x7FFFFFFFu) > 0x7F800000u; };
          if (got == want || (nan(got) && nan(want))) continue;
          const float a = asFloat(rows[0][k]), b = asFloat(rows[1][k]);
          if (e.opcode == 518 && std::floor(static_cast<double>(a) / b) == static_cast<double>(a) / b) {
            ++exactMultiples;
            continue;
          }
          const uint32_t ulps = (got ^ want) >> 31 ? ~0u : got > want ? got - want : want - got;
          const float g = asFloat(got), w = asFloat(want);
          const bool near = ulps <= e.ulps || (e.relative > 0 && std::fabs(g - w) <= e.relative * std::max(1.0f, std::fabs(w)));
          EXPECT_TRUE(near) << e.name << " result " << o << " component " << k << ": core 0x" << std::hex << got
                            << ", interpreter 0x" << want << " for sources 0x" << rows[0][k] << ", 0x" << rows[1][k]
                            << ", 0x" << rows[2][k];
          if (!near) return;
        }
    }
  }
  EXPECT_LT(exactMultiples, 60u);
}

// The edge values of the extended opcodes on the shader core, literal:
// sign of -0.0, 0.0, NaN and -3.5; mod of a negative value; mix at 0.25;
// step at and past its edge; smooth step inside, below and above its
// interval; any and all of (0, 0, true, 0), of all true and of none; the
// division of sign-and-magnitude integers (the remainder takes the
// quotient's sign; a zero divisor gives all ones).
TEST_F(ScModel4Differential, ExtendedOpcodesGiveTheirEdgeValues) {
  const struct {
    const char* name;
    uint32_t opcode, results, sources;
    uint32_t rows[3][4];
    uint32_t want[2][4];
  } cases[] = {
      {"sign", 517, 1, 1, {{0x80000000, 0x00000000, 0x7FC00000, 0xC0600000}},
       {{0x00000000, 0x00000000, 0x00000000, 0xBF800000}}},
      {"mod", 518, 1, 2, {{0xBFA00000, 0x40300000, 0xC0300000, 0x3F000000}, {0x3F800000, 0x40000000, 0x40000000, 0xBF800000}},
       {{0x3F400000, 0x3F400000, 0x3FA00000, 0xBF000000}}},  // 0.75, 0.75, 1.25, -0.5
      {"mix", 519, 1, 3,
       {{0x40000000, 0x40000000, 0xBF800000, 0x00000000}, {0x40800000, 0x40800000, 0x3F800000, 0x41000000},
        {0x3E800000, 0x00000000, 0x3F000000, 0x3F800000}},
       {{0x40200000, 0x40000000, 0x00000000, 0x41000000}}},  // 2.5, 2, 0, 8
      {"step", 520, 1, 2, {{0x3F800000, 0x3FA00000, 0xBF800000, 0x00000000}, {0x3F800000, 0x3F800000, 0x00000000, 0x80000000}},
       {{0x3F800000, 0x00000000, 0x3F800000, 0x3F800000}}},
      {"smoothstep", 521, 1, 3,
       {{0, 0, 0, 0x40000000}, {0x40000000, 0x40000000, 0x40000000, 0}, {0x3F800000, 0xBF800000, 0x40400000, 0x3F800000}},
       {{0x3F000000, 0x00000000, 0x3F800000, 0x3F000000}}},  // 0.5, 0, 1, and 0.5 from 2 down to 0
      {"any", 526, 1, 1, {{0, 0, 0xFFFFFFFF, 0}}, {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}},
      {"all", 527, 1, 1, {{0, 0, 0xFFFFFFFF, 0}}, {{0, 0, 0, 0}}},
      {"all of all true", 527, 1, 1, {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}, {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}},
      {"any of none", 526, 1, 1, {{0, 1, 0x7FFFFFFF, 0x80000000}}, {{0, 0, 0, 0}}},
      {"sign-magnitude division", 547, 2, 2,
       {{0x80000007, 7, 0x80000007, 5}, {2, 0x80000002, 0x80000002, 0x80000000}},
       {{0x80000003, 0x80000003, 3, 0xFFFFFFFF}, {0x80000001, 0x80000001, 1, 0xFFFFFFFF}}},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.name);
    const std::vector<uint32_t> tokens = programOf(e.opcode, e.results, e.sources, nullptr);
    Compiled c;
    std::string why;
    ASSERT_TRUE(compileProgram(tokens, &c, &why)) << why;
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 4; ++k) constants[static_cast<size_t>(4 * r + k)] = e.rows[r][k];
    uint32_t inputs[zttest::kModel4Inputs][4] = {{0x3F800000, 0x40000000, 0x40400000, 0x3F800000}};
    runPair(tokens, c, constants, inputs, m.get(), inv.get());
    if (HasFatalFailure()) return;
    for (uint32_t o = 0; o < e.results; ++o)
      for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(inv->general[c.output[1 + o][k]], e.want[o][k]) << "core, result " << o << " component " << k;
        EXPECT_EQ(m->output[1 + o][k], e.want[o][k]) << "interpreter, result " << o << " component " << k;
      }
  }
}

// GLSL vertex stages compiled by the GLSL library to model-4 tokens: the
// interpreter runs the tokens, the shader core runs the driver's compile
// of them, over several uniform and attribute values; every declared
// output is compared bit for bit. The uniforms fill cb0 in declaration
// order, a register each (an int uniform's register holds its integer).
class ScGlslDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    GlslCompilerConfig config{8, 16, 8, -8, 7, 1024, 64, 4, 12, 12, 12};
    OGL_Compiler_Initialize(&config);
  }
  void TearDown() override {
    for (uint32_t h : handles_) {
      OGL_Compiler_DeleteShader(h);
      OGL_Compiler_DeleteProgram(h);
    }
    OGL_Compiler_Finalize();
  }
  // The tokens of a stage of a program linked from `vertex` and, when
  // given, `fragment`: the fragment stage's when there is one, else the
  // vertex stage's.
  std::vector<uint32_t> stageTokens(const char* vertex, const char* fragment = nullptr) {
    const uint32_t p = OGL_Compiler_CreateProgram();
    handles_.push_back(p);
    for (uint32_t kind : {0u, 2u}) {
      if (kind == 2 && !fragment) continue;
      const uint32_t s = OGL_Compiler_CreateShader(kind);
      handles_.push_back(s);
      OGL_Compiler_SetShaderSource(s, kind == 0 ? vertex : fragment, 0, 0);
      EXPECT_EQ(OGL_Compiler_CompileShader(s, 0, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(s);
      OGL_Compiler_ProgramAttachShader(p, s);
    }
    GlslLinkInfo info{};
    EXPECT_EQ(OGL_Compiler_LinkProgram(p, &info, 0) & 0xFF, 1u) << OGL_Compiler_GetInfoLog(p);
    const GlslExecutable* e = fragment ? OGL_Compiler_GetBinFragmentExecutable(p) : OGL_Compiler_GetBinVertexExecutable(p);
    EXPECT_NE(e, nullptr) << OGL_Compiler_GetInfoLog(p);
    return e ? std::vector<uint32_t>(e->code, e->code + e->codeLength) : std::vector<uint32_t>{};
  }
  std::vector<uint32_t> handles_;
  std::unique_ptr<zttest::Model4Machine> m = std::make_unique<zttest::Model4Machine>();
  std::unique_ptr<ztplat::ShaderInvocation> inv = std::make_unique<ztplat::ShaderInvocation>();
};

struct GlslCase {
  const char* name;
  const char* vertex;
  uint32_t intUniform;        // the cb0 register holding an int uniform (its x), or ~0u
  bool refusedToday;          // the driver's compile refuses it
};

const GlslCase kGlslCases[] = {
    {"if/else-if selections with &&, || and !",
     "uniform vec4 a;\nuniform vec4 b;\nuniform float s;\nuniform float t;\nattribute vec4 position;\n"
     "varying vec4 v;\nvarying vec4 w;\n"
     "void main() { gl_Position = position;\n vec4 r = a;\n"
     " if (s < 0.5 && t >= 0.0) r = b * 2.0; else if (s == 1.0 || !(t < 1.0)) r = a - b;\n"
     " v = r;\n w = position;\n if (position.x < s) w.y = a.z; }",
     ~0u, false},
    {"?: between uniforms and of a value and its negation",
     "uniform vec4 a;\nuniform vec4 b;\nuniform float t;\nattribute vec4 position;\n"
     "varying vec4 v;\nvarying vec4 w;\nvoid main() { gl_Position = position;\n v = t != 0.0 ? a : b;\n"
     " vec4 r = a * 2.0 + 0.125;\n w = position.y >= t ? r : -r; }",
     ~0u, false},
    {"an unrolled loop over a uniform array",
     "uniform vec4 u[4];\nuniform float k;\nattribute vec4 position;\nvarying vec4 v;\n"
     "void main() { gl_Position = position;\n vec4 acc = vec4(0.0);\n"
     " for (int i = 0; i < 4; i++) acc += u[i] * float(i) + position * k;\n v = acc; }",
     ~0u, false},
    {"inlined functions with a local of the caller's name",
     "uniform vec4 a;\nuniform float k;\nattribute vec4 position;\nvarying vec4 v;\n"
     "vec4 scaled(vec4 x, float f) { vec4 r = x * f; return r + a; }\n"
     "float pick(float x) { float r = x; if (x < 0.0) r = -x; return r; }\n"
     "void main() { vec4 r = position;\n gl_Position = scaled(r, pick(k));\n v = scaled(a, 2.0) + r; }",
     ~0u, false},
    {"a loop bound by an int uniform",
     "uniform vec4 a;\nuniform int n;\nattribute vec4 position;\nvarying vec4 v;\n"
     "void main() { gl_Position = position;\n vec4 acc = position;\n"
     " for (int i = 0; i < n; i++) acc += a;\n v = acc; }",
     1, false},
    {"constructors of one component and literal lanes",
     "attribute vec4 position;\nvarying vec4 v;\nvarying vec4 w;\n"
     "void main() { gl_Position = position;\n v = vec4(position.y, 0.0, 0.5, 1.0);\n"
     " w = vec4(2.0, position.zx, -1.0); }",
     ~0u, false},
    {"the vertex number in integer arithmetic and a selection",
     "#version 130\nin vec4 position;\nout vec4 v;\n"
     "void main() { gl_Position = position;\n int n = gl_VertexID;\n"
     " v = vec4(float(n * 3 - 1), float(n) * 0.5, n > 1 ? 1.0 : -1.0, float(-n) + position.y); }",
     ~0u, false},
    {"a return inside a loop bound by an int uniform, the loop run or not",
     "uniform vec4 a;\nuniform int n;\nattribute vec4 position;\nvarying vec4 v;\n"
     "void main() { gl_Position = position;\n v = a;\n"
     " for (int i = 0; i < n; i++) { if (i == 2) { v = position; return; } v += a; }\n v *= 2.0; }",
     1, false},
    {"a local array of more registers than an indexable copy, at run-time indices",
     "uniform vec4 a;\nuniform int n;\nattribute vec4 position;\nvarying vec4 v;\n"
     "void main() { gl_Position = position;\n vec4 big[80];\n big[0] = a;\n big[n + 70] = position;\n"
     " big[3] = a * 2.0;\n big[n + 71] = a;\n v = big[n + 70] + big[0] + big[3]; }",
     1, false},
    {"integer inputs worked as words in their arithmetic and comparisons",
     "#version 130\nin vec4 position;\nin ivec2 i;\nin uint u;\nout vec4 v;\n"
     "void main() { gl_Position = position;\n"
     " v = vec4(float(i.x / 4096), float(i.y - i.x), float(u / 1024u), i.x > i.y ? 1.0 : -1.0); }",
     ~0u, false},
};

// The values of uniforms and attributes. No -0.0: the program scan turns
// the MOVC of a ?: whose condition is NE x, 0 into a MOVC on x's bits, and
// x = -0.0 then picks the other side (known, left to the scan's owner).
TEST_F(ScGlslDifferential, CompiledGlslStagesComputeWhatTheirTokensCompute) {
  static const float kValues[] = {-1.0f, -0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 3.0f};
  std::mt19937 rng(107);
  for (const GlslCase& gc : kGlslCases) {
    SCOPED_TRACE(gc.name);
    const std::vector<uint32_t> tokens = stageTokens(gc.vertex);
    ASSERT_FALSE(tokens.empty());
    Compiled c;
    std::string why;
    const bool compiled = compileProgram(tokens, &c, &why);
    if (gc.refusedToday) {
      // Known refusal; the interpreter still runs the tokens, the bound
      // counting the turns: v = position + n a.
      EXPECT_FALSE(compiled) << "the compile of this program now succeeds: compare it";
      for (uint32_t n : {0u, 1u, 3u}) {
        m->constant[0][gc.intUniform][0] = n;
        for (uint32_t k = 0; k < 4; ++k) m->constant[0][0][k] = bitsOf(0.5f), m->input[0][k] = bitsOf(1.0f);
        ASSERT_TRUE(zttest::model4Run(tokens.data(), static_cast<uint32_t>(tokens.size()), m.get())) << m->error;
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(m->output[0][k], bitsOf(1.0f + 0.5f * static_cast<float>(n)));
      }
      continue;
    }
    ASSERT_TRUE(compiled) << why;
    const std::vector<uint32_t> ins = declared(tokens, 95, 100), outs = declared(tokens, 101, 103);
    ASSERT_FALSE(outs.empty());
    for (uint32_t r : ins) ASSERT_TRUE(r < zttest::kModel4Inputs && c.hasInput[r]) << "v" << r;
    for (uint32_t r : outs) ASSERT_TRUE(r < zttest::kModel4Outputs && c.hasOutput[r]) << "o" << r;
    for (int run = 0; run < 64; ++run) {
      std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      for (uint32_t i = 0; i < 16 * 4; ++i) constants[i] = bitsOf(kValues[rng() % std::size(kValues)]);
      // An int uniform bounding a loop holds a small count of turns (0 to 5).
      if (gc.intUniform != ~0u) constants[gc.intUniform * 4] = static_cast<uint32_t>(run % 6);
      uint32_t inputs[zttest::kModel4Inputs][4] = {};
      for (auto& reg : inputs)
        for (uint32_t& v : reg) v = bitsOf(kValues[rng() % std::size(kValues)]);
      runPair(tokens, c, constants, inputs, m.get(), inv.get());
      if (HasFatalFailure()) return;
      for (uint32_t r : outs)
        for (uint32_t k = 0; k < 4; ++k)
          ASSERT_EQ(inv->general[c.output[r][k]], m->output[r][k]) << "o" << r << " component " << k << " run " << run;
    }
  }
}

// Ints and uints past 2^24 on both sides: a vertex stage of GLSL 1.30
// works the uniform words u[0] = (0xFFFFFFF0, 0x10000, 28, 0x80000001) and
// u[1] = (0x80000000, 5, 0xFFFFFFFF, 7) with the integer instructions, and
// each of its flat outputs holds, on the chip and in the reference
// interpreter, the literal words GLSL gives: the words passed through; a
// hash stepped u[0].z times by h * 1664525 + 1013904223 from 0x10000,
// shifts by 31; int min, max, abs and sign at -2^31; udiv and umod of
// 0xFFFFFFFF, a bitwise not; signed division (of two negatives too),
// remainder and a wrapping product. With no optimiser pass and with the passes the back end runs.
TEST_F(ScGlslDifferential, CompiledIntegerStagesComputeTheirWordsExactly) {
  const std::vector<uint32_t> tokens = stageTokens(
      "#version 130\nuniform uvec4 u[2];\nin vec4 position;\n"
      "flat out uvec4 a;\nflat out uvec4 b;\nflat out ivec4 c;\nflat out uvec4 d;\nflat out ivec4 e;\n"
      "void main() { gl_Position = position;\n a = u[0];\n uint h = u[0].y;\n"
      " for (uint n = 0u; n < u[0].z; ++n) h = h * 1664525u + 1013904223u;\n"
      " b = uvec4(h, u[0].w << 31, u[0].w >> 31, u[0].x >> 4);\n ivec4 s = ivec4(u[1]);\n"
      " c = ivec4(min(s.x, s.y), max(s.x, s.z), abs(s.x), sign(s.x));\n"
      " d = uvec4(0xFFFFFFFFu / u[0].z, 0xFFFFFFFFu % u[0].z, ~u[0].x, uint(s.x >> 31));\n"
      " e = ivec4(s.x / 2, s.x / -s.w, (-s.y) % 3, s.w * 0x7FFFFFFF); }\n");
  ASSERT_FALSE(tokens.empty());
  static const uint32_t kOptions[][2] = {{0, 0}, {0x20D0, 0x200}, {0x20D0, 0x300}, {0x20D0, 0x8200}};
  for (const auto& options : kOptions) {
  SCOPED_TRACE(::testing::Message() << std::hex << "options A 0x" << options[0] << ", B 0x" << options[1]);
  Compiled c;
  std::string why;
  ASSERT_TRUE(compileProgram(tokens, &c, &why, options[0], options[1])) << why;
  const std::vector<uint32_t> outs = declared(tokens, 101, 103);
  for (uint32_t r : outs) ASSERT_TRUE(r < zttest::kModel4Outputs && c.hasOutput[r]) << "o" << r;
  std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
  const uint32_t words[8] = {0xFFFFFFF0u, 0x10000u, 28, 0x80000001u, 0x80000000u, 5, 0xFFFFFFFFu, 7};
  std::copy(std::begin(words), std::end(words), constants.begin());
  uint32_t inputs[zttest::kModel4Inputs][4] = {};
  for (auto& reg : inputs) reg[3] = bitsOf(1.0f);
  runPair(tokens, c, constants, inputs, m.get(), inv.get());
  if (HasFatalFailure()) return;
  static const uint32_t kWant[5][4] = {
      {0xFFFFFFF0u, 0x10000u, 28, 0x80000001u},
      {0xA6AC94ACu, 0x80000000u, 1, 0x0FFFFFFFu},
      {0x80000000u, 0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFFu},
      {0x09249249u, 3, 0xF, 0xFFFFFFFFu},
      {0xC0000000u, 0x12492492u, 0xFFFFFFFEu, 0x7FFFFFF9u},
  };
  for (const auto& want : kWant) {
    SCOPED_TRACE(::testing::Message() << std::hex << want[0] << " " << want[1] << " " << want[2] << " " << want[3]);
    bool chip = false, reference = false;
    for (uint32_t r : outs) {
      bool chipSame = true, referenceSame = true;
      for (uint32_t k = 0; k < 4; ++k) {
        chipSame = chipSame && inv->general[c.output[r][k]] == want[k];
        referenceSame = referenceSame && m->output[r][k] == want[k];
      }
      chip = chip || chipSame;
      reference = reference || referenceSame;
    }
    EXPECT_TRUE(chip) << "no output of the chip holds the words";
    EXPECT_TRUE(reference) << "no output of the reference holds the words";
  }
  }
}

// GLSL texture reads: the textures both sides read are a 2D texture of
// three levels (4 x 4, 2 x 2, 1 x 1) and a cube of 4 x 4 faces, RGBA8,
// texel (x, y) of level or face l = (16x + 1 + 64l, 16y + 2, 40 + x + 4y,
// 255 - 50l), sampled nearest within the nearest level, clamped to the
// edge. Units 0 and 2-15 hold the 2D texture, unit 1 the cube (the second
// sampler a stage declares).
namespace texturing {

constexpr uint32_t kSide = 4, kLevels = 3;
constexpr uint64_t kPlaneAddress = 0x4000, kCubeAddress = 0x8000;
// The linear layout the views give: rows of 64 bytes, each level (each
// face of a level) after the one before.
constexpr uint32_t kLevelOffset[kLevels] = {0, 256, 384};

struct Texels {
  uint8_t plane[448] = {};
  uint8_t cube[6 * 256] = {};
  Texels() {
    for (uint32_t l = 0; l < kLevels; ++l)
      for (uint32_t y = 0; y < (kSide >> l); ++y)
        for (uint32_t x = 0; x < (kSide >> l); ++x) put(plane + kLevelOffset[l] + 64 * y + 4 * x, x, y, l);
    for (uint32_t f = 0; f < 6; ++f)
      for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) put(cube + 256 * f + 64 * y + 4 * x, x, y, f);
  }
  static void put(uint8_t* t, uint32_t x, uint32_t y, uint32_t l) {
    t[0] = static_cast<uint8_t>(16 * x + 1 + 64 * l);
    t[1] = static_cast<uint8_t>(16 * y + 2);
    t[2] = static_cast<uint8_t>(40 + x + 4 * y);
    t[3] = static_cast<uint8_t>(255 - 50 * l);
  }
};
const Texels kTexels;

bool readTexels(void*, uint64_t address, void* out, uint32_t bytes) {
  const struct {
    uint64_t base;
    const uint8_t* bytes;
    size_t size;
  } blocks[2] = {{kPlaneAddress, kTexels.plane, sizeof kTexels.plane}, {kCubeAddress, kTexels.cube, sizeof kTexels.cube}};
  for (const auto& b : blocks)
    if (address >= b.base && address + bytes <= b.base + b.size) {
      std::memcpy(out, b.bytes + (address - b.base), bytes);
      return true;
    }
  return false;
}

ztplat::ShaderTexture views[16];
ztplat::ShaderSampler samplers[16];

void bindTextures(ztplat::ShaderInvocation* inv) {
  for (uint32_t u = 0; u < 16; ++u) {
    const bool cube = u == 1;
    // Linear RGBA8 (format 28) views of type 2 (2D) or 4 (cube).
    views[u].view[0] = 0x80000000u | (cube ? 4u : 2u) << 27 | 28u << 20 |
                       static_cast<uint32_t>((cube ? kCubeAddress : kPlaneAddress) >> 14);
    views[u].view[1] = kSide | kSide << 16;
    views[u].view[2] = (cube ? 0u : kLevels - 1) << 26;
    views[u].view[3] = 1;  // rows of 64 bytes
    // Nearest filters, the nearest level (mip mode 1), clamped to the edge
    // (2); levels 0 to 2; comparisons with GL_GREATER (bit 25, function 4),
    // which only the comparison samples read.
    samplers[u].word[0] = 1u << 9 | 2u << 11 | 2u << 14 | 2u << 17 | 1u << 25 | 4u << 29;
    samplers[u].word[1] = 0;
    samplers[u].word[2] = (cube ? 0u : kLevels - 1) << 16;
  }
  inv->textures = views;
  inv->textureCount = 16;
  inv->samplers = samplers;
  inv->samplerCount = 16;
  inv->memory.read = readTexels;
}

void texelOf(const uint8_t* t, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(t[c]) / 255.0f;
}

int32_t clampTo(int32_t i, int32_t n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

// GL's rules: the level of detail is the bias or the level given, or log2
// of the longer gradient in texels (an implicit read run alone has no
// neighbours: 0); the nearest level is 0 up to 0.5, else
// ceil(lambda + 0.5) - 1, at most the last; the texel floor(u size) plus
// the offset, clamped to the edge. A fetch reads its texel of its level.
// A cube read takes the face of the major axis. (The chip rounds a level
// of detail of exactly n + 0.5 up where GL rounds it down: the values
// below avoid those.)
bool referenceTexel(const zttest::Model4Sample& s, float out[4]) {
  float f[4];
  std::memcpy(f, s.coord, sizeof f);
  if (s.unit == 1) {
    int32_t face;
    float u, v;
    static const struct {
      int axis, sAxis, tAxis;
      float sSign, tSign;
    } kFaces[6] = {{0, 2, 1, -1, -1}, {0, 2, 1, 1, -1}, {1, 0, 2, 1, 1}, {1, 0, 2, 1, -1}, {2, 0, 1, 1, -1}, {2, 0, 1, -1, -1}};
    const float a[3] = {std::fabs(f[0]), std::fabs(f[1]), std::fabs(f[2])};
    const int axis = a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
    face = 2 * axis + (f[axis] < 0 ? 1 : 0);
    u = (kFaces[face].sSign * f[kFaces[face].sAxis] / a[axis] + 1) / 2;
    v = (kFaces[face].tSign * f[kFaces[face].tAxis] / a[axis] + 1) / 2;
    const int32_t x = clampTo(static_cast<int32_t>(std::floor(u * kSide)), kSide);
    const int32_t y = clampTo(static_cast<int32_t>(std::floor(v * kSide)), kSide);
    texelOf(kTexels.cube + 256 * face + 64 * y + 4 * x, out);
    return true;
  }
  if (s.opcode == 45) {  // LD: integers, the level in w
    const uint32_t level = std::min(s.coord[3], kLevels - 1);
    const int32_t n = static_cast<int32_t>(kSide >> level);
    const int32_t x = static_cast<int32_t>(s.coord[0]) + s.offset[0], y = static_cast<int32_t>(s.coord[1]) + s.offset[1];
    if (x < 0 || y < 0 || x >= n || y >= n) return false;  // the cases stay inside
    texelOf(kTexels.plane + kLevelOffset[level] + 64 * y + 4 * x, out);
    return true;
  }
  float lambda = 0;
  if (s.opcode == 74 || s.opcode == 72) lambda = s.lod;
  if (s.opcode == 73) {
    const float x = std::hypot(s.dx[0] * kSide, s.dx[1] * kSide), y = std::hypot(s.dy[0] * kSide, s.dy[1] * kSide);
    lambda = std::max(x, y) > 0 ? std::log2(std::max(x, y)) : -1000.0f;
  }
  uint32_t level = lambda <= 0.5f ? 0 : static_cast<uint32_t>(std::ceil(lambda + 0.5f)) - 1;
  level = std::min(level, kLevels - 1);
  const int32_t n = static_cast<int32_t>(kSide >> level);
  const int32_t x = clampTo(static_cast<int32_t>(std::floor(f[0] * static_cast<float>(n))) + s.offset[0], n);
  const int32_t y = clampTo(static_cast<int32_t>(std::floor(f[1] * static_cast<float>(n))) + s.offset[1], n);
  texelOf(kTexels.plane + kLevelOffset[level] + 64 * y + 4 * x, out);
  return true;
}

// The samplers compare with GL_GREATER (the views hold four unorm
// channels): SAMPLE_C and SAMPLE_C_LZ give 1 in every component where the
// reference, clamped to [0, 1], is above the texel's red, else 0.
bool referenceSample(void*, const zttest::Model4Sample& s, float out[4]) {
  if (!referenceTexel(s, out)) return false;
  if (s.opcode == 70 || s.opcode == 71) {
    const float r = std::min(std::max(s.reference, 0.0f), 1.0f);
    const float p = r > out[0] ? 1.0f : 0.0f;
    for (int c = 0; c < 4; ++c) out[c] = p;
  }
  return true;
}

#define ZT_TEXTURE_HEAD "#version 130\nuniform vec4 k;\nuniform int j;\nin vec2 v_pos;\n"
const struct {
  const char* name;
  const char* fragment;
} kTextureCases[] = {
    {"bias, level and gradient reads",
     ZT_TEXTURE_HEAD "uniform sampler2D t;\n"
     "void main() { gl_FragColor = vec4(texture(t, v_pos, k.x).x, textureLod(t, v_pos.yx, k.y).y,\n"
     " textureGrad(t, v_pos, vec2(k.z, 0.0), vec2(0.0, k.w)).x, texture(t, v_pos).z); }"},
    {"projective and constant-offset reads",
     ZT_TEXTURE_HEAD "uniform sampler2D t;\n"
     "void main() { gl_FragColor = vec4(textureOffset(t, v_pos, ivec2(1, -1)).xy,\n"
     " textureProjOffset(t, vec3(v_pos * 2.0, 2.0), ivec2(-2, 3), k.x).y,\n"
     " textureLodOffset(t, v_pos.yx, k.y, ivec2(-8, 7)).x + textureGradOffset(t, v_pos, vec2(k.w, 0.0), vec2(0.0), ivec2(1, 0)).w); }"},
    {"texel fetches at computed texels and levels",
     ZT_TEXTURE_HEAD "uniform sampler2D t;\n"
     "void main() { int l = j - 1;\n ivec2 at = ivec2(clamp(v_pos, 0.0, 0.99) * float(4 >> l));\n"
     " gl_FragColor = vec4(texelFetch(t, at, l).xy, texelFetchOffset(t, ivec2(0, 1), 0, ivec2(3, 1)).z,\n"
     " texelFetch(t, at.yx, l).x + k.x); }"},
    {"sampler parameters and elements of a sampler array",
     ZT_TEXTURE_HEAD "uniform sampler2D first;\nuniform samplerCube second;\nuniform sampler2D more[2];\n"
     "vec4 at(sampler2D s, vec2 p, float b) { return texture(s, p, b); }\n"
     "vec4 twice(sampler2D s, sampler2D r) { return at(s, v_pos, k.x) + at(r, v_pos.yx, 0.0); }\n"
     "void main() { gl_FragColor = vec4(twice(more[1], first).xy, at(more[0], v_pos * 0.5, k.y).z,\n"
     " texture(second, vec3(1.0, v_pos)).x); }"},
    {"shadow reads of the red channel and a shadow cube",
     ZT_TEXTURE_HEAD "uniform sampler2DShadow s;\nuniform samplerCubeShadow c;\n"
     "void main() { gl_FragColor = vec4(texture(s, vec3(v_pos, k.z)), textureProj(s, vec4(v_pos, k.w, 1.0), k.x),\n"
     " texture(c, vec4(v_pos.x, 1.0, v_pos.y, k.z)), textureOffset(s, vec3(v_pos, k.y), ivec2(-1, 0))); }"},
};
#undef ZT_TEXTURE_HEAD

}  // namespace texturing

// Each with no optimiser pass and with the passes the back end runs; the
// uniforms k (cb0[0]) and the int j (cb0[1].x, 1 to 3), v_pos (v0).
TEST_F(ScGlslDifferential, CompiledTextureReadsSampleWhatTheirTokensSample) {
  // No bias or level of exactly n + 0.5 (see referenceSample).
  static const float kValues[] = {-1.0f, -0.25f, 0.0f, 0.25f, 0.75f, 1.0f, 1.25f, 2.0f, 3.0f, 0.375f, 0.9f};
  static const uint32_t kOptions[][2] = {{0, 0}, {0x20D0, 0x200}, {0x20D0, 0x300}, {0x20D0, 0x8200}};
  const char kVertex[] = "#version 130\nout vec2 v_pos;\nvoid main() { v_pos = gl_Vertex.xy; gl_Position = ftransform(); }\n";
  std::mt19937 rng(163);
  m->sampler4.sample = texturing::referenceSample;
  for (const auto& options : kOptions)
    for (const auto& tc : texturing::kTextureCases) {
      SCOPED_TRACE(tc.name);
      SCOPED_TRACE(::testing::Message() << std::hex << "options A 0x" << options[0] << ", B 0x" << options[1]);
      const std::vector<uint32_t> tokens = stageTokens(kVertex, tc.fragment);
      ASSERT_FALSE(tokens.empty());
      Compiled c;
      std::string why;
      ASSERT_TRUE(compileProgram(tokens, &c, &why, options[0], options[1])) << why;
      ASSERT_TRUE(c.hasOutput[0]);
      for (int run = 0; run < 48; ++run) {
        std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
        for (uint32_t i = 0; i < 4; ++i) constants[i] = bitsOf(kValues[rng() % std::size(kValues)]);
        constants[4] = 1 + static_cast<uint32_t>(run % 3);
        uint32_t inputs[zttest::kModel4Inputs][4] = {};
        for (uint32_t k = 0; k < 2; ++k) inputs[0][k] = bitsOf(kValues[rng() % std::size(kValues)]);
        runPair(tokens, c, constants, inputs, m.get(), inv.get(), texturing::bindTextures);
        if (HasFatalFailure()) return;
        for (uint32_t k = 0; k < 4; ++k)
          ASSERT_EQ(inv->general[c.output[0][k]], m->output[0][k])
              << std::hex << "component " << k << " run " << run << " k " << constants[0] << " " << constants[1]
              << " " << constants[2] << " " << constants[3] << " v " << inputs[0][0] << " " << inputs[0][1];
      }
    }
}

// Buffer samplers: texelFetch of a samplerBuffer reads texel i of the
// buffer its unit names. Unit 0 holds a buffer of 5 RGBA8 texels at
// 0x10000, unit 1 one of 3 at 0x14000; texel t of buffer n = (10 + 40t, 200 - 30t,
// 3 + 7t + 100n, 255 - 20t). A fetch outside the buffer (GL leaves its
// value undefined) gives 0 in every channel on the chip and in the
// reference, and the chip reads no byte outside the texels the buffer
// holds: the memory the harness maps ends with them.
namespace buffers {

constexpr uint64_t kAddress[2] = {0x10000, 0x14000};  // in 16 KB units in the view
constexpr uint32_t kTexels[2] = {5, 3};

struct Bytes {
  uint8_t texel[2][5 * 4] = {};
  Bytes() {
    for (uint32_t n = 0; n < 2; ++n)
      for (uint32_t t = 0; t < kTexels[n]; ++t) {
        uint8_t* p = texel[n] + 4 * t;
        p[0] = static_cast<uint8_t>(10 + 40 * t);
        p[1] = static_cast<uint8_t>(200 - 30 * t);
        p[2] = static_cast<uint8_t>(3 + 7 * t + 100 * n);
        p[3] = static_cast<uint8_t>(255 - 20 * t);
      }
  }
};
const Bytes kBytes;
uint32_t readsOutside = 0;

bool readBuffers(void*, uint64_t address, void* out, uint32_t bytes) {
  for (uint32_t n = 0; n < 2; ++n)
    if (address >= kAddress[n] && address + bytes <= kAddress[n] + 4 * kTexels[n]) {
      std::memcpy(out, kBytes.texel[n] + (address - kAddress[n]), bytes);
      return true;
    }
  ++readsOutside;
  return false;
}

ztplat::ShaderTexture views[2];
ztplat::ShaderSampler samplers[2];

void bindBuffers(ztplat::ShaderInvocation* inv) {
  for (uint32_t u = 0; u < 2; ++u) {
    // Linear RGBA8 (format 28) texel views (type 0) of one level, the
    // texel count their width, as the driver builds a buffer texture's.
    views[u].view[0] = 0x80000000u | 28u << 20 | static_cast<uint32_t>(kAddress[u] >> 14);
    views[u].view[1] = kTexels[u];
    views[u].view[2] = 1;
    views[u].view[3] = 1;
    samplers[u].word[0] = 0;
    samplers[u].word[1] = 0;
    samplers[u].word[2] = 0;
  }
  inv->textures = views;
  inv->textureCount = 2;
  inv->samplers = samplers;
  inv->samplerCount = 2;
  inv->memory.read = readBuffers;
}

bool referenceFetch(void*, const zttest::Model4Sample& s, float out[4]) {
  if (s.opcode != 45 || s.unit > 1) return false;  // only fetches of the two buffers
  const int32_t t = static_cast<int32_t>(s.coord[0]);
  if (t < 0 || t >= static_cast<int32_t>(kTexels[s.unit])) {
    for (int c = 0; c < 4; ++c) out[c] = 0.0f;
    return true;
  }
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(kBytes.texel[s.unit][4 * t + c]) / 255.0f;
  return true;
}

#define ZT_BUFFER_HEAD \
  "#version 140\nuniform vec4 k;\nuniform int j;\nin vec2 v_pos;\nuniform samplerBuffer b;\n" \
  "uniform samplerBuffer c;\nout vec4 colour;\n"
const struct {
  const char* name;
  const char* fragment;
} kCases[] = {
    {"fetches at computed texels of two buffers",
     ZT_BUFFER_HEAD
     "void main() { int i = int(v_pos.x * 4.0) + j;\n"
     " colour = vec4(texelFetch(b, i).xy, texelFetch(c, i - 2).z, texelFetch(b, j * 2 - 3).w + k.x); }"},
    {"a fetch in a loop and one at a texel a selection picks",
     ZT_BUFFER_HEAD
     "void main() { vec4 s = vec4(0.0);\n for (int t = j - 3; t < j + 3; ++t) s += texelFetch(c, t) * k.y;\n"
     " int at = v_pos.y > 0.5 ? 4 : j - 2;\n colour = s + texelFetch(b, at).zyxw; }"},
};
#undef ZT_BUFFER_HEAD

}  // namespace buffers

// The uniforms k (cb0[0]) and the int j (cb0[1].x, -2 to 6, so that the
// fetches fall before, inside and past each buffer), v_pos (v0).
TEST_F(ScGlslDifferential, CompiledBufferFetchesReadTheirTexelsAndNothingPastTheBuffer) {
  static const float kValues[] = {-1.0f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 2.0f};
  static const uint32_t kOptions[][2] = {{0, 0}, {0x20D0, 0x200}};
  const char kVertex[] = "#version 140\nin vec4 p;\nout vec2 v_pos;\nvoid main() { v_pos = p.xy; gl_Position = p; }\n";
  std::mt19937 rng(140);
  m->sampler4.sample = buffers::referenceFetch;
  for (const auto& options : kOptions)
    for (const auto& bc : buffers::kCases) {
      SCOPED_TRACE(bc.name);
      SCOPED_TRACE(::testing::Message() << std::hex << "options A 0x" << options[0] << ", B 0x" << options[1]);
      const std::vector<uint32_t> tokens = stageTokens(kVertex, bc.fragment);
      ASSERT_FALSE(tokens.empty());
      Compiled c;
      std::string why;
      ASSERT_TRUE(compileProgram(tokens, &c, &why, options[0], options[1])) << why;
      ASSERT_TRUE(c.hasOutput[0]);
      buffers::readsOutside = 0;
      uint32_t outside = 0;  // runs with a fetch outside a buffer
      for (int run = 0; run < 54; ++run) {
        std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
        for (uint32_t i = 0; i < 4; ++i) constants[i] = bitsOf(kValues[rng() % std::size(kValues)]);
        const int32_t j = run % 9 - 2;
        constants[4] = static_cast<uint32_t>(j);
        uint32_t inputs[zttest::kModel4Inputs][4] = {};
        for (uint32_t k = 0; k < 2; ++k) inputs[0][k] = bitsOf(kValues[rng() % std::size(kValues)]);
        outside += j < 2 || j > 3;
        runPair(tokens, c, constants, inputs, m.get(), inv.get(), buffers::bindBuffers);
        if (HasFatalFailure()) return;
        for (uint32_t k = 0; k < 4; ++k)
          ASSERT_EQ(inv->general[c.output[0][k]], m->output[0][k])
              << std::hex << "component " << k << " run " << run << " j " << j << " k " << constants[0] << " "
              << constants[1] << " v " << inputs[0][0] << " " << inputs[0][1];
      }
      EXPECT_GT(outside, 0u);
      EXPECT_EQ(buffers::readsOutside, 0u) << "bytes read outside the buffers";
    }
}

// A texel view of a buffer fetches each texel it holds and 0 outside it,
// on the chip and in the reference: buffer 0's texels 0, 2 and 4 and
// texels -1, 5 and 1,000,000 (past the end by far), each channel's bits.
TEST_F(ScGlslDifferential, ABufferFetchOutsideTheBufferGivesZeroAndReadsNothing) {
  const std::vector<uint32_t> tokens = stageTokens(
      "#version 140\nin vec4 p;\nflat out int i;\nvoid main() { i = int(p.x); gl_Position = p; }\n",
      "#version 140\nflat in int i;\nuniform samplerBuffer b;\nout vec4 colour;\n"
      "void main() { colour = texelFetch(b, i); }\n");
  ASSERT_FALSE(tokens.empty());
  Compiled c;
  std::string why;
  ASSERT_TRUE(compileProgram(tokens, &c, &why)) << why;
  ASSERT_TRUE(c.hasOutput[0] && c.hasInput[0]);
  static const struct {
    int32_t texel;
    uint32_t want[4];
  } kRows[] = {
      {0, {0x3D20A0A1, 0x3F48C8C9, 0x3C40C0C1, 0x3F800000}},  // 10, 200, 3, 255 over 255
      {2, {0x3EB4B4B5, 0x3F0C8C8D, 0x3D888889, 0x3F57D7D8}},  // 90, 140, 17, 215
      {4, {0x3F2AAAAB, 0x3EA0A0A1, 0x3DF8F8F9, 0x3F2FAFB0}},  // 170, 80, 31, 175
      {-1, {0, 0, 0, 0}},
      {5, {0, 0, 0, 0}},
      {1000000, {0, 0, 0, 0}},
  };
  buffers::readsOutside = 0;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.texel);
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    uint32_t inputs[zttest::kModel4Inputs][4] = {};
    // The flat input holds the integer's word, as the vertex stage's
    // int(p.x) wrote it.
    for (uint32_t k = 0; k < 4; ++k) inputs[0][k] = static_cast<uint32_t>(row.texel);
    m->sampler4.sample = buffers::referenceFetch;
    runPair(tokens, c, constants, inputs, m.get(), inv.get(), buffers::bindBuffers);
    if (HasFatalFailure()) return;
    for (uint32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(inv->general[c.output[0][k]], row.want[k]) << "chip, component " << k;
      EXPECT_EQ(m->output[0][k], row.want[k]) << "reference, component " << k;
    }
  }
  EXPECT_EQ(buffers::readsOutside, 0u) << "bytes read outside the buffer";
}

// Array samplers: unit 0 holds a two-dimensional array of three 4 x 4
// RGBA8 layers at 0x18000 (rows of 64 bytes, layer after layer), texel
// (x, y) of layer l = (16x + 1 + 64l, 16y + 2, 40 + x + 4y, 255 - 50l),
// sampled nearest and clamped to the edge. A read takes layer
// floor(l + 0.5) clamped to the layers there are; a fetch reads the layer
// it names and 0 outside the layers.
namespace arrays {

constexpr uint64_t kAddress = 0x18000;
constexpr uint32_t kSide = 4, kLayers = 3;

struct Bytes {
  uint8_t texel[kLayers * 256] = {};
  Bytes() {
    for (uint32_t l = 0; l < kLayers; ++l)
      for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
          uint8_t* t = texel + 256 * l + 64 * y + 4 * x;
          t[0] = static_cast<uint8_t>(16 * x + 1 + 64 * l);
          t[1] = static_cast<uint8_t>(16 * y + 2);
          t[2] = static_cast<uint8_t>(40 + x + 4 * y);
          t[3] = static_cast<uint8_t>(255 - 50 * l);
        }
  }
};
const Bytes kBytes;

bool readLayers(void*, uint64_t address, void* out, uint32_t bytes) {
  if (address < kAddress || address + bytes > kAddress + sizeof kBytes.texel) return false;
  std::memcpy(out, kBytes.texel + (address - kAddress), bytes);
  return true;
}

ztplat::ShaderTexture views[1];
ztplat::ShaderSampler samplers[1];

void bindArray(ztplat::ShaderInvocation* inv) {
  // A linear RGBA8 (format 28) view of type 6 (two-dimensional array), 3
  // layers of a resource of array size 3, one level, rows of 64 bytes.
  views[0].view[0] = 0x80000000u | 6u << 27 | 28u << 20 | static_cast<uint32_t>(kAddress >> 14);
  views[0].view[1] = kSide | kSide << 16;
  views[0].view[2] = kLayers | kLayers << 14;
  views[0].view[3] = 1;
  // Nearest filters, no mip levels, clamped to the edge (2).
  samplers[0].word[0] = 2u << 11 | 2u << 14 | 2u << 17;
  samplers[0].word[1] = 0;
  samplers[0].word[2] = 0;
  inv->textures = views;
  inv->textureCount = 1;
  inv->samplers = samplers;
  inv->samplerCount = 1;
  inv->memory.read = readLayers;
}

int32_t clampTo(int32_t i, int32_t n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

bool referenceSample(void*, const zttest::Model4Sample& s, float out[4]) {
  if (s.unit != 0) return false;
  int32_t x, y, l;
  if (s.opcode == 45) {  // LD: integers
    x = static_cast<int32_t>(s.coord[0]) + s.offset[0];
    y = static_cast<int32_t>(s.coord[1]) + s.offset[1];
    l = static_cast<int32_t>(s.coord[2]);
    if (x < 0 || y < 0 || l < 0 || x >= static_cast<int32_t>(kSide) || y >= static_cast<int32_t>(kSide) ||
        l >= static_cast<int32_t>(kLayers)) {
      for (int c = 0; c < 4; ++c) out[c] = 0.0f;
      return true;
    }
  } else {
    float f[4];
    std::memcpy(f, s.coord, sizeof f);
    x = clampTo(static_cast<int32_t>(std::floor(f[0] * kSide)) + s.offset[0], kSide);
    y = clampTo(static_cast<int32_t>(std::floor(f[1] * kSide)) + s.offset[1], kSide);
    const float layer = std::floor(f[2] + 0.5f);
    l = layer <= 0 ? 0 : layer >= kLayers - 1 ? kLayers - 1 : static_cast<int32_t>(layer);
  }
  const uint8_t* t = kBytes.texel + 256 * l + 64 * y + 4 * x;
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(t[c]) / 255.0f;
  return true;
}

}  // namespace arrays

// The uniforms k (cb0[0]) and the int j (cb0[1].x, -1 to 3: fetches before,
// inside and past the layers), v_pos (v0); layers at k.x and k.y from
// -1 to 3 (none at n + 0.5, where the rounding is the chip's own).
TEST_F(ScGlslDifferential, CompiledArraySamplerReadsTakeTheLayerTheirCoordinateNames) {
  static const float kValues[] = {-1.0f, -0.25f, 0.0f, 0.25f, 0.75f, 1.0f, 1.25f, 2.0f, 3.0f, 0.375f, 0.9f, 1.6f};
  static const uint32_t kOptions[][2] = {{0, 0}, {0x20D0, 0x200}};
  const char kVertex[] = "#version 130\nout vec2 v_pos;\nvoid main() { v_pos = gl_Vertex.xy; gl_Position = ftransform(); }\n";
  const char kFragment[] =
      "#version 130\nuniform vec4 k;\nuniform int j;\nin vec2 v_pos;\nuniform sampler2DArray a;\n"
      "void main() { ivec2 at = ivec2(clamp(v_pos, 0.0, 0.99) * 4.0);\n"
      " gl_FragColor = vec4(texture(a, vec3(v_pos, k.x)).x, texelFetch(a, ivec3(at, j), 0).xw,\n"
      " textureLod(a, vec3(v_pos.yx, k.y), 0.0).w + textureOffset(a, vec3(v_pos, k.z), ivec2(1, 0)).z); }";
  std::mt19937 rng(512);
  m->sampler4.sample = arrays::referenceSample;
  for (const auto& options : kOptions) {
    SCOPED_TRACE(::testing::Message() << std::hex << "options A 0x" << options[0] << ", B 0x" << options[1]);
    const std::vector<uint32_t> tokens = stageTokens(kVertex, kFragment);
    ASSERT_FALSE(tokens.empty());
    Compiled c;
    std::string why;
    ASSERT_TRUE(compileProgram(tokens, &c, &why, options[0], options[1])) << why;
    ASSERT_TRUE(c.hasOutput[0]);
    for (int run = 0; run < 60; ++run) {
      std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      for (uint32_t i = 0; i < 4; ++i) constants[i] = bitsOf(kValues[rng() % std::size(kValues)]);
      constants[4] = static_cast<uint32_t>(run % 5 - 1);
      uint32_t inputs[zttest::kModel4Inputs][4] = {};
      for (uint32_t k = 0; k < 2; ++k) inputs[0][k] = bitsOf(kValues[rng() % std::size(kValues)]);
      runPair(tokens, c, constants, inputs, m.get(), inv.get(), arrays::bindArray);
      if (HasFatalFailure()) return;
      for (uint32_t k = 0; k < 4; ++k)
        ASSERT_EQ(inv->general[c.output[0][k]], m->output[0][k])
            << std::hex << "component " << k << " run " << run << " k " << constants[0] << " " << constants[1]
            << " " << constants[2] << " j " << constants[4] << " v " << inputs[0][0] << " " << inputs[0][1];
    }
  }
}

// Integer samplers: unit 0 holds a 4 x 4 RGBA8I texture at 0x1C000, unit 1
// a 4 x 4 RGBA8UI one at 0x20000 (rows of 64 bytes), texel (x, y) =
// (16x - 30, 20y - 40, xy - 5, 100 - 60x) and (16x + 1, 16y + 2,
// 40 + x + 4y, 255 - 20x). Their texels are read as the integers they hold
// (signed ones sign-extended), nearest and clamped to the edge whatever
// the filter, and converted by the program.
namespace integers {

constexpr uint64_t kAddress[2] = {0x1C000, 0x20000};
constexpr uint32_t kSide = 4;

struct Bytes {
  uint8_t texel[2][256] = {};
  Bytes() {
    for (uint32_t y = 0; y < kSide; ++y)
      for (uint32_t x = 0; x < kSide; ++x) {
        const int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
        const int32_t signedTexel[4] = {16 * sx - 30, 20 * sy - 40, sx * sy - 5, 100 - 60 * sx};
        uint8_t* t = texel[0] + 64 * y + 4 * x;
        for (int c = 0; c < 4; ++c) t[c] = static_cast<uint8_t>(signedTexel[c]);
        uint8_t* u = texel[1] + 64 * y + 4 * x;
        u[0] = static_cast<uint8_t>(16 * x + 1);
        u[1] = static_cast<uint8_t>(16 * y + 2);
        u[2] = static_cast<uint8_t>(40 + x + 4 * y);
        u[3] = static_cast<uint8_t>(255 - 20 * x);
      }
  }
};
const Bytes kBytes;

bool readTexels(void*, uint64_t address, void* out, uint32_t bytes) {
  for (uint32_t n = 0; n < 2; ++n)
    if (address >= kAddress[n] && address + bytes <= kAddress[n] + 256) {
      std::memcpy(out, kBytes.texel[n] + (address - kAddress[n]), bytes);
      return true;
    }
  return false;
}

ztplat::ShaderTexture views[2];
ztplat::ShaderSampler samplers[2];

void bindTextures(ztplat::ShaderInvocation* inv) {
  for (uint32_t u = 0; u < 2; ++u) {
    // Linear RGBA8I (format 32) and RGBA8UI (format 30) views of type 2.
    views[u].view[0] = 0x80000000u | 2u << 27 | (u == 0 ? 32u : 30u) << 20 | static_cast<uint32_t>(kAddress[u] >> 14);
    views[u].view[1] = kSide | kSide << 16;
    views[u].view[2] = 0;
    views[u].view[3] = 1;
    // Linear filters asked for (the integer texels take the nearest), clamped
    // to the edge (2).
    samplers[u].word[0] = 1u << 4 | 1u << 6 | 2u << 11 | 2u << 14 | 2u << 17;
    samplers[u].word[1] = 0;
    samplers[u].word[2] = 0;
  }
  inv->textures = views;
  inv->textureCount = 2;
  inv->samplers = samplers;
  inv->samplerCount = 2;
  inv->memory.read = readTexels;
}

int32_t clampTo(int32_t i, int32_t n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

// The texel's words, carried in the result's floats bit for bit.
bool referenceSample(void*, const zttest::Model4Sample& s, float out[4]) {
  if (s.unit > 1) return false;
  int32_t x, y;
  if (s.opcode == 45) {
    x = static_cast<int32_t>(s.coord[0]) + s.offset[0];
    y = static_cast<int32_t>(s.coord[1]) + s.offset[1];
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(kSide) || y >= static_cast<int32_t>(kSide)) return false;
  } else {
    float f[4];
    std::memcpy(f, s.coord, sizeof f);
    x = clampTo(static_cast<int32_t>(std::floor(f[0] * kSide)) + s.offset[0], kSide);
    y = clampTo(static_cast<int32_t>(std::floor(f[1] * kSide)) + s.offset[1], kSide);
  }
  const uint8_t* t = kBytes.texel[s.unit] + 64 * y + 4 * x;
  for (int c = 0; c < 4; ++c) {
    const uint32_t word = s.unit == 0 ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(t[c]))) : t[c];
    std::memcpy(&out[c], &word, 4);
  }
  return true;
}

}  // namespace integers

// The uniforms k (cb0[0]) and the int j (cb0[1].x, 0 to 3), v_pos (v0);
// products with powers of two only (a quotient is a product with a
// reciprocal on the chip).
TEST_F(ScGlslDifferential, CompiledIntegerSamplerReadsGiveTheIntegersTheirTexelsHold) {
  static const float kValues[] = {-1.0f, -0.25f, 0.0f, 0.25f, 0.75f, 1.0f, 1.25f, 2.0f, 0.375f, 0.9f};
  static const uint32_t kOptions[][2] = {{0, 0}, {0x20D0, 0x200}};
  const char kVertex[] = "#version 130\nout vec2 v_pos;\nvoid main() { v_pos = gl_Vertex.xy; gl_Position = ftransform(); }\n";
  const char kFragment[] =
      "#version 130\nuniform vec4 k;\nuniform int j;\nin vec2 v_pos;\nuniform isampler2D s;\nuniform usampler2D u;\n"
      "void main() { ivec4 a = texture(s, v_pos);\n uvec4 b = texelFetch(u, ivec2(j, 3 - j), 0);\n"
      " ivec4 c = textureOffset(s, v_pos.yx, ivec2(1, -1));\n"
      " gl_FragColor = vec4(a) * 0.0078125 + vec4(b) * 0.00390625 * k.x + vec4(c.wzyx) * k.y; }";
  std::mt19937 rng(513);
  m->sampler4.sample = integers::referenceSample;
  for (const auto& options : kOptions) {
    SCOPED_TRACE(::testing::Message() << std::hex << "options A 0x" << options[0] << ", B 0x" << options[1]);
    const std::vector<uint32_t> tokens = stageTokens(kVertex, kFragment);
    ASSERT_FALSE(tokens.empty());
    Compiled c;
    std::string why;
    ASSERT_TRUE(compileProgram(tokens, &c, &why, options[0], options[1])) << why;
    ASSERT_TRUE(c.hasOutput[0]);
    for (int run = 0; run < 48; ++run) {
      std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      for (uint32_t i = 0; i < 4; ++i) constants[i] = bitsOf(kValues[rng() % std::size(kValues)]);
      constants[4] = static_cast<uint32_t>(run % 4);
      uint32_t inputs[zttest::kModel4Inputs][4] = {};
      for (uint32_t k = 0; k < 2; ++k) inputs[0][k] = bitsOf(kValues[rng() % std::size(kValues)]);
      runPair(tokens, c, constants, inputs, m.get(), inv.get(), integers::bindTextures);
      if (HasFatalFailure()) return;
      for (uint32_t k = 0; k < 4; ++k)
        ASSERT_EQ(inv->general[c.output[0][k]], m->output[0][k])
            << std::hex << "component " << k << " run " << run << " k " << constants[0] << " " << constants[1]
            << " j " << constants[4] << " v " << inputs[0][0] << " " << inputs[0][1];
    }
  }
}

// GLSL fragment stages: the divisor of each perspective input is 1, so the
// compiled words see the interpolated values the interpreter reads. The
// shapes are those of a band scene: colours of a uniform array added from
// the edges of another on, in a loop, written out, nested and as ?:.
const char kBandVertex[] =
    "varying vec2 v_pos;\nvoid main() { v_pos = gl_Vertex.xy; gl_Position = ftransform(); }\n";

#define ZT_BANDS_HEAD "#version 120\nuniform vec3 u_colours[4];\nuniform float u_edges[4];\nvarying vec2 v_pos;\n"

const struct {
  const char* name;
  const char* fragment;
  uint32_t ulps;  // the difference allowed in the bits (a quotient is a product with a reciprocal)
} kBandCases[] = {
    {"an if a turn in a loop of four",
     ZT_BANDS_HEAD "void main() { vec3 c = vec3(0.0);\n for (int i = 0; i < 4; ++i) {\n"
                   "  if (v_pos.x >= u_edges[i]) c += u_colours[i];\n }\n gl_FragColor = vec4(c, 1.0); }",
     0},
    {"the four ifs written out",
     ZT_BANDS_HEAD "void main() { vec3 c = vec3(0.0);\n if (v_pos.x >= u_edges[0]) c += u_colours[0];\n"
                   " if (v_pos.x >= u_edges[1]) c += u_colours[1];\n if (v_pos.x >= u_edges[2]) c += u_colours[2];\n"
                   " if (v_pos.x >= u_edges[3]) c += u_colours[3];\n gl_FragColor = vec4(c, 1.0); }",
     0},
    {"a loop of three",
     ZT_BANDS_HEAD "void main() { vec3 c = vec3(0.0);\n for (int i = 0; i < 3; ++i) {\n"
                   "  if (v_pos.x >= u_edges[i]) c += u_colours[i];\n }\n gl_FragColor = vec4(c, 1.0); }",
     0},
    {"a nested if with an else a turn",
     ZT_BANDS_HEAD "void main() { vec3 c = vec3(0.0);\n for (int i = 0; i < 4; ++i) {\n"
                   "  if (v_pos.x >= u_edges[i]) { if (v_pos.y >= u_edges[i]) c += u_colours[i];\n"
                   "   else c += u_colours[i] * 0.5; }\n }\n gl_FragColor = vec4(c, 1.0); }",
     0},
    {"a ?: a turn",
     ZT_BANDS_HEAD "void main() { vec3 c = vec3(0.0);\n for (int i = 0; i < 4; ++i)\n"
                   "  c += v_pos.x >= u_edges[i] ? u_colours[i] : vec3(0.0);\n gl_FragColor = vec4(c, 1.0); }",
     0},
    {"three clamps built into a vec3 and written with an alpha",
     ZT_BANDS_HEAD "void main() { float t = v_pos.x / 64.0;\n"
                   " vec3 c = vec3(clamp(t * 3.0 - 1.0, 0.0, 1.0), clamp(t, 0.25, 0.75), clamp(1.0 - 2.0 * t, 0.1, 0.9));\n"
                   " gl_FragColor = vec4(c, 1.0); }",
     0},
    {"nine built-in bands chosen by a uniform, more values than registers",
     ZT_BANDS_HEAD "void main() { float t = v_pos.x / 64.0;\n float f = u_edges[0];\n vec3 c;\n"
                   " if (f == 0.0) c = mix(vec3(0.9, 0.1, 0.2), vec3(0.1, 0.8, 0.7), t);\n"
                   " else if (f == 1.0) c = vec3(clamp(t * 3.0 - 1.0, 0.0, 1.0), clamp(t, 0.25, 0.75),\n"
                   "                             clamp(1.0 - 2.0 * t, 0.1, 0.9));\n"
                   " else if (f == 2.0) c = vec3(step(0.5, t), step(0.25, t), step(t, 0.75));\n"
                   " else if (f == 3.0) c = vec3(smoothstep(0.2, 0.8, t), smoothstep(0.0, 1.0, t),\n"
                   "                             1.0 - smoothstep(0.4, 0.6, t));\n"
                   " else if (f == -1.0) c = vec3(pow(t, 2.2), pow(t, 0.5), pow(t + 0.1, 3.0) / 1.4);\n"
                   " else if (f == -0.5) c = normalize(vec3(t, 1.0 - t, 0.5));\n"
                   " else if (f == 0.5) c = reflect(normalize(vec3(t - 0.5, -1.0, 0.25)), vec3(0.0, 1.0, 0.0)) * 0.5 + 0.5;\n"
                   " else if (f == 0.25) c = vec3(fract(t * 3.0), fract(t * 5.0 + 0.25), fract(-t * 2.0));\n"
                   " else c = vec3(mod(t * 64.0, 10.0) / 10.0, mod(t * 7.0, 2.5) / 2.5, mod(-t * 64.0, 12.0) / 12.0);\n"
                   " gl_FragColor = vec4(c, 1.0); }",
     2},
};

#undef ZT_BANDS_HEAD

// The uniforms fill cb0 in declaration order, a register each: the colours
// in cb0[0-3], the edges in cb0[4-7] (their x). The scene's values first
// (edges 4, 17, 30, 45), then random ones.
TEST_F(ScGlslDifferential, CompiledBandFragmentStagesComputeWhatTheirTokensCompute) {
  static const float kColours[12] = {0.2f, 0.1f, 0.05f, 0.1f, 0.3f, 0.1f, 0.05f, 0.1f, 0.4f, 0.3f, 0.2f, 0.1f};
  static const float kEdges[4] = {4, 17, 30, 45};
  static const float kAt[] = {0.5f, 4.0f, 5.5f, 17.0f, 20.5f, 30.0f, 35.5f, 44.5f, 45.0f, 50.5f, 63.5f};
  static const float kValues[] = {-1.0f, -0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 3.0f};
  std::mt19937 rng(211);
  for (const auto& bc : kBandCases) {
    SCOPED_TRACE(bc.name);
    const std::vector<uint32_t> tokens = stageTokens(kBandVertex, bc.fragment);
    ASSERT_FALSE(tokens.empty());
    ASSERT_EQ(tokens[0] >> 16, 0u) << "not a pixel program";
    Compiled c;
    std::string why;
    ASSERT_TRUE(compileProgram(tokens, &c, &why)) << why;
    ASSERT_TRUE(c.hasOutput[0] && c.hasInput[0]);
    for (int run = 0; run < 64; ++run) {
      std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      for (uint32_t i = 0; i < 8 * 4; ++i) constants[i] = bitsOf(kValues[rng() % std::size(kValues)]);
      uint32_t inputs[zttest::kModel4Inputs][4] = {};
      for (uint32_t k = 0; k < 2; ++k) inputs[0][k] = bitsOf(kValues[rng() % std::size(kValues)]);
      if (run < 2 * static_cast<int>(std::size(kAt))) {
        for (uint32_t i = 0; i < 4; ++i) {
          for (uint32_t k = 0; k < 3; ++k) constants[4 * i + k] = bitsOf(kColours[3 * i + k]);
          constants[4 * (4 + i)] = bitsOf(kEdges[i]);
        }
        inputs[0][0] = bitsOf(kAt[run % std::size(kAt)]);
        inputs[0][1] = bitsOf(run < static_cast<int>(std::size(kAt)) ? 5.5f : 40.0f);
      }
      runPair(tokens, c, constants, inputs, m.get(), inv.get());
      if (HasFatalFailure()) return;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t got = inv->general[c.output[0][k]], want = m->output[0][k];
        // GL leaves pow of a negative base undefined: any NaN for a NaN.
        const auto nan = [](uint32_t v) { return (v & 0x7FFFFFFFu) > 0x7F800000u; };
        if (bc.ulps && nan(got) && nan(want)) continue;
        ASSERT_LE(got > want ? got - want : want - got, bc.ulps)
            << std::hex << got << " for " << want << " component " << k << " run " << run;
      }
    }
  }
}

// The language's families in fragment and vertex stages: uniforms k (cb0[0])
// and an int j (cb0[1].x, its integer), the fragment stage's v_pos (v0).
// Integers and booleans, unary operators, loops bound when running with
// break, continue and early returns, arrays at any index, matrices,
// structs, parameters, globals, trigonometric built-ins, the bit operators,
// switch and uint, and sine, cosine and tangent (within an absolute bound:
// the chip's sine is a polynomial).
#define ZT_FAMILY_HEAD "uniform vec4 k;\nuniform int j;\nvarying vec2 v_pos;\n"
const struct {
  const char* name;
  const char* fragment;
  uint32_t ulps;
  float absolute = 0;  // not 0: the difference allowed in the value (the chip's sine is a polynomial)
} kFamilyCases[] = {
    {"integers, booleans and conversions",
     "#version 120\n" ZT_FAMILY_HEAD
     "void main() { ivec2 a = ivec2(k.wx * 3.0) + ivec2(j);\n int q = a.x / (a.y == 0 ? 1 : a.y);\n"
     " bool b = q == 2 || a != ivec2(j);\n bvec2 c = bvec2(k.x > v_pos.x, k.y > 0.5);\n"
     " gl_FragColor = vec4(b ? 0.2 : 0.8, float(q), float(c.x) + float(c.y) * 2.0, float(int(k.w * 1.9))); }",
     0},
    {"unary operators and increments",
     "#version 120\n" ZT_FAMILY_HEAD
     "void main() { int i = j;\n int n = i++;\n ++i;\n float f = -k.y;\n f--;\n vec2 v = -k.xy;\n"
     " gl_FragColor = vec4(float(i), float(n) - v.y, -f, -v.x + float(-j)); }",
     0},
    {"loops bound when running, break, continue and returns",
     "#version 120\n" ZT_FAMILY_HEAD
     "float f(float x) { if (x > 0.5) return 0.8;\n for (int i = 0; i < 4; ++i) { if (float(i) >= x * 4.0) return float(i); }\n"
     " return -1.0; }\n"
     "void main() { float s = 0.0;\n for (int i = 0; i < j + 2; ++i) { if (i == 1) continue; if (float(i) > k.w) break; s += k.z; }\n"
     " float w = 0.0;\n int turns = 0;\n while (w < k.z && turns < 8) { w += 0.25; turns++; }\n"
     " do { w += abs(v_pos.x) + 0.5; } while (w < 1.0);\n gl_FragColor = vec4(s, w, f(k.x), f(v_pos.y)); }",
     0},
    {"local arrays at any index, read and written",
     "#version 120\n" ZT_FAMILY_HEAD
     "void main() { float a[4];\n for (int i = 0; i < 4; ++i) a[i] = float(i) * k.y;\n int at = j;\n a[at] = v_pos.x;\n"
     " vec2 b[2] = vec2[2](k.xy, k.zw);\n b[j - 1].y = 7.0;\n"
     " gl_FragColor = vec4(a[at], a[int(k.w) + 1], b[j - 2].x, b[1].y); }",
     0},
    {"a local array filled in a loop, written and read at run-time indices (many predicates live at once)",
     "#version 120\n" ZT_FAMILY_HEAD
     "void main() { float a[4];\n for (int i = 0; i < 4; ++i) a[i] = float(i) * k.y;\n int at = int(k.w);\n"
     " a[at + 1] = v_pos.x;\n gl_FragColor = vec4(a[at], a[j], a[j - 1], a[at + 1]); }",
     0},
    {"a local array written under a condition in a loop bound when running, and outside itself",
     "#version 120\n" ZT_FAMILY_HEAD
     "void main() { vec4 a[3];\n for (int i = 0; i < 3; ++i) a[i] = vec4(float(i) * 0.2);\n"
     " for (int i = 0; i < j + 1; ++i) { if (float(i) > k.z) a[i].y = k.x * 0.8; else a[2 - i].z = 0.6; }\n"
     " a[j + 5] = vec4(1.0);\n gl_FragColor = vec4(a[j - 1].y, a[j].z, a[int(k.w)].x, a[0].w + 0.2); }",
     0},
    {"matrices built and multiplied",
     "#version 120\n" ZT_FAMILY_HEAD
     "void main() { mat2 m = mat2(k.x, k.y, k.z, k.w);\n mat2 n = mat2(2.0) * m;\n mat3 t = mat3(m);\n"
     " vec2 v = n * v_pos;\n vec2 u = v_pos * m;\n mat2x3 r = mat2x3(k.x);\n mat2 p = m * n;\n"
     " m[1] = v;\n gl_FragColor = vec4(v.x + u.y, p[1][0] + t[2][2], transpose(m)[j - 1].y + r[1][1], m[1][1]); }",
     0},
    {"structs nested, copied and compared",
     "#version 120\n" ZT_FAMILY_HEAD
     "struct Inner { vec2 p; float w; };\nstruct Outer { Inner inner; float s[2]; };\n"
     "void main() { Outer o;\n o.inner = Inner(k.zy, v_pos.x);\n o.s[0] = k.x;\n o.s[1] = k.w;\n Outer c = o;\n"
     " if (v_pos.y > 0.5) c.inner.p.x = 0.6;\n bool same = c == o;\n"
     " gl_FragColor = vec4(c.inner.p.x, same ? 1.0 : o.s[1], c.inner.w, c.s[j - 1]); }",
     0},
    {"in, out and inout parameters",
     "#version 120\n" ZT_FAMILY_HEAD
     "void split(in vec2 v, out float a, inout float b) { a = v.x * 0.5; if (v.y > 0.0) { b += v.y; return; } b = -b; }\n"
     "float twice(float x) { return x * 2.0; }\n"
     "void main() { float a = 0.0, b = k.w;\n split(v_pos, a, b);\n gl_FragColor = vec4(a, b, twice(twice(k.y)), twice(a)); }",
     0},
    {"globals with initializers",
     "#version 120\n" ZT_FAMILY_HEAD
     "float g = 0.25;\nconst float h[3] = float[3](0.5, 1.5, 2.5);\nvec2 gv = vec2(3.0, -1.0);\n"
     "void main() { g *= k.x;\n gv.y += g;\n gl_FragColor = vec4(g, gv, h[j]); }",
     0},
    {"trigonometric and rounding built-ins",
     "#version 130\n" ZT_FAMILY_HEAD
     "void main() { float z = v_pos.x;\n gl_FragColor = vec4(atan(k.x, v_pos.y), atan(z),\n"
     " sinh(k.y) + cosh(z * 0.5), asin(clamp(k.y, -1.0, 1.0)) + acos(clamp(k.z, -1.0, 1.0)) + trunc(z * 1.5) + round(k.w * 1.2) + roundEven(z)); }",
     16},
    {"sine, cosine and tangent beside other built-ins (the range reduction's chains)",
     "#version 130\n" ZT_FAMILY_HEAD
     "void main() { float z = k.x - 1.0;\n gl_FragColor = vec4(sin(z) + cos(z) * 0.2, cos(v_pos.x * 3.0),\n"
     " tan(z * 0.5) + sinh(z), asin(clamp(k.y, -1.0, 1.0)) + sin(v_pos.y + k.w)); }",
     0, 2e-3f},
    {"a reflection of a negated uniform lit from a clamped disc (a zero added to a negated constant)",
     "#version 110\n" ZT_FAMILY_HEAD
     "void main() { vec2 q = (v_pos - k.xy) * 0.5;\n float d2 = min(dot(q, q), 1.0);\n"
     " vec3 n = normalize(vec3(q, sqrt(1.0 - d2)));\n vec3 r = reflect(-k.yzw, n);\n"
     " gl_FragColor = vec4(max(dot(n, k.yzw), 0.0), r.z, pow(max(r.z, 0.0), 8.0), r.x); }",
     // pow of a small base is tiny (near 1e-10), where the chip's power
     // through its logarithm and exponential is off by hundreds of ulps:
     // the difference allowed is 1e-5 of the value (at least 1).
     64, 1e-5f},
    {"min, max and clamp beside a NaN (0 / 0 of uniforms) give the number",
     "#version 110\n" ZT_FAMILY_HEAD
     "void main() { float n = (k.x - k.x) / (k.y - k.y);\n"
     " gl_FragColor = vec4(min(n, k.y), max(k.z, n), clamp(n, k.x, k.z + 4.0), min(v_pos.x, n) + max(n, 0.5)); }",
     0},
    {"bit operators, switch and uint",
     "#version 130\n" ZT_FAMILY_HEAD
     "void main() { uint u = uint(j) << 3u;\n int m = (j | 5) ^ 1;\n int b = ~j & 7;\n int c = (j * 7) >> 1;\n"
     " float r = 0.0;\n switch (j) { case 1: r = 0.8; break; case 2: r = 0.2; case 3: r += 0.2; break; default: r = 1.0; }\n"
     " gl_FragColor = vec4(float(u) + float(3u - uint(j) * 2u) + float(-uint(j)), float(m) + float(c),\n"
     "                     float(b) * 0.125 + float(j % 3), r + k.x); }",
     0},
    {"noise of one to four components (sums of sines)",
     "#version 120\n" ZT_FAMILY_HEAD
     "void main() { gl_FragColor = vec4(noise1(k.x + v_pos.y), noise2(v_pos * 3.0).y, noise3(k.xyz).z,\n"
     "                                  noise4(vec4(v_pos, k.zw)).w); }",
     0, 2e-3f},
    {"divisions by square roots, one root read again",
     "#version 120\n" ZT_FAMILY_HEAD
     "void main() { float r = sqrt(abs(k.x) + 1.0);\n float q = sqrt(abs(k.y) + 2.0);\n"
     " gl_FragColor = vec4(k.z / r, (k.w + 1.0) / q, q, v_pos.x / sqrt(abs(k.w) + 0.5)); }",
     4},
};
#undef ZT_FAMILY_HEAD

// Each with no optimiser pass and with the passes the back end runs
// (literals to constants, copy propagation, redundancy elimination within
// blocks and dead-code elimination: option word A 0x20D0; constants and
// uniform values propagated across blocks: option word B 0x200), and with
// redundancy elimination across blocks as well (option word A 0x8).
TEST_F(ScGlslDifferential, CompiledLanguageFamilyStagesComputeWhatTheirTokensCompute) {
  static const float kValues[] = {-1.0f, -0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 3.0f};
  static const uint32_t kOptions[][2] = {{0, 0}, {0x20D0, 0}, {0x20D0, 0x200}, {0x20D0, 0x10000000}, {0x20D8, 0x200},
                                         {0x20DC, 0x200}, {0x20D0, 0x300}, {0x20D0, 0x8200},
                                         {0x20D0, 0x40200}};
  std::mt19937 rng(135);
  // Also with the division by a square root rewritten (option word B
  // 0x10000000); the last with every value in a register of its own
  // (option word A 0x4).
  for (const auto& options : kOptions)
  for (const auto& fc : kFamilyCases) {
    SCOPED_TRACE(fc.name);
    SCOPED_TRACE(::testing::Message() << std::hex << "options A 0x" << options[0] << ", B 0x" << options[1]);
    const std::vector<uint32_t> tokens = stageTokens(kBandVertex, fc.fragment);
    ASSERT_FALSE(tokens.empty());
    ASSERT_EQ(tokens[0] >> 16, 0u) << "not a pixel program";
    Compiled c;
    std::string why;
    ASSERT_TRUE(compileProgram(tokens, &c, &why, options[0], options[1])) << why;
    ASSERT_TRUE(c.hasOutput[0]);
    for (int run = 0; run < 48; ++run) {
      std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      for (uint32_t i = 0; i < 4; ++i) constants[i] = bitsOf(kValues[rng() % std::size(kValues)]);
      // j: 1 to 3, the indices the cases take staying inside their arrays.
      constants[4] = 1 + static_cast<uint32_t>(run % 3);
      constants[0 + 3] = bitsOf(static_cast<float>(constants[4]) - 1.0f + (run % 2 ? 0.25f : 0.0f));  // k.w
      uint32_t inputs[zttest::kModel4Inputs][4] = {};
      for (uint32_t k = 0; k < 2; ++k) inputs[0][k] = bitsOf(kValues[rng() % std::size(kValues)]);
      runPair(tokens, c, constants, inputs, m.get(), inv.get());
      if (HasFatalFailure()) return;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t got = inv->general[c.output[0][k]], want = m->output[0][k];
        const auto nan = [](uint32_t v) { return (v & 0x7FFFFFFFu) > 0x7F800000u; };
        if (nan(got) && nan(want)) continue;
        // A zero's sign may differ where a select of x or -x is rewritten (see above).
        if (((got | want) & 0x7FFFFFFFu) == 0) continue;
        if (fc.absolute > 0) {
          float g, w;
          std::memcpy(&g, &got, 4);
          std::memcpy(&w, &want, 4);
          ASSERT_LE(std::fabs(g - w), fc.absolute * std::max(1.0f, std::fabs(w)))
              << std::hex << got << " for " << want << " component " << k << " run " << run;
          continue;
        }
        ASSERT_LE(got > want ? got - want : want - got, fc.ulps)
            << std::hex << got << " for " << want << " component " << k << " run " << run;
      }
    }
  }
}

// Fragment loops that branch predication turns into guarded code, with the
// predication on and off: two loops whose bodies always leave them (a
// return from the inner one; both loop ends go), code after a conditional
// continue, and a temporary array read in a loop of a uniform count (at
// zero turns the load's index is never computed), its slots in a scratch
// region as a draw gives one. cb0[0].x holds the int j, cb0[1].x the float
// one (1.0); each run's colour is the one GL gives, on the chip and in the
// interpreter.
uint32_t* gScratchRegion = nullptr;
uint32_t gScratchRegionWords = 0;
void bindScratchRegion(ztplat::ShaderInvocation* inv) {
  inv->scratchRegion = gScratchRegion;
  inv->scratchRegionWords = gScratchRegionWords;
}

struct LoopRun {
  int32_t j;
  float colour[4];
};

const struct {
  const char* name;
  const char* fragment;
  std::vector<LoopRun> runs;
} kPredicatedLoopCases[] = {
    {"a return from a loop in a loop",
     "#version 110\nuniform int j;\n"
     "vec4 colour() {\n for (int o = 0; o != j; o++) {\n  for (int i = 1; i > 0; i--) return vec4(0.0, 1.0, 0.0, 1.0);\n }\n"
     " return vec4(1.0, 0.0, 0.0, 1.0);\n}\nvoid main() { gl_FragColor = colour(); }",
     {{1, {0, 1, 0, 1}}, {2, {0, 1, 0, 1}}}},
    {"code after a conditional continue",
     "#version 110\nuniform int j;\n"
     "void main() {\n gl_FragColor = vec4(1.0, 0.0, 0.0, 0.0);\n for (int i = 0; i < 10; i += 1) {\n"
     "  if (i == j) { gl_FragColor = vec4(0.0, 0.25, 0.0, 0.0); continue; }\n"
     "  gl_FragColor = vec4(0.0, 0.5, 0.0, 0.0);\n  continue;\n }\n}",
     {{9, {0, 0.25f, 0, 0}}, {0, {0, 0.5f, 0, 0}}, {12, {0, 0.5f, 0, 0}}}},
    {"a temporary array read in a loop of a uniform count",
     "#version 110\nuniform int j;\nuniform float one;\n"
     "void main() {\n vec4 a[8];\n for (int k = 0; k < 8; ++k) a[k] = vec4(0.0);\n"
     " a[0] = vec4(0.25, 0.0, 0.0, 0.0) * one;\n a[1] = vec4(0.0, 0.25, 0.0, 0.0) * one;\n"
     " a[2] = vec4(0.0, 0.0, 0.25, 0.0) * one;\n a[3] = vec4(0.25, 0.25, 0.0, 0.0) * one;\n"
     " vec4 s = vec4(0.0);\n for (int i = 0; i < j; i++) s += a[i];\n gl_FragColor = s;\n}",
     {{0, {0, 0, 0, 0}}, {1, {0.25f, 0, 0, 0}}, {4, {0.5f, 0.5f, 0.25f, 0}}}},
};

TEST_F(ScGlslDifferential, FragmentLoopsComputeTheirColoursWithBranchesPredicatedOrKept) {
  const uint32_t saved = scPredicateBranchesSwitch;
  for (const uint32_t predicated : {1u, 0u})
    for (const auto& lc : kPredicatedLoopCases) {
      SCOPED_TRACE(lc.name);
      SCOPED_TRACE(predicated ? "predicated" : "branches kept");
      const std::vector<uint32_t> tokens = stageTokens(kBandVertex, lc.fragment);
      ASSERT_FALSE(tokens.empty());
      Compiled c;
      std::string why;
      scPredicateBranchesSwitch = predicated;
      const bool compiled = compileProgram(tokens, &c, &why, 0x20D0, 0x200);
      scPredicateBranchesSwitch = saved;
      ASSERT_TRUE(compiled) << why;
      ASSERT_TRUE(c.hasOutput[0]);
      std::vector<uint32_t> region(c.scratchBytes / 4 + 4, 0);
      gScratchRegion = region.data();
      gScratchRegionWords = c.scratchBytes / 4;
      for (const LoopRun& run : lc.runs) {
        std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
        constants[0] = static_cast<uint32_t>(run.j);
        constants[4] = bitsOf(1.0f);
        uint32_t inputs[zttest::kModel4Inputs][4] = {};
        runPair(tokens, c, constants, inputs, m.get(), inv.get(), c.scratchBytes ? bindScratchRegion : nullptr);
        if (HasFatalFailure()) return;
        for (uint32_t k = 0; k < 4; ++k) {
          EXPECT_EQ(m->output[0][k], bitsOf(run.colour[k])) << "interpreter, j " << run.j << " component " << k;
          EXPECT_EQ(inv->general[c.output[0][k]], bitsOf(run.colour[k])) << "chip, j " << run.j << " component " << k;
        }
      }
      gScratchRegion = nullptr;
      gScratchRegionWords = 0;
    }
}

// A sample into some components through a resource swizzle that moves
// texel components: the sample writes a temporary and a move takes the
// swizzled components into the result. The sample still reads both
// components of its coordinates, whichever components it writes, so the
// coordinate's copy must stay whole up to it. The program:
//   mov r3, l(0.5); mov r1.xy, v0.xy; sample r3.<mask>, r1.xyxx, t0.<swizzle>, s0;
//   mov o0, r3
// over the 2D texture of the texture reads at v0 = (0.3, 0.6): texel
// (1, 2) of level 0, (17, 34, 49, 255) / 255; the other components 0.5.
TEST_F(ScModel4Differential, ASampleThroughAMovingSwizzleReadsItsWholeCoordinate) {
  static const uint32_t kOptions[][2] = {{0, 0}, {0x20D0, 0x200}, {0x20D0, 0x8200}};
  constexpr uint32_t kHalf = 0x3F000000;
  const struct {
    const char* name;
    uint32_t mask, resource;
    uint32_t out[4];
  } kCases[] = {
      {"r3.y from t0.xxxx", 0x00100022, 0x00107006, {kHalf, 0x3D888889, kHalf, kHalf}},
      {"r3.z from t0.xxxx", 0x00100042, 0x00107006, {kHalf, kHalf, 0x3D888889, kHalf}},
      {"r3.y from t0.zzzz", 0x00100022, 0x00107AA6, {kHalf, 0x3E44C4C5, kHalf, kHalf}},
      {"r3.y from t0.wzyx", 0x00100022, 0x001071B6, {kHalf, 0x3E44C4C5, kHalf, kHalf}},
      {"r3.x from t0.yyyy", 0x00100012, 0x00107556, {0x3E088889, kHalf, kHalf, kHalf}},
      {"r3.w from t0.yyyy", 0x00100082, 0x00107556, {kHalf, kHalf, kHalf, 0x3E088889}},
      {"r3.xyzw from t0.zzzz", 0x001000F2, 0x00107AA6, {0x3E44C4C5, 0x3E44C4C5, 0x3E44C4C5, 0x3E44C4C5}},
  };
  for (const auto& options : kOptions)
    for (const auto& tc : kCases) {
      SCOPED_TRACE(tc.name);
      SCOPED_TRACE(::testing::Message() << std::hex << "options A 0x" << options[0] << ", B 0x" << options[1]);
      std::vector<uint32_t> tokens = {
          0x00000040, 0,                                                                           // ps_4_0
          0x0300005A, 0x00106000, 0,                                                               // dcl_sampler s0
          0x04001858, 0x00107000, 0, 0x00005555,                                                   // dcl_resource_texture2d t0
          0x03002062, 0x00101032, 0,                                                               // dcl_input_ps linear v0.xy
          0x03000065, 0x001020F2, 0,                                                               // dcl_output o0
          0x02000068, 4,                                                                           // dcl_temps 4
          0x08000036, 0x001000F2, 3, 0x00004002, kHalf, kHalf, kHalf, kHalf,                       // mov r3, l(0.5)
          0x05000036, 0x00100032, 1, 0x00101046, 0,                                                // mov r1.xy, v0.xy
          0x09000045, tc.mask, 3, 0x00100046, 1, tc.resource, 0, 0x00106000, 0,                    // sample
          0x05000036, 0x001020F2, 0, 0x00100E46, 3,                                                // mov o0, r3
          0x0100003E};                                                                             // ret
      tokens[1] = static_cast<uint32_t>(tokens.size());
      Compiled c;
      std::string why;
      ASSERT_TRUE(compileProgram(tokens, &c, &why, options[0], options[1])) << why;
      ASSERT_TRUE(c.hasOutput[0]);
      m->sampler4.sample = texturing::referenceSample;
      std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
      uint32_t in[zttest::kModel4Inputs][4] = {};
      in[0][0] = 0x3E99999A;  // 0.3
      in[0][1] = 0x3F19999A;  // 0.6
      runPair(tokens, c, constants, in, m.get(), inv.get(), texturing::bindTextures);
      if (HasFatalFailure()) return;
      for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(inv->general[c.output[0][k]], tc.out[k]) << std::hex << "component " << k;
        EXPECT_EQ(m->output[0][k], tc.out[k]) << std::hex << "interpreter, component " << k;
      }
    }
}

// The operation field of each compiled word (bits 49-53, 32-38 and 31),
// for words the shader core does not run; empty when the compile fails.
std::vector<uint32_t> operationFields(const std::vector<uint32_t>& tokens, uint32_t optionsA, uint32_t optionsB) {
  ScTestHost host;
  host.options.optionsA = optionsA;
  host.options.optionsB = optionsB;
  ScCompileInput input{};
  input.options = &host.options;
  input.tokens = tokens.data();
  input.tokenCount = static_cast<uint32_t>(tokens.size());
  input.result = &host.result;
  ScCompileState state{};
  scResetPassStubs();
  std::vector<uint32_t> fields;
  if (scCompileShader(&input, &state) != 0) return fields;
  for (uint32_t i = 0; i < host.result.codeBytes / 8; ++i) {
    const uint64_t w = host.result.code[i];
    fields.push_back(static_cast<uint32_t>((w >> 49 & 0x1F) << 8 | (w >> 32 & 0x7F) << 1 | (w >> 31 & 1)));
  }
  host.releaseOutputs(&state);
  return fields;
}

// Words that issue as one group stay side by side whatever the scheduler
// moves around them: in a compute program of 8 x 1 threads with two
// barriers, the three set-up groups of the prologue and the two count-ins
// of each barrier (0x1030, then 0x901), seven pairs; in a pixel program
// with two level samples of cube arrays, each layer word and its sample
// (both encoded with the level sample's field 0x1F20), two pairs. Also
// with the redundancy pass of option A 0x40: the second count-in's loads
// become copies of the first's, the count word then reads the first's
// register and shares nothing with the word after it.
TEST(ScModel4Groups, EveryGroupHeadIsFollowedByItsMemberInTheCompiledWords) {
  std::vector<uint32_t> compute = {
      0x00050050, 0,                                   // cs_5_0
      0x0400009B, 8, 1, 1,                             // dcl_thread_group 8, 1, 1
      0x02000068, 2,                                   // dcl_temps 2
      0x05000036, 0x00100012, 0, 0x00004001, 0x3F800000,  // mov r0.x, l(1)
      0x010018BE,                                      // sync_g_t
      0x05000036, 0x00100012, 1, 0x00004001, 0x40000000,  // mov r1.x, l(2)
      0x010018BE,                                      // sync_g_t
      0x0100003E};                                     // ret
  std::vector<uint32_t> layers = {
      0x00000040, 0,                                   // ps_4_0
      0x0300005A, 0x00106000, 0,                       // dcl_sampler s0
      0x04005058, 0x00107000, 0, 0x00005555,           // dcl_resource_texturecubearray t0
      0x04005058, 0x00107000, 1, 0x00005555,           // dcl_resource_texturecubearray t1
      0x03002062, 0x001010F2, 0,                       // dcl_input_ps linear v0
      0x03002062, 0x001010F2, 1,                       // dcl_input_ps linear v1
      0x03000065, 0x001020F2, 0,                       // dcl_output o0
      0x03000065, 0x001020F2, 1,                       // dcl_output o1
      0x02000068, 2,                                   // dcl_temps 2
      0x0B000048, 0x001000F2, 0, 0x00101E46, 0, 0x00107E46, 0, 0x00106000, 0, 0x0010100A, 1,  // sample_l r0, v0, t0, s0, v1.x
      0x0B000048, 0x001000F2, 1, 0x00101E46, 1, 0x00107E46, 1, 0x00106000, 0, 0x0010100A, 0,  // sample_l r1, v1, t1, s0, v0.x
      0x05000036, 0x001020F2, 0, 0x00100E46, 0,        // mov o0, r0
      0x05000036, 0x001020F2, 1, 0x00100E46, 1,        // mov o1, r1
      0x0100003E};                                     // ret
  compute[1] = static_cast<uint32_t>(compute.size());
  layers[1] = static_cast<uint32_t>(layers.size());
  const struct {
    const char* name;
    const std::vector<uint32_t>* tokens;
    uint32_t head, member, pairs;
  } kCases[] = {
      {"barriers and the compute prologue", &compute, 0x1030, 0x901, 7},
      {"cube-array layers", &layers, 0x1F20, 0x1F20, 2},
  };
  static const uint32_t kOptions[][2] = {{0, 0}, {0, 0x200}, {0x2090, 0x200}, {0x40, 0}, {0x20D0, 0x200}, {0x40, 0xA00}};
  for (const auto& tc : kCases)
    for (const auto& options : kOptions) {
      SCOPED_TRACE(tc.name);
      SCOPED_TRACE(::testing::Message() << std::hex << "options A 0x" << options[0] << ", B 0x" << options[1]);
      const std::vector<uint32_t> fields = operationFields(*tc.tokens, options[0], options[1]);
      ASSERT_FALSE(fields.empty());
      std::vector<size_t> at;
      for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == tc.head || fields[i] == tc.member) at.push_back(i);
      ASSERT_EQ(at.size(), 2 * tc.pairs);
      for (size_t k = 0; k < at.size(); k += 2) {
        SCOPED_TRACE(::testing::Message() << "the group at word " << at[k]);
        EXPECT_EQ(fields[at[k]], tc.head);
        EXPECT_EQ(at[k + 1], at[k] + 1);
        EXPECT_EQ(fields[at[k + 1]], tc.member);
      }
    }
}

}  // namespace
}  // namespace zticd
