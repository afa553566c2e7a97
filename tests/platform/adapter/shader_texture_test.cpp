// The shader core's texture unit through sample words: texels placed at
// literal byte addresses of tiled and linear surfaces, point and linear
// filtering, the wrap modes with the border colour, mipmapped filtering and
// level selection, integer fetches with texel offsets, comparison samples,
// and views the model cannot read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shader_core.h"
#include "shader_group.h"
#include "shader_texture.h"

using namespace ztplat;

namespace {

constexpr uint32_t kMemory = 0x100000;
constexpr uint32_t kTexture = 0x40000;  // descriptor address field 0x10

struct Word {
  uint32_t lo, hi;
};
constexpr Word kEnd = {0, 0x003E0048};

// Scalar-form sample word: coordinates r0-r3, result r8-r11.
Word sampleWord(uint32_t field, uint32_t texture = 0, uint32_t sampler = 0, int32_t du = 0, int32_t dv = 0,
                int32_t dw = 0) {
  uint32_t lo = 0x200u | (static_cast<uint32_t>(du) & 15) << 10 | (static_cast<uint32_t>(dv) & 15) << 14 |
                (static_cast<uint32_t>(dw) & 15) << 18 | texture << 22 | (sampler & 7) << 29;
  uint32_t hi = ((field >> 1) & 0x7F) | (field >> 8) << 17 | 8u << 7 | 3u << 15 | 3u << 29 | sampler >> 3;
  return {lo, hi};
}

float f(uint32_t v) {
  float x;
  memcpy(&x, &v, 4);
  return x;
}
uint32_t fb(float x) {
  uint32_t v;
  memcpy(&v, &x, 4);
  return v;
}

struct Tex {
  std::vector<uint8_t> memory = std::vector<uint8_t>(kMemory, 0);
  std::unique_ptr<ShaderProgram> program = std::make_unique<ShaderProgram>();
  std::unique_ptr<ShaderInvocation> inv = std::make_unique<ShaderInvocation>();
  std::vector<uint32_t> constants = std::vector<uint32_t>(kShaderRegisterWords, 0);
  ShaderTexture texture[2] = {};
  ShaderSampler sampler[2] = {};
  ShaderFault fault;
  Tex() {
    inv->constants = constants.data();
    inv->textures = texture;
    inv->textureCount = 1;
    inv->samplers = sampler;
    inv->samplerCount = 1;
    inv->memory = {this, [](void* ctx, uint64_t address, void* out, uint32_t bytes) {
                     Tex* t = static_cast<Tex*>(ctx);
                     if (address + bytes > t->memory.size()) return false;
                     memcpy(out, t->memory.data() + address, bytes);
                     return true;
                   }};
    shaderResetPredicates(inv.get());
    sampler[0].border[0] = 0.5f;
    sampler[0].border[1] = 0.25f;
    sampler[0].border[2] = 0.75f;
    sampler[0].border[3] = 1.0f;
  }
  void rgba8(uint32_t offset, uint8_t r, uint8_t g = 0, uint8_t b = 0, uint8_t a = 255) {
    memory[kTexture + offset] = r;
    memory[kTexture + offset + 1] = g;
    memory[kTexture + offset + 2] = b;
    memory[kTexture + offset + 3] = a;
  }
  bool sample(Word w, float u, float v, float z = 0, float q = 0) {
    uint32_t words[4] = {w.lo, w.hi, kEnd.lo, kEnd.hi};
    if (!shaderLoadWords(words, 2, kShaderScalar, program.get(), &fault)) return false;
    inv->general[0] = fb(u);
    inv->general[1] = fb(v);
    inv->general[2] = fb(z);
    inv->general[3] = fb(q);
    return shaderRun(*program, inv.get(), &fault);
  }
  float red() const { return f(inv->general[8]); }
  // Linear 4 x 4 layers of 256 bytes: texel (x, y) of layer l red = step x l + 4y + x.
  void layers(uint32_t count, uint32_t step) {
    for (uint32_t l = 0; l < count; ++l)
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) rgba8(256 * l + 64 * y + 4 * x, static_cast<uint8_t>(step * l + 4 * y + x));
  }
};

// 4x4 RGBA8 (format 28), two-dimensional, tiled, one level.
constexpr uint32_t kA_Rgba8Tiled = 0x11C00010;
constexpr uint32_t kW_4x4 = 0x00040004;

TEST(ShaderTexture, TiledTexelsAtTheirInTileAddresses) {
  struct Case {
    uint32_t x, y, offset;
  } cases[] = {{0, 0, 0}, {1, 0, 4}, {2, 0, 8}, {3, 0, 12}, {0, 1, 16}, {1, 1, 20}, {0, 2, 32}, {2, 3, 56}, {3, 3, 60}};
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{kA_Rgba8Tiled, kW_4x4, 0, 0}};
    t.rgba8(k.offset, 200, 100, 50, 25);
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), (static_cast<float>(k.x) + 0.5f) / 4, (static_cast<float>(k.y) + 0.5f) / 4))
        << t.fault.text;
    EXPECT_FLOAT_EQ(t.red(), 200.0f / 255.0f) << k.x << "," << k.y;
    EXPECT_FLOAT_EQ(f(t.inv->general[9]), 100.0f / 255.0f);
    EXPECT_FLOAT_EQ(f(t.inv->general[10]), 50.0f / 255.0f);
    EXPECT_FLOAT_EQ(f(t.inv->general[11]), 25.0f / 255.0f);
  }
}

// Format 29 decodes red, green and blue from sRGB ((c + 0.055) / 1.055)^2.4
// above 0.04045, c / 12.92 below); alpha stays linear.
TEST(ShaderTexture, SrgbViewsDecodeTheColourNotTheAlpha) {
  Tex t;
  t.texture[0] = {{0x11D00010, kW_4x4, 0, 0}};  // format 29, tiled
  t.rgba8(0, 188, 128, 10, 25);
  ASSERT_TRUE(t.sample(sampleWord(0x1F00), 0.125f, 0.125f)) << t.fault.text;
  EXPECT_NEAR(t.red(), 0.502886f, 1e-5);
  EXPECT_NEAR(f(t.inv->general[9]), 0.215861f, 1e-5);
  EXPECT_NEAR(f(t.inv->general[10]), 0.003035f, 1e-5);
  EXPECT_NEAR(f(t.inv->general[11]), 25.0f / 255.0f, 1e-6);
}

// Formats 80 and 81 (the window's colour surface, a copy's source) store
// blue, green, red, alpha bytes; 81 decodes the colour from sRGB.
TEST(ShaderTexture, BgraViewsSwapBlueAndRed) {
  struct Case {
    uint32_t a;
    float r, g, b;
  } cases[] = {
      {0x15000010, 188.0f / 255, 128.0f / 255, 10.0f / 255},  // 80, tiled
      {0x15100010, 0.502886f, 0.215861f, 0.003035f},          // 81, tiled
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{k.a, kW_4x4, 0, 0}};
    t.rgba8(20, 10, 128, 188, 25);  // texel (1, 1): bytes B G R A
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), 0.375f, 0.375f)) << t.fault.text;
    EXPECT_NEAR(t.red(), k.r, 1e-5) << std::hex << k.a;
    EXPECT_NEAR(f(t.inv->general[9]), k.g, 1e-5) << std::hex << k.a;
    EXPECT_NEAR(f(t.inv->general[10]), k.b, 1e-5) << std::hex << k.a;
    EXPECT_NEAR(f(t.inv->general[11]), 25.0f / 255, 1e-6) << std::hex << k.a;
  }
}

// Formats 82, 84 and 85 hold a 16-bit word a texel: 5-6-5 with red in the
// high bits, 1-5-5-5 and 4-4-4-4 with alpha in the high bits and blue in
// the low ones; each field is widened to [0, 1].
TEST(ShaderTexture, PackedSixteenBitViewsWidenEachField) {
  struct Case {
    uint32_t a;
    uint16_t word;
    float r, g, b, alpha;
  } cases[] = {
      {0x15200010, 0xF81F, 1, 0, 1, 1},                       // 82: red and blue full
      {0x15200010, 0x07E0, 0, 1, 0, 1},                       // 82: green full
      {0x15200010, 0x8410, 16.0f / 31, 32.0f / 63, 16.0f / 31, 1},
      {0x15400010, 0x8000, 0, 0, 0, 1},                       // 84: alpha alone
      {0x15400010, 0x7C1F, 1, 0, 1, 0},
      {0x15400010, 0x03E0, 0, 1, 0, 0},
      {0x15500010, 0x1F80, 15.0f / 15, 8.0f / 15, 0, 1.0f / 15},  // 85
      {0x15500010, 0xF00F, 0, 0, 1, 1},
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{k.a, kW_4x4, 0, 0}};
    t.memory[kTexture] = static_cast<uint8_t>(k.word & 0xFF);
    t.memory[kTexture + 1] = static_cast<uint8_t>(k.word >> 8);
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), 0.125f, 0.125f)) << t.fault.text;
    EXPECT_NEAR(t.red(), k.r, 1e-6) << std::hex << k.a << " " << k.word;
    EXPECT_NEAR(f(t.inv->general[9]), k.g, 1e-6) << std::hex << k.a << " " << k.word;
    EXPECT_NEAR(f(t.inv->general[10]), k.b, 1e-6) << std::hex << k.a << " " << k.word;
    EXPECT_NEAR(f(t.inv->general[11]), k.alpha, 1e-6) << std::hex << k.a << " " << k.word;
  }
}

// The luminance, intensity and luminance-alpha views read their texel as
// GL's texel: 89 (one unorm byte) and 91 (one unorm 16-bit word) luminance
// into red, green and blue with alpha 1; 126 (byte) and 127 (16-bit word)
// intensity into all four; 117 (two bytes), 92 (one byte, luminance in the
// low four bits, alpha in the high four) and 120 (two 16-bit words)
// luminance then alpha; the depth layouts' alias views the same. The plain one- and two-channel views 61, 56 and 49
// keep their channels in order, the missing ones 0, 0, 1.
TEST(ShaderTexture, LuminanceAndIntensityViewsSpreadTheirChannels) {
  struct Case {
    uint32_t a;
    uint8_t bytes[4];
    float c[4];
  } cases[] = {
      {0x15900010, {0x80, 0x11}, {128.0f / 255, 128.0f / 255, 128.0f / 255, 1}},
      {0x15B00010, {0x00, 0x80}, {32768.0f / 65535, 32768.0f / 65535, 32768.0f / 65535, 1}},
      {0x17E00010, {0x80, 0x11}, {128.0f / 255, 128.0f / 255, 128.0f / 255, 128.0f / 255}},
      {0x17F00010, {0xFF, 0xFF}, {1, 1, 1, 1}},
      {0x17F00010, {0x00, 0x40}, {16384.0f / 65535, 16384.0f / 65535, 16384.0f / 65535, 16384.0f / 65535}},
      {0x17500010, {0x80, 0x40}, {128.0f / 255, 128.0f / 255, 128.0f / 255, 64.0f / 255}},
      {0x15C00010, {0x4C}, {12.0f / 15, 12.0f / 15, 12.0f / 15, 4.0f / 15}},
      {0x17800010, {0x00, 0x80, 0x00, 0x40}, {32768.0f / 65535, 32768.0f / 65535, 32768.0f / 65535, 16384.0f / 65535}},
      // The depth layouts read as luminance, intensity or alpha: 124, 60 and
      // 122 the 24-bit depth under a stencil byte, 125, 53 and 123 a 32-bit
      // float, 121 a 16-bit unorm alpha.
      {0x17C00010, {0x00, 0x00, 0x80, 0xAB}, {8388608.0f / 16777215, 8388608.0f / 16777215, 8388608.0f / 16777215, 1}},
      {0x13C00010, {0x00, 0x00, 0x80, 0xAB}, {8388608.0f / 16777215, 8388608.0f / 16777215, 8388608.0f / 16777215,
                                               8388608.0f / 16777215}},
      {0x17A00010, {0x00, 0x00, 0x80, 0xAB}, {0, 0, 0, 8388608.0f / 16777215}},
      {0x17D00010, {0x00, 0x00, 0x80, 0x3E}, {0.25f, 0.25f, 0.25f, 1}},
      {0x13500010, {0x00, 0x00, 0x80, 0x3E}, {0.25f, 0.25f, 0.25f, 0.25f}},
      {0x17B00010, {0x00, 0x00, 0x80, 0x3E}, {0, 0, 0, 0.25f}},
      {0x17900010, {0x00, 0x80}, {0, 0, 0, 32768.0f / 65535}},
      {0x13D00010, {0x80, 0x11}, {128.0f / 255, 0, 0, 1}},
      {0x13800010, {0x00, 0x80}, {32768.0f / 65535, 0, 0, 1}},
      {0x13100010, {0x80, 0x40}, {128.0f / 255, 64.0f / 255, 0, 1}},
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{k.a, kW_4x4, 0, 0}};
    for (int b = 0; b < 4; ++b) t.memory[kTexture + b] = k.bytes[b];
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), 0.125f, 0.125f)) << t.fault.text;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(f(t.inv->general[8 + i]), k.c[i], 1e-6) << std::hex << k.a << " " << i;
  }
}

TEST(ShaderTexture, TiledAddressesOfOtherTexelSizes) {
  struct Case {
    uint32_t a;      // descriptor word A
    uint32_t w;      // width and height
    uint32_t x, y, offset;
    uint32_t bytes;  // texel bytes written as 0xFF
  } cases[] = {
      {0x13D00010, 0x00100010, 1, 0, 1, 1},    // R8 (61): x0 is byte bit 0
      {0x13D00010, 0x00100010, 0, 1, 8, 1},    // y0 is bit 3
      {0x13D00010, 0x00100010, 4, 0, 4, 1},    // x2 bit 2
      {0x13D00010, 0x00100010, 0, 4, 32, 1},   // y2 bit 5
      {0x13D00010, 0x00100010, 8, 0, 64, 1},   // x3 bit 6
      {0x13D00010, 0x00100010, 0, 8, 128, 1},  // y3 bit 7
      {0x13800010, 0x00100010, 1, 0, 2, 2},    // R16 (56): one byte bit, then x0
      {0x13800010, 0x00100010, 0, 1, 16, 2},   // y0 after x0-x2
      {0x13800010, 0x00100010, 8, 0, 128, 2},  // x3 above y2
      {0x10200010, 0x00040004, 1, 0, 16, 16},  // RGBA32F (2): four byte bits, then x0
      {0x10200010, 0x00040004, 0, 1, 32, 16},  // y0
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{k.a, k.w, 0, 0}};
    float one = 1.0f;
    for (uint32_t i = 0; i < k.bytes; i++) t.memory[kTexture + k.offset + i] = 0xFF;
    if (k.bytes == 16) memcpy(&t.memory[kTexture + k.offset], &one, 4);
    float size = static_cast<float>(k.w & 0xFFFF);
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), (static_cast<float>(k.x) + 0.5f) / size,
                         (static_cast<float>(k.y) + 0.5f) / size))
        << t.fault.text;
    EXPECT_FLOAT_EQ(t.red(), 1.0f) << std::hex << k.a << " " << k.x << "," << k.y;
  }
}

TEST(ShaderTexture, HalfFloatTexels) {
  struct Case {
    uint16_t half;
    float value;
  } cases[] = {{0x3C00, 1.0f}, {0x3800, 0.5f}, {0xC000, -2.0f}, {0x0001, 5.96046448e-8f}, {0x03FF, 6.09755516e-5f},
               {0x7BFF, 65504.0f}};
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{0x10A00010, kW_4x4, 0, 0}};  // RGBA16F (10), tiled: x0 at byte bit 3
    t.memory[kTexture + 8] = static_cast<uint8_t>(k.half);
    t.memory[kTexture + 9] = static_cast<uint8_t>(k.half >> 8);
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), 0.375f, 0.125f)) << t.fault.text;
    EXPECT_EQ(t.red(), k.value) << std::hex << k.half;
  }
}

TEST(ShaderTexture, LinearSurfacesAndLinearFiltering) {
  Tex t;
  // Linear (A bit 31), pitch 64 bytes (E = 1): texel (x, y) at 64y + 4x.
  t.texture[0] = {{kA_Rgba8Tiled | 0x80000000u, kW_4x4, 0, 1}};
  t.rgba8(64 * 1 + 4 * 1, 40);
  t.rgba8(64 * 1 + 4 * 2, 80);
  t.rgba8(64 * 2 + 4 * 1, 120);
  t.rgba8(64 * 2 + 4 * 2, 160);
  ASSERT_TRUE(t.sample(sampleWord(0x1F00), 0.375f, 0.375f));
  EXPECT_FLOAT_EQ(t.red(), 40.0f / 255.0f);
  struct Case {
    float u, v, red;
  } cases[] = {
      {0.5f, 0.375f, 60.0f / 255.0f},    // halfway between x 1 and 2 in row 1
      {0.375f, 0.5f, 80.0f / 255.0f},    // halfway between rows 1 and 2
      {0.5f, 0.5f, 100.0f / 255.0f},     // the four texels' mean
      {0.4375f, 0.375f, 50.0f / 255.0f}, // a quarter of the way
  };
  for (const Case& k : cases) {
    t.sampler[0].word[0] = 1u << 4;  // linear magnification
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), k.u, k.v));
    EXPECT_NEAR(t.red(), k.red, 1e-6) << k.u << "," << k.v;
  }
}

TEST(ShaderTexture, WrapModes) {
  struct Case {
    const char* name;
    uint32_t mode;
    bool linear;
    float u;
    float red;
  } cases[] = {
      {"repeat past 1", 0, false, 1.125f, 10.0f / 255},
      {"repeat below 0", 0, false, -0.125f, 40.0f / 255},
      {"mirrored past 1", 1, false, 1.125f, 40.0f / 255},
      {"mirrored below 0", 1, false, -0.125f, 10.0f / 255},
      {"mirrored second period", 1, false, 1.875f, 10.0f / 255},
      {"clamp to edge past 1", 2, false, 1.5f, 40.0f / 255},
      {"clamp to edge below 0", 2, false, -0.5f, 10.0f / 255},
      {"clamp to border", 3, false, 1.125f, 0.5f},
      {"clamp to border below 0", 3, false, -0.01f, 0.5f},
      {"clamp at 1 takes the last texel", 5, false, 1.5f, 40.0f / 255},
      {"clamp mixes the border when linear", 5, true, 1.5f, (40.0f / 255 + 0.5f) / 2},
      {"repeat linear across the edge", 0, true, 0.0f, (10.0f / 255 + 40.0f / 255) / 2},
      {"clamp to edge linear at the edge", 2, true, 0.0f, 10.0f / 255},
      {"clamp of t keeps row 0 when s repeats", 16, false, 0.125f, 10.0f / 255},
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{kA_Rgba8Tiled, kW_4x4, 0, 0}};
    uint8_t reds[4] = {10, 20, 30, 40};
    uint32_t row0[4] = {0, 4, 8, 12};
    uint32_t row3[4] = {16 + 32, 4 + 16 + 32, 8 + 16 + 32, 12 + 16 + 32};
    for (int i = 0; i < 4; i++) {
      t.rgba8(row0[i], reds[i]);
      t.rgba8(row3[i], reds[i]);
    }
    // T clamps to edge; mode 16 stands for S repeating and T clamped (code 5) at v = -0.3.
    t.sampler[0].word[0] = k.mode == 16 ? 5u << 14 : k.mode << 11 | 2u << 14 | (k.linear ? 1u << 4 : 0);
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), k.u, k.mode == 16 ? -0.3f : 0.0f)) << k.name;
    EXPECT_NEAR(t.red(), k.red, 1e-6) << k.name;
  }
}

// Coordinates far past the level or not numbers at all: an index past
// +-2^30 is held there, so repeat and mirrored repeat read texel 0 of the
// 4-texel row (red 10), clamp to edge its last texel (red 40) or its first,
// clamp to border the border colour (red 0.5); a NaN coordinate reads
// texel 0 (its weight 0 under the linear filter). A volume's r follows the
// same rule across its slices.
TEST(ShaderTexture, CoordinatesFarOutsideTheLevelWrapAsTheirModeSays) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    uint32_t mode;
    bool linear;
    float u;
    float red;
  } cases[] = {
      {"repeat at 1e10", 0, false, 1e10f, 10.0f / 255},
      {"repeat at -1e10", 0, false, -1e10f, 10.0f / 255},
      {"repeat at 3e38, linear", 0, true, 3e38f, 10.0f / 255},
      {"mirrored repeat at 1e10", 1, false, 1e10f, 10.0f / 255},
      {"clamp to edge at 1e10", 2, false, 1e10f, 40.0f / 255},
      {"clamp to edge at 1e10, linear", 2, true, 1e10f, 40.0f / 255},
      {"clamp to edge at -1e10", 2, false, -1e10f, 10.0f / 255},
      {"clamp to edge at infinity", 2, false, INFINITY, 40.0f / 255},
      {"clamp to border at 1e10", 3, false, 1e10f, 0.5f},
      {"clamp to border at -1e10", 3, false, -1e10f, 0.5f},
      {"repeat at NaN", 0, false, nan, 10.0f / 255},
      {"repeat at NaN, linear", 0, true, nan, 10.0f / 255},
      {"clamp to edge at NaN", 2, false, nan, 10.0f / 255},
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{kA_Rgba8Tiled, kW_4x4, 0, 0}};
    const uint8_t reds[4] = {10, 20, 30, 40};
    for (uint32_t i = 0; i < 4; i++) t.rgba8(4 * i, reds[i]);
    // T clamps to edge at v = 0: row 0.
    t.sampler[0].word[0] = k.mode << 11 | 2u << 14 | (k.linear ? 1u << 4 : 0);
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), k.u, 0.0f)) << k.name;
    EXPECT_NEAR(t.red(), k.red, 1e-6) << k.name;
  }
  // A 4 x 4 x 4 linear volume, slice l's texel (x, y) red 64 l + 4 y + x.
  struct Depth {
    uint32_t wrapR;
    float r, red;
  } const depths[] = {{0, 1e10f, 4 * 2 + 1}, {2, 1e10f, 64 * 3 + 4 * 2 + 1}, {2, -1e10f, 4 * 2 + 1},
                      {0, nan, 4 * 2 + 1}};
  for (const Depth& k : depths) {
    Tex t;
    t.texture[0] = {{0x99C00010, kW_4x4, 4, 1}};
    t.layers(4, 64);
    t.sampler[0].word[0] = k.wrapR << 17;
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), 0.3f, 0.6f, k.r)) << t.fault.text;
    EXPECT_NEAR(t.red(), k.red / 255.0f, 1e-6) << k.wrapR << " " << k.r;
  }
}

// A view with the border bit (word D bit 31) names the texels inside the
// border in its size words: a linear 1D view of 4 texels stored with its
// border (reds 200, then 10, 20, 30, 40, then 250). Coordinates address the
// four; the clamps reach the stored border texels where the border colour
// (red 0.5) would be read without a border, and the other modes never do.
TEST(ShaderTexture, BorderedViewsSampleInsideTheBorderAndClampToIt) {
  struct Case {
    const char* name;
    uint32_t mode;
    bool linear;
    float u;
    float red;
  } cases[] = {
      {"inside", 0, false, 0.375f, 20.0f / 255},
      {"the first texel inside", 0, false, 0.125f, 10.0f / 255},
      {"clamp to border below 0", 3, false, -0.01f, 200.0f / 255},
      {"clamp to border past 1", 3, false, 1.125f, 250.0f / 255},
      {"clamp mixes the left border at 0", 5, true, 0.0f, (200.0f / 255 + 10.0f / 255) / 2},
      {"clamp mixes the right border at 1", 5, true, 1.0f, (40.0f / 255 + 250.0f / 255) / 2},
      {"repeat wraps within the four", 0, true, 0.0f, (40.0f / 255 + 10.0f / 255) / 2},
      {"clamp to edge stays inside", 2, false, -0.5f, 10.0f / 255},
      {"mirrored below 0", 1, false, -0.125f, 10.0f / 255},
  };
  const uint8_t reds[6] = {200, 10, 20, 30, 40, 250};
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{0x89C00010u, 4, 0x80000000u, 1}};
    for (uint32_t i = 0; i < 6; ++i) t.rgba8(4 * i, reds[i]);
    t.sampler[0].word[0] = k.mode << 11 | 2u << 14 | (k.linear ? 1u << 4 : 0);
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), k.u, 0.5f)) << k.name << ": " << t.fault.text;
    EXPECT_NEAR(t.red(), k.red, 1e-6) << k.name;
  }
}

TEST(ShaderTexture, MipmappedFiltering) {
  struct Case {
    const char* name;
    uint32_t field;
    uint32_t mipFilter;
    uint32_t firstLevel;
    uint32_t bias;  // sampler word 1, x64
    float w;
    float red;
  } cases[] = {
      {"level 0 at lod 0", 0x1F20, 1, 0, 0, 0.0f, 1.0f},
      {"nearest level 1", 0x1F20, 1, 0, 0, 1.0f, 0.0f},
      {"nearest rounds 1.6 to level 2", 0x1F20, 1, 0, 0, 1.6f, 128.0f / 255},
      {"nearest keeps level 1 at 1.5", 0x1F20, 1, 0, 0, 1.5f, 0.0f},
      {"nearest keeps level 0 at 0.5", 0x1F20, 1, 0, 0, 0.5f, 1.0f},
      {"linear between levels 0 and 1", 0x1F20, 2, 0, 0, 0.5f, 0.5f},
      {"linear between levels 1 and 2", 0x1F20, 2, 0, 0, 1.25f, 0.25f * 128.0f / 255},
      {"no mip filter stays on the first level", 0x1F20, 0, 0, 0, 2.0f, 1.0f},
      {"the first level bounds an explicit level from below", 0x1F20, 1, 1, 0, 0.7f, 0.0f},
      // A base level of 1: the driver's bias holds it (64) and its first
      // level is 1; the levels count from level 0 of the view.
      {"base 1: level 0 of the program is level 1", 0x1F20, 1, 1, 64, 0.0f, 0.0f},
      {"base 1: level 1 of the program is level 2", 0x1F20, 1, 1, 64, 1.0f, 128.0f / 255},
      {"base 1: an implicit sample without gradients reads level 1", 0x1F00, 1, 1, 64, 0.0f, 0.0f},
      {"levels past the last clamp", 0x1F20, 1, 0, 0, 9.0f, 128.0f / 255},
      {"bias form adds w to the sampler bias", 0x1F10, 1, 0, 64, 1.0f, 128.0f / 255},
      {"implicit level takes the sampler bias", 0x1F00, 1, 0, 64, 0.0f, 0.0f},
      {"a negative bias magnifies", 0x1F00, 1, 0, 0x3FC0, 0.0f, 1.0f},
  };
  for (const Case& k : cases) {
    Tex t;
    // Three levels packed into the mip tail of one tile: 4x4 in rows 0-3,
    // 2x2 in rows 4-5 (in-tile bytes 128-148), 1x1 in row 6 (byte 160).
    t.texture[0] = {{kA_Rgba8Tiled, kW_4x4, 2u << 26, 0}};
    for (uint32_t o : {0u, 4u, 8u, 12u, 16u, 20u, 24u, 28u, 32u, 36u, 40u, 44u, 48u, 52u, 56u, 60u}) t.rgba8(o, 255);
    for (uint32_t o : {128u, 132u, 144u, 148u}) t.rgba8(o, 0);
    t.rgba8(160, 128);
    t.sampler[0].word[0] = k.mipFilter << 9;
    t.sampler[0].word[1] = k.bias;
    t.sampler[0].word[2] = k.firstLevel << 6 | 2u << 16;
    ASSERT_TRUE(t.sample(sampleWord(k.field), 0.3f, 0.3f, 0.0f, k.w)) << k.name << ": " << t.fault.text;
    EXPECT_NEAR(t.red(), k.red, 1e-6) << k.name;
  }
}

// An implicit-level sample run with its quad neighbours' coordinates takes
// their differences as its gradients (0.5 of a 4-texel level: lambda 1);
// the explicit level ignores them, as does a run with one neighbour or with
// neighbours that recorded no sample. A run with a record writes its
// coordinates there.
TEST(ShaderTexture, ImplicitSamplesTakeTheirQuadNeighboursDifferences) {
  struct Case {
    const char* name;
    uint32_t field;
    float w;
    uint32_t neighbours;  // 0, 1 or 2
    uint32_t across, up;  // samples the horizontal and the vertical neighbour recorded
    float red;
  } cases[] = {
      {"plain sample: level 1", 0x1F00, 0.0f, 2, 1, 1, 0.0f},
      {"bias form adds w: level 2", 0x1F10, 1.0f, 2, 1, 1, 128.0f / 255},
      {"explicit level ignores them", 0x1F20, 0.0f, 2, 1, 1, 1.0f},
      {"one neighbour: the bias alone", 0x1F00, 0.0f, 1, 1, 1, 1.0f},
      {"the horizontal one recorded nothing: the bias alone", 0x1F00, 0.0f, 2, 0, 1, 1.0f},
      {"the vertical one recorded nothing: the bias alone", 0x1F00, 0.0f, 2, 1, 0, 1.0f},
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{kA_Rgba8Tiled, kW_4x4, 2u << 26, 0}};
    for (uint32_t o = 0; o < 64; o += 4) t.rgba8(o, 255);
    for (uint32_t o : {128u, 132u, 144u, 148u}) t.rgba8(o, 0);
    t.rgba8(160, 128);
    t.sampler[0].word[0] = 1u << 9;
    t.sampler[0].word[2] = 2u << 16;
    ShaderQuadRecord across, up;
    across.count = k.across;
    up.count = k.up;
    across.coord[0][0] = fb(0.8f);
    across.coord[0][1] = fb(0.3f);
    up.coord[0][0] = fb(0.3f);
    up.coord[0][1] = fb(0.8f);
    t.inv->neighbour[0] = &across;
    t.inv->neighbour[1] = k.neighbours == 2 ? &up : nullptr;
    ShaderQuadRecord mine;
    t.inv->record = &mine;
    ASSERT_TRUE(t.sample(sampleWord(k.field), 0.3f, 0.3f, 0.0f, k.w)) << k.name << ": " << t.fault.text;
    EXPECT_NEAR(t.red(), k.red, 1e-6) << k.name;
    const bool implicit = k.field != 0x1F20;
    EXPECT_EQ(mine.count, implicit ? 1u : 0u) << k.name;
    if (implicit) EXPECT_EQ(mine.coord[0][0], fb(0.3f)) << k.name;
    EXPECT_EQ(t.inv->implicitSamples, implicit ? 1u : 0u) << k.name;
  }
}

TEST(ShaderTexture, OneDimensionalViewsAndTheFirstMipOfAView) {
  Tex t;
  // Linear one-dimensional RGBA8 views of 4 texels (a run of texels, type
  // 0, and a one-dimensional texture, type 1; width 4): t is not read.
  t.rgba8(0, 0);
  t.rgba8(4, 100);
  t.rgba8(8, 200);
  t.sampler[0].word[0] = 1u << 4 | 2u << 11;
  for (const uint32_t a : {0x81C00010u, 0x89C00010u}) {
    t.texture[0] = {{a, 0x00000004, 0, 1}};
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), 0.5f, 0.9f)) << t.fault.text;
    EXPECT_NEAR(t.red(), 150.0f / 255, 1e-6) << std::hex << a;
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), 0.25f, 0.1f));
    EXPECT_NEAR(t.red(), 50.0f / 255, 1e-6) << std::hex << a;
  }
  // A tiled view whose first mip (E bits 21-24) is level 1 of the resource:
  // its level 0 is the resource's level 1, packed below level 0's four rows
  // (texel (0, 4) of the tile, byte 128).
  Tex m;
  m.texture[0] = {{kA_Rgba8Tiled, kW_4x4, 1u << 26, 1u << 21}};
  m.rgba8(0, 10);
  m.rgba8(128, 90);
  ASSERT_TRUE(m.sample(sampleWord(0x1F00), 0.1f, 0.1f));
  EXPECT_FLOAT_EQ(m.red(), 90.0f / 255);
}

TEST(ShaderTexture, IntegerFetchWithTexelOffsets) {
  struct Case {
    uint32_t x, y;
    int32_t du, dv;
    float red;
  } cases[] = {
      {2, 1, 0, 0, 60.0f / 255},   // texel (2, 1) at 8 + 16
      {1, 1, 1, 0, 60.0f / 255},
      {3, 2, -1, -1, 60.0f / 255},
      {3, 1, 1, 0, 0.0f},          // x 4 is outside the level (its in-tile byte 64 holds 99)
      {0, 3, 0, 1, 0.0f},          // y 4 likewise (byte 128)
      {0, 0, 0, 0, 77.0f / 255},
      {1, 0, -1, 0, 77.0f / 255},
      {0, 0, -1, 0, 0.0f},
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{kA_Rgba8Tiled, kW_4x4, 0, 0}};
    t.rgba8(8 + 16, 60);
    t.rgba8(0, 77);
    t.rgba8(64 + 16, 99);
    t.rgba8(128, 99);
    Word w = sampleWord(0x1F40, 0, 0, k.du, k.dv);
    uint32_t words[4] = {w.lo, w.hi, kEnd.lo, kEnd.hi};
    ASSERT_TRUE(shaderLoadWords(words, 2, kShaderScalar, t.program.get(), &t.fault));
    t.inv->general[0] = k.x;
    t.inv->general[1] = k.y;
    t.inv->general[3] = 0;
    ASSERT_TRUE(shaderRun(*t.program, t.inv.get(), &t.fault));
    EXPECT_FLOAT_EQ(t.red(), k.red) << k.x << "," << k.y << " " << k.du << "," << k.dv;
  }
}

// Texture numbers 16 on name the buffers of 16-byte records: a fetch reads
// record x of the buffer whose base the invocation holds, its four words as
// they are stored; texture numbers below 16 still read their views.
TEST(ShaderTexture, FetchesFromBuffersReadWholeRecords) {
  struct Case {
    uint32_t texture, x;
    uint32_t words[4];
  } cases[] = {
      {16, 2, {0x11, 0x22, 0x33, 0x44}},            // buffer 0 at 0x50000, record 2 at 0x50020
      {16, 0, {0x3F800000, 0xFFFFFFFF, 0, 0x100}},  // stored floats and integers alike
      {19, 1, {0xAB, 0xCD, 0xEF, 0x01}},            // buffer 3 at 0x60000, record 1 at 0x60010
  };
  for (const Case& k : cases) {
    Tex t;
    uint32_t buffers[4] = {0x50000, 0, 0, 0x60000};
    t.inv->buffers = buffers;
    t.inv->bufferCount = 4;
    const uint32_t base = buffers[k.texture - 16] + 16 * k.x;
    memcpy(t.memory.data() + base, k.words, 16);
    Word w = sampleWord(0x1F40, k.texture, 0);
    uint32_t words[4] = {w.lo, w.hi, kEnd.lo, kEnd.hi};
    ASSERT_TRUE(shaderLoadWords(words, 2, kShaderScalar, t.program.get(), &t.fault));
    t.inv->general[0] = k.x;
    ASSERT_TRUE(shaderRun(*t.program, t.inv.get(), &t.fault)) << t.fault.text;
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(t.inv->general[8 + c], k.words[c]) << k.texture << " " << c;
  }
  // Texture 0 is still the view, whatever the buffers hold.
  Tex t;
  uint32_t buffers[1] = {0x50000};
  t.inv->buffers = buffers;
  t.inv->bufferCount = 1;
  t.texture[0] = {{kA_Rgba8Tiled, kW_4x4, 0, 0}};
  t.rgba8(0, 77);
  Word w = sampleWord(0x1F40, 0, 0);
  uint32_t words[4] = {w.lo, w.hi, kEnd.lo, kEnd.hi};
  ASSERT_TRUE(shaderLoadWords(words, 2, kShaderScalar, t.program.get(), &t.fault));
  ASSERT_TRUE(shaderRun(*t.program, t.inv.get(), &t.fault));
  EXPECT_FLOAT_EQ(t.red(), 77.0f / 255);
}

TEST(ShaderTexture, BufferReadsTheModelCannotMakeStopTheRun) {
  struct Case {
    uint32_t field, texture, bufferCount, x;
    const char* text;
  } cases[] = {
      {0x1F40, 17, 2, 0, "buffer 1 not bound"},
      {0x1F00, 16, 2, 0, "texture 16 is a buffer: only a fetch reads it"},
      {0x1F40, 16, 2, 0x10000, "buffer memory not mapped"},  // 0x50000 + 16 x 0x10000 is past the memory
      {0x1F40, 16, 0, 0, "texture 16 or sampler 0 not bound"},
  };
  for (const Case& k : cases) {
    Tex t;
    uint32_t buffers[2] = {0x50000, 0};
    t.inv->buffers = buffers;
    t.inv->bufferCount = k.bufferCount;
    Word w = sampleWord(k.field, k.texture, 0);
    uint32_t words[4] = {w.lo, w.hi, kEnd.lo, kEnd.hi};
    ASSERT_TRUE(shaderLoadWords(words, 2, kShaderScalar, t.program.get(), &t.fault));
    t.inv->general[0] = k.field == 0x1F00 ? fb(0.5f) : k.x;
    EXPECT_FALSE(shaderRun(*t.program, t.inv.get(), &t.fault)) << k.text;
    EXPECT_NE(std::string(t.fault.text).find(k.text), std::string::npos) << t.fault.text;
  }
}

// Bit 55 of a scalar sample word (bit 23 of the high half): the projected
// form divides the coordinates by w before it samples, and a comparison's
// reference in z with them; the forms that read their extra operand in w
// stop the run.
TEST(ShaderTexture, ProjectedSamplesDivideTheirCoordinatesByW) {
  Tex t;
  t.texture[0] = {{kA_Rgba8Tiled | 0x80000000u, kW_4x4, 0, 1}};  // linear, rows of 64 bytes
  t.rgba8(64 * 1 + 4 * 2, 40);   // texel (2, 1)
  t.rgba8(64 * 3 + 4 * 0, 80);   // texel (0, 3)
  t.rgba8(64 * 0 + 4 * 3, 120);  // texel (3, 0)
  struct Case {
    float u, v, q;
    float red;
  } cases[] = {
      {1.25f, 0.75f, 2.0f, 40.0f / 255.0f},     // (0.625, 0.375)
      {-0.1f, -3.2f, -4.0f, 80.0f / 255.0f},    // (0.025, 0.8), w negative
      {0.4375f, 0.0625f, 0.5f, 120.0f / 255.0f},  // (0.875, 0.125), w below 1
  };
  for (const Case& k : cases) {
    Word w = sampleWord(0x1F00);
    w.hi |= 1u << 23;
    ASSERT_TRUE(t.sample(w, k.u, k.v, 0, k.q)) << t.fault.text;
    EXPECT_FLOAT_EQ(t.red(), k.red) << k.u << "," << k.v << "/" << k.q;
    // Without the bit the same coordinates are taken as they are.
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), k.u, k.v, 0, k.q));
    EXPECT_NE(t.red(), k.red);
  }
  // The comparison's reference is divided too: 0.6 / 2 = 0.3 < 0.5.
  Tex c;
  c.texture[0] = {{0x12900010, kW_4x4, 0, 0}};  // R32F (41)
  const float half = 0.5f;
  for (uint32_t o = 0; o < 64; o += 4) memcpy(&c.memory[kTexture + o], &half, 4);
  c.sampler[0].word[0] = 1u << 25 | 1u << 29;  // less
  Word compare = sampleWord(0x1F50);
  compare.hi |= 1u << 23;
  ASSERT_TRUE(c.sample(compare, 0.6f, 0.6f, 0.6f, 2.0f)) << c.fault.text;
  EXPECT_FLOAT_EQ(c.red(), 1.0f);
  ASSERT_TRUE(c.sample(sampleWord(0x1F50), 0.6f, 0.6f, 0.6f, 2.0f));
  EXPECT_FLOAT_EQ(c.red(), 0.0f);
  for (const uint32_t field : {0x1F10u, 0x1F20u}) {
    Word b = sampleWord(field);
    b.hi |= 1u << 23;
    EXPECT_FALSE(t.sample(b, 0.5f, 0.5f, 0, 1.0f)) << std::hex << field;
    EXPECT_NE(std::string(t.fault.text).find("projected form"), std::string::npos) << t.fault.text;
  }
}

// The comparison reads its reference in w (the compiler places it there);
// the outcome takes the place of the stored value, so a one-channel view
// gives (p, 0, 0, 1).
TEST(ShaderTexture, ComparisonSamples) {
  struct Case {
    uint32_t word0;  // bit 25 compare, bits 29-31 function
    float reference;
    float result;
  } cases[] = {
      {1u << 25 | 1u << 29, 0.25f, 1.0f},  // less: 0.25 < 0.5
      {1u << 25 | 1u << 29, 0.75f, 0.0f},
      {1u << 25 | 6u << 29, 0.75f, 1.0f},  // greater or equal
      {1u << 25 | 2u << 29, 0.5f, 1.0f},   // equal
      {1u << 25 | 0u << 29, 0.25f, 0.0f},  // never
      {1u << 25 | 7u << 29, 0.75f, 1.0f},  // always
      {0, 0.25f, 0.5f},                    // no compare bit: a plain sample
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{0x12900010, kW_4x4, 0, 0}};  // R32F (41)
    float half = 0.5f;
    for (uint32_t o = 0; o < 64; o += 4) memcpy(&t.memory[kTexture + o], &half, 4);
    t.sampler[0].word[0] = k.word0;
    // z holds another value: only w is the reference.
    ASSERT_TRUE(t.sample(sampleWord(0x1F50), 0.3f, 0.3f, 1.0f - k.reference, k.reference));
    EXPECT_FLOAT_EQ(t.red(), k.result) << std::hex << k.word0 << " " << k.reference;
    EXPECT_FLOAT_EQ(f(t.inv->general[9]), 0.0f);
    EXPECT_FLOAT_EQ(f(t.inv->general[11]), 1.0f);
  }
  // With two levels (0.5 in level 0, 0.9 in its 2 x 2 level in the mip
  // tail) and the sampler's bias of 1: 0x1F50 compares 0.7 with level 1,
  // the level-0 form 0x1F60 with level 0.
  for (const uint32_t field : {0x1F50u, 0x1F60u}) {
    Tex t;
    t.texture[0] = {{0x12900010, kW_4x4, 1u << 26, 0}};
    const float values[2] = {0.5f, 0.9f};
    for (uint32_t o = 0; o < 64; o += 4) memcpy(&t.memory[kTexture + o], &values[0], 4);
    for (uint32_t o : {128u, 132u, 144u, 148u}) memcpy(&t.memory[kTexture + o], &values[1], 4);
    t.sampler[0].word[0] = 1u << 25 | 1u << 29 | 1u << 9;  // less, nearest level
    t.sampler[0].word[1] = 64;
    t.sampler[0].word[2] = 1u << 16;
    ASSERT_TRUE(t.sample(sampleWord(field), 0.3f, 0.3f, 0.0f, 0.7f)) << t.fault.text;
    EXPECT_FLOAT_EQ(t.red(), field == 0x1F50 ? 1.0f : 0.0f) << std::hex << field;
  }
}

// The explicit-level form's level is w plus the sampler's bias (word 1 bits
// 0-13, 1/64 steps, signed): two levels, 0.5 in level 0 and 0.9 in level 1,
// nearest mip level.
TEST(ShaderTexture, TheExplicitLevelTakesTheSamplersBias) {
  struct Case {
    float level;
    uint32_t bias;  // word 1 bits 0-13
    float red;
  } cases[] = {
      {0.0f, 0, 0.5f},
      {0.0f, 64, 0.9f},        // bias 1
      {1.0f, 0, 0.9f},
      {1.0f, 0x3FC0, 0.5f},    // bias -1
      {0.25f, 32, 0.9f},       // 0.75: ceil(0.75 + 0.5) - 1 = 1
      {0.25f, 16, 0.5f},       // 0.5 is still level 0's
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{0x12900010, kW_4x4, 1u << 26, 0}};
    const float values[2] = {0.5f, 0.9f};
    for (uint32_t o = 0; o < 64; o += 4) memcpy(&t.memory[kTexture + o], &values[0], 4);
    for (uint32_t o : {128u, 132u, 144u, 148u}) memcpy(&t.memory[kTexture + o], &values[1], 4);
    t.sampler[0].word[0] = 1u << 9;  // nearest level
    t.sampler[0].word[1] = k.bias;
    t.sampler[0].word[2] = 1u << 16;
    ASSERT_TRUE(t.sample(sampleWord(0x1F20), 0.3f, 0.3f, 0.0f, k.level)) << t.fault.text;
    EXPECT_FLOAT_EQ(t.red(), k.red) << k.level << " + " << k.bias << "/64";
  }
}

// Each function code against reference / stored pairs through each depth
// view the back end binds: the stored value is red of the luminance,
// intensity and red views and alpha of the alpha view; the outcome p is
// spread as the view spreads its one channel. Views of normalised values
// clamp the reference to [0, 1] first; float views do not.
TEST(ShaderTexture, ComparisonSamplesCompareTheStoredValueAndSpreadTheOutcomeAsTheirView) {
  struct View {
    uint32_t format;
    bool depth24;  // the 24-bit layout (bits 0-23 of a word), else a float
    float lanes[4];  // the outcome 1's lanes; 0 gives 0 where these are 1 but the constant 1s
  } views[] = {
      {124, true, {1, 1, 1, 1}},   // luminance (p, p, p, 1)
      {60, true, {1, 1, 1, 1}},    // intensity (p, p, p, p)
      {122, true, {0, 0, 0, 1}},   // alpha (0, 0, 0, p)
      {45, true, {1, 0, 0, 1}},    // the texture's own view (GL_RED): (p, 0, 0, 1)
      {125, false, {1, 1, 1, 1}},  // float luminance
      {123, false, {0, 0, 0, 1}},  // float alpha
      {40, false, {1, 0, 0, 1}},   // float red
  };
  // For each view whether p drives the lane (else it is the constant).
  const bool driven[7][4] = {{1, 1, 1, 0}, {1, 1, 1, 1}, {0, 0, 0, 1}, {1, 0, 0, 0},
                             {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}};
  struct Pair {
    uint32_t function;
    float reference, stored;
    bool pass, passFloat;  // on normalised views; on float views
  } pairs[] = {
      {4, 0.25f, 0.75f, false, false},  // greater: 0.25 > 0.75 fails
      {4, 0.75f, 0.25f, true, true},
      {4, 1.0f, 1.0f, false, false},    // greater, not greater or equal
      {6, 1.0f, 1.0f, true, true},
      {1, 0.0f, 0.0f, false, false},    // less, not less or equal
      {1, 0.25f, 0.75f, true, true},    // less
      {3, 1.0f, 1.0f, true, true},      // less or equal (0 and 1 are exact in every layout)
      {5, 0.0f, 0.0f, false, false},    // not equal
      {6, 0.25f, 0.75f, false, false},  // greater or equal
      {2, -1.0f, 0.0f, true, false},    // equal: -1 clamps to 0 on normalised views
      {2, 2.0f, 1.0f, true, false},     // and 2 to 1
      {1, 1.5f, 1.0f, false, false},    // less: clamped 1 < 1 fails
      {0, 0.25f, 0.75f, false, false},  // never
      {7, 0.75f, 0.25f, true, true},    // always
  };
  for (size_t vi = 0; vi < sizeof(views) / sizeof(views[0]); ++vi) {
    const View& v = views[vi];
    for (const Pair& k : pairs) {
      Tex t;
      t.texture[0] = {{0x10000010u | v.format << 20, kW_4x4, 0, 0}};
      uint32_t word;
      if (v.depth24) {
        word = static_cast<uint32_t>(k.stored * 16777215.0 + 0.5) | 0xAB000000u;  // a stencil byte above
      } else {
        memcpy(&word, &k.stored, 4);
      }
      for (uint32_t o = 0; o < 64; o += 4) memcpy(&t.memory[kTexture + o], &word, 4);
      t.sampler[0].word[0] = 1u << 25 | k.function << 29;
      ASSERT_TRUE(t.sample(sampleWord(0x1F50), 0.3f, 0.3f, 0.5f, k.reference)) << t.fault.text;
      const bool pass = v.depth24 ? k.pass : k.passFloat;
      for (uint32_t c = 0; c < 4; ++c) {
        const float want = driven[vi][c] ? (pass ? 1.0f : 0.0f) : v.lanes[c];
        EXPECT_FLOAT_EQ(f(t.inv->general[8 + c]), want)
            << "view " << v.format << " function " << k.function << " " << k.reference << " vs " << k.stored
            << " lane " << c;
      }
    }
  }
}

// Cube views (type 4): six 4 x 4 faces of 256 bytes, +X, -X, +Y, -Y, +Z,
// -Z, each face's texel (x, y) red = 40f + 4y + x. The major axis of the
// direction picks the face; the other two components give the face
// coordinates (+X: s = -z, t = -y; +Y: s = x, t = z; -Z: s = -x, t = -y).
TEST(ShaderTexture, CubeViewsSampleTheFaceOfTheMajorAxis) {
  Tex t;
  t.texture[0] = {{0xA1C00010, kW_4x4, 1, 1}};
  t.layers(6, 40);
  struct Case {
    float x, y, z;
    float red;
  } cases[] = {
      {1.0f, 0.5f, -0.5f, 40 * 0 + 4 * 1 + 3},    // +X: s = 0.75, t = 0.25
      {-1.0f, -0.75f, 0.25f, 40 * 1 + 4 * 3 + 2},  // -X: s = 0.625, t = 0.875
      {0.25f, 2.0f, -1.0f, 40 * 2 + 4 * 1 + 2},    // +Y: s = 0.5625, t = 0.25
      {-0.6f, -1.0f, 0.3f, 40 * 3 + 4 * 1 + 0},    // -Y: s = 0.2, t = 0.35
      {0.1f, -0.1f, 0.5f, 40 * 4 + 4 * 2 + 2},     // +Z: s = 0.6, t = 0.6
      {0.8f, 0.2f, -1.0f, 40 * 5 + 4 * 1 + 0},     // -Z: s = 0.1, t = 0.4
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), k.x, k.y, k.z)) << t.fault.text;
    EXPECT_FLOAT_EQ(t.red(), k.red / 255.0f) << k.x << "," << k.y << "," << k.z;
  }
}

// Volume views (type 3): word D bits 0-11 the depth; 4 x 4 x 4, slices of
// 256 bytes, texel (x, y, z) red = 64z + 4y + x; r picks the slice, the
// linear filter mixes the two slices around r x 4 - 0.5, and wrap code 2 in
// word 0 bits 17-19 clamps r.
TEST(ShaderTexture, VolumeViewsSampleAndFilterAcrossSlices) {
  Tex t;
  t.texture[0] = {{0x99C00010, kW_4x4, 4, 1}};
  t.layers(4, 64);
  struct Case {
    uint32_t word0;
    float u, v, r;
    float red;
  } cases[] = {
      {0, 0.3f, 0.6f, 0.55f, 64 * 2 + 4 * 2 + 1},
      {0, 0.3f, 0.6f, 1.3f, 64 * 1 + 4 * 2 + 1},              // repeat in r
      {2u << 17, 0.3f, 0.6f, 1.3f, 64 * 3 + 4 * 2 + 1},       // clamped to the last slice
      {1u << 4, 0.375f, 0.375f, 0.5f, 64 * 1.5f + 4 + 1},     // halfway between slices 1 and 2
      {1u << 4, 0.375f, 0.375f, 0.4375f, 64 * 1.25f + 4 + 1}, // a quarter of the way
  };
  for (const Case& k : cases) {
    t.sampler[0].word[0] = k.word0;
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), k.u, k.v, k.r)) << t.fault.text;
    EXPECT_NEAR(t.red(), k.red / 255.0f, 1e-6) << k.u << "," << k.v << "," << k.r;
  }
  // The sample word's third texel offset (bits 18-21) moves along the
  // slices, before the wrap of r, for samples and fetches alike; a fetched
  // slice past the last reads 0.
  struct Offset {
    uint32_t field, word0;
    int32_t dw;
    float r;  // a fetch's integer slice
    float red;
  } const offsets[] = {
      {0x1F00, 0, 2, 0.125f, 64 * 2 + 4 * 2 + 1},
      {0x1F00, 0, -1, 0.125f, 64 * 3 + 4 * 2 + 1},       // repeat in r
      {0x1F00, 2u << 17, 7, 0.125f, 64 * 3 + 4 * 2 + 1}, // clamped to the last slice
      {0x1F00, 1u << 4, 1, 0.5f, 64 * 2.5f + 4 * 2 + 1}, // halfway between slices 2 and 3
      {0x1F40, 0, 2, 1, 64 * 3 + 4 * 2 + 1},
      {0x1F40, 0, 3, 1, 0},
  };
  for (const Offset& k : offsets) {
    t.sampler[0].word[0] = k.word0;
    Word w = sampleWord(k.field, 0, 0, 0, 0, k.dw);
    if (k.field == 0x1F40) {
      uint32_t words[4] = {w.lo, w.hi, kEnd.lo, kEnd.hi};
      ASSERT_TRUE(shaderLoadWords(words, 2, kShaderScalar, t.program.get(), &t.fault));
      t.inv->general[0] = 1;
      t.inv->general[1] = 2;
      t.inv->general[2] = static_cast<uint32_t>(k.r);
      t.inv->general[3] = 0;
      ASSERT_TRUE(shaderRun(*t.program, t.inv.get(), &t.fault)) << t.fault.text;
    } else {
      ASSERT_TRUE(t.sample(w, 0.375f, 0.625f, k.r)) << t.fault.text;
    }
    EXPECT_NEAR(t.red(), k.red / 255.0f, 1e-6) << std::hex << k.field << std::dec << " dw " << k.dw << " r " << k.r;
  }
}

// Tiled levels smaller than a tile share one tile, the mip tail: a 4 x 4 x 4
// volume's slices sit in slots of the minimum 8 x 4 side by side (slice z
// from column 8z), a 1 x 1 cube's faces in slots of 1 x 1 (face f at column
// f), a 2 x 2 cube's in slots of 2 x 2; each texel at its in-tile address
// (32-bit order x0 x1 y0 y1 x2 y2 x3 y3 x4 above the two byte bits).
TEST(ShaderTexture, LevelsSmallerThanATileArePackedIntoTheMipTail) {
  struct Case {
    const char* name;
    uint32_t a, w, d;
    float x, y, z;    // coordinates of the texel
    uint32_t offset;  // its byte in the tile
  } cases[] = {
      {"volume slice 0, texel (1, 2)", 0x19C00010, kW_4x4, 4, 0.375f, 0.625f, 0.125f, 36},
      {"volume slice 1, column 9", 0x19C00010, kW_4x4, 4, 0.375f, 0.625f, 0.375f, 256 + 36},
      {"volume slice 2, column 17", 0x19C00010, kW_4x4, 4, 0.375f, 0.625f, 0.625f, 1024 + 36},
      {"volume slice 3, column 25", 0x19C00010, kW_4x4, 4, 0.375f, 0.625f, 0.875f, 1280 + 36},
      {"1 x 1 cube, +X at column 0", 0x21C00010, 0x00010001, 1, 1.0f, 0.5f, -0.5f, 0},
      {"1 x 1 cube, -X at column 1", 0x21C00010, 0x00010001, 1, -1.0f, 0.5f, 0.5f, 4},
      {"1 x 1 cube, +Y at column 2", 0x21C00010, 0x00010001, 1, 0.25f, 1.0f, 0.5f, 8},
      {"1 x 1 cube, -Y at column 3", 0x21C00010, 0x00010001, 1, 0.25f, -1.0f, 0.5f, 12},
      {"1 x 1 cube, +Z at column 4", 0x21C00010, 0x00010001, 1, 0.25f, 0.5f, 1.0f, 64},
      {"1 x 1 cube, -Z at column 5", 0x21C00010, 0x00010001, 1, 0.25f, 0.5f, -1.0f, 68},
      {"2 x 2 cube, -X texel (1, 1) at (3, 1)", 0x21C00010, 0x00020002, 1, -1.0f, -0.5f, 0.5f, 8 + 4 + 16},
      {"2 x 2 cube, +Z texel (1, 1) at (9, 1)", 0x21C00010, 0x00020002, 1, 0.5f, -0.5f, 1.0f, 256 + 4 + 16},
      {"2 x 2 cube, -Z texel (0, 0) at (10, 0)", 0x21C00010, 0x00020002, 1, 0.5f, 0.5f, -1.0f, 256 + 8},
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{k.a, k.w, k.d, 0}};
    t.rgba8(k.offset, 201);
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), k.x, k.y, k.z)) << k.name << ": " << t.fault.text;
    EXPECT_FLOAT_EQ(t.red(), 201.0f / 255) << k.name;
  }
}

// A group of three 0x1F30 words: coordinates in r0-r1, the horizontal
// gradient in r4-r5 and the vertical one in r12-r13; log2 of the longer
// one in texels of the 4 x 4 first level picks the level (three levels of
// red 255, 0 and 128 as in the mipmapped case, nearest level).
TEST(ShaderTexture, GradientSamplesTakeTheLevelOfTheLongerGradient) {
  struct Case {
    float h[2], v[2];
    float red;
  } cases[] = {
      {{0.25f, 0}, {0, 0.25f}, 1.0f},               // one texel: level 0
      {{0.5f, 0}, {0, 0.125f}, 0.0f},               // two texels: level 1
      {{0, 0.125f}, {0.25f, 0.95f}, 128 / 255.0f},  // 3.9 texels: log2 rounds to 2
      {{0, 0}, {0, 0}, 1.0f},                       // no gradient magnifies
  };
  const Word s = sampleWord(0x1F30);
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{kA_Rgba8Tiled, kW_4x4, 2u << 26, 0}};
    for (uint32_t o : {0u, 4u, 8u, 12u, 16u, 20u, 24u, 28u, 32u, 36u, 40u, 44u, 48u, 52u, 56u, 60u}) t.rgba8(o, 255);
    for (uint32_t o : {128u, 132u, 144u, 148u}) t.rgba8(o, 0);
    t.rgba8(160, 128);
    t.sampler[0].word[0] = 1u << 9;
    t.sampler[0].word[2] = 2u << 16;
    const uint32_t words[8] = {s.lo, s.hi | 1u << 31, s.lo | 4, s.hi | 1u << 31, s.lo | 12, s.hi, kEnd.lo, kEnd.hi};
    ASSERT_TRUE(shaderLoadWords(words, 4, kShaderScalar, t.program.get(), &t.fault)) << t.fault.text;
    t.inv->general[0] = fb(0.3f);
    t.inv->general[1] = fb(0.3f);
    t.inv->general[4] = fb(k.h[0]);
    t.inv->general[5] = fb(k.h[1]);
    t.inv->general[12] = fb(k.v[0]);
    t.inv->general[13] = fb(k.v[1]);
    ASSERT_TRUE(shaderRun(*t.program, t.inv.get(), &t.fault)) << t.fault.text;
    EXPECT_NEAR(t.red(), k.red, 1e-6) << k.h[0] << "," << k.h[1] << " / " << k.v[0] << "," << k.v[1];
  }
  // Without its two gradient words the sample stops the run.
  Tex t;
  t.texture[0] = {{kA_Rgba8Tiled, kW_4x4, 0, 0}};
  EXPECT_FALSE(t.sample(s, 0.3f, 0.3f));
  EXPECT_STREQ(t.fault.text,
               "shader core: gradient sample without its two gradient words: word 0x603f841800000200 at 0x0");
}

// A one-dimensional array's level of detail comes from s alone: the layer
// lane of the gradients (y) changes across the quad by whole layers, which
// must not minify. Linear 4-texel layers 64 bytes apart (word E pitch 64),
// two levels, three layers; level 0 layer l texel x red 100 + 10l + x, every
// other byte of the surface red 7, so a read of level 1 gives 7 wherever the
// level lies.
TEST(ShaderTexture, OneDimensionalArraysTakeTheirLevelFromSAlone) {
  struct Case {
    const char* name;
    uint32_t op;
    float across[2], up[2];  // the neighbours' (s, layer), or the two gradients of 0x1F30
    float red;
  } cases[] = {
      {"the layer rises by 2 up the quad: level 0", 0x1F00, {0.65f, 0}, {0.625f, 2}, 102},
      {"the layer rises by 3 across the quad: level 0", 0x1F00, {0.65f, 3}, {0.625f, 0}, 102},
      {"s moves 2 texels across the quad: level 1", 0x1F00, {1.125f, 0}, {0.625f, 0}, 7},
      {"gradient words with a layer lane of 2: level 0", 0x1F30, {0.025f, 2}, {0, 4}, 102},
      {"gradient words with s of 2 texels: level 1", 0x1F30, {0.5f, 0}, {0, 0}, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tex t;
    t.texture[0] = {{0xA9C00010, 0x00010004, 3u | 1u << 26, 1}};
    for (uint32_t o = 0; o < 4096; o += 4) t.rgba8(o, 7);
    for (uint32_t l = 0; l < 3; ++l)
      for (uint32_t x = 0; x < 4; ++x) t.rgba8(64 * l + 4 * x, static_cast<uint8_t>(100 + 10 * l + x));
    t.sampler[0].word[0] = 1u << 9;  // nearest level
    t.sampler[0].word[2] = 1u << 16;
    ShaderQuadRecord across, up, mine;
    const Word s = sampleWord(k.op);
    if (k.op == 0x1F00) {
      across.count = up.count = 1;
      across.coord[0][0] = fb(k.across[0]);
      across.coord[0][1] = fb(k.across[1]);
      up.coord[0][0] = fb(k.up[0]);
      up.coord[0][1] = fb(k.up[1]);
      t.inv->neighbour[0] = &across;
      t.inv->neighbour[1] = &up;
      t.inv->record = &mine;
      ASSERT_TRUE(t.sample(s, 0.625f, 0.0f)) << t.fault.text;
    } else {
      const uint32_t words[8] = {s.lo, s.hi | 1u << 31, s.lo | 4, s.hi | 1u << 31, s.lo | 12, s.hi, kEnd.lo, kEnd.hi};
      ASSERT_TRUE(shaderLoadWords(words, 4, kShaderScalar, t.program.get(), &t.fault)) << t.fault.text;
      t.inv->general[0] = fb(0.625f);
      t.inv->general[4] = fb(k.across[0]);
      t.inv->general[5] = fb(k.across[1]);
      t.inv->general[12] = fb(k.up[0]);
      t.inv->general[13] = fb(k.up[1]);
      ASSERT_TRUE(shaderRun(*t.program, t.inv.get(), &t.fault)) << t.fault.text;
    }
    EXPECT_NEAR(t.red(), k.red / 255.0f, 1e-6);
  }
}

// S3TC views (formats 70 DXT1, 72 DXT3, 74 DXT5; 8 x 8 or 4 x 4 texels,
// tiled, one level in the mip tail): each sample reads its texel's 4 x 4
// block, 64-bit blocks at x0 y0 x1 y1 of the block tile (block (1, 0) at
// byte 8), and decodes the texel. 5-6-5 end points widen by replication.
TEST(ShaderTexture, S3tcViewsDecodeTheirTexelsBlocks) {
  struct Case {
    const char* name;
    uint32_t a, w;
    uint32_t offset;        // the block's byte in the tile
    uint8_t block[16];
    uint32_t x, y;          // the texel
    float rgba[4];
  } const cases[] = {
      {"DXT1 four colours: c0", 0x14600010, 0x00080008, 0, {0x00, 0xF8, 0x1F, 0x00, 0xE4}, 0, 0, {1, 0, 0, 1}},
      {"DXT1 four colours: c1", 0x14600010, 0x00080008, 0, {0x00, 0xF8, 0x1F, 0x00, 0xE4}, 1, 0, {0, 0, 1, 1}},
      {"DXT1 four colours: two thirds c0", 0x14600010, 0x00080008, 0, {0x00, 0xF8, 0x1F, 0x00, 0xE4}, 2, 0,
       {2.0f / 3, 0, 1.0f / 3, 1}},
      {"DXT1 four colours: two thirds c1, block (1, 0)", 0x14600010, 0x00080008, 8,
       {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0xC0}, 7, 3, {1.0f / 3, 0, 2.0f / 3, 1}},
      {"DXT1 c0 <= c1: transparent black, block (0, 1)", 0x14600010, 0x00080008, 16,
       {0xE0, 0x07, 0xE0, 0xFF, 0x9C}, 1, 4, {0, 0, 0, 0}},
      {"DXT1 c0 <= c1: the half, block (1, 1)", 0x14600010, 0x00080008, 24, {0xE0, 0x07, 0xE0, 0xFF, 0x9C}, 7, 4,
       {0.5f, 1, 0, 1}},
      {"DXT1 c0 == c1 is three colours: transparent black", 0x14600010, 0x00080008, 0,
       {0x1F, 0x00, 0x1F, 0x00, 0x03}, 0, 0, {0, 0, 0, 0}},
      {"DXT1 5-bit replication", 0x14600010, 0x00080008, 0, {0x08, 0x44}, 0, 0,
       {66.0f / 255, 130.0f / 255, 66.0f / 255, 1}},
      {"DXT3: explicit alpha, four colours although c0 <= c1", 0x14800010, 0x00040004, 0,
       {0x5A, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0xFF, 0x9C}, 1, 0, {2.0f / 3, 1, 0, 5.0f / 15}},
      {"DXT3: the low nibble", 0x14800010, 0x00040004, 0, {0x5A, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0xFF, 0x9C},
       0, 0, {0, 1, 0, 10.0f / 15}},
      {"DXT5 six alphas: index 6 is 0", 0x14A00010, 0x00040004, 0, {40, 200, 0xBE, 0, 0, 0, 0, 0, 0x00, 0xF8}, 0, 0,
       {1, 0, 0, 0}},
      {"DXT5 six alphas: index 7 is 1", 0x14A00010, 0x00040004, 0, {40, 200, 0xBE, 0, 0, 0, 0, 0, 0x00, 0xF8}, 1, 0,
       {1, 0, 0, 1}},
      {"DXT5 six alphas: index 2", 0x14A00010, 0x00040004, 0, {40, 200, 0xBE, 0, 0, 0, 0, 0, 0x00, 0xF8}, 2, 0,
       {1, 0, 0, (4 * 40.0f + 200) / 5 / 255}},
      {"DXT5 eight alphas: index 2", 0x14A00010, 0x00040004, 0, {255, 0, 0xBE, 0, 0, 0, 0, 0, 0x00, 0xF8}, 2, 0,
       {1, 0, 0, 6.0f / 7}},
      {"DXT5 eight alphas: index 7 of texel 15", 0x14A00010, 0x00040004, 0,
       {255, 0, 0, 0, 0, 0, 0, 0xE0, 0x00, 0xF8}, 3, 3, {1, 0, 0, 1.0f / 7}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tex t;
    t.texture[0] = {{k.a, k.w, 0, 0}};
    std::memcpy(t.memory.data() + kTexture + k.offset, k.block, sizeof k.block);
    const float width = static_cast<float>(k.w & 0xFFFF), height = static_cast<float>(k.w >> 16);
    ASSERT_TRUE(t.sample(sampleWord(0x1F00), (static_cast<float>(k.x) + 0.5f) / width,
                         (static_cast<float>(k.y) + 0.5f) / height))
        << t.fault.text;
    for (uint32_t c = 0; c < 4; ++c) EXPECT_NEAR(f(t.inv->general[8 + c]), k.rgba[c], 1e-6) << c;
  }
}

// Format 80 (a window surface's bytes: blue, green, red, alpha) samples as
// the colour those bytes store.
TEST(ShaderTexture, BgraViewsSampleRedFromTheThirdByte) {
  Tex t;
  t.texture[0] = {{0x15000010, kW_4x4, 0, 0}};  // format 80, tiled
  t.rgba8(0, 200, 100, 50, 25);
  ASSERT_TRUE(t.sample(sampleWord(0x1F00), 0.125f, 0.125f)) << t.fault.text;
  EXPECT_FLOAT_EQ(t.red(), 50.0f / 255.0f);
  EXPECT_FLOAT_EQ(f(t.inv->general[9]), 100.0f / 255.0f);
  EXPECT_FLOAT_EQ(f(t.inv->general[10]), 200.0f / 255.0f);
  EXPECT_FLOAT_EQ(f(t.inv->general[11]), 25.0f / 255.0f);
}

TEST(ShaderTexture, ViewsTheModelCannotReadStopTheRun) {
  struct Case {
    uint32_t a, w;
    uint32_t textureCount;
    const char* text;
  } cases[] = {
      {0x0E300010, kW_4x4, 1, "shader core: view format 99 not modelled: word 0x603f840000000200 at 0x0"},
      {0x39C00010, kW_4x4, 1, "shader core: view type 7 not modelled: word 0x603f840000000200 at 0x0"},
      {0x31C00010, kW_4x4, 1, "shader core: view of size 0: word 0x603f840000000200 at 0x0"},
      {kA_Rgba8Tiled, kW_4x4, 0, "shader core: texture 0 or sampler 0 not bound: word 0x603f840000000200 at 0x0"},
      {0x11C3FFF0, kW_4x4, 1, "shader core: texel memory not mapped: word 0x603f840000000200 at 0x0"},
  };
  for (const Case& k : cases) {
    Tex t;
    t.texture[0] = {{k.a, k.w, 0, 0}};
    t.inv->textureCount = k.textureCount;
    EXPECT_FALSE(t.sample(sampleWord(0x1F00), 0.3f, 0.3f));
    EXPECT_EQ(t.fault.status, 7u);
    EXPECT_STREQ(t.fault.text, k.text);
  }
}

// Integer views (3, 4, 12, 14, 30, 32) give their channels as words:
// unsigned ones zero-extended, signed ones sign-extended, missing ones 0, 0,
// 0 and the integer 1; no filter mixes them (a linear sampler reads the
// texel the point filter picks, a linear mip filter the nearest level).
// Tiled 4 x 4 views read at texel (0, 0) (a 128-bit one also at (0, 1),
// 32 bytes in); the linear RGBA8UI view has texel (1, 0) at byte 4 and a
// second level at byte 256.
TEST(ShaderTexture, IntegerViewsGiveTheirChannelsAsWords) {
  struct Case {
    const char* name;
    uint32_t a, d;
    uint32_t word0, word1, word2;
    uint32_t op;
    float u, v;  // for the fetch (0x1F40): the words 1 and 0
    uint32_t at;
    uint8_t bytes[16];
    uint32_t words[4];
  } cases[] = {
      {"RGBA8UI", 0x11E00010, 0, 0, 0, 0, 0x1F00, 0.1f, 0.1f, 0, {0x01, 0x80, 0xFF, 0x7F}, {1, 0x80, 0xFF, 0x7F}},
      {"RGBA8I", 0x12000010, 0, 0, 0, 0, 0x1F00, 0.1f, 0.1f, 0, {0x01, 0x80, 0xFF, 0x7F},
       {1, 0xFFFFFF80u, 0xFFFFFFFFu, 0x7F}},
      {"RGBA16UI", 0x10C00010, 0, 0, 0, 0, 0x1F00, 0.1f, 0.1f, 0, {0x34, 0x12, 0x00, 0x80, 0xFF, 0xFF, 0x01, 0x00},
       {0x1234, 0x8000, 0xFFFF, 1}},
      {"RGBA16I", 0x10E00010, 0, 0, 0, 0, 0x1F00, 0.1f, 0.1f, 0, {0x34, 0x12, 0x00, 0x80, 0xFF, 0xFF, 0x01, 0x00},
       {0x1234, 0xFFFF8000u, 0xFFFFFFFFu, 1}},
      {"RGBA32UI, a NaN's bits kept", 0x10300010, 0, 0, 0, 0, 0x1F00, 0.1f, 0.1f, 0,
       {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0xA0, 0x7F, 0x00, 0x00, 0x00, 0x80},
       {0x78563412u, 0xFFFFFFFFu, 0x7FA00001u, 0x80000000u}},
      {"RGBA32I", 0x10400010, 0, 0, 0, 0, 0x1F00, 0.1f, 0.1f, 0,
       {0xFE, 0xFF, 0xFF, 0xFF, 0x05, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0, 0, 0}, {0xFFFFFFFEu, 5, 0x80000000u, 1}},
      {"RGBA32UI fetched at (0, 1): tiled as 128-bit texels, 32 bytes in", 0x10300010, 0, 0, 0, 0, 0x1F40, f(0), f(1),
       32, {0x44, 0x33, 0x22, 0x11, 9, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0}, {0x11223344u, 9, 0, 0xFF}},
      {"RGBA8UI fetched at (1, 0)", 0x91E00010, 0, 0, 0, 0, 0x1F40, f(1), f(0), 4, {9, 8, 7, 6}, {9, 8, 7, 6}},
      {"RGBA8UI under linear filters: texel (1, 0) alone", 0x91E00010, 0, 1u << 4 | 1u << 6, 0, 0, 0x1F00, 0.25f,
       0.125f, 4, {101, 102, 103, 104}, {101, 102, 103, 104}},
      {"RGBA8UI under a linear mip filter at level 0.625: level 1 alone", 0x91E00010, 1u << 26, 2u << 9, 40, 1u << 16,
       0x1F00, 0.1f, 0.1f, 256, {201, 202, 203, 204}, {201, 202, 203, 204}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tex t;
    t.texture[0] = {{k.a, kW_4x4, k.d, 1}};
    t.sampler[0].word[0] = k.word0;
    t.sampler[0].word[1] = k.word1;
    t.sampler[0].word[2] = k.word2;
    // Texel (0, 0) of the first level: words 1, 2, 3, 4 where the case
    // reads another texel.
    if (k.at != 0) t.rgba8(0, 1, 2, 3, 4);
    std::memcpy(t.memory.data() + kTexture + k.at, k.bytes, sizeof k.bytes);
    ASSERT_TRUE(t.sample(sampleWord(k.op), k.u, k.v)) << t.fault.text;
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(t.inv->general[8 + c], k.words[c]) << c;
  }
}

// Array views: a two-dimensional array (type 6) takes its layer from z, a
// one-dimensional one (type 5) from y; word D bits 0-9 count the layers. A
// sample reads the layer floor(layer + 0.5) clamped to the layers there
// are, filtering within it; a fetch reads the layer it names and 0 outside
// them. Linear 4 x 4 layers of 256 bytes, texel (x, y) of layer l red 40l +
// 4y + x; the one-dimensional array's layer l is row l of the first, red
// 4l + x.
TEST(ShaderTexture, ArrayViewsReadTheLayerTheirCoordinatePicks) {
  struct Case {
    const char* name;
    uint32_t a, w;
    uint32_t word0, op;
    float u, v, z;
    float red;
    float q = 0;                     // the level of the explicit-level form
    uint32_t d = 3u | 3u << 14;      // three layers, one level
    uint32_t word2 = 0;              // sampler word 2: the last level
    uint32_t at = 0, atRed = 0;      // one more texel's byte offset and red
    uint32_t e = 0;                  // word E above its pitch: the first slice
  } cases[] = {
      {"2D layer 1.0", 0xB1C00010, kW_4x4, 0, 0x1F00, 0.375f, 0.625f, 1.0f, 49},
      {"2D layer 1.49 rounds to 1", 0xB1C00010, kW_4x4, 0, 0x1F00, 0.375f, 0.625f, 1.49f, 49},
      {"2D layer 1.5 rounds to 2", 0xB1C00010, kW_4x4, 0, 0x1F00, 0.375f, 0.625f, 1.5f, 89},
      {"2D layer -0.7 clamps to 0", 0xB1C00010, kW_4x4, 0, 0x1F00, 0.375f, 0.625f, -0.7f, 9},
      {"2D layer 7.2 clamps to 2", 0xB1C00010, kW_4x4, 0, 0x1F00, 0.375f, 0.625f, 7.2f, 89},
      {"2D linear filter within layer 2", 0xB1C00010, kW_4x4, 1u << 4, 0x1F00, 0.25f, 0.375f, 2.0f, 84.5f},
      {"2D fetch (2, 3) of layer 2", 0xB1C00010, kW_4x4, 0, 0x1F40, f(2), f(3), f(2), 94},
      {"2D fetch of layer 3, past the last", 0xB1C00010, kW_4x4, 0, 0x1F40, f(2), f(3), f(3), 0},
      {"2D fetch of layer -1", 0xB1C00010, kW_4x4, 0, 0x1F40, f(2), f(3), f(0xFFFFFFFFu), 0},
      {"1D layer 2.0", 0xA9C00010, 0x00010004, 0, 0x1F00, 0.625f, 2.0f, 0.9f, 10},
      {"1D layer 2.6 clamps to 2", 0xA9C00010, 0x00010004, 0, 0x1F00, 0.625f, 2.6f, 0, 10},
      {"1D layer 0.4 rounds to 0", 0xA9C00010, 0x00010004, 0, 0x1F00, 0.625f, 0.4f, 0, 2},
      {"1D fetch (3) of layer 1", 0xA9C00010, 0x00010004, 0, 0x1F40, f(3), f(1), f(2), 7},
      // Two levels: level 1 follows level 0's three layers of 256 bytes, its
      // layers 128 bytes apart; texel (0, 0) of its layer 1 at 896.
      {"2D level 1 of layer 1", 0xB1C00010, kW_4x4, 1u << 9, 0x1F20, 0.1f, 0.1f, 1.0f, 77, 1.0f,
       3u | 3u << 14 | 1u << 26, 1u << 16, 896, 77},
      // The view's layer 0 is the resource's slice word E bits 25-31 names
      // (bits 7-8 in word A bits 18-19); its layers clamp before it.
      {"2D from slice 1, layer 0", 0xB1C00010, kW_4x4, 0, 0x1F00, 0.375f, 0.625f, 0.0f, 49, 0, 3u | 3u << 14, 0, 0, 0,
       1u << 25},
      {"2D from slice 1, layer 1", 0xB1C00010, kW_4x4, 0, 0x1F00, 0.375f, 0.625f, 1.0f, 89, 0, 3u | 3u << 14, 0, 0, 0,
       1u << 25},
      {"2D from slice 1 of one layer, layer 5 clamps to it", 0xB1C00010, kW_4x4, 0, 0x1F00, 0.375f, 0.625f, 5.0f, 49,
       0, 1u | 3u << 14, 0, 0, 0, 1u << 25},
      {"2D fetch (2, 3) of layer 0 from slice 2", 0xB1C00010, kW_4x4, 0, 0x1F40, f(2), f(3), f(0), 94, 0,
       1u | 3u << 14, 0, 0, 0, 2u << 25},
      {"2D fetch of layer 1 of a one-layer view, past its last", 0xB1C00010, kW_4x4, 0, 0x1F40, f(2), f(3), f(1), 0,
       0, 1u | 3u << 14, 0, 0, 0, 1u << 25},
      {"1D layer 0 from slice 2 (row 2)", 0xA9C00010, 0x00010004, 0, 0x1F00, 0.625f, 0.0f, 0, 10, 0, 3u | 3u << 14, 0,
       0, 0, 2u << 25},
      {"1D fetch (1) of layer 0 from slice 1", 0xA9C00010, 0x00010004, 0, 0x1F40, f(1), f(0), 0, 5, 0,
       3u | 3u << 14, 0, 0, 0, 1u << 25},
      // Slice 129: 1 in word E bits 25-31, 1 in word A bit 18 (a linear
      // 1D array of 130 rows of 64 bytes: row 129 at 8256).
      {"1D fetch (2) of layer 0 from slice 129", 0xA9C40010, 0x00010004, 0, 0x1F40, f(2), f(0), 0, 33, 0,
       130u | 1u << 10 | 2u << 14, 0, 8256 + 8, 33, 1u << 25},
      // A level holds the resource's array size of layers (word D bits
      // 14-20), not the view's one: level 1 of the resource's slice 1 lies
      // after level 0's three layers of 256 bytes, at 768 + 128.
      {"2D level 1 of a one-layer view from slice 1", 0xB1C00010, kW_4x4, 1u << 9, 0x1F20, 0.1f, 0.1f, 0.0f, 77, 1.0f,
       1u | 3u << 14 | 1u << 26, 1u << 16, 896, 77, 1u << 25},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tex t;
    // Three layers (the array size also in bits 14-20, which the unit does
    // not need) in word D.
    t.texture[0] = {{k.a, k.w, k.d, 1 | k.e}};
    t.layers(3, 40);
    if (k.at) t.rgba8(k.at, static_cast<uint8_t>(k.atRed));
    t.sampler[0].word[0] = k.word0;
    t.sampler[0].word[2] = k.word2;
    ASSERT_TRUE(t.sample(sampleWord(k.op), k.u, k.v, k.z, k.q)) << t.fault.text;
    EXPECT_NEAR(t.red(), k.red / 255.0f, 1e-6);
  }
}

TEST(ShaderTexture, SampleWordFieldsAndTheirDisassembly) {
  char text[128];
  Word w = sampleWord(0x1F10, 5, 11, 1, -2);
  ShaderInstr d;
  ASSERT_TRUE(shaderDecodeWord(w.lo, w.hi, kShaderScalar, &d));
  EXPECT_EQ(d.opcodeWord, 0x80131F10u);
  EXPECT_EQ(d.texture, 5);
  EXPECT_EQ(d.sampler, 11);
  EXPECT_EQ(d.sampleMask, 0xF);
  EXPECT_EQ(d.texelOffset[0], 1);
  EXPECT_EQ(d.texelOffset[1], -2);
  shaderDisassemble(w.lo, w.hi, kShaderScalar, text, sizeof(text));
  EXPECT_STREQ(text, "sample_b r8.xyzw, r0, t5, s11 offset(1,-2,0)");
  // The descriptor of resource 5 through sampler 3 with all four components
  // written, in vector form: bits 22-28 = 5, 29-31 and 32 = 3, 57-60 = 15.
  ASSERT_TRUE(shaderDecodeWord(0x61400000u, 0xFu << 25 | 0x1Fu << 17, kShaderVector, &d));
  EXPECT_EQ(d.texture, 5);
  EXPECT_EQ(d.sampler, 3);
  EXPECT_EQ(d.sampleMask, 0xF);
}

// The prepared point sample (the draws' copy road) against the general
// sample on the same words: where it takes the coordinate it gives the
// general sample's texel bit for bit, and it declines what it does not
// model (other forms and filters, bordered views, coordinates whose texel
// the wrap or a clamp decides); the texel's bytes decode to the same colour. 4 x 4 RGBA8, texel (x, y) red
// 16y + 4x + 1, green 200, blue 7x, alpha 255 - y.
TEST(ShaderTexture, PreparedPointSamplesGiveTheGeneralSamplesTexels) {
  struct Case {
    const char* name;
    uint32_t a, d, e;  // view words A, C, D (B: 4 x 4)
    uint32_t field, word0, word1;
    int32_t du;
    float u, v;
    bool prepared, taken;
    uint32_t red;  // the general sample's red x 255
  } const cases[] = {
      {"tiled, texel (1, 2)", kA_Rgba8Tiled, 0, 0, 0x1F00, 0, 0, 0, 0.375f, 0.625f, true, true, 37},
      {"tiled, texel (3, 3)", kA_Rgba8Tiled, 0, 0, 0x1F00, 0, 0, 0, 0.99f, 0.99f, true, true, 61},
      {"left edge of texel 2", kA_Rgba8Tiled, 0, 0, 0x1F00, 0, 0, 0, 0.5f, 0.0f, true, true, 9},
      {"linear, pitch 64, texel (2, 1)", kA_Rgba8Tiled | 0x80000000u, 0, 1, 0x1F00, 0, 0, 0, 0.625f, 0.375f, true,
       true, 25},
      {"texel offset +1: texel (2, 0)", kA_Rgba8Tiled, 0, 0, 0x1F00, 0, 0, 1, 0.375f, 0.125f, true, true, 9},
      {"offset past the edge repeats: declined", kA_Rgba8Tiled, 0, 0, 0x1F00, 0, 0, 1, 0.875f, 0.125f, true, false,
       1},
      {"u = 1 clamped to the edge: declined", kA_Rgba8Tiled, 0, 0, 0x1F00, 2u << 11, 0, 0, 1.0f, 0.125f, true, false,
       13},
      {"u = 1 clamped (mode 5): declined", kA_Rgba8Tiled, 0, 0, 0x1F00, 5u << 11, 0, 0, 1.0f, 0.125f, true, false,
       13},
      {"u = -0.125 repeated: declined", kA_Rgba8Tiled, 0, 0, 0x1F00, 0, 0, 0, -0.125f, 0.125f, true, false, 13},
      {"clamp mode 5 inside: taken", kA_Rgba8Tiled, 0, 0, 0x1F00, 5u << 11 | 5u << 14, 0, 0, 0.125f, 0.875f, true,
       true, 49},
      {"linear magnification: not prepared", kA_Rgba8Tiled, 0, 0, 0x1F00, 1u << 4, 0, 0, 0.375f, 0.625f, false,
       false, 37},
      {"bias form: not prepared", kA_Rgba8Tiled, 0, 0, 0x1F10, 0, 0, 0, 0.375f, 0.625f, false, false, 37},
      {"linear minification under a bias: not prepared", kA_Rgba8Tiled, 0, 0, 0x1F00, 1u << 6, 64, 0, 0.375f,
       0.625f, false, false, 37},
      {"nearest minification under a bias: level 0", kA_Rgba8Tiled, 0, 0, 0x1F00, 0, 64, 0, 0.375f, 0.625f, true,
       true, 37},
      {"bordered view: not prepared", kA_Rgba8Tiled, 1u << 31, 0, 0x1F00, 0, 0, 0, 0.375f, 0.625f, false, false, 0},
      {"three levels mixed two by two under a bias: not prepared", kA_Rgba8Tiled, 2u << 26, 0, 0x1F00, 2u << 9, 32,
       0, 0.375f, 0.625f, false, false, 0},
      {"three levels, the nearest under a bias of 0.75: level 1", kA_Rgba8Tiled, 2u << 26, 0, 0x1F00, 1u << 9, 48, 0,
       0.375f, 0.625f, true, true, 0},
  };
  for (const Case& k : cases) {
    Tex t;
    ShaderViewCache views;
    t.inv->views = &views;
    t.texture[0] = {{k.a, kW_4x4, k.d, k.e}};
    const bool linear = (k.a >> 31) != 0;
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) {
        // Linear: pitch 64; tiled: the in-tile bytes 4x + 16y of a 4 x 4 level.
        const uint32_t at = linear ? 64 * y + 4 * x : 4 * x + 16 * y;
        t.rgba8(at, static_cast<uint8_t>(16 * y + 4 * x + 1), 200, static_cast<uint8_t>(7 * x),
                static_cast<uint8_t>(255 - y));
      }
    t.sampler[0].word[0] = k.word0;
    t.sampler[0].word[1] = k.word1;
    t.sampler[0].word[2] = 2u << 16;  // levels 0-2 (a view of one level keeps 0)
    ASSERT_TRUE(t.sample(sampleWord(k.field, 0, 0, k.du), k.u, k.v)) << k.name << ": " << t.fault.text;
    if (k.red) EXPECT_EQ(t.inv->general[8], fb(static_cast<float>(k.red) / 255.0f)) << k.name;
    const bool level0 = k.d == 0 || (k.d >> 31) != 0;
    ShaderPointSample point;
    ASSERT_EQ(shaderPointSampleSetup(t.program->code[0], *t.inv, &point), k.prepared) << k.name;
    if (!k.prepared) continue;
    float texel[4] = {-1, -1, -1, -1};
    ASSERT_EQ(shaderPointSampleAt(point, k.u, k.v, texel), k.taken) << k.name;
    if (!k.taken) continue;
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(fb(texel[c]), t.inv->general[8 + c]) << k.name << " channel " << c;
    // The texel's stored bytes (zero past its four) and their colour.
    uint8_t raw[16];
    ASSERT_TRUE(point.wholeTexels);
    ASSERT_TRUE(shaderPointSampleBytes(point, k.u, k.v, raw)) << k.name;
    EXPECT_EQ(raw[0], level0 ? k.red : 0) << k.name;  // level 1 of the mip tail is left 0
    EXPECT_EQ(raw[1], level0 ? 200 : 0) << k.name;
    EXPECT_EQ(raw[4] | raw[8] | raw[15], 0) << k.name;
    float decoded[4];
    shaderPointSampleDecode(point, raw, decoded);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(fb(decoded[c]), t.inv->general[8 + c]) << k.name << " channel " << c;
  }
}

}  // namespace

// A plain sample prepared once for a run of coordinates gives the general
// sample's four words bit for bit, under either filter and every wrap mode,
// for tiled and linear levels and BGRA texels; the forms whose level or
// result depends on more (the bias form, a comparison, two levels mixed, a
// bordered view) are not prepared, and a level outside local memory is
// declined texel by texel.
TEST(ShaderTexture, PreparedPlaneSamplesGiveTheGeneralSamplesWords) {
  struct Case {
    const char* name;
    uint32_t a, d, e;  // view words A, C, D (B: 4 x 4)
    uint32_t field, word0, word1;
    int32_t du, dv;
    bool prepared;
    uint32_t b = kW_4x4;  // 4 x 4: a level packed into the mip tail when tiled
  } const cases[] = {
      {"tiled, nearest, repeat", kA_Rgba8Tiled, 0, 0, 0x1F00, 0, 0, 0, 0, true},
      {"tiled, linear, repeat", kA_Rgba8Tiled, 0, 0, 0x1F00, 1u << 4, 0, 0, 0, true},
      {"linear level, linear filter", kA_Rgba8Tiled | 0x80000000u, 0, 1, 0x1F00, 1u << 4, 0, 0, 0, true},
      {"clamp to edge, linear", kA_Rgba8Tiled, 0, 0, 0x1F00, 2u << 11 | 2u << 14 | 1u << 4, 0, 0, 0, true},
      {"clamp to border, linear", kA_Rgba8Tiled, 0, 0, 0x1F00, 3u << 11 | 3u << 14 | 1u << 4, 0, 0, 0, true},
      {"clamp (mode 5), linear", kA_Rgba8Tiled, 0, 0, 0x1F00, 5u << 11 | 5u << 14 | 1u << 4, 0, 0, 0, true},
      {"clamp (mode 5), nearest", kA_Rgba8Tiled, 0, 0, 0x1F00, 5u << 11 | 5u << 14, 0, 0, 0, true},
      {"mirrored repeat, linear", kA_Rgba8Tiled, 0, 0, 0x1F00, 1u << 11 | 1u << 14 | 1u << 4, 0, 0, 0, true},
      {"texel offsets +1, -1, linear", kA_Rgba8Tiled, 0, 0, 0x1F00, 1u << 4, 0, 1, -1, true},
      {"linear minification under a bias", kA_Rgba8Tiled, 0, 0, 0x1F00, 1u << 6, 64, 0, 0, true},
      {"BGRA texels, linear", 0x15000010, 0, 0, 0x1F00, 1u << 4, 0, 0, 0, true},
      {"comparison form without the compare bit", kA_Rgba8Tiled, 0, 0, 0x1F50, 1u << 4, 0, 0, 0, true},
      {"comparison form with the compare bit: not prepared", kA_Rgba8Tiled, 0, 0, 0x1F50, 1u << 25 | 3u << 29, 0, 0,
       0, false},
      {"bias form: not prepared", kA_Rgba8Tiled, 0, 0, 0x1F10, 1u << 4, 0, 0, 0, false},
      {"bordered view: not prepared", kA_Rgba8Tiled, 1u << 31, 0, 0x1F00, 1u << 4, 0, 0, 0, false},
      {"two levels mixed under a bias: not prepared", kA_Rgba8Tiled, 2u << 26, 0, 0x1F00, 2u << 9, 32, 0, 0, false},
      {"level 1 of three, packed in the tail below level 0, nearest", kA_Rgba8Tiled, 2u << 26, 0, 0x1F00, 1u << 9,
       48, 0, 0, true},
      {"level 1 of three, packed in the tail below level 0, linear", kA_Rgba8Tiled, 2u << 26, 0, 0x1F00,
       1u << 9 | 1u << 6, 48, 0, 0, true},
      {"tiled 128 x 96, whole tiles, linear", kA_Rgba8Tiled, 0, 0, 0x1F00, 1u << 4, 0, 0, 0, true, 0x00600080},
      {"tiled 128 x 96, whole tiles, nearest, mirrored", kA_Rgba8Tiled, 0, 0, 0x1F00, 1u << 11 | 1u << 14, 0, 0, 0,
       true, 0x00600080},
      {"linear 100 x 30, pitch 448, linear", kA_Rgba8Tiled | 0x80000000u, 0, 7, 0x1F00, 1u << 4, 0, 0, 0, true,
       0x001E0064},
  };
  const float kNan = std::nanf(""), kInf = INFINITY;
  const float coords[][2] = {{0.375f, 0.625f}, {0.5f, 0.5f},      {0.0f, 0.0f},     {1.0f, 1.0f},
                             {-0.125f, 0.3f},  {1.13f, -0.7f},    {0.99f, 0.01f},   {1e9f, -1e9f},
                             {kNan, 0.5f},     {kInf, 0.2f},      {0.4375f, 0.8125f}, {-0.0f, 0.125f},
                             {0.7071f, 0.3333f}, {-3.217f, 2.71f}, {0.501f, 0.999f}, {0.123f, 0.877f}};
  for (const Case& k : cases) {
    Tex t;
    ShaderViewCache views;
    t.inv->views = &views;
    t.inv->memory.host = t.memory.data();
    t.inv->memory.hostBytes = t.memory.size();
    t.texture[0] = {{k.a, k.b, k.d, k.e}};
    const bool linear = (k.a >> 31) != 0;
    // Bytes of no pattern across the levels (and the mip tail), level 0 of
    // a 4 x 4 view then of the pattern below.
    for (uint32_t i = 0; i < 0x10000; ++i) t.memory[kTexture + i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    if (k.b == kW_4x4) {
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
          const uint32_t at = linear ? 64 * y + 4 * x : 4 * x + 16 * y;
          t.rgba8(at, static_cast<uint8_t>(16 * y + 4 * x + 1), 200, static_cast<uint8_t>(7 * x),
                  static_cast<uint8_t>(255 - y));
        }
    }
    t.sampler[0].word[0] = k.word0;
    t.sampler[0].word[1] = k.word1;
    t.sampler[0].word[2] = 2u << 16;
    const Word w = sampleWord(k.field, 0, 0, k.du, k.dv);
    uint32_t words[4] = {w.lo, w.hi, kEnd.lo, kEnd.hi};
    ASSERT_TRUE(shaderLoadWords(words, 2, kShaderScalar, t.program.get(), &t.fault)) << k.name;
    ShaderPlaneSample plane;
    ASSERT_EQ(shaderPlaneSampleSetup(t.program->code[0], *t.inv, &plane), k.prepared) << k.name;
    if (!k.prepared) continue;
    uint32_t u[16], v[16], general[4][16];
    for (uint32_t l = 0; l < 16; ++l) {
      const auto& uv = coords[l];
      ASSERT_TRUE(t.sample(w, uv[0], uv[1])) << k.name << ": " << t.fault.text;
      const uint32_t coord[4] = {fb(uv[0]), fb(uv[1]), 0, 0};
      uint32_t out[4] = {};
      ASSERT_TRUE(shaderPlaneSampleAt(plane, coord, out)) << k.name << " at " << uv[0] << ", " << uv[1];
      for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(out[c], t.inv->general[8 + c]) << k.name << " at " << uv[0] << ", " << uv[1] << " channel " << c;
        general[c][l] = t.inv->general[8 + c];
      }
      u[l] = coord[0];
      v[l] = coord[1];
    }
    // The sixteen lanes at once, and lanes 5-11 alone (the others kept).
    const struct {
      uint32_t from, to;
    } spans[] = {{0, 16}, {5, 12}};
    for (const auto& span : spans) {
      uint32_t lanes[4][16];
      for (auto& row : lanes)
        for (uint32_t& word : row) word = 0xDEADBEEF;
      uint32_t* const rows[4] = {lanes[0], lanes[1], lanes[2], lanes[3]};
      EXPECT_EQ(shaderPlaneSampleLanes(plane, u, v, span.from, span.to, rows), span.to) << k.name;
      for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t l = 0; l < 16; ++l)
          EXPECT_EQ(lanes[c][l], l >= span.from && l < span.to ? general[c][l] : 0xDEADBEEF)
              << k.name << " lanes " << span.from << "-" << span.to << ": lane " << l << " channel " << c;
    }
    if (std::string(k.name) == "tiled, linear, repeat") {
      // Just below 0.125 (by 2^-27) the texel coordinate is -2^-25: its
      // fraction from the floor, 1 - 2^-25, rounds to 1, which weighs 0
      // (column -1 alone, column 3 by the repeat, as the general sample
      // reads it), in every lane.
      uint32_t edge[16], half[16], lanes[4][16];
      uint32_t* const rows[4] = {lanes[0], lanes[1], lanes[2], lanes[3]};
      for (uint32_t l = 0; l < 16; ++l) {
        edge[l] = 0x3DFFFFFFu;
        half[l] = fb(0.5f);
      }
      ASSERT_TRUE(t.sample(w, f(edge[0]), 0.5f)) << t.fault.text;
      EXPECT_EQ(shaderPlaneSampleLanes(plane, edge, half, 0, 16, rows), 16u);
      for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t l = 0; l < 16; ++l) EXPECT_EQ(lanes[c][l], t.inv->general[8 + c]) << "lane " << l << " channel " << c;
    }
    if (k.b == 0x001E0064) {
      // The linear 100 x 30 level's last texel (99, 29) lies at bytes
      // 13388-13391: with local memory ending one byte short the lanes are
      // sampled up to lane 2 (coordinates 0, 0: the repeat reaches it from
      // texel -1, -1), and with it ending right after the texel every lane
      // is.
      uint32_t lanes[4][16];
      uint32_t* const rows[4] = {lanes[0], lanes[1], lanes[2], lanes[3]};
      plane.hostBytes = kTexture + 13391;
      EXPECT_EQ(shaderPlaneSampleLanes(plane, u, v, 0, 16, rows), 2u);
      plane.hostBytes = kTexture + 13392;
      EXPECT_EQ(shaderPlaneSampleLanes(plane, u, v, 0, 16, rows), 16u);
    }
  }
  // The four texels' mean at the centre of a tiled level under the linear
  // filter (reds 21, 25, 37, 41; BGRA: blue 7 and 14 twice each), and a
  // level past local memory declined at every coordinate.
  Tex t;
  ShaderViewCache views;
  t.inv->views = &views;
  t.inv->memory.host = t.memory.data();
  t.inv->memory.hostBytes = t.memory.size();
  t.texture[0] = {{0x15000010, kW_4x4, 0, 0}};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) t.rgba8(4 * x + 16 * y, static_cast<uint8_t>(16 * y + 4 * x + 1), 200, 7 * x);
  t.sampler[0].word[0] = 1u << 4;
  const Word w = sampleWord(0x1F00);
  uint32_t words[4] = {w.lo, w.hi, kEnd.lo, kEnd.hi};
  ASSERT_TRUE(shaderLoadWords(words, 2, kShaderScalar, t.program.get(), &t.fault));
  ShaderPlaneSample plane;
  ASSERT_TRUE(shaderPlaneSampleSetup(t.program->code[0], *t.inv, &plane));
  const uint32_t centre[4] = {fb(0.5f), fb(0.5f), 0, 0};
  uint32_t out[4] = {};
  ASSERT_TRUE(shaderPlaneSampleAt(plane, centre, out));
  EXPECT_NEAR(f(out[0]), 10.5f / 255.0f, 1e-6);  // red from the third byte: blue 7 x 1 and 7 x 2
  EXPECT_NEAR(f(out[1]), 200.0f / 255.0f, 1e-6);
  EXPECT_NEAR(f(out[2]), 31.0f / 255.0f, 1e-6);
  // Lanes at rows 0 and 1 (v = 0.25) are sampled up to the first at rows
  // 2 and 3 (v = 0.625) with local memory ending after row 1; that lane
  // and the ones after it are left as they were.
  const uint32_t u[4] = {fb(0.5f), fb(0.375f), fb(0.5f), fb(0.5f)};
  const uint32_t v[4] = {fb(0.25f), fb(0.25f), fb(0.625f), fb(0.25f)};
  plane.hostBytes = kTexture + 32;
  uint32_t lanes[4][16];
  for (auto& row : lanes)
    for (uint32_t& word : row) word = 0xDEADBEEF;
  uint32_t* const rows[4] = {lanes[0], lanes[1], lanes[2], lanes[3]};
  EXPECT_EQ(shaderPlaneSampleLanes(plane, u, v, 0, 4, rows), 2u);
  for (uint32_t l = 0; l < 4; ++l) {
    const uint32_t coord[4] = {u[l], v[l], 0, 0};
    uint32_t one[4] = {};
    EXPECT_EQ(shaderPlaneSampleAt(plane, coord, one), l != 2) << "lane " << l;
    for (uint32_t c = 0; c < 4; ++c)
      EXPECT_EQ(lanes[c][l], l < 2 ? one[c] : 0xDEADBEEF) << "lane " << l << " channel " << c;
  }
  EXPECT_EQ(shaderPlaneSampleLanes(plane, u, v, 3, 4, rows), 4u);
  for (uint32_t c = 0; c < 4; ++c) EXPECT_NE(lanes[c][3], 0xDEADBEEF) << "channel " << c;
  plane.hostBytes = kTexture + 16;  // the first texels' row alone
  const uint32_t inner[4] = {fb(0.625f), fb(0.625f), 0, 0};
  EXPECT_FALSE(shaderPlaneSampleAt(plane, inner, out));
  EXPECT_EQ(shaderPlaneSampleLanes(plane, u, v, 1, 4, rows), 1u);
}

// A sample in a group run of sixteen pixels writes only the components its
// mask names, and nothing under a predicate that is clear (p1), as a run of
// each pixel alone does: the other words keep what they held. Coordinates
// in r1 take the words of r1; with local memory ending after the texels'
// first row of 16 bytes, the lanes the prepared sample declines are
// sampled one by one through the engine's view of memory.
TEST(ShaderTexture, GroupedSamplesWriteTheirComponentsAloneAndNothingPredicatedOff) {
  const struct {
    const char* name;
    uint32_t clear, set;  // bits of the word's high half
    uint32_t written;     // components written (of r8)
    uint32_t coord;       // the coordinates' first word
    uint32_t hostEnd;     // where local memory ends after kTexture (0: all of it)
  } rows[] = {{"x and y", 3u << 29, 0, 0x3, 0, 0},
              {"all four, predicated on p1", 0, 1u << 25, 0, 0, 0},
              {"all four from r1, local memory ending after 16 bytes", 0, 0, 0xF, 4, 16}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Tex t;
    ShaderViewCache views;
    t.inv->views = &views;
    t.inv->memory.host = t.memory.data();
    t.inv->memory.hostBytes = r.hostEnd ? kTexture + r.hostEnd : t.memory.size();
    t.texture[0] = {{kA_Rgba8Tiled, kW_4x4, 0, 0}};
    for (uint32_t i = 0; i < 64; ++i) t.memory[kTexture + i] = static_cast<uint8_t>(17 * i + 3);
    t.sampler[0].word[0] = 1u << 4;
    Word w = sampleWord(0x1F00);
    w.lo |= r.coord;
    w.hi = (w.hi & ~r.clear) | r.set;
    const uint32_t words[4] = {w.lo, w.hi, kEnd.lo, kEnd.hi};
    ASSERT_TRUE(shaderLoadWords(words, 2, kShaderScalar, t.program.get(), &t.fault));
    auto group = std::make_unique<ShaderGroupProgram>();
    ASSERT_TRUE(shaderPrepareGroup(*t.program, group.get()));
    auto value = std::make_unique<uint32_t[][kShaderGroupLanes]>(kShaderGroupSlots);
    const uint32_t cu = r.coord, cv = r.coord + 1;
    const auto start = [&](uint32_t word, uint32_t l) {
      return word == cu   ? fb(0.0625f * static_cast<float>(l) + 0.03f)
             : word == cv ? fb(0.7f - 0.03f * static_cast<float>(l))
             : word >= r.coord && word < r.coord + 4 ? 0u
                                                    : 0xEE000000u + 16 * l + word;
    };
    for (uint32_t k = 0; k < group->slots; ++k)
      for (uint32_t l = 0; l < kShaderGroupLanes; ++l) value[k][l] = start(group->slotWord[k], l);
    uint32_t failed = kShaderGroupLanes;
    ASSERT_TRUE(shaderRunGroup(*group, t.inv.get(), kShaderGroupLanes, value.get(), &t.fault, &failed)) << t.fault.text;
    for (uint32_t l = 0; l < kShaderGroupLanes; ++l) {
      for (uint32_t k = 0; k < group->slots; ++k) t.inv->general[group->slotWord[k]] = start(group->slotWord[k], l);
      ASSERT_TRUE(shaderRun(*t.program, t.inv.get(), &t.fault)) << t.fault.text;
      for (uint32_t k = 0; k < group->slots; ++k) {
        const uint32_t word = group->slotWord[k];
        EXPECT_EQ(value[k][l], t.inv->general[word]) << "lane " << l << " word " << word;
        if (word >= 8 && !(r.written >> (word - 8) & 1)) EXPECT_EQ(value[k][l], start(word, l)) << "lane " << l;
        if (word >= 8 && (r.written >> (word - 8) & 1)) EXPECT_NE(value[k][l], start(word, l)) << "lane " << l;
      }
    }
  }
}
