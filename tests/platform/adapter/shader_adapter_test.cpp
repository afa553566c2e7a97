// The shader core on an adapter: a program in the adapter's local memory is
// read through the engine, samples a texture there, and a word the core
// cannot run stops the engine with a status line naming the word and its
// GPU address.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "adapter_control.h"
#include "ntos_control.h"
#include "shader_core.h"

using namespace ztplat;

namespace {

constexpr uint32_t kProgram = 0x300000;
constexpr uint32_t kTexture = 0x340000;  // descriptor address field 0xD0

class ShaderOnAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    a_ = adapterCreate(adapterDefaultBoard());
    ASSERT_NE(a_, nullptr);
  }
  // The front end's decode read no register outside the kept decode's
  // ranges (debug builds count them).
  void TearDown() override {
    uint32_t first = 0;
    EXPECT_EQ(adapterFrontStrayReads(a_, &first), 0u) << "first " << (first >> 8) << ":" << (first & 0xFF);
    adapterDestroy(a_);
  }
  void put(uint32_t offset, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      std::memcpy(adapterVideoMemory(a_) + offset, &w, 4);
      offset += 4;
    }
  }
  ZtAdapter* a_ = nullptr;
  std::unique_ptr<ShaderProgram> program_ = std::make_unique<ShaderProgram>();
  std::unique_ptr<ShaderInvocation> inv_ = std::make_unique<ShaderInvocation>();
  ShaderFault fault_;
};

TEST_F(ShaderOnAdapter, AProgramInLocalMemorySamplesATextureThere) {
  // add r5, r1, r2; sample r8.xyzw from r0 through texture 0, sampler 0; end.
  put(kProgram, {0x00080A01, 0x00110280, 0x00000200, 0x603F8400, 0x00000000, 0x003E0048});
  put(kTexture + 4, {0x80604020});  // texel (1, 0) of a tiled 4x4 RGBA8 texture
  ASSERT_TRUE(adapterLoadShader(a_, kProgram, kShaderScalar, program_.get(), &fault_)) << fault_.text;
  EXPECT_EQ(program_->count, 3u);
  ShaderTexture texture = {{0x11C000D0, 0x00040004, 0, 0}};
  ShaderSampler sampler = {};
  inv_->textures = &texture;
  inv_->textureCount = 1;
  inv_->samplers = &sampler;
  inv_->samplerCount = 1;
  shaderResetPredicates(inv_.get());
  inv_->general[0] = 0x3EC00000;  // u = 0.375
  inv_->general[1] = 0x3E000000;  // v = 0.125
  inv_->general[2] = 0x3F800000;  // z, and r2 of the add
  ASSERT_TRUE(adapterRunShader(a_, *program_, inv_.get(), &fault_)) << fault_.text;
  float red;
  std::memcpy(&red, &inv_->general[8], 4);
  EXPECT_FLOAT_EQ(red, 32.0f / 255.0f);
  std::memcpy(&red, &inv_->general[11], 4);
  EXPECT_FLOAT_EQ(red, 128.0f / 255.0f);
  EXPECT_EQ(inv_->general[5], 0x3F900000u);  // 0.125 + 1.0
  EXPECT_EQ(adapterEngineStatus(a_), 0u);
}

TEST_F(ShaderOnAdapter, AWordItCannotRunStopsTheEngineWithItsLine) {
  put(kProgram, {0x00080A01, 0x00110280, 0x00000000, 0x00040000, 0x00000000, 0x003E0048});
  EXPECT_FALSE(adapterLoadShader(a_, kProgram, kShaderScalar, program_.get(), &fault_));
  std::string text;
  EXPECT_EQ(adapterEngineStatus(a_, &text), 6u);
  EXPECT_EQ(text, "shader core: cannot interpret word 0x0004000000000000 at 0x300008");
}

TEST_F(ShaderOnAdapter, AProgramRunningOffMappedMemoryStopsTheEngine) {
  uint64_t end = adapterVideoMemorySize(a_);
  put(static_cast<uint32_t>(end - 8), {0x00080A01, 0x00110280});
  EXPECT_FALSE(adapterLoadShader(a_, end - 8, kShaderScalar, program_.get(), &fault_));
  std::string text;
  EXPECT_EQ(adapterEngineStatus(a_, &text), 6u);
  char expected[96];
  snprintf(expected, sizeof(expected), "shader core: word at 0x%llx is not mapped", static_cast<unsigned long long>(end));
  EXPECT_EQ(text, expected);
}

}  // namespace
