// Differential test of whole compiles with texture operations: ps_2_0 and
// ps_3_0 programs with texld, texldp, texldb, texldl and texkill are
// compiled with no pass forced and run on the adapter's shader core with
// two bound 4 x 4 textures (2D, cube or 4 x 4 x 4 volume), and compared with
// the reference interpreter of the token program, whose samples read the
// same texels by the sampling rules of the graphics library (texel i =
// floor(u x size), wrapped per mode; linear filtering between the texels
// around u x size - 0.5; a cube face chosen by the major axis).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "compiler/driver/sc_compile.h"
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

constexpr uint32_t kSize = 4;                 // texels a side
constexpr uint64_t kTexelAddress = 0x4000;    // view word A address field 1 (unit 1: field 3)
constexpr uint64_t kSecondTexelAddress = 0xC000;
constexpr uint32_t kWrapRepeat = 0, kWrapMirror = 1, kWrapEdge = 2, kWrapBorder = 3;
constexpr uint32_t kLayers = 6;  // cube faces; a volume uses kSize of them

// What the sampler declarations and the bound views are.
enum class Kind { k2d, kCube, kVolume, kRectangle };

// The textures both sides read: RGBA8, texel (x, y) of layer l (a cube
// face or volume slice) = (16x + 1, 16y + 2, 40 + x + 4y + 20l, 255 - 8x)
// (the second one with its channels reversed), linear rows of 64 bytes,
// layers of 256 bytes back to back. Even units sample the first, odd units
// the second.
struct Texture {
  uint8_t bytes[64 * kSize * kLayers] = {};
  explicit Texture(bool reversed = false) {
    for (uint32_t l = 0; l < kLayers; ++l)
      for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
          uint8_t* t = bytes + 256 * l + 64 * y + 4 * x;
          t[0] = static_cast<uint8_t>(16 * x + 1);
          t[1] = static_cast<uint8_t>(16 * y + 2);
          t[2] = static_cast<uint8_t>(40 + x + 4 * y + 20 * l);
          t[3] = static_cast<uint8_t>(255 - 8 * x);
          if (reversed) {
            std::swap(t[0], t[3]);
            std::swap(t[1], t[2]);
          }
        }
  }
};

struct Sampling {
  const Texture* texture;  // two
  uint32_t wrap;
  bool linear;
  float border[4];
  Kind kind;
};

int32_t wrapIndex(int32_t i, uint32_t mode) {
  const int32_t n = kSize;
  switch (mode) {
    case kWrapRepeat:
      return ((i % n) + n) % n;
    case kWrapMirror: {
      const int32_t r = ((i % (2 * n)) + 2 * n) % (2 * n);
      return r < n ? r : 2 * n - 1 - r;
    }
    case kWrapBorder:
      return i < 0 || i >= n ? -1 : i;
    default:
      return i < 0 ? 0 : i >= n ? n - 1 : i;
  }
}

// Texel (x, y) of layer l (wrapped as a volume slice; a cube face as given).
void texelAt(const Sampling& s, uint32_t unit, int32_t x, int32_t y, int32_t l, float out[4]) {
  const int32_t wx = wrapIndex(x, s.wrap), wy = wrapIndex(y, s.wrap);
  const int32_t wl = s.kind == Kind::kVolume ? wrapIndex(l, s.wrap) : l;
  if (wx < 0 || wy < 0 || wl < 0) {
    std::memcpy(out, s.border, 16);
    return;
  }
  const uint8_t* t = s.texture[unit & 1].bytes + 256 * wl + 64 * wy + 4 * wx;
  for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(t[c]) / 255.0f;
}

void sampleLayer(const Sampling& s, uint32_t unit, float u, float v, int32_t l, float out[4]) {
  const float x = u * kSize, y = v * kSize;
  if (!s.linear) {
    texelAt(s, unit, static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y)), l, out);
    return;
  }
  const float fx = std::floor(x - 0.5f), fy = std::floor(y - 0.5f);
  const float ax = x - 0.5f - fx, ay = y - 0.5f - fy;
  float t[4][4];
  const int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
  texelAt(s, unit, x0, y0, l, t[0]);
  texelAt(s, unit, x0 + 1, y0, l, t[1]);
  texelAt(s, unit, x0, y0 + 1, l, t[2]);
  texelAt(s, unit, x0 + 1, y0 + 1, l, t[3]);
  for (int c = 0; c < 4; ++c)
    out[c] = (t[0][c] * (1 - ax) + t[1][c] * ax) * (1 - ay) + (t[2][c] * (1 - ax) + t[3][c] * ax) * ay;
}

// The cube-map rule: the face of the major axis (rx, ry, rz) and its
// (sc, tc): +X (-rz, -ry), -X (rz, -ry), +Y (rx, rz), -Y (rx, -rz),
// +Z (rx, -ry), -Z (-rx, -ry); s = (sc / |ma| + 1) / 2, t likewise.
void cubeCoordinates(const float r[3], int32_t* face, float* s, float* t) {
  static const struct {
    int axis;
    float sign;
    int sAxis;
    float sSign;
    int tAxis;
    float tSign;
  } kFaces[6] = {{0, 1, 2, -1, 1, -1}, {0, -1, 2, 1, 1, -1}, {1, 1, 0, 1, 2, 1},
                 {1, -1, 0, 1, 2, -1}, {2, 1, 0, 1, 1, -1}, {2, -1, 0, -1, 1, -1}};
  const float a[3] = {std::fabs(r[0]), std::fabs(r[1]), std::fabs(r[2])};
  const int axis = a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
  *face = 2 * axis + (r[axis] < 0 ? 1 : 0);
  const auto& f = kFaces[*face];
  *s = (f.sSign * r[f.sAxis] / a[axis] + 1) / 2;
  *t = (f.tSign * r[f.tAxis] / a[axis] + 1) / 2;
}

// The reference sample: one level, so bias and level change nothing.
bool referenceSample(void* context, uint32_t unit, const float coord[4], uint32_t, float, float out[4]) {
  const Sampling& s = *static_cast<const Sampling*>(context);
  if (s.kind == Kind::kCube) {
    int32_t face;
    float u, v;
    cubeCoordinates(coord, &face, &u, &v);
    sampleLayer(s, unit, u, v, face, out);
    return true;
  }
  if (s.kind == Kind::k2d) {
    sampleLayer(s, unit, coord[0], coord[1], 0, out);
    return true;
  }
  if (s.kind == Kind::kRectangle) {  // coordinates in texels
    sampleLayer(s, unit, coord[0] / kSize, coord[1] / kSize, 0, out);
    return true;
  }
  const float z = coord[2] * kSize;
  if (!s.linear) {
    sampleLayer(s, unit, coord[0], coord[1], static_cast<int32_t>(std::floor(z)), out);
    return true;
  }
  const float fz = std::floor(z - 0.5f), az = z - 0.5f - fz;
  float a[4], b[4];
  sampleLayer(s, unit, coord[0], coord[1], static_cast<int32_t>(fz), a);
  sampleLayer(s, unit, coord[0], coord[1], static_cast<int32_t>(fz) + 1, b);
  for (int c = 0; c < 4; ++c) out[c] = a[c] * (1 - az) + b[c] * az;
  return true;
}

bool readTexels(void* context, uint64_t address, void* out, uint32_t bytes) {
  const Texture* t = static_cast<const Texture*>(context);
  for (uint32_t k = 0; k < 2; ++k) {
    const uint64_t base = k ? kSecondTexelAddress : kTexelAddress;
    if (address < base || address + bytes > base + sizeof t[k].bytes) continue;
    std::memcpy(out, t[k].bytes + (address - base), bytes);
    return true;
  }
  return false;
}

// One program: its tokens, the texture-coordinate input's register (t0 in
// ps_2_0, v0 in ps_3_0: both the first texture coordinate) and the values
// the interpolators deliver.
struct Program {
  const char* name;
  std::vector<uint32_t> tokens;
  float coord[4];
};

// Instruction tokens.
constexpr uint32_t kDclT0 = 0x0200001F, kDclAny = 0x80000000, kT0 = 0xB00F0000;
constexpr uint32_t kDclTexcoord = 0x80000005, kV0 = 0x900F0000;
constexpr uint32_t kDclSampler2d = 0x90000000, kDclSamplerCube = 0x98000000, kDclSamplerVolume = 0xA0000000;
constexpr uint32_t kDclSamplerRectangle = 0xA8000000;
constexpr uint32_t kS0 = 0xA00F0800;
constexpr uint32_t kEnd = 0x0000FFFF;

std::vector<uint32_t> ps20(std::vector<uint32_t> body, uint32_t sampler = kDclSampler2d) {
  std::vector<uint32_t> t = {0xFFFF0200, kDclT0, kDclAny, kT0, kDclT0, sampler, kS0};
  t.insert(t.end(), body.begin(), body.end());
  t.push_back(kEnd);
  return t;
}
std::vector<uint32_t> ps30(std::vector<uint32_t> body, uint32_t sampler = kDclSampler2d) {
  std::vector<uint32_t> t = {0xFFFF0300, kDclT0, kDclTexcoord, kV0, kDclT0, sampler, kS0};
  t.insert(t.end(), body.begin(), body.end());
  t.push_back(kEnd);
  return t;
}

class ScDifferentialTexture : public ::testing::Test {
 protected:
  void TearDown() override { host.releaseOutputs(&state); }
  // Compiles, runs both sides, and compares oC0 (and the kill) within `tolerance`.
  void check(const Program& p, uint32_t wrap, bool linear, float tolerance) {
    SCOPED_TRACE(std::string(p.name) + " wrap " + std::to_string(wrap) + (linear ? " linear" : " point"));
    host.releaseOutputs(&state);
    state = ScCompileState{};
    host.result = ScCompiledShader{};
    ScCompileInput input{};
    host.options.pixelFloatConstants = 32;  // the host's constant file for pixel programs
    host.options.optionsB = optionsB;
    host.options.optionsA = optionsA;
    host.options.flags = compileFlags;
    input.options = &host.options;
    input.tokens = p.tokens.data();
    input.tokenCount = static_cast<uint32_t>(p.tokens.size());
    input.result = &host.result;
    scResetPassStubs();
    ASSERT_EQ(scCompileShader(&input, &state), 0);
    ASSERT_NE(host.result.code, nullptr);
    const uint32_t words = host.result.codeBytes / 8;
    const ScInputMap* in = reinterpret_cast<const ScInputMap*>(host.result.mapCopies);
    const ScOutputMap* out = reinterpret_cast<const ScOutputMap*>(host.result.mapCopies + sizeof(ScInputMap));
    // The interpolators deliver every input multiplied by its divisor 2;
    // the divisor's own carrier (or borrowed component) holds 2.
    auto inv = std::make_unique<ztplat::ShaderInvocation>();
    const ScMapEntry* coords = in->entries[p.tokens[0] == 0xFFFF0300 ? 0 : 2];
    ASSERT_NE(coords, nullptr);
    for (uint32_t k = 0; k < 4; ++k) {
      const ScMapComponent& c = coords->component[k];
      if (c.link < 0) continue;
      inv->general[c.link % ztplat::kShaderRegisterWords] = fb((c.needed & 0x30) ? 2.0f : 2.0f * p.coord[k]);
    }
    if (const ScMapEntry* d = in->entries[48])
      for (const ScMapComponent& c : d->component)
        if (c.usage == 32 && c.link >= 0) inv->general[c.link % ztplat::kShaderRegisterWords] = fb(2.0f);
    // The texture at every unit the program may name.
    Sampling sampling{textures, wrap, linear, {0.25f, 0.5f, 0.75f, 1.0f}, kind};
    const uint32_t viewType = kind == Kind::kCube ? 4 : kind == Kind::kVolume ? 3 : 2;
    const uint32_t filter = linear ? 1 : 0;
    ztplat::ShaderTexture views[16];
    ztplat::ShaderSampler samplers[16];
    for (uint32_t u = 0; u < 16; ++u) {
      views[u].view[0] = 0x80000000u | viewType << 27 | 28u << 20 |
                         static_cast<uint32_t>((u & 1 ? kSecondTexelAddress : kTexelAddress) >> 14);
      views[u].view[1] = kSize | kSize << 16;
      views[u].view[2] = kind == Kind::kVolume ? kSize : 0;  // the depth
      views[u].view[3] = 1;  // rows of 64 bytes
      samplers[u].word[0] = filter << 4 | filter << 6 | wrap << 11 | wrap << 14 | wrap << 17;
      samplers[u].word[1] = samplers[u].word[2] = 0;
      std::memcpy(samplers[u].border, sampling.border, 16);
    }
    // The constants the program defines, as the back end loads them.
    std::vector<uint32_t> constants(ztplat::kShaderRegisterWords, 0);
    const uint32_t groups = (state.usedConstants + 15u) / 16;
    for (uint32_t g = 0; state.constantGroups && g < groups; ++g)
      for (uint32_t slot = 0; slot < 64; ++slot)
        if ((state.constantGroups[g].definedMask >> slot & 1) && 64 * g + slot < constants.size())
          constants[64 * g + slot] = state.constantGroups[g].values[slot];
    // The host's coordinate scale of each rectangle texture r in c[248 + r]: 1 / size.
    if (kind == Kind::kRectangle)
      for (uint32_t r = 0; r < 2; ++r) constants[4 * (248 + r)] = constants[4 * (248 + r) + 1] = fb(0.25f);
    // i0 as an application sets it: the pass count, start 0, step 1.
    const uint32_t integers[4] = {repCount, 0, 1, 0};
    if (repCount && state.indexArrayA[0] >= 0)
      for (uint32_t k = 0; k < 4; ++k) constants[4 * static_cast<uint32_t>(state.indexArrayA[0]) + k] = integers[k];
    inv->constants = constants.data();
    inv->textures = views;
    inv->textureCount = 16;
    inv->samplers = samplers;
    inv->samplerCount = 16;
    inv->memory.context = textures;
    inv->memory.read = readTexels;
    inv->stepLimit = 1u << 12;
    ztplat::shaderResetPredicates(inv.get());
    std::vector<uint32_t> flat;
    for (uint32_t i = 0; i < words; ++i) {
      flat.push_back(static_cast<uint32_t>(host.result.code[i]));
      flat.push_back(static_cast<uint32_t>(host.result.code[i] >> 32));
    }
    auto program = std::make_unique<ztplat::ShaderProgram>();
    ztplat::ShaderFault fault;
    ASSERT_TRUE(ztplat::shaderLoadWords(flat.data(), words, ztplat::kShaderScalar, program.get(), &fault)) << fault.text;
    projectedSamples = 0;
    for (uint32_t i = 0; i < program->count; ++i)
      if (program->code[i].op >= 0x1F00 && program->code[i].op <= 0x1F7F && (program->code[i].hi >> 23 & 1))
        ++projectedSamples;
    ASSERT_TRUE(ztplat::shaderRun(*program, inv.get(), &fault)) << fault.text;
    // The reference.
    auto m = std::make_unique<zttest::TokenMachine>();
    for (int k = 0; k < 4; ++k) m->reg[p.tokens[0] == 0xFFFF0300 ? 1 : 3][0][k] = p.coord[k];
    for (uint32_t k = 0; k < 4; ++k) m->intConst[0][k] = static_cast<int32_t>(integers[k]);
    m->sampler.context = &sampling;
    m->sampler.sample = referenceSample;
    ASSERT_TRUE(zttest::tokenRun(p.tokens.data(), static_cast<uint32_t>(p.tokens.size()), m.get())) << m->error;
    EXPECT_EQ(inv->killed, m->killed);
    if (m->killed) return;
    ASSERT_NE(out->entries[0], nullptr);
    for (uint32_t k = 0; k < 4; ++k) {
      const int32_t link = out->entries[0]->component[k].link;
      ASSERT_GE(link, 0);
      EXPECT_NEAR(bf(inv->general[link % ztplat::kShaderRegisterWords]), m->reg[8][0][k], tolerance) << "oC0." << "xyzw"[k];
    }
  }

  ScTestHost host;
  ScCompileState state{};
  Kind kind = Kind::k2d;  // the views the units hold
  uint32_t optionsB = 0;  // the compile's option word B
  uint32_t optionsA = 0;  // and option word A
  uint8_t compileFlags = 0;  // and the options' flag byte
  uint32_t repCount = 0;  // not 0: i0's pass count
  uint32_t projectedSamples = 0;  // of the last compile: sample words with bit 55
  Texture textures[2] = {Texture(false), Texture(true)};
};

TEST_F(ScDifferentialTexture, SamplesMatchTheReferenceForEachFormWrapModeAndFilter) {
  const Program programs[] = {
      // texld r0, t0, s0; mov oC0, r0.
      {"texld", ps20({0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}),
       {0.3f, 0.6f, 0.0f, 1.0f}},
      // Coordinates outside [0, 1] reach the wrap modes.
      {"texld outside", ps20({0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}),
       {-0.3f, 1.4f, 0.0f, 1.0f}},
      // texldp r0, t0, s0: the coordinates divided by w.
      {"texldp", ps20({0x03010042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}),
       {0.9f, 1.5f, 0.0f, 2.0f}},
      // texldb r0, t0, s0: a bias in w (one level: no change).
      {"texldb", ps20({0x03020042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}),
       {0.55f, 0.2f, 0.0f, 1.5f}},
      // def c0, 0.25, -0.5, 0, 0; add r1, t0, c0; texld r0, r1, s0; mul oC0, r0, r0.yxwz
      {"computed coordinates and a result swizzle",
       ps20({0x05000051, 0xA00F0000, fb(0.25f), fb(-0.5f), 0, 0, 0x03000002, 0x800F0001, 0xB0E40000, 0xA0E40000,
             0x03000042, 0x800F0000, 0x80E40001, 0xA0E40800, 0x03000005, 0x800F0800, 0x80E40000, 0x80B10000}),
       {0.1f, 0.8f, 0.0f, 1.0f}},
      // dcl_2d s1; texld r0, t0, s0; texld r1, t0, s1; sub oC0, r1, r0: each unit its own texture.
      {"two units",
       ps20({0x0200001F, 0x90000000, 0xA00F0801, 0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x03000042, 0x800F0001,
             0xB0E40000, 0xA0E40801, 0x03000003, 0x800F0800, 0x80E40001, 0x80E40000}),
       {0.6f, 0.35f, 0.0f, 1.0f}},
      // ps_3_0: texld r0, v0, s0; mov oC0, r0.
      {"ps_3_0 texld", ps30({0x03000042, 0x800F0000, 0x90E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}),
       {0.7f, 0.4f, 0.0f, 1.0f}},
      // ps_3_0: texldl r0, v0, s0: the level in w.
      {"ps_3_0 texldl", ps30({0x0300005F, 0x800F0000, 0x90E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}),
       {0.15f, 0.95f, 0.0f, 0.0f}},
  };
  for (const Program& p : programs)
    for (uint32_t wrap : {kWrapRepeat, kWrapMirror, kWrapEdge, kWrapBorder})
      for (bool linear : {false, true}) check(p, wrap, linear, linear ? 1e-5f : 0.0f);
}

// Samples whose results are read in part, compiled with the unread
// components dropped (and dead code run again), give the reference's colour.
TEST_F(ScDifferentialTexture, SamplesReadInPartMatchTheReferenceWithTheUnreadComponentsDropped) {
  const Program programs[] = {
      // texld r0, t0, s0; mov oC0, r0.yxyx
      {"x and y read", ps20({0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80110000}),
       {0.3f, 0.6f, 0.0f, 1.0f}},
      // texld r0, t0, s0; mov oC0, r0.wwww
      {"only w read", ps30({0x03000042, 0x800F0000, 0x90E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80FF0000}),
       {0.7f, 0.4f, 0.0f, 1.0f}},
      // texld r0, t0, s0; mov oC0, r0.zzzz
      {"only z read", ps20({0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80AA0000}),
       {0.3f, 0.6f, 0.0f, 1.0f}},
      // dcl_2d s1; texld r0, t0, s0; texld r1, t0, s1; sub oC0, r1.xxxx, r0.zzzz
      {"one component of each of two units",
       ps20({0x0200001F, 0x90000000, 0xA00F0801, 0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x03000042, 0x800F0001,
             0xB0E40000, 0xA0E40801, 0x03000003, 0x800F0800, 0x80000001, 0x80AA0000}),
       {0.6f, 0.35f, 0.0f, 1.0f}},
  };
  compileFlags = 0x2;
  for (const uint32_t a : {0u, 0x10u}) {
    optionsA = a;
    for (const Program& p : programs)
      for (bool linear : {false, true}) check(p, kWrapRepeat, linear, linear ? 1e-5f : 0.0f);
  }
}

// A program's own projective division (rcp of the coordinates' w, a
// multiply by it, a sample of the product), compiled with the input idioms
// and the unread components dropped: where the layout reads the divisor in
// w, the division moves into the sample's projected form (bit 55 of its
// word) and the reciprocal goes; cubes keep their division. The colour is
// the reference's either way.
TEST_F(ScDifferentialTexture, ProgramDivisionsFoldIntoProjectedSamplesAndMatchTheReference) {
  // rcp r1.w, t0.w; mul r2.xyz, t0, r1.w; texld r0, r2, s0; mov oC0, r0
  const std::vector<uint32_t> divide = {0x02000006, 0x80080001, 0xB0FF0000, 0x03000005, 0x80070002, 0xB0E40000,
                                        0x80FF0001, 0x03000042, 0x800F0000, 0x80E40002, 0xA0E40800, 0x02000001,
                                        0x800F0800, 0x80E40000};
  // The same in ps_3_0 from v0, the result read as .wzyx.
  const std::vector<uint32_t> divide30 = {0x02000006, 0x80080001, 0x90FF0000, 0x03000005, 0x80070002, 0x90E40000,
                                          0x80FF0001, 0x03000042, 0x800F0000, 0x80E40002, 0xA0E40800, 0x02000001,
                                          0x800F0800, 0x801B0000};
  const struct {
    const char* what;
    Kind kind;
    uint32_t sampler;
    float coord[4];
    uint32_t projected;  // samples of the compiled code in the projected form
  } cases[] = {
      {"2D", Kind::k2d, kDclSampler2d, {0.9f, 1.5f, 0.0f, 2.0f}, 1},
      {"2D, negative w", Kind::k2d, kDclSampler2d, {-0.7f, 2.2f, 0.3f, -1.25f}, 1},
      {"volume", Kind::kVolume, kDclSamplerVolume, {0.9f, 0.5f, 1.7f, 2.0f}, 1},
      {"cube", Kind::kCube, kDclSamplerCube, {0.4f, -1.6f, 0.6f, 2.0f}, 0},
  };
  compileFlags = 0x2;
  for (const uint32_t a : {0x20000000u, 0x20000010u}) {
    optionsA = a;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      kind = c.kind;
      const Program programs[] = {
          {"ps_2_0", ps20(divide, c.sampler), {c.coord[0], c.coord[1], c.coord[2], c.coord[3]}},
          {"ps_3_0", ps30(divide30, c.sampler), {c.coord[0], c.coord[1], c.coord[2], c.coord[3]}},
      };
      for (const Program& p : programs)
        for (uint32_t wrap : {kWrapRepeat, kWrapEdge})
          for (bool linear : {false, true}) {
            check(p, wrap, linear, linear ? 1e-5f : 0.0f);
            EXPECT_EQ(projectedSamples, c.projected);
          }
    }
  }
  // Without the pass the program divides itself.
  compileFlags = 0;
  kind = Kind::k2d;
  check({"no fold", ps20(divide), {0.9f, 1.5f, 0.0f, 2.0f}}, kWrapRepeat, false, 0.0f);
  EXPECT_EQ(projectedSamples, 0u);
}

// Cube samplers: the direction's major axis picks one of the six faces,
// which hold different texels; each face is sampled away from and at its
// edges, where the wrap mode applies inside the face.
TEST_F(ScDifferentialTexture, CubeSamplesReadTheFaceOfTheMajorAxis) {
  kind = Kind::kCube;
  const std::vector<uint32_t> texld =
      ps20({0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}, kDclSamplerCube);
  const Program programs[] = {
      {"+X", texld, {1.0f, 0.3f, -0.6f, 1.0f}},
      {"-X", texld, {-2.0f, -0.5f, 1.1f, 1.0f}},
      {"+Y", texld, {0.2f, 0.9f, -0.4f, 1.0f}},
      {"-Y", texld, {-0.7f, -1.5f, 0.35f, 1.0f}},
      {"+Z", texld, {0.45f, -0.15f, 0.5f, 1.0f}},
      {"-Z at a face edge", texld, {0.99f, 0.2f, -1.0f, 1.0f}},
      // texldp r0, t0, s0: the direction divided by w picks the same face.
      {"texldp",
       ps20({0x03010042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}, kDclSamplerCube),
       {0.4f, -1.6f, 0.6f, 2.0f}},
      // ps_3_0: texld r0, v0, s0; mov oC0, r0.yzwx.
      {"ps_3_0 texld",
       ps30({0x03000042, 0x800F0000, 0x90E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80390000}, kDclSamplerCube),
       {-0.3f, 0.25f, -0.8f, 1.0f}},
      // ps_3_0: texldl r0, v0, s0: the level in w.
      {"ps_3_0 texldl",
       ps30({0x0300005F, 0x800F0000, 0x90E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}, kDclSamplerCube),
       {0.6f, 0.1f, 0.7f, 0.0f}},
  };
  for (const Program& p : programs)
    for (uint32_t wrap : {kWrapRepeat, kWrapMirror, kWrapEdge, kWrapBorder})
      for (bool linear : {false, true}) check(p, wrap, linear, linear ? 1e-5f : 0.0f);
}

// Volume samplers: a 4 x 4 x 4 texture whose slices differ; r picks the
// slice (and the linear filter mixes two), wrapped as s and t are.
TEST_F(ScDifferentialTexture, VolumeSamplesReadAndFilterAcrossSlices) {
  kind = Kind::kVolume;
  const std::vector<uint32_t> texld =
      ps20({0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}, kDclSamplerVolume);
  const Program programs[] = {
      {"texld", texld, {0.3f, 0.6f, 0.55f, 1.0f}},
      {"texld outside", texld, {1.2f, -0.4f, 1.3f, 1.0f}},
      {"texld below", texld, {0.7f, 0.1f, -0.2f, 1.0f}},
      // texldp r0, t0, s0: r divided by w too.
      {"texldp",
       ps20({0x03010042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}, kDclSamplerVolume),
       {0.9f, 0.5f, 1.7f, 2.0f}},
      // texldb r0, t0, s0: the bias in w.
      {"texldb",
       ps20({0x03020042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}, kDclSamplerVolume),
       {0.15f, 0.85f, 0.8f, 0.5f}},
      // ps_3_0: texld and texldl r0, v0, s0.
      {"ps_3_0 texld",
       ps30({0x03000042, 0x800F0000, 0x90E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}, kDclSamplerVolume),
       {0.45f, 0.35f, 0.1f, 1.0f}},
      {"ps_3_0 texldl",
       ps30({0x0300005F, 0x800F0000, 0x90E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000}, kDclSamplerVolume),
       {0.6f, 0.2f, 0.95f, 0.0f}},
  };
  for (const Program& p : programs)
    for (uint32_t wrap : {kWrapRepeat, kWrapMirror, kWrapEdge, kWrapBorder})
      for (bool linear : {false, true}) check(p, wrap, linear, linear ? 1e-5f : 0.0f);
}

// Rectangle samplers: coordinates in texels, which the compile scales by the
// host's c[248 + r] before the sample reads the normalised view.
TEST_F(ScDifferentialTexture, RectangleSamplesTakeTexelCoordinates) {
  kind = Kind::kRectangle;
  const std::vector<uint32_t> texld =
      ps20({0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000},
           kDclSamplerRectangle);
  const Program programs[] = {
      {"texld", texld, {1.3f, 2.6f, 0.0f, 1.0f}},
      {"texld outside", texld, {-1.2f, 5.4f, 0.0f, 1.0f}},
      {"texld at texel centres", texld, {2.5f, 0.5f, 0.0f, 1.0f}},
      // texldp r0, t0, s0: divided by w, then scaled.
      {"texldp",
       ps20({0x03010042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000},
            kDclSamplerRectangle),
       {3.0f, 5.0f, 0.0f, 2.0f}},
      // dcl s1 (rectangle); texld r0, t0, s0; texld r1, t0, s1; sub oC0, r1, r0: each unit its own scale.
      {"two units",
       ps20({0x0200001F, kDclSamplerRectangle, 0xA00F0801, 0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x03000042,
             0x800F0001, 0xB0E40000, 0xA0E40801, 0x03000003, 0x800F0800, 0x80E40001, 0x80E40000},
            kDclSamplerRectangle),
       {0.6f, 3.35f, 0.0f, 1.0f}},
      // ps_3_0: texldl r0, v0, s0.
      {"ps_3_0 texldl",
       ps30({0x0300005F, 0x800F0000, 0x90E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000},
            kDclSamplerRectangle),
       {3.7f, 1.1f, 0.0f, 0.0f}},
  };
  for (const Program& p : programs)
    for (uint32_t wrap : {kWrapRepeat, kWrapMirror, kWrapEdge, kWrapBorder})
      for (bool linear : {false, true}) check(p, wrap, linear, linear ? 1e-5f : 0.0f);
}

// texldd: the sample with the program's own gradients (one level: the
// gradients change no texel), on each kind of texture: the two gradient
// words stay beside their sample, which the encoder merges into one group.
TEST_F(ScDifferentialTexture, GradientSamplesMatchOnEachKind) {
  // def c0, 0.5, 0, 0, 0; def c1, 0, 0.25, 0, 0; texldd r0, v0, s0, c0, c1; mov oC0, r0.
  const auto program = [](uint32_t sampler) {
    return ps30({0x05000051, 0xA00F0000, fb(0.5f), 0, 0, 0, 0x05000051, 0xA00F0001, 0, fb(0.25f), 0, 0, 0x0500005D,
                 0x800F0000, 0x90E40000, 0xA0E40800, 0xA0E40000, 0xA0E40001, 0x02000001, 0x800F0800, 0x80E40000},
                sampler);
  };
  const struct {
    Kind kind;
    uint32_t sampler;
    float coord[4];
  } cases[] = {
      {Kind::k2d, kDclSampler2d, {0.3f, 0.7f, 0.0f, 1.0f}},
      {Kind::kCube, kDclSamplerCube, {0.2f, -1.0f, 0.45f, 1.0f}},
      {Kind::kVolume, kDclSamplerVolume, {0.6f, 0.15f, 0.8f, 1.0f}},
      {Kind::kRectangle, kDclSamplerRectangle, {2.2f, 1.6f, 0.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    kind = c.kind;
    const Program p{"texldd", program(c.sampler), {c.coord[0], c.coord[1], c.coord[2], c.coord[3]}};
    for (uint32_t wrap : {kWrapRepeat, kWrapEdge})
      for (bool linear : {false, true}) check(p, wrap, linear, linear ? 1e-5f : 0.0f);
  }
}

// The kill's compares clear the live mask (predicate 7) where a tested
// component is negative; w is tested too in ps_2_0.
TEST_F(ScDifferentialTexture, TexkillDiscardsWhereTheReferenceDoes) {
  // texkill t0; texld r0, t0, s0; mov oC0, r0: killed when x, y, z or w < 0.
  const std::vector<uint32_t> tokens =
      ps20({0x01000041, 0xB00F0000, 0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800,
            0x80E40000});
  const Program programs[] = {
      {"kept", tokens, {0.3f, 0.6f, 0.5f, 1.0f}},
      {"x negative", tokens, {-0.3f, 0.6f, 0.5f, 1.0f}},
      {"z negative", tokens, {0.3f, 0.6f, -0.5f, 1.0f}},
      {"w negative", tokens, {0.3f, 0.6f, 0.5f, -1.0f}},
      {"zero kept", tokens, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Program& p : programs) check(p, kWrapRepeat, false, 0.0f);
}

// Many fetched registers live across a branch: ps_3_0 with `fetches`
// texld r<k>, r<k + 10>, s<k & 1> from coordinates r<k + 10> = v0 + c<k>,
// then if_gt r0.x, c30.x (c30.x = `bar`) adds them all into r20 (else
// subtracts them), and add oC0 takes r20 plus the last fetch after the endif.
std::vector<uint32_t> fetchesAcrossABranch(uint32_t fetches, float bar) {
  std::vector<uint32_t> body = {0x0200001F, kDclSampler2d, 0xA00F0801, 0x05000051, 0xA00F001E, fb(bar), 0, 0, 0};
  for (uint32_t k = 0; k < fetches; ++k)
    body.insert(body.end(), {0x05000051, 0xA00F0000 | k, fb(0.07f * static_cast<float>(k)),
                             fb(0.11f * static_cast<float>(k)), 0, 0});
  for (uint32_t k = 0; k < fetches; ++k)
    body.insert(body.end(), {0x03000002, 0x800F0000 | (k + 10), kV0, 0xA0E40000 | k, 0x03000042, 0x800F0000 | k,
                             0x80E40000 | (k + 10), 0xA0E40800 | (k & 1)});
  body.insert(body.end(), {0x02010029, 0x80000000, 0xA000001E});  // if_gt r0.x, c30.x
  body.insert(body.end(), {0x03000002, 0x800F0014, 0x80E40000, 0x80E40001});
  for (uint32_t k = 2; k < fetches; ++k) body.insert(body.end(), {0x03000002, 0x800F0014, 0x80E40014, 0x80E40000 | k});
  body.push_back(0x0000002A);  // else
  body.insert(body.end(), {0x03000003, 0x800F0014, 0x80E40000, 0x80E40001});
  for (uint32_t k = 2; k < fetches; ++k) body.insert(body.end(), {0x03000003, 0x800F0014, 0x80E40014, 0x80E40000 | k});
  body.push_back(0x0000002B);  // endif
  body.insert(body.end(), {0x03000002, 0x800F0800, 0x80E40014, 0x80E40000 | (fetches - 1)});
  return ps30(body);
}

// With the scheduler across blocks (bit 0x4000000 of option word B) each
// of the four blocks (the fetches, the two sides, the end) touches grouped
// ranges and is ordered twice; nine fetches keep more than eight groups live
// in the first block. The blocks need the branch kept: with the branch
// turned into predicates (the compile driver's default) both sides run
// guarded in one block with the fetches and the end, the one block the
// scheduler then orders twice. Every compile gives what the reference
// gives.
TEST_F(ScDifferentialTexture, FetchesLiveAcrossABranchComputeTheSameWithAndWithoutTheSchedulerAcrossBlocks) {
  struct Case {
    uint32_t optionsB, predicated, twoPhaseBlocks;
  } cases[] = {{0x4000000, 0, 4}, {0, 0, 0}, {0x4000000, 1, 1}, {0, 1, 0}};
  struct PredicationScope {
    uint32_t saved = scPredicateBranchesSwitch;
    explicit PredicationScope(uint32_t on) { scPredicateBranchesSwitch = on; }
    ~PredicationScope() { scPredicateBranchesSwitch = saved; }
  };
  for (const uint32_t fetches : {2u, 9u})
    for (const float bar : {-1.0f, 2.0f}) {  // the first side, the second
      const Program p{"fetches across a branch", fetchesAcrossABranch(fetches, bar), {0.3f, 0.45f, 0.0f, 1.0f}};
      for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(fetches) + " fetches, option word B " + std::to_string(c.optionsB) +
                     (c.predicated ? ", predicated" : ", branch kept"));
        optionsB = c.optionsB;
        {
          const PredicationScope predication(c.predicated);
          check(p, kWrapRepeat, false, 1e-5f);
        }
        EXPECT_EQ(state.acrossTwoPhaseBlocks, c.twoPhaseBlocks);
      }
    }
}

// Random programs of the same kind: 2 to 11 fetches from coordinates
// v0 + c<k>, r20-r23 loaded from fetches, then two to four pieces, each
// straight arithmetic over the fetched registers and r20-r23 or an
// if_gt r<a>.x, c30.x with or without else around such arithmetic; oC0 =
// (r20 + r21) + (r22 + r23).
std::vector<uint32_t> randomFetchProgram(std::mt19937& generator) {
  auto rng = [&] { return static_cast<uint32_t>(generator()); };
  const uint32_t fetches = 2 + rng() % 10;
  auto reg = [&] { return rng() % 2 ? rng() % fetches : 20 + rng() % 4; };
  std::vector<uint32_t> body = {0x0200001F, kDclSampler2d, 0xA00F0801, 0x05000051, 0xA00F001E,
                                fb(static_cast<float>(rng() % 5) / 4), 0, 0, 0};
  for (uint32_t k = 0; k < fetches; ++k)
    body.insert(body.end(), {0x05000051, 0xA00F0000 | k, fb(static_cast<float>(rng() % 8) / 8),
                             fb(static_cast<float>(rng() % 8) / 8), 0, 0});
  for (uint32_t k = 0; k < fetches; ++k)
    body.insert(body.end(), {0x03000002, 0x800F0000 | (k + 10), kV0, 0xA0E40000 | k, 0x03000042, 0x800F0000 | k,
                             0x80E40000 | (k + 10), 0xA0E40800 | (rng() % 2)});
  for (uint32_t r = 0; r < 4; ++r) body.insert(body.end(), {0x02000001, 0x800F0014 | r, 0x80E40000 | (rng() % fetches)});
  auto straight = [&] {
    static const uint32_t kOps[] = {2, 3, 5, 11};  // add sub mul max
    for (uint32_t n = 1 + rng() % 3; n-- > 0;)
      body.insert(body.end(), {0x03000000 | kOps[rng() % 4], 0x800F0014 | (rng() % 4), 0x80E40000 | reg(),
                               0x80E40000 | reg()});
  };
  for (uint32_t piece = 2 + rng() % 3; piece-- > 0;) {
    if (rng() % 2) {
      straight();
      continue;
    }
    body.insert(body.end(), {0x02010029, 0x80000000 | (rng() % fetches), 0xA000001E});  // if_gt r<a>.x, c30.x
    straight();
    if (rng() % 2) {
      body.push_back(0x0000002A);
      straight();
    }
    body.push_back(0x0000002B);
  }
  body.insert(body.end(), {0x03000002, 0x800F0014, 0x80E40014, 0x80E40015, 0x03000002, 0x800F0016, 0x80E40016,
                           0x80E40017, 0x03000002, 0x800F0800, 0x80E40014, 0x80E40016});
  return ps30(body);
}

TEST_F(ScDifferentialTexture, RandomFetchesAcrossBranchesComputeTheSameWithAndWithoutTheSchedulerAcrossBlocks) {
  std::mt19937 rng(95);
  uint32_t twoPhase = 0;
  for (uint32_t n = 0; n < 60; ++n) {
    const Program p{"random fetches across branches", randomFetchProgram(rng), {0.3f, 0.45f, 0.0f, 1.0f}};
    SCOPED_TRACE("program " + std::to_string(n));
    for (const uint32_t b : {0x4000000u, 0u}) {
      optionsB = b;
      check(p, kWrapRepeat, false, 1e-4f);
      if (b) twoPhase += state.acrossTwoPhaseBlocks ? 1 : 0;
    }
  }
  // Every program fetches, so every one has a block ordered twice.
  EXPECT_EQ(twoPhase, 60u);
}

// Random pixel programs with flow: 2 to 9 fetches from coordinates v0 + c<k>,
// r20-r23 loaded from fetches, then two to four pieces: straight arithmetic
// over the fetched registers and r20-r23, an if_gt r<a>.x, c30.x (with or
// without else, possibly holding another), or a rep i0 whose body breaks
// out on breakc_<cmp> r2<n>.x, c30.x between arithmetic; oC0 =
// (r20 + r21) + (r22 + r23).
std::vector<uint32_t> randomPixelFlowProgram(std::mt19937& generator) {
  auto rng = [&] { return static_cast<uint32_t>(generator()); };
  const uint32_t fetches = 2 + rng() % 8;
  auto reg = [&] { return rng() % 2 ? rng() % fetches : 20 + rng() % 4; };
  std::vector<uint32_t> body = {0x0200001F, kDclSampler2d, 0xA00F0801, 0x05000051, 0xA00F001E,
                                fb(static_cast<float>(rng() % 9) / 4 - 1), 0, 0, 0};
  for (uint32_t k = 0; k < fetches; ++k)
    body.insert(body.end(), {0x05000051, 0xA00F0000 | k, fb(static_cast<float>(rng() % 8) / 8),
                             fb(static_cast<float>(rng() % 8) / 8), 0, 0});
  for (uint32_t k = 0; k < fetches; ++k)
    body.insert(body.end(), {0x03000002, 0x800F0000 | (k + 10), kV0, 0xA0E40000 | k, 0x03000042, 0x800F0000 | k,
                             0x80E40000 | (k + 10), 0xA0E40800 | (rng() % 2)});
  for (uint32_t r = 0; r < 4; ++r) body.insert(body.end(), {0x02000001, 0x800F0014 | r, 0x80E40000 | (rng() % fetches)});
  auto straight = [&] {
    static const uint32_t kOps[] = {2, 3, 5, 11};  // add sub mul max
    for (uint32_t n = 1 + rng() % 3; n-- > 0;)
      body.insert(body.end(), {0x03000000 | kOps[rng() % 4], 0x800F0014 | (rng() % 4), 0x80E40000 | reg(),
                               0x80E40000 | reg()});
  };
  std::function<void(uint32_t, bool)> piece = [&](uint32_t depth, bool inLoop) {
    const uint32_t kind = depth == 0 ? 0 : rng() % (inLoop ? 4 : 3);
    if (kind == 0) {
      straight();
    } else if (kind == 1) {
      body.insert(body.end(), {0x02010029, 0x80000000 | reg(), 0xA000001E});  // if_gt r<a>.x, c30.x
      piece(depth - 1, inLoop);
      if (rng() % 2) {
        body.push_back(0x0000002A);
        piece(depth - 1, inLoop);
      }
      body.push_back(0x0000002B);
    } else if (kind == 2 && !inLoop) {
      body.insert(body.end(), {0x01000026, 0xF0E40000});  // rep i0
      piece(depth - 1, true);
      piece(depth - 1, true);
      body.push_back(0x00000027);
    } else {
      body.insert(body.end(), {0x0200002D | (1 + rng() % 6) << 16, 0x80000014 | (rng() % 4), 0xA000001E});
    }
  };
  for (uint32_t n = 2 + rng() % 3; n-- > 0;) piece(2, false);
  body.insert(body.end(), {0x03000002, 0x800F0014, 0x80E40014, 0x80E40015, 0x03000002, 0x800F0016, 0x80E40016,
                           0x80E40017, 0x03000002, 0x800F0800, 0x80E40014, 0x80E40016});
  return ps30(body);
}

// Pixel programs with nested branches and breaks out of loops, compiled
// with the optimiser's passes off and on (literals to constants, copy
// propagation, redundancy within blocks, dead code, output coalescing,
// unread sample components),
// give what the reference gives.
TEST_F(ScDifferentialTexture, RandomPixelFlowWithBreaksAgreesWithAndWithoutTheOptimisersPasses) {
  std::mt19937 rng(139);
  for (uint32_t n = 0; n < 60; ++n) {
    const Program p{"random pixel flow", randomPixelFlowProgram(rng), {0.3f, 0.45f, 0.0f, 1.0f}};
    SCOPED_TRACE("program " + std::to_string(n));
    repCount = 1 + rng() % 3;
    // Then with the unread sample components dropped as well, last with
    // every value in a register of its own.
    for (const auto& [a, flags] : {std::pair{0u, 0}, {0x20F0u, 0}, {0x20F0u, 0x2}, {0x20F4u, 0x2}}) {
      optionsA = a;
      compileFlags = static_cast<uint8_t>(flags);
      check(p, kWrapRepeat, false, 1e-4f);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace zticd
