// The register-state emission: the group order, the single copy from the
// staging area into the command buffer with room for the draw, the
// re-emission after a new command buffer, the draw-level writes and the
// size estimate of the draw.
#include "hw/state/hw_emit_state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

#include "chip/cil_draw_bindings.h"
#include "chip/cil_query_slots.h"
#include "cil/cil_resource.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "hw/state/hw_output_state.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;
using Names = std::vector<std::string>;

struct Ref {
  uint32_t driverId;
  uint32_t word;  // dword from the reference base
  bool operator==(const Ref&) const = default;
};
std::vector<Ref> refs;
const uint32_t* refBase;  // the staging area
uint32_t recordReference(CmContext*, const CmReference* r) {
  refs.push_back({r->driverId, static_cast<uint32_t>(r->location - refBase)});
  return 0;
}

class HwEmitStateTest : public HwStateFixture {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    cm_ = static_cast<CmContext*>(std::calloc(1, sizeof(CmContext)));
    cm_->referenceAllocation = recordReference;
    cm_->engineCount = 1;
    cm_->engineMask = cm_->activeEngineMask = 1;
    CmEngine& e = cm_->engines[0];
    e.bufferBase = e.cursor = buffer_;
    e.bufferSize = kBufferWords;
    e.room = kBufferWords - kCmHeldDwords;
    e.staging = reinterpret_cast<uint8_t*>(staging_);
    e.allocationListSize = 64;
    e.allocationRoom = 60;
    e.patchListSize = 64;
    e.patchRoom = 60;
    e.patchList = patches_;
    e.patchShadow = shadow_;
    e.bufferOpened = 1;
    e.slotTable = &block_;
    hw_->cmContext = cm_;
    hw_->device.cmContext = cm_;
    hw_->appFeatures = &features_;
    hw_->outputMode = 7;
    EXPECT_EQ(osCreateHeap(nullptr), kOsMemOk);
    hwCreateOutputStateCache(hw_);
    hw_->outputStateIndex = kHwNoOutputState;
    hw_->draw = {4, 3, 0, 0, 0, {}};  // GL_TRIANGLES, three vertices
    refs.clear();
    refBase = staging_;
  }
  void TearDown() override {
    hwDestroyOutputStateCache(hw_);
    osDestroyHeap();
    std::free(cm_);
    HwStateFixture::TearDown();
  }
  // One emission; returns the words it left in the command buffer.
  Words draw() {
    hwStateNeighbourCalls.clear();
    refs.clear();
    hwEmitState(gc_, hw_);
    return Words(static_cast<const uint32_t*>(hw_->cmdStart), static_cast<const uint32_t*>(hw_->cmdCursor));
  }
  // A binding table with stream 0 bound at 0x40 bytes into an allocation
  // at 0x10000000; the address run it re-emits.
  void bindStreamZero() {
    table_.assign(cmSlotBase(61) + 64, CilBindingEntry{});
    streamAllocation_.addressWord = 0x10000000;
    table_[cmSlotBase(14)] = {&streamAllocation_, 0x40, {0, 0}};
    hw_->drawBindingTable = table_.data();
  }
  static bool holdsStreamZero(const Words& w) {
    const Words run = {0x25005CC0, 0x10000040};
    return std::search(w.begin(), w.end(), run.begin(), run.end()) != w.end();
  }
  // Runs a first draw that brings the output image in, then commits it.
  void settle() {
    draw();
    hwCommitCommandSpace(hw_);
  }
  static constexpr uint32_t kBufferWords = 4096;
  CmContext* cm_ = nullptr;
  CmSlotTable block_ = {};
  HwAppFeatures features_ = {};
  PatchLocation patches_[64] = {};
  uint32_t shadow_[64] = {};
  uint32_t buffer_[kBufferWords] = {};
  uint32_t staging_[kBufferWords] = {};
  std::vector<CilBindingEntry> table_;
  CilAllocRecord streamAllocation_ = {};
};

TEST_F(HwEmitStateTest, StateIsCopiedOnceBehindTheEngineCursorInGroupOrder) {
  hw_->outputKey.depthStencil = 0x19;  // depth test, read and written
  Words first = draw();
  // The output image of the first draw (34 words), the depth function its
  // change asks for, and its early-depth bit.
  Words want = outputImageOf(0x11);
  want.insert(want.end(), {0x25001801, 0x2, 0xE, 0x25001C01, 0x1, 0x7, 0x25005869, 0x1, 0x7, 0x25001C01, 0x400, 0x400});
  EXPECT_EQ(first, want);
  EXPECT_EQ(hw_->cmdStart, buffer_);
  EXPECT_EQ(cm_->engines[0].stagingInUse, 0u);
  EXPECT_EQ(callNames(), Names{});
  hwCommitCommandSpace(hw_);
  EXPECT_EQ(cm_->engines[0].cursor, buffer_ + 46);
  EXPECT_EQ(hw_->cmdStart, nullptr);

  // Vertex input, raster state and a draw-level bit, in that order.
  hw_->indexBase = 9;
  hw_->dirty.vertexInputDirty = 2;
  hw_->dirty.rasterDirty = 1u << 15;  // shade model
  hw_->dirty.drawStateDirty = 1u << 6;  // depth clamp
  hw_->depthClampWord = 0;
  Words second = draw();
  EXPECT_EQ(second, (Words{0x25005C00, 9, 0x54005C01, 0x54005C01, 0x25000E85, 0x20, 0x30, 0x25001801, 0, 0x10000}));
  EXPECT_EQ(hw_->cmdStart, buffer_ + 46);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0u);
  EXPECT_EQ(hw_->dirty.rasterDirty, 0u);
  EXPECT_EQ(hw_->dirty.vertexInputDirty, 0u);
}

TEST_F(HwEmitStateTest, CleanDrawCopiesNothingAndLeavesRoomForTheDraw) {
  settle();
  const uint32_t roomBefore = cm_->engines[0].room;
  // Units no sampler slot reads.
  hw_->dirty.textureViewDirty = hw_->dirty.samplerDirty = hw_->dirty.borderColorDirty = uint64_t{1} << 20;
  hw_->dirty.coordReplaceDirty = 1;
  Words words = draw();
  EXPECT_EQ(words, Words{});
  EXPECT_EQ(cm_->engines[0].lastRequest, 4u);  // the draw's four words
  EXPECT_EQ(cm_->engines[0].room, roomBefore);
  EXPECT_EQ(hw_->dirty.textureViewDirty | hw_->dirty.samplerDirty | hw_->dirty.borderColorDirty |
                hw_->dirty.coordReplaceDirty,
            0u);
}

// The texture bindings an emission wrote, by their headers: the vertex or
// geometry descriptors' invalidation (unit 5), the pixel
// descriptors' (unit 14) and pixel texture slot 0's registers.
Names textureBindingsIn(const Words& words) {
  Names found;
  for (uint32_t w : words) {
    if (w == 0x56002848) found.push_back("stage descriptors");
    if (w == 0x56003448) found.push_back("pixel descriptors");
    if (w == 0x25034450) found.push_back("pixel slot 0");
  }
  return found;
}

TEST_F(HwEmitStateTest, NewCommandBufferReemitsAddressesAndTextureBindings) {
  // Each stage samples slot 0; the pixel shader reads it through its texture
  // slot 0 and, under GLSL, its descriptor block.
  CilAllocRecord descriptors = {};
  descriptors.addressWord = 0x70000;
  descriptors.allocation = reinterpret_cast<SvcAllocation*>(&descriptors);
  HwShaderState vertex = {}, geometry = {}, pixel = {};
  for (HwShaderState* s : {&vertex, &geometry, &pixel}) {
    s->descriptorBlock = &descriptors;
    for (int32_t& u : s->samplerUnitMap) u = 0;
  }
  vertex.samplerUsage = geometry.samplerUsage = 1;
  pixel.textureSlotMask = 1;
  hw_->vertexShaderState = &vertex;
  hw_->geometryShaderState = &geometry;
  hw_->pixelShaderState = &pixel;
  struct Case {
    const char* name;
    uint32_t vertexMode, fragmentMode;
    bool geometry;
    uint64_t pixelUsage;
    Names bindings;
  } const cases[] = {
      {"fixed function", 0, 0, false, 0, {"pixel slot 0"}},
      {"GLSL everywhere", 3, 3, true, 1, {"stage descriptors", "stage descriptors", "pixel descriptors", "pixel slot 0"}},
      {"ARB programs", 2, 2, false, 0, {"pixel slot 0"}},
  };
  int geometryShader = 0;
  bindStreamZero();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pixel.samplerUsage = 0;
    settle();
    hw_->vertexPipelineMode = c.vertexMode;
    hw_->fragmentPipelineMode = c.fragmentMode;
    hw_->geometryShaderBinding = c.geometry ? &geometryShader : nullptr;
    pixel.samplerUsage = c.pixelUsage;
    block_.reset = 1;  // a submission started a new buffer
    const Words words = draw();
    EXPECT_TRUE(holdsStreamZero(words));
    EXPECT_EQ(callNames(), Names{});
    EXPECT_EQ(textureBindingsIn(words), c.bindings);
    EXPECT_EQ(block_.reset, 0u);
    EXPECT_EQ(hw_->dirty.textureViewDirty, 0u);
    hwCommitCommandSpace(hw_);
    // The next draw in the same buffer takes nothing again.
    const Words again = draw();
    EXPECT_FALSE(holdsStreamZero(again));
    EXPECT_EQ(textureBindingsIn(again), Names{});
    EXPECT_EQ(callNames(), Names{});
    hwCommitCommandSpace(hw_);
  }
  hw_->vertexShaderState = hw_->geometryShaderState = hw_->pixelShaderState = nullptr;
}

TEST_F(HwEmitStateTest, ShortRoomReemitsBeforeTheCopy) {
  // The pixel shader reads texture slot 0 (unit 0, no view bound); stream 0
  // is bound in the binding table.
  HwShaderState pixel = {};
  pixel.textureSlotMask = 1;
  hw_->pixelShaderState = &pixel;
  bindStreamZero();
  settle();
  // The kernel takes the full buffer and hands the same one back, emptied.
  static uint32_t renders;
  renders = 0;
  const KernelThunkTable saved = osKernelThunks;
  osKernelThunks.D3DKMTRender = [](D3DKMT_RENDER*) -> NTSTATUS {
    ++renders;
    return 0;
  };
  D3DDDI_ALLOCATIONLIST allocations[64] = {};
  cm_->engines[0].allocationList = allocations;
  // The draw's four words fit, but not with the word of slack: the buffer
  // the copy goes to is a new one, which takes every address and texture
  // binding again. Slot 0 without a view: group 17 index 20, the empty
  // view's first word and three zeros.
  cm_->engines[0].room = 4;
  Words words = draw();
  EXPECT_EQ(renders, 1u);
  EXPECT_EQ(hw_->cmdStart, buffer_);
  EXPECT_TRUE(holdsStreamZero(words));
  EXPECT_EQ(textureBindingsIn(words), Names{"pixel slot 0"});
  const Words slot0 = {0x25034450, 0x10000000, 0, 0, 0};
  EXPECT_NE(std::search(words.begin(), words.end(), slot0.begin(), slot0.end()), words.end());
  hwCommitCommandSpace(hw_);
  // The submission marked the new buffer: the next draw takes the bindings
  // once more, and after it a draw with the word of slack takes nothing.
  EXPECT_EQ(block_.reset, 1u);
  words = draw();
  EXPECT_TRUE(holdsStreamZero(words));
  EXPECT_EQ(textureBindingsIn(words), Names{"pixel slot 0"});
  hwCommitCommandSpace(hw_);
  cm_->engines[0].room = 5;
  words = draw();
  EXPECT_EQ(renders, 1u);
  EXPECT_FALSE(holdsStreamZero(words));
  EXPECT_EQ(textureBindingsIn(words), Names{});
  hwCommitCommandSpace(hw_);
  // Nothing bound and no shader state: the short buffer re-emits nothing.
  hw_->pixelShaderState = nullptr;
  hw_->drawBindingTable = nullptr;
  cm_->engines[0].room = 4;
  EXPECT_EQ(draw(), Words{});
  hwCommitCommandSpace(hw_);
  osKernelThunks = saved;
  cm_->engines[0].allocationList = nullptr;
}

TEST_F(HwEmitStateTest, DrawSizeEstimate) {
  constexpr uint32_t kTriangles = 4, kFan = 6, kQuads = 7, kQuadStrip = 8, kPolygon = 9, kAdjacency = 0xD;
  struct Case {
    uint32_t primitive, count, indexSize;
    uint8_t edgeFlags, quadsAsTriangles;
    uint32_t chipClass;
    uint32_t words;
  } const cases[] = {
      {kAdjacency, 12, 0, 0, 0, 13, 25},
      {kAdjacency, 2, 0, 0, 0, 13, 4},
      {kQuads, 8, 4, 0, 1, 13, 13},        // 1 + 12, 32-bit indices
      {kQuads, 43688, 4, 0, 1, 13, 65533},  // one split exactly
      {kTriangles, 65535, 0, 1, 0, 13, 65536},
      {kQuads, 8, 2, 0, 1, 13, 7},         // 1 + 12 / 2: the header stays whole
      {kQuads, 87380, 0, 0, 1, 13, 65538},  // 3 + 131070 / 2
      {kQuadStrip, 10, 4, 0, 1, 13, 25},   // 1 + 24
      {kQuadStrip, 21847, 4, 0, 1, 13, 65537},
      {kQuadStrip, 10, 0, 0, 1, 13, 13},   // 1 + 24 / 2
      {kQuads, 4, 2, 0, 1, 13, 4},         // one quad: header and three entry words
      {kFan, 30, 0, 0, 0, 13, 8},
      {kFan, 30, 0, 0, 0, 12, 4},
      {kFan, 30, 0, 1, 0, 13, 4},
      {kQuads, 100, 0, 1, 0, 13, 101},
      {kQuads, 65533, 0, 1, 0, 13, 65535},
      {kQuads, 100, 0, 0, 0, 13, 4},
      {kQuads, 100, 2, 1, 0, 13, 101},     // indexed quads count as triangles
      {kQuads, 65536, 2, 1, 0, 13, 65538},
      {kTriangles, 65536, 0, 1, 0, 13, 65538},
      {kTriangles, 99, 0, 0, 0, 13, 4},
      {kPolygon, 7, 2, 0, 0, 13, 8},
      {kPolygon, 7, 0, 1, 0, 13, 8},
      {kPolygon, 7, 0, 0, 0, 13, 4},
      {1, 50, 0, 1, 0, 13, 4},             // lines
      // Quad strips outside fill mode: four entries a quad, a header a
      // packet of 16383 quads; in fill mode the plain packet.
      {kQuadStrip, 10, 0, 1, 0, 13, 17},   // 4 quads: 1 + 16
      {kQuadStrip, 11, 2, 1, 0, 13, 17},
      {kQuadStrip, 32770, 0, 1, 0, 13, 65538},  // 16384 quads: 2 + 65536
      {kQuadStrip, 3, 0, 1, 0, 13, 0},
      {kQuadStrip, 10, 0, 0, 0, 13, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.primitive << " " << c.count << " " << c.indexSize);
    chip_.chipClass = c.chipClass;
    hw_->draw = {c.primitive, c.count, c.indexSize, c.edgeFlags, c.quadsAsTriangles, {}};
    EXPECT_EQ(hwMeasureDrawWords(gc_, hw_), c.words);
  }
}

TEST_F(HwEmitStateTest, ExtraWordsForTransformFeedbackAndTheTimestampMarker) {
  settle();
  hw_->transformFeedbackActive = 1;
  draw();
  EXPECT_EQ(cm_->engines[0].lastRequest, 36u);
  hwCommitCommandSpace(hw_);
  hw_->transformFeedbackActive = 0;
  hw_->contextBufferMarker = 1;
  hw_->contextBufferValue = 0xCAFE;
  CilAllocRecord marker = {};
  marker.allocation = reinterpret_cast<SvcAllocation*>(&marker);
  hw_->markerAllocation = &marker;
  Words words = draw();
  EXPECT_EQ(words, (Words{0x54000000, 0x28008000, 0xCAFE}));
  EXPECT_EQ(cm_->engines[0].lastRequest, 3u + 7u);
  EXPECT_EQ(refs, (std::vector<Ref>{{99, 2}}));  // at the context-buffer value
  hwCommitCommandSpace(hw_);
  chip_.chipClass = 14;
  EXPECT_EQ(draw(), (Words{0x54000000, 0x29000000, 0xCAFE}));
}

TEST_F(HwEmitStateTest, TimestampMarkerOutsideADrawReservesItsOwnWords) {
  hw_->contextBufferValue = 5;
  hw_->cmdStart = hw_->cmdCursor = nullptr;
  hwEmitTimestampMarker(hw_);
  EXPECT_EQ(Words(buffer_, buffer_ + 3), (Words{0x54000000, 0x28008000, 5}));
  EXPECT_EQ(cm_->engines[0].cursor, buffer_ + 3);
  EXPECT_EQ(hw_->cmdCursor, nullptr);
  EXPECT_TRUE(refs.empty());  // no marker allocation
}

TEST_F(HwEmitStateTest, PerDrawMarkerCarriesItsReference) {
  settle();
  features_.flags = 0x400000;
  hw_->markerHeader = 0xC0DE0001;
  hw_->markerValue = 0x77;
  EXPECT_EQ(draw(), (Words{0xC0DE0001, 0x77}));
  EXPECT_EQ(refs, (std::vector<Ref>{{100, 0}}));  // at the header word
}

TEST_F(HwEmitStateTest, DrawStateBits) {
  settle();
  struct Case {
    const char* name;
    uint32_t drawState, features, chipClass, caps, frontMode, outputMode;
    Words words;
    Names calls;
  } const cases[] = {
      {"shader state", 0x1, 0, 13, 0, 0x1B02, 7, {}, {"scEmitShaderStateForDraw"}},
      {"variant, stipple emulation", 0x2, 0x2, 13, 0, 0x1B02, 7, {},
       {"hwSelectPixelShaderVariant", "hwEmitPixelInterpolators"}},
      {"variant, smooth points", 0x2, 0x1, 13, 0, 0x1B02, 7, {},
       {"hwSelectPixelShaderVariant", "hwEmitPixelInputCount"}},
      {"variant on class 14 drops the interpolators", 0xE, 0x3, 14, 0, 0x1B02, 7, {},
       {"hwSelectPixelShaderVariant"}},
      {"interpolators without emulation", 0x4, 0, 13, 0, 0x1B02, 7, {}, {}},
      {"line polygons on a 0x300 chip", 0x100, 0, 13, 0x100, 0x1B01, 0, {0x25000E85, 0, 0x400}, {}},
      {"line polygons, no colour output", 0x100, 0, 13, 0x100, 0x1B01, 7, {}, {}},
      {"line polygons on another chip", 0x100, 0, 13, 0, 0x1B01, 0, {}, {}},
      {"stipple output mode", 0x200, 0x2, 13, 0, 0x1B02, 0, {0x25000E85, 0, 0x400}, {}},
      {"stipple emulation without the output-mode bit", 0x1, 0x2, 13, 0, 0x1B02, 0, {}, {"scEmitShaderStateForDraw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->dirty.drawStateDirty = c.drawState;
    hw_->featureFlags = c.features;
    chip_.chipClass = c.chipClass;
    caps_.flags = c.caps;
    gc_->polygonFrontMode = c.frontMode;
    hw_->outputMode = c.outputMode;
    hw_->dirty.renderTargetDirty = 0;
    Words words = draw();
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(callNames(), c.calls);
    EXPECT_EQ(hw_->dirty.drawStateDirty, 0u);
    EXPECT_EQ(hw_->dirty.renderTargetDirty, c.words.empty() ? 0u : 0xFFu);
    hwCommitCommandSpace(hw_);
  }
}

TEST_F(HwEmitStateTest, DepthClampAndEarlyDepthBits) {
  struct Case {
    uint8_t override_, suppressed;
    uint32_t clampWord;
    uint32_t value;
  } const clamp[] = {{1, 0, 0, 0x10000}, {1, 1, 0, 0}, {0, 0, 1, 0x10000}, {0, 0, 2, 0}, {1, 1, 1, 0x10000}};
  for (const Case& c : clamp) {
    hw_->cmdStart = hw_->cmdCursor = staging_;
    hw_->depthClampOverride = c.override_;
    hw_->depthClampSuppressed = c.suppressed;
    hw_->depthClampWord = c.clampWord;
    hwEmitDepthClampBit(hw_);
    EXPECT_EQ(Words(staging_, hw_->cmdCursor), (Words{0x25001801, c.value, 0x10000}));
  }
  struct Early {
    uint32_t written, entryFlags;
    uint8_t keyWrites;
    uint32_t value;
  } const early[] = {{1, 2, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 0x400}, {0, 2, 1, 0x400}};
  for (const Early& c : early) {
    hw_->cmdStart = hw_->cmdCursor = staging_;
    hw_->writtenColorTargets = c.written;
    hw_->outputEntryFlags = c.entryFlags;
    hw_->outputKey.flags1 = c.keyWrites;
    hwEmitEarlyDepthBit(hw_);
    EXPECT_EQ(Words(staging_, hw_->cmdCursor), (Words{0x25001C01, c.value, 0x400}));
  }
  // A depth-clamp flag clears the written targets and asks for the early-depth bit.
  settle();
  hw_->writtenColorTargets = 3;
  hw_->outputEntryFlags = 2;
  hw_->depthClampWord = 2;
  EXPECT_EQ(draw(), (Words{0x25001C01, 0x400, 0x400}));
  EXPECT_EQ(hw_->writtenColorTargets, 0u);
}

TEST_F(HwEmitStateTest, AlphaTestOverrideIsWrittenOnChangeOnly) {
  ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  hwCreateOutputStateCache(hw_);
  hw_->outputKey.flags0 = 0x1;
  prepareOutputEntry(hw_, kHwEntryAlphaOverride);
  settle();
  caps_.flags = 0x1000000;
  hw_->targetsBound = 0x2;
  hw_->alphaOverrideTargets = 0x2;
  gc_->fragment.alphaFunc = 0x204;  // GL_GREATER
  struct Step {
    const char* name;
    uint8_t alphaTest;
    uint32_t targetsNeeding;
    Words words;
    uint8_t active;
  } const steps[] = {
      {"override comes in", 0, 0x2, {0x25005805, 0x3C0, 0x3C0}, 1},
      {"stays in force", 0, 0x2, {}, 1},
      {"alpha test on restores it", 1, 0x2, {0x25005805, 0x240, 0x3C0}, 0},
      {"not wanted, not active", 1, 0x2, {}, 0},
      {"again", 0, 0x2, {0x25005805, 0x3C0, 0x3C0}, 1},
      {"no target needs it", 0, 0x1, {0x25005805, 0x200, 0x3C0}, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    gc_->enables.alphaTest = s.alphaTest;
    hw_->alphaOverrideTargets = s.targetsNeeding;
    EXPECT_EQ(draw(), s.words);
    EXPECT_EQ(hw_->alphaOverrideActive, s.active);
    hwCommitCommandSpace(hw_);
  }
  hwDestroyOutputStateCache(hw_);
  osDestroyHeap();
}

TEST_F(HwEmitStateTest, DepthOnlyHint) {
  CilViewDesc small = {}, big = {};
  small.words[kCilRtvPitch] = 0x400;  // 1024: not above
  big.words[kCilRtvPitch] = 0x410;
  struct Case {
    const char* name;
    uint8_t flags;
    CilViewDesc* view;
    Words words;
    bool sequence;
    uint8_t flagsAfter;
  } const cases[] = {
      {"hint flags, small target: the sequence", 3, &small, {}, true, 3},
      {"hint flags, big target: the write", 3, &big, {0x2500581D, 0, 1}, false, 3},
      {"hint flags and forced: nothing", 7, &small, {}, false, 7},
      {"forced alone", 4, &small, {0x2500581D, 0, 1}, false, 0},
      {"big target alone", 1, &big, {0x2500581D, 0, 1}, false, 1},
      {"nothing", 2, &small, {}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->cmdStart = hw_->cmdCursor = staging_;
    hwStateNeighbourCalls.clear();
    hw_->depthOnlyHintFlags = c.flags;
    hw_->targetsBound = 0x4;
    hw_->colorTargetViews[2] = c.view;
    hwEmitDepthOnlyHint(hw_);
    EXPECT_EQ(Words(staging_, hw_->cmdCursor), c.words);
    EXPECT_EQ(callNames(), c.sequence ? Names{"cilEmitDepthOnlyHint"} : Names{});
    EXPECT_EQ(hw_->depthOnlyHintFlags, c.flagsAfter);
  }
}

TEST_F(HwEmitStateTest, ConstantSlotResetClearsEveryStageOnce) {
  settle();
  caps_.flags = 0x10000;
  hw_->constantSlotReset = 1;
  Words words = draw();
  ASSERT_EQ(words.size(), 144u);
  const uint32_t firstHeaders[3] = {0x25002A01, 0x25002B31, 0x250034D1};
  for (uint32_t stage = 0; stage < 3; ++stage) {
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t at = 48 * stage + 3 * i;
      EXPECT_EQ(words[at], firstHeaders[stage] + 4 * i);
      EXPECT_EQ(words[at + 1], 0u);
      EXPECT_EQ(words[at + 2], 0u);
    }
  }
  EXPECT_EQ(hw_->constantSlotReset, 0);
  hwCommitCommandSpace(hw_);
  EXPECT_EQ(draw(), Words{});
  // Chips outside 0x3030300 keep the flag.
  hwCommitCommandSpace(hw_);
  caps_.flags = 0x1;
  hw_->constantSlotReset = 1;
  EXPECT_EQ(draw(), Words{});
  EXPECT_EQ(hw_->constantSlotReset, 1);
}

TEST_F(HwEmitStateTest, EngineWaitFlushAndQueryWritesRunInOrder) {
  settle();
  // Slots without pool storage: the emission hands them on and forgets
  // them; their words are checked on a device that has a counter pool.
  CilQuerySlot begin = {}, end = {};
  begin.entryIndex = end.entryIndex = -1;
  hw_->device.waitPending = 1;
  hw_->device.flushPending = 1;
  hw_->queryBeginSlot = &begin;
  hw_->queryEndSlot = &end;
  const Words got = draw();
  // The engine wait first, the flush after the groups, then the query writes.
  const Words wait = {0x55000008, 1, 0x55360004, 1};
  const auto w = std::search(got.begin(), got.end(), wait.begin(), wait.end());
  const auto f = std::find(got.begin(), got.end(), 0x18040000u);
  ASSERT_NE(w, got.end());
  ASSERT_NE(f, got.end());
  EXPECT_LT(w, f);
  EXPECT_EQ(hw_->device.waitPending, 0u);
  EXPECT_EQ(hw_->device.flushPending, 0u);
  EXPECT_EQ(hw_->queryBeginSlot, nullptr);
  EXPECT_EQ(hw_->queryEndSlot, nullptr);
}

}  // namespace
}  // namespace zticd
