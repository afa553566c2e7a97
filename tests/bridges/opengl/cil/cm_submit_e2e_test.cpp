// The command manager over the built kernel driver: kernel contexts made
// through gdi32.dll's thunks, a command buffer with two allocations (one
// referenced twice) submitted with D3DKMTRender, patched by the kernel
// driver and handed to its SubmitCommand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "allocation_private_data.h"
#include "chip_fence_hooks.h"
#include "cil/cm_context.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "d3dkmt_boot_fixture.h"
#include "kernel_submission_probe.h"
#include "umd_private_adapter_info.h"

namespace zticd {
namespace {

// openingHook puts these four dwords at the head of a newly opened buffer, so a test's own words
// start at dword 4 of the submission: word 1 of a command becomes dma[5].
constexpr uint32_t kOpening[4] = {0xFFFFFFFF, 0, 0x10032009, 0};

// Answers a buffer event by writing at event->position and reporting the length in event->dwords.
// For events other than the opening it writes nothing and has to say so with 0.
uint32_t openingHook(CmContext*, CmBufferEvent* event) {
  if (event->event == kCmBufferOpened) {
    std::memcpy(event->position, kOpening, sizeof(kOpening));
    event->dwords = 4;
  } else {
    event->dwords = 0;
  }
  return 1;
}

// Gives each test a booted driver with an open adapter and device. TearDown releases the kernel
// contexts, device and adapter, but allocations are the test's own to destroy, or the live-handle
// check there fails.
class SubmitThroughTheKernelDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probeBootDriver());
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    ASSERT_EQ(osLoadKernelThunks(), 1u);
    KernelDeviceOpenRequest request = {};
    request.callerValue2 = 4096;
    std::strncpy(request.deviceName, "\\\\.\\DISPLAY1", sizeof(request.deviceName));
    // The adapter and device handles come back through record, which createAllocation and TearDown
    // then use.
    request.record = &record;
    request.adapterInfo = &info;
    ASSERT_EQ(osOpenKernelDevice(&request), 1u);
  }
  void TearDown() override {
    // Released from the inside out: contexts belong to the device and the device to the adapter.
    // The thunks carry these calls, so they are unloaded only after the remaining handles have
    // been counted.
    cmDestroyKernelContexts(&context);
    D3DKMT_DESTROYDEVICE destroy = {record.hDevice};
    osKernelThunks.D3DKMTDestroyDevice(&destroy);
    D3DKMT_CLOSEADAPTER close = {record.hAdapter};
    osKernelThunks.D3DKMTCloseAdapter(&close);
    CloseHandle(record.checkExclusiveMutex);
    CloseHandle(record.exclusiveMutex);
    EXPECT_EQ(d3dkmtLiveHandles(), 0u);
    osUnloadKernelThunks();
    osDestroyHeap();
    d3dkmtShutDownDriver();
  }
  // Creates one allocation described as a 32-bit surface 64 pixels wide. A row takes 64 * 4 = 256
  // bytes, which is the pitch, so the height follows from the size: 0x10000 bytes give 256 rows
  // and 0x4000 give 64.
  D3DKMT_HANDLE createAllocation(uint32_t size) {
    const ResourcePrivateData resourceData = {kResourcePrivateMarker, 0};
    AllocationPrivateData data{};
    data.alignment = 0x1000;
    data.size = size;
    data.preferredSegment = 0x21;
    data.readSegmentSet = data.writeSegmentSet = 0x3;
    data.flags = 0x1;
    data.format = 81;
    data.width = 64;
    data.height = size / 256;
    data.pitch = 256;
    data.bitsPerElement = 32;
    D3DDDI_ALLOCATIONINFO allocationInfo{};
    allocationInfo.pPrivateDriverData = &data;
    allocationInfo.PrivateDriverDataSize = sizeof(data);
    D3DKMT_CREATEALLOCATION create{};
    create.hDevice = record.hDevice;
    create.pPrivateDriverData = &resourceData;
    create.PrivateDriverDataSize = sizeof(resourceData);
    create.NumAllocations = 1;
    create.pAllocationInfo = &allocationInfo;
    // A gtest ASSERT returns without a value, so it cannot be used in a function that returns a
    // handle; EXPECT records the failure and goes on.
    EXPECT_EQ(osKernelThunks.D3DKMTCreateAllocation(&create), 0);
    return allocationInfo.hAllocation;
  }
  void destroyAllocation(D3DKMT_HANDLE handle) {
    D3DKMT_DESTROYALLOCATION destroy{record.hDevice, 0, &handle, 1};
    EXPECT_EQ(osKernelThunks.D3DKMTDestroyAllocation(&destroy), 0);
  }
  // Makes the client-side record for a kernel allocation. The indices start at -1 because 0 is a
  // real list entry. listIndexArray points into the record itself, so a wrapped record must not be
  // copied: the copy would still point at the first one's indices.
  static void wrap(SvcAllocation* a, D3DKMT_HANDLE handle) {
    *a = {};
    a->allocationId = handle;
    a->kernelHandle = handle;
    for (int i = 0; i < 4; ++i) a->listIndex[i] = a->referenceIndex[i] = -1;
    a->listIndexArray = a->listIndex;
  }

  AdapterRecordHead record = {};
  UmdPrivateAdapterInfo info = {};
  CmContext context = {};
  // Lent to engine 0 as a raw pointer. As a fixture member it outlives the context teardown in
  // TearDown, which a local of the test would not.
  std::vector<uint8_t> staging = std::vector<uint8_t>(kCmStagingBytes);
};

TEST_F(SubmitThroughTheKernelDriver, TwoAllocationsOneReferencedTwiceArePatched) {
  context.contextIndex = 1;
  context.engineCount = 1;
  context.adapter = &record;
  context.bufferCallback = openingHook;
  context.engines[0].staging = staging.data();
  ASSERT_EQ(cmCreateKernelContexts(&context), 1u);
  // The kernel driver's buffers: 0x5000 bytes, 1280 and 2560 entries.
  EXPECT_EQ(context.engines[0].bufferSize, 0x5000u / 4);
  // The sizes are in different units: bufferSize counts dwords, so 0x5000 bytes appear as 5120,
  // while the two lists count entries.
  EXPECT_EQ(context.engines[0].allocationListSize, 1280u);
  EXPECT_EQ(context.engines[0].patchListSize, 2560u);

  const D3DKMT_HANDLE ha = createAllocation(0x10000);
  const D3DKMT_HANDLE hb = createAllocation(0x4000);
  SvcAllocation a, b;
  wrap(&a, ha);
  wrap(&b, hb);
  const uint64_t addressA = probeAllocationAddress(ha);
  const uint64_t addressB = probeAllocationAddress(hb);
  // With equal addresses, a patch that used the wrong allocation could go unnoticed.
  ASSERT_NE(addressA, addressB);

  uint32_t* p = nullptr;
  // The 8, 2 and 3 match what follows: eight dwords, two distinct allocations and three
  // references. The reserved position comes back in p.
  CmSpaceRequest request = {0, 8, 2, 3, &p, {0, 0}};
  ASSERT_EQ(cmReserveSpace(&context, &request), 0);
  // Each 0 at an odd index is an address slot. The first three are patched; the last pair gets no
  // reference.
  const uint32_t words[8] = {0x25000000, 0, 0x25000004, 0, 0x25000008, 0, 0x20000000, 0};
  std::memcpy(p, words, sizeof(words));
  // The last argument is the dword to patch, counted from p, and 0x40 is the offset added to the
  // address. Word 1 here is dma[5] after the four opening dwords.
  EXPECT_EQ(cmAddAllocationRef(&context, 21, p, &a, 0, 0, 0x40, 1), 0u);
  EXPECT_EQ(cmAddAllocationRef(&context, 21, p, &b, 1, 0, 0, 3), 0u);
  // The second reference to a reuses its allocation entry but still needs a patch of its own,
  // hence three of each below: entry 0, a and b against three patches.
  EXPECT_EQ(cmAddAllocationRef(&context, 21, p, &a, 2, 1, 0x80, 5), 0u);
  EXPECT_EQ(context.engines[0].allocationCount, 3u) << "entry 0 and one entry per allocation";
  EXPECT_EQ(context.engines[0].patchCount, 3u);
  request.dwords = 8;
  ASSERT_EQ(cmCommitSpace(&context, &request), 0);

  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  const std::vector<KernelSubmission> submissions = probeSubmissions();
  ASSERT_EQ(submissions.size(), 1u);
  const KernelSubmission& s = submissions[0];
  EXPECT_EQ(s.context, context.engines[0].kernelContext);
  EXPECT_EQ(s.renderStatus, 0);
  EXPECT_EQ(s.patchStatus, 0);
  // The submission reached SubmitCommand; the ring behind it and the
  // fence's completion are the kernel driver's own business.
  EXPECT_EQ(s.fence, 1u);
  EXPECT_EQ(probeSubmittedFence(), 1u);
  // Four opening dwords and eight command dwords make 12 * 4 = 48 bytes. The check has to stop the
  // test, because the copy below reads that many.
  ASSERT_EQ(s.dma.size(), 48u);
  uint32_t dma[12];
  std::memcpy(dma, s.dma.data(), sizeof(dma));
  // What the kernel driver patched: each allocation's address plus offset.
  EXPECT_EQ(dma[5], static_cast<uint32_t>(addressA + 0x40));
  // A slot is one dword wide, so the comparison takes the low 32 bits of the address.
  EXPECT_EQ(dma[7], static_cast<uint32_t>(addressB));
  EXPECT_EQ(dma[9], static_cast<uint32_t>(addressA + 0x80));
  // Command words next to patched slots must come through unchanged, which shows that the patches
  // hit only their slots.
  EXPECT_EQ(dma[4], 0x25000000u);
  EXPECT_EQ(dma[10], 0x20000000u);

  // The fresh buffer takes the next command.
  EXPECT_EQ(context.engines[0].cursor, context.engines[0].bufferBase);
  ASSERT_EQ(cmReserveSpace(&context, &request), 0);
  // The cursor stood at the base after the submission, so it is this reserve that opened the
  // buffer and placed the four opening dwords.
  EXPECT_EQ(p, context.engines[0].bufferBase + 4);
  std::memcpy(p, words, sizeof(words));
  ASSERT_EQ(cmCommitSpace(&context, &request), 0);
  // No references were added this time; the second submission carries plain words and only has to
  // advance the fence to 2.
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  EXPECT_EQ(probeSubmittedFence(), 2u);

  destroyAllocation(ha);
  destroyAllocation(hb);
}

TEST_F(SubmitThroughTheKernelDriver, TheChipRunsTheBufferAndItsFenceCompletes) {
  probePointChipAtGart();
  context.contextIndex = 1;
  context.engineCount = 1;
  context.adapter = &record;
  context.bufferCallback = openingHook;
  context.engines[0].staging = staging.data();
  ASSERT_EQ(cmCreateKernelContexts(&context), 1u);
  const D3DKMT_HANDLE ha = createAllocation(0x10000);
  const D3DKMT_HANDLE hb = createAllocation(0x4000);
  // Behind the others: the fence write lands there only through its patch.
  const D3DKMT_HANDLE hFence = createChipFenceAllocation(record.hDevice);
  ASSERT_NE(probeAllocationAddress(hFence), 0u);
  context.fenceObjects[0] = &chipFence;
  context.fenceEmit = emitChipFence;
  context.fenceCompleted = chipFenceCompleted;
  SvcAllocation a, b;
  wrap(&a, ha);
  wrap(&b, hb);
  // The client's fence starts at 0, the value that round - 1 expects before the chip runs in the
  // first round.
  EXPECT_EQ(chipFenceCompleted(&context, &chipFence), 0u);

  // The second round shows that the fence moves on from 1 to 2, so a value left over from the
  // first cannot pass as completion.
  for (uint32_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    uint32_t* p = nullptr;
    CmSpaceRequest request = {0, 6, 2, 3, &p, {0, 0}};
    ASSERT_EQ(cmReserveSpace(&context, &request), 0);
    const uint32_t words[6] = {0x24000100, 0, 0x24000104, 0, 0x24000108, 0};
    std::memcpy(p, words, sizeof(words));
    EXPECT_EQ(cmAddAllocationRef(&context, 21, p, &a, 0, 0, 0x40, 1), 0u);
    EXPECT_EQ(cmAddAllocationRef(&context, 21, p, &b, 1, 0, 0, 3), 0u);
    EXPECT_EQ(cmAddAllocationRef(&context, 21, p, &a, 2, 1, 0x80, 5), 0u);
    ASSERT_EQ(cmCommitSpace(&context, &request), 0);
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    EXPECT_EQ(context.fenceValues[0], round);
    // Submissions pile up over the rounds, so the newest one is at the back.
    ASSERT_EQ(probeSubmissions().back().patchStatus, 0);
    EXPECT_EQ(probeSubmittedFence(), round);
    // Nothing has run yet: neither the kernel nor the client sees the fence.
    EXPECT_EQ(probeCompletedFence(), round - 1);
    EXPECT_EQ(context.fenceCompleted(&context, context.fenceObjects[0]), round - 1);

    // Submitting only queues the work. The chip advances when this is called, which lets the test
    // look at both fences before and after.
    EXPECT_GT(probeRunChip(), 0u);
    EXPECT_EQ(probeCompletedFence(), round) << "the ring's fence write, the interrupt and the DPC";
    EXPECT_EQ(context.fenceCompleted(&context, context.fenceObjects[0]), round)
        << "the buffer's own fence write reached the client's fence allocation";
  }

  // The context lives on until TearDown, while the fence allocation goes away here, so the context
  // has to let go of the fence first.
  context.fenceObjects[0] = nullptr;
  destroyAllocation(ha);
  destroyAllocation(hb);
  destroyChipFenceAllocation();
}

}  // namespace
}  // namespace zticd
