// The draw's flags in the stage-linkage key and in the stages' variant
// keys: the linkage key's "points are drawn" flag and the vertex and pixel
// control bits the variant selection reads.
#include "hw/programs/hw_linkage_key.h"

#include <gtest/gtest.h>

#include <cstring>

#include "compiler/driver/sc_shader_object.h"
#include "compiler/driver/sc_shader_stage.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_dirty_state.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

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

// The two-sided colour flag (0x4) follows GL_LIGHT_MODEL_TWO_SIDE with
// the fixed-function pipeline and GL_VERTEX_PROGRAM_TWO_SIDE with a
// program, as the dirty mapping gives them; the other flags stay.
TEST_F(HwLinkageKeyTest, TheTwoSidedFlagFollowsTheTwoSidedColourState) {
  struct Case {
    const char* what;
    bool program;
    uint8_t lightModelTwoSide, programTwoSide;
    uint16_t flags;
  } const cases[] = {
      {"fixed function, one-sided", false, 0, 1, 0x203},
      {"fixed function, two-sided lighting", false, 1, 0, 0x207},
      {"program, two-sided", true, 0, 1, 0x207},
      {"program, one-sided", true, 1, 0, 0x203},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setKeyFlags(0x203);
    hw_->variantKey.shading = 0;
    hw_->vertexPipelineMode = c.program ? kHwPipelineArbProgram : kHwPipelineFixed;
    gc_->lighting.twoSide = c.lightModelTwoSide;
    gc_->enables.vertexProgramTwoSide = c.programTwoSide;
    hwMapLightingState(gc_, hw_, 0x10);
    hwMapProgramState(gc_, hw_, 0x4);
    EXPECT_EQ(hwUpdateLinkageKeyFlags(hw_), c.flags != 0x203 ? 1u : 0u);
    EXPECT_EQ(keyFlags(), c.flags);
    EXPECT_EQ(hwUpdateLinkageKeyFlags(hw_), 0u);
  }
  hw_->vertexPipelineMode = kHwPipelineFixed;
}

// Vertex bits 0-5 (clip planes) and 6 (points) and the pixel bits the
// discards and the fog read reach the applied keys' flag words (vertex bit
// 11 and pixel bit 19 do not); a stage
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
  hw_->vertexStageControl.word = 0x87F;
  // Pixel bits 0 (points), 5 (line stipple), 17 (polygon stipple), 18
  // (smooth points) and 21 (depth fog) are taken, bit 19 is not; key bit 1
  // keeps its value.
  hw_->pixelStageControl.word = 0x2E0021;
  EXPECT_EQ(hwApplyStageControls(hw_), 5u);
  EXPECT_EQ(v, 0x17Fu);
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

// Planes transformed again (constantReemit bits 1-6) send the vertex stage
// through its finalisation with an unchanged key, so that the reused
// variant takes the new equations; the bits are cleared, the point-size
// bit 0 is left; a second call changes nothing.
TEST_F(HwLinkageKeyTest, NewPlaneEquationsRefinaliseTheVertexStage) {
  HwShader vertex = {};
  hw_->drawStages.vertex.bound = &vertex;
  hwApplyStageControls(hw_);
  vertex.linkageChanged = 0;
  const uint32_t key = hw_->shaderStages[0].tail.vertex.appliedKey[0];
  for (uint8_t planes : {0x02, 0x40, 0x7E}) {
    hw_->dirty.constantReemit = static_cast<uint8_t>(planes | 1);
    EXPECT_EQ(hwApplyStageControls(hw_), 1u) << int(planes);
    EXPECT_EQ(vertex.linkageChanged, 1) << int(planes);
    EXPECT_EQ(hw_->dirty.constantReemit, 1) << int(planes);
    EXPECT_EQ(hw_->shaderStages[0].tail.vertex.appliedKey[0], key);
    vertex.linkageChanged = 0;
    EXPECT_EQ(hwApplyStageControls(hw_), 0u);
    EXPECT_EQ(vertex.linkageChanged, 0);
  }
  hw_->drawStages.vertex.bound = nullptr;
}

}  // namespace
}  // namespace zticd
