// The graphics kernel's render path: a context's command buffer and lists
// go through Render, get a fence id, are patched with the allocations'
// segment addresses and reach SubmitCommand; refused requests submit
// nothing and later good ones still go through.
#include <dxgk/dxgk_submit.h>

#include "gpu_fixture.h"

namespace {

using namespace ztplat;

// Exercises the render entry points as a client with one context and two allocations would. SetUp
// creates these for each test, fill() writes a valid 44-byte request straight into the context's
// own buffers, and dxgkRender is then given only an offset, a length and list counts. Results are
// read back from the recorded submissions and the fence counters. Call fill() before each Render,
// since a test may have altered the shared lists in between.
class RenderSubmission : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    dev_ = device();
    ASSERT_EQ(dxgkCreateContext(dev_, DxgkContextRequest{}, &ctx_, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(dxgkContextBuffers(ctx_, &b_), STATUS_SUCCESS);
    AllocationPrivateData data[2] = {localData(0x4000), localData(0x4000)};
    DxgkAllocationRequest list[2];
    for (int i = 0; i < 2; ++i) {
      list[i].privateData = &data[i];
      list[i].privateDataSize = sizeof(data[i]);
    }
    D3DKMT_HANDLE r = 0;
    // The new handles come back in list, and fill() names them later. The entries only point at
    // data, so it has to stay alive until the call returns.
    ASSERT_EQ(dxgkCreateAllocations(dev_, &kResourceData, sizeof(kResourceData), false, false, list, 2, &r, nullptr),
              STATUS_SUCCESS);
    alloc_[0] = list[0].handle;
    alloc_[1] = list[1].handle;
  }
  uint32_t* words() const { return static_cast<uint32_t*>(b_.commandBuffer); }
  // Two register writes and three address slots naming allocation 0 twice
  // and allocation 1 once.
  void fill() {
    // The last three zeros are dwords 8, 9 and 10, the targets of the patch entries with byte
    // offsets 32, 36 and 40 (32 / 4 = 8). Eleven dwords make up the 44 bytes that the tests pass
    // as the length.
    const uint32_t cmd[] = {0, 0, 0x10032009, 0, 0x00001000, 0x11, 0x00001004, 0x22, 0, 0, 0};
    std::memcpy(words(), cmd, sizeof(cmd));
    b_.allocationList[0] = {alloc_[0], 0};
    b_.allocationList[1] = {alloc_[1], 1};
    b_.patchList[0] = {0, 0, 21, 0x0, 32, 0};
    b_.patchList[1] = {1, 0, 21, 0x100, 36, 0};
    b_.patchList[2] = {0, 0, 48, 0x47, 40, 0};
  }

  D3DKMT_HANDLE dev_ = 0, ctx_ = 0;
  D3DKMT_HANDLE alloc_[2] = {};
  DxgkContextBuffers b_;
};

TEST_F(RenderSubmission, RenderPatchSubmitWithFences) {
  ASSERT_GT(b_.commandBufferSize, 44u);
  ASSERT_GE(b_.allocationListSize, 2u);
  ASSERT_GE(b_.patchListSize, 3u);
  const uint64_t a0 = dxgkAllocationAddress(alloc_[0]);
  const uint64_t a1 = dxgkAllocationAddress(alloc_[1]);
  // With equal addresses, a slot patched from the wrong allocation would go unnoticed below.
  ASSERT_NE(a0, a1);
  fill();
  ASSERT_EQ(dxgkRender(ctx_, 0, 44, 2, 3), STATUS_SUCCESS);
  fill();
  ASSERT_EQ(dxgkRender(ctx_, 0, 44, 2, 3), STATUS_SUCCESS);
  const auto subs = dxgkSubmissions(dxgk_);
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[0].fence, 1u);
  EXPECT_EQ(subs[1].fence, 2u);
  EXPECT_EQ(dxgkSubmittedFence(dxgk_), 2u);
  EXPECT_EQ(subs[0].patchStatus, STATUS_SUCCESS);
  ASSERT_EQ(subs[0].dmaBytes, 44u);
  uint32_t dma[11];
  std::memcpy(dma, subs[0].dma.data(), sizeof(dma));
  EXPECT_EQ(dma[2], 0x10032009u);  // no header: the format word stays
  EXPECT_EQ(dma[4], 0x1000u);
  EXPECT_EQ(dma[5], 0x11u);
  EXPECT_EQ(dma[8], static_cast<uint32_t>(a0));
  EXPECT_EQ(dma[9], static_cast<uint32_t>(a1 + 0x100));
  // This slot expects the sum with its low six bits cleared: for an address ending in 0x000, 0x047
  // & ~0x3F gives 0x040.
  EXPECT_EQ(dma[10], static_cast<uint32_t>(a0 + 0x47) & ~0x3Fu);

  // The driver's completion notification advances the completed fence.
  const DXGKRNL_INTERFACE* iface = dxgkAdapterInterface(dxgk_);
  ASSERT_NE(iface, nullptr);
  DXGKARGCB_NOTIFY_INTERRUPT_DATA n{};
  n.InterruptType = DXGK_INTERRUPT_DMA_COMPLETED;
  // Fence 2 is reported with no report for fence 1 before it, and the completed fence still has to
  // reach 2.
  n.DmaCompleted.SubmissionFenceId = 2;
  iface->DxgkCbNotifyInterrupt(iface->DeviceHandle, &n);
  EXPECT_EQ(dxgkCompletedFence(dxgk_), 2u);
  n.DmaCompleted.SubmissionFenceId = 1;  // an older fence does not move it back
  iface->DxgkCbNotifyInterrupt(iface->DeviceHandle, &n);
  EXPECT_EQ(dxgkCompletedFence(dxgk_), 2u);
}

TEST_F(RenderSubmission, HostileRequestsSubmitNothing) {
  // Each row is a request that must fail, either through its arguments or through spoil, which is
  // null when the arguments suffice. Some values wrap in 32 bits: 0xFFFFFFFC + 8 gives 4 and
  // 0xFFFFFFFD + 4 gives 1, so a bounds check on the plain 32-bit sum would let them through.
  struct Row {
    const char* name;
    uint32_t offset, length, allocations, patches;
    void (*spoil)(DxgkContextBuffers&);
    NTSTATUS status;
  } rows[] = {
      {"command past the buffer", 0, 0xFFFFFFF0, 2, 3, nullptr, STATUS_INVALID_PARAMETER},
      {"offset and length overflowing", 0xFFFFFFFC, 8, 2, 3, nullptr, STATUS_INVALID_PARAMETER},
      {"allocation count past the list", 0, 44, 0xFFFFFFFF, 3, nullptr, STATUS_INVALID_PARAMETER},
      {"patch count past the list", 0, 44, 2, 0xFFFFFFFF, nullptr, STATUS_INVALID_PARAMETER},
      {"unknown allocation handle", 0, 44, 2, 3,
       [](DxgkContextBuffers& b) { b.allocationList[1].hAllocation = 0x1234; }, STATUS_INVALID_HANDLE},
      {"allocation index past the count", 0, 44, 2, 3,
       [](DxgkContextBuffers& b) { b.patchList[2].AllocationIndex = 2; }, static_cast<NTSTATUS>(0xC000001D)},
      {"patch offset at the end of the buffer", 0, 44, 2, 3,
       [](DxgkContextBuffers& b) { b.patchList[2].PatchOffset = 44; }, STATUS_INVALID_PARAMETER},
      {"patch dword straddling the end", 0, 44, 2, 3,
       [](DxgkContextBuffers& b) { b.patchList[2].PatchOffset = 42; }, STATUS_INVALID_PARAMETER},
      {"patch offset overflowing", 0, 44, 2, 3,
       [](DxgkContextBuffers& b) { b.patchList[0].PatchOffset = 0xFFFFFFFD; }, static_cast<NTSTATUS>(0xC000001D)},
      {"15-byte buffer", 0, 15, 0, 0, nullptr, static_cast<NTSTATUS>(0xC01E0009)},
  };
  const int32_t blocks = extraBlocks();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fill();
    if (r.spoil) r.spoil(b_);
    EXPECT_EQ(dxgkRender(ctx_, r.offset, r.length, r.allocations, r.patches), r.status);
    EXPECT_TRUE(dxgkSubmissions(dxgk_).empty());
    EXPECT_EQ(dxgkSubmittedFence(dxgk_), 0u);
  }
  fill();
  ASSERT_EQ(dxgkRender(ctx_, 0, 44, 2, 3), STATUS_SUCCESS);
  ASSERT_EQ(dxgkSubmissions(dxgk_).size(), 1u);
  // Getting fence 1 here shows that the refused requests used up no fence id.
  EXPECT_EQ(dxgkSubmissions(dxgk_)[0].fence, 1u);
  EXPECT_EQ(extraBlocks(), blocks) << "Render keeps no driver memory";
}

}  // namespace
