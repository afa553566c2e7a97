// Hardware contexts over the built kernel driver: the adapter context with
// its context-state buffer, a GL context's creation and destruction (and a
// failure at every step of it), the command contexts of thread slots, and
// the refill callback's opening block.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/registry_store.h"
#include "base/sandbox.h"
#include "cil/alloc_manager.h"
#include "cil/cil_neighbours.h"
#include "compiler/driver/sc_compile.h"
#include "cil/cil_device_create.h"
#include "cil/os/os_hash_table.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "d3dkmt_boot_fixture.h"
#include "bridges/opengl/hw/hw_context_kernel_probe.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_vertex_streams.h"
#include "hw/programs/hw_arb_programs.h"
#include "hw/textures/hw_textures.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/device/hw_caps.h"
#include "context/gl_context.h"
#include "icd/icd_context.h"
#include "kernel_submission_probe.h"
#include "profile_fixture.h"
#include "umd_private_adapter_info.h"
#include "win32/user32_control.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

namespace fs = std::filesystem;

NTSTATUS (*realCreateContext)(D3DKMT_CREATECONTEXT*) = nullptr;
uint32_t createContextCalls = 0;
uint32_t failCreateContextAt = 0;  // 1-based; 0 never

NTSTATUS countedCreateContext(D3DKMT_CREATECONTEXT* args) {
  if (++createContextCalls == failCreateContextAt) return static_cast<NTSTATUS>(0xC0000017);
  return realCreateContext(args);
}

NTSTATUS (*realCreateAllocation)(D3DKMT_CREATEALLOCATION*) = nullptr;
// Counts down; the call that reaches 0 and the retry that follows it fail.
uint32_t failCreateAllocationIn = 0;
uint32_t failingCreateAllocations = 0;

NTSTATUS countedCreateAllocation(D3DKMT_CREATEALLOCATION* args) {
  if (failCreateAllocationIn && --failCreateAllocationIn == 0) failingCreateAllocations = 2;
  if (failingCreateAllocations) {
    --failingCreateAllocations;
    return static_cast<NTSTATUS>(0xC0000017);
  }
  return realCreateAllocation(args);
}

// The two ways a step of context creation fails: the DLL heap or the
// kernel's allocation (and its retry) refuses the n-th request from now.
void armHeapFailure(uint32_t n) { ztplat::win32FailHeapAlloc(n); }
void armKernelAllocationFailure(uint32_t n) {
  failCreateAllocationIn = n;
  failingCreateAllocations = 0;
}

class HwContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("hw_context_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "C/Windows/System32");
    ztplat::sandboxSetRoot(root_.string());
    ASSERT_TRUE(probeBootDriver());
    const std::string key = ztplat::user32DefaultDisplay().deviceKey;
    ztplat::regCreateKey(key);
    ztplat::regSetValue(key, "ZTGBIN_ProfileKey", REG_BINARY, zttest::kTestKey, 32);
    const std::vector<uint8_t> profile = zttest::packedImageFromText(zttest::kSampleText);
    std::ofstream(root_ / "C/Windows/System32/ZtDApp.cfg", std::ios::binary)
        .write(reinterpret_cast<const char*>(profile.data()), static_cast<std::streamsize>(profile.size()));
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    ASSERT_EQ(osLoadKernelThunks(), 1u);
    realCreateContext = osKernelThunks.D3DKMTCreateContext;
    osKernelThunks.D3DKMTCreateContext = countedCreateContext;
    realCreateAllocation = osKernelThunks.D3DKMTCreateAllocation;
    osKernelThunks.D3DKMTCreateAllocation = countedCreateAllocation;
    failCreateAllocationIn = 0;
    createContextCalls = 0;
    failCreateContextAt = 0;
    hwStateBufferCounter = 1;

    info_ = std::make_unique<AdapterInfo>();
    std::memset(info_.get(), 0, sizeof(AdapterInfo));
    adapter_.info = info_.get();
    KernelDeviceOpenRequest request = {};
    request.callerValue2 = 4096;
    std::strncpy(request.deviceName, "\\\\.\\DISPLAY1", sizeof(request.deviceName));
    request.record = &adapter_.kernel;
    request.adapterInfo = info_->umdPrivateAdapterInfo;
    ASSERT_EQ(osOpenKernelDevice(&request), 1u);
    std::memcpy(savedAdapters_, hwOpenAdapters, sizeof(savedAdapters_));
    hwOpenAdapters[0] = &adapter_;
    emptyHandles_ = d3dkmtLiveHandles();

    // What opening the adapter does for its contexts: command context 0 and
    // the adapter context's device.
    ASSERT_TRUE(cmCreateContext(0, &adapter_, &info_->adapterCmContext));
    info_->adapterContext.adapterIndex = 0;
    info_->adapterContext.adapter = &adapter_;
    ASSERT_TRUE(hwSetupContextDevice(nullptr, &info_->adapterContext));
    baseHandles_ = d3dkmtLiveHandles();
    baseDevices_ = cilProcess.deviceCount;
    createContextCalls = 0;
  }

  void TearDown() override {
    ztplat::win32FailHeapAlloc(0);
    for (int32_t slot = 0; slot < kMaxThreadSlots; ++slot) cmReleaseThreadContext(slot, &adapter_);
    hwFreeContextMemory(&info_->adapterContext);
    cmDestroyContext(&info_->adapterCmContext);
    EXPECT_EQ(d3dkmtLiveHandles(), emptyHandles_);
    osKernelThunks.D3DKMTCreateContext = realCreateContext;
    osKernelThunks.D3DKMTCreateAllocation = realCreateAllocation;
    D3DKMT_DESTROYDEVICE destroy = {adapter_.kernel.hDevice};
    osKernelThunks.D3DKMTDestroyDevice(&destroy);
    D3DKMT_CLOSEADAPTER close = {adapter_.kernel.hAdapter};
    osKernelThunks.D3DKMTCloseAdapter(&close);
    CloseHandle(adapter_.kernel.checkExclusiveMutex);
    CloseHandle(adapter_.kernel.exclusiveMutex);
    std::memcpy(hwOpenAdapters, savedAdapters_, sizeof(savedAdapters_));
    osUnloadKernelThunks();
    osDestroyHeap();
    d3dkmtShutDownDriver();
    fs::remove_all(root_);
  }

  // A GL context as the WGL layer hands it to the back end: zeroed, with the
  // service table naming this adapter.
  GlContext* newGlContext() {
    auto* gc = static_cast<GlContext*>(icdServiceTableTemplate.calloc(nullptr, 1, sizeof(GlContext)));
    gc->services = icdServiceTableTemplate;
    gc->services.adapter = &adapter_;
    gc->services.adapterIndex = 0;
    // The GL side's default textures: one face of two levels each.
    for (TextureObject& t : gc->defaultTextures) t.faceCount = 1, t.levelCount = 2;
    return gc;
  }
  // The GL side releases its default textures' back-end records before the
  // context goes.
  void freeGlContext(GlContext* gc) {
    for (TextureObject& t : gc->defaultTextures) hwReleaseTexture(gc, &t);
    gc->services.free(gc, gc);
  }

  fs::path root_;
  AdapterRecord adapter_ = {};
  std::unique_ptr<AdapterInfo> info_;
  AdapterRecord* savedAdapters_[kMaxOpenAdapters] = {};
  uint32_t emptyHandles_ = 0;
  uint32_t baseHandles_ = 0;
  int32_t baseDevices_ = 0;
};

TEST_F(HwContextTest, AdapterContextOwnsTheRegisteredStateBufferOfItsChipClass) {
  const HwContextHead& head = info_->adapterContext;
  // Chip class 13 (device 0x9045): 0x3000 bytes, kind 99; the kernel keeps
  // no buffers of its own, so the id is the plain counter, starting at 1.
  EXPECT_EQ(cilChipClassOf(&head.device), 13u);
  EXPECT_EQ(head.stateBufferId, 1);
  ASSERT_NE(head.stateBuffer, nullptr);
  ASSERT_NE(head.stateBuffer->allocation, nullptr);
  EXPECT_EQ(head.stateBuffer->size, 0x3000u);
  EXPECT_EQ(hwStateBufferCounter, 2u);
  // The adapter context is bound to command context 0, whose engines use its
  // blocks as cursor blocks.
  CmContext* cm = info_->adapterCmContext;
  EXPECT_EQ(cm->contextIndex, 0u);
  EXPECT_EQ(cm->isDefault, 1u);
  EXPECT_EQ(head.cmContext, cm);
  EXPECT_EQ(head.device.cmContext, cm);
  EXPECT_EQ(cm->boundHwContext, reinterpret_cast<const HwContext*>(&head));
  EXPECT_EQ(cm->engines[0].slotTable, &head.engineBlocks[0]);
  EXPECT_EQ(info_->contextPairs[0][0], cm);
  EXPECT_EQ(info_->contextPairs[0][1], cm);
  EXPECT_EQ(info_->contextInUse[0], 0);
  EXPECT_EQ(head.engineCount, 1u);
  EXPECT_EQ(head.engineBlocks[0].count, cmTableSizeCount);
  EXPECT_NE(head.engineBlocks[0].entries, nullptr);
  ASSERT_NE(head.appFeatures, nullptr);
  EXPECT_EQ(head.appFeatures->profile, head.device.profile);

  // A second adapter-style context takes the next id.
  HwContextHead second = {};
  second.adapter = &adapter_;
  ASSERT_TRUE(hwSetupContextDevice(nullptr, &second));
  EXPECT_EQ(second.stateBufferId, 2);
  hwFreeContextMemory(&second);
  EXPECT_EQ(second.stateBuffer, nullptr);
  EXPECT_EQ(second.stateBufferId, -1);
  cmBindAdapterContext(&info_->adapterContext);
  EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
}

TEST_F(HwContextTest, GlContextGetsItsDeviceOnTheAdapterCommandContextAndDestructionFreesEverything) {
  GlContext* gc = newGlContext();
  ASSERT_EQ(hwCreateContext(gc), 1);
  HwContext* hw = gc->hw.device.hwContext;
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(hw->adapter, &adapter_);
  EXPECT_EQ(hw->adapterIndex, 0);
  EXPECT_EQ(hw->cmContext, info_->adapterCmContext);
  EXPECT_EQ(hw->device.cmContext, info_->adapterCmContext);
  EXPECT_EQ(hw->device.clientKind, 0x40000u);
  EXPECT_EQ(cilProcess.deviceCount, baseDevices_ + 1);
  // A GL context has no state buffer of its own: its buffers name the
  // kernel context's own (id 0).
  EXPECT_EQ(hw->stateBufferId, 0);
  EXPECT_EQ(hw->stateBuffer, nullptr);
  EXPECT_EQ(hw->chipReady, 0);
  EXPECT_EQ(hw->drawEncoderDirty, 31u);
  EXPECT_EQ(hw->half[5], 0.5f);
  EXPECT_EQ(hw->one, 1.0f);
  // The compiler's options: host kind 10, chip family 0x40000, the
  // optimiser's passes (block-local in word A, the cross-block pass in word
  // B), the register limits of the shader models, the OS memory services
  // and the driver's pool.
  const auto* options = static_cast<const ScCompileOptions*>(hw->compileOptions);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->hostKind, 10u);
  EXPECT_EQ(options->chipType, 0x40000u);
  EXPECT_EQ(options->optionsA, 0x20D0u);
  EXPECT_EQ(options->optionsB, 0x200u);
  EXPECT_EQ(options->vertexFloatConstants, 256u);
  EXPECT_EQ(options->pixelFloatConstants, 224u);
  EXPECT_EQ(options->vertexBoolConstants, 16u);
  EXPECT_EQ(options->pixelIntConstants, 16u);
  EXPECT_EQ(options->pixelBoolConstants, 16u);
  EXPECT_EQ(options->vertexIntConstants, 16u);
  EXPECT_EQ(options->geometryFloatConstants, 256u);
  EXPECT_EQ(options->stateVariant, 0u);
  EXPECT_EQ(options->allocate, &osAllocMem);
  EXPECT_EQ(options->resize, &osGrowArray);
  EXPECT_EQ(options->registerMapPool, hwBlockPool);
  void* block = nullptr;
  ASSERT_EQ(options->allocate(64, 0x31745A44, &block), 0u);
  ASSERT_NE(block, nullptr);
  options->free(block);
  // The three stages finalise their variants with the same options.
  EXPECT_EQ(hw->finalizeContext.options, options);
  for (const HwShaderStage& stage : hw->shaderStages) EXPECT_EQ(stage.finalizeContext, &hw->finalizeContext);
  EXPECT_EQ(hw->pipelineWords[0], -1);
  EXPECT_EQ(hw->pipelineWords[2], -1);
  EXPECT_EQ(hw->regWriteTemplates[1].header, 0x25002C01u);
  EXPECT_EQ(hw->regWriteTemplates[1].mask, 0x7FFFFFFFu);
  EXPECT_EQ(info_->liveContexts, 1);
  EXPECT_EQ(gc->hw.device.destroyContext, &hwDestroyContext);
  // The device's query pool lives in the kernel driver.
  EXPECT_GT(d3dkmtLiveHandles(), baseHandles_);
  // The batch flush starts with no capture buffer and nothing captured.
  EXPECT_EQ(hw->batchCapture, nullptr);
  EXPECT_EQ(hw->capturedVertices, 0u);
  // The pixel side of the fixed-function constants: c0 = (0.5, 1.0,
  // 0.03125, 4.0) and c1.x = 0 written and dirty, the pixel constants
  // marked for the first draw, and a program cache of 512 free entries.
  const FfeFragmentState& pixel = hw->ffeFragment;
  ASSERT_EQ(pixel.constantFile, hw->pixelConstantFile);
  EXPECT_EQ(pixel.constantFile[0][0], 0x3F000000u);
  EXPECT_EQ(pixel.constantFile[0][1], 0x3F800000u);
  EXPECT_EQ(pixel.constantFile[0][2], 0x3D000000u);
  EXPECT_EQ(pixel.constantFile[0][3], 0x40800000u);
  EXPECT_EQ(pixel.constantFile[1][0], 0u);
  ASSERT_EQ(pixel.constantDirty, hw->pixelConstantDirty);
  EXPECT_EQ(pixel.constantDirty[0] & 0x3u, 0x3u);
  ASSERT_NE(pixel.pool, nullptr);
  uint32_t free = 0;
  for (const FfeFragmentCacheEntry* e = pixel.freeList; e; e = e->lruNext) ++free;
  EXPECT_EQ(free, 512u);
  // The streams' vertex format table: GL_FLOAT four components is code 2,
  // GL_SHORT normalised three is code 13 with fixup 0x4000.
  EXPECT_TRUE(hwVertexFormatTableBuilt);
  EXPECT_EQ(hwVertexFormatTable[hwVertexFormatIndex(0x1406, 4, false, false)].code, 2u);
  EXPECT_EQ(hwVertexFormatTable[hwVertexFormatIndex(0x1402, 3, true, false)].code, 13u);
  EXPECT_EQ(hwVertexFormatTable[hwVertexFormatIndex(0x1402, 3, true, false)].fixup, 0x4000u);
  // Each of the eight default textures has its record: created (flags 0x1),
  // no resource format yet (112), a level record of format 112 per level.
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const auto* h = static_cast<const HwTexture*>(gc->defaultTextures[k].hwTexture);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->useFlags, 0x1u);
    EXPECT_EQ(h->resourceFormat, 112u);
    ASSERT_NE(h->levels, nullptr);
    ASSERT_NE(h->levels[0], nullptr);
    EXPECT_EQ(h->levels[0][0].format, 112u);
    EXPECT_EQ(h->levels[0][1].format, 112u);
    EXPECT_EQ(h->resource, nullptr);
  }
  // The fixed-function vertex record: its buffers, a free cache, and the
  // constant literals (0, 0.5, 1, -1) in c18.
  const FfeVertexState& ffe = hw->ffeVertex;
  EXPECT_NE(ffe.tokenBuffer, nullptr);
  ASSERT_NE(ffe.entries, nullptr);
  EXPECT_EQ(ffe.freeList, &ffe.entries[0]);
  EXPECT_EQ(ffe.mruEntry, nullptr);
  EXPECT_EQ(ffe.lightKind[0], 4u);
  EXPECT_EQ(hw->vertexConstantFile[18][1], 0x3F000000u);
  EXPECT_EQ(hw->vertexConstantFile[18][3], 0xBF800000u);
  // The default ARB programs have their hardware records, of their targets.
  for (uint32_t t = 0; t < 2; ++t) {
    const auto* record = static_cast<const ArbHwProgram*>(gc->arb.defaults[t].hwRecord);
    ASSERT_NE(record, nullptr) << t;
    EXPECT_EQ(record->target, t);
    EXPECT_EQ(record->shader, nullptr);
  }
  // The stage records were made before them, each with its constant memory.
  for (const HwShaderStage& stage : hw->shaderStages) EXPECT_NE(stage.constantBlock.allocation, nullptr);
  // The split state of a one-GPU adapter: one engine, mask 1, no split.
  EXPECT_EQ(hw->engineCount, 1u);
  EXPECT_EQ(hw->engineMask, 1u);
  EXPECT_EQ(hw->splitWord, 0u);
  EXPECT_EQ(hw->split.multiEngine, 0);
  EXPECT_EQ(hw->split.drawWords[0], 1u);
  EXPECT_EQ(hw->split.drawWords[1], 1u);
  EXPECT_EQ(hw->split.frameCounter, 0);
  // The output-state cache is made empty, with no image in force yet.
  ASSERT_NE(hw->outputStateCache, nullptr);
  EXPECT_EQ(hw->outputStateCache->entriesInUse, 0u);
  EXPECT_EQ(hw->outputStateCache->bucketCount, 64u);
  EXPECT_EQ(hw->outputStateIndex, 0xFFFFFFFFu);

  EXPECT_EQ(hwDestroyContext(gc), 1);
  EXPECT_EQ(gc->hw.device.hwContext, nullptr);
  EXPECT_EQ(info_->liveContexts, 0);
  EXPECT_EQ(cilProcess.deviceCount, baseDevices_);
  EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
  // Destroying a context that has no hardware context is harmless.
  EXPECT_EQ(hwDestroyContext(gc), 1);
  freeGlContext(gc);
}

TEST_F(HwContextTest, AFailedAllocationAtAnyStepFailsCreationAndLeavesNothing) {
  struct Kind {
    const char* what;
    void (*arm)(uint32_t n);
    uint32_t atLeast;  // failing steps there must be
  } const kinds[] = {
      // The record, the device's blocks, the feature block and the engine table.
      {"heap", armHeapFailure, 4},
      // The device's query pool.
      {"kernel allocation", armKernelAllocationFailure, 1},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    uint32_t failures = 0;
    for (uint32_t n = 1; n < 200; ++n) {
      SCOPED_TRACE(n);
      GlContext* gc = newGlContext();
      k.arm(n);
      const int32_t created = hwCreateContext(gc);
      k.arm(0);
      if (created) {
        hwDestroyContext(gc);
        freeGlContext(gc);
        break;
      }
      ++failures;
      EXPECT_EQ(gc->hw.device.hwContext, nullptr);
      EXPECT_EQ(info_->liveContexts, 0);
      EXPECT_EQ(cilProcess.deviceCount, baseDevices_);
      EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
      // Nothing after the device and stage set-up ran.
      EXPECT_EQ(gc->hw.device.destroyContext, nullptr);
      freeGlContext(gc);
    }
    EXPECT_GE(failures, k.atLeast);
    EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
  }
}

TEST_F(HwContextTest, FailedAdapterContextSetUpLeavesNothingForTheAdapterToFree) {
  for (uint32_t n = 1; n < 200; ++n) {
    SCOPED_TRACE(n);
    HwContextHead head = {};
    head.adapter = &adapter_;
    ztplat::win32FailHeapAlloc(n);
    const BOOL ok = hwSetupContextDevice(nullptr, &head);
    ztplat::win32FailHeapAlloc(0);
    hwFreeContextMemory(&head);
    cmBindAdapterContext(&info_->adapterContext);
    EXPECT_EQ(head.stateBuffer, nullptr);
    EXPECT_EQ(head.appFeatures, nullptr);
    EXPECT_EQ(head.engineBlocks[0].entries, nullptr);
    EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
    if (ok) break;
  }
}

TEST_F(HwContextTest, ThreadSlotsShareOneCommandContextAndTakeTheLowestFreeIndex) {
  CmContext* first = cmGetThreadContext(3, &adapter_);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->contextIndex, 1u);
  EXPECT_EQ(first->isDefault, 0u);
  EXPECT_EQ(first->engineCount, 1u);
  EXPECT_EQ(info_->contextInUse[1], 1);
  EXPECT_EQ(info_->contextPairs[1][0], first);
  EXPECT_EQ(info_->contextPairs[1][1], first);
  // The kernel context appears in the graphics kernel.
  EXPECT_TRUE(hwProbeKernelContextLive(first->engines[0].kernelContext));
  const uint32_t withOne = d3dkmtLiveHandles();
  EXPECT_GT(withOne, baseHandles_);
  // The same thread slot gets the same context back; another slot the next index.
  EXPECT_EQ(cmGetThreadContext(3, &adapter_), first);
  CmContext* second = cmGetThreadContext(7, &adapter_);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->contextIndex, 2u);
  // Releasing slot 3 frees index 1 for the next slot.
  const D3DKMT_HANDLE gone = first->engines[0].kernelContext;
  cmReleaseThreadContext(3, &adapter_);
  EXPECT_EQ(info_->threadContexts[3], nullptr);
  EXPECT_EQ(info_->contextInUse[1], 0);
  EXPECT_EQ(info_->contextPairs[1][0], nullptr);
  EXPECT_FALSE(hwProbeKernelContextLive(gone));
  CmContext* third = cmGetThreadContext(9, &adapter_);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->contextIndex, 1u);
  cmReleaseThreadContext(7, &adapter_);
  cmReleaseThreadContext(9, &adapter_);
  EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
}

// With the adapter's video-memory sub-allocator a thread's command context
// gets the five fence callbacks and a GPU fence object for its one engine
// (the adapter's own context, index 0, none); without the sub-allocator none
// either. Releasing the context destroys the fence object with it.
TEST_F(HwContextTest, ThreadContextsOfASubAllocatingAdapterGetAFencePerEngine) {
  CmContext* unfenced = cmGetThreadContext(2, &adapter_);
  ASSERT_NE(unfenced, nullptr);
  EXPECT_EQ(unfenced->fenceCreate, nullptr);
  EXPECT_EQ(unfenced->fenceObjects[0], nullptr);
  cmReleaseThreadContext(2, &adapter_);

  ASSERT_EQ(mmCreateHeap(info_->adapterCmContext), 1u);
  ASSERT_NE(adapter_.kernel.subAllocator, nullptr);
  const uint32_t withHeap = d3dkmtLiveHandles();
  CmContext* cm = cmGetThreadContext(4, &adapter_);
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(cm->contextIndex, 1u);
  EXPECT_EQ(cm->fenceCreate, &hwFenceCreate);
  EXPECT_EQ(cm->fenceEmit, &hwFenceEmit);
  EXPECT_EQ(cm->fenceReached, &hwFenceReached);
  EXPECT_EQ(cm->fenceCompleted, &hwFenceCompleted);
  EXPECT_EQ(cm->fenceDestroy, &hwFenceDestroy);
  ASSERT_NE(cm->fenceObjects[0], nullptr);
  EXPECT_EQ(cm->fenceObjects[1], nullptr) << "one engine";
  EXPECT_EQ(cm->fenceCompleted(cm, cm->fenceObjects[0]), 0u) << "a fresh fence reads 0";
  EXPECT_EQ(cm->fenceReached(cm, cm->fenceObjects[0], 0, 0), 1u);
  EXPECT_EQ(cm->fenceReached(cm, cm->fenceObjects[0], 1, 0), 0u);
  CmContext* adapterCm = info_->adapterCmContext;
  EXPECT_EQ(adapterCm->fenceCreate, nullptr);
  EXPECT_EQ(adapterCm->fenceObjects[0], nullptr);
  EXPECT_GT(d3dkmtLiveHandles(), withHeap) << "the fence's value lies in a kernel allocation";
  cmReleaseThreadContext(4, &adapter_);
  EXPECT_EQ(d3dkmtLiveHandles(), withHeap);
  mmHeapDestroy(adapter_.kernel.subAllocator, adapterCm);
  adapter_.kernel.subAllocator = nullptr;
}

// The first and the last thread slot are slots like any other: their command
// context is made, kept and released; a slot outside the table gets none and
// its release touches nothing.
TEST_F(HwContextTest, TheEdgeThreadSlotsGetAndReleaseTheirCommandContexts) {
  struct Case {
    int32_t slot;
    bool valid;
  } const cases[] = {
      {0, true},
      {255, true},
      {-1, false},
      {256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    CmContext* cm = cmGetThreadContext(c.slot, &adapter_);
    if (!c.valid) {
      EXPECT_EQ(cm, nullptr);
      cmReleaseThreadContext(c.slot, &adapter_);
      EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
      continue;
    }
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(cm->contextIndex, 1u);
    EXPECT_EQ(info_->threadContexts[c.slot], cm);
    EXPECT_EQ(info_->contextInUse[1], 1);
    const D3DKMT_HANDLE kernelContext = cm->engines[0].kernelContext;
    EXPECT_TRUE(hwProbeKernelContextLive(kernelContext));
    cmReleaseThreadContext(c.slot, &adapter_);
    EXPECT_EQ(info_->threadContexts[c.slot], nullptr);
    EXPECT_EQ(info_->contextInUse[1], 0);
    EXPECT_EQ(info_->contextPairs[1][0], nullptr);
    EXPECT_FALSE(hwProbeKernelContextLive(kernelContext));
    EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
  }
}

// A command context takes the dump switch and the dump path of the
// settings; a path that fills the settings' field is cut to 259 characters
// and stays terminated.
TEST_F(HwContextTest, CommandContextTakesTheDumpSwitchAndATerminatedDumpPath) {
  const HwSettings saved = hwSettings;
  struct Case {
    uint32_t dump;
    std::string path;
    std::string expected;
  } const cases[] = {
      {1, "D:\\dumps", "D:\\dumps"},
      {0, "C:\\", "C:\\"},
      {1, std::string(260, 'x'), std::string(259, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    hwSettings.ZTGDW_Dump_Command_Data = c.dump;
    std::memset(hwSettings.ZTGSZ_ChipImage_Command_Dump_Path, 0, sizeof(hwSettings.ZTGSZ_ChipImage_Command_Dump_Path));
    std::memcpy(hwSettings.ZTGSZ_ChipImage_Command_Dump_Path, c.path.data(), c.path.size());
    CmContext* cm = cmGetThreadContext(2, &adapter_);
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(cm->dumpEnabled, c.dump);
    EXPECT_EQ(std::string(cm->dumpPath, strnlen(cm->dumpPath, sizeof(cm->dumpPath))), c.expected);
    EXPECT_EQ(cm->dumpPath[259], '\0');
    cmReleaseThreadContext(2, &adapter_);
  }
  hwSettings = saved;
}

TEST_F(HwContextTest, NoCommandContextWhenEveryIndexIsTakenOrTheKernelRefuses) {
  // Every index 1-255 in use: no context, nothing marked, nothing made.
  for (int32_t i = 1; i < kMaxCommandContexts; ++i) info_->contextInUse[i] = 1;
  EXPECT_EQ(cmGetThreadContext(4, &adapter_), nullptr);
  EXPECT_EQ(info_->threadContexts[4], nullptr);
  EXPECT_EQ(createContextCalls, 0u);
  info_->contextInUse[200] = 0;
  CmContext* last = cmGetThreadContext(4, &adapter_);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->contextIndex, 200u);
  cmReleaseThreadContext(4, &adapter_);
  for (int32_t i = 1; i < kMaxCommandContexts; ++i) info_->contextInUse[i] = 0;

  // The kernel refuses the kernel context: the index is free again and the
  // slot empty.
  failCreateContextAt = createContextCalls + 1;
  EXPECT_EQ(cmGetThreadContext(5, &adapter_), nullptr);
  EXPECT_EQ(info_->threadContexts[5], nullptr);
  EXPECT_EQ(info_->contextInUse[1], 0);
  EXPECT_EQ(info_->contextPairs[1][0], nullptr);
  EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
  // A failed allocation of the record or its staging buffer likewise.
  for (uint32_t n = 1; n <= 2; ++n) {
    ztplat::win32FailHeapAlloc(n);
    EXPECT_EQ(cmGetThreadContext(5, &adapter_), nullptr);
    ztplat::win32FailHeapAlloc(0);
    EXPECT_EQ(info_->contextInUse[1], 0);
    EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
  }
}

TEST_F(HwContextTest, BindingMovesTheContextBetweenTheThreadAndTheAdapterCommandContexts) {
  GlContext* gc = newGlContext();
  ASSERT_EQ(hwCreateContext(gc), 1);
  HwContext* hw = gc->hw.device.hwContext;
  CmContext* thread = cmGetThreadContext(2, &adapter_);
  ASSERT_NE(thread, nullptr);
  cmBindContext(thread, hwHeadOf(hw));
  EXPECT_EQ(hw->cmContext, thread);
  EXPECT_EQ(hw->device.cmContext, thread);
  EXPECT_EQ(thread->bound, 1u);
  EXPECT_EQ(thread->boundHwContext, hw);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(thread->engines[i].slotTable, &hw->engineBlocks[i]);
    EXPECT_EQ(hw->engineBlocks[i].enabled, 1u);
    EXPECT_EQ(hw->engineBlocks[i].reset, 1u);
  }
  cmUnbindContext(thread, hwHeadOf(hw));
  EXPECT_EQ(thread->bound, 0u);
  EXPECT_EQ(thread->boundHwContext, nullptr);
  EXPECT_EQ(thread->engines[0].slotTable, nullptr);
  EXPECT_EQ(hw->cmContext, info_->adapterCmContext);
  EXPECT_EQ(hw->device.cmContext, info_->adapterCmContext);
  hwDestroyContext(gc);
  freeGlContext(gc);
}

TEST_F(HwContextTest, RefillCallbackOpensEveryBufferWithTheStateBufferBlock) {
  // A context with a state buffer of its own (as the adapter's) on a
  // command context of a thread slot.
  CmContext* cm = cmGetThreadContext(6, &adapter_);
  ASSERT_NE(cm, nullptr);
  HwContextHead head = {};
  head.adapter = &adapter_;
  ASSERT_TRUE(hwSetupContextDevice(nullptr, &head));
  cmBindAdapterContext(&info_->adapterContext);
  struct Case {
    const char* what;
    bool adapterBound;
    uint32_t idWord;
    uint32_t patches;  // patch entries the opening adds
  } const cases[] = {
      {"context with its state buffer", true, 2, 1},
      {"nothing bound", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.adapterBound) {
      cmBindContext(cm, &head);
    } else {
      cmUnbindContext(cm, &head);
    }
    uint32_t block[6] = {7, 7, 7, 7, 7, 7};
    const uint32_t patchesBefore = cm->engines[0].patchCount;
    CmBufferEvent open = {kCmBufferOpened, 100, block, 0};
    EXPECT_EQ(cmRefillBuffer(cm, &open), 1u);
    EXPECT_EQ(open.dwords, 4u);
    const uint32_t expected[6] = {0xFFFFFFFF, c.idWord, 0x10032009, 0, 7, 7};
    EXPECT_EQ(std::memcmp(block, expected, sizeof(block)), 0);
    EXPECT_EQ(cm->engines[0].patchCount - patchesBefore, c.patches);
  }
  CmBufferEvent size = {kCmBufferQuery, 0, nullptr, 0};
  EXPECT_EQ(cmRefillBuffer(cm, &size), 1u);
  EXPECT_EQ(size.dwords, cmTableSizeCount);
  CmBufferEvent close = {kCmBufferClosing, 50, nullptr, 0};
  EXPECT_EQ(cmRefillBuffer(cm, &close), 1u);
  EXPECT_EQ(close.dwords, 0u);
  cmReleaseThreadContext(6, &adapter_);
  hwFreeContextMemory(&head);
}

TEST_F(HwContextTest, GlContextBoundToItsThreadCommandContextSubmitsToTheKernel) {
  GlContext* gc = newGlContext();
  ASSERT_EQ(hwCreateContext(gc), 1);
  HwContext* hw = gc->hw.device.hwContext;
  CmContext* thread = cmGetThreadContext(1, &adapter_);
  ASSERT_NE(thread, nullptr);
  cmBindContext(thread, hwHeadOf(hw));
  const size_t before = probeSubmissions().size();
  // Device creation starts the engine words as {0, 0, 1, 1, 0, 0, 1, 1};
  // the running words are made stale here so that the buffer close shows
  // which of them it refreshes from the base words.
  CilDevice& device = hw->device;
  const uint32_t created[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  EXPECT_EQ(std::memcmp(device.engineWords, created, sizeof(created)), 0);
  for (uint32_t i = 4; i < 8; ++i) device.engineWords[i] = 9;
  const uint32_t refillsBefore = device.refillCount;
  uint32_t* p = nullptr;
  CmSpaceRequest request = {0, 2, 0, 0, &p, {0, 0}};
  ASSERT_EQ(cmReserveSpace(thread, &request), 0);
  p[0] = 0x20000000;
  p[1] = 0;
  ASSERT_EQ(cmCommitSpace(thread, &request), 0);
  hwSubmitAndFlush(hwHeadOf(hw));
  const std::vector<KernelSubmission> submissions = probeSubmissions();
  ASSERT_EQ(submissions.size(), before + 1);
  // The closing buffer ran on engine 0 only: its base words 0 and 1 (words 0
  // and 2) are copied into its running words (4 and 6); engine 1's stay.
  EXPECT_EQ(thread->activeEngineMask, 1u);
  const uint32_t refreshed[8] = {0, 0, 1, 1, 0, 9, 1, 9};
  EXPECT_EQ(std::memcmp(device.engineWords, refreshed, sizeof(refreshed)), 0);
  EXPECT_EQ(device.refillCount, refillsBefore + 1);
  EXPECT_EQ(submissions.back().renderStatus, 0);
  // The kernel driver took the opening block (it names the kernel
  // context's own state buffer) and consumed it; the command follows it.
  const KernelSubmission& s = submissions.back();
  ASSERT_GE(s.dma.size(), 24u);
  uint32_t words[2];
  std::memcpy(words, s.dma.data() + 16, sizeof(words));
  EXPECT_EQ(words[0], 0x20000000u);
  EXPECT_EQ(words[1], 0u);
  cmUnbindContext(thread, hwHeadOf(hw));
  hwDestroyContext(gc);
  freeGlContext(gc);
}

TEST_F(HwContextTest, DefaultStateImageIsBuiltOncePerContext) {
  GlContext* gc = newGlContext();
  ASSERT_EQ(hwCreateContext(gc), 1);
  HwContext* hw = gc->hw.device.hwContext;
  hw->contextStateWord = 0x3;
  const uint32_t before = d3dkmtLiveHandles();
  hwUploadDefaultStateImage(hw);
  ASSERT_NE(hw->stateImage.allocation, nullptr);
  EXPECT_EQ(hw->stateImage.size, 8192u);
  EXPECT_EQ(hw->contextStateWord, 0x2u);
  const uint32_t withImage = d3dkmtLiveHandles();
  EXPECT_GT(withImage, before);
  // The second make-current finds the image and makes no other.
  hwUploadDefaultStateImage(hw);
  EXPECT_EQ(d3dkmtLiveHandles(), withImage);
  hwDestroyContext(gc);
  EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
  freeGlContext(gc);
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

TEST_F(HwContextTest, GlContextCreationFailsCleanlyWhenTheBackEndCannotSetUpItsDevice) {
  // The GL side creates its context through the adapter's operation; a
  // refused kernel allocation of the device fails the whole creation.
  adapter_.contextOps.createContext = hwCreateContext;
  IcdContext icdContext = {};
  IcdServiceTable services = icdServiceTableTemplate;
  services.adapter = &adapter_;
  services.adapterIndex = 0;
  services.icdContext = &icdContext;
  Visual visual = {};
  visual.rgbaMode = 1;
  visual.doubleBuffer = 1;

  GlContext* gc = gcCreate(&services, &visual);
  ASSERT_NE(gc, nullptr);
  ASSERT_NE(gc->hw.device.hwContext, nullptr);
  EXPECT_EQ(info_->liveContexts, 1);
  EXPECT_EQ(gc->procs.destroy(gc), 1);
  EXPECT_EQ(info_->liveContexts, 0);
  EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);

  armKernelAllocationFailure(1);
  EXPECT_EQ(gcCreate(&services, &visual), nullptr);
  armKernelAllocationFailure(0);
  EXPECT_EQ(info_->liveContexts, 0);
  EXPECT_EQ(cilProcess.deviceCount, baseDevices_);
  EXPECT_EQ(d3dkmtLiveHandles(), baseHandles_);
}

}  // namespace
}  // namespace zticd
