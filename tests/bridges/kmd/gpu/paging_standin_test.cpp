// The graphics kernel moves allocations through the driver's paging
// buffers, which the chip runs: an explicit move and back with the bytes
// intact, eviction from a full segment into the GART aperture and back, a
// lock of an allocation outside the CPU-visible segments paged in and back,
// and a transfer past what the GART maps, which stops the engine.
#include <cstdio>
#include <cstring>
#include <string>

#include "adapter_control.h"
#include "gpu_fixture.h"

namespace {

using namespace ztplat;

AllocationPrivateData clientData(uint32_t size, uint32_t preferred, uint32_t sets) {
  AllocationPrivateData p{};
  p.alignment = 0x1000;
  p.size = size;
  p.preferredSegment = preferred;
  p.readSegmentSet = sets;
  p.writeSegmentSet = sets;
  p.evictionSegmentSet = 0x2;
  p.flags = 0x1;
  p.priority = 0x78000000;
  p.kind = 7;
  return p;
}

class PagingStandIn : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    hw_ = adapterDefault();
    // The chip finds the GART where the driver laid it out.
    const AdapterGartState& gart = adapter()->gart;
    const uint64_t table =
        gart.useFrameBufferLocation ? adapter()->apertureAddress + gart.frameBufferOffset : gart.tablePhysical;
    adapterSetGart(hw_, table, gart.entryCount, 0, adapter()->videoMemorySize);
    dev_ = device();
    segments_ = dxgkSegments(dxgk_);
  }
  // The DMA copies the chip ran since the log was last cleared.
  std::vector<AdapterCommand> transfers() {
    std::vector<AdapterCommand> out;
    for (const AdapterCommand& c : adapterExecutedCommands(hw_))
      if (c.kind == kCmdTransfer) out.push_back(c);
    return out;
  }
  // Bytes of a chip-side range (GPU addresses).
  std::vector<uint8_t> gpuBytes(uint64_t address, uint32_t size) {
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(adapterGpuRead(hw_, address, out.data(), size));
    return out;
  }
  static bool patterned(const uint8_t* p, uint32_t size, uint8_t seed) {
    for (uint32_t i = 0; i < size; ++i)
      if (p[i] != static_cast<uint8_t>(seed + i * 7)) return false;
    return true;
  }
  D3DKMT_HANDLE create(uint32_t size, uint32_t preferred, uint32_t sets, NTSTATUS expect = STATUS_SUCCESS) {
    AllocationPrivateData data = clientData(size, preferred, sets);
    DxgkAllocationRequest request;
    request.privateData = &data;
    request.privateDataSize = sizeof(data);
    D3DKMT_HANDLE r = 0;
    const ResourcePrivateData rd = {kResourcePrivateMarker, 0};
    EXPECT_EQ(dxgkCreateAllocations(dev_, &rd, sizeof(rd), false, false, &request, 1, &r, nullptr), expect);
    return request.handle;
  }
  uint32_t segmentOf(D3DKMT_HANDLE h) {
    DxgkPlacement p;
    EXPECT_TRUE(dxgkAllocationPlacement(h, &p));
    return p.segmentId;
  }
  void fill(D3DKMT_HANDLE h, uint32_t size, uint8_t seed) {
    void* p = nullptr;
    ASSERT_EQ(dxgkLock(dev_, h, &p), STATUS_SUCCESS);
    for (uint32_t i = 0; i < size; ++i) static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(seed + i * 7);
    ASSERT_EQ(dxgkUnlock(dev_, &h, 1), STATUS_SUCCESS);
  }
  bool intact(D3DKMT_HANDLE h, uint32_t size, uint8_t seed) {
    void* p = nullptr;
    EXPECT_EQ(dxgkLock(dev_, h, &p), STATUS_SUCCESS);
    bool same = p != nullptr;
    for (uint32_t i = 0; same && i < size; ++i) same = static_cast<uint8_t*>(p)[i] == static_cast<uint8_t>(seed + i * 7);
    EXPECT_EQ(dxgkUnlock(dev_, &h, 1), STATUS_SUCCESS);
    return same;
  }
  // The paging buffers submitted since `from`.
  std::vector<DxgkSubmissionRecord> pagingSince(size_t from) {
    std::vector<DxgkSubmissionRecord> all = dxgkSubmissions(dxgk_), out;
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].context == 0) out.push_back(all[i]);
    return out;
  }
  static std::string hex(uint64_t v) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", static_cast<uint32_t>(v));
    return text;
  }
  static uint32_t word(const DxgkSubmissionRecord& r, uint32_t index) {
    uint32_t w = 0;
    std::memcpy(&w, r.dma.data() + 4 * index, 4);
    return w;
  }

  ZtAdapter* hw_ = nullptr;
  D3DKMT_HANDLE dev_ = 0;
  std::vector<DXGK_SEGMENTDESCRIPTOR> segments_;
};

TEST_F(PagingStandIn, MoveAndBackKeepsTheBytes) {
  ASSERT_GE(segments_.size(), 2u);
  const D3DKMT_HANDLE h = create(0x4000, 1, 0x3);
  ASSERT_EQ(segmentOf(h), 1u);
  fill(h, 0x4000, 3);
  const uint64_t before = dxgkAllocationAddress(h);
  const size_t base = dxgkSubmissions(dxgk_).size();
  adapterClearExecutedCommands(hw_);

  ASSERT_EQ(dxgkMoveAllocation(h, 2), STATUS_SUCCESS);
  EXPECT_EQ(segmentOf(h), 2u);
  const uint64_t after = dxgkAllocationAddress(h);
  std::vector<DxgkSubmissionRecord> paging = pagingSince(base);
  ASSERT_EQ(paging.size(), 1u);
  // The flush over the target, then one copy packet of 16 KB.
  ASSERT_EQ(paging[0].dmaBytes, 38u * 4 + 12);
  EXPECT_EQ(word(paging[0], 0), 0x54002806u);
  EXPECT_EQ(word(paging[0], 9), static_cast<uint32_t>(after));
  EXPECT_EQ(word(paging[0], 38), 0x30040004u);
  EXPECT_EQ(word(paging[0], 39), static_cast<uint32_t>(before));
  EXPECT_EQ(word(paging[0], 40), static_cast<uint32_t>(after));
  EXPECT_EQ(paging[0].fence, dxgkSubmittedFence(dxgk_));

  // The chip ran the copy and its fence completed before the move returned.
  ASSERT_EQ(transfers().size(), 1u);
  EXPECT_EQ(transfers()[0].a, static_cast<uint32_t>(before));
  EXPECT_EQ(transfers()[0].b, static_cast<uint32_t>(after));
  EXPECT_EQ(transfers()[0].c, 0x4000u);
  EXPECT_EQ(dxgkCompletedFence(dxgk_), paging[0].fence);
  EXPECT_EQ(adapterEngineStatus(hw_), kEngineRunning);

  ASSERT_EQ(dxgkMoveAllocation(h, 1), STATUS_SUCCESS);
  EXPECT_EQ(segmentOf(h), 1u);
  EXPECT_EQ(pagingSince(base).size(), 2u);
  EXPECT_EQ(transfers().size(), 2u);
  EXPECT_TRUE(intact(h, 0x4000, 3));

  EXPECT_EQ(dxgkMoveAllocation(h, 99), STATUS_INVALID_PARAMETER);
  void* p = nullptr;
  ASSERT_EQ(dxgkLock(dev_, h, &p), STATUS_SUCCESS);
  EXPECT_EQ(dxgkMoveAllocation(h, 2), STATUS_INVALID_PARAMETER) << "a locked allocation stays";
  ASSERT_EQ(dxgkUnlock(dev_, &h, 1), STATUS_SUCCESS);
}

TEST_F(PagingStandIn, FullSegmentEvictsAnUnlockedAllocation) {
  ASSERT_GE(segments_.size(), 2u);
  const uint32_t local = static_cast<uint32_t>(segments_[0].Size);
  const uint32_t half = (local / 2) & ~0xFFFu;
  ASSERT_LE(half, segments_[1].Size);
  // Two halves fill the local segment (less whatever the driver keeps there).
  const D3DKMT_HANDLE a = create(half, 1, 0x3);
  const D3DKMT_HANDLE b = create(half, 1, 0x3);
  const uint32_t inLocal = (segmentOf(a) == 1) + (segmentOf(b) == 1);
  ASSERT_GE(inLocal, 1u);
  const D3DKMT_HANDLE resident = segmentOf(a) == 1 ? a : b;
  fill(resident, 0x2000, 9);
  const size_t base = dxgkSubmissions(dxgk_).size();
  // A local-only allocation that does not fit: the resident one moves out.
  const D3DKMT_HANDLE c = create(half, 1, 0x1);
  EXPECT_EQ(segmentOf(c), 1u);
  EXPECT_EQ(segmentOf(resident), 2u);
  EXPECT_GE(pagingSince(base).size(), 1u);
  EXPECT_TRUE(intact(resident, 0x2000, 9));
}

TEST_F(PagingStandIn, LockPagesAnInvisibleAllocationInAndBack) {
  uint32_t invisible = 0;
  for (uint32_t i = 0; i < segments_.size(); ++i)
    if (!segments_[i].Flags.CpuVisible) invisible = i + 1;
  if (!invisible) GTEST_SKIP() << "the adapter has no CPU-invisible segment";
  const D3DKMT_HANDLE h = create(0x4000, invisible, 0x1 | 1u << (invisible - 1));
  ASSERT_EQ(segmentOf(h), invisible);
  const size_t base = dxgkSubmissions(dxgk_).size();
  const uint64_t home = dxgkAllocationAddress(h);
  adapterClearExecutedCommands(hw_);
  void* p = nullptr;
  ASSERT_EQ(dxgkLock(dev_, h, &p), STATUS_SUCCESS);
  EXPECT_EQ(segmentOf(h), 1u);
  const uint64_t visible = dxgkAllocationAddress(h);
  std::memset(p, 0x5A, 0x4000);
  ASSERT_EQ(dxgkUnlock(dev_, &h, 1), STATUS_SUCCESS);
  EXPECT_EQ(segmentOf(h), invisible);
  EXPECT_EQ(pagingSince(base).size(), 2u);
  // Both moves ran on the chip: in, then back to the same place.
  const std::vector<AdapterCommand> copies = transfers();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].a, static_cast<uint32_t>(home));
  EXPECT_EQ(copies[0].b, static_cast<uint32_t>(visible));
  EXPECT_EQ(copies[1].a, static_cast<uint32_t>(visible));
  EXPECT_EQ(copies[1].b, static_cast<uint32_t>(dxgkAllocationAddress(h)));
  EXPECT_EQ(gpuBytes(dxgkAllocationAddress(h), 0x4000), std::vector<uint8_t>(0x4000, 0x5A));
  ASSERT_EQ(dxgkLock(dev_, h, &p), STATUS_SUCCESS);
  EXPECT_EQ(static_cast<uint8_t*>(p)[0x3FFF], 0x5A);
  ASSERT_EQ(dxgkUnlock(dev_, &h, 1), STATUS_SUCCESS);
}

// Memory pressure: local-only allocations fill the local segment until the
// patterned one (local or aperture) is evicted into the aperture; the chip's
// copy lands in the system pages the driver mapped into the GART. With the
// pressure gone it moves back, again by the chip. Its size leaves a last
// chunk of 20 bytes: the last packet copies the final 32 bytes and nothing
// past the allocation.
TEST_F(PagingStandIn, EvictedUnderPressureAndBackThroughTheChip) {
  ASSERT_GE(segments_.size(), 2u);
  ASSERT_TRUE(segments_[1].Flags.Aperture);
  constexpr uint32_t kSize = 0x80014;
  const D3DKMT_HANDLE h = create(kSize, 1, 0x3);
  ASSERT_EQ(segmentOf(h), 1u);
  fill(h, kSize, 11);
  const uint64_t local = dxgkAllocationAddress(h);
  adapterClearExecutedCommands(hw_);

  std::vector<D3DKMT_HANDLE> fillers;
  const uint32_t chunk = 0x81000;  // what the evicted allocation leaves free
  for (uint64_t made = 0; segmentOf(h) == 1 && made <= segments_[0].Size; made += chunk) {
    const D3DKMT_HANDLE f = create(chunk, 1, 0x1);
    ASSERT_NE(f, 0u);
    fillers.push_back(f);
  }
  ASSERT_EQ(segmentOf(h), 2u) << "evicted into the aperture";
  const uint64_t aperture = dxgkAllocationAddress(h);
  std::vector<AdapterCommand> copies = transfers();
  ASSERT_EQ(copies.size(), 2u) << "one 512 KB packet and the short last one";
  EXPECT_EQ(copies[0].word, 0x30800004u);
  EXPECT_EQ(copies[0].a, static_cast<uint32_t>(local));
  EXPECT_EQ(copies[0].b, static_cast<uint32_t>(aperture));
  EXPECT_EQ(copies[1].word, 0x30000204u);
  EXPECT_EQ(copies[1].a, static_cast<uint32_t>(local) + kSize - 32);
  EXPECT_EQ(copies[1].b, static_cast<uint32_t>(aperture) + kSize - 32);
  // The chip's view through the GART holds the pattern, last bytes included.
  EXPECT_TRUE(patterned(gpuBytes(aperture, kSize & ~3u).data(), kSize & ~3u, 11));
  std::vector<uint8_t> tail = gpuBytes(aperture + kSize - 4, 4);
  EXPECT_TRUE(patterned(tail.data(), 4, static_cast<uint8_t>(11 + (kSize - 4) * 7)));
  // The lock finds no CPU-visible room and reads the aperture pages.
  EXPECT_TRUE(intact(h, kSize, 11));

  ASSERT_EQ(dxgkDestroyAllocations(dev_, 0, fillers.data(), static_cast<uint32_t>(fillers.size())), STATUS_SUCCESS);
  adapterClearExecutedCommands(hw_);
  ASSERT_EQ(dxgkMoveAllocation(h, 1), STATUS_SUCCESS);
  ASSERT_EQ(segmentOf(h), 1u);
  copies = transfers();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].a, static_cast<uint32_t>(aperture));
  EXPECT_EQ(copies[1].c, 32u);
  EXPECT_TRUE(patterned(gpuBytes(dxgkAllocationAddress(h), kSize & ~3u).data(), kSize & ~3u, 11));
  EXPECT_TRUE(intact(h, kSize, 11));
  EXPECT_EQ(adapterEngineStatus(hw_), kEngineRunning);
  EXPECT_EQ(dxgkCompletedFence(dxgk_), dxgkSubmittedFence(dxgk_));
}

// A transfer whose target runs past the last page the GART maps: the chip
// refuses it before writing anything, the engine reports why, and the
// paging wait fails instead of reporting success.
TEST_F(PagingStandIn, TransferPastTheGartStopsTheEngine) {
  const D3DKMT_HANDLE src = create(0x4000, 1, 0x1);
  fill(src, 0x4000, 5);
  const uint64_t gartEnd = adapter()->videoMemorySize + uint64_t{adapter()->gart.entryCount} * 4096;
  const uint64_t target = gartEnd - 0x2000;  // two mapped pages, then nothing
  const std::vector<uint8_t> before = gpuBytes(target, 0x2000);

  DXGKARG_BUILDPAGINGBUFFER args{};
  args.Operation = DXGK_OPERATION_TRANSFER;
  args.Transfer.TransferSize = 0x4000;
  args.Transfer.Source.SegmentId = 1;
  args.Transfer.Source.SegmentAddress.QuadPart = static_cast<LONGLONG>(dxgkAllocationAddress(src));
  args.Transfer.Destination.SegmentId = 2;
  args.Transfer.Destination.SegmentAddress.QuadPart = static_cast<LONGLONG>(target);
  EXPECT_EQ(dxgkRunPagingOperation(dxgk_, &args), STATUS_TIMEOUT);
  std::string text;
  EXPECT_EQ(adapterEngineStatus(hw_, &text), kEngineTransferUnmapped);
  EXPECT_EQ(text, "copy of 0x4000 bytes from 0x" + hex(dxgkAllocationAddress(src)) + " to 0x" + hex(target) +
                      " reaches unmapped memory");
  EXPECT_EQ(gpuBytes(target, 0x2000), before) << "nothing written";
  EXPECT_LT(dxgkCompletedFence(dxgk_), dxgkSubmittedFence(dxgk_));
}

}  // namespace
