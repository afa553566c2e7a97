// The kernel's pixel programs of the shader area that the software cursor
// and the packed-pixel present draw with, run on the adapter's shader core
// as the engine runs them: loaded from the shader area at their GPU address
// after the engine initialisation, with literal texels in the colour
// registers and literal constants, and their results compared with
// literal values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "adapter_control.h"
#include "gpu/gart_buffers.h"
#include "gpu_fixture.h"
#include "shader_core.h"

namespace {

using namespace ztplat;

class KernelPixelPrograms : public GpuAdapterTest {
 protected:
  const uint32_t* Area() { return reinterpret_cast<const uint32_t*>(adapter()->gartBuffers.shaderArea); }
  // The program at shader-area byte offset `byteOffset` (GPU address
  // shader base + 64 KB + the offset).
  bool Load(uint32_t byteOffset) {
    ShaderFault fault;
    const uint64_t address = adapter()->gartBuffers.shaderBase + 0x10000 + byteOffset;
    const bool loaded = adapterLoadShader(adapterDefault(), address, kShaderScalar, program.get(), &fault);
    EXPECT_TRUE(loaded) << fault.text;
    return loaded;
  }
  // The program at shader-area dword `dword`, which begins with the word
  // (lo, hi) and has its end word at dword `end`; loaded from its GPU
  // address.
  bool LoadProgram(uint32_t dword, uint32_t lo, uint32_t hi, uint32_t end) {
    const uint32_t* area = Area();
    if (!area) return false;
    EXPECT_EQ(area[dword], lo);
    EXPECT_EQ(area[dword + 1], hi);
    EXPECT_EQ(area[end], 0u);
    EXPECT_EQ(area[end + 1], 0x003E0048u);
    return Load(4 * dword);
  }
  // One live pixel with `count` floats of input from r0 on.
  const ShaderInvocation& Run(const float* in, uint32_t count) {
    inv = std::make_unique<ShaderInvocation>();
    shaderResetPredicates(inv.get());
    inv->constants = constants.get();
    inv->textures = &texture;
    inv->textureCount = 1;
    inv->samplers = &sampler;
    inv->samplerCount = 1;
    inv->buffers = &buffer;
    inv->bufferCount = 1;
    std::memcpy(inv->general, in, count * 4);
    ShaderFault fault;
    EXPECT_TRUE(adapterRunShader(adapterDefault(), *program, inv.get(), &fault)) << fault.text;
    return *inv;
  }
  float Out(uint32_t j) const {
    float f;
    std::memcpy(&f, &inv->general[j], 4);
    return f;
  }
  void SetConstants(std::initializer_list<uint32_t> words) {
    uint32_t i = 0;
    for (uint32_t w : words) constants[i++] = w;
  }
  // A packed-pixel pass run with the effect's eight constant words: its
  // red, green and blue in 8 bits, alpha 1.0.
  void ExpectPacked(const uint32_t (&effect)[8], const float* in, uint32_t count, const uint32_t (&rgb)[3]) {
    std::memcpy(constants.get(), effect, sizeof(effect));
    Run(in, count);
    for (uint32_t j = 0; j < 3; ++j) EXPECT_NEAR(Out(j), rgb[j] / 255.0f, 1e-6f) << j;
    EXPECT_EQ(Out(3), 1.0f);
  }
  // The look-up table of source 0 (the shader area + 0x6000) as the
  // program's buffer t16, the first of the pixel stage's buffers: records
  // of four 32-bit words.
  void BindLut() { buffer = adapter()->gartBuffers.shaderBase + 0x10000 + 0x6000; }
  uint32_t* Lut() { return reinterpret_cast<uint32_t*>(adapter()->gartBuffers.shaderArea + 0x6000); }
  ShaderTexture texture{};
  ShaderSampler sampler{};
  uint32_t buffer = 0;
  std::unique_ptr<ShaderProgram> program = std::make_unique<ShaderProgram>();
  std::unique_ptr<ShaderInvocation> inv;
  std::unique_ptr<uint32_t[]> constants = std::make_unique<uint32_t[]>(kShaderRegisterWords);
};

// The software cursor's blend (shader-area dword 1152, B + 0x1200): the
// cursor image's texel in r0-r3, the screen's in r4-r7, constant buffer 0
// = (0, 1.0, -1.0, 0) as the cursor blit writes it; the result in r4-r7.
// The four pixels a monochrome shape becomes: transparent shows the
// screen, 0x80000000 inverts it, black and white cover it; the screen's
// alpha is kept.
TEST_F(KernelPixelPrograms, TheCursorBlendDrawsAMonochromeShapeOverTheScreen) {
  ASSERT_TRUE(LoadProgram(1152, 0x40080E03, 0x00110400, 1182));
  SetConstants({0x00000000, 0x3F800000, 0xBF800000, 0x00000000});
  struct Case {
    const char* name;
    float image[4];
    float screen[4];
    float out[4];
  } cases[] = {
      {"transparent 0x00000000", {0, 0, 0, 0}, {0.2f, 0.4f, 0.6f, 0.8f}, {0.2f, 0.4f, 0.6f, 0.8f}},
      {"inverting 0x80000000", {0, 0, 0, 128 / 255.0f}, {0.2f, 0.4f, 0.6f, 0.8f}, {0.8f, 0.6f, 0.4f, 0.8f}},
      {"black 0xFF000000", {0, 0, 0, 1}, {0.2f, 0.4f, 0.6f, 0.8f}, {0, 0, 0, 0.8f}},
      {"white 0xFFFFFFFF", {1, 1, 1, 1}, {0.2f, 0.4f, 0.6f, 0.8f}, {1, 1, 1, 0.8f}},
      {"inverting over white", {0, 0, 0, 128 / 255.0f}, {1, 1, 1, 1}, {0, 0, 0, 1}},
      {"inverting over black", {0, 0, 0, 128 / 255.0f}, {0, 0, 0, 0}, {1, 1, 1, 0}},
      {"white over white", {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float in[8];
    std::memcpy(in, c.image, sizeof(c.image));
    std::memcpy(in + 4, c.screen, sizeof(c.screen));
    Run(in, 8);
    for (uint32_t j = 0; j < 4; ++j) EXPECT_NEAR(Out(4 + j), c.out[j], 1e-6f) << j;
  }
}

// The packed-pixel pass for two-part grey monitors (shader-area dword 640,
// B + 0xA00): part A's texel in r0-r3, part B's in r4-r7, the effect's
// constants in constant buffer 0 and the source's look-up table as its
// buffer; each output word packs one level of each part, the top eight bits
// of A in red, of B in green, and their low bits in blue.
TEST_F(KernelPixelPrograms, TheTwoPartGreyPassPacksTwoLevelsIntoEachWord) {
  ASSERT_TRUE(LoadProgram(640, 0x00500301, 0x00270095, 786));
  BindLut();
  uint32_t* lut = Lut();
  lut[4 * 800] = 1023;    // 10-bit: level 800 (200 << 2) shows as 1023
  lut[4 * 68] = 694;      // level 68 (17 << 2) as 0b1010110110
  lut[4 * 3200] = 0xABC;  // 12-bit: level 3200 (200 << 4)
  lut[4 * 272] = 0x123;   // level 272 (17 << 4)
  struct Case {
    const char* name;
    uint32_t constants[8];
    uint32_t out[3];  // red, green, blue in 8 bits
  } cases[] = {
      {"10-bit, no table", {0x42800000, 2, 3, 48, 0, 0, 0, 0}, {200, 17, 0}},
      {"10-bit through the table", {0x42800000, 2, 3, 48, 1, 0, 0, 0}, {255, 173, 3 | 2 << 4}},
      {"12-bit, no table", {0x41800000, 4, 15, 240, 0, 0, 0, 0}, {200, 17, 0}},
      {"12-bit through the table", {0x41800000, 4, 15, 240, 1, 0, 0, 0}, {0xAB, 0x12, 0xC | 0x3 << 4}},
      {"12-bit through the table, flipped", {0x41800000, 4, 15, 240, 1, 1, 0, 0}, {0x12, 0xAB, 0x3 | 0xC << 4}},
  };
  // Part A at level 200, part B at 17; the other channels are not read.
  const float in[8] = {200 / 255.0f, 0.9f, 0.1f, 1.0f, 17 / 255.0f, 0.3f, 0.7f, 0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPacked(c.constants, in, 8, c.out);
  }
}

// The packed-pixel pass for monitors of one part (shader-area dword 832,
// B + 0xD00): the pixel's texel in r0-r3. A grey pixel carries the top
// eight bits of its level in red and green and its low bits in blue; the
// third class (colour and sub-pixel grey) takes each channel through its
// own word of the table's record.
TEST_F(KernelPixelPrograms, TheOnePartPassPacksAGreyLevelOrMapsEachChannel) {
  ASSERT_TRUE(LoadProgram(832, 0x437F8000, 0x003F01C0, 996));
  BindLut();
  uint32_t* lut = Lut();
  for (uint32_t j = 0; j < 4; ++j) {
    lut[4 * 800 + j] = 1023;    // 10-bit: level 800 (200 << 2), a grey record
    lut[4 * 3200 + j] = 0xABC;  // 12-bit: level 3200 (200 << 4)
  }
  const uint32_t colour[3][4] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
  std::memcpy(lut + 4 * 200, colour[0], 16);
  std::memcpy(lut + 4 * 17, colour[1], 16);
  std::memcpy(lut + 4 * 99, colour[2], 16);
  struct Case {
    const char* name;
    uint32_t constants[8];
    float in[4];
    uint32_t out[3];  // red, green, blue in 8 bits
  } cases[] = {
      {"10-bit, no table", {0x42800000, 2, 3, 48, 0, 0, 0, 0}, {200 / 255.0f, 0.9f, 0.1f, 1}, {200, 200, 0}},
      {"10-bit through the table", {0x42800000, 2, 3, 48, 1, 0, 0, 0}, {200 / 255.0f, 0.9f, 0.1f, 1}, {255, 255, 51}},
      {"12-bit through the table", {0x41800000, 4, 15, 240, 1, 0, 0, 0}, {200 / 255.0f, 0.9f, 0.1f, 1}, {171, 171, 204}},
      {"third class, no table", {0x43800000, 0, 0, 0, 0, 0, 0, 1}, {200 / 255.0f, 17 / 255.0f, 99 / 255.0f, 0}, {200, 17, 99}},
      {"third class through the table", {0x43800000, 0, 0, 0, 1, 0, 0, 1}, {200 / 255.0f, 17 / 255.0f, 99 / 255.0f, 0}, {10, 50, 90}},
      {"third class, level 255", {0x43800000, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 1, 0.5f}, {255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPacked(c.constants, c.in, 4, c.out);
  }
}

// A picture for the passes that sample it themselves: 6 x 4 texels of
// format 28 (red, green, blue, alpha bytes) in a 16 KB aligned, unused
// stretch of the shader area, rows of 64 bytes, bound as texture 0 with
// sampler 0 (no filtering). Texel (x, y) has red 40 y + 10 x + 5, green
// 250 - red, blue 10 x and alpha 60 y + 50.
class SamplingPixelPrograms : public KernelPixelPrograms {
 protected:
  static uint8_t Red(uint32_t x, uint32_t y) { return static_cast<uint8_t>(40 * y + 10 * x + 5); }
  void BindPicture() {
    const uint32_t b = adapter()->gartBuffers.shaderBase + kShaderAreaOffset;
    const uint32_t at = (b + 0x20000 + 0x3FFF) & ~0x3FFFu;
    ASSERT_LT(at + 4 * 64 - b, kShaderAreaBytes);
    uint8_t* row = adapter()->gartBuffers.shaderArea + (at - b);
    for (uint32_t y = 0; y < 4; ++y, row += 64)
      for (uint32_t x = 0; x < 6; ++x) {
        const uint8_t texel[4] = {Red(x, y), static_cast<uint8_t>(250 - Red(x, y)), static_cast<uint8_t>(10 * x),
                                  static_cast<uint8_t>(60 * y + 50)};
        std::memcpy(row + 4 * x, texel, 4);
      }
    texture.view[0] = (at >> 14) | 28u << 20 | 2u << 27 | 1u << 31;
    texture.view[1] = 6 | 4u << 16;
    texture.view[3] = 1;
  }
};

// The interleaving pass (shader-area dword 2816, B + 0x2C00): the
// coordinate in r0-r1, the effect's sixteen words in constant buffer 0,
// the table as buffer t16. Pairs pack the levels of two neighbouring
// texels (left in red, right in green, their low bits in blue); thirds put
// three neighbouring grey levels into red, green and blue. Only the first
// channel of each texel counts.
TEST_F(SamplingPixelPrograms, TheInterleavePacksPairsOrThirdsOfNeighbouringTexels) {
  ASSERT_TRUE(LoadProgram(2816, 0x009C0E00, 0x00110200, 3090));
  ASSERT_NO_FATAL_FAILURE(BindPicture());
  BindLut();
  uint32_t* lut = Lut();
  const uint32_t entries[][2] = {{260, 0x2A7}, {300, 0x1F2}, {1040, 0xABC}, {1200, 0x123},
                                 {115, 200},   {125, 100},   {135, 50}};
  for (const auto& e : entries)
    for (uint32_t j = 0; j < 4; ++j) lut[4 * e[0] + j] = e[1];
  // The effect's words: 0-3 by type, 4-5 the masks, 6 thirds, 7 the table,
  // 8 the 8-bit input, 9-14 the steps, 15 the bias.
  constexpr uint32_t kTwelfth = 0x3DAAAAAB, kMinusTwelfth = 0xBDAAAAAB;  // +-1/12
  constexpr uint32_t kEighth = 0x3E000000, kMinusEighth = 0xBE000000;    // +-1/8
  constexpr uint32_t kSixth = 0x3E2AAAAB, kMinusSixth = 0xBE2AAAAB;  // +-1/6
  constexpr uint32_t kBias = 0x3B20902E;                             // 0.00245
  struct Case {
    const char* name;
    uint32_t constants[16];
    float u, v;
    uint32_t out[3];
  } cases[] = {
      // Texels 2 and 3 of row 1 (u 0.5 -+ 1/12: half a texel of six): 65 and 75.
      {"10-bit pair, no table", {0x42800000, 2, 8, 2, 15, 240, 0, 0, 0, 0, 0, 0, kTwelfth, kMinusTwelfth, 0, kBias},
       0.5f, 0.375f, {65, 75, 0}},
      {"10-bit pair through the table", {0x42800000, 2, 8, 2, 15, 240, 0, 1, 0, 0, 0, 0, kTwelfth, kMinusTwelfth, 0, kBias},
       0.5f, 0.375f, {169, 124, 35}},
      {"12-bit pair through the table", {0x41800000, 4, 12, 0, 15, 240, 0, 1, 0, 0, 0, 0, kTwelfth, kMinusTwelfth, 0, kBias},
       0.5f, 0.375f, {171, 18, 60}},
      // Orientation 1: the steps in words 9, 10 run down the column: rows 1
      // and 2 of column 1 (v 0.5 -+ 1/8), 55 and 95.
      {"pair down the column", {0x42800000, 2, 8, 2, 15, 240, 0, 0, 0, kEighth, kMinusEighth, 0, 0, 0, 0, kBias},
       0.25f, 0.5f, {55, 95, 0}},
      // Orientation 2: no steps, both levels from the texel at the coordinate.
      {"pair without steps", {0x42800000, 2, 8, 2, 15, 240, 0, 0, 0, 0, 0, 0, 0, 0, 0, kBias}, 0.25f, 0.375f,
       {55, 55, 0}},
      // Texels 3, 4, 5 of row 2 (u 0.75 and +-1/6): 115, 125, 135.
      {"thirds, no table", {0x43800000, 0, 4, 4, 15, 240, 1, 0, 0, 0, 0, 0, kSixth, kMinusSixth, 0, kBias}, 0.75f,
       0.625f, {115, 125, 135}},
      {"thirds through the table", {0x43800000, 0, 4, 4, 15, 240, 1, 1, 0, 0, 0, 0, kSixth, kMinusSixth, 0, kBias},
       0.75f, 0.625f, {200, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(constants.get(), c.constants, sizeof(c.constants));
    const float in[2] = {c.u, c.v};
    Run(in, 2);
    for (uint32_t j = 0; j < 3; ++j) EXPECT_NEAR(Out(j), c.out[j] / 255.0f, 1e-6f) << j;
    EXPECT_EQ(Out(3), 1.0f);
  }
}

// The pass with four outputs (shader-area dword 1280, B + 0x1400): the
// coordinate over the whole picture in r0-r1; targets 0 to 3 (registers
// 4, 3, 2 and 0, as the pass's export word names them) take the texel of
// the top-left, top-right, bottom-left and bottom-right quarter at the
// same place in each quarter, all four channels as they are.
TEST_F(SamplingPixelPrograms, TheFourOutputPassGivesEachTargetOneQuarter) {
  ASSERT_TRUE(LoadProgram(1280, 0x3F000000, 0x003F0540, 1418));
  ASSERT_NO_FATAL_FAILURE(BindPicture());
  struct Case {
    float u, v;
    uint32_t texels[4][2];  // (x, y) of targets 0-3
  } cases[] = {
      {1 / 6.0f, 0.25f, {{0, 0}, {3, 0}, {0, 2}, {3, 2}}},
      {5 / 6.0f, 0.75f, {{2, 1}, {5, 1}, {2, 3}, {5, 3}}},
  };
  const uint32_t registers[4] = {16, 12, 8, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
    const float in[2] = {c.u, c.v};
    Run(in, 2);
    for (uint32_t t = 0; t < 4; ++t) {
      const uint32_t x = c.texels[t][0], y = c.texels[t][1];
      const uint32_t want[4] = {Red(x, y), 250u - Red(x, y), 10 * x, 60 * y + 50};
      for (uint32_t j = 0; j < 4; ++j)
        EXPECT_NEAR(Out(registers[t] + j), want[j] / 255.0f, 1e-6f) << "target " << t << " channel " << j;
    }
  }
}

}  // namespace
