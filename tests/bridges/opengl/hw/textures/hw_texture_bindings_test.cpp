// Texture bindings of the stages: descriptor-block slots by unit filter,
// the pixel texture-slot registers with their references and the inputs
// they mark for retyping, and the preparation of a view's resource on a
// generic chip and on chip class 14 (render-target reads).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cil/cil_resource.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
// The chip layer's resource neighbours name their depth-stencil request
// CilViewRequest too; renamed here so both headers fit in one file.
#define CilViewRequest CilDepthViewRequest
#include "cil/stub_cil_resource_neighbours.h"
#include "bridges/opengl/chip/cil_link_doubles.h"
#undef CilViewRequest
#include "hw/state/hw_emit_state.h"
#include "hw/device/hw_gpu_writes.h"
#include "hw/state/hw_stage_state.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;
using Names = std::vector<std::string>;

struct Ref {
  uint32_t driverId, slot, word;
  bool null;
  bool operator==(const Ref&) const = default;
};
std::vector<Ref> refs;
const uint32_t* refBase;
uint32_t recordReference(CmContext*, const CmReference* r) {
  refs.push_back({r->driverId, r->slot - cmSlotBase(r->driverId), static_cast<uint32_t>(r->location - refBase),
                  r->allocation == nullptr});
  return 0;
}

class HwTextureBindingsTest : public HwStateFixture {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    cm_ = static_cast<CmContext*>(std::calloc(1, sizeof(CmContext)));
    cm_->referenceAllocation = recordReference;
    hw_->cmContext = cm_;
    hw_->device.cmContext = cm_;
    block_.addressWord = 0x70000;
    block_.allocation = reinterpret_cast<SvcAllocation*>(&block_);
    texAlloc_.addressWord = 0x900000;
    texAlloc_.allocation = reinterpret_cast<SvcAllocation*>(&texAlloc_);
    texture_.allocations = &texAlloc_;
    // One subresource whose write marks the read check consults.
    texture_.dimension = kCilDimTex2D;
    texture_.mipLevels = 1;
    texture_.subresourceCount = 1;
    texture_.subresources = &writes_;
    view_.resource = &texture_;
    view_.format = 28;  // 32 bits per pixel
    for (uint32_t k = 0; k < 4; ++k) view_.words[kCilTexA + k] = 0xA0 + k;
    for (HwShaderState* s : {&vertex_, &pixel_}) {
      s->descriptorBlock = &block_;
      for (int32_t& u : s->samplerUnitMap) u = -1;
    }
    hw_->vertexShaderState = &vertex_;
    hw_->pixelShaderState = &pixel_;
    cilResourceNeighbourCalls = {};
    rewind();
  }
  void TearDown() override {
    cilResourceNeighbourCalls = {};
    std::free(cm_);
    HwStateFixture::TearDown();
  }
  void rewind() {
    std::memset(buffer_, 0, sizeof buffer_);
    hw_->cmdStart = hw_->cmdCursor = buffer_;
    refBase = buffer_;
    refs.clear();
    hwStateNeighbourCalls.clear();
    cilLinkDoubles.prepares.clear();
    cilResourceNeighbourCalls.syncsBeforeUse.clear();
    // A stream-output write of sequence 1 is pending on the texture: a
    // texture read asks for the stream-output wait (0x4), any other read
    // for the cache flush (0x20).
    writes_ = {};
    writes_.writeFlags = 0x20;
    writes_.writeSequence = 1;
    hw_->device.flushPending = 0;
    hw_->lastFlushedSequence = hw_->lastStreamOutWaitSequence = 0;
  }
  // The neighbours called, the chip layer's preparations (each of this
  // test's view) after the stand-ins' calls.
  Names calls() const {
    Names names = callNames();
    for (const void* v : cilLinkDoubles.prepares) names.push_back(v == &view_ ? "cilPrepareResourceForUse" : "other view");
    return names;
  }
  Words written() const { return Words(static_cast<const uint32_t*>(buffer_), static_cast<const uint32_t*>(hw_->cmdCursor)); }
  // A descriptor written to `address`: the 16-byte inline memory write.
  bool holds(uint32_t address) const {
    const Words w = written();
    const Words write = {0x41440003, address};
    return std::search(w.begin(), w.end(), write.begin(), write.end()) != w.end();
  }
  // The descriptor block's invalidation closes the bindings: unit `header`'s
  // one piece over its 256 bytes.
  bool endsWithInvalidation(uint32_t header) const {
    const Words w = written();
    const Words tail = {header, 0x70000, 0xFFFFFF00};
    return w.size() >= 3 && Words(w.end() - 3, w.end()) == tail;
  }
  CmContext* cm_ = nullptr;
  CilAllocRecord block_ = {}, texAlloc_ = {};
  CilResource texture_ = {};
  CilSubresource writes_ = {};
  CilViewDesc view_ = {};
  HwShaderState vertex_ = {}, pixel_ = {};
  uint32_t buffer_[1024] = {};
};

TEST_F(HwTextureBindingsTest, PixelTextureSlotRegisters) {
  pixel_.textureSlotMask = 0x5;  // entries 0 and 2
  pixel_.textureSlotHw[0] = 2;
  pixel_.textureSlotHw[2] = 6;
  pixel_.slotInputMask[2] = 0x3;
  pixel_.slotInputMask[6] = 0x10;
  hw_->unitTextureView[2] = &view_;
  hwBindPixelTextures(gc_, hw_, true);
  const Words w = written();
  // Entry 0 (unit 0, no view): hardware slot 2, group 17 index 28; entry 2
  // (unit 2): hardware slot 6, index 44, the view's four descriptor words.
  const Words slot2 = {0x25034470, 0x10000000, 0, 0, 0};
  const Words slot6 = {0x250344B0, 0xA0, 0xA1, 0xA2, 0xA3};
  ASSERT_GE(w.size(), 10u);
  EXPECT_EQ(Words(w.end() - 10, w.end() - 5), slot2);
  EXPECT_EQ(Words(w.end() - 5, w.end()), slot6);
  const uint32_t at = static_cast<uint32_t>(w.size() - 10);
  EXPECT_EQ(refs, (std::vector<Ref>{{35, 2, at + 1, true}, {35, 6, at + 6, false}}));
  EXPECT_EQ(hw_->pixelInputsToRetype, 0x13);
  // Only units whose view changed: unit 2.
  rewind();
  hw_->pixelInputsToRetype = 0;
  hw_->dirty.textureViewDirty = 1u << 2;
  pixel_.samplerUsage = 0;
  hwBindPixelTextures(gc_, hw_, false);
  EXPECT_EQ(written(), slot6);
  EXPECT_EQ(hw_->pixelInputsToRetype, 0x10);
  // GLSL maps entries to units through the program's map.
  rewind();
  pixel_.hasSamplerUnitMap = 1;
  pixel_.samplerUnitMap[0] = 2;
  pixel_.samplerUnitMap[2] = 40;
  hw_->dirty.textureViewDirty = 1u << 2;
  hwBindGlslPixelTextures(gc_, hw_, false);
  EXPECT_EQ(written(), (Words{0x25034470, 0xA0, 0xA1, 0xA2, 0xA3}));
}

TEST_F(HwTextureBindingsTest, DescriptorSlotsFollowTheUnitFilter) {
  struct Case {
    const char* name;
    uint32_t stage;
    bool glsl, full;
    uint64_t usage, dirty;
    std::vector<uint32_t> slots;  // slots whose descriptor address appears
    uint32_t header;  // of the block's invalidation: unit 14 pixel, 5 vertex
  } const cases[] = {
      {"fixed pixel: the sampled units", kHwStagePixel, false, true, 0xA, 0, {1, 3}, 0x56003448},
      {"fixed pixel: only the changed unit", kHwStagePixel, false, false, 0xA, 1u << 3, {3}, 0x56003448},
      {"nothing changed", kHwStagePixel, false, false, 0xA, 1u << 5, {}, 0},
      {"vertex: slots up to the highest, mapped", kHwStageVertex, true, true, 0x4, 0, {0, 1, 2}, 0x56002848},
  };
  vertex_.samplerUnitMap[0] = 7;
  vertex_.samplerUnitMap[1] = 8;
  vertex_.samplerUnitMap[2] = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    HwShaderState& s = c.stage == kHwStagePixel ? pixel_ : vertex_;
    s.samplerUsage = c.usage;
    hw_->dirty.textureViewDirty = c.dirty;
    if (c.stage == kHwStagePixel)
      hwBindPixelTextures(gc_, hw_, c.full);
    else
      hwBindStageTextures(gc_, hw_, c.stage, c.full);
    for (uint32_t j = 0; j < 4; ++j) {
      const bool want = std::find(c.slots.begin(), c.slots.end(), j) != c.slots.end();
      EXPECT_EQ(holds(0x70000 + 16 * j), want) << j;
    }
    if (c.header)
      EXPECT_TRUE(endsWithInvalidation(c.header));
    else
      EXPECT_EQ(written(), Words{});
  }
  // Chips with a bit of 0x30300 announce vertex descriptors twice (units 5
  // and 6); others once.
  for (uint32_t caps : {0x10000u, 0x200u, 0x1u, 0x400u}) {
    SCOPED_TRACE(caps);
    rewind();
    caps_.flags = caps;
    hwBindStageTextures(gc_, hw_, kHwStageVertex, true);
    const Words w = written();
    const bool twice = caps & 0x30300;
    EXPECT_EQ(std::count(w.begin(), w.end(), 0x56002848u), 1);
    EXPECT_EQ(std::count(w.begin(), w.end(), 0x56003840u), twice ? 1 : 0);
  }
}

TEST_F(HwTextureBindingsTest, PreparingAViewOnAGenericChip) {
  pixel_.textureSlotMask = 0x1;
  hw_->unitTextureView[0] = &view_;
  // `request`: the device's flush word after the binding; the pending write
  // is checked (its record cleared) only for resources of usage 0x17.
  struct Case {
    const char* name;
    uint32_t usage, flags;
    bool prepareFails;
    uint32_t fourth;
    Names calls;
    size_t syncs;
    uint32_t request;
  } const cases[] = {
      {"render-target usage", 0x1, 0, false, 0x2000, {"cilPrepareResourceForUse"}, 1, 0x4},
      {"depth usage", 0x2, 0, false, 0x4000, {"cilPrepareResourceForUse"}, 1, 0x4},
      {"usage bit 2 keeps the bits", 0x5, 0, false, 0, {"cilPrepareResourceForUse"}, 1, 0x4},
      {"failed preparation", 0x1, 0, true, 0, {"cilPrepareResourceForUse"}, 0, 0x4},
      {"failed, but flag 0x40000", 0x1, 0x40000, true, 0, {"cilPrepareResourceForUse"}, 1, 0x4},
      {"read check only", 0x10, 0, false, 0, {}, 0, 0x4},
      {"plain texture", 0, 0, false, 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    texture_.usage = c.usage;
    view_.words[0] = c.flags;
    view_.words[kCilTexA + 3] = 0xA3;
    cilLinkDoubles.prepareStatus = c.prepareFails ? static_cast<HRESULT>(0x80004005u) : 0;
    hwBindPixelTextures(gc_, hw_, true);
    EXPECT_EQ(view_.words[kCilTexA + 3], 0xA3 | c.fourth);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(cilResourceNeighbourCalls.syncsBeforeUse.size(), c.syncs);
    EXPECT_EQ(hw_->device.flushPending, c.request);
    EXPECT_EQ(hw_->lastStreamOutWaitSequence, c.request ? 1u : 0u);
    EXPECT_EQ(writes_.writeFlags, c.request ? 0u : 0x20u);
  }
  // A checked resource without a pending write asks for nothing.
  rewind();
  writes_.writeFlags = 0;
  texture_.usage = 0x1;
  cilLinkDoubles.prepareStatus = 0;
  hwBindPixelTextures(gc_, hw_, true);
  EXPECT_EQ(hw_->device.flushPending, 0u);
  // The vertex stage prepares without touching the view, and its read of the
  // stream-output write asks for the cache flush, which the descriptor
  // block's invalidation then does (the engine-5 wait and flush).
  rewind();
  texture_.usage = 0x1;
  view_.words[kCilTexA + 3] = 0xA3;
  vertex_.samplerUsage = 1;
  vertex_.samplerUnitMap[0] = 0;
  hwBindStageTextures(gc_, hw_, kHwStageVertex, true);
  EXPECT_EQ(calls(), (Names{"cilPrepareResourceForUse"}));
  EXPECT_EQ(hw_->device.flushPending, 0u);
  const Words flushed = written();
  const Words flush = {0x55000008, 1, 0x55360004, 1, 0x18040000};
  EXPECT_NE(std::search(flushed.begin(), flushed.end(), flush.begin(), flush.end()), flushed.end());
  EXPECT_EQ(hw_->lastFlushedSequence, 1u);
  EXPECT_EQ(hw_->lastStreamOutWaitSequence, 0u);
  EXPECT_EQ(view_.words[kCilTexA + 3], 0xA3u);
  EXPECT_EQ(cilResourceNeighbourCalls.syncsBeforeUse.size(), 0u);
}

TEST_F(HwTextureBindingsTest, ChipClass14ReadsABoundRenderTargetInItsOwnForm) {
  chip_.chipClass = kCilChipClass14;
  CilViewDesc target = {};
  target.resource = &texture_;
  target.words[kCilRtvAddress] = 0x12340000;
  target.words[kCilRtvAddress + 1] = 0x56;
  hw_->colorTargetViews[3] = &target;
  hw_->unitTextureView[0] = &view_;
  pixel_.samplerUsage = 1;
  struct Case {
    const char* name;
    uint32_t usage, format, flags;
    bool accept;
    uint32_t fourth;
    bool targetForm;
    Names calls;
  } const cases[] = {
      {"bound target, accepted", 0x1, 28, 0, true, 0x2000, true, {"cilUpdateSubresourceStates"}},
      {"depth-usage target", 0x2, 28, 0, true, 0x4000, true, {"cilUpdateSubresourceStates"}},
      {"not accepted", 0x1, 28, 0, false, 0, false, {"cilUpdateSubresourceStates", "cilPrepareResourceForUse"}},
      {"128 bits per pixel", 0x1, 2, 0, true, 0, false, {"cilPrepareResourceForUse"}},
      {"flag 0x1000 keeps the bits", 0x1, 28, 0x1000, true, 0x4000, true, {"cilUpdateSubresourceStates"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    texture_.usage = c.usage;
    view_.format = c.format;
    view_.words[0] = c.flags;
    view_.words[kCilTexA + 3] = c.flags ? 0x4000 : 0x6000;
    hwStateStubs.statesAccept = c.accept;
    hwBindPixelTextures(gc_, hw_, true);
    EXPECT_EQ(view_.words[kCilTexA + 3], c.fourth);
    EXPECT_EQ(calls(), c.calls);
    // The pending stream-output write is checked first, as a texture read.
    EXPECT_EQ(hw_->device.flushPending, 0x4u);
    EXPECT_EQ(writes_.writeFlags, 0u);
    // Target 3's address pair at group 2 index 230, before the constant reads.
    const Words w = written();
    const Words pair = {0x25010B98, 0x12340000, 0x56};
    const bool hasPair = std::search(w.begin(), w.end(), pair.begin(), pair.end()) != w.end();
    EXPECT_EQ(hasPair, c.targetForm);
    EXPECT_TRUE(endsWithInvalidation(0x56003448));
    // Views with target bits synchronise the resource first.
    EXPECT_EQ(cilResourceNeighbourCalls.syncsBeforeUse.size(), c.fourth || c.flags ? 1u : 0u);
  }
  // Target 0's pair goes to index 224.
  rewind();
  hw_->colorTargetViews[3] = nullptr;
  hw_->colorTargetViews[0] = &target;
  view_.format = 28;
  view_.words[0] = 0;
  hwStateStubs.statesAccept = true;
  hwBindPixelTextures(gc_, hw_, true);
  const Words w = written();
  const Words pair = {0x25010B80, 0x12340000, 0x56};
  EXPECT_NE(std::search(w.begin(), w.end(), pair.begin(), pair.end()), w.end());
}

}  // namespace
}  // namespace zticd
