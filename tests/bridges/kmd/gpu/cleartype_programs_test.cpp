// The two ClearType blend programs of the shader area, run on the adapter's
// shader core as the engine runs them: read from the shader area at their
// GPU address, the constant buffers loaded as the blit's slots name them
// (the shader area's own tables with the colour words the blit writes, the
// gamma surface's row), the registers as the blit's two fetches leave them:
// the coverage texel in r0-r3, the target's texel in r4-r7. Both chip sets:
// the generic board and the chip-14 board, whose blit fetches nothing: its
// blend without a table samples the alpha surface (texture 0) and the target
// (texture 1) with sampler 0 at the coordinates of its two inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "adapter_control.h"
#include "gpu/gart_buffers.h"
#include "gpu_fixture.h"
#include "shader_core.h"

namespace {

using namespace ztplat;

uint32_t Bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Two texels of the target (red, green, blue, alpha).
const uint8_t kTarget[2][4] = {{0x35, 0x9A, 0xEF, 0x5C}, {0x00, 0x40, 0xFF, 0x80}};

// Board: false the generic default board, true the chip-14 board.
class ClearTypeProgram : public GpuAdapterTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      AdapterBoard board = adapterDefaultBoard();
      board.deviceId = 0x6122;
      dxgkUnloadDriver();
      removeBoards();
      ntosReset();
      own_ = adapterCreate(board);
      ASSERT_NE(own_, nullptr);
      ownBoard_ = true;
    }
    GpuAdapterTest::SetUp();
    ASSERT_EQ(adapter()->genericChipId, GetParam() ? 14u : 13u);
    area = reinterpret_cast<uint32_t*>(adapter()->gartBuffers.shaderArea);
    ASSERT_NE(area, nullptr);
  }
  void TearDown() override {
    GpuAdapterTest::TearDown();
    if (own_) adapterDestroy(own_);
  }
  ZtAdapter* hw() { return own_ ? own_ : adapterDefault(); }
  // The program at B + byteOffset.
  void Load(uint32_t byteOffset) {
    ShaderFault fault;
    const uint64_t address = adapter()->gartBuffers.shaderBase + kShaderAreaOffset + byteOffset;
    ASSERT_TRUE(adapterLoadShader(hw(), address, kShaderScalar, program.get(), &fault)) << fault.text;
  }
  // Constant slot `slot` loaded as the engine loads it: 256 bytes.
  void Slot(uint32_t slot, const void* bytes) { std::memcpy(&constants[64 * slot], bytes, 256); }
  // Chip 14's textures: 2 x 1 linear views of format 28 in an unused,
  // 16 KB aligned stretch of the shader area, the alpha surface (texture 0)
  // and the target (texture 1), each with the pixel's texel on the right
  // and another on the left; sampler 0 without filtering.
  void BindTexels(uint32_t texel, const uint8_t (&coverage)[3]) {
    const uint32_t b = adapter()->gartBuffers.shaderBase + kShaderAreaOffset;
    const uint32_t at = (b + 0x20000 + 0x3FFF) & ~0x3FFFu;
    ASSERT_LT(at + 0x4000 + 64 - b, kShaderAreaBytes);
    const uint8_t cover[8] = {0x11, 0x22, 0x33, 0, coverage[0], coverage[1], coverage[2], 0};
    std::memcpy(adapter()->gartBuffers.shaderArea + (at - b), cover, 8);
    std::memcpy(adapter()->gartBuffers.shaderArea + (at + 0x4000 - b), kTarget[1 - texel], 4);
    std::memcpy(adapter()->gartBuffers.shaderArea + (at + 0x4000 + 4 - b), kTarget[texel], 4);
    for (uint32_t t = 0; t < 2; ++t) {
      textures[t].view[0] = ((at + 0x4000 * t) >> 14) | 28u << 20 | 2u << 27 | 1u << 31;
      textures[t].view[1] = 2 | 1u << 16;
      textures[t].view[3] = 1;
    }
    inv->textures = textures;
    inv->textureCount = 2;
    inv->samplers = &sampler;
    inv->samplerCount = 1;
  }
  // One pixel: the target texel `texel`, the coverage bytes (red, green,
  // blue) of the alpha surface's texel; `samples`: chip 14's program, which
  // samples them at the coordinates in r0-r1 and r4-r5.
  void Run(uint32_t texel, const uint8_t (&coverage)[3], bool samples = false) {
    inv = std::make_unique<ShaderInvocation>();
    shaderResetPredicates(inv.get());
    inv->constants = constants.get();
    if (samples) {
      ASSERT_NO_FATAL_FAILURE(BindTexels(texel, coverage));
      // The right texels: the source's pair in r0-r1, the target's in r4-r5.
      const float at[6] = {0.75f, 0.5f, 0, 0, 0.75f, 0.5f};
      std::memcpy(inv->general, at, sizeof(at));
      ShaderFault fault;
      ASSERT_TRUE(adapterRunShader(hw(), *program, inv.get(), &fault)) << fault.text;
      return;
    }
    // r0-r3: the coverage texel (an alpha byte of 0); r4-r7: the target's.
    const float in[8] = {coverage[0] / 255.0f,     coverage[1] / 255.0f,     coverage[2] / 255.0f,
                         0.0f,                     kTarget[texel][0] / 255.0f, kTarget[texel][1] / 255.0f,
                         kTarget[texel][2] / 255.0f, kTarget[texel][3] / 255.0f};
    std::memcpy(inv->general, in, sizeof(in));
    ShaderFault fault;
    ASSERT_TRUE(adapterRunShader(hw(), *program, inv.get(), &fault)) << fault.text;
  }
  float Out(uint32_t j) const {
    float f;
    std::memcpy(&f, &inv->general[j], 4);
    return f;
  }
  // Runs the pixel and checks its red, green and blue, and the target's
  // alpha kept.
  void Expect(uint32_t texel, const uint8_t (&coverage)[3], const float (&out)[3], bool samples = false) {
    SCOPED_TRACE(testing::Message() << "texel " << texel << " coverage " << +coverage[0] << " " << +coverage[1]
                                    << " " << +coverage[2]);
    ASSERT_NO_FATAL_FAILURE(Run(texel, coverage, samples));
    for (uint32_t j = 0; j < 3; ++j) EXPECT_NEAR(Out(j), out[j], 1e-6f) << j;
    EXPECT_EQ(Out(3), kTarget[texel][3] / 255.0f) << "the target's alpha";
  }

  ZtAdapter* own_ = nullptr;
  uint32_t* area = nullptr;
  ShaderTexture textures[2] = {};
  ShaderSampler sampler = {};
  std::unique_ptr<ShaderProgram> program = std::make_unique<ShaderProgram>();
  std::unique_ptr<ShaderInvocation> inv;
  std::unique_ptr<uint32_t[]> constants = std::make_unique<uint32_t[]>(kShaderRegisterWords);
};

INSTANTIATE_TEST_SUITE_P(Boards, ClearTypeProgram, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Chip14" : "Generic"; });

// Without a gamma table (B + 0x3600): the blit writes the colour 0xFFC81E64
// as red, green, blue, alpha / 255 into the table at B + 0x3500, constant
// slot 0. Each channel moves from the target towards the colour by its own
// coverage; the target's alpha stays.
TEST_P(ClearTypeProgram, WithoutAGammaTableEachChannelBlendsByItsCoverage) {
  const bool chip14 = GetParam();
  const uint32_t used = chip14 ? 46 : 34;  // chip 14's samples both textures
  EXPECT_EQ(area[3456 + used - 2], 0u);
  EXPECT_EQ(area[3456 + used - 1], 0x003E0048u) << "the end word closes the program";
  for (uint32_t i = 3456 + used; i < 3456 + 64; ++i) ASSERT_EQ(area[i], 0u) << i;
  ASSERT_NO_FATAL_FAILURE(Load(0x3600));
  const uint32_t colour[4] = {Bits(200 / 255.0f), Bits(30 / 255.0f), Bits(100 / 255.0f), Bits(1.0f)};
  std::memcpy(&area[3392], colour, sizeof(colour));
  Slot(0, &area[3392]);
  struct Case {
    uint32_t texel;
    uint8_t coverage[3];
    float out[3];
  } cases[] = {
      {0, {0, 0, 0}, {0.207843f, 0.603922f, 0.937255f}},  // the target
      {0, {255, 255, 255}, {0.784314f, 0.117647f, 0.392157f}},  // the colour
      {0, {128, 128, 128}, {0.497209f, 0.359831f, 0.663637f}},
      {0, {0, 255, 128}, {0.207843f, 0.117647f, 0.663637f}},
      {1, {128, 128, 128}, {0.393695f, 0.184052f, 0.694887f}},
      {1, {64, 192, 1}, {0.196847f, 0.150588f, 0.997616f}},
  };
  for (const Case& c : cases) Expect(c.texel, c.coverage, c.out, chip14);
}

// Through a gamma table (B + 0x3900): constant slot 0 holds the gamma
// surface's row at Gamma x 512 (the gamma, here round(255 (n/255)^2.2)),
// slot 1 the row's second half at + 256 (the inverse, round(255
// (n/255)^(1/2.2))), slot 2 the table at B + 0x3400 with the colour 200, 30,
// 100 (corrected, unscaled) and the blend colour 0xE46496 / 255 the blit
// writes into it. A partly covered channel is the inverse of the blend of
// the colour with the target's gamma value; full coverage gives the blend
// colour, none the target.
TEST_P(ClearTypeProgram, ThroughAGammaTableTheTargetIsBlendedInCorrectedValues) {
  EXPECT_EQ(area[3648 + 734], 0u);
  EXPECT_EQ(area[3648 + 735], 0x003E0048u) << "the end word closes 736 of the 1014 dwords";
  for (uint32_t i = 3648 + 736; i < 3648 + 1014; ++i) ASSERT_EQ(area[i], 0u) << i;
  // The constants between the blit's words.
  const uint32_t table[24] = {0xFF,       0,  4, 0, 0xFF00,     8,          8,          4,
                              0xFF0000,   16, 3, 0, 0xFF000000, 24,         0,          0,
                              0x437F0000, 0x3F000000, 0x3B808081, 0x3F800000, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&area[3332], table, sizeof(table)), 0);
  ASSERT_NO_FATAL_FAILURE(Load(0x3900));
  uint8_t row[512];
  for (uint32_t n = 0; n < 256; ++n) {
    row[n] = static_cast<uint8_t>(255 * std::pow(n / 255.0, 2.2) + 0.5);
    row[256 + n] = static_cast<uint8_t>(255 * std::pow(n / 255.0, 1 / 2.2) + 0.5);
  }
  Slot(0, row);
  Slot(1, row + 256);
  const uint32_t colour[4] = {Bits(200.0f), Bits(30.0f), Bits(100.0f), Bits(255.0f)};
  const uint32_t blend[4] = {Bits(0xE4 / 255.0f), Bits(0x64 / 255.0f), Bits(0x96 / 255.0f), Bits(1.0f)};
  std::memcpy(&area[3328], colour, sizeof(colour));
  std::memcpy(&area[3328 + 28], blend, sizeof(blend));
  Slot(2, &area[3328]);
  // Outputs in 255ths. The texels' channels are the entries 53, 154, 239
  // (gamma 8, 84, 221) and 0, 64, 255 (gamma 0, 12, 255): every byte and
  // every word of a register.
  struct Case {
    uint32_t texel;
    uint8_t coverage[3];
    uint8_t out[3];
  } cases[] = {
      {0, {0, 0, 0}, {53, 154, 239}},       // the target
      {0, {255, 255, 255}, {228, 100, 150}},  // the blend colour
      {0, {128, 128, 128}, {170, 129, 206}},  // inverse of 104, 57, 160
      {0, {0, 255, 128}, {53, 100, 206}},
      {0, {64, 192, 1}, {128, 114, 239}},     // inverse of 56, 43, 221
      {1, {0, 0, 0}, {0, 64, 255}},
      {1, {128, 128, 128}, {167, 82, 216}},   // inverse of 100, 21, 177
      {1, {64, 192, 1}, {122, 90, 255}},      // inverse of 50, 26, 254
  };
  for (const Case& c : cases) {
    const float out[3] = {c.out[0] / 255.0f, c.out[1] / 255.0f, c.out[2] / 255.0f};
    Expect(c.texel, c.coverage, out);
  }
}

}  // namespace
