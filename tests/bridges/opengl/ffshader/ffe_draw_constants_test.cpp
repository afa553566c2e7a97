// The fixed-function constants a draw sends for its attributes without an
// array, and the full resend for a context new on the chip.
#include "ffshader/ffe_draw_constants.h"

#include <gtest/gtest.h>

#include <cstring>

#include "context/gl_context.h"
#include "ffe_test_context.h"
#include "ffshader/ffe_pixel_cache.h"
#include "hw/device/hw_context.h"

namespace zticd {
namespace {

class FfeDrawConstantsTest : public FfeContextFixture {
 protected:
  void clearConstants() {
    std::memset(hw_->vertexConstantFile, 0, sizeof hw_->vertexConstantFile);
    std::memset(hw_->vertexConstantBufferDirty, 0, sizeof hw_->vertexConstantBufferDirty);
  }
  bool dirty(uint32_t r) const { return hw_->vertexConstantBufferDirty[r >> 4] >> (r & 15) & 1u; }
};

TEST_F(FfeDrawConstantsTest, EachAttributeWithoutAnArrayGoesToItsConstant) {
  const float normal[4] = {0.5f, -1.0f, 0.25f, 9.0f};
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  const float secondary[4] = {1.0f, 0.0f, 0.5f, 0.0f};
  const float coord1[4] = {2.0f, 3.0f, 4.0f, 5.0f};
  std::memcpy(gc_->currentNormal, normal, 12);
  std::memcpy(gc_->currentColor, colour, 16);
  std::memcpy(gc_->currentSecondaryColor, secondary, 16);
  std::memcpy(gc_->currentTexCoords[1], coord1, 16);
  struct Case {
    const char* what;
    uint32_t pipeline, mask;
    uint32_t reg;          // the constant written, 0: none
    uint32_t words[4];     // its value
  } const cases[] = {
      {"normal: xyz only", 0, 0x4, 237, {0x3F000000u, 0xBF800000u, 0x3E800000u, 0}},
      {"primary colour", 0, 0x8, 238, {0x3E800000u, 0x3F000000u, 0x3F400000u, 0x3F800000u}},
      {"secondary colour", 0, 0x10, 239, {0x3F800000u, 0, 0x3F000000u, 0}},
      {"texture coordinates of unit 1", 0, 0x200, 241, {0x40000000u, 0x40400000u, 0x40800000u, 0x40A00000u}},
      {"a generic attribute too: a stream carries them", 0, 0x10008, 0, {}},
      {"the position too: a stream carries them", 0, 0x9, 0, {}},
      {"an ARB vertex program reads a stream", 2, 0x8, 0, {}},
      {"nothing without an array", 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearConstants();
    hw_->dirty.vertexStageDirty = 0;
    hw_->vertexPipelineMode = c.pipeline;
    gc_->drawDescription.constantMask = c.mask;
    ffeApplyDirtyStateGroups(gc_);
    // A written constant is sent with the draw: bit 0x10 of the vertex
    // stage's dirty word.
    EXPECT_EQ(hw_->dirty.vertexStageDirty, c.reg ? 0x10u : 0u);
    for (uint32_t r = 237; r < 244; ++r) {
      const bool written = r == c.reg;
      EXPECT_EQ(dirty(r), written) << r;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(hw_->vertexConstantFile[r][i], written ? c.words[i] : 0u) << r << "." << i;
    }
  }
}

TEST_F(FfeDrawConstantsTest, AContextNewOnTheChipSendsEveryConstantAgain) {
  ASSERT_TRUE(ffeInitFragmentState(gc_, hw_));
  ffeUploadFragmentConstants(hw_);
  std::memset(hw_->vertexConstantBufferDirty, 0, sizeof hw_->vertexConstantBufferDirty);
  std::memset(hw_->pixelConstantDirty, 0, sizeof hw_->pixelConstantDirty);
  hw_->dirty.pixelStageDirty = 0;
  hw_->dirty.vertexStageDirty = 0;
  hw_->vertexConstantFile[18][1] = 0;
  ffeSetupChipConstants(gc_);
  EXPECT_TRUE(dirty(18));
  EXPECT_EQ(hw_->dirty.vertexStageDirty, 0x10u);
  EXPECT_EQ(hw_->vertexConstantFile[18][1], 0x3F000000u) << "the literals (0, 0.5, 1, -1) again";
  EXPECT_EQ(hw_->pixelConstantDirty[0], 0xFFFu) << "c0-c11";
  EXPECT_EQ(hw_->pixelConstantDirty[1], 0u);
  EXPECT_EQ(hw_->dirty.pixelStageDirty, 0x10u);
  ffeFreeFragmentState(gc_, hw_);

  // Without the records (a context whose creation could not make them)
  // nothing is written.
  FfeVertexState saved = hw_->ffeVertex;
  hw_->ffeVertex.constants = nullptr;
  hw_->ffeFragment.constantFile = nullptr;
  std::memset(hw_->vertexConstantBufferDirty, 0, sizeof hw_->vertexConstantBufferDirty);
  hw_->dirty.pixelStageDirty = 0;
  ffeSetupChipConstants(gc_);
  gc_->drawDescription.constantMask = 0x8;
  ffeApplyDirtyStateGroups(gc_);
  EXPECT_FALSE(dirty(18));
  EXPECT_FALSE(dirty(238));
  EXPECT_EQ(hw_->dirty.pixelStageDirty, 0u);
  hw_->ffeVertex = saved;
}

// Writes that go to the discard file while another vertex pipeline is in
// force send nothing; the context's own file, dirty in any of its 16 words,
// is sent.
TEST_F(FfeDrawConstantsTest, OnlyTheContextsOwnFileIsMarkedForSending) {
  uint16_t discardDirty[16] = {};
  uint16_t* own = hw_->ffeVertex.constantDirty;
  struct Case {
    const char* what;
    bool discard;
    uint32_t word;  // the dirty word set, 16: none
    uint32_t want;
  } const cases[] = {
      {"register 0", false, 0, 0x10u},
      {"register 255", false, 15, 0x10u},
      {"nothing dirty", false, 16, 0u},
      {"the discard file", true, 15, 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearConstants();
    hw_->dirty.vertexStageDirty = 0;
    hw_->ffeVertex.constantDirty = c.discard ? discardDirty : own;
    if (c.word < 16) hw_->vertexConstantBufferDirty[c.word] = c.word == 0 ? 0x1 : 0x8000;
    ffeMarkVertexConstantsWritten(hw_);
    EXPECT_EQ(hw_->dirty.vertexStageDirty, c.want);
  }
  hw_->ffeVertex.constantDirty = own;
}

}  // namespace
}  // namespace zticd
