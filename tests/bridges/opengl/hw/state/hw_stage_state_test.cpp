// The stage emitters: register images and program words, constant uploads
// in runs of registers, constant-buffer slots, constant-count resets, and
// the sampler and border-colour words of each stage.
#include "hw/state/hw_stage_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "cil/cil_resource.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "cil/os/os_hash_table.h"
#include "compiler/driver/sc_shader_object.h"
#include "hw/state/hw_emit_state.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;
using Names = std::vector<std::string>;

struct Ref {
  uint32_t driverId, slot, word, allocationOffset, flags;
  bool operator==(const Ref&) const = default;
};
std::vector<Ref> refs;
const uint32_t* refBase;
uint32_t recordReference(CmContext*, const CmReference* r) {
  refs.push_back({r->driverId, r->slot - cmSlotBase(r->driverId), static_cast<uint32_t>(r->location - refBase),
                  r->allocationOffset, r->flags});
  return 0;
}

class HwStageStateTest : public HwStateFixture {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    cm_ = static_cast<CmContext*>(std::calloc(1, sizeof(CmContext)));
    cm_->referenceAllocation = recordReference;
    hw_->cmContext = cm_;
    hw_->device.cmContext = cm_;
    constants_.addressWord = 0x40000;
    constants_.allocation = reinterpret_cast<SvcAllocation*>(&constants_);
    for (HwShaderState* s : {&vertex_, &geometry_, &pixel_}) {
      s->constantAllocation = &constants_;
      for (int32_t& u : s->samplerUnitMap) u = -1;
    }
    hw_->vertexShaderState = &vertex_;
    hw_->geometryShaderState = &geometry_;
    hw_->pixelShaderState = &pixel_;
    rewind();
  }
  void TearDown() override {
    std::free(cm_);
    HwStateFixture::TearDown();
  }
  void rewind() {
    std::memset(buffer_, 0, sizeof buffer_);
    hw_->cmdStart = hw_->cmdCursor = buffer_;
    refBase = buffer_;
    refs.clear();
    hwStateNeighbourCalls.clear();
  }
  // The pixel output packet's words 0x100 + i, the export table in word 4
  // and the export count in word 1; and those words as the mapping leaves
  // them with `tableWord` in word 4 and `exports` (at least 1) in word 1.
  void numberPacketWords() {
    for (uint32_t i = 0; i < 18; ++i) pixel_.outputPacket.words[i] = 0x100 + i;
    pixel_.outputPacket.exportTableWord = 4;
    pixel_.outputPacket.exportCountWord = 1;
  }
  static Words packetWith(uint32_t tableWord, uint32_t exports) {
    Words want;
    for (uint32_t i = 0; i < 18; ++i) want.push_back(0x100 + i);
    want[1] = 0x101 | (exports ? exports : 1) << 20;
    want[4] = tableWord;
    return want;
  }
  Words written() const { return Words(static_cast<const uint32_t*>(buffer_), static_cast<const uint32_t*>(hw_->cmdCursor)); }
  CmContext* cm_ = nullptr;
  CilAllocRecord constants_ = {};
  HwShaderState vertex_ = {}, geometry_ = {}, pixel_ = {};
  uint32_t buffer_[1024] = {};
};

// Constant file words 0xC0000000 + 4 * register + component (vertex) and
// 0xD0000000 + ... (pixel), so each uploaded run names its registers.
Words fileWords(uint32_t base, uint32_t reg, uint32_t count) {
  Words w;
  for (uint32_t i = 0; i < 4 * count; ++i) w.push_back(base + 4 * reg + i);
  return w;
}
Words cat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(HwStageStateTest, ConstantRegistersAreUploadedInRuns) {
  for (uint32_t r = 0; r < 256; ++r) {
    for (uint32_t i = 0; i < 4; ++i) {
      hw_->vertexConstantFile[r][i] = 0xC0000000u + 4 * r + i;
      hw_->pixelConstantFile[r][i] = 0xD0000000u + 4 * r + i;
    }
  }
  constexpr uint32_t kV = 0xC0000000u, kP = 0xD0000000u;
  // Vertex runs go as inline memory writes (header, address, data; the
  // address referenced with slot kind 100); pixel runs (kind 13) as a 2D
  // host-data blit into the line at 0x400C0 (slot kind 2).
  struct Case {
    const char* name;
    uint32_t stage;
    bool full;
    uint16_t used0, dirty0, used2, dirty2;
    uint16_t bindMask;
    Words want;
    std::vector<Ref> refs;
    uint32_t result;
  } const cases[] = {
      {"registers 3-5 and 9 of buffer 0", kHwStageVertex, false, 0xFFFF, 0x0238, 0xFFFF, 0, 0,
       cat({{0x4144000B, 0x40030}, fileWords(kV, 3, 3), {0x41440003, 0x40090}, fileWords(kV, 9, 1)}),
       {{100, 0, 1, 48, 1}, {100, 0, 15, 144, 1}}, 0x1},
      {"used registers limit the dirty ones", kHwStageVertex, false, 0x0030, 0x00F0, 0x0001, 0x0001, 0,
       cat({{0x41440007, 0x40040}, fileWords(kV, 4, 2), {0x41440003, 0x40200}, fileWords(kV, 32, 1)}),
       {{100, 0, 1, 64, 1}, {100, 0, 11, 512, 1}}, 0x5},
      {"full takes every used register and the bind mask", kHwStageVertex, true, 0x8001, 0, 0x0006, 0, 0x10,
       cat({{0x41440003, 0x40000}, fileWords(kV, 0, 1), {0x41440003, 0x400F0}, fileWords(kV, 15, 1),
            {0x41440007, 0x40210}, fileWords(kV, 33, 2)}),
       {{100, 0, 1, 0, 1}, {100, 0, 7, 240, 1}, {100, 0, 13, 528, 1}}, 0x15},
      {"pixel stage writes through group 13", kHwStagePixel, false, 0xFFFF, 0xC000, 0, 0, 0,
       cat({{0x25000424, 0, 0x25016830, 0x400C0, 0x00503FC0, 0x25006804, 0xFFFFFFFF, 0x11CC2600, 8, 0x2008,
             0x14000008},
            fileWords(kP, 14, 2), {0x25006804, 0xFFFFFFFF}}),
       {{2, 0, 3, 192, 1}}, 0x1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    HwShaderState& s = c.stage == kHwStagePixel ? pixel_ : vertex_;
    uint16_t* dirty = c.stage == kHwStagePixel ? hw_->pixelConstantBufferDirty : hw_->vertexConstantBufferDirty;
    s.constantBufferMask = 0x5;
    s.usedRegisters[0] = c.used0;
    s.usedRegisters[2] = c.used2;
    s.bindMask = c.bindMask;
    dirty[0] = c.dirty0;
    dirty[2] = c.dirty2;
    EXPECT_EQ(hwUploadStageConstants(hw_, c.stage, c.full), c.result);
    EXPECT_EQ(written(), c.want);
    EXPECT_EQ(refs, c.refs);
    if (c.result & 1) EXPECT_EQ(dirty[0], 0);
  }
  // No constants: nothing.
  rewind();
  vertex_.constantBufferMask = 0;
  EXPECT_EQ(hwUploadStageConstants(hw_, kHwStageVertex, true), 0u);
  EXPECT_EQ(written(), Words{});
  EXPECT_TRUE(refs.empty());
}

TEST_F(HwStageStateTest, ConstantBuffersAreCoveredInRunsAndGetTheirSlots) {
  // Each run's invalidation (unit 1 vertex, 10 pixel): the engine-5 wait and
  // flush, then one piece per 256-byte unit (the allocation's alignment
  // caps the pieces), each referenced at its address word.
  hwBindStageConstantBuffers(hw_, kHwStageVertex, 0xB);
  EXPECT_EQ(written(), (Words{0x55000008, 1, 0x55360004, 1, 0x18040000, 0x56002808, 0x40000, 0xFFFFFF00,
                              0x56002808, 0x40100, 0xFFFFFF00,  //
                              0x55000008, 1, 0x55360004, 1, 0x18040000, 0x56002808, 0x40300, 0xFFFFFF00,  //
                              0x25002A00, 0x40000, 0x25002A04, 0x40100, 0x25002A0C, 0x40300}));
  EXPECT_EQ(refs, (std::vector<Ref>{{62, 0, 6, 0, 0},
                                    {62, 0, 9, 256, 0},
                                    {62, 0, 17, 768, 0},
                                    {21, 0, 20, 0, 0},
                                    {21, 1, 22, 256, 0},
                                    {21, 3, 24, 768, 0}}));
  rewind();
  hwBindStageConstantBuffers(hw_, kHwStagePixel, 0x4);
  EXPECT_EQ(written(),
            (Words{0x55000008, 1, 0x55360004, 1, 0x18040000, 0x56003408, 0x40200, 0xFFFFFF00, 0x250034D8, 0x40200}));
  EXPECT_EQ(refs, (std::vector<Ref>{{62, 0, 6, 512, 0}, {36, 2, 9, 512, 0}}));
}

TEST_F(HwStageStateTest, ConstantCountsReset) {
  hwResetStageConstantCounts(hw_, kHwStageVertex);
  EXPECT_EQ(written(), (Words{0x25002991, 0xFF, 0xFFF, 0x25002995, 0xF, 0xFFF, 0x25002A41, 0, 0xF}));
  rewind();
  hwResetStageConstantCounts(hw_, kHwStagePixel);
  EXPECT_EQ(written(), (Words{0x25003481, 0xFF, 0xFFF, 0x25003511, 0, 0xF}));
}

TEST_F(HwStageStateTest, SamplerAndBorderWordsPerStage) {
  int view = 0;
  SamplerRecord& r5 = hw_->samplers[5];
  r5 = {};
  r5.clampToBorder = 1;
  const float border[4] = {0.5f, 0.25f, 1.0f, 0.0f};
  std::memcpy(r5.borderColor, border, sizeof border);
  r5.word0 = 0xFFFFFFFF;
  r5.word1 = 0x11;
  r5.word2 = 0x22;
  r5.word3 = 0x33;
  hw_->unitTextureView[5] = &view;
  struct Case {
    const char* name;
    uint32_t stage;
    uint32_t slot;
    uint64_t samplerDirty, borderDirty;
    bool viewBound;
    Words want;
  } const cases[] = {
      {"vertex slot 2 reads unit 5", kHwStageVertex, 2, 1u << 5, 1u << 5, true,
       {0x25033820, 0xFF2FFFFF, 0x11, 0x22, 0x33, 0x25033920, 0x3F000000, 0x3E800000, 0x3F800000, 0}},
      {"geometry slot 1", kHwStageGeometry, 1, 1u << 5, 0, true, {0x25033B10, 0xFF1FFFFF, 0x11, 0x22, 0x33}},
      {"geometry border, no texture bound", kHwStageGeometry, 1, 0, 1u << 5, false,
       {0x25033A10, 0, 0, 0, 0}},
      {"clean unit writes nothing", kHwStageVertex, 2, 1u << 4, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    HwShaderState& s = c.stage == kHwStageVertex ? vertex_ : geometry_;
    for (int32_t& u : s.samplerUnitMap) u = -1;
    s.samplerUnitMap[c.slot] = 5;
    hw_->unitTextureView[5] = c.viewBound ? &view : nullptr;
    hw_->dirty.samplerDirty = c.samplerDirty;
    hw_->dirty.borderColorDirty = c.borderDirty;
    hwEmitStageSamplers(gc_, hw_, c.stage, false);
    EXPECT_EQ(written(), c.want);
  }
  // Pixel slots read their own units without a map; a map entry outside
  // the units is skipped.
  rewind();
  hw_->unitTextureView[5] = &view;
  hw_->dirty.samplerDirty = 1u << 5;
  hw_->dirty.borderColorDirty = 0;
  hwEmitPixelSamplers(gc_, hw_, false);
  EXPECT_EQ(written(), (Words{0x250345A0, 0xFF5FFFFF, 0x11, 0x22, 0x33}));
  rewind();
  pixel_.hasSamplerUnitMap = 1;
  pixel_.samplerUnitMap[0] = 48;
  pixel_.samplerUnitMap[1] = -7;
  pixel_.samplerUnitMap[2] = 1000;
  hw_->dirty.samplerDirty = ~uint64_t{0};
  hwEmitPixelSamplers(gc_, hw_, false);
  EXPECT_EQ(written(), Words{});
}

TEST_F(HwStageStateTest, FullSamplerModeMarksEveryUnitOnlyAroundGlsl) {
  hw_->dirty.samplerDirty = hw_->dirty.borderColorDirty = 0;
  vertex_.samplerUnitMap[0] = 0;
  hw_->vertexPipelineMode = kHwPipelineArbProgram;
  hw_->previousPipelineModes.vertexPipelineMode = kHwPipelineArbProgram;
  hwEmitStageSamplers(gc_, hw_, kHwStageVertex, true);
  EXPECT_EQ(written(), Words{});
  hw_->previousPipelineModes.vertexPipelineMode = kHwPipelineGlsl;
  hwEmitStageSamplers(gc_, hw_, kHwStageVertex, true);
  EXPECT_EQ(written(), (Words{0x25033800, 0, 0, 0, 0, 0x25033900, 0, 0, 0, 0}));
}

TEST_F(HwStageStateTest, VertexStageLeavingGlslResetsTheCountsOnce) {
  for (uint32_t i = 0; i < 24; ++i) vertex_.image[i] = 0x700 + i;
  hw_->previousPipelineModes.vertexPipelineMode = kHwPipelineGlsl;
  hw_->vertexPipelineMode = kHwPipelineArbProgram;
  hw_->dirty.vertexStageDirty = kHwStageShader;
  hwEmitVertexStage(gc_, hw_);
  Words want;
  for (uint32_t i = 0; i < 24; ++i) want.push_back(0x700 + i);
  want.insert(want.end(), {0x25002991, 0xFF, 0xFFF, 0x25002995, 0xF, 0xFFF, 0x25002A41, 0, 0xF});
  EXPECT_EQ(written(), want);
  EXPECT_EQ(hw_->dirty.vertexStageDirty, 0u);
  rewind();
  hw_->previousPipelineModes.vertexPipelineMode = kHwPipelineArbProgram;
  hw_->dirty.vertexStageDirty = kHwStageShader;
  hwEmitVertexStage(gc_, hw_);
  EXPECT_EQ(written().size(), 24u);
}

TEST_F(HwStageStateTest, VertexStageGlslCallsInOrder) {
  static const uint32_t variant[2] = {0xAA, 0xBB};
  vertex_.variantWords[1] = variant;
  vertex_.variantLengths[1] = 2;
  vertex_.variantSelected = 1;
  for (uint32_t i = 0; i < 11; ++i) vertex_.programWords[i] = 0x900 + i;
  CilAllocRecord code = {};
  code.allocation = reinterpret_cast<SvcAllocation*>(&code);
  vertex_.codeAllocation = &code;
  // The program's default uniform block: one window in use.
  HwGlslStageProgram glsl = {};
  glsl.defaultRegisters = 16;
  glsl.defaultWindowUse[0] = 1;
  glsl.constantAllocation = &constants_;
  vertex_.glsl = &glsl;
  // Sampler slot 0 reads unit 3: its descriptor goes into the stage's block.
  vertex_.samplerUsage = 1;
  vertex_.samplerUnitMap[0] = 3;
  vertex_.descriptorBlock = &constants_;
  hw_->vertexPipelineMode = kHwPipelineGlsl;
  hw_->dirty.vertexStageDirty = 0xF;
  hwEmitVertexStage(gc_, hw_);
  Words got = written();
  ASSERT_GT(got.size(), 2u + 24u + 11u + 3u + 1u);
  EXPECT_EQ(got[0], 0xAAu);
  EXPECT_EQ(got[1], 0xBBu);
  EXPECT_EQ(got[26], 0x900u);
  // The uniform window: its constant reads, then slot 0 (group 10 index 128).
  EXPECT_EQ(Words(got.begin() + 37, got.begin() + 47),
            (Words{0x55000008, 1, 0x55360004, 1, 0x18040000, 0x56002808, 0x40000, 0xFFFFFF00, 0x25002A00, 0x40000}));
  ASSERT_GE(refs.size(), 3u);
  EXPECT_EQ((std::vector<Ref>(refs.begin(), refs.begin() + 3)),
            (std::vector<Ref>{{18, 0, 30, 0, 0}, {62, 0, 43, 0, 0}, {21, 0, 46, 0, 0}}));
  EXPECT_EQ(callNames(), Names{});
  // The descriptor block is announced to the stage's reads once (unit 5,
  // 256 bytes), then the samplers follow.
  EXPECT_EQ(std::count(got.begin(), got.end(), 0x56002848u), 1);
  // Without a shader change only the changed units are bound again.
  rewind();
  hw_->dirty.textureViewDirty = 1u << 3;
  hwEmitVertexStage(gc_, hw_);
  const Words again = written();
  ASSERT_GE(again.size(), 3u);
  EXPECT_EQ(Words(again.end() - 3, again.end()), (Words{0x56002848, 0x40000, 0xFFFFFF00}));
  rewind();
  hw_->dirty.textureViewDirty = 1u << 4;
  hwEmitVertexStage(gc_, hw_);
  EXPECT_EQ(written(), Words{});
}

// The emitted bit follows the context's discard byte: GL_RASTERIZER_DISCARD
// as the state mapping copied it, or a capture's own request (the batch
// capture and feedback draw points that must not reach the frame).
TEST_F(HwStageStateTest, GeometryRasterizerDiscardTogglesOneBit) {
  struct Row {
    uint8_t glDiscard, contextByte;
    uint32_t bit;
  } const rows[] = {{0, 0, 0x80000000u}, {1, 1, 0u}, {0, 1, 0u}};
  for (const Row& r : rows) {
    rewind();
    gc_->enables.rasterizerDiscard = r.glDiscard;
    hw_->rasterizerDiscard = r.contextByte;
    hw_->dirty.geometryStageDirty = kHwStageConstantValues;
    geometry_.shaderModel = 3;
    hwEmitGeometryStage(gc_, hw_);
    EXPECT_EQ(written(), (Words{0x25002C01, r.bit, 0x80000000})) << int(r.glDiscard) << int(r.contextByte);
  }
}

TEST_F(HwStageStateTest, PixelVariantCopiesTheImageAndKeepsTheDepthOnlyFlag) {
  static const uint32_t variant[1] = {0xCC};
  pixel_.variantWords[0] = variant;
  pixel_.variantLengths[0] = 1;
  pixel_.depthOnly = 1;
  for (uint32_t i = 0; i < 19; ++i) pixel_.image[i] = 0x500 + i;
  caps_.flags = 0x100;
  hw_->depthOnlyHintFlags = 6;
  hw_->dirty.pixelStageDirty = kHwStageVariant;
  hwEmitPixelStage(gc_, hw_);
  Words got = written();
  // The variant, the image, then the sixteen pixel constant slots cleared
  // (a 0x300 chip without the VMI setting).
  ASSERT_EQ(got.size(), 20u + 48u);
  EXPECT_EQ(got[0], 0xCCu);
  EXPECT_EQ(got[1], 0x500u);
  EXPECT_EQ(got[19], 0x512u);
  EXPECT_EQ((Words{got[20], got[21], got[22], got[65]}), (Words{0x250034D1, 0, 0, 0x2500350D}));
  EXPECT_EQ(hw_->depthOnlyHintFlags, 7);
  EXPECT_EQ(callNames(), Names{});
  EXPECT_EQ(hw_->dirty.pixelStageDirty, 0u);
  // Chips without a 0x300 capability keep the hint flags.
  rewind();
  caps_.flags = 0x1;
  hw_->depthOnlyHintFlags = 6;
  hw_->dirty.pixelStageDirty = kHwStageShader;
  hwEmitPixelStage(gc_, hw_);
  EXPECT_EQ(hw_->depthOnlyHintFlags, 6);
}

TEST_F(HwStageStateTest, ChipClass14PacksBorderColoursIntoItsTable) {
  chip_.chipClass = kCilChipClass14;
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  hw_->samplers[1].clampToBorder = 1;
  std::memcpy(hw_->samplers[1].borderColor, red, sizeof red);
  hw_->samplers[3].clampToBorder = 1;
  int view = 0;
  hw_->unitTextureView[1] = &view;
  hw_->dirty.samplerDirty = 0;
  hw_->dirty.borderColorDirty = 1u << 1;
  // The pixel stage's constant texture: 16 x 16 texels of 16 bytes, linear,
  // rows of 256 bytes, at 0x90000.
  CilAllocRecord textureMemory = {};
  textureMemory.addressWord = 0x90000;
  textureMemory.allocation = reinterpret_cast<SvcAllocation*>(&textureMemory);
  CilSliceRecord slice = {};
  CilSubresource level = {};
  level.width = level.height = 16;
  level.rowPitch = 256;
  level.slices = &slice;
  CilResource texture = {};
  texture.width = texture.height = 16;
  texture.format = 3;
  texture.bitsPerElement = 128;
  texture.subresources = &level;
  texture.allocations = &textureMemory;
  texture.allocationRecordCount = texture.allocationCount = 1;
  hw_->shaderStages[2].kind = kHwStagePixel;
  hw_->shaderStages[2].constantTexture = &texture;
  hwEmitPixelSamplers(gc_, hw_, false);
  // No border registers: the table's written entry (slot 1) goes into row 1
  // of the texture as eight 32-byte pieces, the texture's address to unit
  // 19 and to group 17 index 148, then the border count (highest slot
  // clamping to its border, 3, plus 1) between two zero writes.
  const Words got = written();
  EXPECT_EQ(callNames(), Names{});
  EXPECT_EQ(hw_->shaderStages[2].boundMask, 0x2u);
  const Words tail = {0x55004802, 0x90000, 0x25004650, 0x90000, 0x2500444C, 0, 0x25004401, 4, 0x1F, 0x2500444C, 0};
  ASSERT_GT(got.size(), tail.size());
  EXPECT_EQ(Words(got.end() - tail.size(), got.end()), tail);
  // Each piece: a 2D host-data upload of two texels (the pixel update kind).
  EXPECT_EQ(std::count(got.begin(), got.end(), 0x25016830u), 8);
  Words targets;
  for (size_t i = 0; i + 1 < got.size(); ++i)
    if (got[i] == 0x25016830u) targets.push_back(got[i + 1]);
  // Row 1, columns 0, 2, ..., 14: bytes 256 + 32j, which the 2D upload
  // addresses from their 64-byte line.
  EXPECT_EQ(targets, (Words{0x90100, 0x90100, 0x90140, 0x90140, 0x90180, 0x90180, 0x901C0, 0x901C0}));
  const size_t at = got.size() - tail.size();
  ASSERT_GE(refs.size(), 2u);
  EXPECT_EQ(refs[refs.size() - 2], (Ref{100, 0, static_cast<uint32_t>(at + 1), 0, 0}));
  EXPECT_EQ(refs.back(), (Ref{38, 0, static_cast<uint32_t>(at + 3), 0, 0}));
  // Slot 1's entry holds the colour in each packed form, the floats among them.
  const uint32_t* entry = hw_->borderColorTable[1];
  bool floats = false;
  for (uint32_t k = 0; k + 3 < 60; k += 4)
    floats |= entry[k] == 0x3F800000 && entry[k + 1] == 0 && entry[k + 2] == 0 && entry[k + 3] == 0x3F800000;
  EXPECT_TRUE(floats);
  EXPECT_EQ(hw_->borderColorTable[2][0], 0u);
  // Nothing changed: no upload.
  rewind();
  hw_->dirty.borderColorDirty = 0;
  hwEmitPixelSamplers(gc_, hw_, false);
  EXPECT_EQ(written(), Words{});
  // Other chips write the four border registers instead.
  rewind();
  chip_.chipClass = kCilChipClass13;
  hw_->dirty.borderColorDirty = 1u << 1;
  hwEmitPixelSamplers(gc_, hw_, false);
  EXPECT_EQ(written(), (Words{0x25034660, 0x3F800000, 0, 0, 0x3F800000}));  // group 17 index 152
}

TEST_F(HwStageStateTest, PixelInputTypesFollowTheSampledViewsFormatClass) {
  CilViewDesc class2 = {}, class1 = {}, class0 = {};
  class2.format = 13;
  class1.format = 28;
  class0.format = 2;
  hw_->unitTextureView[0] = &class2;
  hw_->unitTextureView[4] = &class0;
  hw_->unitTextureView[7] = &class1;
  pixel_.inputCount = 4;
  pixel_.inputSampler[0] = 0;
  pixel_.inputSampler[1] = 4;
  pixel_.inputSampler[2] = 2;  // no view: type 1
  pixel_.inputSampler[3] = 4;
  struct Case {
    const char* name;
    bool map;
    uint16_t marked;
    Words want;
  } const cases[] = {
      {"inputs 0, 2 and 3", false, 0x2D,  // input 5 lies beyond the count
       {0x25004409, 0x8000, 0xC000, 0x25004411, 0x4000, 0xC000, 0x25004415, 0, 0xC000}},
      {"through the sampler map", true, 0x1, {0x25004409, 0x4000, 0xC000}},
      // Input 3 reads sampler 16 here: outside the map, so no view.
      {"a sampler outside the map", true, 0x8, {0x25004415, 0x4000, 0xC000}},
      {"nothing marked", false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    pixel_.hasSamplerUnitMap = c.map;
    pixel_.samplerUnitMap[0] = 7;
    pixel_.inputSampler[3] = c.map ? 16 : 4;
    hw_->unitTextureView[1] = &class2;
    hw_->pixelInputsToRetype = c.marked;
    hwEmitPixelInputTypes(gc_, hw_);
    EXPECT_EQ(written(), c.want);
  }
  // The pixel emission retypes the marked inputs and clears the mask.
  rewind();
  pixel_.hasSamplerUnitMap = 0;
  hw_->pixelInputsToRetype = 0x1;
  hw_->dirty.pixelStageDirty = 0;
  hw_->dirty.textureViewDirty = hw_->dirty.samplerDirty = hw_->dirty.borderColorDirty = 0;
  hwEmitPixelStage(gc_, hw_);
  EXPECT_EQ(written(), (Words{0x25004409, 0x8000, 0xC000}));
  EXPECT_EQ(hw_->pixelInputsToRetype, 0u);
}

TEST_F(HwStageStateTest, StreamOutControlAndBuffers) {
  static const uint32_t control[2] = {0x00000011, 0x22};
  CilAllocRecord out = {};
  out.addressWord = 0x500000;
  out.allocation = reinterpret_cast<SvcAllocation*>(&out);
  HwStreamOutRecord& so = hw_->streamOut;
  so.controlWords = control;
  so.controlCount = 2;
  so.offWords[0] = 0xA1, so.offWords[1] = 0xA2, so.offWords[2] = 0xA3;
  so.register80Value = 0x123;
  so.register80Mask = 0xFF;
  struct Case {
    const char* name;
    uint8_t active, interleaved;
    uint32_t dirty;
    uint32_t boundMask;
    Words want;
  } const cases[] = {
      {"off", 0, 0, 0x20, 0x1, {0xA1, 0xA2, 0xA3}},
      {"buffers 0 and 2, interleaved", 1, 1, 0x20, 0x5, {0x6A000011, 0x22}},
      {"buffer 1, separate", 1, 0, 0x20, 0x2, {0x44000011, 0x22}},
      {"bounds", 1, 0, 0x40, 0x1,
       {0x25002C04, 0x500010, 0x25002C14, 0x500110, 0x25002C08, 0, 0x25002C18, 0, 0x25002C0C, 0, 0x25002C1C, 0,
        0x25002C10, 0, 0x25002C20, 0, 0x25002D41, 0x23, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    hw_->transformFeedbackActive = c.active;
    so.interleaved = c.interleaved;
    for (uint32_t i = 0; i < 4; ++i)
      so.buffers[i] = (c.boundMask >> i & 1) ? HwStreamOutBuffer{&out, 0x10, 0x100} : HwStreamOutBuffer{};
    hw_->dirty.geometryStageDirty = c.dirty;
    hwEmitGeometryStage(gc_, hw_);
    Words got = written();
    // Transform feedback active: the offsets follow (their own emitter).
    EXPECT_EQ(got, c.want);
  }
  EXPECT_EQ(refs.size(), 8u);
  EXPECT_EQ(refs[0], (Ref{30, 0, 1, 0x10, 0}));
  EXPECT_EQ(refs[1], (Ref{31, 0, 3, 0x110, 0}));
  EXPECT_EQ(refs[2], (Ref{30, 1, 5, 0, 0}));  // a null reference for an unbound buffer
}

TEST_F(HwStageStateTest, PixelConstantsAreBoundOnlyAfterAnUpload) {
  // Assembly pixel shader reading buffer 0; its constants clean.
  pixel_.constantBufferMask = 0x1;
  pixel_.usedRegisters[0] = 0x1;
  pixel_.bindMask = 0x1;
  struct Case {
    const char* name;
    uint32_t dirty;
    uint16_t fileDirty;
    bool bound;
  } const cases[] = {
      {"program address only", kHwStageProgram, 0, false},
      {"constant values, none dirty", kHwStageConstantValues, 0, false},
      {"constant values, register 0 dirty", kHwStageConstantValues, 0x1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    hw_->fragmentPipelineMode = kHwPipelineArbProgram;
    hw_->pixelConstantBufferDirty[0] = c.fileDirty;
    hw_->dirty.pixelStageDirty = c.dirty;
    hwEmitPixelStage(gc_, hw_);
    // The slot register of buffer 0: group 13 index 52.
    const Words w = written();
    EXPECT_EQ(std::count(w.begin(), w.end(), 0x250034D0u), c.bound ? 1 : 0);
  }
}

TEST_F(HwStageStateTest, PixelOutputMappingFillsTheExportTable) {
  auto* program = static_cast<HwGlslStageProgram*>(std::calloc(1, sizeof(HwGlslStageProgram)));
  static const uint8_t remap[32] = {0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 24, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 28, 0, 0, 0, 4, 0, 0, 0};
  struct Case {
    const char* name;
    uint32_t compiledFlags, remapBits;
    bool remapped, table, declareOutput1;
    uint8_t targets;
    uint32_t tableWord;  // word 4 of the packet afterwards
    uint32_t exports;
    uint32_t written;
  } const cases[] = {
      {"two colour targets", 0, 0, false, false, true, 0x3, 0x0302, 2, 0x3},
      {"an undeclared output repeats the one before", 0, 0, false, false, false, 0x3, 0x0202, 2, 0x3},
      {"extra export first", 1, 0, false, false, true, 0x3, 0x030204, 3, 0x3},
      {"two remapping passes", 0, 1, true, false, true, 0x3, 0x01070605, 4, 0x3},
      {"through the draw-buffer table", 0, 0, false, true, true, 0x3, 0x0303, 2, 0x3},
      {"no colour targets", 0, 0, false, false, true, 0, 0x0104, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    *program = {};
    program->outputMask = 0x7;
    program->outputs[0] = {10, 8};
    program->outputs[1] = {10, 12};
    program->outputs[2] = {12, 16};
    program->remapBits = c.remapBits;
    program->remapTable = c.remapped ? remap : nullptr;
    program->hasDrawBufferTable = c.table;
    program->drawBufferOutput[0] = 1;
    program->drawBufferOutput[1] = 5;  // an output the shader does not write
    pixel_ = {};
    pixel_.glsl = program;
    pixel_.compiledFlags = c.compiledFlags;
    pixel_.outputDecl[8][0] = 1;
    pixel_.outputDecl[12][2] = c.declareOutput1 ? 1 : 0;
    pixel_.outputDecl[16][3] = 1;
    pixel_.colorTargetMask = c.targets;
    numberPacketWords();
    hw_->targetDrawBuffer[0] = 0;
    hw_->targetDrawBuffer[1] = 1;
    hw_->writtenColorTargets = 0xFF;
    hw_->dirty.drawStateDirty = 0;
    hwEmitPixelOutputMapping(gc_, hw_);
    EXPECT_EQ(written(), packetWith(c.tableWord, c.exports));
    EXPECT_EQ(program->outputCount, 4 * c.exports);
    EXPECT_EQ(hw_->writtenColorTargets, c.written);
    EXPECT_EQ(hw_->dirty.drawStateDirty, 0x80u);
  }
  // The pixel emission runs it on dirty bit 5.
  rewind();
  hw_->fragmentPipelineMode = kHwPipelineGlsl;
  hw_->dirty.pixelStageDirty = kHwStageOutputMapping;
  hwEmitPixelStage(gc_, hw_);
  EXPECT_EQ(written().size(), 18u);
  pixel_ = {};
  std::free(program);
}

// A fixed-function or assembly program (no GLSL record): each bound target
// exports the program's colour register of its draw buffer, or of the draw
// buffer before it that the program writes.
TEST_F(HwStageStateTest, PixelOutputMappingOfAProgramWithoutGlslRepeatsItsColour) {
  struct Case {
    const char* name;
    uint8_t programTargets, boundTargets;
    uint32_t drawBuffer0, drawBuffer1;
    uint32_t tableWord;  // word 4 of the packet afterwards
    uint32_t exports;
  } const cases[] = {
      {"one colour to two targets", 0x1, 0x3, 0, 1, 0x0000, 2},
      {"two colours to two targets", 0x3, 0x3, 0, 1, 0x0100, 2},
      {"draw buffers swapped", 0x3, 0x3, 1, 0, 0x0001, 2},
      {"draw buffer 0 not written", 0x2, 0x3, 0, 1, 0x0101, 1},
      {"target 1 alone", 0x1, 0x2, 0, 1, 0x0100, 1},
      {"no target bound", 0x1, 0x0, 0, 1, 0x0104, 0},
      {"no colour written", 0x0, 0x3, 0, 1, 0x0104, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    pixel_ = {};
    pixel_.colorTargetMask = c.programTargets;
    numberPacketWords();
    hw_->colorTargetMask = c.boundTargets;
    hw_->targetDrawBuffer[0] = c.drawBuffer0;
    hw_->targetDrawBuffer[1] = c.drawBuffer1;
    hw_->writtenColorTargets = 0xFF;
    hwEmitPixelOutputMapping(gc_, hw_);
    EXPECT_EQ(written(), packetWith(c.tableWord, c.exports));
    EXPECT_EQ(hw_->writtenColorTargets, 0u);  // cleared, and left to GLSL programs
  }
  hw_->colorTargetMask = 0;
  pixel_ = {};
}

// The colour registers of a program without GLSL are those its selected
// variant's output map names (usage 10, the colour number in bits 10-15 of
// a component's flags); a colour the map lacks is register 4 x d.
TEST_F(HwStageStateTest, PixelOutputMappingOfAProgramWithoutGlslReadsItsVariantsOutputMap) {
  ScCompileState state{};
  HwShader shader{};
  shader.compileState = &state;
  // The variant cache: two entries' payloads.
  auto variants = std::make_unique<ScCompiledShader[]>(2);
  OsHashTable table{};
  table.payloadSize = sizeof(ScCompiledShader);
  table.entriesInUse = 2;
  table.payloads = reinterpret_cast<uint8_t*>(variants.get());
  shader.variants = &table;
  ScMapEntry records[4] = {};
  auto colour = [](ScMapEntry& m, uint16_t flags, uint32_t usage, int32_t reg) {
    for (int32_t k = 0; k < 4; ++k) m.component[k] = {flags, 0, usage, 0, 0, reg + k};
  };
  colour(records[0], 0x0001, 10, 8);   // colour 0 in r8-r11
  colour(records[1], 0x0401, 10, 20);  // colour 1 in r20-r23
  colour(records[2], 0x0401, 10, 12);  // colour 1 in r12-r15
  colour(records[3], 0x0000, 10, 28);  // an unused entry
  auto mapOf = [&](uint32_t v) {
    return reinterpret_cast<ScOutputMap*>(scVariantEntry(&shader, v)->mapCopies + sizeof(ScInputMap));
  };
  mapOf(0)->entries[0] = &records[3];
  mapOf(0)->entries[3] = &records[0];
  mapOf(1)->entries[0] = &records[1];
  mapOf(1)->entries[1] = &records[0];
  const struct {
    const char* name;
    int32_t selected;
    uint8_t programTargets;
    uint32_t tableWord;  // word 4 of the packet afterwards
  } cases[] = {
      {"before the first selection: entry 0, colour 1 not in its map", -1, 0x3, 0x0102},
      {"the second variant", 1, 0x3, 0x0502},
      {"one colour to two targets", 1, 0x1, 0x0202},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    pixel_ = {};
    pixel_.hwShader = &shader;
    pixel_.colorTargetMask = c.programTargets;
    shader.selectedIndex = c.selected;
    numberPacketWords();
    hw_->colorTargetMask = 0x3;
    hw_->targetDrawBuffer[0] = 0;
    hw_->targetDrawBuffer[1] = 1;
    hwEmitPixelOutputMapping(gc_, hw_);
    EXPECT_EQ(written(), packetWith(c.tableWord, 2));
  }
  // A colour 1 found in a later entry.
  mapOf(1)->entries[0] = nullptr;
  mapOf(1)->entries[5] = &records[2];
  rewind();
  pixel_ = {};
  pixel_.hwShader = &shader;
  pixel_.colorTargetMask = 0x3;
  numberPacketWords();
  hwEmitPixelOutputMapping(gc_, hw_);
  EXPECT_EQ(written(), packetWith(0x0302, 2));
  hw_->colorTargetMask = 0;
  pixel_ = {};
}

}  // namespace
}  // namespace zticd
