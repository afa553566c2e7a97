// The colour-keyed copy of the present on the chip's shader core: a keyed
// Present3D builds its blit program, whose memory writes put the key's
// words into the key program of the shader area; the program the blit
// names then runs for one pixel at a time with the source's texel in
// r0-r3. The key's colour and colours within the tolerance are discarded,
// a colour one step from the key is copied as it is; on chip 14 the same,
// with the key's words two dwords later.
#include <dxgk/dxgk_present.h>

#include <cstring>
#include <memory>
#include <vector>

#include "adapter_control.h"
#include "gpu/engine_2d.h"
#include "gpu/gart_buffers.h"
#include "gpu/render_patch.h"
#include "gpu_fixture.h"
#include "shader_core.h"

namespace {

using namespace ztplat;

KmdAllocation surface(uint32_t format, uint32_t bpp, uint32_t width, uint32_t height) {
  KmdAllocation a{};
  a.format = format;
  a.bitsPerElement = bpp;
  a.width = width;
  a.height = height;
  a.pitch = width * bpp / 8;
  a.alignedHeight = height;
  a.size = a.pitch * height;
  return a;
}

struct Texel {
  const char* name;
  float rgba[4];
  bool discarded;
};

struct KeyRow {
  const char* name;
  uint32_t format, bpp, colour;
  std::vector<Texel> texels;
};

const float kStep8 = 1.0f / 255.0f;

// Keys and texels by source format: 80 and 81 with 8-bit channels, 82 as
// 5-6-5 and 61 with its one channel (the others do not count).
const std::vector<KeyRow>& keyRows() {
  static const std::vector<KeyRow> rows = {
      {"ARGB",
       80,
       32,
       0xFF336699,
       {{"the key", {0x33 * kStep8, 0x66 * kStep8, 0x99 * kStep8, 1.0f}, true},
        {"within the tolerance", {0x33 * kStep8 + 0.001f, 0x66 * kStep8 - 0.001f, 0x99 * kStep8 + 0.001f, 0.5f}, true},
        {"red one step off", {0x34 * kStep8, 0x66 * kStep8, 0x99 * kStep8, 1.0f}, false},
        {"green one step off", {0x33 * kStep8, 0x65 * kStep8, 0x99 * kStep8, 1.0f}, false},
        {"blue one step off", {0x33 * kStep8, 0x66 * kStep8, 0x9A * kStep8, 1.0f}, false},
        {"black", {0.0f, 0.0f, 0.0f, 1.0f}, false}}},
      {"XRGB: white, alpha not compared",
       81,
       32,
       0x00FFFFFF,
       {{"the key", {1.0f, 1.0f, 1.0f, 0.0f}, true},
        {"blue one step off", {1.0f, 1.0f, 254 * kStep8, 0.0f}, false},
        {"green one step off", {1.0f, 254 * kStep8, 1.0f, 1.0f}, false}}},
      {"5:6:5 half grey",
       82,
       16,
       0x7BEF,  // red 15 of 31, green 31 of 63, blue 15 of 31
       {{"the key", {15.0f / 31, 31.0f / 63, 15.0f / 31, 1.0f}, true},
        {"within the tolerance", {15.0f / 31 - 0.005f, 31.0f / 63 + 0.005f, 15.0f / 31 + 0.005f, 1.0f}, true},
        {"red one step off", {16.0f / 31, 31.0f / 63, 15.0f / 31, 1.0f}, false},
        {"green one step off", {15.0f / 31, 32.0f / 63, 15.0f / 31, 1.0f}, false},
        {"blue one step off", {15.0f / 31, 31.0f / 63, 14.0f / 31, 1.0f}, false}}},
      {"index 0x33",
       61,
       8,
       0x33,
       {{"the key", {0x33 * kStep8, 0.0f, 0.0f, 1.0f}, true},
        {"the key's red, any green and blue", {0x33 * kStep8, 0.75f, 1.0f, 1.0f}, true},
        {"within the tolerance", {0x33 * kStep8 + 0.0004f, 0.0f, 0.0f, 1.0f}, true},
        {"one step up", {0x34 * kStep8, 0.0f, 0.0f, 1.0f}, false},
        {"one step down", {0x32 * kStep8, 0.0f, 0.0f, 1.0f}, false}}},
  };
  return rows;
}

class ColourKeyProgram : public GpuAdapterTest {
 protected:
  // Presents one keyed rectangle from a source of the row's format and
  // lets the engine store the blit's memory writes where they point.
  void PresentKeyed(const KeyRow& row) {
    device_.adapter = adapter();
    context_.device = &device_;
    source_ = surface(row.format, row.bpp, 64, 32);
    target_ = surface(80, 32, 256, 128);
    list_[1].hDeviceSpecificAllocation = &source_;
    list_[2].hDeviceSpecificAllocation = &target_;
    dma_.assign(4096, 0);
    patches_.assign(16, D3DDDI_PATCHLOCATIONLIST{});
    args_ = DXGKARG_PRESENT{};
    args_.pDmaBuffer = dma_.data();
    args_.DmaSize = static_cast<UINT>(dma_.size() * 4);
    args_.pAllocationList = list_;
    args_.AllocationListSize = 3;
    args_.pPatchLocationListOut = patches_.data();
    args_.PatchLocationListOutSize = static_cast<UINT>(patches_.size());
    args_.pDmaBufferPrivateData = private_;
    args_.DmaBufferPrivateDataSize = sizeof(private_);
    args_.Flags = DXGK_PRESENT_BLT | DXGK_PRESENT_SRCCOLORKEY;
    args_.Color = row.colour;
    args_.DstRect = RECT{0, 0, 64, 32};
    args_.SrcRect = RECT{0, 0, 64, 32};
    ASSERT_EQ(ZtGPresent3D_mrd(&context_, &args_, reinterpret_cast<uint8_t*>(dma_.data())), STATUS_SUCCESS);
    // The memory writes of the colour area: header (dwords - 1 in its low
    // half), the GPU address, the data.
    const uint64_t program = dma_[136];
    ASSERT_EQ(program, b() + 0x300) << "the keyed copy's program";
    for (uint32_t at : {36u, 46u, 52u}) {
      const uint32_t dwords = (dma_[at] & 0xFFFF) + 1;
      ASSERT_EQ(dma_[at] & 0xFFFF0000u, 0x41440000u) << at;
      ASSERT_GE(dma_[at + 1], program) << at;
      ASSERT_LE(dma_[at + 1] + 4 * dwords, program + 272) << "inside the program's 68 dwords";
      ASSERT_TRUE(adapterGpuWrite(hw(), dma_[at + 1], &dma_[at + 2], 4 * dwords)) << at;
    }
    ShaderFault fault;
    ASSERT_TRUE(adapterLoadShader(hw(), program, kShaderScalar, program_.get(), &fault)) << fault.text;
  }
  // Runs the loaded program for one live pixel whose texel is in r0-r3.
  void CheckTexels(const KeyRow& row) {
    for (const Texel& t : row.texels) {
      SCOPED_TRACE(t.name);
      auto inv = std::make_unique<ShaderInvocation>();
      shaderResetPredicates(inv.get());
      std::memcpy(inv->general, t.rgba, sizeof(t.rgba));
      ShaderFault fault;
      ASSERT_TRUE(adapterRunShader(hw(), *program_, inv.get(), &fault)) << fault.text;
      EXPECT_EQ(inv->killed, t.discarded);
      if (t.discarded) continue;
      EXPECT_EQ(std::memcmp(inv->general, t.rgba, sizeof(t.rgba)), 0) << "the texel copied as it is";
    }
  }
  // The key program in the shader area before any keyed blit: the words
  // a keyed blit writes, `k` dwords into the program, with their values
  // before the first key (key 0, factors 1.0, a tolerance of 0x3B400000).
  void CheckUnkeyedWords(uint32_t k) {
    const uint32_t* area = reinterpret_cast<const uint32_t*>(adapter()->gartBuffers.shaderArea);
    ASSERT_NE(area, nullptr);
    const uint32_t* program = area + 192;
    struct Words {
      uint32_t dword;
      std::vector<uint32_t> words;
    } rows[] = {
        {0, {0, 0x3F04C0, 0, 0x3F0540, 0, 0x3F05C0, 3, 0x3E0078}},
        {26, {0x3F800000, 0x3F0540, 0x3F800000, 0x3F0440}},
        {38, {0x3B400000, 0x3F04C0}},
    };
    for (const Words& r : rows)
      EXPECT_EQ(std::vector<uint32_t>(program + r.dword + k, program + r.dword + k + r.words.size()), r.words)
          << r.dword + k;
  }
  virtual ZtAdapter* hw() { return adapterDefault(); }
  uint32_t b() { return adapter()->gartBuffers.shaderBase + 0x10000; }

  KmdDevice device_{};
  KmdContext context_{};
  KmdAllocation source_{}, target_{};
  DXGK_ALLOCATIONLIST list_[3]{};
  std::vector<uint32_t> dma_;
  std::vector<D3DDDI_PATCHLOCATIONLIST> patches_;
  alignas(8) uint8_t private_[sizeof(DmaBufferPrivateData)]{};
  DXGKARG_PRESENT args_{};
  std::unique_ptr<ShaderProgram> program_ = std::make_unique<ShaderProgram>();
};

TEST_F(ColourKeyProgram, TheKeyAndColoursWithinTheToleranceAreDiscarded) {
  ASSERT_EQ(adapter()->genericChipId, 13u);
  CheckUnkeyedWords(0);
  for (const KeyRow& row : keyRows()) {
    SCOPED_TRACE(row.name);
    PresentKeyed(row);
    EXPECT_EQ(dma_[37], b() + 0x300);
    CheckTexels(row);
  }
}

// A present with another key after the first: the program takes the new
// key's words and no longer discards the old key.
TEST_F(ColourKeyProgram, TheNextKeyReplacesTheLast) {
  const KeyRow& grey = keyRows()[2];
  const KeyRow& index = keyRows()[3];
  PresentKeyed(grey);
  CheckTexels(grey);
  PresentKeyed(index);
  CheckTexels(index);
  KeyRow old = index;
  old.texels = {{"the 5:6:5 key", {15.0f / 31, 31.0f / 63, 15.0f / 31, 1.0f}, false}};
  CheckTexels(old);
}

class ColourKeyProgramChip14 : public ColourKeyProgram {
 protected:
  void SetUp() override {
    hw_ = plugOwnBoard(0x6122);
    ASSERT_NE(hw_, nullptr);
    GpuAdapterTest::SetUp();
  }
  void TearDown() override {
    GpuAdapterTest::TearDown();
    adapterDestroy(hw_);
  }
  ZtAdapter* hw() override { return hw_; }
  ZtAdapter* hw_ = nullptr;
};

TEST_F(ColourKeyProgramChip14, TheKeyLandsTwoDwordsLaterAndIsDiscarded) {
  ASSERT_EQ(adapter()->genericChipId, 14u);
  CheckUnkeyedWords(2);
  for (const KeyRow& row : keyRows()) {
    SCOPED_TRACE(row.name);
    PresentKeyed(row);
    EXPECT_EQ(dma_[37], b() + 0x308);
    EXPECT_EQ(dma_[47], b() + 0x370);
    EXPECT_EQ(dma_[53], b() + 0x3A0);
    CheckTexels(row);
  }
}

}  // namespace
