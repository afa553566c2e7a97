// Destroying CIL resources through the built kernel driver: a resource the
// last buffer used keeps its kernel allocation until the chip passes that
// buffer's fence; an owner is released with one call; staging and shadow
// copies, a device's registered use of the allocations, the CPU-access bits
// and the shader layer's fixed texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bridges/opengl/chip/cil_link_doubles.h"
#include "chip/cil_surface_slots.h"
#include "cil/cil_device_create.h"
#include "cil_resource_fixture.h"
#include "cil/cil_neighbours.h"
#include "cil/cil_resource_lock.h"
#include "cil/os/os_memory.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

class ResourceDestruction : public ResourceOnTheKernel {
 protected:
  // A command the kernel driver patches with the allocation's address.
  void useInCommand(SvcAllocation* a) {
    uint32_t* p = nullptr;
    CmSpaceRequest request = {0, 4, 1, 1, &p, {0, 0}};
    ASSERT_EQ(cmReserveSpace(&context, &request), 0);
    const uint32_t words[4] = {0x25000000, 0, 0x20000000, 0};
    std::memcpy(p, words, sizeof(words));
    ASSERT_EQ(cmAddAllocationRef(&context, 21, p, a, 0, 0, 0, 1), 0u);
    ASSERT_EQ(cmCommitSpace(&context, &request), 0);
  }
};

TEST_F(ResourceDestruction, ATextureLivesUntilTheChipPassedTheFenceOfItsLastBuffer) {
  Block b = block({kTex2D, 30, 64, 64, 1, 1, 1, 0x8, 0, 1});
  ASSERT_EQ(create(b), 0);
  SvcAllocation* a = b.r()->allocations[0].allocation;
  ASSERT_NE(a, nullptr);
  const D3DKMT_HANDLE handle = a->kernelHandle;
  ASSERT_NE(kernelSize(handle), 0u);
  useInCommand(a);

  const size_t before = probeSubmissions().size();
  ASSERT_EQ(cilDestroyResource(&device, b.r()), 0);
  // The pending buffer went to the kernel first, with the texture's address.
  const std::vector<KernelSubmission> submissions = probeSubmissions();
  ASSERT_EQ(submissions.size(), before + 1);
  EXPECT_EQ(submissions.back().patchStatus, 0);
  const uint64_t fence = context.fenceValues[0];
  ASSERT_GT(fence, 0u);
  EXPECT_EQ(b.r()->allocations[0].allocation, nullptr);
  EXPECT_NE(kernelSize(handle), 0u) << "the chip has not passed the fence";

  testFences.completed[0] = fence - 1;
  EXPECT_EQ(cilRetireResources(&device, 0), 1u);
  EXPECT_NE(kernelSize(handle), 0u);
  testFences.completed[0] = fence;
  EXPECT_EQ(cilRetireResources(&device, 0), 0u);
  EXPECT_EQ(kernelSize(handle), 0u);
  EXPECT_EQ(liveHandles(), baseHandles);

  // A texture no buffer uses goes at once, without a submission.
  Block idle = block({kTex2D, 30, 64, 64, 1, 1, 1, 0x8, 0, 1});
  ASSERT_EQ(create(idle), 0);
  const D3DKMT_HANDLE idleHandle = idle.r()->allocations[0].allocation->kernelHandle;
  const size_t submitted = probeSubmissions().size();
  ASSERT_EQ(cilDestroyResource(&device, idle.r()), 0);
  EXPECT_EQ(probeSubmissions().size(), submitted);
  EXPECT_EQ(kernelSize(idleHandle), 0u);
  EXPECT_EQ(device.retired, nullptr);
}

// An entry parked by a command context that has since left the adapter's
// context table (it went with its thread) no longer waits: its fence is not
// read, and the free goes through the device's own context. While the
// context stands in the table its fence holds the entry back.
uint32_t goneContextReads = 0;
uint64_t goneFenceCompleted(CmContext*, void*) {
  ++goneContextReads;
  return 0;
}

TEST_F(ResourceDestruction, AnEntryOfAContextThatLeftTheTableIsReleasedWithoutReadingItsFence) {
  Block b = block({kTex2D, 30, 64, 64, 1, 1, 1, 0x8, 0, 1});
  ASSERT_EQ(create(b), 0);
  const D3DKMT_HANDLE handle = b.r()->allocations[0].allocation->kernelHandle;
  useInCommand(b.r()->allocations[0].allocation);
  ASSERT_EQ(cilDestroyResource(&device, b.r()), 0);
  ASSERT_NE(device.retired, nullptr);
  EXPECT_EQ(device.retired->contextIndex, 5u);

  // The device is bound to another context now; the first still stands.
  CmContext other;
  prepareContext(other, 6);
  device.cmContext = &other;
  context.fenceCompleted = goneFenceCompleted;
  goneContextReads = 0;
  EXPECT_EQ(cilRetireResources(&device, 0), 1u);
  EXPECT_EQ(goneContextReads, 1u);
  EXPECT_NE(kernelSize(handle), 0u);

  // The first context leaves the table.
  testContextTable[10] = testContextTable[11] = nullptr;
  EXPECT_EQ(cilRetireResources(&device, 0), 0u);
  EXPECT_EQ(goneContextReads, 1u) << "the gone context is not read";
  EXPECT_EQ(kernelSize(handle), 0u);
  EXPECT_EQ(device.retired, nullptr);

  testContextTable[10] = testContextTable[11] = &context;
  testContextTable[12] = testContextTable[13] = nullptr;
  context.fenceCompleted = testFenceCompleted;
  device.cmContext = &context;
}

TEST_F(ResourceDestruction, AResourceOnAnOwnerIsReleasedWithOneCall) {
  SvcResource owner = {};
  Block b = block({kTex2D, 45, 64, 64, 1, 1, 1, 0x6, 0, 2});
  b.r()->owner = &owner;
  ASSERT_EQ(create(b), 0);
  ASSERT_EQ(captured.handles.size(), 5u);
  EXPECT_NE(owner.handle, 0u);
  const uint32_t destroys = kernelCalls.destroy;
  ASSERT_EQ(cilDestroyResource(&device, b.r()), 0);
  EXPECT_EQ(kernelCalls.destroy, destroys + 1);
  EXPECT_EQ(b.r()->owner, nullptr);
  for (D3DKMT_HANDLE h : captured.handles) EXPECT_EQ(kernelSize(h), 0u);
  // The instance arrays went with it.
  EXPECT_EQ(b.r()->allocations[0].instances, nullptr);
  EXPECT_EQ(b.r()->depthGroup->stencil->allocations[0].instances, nullptr);
  EXPECT_EQ(liveHandles(), baseHandles);
}

// Resources destroyed while the chip still owes the fence of their last
// buffer wait on the device; destroying the device releases them all, each
// allocation alone or the owner's resource with one call.
TEST_F(ResourceDestruction, DestroyingTheDeviceReleasesResourcesStillWaitingForTheChip) {
  const struct {
    const char* name;
    bool onOwner;
    uint32_t format, usage, placement;
    size_t allocations;
  } rows[] = {
      {"a texture of its own allocation", false, 30, 0x8, 1, 1},
      {"a depth-stencil buffer on an owner", true, 45, 0x6, 2, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    captured = {};
    SvcResource owner = {};
    Block b = block({kTex2D, row.format, 64, 64, 1, 1, 1, row.usage, 0, row.placement});
    if (row.onOwner) b.r()->owner = &owner;
    ASSERT_EQ(create(b), 0);
    ASSERT_EQ(captured.handles.size(), row.allocations);
    useInCommand(b.r()->allocations[0].allocation);
    ASSERT_EQ(cilDestroyResource(&device, b.r()), 0);
    ASSERT_NE(device.retired, nullptr);
    for (D3DKMT_HANDLE h : captured.handles) EXPECT_NE(kernelSize(h), 0u) << "the chip has not passed the fence";

    cilDestroyDevice(nullptr, &device);
    EXPECT_EQ(device.retired, nullptr);
    for (D3DKMT_HANDLE h : captured.handles) EXPECT_EQ(kernelSize(h), 0u) << "nothing is left in the kernel";
    EXPECT_EQ(liveHandles(), baseHandles);
  }
}

TEST_F(ResourceDestruction, AFailedUnmapStopsTheDestructionBeforeAnythingIsReleased) {
  Block b = block({kTex2D, 30, 64, 64, 1, 1, 1, 0x8, 0, 4});
  ASSERT_EQ(create(b), 0);
  CilAllocRecord& main = b.r()->allocations[0];
  // Marked mapped without a kernel lock: the kernel refuses the unlock.
  main.flags |= kCilAllocRecordMapped;
  const HRESULT status = cilDestroyResource(&device, b.r());
  EXPECT_LT(status, 0);
  EXPECT_NE(main.allocation, nullptr);
  EXPECT_NE(main.instances, nullptr);
  main.flags &= ~kCilAllocRecordMapped;
  EXPECT_EQ(cilDestroyResource(&device, b.r()), 0);
  EXPECT_EQ(liveHandles(), baseHandles);
}

TEST_F(ResourceDestruction, StagingCopiesAreMadeReusedAndCopiedThroughTheBlitter) {
  Block source = block({kTex2D, 30, 64, 32, 1, 2, 1, 0x8, 0, 1});
  ASSERT_EQ(create(source), 0);
  CilResource* s = source.r();
  const uint32_t creates = kernelCalls.create;

  struct Row {
    const char* name;
    uint32_t kind;
    uint16_t flags;
    uint32_t layout;     // the staging kind in the layout flags
    uint32_t readSet;    // placement 4: the aperture (2); placement 2 widened to both (3)
    uint32_t layoutBit;  // 0x4 pitch-aligned, 0x8 tiled
    uint32_t creation;
  };
  const Row rows[] = {
      {"CPU-side copy", 1, 0, 0x1000000, 2, 0x4, 0},
      {"video-memory copy of a texture", 2, 0, 0x2000000, 2, 0x8, 0},
      {"cached CPU-side copy", 1, 0x200, 0x1000000, 2, 0x4, 0x10},
      {"forced into video memory", 1, 0x400, 0x1000000, 3, 0x4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cilResourceNeighbourCalls = {};
    cilLinkDoubles = {};
    CilStagingRequest request = {nullptr, s, 1, row.kind, row.flags, 1};
    ASSERT_EQ(cilCreateStagingResource(&device, &request, 1), 0);
    CilResource* staging = request.staging;
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(staging->layout & 0x3000000, row.layout);
    EXPECT_EQ(staging->layout & row.layoutBit, row.layoutBit);
    EXPECT_EQ(staging->state & 0xA00, 0xA00u);
    EXPECT_EQ(staging->state & 0x100000, 0u);
    EXPECT_EQ(staging->creation & 0x10, row.creation);
    EXPECT_EQ(staging->owner, nullptr);
    EXPECT_EQ(staging->allocations[0].firstSegment, row.readSet);
    // Subresource 1 copied box for box into the same subresource.
    ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 1u);
    const CilBltDesc& blt = cilLinkDoubles.blt3ds[0];
    EXPECT_EQ(blt.source, s);
    EXPECT_EQ(blt.sourceSubresource, 1u);
    EXPECT_EQ(blt.target, staging);
    EXPECT_EQ(blt.targetSubresource, 1u);
    EXPECT_EQ(blt.sourceBox.right, 32);
    EXPECT_EQ(blt.sourceBox.bottom, 16);
    EXPECT_EQ(blt.sourceBox.back, 1);

    // Linked to the source (as a lock does), a second request of the same
    // kind reuses it without creating anything.
    s->linked = staging;
    const uint32_t made = kernelCalls.create;
    CilStagingRequest again = {nullptr, s, 0, row.kind, 0x10, 1};
    ASSERT_EQ(cilCreateStagingResource(&device, &again, 1), 0);
    EXPECT_EQ(again.staging, staging);
    EXPECT_EQ(kernelCalls.create, made);
    EXPECT_EQ(cilLinkDoubles.blt3ds.back().targetSubresource, 0u) << "copied into subresource 0";
    s->linked = nullptr;
    ASSERT_EQ(cilDestroyResource(&device, staging), 0);
    osFreeMem(staging);
  }
  EXPECT_EQ(kernelCalls.create, creates + 4);

  // A failed copy creation frees its block and leaves the source alone.
  static uint32_t failFrom;
  failFrom = kernelCalls.create + 1;
  osKernelThunks.D3DKMTCreateAllocation = [](D3DKMT_CREATEALLOCATION* args) -> NTSTATUS {
    ++kernelCalls.create;
    if (kernelCalls.create < failFrom + 2) return static_cast<NTSTATUS>(0xC0000017);
    return kernelCalls.real.D3DKMTCreateAllocation(args);
  };
  CilStagingRequest failing = {nullptr, s, 0, 1, 0, 1};
  EXPECT_LT(cilCreateStagingResource(&device, &failing, 1), 0);
  EXPECT_EQ(failing.staging, nullptr);
  EXPECT_EQ(s->linked, nullptr);
  osKernelThunks.D3DKMTCreateAllocation = capturingCreate;

  ASSERT_EQ(cilDestroyResource(&device, s), 0);
  EXPECT_EQ(liveHandles(), baseHandles);
}

TEST_F(ResourceDestruction, AShadowIsMadeOnceAndDestroyedWithItsSource) {
  Block source = block({kTex2D, 30, 64, 32, 1, 1, 1, 0x8, 0, 1});
  ASSERT_EQ(create(source), 0);
  CilResource* s = source.r();
  CilStagingRequest request = {nullptr, s, 0, 1, 0, 1};
  ASSERT_EQ(cilCreateShadowResource(&device, &request), 0);
  CilResource* shadow = s->linked;
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(request.staging, shadow);
  EXPECT_EQ(shadow->state & 0x100A00, 0x100A00u);
  EXPECT_EQ(shadow->layout & 0x3000004, 0x1000004u);
  const uint32_t creates = kernelCalls.create;
  CilStagingRequest again = {nullptr, s, 0, 1, 0, 1};
  ASSERT_EQ(cilCreateShadowResource(&device, &again), 0);
  EXPECT_EQ(kernelCalls.create, creates);
  EXPECT_EQ(s->linked, shadow);

  ASSERT_EQ(cilDestroyResource(&device, s), 0);
  EXPECT_EQ(s->linked, nullptr);
  EXPECT_EQ(liveHandles(), baseHandles);
}

// A compressed subresource of a CPU-side texture made without tiling is
// locked through a shadow whose subresource lives in a heap copy eight times
// the shadow's allocation (2 MB for this 256 x 256 texture). Destroying the
// shadow gives the copy back: on a heap of 3 MB lock after lock succeeds.
TEST_F(ResourceDestruction, AShadowsHeapCopiesGoWithTheShadow) {
  Block source = block({kTex2D, 30, 256, 256, 1, 1, 1, 0x8, 0, 1});
  source.r()->creation = kCilCreateNoTiling;
  ASSERT_EQ(create(source), 0);
  CilResource* s = source.r();
  HANDLE bounded = HeapCreate(0, 0, 3u << 20);
  ASSERT_NE(bounded, nullptr);
  const HANDLE saved = osDllHeap;
  osDllHeap = bounded;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    s->subresources[0].flags |= kCilSubCompressed;
    void* address = nullptr;
    CilLockRequest lock = {s, 0, 0, nullptr, &address, nullptr, nullptr};
    ASSERT_EQ(cilLockSubresource(&device, &lock), 0);
    CilResource* shadow = s->linked;
    ASSERT_NE(shadow, nullptr);
    ASSERT_EQ(shadow->state & kCilStateShadow, kCilStateShadow);
    EXPECT_EQ(address, shadow->subresources[0].slices[0].cpuAddress);
    ASSERT_GE(shadow->allocations[0].size, 256u * 1024u);
    CilUnlockRequest unlock = {s, 0, 0};
    ASSERT_EQ(cilUnlockSubresource(&device, &unlock), 0);
    s->linked = nullptr;
    EXPECT_EQ(cilDestroyLinkedResource(&device, shadow), 0);
  }
  osDllHeap = saved;
  HeapDestroy(bounded);
  s->subresources[0].flags &= ~kCilSubCompressed;
  ASSERT_EQ(cilDestroyResource(&device, s), 0);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  cilRetireResources(&device, 1);
  EXPECT_EQ(liveHandles(), baseHandles);
}

TEST_F(ResourceDestruction, AColourTargetGivesBackItsSurfaceSlotsBeforeItsMemoryGoes) {
  // The device's slot state as device creation sets it up.
  device.surfaceSlotUsedMask = &device.surfaceSlotsUsed;
  device.surfaceSlotCount = cilSurfaceSlotCountFor(16);
  readSettings({{"ZTGDW_DAutoClear", 1}});
  struct Case {
    const char* what;
    bool bound;  // a draw bound the target's allocation to a slot
  } const cases[] = {{"bound to slot 2", true}, {"never bound", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block b = block({kTex2D, 30, 64, 64, 1, 1, 1, 0x1, 0x2, 2});
    ASSERT_EQ(create(b), 0);
    CilResource* r = b.r();
    ASSERT_NE(r->colourGroup, nullptr);
    if (c.bound) {
      uint32_t* p = nullptr;
      CmSpaceRequest request = {0, 8, 2, 4, &p, {0, 0}};
      ASSERT_EQ(cmReserveSpace(&context, &request), 0);
      uint32_t* at = p;
      ASSERT_EQ(cilBindSurfaceSlot(&device, r, 0, 1, &at), 0);
      ASSERT_EQ(at - p, 5);
      ASSERT_EQ(p[0], 0x25030820u);  // four registers of group 2 from index 8: slot 2
      request.dwords = 5;
      ASSERT_EQ(cmCommitSpace(&context, &request), 0);
      ASSERT_EQ(device.surfaceSlotsUsed, 0x4u);
      ASSERT_EQ(device.surfaceSlotOwners[2], &r->allocations[0]);
    }
    const size_t before = probeSubmissions().size();
    ASSERT_EQ(cilDestroyResource(&device, r), 0);
    const std::vector<KernelSubmission> submissions = probeSubmissions();
    EXPECT_EQ(device.surfaceSlotsUsed, 0u);
    EXPECT_EQ(device.surfaceSlotOwners[2], nullptr);
    EXPECT_EQ(device.surfaceSlotWriteMask, 0u);
    if (!c.bound) {
      EXPECT_EQ(submissions.size(), before);
      continue;
    }
    // The buffer that used the target went first; the release followed in a
    // buffer of its own, at once: after the full drain (device words
    // 0x54001808, 0x54001C03, 0x54001C04 first) the slot's fourth register,
    // group 2 index 11, is written with 0.
    ASSERT_EQ(submissions.size(), before + 2);
    const std::vector<uint8_t>& dma = submissions.back().dma;
    std::vector<uint32_t> words(dma.size() / 4);
    std::memcpy(words.data(), dma.data(), words.size() * 4);
    const std::vector<uint32_t> drain = {0x54001808, 0x54001C03, 0x54001C04};
    const std::vector<uint32_t> clear = {0x2500082C, 0};
    const auto d = std::search(words.begin(), words.end(), drain.begin(), drain.end());
    EXPECT_NE(d, words.end()) << ::testing::PrintToString(words);
    EXPECT_NE(std::search(d, words.end(), clear.begin(), clear.end()), words.end())
        << ::testing::PrintToString(words);
  }
  EXPECT_EQ(cmSubmitBuffer(&context), 0);
}

TEST_F(ResourceDestruction, DevicesRegisterAndReleaseTheirUseOfEveryAllocation) {
  readSettings({{"ZTGDW_DAutoClear", 1}});
  Block b = block({kTex2D, 30, 64, 64, 1, 1, 1, 0x1, 0x2, 2});
  ASSERT_EQ(create(b), 0);
  CilResource* r = b.r();
  const std::vector<CilAllocRecord*> records = {&r->allocations[0], &r->colourGroup->samples->allocations[0],
                                                r->colourGroup->msaaTable, r->colourGroup->samples->colourGroup->autoClear,
                                                r->colourGroup->autoClear};
  auto values = [](const CilAllocRecord* record) {
    std::vector<int32_t> v;
    for (uint32_t i = 0; i < record->instanceCount; ++i) {
      EXPECT_EQ(record->instances[i].state, 0xFF);
      v.push_back(record->instances[i].value);
    }
    return v;
  };
  CilDevice first = device, second = device, third = device;
  first.deviceIndex = 1;
  second.deviceIndex = 2;
  third.deviceIndex = 3;
  ASSERT_EQ(cilBindSurfaceAsTexture(&first, r), 0);
  ASSERT_EQ(cilBindSurfaceAsTexture(&second, r), 0);
  for (const CilAllocRecord* record : records) EXPECT_EQ(values(record), (std::vector<int32_t>{-2, 1, 2}));
  ASSERT_EQ(cilUnbindSurfaceAsTexture(&first, r), 0);
  for (const CilAllocRecord* record : records) EXPECT_EQ(values(record), (std::vector<int32_t>{-2, -1, 2}));
  // The freed entry is taken again; the arrays do not grow.
  ASSERT_EQ(cilBindSurfaceAsTexture(&third, r), 0);
  for (const CilAllocRecord* record : records) EXPECT_EQ(values(record), (std::vector<int32_t>{-2, 3, 2}));
  // An array that cannot grow fails the binding.
  CilDevice fourth = device;
  fourth.deviceIndex = 4;
  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(cilBindSurfaceAsTexture(&fourth, r), static_cast<HRESULT>(0x80004005));
  ztplat::win32FailHeapAlloc(0);
  EXPECT_EQ(values(records[0]), (std::vector<int32_t>{-2, 3, 2}));
  ASSERT_EQ(cilDestroyResource(&device, r), 0);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);  // the table's reset holds its allocation until then
  EXPECT_EQ(liveHandles(), baseHandles);
}

struct BitsCase {
  const char* name;
  uint32_t dimension, levels, arraySize, depth;
  uint32_t mode, first, count;
  std::vector<uint32_t> marked;  // subresources whose bits 22-23 hold the mode
  bool busy;
};

TEST_F(ResourceDestruction, CpuAccessBitsMarkEverySliceOfALevel) {
  const BitsCase cases[] = {
      {"array: level 1 of three slices", kTex2D, 2, 3, 1, 1, 1, 3, {1, 3, 5}, false},
      {"array: mode 2 marks the resource busy", kTex2D, 2, 3, 1, 2, 0, 2, {0, 2}, true},
      {"volume: one subresource only", kCilDimVolume, 3, 1, 4, 3, 0, 3, {0}, true},
      {"past the last subresource: nothing", kTex2D, 1, 2, 1, 1, 1, 4, {1}, false},
  };
  for (const BitsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Block b = block({c.dimension, 30, 16, 16, c.depth, c.levels, c.arraySize, 0x8, 0x20, 1});
    CilResource* r = b.r();
    std::vector<uint8_t> memory(0x10000);
    std::vector<CilUserMemory> user(r->subresourceCount, CilUserMemory{16, 16, 1, memory.data(), 64, 1024});
    CilResourceCreateRequest request = {};
    request.resource = r;
    request.userMemory = user.data();
    ASSERT_EQ(cilCreateResource(&device, &request), 0);
    cilSetSubresourceBits(r, c.mode, c.first, c.count);
    for (uint32_t i = 0; i < r->subresourceCount; ++i) {
      bool marked = false;
      for (uint32_t m : c.marked) marked |= m == i;
      EXPECT_EQ((r->subresources[i].flags >> 22) & 3, marked ? (c.mode & 3) : 0u) << i;
    }
    EXPECT_EQ((r->state & 0x20000000) != 0, c.busy);
  }
}

TEST_F(ResourceDestruction, TheShaderLayersFixedTextureIsA16x16Texture) {
  CilResource* dummy = nullptr;
  ASSERT_EQ(cilCreateDummyTexture(&device, &dummy), 0);
  ASSERT_NE(dummy, nullptr);
  ASSERT_EQ(captured.data.size(), 1u);
  EXPECT_EQ(captured.data[0].format, 128u);
  EXPECT_EQ(captured.data[0].width, 16u);
  EXPECT_EQ(captured.data[0].height, 16u);
  EXPECT_EQ(dummy->owner, nullptr);
  EXPECT_EQ(cilDestroyResource(&device, dummy), 0);
  osFreeMem(dummy);
  // No block: out of memory, nothing made.
  ztplat::win32FailHeapAlloc(1);
  dummy = nullptr;
  EXPECT_EQ(cilCreateDummyTexture(&device, &dummy), static_cast<HRESULT>(0x8007000E));
  ztplat::win32FailHeapAlloc(0);
  EXPECT_EQ(dummy, nullptr);
  EXPECT_EQ(liveHandles(), baseHandles);
}


TEST_F(ResourceDestruction, AMultiGpuDeviceListsEachSurfaceOnceUntilItIsDestroyed) {
  openCommandBuffer();  // for the surface syncs
  device.gpuCount = 2;
  device.perGpuStride = 16;
  // One slot to start with: the second entry grows the list.
  device.multiGpuList = osIndexListCreate(16, 1);
  ASSERT_NE(device.multiGpuList, nullptr);
  OsIndexList* list = device.multiGpuList;
  auto named = [&](const CilResource* r) {
    return static_cast<CilPerGpuListEntry*>(osIndexListEntry(list, static_cast<int32_t>(r->perGpu[0].listIndex)))
        ->resource;
  };
  Block a = block({kTex2D, 30, 32, 32, 1, 1, 1, 0x8, 0, 4});
  Block b = block({kTex2D, 30, 32, 32, 1, 1, 1, 0x8, 0, 4});
  Block c = block({kTex2D, 30, 32, 32, 1, 1, 1, 0x8, 0, 4});
  ASSERT_EQ(create(a), 0);
  ASSERT_EQ(create(b), 0);
  ASSERT_EQ(create(c), 0);
  ASSERT_NE(a.r()->perGpu, nullptr);

  // The surface sync enters a resource once the other GPU's copy is stale,
  // once.
  cilEmitSurfaceSync(&device, a.r(), nullptr, 0);
  EXPECT_EQ(list->used, 0u);
  cilEmitSurfaceSync(&device, a.r(), nullptr, 1);
  EXPECT_EQ(a.r()->perGpu[0].staleMask, 0x2u);
  cilEmitSurfaceSync(&device, a.r(), nullptr, 1);
  EXPECT_EQ(list->used, 1u);
  EXPECT_EQ(a.r()->perGpu[0].flags & 0x2, 0x2u);
  EXPECT_EQ(named(a.r()), a.r());
  ASSERT_EQ(cilEnterPerGpuList(&device, b.r()), 0);
  EXPECT_EQ(list->used, 2u);
  EXPECT_EQ(named(b.r()), b.r());
  EXPECT_EQ(named(a.r()), a.r()) << "growing keeps the entries";

  // The list cannot grow: nothing is entered.
  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(cilEnterPerGpuList(&device, c.r()), static_cast<HRESULT>(0x8007000E));
  ztplat::win32FailHeapAlloc(0);
  EXPECT_EQ(c.r()->perGpu[0].flags & 0x2, 0u);
  EXPECT_EQ(list->used, 2u);

  // Destruction unlinks only the entry that names the resource.
  ASSERT_EQ(cilDestroyResource(&device, a.r()), 0);
  EXPECT_EQ(list->used, 1u);
  EXPECT_EQ(a.r()->perGpu[0].flags & 0x2, 0u);
  EXPECT_EQ(named(b.r()), b.r());
  // A record that claims b's entry does not take it from b.
  c.r()->perGpu[0].flags |= 0x2;
  c.r()->perGpu[0].listIndex = b.r()->perGpu[0].listIndex;
  ASSERT_EQ(cilDestroyResource(&device, c.r()), 0);
  EXPECT_EQ(list->used, 1u);
  EXPECT_EQ(c.r()->perGpu[0].flags & 0x2, 0u);
  EXPECT_EQ(named(b.r()), b.r());
  ASSERT_EQ(cilDestroyResource(&device, b.r()), 0);
  EXPECT_EQ(list->used, 0u);
  EXPECT_EQ(list->usedHead, -1);

  // The sync's buffer referenced a's allocation: its free waits for that
  // buffer.
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  cilRetireResources(&device, 1);
  osIndexListDestroy(device.multiGpuList);
  device.multiGpuList = nullptr;
  EXPECT_EQ(liveHandles(), baseHandles);
}

}  // namespace
}  // namespace zticd
