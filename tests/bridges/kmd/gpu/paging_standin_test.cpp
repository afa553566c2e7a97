// The graphics kernel moves allocations through the driver's paging
// buffers: an explicit move and back with the bytes intact, eviction from a
// full segment, and a lock of an allocation outside the CPU-visible
// segments paged in and back.
#include <cstring>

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
    dev_ = device();
    segments_ = dxgkSegments(dxgk_);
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
  static uint32_t word(const DxgkSubmissionRecord& r, uint32_t index) {
    uint32_t w = 0;
    std::memcpy(&w, r.dma.data() + 4 * index, 4);
    return w;
  }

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

  ASSERT_EQ(dxgkMoveAllocation(h, 1), STATUS_SUCCESS);
  EXPECT_EQ(segmentOf(h), 1u);
  EXPECT_EQ(pagingSince(base).size(), 2u);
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
  void* p = nullptr;
  ASSERT_EQ(dxgkLock(dev_, h, &p), STATUS_SUCCESS);
  EXPECT_EQ(segmentOf(h), 1u);
  std::memset(p, 0x5A, 0x4000);
  ASSERT_EQ(dxgkUnlock(dev_, &h, 1), STATUS_SUCCESS);
  EXPECT_EQ(segmentOf(h), invisible);
  EXPECT_EQ(pagingSince(base).size(), 2u);
  ASSERT_EQ(dxgkLock(dev_, h, &p), STATUS_SUCCESS);
  EXPECT_EQ(static_cast<uint8_t*>(p)[0x3FFF], 0x5A);
  ASSERT_EQ(dxgkUnlock(dev_, &h, 1), STATUS_SUCCESS);
}

}  // namespace
