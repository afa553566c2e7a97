// Differential test of ARB programs: literal vertex and fragment program
// texts assembled by the ARB assembler, the token program compiled with
// the back end's register limits and no pass forced, its words run on the
// adapter's shader core, and what the program writes compared with the
// reference interpreter of the same token program on the same inputs.
//
// The compiled run plays the back end's part: the program's own literal
// definitions go into the constant file from the compiled program's
// constant groups (as the literal upload writes them), each input
// component the register maps link gets the literal value of its register,
// and every interpolation divisor (and each component the compile borrows
// to carry one) is 1.
//
// Fragment programs read literal GL constants in c0-c7 on both sides (their
// parameters; the program's own definitions replace them). Pixel 1.4
// programs as the ATI_fragment_shader translation writes them run the same
// way, with r0 as their colour.
//
// Fragment programs sample two bound 4 x 4 RGBA8 textures (unit 0 and
// the even units the first, odd units the second) with point filtering and
// repeat wrapping; the interpreter's sampler reads the same texels by the
// graphics library's rule (texel floor(u x 4) wrapped).
//
// Not in the tables yet: CMP (its
// lowering is a stand-in, the compile is refused); LIT (its conditional blocks are skipped exactly when their test
// holds, as every if is on the shader core, so y and z stay 0); a KIL that
// takes (the kill mask is bound to the predicate that is always set, so no
// pixel dies); a relatively addressed parameter (the core cannot run the
// index word).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "compiler/driver/stub_compiler_passes.h"
#include "d3d9_token_interpreter.h"
#include "bridges/opengl/compiler/sc_test_host.h"
#include "shader_core.h"
#include "shaderfe/pasm_context.h"

namespace zticd {
namespace {

constexpr uint32_t kVp = 0xFFFE;
constexpr uint32_t kFp = 0xFFFF;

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

// The literal value of component k of input register n of a register type
// (vertex attributes type 1; fragment colours type 1, texture coordinates
// type 3, the position type 17): quarters between -1.25 and 1.5, and a
// position w of 1 (the divisor of the plain inputs).
float inputValue(uint32_t type, uint32_t n, uint32_t k) {
  if (type == 17 && k == 3) return 1.0f;
  return 0.25f * static_cast<float>((n * 5 + k * 3 + type) % 12) - 1.25f;
}

struct ArbCase {
  const char* name;
  uint32_t kind;
  const char* text;
  // 0: bit for bit; otherwise the relative difference allowed (the core's
  // own reciprocal, square root, exponent, logarithm and sine).
  float tolerance;
};

// An output register of the token program: its register type and number
// in the interpreter, and the usage and usage index of its map entry.
struct OutputRegister {
  uint32_t type, number, usage, index;
};
const OutputRegister kVertexOutputs[] = {{4, 0, 0, 0}, {5, 0, 10, 0}, {5, 1, 10, 1}, {6, 0, 5, 0},
                                        {6, 1, 5, 1},  {6, 2, 5, 2},  {6, 3, 5, 3}};
const OutputRegister kPixelOutputs[] = {{8, 0, 10, 0}};
// Pixel 1.4 programs leave their colour in r0.
const OutputRegister kPixel14Outputs[] = {{0, 0, 10, 0}};

// The GL constants of fragment programs (c0-c7), both sides; the
// program's own definitions replace them.
float glConstant(uint32_t n, uint32_t k) { return 0.125f * static_cast<float>((n * 3 + k * 5) % 9) - 0.375f; }

std::string assemble(uint32_t kind, const char* text, std::vector<uint32_t>* tokens) {
  PasmRequest request{};
  request.text = text;
  request.textLength = static_cast<uint32_t>(std::strlen(text));
  const uint32_t result = kind == kVp ? pasmAssembleVertexProgram(&request) : pasmAssembleFragmentProgram(&request);
  if (result) return "assembler message " + std::to_string(request.errorIndex);
  tokens->assign(request.tokens, request.tokens + request.tokenBytes / 4);
  pasmFree(request.tokens);
  return {};
}

std::string hex(const std::vector<uint32_t>& t) {
  std::string s;
  char b[12];
  for (uint32_t v : t) {
    std::snprintf(b, sizeof b, " %08X", v);
    s += b;
  }
  return s;
}

// The first component of `map` with the usage and usage index.
const ScMapComponent* findOutput(const ScMapEntry* const* entries, uint32_t count, uint32_t usage, uint32_t index,
                                 uint32_t component) {
  for (uint32_t e = 0; e < count; ++e) {
    if (!entries[e]) continue;
    const ScMapComponent& c = entries[e]->component[component];
    if ((c.flags & 1) && c.usage == usage && (c.flags >> 10 & 0x3F) == index) return &c;
  }
  return nullptr;
}

constexpr uint32_t kTexSize = 4;
constexpr uint64_t kTexelAddress[2] = {0x4000, 0xC000};

// Texel (x, y) = (16x + 1, 16y + 2, 40 + x + 4y, 255 - 8x); the second
// texture has its channels reversed. Rows of 64 bytes.
struct Texture {
  uint8_t bytes[64 * kTexSize] = {};
  explicit Texture(bool reversed) {
    for (uint32_t y = 0; y < kTexSize; ++y)
      for (uint32_t x = 0; x < kTexSize; ++x) {
        const uint8_t v[4] = {static_cast<uint8_t>(16 * x + 1), static_cast<uint8_t>(16 * y + 2),
                              static_cast<uint8_t>(40 + x + 4 * y), static_cast<uint8_t>(255 - 8 * x)};
        for (uint32_t c = 0; c < 4; ++c) bytes[64 * y + 4 * x + c] = v[reversed ? 3 - c : c];
      }
  }
};
const Texture kTextures[2] = {Texture(false), Texture(true)};

bool referenceSample(void*, uint32_t unit, const float coord[4], uint32_t, float, float out[4]) {
  const auto wrap = [](float u) {
    const int32_t i = static_cast<int32_t>(std::floor(u * kTexSize)), n = kTexSize;
    return static_cast<uint32_t>(((i % n) + n) % n);
  };
  const uint8_t* t = kTextures[unit & 1].bytes + 64 * wrap(coord[1]) + 4 * wrap(coord[0]);
  for (uint32_t c = 0; c < 4; ++c) out[c] = static_cast<float>(t[c]) / 255.0f;
  return true;
}

bool readTexels(void*, uint64_t address, void* out, uint32_t bytes) {
  for (uint32_t k = 0; k < 2; ++k) {
    if (address < kTexelAddress[k] || address + bytes > kTexelAddress[k] + sizeof kTextures[k].bytes) continue;
    std::memcpy(out, kTextures[k].bytes + (address - kTexelAddress[k]), bytes);
    return true;
  }
  return false;
}

class ScArbDifferential : public ::testing::Test {
 protected:
  // The host makes the OS layer's heap the assembler allocates from.
  void SetUp() override {
    // The back end's limits: 256 vertex and 224 pixel float constants, 16
    // integer and boolean ones.
    host.options.vertexFloatConstants = 256;
    host.options.pixelFloatConstants = 224;
    host.options.vertexIntConstants = host.options.pixelIntConstants = 16;
    host.options.vertexBoolConstants = host.options.pixelBoolConstants = 16;
  }
  void TearDown() override { host.releaseOutputs(&state); }

  // Assembles, compiles and runs the case both ways; each output component
  // the compiled program writes is compared with the interpreter's.
  void check(const ArbCase& c) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> tokens;
    ASSERT_EQ(assemble(c.kind, c.text, &tokens), "");
    run(c, tokens);
  }
  void run(const ArbCase& c, const std::vector<uint32_t>& tokens) {
    SCOPED_TRACE(hex(tokens));
    const bool pixel = c.kind == kFp;
    // The interpreter.
    auto m = std::make_unique<zttest::TokenMachine>();
    const bool ps14 = tokens[0] == 0xFFFF0104;
    for (uint32_t type : {1u, 3u, 17u})
      for (uint32_t n = 0; n < 16; ++n)
        for (uint32_t k = 0; k < 4; ++k) m->reg[type][n][k] = inputValue(type, n, k);
    if (pixel)
      for (uint32_t n = 0; n < 8; ++n)
        for (uint32_t k = 0; k < 4; ++k) m->reg[2][n][k] = glConstant(n, k);
    m->sampler.sample = referenceSample;
    ASSERT_TRUE(zttest::tokenRun(tokens.data(), static_cast<uint32_t>(tokens.size()), m.get())) << m->error;
    // The compile.
    input.options = &host.options;
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    input.result = &host.result;
    scResetPassStubs();
    ASSERT_EQ(scCompileShader(&input, &state), 0);
    const uint32_t words = host.result.codeBytes / 8;
    ASSERT_GT(words, 0u);
    // The literal definitions the program keeps, as the upload writes them.
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    if (pixel)
      for (uint32_t n = 0; n < 8; ++n)
        for (uint32_t k = 0; k < 4; ++k) constants[4 * n + k] = fb(glConstant(n, k));
    const uint32_t groups = std::min((state.usedConstants + 15u) / 16u, 16u);
    for (uint32_t g = 0; state.constantGroups && g < groups; ++g)
      for (uint32_t r = 0; r < 16; ++r)
        if (state.constantGroups[g].definedMask >> (4 * r) & 0xF)
          for (uint32_t k = 0; k < 4; ++k)
            constants[4 * (16 * g + r) + k] = state.constantGroups[g].values[4 * r + k];
    // The inputs by their map entries: vertex attribute n is entry n (the
    // map stays with the compile state); a pixel program's map is the
    // result's first copy: colours in entries 0-1, texture coordinates
    // from entry 2, the position in entry 10, the divisors in entry 48.
    const ScInputMap* in =
        pixel ? reinterpret_cast<const ScInputMap*>(host.result.mapCopies) : &state.inputMap;
    const ScOutputMap* out = reinterpret_cast<const ScOutputMap*>(
        host.result.mapCopies + (pixel ? sizeof(ScInputMap) : 0));
    auto inv = std::make_unique<ztplat::ShaderInvocation>();
    for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
      if (!in->entries[e]) continue;
      for (uint32_t k = 0; k < 4; ++k) {
        const ScMapComponent& comp = in->entries[e]->component[k];
        if (comp.link < 0 || comp.link >= static_cast<int32_t>(ztplat::kShaderRegisterWords)) continue;
        // Divisors (entry 48, or a component borrowed as a divisor's carrier:
        // bits 4-5 of its set-up word) are 1.
        float v = 1.0f;
        if (pixel && (comp.needed >> 4 & 3)) {
        } else if (!pixel)
          v = inputValue(1, e, k);
        else if (e < 2)
          v = inputValue(1, e, k);
        else if (e >= 2 && e < 10)
          v = inputValue(3, e - 2, k);
        else if (e == 10)
          v = inputValue(17, 0, k);
        inv->general[comp.link] = fb(v);
      }
    }
    std::vector<uint32_t> flat;
    for (uint32_t i = 0; i < words; ++i) {
      flat.push_back(static_cast<uint32_t>(host.result.code[i]));
      flat.push_back(static_cast<uint32_t>(host.result.code[i] >> 32));
    }
    auto program = std::make_unique<ztplat::ShaderProgram>();
    // 2D views of the two textures at every unit, point filtered, repeated.
    ztplat::ShaderTexture views[16];
    ztplat::ShaderSampler samplers[16];
    for (uint32_t u = 0; u < 16; ++u) {
      views[u].view[0] = 0x80000000u | 2u << 27 | 28u << 20 | static_cast<uint32_t>(kTexelAddress[u & 1] >> 14);
      views[u].view[1] = kTexSize | kTexSize << 16;
      views[u].view[2] = 0;
      views[u].view[3] = 1;
      samplers[u] = ztplat::ShaderSampler{};
    }
    inv->textures = views;
    inv->textureCount = 16;
    inv->samplers = samplers;
    inv->samplerCount = 16;
    inv->memory.read = readTexels;
    inv->constants = constants.data();
    inv->stepLimit = 1u << 14;
    ztplat::shaderResetPredicates(inv.get());
    ztplat::ShaderFault fault;
    ASSERT_TRUE(ztplat::shaderLoadWords(flat.data(), words, ztplat::kShaderScalar, program.get(), &fault))
        << fault.text;
    ASSERT_TRUE(ztplat::shaderRun(*program, inv.get(), &fault)) << fault.text;
    const bool list = std::getenv("ZT_SC_DIFF_DISASSEMBLE") != nullptr;
    bool agree = true;
    if (pixel) {
      EXPECT_EQ(inv->killed, m->killed);
      agree = inv->killed == m->killed;
    }
    uint32_t compared = 0;
    const std::vector<OutputRegister> outputs =
        ps14    ? std::vector<OutputRegister>(std::begin(kPixel14Outputs), std::end(kPixel14Outputs))
        : pixel ? std::vector<OutputRegister>(std::begin(kPixelOutputs), std::end(kPixelOutputs))
                : std::vector<OutputRegister>(std::begin(kVertexOutputs), std::end(kVertexOutputs));
    for (const OutputRegister& o : outputs) {
      for (uint32_t k = 0; k < 4; ++k) {
        const ScMapComponent* comp = findOutput(out->entries, kScOutputMapEntries, o.usage, o.index, k);
        if (!comp || comp->link < 0 || comp->link >= static_cast<int32_t>(ztplat::kShaderRegisterWords)) continue;
        ++compared;
        const float want = m->reg[o.type][o.number][k], got = bf(inv->general[comp->link]);
        const bool same = fb(want) == fb(got) || (std::isnan(want) && std::isnan(got)) ||
                          (c.tolerance > 0 && std::fabs(want - got) <= c.tolerance * std::fmax(1.0f, std::fabs(want)));
        if (!same) {
          agree = false;
          ADD_FAILURE() << "register type " << o.type << " number " << o.number << " component " << k << ": " << got
                        << ", the token program gives " << want;
        }
      }
    }
    EXPECT_GT(compared, 0u) << "the program writes no output the map names";
    if (list && (!agree || std::strcmp(std::getenv("ZT_SC_DIFF_DISASSEMBLE"), "all") == 0))
      for (uint32_t i = 0; 2 * i + 1 < flat.size(); ++i) {
        char line[160];
        ztplat::shaderDisassemble(flat[2 * i], flat[2 * i + 1], ztplat::kShaderScalar, line, sizeof line);
        std::printf("  %3u: %s\n", i, line);
      }
    host.releaseOutputs(&state);
    state = ScCompileState{};
    host.result = ScCompiledShader{};
  }

  ScTestHost host;
  ScCompileInput input{};
  ScCompileState state{};
};

const ArbCase kVertexCases[] = {
    {"moves, swizzles and negation", kVp,
     "!!ARBvp1.0\nPARAM k = {0.5, -2, 3, 0.25};\nTEMP t;\nADD t, vertex.position, -k.yxwz;\n"
     "MOV result.position, t.zyxw;\nMOV result.texcoord[0], -vertex.texcoord[0].wzyx;\n"
     "SUB result.texcoord[1], vertex.texcoord[1], k.x;\nEND",
     0},
    {"multiplies and multiply-adds", kVp,
     "!!ARBvp1.0\nPARAM k = {0.5, -2, 3, 0.25};\nTEMP t;\nMUL t, vertex.position, k;\n"
     "MAD result.position, t, vertex.position.yzwx, -k.w;\nMAD result.texcoord[0], vertex.texcoord[0], k.y, k;\nEND",
     0},
    {"dot products", kVp,
     "!!ARBvp1.0\nPARAM k = {0.5, -2, 3, 0.25};\nTEMP t;\nDP3 t.x, vertex.position, k;\n"
     "DP4 t.y, vertex.position, k.wzyx;\nDPH t.z, vertex.position, k;\nMOV t.w, k.w;\nMOV result.position, t;\n"
     "DP4 result.texcoord[0], vertex.texcoord[0], -vertex.texcoord[0];\nEND",
     0},
    {"minimum, maximum and the comparisons", kVp,
     "!!ARBvp1.0\nPARAM k = {0.25, -0.5, 0, 1};\nMIN result.position, vertex.position, k;\n"
     "MAX result.texcoord[0], vertex.position, -k;\nSLT result.texcoord[1], vertex.position, k.yxwz;\n"
     "SGE result.texcoord[2], vertex.position, k.yxwz;\nEND",
     0},
    {"absolute value, fraction, floor and the cross product", kVp,
     "!!ARBvp1.0\nPARAM k = {1.75, -2.5, 0.5, 3};\nTEMP t;\nMUL t, vertex.position, k;\n"
     "ABS result.position, t;\nFRC result.texcoord[0], t;\nFLR result.texcoord[1], t;\n"
     "XPD result.texcoord[2].xyz, t, vertex.texcoord[0];\nMOV result.texcoord[2].w, k.w;\nEND",
     0},
    {"reciprocal, square root and power", kVp,
     "!!ARBvp1.0\nPARAM k = {1.5, 2, 0.5, 4};\nTEMP t;\nRCP t.x, k.y;\nRSQ t.y, k.w;\nPOW t.z, k.x, k.y;\n"
     "RCP t.w, -k.z;\nMOV result.position, t;\nEND",
     1e-6f},
    {"distance vector, exponent and logarithm", kVp,
     "!!ARBvp1.0\nPARAM k = {1.5, 2, 0.5, 4};\nDST result.position, vertex.position, k;\n"
     "EXP result.texcoord[0], k.x;\nLOG result.texcoord[1], k.w;\nEND",
     1e-6f},
    {"extended swizzles", kVp,
     "!!ARBvp1.0\nPARAM k = {0.5, -2, 3, 0.25};\nTEMP t;\nSWZ t, vertex.position, -w, 1, x, -0;\n"
     "SWZ result.position, t, y, -x, -1, 0;\nSWZ t, t, w, -z, -y, x;\nMOV result.texcoord[0], t;\n"
     "SWZ result.texcoord[1].yw, k, -1, z, 0, -x;\nSWZ result.texcoord[2], -vertex.texcoord[0], z, -w, 1, y;\nEND",
     0},
    {"colours", kVp,
     "!!ARBvp1.0\nPARAM k = {0.25, 0.5, 0.75, 1};\nMOV result.position, vertex.position;\n"
     "MUL result.color, k, k.w;\nMAD result.color.secondary, k.wzyx, k.y, k.x;\nEND",
     0},
    {"exponents and logarithms", kVp,
     "!!ARBvp1.0\nPARAM k = {1.5, 2, 0.5, 4};\nTEMP t;\nEX2 t.x, k.x;\nLG2 t.y, k.w;\nEX2 t.z, -k.z;\n"
     "LG2 t.w, k.x;\nMOV result.position, t;\nEND",
     1e-6f},
};

const ArbCase kFragmentCases[] = {
    {"colour arithmetic", kFp,
     "!!ARBfp1.0\nPARAM k = {0.5, -2, 3, 0.25};\nTEMP t;\nMAD t, fragment.color, k, fragment.texcoord[0];\n"
     "SUB t, t, fragment.texcoord[1].wzyx;\nMUL result.color, t, -k.x;\nEND",
     0},
    {"dot products", kFp,
     "!!ARBfp1.0\nPARAM k = {0.5, -2, 3, 0.25};\nTEMP t;\nDP3 t.x, fragment.texcoord[0], k;\n"
     "DP4 t.y, fragment.texcoord[0], k;\nDPH t.z, fragment.texcoord[0], k;\nMOV t.w, fragment.color.x;\n"
     "MOV result.color, t;\nEND",
     0},
    {"minimum, maximum and the comparisons", kFp,
     "!!ARBfp1.0\nPARAM k = {0.25, -0.5, 0, 1};\nTEMP t, u;\nMIN t, fragment.texcoord[0], k;\n"
     "MAX u, fragment.texcoord[0], -k;\nADD t, t, u;\nSLT u, fragment.texcoord[1], k.yxwz;\nADD t, t, u;\n"
     "SGE u, fragment.texcoord[1], k.yxwz;\nMAD result.color, u, k.w, t;\nEND",
     0},
    {"interpolation", kFp,
     "!!ARBfp1.0\nPARAM k = {0.25, -0.5, 0, 1};\nTEMP t;\nMAD t, fragment.color, k, fragment.texcoord[0];\n"
     "LRP result.color, fragment.color.secondary, t, fragment.texcoord[1];\nEND",
     0},
    {"fraction and floor", kFp,
     "!!ARBfp1.0\nPARAM k = {1.75, -2.5, 0.5, 3};\nTEMP t, u;\nMUL t, fragment.texcoord[0], k;\nFRC u, t;\n"
     "FLR t, t;\nMAD result.color, u, k.x, t;\nEND",
     0},
    {"absolute value and the cross product", kFp,
     "!!ARBfp1.0\nTEMP t, u;\nABS t, fragment.texcoord[1];\nSUB u, fragment.color, t.yzxw;\n"
     "XPD t.xyz, t, u;\nADD result.color, t, u;\nEND",
     0},
    {"reciprocal, square root, power, exponent and logarithm", kFp,
     "!!ARBfp1.0\nPARAM k = {1.5, 2, 0.5, 4};\nTEMP t;\nRCP t.x, k.y;\nRSQ t.y, k.w;\nPOW t.z, k.x, k.y;\n"
     "EX2 t.w, k.x;\nLG2 t.x, k.w;\nMOV result.color, t;\nEND",
     1e-6f},
    {"a kill that does not take", kFp,
     "!!ARBfp1.0\nTEMP t;\nABS t, fragment.texcoord[0];\nKIL t;\nMUL result.color, fragment.color, t;\nEND", 0},
    {"sine, cosine and both at once", kFp,
     "!!ARBfp1.0\nPARAM k = {0.5, -2, 3, 0.25};\nTEMP t, u;\nSIN t.x, k.x;\nCOS t.y, k.y;\n"
     "SCS u.xy, fragment.texcoord[0].z;\nMOV t.zw, u.xxxy;\nSIN u, fragment.texcoord[1].y;\n"
     "MAD result.color, u, k.w, t;\nEND",
     1e-5f},
    {"samples of two units", kFp,
     "!!ARBfp1.0\nTEMP u, v;\nTEX u, fragment.texcoord[2], texture[0], 2D;\n"
     "TEX v, fragment.texcoord[3].yxzw, texture[1], 2D;\nSUB result.color, u, v.wzyx;\nEND",
     1e-6f},
    {"extended swizzles", kFp,
     "!!ARBfp1.0\nPARAM k = {0.5, -2, 3, 0.25};\nTEMP t, u;\nSWZ t, fragment.texcoord[0], -w, 1, x, -0;\n"
     "SWZ u, t, y, -x, -1, 0;\nSWZ t, t, w, -z, -y, x;\nADD t, t, u;\nSWZ u.xz, k, 0, y, -1, x;\n"
     "MAD result.color, u, k.w, t;\nEND",
     0},
    {"samples at computed coordinates with w other than 1", kFp,
     "!!ARBfp1.0\nPARAM s = {0.3, 0.7, 0.5, 3};\nPARAM b = {0.37, 0.11, 0.23, 2.1};\nTEMP t, u, v;\n"
     "MAD t, fragment.texcoord[0], s, b;\nTEX u, t, texture[0], 2D;\nMUL t, t.yxwz, s;\n"
     "TEX v, t, texture[1], 2D;\nADD result.color, u, v;\nEND",
     1e-6f},
    {"projected samples at computed coordinates", kFp,
     "!!ARBfp1.0\nPARAM s = {0.3, 0.7, 0.5, 3};\nPARAM b = {0.37, 0.11, 0.23, 2.1};\nTEMP t, u, v;\n"
     "MUL t, fragment.texcoord[1], s;\nADD t, t, b.wzyx;\nTXP u, t, texture[1], 2D;\n"
     "MAD v, t.zwxy, s, b;\nTXP v, v, texture[0], 2D;\nADD result.color, u, v;\nEND",
     1e-6f},
    // The swizzled second sample copies t.y and t.x into consecutive
    // registers; the copies may not take over the registers of the
    // first sample's coordinates.
    {"a sample at coordinates two instructions write, then a swizzled sample of them", kFp,
     "!!ARBfp1.0\nTEMP t, u;\nADD t.yw, fragment.texcoord[0], 0.6;\nADD t.xz, fragment.texcoord[0], 0.2;\n"
     "TEX u, t, texture[0], 2D;\nTEX t, t.yxzw, texture[1], 2D;\nADD result.color, u, t;\nEND",
     1e-6f},
    {"projected samples", kFp,
     "!!ARBfp1.0\nPARAM s = {0.3, 0.7, 0, 0};\nPARAM b = {0.05, 0.1, 0, 2};\nTEMP t, u, v;\n"
     "MAD t, fragment.texcoord[0], s, b;\nTXP u, t, texture[1], 2D;\nMUL t.w, t.w, s.y;\n"
     "TXP v.xz, t, texture[0], 2D;\nMOV v.yw, s;\nADD result.color, u, v;\nEND",
     1e-6f},
    // The colour written in parts: each instruction's mask must reach the
    // output, and the parts the others leave must keep their own values.
    {"the colour written as xyz then w", kFp,
     "!!ARBfp1.0\nPARAM k = {0.5, 0.6, 0.25, 1};\nTEMP t, c;\nTEX t, fragment.texcoord[2], texture[0], 2D;\n"
     "LRP c, k.z, t, fragment.color;\nMAD result.color.xyz, c, 0.9, 0.05;\nMOV result.color.w, k.w;\nEND",
     1e-6f},
    {"the colour written as w then xyz", kFp,
     "!!ARBfp1.0\nPARAM k = {0.5, 0.6, 0.25, 1};\nTEMP t, c;\nTEX t, fragment.texcoord[2], texture[0], 2D;\n"
     "LRP c, k.z, t, fragment.color;\nMOV result.color.w, k.w;\nMAD result.color.xyz, c, 0.9, 0.05;\nEND",
     1e-6f},
    {"a sample straight into part of the colour", kFp,
     "!!ARBfp1.0\nPARAM k = {0.5, 0.6, 0.25, 1};\nTEX result.color.xyz, fragment.texcoord[2], texture[0], 2D;\n"
     "MOV result.color.w, k.y;\nEND",
     1e-6f},
    {"a sample lit by a normalised vector and mixed, the colour written as xyz then w", kFp,
     "!!ARBfp1.0\nPARAM light = program.env[0];\nPARAM tint = program.local[0];\nPARAM k = {0.5, 0.6, 0.0, 1.0};\n"
     "TEMP t, kill, n, len, d, c;\nTEX t, fragment.texcoord[0], texture[0], 2D;\nSUB kill, t.y, k.x;\nKIL kill;\n"
     "MOV n, fragment.texcoord[1];\nMOV n.z, k.y;\nDP3 len, n, n;\nRSQ len, len.x;\nMUL n, n, len;\n"
     "DP3 d, n, light;\nMAX d, d, k.z;\nLRP c, d.x, t, tint;\nMAD result.color.xyz, c, 0.9, 0.05;\nMOV result.color.w, k.w;\nEND",
     1e-5f},
    {"a sample into part of the colour, the rest from arithmetic", kFp,
     "!!ARBfp1.0\nPARAM k = {0.5, 0.6, 0.25, 1};\nMUL result.color.yw, fragment.color, k;\n"
     "TEX result.color.xz, fragment.texcoord[2], texture[1], 2D;\nEND",
     1e-6f},
};

TEST_F(ScArbDifferential, VertexProgramsComputeWhatTheTokenInterpreterComputes) {
  for (const ArbCase& c : kVertexCases) check(c);
}

TEST_F(ScArbDifferential, FragmentProgramsComputeWhatTheTokenInterpreterComputes) {
  for (const ArbCase& c : kFragmentCases) check(c);
}

// Pixel 1.4 programs as the ATI_fragment_shader translation writes them
// (no length fields, constant 8 defined first, co-issued alpha operations).
TEST_F(ScArbDifferential, AtiPixelProgramsComputeWhatTheTokenInterpreterComputes) {
  const struct {
    const char* name;
    std::vector<uint32_t> tokens;
  } cases[] = {
      {"a register read before it is written starts from constant 8",
       {0xFFFF0104, 0x05000051, 0xA00F0008, 0x00000000, 0x00000000, 0x00000000, 0x3F800000, 0x00000001, 0x80070002,
        0xA0E40008, 0x00000001, 0x80070000, 0x80E40002, 0x0000FFFF}},
      {"routing, modifiers and co-issue",
       {0xFFFF0104, 0x05000051, 0xA00F0008, 0x00000000, 0x00000000, 0x00000000, 0x3F800000, 0x00000042, 0x800F0000,
        0xB0E40000, 0x00000040, 0x80070001, 0xBAF40001, 0x00000005, 0x81130000, 0x80E40000, 0x94E40000, 0x40000002,
        0x8F080000, 0xA1FF0002, 0xA0FF0008, 0x00000012, 0x80070001, 0x80E40000, 0xA6E40000, 0xA0000008, 0x00000008,
        0x8E070002, 0x80000000, 0x93550001, 0x40000008, 0x83080002, 0x88AA0001, 0x85E40001, 0x0000FFFF}},
      {"CND and CND0 take the condition first",
       {0xFFFF0104, 0x05000051, 0xA00F0008, 0x00000000, 0x00000000, 0x00000000, 0x3F800000, 0x00000001, 0x800F0000,
        0xA0E40008, 0x00000001, 0x800F0003, 0xA0E40008, 0x00000050, 0x80070001, 0xA0000008, 0x80E40000, 0xA6E40000,
        0x00000058, 0x80040002, 0x81E40003, 0xA0E40005, 0x80550001, 0x0000FFFF}},
      {"a second pass reads copies made before it runs",
       {0xFFFF0104, 0x05000051, 0xA00F0003, 0x3F000000, 0x3E800000, 0x00000000, 0x3F800000, 0x00000042, 0x800F0000,
        0xB0E40000, 0x00000001, 0x80070001, 0x80E40000, 0x00000001, 0x800F0002, 0x80E40000, 0x00000001, 0x80070000,
        0x80E40001, 0x00000042, 0x800F0001, 0x80E40002, 0x00000002, 0x80070000, 0x80E40000, 0x80E40001, 0x0000FFFF}},
      {"the second pass's writes start empty",
       {0xFFFF0104, 0x05000051, 0xA00F0008, 0x00000000, 0x00000000, 0x00000000, 0x3F800000, 0x00000001, 0x80070001,
        0xA0E40001, 0x00000001, 0x80010000, 0xA0E40008, 0x00000040, 0x80070001, 0xB0E40000, 0x00000001, 0x80070002,
        0x80000000, 0x0000FFFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run({c.name, kFp, nullptr, 1e-6f}, c.tokens);
  }
}

}  // namespace
}  // namespace zticd
