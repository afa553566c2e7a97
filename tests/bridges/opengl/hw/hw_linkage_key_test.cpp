// The draw's flags in the stage-linkage key and in the stages' variant
// keys: the linkage key's "points are drawn" flag and the vertex and pixel
// control bits the variant selection reads.
#include "hw/hw_linkage_key.h"

#include <gtest/gtest.h>

#include <cstring>

#include "compiler/sc_shader_object.h"
#include "compiler/sc_shader_stage.h"
#include "hw/hw_context.h"
#include "hw_state_fixture.h"

namespace zticd {
namespace {

class HwLinkageKeyTest : public HwStateFixture {
 protected:
  uint16_t keyFlags() const {
    uint16_t f = 0;
    std::memcpy(&f, hw_->contextRegisterBlock + 12, sizeof f);
    return f;
  }
  void setKeyFlags(uint16_t f) { std::memcpy(hw_->contextRegisterBlock + 12, &f, sizeof f); }
};

// Vertex control bit 6 sets and clears key flag 0x40 and leaves the other
// flags (0x203, as the chip layer lays the key out on family 0x40000); a
// repeat changes nothing.
TEST_F(HwLinkageKeyTest, ThePointsFlagFollowsTheVertexControlWord) {
  setKeyFlags(0x203);
  hw_->vertexStageControl.word = 0x40 | 0x3F;
  EXPECT_EQ(hwUpdateLinkageKeyFlags(hw_), 1u);
  EXPECT_EQ(keyFlags(), 0x243);
  EXPECT_EQ(hwUpdateLinkageKeyFlags(hw_), 0u);
  hw_->vertexStageControl.word = 0x3F;
  EXPECT_EQ(hwUpdateLinkageKeyFlags(hw_), 1u);
  EXPECT_EQ(keyFlags(), 0x203);
}

// Only vertex bit 6 and the pixel bits the discards and the fog read reach
// the applied keys' flag words (the clip-plane bits 0-5 do not); a stage
// whose key changed selects its variant again; the result names the
// stages (bit 0 vertex, bit 2 pixel).
TEST_F(HwLinkageKeyTest, TheControlBitsReachTheAppliedKeys) {
  HwShader vertex = {}, pixel = {};
  hw_->drawStages.vertex.bound = &vertex;
  hw_->drawStages.pixel.bound = &pixel;
  uint32_t& v = hw_->shaderStages[0].tail.vertex.appliedKey[0];
  uint32_t& p = hw_->shaderStages[2].tail.pixel.appliedKey[0];
  v = 0x100;
  p = 0x2;
  hw_->vertexStageControl.word = 0x7F;
  // Pixel bits 0 (points), 5 (line stipple), 17 (polygon stipple), 18
  // (smooth points) and 21 (depth fog) are taken, bit 19 is not; key bit 1
  // keeps its value.
  hw_->pixelStageControl.word = 0x2E0021;
  EXPECT_EQ(hwApplyStageControls(hw_), 5u);
  EXPECT_EQ(v, 0x140u);
  EXPECT_EQ(p, 0x260023u);
  EXPECT_EQ(vertex.linkageChanged, 1);
  EXPECT_EQ(pixel.linkageChanged, 1);
  vertex.linkageChanged = pixel.linkageChanged = 0;
  EXPECT_EQ(hwApplyStageControls(hw_), 0u);
  EXPECT_EQ(vertex.linkageChanged, 0);
  hw_->pixelStageControl.word = 0x1;
  EXPECT_EQ(hwApplyStageControls(hw_), 4u);
  EXPECT_EQ(p, 0x3u);
  EXPECT_EQ(vertex.linkageChanged, 0);
  EXPECT_EQ(pixel.linkageChanged, 1);
  // Without a bound shader the key still changes.
  hw_->drawStages.vertex.bound = nullptr;
  hw_->vertexStageControl.word = 0;
  EXPECT_EQ(hwApplyStageControls(hw_), 1u);
  EXPECT_EQ(v, 0x100u);
  hw_->drawStages.pixel.bound = nullptr;
}

}  // namespace
}  // namespace zticd
