// Make-current and lose-current of the back end on a context created through
// the adapter's createContext over a recording kernel: the first
// make-current's steps in order, the initial register words the kernel
// receives, the command context of the thread slot, the later make-currents
// that only rebind, and the failures.
#include <gtest/gtest.h>

#include "cil/stub_cil_device_neighbours.h"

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
#include "hw/hw_adapter_queries.h"
#include "hw/hw_caps.h"
#include "hw/hw_context.h"
#include "hw/hw_make_current.h"
#include "hw/hw_texture_formats.h"
#include "hw/stub_hw_context_neighbours.h"
#include "hw/stub_hw_make_current_neighbours.h"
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
    hwContextNeighbourCalls.clear();
    hwMakeCurrentStubs = {};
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
    hwMakeCurrentStubs = {};
    memcpy(gcExtensionTable, savedGl_, sizeof(savedGl_));
    memcpy(icdWglExtensionTable, savedWgl_, sizeof(savedWgl_));
    hwResetExtensionEnables();
  }

  HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

  // Names of the recorded neighbour steps from `from` on.
  std::vector<std::string> stepsSince(size_t from) {
    std::vector<std::string> names;
    for (size_t i = from; i < hwContextNeighbourCalls.size(); ++i) names.push_back(hwContextNeighbourCalls[i].name);
    return names;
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
  const size_t before = hwContextNeighbourCalls.size();
  hw->engineMask = 0x2;
  ASSERT_EQ(bindAndMakeCurrent(gc, 3), 1);
  // The device's post-open set-up ran once, with the context's engine mask
  // in the command context for its duration.
  ASSERT_NE(hw->device.defaultBuffers, nullptr);
  EXPECT_EQ(hw->device.defaultStateImage[0], 0x54005803u);
  EXPECT_EQ(hw->device.defaultStateImage[342], 0x0900000Du);
  EXPECT_NE(hw->cmContext->engineMask, 0x2u);
  const std::vector<std::string> first = {
      "cilWriteShaderState", "cilWriteShaderState", "cilWriteShaderState", "ffeSetupChipConstants",
  };
  EXPECT_EQ(stepsSince(before), first);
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
  size_t mark = hwContextNeighbourCalls.size();
  ASSERT_EQ(gc->procs.loseCurrent(gc, 1), 1);
  EXPECT_EQ(stepsSince(mark), std::vector<std::string>{});
  for (const CilViewDesc* v : hw->colorTargetViews) EXPECT_EQ(v, nullptr);
  EXPECT_EQ(hw->depthStencilView, nullptr);
  EXPECT_EQ(hw->stencilView, nullptr);
  EXPECT_EQ(hw->cmContext, info_->adapterCmContext);
  EXPECT_EQ(slotContext->boundHwContext, nullptr);
  EXPECT_EQ(info_->threadContexts[3], slotContext);  // the slot keeps its command context

  // A second make-current rebinds without a second initialisation.
  const int32_t stateBufferId = hw->stateBufferId;
  hw->dirty.rasterDirty = 0;
  mark = hwContextNeighbourCalls.size();
  ASSERT_EQ(bindAndMakeCurrent(gc, 3), 1);
  EXPECT_EQ(stepsSince(mark), std::vector<std::string>{});
  EXPECT_EQ(hw->stateBufferId, stateBufferId);
  EXPECT_EQ(hw->dirty.rasterDirty, 0x880000u);
  ASSERT_EQ(gc->procs.loseCurrent(gc, 0), 1);
  draw_.hwState = nullptr;
}

TEST_F(HwMakeCurrentTest, TheInitialStateReachesTheKernelWithTheRegisterTable) {
  hwMakeCurrentStubs.shaderStatesWritten = true;
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  ASSERT_EQ(bindAndMakeCurrent(gc, 1), 1);
  CmContext* cm = hwOf(gc)->cmContext;
  ASSERT_EQ(cmSubmitBuffer(cm), 0);
  const std::vector<uint32_t> expected = {
      0x4880F400, 0x25001008, 1,          0x25000E85, 0x1,   0x1,   0x25000E95, 0x200, 0x200,
      0x250059A5, 0,          0x8000,     0x2500581D, 0,     0x1,   0x2500100D, 0,     0x4001FF00,
      0x25002991, 0xFF,       0xFFF,      0x25002995, 0xF,   0xFFF, 0x25002A41, 0,     0xF,
      0x25003481, 0xFF,       0xFFF,      0x25003511, 0,     0xF,
  };
  const std::vector<uint32_t> words = submittedWords();
  auto at = std::search(words.begin(), words.end(), expected.begin(), expected.end());
  EXPECT_NE(at, words.end()) << "the initial state words were not submitted in one piece";
}

TEST_F(HwMakeCurrentTest, WithoutAllThreeShaderStatesTheMarkerWordIsLeftOut) {
  GlContext* gc = create();
  ASSERT_NE(gc, nullptr);
  ASSERT_EQ(bindAndMakeCurrent(gc, 1), 1);
  ASSERT_EQ(cmSubmitBuffer(hwOf(gc)->cmContext), 0);
  const std::vector<uint32_t> words = submittedWords();
  const std::vector<uint32_t> head = {0x25001008, 1, 0x25000E85, 0x1, 0x1};
  auto at = std::search(words.begin(), words.end(), head.begin(), head.end());
  ASSERT_NE(at, words.end());
  ASSERT_NE(at, words.begin());
  EXPECT_NE(*(at - 1), 0x4880F400u);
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
    const size_t mark = hwContextNeighbourCalls.size();
    hwEmitInitialState(hw);
    ASSERT_GT(hwContextNeighbourCalls.size(), mark);
    EXPECT_EQ(hwContextNeighbourCalls[mark].name, std::string("cilWriteShaderState"));
    EXPECT_EQ(hwContextNeighbourCalls[mark].value, c.dwords);
  }
  hw->device.clientKind = saved;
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

}  // namespace
}  // namespace zticd_test
