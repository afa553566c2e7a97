// The constant blocks of GLSL stages: the default block's windows, the
// whole-window, windowed and plain forms with their count and window-offset
// registers, partial re-binding, and the texture-size table rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cil/cil_resource.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "cil/os/os_memory.h"
#include "hw/state/hw_emit_state.h"
#include "hw/state/hw_stage_state.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

struct Ref {
  uint32_t driverId, slot, word, allocationOffset;
  bool operator==(const Ref&) const = default;
};
std::vector<Ref> refs;
const uint32_t* refBase;
uint32_t recordReference(CmContext*, const CmReference* r) {
  refs.push_back({r->driverId, r->slot - cmSlotBase(r->driverId), static_cast<uint32_t>(r->location - refBase),
                  r->allocationOffset});
  return 0;
}

// A range invalidation as the stages' constant reads get it: the engine-5
// wait and flush, then one 256-byte piece per address (the test's blocks
// have no alignment of their own beyond one unit), under `header` (unit 1
// 0x56002808, unit 10 0x56003408).
Words invalidation(uint32_t header, std::initializer_list<uint32_t> addresses) {
  Words w = {0x55000008, 1, 0x55360004, 1, 0x18040000};
  for (uint32_t a : addresses) w.insert(w.end(), {header, a, 0xFFFFFF00});
  return w;
}
Words join(std::initializer_list<Words> parts) {
  Words w;
  for (const Words& p : parts) w.insert(w.end(), p.begin(), p.end());
  return w;
}

class HwGlslConstantsTest : public HwStateFixture {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    osCreateHeap(nullptr);
    cm_ = static_cast<CmContext*>(std::calloc(1, sizeof(CmContext)));
    cm_->referenceAllocation = recordReference;
    hw_->cmContext = cm_;
    hw_->device.cmContext = cm_;
    for (CilAllocRecord* a : {&buffer_, &program_, &own_}) a->allocation = reinterpret_cast<SvcAllocation*>(a);
    buffer_.addressWord = 0x100000;
    program_.addressWord = 0x200000;
    own_.addressWord = 0x300000;
    glsl_ = static_cast<HwGlslStageProgram*>(std::calloc(1, sizeof(HwGlslStageProgram)));
    glsl_->constantAllocation = &program_;
    for (HwShaderState* s : {&vertex_, &pixel_}) {
      s->glsl = glsl_;
      for (int32_t& u : s->samplerUnitMap) u = -1;
    }
    hw_->vertexShaderState = &vertex_;
    hw_->pixelShaderState = &pixel_;
    rewind();
  }
  void TearDown() override {
    if (glsl_->sizeTable) osFreeMem(glsl_->sizeTable);
    std::free(glsl_);
    std::free(cm_);
    HwStateFixture::TearDown();
  }
  void rewind() {
    std::memset(buffer, 0, sizeof buffer);
    hw_->cmdStart = hw_->cmdCursor = buffer;
    refBase = buffer;
    refs.clear();
  }
  Words written() const { return Words(static_cast<const uint32_t*>(buffer), static_cast<const uint32_t*>(hw_->cmdCursor)); }
  // Block 3: 20 registers in whole-window form from register 32.
  void useWholeWindowBlock3(uint32_t stageIndex) {
    glsl_->blocks[3] = {kHwGlslBlockUsed | kHwGlslBlockWholeWindows, 20, 32, 0, {}, nullptr};
    hw_->stageBufferBindings[stageIndex][3] = {&buffer_, 0x10000, 0x40, 0x400};
  }
  CmContext* cm_ = nullptr;
  CilAllocRecord buffer_ = {}, program_ = {}, own_ = {};
  HwGlslStageProgram* glsl_ = nullptr;
  HwShaderState vertex_ = {}, pixel_ = {};
  uint32_t buffer[512] = {};
};

TEST_F(HwGlslConstantsTest, WholeWindowBlockBindsItsSlotsInOnePacket) {
  struct Case {
    uint32_t stage, stageIndex;
    Words words;
    uint32_t slotKind;
  };
  const Case cases[] = {
      // The constant reads see 512 bytes from 0x40: the three units they touch.
      {kHwStageVertex, 0,
       join({{0x25002995, 0x00130000, 0xFFFF0000},  // group 10 index 101 bits 16-27 = 19
             invalidation(0x56002808, {0x100000, 0x100100, 0x100200}),
             {0x25012A08, 0x00100040, 0x00100140,    // slots 2 and 3 (indices 130, 131)
              0x25002A41, 0x00002000, 0x0000F000}}),  // index 144 nibble 3 = 2
       21},
      {kHwStagePixel, 2,
       join({{0x25003485, 0x00130000, 0xFFFF0000}, invalidation(0x56003408, {0x100000, 0x100100, 0x100200}),
             {0x250134D8, 0x00100040, 0x00100140, 0x25003511, 0x00002000, 0x0000F000}}),
       36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    rewind();
    useWholeWindowBlock3(c.stageIndex);
    hwBindGlslConstantBuffers(gc_, hw_, c.stage, true);
    EXPECT_EQ(written(), c.words);
    EXPECT_EQ(refs, (std::vector<Ref>{{62, 0, 9, 0},
                                      {62, 0, 12, 0x100},
                                      {62, 0, 15, 0x200},
                                      {c.slotKind, 2, 18, 0x40},
                                      {c.slotKind, 3, 19, 0x140}}));
  }
}

TEST_F(HwGlslConstantsTest, DefaultBlockPlainAndWindowedForms) {
  // The default block: 20 registers, only its second window used.
  glsl_->defaultRegisters = 20;
  glsl_->defaultWindowUse[1] = 0x8;
  // Block 1: two windows, 40 registers.
  glsl_->blocks[1] = {kHwGlslBlockUsed, 40, 0, 2, {{0x50, {}, 0}, {0x60, {}, 32}}, nullptr};
  hw_->stageBufferBindings[0][1] = {&buffer_, 0x10000, 0x100, 0x280};
  // Block 15 in the plain form from its own allocation, 4 registers.
  glsl_->blocks[15] = {kHwGlslBlockUsed, 4, 0, 0, {}, &own_};
  hwBindGlslConstantBuffers(gc_, hw_, kHwStageVertex, true);
  EXPECT_EQ(written(), join({
                           invalidation(0x56002808, {0x200100}),  // default window 1
                           {0x25002A04, 0x00200100},              // its slot 1
                           {0x25002991, 0x00270000, 0xFFFF0000},  // block 1: count 39 in index 100
                           invalidation(0x56002808, {0x100100}),  // window 0: 16 registers
                           {0x25002A14, 0x00100100},              // slot 5
                           invalidation(0x56002808, {0x100300}),  // window 1: 8 registers left
                           {0x25002A18, 0x00100300},              // slot 6
                           {0x25002A41, 0x00000050, 0x000000F0},  // nibble 1 = 5
                           {0x250029AD, 0x00030000, 0xFFFF0000},  // block 15: count 3 in index 107
                           invalidation(0x56002808, {0x300000}),  // its 64 bytes
                           {0x2500298C, 0x00300000},              // index 99 = its address
                       }));
  EXPECT_EQ(refs, (std::vector<Ref>{{62, 0, 6, 0x100},
                                    {21, 1, 9, 0x100},
                                    {62, 0, 19, 0x100},
                                    {21, 5, 22, 0x100},
                                    {62, 0, 29, 0x300},
                                    {21, 6, 32, 0x300},
                                    {62, 0, 45, 0},
                                    {22, 15, 48, 0}}));
}

TEST_F(HwGlslConstantsTest, PixelPlainBlockGoesToItsBlockAddressRegister) {
  glsl_->blocks[2] = {kHwGlslBlockUsed, 3, 0, 0, {}, nullptr};
  hw_->stageBufferBindings[2][2] = {&own_, 0x100, 0x30, 0x30};
  hwBindGlslConstantBuffers(gc_, hw_, kHwStagePixel, true);
  // Group 13: count index 33 bits 0-11 = 2; 48 bytes from 0x30 (in the
  // first unit); index 16 + 2 = 18.
  EXPECT_EQ(written(), join({{0x25003485, 2, 0xFFFF}, invalidation(0x56003408, {0x300000}), {0x25003448, 0x00300030}}));
  EXPECT_EQ(refs, (std::vector<Ref>{{62, 0, 9, 0}, {37, 2, 12, 0x30}}));
}

TEST_F(HwGlslConstantsTest, PartialModeBindsOnlyTheMarkedBlocks) {
  useWholeWindowBlock3(1);
  glsl_->blocks[1] = {kHwGlslBlockUsed, 4, 0, 0, {}, nullptr};
  hw_->stageBufferBindings[1][1] = {&own_, 0x100, 0x20, 0x40};
  glsl_->defaultRegisters = 16;
  glsl_->defaultWindowUse[0] = 1;
  HwShaderState geometry = vertex_;
  hw_->geometryShaderState = &geometry;
  hw_->geometryBlocksToBind = 1u << 3;
  hwBindGlslConstantBuffers(gc_, hw_, kHwStageGeometry, false);
  // Group 10: slots 204-219 (2 and 3 at 206, 207); no count or nibble writes.
  EXPECT_EQ(written(),
            join({invalidation(0x56002808, {0x100000, 0x100100, 0x100200}), {0x25012B38, 0x00100040, 0x00100140}}));
  EXPECT_EQ(refs, (std::vector<Ref>{
                      {62, 0, 6, 0}, {62, 0, 9, 0x100}, {62, 0, 12, 0x200}, {27, 2, 15, 0x40}, {27, 3, 16, 0x140}}));
  EXPECT_EQ(hw_->geometryBlocksToBind, 0u);
  // Block 1 marked: the plain form at index 160 + 1, slot kind 28.
  rewind();
  hw_->geometryBlocksToBind = 1u << 1;
  hwBindGlslConstantBuffers(gc_, hw_, kHwStageGeometry, false);
  EXPECT_EQ(written(), join({invalidation(0x56002808, {0x300000}), {0x25002A84, 0x00300020}}));
  EXPECT_EQ(refs, (std::vector<Ref>{{62, 0, 6, 0}, {28, 1, 9, 0x20}}));
}

TEST_F(HwGlslConstantsTest, NoProgramRecordWritesNothing) {
  vertex_.glsl = nullptr;
  hw_->vertexBlocksToBind = 0xFFFF;
  hwBindGlslConstantBuffers(gc_, hw_, kHwStageVertex, true);
  EXPECT_EQ(written(), Words{});
  EXPECT_EQ(hw_->vertexBlocksToBind, 0u);
}

TEST_F(HwGlslConstantsTest, TextureSizeRows) {
  CilResource texture = {};
  texture.width = 64;
  texture.height = 32;
  texture.depth = 8;
  texture.mipLevels = 7;
  CilViewDesc view = {};
  view.resource = &texture;
  view.subresource = 1 + 2 * 7;  // level 1 of layer 2
  view.mipCount = 6;
  view.sliceCount = 6;
  view.width1D = 20;  // a buffer's texels
  hw_->unitTextureView[3] = &view;
  hw_->textureSizeBuffer[0].allocation = reinterpret_cast<SvcAllocation*>(&buffer_);
  glsl_->sizeRows = 12;
  struct Case {
    uint16_t dimensionClass;
    uint32_t row[4];
  };
  const Case cases[] = {
      {1, {20, 0, 0, 6}}, {2, {32, 0, 0, 6}}, {3, {32, 16, 0, 6}}, {4, {32, 16, 0, 6}}, {6, {32, 16, 0, 6}},
      {5, {32, 16, 4, 6}}, {7, {32, 6, 0, 6}}, {8, {32, 16, 6, 6}}, {9, {32, 16, 6, 6}}, {10, {32, 16, 6, 6}},
      {11, {0xA, 0xB, 0xC, 6}},  // other classes keep words 0-2
  };
  vertex_.hasSamplerUnitMap = 1;
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    glsl_->samplers[i] = {cases[i].dimensionClass, static_cast<uint16_t>(i)};
    glsl_->sizeQueryMask[0] |= 1u << i;
    vertex_.samplerUnitMap[i] = 3;
  }
  glsl_->highestSampler = 11;
  glsl_->samplers[11] = {8, 11};  // sampler 11: no view on its unit
  glsl_->sizeQueryMask[0] |= 1u << 11;
  vertex_.samplerUnitMap[11] = 4;
  glsl_->samplers[12] = {8, 0};  // beyond the highest sampler
  glsl_->sizeQueryMask[0] |= 1u << 12;
  ASSERT_EQ(hwUploadTextureSizes(hw_, kHwStageVertex), 1u);
  ASSERT_NE(glsl_->sizeTable, nullptr);
  // Row 10 starts from what the table held.
  glsl_->sizeTable[10][0] = 0xA, glsl_->sizeTable[10][1] = 0xB, glsl_->sizeTable[10][2] = 0xC;
  EXPECT_EQ(hwUploadTextureSizes(hw_, kHwStageVertex), 1u);
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Words(glsl_->sizeTable[i], glsl_->sizeTable[i] + 4), Words(cases[i].row, cases[i].row + 4));
  }
  EXPECT_EQ(Words(glsl_->sizeTable[11], glsl_->sizeTable[11] + 4), (Words{0, 0, 0, 0}));
  EXPECT_GT(written().size(), 0u);  // the table went to its buffer
}

TEST_F(HwGlslConstantsTest, ATextureSizeTableWithoutRowsWritesNothing) {
  hw_->textureSizeBuffer[2].allocation = reinterpret_cast<SvcAllocation*>(&buffer_);
  glsl_->sizeRows = 0;
  EXPECT_EQ(hwUploadTextureSizes(hw_, kHwStagePixel), 0u);
  pixel_.glsl = nullptr;
  EXPECT_EQ(hwUploadTextureSizes(hw_, kHwStagePixel), 0u);
  EXPECT_EQ(written(), Words{});
}

}  // namespace
}  // namespace zticd
