// Make-current and lose-current of the back end on a context created through
// the adapter's createContext over a recording kernel: the first
// make-current's steps in order, the initial register words the kernel
// receives, the command context of the thread slot, the later make-currents
// that only rebind, and the failures; and the context's shader stage
// records and scratch buffer that creation makes and the initial state
// points the chip at.
#include <gtest/gtest.h>

#include <cstring>


#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "allocation_private_data.h"
#include "base/registry_store.h"
#include "bridges/opengl/cil/cm_test_kernel.h"
#include "bridges/opengl/context/gc_test_support.h"
#include "cil/cm_context.h"
#include "hw/device/hw_adapter_queries.h"
#include "hw/device/hw_caps.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_make_current.h"
#include "hw/state/hw_emit_state.h"
#include "hw/device/hw_scratch.h"
#include "hw/textures/hw_texture_formats.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/device/hw_caps.h"
#include "cil/cil_neighbours.h"
#include "compiler/driver/sc_shader_stage.h"
#include "compiler/translate/sc_literal_constants.h"
#include "compiler/patch/sc_constant_packets.h"
#include "cil/alloc_thunks.h"
#include "icd/wgl_ext_misc.h"
#include "icd/wgl_extension_table.h"
#include "device_profile_fixture.h"
#include "profile_fixture.h"
#include "umd_private_adapter_info.h"
#include "win32/user32_control.h"
#include "win32/win32_control.h"

namespace zticd_test {
namespace {

using namespace zticd;

class HwMakeCurrentTest : public GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    // The device profile the chip-interface device reads at creation.
    zttest::installDeviceProfile(ztplat::user32DefaultDisplay().deviceKey, sandbox_.hostPath("C:\\Windows\\System32"));
    installFakeKernel(&kernel_);
    memcpy(savedGl_, gcExtensionTable, sizeof(savedGl_));
    memcpy(savedWgl_, icdWglExtensionTable, sizeof(savedWgl_));
    hwResetExtensionEnables();
    info_ = std::make_unique<AdapterInfo>();
    adapter_.info = info_.get();
    // A chip of class 13 (PCI device id 0x9040) on OS version 0x601.
    auto* umd = reinterpret_cast<UmdPrivateAdapterInfo*>(info_->umdPrivateAdapterInfo);
    umd->deviceId = 0x9040;
    umd->osVersion = 0x601;
    umd->localMemorySize = 0x10000000;
    info_->chipClass = 13;
    adapter_.kernel.hAdapter = 0x40000001;
    adapter_.kernel.hDevice = 0x40000002;
    ASSERT_TRUE(cmCreateContext(0, &adapter_, &info_->adapterCmContext));
    adapter_.contextOps.createContext = hwCreateContext;
    adapter_.contextOps.getCapabilities = hwGetCapabilities;
  }
  void TearDown() override {
    // The contexts go first, then the command contexts they used, then the
    // process (and its heap).
    ztCurrentTeb.glContext = dummyGlContext;
    for (GlContext* gc : created_) {
      if (!gc) continue;
      if (gc->lastOwnerSlot[1] >= 0) gc->procs.loseCurrent(gc, 0);
      EXPECT_EQ(gc->procs.destroy(gc), 1);
    }
    created_.clear();
    for (int32_t slot = 0; slot < kMaxThreadSlots; ++slot) cmReleaseThreadContext(slot, &adapter_);
    cmDestroyContext(&info_->adapterCmContext);
    GlContextTest::TearDown();
    osKernelThunks = {};
    memcpy(gcExtensionTable, savedGl_, sizeof(savedGl_));
    memcpy(icdWglExtensionTable, savedWgl_, sizeof(savedWgl_));
    hwResetExtensionEnables();
  }

  HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }
  // A context made current on thread slot 1 whose first buffer (with the
  // initial state) went to the kernel.
  HwContext* currentContext() {
    GlContext* gc = create();
    if (!gc || bindAndMakeCurrent(gc, 1) != 1) return nullptr;
    HwContext* hw = hwOf(gc);
    return cmSubmitBuffer(hw->cmContext) == 0 ? hw : nullptr;
  }

  // Every dword the kernel received for a context, in submission order.
  std::vector<uint32_t> submittedWords() {
    std::vector<uint32_t> words;
    for (const RenderCall& r : kernel_.renders) words.insert(words.end(), r.commands.begin(), r.commands.end());
    return words;
  }

  FakeKernel kernel_;
  std::unique_ptr<AdapterInfo> info_;
  GlExtensionRecord savedGl_[kGlExtensionCount + 1];
  WglExtensionRecord savedWgl_[kWglExtensionCount + 1];
};

TEST_F(HwMakeCurrentTest, FirstMakeCurrentInitialisesTheChipInOrderAndLaterOnesOnlyRebind) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  HwContext* hw = hwOf(gc);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(hw->chipReady, 0);
  EXPECT_EQ(hw->stateBuffer, nullptr);

  // A drawable whose back-end state is valid (no adapter: nothing is made).
  HwDrawableState state = {};
  state.valid = 1;
  draw_.hwState = &state;
  hw->engineMask = 0x2;
  std::memset(hw->vertexConstantBufferDirty, 0, sizeof hw->vertexConstantBufferDirty);
  ASSERT_EQ(bindAndMakeCurrent(gc, 3), 1);
  // New on the chip: the fixed-function vertex constants are sent again
  // (the literals in c18 among them).
  EXPECT_EQ(hw->vertexConstantBufferDirty[1] >> 2 & 1u, 1u);
  // The device's post-open set-up ran once, with the context's engine mask
  // in the command context for its duration.
  ASSERT_NE(hw->device.defaultBuffers, nullptr);
  EXPECT_EQ(hw->device.defaultStateImage[0], 0x54005803u);
  EXPECT_EQ(hw->device.defaultStateImage[342], 0x0900000Du);
  EXPECT_NE(hw->cmContext->engineMask, 0x2u);
  EXPECT_EQ(hw->chipReady, 1);
  ASSERT_NE(hw->stateBuffer, nullptr);
  EXPECT_GT(hw->stateBufferId, 0);
  EXPECT_NE(hw->stateImage.allocation, nullptr);
  // Bound to the command context of thread slot 3, not the adapter's.
  CmContext* slotContext = info_->threadContexts[3];
  ASSERT_NE(slotContext, nullptr);
  EXPECT_EQ(hw->cmContext, slotContext);
  EXPECT_EQ(hw->device.cmContext, slotContext);
  EXPECT_EQ(slotContext->boundHwContext, hw);
  EXPECT_EQ(hw->dirty.rasterDirty & 0x880000u, 0x880000u);
  EXPECT_EQ(gc->flags & 0x20000u, 0u);

  // Lose-current with flush: targets unbound, the adapter's command context
  // bound again.
  ASSERT_EQ(gc->procs.loseCurrent(gc, 1), 1);
  for (const CilViewDesc* v : hw->colorTargetViews) EXPECT_EQ(v, nullptr);
  EXPECT_EQ(hw->depthStencilView, nullptr);
  EXPECT_EQ(hw->stencilView, nullptr);
  EXPECT_EQ(hw->cmContext, info_->adapterCmContext);
  EXPECT_EQ(slotContext->boundHwContext, nullptr);
  EXPECT_EQ(info_->threadContexts[3], slotContext);  // the slot keeps its command context

  // A second make-current rebinds without a second initialisation.
  const int32_t stateBufferId = hw->stateBufferId;
  hw->dirty.rasterDirty = 0;
  ASSERT_EQ(bindAndMakeCurrent(gc, 3), 1);
  EXPECT_EQ(hw->stateBufferId, stateBufferId);
  EXPECT_EQ(hw->dirty.rasterDirty, 0x880000u);
  ASSERT_EQ(gc->procs.loseCurrent(gc, 0), 1);
  draw_.hwState = nullptr;
}

// The initial state image (chip class 13, family 0x40000), the
// three stages' constant-buffer address blocks with the addresses of the
// stages' constant memory, then the register table.
TEST_F(HwMakeCurrentTest, TheInitialStateReachesTheKernelWithTheRegisterTable) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  HwContext* hw = hwOf(gc);
  ASSERT_EQ(bindAndMakeCurrent(gc, 1), 1);
  CmContext* cm = hw->cmContext;
  ASSERT_EQ(cmSubmitBuffer(cm), 0);
  const std::vector<uint32_t> words = submittedWords();
  // The image's first packets and its last (chip class 13: two zero dwords).
  const std::vector<uint32_t> imageHead = {0x25000000, 0x3C, 0x25005C10, 0, 0x25000E80};
  auto image = std::search(words.begin(), words.end(), imageHead.begin(), imageHead.end());
  ASSERT_NE(image, words.end()) << "no initial state image";
  ASSERT_GE(words.end() - image, 225 + 3 * 12 + 2);
  EXPECT_EQ(std::vector<uint32_t>(image + 221, image + 225), (std::vector<uint32_t>{0x25005A08, 0, 0, 0}));
  // The stage blocks: vertex, geometry, pixel.
  const uint32_t headers[3] = {0x250729E0, 0x25072B10, 0x250734B0};
  const uint32_t ranges[3] = {0x25002991, 0x25002AC1, 0x25003481};
  auto at = image + 225;
  ASSERT_FALSE(hw->device.clientKind == 0x90000 || hw->device.clientKind == 0x90001) << "a family of 12-dword blocks";
  for (uint32_t s = 0; s < 3; ++s, at += 12) {
    SCOPED_TRACE(s);
    EXPECT_EQ(at[0], headers[s]);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(at[1 + i], hw->shaderStages[s].constantBlock.addressWord + 256 * i);
    EXPECT_EQ(std::vector<uint32_t>(at + 9, at + 12), (std::vector<uint32_t>{ranges[s], 0xFF, 0xFFFF}));
  }
  EXPECT_EQ(*at++, 0x4880F400u) << "the word after the three stages' states";
  const std::vector<uint32_t> expected = {
      0x25001008, 1,          0x25000E85, 0x1,   0x1,   0x25000E95, 0x200, 0x200,
      0x250059A5, 0,          0x8000,     0x2500581D, 0,     0x1,   0x2500100D, 0,     0x4001FF00,
      0x25002991, 0xFF,       0xFFF,      0x25002995, 0xF,   0xFFF, 0x25002A41, 0,     0xF,
      0x25003481, 0xFF,       0xFFF,      0x25003511, 0,     0xF,
  };
  EXPECT_EQ(std::vector<uint32_t>(at, at + expected.size()), expected)
      << "the register table right behind the stage blocks";
}

// A stage whose constant block is gone writes no address block; the others
// do, and the register table follows them.
TEST_F(HwMakeCurrentTest, AStageWithoutItsConstantBlockWritesNoAddressBlock) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  HwContext* hw = hwOf(gc);
  ASSERT_EQ(bindAndMakeCurrent(gc, 1), 1);
  ASSERT_EQ(cmSubmitBuffer(hw->cmContext), 0);
  cilFreeGpuMemory(&hw->shaderStages[1].constantBlock, &hw->device);
  const size_t before = submittedWords().size();
  hwEmitInitialState(hw);
  ASSERT_EQ(cmSubmitBuffer(hw->cmContext), 0);
  const std::vector<uint32_t> all = submittedWords();
  const std::vector<uint32_t> words(all.begin() + before, all.end());
  const std::vector<uint32_t> head = {0x25001008, 1, 0x25000E85, 0x1, 0x1};
  auto at = std::search(words.begin(), words.end(), head.begin(), head.end());
  ASSERT_NE(at, words.end());
  ASSERT_GE(at - words.begin(), 12);
  EXPECT_EQ(*(at - 12), 0x250734B0u) << "the pixel stage's block right before the table";
  EXPECT_EQ(std::count(words.begin(), words.end(), 0x4880F400u), 0) << "not all three stages were written";
  EXPECT_EQ(std::count(words.begin(), words.end(), 0x25072B10u), 0) << "no geometry address block";
  EXPECT_EQ(std::count(words.begin(), words.end(), 0x250729E0u), 1);
  EXPECT_EQ(std::count(words.begin(), words.end(), 0x250734B0u), 1);
}

TEST_F(HwMakeCurrentTest, TwoContextsOnOneThreadSlotShareItsCommandContextYetEachInitialisesItsChipState) {
  GlContext* a = create();
  GlContext* b = create();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(bindAndMakeCurrent(a, 2), 1);
  CmContext* shared = hwOf(a)->cmContext;
  ASSERT_EQ(a->procs.loseCurrent(a, 0), 1);
  ASSERT_EQ(bindAndMakeCurrent(b, 2), 1);
  EXPECT_EQ(hwOf(b)->cmContext, shared);
  EXPECT_EQ(hwOf(b)->chipReady, 1);
  EXPECT_NE(hwOf(b)->stateImage.allocation, hwOf(a)->stateImage.allocation);
  EXPECT_NE(hwOf(b)->stateBufferId, hwOf(a)->stateBufferId);
  ASSERT_EQ(b->procs.loseCurrent(b, 0), 1);
  // Another thread slot gets a command context of its own.
  ASSERT_EQ(bindAndMakeCurrent(a, 5), 1);
  EXPECT_NE(hwOf(a)->cmContext, shared);
}

TEST_F(HwMakeCurrentTest, FailuresLeaveTheContextUninitialisedAndARetryMakesNoSecondStateBuffer) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  HwContext* hw = hwOf(gc);

  // The thread slot's command context cannot be made: the kernel refuses
  // its context.
  kernel_.createFailAfter = 0;
  EXPECT_EQ(bindAndMakeCurrent(gc, 4), 0);
  kernel_.createFailAfter = 1000;
  EXPECT_EQ(hw->chipReady, 0);
  const int32_t stateBufferId = hw->stateBufferId;
  const CilAllocRecord* stateBuffer = hw->stateBuffer;
  EXPECT_NE(stateBuffer, nullptr);
  EXPECT_GT(stateBufferId, 0);

  // The drawable has no back-end state: its surfaces are missing.
  ASSERT_EQ(bindAndMakeCurrent(gc, 4), 1);
  EXPECT_EQ(hw->stateBufferId, stateBufferId);
  EXPECT_EQ(hw->stateBuffer, stateBuffer);
  EXPECT_EQ(hw->chipReady, 1);
  EXPECT_EQ(gc->flags & 0x20000u, 0x20000u);
  ASSERT_EQ(gc->procs.loseCurrent(gc, 0), 1);

  // Every command-context index taken: the thread slot gets none and the
  // make-current fails instead of binding nothing.
  for (int i = 1; i < kMaxCommandContexts; ++i) info_->contextInUse[i] = 1;
  EXPECT_EQ(bindAndMakeCurrent(gc, 9), 0);
  for (int i = 1; i < kMaxCommandContexts; ++i) info_->contextInUse[i] = 0;
  for (int i = 0; i < kMaxThreadSlots; ++i)
    if (info_->threadContexts[i]) info_->contextInUse[info_->threadContexts[i]->contextIndex] = 1;
  gc->lastOwnerSlot[1] = -1;
}

TEST_F(HwMakeCurrentTest, LoseCurrentWritesThePendingWaitOfEngineFiveOnlyWhenFlushing) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  HwContext* hw = hwOf(gc);
  ASSERT_EQ(bindAndMakeCurrent(gc, 1), 1);
  hw->device.waitPending = 1u << 5;
  ASSERT_EQ(gc->procs.loseCurrent(gc, 0), 1);
  EXPECT_EQ(hw->device.waitPending, 1u << 5);  // without flush nothing is written

  ASSERT_EQ(bindAndMakeCurrent(gc, 1), 1);
  CmContext* cm = hw->cmContext;
  CmEngine& engine = cm->engines[cm->currentEngine];
  uint32_t* before = engine.cursor;
  const size_t renders = kernel_.renders.size();
  ASSERT_EQ(gc->procs.loseCurrent(gc, 1), 1);
  EXPECT_EQ(hw->device.waitPending, 0u);
  // The drawable's flush submits the buffer with engine 5's wait in it.
  ASSERT_GT(kernel_.renders.size(), renders);
  const std::vector<uint32_t>& last = kernel_.renders.back().commands;
  EXPECT_NE(std::find(last.begin(), last.end(), 0x55000008u), last.end());
  EXPECT_EQ(engine.cursor, before) << "the buffer was submitted";
}

// The feature buffer of a program whose features ask for it: made at the
// first make-current (16 bytes in segment 2, kind 36, driver bit 7 from
// request flag 2), tagged, made once and freed with the context.
TEST_F(HwMakeCurrentTest, TheFirstMakeCurrentCreatesTheFeatureBufferOnlyWhenTheFeaturesAskForIt) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool made;
  } const cases[] = {
      {"feature buffer asked for", 0x400000, true},
      {"every other feature", 0xFFBFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GlContext* gc = create();
    ASSERT_NE(gc, nullptr);
    HwContext* hw = hwOf(gc);
    ASSERT_NE(hw->appFeatures, nullptr);
    hw->appFeatures->flags = c.flags;
    ASSERT_EQ(bindAndMakeCurrent(gc, 6), 1);
    if (!c.made) {
      EXPECT_EQ(hw->featureBuffer, nullptr);
      EXPECT_EQ(hw->featureBufferTag, 0u);
      continue;
    }
    ASSERT_NE(hw->featureBuffer, nullptr);
    ASSERT_NE(hw->featureBuffer->allocation, nullptr);
    EXPECT_EQ(hw->featureBufferTag, 0x510C2400u);
    EXPECT_EQ(hw->featureBuffer->size, 16u);
    EXPECT_EQ(hw->featureBuffer->classCode, 36u);
    const D3DKMT_HANDLE handle = hw->featureBuffer->allocation->kernelHandle;
    ASSERT_EQ(kernel_.allocations.count(handle), 1u);
    AllocationPrivateData data;
    ASSERT_EQ(kernel_.allocations[handle].privateData.size(), sizeof(data));
    memcpy(&data, kernel_.allocations[handle].privateData.data(), sizeof(data));
    EXPECT_EQ(data.size, 16u);
    EXPECT_EQ(data.preferredSegment & 0x3F, 2u);
    EXPECT_EQ(data.readSegmentSet, 2u);
    EXPECT_EQ(data.writeSegmentSet, 2u);
    EXPECT_EQ(data.driverFlags & 0x180, 0x80u);
    // A later make-current keeps the buffer it has.
    const CilAllocRecord* buffer = hw->featureBuffer;
    const size_t allocations = kernel_.createdAllocations.size();
    ASSERT_EQ(gc->procs.loseCurrent(gc, 0), 1);
    ASSERT_EQ(bindAndMakeCurrent(gc, 6), 1);
    EXPECT_EQ(hw->featureBuffer, buffer);
    EXPECT_EQ(kernel_.createdAllocations.size(), allocations);
    ASSERT_EQ(gc->procs.loseCurrent(gc, 0), 1);
  }
}

// The first hardware context fills the process-wide extension tables and
// its GL_EXTENSIONS string lists them; a later context, whatever its
// adapter, leaves the tables as they are.
TEST_F(HwMakeCurrentTest, TheFirstContextEnablesTheExtensionsAndLaterContextsLeaveThem) {
  GlContext* first = create();
  ASSERT_NE(first, nullptr);
  const std::string extensions = first->limits.extensionString;
  for (const char* name : {"GL_ARB_multitexture ", "GL_ARB_vertex_buffer_object ", "GL_ARB_uniform_buffer_object ",
                           "GL_EXT_texture_compression_latc ", "GL_Zt_performance_analyzer "})
    EXPECT_NE(extensions.find(name), std::string::npos) << name;
  EXPECT_EQ(icdWglExtensionTable[kWglExt_ARB_multisample].enabled, 1);

  // As if the first context's program had withheld GL_EXT_stencil_two_side.
  gcExtensionTable[kExt_GL_EXT_stencil_two_side].enabled = 0;
  GlContext* second = create();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(gcExtensionTable[kExt_GL_EXT_stencil_two_side].enabled, 0);
  EXPECT_EQ(std::string(second->limits.extensionString).find("GL_EXT_stencil_two_side "), std::string::npos);
}

// The adapter lookups, reached through the context's procedures: the two
// feature words, the adapter value (1 for the flag and for an unset value)
// and the adapter records of the sharing query.
TEST_F(HwMakeCurrentTest, AdapterLookupsAnswerFromTheContextsFeaturesAndAdapter) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  HwContext* hw = hwOf(gc);
  ASSERT_NE(hw->appFeatures, nullptr);
  hw->appFeatures->flags = 0x601000;
  hw->appFeatures->flags2 = 2;
  uint32_t info[2] = {7, 7};
  gc->procs.getAdapterInfo(gc, info);
  EXPECT_EQ(info[0], 0x601000u);
  EXPECT_EQ(info[1], 2u);

  struct Case {
    uint32_t adapterValue;
    int32_t flag;
    uint8_t answer;
  };
  const Case cases[] = {
      {0x80000000u, 0, 1},
      {3, 0, 3},
      {0, 0, 0},
      {3, 1, 1},
      {0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value 0x" << std::hex << c.adapterValue << " flag " << c.flag);
    adapter_.kernel.callerValue = c.adapterValue;
    EXPECT_EQ(gc->procs.queryAdapterValue(gc, 0x55, c.flag), c.answer);
  }

  ClShareRequest request = {};
  gc->procs.getSharingAdapter(gc, &request);
  EXPECT_EQ(request.adapterRecord, &adapter_);
  EXPECT_EQ(request.adapterInfo, info_.get());
  EXPECT_EQ(request.glContext, nullptr);
}

// The cache of what was last sent: every value unknown, the 16-bit ones
// 0xFFFF, every sampler -1, and only the stages with a program bound dirty.
TEST_F(HwMakeCurrentTest, InvalidatingTheStateCacheForgetsEveryValueAndMarksOnlyTheBoundStages) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  HwContext* hw = hwOf(gc);
  struct Case {
    const char* what;
    bool vertex, geometry, pixel;
  } const cases[] = {
      {"vertex only", true, false, false},
      {"geometry only", false, true, false},
      {"pixel only", false, false, true},
      {"none", false, false, false},
  };
  int program = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t& v : hw->stateCache.values) v = 5;
    for (uint16_t& v : hw->stateCache.shortValues) v = 5;
    for (auto& group : hw->samplerCaches)
      for (auto& stage : group)
        for (int32_t& sampler : stage) sampler = 5;
    hw->dirty = {};
    hw->vertexShaderState = c.vertex ? &program : nullptr;
    hw->geometryShaderState = c.geometry ? &program : nullptr;
    hw->pixelShaderState = c.pixel ? &program : nullptr;
    hwInvalidateStateCache(hw);
    for (uint32_t v : hw->stateCache.values) EXPECT_EQ(v, 0xFFFFFFFFu);
    for (uint16_t v : hw->stateCache.shortValues) EXPECT_EQ(v, 0xFFFFu);
    for (const auto& group : hw->samplerCaches)
      for (const auto& stage : group)
        for (int32_t sampler : stage) EXPECT_EQ(sampler, -1);
    EXPECT_EQ(hw->dirty.vertexStageDirty, c.vertex ? 0xFFFFFFFFu : 0u);
    EXPECT_EQ(hw->dirty.geometryStageDirty, c.geometry ? 0xFFFFFFFFu : 0u);
    EXPECT_EQ(hw->dirty.pixelStageDirty, c.pixel ? 0xFFFFFFFFu : 0u);
    EXPECT_EQ(hw->dirty.rasterDirty, 0u);
  }
  hw->vertexShaderState = hw->geometryShaderState = hw->pixelShaderState = nullptr;
}

// The initial state reserves 328 + 32 dwords on chip families 0x40000,
// 0x90000 and 0x90001 and 274 + 32 on every other.
TEST_F(HwMakeCurrentTest, TheInitialStateReservesByChipFamily) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  ASSERT_EQ(bindAndMakeCurrent(gc, 1), 1);
  HwContext* hw = hwOf(gc);
  const uint32_t saved = hw->device.clientKind;
  struct Case {
    uint32_t family;
    uint32_t dwords;
  } const cases[] = {
      {0x40000, 360}, {0x90000, 360}, {0x90001, 360}, {0x90002, 306},
      {0x40001, 306}, {0x30000, 306}, {0x10000, 306}, {0, 306},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "family 0x" << std::hex << c.family);
    hw->device.clientKind = c.family;
    CmContext* cm = hw->cmContext;
    ASSERT_EQ(cmSubmitBuffer(cm), 0);
    // (an empty reservation opens the new buffer)
    uint32_t* before = nullptr;
    CmSpaceRequest open = {0, 0, 0, 0, &before, {0, 0}};
    ASSERT_EQ(cmReserveSpace(cm, &open), 0);
    hwEmitInitialState(hw);
    // What was written and what is left of the reservation.
    const CmEngine& e = cm->engines[cm->currentEngine];
    EXPECT_EQ(static_cast<uint32_t>(e.cursor - before) + e.lastRequest, c.dwords);
  }
  hw->device.clientKind = saved;
}

// The three stage records creation leaves: kinds, enables, key lengths and
// first words, the on and off blocks, the pixel stage's packets, the
// finalisation record's pointers and each stage's 2,048-byte constant block.
TEST_F(HwMakeCurrentTest, CreationInitialisesTheThreeStageRecords) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  HwContext* hw = hwOf(gc);
  const HwShaderStage& v = hw->shaderStages[0];
  const HwShaderStage& g = hw->shaderStages[1];
  const HwShaderStage& p = hw->shaderStages[2];
  EXPECT_EQ(v.kind, 0xFFFEu);
  EXPECT_EQ(g.kind, 0xFFFDu);
  EXPECT_EQ(p.kind, 0xFFFFu);
  EXPECT_EQ(v.enabled, 1u);
  EXPECT_EQ(g.enabled, 0u);
  EXPECT_EQ(p.enabled, 1u);
  EXPECT_EQ(v.keyLength, 108u);
  EXPECT_EQ(g.keyLength, 68u);
  EXPECT_EQ(p.keyLength, 148u);
  using Words = std::vector<uint32_t>;
  auto words = [](const uint32_t* at, uint32_t n) { return Words(at, at + n); };
  EXPECT_EQ(words(v.offBlock, v.offLength), Words({0x25002911, 0, 0x80000000}));
  EXPECT_EQ(words(v.onBlock, v.onLength), Words({0x25002911, 0x80000000, 0x80000000}));
  EXPECT_EQ(words(g.offBlock, g.offLength),
            Words({0x25002915, 0, 0x80000000, 0x2500100D, 0, 0x2000000, 0x25001401, 0, 0x2000}));
  EXPECT_EQ(words(g.onBlock, g.onLength), Words({0x25002915, 0x80000000, 0x80000000}));
  EXPECT_EQ(words(g.tail.geometry.secondOffBlock, 3), Words({0x25002C01, 0, 0x40000000}));
  EXPECT_EQ(words(g.tail.geometry.secondOnBlock, 3), Words({0x25002C01, 0x40000000, 0x40000000}));
  EXPECT_EQ(words(p.offBlock, p.offLength), Words({0x25003400, 0}));
  EXPECT_EQ(words(p.onBlock, p.onLength), Words({0x25003400, 0x80000000}));
  // (Chip family 0x40000: the packet of group 0x16 is three zero words.)
  ASSERT_EQ(hw->device.clientKind, 0x40000u);
  EXPECT_EQ(words(p.tail.pixel.packets, 18), Words({0x25073418, 0, 0, 0, 0, 0, 0, 0, 0, 0x25003411, 0, 0x3F00000, 0,
                                                     0, 0, 0x25001C01, 0, 0x400}));
  // The keys: the three copies agree; the lookup copy is the one pointed at.
  EXPECT_EQ(v.tail.vertex.workingKey[0], 0x100u);
  EXPECT_EQ(v.tail.vertex.workingKey[2], 0x76543210u);
  EXPECT_EQ(words(v.tail.vertex.appliedKey, 27), words(v.tail.vertex.workingKey, 27));
  EXPECT_EQ(words(v.tail.vertex.lookupKey, 27), words(v.tail.vertex.workingKey, 27));
  EXPECT_EQ(p.tail.pixel.workingKey[0], 0x80u);
  EXPECT_EQ(words(p.tail.pixel.lookupKey, 37), words(p.tail.pixel.workingKey, 37));
  EXPECT_EQ(v.keyPointer, v.tail.vertex.lookupKey);
  EXPECT_EQ(g.keyPointer, g.tail.geometry.lookupKey);
  EXPECT_EQ(p.keyPointer, p.tail.pixel.lookupKey);
  const ScFinalizeContext& f = hw->finalizeContext;
  EXPECT_EQ(f.stages[0].appliedKey, v.tail.vertex.appliedKey);
  EXPECT_EQ(f.stages[0].lookupKey, v.tail.vertex.lookupKey);
  EXPECT_EQ(f.stages[1].appliedKey, g.tail.geometry.appliedKey);
  EXPECT_EQ(f.stages[2].lookupKey, p.tail.pixel.lookupKey);
  for (const HwShaderStage* s : {&v, &g, &p}) {
    EXPECT_EQ(s->finalizeContext, &hw->finalizeContext);
    ASSERT_NE(s->constantBlock.allocation, nullptr);
    EXPECT_EQ(s->constantBlock.size, 2048u);
    EXPECT_EQ(s->constantBlock.classCode, 19u);
    EXPECT_EQ(s->auxBlock.allocation, nullptr) << "only families 0x90000 and 0x90001 have the auxiliary block";
    EXPECT_EQ(s->constantTexture, nullptr) << "chip class 13";
  }
  // The context register block's head: the linkage key's flag word and, on
  // family 0x40000, its per-texture-unit mask.
  uint16_t flags = 0, units = 0;
  memcpy(&flags, hw->contextRegisterBlock + 12, 2);
  memcpy(&units, hw->contextRegisterBlock + 20, 2);
  EXPECT_EQ(flags, 0x203u);
  EXPECT_EQ(units, 0xFFFFu);
  EXPECT_EQ(hw->contextRegisterBlock[80], 0x28u) << "the first packet header 0x25072928";
}

// A stage that cannot get its constant memory fails the creation, and what
// the earlier stages got is given back.
TEST_F(HwMakeCurrentTest, AStageWithoutConstantMemoryFailsTheContext) {
  GlContext* probe = create();
  ASSERT_NE(probe, nullptr);
  const auto& made = kernel_.createdAllocations;
  const auto first = std::find(made.begin(), made.end(),
                               hwOf(probe)->shaderStages[0].constantBlock.allocation->kernelHandle);
  ASSERT_NE(first, made.end());
  const size_t before = static_cast<size_t>(first - made.begin());
  const size_t total = made.size();
  EXPECT_EQ(probe->procs.destroy(probe), 1);
  created_.back() = nullptr;

  // The geometry stage's block is the second allocation of its creation.
  kernel_.createdAllocations.clear();
  for (size_t i = 0; i < before + 1; ++i) kernel_.createAllocationStatuses.push_back(0);
  // STATUS_NO_MEMORY, for the create and its one retry.
  for (int i = 0; i < 2; ++i) kernel_.createAllocationStatuses.push_back(static_cast<NTSTATUS>(0xC0000017));
  const size_t destroyedBefore = kernel_.destroyedAllocations.size();
  GlContext* gc = create();
  EXPECT_EQ(gc, nullptr);
  EXPECT_EQ(kernel_.createdAllocations.size(), before + 1) << "no allocation after the failed one";
  EXPECT_LT(kernel_.createdAllocations.size(), total);
  EXPECT_GT(kernel_.destroyedAllocations.size(), destroyedBefore) << "the vertex stage's block went back";
  kernel_.createAllocationStatuses.clear();
}

// The key words stage initialisation sets and clears, on records whose
// words were all ones: the other words and bits keep their values.
TEST_F(HwMakeCurrentTest, StageInitialisationClearsOnlyItsKeyWords) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  HwContext* hw = hwOf(gc);
  struct Row {
    uint32_t kind, words, word0;
    std::vector<uint32_t> zero;  // words set to 0
  };
  std::vector<uint32_t> vertexZero = {3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 17, 18};
  std::vector<uint32_t> geometryZero = {2, 3, 5, 6, 7, 8, 13, 14, 15, 16};
  std::vector<uint32_t> pixelZero = {33, 35};
  for (uint32_t w = 5; w <= 31; ++w) pixelZero.push_back(w);
  const Row rows[] = {{0xFFFE, 27, 0xFFFFF500, vertexZero},
                      {0xFFFD, 17, 0xFFFFFDFF, geometryZero},
                      {0xFFFF, 37, 0xFFF7FF80, pixelZero}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.kind);
    HwShaderStage stage;
    memset(&stage, 0xFF, sizeof(stage));
    stage.kind = r.kind;
    stage.finalizeContext = nullptr;
    stage.constantBlock = {};
    stage.auxBlock = {};
    stage.constantTexture = nullptr;
    ASSERT_EQ(scInitShaderStage(&hw->device, &stage), 0);
    const uint32_t* key = r.kind == 0xFFFE ? stage.tail.vertex.workingKey
                          : r.kind == 0xFFFD ? stage.tail.geometry.workingKey
                                             : stage.tail.pixel.workingKey;
    for (uint32_t w = 0; w < r.words; ++w) {
      uint32_t want = 0xFFFFFFFF;
      if (w == 0) want = r.word0;
      if (std::find(r.zero.begin(), r.zero.end(), w) != r.zero.end()) want = 0;
      if (r.kind == 0xFFFE && w == 2) want = 0x76543210;
      EXPECT_EQ(key[w], want) << "word " << w;
      EXPECT_EQ(stage.keyPointer[w], want) << "lookup word " << w;
    }
    EXPECT_EQ(stage.reserved, 0u);
    scReleaseShaderStage(&hw->device, &stage);
    EXPECT_EQ(stage.constantBlock.allocation, nullptr);
  }
}

// On chip families 0x90000 and 0x90001 each stage also gets an aux block
// of 4,864 bytes with the four offsets into it; other families none.
TEST_F(HwMakeCurrentTest, StagesOfTwoFamiliesGetAnAuxBlockAndItsOffsets) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  HwContext* hw = hwOf(gc);
  const uint32_t saved = hw->device.clientKind;
  struct Case {
    uint32_t family;
    bool aux;
  } const cases[] = {{0x90000, true}, {0x90001, true}, {0x90002, false}, {0x40000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "family 0x" << std::hex << c.family);
    hw->device.clientKind = c.family;
    for (uint32_t kind : {0xFFFEu, 0xFFFDu, 0xFFFFu}) {
      HwShaderStage stage = {};
      stage.kind = kind;
      ASSERT_EQ(scInitShaderStage(&hw->device, &stage), 0);
      EXPECT_EQ(stage.auxBlock.allocation != nullptr, c.aux);
      const std::vector<uint32_t> offsets(stage.auxOffsets, stage.auxOffsets + 4);
      EXPECT_EQ(offsets, c.aux ? std::vector<uint32_t>({0, 0x1000, 0x1100, 0x1200}) : std::vector<uint32_t>(4, 0));
      if (c.aux) EXPECT_EQ(stage.auxBlock.size, 4864u);
      scReleaseShaderStage(&hw->device, &stage);
      EXPECT_EQ(stage.auxBlock.allocation, nullptr);
    }
  }
  hw->device.clientKind = saved;
}

// Scratch sizes: units of 256 bytes up to 2,048 bytes without the chip's
// 0x300 flags, else of 4,096, and the size field written for each.
TEST_F(HwMakeCurrentTest, ScratchSizesAndTheirSizeField) {
  struct Row {
    uint32_t requested, flags, bytes, field;
  };
  const Row rows[] = {
      {0, 0, 256, 8},          {0, 0x100, 4096, 0},     {1, 0, 256, 8},          {63, 0, 256, 8},
      {64, 0, 256, 8},         {256, 0, 256, 8},        {320, 0, 512, 9},        {2048, 0, 2048, 15},
      {2112, 0, 4096, 0},      {2048, 0x200, 4096, 0},  {8192, 0, 8192, 1},      {12288, 0, 12288, 1},
      {16384, 0, 16384, 2},    {64 * 4096, 0, 64 * 4096, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.requested << " flags " << std::hex << r.flags);
    const ScScratchSize got = scScratchSizeOf(r.requested, r.flags);
    EXPECT_EQ(got.bytes, r.bytes);
    EXPECT_EQ(got.field, r.field);
  }
}

// The scratch buffer of a context: made for 2,048 bytes (64 copies of it),
// then raised to 2,112: the old buffer's address packets and range
// invalidations first, then the new buffer's address and size.
TEST_F(HwMakeCurrentTest, TheScratchBufferGrowsAndPointsTheChipAtIt) {
  HwContext* hw = currentContext();
  ASSERT_NE(hw, nullptr);
  CmContext* cm = hw->cmContext;
  using Words = std::vector<uint32_t>;
  auto ensure = [&]() {
    uint32_t* start = nullptr;
    CmSpaceRequest request = {0, 64, 4, 8, &start, {0, 0}};
    EXPECT_EQ(cmReserveSpace(cm, &request), 0);
    uint32_t* cursor = start;
    scEnsureScratchBuffer(&hw->device, &hw->scratchBlock, &cursor);
    const Words written(start, cursor);
    CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - start), 0, 0, nullptr, {0, 0}};
    EXPECT_EQ(cmCommitSpace(cm, &commit), 0);
    EXPECT_EQ(cmSubmitBuffer(cm), 0);
    return written;
  };
  hw->scratchBlock.requestedBytes = 2048;
  Words w = ensure();
  ASSERT_NE(hw->scratchBlock.block.allocation, nullptr);
  EXPECT_EQ(hw->scratchBlock.block.size, 64u * 2048);
  EXPECT_EQ(hw->scratchBlock.block.classCode, 56u);
  EXPECT_EQ(w, Words({0x25002BA0, hw->scratchBlock.block.addressWord, 0x25002B89, 0xF0000000, 0xF0000000}));
  const RenderCall& first = kernel_.renders.back();
  ASSERT_GE(first.patches.size(), 1u);
  EXPECT_EQ(first.patches.back().DriverId, 56u);

  const D3DKMT_HANDLE oldHandle = hw->scratchBlock.block.allocation->kernelHandle;
  hw->scratchBlock.requestedBytes = 2112;
  w = ensure();
  EXPECT_EQ(hw->scratchBlock.requestedBytes, 4096u);
  EXPECT_EQ(hw->scratchBlock.block.size, 64u * 4096);
  ASSERT_EQ(w.size(), 6u + 16 + 5);
  EXPECT_EQ(Words(w.begin(), w.begin() + 6), Words({0x56002804, 0, 0, 0x56003404, 0, 0}));
  // The old range dropped from the caches of units 1 and 10: the engine-5
  // wait and flush and, while the kernel patches the address, one packet
  // over the whole old buffer.
  EXPECT_EQ(Words(w.begin() + 6, w.begin() + 22),
            Words({0x55000008, 1, 0x55360004, 1, 0x18040000, 0x56002808, 0, 0,  //
                   0x55000008, 1, 0x55360004, 1, 0x18040000, 0x56003408, 0, 0}));
  EXPECT_EQ(Words(w.begin() + 22, w.end()),
            Words({0x25002BA0, hw->scratchBlock.block.addressWord, 0x25002B89, 0x00000000, 0xF0000000}));
  // The references behind the buffer's opening packets: the old buffer's two
  // address packets (first and last byte), then the new buffer.
  std::vector<PatchLocation> scratchPatches;
  for (const PatchLocation& pl : kernel_.renders.back().patches)
    if (pl.DriverId == 62 || pl.DriverId == 63 || pl.DriverId == 56) scratchPatches.push_back(pl);
  ASSERT_EQ(scratchPatches.size(), 9u);
  const uint32_t kinds[9] = {62, 63, 62, 63, 62, 63, 62, 63, 56};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(scratchPatches[i].DriverId, kinds[i]) << i;
  EXPECT_EQ(scratchPatches[4].PatchOffset, scratchPatches[0].PatchOffset + 4 * 11) << "unit 1's address word";
  EXPECT_EQ(scratchPatches[7].AllocationOffset, 64u * 2048 - 1) << "unit 10's: the old buffer's last byte";
  EXPECT_EQ(scratchPatches[0].PatchOffset + 4, scratchPatches[1].PatchOffset);
  EXPECT_EQ(scratchPatches[0].PatchOffset + 12, scratchPatches[2].PatchOffset);
  EXPECT_EQ(scratchPatches[1].AllocationOffset, 64u * 2048) << "the old buffer's last byte + 1";
  bool oldFreed = false;
  for (const DestroyAllocationCall& c : kernel_.destroyedAllocations)
    for (D3DKMT_HANDLE h : c.allocations) oldFreed = oldFreed || h == oldHandle;
  EXPECT_TRUE(oldFreed);
}

// A bound program's scratch size raises the context's request, never lowers
// it, and marks the buffer to be made again only when it grew.
TEST_F(HwMakeCurrentTest, AProgramsScratchSizeOnlyEverRaisesTheRequest) {
  HwContext* hw = currentContext();
  ASSERT_NE(hw, nullptr);
  const struct {
    uint32_t requested, program;
    uint32_t after, dirty;
  } rows[] = {{0, 0, 0, 0}, {0, 3200, 3200, 1}, {4096, 4096, 4096, 0}, {8192, 4160, 8192, 0}, {4096, 4097, 4097, 1}};
  for (const auto& r : rows) {
    hw->scratchBlock.requestedBytes = r.requested;
    hw->scratchDirty = 0;
    hwRaiseScratchRequest(hw, r.program);
    EXPECT_EQ(hw->scratchBlock.requestedBytes, r.after) << r.requested << " " << r.program;
    EXPECT_EQ(hw->scratchDirty, r.dirty) << r.requested << " " << r.program;
  }
  hw->scratchBlock.requestedBytes = 0;
}

// A scratch buffer that cannot be had: the old one is gone, and the cursor
// stays behind its two address packets (their patch locations are
// recorded) without a new buffer's packets.
TEST_F(HwMakeCurrentTest, AScratchBufferThatCannotBeHadLeavesOnlyTheOldBuffersPackets) {
  HwContext* hw = currentContext();
  ASSERT_NE(hw, nullptr);
  CmContext* cm = hw->cmContext;
  uint32_t buffer[64] = {};
  uint32_t* cursor = buffer;
  hw->scratchBlock.requestedBytes = 256;
  scEnsureScratchBuffer(&hw->device, &hw->scratchBlock, &cursor);
  ASSERT_NE(hw->scratchBlock.block.allocation, nullptr);
  ASSERT_EQ(cmSubmitBuffer(cm), 0);

  uint32_t* start = nullptr;
  CmSpaceRequest request = {0, 64, 4, 8, &start, {0, 0}};
  ASSERT_EQ(cmReserveSpace(cm, &request), 0);
  cursor = start;
  for (int i = 0; i < 2; ++i) kernel_.createAllocationStatuses.push_back(static_cast<NTSTATUS>(0xC0000017));
  hw->scratchBlock.requestedBytes = 8192;
  scEnsureScratchBuffer(&hw->device, &hw->scratchBlock, &cursor);
  EXPECT_EQ(hw->scratchBlock.block.allocation, nullptr);
  EXPECT_EQ(cursor - start, 22) << "six address dwords and the two invalidations";
  CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - start), 0, 0, nullptr, {0, 0}};
  EXPECT_EQ(cmCommitSpace(cm, &commit), 0);
  kernel_.createAllocationStatuses.clear();
}

// A program's literal constants on the context's device: a block of whole
// groups (17 registers: 512 bytes), each run of consecutive literal
// registers written as one update (mask 0x00F3: registers 0-1 at offset 0
// and 4-7 at offset 64), and nothing more while the block is held.
TEST_F(HwMakeCurrentTest, LiteralConstantsGoIntoABlockOfTheirOwnRunByRun) {
  HwContext* hw = currentContext();
  ASSERT_NE(hw, nullptr);
  HwShaderUsage usage = {};
  usage.literalMap[0] = 0x00F3;
  usage.literalGroups = 0x1;
  uint32_t values[2][64] = {};
  for (uint32_t i = 0; i < 64; ++i) values[0][i] = 0xC0000000u + i;
  ScLiteralConstants constants = {};
  constants.programKind = 0xFFFE;
  constants.constantCount = 17;
  constants.usage = &usage;
  constants.groupValues = values;
  ASSERT_EQ(scUploadShaderConstants(&constants, &hw->device), 0);
  ASSERT_NE(constants.block.allocation, nullptr);
  EXPECT_EQ(constants.block.size, 512u);
  EXPECT_EQ(constants.block.classCode, 21u);
  ASSERT_EQ(cmSubmitBuffer(hw->cmContext), 0);
  const std::vector<uint32_t> words(kernel_.renders.back().commands.begin(),
                                    kernel_.renders.back().commands.begin() + kernel_.renders.back().commandLength / 4);
  auto first = std::find(words.begin(), words.end(), 0x41440007u);
  ASSERT_NE(first, words.end()) << "registers 0-1: eight dwords";
  ASSERT_GE(words.end() - first, 10);
  EXPECT_EQ(std::vector<uint32_t>(first + 2, first + 10), std::vector<uint32_t>(values[0], values[0] + 8));
  auto second = std::find(first + 10, words.end(), 0x4144000Fu);
  ASSERT_NE(second, words.end()) << "registers 4-7: sixteen dwords";
  ASSERT_GE(words.end() - second, 18);
  EXPECT_EQ(std::vector<uint32_t>(second + 2, second + 18), std::vector<uint32_t>(values[0] + 16, values[0] + 32));
  EXPECT_EQ(second[1] - first[1], 64u) << "register 4 lies 64 bytes behind register 0";

  const size_t renders = kernel_.renders.size();
  ASSERT_EQ(scUploadShaderConstants(&constants, &hw->device), 0);
  ASSERT_EQ(cmSubmitBuffer(hw->cmContext), 0);
  EXPECT_EQ(kernel_.renders.size(), renders) << "held on the only GPU: nothing again";
  // Written again on request: the same two runs.
  EXPECT_EQ(scWriteLiteralConstants(&constants, &hw->device, 10), 0);
  ASSERT_EQ(cmSubmitBuffer(hw->cmContext), 0);
  ASSERT_EQ(kernel_.renders.size(), renders + 1);
  const RenderCall& again = kernel_.renders.back();
  const std::vector<uint32_t> rewritten(again.commands.begin(), again.commands.begin() + again.commandLength / 4);
  EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), 0x41440007u), 1);
  EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), 0x4144000Fu), 1);
  cilFreeGpuMemory(&constants.block, &hw->device);

  // No constant registers: no block. A block that cannot be had: out of memory.
  ScLiteralConstants none = constants;
  none.block = {};
  none.constantCount = 0;
  EXPECT_EQ(scUploadShaderConstants(&none, &hw->device), 0);
  EXPECT_EQ(none.block.allocation, nullptr);
  none.constantCount = 1;
  for (int i = 0; i < 2; ++i) kernel_.createAllocationStatuses.push_back(static_cast<NTSTATUS>(0xC0000017));
  EXPECT_EQ(scUploadShaderConstants(&none, &hw->device), static_cast<HRESULT>(0x8007000E));
  EXPECT_EQ(none.block.allocation, nullptr);
  kernel_.createAllocationStatuses.clear();
}

// A program whose 256 constant registers all hold literals (a parameter
// array read with an index) has more to write than one command buffer
// holds in a single reservation: every group still goes to the chip, one
// update of its 16 registers (64 dwords) at 256-byte steps, with its values.
TEST_F(HwMakeCurrentTest, LiteralConstantsBeyondOneCommandBufferAreAllWritten) {
  // The kernel driver's 20 KB command buffers.
  kernel_.answerBytes = 0x5000;
  HwContext* hw = currentContext();
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->cmContext->engines[0].bufferSize, 0x5000u / 4);
  HwShaderUsage usage = {};
  for (uint32_t& word : usage.literalMap) word = 0xFFFFFFFFu;
  usage.literalGroups = 0xFFFF;
  static uint32_t values[16][64];
  for (uint32_t g = 0; g < 16; ++g)
    for (uint32_t i = 0; i < 64; ++i) values[g][i] = 0x3F000000u + 64 * g + i;
  ScLiteralConstants constants = {};
  constants.programKind = 0xFFFE;
  constants.constantCount = 256;
  constants.usage = &usage;
  constants.groupValues = values;
  const size_t renders = kernel_.renders.size();
  ASSERT_EQ(scUploadShaderConstants(&constants, &hw->device), 0);
  ASSERT_NE(constants.block.allocation, nullptr);
  EXPECT_EQ(constants.block.size, 4096u);
  ASSERT_EQ(cmSubmitBuffer(hw->cmContext), 0);
  std::vector<uint32_t> words;
  for (size_t r = renders; r < kernel_.renders.size(); ++r)
    words.insert(words.end(), kernel_.renders[r].commands.begin(),
                 kernel_.renders[r].commands.begin() + kernel_.renders[r].commandLength / 4);
  std::vector<uint32_t> offsets;
  for (auto at = std::find(words.begin(), words.end(), 0x4144003Fu); at != words.end();
       at = std::find(at + 1, words.end(), 0x4144003Fu)) {
    ASSERT_GE(words.end() - at, 66);
    const uint32_t g = static_cast<uint32_t>(offsets.size());
    ASSERT_LT(g, 16u);
    EXPECT_EQ(std::vector<uint32_t>(at + 2, at + 66), std::vector<uint32_t>(values[g], values[g] + 64)) << "group " << g;
    offsets.push_back(at[1]);
  }
  ASSERT_EQ(offsets.size(), 16u) << "one update per group";
  for (size_t g = 1; g < offsets.size(); ++g) EXPECT_EQ(offsets[g] - offsets[g - 1], 256u) << "group " << g;
  cilFreeGpuMemory(&constants.block, &hw->device);
}

// A context-state buffer that the kernel keeps has an id with bit 31 set
// (negative): it is not registered. One allocated here is, once.
TEST_F(HwMakeCurrentTest, OnlyAStateBufferWithANonNegativeIdIsRegistered) {
  struct Case {
    const char* what;
    bool kernelKeepsIt;
  } const cases[] = {{"kept by the kernel", true}, {"allocated here", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kernelKeepsIt)
      kernel_.escapeAnswer[0x8000000] = {0x1000, 0x2, 0x3000, 0};
    else
      kernel_.escapeAnswer.erase(0x8000000);
    GlContext* gc = create();
    ASSERT_NE(gc, nullptr);
    HwContext* hw = hwOf(gc);
    kernel_.escapes.clear();
    ASSERT_EQ(bindAndMakeCurrent(gc, 2), 1);
    const auto registrations = std::count(kernel_.escapes.begin(), kernel_.escapes.end(), 6u);
    if (c.kernelKeepsIt) {
      EXPECT_LT(hw->stateBufferId, 0);
      EXPECT_EQ(static_cast<uint32_t>(hw->stateBufferId) & 0x80000000u, 0x80000000u);
      EXPECT_EQ(hw->stateBuffer, nullptr);
      EXPECT_EQ(registrations, 0);
    } else {
      EXPECT_GE(hw->stateBufferId, 0);
      EXPECT_NE(hw->stateBuffer, nullptr);
      EXPECT_EQ(registrations, 1);
    }
    ASSERT_EQ(gc->procs.loseCurrent(gc, 0), 1);
  }
  kernel_.escapeAnswer.erase(0x8000000);
}

// Runs `emit` in command space of the context's current buffer, submits it
// and gives back what it wrote and the patch locations of the kinds named.
struct Emitted {
  std::vector<uint32_t> words;
  std::vector<PatchLocation> patches;
  uint32_t firstDword;  // where the words start in the submitted buffer
};
template <typename Emit>
Emitted emitAndSubmit(HwContext* hw, FakeKernel& kernel, std::initializer_list<uint32_t> kinds, Emit emit) {
  Emitted out = {};
  CmContext* cm = hw->cmContext;
  uint32_t* start = nullptr;
  CmSpaceRequest request = {0, 256, 8, 32, &start, {0, 0}};
  EXPECT_EQ(cmReserveSpace(cm, &request), 0);
  if (!start) return out;
  out.firstDword = static_cast<uint32_t>(start - cm->engines[cm->currentEngine].bufferBase);
  uint32_t* cursor = start;
  emit(&cursor);
  out.words.assign(start, cursor);
  CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - start), 0, 0, nullptr, {0, 0}};
  EXPECT_EQ(cmCommitSpace(cm, &commit), 0);
  EXPECT_EQ(cmSubmitBuffer(cm), 0);
  for (const PatchLocation& pl : kernel.renders.back().patches)
    if (std::find(kinds.begin(), kinds.end(), pl.DriverId) != kinds.end()) out.patches.push_back(pl);
  return out;
}

// Range invalidation on chip class 13: the engine-5 wait and flush, then one
// packet per naturally aligned run of 256-byte units, each under its unit's
// prepared header, with a reference of kind 62 at its address word.
TEST_F(HwMakeCurrentTest, RangeInvalidationSplitsTheRangeIntoAlignedRunsOfUnits) {
  HwContext* hw = currentContext();
  ASSERT_NE(hw, nullptr);
  CilAllocRecord block = {};
  CilAllocDesc desc = {8192, 0, 0, 85, nullptr, &block, 1, 0};
  ASSERT_EQ(cilAllocGpuMemory(&desc, &hw->device), 0);
  ASSERT_EQ(block.alignmentClass, 4096u) << "a block aligned to 4,096 bytes";
  // The kernel here leaves GPU addresses to its patching (0); a block whose
  // address is known carries it in its record.
  CilAllocRecord known = block;
  const uint32_t a = known.addressWord = 0x00140000;
  struct Piece {
    uint32_t offset, mask;
  };
  struct Row {
    const char* what;
    uint32_t unit, size, offset, header;
    std::vector<Piece> pieces;
  };
  const Row rows[] = {
      {"1,024 bytes at 0: one piece of four units", 1, 1024, 0, 0x56002808, {{0, 0xFFFFFC00}}},
      {"768 bytes at 256: three single units", 1, 768, 256, 0x56002808,
       {{256, 0xFFFFFF00}, {512, 0xFFFFFF00}, {768, 0xFFFFFF00}}},
      {"three units at 0: two, then one", 10, 768, 0, 0x56003408, {{0, 0xFFFFFE00}, {512, 0xFFFFFF00}}},
      {"a part unit counts whole", 14, 1, 4096, 0x56003448, {{4096, 0xFFFFFF00}}},
      {"eight units at 1,024: four, then four", 3, 2048, 1024, 0x56002818, {{1024, 0xFFFFFC00}, {2048, 0xFFFFFC00}}},
      {"sixteen units at 0: one piece", 12, 4096, 0, 0x56003418, {{0, 0xFFFFF000}}},
      {"256 bytes from 64: both units they touch", 1, 256, 64, 0x56002808, {{0, 0xFFFFFE00}}},
      {"nothing to invalidate", 1, 0, 0, 0x56002808, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    hw->device.waitPending = hw->device.flushPending = 0x20;
    const Emitted e = emitAndSubmit(hw, kernel_, {62, 63}, [&](uint32_t** cursor) {
      scEmitRangeInvalidate(&hw->device, r.unit, &known, r.size, r.offset, cursor);
    });
    std::vector<uint32_t> want = {0x55000008, 1, 0x55360004, 1, 0x18040000};
    for (const Piece& p : r.pieces) want.insert(want.end(), {r.header, a + p.offset, p.mask});
    EXPECT_EQ(e.words, want);
    EXPECT_EQ(hw->device.waitPending & 0x20, 0u);
    EXPECT_EQ(hw->device.flushPending & 0x20, 0u);
    ASSERT_EQ(e.patches.size(), r.pieces.size());
    for (size_t i = 0; i < r.pieces.size(); ++i) {
      EXPECT_EQ(e.patches[i].DriverId, 62u);
      EXPECT_EQ(e.patches[i].AllocationOffset, r.pieces[i].offset);
      EXPECT_EQ(e.patches[i].PatchOffset, 4 * (e.firstDword + 5 + 3 * i + 1)) << "the piece's address word";
    }
  }
  // With the process-wide switch, or while the address is not known: one
  // packet over the whole allocation, referenced at its first and last byte.
  for (bool switched : {true, false}) {
    SCOPED_TRACE(switched ? "the switch" : "address 0");
    scInvalidateWholeAllocation = switched ? 1 : 0;
    const CilAllocRecord* target = switched ? &known : &block;
    const Emitted whole = emitAndSubmit(hw, kernel_, {62, 63}, [&](uint32_t** cursor) {
      scEmitRangeInvalidate(&hw->device, 10, target, 768, 256, cursor);
    });
    scInvalidateWholeAllocation = 0;
    EXPECT_EQ(whole.words, (std::vector<uint32_t>{0x55000008, 1, 0x55360004, 1, 0x18040000, 0x56003408,
                                                  target->addressWord, 0}));
    ASSERT_EQ(whole.patches.size(), 2u);
    EXPECT_EQ(whole.patches[0].DriverId, 62u);
    EXPECT_EQ(whole.patches[1].DriverId, 63u);
    EXPECT_EQ(whole.patches[0].AllocationOffset, 0u);
    EXPECT_EQ(whole.patches[1].AllocationOffset, 8191u) << "the last byte of the 8,192";
    EXPECT_EQ(whole.patches[0].PatchOffset, 4 * (whole.firstDword + 6));
    EXPECT_EQ(whole.patches[1].PatchOffset, 4 * (whole.firstDword + 7));
  }
  // A unit beyond the prepared words: the wait and flush only.
  const Emitted unknown = emitAndSubmit(hw, kernel_, {62, 63}, [&](uint32_t** cursor) {
    scEmitRangeInvalidate(&hw->device, 36, &block, 256, 0, cursor);
  });
  EXPECT_EQ(unknown.words.size(), 5u);
  EXPECT_TRUE(unknown.patches.empty());
  cilFreeGpuMemory(&block, &hw->device);
}

// A block aligned to 2,048 bytes (a stage's constant memory): 1,024 bytes at
// 1,024 are one piece; 1,024 at 512 are a unit, two units and a unit.
TEST_F(HwMakeCurrentTest, RangeInvalidationPiecesNeverCrossTheBlocksAlignment) {
  HwContext* hw = currentContext();
  ASSERT_NE(hw, nullptr);
  CilAllocRecord known = hw->shaderStages[0].constantBlock;
  ASSERT_EQ(known.alignmentClass, 2048u);
  const uint32_t a = known.addressWord = 0x00230800;
  CilAllocRecord* block = &known;
  Emitted e = emitAndSubmit(hw, kernel_, {62}, [&](uint32_t** cursor) {
    scEmitRangeInvalidate(&hw->device, 1, block, 1024, 1024, cursor);
  });
  EXPECT_EQ(std::vector<uint32_t>(e.words.begin() + 5, e.words.end()),
            (std::vector<uint32_t>{0x56002808, a + 1024, 0xFFFFFC00}));
  e = emitAndSubmit(hw, kernel_, {62}, [&](uint32_t** cursor) {
    scEmitRangeInvalidate(&hw->device, 1, block, 1024, 512, cursor);
  });
  EXPECT_EQ(std::vector<uint32_t>(e.words.begin() + 5, e.words.end()),
            (std::vector<uint32_t>{0x56002808, a + 512, 0xFFFFFE00, 0x56002808, a + 1024, 0xFFFFFE00}));
}

// The range packet of a 256-byte block: unit 15's header, the first and
// the last byte, both referenced with kind 62.
TEST_F(HwMakeCurrentTest, AConstantRangePacketCoversTheBlocks256Bytes) {
  HwContext* hw = currentContext();
  ASSERT_NE(hw, nullptr);
  CilAllocRecord known = hw->shaderStages[2].constantBlock;
  known.addressWord = 0x0007A000;
  CilAllocRecord* block = &known;
  const Emitted e = emitAndSubmit(hw, kernel_, {62, 63}, [&](uint32_t** cursor) {
    scEmitConstantRangeRefs(block, &hw->device, cursor);
  });
  EXPECT_EQ(e.words, (std::vector<uint32_t>{0x56003405, 0x0007A000, 0x0007A0FF}));
  ASSERT_EQ(e.patches.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(e.patches[i].DriverId, 62u);
    EXPECT_EQ(e.patches[i].PatchOffset, 4 * (e.firstDword + 1 + i));
  }
  EXPECT_EQ(e.patches[0].AllocationOffset, 0u);
  EXPECT_EQ(e.patches[1].AllocationOffset, 255u);
}

// On chip class 14 each stage holds its constant texture: 16 x 16 texels of
// format 3, one level, in an allocation of its own; other classes have none.
TEST_F(HwMakeCurrentTest, OnChipClass14EachStageHoldsItsConstantTexture) {
  auto* umd = reinterpret_cast<UmdPrivateAdapterInfo*>(info_->umdPrivateAdapterInfo);
  for (uint32_t chipClass : {14u, 13u}) {
    SCOPED_TRACE(chipClass);
    // Chip class 14: a device id of the 0x61xx family.
    umd->deviceId = chipClass == 14 ? 0x6122 : 0x9040;
    info_->chipClass = chipClass;
    GlContext* gc = create();
    ASSERT_NE(gc, nullptr);
    HwContext* hw = hwOf(gc);
    ASSERT_EQ(cilChipClassOf(&hw->device), chipClass);
    for (const HwShaderStage& stage : hw->shaderStages) {
      SCOPED_TRACE(testing::Message() << std::hex << stage.kind);
      if (chipClass != 14) {
        EXPECT_EQ(stage.constantTexture, nullptr);
        continue;
      }
      const CilResource* t = stage.constantTexture;
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->width, 16u);
      EXPECT_EQ(t->height, 16u);
      EXPECT_EQ(t->format, 3u);
      EXPECT_EQ(t->mipLevels, 1u);
      EXPECT_EQ(t->arraySize, 1u);
      EXPECT_EQ(t->bitsPerElement, 128u);
      ASSERT_GE(t->allocationRecordCount, 1u);
      EXPECT_NE(t->allocations[0].allocation, nullptr);
      EXPECT_GE(t->allocations[0].size, 16u * 16 * 16);
    }
  }
}

// The scratch request at draw time: a bound program's larger size raises it
// and marks it, a smaller one leaves it; the emission re-creates the buffer
// once per mark.
TEST_F(HwMakeCurrentTest, AProgramsLargerScratchSizeRecreatesTheBufferAtTheNextEmission) {
  HwContext* hw = currentContext();
  ASSERT_NE(hw, nullptr);
  using Words = std::vector<uint32_t>;
  auto emit = [&]() {
    hwReserveCommandSpace(hw, 64);
    uint32_t* start = hw->cmdCursor;
    hwEmitScratchBuffer(hw);
    const Words written(start, hw->cmdCursor);
    hwCommitCommandSpace(hw);
    return written;
  };
  EXPECT_EQ(hw->scratchDirty, 0u);
  EXPECT_EQ(emit(), Words{}) << "nothing asked";
  hwRaiseScratchRequest(hw, 2048);
  EXPECT_EQ(hw->scratchDirty, 1u);
  EXPECT_EQ(hw->scratchBlock.requestedBytes, 2048u);
  Words w = emit();
  ASSERT_NE(hw->scratchBlock.block.allocation, nullptr);
  EXPECT_EQ(w, Words({0x25002BA0, hw->scratchBlock.block.addressWord, 0x25002B89, 0xF0000000, 0xF0000000}));
  EXPECT_EQ(hw->scratchDirty, 0u);
  hwRaiseScratchRequest(hw, 1024);
  EXPECT_EQ(hw->scratchDirty, 0u) << "never lowered";
  EXPECT_EQ(hw->scratchBlock.requestedBytes, 2048u);
  EXPECT_EQ(emit(), Words{});
  hwRaiseScratchRequest(hw, 2112);
  EXPECT_EQ(hw->scratchDirty, 1u);
  w = emit();
  ASSERT_EQ(w.size(), 6u + 16 + 5) << "the old buffer dropped, then the new one";
  EXPECT_EQ(Words(w.end() - 3, w.end()), Words({0x25002B89, 0x00000000, 0xF0000000}));
  EXPECT_EQ(hw->scratchBlock.requestedBytes, 4096u);
  ASSERT_EQ(cmSubmitBuffer(hw->cmContext), 0);
}

// On chip class 14 the engine-5 wait and flush are the one-dword words of
// its own counter, raised by one for each invalidation.
TEST_F(HwMakeCurrentTest, OnChipClass14TheInvalidationWaitsOnANewEngine5Fence) {
  auto* umd = reinterpret_cast<UmdPrivateAdapterInfo*>(info_->umdPrivateAdapterInfo);
  umd->deviceId = 0x6122;
  info_->chipClass = 14;
  HwContext* hw = currentContext();
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(cilChipClassOf(&hw->device), 14u);
  CilAllocRecord known = hw->shaderStages[0].constantBlock;
  known.addressWord = 0x00230800;
  for (uint32_t round = 0; round < 2; ++round) {
    const uint32_t next = (hw->device.fenceValue[5] + 1) & 0xFFFF;
    const Emitted e = emitAndSubmit(hw, kernel_, {62}, [&](uint32_t** cursor) {
      scEmitRangeInvalidate(&hw->device, 10, &known, 256, 0, cursor);
    });
    EXPECT_EQ(e.words, (std::vector<uint32_t>{0x44020000 | next, 0x44030000 | next, 0x56003408, 0x00230800, 0xFFFFFF00}));
    EXPECT_EQ(hw->device.fenceValue[5] & 0xFFFF, next);
  }
}

}  // namespace
}  // namespace zticd_test
