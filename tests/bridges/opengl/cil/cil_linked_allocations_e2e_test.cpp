// Moving a resource into allocations shared by every GPU of a linked adapter,
// through the built kernel driver: every allocation is created again, its
// contents copied, the records swapped and the old kernel allocations
// destroyed; a failure on the way leaves the resource as it was.
#include <gtest/gtest.h>

#include <vector>

#include "cil/cil_linked_allocations.h"
#include "cil/cil_neighbours.h"
#include "cil_resource_fixture.h"

namespace zticd {
namespace {

NTSTATUS refusingCreate(D3DKMT_CREATEALLOCATION*) { return static_cast<NTSTATUS>(0xC0000017); }

class LinkedAllocations : public ResourceOnTheKernel {
 protected:
  void SetUp() override {
    ResourceOnTheKernel::SetUp();
    device.gpuCount = 2;
    device.linkedAdapter = 1;
    device.perGpuStride = 16;
    device.deviceIndex = 3;
    context.engineMask = 1;
  }
  static std::vector<CilAllocRecord*> records(CilResource* r) {
    CilRecordList list = {};
    cilCollectAllocationRecords(r, &list);
    return {list.records, list.records + list.count};
  }
};

TEST_F(LinkedAllocations, EveryAllocationMovesAndTheOldOnesAreDestroyed) {
  struct Row {
    const char* name;
    Desc desc;
    uint32_t allocations;
  };
  const Row rows[] = {
      {"render target", {kTex2D, 30, 64, 64, 1, 1, 1, 0x1, 0, 4}, 1},
      {"depth and stencil with their companions", {kTex2D, 45, 64, 64, 1, 1, 1, 0x6, 0, 2}, 5},
      {"cube texture, one allocation per face", {kCilDimCube, 30, 16, 16, 1, 1, 6, 0x4000 | 0x8, 0, 1}, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cilResourceNeighbourCalls = {};
    Block b = block(row.desc);
    CilResource* r = b.r();
    ASSERT_EQ(create(b), 0);
    const std::vector<CilAllocRecord*> list = records(r);
    ASSERT_EQ(list.size(), row.allocations);
    std::vector<D3DKMT_HANDLE> oldHandles;
    std::vector<uint32_t> sizes;
    for (CilAllocRecord* rec : list) {
      oldHandles.push_back(rec->allocation->kernelHandle);
      sizes.push_back(rec->size);
    }
    // The chip layer uses the main allocation on this device.
    ASSERT_EQ(cilBindSurfaceAsTexture(&device, r), 0);
    for (uint32_t k = 0; k < r->allocations[0].instanceCount; ++k) {
      if (r->allocations[0].instances[k].value == 3) r->allocations[0].instances[k].state = 0;
    }
    const uint32_t live = liveHandles();
    const size_t created = captured.handles.size();

    ASSERT_EQ(cilPromoteToLinkedAllocations(&device, r), 0);
    EXPECT_EQ(context.engineMask, 1u) << "the engine mask is restored";
    EXPECT_EQ(captured.handles.size(), created + row.allocations);
    EXPECT_EQ(liveHandles(), live) << "one new kernel allocation per old one";
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(kernelSize(oldHandles[i]), 0u) << i;
      EXPECT_EQ(list[i]->allocation->kernelHandle, captured.handles[created + i]) << i;
      EXPECT_NE(kernelSize(list[i]->allocation->kernelHandle), 0u) << i;
      EXPECT_EQ(list[i]->flagsWord & 0x40000, 0x40000u) << i;
      EXPECT_EQ(list[i]->size, sizes[i]) << i;
    }
    // The contents of each old allocation were copied into its new one: one
    // 2D copy (its line addresses first) per allocation.
    const std::vector<uint8_t> dma = probeSubmissions().back().dma;
    uint32_t copies = 0;
    for (size_t at = 0; at + 4 <= dma.size(); at += 4) {
      uint32_t w;
      std::memcpy(&w, dma.data() + at, 4);
      if (w == 0x25036830u) ++copies;
    }
    EXPECT_EQ(copies, row.allocations);
    // The surface sync ran: a texture is marked synchronised; a target or
    // depth resource has no buffer usage to synchronise.
    EXPECT_EQ(r->state & 0x11, (r->usage & 0x8) ? 0x10u : 0u);
    // Only the record the device uses is synchronised, once.
    ASSERT_EQ(cilResourceNeighbourCalls.syncsBeforeUse.size(), 1u);
    EXPECT_EQ(cilResourceNeighbourCalls.syncsBeforeUse[0].record, &r->allocations[0]);
    EXPECT_EQ(cilResourceNeighbourCalls.syncsBeforeUse[0].stillBound, 1u);

    ASSERT_EQ(cilDestroyResource(&device, r), 0);
    cilRetireResources(&device, 1);
    EXPECT_EQ(liveHandles(), baseHandles);
  }
}

TEST_F(LinkedAllocations, ARenderTargetOfBothGpusIsRecreatedInVideoMemory) {
  Block b = block({kTex2D, 30, 64, 64, 1, 1, 1, 0x1, 0, 4});
  ASSERT_EQ(create(b), 0);
  ASSERT_EQ(b.r()->creation & 0x200, 0x200u);
  ASSERT_EQ(cilPromoteToLinkedAllocations(&device, b.r()), 0);
  EXPECT_EQ(captured.data.back().readSegmentSet, 1u);
  EXPECT_EQ(captured.data.back().writeSegmentSet, 1u);
  EXPECT_EQ(b.r()->allocations[0].firstSegment, 1u);
  ASSERT_EQ(cilDestroyResource(&device, b.r()), 0);
  cilRetireResources(&device, 1);
  EXPECT_EQ(liveHandles(), baseHandles);
}

TEST_F(LinkedAllocations, AFailureOnTheWayLeavesTheResourceAsItWas) {
  struct Row {
    const char* name;
    bool kernelRefuses;
    uint32_t bufferDwords;  // 0: as it is; else a buffer too small for the copy
    HRESULT expected;
  };
  const Row rows[] = {
      {"the kernel refuses the new allocations", true, 0, static_cast<HRESULT>(0xC0000017)},
      {"the copy of the contents fails", false, 143 + 11, static_cast<HRESULT>(0x80004005)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Block b = block({kTex2D, 45, 64, 64, 1, 1, 1, 0x6, 0, 2});
    CilResource* r = b.r();
    ASSERT_EQ(create(b), 0);
    const std::vector<CilAllocRecord*> list = records(r);
    std::vector<SvcAllocation*> before;
    for (CilAllocRecord* rec : list) before.push_back(rec->allocation);
    const uint32_t live = liveHandles();
    if (row.kernelRefuses) osKernelThunks.D3DKMTCreateAllocation = refusingCreate;
    const uint32_t bufferSize = context.engines[0].bufferSize;
    if (row.bufferDwords) {
      cmSubmitBuffer(&context);
      context.engines[0].bufferSize = row.bufferDwords;
      cmResetEngine(&context.engines[0]);
    }

    EXPECT_EQ(cilPromoteToLinkedAllocations(&device, r), row.expected);
    EXPECT_EQ(context.engineMask, 1u);
    EXPECT_EQ(liveHandles(), live) << "nothing new is left behind";
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i]->allocation, before[i]) << i;
      EXPECT_NE(kernelSize(list[i]->allocation->kernelHandle), 0u) << i;
    }
    osKernelThunks.D3DKMTCreateAllocation = capturingCreate;
    if (row.bufferDwords) {
      cmSubmitBuffer(&context);
      context.engines[0].bufferSize = bufferSize;
      cmResetEngine(&context.engines[0]);
    }
    ASSERT_EQ(cilDestroyResource(&device, r), 0);
    cilRetireResources(&device, 1);
    EXPECT_EQ(liveHandles(), baseHandles);
  }
}

TEST_F(LinkedAllocations, RefusedWithoutAllocationsOrOnAnOwner) {
  // Nothing to move: the temporary records cannot be sized.
  CilResource empty = {};
  empty.dimension = kTex2D;
  EXPECT_EQ(cilPromoteToLinkedAllocations(&device, &empty), static_cast<HRESULT>(0x8007000E));
  EXPECT_EQ(context.engineMask, 1u);

  // Allocations on an owner go with it in one call: new ones beside them
  // would outlive the resource.
  SvcResource owner = {};
  Block b = block({kTex2D, 30, 64, 64, 1, 1, 1, 0x1, 0, 4});
  b.r()->owner = &owner;
  ASSERT_EQ(create(b), 0);
  SvcAllocation* main = b.r()->allocations[0].allocation;
  const uint32_t live = liveHandles();
  EXPECT_EQ(cilPromoteToLinkedAllocations(&device, b.r()), static_cast<HRESULT>(0x80070057));
  EXPECT_EQ(b.r()->allocations[0].allocation, main);
  EXPECT_EQ(liveHandles(), live);
  ASSERT_EQ(cilDestroyResource(&device, b.r()), 0);
  cilRetireResources(&device, 1);
  EXPECT_EQ(liveHandles(), baseHandles);
}

}  // namespace
}  // namespace zticd
