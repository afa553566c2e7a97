// Kernel devices and contexts through the graphics kernel: the blocks mapped
// into the process, the stereo switches, the context information, what
// destruction releases, and the graphics kernel's handle checks.
#include "adapter/bios_interface.h"
#include "gpu_fixture.h"
#include "identity.h"

namespace {

using namespace ztplat;

// The tests create and destroy devices and contexts through the graphics kernel's entry points,
// then turn the handles into the driver's own records and compare those with the adapter's state.
// Inputs that creation reads, such as registry values and port settings, are put in place before
// the device is made. What destruction gives back is judged by counts: pool blocks return to their
// earlier number and only the adapter's handle stays alive. Several tests also write driver fields
// directly, to reach states that creation alone does not produce.
constexpr uint32_t kMdlTag = 0x206C644D;

class KmdDevices : public GpuAdapterTest {
 protected:
  // The cast is unchecked, so the handle must be a device's; context handles are cast to
  // KmdContext where they are used.
  KmdDevice* record(D3DKMT_HANDLE h) { return static_cast<KmdDevice*>(dxgkDriverHandle(h)); }
  uint32_t stubCalls(const char* name) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i) n += std::strcmp(ZtgmStubLogEntry(i), name) == 0;
    return n;
  }
};

TEST_F(KmdDevices, DeviceMapsItsBlocksIntoTheProcessAndReleasesThem) {
  // Taken before the device exists, so the later checks measure only what this device adds and
  // gives back.
  const uint32_t mdls = ntosPoolBlocks(kMdlTag);
  D3DKMT_HANDLE h = device();
  KmdDevice* d = record(h);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->adapter, adapter());
  EXPECT_EQ(d->ownerProcessId, identityProcessId());
  EXPECT_EQ(d->lastPresentedSource, 0xFFFFFFFFu);
  EXPECT_EQ(d->dxgkDevice, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h)));
  // A stand-alone adapter maps exactly one share page, its own.
  ASSERT_NE(d->sharePageUser[0], nullptr);
  ASSERT_NE(d->sharePageMdl[0], nullptr);
  EXPECT_TRUE(d->sharePageMdl[0]->MdlFlags & MDL_USER_MAPPED);
  for (uint32_t k = 1; k < kMaxLinkedAdapters; ++k) EXPECT_EQ(d->sharePageUser[k], nullptr);
  ASSERT_NE(d->statisticsUser, nullptr);
  ASSERT_NE(d->statusUser, nullptr);
  // One block for each of the three mappings asserted above: share page, statistics and status.
  EXPECT_EQ(ntosPoolBlocks(kMdlTag), mdls + 3);
  // The user views show the adapter's blocks.
  static_cast<uint8_t*>(d->sharePageUser[0])[100] = 0x5A;
  // The process sees the page the chip writes its fences to.
  ASSERT_NE(adapter()->gpu.engine.fencePage, nullptr);
  EXPECT_EQ(adapter()->gpu.engine.fencePage[100], 0x5A);
  // The offset is in bytes and the block is indexed in 32-bit words, hence the division by 4. This
  // write goes from the adapter to the user view, the opposite direction to the share page check.
  adapter()->shareInfo[kStatusBudgetByte / 4] = 0x12345678;
  EXPECT_EQ(static_cast<uint32_t*>(d->statusUser)[kStatusBudgetByte / 4], 0x12345678u);
  EXPECT_EQ(extraBlocks(), 1);

  ZtgmStubLogReset();
  ASSERT_EQ(dxgkDestroyDevice(h), STATUS_SUCCESS);
  EXPECT_EQ(ntosPoolBlocks(kMdlTag), mdls);
  EXPECT_EQ(extraBlocks(), 0);
  EXPECT_EQ(adapter()->videoStateWord, 0u);  // playback clocks not restored
  EXPECT_EQ(dxgkLiveHandles(), 1u);  // the adapter handle
}

struct StereoCase {
  const char* name;
  // Signed and 64 bits wide, so -1 stays distinct from every 32-bit registry value, 0xFFFFFFFF
  // included.
  int64_t enable;  // -1: value absent
  int64_t forceVsync;
  uint32_t expectEnabled;
  uint32_t expectForceVsync;
};

TEST_F(KmdDevices, StereoSwitches) {
  const StereoCase cases[] = {
      {"absent", -1, -1, 0, 0x80000000u},
      {"twelve enables", 12, -1, 1, 1},
      {"one does not", 1, -1, 0, 0x80000000u},
      {"force value kept", 12, 7, 1, 7},
  };
  for (const StereoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one registry key. Without the two deletions, an "absent" row placed after
    // "force value kept" would still find 12 and 7.
    regDeleteValue(key(), "ZTGDW_StereoDisplayEnable");
    regDeleteValue(key(), "ZTGDW_ForceVSyncOn");
    if (c.enable >= 0) regSetDword(key(), "ZTGDW_StereoDisplayEnable", static_cast<uint32_t>(c.enable));
    if (c.forceVsync >= 0) regSetDword(key(), "ZTGDW_ForceVSyncOn", static_cast<uint32_t>(c.forceVsync));
    // The switches are picked up when a device is created, so each row needs a new one after its
    // registry values are written.
    D3DKMT_HANDLE h = device();
    EXPECT_EQ(adapter()->gpu.stereoEnabled, c.expectEnabled);
    EXPECT_EQ(adapter()->gpu.forceVsync, c.expectForceVsync);
    ASSERT_EQ(dxgkDestroyDevice(h), STATUS_SUCCESS);
  }
}

TEST_F(KmdDevices, StereoRegisterIsProgrammedAndRestored) {
  regSetDword(key(), "ZTGDW_StereoDisplayEnable", 12);
  regSetDword(key(), "ZTGDW_StereoDisplayType", 16);
  adapter()->gpu.stereoPorts[0] = 1;  // register type 0, index 0xAA
  // A nonzero start value, so that the zero expected below proves creation reset the counter.
  adapter()->gpu.vblankCounters[0] = 5;
  ZtgmCBiosWriteReg(adapter(), 0, 0xAA, 0x03, 0x00);
  ASSERT_EQ(ZtgmCBiosReadReg(adapter(), 0, 0xAA), 0x03);
  D3DKMT_HANDLE h = device();
  // Worked through: 0x03 with bit 4 set is 0x13, and clearing bit 1 leaves 0x11.
  EXPECT_EQ(ZtgmCBiosReadReg(adapter(), 0, 0xAA), 0x11);  // bit 4 set, bit 1 cleared
  EXPECT_EQ(adapter()->gpu.stereoSavedBytes[1], 0x03);
  EXPECT_EQ(adapter()->gpu.vblankCounters[0], 0u);
  ASSERT_EQ(dxgkDestroyDevice(h), STATUS_SUCCESS);
  EXPECT_EQ(ZtgmCBiosReadReg(adapter(), 0, 0xAA), 0x03);
}

TEST_F(KmdDevices, ContextInformation) {
  D3DKMT_HANDLE h = device();
  struct {
    uint32_t flags;
    uint32_t allocationList;
  } cases[] = {{0, 1280}, {DXGK_CREATECONTEXT_GDI, 256}, {DXGK_CREATECONTEXT_SYSTEM, 1280}};
  for (const auto& c : cases) {
    DxgkContextRequest r;
    r.flags = c.flags;
    D3DKMT_HANDLE hc = 0;
    DXGK_CONTEXTINFO info{};
    ASSERT_EQ(dxgkCreateContext(h, r, &hc, &info), STATUS_SUCCESS);
    EXPECT_EQ(info.DmaBufferSize, 0x5000u);
    EXPECT_EQ(info.DmaBufferPrivateDataSize, 256u);
    EXPECT_EQ(info.AllocationListSize, c.allocationList);
    EXPECT_EQ(info.PatchLocationListSize, 2560u);
    // The set is a bit mask in which segment n is bit n - 1, so segment 2 gives 1 << 1 = 0x2.
    EXPECT_EQ(info.DmaBufferSegmentSet, 0x2u);  // the aperture, segment 2
    auto* k = static_cast<KmdContext*>(dxgkDriverHandle(hc));
    EXPECT_EQ(k->device, dxgkDriverHandle(h));
    EXPECT_EQ(k->nodeOrdinal, 0u);
    EXPECT_EQ(k->engineAffinity, 1u);
    EXPECT_EQ(k->ownBuffer.id, 0u);
    EXPECT_EQ(k->ownBuffer.ownerAffinity, 1u);
    ASSERT_EQ(dxgkDestroyContext(hc), STATUS_SUCCESS);
  }
  // Without an aperture the segment set stays as the graphics kernel gave it.
  adapter()->gpu.apertureSegmentId = 0;
  // Emptied so that the message found below can only come from the creation that follows.
  g_gpuPrinted.clear();
  D3DKMT_HANDLE hc = 0;
  DXGK_CONTEXTINFO info{};
  ASSERT_EQ(dxgkCreateContext(h, DxgkContextRequest{}, &hc, &info), STATUS_SUCCESS);
  EXPECT_EQ(info.DmaBufferSegmentSet, 0u);
  EXPECT_NE(g_gpuPrinted.find("ZtgCreateContext(): NO APERTURE SEGMENT FOR UMD DMA BUFFERS.\n"), std::string::npos);
  // The graphics kernel serves one node with one engine.
  DxgkContextRequest bad;
  bad.nodeOrdinal = 1;
  EXPECT_EQ(dxgkCreateContext(h, bad, &hc, &info), STATUS_INVALID_PARAMETER);
  // The context made without an aperture is still open here, so the block count below also proves
  // that destroying a device releases its contexts.
  ASSERT_EQ(dxgkDestroyDevice(h), STATUS_SUCCESS);
  EXPECT_EQ(extraBlocks(), 0);
}

TEST_F(KmdDevices, DestructionForgetsTheCurrentHardwareContext) {
  D3DKMT_HANDLE h = device();
  D3DKMT_HANDLE hc = 0;
  ASSERT_EQ(dxgkCreateContext(h, DxgkContextRequest{}, &hc, nullptr), STATUS_SUCCESS);
  auto* k = static_cast<KmdContext*>(dxgkDriverHandle(hc));
  GpuAdapterState& gpu = adapter()->gpu;
  k->ownBuffer.hwContextId = 7;
  // Matches the context's own buffer id; this match is what makes destruction clear the current id
  // and address.
  gpu.currentHwContextId = 7;
  gpu.currentHwContextAddress = 0x1000;
  ASSERT_EQ(dxgkDestroyContext(hc), STATUS_SUCCESS);
  EXPECT_EQ(gpu.currentHwContextId, 0u);
  EXPECT_EQ(gpu.currentHwContextAddress, 0u);

  // A device's buffer list: only the node that is current clears it.
  KmdDevice* d = record(h);
  for (uint32_t id : {3u, 9u}) {
    // The device takes ownership of these nodes and its destruction frees them, so they come from
    // the driver's pool under its tag and the test does not free them.
    auto* node = static_cast<HwContextBuffer*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(HwContextBuffer), ZTGM_POOL_TAG));
    std::memset(node, 0, sizeof(*node));
    node->hwContextId = id;
    // Each node is pushed at the head, so the list reads 9, then 3, and only the first matches the
    // current id set below.
    node->next = d->hwContextBuffers;
    d->hwContextBuffers = node;
  }
  gpu.currentHwContextId = 9;
  gpu.currentHwContextAddress = 0x2000;
  ASSERT_EQ(dxgkDestroyDevice(h), STATUS_SUCCESS);
  EXPECT_EQ(gpu.currentHwContextId, 0u);
  EXPECT_EQ(extraBlocks(), 0);
}

TEST_F(KmdDevices, PlaybackSlotsRestoreTheClockOnce) {
  GpuAdapterState& gpu = adapter()->gpu;
  gpu.videoClockCapable = 1;
  D3DKMT_HANDLE first = device();
  D3DKMT_HANDLE second = device();
  gpu.playbackSlots[3] = record(first);
  gpu.playbackSlots[17] = record(first);
  gpu.playbackSlots[5] = record(second);
  // Must agree with the slots filled above: two for the first device, one for the second.
  // Destroying the first leaves 3 - 2 = 1, so the clocks stay as they are; destroying the second
  // reaches 0 and restores them.
  gpu.playbackCount = 3;
  adapter()->videoStateWord = 0;
  ZtgmStubLogReset();
  ASSERT_EQ(dxgkDestroyDevice(first), STATUS_SUCCESS);
  EXPECT_EQ(gpu.playbackCount, 1u);
  EXPECT_EQ(gpu.playbackSlots[3], nullptr);
  EXPECT_EQ(gpu.playbackSlots[17], nullptr);
  EXPECT_EQ(adapter()->videoStateWord, 0u);  // playback clocks not restored
  ASSERT_EQ(dxgkDestroyDevice(second), STATUS_SUCCESS);
  EXPECT_EQ(gpu.playbackCount, 0u);
  EXPECT_EQ(adapter()->videoStateWord, 2u);  // normal clocks restored
  adapter()->videoStateWord = 0;
  D3DKMT_HANDLE third = device();
  ASSERT_EQ(dxgkDestroyDevice(third), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->videoStateWord, 0u);  // no playback: nothing restored
}

TEST_F(KmdDevices, HandlesOfAnotherProcessAreRefused) {
  D3DKMT_HANDLE h = device();
  // Another process: any id but this one's (a literal id could be this
  // process's own).
  dxgkSetCallingProcess(dxgkCallingProcess() + 4);
  D3DKMT_HANDLE hc = 0;
  EXPECT_EQ(dxgkCreateContext(h, DxgkContextRequest{}, &hc, nullptr), STATUS_INVALID_HANDLE);
  EXPECT_EQ(dxgkDestroyDevice(h), STATUS_INVALID_HANDLE);
  D3DKMT_HANDLE other = 0;
  EXPECT_EQ(dxgkCreateDevice(hAdapter_, 0, &other), STATUS_INVALID_HANDLE);
  // Zero returns to the process's own identity. The destroy that follows succeeds, which shows the
  // refused calls left the device intact.
  dxgkSetCallingProcess(0);
  EXPECT_EQ(dxgkDestroyDevice(h), STATUS_SUCCESS);
  // A destroyed handle stays dead; new handles never repeat it.
  EXPECT_EQ(dxgkDestroyDevice(h), STATUS_INVALID_HANDLE);
  D3DKMT_HANDLE again = device();
  EXPECT_NE(again, h);
}

TEST_F(KmdDevices, PoolExhaustionLeavesNothing) {
  // Fail each pool allocation of the driver's tag in turn: creation either
  // works or reports exhaustion with nothing left behind.
  uint32_t refused = 0;
  for (uint32_t nth = 1; nth <= 8; ++nth) {
    ntosFailPoolAllocation(nth, ZTGM_POOL_TAG);
    D3DKMT_HANDLE h = 0;
    const NTSTATUS st = dxgkCreateDevice(hAdapter_, 0, &h);
    // Disarmed at once, so that a failure not yet used up cannot hit the destroy or a later round.
    ntosFailPoolAllocation(0);
    if (st == STATUS_SUCCESS) {
      ASSERT_EQ(dxgkDestroyDevice(h), STATUS_SUCCESS);
    } else {
      EXPECT_EQ(st, STATUS_INSUFFICIENT_RESOURCES);
      EXPECT_EQ(h, 0u);
      ++refused;
    }
    EXPECT_EQ(extraBlocks(), 0);
    EXPECT_EQ(dxgkLiveHandles(), 1u);
  }
  // Only the first round fails, so creating a device takes exactly one block of this tag; a second
  // allocation in that path would change this count.
  EXPECT_EQ(refused, 1u);
  D3DKMT_HANDLE ok = device();
  // Armed after the device exists, so the allocation that fails belongs to the context.
  ntosFailPoolAllocation(1, ZTGM_POOL_TAG);
  D3DKMT_HANDLE hc = 0;
  EXPECT_EQ(dxgkCreateContext(ok, DxgkContextRequest{}, &hc, nullptr), STATUS_INSUFFICIENT_RESOURCES);
  ntosFailPoolAllocation(0);
  ASSERT_EQ(dxgkDestroyDevice(ok), STATUS_SUCCESS);
  EXPECT_EQ(extraBlocks(), 0);
  EXPECT_EQ(dxgkLiveHandles(), 1u);
}

TEST_F(KmdDevices, FindAdapterLooksUpTheLinkedSet) {
  EXPECT_EQ(ZtgmFindAdapter(adapter(), 0), adapter());
  // No member has index 3, so the lookup falls back to the adapter it was given.
  EXPECT_EQ(ZtgmFindAdapter(adapter(), 3), adapter());
  // A second member of the same set, and one of another set, behind it.
  auto* peer = static_cast<AdapterContext*>(std::calloc(1, sizeof(AdapterContext)));
  auto* stranger = static_cast<AdapterContext*>(std::calloc(1, sizeof(AdapterContext)));
  peer->chainGroupId = adapter()->chainGroupId;
  peer->chainIndex = 1;
  stranger->chainGroupId = adapter()->chainGroupId + 1;
  stranger->chainIndex = 2;
  AdapterContext* savedNext = adapter()->chainNext;
  AdapterContext* savedHead = adapter()->chainHead;
  adapter()->chainHead = adapter();
  adapter()->chainNext = stranger;
  // The chain is now adapter, stranger, peer. The stranger stands in the middle, so finding the
  // peer means stepping over a member of another set; the peer's zeroed link ends the chain.
  stranger->chainNext = peer;
  EXPECT_EQ(ZtgmFindAdapter(adapter(), 1), peer);
  EXPECT_EQ(ZtgmFindAdapter(adapter(), 0), adapter());
  EXPECT_EQ(ZtgmFindAdapter(adapter(), 2), adapter());  // another set's index 2
  // The links go back before the two records are freed, or the adapter would be left pointing at
  // released memory.
  adapter()->chainNext = savedNext;
  adapter()->chainHead = savedHead;
  std::free(peer);
  std::free(stranger);
}

}  // namespace
